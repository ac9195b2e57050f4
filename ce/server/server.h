// The device server: owns one device root, accepts clients and serves each on its own thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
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
#include "reply_memory.h"
#include "spare_thread.h"
#include "screen/screen_memory.h"
#include "window_manager.h"
#include "protocol/socket.h"

namespace ce::server {

class Server {
public:
    // image: the read-only files of \Windows the device shares with every device booted from it.
    explicit Server(std::filesystem::path root, DeviceImage image = {});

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
    const DeviceImage &image() const { return image_; }
    const DeviceConfig &config() const { return config_; }

    // A connection's place among its user's and its process's; released when the connection ends.
    // A seat of the tool's reserve (taken beyond the user's bound) is kept only by a connection
    // that introduces itself as the tool, so that the user always reaches their device.
    class Seat {
    public:
        Seat(Server &server, uid_t uid, pid_t pid, bool tool_only)
            : server_(&server), uid_(uid), pid_(pid), tool_only_(tool_only) {}
        Seat(Seat &&other) noexcept
            : server_(std::exchange(other.server_, nullptr)), uid_(other.uid_), pid_(other.pid_),
              tool_only_(other.tool_only_) {}
        Seat(const Seat &) = delete;
        Seat &operator=(const Seat &) = delete;
        Seat &operator=(Seat &&) = delete;
        ~Seat();
        bool tool_only() const { return tool_only_; }

    private:
        Server *server_;
        uid_t uid_;
        pid_t pid_;
        bool tool_only_;
    };
    // Seats beyond the user's bound that only the device's tool may take.
    static constexpr int kToolSeats = 8;
    // Why a connection of the user is refused once all their seats are held: the bound, and the
    // process that holds the most of them, by name and pid.
    std::string user_refusal(uid_t uid);
    // Logs that a connection was refused; crowds of refusals are rate-limited.
    void log_refusal(const std::string &reason) { refusal_log_.line("connection refused: " + reason); }

    // Replies the server holds for clients yet to read them.
    ReplyMemory &reply_memory() { return reply_memory_; }
    // Held while a reply that may be large is produced: a crowd asking at once for large replies
    // is produced a few at a time, each one held or let go before the next begins.
    static constexpr int kProducers = 2;
    std::counting_semaphore<kProducers> &producing() { return producing_; }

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
    DeviceImage image_;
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
    // the next connection's thread, made after the last one was handed; the accept loop's alone
    std::optional<SpareThread> spare_;
    std::mutex seats_mutex_;
    struct UserSeats {
        int held = 0;  // within the user's bound
        int tool = 0;  // of the tool's reserve
    };
    std::map<uid_t, UserSeats> seats_;
    std::map<pid_t, int> process_seats_;
    ReplyMemory reply_memory_;
    std::counting_semaphore<kProducers> producing_{kProducers};
    // a failing accept repeats every 50 ms for as long as descriptors lack; refusals come in crowds
    RateLimitedLog accept_log_{std::chrono::seconds(10), 3};
    RateLimitedLog refusal_log_{std::chrono::seconds(1), 5};
};

}  // namespace ce::server
