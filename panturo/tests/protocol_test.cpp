// Protocol metadata and the tilt-up frame of every protocol whose frame is fully determined.
#include "fake_port.h"
#include "panturo/protocol_list.h"

#include <set>

namespace panturo_test {
namespace {

// The line rates of the protocol list: 9600 unless listed here.
int LineRate(int protocol) {
    // The ids here are matched one by one, and an id that is absent falls through to 9600. The
    // metadata test turns the result into an index and the tilt-up test turns it into a port code,
    // so a change here moves both expectations.
    static const std::pair<int, int> kOtherRates[] = {
        {8, 2400},  {11, 4800}, {25, 2400}, {29, 2400}, {31, 4800}, {32, 4800},  {35, 2400},
        {36, 1200}, {39, 4800}, {40, 4800}, {41, 4800}, {42, 4800}, {45, 4800},  {46, 4800},
        {61, 4800}, {62, 4800}, {63, 4800}, {64, 4800}, {65, 4800}, {66, 4800},  {67, 4800},
        {68, 4800}, {69, 4800}, {70, 2400}, {71, 2400}, {75, 2400}, {81, 57600},
    };
    for (auto [id, rate] : kOtherRates)
        if (id == protocol)
            return rate;
    return 9600;
}

// The baud table: a rate's index in the decoder settings and the code the port library receives.
struct Baud {
    // index is compared with DecoderParam::baudIndex, while code is compared with the baud the
    // fake port records in Ioctl. Protocol 8 runs at 2400, so its settings must read 7 and its
    // writes must carry 9.
    int rate, index, code;
};
Baud BaudOf(int rate) {
    static const Baud kBauds[] = {{1200, 6, 7}, {2400, 7, 9}, {4800, 8, 10}, {9600, 9, 12}, {57600, 12, 15}};
    for (const Baud& b : kBauds)
        if (b.rate == rate)
            return b;
    // The -1 values mark a rate the table lacks. Every rate LineRate can return needs a row in
    // kBauds, or the comparisons run against -1.
    return {rate, -1, -1};
}

using PanturoMeta = PanturoState;

TEST_F(PanturoMeta, AllProtocolsListedWithTheirLineSettings) {
    EXPECT_EQ(GetPTZCount(), 88);
    // Without an array to fill, the call reports 0 entries rather than the total.
    EXPECT_EQ(GetPTZType(nullptr), 0);
    PTZTypeEntry types[PTZ_PROTOCOLS];
    ASSERT_EQ(GetPTZType(types), 88);
    // Spot checks of the names at the first id, the last id and two between them. Indexing by id
    // relies on each entry lying at its own id, which the loop below checks for the whole array.
    for (auto [id, name] : {std::pair{0, "YOULI"}, {8, "PELCO_D"}, {81, "HN_4304"}, {87, "NVD1600PS"}}) {
        EXPECT_EQ(types[id].id, id);
        EXPECT_STREQ(types[id].name, name);
    }
    for (int i = 0; i < PTZ_PROTOCOLS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(types[i].id, i);
        // Filled with -1 beforehand, so a field that GetDecoderParam leaves unwritten fails its
        // check instead of passing as a leftover zero.
        DecoderParam d{-1, -1, -1, -1, -1};
        EXPECT_EQ(GetDecoderParam(i, &d), 0);
        EXPECT_EQ(d.baudIndex, BaudOf(LineRate(i)).index);
        EXPECT_EQ(d.parityIndex, 0);
        // Index 3 means eight data bits; with the three zero indexes around it, the default line
        // is no parity, one stop bit and no flow control.
        EXPECT_EQ(d.dataBitsIndex, 3);
        EXPECT_EQ(d.stopBitsIndex, 0);
        EXPECT_EQ(d.flowIndex, 0);
    }
}

// Slot 90 lies above the 88 listed protocols but inside the 100-slot settings table, so no listed
// protocol's settings are disturbed. The fixture's TearDown restores the slot.
TEST_F(PanturoMeta, DecoderParamCodesRoundTrip) {
    struct Case {
        int baud, parity, data, stop, flow;
        DecoderParam expected;
    } cases[] = {
        {13, 1, 2, 1, 1, {9, 1, 2, 1, 1}},  // 76800 is stored as the rate and reads back as 9600
        {14, 2, 0, 0, 2, {14, 2, 0, 0, 2}}, // 115200
        {0, 5, 7, 3, 9, {0, 0, 3, 0, 0}},   // out-of-range indexes fall back
        {99, 0, 1, 1, 0, {9, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        // Each field falls back by itself: baud index 99 reads back as 9 while the valid data bits
        // index 1 beside it stays 1. In the third row baud index 0 is valid and is kept, although
        // the four other fields are replaced.
        SetDecoderParam(90, c.baud, c.parity, c.data, c.stop, c.flow);
        DecoderParam d{};
        GetDecoderParam(90, &d);
        EXPECT_EQ(d.baudIndex, c.expected.baudIndex);
        EXPECT_EQ(d.parityIndex, c.expected.parityIndex);
        EXPECT_EQ(d.dataBitsIndex, c.expected.dataBitsIndex);
        EXPECT_EQ(d.stopBitsIndex, c.expected.stopBitsIndex);
        EXPECT_EQ(d.flowIndex, c.expected.flowIndex);
    }
    // The sevens are a marker. Slot 100 is one past the last slot, so the set must be ignored and
    // the get must leave the caller's struct as it was; a baudIndex other than 7 means the slot
    // was accepted.
    DecoderParam untouched{7, 7, 7, 7, 7};
    SetDecoderParam(100, 0, 0, 0, 0, 0);
    GetDecoderParam(100, &untouched);
    EXPECT_EQ(untouched.baudIndex, 7);
}

struct TiltUp {
    int protocol;
    // The address given to Load, not the byte on the wire. Protocol 50 sends one less in two
    // seven-bit parts: 200 becomes 199, which is 1 * 128 + 71, hence the bytes 01 47.
    int address;
    std::vector<const char*> frames; // the frames written at once, in hex
    // Copied into FakeClock::rounds, where each round lets one timed wait of the repeat thread
    // expire. Rows that leave it 0 must have all their frames written by the time PTZCommand
    // returns.
    int threadRounds = 0;            // frames that only the repeat thread sends
};

// Tilt up at speed level 0 as a new command, worked out from each protocol's template, address
// rule, command rule and checksum.
const TiltUp kTiltUp[] = {
    {0, 5, {"AB 05 21 FF 00 26"}},
    {2, 5, {"AB 05 21 FF 00 26"}},
    {3, 5, {"A0 05 00 08 00 0F AF 0D"}},
    {5, 5, {"F6 47 00 05 05 00 51"}},
    {6, 5, {"FF 05 00 02 30 30 67"}},
    {7, 5, {"F2 05 01 00 00 00 06"}},
    {8, 5, {"FF 05 00 08 00 0F 1C"}},
    {9, 5, {"FC 06 01 01 05 03 F4"}},
    {10, 5, {"02 30 35 59 30 30 38 38 38 30 38 30 03"}},
    {10, 26, {"02 31 3A 59 30 30 38 38 38 30 38 30 03"}},
    {11, 5, {"02 05 0E 00 A0 B5", "02 05 01 04 00 0C"}},
    {12, 5, {"A0 00 05 01 00 04 10 10 D5"}},
    {13, 123, {"31 31 55 31 32 33 7E"}},
    {14, 5, {"EB 20 05 AA 00 55"}},
    {15, 5, {"A0 05 00 08 00 1F AF 1D"}},
    {16, 5, {"EE 05 45"}},
    {17, 5, {"B0 05 00 08 00 30 BF 32"}},
    {18, 5, {"F6 47 00 05 09 01 56"}},
    {20, 5, {"88 05 0B 80 18"}},
    {21, 5, {"D7 09 A0 05 00 7B"}},
    {22, 5, {"FA 5A 05 C0 C0 80"}},
    {23, 5, {"F0 05 B0 10"}},
    {24, 5, {"A0 05 00 08 00 0F AF 0D"}},
    {25, 5, {"FF 05 00 08 00 0F 1C"}},
    {26, 5, {"05 1B 08 00 00 00 20"}},
    {27, 5, {"FA FB 01 03 05 01 05"}},
    {28, 5, {"55 01 05 11 00 6C"}},
    {30, 5, {"05 84 77"}},
    {31, 5, {"AA 05 09 00 00 B8"}},
    {32, 5, {"40 43 05 01 89"}}, // one byte short
    {33, 5, {"85 01 06 01 00 07 03 01 FF"}},
    {34, 5, {"A0 05 05 00 08 10 10 00 FF AF CE"}},
    {35, 5, {"FF 05 88 08 00 1F B4"}},
    {36, 5, {"FF 05 00 08 00 2F 3C"}},
    {37, 5, {"FA 01 00 05 EF 00 6F"}},
    {38, 5, {"FA FB 05 03 01 01 01"}},
    {39, 5, {"05 77 31 00 0F"}},
    {40, 5, {"A0 05 00 00 08 00 0F 00 FF AF E4"}},
    {41, 5, {"F5 AA 05 20 00 55"}},
    {42, 5, {"02 05 36 30 03 70"}},
    {43, 5, {"55 00 05 00 08 00 81 00 00 AA 20"}},
    {44, 5, {"02 41 44 30 35 3B 47 43 46 3A 32 30 32 31 33 36 41", "3A 32 30 32 32 31 31 30 03"}},
    {45, 5, {"80 00 00 80 00 00 80 00 05 88 18 00 80 00 00 80 00 00"}},
    {46, 5, {"80 05 00 02 00 1F 26"}},
    {47, 5, {"05 04 98"}},
    {48, 5, {"F8 05 75 30 40"}},
    {49, 5, {"02 49 05 04 00 0A 42 03"}},
    {49, 2, {"02 49 1B 82 04 00 0A 45 03"}},  // address 2 escaped
    {49, 27, {"02 49 1B 1B 04 00 0A 5C 03"}}, // address 27 escaped
    {50, 5, {"86 00 04 04 00 08 16"}},
    {50, 200, {"86 01 47 04 00 08 5A"}},
    {52, 5, {"FF 05 28"}},
    {53, 5, {"50 30 35 5F 41 0D"}},
    {53, 123, {"50 30 30 5F 41 0D"}},
    {54, 5, {"05 08 3A 00 A5 05 02 00 00 00"}},
    {55, 5, {"05 02 80 8F 80 80"}},
    {56, 5, {"00 05 07 01 08 0C"}},
    {58, 5, {"F8 05 00 01 1F 1F 01 45 FF"}},
    {59, 5, {"05 77 31 AD"}},
    {60, 5, {"05 33 31 69"}},
    {61, 5, {"A5 05 08 82 8C 00 C0"}},
    {63, 5, {"5A 00 01 05 06 00 00 00 00 5F 0C"}},
    {64, 5, {"05 00 00 02"}},
    {66, 5, {"84 55 0C"}},
    {67, 5, {"C0 85 50 05 65"}},
    {67, 200, {"C3 88 50 05 5F"}},
    {68, 5, {}, 1},
    {69, 5, {"FF 05 A0 0E B2"}},
    {70, 5, {"FF 05 00 08 00 0F 1C"}},
    {71, 5, {"A0 05 04 40 00 E9"}},
    {72, 5, {"A0 05 00 00 08 00 10 00 FF AF E3"}},
    {72, 40, {"A0 00 00 00 08 00 10 00 FF AF E8"}}, // beyond 31 the address is not written
    {73, 5, {"E5 01 05 00 20 00 3F 4A"}},
    {74, 5, {"F8 05 01 02"}},
    {75, 5, {"FF 05 00 08 00 00 0D"}},
    {76, 5, {"B5 05 06 1F 00 00 00 DF"}},
    {77, 5, {}, 1},
    {78, 5, {"AA 05 10"}},
    {79, 5, {"5A 05 01 00 06 00 00 00 00 5F 0C"}},
    {80, 5, {"F2 05 E0 01 F3 E5"}},
    {81, 5, {"11 80 85 80"}},
    {81, 200, {"11 80 C8 81"}},
    {82, 5, {"85 11 03"}},
    {83, 5, {"88 05 0B 80"}},
    {84, 5, {"A7 05 02 06 7F 1E 00 AA"}},
    {85, 5, {"C5 5F 60 00 05 89"}},
    {86, 5, {"EE 05 45 00"}},
    {87, 5, {"A0 05 01 00 80 26"}},
};

// The frame a thread-only protocol sends in its first round.
const char* ThreadFrame(int protocol) {
    // Kept apart from the table because those rows list no immediate frames. The test asks only
    // for rows with threadRounds set, so a new thread-only protocol needs both a row and a case
    // here.
    switch (protocol) {
    case 68:
        return "F6 08 05 04 00 00 0F 00 20";
    case 77:
        return "F7 00 07 00 05 00 3F 04";
    default:
        return "";
    }
}

// All rows run on one port and channel 0, each loading its protocol over the previous one. The
// checksums can be followed by hand: for protocol 8 at address 5, 05 + 08 + 0F gives 1C; for
// protocol 3, the XOR of A0, 05, 08, 0F and AF gives 0D.
TEST_F(PanturoTest, TiltUpFrameOfEveryDeterminedProtocol) {
    for (const TiltUp& row : kTiltUp) {
        SCOPED_TRACE(testing::Message() << "protocol " << row.protocol << " address " << row.address);
        // Drops what the previous row wrote, including a frame from its closing light-on command,
        // so the counts below belong to this row alone.
        port.Clear();
        Load(0, row.protocol, row.address);
        // Command moves the clock on by 1000 ms first, so the library does not take this for a
        // repeat of the last command.
        EXPECT_EQ(Command(0, 21), 0);
        std::vector<Bytes> expected;
        for (const char* f : row.frames)
            expected.push_back(Hex(f));
        if (row.threadRounds) {
            // This has to be checked before any round is granted: until then the repeat thread's
            // timed wait cannot expire, so a frame seen here would have come from the command
            // itself.
            EXPECT_EQ(port.Count(), 0u); // nothing at once
            clock.rounds = row.threadRounds;
            // The frame comes from another thread, so the test polls for it; one round allows one
            // timeout and therefore one frame.
            ASSERT_TRUE(port.WaitFor(1));
            expected.push_back(Hex(ThreadFrame(row.protocol)));
        }
        auto writes = port.Writes();
        // An assertion rather than an expectation, because the loop indexes both lists by the same
        // counter.
        ASSERT_EQ(writes.size(), expected.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(ToHex(writes[i].bytes), ToHex(expected[i]));
            EXPECT_EQ(writes[i].baud, BaudOf(LineRate(row.protocol)).code);
            EXPECT_EQ(writes[i].mode, 3); // no parity, eight data bits, one stop bit
        }
        // Another command ends any repeat thread; only the Pelco families have a light-on template.
        EXPECT_EQ(Command(0, 2), (row.protocol == 3 || row.protocol == 8 || row.protocol == 15 ||
                                  row.protocol == 24 || row.protocol == 25 || row.protocol == 70)
                                     ? 0
                                     : -1);
        // A round left unused would let a later row's repeat thread send before its "nothing at
        // once" check.
        clock.rounds = 0;
    }
}

// The stop of tilt up (address 5) where the protocol's stop row fixes its bytes; -1 where the row
// needs stop positions or values that are not given; no frame where stops send nothing.
struct TiltStop {
    // The result and the frames are checked separately, since an empty list goes with either
    // result: protocol 42 accepts the stop silently with 0, protocol 0 refuses it with -1.
    int protocol;
    int result;
    std::vector<const char*> frames;
};

// A stop usually keeps the frame's shape and changes the checksum with the cleared motion bytes.
// For protocol 17 the tilt byte 08 becomes 00, so the XOR of the bytes before it moves from 32 to
// 3A.
const TiltStop kTiltStops[] = {
    {6, 0, {"FF 05 00 00 00 00 05"}},
    {11, 0, {"02 05 0E 00 A0 B5", "02 05 01 00 00 08"}},
    {18, 0, {"F6 48 00 05 00 01 4E"}},
    {20, 0, {"88 05 29 80 36"}},
    {21, 0, {"D7 09 A0 05 0E 75"}},
    {22, 0, {"FA 5A 05 5A 5A 80"}},
    {23, 0, {"F0 05 51 F1"}},
    {31, 0, {"AA 05 00 00 00 AF"}},
    {32, 0, {"40 43 05 70 F8"}},
    {33, 0, {"85 01 06 01 00 00 03 03 FF"}},
    {34, 0, {"A0 05 05 00 00 00 10 00 FF AF E6"}},
    {17, 0, {"B0 05 00 00 00 30 BF 3A"}},
    {35, 0, {"FF 05 08 00 00 00 0D"}},
    {36, 0, {"FF 05 00 00 00 00 05"}},
    {39, 0, {"05 77 80 00 00"}},
    {43, 0, {"55 00 05 00 00 00 00 00 00 AA 20"}},
    {46, 0, {"80 05 00 00 00 00 05"}},
    {49, 0, {"02 49 05 04 00 00 48 03"}},
    {55, 0, {"05 02 80 80 80 80"}},
    {56, 0, {"00 05 07 00 07 0C"}},
    {58, 0, {"F8 05 00 03 00 00 01 09 FF"}},
    {59, 0, {"05 77 80 FC"}},
    {60, 0, {"05 33 80 B8"}},
    {61, 0, {"A5 05 00 00 00 00 AA"}},
    {64, 0, {"00 00 00 00"}},
    {72, 0, {"A0 05 00 00 00 00 10 00 FF AF EB"}},
    {73, 0, {"E5 01 05 00 00 00 3F 2A"}},
    {74, 0, {"F8 05 00 03"}},
    {75, 0, {"FF 05 00 00 00 00 05"}},
    {76, 0, {"B5 05 14 00 00 00 00 CE"}},
    {77, 0, {"F7 00 07 00 05 00 3F 00"}},
    {78, 0, {"AA 05 21"}},
    {79, 0, {"5A 05 01 00 0E 00 00 00 00 5F 14"}},
    {80, 0, {"F2 05 E0 0D F3 E9"}},
    {81, 0, {"15 80 85 80"}},
    {82, 0, {"85 19 00"}},
    {83, 0, {"88 05 29 80"}},
    {84, 0, {"A7 05 02 01 01 00 00 09"}},
    {85, 0, {"C5 5F 0C 00 05 35"}},
    {86, 0, {"EE 05 41 00"}},
    {87, 0, {"A0 05 FF 00 00 A4"}},
    {42, 0, {}},
    {45, 0, {}},
    {0, -1, {}},
    {2, -1, {}},
    {5, -1, {}},
    {7, -1, {}},
    {9, -1, {}},
    {10, -1, {}},
    {12, -1, {}},
    {14, -1, {}},
    {16, -1, {}},
    {26, -1, {}},
    {27, -1, {}},
    {28, -1, {}},
    {30, -1, {}},
    {37, -1, {}},
    {38, -1, {}},
    {40, -1, {}},
    {41, -1, {}},
    {44, -1, {}},
    {47, -1, {}},
    {48, -1, {}},
    {50, -1, {}},
    {52, -1, {}},
    {53, -1, {}},
    {54, -1, {}},
    {57, -1, {}},
    {63, -1, {}},
    {66, -1, {}},
    {67, -1, {}},
    {68, -1, {}},
    {69, -1, {}},
    {71, -1, {}},
};

// No tilt is started first, so the stop must be built from the protocol and address alone. That
// holds for protocol 77 too, whose tilt-up comes from the repeat thread but whose stop is written
// at once.
TEST_F(PanturoTest, StopOfTiltUpWhereTheStopRowFixesIt) {
    for (const TiltStop& row : kTiltStops) {
        SCOPED_TRACE(testing::Message() << "protocol " << row.protocol);
        port.Clear();
        Load(0, row.protocol, 5);
        // The final 1 is the stop flag; the command number stays that of tilt up.
        EXPECT_EQ(Command(0, 21, 0, 0, 1), row.result);
        // Read without waiting and with no rounds granted, so only frames written during the call
        // count.
        auto frames = port.Frames();
        ASSERT_EQ(frames.size(), row.frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(ToHex(frames[i]), ToHex(Hex(row.frames[i])));
    }
}

// Protocols whose tilt-up bytes depend on template values the protocol descriptions do not give.
TEST_F(PanturoTest, UndeterminedProtocolsRefuseWithoutSending) {
    // Nothing is cleared between the commands of this test: the fixture starts with an empty
    // record, and the single count at the end covers every refusal.
    for (int protocol : {1, 4, 19, 29, 51, 62, 65}) {
        SCOPED_TRACE(protocol);
        Load(0, protocol, 5);
        EXPECT_EQ(Command(0, 21), -1);
    }
    Load(0, 47, 5); // LILIN with a speed level: the speed position is not given
    EXPECT_EQ(Command(0, 21, 0, 3), -1);
    // Level 0 is accepted for this protocol in the tilt-up table, as it is for 47; only the
    // non-zero level is refused.
    Load(0, 66, 5);
    EXPECT_EQ(Command(0, 21, 0, 2), -1);
    Load(0, 0, 5); // other templates of YOULI are not given
    EXPECT_EQ(Command(0, 11, 0, 1), -1);
    // Here the 4 is param1, not the speed level that the neighbouring calls pass as param2.
    EXPECT_EQ(Command(0, 39, 4), -1);
    EXPECT_EQ(Command(0, 21, 0, 0, 1), -1); // nor are its stop positions
    EXPECT_EQ(port.Count(), 0u);
}

} // namespace
} // namespace panturo_test

// Needs no fixture, as it only reads the static list and touches neither the port nor the
// settings.
TEST(PanturoProtocolList, EveryCodeOnceAndCodeSevenNamedByTheDialog) {
    std::set<int> codes;
    for (int i = 0; i < panturo::kProtocolListSize; ++i)
        codes.insert(panturo::kProtocolList[i].code);
    EXPECT_EQ(codes.size(), 88u);
    // With 88 different codes and 87 as the largest, the codes fill 0 to 87 without a gap,
    // provided none is negative.
    EXPECT_EQ(*codes.rbegin(), 87);
    const int seven = panturo::ProtocolListIndex(7);
    // ProtocolListIndex gives -1 for an unknown code, so the position is checked before it is
    // used.
    ASSERT_GE(seven, 0);
    EXPECT_STREQ(panturo::ProtocolListAt(seven, "Pelco-d QV").name, "Pelco-d QV");
    // The second argument must not replace a name the list already has: passing "x" for code 8
    // still yields "Pelco-D".
    EXPECT_STREQ(panturo::ProtocolListAt(panturo::ProtocolListIndex(8), "x").name, "Pelco-D");
    EXPECT_EQ(panturo::ProtocolListIndex(88), -1);
}
