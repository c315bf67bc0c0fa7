// The device protocol: frames exchanged over TCP between a client (device SDK, remote tools) and a
// device or the station's remote access server. Every frame starts with a 32-byte header of eight
// big-endian 32-bit words; bodies are big-endian unless a record says otherwise.
//
// This library only encodes and decodes bytes; sockets live with its users.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netproto {

using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;

constexpr DWORD NetProtocolVersion = 0x0300209C;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kMinRequest = 24;
constexpr std::size_t kMaxRequest = 2048;
constexpr BYTE kLoginMarker = 0x5A;
constexpr DWORD kFirstUserId = 0x10000;
constexpr int kSessionSlots = 128;

// Command codes (word 3).
namespace cmd {
constexpr DWORD Login = 0x10000;
constexpr DWORD Logout = 0x10100;
constexpr DWORD KeepAlive = 0x10200;
constexpr DWORD DeviceInfo = 0x20000;
constexpr DWORD ChannelName = 0x20232;
constexpr DWORD LiveTcp = 0x30000;
constexpr DWORD LiveUdp = 0x30001;
constexpr DWORD LiveKeepAlive = 0x30006;
constexpr DWORD ColourGet = 0x30007;
constexpr DWORD ColourSet = 0x30008;
constexpr DWORD Capture = 0x30009;
constexpr DWORD FileSearch = 0x30100;
constexpr DWORD PlayByName = 0x30101;
constexpr DWORD DownloadByTime = 0x30102;
constexpr DWORD TransferStart = 0x30103;
constexpr DWORD TransferSeek = 0x30105;
constexpr DWORD TransferPause = 0x30107;
constexpr DWORD TransferResume = 0x30108;
constexpr DWORD Ptz = 0x30200;
constexpr DWORD PtzEx = 0x30203;
constexpr DWORD PtzSelZoom = 0x30290;
constexpr DWORD AlarmChannel = 0x30400;
constexpr DWORD SetAlarmOut = 0x30401;
constexpr DWORD GetAlarmOut = 0x30402;
constexpr DWORD ManualRecordStart = 0x30d00;
constexpr DWORD ManualRecordStop = 0x30d01;
constexpr DWORD LogSearch = 0x30e00;
constexpr DWORD WorkStatus = 0x40000;
constexpr DWORD MakeKeyFrame = 0x90100;
constexpr DWORD CheckChannel = 0x90101;
constexpr DWORD LogSearchEx = 0x111000;
constexpr DWORD AlarmChannelEx = 0x111020;
constexpr DWORD VoiceTalk = 0x111030;
constexpr DWORD FileSearchEx = 0x111040;
// Project additions (see sdk/ombra/PROTOCOL.md).
constexpr DWORD ExtGetConfig = 0x7F0001;
constexpr DWORD ExtSetConfig = 0x7F0002;
constexpr DWORD ExtReboot = 0x7F0010;
constexpr DWORD ExtUpgrade = 0x7F0020;
constexpr DWORD ExtSetIpChannel = 0x7F0030;
constexpr DWORD ExtIpcProtocols = 0x7F0031;
} // namespace cmd

// Answer status values (word 2).
namespace status {
constexpr DWORD Ok = 1;
constexpr DWORD ChallengeRefused = 3;
constexpr DWORD NoRight = 4;
constexpr DWORD LoginExchangeFailed = 5;
constexpr DWORD LoginMalformed = 6;
constexpr DWORD BadChannel = 7;
constexpr DWORD OutputOutOfRange = 10;
constexpr DWORD UnknownCommand = 13;
constexpr DWORD BadSize = 14;
constexpr DWORD TooManyClients = 18;
constexpr DWORD NotLoggedIn = 30;
constexpr DWORD PlainRefused = 31;
constexpr DWORD TransferFailed = 32;
constexpr DWORD MediaFailed = 33;
constexpr DWORD BoundToOtherIp = 34;
constexpr DWORD BoundToOtherMac = 36;
// Too many failed logins from the peer's address: refused unchecked until its back-off ends.
constexpr DWORD LoginBackedOff = 37;
// The station could not save a change (its database refused it); nothing was changed.
constexpr DWORD SaveFailed = 38;
// A login with the name and password of an account the station has deleted (or renamed): final,
// the client stops logging in with them. Only a client that proves the old password hears it.
constexpr DWORD AccountGone = 39;
constexpr DWORD UpgradeLanguage = 41;
constexpr DWORD ChallengeFollows = 100;
} // namespace status

// ---- byte helpers ----
inline DWORD GetBE32(const BYTE* p) {
    return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]);
}
inline void PutBE32(BYTE* p, DWORD v) {
    p[0] = BYTE(v >> 24);
    p[1] = BYTE(v >> 16);
    p[2] = BYTE(v >> 8);
    p[3] = BYTE(v);
}
inline std::uint16_t GetBE16(const BYTE* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline void PutBE16(BYTE* p, std::uint16_t v) {
    p[0] = BYTE(v >> 8);
    p[1] = BYTE(v);
}
inline DWORD GetLE32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
inline void PutLE32(BYTE* p, DWORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}

// Sum of the bytes taken as signed 8-bit values, as a 32-bit two's-complement number.
DWORD NetChecksum(const BYTE* data, std::size_t size);
// Writes word 0 = size and word 1 = checksum of bytes 8..size-1.
void SealFrame(BYTE* frame, std::size_t size);
// As SealFrame, but the checksum covers only bytes 8..checksumEnd-1 (the picture answer sums its
// 16-byte head only).
void SealFrame(BYTE* frame, std::size_t size, std::size_t checksumEnd);
bool ChecksumValid(const BYTE* frame, std::size_t size);

// ---- header ----
struct NetServerHeader {
    DWORD word[8] = {}; // host order
    DWORD Length() const { return word[0]; }
    DWORD Status() const { return word[2]; }
    DWORD Command() const { return word[3]; }
};
void EncodeHeader(const NetServerHeader& h, BYTE* out32);
NetServerHeader DecodeHeader(const BYTE* in32);

// A request as a server reads it: a zeroed 2048-byte buffer, what a short frame leaves out reads 0.
struct NetRequest {
    std::array<BYTE, kMaxRequest> bytes{};
    DWORD length = 0;
    DWORD Word(int n) const { return GetBE32(bytes.data() + 4 * n); }
    DWORD Command() const { return Word(3); }
    DWORD Address() const { return Word(4); }
    DWORD UserId() const { return Word(5); }
    // 1-based channel of channel commands.
    DWORD Channel() const { return Word(8); }
};

enum class RequestCheck { Ok, BadLength, BadUser, Truncated };
inline bool RequestLengthValid(DWORD length) {
    return length >= kMinRequest && length <= kMaxRequest;
}
inline bool UserIdValid(DWORD userId) {
    return userId >= kFirstUserId && userId < kFirstUserId + kSessionSlots;
}
// Checks a received request: the length word (24..2048) and, for every command but login, the
// user id (0x10000..0x1007F). `size` is how many bytes arrived; missing bytes read 0 as long as
// at least the length word came. The request is copied into `out` when it is acceptable.
RequestCheck ParseRequest(const BYTE* data, std::size_t size, NetRequest& out);

// Builds a request: header with command, stated client address, user id, then body words from
// word 8 on. Length = 32 + 4 * words.size() unless `length` is given (>= that).
std::vector<BYTE> BuildRequest(DWORD command, DWORD address, DWORD userId,
                               const std::vector<DWORD>& words = {}, std::size_t length = 0);

// ---- short answer ----
constexpr std::size_t kShortAnswerSize = 16;
std::array<BYTE, kShortAnswerSize> EncodeShortAnswer(DWORD status);
// The status of a short answer (or of any answer head of at least 16 bytes).
std::optional<DWORD> DecodeShortAnswer(const BYTE* data, std::size_t size);

// ---- login ----
constexpr std::size_t kLoginRequestSize = 84;
constexpr std::size_t kChallengeSize = 76;
constexpr std::size_t kLoginAnswerSize = 108;

struct NetLoginRequest {
    DWORD version = NetProtocolVersion;
    DWORD clientIp = 0; // first octet in the most significant byte
    BYTE mac[6] = {};
    BYTE repackage = 0;
    BYTE userField[32] = {};
    BYTE passwordField[16] = {};
    bool markerOk = true; // byte 4 was 0x5A (decode only)
};
std::array<BYTE, kLoginRequestSize> EncodeLoginRequest(const NetLoginRequest& r);
NetLoginRequest DecodeLoginRequest(const NetRequest& r);
inline bool IsChallengeVersion(DWORD version) {
    return version >= NetProtocolVersion;
}

// The plain login's one-way text encoding (at most 10 characters).
std::string EncodeLoginText(std::string_view text);
// Plain form: the fields carry EncodeLoginText of name and password.
void FillPlainCredentials(NetLoginRequest& r, std::string_view user, std::string_view password);
// Challenge form: HMAC-MD5 keyed with the 32 challenge characters, of the name (at most 32
// characters) and of the password (at most 16 characters).
void FillChallengeCredentials(NetLoginRequest& r, std::string_view challenge, std::string_view user,
                              std::string_view password);
// Server side of the challenge form: both digests compared in all 16 bytes (a name field that
// starts with a zero byte matches no account).
bool ChallengeCredentialsMatch(const NetLoginRequest& r, std::string_view challenge, std::string_view user,
                               std::string_view password);
bool ChallengeUserMatches(const NetLoginRequest& r, std::string_view challenge, std::string_view user);
bool ChallengePasswordMatches(const NetLoginRequest& r, std::string_view challenge,
                              std::string_view password);
// Server side of the plain form.
bool PlainCredentialsMatch(const NetLoginRequest& r, std::string_view user, std::string_view password);
bool PlainUserMatches(const NetLoginRequest& r, std::string_view user);
bool PlainPasswordMatches(const NetLoginRequest& r, std::string_view password);
// The text in a fixed-width field, up to its first NUL.
std::string FieldText(const BYTE* field, std::size_t width);

// The challenge: MD5 of `seed` as 32 lower-case hexadecimal characters.
std::string MakeChallenge(std::string_view seed);
std::array<BYTE, kChallengeSize> EncodeChallengeMessage(std::string_view challenge32);
// The 32-character challenge, when the message is well formed (status 100, base64 of 32 hex
// characters).
std::optional<std::string> DecodeChallengeMessage(const BYTE* data, std::size_t size);

struct NetLoginAnswer {
    DWORD status = 0;
    DWORD version = 0;
    DWORD userId = 0;
    char serial[48] = {};
    BYTE props[9] = {}; // bytes 68..76
};
std::array<BYTE, kLoginAnswerSize> EncodeLoginAnswer(const NetLoginAnswer& a);
std::optional<NetLoginAnswer> DecodeLoginAnswer(const BYTE* data, std::size_t size);
// Properties the station itself answers (type 253).
constexpr BYTE kStationDeviceType = 253;

// The 54 bytes of device information a client gets from a login: serial text 0..47, alarm inputs
// 48, alarm outputs 49, 50 reserved, device type 51, channel count 52, first channel 53.
struct LoginDeviceInfo {
    BYTE serial[48];
    BYTE alarmInputs;
    BYTE alarmOutputs;
    BYTE reserved;
    BYTE deviceType;
    BYTE channelCount;
    BYTE firstChannel;
};
static_assert(sizeof(LoginDeviceInfo) == 54);
static_assert(offsetof(LoginDeviceInfo, deviceType) == 51);
static_assert(offsetof(LoginDeviceInfo, firstChannel) == 53);
// Bytes 68..76 of the answer: type, channel count, first channel, alarm inputs, alarm outputs,
// reserved, ...
LoginDeviceInfo DeviceInfoFromAnswer(const NetLoginAnswer& a);
void AnswerPropsFromDeviceInfo(const LoginDeviceInfo& info, NetLoginAnswer& a);

// ---- live stream ----
constexpr std::size_t kLiveRequestSize = 40;
constexpr std::size_t kLiveAnswerSize = 64;
constexpr std::size_t kStreamHeaderSize = 40;
constexpr std::size_t kMainBlockLimit = 8192;
constexpr std::size_t kSubBlockLimit = 4096;
std::vector<BYTE> EncodeLiveRequest(bool udp, DWORD address, DWORD userId, DWORD channel1, bool subStream);
struct NetLiveAnswer {
    DWORD status = 0;
    DWORD headerLength = 0;
    BYTE header[kStreamHeaderSize] = {};
    DWORD udpPortOffset = 0;
};
std::array<BYTE, kLiveAnswerSize> EncodeLiveAnswer(const NetLiveAnswer& a);
// Refused when the size is not 64, the header length exceeds 40, or success carries no header.
std::optional<NetLiveAnswer> DecodeLiveAnswer(const BYTE* data, std::size_t size);
// UDP data port: client port + 200 + 6 * channel (1-based) + offset.
inline DWORD UdpDataPort(DWORD clientPort, DWORD channel1, DWORD offset) {
    return clientPort + 200 + 6 * channel1 + offset;
}

// ---- reply framing of record search, playback, download, log search, voice ----
namespace frame {
constexpr DWORD AlarmKeepAlive = 2;
constexpr DWORD FileHeader = 19;
constexpr DWORD Data = 20;
constexpr DWORD TransferEnd = 21;
constexpr DWORD ListBegin = 25;
constexpr DWORD ListEnd = 26;
constexpr DWORD Batch = 27;
} // namespace frame
constexpr std::size_t kMaxDataFrame = 16384;
constexpr DWORD kMaxBatchEntries = 10;
constexpr std::size_t kFileHeaderFrameSize = 64;

std::array<BYTE, 8> EncodeMark(DWORD kind); // {8, kind}
std::array<BYTE, 12> EncodeBatchHead(DWORD count, std::size_t entrySize);
std::array<BYTE, 8> EncodeDataHead(std::size_t dataSize);
std::array<BYTE, kFileHeaderFrameSize> EncodeFileHeaderFrame(DWORD byteLimit, const BYTE* header40);

// A reply frame head as a client reads it: the length, the kind and (batches) the count.
struct ReplyFrame {
    DWORD length = 0;
    DWORD kind = 0;
    DWORD count = 0; // batches: entries; file header: byte limit
    std::size_t headSize = 8;
};
// Validates a frame head (at least 12 bytes available for batches and file headers). Rejects a
// length that does not fit the kind: marks exactly 8, data 9..16384, batches 12 + n * entrySize
// with n 1..10, file headers exactly 64.
enum class FrameResult { Ok, NeedMore, Invalid };
FrameResult ParseReplyFrame(const BYTE* data, std::size_t size, std::size_t entrySize, ReplyFrame& out);

// Record file search entries.
constexpr std::size_t kSearchEntrySize = 44;
constexpr std::size_t kSearchEntryExSize = 80;
struct FileSearchEntry {
    char name[32] = {};
    DWORD localStart = 0;
    DWORD localEnd = 0;
    DWORD size = 0;
};
std::array<BYTE, kSearchEntrySize> EncodeSearchEntry(const FileSearchEntry& e);
FileSearchEntry DecodeSearchEntry(const BYTE* data);
std::string RecordFileName(int channel0, std::int32_t utcStart, std::int64_t utcEnd, int type);
struct RecordFileNameParts {
    int channel0 = 0;
    int type = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
};
std::optional<RecordFileNameParts> ParseRecordFileName(std::string_view name);

constexpr std::size_t kPlaybackHeaderSize = 72;
constexpr std::size_t kDownloadReplySize = 44;
constexpr std::size_t kTransferControlSize = 36;
std::array<BYTE, kPlaybackHeaderSize> EncodePlaybackHeader(DWORD totalBytes, const BYTE* header40);
std::array<BYTE, kDownloadReplySize> EncodeDownloadReply(DWORD status);
std::array<BYTE, kTransferControlSize> EncodeTransferControl(DWORD command, DWORD argument);

// ---- alarm channel ----
constexpr std::size_t kAlarmEventSize = 100;
constexpr std::size_t kAlarmMessageSize = 108;
// One alarm event (type word in host order, other bytes as carried).
struct NetAlarmEvent {
    BYTE bytes[kAlarmEventSize] = {};
    DWORD Type() const { return GetLE32(bytes); }
    void SetType(DWORD t) { PutLE32(bytes, t); }
    void SetInput(int n) { bytes[4 + n / 8] |= BYTE(1u << (n % 8)); }
    void SetLinkedOutput(int n) { bytes[52 + n / 8] |= BYTE(1u << (n % 8)); }
    void SetChannel(int n) { bytes[68 + n / 8] |= BYTE(1u << (n % 8)); }
    void SetDisk(int n) { bytes[84 + n / 8] |= BYTE(1u << (n % 8)); }
};
std::array<BYTE, kAlarmMessageSize> EncodeAlarmMessage(const NetAlarmEvent& e);
// Rejects anything but {108, 104, type 0..8}.
std::optional<NetAlarmEvent> DecodeAlarmMessage(const BYTE* data, std::size_t size);

// The 216-byte alarm record a client hands to its message callback (little-endian host ints).
struct AlarmInfoRecord {
    LONG alarmType;
    LONG alarmInput;
    LONG alarmOutput[4];
    LONG relatedChannel[16];
    LONG channelFlag[16];
    LONG diskFlag[16];
};
static_assert(sizeof(AlarmInfoRecord) == 216);
static_assert(offsetof(AlarmInfoRecord, channelFlag) == 88);
static_assert(offsetof(AlarmInfoRecord, diskFlag) == 152);
AlarmInfoRecord AlarmRecordFromEvent(const NetAlarmEvent& e);

// ---- configuration (project additions) ----
constexpr std::size_t kMaxConfigBlock = kMaxRequest - 44; // set block at +44 keeps the frame <= 2048
std::vector<BYTE> EncodeGetConfig(DWORD address, DWORD userId, DWORD channel, DWORD command, DWORD size);
std::vector<BYTE> EncodeSetConfig(DWORD address, DWORD userId, DWORD channel, DWORD command,
                                  const BYTE* block, std::size_t size);
// Answer of a get: {16 + n, cs, status, n} + block.
std::vector<BYTE> EncodeConfigAnswer(DWORD status, const BYTE* block, std::size_t size);
// The block size of a configuration command (get or set), 0 when unknown.
std::size_t ConfigBlockSize(DWORD command);

// ---- IP channels (project additions) ----
// One digital slot of a station's IP-channel table (slot s is the station's channel 32 + s): a
// request of 128 bytes, w8 = slot 0..31, w9 = enabled, w10 = the device's port, w11 = the channel on
// the device (1-based), then the device's address (16 bytes), user (32) and password (32) as text.
// Enabled 0 removes the slot's camera; enabled 1 puts the camera there (replacing the slot's one).
constexpr std::size_t kIpChannelSetSize = 128;
struct NetIpChannelSet {
    DWORD slot = 0;
    DWORD enabled = 0;
    DWORD port = 0;
    DWORD channel = 1;
    std::string address, user, password;
};
std::vector<BYTE> EncodeIpChannelSet(DWORD address, DWORD userId, const NetIpChannelSet& set);
// Nothing when the request has another length or a text field without a terminator.
std::optional<NetIpChannelSet> DecodeIpChannelSet(const NetRequest& request);
// The IP-camera protocols a station can add (answer of ExtIpcProtocols): {16 + n, cs, status, n},
// then a count word and per protocol its number word and 16 bytes of name text.
constexpr std::size_t kIpcProtocolEntry = 20;

// ---- PTZ ----
// A stop is sent as the bitwise complement of the command.
inline DWORD PtzCommandWord(DWORD command, bool stop) {
    return stop ? ~command : command;
}
struct PtzCommand {
    DWORD command;
    bool stop;
};
inline PtzCommand DecodePtzCommandWord(DWORD word) {
    if (word & 0x80)
        return {~word, true};
    return {word, false};
}
inline DWORD CruiseParameter(BYTE route, BYTE point, std::uint16_t value) {
    return DWORD(route) << 24 | DWORD(point) << 16 | value;
}

// ---- picture capture ----
std::vector<BYTE> EncodeCaptureRequest(DWORD address, DWORD userId, DWORD channel1, std::uint16_t sizeCode,
                                       std::uint16_t quality);
// 16-byte head {16 + n, checksum of 8..15, 1, 0}.
std::array<BYTE, 16> EncodeCaptureHead(DWORD status, std::size_t pictureSize);

// ---- voice talk ----
constexpr std::size_t kVoicePayload = 80;
constexpr std::size_t kVoiceClientFrame = 4 + kVoicePayload;

} // namespace netproto
