// The class library's inner parts: the window objects by handle, the message being routed, and
// the rules of data exchange and of the application's name, kept as plain functions for tests.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "afxwin.h"

namespace ce::mfc {

// Which object stands for each window of this process. Attached objects belong to the program;
// the others are made on demand and kept, as a handle is all they hold.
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
    std::mutex mutex_;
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
