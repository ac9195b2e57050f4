// The device's registry: four root keys holding a tree of keys with typed values kept as raw bytes.
// Not thread-safe; the device server serialises access to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ce::registry {

enum class Root : uint32_t { ClassesRoot = 0x80000000u, CurrentUser, LocalMachine, Users };

inline constexpr std::array<Root, 4> kRoots = {Root::ClassesRoot, Root::CurrentUser, Root::LocalMachine,
                                               Root::Users};

// "HKEY_LOCAL_MACHINE" or "HKLM", in any case.
std::optional<Root> root_from_name(std::u16string_view name);
// The long form, e.g. "HKEY_LOCAL_MACHINE".
std::u16string root_name(Root root);
std::optional<Root> root_from_handle(uint32_t handle);

// Limits that keep every stored tree writable to and readable from a hive file.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxKeyPathLength = 4096;
inline constexpr size_t kMaxValueNameLength = 16383;
inline constexpr size_t kMaxValueSize = size_t{1} << 20;

// Why a key path relative to its root is refused, or nullopt when it is acceptable.
// Accepted: "" (the root itself), or names separated by single backslashes, with one trailing backslash
// tolerated. Refused: a leading backslash, empty names, names over 255 units, more than 512 levels, more
// than 4096 units, and names holding control characters (< 0x20) or lone surrogates (they could not be
// written to a hive line).
std::optional<std::string> key_path_problem(std::u16string_view path);
// Why a value with this name and data size is refused, or nullopt. Names follow the same character rule
// as key names and may be up to 16383 units; data may be up to 1 MiB.
std::optional<std::string> value_problem(std::u16string_view name, size_t data_size);

struct Value {
    std::u16string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;

    bool operator==(const Value &) const = default;
};

enum class Disposition { Created, Opened };

// What a key holds: counts, the longest names in characters and the largest data in bytes.
struct KeyInfo {
    size_t subkeys = 0;
    size_t max_subkey_length = 0;
    size_t values = 0;
    size_t max_value_name_length = 0;
    size_t max_value_bytes = 0;
};

// A key's identity: every key gets its own id when it is created, never given to another key while the
// store lives, so a key deleted and created again by the same name is a different key. Ids come from a
// counter held in the store: two copies that make the same changes give the same ids. 0 is no key.
using KeyId = uint64_t;

// Every call taking a path returns ERROR_INVALID_PARAMETER (or false / nullopt) for a path that
// key_path_problem refuses. Names compare case-insensitively (ce::fold_case) and keep the case they were
// created with; listings come in case-insensitive order.
class Store {
public:
    Store();
    Store(const Store &other);
    Store &operator=(const Store &other);
    Store(Store &&) noexcept;
    Store &operator=(Store &&) noexcept;
    ~Store();

    // Creates every missing level. disposition and id (the key's id) may be null.
    uint32_t create_key(Root root, std::u16string_view path, Disposition *disposition, KeyId *id = nullptr);
    bool key_exists(Root root, std::u16string_view path) const;
    // The id of the key at the path, or nullopt when there is none.
    std::optional<KeyId> key_id(Root root, std::u16string_view path) const;
    // The path with every level in its stored case, or nullopt when the key does not exist.
    std::optional<std::u16string> stored_path(Root root, std::u16string_view path) const;

    // Stores exactly the bytes given; an existing value keeps its name's case. Name "" is the default value.
    uint32_t set_value(Root root, std::u16string_view path, Value value);
    uint32_t query_value(Root root, std::u16string_view path, std::u16string_view name, Value *out) const;
    uint32_t delete_value(Root root, std::u16string_view path, std::u16string_view name);
    // Deletes the key with all its subkeys; a root itself cannot be deleted (ERROR_ACCESS_DENIED).
    uint32_t delete_key(Root root, std::u16string_view path);

    std::optional<std::vector<Value>> list_values(Root root, std::u16string_view path) const;
    std::optional<std::vector<std::u16string>> list_subkeys(Root root, std::u16string_view path) const;
    // The index-th subkey's name or value in listing order, without copying the rest:
    // ERROR_NO_MORE_ITEMS past the last one, ERROR_FILE_NOT_FOUND when the key does not exist.
    uint32_t subkey_at(Root root, std::u16string_view path, size_t index, std::u16string *name) const;
    uint32_t value_at(Root root, std::u16string_view path, size_t index, Value *out) const;
    std::optional<KeyInfo> key_info(Root root, std::u16string_view path) const;

    // The bytes the keys' sections take in the store's .reg text (export_size adds its header),
    // kept as the store changes, so that the hive's bound is judged without making the text.
    size_t text_bytes() const { return text_bytes_; }

private:
    struct Key;
    Key *find(Root root, std::u16string_view path);
    const Key *find(Root root, std::u16string_view path) const;

    // What the key's section and those of every key below it take in the text.
    static size_t subtree_bytes(Root root, const std::u16string &stored_path, const Key &key);

    std::array<std::unique_ptr<Key>, kRoots.size()> roots_;
    KeyId next_id_ = 1;
    size_t text_bytes_ = 0;
};

}  // namespace ce::registry
