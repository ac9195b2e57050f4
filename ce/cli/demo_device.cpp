/*
 * Drives one device by running this same executable's boot, halt and shot commands as child
 * processes through run_captured, and between boot and halt holds its own ServerConnection and a
 * mapping of the device's screen memory. Boot has to come first: call, scene, run, exit_code and
 * driver_requests give nullopt without the connection, and pixel gives nullopt without the screen.
 * The string-returning commands give "" on success, otherwise the last line the command printed or
 * a short reason. running_ and kept_ decide what the destructor undoes.
 */
#include "demo_device.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "demo_process.h"
#include "kernel/text.h"
#include "server/device_config.h"
#include "winerror.h"

namespace ce::cli::demo {

namespace {

using namespace std::chrono_literals;

// The last line a cedev command printed: its verdict.
std::string last_line(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Trailing newlines go first, so "booted\n" gives "booted" and not ""; for "a\nb\n" the result
    // is "b", and text with no newline comes back whole.
    size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace

DemoDevice::DemoDevice(std::filesystem::path root, bool temporary) : root_(std::move(root)), temporary_(temporary) {}

DemoDevice::~DemoDevice() {
    // A kept device stays running and its root stays on disk, temporary or not.
    if (kept_) return;
    // Only a device whose boot command succeeded is halted, and halt clears running_, so an
    // explicit halt is not repeated here.
    if (running_) halt();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (temporary_) std::filesystem::remove_all(root_, ec);
}

std::optional<std::filesystem::path> DemoDevice::make_temporary_root() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "cedev-demo-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why the pattern lives in a writable
    // std::string; no temporary directory or a failed mkdtemp both give nullopt.
    if (ec || !::mkdtemp(pattern.data())) return std::nullopt;
    return std::filesystem::path(pattern);
}

std::string DemoDevice::boot(const std::string &screen, const std::optional<std::string> &panel) {
    std::vector<std::string> argv{self_path().string(), "boot", "--root", root_.string(), "--screen", screen};
    if (panel) argv.insert(argv.end(), {"--panel", *panel});
    // a device that already runs keeps its settings: boot then says so and changes nothing
    Captured booted = run_captured(argv, 60s);
    // running_ stays false here, so the destructor will not halt a device this object never
    // booted.
    if (booted.exit_code != 0) return last_line(booted.out);
    // Set before connecting, so a device that booted but then does not answer is still halted at
    // the end.
    running_ = true;
    protocol::UniqueFd fd = protocol::connect_unix(protocol::socket_path(root_));
    if (!fd) return "no server answers at " + root_.string();
    connection_ = std::make_unique<ServerConnection>(std::move(fd));
    // Hello is sent before any other request on the new connection.
    if (!connection_->call(protocol::HelloRequest{u"cedev demo", 1})) return "the server did not greet the demo";
    auto info = call(protocol::ScreenInfoRequest{});
    if (!info) return "the server did not tell its screen size";
    width_ = static_cast<int>(info->width);
    height_ = static_cast<int>(info->height);
    // The panel comes from the root's configuration and not from the argument, because a device
    // that was already running keeps its own settings.
    panel_ = server::read_config(root_).panel;
    std::string error;
    screen_ = screen::ScreenMemory::open(root_ / "screen", &error);
    // "" when the screen memory opened; otherwise the reason ScreenMemory::open wrote into error.
    return screen_ ? "" : error;
}

std::string DemoDevice::halt() {
    // Dropped first, so pixel and call answer nullopt once the device is going down.
    screen_.reset();
    connection_.reset();
    Captured halted = run_captured({self_path().string(), "halt", "--root", root_.string()}, 30s);
    // Cleared even when halt fails, so the destructor does not try again.
    running_ = false;
    return halted.exit_code == 0 ? "" : last_line(halted.out);
}

std::string DemoDevice::shot(const std::filesystem::path &file) const {
    Captured shot = run_captured({self_path().string(), "shot", "--root", root_.string(), file.string()}, 30s);
    return shot.exit_code == 0 ? "" : last_line(shot.out);
}

std::optional<Scene> DemoDevice::scene() {
    auto listing = call(protocol::ListWindowsRequest{});
    if (!listing) return std::nullopt;
    return Scene(*listing);
}

std::optional<gdi::Pixel> DemoDevice::pixel(int x, int y) const {
    // Bounds come from the mapped screen itself, not from the size the server reported.
    if (!screen_ || x < 0 || y < 0 || x >= screen_->width() || y >= screen_->height()) return std::nullopt;
    screen::ScreenMemory::Lock lock(*screen_);
    // stride() / 4 is the row length the index uses: with a stride of 960, (10, 2) reads element 2
    // * 240 + 10 = 490.
    return screen_->pixels()[y * (screen_->stride() / 4) + x];
}

std::optional<uint32_t> DemoDevice::run(const std::string &name) {
    if (!connection_) return std::nullopt;
    // the programs' own output is kept beside the device, out of the demo's lines
    protocol::UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const std::filesystem::path log = root_ / "programs.log";
    // Appended, so the output of every program run on this root collects in the one log.
    protocol::UniqueFd output(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!input || !output) return std::nullopt;
    // Passed with the request as the new process's stdin, stdout and stderr, in that order.
    const int stdio[] = {input.get(), output.get(), output.get()};
    // For name "calc" the path is \Windows\calc.exe, with an empty command line.
    protocol::CreateProcessRequest request{u"\\Windows\\" + utf8_to_utf16(name) + u".exe", u""};
    auto started = connection_->call(request, stdio);
    // An error in the reply is treated like no reply: nullopt.
    if (!started || started->error) return std::nullopt;
    return started->pid;
}

std::optional<uint32_t> DemoDevice::exit_code(uint32_t pid) {
    // A wait of 0 only asks; it does not block until the process ends.
    auto reply = call(protocol::WaitProcessRequest{pid, 0});
    if (!reply || reply->error == WAIT_TIMEOUT) return std::nullopt;
    return reply->exit_code;
}

std::optional<int> DemoDevice::driver_requests(uint32_t code) {
    auto log = call(protocol::DriverLogRequest{0});
    if (!log) return std::nullopt;
    int count = 0;
    // Each IOControl record with the matching code adds 1, as the bool converts to 0 or 1.
    for (const protocol::DriverLogRecord &r : log->records) count += r.entry == u"IOControl" && r.code == code;
    return count;
}

}  // namespace ce::cli::demo
