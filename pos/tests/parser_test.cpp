/*
 * Checks how the parser cuts a byte stream into transactions, rewrites them and hands them to its
 * callback slots, and how the queue keeps its order. A test sets rules, registers and enables a
 * slot, then feeds chunks and compares what the callback received. The parser keeps unfinished
 * text between feeds, so each test uses a fresh one and the order of the feeds matters.
 */
#include "tests/support/pos_fixture.h"

namespace {

// A parser without a connection: the test feeds its chunks directly.
class FedParser : public CParsePosData {
public:
    // The connection methods only report success: no thread runs, so callbacks arrive on the
    // test's own thread.
    BOOL Start() override { return TRUE; }
    BOOL Stop() override { return TRUE; }
    BOOL SetParam(LONG posId, LONG, LPCSTR, LONG) override {
        m_posId = posId;
        return TRUE;
    }
    BOOL Close() override { return TRUE; }
    // Makes the same two calls as the real receive loops, with the test choosing where the stream
    // is split.
    void Feed(const std::string& chunk) {
        AppendData(reinterpret_cast<const BYTE*>(chunk.data()), static_cast<LONG>(chunk.size()));
        InputData();
    }
};

struct Case {
    const char* name;
    PosRuleItemList rules;
    // Fed one by one, so a marker can be split: in the second case BEG and IN arrive separately.
    std::vector<std::string> chunks;
    // The texts expected on the display slot, in order; an empty list means that nothing may
    // arrive.
    std::vector<std::string> delivered;
};

TEST(PosParser, CutsAndRewritesTransactions) {
    const POS_RULE_ITEM start = Item(POS_ITEM_START, "BEGIN");
    const POS_RULE_ITEM end = Item(POS_ITEM_END, "END");
    // A shorter replacement is padded with spaces to the old length: ABCDE becomes xyz and two
    // spaces, so the text stays at 15 bytes. A longer one moves the rest: two # turned into No.
    // grow 15 bytes to 19. In the last case a becomes bb, which the next item turns into c and one
    // space.
    const std::vector<Case> cases = {
        {"leading bytes are dropped", {start, end}, {"noise BEGIN a END"}, {"BEGIN a END"}},
        {"markers in separate chunks", {start, end}, {"xxBEG", "IN a E", "ND tail"}, {"BEGIN a END"}},
        {"two transactions in one chunk are both kept",
         {start, end},
         {"BEGIN 1 END BEGIN 2 END"},
         {"BEGIN 1 END", "BEGIN 2 END"}},
        {"end and the next start in one chunk",
         {start, end},
         {"BEGIN 1 ", "END BEGIN 2 ", "END"},
         {"BEGIN 1 END", "BEGIN 2 END"}},
        {"a newer start abandons the unfinished one", {start, end}, {"BEGIN 1 BEGIN 2 END"}, {"BEGIN 2 END"}},
        {"identical markers: the closing one opens the next",
         {Item(3, "=="), Item(4, "==")},
         {"== a == b ==", " c"},
         {"== a ==", "== b =="}},
        {"no end marker: the start marker alone once a byte follows", {start}, {"BEGIN", "x"}, {"BEGIN"}},
        {"no start marker: everything up to the end", {end}, {"abc END def"}, {"abc END"}},
        {"no markers: nothing is delivered", {}, {"abc"}, {}},
        {"replace five bytes by three",
         {start, end, Item(2, "ABCDE", "xyz")},
         {"BEGIN ABCDE END"},
         {"BEGIN xyz   END"}},
        {"replace one byte by three grows the text",
         {start, end, Item(2, "#", "No.")},
         {"BEGIN #1 #2 END"},
         {"BEGIN No.1 No.2 END"}},
        {"line break of one byte", {start, end, Item(0, "|")}, {"BEGIN a|b END"}, {"BEGIN a\nb END"}},
        {"line break of two bytes", {start, end, Item(0, "||")}, {"BEGIN a||b END"}, {"BEGIN a\r\nb END"}},
        {"line break of three bytes",
         {start, end, Item(0, "|||")},
         {"BEGIN a|||b END"},
         {"BEGIN a\r\n b END"}},
        {"ignore turns bytes into spaces",
         {start, end, Item(1, "\x1b@")},
         {"BEGIN \x1b@a END"},
         {"BEGIN   a END"}},
        {"items apply in list order",
         {start, end, Item(2, "a", "bb"), Item(2, "bb", "c")},
         {"BEGIN a END"},
         {"BEGIN c  END"}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as the loop shares one check.
        SCOPED_TRACE(c.name);
        FedParser parser;
        TextLog display, record;
        parser.SetParam(3, -1, nullptr, 0);
        parser.SetRules(c.rules);
        parser.SetCallback(POS_SLOT_DISPLAY, &TextLog::Callback, &display);
        parser.EnableCallback(POS_SLOT_DISPLAY, TRUE);
        for (const std::string& chunk : c.chunks)
            parser.Feed(chunk);
        EXPECT_EQ(display.Copy(), c.delivered);
    }
}

TEST(PosParser, DisplayBeforeRecordAndRulesOff) {
    FedParser parser;
    parser.SetRules({Item(3, "S"), Item(4, "E")});
    std::vector<std::string> order;
    // A lambda passed as a plain function pointer cannot capture, so the callbacks reach the local
    // list through this static pointer.
    static std::vector<std::string>* seen;
    seen = &order;
    parser.SetCallback(
        POS_SLOT_DISPLAY,
        [](LONG, const BYTE*, LONG, void*) {
            seen->push_back("display");
            return 0;
        },
        nullptr);
    parser.SetCallback(
        POS_SLOT_RECORD,
        [](LONG, const BYTE*, LONG, void*) {
            seen->push_back("record");
            return 0;
        },
        nullptr);
    parser.EnableCallback(POS_SLOT_DISPLAY, TRUE);
    parser.EnableCallback(POS_SLOT_RECORD, TRUE);
    parser.Feed("S1E");
    EXPECT_EQ(order, (std::vector<std::string>{"display", "record"}));

    // Both slots off: the transaction is dropped, and the next one stands alone.
    parser.EnableCallback(POS_SLOT_DISPLAY, FALSE);
    parser.EnableCallback(POS_SLOT_RECORD, FALSE);
    parser.Feed("S2E");
    parser.EnableCallback(POS_SLOT_RECORD, TRUE);
    // One more record entry proves that the second transaction was dropped and not held back;
    // otherwise two would arrive here.
    parser.Feed("S3E");
    EXPECT_EQ(order, (std::vector<std::string>{"display", "record", "record"}));
}

TEST(PosParser, OverflowEmptiesTheBufferAndTheRawSlotSeesEveryChunk) {
    FedParser parser;
    parser.SetRules({Item(3, "S"), Item(4, "E")});
    TextLog raw, display;
    parser.SetCallback(POS_SLOT_RAW, &TextLog::Callback, &raw); // one user value serves every slot
    parser.EnableCallback(POS_SLOT_RAW, TRUE);
    parser.Feed("S");
    const std::string chunk(1024, 'x');
    // No end marker is fed, so the transaction stays open and its bytes pile up in the buffer.
    for (int i = 0; i < 31; ++i)
        parser.Feed(chunk);                // 1 + 31 x 1024 = 31745 bytes
    EXPECT_EQ(raw.Copy()[1], "S" + chunk); // the raw slot sees the whole buffer so far
    EXPECT_FALSE(parser.AppendData(reinterpret_cast<const BYTE*>(chunk.data()), 1024)); // would reach 32768
    // The refused append has emptied the buffer, so the raw slot is now given an empty text.
    parser.InputData();
    EXPECT_EQ(raw.Copy().back(), "");
    // The open transaction stays open: the next end closes what arrived after the loss.
    parser.SetCallback(POS_SLOT_RAW, nullptr, nullptr);
    // This also replaces the shared user value, which is why the raw slot was unhooked first: its
    // chunks would otherwise land in the display log.
    parser.SetCallback(POS_SLOT_DISPLAY, &TextLog::Callback, &display);
    parser.EnableCallback(POS_SLOT_DISPLAY, TRUE);
    parser.Feed("tail E");
    EXPECT_EQ(display.Copy(), std::vector<std::string>{"tail E"});
}

TEST(PosParser, DeliveredTextIsFollowedByZero) {
    FedParser parser;
    // Three replacements of one byte by three grow S111E from 5 bytes to 11, so the zero has to
    // follow the new end and not the old one.
    parser.SetRules({Item(3, "S"), Item(4, "E"), Item(2, "1", "123")});
    static bool terminated = false;
    parser.SetCallback(
        POS_SLOT_RECORD,
        [](LONG, const BYTE* t, LONG n, void*) {
            terminated = t[n] == 0;
            return 0;
        },
        nullptr);
    parser.EnableCallback(POS_SLOT_RECORD, TRUE);
    parser.Feed("S111E");
    EXPECT_TRUE(terminated);
}

TEST(PosQueue, HandsOutInArrivalOrder) {
    cyclequeue q(16);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(q.Push(i));
    // All 16 places are taken, so the push is refused and the stored values stay as they are.
    EXPECT_FALSE(q.Push(16));
    EXPECT_EQ(*q.Front(), 0);
    EXPECT_TRUE(q.Pop());
    // Fits only because the pop freed a place; the queue now holds 1 to 15 and then 99.
    EXPECT_TRUE(q.Push(99));
    std::vector<int> out;
    while (!q.IsEmpty()) {
        out.push_back(*q.Front());
        q.Pop();
    }
    EXPECT_EQ(out.back(), 99);
    EXPECT_EQ(out.front(), 1);
    // Popping an empty queue reports failure.
    EXPECT_FALSE(q.Pop());
}

} // namespace
