/*
 * Translates between the protocol's structs and their big-endian wire bytes, for both the
 * requesting and the answering end. Requests are laid out by BuildRequest or EncodeLoginRequest,
 * and ParseRequest turns received bytes into the NetRequest that the request decoders read.
 * Answers start zeroed, get their fields at fixed offsets and are sealed last, because SealFrame
 * sums bytes already in place. Frames that carry a kind in their second word are not sealed, since
 * the checksum would overwrite it. No state is kept between calls, but the offsets in each encoder
 * and its decoder mirror each other and must change together.
 */
#include "server/protocol/net_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "server/protocol/digest.h"

namespace netproto {

// Adds the bytes as signed values, wrapping modulo 2^32: the bytes 01 FF give 1 + (-1) = 0, where
// an unsigned sum would give 256. An empty range gives 0.
DWORD NetChecksum(const BYTE* data, std::size_t size) {
    DWORD sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += DWORD(std::int32_t(static_cast<std::int8_t>(data[i])));
    return sum;
}

void SealFrame(BYTE* frame, std::size_t size) {
    SealFrame(frame, size, size);
}

// Writes the length at offset 0 and the checksum at offset 4, so the payload from offset 8 must be
// final before the call. The sum stops at checksumEnd, which lets the length count bytes that the
// checksum leaves out. An end of 8 or less stores 0, which also keeps the subtraction from
// wrapping.
void SealFrame(BYTE* frame, std::size_t size, std::size_t checksumEnd) {
    PutBE32(frame, DWORD(size));
    PutBE32(frame + 4, checksumEnd > 8 ? NetChecksum(frame + 8, checksumEnd - 8) : 0);
}

// The size test comes first because size - 8 would wrap for a shorter buffer. The sum runs over
// the size passed in, not over the length field, so the caller must pass the extent that was
// summed on sealing.
bool ChecksumValid(const BYTE* frame, std::size_t size) {
    return size >= 8 && GetBE32(frame + 4) == NetChecksum(frame + 8, size - 8);
}

void EncodeHeader(const NetServerHeader& h, BYTE* out32) {
    for (int i = 0; i < 8; ++i)
        PutBE32(out32 + 4 * i, h.word[i]);
}

NetServerHeader DecodeHeader(const BYTE* in32) {
    NetServerHeader h;
    for (int i = 0; i < 8; ++i)
        h.word[i] = GetBE32(in32 + 4 * i);
    return h;
}

// Fills out from the first bytes of a request. On Truncated and BadLength out is untouched; on
// BadUser it is already filled. Data shorter than its length field still passes, and the part not
// received reads as zeros.
RequestCheck ParseRequest(const BYTE* data, std::size_t size, NetRequest& out) {
    if (size < 4)
        return RequestCheck::Truncated;
    DWORD length = GetBE32(data);
    if (!RequestLengthValid(length))
        return RequestCheck::BadLength;
    // The copy is bounded both by what arrived and by the stated length, so bytes after the
    // request are not taken in. It relies on RequestLengthValid having limited length to what
    // out.bytes can hold.
    std::size_t take = std::min<std::size_t>(size, length);
    out.bytes.fill(0);
    std::memcpy(out.bytes.data(), data, take);
    out.length = length;
    // A login request is exempt because it carries no user id yet: EncodeLoginRequest leaves word
    // 5 unset.
    if (out.Command() != cmd::Login && !UserIdValid(out.UserId()))
        return RequestCheck::BadUser;
    return RequestCheck::Ok;
}

// Lays out a request as the header followed by the words. The length argument can only enlarge it:
// the larger of the two sizes wins, the extra bytes are zero, and header word 0 holds the final
// size. Requests are not sealed.
std::vector<BYTE> BuildRequest(DWORD command, DWORD address, DWORD userId, const std::vector<DWORD>& words,
                               std::size_t length) {
    std::size_t natural = kHeaderSize + 4 * words.size();
    std::vector<BYTE> out(std::max(natural, length), 0);
    NetServerHeader h;
    h.word[0] = DWORD(out.size());
    h.word[3] = command;
    h.word[4] = address;
    h.word[5] = userId;
    EncodeHeader(h, out.data());
    for (std::size_t i = 0; i < words.size(); ++i)
        PutBE32(out.data() + kHeaderSize + 4 * i, words[i]);
    return out;
}

std::array<BYTE, kShortAnswerSize> EncodeShortAnswer(DWORD status) {
    std::array<BYTE, kShortAnswerSize> a{};
    PutBE32(a.data() + 8, status);
    SealFrame(a.data(), a.size());
    return a;
}

// Accepts answers longer than the short form, since the longer answers here also keep their status
// at offset 8. A caller can therefore read the status first and decode the rest afterwards.
std::optional<DWORD> DecodeShortAnswer(const BYTE* data, std::size_t size) {
    if (size < kShortAnswerSize)
        return std::nullopt;
    if (GetBE32(data) < kShortAnswerSize)
        return std::nullopt;
    return GetBE32(data + 8);
}

// ---- login ----

std::array<BYTE, kLoginRequestSize> EncodeLoginRequest(const NetLoginRequest& r) {
    std::array<BYTE, kLoginRequestSize> out{};
    NetServerHeader h;
    h.word[0] = kLoginRequestSize;
    h.word[3] = cmd::Login;
    h.word[4] = r.version;
    EncodeHeader(h, out.data());
    // Must follow EncodeHeader, which writes the whole of word 1 and would wipe the marker in its
    // first byte.
    out[4] = kLoginMarker;
    PutBE32(out.data() + 24, r.clientIp);
    std::memcpy(out.data() + 28, r.mac, 6);
    out[34] = r.repackage;
    std::memcpy(out.data() + 36, r.userField, 32);
    std::memcpy(out.data() + 68, r.passwordField, 16);
    return out;
}

// Reads back the offsets of EncodeLoginRequest; clientIp is word 6, which is offset 24. A wrong
// marker does not fail the decoding, it is only reported in markerOk for the caller to act on.
NetLoginRequest DecodeLoginRequest(const NetRequest& req) {
    NetLoginRequest r;
    const BYTE* p = req.bytes.data();
    r.markerOk = p[4] == kLoginMarker;
    r.version = req.Word(4);
    r.clientIp = req.Word(6);
    std::memcpy(r.mac, p + 28, 6);
    r.repackage = p[34];
    std::memcpy(r.userField, p + 36, 32);
    std::memcpy(r.passwordField, p + 68, 16);
    return r;
}

// Reduces a text to at most ten characters: a position-weighted sum is multiplied, printed in
// decimal and mapped digit by digit. For "a" the sum is (97 * 1) ^ 1 = 96, the product modulo 2^32
// is 3909780864, and the result is "b9r9XYrYtc". An empty text stays empty, and characters after
// the 260th do not count.
std::string EncodeLoginText(std::string_view text) {
    std::size_t n = std::min<std::size_t>(text.size(), 260);
    if (n == 0)
        return {};
    std::uint32_t s = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        // The cast through int8_t makes characters from 0x80 up negative whatever the platform's
        // char is: 0xE9 counts as -23. Both ends must agree on this or their results differ.
        std::int32_t t = static_cast<std::int8_t>(text[i - 1]);
        // Unsigned arithmetic makes negative characters and large sums wrap instead of overflowing
        // a signed type.
        s += (std::uint32_t(t) * std::uint32_t(i)) ^ std::uint32_t(i);
    }
    std::uint32_t v = s * 0x7A6D7164u;
    std::string digits = std::to_string(v);
    // Indexed by digit. 1 and 5 share a letter, as do 2 and 6, so the text cannot be turned back
    // into its number; matching is done by encoding the expected value again.
    static const char map[] = "rstbcstXY9";
    for (char& c : digits)
        c = map[c - '0'];
    return digits;
}

// Reads up to the first zero or the full width, so a field filled to its last byte needs no
// terminator.
std::string FieldText(const BYTE* field, std::size_t width) {
    std::size_t n = 0;
    while (n < width && field[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

namespace {
void CopyText(BYTE* field, std::size_t width, std::string_view text) {
    // Clearing first removes what an earlier, longer text left behind. A text as wide as the field
    // leaves no zero at its end, which FieldText allows for.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}
} // namespace

// The name is cut to 32 characters and the password to 16 before encoding, and PlainUserMatches
// and PlainPasswordMatches make the same cuts. Changing one side alone would refuse long
// credentials. The encoded text has at most ten characters, so it fits both fields.
void FillPlainCredentials(NetLoginRequest& r, std::string_view user, std::string_view password) {
    CopyText(r.userField, sizeof r.userField, EncodeLoginText(user.substr(0, 32)));
    CopyText(r.passwordField, sizeof r.passwordField, EncodeLoginText(password.substr(0, 16)));
}

// Stores raw HMAC-MD5 values made from the challenge and the cut credentials. Each takes 16 bytes:
// the password field is filled completely, and the second half of the user field stays zero.
void FillChallengeCredentials(NetLoginRequest& r, std::string_view challenge, std::string_view user,
                              std::string_view password) {
    Md5Value n = HmacMd5(challenge, user.substr(0, 32));
    Md5Value p = HmacMd5(challenge, password.substr(0, 16));
    std::memset(r.userField, 0, sizeof r.userField);
    std::memcpy(r.userField, n.data(), n.size());
    std::memcpy(r.passwordField, p.data(), p.size());
}

bool ChallengeUserMatches(const NetLoginRequest& r, std::string_view challenge, std::string_view user) {
    const Md5Value d = HmacMd5(challenge, user.substr(0, 32));
    // Compares exactly 16 raw bytes. FieldText would not do here, because a digest may contain
    // zero bytes and would be cut short.
    return DigestEqual(d.data(), r.userField, 16);
}

bool ChallengePasswordMatches(const NetLoginRequest& r, std::string_view challenge,
                              std::string_view password) {
    const Md5Value d = HmacMd5(challenge, password.substr(0, 16));
    return DigestEqual(d.data(), r.passwordField, 16);
}

bool ChallengeCredentialsMatch(const NetLoginRequest& r, std::string_view challenge, std::string_view user,
                               std::string_view password) {
    return ChallengeUserMatches(r, challenge, user) && ChallengePasswordMatches(r, challenge, password);
}

bool PlainUserMatches(const NetLoginRequest& r, std::string_view user) {
    return FieldText(r.userField, 32) == EncodeLoginText(user.substr(0, 32));
}

bool PlainPasswordMatches(const NetLoginRequest& r, std::string_view password) {
    return FieldText(r.passwordField, 16) == EncodeLoginText(password.substr(0, 16));
}

bool PlainCredentialsMatch(const NetLoginRequest& r, std::string_view user, std::string_view password) {
    return PlainUserMatches(r, user) && PlainPasswordMatches(r, password);
}

// A 16-byte digest in hex gives the 32 characters that EncodeChallengeMessage sends and
// DecodeChallengeMessage insists on.
std::string MakeChallenge(std::string_view seed) {
    return Md5ToHex(Md5Digest(seed));
}

std::array<BYTE, kChallengeSize> EncodeChallengeMessage(std::string_view challenge32) {
    std::array<BYTE, kChallengeSize> out{};
    PutBE32(out.data() + 8, status::ChallengeFollows);
    PutBE32(out.data() + 12, NetProtocolVersion);
    // Base64 turns 32 bytes into 44 characters, ten groups of three bytes and one padded group,
    // which is the width DecodeChallengeMessage reads. A shorter challenge is still sent, but that
    // decoder refuses it.
    std::string b64 = Base64Encode(challenge32.substr(0, 32));
    std::memcpy(out.data() + 16, b64.data(), std::min<std::size_t>(b64.size(), kChallengeSize - 16));
    SealFrame(out.data(), out.size());
    return out;
}

std::optional<std::string> DecodeChallengeMessage(const BYTE* data, std::size_t size) {
    if (size < kChallengeSize || GetBE32(data) != kChallengeSize)
        return std::nullopt;
    if (GetBE32(data + 8) != status::ChallengeFollows)
        return std::nullopt;
    std::string b64 = FieldText(data + 16, 44);
    auto raw = Base64Decode(b64);
    if (raw.size() != 32)
        return std::nullopt;
    std::string text(raw.begin(), raw.end());
    // Only lower-case hex is accepted, so a challenge with upper-case letters is refused even at
    // the right length.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    return text;
}

std::array<BYTE, kLoginAnswerSize> EncodeLoginAnswer(const NetLoginAnswer& a) {
    std::array<BYTE, kLoginAnswerSize> out{};
    PutBE32(out.data() + 8, a.status);
    PutBE32(out.data() + 12, a.version);
    PutBE32(out.data() + 16, a.userId);
    std::memcpy(out.data() + 20, a.serial, 48);
    std::memcpy(out.data() + 68, a.props, 9);
    SealFrame(out.data(), out.size());
    return out;
}

std::optional<NetLoginAnswer> DecodeLoginAnswer(const BYTE* data, std::size_t size) {
    // The buffer may hold more than one answer's bytes, but the length field must match exactly.
    // This keeps a short answer, which carries only a status, from being read as a full login
    // answer.
    if (size < kLoginAnswerSize || GetBE32(data) != kLoginAnswerSize)
        return std::nullopt;
    NetLoginAnswer a;
    a.status = GetBE32(data + 8);
    a.version = GetBE32(data + 12);
    a.userId = GetBE32(data + 16);
    std::memcpy(a.serial, data + 20, 48);
    std::memcpy(a.props, data + 68, 9);
    return a;
}

// The props bytes are not in the order of the struct's fields: 0 to 2 hold the type and the
// channels, 3 to 5 the alarm counts and the reserved byte. AnswerPropsFromDeviceInfo must keep the
// same indexes.
LoginDeviceInfo DeviceInfoFromAnswer(const NetLoginAnswer& a) {
    LoginDeviceInfo info{};
    std::memcpy(info.serial, a.serial, 48);
    info.alarmInputs = a.props[3];
    info.alarmOutputs = a.props[4];
    info.reserved = a.props[5];
    info.deviceType = a.props[0];
    info.channelCount = a.props[1];
    info.firstChannel = a.props[2];
    return info;
}

// Sets the serial and props 0 to 5 only. The status, version, user id and the remaining three
// props keep what the caller put there.
void AnswerPropsFromDeviceInfo(const LoginDeviceInfo& info, NetLoginAnswer& a) {
    std::memcpy(a.serial, info.serial, 48);
    a.props[0] = info.deviceType;
    a.props[1] = info.channelCount;
    a.props[2] = info.firstChannel;
    a.props[3] = info.alarmInputs;
    a.props[4] = info.alarmOutputs;
    a.props[5] = info.reserved;
}

// ---- live ----

std::vector<BYTE> EncodeLiveRequest(bool udp, DWORD address, DWORD userId, DWORD channel1, bool subStream) {
    return BuildRequest(udp ? cmd::LiveUdp : cmd::LiveTcp, address, userId, {channel1, subStream ? 1u : 0u});
}

std::array<BYTE, kLiveAnswerSize> EncodeLiveAnswer(const NetLiveAnswer& a) {
    std::array<BYTE, kLiveAnswerSize> out{};
    PutBE32(out.data() + 8, a.status);
    // Any other status leaves the header length, header and port offset at zero. The length is
    // capped before the copy, so an oversized headerLength cannot run into the port offset at 60.
    if (a.status == status::Ok) {
        DWORD n = std::min<DWORD>(a.headerLength, kStreamHeaderSize);
        PutBE32(out.data() + 16, n);
        std::memcpy(out.data() + 20, a.header, n);
        PutBE32(out.data() + 60, a.udpPortOffset);
    }
    SealFrame(out.data(), out.size());
    return out;
}

std::optional<NetLiveAnswer> DecodeLiveAnswer(const BYTE* data, std::size_t size) {
    if (size < kLiveAnswerSize || GetBE32(data) != kLiveAnswerSize)
        return std::nullopt;
    NetLiveAnswer a;
    a.status = GetBE32(data + 8);
    a.headerLength = GetBE32(data + 16);
    // The length comes from the wire and must be checked before it sizes the copy into a.header.
    if (a.headerLength > kStreamHeaderSize)
        return std::nullopt;
    // A successful answer must bring a stream header, while a failure may leave it out, as
    // EncodeLiveAnswer does.
    if (a.status == status::Ok && a.headerLength == 0)
        return std::nullopt;
    std::memcpy(a.header, data + 20, a.headerLength);
    a.udpPortOffset = GetBE32(data + 60);
    return a;
}

// ---- reply framing ----

std::array<BYTE, 8> EncodeMark(DWORD kind) {
    std::array<BYTE, 8> out{};
    // The length is the mark's whole size: it has no body, and ParseReplyFrame refuses a mark of
    // any other length.
    PutBE32(out.data(), 8);
    PutBE32(out.data() + 4, kind);
    return out;
}

std::array<BYTE, 12> EncodeBatchHead(DWORD count, std::size_t entrySize) {
    std::array<BYTE, 12> out{};
    // Counts the entries that the caller sends after this head, not just the 12 bytes returned: 3
    // entries of 44 bytes give 12 + 132 = 144.
    PutBE32(out.data(), DWORD(12 + count * entrySize));
    PutBE32(out.data() + 4, frame::Batch);
    PutBE32(out.data() + 8, count);
    return out;
}

std::array<BYTE, 8> EncodeDataHead(std::size_t dataSize) {
    std::array<BYTE, 8> out{};
    // The length includes the head, so 100 bytes of data give 108. Data of size 0 gives 8, which
    // ParseReplyFrame refuses.
    PutBE32(out.data(), DWORD(8 + dataSize));
    PutBE32(out.data() + 4, frame::Data);
    return out;
}

std::array<BYTE, kFileHeaderFrameSize> EncodeFileHeaderFrame(DWORD byteLimit, const BYTE* header40) {
    std::array<BYTE, kFileHeaderFrameSize> out{};
    PutBE32(out.data(), kFileHeaderFrameSize);
    PutBE32(out.data() + 4, frame::FileHeader);
    PutBE32(out.data() + 8, byteLimit);
    PutBE32(out.data() + 20, kStreamHeaderSize);
    std::memcpy(out.data() + 24, header40, kStreamHeaderSize);
    return out;
}

// Examines only the head of a frame. Ok means that the head is valid, not that the body of
// out.length bytes has arrived. NeedMore asks for another call with more bytes from the same
// start; out is reset on each such call, so nothing carries over.
FrameResult ParseReplyFrame(const BYTE* data, std::size_t size, std::size_t entrySize, ReplyFrame& out) {
    if (size < 8)
        return FrameResult::NeedMore;
    out = ReplyFrame{};
    out.length = GetBE32(data);
    out.kind = GetBE32(data + 4);
    switch (out.kind) {
    case frame::AlarmKeepAlive:
    case frame::ListBegin:
    case frame::ListEnd:
    case frame::TransferEnd:
        return out.length == 8 ? FrameResult::Ok : FrameResult::Invalid;
    case frame::Data:
        return (out.length > 8 && out.length <= kMaxDataFrame) ? FrameResult::Ok : FrameResult::Invalid;
    case frame::Batch: {
        if (size < 12)
            return FrameResult::NeedMore;
        out.count = GetBE32(data + 8);
        out.headSize = 12;
        // An entrySize of 0 refuses batches altogether. Limiting the count before it is multiplied
        // keeps a huge value from the wire out of the length comparison below.
        if (entrySize == 0 || out.count < 1 || out.count > kMaxBatchEntries)
            return FrameResult::Invalid;
        return out.length == 12 + out.count * entrySize ? FrameResult::Ok : FrameResult::Invalid;
    }
    case frame::FileHeader:
        // Checked before more bytes are awaited, so that a wrong length fails at once instead of
        // stalling on NeedMore.
        if (out.length != kFileHeaderFrameSize)
            return FrameResult::Invalid;
        if (size < 24)
            return FrameResult::NeedMore;
        if (GetBE32(data + 20) != kStreamHeaderSize)
            return FrameResult::Invalid;
        out.count = GetBE32(data + 8);
        out.headSize = 24;
        return FrameResult::Ok;
    default:
        return FrameResult::Invalid;
    }
}

std::array<BYTE, kSearchEntrySize> EncodeSearchEntry(const FileSearchEntry& e) {
    std::array<BYTE, kSearchEntrySize> out{};
    std::memcpy(out.data(), e.name, 32);
    PutBE32(out.data() + 32, e.localStart);
    PutBE32(out.data() + 36, e.localEnd);
    PutBE32(out.data() + 40, e.size);
    return out;
}

FileSearchEntry DecodeSearchEntry(const BYTE* data) {
    FileSearchEntry e;
    std::memcpy(e.name, data, 32);
    // The name comes from the wire and may fill all 32 bytes, so the last one is forced to zero to
    // end the string.
    e.name[31] = 0;
    e.localStart = GetBE32(data + 32);
    e.localEnd = GetBE32(data + 36);
    e.size = GetBE32(data + 40);
    return e;
}

// Channel 0 from 1700000000 to 1700003600 with type 0 gives "c00s1700000000e1700003600t00", 28
// characters. The cap of 31 leaves room for the closing zero in the 32-byte name of a search
// entry.
std::string RecordFileName(int channel0, std::int32_t utcStart, std::int64_t utcEnd, int type) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "c%02ds%lde%llit%02d", channel0, long(utcStart), (long long)utcEnd, type);
    std::string s(buf);
    if (s.size() > 31)
        s.resize(31);
    return s;
}

// Reads the form RecordFileName writes. The letters c, s, e and t must come in that order with
// nothing but digits between and after them, so signs, empty numbers and trailing text give no
// result. A name taken from a fixed-width field is first cut at its zero.
std::optional<RecordFileNameParts> ParseRecordFileName(std::string_view name) {
    auto cut = name.find('\0');
    if (cut != std::string_view::npos)
        name = name.substr(0, cut);
    auto s = name.find('s'), e = name.find('e'), t = name.find('t');
    if (name.empty() || name[0] != 'c' || s == std::string_view::npos || e == std::string_view::npos ||
        t == std::string_view::npos || !(s < e && e < t))
        return std::nullopt;
    auto number = [](std::string_view d, std::int64_t& v) {
        // At most 18 digits keeps the value below 10^18, so the int64 arithmetic cannot overflow.
        if (d.empty() || d.size() > 18)
            return false;
        v = 0;
        for (char c : d) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    std::int64_t ch, st, en, ty;
    // The first character is known to be 'c', so s is at least 1 and s - 1 cannot wrap; the order
    // check above does the same for the other lengths.
    if (!number(name.substr(1, s - 1), ch) || !number(name.substr(s + 1, e - s - 1), st) ||
        !number(name.substr(e + 1, t - e - 1), en) || !number(name.substr(t + 1), ty))
        return std::nullopt;
    if (ch > 255 || ty > 255)
        return std::nullopt;
    return RecordFileNameParts{int(ch), int(ty), st, en};
}

std::array<BYTE, kPlaybackHeaderSize> EncodePlaybackHeader(DWORD totalBytes, const BYTE* header40) {
    std::array<BYTE, kPlaybackHeaderSize> out{};
    PutBE32(out.data() + 8, status::Ok);
    // The sealed length covers only this header, so the amount of data that follows travels here.
    PutBE32(out.data() + 16, totalBytes);
    PutBE32(out.data() + 28, kStreamHeaderSize);
    std::memcpy(out.data() + 32, header40, kStreamHeaderSize);
    SealFrame(out.data(), out.size());
    return out;
}

std::array<BYTE, kDownloadReplySize> EncodeDownloadReply(DWORD st) {
    std::array<BYTE, kDownloadReplySize> out{};
    PutBE32(out.data() + 8, st);
    PutBE32(out.data() + 40, kStreamHeaderSize);
    SealFrame(out.data(), out.size());
    return out;
}

std::array<BYTE, kTransferControlSize> EncodeTransferControl(DWORD command, DWORD argument) {
    std::array<BYTE, kTransferControlSize> out{};
    PutBE32(out.data(), kTransferControlSize);
    // Offset 12 is word 3, where BuildRequest also puts the command. This message is not sealed,
    // and bytes 4 to 7 stay zero.
    PutBE32(out.data() + 12, command);
    PutBE32(out.data() + 32, argument);
    return out;
}

// ---- alarm channel ----

std::array<BYTE, kAlarmMessageSize> EncodeAlarmMessage(const NetAlarmEvent& e) {
    std::array<BYTE, kAlarmMessageSize> out{};
    PutBE32(out.data(), kAlarmMessageSize);
    PutBE32(out.data() + 4, 104);
    PutBE32(out.data() + 8, e.Type());
    // The event's first four bytes are left out because its type is already written at offset 8.
    // DecodeAlarmMessage puts the type back with SetType and copies the rest to the same place.
    std::memcpy(out.data() + 12, e.bytes + 4, kAlarmEventSize - 4);
    return out;
}

std::optional<NetAlarmEvent> DecodeAlarmMessage(const BYTE* data, std::size_t size) {
    if (size < kAlarmMessageSize || GetBE32(data) != kAlarmMessageSize || GetBE32(data + 4) != 104)
        return std::nullopt;
    DWORD type = GetBE32(data + 8);
    if (type > 8)
        return std::nullopt;
    NetAlarmEvent e;
    e.SetType(type);
    std::memcpy(e.bytes + 4, data + 12, kAlarmEventSize - 4);
    return e;
}

AlarmInfoRecord AlarmRecordFromEvent(const NetAlarmEvent& e) {
    AlarmInfoRecord r{};
    // Bits count from the lowest of each byte: n = 10 from base 4 is bit 2 of byte 5.
    auto bit = [&](int base, int n) { return (e.bytes[base + n / 8] >> (n % 8)) & 1; };
    r.alarmType = LONG(e.Type());
    // Only the lowest set input is kept. With no bit set alarmInput stays 0, the same value as for
    // the first input.
    for (int n = 0; n < 96; ++n)
        if (bit(4, n)) {
            r.alarmInput = n;
            break;
        }
    for (int n = 0; n < 4; ++n)
        r.alarmOutput[n] = bit(52, n);
    for (int n = 0; n < 16; ++n) {
        r.channelFlag[n] = bit(68, n);
        r.diskFlag[n] = bit(84, n);
    }
    // An input alarm lists the channels its input is linked to in the channel bits, if any.
    if (r.alarmType == 0)
        for (int n = 0; n < 16; ++n)
            r.relatedChannel[n] = r.channelFlag[n];
    return r;
}

// ---- configuration ----

std::vector<BYTE> EncodeGetConfig(DWORD address, DWORD userId, DWORD channel, DWORD command, DWORD size) {
    return BuildRequest(cmd::ExtGetConfig, address, userId, {channel, command, size});
}

// A block above kMaxConfigBlock is cut, and the size word carries the cut size, so the word and
// the bytes sent agree. The block starts at 44, right behind the header and the three words.
std::vector<BYTE> EncodeSetConfig(DWORD address, DWORD userId, DWORD channel, DWORD command,
                                  const BYTE* block, std::size_t size) {
    if (size > kMaxConfigBlock)
        size = kMaxConfigBlock;
    std::vector<BYTE> out =
        BuildRequest(cmd::ExtSetConfig, address, userId, {channel, command, DWORD(size)}, 44 + size);
    // With size 0 the block pointer is not touched, so it may be null.
    if (size)
        std::memcpy(out.data() + 44, block, size);
    return out;
}

std::vector<BYTE> EncodeConfigAnswer(DWORD st, const BYTE* block, std::size_t size) {
    std::vector<BYTE> out(16 + size, 0);
    PutBE32(out.data() + 8, st);
    PutBE32(out.data() + 12, DWORD(size));
    if (size)
        std::memcpy(out.data() + 16, block, size);
    SealFrame(out.data(), out.size());
    return out;
}

// The size in bytes of the block that goes with a command. 0 means that the command is not listed
// here, not that its block is empty.
std::size_t ConfigBlockSize(DWORD command) {
    switch (command) {
    case 102:
    case 103:
        return 376;
    case 110:
    case 111:
        return 400;
    case 114:
    case 115:
        return 272;
    case 116:
    case 117:
        return 152;
    case 119:
        return 24;
    case 132:
    case 133:
        return 28;
    case 200:
    case 201:
        return 892;
    case 204:
    case 205:
        return 36;
    default:
        return 0;
    }
}

// ---- capture ----

std::vector<BYTE> EncodeCaptureRequest(DWORD address, DWORD userId, DWORD channel1, std::uint16_t sizeCode,
                                       std::uint16_t quality) {
    std::vector<BYTE> out = BuildRequest(cmd::Capture, address, userId, {channel1, 0});
    // Splits the second request word, passed as 0 above, into two 16-bit halves at 36 and 38.
    PutBE16(out.data() + 36, sizeCode);
    PutBE16(out.data() + 38, quality);
    return out;
}

std::array<BYTE, 16> EncodeCaptureHead(DWORD st, std::size_t pictureSize) {
    std::array<BYTE, 16> out{};
    PutBE32(out.data() + 8, st);
    SealFrame(out.data(), 16, 16);
    // Must come after sealing, which wrote 16 as the length. A picture of 5000 bytes gives 5016,
    // while the checksum still covers only bytes 8 to 15 and can be made without the picture.
    PutBE32(out.data(), DWORD(16 + pictureSize));
    return out;
}

} // namespace netproto

namespace netproto {

std::vector<BYTE> EncodeIpChannelSet(DWORD address, DWORD userId, const NetIpChannelSet& set) {
    std::vector<BYTE> out = BuildRequest(cmd::ExtSetIpChannel, address, userId,
                                         {set.slot, set.enabled, set.port, set.channel}, kIpChannelSetSize);
    // The order and widths set the layout: the address at 48, the user at 64, the password at 96,
    // ending at 128. DecodeIpChannelSet repeats this table and must stay the same.
    const std::pair<const std::string*, std::size_t> fields[] = {
        {&set.address, 16}, {&set.user, 32}, {&set.password, 32}};
    std::size_t at = 48;
    for (const auto& [text, width] : fields) {
        // Copying at most width - 1 bytes into the zeroed buffer leaves a closing zero in each
        // field; longer texts are cut. The decoder depends on that zero.
        std::memcpy(out.data() + at, text->data(), std::min(text->size(), width - 1));
        at += width;
    }
    return out;
}

std::optional<NetIpChannelSet> DecodeIpChannelSet(const NetRequest& request) {
    if (request.length != kIpChannelSetSize)
        return std::nullopt;
    NetIpChannelSet set;
    set.slot = request.Word(8);
    set.enabled = request.Word(9);
    set.port = request.Word(10);
    set.channel = request.Word(11);
    const std::pair<std::string*, std::size_t> fields[] = {
        {&set.address, 16}, {&set.user, 32}, {&set.password, 32}};
    std::size_t at = 48;
    for (const auto& [text, width] : fields) {
        const BYTE* field = request.bytes.data() + at;
        // A field with no zero inside its width refuses the whole request, rather than passing on
        // a text that may have been cut.
        if (!std::memchr(field, 0, width))
            return std::nullopt;
        *text = FieldText(field, width);
        at += width;
    }
    return set;
}

} // namespace netproto
