// A 32-bit drawing surface: pixels 0x00RRGGBB (B, G, R, X in memory), rows `stride` pixels apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gwes/gdi/geometry.h"

namespace ce::gdi {

using Pixel = std::uint32_t;

// A lock that other processes take too: the device's screen is shared by every program.
class SharedLock {
public:
    virtual ~SharedLock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Taken while pixels are read or written: the surface's own mutex, then its shared lock if any.
class SurfaceMutex {
public:
    void lock() {
        inner_.lock();
        if (shared_) shared_->lock();
    }
    bool try_lock() {
        if (!inner_.try_lock()) return false;
        if (shared_) shared_->lock();
        return true;
    }
    void unlock() {
        if (shared_) shared_->unlock();
        inner_.unlock();
    }
    void share_with(std::shared_ptr<SharedLock> shared) { shared_ = std::move(shared); }

private:
    std::mutex inner_;
    std::shared_ptr<SharedLock> shared_;
};

class Surface {
public:
    // Owns width x height pixels, all black.
    Surface(int width, int height);
    // Views memory owned elsewhere (the device's framebuffer); it must outlive the surface.
    static Surface view(Pixel *pixels, int width, int height, int stride);

    Surface(Surface &&other) noexcept;
    Surface &operator=(Surface &&other) noexcept;
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;
    ~Surface() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    // In pixels.
    int stride() const { return stride_; }
    Rect bounds() const { return {0, 0, width_, height_}; }

    Pixel *row(int y) { return pixels_ + static_cast<std::ptrdiff_t>(y) * stride_; }
    const Pixel *row(int y) const { return pixels_ + static_cast<std::ptrdiff_t>(y) * stride_; }
    Pixel at(int x, int y) const { return row(y)[x]; }
    void set(int x, int y, Pixel p) { row(y)[x] = p; }

    // Held while pixels are read or written through a device context, so threads that draw into
    // one surface (the screen) take turns.
    SurfaceMutex &mutex() const { return *mutex_; }

    struct FreePixels {
        void operator()(Pixel *pixels) const;
    };

private:
    Surface() = default;

    std::unique_ptr<Pixel[], FreePixels> owned_;
    Pixel *pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::unique_ptr<SurfaceMutex> mutex_ = std::make_unique<SurfaceMutex>();
};

// COLORREF is 0x00BBGGRR; surfaces hold 0x00RRGGBB.
constexpr Pixel pixel_from_colorref(std::uint32_t c) {
    return ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu);
}
constexpr std::uint32_t colorref_from_pixel(Pixel p) {
    return ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
}

}  // namespace ce::gdi
