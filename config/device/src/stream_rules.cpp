/*
 * Converts stream settings between the device's configuration blocks, the stored CompressInfo and
 * the card form, and builds the size and rate lists that dialogs offer. Data read from a device
 * goes from ReadDeviceCompress through the Normalise functions, which also decide whether a stream
 * matches a preset or counts as custom. StreamOf gives the conversions one set of pointers for any
 * stream, with null where the event stream has no such field. A network bit rate is bits per
 * second with the top bit set, or a small index code without it.
 */
#include "config/device/stream_rules.h"

#include "engine/sys_core.h"
#include "sdk/ombra/ombra_sdk.h"

#include <algorithm>
#include <cstring>

int FrameRateToFps(DWORD videoFormat, DWORD code) {
    return streamcodes::NetFrameRateFps(videoFormat == 1, code);
}

// Turns kbit/s into megabytes per hour. 500 gives 1800000, divided by 8192 that is 219.7; the
// inexact form shifts by 13 instead and drops the fraction, leaving 219.
std::string EstimateText(DWORD kbps, bool exact) {
    const DWORD product = kbps * 3600u; // 32-bit, as the stored estimate always was
    return streamcodes::MegabytesText(exact ? product / 8192.0 : double(product >> 13));
}

DWORD NetKbpsOf(DWORD value) {
    if (value & 0x80000000u)
        return (value & 0x7FFFFFFFu) >> 10;
    return static_cast<DWORD>(BitrateIndexToKbps(static_cast<LONG>(value)));
}

// Clamps to 32 to 8192 kbit/s before setting the flag, so 20 is stored as 0x80008000. The 64-bit
// product keeps a large input from wrapping round before the clamp.
DWORD NetBitrateOf(DWORD kbps) {
    const unsigned long long bits = std::clamp<unsigned long long>(kbps * 1024ull, 32768, 8388608);
    return 0x80000000u | static_cast<DWORD>(bits);
}

std::vector<ResolutionItem> ResolutionItems(const ChannelKind& kind, int stream) {
    const bool ntsc = kind.videoFormat == 1;
    std::vector<streamcodes::Resolution> sizes =
        stream == kStreamSub ? streamcodes::SubResolutions(ntsc, kind.card)
        : kind.card          ? streamcodes::CardResolutions(ntsc, !kind.noDcif)
                             : streamcodes::NetResolutions(ntsc);
    // Megapixel sizes are added for network main and event streams only; codes above 19 need
    // allMegapixel as well.
    if (!kind.card && stream != kStreamSub && kind.megapixel)
        for (const streamcodes::Resolution& m : streamcodes::kMegapixel)
            if (kind.allMegapixel || m.code <= 19)
                sizes.push_back(m);
    std::vector<ResolutionItem> items;
    for (const streamcodes::Resolution& r : sizes)
        items.push_back({r.code, r.text});
    return items;
}

std::vector<std::string> FrameRateItems(const ChannelKind& kind, const std::string& fullText) {
    return kind.card ? streamcodes::CardFrameRateTexts(kind.videoFormat == 1)
                     : streamcodes::NetFrameRateTexts(fullText);
}

// The result points into c, so it is valid only as long as c is, and writing through it changes c.
// Any number other than the sub or event stream means the main stream.
StreamRef StreamOf(CompressInfo& c, int stream) {
    if (stream == kStreamEvent) {
        EventCompress& e = c.Evt;
        return {&e.StreamType,     &e.Resolution, &e.BitrateType, &e.PicQuality, &e.VideoBitrate,
                &e.VideoFrameRate, nullptr,       nullptr,        &c.evtCustom};
    }
    StreamCompress& s = stream == kStreamSub ? c.Sub : c.Main;
    return {&s.StreamType,     &s.Resolution,      &s.BitrateType,
            &s.PicQuality,     &s.VideoBitrate,    &s.VideoFrameRate,
            &s.IntervalFrameI, &s.InervalIBPFrame, stream == kStreamSub ? &c.netCustom : &c.recCustom};
}

// Compares the bytes from Main to the end of the structure; a difference in fields before Main
// does not count.
bool SameStreams(const CompressInfo& a, const CompressInfo& b) {
    return std::memcmp(&a.Main, &b.Main, sizeof(CompressInfo) - offsetof(CompressInfo, Main)) == 0;
}

bool AudioChanged(const CompressInfo& before, const CompressInfo& after) {
    return before.Main.StreamType != after.Main.StreamType || before.Sub.StreamType != after.Sub.StreamType;
}

namespace {

DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// Codes above the highest known one are taken as it; known and unknown codes below stay.
BYTE DeviceResolution(BYTE code) {
    return std::min(code, kMaxResolutionCode);
}

} // namespace

// Reads a 16-byte block: four single bytes, the bit rate at 4, the frame rate at 8, the interval
// at 12 and the frame type at 14. The custom flag may be set here but is not cleared, so a stream
// stored as custom stays custom.
void NormaliseDeviceStream(DWORD videoFormat, StreamCompress& s, BYTE& custom, const BYTE* block) {
    s.StreamType = block[0];
    s.Resolution = DeviceResolution(block[1]);
    s.BitrateType = block[2];
    s.PicQuality = block[3];
    s.InervalIBPFrame = block[14];
    const DWORD value = Le32(block + 4);
    const WORD interval = static_cast<WORD>(block[12] | block[13] << 8);
    s.VideoFrameRate = Le32(block + 8);
    // A custom rate that already carries the flag is kept bit for bit; an index code is first
    // turned into kbit/s.
    if (custom || s.BitrateType == 0) {
        custom = 1;
        s.IntervalFrameI = interval;
        s.VideoBitrate = (value & 0x80000000u) ? value : NetBitrateOf(NetKbpsOf(value));
        return;
    }
    const DWORD kbps = NetKbpsOf(value);
    s.VideoBitrate = NetBitrateOf(kbps);
    const WORD preset = static_cast<WORD>(FrameRateToFps(videoFormat, s.VideoFrameRate));
    // A preset needs both the one-second interval and a rate from the table. With 25 frames per
    // second, an interval of 50 makes the stream custom although its bit rate may match a level.
    if (interval == preset && PresetIndex(false, s.Resolution, kbps) >= 0) {
        s.IntervalFrameI = preset;
    } else {
        custom = 1;
        s.IntervalFrameI = interval;
    }
}

// Without an interval in the event structure, the bit rate alone decides whether the stream counts
// as custom.
void NormaliseDeviceEvent(EventCompress& e, BYTE& custom, const BYTE* block) {
    e.StreamType = block[0];
    e.Resolution = DeviceResolution(block[1]);
    e.BitrateType = block[2];
    e.PicQuality = block[3];
    e.VideoFrameRate = Le32(block + 8);
    const DWORD value = Le32(block + 4);
    if (custom || e.BitrateType == 0) {
        custom = 1;
        e.VideoBitrate = (value & 0x80000000u) ? value : NetBitrateOf(NetKbpsOf(value));
        return;
    }
    const DWORD kbps = NetKbpsOf(value);
    e.VideoBitrate = NetBitrateOf(kbps);
    if (PresetIndex(false, e.Resolution, kbps) < 0)
        custom = 1;
}

// Reads main and sub stream from one record and the event stream from another. FALSE means the
// first read failed and c is unchanged.
BOOL ReadDeviceCompress(LONG login, LONG channel, DWORD videoFormat, CompressInfo& c) {
    BYTE record[36]{};
    record[0] = 36;
    uint32_t returned = 0;
    if (!OMBRA_GetDVRConfig(login, 204, channel, record, sizeof record, &returned) || returned != 36)
        return FALSE;
    // The 36 bytes are a 4-byte head and two 16-byte blocks, hence the offsets 4 and 20.
    NormaliseDeviceStream(videoFormat, c.Main, c.recCustom, record + 4);
    NormaliseDeviceStream(videoFormat, c.Sub, c.netCustom, record + 20);
    BYTE event[28]{};
    event[0] = 28;
    std::memcpy(event + 4, &c.Evt, 12);
    // The main and sub streams are already in c by now, so a failed event read still returns TRUE;
    // only the event's enable bit is cleared.
    if (!OMBRA_GetDVRConfig(login, 132, channel, event, sizeof event, &returned) || returned != 28) {
        c.Evt.StreamType &= 0x7F;
        return TRUE;
    }
    NormaliseDeviceEvent(c.Evt, c.evtCustom, event + 4);
    return TRUE;
}

// Falls back to the stored standard without a login, on a failed call or on an answer of another
// size. The record begins with its own length, 892, low byte 0x7C before high byte 0x03.
DWORD DeviceVideoFormat(LONG login, LONG channel, DWORD stored) {
    constexpr DWORD kPictureSize = 892;
    BYTE picture[kPictureSize]{};
    picture[0] = kPictureSize & 0xFF;
    picture[1] = kPictureSize >> 8;
    uint32_t returned = 0;
    if (login < 0 || !OMBRA_GetDVRConfig(login, 200, channel, picture, sizeof picture, &returned) ||
        returned != kPictureSize)
        return stored;
    return Le32(picture + 36);
}

// Code 0 stands for the full rate, which depends on the picture standard and therefore comes from
// the caller.
DWORD NetToCardFrameRate(DWORD code, DWORD fullRate) {
    if (code == 0)
        return fullRate;
    return static_cast<DWORD>(FrameRateToFps(2, code));
}

DWORD NetBitrateToLocal(DWORD value, BYTE cardResolution, bool custom) {
    return streamcodes::NetBitrateToCard(value, cardResolution, custom);
}

void LocalToNetCompress(CompressInfo& target, const CompressInfo& source) {
    // Working from a copy lets source and target be the same object, since the loop overwrites
    // target as it reads.
    CompressInfo s = source;
    for (int k = kStreamMain; k <= kStreamEvent; ++k) {
        StreamRef from = StreamOf(s, k), to = StreamOf(target, k);
        *to.custom = *from.custom;
        *to.bitrateType = *from.bitrateType;
        *to.picQuality = *from.picQuality;
        *to.streamType = *from.streamType;
        *to.bitrate = NetBitrateOf(*from.bitrate);
        *to.frameRate = CardToNetFrameRate(*from.frameRate);
        *to.resolution = CardToNetResolution(*from.resolution);
        if (to.intervalI) {
            *to.intervalI = *from.intervalI;
            *to.frameType = *from.frameType == 0 ? 2 : 0;
        }
    }
}

void NetToLocalCompress(CompressInfo& target, const CompressInfo& source, DWORD fullRate) {
    CompressInfo s = source;
    for (int k = kStreamMain; k <= kStreamEvent; ++k) {
        StreamRef from = StreamOf(s, k), to = StreamOf(target, k);
        *to.custom = *from.custom;
        *to.bitrateType = *from.bitrateType;
        *to.picQuality = *from.picQuality;
        *to.streamType = *from.streamType;
        if (to.intervalI) {
            *to.intervalI = *from.intervalI;
            // 0 and 2 swap meanings between the two forms; any other value leaves the target's
            // frame type alone.
            if (*from.frameType == 0)
                *to.frameType = 2;
            else if (*from.frameType == 2)
                *to.frameType = 0;
        }
        // The resolution is settled before the bit rate, whose conversion takes the card size just
        // written. A size without a card equivalent keeps the target's value in the main stream
        // and becomes 0 in the event stream; the sub stream knows only 0 and 1.
        const int card = streamcodes::NetToCardResolution(*from.resolution);
        if (k == kStreamSub)
            *to.resolution = *from.resolution == 2 ? 1 : 0;
        else if (card >= 0)
            *to.resolution = static_cast<BYTE>(card);
        else if (k == kStreamEvent)
            *to.resolution = 0;
        *to.frameRate = NetToCardFrameRate(*from.frameRate, fullRate);
        *to.bitrate = NetBitrateToLocal(*from.bitrate, *to.resolution, *from.custom != 0);
    }
}
