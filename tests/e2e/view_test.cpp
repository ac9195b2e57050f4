// cedev view under SDL's offscreen video driver, driven through its script option: what a person
// does in the window reaches the device as touches, clicks and keys, and the window shows what
// `cedev shot` sees.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "device_fixture.h"
#include "gtest/gtest.h"

namespace ce::test {
namespace {

const std::vector<std::string> kOffscreen = {"SDL_VIDEODRIVER=offscreen"};

// A running `cedev view`, its script lines sent through a named pipe as the test goes.
class View {
public:
    View(const Device &device, const std::vector<std::string> &options) : device_(device) {
        static int made = 0;
        pipe_path_ = device.root() / ("view-" + std::to_string(++made) + ".script");
        if (::mkfifo(pipe_path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // open for both ends: the view's open does not wait for a writer, and its reads wait for lines
        pipe_ = ::open(pipe_path_.c_str(), O_RDWR | O_CLOEXEC);
        std::vector<std::string> argv = {kCedevPath, "view", "--root", device.root().string(), "--script",
                                         pipe_path_.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<std::string> env = device.env();
        env.insert(env.end(), kOffscreen.begin(), kOffscreen.end());
        process_ = std::make_unique<HostProcess>(argv, env);
    }
    View(const View &) = delete;
    View &operator=(const View &) = delete;
    ~View() { ::close(pipe_); }

    void send(const std::string &line) {
        std::string text = line + "\n";
        ASSERT_EQ(::write(pipe_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // What the window shows now.
    gdi::Surface frame() {
        std::filesystem::path file = device_.root() / ("frame-" + std::to_string(++frames_) + ".png");
        send("save " + file.string());
        if (!wait_until([&] { return std::filesystem::exists(file) || process_->exited(); }) || !exists(file)) {
            ADD_FAILURE() << "the view saved no frame; its output: " << process_->poll_output();
            return gdi::Surface(1, 1);
        }
        std::optional<gdi::Surface> saved = gdi::read_png(file);
        EXPECT_TRUE(saved.has_value()) << file;
        return saved ? std::move(*saved) : gdi::Surface(1, 1);
    }

    std::string title() {
        size_t from = process_->poll_output().size();
        send("title");
        std::string line;
        wait_until([&] {
            const std::string &out = process_->poll_output();
            size_t at = out.find("title ", from), end = out.find('\n', at);
            if (at == std::string::npos || end == std::string::npos) return process_->exited();
            line = out.substr(at + 6, end - at - 6);
            return true;
        });
        return line;
    }

    // Closes the window as its close button does; the view's exit code.
    int close() {
        send("close");
        return process_->wait(std::chrono::seconds(30));
    }

private:
    const Device &device_;
    std::filesystem::path pipe_path_;
    int pipe_ = -1;
    int frames_ = 0;
    std::unique_ptr<HostProcess> process_;
};

// "" when the frame is the shot with each pixel scale x scale times, else the first difference.
std::string difference(const gdi::Surface &frame, const gdi::Surface &shot, int scale) {
    if (frame.width() != shot.width() * scale || frame.height() != shot.height() * scale)
        return "frame " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + ", expected " +
               std::to_string(shot.width() * scale) + "x" + std::to_string(shot.height() * scale);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.at(x, y) != shot.at(x / scale, y / scale)) {
                char text[128];
                std::snprintf(text, sizeof text, "window (%d, %d) shows %06X, the screen at (%d, %d) is %06X", x, y,
                              frame.at(x, y), x / scale, y / scale, shot.at(x / scale, y / scale));
                return text;
            }
    return "";
}

struct Pointer {
    int x = -1, y = -1;
    bool down = false;
    friend bool operator==(const Pointer &, const Pointer &) = default;
};

Pointer pointer(const Device &device) {
    const nlohmann::json json = device.json({"pointer"});
    if (!json.contains("position")) return {};
    return {json["position"]["x"], json["position"]["y"], json["down"]};
}

std::string describe(const Pointer &p) {
    // appended, not "(" + std::to_string(p.x): GCC 12 at -O3 warns about that falsely (-Wrestrict)
    return std::string("(").append(std::to_string(p.x)) + ", " + std::to_string(p.y) + ")" + (p.down ? " down" : " up");
}

struct Control {
    std::string text;
    int x = 0, y = 0;  // its centre
};

std::optional<Control> control(const Device &device, int id) {
    const nlohmann::json windows = device.windows();
    const nlohmann::json *c = find_child(windows, "id", id);
    if (!c) return std::nullopt;
    const nlohmann::json &r = (*c)["rect"];
    return Control{(*c)["text"], (r["left"].get<int>() + r["right"].get<int>()) / 2,
                   (r["top"].get<int>() + r["bottom"].get<int>()) / 2};
}

std::string ctlprobe() { return Device::program_file("ctlprobe").string(); }

TEST(View, ShowsTheScreenLiveAndItsFrontProgram) {
    Device device;
    View view(device, {"--scale", "2"});
    std::string last;
    EXPECT_TRUE(wait_until([&] { return (last = difference(view.frame(), device.shot(), 2)).empty(); }))
        << "the desktop with its pointer: " << last;
    EXPECT_EQ(view.title(), device.root().string() + " \u2014 no window in front");

    // a program that comes up is shown without the view being asked
    HostProcess probe({ctlprobe()}, device.env());
    ASSERT_TRUE(wait_until([&] { return probe.poll_output().find("idle 1\n") != std::string::npos; }));
    EXPECT_TRUE(wait_until([&] { return (last = difference(view.frame(), device.shot(), 2)).empty(); }))
        << "the probe's window: " << last;
    std::string title;
    EXPECT_TRUE(wait_until([&] { return (title = view.title()).find("Control Probe (ctlprobe.exe)") != std::string::npos; }))
        << "title: " << title;

    // drawing alone, with no window or pointer moving, reaches the window: text typed into an edit
    std::optional<Control> edit = control(device, 303);
    ASSERT_TRUE(edit) << "the probe's empty edit";
    device.cedev({"click", std::to_string(edit->x), std::to_string(edit->y)});
    ASSERT_TRUE(wait_until([&] { return probe.poll_output().find("command 303 100\n") != std::string::npos; }));
    device.cedev({"type", "live"});
    ASSERT_TRUE(wait_until([&] { return probe.poll_output().find("command 303 300\n") != std::string::npos; }));
    EXPECT_TRUE(wait_until([&] { return (last = difference(view.frame(), device.shot(), 2)).empty(); }))
        << "the typed text: " << last;

    // a key typed in the window reaches the program in front: Escape ends the probe
    view.send("key ESC");
    EXPECT_EQ(probe.wait(std::chrono::seconds(30)), 0);

    // closing the window leaves the device running
    EXPECT_EQ(view.close(), 0);
    EXPECT_EQ(device.cedev({"windows"}).exit_code, 0);
}

// The point the driver captures of a press and release in the window, next to what `cedev touch`
// makes of the same device point.
TEST(View, PressAndReleaseAreATouchAtTheDevicePoint) {
    Device device(false);
    ASSERT_EQ(device.cedev({"boot", "--panel", "ideal"}).exit_code, 0);
    const std::string drvclient = Device::program_file("drvclient").string();
    ASSERT_EQ(run_command({drvclient, "key activate"}, device.env()).out, "key ok\nactivate ok\n");
    const int x = 123, y = 321;
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        View view(device, {"--scale", std::to_string(scale)});
        HostProcess capture({drvclient, "open start capture close"}, device.env());
        ASSERT_TRUE(wait_until([&] { return capture.poll_output().find("start ok") != std::string::npos; }))
            << capture.poll_output();
        // the window's last pixel of the device point
        std::string at = std::to_string(x * scale + scale - 1) + " " + std::to_string(y * scale + scale - 1);
        view.send("press " + at);
        view.send("release " + at);
        ASSERT_EQ(capture.wait(), 0);

        CommandResult touch = device.cedev({"touch", std::to_string(x), std::to_string(y)});
        std::smatch raw;
        ASSERT_TRUE(std::regex_search(touch.out, raw, std::regex(R"(raw \((-?\d+), (-?\d+)\))"))) << touch.out;
        EXPECT_EQ(capture.out(), "open ok\nstart ok\ncaptured " + raw[1].str() + " " + raw[2].str() + "\nclose ok\n");
        EXPECT_EQ(view.close(), 0);
    }
}

// Without a capture the driver moves the pointer with the finger: down, along the drag, up.
TEST(View, DragIsAFingerMovingOnThePanel) {
    Device device(false);
    ASSERT_EQ(device.cedev({"boot", "--panel", "ideal"}).exit_code, 0);
    ASSERT_EQ(run_command({Device::program_file("drvclient").string(), "key activate"}, device.env()).out,
              "key ok\nactivate ok\n");
    View view(device, {"--scale", "2"});
    struct Step {
        std::string line;
        Pointer expected;
    } steps[] = {
        {"press 40 40", {20, 20, true}},
        {"move 600 400", {300, 200, true}},
        {"move 1000 700", {500, 350, true}},
        {"release 1000 700", {500, 350, false}},
    };
    for (const Step &step : steps) {
        view.send(step.line);
        Pointer now;
        EXPECT_TRUE(wait_until([&] { return (now = pointer(device)) == step.expected; }))
            << step.line << ": the pointer is at " << describe(now) << ", expected " << describe(step.expected);
    }
    EXPECT_EQ(view.close(), 0);
}

TEST(View, MouseClicksAndTextGoToTheProgram) {
    Device device;
    HostProcess probe({ctlprobe()}, device.env());
    ASSERT_TRUE(wait_until([&] { return probe.poll_output().find("idle 1\n") != std::string::npos; }));
    std::optional<Control> edit = control(device, 303);
    ASSERT_TRUE(edit) << "the probe's empty edit";
    View view(device, {"--mouse", "--scale", "1"});
    std::string at = std::to_string(edit->x) + " " + std::to_string(edit->y);
    view.send("move " + at);
    Pointer now;
    EXPECT_TRUE(wait_until([&] { return (now = pointer(device)) == Pointer{edit->x, edit->y, false}; }))
        << "a move without the button moves the device's pointer; it is at " << describe(now);
    view.send("press " + at);
    view.send("release " + at);
    EXPECT_TRUE(wait_until([&] { return probe.poll_output().find("command 303 100\n") != std::string::npos; }))
        << "the edit did not take the focus (EN_SETFOCUS): " << probe.poll_output();

    // typed text arrives once, however SDL reports it; keys without a character go as keys
    struct Case {
        std::string line, expected;
    } cases[] = {{"text ab12", "ab12"}, {"key BACK", "ab1"}, {"text \u00e9\u4e2d", "ab1\u00e9\u4e2d"}};
    for (const Case &c : cases) {
        view.send(c.line);
        std::string text;
        EXPECT_TRUE(wait_until([&] {
            std::optional<Control> now = control(device, 303);
            return (text = now ? now->text : "(gone)") == c.expected;
        })) << c.line << ": the edit holds '" << text << "', expected '" << c.expected << "'";
    }
    EXPECT_EQ(view.close(), 0);
    device.cedev({"key", "ESC"});
    EXPECT_EQ(probe.wait(std::chrono::seconds(30)), 0);
}

TEST(View, EndsWithOneLineWhenTheDeviceHalts) {
    Device device;
    std::filesystem::path up = device.root() / "up.png", script = device.root() / "halt.script";
    std::ofstream(script) << "save " << up.string() << "\n";
    std::thread halter([&] {
        if (wait_until([&] { return std::filesystem::exists(up); })) device.cedev({"halt"});
    });
    std::vector<std::string> env = device.env();
    env.insert(env.end(), kOffscreen.begin(), kOffscreen.end());
    CommandResult view = run_command({kCedevPath, "view", "--root", device.root().string(), "--script", script.string()},
                                     env, std::chrono::seconds(60));
    halter.join();
    EXPECT_EQ(view.exit_code, 1);
    EXPECT_EQ(view.err, "cedev: the device at " + device.root().string() + " halted\n");
}

}  // namespace
}  // namespace ce::test
