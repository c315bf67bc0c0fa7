/*
 * Drives the remote configuration server through its wire protocol and checks what each command
 * leaves behind. Most tests prepare the global `theApp`, the accounts in `users_` or both, send a
 * framed request with `Ask`, which logs in and makes one exchange, and then compare the reply with
 * memory, the database tables and the messages, pushes and log entries collected in `host_`. That
 * state is shared within a test, so many case tables depend on their order: a command that is
 * accepted changes what the next one meets. Refused commands are checked twice, for their result
 * code and for having changed nothing beyond what the test expects to be kept.
 */
#include "remotecfg_harness.h"
#include "engine/config_owner.h"

#include "db/database.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

using namespace rcfg;

namespace {

// Each int is cut to its low byte, so the values given must lie in 0..255 to mean what they say.
std::vector<BYTE> Bytes(std::initializer_list<int> b) {
    return std::vector<BYTE>(b.begin(), b.end());
}
// The text is padded with zeros to `width`, so a comparison also proves that nothing follows the
// text in its field. The text must not be longer than `width`; at exactly `width` the result has
// no terminator.
std::vector<BYTE> TextBytes(const char* text, size_t width) {
    std::vector<BYTE> out(width, 0);
    std::memcpy(out.data(), text, std::strlen(text));
    return out;
}

// The mail record saved at once by a remote client and by the mail page, with a reader copying it
// under the configuration lock (run under ThreadSanitizer by scripts/test): every copy is one that a
// writer saved whole.
TEST_F(RemoteCfgTest, RemoteAndPageWritersAndAReaderSeeWholeRecords) {
    // Both fields get the same text. A copy in which they differ can therefore only be a mix of
    // two saves, which is what the reader looks for.
    auto mailOf = [](const char* who) {
        MailInfoRecord m = theApp.m_Mail;
        std::strcpy(m.SMTPAdr, who);
        std::strcpy(m.Mailfrom, who);
        return m;
    };
    // The first save makes the two fields equal before the reader starts, so its first copy
    // already meets the condition it checks.
    ASSERT_EQ(ConfigOwner().SetMail(mailOf("start")), ConfigStatus::Ok);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            MailInfoRecord copy;
            {
                // The inner block holds the lock for the copy alone. The comparison works on the
                // private copy after the lock is released and so does not hold up the writers.
                CheckedAutoLock lock(ConfigOwner().Lock());
                copy = theApp.m_Mail;
            }
            EXPECT_STREQ(copy.SMTPAdr, copy.Mailfrom);
        }
    });
    // This thread saves straight through the configuration owner, as a local page does, while the
    // main thread saves the same record through the socket. The two paths meet at the record.
    std::thread page([&] {
        const MailInfoRecord m = mailOf("page");
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(ConfigOwner().SetMail(m), ConfigStatus::Ok);
    });
    CfgMailRecord remote;
    std::strcpy(remote.SMTPAdr, "remote");
    std::strcpy(remote.Mailfrom, "remote");
    // Twenty exchanges, each with a connection and login of its own, because the server serves one
    // request per connection.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Ask(port_, Request(CFG_SET_MAIL, Body(&remote))).Result(), static_cast<DWORD>(CFG_OK));
    // The order matters: the page writer is waited for first and the reader is told to stop after
    // that, so the reader keeps copying for as long as either writer is saving.
    page.join();
    stop = true;
    reader.join();
}

} // namespace

// Reply bytes at the offsets the protocol fixes (16 = after the reply header), for application
// values set beforehand.
TEST_F(RemoteCfgTest, GetRepliesCarryTheFieldsAtTheirOffsets) {
    // The test fills application values in memory, fetches the records and compares byte ranges of
    // the raw replies. It does not go through the record types, so a shifted field shows even when
    // client and server share the same wrong layout.
    AddCamera(3, "10.1.2.3", 8000, "cam3");
    NvrDevSlot& d = theApp.m_Dev[3];
    d.IsDisabled = 1;
    ChanParam& p = d.Camera.Param;
    // Four different bytes make the byte order visible: the number must arrive as 1, 2, 3, 4 at
    // `base + 0`, high byte first. Several values below are chosen the same way.
    p.CameraView.EnableHide = 0x01020304;
    p.CameraView.HideArea[1].Top = 0x0A0B;
    p.CameraView.VideoFormat = 1;
    p.CameraView.Brightness = 0x55;
    p.CameraView.OsdTopLeftY = 0x1234;
    p.RecSched.IsRecord = 1;
    // Day 1, segment 2 is entry 8 + 2 = 10 of a plan with eight segments a day. At 8 bytes a
    // segment it starts 80 bytes into the plan, which itself begins at `rec + 8`, and the type is
    // 4 bytes further on.
    p.RecSched.Sched[1][2].RecType = 8;
    p.RecSched.Sched[1][2].Reserved[0] = 9; // not carried
    // The size kept in memory is not sent: the table expects four zero bytes at `comp + 0`, and a
    // non-zero value here is what makes that check mean something.
    p.Compress.dwSize = 52;
    p.Compress.Main.VideoBitrate = 0x80080000;
    p.Compress.Main.IntervalFrameI = 0x0102;
    p.Compress.Evt.VideoBitrate = 0x11223344;
    p.Compress.recCustom = 1;
    p.PTZSerial.Type = 8;
    p.PTZSerial.Baudrate = 9;
    p.MoveDetect.Sensitivity = 4;
    // Areas take 8 bytes each on the wire, so area 2 begins at `mot + 12 + 16`, and its `Right` is
    // the third 16-bit value, 4 bytes in.
    p.MoveDetect.Area[2].Right = 0x0304;
    p.MoveDetect.Trig.HandleType = 0x101;
    // This field and the reserved word set below lie next to each other on the wire. The table
    // reads them together as FF FF 00 00, which shows that the first is carried and the second is
    // blanked.
    p.MoveDetect.Trig.RelayOutTime = 0xFFFF;
    p.MoveDetect.Trig.Reserved0 = 0x7777; // not carried
    // The last entry of a table of 16-bit values: 63 * 2 = 126 bytes after its start at linkage
    // offset 312. It ends at 440, where `BackToPreset` begins.
    p.MoveDetect.Trig.PresetRemainTime[63] = 0x0506;
    p.MoveDetect.Trig.BackToPreset[5] = 7;
    p.VLDetect.Trig.RecordChannel[1] = 1u << 8; // camera 40
    p.ShelterDetect.HideAlarmAreaHeight = 0x0708;
    // The device reply has a bitmap of the cameras in use at body offset 696. Slot 3 gives bit 3
    // of the first word (8), and slot 40 = 32 + 8 gives bit 8 of the second (0x100).
    theApp.m_Dev[40].IsUsed = 1;
    std::strcpy(theApp.m_NetParam.DvrName, "station");
    theApp.m_SysParam.urgentRecTime = 60;
    theApp.m_SysParam.LogSaveDays = 90;
    // The stored passwords in this test are not empty on purpose. The zeros expected at their
    // places in the replies then prove that they are withheld, not just unset.
    std::strcpy(theApp.m_SysParam.OSpassword, "secret");
    theApp.m_Sensor[5].IsUsed = 1;
    theApp.m_Sensor[5].Mode = 1;
    theApp.m_Sensor[5].Enable = 1;
    std::strcpy(theApp.m_Sensor[5].SensorName, "door");
    theApp.m_Sensor[5].Trig.HandleType = LINK_UPLOAD;
    // Input 70 = 2 * 32 + 6 falls in the third word of the input bitmap. That word is at body
    // offset 712 and must hold 0x40.
    theApp.m_Sensor[70].IsUsed = 1;
    theApp.m_Relay[3].IsUsed = 1;
    theApp.m_Relay[3].Mode = 2;
    std::strcpy(theApp.m_Relay[3].RelayName, "siren");
    // 8001 is 0x1F41, and the reply must show 00 00 1F 41: the port travels as a 32-bit number.
    // The DDNS port set below is 16 bits wide, so 8053 arrives as the two bytes 1F 75.
    theApp.m_NetParam.ClientPort = 8001;
    theApp.m_NetParam.AlarmIP = 0xC0A80114;
    theApp.m_NetParam.CheckTime = 3;
    theApp.m_Ddns.dnsPort = 8053;
    std::strcpy(theApp.m_Ddns.dnsPassword, "ddnspw");
    std::strcpy(theApp.m_Mail.Mailpassword, "smtppw");
    theApp.m_Mail.SMTPPort = 587;
    theApp.m_Excpt[1].Enable = 1;
    theApp.m_Excpt[1].Trig.AudioIndex = 2;
    // The reply keeps this as one 32-bit value after the 16-bit `AudioIndex`, hence 00 02 FF FF 07
    // 03 at record offset 50.
    theApp.m_Excpt[1].Trig.PopChan = 0xFFFF0703; // slots 3 and 7
    theApp.m_Excpt[1].Trig.RelayOutTime = 30;
    theApp.m_SchedTemplate[2].TemplateID = 2;
    theApp.m_SchedTemplate[2].PostRecordTime = 9;
    // Rights of 1020 are 0x3FC, which the table expects as 00 00 03 FC in the second user row.
    NvrUserRecord op = Account(1, "op", "oppw", 1, 1020);
    op.IPAddr = 0xC0A80114;
    // The list replaces the fixture's accounts. The administrator has to stay in it, since `Ask`
    // logs in with that account by default, and it comes first so that the operator is row 1 of
    // the reply.
    users_.SetUserList({Account(0, "admin", "80613", 0, 0xFFFFFFFFu), op});

    struct Golden {
        DWORD command;
        // In this table -2 marks a command that takes no index; such a get is sent with index 0.
        long index;
        // Counted from the first byte of the reply, so the 16-byte header is included.
        size_t offset;
        std::vector<BYTE> bytes;
    };
    // Starts of the parts of a camera record, after the header and the 4-byte camera index. The
    // sizes can be checked against each other: a linkage takes 568 bytes, so motion is 76 + 568 =
    // 644 (712 to 1356), video loss 8 + 568 = 576 (1356 to 1932) and tamper 16 + 568 = 584.
    // Together with the header that makes the 2532 bytes of a camera reply.
    const size_t cam = 16, base = cam + 4, rec = cam + 180, comp = cam + 644, ptz = cam + 696,
                 mot = cam + 712, vl = cam + 1356, tam = cam + 1932;
    // The rows follow the wire layout, so a change to a record's layout has to be made here by
    // hand. Rows for unused entries count too: output row 4 still carries its index, and an unused
    // user row has FF FF as its id.
    const Golden table[] = {
        {CFG_GET_CAMERA, 3, cam, Bytes({0, 0, 0, 3})},
        {CFG_GET_CAMERA, 3, base + 0, Bytes({1, 2, 3, 4})},
        {CFG_GET_CAMERA, 3, base + 14, Bytes({0x0A, 0x0B})},
        {CFG_GET_CAMERA, 3, base + 44, Bytes({0, 0, 0, 1})},
        {CFG_GET_CAMERA, 3, base + 48, Bytes({0x55})},
        {CFG_GET_CAMERA, 3, base + 54, Bytes({0x12, 0x34})},
        {CFG_GET_CAMERA, 3, base + 60, TextBytes("cam3", 32)},
        {CFG_GET_CAMERA, 3, base + 92, Bytes({0, 1, 1, 0})},
        {CFG_GET_CAMERA, 3, base + 96, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {CFG_GET_CAMERA, 3, base + 100, TextBytes("admin", 32)},
        {CFG_GET_CAMERA, 3, base + 132, std::vector<BYTE>(32, 0)}, // the device password stays home
        {CFG_GET_CAMERA, 3, base + 164, Bytes({3, 2, 1, 10, 0, 0, 0x1F, 0x40})},
        {CFG_GET_CAMERA, 3, rec + 0, Bytes({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF})},
        {CFG_GET_CAMERA, 3, rec + 8 + (8 + 2) * 8 + 4, Bytes({8, 0})},
        {CFG_GET_CAMERA, 3, rec + 456, Bytes({0, 0, 0, 5, 0, 0, 0, 3})},
        {CFG_GET_CAMERA, 3, comp + 0, Bytes({0, 0, 0, 0})},
        {CFG_GET_CAMERA, 3, comp + 8, Bytes({0x80, 0x08, 0, 0})},
        {CFG_GET_CAMERA, 3, comp + 16, Bytes({1, 2})},
        {CFG_GET_CAMERA, 3, comp + 40, Bytes({0x11, 0x22, 0x33, 0x44})},
        {CFG_GET_CAMERA, 3, comp + 48, Bytes({1})},
        {CFG_GET_CAMERA, 3, ptz + 3, Bytes({8})},
        {CFG_GET_CAMERA, 3, ptz + 8, Bytes({9})},
        {CFG_GET_CAMERA, 3, mot + 4, Bytes({4})},
        {CFG_GET_CAMERA, 3, mot + 8, Bytes({0, 0, 0, 3})},
        {CFG_GET_CAMERA, 3, mot + 12 + 16 + 4, Bytes({3, 4})},
        {CFG_GET_CAMERA, 3, mot + 76 + 4, Bytes({0, 0, 1, 1})},
        {CFG_GET_CAMERA, 3, mot + 76 + 240, Bytes({0xFF, 0xFF, 0, 0})},
        {CFG_GET_CAMERA, 3, mot + 76 + 312 + 126, Bytes({5, 6})},
        {CFG_GET_CAMERA, 3, mot + 76 + 440 + 5, Bytes({7})},
        {CFG_GET_CAMERA, 3, vl + 8 + 248, Bytes({0, 0, 1, 0})},
        {CFG_GET_CAMERA, 3, tam + 10, Bytes({7, 8, 0, 0, 0, 4})},
        {CFG_GET_DEVICE, -2, 16, TextBytes("station", 32)},
        {CFG_GET_DEVICE, -2, 16 + 96, Bytes({0, 0, 0, 60, 2, 2, 1})},
        {CFG_GET_DEVICE, -2, 16 + 106, Bytes({0, 90})},
        {CFG_GET_DEVICE, -2, 16 + 148, std::vector<BYTE>(32, 0)},
        {CFG_GET_DEVICE, -2, 16 + 696, Bytes({0, 0, 0, 8, 0, 0, 1, 0})},
        {CFG_GET_DEVICE, -2, 16 + 712, Bytes({0, 0, 0, 0x40})},
        {CFG_GET_NETWORK, -2, 16 + 32, Bytes({0, 0, 0x1F, 0x41})},
        {CFG_GET_NETWORK, -2, 16 + 40, Bytes({0xC0, 0xA8, 1, 0x14})},
        {CFG_GET_NETWORK, -2, 16 + 48, Bytes({3})},
        {CFG_GET_NETWORK, -2, 16 + 58, Bytes({0x1F, 0x75})},
        {CFG_GET_NETWORK, -2, 16 + 92, std::vector<BYTE>(16, 0)},
        {CFG_GET_USERS, -2, 16 + 144, Bytes({0, 1, 1, 0})},
        {CFG_GET_USERS, -2, 16 + 144 + 36, std::vector<BYTE>(16, 0)},
        {CFG_GET_USERS, -2, 16 + 144 + 52, Bytes({0xC0, 0xA8, 1, 0x14})},
        {CFG_GET_USERS, -2, 16 + 144 + 128, Bytes({0, 0, 3, 0xFC})},
        {CFG_GET_USERS, -2, 16 + 2 * 144, Bytes({0xFF, 0xFF, 0, 0})},
        {CFG_GET_MAIL, -2, 16 + 768, std::vector<BYTE>(64, 0)},
        {CFG_GET_MAIL, -2, 16 + 1344, Bytes({0, 0, 2, 0x4B})},
        {CFG_GET_ALARM_IN, 5, 16, Bytes({0, 0, 0, 5, 1, 1, 1, 0, 'd', 'o', 'o', 'r', 0})},
        {CFG_GET_ALARM_IN, 5, 16 + 40 + 4, Bytes({0, 0, 1, 0})},
        {CFG_GET_ALARM_OUTS, -2, 16 + 3 * 40, Bytes({0, 0, 0, 3, 2, 1, 0, 0, 's', 'i', 'r', 'e', 'n', 0})},
        {CFG_GET_ALARM_OUTS, -2, 16 + 4 * 40, Bytes({0, 0, 0, 4, 0, 0})},
        {CFG_GET_EXCEPTIONS, -2, 16 + 92 + 32, Bytes({0, 0, 0, 1})},
        {CFG_GET_EXCEPTIONS, -2, 16 + 92 + 50, Bytes({0, 2, 0xFF, 0xFF, 7, 3})},
        {CFG_GET_EXCEPTIONS, -2, 16 + 92 + 88, Bytes({0, 30})},
        {CFG_GET_REC_TEMPLATES, -2, 16 + 2 * 492, Bytes({0, 0, 0, 2})},
        {CFG_GET_REC_TEMPLATES, -2, 16 + 2 * 492 + 484, Bytes({0, 0, 0, 9})},
    };
    // One reply is kept for each command and index, and all rows for that pair are checked against
    // it. This is also why the camera get leaves a single log entry although many rows name it.
    std::map<std::pair<DWORD, long>, Exchange> replies;
    for (const Golden& g : table) {
        auto key = std::make_pair(g.command, g.index);
        if (!replies.count(key))
            replies[key] = Ask(port_, Request(g.command, {}, g.index == -2 ? 0 : g.index));
        // A map element stays where it is when others are added, and no reply is changed after it
        // is stored, so a reference is enough.
        const Exchange& e = replies[key];
        ASSERT_EQ(e.Result(), static_cast<DWORD>(CFG_OK)) << std::hex << g.command;
        // The length written in the reply header must agree with the number of bytes that really
        // came.
        ASSERT_EQ(e.Length(), e.reply.size());
        // This has to stop the test, not merely report: the comparison below forms iterators up to
        // this end, which would lie outside a shorter reply.
        ASSERT_GE(e.reply.size(), g.offset + g.bytes.size());
        EXPECT_EQ(std::vector<BYTE>(e.reply.begin() + g.offset, e.reply.begin() + g.offset + g.bytes.size()),
                  g.bytes)
            << std::hex << g.command << std::dec << " @" << g.offset;
    }
    // The camera get leaves a remote-operation log entry with the socket's peer.
    ASSERT_EQ(host_.logs.size(), 1u);
    // The index is usable because the assertion above has ended the test unless there is exactly
    // one entry.
    EXPECT_EQ(host_.logs[0].SubLogType, 118);
    EXPECT_STREQ(host_.logs[0].IPAdress, "127.0.0.1");
    EXPECT_STREQ(host_.logs[0].Operator, "admin");
}

// Each case pairs a request with the expected result and reply size. A request refused as
// malformed gets the bare 16-byte header. A get with a bad index still carries its full record,
// 2532 bytes for a camera and 624 for an alarm input, and a set is answered with the header
// whatever its result.
TEST_F(RemoteCfgTest, ResultsForBadRequestsIndexesAndRights) {
    AddCamera(3, "10.0.0.3");
    AddCamera(20, "10.0.0.20"); // in use but beyond the 16 channels
    AddCamera(6, "10.0.0.6");
    // A disabled channel is treated differently by command: its compression cannot be set, while
    // its recording schedule can. The table has a case for both.
    theApp.m_Dev[6].IsDisabled = 1;
    // The input is in use on the station, so the refusal of the alarm input case comes from the
    // valid byte in the client's record and not from the slot.
    theApp.m_Sensor[4].IsUsed = 1;
    CfgCamMotion motion;
    CfgCamCompress compress;
    CfgCamRecord record;
    CfgAlarmInRecord input;
    input.Index = 4; // valid byte 0
    // The last mail field, the port, starts at body offset 1344 and is 4 bytes long, so the whole
    // record needs 1348 bytes and this body is one short.
    std::vector<BYTE> shortMail = Request(CFG_SET_MAIL, std::vector<BYTE>(1347));
    // A get without a body, brought to 55 bytes, which is too short to be accepted as a request.
    std::vector<BYTE> header55 = Request(CFG_GET_DEVICE);
    header55.resize(55);
    struct {
        const char* what;
        std::vector<BYTE> request;
        const char* user;
        DWORD result;
        // Compared with the bytes received and with the length in the header, so the two cannot
        // drift apart unnoticed.
        size_t size;
    } cases[] = {
        {"55 bytes", header55, "admin", CFG_BAD_REQUEST, 16},
        {"unknown command", Request(0x2009, {}, 3), "admin", CFG_BAD_REQUEST, 16},
        {"short set", shortMail, "admin", CFG_BAD_REQUEST, 16},
        {"camera -1", Request(CFG_GET_CAMERA, {}, -1), "admin", CFG_BAD_CAMERA, 2532},
        {"camera 64", Request(CFG_GET_CAMERA, {}, 64), "admin", CFG_BAD_CAMERA, 2532},
        {"camera past the channels", Request(CFG_GET_CAMERA, {}, 20), "admin", CFG_BAD_CAMERA, 2532},
        {"camera 3", Request(CFG_GET_CAMERA, {}, 3), "admin", CFG_OK, 2532},
        {"motion of an unused slot", Request(CFG_SET_CAM_MOTION, Body(&motion), 9), "admin", CFG_BAD_CAMERA,
         16},
        {"no right beats a bad index", Request(CFG_SET_CAM_MOTION, Body(&motion), 9), "viewer", CFG_NO_RIGHT,
         16},
        {"compression of a disabled channel", Request(CFG_SET_CAM_COMPRESS, Body(&compress), 6), "admin",
         CFG_BAD_CAMERA, 16},
        {"schedule of a disabled channel", Request(CFG_SET_CAM_RECORD, Body(&record), 6), "admin", CFG_OK,
         16},
        {"alarm input 96", Request(CFG_GET_ALARM_IN, {}, 96), "admin", CFG_BAD_ALARM_IN, 624},
        {"alarm input not valid", Request(CFG_SET_ALARM_IN, Body(&input)), "admin", CFG_BAD_ALARM_IN, 16},
    };
    for (const auto& c : cases) {
        // The viewer cannot log in: its request as on a connection whose account lost the right.
        Exchange e = std::string(c.user) == "admin" ? Ask(port_, c.request) : Handle(1, c.request);
        EXPECT_EQ(e.Result(), c.result) << c.what;
        EXPECT_EQ(e.reply.size(), c.size) << c.what;
        EXPECT_EQ(e.Length(), c.size) << c.what;
    }
    // A bad camera get echoes the index and carries the records' defaults.
    Exchange bad = Ask(port_, Request(CFG_GET_CAMERA, {}, 64));
    CfgCameraRecord r;
    Decode(bad.reply, &r);
    EXPECT_EQ(r.Channel, 64u);
    EXPECT_EQ(r.Record.UseTemplete, -1);
    EXPECT_EQ(r.Motion.type, 3u);
    // The reserved command: no reply at all.
    Exchange reserved = Ask(port_, Request(CFG_CAM_RESERVED, {}, 3));
    // The login status shows that the exchange got as far as the command. The silence is then the
    // command's own: the reply length stays 0, and `ServeConnection` sends no frame for that.
    EXPECT_EQ(reserved.login, 1u);
    EXPECT_FALSE(reserved.answered);
}

// The first part sends user tables that break one rule each and checks that the manager keeps its
// three accounts. The second part sends a good table and follows it into the database, a login and
// the page message.
TEST_F(RemoteCfgTest, UserListGuard) {
    // Sixteen rows is the fixed size of the table on the wire. A row is unused when its id is
    // 0xFFFF, so the id is set after the clearing, which would otherwise leave sixteen rows
    // claiming id 0.
    auto table = [] {
        std::vector<CfgUserRecord> t(16);
        for (auto& u : t) {
            std::memset(static_cast<void*>(&u), 0, sizeof u);
            u.UserID = 0xFFFF;
        }
        return t;
    };
    // With the password left out, its field is sent as zeros, which the server takes as a wish to
    // keep the stored one.
    auto user = [](WORD id, const char* name, BYTE type, const char* password = "") {
        CfgUserRecord u;
        u.UserID = id;
        u.UserType = type;
        std::strcpy(u.cUserName, name);
        std::strcpy(u.cPassword, password);
        return u;
    };
    struct {
        const char* what;
        std::vector<CfgUserRecord> rows;
        DWORD result;
    } cases[] = {
        {"all empty", table(), CFG_BAD_REQUEST},
        {"no administrator",
         [&] {
             // Type 0 is the administrator and type 1 an operator. This table has a single
             // operator and so would leave nobody in charge.
             auto t = table();
             t[0] = user(1, "a", 1, "x");
             return t;
         }(),
         CFG_BAD_REQUEST},
        {"id 0 not an administrator",
         [&] {
             // Id 0 belongs to the built-in administrator, and type 1 would make it an operator.
             auto t = table();
             t[0] = user(0, "a", 1, "x");
             return t;
         }(),
         CFG_BAD_REQUEST},
        {"duplicate id",
         [&] {
             auto t = table();
             // The two rows have different names and types, so the repeated id is what they have
             // in common.
             t[0] = user(0, "a", 0, "x");
             t[1] = user(0, "b", 1, "y");
             return t;
         }(),
         CFG_BAD_REQUEST},
        {"duplicate name",
         [&] {
             auto t = table();
             // Here the ids differ and the name repeats.
             t[0] = user(0, "a", 0, "x");
             t[1] = user(1, "a", 1, "y");
             return t;
         }(),
         CFG_BAD_REQUEST},
        {"empty name",
         [&] {
             auto t = table();
             t[0] = user(0, "a", 0, "x");
             t[1] = user(1, "", 1, "y");
             return t;
         }(),
         CFG_BAD_REQUEST},
        {"id 16",
         [&] {
             auto t = table();
             t[0] = user(0, "a", 0, "x");
             // Row 1 has its own name, an operator's type and a password. The id 16 is what this
             // case puts in question.
             t[1] = user(16, "b", 1, "y");
             return t;
         }(),
         CFG_BAD_REQUEST},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(port_, Request(CFG_SET_USERS, Body(c.rows.data(), 16))).Result(), c.result) << c.what;
        // The manager is asked again after each refusal. Three accounts, the fixture's own, must
        // remain, although these tables name at most two.
        std::vector<NvrUserRecord> list;
        users_.GetUserList(list);
        EXPECT_EQ(list.size(), 3u) << c.what;
    }
    // A good list: the administrator keeps the stored password (sent as zeros), the new user gets
    // hers; the list is in the manager and in the database, and the Users page is told.
    auto rows = table();
    rows[0] = user(0, "admin", 0);
    std::vector<NvrUserRecord> before;
    users_.GetUserList(before);
    std::memcpy(rows[0].NVRRight, before[0].NVRRight, sizeof rows[0].NVRRight); // never fewer rights
    // Ids need not follow each other; 5 directly after 0 is accepted.
    rows[1] = user(5, "night", 1, "moon");
    rows[1].NVRRight[4][0] = 1u << 12; // the configuration right, to log in here
    ASSERT_EQ(Ask(port_, Request(CFG_SET_USERS, Body(rows.data(), 16))).Result(), static_cast<DWORD>(CFG_OK));
    std::vector<NvrUserRecord> stored;
    g_NvrDatabase.GetNVRUserInfo(stored);
    // The table sent replaces the whole list: the two fixture accounts it does not mention are
    // gone, and two remain.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_STREQ(stored[0].cPassword, "80613");
    EXPECT_STREQ(stored[1].cUserName, "night");
    EXPECT_STREQ(stored[1].cPassword, "moon");
    // A working login shows more than the stored row does. The manager must know the account and
    // its password, and the right must have arrived, because `Login` refuses an account that may
    // not configure.
    EXPECT_EQ(Ask(port_, Request(CFG_GET_DEVICE), "night", "moon").login, 1u);
    // `back()` on an empty list is undefined, so the test must end here if no page was told.
    ASSERT_FALSE(host_.pages.empty());
    EXPECT_EQ(host_.pages.back().first, static_cast<UINT>(WM_CFG_USERS_CHANGED));
}

// Goes through the main set commands in turn and follows each one to its ends: the value in
// memory, the row in the database, the push to the device and the message to a page. The steps
// build on each other, since the cameras keep what earlier commands gave them.
TEST_F(RemoteCfgTest, SetsWriteSavePushAndNotify) {
    // Cameras 3 and 4 have the same address and port and so count as one device. Camera 5 differs
    // in its address and serves as the one that must stay untouched.
    AddCamera(3, "10.0.0.3", 8000, "a");
    AddCamera(4, "10.0.0.3", 8000, "b"); // the same device
    AddCamera(5, "10.0.0.5", 8000, "c");
    // Compression: in memory, in the table, pushed as kind 4.
    CfgCamCompress compress;
    compress.Main.VideoBitrate = 0x80100000;
    compress.Main.Resolution = 3;
    ASSERT_EQ(Ask(port_, Request(CFG_SET_CAM_COMPRESS, Body(&compress), 3)).Result(),
              static_cast<DWORD>(CFG_OK));
    // Memory is checked here and the table below, because either could be updated without the
    // other.
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.Compress.Main.VideoBitrate, 0x80100000u);
    CompressInfo saved;
    ASSERT_GE(g_NvrDatabase.GetNVRCompress(3, 0, saved), 0);
    EXPECT_EQ(saved.Main.Resolution, 3);
    // One accepted set gives one push. The assertion also makes the access to the first element
    // valid.
    ASSERT_EQ(host_.pushes.size(), 1u);
    EXPECT_EQ(host_.pushes[0].kind, 4);
    // Base: a new port and password reach every camera of the device; a zero password keeps it.
    CfgCamBase base;
    std::strcpy(base.CameraName, "front");
    base.ServPort = 9000;
    std::strcpy(base.cPassword, "newpw");
    base.VideoFormat = 7; // reported only
    ASSERT_EQ(Ask(port_, Request(CFG_SET_CAM_BASE, Body(&base), 3)).Result(), static_cast<DWORD>(CFG_OK));
    EXPECT_STREQ(theApp.m_Dev[3].Camera.CameraName, "front");
    // The request named camera 3, yet camera 4 has to follow: port and password belong to the
    // device, and a camera left with the old ones could no longer be reached as the same device.
    EXPECT_EQ(theApp.m_Dev[4].ServPort, 9000);
    EXPECT_STREQ(theApp.m_Dev[4].cPassword, "newpw");
    EXPECT_EQ(theApp.m_Dev[5].ServPort, 8000);
    EXPECT_NE(theApp.m_Dev[3].Camera.Param.CameraView.VideoFormat, 7u);
    // From here the password is zeros, which means keep it. The port is still sent as 9000,
    // because a port has no such value and is taken as it comes.
    std::memset(base.cPassword, 0, sizeof base.cPassword);
    std::strcpy(base.CameraName, "back");
    ASSERT_EQ(Ask(port_, Request(CFG_SET_CAM_BASE, Body(&base), 4)).Result(), static_cast<DWORD>(CFG_OK));
    EXPECT_STREQ(theApp.m_Dev[3].cPassword, "newpw");
    NvrDevRecord devRow;
    g_NvrDatabase.GetNVRDeviceInfo(4, devRow);
    EXPECT_EQ(devRow.ServPort, 9000); // the other camera of the device is saved too
    NvrCamRecord camRow;
    g_NvrDatabase.GetNVRCameraInfo(3, 0, camRow);
    // The later command for camera 4 carried another name. Camera 3 still has its own in the
    // table, so names are not shared between the cameras of a device as port and password are.
    EXPECT_STREQ(camRow.CameraName, "front");
    // Motion: the linkage's reserved word is the server's own; the running alarm ends; page told.
    theApp.m_Dev[3].Camera.Param.MoveDetect.Trig.Reserved0 = 0x4242;
    CfgCamMotion motion;
    motion.Enable = 1;
    // Differs from the 0x4242 already in memory, so the check below can tell which of the two
    // words survived.
    motion.Linkage.Reserved = 0x1111;
    // Bit 0 of the second word stands for camera 32. Unlike the reserved word beside it, this part
    // of the linkage must be taken from the client.
    motion.Linkage.RecordChannel[1] = 1;
    ASSERT_EQ(Ask(port_, Request(CFG_SET_CAM_MOTION, Body(&motion), 3)).Result(), static_cast<DWORD>(CFG_OK));
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.MoveDetect.Trig.Reserved0, 0x4242);
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.MoveDetect.Trig.RecordChannel[1], 1u);
    EXPECT_EQ(host_.alarmsEnded.back(), 300300);
    EXPECT_EQ(host_.pages.back().first, static_cast<UINT>(WM_CFG_MOTION_CHANGED));
    // Device: the name is validated and saved in the Net table; a zero OS password keeps it.
    std::strcpy(theApp.m_SysParam.OSpassword, "ospw");
    CfgDeviceRecord device;
    std::strcpy(device.DvrName, "it's");
    EXPECT_EQ(Ask(port_, Request(CFG_SET_DEVICE, Body(&device))).Result(),
              static_cast<DWORD>(CFG_BAD_REQUEST));
    std::strcpy(device.DvrName, "hall");
    device.urgentRecTime = 90;
    device.LogSaveDays = 30;
    device.ChannelChange = 5;
    device.Enable = 1; // no timed restart
    ASSERT_EQ(Ask(port_, Request(CFG_SET_DEVICE, Body(&device))).Result(), static_cast<DWORD>(CFG_OK));
    // One device command writes two tables: the station's name goes to the Net record and the
    // times to the System record read below.
    NetRecord net;
    g_NvrDatabase.GetNVRNet(net);
    EXPECT_STREQ(net.DvrName, "hall");
    // The password field was not filled in, and the stored password had to survive a command that
    // wrote the rest of the record.
    EXPECT_STREQ(theApp.m_SysParam.OSpassword, "ospw");
    SystemParamRecord sys;
    g_NvrDatabase.GetNVRSystem(sys);
    EXPECT_EQ(sys.urgentRecTime, 90u);
    // Network: the page's range checks; a good record is saved with its DDNS part.
    CfgNetworkRecord network;
    std::strcpy(network.DvrName, "hall");
    network.HttpPort = 80;
    network.AlarmPort = 7200;
    network.ClientPort = 1999;
    EXPECT_EQ(Ask(port_, Request(CFG_SET_NETWORK, Body(&network))).Result(),
              static_cast<DWORD>(CFG_BAD_REQUEST));
    network.ClientPort = 8000;
    network.dnsEnable = 1;
    network.dnsIndex = 1;
    // With DDNS switched on a port is required. The next request differs from this one in the DDNS
    // port alone and is accepted, so the 0 is what gets this one refused.
    network.dnsPort = 0;
    std::strcpy(network.dnsUser, "u");
    std::strcpy(network.dnsTavoDomain, "d.example");
    EXPECT_EQ(Ask(port_, Request(CFG_SET_NETWORK, Body(&network))).Result(),
              static_cast<DWORD>(CFG_BAD_REQUEST));
    network.dnsPort = 8245;
    ASSERT_EQ(Ask(port_, Request(CFG_SET_NETWORK, Body(&network))).Result(), static_cast<DWORD>(CFG_OK));
    DdnsConfig ddns;
    g_NvrDatabase.GetNVRDDNS(ddns);
    EXPECT_EQ(ddns.dnsPort, 8245);
    // Three network records were sent and one was accepted. A count of 1 shows that the two
    // refused ones did not reach the host.
    EXPECT_EQ(host_.ddns, 1);
}

// The client sends all 96 rows even when one has changed. The server has to compare them with what
// it holds and to write and announce just the differences.
TEST_F(RemoteCfgTest, AlarmOutputsOnlyChangedRowsAreSaved) {
    theApp.m_Relay[3].IsUsed = 1;
    // The outputs are set in memory and not saved. The table therefore still shows them as unused,
    // which is what later reveals whether a row was written.
    std::strcpy(theApp.m_Relay[3].RelayName, "siren");
    theApp.m_Relay[4].IsUsed = 1;
    Exchange get = Ask(port_, Request(CFG_GET_ALARM_OUTS));
    CfgAlarmOutRow rows[96];
    // The set starts from the rows just read, so the first request asks for nothing new.
    Decode(get.reply, rows, 96);
    ASSERT_EQ(Ask(port_, Request(CFG_SET_ALARM_OUTS, Body(rows, 96))).Result(), static_cast<DWORD>(CFG_OK));
    EXPECT_TRUE(host_.mains.empty());
    RelayDeviceRecord stored[96];
    g_NvrDatabase.GetNVRRelayDeviceList(stored);
    EXPECT_EQ(stored[3].IsUsed, 0); // nothing was written
    // Row 3 gets a new name and row 4 a new mode. The two changes are kept apart because they have
    // different consequences: a name is announced to the main window and a mode is not.
    std::strcpy(rows[3].RelayName, "bell");
    rows[4].Mode = 1;
    ASSERT_EQ(Ask(port_, Request(CFG_SET_ALARM_OUTS, Body(rows, 96))).Result(), static_cast<DWORD>(CFG_OK));
    EXPECT_STREQ(theApp.m_Relay[3].RelayName, "bell");
    EXPECT_EQ(theApp.m_Relay[4].Mode, 1);
    ASSERT_EQ(host_.mains.size(), 1u); // the new name only
    EXPECT_EQ(host_.mains[0], std::make_pair(static_cast<UINT>(WM_CFG_RELAY_NAME_CHANGED), DWORD(3)));
}

// A database that refuses the change: the failure is answered, memory keeps what the database has
// and nobody is told of a change.
TEST_F(RemoteCfgTest, ARefusedSaveIsAnsweredAndLeavesMemoryAsItWas) {
    // These values are the ones that must still be in memory after the refused saves. They differ
    // from what the requests carry.
    AddCamera(3, "10.0.0.3");
    theApp.m_Dev[3].Camera.Param.RecSched.PreRecordTime = 5;
    std::strcpy(theApp.m_Mail.SMTPAdr, "mail.before");
    // Opens a connection of its own to the station's database file, so the triggers are made
    // outside the code under test.
    auto exec = [](const std::string& sql) {
        ado::Connection c;
        c.Open(DbPool::DatabasePath(), DbPassword());
        c.Execute(sql);
    };
    // Makes six triggers, an insert and an update one for each of the three tables, so it does not
    // matter which statement the save uses. `raise(abort, ...)` makes the statement fail and
    // undoes what it had done.
    for (const char* table : {"RecSchedule", "NVRUser", "MailInfo"})
        for (const char* when : {"insert", "update"})
            exec(std::string("create trigger Refuse") + table + when + " before " + when + " on " + table +
                 " begin select raise(abort, 'refused'); end");

    CfgCamRecord record;
    // The record keeps within the accepted ranges (a pre-record time of 10 is below the limit of
    // 30), so the refusal can come from the database and is not mistaken for a bad request.
    record.IsRecord = 1;
    record.PreRecordTime = 10;
    EXPECT_EQ(Ask(port_, Request(CFG_SET_CAM_RECORD, Body(&record), 3)).Result(),
              static_cast<DWORD>(CFG_SAVE_FAILED));
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.RecSched.PreRecordTime, 5);

    CfgMailRecord mail;
    std::strcpy(mail.SMTPAdr, "mail.after");
    EXPECT_EQ(Ask(port_, Request(CFG_SET_MAIL, Body(&mail))).Result(), static_cast<DWORD>(CFG_SAVE_FAILED));
    EXPECT_STREQ(theApp.m_Mail.SMTPAdr, "mail.before");

    // The table is read first and sent back with one name changed. The other rows stay valid, and
    // the request reaches the save.
    Exchange get = Ask(port_, Request(CFG_GET_USERS));
    CfgUserRecord users[16];
    Decode(get.reply, users, 16);
    std::strcpy(users[1].cUserName, "renamed");
    EXPECT_EQ(Ask(port_, Request(CFG_SET_USERS, Body(users, 16))).Result(),
              static_cast<DWORD>(CFG_SAVE_FAILED));
    std::vector<NvrUserRecord> list;
    users_.GetUserList(list);
    // Ends the test before `list[1]` is read from a list that might be too short.
    ASSERT_GE(list.size(), 2u);
    EXPECT_STREQ(list[1].cUserName, "viewer");
    // Checked after all three commands: none of them may have told a page of a change that was not
    // saved.
    EXPECT_TRUE(host_.pages.empty());
}

// Every camera and alarm command whose table refuses the write: the failure is answered, and the
// camera's settings, its name and the alarm ports stay as the database has them.
// A network camera's port outside 2000..65534 refuses the whole base command: nothing is saved,
// pushed or told. A local camera carries no port, so its value is not looked at.
TEST_F(RemoteCfgTest, BaseWithAPortOutOfRangeIsRefused) {
    // The refused cases below expect this name and the password that `AddCamera` gives. They must
    // come before the accepted cases for the same slot, which replace both.
    AddCamera(3, "10.0.0.3", 8000, "a");
    AddCamera(6, "", 0, "local");
    theApp.m_Dev[6].IsLocal = 1;
    // The cases sit on both sides of each limit: 1999 and 2000, 65534 and 65535. 70000 does not
    // fit in 16 bits; cut down to them it would be 4464 and look like a good port, so the check
    // has to see the full number.
    struct Case {
        int slot;
        DWORD port;
        DWORD result;
    } cases[] = {
        {3, 0, CFG_BAD_REQUEST},
        {3, 1999, CFG_BAD_REQUEST},
        {3, 65535, CFG_BAD_REQUEST},
        {3, 70000, CFG_BAD_REQUEST},
        {3, 2000, CFG_OK},
        {3, 65534, CFG_OK},
        {6, 0, CFG_OK},
    };
    for (const Case& c : cases) {
        // A reference to the live slot, so reads after the exchange show what the command did. The
        // old port is copied for the same reason.
        const NvrDevSlot& d = theApp.m_Dev[c.slot];
        const LONG portBefore = d.ServPort;
        const std::size_t pagesBefore = host_.pages.size(), pushesBefore = host_.pushes.size();
        CfgCamBase base;
        // The name contains the port, for example "n1999", so a name that was stored in spite of a
        // refusal can be recognised.
        std::snprintf(base.CameraName, sizeof base.CameraName, "n%u", c.port);
        std::strcpy(base.cPassword, "other");
        base.ServPort = c.port;
        base.Brightness = static_cast<BYTE>(c.port);
        NvrDevRecord rowBefore, devRow;
        // The stored row is compared with its own earlier state, not with memory, so the check
        // does not depend on whether the camera was ever saved.
        g_NvrDatabase.GetNVRDeviceInfo(c.slot, rowBefore);
        EXPECT_EQ(Ask(port_, Request(CFG_SET_CAM_BASE, Body(&base), c.slot)).Result(), c.result) << c.port;
        NvrCamRecord camRow;
        g_NvrDatabase.GetNVRDeviceInfo(c.slot, devRow);
        g_NvrDatabase.GetNVRCameraInfo(c.slot, 0, camRow);
        if (c.result == CFG_OK) {
            EXPECT_STREQ(d.Camera.CameraName, base.CameraName) << c.port;
            EXPECT_EQ(d.ServPort, d.IsLocal ? portBefore : static_cast<LONG>(c.port));
            // An accepted case is done here. What follows describes a command that changed
            // nothing.
            continue;
        }
        EXPECT_EQ(d.ServPort, portBefore) << c.port;
        EXPECT_STREQ(d.cPassword, "devpw") << c.port;
        EXPECT_STREQ(d.Camera.CameraName, "a") << c.port;
        // Memory was checked above. These lines look at the device and camera rows, since a
        // command that writes several tables could have saved one before it refused.
        EXPECT_EQ(devRow.ServPort, rowBefore.ServPort) << c.port;
        EXPECT_STRNE(devRow.cPassword, "other") << c.port;
        EXPECT_STRNE(camRow.CameraName, base.CameraName) << c.port;
        EXPECT_EQ(host_.pages.size(), pagesBefore) << c.port;
        EXPECT_EQ(host_.pushes.size(), pushesBefore) << c.port;
    }
}

// A camera renamed to a name another camera has is refused with its reason and changes nothing;
// a camera that keeps a name stored twice earlier still takes its other settings.
TEST_F(RemoteCfgTest, ARenameToAnotherCamerasNameIsRefused) {
    AddCamera(3, "10.0.0.3", 8000, "Gate");
    // Cameras 4 and 5 share a name from the start, which a rename could not produce. It is the
    // stored duplicate that camera 4 must be allowed to keep.
    AddCamera(4, "10.0.0.4", 8000, "Yard");
    AddCamera(5, "10.0.0.5", 8000, "Yard");
    std::strcpy(theApp.m_Dev[6].Camera.CameraName, "Gone"); // a slot not in use keeps a deleted camera's name
    // The cases run in order on the same cameras. "Gate" is first refused to camera 4 because
    // camera 3 has it, and is accepted once camera 3 has become "Lobby". "Gone" is accepted
    // because slot 6, which still holds it, is not in use.
    struct Case {
        int slot;
        const char* name;
        DWORD result;
    } cases[] = {
        {3, "Yard", CFG_NAME_TAKEN}, {4, "Gate", CFG_NAME_TAKEN}, {4, "Yard", CFG_OK},
        {3, "Lobby", CFG_OK},        {4, "Gate", CFG_OK},         {3, "Gone", CFG_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.name);
        const NvrDevSlot& d = theApp.m_Dev[c.slot];
        // A copy, because the slot's own buffer is overwritten when the rename is accepted.
        const std::string before = d.Camera.CameraName;
        const BYTE brightness = d.Camera.Param.CameraView.Brightness;
        const std::size_t pagesBefore = host_.pages.size(), pushesBefore = host_.pushes.size();
        CfgCamBase base;
        std::strcpy(base.CameraName, c.name);
        // The port has to be a valid one. Otherwise the command would be refused for it and the
        // result would say nothing about the name.
        base.ServPort = 8000;
        // One more than the present value, so each request asks for a real change beside the name.
        // This shows whether a refused rename drops the other settings too and whether an
        // unchanged name still lets them through.
        base.Brightness = static_cast<BYTE>(brightness + 1);
        EXPECT_EQ(Ask(port_, Request(CFG_SET_CAM_BASE, Body(&base), c.slot)).Result(), c.result);
        EXPECT_STREQ(d.Camera.CameraName, c.result == CFG_OK ? c.name : before.c_str());
        EXPECT_EQ(d.Camera.Param.CameraView.Brightness, c.result == CFG_OK ? brightness + 1 : brightness);
        if (c.result != CFG_OK) {
            EXPECT_EQ(host_.pages.size(), pagesBefore);
            EXPECT_EQ(host_.pushes.size(), pushesBefore);
        }
    }
}

// One database table at a time is made to refuse writes while a command that needs it is sent.
// After each failure the camera's parameters, the alarm input and the output must be as they were.
TEST_F(RemoteCfgTest, RefusedCameraAndAlarmWritesLeaveMemoryAsItWas) {
    AddCamera(3, "10.0.0.3", 8000, "a");
    theApp.m_Sensor[2].IsUsed = 1;
    std::strcpy(theApp.m_Sensor[2].SensorName, "door");
    theApp.m_Relay[1].IsUsed = 1;
    std::strcpy(theApp.m_Relay[1].RelayName, "siren");

    // The records below differ from the station's present values and lie within the accepted
    // ranges, so a value that slipped into memory would show, and the failure comes from the save.
    CfgCamCompress compress;
    compress.Main.Resolution = 9;
    CfgCamBase base;
    std::strcpy(base.CameraName, "front");
    base.ServPort = 9000;
    base.Brightness = 99;
    CfgCamPTZ ptz;
    ptz.IsUsed = 1;
    ptz.Address = 5;
    CfgCamMotion motion;
    motion.Enable = 1;
    CfgCamVideoLoss loss;
    loss.Enable = 1;
    CfgCamTamper tamper;
    tamper.EnableHideAlarm = 1;
    CfgAlarmInRecord input;
    input.Index = 2;
    input.Valid = 1;
    input.Mode = 1;
    CfgAlarmOutRow outputs[MAX_ALARM_OUTPUTS];
    Decode(Ask(port_, Request(CFG_GET_ALARM_OUTS)).reply, outputs, MAX_ALARM_OUTPUTS);
    std::strcpy(outputs[1].RelayName, "bell");
    const BYTE* ptzBytes = reinterpret_cast<const BYTE*>(&ptz);
    // `table` is the one that refuses during the case. The base command appears three times
    // because it writes three tables: the device, the camera's name and its picture settings. Each
    // of these saves can fail on its own.
    struct Case {
        const char* table;
        std::vector<BYTE> request;
    } cases[] = {
        {"Compress", Request(CFG_SET_CAM_COMPRESS, Body(&compress), 3)},
        {"DeviceInfo", Request(CFG_SET_CAM_BASE, Body(&base), 3)},
        {"NVRCameraInfo", Request(CFG_SET_CAM_BASE, Body(&base), 3)},
        {"CameraView", Request(CFG_SET_CAM_BASE, Body(&base), 3)},
        {"ChanPTZCfg", Request(CFG_SET_CAM_PTZ, std::vector<BYTE>(ptzBytes, ptzBytes + sizeof ptz), 3)},
        {"MoveDetect", Request(CFG_SET_CAM_MOTION, Body(&motion), 3)},
        {"VLDetect", Request(CFG_SET_CAM_VIDEOLOSS, Body(&loss), 3)},
        {"ShelterDetect", Request(CFG_SET_CAM_TAMPER, Body(&tamper), 3)},
        {"SensorDevice", Request(CFG_SET_ALARM_IN, Body(&input))},
        {"RelayDevice", Request(CFG_SET_ALARM_OUTS, Body(outputs, MAX_ALARM_OUTPUTS))},
    };
    // Copied once before the loop: no case may change the parameters, so the same copy serves for
    // all of them.
    const ChanParam param = theApp.m_Dev[3].Camera.Param;
    for (const Case& c : cases) {
        // The object lives for one pass of the loop, so each case blocks its own table and the
        // others accept writes.
        tavo::test::RefusedWrites refused({c.table});
        // If the refusal were not in place the command would succeed and change the state that
        // later cases rely on, so the test ends here.
        ASSERT_TRUE(refused.Active()) << c.table;
        EXPECT_EQ(Ask(port_, c.request).Result(), static_cast<DWORD>(CFG_SAVE_FAILED)) << c.table;
        const NvrDevSlot& d = theApp.m_Dev[3];
        EXPECT_EQ(std::memcmp(&d.Camera.Param, &param, sizeof param), 0) << c.table;
        // The name is checked in this pass alone, because the later case for `CameraView` does
        // save it.
        if (std::strcmp(c.table, "NVRCameraInfo") == 0)
            EXPECT_STREQ(d.Camera.CameraName, "a");
        // In the other two base cases this table accepts writes, so the old port can be expected
        // only here.
        if (std::strcmp(c.table, "DeviceInfo") == 0)
            EXPECT_EQ(d.ServPort, 8000);
        EXPECT_EQ(theApp.m_Sensor[2].Mode, 0) << c.table;
        EXPECT_STREQ(theApp.m_Relay[1].RelayName, "siren") << c.table;
    }
    // A device must not be sent settings that were not stored, and none of the ten cases completed
    // its save.
    EXPECT_TRUE(host_.pushes.empty());
    // The base command whose view was refused had saved the new name first: memory holds it as the
    // table does, and the page was told.
    NvrCamRecord camRow;
    g_NvrDatabase.GetNVRCameraInfo(3, 0, camRow);
    EXPECT_STREQ(camRow.CameraName, "front");
    EXPECT_STREQ(theApp.m_Dev[3].Camera.CameraName, "front");
    // Searched for in the whole list instead of at its end, because the cases that followed may
    // have added messages of their own.
    const std::pair<UINT, DWORD> renamed{WM_CFG_DEVICES_CHANGED, 3};
    EXPECT_NE(std::find(host_.pages.begin(), host_.pages.end(), renamed), host_.pages.end());
}

// The system records whose table refuses the write: the failure is answered and memory keeps what
// the database has. A command that saved one record before the refusal keeps it and tells the page.
TEST_F(RemoteCfgTest, RefusedRecordWritesLeaveMemoryAsTheDatabaseHasIt) {
    // These commands are answered with a failure when a table refuses, yet a command that writes
    // two records may already have saved the first. The test therefore does not ask for unchanged
    // memory in each case, but for memory that equals what the database loads.
    CfgRecTemplate templates[MAX_SCHED_TEMPLATES];
    Decode(Ask(port_, Request(CFG_GET_REC_TEMPLATES)).reply, templates, MAX_SCHED_TEMPLATES);
    // The rows come from the station itself, and one value is changed to 24, which is within the
    // limit of 30 seconds.
    templates[2].PreRecordTime = 24;
    CfgDeviceRecord device;
    std::strcpy(device.DvrName, "renamed");
    device.urgentRecTime = 90;
    device.LogSaveDays = 30;
    device.ChannelChange = 5;
    device.Enable = 1;
    CfgExceptionRecord exceptions[MAX_EXCEPTIONS];
    Decode(Ask(port_, Request(CFG_GET_EXCEPTIONS)).reply, exceptions, MAX_EXCEPTIONS);
    for (CfgExceptionRecord& e : exceptions)
        e.Enable = 1;
    CfgNetworkRecord network;
    std::strcpy(network.DvrName, "renamed");
    network.ClientPort = 8100;
    network.HttpPort = 80;
    network.AlarmPort = 7200;
    network.dnsPort = 8245;
    // The cases show the order in which the records are saved. The device command writes System
    // and then Net, so a refused Net leaves a saved System. The network command writes Net and
    // then DDNS, so a refused Net leaves nothing and a refused DDNS leaves a saved Net.
    struct Case {
        const char* table;
        std::vector<BYTE> request;
        bool pageTold; // a record saved before the refused one
    } cases[] = {
        {"RecSchedTemplate", Request(CFG_SET_REC_TEMPLATES, Body(templates, MAX_SCHED_TEMPLATES)), false},
        {"System", Request(CFG_SET_DEVICE, Body(&device)), false},
        {"Net", Request(CFG_SET_DEVICE, Body(&device)), true},
        {"ExcptInfo", Request(CFG_SET_EXCEPTIONS, Body(exceptions, MAX_EXCEPTIONS)), false},
        {"Net", Request(CFG_SET_NETWORK, Body(&network)), false},
        {"DDNS", Request(CFG_SET_NETWORK, Body(&network)), true},
    };
    // The fields the commands change, to compare memory with what the database loads.
    auto fields = [] {
        // The values are put into one list so that whole states can be compared. The name enters
        // as the result of `strcmp`, which is 0 once the station is called "renamed".
        std::vector<LONG> v{theApp.m_SchedTemplate[2].PreRecordTime, LONG(theApp.m_SysParam.urgentRecTime),
                            LONG(theApp.m_NetParam.ClientPort), LONG(theApp.m_Ddns.dnsPort),
                            std::strcmp(theApp.m_NetParam.DvrName, "renamed")};
        for (const ExcptInfoRecord& e : theApp.m_Excpt)
            v.push_back(e.Enable);
        return v;
    };
    for (const Case& c : cases) {
        // Each case starts from what the database holds, including a record kept by an earlier
        // case. That is why each kept record is expected as a change once: sent a second time it
        // would alter nothing, and `after != before` would fail.
        theApp.ResetConfig();
        theApp.LoadConfig();
        // Messages from the case before are dropped, so the count below is exactly 0 or 1.
        host_.pages.clear();
        const std::vector<LONG> before = fields();
        {
            // The block ends the refusal before the configuration is loaded again for the
            // comparison.
            tavo::test::RefusedWrites refused({c.table});
            ASSERT_TRUE(refused.Active()) << c.table;
            EXPECT_EQ(Ask(port_, c.request).Result(), static_cast<DWORD>(CFG_SAVE_FAILED)) << c.table;
        }
        const std::vector<LONG> after = fields();
        // Memory may differ from before exactly in the cases that saved a record, and in the same
        // cases one page is told.
        EXPECT_EQ(after != before, c.pageTold) << c.table;
        EXPECT_EQ(host_.pages.size(), c.pageTold ? 1u : 0u) << c.table;
        // Memory is cleared and filled again from the database. If the loaded values equal those
        // noted just before, the command had left memory and tables in agreement.
        theApp.ResetConfig();
        theApp.LoadConfig();
        EXPECT_EQ(fields(), after) << c.table << ": memory is what the database has";
    }
}

// The user table sent by an account with the configuration right: an operator changes nothing but
// its own password, and nobody locks the built-in administrator or takes its type or rights.
TEST_F(RemoteCfgTest, UserTableChangesAreHeldToTheCallersAccount) {
    // The table as the client reads it (passwords sent as zeros), changed by `edit`.
    auto sent = [this](const std::function<void(std::vector<CfgUserRecord>&)>& edit) {
        // The list is read anew for each request, so an edit applies to the accounts as they are
        // at that moment, including changes accepted earlier in the test.
        std::vector<NvrUserRecord> list;
        users_.GetUserList(list);
        std::vector<CfgUserRecord> rows(16);
        for (size_t i = 0; i < rows.size(); ++i) {
            std::memset(static_cast<void*>(&rows[i]), 0, sizeof rows[i]);
            rows[i].UserID = 0xFFFF;
            if (i < list.size()) {
                // Copies the leading bytes of the stored record over the wire record. This holds
                // as long as both have the same fields in the same order for the length of the
                // wire record.
                std::memcpy(static_cast<void*>(&rows[i]), &list[i], sizeof rows[i]);
                // The password is cleared after the copy. Zeros mean that it stays as it is, so an
                // edit which does not touch it does not count as a password change.
                std::memset(rows[i].cPassword, 0, sizeof rows[i].cPassword);
            }
        }
        // The edits address rows by position: 0 is the administrator, 1 the viewer and 2 the
        // operator "config", the account that sends the operator cases.
        edit(rows);
        return Request(CFG_SET_USERS, Body(rows.data(), 16));
    };
    // `user` and `password` are the login of the caller, whose account decides what the edited
    // table may change. Each edit makes a single change to a table that is otherwise as stored, so
    // the result belongs to that change.
    const struct {
        const char* what;
        const char* user;
        const char* password;
        std::function<void(std::vector<CfgUserRecord>&)> edit;
        DWORD result;
    } cases[] = {
        {"operator sets the administrator's password", "config", "pw2",
         [](auto& t) { std::strcpy(t[0].cPassword, "taken"); }, CFG_NO_RIGHT},
        {"operator locks the administrator", "config", "pw2", [](auto& t) { t[0].UserLock = 1; },
         CFG_NO_RIGHT},
        {"operator raises its own rights", "config", "pw2",
         [](auto& t) { t[2].NVRRight[4][0] = 0xFFFFFFFFu; }, CFG_NO_RIGHT},
        {"operator makes itself an administrator", "config", "pw2", [](auto& t) { t[2].UserType = 0; },
         CFG_NO_RIGHT},
        {"operator unbinds another account", "config", "pw2", [](auto& t) { t[1].IPAddr = 0x0A000001; },
         CFG_NO_RIGHT},
        {"operator removes another account", "config", "pw2", [](auto& t) { t[1].UserID = 0xFFFF; },
         CFG_NO_RIGHT},
        {"administrator locks itself", "admin", "80613", [](auto& t) { t[0].UserLock = 1; }, CFG_NO_RIGHT},
        {"administrator drops one of its rights", "admin", "80613",
         [](auto& t) { t[0].NVRRight[4][0] &= ~(1u << 12); }, CFG_NO_RIGHT},
        // Bindings that would refuse the caller's next login from where it is connected (127.0.0.1,
        // no MAC given).
        {"administrator binds itself to another address", "admin", "80613",
         [](auto& t) { t[0].IPAddr = 0x0A010203; }, CFG_SHUTS_OUT_CALLER},
        {"administrator binds itself to a MAC", "admin", "80613", [](auto& t) { t[0].macAddr[5] = 0x42; },
         CFG_SHUTS_OUT_CALLER},
        {"operator binds itself to another address", "config", "pw2",
         [](auto& t) { t[2].IPAddr = 0x0A010203; }, CFG_NO_RIGHT},
    };
    // Taken once, since no case in the loop may change an account. A change that slipped through
    // would also show in the cases after it.
    std::vector<NvrUserRecord> before;
    users_.GetUserList(before);
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(port_, sent(c.edit), c.user, c.password).Result(), c.result) << c.what;
        std::vector<NvrUserRecord> now;
        users_.GetUserList(now);
        // The loop below indexes both lists by the size of one, so equal sizes are required first.
        ASSERT_EQ(now.size(), before.size()) << c.what;
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(std::memcmp(&now[i], &before[i], sizeof now[i]), 0) << c.what;
    }
    // What each may do: the operator its own password, the administrator another account's lock
    // and rights.
    ASSERT_EQ(
        Ask(port_, sent([](auto& t) { std::strcpy(t[2].cPassword, "new2"); }), "config", "pw2").Result(),
        static_cast<DWORD>(CFG_OK));
    // The new password is tried at once, which shows that the manager uses it for logins and has
    // not merely accepted the table.
    EXPECT_EQ(Ask(port_, Request(CFG_GET_DEVICE), "config", "new2").login, 1u);
    ASSERT_EQ(Ask(port_, sent([](auto& t) {
                      t[1].UserLock = 1;
                      // Adds bit 0 and keeps the bits already there. The last checks expect both
                      // it and the configuration right, bit 12.
                      t[2].NVRRight[4][0] |= 1u;
                  }),
                  "admin", "80613")
                  .Result(),
              static_cast<DWORD>(CFG_OK));
    // The administrator binds another account anywhere, and its own to where it is connected from,
    // logs in there and unbinds itself.
    ASSERT_EQ(Ask(port_, sent([](auto& t) {
                      t[1].IPAddr = 0x0A010203;
                      // The loopback address as a number, first octet highest. The test connects
                      // from there, so this binding does not shut the caller out.
                      t[0].IPAddr = 0x7F000001;
                  }),
                  "admin", "80613")
                  .Result(),
              static_cast<DWORD>(CFG_OK));
    // This request has to log in under the binding just made, and so proves that the address is
    // compared in the right byte order. The 0 then removes the binding.
    ASSERT_EQ(Ask(port_, sent([](auto& t) { t[0].IPAddr = 0; }), "admin", "80613").Result(),
              static_cast<DWORD>(CFG_OK));
    // The final state is read from the database. It must hold the sum of the accepted changes and
    // nothing from the refused ones.
    std::vector<NvrUserRecord> stored;
    ASSERT_GE(g_NvrDatabase.GetNVRUserInfo(stored), 0);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].IPAddr, 0u);
    EXPECT_EQ(stored[1].IPAddr, 0x0A010203u);
    EXPECT_EQ(stored[1].UserLock, 1);
    EXPECT_EQ(stored[2].NVRRight[4][0], (1u << 12) | 1u);
    // Several tables have been sent since with zeros in this field, and the stored password is
    // still there.
    EXPECT_STREQ(stored[0].cPassword, "80613");
}

// An account named in Chinese, kept in GBK, logs in with the GBK name every client sends (the
// configuration host and the browser's control host convert their UTF-8 at their edge); a wrong
// password is refused.
TEST_F(RemoteCfgTest, AChineseNamedAccountLogsIn) {
    // GBK uses two bytes for a Chinese character, so these four bytes are a name of two. The right
    // given is the configuration one; without it `Login` would answer that the account has no
    // right, even with a good password.
    users_.SetUserList(
        {Account(0, "admin", "80613", 0, 0xFFFFFFFFu), Account(3, "\xC7\xB0\xC3\xC5", "pw3", 1, 1u << 12)});
    EXPECT_EQ(Ask(port_, Request(CFG_GET_DEVICE), "\xC7\xB0\xC3\xC5", "pw3").login, 1u);
    // The wrong password is the beginning of the right one, so a comparison that stopped at the
    // shorter length would let it in.
    EXPECT_NE(Ask(port_, Request(CFG_GET_DEVICE), "\xC7\xB0\xC3\xC5", "pw").login, 1u);
}

namespace {

// Sets outside the ranges the station's own windows keep to are refused whole, and nothing of them
// is stored: a switch other than 0 or 1, a plan segment past the day, ending before it starts or
// with times but no type, an unknown template, record times beyond 30 and 999 s, a guard time past
// the day. The same records within the ranges are taken.
TEST_F(RemoteCfgTest, SetsOutsideTheWindowsRangesAreRefused) {
    AddCamera(3, "10.0.0.3");
    theApp.m_Sensor[4].IsUsed = 1;
    // Builds a schedule that is accepted as it stands and lets `change` spoil one value. The two
    // segments sit in the first and the last place of the plan, and the second covers the whole
    // day from 0:00 to 23:59, the widest times allowed.
    const auto record = [](const std::function<void(CfgCamRecord&)>& change) {
        CfgCamRecord r;
        r.IsRecord = 1;
        r.Sched[0][0] = {8, 0, 17, 59, RecTypeSchedule, {}};
        r.Sched[6][7] = {0, 0, 23, 59, RecTypeMotion, {}};
        change(r);
        return Request(CFG_SET_CAM_RECORD, Body(&r), 3);
    };
    const auto motion = [](const std::function<void(CfgCamMotion&)>& change) {
        CfgCamMotion m;
        m.Enable = 1;
        change(m);
        return Request(CFG_SET_CAM_MOTION, Body(&m), 3);
    };
    const auto templates = [](const std::function<void(CfgRecTemplate&)>& change) {
        std::vector<CfgRecTemplate> t(MAX_SCHED_TEMPLATES);
        // The rows take their ids from the station's own templates, so the change made to row 2 is
        // the one thing that can be wrong.
        for (int i = 0; i < MAX_SCHED_TEMPLATES; ++i)
            t[std::size_t(i)].TemplateID = DWORD(theApp.m_SchedTemplate[i].TemplateID);
        change(t[2]);
        return Request(CFG_SET_REC_TEMPLATES, Body(t.data(), MAX_SCHED_TEMPLATES));
    };
    const auto input = [](const std::function<void(CfgAlarmInRecord&)>& change) {
        CfgAlarmInRecord r;
        r.Index = 4;
        r.Valid = 1;
        r.Enable = 1;
        change(r);
        return Request(CFG_SET_ALARM_IN, Body(&r));
    };
    // Many values lie just past a limit: 2 for a switch, 31 and 1000 for the record times, 101 for
    // a percentage. Others are bytes of 0x41, which is 65 and so too large for an hour or a
    // minute. In the last case 24 would be a good minute, but the third number of a guard time is
    // the hour at which it ends.
    const struct {
        const char* what;
        std::vector<BYTE> request;
    } refused[] = {
        {"recording flag", record([](CfgCamRecord& r) { r.IsRecord = 0x41414141; })},
        {"hour 24", record([](CfgCamRecord& r) { r.Sched[1][0] = {24, 0, 24, 30, RecTypeSchedule, {}}; })},
        {"minute 60", record([](CfgCamRecord& r) { r.Sched[1][0] = {1, 60, 2, 0, RecTypeSchedule, {}}; })},
        {"ends before it starts",
         record([](CfgCamRecord& r) { r.Sched[2][3] = {9, 0, 8, 0, RecTypeMotion, {}}; })},
        {"times without a type", record([](CfgCamRecord& r) { r.Sched[3][4] = {1, 0, 2, 0, 0, {}}; })},
        {"a type not drawn", record([](CfgCamRecord& r) { r.Sched[3][5] = {1, 0, 2, 0, 0x41, {}}; })},
        {"unknown template", record([](CfgCamRecord& r) { r.UseTemplete = 0x41414141; })},
        {"pre-record 31 s", record([](CfgCamRecord& r) { r.PreRecordTime = 31; })},
        {"post-record 1000 s", record([](CfgCamRecord& r) { r.postRecordTime = 1000; })},
        {"motion switch", motion([](CfgCamMotion& m) { m.Enable = 2; })},
        {"motion percent", motion([](CfgCamMotion& m) { m.MovePercent = 101; })},
        {"guard time", motion([](CfgCamMotion& m) { m.Linkage.AlarmTime[4][6][0] = 0x41; })},
        {"linkage pre-record", motion([](CfgCamMotion& m) { m.Linkage.PreRecordTime = 0x4141; })},
        {"linkage switch", motion([](CfgCamMotion& m) { m.Linkage.EnableHandle = 0x41414141; })},
        {"template plan",
         templates([](CfgRecTemplate& t) { t.Sched[0][7] = {0x41, 0x41, 0x41, 0x41, 1, {}}; })},
        {"template post-record", templates([](CfgRecTemplate& t) { t.postRecordTime = 0x41414141; })},
        {"input mode", input([](CfgAlarmInRecord& r) { r.Mode = 0x41; })},
        {"input guard time", input([](CfgAlarmInRecord& r) { r.Linkage.AlarmTime[0][0][2] = 24; })},
    };
    // Strings together the raw bytes of what the four kinds of command can change: the camera's
    // parameters, all templates and the alarm input. A comparison then covers fields that no case
    // names.
    const auto stored = [] {
        std::vector<BYTE> v;
        const auto add = [&](const void* p, std::size_t n) {
            v.insert(v.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
        };
        add(&theApp.m_Dev[3].Camera.Param, sizeof theApp.m_Dev[3].Camera.Param);
        add(&theApp.m_SchedTemplate, sizeof theApp.m_SchedTemplate);
        add(&theApp.m_Sensor[4], sizeof theApp.m_Sensor[4]);
        return v;
    };
    const std::vector<BYTE> before = stored();
    for (const auto& c : refused) {
        EXPECT_EQ(Ask(port_, c.request).Result(), static_cast<DWORD>(CFG_BAD_REQUEST)) << c.what;
        EXPECT_TRUE(stored() == before) << c.what;
    }
    // Changes nothing, so the builders send their records unspoiled. Their acceptance shows that
    // the refusals above came from the one changed value. These sets come after the loop because
    // they alter what `before` was compared with.
    const auto same = [](auto&) {};
    EXPECT_EQ(Ask(port_, record(same)).Result(), static_cast<DWORD>(CFG_OK));
    // The last segment of the last day has arrived, so the whole plan was copied.
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.RecSched.Sched[6][7].RecType, RecTypeMotion);
    EXPECT_EQ(Ask(port_, motion(same)).Result(), static_cast<DWORD>(CFG_OK));
    EXPECT_EQ(Ask(port_, templates(same)).Result(), static_cast<DWORD>(CFG_OK));
    EXPECT_EQ(Ask(port_, input(same)).Result(), static_cast<DWORD>(CFG_OK));
}

} // namespace

namespace {

// What the set commands may change, as bytes: the system, network, DDNS and mail records, a camera's
// slot, the templates, an alarm input, the outputs, the exceptions and the user table.
std::vector<BYTE> StoredConfiguration() {
    std::vector<BYTE> v;
    const auto add = [&](const void* p, std::size_t n) {
        v.insert(v.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    };
    // These four records come from the configuration owner as copies, before its lock is taken
    // below.
    CConfigOwner& owner = ConfigOwner();
    const SystemParamRecord system = owner.SystemParam();
    const NetRecord net = owner.NetParam();
    const DdnsConfig ddns = owner.Ddns();
    const MailInfoRecord mail = owner.Mail();
    add(&system, sizeof system);
    add(&net, sizeof net);
    add(&ddns, sizeof ddns);
    add(&mail, sizeof mail);
    // What follows is read from `theApp` directly and needs the lock. It is held until the
    // function returns, so these parts belong to one moment.
    CheckedAutoLock lock(owner.Lock());
    add(&theApp.m_Dev[3], sizeof theApp.m_Dev[3]);
    add(&theApp.m_SchedTemplate, sizeof theApp.m_SchedTemplate);
    add(&theApp.m_Sensor[4], sizeof theApp.m_Sensor[4]);
    add(&theApp.m_Relay, sizeof theApp.m_Relay);
    add(&theApp.m_Excpt, sizeof theApp.m_Excpt);
    std::vector<NvrUserRecord> users;
    // Without a user manager the accounts are left out, and the result is still usable for
    // comparisons.
    if (CUserManager* manager = GetUserManager())
        manager->GetUserList(users);
    for (const NvrUserRecord& u : users)
        add(&u, sizeof u);
    return v;
}

} // namespace

// Every set command given a body of random bytes, or one filled with 'A', is refused and changes
// nothing the station stores.
TEST_F(RemoteCfgTest, RandomAndFilledBodiesOfEverySetAreRefusedAndStoreNothing) {
    // The slots are put in use so that a refusal comes from the contents of the body and not from
    // a camera that does not exist.
    AddCamera(3, "10.0.0.3");
    theApp.m_Sensor[4].IsUsed = 1;
    theApp.m_Relay[2].IsUsed = 1;
    std::strcpy(theApp.m_Relay[2].RelayName, "bell");
    // The bodies have exactly the size that the command expects. They pass the length check, and
    // the values themselves have to be judged.
    const struct {
        DWORD command;
        std::size_t body;
        bool camera; // the camera's index word comes first
    } sets[] = {
        {CFG_SET_DEVICE, sizeof(CfgDeviceRecord), false},
        {CFG_SET_CAM_BASE, sizeof(CfgCamBase), true},
        {CFG_SET_CAM_RECORD, sizeof(CfgCamRecord), true},
        {CFG_SET_CAM_COMPRESS, sizeof(CfgCamCompress), true},
        {CFG_SET_CAM_PTZ, sizeof(CfgCamPTZ), true},
        {CFG_SET_CAM_MOTION, sizeof(CfgCamMotion), true},
        {CFG_SET_CAM_VIDEOLOSS, sizeof(CfgCamVideoLoss), true},
        {CFG_SET_CAM_TAMPER, sizeof(CfgCamTamper), true},
        {CFG_SET_USERS, 16 * sizeof(CfgUserRecord), false},
        {CFG_SET_REC_TEMPLATES, MAX_SCHED_TEMPLATES * sizeof(CfgRecTemplate), false},
        {CFG_SET_MAIL, sizeof(CfgMailRecord), false},
        {CFG_SET_ALARM_IN, sizeof(CfgAlarmInRecord), false},
        {CFG_SET_ALARM_OUTS, MAX_ALARM_OUTPUTS * sizeof(CfgAlarmOutRow), false},
        {CFG_SET_EXCEPTIONS, MAX_EXCEPTIONS * sizeof(CfgExceptionRecord), false},
        {CFG_SET_NETWORK, sizeof(CfgNetworkRecord), false},
    };
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run sends
    // the same bodies and a failure can be repeated.
    std::mt19937 random(7);
    // Taken once for all commands: nothing may be stored, so one snapshot serves for the 15
    // commands with 9 bodies each, 135 requests in all.
    const std::vector<BYTE> before = StoredConfiguration();
    for (const auto& set : sets) {
        std::vector<std::vector<BYTE>> bodies = {std::vector<BYTE>(set.body, 'A')};
        for (int i = 0; i < 8; ++i) {
            std::vector<BYTE> body(set.body);
            for (BYTE& b : body)
                b = static_cast<BYTE>(random());
            bodies.push_back(body);
        }
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            // Camera commands name camera 3, which is in use. For the others -2 means that there
            // is no index.
            const auto request = Request(set.command, bodies[i], set.camera ? 3 : -2);
            const Exchange e = Ask(port_, request);
            // `Result()` is read from the reply, so the test must not go on without one.
            ASSERT_TRUE(e.answered);
            // The exact code is left open, because random bytes may break a different rule in each
            // record.
            EXPECT_NE(e.Result(), static_cast<DWORD>(CFG_OK))
                << std::hex << set.command << std::dec << " body " << i;
            EXPECT_TRUE(StoredConfiguration() == before)
                << std::hex << set.command << std::dec << " body " << i;
        }
    }
}

// A network set that puts two of the station's servers on one port would leave one of them without
// its port after the restart: it is refused with its own reason and nothing is stored. Each port on
// its own is taken.
TEST_F(RemoteCfgTest, ANetworkSetPuttingTwoServersOnOnePortIsRefusedWithItsReason) {
    // Two ports used by another of the station's services, read from the running configuration so
    // that the test does not depend on their numbers.
    const long ipServer = theApp.m_sys.m_IpsoloPorts[0], ipQuery = theApp.m_sys.m_IpsoloPorts[1];
    // The other fields hold accepted values, so the two ports given decide the result.
    const auto network = [](long client, long http) {
        CfgNetworkRecord r;
        std::strcpy(r.DvrName, "hall");
        r.ClientPort = static_cast<DWORD>(client);
        r.HttpPort = static_cast<DWORD>(http);
        r.AlarmPort = 7200;
        return Request(CFG_SET_NETWORK, Body(&r));
    };
    // The pairs cover both ports against each other, each of them against the configuration
    // server's own port, and each against one of the ports read above. The server's port is known
    // to the check because `Start` records it before it accepts connections.
    const struct {
        long client, http;
    } shared[] = {{8000, 8000}, {port_, 80}, {8000, port_}, {ipServer, 80}, {8000, ipQuery}};
    const std::vector<BYTE> before = StoredConfiguration();
    for (const auto& c : shared) {
        EXPECT_EQ(Ask(port_, network(c.client, c.http)).Result(), static_cast<DWORD>(CFG_PORT_TAKEN))
            << c.client << " " << c.http;
        EXPECT_TRUE(StoredConfiguration() == before) << c.client << " " << c.http;
    }
    // The same record with two free ports is accepted, so the refusals above were due to the
    // sharing. It comes last because it changes the stored configuration.
    ASSERT_EQ(Ask(port_, network(8001, 81)).Result(), static_cast<DWORD>(CFG_OK));
    EXPECT_EQ(ConfigOwner().NetParam().ClientPort, 8001u);
    EXPECT_EQ(ConfigOwner().NetParam().HttpPort, 81u);
}
