#include "gwes/gdi/surface.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace ce::gdi {

namespace {

// A large buffer's whole pages are mapped in one call: faulting them in one by one as the first
// drawing touches them costs twice the processor time (a full-screen bitmap, 375 faults, about
// 6 ms against 3 ms on a virtual machine). Best effort: a kernel without the advice faults them in.
void populate(void *buffer, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Zeroed pixels from calloc: a large buffer comes straight from the kernel, already zero, so its
// pages are touched once, by the first drawing, instead of once more to clear them.
std::unique_ptr<Pixel[], Surface::FreePixels> zeroed_pixels(std::size_t count) {
    std::unique_ptr<Pixel[], Surface::FreePixels> pixels(static_cast<Pixel *>(std::calloc(count ? count : 1, sizeof(Pixel))));
    if (!pixels) throw std::bad_alloc();
    if (constexpr std::size_t kLarge = 64 * 1024; count * sizeof(Pixel) >= kLarge) populate(pixels.get(), count * sizeof(Pixel));
    return pixels;
}

}  // namespace

Surface::Surface(int width, int height)
    : owned_(zeroed_pixels(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)))),
      pixels_(owned_.get()),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_(std::max(width, 0)) {}

void Surface::FreePixels::operator()(Pixel *pixels) const { std::free(pixels); }

Surface Surface::view(Pixel *pixels, int width, int height, int stride) {
    Surface s;
    s.pixels_ = pixels;
    s.width_ = width;
    s.height_ = height;
    s.stride_ = stride;
    return s;
}

Surface::Surface(Surface &&other) noexcept { *this = std::move(other); }

Surface &Surface::operator=(Surface &&other) noexcept {
    if (this == &other) return *this;
    owned_ = std::move(other.owned_);
    pixels_ = std::exchange(other.pixels_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_ = std::exchange(other.stride_, 0);
    if (!mutex_) mutex_ = std::make_unique<SurfaceMutex>();
    return *this;
}

}  // namespace ce::gdi
