/*
 * Holds the tables for two numberings of encoder settings, that of capture cards and that of
 * network cameras, and translates between them. A resolution code first selects a row of preset
 * bit rates; the position in that row is the quality level, and the conversion of network bit
 * rates uses the same rows. All functions work on constant data only, and the list texts are
 * string literals, so their pointers stay valid.
 */
#include "core/streams/stream_codes.h"

#include <cstdio>

namespace streamcodes {

// The same rate has a different level in each row: 1024 is index 5 in the second row and 3 in the
// third.
const WORD kBitratePreset[5][8] = {{32, 64, 96, 128, 160, 192, 224, 256},
                                   {128, 256, 384, 512, 768, 1024, 1280, 1536},
                                   {384, 512, 768, 1024, 1280, 1536, 1792, 2048},
                                   {768, 1024, 1280, 1536, 1792, 2048, 2304, 2560},
                                   {1536, 2048, 2560, 3072, 3584, 4096, 4608, 5120}};

const Resolution kMegapixel[11] = {
    {16, "VGA(640*480)"},   {17, "UXGA(1600*1200)"},  {18, "SVGA(800*600)"},      {19, "HD720p(1280*720)"},
    {20, "XVGA(1280*960)"}, {21, "HD900p(1600*912)"}, {27, "HD1080i(1920*1080)"}, {28, "2560*1920"},
    {29, "1600*304"},       {30, "2048*1536"},        {31, "2448*2048"}};

// The same number means different sizes in the two encodings: 2 is 2CIF for a card but QCIF for
// the network. Megapixel codes from 20 up have no case here and get row 1.
int PresetRow(bool card, int resolution) {
    if (card) {
        switch (resolution) {
        case 1:
            return 0;
        case 2:
        case 7:
            return 2;
        case 3:
            return 3;
        default:
            return 1;
        }
    }
    switch (resolution) {
    case 2:
        return 0;
    case 0:
    case 4:
        return 2;
    case 3:
    case 16:
    case 18:
        return 3;
    case 17:
    case 19:
        return 4;
    default:
        return 1;
    }
}

int PresetIndex(bool card, int resolution, DWORD kbps) {
    const WORD* row = kBitratePreset[PresetRow(card, resolution)];
    for (int i = 0; i < 8; ++i)
        if (row[i] == kbps)
            return i;
    return -1;
}

int NetFrameRateFps(bool ntsc, DWORD code) {
    // Codes 1 to 4 are rates below one frame and count as 1. The order is not ascending: code 13
    // is 20 frames, code 14 is 15. Entry 0 is not read.
    static const int kFps[kFrameRateCodes] = {0, 1, 1, 1, 1, 1, 2, 4, 6, 8, 10, 12, 16, 20, 15, 18, 22};
    if (code == 0)
        return ntsc ? 30 : 25;
    return code < kFrameRateCodes ? kFps[code] : 25;
}

std::vector<std::string> NetFrameRateTexts(const std::string& fullText) {
    return {fullText, "1/16", "1/8", "1/4", "1/2", "1",  "2",  "4", "6",
            "8",      "10",   "12",  "16",  "20",  "15", "18", "22"};
}

std::vector<std::string> CardFrameRateTexts(bool ntsc) {
    std::vector<std::string> texts;
    for (int fps = 1; fps <= (ntsc ? 30 : 25); ++fps)
        texts.push_back(std::to_string(fps));
    return texts;
}

DWORD CardToNetFrameRate(DWORD fps) {
    // Indexed by frames per second, 0 to 22. For example 11 gives code 10, which is 10 frames,
    // while 14 gives code 14, which is 15.
    static const BYTE kCode[23] = {0,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                   11, 11, 14, 14, 12, 12, 15, 15, 13, 13, 16};
    return fps <= 22 ? kCode[fps] : 0;
}

namespace {

const char* Qcif(bool ntsc) {
    return ntsc ? "QCIF(176*120)" : "QCIF(176*144)";
}
const char* Cif(bool ntsc) {
    return ntsc ? "CIF   (352*240)" : "CIF   (352*288)";
}
const char* TwoCif(bool ntsc) {
    return ntsc ? "2CIF(704*240)" : "2CIF(704*288)";
}
const char* Dcif(bool ntsc) {
    return ntsc ? "DCIF(528*320)" : "DCIF(528*384)";
}
const char* FourCif(bool ntsc) {
    return ntsc ? "4CIF (704*480)" : "4CIF (704*576)";
}

} // namespace

std::vector<Resolution> NetResolutions(bool ntsc) {
    return {{0, Dcif(ntsc)}, {1, Cif(ntsc)}, {2, Qcif(ntsc)}, {3, FourCif(ntsc)}, {4, TwoCif(ntsc)}};
}

std::vector<Resolution> CardResolutions(bool ntsc, bool dcif) {
    std::vector<Resolution> sizes = {{1, Qcif(ntsc)}, {0, Cif(ntsc)}, {2, TwoCif(ntsc)}};
    if (dcif)
        sizes.push_back({7, Dcif(ntsc)});
    sizes.push_back({3, FourCif(ntsc)});
    return sizes;
}

std::vector<Resolution> SubResolutions(bool ntsc, bool card) {
    return {{BYTE(card ? 1 : 2), Qcif(ntsc)}, {BYTE(card ? 0 : 1), Cif(ntsc)}};
}

// Card code 0 (CIF) and unknown codes both take the default, network CIF.
BYTE CardToNetResolution(BYTE code) {
    switch (code) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 3;
    case 7:
        return 0;
    default:
        return 1;
    }
}

int NetToCardResolution(BYTE code) {
    static const int kCard[5] = {7, 0, 1, 3, 2};
    return code <= 4 ? kCard[code] : -1;
}

DWORD CustomFormKbps(DWORD value) {
    // The shift divides by 1024 and drops the remainder: 1500000 bits per second give 1464.
    return (value & 0x80000000u) ? (value & 0x7FFFFFFFu) >> 10 : 0;
}

DWORD NetBitrateToCard(DWORD value, BYTE cardResolution, bool custom) {
    const DWORD kbps = CustomFormKbps(value);
    // A value without bit 31 reads as 0, which no row holds, so unless `custom` is set it becomes
    // the fourth level.
    if (custom || PresetIndex(true, cardResolution, kbps) >= 0)
        return kbps;
    return kBitratePreset[PresetRow(true, cardResolution)][3];
}

std::string MegabytesText(double megabytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%3.1fM", megabytes);
    return text;
}

} // namespace streamcodes
