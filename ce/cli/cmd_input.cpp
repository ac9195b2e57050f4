// cedev touch and pointer: a finger on the panel, and where the pointer is.
#include <cstdio>

#include "cli.h"
#include "json.h"
#include "server/device_config.h"

namespace ce::cli {

namespace {

// Builds the pointer's document from the reply: the position as a point, "down" and "visible" as
// booleans that are true for any nonzero flag, and "moves" copied as the reply gives it.
Json pointer_json(const protocol::GetPointerReply &reply) {
    Json document = json_document();
    document["position"] = point_json(static_cast<int>(reply.x), static_cast<int>(reply.y));
    document["down"] = reply.down != 0;
    document["visible"] = reply.visible != 0;
    document["moves"] = reply.moves;
    return document;
}

}  // namespace

// Checks the point against the configured screen before anything is sent, then makes one
// TouchRequest and reports the raw point the device answers with.
int cmd_touch(Args &args) {
    std::filesystem::path root = take_root(args);
    std::optional<std::string> hold = args.option("--hold");
    std::string x_text = args.next("X"), y_text = args.next("Y");
    args.done();
    server::DeviceConfig config = server::read_config(root);
    char *end = nullptr;
    // A coordinate counts only when its text is not empty and strtol reads all of it, so "12px" or
    // "" is refused.
    long x = std::strtol(x_text.c_str(), &end, 10);
    bool x_ok = !x_text.empty() && !*end;
    long y = std::strtol(y_text.c_str(), &end, 10);
    bool y_ok = !y_text.empty() && !*end;
    // The bounds are half-open: on a 240x320 screen x runs from 0 to 239 and y from 0 to 319, so
    // (240, 0) fails.
    if (!x_ok || !y_ok || x < 0 || y < 0 || x >= config.width || y >= config.height)
        fail("the point (" + x_text + ", " + y_text + ") is not on the " + std::to_string(config.width) + "x" +
             std::to_string(config.height) + " screen");
    // Without --hold the touch lasts 50 ms.
    long hold_ms = hold ? std::strtol(hold->c_str(), &end, 10) : 50;
    // The --hold text must be a whole number from 0 to 10000; this check is skipped entirely when
    // the option is absent.
    if (hold && (hold->empty() || *end || hold_ms < 0 || hold_ms > 10000)) usage_error("bad --hold '" + *hold + "': 0 to 10000 ms", "touch");
    auto reply = call_or_fail(root, protocol::TouchRequest{static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                           static_cast<uint32_t>(hold_ms)});
    std::printf("touch (%ld, %ld) -> raw (%d, %d), %s\n", x, y, static_cast<int32_t>(reply.raw_x),
                static_cast<int32_t>(reply.raw_y), reply.drivers ? "taken by the driver" : "no driver is listening");
    return 0;
}

// Only the JSON form carries "visible" and "moves"; the text form shows the position and a button
// note only while down is nonzero.
int cmd_pointer(Args &args) {
    std::filesystem::path root = take_root(args);
    bool json = args.flag("--json");
    args.done();
    auto reply = call_or_fail(root, protocol::GetPointerRequest{});
    if (json)
        print_json(pointer_json(reply));
    else
        std::printf("pointer at (%u, %u)%s\n", reply.x, reply.y, reply.down ? ", button down" : "");
    return 0;
}

}  // namespace ce::cli
