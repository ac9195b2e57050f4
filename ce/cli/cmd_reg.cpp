// cedev reg: the device's registry from the host.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "cli.h"
#include "json.h"
#include "kernel/text.h"
#include "registry/store.h"
#include "table.h"
#include "win32_error.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::cli {

namespace {

// A registry key as the device takes it: the root's number and the path below that root, empty for
// the root itself.
struct KeyArg {
    uint32_t root;
    std::u16string path;
};

// Splits at the first backslash: "HKLM\Software\Foo\" gives root HKLM and path "Software\Foo", and
// "HKCU" alone gives an empty path.
KeyArg parse_key(const std::string &text) {
    std::u16string key = utf8_to_utf16(text);
    size_t slash = key.find(u'\\');
    // With no backslash, substr(0, npos) takes the whole text as the root's name.
    std::u16string_view root_name = std::u16string_view(key).substr(0, slash);
    std::optional<registry::Root> root = registry::root_from_name(root_name);
    if (!root) usage_error("unknown root key in '" + text + "' (use HKLM, HKCU, HKCR, HKU or their long names)", "reg");
    // Trailing backslashes are dropped, so "HKLM\Software\" and "HKLM\Software" name the same key.
    std::u16string path = slash == std::u16string::npos ? u"" : key.substr(slash + 1);
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    return {static_cast<uint32_t>(*root), path};
}

// Two lowercase hex digits per byte with the separator between them: bytes 0x0a, 0x1b with ","
// give "0a,1b"; empty data gives "".
std::string hex_bytes(const protocol::Bytes &data, const char *separator) {
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) out += fmt::format("{}{:02x}", i ? separator : "", data[i]);
    return out;
}

// The names of the types a value may hold; any other type is shown by its number.
std::string type_name(uint32_t type) {
    // Unknown types are shown as eight hex digits: type 11 prints as 0x0000000b.
    switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    default: return fmt::format("0x{:08x}", type);
    }
}

// The types whose data is read as one zero-ended UTF-16 string; REG_MULTI_SZ is handled on its
// own.
bool is_string(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_LINK; }

// The data as UTF-16 units: the device's strings; nullopt for an odd number of bytes.
std::optional<std::u16string> units(const protocol::Bytes &d) {
    if (d.size() % 2) return std::nullopt;
    std::u16string text(d.size() / 2, u'\0');
    // Each pair of bytes is read low byte first: 41 00 becomes u'A'.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(d[2 * i] | d[2 * i + 1] << 8);
    return text;
}

// A DWORD's number, in the byte order its type names; nullopt when the data is not four bytes.
std::optional<uint32_t> dword(const protocol::RegValueRecord &value) {
    const protocol::Bytes &d = value.data;
    if ((value.value_type != REG_DWORD && value.value_type != REG_DWORD_BIG_ENDIAN) || d.size() != 4)
        return std::nullopt;
    // Big-endian bytes 00 00 01 02 give 0x102; the top byte is widened to uint32_t first so a byte
    // of 0x80 or more shifted by 24 cannot overflow an int.
    if (value.value_type == REG_DWORD_BIG_ENDIAN) return uint32_t(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3];
    // Little-endian: the same bytes 00 00 01 02 give 0x02010000.
    return d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24;
}

// The strings of a REG_MULTI_SZ, each ended by a zero, the list by an empty one.
std::vector<std::u16string> multi_strings(const std::u16string &text) {
    std::vector<std::u16string> strings;
    // Stops at the first empty string, yet a last string without its zero is still taken:
    // u"a\0b\0\0" and u"a\0b" both give {"a", "b"}, and a leading zero gives an empty list.
    for (size_t start = 0; start < text.size();) {
        size_t zero = text.find(u'\0', start);
        if (zero == start) break;
        if (zero == std::u16string::npos) zero = text.size();
        strings.push_back(text.substr(start, zero - start));
        start = zero + 1;
    }
    return strings;
}

// The value's data as its type reads: a number for a DWORD, text for a string (up to its zero),
// an array of texts for a REG_MULTI_SZ, hex digits for the rest; null when the bytes do not fit
// the type (a DWORD of three bytes).
Json typed_data(const protocol::RegValueRecord &value) {
    if (value.value_type == REG_DWORD || value.value_type == REG_DWORD_BIG_ENDIAN) {
        std::optional<uint32_t> number = dword(value);
        return number ? Json(*number) : Json(nullptr);
    }
    if (is_string(value.value_type) || value.value_type == REG_MULTI_SZ) {
        std::optional<std::u16string> text = units(value.data);
        if (!text) return nullptr;
        // A single string is cut at its first zero; with no zero at all, find gives npos and the
        // whole text is kept.
        if (value.value_type != REG_MULTI_SZ) return device_text(text->substr(0, text->find(u'\0')));
        Json strings = Json::array();
        for (const std::u16string &s : multi_strings(*text)) strings.push_back(device_text(s));
        return strings;
    }
    // Every other type, REG_BINARY and REG_NONE included, is given as hex digits.
    return hex_digits(value.data);
}

// "hex" always holds the raw bytes, so the data can still be read when "data" is null for bytes
// that do not fit their type.
Json value_json(const protocol::RegValueRecord &v) {
    return {{"name", device_text(v.name)},
            {"type", type_name(v.value_type)},
            {"size", v.data.size()},
            {"data", typed_data(v)},
            {"hex", hex_digits(v.data)}};
}

// How a person reads a value: a clean string as text, a DWORD as a number, the rest as bytes.
std::string readable(const protocol::RegValueRecord &value) {
    // A four-byte DWORD prints as "0x0000002a (42)"; a DWORD of any other size falls through to
    // the hex form.
    if (std::optional<uint32_t> number = dword(value)) return fmt::format("0x{:08x} ({})", *number, *number);
    std::optional<std::u16string> text = units(value.data);
    // Text is shown only when its one zero is the last unit: "ab" with no zero, or with a zero
    // inside, is shown as hex instead.
    if (text && is_string(value.value_type) && !text->empty() && text->back() == u'\0' &&
        text->find(u'\0') == text->size() - 1)
        return "\"" + utf16_to_utf8(text->substr(0, text->size() - 1)) + "\"";
    // A REG_MULTI_SZ must end in two zeros to be shown as quoted strings separated by spaces, such
    // as "a" "b"; data of just two zeros shows as (no strings).
    if (text && value.value_type == REG_MULTI_SZ && text->size() >= 2 && text->ends_with(std::u16string(2, u'\0'))) {
        std::string shown;
        for (const std::u16string &s : multi_strings(*text)) shown += (shown.empty() ? "\"" : " \"") + utf16_to_utf8(s) + "\"";
        return shown.empty() ? "(no strings)" : shown;
    }
    // Whatever fits no readable form is shown as bytes, such as hex:0a,1b.
    return "hex:" + hex_bytes(value.data, ",");
}

// A null subkeys leaves the "subkeys" member out altogether, as for a single value's query, while
// an empty list prints an empty array.
void print_values_json(const std::string &key, const std::vector<protocol::RegValueRecord> &values,
                       const std::vector<std::u16string> *subkeys) {
    Json document = json_document();
    document["key"] = key;
    if (subkeys) {
        Json names = Json::array();
        for (const std::u16string &name : *subkeys) names.push_back(device_text(name));
        document["subkeys"] = std::move(names);
    }
    Json listed = Json::array();
    for (const protocol::RegValueRecord &v : values) listed.push_back(value_json(v));
    document["values"] = std::move(listed);
    print_json(document);
}

void print_values(const std::vector<protocol::RegValueRecord> &values) {
    if (values.empty()) return;
    Table table({{"NAME"}, {"TYPE"}, {"SIZE", Table::Align::right}, {"DATA"}});
    // A value with an empty name is shown as "@", the same spelling the query, set and delete
    // commands accept.
    for (const protocol::RegValueRecord &v : values)
        table.add({v.name.empty() ? "@" : utf16_to_utf8(v.name), type_name(v.value_type), std::to_string(v.data.size()),
                   readable(v)});
    std::fputs(table.render().c_str(), stdout);
}

// Turns the command line's DATA into the bytes of the named type; only REG_SZ, REG_DWORD and
// REG_BINARY are accepted.
protocol::Bytes parse_data(const std::string &type, const std::string &text) {
    protocol::Bytes data;
    // REG_SZ is stored as UTF-16 low byte first with its ending zero: "hi" becomes 68 00 69 00 00
    // 00, six bytes.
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
        // Base 0 lets "0x2a" be read as hex and a leading 0 as octal; errno is cleared first so a
        // range error from this call alone is seen.
        unsigned long long v = std::strtoull(text.c_str(), &end, 0);
        // A leading '-' is refused outright, since strtoull accepts a minus sign and negates the
        // value.
        if (text.empty() || *end || errno || v > 0xFFFFFFFFull || text[0] == '-')
            usage_error("bad REG_DWORD '" + text + "': give a number from 0 to 4294967295 (0x for hex)", "reg");
        // Stored low byte first: 0x12345678 becomes 78 56 34 12.
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return data;
    }
    if (type == "REG_BINARY") {
        std::string digits;
        // Commas, spaces and colons are dropped and one 0x prefix is removed: "0x0a:1b" becomes
        // "0a1b", giving bytes 0a 1b; an empty text gives no bytes.
        for (char c : text)
            if (c != ',' && c != ' ' && c != ':') digits += c;
        if (digits.starts_with("0x") || digits.starts_with("0X")) digits.erase(0, 2);
        // An odd number of digits or any digit that is not hex is refused before any byte is
        // built.
        if (digits.size() % 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            usage_error("bad REG_BINARY '" + text + "': give hex bytes such as 0a1b2c or 0a,1b,2c", "reg");
        for (size_t i = 0; i < digits.size(); i += 2)
            data.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        return data;
    }
    usage_error("unknown type '" + type + "' (REG_SZ, REG_DWORD or REG_BINARY)", "reg");
}

// Called only after parse_data has accepted the type, so anything other than REG_SZ or REG_DWORD
// here is REG_BINARY.
uint32_t type_code(const std::string &type) {
    return type == "REG_SZ" ? REG_SZ : type == "REG_DWORD" ? REG_DWORD : REG_BINARY;
}

// Any result but ERROR_SUCCESS ends the command with what was being done and the error's
// description.
void check(uint32_t error, const std::string &what) {
    if (error != ERROR_SUCCESS) fail(what + ": " + describe_error(error));
}

int reg_export(const std::filesystem::path &root, Args &args) {
    std::optional<std::string> key_text = args.next_optional();
    args.done();
    protocol::RegExportRequest request;
    // Without a KEY the request stays default-constructed, and an error then names "the registry".
    if (key_text) {
        KeyArg key = parse_key(*key_text);
        request = {key.root, key.path};
    }
    protocol::RegExportReply reply = call_or_fail(root, request);
    check(reply.error, "cannot export " + key_text.value_or("the registry"));
    // The exported text is written as the device returned it, byte for byte, with no newline
    // added.
    std::fwrite(reply.text.data(), 1, reply.text.size(), stdout);
    return 0;
}

int reg_import(const std::filesystem::path &root, Args &args) {
    std::string file = args.next("FILE");
    args.done();
    // The file is read in binary mode and sent whole, with its bytes unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot read " + file + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    protocol::RegImportReply reply = call_or_fail(root, protocol::RegImportRequest{bytes});
    if (reply.error == ERROR_BAD_FORMAT)
        fail(file + (reply.line ? ", line " + std::to_string(reply.line) : "") + ": " + reply.reason + "; nothing imported");
    check(reply.error, "cannot import " + file);
    return 0;
}

// The values' table, then each subkey by the name that queries it next.
void print_key(const std::string &key_text, const std::vector<protocol::RegValueRecord> &values,
               const std::vector<std::u16string> &subkeys) {
    // A key with neither values nor subkeys says so rather than printing nothing.
    if (values.empty() && subkeys.empty()) std::printf("no values or subkeys\n");
    print_values(values);
    if (subkeys.empty()) return;
    // A blank line separates the two tables only when both have rows.
    if (!values.empty()) std::printf("\n");
    // Trailing backslashes are trimmed so "HKLM\Software\" with subkey Foo shows as
    // "HKLM\Software\Foo", ready to be queried in turn.
    std::string prefix = key_text;
    while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
    Table table({{"SUBKEY"}});
    for (const std::u16string &name : subkeys) table.add({prefix + "\\" + utf16_to_utf8(name)});
    std::fputs(table.render().c_str(), stdout);
}

// The names of the key's subkeys, in the registry's order.
std::vector<std::u16string> subkeys_of(const std::filesystem::path &root, const KeyArg &key, const std::string &shown) {
    std::vector<std::u16string> names;
    // One request per subkey, by index from 0, until the device answers ERROR_NO_MORE_ITEMS; any
    // other error ends the command.
    for (uint32_t index = 0;; ++index) {
        protocol::RegEnumKeyReply reply = call_or_fail(root, protocol::RegEnumKeyRequest{key.root, key.path, 0, index});
        if (reply.error == ERROR_NO_MORE_ITEMS) return names;
        check(reply.error, "cannot list the subkeys of " + shown);
        names.push_back(std::move(reply.name));
    }
}

// With a VALUE it queries that one value ("@" for the unnamed one); without, it lists the key's
// values and then its subkeys.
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
        // The single value is wrapped as a one-element list so the same printers serve both forms
        // of the query.
        const std::vector<protocol::RegValueRecord> values{{name, reply.value_type, reply.data}};
        json ? print_values_json(key_text, values, nullptr) : print_values(values);
        return 0;
    }
    protocol::RegListValuesReply reply = call_or_fail(root, protocol::RegListValuesRequest{key.root, key.path});
    check(reply.error, "cannot query " + key_text);
    const std::vector<std::u16string> subkeys = subkeys_of(root, key, key_text);
    json ? print_values_json(key_text, reply.values, &subkeys) : print_key(key_text, reply.values, subkeys);
    return 0;
}

int reg_set(const std::filesystem::path &root, Args &args) {
    std::string key_text = args.next("KEY"), name = args.next("VALUE"), type = args.next("TYPE"),
                data = args.next("DATA");
    args.done();
    KeyArg key = parse_key(key_text);
    protocol::Bytes bytes = parse_data(type, data);
    // DATA is parsed before anything is sent, so bad data changes nothing; the key is created
    // before the value is set so a missing key is no obstacle.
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
    // An empty path is the root key itself, refused here without asking the device.
    if (key.path.empty()) fail("a root key cannot be deleted");
    check(call_or_fail(root, protocol::RegDeleteKeyRequest{key.root, key.path}).error, "cannot delete " + key_text);
    return 0;
}

}  // namespace

// The root is taken first, so it comes before the subcommand; each subcommand then reads the rest
// of its own arguments.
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
