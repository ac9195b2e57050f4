// cedev device, ioctl, log and fault: the device manager and its drivers by hand.
#include <cstdio>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "cli.h"
#include "json.h"
#include "kernel/text.h"
#include "server/faults.h"
#include "table.h"
#include "touchdrv.h"
#include "win32_error.h"
#include "winbase.h"
#include "winerror.h"

namespace ce::cli {

namespace {

// Removes commas, spaces and colons, then one leading 0x, and turns each pair of hex digits into a
// byte. For example, "0x0a:1b" becomes the digits "0a1b" and then the bytes 0x0a and 0x1b. An odd
// digit count or a non-hex character is a usage error. Empty text gives no bytes.
protocol::Bytes parse_hex(const std::string &text) {
    std::string digits;
    for (char c : text)
        if (c != ',' && c != ' ' && c != ':') digits += c;
    if (digits.starts_with("0x")) digits.erase(0, 2);
    if (digits.size() % 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        usage_error("bad hex '" + text + "': give bytes such as 0a1b2c", "ioctl");
    protocol::Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// strtoull with base 0 reads "0x1F" as 31, "010" as octal 8, and "42" as decimal. Empty text,
// trailing characters, overflow, values above 32 bits and a leading minus, which strtoull would
// otherwise wrap, are all usage errors.
uint32_t parse_number(const std::string &text, const char *what) {
    char *end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end || errno || v > 0xFFFFFFFFull || text[0] == '-')
        usage_error(std::string("bad ") + what + " '" + text + "'", "ioctl");
    return static_cast<uint32_t>(v);
}

// Sends one ListDevicesRequest and prints the reply either as a JSON document or as a table.
int device_list(const std::filesystem::path &root, Args &args) {
    bool json = args.flag("--json");
    args.done();
    auto reply = call_or_fail(root, protocol::ListDevicesRequest{});
    if (json) {
        Json devices = Json::array();
        for (const auto &d : reply.devices)
            devices.push_back({{"name", device_text(d.name)},
                               {"handle", hex_json(d.handle)},
                               {"key", device_text(d.key)},
                               {"dll", device_text(d.dll)},
                               {"opens", d.opens}});
        Json document = json_document();
        document["devices"] = std::move(devices);
        print_json(document);
        return 0;
    }
    // Only the table form says so; the JSON form prints an empty array instead.
    if (reply.devices.empty()) {
        std::printf("no active devices\n");
        return 0;
    }
    Table table({{"NAME"}, {"DLL"}, {"HANDLE"}, {"OPEN", Table::Align::right}, {"KEY"}});
    for (const auto &d : reply.devices)
        table.add({utf16_to_utf8(d.name), utf16_to_utf8(d.dll), fmt::format("0x{:08x}", d.handle),
                   std::to_string(d.opens), "HKLM\\" + utf16_to_utf8(d.key)});
    std::fputs(table.render().c_str(), stdout);
    return 0;
}

int device_command(const std::filesystem::path &root, Args &args) {
    // The first remaining word picks list, activate or deactivate. Any other word falls through to
    // the usage error at the end.
    std::string sub = args.next("device command (list, activate, deactivate)");
    if (sub == "list") return device_list(root, args);
    if (sub == "activate") {
        std::string key = args.next("KEY (below HKEY_LOCAL_MACHINE)");
        args.done();
        // Both prefixes are stripped so that the key is sent relative to HKEY_LOCAL_MACHINE. For
        // example, "HKLM\Drivers\X" is sent as "Drivers\X".
        if (key.starts_with("HKLM\\")) key.erase(0, 5);
        if (key.starts_with("HKEY_LOCAL_MACHINE\\")) key.erase(0, 19);
        auto reply = call_or_fail(root, protocol::ActivateDeviceRequest{utf8_to_utf16(key)});
        if (reply.error) fail("cannot activate " + key + ": " + describe_error(reply.error) + "; see the device's server.log");
        std::printf("activated %s (handle 0x%08x)\n", utf16_to_utf8(reply.name).c_str(), reply.handle);
        return 0;
    }
    if (sub == "deactivate") {
        std::string name = args.next("NAME (such as NRV1:)");
        args.done();
        auto reply = call_or_fail(root, protocol::DeactivateDeviceRequest{0, utf8_to_utf16(name)});
        if (reply.error) fail("cannot deactivate " + name + ": " + describe_error(reply.error));
        std::printf("deactivated %s\n", name.c_str());
        return 0;
    }
    usage_error("unknown device command '" + sub + "' (list, activate, deactivate)", "device");
}

}  // namespace

int cmd_device(Args &args) { return device_command(take_root(args), args); }

// A static table of each touch control code with a label that hints at the buffer sizes it takes.
std::span<const ControlCode> control_codes() {
    static constexpr ControlCode kCodes[] = {
        {"IOCTL_TOUCH_GET_CAPTURE (--out 12: status, x, y)", IOCTL_TOUCH_GET_CAPTURE},
        {"IOCTL_TOUCH_START_CAPTURE", IOCTL_TOUCH_START_CAPTURE},
        {"IOCTL_TOUCH_SET_CALIB (--in: 56 bytes)", IOCTL_TOUCH_SET_CALIB},
        {"IOCTL_TOUCH_GET_RBNDELAY (--out 8)", IOCTL_TOUCH_GET_RBNDELAY},
        {"IOCTL_TOUCH_SET_RBNDELAY (--in: 8 bytes)", IOCTL_TOUCH_SET_RBNDELAY},
    };
    return kCodes;
}

namespace {

// One DeviceIoControl call: its code, its input bytes, the size of the output buffer to offer, and
// a pause before sending it.
struct IoRequest {
    uint32_t code = 0;
    protocol::Bytes in;
    uint32_t out_size = 0;
    uint32_t sleep_ms = 0;  // before the request
};

// CODE [--in HEX] [--out N] [--sleep MS] ...: each option belongs to the CODE before it (or, before
// the first CODE, to the first).
std::vector<IoRequest> parse_requests(const std::vector<std::string> &words) {
    // Options gather in pending until a CODE arrives. A CODE flushes the request before it only
    // when one is already pending, so options given before the first CODE stay with it. Trace of
    // "--in 01 0x100 --out 4 0x200": the first request is {0x100, in 01, out 4} and the second is
    // {0x200}.
    std::vector<IoRequest> requests;
    IoRequest pending;
    bool have_code = false;
    auto flush = [&] {
        if (have_code) requests.push_back(pending);
        pending = {};
        have_code = false;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i], value;
        bool option = word == "--in" || word == "--out" || word == "--sleep";
        size_t equals = word.find('=');
        // The "--opt=value" form. An unknown name such as "--foo=1" is also marked as an option,
        // so it reaches the error at the end of the chain.
        if (word.starts_with("--") && equals != std::string::npos) {
            value = word.substr(equals + 1);
            word.erase(equals);
            option = true;
        } else if (option) {
            // The separate form takes the next word as its value, even when that word starts with
            // "--".
            if (i + 1 == words.size()) usage_error(word + " needs a value", "ioctl");
            value = words[++i];
        }
        if (!option) {
            if (word.starts_with("--")) usage_error("unexpected argument '" + word + "'", "ioctl");
            if (have_code) flush();
            pending.code = parse_number(word, "CODE");
            have_code = true;
        } else if (word == "--in") {
            pending.in = parse_hex(value);
        } else if (word == "--out") {
            pending.out_size = parse_number(value, "--out size");
            // A larger buffer is refused here, before anything is sent.
            if (pending.out_size > protocol::kMaxIoBuffer) usage_error("--out is larger than 65536 bytes", "ioctl");
        } else if (word == "--sleep") {
            pending.sleep_ms = parse_number(value, "--sleep milliseconds");
        } else {
            usage_error("unexpected argument '" + words[i] + "'", "ioctl");
        }
    }
    // At least one request is needed. The final flush adds the last pending one.
    if (!have_code) usage_error("missing CODE", "ioctl");
    flush();
    return requests;
}

Json answer_json(uint32_t code, const protocol::DeviceIoControlReply &reply) {
    // "error" is null when the call succeeded. Only a failed call carries an error.
    return {{"code", hex_json(code)},
            {"ok", reply.result != 0},
            {"error", reply.result ? Json(nullptr) : error_json(reply.error)},
            {"returned", reply.returned},
            {"out", hex_digits(reply.out)}};
}

// Each line as soon as its request is answered: a capture armed by one waits for a touch.
void print_answer(uint32_t code, const protocol::DeviceIoControlReply &reply) {
    const std::string outcome = reply.result ? "ok" : "failed: " + error_label(reply.error);
    // The code is printed as at least five uppercase hex digits.
    std::printf("0x%05X: %s, %u bytes returned, out %s\n", code, outcome.c_str(), reply.returned,
                reply.out.empty() ? "(none)" : hex_digits(reply.out).c_str());
    std::fflush(stdout);
}

}  // namespace

int cmd_ioctl(Args &args) {
    std::filesystem::path root = take_root(args);
    bool json = args.flag("--json");
    // --json is taken before rest(), so it can appear anywhere without being read as a CODE.
    std::vector<std::string> words = args.rest();
    // the device is the first word that is not an option or an option's value
    std::string name;
    for (size_t i = 0; i < words.size(); ++i) {
        // A separate-form option and its value are both skipped. The "--opt=value" form is skipped
        // on its own, so the word after it can still be the device.
        if (words[i] == "--in" || words[i] == "--out" || words[i] == "--sleep") {
            ++i;
            continue;
        }
        if (words[i].starts_with("--")) continue;
        name = words[i];
        // The device word is removed so that parse_requests sees only codes and options.
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    if (name.empty()) usage_error("missing DEVICE (such as NRV1:)", "ioctl");
    std::vector<IoRequest> requests = parse_requests(words);
    // The device is opened once, every request uses the same open_id, and it is closed after the
    // last one.
    auto opened = call_or_fail(root, protocol::OpenDeviceRequest{utf8_to_utf16(name), GENERIC_READ | GENERIC_WRITE,
                                                                 FILE_SHARE_READ | FILE_SHARE_WRITE});
    if (opened.error) fail("cannot open " + name + ": " + describe_error(opened.error));
    Json results = Json::array();
    bool all_done = true;
    for (const IoRequest &r : requests) {
        if (r.sleep_ms) std::this_thread::sleep_for(std::chrono::milliseconds(r.sleep_ms));
        // Offers a zero-filled output buffer of out_size bytes. With no --out the buffer is empty.
        auto reply = call_or_fail(root, protocol::DeviceIoControlRequest{opened.open_id, r.code, r.in,
                                                                         protocol::Bytes(r.out_size, 0)});
        // A failed request does not stop the later ones. It only makes the exit status 1.
        all_done = all_done && reply.result;
        json ? results.push_back(answer_json(r.code, reply)) : print_answer(r.code, reply);
    }
    call_or_fail(root, protocol::CloseDeviceRequest{opened.open_id});
    if (json) {
        Json document = json_document();
        document["device"] = name;
        document["requests"] = std::move(results);
        print_json(document);
    }
    return all_done ? 0 : 1;
}

namespace {

// A buffer as the log keeps it: its first bytes, and its size when the log kept only those.
std::string preview(const protocol::Bytes &kept, uint32_t size) {
    // "-" means nothing was logged. If the log kept fewer bytes than the buffer held, the real
    // size is added. For example, 4 kept bytes of a 100-byte buffer show as "aabbccdd... (100
    // bytes)".
    if (kept.empty() && size == 0) return "-";
    return hex_digits(kept) + (size > kept.size() ? "... (" + std::to_string(size) + " bytes)" : "");
}

Json log_record_json(const protocol::DriverLogRecord &r) {
    // Only IOControl entries carry a code. For other entries it is null rather than a number that
    // means nothing.
    const bool control = r.entry == u"IOControl";
    return {{"pid", r.pid},
            {"device", device_text(r.device)},
            {"entry", device_text(r.entry)},
            {"code", control ? hex_json(r.code) : Json(nullptr)},
            {"in", hex_digits(r.in)},
            {"in_size", r.in_size},
            {"out", hex_digits(r.out)},
            {"out_size", r.out_size},
            {"result", r.result}};
}

void print_log_json(const protocol::DriverLogReply &reply) {
    Json records = Json::array();
    for (const auto &r : reply.records) records.push_back(log_record_json(r));
    Json document = json_document();
    document["dropped"] = reply.dropped;
    document["records"] = std::move(records);
    print_json(document);
}

void print_log(const protocol::DriverLogReply &reply) {
    // the log keeps its latest requests; what it let go is said first
    if (reply.dropped != 0)
        std::printf("(%llu earlier requests dropped to keep the log within its bound)\n",
                    static_cast<unsigned long long>(reply.dropped));
    // With no records left, only the dropped line, if any, is printed.
    if (reply.records.empty()) return;
    Table table({{"DEVICE"}, {"PID", Table::Align::right}, {"ENTRY"}, {"CODE"}, {"IN"}, {"OUT"},
                 {"RESULT", Table::Align::right}});
    for (const auto &r : reply.records) {
        const bool control = r.entry == u"IOControl";
        // Code, IN and OUT are filled only for IOControl entries. Other entries leave those
        // columns blank.
        table.add({utf16_to_utf8(r.device), std::to_string(r.pid), utf16_to_utf8(r.entry),
                   control ? fmt::format("0x{:05X}", r.code) : "", control ? preview(r.in, r.in_size) : "",
                   control ? preview(r.out, r.out_size) : "", std::to_string(r.result)});
    }
    std::fputs(table.render().c_str(), stdout);
}

}  // namespace

int cmd_log(Args &args) {
    std::filesystem::path root = take_root(args);
    bool json = args.flag("--json");
    bool clear = args.flag("--clear");
    args.done();
    // The request carries 1 when --clear is given and 0 otherwise. The reply is printed in the
    // same way either way.
    auto reply = call_or_fail(root, protocol::DriverLogRequest{clear ? 1u : 0u});
    json ? print_log_json(reply) : print_log(reply);
    return 0;
}

int cmd_fault(Args &args) {
    std::filesystem::path root = take_root(args);
    std::string sub = args.next("fault command (set, clear, list)");
    // With "list" the request stays default-constructed. "set" sends 1 with a name, "clear" sends
    // 2 with a name, and "clear" without a name sends 3 with an empty name.
    protocol::FaultRequest request;
    if (sub == "set") {
        request = {1, utf8_to_utf16(args.next("NAME"))};
    } else if (sub == "clear") {
        std::optional<std::string> name = args.next_optional();
        request = name ? protocol::FaultRequest{2, utf8_to_utf16(*name)} : protocol::FaultRequest{3, {}};
    } else if (sub != "list") {
        usage_error("unknown fault command '" + sub + "' (set, clear, list)", "fault");
    }
    args.done();
    auto reply = call_or_fail(root, request);
    // The server answers ERROR_INVALID_PARAMETER for a name it does not know. The message then
    // lists every switch name and the pattern for ioctl faults.
    if (reply.error == ERROR_INVALID_PARAMETER) {
        std::string known;
        for (const server::FaultSwitch &fault : server::Faults::switches()) known += utf16_to_utf8(std::u16string(fault.name)) + ", ";
        fail("unknown fault '" + utf16_to_utf8(request.name) + "' (" + known +
             utf16_to_utf8(std::u16string(server::Faults::kIoctlPattern)) + ")");
    }
    // Any other error is reported as the named fault not being set.
    if (reply.error) fail("fault " + utf16_to_utf8(request.name) + " is not set");
    // After any of the commands, the faults still active are printed one per line.
    for (const auto &name : reply.active) std::printf("%s\n", utf16_to_utf8(name).c_str());
    return 0;
}

}  // namespace ce::cli
