/*
 * Pins the byte layout and limits of the network protocol helpers in netproto, together with the
 * digests they rest on. Most tests encode a message, read fields back at fixed big-endian offsets,
 * then pass the same bytes to the matching decoder, so an encoder and decoder that drift together
 * are still caught by the literal offsets. Others feed lengths, kinds or text just inside and just
 * outside a limit and check the verdict. The tests share no state, so they can run in any order. A
 * failing offset or size here means that peers built to the old layout can no longer read the
 * message.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "server/protocol/digest.h"
#include "server/protocol/net_protocol.h"

using namespace netproto;

namespace {
std::string Hex(const Md5Value& v) {
    return Md5ToHex(v);
}
} // namespace

TEST(Digest, Md5AndHmacVectors) {
    struct {
        std::string in, hex;
    } md5[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
               {"abc", "900150983cd24fb0d6963f7d28e17f72"},
               {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
               {std::string(8 * 10, '0'), ""}};
    // The initializer's eighty zeros are replaced here, before the loop reads the table. Eight
    // rounds of ten digits give 80 bytes, more than MD5's 64-byte block, so this row also covers a
    // message that spans blocks.
    md5[3].in.clear();
    for (int i = 0; i < 8; ++i)
        md5[3].in += "1234567890";
    md5[3].hex = "57edf4a22be3c955ac49da2e2107b67a";
    for (auto& c : md5)
        EXPECT_EQ(Hex(Md5Digest(c.in)), c.hex) << c.in;

    // RFC 2104 / RFC 2202 test cases, including a key longer than the block.
    struct {
        // The repeated-byte keys and messages are built with an explicit count, so their lengths
        // are exact: 16-byte keys in two rows, and 80 bytes in the last one.
        std::string key, msg, hex;
    } hmac[] = {{std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
                {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
                {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
                {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
                 "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"}};
    for (auto& c : hmac)
        EXPECT_EQ(Hex(HmacMd5(c.key, c.msg)), c.hex) << c.msg;
}

TEST(Digest, Base64EncodesAndDecodesLeniently) {
    struct {
        std::string plain, coded;
    } cases[] = {{"", ""},        {"f", "Zg=="},  {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"abc", "YWJj"}, {"ab", "YWI="}, {"foobar", "Zm9vYmFy"}};
    // Each row runs both ways. The rows cover inputs that leave one, two or no bytes over after
    // groups of three, hence two, one or no padding signs.
    for (auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.plain), c.coded);
        auto back = Base64Decode(c.coded);
        EXPECT_EQ(std::string(back.begin(), back.end()), c.plain);
    }
    // Decoding: foreign characters and early padding are skipped; padding in the third or fourth
    // place, or the end of the text, ends it.
    struct {
        // A cut-off group yields only its whole bytes: "YWJ" carries 18 bits, so two bytes come
        // out and two bits are dropped, while "Y" has 6 bits and yields nothing. In "Zm9v=" the
        // sign follows a complete group, so it stands in first place and is skipped.
        const char* coded;
        std::string plain;
    } lenient[] = {{"YW Jj", "abc"},   {"Y\r\nWJj!", "abc"}, {"==YWJj", "abc"}, {"Y=WJj", "abc"},
                   {"YWI=YWJj", "ab"}, {"Zg==Zg==", "f"},    {"YWJ", "ab"},     {"YW", "a"},
                   {"Y", ""},          {"Zm9v=", "foo"},     {"", ""}};
    for (auto& c : lenient) {
        auto back = Base64Decode(c.coded);
        EXPECT_EQ(std::string(back.begin(), back.end()), c.plain) << c.coded;
    }
    // The pointer form returns the number of characters written, or -1 for a null source or target
    // with a length of 3. A zero length gives 0, not an error. The buffer starts uninitialized, so
    // the result is read back with an explicit length of 4.
    char out[8];
    EXPECT_EQ(Base64Encode("abc", 0, out), 0);
    EXPECT_EQ(Base64Encode("abc", 3, nullptr), -1);
    EXPECT_EQ(Base64Encode(nullptr, 3, out), -1);
    EXPECT_EQ(Base64Encode("abc", 3, out), 4);
    EXPECT_EQ(std::string(out, 4), "YWJj");
}

TEST(Frame, ChecksumSumsSignedBytesFromOffset8) {
    BYTE f[16] = {};
    f[8] = 0xFF; // -1
    f[9] = 0x80; // -128
    f[15] = 0x7F;
    // Sealing comes after the body is filled, because it stores the length in bytes 0 to 3 and the
    // sum of the body in bytes 4 to 7. Here the sum is -2, stored as 0xFFFFFFFE; adding unsigned
    // bytes would give 510 instead.
    SealFrame(f, sizeof f);
    EXPECT_EQ(GetBE32(f), 16u);
    EXPECT_EQ(GetBE32(f + 4), DWORD(-1 - 128 + 127));
    EXPECT_TRUE(ChecksumValid(f, sizeof f));
    // Raising one body byte from 0 to 1 makes the sum -1 while the frame still stores -2.
    f[10] = 1;
    EXPECT_FALSE(ChecksumValid(f, sizeof f));
    // The status is the only part of a short answer that adds to the sum, so the checksum word
    // equals the status value, 30.
    auto a = EncodeShortAnswer(status::NotLoggedIn);
    EXPECT_EQ(GetBE32(a.data() + 4), 30u);
    EXPECT_EQ(*DecodeShortAnswer(a.data(), a.size()), 30u);
}

// Lengths from 24 to 2048 are accepted, both ends included. User ids run from 0x10000 to 0x1007F,
// which is 128 values; a login is accepted with user 0, as no id has been given out yet.
TEST(Frame, RequestLengthAndUserIdLimits) {
    struct {
        DWORD length, command, user;
        RequestCheck expected;
    } cases[] = {
        {23, cmd::KeepAlive, 0x10000, RequestCheck::BadLength},
        {24, cmd::KeepAlive, 0x10000, RequestCheck::Ok},
        {2048, cmd::KeepAlive, 0x10000, RequestCheck::Ok},
        {2049, cmd::KeepAlive, 0x10000, RequestCheck::BadLength},
        {0, cmd::KeepAlive, 0x10000, RequestCheck::BadLength},
        {0xFFFFFFFF, cmd::KeepAlive, 0x10000, RequestCheck::BadLength},
        {32, cmd::KeepAlive, 0x1007F, RequestCheck::Ok},
        {32, cmd::KeepAlive, 0x10080, RequestCheck::BadUser},
        {32, cmd::KeepAlive, 0xFFFF, RequestCheck::BadUser},
        {84, cmd::Login, 0, RequestCheck::Ok},
    };
    for (auto& c : cases) {
        // The buffer is larger than the largest length tried near the limit, so 2049 is refused
        // for its value and not because bytes are lacking.
        std::vector<BYTE> buf(2100, 0);
        PutBE32(buf.data(), c.length);
        PutBE32(buf.data() + 12, c.command);
        PutBE32(buf.data() + 20, c.user);
        NetRequest r;
        EXPECT_EQ(ParseRequest(buf.data(), buf.size(), r), c.expected)
            << c.length << " " << std::hex << c.user;
    }
    // A short arrival of a valid length reads zeros for the rest.
    auto req = BuildRequest(cmd::MakeKeyFrame, 0x7F000001, 0x10001, {3});
    NetRequest r;
    // Filling the request with 0xEE first shows that ParseRequest itself clears what did not
    // arrive; without it, zeros left from construction could pass the test. The channel 3 that was
    // sent lies partly beyond byte 34, so it reads as 0.
    r.bytes.fill(0xEE);
    ASSERT_EQ(ParseRequest(req.data(), 34, r), RequestCheck::Ok);
    EXPECT_EQ(r.Channel(), 0u);
    EXPECT_EQ(r.Word(100), 0u);
}

// Fixed pairs hold the encoding to exact output, since both ends must produce the same text. The
// samples with bytes above 0x7F would expose arithmetic that changes with the signedness of char.
TEST(Login, EncodeLoginTextMatchesReferenceValues) {
    struct {
        std::string in, out;
    } cases[] = {{"", ""},
                 {"a", "b9r9XYrYtc"},
                 {"admin", "ctYYbssttY"},
                 {"\xff", "sYt9YstYY"},
                 {"12345", "crstsY9tbt"},
                 {"\xb9\xdc\xc0\xed", "s9sXsscYtY"}};
    for (auto& c : cases)
        EXPECT_EQ(EncodeLoginText(c.in), c.out) << c.in;
}

TEST(Login, ChallengeExchange) {
    std::string challenge = MakeChallenge("5f3a1c2b7f000001");
    ASSERT_EQ(challenge.size(), 32u);
    // The 32-character challenge travels as Base64: 32 bytes take eleven groups of four, hence 44
    // characters, in a 60-byte field that starts at byte 16.
    auto msg = EncodeChallengeMessage(challenge);
    EXPECT_EQ(GetBE32(msg.data() + 8), status::ChallengeFollows);
    EXPECT_EQ(FieldText(msg.data() + 16, 60).size(), 44u);
    EXPECT_TRUE(ChecksumValid(msg.data(), msg.size()));
    auto decoded = DecodeChallengeMessage(msg.data(), msg.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, challenge);

    NetLoginRequest r;
    // The client side fills the credentials from the challenge, name and password. They then go
    // through encoding, parsing and decoding before the server-side match, so the test covers the
    // fields as they arrive and not just as they were filled.
    FillChallengeCredentials(r, challenge, "admin", "12345");
    auto bytes = EncodeLoginRequest(r);
    NetRequest req;
    ASSERT_EQ(ParseRequest(bytes.data(), bytes.size(), req), RequestCheck::Ok);
    NetLoginRequest back = DecodeLoginRequest(req);
    EXPECT_TRUE(back.markerOk);
    EXPECT_EQ(back.version, NetProtocolVersion);
    EXPECT_TRUE(ChallengeCredentialsMatch(back, challenge, "admin", "12345"));
    EXPECT_FALSE(ChallengeCredentialsMatch(back, challenge, "admin", "1234"));
    // The credentials are bound to the challenge: the right name and password fail against a
    // different one, so an answer to one challenge does not fit another.
    EXPECT_FALSE(ChallengeCredentialsMatch(back, MakeChallenge("other"), "admin", "12345"));
    // A name field that begins with a zero byte (or differs after an inner zero) matches nothing.
    NetLoginRequest forged = back;
    forged.userField[0] = 0;
    EXPECT_FALSE(ChallengeCredentialsMatch(forged, challenge, "admin", "12345"));
    forged = back;
    // Flipping a single bit in byte 15 must be noticed, so the comparison has to cover the bytes
    // themselves and not stop at a zero as a string compare would.
    forged.userField[15] ^= 1;
    EXPECT_FALSE(ChallengeCredentialsMatch(forged, challenge, "admin", "12345"));

    // Malformed challenge messages.
    auto bad = msg;
    // Skipping the foreign character, as Base64Decode does, would leave 42 digits, or 252 bits.
    // That is 31 whole bytes where 32 are needed.
    bad[16] = '!';
    EXPECT_FALSE(DecodeChallengeMessage(bad.data(), bad.size()));
    // The message takes 16 + 60 = 76 bytes, so 75 is one short.
    EXPECT_FALSE(DecodeChallengeMessage(msg.data(), 75));
    // This text has the right length and is valid Base64, so only a check for hex digits can
    // refuse it.
    auto notHex = EncodeChallengeMessage(std::string(32, 'Z'));
    EXPECT_FALSE(DecodeChallengeMessage(notHex.data(), notHex.size()));
}

TEST(Login, PlainFormAndMarker) {
    NetLoginRequest r;
    // The version decides which form of credentials a login carries. This one lies below the
    // challenge range, so the plain fields are filled and matched; the range is open upwards, as
    // NetProtocolVersion + 1 still counts as a challenge version.
    r.version = 0x03002000;
    FillPlainCredentials(r, "admin", "12345");
    auto bytes = EncodeLoginRequest(r);
    EXPECT_EQ(bytes[4], kLoginMarker);
    NetRequest req;
    ParseRequest(bytes.data(), bytes.size(), req);
    auto back = DecodeLoginRequest(req);
    EXPECT_FALSE(IsChallengeVersion(back.version));
    EXPECT_TRUE(IsChallengeVersion(NetProtocolVersion + 1));
    EXPECT_TRUE(PlainCredentialsMatch(back, "admin", "12345"));
    EXPECT_FALSE(PlainCredentialsMatch(back, "admin", "x"));
    // A missing marker does not stop decoding; it is reported through markerOk, which the caller
    // has to check.
    req.bytes[4] = 0;
    EXPECT_FALSE(DecodeLoginRequest(req).markerOk);
}

TEST(Login, AnswerCarriesDeviceInfoInItsOwnOrder) {
    NetLoginAnswer a;
    a.status = status::Ok;
    a.version = NetProtocolVersion;
    a.userId = 0x10005;
    std::strcpy(a.serial, "SIM-0001");
    // Zeroing the record matters: the memcpy below brings in eight characters without a
    // terminator, and the zeros after them end the string.
    LoginDeviceInfo info{};
    std::memcpy(info.serial, "SIM-0001", 8);
    info.alarmInputs = 4;
    info.alarmOutputs = 2;
    info.reserved = 1;
    info.deviceType = 41;
    info.channelCount = 16;
    info.firstChannel = 1;
    // The same values stand in a different order in the answer than in LoginDeviceInfo, so they
    // are copied field by field. Distinct numbers such as 41, 16 and 4 make a swapped pair
    // visible.
    AnswerPropsFromDeviceInfo(info, a);
    auto bytes = EncodeLoginAnswer(a);
    // Bytes 68..73 of the answer: type, channels, first channel, inputs, outputs, reserved.
    EXPECT_EQ(bytes[68], 41);
    EXPECT_EQ(bytes[69], 16);
    EXPECT_EQ(bytes[70], 1);
    EXPECT_EQ(bytes[71], 4);
    EXPECT_EQ(bytes[72], 2);
    auto back = DecodeLoginAnswer(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    LoginDeviceInfo out = DeviceInfoFromAnswer(*back);
    // Reading the struct as raw bytes pins its memory layout: the serial at 0, inputs at 48,
    // outputs at 49, type at 51, channels at 52 and first channel at 53. Reordering or widening a
    // field breaks this even if the named fields still agree.
    const BYTE* raw = reinterpret_cast<const BYTE*>(&out);
    EXPECT_STREQ(reinterpret_cast<const char*>(raw), "SIM-0001");
    EXPECT_EQ(raw[48], 4);
    EXPECT_EQ(raw[49], 2);
    EXPECT_EQ(raw[51], 41);
    EXPECT_EQ(raw[52], 16);
    EXPECT_EQ(raw[53], 1);
    EXPECT_EQ(back->userId, 0x10005u);

    // The station answers type 253 with the props {253, 32, 1, ...}.
    NetLoginAnswer station;
    const BYTE props[9] = {253, 32, 1, 0, 0, 1, 0, 0, 32};
    std::memcpy(station.props, props, 9);
    EXPECT_EQ(DeviceInfoFromAnswer(station).deviceType, kStationDeviceType);
    EXPECT_EQ(DeviceInfoFromAnswer(station).channelCount, 32);
    EXPECT_FALSE(DecodeLoginAnswer(bytes.data(), 107));
}

TEST(Live, AnswerLimits) {
    // The stream header has a 40-byte field and its used length is stored at byte 16. The two
    // edits below change only that word, so each refusal comes from an otherwise well-formed
    // answer.
    NetLiveAnswer a;
    a.status = status::Ok;
    a.headerLength = 40;
    std::memcpy(a.header, "IMVY", 4);
    auto bytes = EncodeLiveAnswer(a);
    auto back = DecodeLiveAnswer(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(back->header, "IMVY", 4), 0);
    PutBE32(bytes.data() + 16, 41); // header longer than its field
    EXPECT_FALSE(DecodeLiveAnswer(bytes.data(), bytes.size()));
    PutBE32(bytes.data() + 16, 0); // success without a header
    EXPECT_FALSE(DecodeLiveAnswer(bytes.data(), bytes.size()));
    // A refusal carries no header and must still decode, so the rule against an empty header
    // applies to success only.
    auto refusal = EncodeLiveAnswer(NetLiveAnswer{status::TooManyClients});
    EXPECT_EQ(DecodeLiveAnswer(refusal.data(), refusal.size())->status, 18u);
    EXPECT_EQ(UdpDataPort(8000, 1, 1), 8207u);
}

TEST(Reply, FrameHeadsRejectWhatDoesNotFit) {
    // A batch head holds the total length, the kind and the entry count. The length must equal 12
    // plus 44 per entry, with 1 to 10 entries: ten give 452 and pass, while 3 * 44 with a count of
    // 2 fails because 100 was due.
    auto batch = [](DWORD len, DWORD n) {
        std::array<BYTE, 12> b{};
        PutBE32(b.data(), len);
        PutBE32(b.data() + 4, frame::Batch);
        PutBE32(b.data() + 8, n);
        return b;
    };
    // Kinds without a count use only the first 8 bytes. A list end must be exactly 8 long, and a
    // data frame needs at least one byte of payload and may be at most 16384 long in total.
    auto head = [](DWORD len, DWORD kind) {
        std::array<BYTE, 12> b{};
        PutBE32(b.data(), len);
        PutBE32(b.data() + 4, kind);
        return b;
    };
    struct {
        std::array<BYTE, 12> bytes;
        FrameResult expected;
    } cases[] = {
        {batch(12 + 10 * 44, 10), FrameResult::Ok},    {batch(12 + 11 * 44, 11), FrameResult::Invalid},
        {batch(12 + 3 * 44, 2), FrameResult::Invalid}, {batch(12, 0), FrameResult::Invalid},
        {head(8, frame::ListEnd), FrameResult::Ok},    {head(9, frame::ListEnd), FrameResult::Invalid},
        {head(16384, frame::Data), FrameResult::Ok},   {head(16385, frame::Data), FrameResult::Invalid},
        {head(8, frame::Data), FrameResult::Invalid},  {head(8, 99), FrameResult::Invalid},
    };
    for (auto& c : cases) {
        ReplyFrame f;
        // Only 12 bytes are handed over even when the head announces 16384, so Ok judges the head
        // alone and does not mean that the payload has arrived.
        EXPECT_EQ(ParseReplyFrame(c.bytes.data(), c.bytes.size(), kSearchEntrySize, f), c.expected)
            << GetBE32(c.bytes.data()) << " kind " << GetBE32(c.bytes.data() + 4);
    }
    BYTE hdr[40] = {'I', 'M', 'V', 'Y'};
    auto fh = EncodeFileHeaderFrame(5000, hdr);
    ReplyFrame f;
    ASSERT_EQ(ParseReplyFrame(fh.data(), fh.size(), 0, f), FrameResult::Ok);
    EXPECT_EQ(f.count, 5000u);
    // Six bytes do not hold the whole length and kind, so the answer is NeedMore. It must differ
    // from Invalid, because a reader of a stream should wait for more bytes here and not give up.
    EXPECT_EQ(ParseReplyFrame(fh.data(), 6, 0, f), FrameResult::NeedMore);
}

TEST(Reply, RecordFileNames) {
    std::string name = RecordFileName(3, 1234567890, 1234569999LL, 1);
    EXPECT_EQ(name, "c03s1234567890e1234569999t01");
    auto p = ParseRecordFileName(name);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->channel0, 3);
    EXPECT_EQ(p->start, 1234567890);
    EXPECT_EQ(p->end, 1234569999);
    EXPECT_EQ(p->type, 1);
    // In turn: an empty name, a wrong first letter, an end before the start, a type without digits
    // and a channel with a letter in it.
    for (const char* bad : {"", "x03s1e2t1", "c03e1s2t1", "c03s1e2t", "c0xs1e2t1"})
        EXPECT_FALSE(ParseRecordFileName(bad)) << bad;
    FileSearchEntry e;
    // Only the characters are copied, without a terminator, so the string comparison below relies
    // on name being zeroed beforehand.
    std::memcpy(e.name, name.data(), name.size());
    e.localStart = 10;
    e.localEnd = 20;
    e.size = 30;
    auto bytes = EncodeSearchEntry(e);
    auto back = DecodeSearchEntry(bytes.data());
    EXPECT_STREQ(back.name, name.c_str());
    EXPECT_EQ(back.size, 30u);
}

TEST(Alarm, MessageMapsToTheClientRecord) {
    // Which detail counts depends on the type: channels for 2 and 3, an input for 0 and a disk for
    // 1. Channels 0 and 15 are the two ends of the flag array.
    struct Case {
        DWORD type;
        int input;
        std::vector<int> channels;
    } cases[] = {{3, 0, {0, 3}}, {2, 0, {15}}, {0, 5, {}}, {1, 0, {}}};
    for (auto& c : cases) {
        NetAlarmEvent e;
        e.SetType(c.type);
        if (c.type == 0)
            e.SetInput(c.input);
        for (int ch : c.channels)
            e.SetChannel(ch);
        if (c.type == 1)
            e.SetDisk(2);
        auto msg = EncodeAlarmMessage(e);
        EXPECT_EQ(GetBE32(msg.data()), 108u);
        // The second word is the total of 108 less the four bytes of the first word.
        EXPECT_EQ(GetBE32(msg.data() + 4), 104u);
        EXPECT_EQ(GetBE32(msg.data() + 8), c.type);
        auto back = DecodeAlarmMessage(msg.data(), msg.size());
        ASSERT_TRUE(back);
        AlarmInfoRecord r = AlarmRecordFromEvent(*back);
        EXPECT_EQ(r.alarmType, LONG(c.type));
        EXPECT_EQ(r.alarmInput, c.input);
        // All sixteen flags are compared, not just the ones that were set, so a flag raised on the
        // wrong channel also fails.
        for (int ch = 0; ch < 16; ++ch) {
            bool want = std::find(c.channels.begin(), c.channels.end(), ch) != c.channels.end();
            EXPECT_EQ(r.channelFlag[ch], want ? 1 : 0) << "type " << c.type << " ch " << ch;
        }
        EXPECT_EQ(r.diskFlag[2], c.type == 1 ? 1 : 0);
    }
    NetAlarmEvent e;
    // EncodeAlarmMessage writes an unknown type as it stands; refusing it is the decoder's part.
    // The cases after it use a known type, so they fail only for a missing byte or for a stated
    // length of 109.
    e.SetType(9);
    auto msg = EncodeAlarmMessage(e);
    EXPECT_FALSE(DecodeAlarmMessage(msg.data(), msg.size()));
    e.SetType(3);
    msg = EncodeAlarmMessage(e);
    EXPECT_FALSE(DecodeAlarmMessage(msg.data(), 107));
    PutBE32(msg.data(), 109);
    EXPECT_FALSE(DecodeAlarmMessage(msg.data(), msg.size()));
}

TEST(Config, SetFrameStaysWithinTheRequestLimit) {
    std::vector<BYTE> block(892, 0x5A);
    // The block follows a 44-byte head whose last word, word 10, gives its size. The total of 936
    // stays below the 2048 bytes a request may have.
    auto req = EncodeSetConfig(0, 0x10000, 1, 201, block.data(), block.size());
    EXPECT_EQ(req.size(), 44u + 892u);
    NetRequest r;
    ASSERT_EQ(ParseRequest(req.data(), req.size(), r), RequestCheck::Ok);
    EXPECT_EQ(r.Word(10), 892u);
    EXPECT_EQ(r.bytes[44], 0x5A);
    EXPECT_EQ(ConfigBlockSize(200), 892u);
    EXPECT_EQ(ConfigBlockSize(205), 36u);
    // An unknown command gives size 0, so callers can tell it from a real block.
    EXPECT_EQ(ConfigBlockSize(999), 0u);
    // The answer has a shorter head than the request: 16 bytes with the block size at byte 12, so
    // 908 in all.
    auto ans = EncodeConfigAnswer(status::Ok, block.data(), block.size());
    EXPECT_EQ(GetBE32(ans.data()), 16u + 892u);
    EXPECT_EQ(GetBE32(ans.data() + 12), 892u);
    EXPECT_TRUE(ChecksumValid(ans.data(), ans.size()));
}

TEST(Ptz, StopIsTheComplement) {
    for (DWORD c : {2u, 11u, 21u, 28u, 39u}) {
        // The decoder gets only the word, so the word itself must tell both the command and
        // whether it is a stop.
        auto start = DecodePtzCommandWord(PtzCommandWord(c, false));
        auto stop = DecodePtzCommandWord(PtzCommandWord(c, true));
        EXPECT_EQ(start.command, c);
        EXPECT_FALSE(start.stop);
        EXPECT_EQ(stop.command, c);
        EXPECT_TRUE(stop.stop);
    }
    // The first two values take a byte each and the third takes the low 16 bits: 300 is 0x012C,
    // which gives 02 05 012C.
    EXPECT_EQ(CruiseParameter(2, 5, 300), 0x0205012Cu);
}

TEST(Reply, TransferAndCaptureHeads) {
    BYTE hdr[40] = {'I', 'M', 'V', 'Y'};
    // The 72 bytes are a 32-byte head and the 40-byte stream header, with the file size at 16 and
    // the header's length at 28.
    auto pb = EncodePlaybackHeader(123456, hdr);
    EXPECT_EQ(GetBE32(pb.data()), 72u);
    EXPECT_EQ(GetBE32(pb.data() + 8), status::Ok);
    EXPECT_EQ(GetBE32(pb.data() + 16), 123456u);
    EXPECT_EQ(GetBE32(pb.data() + 28), 40u);
    EXPECT_EQ(std::memcmp(pb.data() + 32, "IMVY", 4), 0);
    EXPECT_TRUE(ChecksumValid(pb.data(), pb.size()));

    auto dl = EncodeDownloadReply(status::TransferFailed);
    EXPECT_EQ(GetBE32(dl.data()), 44u);
    EXPECT_EQ(GetBE32(dl.data() + 8), 32u);
    EXPECT_EQ(GetBE32(dl.data() + 40), 40u);
    EXPECT_TRUE(ChecksumValid(dl.data(), dl.size()));

    // A transfer control is laid out as a request, so its command is at byte 12 and its parameter
    // follows the 32-byte head.
    auto tc = EncodeTransferControl(cmd::TransferSeek, 50);
    EXPECT_EQ(GetBE32(tc.data()), 36u);
    EXPECT_EQ(GetBE32(tc.data() + 12), cmd::TransferSeek);
    EXPECT_EQ(GetBE32(tc.data() + 32), 50u);

    // The picture answer's head counts the picture in its length but sums only its own 8..15.
    auto cap = EncodeCaptureHead(status::Ok, 5000);
    EXPECT_EQ(GetBE32(cap.data()), 5016u);
    EXPECT_EQ(GetBE32(cap.data() + 4), NetChecksum(cap.data() + 8, 8));
    // The last two arguments share one word as 16-bit halves at 36 and 38, so the request ends at
    // 40 bytes.
    auto req = EncodeCaptureRequest(0, 0x10000, 2, 5, 1);
    EXPECT_EQ(req.size(), 40u);
    EXPECT_EQ(GetBE16(req.data() + 36), 5);
    EXPECT_EQ(GetBE16(req.data() + 38), 1);
}
