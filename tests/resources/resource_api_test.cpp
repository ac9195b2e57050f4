// The Win32 resource calls over this test program's own resources (test.rc).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gwes/gdi/gdi.h"
#include "gwes/resources/icon.h"
#include "gwes/resources/version_info.h"
#include "afxres.h"
#include "kernel/text.h"
#include "resource.h"
#include "windows.h"

namespace {

// What test.rc's files hold: make_test_images.py draws every pixel from its position.
std::uint32_t rgb_at(int x, int y) {
    // Pixel (1, 2) gives r 50, g 140 and b 24, so 0x328C18; each channel wraps through the & 0xFF.
    const std::uint32_t r = (x * 40 + 10) & 0xFF, g = (y * 60 + 20) & 0xFF, b = ((x + y) * 7 + 3) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

// length counts UTF-16 units, not bytes, and the text needs no terminator.
std::string utf8(const WCHAR *text, int length) {
    return ce::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t *>(text), static_cast<std::size_t>(length)));
}

// Returns empty when the resource is not found, otherwise a copy of the SizeofResource bytes from
// the locked data.
std::vector<std::uint8_t> resource_bytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    const auto *data = static_cast<const std::uint8_t *>(LockResource(LoadResource(module, found)));
    return std::vector<std::uint8_t>(data, data + SizeofResource(module, found));
}

// A dialog template read the way the dialog manager reads one, classic or extended.
struct Item {
    DWORD style, ex_style;
    int x, y, cx, cy;
    DWORD id;
    std::string window_class;  // "#128" for an ordinal
    std::string text;
};
struct Dialog {
    bool extended = false;
    DWORD style = 0, ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string title, face;
    int point_size = 0;
    std::vector<Item> items;
};

// Reads little-endian units in order from the start of the template; a read past the end yields 0
// but still advances, so a short template ends the loops instead of reading outside the vector.
class TemplateReader {
public:
    explicit TemplateReader(const std::vector<std::uint8_t> &bytes) : bytes_(bytes) {}
    WORD word() {
        WORD w = 0;
        if (at_ + 2 <= bytes_.size()) w = static_cast<WORD>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return w;
    }
    DWORD dword() {
        // Low word first, then the high word shifted up by 16.
        const DWORD low = word();
        return low | (static_cast<DWORD>(word()) << 16);
    }
    std::string text() {
        std::u16string out;
        // Stops at a 0 terminator or once the position has passed the end.
        for (WORD w = word(); w != 0 && at_ <= bytes_.size(); w = word()) out.push_back(static_cast<char16_t>(w));
        return ce::utf16_to_utf8(out);
    }
    // A leading 0xFFFF marks an ordinal, whose next word comes back as "#n"; a lone 0 word comes
    // back as empty text.
    std::string text_or_ordinal() {
        if (at_ + 2 <= bytes_.size() && bytes_[at_] == 0xFF && bytes_[at_ + 1] == 0xFF) {
            word();
            // appended, not "#" + std::to_string(...): GCC 12 at -O3 warns about that falsely (-Wrestrict)
            return std::string("#").append(std::to_string(word()));
        }
        return text();
    }
    // Rounds the position up to a multiple of 4: 42 becomes 44, 44 stays.
    void align() { at_ = (at_ + 3) & ~std::size_t{3}; }

private:
    // Held by reference, so the vector must outlive the reader.
    const std::vector<std::uint8_t> &bytes_;
    std::size_t at_ = 0;
};

Dialog read_dialog(const std::vector<std::uint8_t> &bytes) {
    TemplateReader r(bytes);
    Dialog d;
    const DWORD first = r.dword();
    // An extended template starts with version 1 and then 0xFFFF, which read as one little-endian
    // dword is 0xFFFF0001; a classic one starts with its style.
    d.extended = first == 0xFFFF0001;
    if (d.extended) {
        // The extended form stores help id, ex_style, style in that order; the classic form stores
        // style, then ex_style.
        r.dword();  // help id
        d.ex_style = r.dword();
        d.style = r.dword();
    } else {
        d.style = first;
        d.ex_style = r.dword();
    }
    const int count = r.word();
    // Going through short keeps negative coordinates negative.
    d.x = static_cast<short>(r.word());
    d.y = static_cast<short>(r.word());
    d.cx = static_cast<short>(r.word());
    d.cy = static_cast<short>(r.word());
    // These templates are expected to name no menu and no class of their own.
    EXPECT_EQ(r.text_or_ordinal(), "") << "menu";
    EXPECT_EQ(r.text_or_ordinal(), "") << "window class";
    d.title = r.text();
    if (d.style & 0x40) {  // DS_SETFONT
        d.point_size = r.word();
        // Weight (a word) plus italic and character set (a byte each) fill the one dword skipped
        // here.
        if (d.extended) r.dword();  // weight, italic, character set
        d.face = r.text();
    }
    for (int i = 0; i < count; ++i) {
        // Each item starts on a 4-byte boundary, counted from the template's start.
        r.align();
        Item item{};
        if (d.extended) {
            r.dword();  // help id
            item.ex_style = r.dword();
            item.style = r.dword();
        } else {
            item.style = r.dword();
            item.ex_style = r.dword();
        }
        item.x = static_cast<short>(r.word());
        item.y = static_cast<short>(r.word());
        item.cx = static_cast<short>(r.word());
        item.cy = static_cast<short>(r.word());
        // An id is a dword in the extended form and a word in the classic one, so an extended
        // static's id reads back as 0xFFFFFFFF.
        item.id = d.extended ? r.dword() : r.word();
        item.window_class = r.text_or_ordinal();
        item.text = r.text_or_ordinal();
        // Only the creation data's length word is read.
        r.word();  // creation data
        d.items.push_back(item);
    }
    return d;
}

TEST(Resources, MessageDialogTemplateHasTheClassicFormAndExactStyles) {
    const std::vector<std::uint8_t> bytes = resource_bytes(NULL, MAKEINTRESOURCEW(IDD_MYMSG), RT_DIALOG);
    // Stops before read_dialog would turn an empty buffer into a dialog of zeros.
    ASSERT_FALSE(bytes.empty()) << "dialog 104 not found, error " << GetLastError();
    const Dialog d = read_dialog(bytes);
    EXPECT_FALSE(d.extended);
    EXPECT_EQ(d.style, 0x80C808C0u);
    EXPECT_EQ(d.ex_style, 0u);
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.cx, d.cy}), (std::vector<int>{240, 180, 159, 59}));
    EXPECT_EQ(d.title, "MyMsg");
    EXPECT_EQ(d.point_size, 10);
    EXPECT_EQ(d.face, "MS Sans Serif");
    struct Want {
        DWORD id, style;
        const char *window_class, *text;
        int x, y, cx, cy;
    };
    // Class ordinals 128 and 130 are the predefined button and static classes.
    const Want want[] = {
        {IDOK, 0x50010001, "#128", "OK", 33, 38, 38, 13},
        {IDCANCEL, 0x50010000, "#128", "Cancel", 94, 38, 38, 13},
        {1001, 0x50020200, "#130", "", 10, 11, 139, 22},
    };
    ASSERT_EQ(d.items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Item &got = d.items[i];
        EXPECT_EQ(got.id, want[i].id) << "control " << i;
        EXPECT_EQ(got.style, want[i].style) << "control " << got.id << " style 0x" << std::hex << got.style;
        EXPECT_EQ(got.window_class, want[i].window_class) << "control " << got.id;
        EXPECT_EQ(got.text, want[i].text) << "control " << got.id;
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.cx, got.cy}), (std::vector<int>{want[i].x, want[i].y, want[i].cx, want[i].cy}))
            << "control " << got.id;
    }
}

TEST(Resources, ExtendedDialogKeepsChineseTextsAndTheCaptionOkStyle) {
    // A missing template reads as zeros and then fails the extended check and the item count.
    const Dialog d = read_dialog(resource_bytes(NULL, MAKEINTRESOURCEW(IDD_SETTINGS), RT_DIALOG));
    EXPECT_TRUE(d.extended);
    EXPECT_EQ(d.style, 0x90C808C0u);
    EXPECT_EQ(d.ex_style, 0x80040000u);
    EXPECT_EQ(d.title, "NRVTouch 设置");
    EXPECT_EQ(d.face, "宋体");
    ASSERT_EQ(d.items.size(), 5u);
    EXPECT_EQ(d.items[0].style, 0x50812002u) << "edit: border, tab stop, ES_RIGHT, ES_NUMBER";
    EXPECT_EQ(d.items[1].window_class, "msctls_updown32");
    EXPECT_EQ(d.items[1].style, 0x50000036u) << "up-down: UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS";
    EXPECT_EQ(d.items[2].text, "#131") << "a bitmap static names its bitmap by ordinal";
    EXPECT_EQ(d.items[2].style & 0x1F, 0xEu) << "SS_BITMAP";
    EXPECT_EQ(d.items[2].id, 0xFFFFFFFFu);
    EXPECT_EQ(d.items[3].text, "右键延时(秒):");
    EXPECT_EQ(d.items[4].text, "校准(&C)");
}

TEST(Resources, FindResourceByOrdinalStringAndLanguage) {
    const HMODULE self = GetModuleHandleW(NULL);
    struct Case {
        const char *what;
        HMODULE module;
        LPCWSTR name, type;
        DWORD size;   // 0: not found
        DWORD error;  // when not found
    };
    // Dialog 104 is reached through NULL, the program's own handle and the "#104" string form,
    // each with data size 162.
    const Case cases[] = {
        {"dialog by id", NULL, MAKEINTRESOURCEW(IDD_MYMSG), RT_DIALOG, 162, 0},
        {"the program's own module handle", self, MAKEINTRESOURCEW(IDD_MYMSG), RT_DIALOG, 162, 0},
        {"\"#104\" for the ordinal", NULL, L"#104", L"#5", 162, 0},
        {"string name", NULL, L"NAMED", RT_RCDATA, 6, 0},
        {"string names ignore case", NULL, L"Named", RT_RCDATA, 6, 0},
        {"bitmap", NULL, MAKEINTRESOURCEW(IDB_BANNER), RT_BITMAP, 88, 0},
        {"icon group", NULL, MAKEINTRESOURCEW(IDR_MAINFRAME), RT_GROUP_ICON, 34, 0},
        {"unknown name", NULL, MAKEINTRESOURCEW(999), RT_DIALOG, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"unknown type", NULL, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(99), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"another module", reinterpret_cast<HMODULE>(0x1234), MAKEINTRESOURCEW(IDD_MYMSG), RT_DIALOG, 0,
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Case &c : cases) {
        // Cleared first, so the error checked comes from this case's call.
        SetLastError(0);
        HRSRC found = FindResourceW(c.module, c.name, c.type);
        if (c.size == 0) {
            EXPECT_EQ(found, nullptr) << c.what;
            EXPECT_EQ(GetLastError(), c.error) << c.what;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.what << ": error " << GetLastError();
        EXPECT_EQ(SizeofResource(c.module, found), c.size) << c.what;
        EXPECT_NE(LockResource(LoadResource(c.module, found)), nullptr) << c.what;
    }

    // The string table block 1 is in Chinese and in English; without a language the device's comes first.
    HRSRC any = FindResourceW(NULL, MAKEINTRESOURCEW(1), RT_STRING);
    HRSRC chinese = FindResourceExW(NULL, RT_STRING, MAKEINTRESOURCEW(1), MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
    HRSRC english = FindResourceExW(NULL, RT_STRING, MAKEINTRESOURCEW(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(chinese, nullptr);
    ASSERT_NE(english, nullptr);
    // Without a language, block 1 resolves to the handle FindResourceExW gives for Chinese
    // (simplified).
    EXPECT_EQ(any, chinese);
    EXPECT_NE(english, chinese);
    // The dialog is found without a language above but not under 0x0409, so this fails with a
    // language error rather than a name error.
    EXPECT_EQ(FindResourceExW(NULL, RT_DIALOG, MAKEINTRESOURCEW(IDD_MYMSG), 0x0409), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));

    SetLastError(0);
    // The address of a local int is a pointer no find ever returned.
    int not_a_resource = 0;
    EXPECT_EQ(SizeofResource(NULL, reinterpret_cast<HRSRC>(&not_a_resource)), 0u) << "a handle that is no resource";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LoadResource(NULL, NULL), nullptr);
}

TEST(Resources, LoadStringCopiesTruncatesAndTerminates) {
    struct Case {
        UINT id;
        int buffer;  // characters
        int result;
        const char *text;
    };
    // A buffer of n characters takes at most n-1 of them plus the terminator: IDS_HELLO has 5, so
    // a buffer of 6 takes all, 5 takes 4 and 1 takes none.
    const Case cases[] = {
        {IDS_HELLO, 100, 5, "你好，世界"},
        {IDS_HELLO, 6, 5, "你好，世界"},
        {IDS_HELLO, 5, 4, "你好，世"},
        {IDS_HELLO, 1, 0, ""},
        {IDS_LONG, 100, 14, "Seventeen: 一二三"},
        {IDS_ENGLISH_ONLY, 100, 12, "English only"},
        {AFX_IDP_PARSE_INT, 100, 24, "Please enter an integer."},
        {AFX_IDP_PARSE_INT_RANGE, 100, 42, "Please enter an integer between %1 and %2."},
        {2, 100, 0, ""},    // a free slot of an existing block
        {500, 100, 0, ""},  // no such block
    };
    for (const Case &c : cases) {
        // One slot more than the stated size, all 0x7777, lets the test see both the terminator
        // and any write past nBufferMax.
        std::vector<WCHAR> buffer(static_cast<std::size_t>(c.buffer) + 1, 0x7777);
        SetLastError(0);
        const int got = LoadStringW(NULL, c.id, buffer.data(), c.buffer);
        EXPECT_EQ(got, c.result) << "string " << c.id << " into " << c.buffer;
        EXPECT_EQ(utf8(buffer.data(), got), c.text) << "string " << c.id << " into " << c.buffer;
        EXPECT_EQ(buffer[static_cast<std::size_t>(got)], 0) << "terminator of string " << c.id << " into " << c.buffer;
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.buffer)], 0x7777) << "wrote past the buffer of " << c.buffer;
        // A free slot of an existing block and a missing block both report the name as not found.
        if (c.id == 2 || c.id == 500) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << c.id;
        }
    }

    const WCHAR *inside = nullptr;
    // With nBufferMax 0 the buffer receives a pointer into the resource's text instead of a copy,
    // and the result is its length, so the text is read with that length.
    ASSERT_EQ(LoadStringW(NULL, IDS_HELLO, reinterpret_cast<LPWSTR>(&inside), 0), 5);
    EXPECT_EQ(utf8(inside, 5), "你好，世界") << "nBufferMax 0 points into the resource";

    SetLastError(0);
    // A null buffer with a nonzero size is refused with an error.
    EXPECT_EQ(LoadStringW(NULL, IDS_HELLO, NULL, 10), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Resources, LoadBitmapGivesExactPixelsInEveryRowOrder) {
    struct Case {
        const char *what;
        int id, width, height;
    };
    const Case cases[] = {
        {"24 bits, bottom-up, padded rows", IDB_BANNER, 5, 3},
        {"24 bits, top-down", IDB_TOP_DOWN, 3, 2},
        {"32 bits", IDB_BITS32, 2, 2},
    };
    for (const Case &c : cases) {
        HBITMAP bitmap = LoadBitmapW(NULL, MAKEINTRESOURCEW(c.id));
        ASSERT_NE(bitmap, nullptr) << c.what << ": error " << GetLastError();
        auto surface = ce::gdi::bitmap_surface(bitmap);
        ASSERT_TRUE(surface) << c.what;
        ASSERT_EQ(surface->width(), c.width) << c.what;
        ASSERT_EQ(surface->height(), c.height) << c.what;
        // Every pixel is compared, so a flipped row order or misread padding shows as wrong
        // colours; the 5-pixel 24-bit rows take 15 bytes and one byte of padding.
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(surface->at(x, y), rgb_at(x, y)) << c.what << " at " << x << "," << y;
        }
        EXPECT_TRUE(DeleteObject(bitmap)) << c.what;
    }
    SetLastError(0);
    // Id 104 names a dialog, so the bitmap lookup reports the name as not found.
    EXPECT_EQ(LoadBitmapW(NULL, MAKEINTRESOURCEW(IDD_MYMSG)), nullptr) << "a dialog id is no bitmap";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Resources, LoadIconPicksTheLargeImageAndSharesItsHandle) {
    HICON icon = LoadIconW(NULL, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(icon, nullptr) << "error " << GetLastError();
    EXPECT_EQ(LoadIconW(NULL, MAKEINTRESOURCEW(IDR_MAINFRAME)), icon) << "the same icon, the same handle";
    auto pixels = ce::resources::icon_pixels(icon);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, 32);
    ASSERT_EQ(pixels->height, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Alpha rises with x, from 0x80 at x 0 to 0x9F at x 31; the colour channels come from
            // rgb_at.
            const std::uint32_t want = (static_cast<std::uint32_t>(0x80 + x) << 24) | rgb_at(x, y);
            // ASSERT stops at the first wrong pixel instead of reporting up to 1024.
            ASSERT_EQ(pixels->argb[static_cast<std::size_t>(y) * 32 + x], want) << "icon pixel " << x << "," << y;
        }
    }
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_TRUE(ce::resources::icon_pixels(icon)) << "a shared icon outlives DestroyIcon";
    SetLastError(0);
    EXPECT_EQ(LoadIconW(NULL, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Resources, VersionResourceReadsBack) {
    const std::vector<std::uint8_t> bytes = resource_bytes(NULL, MAKEINTRESOURCEW(1), RT_VERSION);
    auto parsed = ce::resources::parse_version_info(bytes);
    ASSERT_TRUE(std::holds_alternative<ce::resources::VersionInfo>(parsed)) << std::get<std::string>(parsed);
    const auto &info = std::get<ce::resources::VersionInfo>(parsed);
    ASSERT_TRUE(info.fixed);
    EXPECT_EQ(ce::resources::version_text(info.fixed->file_version_ms, info.fixed->file_version_ls), "1.0.0.1");
    EXPECT_EQ(info.fixed->os, 0x50000u);
    ASSERT_EQ(info.tables.size(), 1u);
    std::string all;
    // Pairs are joined in the table's order, so their order is checked as well as their content.
    for (const auto &[name, value] : info.tables[0].strings) all += ce::utf16_to_utf8(name) + "=" + ce::utf16_to_utf8(value) + ";";
    EXPECT_EQ(all, "CompanyName=NORVO;FileDescription=资源测试;FileVersion=5.0.0.1;InternalName=resource_tests;"
                   "ProductName=NRVTouch;ProductVersion=5.0.0.1;");
}

}  // namespace
