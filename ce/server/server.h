// The device server: owns one device root, accepts clients and serves each on its own thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "clipboard.h"
#include "device_config.h"
#include "device_manager.h"
#include "event_hub.h"
#include "faults.h"
#include "file_table.h"
#include "glyph_service.h"
#include "input.h"
#include "log.h"
#include "process_table.h"
#include "registry_service.h"
#include "screen/screen_memory.h"
#include "window_manager.h"
#include "server/protocol_socket.h"

namespace ce::server {

class Server {
public:
    explicit Server(std::filesystem::path root);

    // The root's lock, taken already by the boot that started this server; start() keeps it.
    void adopt_lock(protocol::UniqueFd lock);

    // Takes the root's lock, loads the hive and listens. False with a one-line reason otherwise;
    // *already_running tells that another server holds the root.
    bool start(std::string *error, bool *already_running);

    // Accepts clients until halted; then ends the device's programs and removes the socket.
    void run();

    // Stops accepting; run() returns once the programs have ended.
    void halt();

    const std::filesystem::path &root() const { return root_; }
    const DeviceConfig &config() const { return config_; }

    // A connection's place among its user's; released when the connection ends.
    class Seat {
    public:
        Seat(Server &server, uid_t uid) : server_(&server), uid_(uid) {}
        Seat(Seat &&other) noexcept : server_(std::exchange(other.server_, nullptr)), uid_(other.uid_) {}
        Seat(const Seat &) = delete;
        Seat &operator=(const Seat &) = delete;
        Seat &operator=(Seat &&) = delete;
        ~Seat();

    private:
        Server *server_;
        uid_t uid_;
    };
    RegistryService &registry() { return registry_; }
    ProcessTable &processes() { return processes_; }
    Faults &faults() { return faults_; }
    DeviceManager &devices() { return devices_; }
    FileTable &files() { return files_; }
    EventHub &events() { return events_; }
    Clipboard &clipboard() { return clipboard_; }
    GlyphService &glyphs() { return glyphs_; }
    // These three exist once start() succeeded.
    WindowManager &windows() { return *windows_; }
    Input &input() { return *input_; }
    screen::ScreenMemory &screen() { return *screen_; }

private:
    // Hands a new connection to a thread of its own, or refuses it with a reason the client reads.
    void admit(protocol::UniqueFd fd);
    void refuse(protocol::UniqueFd fd, const std::string &reason);
    // Writes this server's pid into the lock file, or blanks it when the server is halting.
    bool write_pid(bool running, std::string *error);
    // Removes the temporary hives that a server killed while saving left behind.
    void remove_stale_hives();

    std::filesystem::path root_;
    DeviceConfig config_;
    RegistryService registry_;
    ProcessTable processes_;
    Faults faults_;
    DeviceManager devices_;
    FileTable files_;
    EventHub events_;
    Clipboard clipboard_;
    GlyphService glyphs_{gdi::kSystemFontFile};
    std::unique_ptr<screen::ScreenMemory> screen_;
    std::unique_ptr<WindowManager> windows_;
    std::unique_ptr<Input> input_;
    protocol::UniqueFd lock_;
    protocol::UniqueFd listener_;
    std::atomic<bool> halting_{false};
    std::mutex seats_mutex_;
    std::map<uid_t, int> seats_;  // connections held, by user
    // a failing accept repeats every 50 ms for as long as descriptors lack; refusals come in crowds
    RateLimitedLog accept_log_{std::chrono::seconds(10), 3};
    RateLimitedLog refusal_log_{std::chrono::seconds(1), 5};
};

}  // namespace ce::server
