// The picture of the pointer's residual error: the screen with an arrow from each touched point to
// where the pointer landed, drawn larger than life so that a few pixels show, coloured by size.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "demo_measure.h"

namespace ce::cli::demo {

// The arrows' magnification: the largest of 1, 2, 5, 10, 20, 50 at which the longest arrow stays
// within most of the distance between neighbouring grid points (1 when even that is too long).
int arrow_scale(const std::vector<PointerSample> &samples, int width, int height, int grid);

// "arrows x5, from each touch to where the pointer landed; under 2 px green, 5 yellow, 10 orange, else red"
std::string error_map_legend(int scale);

// The map of a width x height screen with a caption band below it: `title`, then the legend.
// "" or why it could not be written.
std::string write_error_map(const std::vector<PointerSample> &samples, int width, int height, int grid,
                            const std::string &title, const std::filesystem::path &file);

}  // namespace ce::cli::demo
