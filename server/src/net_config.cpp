// Configuration commands: device information, video colour, channel name, compression, record
// schedule, the IP-channel table, and the configuration blocks that have no data on the station
// (fixed answers).
#include "server/net_server.h"

#include "db/database.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "net_internal.h"
#include "sdk/ombra/ombra_sdk.h"
#include "config/system/user_manager.h"
#include "sdk/vantsdk/vantsdk.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace netproto;
using netsrv::SendBlockAnswer;

namespace {

// Gives 1 when the short answer went out and 0 when sending failed. The handlers below return the
// same two values, and ConfigCommand passes them on through *result.
int Answer(SOCKET s, DWORD st) {
    return CNetServer::SendShortAnswer(s, st) > 0 ? 1 : 0;
}

// Sends {16 + size, checksum, status, 0} + block, the block zero when the status is not 1.
int BlockAnswer(SOCKET s, DWORD st, std::vector<BYTE> block) {
    // Callers may fill the block before the status is settled, since a refusal wipes it here. The
    // size stays the same, so the client always receives the full length it expects for the
    // command.
    if (st != status::Ok)
        std::fill(block.begin(), block.end(), 0);
    return SendBlockAnswer(s, st, block.data(), block.size());
}

// The fixed answers of the configuration blocks without data: size of the whole answer, status, the
// block's size word (0: none), whether the connection is kept.
struct FixedAnswer {
    DWORD command;
    // Counts the 16 header bytes, so the block is size - 16 long: 52 gives a block of 36. A row
    // with a size word needs at least 20, because the word takes the first four bytes of the
    // block.
    DWORD size;
    DWORD status;
    // Where it is not 0 it equals size - 16, as in 284 and 268. Keep the two in step when a row
    // changes.
    DWORD sizeWord;
    bool hold;
};
const FixedAnswer kFixedAnswers[] = {
    {0x20100, 280, 1, 0, false},    {0x20200, 548, 1, 0, false},    {0x20218, 52, 1, 36, false},
    {0x20220, 284, 1, 268, false},  {0x20234, 228, 1, 212, false},  {0x20310, 132, 1, 116, true},
    {0x20410, 288, 9, 272, true},   {0x20420, 168, 10, 152, true},  {0x20700, 52, 1, 36, true},
    {0x20800, 1236, 1, 1220, true}, {0x20802, 1236, 1, 1220, true}, {0x20900, 148, 30, 132, true},
    {0x20a04, 20, 1, 0, true},      {0x20a06, 20, 1, 0, true},      {0x40200, 196, 1, 180, true},
    {0x110000, 508, 1, 0, true},    {0x111010, 32, 1, 0, true},
};
// These commands get an Ok answer without their data being looked at or stored. An entry here also
// keeps its command from reaching the switch in ConfigCommand.
const DWORD kAcceptedSets[] = {0x20001, 0x20101, 0x20219, 0x20221, 0x20231, 0x20233,
                               0x20235, 0x20311, 0x20411, 0x20421, 0x20501, 0x20801,
                               0x20803, 0x20901, 0x20a07, 0x40201, 0x20a05};
// Commands that end with result 0 and nothing sent, so a client waiting for an answer gets none.
const DWORD kUnanswered[] = {0x20201, 0x20210, 0x20211, 0x20230, 0x20a00, 0x20a01};

// Colour level 0..255 on the network cameras' scale of 1..10.
DWORD ColorLevelToScale(BYTE level) {
    // Each bound reached adds one step to a start of 1, so 0..24 gives 1, 128 passes five bounds
    // and gives 6, and only 255 gives 10.
    static const BYTE bounds[] = {25, 50, 75, 100, 128, 160, 192, 224, 255};
    DWORD scale = 1;
    for (BYTE b : bounds)
        scale += level >= b ? 1 : 0;
    return scale;
}

// Rounds down to the nearest step that PostRecordSeconds knows: 45 seconds gives code 2, which
// reads back as 30. Anything under 20 is code 0, and 600 or more is code 6.
BYTE PostRecordCode(LONG seconds) {
    return seconds < 20    ? 0
           : seconds < 30  ? 1
           : seconds < 60  ? 2
           : seconds < 120 ? 3
           : seconds < 300 ? 4
           : seconds < 600 ? 5
                           : 6;
}
// Code 0 and codes above 6 fall back to the shortest time, 5 seconds. The range test also keeps
// the index inside the table.
LONG PostRecordSeconds(DWORD code) {
    static const LONG seconds[] = {5, 20, 30, 60, 120, 300, 600};
    return code >= 1 && code <= 6 ? seconds[code] : 5;
}
// Steps of five seconds, rounded down: 12 gives 2, which PreRecordSeconds turns into 10. Negative
// values end up at 0, and the test for 30 comes before the division so that longer times stay at
// code 6.
BYTE PreRecordCode(LONG seconds) {
    return seconds < 5 ? 0 : seconds >= 30 ? 6 : static_cast<BYTE>(seconds / 5);
}
// Unlike the post-record codes, a code out of range means the longest time here: 6 and everything
// above it give 30 seconds.
LONG PreRecordSeconds(DWORD code) {
    return code <= 5 ? static_cast<LONG>(code) * 5 : 30;
}

// A segment's record type on the wire and in the schedule: the stored type byte both ways (1
// schedule, 2 motion, 4 manual, 8 alarm); a set with 0 asks for schedule recording and any other
// value for motion.
BYTE ScheduleTypeFromWire(BYTE type) {
    switch (type) {
    case 0:
        return RecTypeSchedule;
    case RecTypeSchedule:
    case RecTypeMotion:
    case RecTypeManual:
    case RecTypeAlarm:
        return type;
    default:
        return RecTypeMotion;
    }
}

// Capture-card compression values as the protocol gives them.
BYTE CardFrameRateToDevice(DWORD code) {
    // Codes past the end of the table give 0, which CardFrameRateCode maps to 25. So 25 itself
    // survives the round trip: out as 0, back as 25. Several codes share a value, so others come
    // back as a neighbour: 17 goes out as 12 and returns as 16.
    static const BYTE table[] = {0,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                 11, 11, 14, 14, 12, 12, 15, 15, 13, 13, 16};
    return code < sizeof table ? table[code] : 0;
}
BYTE CardResolutionToDevice(BYTE code) {
    return code == 1 ? 2 : code == 2 ? 4 : code == 3 ? 3 : code == 7 ? 0 : 1;
}
// Rewrites the stored values of a capture-card channel into the form that OnGetCompression sends.
// StoreCompression does the reverse on a set, so a change to one side needs its counterpart on the
// other.
void CardCompressToDevice(CompressInfo& c) {
    for (StreamCompress* s : {&c.Main, &c.Sub}) {
        // The bitrate moves up ten bits and the top bit is set: 512 becomes 0x80080000.
        // StoreCompression shifts it back and masks with 0x1FFFFF, which drops the top bit and
        // gives 512 again.
        s->VideoBitrate = s->VideoBitrate << 10 | 0x80000000u;
        // Swaps the two values in use, 2 to 0 and 0 to 2, and StoreCompression swaps them back.
        // Any other non-zero value also goes out as 0 and so returns as 2.
        s->InervalIBPFrame = s->InervalIBPFrame ? 0 : 2;
        s->VideoFrameRate = CardFrameRateToDevice(s->VideoFrameRate);
    }
    c.Evt.VideoBitrate = c.Evt.VideoBitrate << 10 | 0x80000000u;
    c.Evt.VideoFrameRate = CardFrameRateToDevice(c.Evt.VideoFrameRate);
    c.Main.Resolution = CardResolutionToDevice(c.Main.Resolution);
    c.Evt.Resolution = CardResolutionToDevice(c.Evt.Resolution);
    // The sub stream has only two outcomes: 1 goes out as 2 and everything else as 1.
    // CardResolutionCode brings these back as 1 and 0.
    c.Sub.Resolution = c.Sub.Resolution == 1 ? 2 : 1;
}
// Used for all three streams on the way into storage. Values without a case of their own, 1 among
// them, become 0.
BYTE CardResolutionCode(BYTE code) {
    return code == 0 || code == 4 ? 7 : code == 2 ? 1 : code == 3 ? 3 : 0;
}
DWORD CardFrameRateCode(DWORD code) {
    // Index 0 and any value past the table both give 25.
    static const BYTE table[] = {25, 1, 1, 1, 1, 1, 2, 4, 6, 8, 10, 12, 16, 20, 15, 18, 22};
    return code < sizeof table ? table[code] : 25;
}

// One 28-byte stream block of the compression block.
void PutStream(BYTE* p, BYTE type, BYTE resolution, BYTE bitrateType, BYTE quality, DWORD bitrate,
               DWORD frameRate, WORD interval, BYTE bFrames) {
    p[0] = type;
    p[1] = resolution;
    p[2] = bitrateType;
    p[3] = quality;
    PutBE32(p + 4, bitrate);
    PutBE32(p + 8, frameRate);
    PutBE16(p + 12, interval);
    // Bytes 15 to 27 of the block are not written, so the caller must hand over zeroed memory.
    p[14] = bFrames;
}

} // namespace

// Opens drives 0, 1, 2 and so on until one fails, so the count is also the first number that does
// not open. With drives 0 and 1 present it returns 2; a gap in the numbering ends the count early.
int CNetServer::CountPhysicalDisks() {
    int n = 0;
    for (;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "\\\\.\\PHYSICALDRIVE%d", n);
        // Access 0 asks for neither reading nor writing, which is enough to learn whether the
        // device exists. Sharing both ways lets the open succeed while others use the disk.
        HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return n;
        CloseHandle(h);
    }
}

// Looks the command up in the three tables first and in the switch last, so a command listed in a
// table never reaches a handler. To give such a command real data, take it out of its table as
// well as adding a case. False means the command does not belong here, and *result is then left
// untouched.
bool CNetServer::ConfigCommand(SOCKET s, const NetRequest& request, const sockaddr_in& peer, int* result) {
    const DWORD command = request.Command();
    for (const FixedAnswer& f : kFixedAnswers) {
        if (f.command != command)
            continue;
        // The table's size includes the header, so the header's 16 bytes come off here and are
        // added again when the answer is put together.
        std::vector<BYTE> block(f.size - 16, 0);
        DWORD st = f.status;
        // The one fixed answer that depends on the channel. A bad channel changes the status, and
        // the test below then leaves out the size word, so the block goes out all zero.
        if (command == 0x20234 && !SlotValid(ChannelIndex(request)))
            st = status::BadChannel;
        // Compares with the row's own status and not with Ok, because rows with status 9, 10 or 30
        // carry their size word too. BlockAnswer would wipe it, which is why these frames are
        // built by hand.
        if (f.sizeWord && st == f.status)
            PutBE32(block.data(), f.sizeWord);
        if (command == 0x20a06)
            PutBE16(block.data(), 3000);
        std::vector<BYTE> answer(f.size, 0);
        std::memcpy(answer.data() + 16, block.data(), block.size());
        PutBE32(answer.data() + 8, st);
        // The header holds a checksum, so the frame is sealed only after status and block are in
        // place. Later changes to the answer would not be covered.
        SealFrame(answer.data(), answer.size());
        // The answer is sent for every row, and hold only decides what is reported afterwards: a
        // row with hold false gives 0 even when sending worked.
        const bool sent = netsrv::SendAll(s, answer);
        *result = sent && f.hold ? 1 : 0;
        return true;
    }
    for (DWORD c : kAcceptedSets) {
        if (c == command) {
            *result = Answer(s, status::Ok);
            return true;
        }
    }
    for (DWORD c : kUnanswered) {
        if (c == command) {
            *result = 0;
            return true;
        }
    }
    switch (command) {
    case cmd::DeviceInfo:
        *result = OnGetDeviceInfo(s, request, peer);
        return true;
    case cmd::ColourGet:
        *result = OnGetVideoColor(s, request, peer);
        return true;
    case cmd::ColourSet:
        *result = OnSetVideoColor(s, request, peer);
        return true;
    case cmd::ChannelName:
        *result = OnGetChannelName(s, request, peer);
        return true;
    case 0x110040:
        *result = OnGetCompression(s, request, peer);
        return true;
    case 0x110041:
        *result = OnSetCompression(s, request, peer);
        return true;
    case 0x110020:
        *result = OnGetRecordSchedule(s, request, peer);
        return true;
    case 0x110021:
        *result = OnSetRecordSchedule(s, request, peer);
        return true;
    case 0x110150:
        *result = OnGetIpChannels(s, request, peer);
        return true;
    case cmd::ExtSetIpChannel:
        *result = OnSetIpChannel(s, request, peer);
        return true;
    case cmd::ExtIpcProtocols:
        *result = OnGetIpcProtocols(s, request, peer);
        return true;
    // Only the size word is checked. It must be 4744, the length of the table that OnGetIpChannels
    // sends; the entries themselves are not read or stored.
    case 0x110151:
        *result = Answer(s, request.Word(8) == 4744 ? status::Ok : status::BadSize);
        return true;
    default:
        return false;
    }
}

int CNetServer::OnGetDeviceInfo(SOCKET s, const NetRequest&, const sockaddr_in&) {
    std::vector<BYTE> b(132, 0);
    PutBE32(b.data(), 132);
    // Copies the nine characters without a terminator; the zero fill of the block ends the string.
    std::memcpy(b.data() + 4, "Tavo-2000", 9);
    PutBE32(b.data() + 92, NetProtocolVersion);
    PutBE32(b.data() + 100, NetProtocolVersion);
    // These 14 bytes fill the block from 118 to its end at 132, so another entry would write past
    // it. The disk count lands at byte 122 and the decode channel count at byte 126, both taken
    // afresh for each request.
    const BYTE tail[] = {1,
                         0,
                         1,
                         1,
                         static_cast<BYTE>(CountPhysicalDisks()),
                         253,
                         32,
                         1,
                         static_cast<BYTE>(GetDecodeChannelCount()),
                         1,
                         4,
                         0,
                         1,
                         32};
    std::memcpy(b.data() + 118, tail, sizeof tail);
    return BlockAnswer(s, status::Ok, b) ? 1 : 0;
}

int CNetServer::OnGetVideoColor(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    const int channel = ChannelIndex(request);
    if (!SlotValid(channel))
        return Answer(s, status::BadChannel);
    const NvrDevSlot& dev = theApp.m_Dev[channel];
    const CameraViewCfg& v = dev.Camera.Param.CameraView;
    std::vector<BYTE> b = {v.Brightness, v.Contrast, v.Saturation, v.Hue};
    // Local channels keep contrast and saturation at half the wire value and hue 0 for the wire's
    // middle, 128. A stored contrast of 64 is sent as 128, and OnSetVideoColor halves it again.
    if (dev.IsLocal) {
        b[1] = static_cast<BYTE>(v.Contrast * 2);
        b[2] = static_cast<BYTE>(v.Saturation * 2);
        b[3] = v.Hue == 0 ? 128 : v.Hue;
    }
    return BlockAnswer(s, status::Ok, b) ? 1 : 0;
}

int CNetServer::OnSetVideoColor(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    const int channel = ChannelIndex(request);
    if (!SlotValid(channel))
        return Answer(s, status::BadChannel);
    NvrDevSlot& dev = theApp.m_Dev[channel];
    // The four colour bytes follow the first 36 bytes of the request, in the order brightness,
    // contrast, saturation, hue.
    const BYTE* c = request.bytes.data() + 36;
    CameraViewCfg v;
    LONG row;
    {
        AutoLock lock(dev.ChanLock.get());
        // Starting from the current view keeps whatever the four wire bytes do not set. The lock
        // covers only this copy and is released before the save.
        v = dev.Camera.Param.CameraView;
        row = dev.Camera.MainConnRow;
    }
    v.Brightness = c[0];
    // Halving drops the lowest bit, so a local channel sent 129 stores 64 and reports 128
    // afterwards.
    v.Contrast = dev.IsLocal ? c[1] / 2 : c[1];
    v.Saturation = dev.IsLocal ? c[2] / 2 : c[2];
    v.Hue = dev.IsLocal && c[3] == 128 ? 0 : c[3];
    // The save comes first: when it fails the camera is not touched, and picture and stored
    // settings do not drift apart.
    if (ConfigOwner().SetCameraView(channel, v) != ConfigStatus::Ok)
        return Answer(s, status::SaveFailed);
    // Capture-card channels take the stored values when their picture starts; the simulated card has
    // no capture channels to apply them to now.
    if (!dev.IsLocal && row >= 0 && row < MAX_CONN_ROWS) {
        LONG handle;
        {
            AutoLock lock(theApp.m_sys.m_Conn[row].lock.get());
            // The handle is copied under the connection's lock, and the device call runs after the
            // lock is released, so a slow camera does not hold up other users of the connection.
            handle = theApp.m_sys.m_Conn[row].mainHandle;
        }
        // Without a login there is nothing to change now, yet the answer stays Ok because the
        // values are stored. The camera gets the bytes as sent, each scaled to 1..10, so 128
        // arrives as 6.
        if (handle >= 0)
            OMBRA_ClientSetVideoEffect(handle, ColorLevelToScale(c[0]), ColorLevelToScale(c[1]),
                                       ColorLevelToScale(c[2]), ColorLevelToScale(c[3]));
    }
    return Answer(s, status::Ok);
}

int CNetServer::OnGetChannelName(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    const int channel = ChannelIndex(request);
    std::vector<BYTE> b(556, 0);
    if (!SlotValid(channel))
        return BlockAnswer(s, status::BadChannel, b) ? 1 : 0;
    PutBE32(b.data(), 556);
    {
        AutoLock lock(theApp.m_Dev[channel].ChanLock.get());
        std::memcpy(b.data() + 4, theApp.m_Dev[channel].Camera.CameraName, 32);
    }
    // The name field is copied at its full 32 bytes, so the last one is forced to zero in case the
    // name fills it.
    b[4 + 31] = 0;
    BlockAnswer(s, status::Ok, b);
    // Returns 0 even after a successful answer, as does the refusal above.
    return 0;
}

int CNetServer::OnGetCompression(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    const int channel = ChannelIndex(request);
    std::vector<BYTE> b(116, 0);
    if (!SlotValid(channel)) {
        BlockAnswer(s, status::BadChannel, b);
        return 0;
    }
    CompressInfo c;
    {
        AutoLock lock(theApp.m_Dev[channel].ChanLock.get());
        // Works on a copy, so the conversion for capture cards below does not alter the stored
        // settings.
        c = theApp.m_Dev[channel].Camera.Param.Compress;
    }
    if (theApp.m_Dev[channel].IsLocal)
        CardCompressToDevice(c);
    PutBE32(b.data(), 116);
    // The wire type is 1 for stream type 0 and 3 for any other. The event block takes its base
    // from the main stream and adds 0x80 for its own mark, so main 3 with a marked event gives
    // 0x83.
    const BYTE recType = c.Main.StreamType ? 3 : 1;
    PutStream(b.data() + 4, recType, c.Main.Resolution, c.Main.BitrateType, c.Main.PicQuality,
              c.Main.VideoBitrate, c.Main.VideoFrameRate, c.Main.IntervalFrameI, c.Main.InervalIBPFrame);
    // Three 28-byte streams sit at 4, 60 and 88, the last ending at 116; bytes 32 to 59 stay zero.
    // The event block repeats the main stream's frame interval values, as a set does not read any
    // for it.
    PutStream(b.data() + 60, static_cast<BYTE>(recType + ((c.Evt.StreamType & 0x80) ? 0x80 : 0)),
              c.Evt.Resolution, c.Evt.BitrateType, c.Evt.PicQuality, c.Evt.VideoBitrate, c.Evt.VideoFrameRate,
              c.Main.IntervalFrameI, c.Main.InervalIBPFrame);
    PutStream(b.data() + 88, c.Sub.StreamType ? 3 : 1, c.Sub.Resolution, c.Sub.BitrateType, c.Sub.PicQuality,
              c.Sub.VideoBitrate, c.Sub.VideoFrameRate, c.Sub.IntervalFrameI, c.Sub.InervalIBPFrame);
    return BlockAnswer(s, status::Ok, b) ? 1 : 0;
}

int CNetServer::OnSetCompression(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    const int channel = ChannelIndex(request);
    if (!SlotValid(channel))
        return Answer(s, status::BadChannel);
    if (!HasRight(request, peer, RT_OTHER, RF_CONFIGURE))
        return Answer(s, status::NoRight);
    // Same layout as the block OnGetCompression sends: size word first, main at 4, event at 60,
    // sub at 88.
    const BYTE* block = request.bytes.data() + 36;
    auto stream = [](const BYTE* p, StreamCompress& out) {
        out.StreamType = p[0] == 1 ? 0 : 1;
        out.Resolution = p[1];
        out.BitrateType = p[2];
        out.PicQuality = p[3];
        out.VideoBitrate = GetBE32(p + 4);
        out.VideoFrameRate = GetBE32(p + 8);
        out.IntervalFrameI = GetBE16(p + 12);
        out.InervalIBPFrame = p[14];
    };
    CompressInfo c;
    stream(block + 4, c.Main);
    stream(block + 88, c.Sub);
    const BYTE* evt = block + 60;
    c.Evt.Resolution = evt[1];
    c.Evt.BitrateType = evt[2];
    c.Evt.PicQuality = evt[3];
    c.Evt.VideoBitrate = GetBE32(evt + 4);
    c.Evt.VideoFrameRate = GetBE32(evt + 8);
    const bool marked = (evt[0] & 0x80) != 0;
    // The low bit follows the main stream's type, not the event's, and 0x80 carries the event
    // mark. A main type of 3 with event byte 0x83 gives 129, which OnGetCompression turns back
    // into 0x83.
    c.Evt.StreamType = block[4] == 1 ? (marked ? 128 : 0) : (marked ? 129 : 1);
    c.recCustom = c.netCustom = c.evtCustom = 1;
    return Answer(s, StoreCompression(channel, c) ? status::Ok : status::SaveFailed);
}

// Saves first: a change the database refused stays out of memory and the engine.
bool CNetServer::StoreCompression(int channel, CompressInfo c) {
    NvrDevSlot& dev = theApp.m_Dev[channel];
    // Expects the values in wire form and turns them into card form on its own copy. Converting
    // values already in card form would damage them: a bitrate of 512 shifted again becomes 0.
    if (dev.IsLocal) {
        c.Main.InervalIBPFrame = c.Main.InervalIBPFrame == 0 ? 2 : 0;
        c.Sub.InervalIBPFrame = c.Sub.InervalIBPFrame == 0 ? 2 : 0;
    }
    // Runs while the bitrates are still in wire form, shifted and with the top bit set. The
    // conversion to card values has to stay after it.
    SysFixCompressBitrates(&c);
    if (dev.IsLocal) {
        for (StreamCompress* st : {&c.Main, &c.Sub}) {
            st->VideoBitrate = (st->VideoBitrate >> 10) & 0x1FFFFF;
            st->Resolution = CardResolutionCode(st->Resolution);
            st->VideoFrameRate = CardFrameRateCode(st->VideoFrameRate);
        }
        c.Evt.VideoBitrate = (c.Evt.VideoBitrate >> 10) & 0x1FFFFF;
        c.Evt.Resolution = CardResolutionCode(c.Evt.Resolution);
        c.Evt.VideoFrameRate = CardFrameRateCode(c.Evt.VideoFrameRate);
    }
    if (ConfigOwner().SetCompress(channel, c) != ConfigStatus::Ok)
        return false;
    // The engine receives the same converted values that were just saved.
    theApp.m_sys.SysSetChanConfig({channel, 0, 4, &c, sizeof c});
    return true;
}

int CNetServer::OnGetRecordSchedule(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    const int channel = ChannelIndex(request);
    std::vector<BYTE> b(508, 0);
    if (!SlotValid(channel))
        return BlockAnswer(s, status::BadChannel, b) ? 1 : 0;
    RecSchedInfo sched;
    {
        AutoLock lock(theApp.m_Dev[channel].ChanLock.get());
        sched = theApp.m_Dev[channel].Camera.Param.RecSched;
    }
    // Points at the seven days of eight segments to send: the channel's own copy, or a template's
    // when the index is valid.
    const RecSegment(*days)[8] = sched.Sched;
    LONG post = sched.PostRecordTime, pre = sched.PreRecordTime;
    // A valid template replaces the segments and both times, but the record switch still comes
    // from the channel. An index of -1, which OnSetRecordSchedule stores, means the channel's own
    // schedule.
    if (sched.TemplateIndex >= 0 && sched.TemplateIndex < MAX_SCHED_TEMPLATES) {
        const RecSchedTemplateInfo& t = theApp.m_SchedTemplate[sched.TemplateIndex];
        days = t.Sched;
        post = t.PostRecordTime;
        pre = t.PreRecordTime;
    }
    PutBE32(b.data(), 508);
    PutBE32(b.data() + 4, static_cast<DWORD>(sched.IsRecord));
    for (int i = 0; i < 7; ++i) {
        // The wire's week starts one day later than the stored one: wire day 0 is stored day 1,
        // and wire day 6 is stored day 0. The set uses the same shift.
        const RecSegment* day = days[(i + 1) % 7];
        for (int j = 0; j < 8; ++j) {
            const RecSegment& g = day[j];
            // An end of 00:00 marks an unused segment, whose entry stays zero. Used segments keep
            // their position, so gaps remain visible to the client.
            if (g.EndHour == 0 && g.EndMin == 0)
                continue;
            // Eight bytes a segment, eight segments a day: day 1, segment 2 starts at 36 + 10 * 8
            // = 116. The last one ends at 484, where the post-record word begins.
            BYTE* p = b.data() + 36 + (i * 8 + j) * 8;
            p[0] = g.StartHour;
            p[1] = g.StartMin;
            p[2] = g.EndHour;
            p[3] = g.EndMin;
            p[4] = g.RecType;
        }
    }
    // Writes only the lowest byte of a big-endian word, which the set reads back whole with
    // GetBE32.
    b[484 + 3] = PostRecordCode(post);
    b[488 + 3] = PreRecordCode(pre);
    LogRemote(3, 118, SessionName(request, peer).c_str(), peer.sin_addr.s_addr, channel, 0);
    return BlockAnswer(s, status::Ok, b) ? 1 : 0;
}

int CNetServer::OnSetRecordSchedule(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    const int channel = ChannelIndex(request);
    if (!SlotValid(channel))
        return Answer(s, status::BadChannel);
    if (!HasRight(request, peer, RT_OTHER, RF_CONFIGURE))
        return Answer(s, status::NoRight);
    const BYTE* b = request.bytes.data() + 36;
    RecSchedInfo sched;
    // A set always gives the channel its own schedule and so detaches it from any template; the
    // template itself is not changed.
    sched.TemplateIndex = -1;
    sched.IsRecord = static_cast<LONG>(GetBE32(b + 4));
    sched.PostRecordTime = PostRecordSeconds(GetBE32(b + 484));
    sched.PreRecordTime = PreRecordSeconds(GetBE32(b + 488));
    for (int i = 0; i < 7; ++i) {
        RecSegment* day = sched.Sched[(i + 1) % 7];
        const BYTE* whole = b + 8 + i * 4;
        // A non-zero whole-day mark replaces the day's segments with a single one ending at 23:59,
        // and the request's eight entries for that day are ignored. A later read shows it as an
        // ordinary segment, since the answer leaves the marks zero.
        if (GetBE16(whole) != 0) {
            day[0].EndHour = 23;
            day[0].EndMin = 59;
            day[0].RecType = ScheduleTypeFromWire(whole[2]);
            continue;
        }
        int n = 0;
        for (int j = 0; j < 8; ++j) {
            const BYTE* p = b + 36 + (i * 8 + j) * 8;
            if (p[2] == 0 && p[3] == 0)
                continue;
            // Packs the used segments to the front: entries 0 and 3 of the request become stored
            // segments 0 and 1. One that runs to midnight must end at 23:59, because 00:00 counts
            // as unused.
            RecSegment& g = day[n++];
            g.StartHour = p[0];
            g.StartMin = p[1];
            g.EndHour = p[2];
            g.EndMin = p[3];
            g.RecType = ScheduleTypeFromWire(p[4]);
        }
    }
    if (ConfigOwner().SetRecSchedule(channel, sched) != ConfigStatus::Ok)
        return Answer(s, status::SaveFailed); // memory keeps what the database still has
    return Answer(s, status::Ok);
}

int CNetServer::OnGetIpChannels(SOCKET s, const NetRequest&, const sockaddr_in&) {
    // The size adds up as 4 for the size word, 32 device entries of 112, 4 bytes of analog bits at
    // 3588 and 32 channel entries of 36 from 3592, together 4744.
    std::vector<BYTE> b(4744, 0);
    PutBE32(b.data(), 4744);
    for (int i = 0; i < 32; ++i) {
        const NvrDevSlot& analog = theApp.m_Dev[i];
        // One bit a channel, lowest bit first: channel 10 sets bit 2 of byte 3589. Disabled
        // channels read as absent.
        if (analog.IsUsed && !analog.IsDisabled)
            b[3588 + i / 8] |= static_cast<BYTE>(1u << (i % 8));
        // Slots 32 to 63 hold the network devices, so entry i belongs to slot 32 + i. An unused
        // slot leaves both its device entry and its channel entry zero.
        const NvrDevSlot& dev = theApp.m_Dev[32 + i];
        if (!dev.IsUsed)
            continue;
        BYTE* entry = b.data() + 4 + i * 112;
        PutBE32(entry, 1);
        std::memcpy(entry + 4, dev.cUserName, 32);
        entry[4 + 31] = 0;
        // The password field (bytes 36..51) stays zero: device passwords do not leave the station.
        DWORD address = 0;
        char text[16];
        // Copied and terminated here, so that the conversion cannot read beyond the 16 bytes even
        // when the field is full.
        std::memcpy(text, dev.DevIP, sizeof text);
        text[15] = 0;
        ConvertIPAddress(text, &address, 1);
        // The swap undoes the byte order that PutBE32 applies, so the address goes out lowest byte
        // first: 0x04030201 is sent as 01 02 03 04.
        PutBE32(entry + 52,
                address >> 24 | (address >> 8 & 0xFF00) | (address << 8 & 0xFF0000) | address << 24);
        PutBE16(entry + 76, static_cast<WORD>(dev.ServPort));
        BYTE* ipChannel = b.data() + 3592 + i * 36;
        ipChannel[0] = 1;
        // Numbers the devices from 1: slot 32 gives 1 and slot 63 gives 32.
        ipChannel[1] = static_cast<BYTE>(i + 1);
        ipChannel[2] = 1;
    }
    return BlockAnswer(s, status::Ok, b) ? 1 : 0;
}
