// A key's identity: the id a key gets when it is created, which a program's open handle carries.
// A key deleted and created again by the same name is another key; the two copies of the server's
// registry give every key the same id, so a handle stays good whichever copy answers it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kernel/text.h"
#include "registry/journal.h"
#include "registry/store.h"
#include "server/registry_service.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::registry {
namespace {

constexpr Root kLm = Root::LocalMachine;

std::string u8(std::u16string_view text) { return utf16_to_utf8(text); }

KeyId created(Store &store, std::u16string_view path) {
    KeyId id = 0;
    EXPECT_EQ(store.create_key(kLm, path, nullptr, &id), ERROR_SUCCESS) << u8(path);
    return id;
}

TEST(KeyIdentity, AKeyKeepsItsIdUntilDeletedAndANewKeyOfTheSameNameGetsAnother) {
    struct Case {
        const char *what;
        // changes the store after HKLM\A\B was created with id `before`; returns the id B has then
        std::function<std::optional<KeyId>(Store &)> then;
        bool same;  // whether B is still the key it was
    } cases[] = {
        {"created again", [](Store &s) { return std::optional(created(s, u"A\\B")); }, true},
        {"opened in another case", [](Store &s) { return s.key_id(kLm, u"a\\b\\"); }, true},
        {"a value set and a sibling deleted",
         [](Store &s) {
             s.set_value(kLm, u"A\\B", {u"V", REG_DWORD, {1, 0, 0, 0}});
             created(s, u"A\\C");
             s.delete_key(kLm, u"A\\C");
             return s.key_id(kLm, u"A\\B");
         },
         true},
        {"deleted", [](Store &s) { s.delete_key(kLm, u"A\\B"); return s.key_id(kLm, u"A\\B"); }, false},
        {"deleted and created again",
         [](Store &s) {
             s.delete_key(kLm, u"A\\B");
             return std::optional(created(s, u"A\\B"));
         },
         false},
        {"its parent deleted and the path created again",
         [](Store &s) {
             s.delete_key(kLm, u"A");
             return std::optional(created(s, u"a\\b"));
         },
         false},
    };
    for (const Case &c : cases) {
        Store store;
        KeyId before = created(store, u"A\\B");
        ASSERT_NE(before, 0u);
        std::optional<KeyId> after = c.then(store);
        EXPECT_EQ(after == before, c.same) << c.what << ": B had id " << before << ", then "
                                            << (after ? std::to_string(*after) : "none");
    }
}

TEST(KeyIdentity, IdsAreNeverGivenTwiceAndCopiesGiveTheSameIds) {
    Store store;
    std::vector<KeyId> seen;
    for (int round = 0; round < 3; ++round) {
        seen.push_back(created(store, u"Gone"));
        seen.push_back(created(store, u"Gone\\Child"));
        ASSERT_EQ(store.delete_key(kLm, u"Gone"), ERROR_SUCCESS);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "an id was given to two keys";

    // the server keeps two copies and runs every change on both: they must agree on every id
    Store copy(store);
    Store assigned;
    assigned = store;
    for (Store *s : {&store, &copy, &assigned}) created(*s, u"New\\Key");
    EXPECT_EQ(copy.key_id(kLm, u"New\\Key"), store.key_id(kLm, u"New\\Key"));
    EXPECT_EQ(assigned.key_id(kLm, u"New\\Key"), store.key_id(kLm, u"New\\Key"));
    EXPECT_EQ(copy.key_id(kLm, u"New"), store.key_id(kLm, u"New"));
}

TEST(KeyIdentity, ListingByIndexAndTheKeysInfo) {
    Store store;
    created(store, u"K\\beta");
    created(store, u"K\\Alpha");
    ASSERT_EQ(store.set_value(kLm, u"K", {u"Long name", REG_BINARY, {1, 2, 3, 4, 5, 6}}), ERROR_SUCCESS);
    ASSERT_EQ(store.set_value(kLm, u"K", {u"", REG_SZ, {0x41, 0, 0, 0}}), ERROR_SUCCESS);

    struct Case {
        size_t index;
        uint32_t subkey_error;
        const char *subkey;
        uint32_t value_error;
        const char *value;
    } cases[] = {
        {0, ERROR_SUCCESS, "Alpha", ERROR_SUCCESS, ""},
        {1, ERROR_SUCCESS, "beta", ERROR_SUCCESS, "Long name"},
        {2, ERROR_NO_MORE_ITEMS, "", ERROR_NO_MORE_ITEMS, ""},
        {1000, ERROR_NO_MORE_ITEMS, "", ERROR_NO_MORE_ITEMS, ""},
    };
    for (const Case &c : cases) {
        std::u16string name;
        Value value;
        EXPECT_EQ(store.subkey_at(kLm, u"K", c.index, &name), c.subkey_error) << "subkey " << c.index;
        EXPECT_EQ(u8(name), c.subkey) << "subkey " << c.index;
        EXPECT_EQ(store.value_at(kLm, u"K", c.index, &value), c.value_error) << "value " << c.index;
        EXPECT_EQ(u8(value.name), c.value) << "value " << c.index;
    }
    std::u16string name;
    Value value;
    EXPECT_EQ(store.subkey_at(kLm, u"Missing", 0, &name), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store.value_at(kLm, u"Missing", 0, &value), ERROR_FILE_NOT_FOUND);

    std::optional<KeyInfo> info = store.key_info(kLm, u"K");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subkeys, 2u);
    EXPECT_EQ(info->max_subkey_length, 5u) << "\"Alpha\", without a terminating zero";
    EXPECT_EQ(info->values, 2u);
    EXPECT_EQ(info->max_value_name_length, 9u) << "\"Long name\"";
    EXPECT_EQ(info->max_value_bytes, 6u);
    info = store.key_info(kLm, u"K\\Alpha");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subkeys + info->values + info->max_subkey_length + info->max_value_bytes, 0u);
    EXPECT_FALSE(store.key_info(kLm, u"Missing"));
}

// The server runs each change on one copy, saves, and runs it again on the other: a key created
// in one save keeps its id whichever copy later answers, and a key deleted and created again in
// later saves gets a new one there too.
TEST(KeyIdentity, TheServersTwoCopiesAgreeOnIds) {
    std::string folder = ::testing::TempDir() + "key_identity_test.XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    std::filesystem::path hive = std::filesystem::path(folder) / "registry.reg";
    std::ofstream(hive) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Loaded]\n";
    {
        server::RegistryService service(hive);
        ASSERT_FALSE(service.load());
        auto id_of = [&](std::u16string_view path) {
            return service.read([&](const Store &store) { return store.key_id(kLm, path); });
        };
        // f makes the change; edit is what the journal records of it
        auto change = [&](Edit edit, std::function<uint32_t(Store &)> f) {
            return service.change([&](Store &store) { return server::ChangeResult{f(store), edit}; });
        };
        // a change of a value alone: one more save, after which the other copy answers queries
        auto save_another = [&](uint8_t n) {
            Value value{u"N", REG_DWORD, {n, 0, 0, 0}};
            return change(Edit::set_value(kLm, u"Software", value), [&](Store &s) { return s.set_value(kLm, u"Software", value); });
        };
        std::optional<KeyId> loaded = id_of(u"Software\\Loaded");
        ASSERT_TRUE(loaded);
        KeyId made = 0;
        ASSERT_EQ(change(Edit::create_key(kLm, u"Software\\Made"),
                         [&](Store &s) { return s.create_key(kLm, u"Software\\Made", nullptr, &made); }),
                  ERROR_SUCCESS);
        std::vector<std::optional<KeyId>> made_seen, loaded_seen;
        for (uint8_t save = 0; save < 4; ++save) {
            ASSERT_EQ(save_another(save), ERROR_SUCCESS);
            made_seen.push_back(id_of(u"Software\\Made"));
            loaded_seen.push_back(id_of(u"Software\\Loaded"));
        }
        for (size_t i = 0; i < made_seen.size(); ++i) {
            EXPECT_EQ(made_seen[i], made) << "after save " << i;
            EXPECT_EQ(loaded_seen[i], loaded) << "after save " << i;
        }

        ASSERT_EQ(change(Edit::delete_key(kLm, u"Software\\Made"), [&](Store &s) { return s.delete_key(kLm, u"Software\\Made"); }),
                  ERROR_SUCCESS);
        KeyId again = 0;
        ASSERT_EQ(change(Edit::create_key(kLm, u"Software\\Made"),
                         [&](Store &s) { return s.create_key(kLm, u"Software\\Made", nullptr, &again); }),
                  ERROR_SUCCESS);
        EXPECT_NE(again, made);
        ASSERT_EQ(save_another(9), ERROR_SUCCESS);
        EXPECT_EQ(id_of(u"Software\\Made"), again) << "the other copy gave the key created again another id";
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ce::registry
