// The decoder protocols as the PTZ settings dialogs list them: sorted by name, each with its
// protocol code. The dialogs differ only in the text of code 7, which each gives itself.
#pragma once

namespace panturo {

struct ProtocolListItem {
    const char* name;
    unsigned char code;
};

constexpr int kProtocolListSize = 88;

inline constexpr ProtocolListItem kProtocolList[kProtocolListSize] = {
    {"VYKMARINE", 76},
    {"A01", 39},
    {"ACES", 20},
    {"ADR8060", 32},
    {"ALSON", 21},
    {"ANTEN", 28},
    {"AUTO-H", 27},
    {"AUTO-M", 26},
    {"BBV", 17},
    {"CAT_KING", 56},
    {"CELOTEX", 14},
    {"CHANGLIN", 29},
    {"DaLi", 80},
    {"DeltaDome", 30},
    {"DEMO-SPEED", 34},
    {"DennardDome", 49},
    {"DH_CC440", 64},
    {"D-MAX", 43},
    {"DM-DynaColor", 4},
    {"DM-PELCO-D", 35},
    {"ENKEL", 74},
    {"EVI-D30", 33},
    {"Gold_Video", 86},
    {"HD600", 5},
    {"HN_4304", 81},
    {"HNDCB", 83},
    {"Howell", 23},
    {"HUNTER", 38},
    {"HY", 54},
    {"Infinova", 46},
    {"INV3609HD", 22},
    {"JC-4116", 6},
    {"Kalatel_312", 13},
    {"KC3360S", 19},
    {"KLT_NVD2200PS", 71},
    {"KTD-348", 45},
    {"LC-D2104", 37},
    {"LCU", 48},
    {"LG", 42},
    {"LG_LVC_C372", 85},
    {"LG_MULTIX", 73},
    {"LiAo", 78},
    {"LiLin", 1},
    {"LiLin-820", 2},
    {"Lion_2007", 84},
    {"M_MV2050", 60},
    {"M_PANEL", 59},
    {"NAIJIE", 55},
    {"NetStreamer", 10},
    {"NKO8G", 63},
    {"NK16", 79},
    {"NVD1600PS", 87},
    {"Panasonic", 44},
    {"PARCO", 53},
    {"PE60", 77},
    {"Pelco-D", 8},
    {nullptr, 7}, // named by each dialog
    {"Pelco-P", 3},
    {"Philips", 50},
    {"PIH-7625", 47},
    {"PLD", 52},
    {"RED_APPLE", 62},
    {"RM110", 18},
    {"SAE/YAAN", 11},
    {"SAE_QUICK", 61},
    {"Sample", 51},
    {"Samsung", 12},
    {"SP9096X", 58},
    {"ST_2C160", 67},
    {"ST_832", 36},
    {"Tc Pelco D", 25},
    {"TC Pelco P", 24},
    {"TDWY", 68},
    {"TECHWIN", 40},
    {"TLHHX-2000", 16},
    {"TLPelco-p", 15},
    {"TWHC", 69},
    {"TX_CONTROL_232", 65},
    {"USNT", 70},
    {"VCL_SPEED_DOME", 66},
    {"VCOM-VC-2000", 9},
    {"VIDEOTEC", 82},
    {"VIDO_B01", 72},
    {"WEIHAN", 41},
    {"XYM-12", 31},
    {"YH-06", 57},
    {"YouLi", 0},
    {"YT_PELCOD", 75},
};

// Item `index` of the list, code 7 named `code7Text`.
inline ProtocolListItem ProtocolListAt(int index, const char* code7Text) {
    ProtocolListItem item = kProtocolList[index];
    if (!item.name)
        item.name = code7Text;
    return item;
}

// The list index of a protocol code; -1 when no item has it.
inline int ProtocolListIndex(int code) {
    for (int i = 0; i < kProtocolListSize; ++i)
        if (kProtocolList[i].code == code)
            return i;
    return -1;
}

} // namespace panturo
