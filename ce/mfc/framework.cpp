// The handle map, the routed message, and the rules behind data exchange and the application's name.
#include "framework.h"

#include <cstdint>

namespace ce::mfc {

HandleMap &HandleMap::instance() {
    // thread_local gives each thread its own map, made on first use and destroyed when the thread
    // ends.
    static thread_local HandleMap map;
    return map;
}

HandleMap::~HandleMap() {
    // the objects made here are going with the map: keep their destructors away from it
    for (auto &entry : made_) entry.second->m_hWnd = nullptr;
}

CWnd *HandleMap::attached(HWND window) {
    auto it = attached_.find(window);
    return it == attached_.end() ? nullptr : it->second;
}

// Attached objects win. Otherwise a plain CWnd is made once per handle and reused, so repeated
// lookups of one window return the same pointer. A null handle gives null.
CWnd *HandleMap::any(HWND window) {
    if (!window) return nullptr;
    if (auto it = attached_.find(window); it != attached_.end()) return it->second;
    auto &made = made_[window];
    if (!made) {
        made = std::make_unique<CWnd>();
        made->m_hWnd = window;
    }
    return made.get();
}

void HandleMap::attach(HWND window, CWnd *object) {
    // A later attach for the same handle replaces the earlier object.
    attached_[window] = object;
}

void HandleMap::detach(HWND window, const CWnd *object) {
    auto it = attached_.find(window);
    // The entry is erased only while it still names this object, so a destroyed object cannot
    // remove a newer one attached to the same handle.
    if (it != attached_.end() && it->second == object) attached_.erase(it);
}

void HandleMap::forget_destroyed() {
    // m_hWnd is cleared before an entry is dropped, so an attached object's destructor later finds
    // no handle and leaves the map alone; made objects are freed by their unique_ptr as they are
    // erased.
    std::erase_if(attached_, [](auto &entry) {
        if (IsWindow(entry.first)) return false;
        entry.second->m_hWnd = nullptr;
        return true;
    });
    std::erase_if(made_, [](auto &entry) {
        if (IsWindow(entry.first)) return false;
        entry.second->m_hWnd = nullptr;
        return true;
    });
}

namespace {
// The innermost routing of this thread. Scopes nest through outer_, so when a message sent during
// another's routing returns, the outer message is current again.
thread_local const RoutedMessage *t_routed = nullptr;
}

RoutingScope::RoutingScope(const RoutedMessage &message) : outer_(t_routed) { t_routed = &message; }

RoutingScope::~RoutingScope() { t_routed = outer_; }

const RoutedMessage *RoutingScope::current() { return t_routed; }

std::optional<int> parse_int_text(std::u16string_view text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // A minus sign allows one more than a plus: "-2147483648" reaches exactly 2^31 and passes,
    // while "2147483648" exceeds 2^31 - 1 and fails.
    const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        value = value * 10 + (text[i] - u'0');
        // Checking after each digit keeps value far below the int64 limit, however many digits
        // follow.
        if (value > limit) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    while (i < text.size() && blank(text[i])) ++i;
    if (i != text.size()) return std::nullopt;
    return static_cast<int>(negative ? -value : value);
}

std::u16string substitute_args(std::u16string_view pattern, std::span<const std::u16string> args) {
    std::u16string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Only %1 to %9 are placeholders, and %1 takes args[0]. With two arguments, "%3" is copied
        // as is: "From %1 to %2" with {"0", "10"} gives "From 0 to 10".
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
            size_t n = static_cast<size_t>(pattern[i + 1] - u'1');
            if (n < args.size()) {
                out += args[n];
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::u16string load_string(UINT id) {
    CString text;
    if (!text.LoadString(id)) return {};
    return std::u16string(wide_view(text));
}

std::u16string not_an_integer_message() { return load_string(AFX_IDP_PARSE_INT); }

std::u16string out_of_range_message(int min_value, int max_value) {
    auto decimal = [](int value) {
        // to_string yields only ASCII digits and '-', so widening each char to char16_t is exact.
        std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    };
    const std::u16string limits[] = {decimal(min_value), decimal(max_value)};
    return substitute_args(load_string(AFX_IDP_PARSE_INT_RANGE), limits);
}

std::u16string app_name_of(std::u16string_view program_path) {
    // "\Windows\app.exe" gives "app". A dot at position 0, as in ".profile", is not taken as an
    // extension, and a name with no dot stays whole.
    size_t slash = program_path.find_last_of(u"\\/");
    std::u16string_view file = slash == std::u16string_view::npos ? program_path : program_path.substr(slash + 1);
    size_t dot = file.find_last_of(u'.');
    return std::u16string(dot == std::u16string_view::npos || dot == 0 ? file : file.substr(0, dot));
}

}  // namespace ce::mfc
