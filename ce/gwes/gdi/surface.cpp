#include "gwes/gdi/surface.h"

#include <utility>

namespace ce::gdi {

Surface::Surface(int width, int height)
    : owned_(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), 0u),
      pixels_(owned_.data()),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_(std::max(width, 0)) {}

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
    // A vector's buffer survives the move, so a pointer into it stays good.
    owned_ = std::move(other.owned_);
    pixels_ = std::exchange(other.pixels_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_ = std::exchange(other.stride_, 0);
    if (!mutex_) mutex_ = std::make_unique<SurfaceMutex>();
    return *this;
}

}  // namespace ce::gdi
