/*
 * Tests write_png and read_png against files in a temporary directory that is made for each test
 * and removed afterwards. The checks cover an exact round trip, writing a surface that views
 * outside memory through its stride, and error strings that name the file at fault.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gwes/gdi/gdi.h"
#include "gwes/gdi/png.h"

namespace ce::gdi {
namespace {

class PngTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name joins the run's random seed with the test's name, which keeps each
        // test's files apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("gdi_png_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(PngTest, RoundTripKeepsEveryPixel) {
    Surface picture(37, 11);
    for (int y = 0; y < 11; ++y) {
        // Each channel stays within a byte: x * 7 is at most 252, y * 23 at most 230, and x ^ y
        // below 64.
        for (int x = 0; x < 37; ++x) picture.set(x, y, static_cast<Pixel>((x * 7) << 16 | (y * 23) << 8 | (x ^ y)));
    }
    const auto file = dir_ / "shot.png";
    std::string error;
    ASSERT_TRUE(write_png(picture, file, &error)) << error;
    // A finished write leaves no ".partial" file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "shot.png.partial"));
    const auto back = read_png(file, &error);
    ASSERT_TRUE(back.has_value()) << error;
    ASSERT_EQ(back->width(), 37);
    ASSERT_EQ(back->height(), 11);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 37; ++x) {
            ASSERT_EQ(back->at(x, y), picture.at(x, y)) << "pixel (" << x << "," << y << ")";
        }
    }
}

TEST_F(PngTest, ViewedMemoryIsWrittenByItsStride) {
    std::vector<Pixel> memory(4 * 3, 0xdeadbeef);
    // The view is 2 pixels wide over rows 4 pixels apart, so the two filler pixels at the end of
    // each row must not reach the file.
    Surface view = Surface::view(memory.data(), 2, 3, 4);
    for (int y = 0; y < 3; ++y) {
        view.set(0, y, 0x00102030);
        view.set(1, y, 0x00405060);
    }
    // The error pointer may be null.
    ASSERT_TRUE(write_png(view, dir_ / "view.png", nullptr));
    const auto back = read_png(dir_ / "view.png");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width(), 2);
    EXPECT_EQ(back->at(1, 2), 0x00405060u);
}

TEST_F(PngTest, FailuresSayWhy) {
    std::string error;
    EXPECT_FALSE(read_png(dir_ / "missing.png", &error).has_value());
    EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
    std::ofstream(dir_ / "junk.png") << "not a picture";
    EXPECT_FALSE(read_png(dir_ / "junk.png", &error).has_value());
    EXPECT_NE(error.find("junk.png"), std::string::npos) << error;
    // Writing into directories that do not exist fails, and the error names the file.
    EXPECT_FALSE(write_png(Surface(2, 2), dir_ / "no" / "such" / "dir.png", &error));
    EXPECT_NE(error.find("dir.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace ce::gdi
