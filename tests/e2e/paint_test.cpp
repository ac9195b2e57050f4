// Painting, window placement and activation on a booted device, through the probe that the
// differential check against Wine runs too (tests/wine/w32paint.cpp, tools/wine-diff): the update
// region and when WM_ERASEBKGND comes; SetWindowPos and MoveWindow with WM_MOVE and WM_SIZE sent by
// DefWindowProc from WM_WINDOWPOSCHANGED; which window is active, in the foreground and focused
// after the active one is hidden or destroyed. And on the screen: a widened window's old border
// column is repainted.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "device_fixture.h"

namespace ce::test {
namespace {

// The probe's output in sections: the lines after each "-- title" line, up to the next one; the
// lines before the first title under "".
std::map<std::string, std::vector<std::string>> probe_sections() {
    Device device;
    std::filesystem::path probe = Device::program_file("regwriter").parent_path().parent_path() / "wine" / "w32paint.exe";
    CommandResult r = run_command({probe.string()}, device.env());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, std::vector<std::string>> sections;
    std::string title;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("-- ", 0) == 0)
            title = line.substr(3);
        else
            sections[title].push_back(line);
    }
    return sections;
}

const std::vector<std::string> &section(const std::string &title) {
    static const auto sections = probe_sections();
    static const std::vector<std::string> none;
    auto it = sections.find(title);
    return it == sections.end() ? none : it->second;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const auto &line : lines) text += line + "\n";
    return text;
}

struct Expected {
    const char *section;
    std::vector<std::string> lines;
};

void expect_sections(const std::vector<Expected> &table) {
    for (const Expected &e : table)
        EXPECT_EQ(joined(section(e.section)), joined(e.lines)) << "section \"" << e.section << "\": expected above, got below";
}

TEST(Painting, UpdateRegionAndErasing) {
    // A is 100 x 60 with a one-pixel border: its client area is 98 x 58
    expect_sections({
        {"GetUpdateRect erasing",
         {"msg A WM_ERASEBKGND",  // erased at once, so BeginPaint erases no more
          "GetUpdateRect TRUE: 1 0 0 98 58", "msg A WM_PAINT", "  BeginPaint 0 0 98 58 erase 0"}},
        {"GetUpdateRect not erasing",
         {"GetUpdateRect FALSE: 1 0 0 98 58", "msg A WM_PAINT", "msg A WM_ERASEBKGND", "  BeginPaint 0 0 98 58 erase 0"}},
        {"InvalidateRect and ValidateRect",
         {"10,10-30,20 less the left 20: update 1 20 10 30 20, WM_PAINT waiting 1",
          "and a rectangle outside the client area: update 1 20 10 30 20, WM_PAINT waiting 1",
          "validated: update 0 0 0 0 0, WM_PAINT waiting 0", "msg A WM_PAINT", "  BeginPaint 10 10 30 20 erase 0"}},
        // a new text repaints no client area
        {"SetWindowText", {"text changed: update 0 0 0 0 0, WM_PAINT waiting 0"}},
        {"hidden window",
         {"msg A WM_SHOWWINDOW 0", "msg A WM_WINDOWPOSCHANGING", "msg A WM_WINDOWPOSCHANGED", "msg A WM_NCACTIVATE 0",
          "msg A WM_ACTIVATE 0 none", "msg A WM_KILLFOCUS to none",
          "InvalidateRect of a hidden window: 1",  // accepted, and nothing to paint while hidden
          "hidden: update 0 0 0 0 0, WM_PAINT waiting 0",
          "msg A WM_SHOWWINDOW 1", "msg A WM_WINDOWPOSCHANGING",
          "msg A WM_ERASEBKGND",  // erased as it shows
          "msg A WM_WINDOWPOSCHANGED", "shown again: update 1 0 0 98 58, WM_PAINT waiting 1", "msg A WM_PAINT",
          "  BeginPaint 0 0 98 58 erase 0"}},
        // the whole new strip from the old border's column on, erased during the change
        {"widened",
         {"msg A WM_WINDOWPOSCHANGING", "msg A WM_ERASEBKGND", "msg A WM_WINDOWPOSCHANGED", "msg A WM_SIZE 148 58",
          "100 to 150 wide: update 1 98 0 148 58, WM_PAINT waiting 1", "msg A WM_PAINT",
          "  BeginPaint 98 0 148 58 erase 0"}},
        {"child hidden and shown",
         {// created visible: WM_SIZE and WM_MOVE before it shows
          "msg other WM_SIZE 30 20", "msg other WM_MOVE 20 10", "msg other WM_SHOWWINDOW 1",
          "msg other WM_WINDOWPOSCHANGING", "msg other WM_ERASEBKGND", "msg other WM_WINDOWPOSCHANGED",
          // hidden: its parent erased under it at once
          "msg C WM_SHOWWINDOW 0", "msg C WM_WINDOWPOSCHANGING", "msg A WM_ERASEBKGND", "msg C WM_WINDOWPOSCHANGED",
          "parent after its child was hidden: update 1 20 10 50 30, WM_PAINT waiting 1", "msg A WM_PAINT",
          "  BeginPaint 20 10 50 30 erase 0",
          "msg C WM_SHOWWINDOW 1", "msg C WM_WINDOWPOSCHANGING", "msg C WM_ERASEBKGND", "msg C WM_WINDOWPOSCHANGED",
          "child shown: update 1 0 0 30 20, WM_PAINT waiting 1", "its parent: update 0 0 0 0 0",
          "msg C WM_PAINT", "  BeginPaint 0 0 30 20 erase 0",
          // destroyed: hidden first
          "msg C WM_SHOWWINDOW 0", "msg C WM_WINDOWPOSCHANGING", "msg A WM_ERASEBKGND", "msg C WM_WINDOWPOSCHANGED",
          "parent after its child was destroyed: update 1 20 10 50 30, WM_PAINT waiting 1", "msg A WM_PAINT",
          "  BeginPaint 20 10 50 30 erase 0"}},
    });
}

TEST(Placement, DefWindowProcSendsMoveAndSizeFromWindowPosChanged) {
    // P is 80 x 40 at (200,10) with a one-pixel border; K its bordered child at (5,5); WINDOWPOS:
    // x y cx cy and the documented flags (SWP_NOZORDER | SWP_NOACTIVATE 0x014, SWP_NOSIZE 0x001,
    // SWP_NOMOVE 0x002)
    expect_sections({
        // as asked while changing (the size left out is 0 0), as it is once changed; WM_MOVE
        // with the client area's origin
        {"move",
         {"msg P WM_WINDOWPOSCHANGING 210 20 0 0 flags 0x015", "msg P WM_WINDOWPOSCHANGED 210 20 80 40 flags 0x015",
          "msg P WM_MOVE 211 21"}},
        // no WM_MOVE for a pure resize
        {"size",
         {"msg P WM_WINDOWPOSCHANGING 0 0 90 50 flags 0x016", "msg P WM_ERASEBKGND",
          "msg P WM_WINDOWPOSCHANGED 210 20 90 50 flags 0x016", "msg P WM_SIZE 88 48"}},
        {"move and size",
         {"msg P WM_WINDOWPOSCHANGING 200 10 80 40 flags 0x014", "msg P WM_WINDOWPOSCHANGED 200 10 80 40 flags 0x014",
          "msg P WM_MOVE 201 11", "msg P WM_SIZE 78 38"}},
        // nothing changed: nothing announced as changed
        {"the same place", {"msg P WM_WINDOWPOSCHANGING 200 10 80 40 flags 0x014"}},
        // a child's WM_MOVE in its parent's client area; SWP_NOSIZE added, its size unchanged
        {"child moved",
         {"msg K WM_WINDOWPOSCHANGING 6 7 20 10 flags 0x014", "msg K WM_WINDOWPOSCHANGED 6 7 20 10 flags 0x015",
          "msg K WM_MOVE 7 8"}},
        // handling WM_WINDOWPOSCHANGED without DefWindowProc: no WM_MOVE, no WM_SIZE
        {"a procedure that handles WM_WINDOWPOSCHANGED",
         {"msg Q WM_WINDOWPOSCHANGING 310 20 50 50 flags 0x014", "msg Q WM_ERASEBKGND",
          "msg Q WM_WINDOWPOSCHANGED 310 20 50 50 flags 0x014"}},
    });
}

TEST(Activation, HidingOrDestroyingTheActiveWindowActivatesTheNext) {
    // X and Y are shown in that order, Y on top; O is owned by X, Z shown after X
    const std::vector<std::string> activate_x_from_y = {
        "msg Y WM_NCACTIVATE 0", "msg Y WM_ACTIVATE 0 X", "msg X WM_NCACTIVATE 1", "msg X WM_ACTIVATE 1 Y",
        "msg Y WM_KILLFOCUS to X", "msg X WM_SETFOCUS from Y",
    };
    std::vector<std::string> hidden = {"msg Y WM_SHOWWINDOW 0", "msg Y WM_WINDOWPOSCHANGING", "msg Y WM_WINDOWPOSCHANGED"};
    hidden.insert(hidden.end(), activate_x_from_y.begin(), activate_x_from_y.end());
    hidden.insert(hidden.end(), {"Y hidden: active X foreground X focus X", "Y shown again: active Y foreground Y focus Y"});
    // destroyed: hidden first (no WM_SHOWWINDOW for a top-level window), the next activated
    std::vector<std::string> destroyed = {"msg Y WM_WINDOWPOSCHANGING", "msg Y WM_WINDOWPOSCHANGED"};
    destroyed.insert(destroyed.end(), activate_x_from_y.begin(), activate_x_from_y.end());
    destroyed.push_back("Y destroyed: active X foreground X focus X");
    expect_sections({
        {"two windows shown", {"X then Y shown: active Y foreground Y focus Y"}},
        {"the active window hidden", hidden},
        {"the active window destroyed", destroyed},
        // the owner comes back, not Z, which lies above it
        {"an owned window destroyed",
         {"Z, then O owned by X, shown: active O foreground O focus O", "msg O WM_WINDOWPOSCHANGING",
          "msg O WM_WINDOWPOSCHANGED", "msg O WM_NCACTIVATE 0", "msg O WM_ACTIVATE 0 X", "msg X WM_NCACTIVATE 1",
          "msg X WM_ACTIVATE 1 O", "msg O WM_KILLFOCUS to X", "msg X WM_SETFOCUS from O",
          "O destroyed: active X foreground X focus X"}},
        {"the focus in a child of the hidden window",
         {"the child F of Z focused: active Z foreground Z focus F", "Z hidden: active X foreground X focus X"}},
    });
}

TEST(Painting, AWidenedWindowRepaintsItsOldBorderColumn) {
    Device device;
    HostProcess probe({Device::program_file("winprobe").string(), "widen"}, device.env());
    auto has_line = [&](const std::string &line) {
        return ("\n" + probe.poll_output()).find("\n" + line + "\n") != std::string::npos;
    };
    ASSERT_TRUE(wait_until([&] { return has_line("paint 0 0 98 58"); })) << probe.poll_output();
    // the window at (100,100), 100 x 60: its right border at x 199
    constexpr gdi::Pixel kBlack = 0, kWhite = 0xFFFFFF;
    struct Probe {
        int x, y;
        gdi::Pixel expected;
        const char *what;
    };
    auto check = [&](const char *when, std::initializer_list<Probe> probes) {
        gdi::Surface s = device.shot();
        for (const Probe &p : probes)
            EXPECT_EQ(s.at(p.x, p.y), p.expected) << when << ": " << p.what << " at " << p.x << "," << p.y << ": expected "
                                                  << std::hex << p.expected << ", got " << s.at(p.x, p.y);
    };
    check("before", {{150, 130, kWhite, "client area"}, {199, 130, kBlack, "right border"}});
    ASSERT_EQ(device.cedev({"key", "W"}).exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return has_line("paint 98 0 148 58"); })) << "the new strip: " << probe.poll_output();
    check("widened to 150", {{150, 130, kWhite, "client area kept"},
                             {199, 101, kWhite, "the old border's column, top"},
                             {199, 130, kWhite, "the old border's column"},
                             {199, 158, kWhite, "the old border's column, bottom"},
                             {230, 130, kWhite, "the new strip"},
                             {249, 130, kBlack, "the new right border"},
                             {230, 100, kBlack, "the top border over the new strip"}});
    ASSERT_EQ(device.cedev({"key", "ESC"}).exit_code, 0);
    EXPECT_EQ(probe.wait(), 0);
}

}  // namespace
}  // namespace ce::test
