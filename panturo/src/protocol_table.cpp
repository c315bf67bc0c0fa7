// The protocol table as data. Each row gives a protocol's header fields and its tilt-up frame;
// the Pelco-D and Pelco-P families carry their whole template sets, and the protocols that send
// their frames under another name their lens and move templates. Templates that are not listed
// stay unknown and commands that need them are refused.
#include "protocol_table.h"

#include <cstring>

namespace panturo {
namespace {

// Builds, once and on first use, a read-only table with one record per protocol: how its frame is
// laid out, its line codes and its command templates. The Table constructor first writes the
// header and the tilt-up template from each row, then parses, copies and derives further templates
// on top. That order matters, because a copy replaces a whole set and a derivation reads a
// finished one. A bit mask kept beside each record says which command codes have a template.
// Record and Info hand out references into the table.
constexpr LONG U = kUnknown;

struct Row {
    int id;
    const char* listName;
    const char* recordName;
    // Positions in a row count from 0, so a 7-byte frame ends at position 6. A template may hold
    // more bytes than this: EVI has length 9, but its templates carry a tenth byte.
    int length;
    const char* tiltUp;
    // Not always a plain index: some rows OR kAddrBase or kAddrDigits into the position, as in
    // kAddrDigits | 1, so the flag has to be separated before the position is used.
    LONG addressPos;
    LONG checksumKind;
    // For Pelco-D the range is 1 to 5, both ends included, and the result goes to position 6. With
    // address byte 01 the tilt-up frame sums 01 + 00 + 08 + 00 + 0F to 18 hex. Rows with kSumNone
    // leave all three at 0.
    LONG checksumFrom, checksumTo, checksumPos;
    LONG stopMethod;
    int baudRate;
    // A row may stop early and leave the rest at U. The Pelco-D row ends in 4, 5 and so sets
    // speedPos and presetPos only; the BBV row writes U, U, 0, 2, 3 to leave those two open and
    // still give the stop fields.
    LONG speedPos = U, presetPos = U, stopValue = U, stopPos1 = U, stopPos2 = U;
};

// clang-format off
const Row kRows[kProtocols] = {
    {0, "YOULI", "YouLi", 6, "AB 00 21 FF 00 00", 1, kSumMod255, 1, 4, 5, 1, 9600},
    {1, "LILIN_1016", "LiLin-1016", 2, "00 00", kAddrBase | 0, kSumNone, 0, 0, 0, 0, 9600},
    {2, "LILIN_820", "LiLin-820", 6, "AB 00 21 FF 00 00", 1, kSumMod255, 1, 4, 5, 1, 9600},
    {3, "PELCO_P", "Pelco-p", 8, "A0 00 00 08 00 0F AF 00", 1, kSumXor, 0, 6, 7, 3, 9600, 4, 5, 0, 2, 3},
    {4, "DM_QUICKBALL", "DM Quick Ball", 6, "00 00 18 02 05 00", 0, kSumXor, 0, 4, 5, 7, 9600},
    {5, "HD600", "HD600", 7, "F6 47 00 00 05 00 00", 3, kSumMod127, 1, 5, 6, 5, 9600},
    {6, "JC4116", "JC-4116", 7, "FF 00 00 02 30 30 00", 1, kSumMod255, 1, 5, 6, 9, 9600},
    {7, "PELCO_DQV", "Pelco-d(QV)", 7, "F2 00 01 00 00 00 00", 1, kSumMod255, 1, 5, 6, 11, 9600},
    {8, "PELCO_D", "Pelco-d", 7, "FF 00 00 08 00 0F 00", 1, kSumMod256, 1, 5, 6, 9, 2400, 4, 5},
    {9, "VCOM_VC_2000", "VCOM VC-2000", 7, "FC 06 01 01 00 03 00", 4, kSumNeg, 0, 5, 6, 11, 9600},
    {10, "NETSTREAMER", "NetStreamer", 13, "02 00 00 59 30 30 38 38 38 30 38 30 03", kAddrDigits | 1, kSumNone, 0, 0, 0, 13, 9600},
    {11, "SAE", "SAE", 6, "02 00 01 04 00 00", 1, kSumMod256, 0, 4, 5, 3, 4800},
    {12, "SAMSUNG", "SAMSUNG", 9, "A0 00 00 01 00 04 00 00 00", 2, kSumComplement, 1, 7, 8, 3, 9600},
    {13, "KALATEL_KTD_312", "KALATEL-KTD-312", 7, "31 31 55 30 30 30 7E", 3, kSumNone, 0, 0, 0, 1, 9600},
    {14, "CELOTEX", "CELOTEX", 6, "EB 20 00 AA 00 55", 2, kSumNone, 0, 0, 0, 3, 9600},
    {15, "TLPELCO_P", "TLPelco-p", 8, "A0 00 00 08 00 1F AF 00", 1, kSumXor, 0, 6, 7, 3, 9600, 4, 5, 0, 2, 3},
    {16, "TL_HHX2000", "TL-HHX2000", 3, "EE 00 45", 1, kSumNone, 0, 0, 0, 1, 9600},
    {17, "BBV", "BBV", 8, "B0 00 00 08 00 30 BF 00", 1, kSumXor, 0, 6, 7, 3, 9600, U, U, 0, 2, 3},
    {18, "RM110", "RM110", 7, "F6 47 00 00 09 01 00", 3, kSumMod255, 1, 5, 6, 5, 9600},
    {19, "KC3360S", "KC3360S", 2, "00 49", kAddrBase | 0, kSumNone, 0, 0, 0, 1, 9600},
    {20, "ACES", "ACES", 5, "88 00 0B 80 00", 1, kSumMod256, 0, 3, 4, 3, 9600},
    {21, "ALSON", "ALSON", 6, "D7 09 A0 00 00 00", 3, kSumXor, 0, 4, 5, 3, 9600},
    {22, "INV3609HD", "INV3609HD", 6, "FA 5A 00 C0 C0 80", 2, kSumNone, 0, 0, 0, 3, 9600},
    {23, "HOWELL", "HOWELL", 4, "F0 00 B0 10", 1, kSumNone, 0, 0, 0, 3, 9600},
    {24, "TC_PELCO_P", "TC-Pelco-p", 8, "A0 00 00 08 00 0F AF 00", 1, kSumXor, 0, 6, 7, 3, 9600, 4, 5, 0, 2, 3},
    {25, "TC_PELCO_D", "TC-Pelco-d", 7, "FF 00 00 08 00 0F 00", 1, kSumMod256, 1, 5, 6, 9, 2400, 4, 5},
    {26, "AUTO_M", "AUTO-M", 7, "00 1B 08 00 00 00 20", 0, kSumNone, 0, 0, 0, 3, 9600},
    {27, "AUTO_H", "AUTO-H", 7, "FA FB 01 03 00 01 05", 4, kSumNone, 0, 0, 0, 3, 9600},
    {28, "ANTEN", "ANTEN", 6, "55 01 00 11 00 00", 2, kSumMod256, 0, 4, 5, 3, 9600},
    {29, "CHANGLIN", "CHANGLIN", 2, "00 09", kAddrBase | 0, kSumNone, 0, 0, 0, 5, 2400},
    {30, "DELTADOME", "DELTADOME", 3, "00 84 00", 0, kSumNeg, 0, 1, 2, 3, 9600},
    {31, "XYM_12", "XYM-12", 6, "AA 00 09 00 00 00", 1, kSumMod256, 0, 4, 5, 9, 4800},
    {32, "ADR8060", "ADR8060", 6, "40 43 00 01 00 00", 2, kSumMod255, 0, 3, 4, 3, 4800},
    {33, "EVI", "EVI", 9, "00 01 06 01 00 07 03 01 FF", kAddrBase | 0, kSumNone, 0, 0, 0, 5, 9600},
    {34, "Demo_Speed", "Demo Speed", 11, "A0 00 00 00 08 00 10 00 FF AF 00", kAddrDigits | 1, kSumComplement, 1, 8, 10, 5, 9600},
    {35, "DM_PELCO_D", "DM Pelco-d", 7, "FF 00 88 08 00 1F 00", 1, kSumMod256, 1, 5, 6, 9, 2400},
    {36, "ST_832", "ST-832", 7, "FF 00 00 08 00 2F 00", 1, kSumMod256, 1, 5, 6, 9, 1200},
    {37, "LC_D2104", "LC-D2104", 7, "FA 01 00 00 EF 00 00", 3, kSumLow7, 0, 5, 6, 5, 9600},
    {38, "HUNTER", "HUNTER", 7, "FA FB 00 03 01 01 00", 2, kSumNeg, 0, 5, 6, 5, 9600},
    {39, "A01", "A01", 5, "00 77 31 00 0F", 0, kSumNone, 0, 0, 0, 1, 4800},
    {40, "TECHWIN", "TECHWIN", 11, "A0 00 00 00 08 00 0F 00 FF AF 00", 1, kSumComplement, 1, 8, 10, 3, 4800, 5},
    {41, "WEIHAN", "WEIHAN", 6, "F5 AA 00 20 00 55", 2, kSumNone, 0, 0, 0, 3, 4800},
    {42, "LG", "LG", 6, "02 00 36 30 03 00", 1, kSumMod127, 0, 4, 5, 0, 4800},
    {43, "D_MAX", "D-MAX", 11, "55 00 00 00 08 00 81 00 00 AA 00", 2, kSum32Minus, 10, 10, 10, 9, 9600, 5},
    {44, "PANASONIC", "PANASONIC", 18, "02 41 44 5A 5A 3B 47 43 46 3A 32 30 32 31 33 36 41 03", kAddrDigits | 3, kSumNone, 0, 0, 0, 3, 9600},
    {45, "KTD_348", "KTD-348", 18, "80 00 00 80 00 00 80 00 00 88 18 00 80 00 00 80 00 00", 8, kSumNone, 0, 0, 0, 0, 4800},
    {46, "INFINOVA", "INFINOVA", 7, "80 00 00 02 00 1F 00", 1, kSumLow7, 0, 5, 6, 9, 4800, 4},
    {47, "LILIN", "LILIN", 3, "80 04 98", 0, kSumNone, 0, 0, 0, 3, 9600},
    {48, "IDOME_IVIEW_LCU", "IDOME_IVIEW_LCU", 5, "F8 00 75 30 00", 1, kSumXor, 1, 3, 4, 1, 9600},
    {49, "DENNARD_DOME", "DENNARD_DOME", 7, "02 49 00 04 00 00 00", 2, kSumXor, 1, 4, 5, 5, 9600, 4},
    {50, "PHLIPS", "PHLIPS", 7, "86 00 00 04 00 08 00", 2, kSumLow7, 0, 5, 6, 5, 9600},
    {51, "SAMPLE", "SAMPLE", 6, "AA 00 09 00 00 32", kAddrBase | 1, kSumNone, 0, 0, 0, 5, 9600},
    {52, "PLD", "PLD", 3, "FF 00 28", 1, kSumNone, 0, 0, 0, 1, 9600},
    {53, "PARCO", "PARCO", 6, "50 00 00 5F 41 0D", 1, kSumNone, 0, 0, 0, 1, 9600},
    {54, "HY", "HY", 10, "05 08 3A 00 A5 00 02 00 00 00", 5, kSumNone, 0, 0, 0, 1, 9600},
    {55, "NAIJIE", "NAIJIE", 6, "00 02 80 8F 80 80", 0, kSumNone, 0, 0, 0, 1, 9600},
    {56, "CAT_KING", "CAT_KING", 6, "00 00 07 01 08 0C", 1, kSumNone, 0, 0, 0, 1, 9600},
    {57, "YH_06", "YH_06", 4, "00 40 00 00", 1, kSumNone, 0, 0, 0, 1, 9600},
    {58, "SP9096X", "SP9096X", 9, "F8 00 00 01 1F 1F 01 00 FF", 1, kSumMod256, 1, 6, 7, 1, 9600},
    {59, "M_PANEL", "M_PANEL", 4, "00 77 31 00", 0, kSumMod256, 0, 2, 3, 1, 9600},
    {60, "M_MV2050", "M_MV2050", 4, "00 33 31 35", 0, kSumMod256, 0, 2, 3, 1, 9600},
    {61, "SAE_QUICKBALL", "SAE_QUICKBALL", 7, "A5 00 08 82 8C 00 00", 1, kSumMod256, 0, 5, 6, 3, 4800},
    {62, "PEARMAIN", "PEARMAIN", 5, "00 00 03 01 04", 0, kSumNone, 0, 0, 0, 3, 4800},
    {63, "NKO8G", "NKO8G", 11, "5A 00 01 00 06 00 00 00 00 5F 00", 3, kSumMod256, 1, 8, 10, 3, 4800},
    {64, "DAHUA", "DAHUA", 4, "00 00 00 02", 0, kSumNone, 0, 0, 0, 3, 4800},
    {65, "TX_CONTROL_232", "TX_CONTROL_232", 5, "40 33 2C 00 0D", 3, kSumNone, 0, 0, 0, 3, 4800},
    {66, "VCL_SPEED_DOME", "VCL_SPEED_DOME", 3, "00 55 0C", 0, kSumNone, 0, 0, 0, 3, 4800},
    {67, "ST_2C160", "ST_2C160", 4, "00 00 50 05", 0, kSumComplement, 0, 2, 3, 3, 4800},
    {68, "TIANDI", "TIANDI", 9, "F6 08 00 04 00 00 0F 00 00", 2, kSumLow7, 1, 7, 8, 3, 4800, 5, 7},
    {69, "TWHC", "TWHC", 5, "FF 00 A0 0E 00", 1, kSumMod256, 0, 3, 4, 3, 4800},
    {70, "USNT", "Pelco-d", 7, "FF 00 00 08 00 0F 00", 1, kSumMod256, 1, 5, 6, 9, 2400, 4, 5},
    {71, "KALLATE_NVD2200PS", "KALLATE_NVD2200PS", 6, "A0 00 04 40 00 00", 1, kSumMod256, 0, 4, 5, 3, 2400},
    {72, "VIDO_B01", "VIDO_B01", 11, "A0 00 00 00 08 00 10 00 FF AF 00", 1, kSumComplement, 1, 8, 10, 1, 9600},
    {73, "LG_MULTIX", "LG_MULTIX", 8, "E5 01 00 00 20 00 3F 00", 2, kSumNone, 0, 0, 0, 1, 9600},
    {74, "ENKEL", "ENKEL", 4, "F8 00 01 00", 1, kSumNone, 0, 0, 0, 1, 9600},
    {75, "YT_PELCOD", "YT_PELCOD", 7, "FF 00 00 08 00 00 0C", 1, kSumNone, 0, 0, 0, 1, 2400},
    {76, "VYKMARINE", "VYKMARINE", 8, "B5 00 06 1F 00 00 00 00", 1, kSumNone, 0, 0, 0, 1, 9600},
    {77, "PE60", "PE60", 8, "F7 00 07 00 00 00 3F 04", 4, kSumNone, 0, 0, 0, 1, 9600},
    {78, "LiAo", "LiAo", 3, "AA 00 10", 1, kSumNone, 0, 0, 0, 1, 9600},
    {79, "NK16", "NK16", 11, "5A 00 00 00 06 00 00 00 00 00 00", 1, kSumNone, 0, 0, 0, 1, 9600},
    {80, "DaLi", "DaLi", 6, "F2 00 E0 01 F3 00", 1, kSumNone, 0, 0, 0, 1, 9600},
    {81, "HN_4304", "HN-4304", 4, "11 00 00 00", 2, kSumNone, 0, 0, 0, 1, 57600},
    {82, "VIDEOTEC", "VIDEOTEC", 3, "00 11 03", 0, kSumNone, 0, 0, 0, 1, 9600},
    {83, "HNDCB", "HNDCB", 4, "88 00 0B 00", 1, kSumNone, 0, 0, 0, 1, 9600},
    {84, "Lion_2007", "Lion_2007", 8, "A7 00 02 06 7F 1E 00 00", 1, kSumMod255, 1, 6, 7, 1, 9600},
    {85, "LG_LVC_C372", "LG_LVC_C372", 6, "C5 5F 60 00 00 00", 4, kSumNone, 0, 0, 0, 1, 9600},
    {86, "Gold_Video", "Gold_Video", 4, "EE 00 45 00", 1, kSumNone, 0, 0, 0, 1, 9600},
    {87, "NVD1600PS", "NVD1600PS", 6, "A0 00 01 00 80 00", 1, kSumNone, 0, 0, 0, 1, 9600},
};

// Whole template sets: {protocol, first code, last code, frame}. Later lines override earlier
// ones, so a variant is its base set followed by its differences.
struct TemplateLine {
    int protocol;
    // The range includes both ends: first 17 and last 20 put the same frame under four codes. The
    // code is also the bit number in knownTemplates, so it must stay below 64.
    int first;
    int last;
    const char* frame;
};

// Gives a frame for every code from 0 to 40. Bytes 2 and 3 are the command bytes and their bits
// combine: tilt up 08 and pan left 04 give 0C for the diagonal under code 25, with both speed
// bytes filled. The address and checksum bytes stay 00 here, and code 21 repeats the frame of the
// row.
const TemplateLine kPelcoD[] = {
    {8, 0, 0, "FF 00 80 00 00 00 00"}, {8, 1, 1, "FF 00 00 00 00 00 00"},
    {8, 2, 2, "FF 00 00 09 00 02 00"}, {8, 3, 3, "FF 00 00 09 00 03 00"},
    {8, 4, 5, "FF 00 00 00 00 00 00"}, {8, 6, 6, "FF 00 00 09 00 01 00"},
    {8, 7, 7, "FF 00 00 09 00 04 00"}, {8, 8, 8, "FF 00 00 03 00 00 00"},
    {8, 9, 9, "FF 00 00 05 00 00 00"}, {8, 10, 10, "FF 00 90 00 00 00 00"},
    {8, 11, 11, "FF 00 00 20 00 00 00"}, {8, 12, 12, "FF 00 00 40 00 00 00"},
    {8, 13, 13, "FF 00 01 00 00 00 00"}, {8, 14, 14, "FF 00 00 80 00 00 00"},
    {8, 15, 15, "FF 00 02 00 00 00 00"}, {8, 16, 16, "FF 00 04 00 00 00 00"},
    {8, 17, 20, "FF 00 00 00 00 00 00"}, {8, 21, 21, "FF 00 00 08 00 0F 00"},
    {8, 22, 22, "FF 00 00 10 00 0F 00"}, {8, 23, 23, "FF 00 00 04 0F 00 00"},
    {8, 24, 24, "FF 00 00 02 0F 00 00"}, {8, 25, 25, "FF 00 00 0C 0F 0F 00"},
    {8, 26, 26, "FF 00 00 0A 0F 0F 00"}, {8, 27, 27, "FF 00 00 14 0F 0F 00"},
    {8, 28, 28, "FF 00 00 12 0F 0F 00"}, {8, 29, 29, "FF 00 90 00 00 00 00"},
    {8, 30, 33, "FF 00 00 00 00 00 00"}, {8, 34, 34, "FF 00 00 1F 00 00 00"},
    {8, 35, 35, "FF 00 00 21 00 00 00"}, {8, 36, 36, "FF 00 00 23 00 00 00"},
    {8, 37, 37, "FF 00 00 07 00 20 00"}, {8, 38, 38, "FF 00 00 00 00 00 00"},
    {8, 39, 39, "FF 00 00 07 00 00 00"}, {8, 40, 40, "FF 00 FF 00 00 00 00"},
};

// Lists only how 70 and 25 differ from the set copied from 8. In both, codes 25 to 28 get frames
// whose two command bytes are zero in place of the base's diagonal moves. These codes still count
// as known, since the mask records that a template exists, not that it moves anything.
const TemplateLine kPelcoDVariants[] = {
    {70, 2, 2, "FF 00 00 09 00 05 00"}, {70, 6, 6, "FF 00 00 09 00 08 00"},
    {70, 25, 28, "FF 00 00 00 00 00 00"},
    {25, 1, 1, "FF 00 00 09 00 01 00"}, {25, 2, 2, "FF 00 00 09 00 04 00"},
    {25, 3, 3, "FF 00 00 09 00 02 00"}, {25, 6, 6, "FF 00 00 09 00 08 00"},
    {25, 7, 7, "FF 00 00 09 00 10 00"}, {25, 29, 29, "FF 00 00 09 00 40 00"},
    {25, 25, 28, "FF 00 00 00 00 00 00"}, {25, 34, 37, "FF 00 00 00 00 00 00"},
};

// Apart from the all-zero codes 41 to 43, these frames start with A0, have AF at position 6 and
// leave the last byte for the XOR of positions 0 to 6. With 01 as the address byte, tilt up gives
// A0 ^ 01 ^ 08 ^ 0F ^ AF = 09. The lens bits differ from Pelco-D: code 16 has 04 in byte 2 there
// and 08 here, so the sets are not interchangeable.
const TemplateLine kPelcoP[] = {
    {3, 0, 0, "A0 00 80 00 00 00 AF 00"}, {3, 1, 1, "A0 00 01 00 00 00 AF 00"},
    {3, 2, 2, "A0 00 00 09 00 02 AF 00"}, {3, 3, 3, "A0 00 00 09 00 01 AF 00"},
    {3, 4, 4, "A0 00 04 00 00 00 AF 00"}, {3, 5, 5, "A0 00 05 00 00 00 AF 00"},
    {3, 6, 6, "A0 00 00 09 00 01 AF 00"}, {3, 7, 7, "A0 00 00 09 00 02 AF 00"},
    {3, 8, 8, "A0 00 00 03 00 00 AF 00"}, {3, 9, 9, "A0 00 00 05 00 00 AF 00"},
    {3, 10, 10, "A0 00 90 00 00 00 AF 00"}, {3, 11, 11, "A0 00 00 20 00 00 AF 00"},
    {3, 12, 12, "A0 00 00 40 00 00 AF 00"}, {3, 13, 13, "A0 00 02 00 00 00 AF 00"},
    {3, 14, 14, "A0 00 01 00 00 00 AF 00"}, {3, 15, 15, "A0 00 04 00 00 00 AF 00"},
    {3, 16, 16, "A0 00 08 00 00 00 AF 00"}, {3, 17, 17, "A0 00 17 00 00 00 AF 00"},
    {3, 18, 18, "A0 00 18 00 00 00 AF 00"}, {3, 19, 19, "A0 00 19 00 00 00 AF 00"},
    {3, 20, 20, "A0 00 01 00 00 00 AF 00"}, {3, 21, 21, "A0 00 00 08 00 0F AF 00"},
    {3, 22, 22, "A0 00 00 10 00 0F AF 00"}, {3, 23, 23, "A0 00 00 04 0F 00 AF 00"},
    {3, 24, 24, "A0 00 00 02 0F 00 AF 00"}, {3, 25, 25, "A0 00 00 0C 0F 0F AF 00"},
    {3, 26, 26, "A0 00 00 0A 0F 0F AF 00"}, {3, 27, 27, "A0 00 00 14 0F 0F AF 00"},
    {3, 28, 28, "A0 00 00 12 0F 0F AF 00"}, {3, 29, 29, "A0 00 00 07 00 63 AF 00"},
    {3, 30, 30, "A0 00 31 00 00 00 AF 00"}, {3, 31, 31, "A0 00 32 00 00 00 AF 00"},
    {3, 32, 32, "A0 00 33 00 00 00 AF 00"}, {3, 33, 33, "A0 00 34 00 00 00 AF 00"},
    {3, 34, 34, "A0 00 00 1F 00 00 AF 00"}, {3, 35, 35, "A0 00 00 21 00 00 AF 00"},
    {3, 36, 36, "A0 00 00 23 00 00 AF 00"}, {3, 37, 37, "A0 00 38 00 00 00 AF 00"},
    {3, 38, 38, "A0 00 01 00 00 00 AF 00"}, {3, 39, 39, "A0 00 00 07 00 00 AF 00"},
    {3, 40, 40, "A0 00 FF 00 00 00 AF 00"}, {3, 41, 43, "00 00 00 00 00 00 00 00"},
};

// Applied over copies of set 3. Protocol 15 keeps only codes 8, 9, 39 and 41 to 43 from the copy,
// so a change to one of these in kPelcoP also reaches 15. Protocol 24 replaces thirteen codes and
// inherits the others, apart from its own tilt-up.
const TemplateLine kPelcoPVariants[] = {
    {24, 1, 1, "A0 00 00 09 00 01 AF 00"}, {24, 2, 2, "A0 00 00 09 00 04 AF 00"},
    {24, 3, 3, "A0 00 00 09 00 02 AF 00"}, {24, 6, 6, "A0 00 00 09 00 08 AF 00"},
    {24, 7, 7, "A0 00 00 09 00 10 AF 00"}, {24, 25, 25, "A0 00 25 FF 00 00 AF 00"},
    {24, 26, 26, "A0 00 26 FF 00 00 AF 00"}, {24, 27, 27, "A0 00 27 FF 00 00 AF 00"},
    {24, 28, 28, "A0 00 28 FF 00 00 AF 00"}, {24, 29, 29, "A0 00 00 09 00 40 AF 00"},
    {24, 34, 34, "A0 00 35 00 00 00 AF 00"}, {24, 35, 35, "A0 00 36 00 00 00 AF 00"},
    {24, 36, 36, "A0 00 37 00 00 00 AF 00"},
    {15, 2, 2, "A0 00 00 09 00 01 AF 00"}, {15, 3, 3, "A0 00 00 09 00 02 AF 00"},
    {15, 6, 6, "A0 00 00 09 00 02 AF 00"}, {15, 11, 11, "A0 00 00 20 20 20 AF 00"},
    {15, 12, 12, "A0 00 00 40 20 20 AF 00"}, {15, 13, 13, "A0 00 02 00 20 20 AF 00"},
    {15, 14, 14, "A0 00 01 00 20 20 AF 00"}, {15, 15, 15, "A0 00 04 00 20 20 AF 00"},
    {15, 16, 16, "A0 00 08 00 20 20 AF 00"}, {15, 17, 19, "A0 00 20 00 00 00 AF 00"},
    {15, 21, 21, "A0 00 00 08 00 1F AF 00"}, {15, 22, 22, "A0 00 00 10 00 1F AF 00"},
    {15, 23, 23, "A0 00 00 04 1F 00 AF 00"}, {15, 24, 24, "A0 00 00 02 1F 00 AF 00"},
    {15, 29, 29, "A0 00 00 19 00 00 AF 00"},
    {15, 0, 1, "A0 00 00 00 00 00 AF 00"}, {15, 4, 5, "A0 00 00 00 00 00 AF 00"},
    {15, 7, 7, "A0 00 00 00 00 00 AF 00"}, {15, 10, 10, "A0 00 00 00 00 00 AF 00"},
    {15, 20, 20, "A0 00 00 00 00 00 AF 00"}, {15, 25, 28, "A0 00 00 00 00 00 AF 00"},
    {15, 30, 38, "A0 00 00 00 00 00 AF 00"}, {15, 40, 40, "A0 00 00 00 00 00 AF 00"},
};

// Protocols that send the Pelco-D or Pelco-P frame under another name: the base protocol's lens,
// move and diagonal templates with another start and end byte, another fixed speed byte and bits
// ORed into the first command byte. Their other commands (auxiliaries, auto pan, presets, tracks)
// differ between the variants and stay unknown.
struct Layout {
    int base;
    int protocol;
    BYTE start;
    BYTE end; // the end byte of the Pelco-P frame; 0 for the Pelco-D frame, which has none
    BYTE command1;
    BYTE speed;
};

// The values match the tilt-up frames in the rows, which Derive leaves alone: BBV has B0, 30 and
// BF there too. Changing one side only would make tilt up differ from the other moves.
const Layout kLayouts[] = {
    {3, 17, 0xB0, 0xBF, 0x00, 0x30}, // BBV
    {8, 35, 0xFF, 0x00, 0x88, 0x1F}, // DM_PELCO_D: sense and camera-on bits in every command
    {8, 36, 0xFF, 0x00, 0x00, 0x2F}, // ST_832
};

// EVI: the camera's own command set (L = 9); byte 9 holds the header 80 to which the address is
// added. Lens and memory frames are shorter and are cut to length by the command rule.
const TemplateLine kEvi[] = {
    {33, 8, 8, "00 01 04 3F 01 00 FF 00 00 80"},  {33, 9, 9, "00 01 04 3F 00 00 FF 00 00 80"},
    {33, 39, 39, "00 01 04 3F 02 00 FF 00 00 80"}, {33, 11, 11, "00 01 04 07 02 FF 00 00 00 80"},
    {33, 12, 12, "00 01 04 07 03 FF 00 00 00 80"}, {33, 13, 13, "00 01 04 08 03 FF 00 00 00 80"},
    {33, 14, 14, "00 01 04 08 02 FF 00 00 00 80"}, {33, 21, 21, "00 01 06 01 00 07 03 01 FF 80"},
    {33, 22, 22, "00 01 06 01 00 07 03 02 FF 80"}, {33, 23, 23, "00 01 06 01 07 00 01 03 FF 80"},
    {33, 24, 24, "00 01 06 01 07 00 02 03 FF 80"},
};

// YT_PELCOD: the Pelco-D frame with the speed bytes of its tilt-up frame (0); the command rule
// writes the preset and the sum.
const TemplateLine kYtPelcoD[] = {
    {75, 8, 8, "FF 00 00 03 00 00 00"},   {75, 9, 9, "FF 00 00 05 00 00 00"},
    {75, 39, 39, "FF 00 00 07 00 00 00"}, {75, 11, 11, "FF 00 00 20 00 00 00"},
    {75, 12, 12, "FF 00 00 40 00 00 00"}, {75, 13, 13, "FF 00 01 00 00 00 00"},
    {75, 14, 14, "FF 00 00 80 00 00 00"}, {75, 15, 15, "FF 00 02 00 00 00 00"},
    {75, 16, 16, "FF 00 04 00 00 00 00"}, {75, 22, 22, "FF 00 00 10 00 00 00"},
    {75, 23, 23, "FF 00 00 04 00 00 00"}, {75, 24, 24, "FF 00 00 02 00 00 00"},
};

// KALATEL_KTD_312 set preset: "00Q" with the address digits and "~"; the preset digits are
// added to the two leading "0" characters.
const TemplateLine kKalatel[] = {
    {13, 8, 8, "30 30 51 30 30 30 7E"},
};
// clang-format on

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads pairs of hex digits and skips everything else, so "A0 00" gives two bytes, the first being
// 10 * 16 + 0 = 160. It writes at most kTemplateBytes and leaves the rest of the buffer as it was,
// so callers hand in a cleared one.
void ParseFrame(const char* text, BYTE* out) {
    int n = 0;
    for (const char* p = text; *p && n < kTemplateBytes;) {
        // The second character is looked at only when the first is a digit, and the terminating
        // null yields -1, so the read cannot pass the end of the text. A lone digit fails the test
        // and is skipped.
        if (HexValue(p[0]) >= 0 && HexValue(p[1]) >= 0) {
            out[n++] = BYTE(HexValue(p[0]) * 16 + HexValue(p[1]));
            p += 2;
        } else {
            ++p;
        }
    }
}

// The codes have to agree with BaudCodeOf and BaudIndexOf in module.cpp, because Module copies
// them into its line settings: 2400 becomes 9, which BaudIndexOf reports as index 7. A rate
// without a case gets the code of 9600.
LONG BaudCode(int rate) {
    switch (rate) {
    case 1200:
        return 7;
    case 2400:
        return 9;
    case 4800:
        return 10;
    case 9600:
        return 12;
    case 57600:
        return 15;
    default:
        return 12;
    }
}

struct Table {
    ProtocolRecord records[kTableSlots];
    ProtocolInfo info[kTableSlots];

    Table() {
        std::memset(records, 0, sizeof records);
        for (ProtocolInfo& i : info)
            i = ProtocolInfo{"", 0};
        for (const Row& row : kRows) {
            ProtocolRecord& r = records[row.id];
            std::strncpy(r.name, row.recordName, sizeof r.name);
            r.stopMethod = row.stopMethod;
            r.checksumKind = row.checksumKind;
            r.stopValue = row.stopValue;
            r.stopPos1 = row.stopPos1;
            r.stopPos2 = row.stopPos2;
            r.addressPos = row.addressPos;
            r.speedPos = row.speedPos;
            r.presetPos = row.presetPos;
            r.checksumFrom = row.checksumFrom;
            r.checksumTo = row.checksumTo;
            r.checksumPos = row.checksumPos;
            r.frameLength = row.length;
            ParseFrame(row.tiltUp, r.commands[21]);
            r.baudCode = BaudCode(row.baudRate);
            r.parityCode = 0;
            r.dataBitsCode = 3;
            r.stopBitsCode = 0;
            r.flowCode = 0;
            // 1ull makes the shift 64 bits wide: codes reach 43, and shifting a 32-bit value by 32
            // or more is undefined. For code 21 the mask is 0x200000.
            info[row.id] = ProtocolInfo{row.listName, 1ull << 21};
        }
        Apply(kPelcoD);
        // The copies come after the base set and before the variants: made earlier they would miss
        // the templates, and made later they would wipe out the differences. The Pelco-P steps
        // below follow the same order.
        CopySet(8, 70);
        CopySet(8, 25);
        Apply(kPelcoDVariants);
        Apply(kPelcoP);
        CopySet(3, 24);
        CopySet(3, 15);
        Apply(kPelcoPVariants);
        Apply(kKalatel);
        Apply(kEvi);
        Apply(kYtPelcoD);
        // Runs last, because the layouts read sets 3 and 8 from the table, not from the text
        // lists.
        for (const Layout& layout : kLayouts)
            Derive(layout);
    }

    // Fills thirteen templates, codes 11 to 16 and 22 to 28, from the base and rewrites the bytes
    // that differ. The address and checksum bytes stay 00 as in the base, while their positions
    // come from the protocol's own row.
    void Derive(const Layout& layout) {
        ProtocolRecord& r = records[layout.protocol];
        for (int code = 11; code <= 28; ++code) {
            if (code > 16 && code < 22)
                continue; // 21 is the record's own; 17..20 are not lens or move commands
            BYTE* b = r.commands[code];
            std::memcpy(b, records[layout.base].commands[code], kTemplateBytes);
            b[0] = layout.start;
            // The end byte sits just before the checksum, at position 6 of an 8-byte Pelco-P
            // frame. In a 7-byte Pelco-D frame the same subtraction gives 5, the tilt speed, so an
            // end of 0 must skip this write.
            if (layout.end)
                b[r.frameLength - 2] = layout.end;
            // OR keeps the base's command bits: code 16 has 04 here, so DM_PELCO_D gets 04 | 88 =
            // 8C. A command1 of 0 changes nothing.
            b[2] |= layout.command1;
            // Only a speed of 0F is replaced, so an axis at rest keeps its 00: pan left turns 0F
            // 00 into 1F 00 for DM_PELCO_D, the diagonals change both bytes and the lens frames
            // neither.
            for (int i : {4, 5})
                if (b[i] == 0x0F)
                    b[i] = layout.speed;
            info[layout.protocol].knownTemplates |= 1ull << code;
        }
    }

    // Taking the array by reference lets N be deduced, so a list can grow without a count to
    // update. The protocol and the codes index the table directly and must lie within it.
    template <size_t N> void Apply(const TemplateLine (&lines)[N]) {
        for (const TemplateLine& line : lines) {
            for (int code = line.first; code <= line.last; ++code) {
                // Cleared first because ParseFrame writes only the bytes in the text; a shorter
                // frame would otherwise keep the tail of the one before.
                std::memset(records[line.protocol].commands[code], 0, kTemplateBytes);
                ParseFrame(line.frame, records[line.protocol].commands[code]);
                info[line.protocol].knownTemplates |= 1ull << code;
            }
        }
    }

    // Replaces the target's templates and its mask but not its header fields, which stay as its
    // row set them. The target's own tilt-up is saved and put back: protocol 15 keeps its speed
    // byte 1F although set 3 has 0F. Bit 21 remains set because both bases have it.
    void CopySet(int from, int to) {
        BYTE tiltUp[kTemplateBytes];
        std::memcpy(tiltUp, records[to].commands[21], kTemplateBytes);
        std::memcpy(records[to].commands, records[from].commands, sizeof records[to].commands);
        std::memcpy(records[to].commands[21], tiltUp, kTemplateBytes);
        info[to].knownTemplates = info[from].knownTemplates;
    }
};

// A static local is built on the first call, once even when threads race, so the Module
// constructor can ask for a record at any time. The table is const afterwards and needs no lock
// for reading.
const Table& TheTable() {
    static const Table table;
    return table;
}

} // namespace

// There is no range check: the protocol must be from 0 to kTableSlots - 1. A slot without a row
// gives an all-zero record. The reference points into the one static table, so callers must not
// free it.
const ProtocolRecord& Record(int protocol) {
    return TheTable().records[protocol];
}
const ProtocolInfo& Info(int protocol) {
    return TheTable().info[protocol];
}

} // namespace panturo
