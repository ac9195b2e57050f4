// The class library's inner parts: the window objects by handle, the message being routed, and
// the rules of data exchange and of the application's name, kept as plain functions for tests.
// The library reaches the system through Win32 and the C library alone, so that it builds for a
// desktop Windows too (tools/cross-check): nothing here includes the device's kernel.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "afxwin.h"

namespace ce::mfc {

// A NUL-terminated wide string as UTF-16; nullptr gives an empty view. WCHAR is 16 bits on the
// device (-fshort-wchar) and on a desktop Windows.
inline std::u16string_view wide_view(const WCHAR *text) {
    static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR is not UTF-16");
    if (!text) return {};
    return std::u16string_view(reinterpret_cast<const char16_t *>(text));
}

inline const WCHAR *wide_ptr(const std::u16string &text) { return reinterpret_cast<const WCHAR *>(text.c_str()); }

// Which object stands for each window of this thread, as the class library's maps are kept per
// thread: a window's object is used by the thread that runs the window. Attached objects belong to
// the program; the others are made on demand and kept, as a handle is all they hold.
class HandleMap {
public:
    static HandleMap &instance();
    ~HandleMap();

    CWnd *attached(HWND window);
    CWnd *any(HWND window);
    void attach(HWND window, CWnd *object);
    void detach(HWND window, const CWnd *object);
    // Lets go of the objects whose windows are gone, so that no object outlives its window attached.
    void forget_destroyed();

private:
    std::unordered_map<HWND, CWnd *> attached_;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> made_;
};

// The message being routed on this thread, for CWnd::Default; set for the length of a routing.
struct RoutedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RoutingScope {
public:
    explicit RoutingScope(const RoutedMessage &message);
    ~RoutingScope();
    RoutingScope(const RoutingScope &) = delete;
    RoutingScope &operator=(const RoutingScope &) = delete;

    static const RoutedMessage *current();

private:
    const RoutedMessage *outer_;
};

// An edit's text as a 32-bit integer: optional blanks, an optional sign, decimal digits, optional
// blanks. nullopt for anything else, and for a number that does not fit.
std::optional<int> parse_int_text(std::u16string_view text);

// The pattern with %1, %2, ... replaced by the arguments; a % before anything else stays.
std::u16string substitute_args(std::u16string_view pattern, std::span<const std::u16string> args);

// A string of the program's string table; empty when it has none.
std::u16string load_string(UINT id);

// The framework's messages of a failed exchange.
std::u16string not_an_integer_message();
std::u16string out_of_range_message(int min_value, int max_value);

// The application's name from its program file: the file name without its extension.
std::u16string app_name_of(std::u16string_view program_path);

}  // namespace ce::mfc
