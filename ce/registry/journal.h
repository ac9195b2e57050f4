// The registry's journal: the changes made since the hive was last written whole. A batch of
// changes is appended and flushed in one record, so that a write costs what it changes, not what
// the registry holds; the hive is rewritten from time to time with the journal folded into it.
//
// The file: a header naming the hive it continues (its size and checksum), then records, each its
// length, its checksum and its payload: a batch of edits, or the mark of a fold (the hive with this
// identity holds every batch up to this one). A record cut short by a crash fails its checksum and
// is dropped with whatever follows it. A journal replaces another only by a rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "registry/store.h"

namespace ce::registry {

// CRC-32C of the bytes.
uint32_t crc32c(std::string_view data, uint32_t crc = 0);

// What tells one hive's text from another: its size and its checksum.
struct HiveIdentity {
    uint64_t bytes = 0;
    uint32_t crc = 0;
    bool operator==(const HiveIdentity &) const = default;
};
HiveIdentity identify(std::string_view hive_text);

// One change as the registry made it, to be made again on the state it was made on.
struct Edit {
    enum class Kind : uint8_t { CreateKey = 1, SetValue, DeleteValue, DeleteKey, Import, Replace };
    Kind kind = Kind::CreateKey;
    Root root = Root::LocalMachine;
    std::u16string path;
    Value value;        // SetValue: the value; DeleteValue: its name
    std::string bytes;  // Import: the .reg file's bytes; Replace: those of the whole registry

    static Edit create_key(Root root, std::u16string path) { return {Kind::CreateKey, root, std::move(path), {}, {}}; }
    static Edit set_value(Root root, std::u16string path, Value value) {
        return {Kind::SetValue, root, std::move(path), std::move(value), {}};
    }
    static Edit delete_value(Root root, std::u16string path, std::u16string name) {
        return {Kind::DeleteValue, root, std::move(path), {std::move(name), 0, {}}, {}};
    }
    static Edit delete_key(Root root, std::u16string path) { return {Kind::DeleteKey, root, std::move(path), {}, {}}; }
    static Edit import(std::string bytes) { return {Kind::Import, Root::LocalMachine, {}, {}, std::move(bytes)}; }
    // The registry made what the .reg file holds, and nothing else.
    static Edit replace(std::string bytes) { return {Kind::Replace, Root::LocalMachine, {}, {}, std::move(bytes)}; }
};

// Makes the edit on the store: ERROR_SUCCESS when it applies, as it did when it was recorded.
uint32_t apply(Store &store, const Edit &edit);

struct Batch {
    uint64_t seq = 0;
    std::vector<Edit> edits;
};

// The record of a batch, ready to append.
std::string encode_batch(uint64_t seq, const std::vector<Edit> &edits);
// The record marking a fold: the hive with this identity holds every batch up to seq.
std::string encode_fold_mark(uint64_t seq, const HiveIdentity &hive);

// What a journal file holds for the hive it is read beside.
struct Recovery {
    bool found = false;          // the file was there
    bool foreign = false;        // written against another hive: its batches are not to be applied
    std::vector<Batch> batches;  // the batches the hive lacks, in order (all of them when foreign)
    uint64_t next_seq = 1;       // the number the next batch takes
    size_t torn_bytes = 0;       // a record cut short, and what came after it, dropped from the end
    bool bare = false;           // only a header, for this very hive: it can be appended to as it is
};
// The journal beside the hive with this identity, or why it cannot be read.
std::variant<Recovery, std::string> recover(const std::filesystem::path &file, const HiveIdentity &hive);

// The journal file as the server writes it. Not thread-safe.
class Journal {
public:
    explicit Journal(std::filesystem::path file) : file_(std::move(file)) {}
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;
    ~Journal();

    // Replaces the file by a new one continuing the hive with this identity and holding the records
    // given: written beside it, flushed, renamed over it. Why it failed, or nullopt (the file is then
    // as it was).
    std::optional<std::string> restart(const HiveIdentity &hive, uint64_t next_seq, const std::vector<std::string> &records);
    // Opens the file as it is (a bare journal for the hive), to append to: a boot on a full disk
    // needs no new block. Why it cannot, or nullopt.
    std::optional<std::string> reopen();
    // Appends a record and flushes it. On failure the file is cut back to where it ended, so that
    // nothing answered with an error can be replayed; nothing more is appended until it is.
    std::optional<std::string> append(std::string_view record);
    size_t bytes() const { return end_; }

private:
    std::filesystem::path file_;
    int fd_ = -1;
    uint64_t end_ = 0;
    bool cut_pending_ = false;  // a failed append may have left bytes past end_
};

}  // namespace ce::registry
