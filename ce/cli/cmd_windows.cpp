// cedev windows, click, key, type, paste, wait and shot: what is on the screen, and a person's hands.
#include <sys/stat.h>

#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "cli.h"
#include "json.h"
#include "gwes/gdi/gdi.h"
#include "gwes/gdi/png.h"
#include "kernel/text.h"
#include "screen/screen_memory.h"
#include "server/clipboard.h"
#include "table.h"
#include "view_frame.h"
#include "win32_error.h"
#include "winerror.h"

namespace ce::cli {

namespace {

// {"left", "top", "right", "bottom"}: screen pixels, right and bottom outside the window
Json rect_json(const protocol::EventRect &r) {
    return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}};
}

// A top-level window's object. "children" starts empty and print_windows_json fills it with the
// window's controls. The 0/1 flags of the reply are compared with 0 to become JSON booleans.
Json window_json(const protocol::WindowListing &w) {
    const protocol::WindowState &s = w.state;
    return {{"hwnd", hex_json(w.hwnd)},
            {"pid", w.pid},
            {"class", device_text(s.class_name)},
            {"text", device_text(s.text)},
            {"rect", rect_json(s.rect)},
            {"visible", s.visible != 0},
            {"enabled", s.enabled != 0},
            {"topmost", w.topmost != 0},
            {"foreground", w.foreground != 0},
            {"children", Json::array()}};
}

// A control's id is the int the program gave it: -1 (IDC_STATIC) stays -1.
Json control_json(const protocol::WindowListing &w) {
    const protocol::WindowState &s = w.state;
    // Unlike window_json, this carries the control's id and style but no pid, topmost or
    // foreground flag.
    return {{"hwnd", hex_json(w.hwnd)},
            {"id", static_cast<std::int32_t>(s.id)},
            {"style", hex_json(s.style)},
            {"class", device_text(s.class_name)},
            {"text", device_text(s.text)},
            {"rect", rect_json(s.rect)},
            {"visible", s.visible != 0},
            {"enabled", s.enabled != 0}};
}

// The nesting comes from the listing's order alone. Every window of depth 0 opens an entry, and
// any deeper one, whatever its depth, goes flat into the children of the last top-level seen.
void print_windows_json(const protocol::ListWindowsReply &reply) {
    Json tops = Json::array();
    for (const protocol::WindowListing &w : reply.windows) {
        if (w.depth == 0) {
            tops.push_back(window_json(w));
            continue;
        }
        // Besides keeping the order rule, this avoids calling back() on an empty array.
        if (tops.empty()) continue;  // a child is listed after its top-level window
        tops.back()["children"].push_back(control_json(w));
    }
    Json document = json_document();
    document["windows"] = std::move(tops);
    // The count of windows left out of the reply is passed through, so a JSON reader can tell the
    // list is partial.
    document["unlisted"] = reply.unlisted;
    print_json(document);
}

// A window's text on one line of the table: quoted, its line breaks and tabs written as \n and \t.
std::string quoted(const std::u16string &text) {
    std::string out = "\"";
    // The UTF-8 bytes are scanned one at a time. Bytes of a multi-byte character never equal these
    // ASCII controls, so only real line breaks and tabs are rewritten: "a\r\nb" stays on one line
    // as "a\r\nb".
    for (char c : utf16_to_utf8(text)) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out + "\"";
}

void print_people(const std::vector<protocol::WindowListing> &windows) {
    if (windows.empty()) {
        std::printf("no windows\n");
        return;
    }
    Table table({{"WINDOW"}, {"OWNER"}, {"CLASS"}, {"TEXT"}, {"RECT"}, {"FLAGS"}});
    for (const protocol::WindowListing &w : windows) {
        const protocol::WindowState &s = w.state;
        // Each flag brings a leading space, and the first one is erased below: hidden and topmost
        // give "hidden topmost". With no flags the string stays empty.
        std::string flags = std::string(s.visible ? "" : " hidden") + (s.enabled ? "" : " disabled") +
                            (w.topmost ? " topmost" : "") + (w.foreground ? " foreground" : "");
        if (!flags.empty()) flags.erase(0, 1);
        // Two spaces per depth level draw the tree. A child's OWNER column shows its signed
        // control id, and a top-level window's shows its pid.
        table.add({std::string(w.depth * 2, ' ') + fmt::format("0x{:08x}", w.hwnd),
                   w.depth ? fmt::format("id {}", static_cast<std::int32_t>(s.id)) : fmt::format("pid {}", w.pid),
                   utf16_to_utf8(s.class_name), quoted(s.text),
                   fmt::format("({},{})-({},{})", s.rect.left, s.rect.top, s.rect.right, s.rect.bottom), flags});
    }
    std::fputs(table.render().c_str(), stdout);
}

struct KeyName {
    const char *name;
    uint32_t vk;
};
// Names map to the virtual-key codes sent in a KeyRequest. ESC/ESCAPE and ENTER/RETURN share a
// code, and key_names lists both aliases.
constexpr KeyName kKeys[] = {
    {"ESC", 0x1B},   {"ESCAPE", 0x1B}, {"ENTER", 0x0D}, {"RETURN", 0x0D}, {"TAB", 0x09},   {"SPACE", 0x20},
    {"BACK", 0x08},  {"DELETE", 0x2E}, {"LEFT", 0x25},  {"UP", 0x26},     {"RIGHT", 0x27}, {"DOWN", 0x28},
    {"HOME", 0x24},  {"END", 0x23},    {"SHIFT", 0x10}, {"CONTROL", 0x11}, {"F1", 0x70},   {"F2", 0x71},
    {"ALT", 0x12},
};

// The name is taken by copy and upper-cased in place, so the match is case-insensitive. A single
// digit or letter outside the table is sent as its own upper-case character code, so "a" becomes
// 'A'.
std::optional<uint32_t> virtual_key(std::string name) {
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const KeyName &k : kKeys)
        if (name == k.name) return k.vk;
    if (name.size() == 1 && (std::isdigit(static_cast<unsigned char>(name[0])) || std::isupper(static_cast<unsigned char>(name[0]))))
        return static_cast<uint32_t>(name[0]);
    return std::nullopt;
}

int parse_coordinate(const std::string &text, int limit, const char *what) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a decimal number from 0 to limit-1. With limit 240, "239" passes;
    // "240", "-1", "12px" and "" fail.
    if (text.empty() || *end || v < 0 || v >= limit) fail(std::string("bad ") + what + " '" + text + "'");
    return static_cast<int>(v);
}

}  // namespace

// Table order, aliases included. The key command's usage error and the {keys} help list both read
// it.
std::vector<std::string> key_names() {
    std::vector<std::string> names;
    for (const KeyName &k : kKeys) names.push_back(k.name);
    return names;
}

int cmd_windows(Args &args) {
    std::filesystem::path root = take_root(args);
    bool json = args.flag("--json");
    args.done();
    auto reply = call_or_fail(root, protocol::ListWindowsRequest{});
    json ? print_windows_json(reply) : print_people(reply.windows);
    // The warning goes to stderr, so stdout holds only the listing, as table or JSON.
    if (reply.unlisted)
        std::fprintf(stderr, "cedev: %u more windows not listed: the whole listing is larger than a reply carries\n",
                     reply.unlisted);
    return 0;
}

int cmd_click(Args &args) {
    std::filesystem::path root = take_root(args);
    std::string x = args.next("X"), y = args.next("Y");
    args.done();
    // The screen size is fetched first so that both coordinates are checked against it before any
    // click is sent.
    auto screen = call_or_fail(root, protocol::ScreenInfoRequest{});
    auto reply = call_or_fail(root, protocol::ClickRequest{
                                        static_cast<uint32_t>(parse_coordinate(x, static_cast<int>(screen.width), "X")),
                                        static_cast<uint32_t>(parse_coordinate(y, static_cast<int>(screen.height), "Y"))});
    // A zero hwnd in the reply means the point hit no window.
    std::printf(reply.hwnd ? "click at (%s, %s) -> window 0x%08x\n" : "click at (%s, %s) -> no window\n", x.c_str(),
                y.c_str(), reply.hwnd);
    return 0;
}

int cmd_key(Args &args) {
    std::filesystem::path root = take_root(args);
    bool down = args.flag("--down"), up = args.flag("--up");
    std::string name = args.next("NAME");
    args.done();
    std::optional<uint32_t> vk = virtual_key(name);
    if (!vk) {
        std::string known;
        for (const std::string &key : key_names()) known += key + ", ";
        usage_error("unknown key '" + name + "' (" + known + "digits, letters)", "key");
    }
    // Neither flag gives a full press. --down alone leaves the key held, as with SHIFT before a
    // later key.
    if (!down && !up) down = up = true;
    auto reply = call_or_fail(root, protocol::KeyRequest{*vk, down ? 1u : 0u, up ? 1u : 0u});
    // A zero hwnd in the reply means the key reached no focus window.
    if (!reply.hwnd) fail("no window has the keyboard");
    return 0;
}

int cmd_type(Args &args) {
    std::filesystem::path root = take_root(args);
    std::string text = args.next("TEXT");
    args.done();
    // The whole text goes to the device in one request, as UTF-16.
    auto reply = call_or_fail(root, protocol::TypeTextRequest{utf8_to_utf16(text)});
    if (!reply.hwnd) fail("no window has the keyboard");
    return 0;
}

int cmd_paste(Args &args) {
    std::filesystem::path root = take_root(args);
    std::string text = args.next("TEXT");
    args.done();
    auto set = call_or_fail(root, protocol::SetClipboardTextRequest{utf8_to_utf16(text)});
    // This error code from the clipboard is read as the text being too long.
    if (set.error == ERROR_INVALID_PARAMETER)
        fail("TEXT is longer than the clipboard holds (" + std::to_string(server::Clipboard::kMaxUnits) + " UTF-16 units)");
    if (set.error) fail("cannot put TEXT on the clipboard: " + describe_error(set.error));
    // Ctrl+V as a person presses it, down the keys' own path to the focus window
    constexpr uint32_t kControl = 0x11;
    // The order matters: V must go down and up while Control is held. If a press finds no focus
    // window, the command fails then, with the text already on the clipboard.
    const protocol::KeyRequest presses[] = {{kControl, 1, 0}, {'V', 1, 1}, {kControl, 0, 1}};
    for (const protocol::KeyRequest &press : presses)
        if (!call_or_fail(root, press).hwnd) fail("no window has the keyboard");
    return 0;
}

int cmd_wait(Args &args) {
    std::filesystem::path root = take_root(args);
    std::optional<std::string> window = args.option("--window"), gone = args.option("--gone"), text = args.option("--text");
    std::optional<std::string> timeout = args.option("--timeout");
    args.done();
    // The !! turns each optional into 0 or 1, so exactly one of the three must be given.
    if (!!window + !!gone + !!text != 1) usage_error("give one of --window TITLE, --gone TITLE, --text TEXT", "wait");
    if (text && text->empty()) usage_error("--text needs a text to look for", "wait");
    char *end = nullptr;
    double seconds = timeout ? std::strtod(timeout->c_str(), &end) : 10.0;
    // The negated range test also rejects NaN, since every comparison with NaN is false.
    if (timeout && (timeout->empty() || *end || !(seconds >= 0 && seconds <= 86400)))
        usage_error("bad --timeout '" + *timeout + "': give seconds from 0 to 86400", "wait");
    std::u16string wanted = utf8_to_utf16(window ? *window : gone ? *gone : *text);
    auto present = [&] {
        auto reply = call_or_fail(root, protocol::ListWindowsRequest{});
        for (const protocol::WindowListing &w : reply.windows) {
            // Hidden windows never count, in any of the three modes.
            if (!w.state.visible) continue;
            // a text is found inside a longer one ("success" in "Load driver [NRV] success!"); a title is whole
            if (text ? w.state.text.find(wanted) != std::u16string::npos : (w.depth == 0 && w.state.text == wanted))
                return true;
        }
        return false;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // For --window and --text this loops while the thing is absent; for --gone, while it is
    // present.
    while (present() == !!gone) {
        // The deadline is checked only after a poll has failed, so a timeout of 0 still looks
        // once.
        if (std::chrono::steady_clock::now() > deadline)
            fail("timed out after " + std::to_string(seconds).substr(0, 4) + " s waiting for " +
                 (window ? "window '" + *window + "'" : gone ? "window '" + *gone + "' to go" : "text '" + *text + "'"));
        // The listing is asked for again every 20 ms until the condition holds or the deadline
        // passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

int cmd_shot(Args &args) {
    std::filesystem::path root = take_root(args);
    std::string file = args.next("FILE.png");
    args.done();
    // the picture is renamed over the target: only ever over a picture, never over a device, a
    // folder or a link (run as root, /dev/full would otherwise become a PNG)
    struct stat status {};
    // lstat examines a link itself, not what it points at. A file that does not exist yet passes,
    // because lstat fails.
    if (::lstat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        fail("cannot write " + file + ": it exists and is not a regular file");
    auto pointer = call_or_fail(root, protocol::GetPointerRequest{});
    std::string error;
    auto screen = screen::ScreenMemory::open(root / "screen", &error);
    if (!screen) fail(error);
    // The pointer reply and the screen memory are combined by capture_frame, as the view does for
    // each frame it draws.
    if (!gdi::write_png(capture_frame(*screen, pointer), file, &error)) fail(error);
    return 0;
}

}  // namespace ce::cli
