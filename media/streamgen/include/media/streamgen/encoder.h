// Encodes a short test clip (moving pattern with a burnt-in clock, optional G.711 tone) with
// libavcodec. The clip is encoded once; writers then emit it as often as they like with fresh time
// stamps and frame numbers.
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <vector>

namespace streamgen {

enum class VideoCodec { H264, MPEG4 };

struct ClipOptions {
    VideoCodec codec = VideoCodec::H264;
    int width = 176, height = 144;
    int fps = 25;
    int frames = 50; // length of the clip
    int gop = 25;    // key frame every gop frames
    int bFrames = 0; // B frames between reference frames (0-2 for the private stream, 0-3 otherwise)
    int bitRate = 150000;
    bool audio = false; // G.711 mu-law, 8 kHz mono, one chunk per video frame interval
    // Draws frame `index` (planar 4:2:0) instead of the test picture: scripted scenes.
    void (*picture)(int width, int height, int index, int fps, std::vector<BYTE>* yuv) = nullptr;
};

struct EncodedFrame {
    int kind = 0;           // streamformat PACKET_I_FRAME / PACKET_P_FRAME / PACKET_B_FRAME
    int displayIndex = 0;   // position in display order
    std::vector<BYTE> data; // elementary stream bytes (Annex B for H.264)
};

// Frames in decode order, grouped as one reference frame followed by the B frames coded after it.
struct FrameGroup {
    size_t first = 0, count = 0;
};

struct EncodedClip {
    ClipOptions options;
    std::vector<EncodedFrame> frames; // decode order
    std::vector<FrameGroup> groups;
    std::vector<std::vector<BYTE>> audio; // per display index: the G.711 bytes of that interval
};

bool EncodeClip(const ClipOptions& options, EncodedClip* clip, std::string* error);

// The test picture of one frame (planar 4:2:0, Y then U then V), for checks of decoders.
void DrawTestPicture(int width, int height, int index, int fps, std::vector<BYTE>* yuv);

} // namespace streamgen
