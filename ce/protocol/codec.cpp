/*
 * Encodes and decodes the protocol's field types. Writer appends little-endian integers and
 * length-prefixed texts and byte strings to a string, and Reader takes them back from a view in
 * the same order. Reader checks each count against the bytes left before it allocates or reads.
 * After the first shortfall, fail() moves the position to the end, so each later field reads as
 * zero or empty and decode reports failure. request_name turns a frame's type number into its
 * request's name.
 */
#include "protocol/protocol.h"

namespace ce::protocol {

void Writer::put(uint64_t v, int n) {
    // Byte i holds bits 8i to 8i+7, lowest first: put(0x0102, 2) appends 02 then 01.
    for (int i = 0; i < n; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Writer::operator()(const std::u16string &s) {
    // The length counts UTF-16 units, not bytes, and each unit then takes two bytes.
    put(s.size(), 4);
    for (char16_t c : s) put(c, 2);
}

void Writer::operator()(const std::string &s) {
    put(s.size(), 4);
    out_ += s;
}

void Writer::operator()(const Bytes &b) {
    put(b.size(), 4);
    out_.append(reinterpret_cast<const char *>(b.data()), b.size());
}

uint64_t Reader::get(int n) {
    // The bytes left are compared with n, rather than pos_ + n with the size, so the check cannot
    // overflow; pos_ never passes in_.size().
    if (in_.size() - pos_ < static_cast<size_t>(n)) {
        fail();
        return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(static_cast<uint8_t>(in_[pos_ + i])) << (8 * i);
    pos_ += n;
    return v;
}

void Reader::operator()(std::u16string &s) {
    uint64_t count = get(4);
    // Each unit needs two bytes, so with 5 bytes left at most 2 units are allowed; a larger count
    // fails before resize allocates anything.
    if (count > (in_.size() - pos_) / 2) return fail();
    s.resize(count);
    for (char16_t &c : s) c = static_cast<char16_t>(get(2));
}

void Reader::operator()(std::string &s) {
    uint64_t count = get(4);
    if (count > in_.size() - pos_) return fail();
    s.assign(in_.substr(pos_, count));
    pos_ += count;
}

void Reader::operator()(Bytes &b) {
    uint64_t count = get(4);
    if (count > in_.size() - pos_) return fail();
    b.assign(in_.begin() + pos_, in_.begin() + pos_ + count);
    pos_ += count;
}

const char *request_name(uint16_t type) {
    static const char *const names[] = {
#define CE_PROTOCOL_NAME(name) #name,
        CE_PROTOCOL_REQUESTS(CE_PROTOCOL_NAME)
#undef CE_PROTOCOL_NAME
    };
    // The names are in enum order because both expand from the same list; Count and any larger
    // number give "unknown".
    return type < std::size(names) ? names[type] : "unknown";
}

}  // namespace ce::protocol
