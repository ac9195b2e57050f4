// cedev's text tables: columns as wide as their widest cell in display columns, so that Chinese
// texts (two columns a character) line up with Latin ones.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "json.h"
#include "table.h"

namespace ce::cli {
namespace {

TEST(Table, DisplayWidthCountsWideCharactersTwice) {
    struct Case {
        std::string text;
        int width;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"é", 1},              // two bytes, one column
        {"设置", 4},           // six bytes, two wide characters
        {"NRVTouch 设置", 13},
        {"右键延时(秒):", 13},  // wide text with ASCII punctuation
        {"ｘ", 2},             // a fullwidth Latin letter
    };
    for (const Case &c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Table, ColumnsLineUpByDisplayWidth) {
    Table table({{"ID", Table::Align::right}, {"TEXT"}, {"CLASS"}});
    table.add({"-1", "右键延时(秒):", "STATIC"});
    table.add({"1006", "98", "EDIT"});
    table.add({"7", "", "PROBECHILD"});
    const std::vector<std::string> lines = lines_of(table.render());
    ASSERT_EQ(lines.size(), 4u) << table.render();
    EXPECT_EQ(lines[0], "  ID  TEXT           CLASS");
    EXPECT_EQ(lines[1], "  -1  右键延时(秒):  STATIC") << "the wide text fills 13 columns, not 19 bytes";
    EXPECT_EQ(lines[2], "1006  98             EDIT");
    EXPECT_EQ(lines[3], "   7                 PROBECHILD") << "an empty cell is padded like any other";
    // every row's CLASS starts in the heading's column, counted in display columns
    const char *classes[] = {"CLASS", "STATIC", "EDIT", "PROBECHILD"};
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(display_width(lines[i].substr(0, lines[i].rfind(classes[i]))), 21) << lines[i];
}

TEST(Table, NoSpacesAtALinesEndAndMissingCellsAreBlank) {
    Table table({{"NAME"}, {"DATA"}});
    table.add({"only a name"});
    table.add({"x", "1"});
    EXPECT_EQ(table.render(), "NAME         DATA\nonly a name\nx            1\n");
}

TEST(Json, SharedShapes) {
    EXPECT_EQ(hex_json(0xF2808).dump(), R"("0x000f2808")");
    EXPECT_EQ(hex_json(0xFFFFFFFF).dump(), R"("0xffffffff")");
    EXPECT_EQ(point_json(-3, 480).dump(), R"({"x":-3,"y":480})");
    EXPECT_EQ(json_document().dump(), R"({"version":1})");
    const std::uint8_t bytes[] = {0x00, 0x0a, 0xff};
    EXPECT_EQ(hex_digits(bytes), "000aff");
    EXPECT_EQ(hex_digits({}), "");
}

}  // namespace
}  // namespace ce::cli
