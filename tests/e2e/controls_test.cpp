// The system's controls on a booted device: buttons, statics, edits and the up-down, in the control
// probe's window. Clicks, keys and typing come from cedev as a user's would; what the controls
// hold is read from `cedev windows --json`, what they show from `cedev shot`.
#include <gtest/gtest.h>

#include <map>

#include "device_fixture.h"
#include "gwes/gdi/gdi.h"

namespace ce::test {
namespace {

std::string ctlprobe() { return Device::program_file("ctlprobe").string(); }

std::vector<std::string> lines_starting(HostProcess &p, const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &line : lines_of(p.poll_output()))
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &line : lines) out += line + "\n";
    return out;
}

struct Listed {
    std::string text;
    std::string rect;
};

// A control of the probe as `cedev windows --json` lists it: its text, and its rectangle as [l, t, r, b].
std::optional<Listed> control(const Device &device, int id) {
    const nlohmann::json windows = device.windows();
    const nlohmann::json *c = find_child(windows, "id", id);
    if (!c) return std::nullopt;
    const nlohmann::json &r = (*c)["rect"];
    std::string rect = "[";
    for (const char *side : {"left", "top", "right", "bottom"}) rect += (rect.size() > 1 ? ", " : "") + r[side].dump();
    return Listed{(*c)["text"], rect + "]"};
}

std::string text_of(const Device &device, int id) {
    auto c = control(device, id);
    return c ? c->text : "<no control " + std::to_string(id) + ">";
}

bool dark(gdi::Pixel p) { return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; }

struct Ink {
    int count = 0;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // inclusive bounds
};

// The dark pixels in [left, right) x [top, bottom).
Ink ink_in(const gdi::Surface &s, int left, int top, int right, int bottom) {
    Ink ink;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (dark(s.at(x, y))) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

constexpr gdi::Pixel kFace = 0xC0C0C0, kBlack = 0, kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// The probe's window, ready once it has painted everything; Escape ends it.
struct Probe {
    Device &device;
    HostProcess process;
    explicit Probe(Device &d) : device(d), process({ctlprobe()}, d.env()) {
        EXPECT_TRUE(wait_until([&] { return process.poll_output().find("idle 1\n") != std::string::npos; }))
            << process.poll_output();
    }
    ~Probe() {
        device.cedev({"key", "ESC"});
        EXPECT_EQ(process.wait(), 0);
    }

    // Runs a cedev command and waits until the probe has printed `line` after it, then gone idle:
    // it has handled the input and painted what followed.
    void act(const std::vector<std::string> &args, const std::string &line) {
        const std::size_t from = process.poll_output().size();
        CommandResult r = device.cedev(args);
        EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
        EXPECT_TRUE(wait_until([&] {
            const std::string &out = process.poll_output();
            std::size_t at = out.find(line + "\n", from);
            return at != std::string::npos && out.find("idle ", at) != std::string::npos;
        })) << args[0] << ": expected '" << line << "', got:\n" << process.poll_output().substr(from);
    }

    // Waits until the control's text is `expected`.
    void expect_text(int id, const std::string &expected, const std::string &after) {
        std::string last;
        EXPECT_TRUE(wait_until([&] { return (last = text_of(device, id)) == expected; }))
            << "after " << after << ": control " << id << " holds '" << last << "', expected '" << expected << "'";
    }
};

TEST(Controls, MessagesDoWhatProgramsExpect) {
    Device device;
    HostProcess probe({ctlprobe(), "api"}, device.env());
    ASSERT_EQ(probe.wait(), 0) << probe.out();
    std::map<std::string, std::string> checks;
    for (const std::string &line : lines_starting(probe, "check ")) {
        std::size_t space = line.find(' ', 6);
        checks[line.substr(6, space - 6)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    const std::pair<const char *, const char *> expected[] = {
        // buttons: dialog codes, the default look by BM_SETSTYLE, states, clicks by message and by Space
        {"button.dlgcode.default", "8208"},  // DLGC_BUTTON | DLGC_DEFPUSHBUTTON
        {"button.dlgcode.push", "8224"},     // DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON
        {"button.setstyle.dlgcode", "8208"},
        {"button.setstyle.style", "1"},
        {"button.state.pushed", "4"},
        {"button.state.released", "0"},
        {"button.state.focus", "8"},
        {"button.bmclick.count", "1"},
        {"button.bmclick.id", "102"},
        {"button.bmclick.code", "0"},
        {"button.disabled.bmclick", "0"},
        {"button.space.down", "0"},
        {"button.space.pushed", "4"},
        {"button.space.up", "1"},
        {"button.space.focuslost", "0"},
        {"button.settext", "Stop"},
        // statics: the bitmap named by the ordinal text, and STM_SETIMAGE
        {"static.dlgcode", "256"},
        {"static.bitmap.width", "40"},
        {"static.bitmap.height", "20"},
        {"static.bitmap.text", "#131"},
        {"static.setimage.previous", "1"},
        {"static.getimage.own", "1"},
        // edits: digits only with ES_NUMBER, selections, keys, the limit, EN_UPDATE and EN_CHANGE on
        // WM_SETTEXT
        {"edit.dlgcode", "137"},  // DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS
        {"edit.number.typed", "987"},
        {"edit.settext.notified", "2"},
        {"edit.settext.code", "768"},  // EN_CHANGE
        {"edit.settext.selstart", "0"},
        {"edit.settext.selend", "0"},
        {"edit.selectall.getsel", "327680"},  // MAKELONG(0, 5)
        {"edit.selectall.typed", "X"},
        {"edit.reversed.getsel", "196609"},  // MAKELONG(1, 3)
        {"edit.reversed.typed", "hYlo"},
        {"edit.home.delete", "Ylo"},
        {"edit.end.backspace", "Yl"},
        {"edit.left.typed", "YZl"},
        {"edit.deselect.typed", "YZWl"},
        {"edit.replacesel", "<>ZWl"},
        {"edit.limit.get", "4"},
        {"edit.limit.typed", "abcd"},
        {"edit.limit.maxtext", "2"},  // EN_MAXTEXT for each of the two characters refused
        {"edit.limit.replaced", "aQd"},
        // the up-down: ranges as Win32 packs them, the buddy's number, keys, refusals, the ends
        {"updown.buddy.auto", "1"},
        {"updown.range", "100"},  // MAKELONG(max 100, min 0)
        {"updown.range32.low", "0"},
        {"updown.range32.high", "100"},
        {"updown.getpos.buddy", "98"},
        {"updown.getpos.notnumber", "65634"},  // MAKELONG(98, error)
        {"updown.getpos32.outside", "98"},
        {"updown.getpos32.error", "1"},
        {"updown.setpos.previous", "98"},
        {"updown.setpos.clamped", "100"},
        {"updown.key.up", "51"},
        {"updown.key.down", "49"},
        {"updown.refused.asked", "1"},
        {"updown.refused.text", "49"},
        {"updown.top.asked", "1"},
        {"updown.top.text", "100"},
        {"updown.thousands", "1,500"},
        {"updown.thousands.getpos", "1500"},
        {"updown.default.range", "6553600"},  // MAKELONG(max 0, min 100)
        {"updown.default.up", "49"},
        {"updown.default.stops", "0"},
        {"updown.wrap.up", "0"},
        {"updown.wrap.down", "3"},
        {"updown.setbuddy.previous", "1"},
        {"updown.buddy.after", "1"},
        {"commctrl.init", "1"},
        {"commctrl.init.null", "0"},  // no structure, or one of another size: FALSE, as on Windows
    };
    for (const auto &[name, value] : expected) {
        auto found = checks.find(name);
        if (found == checks.end())
            ADD_FAILURE() << name << ": expected " << value << ", not reported";
        else
            EXPECT_EQ(found->second, value) << name << ": expected " << value << ", got " << found->second;
    }
}

TEST(Controls, ButtonsClickByPointerAndSpaceButNotWhenDisabled) {
    Device device;
    Probe probe(device);
    struct Step {
        std::vector<std::string> args;
        std::vector<std::string> commands;  // the WM_COMMAND lines it gives, in order
    } steps[] = {
        {{"click", "80", "40"}, {"command 101 0"}},
        {{"click", "220", "40"}, {"command 102 0"}},
        {{"key", "SPACE"}, {"command 102 0"}},      // the click gave Cancel the focus
        {{"click", "360", "40"}, {}},               // disabled: nothing, as the next click shows
        {{"click", "80", "40"}, {"command 101 0"}},
        {{"click", "150", "40"}, {}},               // between the buttons: the parent's
        {{"key", "SPACE"}, {"command 101 0"}},
    };
    std::size_t seen = 0;
    for (const Step &step : steps) {
        CommandResult r = device.cedev(step.args);
        EXPECT_EQ(r.exit_code, 0) << step.args[0] << ": " << r.err;
        if (step.commands.empty()) continue;
        std::vector<std::string> commands;
        EXPECT_TRUE(wait_until([&] {
            commands = lines_starting(probe.process, "command 10");
            return commands.size() >= seen + step.commands.size();
        })) << step.args[0] << " " << step.args[1] << ": expected " << joined(step.commands) << "got " << joined(commands);
        std::vector<std::string> fresh(commands.begin() + static_cast<long>(std::min(seen, commands.size())), commands.end());
        EXPECT_EQ(fresh, step.commands) << step.args[0] << " " << step.args[1] << ": expected\n"
                                        << joined(step.commands) << "got\n" << joined(fresh);
        seen = commands.size();
    }
}

TEST(Controls, NumberEditTakesDigitsOnly) {
    Device device;
    Probe probe(device);
    // a click at the right end of the right-aligned "98" puts the caret after it
    probe.act({"click", "158", "220"}, "command 301 100");  // EN_SETFOCUS
    struct Step {
        std::vector<std::string> args;
        std::string text;
    } steps[] = {
        {{"type", "x7"}, "987"},  // the letter is refused, the digit taken
        {{"type", "-a.1"}, "9871"},
        {{"key", "BACK"}, "987"},
        {{"key", "LEFT"}, "987"},
        {{"key", "DELETE"}, "98"},
        {{"key", "HOME"}, "98"},
        {{"type", "5"}, "598"},
        {{"key", "A"}, "598"},  // a letter key, through the program's TranslateMessage
        {{"key", "4"}, "5498"},
    };
    for (const Step &step : steps) {
        CommandResult r = device.cedev(step.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        probe.expect_text(301, step.text, step.args[0] + " " + step.args[1]);
    }
    // one EN_CHANGE for each change of the text, none for refused characters
    std::vector<std::string> changes = lines_starting(probe.process, "command 301 300");
    EXPECT_EQ(changes.size(), 6u) << probe.process.poll_output();
}

TEST(Controls, TextEditTakesTypingAndShowsItsCaret) {
    Device device;
    Probe probe(device);
    const gdi::Surface before = device.shot();
    EXPECT_EQ(before.at(243, 220), kWhite) << "no caret before the edit has the focus";
    probe.act({"click", "300", "220"}, "command 303 100");
    gdi::Surface focused = device.shot();
    EXPECT_EQ(focused.at(243, 220), kBlack) << "caret at the start of the empty edit, inside its border and margin";
    probe.act({"type", "Hi 设置"}, "command 303 300");
    probe.expect_text(303, "Hi 设置", "typing");
    ASSERT_EQ(device.cedev({"key", "HOME"}).exit_code, 0);
    gdi::Surface typed(1, 1);
    EXPECT_TRUE(wait_until([&] { return (typed = device.shot()).at(243, 220) == kBlack; }))
        << "caret back at the start after Home";
    const Ink ink = ink_in(typed, 244, 202, 478, 238);
    EXPECT_GT(ink.count, 40) << "the typed text shows";
    EXPECT_LT(ink.left, 252) << "left-aligned text starts at the edit's left";
    EXPECT_GT(ink.right, 270) << "the Chinese characters show after 'Hi '";
    EXPECT_EQ(lines_starting(probe.process, "command 303 300").size(), 5u) << probe.process.poll_output();
}

TEST(Controls, UpDownArrowsStopAtTheEndsOfTheRange) {
    Device device;
    Probe probe(device);
    // UDS_ALIGNRIGHT: the up-down sits at the edit's right end, as wide as a scroll bar's arrow
    // (SM_CXVSCROLL, 17) whatever it was made with, and the edit narrows by its width
    EXPECT_EQ(control(device, 301).value_or(Listed{}).rect, "[20, 200, 163, 240]");
    EXPECT_EQ(control(device, 302).value_or(Listed{}).rect, "[163, 200, 180, 240]");

    auto click_arrow = [&](int y, int times) {
        const std::size_t asked = lines_starting(probe.process, "deltapos 302").size();
        for (int i = 0; i < times; ++i) ASSERT_EQ(device.cedev({"click", "165", std::to_string(y)}).exit_code, 0);
        EXPECT_TRUE(wait_until([&] { return lines_starting(probe.process, "deltapos 302").size() == asked + times; }))
            << "every click asks the parent first: " << probe.process.poll_output();
    };
    click_arrow(205, 105);
    probe.expect_text(301, "100", "105 clicks on the upper arrow from 98");
    // the parent hears of every step, those that stayed at the end too
    std::string up_steps = "vscroll 4 99\n";
    for (int i = 0; i < 104; ++i) up_steps += "vscroll 4 100\n";
    EXPECT_EQ(joined(lines_starting(probe.process, "vscroll 4 ")), up_steps);

    // the arrow keys reach the up-down through its buddy, which the click gave the focus
    const std::pair<const char *, const char *> keys[] = {{"DOWN", "99"}, {"DOWN", "98"}, {"DOWN", "97"}, {"UP", "98"}};
    for (const auto &[key, text] : keys) {
        ASSERT_EQ(device.cedev({"key", key}).exit_code, 0);
        probe.expect_text(301, text, std::string("key ") + key);
    }

    ASSERT_EQ(device.cedev({"click", "158", "220"}).exit_code, 0);
    for (const char *key : {"BACK", "BACK"}) ASSERT_EQ(device.cedev({"key", key}).exit_code, 0);
    ASSERT_EQ(device.cedev({"type", "2"}).exit_code, 0);
    probe.expect_text(301, "2", "typing 2");
    click_arrow(235, 5);
    probe.expect_text(301, "0", "5 clicks on the lower arrow from 2");
    EXPECT_EQ(joined(lines_starting(probe.process, "vscroll 4 ")),
              up_steps + "vscroll 4 99\nvscroll 4 98\nvscroll 4 97\nvscroll 4 98\nvscroll 4 1\nvscroll 4 0\nvscroll 4 0\nvscroll 4 0\n"
                         "vscroll 4 0\n");
}

TEST(Controls, TheScreenShowsTheControls) {
    Device device;
    Probe probe(device);
    const gdi::Surface s = device.shot();
    struct Expected {
        int x, y;
        gdi::Pixel expected;
        const char *what;
    } pixels[] = {
        {20, 20, kBlack, "OK's frame"},
        {21, 30, kBlack, "the default button's frame is two pixels"},
        {22, 30, kFace, "OK's face inside its frame"},
        {161, 30, kFace, "Cancel's frame is one pixel"},
        {300, 20, kBlack, "the disabled button's frame"},
        {665, 85, kRed, "bitmap, left half"},
        {685, 85, kBlue, "bitmap, right half"},
        {705, 85, kFace, "beside the bitmap"},
        {665, 105, kFace, "below the bitmap"},
        {20, 200, kBlack, "the edit's border"},
        {24, 204, kWhite, "the edit's inside"},
        {163, 200, kBlack, "the up-down's frame"},
        {165, 237, kFace, "the up-down's lower arrow button"},
        {318, 118, kFace, "the static's background"},
    };
    for (const Expected &p : pixels)
        EXPECT_EQ(s.at(p.x, p.y), p.expected) << p.what << " at " << p.x << "," << p.y << ": expected " << std::hex
                                              << p.expected << ", got " << s.at(p.x, p.y);

    struct Area {
        const char *what;
        int left, top, right, bottom;
        int at_least;
    } inked[] = {
        {"the Chinese static's text", 20, 90, 320, 120, 60},
        {"Cancel's label", 162, 22, 278, 58, 20},
        {"the edit's number", 21, 201, 149, 239, 15},
        {"the up arrow", 151, 201, 179, 219, 3},
        {"the down arrow", 151, 221, 179, 239, 3},
    };
    for (const Area &a : inked)
        EXPECT_GE(ink_in(s, a.left, a.top, a.right, a.bottom).count, a.at_least) << a.what << " shows no ink";
    EXPECT_EQ(ink_in(s, 302, 22, 418, 58).count, 0) << "the disabled button's label is grey, not black";
    bool grey_label = false;
    for (int y = 22; y < 58; ++y)
        for (int x = 302; x < 418; ++x) grey_label = grey_label || s.at(x, y) == 0x808080;
    EXPECT_TRUE(grey_label) << "the disabled button's label is drawn in grey";

    const Ink number = ink_in(s, 21, 201, 149, 239);
    EXPECT_GT(number.left, 100) << "ES_RIGHT: the number lies at the right end";
    EXPECT_GT(number.right, 135);

    // SS_CENTER | SS_CENTERIMAGE: two lines, centred each way in (340, 80)-(640, 180)
    const Ink lines = ink_in(s, 340, 80, 640, 180);
    EXPECT_NEAR((lines.top + lines.bottom + 1) / 2.0, 130, 4) << lines.top << ".." << lines.bottom;
    EXPECT_NEAR((lines.left + lines.right + 1) / 2.0, 490, 4) << lines.left << ".." << lines.right;
    bool gap = false;
    for (int y = lines.top; y <= lines.bottom; ++y) gap = gap || ink_in(s, 340, y, 640, y + 1).count == 0;
    EXPECT_TRUE(gap) << "'\\n' breaks the text in two lines";
}

}  // namespace
}  // namespace ce::test
