/*
 * Tests the global rule table against a real database and real rule files. The fixture gives a
 * test an empty program folder and a message recorder, and the tests then add, modify, delete,
 * import or load rules and compare the answer, the messages, the record in memory, the stored row
 * and the file in the POS folder. A rule's file is found through the rule's name, so a rename has
 * to change the record, the row and the file together. Calling Reset and then InitFromDB makes a
 * test read what was stored and not what was still in memory.
 */
#include "tests/support/pos_fixture.h"
#include "tests/support/temp_db.h"
#include "tests/support/pump.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace {

std::vector<BYTE> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so a shorter case leaves no tail of the longer one written to the same path
// before it.
void WriteAll(const std::filesystem::path& p, const std::vector<BYTE>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes the low byte first, the order of the numbers in a rule file: 513 becomes 01 02 00 00.
void Put(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

RULE_PARAM Rule(LONG id, const char* name) {
    RULE_PARAM r;
    r.RuleID = id;
    strncpy(r.RuleName, name, sizeof r.RuleName);
    r.Used = 1;
    return r;
}

// The message handler is a plain function pointer and can carry no state, so the ids are gathered
// in a global that SetUp clears for each test.
std::vector<int> g_messages;
void CollectMessage(int id, const char*) {
    g_messages.push_back(id);
}

class PosRuleTableTest : public ::testing::Test {
protected:
    // The home member is constructed before SetUp runs, so the database is already open here.
    void SetUp() override {
        ASSERT_TRUE(home.ready);
        g_messages.clear();
        SetPosMessageHandler(&CollectMessage);
        g_PosRuleTable.InitFromDB(); // false while the table is empty
    }
    // Runs before the home member is destroyed, so no message of the clean-up reaches the
    // recorder.
    void TearDown() override { SetPosMessageHandler(nullptr); }
    bool Add(const RULE_PARAM& r, const PosRuleItemList& items, const POS_DATA_BUF* raw = nullptr,
             const POS_DATA_BUF* filtered = nullptr) {
        return g_PosRuleTable.AddRule(PosRuleArgs{&r, items, raw, filtered}) == ConfigStatus::Ok;
    }
    ConfigStatus Modify(const RULE_PARAM& r, const PosRuleItemList& items) {
        return g_PosRuleTable.ModifyRule(PosRuleArgs{&r, items, nullptr, nullptr});
    }
    PosHome home;
    const PosRuleItemList markers = {Item(POS_ITEM_START, "S"), Item(POS_ITEM_END, "E")};
};

TEST_F(PosRuleTableTest, FileRoundTripsByteForByte) {
    POS_DATA_BUF raw, filtered;
    InitPosDataBuf(&raw);
    InitPosDataBuf(&filtered);
    memcpy(raw.Text, "\x02S 1 E\r\n", 8);
    raw.Length = 8;
    memcpy(filtered.Text, "S 1 E", 5);
    filtered.Length = 5;
    // The items mix marker, replacement and line break types with a type 7, which has to survive
    // the trip like the others. The replacement item carries two texts, the rest just a search
    // text.
    PosRuleItemList items = {Item(3, "S"), Item(2, "1", "one"), Item(0, "\r\n"), Item(4, "E"),
                             Item(7, "odd")};
    const RULE_PARAM r = Rule(g_PosRuleTable.GetFreeID(), "shop 1 ");
    ASSERT_TRUE(Add(r, items, &raw, &filtered));
    // The name keeps its trailing blank, and so does its file.
    const std::vector<BYTE> file = ReadAll(home.RuleFile("shop 1 "));
    EXPECT_EQ(file, CPosRuleTable::BuildRuleFile(items, &raw, &filtered));
    // The count takes 4 bytes, each of the five items 12 for its type and two lengths, and the
    // item texts 1+1+3+2+1+3 = 11. The samples add 4+8 and 4+5, which makes 96 bytes in all.
    EXPECT_EQ(file.size(), 4 + 5 * 12 + 1 + 1 + 3 + 2 + 1 + 3 + 4 + 8 + 4 + 5u);

    PosRuleItemList loaded;
    POS_DATA_BUF raw2, filtered2;
    ASSERT_TRUE(g_PosRuleTable.LoadRule(r.RuleID, &loaded, &raw2, &filtered2));
    ASSERT_EQ(loaded.size(), items.size());
    // The whole structures are compared, so the bytes behind a text must match as well as the text
    // itself; a loader that left them unset would fail here.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(memcmp(&loaded[i], &items[i], sizeof items[i]), 0) << i;
    EXPECT_EQ(memcmp(&raw2, &raw, sizeof raw), 0);
    EXPECT_EQ(memcmp(&filtered2, &filtered, sizeof filtered), 0);
    EXPECT_EQ(CPosRuleTable::BuildRuleFile(loaded, &raw2, &filtered2), file);

    // Without sample buffers only the items are read; a second load appends.
    ASSERT_TRUE(g_PosRuleTable.LoadRule(r.RuleID, &loaded, nullptr, nullptr));
    EXPECT_EQ(loaded.size(), 2 * items.size());
    // With no items and no samples, the item count and the two sample lengths remain, 4 bytes
    // each.
    EXPECT_EQ(CPosRuleTable::BuildRuleFile({}, nullptr, nullptr).size(), 12u);
}

TEST_F(PosRuleTableTest, MalformedFilesAreRefusedWhole) {
    // Follows the layout of an item in the file: type, replacement length and text, then search
    // length and text. The replacement comes first, so len1 belongs to it and len2 to the search
    // text.
    auto item = [](std::vector<BYTE>& f, DWORD type, DWORD len1, DWORD len2) {
        Put(f, type);
        Put(f, len1);
        f.insert(f.end(), len1, 'r');
        Put(f, len2);
        f.insert(f.end(), len2, 's');
    };
    // Puts the item count in front and the two samples behind whatever the items function writes.
    // The count n is independent of the items really written, which lets a case lie about it.
    auto file = [&](DWORD n, std::function<void(std::vector<BYTE>&)> items, DWORD r, DWORD f,
                    size_t extra = 0) {
        std::vector<BYTE> out;
        Put(out, n);
        items(out);
        Put(out, r);
        out.insert(out.end(), r, 'x');
        Put(out, f);
        out.insert(out.end(), f, 'y');
        out.insert(out.end(), extra, 0);
        return out;
    };
    // One item without replacement and with a 2-byte search text, then samples of 3 and 2 bytes: 4
    // + 14 + 7 + 6 = 31 bytes. The truncated case below drops the last of them.
    const std::vector<BYTE> good = file(
        1, [&](auto& f) { item(f, 3, 0, 2); }, 3, 2);
    struct Bad {
        const char* name;
        std::vector<BYTE> bytes;
    };
    std::vector<BYTE> truncated = good;
    truncated.resize(good.size() - 1);
    // Each entry breaks one rule of the format, with lengths one past the limit where there is
    // one. In the case with too few items, the two zero sample lengths could pass for the type and
    // first length of a second item, but then nothing is left for its second length.
    const std::vector<Bad> bad = {
        {"empty", {}},
        {"shorter than the count", {1, 0}},
        {"count beyond the cap", file(
                                     0x7FFFFFFF, [](auto&) {}, 0, 0)},
        {"more items than present", file(
                                        2, [&](auto& f) { item(f, 3, 0, 2); }, 0, 0)},
        {"replacement longer than 512", file(
                                            1, [&](auto& f) { item(f, 2, 513, 1); }, 0, 0)},
        {"search text longer than 512", file(
                                            1, [&](auto& f) { item(f, 1, 0, 513); }, 0, 0)},
        {"line break longer than 256", file(
                                           1, [&](auto& f) { item(f, 0, 0, 257); }, 0, 0)},
        {"length that wraps around", file(
                                         1,
                                         [&](auto& f) {
                                             // The text would begin at offset 12, and 12 +
                                             // 0xFFFFFFFF is 11 in 32 bits, so a bounds check that
                                             // adds the two would let it pass. The item helper
                                             // can't be used, as it would really insert that many
                                             // bytes.
                                             Put(f, 3);
                                             Put(f, 0xFFFFFFFF);
                                         },
                                         0, 0)},
        {"raw sample beyond 32767", file(
                                        0, [](auto&) {}, 32768, 0)},
        {"filtered sample beyond 32767", file(
                                             0, [](auto&) {}, 0, 40000)},
        {"truncated filtered sample", truncated},
        {"bytes after the filtered sample", file(
                                                1, [&](auto& f) { item(f, 3, 0, 2); }, 3, 2, 1)},
    };
    const RULE_PARAM r = Rule(0, "bad");
    // Sets the record directly, so that LoadRule(0) looks for bad.pos while the test writes that
    // file by hand.
    g_PosRuleTable.SetRuleRecord(r);
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        WriteAll(home.RuleFile("bad"), b.bytes);
        // The list starts with one item because LoadRule appends: a refused file must add nothing,
        // not even the items read before the fault. The raw sample must stay empty too, also where
        // just the filtered sample is broken, and that one is checked although the caller passes
        // null for it.
        PosRuleItemList items = {Item(1, "keep")};
        POS_DATA_BUF raw;
        InitPosDataBuf(&raw);
        g_messages.clear();
        EXPECT_FALSE(g_PosRuleTable.LoadRule(0, &items, &raw, nullptr));
        EXPECT_EQ(items.size(), 1u);
        EXPECT_EQ(raw.Length, 0);
        EXPECT_EQ(g_messages, std::vector<int>{POS_MSG_RULE_FILE_DAMAGED});
    }
    // The same record loads once the file is sound, so the refusals above come from the bytes and
    // not from the set-up. A file that is gone gives a message of its own.
    WriteAll(home.RuleFile("bad"), good);
    PosRuleItemList items;
    EXPECT_TRUE(g_PosRuleTable.LoadRule(0, &items, nullptr, nullptr));
    EXPECT_EQ(items.size(), 1u);
    std::filesystem::remove(home.RuleFile("bad"));
    g_messages.clear();
    EXPECT_FALSE(g_PosRuleTable.LoadRule(0, &items, nullptr, nullptr));
    EXPECT_EQ(g_messages, std::vector<int>{POS_MSG_RULE_FILE_MISSING});
}

TEST_F(PosRuleTableTest, ChecksBeforeAnyFileIsWritten) {
    struct Check {
        const char* name;
        PosRuleItemList items;
        int message;
    };
    ASSERT_TRUE(Add(Rule(g_PosRuleTable.GetFreeID(), "taken"), markers));
    const std::vector<Check> checks = {
        {"a/b", markers, POS_MSG_RULE_NAME_CHARS},
        {"\xb1\x5c", markers, POS_MSG_RULE_NAME_CHARS}, // a double-byte name whose second byte is '\'
        {"tab\there", markers, POS_MSG_RULE_NAME_CHARS},
        {"   ", markers, POS_MSG_RULE_NAME_EMPTY},
        {"taken", markers, POS_MSG_RULE_NAME_DUPLICATE},
        {"m", {}, POS_MSG_NO_START_END},
        {"m", {Item(4, "E")}, POS_MSG_NO_START},
        {"m", {Item(3, "S")}, POS_MSG_NO_END},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        // Id 5 is not reserved first; the checks have to refuse the rule before the id matters.
        // Exactly one message is expected per case, so a rule with neither marker gives the
        // combined message and not two.
        const RULE_PARAM r = Rule(5, c.name);
        g_messages.clear();
        EXPECT_EQ(g_PosRuleTable.AddRule(PosRuleArgs{&r, c.items, nullptr, nullptr}), ConfigStatus::BadInput);
        EXPECT_EQ(g_messages, std::vector<int>{c.message});
    }
    // The one file is that of "taken"; a refused rule leaves nothing behind, not even an empty
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.home / "POS"), {}), 1);
    // A quote is harmless to the bound statement and to a file name.
    ASSERT_TRUE(Add(Rule(g_PosRuleTable.GetFreeID(), "Joe's"), markers));
    g_PosRuleTable.Reset();
    ASSERT_TRUE(g_PosRuleTable.InitFromDB());
    EXPECT_STREQ(g_PosRuleTable.GetRule(1).RuleName, "Joe's");
}

TEST_F(PosRuleTableTest, FreeIdsModifyRenameAndDelete) {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Add(Rule(g_PosRuleTable.GetFreeID(), ("r" + std::to_string(i)).c_str()), markers));
    {
        // A delete the database refuses keeps the rule in memory and its file.
        tavo::test::RefusedWrites refused({"RuleParam"});
        // The refusal lasts for this block; the same delete is repeated after it and goes through.
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(g_PosRuleTable.DeleteRule(2), ConfigStatus::SaveFailed);
        EXPECT_TRUE(g_PosRuleTable.GetRule(2).Used);
        EXPECT_TRUE(std::filesystem::exists(home.RuleFile("r2")));
    }
    ASSERT_EQ(g_PosRuleTable.DeleteRule(2), ConfigStatus::Ok);
    EXPECT_FALSE(std::filesystem::exists(home.RuleFile("r2")));
    // The search goes on from the last id given out, 4, so it yields 5 and not the freed 2. An id
    // counts as taken once it is handed out, even if no rule is added with it: 5 to 15 follow one
    // another, then the search wraps to 2. After that 0, 1, 3 and 4 hold rules, the rest are
    // reserved, and the answer is -1.
    EXPECT_EQ(g_PosRuleTable.GetFreeID(), 5);
    for (int id = 6; id <= 15; ++id)
        EXPECT_EQ(g_PosRuleTable.GetFreeID(), id);
    EXPECT_EQ(g_PosRuleTable.GetFreeID(), 2);
    EXPECT_EQ(g_PosRuleTable.GetFreeID(), -1);

    // Renaming moves the file along with the row.
    const RULE_PARAM renamed = Rule(1, "renamed");
    ASSERT_EQ(Modify(renamed, markers), ConfigStatus::Ok);
    EXPECT_FALSE(std::filesystem::exists(home.RuleFile("r1")));
    EXPECT_TRUE(std::filesystem::exists(home.RuleFile("renamed")));
    // Modify may keep its own name; another rule's name is a duplicate.
    EXPECT_EQ(Modify(renamed, markers), ConfigStatus::Ok);
    // Rule 0 still holds "r0", so rule 1 can't take it; the refused change must not reach the row
    // that is read back below.
    const RULE_PARAM clash = Rule(1, "r0");
    EXPECT_EQ(Modify(clash, markers), ConfigStatus::BadInput);
    g_PosRuleTable.Reset();
    ASSERT_TRUE(g_PosRuleTable.InitFromDB());
    EXPECT_STREQ(g_PosRuleTable.GetRule(1).RuleName, "renamed");
    EXPECT_FALSE(g_PosRuleTable.GetRule(2).Used);
}

TEST_F(PosRuleTableTest, ImportChecksNameAndContent) {
    // Lies beside the POS folder but within the temporary home, so it is deleted with it and its
    // files are not mistaken for rule files.
    const auto outside = home.home / "outside";
    std::filesystem::create_directories(outside);
    const std::vector<BYTE> good = CPosRuleTable::BuildRuleFile(markers, nullptr, nullptr);
    WriteAll(outside / "abc.def.pos", good);
    // Just the last extension is dropped: abc.def.pos becomes the rule "abc.def", and its file is
    // stored with the same bytes.
    const LONG id = g_PosRuleTable.ImportRule((outside / "abc.def.pos").c_str());
    ASSERT_GE(id, 0);
    EXPECT_STREQ(g_PosRuleTable.GetRule(id).RuleName, "abc.def");
    EXPECT_EQ(ReadAll(home.RuleFile("abc.def")), good);

    struct Refused {
        std::string file;
        std::vector<BYTE> bytes;
        int message;
    };
    // The first entry imports the same file again and meets the rule made above. The second has a
    // name of 32 characters, one too many. The last has a valid name but 3 bytes, fewer than the
    // item count alone needs.
    const std::vector<Refused> refused = {
        {"abc.def.pos", good, POS_MSG_IMPORT_DUPLICATE},
        {std::string(32, 'n') + ".pos", good, POS_MSG_IMPORT_NAME_TOO_LONG},
        {"a:b.pos", good, POS_MSG_RULE_NAME_CHARS},
        {"short.pos", {1, 0, 0}, POS_MSG_RULE_FILE_DAMAGED},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.file);
        WriteAll(outside / r.file, r.bytes);
        g_messages.clear();
        EXPECT_EQ(g_PosRuleTable.ImportRule((outside / r.file).c_str()), -1);
        EXPECT_EQ(g_messages, std::vector<int>{r.message});
    }
    EXPECT_FALSE(std::filesystem::exists(home.RuleFile("short")));
}

// Each writer, refused by the database: it answers so, tells the operator, and leaves the rows, the
// records in memory, the files and the free ids as they were.
TEST_F(PosRuleTableTest, WritesTheDatabaseRefusesChangeNothing) {
    ASSERT_TRUE(Add(Rule(g_PosRuleTable.GetFreeID(), "kept"), markers));
    const std::vector<BYTE> keptFile = ReadAll(home.RuleFile("kept"));
    const PosRuleItemList other = {Item(POS_ITEM_START, "A"), Item(POS_ITEM_END, "B")};
    const auto outside = home.home / "outside";
    std::filesystem::create_directories(outside);
    WriteAll(outside / "imported.pos", CPosRuleTable::BuildRuleFile(other, nullptr, nullptr));
    // The ids are written out and not drawn from GetFreeID, because a drawn id would stay reserved
    // and upset the last check of the test.
    const RULE_PARAM added = Rule(1, "new"), rewritten = Rule(0, "kept"), renamed = Rule(0, "renamed");
    struct Write {
        const char* what;
        std::function<bool()> refused;
    };
    // The calls are wrapped in functions so that they run later, inside the block in which the
    // database refuses writes.
    const std::vector<Write> writes = {
        {"add",
         [&] {
             return g_PosRuleTable.AddRule({&added, other}) == ConfigStatus::SaveFailed;
         }},
        {"rewrite", [&] { return Modify(rewritten, other) == ConfigStatus::SaveFailed; }},
        {"rename", [&] { return Modify(renamed, other) == ConfigStatus::SaveFailed; }},
        {"delete", [&] { return g_PosRuleTable.DeleteRule(0) == ConfigStatus::SaveFailed; }},
        {"import", [&] { return g_PosRuleTable.ImportRule((outside / "imported.pos").c_str()) == -1; }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        {
            tavo::test::RefusedWrites refused({"RuleParam"});
            ASSERT_TRUE(refused.Active());
            g_messages.clear();
            EXPECT_TRUE(w.refused());
            EXPECT_EQ(g_messages, std::vector<int>{POS_MSG_DATABASE_REFUSED});
        }
        // Read after the refusal has ended. Rows and memory are compared over the full range of
        // ids, so a record that slipped into another slot is noticed as well.
        RULE_PARAM stored[POS_MAX_RULES];
        g_NvrDatabase.GetNVRRuleParam(stored);
        for (LONG id = 0; id < POS_MAX_RULES; ++id) {
            const RULE_PARAM memory = g_PosRuleTable.GetRule(id);
            EXPECT_EQ(memory.Used, id == 0) << id;
            EXPECT_EQ(stored[id].Used, id == 0) << id;
        }
        EXPECT_STREQ(g_PosRuleTable.GetRule(0).RuleName, "kept");
        EXPECT_STREQ(stored[0].RuleName, "kept");
        // The refused rewrite and rename both carried the markers A and B, so unchanged bytes show
        // that the new content did not stay in the file.
        EXPECT_EQ(ReadAll(home.RuleFile("kept")), keptFile);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.home / "POS"), {}), 1);
    }
    EXPECT_EQ(g_PosRuleTable.GetFreeID(), 1); // the refused import took no id
}

// The POS thread reads a rule while the windows rename and rewrite it: it sees the record and the
// file of one version, never a record whose file is gone or half written.
TEST_F(PosRuleTableTest, AReaderSeesAWholeRuleWhileItIsRewritten) {
    // Three items against two in markers, so the item count tells which version was read, and any
    // other count means a mixture.
    const PosRuleItemList longer = {Item(POS_ITEM_START, "S"), Item(POS_ITEM_IGNORE, "x"),
                                    Item(POS_ITEM_END, "E")};
    const RULE_PARAM a = Rule(g_PosRuleTable.GetFreeID(), "a");
    ASSERT_TRUE(Add(a, markers));
    const RULE_PARAM b = Rule(a.RuleID, "b");
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0}, broken{0};
    std::thread reader([&] {
        // The list is made anew in each round because LoadRule appends to it. A load that fails
        // counts as broken too: that is how a record whose file has already moved would show.
        while (!stop) {
            PosRuleItemList items;
            if (!g_PosRuleTable.LoadRule(a.RuleID, &items, nullptr, nullptr) ||
                (items.size() != markers.size() && items.size() != longer.size()))
                ++broken;
            ++loads;
        }
    });
    for (int i = 0; i < 40; ++i) {
        // Even rounds store the longer list as "b", odd ones the short list as "a", so each call
        // both renames and rewrites.
        EXPECT_EQ(Modify(i % 2 ? a : b, i % 2 ? markers : longer), ConfigStatus::Ok);
        // Holds the writer back until the reader has finished at least i + 1 loads; otherwise the
        // 40 changes could be over before the reader gets going.
        tavo::test::WaitFor([&] { return loads > i; });
    }
    stop = true;
    // The thread refers to locals of this test, so it is joined before they are read for the
    // result or go out of scope.
    reader.join();
    EXPECT_EQ(broken, 0);
}

} // namespace
