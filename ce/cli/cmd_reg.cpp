// cedev reg: the device's registry from the host.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli.h"
#include "json.h"
#include "kernel/text.h"
#include "registry/store.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::cli {

namespace {

struct KeyArg {
    uint32_t root;
    std::u16string path;
};

KeyArg parse_key(const std::string &text) {
    std::u16string key = utf8_to_utf16(text);
    size_t slash = key.find(u'\\');
    std::u16string_view root_name = std::u16string_view(key).substr(0, slash);
    std::optional<registry::Root> root = registry::root_from_name(root_name);
    if (!root) usage_error("unknown root key in '" + text + "' (use HKLM, HKCU, HKCR, HKU or their long names)", "reg");
    std::u16string path = slash == std::u16string::npos ? u"" : key.substr(slash + 1);
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    return {static_cast<uint32_t>(*root), path};
}

std::string hex_bytes(const protocol::Bytes &data, const char *separator) {
    std::string out;
    char byte[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        if (i) out += separator;
        out += byte;
    }
    return out;
}

const char *type_name(uint32_t type) {
    switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    default: return "REG_UNKNOWN";
    }
}

// How a person reads a value: a clean string as text, a 4-byte DWORD as a number, the rest as bytes.
std::string readable(const protocol::RegValueRecord &value) {
    const protocol::Bytes &d = value.data;
    if (value.value_type == REG_DWORD && d.size() == 4) {
        uint32_t v = d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24;
        char text[32];
        std::snprintf(text, sizeof text, "0x%08x (%u)", v, v);
        return text;
    }
    if ((value.value_type == REG_SZ || value.value_type == REG_EXPAND_SZ) && d.size() % 2 == 0 && d.size() >= 2 &&
        d[d.size() - 1] == 0 && d[d.size() - 2] == 0) {
        std::u16string text;
        for (size_t i = 0; i + 2 < d.size(); i += 2) text += static_cast<char16_t>(d[i] | d[i + 1] << 8);
        if (text.find(u'\0') == std::u16string::npos) return "\"" + utf16_to_utf8(text) + "\"";
    }
    return "hex:" + hex_bytes(d, ",");
}

void print_values(const std::vector<protocol::RegValueRecord> &values, bool json) {
    if (json) {
        Json listed = Json::array();
        for (const protocol::RegValueRecord &v : values) {
            Json value = {{"name", device_text(v.name)},
                          {"type", v.value_type},
                          {"size", v.data.size()},
                          {"data", hex_bytes(v.data, "")}};
            // a string value also as text: UTF-16 of the device, up to its terminating zero
            if (v.value_type == REG_SZ || v.value_type == REG_EXPAND_SZ) {
                std::u16string text(v.data.size() / 2, u'\0');
                for (size_t i = 0; i < text.size(); ++i)
                    text[i] = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
                if (size_t zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
                value["text"] = device_text(text);
            }
            listed.push_back(std::move(value));
        }
        print_json(listed);
        return;
    }
    for (const protocol::RegValueRecord &v : values) {
        std::string name = v.name.empty() ? "@" : utf16_to_utf8(v.name);
        std::printf("%-24s %-13s %4zu  %s\n", name.c_str(), type_name(v.value_type), v.data.size(), readable(v).c_str());
    }
}

protocol::Bytes parse_data(const std::string &type, const std::string &text) {
    protocol::Bytes data;
    if (type == "REG_SZ") {
        for (char16_t c : utf8_to_utf16(text) + u'\0') {
            data.push_back(static_cast<uint8_t>(c & 0xFF));
            data.push_back(static_cast<uint8_t>(c >> 8));
        }
        return data;
    }
    if (type == "REG_DWORD") {
        char *end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(text.c_str(), &end, 0);
        if (text.empty() || *end || errno || v > 0xFFFFFFFFull || text[0] == '-')
            usage_error("bad REG_DWORD '" + text + "': give a number from 0 to 4294967295 (0x for hex)", "reg");
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return data;
    }
    if (type == "REG_BINARY") {
        std::string digits;
        for (char c : text)
            if (c != ',' && c != ' ' && c != ':') digits += c;
        if (digits.starts_with("0x") || digits.starts_with("0X")) digits.erase(0, 2);
        if (digits.size() % 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            usage_error("bad REG_BINARY '" + text + "': give hex bytes such as 0a1b2c or 0a,1b,2c", "reg");
        for (size_t i = 0; i < digits.size(); i += 2)
            data.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        return data;
    }
    usage_error("unknown type '" + type + "' (REG_SZ, REG_DWORD or REG_BINARY)", "reg");
}

uint32_t type_code(const std::string &type) {
    return type == "REG_SZ" ? REG_SZ : type == "REG_DWORD" ? REG_DWORD : REG_BINARY;
}

void check(uint32_t error, const std::string &what) {
    if (error != ERROR_SUCCESS) fail(what + ": " + error_text(error));
}

int reg_export(const std::filesystem::path &root, Args &args) {
    std::optional<std::string> key_text = args.next_optional();
    args.done();
    protocol::RegExportRequest request;
    if (key_text) {
        KeyArg key = parse_key(*key_text);
        request = {key.root, key.path};
    }
    protocol::RegExportReply reply = call_or_fail(root, request);
    check(reply.error, "cannot export " + key_text.value_or("the registry"));
    std::fwrite(reply.text.data(), 1, reply.text.size(), stdout);
    return 0;
}

int reg_import(const std::filesystem::path &root, Args &args) {
    std::string file = args.next("FILE");
    args.done();
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot read " + file + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    protocol::RegImportReply reply = call_or_fail(root, protocol::RegImportRequest{bytes});
    if (reply.error == ERROR_BAD_FORMAT)
        fail(file + (reply.line ? ", line " + std::to_string(reply.line) : "") + ": " + reply.reason + "; nothing imported");
    check(reply.error, "cannot import " + file);
    return 0;
}

int reg_query(const std::filesystem::path &root, Args &args) {
    bool json = args.flag("--json");
    std::string key_text = args.next("KEY");
    std::optional<std::string> value_name = args.next_optional();
    args.done();
    KeyArg key = parse_key(key_text);
    if (value_name) {
        std::u16string name = *value_name == "@" ? u"" : utf8_to_utf16(*value_name);
        protocol::RegQueryValueReply reply = call_or_fail(root, protocol::RegQueryValueRequest{key.root, key.path, name});
        check(reply.error, "cannot query " + key_text + " " + *value_name);
        print_values({{name, reply.value_type, reply.data}}, json);
        return 0;
    }
    protocol::RegListValuesReply reply = call_or_fail(root, protocol::RegListValuesRequest{key.root, key.path});
    check(reply.error, "cannot query " + key_text);
    print_values(reply.values, json);
    return 0;
}

int reg_set(const std::filesystem::path &root, Args &args) {
    std::string key_text = args.next("KEY"), name = args.next("VALUE"), type = args.next("TYPE"),
                data = args.next("DATA");
    args.done();
    KeyArg key = parse_key(key_text);
    protocol::Bytes bytes = parse_data(type, data);
    check(call_or_fail(root, protocol::RegCreateKeyRequest{key.root, key.path}).error, "cannot create " + key_text);
    protocol::RegSetValueRequest request{key.root, key.path, name == "@" ? u"" : utf8_to_utf16(name), type_code(type),
                                         bytes};
    check(call_or_fail(root, request).error, "cannot set " + key_text + " " + name);
    return 0;
}

int reg_delete(const std::filesystem::path &root, Args &args) {
    std::string key_text = args.next("KEY");
    std::optional<std::string> name = args.next_optional();
    args.done();
    KeyArg key = parse_key(key_text);
    if (name) {
        std::u16string value = *name == "@" ? u"" : utf8_to_utf16(*name);
        check(call_or_fail(root, protocol::RegDeleteValueRequest{key.root, key.path, value}).error,
              "cannot delete " + key_text + " " + *name);
        return 0;
    }
    if (key.path.empty()) fail("a root key cannot be deleted");
    check(call_or_fail(root, protocol::RegDeleteKeyRequest{key.root, key.path}).error, "cannot delete " + key_text);
    return 0;
}

}  // namespace

int cmd_reg(Args &args) {
    std::filesystem::path root = take_root(args);
    std::string sub = args.next("reg command (export, import, query, set, delete)");
    if (sub == "export") return reg_export(root, args);
    if (sub == "import") return reg_import(root, args);
    if (sub == "query") return reg_query(root, args);
    if (sub == "set") return reg_set(root, args);
    if (sub == "delete") return reg_delete(root, args);
    usage_error("unknown reg command '" + sub + "' (export, import, query, set, delete)", "reg");
}

}  // namespace ce::cli
