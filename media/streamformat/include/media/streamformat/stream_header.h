// The 40-byte block at the head of every device stream and record file: which framing follows and
// how the audio is coded. Two layouts, told apart by the magic.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>

namespace streamformat {

constexpr size_t kStreamHeaderSize = 40;

enum SystemFormat : int {
    SYSTEM_UNSUPPORTED = 0,
    SYSTEM_PRIVATE = 1, // private system stream (groups and blocks)
    SYSTEM_PROGRAM = 2, // MPEG-2 program stream with the device conventions
};

enum class HeaderMagic { Unknown, Current, Legacy4VYH, Legacy4MSH };

// Current layout, magic "IMVY".
#pragma pack(push, 1)
struct StreamFileHeader {
    BYTE magic[4];
    BYTE reserved1[4];
    WORD systemFormat;
    WORD videoFormat;
    WORD audioFormat;
    BYTE audioChannels;
    BYTE audioBitsPerSample;
    DWORD audioSampleRate;
    DWORD audioBitRate;
    BYTE reserved2[16];
};

// Older layout, magics "4VYH" and "4MSH".
struct LegacyStreamFileHeader {
    BYTE magic[4];
    BYTE reserved1[4];
    DWORD version;
    BYTE reserved2[6];
    WORD videoStandard;
    WORD audioChannels; // plus 0x1000
    WORD audioBitsPerSample;
    DWORD audioSampleRate;
    DWORD resolutionCode;
    DWORD audioFormat;
    BYTE reserved3[4];
};
#pragma pack(pop)
static_assert(sizeof(StreamFileHeader) == kStreamHeaderSize);
static_assert(sizeof(LegacyStreamFileHeader) == kStreamHeaderSize);
static_assert(offsetof(StreamFileHeader, systemFormat) == 8 &&
              offsetof(StreamFileHeader, audioSampleRate) == 16);
static_assert(offsetof(LegacyStreamFileHeader, videoStandard) == 18 &&
              offsetof(LegacyStreamFileHeader, resolutionCode) == 28 &&
              offsetof(LegacyStreamFileHeader, audioFormat) == 32);

constexpr DWORD kResolutionOverrideVersion = 0x20020302;
constexpr WORD kStandardPal = 0x1001;
constexpr WORD kStandardNtsc = 0x1002;

// What a header says, in the words of the file description.
struct StreamHeaderInfo {
    HeaderMagic magic = HeaderMagic::Unknown;
    int systemFormat = SYSTEM_UNSUPPORTED;
    DWORD videoFormat = 0;
    DWORD audioFormat = 0;
    DWORD audioChannels = 0;
    DWORD audioBitsPerSample = 0;
    DWORD audioSampleRate = 0;
    DWORD audioBitRate = 0;
};

// Reads the magic and the format words. Returns false (info.systemFormat unsupported) for an unknown
// magic, a short buffer or a stream type other than 1 and 2.
bool ParseStreamHeader(const BYTE* data, size_t size, StreamHeaderInfo* info);

// The words the private-system-stream walker reads whatever the magic (offsets 8, 18 and 28).
struct PrivateStreamParams {
    DWORD version = 0;
    WORD videoStandard = 0;
    DWORD resolutionCode = 0;
};
PrivateStreamParams ReadPrivateStreamParams(const BYTE* header40);

// Builders for writers (generator, device simulator).
StreamFileHeader MakeCurrentHeader(WORD systemFormat, WORD videoFormat, WORD audioFormat, BYTE audioChannels,
                                   BYTE audioBitsPerSample, DWORD audioSampleRate, DWORD audioBitRate);
LegacyStreamFileHeader MakeLegacyHeader(bool mshMagic, DWORD version, WORD videoStandard, WORD audioChannels,
                                        WORD audioBitsPerSample, DWORD audioSampleRate, DWORD resolutionCode,
                                        DWORD audioFormat);

} // namespace streamformat
