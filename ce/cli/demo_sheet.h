// The contact sheet: every step's screenshot as a thumbnail with its caption, a band of rows for each
// panel profile wrapped within 1920 pixels, so that a screen shows its width, in one PNG.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ce::cli::demo {

struct SheetTile {
    std::filesystem::path picture;  // a PNG; a missing one leaves its place empty
    std::string caption;            // "03 calibrate"
    std::string verdict;            // "ok 4.10 s"
    bool passed = false;
};

struct SheetRow {
    std::string label;
    std::vector<SheetTile> tiles;
};

// "" or why the sheet could not be written.
std::string write_contact_sheet(const std::vector<SheetRow> &rows, const std::filesystem::path &file);

}  // namespace ce::cli::demo
