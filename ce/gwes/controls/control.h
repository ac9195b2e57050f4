// What the system's controls share: the per-window object behind each control's window procedure,
// and the few things every control does the same way (its font, its parent's notifications).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "commctrl.h"
#include "windows.h"

namespace ce::gwes::controls {

// A value that is never destroyed: controls may still be reached while the process exits.
template <class T> T &immortal() {
    union Storage {
        Storage() : value() {}
        ~Storage() {}
        T value;
    };
    static Storage storage;
    return storage.value;
}

// One control window. The window procedure makes it on WM_CREATE and drops it after WM_NCDESTROY.
class Control {
public:
    explicit Control(HWND hwnd) : hwnd_(hwnd) {}
    virtual ~Control() = default;
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;

    // WM_CREATE: 0 to go on, -1 to fail the creation.
    virtual LRESULT create(const CREATESTRUCTW &) { return 0; }
    // Every later message; what a control leaves goes to handle_common.
    virtual LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) = 0;

    HWND hwnd() const { return hwnd_; }

protected:
    // WM_SETFONT and WM_GETFONT, then DefWindowProcW.
    LRESULT handle_common(UINT message, WPARAM wparam, LPARAM lparam);

    DWORD style() const;
    bool enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
    bool focused() const { return GetFocus() == hwnd_; }
    HWND parent() const { return GetParent(hwnd_); }
    std::u16string text() const;
    // Stores the window's text where WM_GETTEXT and the device's window list find it.
    void store_text(std::u16string_view text) const;
    // WM_COMMAND with the control's id and the code to the parent.
    void notify_parent(WORD code) const;
    void repaint() const { InvalidateRect(hwnd_, nullptr, FALSE); }
    HFONT font() const { return font_; }
    RECT client() const;

private:
    HWND hwnd_;
    HFONT font_ = nullptr;
};

// The control objects of one class, by window.
template <class T> class Instances {
public:
    void add(HWND hwnd, std::shared_ptr<T> control) {
        std::lock_guard lock(mutex_);
        items_[hwnd] = std::move(control);
    }
    std::shared_ptr<T> find(HWND hwnd) const {
        std::lock_guard lock(mutex_);
        auto it = items_.find(hwnd);
        return it == items_.end() ? nullptr : it->second;
    }
    void remove(HWND hwnd) {
        std::lock_guard lock(mutex_);
        items_.erase(hwnd);
    }

private:
    mutable std::mutex mutex_;
    std::map<HWND, std::shared_ptr<T>> items_;
};

template <class T> Instances<T> &instances() { return immortal<Instances<T>>(); }

// The window procedure of a control class. The control object is held for the whole message, so a
// message that destroys the window cannot pull it away underneath its handler.
template <class T> LRESULT CALLBACK control_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) {
        auto control = std::make_shared<T>(hwnd);
        instances<T>().add(hwnd, control);
        return control->create(*reinterpret_cast<const CREATESTRUCTW *>(lparam));
    }
    auto control = instances<T>().find(hwnd);
    if (!control) return DefWindowProcW(hwnd, message, wparam, lparam);
    LRESULT result = control->handle(message, wparam, lparam);
    if (message == WM_NCDESTROY) instances<T>().remove(hwnd);
    return result;
}

// The classes' window procedures.
LRESULT CALLBACK button_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK static_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK edit_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK updown_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

inline LPCWSTR wide(const std::u16string &text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

}  // namespace ce::gwes::controls
