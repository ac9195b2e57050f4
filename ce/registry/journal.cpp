/*
 * Keeps a write-ahead journal of registry edits beside the hive file. It starts with a 32-byte
 * header naming the hive text it begins from (its size and CRC-32C) and the next sequence number.
 * After the header come length- and checksum-framed records, each either a batch of edits or a
 * mark that a hive holds everything up to a sequence number. encode_batch and encode_fold_mark
 * build records that Journal::append writes and syncs at the file's end, restart writes a fresh
 * journal atomically through a temporary file and rename, and reopen resumes appending to an
 * existing one. recover reads the file back, stops at the first torn or unreadable record, and
 * picks the batches the given hive still needs, which apply replays.
 */
#include "registry/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "registry/hive.h"
#include "winerror.h"

namespace ce::registry {

namespace {

// Eight bytes, so the header's numeric fields start at offset 8.
constexpr std::string_view kMagic = "CEREGJ01";
// Magic, hive size (u64), hive CRC (u32), next sequence (u64), then a CRC of the 28 bytes before
// it: 32 bytes in all.
constexpr size_t kHeaderBytes = 8 + 8 + 4 + 8 + 4;
// No record is larger than an import of the largest hive with room to spare: a longer length is torn.
constexpr uint32_t kMaxRecordBytes = 64u << 20;
// Stored as the payload's first byte; recover stops at any other value.
enum class RecordType : uint8_t { Batch = 1, FoldMark = 2 };

// Table for a reflected CRC-32C taken one byte at a time: entry i is i run through eight rounds of
// the polynomial, built at compile time.
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

// Appends little-endian integers, UTF-16 strings and length-prefixed byte runs to one growing
// string; Reader takes them apart in the same layout.
class Writer {
public:
    void u8(uint8_t v) { out_ += static_cast<char>(v); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The length prefix counts code units, not bytes: u"ab" becomes 02 00 00 00 61 00 62 00.
    void text(std::u16string_view s) {
        u32(static_cast<uint32_t>(s.size()));
        for (char16_t c : s) u8(static_cast<uint8_t>(c)), u8(static_cast<uint8_t>(c >> 8));
    }
    void blob(std::string_view b) {
        u32(static_cast<uint32_t>(b.size()));
        out_ += b;
    }
    std::string &out() { return out_; }

private:
    std::string out_;
};

// Consumes a view from the front; a read that finds too few bytes returns false, and whatever
// earlier reads consumed stays consumed.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool u8(uint8_t &v) {
        if (in_.empty()) return false;
        v = static_cast<uint8_t>(in_.front());
        in_.remove_prefix(1);
        return true;
    }
    // Little-endian over sizeof(T) bytes: 01 02 00 00 read as uint32_t gives 0x201.
    template <class T> bool number(T &v) {
        if (in_.size() < sizeof(T)) return false;
        v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<uint8_t>(in_[i])) << (8 * i);
        in_.remove_prefix(sizeof(T));
        return true;
    }
    bool text(std::u16string &s) {
        uint32_t n = 0;
        // Comparing against half the remaining size, rather than doubling n, keeps a huge length
        // from overflowing; n units need 2n bytes.
        if (!number(n) || in_.size() / 2 < n) return false;
        s.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            s[i] = static_cast<char16_t>(static_cast<uint8_t>(in_[2 * i]) | static_cast<uint8_t>(in_[2 * i + 1]) << 8);
        in_.remove_prefix(2 * size_t{n});
        return true;
    }
    bool blob(std::string &b) {
        uint32_t n = 0;
        if (!number(n) || in_.size() < n) return false;
        b.assign(in_.substr(0, n));
        in_.remove_prefix(n);
        return true;
    }
    bool done() const { return in_.empty(); }

private:
    std::string_view in_;
};

// Prefixes the payload's length and CRC: a 21-byte fold-mark payload becomes a 29-byte record.
// recover checks both before it reads the payload.
std::string framed(std::string payload) {
    Writer frame;
    frame.u32(static_cast<uint32_t>(payload.size()));
    frame.u32(crc32c(payload));
    frame.out() += payload;
    return std::move(frame.out());
}

// Reads one edit in encode_batch's layout; a root that root_from_handle rejects, or a kind byte
// that matches no case, makes the whole record unreadable.
bool decode_edit(Reader &in, Edit &edit) {
    uint8_t kind = 0;
    uint32_t root = 0;
    if (!in.u8(kind) || !in.number(root) || !in.text(edit.path)) return false;
    auto valid_root = root_from_handle(root);
    if (!valid_root) return false;
    edit.root = *valid_root;
    edit.kind = static_cast<Edit::Kind>(kind);
    switch (edit.kind) {
    case Edit::Kind::CreateKey:
    case Edit::Kind::DeleteKey:
        return true;
    case Edit::Kind::SetValue: {
        std::string data;
        if (!in.text(edit.value.name) || !in.number(edit.value.type) || !in.blob(data)) return false;
        edit.value.data.assign(data.begin(), data.end());
        return true;
    }
    case Edit::Kind::DeleteValue:
        return in.text(edit.value.name);
    case Edit::Kind::Import:
    case Edit::Kind::Replace:
        return in.blob(edit.bytes);
    }
    // Reached only by a kind byte that names no enumerator.
    return false;
}

std::string failure(std::string_view what, const std::filesystem::path &path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// pwrite may write less than asked, so the loop resumes where it stopped and retries on EINTR;
// true means every byte landed from offset onward.
bool write_all(int fd, std::string_view data, uint64_t offset) {
    while (!data.empty()) {
        ssize_t written = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
        offset += static_cast<uint64_t>(written);
    }
    return true;
}

// The trailing CRC covers everything before it, the first 28 bytes, which is what recover checks.
std::string header(const HiveIdentity &hive, uint64_t next_seq) {
    Writer out;
    out.out() += kMagic;
    out.u64(hive.bytes);
    out.u32(hive.crc);
    out.u64(next_seq);
    out.u32(crc32c(out.out()));
    return std::move(out.out());
}

}  // namespace

// The running value is inverted on entry and on exit, the usual CRC-32C convention.
uint32_t crc32c(std::string_view data, uint32_t crc) {
    crc = ~crc;
    for (char c : data) crc = kCrcTable[(crc ^ static_cast<uint8_t>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A hive is known by its text's length and checksum; recover compares these with the journal
// header and with fold marks.
HiveIdentity identify(std::string_view hive_text) { return {hive_text.size(), crc32c(hive_text)}; }

// Returns the store's error code; for Import and Replace, any parse error is reported only as
// ERROR_BAD_FORMAT.
uint32_t apply(Store &store, const Edit &edit) {
    switch (edit.kind) {
    case Edit::Kind::CreateKey:
        return store.create_key(edit.root, edit.path, nullptr);
    case Edit::Kind::SetValue:
        return store.set_value(edit.root, edit.path, edit.value);
    case Edit::Kind::DeleteValue:
        return store.delete_value(edit.root, edit.path, edit.value.name);
    case Edit::Kind::DeleteKey:
        return store.delete_key(edit.root, edit.path);
    case Edit::Kind::Import:
        return import_reg(store, edit.bytes) ? ERROR_BAD_FORMAT : ERROR_SUCCESS;
    // Parses into a fresh store and moves it in only on success, so bad text leaves store as it
    // was.
    case Edit::Kind::Replace: {
        Store made;
        if (import_reg(made, edit.bytes)) return ERROR_BAD_FORMAT;
        store = std::move(made);
        return ERROR_SUCCESS;
    }
    }
    return ERROR_INVALID_PARAMETER;
}

// Payload: type byte, seq, edit count, then for each edit its kind, root, path and the kind's own
// fields; decode_edit must read them in this order.
std::string encode_batch(uint64_t seq, const std::vector<Edit> &edits) {
    Writer out;
    out.u8(static_cast<uint8_t>(RecordType::Batch));
    out.u64(seq);
    out.u32(static_cast<uint32_t>(edits.size()));
    for (const Edit &edit : edits) {
        out.u8(static_cast<uint8_t>(edit.kind));
        out.u32(static_cast<uint32_t>(edit.root));
        out.text(edit.path);
        switch (edit.kind) {
        case Edit::Kind::SetValue:
            out.text(edit.value.name);
            out.u32(edit.value.type);
            out.blob({reinterpret_cast<const char *>(edit.value.data.data()), edit.value.data.size()});
            break;
        case Edit::Kind::DeleteValue:
            out.text(edit.value.name);
            break;
        case Edit::Kind::Import:
        case Edit::Kind::Replace:
            out.blob(edit.bytes);
            break;
        case Edit::Kind::CreateKey:
        case Edit::Kind::DeleteKey:
            break;
        }
    }
    return framed(std::move(out.out()));
}

// Records that the hive with this identity holds every batch up to seq; its payload is always 21
// bytes.
std::string encode_fold_mark(uint64_t seq, const HiveIdentity &hive) {
    Writer out;
    out.u8(static_cast<uint8_t>(RecordType::FoldMark));
    out.u64(seq);
    out.u64(hive.bytes);
    out.u32(hive.crc);
    return framed(std::move(out.out()));
}

// A journal that does not exist at all, not even as a dangling link, yields an empty Recovery with
// found false. A header that is short, has the wrong magic or fails its checksum is an error, not
// a torn tail.
std::variant<Recovery, std::string> recover(const std::filesystem::path &file, const HiveIdentity &hive) {
    Recovery recovery;
    std::string contents;
    if (auto problem = read_hive(file, &contents)) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return recovery;
        return "cannot read: " + *problem;
    }
    recovery.found = true;
    const std::string_view all(contents);
    if (all.size() < kHeaderBytes || !all.starts_with(kMagic))
        return std::string("not a registry journal (its header is missing or damaged)");
    Reader fields(all.substr(kMagic.size(), kHeaderBytes - kMagic.size()));
    HiveIdentity base;
    uint32_t sum = 0;
    // These reads cannot fail: the view is exactly the 24 bytes they consume.
    fields.number(base.bytes), fields.number(base.crc), fields.number(recovery.next_seq), fields.number(sum);
    if (crc32c(all.substr(0, kHeaderBytes - 4)) != sum)
        return std::string("not a registry journal (its header is missing or damaged)");

    std::vector<Batch> batches;
    std::optional<uint64_t> folded;  // the latest mark of a fold into this very hive
    size_t pos = kHeaderBytes;
    // Walks records until the first one that is cut short, too long, fails its CRC or does not
    // decode; everything from there on counts as torn and is not replayed.
    while (pos < contents.size()) {
        Reader frame(all.substr(pos));
        uint32_t length = 0, sum = 0;
        // The two reads guarantee that 8 bytes remain, so the subtraction cannot wrap.
        if (!frame.number(length) || !frame.number(sum) || length > kMaxRecordBytes || contents.size() - pos - 8 < length)
            break;
        std::string_view payload = all.substr(pos + 8, length);
        if (crc32c(payload) != sum) break;
        Reader in(payload);
        uint8_t type = 0;
        uint64_t seq = 0;
        if (!in.u8(type) || !in.number(seq)) break;
        if (type == static_cast<uint8_t>(RecordType::Batch)) {
            Batch batch{seq, {}};
            uint32_t count = 0;
            bool good = in.number(count);
            for (uint32_t i = 0; good && i < count; ++i) good = decode_edit(in, batch.edits.emplace_back());
            if (!good || !in.done()) break;
            batches.push_back(std::move(batch));
        } else if (type == static_cast<uint8_t>(RecordType::FoldMark)) {
            HiveIdentity marked;
            if (!in.number(marked.bytes) || !in.number(marked.crc) || !in.done()) break;
            if (marked == hive) folded = seq;
        } else {
            break;
        }
        // next_seq ends above the header's value and above every good record's seq.
        recovery.next_seq = std::max(recovery.next_seq, seq + 1);
        pos += 8 + length;
    }
    recovery.torn_bytes = contents.size() - pos;
    // bare means the journal is only a header for this very hive, with nothing to replay.
    recovery.bare = base == hive && contents.size() == kHeaderBytes;
    // When the base matches, every batch applies. Otherwise a fold mark for this hive means it
    // already holds batches up to that seq. With neither, all batches are returned and flagged
    // foreign.
    if (base == hive) {
        recovery.batches = std::move(batches);
    } else if (folded) {
        for (Batch &batch : batches)
            if (batch.seq > *folded) recovery.batches.push_back(std::move(batch));
    } else {
        recovery.foreign = true;
        recovery.batches = std::move(batches);
    }
    return recovery;
}

Journal::~Journal() {
    if (fd_ >= 0) ::close(fd_);
}

// Replaces the journal with a header for hive plus the given already-framed records. They are
// written to a mode-0600 temporary file beside it, synced and renamed in, so a crash leaves the
// old or the new journal whole. On success fd_ stays open on the new file for appends.
std::optional<std::string> Journal::restart(const HiveIdentity &hive, uint64_t next_seq, const std::vector<std::string> &records) {
    std::filesystem::path dir = file_.parent_path();
    if (dir.empty()) dir = ".";
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return failure("cannot open the directory", dir);
    std::string temp = (dir / ("." + file_.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    std::optional<std::string> problem;
    std::string text = header(hive, next_seq);
    for (const std::string &record : records) text += record;
    if (fd < 0) problem = failure("cannot create a temporary file in", dir);
    else if (::fchmod(fd, 0600) != 0) problem = failure("cannot set the mode of", temp);
    else if (!write_all(fd, text, 0)) problem = failure("cannot write", temp);
    else if (::fsync(fd) != 0) problem = failure("cannot flush", temp);
    else if (::rename(temp.c_str(), file_.c_str()) != 0) problem = failure("cannot replace", file_);
    if (problem) {
        // The temporary file is removed only if it was created; the old journal and fd_ are left
        // untouched.
        if (fd >= 0) ::close(fd), ::unlink(temp.c_str());
        ::close(dir_fd);
        return problem;
    }
    // in place either way: what follows is appended to the new file
    (void)::fsync(dir_fd);
    ::close(dir_fd);
    // fd belonged to the temporary file, which now is file_, so appends go to the new journal from
    // its end.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    end_ = text.size();
    cut_pending_ = false;
    return std::nullopt;
}

// Takes over an existing journal without following a link and refuses anything but a regular file;
// end_ is its current size, so appends go after everything it holds.
std::optional<std::string> Journal::reopen() {
    int fd = ::open(file_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failure("cannot open", file_);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fchmod(fd, 0600) != 0) {
        std::string problem = failure("cannot use", file_);
        ::close(fd);
        return problem;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    end_ = static_cast<uint64_t>(status.st_size);
    cut_pending_ = false;
    return std::nullopt;
}

// Writes the record at end_ and syncs the data; end_ advances only on success.
std::optional<std::string> Journal::append(std::string_view record) {
    if (fd_ < 0) return "the journal " + file_.string() + " is not open";
    // A failed append whose cut-back also failed is finished first, so a new record never follows
    // a partial one.
    if (cut_pending_) {
        if (::ftruncate(fd_, static_cast<off_t>(end_)) != 0 || ::fdatasync(fd_) != 0)
            return failure("cannot cut back a failed append to", file_);
        cut_pending_ = false;
    }
    if (write_all(fd_, record, end_) && ::fdatasync(fd_) == 0) {
        end_ += record.size();
        return std::nullopt;
    }
    // The message is taken before ftruncate can change errno. The file is then cut back to end_,
    // and if that fails, cut_pending_ makes the next append try again.
    std::string problem = failure("cannot append to", file_);
    cut_pending_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(end_)) == 0 && ::fdatasync(fd_) == 0) cut_pending_ = false;
    return problem;
}

}  // namespace ce::registry
