// cedev device, ioctl, log and fault: the device manager and its drivers by hand.
#include <cstdio>

#include "cli.h"
#include "kernel/text.h"
#include "winbase.h"
#include "winerror.h"

namespace ce::cli {

namespace {

std::string hex(const protocol::Bytes &bytes) {
    std::string out;
    char byte[3];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        out += byte;
    }
    return out;
}

protocol::Bytes parse_hex(const std::string &text) {
    std::string digits;
    for (char c : text)
        if (c != ',' && c != ' ' && c != ':') digits += c;
    if (digits.starts_with("0x")) digits.erase(0, 2);
    if (digits.size() % 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        fail("bad hex '" + text + "': give bytes such as 0a1b2c");
    protocol::Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

uint32_t parse_number(const std::string &text, const char *what) {
    char *end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end || errno || v > 0xFFFFFFFFull || text[0] == '-')
        fail(std::string("bad ") + what + " '" + text + "'");
    return static_cast<uint32_t>(v);
}

int device_list(const std::filesystem::path &root, Args &args) {
    bool json = args.flag("--json");
    args.done();
    auto reply = call_or_fail(root, protocol::ListDevicesRequest{});
    if (json) {
        std::printf("[");
        for (size_t i = 0; i < reply.devices.size(); ++i) {
            const auto &d = reply.devices[i];
            std::printf("%s{\"name\": %s, \"handle\": %u, \"key\": %s, \"dll\": %s, \"opens\": %u}", i ? ", " : "",
                        json_string(utf16_to_utf8(d.name)).c_str(), d.handle, json_string(utf16_to_utf8(d.key)).c_str(),
                        json_string(utf16_to_utf8(d.dll)).c_str(), d.opens);
        }
        std::printf("]\n");
        return 0;
    }
    if (reply.devices.empty()) std::printf("no active devices\n");
    for (const auto &d : reply.devices)
        std::printf("%-6s %-12s %u open  HKLM\\%s\n", utf16_to_utf8(d.name).c_str(), utf16_to_utf8(d.dll).c_str(),
                    d.opens, utf16_to_utf8(d.key).c_str());
    return 0;
}

int device_command(const std::filesystem::path &root, Args &args) {
    std::string sub = args.next("device command (list, activate, deactivate)");
    if (sub == "list") return device_list(root, args);
    if (sub == "activate") {
        std::string key = args.next("KEY (below HKEY_LOCAL_MACHINE)");
        args.done();
        if (key.starts_with("HKLM\\")) key.erase(0, 5);
        if (key.starts_with("HKEY_LOCAL_MACHINE\\")) key.erase(0, 19);
        auto reply = call_or_fail(root, protocol::ActivateDeviceRequest{utf8_to_utf16(key)});
        if (reply.error) fail("cannot activate " + key + ": " + error_text(reply.error) + "; see the device's server.log");
        std::printf("activated %s (handle 0x%08x)\n", utf16_to_utf8(reply.name).c_str(), reply.handle);
        return 0;
    }
    if (sub == "deactivate") {
        std::string name = args.next("NAME (such as NRV1:)");
        args.done();
        auto reply = call_or_fail(root, protocol::DeactivateDeviceRequest{0, utf8_to_utf16(name)});
        if (reply.error) fail("cannot deactivate " + name + ": " + error_text(reply.error));
        std::printf("deactivated %s\n", name.c_str());
        return 0;
    }
    fail("unknown device command '" + sub + "' (list, activate, deactivate)");
}

}  // namespace

int cmd_device(Args &args) { return device_command(take_root(args), args); }

int cmd_ioctl(Args &args) {
    std::filesystem::path root = take_root(args);
    bool json = args.flag("--json");
    std::optional<std::string> in = args.option("--in");
    std::optional<std::string> out_size = args.option("--out");
    std::string name = args.next("DEVICE (such as NRV1:)");
    uint32_t code = parse_number(args.next("CODE"), "CODE");
    args.done();
    uint32_t size = out_size ? parse_number(*out_size, "--out size") : 0;
    if (size > protocol::kMaxIoBuffer) fail("--out is larger than 65536 bytes");
    auto opened = call_or_fail(root, protocol::OpenDeviceRequest{utf8_to_utf16(name), GENERIC_READ | GENERIC_WRITE,
                                                                 FILE_SHARE_READ | FILE_SHARE_WRITE});
    if (opened.error) fail("cannot open " + name + ": " + error_text(opened.error));
    protocol::DeviceIoControlRequest request{opened.open_id, code, in ? parse_hex(*in) : protocol::Bytes{},
                                             protocol::Bytes(size, 0)};
    auto reply = call_or_fail(root, request);
    call_or_fail(root, protocol::CloseDeviceRequest{opened.open_id});
    if (json) {
        std::printf("{\"result\": %u, \"error\": %u, \"returned\": %u, \"out\": \"%s\"}\n", reply.result, reply.error,
                    reply.returned, hex(reply.out).c_str());
    } else {
        std::printf("result %u, last error %u, %u bytes returned, out %s\n", reply.result, reply.error, reply.returned,
                    reply.out.empty() ? "(none)" : hex(reply.out).c_str());
    }
    return reply.result ? 0 : 1;
}

int cmd_log(Args &args) {
    std::filesystem::path root = take_root(args);
    bool json = args.flag("--json");
    bool clear = args.flag("--clear");
    args.done();
    auto reply = call_or_fail(root, protocol::DriverLogRequest{clear ? 1u : 0u});
    if (json) std::printf("[");
    for (size_t i = 0; i < reply.records.size(); ++i) {
        const auto &r = reply.records[i];
        if (json) {
            std::printf("%s{\"pid\": %u, \"device\": %s, \"entry\": %s, \"code\": %u, \"in\": \"%s\", "
                        "\"out_size\": %u, \"out\": \"%s\", \"result\": %u}",
                        i ? ", " : "", r.pid, json_string(utf16_to_utf8(r.device)).c_str(),
                        json_string(utf16_to_utf8(r.entry)).c_str(), r.code, hex(r.in).c_str(), r.out_size,
                        hex(r.out).c_str(), r.result);
        } else if (r.entry == u"IOControl") {
            std::printf("%-6s pid %-7u IOControl 0x%05X  in %-16s out %-24s result %u\n", utf16_to_utf8(r.device).c_str(),
                        r.pid, r.code, r.in.empty() ? "-" : hex(r.in).c_str(), r.out.empty() ? "-" : hex(r.out).c_str(),
                        r.result);
        } else {
            std::printf("%-6s pid %-7u %-11s result %u\n", utf16_to_utf8(r.device).c_str(), r.pid,
                        utf16_to_utf8(r.entry).c_str(), r.result);
        }
    }
    if (json) std::printf("]\n");
    return 0;
}

int cmd_fault(Args &args) {
    std::filesystem::path root = take_root(args);
    std::string sub = args.next("fault command (set, clear, list)");
    protocol::FaultRequest request;
    if (sub == "set") {
        request = {1, utf8_to_utf16(args.next("NAME"))};
    } else if (sub == "clear") {
        std::optional<std::string> name = args.next_optional();
        request = name ? protocol::FaultRequest{2, utf8_to_utf16(*name)} : protocol::FaultRequest{3, {}};
    } else if (sub != "list") {
        fail("unknown fault command '" + sub + "' (set, clear, list)");
    }
    args.done();
    auto reply = call_or_fail(root, request);
    if (reply.error == ERROR_INVALID_PARAMETER)
        fail("unknown fault '" + utf16_to_utf8(request.name) +
             "' (device.activate, device.open, device.deactivate, driver.ioctl.<code in hex>, window.create, "
             "event.create, thread.create, gdi.surface, server.thread)");
    if (reply.error) fail("fault " + utf16_to_utf8(request.name) + " is not set");
    for (const auto &name : reply.active) std::printf("%s\n", utf16_to_utf8(name).c_str());
    return 0;
}

}  // namespace ce::cli
