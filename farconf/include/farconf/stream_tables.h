// The stream quality tables of a camera's compression record: the choice lists of the stream panel,
// the bit rates behind the eight quality levels, the two value encodings (local capture-card
// cameras and network cameras), the rules between record values and list selections, and the
// conversions between the encodings that copying settings between cameras uses. The panel is held
// here without its window: its lists and selections.
#pragma once

#include "farconf/wire/cfg_records.h"

#include <string>
#include <vector>

namespace streamq {

enum StreamKind { STREAM_MAIN = 0, STREAM_SUB = 1, STREAM_EVENT = 2 };
enum { QUALITY_CUSTOM = 8 };

struct ListEntry {
    std::string text;
    int data;
};

// kbps of quality levels 1..8 for each row of resolutions.
int BitrateRow(bool local, int resolution);
// Frames per second of a network frame-rate code: code 0 full rate (30 NTSC, 25 PAL), above 16: 25.
int NetworkCodeFps(int code, bool pal);
// Network bit rate: bit 31 set, kbps * 1024 below it.
DWORD EncodeNetworkBitrate(DWORD kbps);
// The kbps of a network value, -1 when bit 31 is clear.
int NetworkKbps(DWORD value);
// Megabytes per hour of a bit rate, "%3.1fM".
std::string SizeText(DWORD kbps);
DWORD IFrameIntervalFor(const CfgCamBase& camera, DWORD frameRate);

// Conversions between the encodings (copy between a local and a network camera).
void ToNetworkStream(CfgCamCompress& target, const CfgCamCompress& source);
void ToLocalStream(CfgCamCompress& target, const CfgCamCompress& source, bool pal);
DWORD SnapBitrate(DWORD bitrate, int localResolution, int custom);

// The stream panel: its lists (resolution entries carry their code) and selections (-1: none).
struct StreamPanel {
    int kind = STREAM_MAIN;
    std::vector<ListEntry> resolutions;
    std::vector<std::string> frameRates;
    DWORD qualityKbps[8]{};
    int audio = -1;
    int resolution = -1;
    int frameRate = -1;
    int quality = -1;
    bool eventOn = false;
    bool eventOnShown = false;
    bool audioEnabled = true;
    bool customEnabled = false; // the "設定" button
    std::string sizeText;
};

// `plain`: the lists of the camera stream dialog: a network camera's main and event streams offer
// the five standard sizes only, its sub stream "QCIF" and "CIF" without sizes.
void FillStreamLists(const CfgCamBase& camera, int kind, StreamPanel& panel, bool plain = false);
void FillQualityLevels(StreamPanel& panel, bool local, DWORD bitrate, int resolution);
void ShowStreamValues(const CfgCamBase& camera, const CfgCamCompress& compress, int kind, StreamPanel& panel,
                      bool plain = false);
// Writes the kind's fields from the panel; false (nothing written) when a list has no selection.
bool ReadStreamValues(const CfgCamBase& camera, const StreamPanel& panel, CfgCamCompress& compress);

// The panel's handlers: a new resolution entry keeps the quality level (which now stands for the new
// row's bit rate); a new quality entry switches between a level and custom values.
void OnResolutionChanged(const CfgCamBase& camera, StreamPanel& panel, int entry);
void OnQualityChanged(const CfgCamBase& camera, StreamPanel& panel, CfgCamCompress& compress, int entry);

// The values of the custom stream dialog for a stream kind, and their way back into the record.
struct CustomValues {
    int bitRateType = 1;     // 0 variable, 1 constant
    int picLevel = 3;        // 0 best .. 5
    DWORD maxBitRate = 0;    // kbps
    int iFrameInterval = 30; // frames between I-frames
    int frameMode = 2;       // 0 single P frame, 2 BBP (the local encoding)
    bool lockFrame = false;  // interval and frame mode fixed (the event stream's are the main's)
};
CustomValues CustomFromStream(const CfgCamBase& camera, const CfgCamCompress& compress, int kind);
// Writes the values of a confirmed dialog; the panel's size text shows the bit rate.
void CustomToStream(const CfgCamBase& camera, const CustomValues& values, int kind, CfgCamCompress& compress,
                    StreamPanel& panel);

} // namespace streamq
