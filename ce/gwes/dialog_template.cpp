/*
 * Turns a dialog template resource, classic or extended, into a DialogTemplate. Cursor reads
 * little-endian words, zero-terminated UTF-16 strings and name-or-ordinal fields from a span. A
 * read past the end clears its ok flag for good and yields zeros or empty values. So
 * parse_dialog_template checks ok() once after the header and font block, and once after each
 * item, not after every field. Items follow the header, each starting on a four-byte boundary
 * counted from the span's start.
 */
#include "dialog_template.h"

namespace ce::gwes {

namespace {

constexpr uint32_t kSetFont = 0x40;     // DS_SETFONT
constexpr uint32_t kShellFont = 0x48;   // DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS
// A larger item count rejects the template before any item is read or stored.
constexpr uint16_t kMaxItems = 1024;

class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }

    // Low byte first; a short read returns 0 and leaves the cursor failed.
    uint16_t word() {
        if (!need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    // The low word comes first; if either half runs out the result is meaningless but ok() is
    // false.
    uint32_t dword() {
        uint32_t lo = word();
        return lo | static_cast<uint32_t>(word()) << 16;
    }
    int16_t coordinate() { return static_cast<int16_t>(word()); }
    uint8_t byte() {
        if (!need(1)) return 0;
        return bytes_[pos_++];
    }

    // A string without its terminator stops at the end of the span with ok() false, returning what
    // was read.
    std::u16string string() {
        std::u16string s;
        for (;;) {
            uint16_t c = word();
            if (!ok_ || c == 0) return s;
            s += static_cast<char16_t>(c);
        }
    }

    // The first word chooses the form: 0x0000 is no name, 0xFFFF is followed by an ordinal, and
    // anything else is the string's first character, so it is left unconsumed for string() to
    // read.
    NameOrOrdinal name() {
        NameOrOrdinal n;
        if (!need(2)) return n;
        uint16_t first = static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        if (first == 0x0000) {
            pos_ += 2;
        } else if (first == 0xFFFF) {
            pos_ += 2;
            n.ordinal = word();
        } else {
            n.text = string();
        }
        return n;
    }

    // Copies count bytes out, or returns an empty vector and fails the cursor when fewer remain.
    std::vector<uint8_t> bytes(size_t count) {
        if (!need(count)) return {};
        std::vector<uint8_t> out(bytes_.begin() + pos_, bytes_.begin() + pos_ + count);
        pos_ += count;
        return out;
    }

    void align_dword() {
        // Rounds up to a multiple of four, e.g. position 13 becomes 16.
        size_t aligned = (pos_ + 3) & ~size_t(3);
        // the last item may end without its padding
        pos_ = aligned <= bytes_.size() ? aligned : bytes_.size();
    }

private:
    bool need(size_t count) {
        // pos_ never passes the span's size, so the subtraction cannot wrap; once failed, every
        // later read fails too.
        if (!ok_ || bytes_.size() - pos_ < count) {
            ok_ = false;
            return false;
        }
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

// Only atoms 0x80 to 0x85 have names; any other gives an empty string.
std::u16string predefined_class(uint16_t atom) {
    switch (atom) {
    case 0x80: return u"BUTTON";
    case 0x81: return u"EDIT";
    case 0x82: return u"STATIC";
    case 0x83: return u"LISTBOX";
    case 0x84: return u"SCROLLBAR";
    case 0x85: return u"COMBOBOX";
    default: return {};
    }
}

std::optional<DialogTemplate> parse_dialog_template(std::span<const uint8_t> bytes) {
    Cursor in(bytes);
    DialogTemplate t;
    uint16_t version = in.word(), signature = in.word();
    // Only an extended template begins with version 1 and signature 0xFFFF; a classic one begins
    // with its style dword.
    t.extended = version == 1 && signature == 0xFFFF;
    uint16_t count;
    if (t.extended) {
        in.dword();  // help id
        t.ex_style = in.dword();
        t.style = in.dword();
    } else {
        // A fresh cursor restarts at byte zero, because in the classic form the two words just
        // read were the style.
        Cursor again(bytes);
        in = again;
        t.style = in.dword();
        t.ex_style = in.dword();
    }
    count = in.word();
    t.x = in.coordinate();
    t.y = in.coordinate();
    t.cx = in.coordinate();
    t.cy = in.coordinate();
    t.menu = in.name();
    t.window_class = in.name();
    t.title = in.string();
    // The font block exists only when the style asks for it; the extended form adds weight, italic
    // and character set before the typeface.
    if ((t.style & kSetFont) || (t.extended && (t.style & kShellFont) == kShellFont)) {
        t.has_font = true;
        t.point_size = in.word();
        if (t.extended) {
            t.weight = in.word();
            t.italic = in.byte() != 0;
            in.byte();  // character set
        }
        t.typeface = in.string();
    }
    // A header read past the end, or too many items, rejects the whole template.
    if (!in.ok() || count > kMaxItems) return std::nullopt;
    for (uint16_t i = 0; i < count; ++i) {
        in.align_dword();
        DialogItem item;
        if (t.extended) {
            in.dword();  // help id
            item.ex_style = in.dword();
            item.style = in.dword();
        } else {
            item.style = in.dword();
            item.ex_style = in.dword();
        }
        item.x = in.coordinate();
        item.y = in.coordinate();
        item.cx = in.coordinate();
        item.cy = in.coordinate();
        // Extended item ids are 32 bits, classic ones 16.
        item.id = t.extended ? in.dword() : in.word();
        item.window_class = in.name();
        item.title = in.name();
        uint16_t extra = in.word();
        // the classic form counts the size word itself; the extended one counts only the data
        size_t data = t.extended ? extra : (extra >= 2 ? extra - 2u : extra);
        item.creation_data = in.bytes(data);
        if (!in.ok()) return std::nullopt;
        t.items.push_back(std::move(item));
    }
    return t;
}

}  // namespace ce::gwes
