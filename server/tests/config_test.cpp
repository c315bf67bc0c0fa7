// Configuration commands, their blocks checked byte for byte at the offsets of the protocol.
#include "server_harness.h"

#include "engine/config_owner.h"

#include "tests/support/silent_host.h"
#include "tests/support/temp_db.h"

#include "sdk/ombra/ombra_sdk.h"

#include <thread>

using tavo::test::TempDatabase;

using namespace harness;

namespace {

// A field of an answer: where it stands (from the start of the whole answer) and what it holds.
struct Field {
    const char* what;
    size_t offset;
    std::vector<BYTE> bytes;
};

// Gives a word's four bytes in wire order, highest first, so Be32(132) is {0, 0, 0, 132} and can
// be compared with a slice of an answer.
std::vector<BYTE> Be32(DWORD v) {
    return {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
}

// Fixture for the configuration commands. It gives every test the same three used slots (0, 1 and
// 33), an administrator's session and a viewer's. The tests change theApp directly and look at it
// again after a command, so both ends of each conversion are checked.
class ConfigTest : public ServerTest {
protected:
    // The configuration is cleared before the base set-up, so nothing left by an earlier test is
    // there when it runs; the slots are filled after it.
    void SetUp() override {
        theApp.ResetConfig();
        ServerTest::SetUp();
        uid_ = LoginAdmin();
        viewer_ = Login(port_, "viewer", "pw").userId;
        // On the wire channels count from 1: slots 0 and 1 are channels 1 and 2. Slot 2 stays
        // unused, which is why the tests ask for channel 3 when they expect BadChannel.
        for (int slot : {0, 1, 33}) {
            theApp.m_Dev[slot].IsUsed = 1;
            std::snprintf(theApp.m_Dev[slot].Camera.CameraName, 32, "Camera %d", slot + 1);
        }
        theApp.m_Dev[1].IsLocal = 1; // a capture-card channel
        // An IP camera's slot with a known login; the table test looks for these values and
        // expects the password to be blank.
        NvrDevSlot& ip = theApp.m_Dev[33];
        std::strcpy(ip.cUserName, "devuser");
        std::strcpy(ip.cPassword, "secret");
        std::strcpy(ip.DevIP, "10.1.2.3");
        ip.ServPort = 8000;
    }
    // Reverse order of SetUp: the configuration is emptied only after the base fixture has been
    // torn down.
    void TearDown() override {
        ServerTest::TearDown();
        theApp.ResetConfig();
    }
    // The whole answer to a request (its first word gives the length).
    std::vector<BYTE> Get(DWORD command, std::vector<DWORD> words = {}, DWORD user = 0) {
        // One connection per request. A user of 0 stands for the administrator's session.
        Conn c(port_);
        c.Send(BuildRequest(command, 0x7F000001, user ? user : uid_, words));
        auto head = c.Recv(4);
        // A connection closed without an answer gives an empty vector, so the length word is not
        // read from missing bytes.
        if (head.size() < 4)
            return {};
        // The length word counts itself, so a 20-byte answer has 16 bytes left to read here.
        auto rest = c.Recv(GetBE32(head.data()) - 4);
        head.insert(head.end(), rest.begin(), rest.end());
        EXPECT_TRUE(ChecksumValid(head.data(), head.size()));
        return head;
    }
    // A set request: word 8 the channel, the block from byte 36.
    DWORD Set(DWORD command, DWORD channel, const std::vector<BYTE>& block, DWORD user = 0) {
        // The request is sized for its 36-byte head plus the block first, then the block is copied
        // in. Returns the status of the answer.
        auto request = BuildRequest(command, 0x7F000001, user ? user : uid_, {channel}, 36 + block.size());
        std::memcpy(request.data() + 36, block.data(), block.size());
        return Ask(port_, request);
    }
    static void ExpectFields(const std::vector<BYTE>& answer, const std::vector<Field>& fields) {
        for (const Field& f : fields) {
            // ASSERT leaves only this function: after a field that lies beyond the answer the
            // remaining fields are not compared, but the calling test goes on.
            ASSERT_LE(f.offset + f.bytes.size(), answer.size()) << f.what;
            EXPECT_EQ(std::vector<BYTE>(answer.begin() + LONG(f.offset),
                                        answer.begin() + LONG(f.offset + f.bytes.size())),
                      f.bytes)
                << f.what;
        }
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it outlasts the work
    // of both.
    TempDatabase db_;
    DWORD uid_ = 0, viewer_ = 0;
};

// Checks length, status and size word of the answers that have a fixed form, then the device
// information field by field.
TEST_F(ConfigTest, FixedBlocksAndDeviceInformation) {
    struct Fixed {
        DWORD command;
        size_t size;
        DWORD status;
        // Where present, the word at byte 16 is the answer's length less the 16 bytes before it:
        // 284 bytes give 268.
        DWORD sizeWord; // 0: none
    };
    const Fixed fixed[] = {
        {0x20100, 280, 1, 0},     {0x20200, 548, 1, 0},     {0x20218, 52, 1, 36},    {0x20220, 284, 1, 268},
        {0x20310, 132, 1, 116},   {0x20410, 288, 9, 272},   {0x20420, 168, 10, 152}, {0x20700, 52, 1, 36},
        {0x20800, 1236, 1, 1220}, {0x20802, 1236, 1, 1220}, {0x20900, 148, 30, 132}, {0x40200, 196, 1, 180},
        {0x110000, 508, 1, 0},    {0x111010, 32, 1, 0},     {0x20234, 228, 1, 212},
    };
    for (const Fixed& f : fixed) {
        // The trace prints the command in decimal: a failure of 0x20100 shows as 131328.
        SCOPED_TRACE(f.command);
        auto a = Get(f.command, {1});
        ASSERT_EQ(a.size(), f.size);
        // The status is compared per row because 0x20410, 0x20420 and 0x20900 carry 9, 10 and 30
        // there and still send their full length.
        EXPECT_EQ(GetBE32(a.data() + 8), f.status);
        EXPECT_EQ(GetBE32(a.data() + 16), f.sizeWord);
    }
    EXPECT_EQ(GetBE32(Get(0x20234, {3}).data() + 8), status::BadChannel);
    auto a = Get(0x20a06);
    ASSERT_EQ(a.size(), 20u);
    EXPECT_EQ(GetBE16(a.data() + 16), 3000);
    EXPECT_EQ(Ask(port_, BuildRequest(0x20001, 0x7F000001, uid_)), status::Ok);
    // This command gets no answer at all; the connection is just closed, so Ask would have no
    // status to return.
    Conn none(port_);
    none.Send(BuildRequest(0x20201, 0x7F000001, uid_));
    EXPECT_TRUE(none.ClosedSilently());

    a = Get(cmd::DeviceInfo);
    ASSERT_EQ(a.size(), 148u);
    // The name is compared over all 88 bytes, up to the version at byte 108, so anything but zeros
    // behind its nine characters fails the test.
    std::vector<BYTE> name(88, 0);
    std::memcpy(name.data(), "Tavo-2000", 9);
    ExpectFields(a, {{"status", 8, Be32(1)},
                     {"size word", 16, Be32(132)},
                     {"name", 20, name},
                     {"version", 108, Be32(0x0300209C)},
                     {"version again", 116, Be32(0x0300209C)},
                     {"fixed bytes", 134, {1, 0, 1, 1}},
                     {"type", 139, {253, 32, 1}},
                     {"tail", 143, {1, 4, 0, 1, 32}}});
    EXPECT_EQ(Ask(port_, BuildRequest(cmd::DeviceInfo, 0x7F000001, 0x1007F)), status::NotLoggedIn);
}

// A capture-card channel keeps its colours on a scale of its own and is converted both ways, while
// a network channel stores the wire values as they come.
TEST_F(ConfigTest, ColourAndChannelName) {
    CameraViewCfg& card = theApp.m_Dev[1].Camera.Param.CameraView;
    card.Brightness = 10;
    card.Contrast = 40;
    card.Saturation = 50;
    card.Hue = 0;
    auto a = Get(cmd::ColourGet, {2});
    ASSERT_EQ(a.size(), 20u);
    // Stored 10, 40, 50 and 0 go out as 10, 80, 100 and 128.
    EXPECT_EQ(std::vector<BYTE>(a.begin() + 16, a.end()), (std::vector<BYTE>{10, 80, 100, 128}));
    // One byte per value, brightness first: 0x0A, 0x50, 0x64, 0x80 are 10, 80, 100, 128. These are
    // the values just read, so the card must end up with what it had.
    auto set = BuildRequest(cmd::ColourSet, 0x7F000001, uid_, {2, 0x0A506480});
    EXPECT_EQ(Ask(port_, set), status::Ok);
    EXPECT_EQ(card.Contrast, 40);
    EXPECT_EQ(card.Saturation, 50);
    EXPECT_EQ(card.Hue, 0);
    // The same word for network channel 1 is stored unconverted: contrast 80, not 40.
    set = BuildRequest(cmd::ColourSet, 0x7F000001, uid_, {1, 0x0A506480});
    EXPECT_EQ(Ask(port_, set), status::Ok);
    const CameraViewCfg& net = theApp.m_Dev[0].Camera.Param.CameraView;
    EXPECT_EQ(net.Contrast, 80);
    EXPECT_EQ(net.Hue, 128);
    CameraViewCfg saved;
    // Reads the record from the database rather than from theApp, so a set that changed only
    // memory would fail.
    ASSERT_GE(g_NvrDatabase.GetNVRCameraView(0, 0, saved), 0);
    EXPECT_EQ(saved.Contrast, 80); // kept over a restart
    EXPECT_EQ(Ask(port_, BuildRequest(cmd::ColourGet, 0x7F000001, uid_, {3})), status::BadChannel);

    a = Get(cmd::ChannelName, {2});
    ASSERT_EQ(a.size(), 572u);
    std::vector<BYTE> name(32, 0);
    std::memcpy(name.data(), "Camera 2", 8);
    ExpectFields(a, {{"size word", 16, Be32(556)}, {"name", 20, name}});
    // A bad channel still gets an answer of the full 572 bytes; the status and a size word of 0
    // tell it from a good one.
    a = Get(cmd::ChannelName, {3});
    ASSERT_EQ(a.size(), 572u);
    EXPECT_EQ(GetBE32(a.data() + 8), status::BadChannel);
    EXPECT_EQ(GetBE32(a.data() + 16), 0u);
}

// Sends a block with three streams, looks at what is stored, then reads it back. The recording's
// stream starts at block byte 4, the event stream at 60 and the sub-stream at 88.
TEST_F(ConfigTest, CompressionByteForByte) {
    // A network channel: the block set is stored, normalised, and answered back.
    std::vector<BYTE> block(116, 0);
    // The block opens with its own length, so the answer is 16 + 116 = 132 bytes.
    PutBE32(block.data(), 116);
    // Within a stream byte 0 is the type, byte 1 the resolution, bytes 4-7 the bit rate and 8-11
    // the frame rate, highest byte first; then come the I-frame interval (0, 50) and the B frames
    // (2).
    const BYTE rec[] = {3, 19, 1, 2, 0x80, 0x08, 0x00, 0x00, 0, 0, 0, 12, 0, 50, 2};
    // Three bytes shorter than the others: its I-frame interval and B frames stay 0 in the block
    // sent, so the answer shows where they are filled in from.
    const BYTE evt[] = {0x81, 17, 0, 1, 0x80, 0x04, 0x00, 0x00, 0, 0, 0, 10};
    const BYTE sub[] = {1, 1, 1, 4, 0x80, 0x01, 0x00, 0x00, 0, 0, 0, 6, 0, 25, 0};
    std::memcpy(block.data() + 4, rec, sizeof rec);
    std::memcpy(block.data() + 60, evt, sizeof evt);
    std::memcpy(block.data() + 88, sub, sizeof sub);
    EXPECT_EQ(Set(0x110041, 1, block, viewer_), status::NoRight);
    ASSERT_EQ(Set(0x110041, 1, block), status::Ok);
    const CompressInfo& c = theApp.m_Dev[0].Camera.Param.Compress;
    // The stored type differs from the wire's: the recording's 3 becomes 1 and the sub-stream's 1
    // becomes 0, while the event stream's 0x81 is kept as 129.
    EXPECT_EQ(c.Main.StreamType, 1);
    EXPECT_EQ(c.Main.Resolution, 19);
    EXPECT_EQ(c.Main.VideoBitrate, 0x80080000u);
    EXPECT_EQ(c.Sub.StreamType, 0);
    EXPECT_EQ(c.Evt.StreamType, 129);
    EXPECT_EQ(c.recCustom, 1);
    auto a = Get(0x110040, {1});
    ASSERT_EQ(a.size(), 132u);
    std::vector<BYTE> expected(block);
    expected[60] = 0x83;   // the recording's type with the event stream's mark
    expected[60 + 12] = 0; // the event block's I-frame interval and B frames are the recording's
    expected[60 + 13] = 50;
    expected[60 + 14] = 2;
    EXPECT_EQ(std::vector<BYTE>(a.begin() + 16, a.end()), expected);

    // A capture-card channel at 512 kbit/s: the rate as a custom rate word.
    CompressInfo& card = theApp.m_Dev[1].Camera.Param.Compress;
    // 512 << 10 with the top bit set is 0x80080000, the same word the network channel was sent
    // above. Resolution 1 and frame rate 22 are likewise answered as 2 and 16.
    card.Main.VideoBitrate = 512;
    card.Main.Resolution = 1;
    card.Main.VideoFrameRate = 22;
    a = Get(0x110040, {2});
    ExpectFields(a, {{"bit rate", 16 + 4 + 4, Be32(512u << 10 | 0x80000000u)},
                     {"resolution", 16 + 4 + 1, {2}},
                     {"frame rate", 16 + 4 + 8, Be32(16)}});
    EXPECT_EQ(Set(0x110041, 3, block), status::BadChannel);
}

// Six segments of different types on one day must survive a get followed by a set; the pre- and
// post-record times travel as codes and do not.
TEST_F(ConfigTest, ScheduleGetModifySetKeepsAllSlotsAndTypes) {
    RecSchedInfo& sched = theApp.m_Dev[0].Camera.Param.RecSched;
    sched.IsRecord = 1;
    sched.TemplateIndex = -1;
    // 45 and 12 seconds are chosen to fall between codes: both go out as code 2, which stands for
    // 30 seconds after and 10 before.
    sched.PostRecordTime = 45;
    sched.PreRecordTime = 12;
    const BYTE types[] = {1, 2, 4, 8, 1, 2};
    // Slot j runs from 2j:00 to 2j+1:30, so slot 5 is 10:00-11:30; no two slots hold the same
    // times.
    for (int j = 0; j < 6; ++j) // Monday (stored day 1) uses slots 0..5
        sched.Sched[1][j] = RecSegment{BYTE(j * 2), 0, BYTE(j * 2 + 1), 30, types[j], {}};
    auto a = Get(0x110020, {1});
    ASSERT_EQ(a.size(), 524u);
    // Block day 0 is stored day 1; segment (day i, slot j) at 16 + 36 + (8 i + j) * 8.
    std::vector<Field> fields = {{"size word", 16, Be32(508)},
                                 {"recording", 20, Be32(1)},
                                 {"post-record code", 16 + 484, Be32(2)},
                                 {"pre-record code", 16 + 488, Be32(2)}};
    for (int j = 0; j < 6; ++j)
        fields.push_back(
            {"slot", size_t(16 + 36 + j * 8), {BYTE(j * 2), 0, BYTE(j * 2 + 1), 30, types[j], 0, 0, 0}});
    ExpectFields(a, fields);

    // Set back what get answered: nothing changes.
    const RecSchedInfo before = sched;
    std::vector<BYTE> block(a.begin() + 16, a.end());
    EXPECT_EQ(Set(0x110021, 1, block, viewer_), status::NoRight);
    ASSERT_EQ(Set(0x110021, 1, block), status::Ok);
    // Only the segments are compared, since the set has just rounded the two times.
    EXPECT_EQ(std::memcmp(&sched.Sched, &before.Sched, sizeof before.Sched), 0);
    EXPECT_EQ(sched.PostRecordTime, 30); // code 2
    EXPECT_EQ(sched.PreRecordTime, 10);

    // A whole-day flag gives one segment 00:00-23:59; post-record code 9 stores 5 s.
    PutBE16(block.data() + 8 + 2 * 4, 1); // block day 2: stored day 3
    // Each day has 4 bytes from block byte 8, the whole-day flag and then the type, and seven days
    // end at byte 36 where the segments start. Type 0 here is stored as RecTypeSchedule.
    block[8 + 2 * 4 + 2] = 0;
    PutBE32(block.data() + 484, 9);
    ASSERT_EQ(Set(0x110021, 1, block), status::Ok);
    EXPECT_EQ(sched.Sched[3][0].EndHour, 23);
    EXPECT_EQ(sched.Sched[3][0].EndMin, 59);
    EXPECT_EQ(sched.Sched[3][0].RecType, RecTypeSchedule);
    // The whole-day segment takes slot 0 and the day's next slot stays empty.
    EXPECT_EQ(sched.Sched[3][1].EndHour, 0);
    EXPECT_EQ(sched.PostRecordTime, 5);
    EXPECT_EQ(GetBE32(Get(0x110020, {3}).data() + 8), status::BadChannel);
}

TEST_F(ConfigTest, IpChannelTableWithoutPasswords) {
    EXPECT_EQ(Ask(port_, BuildRequest(0x110150, 0x7F000001, viewer_)), status::NoRight);
    auto a = Get(0x110150);
    ASSERT_EQ(a.size(), 4760u);
    std::vector<BYTE> user(32, 0);
    std::memcpy(user.data(), "devuser", 7);
    // Entries are 112 bytes each after the 4-byte size word, and entry n describes slot 32 + n.
    const size_t entry = 16 + 4 + 112; // IP device entry 1 describes slot 33
    ExpectFields(a, {{"size word", 16, Be32(4744)},
                     {"unused entry", 16 + 4, std::vector<BYTE>(112, 0)},
                     {"enabled", entry, Be32(1)},
                     {"user", entry + 4, user},
                     {"password", entry + 36, std::vector<BYTE>(16, 0)},
                     {"address", entry + 52, {3, 2, 1, 10}},
                     {"port", entry + 76, {0x1F, 0x40}},
                     {"analog bits", 16 + 3588, {0x03, 0, 0, 0}},
                     {"IP channel", 16 + 3592 + 36, {1, 2, 1, 0}}});
    // The word sent is the block's size, which must be exactly the table's 4744.
    EXPECT_EQ(Ask(port_, BuildRequest(0x110151, 0x7F000001, uid_, {4744})), status::Ok);
    EXPECT_EQ(Ask(port_, BuildRequest(0x110151, 0x7F000001, uid_, {4740})), status::BadSize);
}

// The IP-channel table written one slot at a time through the SDK: cameras are added and removed
// through the engine, and what the table then says is what the SDK reads back.
TEST_F(ConfigTest, IpChannelsWrittenThroughTheSdk) {
    OMBRA_Init();
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login("127.0.0.1", static_cast<uint16_t>(port_), "admin", "80613", &info);
    ASSERT_GE(login, 0);
    // Nothing listens on these ports: the camera is added without a login, as the camera page does.
    OMBRA_IPCHANNEL camera{1, 2, 1, "127.0.0.1", "cam", "pw"};
    OMBRA_IPPARACFG cfg{};
    const auto read = [&] { return OMBRA_GetIPParaConfig(login, &cfg) != 0; };

    ASSERT_TRUE(OMBRA_SetIPChannel(login, 5, &camera)) << OMBRA_GetLastError();
    // The SDK counts IP slots from 0, behind the 32 analog ones: its slot 5 is device slot 37.
    const NvrDevSlot& dev = theApp.m_Dev[37];
    EXPECT_TRUE(dev.IsUsed);
    EXPECT_STREQ(dev.DevIP, "127.0.0.1");
    EXPECT_EQ(dev.ServPort, 1);
    EXPECT_STREQ(dev.cPassword, "pw");
    // The camera's channel 2 is stored counting from 0.
    EXPECT_EQ(dev.Camera.CameraIndex, 1);
    ASSERT_TRUE(read());
    EXPECT_TRUE(cfg.digital[5].enabled);
    EXPECT_STREQ(cfg.digital[5].address, "127.0.0.1");
    EXPECT_EQ(cfg.digital[5].port, 1);
    EXPECT_STREQ(cfg.digital[5].user, "cam");
    // Blank when read back, though the slot holds "pw".
    EXPECT_STREQ(cfg.digital[5].password, "");
    EXPECT_TRUE(cfg.digital[1].enabled); // the fixture's slot 33
    EXPECT_EQ(std::vector<uint8_t>(cfg.analogEnabled, cfg.analogEnabled + 3),
              (std::vector<uint8_t>{1, 1, 0}));

    // Moving the camera needs its password again: without one the slot stays where it was, so the
    // stored password never goes to a host the client names.
    camera.password[0] = 0;
    // Changes the port alone, then the address alone: either one counts as a move.
    for (auto move : {std::pair<const char*, uint16_t>{"127.0.0.1", 2}, {"127.0.0.2", 1}}) {
        std::strcpy(camera.address, move.first);
        camera.port = move.second;
        EXPECT_FALSE(OMBRA_SetIPChannel(login, 5, &camera)) << move.first << ":" << move.second;
        EXPECT_EQ(OMBRA_GetLastError(), OMBRA_PARAMETER_ERROR);
        EXPECT_STREQ(dev.DevIP, "127.0.0.1");
        EXPECT_EQ(dev.ServPort, 1);
    }
    // Another channel at the same place keeps the slot's password; a move with it is taken.
    std::strcpy(camera.address, "127.0.0.1");
    camera.port = 1;
    camera.channel = 1;
    ASSERT_TRUE(OMBRA_SetIPChannel(login, 5, &camera));
    EXPECT_STREQ(dev.cPassword, "pw");
    EXPECT_EQ(dev.Camera.CameraIndex, 0);
    camera.port = 2;
    std::strcpy(camera.password, "pw2");
    ASSERT_TRUE(OMBRA_SetIPChannel(login, 5, &camera));
    EXPECT_EQ(dev.ServPort, 2);
    EXPECT_STREQ(dev.cPassword, "pw2");
    camera.password[0] = 0;

    // Refusals change nothing.
    struct Refused {
        const char* what;
        int slot;
        OMBRA_IPCHANNEL camera;
        uint32_t error;
    } refused[] = {
        {"slot out of range", 32, camera, OMBRA_CHANNEL_ERROR},
        {"port 0", 5, {1, 1, 0, "127.0.0.1", "cam", ""}, OMBRA_PARAMETER_ERROR},
        {"address", 5, {1, 1, 1, "camera.local", "cam", ""}, OMBRA_PARAMETER_ERROR},
        {"no user", 5, {1, 1, 1, "127.0.0.1", "", ""}, OMBRA_PARAMETER_ERROR},
        {"channel 0", 5, {1, 0, 1, "127.0.0.1", "cam", ""}, OMBRA_PARAMETER_ERROR},
    };
    for (Refused& r : refused) {
        EXPECT_FALSE(OMBRA_SetIPChannel(login, r.slot, &r.camera)) << r.what;
        EXPECT_EQ(OMBRA_GetLastError(), r.error) << r.what;
        // Still the port of the last accepted move, so the refused request did not reach the slot.
        EXPECT_EQ(dev.ServPort, 2) << r.what;
    }
    // Sent without the SDK: the viewer's request has the full size and fails on the right alone,
    // the administrator's has no block and fails on its size.
    EXPECT_EQ(Ask(port_, BuildRequest(cmd::ExtSetIpChannel, 0x7F000001, viewer_, {5, 0}, kIpChannelSetSize)),
              status::NoRight);
    EXPECT_EQ(Ask(port_, BuildRequest(cmd::ExtSetIpChannel, 0x7F000001, uid_, {5, 0})), status::BadSize);
    EXPECT_TRUE(dev.IsUsed);

    // Emptying the slot removes the camera.
    ASSERT_TRUE(OMBRA_SetIPChannel(login, 5, nullptr));
    EXPECT_FALSE(dev.IsUsed);
    ASSERT_TRUE(read());
    EXPECT_FALSE(cfg.digital[5].enabled);

    char names[4][16] = {};
    uint32_t numbers[4] = {}, count = 0;
    ASSERT_TRUE(OMBRA_GetIPCProtocolList(login, names, numbers, 4, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(names[0], "Ombra");
    OMBRA_Logout(login);
}

// A slot pointed at a host that takes the connection and never answers: while the station logs in
// there, every configuration reader goes on; the camera is added (without a login) once the login
// fails.
TEST_F(ConfigTest, AnIpChannelOnASilentHostKeepsNoConfigurationReaderWaiting) {
    tavo::test::SilentHost host("127.0.0.1");
    ASSERT_GT(host.port, 0);
    OMBRA_Init();
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login("127.0.0.1", static_cast<uint16_t>(port_), "admin", "80613", &info);
    ASSERT_GE(login, 0);
    OMBRA_IPCHANNEL camera{1, 1, static_cast<uint16_t>(host.port), "127.0.0.1", "cam", "pw"};
    const NvrDevSlot& dev = theApp.m_Dev[38];
    // The call does not return until the station's login to the host has ended, so it runs on its
    // own thread while this one tries the lock.
    std::thread client([&] { EXPECT_TRUE(OMBRA_SetIPChannel(login, 6, &camera)) << OMBRA_GetLastError(); });
    const bool loggingIn = host.WaitForRequest();
    if (loggingIn) {
        // If the login were made under this lock, the line would wait until the camera had been
        // added and find IsUsed set. The lock is released at the end of the block, before the
        // join, because the client's call may need it to finish.
        CheckedAutoLock reader(ConfigOwner().Lock());
        EXPECT_FALSE(dev.IsUsed) << "the configuration lock was held over the device's login";
    }
    // Makes the pending login fail, which lets the client's call go on.
    host.DropConnections();
    // Joined before the ASSERT below: leaving the test with the thread still joinable would
    // terminate the program.
    client.join();
    ASSERT_TRUE(loggingIn);
    EXPECT_TRUE(dev.IsUsed);
    EXPECT_EQ(dev.ServPort, host.port);
    OMBRA_Logout(login);
}

} // namespace

// The database refuses the change: the client hears of it, and memory keeps what the database has.
TEST_F(ConfigTest, ARefusedSaveAnswersAFailureAndChangesNothing) {
    ASSERT_TRUE(db_.Ready());
    // The three values are put in memory only and differ from those sent later, so a change made
    // ahead of the failed save would show.
    theApp.m_Dev[0].Camera.Param.Compress.Main.Resolution = 7;
    theApp.m_Dev[0].Camera.Param.RecSched.PreRecordTime = 12;
    theApp.m_Dev[0].Camera.Param.CameraView.Brightness = 33;
    // Lasts to the end of the test, so each of the three sets below meets a refusal.
    tavo::test::RefusedWrites refused({"Compress", "RecSchedule", "CameraView"});
    ASSERT_TRUE(refused.Active());
    auto compression = Get(0x110040, {1});
    ASSERT_EQ(compression.size(), 132u);
    std::vector<BYTE> block(compression.begin() + 16, compression.end());
    // A block just read, with only the resolution changed, so the save is the one thing left to
    // fail.
    block[4 + 1] = 19;
    EXPECT_EQ(Set(0x110041, 1, block), status::SaveFailed);
    EXPECT_EQ(theApp.m_Dev[0].Camera.Param.Compress.Main.Resolution, 7);
    auto schedule = Get(0x110020, {1});
    ASSERT_EQ(schedule.size(), 524u);
    block.assign(schedule.begin() + 16, schedule.end());
    PutBE32(block.data() + 488, 9);
    EXPECT_EQ(Set(0x110021, 1, block), status::SaveFailed);
    // Still 12, not the 10 that a code can carry: even the rounding has not reached memory.
    EXPECT_EQ(theApp.m_Dev[0].Camera.Param.RecSched.PreRecordTime, 12);
    // The word would set brightness 10; the 33 in memory has to stay.
    EXPECT_EQ(Ask(port_, BuildRequest(cmd::ColourSet, 0x7F000001, uid_, {1, 0x0A506480})),
              status::SaveFailed);
    EXPECT_EQ(theApp.m_Dev[0].Camera.Param.CameraView.Brightness, 33);
}
