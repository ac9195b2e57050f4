// The device server: owns one device root, accepts clients and serves each on its own thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "clipboard.h"
#include "device_config.h"
#include "device_manager.h"
#include "event_hub.h"
#include "faults.h"
#include "file_table.h"
#include "input.h"
#include "process_table.h"
#include "registry_service.h"
#include "screen/screen_memory.h"
#include "window_manager.h"
#include "server/protocol_socket.h"

namespace ce::server {

class Server {
public:
    explicit Server(std::filesystem::path root);

    // Takes the root's lock, loads the hive and listens. False with a one-line reason otherwise;
    // *already_running tells that another server holds the root.
    bool start(std::string *error, bool *already_running);

    // Accepts clients until halted; then ends the device's programs and removes the socket.
    void run();

    // Stops accepting; run() returns once the programs have ended.
    void halt();

    const std::filesystem::path &root() const { return root_; }
    RegistryService &registry() { return registry_; }
    ProcessTable &processes() { return processes_; }
    Faults &faults() { return faults_; }
    DeviceManager &devices() { return devices_; }
    FileTable &files() { return files_; }
    EventHub &events() { return events_; }
    Clipboard &clipboard() { return clipboard_; }
    // These three exist once start() succeeded.
    WindowManager &windows() { return *windows_; }
    Input &input() { return *input_; }
    screen::ScreenMemory &screen() { return *screen_; }

private:
    std::filesystem::path root_;
    DeviceConfig config_;
    RegistryService registry_;
    ProcessTable processes_;
    Faults faults_;
    DeviceManager devices_;
    FileTable files_;
    EventHub events_;
    Clipboard clipboard_;
    std::unique_ptr<screen::ScreenMemory> screen_;
    std::unique_ptr<WindowManager> windows_;
    std::unique_ptr<Input> input_;
    protocol::UniqueFd lock_;
    protocol::UniqueFd listener_;
    std::atomic<bool> halting_{false};
};

}  // namespace ce::server
