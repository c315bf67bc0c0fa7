// The value tables and conversions of a channel's three encoder streams (CompressInfo), free of
// windows: resolution and frame-rate lists, the eight quality levels per resolution, the storage
// estimate, the bit-rate forms of network cameras and capture cards, and the reading of a network
// camera's stream records (commands 204 and 132) into the station's form.
#pragma once

#include "core/nvr_records.h"
#include "core/streams/stream_codes.h"
#include "platform/win32/win32.h"

#include <string>
#include <vector>

// Streams of a CompressInfo.
enum StreamKind { kStreamMain = 0, kStreamSub = 1, kStreamEvent = 2 };

// The preset bit rates and the code conversions shared with the remote configuration client.
using streamcodes::CardToNetFrameRate;
using streamcodes::CardToNetResolution;
using streamcodes::kBitratePreset;
using streamcodes::PresetIndex;
using streamcodes::PresetRow;

// Frames per second of a network frame-rate code: code 0 (full) is 30 for the 480-line standard
// (VideoFormat 1) and 25 otherwise; unknown codes count as 25.
int FrameRateToFps(DWORD videoFormat, DWORD code);

// Megabytes per hour of `kbps`, formatted "%3.1fM": whole megabytes, or the exact quotient.
std::string EstimateText(DWORD kbps, bool exact);

// A network bit rate's kbit/s: bits 0..30 / 1024 in the custom form (bit 31 set), else the device's
// bit-rate code converted.
DWORD NetKbpsOf(DWORD value);
// The custom form of kbit/s (kept within 32..8192 kbit/s).
DWORD NetBitrateOf(DWORD kbps);

// One item of a resolution list: the code and its text.
struct ResolutionItem {
    BYTE code;
    std::string text;
};
// What a stream list offers depends on the channel.
struct ChannelKind {
    bool card = false;         // capture-card channel
    DWORD videoFormat = 2;     // 1: 480 lines
    bool megapixel = false;    // network device of a megapixel type
    bool noDcif = false;       // capture-card channel type that has no DCIF
    bool allMegapixel = false; // every megapixel code, not only 16..19
};
std::vector<ResolutionItem> ResolutionItems(const ChannelKind& kind, int stream);
// The highest resolution code the station knows.
constexpr BYTE kMaxResolutionCode = 31;
// The frame-rate texts (a network list starts with the full frame rate, given as `fullText`).
std::vector<std::string> FrameRateItems(const ChannelKind& kind, const std::string& fullText);

// One stream of a CompressInfo seen uniformly (the event stream has no I-frame fields).
struct StreamRef {
    BYTE* streamType;
    BYTE* resolution;
    BYTE* bitrateType;
    BYTE* picQuality;
    DWORD* bitrate;
    DWORD* frameRate;
    WORD* intervalI; // null for the event stream
    BYTE* frameType; // null for the event stream
    BYTE* custom;
};
StreamRef StreamOf(CompressInfo& c, int stream);
// The same settings in both (the leading size word is no setting).
bool SameStreams(const CompressInfo& a, const CompressInfo& b);
// Whether the record or the network stream carries audio otherwise than before; the device takes
// that only after a restart.
bool AudioChanged(const CompressInfo& before, const CompressInfo& after);

// Takes a device's 16-byte stream block (record or network block of command 204) into a stream:
// the bit rate in the custom form, the custom flag set when the device's values are no preset.
void NormaliseDeviceStream(DWORD videoFormat, StreamCompress& s, BYTE& custom, const BYTE* block);
// Takes the device's 12-byte event block (bytes 4..15 of command 132) into the event stream.
void NormaliseDeviceEvent(EventCompress& e, BYTE& custom, const BYTE* block);
// Reads a network camera's streams through its login: FALSE (nothing changed) when command 204
// fails; a failed command 132 switches the event stream off.
BOOL ReadDeviceCompress(LONG login, LONG channel, DWORD videoFormat, CompressInfo& c);
// The video standard a logged-in network camera makes its pictures in (offset 36 of its picture
// block, command 200); `stored` when there is no login or the block cannot be read. A camera added
// while its device was offline keeps the default standard in its settings whatever it sends.
DWORD DeviceVideoFormat(LONG login, LONG channel, DWORD stored);

// Conversions for copying a channel's streams between a network camera and a capture card.
DWORD NetToCardFrameRate(DWORD code, DWORD fullRate);
DWORD NetBitrateToLocal(DWORD value, BYTE cardResolution, bool custom);
void LocalToNetCompress(CompressInfo& target, const CompressInfo& source);
void NetToLocalCompress(CompressInfo& target, const CompressInfo& source, DWORD fullRate);
