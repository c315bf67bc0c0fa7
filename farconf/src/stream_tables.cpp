#include "farconf/stream_tables.h"

#include <algorithm>
#include <cstdio>

namespace streamq {

const DWORD kBitrateRows[5][8] = {
    {32, 64, 96, 128, 160, 192, 224, 256},
    {128, 256, 384, 512, 768, 1024, 1280, 1536},
    {384, 512, 768, 1024, 1280, 1536, 1792, 2048},
    {768, 1024, 1280, 1536, 1792, 2048, 2304, 2560},
    {1536, 2048, 2560, 3072, 3584, 4096, 4608, 5120},
};

namespace {

const char* const kNetworkRateTexts[17] = {"Full Frame Rate",
                                           "1/16",
                                           "1/8",
                                           "1/4",
                                           "1/2",
                                           "1",
                                           "2",
                                           "4",
                                           "6",
                                           "8",
                                           "10",
                                           "12",
                                           "16",
                                           "20",
                                           "15",
                                           "18",
                                           "22"};
const int kNetworkRateFps[17] = {0, 1, 1, 1, 1, 1, 2, 4, 6, 8, 10, 12, 16, 20, 15, 18, 22};

bool IsLocal(const CfgCamBase& c) {
    return c.IsLocal != 0;
}
bool IsNtsc(const CfgCamBase& c) {
    return c.VideoFormat == 1;
}

ListEntry Qcif(bool ntsc, int code) {
    return {ntsc ? "QCIF(176*120)" : "QCIF(176*144)", code};
}
ListEntry Cif(bool ntsc, int code) {
    return {ntsc ? "CIF   (352*240)" : "CIF   (352*288)", code};
}
ListEntry TwoCif(bool ntsc, int code) {
    return {ntsc ? "2CIF(704*240)" : "2CIF(704*288)", code};
}
ListEntry Dcif(bool ntsc, int code) {
    return {ntsc ? "DCIF(528*320)" : "DCIF(528*384)", code};
}
ListEntry FourCif(bool ntsc, int code) {
    return {ntsc ? "4CIF (704*480)" : "4CIF (704*576)", code};
}

// The kind's bit rate, resolution, custom flag.
struct Fields {
    DWORD* bitrate;
    int resolution;
    BYTE* custom;
};
Fields FieldsOf(CfgCamCompress& c, int kind) {
    switch (kind) {
    case STREAM_SUB:
        return {&c.Sub.VideoBitrate, c.Sub.Resolution, &c.netCustom};
    case STREAM_EVENT:
        return {&c.VideoBitrateEvt, c.ResolutionEvt, &c.evtCustom};
    default:
        return {&c.Main.VideoBitrate, c.Main.Resolution, &c.recCustom};
    }
}

DWORD FpsToCode(DWORD fps) {
    static const BYTE codes[23] = {0,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                   11, 11, 14, 14, 12, 12, 15, 15, 13, 13, 16};
    return fps < 23 ? codes[fps] : 0;
}

BYTE ResolutionToNetwork(BYTE local) {
    switch (local) {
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

// Network resolution 0..4 to local; -1 above.
int ResolutionToLocal(BYTE network) {
    static const int map[5] = {7, 0, 1, 3, 2};
    return network < 5 ? map[network] : -1;
}

DWORD CodeToFps(DWORD code, bool pal) {
    if (code == 0)
        return pal ? 25 : 30;
    return code <= 16 ? static_cast<DWORD>(kNetworkRateFps[code]) : 25;
}

} // namespace

int BitrateRow(bool local, int r) {
    if (local)
        return r == 1 ? 0 : r == 0 ? 1 : (r == 2 || r == 7) ? 2 : r == 3 ? 3 : 1;
    switch (r) {
    case 2:
        return 0;
    case 1:
        return 1;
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

int NetworkCodeFps(int code, bool pal) {
    return static_cast<int>(CodeToFps(code < 0 ? 17 : static_cast<DWORD>(code), pal));
}

DWORD EncodeNetworkBitrate(DWORD kbps) {
    return 0x80000000u | (kbps << 10);
}

int NetworkKbps(DWORD value) {
    return (value & 0x80000000u) ? static_cast<int>((value & 0x7FFFFFFFu) / 1024) : -1;
}

std::string SizeText(DWORD kbps) {
    char text[32];
    std::snprintf(text, sizeof text, "%3.1fM", kbps * 3600.0 / 8192.0);
    return text;
}

DWORD IFrameIntervalFor(const CfgCamBase& camera, DWORD frameRate) {
    return IsLocal(camera) ? frameRate : CodeToFps(frameRate, !IsNtsc(camera));
}

void FillStreamLists(const CfgCamBase& camera, int kind, StreamPanel& panel, bool plain) {
    const bool local = IsLocal(camera), ntsc = IsNtsc(camera);
    panel = StreamPanel();
    panel.kind = kind;
    panel.audioEnabled = kind != STREAM_EVENT;
    panel.eventOnShown = kind == STREAM_EVENT;
    if (local) {
        for (int fps = 1; fps <= (ntsc ? 30 : 25); ++fps)
            panel.frameRates.push_back(std::to_string(fps));
    } else {
        panel.frameRates.assign(kNetworkRateTexts, kNetworkRateTexts + 17);
    }
    auto& r = panel.resolutions;
    if (kind == STREAM_SUB) {
        r = local   ? std::vector<ListEntry>{Qcif(ntsc, 1), Cif(ntsc, 0)}
            : plain ? std::vector<ListEntry>{{"QCIF", 2}, {"CIF", 1}}
                    : std::vector<ListEntry>{Qcif(ntsc, 2), Cif(ntsc, 1)};
        return;
    }
    if (local) {
        r = {Qcif(ntsc, 1), Cif(ntsc, 0), TwoCif(ntsc, 2)};
        if (camera.CardChanType < 23 || camera.CardChanType > 25)
            r.push_back(Dcif(ntsc, 7));
        r.push_back(FourCif(ntsc, 3));
        return;
    }
    r = {Dcif(ntsc, 0), Cif(ntsc, 1), Qcif(ntsc, 2), FourCif(ntsc, 3), TwoCif(ntsc, 4)};
    if (camera.StateBit15 && !plain)
        r.insert(
            r.end(),
            {{"VGA(640*480)", 16}, {"UXGA(1600*1200)", 17}, {"SVGA(800*600)", 18}, {"HD720p(1280*720)", 19}});
}

void FillQualityLevels(StreamPanel& panel, bool local, DWORD bitrate, int resolution) {
    const DWORD* row = kBitrateRows[BitrateRow(local, resolution)];
    std::copy(row, row + 8, panel.qualityKbps);
    panel.quality = -1;
    DWORD kbps = bitrate;
    if (!local) {
        const int k = NetworkKbps(bitrate);
        if (k < 0)
            return; // no level, the size text as it was
        kbps = static_cast<DWORD>(k);
    }
    panel.sizeText = SizeText(kbps);
    for (int i = 0; i < 8; ++i)
        if (row[i] == kbps)
            panel.quality = i;
}

void ShowStreamValues(const CfgCamBase& camera, const CfgCamCompress& compress, int kind, StreamPanel& panel,
                      bool plain) {
    FillStreamLists(camera, kind, panel, plain);
    const bool local = IsLocal(camera);
    CfgCamCompress copy = compress;
    const Fields f = FieldsOf(copy, kind);
    const DWORD rate = kind == STREAM_SUB     ? compress.Sub.VideoFrameRate
                       : kind == STREAM_EVENT ? compress.VideoFrameRateEvt
                                              : compress.Main.VideoFrameRate;
    panel.audio = kind == STREAM_SUB ? compress.Sub.StreamType : compress.Main.StreamType;
    if (kind == STREAM_EVENT)
        panel.eventOn = (compress.StreamTypeEvt & 0x80) != 0;
    const int entries = static_cast<int>(panel.resolutions.size());
    if (local) {
        for (int i = 0; i < entries; ++i)
            if (panel.resolutions[i].data == f.resolution)
                panel.resolution = i;
        const int count = static_cast<int>(panel.frameRates.size());
        panel.frameRate = rate >= 1 && static_cast<int>(rate) <= count ? static_cast<int>(rate) - 1 : 24;
    } else {
        panel.frameRate = rate < panel.frameRates.size() ? static_cast<int>(rate) : -1;
        if (kind == STREAM_SUB) {
            panel.resolution = f.resolution == panel.resolutions[0].data ? 0 : 1;
        } else {
            const int r = f.resolution;
            const int entry = r <= 4 ? r : (r >= 16 && r <= 19) ? r - 11 : 1;
            panel.resolution = entry < entries ? entry : -1;
        }
    }
    if (*f.custom) {
        panel.quality = QUALITY_CUSTOM;
        panel.customEnabled = true;
        const int k = local ? static_cast<int>(*f.bitrate) : NetworkKbps(*f.bitrate);
        if (k >= 0)
            panel.sizeText = SizeText(static_cast<DWORD>(k));
        return;
    }
    FillQualityLevels(panel, local, *f.bitrate, f.resolution);
}

bool ReadStreamValues(const CfgCamBase& camera, const StreamPanel& panel, CfgCamCompress& compress) {
    const int entries = static_cast<int>(panel.resolutions.size());
    if (panel.resolution < 0 || panel.resolution >= entries || panel.frameRate < 0 || panel.quality < 0 ||
        (panel.kind != STREAM_EVENT && panel.audio < 0))
        return false;
    const bool local = IsLocal(camera);
    const BYTE resolution = static_cast<BYTE>(panel.resolutions[panel.resolution].data);
    const DWORD rate = static_cast<DWORD>(local ? panel.frameRate + 1 : panel.frameRate);
    const bool custom = panel.quality == QUALITY_CUSTOM;
    DWORD bitrate = 0;
    if (!custom) {
        const DWORD kbps = panel.qualityKbps[panel.quality];
        DWORD scaled = kbps * 1024;
        scaled = scaled < 0x8000 ? 0x8000 : scaled > 0x800000 ? 0x800000 : scaled;
        bitrate = local ? kbps : 0x80000000u | scaled;
    }
    if (panel.kind == STREAM_EVENT) {
        compress.StreamTypeEvt =
            static_cast<BYTE>((panel.audio < 0 ? 0 : panel.audio & 0x7F) | (panel.eventOn ? 0x80 : 0));
        compress.evtCustom = custom ? 1 : 0;
        if (!custom) {
            compress.BitrateTypeEvt = 1;
            compress.PicQualityEvt = 1;
            compress.VideoBitrateEvt = bitrate;
        }
        compress.ResolutionEvt = resolution;
        compress.VideoFrameRateEvt = rate;
        return true;
    }
    CfgStreamParam& s = panel.kind == STREAM_SUB ? compress.Sub : compress.Main;
    (panel.kind == STREAM_SUB ? compress.netCustom : compress.recCustom) = custom ? 1 : 0;
    if (!custom) {
        s.BitrateType = 1;
        s.PicQuality = 1;
        s.InervalIBPFrame = local ? 0 : 2;
        s.VideoBitrate = bitrate;
    }
    s.StreamType = static_cast<BYTE>(panel.audio);
    s.Resolution = resolution;
    s.VideoFrameRate = rate;
    if (!custom)
        s.IntervalFrameI = static_cast<WORD>(IFrameIntervalFor(camera, rate));
    return true;
}

static void SetQualityRow(StreamPanel& panel, bool local, int resolution) {
    const DWORD* row = kBitrateRows[BitrateRow(local, resolution)];
    std::copy(row, row + 8, panel.qualityKbps);
}

void OnResolutionChanged(const CfgCamBase& camera, StreamPanel& panel, int entry) {
    if (entry < 0 || entry >= static_cast<int>(panel.resolutions.size()))
        return;
    panel.resolution = entry;
    SetQualityRow(panel, IsLocal(camera), panel.resolutions[entry].data);
    if (panel.quality >= 0 && panel.quality < QUALITY_CUSTOM)
        panel.sizeText = SizeText(panel.qualityKbps[panel.quality]);
}

void OnQualityChanged(const CfgCamBase& camera, StreamPanel& panel, CfgCamCompress& compress, int entry) {
    const bool local = IsLocal(camera);
    Fields f = FieldsOf(compress, panel.kind);
    panel.quality = entry;
    if (entry == QUALITY_CUSTOM) {
        panel.customEnabled = true;
        *f.custom = 1;
        panel.sizeText = SizeText(local ? *f.bitrate : (*f.bitrate >> 10) & 0x1FFFFF);
        return;
    }
    panel.customEnabled = false;
    if (panel.resolution >= 0 && panel.resolution < static_cast<int>(panel.resolutions.size()))
        SetQualityRow(panel, local, panel.resolutions[panel.resolution].data);
    *f.custom = 0;
    (panel.kind == STREAM_SUB     ? compress.Sub.BitrateType
     : panel.kind == STREAM_EVENT ? compress.BitrateTypeEvt
                                  : compress.Main.BitrateType) = 1;
    if (entry >= 0 && entry < 8)
        panel.sizeText = SizeText(panel.qualityKbps[entry]);
}

CustomValues CustomFromStream(const CfgCamBase& camera, const CfgCamCompress& c, int kind) {
    const bool local = IsLocal(camera);
    CustomValues v;
    CfgCamCompress copy = c;
    const DWORD bitrate = *FieldsOf(copy, kind).bitrate;
    v.maxBitRate = local ? bitrate : (bitrate & 0x7FFFFFFFu) / 1024;
    // The event stream has no interval fields: the main stream's stand fixed.
    const CfgStreamParam& frames = kind == STREAM_SUB ? c.Sub : c.Main;
    v.iFrameInterval = frames.IntervalFrameI;
    v.frameMode = local ? frames.InervalIBPFrame : frames.InervalIBPFrame == 0 ? 2 : 0;
    v.lockFrame = kind == STREAM_EVENT;
    if (kind == STREAM_EVENT) {
        v.bitRateType = c.BitrateTypeEvt;
        v.picLevel = c.PicQualityEvt;
    } else {
        v.bitRateType = frames.BitrateType;
        v.picLevel = frames.PicQuality;
    }
    return v;
}

void CustomToStream(const CfgCamBase& camera, const CustomValues& v, int kind, CfgCamCompress& c,
                    StreamPanel& panel) {
    const bool local = IsLocal(camera);
    const DWORD bitrate = local ? v.maxBitRate : EncodeNetworkBitrate(v.maxBitRate);
    if (kind == STREAM_EVENT) {
        c.VideoBitrateEvt = bitrate;
        c.PicQualityEvt = static_cast<BYTE>(v.picLevel);
        c.BitrateTypeEvt = static_cast<BYTE>(v.bitRateType);
    } else {
        CfgStreamParam& s = kind == STREAM_SUB ? c.Sub : c.Main;
        s.PicQuality = static_cast<BYTE>(v.picLevel);
        s.BitrateType = static_cast<BYTE>(v.bitRateType);
        s.IntervalFrameI = static_cast<WORD>(v.iFrameInterval);
        s.InervalIBPFrame = static_cast<BYTE>(local ? v.frameMode : v.frameMode == 0 ? 2 : 0);
        s.VideoBitrate = bitrate;
    }
    panel.sizeText = SizeText(v.maxBitRate);
}

void ToNetworkStream(CfgCamCompress& t, const CfgCamCompress& s) {
    t.recCustom = s.recCustom;
    t.netCustom = s.netCustom;
    t.evtCustom = s.evtCustom;
    auto stream = [](CfgStreamParam& to, const CfgStreamParam& from) {
        to.BitrateType = from.BitrateType;
        to.PicQuality = from.PicQuality;
        to.IntervalFrameI = from.IntervalFrameI;
        to.StreamType = from.StreamType;
        to.InervalIBPFrame = from.InervalIBPFrame ? 0 : 2;
        to.VideoBitrate = EncodeNetworkBitrate(from.VideoBitrate);
        to.VideoFrameRate = FpsToCode(from.VideoFrameRate);
    };
    stream(t.Main, s.Main);
    stream(t.Sub, s.Sub);
    t.VideoFrameRateEvt = FpsToCode(s.VideoFrameRateEvt);
    t.Main.Resolution = ResolutionToNetwork(s.Main.Resolution);
    t.ResolutionEvt = ResolutionToNetwork(s.ResolutionEvt);
    t.Sub.Resolution = s.Sub.Resolution == 1 ? 2 : 1;
    t.BitrateTypeEvt = s.BitrateTypeEvt;
    t.PicQualityEvt = s.PicQualityEvt;
    t.StreamTypeEvt = s.StreamTypeEvt;
    t.VideoBitrateEvt = EncodeNetworkBitrate(s.VideoBitrateEvt);
}

void ToLocalStream(CfgCamCompress& t, const CfgCamCompress& s, bool pal) {
    t.recCustom = s.recCustom;
    t.netCustom = s.netCustom;
    t.evtCustom = s.evtCustom;
    auto stream = [pal](CfgStreamParam& to, const CfgStreamParam& from) {
        to.BitrateType = from.BitrateType;
        to.IntervalFrameI = from.IntervalFrameI;
        to.PicQuality = from.PicQuality;
        to.StreamType = from.StreamType;
        if (from.InervalIBPFrame == 0)
            to.InervalIBPFrame = 2;
        else if (from.InervalIBPFrame == 2)
            to.InervalIBPFrame = 0;
        to.VideoFrameRate = CodeToFps(from.VideoFrameRate, pal);
    };
    stream(t.Main, s.Main);
    stream(t.Sub, s.Sub);
    t.VideoFrameRateEvt = CodeToFps(s.VideoFrameRateEvt, pal);
    const int mainRes = ResolutionToLocal(s.Main.Resolution);
    if (mainRes >= 0)
        t.Main.Resolution = static_cast<BYTE>(mainRes);
    const int evtRes = ResolutionToLocal(s.ResolutionEvt);
    t.ResolutionEvt = static_cast<BYTE>(evtRes >= 0 ? evtRes : 0);
    t.Sub.Resolution = s.Sub.Resolution == 2 ? 1 : 0;
    t.Main.VideoBitrate = SnapBitrate(s.Main.VideoBitrate, t.Main.Resolution, s.recCustom);
    t.Sub.VideoBitrate = SnapBitrate(s.Sub.VideoBitrate, t.Sub.Resolution, s.netCustom);
    t.VideoBitrateEvt = SnapBitrate(s.VideoBitrateEvt, t.ResolutionEvt, s.evtCustom);
    t.BitrateTypeEvt = s.BitrateTypeEvt;
    t.PicQualityEvt = s.PicQualityEvt;
    t.StreamTypeEvt = s.StreamTypeEvt;
}

DWORD SnapBitrate(DWORD bitrate, int localResolution, int custom) {
    const DWORD kbps = (bitrate & 0x80000000u) ? (bitrate & 0x7FFFFFFFu) >> 10 : 0;
    if (custom)
        return kbps;
    const DWORD* row = kBitrateRows[BitrateRow(true, localResolution)];
    for (int i = 0; i < 8; ++i)
        if (row[i] == kbps)
            return kbps;
    return row[3];
}

} // namespace streamq
