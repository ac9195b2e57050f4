// The registry's journal as a boot reads it: the batches the hive lacks, whether the journal was
// written against this hive, against the hive a fold wrote just before a crash, or another one; a
// record cut short dropped. And the size of the hive's text the store keeps without writing it.
#include "registry/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "registry/hive.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::registry {
namespace {

constexpr Root kLm = Root::LocalMachine;

// Packs the number little-endian into the four data bytes, so 0x01020304 becomes {4, 3, 2, 1}.
Value dword(std::u16string name, uint32_t number) {
    return {std::move(name), REG_DWORD, {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)}};
}

// Each test gets a fresh folder from mkdtemp, which TearDown removes, and the journal file lives
// inside it.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string folder = ::testing::TempDir() + "journal_test.XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place in the string's buffer, so afterwards
        // folder holds the created path; a null return means no folder exists and the test stops.
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        dir_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path file() const { return dir_ / "registry.journal"; }
    std::string bytes() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Truncates first, so each case's journal is exactly the given text and nothing is left of the
    // one before.
    void write(const std::string &text) const { std::ofstream(file(), std::ios::binary | std::ios::trunc) << text; }
    // The message after << is evaluated only when the expectation fails, so std::get<std::string>
    // is read only when the variant holds an error; std::get<Recovery> then throws, and gtest
    // reports that as a failure.
    Recovery recovered(const HiveIdentity &hive) const {
        auto result = recover(file(), hive);
        EXPECT_TRUE(std::holds_alternative<Recovery>(result)) << std::get<std::string>(result);
        return std::get<Recovery>(result);
    }

    std::filesystem::path dir_;
};

// Lists the batch seqs in the order recovery returned them, for comparison with the expected
// vectors.
std::vector<uint64_t> seqs(const Recovery &recovery) {
    std::vector<uint64_t> out;
    for (const Batch &batch : recovery.batches) out.push_back(batch.seq);
    return out;
}

TEST_F(JournalTest, ABootFindsTheBatchesItsHiveLacks) {
    const HiveIdentity hive = identify("REGEDIT4\n\n"), folded = identify("REGEDIT4\n\n[HKEY_USERS\\x]\n\n"),
                       other = identify("REGEDIT4\n\n; edited\n");
    const std::vector<Edit> edits[] = {
        {Edit::create_key(kLm, u"Software\\J"), Edit::set_value(kLm, u"Software\\J", dword(u"A", 1))},
        {Edit::set_value(kLm, u"Software\\J", {u"Bin", REG_BINARY, std::vector<uint8_t>(70000, 7)})},
        {Edit::delete_value(kLm, u"Software\\J", u"A"), Edit::import("REGEDIT4\n\n[HKEY_USERS\\x]\n")},
    };
    {
        // The scope ends the journal before bytes() reads the file.
        Journal journal(file());
        // restart and append give nothing back on success, so each one is asserted false; the
        // journal starts at seq 5.
        ASSERT_FALSE(journal.restart(hive, 5, {}));
        ASSERT_FALSE(journal.append(encode_batch(5, edits[0])));
        ASSERT_FALSE(journal.append(encode_batch(6, edits[1])));
        // The fold mark comes after batch 6 and names folded, so recovering against folded keeps
        // only what follows it: batch 7.
        ASSERT_FALSE(journal.append(encode_fold_mark(6, folded)));
        ASSERT_FALSE(journal.append(encode_batch(7, edits[2])));
    }
    const std::string whole = bytes();
    // Used for the expected torn counts. Cutting 3 bytes leaves last_record - 3 bytes of a partial
    // record, and breaking the final checksum byte leaves the whole record of last_record bytes
    // torn.
    const size_t last_record = encode_batch(7, edits[2]).size();
    struct Case {
        const char *what;
        std::string journal;
        HiveIdentity hive;
        std::vector<uint64_t> batches;
        bool foreign;
        size_t torn;
    } cases[] = {
        {"the hive it was written against: every batch", whole, hive, {5, 6, 7}, false, 0},
        {"the hive a fold wrote before the journal was replaced: the batches after the mark", whole, folded, {7}, false, 0},
        {"another hive: refused", whole, other, {5, 6, 7}, true, 0},
        {"the last record cut short", whole.substr(0, whole.size() - 3), hive, {5, 6}, false, last_record - 3},
        {"the last record's checksum broken", whole.substr(0, whole.size() - 1) + "!", hive, {5, 6}, false, last_record},
        {"only the header", whole.substr(0, 32), hive, {}, false, 0},
    };
    // A foreign journal still yields every batch, flagged, and the flag is only set for it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(c.journal);
        Recovery recovery = recovered(c.hive);
        EXPECT_TRUE(recovery.found);
        EXPECT_EQ(seqs(recovery), c.batches);
        EXPECT_EQ(recovery.foreign, c.foreign);
        EXPECT_EQ(recovery.torn_bytes, c.torn);
        // Only the 32-byte header-only journal read against its own hive counts as bare.
        EXPECT_EQ(recovery.bare, c.journal.size() == 32 && c.hive == hive) << "a bare journal is one to go on with";
        // With no batches, next_seq falls back to the restart's 5; otherwise it is the last seq
        // plus one, e.g. {5, 6} gives 7.
        EXPECT_EQ(recovery.next_seq, c.batches.empty() ? 5u : c.batches.back() + 1);
    }
    // the batches come back as they went in, and make the same registry again
    write(whole);
    Recovery recovery = recovered(hive);
    // Replaying the recovered batches on an empty store must give the same export as applying the
    // original edits directly; apply returns 0 on success.
    Store replayed, direct;
    for (const auto &batch : edits)
        for (const Edit &edit : batch) ASSERT_EQ(apply(direct, edit), 0u);
    for (const Batch &batch : recovery.batches)
        for (const Edit &edit : batch.edits) ASSERT_EQ(apply(replayed, edit), 0u);
    EXPECT_EQ(export_reg(replayed), export_reg(direct));
    EXPECT_FALSE(replayed.key_exists(kLm, u"Software\\J\\A"));
    // The key comes from the import inside batch 7.
    EXPECT_TRUE(replayed.key_exists(Root::Users, u"x"));

    // Text that is not a journal comes back as an error string, while a missing file gives a
    // Recovery with found false.
    write("not a journal at all, but long enough to hold a header");
    EXPECT_TRUE(std::holds_alternative<std::string>(recover(file(), hive)));
    std::filesystem::remove(file());
    EXPECT_FALSE(recovered(hive).found);
}

// A failed append leaves the file as it was: a bound on the file's size makes the write fail.
TEST_F(JournalTest, AFailedAppendLeavesNothingBehind) {
    Journal journal(file());
    ASSERT_FALSE(journal.restart(identify(""), 1, {}));
    ASSERT_FALSE(journal.append(encode_batch(1, {Edit::create_key(kLm, u"Software\\A")})));
    const std::string before = bytes();
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
    // process. Both the handler and the limit are put back before the result is checked.
    auto former_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit former{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &former), 0);
    rlimit bound = former;
    bound.rlim_cur = before.size() + 10;  // part of the record fits
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &bound), 0);
    auto failed = journal.append(encode_batch(2, {Edit::create_key(kLm, u"Software\\Longer\\Name")}));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &former), 0);
    ::signal(SIGXFSZ, former_handler);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("File too large"), std::string::npos) << *failed;
    // The part of the record that fit was not left in the file.
    EXPECT_EQ(bytes(), before);
    ASSERT_FALSE(journal.append(encode_batch(3, {Edit::create_key(kLm, u"Software\\C")})));
    // Seq 2 never landed, so 3 follows 1 directly.
    EXPECT_EQ(seqs(recovered(identify(""))), (std::vector<uint64_t>{1, 3}));
}

// The size the store keeps of its text is the size of the text, whatever the changes.
TEST(StoreTextSize, IsTheSizeOfTheExportAfterEveryChange) {
    Store store;
    // A fixed seed makes every run take the same 2000 steps.
    std::mt19937 random(7);
    const std::u16string keys[] = {u"Software", u"Software\\A", u"Software\\A\\Deep", u"Software\\b", u"System\\设置"};
    const Root roots[] = {Root::LocalMachine, Root::CurrentUser, Root::Users};
    for (int step = 0; step < 2000; ++step) {
        Root root = roots[random() % 3];
        const std::u16string &key = keys[random() % 5];
        // One name in four is empty, the key's default value; the rest are one letter a to f. Half
        // then get a quote and backslash prefix, which the export must escape.
        std::u16string name = random() % 4 == 0 ? u"" : std::u16string(1, char16_t(u'a' + random() % 6));
        if (random() % 2) name = u"\"Q\\" + name;
        switch (random() % 6) {
        case 0:
            store.create_key(root, key, nullptr);
            break;
        case 1:
            // One time in three the path is empty, so the value goes on the root itself.
            store.set_value(root, random() % 3 ? key : u"", dword(name, static_cast<uint32_t>(random())));
            break;
        case 2:
            store.set_value(root, random() % 3 ? key : u"", {name, REG_BINARY, std::vector<uint8_t>(random() % 90, 0xA5)});
            break;
        case 3:
            store.set_value(root, key, {name, REG_SZ, {'h', 0, 'i', 0, 0, 0}});
            break;
        case 4:
            store.delete_value(root, random() % 3 ? key : u"", name);
            break;
        case 5:
            if (random() % 4 == 0) store.delete_key(root, key);
            break;
        }
        // The kept size must equal the full export's length after every step, including steps that
        // failed or changed nothing.
        ASSERT_EQ(export_size(store), export_reg(store).size()) << "after step " << step;
    }
    // A copied store must carry the size along, and an import that deletes a subtree and adds a
    // key must keep it right.
    Store copy(store);
    EXPECT_EQ(export_size(copy), export_reg(store).size());
    ASSERT_FALSE(import_reg(copy, "REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\Software]\n[HKEY_USERS\\New]\n\"x\"=dword:1\n"));
    EXPECT_EQ(export_size(copy), export_reg(copy).size());
}

}  // namespace
}  // namespace ce::registry
