/*
 * Maps the device's screen once and gives out device contexts that draw into a window's part of
 * it; these are then used to paint window frames and to find caption buttons under a point.
 * screen() opens the screen memory on first use, wraps its pixels in a gdi surface, and gives that
 * surface a ScreenLock as its shared mutex, so locking the surface goes through the screen
 * memory's lock. window_dc builds a static clip under the windows mutex, then adds a live clip
 * read from screen memory at each operation. draw_frame and caption_button_at both use
 * caption_boxes, so painted boxes and hit tests agree.
 */
#include "window_dc.h"

#include <cstdio>
#include <mutex>

#include "gwes/gdi/gdi.h"
#include "kernel/connection.h"
#include "screen/screen_memory.h"

namespace ce::gwes {

namespace {

struct Screen {
    // Owns the mapping whose pixels the surface views, so it must stay alive as long as the
    // surface.
    std::unique_ptr<screen::ScreenMemory> memory;
    std::shared_ptr<gdi::Surface> surface;
};

// Programs draw into the screen one at a time, and never while the server changes the layout.
class ScreenLock : public gdi::SharedLock {
public:
    explicit ScreenLock(const screen::ScreenMemory &memory) : memory_(memory) {}
    void lock() override { held_.emplace(memory_); }
    // every turn at the screen may have drawn: viewers of the screen learn of it here
    void unlock() override {
        held_.reset();
        memory_.mark_changed();
    }

private:
    const screen::ScreenMemory &memory_;
    std::optional<screen::ScreenMemory::Lock> held_;
};

Screen *screen() {
    static std::once_flag mapped;
    static Screen screen;
    // Runs once even if opening fails: a failed open is never retried, and every later call
    // returns nullptr.
    std::call_once(mapped, [] {
        std::string error;
        screen.memory = screen::ScreenMemory::open(device_root() / "screen", &error);
        if (!screen.memory) {
            std::fprintf(stderr, "cannot reach the device's screen: %s\n", error.c_str());
            return;
        }
        screen.surface = std::make_shared<gdi::Surface>(gdi::Surface::view(
            screen.memory->pixels(), screen.memory->width(), screen.memory->height(), screen.memory->stride() / 4));
        screen.surface->mutex().share_with(std::make_shared<ScreenLock>(*screen.memory));
        gdi::set_display_size(screen.memory->width(), screen.memory->height());
    });
    return screen.surface ? &screen : nullptr;
}

}  // namespace

HDC window_dc(const Window &w, bool whole_window, const std::optional<gdi::Region> &limit) {
    Screen *s = screen();
    if (!s) return nullptr;
    Windows &windows = Windows::instance();
    gdi::Region clip;
    gdi::Rect origin;
    {
        std::lock_guard lock(windows.mutex());
        gdi::Rect client = windows.client_rect_on_screen(w);
        origin = whole_window ? windows.screen_rect(w) : client;
        clip = gdi::Region(origin);
        if (whole_window) clip = clip.subtracted(gdi::Region(client));
        // within every ancestor's client area, and without this window's own shown children
        for (HWND up = w.parent; up;) {
            auto parent = windows.find(up);
            // The walk stops at the first ancestor that cannot be found, leaving higher ancestors
            // unclipped.
            if (!parent) break;
            clip = clip.intersected(gdi::Region(windows.client_rect_on_screen(*parent)));
            up = parent->parent;
        }
        for (HWND child : w.children) {
            auto c = windows.find(child);
            if (c && (c->style & WS_VISIBLE)) clip = clip.subtracted(gdi::Region(windows.screen_rect(*c)));
        }
        // Moves limit from client to screen coordinates, even for a whole-window DC: a limit at
        // 0,0 with the client at 10,30 lands at 10,30.
        if (limit) clip = clip.intersected(limit->offset(client.left, client.top));
    }
    // The DC origin is the window's or client's top-left, so callers draw in those coordinates.
    HDC hdc = gdi::create_surface_dc(s->surface, POINT{origin.left, origin.top}, clip);
    // what of the top-level window other windows leave visible, as it is at each operation
    uint32_t top = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(windows.top_level(w.hwnd)));
    const screen::ScreenMemory *memory = s->memory.get();
    // Captures a raw pointer, which holds only because the Screen is a function-local static.
    gdi::set_dc_live_clip(hdc, [memory, top] { return memory->visible_region(top); });
    return hdc;
}

namespace {

struct CaptionBoxes {
    RECT close{};
    RECT ok{};
};

// Where the caption's boxes lie, in window coordinates.
CaptionBoxes caption_boxes(const Window &w, int width) {
    Frame f = frame_of(w.style, w.ex_style);
    RECT bar{f.border, f.border, width - f.border, f.border + f.caption};
    CaptionBoxes boxes;
    if (w.style & WS_SYSMENU) boxes.close = RECT{bar.right - f.caption, bar.top, bar.right, bar.bottom};
    if (w.ex_style & WS_EX_CAPTIONOKBTN) {
        // When the close box is present, the OK box sits 4 pixels to its left. Example: width 200,
        // border 2, caption 20 gives close 178–198 and OK 146–174.
        LONG right = (w.style & WS_SYSMENU) ? bar.right - f.caption - 4 : bar.right;
        boxes.ok = RECT{right - f.caption - 8, bar.top, right, bar.bottom};
    }
    return boxes;
}

}  // namespace

CaptionButton caption_button_at(const Window &w, POINT screen_point) {
    Frame f = frame_of(w.style, w.ex_style);
    if (!f.caption) return CaptionButton::None;
    gdi::Rect r = Windows::instance().screen_rect(w);
    CaptionBoxes boxes = caption_boxes(w, r.width());
    // The boxes are in window coordinates, so the screen point is shifted by the window's
    // top-left.
    POINT p{screen_point.x - r.left, screen_point.y - r.top};
    if (PtInRect(&boxes.close, p)) return CaptionButton::Close;
    // An absent box stays an empty RECT, which PtInRect never matches.
    if (PtInRect(&boxes.ok, p)) return CaptionButton::Ok;
    return CaptionButton::None;
}

void draw_frame(Window &w) {
    Frame f = frame_of(w.style, w.ex_style);
    if (f.border == 0 && f.caption == 0) return;
    HDC hdc = window_dc(w, true, std::nullopt);
    if (!hdc) return;
    gdi::Rect r = Windows::instance().screen_rect(w);
    RECT whole{0, 0, r.width(), r.height()};
    HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
    // Blacks the whole window, but the client area is clipped out by window_dc, so only the frame
    // is painted.
    FillRect(hdc, &whole, frame);
    DeleteObject(frame);
    if (f.caption) {
        RECT bar{f.border, f.border, r.width() - f.border, f.border + f.caption};
        HBRUSH caption = CreateSolidBrush(RGB(0, 0, 128));
        FillRect(hdc, &bar, caption);
        DeleteObject(caption);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, RGB(255, 255, 255));
        RECT title = bar;
        title.left += 6;
        // Leaves room at the right for two caption-wide boxes plus 4 pixels.
        title.right -= f.caption * 2 + 4;
        std::u16string text;
        {
            // The title is copied under the windows mutex and drawn after the lock is released.
            std::lock_guard lock(Windows::instance().mutex());
            text = w.text;
        }
        DrawTextW(hdc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        CaptionBoxes boxes = caption_boxes(w, r.width());
        if (!IsRectEmpty(&boxes.close)) {
            HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
            HGDIOBJ old = SelectObject(hdc, pen);
            // The cross is inset 6 pixels on each side, so it spans caption minus 12.
            int x = boxes.close.left + 6, y = boxes.close.top + 6, size = f.caption - 12;
            MoveToEx(hdc, x, y, NULL);
            LineTo(hdc, x + size, y + size);
            MoveToEx(hdc, x + size, y, NULL);
            LineTo(hdc, x, y + size);
            SelectObject(hdc, old);
            DeleteObject(pen);
        }
        if (!IsRectEmpty(&boxes.ok)) {
            HGDIOBJ old_pen = SelectObject(hdc, GetStockObject(WHITE_PEN));
            HGDIOBJ old_brush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
            Rectangle(hdc, boxes.ok.left, boxes.ok.top + 3, boxes.ok.right, boxes.ok.bottom - 3);
            SelectObject(hdc, old_brush);
            SelectObject(hdc, old_pen);
            DrawTextW(hdc, L"OK", -1, &boxes.ok, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    gdi::destroy_dc(hdc);
}

}  // namespace ce::gwes
