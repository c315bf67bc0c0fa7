// The TV-wall layout: which outputs are in use, their split, video standard and display channel,
// the camera of every cell and where each monitor window stands on the wall screen. The record's
// bytes are the content of "TVWallConfig.ini". Every user of the TV output engine holds a record
// of its own and calls the engine's operations on it.
#pragma once

#include "platform/win32/types.h"

#include <string>

enum { TVWALL_MAX_OUTPUTS = 16, TVWALL_MAX_CELLS = 16, TVWALL_MAX_CAMERAS = 64, TVWALL_MAX_DECODERS = 16 };

struct TVWALL_LAYOUT {
    LONG nOutputCount;
    LONG nOutputIndex[TVWALL_MAX_OUTPUTS];
    RECT rcMonitor[TVWALL_MAX_OUTPUTS];
    LONG nSplitMode[TVWALL_MAX_OUTPUTS];
    LONG nDisplayChannel[TVWALL_MAX_OUTPUTS];
    LONG nVideoStandard[TVWALL_MAX_OUTPUTS];
    LONG nCamera[TVWALL_MAX_OUTPUTS][TVWALL_MAX_CELLS];
    LONG nOutputFlag[TVWALL_MAX_OUTPUTS];

    TVWALL_LAYOUT();
    ~TVWALL_LAYOUT() {}

    // ---- TV output engine (tv_output.cpp) ----
    BOOL TVWallApplyLayout();
    BOOL TVWallStopAllDecode();
    BOOL TVWallShowCamera(LONG camera, LONG display, LONG standard);
    BOOL TVWallShowPlayback(LONG decoder, LONG display);
    BOOL TVWallPlaybackFeed(LONG decoder, LONG kind, const BYTE* data, DWORD length, void* player,
                            const BYTE* header, DWORD headerLength);
    static void TVWallLiveFeed(const BYTE* data, DWORD length, LONG camera, LONG decoder);
    BOOL TVWallRouteCell(LONG camera, LONG display, LONG split, LONG cell);
    BOOL TVWallReleaseCell(LONG local);
    BOOL TVWallOutputCell(LONG camera, LONG display, LONG split, LONG cell);
    BOOL TVWallHookStream(LONG camera, LONG decoder);
    BOOL TVWallSetRegions(LONG standard, LONG split, LONG display);
    BOOL TVWallInitDecodeDevice();
    BOOL TVWallOpenDecodeChannels();
    BOOL TVWallCloseDecodeChannels();
    BOOL TVWallReleaseDecodeDevice();
};
static_assert(sizeof(TVWALL_LAYOUT) == 1604, "TVWALL_LAYOUT is a file format");

// Clears the record: no outputs, output indices and cameras -1, everything else 0.
TVWALL_LAYOUT& InitTVWallLayout(TVWALL_LAYOUT& layout);
// Cells of a split mode: 1, 4, 9, 6, 16, 8, 13 for modes 0 to 6, 1 for any other value.
LONG GetCellCount(LONG split);
// The program folder followed by "TVWallConfig.ini".
std::string GetTVWallConfigPath();
// FALSE when the file does not exist (the destination is left as it was). Otherwise TRUE; a valid
// value is checked (see TVWallCheckLayout) and copied into the destination, a value of the wrong
// length or checksum leaves the destination as it was.
BOOL TVWallReadConfig(TVWALL_LAYOUT* layout);
// Writes the record to a temporary file beside the layout file, reads it back and only then puts
// it in place of the layout file. FALSE (logged) when any step fails; the layout file is then as
// it was.
BOOL TVWallWriteConfig(TVWALL_LAYOUT layout);
// Makes the values that index the engine's tables safe, as done on every read: the output count
// into 0..16; for each counted output a display channel outside -1 and 1..16 becomes -1 (the
// output is not shown), a camera outside -1..63 becomes -1. Each change is logged; the number of
// changes is returned. Unknown split modes stay: they show one cell and set no regions.
int TVWallCheckLayout(TVWALL_LAYOUT* layout);
// Fits the layout to the number of TV outputs the card reports. When the stored count differs and
// the card reports outputs, the file is copied to "TVWallConfig.ini.bak", deleted, and the layout
// is emptied (count 0; split, display channel and standard 0 and no cameras for all 16 outputs)
// for the caller to build and save again: TRUE. A card that reports no outputs changes neither the
// file nor the layout (a driver that once fails to report them loses nothing): FALSE, as when the
// counts match.
BOOL TVWallFitOutputCount(TVWALL_LAYOUT* layout, LONG displayCount);
