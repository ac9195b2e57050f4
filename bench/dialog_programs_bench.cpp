// The dialog programs on a booted device (800x480): from starting each to its dialog's first complete
// paint and its peak memory, and from the click on the loader's Load to its success message on the
// screen, which includes the 1000 ms the loader waits after the activation. "On the screen" means
// the screen's pixels equal the finished picture, taken once at the start of each series.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_device.h"
#include "kernel/connection.h"
#include "screen/screen_memory.h"
#include "winuser.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace protocol = ce::protocol;

constexpr char16_t kTitle[] = u"NRVTouch Driver Loader";
constexpr char16_t kBoxTitle[] = u"NrvusbLoader";
constexpr char16_t kSettingsTitle[] = u"NRVTouch 设置";

std::unique_ptr<ce::screen::ScreenMemory> g_screen;

std::vector<protocol::WindowListing> windows() {
    auto reply = ce::call_server(protocol::ListWindowsRequest{});
    return reply ? reply->windows : std::vector<protocol::WindowListing>{};
}

std::optional<protocol::WindowListing> window(const std::u16string &title) {
    for (const auto &w : windows())
        if (w.depth == 0 && w.state.text == title) return w;
    return std::nullopt;
}

std::optional<protocol::WindowListing> control(uint32_t id) {
    for (const auto &w : windows())
        if (w.depth == 1 && w.state.id == id) return w;
    return std::nullopt;
}

template <class F> bool wait_for(F condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::vector<uint32_t> pixels_of(const protocol::EventRect &r) {
    std::vector<uint32_t> out;
    ce::screen::ScreenMemory::Lock lock(*g_screen);
    const uint32_t *pixels = g_screen->pixels();
    size_t stride = g_screen->stride() / 4;
    for (int y = r.top; y < r.bottom; ++y) out.insert(out.end(), pixels + y * stride + r.left, pixels + y * stride + r.right);
    return out;
}

// The picture of a window once it has had time to finish painting.
std::vector<uint32_t> finished_picture(const protocol::EventRect &r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return pixels_of(r);
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Clicks a button of the dialog once the dialog takes input and the button is enabled, as a person
// would wait for them.
bool click(uint32_t id) {
    std::optional<protocol::WindowListing> button;
    bool ready = wait_for([&] {
        auto dialog = window(kTitle);
        button = control(id);
        return dialog && dialog->state.enabled && dialog->foreground && button && button->state.enabled;
    });
    if (!ready) {
        std::fprintf(stderr, "dialog_programs_bench: button %u never took a click\n", id);
        return false;
    }
    const protocol::EventRect &r = button->state.rect;
    ce::call_server(protocol::ClickRequest{uint32_t(r.left + r.right) / 2, uint32_t(r.top + r.bottom) / 2});
    return true;
}

void press(uint32_t vk) { ce::call_server(protocol::KeyRequest{vk, 1, 1}); }

// Answers the box once it takes keys and waits for it to go.
bool dismiss_box() {
    if (!wait_for([] {
            auto box = window(kBoxTitle);
            return box && box->foreground;
        })) {
        std::fprintf(stderr, "dialog_programs_bench: no message to answer\n");
        return false;
    }
    press(VK_RETURN);
    return wait_for([] { return !window(kBoxTitle); });
}

void report(const char *what, std::vector<double> times) {
    if (times.empty()) {
        std::printf("%s: no measurement\n", what);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.1f ms (min %.1f, max %.1f, %zu runs)\n", what, times[times.size() / 2], times.front(),
                times.back(), times.size());
}

pid_t start(const std::string &name) {
    std::string program = bench::image_file(name + ".exe").string();
    char *argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    return pid;
}

long peak_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    return -1;
}

// Escape until the program has ended (a box that is still up takes the first); killed if it will not.
void end(pid_t pid, const std::u16string &title) {
    bool ended = wait_for([pid] {
        press(VK_ESCAPE);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ::waitpid(pid, nullptr, WNOHANG) == pid;
    });
    if (!ended) {
        std::fprintf(stderr, "dialog_programs_bench: a program did not end on Escape\n");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    wait_for([&] { return !window(title); });
}

struct StartUp {
    std::vector<double> times;
    long peak_kb = 0;
};

StartUp start_to_first_paint(const std::string &name, const std::u16string &title, int runs) {
    StartUp out;
    std::vector<uint32_t> finished;
    protocol::EventRect rect;
    for (int run = 0; run <= runs; ++run) {
        // the desktop has covered the last run's dialog
        if (run > 0 && !wait_for([&] { return pixels_of(rect) != finished; })) break;
        auto started = Clock::now();
        pid_t pid = start(name);
        bool shown = wait_for([&] { return window(title).has_value(); });
        if (shown && run == 0) {
            rect = window(title)->state.rect;
            finished = finished_picture(rect);
        } else if (shown && wait_for([&] { return pixels_of(rect) == finished; })) {
            out.times.push_back(ms_since(started));
        }
        out.peak_kb = std::max(out.peak_kb, peak_kb(pid));
        end(pid, title);
    }
    return out;
}

std::vector<double> load_to_message(int runs) {
    std::vector<double> times;
    pid_t pid = start("NrvusbLoader");
    if (!wait_for([] { return window(kTitle).has_value(); })) return times;
    std::vector<uint32_t> finished;
    protocol::EventRect rect;
    for (int run = 0; run <= runs; ++run) {
        auto start = Clock::now();
        if (!click(1000)) break;
        if (!wait_for([] { return window(kBoxTitle).has_value(); })) {
            std::fprintf(stderr, "dialog_programs_bench: no message after Load\n");
            break;
        }
        if (run == 0) {
            rect = window(kBoxTitle)->state.rect;
            finished = finished_picture(rect);
        } else if (wait_for([&] { return pixels_of(rect) == finished; })) {
            times.push_back(ms_since(start));
        }
        if (!dismiss_box()) break;
        if (!click(1001) || !dismiss_box()) break;
    }
    end(pid, kTitle);
    return times;
}

}  // namespace

int main() {
    if (!bench::make_device_root()) return 1;
    if (bench::run_cedev("boot --screen 800x480 --panel ideal") != 0) return 1;
    std::string error;
    g_screen = ce::screen::ScreenMemory::open(bench::g_root / "screen", &error);
    if (!g_screen) {
        std::fprintf(stderr, "dialog_programs_bench: %s\n", error.c_str());
        return 1;
    }
    StartUp loader = start_to_first_paint("NrvusbLoader", kTitle, 9);
    report("NrvusbLoader: start to the dialog's first complete paint", loader.times);
    std::printf("NrvusbLoader: peak memory %ld KiB\n", loader.peak_kb);
    report("NrvusbLoader: click on Load to the success message on the screen (the loader waits 1000 ms)",
           load_to_message(7));
    // from the key the loader wrote, so that the settings program opens its dialog
    if (bench::run_cedev("device activate 'HKLM\\Drivers\\HID\\LoadClients\\Default\\Default\\Default\\nrvusb'") != 0)
        return 1;
    StartUp settings = start_to_first_paint("NrvusbCpl", kSettingsTitle, 9);
    report("NrvusbCpl: start to the dialog's first complete paint", settings.times);
    std::printf("NrvusbCpl: peak memory %ld KiB\n", settings.peak_kb);
    bench::remove_device();
    return 0;
}
