#include "config/device/stream_rules.h"

#include "engine/sys_core.h"
#include "sdk/ombra/ombra_sdk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const WORD kBitratePreset[5][8] = {{32, 64, 96, 128, 160, 192, 224, 256},
                                   {128, 256, 384, 512, 768, 1024, 1280, 1536},
                                   {384, 512, 768, 1024, 1280, 1536, 1792, 2048},
                                   {768, 1024, 1280, 1536, 1792, 2048, 2304, 2560},
                                   {1536, 2048, 2560, 3072, 3584, 4096, 4608, 5120}};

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

int FrameRateToFps(DWORD videoFormat, DWORD code) {
    static const int kFps[17] = {0, 1, 1, 1, 1, 1, 2, 4, 6, 8, 10, 12, 16, 20, 15, 18, 22};
    if (code == 0)
        return videoFormat == 1 ? 30 : 25;
    return code <= 16 ? kFps[code] : 25;
}

std::string EstimateText(DWORD kbps, bool exact) {
    const DWORD product = kbps * 3600u; // 32-bit, as the stored estimate always was
    char text[32];
    if (exact)
        std::snprintf(text, sizeof text, "%3.1fM", product / 8192.0);
    else
        std::snprintf(text, sizeof text, "%3.1fM", double(product >> 13));
    return text;
}

DWORD NetKbpsOf(DWORD value) {
    if (value & 0x80000000u)
        return (value & 0x7FFFFFFFu) >> 10;
    return static_cast<DWORD>(BitrateIndexToKbps(static_cast<LONG>(value)));
}

DWORD NetBitrateOf(DWORD kbps) {
    const unsigned long long bits = std::clamp<unsigned long long>(kbps * 1024ull, 32768, 8388608);
    return 0x80000000u | static_cast<DWORD>(bits);
}

namespace {

const char* const kCard480[5][2] = {{"\1", "QCIF(176*120)"},
                                    {"\0", "CIF   (352*240)"},
                                    {"\2", "2CIF(704*240)"},
                                    {"\7", "DCIF(528*320)"},
                                    {"\3", "4CIF (704*480)"}};
const char* const kCard576[5][2] = {{"\1", "QCIF(176*144)"},
                                    {"\0", "CIF   (352*288)"},
                                    {"\2", "2CIF(704*288)"},
                                    {"\7", "DCIF(528*384)"},
                                    {"\3", "4CIF (704*576)"}};

struct Mega {
    BYTE code;
    const char* text;
};
const Mega kMegapixel[11] = {{16, "VGA(640*480)"},       {17, "UXGA(1600*1200)"}, {18, "SVGA(800*600)"},
                             {19, "HD720p(1280*720)"},   {20, "XVGA(1280*960)"},  {21, "HD900p(1600*912)"},
                             {27, "HD1080i(1920*1080)"}, {28, "2560*1920"},       {29, "1600*304"},
                             {30, "2048*1536"},          {31, "2448*2048"}};

} // namespace

std::vector<ResolutionItem> ResolutionItems(const ChannelKind& kind, int stream) {
    const bool ntsc = kind.videoFormat == 1;
    const char* qcif = ntsc ? "QCIF(176*120)" : "QCIF(176*144)";
    const char* cif = ntsc ? "CIF   (352*240)" : "CIF   (352*288)";
    std::vector<ResolutionItem> items;
    if (kind.card) {
        if (stream == kStreamSub)
            return {{1, qcif}, {0, cif}};
        for (const auto& row : ntsc ? kCard480 : kCard576) {
            const BYTE code = static_cast<BYTE>(row[0][0]);
            if (code == 7 && kind.noDcif)
                continue;
            items.push_back({code, row[1]});
        }
        return items;
    }
    if (stream == kStreamSub)
        return {{2, qcif}, {1, cif}};
    items = {{0, ntsc ? "DCIF(528*320)" : "DCIF(528*384)"},
             {1, cif},
             {2, qcif},
             {3, ntsc ? "4CIF (704*480)" : "4CIF (704*576)"},
             {4, ntsc ? "2CIF(704*240)" : "2CIF(704*288)"}};
    if (kind.megapixel)
        for (const Mega& m : kMegapixel)
            if (kind.allMegapixel || m.code <= 19)
                items.push_back({m.code, m.text});
    return items;
}

std::vector<std::string> FrameRateItems(const ChannelKind& kind, const std::string& fullText) {
    std::vector<std::string> items;
    if (kind.card) {
        for (int fps = 1; fps <= (kind.videoFormat == 1 ? 30 : 25); ++fps)
            items.push_back(std::to_string(fps));
        return items;
    }
    items = {fullText, "1/16", "1/8", "1/4", "1/2", "1",  "2",  "4", "6",
             "8",      "10",   "12",  "16",  "20",  "15", "18", "22"};
    return items;
}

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

bool SameStreams(const CompressInfo& a, const CompressInfo& b) {
    return std::memcmp(&a.Main, &b.Main, sizeof(CompressInfo) - offsetof(CompressInfo, Main)) == 0;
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

void NormaliseDeviceStream(DWORD videoFormat, StreamCompress& s, BYTE& custom, const BYTE* block) {
    s.StreamType = block[0];
    s.Resolution = DeviceResolution(block[1]);
    s.BitrateType = block[2];
    s.PicQuality = block[3];
    s.InervalIBPFrame = block[14];
    const DWORD value = Le32(block + 4);
    const WORD interval = static_cast<WORD>(block[12] | block[13] << 8);
    s.VideoFrameRate = Le32(block + 8);
    if (custom || s.BitrateType == 0) {
        custom = 1;
        s.IntervalFrameI = interval;
        s.VideoBitrate = (value & 0x80000000u) ? value : NetBitrateOf(NetKbpsOf(value));
        return;
    }
    const DWORD kbps = NetKbpsOf(value);
    s.VideoBitrate = NetBitrateOf(kbps);
    const WORD preset = static_cast<WORD>(FrameRateToFps(videoFormat, s.VideoFrameRate));
    if (interval == preset && PresetIndex(false, s.Resolution, kbps) >= 0) {
        s.IntervalFrameI = preset;
    } else {
        custom = 1;
        s.IntervalFrameI = interval;
    }
}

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

BOOL ReadDeviceCompress(LONG login, LONG channel, DWORD videoFormat, CompressInfo& c) {
    BYTE record[36]{};
    record[0] = 36;
    uint32_t returned = 0;
    if (!OMBRA_GetDVRConfig(login, 204, channel, record, sizeof record, &returned) || returned != 36)
        return FALSE;
    NormaliseDeviceStream(videoFormat, c.Main, c.recCustom, record + 4);
    NormaliseDeviceStream(videoFormat, c.Sub, c.netCustom, record + 20);
    BYTE event[28]{};
    event[0] = 28;
    std::memcpy(event + 4, &c.Evt, 12);
    if (!OMBRA_GetDVRConfig(login, 132, channel, event, sizeof event, &returned) || returned != 28) {
        c.Evt.StreamType &= 0x7F;
        return TRUE;
    }
    NormaliseDeviceEvent(c.Evt, c.evtCustom, event + 4);
    return TRUE;
}

BYTE CardToNetResolution(BYTE code) {
    switch (code) {
    case 0:
        return 1;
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

namespace {

// Network codes 0..4 as capture-card codes; -1 for the megapixel codes.
int NetToCardResolution(BYTE code) {
    static const int kCard[5] = {7, 0, 1, 3, 2};
    return code <= 4 ? kCard[code] : -1;
}

} // namespace

DWORD CardToNetFrameRate(DWORD fps) {
    static const BYTE kCode[23] = {0,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                   11, 11, 14, 14, 12, 12, 15, 15, 13, 13, 16};
    return fps <= 22 ? kCode[fps] : 0;
}

DWORD NetToCardFrameRate(DWORD code, DWORD fullRate) {
    if (code == 0)
        return fullRate;
    return static_cast<DWORD>(FrameRateToFps(2, code));
}

DWORD NetBitrateToLocal(DWORD value, BYTE cardResolution, bool custom) {
    const DWORD kbps = (value & 0x80000000u) ? (value & 0x7FFFFFFFu) >> 10 : 0;
    if (custom)
        return kbps;
    const WORD* row = kBitratePreset[PresetRow(true, cardResolution)];
    return PresetIndex(true, cardResolution, kbps) >= 0 ? kbps : row[3];
}

void LocalToNetCompress(CompressInfo& target, const CompressInfo& source) {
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
            if (*from.frameType == 0)
                *to.frameType = 2;
            else if (*from.frameType == 2)
                *to.frameType = 0;
        }
        const int card = NetToCardResolution(*from.resolution);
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
