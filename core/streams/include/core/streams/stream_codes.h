// The codes of a channel's encoder streams, shared by the station's channel pages and the remote
// configuration client: the eight preset bit rates of each resolution row, the network frame-rate
// codes, the resolution codes and names of capture cards and network cameras, and the conversions
// between the two encodings used when settings are copied between cameras.
#pragma once

#include "platform/win32/win32.h"

#include <string>
#include <vector>

namespace streamcodes {

// kbit/s of the eight quality levels in each of the five preset rows.
extern const WORD kBitratePreset[5][8];
// The preset row of a resolution code: capture-card codes (`card`) or network codes. Unknown codes
// use the CIF row.
int PresetRow(bool card, int resolution);
// Index 0..7 of `kbps` in the resolution's row; -1 when it is none of the eight.
int PresetIndex(bool card, int resolution, DWORD kbps);

// The network frame-rate codes: code 0 is the full rate, 1..16 fixed rates.
constexpr int kFrameRateCodes = 17;
// Frames per second of a network code: the full rate is 30 for the 480-line standard (`ntsc`) and
// 25 for the 576-line one; unknown codes count as 25.
int NetFrameRateFps(bool ntsc, DWORD code);
// The list of network codes, the full rate named `fullText`.
std::vector<std::string> NetFrameRateTexts(const std::string& fullText);
// The list of a capture card: "1" up to the standard's full rate.
std::vector<std::string> CardFrameRateTexts(bool ntsc);
// The network code nearest below a capture card's frames per second (0, the full rate, above 22).
DWORD CardToNetFrameRate(DWORD fps);

// A resolution code with its list text.
struct Resolution {
    BYTE code;
    const char* text;
};
// The standard sizes of a network camera's main stream (codes 0..4, in code order).
std::vector<Resolution> NetResolutions(bool ntsc);
// The sizes of a capture card's main stream: QCIF, CIF, 2CIF, DCIF (when it has one), 4CIF.
std::vector<Resolution> CardResolutions(bool ntsc, bool dcif);
// The two sizes of a sub stream: QCIF then CIF, with the card's or the network's codes.
std::vector<Resolution> SubResolutions(bool ntsc, bool card);
// The megapixel sizes of network cameras, lowest code first (16..19 are the first four).
extern const Resolution kMegapixel[11];
constexpr int kFirstMegapixelCodes = 4;

BYTE CardToNetResolution(BYTE code);
// Network codes 0..4 as capture-card codes; -1 for the others.
int NetToCardResolution(BYTE code);

// The kbit/s of a network bit rate in the custom form (bit 31 set, bits 0..30 bits per second / 1024);
// 0 without bit 31.
DWORD CustomFormKbps(DWORD value);
// A network bit rate as a capture card's kbit/s: the custom value as it is, else snapped to the
// card resolution's preset row (its fourth level when it is none of them).
DWORD NetBitrateToCard(DWORD value, BYTE cardResolution, bool custom);

// Megabytes per hour shown beside a bit rate, "%3.1fM".
std::string MegabytesText(double megabytes);

} // namespace streamcodes
