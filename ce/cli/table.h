// Text tables for people: every column as wide as its widest cell in display columns, so that rows
// line up in a terminal whatever the script (a CJK character takes two columns, as a terminal
// draws it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ce::cli {

// The columns a terminal gives UTF-8 text, as {fmt} measures it when it pads.
int display_width(std::string_view text);

class Table {
public:
    enum class Align { left, right };
    struct Column {
        std::string heading;
        Align align = Align::left;
    };

    explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}

    // One cell for each column; missing cells are blank.
    void add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

    // The headings' line, then one line a row; two spaces between columns, no spaces at a line's end.
    std::string render() const;

private:
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace ce::cli
