/*
 * Keeps the registry as a tree of keys in memory, one Key per root, each holding maps of values
 * and subkeys keyed by case-folded names while the Key or Value keeps the name as it was given.
 * Every call that takes a path first runs split_path, which both refuses bad paths and cuts the
 * path into views of its names; find then walks the subkey maps one level at a time. Each change
 * also adjusts text_bytes_ by the heading_bytes and value_line_bytes of what it adds or removes,
 * so the count stays in step with the tree only if every change goes through these methods. Key
 * ids come from next_id_, which copies carry with them.
 */
#include "registry/store.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "kernel/text.h"
#include "registry/hive.h"
#include "winerror.h"

namespace ce::registry {

namespace {

// Roots are consecutive enum values from ClassesRoot, so subtracting this gives indexes 0 to 3:
// LocalMachine, 0x80000002, gives 2.
constexpr uint32_t kFirstRoot = static_cast<uint32_t>(Root::ClassesRoot);

struct RootNames {
    Root root;
    std::u16string_view long_name;
    std::u16string_view short_name;
};

constexpr RootNames kRootNames[] = {
    {Root::ClassesRoot, u"HKEY_CLASSES_ROOT", u"HKCR"},
    {Root::CurrentUser, u"HKEY_CURRENT_USER", u"HKCU"},
    {Root::LocalMachine, u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {Root::Users, u"HKEY_USERS", u"HKU"},
};

std::optional<size_t> root_index(Root root) {
    // Unsigned subtraction: a value below kFirstRoot wraps to a huge index and fails the bound
    // check below.
    uint32_t index = static_cast<uint32_t>(root) - kFirstRoot;
    if (index >= kRoots.size()) return std::nullopt;
    return index;
}

// The map key for a name: each UTF-16 unit folded on its own, so names differing only in case
// share one entry.
std::u16string folded(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t &c : out) c = fold_case(c);
    return out;
}

// Names end up on one line of a hive file, so control characters and broken UTF-16 are kept out.
std::optional<std::string> name_characters_problem(std::u16string_view name) {
    // Control characters are checked before UTF-16 validity, so a name with both problems reports
    // the control character.
    for (char16_t c : name) {
        if (c < 0x20) return "control character in name";
    }
    if (!is_valid_utf16(name)) return "lone surrogate in name";
    return std::nullopt;
}

// Splits a path into its names, or says why it is refused.
std::optional<std::string> split_path(std::u16string_view path, std::vector<std::u16string_view> *names) {
    // On a refusal names may hold the levels split so far; every caller ignores them then.
    names->clear();
    if (path.starts_with(u'\\')) return "key path starts with a backslash";
    // Only one trailing backslash is dropped: "A\\" becomes "A", but "A\\\\" leaves an empty last
    // name and is refused.
    if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    // The empty path is the root itself and leaves names empty.
    if (path.empty()) return std::nullopt;
    if (path.size() > kMaxKeyPathLength) {
        return "key path longer than " + std::to_string(kMaxKeyPathLength) + " characters";
    }
    size_t start = 0;
    while (true) {
        size_t end = path.find(u'\\', start);
        // The views point into the caller's path, so they live only as long as it does; delete_key
        // relies on this to find the parent's prefix.
        std::u16string_view name = path.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (name.empty()) return "empty key name in path";
        if (name.size() > kMaxKeyNameLength) {
            return "key name longer than " + std::to_string(kMaxKeyNameLength) + " characters";
        }
        if (auto problem = name_characters_problem(name)) return problem;
        names->push_back(name);
        // Checked after the push, so the 513th level is the first one refused.
        if (names->size() > kMaxKeyDepth) return "key deeper than " + std::to_string(kMaxKeyDepth) + " levels";
        if (end == std::u16string_view::npos) return std::nullopt;
        start = end + 1;
    }
}

}  // namespace

std::optional<Root> root_from_name(std::u16string_view name) {
    for (const RootNames &names : kRootNames) {
        if (equal_nocase(name, names.long_name) || equal_nocase(name, names.short_name)) return names.root;
    }
    return std::nullopt;
}

std::u16string root_name(Root root) {
    for (const RootNames &names : kRootNames) {
        // An unknown root gives the empty string.
        if (names.root == root) return std::u16string(names.long_name);
    }
    return {};
}

std::optional<Root> root_from_handle(uint32_t handle) {
    // Same wrap as root_index: a handle below 0x80000000 wraps past the four roots and is refused.
    if (handle - kFirstRoot >= kRoots.size()) return std::nullopt;
    return static_cast<Root>(handle);
}

std::optional<std::string> key_path_problem(std::u16string_view path) {
    std::vector<std::u16string_view> names;
    return split_path(path, &names);
}

std::optional<std::string> value_problem(std::u16string_view name, size_t data_size) {
    // The empty name passes, being the default value.
    if (name.size() > kMaxValueNameLength) {
        return "value name longer than " + std::to_string(kMaxValueNameLength) + " characters";
    }
    if (auto problem = name_characters_problem(name)) return problem;
    if (data_size > kMaxValueSize) return "value larger than 1 MiB";
    return std::nullopt;
}

struct Store::Key {
    // The name in the case it was created with; the root keys have the empty name.
    std::u16string name;
    KeyId id = 0;
    // Both keyed by the folded name, so iteration order is the case-insensitive order.
    std::map<std::u16string, Value> values;
    std::map<std::u16string, std::unique_ptr<Key>> subkeys;

    Key(std::u16string key_name, KeyId key_id) : name(std::move(key_name)), id(key_id) {}
    // A deep copy that keeps each key's id, so a copied store answers key_id as the original does.
    Key(const Key &other) : name(other.name), id(other.id), values(other.values) {
        for (const auto &[folded_name, subkey] : other.subkeys) {
            // The source map is already in order, so hinting at the end makes each insertion
            // cheap.
            subkeys.emplace_hint(subkeys.end(), folded_name, std::make_unique<Key>(*subkey));
        }
    }
    Key &operator=(const Key &) = delete;
};

Store::Store() {
    // The four roots take ids 1 to 4, so the first key created gets 5.
    for (auto &root : roots_) root = std::make_unique<Key>(std::u16string(), next_id_++);
}

// next_id_ is copied, so two copies making the same changes hand out the same ids.
Store::Store(const Store &other) : next_id_(other.next_id_), text_bytes_(other.text_bytes_) {
    for (size_t i = 0; i < roots_.size(); ++i) roots_[i] = std::make_unique<Key>(*other.roots_[i]);
}

Store &Store::operator=(const Store &other) {
    if (this != &other) {
        // The whole copy is built first, so if it throws, *this is left as it was.
        Store copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Store::Store(Store &&) noexcept = default;
Store &Store::operator=(Store &&) noexcept = default;
Store::~Store() = default;

const Store::Key *Store::find(Root root, std::u16string_view path) const {
    auto index = root_index(root);
    std::vector<std::u16string_view> names;
    // A refused path finds nothing, so callers get null or nullopt rather than an error of their
    // own.
    if (!index || split_path(path, &names)) return nullptr;
    const Key *key = roots_[*index].get();
    for (std::u16string_view name : names) {
        auto it = key->subkeys.find(folded(name));
        if (it == key->subkeys.end()) return nullptr;
        key = it->second.get();
    }
    return key;
}

Store::Key *Store::find(Root root, std::u16string_view path) {
    return const_cast<Key *>(std::as_const(*this).find(root, path));
}

uint32_t Store::create_key(Root root, std::u16string_view path, Disposition *disposition, KeyId *id) {
    auto index = root_index(root);
    if (!index) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> names;
    if (split_path(path, &names)) return ERROR_INVALID_PARAMETER;
    Key *key = roots_[*index].get();
    bool created = false;
    std::u16string stored;
    for (std::u16string_view name : names) {
        // Inserts an empty pointer first; when make_unique throws, the entry is erased so no null
        // subkey is ever left in the map.
        auto [it, inserted] = key->subkeys.try_emplace(folded(name));
        if (inserted) {
            try {
                it->second = std::make_unique<Key>(std::u16string(name), next_id_++);
            } catch (...) {
                key->subkeys.erase(it);
                throw;
            }
            created = true;
        }
        key = it->second.get();
        // The heading is measured on the path in its stored case: for "A\\b" with A already there,
        // only b's heading is added.
        if (!stored.empty()) stored += u'\\';
        stored += key->name;
        // a key's section holds at least its heading and the blank line that ends it
        if (inserted) text_bytes_ += heading_bytes(root, stored) + 1;
    }
    // With the empty path no level is created, so the root's own id comes back as Opened.
    if (disposition) *disposition = created ? Disposition::Created : Disposition::Opened;
    if (id) *id = key->id;
    return ERROR_SUCCESS;
}

bool Store::key_exists(Root root, std::u16string_view path) const { return find(root, path) != nullptr; }

std::optional<KeyId> Store::key_id(Root root, std::u16string_view path) const {
    const Key *key = find(root, path);
    if (!key) return std::nullopt;
    return key->id;
}

std::optional<std::u16string> Store::stored_path(Root root, std::u16string_view path) const {
    auto index = root_index(root);
    std::vector<std::u16string_view> names;
    if (!index || split_path(path, &names)) return std::nullopt;
    std::u16string out;
    const Key *key = roots_[*index].get();
    for (std::u16string_view name : names) {
        auto it = key->subkeys.find(folded(name));
        if (it == key->subkeys.end()) return std::nullopt;
        key = it->second.get();
        if (!out.empty()) out += u'\\';
        out += key->name;
    }
    return out;
}

uint32_t Store::set_value(Root root, std::u16string_view path, Value value) {
    if (!root_index(root)) return ERROR_INVALID_HANDLE;
    // Checked before the lookup, so a bad name or size is ERROR_INVALID_PARAMETER even on a key
    // that does not exist.
    if (key_path_problem(path) || value_problem(value.name, value.data.size())) return ERROR_INVALID_PARAMETER;
    Key *key = find(root, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    // a root gets a section only while it holds values
    size_t section = key == roots_[*root_index(root)].get() && key->values.empty() ? heading_bytes(root, u"") + 1 : 0;
    std::u16string name = folded(value.name);
    auto found = key->values.find(name);
    size_t replaced = 0;
    if (found != key->values.end()) {
        replaced = value_line_bytes(found->second);
        // Setting "FOO" over a stored "Foo" keeps "Foo"; the line lengths then use the kept name.
        value.name = found->second.name;
    }
    size_t line = value_line_bytes(value);
    key->values.insert_or_assign(std::move(name), std::move(value));
    // size_t arithmetic wraps, but the sum comes out right even when the new line is shorter than
    // the one replaced.
    text_bytes_ += section + line - replaced;
    return ERROR_SUCCESS;
}

uint32_t Store::query_value(Root root, std::u16string_view path, std::u16string_view name, Value *out) const {
    if (!root_index(root)) return ERROR_INVALID_HANDLE;
    if (key_path_problem(path)) return ERROR_INVALID_PARAMETER;
    const Key *key = find(root, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    auto it = key->values.find(folded(name));
    if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
    // out may be null, turning the call into an existence check.
    if (out) *out = it->second;
    return ERROR_SUCCESS;
}

uint32_t Store::delete_value(Root root, std::u16string_view path, std::u16string_view name) {
    if (!root_index(root)) return ERROR_INVALID_HANDLE;
    if (key_path_problem(path)) return ERROR_INVALID_PARAMETER;
    Key *key = find(root, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    auto found = key->values.find(folded(name));
    if (found == key->values.end()) return ERROR_FILE_NOT_FOUND;
    size_t line = value_line_bytes(found->second);
    key->values.erase(found);
    text_bytes_ -= line;
    // The mirror of set_value: the root's section goes when its last value goes.
    if (key == roots_[*root_index(root)].get() && key->values.empty()) text_bytes_ -= heading_bytes(root, u"") + 1;
    return ERROR_SUCCESS;
}

uint32_t Store::delete_key(Root root, std::u16string_view path) {
    if (!root_index(root)) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> names;
    if (split_path(path, &names)) return ERROR_INVALID_PARAMETER;
    // An empty name list means the root itself.
    if (names.empty()) return ERROR_ACCESS_DENIED;
    std::u16string_view leaf = names.back();
    // The prefix ends just before the leaf's view: "A\\B\\C" gives "A\\B\\", whose trailing
    // backslash split_path tolerates, and "C" gives "", the root.
    std::u16string_view parent_path = path.substr(0, static_cast<size_t>(leaf.data() - path.data()));
    Key *parent = find(root, parent_path);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto found = parent->subkeys.find(folded(leaf));
    if (found == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
    // Measured before the erase, with every heading in stored case, so exactly what create_key and
    // set_value added is taken off.
    size_t bytes = subtree_bytes(root, stored_path(root, path).value_or(std::u16string()), *found->second);
    parent->subkeys.erase(found);
    text_bytes_ -= bytes;
    return ERROR_SUCCESS;
}

size_t Store::subtree_bytes(Root root, const std::u16string &stored_path, const Key &key) {
    // One heading and blank line for every key in the subtree, matching what create_key added for
    // each; the recursion is as deep as the tree, at most kMaxKeyDepth levels.
    size_t bytes = heading_bytes(root, stored_path) + 1;
    for (const auto &entry : key.values) bytes += value_line_bytes(entry.second);
    for (const auto &entry : key.subkeys) bytes += subtree_bytes(root, stored_path + u'\\' + entry.second->name, *entry.second);
    return bytes;
}

std::optional<std::vector<Value>> Store::list_values(Root root, std::u16string_view path) const {
    const Key *key = find(root, path);
    if (!key) return std::nullopt;
    std::vector<Value> out;
    out.reserve(key->values.size());
    // In folded-name order, not the order of creation.
    for (const auto &entry : key->values) out.push_back(entry.second);
    return out;
}

std::optional<std::vector<std::u16string>> Store::list_subkeys(Root root, std::u16string_view path) const {
    const Key *key = find(root, path);
    if (!key) return std::nullopt;
    std::vector<std::u16string> out;
    out.reserve(key->subkeys.size());
    for (const auto &entry : key->subkeys) out.push_back(entry.second->name);
    return out;
}

uint32_t Store::subkey_at(Root root, std::u16string_view path, size_t index, std::u16string *name) const {
    const Key *key = find(root, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (index >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    *name = std::next(key->subkeys.begin(), static_cast<std::ptrdiff_t>(index))->second->name;
    return ERROR_SUCCESS;
}

uint32_t Store::value_at(Root root, std::u16string_view path, size_t index, Value *out) const {
    const Key *key = find(root, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    *out = std::next(key->values.begin(), static_cast<std::ptrdiff_t>(index))->second;
    return ERROR_SUCCESS;
}

std::optional<KeyInfo> Store::key_info(Root root, std::u16string_view path) const {
    const Key *key = find(root, path);
    if (!key) return std::nullopt;
    // Lengths are counted in UTF-16 units of the stored names, data sizes in bytes; an empty key
    // reports zeros.
    KeyInfo info{key->subkeys.size(), 0, key->values.size(), 0, 0};
    for (const auto &entry : key->subkeys)
        info.max_subkey_length = std::max(info.max_subkey_length, entry.second->name.size());
    for (const auto &entry : key->values) {
        info.max_value_name_length = std::max(info.max_value_name_length, entry.second.name.size());
        info.max_value_bytes = std::max(info.max_value_bytes, entry.second.data.size());
    }
    return info;
}

}  // namespace ce::registry
