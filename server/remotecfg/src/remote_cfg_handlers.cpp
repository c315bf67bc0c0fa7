// The commands of the remote configuration protocol: the application's records turned into the
// protocol's records and back, field by field.
#include "server/remotecfg/remote_cfg_server.h"

#include "core/tool_list.h"
#include "db/database.h"
#include "db/pool.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "farconf/wire/cfg_link.h"
#include "farconf/wire/cfg_records.h"
#include "server/protocol/net_protocol.h"
#include "config/system/cfg_rules.h"
#include "platform/win32/codepage.h"
#include "config/system/user_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

using netproto::GetBE32;

// Answers one remote configuration request by checking it, running the handler for its command and
// building the reply. OnRemoteCfgRequest looks the command up in kSizes, tests length and right,
// then calls one handler under the configuration lock. A get copies live records into wire records
// and writes them behind the 16-byte reply header. A set decodes its wire record, checks it, and
// saves a changed copy of the stored record through the configuration owner or the user manager.
// Pushes, page messages and log entries wait in CfgRequestContext::after until the lock is
// released, so they must capture copies and not references to live records.
static_assert(sizeof(TrigParam) == sizeof(CfgAlarmLinkage));

namespace {

// Request and reply sizes of every command.
struct CommandSize {
    DWORD command;
    // Least number of bytes the request must have, header included. The dispatcher refuses a
    // shorter one, which is what lets the handlers read their record at offset 56 or 60 without
    // testing the length again; a longer request is accepted.
    int request;
    // Whole reply length including the 16-byte header. A value above 16 is also how the dispatcher
    // recognises a get, so a new get needs its real size here: it decides how much of the reply is
    // cleared and sent.
    int reply;
};
// The sizes follow from the wire records. A device record has 724 bytes, so its get answers 16 +
// 724 = 740 and its set needs 56 + 724 = 780. Camera sets have an index word in front of the
// record: compression needs 56 + 4 + 52 = 112. The camera reply is 16 + 4 + 176 + 464 + 52 + 16 +
// 644 + 576 + 584 = 2532. A changed record layout must be followed here.
const CommandSize kSizes[] = {
    {CFG_GET_CAMERA, 60, 2532},    {CFG_GET_DEVICE, 56, 740},         {CFG_SET_DEVICE, 780, 16},
    {CFG_SET_CAM_BASE, 236, 16},   {CFG_SET_CAM_RECORD, 524, 16},     {CFG_SET_CAM_COMPRESS, 112, 16},
    {CFG_SET_CAM_PTZ, 76, 16},     {CFG_SET_CAM_MOTION, 704, 16},     {CFG_SET_CAM_VIDEOLOSS, 636, 16},
    {CFG_SET_CAM_TAMPER, 644, 16}, {CFG_CAM_RESERVED, 0, 0},          {CFG_GET_USERS, 56, 2320},
    {CFG_SET_USERS, 2360, 16},     {CFG_GET_REC_TEMPLATES, 56, 4936}, {CFG_SET_REC_TEMPLATES, 4976, 16},
    {CFG_GET_MAIL, 56, 1364},      {CFG_SET_MAIL, 1404, 16},          {CFG_GET_ALARM_IN, 60, 624},
    {CFG_SET_ALARM_IN, 664, 16},   {CFG_GET_ALARM_OUTS, 56, 3856},    {CFG_SET_ALARM_OUTS, 3896, 16},
    {CFG_GET_EXCEPTIONS, 56, 476}, {CFG_SET_EXCEPTIONS, 516, 16},     {CFG_GET_NETWORK, 56, 268},
    {CFG_SET_NETWORK, 308, 16},
};

// The text of a fixed field, NUL-terminated in `out` whatever the field holds.
template <std::size_t N, std::size_t M> void CopyText(char (&out)[N], const char (&in)[M]) {
    // The whole target is cleared first, so no old bytes stay behind a short text. At most N - 1
    // characters are then copied: a 32-byte field filled to its last byte gives 31 characters and
    // a NUL in a char[32]. The two arrays must not be the same one, as the clearing would wipe the
    // source.
    std::memset(out, 0, N);
    std::memcpy(out, in, strnlen(in, M < N - 1 ? M : N - 1));
}
// Tests every byte, not just the first. The set handlers use it on password fields: the gets send
// those blank, so a client that returns what it read must not erase the stored password.
template <std::size_t N> bool AllZero(const char (&field)[N]) {
    for (char c : field)
        if (c)
            return false;
    return true;
}
template <std::size_t N> std::string Text(const char (&field)[N]) {
    // strnlen stops at the field's end, so a field without a NUL gives a string of N characters
    // and is not read past.
    return std::string(field, strnlen(field, N));
}
// A text that may reach the tables: it ends within its field (the windows' edits leave room for the
// NUL), has no apostrophe or percent sign (after trimming), and, when `required`, is not empty.
template <std::size_t N> bool TextAcceptable(const char (&field)[N], bool required) {
    // No NUL within N bytes means the text fills its field. This is refused and not cut, because
    // CopyText would silently drop the last character.
    if (strnlen(field, N) == N)
        return false;
    std::string text = Text(field);
    // The order matters: the empty test sees the text as IsSafeSqlText left it. The work is done
    // on a copy, so the record itself is not altered.
    return IsSafeSqlText(text) && (!required || !text.empty());
}

// Both structures have the same size, as asserted at the top, so the linkage is copied as one
// block. The reserved word is put back afterwards: the stored one is not sent to the client.
void LinkageFromTrig(const TrigParam& trig, CfgAlarmLinkage& out) {
    const WORD keep = out.Reserved;
    std::memcpy(static_cast<void*>(&out), &trig, sizeof out);
    out.Reserved = keep;
}
// The reverse of LinkageFromTrig. `trig` must already hold the stored linkage, since its own
// reserved word is saved and restored around the copy; whatever the client sent in that place is
// dropped.
void TrigFromLinkage(const CfgAlarmLinkage& in, TrigParam& trig) {
    const WORD keep = trig.Reserved0;
    std::memcpy(static_cast<void*>(&trig), &in, sizeof trig);
    trig.Reserved0 = keep;
}

// Seven days of eight segments each. Five bytes of a segment are copied, and whatever else a
// segment may hold keeps the target's value.
template <class Segments, class CfgSegments> void SegmentsOut(const Segments& from, CfgSegments& to) {
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 8; ++s)
            std::memcpy(&to[d][s], &from[d][s], 5);
}
// The way back from SegmentsOut, with the same five bytes. The caller passes a plan copied from
// the stored record or template, so the rest of each segment keeps its stored content.
template <class CfgSegments, class Segments> void SegmentsIn(const CfgSegments& from, Segments& to) {
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 8; ++s)
            std::memcpy(&to[d][s], &from[d][s], 5);
}

// ---- the ranges the station's own windows keep to; a set outside them is refused whole ----

// The pre-record and post-record seconds the record plan and linkage windows take.
constexpr DWORD kMaxPreRecord = 30;
// Both limits are inclusive and compared unsigned. A negative number from the client, such as -1,
// arrives as 4294967295 and fails the test without a separate check for a lower bound.
constexpr DWORD kMaxPostRecord = 999;

// A switch the windows set with a check box.
bool Flag(DWORD value) {
    return value <= 1;
}

// The entry of a drop list: `value` is one of `list`.
bool Listed(DWORD value, const CfgValueList& list) {
    // The list's entries are cast to DWORD so that both sides compare unsigned. An empty list
    // accepts nothing.
    for (int i = 0; i < list.count; ++i)
        if (static_cast<DWORD>(list.values[i]) == value)
            return true;
    return false;
}

// A camera name as the camera settings take it: not empty, none of / \ : * " ? < > | ' % (a
// double-byte character's trail byte is not looked at).
template <std::size_t N> bool CameraNameAcceptable(const char (&field)[N]) {
    if (!TextAcceptable(field, true))
        return false;
    const std::string name = Text(field);
    for (std::size_t i = 0; i < name.size(); ++i) {
        // In a double-byte code page such as 936 a trail byte can have the value 0x5C or 0x7C, the
        // same as a backslash or a bar. Without skipping the pair, a valid name would be refused.
        // A lead byte at the very end has no partner and is tested like a plain character.
        if (IsDBCSLeadByte(static_cast<BYTE>(name[i])) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        // strchr also finds the terminating NUL when asked for 0, but Text ended the name before
        // its first NUL, so that case cannot come up here.
        if (std::strchr("/\\:*\"?<>|'%", name[i]))
            return false;
    }
    return true;
}

// A segment of a weekly plan as the editor writes it: within one day, its start at or before its
// end. A record plan's segment has a type the editor draws (scheduled or motion); a free one is all
// zero.
bool SegmentAcceptable(BYTE startHour, BYTE startMin, BYTE stopHour, BYTE stopMin, int type = -1) {
    // The default type -1 is for guard times of a linkage, which pass no type: it skips this test
    // and the next one, leaving just the clock checks.
    if (type == 0)
        return startHour == 0 && startMin == 0 && stopHour == 0 && stopMin == 0;
    if (type > 0 && type != RecTypeSchedule && type != RecTypeMotion)
        return false;
    // Times are compared in minutes of the day. 08:30 to 17:00 is 510 <= 1020 and passes; 22:00 to
    // 06:00 is 1320 > 360 and is refused, so a span over midnight takes two segments. An equal
    // start and end passes, which lets an all-zero guard time through.
    return startHour <= 23 && startMin <= 59 && stopHour <= 23 && stopMin <= 59 &&
           startHour * 60 + startMin <= stopHour * 60 + stopMin;
}

// One bad segment refuses the whole plan, so a caller can store the plan as a unit once this
// returns true.
template <class CfgSegments> bool PlanAcceptable(const CfgSegments& plan) {
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 8; ++s) {
            const CfgSchedSegment& g = plan[d][s];
            if (!SegmentAcceptable(g.StartHour, g.StartMin, g.StopHour, g.StopMin, g.Rectype))
                return false;
        }
    return true;
}

bool RecordTimesAcceptable(DWORD pre, DWORD post) {
    return pre <= kMaxPreRecord && post <= kMaxPostRecord;
}

// A linkage: its guard times, its switches and its record times.
bool LinkageAcceptable(const CfgAlarmLinkage& l) {
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 8; ++s) {
            // The first four bytes are start hour, start minute, stop hour and stop minute. No
            // type is passed on, so SegmentAcceptable checks just the clock values.
            const BYTE* t = l.AlarmTime[d][s];
            if (!SegmentAcceptable(t[0], t[1], t[2], t[3]))
                return false;
        }
    return Flag(l.EnableHandle) && RecordTimesAcceptable(l.PreRecordTime, l.PostRecordTime);
}

// A stream of the stream dialog: a resolution code the station knows, a constant or variable bit
// rate, one of its six qualities.
bool StreamAcceptable(BYTE resolution, BYTE bitrateType, BYTE quality) {
    constexpr BYTE kMaxResolutionCode = 31;
    // The resolution limit is a plain upper bound on the code, the bit rate type is 0 or 1, and
    // the quality counts from 0, so 5 is the sixth and last one.
    return resolution <= kMaxResolutionCode && Flag(bitrateType) && quality <= 5;
}

bool CompressAcceptable(const CfgCamCompress& r) {
    // The main, sub and event streams are checked whatever the three custom switches say, because
    // SetCamCompress stores the block as a whole, including a stream whose switch is off.
    return StreamAcceptable(r.Main.Resolution, r.Main.BitrateType, r.Main.PicQuality) &&
           StreamAcceptable(r.Sub.Resolution, r.Sub.BitrateType, r.Sub.PicQuality) &&
           StreamAcceptable(r.ResolutionEvt, r.BitrateTypeEvt, r.PicQualityEvt) && Flag(r.recCustom) &&
           Flag(r.netCustom) && Flag(r.evtCustom);
}

// The record in network order after the reply header.
template <class R> void PutRecords(BYTE* at, const R* records, int count) {
    for (int i = 0; i < count; ++i) {
        // The byte order is changed in a copy, so the caller's record stays in host order. The
        // memcpy into the reply avoids any demand on the alignment of `at`. Records follow each
        // other without gaps: user row 2 of 144 bytes starts at 16 + 288 = 304.
        R copy = records[i];
        copy.ToNetwork();
        std::memcpy(at + i * sizeof(R), &copy, sizeof(R));
    }
}
template <class R> void GetRecords(const BYTE* at, R* records, int count) {
    for (int i = 0; i < count; ++i) {
        // The caller vouches for count * sizeof(R) readable bytes; for the handlers the
        // dispatcher's length test does this. ToHost runs once on each record, and a second call
        // would swap the bytes back.
        std::memcpy(static_cast<void*>(&records[i]), at + i * sizeof(R), sizeof(R));
        records[i].ToHost();
    }
}

DWORD IpOf(const char* dotted) {
    const ULONG a = inet_addr(dotted);
    // inet_addr answers INADDR_NONE for a text that is not a dotted address, and this is turned
    // into 0. The broadcast address has the same value and so gives 0 as well. The result is in
    // network byte order.
    return a == INADDR_NONE ? 0 : a;
}

double TimeOfDay(double oleDate) {
    // The whole part of an OLE date counts days and the fraction is the time of day: 45000.75
    // gives 0.75, which is 18:00.
    return oleDate - std::floor(oleDate);
}

} // namespace

// One request's work: what it changes runs under the configuration lock; what it tells others
// (pushes, messages, alarm ends) runs afterwards.
struct CfgRequestContext {
    const CfgCaller& caller;
    // The raw request, still in network byte order, borrowed for the length of the call. Queued
    // actions must not read it through this structure but take what they need by value.
    const BYTE* request;
    IRemoteCfgHost* host;
    // Limit for the index of a camera get, tested together with MAX_DEV_SLOTS. The camera sets go
    // by the slot table alone.
    int channelCount;
    int configPort; // the port this server listens on
    // Actions to run in this order after the lock is released. They also run when the handler ends
    // in a refusal, so an action may be queued only once the save it reports has gone through.
    std::vector<std::function<void()>> after;
};

namespace {

// Builds the complete camera record from one slot. The caller must hold the configuration lock and
// must have checked the index, since `slot` goes straight into theApp.m_Dev. The record stays in
// host order; PutRecords converts it.
CfgCameraRecord CameraRecord(int slot) {
    const NvrDevSlot& d = theApp.m_Dev[slot];
    const ChanParam& p = d.Camera.Param;
    const CameraViewCfg& v = p.CameraView;
    CfgCameraRecord r;
    r.Channel = static_cast<DWORD>(slot);
    CfgCamBase& b = r.Base;
    b.EnableHide = v.EnableHide;
    for (int k = 0; k < 4; ++k) {
        b.HideArea[k][0] = v.HideArea[k].Left;
        b.HideArea[k][1] = v.HideArea[k].Top;
        b.HideArea[k][2] = v.HideArea[k].Width;
        b.HideArea[k][3] = v.HideArea[k].Height;
    }
    b.ShowChanName = v.ShowChanName;
    b.ShowOsd = v.ShowOsd;
    b.OsdType = v.OsdType;
    b.OsdAttrib = v.OsdAttrib;
    // The stored view keeps the week switch in its Reserved field. SetCamBase writes it back to
    // the same place, so the two assignments have to change together.
    b.ShowWeek = v.Reserved;
    b.VideoFormat = v.VideoFormat;
    b.Brightness = v.Brightness;
    b.Contrast = v.Contrast;
    b.Saturation = v.Saturation;
    b.Hue = v.Hue;
    b.OsdTopLeftX = v.OsdTopLeftX;
    b.OsdTopLeftY = v.OsdTopLeftY;
    b.ShowNameTopLeftX = v.ShowNameTopLeftX;
    b.ShowNameTopLeftY = v.ShowNameTopLeftY;
    CopyText(b.CameraName, d.Camera.CameraName);
    b.IsLocal = d.IsLocal ? 1 : 0;
    b.IsUsed = d.IsUsed ? 1 : 0;
    b.StateBit7 = d.IsDisabled ? 1 : 0;
    b.StateBit15 = d.IsLargeBufferModel ? 1 : 0;
    // The preset -1 is what the client gets if SysGetCardChanType leaves the variable untouched.
    LONG type = -1;
    SysGetCardChanType(slot, &type);
    b.CardChanType = type;
    CopyText(b.cUserName, d.cUserName); // the password is never sent
    // DevIP is stored as text but sent as a number, so a device stored under something other than
    // a dotted address is reported with 0.
    b.DevIP = IpOf(d.DevIP);
    b.ServPort = static_cast<DWORD>(d.ServPort);
    b.CameraIndex = static_cast<BYTE>(d.Camera.CameraIndex);

    r.Record.IsRecord = static_cast<DWORD>(p.RecSched.IsRecord);
    r.Record.UseTemplete = p.RecSched.TemplateIndex;
    SegmentsOut(p.RecSched.Sched, r.Record.Sched);
    r.Record.postRecordTime = static_cast<DWORD>(p.RecSched.PostRecordTime);
    r.Record.PreRecordTime = static_cast<DWORD>(p.RecSched.PreRecordTime);

    static_assert(sizeof(CompressInfo) == sizeof(CfgCamCompress));
    // The record has 52 bytes: a leading word and 48 bytes of stream settings. Just the 48 are
    // copied and the word is sent as 0. SetCamCompress leaves out the same word on the way back,
    // so the stored one survives a get followed by a set.
    std::memcpy(reinterpret_cast<BYTE*>(&r.Compress) + 4, reinterpret_cast<const BYTE*>(&p.Compress) + 4, 48);
    r.Compress.Reserved0 = 0;

    const PTZSerialCfg& z = p.PTZSerial;
    r.PTZ.IsUsed = z.IsUsed;
    r.PTZ.Carried = z.Channel;
    r.PTZ.Address = z.Address;
    r.PTZ.Type = z.Type;
    r.PTZ.bReverse = z.bReverse;
    r.PTZ.Baudrate = z.Baudrate;
    r.PTZ.Parity = z.Parity;
    r.PTZ.Databits = z.Databits;
    r.PTZ.Stopbits = z.Stopbits;
    r.PTZ.Flowctrl = z.Flowctrl;

    const MoveDetectCfg& m = p.MoveDetect;
    r.Motion.Enable = m.Enable;
    r.Motion.Sensitivity = m.Sensitivity;
    r.Motion.MovePercent = m.MovePercent;
    r.Motion.type = static_cast<DWORD>(m.type);
    for (int k = 0; k < 8; ++k)
        r.Motion.Area[k] = {m.Area[k].Left, m.Area[k].Top, m.Area[k].Right, m.Area[k].Bottom};
    LinkageFromTrig(m.Trig, r.Motion.Linkage);

    r.VideoLoss.Enable = p.VLDetect.Enable;
    r.VideoLoss.type = static_cast<DWORD>(p.VLDetect.type);
    LinkageFromTrig(p.VLDetect.Trig, r.VideoLoss.Linkage);

    const ShelterDetectCfg& t = p.ShelterDetect;
    r.Tamper.EnableHideAlarm = t.EnableHideAlarm;
    r.Tamper.HideAlarmAreaTopLeftX = t.HideAlarmAreaTopLeftX;
    r.Tamper.HideAlarmAreaTopLeftY = t.HideAlarmAreaTopLeftY;
    r.Tamper.HideAlarmAreaWidth = t.HideAlarmAreaWidth;
    r.Tamper.HideAlarmAreaHeight = t.HideAlarmAreaHeight;
    r.Tamper.type = static_cast<DWORD>(t.type);
    LinkageFromTrig(t.Trig, r.Tamper.Linkage);
    return r;
}

// Answers with a record of full size in both cases. For an index that is out of range or a slot
// not in use, it holds default values with the asked index in Channel, and the status tells the
// client to ignore the rest. A successful read is also logged under the caller's name.
int GetCamera(CfgRequestContext& c, BYTE* reply) {
    // The index word lies at offset 56, right after the request header. Read as a signed number,
    // 0xFFFFFFFF becomes -1 and fails the first test. The range tests stand before the access to
    // m_Dev, which they protect.
    const LONG index = static_cast<LONG>(GetBE32(c.request + 56));
    const bool ok =
        index >= 0 && index < c.channelCount && index < MAX_DEV_SLOTS && theApp.m_Dev[index].IsUsed;
    CfgCameraRecord r;
    if (ok) {
        r = CameraRecord(index);
        SysLogRecord log;
        log.MajorLogType = LogMajorOperation;
        log.SubLogType = 118;
        log.RemoteFlag = 1;
        log.DeviceID = index;
        log.CameraID = 0;
        std::strncpy(log.Operator, c.caller.userName.c_str(), sizeof log.Operator - 1);
        // The peer is kept in network byte order, and ConvertIPAddress is given the address in
        // host order.
        DWORD host = ntohl(c.caller.peer);
        ConvertIPAddress(log.IPAdress, &host, 0);
        // The log record is captured by value, because the entry is written after this function
        // has returned and the lock is free.
        c.after.push_back([h = c.host, log] { h->AddLog(log); });
    } else {
        r.Channel = static_cast<DWORD>(index);
    }
    PutRecords(reply + 16, &r, 1);
    return ok ? CFG_OK : CFG_BAD_CAMERA;
}

// A camera command's slot: the index word after the header; `unflagged` also refuses a slot whose
// channel is disabled.
int CameraSlot(const CfgRequestContext& c, bool unflagged) {
    // Returns -1 for an index that cannot be used. Besides guarding the table access, this lets
    // the callers answer CFG_BAD_CAMERA before they decode the record behind the index word.
    const LONG index = static_cast<LONG>(GetBE32(c.request + 56));
    if (index < 0 || index >= MAX_DEV_SLOTS || !theApp.m_Dev[index].IsUsed)
        return -1;
    if (unflagged && theApp.m_Dev[index].IsDisabled)
        return -1;
    return index;
}

// A database write that went through.
bool Saved(int result) {
    return result >= 0; // 1, or 0 for the tables that answer so
}

// Spreads one record over three saves: port and password for the cameras of the device, then the
// name, then the view. The checks come before the first save, so a refused request changes
// nothing. A failed save ends the work, and the steps saved before it stay.
int SetCamBase(CfgRequestContext& c) {
    const int slot = CameraSlot(c, true);
    if (slot < 0)
        return CFG_BAD_CAMERA;
    CfgCamBase b;
    GetRecords(c.request + 60, &b, 1);
    CConfigOwner& owner = ConfigOwner();
    const NvrDevSlot& d = theApp.m_Dev[slot];
    char name[32];
    CopyText(name, b.CameraName);
    char password[sizeof d.cPassword]{};
    CopyText(password, b.cPassword);
    // A null pointer stands for "no new password". The get never sends the password, so an empty
    // field here means that the client did not enter one.
    const char* newPassword = AllZero(b.cPassword) ? nullptr : password;
    // A network device's port must be one the station's own device pages accept; the whole set is
    // refused otherwise, before anything is saved.
    if (!d.IsLocal && (b.ServPort < 2000 || b.ServPort > 65534))
        return CFG_BAD_REQUEST;
    if (!CameraNameAcceptable(b.CameraName) || !TextAcceptable(b.cPassword, false) || !Flag(b.EnableHide) ||
        !Flag(b.ShowChanName) || !Flag(b.ShowOsd))
        return CFG_BAD_REQUEST;
    // A new name another camera in use has is refused, as the station's own editor refuses it; a name
    // kept lets the other settings through even where two cameras were stored with one name earlier.
    const bool renamed = std::strncmp(name, d.Camera.CameraName, sizeof name) != 0;
    for (int other = 0; renamed && other < MAX_DEV_SLOTS; ++other)
        if (other != slot && theApp.m_Dev[other].IsUsed &&
            std::strncmp(name, theApp.m_Dev[other].Camera.CameraName, sizeof name) == 0)
            return CFG_NAME_TAKEN;
    if (!d.IsLocal) {
        // Every camera of the device takes the port and password, and each is saved: a change kept
        // only in memory would be lost at the next start.
        const std::string address = Text(d.DevIP);
        // Cameras belong to the same device when their address texts are equal. The loop meets
        // `slot` itself too, so it needs no save of its own. Disabled slots are passed over. If
        // one save fails, the slots before it keep the new port and password.
        for (int other = 0; other < MAX_DEV_SLOTS; ++other) {
            const NvrDevSlot& o = theApp.m_Dev[other];
            if (!o.IsUsed || o.IsDisabled || Text(o.DevIP) != address)
                continue;
            if (owner.SetDeviceLogin(other, static_cast<LONG>(b.ServPort), newPassword) != ConfigStatus::Ok)
                return CFG_SAVE_FAILED;
        }
    }
    // `d` refers to the live slot, which this call updates. `renamed` therefore had to be worked
    // out before it; compared afterwards, the names would be equal and neither the page message
    // nor the push would be queued.
    if (owner.SetCameraName(slot, name) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    if (renamed)
        c.after.push_back([h = c.host, slot] { h->PostPageMessage(WM_CFG_DEVICES_CHANGED, slot); });
    // Starting from the stored view keeps what the request does not change. The video format is
    // such a field: the get reports it, but no line below takes it over.
    CameraViewCfg v = d.Camera.Param.CameraView;
    v.EnableHide = b.EnableHide;
    for (int k = 0; k < 4; ++k)
        v.HideArea[k] = {b.HideArea[k][0], b.HideArea[k][1], b.HideArea[k][2], b.HideArea[k][3]};
    v.ShowChanName = b.ShowChanName;
    v.ShowOsd = b.ShowOsd;
    v.OsdType = b.OsdType;
    v.OsdAttrib = b.OsdAttrib;
    v.Reserved = b.ShowWeek;
    v.Brightness = b.Brightness;
    v.Contrast = b.Contrast;
    v.Saturation = b.Saturation;
    v.Hue = b.Hue;
    v.OsdTopLeftX = b.OsdTopLeftX;
    v.OsdTopLeftY = b.OsdTopLeftY;
    v.ShowNameTopLeftX = b.ShowNameTopLeftX;
    v.ShowNameTopLeftY = b.ShowNameTopLeftY;
    const bool viewChanged = std::memcmp(&d.Camera.Param.CameraView, &v, sizeof v) != 0;
    // An unchanged view is not saved again, so a request that only renames the camera skips this
    // write.
    if (viewChanged && owner.SetCameraView(slot, v) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    // A rename alone also pushes the view, even though its block is the same as before. The block
    // is captured by value because `v` is gone when the push runs.
    if (viewChanged || renamed)
        c.after.push_back([h = c.host, slot, v] { h->PushChanConfig(slot, 0, &v, sizeof v); });
    return CFG_OK;
}

// Also takes a disabled channel, unlike the base, compression and PTZ sets. It saves the plan and
// tells the page, and pushes nothing to the engine.
int SetCamRecord(CfgRequestContext& c) {
    const int slot = CameraSlot(c, false);
    if (slot < 0)
        return CFG_BAD_CAMERA;
    CfgCamRecord r;
    GetRecords(c.request + 60, &r, 1);
    // -1 means that the camera follows no template. Another number must be the id of a template in
    // the table, so that a camera cannot refer to a plan that does not exist.
    const bool known =
        r.UseTemplete == -1 ||
        std::any_of(std::begin(theApp.m_SchedTemplate), std::end(theApp.m_SchedTemplate),
                    [&](const RecSchedTemplateInfo& t) { return t.TemplateID == r.UseTemplete; });
    if (!Flag(r.IsRecord) || !known || !PlanAcceptable(r.Sched) ||
        !RecordTimesAcceptable(r.PreRecordTime, r.postRecordTime))
        return CFG_BAD_REQUEST;
    // Changes are made in a copy and handed to the owner, so a failed save leaves the live
    // schedule as it was. The other set handlers follow the same pattern.
    RecSchedInfo s = theApp.m_Dev[slot].Camera.Param.RecSched;
    s.IsRecord = static_cast<LONG>(r.IsRecord);
    s.TemplateIndex = r.UseTemplete;
    SegmentsIn(r.Sched, s.Sched);
    s.PostRecordTime = static_cast<LONG>(r.postRecordTime);
    s.PreRecordTime = static_cast<LONG>(r.PreRecordTime);
    if (ConfigOwner().SetRecSchedule(slot, s) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    c.after.push_back([h = c.host, slot] { h->PostPageMessage(WM_CFG_RECORD_CHANGED, slot); });
    return CFG_OK;
}

int SetCamCompress(CfgRequestContext& c) {
    const int slot = CameraSlot(c, true);
    if (slot < 0)
        return CFG_BAD_CAMERA;
    CfgCamCompress r;
    GetRecords(c.request + 60, &r, 1);
    if (!CompressAcceptable(r))
        return CFG_BAD_REQUEST;
    CompressInfo info = theApp.m_Dev[slot].Camera.Param.Compress;
    // Takes the 48 bytes behind the leading word, which keeps its stored value; CameraRecord sends
    // that word as 0, so copying it back would wipe it. CompressAcceptable must have passed
    // before, as this block copy checks nothing.
    std::memcpy(reinterpret_cast<BYTE*>(&info) + 4, reinterpret_cast<const BYTE*>(&r) + 4, 48);
    if (ConfigOwner().SetCompress(slot, info) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    c.after.push_back([h = c.host, slot, info] { h->PushChanConfig(slot, 4, &info, sizeof info); });
    return CFG_OK;
}

int SetCamPtz(CfgRequestContext& c) {
    const int slot = CameraSlot(c, true);
    if (slot < 0)
        return CFG_BAD_CAMERA;
    CfgCamPTZ r;
    // Copied without the ToHost step that GetRecords does, so a field of several bytes added to
    // this record would have to be converted here.
    std::memcpy(&r, c.request + 60, sizeof r);
    // The serial lists of the PTZ dialog: 15 baud rates, parity none, odd or even, 5 to 8 data bits,
    // 1 or 2 stop bits, flow control none, software or hardware.
    if (!Flag(r.IsUsed) || !Flag(r.bReverse) || r.Baudrate >= 15 || r.Parity > 2 || r.Databits > 3 ||
        r.Stopbits > 1 || r.Flowctrl > 2)
        return CFG_BAD_REQUEST;
    PTZSerialCfg z = theApp.m_Dev[slot].Camera.Param.PTZSerial;
    z.IsUsed = r.IsUsed;
    z.Channel = r.Carried;
    z.Address = r.Address;
    z.Type = r.Type;
    z.bReverse = r.bReverse;
    z.Baudrate = r.Baudrate;
    z.Parity = r.Parity;
    z.Databits = r.Databits;
    z.Stopbits = r.Stopbits;
    z.Flowctrl = r.Flowctrl;
    if (ConfigOwner().SetPtzSerial(slot, z) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    // A local channel gets its serial settings through LoadSerialPtz, a network device through the
    // engine's configuration push with kind 5. The slot is read again here under the lock; the
    // action itself carries just copies.
    if (theApp.m_Dev[slot].IsLocal)
        c.after.push_back([h = c.host, slot, z] { h->LoadSerialPtz(slot, z); });
    else
        c.after.push_back([h = c.host, slot, z] { h->PushChanConfig(slot, 5, &z, sizeof z); });
    return CFG_OK;
}

LONG AlarmKey(LONG kind, int index) {
    // Kind 2 with index 5 gives 200500. The index has room up to 999: index 1000 would add 100000
    // and run into the keys of the next kind. IRemoteCfgHost::EndAlarm expects this same formula.
    return kind * 100000 + index * 100;
}

// Takes the switch, sensitivity, percentage, eight areas and the linkage. The type that the get
// reports is not taken over and keeps its stored value.
int SetCamMotion(CfgRequestContext& c) {
    const int slot = CameraSlot(c, false);
    if (slot < 0)
        return CFG_BAD_CAMERA;
    CfgCamMotion r;
    GetRecords(c.request + 60, &r, 1);
    if (!Flag(r.Enable) || r.MovePercent > 100 || !LinkageAcceptable(r.Linkage))
        return CFG_BAD_REQUEST;
    MoveDetectCfg m = theApp.m_Dev[slot].Camera.Param.MoveDetect;
    m.Enable = r.Enable;
    m.Sensitivity = r.Sensitivity;
    m.MovePercent = r.MovePercent;
    for (int k = 0; k < 8; ++k)
        m.Area[k] = {r.Area[k].Left, r.Area[k].Top, r.Area[k].Right, r.Area[k].Bottom};
    // `m` began as a copy of the stored settings, which TrigFromLinkage needs to keep the stored
    // reserved word.
    TrigFromLinkage(r.Linkage, m.Trig);
    if (ConfigOwner().SetMoveDetect(slot, m) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    // A running motion alarm was started under the old linkage, so it is ended before the new
    // settings are pushed and the page is told.
    c.after.push_back([h = c.host, slot, m] {
        h->EndAlarm(AlarmKey(AlarmKindMotion, slot));
        h->PushChanConfig(slot, 1, &m, sizeof m);
        h->PostPageMessage(WM_CFG_MOTION_CHANGED, slot);
    });
    return CFG_OK;
}

// Works like the motion set, but has no engine push: the new settings are saved, a running alarm
// of this camera is ended and the page is told.
int SetCamVideoLoss(CfgRequestContext& c) {
    const int slot = CameraSlot(c, false);
    if (slot < 0)
        return CFG_BAD_CAMERA;
    CfgCamVideoLoss r;
    GetRecords(c.request + 60, &r, 1);
    if (!Flag(r.Enable) || !LinkageAcceptable(r.Linkage))
        return CFG_BAD_REQUEST;
    VLDetectCfg v = theApp.m_Dev[slot].Camera.Param.VLDetect;
    v.Enable = r.Enable;
    TrigFromLinkage(r.Linkage, v.Trig);
    if (ConfigOwner().SetVLDetect(slot, v) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    c.after.push_back([h = c.host, slot] {
        h->EndAlarm(AlarmKey(AlarmKindVideoLoss, slot));
        h->PostPageMessage(WM_CFG_VIDEOLOSS_CHANGED, slot);
    });
    return CFG_OK;
}

int SetCamTamper(CfgRequestContext& c) {
    const int slot = CameraSlot(c, false);
    if (slot < 0)
        return CFG_BAD_CAMERA;
    CfgCamTamper r;
    GetRecords(c.request + 60, &r, 1);
    if (!Flag(r.EnableHideAlarm) || !LinkageAcceptable(r.Linkage))
        return CFG_BAD_REQUEST;
    // The type stays as stored here too; the request supplies just the switch, the single area and
    // the linkage.
    ShelterDetectCfg t = theApp.m_Dev[slot].Camera.Param.ShelterDetect;
    t.EnableHideAlarm = r.EnableHideAlarm;
    t.HideAlarmAreaTopLeftX = r.HideAlarmAreaTopLeftX;
    t.HideAlarmAreaTopLeftY = r.HideAlarmAreaTopLeftY;
    t.HideAlarmAreaWidth = r.HideAlarmAreaWidth;
    t.HideAlarmAreaHeight = r.HideAlarmAreaHeight;
    TrigFromLinkage(r.Linkage, t.Trig);
    if (ConfigOwner().SetShelterDetect(slot, t) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    // Here the push comes first and the running alarm is ended last. All three calls use values
    // captured before the lock was released.
    c.after.push_back([h = c.host, slot, t] {
        h->PushChanConfig(slot, 3, &t, sizeof t);
        h->PostPageMessage(WM_CFG_TAMPER_CHANGED, slot);
        h->EndAlarm(AlarmKey(AlarmKindTamper, slot));
    });
    return CFG_OK;
}

// ---- device ----

DWORD RebootSeconds(const SystemParamRecord& s) {
    // Puts today's date in front of the stored time of day and counts seconds from 1970, whose
    // first day is OLE date 25569. With day 45000 and 03:00, (45000.125 - 25569) * 86400 =
    // 1678849200. Rounding removes the small error of the fraction. The clock is local time with
    // no zone applied, so the remainder by 86400 is the local time of day again: 10800 seconds.
    SYSTEMTIME now;
    GetLocalTime(&now);
    const double today = std::floor(SystemTimeToOleDate(now));
    const double when = today + TimeOfDay(s.RebootTime.GetDate());
    return static_cast<DWORD>(std::llround((when - 25569.0) * 86400.0));
}

// The handlers run under the configuration lock, which the dispatcher (OnRemoteCfgRequest) holds over the
// whole request: they read `theApp`'s inputs, outputs and exceptions directly.
int GetDevice(CfgRequestContext&, BYTE* reply) {
    const SystemParamRecord s = ConfigOwner().SystemParam();
    CfgDeviceRecord r;
    // The station's name comes from the network record, not from the system record; SetDevice
    // writes it back there.
    CopyText(r.DvrName, ConfigOwner().NetParam().DvrName);
    r.urgentRecTime = s.urgentRecTime;
    r.CappicMode = s.CappicMode;
    r.Beep = s.Beep;
    r.LockScreen = static_cast<BYTE>(s.LockScreen);
    r.LogSaveDays = static_cast<WORD>(s.LogSaveDays);
    r.ChannelChange = s.ChannelChange;
    r.Enable = s.Enable;
    r.RebootDay = static_cast<BYTE>(s.RebootDay);
    CopyText(r.OSuser, s.OSuser); // the password is never sent
    r.RebootTime = RebootSeconds(s);
    int devices = 0, inputs = 0, outputs = 0;
    for (int i = 0; i < MAX_DEV_SLOTS; ++i)
        if (theApp.m_Dev[i].IsUsed) {
            ++devices;
            // One bit for each slot in words of 32: slot 37 sets bit 5 of word 1. The alarm input
            // mask below is built in the same way.
            r.UsedDevMask[i / 32] |= 1u << (i % 32);
        }
    for (int i = 0; i < MAX_ALARM_INPUTS; ++i)
        if (theApp.m_Sensor[i].IsUsed) {
            ++inputs;
            r.AlarmInMask[i / 32] |= 1u << (i % 32);
        }
    for (const RelayDeviceRecord& relay : theApp.m_Relay)
        outputs += relay.IsUsed ? 1 : 0;
    r.DeviceCount = static_cast<BYTE>(devices);
    r.AlarmInCount = static_cast<BYTE>(inputs);
    r.AlarmOutCount = static_cast<BYTE>(outputs);
    CToolList sounds;
    GetAudioFileList(&sounds);
    for (int i = 0; i < sounds.GetCount(); ++i) {
        const ToolListNode* node = sounds.GetNode(i);
        // A node may be missing or carry no data, and either one is skipped without ending the
        // loop.
        if (!node || !node->m_pbuf)
            continue;
        const auto* sound = static_cast<const AudioFileRecord*>(node->m_pbuf);
        // The file id is the position in the name table, not the order of the list. Ids outside 0
        // to 15 have no place there and are left out, and this test is also what keeps the write
        // inside the array.
        if (sound->FileID >= 0 && sound->FileID < 16)
            CopyText(r.SoundNames[sound->FileID], sound->FileName);
    }
    PutRecords(reply + 16, &r, 1);
    return CFG_OK;
}

// Writes two tables: the system record, then the network record if the station's name changed. If
// the second save fails the client gets CFG_SAVE_FAILED, although the system settings are stored
// and their page message is already queued.
int SetDevice(CfgRequestContext& c) {
    CfgDeviceRecord r;
    GetRecords(c.request + 56, &r, 1);
    // The system page's lists (the client's list offers 15 days where the station's stores 14), and
    // the restart's account when the timed restart is on (Enable 0).
    const bool logDays = Listed(r.LogSaveDays, kLogSaveDaysList) || r.LogSaveDays == 15;
    if (!TextAcceptable(r.DvrName, true) || !TextAcceptable(r.OSuser, r.Enable == 0) ||
        !TextAcceptable(r.OSpassword, false) || !Listed(r.urgentRecTime, kUrgentRecTimeList) || !logDays ||
        !Listed(r.ChannelChange, kChannelChangeList) || !Listed(r.LockScreen, kLockScreenList) ||
        !Flag(r.CappicMode) || !Flag(r.Beep) || !Flag(r.Enable) || r.RebootDay > 6)
        return CFG_BAD_REQUEST;
    SystemParamRecord s = ConfigOwner().SystemParam();
    s.CappicMode = r.CappicMode;
    s.urgentRecTime = r.urgentRecTime;
    s.LogSaveDays = r.LogSaveDays;
    s.ChannelChange = r.ChannelChange;
    s.LockScreen = r.LockScreen;
    s.Beep = r.Beep;
    s.Enable = r.Enable;
    s.RebootDay = r.RebootDay;
    // Only the time of day is taken from the client. The remainder by 86400 drops the date that
    // RebootSeconds added, and the stored date is kept: 1678849200 leaves 10800, which is 0.125 of
    // a day, or 03:00.
    s.RebootTime.SetDate(std::floor(s.RebootTime.GetDate()) + (r.RebootTime % 86400) / 86400.0);
    s.RebootTime.m_status = OleTimeValid;
    CopyText(s.OSuser, r.OSuser);
    // An empty password field keeps the stored password, as GetDevice never sends it.
    if (!AllZero(r.OSpassword))
        CopyText(s.OSpassword, r.OSpassword);
    CConfigOwner& owner = ConfigOwner();
    if (owner.SetSystemParam(s) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    c.after.push_back([h = c.host] { h->PostPageMessage(WM_CFG_SYSTEM_CHANGED, 0); });
    NetRecord net = ConfigOwner().NetParam(); // the name lives in the Net table
    char name[32];
    CopyText(name, r.DvrName);
    // The network record is saved only for a changed name, so a plain change of system settings
    // does not touch that table.
    if (std::strncmp(name, net.DvrName, sizeof name) != 0) {
        CopyText(net.DvrName, name);
        if (owner.SetNetParam(net) != ConfigStatus::Ok)
            return CFG_SAVE_FAILED;
    }
    return CFG_OK;
}

// ---- users ----

int GetUsers(CfgRequestContext&, BYTE* reply) {
    // Without a user manager the list stays empty and the sixteen rows go out as free ones.
    std::vector<NvrUserRecord> list;
    if (CUserManager* users = GetUserManager())
        users->GetUserList(list);
    CfgUserRecord records[16];
    for (int i = 0; i < 16; ++i) {
        CfgUserRecord& r = records[i];
        // Clears the row before use, so that a free one carries nothing but its marker 0xFFFF,
        // which SetUsers skips when the client sends the table back.
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        if (i >= static_cast<int>(list.size())) {
            r.UserID = 0xFFFF;
            continue;
        }
        static_assert(sizeof(NvrUserRecord) == sizeof(CfgUserRecord));
        std::memcpy(static_cast<void*>(&r), &list[i], sizeof r);
        // Has to follow the block copy above, which brings the stored password along.
        std::memset(r.cPassword, 0, sizeof r.cPassword); // never sent
    }
    PutRecords(reply + 16, records, 16);
    return CFG_OK;
}

// Whether the account's address and MAC bindings let in a login from `caller`'s connection (the
// socket's peer, the MAC its login gave), as the login checks them.
bool BindingAdmits(const NvrUserRecord& account, const CfgCaller& caller) {
    // An address of 0 or a MAC of six zero bytes means that the account is not bound to one. Both
    // bindings must admit the caller. The account's address is in host order and the peer in
    // network order, hence the ntohl; without it a bound account would be compared with a reversed
    // address.
    static const BYTE kNoMac[6] = {};
    const bool macBound = std::memcmp(account.macAddr, kNoMac, sizeof kNoMac) != 0;
    return (account.IPAddr == 0 || account.IPAddr == ntohl(caller.peer)) &&
           (!macBound || std::memcmp(account.macAddr, caller.mac, sizeof caller.mac) == 0);
}

// Replaces the whole account list: an account whose row is absent from the request is removed. The
// callback builds and checks the new list while the manager holds its lock, and returns false to
// leave the old one in place. The manager's status is then translated into the protocol's.
int SetUsers(CfgRequestContext& c) {
    CfgUserRecord records[16];
    GetRecords(c.request + 56, records, 16);
    CUserManager* users = GetUserManager();
    if (!users)
        return CFG_BAD_REQUEST;
    // Built from the list as the manager holds it, under its lock: a password left empty keeps the
    // stored one even when another writer changed it meanwhile.
    // The manager holds the change to what the caller's account may change.
    bool shutsOut = false;
    const UserStatus status =
        users->EditUsersAs(c.caller.accountId, [&records, &c, &shutsOut](std::vector<NvrUserRecord>& old) {
            // The list must keep the administrator (id 0, type 0) and hold unique ids 0..15 with unique,
            // non-empty names: anything else would lock every operator out.
            std::vector<NvrUserRecord> list;
            // The two sets find duplicates: insert reports false in `second` when the id or the
            // name is already there, and this refuses the whole list.
            std::set<WORD> ids;
            std::set<std::string> names;
            bool admin = false;
            for (const CfgUserRecord& r : records) {
                if (r.UserID == 0xFFFF)
                    continue;
                const std::string name = Text(r.cUserName);
                if (r.UserID > 15 || !TextAcceptable(r.cUserName, true) ||
                    !TextAcceptable(r.cPassword, false) || r.UserType > 1 || !Flag(r.UserLock) ||
                    !ids.insert(r.UserID).second || !names.insert(name).second)
                    return false;
                // Account 0 has to be present with type 0. A row with id 0 and type 1 passes the
                // range checks but does not count as the administrator.
                admin = admin || (r.UserID == 0 && r.UserType == 0);
                NvrUserRecord u;
                u.UserID = r.UserID;
                u.UserType = r.UserType;
                u.UserLock = r.UserLock;
                CopyText(u.cUserName, r.cUserName);
                std::memcpy(u.cPassword, r.cPassword, sizeof u.cPassword);
                // The stored password is looked up by name and not by id, so an account that moved
                // to another id keeps it.
                if (AllZero(r.cPassword)) // unchanged: the stored one stays
                    for (const NvrUserRecord& o : old)
                        if (Text(o.cUserName) == name)
                            std::memcpy(u.cPassword, o.cPassword, sizeof u.cPassword);
                u.IPAddr = r.IPAddr;
                std::memcpy(u.macAddr, r.macAddr, sizeof u.macAddr);
                std::memcpy(u.NVRRight, r.NVRRight, sizeof u.NVRRight);
                list.push_back(u);
            }
            if (!admin)
                return false;
            // A binding that refuses the caller's own account from where it is connected would end
            // this session's every next login: nobody but the station's own page could undo it. (A
            // change the account may not make at all is refused as such.)
            const bool permitted = CUserManager::ChangePermitted(old, list, c.caller.accountId);
            // Looks only at the caller's own row. When the change is not permitted, the test is
            // skipped, so that the manager's refusal gives CFG_NO_RIGHT and not the status for
            // shutting oneself out.
            for (const NvrUserRecord& u : list)
                if (permitted && u.UserID == c.caller.accountId && !BindingAdmits(u, c.caller)) {
                    shutsOut = true;
                    return false;
                }
            // The swap hands the new list to the manager, and returning true tells it to go on
            // with the change.
            old.swap(list);
            return true;
        });
    // Must be asked before `status`: the callback returned false in this case as well, so the
    // status alone could not tell it from a malformed list.
    if (shutsOut)
        return CFG_SHUTS_OUT_CALLER;
    if (status == UserStatus::Unchanged)
        return CFG_BAD_REQUEST;
    if (status == UserStatus::Refused)
        return CFG_NO_RIGHT;
    if (status != UserStatus::Ok)
        return CFG_SAVE_FAILED;
    c.after.push_back([h = c.host] { h->PostPageMessage(WM_CFG_USERS_CHANGED, 0); });
    return CFG_OK;
}

// ---- templates, mail ----

int GetTemplates(CfgRequestContext&, BYTE* reply) {
    // Sends every place of the template table, in table order. SetTemplates expects the same
    // number of records and writes them back by position.
    CfgRecTemplate records[MAX_SCHED_TEMPLATES];
    for (int i = 0; i < MAX_SCHED_TEMPLATES; ++i) {
        const RecSchedTemplateInfo& t = theApp.m_SchedTemplate[i];
        records[i].TemplateID = static_cast<DWORD>(t.TemplateID);
        CopyText(records[i].TemplateName, t.TemplateName);
        SegmentsOut(t.Sched, records[i].Sched);
        records[i].postRecordTime = static_cast<DWORD>(t.PostRecordTime);
        records[i].PreRecordTime = static_cast<DWORD>(t.PreRecordTime);
    }
    PutRecords(reply + 16, records, MAX_SCHED_TEMPLATES);
    return CFG_OK;
}

int SetTemplates(CfgRequestContext& c) {
    CfgRecTemplate records[MAX_SCHED_TEMPLATES];
    GetRecords(c.request + 56, records, MAX_SCHED_TEMPLATES);
    // The whole table is checked before anything is built from it, so one bad template refuses the
    // request and leaves the stored ones alone.
    for (const CfgRecTemplate& t : records)
        if (!TextAcceptable(t.TemplateName, false) || !PlanAcceptable(t.Sched) ||
            !RecordTimesAcceptable(t.PreRecordTime, t.postRecordTime))
            return CFG_BAD_REQUEST;
    RecSchedTemplateInfo templates[MAX_SCHED_TEMPLATES];
    for (int i = 0; i < MAX_SCHED_TEMPLATES; ++i) {
        // Each template starts from the stored one at the same position, which keeps what the wire
        // record does not carry. The id comes from the client, and it is what SetCamRecord
        // compares with a camera's template number.
        RecSchedTemplateInfo& t = templates[i] = theApp.m_SchedTemplate[i];
        t.TemplateID = static_cast<LONG>(records[i].TemplateID);
        CopyText(t.TemplateName, records[i].TemplateName);
        SegmentsIn(records[i].Sched, t.Sched);
        t.PostRecordTime = static_cast<LONG>(records[i].postRecordTime);
        t.PreRecordTime = static_cast<LONG>(records[i].PreRecordTime);
    }
    // The table is saved in a single call, not template by template. No page message follows.
    if (ConfigOwner().SetSchedTemplates(templates) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    return CFG_OK;
}

int GetMail(CfgRequestContext&, BYTE* reply) {
    static_assert(sizeof(MailInfoRecord) == sizeof(CfgMailRecord));
    CfgMailRecord r;
    const MailInfoRecord mail = ConfigOwner().Mail();
    // The two mail records have the same size, as asserted above, so one copy does. The password
    // is wiped from the wire copy afterwards; the stored record is not touched.
    std::memcpy(static_cast<void*>(&r), &mail, sizeof r);
    std::memset(r.Mailpassword, 0, sizeof r.Mailpassword); // never sent
    PutRecords(reply + 16, &r, 1);
    return CFG_OK;
}

int SetMail(CfgRequestContext& c) {
    CfgMailRecord r;
    GetRecords(c.request + 56, &r, 1);
    // The mail dialogs' texts and port.
    for (const auto* text : {&r.SMTPAdr, &r.Mailfrom, &r.Mailto, &r.Mailcc, &r.Mailbcc, &r.Mailname})
        if (!TextAcceptable(*text, false))
            return CFG_BAD_REQUEST;
    if (!TextAcceptable(r.Mailpassword, false) || !TextAcceptable(r.Body, false) ||
        !TextAcceptable(r.Subject, false) || r.SMTPPort < 1 || r.SMTPPort > 65534)
        return CFG_BAD_REQUEST;
    // Copied field by field onto the stored record, not as a block as in GetMail, because an empty
    // password field has to leave the stored password in place.
    MailInfoRecord m = ConfigOwner().Mail();
    CopyText(m.SMTPAdr, r.SMTPAdr);
    CopyText(m.Mailfrom, r.Mailfrom);
    CopyText(m.Mailto, r.Mailto);
    CopyText(m.Mailcc, r.Mailcc);
    CopyText(m.Mailbcc, r.Mailbcc);
    CopyText(m.Mailname, r.Mailname);
    if (!AllZero(r.Mailpassword))
        CopyText(m.Mailpassword, r.Mailpassword);
    CopyText(m.Body, r.Body);
    CopyText(m.Subject, r.Subject);
    m.SMTPPort = r.SMTPPort;
    if (ConfigOwner().SetMail(m) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    return CFG_OK;
}

// ---- alarm inputs, outputs, exceptions ----

// Under the configuration lock the dispatcher holds (see GetDevice).
int GetAlarmIn(CfgRequestContext& c, BYTE* reply) {
    const LONG index = static_cast<LONG>(GetBE32(c.request + 56));
    CfgAlarmInRecord r;
    // For an input that does not exist or is not in use, the client gets a zeroed record with the
    // asked index and Valid 0, together with CFG_BAD_ALARM_IN.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.Index = static_cast<DWORD>(index);
    // The range tests come first, because they guard the access to m_Sensor.
    const bool ok = index >= 0 && index < MAX_ALARM_INPUTS && theApp.m_Sensor[index].IsUsed;
    if (ok) {
        const SensorDeviceRecord& s = theApp.m_Sensor[index];
        r.Mode = s.Mode;
        r.Valid = 1;
        r.Enable = s.Enable ? 1 : 0;
        CopyText(r.SensorName, s.SensorName);
        LinkageFromTrig(s.Trig, r.Linkage);
    }
    PutRecords(reply + 16, &r, 1);
    return ok ? CFG_OK : CFG_BAD_ALARM_IN;
}

// Under the configuration lock the dispatcher holds: the read, the change and the save are one step.
int SetAlarmIn(CfgRequestContext& c) {
    CfgAlarmInRecord r;
    GetRecords(c.request + 56, &r, 1);
    // Compared unsigned before the cast, so a huge index such as 0xFFFFFFFF becomes -1 here and
    // cannot turn into a negative table index.
    const int index = r.Index < static_cast<DWORD>(MAX_ALARM_INPUTS) ? static_cast<int>(r.Index) : -1;
    if (index < 0 || !theApp.m_Sensor[index].IsUsed || !r.Valid)
        return CFG_BAD_ALARM_IN;
    // The linkage is checked only when the input is enabled, since it is stored only then. A
    // client may therefore switch an input off without sending a valid linkage.
    if (!Flag(r.Mode) || !Flag(r.Enable) || (r.Enable && !LinkageAcceptable(r.Linkage)))
        return CFG_BAD_REQUEST;
    SensorDeviceRecord s = theApp.m_Sensor[index];
    s.Enable = r.Enable;
    // When an input is switched off, its stored linkage stays, ready for when it is enabled again.
    if (r.Enable)
        TrigFromLinkage(r.Linkage, s.Trig);
    // Has to be worked out before the next line overwrites the old mode. The input is armed again
    // only if the mode differs, not for a change of switch or linkage.
    const bool rearm = s.Mode != r.Mode;
    s.Mode = r.Mode;
    if (ConfigOwner().SetSensor(index, s) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    // Arming comes first, then a running alarm of this input is ended, and the page is told last.
    c.after.push_back([h = c.host, index, rearm] {
        if (rearm)
            h->ArmAlarmIn(index);
        h->EndAlarm(AlarmKey(AlarmKindInput, index));
        h->PostPageMessage(WM_CFG_ALARMIN_CHANGED, index);
    });
    return CFG_OK;
}

int GetAlarmOuts(CfgRequestContext&, BYTE* reply) {
    CfgAlarmOutRow rows[MAX_ALARM_OUTPUTS];
    for (int i = 0; i < MAX_ALARM_OUTPUTS; ++i) {
        // Each row carries its position, also for an unused output. SetAlarmOuts demands this same
        // numbering, so a client can send the table back as it got it.
        rows[i].Index = static_cast<DWORD>(i);
        const RelayDeviceRecord& relay = theApp.m_Relay[i];
        if (!relay.IsUsed)
            continue;
        rows[i].Mode = relay.Mode;
        rows[i].Valid = 1;
        CopyText(rows[i].RelayName, relay.RelayName);
    }
    PutRecords(reply + 16, rows, MAX_ALARM_OUTPUTS);
    return CFG_OK;
}

int SetAlarmOuts(CfgRequestContext& c) {
    CfgAlarmOutRow rows[MAX_ALARM_OUTPUTS];
    GetRecords(c.request + 56, rows, MAX_ALARM_OUTPUTS);
    // Each row in its place, as the get answered them; a row that changes an output holds what the
    // output page takes.
    for (int i = 0; i < MAX_ALARM_OUTPUTS; ++i) {
        const CfgAlarmOutRow& row = rows[i];
        if (row.Index != static_cast<DWORD>(i) || !Flag(row.Valid) ||
            (row.Valid && (!Flag(row.Mode) || !TextAcceptable(row.RelayName, false))))
            return CFG_BAD_REQUEST;
    }
    // Outputs are saved one at a time. If one fails, those before it stay saved and their rename
    // messages still go out. A row with Valid 0, or one for an unused output, is skipped without
    // an error.
    for (int i = 0; i < MAX_ALARM_OUTPUTS; ++i) {
        RelayDeviceRecord relay = theApp.m_Relay[i];
        if (!relay.IsUsed || !rows[i].Valid)
            continue;
        char name[32];
        CopyText(name, rows[i].RelayName);
        // Compared before the copy below replaces the old name. An output with the same name and
        // mode is not written again.
        const bool renamed = std::strncmp(name, relay.RelayName, sizeof name) != 0;
        if (!renamed && relay.Mode == rows[i].Mode)
            continue;
        CopyText(relay.RelayName, name);
        relay.Mode = rows[i].Mode;
        if (ConfigOwner().SetRelay(i, relay) != ConfigStatus::Ok)
            return CFG_SAVE_FAILED;
        // Only a new name is told to the main window; a change of mode alone is saved without a
        // message.
        if (renamed)
            c.after.push_back([h = c.host, i] { h->PostMainMessage(WM_CFG_RELAY_NAME_CHANGED, i); });
    }
    return CFG_OK;
}

int GetExceptions(CfgRequestContext&, BYTE* reply) {
    CfgExceptionRecord records[MAX_EXCEPTIONS];
    for (int i = 0; i < MAX_EXCEPTIONS; ++i) {
        const ExcptInfoRecord& e = theApp.m_Excpt[i];
        CfgExceptionRecord& r = records[i];
        // The name and the type go out for display. SetExceptions does not read them back, so a
        // client cannot change either one.
        CopyText(r.ExceptionName, e.ExceptionName);
        r.Enable = e.Enable;
        r.type = e.type;
        r.EnableHandle = e.Trig.EnableHandle;
        r.HandleType = e.Trig.HandleType;
        r.AttachImageIdx = e.Trig.AttachImageIdx;
        r.AudioIndex = e.Trig.AudioIndex;
        // Copied as four bytes and not assigned, because the wire record holds this value as a
        // byte array. SetExceptions copies it back in the same way.
        std::memcpy(r.PopChan, &e.Trig.PopChan, 4);
        std::memcpy(r.RelayOut, e.Trig.RelayOut, sizeof r.RelayOut);
        std::memcpy(r.RelayOutClose, e.Trig.RelayOutClose, sizeof r.RelayOutClose);
        r.RelayOutTime = e.Trig.RelayOutTime;
    }
    PutRecords(reply + 16, records, MAX_EXCEPTIONS);
    return CFG_OK;
}

int SetExceptions(CfgRequestContext& c) {
    CfgExceptionRecord records[MAX_EXCEPTIONS];
    GetRecords(c.request + 56, records, MAX_EXCEPTIONS);
    // Checks the switches of all rows before the first save, so a bad row cannot leave the table
    // half changed. A failed save still can: the rows before it stay.
    for (const CfgExceptionRecord& r : records)
        if (!Flag(r.Enable) || !Flag(r.EnableHandle))
            return CFG_BAD_REQUEST;
    for (int i = 0; i < MAX_EXCEPTIONS; ++i) {
        // Works on a copy of the stored entry, which keeps the name, the type and the linkage
        // fields that this record lacks.
        ExcptInfoRecord e = theApp.m_Excpt[i];
        const CfgExceptionRecord& r = records[i];
        e.Enable = r.Enable;
        e.Trig.EnableHandle = r.EnableHandle;
        e.Trig.HandleType = r.HandleType;
        e.Trig.AttachImageIdx = r.AttachImageIdx;
        e.Trig.AudioIndex = r.AudioIndex;
        std::memcpy(&e.Trig.PopChan, r.PopChan, 4);
        std::memcpy(e.Trig.RelayOut, r.RelayOut, sizeof r.RelayOut);
        std::memcpy(e.Trig.RelayOutClose, r.RelayOutClose, sizeof r.RelayOutClose);
        e.Trig.RelayOutTime = r.RelayOutTime;
        if (ConfigOwner().SetException(i, e) != ConfigStatus::Ok)
            return CFG_SAVE_FAILED;
        if (i == 0) // what is saved is told, also when a later row is refused
            c.after.push_back([h = c.host] { h->PostPageMessage(WM_CFG_EXCEPTION_CHANGED, 0); });
    }
    return CFG_OK;
}

// ---- network ----

int GetNetwork(CfgRequestContext&, BYTE* reply) {
    // The reply joins two stored records, the network settings and the DDNS settings. SetNetwork
    // splits them again and saves them one after the other.
    const NetRecord n = ConfigOwner().NetParam();
    const DdnsConfig d = ConfigOwner().Ddns();
    CfgNetworkRecord r;
    CopyText(r.DvrName, n.DvrName);
    r.ClientPort = n.ClientPort;
    r.MaxConnect = n.MaxConnect;
    r.AlarmIP = n.AlarmIP;
    r.AlarmPort = n.AlarmPort;
    r.CheckTime = static_cast<BYTE>(n.CheckTime);
    r.NetconnectEnable = n.NetconnectEnable;
    r.HttpPort = n.HttpPort;
    r.dnsIndex = d.dnsIndex;
    r.dnsEnable = d.dnsEnable;
    r.dnsPort = d.dnsPort;
    CopyText(r.dnsUser, d.dnsUser); // the password is never sent
    CopyText(r.dnsTavoDomain, d.dnsTavoDomain);
    CopyText(r.dnsServDomain, d.dnsServDomain);
    PutRecords(reply + 16, &r, 1);
    return CFG_OK;
}

// The checks of the network page.
bool NetworkAcceptable(const CfgNetworkRecord& r) {
    // Both bounds belong to the range: a client port of 2000 or 65534 passes, 1999 or 65535 does
    // not.
    auto in = [](DWORD v, DWORD lo, DWORD hi) { return v >= lo && v <= hi; };
    if (!TextAcceptable(r.DvrName, true) || !in(r.ClientPort, 2000, 65534) || !in(r.MaxConnect, 5, 128) ||
        !in(r.HttpPort, 1, 65534) || !in(r.AlarmPort, 1, 65534) || r.CheckTime > 24 ||
        !Flag(r.NetconnectEnable) || !Flag(r.dnsEnable))
        return false;
    // With DDNS switched on, the service index must be 1 or 2, and the user and domain must not be
    // empty. The password may be empty, because that keeps the stored one.
    if (r.dnsEnable == 1)
        return in(r.dnsIndex, 1, 2) && TextAcceptable(r.dnsServDomain, false) &&
               TextAcceptable(r.dnsUser, true) && TextAcceptable(r.dnsPassword, false) &&
               TextAcceptable(r.dnsTavoDomain, true) && in(r.dnsPort, 1, 65534);
    return true;
}

// Refuses a clash of ports before anything is saved, then writes the network record and after it
// the DDNS record. If the first save fails, the second is not tried.
int SetNetwork(CfgRequestContext& c) {
    CfgNetworkRecord r;
    GetRecords(c.request + 56, &r, 1);
    if (!NetworkAcceptable(r))
        return CFG_BAD_REQUEST;
    // A server that shares its port with another does not start after the restart: remote clients,
    // this one included, would be shut out.
    const std::vector<long> otherPorts = {c.configPort, theApp.m_sys.m_IpsoloPorts[0],
                                          theApp.m_sys.m_IpsoloPorts[1]};
    // The client port and the HTTP port are checked together with this server's own port and two
    // further ports of the application. A clash has its own status, so the client can tell it from
    // a value out of range.
    if (CfgNetPortClash(static_cast<long>(r.ClientPort), static_cast<long>(r.HttpPort), otherPorts) !=
        CfgPortClash::None)
        return CFG_PORT_TAKEN;
    NetRecord n = ConfigOwner().NetParam();
    CopyText(n.DvrName, r.DvrName);
    n.ClientPort = r.ClientPort;
    n.MaxConnect = r.MaxConnect;
    n.AlarmIP = r.AlarmIP;
    n.AlarmPort = r.AlarmPort;
    n.CheckTime = r.CheckTime;
    n.NetconnectEnable = r.NetconnectEnable;
    n.HttpPort = r.HttpPort;
    DdnsConfig d = ConfigOwner().Ddns();
    d.dnsIndex = r.dnsIndex;
    d.dnsEnable = r.dnsEnable;
    d.dnsPort = r.dnsPort;
    CopyText(d.dnsUser, r.dnsUser);
    // As with the other passwords, an empty field means no change, since GetNetwork does not send
    // the stored one.
    if (!AllZero(r.dnsPassword))
        CopyText(d.dnsPassword, r.dnsPassword);
    CopyText(d.dnsTavoDomain, r.dnsTavoDomain);
    CopyText(d.dnsServDomain, r.dnsServDomain);
    CConfigOwner& owner = ConfigOwner();
    if (owner.SetNetParam(n) != ConfigStatus::Ok)
        return CFG_SAVE_FAILED;
    // The network record saved is told, also when the DDNS record is then refused.
    const bool ddnsSaved = owner.SetDdns(d) == ConfigStatus::Ok;
    // The page message goes out in both cases because the network record is already stored. The
    // host gets the DDNS settings only if they were saved, so it does not run with values that
    // would be gone after a restart.
    c.after.push_back([h = c.host, d, ddnsSaved] {
        if (ddnsSaved)
            h->SetDdns(d);
        h->PostPageMessage(WM_CFG_NETWORK_CHANGED, 0);
    });
    return ddnsSaved ? CFG_OK : CFG_SAVE_FAILED;
}

} // namespace

// Runs one request from lookup to reply header. The order is fixed: known command, length, right,
// lock, handler, queued actions, header. A request refused before its handler runs gets the bare
// 16-byte header with a status.
void CRemoteCfgServer::OnRemoteCfgRequest(const CfgCaller& caller, const BYTE* request, int length,
                                          BYTE* reply, int* replyLength) {
    *replyLength = static_cast<int>(kCfgReplyHeaderSize);
    // The command word is at offset 8 and is read only if a whole header has arrived.
    const DWORD command = length >= static_cast<int>(kCfgHeaderSize) ? GetBE32(request + 8) : 0;
    const CommandSize* size = nullptr;
    for (const CommandSize& s : kSizes)
        if (s.command == command)
            size = &s;
    // Answered before the tests of length and right: this command gets no reply at all, not even a
    // status.
    if (size && size->command == CFG_CAM_RESERVED) {
        *replyLength = 0;
        return;
    }
    DWORD result = CFG_BAD_REQUEST;
    CUserManager* users = GetUserManager();
    // Guards every read in the handlers, which take their records from the request without knowing
    // its length.
    if (!size || length < size->request) {
        result = CFG_BAD_REQUEST;
    } else if (!users || !users->CheckUserRightByID(caller.accountId, RT_OTHER, RF_CONFIGURE)) {
        result = CFG_NO_RIGHT;
    } else {
        CfgRequestContext c{caller, request, m_host, m_channelCount, m_port.load(), {}};
        // Derived from the size table, so gets need no list of their own. Sets answer with 16
        // bytes, the header alone.
        const bool get = size->reply > static_cast<int>(kCfgReplyHeaderSize);
        if (get) {
            // Clears the full reply, so that nothing left in the caller's buffer can be sent. The
            // length stays at full size even when the handler refuses, as GetCamera does for a bad
            // index. The largest reply is 4936 bytes.
            std::memset(reply, 0, static_cast<std::size_t>(size->reply));
            *replyLength = size->reply;
        }
        {
            // Held for the whole handler, so that reading a record, changing the copy and saving
            // it form one step for other users of this lock. It ends with this block, before the
            // queued actions run.
            CheckedAutoLock lock(ConfigOwner().Lock());
            switch (command) {
            case CFG_GET_CAMERA:
                result = GetCamera(c, reply);
                break;
            case CFG_GET_DEVICE:
                result = GetDevice(c, reply);
                break;
            case CFG_SET_DEVICE:
                result = SetDevice(c);
                break;
            case CFG_SET_CAM_BASE:
                result = SetCamBase(c);
                break;
            case CFG_SET_CAM_RECORD:
                result = SetCamRecord(c);
                break;
            case CFG_SET_CAM_COMPRESS:
                result = SetCamCompress(c);
                break;
            case CFG_SET_CAM_PTZ:
                result = SetCamPtz(c);
                break;
            case CFG_SET_CAM_MOTION:
                result = SetCamMotion(c);
                break;
            case CFG_SET_CAM_VIDEOLOSS:
                result = SetCamVideoLoss(c);
                break;
            case CFG_SET_CAM_TAMPER:
                result = SetCamTamper(c);
                break;
            case CFG_GET_USERS:
                result = GetUsers(c, reply);
                break;
            case CFG_SET_USERS:
                result = SetUsers(c);
                break;
            case CFG_GET_REC_TEMPLATES:
                result = GetTemplates(c, reply);
                break;
            case CFG_SET_REC_TEMPLATES:
                result = SetTemplates(c);
                break;
            case CFG_GET_MAIL:
                result = GetMail(c, reply);
                break;
            case CFG_SET_MAIL:
                result = SetMail(c);
                break;
            case CFG_GET_ALARM_IN:
                result = GetAlarmIn(c, reply);
                break;
            case CFG_SET_ALARM_IN:
                result = SetAlarmIn(c);
                break;
            case CFG_GET_ALARM_OUTS:
                result = GetAlarmOuts(c, reply);
                break;
            case CFG_SET_ALARM_OUTS:
                result = SetAlarmOuts(c);
                break;
            case CFG_GET_EXCEPTIONS:
                result = GetExceptions(c, reply);
                break;
            case CFG_SET_EXCEPTIONS:
                result = SetExceptions(c);
                break;
            case CFG_GET_NETWORK:
                result = GetNetwork(c, reply);
                break;
            case CFG_SET_NETWORK:
                result = SetNetwork(c);
                break;
            default:
                // A command that has a size entry but no case here keeps CFG_BAD_REQUEST from
                // above. A new command therefore needs both.
                break;
            }
            // The set commands change memory step by step through the configuration owner, only
            // after each save: what they saved before a refusal stays and is told.
        }
        // Runs with the configuration lock released, so a slow engine push or a page that reads
        // the configuration does not wait on this request. The actions run whatever the result is,
        // since each stands for something already done.
        for (auto& f : c.after)
            f();
    }
    // Written last, when status and length are final. It fills the first 16 bytes, which the
    // handlers leave free by writing their records from offset 16 on.
    PutCfgReplyHeader(reply, static_cast<DWORD>(*replyLength), result);
}
