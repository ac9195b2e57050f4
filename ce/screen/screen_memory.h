// The device's screen, shared by the server and every program: a sealed memory file of the server
// that none can shrink or grow, so no mapping of it ever loses its pages. The root's "screen" is a
// link to the server's descriptor of it (/proc/PID/fd/N), through which programs map it. It holds the framebuffer (32-bit 0x00RRGGBB pixels) and, under one process-shared lock, the
// visible region of each top-level window, so that a program drawing into a window never paints
// over a window that lies above it, whichever process that window belongs to.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gwes/gdi/region.h"
#include "protocol/socket.h"

namespace ce::screen {

constexpr uint32_t kMagic = 0x4E525653;  // "NRVS"
constexpr uint32_t kMaxWindows = 256;
constexpr uint32_t kMaxRects = 64;

struct ScreenRect {
    int32_t left, top, right, bottom;
};

struct VisibleEntry {
    uint32_t hwnd;
    uint32_t count;
    ScreenRect rects[kMaxRects];
};

struct Header {
    uint32_t magic;
    uint32_t width;
    uint32_t height;
    uint32_t stride;  // bytes per row
    uint64_t pixels_offset;
    pthread_mutex_t lock;  // robust and process-shared
    uint32_t window_count;
    VisibleEntry windows[kMaxWindows];
    // Counts changes of what the screen shows, for viewers that wait on it (a futex word), and
    // how many wait now, so that drawing costs no system call while nobody watches.
    uint32_t changes;
    uint32_t change_waiters;
};

class ScreenMemory {
public:
    // The server makes the memory, its pages reserved, and publishes it at link; programs map what
    // the link leads to, only if it is such a sealed memory.
    static std::unique_ptr<ScreenMemory> create(const std::filesystem::path &link, int width, int height,
                                                std::string *error);
    static std::unique_ptr<ScreenMemory> open(const std::filesystem::path &link, std::string *error);

    // A mapping of size bytes at base, unmapped at the end; fd, when given, is kept open as long.
    ScreenMemory(protocol::UniqueFd fd, void *base, size_t size);
    ScreenMemory(const ScreenMemory &) = delete;
    ScreenMemory &operator=(const ScreenMemory &) = delete;
    ~ScreenMemory();

    // Read once when mapped: another process writing the shared header never moves our drawing.
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    uint32_t *pixels() const;

    // Held while drawing into windows and while the window layout changes.
    class Lock {
    public:
        explicit Lock(const ScreenMemory &screen);
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
        ~Lock();

    private:
        pthread_mutex_t *mutex_;
    };

    // What the screen shows changed: its pixels, the pointer or the front window. Wakes those
    // blocked in wait_change. Const: the count lives in the shared file, not in this object.
    void mark_changed() const;
    uint32_t changes() const;
    // Blocks while changes() is still `seen`, and returns it. It may return early with the same
    // count, so callers wait in a loop with their own reason to stop.
    uint32_t wait_change(uint32_t seen) const;

    // Under the lock. A window not in the table has nothing visible.
    gdi::Region visible_region(uint32_t hwnd) const;
    // Under the lock: replaces the whole table.
    void set_visible_regions(const std::vector<std::pair<uint32_t, gdi::Region>> &regions);

private:
    Header &header() const { return *static_cast<Header *>(base_); }
    protocol::UniqueFd fd_;  // the server's: the link names it
    void *base_;
    size_t size_;
    int width_ = 0, height_ = 0, stride_ = 0;
    size_t pixels_offset_ = 0;
};

}  // namespace ce::screen
