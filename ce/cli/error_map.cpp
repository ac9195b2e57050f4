/*
 * Draws the pointer's error map as a PNG. The screen area gets a background, a frame and grey
 * crosses at the calibration's four targets. Each sample then becomes a dot at its touch and an
 * arrow, magnified by arrow_scale, toward where the pointer landed, coloured by the error's band.
 * A caption band below holds the title and legend. Painter clips to the screen area, so arrows
 * never reach the caption.
 */
#include "error_map.h"

#include <algorithm>
#include <cmath>

#include "demo_pen.h"
#include "gwes/gdi/gdi.h"
#include "gwes/gdi/png.h"

namespace ce::cli::demo {

namespace {

// The title is written at height + 18 and the legend at height + 37, both inside this band.
constexpr int kCaptionBand = 44;
constexpr gdi::Pixel kBackground = 0x202428, kFrame = 0x606870, kTarget = 0x808890, kText = 0xF0F0F0;
// Tried from largest to smallest; the first that fits wins.
constexpr int kScales[] = {50, 20, 10, 5, 2, 1};
// The longest arrow may cover this share of the distance between neighbouring grid points.
constexpr double kArrowRoom = 0.8;

struct Band {
    double below;  // errors under this many pixels
    gdi::Pixel colour;
};
// Checked in order, so the first band above the error decides: 3 px is not under 2 but is under 5,
// so yellow; 10 px or more is red.
constexpr Band kBands[] = {{2, 0x60D060}, {5, 0xE8D040}, {10, 0xFF9030}};
constexpr gdi::Pixel kLargeError = 0xFF5050;

gdi::Pixel colour_of(double error) {
    for (const Band &band : kBands)
        if (error < band.below) return band.colour;
    return kLargeError;
}

// Paints within the screen's part of the picture only, so that arrows stay out of the caption.
class Painter {
public:
    Painter(gdi::Surface &surface, int width, int height) : surface_(surface), width_(width), height_(height) {}

    void dot(double x, double y, double radius, gdi::Pixel colour) {
        // Walks the disc's bounding square and keeps each pixel whose centre lies within the
        // radius.
        for (int py = static_cast<int>(std::floor(y - radius)); py <= static_cast<int>(std::ceil(y + radius)); ++py)
            for (int px = static_cast<int>(std::floor(x - radius)); px <= static_cast<int>(std::ceil(x + radius)); ++px)
                if (std::hypot(px - x, py - y) <= radius) set(px, py, colour);
    }

    void line(double x0, double y0, double x1, double y1, double radius, gdi::Pixel colour) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        // Two dots per pixel of length, so they overlap into a solid stroke: a length of 10 gives
        // 20 steps and 21 dots. A zero length still gives one step.
        const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, radius, colour);
        }
    }

    void cross(int x, int y, int arm, gdi::Pixel colour) {
        line(x - arm, y, x + arm, y, 0.5, colour);
        line(x, y - arm, x, y + arm, 0.5, colour);
    }

    void arrow(double x0, double y0, double x1, double y1, gdi::Pixel colour) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        // An arrow under a pixel long is skipped; the dot at the touch still shows it.
        if (length < 1) return;
        line(x0, y0, x1, y1, 1.0, colour);
        // The head is at most 10 px or 40% of the shaft. `back` points from the tip toward the
        // tail, and the two barbs turn 0.45 rad either side of it.
        const double head = std::min(10.0, length * 0.4), back = std::atan2(y0 - y1, x0 - x1);
        for (double turn : {-0.45, 0.45})
            line(x1, y1, x1 + head * std::cos(back + turn), y1 + head * std::sin(back + turn), 1.0, colour);
    }

private:
    void set(int x, int y, gdi::Pixel colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) surface_.set(x, y, colour);
    }

    gdi::Surface &surface_;
    int width_, height_;
};

}  // namespace

int arrow_scale(const std::vector<PointerSample> &samples, int width, int height, int grid) {
    // For 800x480 with grid 5: 0.9*480/4 = 108, so the room is 86.4. A largest error of 3 px fails
    // x50 (150) and fits x20 (60).
    const double spacing = grid > 1 ? 0.9 * std::min(width, height) / (grid - 1) : std::min(width, height) / 2.0;
    const double largest = summarize(samples).largest;
    for (int scale : kScales)
        if (largest * scale <= spacing * kArrowRoom) return scale;
    return 1;
}

std::string error_map_legend(int scale) {
    return "arrows x" + std::to_string(scale) +
           ", from each touch to where the pointer landed; under 2 px green, 5 yellow, 10 orange, else red";
}

std::string write_error_map(const std::vector<PointerSample> &samples, int width, int height, int grid,
                            const std::string &title, const std::filesystem::path &file) {
    // Guards against a zero or negative size.
    width = std::max(width, 1), height = std::max(height, 1);
    gdi::Surface map(width, height + kCaptionBand);
    // The frame lines the outer columns and the top row, and the screen's last row separates it
    // from the caption.
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            map.set(x, y, (x == 0 || y == 0 || x == width - 1 || y == height - 1) ? kFrame : kBackground);
    Painter painter(map, width, height);
    // the calibration's four targets, where its computation is exact
    for (int tx : {width / 4, width * 3 / 4})
        for (int ty : {height / 4, height * 3 / 4}) painter.cross(tx, ty, 6, kTarget);
    const int scale = arrow_scale(samples, width, height, grid);
    for (const PointerSample &s : samples) {
        const gdi::Pixel colour = colour_of(s.error());
        painter.dot(s.touched.x, s.touched.y, 3, colour);
        painter.arrow(s.touched.x, s.touched.y, s.touched.x + scale * (s.landed.x - s.touched.x),
                      s.touched.y + scale * (s.landed.y - s.touched.y), colour);
    }
    TextPen pen(map);
    pen.write(8, height + 18, title, 14, kText);
    pen.write(8, height + 37, error_map_legend(scale) + "; grey crosses: the calibration's targets", 12, kText);
    std::string error;
    // "" on success, else the reason write_png gave.
    return gdi::write_png(map, file, &error) ? "" : error;
}

}  // namespace ce::cli::demo
