// cedev raw: the touch panel's raw points as they arrive, as Linux touch stacks print them. One
// handle on NRV1: arms the driver's capture, reads each captured point and arms it again; the capture
// ends with the handle, so a Ctrl+C leaves the panel moving the pointer as before.
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "cli.h"
#include "json.h"
#include "panel.h"
#include "server/device_config.h"
#include "touchdrv.h"
#include "win32_error.h"

namespace ce::cli {

namespace {

volatile sig_atomic_t g_stop = 0;

void on_interrupt(int) { g_stop = 1; }

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// The screen point whose touch the profile maps nearest to raw (without its noise): the point the
// touch came from, to the pixel, for the panel's own profiles. nullopt when the profile is unknown.
class ScreenFinder {
public:
    explicit ScreenFinder(const server::DeviceConfig &config) : width_(config.width), height_(config.height) {
        if (auto found = panel::find_profile(config.panel)) {
            profile_ = *found;
            profile_->noise = 0;
        }
    }

    std::optional<ScreenPoint> find(std::int32_t raw_x, std::int32_t raw_y) const {
        if (!profile_) return std::nullopt;
        // every step-th pixel first, then every pixel around the best of them
        const int step = std::max(1, std::min(width_, height_) / 32);
        ScreenPoint best = nearest(raw_x, raw_y, 0, width_ - 1, 0, height_ - 1, step);
        return nearest(raw_x, raw_y, best.x - 2 * step, best.x + 2 * step, best.y - 2 * step, best.y + 2 * step, 1);
    }

private:
    ScreenPoint nearest(std::int32_t raw_x, std::int32_t raw_y, int x0, int x1, int y0, int y1, int step) const {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width_ - 1), y1 = std::min(y1, height_ - 1);
        ScreenPoint best;
        double best_distance = std::numeric_limits<double>::infinity();
        panel::Noise quiet;
        for (int y = y0; y <= y1; y += step) {
            for (int x = x0; x <= x1; x += step) {
                const panel::RawPoint raw = profile_->to_raw(x, y, width_, height_, quiet);
                const double dx = static_cast<double>(raw.x) - raw_x, dy = static_cast<double>(raw.y) - raw_y;
                const double distance = dx * dx + dy * dy;
                if (distance < best_distance) best_distance = distance, best = {x, y};
            }
        }
        return best;
    }

    int width_;
    int height_;
    std::optional<panel::Profile> profile_;
};

struct CapturedPoint {
    bool ready = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

CapturedPoint read_point(const protocol::Bytes &out) {
    CALIBPOINT point{};
    if (out.size() < sizeof point) return {};
    std::memcpy(&point, out.data(), sizeof point);
    return {point.dwStatus == CALIB_STATUS_READY, point.x, point.y};
}

}  // namespace

int cmd_raw(Args &args) {
    std::filesystem::path root = take_root(args);
    bool json = args.flag("--json");
    std::optional<std::string> count_text = args.option("--count");
    args.done();
    long count = 0;  // 0: until Ctrl+C
    if (count_text) {
        char *end = nullptr;
        count = std::strtol(count_text->c_str(), &end, 10);
        if (count_text->empty() || *end || count < 1) usage_error("bad --count '" + *count_text + "': 1 or more points", "raw");
    }
    const server::DeviceConfig config = server::read_config(root);
    const ScreenFinder finder(config);

    auto opened = call_or_fail(root, protocol::OpenDeviceRequest{u"NRV1:", NRV_DEVICE_ACCESS, NRV_DEVICE_SHARE});
    if (opened.error) {
        std::string text = describe_error(opened.error);
        fail("cannot open NRV1: " + text + " (is the touch driver loaded?)");
    }
    auto control = [&](uint32_t code, uint32_t out_size) {
        auto reply = call_or_fail(root, protocol::DeviceIoControlRequest{opened.open_id, code, {}, protocol::Bytes(out_size, 0)});
        if (!reply.result) {
            call_or_fail(root, protocol::CloseDeviceRequest{opened.open_id});
            char text[64];
            std::snprintf(text, sizeof text, "the touch driver refused control code 0x%05X: ", code);
            fail(std::string(text).append(describe_error(reply.error)));
        }
        return reply;
    };

    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART;  // a request under way finishes; the loop then sees the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    control(IOCTL_TOUCH_START_CAPTURE, 0);
    if (!json && count)
        std::printf("raw points of NRV1: (panel %s, screen %dx%d), until %ld points\n", config.panel.c_str(),
                    config.width, config.height, count);
    else if (!json)
        std::printf("raw points of NRV1: (panel %s, screen %dx%d), until Ctrl+C\n", config.panel.c_str(), config.width,
                    config.height);
    std::fflush(stdout);
    long seen = 0;
    while (!g_stop && (!count || seen < count)) {
        CapturedPoint point = read_point(control(IOCTL_TOUCH_GET_CAPTURE, sizeof(CALIBPOINT)).out);
        if (!point.ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ++seen;
        // armed again before the point is shown: whoever waits for the line may touch at once
        if (!count || seen < count) control(IOCTL_TOUCH_START_CAPTURE, 0);
        std::optional<ScreenPoint> screen = finder.find(point.x, point.y);
        if (json) {
            // a stream: each line a document of its own, read as soon as it is printed
            Json document = json_document();
            document["raw"] = point_json(point.x, point.y);
            document["screen"] = screen ? point_json(screen->x, screen->y) : Json(nullptr);
            print_json(document);
        } else if (screen) {
            std::printf("raw (%d, %d) from screen (%d, %d)\n", point.x, point.y, screen->x, screen->y);
        } else {
            std::printf("raw (%d, %d)\n", point.x, point.y);
        }
        std::fflush(stdout);
    }
    call_or_fail(root, protocol::CloseDeviceRequest{opened.open_id});
    return 0;
}

}  // namespace ce::cli
