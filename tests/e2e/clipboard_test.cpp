// The device's clipboard, and a paste into edits as a person does it: `cedev paste` puts the text on
// the clipboard and presses Ctrl+V, which the program's TranslateMessage turns into WM_CHAR 0x16 for
// the edit with the focus. What an edit holds is read from `cedev windows --json`, what its parent
// heard from the paste probe's lines.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "device_fixture.h"
#include "kernel/text.h"
#include "protocol/protocol.h"
#include "protocol/socket.h"
#include "winerror.h"

namespace ce::test {
namespace {

// 32768 UTF-16 units are 64 KiB. The tests put exactly this many, which must be accepted, and one
// unit more, which must be refused.
constexpr std::size_t kClipboardUnits = 32768;  // 64 KiB of UTF-16

// One request on a connection of its own, as a tool sends it; nullopt when the server did not answer.
template <class Request> std::optional<typename Request::Reply> ask(const Device &device, const Request &request) {
    // Each call opens a connection of its own and sends a HelloRequest before the request itself.
    // Only the last frame received is decoded into the Request's Reply. A failed connect, a failed
    // send, a receive that is not Ok or a payload that does not decode each give nullopt.
    protocol::UniqueFd fd = protocol::connect_unix(protocol::socket_path(device.root()));
    if (!fd) return std::nullopt;
    protocol::Frame frame;
    // Sends one record framed with its type as a uint16, then waits for one frame. The shared
    // frame is overwritten, so after both exchanges it holds the request's answer and the hello's
    // answer is never looked at.
    const auto exchange = [&](const auto &record) {
        return protocol::send_frame(fd.get(), static_cast<uint16_t>(record.type), protocol::encode(record)) &&
               protocol::recv_frame(fd.get(), frame) == protocol::RecvResult::Ok;
    };
    // The hello goes first on the connection. If it fails, the short-circuit means the request is
    // never sent.
    if (!exchange(protocol::HelloRequest{u"clipboard test", 1}) || !exchange(request)) return std::nullopt;
    typename Request::Reply reply;
    if (!protocol::decode(frame.payload, reply)) return std::nullopt;
    return reply;
}

// When the server does not answer, the result is "<no answer>". That text differs from every text
// the tests expect, the empty one included.
std::string clipboard(const Device &device) {
    auto reply = ask(device, protocol::GetClipboardTextRequest{});
    return reply ? utf16_to_utf8(reply->text) : "<no answer>";
}

// When the server does not answer, the result is 0xFFFFFFFF. That differs from both ERROR_SUCCESS
// and ERROR_INVALID_PARAMETER.
uint32_t set_clipboard(const Device &device, const std::u16string &text) {
    auto reply = ask(device, protocol::SetClipboardTextRequest{text});
    return reply ? reply->error : 0xFFFFFFFF;
}

TEST(Clipboard, HoldsOneTextUpToItsSizeUntilTheDeviceHalts) {
    Device device;
    EXPECT_EQ(clipboard(device), "") << "a new device's clipboard is empty";

    // This text holds CJK characters, a surrogate pair and a CR LF, so the round trip checks that
    // pairs and breaks survive.
    const std::u16string wide = utf8_to_utf16("设置 😀 a\r\nb");
    EXPECT_EQ(set_clipboard(device, wide), ERROR_SUCCESS);
    EXPECT_EQ(clipboard(device), utf16_to_utf8(wide)) << "the text comes back as it was put, pairs and breaks kept";

    const std::u16string largest(kClipboardUnits, u'y');
    EXPECT_EQ(set_clipboard(device, largest), ERROR_SUCCESS) << "64 KiB of UTF-16 fits";
    EXPECT_EQ(set_clipboard(device, largest + u'y'), ERROR_INVALID_PARAMETER) << "one unit more is refused";
    // With EXPECT_TRUE and the sizes in the message, a failure reports byte counts instead of
    // printing two 32768-character strings.
    const std::string kept = clipboard(device);
    EXPECT_TRUE(kept == utf16_to_utf8(largest)) << "a refused text leaves the clipboard as it was, "
                                                << largest.size() << " y; it holds " << kept.size() << " bytes";

    // 32769 ASCII characters are 32769 UTF-16 units, one past the limit. cedev refuses the paste
    // with exit status 1 and a single line.
    CommandResult too_long = device.cedev({"paste", std::string(kClipboardUnits + 1, 'z')});
    EXPECT_EQ(too_long.exit_code, 1);
    EXPECT_NE(too_long.err.find("longer than the clipboard holds"), std::string::npos) << too_long.err;
    EXPECT_EQ(std::count(too_long.err.begin(), too_long.err.end(), '\n'), 1) << "one line: " << too_long.err;

    // No program runs yet, so nothing takes the Ctrl+V. The text still stays on the clipboard.
    CommandResult no_window = device.cedev({"paste", "kept"});
    EXPECT_EQ(no_window.exit_code, 1);
    EXPECT_EQ(no_window.err, "cedev: no window has the keyboard\n");
    EXPECT_EQ(clipboard(device), "kept") << "the text is on the clipboard though no window took the keys";

    // A halt followed by a boot must leave the clipboard empty again.
    ASSERT_EQ(device.cedev({"halt"}).exit_code, 0);
    ASSERT_EQ(device.cedev({"boot"}).exit_code, 0);
    EXPECT_EQ(clipboard(device), "") << "the clipboard is not kept across boots";
}

// An edit's text as `cedev windows --json` lists it.
std::string edit_text(const Device &device, int id) {
    // Looks only at the direct children of each listed window. A missing id yields a marker text
    // that can never equal an expected edit text.
    for (const nlohmann::json &w : device.windows())
        for (const nlohmann::json &c : w["children"])
            if (c["id"] == id) return c["text"];
    return "<no edit " + std::to_string(id) + ">";
}

std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// Indents each line for failure messages. "(nothing)" makes an empty list visible instead of
// printing nothing.
std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &line : lines) out += "  " + line + "\n";
    return out.empty() ? "  (nothing)\n" : out;
}

TEST(Clipboard, PasteIntoEditsAsAPersonDoes) {
    Device device;
    HostProcess probe({Device::program_file("pasteprobe").string()}, device.env());
    // The probe announces "idle 1" once its dialog is up. No step may run before that, or its keys
    // would reach no edit.
    ASSERT_TRUE(wait_until([&] { return probe.poll_output().find("idle 1\n") != std::string::npos; }))
        << probe.poll_output();
    ASSERT_NE(probe.poll_output().find("command 401 100\n"), std::string::npos) << "the number edit starts with the focus";

    // Pasted into edit 405 once it already holds as much as its limit allows: the text stays
    // "abcdef" though the parent still hears EN_MAXTEXT, EN_UPDATE and EN_CHANGE.
    const std::string largest(kClipboardUnits, 'y');
    struct Step {
        const char *what;
        std::vector<std::string> args;
        std::string done;  // the probe's line that says the step's last key was handled
        int id;
        std::string text;
        std::vector<std::string> heard;  // the edit's notifications to its parent, in order (EN_UPDATE 400
                                         // before each EN_CHANGE 300, EN_MAXTEXT 501 first when cut)
    } steps[] = {
        {"ES_NUMBER does not filter a paste", {"paste", "12a"}, "keyup 17", 401, "9812a", {"command 401 400", "command 401 300"}},
        {"ES_NUMBER still refuses a typed letter", {"type", "a"}, "char 97 401", 401, "9812a", {}},
        {"Tab to the selection", {"key", "TAB"}, "command 402 100", 402, "hello world", {"command 402 100"}},
        {"the selection is replaced", {"paste", "bye"}, "keyup 17", 402, "bye world", {"command 402 400", "command 402 300"}},
        {"Control is up after the paste: A types a", {"key", "A"}, "keyup 65", 402, "byea world", {"command 402 400", "command 402 300"}},
        {"Tab to the empty edit", {"key", "TAB"}, "command 403 100", 403, "", {"command 403 100"}},
        {"one line takes the text up to its first break", {"paste", "one\r\ntwo"}, "keyup 17", 403, "one", {"command 403 400", "command 403 300"}},
        {"a text that starts with a break pastes nothing", {"paste", "\nlater"}, "keyup 17", 403, "one", {}},
        {"Tab to the read-only edit", {"key", "TAB"}, "command 404 100", 404, "fixed", {"command 404 100"}},
        {"a read-only edit takes no paste", {"paste", "x"}, "keyup 17", 404, "fixed", {}},
        {"Tab to the limited edit", {"key", "TAB"}, "command 405 100", 405, "abc", {"command 405 100"}},
        {"the limit cuts the paste", {"paste", "defgh"}, "keyup 17", 405, "abcdef", {"command 405 501", "command 405 400", "command 405 300"}},
        {"the largest paste into a full edit", {"paste", largest}, "keyup 17", 405, "abcdef", {"command 405 501", "command 405 400", "command 405 300"}},
        {"Tab to the disabled edit", {"key", "TAB"}, "command 406 100", 406, "off", {"command 406 100"}},
        {"a disabled edit takes no paste", {"paste", "x"}, "keyup 17", 406, "off", {}},
    };
    for (const Step &step : steps) {
        // Output is read from this offset onward. Otherwise a "keyup 17" from an earlier paste
        // could satisfy this step's wait.
        const std::size_t from = probe.poll_output().size();
        CommandResult r = device.cedev(step.args);
        EXPECT_EQ(r.exit_code, 0) << step.what << ": " << r.err;
        std::string out;
        // The step's last key is confirmed handled before its edit's text and notifications are
        // checked.
        EXPECT_TRUE(wait_until([&] { return (out = probe.poll_output().substr(from)).find(step.done + "\n") != std::string::npos; }))
            << step.what << ": expected the probe to say '" << step.done << "', got:\n" << out;
        std::string text;
        // Polled until equal, because the edit's text is read through a separate `cedev windows
        // --json` call.
        EXPECT_TRUE(wait_until([&] { return (text = edit_text(device, step.id)) == step.text; }))
            << step.what << ": edit " << step.id << " holds '" << text << "', expected '" << step.text << "'";
        // Only the lines about this step's edit are kept, and they must match in order. For
        // example, the limited edit expects 501, then 400, then 300.
        const std::vector<std::string> heard = lines_starting(out, "command " + std::to_string(step.id) + " ");
        EXPECT_EQ(heard, step.heard) << step.what << ": the parent heard\n" << joined(heard) << "expected\n" << joined(step.heard);
        // Only paste steps press Ctrl+V, so only they must show WM_CHAR 22 reaching the edit. This
        // holds even where the edit ignores the paste.
        if (step.args[0] == "paste") {
            EXPECT_NE(out.find("char 22 " + std::to_string(step.id) + "\n"), std::string::npos)
                << step.what << ": expected Ctrl+V to reach the edit as WM_CHAR 0x16; the probe said:\n" << out;
        }
    }
    // ESC closes the probe's dialog, after which the probe is expected to exit with status 0.
    device.cedev({"key", "ESC"});
    EXPECT_EQ(probe.wait(), 0);
}

}  // namespace
}  // namespace ce::test
