// The .reg text form of the registry: what `cedev reg export|import` reads and writes and what the device
// keeps on disk as its persistent hive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "registry/store.h"

namespace ce::registry {

// UTF-8, LF line ends, "REGEDIT4" header. Keys come parents first, subkeys and values in case-insensitive
// order (the default value "@" first). A root key gets a section only when it holds values.
// REG_SZ that is one clean terminated string is written as "text", a 4-byte REG_DWORD as dword:,
// REG_BINARY as hex:, everything else as hex(type): so the bytes come back exactly.
std::string export_reg(const Store &store);
// The same into out, replacing what it held but keeping its capacity: a server that exports on every
// save reuses one buffer rather than leaving the heap a new hole of the hive's size each time.
void export_reg(const Store &store, std::string &out);
// The size of export_reg(store), kept by the store as it changes: no text is made.
size_t export_size(const Store &store);
// What one value's line and one key's heading ("[ROOT\\path]\n") take in that text.
size_t value_line_bytes(const Value &value);
size_t heading_bytes(Root root, std::u16string_view path);
// Only the given key and what lies below it; nullopt when the key does not exist.
std::optional<std::string> export_reg(const Store &store, Root root, std::u16string_view path);

struct ParseError {
    size_t line;  // 1-based line where the offending entry starts; 0 when the file could not be read
    std::string reason;
};

// Applies a .reg file (UTF-8 with or without BOM, or UTF-16LE with BOM; header REGEDIT4 or
// "Windows Registry Editor Version 5.00") to the store: [KEY] creates a key, [-KEY] deletes one,
// "name"=... or @=... sets a value, "name"=- deletes one. All or nothing: on error the store is unchanged.
std::optional<ParseError> import_reg(Store &store, std::string_view file_bytes);

// An import parsed on its own, so that what it would do to the hive's size is known before it is
// made: a registry the bound refuses it on costs a parse, not a copy and an export of the whole hive.
class ImportPreview {
public:
    // The preview, or the error import_reg would report for the same bytes.
    static std::variant<ImportPreview, ParseError> parse(std::string_view file_bytes);
    // At least what importing into store adds to the size of export_reg(store): never more than the
    // import adds, negative when it may make the text smaller.
    int64_t least_growth(const Store &store) const;

    struct Removal {
        Root root;
        std::u16string path;
        std::optional<std::u16string> value;  // a value of the key, else the key with all below it
    };

private:
    Store sets_;  // the import applied to an empty registry: the values it leaves set
    std::vector<Removal> removals_;
};

// The bytes of a hive file (never read through a link), or why it cannot be read.
std::optional<std::string> read_hive(const std::filesystem::path &file, std::string *contents);
// Reads a hive file into the store (as import_reg). A file that cannot be read is an error on line 0.
std::optional<ParseError> load_hive(const std::filesystem::path &file, Store &store);
// Writes the whole store to the file atomically: a temporary file beside it is written, flushed to disk
// and renamed over the target, so the target holds either the old or the new hive, never part of one.
// On failure returns false with a one-line reason in *error (when error is not null).
// The rename is the point of no return: once it has happened the save has succeeded, and only a
// failure before it (which leaves the target as it was) is reported. The file is its owner's alone.
bool save_hive(const Store &store, const std::filesystem::path &file, std::string *error);
// The same with the text export_reg(store) already made.
bool save_hive_text(std::string_view text, const std::filesystem::path &file, std::string *error);

// save_hive_text in two steps, so that something else can be flushed between them: prepare writes
// the text beside the file and flushes it, commit renames it over the file. A hive prepared and not
// committed is removed. Each returns why it failed, or nullopt.
class PreparedHive {
public:
    PreparedHive() = default;
    PreparedHive(const PreparedHive &) = delete;
    PreparedHive &operator=(const PreparedHive &) = delete;
    ~PreparedHive();
    std::optional<std::string> prepare(std::string_view text, const std::filesystem::path &file);
    std::optional<std::string> commit();

private:
    std::filesystem::path file_;
    std::string temp_;
    int dir_fd_ = -1;
};

}  // namespace ce::registry
