// Command encoding: the Pelco set, worked examples, ramps, repeat threads and refusals.
#include "fake_port.h"

#include <algorithm>
#include <optional>

namespace panturo_test {
namespace {

// ---- The Pelco set, against frames worked out from the Pelco-D and Pelco-P template lists ----

struct Tpl {
    // Position in the command set. Codes 30 to 33, 37 and 38 have no row in either list because
    // their bytes depend on further arguments such as the route or the value; the worked examples
    // cover them for Pelco-D.
    int code;
    // Named for their index in the finished frame: b2 and b3 carry the command bits, b4 the pan
    // speed, b5 the tilt speed or preset number. Header, address and checksum are added by
    // PelcoFrame.
    uint8_t b2, b3, b4, b5;
};

// Bytes 4 and 5 hold 0F in the moving rows 21 to 28, which is the speed expected when the level is
// 0. The preset rows 8, 9 and 39 leave byte 5 at 0 because the preset number replaces it. Rows
// that are all zero still produce a frame: code 17 at address 1 gives FF 01 00 00 00 00 01.
const Tpl kPelcoD[] = {
    {0, 0x80, 0, 0, 0},        {1, 0, 0, 0, 0},           {2, 0, 0x09, 0, 0x02},
    {3, 0, 0x09, 0, 0x03},     {4, 0, 0, 0, 0},           {5, 0, 0, 0, 0},
    {6, 0, 0x09, 0, 0x01},     {7, 0, 0x09, 0, 0x04},     {8, 0, 0x03, 0, 0},
    {9, 0, 0x05, 0, 0},        {10, 0x90, 0, 0, 0},       {11, 0, 0x20, 0, 0},
    {12, 0, 0x40, 0, 0},       {13, 0x01, 0, 0, 0},       {14, 0, 0x80, 0, 0},
    {15, 0x02, 0, 0, 0},       {16, 0x04, 0, 0, 0},       {17, 0, 0, 0, 0},
    {18, 0, 0, 0, 0},          {19, 0, 0, 0, 0},          {20, 0, 0, 0, 0},
    {21, 0, 0x08, 0, 0x0F},    {22, 0, 0x10, 0, 0x0F},    {23, 0, 0x04, 0x0F, 0},
    {24, 0, 0x02, 0x0F, 0},    {25, 0, 0x0C, 0x0F, 0x0F}, {26, 0, 0x0A, 0x0F, 0x0F},
    {27, 0, 0x14, 0x0F, 0x0F}, {28, 0, 0x12, 0x0F, 0x0F}, {29, 0x90, 0, 0, 0},
    {34, 0, 0x1F, 0, 0},       {35, 0, 0x21, 0, 0},       {36, 0, 0x23, 0, 0},
    {39, 0, 0x07, 0, 0},       {40, 0xFF, 0, 0, 0},
};

// Movement and preset rows match Pelco-D, but lens commands do not: focus far is 80 in byte 3
// there and 01 in byte 2 here, and focus near, iris open and iris close use other bits of byte 2.
// Auto pan (29) is sent here as a go-to-preset command, 07 with number 63 hex, so its stop needs a
// rule of its own in PelcoFrame.
const Tpl kPelcoP[] = {
    {0, 0x80, 0, 0, 0},        {1, 0x01, 0, 0, 0},        {2, 0, 0x09, 0, 0x02},
    {3, 0, 0x09, 0, 0x01},     {4, 0x04, 0, 0, 0},        {5, 0x05, 0, 0, 0},
    {6, 0, 0x09, 0, 0x01},     {7, 0, 0x09, 0, 0x02},     {8, 0, 0x03, 0, 0},
    {9, 0, 0x05, 0, 0},        {10, 0x90, 0, 0, 0},       {11, 0, 0x20, 0, 0},
    {12, 0, 0x40, 0, 0},       {13, 0x02, 0, 0, 0},       {14, 0x01, 0, 0, 0},
    {15, 0x04, 0, 0, 0},       {16, 0x08, 0, 0, 0},       {17, 0x17, 0, 0, 0},
    {18, 0x18, 0, 0, 0},       {19, 0x19, 0, 0, 0},       {20, 0x01, 0, 0, 0},
    {21, 0, 0x08, 0, 0x0F},    {22, 0, 0x10, 0, 0x0F},    {23, 0, 0x04, 0x0F, 0},
    {24, 0, 0x02, 0x0F, 0},    {25, 0, 0x0C, 0x0F, 0x0F}, {26, 0, 0x0A, 0x0F, 0x0F},
    {27, 0, 0x14, 0x0F, 0x0F}, {28, 0, 0x12, 0x0F, 0x0F}, {29, 0, 0x07, 0, 0x63},
    {34, 0, 0x1F, 0, 0},       {35, 0, 0x21, 0, 0},       {36, 0, 0x23, 0, 0},
    {39, 0, 0x07, 0, 0},       {40, 0xFF, 0, 0, 0},
};

// Codes outside these ranges, such as presets (8, 9, 39) and 34, 35 and 40, have nothing to stop.
// For them a stop request is accepted with result 0 but puts no bytes on the port.
bool StopSends(int code) {
    return (code >= 1 && code <= 7) || (code >= 11 && code <= 29) || code == 36;
}

// Works out the expected frame from the template row alone, so the encoder is compared with a
// second calculation and not with its own output. An empty result means that nothing may be sent,
// which differs from a frame of zero bytes. The order matters: speed, preset and stop changes come
// first, since the checksum covers them.
std::optional<Bytes> PelcoFrame(bool pelcoD, const Tpl& t, bool stop, int address, unsigned level,
                                int preset) {
    // Decided before any byte is built, so the stop branches below only see codes that do send a
    // stop frame.
    if (stop && !StopSends(t.code))
        return std::nullopt;
    // One buffer serves both families. Pelco-P uses all eight bytes, with AF at index 6 and the
    // checksum at 7; Pelco-D ends at index 6, where its checksum overwrites the AF. The cast keeps
    // the low eight bits of the address, so 256 is expected on the wire as 0.
    uint8_t b[8] = {uint8_t(pelcoD ? 0xFF : 0xA0), uint8_t(address), t.b2, t.b3, t.b4, t.b5, 0xAF, 0};
    const int c = t.code;
    const bool tilt = c == 21 || c == 22, pan = c == 23 || c == 24, diagonal = c >= 25 && c <= 28;
    if (!stop) {
        // The caller counts presets from 0 and the frame from 1: param1 4 gives 05, and 254 gives
        // FF, the highest number that fits the byte.
        if (c == 8 || c == 9 || c == 39)
            b[5] = uint8_t(preset + 1);
        // Level 0 means that no speed was asked for, so the template's 0F stays. A stop does not
        // come through here, so its frame is the same whatever level is passed.
        if ((tilt || pan || diagonal) && level != 0) {
            // Levels 1 to 7 are spread over the speed range in steps of 9: level 3 gives 27 (1B)
            // and level 7 gives 63 (3F). From 8 up the speed falls back to 15, the same as the
            // template's 0F, so level 8 is slower than level 7.
            const uint8_t s = level <= 7 ? uint8_t(level * 9) : 15;
            // Each axis has its own speed byte and the idle one must be 0: a tilt clears byte 4, a
            // pan clears byte 5, and a diagonal carries the same speed in both.
            b[4] = tilt ? 0 : s;
            b[5] = pan ? 0 : s;
        }
    } else if (pelcoD) {
        // Auxiliary stops turn the set command into its clear command by adding 2, so 09 becomes
        // 0B; codes 4 and 5 start from 0 and give 02. Codes 1, 17 to 20 and 36 match neither
        // branch, so their stop repeats the command frame unchanged.
        if (c >= 2 && c <= 7)
            b[3] += 2;
        else if ((c >= 11 && c <= 16) || (c >= 21 && c <= 29))
            b[2] = b[3] = b[4] = b[5] = 0;
    } else {
        // Stopping auto pan sends another preset number, 63 hex less 3, which is 60. The
        // auxiliaries with a 09 command byte switch to 0B. Every other stop clears only the two
        // command bytes, so a movement keeps its 0F speed bytes, unlike Pelco-D, where those are
        // cleared as well.
        if (c == 29)
            b[5] -= 3;
        else if (c == 2 || c == 3 || c == 6 || c == 7)
            b[3] += 2;
        else
            b[2] = b[3] = 0;
    }
    if (pelcoD) {
        // The sum leaves out the leading FF and keeps the low eight bits. For tilt up at level 3
        // and address 1 it is 01 + 08 + 1B = 24.
        b[6] = uint8_t(b[1] + b[2] + b[3] + b[4] + b[5]);
        return Bytes(b, b + 7);
    }
    // The XOR takes in the A0 header and the AF trailer. For pan right at level 7 and address 1,
    // A0, 01, 02, 3F and AF combine to 33.
    b[7] = uint8_t(b[0] ^ b[1] ^ b[2] ^ b[3] ^ b[4] ^ b[5] ^ b[6]);
    return Bytes(b, b + 8);
}

// Walks both lists through starts and stops, with levels varied only for movements and param1 only
// for presets, since the other codes ignore them in PelcoFrame. Address 256 checks the wrap to 0,
// and levels 7 and 8 lie on either side of the point where the scaling ends.
TEST_F(PanturoTest, PelcoSetOverCodesStopsAddressesAndLevels) {
    for (bool pelcoD : {true, false}) {
        const int protocol = pelcoD ? 8 : 3;
        // Both arms are copied into vectors so that the conditional has one type. The temporary
        // lives as long as the loop, which keeps the reference t valid.
        for (const Tpl& t : pelcoD ? std::vector<Tpl>(std::begin(kPelcoD), std::end(kPelcoD))
                                   : std::vector<Tpl>(std::begin(kPelcoP), std::end(kPelcoP))) {
            const bool moving = t.code >= 21 && t.code <= 28;
            const bool preset = t.code == 8 || t.code == 9 || t.code == 39;
            for (int address : {0, 1, 255, 256}) {
                Load(0, protocol, address);
                for (bool stop : {false, true}) {
                    for (unsigned level :
                         moving ? std::vector<unsigned>{0, 1, 3, 7, 8, 255} : std::vector<unsigned>{0}) {
                        for (int p1 : preset ? std::vector<int>{0, 4, 254} : std::vector<int>{0}) {
                            SCOPED_TRACE(testing::Message()
                                         << "protocol " << protocol << " code " << t.code << " stop " << stop
                                         << " address " << address << " level " << level << " preset " << p1);
                            // Frames from earlier combinations are dropped, so whatever is
                            // recorded afterwards belongs to this one command.
                            port.Clear();
                            // The result is 0 also for a stop that sends nothing; only the
                            // recorded frames tell the two cases apart.
                            EXPECT_EQ(Command(0, t.code, p1, int(level), stop), 0);
                            auto expected = PelcoFrame(pelcoD, t, stop, address, level, p1);
                            auto frames = port.Frames();
                            if (!expected) {
                                EXPECT_TRUE(frames.empty());
                            } else {
                                // Must be an ASSERT, since the next line reads frames[0] and would
                                // go out of bounds on an empty list.
                                ASSERT_EQ(frames.size(), 1u);
                                EXPECT_EQ(ToHex(frames[0]), ToHex(*expected));
                            }
                        }
                    }
                }
            }
        }
    }
}

// ---- Worked examples ----

struct Example {
    const char* what;
    int protocol;
    int address;
    // In the order Command takes them. param1 is the zero-based preset, and param2 is the level
    // for a movement; stop is 1 for a stop request.
    int command, param1, param2, stop, route, point, value;
    // 0 can go together with an empty frame list, when the protocol simply has nothing to send for
    // the request. -1 stands for a refusal, as with slot 100, address 257 or command 50.
    int result;
    // One entry per write to the port, not per key: some KALATEL entries hold several key codes in
    // a single write, and splitting or joining them would change the expected count.
    std::vector<Bytes> frames;
};

// Several rows pin limits. Adding a preset sends param2 less one, so 3 gives 02, while 0 and the
// lowest integer both end at 07. Preset 200 is capped at 7F and value 300 at FF in that command,
// whereas go to preset with the highest integer gives the byte 00. Address 257 is refused although
// 256 is accepted.
std::vector<Example> Examples() {
    return {
        {"Pelco-D tilt up level 3", 8, 1, 21, 0, 3, 0, 0, 0, 0, 0, {Hex("FF 01 00 08 00 1B 24")}},
        {"Pelco-D stop of tilt up", 8, 1, 21, 0, 3, 1, 0, 0, 0, 0, {Hex("FF 01 00 00 00 00 01")}},
        {"Pelco-P pan right level 7", 3, 1, 24, 0, 7, 0, 0, 0, 0, 0, {Hex("A0 01 00 02 3F 00 AF 33")}},
        {"Pelco-D go to preset 5", 8, 1, 39, 4, 0, 0, 0, 0, 0, 0, {Hex("FF 01 00 07 00 05 0D")}},
        {"Pelco-D stop of set preset", 8, 1, 8, 4, 0, 1, 0, 0, 0, 0, {}},
        {"Pelco-D address 256", 8, 256, 21, 0, 1, 0, 0, 0, 0, 0, {Hex("FF 00 00 08 00 09 11")}},
        {"Pelco-D add preset to cruise", 8, 1, 30, 4, 3, 0, 0, 0, 10, 0, {Hex("FF 01 05 49 02 0A 5B")}},
        {"Pelco-D add preset, capped", 8, 1, 30, 200, 0, 0, 0, 0, 300, 0, {Hex("FF 01 7F 49 07 FF CF")}},
        {"Pelco-D dwell 1", 8, 1, 31, 0, 0, 0, 9, 0, 1, 0, {Hex("FF 01 00 47 00 05 4D")}},
        {"Pelco-D dwell 2", 8, 1, 31, 0, 0, 0, 9, 0, 2, 0, {Hex("FF 01 00 4B 00 00 4C")}},
        {"Pelco-D dwell 3", 8, 1, 31, 0, 0, 0, 9, 0, 3, 0, {}},
        {"Pelco-D cruise speed", 8, 1, 32, 0, 0, 0, 1, 0, 0, 0, {}},
        {"Pelco-D remove from cruise", 8, 1, 33, 0, 0, 0, 2, 0, 0, 0, {Hex("FF 01 00 4D 00 02 50")}},
        {"Pelco-D run cruise", 8, 1, 37, 0, 0, 0, 3, 0, 0, 0, {Hex("FF 01 00 4F 01 03 54")}},
        {"Pelco-D stop cruise", 8, 1, 38, 0, 0, 0, 0, 0, 0, 0, {Hex("FF 01 00 51 00 00 52")}},
        {"USNT run cruise 1", 70, 1, 37, 0, 0, 0, 1, 0, 0, 0, {Hex("FF 01 00 07 00 35 3D")}},
        {"USNT run cruise 0", 70, 1, 37, 0, 0, 0, 0, 0, 0, 0, {Hex("FF 01 00 07 00 20 28")}},
        {"USNT run cruise 2", 70, 1, 37, 0, 0, 0, 2, 0, 0, 0, {}},
        {"USNT light off", 70, 1, 2, 0, 0, 1, 0, 0, 0, 0, {Hex("FF 01 00 0B 00 05 11")}},
        {"TC_PELCO_D stop of auto pan", 25, 1, 29, 0, 0, 1, 0, 0, 0, 0, {Hex("FF 01 00 0B 00 40 4C")}},
        {"TC_PELCO_P stop of aux 4", 24, 1, 4, 0, 0, 1, 0, 0, 0, 0, {Hex("A0 01 00 00 00 00 AF 0E")}},
        {"TLPELCO_P set preset 5", 15, 1, 8, 4, 0, 0, 0, 0, 0, 0, {Hex("A0 01 00 03 00 05 AF 08")}},
        {"Pelco-P stop of auto pan", 3, 1, 29, 0, 0, 1, 0, 0, 0, 0, {Hex("A0 01 00 07 00 60 AF 69")}},
        {"KALATEL set preset 13", 13, 5, 8, 12, 0, 0, 0, 0, 0, 0, {Text("12Q005~")}},
        {"KALATEL stop of tilt up", 13, 5, 21, 0, 0, 1, 0, 0, 0, 0, {Text("11u005~")}},
        {"KALATEL stop of run track", 13, 5, 36, 0, 0, 1, 0, 0, 0, 0, {Text("01L005~01l005~")}},
        {"KALATEL key sequence 35", 13, 5, 35, 0, 0, 0, 0, 0, 0, 0, {Text("38)005~"), Text("47)005~")}},
        {"KALATEL key sequence 33",
         13,
         5,
         33,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         {Text("47)005~"), Text("03#005~43)005~62)005~40)005~40)005~"), Text("17)005~"), Text("17)005~"),
          Text("21)005~"), Text("47)005~")}},
        {"KALATEL key sequence 34",
         13,
         5,
         34,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         {Text("47)005~"), Text("03#005~43)005~62)005~40)005~40)005~21)005~"), Text("17)005~"),
          Text("16)005~"), Text("38)005~")}},
        {"KALATEL key sequence 32, point 0",
         13,
         5,
         32,
         5,
         1,
         0,
         0,
         0,
         40,
         0,
         {Text("47)005~"), Text("03#005~43)005~62)005~40)005~40)005~21)005~"), Text("19)005~"),
          Text("16)005~"), Text("21)005~"), Text("35)005~"), Text("17)005~"), Text("35)005~"),
          Text("19)005~"), Text("17)005~"), Text("47)005~")}},
        {"KALATEL key sequence 32, route 2", 13, 5, 32, 5, 1, 0, 2, 0, 40, 0, {}},
        {"KALATEL dwell", 13, 5, 31, 0, 0, 0, 0, 0, 5, 0, {}},
        {"KALATEL preset 65", 13, 5, 8, 64, 0, 0, 0, 0, 0, 0, {}},
        {"KALATEL run cruise 2", 13, 5, 37, 0, 0, 0, 2, 0, 0, 0, {}},
        {"PHLIPS address 0", 50, 0, 21, 0, 0, 0, 0, 0, 0, 0, {}},
        {"LG stop", 42, 1, 21, 0, 0, 1, 0, 0, 0, 0, {}},
        {"empty slot 90", 90, 1, 21, 0, 0, 0, 0, 0, 0, 0, {}},
        {"slot 100", 100, 1, 21, 0, 0, 0, 0, 0, 0, -1, {}},
        {"address 257", 8, 257, 21, 0, 0, 0, 0, 0, 0, -1, {}},
        {"no template beyond 43", 8, 1, 50, 0, 0, 0, 0, 0, 0, -1, {}},
        {"Pelco-D preset at the integer limit",
         8,
         1,
         39,
         0x7FFFFFFF,
         0,
         0,
         0,
         0,
         0,
         0,
         {Hex("FF 01 00 07 00 00 08")}},
        {"Pelco-D add preset, extreme speed",
         8,
         1,
         30,
         0,
         int(0x80000000u),
         0,
         0,
         0,
         0,
         0,
         {Hex("FF 01 01 49 07 00 52")}},
    };
}

TEST_F(PanturoTest, WorkedExamples) {
    for (const Example& e : Examples()) {
        SCOPED_TRACE(e.what);
        // Cleared before Load and not after it, so a write caused by loading the channel would
        // also show up as an extra frame.
        port.Clear();
        Load(0, e.protocol, e.address);
        EXPECT_EQ(Command(0, e.command, e.param1, e.param2, e.stop, e.route, e.point, e.value), e.result);
        auto frames = port.Frames();
        // Stops the test on a differing count, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(frames.size(), e.frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(ToHex(frames[i]), ToHex(e.frames[i]));
    }
}

// ---- Protocols with publicly described command bytes beyond the Pelco families ----

// Command and stop frames at address 1 with param1 4 (preset 5); the speed bytes are the
// protocol's fixed ones whatever the level asked for. No stop frame where the stop sends nothing.
struct LayoutCase {
    int code;
    const char* what;
    // Written as spaced hex text and turned into bytes by Hex, checksum included, so a changed
    // byte in a row needs its checksum changed too.
    const char* frame;
    // A null pointer, as in the EVI preset rows, marks a stop that sends nothing; it has to be
    // tested before it is passed to Hex.
    const char* stop;
};

// ST_832: Pelco-D at speed 2F; stops are zero fills.
const LayoutCase kSt832[] = {
    {11, "zoom in", "FF 01 00 20 00 00 21", "FF 01 00 00 00 00 01"},
    {12, "zoom out", "FF 01 00 40 00 00 41", "FF 01 00 00 00 00 01"},
    {13, "focus near", "FF 01 01 00 00 00 02", "FF 01 00 00 00 00 01"},
    {14, "focus far", "FF 01 00 80 00 00 81", "FF 01 00 00 00 00 01"},
    {15, "iris open", "FF 01 02 00 00 00 03", "FF 01 00 00 00 00 01"},
    {16, "iris close", "FF 01 04 00 00 00 05", "FF 01 00 00 00 00 01"},
    {21, "tilt up", "FF 01 00 08 00 2F 38", "FF 01 00 00 00 00 01"},
    {22, "tilt down", "FF 01 00 10 00 2F 40", "FF 01 00 00 00 00 01"},
    {23, "pan left", "FF 01 00 04 2F 00 34", "FF 01 00 00 00 00 01"},
    {24, "pan right", "FF 01 00 02 2F 00 32", "FF 01 00 00 00 00 01"},
    {25, "up left", "FF 01 00 0C 2F 2F 6B", "FF 01 00 00 00 00 01"},
    {26, "up right", "FF 01 00 0A 2F 2F 69", "FF 01 00 00 00 00 01"},
    {27, "down left", "FF 01 00 14 2F 2F 73", "FF 01 00 00 00 00 01"},
    {28, "down right", "FF 01 00 12 2F 2F 71", "FF 01 00 00 00 00 01"},
};

// DM_PELCO_D: Pelco-D with sense and camera-on (88) in the first command byte, speed 1F; stops
// keep camera-on (08).
const LayoutCase kDmPelcoD[] = {
    {11, "zoom in", "FF 01 88 20 00 00 A9", "FF 01 08 00 00 00 09"},
    {12, "zoom out", "FF 01 88 40 00 00 C9", "FF 01 08 00 00 00 09"},
    {13, "focus near", "FF 01 89 00 00 00 8A", "FF 01 08 00 00 00 09"},
    {14, "focus far", "FF 01 88 80 00 00 09", "FF 01 08 00 00 00 09"},
    {15, "iris open", "FF 01 8A 00 00 00 8B", "FF 01 08 00 00 00 09"},
    {16, "iris close", "FF 01 8C 00 00 00 8D", "FF 01 08 00 00 00 09"},
    {21, "tilt up", "FF 01 88 08 00 1F B0", "FF 01 08 00 00 00 09"},
    {22, "tilt down", "FF 01 88 10 00 1F B8", "FF 01 08 00 00 00 09"},
    {23, "pan left", "FF 01 88 04 1F 00 AC", "FF 01 08 00 00 00 09"},
    {24, "pan right", "FF 01 88 02 1F 00 AA", "FF 01 08 00 00 00 09"},
    {25, "up left", "FF 01 88 0C 1F 1F D3", "FF 01 08 00 00 00 09"},
    {26, "up right", "FF 01 88 0A 1F 1F D1", "FF 01 08 00 00 00 09"},
    {27, "down left", "FF 01 88 14 1F 1F DB", "FF 01 08 00 00 00 09"},
    {28, "down right", "FF 01 88 12 1F 1F D9", "FF 01 08 00 00 00 09"},
};

// BBV: Pelco-P between B0 and BF at speed 30, XOR checksum; stops clear both command bytes.
const LayoutCase kBbv[] = {
    {11, "zoom in", "B0 01 00 20 00 00 BF 2E", "B0 01 00 00 00 00 BF 0E"},
    {12, "zoom out", "B0 01 00 40 00 00 BF 4E", "B0 01 00 00 00 00 BF 0E"},
    {13, "focus near", "B0 01 02 00 00 00 BF 0C", "B0 01 00 00 00 00 BF 0E"},
    {14, "focus far", "B0 01 01 00 00 00 BF 0F", "B0 01 00 00 00 00 BF 0E"},
    {15, "iris open", "B0 01 04 00 00 00 BF 0A", "B0 01 00 00 00 00 BF 0E"},
    {16, "iris close", "B0 01 08 00 00 00 BF 06", "B0 01 00 00 00 00 BF 0E"},
    {21, "tilt up", "B0 01 00 08 00 30 BF 36", "B0 01 00 00 00 30 BF 3E"},
    {22, "tilt down", "B0 01 00 10 00 30 BF 2E", "B0 01 00 00 00 30 BF 3E"},
    {23, "pan left", "B0 01 00 04 30 00 BF 3A", "B0 01 00 00 30 00 BF 3E"},
    {24, "pan right", "B0 01 00 02 30 00 BF 3C", "B0 01 00 00 30 00 BF 3E"},
    {25, "up left", "B0 01 00 0C 30 30 BF 02", "B0 01 00 00 30 30 BF 0E"},
    {26, "up right", "B0 01 00 0A 30 30 BF 04", "B0 01 00 00 30 30 BF 0E"},
    {27, "down left", "B0 01 00 14 30 30 BF 1A", "B0 01 00 00 30 30 BF 0E"},
    {28, "down right", "B0 01 00 12 30 30 BF 1C", "B0 01 00 00 30 30 BF 0E"},
};

// EVI: the camera's own commands, header 80 + address, FF at the end; lens frames are 6 bytes,
// memory frames 7.
const LayoutCase kEvi[] = {
    {8, "set preset", "81 01 04 3F 01 04 FF", nullptr},
    {9, "clear preset", "81 01 04 3F 00 04 FF", nullptr},
    {39, "go to preset", "81 01 04 3F 02 04 FF", nullptr},
    {11, "zoom in", "81 01 04 07 02 FF", "81 01 04 07 00 FF"},
    {12, "zoom out", "81 01 04 07 03 FF", "81 01 04 07 00 FF"},
    {13, "focus near", "81 01 04 08 03 FF", "81 01 04 08 00 FF"},
    {14, "focus far", "81 01 04 08 02 FF", "81 01 04 08 00 FF"},
    {21, "tilt up", "81 01 06 01 00 07 03 01 FF", "81 01 06 01 00 00 03 03 FF"},
    {22, "tilt down", "81 01 06 01 00 07 03 02 FF", "81 01 06 01 00 00 03 03 FF"},
    {23, "pan left", "81 01 06 01 07 00 01 03 FF", "81 01 06 01 00 00 03 03 FF"},
    {24, "pan right", "81 01 06 01 07 00 02 03 FF", "81 01 06 01 00 00 03 03 FF"},
};

// YT_PELCOD: Pelco-D at speed 0 with the sum of bytes 1..5 in byte 6; stops clear the command
// byte that holds the command.
const LayoutCase kYtPelcoD[] = {
    {8, "set preset", "FF 01 00 03 00 05 09", nullptr},
    {9, "clear preset", "FF 01 00 05 00 05 0B", nullptr},
    {39, "go to preset", "FF 01 00 07 00 05 0D", nullptr},
    {11, "zoom in", "FF 01 00 20 00 00 21", "FF 01 00 00 00 00 01"},
    {12, "zoom out", "FF 01 00 40 00 00 41", "FF 01 00 00 00 00 01"},
    {13, "focus near", "FF 01 01 00 00 00 02", "FF 01 00 00 00 00 01"},
    {14, "focus far", "FF 01 00 80 00 00 81", "FF 01 00 00 00 00 01"},
    {15, "iris open", "FF 01 02 00 00 00 03", "FF 01 00 00 00 00 01"},
    {16, "iris close", "FF 01 04 00 00 00 05", "FF 01 00 00 00 00 01"},
    {21, "tilt up", "FF 01 00 08 00 00 09", "FF 01 00 00 00 00 01"},
    {22, "tilt down", "FF 01 00 10 00 00 11", "FF 01 00 00 00 00 01"},
    {23, "pan left", "FF 01 00 04 00 00 05", "FF 01 00 00 00 00 01"},
    {24, "pan right", "FF 01 00 02 00 00 03", "FF 01 00 00 00 00 01"},
};

// Holds a copy of each case list, so lists of different lengths can go through one loop.
struct LayoutTable {
    int protocol;
    std::vector<LayoutCase> cases;
};

// Sends each command and then its stop to the same channel and compares both frames together. This
// shows the order of the two and that nothing else is written between or after them.
TEST_F(PanturoTest, DescribedProtocolsSendTheirCommandAndStopFrames) {
    const LayoutTable tables[] = {
        {36, {std::begin(kSt832), std::end(kSt832)}},
        {35, {std::begin(kDmPelcoD), std::end(kDmPelcoD)}},
        {17, {std::begin(kBbv), std::end(kBbv)}},
        {33, {std::begin(kEvi), std::end(kEvi)}},
        {75, {std::begin(kYtPelcoD), std::end(kYtPelcoD)}},
    };
    for (const LayoutTable& table : tables) {
        Load(0, table.protocol, 1);
        for (const LayoutCase& c : table.cases) {
            // Both levels must give identical frames, because these protocols carry a fixed speed:
            // ST_832 keeps 2F at level 0 and at level 7.
            for (int level : {0, 7}) {
                SCOPED_TRACE(testing::Message()
                             << "protocol " << table.protocol << " " << c.what << " level " << level);
                port.Clear();
                EXPECT_EQ(Command(0, c.code, 4, level), 0);
                // Expected to return 0 for the rows without a stop frame as well, so a missing
                // frame is not reported as a refusal.
                EXPECT_EQ(Command(0, c.code, 4, level, 1), 0);
                std::vector<Bytes> expected{Hex(c.frame)};
                if (c.stop)
                    expected.push_back(Hex(c.stop));
                auto frames = port.Frames();
                ASSERT_EQ(frames.size(), expected.size());
                for (size_t i = 0; i < frames.size(); ++i)
                    EXPECT_EQ(ToHex(frames[i]), ToHex(expected[i]));
            }
        }
    }
}

// Checks the same five protocols at other addresses, then the commands they must reject. A
// rejection here is -1 with no bytes written, unlike a stop without a frame, which returns 0.
TEST_F(PanturoTest, DescribedProtocolsAddressAndRefuseTheRest) {
    struct Case {
        int protocol, address, code, stop, param1;
        const char* frame;
    };
    // These rows make the address matter. Address 200 pushes the sum over a byte: C8 + 88 + 10 +
    // 1F is 17F, sent as 7F. EVI adds the address to its 80 header, so 7 gives 87. For protocol
    // 75, param1 200 is limited to 148, which is 94 hex.
    const Case cases[] = {
        {36, 0x21, 24, 0, 0, "FF 21 00 02 2F 00 52"},
        {35, 200, 22, 0, 0, "FF C8 88 10 00 1F 7F"},
        {17, 0x21, 23, 0, 0, "B0 21 00 04 30 00 BF 1A"},
        {17, 255, 23, 1, 0, "B0 FF 00 00 30 00 BF C0"},
        {33, 7, 21, 0, 0, "87 01 06 01 00 07 03 01 FF"},
        {75, 0x21, 39, 0, 200, "FF 21 00 07 00 94 BC"}, // preset numbers end at 148
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " address " << c.address);
        port.Clear();
        Load(0, c.protocol, c.address);
        EXPECT_EQ(Command(0, c.code, c.param1, 0, c.stop), 0);
        auto frames = port.Frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(ToHex(frames[0]), ToHex(Hex(c.frame)));
    }
    // Commands whose bytes the protocols' descriptions leave open (the Pelco variants differ in
    // auxiliaries, presets, auto pan and tracks) are refused.
    const std::pair<int, std::vector<int>> refused[] = {
        {17, {2, 3, 6, 7, 8, 9, 29, 34, 36, 37, 39}},
        {35, {2, 3, 6, 7, 8, 9, 29, 34, 36, 37, 39}},
        {36, {2, 3, 6, 7, 8, 9, 29, 34, 36, 37, 39}},
        {33, {2, 3, 6, 7, 15, 16, 25, 26, 27, 28, 29, 34, 36, 37}},
        {75, {2, 3, 6, 7, 25, 26, 27, 28, 29, 34, 36, 37}},
    };
    // Loaded once per protocol at a valid address, so the refusals come from the command code and
    // not from the channel set-up.
    for (const auto& [protocol, codes] : refused) {
        Load(0, protocol, 1);
        for (int code : codes) {
            SCOPED_TRACE(testing::Message() << "protocol " << protocol << " code " << code);
            port.Clear();
            EXPECT_EQ(Command(0, code, 4), -1);
            EXPECT_EQ(port.Count(), 0u);
        }
    }
}

// Runs the long key sequence with route 1 and point 2 and checks the variable keys and the spacing
// between writes.
TEST_F(PanturoTest, KalatelKeyPressesAreHalfASecondApart) {
    Load(0, 13, 5);
    EXPECT_EQ(Command(0, 32, 5, 1, 0, 1, 2, 40), 0);
    auto writes = port.Writes();
    // Route 0 with point 0 takes 11 writes in the worked examples. Point 2 adds two presses of key
    // 34, which makes 13, and route 1 changes the third write from key 19 to key 20 without adding
    // one.
    ASSERT_EQ(writes.size(), 13u);
    EXPECT_EQ(ToHex(writes[2].bytes), ToHex(Text("20)005~"))); // route 1
    EXPECT_EQ(ToHex(writes[3].bytes), ToHex(Text("34)005~")));
    EXPECT_EQ(ToHex(writes[4].bytes), ToHex(Text("34)005~")));
    EXPECT_EQ(writes[3].time - writes[2].time, 530u); // 30 ms after a frame, then 500 ms
    EXPECT_EQ(writes[4].time - writes[3].time, 530u);
}

// ---- Ramps ----

TEST_F(PanturoTest, PelcoLevelZeroRampsOnRepeatsWithinTheWindow) {
    Load(0, 8, 1);
    const DWORD t = 50000;
    // The gaps are 40, 40, 40, 40, 60 and 30 ms. A gap of 40 still counts as a repeat, while 60
    // starts over, so the sixth command is back at the first speed and the seventh climbs again.
    const DWORD times[] = {t, t + 40, t + 80, t + 120, t + 160, t + 220, t + 250};
    // Starts at the template's 0F and rises by 10 hex per repeat up to 3F, where the fifth command
    // stays.
    const uint8_t speeds[] = {0x0F, 0x1F, 0x2F, 0x3F, 0x3F, 0x0F, 0x1F};
    for (DWORD time : times)
        EXPECT_EQ(CommandAt(time, 0, 21), 0);
    auto frames = port.Frames();
    ASSERT_EQ(frames.size(), 7u);
    // Byte 5 is the tilt speed in a Pelco-D frame, and command 21 is tilt up.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i][5], speeds[i]) << i;
    // A stop inside the window counts as the same command; it still sends its stop frame.
    port.Clear();
    // Comes 20 ms after the last movement, so it falls inside the repeat window.
    EXPECT_EQ(CommandAt(t + 270, 0, 21, 0, 1), 0);
    EXPECT_EQ(ToHex(port.Frames().at(0)), "FF 01 00 00 00 00 01");
}

// Start value, step and limit differ by protocol: 46 climbs from 31 to 127 in steps of 16, while
// 87 goes from 80 to 83 hex in steps of 1. Each list ends with its top value twice, to show that
// the ramp stops there and does not wrap.
TEST_F(PanturoTest, ProtocolRampsOnRepeats) {
    struct Case {
        int protocol;
        int at;                      // byte position that ramps
        // For protocol 13 the speed is a digit character in the text frame, hence '1' to '3' and
        // not the numbers.
        std::vector<uint8_t> values; // new command, then repeats 40 ms apart
    } cases[] = {
        {13, 0, {'1', '2', '3', '3'}},
        {12, 6, {16, 32, 48, 64, 64}},
        {23, 3, {16, 32, 48, 64, 64}},
        {46, 5, {31, 47, 63, 79, 95, 111, 127, 127}},
        {73, 6, {0x3F, 0x4F, 0x5F, 0x6F, 0x7F, 127}},
        {84, 4, {0x7F, 0x9F, 0xBF, 0xDF, 0xFF, 0xFF}},
        {87, 4, {0x80, 0x81, 0x82, 0x83, 0x83}},
        {82, 2, {3, 4, 5, 6, 7, 7}},
    };
    DWORD t = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        Load(0, c.protocol, 5);
        port.Clear();
        // A full second passes before each case, and another after it, so the first command is new
        // and starts the ramp from the bottom.
        t += 1000;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(CommandAt(t + DWORD(i) * 40, 0, 21), 0);
        auto frames = port.Frames();
        ASSERT_EQ(frames.size(), c.values.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i][c.at], c.values[i]) << i;
        t += 1000;
    }
}

// ---- Repeat threads ----

TEST_F(PanturoTest, RepeatThreadResendsUntilTheNextCommand) {
    // Address 1 with level 0 gives the 1F speed that the repeated frame must keep; the thread
    // resends the same bytes and does not ramp.
    Load(0, 15, 1); // TLPELCO_P: sent, then the repeat thread
    const Bytes frame = Hex("A0 01 00 08 00 1F AF 19");
    clock.now = 10000;
    ASSERT_EQ(PTZCommand(0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    // Lets the repeat thread run three rounds, one resend in each, so the first frame plus three
    // makes the four writes waited for.
    clock.rounds = 3;
    ASSERT_TRUE(port.WaitFor(4));
    auto writes = port.Writes();
    ASSERT_EQ(writes.size(), 4u);
    for (const Write& w : writes)
        EXPECT_EQ(ToHex(w.bytes), ToHex(frame));
    // 30 ms after the first frame; each round waits 10 ms, pauses 50 ms, sends (30 ms), pauses 33 ms.
    EXPECT_EQ(writes[0].time, 10000u);
    // 10000 plus 30 ms after the first frame, 10 ms of waiting and a 50 ms pause.
    EXPECT_EQ(writes[1].time, 10090u);
    // A full cycle between two resends is 30 + 33 + 10 + 50 = 123 ms.
    EXPECT_EQ(writes[2].time - writes[1].time, 123u);
    EXPECT_EQ(writes[3].time - writes[2].time, 123u);

    // The stop ends the thread before its own frame goes out; no round follows.
    port.Clear();
    clock.now += 1000;
    ASSERT_EQ(PTZCommand(0, 21, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(ToHex(port.Frames().at(0)), "A0 01 00 00 00 1F AF 11");
    clock.rounds = 5;
    // Real time, not the test clock: it gives a thread that is still running the chance to use the
    // new rounds and write.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(port.Count(), 1u);
    // The five rounds must be untouched, which shows that the thread has ended and is not merely
    // waiting.
    EXPECT_EQ(clock.rounds.load(), 5);
}

// Ending the thread must not depend on having a stop frame to send; otherwise a protocol without
// one would go on moving the camera after the stop.
TEST_F(PanturoTest, StopThatSendsNothingStillEndsTheRepeatThread) {
    Load(0, 45, 1); // KTD_348: stop method 0
    ASSERT_EQ(Command(0, 21), 0);
    clock.rounds = 2;
    // The first frame and two resends, so the thread is known to be running before the stop is
    // issued.
    ASSERT_TRUE(port.WaitFor(3));
    EXPECT_EQ(Command(0, 21, 0, 0, 1), 0);
    // Taken only after the stop has returned; from here on the number of writes must not grow.
    const size_t count = port.Count();
    clock.rounds = 5;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(port.Count(), count);
}

// Two channels repeat at once, so the release has to end both threads and not only the one started
// last.
TEST_F(PanturoTest, ReleaseEndsRunningThreadsAndClosesThePort) {
    Load(0, 15, 1);
    Load(1, 64, 2);
    ASSERT_EQ(Command(0, 21), 0);
    ASSERT_EQ(Command(1, 21), 0);
    clock.rounds = 4;
    // Two first frames plus the four allowed rounds, in whatever way the two threads share them.
    ASSERT_TRUE(port.WaitFor(6));
    EXPECT_EQ(ModuleRelease(), 0);
    EXPECT_EQ(port.closed.back(), 1);
    // Counted after ModuleRelease returns, so a thread that outlives it would be caught by the
    // comparison below.
    const size_t count = port.Count();
    clock.rounds = 5;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(port.Count(), count);
    EXPECT_EQ(Command(0, 21), -1); // not started any more
}

// Both channels share one port but need different baud rates, so setting the line and writing the
// frame must happen as one step. If another channel came in between, a frame would go out at the
// wrong rate.
TEST_F(PanturoTest, TwoMovingChannelsNeverInterleaveOnThePort) {
    Load(0, 15, 1); // 9600 baud, frames starting A0
    Load(1, 45, 2); // 4800 baud, frames starting 80
    const std::string a = "A0 01 00 04 1F 00 AF 15";
    const std::string stopA = "A0 01 00 00 1F 00 AF 11";
    const std::string b = "80 00 00 80 00 00 80 00 02 88 18 00 80 00 00 80 00 00";
    ASSERT_EQ(Command(0, 23), 0);
    ASSERT_EQ(Command(1, 21), 0);
    // More rounds than the test needs, so both threads keep competing for the port until the wait
    // below is satisfied.
    clock.rounds = 100000;
    auto count = [](const std::vector<Write>& writes, const std::string& hex) {
        return std::count_if(writes.begin(), writes.end(),
                             [&](const Write& w) { return ToHex(w.bytes) == hex; });
    };
    // Twenty frames from each channel make sure that the threads have taken turns before the
    // writes are judged.
    ASSERT_TRUE(
        port.WaitUntil([&](const std::vector<Write>& w) { return count(w, a) >= 20 && count(w, b) >= 20; }));
    ASSERT_EQ(Command(0, 23, 0, 0, 1), 0);
    // Protocol 45 sends no stop frame, so only a, stopA and b can appear among the writes, which
    // the loop below relies on.
    ASSERT_EQ(Command(1, 21, 0, 0, 1), 0);
    EXPECT_EQ(port.overlaps.load(), 0);
    for (const Write& w : port.Writes()) {
        const std::string hex = ToHex(w.bytes);
        if (hex == a || hex == stopA) {
            // The recorded codes 12 and 10 belong to the 9600 and 4800 baud of the two protocols;
            // each write must carry the code of its own channel.
            EXPECT_EQ(w.baud, 12);
        } else {
            EXPECT_EQ(hex, b);
            EXPECT_EQ(w.baud, 10);
        }
    }
}

// ---- Refusals and port handling ----

TEST_F(PanturoTest, RefusalsSendNothing) {
    Load(0, 8, 1);
    // Channels run from 0 to 63, so 64 and -1 are the nearest values outside on each side.
    EXPECT_EQ(PTZCommand(64, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(PTZCommand(-1, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(Command(1, 21), -1); // channel 1 is not enabled
    // The leading 0 disables channel 0. The record also names protocol 8 with baud index 3, which
    // must not take effect, as the check on the decoder's index shows.
    PTZChanParam off{0, 0, 1, 8, 3, 0, 3, 0, 0};
    ASSERT_EQ(LoadSinglePTZParam(&off), 1);
    EXPECT_EQ(Command(0, 21), -1);
    DecoderParam d{};
    GetDecoderParam(8, &d);
    EXPECT_EQ(d.baudIndex, 7); // a disabled record leaves the protocol's line alone
    PTZChanParam bad{1, 64, 1, 8, 9, 0, 3, 0, 0};
    EXPECT_EQ(LoadSinglePTZParam(&bad), -1);
    bad.channel = -1;
    EXPECT_EQ(LoadSinglePTZParam(&bad), -1);
    EXPECT_EQ(LoadSinglePTZParam(nullptr), -1);

    Load(0, 8, 1);
    ASSERT_EQ(CloseComPort(), 0);
    EXPECT_EQ(Command(0, 21), -1); // no port
    EXPECT_EQ(OpenComPort(0), -1);
    // The result 1 means success and is not the port number: port 2 also returns 1.
    EXPECT_EQ(OpenComPort(2), 1);
    EXPECT_EQ(OpenComPort(2), 1); // the held port again
    EXPECT_EQ(Command(0, 21), 0);
    EXPECT_EQ(port.Writes().back().port, 2);

    ASSERT_EQ(ModuleRelease(), 0);
    // Remembered so that the refused open can be shown not to have reached the port library at
    // all.
    const size_t opened = port.opened.size();
    EXPECT_EQ(OpenComPort(1), -1); // not started
    EXPECT_EQ(port.opened.size(), opened);
    EXPECT_EQ(Command(0, 21), -1);
    ASSERT_EQ(ModuleInitiate(), 0);
    ASSERT_EQ(OpenComPort(1), 1);
    // Nothing is cleared in this test, so the single write is the one command sent on port 2;
    // every refusal before and after it left the port untouched.
    EXPECT_EQ(port.Count(), 1u);
}

TEST_F(PanturoTest, ShortWriteFailsTheCommandButTheSequenceGoesOn) {
    Load(0, 8, 1);
    // A write that comes up one byte short turns the result into -1.
    port.shortBy = 1;
    EXPECT_EQ(Command(0, 21), -1);
    Load(0, 13, 5);
    port.Clear();
    // Command 35 takes two key frames. The failure of the first is kept for the result but does
    // not cut off the second.
    EXPECT_EQ(Command(0, 35), -1);
    EXPECT_EQ(port.Count(), 2u); // both key frames were still written
}

// The table is applied in order: an entry for channel 64 is passed over without failing the call,
// and a later entry for the same channel or protocol overrides an earlier one.
TEST_F(PanturoTest, LoadPTZParamReplacesTheTableAndOpensThePort) {
    PTZChanParam table[] = {
        {1, 3, 1, 8, 9, 0, 3, 0, 0},  // Pelco-D at 9600 now
        {1, 64, 1, 8, 9, 0, 3, 0, 0}, // skipped
        {1, 4, 2, 8, 10, 1, 3, 1, 0}, // same protocol, later entry wins: 19200, odd, two stop bits
        {1, 3, 7, 8, 10, 1, 3, 1, 0}, // later entry for channel 3 wins
    };
    EXPECT_EQ(LoadPTZParam(nullptr, 2, 1), -1);
    EXPECT_EQ(LoadPTZParam(table, 4, 3), 0);
    EXPECT_EQ(port.opened.back(), 3);
    EXPECT_EQ(Command(3, 21), 0);
    auto w = port.Writes().back();
    EXPECT_EQ(w.port, 3);
    // Address 7 comes from the fourth entry, not address 1 from the first.
    EXPECT_EQ(w.bytes[1], 7);
    EXPECT_EQ(w.baud, 13);
    // The line settings are combined into one value, here 8 + 3 + 4 = 15, so a wrong part shows up
    // as a different number.
    EXPECT_EQ(w.mode, 8 | 3 | 4);
    EXPECT_EQ(Command(4, 21), 0);
    EXPECT_EQ(port.Writes().back().baud, 13); // channels of one protocol share its line

    // An empty table returns -1 here although it does clear the channels and close port 3, so the
    // result alone does not say that nothing changed. With no port held, the same call below
    // returns 0.
    EXPECT_EQ(LoadPTZParam(table, 0, 3), -1); // empties the table and closes the port
    EXPECT_EQ(port.closed.back(), 3);
    EXPECT_EQ(Command(3, 21), -1);
    EXPECT_EQ(LoadPTZParam(table, 0, 3), 0); // nothing held any more
}

// If the port cannot be closed, neither call may drop its state halfway: both report -1 and
// commands keep working on the held port.
TEST_F(PanturoTest, PortLibraryRefusingToCloseKeepsThePortHeld) {
    Load(0, 8, 1);
    port.refuseClose = true;
    EXPECT_EQ(CloseComPort(), -1);
    EXPECT_EQ(ModuleRelease(), -1);
    EXPECT_EQ(Command(0, 21), 0); // still started, port still held
}

} // namespace
} // namespace panturo_test
