/*
 * Checks the in-memory registry Store through its public calls: root names, key and value names
 * that ignore case but keep the case they were first written with, sorted listings, exact value
 * bytes, not-found and invalid-parameter results, subtree deletion, and independent copies. Each
 * test builds its own Store, so no state passes between tests. Paths are backslash-separated
 * UTF-16 strings relative to a Root, and the calls report failure through Windows error codes or
 * an empty optional. A key must exist, through create_key, before set_value can write to it, as
 * the not-found cases show.
 */
#include "registry/store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/text.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::registry {
namespace {

// Most tests work under this one root; Root::CurrentUser appears only to show that each root keeps
// its own tree.
constexpr Root kLm = Root::LocalMachine;

// Converts UTF-16 names to UTF-8 so gtest can print them and compare them with narrow literals.
std::string u8(std::u16string_view text) { return utf16_to_utf8(text); }

// Keeps only the names of a value listing, in listing order, so order checks compare plain
// strings.
std::vector<std::string> names_of(const std::vector<Value> &values) {
    std::vector<std::string> names;
    for (const Value &value : values) names.push_back(u8(value.name));
    return names;
}

std::vector<std::string> u8_all(const std::vector<std::u16string> &texts) {
    std::vector<std::string> out;
    for (const auto &text : texts) out.push_back(u8(text));
    return out;
}

// Builds a REG_DWORD value with the number in little-endian byte order; dword(u"v", 0x01020304)
// stores the bytes 04 03 02 01.
Value dword(std::u16string name, uint32_t number) {
    return Value{std::move(name), REG_DWORD,
                 {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                  static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)}};
}

// A root name must match whole, in its long HKEY_ form or its short form, in any case; an unknown
// name, the empty string or a trailing backslash give nullopt.
TEST(RootNames, LongAndShortFormsInAnyCase) {
    struct Case {
        std::u16string_view name;
        std::optional<Root> root;
    } cases[] = {
        {u"HKEY_CLASSES_ROOT", Root::ClassesRoot}, {u"hkcr", Root::ClassesRoot},
        {u"HKEY_CURRENT_USER", Root::CurrentUser}, {u"HkCu", Root::CurrentUser},
        {u"hkey_local_machine", kLm},              {u"HKLM", kLm},
        {u"HKEY_USERS", Root::Users},              {u"HKU", Root::Users},
        {u"HKEY_FOO", std::nullopt},               {u"", std::nullopt},
        {u"HKLM\\", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(root_from_name(c.name), c.root) << "name '" << u8(c.name) << "'";
    }
    EXPECT_EQ(u8(root_name(kLm)), "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(u8(root_name(Root::Users)), "HKEY_USERS");
    // Only 0x80000001 of these three handles maps to a root; the other two give nullopt.
    EXPECT_EQ(root_from_handle(0x80000001u), Root::CurrentUser);
    EXPECT_EQ(root_from_handle(0x80000004u), std::nullopt);
    EXPECT_EQ(root_from_handle(0x7FFFFFFFu), std::nullopt);
}

TEST(Store, KeyNamesAreCaseInsensitiveAndKeepTheirFirstCase) {
    Store store;
    // create_key reports through this out-parameter whether the key was new (Created) or already
    // present (Opened).
    Disposition disposition{};
    ASSERT_EQ(store.create_key(kLm, u"Software\\Nrv", &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, Disposition::Created);
    // The same path in other case finds the existing key instead of adding a second one.
    ASSERT_EQ(store.create_key(kLm, u"SOFTWARE\\nrv", &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, Disposition::Opened);
    // The parent is matched ignoring case, so only Touch is new.
    ASSERT_EQ(store.create_key(kLm, u"software\\NRV\\Touch", &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, Disposition::Created);

    EXPECT_TRUE(store.key_exists(kLm, u"SoftWare\\NrV\\TOUCH"));
    EXPECT_FALSE(store.key_exists(Root::CurrentUser, u"Software")) << "roots must not share keys";
    // stored_path rebuilds the path from the case each key was created with and drops the trailing
    // backslash; "?" would show only if the lookup failed.
    EXPECT_EQ(u8(store.stored_path(kLm, u"SOFTWARE\\NRV\\touch\\").value_or(u"?")), "Software\\Nrv\\Touch");
    // The empty path names the root key itself, so listing it gives the top-level keys.
    EXPECT_EQ(u8_all(store.list_subkeys(kLm, u"").value()), std::vector<std::string>{"Software"});
    EXPECT_EQ(u8_all(store.list_subkeys(kLm, u"software").value()), std::vector<std::string>{"Nrv"});
}

TEST(Store, ListingsComeInCaseInsensitiveOrderWithStoredCase) {
    Store store;
    ASSERT_EQ(store.create_key(kLm, u"K", nullptr), ERROR_SUCCESS);
    // The empty name is the default value, which gets no subkey: with the trailing backslash,
    // "K\\" would name K itself.
    for (std::u16string_view name : {u"b", u"Zeta", u"A", u"", u"\u00C9t\u00E9", u"a2"}) {
        ASSERT_EQ(store.set_value(kLm, u"K", dword(std::u16string(name), 1)), ERROR_SUCCESS);
        if (!name.empty()) {
            ASSERT_EQ(store.create_key(kLm, u"K\\" + std::u16string(name), nullptr), ERROR_SUCCESS);
        }
    }
    // Latin-1 letters fold too, and sort by their folded code unit, after ASCII.
    EXPECT_EQ(names_of(store.list_values(kLm, u"K").value()),
              (std::vector<std::string>{"", "A", "a2", "b", "Zeta", "\u00C9t\u00E9"}));
    // Subkeys sort the same way as values; the lower-case path "k" still finds K.
    EXPECT_EQ(u8_all(store.list_subkeys(kLm, u"k").value()),
              (std::vector<std::string>{"A", "a2", "b", "Zeta", "\u00C9t\u00E9"}));
}

TEST(Store, ValueNamesAreCaseInsensitiveAndKeepTheirFirstCase) {
    Store store;
    ASSERT_EQ(store.create_key(kLm, u"K", nullptr), ERROR_SUCCESS);
    ASSERT_EQ(store.set_value(kLm, u"K", dword(u"Gain", 1)), ERROR_SUCCESS);
    // The key path and the value name both differ in case from the first write, so this must
    // update the existing value rather than add one.
    ASSERT_EQ(store.set_value(kLm, u"k", Value{u"GAIN", REG_BINARY, {9}}), ERROR_SUCCESS);

    Value out;
    ASSERT_EQ(store.query_value(kLm, u"K", u"gAiN", &out), ERROR_SUCCESS);
    // The name keeps the case of the first write although type and data come from the second.
    EXPECT_EQ(u8(out.name), "Gain");
    EXPECT_EQ(out.type, static_cast<uint32_t>(REG_BINARY)) << "the second write must replace type and data";
    EXPECT_EQ(out.data, std::vector<uint8_t>{9});
    // A single entry confirms that Gain and GAIN were folded into one value.
    EXPECT_EQ(store.list_values(kLm, u"K")->size(), 1u);

    // Deletion matches the value name ignoring case, and afterwards a query with the stored
    // spelling finds nothing.
    ASSERT_EQ(store.delete_value(kLm, u"K", u"GAIN"), ERROR_SUCCESS);
    EXPECT_EQ(store.query_value(kLm, u"K", u"Gain", &out), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

// Data is kept as opaque bytes: no terminator is added, no length is checked against the type, and
// unknown type numbers are kept.
TEST(Store, KeepsValueBytesExactly) {
    Store store;
    // The empty path succeeds without creating a new key, so these values sit on the root key
    // itself.
    ASSERT_EQ(store.create_key(kLm, u"", nullptr), ERROR_SUCCESS);
    const std::vector<Value> values = {
        {u"", REG_SZ, {'a', 0, 'b', 0}},       // default value, REG_SZ without its terminating zero
        {u"odd", REG_SZ, {'a', 0, 'b'}},       // odd length
        {u"empty", REG_BINARY, {}},            // no bytes at all
        {u"short", REG_DWORD, {1, 2}},         // a DWORD that is not 4 bytes
        {u"custom", 0x12345678u, {0, 0, 0}},  // unknown type
    };
    for (const Value &value : values) ASSERT_EQ(store.set_value(kLm, u"", value), ERROR_SUCCESS);
    for (const Value &value : values) {
        Value out;
        ASSERT_EQ(store.query_value(kLm, u"", value.name, &out), ERROR_SUCCESS) << u8(value.name);
        // The whole value must come back equal, and the message prints type and size to show which
        // part changed.
        EXPECT_EQ(out, value) << "value '" << u8(value.name) << "' came back with type " << out.type << " and "
                              << out.data.size() << " bytes";
    }
}

TEST(Store, MissingKeysAndValuesGiveFileNotFound) {
    Store store;
    ASSERT_EQ(store.create_key(kLm, u"Here", nullptr), ERROR_SUCCESS);
    Value out;
    // The calls run in array order while the array is built, all against one store; none of them
    // may create anything, so each result is independent of the others.
    struct Case {
        const char *what;
        uint32_t result;
    } cases[] = {
        {"set on missing key", store.set_value(kLm, u"Gone", dword(u"x", 1))},
        {"query on missing key", store.query_value(kLm, u"Gone", u"x", &out)},
        {"query of missing value", store.query_value(kLm, u"Here", u"x", &out)},
        {"query of missing default value", store.query_value(kLm, u"Here", u"", &out)},
        {"delete of missing value", store.delete_value(kLm, u"Here", u"x")},
        {"delete value on missing key", store.delete_value(kLm, u"Gone", u"x")},
        {"delete of missing key", store.delete_key(kLm, u"Here\\Gone")},
        {"delete below missing key", store.delete_key(kLm, u"Gone\\Deeper")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)) << c.what;
    }
    // On a missing key, listings and path lookups give nullopt instead of an error code.
    EXPECT_EQ(store.list_values(kLm, u"Gone"), std::nullopt);
    EXPECT_EQ(store.list_subkeys(kLm, u"Here\\Gone"), std::nullopt);
    EXPECT_EQ(store.stored_path(kLm, u"Gone"), std::nullopt);
    EXPECT_FALSE(store.key_exists(kLm, u"Gone"));
}

TEST(Store, DeleteKeyRemovesTheWholeSubtreeOnly) {
    Store store;
    ASSERT_EQ(store.create_key(kLm, u"A\\B\\C", nullptr), ERROR_SUCCESS);
    ASSERT_EQ(store.create_key(kLm, u"A\\Bee", nullptr), ERROR_SUCCESS);
    ASSERT_EQ(store.set_value(kLm, u"A\\B\\C", dword(u"v", 1)), ERROR_SUCCESS);

    // The path is in lower case with a trailing backslash, so deletion follows the same lookup
    // rules as creation.
    ASSERT_EQ(store.delete_key(kLm, u"a\\b\\"), ERROR_SUCCESS);
    EXPECT_FALSE(store.key_exists(kLm, u"A\\B\\C"));
    EXPECT_FALSE(store.key_exists(kLm, u"A\\B"));
    // Bee starts with the letter B, so deletion must match whole path components rather than
    // string prefixes.
    EXPECT_TRUE(store.key_exists(kLm, u"A\\Bee")) << "a sibling sharing a prefix must survive";
    EXPECT_EQ(store.create_key(kLm, u"A\\B", nullptr), ERROR_SUCCESS);
    // Recreating B must not bring back its deleted child C.
    EXPECT_EQ(store.list_subkeys(kLm, u"A\\B")->size(), 0u) << "a recreated key must start empty";

    // The root key of a Root cannot be deleted, and the refused call leaves its subtree in place.
    EXPECT_EQ(store.delete_key(kLm, u""), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(store.key_exists(kLm, u"A"));
}

TEST(Store, PathAndNameRules) {
    const std::u16string long_name(kMaxKeyNameLength, u'n');
    std::u16string deep;
    // Joins kMaxKeyDepth components with backslashes, giving the deepest path that is accepted.
    for (size_t i = 0; i < kMaxKeyDepth; ++i) deep += i ? u"\\k" : u"k";
    // Adds 240-unit components with their backslash while one more component and a tail still fit,
    // then pads the tail with z up to exactly kMaxKeyPathLength; with 4096 that is sixteen
    // 241-unit pieces (3856 units) plus a 240-unit tail, each component staying under the name
    // limit.
    std::u16string long_path;
    while (long_path.size() + 241 + 240 <= kMaxKeyPathLength) long_path += std::u16string(240, u'p') + u"\\";
    long_path += std::u16string(kMaxKeyPathLength - long_path.size(), u'z');

    struct Case {
        const char *what;
        std::u16string path;
        uint32_t result;
    } cases[] = {
        {"root itself", u"", ERROR_SUCCESS},
        {"trailing backslash", u"A\\B\\", ERROR_SUCCESS},
        {"leading backslash", u"\\A", ERROR_INVALID_PARAMETER},
        {"lone backslash", u"\\", ERROR_INVALID_PARAMETER},
        {"empty name inside", u"A\\\\B", ERROR_INVALID_PARAMETER},
        {"two trailing backslashes", u"A\\\\", ERROR_INVALID_PARAMETER},
        {"255-unit name", long_name, ERROR_SUCCESS},
        {"256-unit name", long_name + u"n", ERROR_INVALID_PARAMETER},
        {"512 levels", deep, ERROR_SUCCESS},
        {"513 levels", deep + u"\\k", ERROR_INVALID_PARAMETER},
        {"4096-unit path", long_path, ERROR_SUCCESS},
        {"4097-unit path", long_path + u"z", ERROR_INVALID_PARAMETER},
        {"control character", u"A\nB", ERROR_INVALID_PARAMETER},
        {"lone surrogate", u"A\xD800", ERROR_INVALID_PARAMETER},
        {"spaces and brackets are fine", u" [a] b ", ERROR_SUCCESS},
    };
    // A fresh store per case keeps an earlier success from making a later path already exist.
    for (const Case &c : cases) {
        Store store;
        EXPECT_EQ(store.create_key(kLm, c.path, nullptr), c.result) << c.what;
        // A refused path must leave no key behind, and set_value must apply the same path rules as
        // create_key.
        EXPECT_EQ(store.key_exists(kLm, c.path), c.result == ERROR_SUCCESS) << c.what;
        EXPECT_EQ(store.set_value(kLm, c.path, dword(u"v", 1)), c.result) << c.what;
    }

    Store store;
    ASSERT_EQ(store.create_key(kLm, u"K", nullptr), ERROR_SUCCESS);
    // Value names have their own limit, kMaxValueNameLength, separate from the key-name limit.
    EXPECT_EQ(store.set_value(kLm, u"K", dword(std::u16string(kMaxValueNameLength, u'v'), 1)), ERROR_SUCCESS);
    EXPECT_EQ(store.set_value(kLm, u"K", dword(std::u16string(kMaxValueNameLength + 1, u'v'), 1)),
              static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
    // A control character in a value name is refused as it is in a key name.
    EXPECT_EQ(store.set_value(kLm, u"K", dword(u"tab\there", 1)), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
    // kMaxValueSize bytes is the largest value accepted; one byte more is refused.
    EXPECT_EQ(store.set_value(kLm, u"K", Value{u"big", REG_BINARY, std::vector<uint8_t>(kMaxValueSize)}),
              ERROR_SUCCESS);
    EXPECT_EQ(store.set_value(kLm, u"K", Value{u"big", REG_BINARY, std::vector<uint8_t>(kMaxValueSize + 1)}),
              static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
}

TEST(Store, CopiesAreIndependent) {
    Store original;
    ASSERT_EQ(original.create_key(kLm, u"A\\B", nullptr), ERROR_SUCCESS);
    ASSERT_EQ(original.set_value(kLm, u"A\\B", dword(u"v", 1)), ERROR_SUCCESS);
    // The copy must duplicate the whole tree; both changes below touch only the copy.
    Store copy = original;
    ASSERT_EQ(copy.set_value(kLm, u"A\\B", dword(u"v", 2)), ERROR_SUCCESS);
    ASSERT_EQ(copy.delete_key(kLm, u"A"), ERROR_SUCCESS);

    Value out;
    ASSERT_EQ(original.query_value(kLm, u"A\\B", u"v", &out), ERROR_SUCCESS);
    // The original still holds 1 although the copy overwrote the value and then deleted its whole
    // subtree.
    EXPECT_EQ(out.data[0], 1) << "changing a copy changed the original";
}

}  // namespace
}  // namespace ce::registry
