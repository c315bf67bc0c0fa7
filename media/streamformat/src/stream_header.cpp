/*
 * Reads and builds the fixed header at the start of a recording, in a current layout and an older
 * one told apart by a four-byte magic. Parsing reduces both to one StreamHeaderInfo; the two Make
 * functions fill the matching structures for writing. The older layout stores its channel count
 * with a bias of 0x1000, which the writer adds and the parser removes.
 */
#include "media/streamformat/stream_header.h"

#include "media/streamformat/bytes.h"

#include <cstring>

namespace streamformat {

namespace {
HeaderMagic MagicOf(const BYTE* p) {
    if (std::memcmp(p, "IMVY", 4) == 0)
        return HeaderMagic::Current;
    if (std::memcmp(p, "4VYH", 4) == 0)
        return HeaderMagic::Legacy4VYH;
    if (std::memcmp(p, "4MSH", 4) == 0)
        return HeaderMagic::Legacy4MSH;
    return HeaderMagic::Unknown;
}
} // namespace

// The result is cleared before any check, so a failed call leaves no old values. The magic is set
// before the other checks and stays readable when an unknown magic or system format makes the call
// fail.
bool ParseStreamHeader(const BYTE* data, size_t size, StreamHeaderInfo* info) {
    *info = StreamHeaderInfo{};
    if (data == nullptr || size < kStreamHeaderSize)
        return false;
    info->magic = MagicOf(data);
    switch (info->magic) {
    case HeaderMagic::Current: {
        const WORD system = Le16(data + 8);
        if (system != SYSTEM_PRIVATE && system != SYSTEM_PROGRAM)
            return false;
        info->systemFormat = system;
        info->videoFormat = Le16(data + 10);
        info->audioFormat = Le16(data + 12);
        info->audioChannels = data[14];
        info->audioBitsPerSample = data[15];
        info->audioSampleRate = Le32(data + 16);
        info->audioBitRate = Le32(data + 20);
        return true;
    }
    case HeaderMagic::Legacy4VYH:
    case HeaderMagic::Legacy4MSH:
        info->systemFormat = SYSTEM_PRIVATE;
        // This layout has no video format field, so the value follows from the magic.
        info->videoFormat = info->magic == HeaderMagic::Legacy4VYH ? 1 : 3;
        info->audioFormat = Le32(data + 32);
        // 0x1002 in the file means two channels.
        info->audioChannels = DWORD(Le16(data + 20)) - 0x1000;
        info->audioBitsPerSample = Le16(data + 22);
        info->audioSampleRate = Le32(data + 24);
        info->audioBitRate = 0;
        return true;
    case HeaderMagic::Unknown:
        break;
    }
    return false;
}

// Picks out the three fields the private stream demuxer needs to resolve picture sizes. It checks
// neither magic nor length, so the caller must supply a full header in the older layout.
PrivateStreamParams ReadPrivateStreamParams(const BYTE* header40) {
    PrivateStreamParams params;
    params.version = Le32(header40 + 8);
    params.videoStandard = Le16(header40 + 18);
    params.resolutionCode = Le32(header40 + 28);
    return params;
}

StreamFileHeader MakeCurrentHeader(WORD systemFormat, WORD videoFormat, WORD audioFormat, BYTE audioChannels,
                                   BYTE audioBitsPerSample, DWORD audioSampleRate, DWORD audioBitRate) {
    // Zeroing first gives fields that are not set below a defined value in the file.
    StreamFileHeader h{};
    std::memcpy(h.magic, "IMVY", 4);
    h.systemFormat = systemFormat;
    h.videoFormat = videoFormat;
    h.audioFormat = audioFormat;
    h.audioChannels = audioChannels;
    h.audioBitsPerSample = audioBitsPerSample;
    h.audioSampleRate = audioSampleRate;
    h.audioBitRate = audioBitRate;
    return h;
}

LegacyStreamFileHeader MakeLegacyHeader(bool mshMagic, DWORD version, WORD videoStandard, WORD audioChannels,
                                        WORD audioBitsPerSample, DWORD audioSampleRate, DWORD resolutionCode,
                                        DWORD audioFormat) {
    LegacyStreamFileHeader h{};
    std::memcpy(h.magic, mshMagic ? "4MSH" : "4VYH", 4);
    h.version = version;
    h.videoStandard = videoStandard;
    // Takes the plain channel count, so callers must not add the bias themselves.
    h.audioChannels = WORD(audioChannels + 0x1000);
    h.audioBitsPerSample = audioBitsPerSample;
    h.audioSampleRate = audioSampleRate;
    h.resolutionCode = resolutionCode;
    h.audioFormat = audioFormat;
    return h;
}

} // namespace streamformat
