// Writers of both framings, for everything that produces recorded streams (stream generator, device
// simulator, tests). They compose units exactly as the walker in demux.h expects them.
#pragma once

#include "media/streamformat/demux.h"
#include "platform/win32/types.h"

#include <cstdint>
#include <vector>

namespace streamformat {

// ---- private system stream ----
struct GroupFields {
    DWORD firstNumber = 0; // written plus 0x1000
    DWORD stamp64 = 0;     // time stamp in 1/64 s
    bool video = true;     // group kind 0x1000 video, 0x1001 audio
    DWORD sizeWord = 0;    // resolution code, or width | height << 16
    DWORD frameKind = 0x1001;
    int frameRate = 25; // written plus 0x1000 (25 is written as 0x1000)
    WallClock wallClock;
};
struct BlockData {
    WORD type;
    const BYTE* data;
    DWORD size;
};
// Appends a group header and its blocks.
void AppendGroup(std::vector<BYTE>& out, const GroupFields& group, const std::vector<BlockData>& blocks);
constexpr DWORD SizeWord(WORD width, WORD height) {
    return DWORD(width) | (DWORD(height) << 16);
}

// ---- program stream ----
// Pack header; with a frame number it carries 6 stuffing bytes holding the number (20 bytes),
// without one it is the plain 14-byte header.
void AppendPackHeader(std::vector<BYTE>& out, uint64_t scr90k, bool withFrameNumber, DWORD frameNumber);

struct MapFields {
    BYTE videoStreamType = 0x1B;
    bool audio = false;
    BYTE audioStreamType = 0x91;
    bool privateData = false;
    WallClock wallClock;        // time descriptor
    WORD width = 0, height = 0; // video descriptor
    int bFrames = 0;
    DWORD interval90k = 3600;
    WORD displayWidth = 0, displayHeight = 0; // display descriptor when nonzero
};
void AppendProgramStreamMap(std::vector<BYTE>& out, const MapFields& map);

// PES packets of one unit: the payload is cut into pieces of at most maxPayload bytes, all with the
// same PTS; the last one ends the unit. priority marks I and P frames on video.
void AppendPesUnit(std::vector<BYTE>& out, BYTE streamId, uint64_t pts90k, bool priority, const BYTE* payload,
                   size_t size, size_t maxPayload = 65000);

} // namespace streamformat
