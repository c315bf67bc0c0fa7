/*
 * Translates video stream settings between a stored compression record and the state of a settings
 * panel, and between the forms local (card) and network cameras use. ShowStreamValues resets and
 * fills a panel, the two On...Changed handlers follow the user's choices, and ReadStreamValues
 * writes the panel back. Local streams hold plain kbps and frames per second, while network
 * streams hold a flagged bit rate and a frame rate code, so the camera's class decides how a value
 * is read. The state lives in the caller's panel and record, and the panel must be filled before a
 * handler or ReadStreamValues uses it.
 */
#include "farconf/stream_tables.h"

#include "core/streams/stream_codes.h"

#include <algorithm>

namespace streamq {

using namespace streamcodes;

namespace {

bool IsLocal(const CfgCamBase& c) {
    return c.IsLocal != 0;
}
// Formats other than 1 count as PAL, since callers pass the negation of this as the pal flag.
bool IsNtsc(const CfgCamBase& c) {
    return c.VideoFormat == 1;
}

void AddEntries(std::vector<ListEntry>& list, const std::vector<Resolution>& sizes) {
    for (const Resolution& r : sizes)
        list.push_back({r.text, r.code});
}

// The kind's bit rate, resolution, custom flag.
struct Fields {
    DWORD* bitrate;
    int resolution;
    BYTE* custom;
};
// The pointers lead into `c`, so writes through them change that record and they die with it; the
// resolution is a copy. A kind that is neither sub nor event means the main stream.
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

DWORD CodeToFps(DWORD code, bool pal) {
    return static_cast<DWORD>(NetFrameRateFps(!pal, code));
}

} // namespace

int BitrateRow(bool local, int r) {
    return PresetRow(local, r);
}

// A negative code is looked up as code 17.
int NetworkCodeFps(int code, bool pal) {
    return static_cast<int>(CodeToFps(code < 0 ? 17 : static_cast<DWORD>(code), pal));
}

// The top bit marks a value in bits per second, with 1 kbps as 1024: 512 becomes 0x80080000.
DWORD EncodeNetworkBitrate(DWORD kbps) {
    return 0x80000000u | (kbps << 10);
}

// Gives -1 when the top bit is clear, so callers must test the sign before using the result as a
// rate.
int NetworkKbps(DWORD value) {
    return (value & 0x80000000u) ? static_cast<int>(CustomFormKbps(value)) : -1;
}

// Megabytes per hour of recording: kilobits times 3600 seconds, over 8 bits and 1024. 512 kbps
// gives 225.
std::string SizeText(DWORD kbps) {
    return MegabytesText(kbps * 3600.0 / 8192.0);
}

// The interval is one second's worth of frames. A local rate is already in frames per second, but
// a network rate is a code that has to be looked up first.
DWORD IFrameIntervalFor(const CfgCamBase& camera, DWORD frameRate) {
    return IsLocal(camera) ? frameRate : CodeToFps(frameRate, !IsNtsc(camera));
}

// Wipes the whole panel before building its lists, so selections have to be set afterwards, as
// ShowStreamValues does.
void FillStreamLists(const CfgCamBase& camera, int kind, StreamPanel& panel, bool plain) {
    const bool local = IsLocal(camera), ntsc = IsNtsc(camera);
    panel = StreamPanel();
    panel.kind = kind;
    panel.audioEnabled = kind != STREAM_EVENT;
    panel.eventOnShown = kind == STREAM_EVENT;
    panel.frameRates = local ? CardFrameRateTexts(ntsc) : NetFrameRateTexts("Full Frame Rate");
    auto& r = panel.resolutions;
    if (kind == STREAM_SUB) {
        if (plain && !local)
            r = {{"QCIF", 2}, {"CIF", 1}};
        else
            AddEntries(r, SubResolutions(ntsc, local));
        return;
    }
    if (local) {
        // Channel types 23 to 25 get the card list built with a false second argument, other types
        // the one with true.
        AddEntries(r, CardResolutions(ntsc, camera.CardChanType < 23 || camera.CardChanType > 25));
        return;
    }
    AddEntries(r, NetResolutions(ntsc));
    // The megapixel entries must come last: ShowStreamValues finds network resolutions by
    // position, not by searching the list.
    if (camera.StateBit15 && !plain)
        AddEntries(r, {kMegapixel, kMegapixel + kFirstMegapixelCodes});
}

// Loads the row of eight preset rates for the resolution and selects the level whose rate equals
// the stored one. A rate that matches no preset leaves quality at -1, which ReadStreamValues
// refuses.
void FillQualityLevels(StreamPanel& panel, bool local, DWORD bitrate, int resolution) {
    const WORD* row = kBitratePreset[BitrateRow(local, resolution)];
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
    // FieldsOf needs a record it may write to, so a copy keeps the caller's const one untouched.
    CfgCamCompress copy = compress;
    const Fields f = FieldsOf(copy, kind);
    const DWORD rate = kind == STREAM_SUB     ? compress.Sub.VideoFrameRate
                       : kind == STREAM_EVENT ? compress.VideoFrameRateEvt
                                              : compress.Main.VideoFrameRate;
    // The event stream shows the main stream's type here; its own type byte supplies just the
    // top-bit flag below.
    panel.audio = kind == STREAM_SUB ? compress.Sub.StreamType : compress.Main.StreamType;
    if (kind == STREAM_EVENT)
        panel.eventOn = (compress.StreamTypeEvt & 0x80) != 0;
    const int entries = static_cast<int>(panel.resolutions.size());
    if (local) {
        for (int i = 0; i < entries; ++i)
            if (panel.resolutions[i].data == f.resolution)
                panel.resolution = i;
        const int count = static_cast<int>(panel.frameRates.size());
        // Local rates count from 1 and entries from 0, so rate 25 is entry 24. A rate outside the
        // list also falls back to entry 24.
        panel.frameRate = rate >= 1 && static_cast<int>(rate) <= count ? static_cast<int>(rate) - 1 : 24;
    } else {
        // A network rate code is itself the list index; one past the end selects nothing.
        panel.frameRate = rate < panel.frameRates.size() ? static_cast<int>(rate) : -1;
        if (kind == STREAM_SUB) {
            panel.resolution = f.resolution == panel.resolutions[0].data ? 0 : 1;
        } else {
            const int r = f.resolution;
            // Codes up to 4 are their own index and 16 to 19 follow as entries 5 to 8, so 17 gives
            // 6. Other codes show entry 1. An entry the list lacks, such as a megapixel one on a
            // plain panel, becomes -1.
            const int entry = r <= 4 ? r : (r >= 16 && r <= 19) ? r - 11 : 1;
            panel.resolution = entry < entries ? entry : -1;
        }
    }
    // A custom stream returns before the preset row is loaded; OnQualityChanged loads it when the
    // user goes back to a level.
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

// Refuses an incomplete panel before anything is written, so on false the record is unchanged. A
// missing audio choice is accepted for the event stream and stored as 0.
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
        // Needs the preset row of the selected resolution in the panel, since the level is just an
        // index into it.
        const DWORD kbps = panel.qualityKbps[panel.quality];
        DWORD scaled = kbps * 1024;
        // Network rates are held between 32 and 8192 kbps: a 16 kbps preset gives 0x4000 and is
        // raised to 0x8000.
        scaled = scaled < 0x8000 ? 0x8000 : scaled > 0x800000 ? 0x800000 : scaled;
        bitrate = local ? kbps : 0x80000000u | scaled;
    }
    if (panel.kind == STREAM_EVENT) {
        // The low seven bits hold the type and the top bit the event switch, so type 3 switched on
        // is stored as 0x83.
        compress.StreamTypeEvt =
            static_cast<BYTE>((panel.audio < 0 ? 0 : panel.audio & 0x7F) | (panel.eventOn ? 0x80 : 0));
        compress.evtCustom = custom ? 1 : 0;
        // With custom quality the bit rate, its type and the picture level stay as the record has
        // them, because CustomToStream puts them there.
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
        // The two classes number the frame mode in opposite ways: local 0 corresponds to network
        // 2, as ToNetworkStream converts it.
        s.InervalIBPFrame = local ? 0 : 2;
        s.VideoBitrate = bitrate;
    }
    s.StreamType = static_cast<BYTE>(panel.audio);
    s.Resolution = resolution;
    s.VideoFrameRate = rate;
    // Runs for presets alone, so that an interval entered as a custom value is not overwritten.
    if (!custom)
        s.IntervalFrameI = static_cast<WORD>(IFrameIntervalFor(camera, rate));
    return true;
}

// Unlike FillQualityLevels, this swaps the rates but keeps the selected level.
static void SetQualityRow(StreamPanel& panel, bool local, int resolution) {
    const WORD* row = kBitratePreset[BitrateRow(local, resolution)];
    std::copy(row, row + 8, panel.qualityKbps);
}

// Changes the panel alone; the record gets the resolution from ReadStreamValues. The chosen level
// stays, but its rate may differ in the new row, so the size text is computed again. A custom rate
// does not depend on the row and keeps its text.
void OnResolutionChanged(const CfgCamBase& camera, StreamPanel& panel, int entry) {
    if (entry < 0 || entry >= static_cast<int>(panel.resolutions.size()))
        return;
    panel.resolution = entry;
    SetQualityRow(panel, IsLocal(camera), panel.resolutions[entry].data);
    if (panel.quality >= 0 && panel.quality < QUALITY_CUSTOM)
        panel.sizeText = SizeText(panel.qualityKbps[panel.quality]);
}

// Writes the custom flag to the record at once, without waiting for ReadStreamValues, and a preset
// also sets the bit rate type to 1.
void OnQualityChanged(const CfgCamBase& camera, StreamPanel& panel, CfgCamCompress& compress, int entry) {
    const bool local = IsLocal(camera);
    Fields f = FieldsOf(compress, panel.kind);
    panel.quality = entry;
    if (entry == QUALITY_CUSTOM) {
        panel.customEnabled = true;
        *f.custom = 1;
        // Shifting by 10 turns bits into kbps and the mask drops the flag, now at bit 21:
        // 0x80080000 becomes 0x200200, then 0x200, which is 512.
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

// Values for editing are in local terms whatever the camera: kbps without the flag, and the frame
// mode in card numbering. CustomToStream reverses this.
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

// For the event stream the interval and frame mode are dropped, as it has no fields for them. The
// custom flag is not touched here; OnQualityChanged sets it.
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

// The source must be in card form: encoding an already flagged bit rate again would shift its bits
// out of place.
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
        to.VideoFrameRate = CardToNetFrameRate(from.VideoFrameRate);
    };
    stream(t.Main, s.Main);
    stream(t.Sub, s.Sub);
    t.VideoFrameRateEvt = CardToNetFrameRate(s.VideoFrameRateEvt);
    t.Main.Resolution = CardToNetResolution(s.Main.Resolution);
    t.ResolutionEvt = CardToNetResolution(s.ResolutionEvt);
    // The sub stream has its own codes, 2 for QCIF and 1 for CIF on the network side, so the main
    // stream's resolution table does not apply.
    t.Sub.Resolution = s.Sub.Resolution == 1 ? 2 : 1;
    t.BitrateTypeEvt = s.BitrateTypeEvt;
    t.PicQualityEvt = s.PicQualityEvt;
    t.StreamTypeEvt = s.StreamTypeEvt;
    t.VideoBitrateEvt = EncodeNetworkBitrate(s.VideoBitrateEvt);
}

// The reverse of ToNetworkStream, but lossy: a value without a card counterpart is kept from the
// target or replaced by a default.
void ToLocalStream(CfgCamCompress& t, const CfgCamCompress& s, bool pal) {
    t.recCustom = s.recCustom;
    t.netCustom = s.netCustom;
    t.evtCustom = s.evtCustom;
    auto stream = [pal](CfgStreamParam& to, const CfgStreamParam& from) {
        to.BitrateType = from.BitrateType;
        to.IntervalFrameI = from.IntervalFrameI;
        to.PicQuality = from.PicQuality;
        to.StreamType = from.StreamType;
        // Modes other than 0 and 2 leave the target's mode as it was.
        if (from.InervalIBPFrame == 0)
            to.InervalIBPFrame = 2;
        else if (from.InervalIBPFrame == 2)
            to.InervalIBPFrame = 0;
        to.VideoFrameRate = CodeToFps(from.VideoFrameRate, pal);
    };
    stream(t.Main, s.Main);
    stream(t.Sub, s.Sub);
    t.VideoFrameRateEvt = CodeToFps(s.VideoFrameRateEvt, pal);
    // A main resolution with no card code keeps the target's old one, whereas the event stream
    // falls back to 0.
    const int mainRes = NetToCardResolution(s.Main.Resolution);
    if (mainRes >= 0)
        t.Main.Resolution = static_cast<BYTE>(mainRes);
    const int evtRes = NetToCardResolution(s.ResolutionEvt);
    t.ResolutionEvt = static_cast<BYTE>(evtRes >= 0 ? evtRes : 0);
    t.Sub.Resolution = s.Sub.Resolution == 2 ? 1 : 0;
    // Uses the converted resolutions in `t`, so these calls must stay below the resolution
    // assignments.
    t.Main.VideoBitrate = SnapBitrate(s.Main.VideoBitrate, t.Main.Resolution, s.recCustom);
    t.Sub.VideoBitrate = SnapBitrate(s.Sub.VideoBitrate, t.Sub.Resolution, s.netCustom);
    t.VideoBitrateEvt = SnapBitrate(s.VideoBitrateEvt, t.ResolutionEvt, s.evtCustom);
    t.BitrateTypeEvt = s.BitrateTypeEvt;
    t.PicQualityEvt = s.PicQualityEvt;
    t.StreamTypeEvt = s.StreamTypeEvt;
}

// The resolution must already be a card code.
DWORD SnapBitrate(DWORD bitrate, int localResolution, int custom) {
    return NetBitrateToCard(bitrate, static_cast<BYTE>(localResolution), custom != 0);
}

} // namespace streamq
