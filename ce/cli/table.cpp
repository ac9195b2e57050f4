#include "table.h"

#include <algorithm>

#include <fmt/format.h>

namespace ce::cli {

int display_width(std::string_view text) {
    // {fmt} pads a string to a width by its own measure of it; asking it for a width the text cannot
    // reach shows that measure, so that the columns below agree with the padding to the column.
    const size_t room = text.size() * 2 + 1;
    const size_t padded = fmt::formatted_size("{:<{}}", text, room);
    return static_cast<int>(room - (padded - text.size()));
}

std::string Table::render() const {
    std::vector<int> widths;
    for (const Column &column : columns_) widths.push_back(display_width(column.heading));
    for (const auto &row : rows_)
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], display_width(row[i]));

    std::string out;
    auto line = [&](auto cell_of) {
        std::string text;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const std::string_view cell = cell_of(i);
            if (i) text += "  ";
            if (columns_[i].align == Align::right)
                text += fmt::format("{:>{}}", cell, widths[i]);
            else
                text += fmt::format("{:<{}}", cell, widths[i]);
        }
        text.erase(text.find_last_not_of(' ') + 1);
        out += text + "\n";
    };
    line([&](size_t i) { return std::string_view(columns_[i].heading); });
    for (const auto &row : rows_)
        line([&](size_t i) { return i < row.size() ? std::string_view(row[i]) : std::string_view(); });
    return out;
}

}  // namespace ce::cli
