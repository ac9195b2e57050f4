// The device the demo drives: its root on disk, booted and halted through cedev itself, and the
// demo's own connection to its server for the requests cedev's commands send.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo_scene.h"
#include "gwes/gdi/surface.h"
#include "kernel/connection.h"
#include "screen/screen_memory.h"

namespace ce::cli::demo {

class DemoDevice {
public:
    // A device at `root`; a temporary root is removed at the end unless kept.
    DemoDevice(std::filesystem::path root, bool temporary);
    DemoDevice(const DemoDevice &) = delete;
    DemoDevice &operator=(const DemoDevice &) = delete;
    // Halts a device this booted and removes a temporary root, unless kept.
    ~DemoDevice();

    // A new folder under the system's temporary directory; nullopt when none can be made.
    static std::optional<std::filesystem::path> make_temporary_root();

    const std::filesystem::path &root() const { return root_; }
    // Leaves the device running and its root in place at the end.
    void keep() { kept_ = true; }
    bool kept() const { return kept_; }

    // `cedev boot` with these settings, then the connection; "" or why it failed.
    std::string boot(const std::string &screen, const std::optional<std::string> &panel);
    // `cedev halt`; "" or why it failed.
    std::string halt();
    // `cedev shot FILE`; "" or why it failed.
    std::string shot(const std::filesystem::path &file) const;

    template <class Request> std::optional<typename Request::Reply> call(const Request &request) {
        if (!connection_) return std::nullopt;
        return connection_->call(request);
    }

    // The demo's connection to the server; nullptr before boot and after halt.
    ServerConnection *connection() { return connection_.get(); }

    int width() const { return width_; }
    int height() const { return height_; }
    std::string panel() const { return panel_; }

    std::optional<Scene> scene();
    std::optional<gdi::Pixel> pixel(int x, int y) const;
    // Starts \Windows\NAME.exe as `cedev run NAME` does; its pid, or nullopt.
    std::optional<uint32_t> run(const std::string &name);
    // The process's exit code once it has ended; nullopt while it runs.
    std::optional<uint32_t> exit_code(uint32_t pid);
    // The driver's IOControl requests with this code so far; nullopt when the device does not answer.
    std::optional<int> driver_requests(uint32_t code);

private:
    std::filesystem::path root_;
    bool temporary_;
    bool kept_ = false;
    bool running_ = false;
    int width_ = 0, height_ = 0;
    std::string panel_;
    std::unique_ptr<ServerConnection> connection_;
    std::unique_ptr<screen::ScreenMemory> screen_;
};

}  // namespace ce::cli::demo
