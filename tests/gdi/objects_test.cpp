/*
 * Tests how the GDI handles bad handles and object lifetimes. Every call given an unknown,
 * deleted, null or wrong-kind handle must fail. SelectObject returns the object it replaces, and
 * deleting a selected object fails until it is deselected. A bitmap sits in one memory device
 * context at a time, and deleting that context frees it. The file also covers bitmaps made from
 * raw bits, stock and system-colour objects, and setters that return the previous mode or colour.
 */
#include <gtest/gtest.h>

#include <string>

#include "gdi_test_util.h"

namespace ce::gdi {
namespace {

using test::MemoryDc;

TEST(Objects, InvalidHandlesFailCleanly) {
    // A handle never handed out, a deleted one, and handles of the wrong kind.
    HDC deleted = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(deleted));
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    MemoryDc real(2, 2);
    // The four bad handles are: one never handed out, one already deleted, null, and a pen handle
    // of the wrong kind.
    const HDC bad_dcs[] = {reinterpret_cast<HDC>(static_cast<ULONG_PTR>(0x1234)), deleted, nullptr,
                           reinterpret_cast<HDC>(pen)};
    for (HDC bad : bad_dcs) {
        const std::string what = "hdc " + std::to_string(reinterpret_cast<ULONG_PTR>(bad));
        // Clearing the error first shows that ERROR_INVALID_HANDLE comes from this Rectangle call
        // and not from an earlier one.
        SetLastError(0);
        EXPECT_FALSE(Rectangle(bad, 0, 0, 1, 1)) << what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << what;
        EXPECT_FALSE(LineTo(bad, 1, 1)) << what;
        EXPECT_FALSE(MoveToEx(bad, 1, 1, nullptr)) << what;
        EXPECT_EQ(SelectObject(bad, GetStockObject(BLACK_PEN)), nullptr) << what;
        EXPECT_FALSE(BitBlt(bad, 0, 0, 1, 1, real.dc(), 0, 0, SRCCOPY)) << what;
        // The bad handle must also be refused as BitBlt's source.
        EXPECT_FALSE(BitBlt(real.dc(), 0, 0, 1, 1, bad, 0, 0, SRCCOPY)) << what << " as source";
        EXPECT_EQ(GetPixel(bad, 0, 0), CLR_INVALID) << what;
        EXPECT_EQ(SetTextColor(bad, 0), CLR_INVALID) << what;
        EXPECT_EQ(SetBkMode(bad, TRANSPARENT), 0) << what;
        const RECT r{0, 0, 1, 1};
        EXPECT_EQ(FillRect(bad, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0) << what;
        RECT text_rect{0, 0, 10, 10};
        EXPECT_EQ(DrawTextW(bad, L"x", -1, &text_rect, DT_LEFT), 0) << what;
        EXPECT_FALSE(TextOutW(bad, 0, 0, L"x", 1)) << what;
        SIZE size{};
        EXPECT_FALSE(GetTextExtentPoint32W(bad, L"x", 1, &size)) << what;
        EXPECT_EQ(CreateCompatibleBitmap(bad, 1, 1), nullptr) << what;
        EXPECT_FALSE(destroy_dc(bad)) << what;
        if (bad) {
            EXPECT_FALSE(DeleteDC(bad)) << what;
        }
    }
    // A device context handle is a valid handle of the wrong kind here: it cannot be selected,
    // deleted as an object or described.
    const HGDIOBJ bad_objects[] = {reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(0x777)), nullptr, real.dc()};
    for (HGDIOBJ bad : bad_objects) {
        const std::string what = "object " + std::to_string(reinterpret_cast<ULONG_PTR>(bad));
        EXPECT_EQ(SelectObject(real.dc(), bad), nullptr) << what;
        EXPECT_FALSE(DeleteObject(bad)) << what;
        EXPECT_EQ(GetObjectW(bad, 0, nullptr), 0) << what;
    }
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(0x777))), 0u);
    // FillRect fails and returns 0 when no rectangle is given.
    EXPECT_EQ(FillRect(real.dc(), nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0) << "no rectangle";
    DeleteObject(pen);
}

TEST(Objects, SelectReturnsPreviousAndDeleteWaitsForDeselect) {
    MemoryDc canvas(4, 4);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
    HGDIOBJ default_pen = SelectObject(canvas.dc(), pen);
    EXPECT_EQ(default_pen, GetStockObject(BLACK_PEN)) << "a new device context has the black pen";
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen);
    SetLastError(0);
    // DeleteObject fails while the pen is selected, and the pen stays valid.
    EXPECT_FALSE(DeleteObject(pen)) << "selected objects are not deleted";
    EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN)) << "and stay valid";
    // Once the default pen is selected again, the returned pen can be deleted.
    EXPECT_EQ(SelectObject(canvas.dc(), default_pen), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u) << "gone once deleted";
    EXPECT_FALSE(DeleteObject(pen)) << "deleted twice";

    HBRUSH brush = CreateSolidBrush(RGB(9, 8, 7));
    EXPECT_EQ(SelectObject(canvas.dc(), brush), GetStockObject(WHITE_BRUSH)) << "a new device context has the white brush";
    LOGBRUSH described{};
    // GetObjectW returns the number of bytes it wrote, here the whole LOGBRUSH.
    ASSERT_EQ(GetObjectW(brush, sizeof described, &described), static_cast<int>(sizeof described));
    EXPECT_EQ(described.lbColor, RGB(9, 8, 7));
    // Selecting the null brush frees the solid brush for deletion.
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(Objects, BitmapsOfMemoryDcs) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(first);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_MEMDC));
    BITMAP info{};
    HGDIOBJ default_bitmap = GetCurrentObject(first, OBJ_BITMAP);
    ASSERT_TRUE(GetObjectW(default_bitmap, sizeof info, &info));
    // A new memory device context starts with a 1 x 1 bitmap selected.
    EXPECT_EQ(info.bmWidth, 1) << "a new memory device context holds a 1 x 1 bitmap";
    EXPECT_EQ(info.bmHeight, 1);

    HBITMAP bitmap = CreateCompatibleBitmap(first, 5, 3);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(GetObjectW(bitmap, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmHeight, 3);
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(SelectObject(first, bitmap), default_bitmap);
    // Selecting a bitmap into the context that already holds it succeeds and returns that same
    // bitmap.
    EXPECT_EQ(SelectObject(first, bitmap), bitmap) << "selecting it again where it is";
    EXPECT_EQ(GetPixel(first, 4, 2), RGB(0, 0, 0)) << "a new bitmap is black";
    // The bitmap is 5 wide, so x = 5 lies outside it.
    EXPECT_EQ(GetPixel(first, 5, 2), CLR_INVALID) << "the device context is as big as its bitmap";
    // The bitmap is still held by first, so second cannot take it, and deleting it also fails.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr) << "a bitmap is selected into one device context at a time";
    EXPECT_FALSE(DeleteObject(bitmap));

    auto screen = std::make_shared<Surface>(4, 4);
    // This surface device context is made with no clip region.
    HDC window = create_surface_dc(screen, POINT{0, 0}, std::nullopt);
    EXPECT_EQ(GetObjectType(window), static_cast<DWORD>(OBJ_DC));
    // A bitmap compatible with a window's device context can still be created, but it cannot be
    // selected into that context.
    HBITMAP other = CreateCompatibleBitmap(window, 2, 2);
    EXPECT_EQ(SelectObject(window, other), nullptr) << "no bitmap goes into a window's device context";
    EXPECT_EQ(dc_target(window)->surface, screen);
    DeleteObject(other);
    destroy_dc(window);

    // Deleting the device context frees its selections.
    EXPECT_TRUE(DeleteDC(first));
    // Deleting first freed the bitmap. The test expects second's default bitmap to be the same
    // handle as first's.
    EXPECT_EQ(SelectObject(second, bitmap), default_bitmap);
    // The bitmap is deselected first so that the DeleteObject after it can succeed.
    SelectObject(second, default_bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_FALSE(DeleteDC(second));
}

TEST(Objects, CreateBitmapFromBits) {
    // Rows are padded to 16 bits, as the existing comment says; set bits become white 0xffffff and
    // clear bits black.
    const unsigned char mono[] = {0xA0, 0x00, 0x40, 0x00};  // rows of 16 bits: 1010, 0100
    HBITMAP bitmap = CreateBitmap(4, 2, 1, 1, mono);
    ASSERT_NE(bitmap, nullptr);
    const Surface &s = *bitmap_surface(bitmap);
    EXPECT_EQ(s.at(0, 0), 0xffffffu);
    EXPECT_EQ(s.at(1, 0), 0u);
    EXPECT_EQ(s.at(2, 0), 0xffffffu);
    EXPECT_EQ(s.at(1, 1), 0xffffffu);
    EXPECT_EQ(s.at(0, 1), 0u);
    DeleteObject(bitmap);
    // At 32 bits a pixel, the top byte is dropped: 0xff010203 is stored as 0x010203.
    const DWORD pixels[] = {0xff010203, 0x00040506};
    bitmap = CreateBitmap(2, 1, 1, 32, pixels);
    EXPECT_EQ(bitmap_surface(bitmap)->at(0, 0), 0x010203u);
    EXPECT_EQ(bitmap_surface(bitmap)->at(1, 0), 0x040506u);
    DeleteObject(bitmap);
    // A zero width, or 8 bits a pixel, yields no bitmap.
    EXPECT_EQ(CreateBitmap(0, 1, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(1, 1, 1, 8, nullptr), nullptr) << "8 bits a pixel is not made";
}

TEST(Objects, StockObjects) {
    struct Case {
        int index;
        DWORD type;
    };
    for (const Case &c : {Case{WHITE_BRUSH, OBJ_BRUSH}, Case{BLACK_BRUSH, OBJ_BRUSH}, Case{NULL_BRUSH, OBJ_BRUSH},
                          Case{GRAY_BRUSH, OBJ_BRUSH}, Case{WHITE_PEN, OBJ_PEN}, Case{BLACK_PEN, OBJ_PEN},
                          Case{NULL_PEN, OBJ_PEN}, Case{SYSTEM_FONT, OBJ_FONT}, Case{DEFAULT_GUI_FONT, OBJ_FONT}}) {
        HGDIOBJ object = GetStockObject(c.index);
        ASSERT_NE(object, nullptr) << "stock object " << c.index;
        EXPECT_EQ(GetObjectType(object), c.type) << "stock object " << c.index;
        // DeleteObject reports success on a stock object but leaves it in place, and
        // GetStockObject keeps returning the same handle.
        EXPECT_TRUE(DeleteObject(object)) << "deleting a stock object is harmless";
        EXPECT_EQ(GetObjectType(object), c.type) << "stock object " << c.index << " survives DeleteObject";
        EXPECT_EQ(GetStockObject(c.index), object) << "the same object every time";
    }
    EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), GetStockObject(NULL_BRUSH));
    // An index with no stock object, such as 9 or -1, yields null.
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_3DFACE));
    EXPECT_EQ(GetSysColorBrush(99), nullptr);
}

TEST(Objects, ModesAndColoursReturnThePreviousValue) {
    MemoryDc canvas(1, 1);
    EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
    EXPECT_EQ(SetBkMode(canvas.dc(), TRANSPARENT), OPAQUE);
    // An unknown mode is refused with 0, and the previous mode TRANSPARENT stays in place.
    EXPECT_EQ(SetBkMode(canvas.dc(), 7), 0) << "unknown mode";
    EXPECT_EQ(GetBkMode(canvas.dc()), TRANSPARENT);
    // A new device context starts with black text on a white background.
    EXPECT_EQ(SetTextColor(canvas.dc(), 0x00FF2020), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(canvas.dc()), 0x00FF2020u);
    EXPECT_EQ(SetBkColor(canvas.dc(), RGB(1, 1, 1)), RGB(255, 255, 255));
    EXPECT_EQ(GetDeviceCaps(canvas.dc(), BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(canvas.dc(), LOGPIXELSY), 96);
    // RGB packs red into the lowest byte, so 0x004080FF is red 255, green 128 and blue 64.
    EXPECT_EQ(RGB(255, 128, 64), 0x004080FFu);
    EXPECT_EQ(GetRValue(0x004080FF), 255);
    EXPECT_EQ(GetGValue(0x004080FF), 128);
    EXPECT_EQ(GetBValue(0x004080FF), 64);
}

}  // namespace
}  // namespace ce::gdi
