/*
 * Tests the registry's text form: export_reg writes REGEDIT4 text, import_reg reads it back and
 * merges it into a Store, ImportPreview bounds an import's growth before it is made, and save_hive
 * and load_hive move that text to and from disk. Most tests judge a Store by its exported text,
 * which is compared across an export, a re-import and a second export. sample_store gives several
 * tests the same small registry, with mixed-case names under two roots. The HiveFile fixture gives
 * each file test a fresh temporary directory and lists its entries to show that no temporary file
 * is left behind.
 */
#include "registry/hive.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/text.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::registry {
namespace {

namespace fs = std::filesystem;

constexpr Root kLm = Root::LocalMachine;

std::string u8(std::u16string_view text) { return utf16_to_utf8(text); }

// Builds the UTF-16LE bytes a REG_SZ holds, low byte first, adding a two-byte zero terminator when
// asked; u"ab" with a terminator gives 61 00 62 00 00 00.
std::vector<uint8_t> le_bytes(std::u16string_view text, bool terminate) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminate) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Gives the bytes 0, 1, 2 and so on, wrapping at 256 through the cast; a count of 30 ends at 0x1d,
// as the wrapped hex case expects.
std::vector<uint8_t> counting(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// Renders a value's name, type and decimal bytes for failure messages.
std::string describe(const Value &value) {
    std::ostringstream out;
    out << "'" << u8(value.name) << "' type " << value.type << " bytes [";
    for (uint8_t b : value.data) out << ' ' << static_cast<int>(b);
    out << " ]";
    return out.str();
}

// Gives a UTF-16LE byte order mark (FF FE) followed by the text, with no terminator, to drive the
// import's UTF-16 path.
std::string utf16le_with_bom(std::string_view utf8) {
    std::string out = "\xFF\xFE";
    for (uint8_t b : le_bytes(utf8_to_utf16(utf8), false)) out += static_cast<char>(b);
    return out;
}

struct FormCase {
    const char *what;
    Value value;
    std::string line;
};

TEST(HiveExport, EachValueFormRoundTrips) {
    // A string is exported as quoted text only when it is terminated UTF-16 with no inner zero,
    // newline or lone surrogate, and every other string falls back to hex(1). A dword uses dword:
    // only at exactly four bytes. Other types give hex(N) with the type number in hex.
    const FormCase cases[] = {
        {"clean string", {u"s", REG_SZ, le_bytes(u"hello world", true)}, R"("s"="hello world")"},
        {"empty string", {u"s", REG_SZ, le_bytes(u"", true)}, R"("s"="")"},
        {"escapes in name and text", {u"a\"b\\", REG_SZ, le_bytes(u"C:\\x \"q\"", true)},
         R"("a\"b\\"="C:\\x \"q\"")"},
        {"Chinese text", {u"标题", REG_SZ, le_bytes(u"触摸屏校准", true)}, R"("标题"="触摸屏校准")"},
        {"astral character", {u"s", REG_SZ, le_bytes(u"\U0001F600", true)}, "\"s\"=\"\U0001F600\""},
        {"default value", {u"", REG_SZ, le_bytes(u"x", true)}, R"(@="x")"},
        {"string without terminator", {u"s", REG_SZ, le_bytes(u"ab", false)}, R"("s"=hex(1):61,00,62,00)"},
        {"string with inner zero", {u"s", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}},
         R"("s"=hex(1):61,00,00,00,62,00,00,00)"},
        {"string of odd length", {u"s", REG_SZ, {'a', 0, 0}}, R"("s"=hex(1):61,00,00)"},
        {"string with newline", {u"s", REG_SZ, le_bytes(u"a\nb", true)}, R"("s"=hex(1):61,00,0a,00,62,00,00,00)"},
        {"string with lone surrogate", {u"s", REG_SZ, le_bytes(u"\xD800", true)}, R"("s"=hex(1):00,d8,00,00)"},
        {"string with no bytes", {u"s", REG_SZ, {}}, R"("s"=hex(1):)"},
        {"expandable string", {u"e", REG_EXPAND_SZ, le_bytes(u"%x", true)}, R"("e"=hex(2):25,00,78,00,00,00)"},
        {"multi-string", {u"m", REG_MULTI_SZ, le_bytes(std::u16string(u"a\0b\0", 4), true)},
         R"("m"=hex(7):61,00,00,00,62,00,00,00,00,00)"},
        {"dword", {u"d", REG_DWORD, {10, 0, 0, 0}}, R"("d"=dword:0000000a)"},
        {"dword all ones", {u"d", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}}, R"("d"=dword:ffffffff)"},
        {"dword of 3 bytes", {u"d", REG_DWORD, {1, 2, 3}}, R"("d"=hex(4):01,02,03)"},
        {"dword of 8 bytes", {u"d", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}}, R"("d"=hex(4):01,00,00,00,00,00,00,00)"},
        {"big-endian dword", {u"d", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}}, R"("d"=hex(5):00,00,00,01)"},
        {"binary", {u"b", REG_BINARY, {0x00, 0xFF, 0x10}}, R"("b"=hex:00,ff,10)"},
        {"empty binary", {u"b", REG_BINARY, {}}, R"("b"=hex:)"},
        {"none", {u"n", REG_NONE, {}}, R"("n"=hex(0):)"},
        {"unknown type", {u"u", 0x12345678u, {1}}, R"("u"=hex(12345678):01)"},
        {"wrapped hex list",
         {u"Long", REG_BINARY, counting(30)},
         "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
         "  16,17,18,19,1a,1b,1c,1d"},
    };
    // Each form must export to the exact line, import back to the identical bytes and re-export
    // unchanged, which shows the form loses nothing.
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        ASSERT_EQ(store.create_key(kLm, u"T", nullptr), ERROR_SUCCESS);
        ASSERT_EQ(store.set_value(kLm, u"T", c.value), ERROR_SUCCESS);
        const std::string text = export_reg(store);
        // A single key's file is the header, a blank line, the section line, the value line and a
        // closing blank line.
        EXPECT_EQ(text, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\T]\n" + c.line + "\n\n");

        Store reloaded;
        auto error = import_reg(reloaded, text);
        ASSERT_FALSE(error) << "line " << error->line << ": " << error->reason;
        Value back;
        ASSERT_EQ(reloaded.query_value(kLm, u"T", c.value.name, &back), ERROR_SUCCESS);
        EXPECT_EQ(back, c.value) << "expected " << describe(c.value) << ", got " << describe(back);
        EXPECT_EQ(export_reg(reloaded), text);
    }
}

// 5000 bytes at three characters each come to about 15000 characters, so keeping lines within 80
// columns needs well over 150 continuation lines, each starting with two spaces.
TEST(HiveExport, LongHexListsStayWithinEightyColumnsAndRoundTrip) {
    Store store;
    ASSERT_EQ(store.create_key(kLm, u"T", nullptr), ERROR_SUCCESS);
    ASSERT_EQ(store.set_value(kLm, u"T", Value{u"big", REG_MULTI_SZ, counting(5000)}), ERROR_SUCCESS);
    const std::string text = export_reg(store);

    std::istringstream lines(text);
    std::string line;
    int continuations = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 80u) << "line too wide: " << line;
        if (line.starts_with("  ")) ++continuations;
    }
    EXPECT_GT(continuations, 150);

    Store reloaded;
    ASSERT_FALSE(import_reg(reloaded, text));
    EXPECT_EQ(export_reg(reloaded), text);
}

// The second path differs in case from the created key, so it reaches the same key, which keeps
// the case it was created with. A path of u"" sets a value on the root itself, and the empty name
// is the default value. must uses EXPECT because the helper returns a value.
Store sample_store() {
    Store store;
    auto must = [](uint32_t result) { EXPECT_EQ(result, ERROR_SUCCESS); };
    must(store.create_key(kLm, u"Software\\b", nullptr));
    must(store.create_key(kLm, u"Software\\A\\Deep", nullptr));
    must(store.set_value(kLm, u"", Value{u"Version", REG_DWORD, {1, 0, 0, 0}}));
    must(store.set_value(kLm, u"software\\B", Value{u"x", REG_BINARY, {1}}));
    must(store.create_key(Root::CurrentUser, u"Control Panel\\Touch", nullptr));
    must(store.set_value(Root::CurrentUser, u"Control Panel\\Touch", Value{u"Z", REG_SZ, le_bytes(u"z", true)}));
    must(store.set_value(Root::CurrentUser, u"Control Panel\\Touch", Value{u"", REG_SZ, le_bytes(u"d", true)}));
    must(store.set_value(Root::CurrentUser, u"Control Panel\\Touch", Value{u"m", REG_DWORD, {2, 0, 0, 0}}));
    return store;
}

// Roots sort by full name, so CURRENT_USER comes before LOCAL_MACHINE. Parent keys appear as empty
// sections, and A comes before b because keys compare without case. Within a key, @ comes first
// and then m before Z. An empty store exports the header alone.
TEST(HiveExport, ParentsFirstSortedWithoutCaseAndDefaultValueFirst) {
    EXPECT_EQ(export_reg(sample_store()),
              "REGEDIT4\n\n"
              "[HKEY_CURRENT_USER\\Control Panel]\n\n"
              "[HKEY_CURRENT_USER\\Control Panel\\Touch]\n"
              "@=\"d\"\n"
              "\"m\"=dword:00000002\n"
              "\"Z\"=\"z\"\n\n"
              "[HKEY_LOCAL_MACHINE]\n"
              "\"Version\"=dword:00000001\n\n"
              "[HKEY_LOCAL_MACHINE\\Software]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\A]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\A\\Deep]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\b]\n"
              "\"x\"=hex:01\n\n");
    EXPECT_EQ(export_reg(Store()), "REGEDIT4\n\n");
}

// A subtree is found without regard to case but printed in its stored case. An existing root with
// no keys gives the header alone, while a missing key gives nullopt.
TEST(HiveExport, OneSubtreeUsesTheStoredCase) {
    const Store store = sample_store();
    EXPECT_EQ(export_reg(store, kLm, u"SOFTWARE\\a"),
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\A]\n\n[HKEY_LOCAL_MACHINE\\Software\\A\\Deep]\n\n");
    EXPECT_EQ(export_reg(store, Root::ClassesRoot, u""), "REGEDIT4\n\n");
    EXPECT_EQ(export_reg(store, kLm, u"Software\\Missing"), std::nullopt);
}

// The file mixes abbreviated roots, spaces and tabs around '=', an upper-case DWORD, continuation
// lines with varied indents and spaced commas, a value deleted under another case, a key created
// and then deleted through its parent, the deletion of a key that never existed, and a padded key
// line with a trailing backslash.
TEST(HiveImport, AcceptsRegeditFilesInEveryEncoding) {
    const std::string file =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; touch panel defaults\r\n"
        "[HKLM\\Drivers\\NRV]\r\n"
        "\"Dll\" = \"nrvusb.dll\"\r\n"
        "@=\"默认\"\r\n"
        "\"Index\"\t=\tDWORD:0000000A\r\n"
        "\"Curve\"=hex(7):61,00,00,00,\\\r\n"
        "    62,00,00,00 , \\\r\n"
        "\t00,00\r\n"
        "\"Gone\"=\"soon\"\r\n"
        "\"GONE\"=-\r\n"
        "[HKEY_LOCAL_MACHINE\\Drivers\\NRV\\Old\\Deeper]\r\n"
        "[-hklm\\drivers\\nrv\\old]\r\n"
        "[-HKLM\\Never\\Existed]\r\n"
        "  [HKCU\\Empty\\]  \r\n";
    const std::string expected =
        "REGEDIT4\n\n"
        "[HKEY_CURRENT_USER\\Empty]\n\n"
        "[HKEY_LOCAL_MACHINE\\Drivers]\n\n"
        "[HKEY_LOCAL_MACHINE\\Drivers\\NRV]\n"
        "@=\"默认\"\n"
        "\"Curve\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
        "\"Dll\"=\"nrvusb.dll\"\n"
        "\"Index\"=dword:0000000a\n\n";
    // Removes every carriage return to make the LF-only variant.
    std::string lf_only;
    for (char c : file) {
        if (c != '\r') lf_only += c;
    }
    const struct {
        const char *what;
        std::string bytes;
    } encodings[] = {
        {"UTF-8 with CRLF", file},
        {"UTF-8 with LF", lf_only},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + file},
        {"UTF-16LE with BOM", utf16le_with_bom(file)},
    };
    // All four encodings must import to the same registry.
    for (const auto &encoding : encodings) {
        Store store;
        auto error = import_reg(store, encoding.bytes);
        ASSERT_FALSE(error) << encoding.what << ": line " << error->line << ": " << error->reason;
        EXPECT_EQ(export_reg(store), expected) << encoding.what;
    }
}

// The import overwrites x under another case of both key and value name and adds an empty binary
// y; keys the file does not mention stay as they were.
TEST(HiveImport, MergesIntoWhatIsThere) {
    Store store = sample_store();
    ASSERT_FALSE(import_reg(store, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\B]\n\"X\"=dword:00000005\n\"y\"=hex:\n"));
    Value out;
    ASSERT_EQ(store.query_value(kLm, u"Software\\b", u"x", &out), ERROR_SUCCESS);
    EXPECT_EQ(u8(out.name), "x") << "an overwritten value keeps its name's case";
    EXPECT_EQ(out.data, (std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_TRUE(store.key_exists(Root::CurrentUser, u"Control Panel\\Touch"));
}

struct ErrorCase {
    const char *what;
    std::string file;
    size_t line;
    std::string reason;  // a part of the expected reason
};

TEST(HiveImport, ReportsTheLineAndReasonOfTheFirstBadEntry) {
    const std::string h = "REGEDIT4\n";
    const std::string key = h + "[HKLM\\K]\n";
    std::string deep = "K";
    // K plus kMaxKeyDepth more names is one level past the limit.
    for (size_t i = 1; i <= kMaxKeyDepth; ++i) deep += "\\k";
    std::string huge_hex = key + "\"v\"=hex:";
    // The loop runs to <=, giving kMaxValueSize + 1 bytes, one over the limit.
    for (size_t i = 0; i <= kMaxValueSize; ++i) huge_hex += "00,";
    const ErrorCase cases[] = {
        {"empty file", "", 1, "header"},
        {"wrong header", "REGEDIT5\n[HKLM\\K]\n", 1, "header"},
        {"header not first", "\nREGEDIT4\n", 1, "header"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0R", 4), 1, "big-endian"},
        {"UTF-16 of odd length", std::string("\xFF\xFER\0E", 5), 1, "odd length"},
        {"value before any key", h + "\n\"a\"=\"b\"\n", 3, "value outside a key"},
        {"value after a deleted key", h + "[-HKLM\\K]\n\"a\"=\"b\"\n", 3, "value outside a key"},
        {"unknown root", h + "[HKEY_FOO\\Bar]\n", 2, "unknown root key 'HKEY_FOO'"},
        {"empty root", h + "[]\n", 2, "unknown root key ''"},
        {"unclosed key", key + "[HKLM\\K\n", 3, "missing ']'"},
        {"leading backslash in key", h + "[HKLM\\\\K]\n", 2, "starts with a backslash"},
        {"empty key name", h + "[HKLM\\A\\\\B]\n", 2, "empty key name"},
        {"key name too long", h + "[HKLM\\" + std::string(256, 'n') + "]\n", 2, "longer than 255"},
        {"key too deep", h + "[HKLM\\" + deep + "]\n", 2, "deeper than 512"},
        {"key path too long", h + "[HKLM\\" + std::string(4097, 'p') + "]\n", 2, "longer than 4096"},
        {"deleting a root", h + "[-HKEY_USERS]\n", 2, "cannot delete a root key"},
        {"bad hex byte", key + "\"a\"=hex:01,zz,02\n", 3, "bad hex byte 'zz'"},
        {"empty hex item", key + "\"a\"=hex:01,,02\n", 3, "bad hex byte ''"},
        {"three-digit hex byte", key + "\"a\"=hex:100\n", 3, "bad hex byte '100'"},
        {"bad byte on a continuation line", key + "\"a\"=hex:01,\\\n  02,\\\n  qq\n", 3, "bad hex byte 'qq'"},
        {"continuation past the end", key + "\"a\"=hex:01,\\\n", 3, "past the end"},
        {"bad hex type", key + "\"a\"=hex(zz):01\n", 3, "bad value type 'hex(zz)'"},
        {"unclosed hex type", key + "\"a\"=hex(7:01\n", 3, "bad value type"},
        {"hex without colon", key + "\"a\"=hex 01\n", 3, "missing ':'"},
        {"bad dword", key + "\"a\"=dword:xyz\n", 3, "bad dword 'xyz'"},
        {"dword of nine digits", key + "\"a\"=dword:000000001\n", 3, "bad dword"},
        {"unterminated value", key + "\"a\"=\"abc\n", 3, "unterminated string"},
        {"unterminated name", key + "\"a=\"abc\"\n", 3, "missing '='"},
        {"name never closed", key + "\"abc\n", 3, "unterminated string"},
        {"unknown escape", key + "\"a\"=\"C:\\Windows\"\n", 3, "bad escape '\\W'"},
        {"text after string", key + "\"a\"=\"b\" junk\n", 3, "after string"},
        {"missing equals", key + "\"a\" \"b\"\n", 3, "missing '='"},
        {"unknown value type", key + "\"a\"=qword:1\n", 3, "unknown value type 'qword:1'"},
        {"unrecognised line", key + "Dll=x\n", 3, "unrecognised line 'Dll=x'"},
        {"invalid UTF-8", key + "\"a\"=\"\xC3\x28\"\n", 3, "invalid UTF-8"},
        {"value name too long", key + "\"" + std::string(16384, 'v') + "\"=hex:\n", 3, "longer than 16383"},
        {"value over 1 MiB", huge_hex, 3, "larger than 1 MiB"},
        {"control character in name", key + "\"a\tb\"=hex:\n", 3, "control character"},
        {"error after good lines", key + "\"a\"=\"b\"\n\n; fine so far\n\"c\"=dword:1g\n", 6, "bad dword '1g'"},
    };
    // Each bad file must be refused with the expected line and a reason that contains the fragment
    // and stays short.
    for (const ErrorCase &c : cases) {
        Store store;
        auto error = import_reg(store, c.file);
        if (!error) {
            ADD_FAILURE() << c.what << ": expected an error on line " << c.line << ", the file was accepted";
            continue;
        }
        EXPECT_EQ(error->line, c.line) << c.what << ": reason '" << error->reason << "'";
        EXPECT_NE(error->reason.find(c.reason), std::string::npos)
            << c.what << ": expected a reason containing '" << c.reason << "', got '" << error->reason << "'";
        EXPECT_LT(error->reason.size(), 120u) << c.what << ": reason too long";
    }
}

// An import judged before it is made: it must never be said to add more than it does (a change that
// fits would be refused), and where it sets values in keys that exist or removes what exists it
// must be said to add nearly what it does (else nothing is refused early).
TEST(ImportPreview, LeastGrowthNeverExceedsWhatTheImportAdds) {
    // 3000 bytes of hex; pop_back drops the trailing comma.
    std::string big = "hex:";
    for (int i = 0; i < 3000; ++i) big += "5a,";
    big.pop_back();
    const std::string h = "REGEDIT4\n";
    struct Case {
        const char *what;
        std::string file;
        bool close;  // values set in keys that exist, or removals: the bound is within the roots' sections
    } cases[] = {
        {"new values in a key that exists", h + "[HKLM\\Software\\b]\n\"new\"=" + big + "\n\"s\"=\"text\"\n", true},
        {"a value replaced by a larger one, named in another case", h + "[HKLM\\Software\\B]\n\"X\"=" + big + "\n", true},
        {"a value replaced by a smaller one", h + "[HKCU\\Control Panel\\Touch]\n\"Z\"=dword:1\n", true},
        {"the same value set twice", h + "[HKLM\\Software\\b]\n\"y\"=" + big + "\n\"y\"=dword:2\n", true},
        {"new keys with values", h + "[HKLM\\New\\Deeper]\n\"v\"=" + big + "\n", false},
        {"a key removed with what is below it", h + "[-HKLM\\Software]\n", true},
        {"a key removed twice, with a key and a value below it",
         h + "[HKLM\\Software\\b]\n\"x\"=-\n[-HKLM\\Software]\n[-HKLM\\software\\b]\n[-HKLM\\SOFTWARE\\]\n", true},
        {"a value removed", h + "[HKCU\\Control Panel\\Touch]\n\"m\"=-\n", true},
        {"a root's last value removed", h + "[HKLM]\n\"Version\"=-\n", true},
        {"set, its key removed, set again smaller",
         h + "[HKLM\\Software\\b]\n\"x\"=" + big + "\n[-HKLM\\Software\\b]\n[HKLM\\Software\\b]\n\"x\"=hex:05\n", false},
        {"removed then set larger", h + "[HKLM\\Software\\b]\n\"x\"=-\n\"x\"=" + big + "\n", false},
    };
    // The preview is parsed and asked for its least growth against the store before the import.
    // Growth is then the change in the exported text's size.
    for (const Case &c : cases) {
        Store store = sample_store();
        const auto before = static_cast<int64_t>(export_reg(store).size());
        auto preview = ImportPreview::parse(c.file);
        ASSERT_TRUE(std::holds_alternative<ImportPreview>(preview)) << c.what << ": " << std::get<ParseError>(preview).reason;
        const int64_t least = std::get<ImportPreview>(preview).least_growth(store);
        ASSERT_FALSE(import_reg(store, c.file)) << c.what;
        const int64_t grew = static_cast<int64_t>(export_reg(store).size()) - before;
        EXPECT_LE(least, grew) << c.what << ": said to add at least " << least << " bytes, added " << grew;
        // a root's section that goes with its last value is taken away at most
        if (c.close) {
            // For the close cases, least may fall short of the real growth by at most 4 * 21 = 84
            // bytes.
            EXPECT_GE(least, grew - 4 * 21) << c.what << ": said to add at least " << least << ", added " << grew;
        }
    }
    // a bad file is refused with the error the import gives
    for (const std::string &file : {h + "[-HKLM\\K]\n\"a\"=\"b\"\n", h + "[HKLM\\K]\n\"a\"=hex:01,zz\n"}) {
        Store store;
        auto preview = ImportPreview::parse(file);
        auto imported = import_reg(store, file);
        ASSERT_TRUE(std::holds_alternative<ParseError>(preview) && imported) << file;
        EXPECT_EQ(std::get<ParseError>(preview).line, imported->line) << file;
        EXPECT_EQ(std::get<ParseError>(preview).reason, imported->reason) << file;
    }
}

TEST(HiveImport, ChangesNothingWhenAnyLineIsBad) {
    Store store = sample_store();
    const std::string before = export_reg(store);
    auto error = import_reg(store,
                            "REGEDIT4\n"
                            "[HKLM\\New\\Key]\n"
                            "\"v\"=dword:00000001\n"
                            "[HKLM\\Software\\b]\n"
                            "\"x\"=hex:02\n"
                            "\"Version\"=-\n"
                            "[-HKEY_CURRENT_USER\\Control Panel]\n"
                            "[HKLM]\n"
                            "\"bad\"=hex:0g\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, 9u);
    EXPECT_EQ(export_reg(store), before);
}

class HiveFile : public testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place, so the string's own buffer is passed and then kept as
    // the directory.
    void SetUp() override {
        std::string name_template = testing::TempDir() + "hive_test.XXXXXX";
        ASSERT_NE(mkdtemp(name_template.data()), nullptr);
        dir_ = name_template;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Lists the file names in the directory, so a test can show that no temporary file is left
    // behind.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
        return names;
    }

    static std::string read(const fs::path &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

// The second save must replace an existing hive. The saved bytes must equal export_reg's output,
// the file must have owner read and write permission only, and loading it must give the same
// registry.
TEST_F(HiveFile, SaveThenLoadGivesTheSameRegistry) {
    const Store store = sample_store();
    const fs::path file = dir_ / "registry.reg";
    std::string error;
    ASSERT_TRUE(save_hive(store, file, &error)) << error;
    ASSERT_TRUE(save_hive(store, file, &error)) << "saving over an existing hive: " << error;
    EXPECT_EQ(entries(), std::set<std::string>{"registry.reg"}) << "a temporary file was left behind";
    EXPECT_EQ(read(file), export_reg(store));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << "the hive is its owner's alone";

    Store loaded;
    auto parse_error = load_hive(file, loaded);
    ASSERT_FALSE(parse_error) << parse_error->line << ": " << parse_error->reason;
    EXPECT_EQ(export_reg(loaded), export_reg(store));
}

TEST_F(HiveFile, LoadReportsUnreadableAndBadFiles) {
    Store store = sample_store();
    const std::string before = export_reg(store);

    auto error = load_hive(dir_ / "missing.reg", store);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, 0u);
    EXPECT_EQ(error->reason, "cannot read: No such file or directory");

    error = load_hive(dir_, store);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, 0u);
    EXPECT_EQ(error->reason, "cannot read: Is a directory");

    // the hive is never read through a link nor from a pipe, which would block the load
    fs::create_symlink(dir_ / "bad.reg", dir_ / "link.reg");
    ::mkfifo((dir_ / "pipe.reg").c_str(), 0600);
    // The link's target does not exist yet at this point; the link is refused for being a link
    // regardless.
    for (const auto &[name, reason] : {std::pair{"link.reg", "cannot read: it is a symbolic link, refused"},
                                       std::pair{"pipe.reg", "cannot read: it is not a regular file"}}) {
        error = load_hive(dir_ / name, store);
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->reason, reason) << name;
    }

    std::ofstream(dir_ / "bad.reg") << "REGEDIT4\n[HKLM\\A]\n\"x\"=dword:zz\n";
    error = load_hive(dir_ / "bad.reg", store);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, 3u) << error->reason;
    EXPECT_EQ(export_reg(store), before);
}

// A save into a missing directory fails with the system's reason; a target that is a directory
// fails with "cannot replace" on one line, and no temporary file is left.
TEST_F(HiveFile, FailedSavesLeaveNothingBehind) {
    std::string error;
    EXPECT_FALSE(save_hive(sample_store(), dir_ / "no" / "such" / "dir.reg", &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    fs::create_directory(dir_ / "taken.reg");
    error.clear();
    EXPECT_FALSE(save_hive(sample_store(), dir_ / "taken.reg", &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "the reason must be one line: " << error;
    EXPECT_EQ(entries(), std::set<std::string>{"taken.reg"}) << "a temporary file was left behind";
}

// The old hive is written first, so the later failed save can be shown to have kept it.
TEST_F(HiveFile, SaveFailingHalfwayKeepsTheOldHive) {
    const fs::path file = dir_ / "registry.reg";
    Store old_store;
    ASSERT_EQ(old_store.create_key(kLm, u"Old", nullptr), ERROR_SUCCESS);
    std::string error;
    ASSERT_TRUE(save_hive(old_store, file, &error)) << error;
    const std::string old_text = read(file);

    // A file size limit makes the write of the bigger hive fail part way through. The child is forked
    // ("fast" style) so that it writes into this test's directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child ignores SIGXFSZ so that passing the 100-byte limit makes the write fail instead of
    // killing the process. It exits with 0 only when the save reports failure, and its stderr must
    // name the write error.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 100;
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string failure;
            bool saved = save_hive(sample_store(), file, &failure);
            std::fprintf(stderr, "%s\n", failure.c_str());
            std::_Exit(saved ? 1 : 0);
        },
        testing::ExitedWithCode(0), "cannot write .*File too large");

    // The old hive's bytes survive intact, and no temporary file is left beside them.
    EXPECT_EQ(read(file), old_text);
    EXPECT_EQ(entries(), std::set<std::string>{"registry.reg"}) << "a temporary file was left behind";
}

}  // namespace
}  // namespace ce::registry
