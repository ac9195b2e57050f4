// Drawing for the controls: device contexts and selections held for a scope, and the shapes the
// controls are made of.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "windows.h"

namespace ce::gwes::controls {

// BeginPaint to EndPaint.
class PaintDc {
public:
    explicit PaintDc(HWND hwnd) : hwnd_(hwnd) { BeginPaint(hwnd_, &paint_); }
    ~PaintDc() { EndPaint(hwnd_, &paint_); }
    PaintDc(const PaintDc &) = delete;
    PaintDc &operator=(const PaintDc &) = delete;
    HDC get() const { return paint_.hdc; }

private:
    HWND hwnd_;
    PAINTSTRUCT paint_{};
};

// GetDC (or, for the frame too, GetWindowDC) to ReleaseDC.
class WindowDc {
public:
    enum class Area { Client, Whole };
    explicit WindowDc(HWND hwnd, Area area = Area::Client)
        : hwnd_(hwnd), hdc_(area == Area::Whole ? GetWindowDC(hwnd) : GetDC(hwnd)) {}
    ~WindowDc() {
        if (hdc_) ReleaseDC(hwnd_, hdc_);
    }
    WindowDc(const WindowDc &) = delete;
    WindowDc &operator=(const WindowDc &) = delete;
    HDC get() const { return hdc_; }

private:
    HWND hwnd_;
    HDC hdc_;
};

// CreateCompatibleDC to DeleteDC.
class MemoryDc {
public:
    explicit MemoryDc(HDC like) : hdc_(CreateCompatibleDC(like)) {}
    ~MemoryDc() {
        if (hdc_) DeleteDC(hdc_);
    }
    MemoryDc(const MemoryDc &) = delete;
    MemoryDc &operator=(const MemoryDc &) = delete;
    HDC get() const { return hdc_; }

private:
    HDC hdc_;
};

// An object selected into a DC for a scope; nothing is selected for a null object.
class Selected {
public:
    Selected(HDC hdc, HGDIOBJ object) : hdc_(hdc), previous_(object ? SelectObject(hdc, object) : nullptr) {}
    ~Selected() {
        if (previous_) SelectObject(hdc_, previous_);
    }
    Selected(const Selected &) = delete;
    Selected &operator=(const Selected &) = delete;

private:
    HDC hdc_;
    HGDIOBJ previous_;
};

// A GDI object this code made, deleted with it.
class OwnedObject {
public:
    OwnedObject() = default;
    explicit OwnedObject(HGDIOBJ object) : object_(object) {}
    ~OwnedObject() { reset(); }
    OwnedObject(const OwnedObject &) = delete;
    OwnedObject &operator=(const OwnedObject &) = delete;
    void reset(HGDIOBJ object = nullptr) {
        if (object_) DeleteObject(object_);
        object_ = object;
    }
    // Gives the object up without deleting it.
    HGDIOBJ release() { return std::exchange(object_, nullptr); }
    HGDIOBJ get() const { return object_; }

private:
    HGDIOBJ object_ = nullptr;
};

void fill(HDC hdc, const RECT &rect, int system_color);
void fill(HDC hdc, const RECT &rect, HBRUSH brush);
// A frame `thickness` pixels wide just inside rect.
void frame(HDC hdc, const RECT &rect, int thickness, int system_color);
// A dotted frame just inside rect, every other pixel.
void dotted_frame(HDC hdc, const RECT &rect, int system_color);

enum class Arrow { Up, Down, Left, Right };
// A filled triangle pointing `arrow`, centred in rect.
void draw_arrow(HDC hdc, const RECT &rect, Arrow arrow, int system_color);

// The x of every boundary between UTF-16 units of text drawn with the DC's font: text.size() + 1
// values from 0.
std::vector<int> boundaries(HDC hdc, std::u16string_view text);
int line_height(HDC hdc);

}  // namespace ce::gwes::controls
