#include "registry/hive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "kernel/text.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::registry {

namespace {

constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
// A hex list is broken after the comma that reaches this column, as regedit does.
constexpr size_t kWrapColumn = 76;
constexpr char kHexDigits[] = "0123456789abcdef";
// The longest line worth reading: a 1 MiB value written as one line of hex fits, with room to spare.
constexpr size_t kMaxLineBytes = size_t{4} << 20;

// ---- Export ----

// Counts what would be appended: the size of a value's line without writing it.
class ByteCount {
public:
    ByteCount &operator+=(char) {
        ++bytes_;
        return *this;
    }
    ByteCount &operator+=(std::string_view text) {
        bytes_ += text.size();
        return *this;
    }
    size_t size() const { return bytes_; }

private:
    size_t bytes_ = 0;
};

template <class Out> void append_quoted(Out &out, std::u16string_view text) {
    out += '"';
    for (char c : utf16_to_utf8(text)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

template <class Out> void append_hex_number(Out &out, uint32_t number, int min_digits) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kHexDigits[number & 0xF];
        number >>= 4;
    } while (number != 0 || count < min_digits);
    while (count > 0) out += digits[--count];
}

// The text of a REG_SZ that can be written as "text" and read back to the same bytes.
std::optional<std::u16string> clean_string(const std::vector<uint8_t> &data) {
    if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    std::u16string text(data.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    if (text.back() != 0) return std::nullopt;
    text.pop_back();
    for (char16_t c : text) {
        if (c < 0x20) return std::nullopt;
    }
    if (!is_valid_utf16(text)) return std::nullopt;
    return text;
}

template <class Out> void append_value(Out &out, const Value &value) {
    size_t line_start = out.size();
    if (value.name.empty()) {
        out += '@';
    } else {
        append_quoted(out, value.name);
    }
    out += '=';
    if (value.type == REG_SZ) {
        if (auto text = clean_string(value.data)) {
            append_quoted(out, *text);
            out += '\n';
            return;
        }
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                          (static_cast<uint32_t>(value.data[3]) << 24);
        out += "dword:";
        append_hex_number(out, number, 8);
        out += '\n';
        return;
    }
    if (value.type == REG_BINARY) {
        out += "hex:";
    } else {
        out += "hex(";
        append_hex_number(out, value.type, 1);
        out += "):";
    }
    size_t column = out.size() - line_start;
    for (size_t i = 0; i < value.data.size(); ++i) {
        out += kHexDigits[value.data[i] >> 4];
        out += kHexDigits[value.data[i] & 0xF];
        column += 2;
        if (i + 1 == value.data.size()) break;
        out += ',';
        if (++column >= kWrapColumn) {
            out += "\\\n  ";
            column = 2;
        }
    }
    out += '\n';
}

void append_heading(std::string &out, Root root, std::u16string_view path) {
    out += '[';
    out += utf16_to_utf8(root_name(root));
    if (!path.empty()) {
        out += '\\';
        out += utf16_to_utf8(path);
    }
    out += "]\n";
}

void export_key(const Store &store, Root root, const std::u16string &path, std::string &out) {
    auto values = store.list_values(root, path);
    auto subkeys = store.list_subkeys(root, path);
    if (!values || !subkeys) return;
    if (!path.empty() || !values->empty()) {
        append_heading(out, root, path);
        for (const Value &value : *values) append_value(out, value);
        out += '\n';
    }
    for (const std::u16string &subkey : *subkeys) {
        export_key(store, root, path.empty() ? subkey : path + u'\\' + subkey, out);
    }
}

std::string header() { return std::string(kHeader4) + "\n\n"; }


// ---- Import ----

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_left(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view trim_right(std::string_view text) {
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::string_view trim(std::string_view text) { return trim_left(trim_right(text)); }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// Quotes a piece of the offending text for a reason, cut short so a hostile line cannot bloat it.
std::string excerpt(std::string_view text) {
    constexpr size_t kMax = 24;
    size_t cut = text.size();
    if (cut > kMax) {
        cut = kMax;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    }
    std::string out(1, '\'');
    out.append(text.substr(0, cut));
    out.append(cut < text.size() ? "...'" : "'");
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A number of 1 to 8 hex digits making up all of the text.
std::optional<uint32_t> parse_hex_number(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t number = 0;
    for (char c : text) {
        int digit = hex_digit(c);
        if (digit < 0) return std::nullopt;
        number = (number << 4) | static_cast<uint32_t>(digit);
    }
    return number;
}

// ASCII, every line of a hex list, is valid as it is; only other text is converted to tell.
bool is_valid_utf8(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; }))
        return true;
    return utf16_to_utf8(utf8_to_utf16(text)) == text;
}

std::vector<uint8_t> string_bytes(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Turns the file into UTF-8 text without a BOM.
std::optional<ParseError> decode(std::string_view bytes, std::string *text) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (bytes.starts_with("\xFE\xFF")) return ParseError{1, "UTF-16 big-endian text is not supported"};
    if (!bytes.starts_with("\xFF\xFE")) {
        *text = bytes;
        return std::nullopt;
    }
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) return ParseError{1, "UTF-16 text of odd length"};
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    *text = utf16_to_utf8(wide);
    return std::nullopt;
}

// Applies the lines of a .reg file to a store, stopping at the first bad entry.
class Importer {
public:
    // removals, when given, gets every [-KEY] and "name"=- line in order.
    Importer(Store &store, std::string_view text, std::vector<ImportPreview::Removal> *removals = nullptr)
        : store_(store), text_(text), removals_(removals) {
        // A final line break ends the last line rather than starting an empty one.
        if (text_.ends_with('\n')) text_.remove_suffix(1);
    }

    std::optional<ParseError> run() {
        std::optional<std::string_view> header = next_line();
        if (!header || (*header != kHeader4 && *header != kHeader5)) {
            return ParseError{1, "missing REGEDIT4 or \"Windows Registry Editor Version 5.00\" header"};
        }
        while (std::optional<std::string_view> next = next_line()) {
            size_t number = line_number_;
            std::string_view line = trim_left(*next);
            std::optional<std::string> problem = line_problem(line);
            if (!problem) {
                if (line.empty() || line.front() == ';') continue;
                if (line.front() == '[') {
                    problem = key_line(line);
                } else if (line.front() == '"' || line.front() == '@') {
                    problem = value_line(line);
                } else {
                    problem = "unrecognised line " + excerpt(line);
                }
            }
            if (problem) return ParseError{number, std::move(*problem)};
        }
        return std::nullopt;
    }

private:
    struct CurrentKey {
        Root root;
        std::u16string path;
    };

    std::optional<std::string> key_line(std::string_view line) {
        current_.reset();
        if (line.size() < 2 || line.back() != ']') return "missing ']' after key";
        std::string_view inner = line.substr(1, line.size() - 2);
        bool remove = inner.starts_with('-');
        if (remove) inner.remove_prefix(1);
        size_t slash = inner.find('\\');
        std::string_view root_text = inner.substr(0, slash);
        auto root = root_from_name(utf8_to_utf16(root_text));
        if (!root) return "unknown root key " + excerpt(root_text);
        std::u16string path = slash == std::string_view::npos ? u"" : utf8_to_utf16(inner.substr(slash + 1));
        if (auto problem = key_path_problem(path)) return problem;
        if (remove) {
            if (path.empty()) return "cannot delete a root key";
            store_.delete_key(*root, path);
            if (removals_) removals_->push_back({*root, std::move(path), std::nullopt});
            return std::nullopt;
        }
        if (store_.create_key(*root, path, nullptr) != ERROR_SUCCESS) return "cannot create key";
        current_ = CurrentKey{*root, std::move(path)};
        return std::nullopt;
    }

    std::optional<std::string> value_line(std::string_view line) {
        if (!current_) return "value outside a key";
        size_t pos = 0;
        std::string name;
        if (line.front() == '@') {
            pos = 1;
        } else if (auto problem = parse_quoted(line, &pos, &name)) {
            return problem;
        }
        std::string_view rest = trim_left(line.substr(pos));
        if (!rest.starts_with('=')) return "missing '=' after value name";
        rest = trim_left(rest.substr(1));

        Value value;
        value.name = utf8_to_utf16(name);
        if (rest == "-") {
            store_.delete_value(current_->root, current_->path, value.name);
            if (removals_) removals_->push_back({current_->root, current_->path, value.name});
            return std::nullopt;
        }
        if (rest.starts_with('"')) {
            size_t end = 0;
            std::string text;
            if (auto problem = parse_quoted(rest, &end, &text)) return problem;
            if (!trim(rest.substr(end)).empty()) return "unexpected text after string " + excerpt(rest.substr(end));
            value.type = REG_SZ;
            value.data = string_bytes(utf8_to_utf16(text));
        } else if (starts_with_nocase(rest, "dword:")) {
            auto number = parse_hex_number(trim(rest.substr(6)));
            if (!number) return "bad dword " + excerpt(rest.substr(6));
            value.type = REG_DWORD;
            value.data = {static_cast<uint8_t>(*number), static_cast<uint8_t>(*number >> 8),
                          static_cast<uint8_t>(*number >> 16), static_cast<uint8_t>(*number >> 24)};
        } else if (starts_with_nocase(rest, "hex")) {
            if (auto problem = parse_hex_value(rest.substr(3), &value)) return problem;
        } else {
            return "unknown value type " + excerpt(rest);
        }
        if (auto problem = value_problem(value.name, value.data.size())) return problem;
        if (store_.set_value(current_->root, current_->path, std::move(value)) != ERROR_SUCCESS) {
            return "cannot set value";
        }
        return std::nullopt;
    }

    // text[*pos] is the opening quote; on success *pos is just past the closing one.
    static std::optional<std::string> parse_quoted(std::string_view text, size_t *pos, std::string *out) {
        for (size_t i = *pos + 1; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"') {
                *pos = i + 1;
                return std::nullopt;
            }
            if (c == '\\') {
                if (++i == text.size()) break;
                if (text[i] != '\\' && text[i] != '"') return "bad escape " + excerpt(text.substr(i - 1, 2));
                c = text[i];
            }
            *out += c;
        }
        return "unterminated string";
    }

    // text follows "hex": an optional "(type)", a colon, then bytes that may continue onto later lines.
    std::optional<std::string> parse_hex_value(std::string_view text, Value *value) {
        value->type = REG_BINARY;
        if (text.starts_with('(')) {
            size_t close = text.find(')');
            if (close == std::string_view::npos) return "bad value type " + excerpt("hex" + std::string(text));
            auto type = parse_hex_number(text.substr(1, close - 1));
            if (!type) return "bad value type " + excerpt("hex" + std::string(text.substr(0, close + 1)));
            value->type = *type;
            text.remove_prefix(close + 1);
        }
        if (!text.starts_with(':')) return "missing ':' after hex";
        text.remove_prefix(1);
        while (true) {
            bool continued = false;
            if (auto problem = parse_hex_bytes(text, &value->data, &continued)) return problem;
            if (!continued) return std::nullopt;
            std::optional<std::string_view> next = next_line();
            if (!next) return "hex list continues past the end of the file";
            text = trim_left(*next);
            if (auto problem = line_problem(text)) return problem;
        }
    }

    // One line's share of a hex list: bytes separated by commas, a trailing comma allowed, and a final
    // backslash saying the list goes on.
    static std::optional<std::string> parse_hex_bytes(std::string_view text, std::vector<uint8_t> *out,
                                                      bool *continued) {
        text = trim(text);
        *continued = text.ends_with('\\');
        if (*continued) text = trim_right(text.substr(0, text.size() - 1));
        size_t start = 0;
        while (start < text.size()) {
            size_t comma = text.find(',', start);
            std::string_view item = trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
            auto byte = item.size() <= 2 ? parse_hex_number(item) : std::nullopt;
            if (!byte) return "bad hex byte " + excerpt(item);
            if (out->size() >= kMaxValueSize) return "value larger than 1 MiB";
            out->push_back(static_cast<uint8_t>(*byte));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        return std::nullopt;
    }

    // The next line without its break and trailing blanks, or nullopt past the last one. Lines are
    // taken as they come so that a file of empty lines costs no more than its bytes.
    std::optional<std::string_view> next_line() {
        if (pos_ > text_.size()) return std::nullopt;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++line_number_;
        return trim_right(line);
    }

    static std::optional<std::string> line_problem(std::string_view line) {
        if (line.size() > kMaxLineBytes) return "line longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB";
        if (!is_valid_utf8(line)) return "invalid UTF-8";
        return std::nullopt;
    }

    Store &store_;
    std::string_view text_;
    std::vector<ImportPreview::Removal> *removals_;
    size_t pos_ = 0;
    size_t line_number_ = 0;
    std::optional<CurrentKey> current_;
};

// ---- Files ----

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now so that a failing close can be reported.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

std::string failure(std::string_view what, const std::string &path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::optional<std::string> read_file(const std::filesystem::path &file, std::string *contents) {
    // the hive is the device's own file: never read through a link or from a pipe or a device
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::string(errno == ELOOP ? "it is a symbolic link, refused" : std::strerror(errno));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return std::string(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return std::string(std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode)) return std::string("it is not a regular file");
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::string(std::strerror(errno));
        }
        if (got == 0) return std::nullopt;
        contents->append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

size_t value_line_bytes(const Value &value) {
    ByteCount count;
    append_value(count, value);
    return count.size();
}

size_t heading_bytes(Root root, std::u16string_view path) {
    std::string heading;
    append_heading(heading, root, path);
    return heading.size();
}

size_t export_size(const Store &store) { return header().size() + store.text_bytes(); }

std::string export_reg(const Store &store) {
    std::string out;
    export_reg(store, out);
    return out;
}

void export_reg(const Store &store, std::string &out) {
    out.clear();
    out += header();
    for (Root root : kRoots) export_key(store, root, u"", out);
}

std::optional<std::string> export_reg(const Store &store, Root root, std::u16string_view path) {
    auto stored = store.stored_path(root, path);
    if (!stored) return std::nullopt;
    std::string out = header();
    export_key(store, root, *stored, out);
    return out;
}

std::optional<ParseError> import_reg(Store &store, std::string_view file_bytes) {
    std::string text;
    if (auto error = decode(file_bytes, &text)) return error;
    Store updated(store);
    if (auto error = Importer(updated, text).run()) return error;
    store = std::move(updated);
    return std::nullopt;
}

namespace {

// The bytes a value's line takes in the hive's text.
int64_t value_text_size(const Value &value) { return static_cast<int64_t>(value_line_bytes(value)); }

// A key path as the store compares it: folded, without the trailing backslash it tolerates.
std::u16string folded_path(std::u16string_view path) {
    if (path.ends_with(u'\\')) path.remove_suffix(1);
    std::u16string out(path);
    for (char16_t &c : out) c = fold_case(c);
    return out;
}

// A root's section goes when its last value does: "[HKEY_CLASSES_ROOT]\n" and its blank line at most,
// for each of the four.
constexpr int64_t kRootSectionsBytes = 4 * 21;

}  // namespace

std::variant<ImportPreview, ParseError> ImportPreview::parse(std::string_view file_bytes) {
    std::string text;
    if (auto error = decode(file_bytes, &text)) return *error;
    ImportPreview preview;
    if (auto error = Importer(preview.sets_, text, &preview.removals_).run()) return *error;
    return preview;
}

// The text changes by what the values set add and what they replace, less what the removals take
// away; the sections of keys the import creates only add to it and are left out. A value the
// import both replaces and removes is taken away twice, which keeps this a lower bound. Each key
// and value removed is counted once, and nothing below a key removed: whatever the file repeats,
// this reads no more of the store than the store holds.
int64_t ImportPreview::least_growth(const Store &store) const {
    int64_t growth = -kRootSectionsBytes;
    auto walk = [&](auto &self, Root root, const std::u16string &path) -> void {
        for (const Value &value : sets_.list_values(root, path).value_or(std::vector<Value>{})) {
            int64_t added = value_text_size(value);
            Value old;
            if (store.query_value(root, path, value.name, &old) == ERROR_SUCCESS) {
                // the value may keep its stored name, whose text may be shorter
                added = std::min(added, value_text_size(Value{old.name, value.type, value.data}));
                growth -= value_text_size(old);
            }
            growth += added;
        }
        for (const std::u16string &subkey : sets_.list_subkeys(root, path).value_or(std::vector<std::u16string>{}))
            self(self, root, path.empty() ? subkey : path + u'\\' + subkey);
    };
    for (Root root : kRoots) walk(walk, root, u"");

    std::set<std::pair<Root, std::u16string>> keys;
    std::set<std::tuple<Root, std::u16string, std::u16string>> values;
    for (const Removal &removal : removals_) {
        if (removal.value)
            values.emplace(removal.root, folded_path(removal.path), folded_path(*removal.value));
        else
            keys.emplace(removal.root, folded_path(removal.path));
    }
    // whether the key, or one above it, is removed
    auto removed = [&](Root root, const std::u16string &path, bool itself) {
        if (itself && keys.contains({root, path})) return true;
        for (size_t cut = path.find(u'\\'); cut != std::u16string::npos; cut = path.find(u'\\', cut + 1))
            if (keys.contains({root, path.substr(0, cut)})) return true;
        return false;
    };
    for (const auto &[root, path] : keys) {
        if (removed(root, path, false)) continue;
        if (auto text = export_reg(store, root, path)) growth -= static_cast<int64_t>(text->size() - header().size());
    }
    for (const auto &[root, path, name] : values) {
        Value old;
        if (!removed(root, path, true) && store.query_value(root, path, name, &old) == ERROR_SUCCESS)
            growth -= value_text_size(old);
    }
    return growth;
}

std::optional<std::string> read_hive(const std::filesystem::path &file, std::string *contents) {
    return read_file(file, contents);
}

std::optional<ParseError> load_hive(const std::filesystem::path &file, Store &store) {
    std::string contents;
    if (auto problem = read_file(file, &contents)) return ParseError{0, "cannot read: " + *problem};
    return import_reg(store, contents);
}

PreparedHive::~PreparedHive() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    if (dir_fd_ >= 0) ::close(dir_fd_);
}

std::optional<std::string> PreparedHive::prepare(std::string_view text, const std::filesystem::path &file) {
    file_ = file;
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    // opened first: past the rename nothing may fail for want of a descriptor
    dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return failure("cannot open the directory", dir.string());
    std::string name_template = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkstemp(name_template.data()));
    if (!fd.valid()) return failure("cannot create a temporary file in", dir.string());
    temp_ = name_template;
    if (::fchmod(fd.get(), 0600) != 0) return failure("cannot set the mode of", temp_);
    if (!write_all(fd.get(), text)) return failure("cannot write", temp_);
    if (::fsync(fd.get()) != 0) return failure("cannot flush", temp_);
    if (!fd.close()) return failure("cannot close", temp_);
    return std::nullopt;
}

std::optional<std::string> PreparedHive::commit() {
    if (::rename(temp_.c_str(), file_.c_str()) != 0) return failure("cannot replace", file_.string());
    temp_.clear();
    // The rename itself is only durable once the directory is flushed; the new hive is in place
    // either way, so a failure here cannot undo the save any more and is not one.
    (void)::fsync(dir_fd_);
    return std::nullopt;
}

bool save_hive(const Store &store, const std::filesystem::path &file, std::string *error) {
    return save_hive_text(export_reg(store), file, error);
}

bool save_hive_text(std::string_view text, const std::filesystem::path &file, std::string *error) {
    PreparedHive prepared;
    auto problem = prepared.prepare(text, file);
    if (!problem) problem = prepared.commit();
    if (problem && error) *error = std::move(*problem);
    return !problem;
}

}  // namespace ce::registry
