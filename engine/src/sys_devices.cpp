// Camera registration, the channel settings push, PTZ and alarm outputs.
#include "core/trig_camera.h"
#include "db/database.h"
#include "device_blocks.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "sdk/ombra/ombra_sdk.h"
#include "panturo/panturo.h"
#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace devblock;

namespace {

// The channel number the SDK calls take: the device's first channel plus the camera's zero-based
// index, so a first channel of 1 and index 3 give channel 4. SysAddCamera works out the same sum
// itself, because its slot does not exist yet.
LONG DeviceChannel(const NvrDevRecord& dev) {
    return dev.StartCamera + dev.Camera.CameraIndex;
}

// Sets only the first period of each day, to 00:00-23:59; the other periods of the day keep what
// they held.
void GuardAllDay(TrigParam& trig) {
    for (auto& day : trig.GuardTime) {
        day[0].StartHour = 0;
        day[0].StartMin = 0;
        day[0].EndHour = 23;
        day[0].EndMin = 59;
    }
}

bool PcAddress(const std::string& address) {
    return !address.empty() && address.size() < 16;
}

// Writes the PC's address as the device's alarm host (network settings 102/103).
int PushAlarmHost(LONG login, const std::string& pcAddress) {
    BYTE net[NetSize];
    // The whole network record is read first and written back with only the host changed, so a
    // failed read must end here: writing would send garbage for the device's other network
    // settings.
    if (!Read(login, NetGet, 0, net, NetSize) || !PcAddress(pcAddress))
        return 0;
    // Clears the old address first, so that a shorter new one leaves no tail of it and ends in a
    // zero.
    std::memset(net + 110, 0, 16);
    std::memcpy(net + 110, pcAddress.c_str(), pcAddress.size());
    return OMBRA_SetDVRConfig(login, NetSet, 0, net, NetSize);
}

// Motion grid of the picture record: 22 x 18 cells of 32 x 32 pixels at offset 176.
void MarkMotionGrid(BYTE* picture, const MoveDetectCfg& motion) {
    // The grid is rebuilt from nothing, 396 bytes up to offset 571, so that cells of rectangles
    // since removed do not stay marked. The sensitivity byte follows directly at 572.
    std::memset(picture + 176, 0, 22 * 18);
    for (const DetectRect& r : motion.Area) {
        // A rectangle with four zero sides is an unused entry.
        if (!r.Left && !r.Top && !r.Right && !r.Bottom)
            continue;
        // Rectangles come from the operator's editor and the database: clamp them to the grid.
        const int rowEnd = std::min(18, r.Bottom / 32), colEnd = std::min(22, r.Right / 32);
        // Bounds are cells, with the end exclusive: Right = 100 gives 100 / 32 = 3, so columns 0
        // to 2 are marked. The full 704 x 576 picture gives 22 columns and 18 rows, and a height
        // of 480 gives 15 rows.
        for (int row = std::min(18, r.Top / 32); row < rowEnd; ++row)
            for (int col = std::min(22, r.Left / 32); col < colEnd; ++col)
                picture[176 + row * 22 + col] = 1;
    }
}

// Changes only the view fields of a picture record already read from the device; the rest goes
// back as it came. CameraViewFromPicture reads most of the same offsets, so a change of layout
// must be made in both.
void ApplyView(BYTE* picture, const CameraViewCfg& view, const char* cameraName) {
    picture[40] = view.Brightness;
    picture[41] = view.Contrast;
    picture[42] = view.Saturation;
    picture[43] = view.Hue;
    Put<DWORD>(picture, 880, view.ShowOsd);
    picture[888] = view.OsdType;
    picture[890] = view.OsdAttrib;
    Put<WORD>(picture, 884, view.OsdTopLeftX);
    Put<WORD>(picture, 886, view.OsdTopLeftY);
    Put<DWORD>(picture, 44, view.ShowChanName);
    Put<WORD>(picture, 48, view.ShowNameTopLeftX);
    Put<WORD>(picture, 50, view.ShowNameTopLeftY);
    // Copies 32 bytes whatever the length of the name, so `cameraName` must point to at least that
    // many readable bytes.
    std::memcpy(picture + 4, cameraName, 32);
    Put<DWORD>(picture, 844, view.EnableHide);
    // Room for four areas of 8 bytes. They are cleared first, so that areas no longer in use
    // disappear from the device.
    std::memset(picture + 848, 0, 32);
    int next = 0;
    for (const HideAreaRect& a : view.HideArea) {
        // Empty areas are skipped and the used ones packed to the front: with only entries 0 and 2
        // in use, they land at offsets 848 and 856.
        if (!a.Width && !a.Height)
            continue;
        std::memcpy(picture + 848 + 8 * next++, &a, 8);
    }
}

void ApplyMotion(BYTE* picture, const MoveDetectCfg& motion) {
    const LONG s = std::min<LONG>(motion.Sensitivity, 5);
    // The record counts the other way round from the stored setting: 1 becomes 4, 2 becomes 3, 4
    // becomes 1, and 5 or more becomes 0. A stored 0 is sent as 5.
    picture[572] = static_cast<BYTE>(s == 0 ? 5 : (5 - s) % 5);
    MarkMotionGrid(picture, motion);
}

// Changes only the tamper area and its level in a picture record already read from the device.
void ApplyTamper(BYTE* picture, const ShelterDetectCfg& tamper) {
    Put<WORD>(picture, 716, tamper.HideAlarmAreaTopLeftX);
    Put<WORD>(picture, 718, tamper.HideAlarmAreaTopLeftY);
    Put<WORD>(picture, 720, tamper.HideAlarmAreaWidth);
    Put<WORD>(picture, 722, tamper.HideAlarmAreaHeight);
    // A stored level of 0 is sent as 1; other levels go out unchanged.
    Put<DWORD>(picture, 712, tamper.EnableHideAlarm ? tamper.EnableHideAlarm : 1);
}

int PushDecoder(LONG login, LONG channel, const PTZSerialCfg& ptz) {
    BYTE decoder[DecoderSize];
    // The decoder record is changed in place, so without the device's own copy nothing is written
    // and the caller gets 0.
    if (!Read(login, DecoderGet, channel, decoder, DecoderSize))
        return 0;
    Put<DWORD>(decoder, 4, ptz.Baudrate);
    decoder[8] = ptz.Databits;
    decoder[9] = ptz.Stopbits;
    decoder[10] = ptz.Parity;
    decoder[11] = ptz.Flowctrl;
    Put<WORD>(decoder, 12, ptz.Type);
    Put<WORD>(decoder, 14, ptz.Address);
    return OMBRA_SetDVRConfig(login, DecoderSet, channel, decoder, DecoderSize);
}

} // namespace

// Leaves all three buffers filled whatever the device answers, since defaults replace what could
// not be read. The result is true only when every block came from the device; SysAddCamera uses it
// to decide whether the compression record may be written back.
bool devblock::ReadChannelBlocks(LONG login, LONG channel, BYTE* picture, BYTE* compress, BYTE* event) {
    const bool pictureRead = Read(login, PictureGet, channel, picture, PictureSize);
    // The compression and event records stand or fall together: when the event read fails, a
    // compression record already read is replaced by the defaults as well.
    const bool compressRead = Read(login, CompressGet, channel, compress, CompressSize) &&
                              Read(login, EventGet, channel, event, EventSize);
    if (!pictureRead)
        DefaultPictureRecord(picture);
    if (!compressRead)
        DefaultCompressRecord(compress, event);
    return pictureRead && compressRead;
}

// Unpacks the two records into `ci`: 16 bytes of main stream at offset 4, 16 bytes of sub stream
// at offset 20, and 12 bytes of event settings at offset 4 of their own record. SysSetChanConfig
// packs them at the same offsets.
void CompressFromBlocks(LONG slot, CompressInfo& ci, const BYTE* compress, const BYTE* event,
                        bool keyFramePerSecond) {
    std::memcpy(&ci.Main, compress + 4, 16);
    std::memcpy(&ci.Sub, compress + 20, 16);
    // One key frame a second: the interval is the stream's frame rate.
    if (keyFramePerSecond) {
        // The rate is stored as a code, so it has to be turned into frames per second before it
        // can serve as an interval.
        ci.Main.IntervalFrameI =
            static_cast<WORD>(SysFrameRateFromCode(slot, static_cast<LONG>(ci.Main.VideoFrameRate), nullptr));
        ci.Sub.IntervalFrameI =
            static_cast<WORD>(SysFrameRateFromCode(slot, static_cast<LONG>(ci.Sub.VideoFrameRate), nullptr));
    }
    std::memcpy(&ci.Evt, event + 4, 12);
    // Comes last because it works on the whole structure, which must be filled by then.
    SysFixCompressBitrates(&ci);
}

// Sends the PC's local time, not UTC, as six LONGs from year to second. The result is dropped: a
// device that refuses the time can still be added.
void SetDeviceClock(LONG login) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const LONG values[6] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    OMBRA_SetDVRConfig(login, TimeSet, 0, const_cast<LONG*>(values), TimeSize);
}

// The counterpart of ApplyView for a record from the device or from DefaultPictureRecord. It also
// takes the video format, which ApplyView never writes back.
void CameraViewFromPicture(CameraViewCfg& view, const BYTE* picture) {
    view.VideoFormat = Get<DWORD>(picture, 36);
    view.Brightness = picture[40];
    view.Contrast = picture[41];
    view.Saturation = picture[42];
    view.Hue = picture[43];
    // ApplyView writes this flag as a DWORD; on a little-endian machine the first byte is its low
    // byte, enough for a 0 or 1.
    view.ShowChanName = picture[44];
    view.ShowNameTopLeftX = Get<WORD>(picture, 48);
    view.ShowNameTopLeftY = Get<WORD>(picture, 50);
    view.EnableHide = Get<DWORD>(picture, 844);
    // Takes all four hide areas of 8 bytes as they stand, empty ones included.
    std::memcpy(view.HideArea, picture + 848, 32);
    view.ShowOsd = picture[880];
    view.OsdTopLeftX = Get<WORD>(picture, 884);
    view.OsdTopLeftY = Get<WORD>(picture, 886);
    view.OsdType = picture[888];
    // Fixed rather than read from offset 890; DefaultPictureRecord uses the same value.
    view.OsdAttrib = 2;
}

// Gives a new camera its starting rules: motion, signal loss and tamper detection on all day, and
// recording on motion. The view must be filled in beforehand, because the picture height is taken
// from its video format.
void ApplyDefaultChannelSettings(LONG slot, NvrCamRecord& cam) {
    ChanParam& p = cam.Param;
    // Format 1 has 480 lines; any other value is treated as 576.
    const WORD height = p.CameraView.VideoFormat == 1 ? 480 : 576;
    // Record channels are a bit set in 32-bit words: slot 37 is bit 5 of word 1. Detection on this
    // camera thus records this camera itself.
    const DWORD ownBit = 1u << (slot % 32);
    p.MoveDetect.Enable = 1;
    p.MoveDetect.Sensitivity = 3;
    // The whole picture, in pixels; MarkMotionGrid turns it into cells when it is pushed.
    p.MoveDetect.Area[0] = {0, 0, 704, height};
    p.MoveDetect.Trig.EnableHandle = 1;
    p.MoveDetect.Trig.HandleType |= 1;
    p.MoveDetect.Trig.RecordChannel[slot / 32] |= ownBit;
    GuardAllDay(p.MoveDetect.Trig);
    p.VLDetect.Enable = 1;
    p.VLDetect.Trig.EnableHandle = 1;
    GuardAllDay(p.VLDetect.Trig);
    p.ShelterDetect.EnableHideAlarm = 1;
    p.ShelterDetect.HideAlarmAreaTopLeftX = 0;
    p.ShelterDetect.HideAlarmAreaTopLeftY = 0;
    p.ShelterDetect.HideAlarmAreaWidth = 704;
    p.ShelterDetect.HideAlarmAreaHeight = height;
    p.ShelterDetect.Trig.EnableHandle = 1;
    p.ShelterDetect.Trig.HandleType |= 1;
    p.ShelterDetect.Trig.RecordChannel[slot / 32] |= ownBit;
    GuardAllDay(p.ShelterDetect.Trig);
    // Starts from an empty schedule, so that no period left from earlier settings survives beside
    // the one set below.
    p.RecSched = RecSchedInfo();
    p.RecSched.IsRecord = 1;
    p.RecSched.TemplateIndex = -1;
    // One period a day, 00:00 to 23:59, recording on motion.
    for (auto& day : p.RecSched.Sched)
        day[0] = {0, 0, 23, 59, RecTypeMotion, {}};
    p.RecSched.PostRecordTime = 10;
    p.RecSched.PreRecordTime = 3;
    // The reverse flag is the one serial setting that outlives the reset, so it is saved first and
    // put back at the end.
    const BYTE reverse = p.PTZSerial.bReverse;
    p.PTZSerial = PTZSerialCfg();
    p.PTZSerial.IsUsed = 1;
    p.PTZSerial.Channel = static_cast<BYTE>(slot);
    p.PTZSerial.Type = 76;
    p.PTZSerial.Baudrate = 9;
    p.PTZSerial.Databits = 3;
    p.PTZSerial.bReverse = reverse;
}

// Stores the device slot's camera rows and its device row as one transaction: when the database
// refuses any of them (logged), none is written.
bool SaveDeviceSlot(LONG slot, const NvrDevRecord& dev) {
    const NvrCamRecord& cam = dev.Camera;
    const ChanParam& p = cam.Param;
    CNvrDatabase& db = g_NvrDatabase;
    // AddCameraLocked calls this inside its own transaction, after the camera row; the false
    // returned here makes that outer transaction fail too. `dev` may be a record not yet taken
    // into the engine, as it is there.
    const bool saved = db.Transaction("SaveDeviceSlot", [&] {
        // The chain stops at the first row refused, and its false result is what tells Transaction
        // to give up the others.
        return db.SetNVRCameraView(slot, 0, p.CameraView) == 1 &&
               db.SetNVRMoveDetect(slot, 0, p.MoveDetect) == 1 &&
               db.SetNVRVLDetect(slot, 0, p.VLDetect) == 1 &&
               db.SetNVRShelterDetect(slot, 0, p.ShelterDetect) == 1 &&
               db.SetNVRRecSchedule(slot, 0, p.RecSched) == 1 &&
               db.SetNVRChanPTZCfg(slot, 0, p.PTZSerial) == 1 &&
               db.SetNVRCompress(slot, 0, p.Compress) == 1 && db.SetNVRDeviceInfo(slot, dev) == 1;
    });
    if (!saved)
        EngineLog().Printf("the database refused the settings of device slot %d (%s)", static_cast<int>(slot),
                           dev.DevIP);
    return saved;
}

// Stands in for the device's picture record when a camera is added without a login or the read
// fails. It is only unpacked into the stored settings.
void DefaultPictureRecord(BYTE picture[PictureSize]) {
    Prepare(picture, PictureSize);
    // Video format 1, which CameraViewFromPicture reads back and ApplyDefaultChannelSettings turns
    // into a height of 480.
    Put<DWORD>(picture, 36, 1);
    picture[40] = picture[41] = picture[42] = picture[43] = 128;
    picture[44] = 1;
    Put<WORD>(picture, 48, 0);
    Put<WORD>(picture, 50, 32);
    picture[844] = 1;
    picture[880] = 1;
    picture[890] = 2;
}

// Stands in for both compression records, at the offsets CompressFromBlocks reads: main stream
// from 4, sub stream from 20, event settings from 4 of the second record.
void DefaultCompressRecord(BYTE compress[CompressSize], BYTE event[EventSize]) {
    Prepare(compress, CompressSize);
    Prepare(event, EventSize);
    const BYTE mainCodes[4] = {1, 3, 1, 2}, subCodes[4] = {0, 0, 1, 3};
    std::memcpy(compress + 4, mainCodes, 4);
    Put<DWORD>(compress, 8, 0x80100000u);
    Put<DWORD>(compress, 12, 0);
    Put<WORD>(compress, 16, 30);
    compress[18] = 2;
    std::memcpy(compress + 20, subCodes, 4);
    Put<DWORD>(compress, 24, 0x80008000u);
    Put<DWORD>(compress, 28, 7);
    Put<WORD>(compress, 32, 4);
    compress[34] = 2;
    // The event settings start out equal to the first 12 bytes of the main stream.
    std::memcpy(event + 4, mainCodes, 4);
    Put<DWORD>(event, 8, 0x80100000u);
    Put<DWORD>(event, 12, 0);
}

// Works in two ways: a given `record`, of PictureSize bytes, is written as it is; with null the
// device's own record is read, its detections are switched on and it is written back. Returns 0
// when the read or the write fails.
int CSysCore::SysSetDevPicCfg(LONG login, LONG channel, const BYTE* record) {
    BYTE picture[PictureSize];
    if (record) {
        std::memcpy(picture, record, PictureSize);
    } else {
        if (!Read(login, PictureGet, channel, picture, PictureSize))
            return 0;
        // This is the device's scale, not the stored one: ApplyMotion would send 3 for a stored
        // sensitivity of 2.
        picture[572] = 3;
        picture[573] = 1;
        // Adds one bit to the handling flags and keeps whatever else the device had set; the same
        // is done for the other alarms below.
        Put<DWORD>(picture, 576, Get<DWORD>(picture, 576) | 4);
        // Marks all 22 x 18 = 396 cells of the motion grid.
        std::memset(picture + 176, 1, 396);
        WholeDays(picture, 584);
        picture[52] = 1;
        Put<DWORD>(picture, 56, Get<DWORD>(picture, 56) | 4);
        WholeDays(picture, 64);
        Put<DWORD>(picture, 712, 2);
        Put<WORD>(picture, 716, 0);
        Put<WORD>(picture, 718, 0);
        // The tamper area covers 704 x 576 here whatever the video format, as this path does not
        // look at it.
        Put<WORD>(picture, 720, 704);
        Put<WORD>(picture, 722, 576);
        WholeDays(picture, 732);
        Put<DWORD>(picture, 724, Get<DWORD>(picture, 724) | 4);
    }
    const int result = OMBRA_SetDVRConfig(login, PictureSet, channel, picture, PictureSize);
    OMBRA_GetLastError();
    Sleep(0);
    return result;
}

// Works like SysSetDevPicCfg: a given record goes out unchanged, while null means the device's own
// record is read, set up to report all week and written back.
int CSysCore::SysSetDevAlarmInCfg(LONG login, LONG input, const BYTE* record) {
    BYTE in[AlarmInSize];
    if (record) {
        std::memcpy(in, record, AlarmInSize);
    } else {
        if (!Read(login, AlarmInGet, input, in, AlarmInSize))
            return 0;
        // Offset 36 is the input's mode, the byte SysArmAlarmIn changes.
        in[36] = 0;
        in[37] = 1;
        Put<DWORD>(in, 40, Get<DWORD>(in, 40) | 4);
        WholeDays(in, 48);
    }
    return OMBRA_SetDVRConfig(login, AlarmInSet, input, in, AlarmInSize);
}

// Has no form that takes a record: it always changes the device's own copy, and writes nothing if
// that cannot be read.
int CSysCore::SysSetDevAlarmOutCfg(LONG login, LONG output) {
    BYTE out[AlarmOutSize];
    if (!Read(login, AlarmOutGet, output, out, AlarmOutSize))
        return 0;
    out[36] = 7;
    WholeDays(out, 40);
    return OMBRA_SetDVRConfig(login, AlarmOutSet, output, out, AlarmOutSize);
}

// Changes the mode of one alarm input on its device and leaves the stored entry alone. A `value`
// of -1 means the mode stored in the entry; any other value is sent as given.
int CSysCore::SysArmAlarmIn(LONG input, LONG value) {
    if (input < 0 || input >= MAX_ALARM_INPUTS)
        return 0;
    // A copy of the entry; the device is asked with no lock held.
    const SensorDeviceRecord rec = ConfigOwner().Sensor(input);
    BYTE in[AlarmInSize];
    if (!Read(rec.Handle, AlarmInGet, rec.byIndex, in, AlarmInSize))
        return 0;
    in[36] = static_cast<BYTE>(value == -1 ? rec.Mode : value);
    // Passing the record just read selects the plain write. With null the function would set the
    // mode back to 0 and replace the schedule.
    return SysSetDevAlarmInCfg(rec.Handle, rec.byIndex, in);
}

// Runs inside SysAddCamera, under the configuration lock and the device-change lock, as every change
// of the entries does; the alarm copy is published afterwards. The device's own alarm settings were
// pushed before the locks were taken.
static int AddAlarmEntry(bool input, const char* address, LONG number, LONG login, BOOL local) {
    // The tables are split in two: local alarm box entries come first, device entries after them.
    // With m_AlarmBoxInputs at 16, local inputs use 0 to 15 and device inputs start at 16.
    const int first = local ? 0 : (input ? theApp.m_AlarmBoxInputs : theApp.m_AlarmBoxOutputs);
    const int last = local ? (input ? theApp.m_AlarmBoxInputs : theApp.m_AlarmBoxOutputs)
                           : (input ? MAX_ALARM_INPUTS : MAX_ALARM_OUTPUTS);
    // A device entry needs its address, since SysDelDevice finds the entries to remove by it. A
    // local entry may go without and keeps ip 0.
    if (!local && (!address || !*address))
        return -1;
    DWORD ip = 0;
    if (address && *address)
        ConvertIPAddress(const_cast<char*>(address), &ip, 1);
    char name[32]{};
    // The default name in the language of the string table, e.g. "[10.0.0.2]Alarm input 01".
    std::string word = DbLoadStr(input ? 3399 : 3398);
    if (word.empty())
        word = win32::Utf8ToGbk(input ? "报警输入%02d" : "报警输出%02d");
    const std::string format = "[%s]" + word;
    // `number` counts from zero and is shown from one. The text from the string table must hold
    // exactly one integer conversion, because it becomes part of the format. Longer names are cut
    // to 31 characters.
    std::snprintf(name, sizeof name, format.c_str(), address ? address : "", static_cast<int>(number + 1));
    // Takes the first free entry and returns. Nothing checks whether the same address and number
    // are present already, so the caller must add a device's entries only once; AddCameraLocked
    // does so through `shared`.
    for (int i = first; i < last; ++i) {
        if (input) {
            if (theApp.m_Sensor[i].HasAdded)
                continue;
            SensorDeviceRecord rec;
            rec.HasAdded = 1;
            rec.IsUsed = 1;
            rec.byIndex = static_cast<BYTE>(number);
            rec.IsLocal = local ? 1 : 0;
            rec.Mode = 0;
            std::memcpy(rec.SensorName, name, sizeof rec.SensorName);
            rec.DevIP = ip;
            rec.Enable = 1;
            rec.Handle = login;
            rec.Trig.EnableHandle = 1;
            GuardAllDay(rec.Trig);
            // Stored first and taken into memory second, so that the engine never shows an entry
            // the database does not hold.
            if (g_NvrDatabase.SetNVRSensorDevice(i, rec) != 1) {
                // not added: the entry stays free
                EngineLog().Printf("the database refused alarm input %d of %s", i, address ? address : "");
                return -1;
            }
            {
                // The entry lock covers only the assignment: readers see the old or the new entry
                // whole, and do not wait for the database.
                CheckedAutoLock entry(ConfigOwner().AlarmEntryLock());
                theApp.m_Sensor[i] = rec;
            }
            theApp.m_sys.m_MainWndMsgQueue.PostMsg(1145, 0, i);
        } else {
            if (theApp.m_Relay[i].HasAdded)
                continue;
            RelayDeviceRecord rec;
            rec.HasAdded = 1;
            rec.IsUsed = 1;
            rec.byIndex = static_cast<BYTE>(number);
            rec.IsLocal = local ? 1 : 0;
            std::memcpy(rec.RelayName, name, sizeof rec.RelayName);
            rec.DevIP = ip;
            rec.Handle = login;
            if (g_NvrDatabase.SetNVRRelayDevice(i, rec) != 1) {
                EngineLog().Printf("the database refused alarm output %d of %s", i, address ? address : "");
                return -1;
            }
            {
                CheckedAutoLock entry(ConfigOwner().AlarmEntryLock());
                theApp.m_Relay[i] = rec;
            }
            theApp.m_sys.m_MainWndMsgQueue.PostMsg(1150, 0, i);
        }
        return 0;
    }
    // Every entry in the range is taken.
    return -1;
}

// Returns 0 when an entry was added and -1 when none was free, the address was missing or the
// database refused. The caller must hold the configuration lock and the device-change lock.
int CSysCore::SysAddAlarmIn(const char* address, LONG number, LONG login, BOOL local) {
    return AddAlarmEntry(true, address, number, login, local);
}

int CSysCore::SysAddAlarmOut(const char* address, LONG number, LONG login, BOOL local) {
    return AddAlarmEntry(false, address, number, login, local);
}

// The slot of a new camera, chosen, stored and taken into memory under the configuration lock and
// the device-change lock (the order of LOCKING.md), from what the device gave outside them. -1 in
// `slotOut` when nothing was added.
static int AddCameraLocked(CSysCore& core, const AddCameraRequest& req, const OMBRA_DEVICE_INFO& info,
                           LONG login, BYTE* picture, BYTE* compress, BYTE* event, LONG* slotOut) {
    CheckedAutoLock config(ConfigOwner().Lock());
    CheckedAutoLock devLock(core.m_DevChangeLock);
    // Searched even when the caller names a slot, so a full system refuses the camera either way.
    int slot = core.SysFindFreeDeviceSlot(FALSE, req.LargeStream);
    if (slot < 0)
        return slot == -2 ? -3 : -2;
    if (req.Slot >= 0) {
        // A named slot must lie in the network range and be free; it is never moved to another
        // one.
        if (req.Slot < theApp.m_FirstNetSlot || req.Slot >= MAX_DEV_SLOTS || theApp.m_Dev[req.Slot].IsUsed)
            return -2;
        slot = req.Slot;
    }
    // True when another slot has the same address and port. That slot has already brought in the
    // device's alarm entries, which must not be added twice.
    bool shared = false;
    for (int i = theApp.m_FirstNetSlot; i < MAX_DEV_SLOTS; ++i)
        if (i != slot && theApp.m_Dev[i].IsUsed && !std::strcmp(theApp.m_Dev[i].DevIP, req.Address) &&
            theApp.m_Dev[i].ServPort == req.Port)
            shared = true;
    NvrDevSlot& dev = theApp.m_Dev[slot];

    // The slot is built aside and stored first; the engine takes it only once the database holds it.
    NvrDevRecord record;
    record.IsUsed = 1;
    record.IsLocal = 0;
    std::memcpy(record.DevIP, req.Address, sizeof record.DevIP);
    std::memcpy(record.DeviceName, req.Address, sizeof record.DevIP);
    record.ServPort = req.Port;
    std::memcpy(record.cUserName, req.User, sizeof record.cUserName);
    std::memcpy(record.cPassword, req.Password, sizeof record.cPassword);
    record.LoginHandle = login;
    record.CameraNum = 1;
    // Without a login the device's numbering is unknown, so channels are taken to start at 1.
    record.StartCamera = login >= 0 ? info.firstChannel : 1;
    if (login >= 0)
        std::memcpy(record.Serial, info.serial, sizeof record.Serial - 1);
    record.IsLargeBufferModel = req.LargeStream ? 1 : 0;
    NvrCamRecord& cam = record.Camera;
    std::memcpy(cam.CameraName, req.CameraName, sizeof cam.CameraName - 1);
    // At most 31 characters of the prefix, then the zero-based channel: "cam" and channel 2 give
    // "cam2".
    std::snprintf(cam.cCameraID, sizeof cam.cCameraID, "%.31s%d", req.CameraIdPrefix,
                  static_cast<int>(req.Channel));
    cam.CameraIndex = req.Channel;
    cam.LinkMode = 0;

    // The view has to come first, because the defaults set next depend on its video format.
    CameraViewFromPicture(cam.Param.CameraView, picture);
    ApplyDefaultChannelSettings(slot, cam);
    // False keeps the key frame intervals found in the record.
    CompressFromBlocks(slot, cam.Param.Compress, compress, event, false);
    // The camera row and the slot's rows as one: a refusal leaves none of them, so that the next
    // start finds the slot free too.
    const bool saved = g_NvrDatabase.Transaction("SysAddCamera", [&] {
        if (g_NvrDatabase.SetNVRCameraInfo(slot, 0, cam) != 1) {
            EngineLog().Printf("the database refused the camera of device slot %d (%s)", slot, record.DevIP);
            return false;
        }
        return SaveDeviceSlot(slot, record);
    });
    if (!saved)
        return -4; // the caller gives the login back

    if (CNetBufferMag* mag = GetNetBufferMag())
        mag->SetStreamType(slot, req.LargeStream ? 2 : 1);
    {
        // The whole record is put in place under the channel lock, so that a reader holding it
        // never sees a half-filled slot.
        AutoLock chan(dev.ChanLock.get());
        dev.Record() = record;
    }
    if (login >= 0) {
        AutoLock chan(dev.ChanLock.get());
        dev.Camera.RecordNode = core.m_PulseFilter.CompoundAlarm(slot, 0);
    }
    // These counts and the stream budget are undone one for one in SysDelDevice. A large-stream
    // camera costs 2 of the budget, any other 1; the two places must agree.
    ++core.m_CameraCount;
    ++theApp.m_UsedDevCount;
    theApp.m_StreamBudget -= dev.IsLargeBufferModel ? 2 : 1;
    core.m_MainWndMsgQueue.PostMsg(1149, static_cast<DWORD>(slot), 0);
    if (!shared) {
        // A device that could not be asked gets one input and one output, number 0, with no login
        // handle.
        if (login < 0) {
            core.SysAddAlarmIn(req.Address, 0, -1, FALSE);
            core.SysAddAlarmOut(req.Address, 0, -1, FALSE);
        } else {
            for (int i = 0; i < info.alarmInputs; ++i)
                core.SysAddAlarmIn(req.Address, i, login, FALSE);
            for (int i = 0; i < info.alarmOutputs; ++i)
                core.SysAddAlarmOut(req.Address, i, login, FALSE);
        }
        // Its alarm reports: the channel is opened once the locks are released.
        core.m_DevAlarmChan.AddDevice(slot, false);
    }
    *slotOut = slot;
    // -1 here still means the camera was added, only without a login. Whether anything was added
    // is told by `slotOut`.
    return login >= 0 ? 0 : -1;
}

// Adds a camera in three steps: log in to the device and read it with no lock held, choose and
// store the slot in AddCameraLocked, then open streams and alarm channel with the locks released.
// Returns 0 when added and logged in, -1 when added without a login or for a refused device type,
// -2 or -3 when no slot can be had, -4 when the database refuses.
int CSysCore::SysAddCamera(AddCameraRequest req) {
    // `req` is a copy, so its strings can be closed here, before strcmp and the login read them up
    // to a zero.
    req.Address[sizeof req.Address - 1] = 0;
    req.User[sizeof req.User - 1] = 0;
    req.Password[sizeof req.Password - 1] = 0;
    // The device is logged in to and read before any lock is taken: a device slow to answer holds up
    // no configuration reader or writer. Only the choice of the slot and what it holds are made under
    // the configuration lock and the device-change lock.
    bool knownDevice = false; // another slot has the device already: its alarm entries exist
    {
        // Only an early look: the lock is released before the login, so AddCameraLocked checks
        // slots and shared devices again before anything is stored.
        CheckedAutoLock devLock(m_DevChangeLock);
        if (req.Slot < 0 && SysFindFreeDeviceSlot(FALSE, req.LargeStream) < 0)
            return SysFindFreeDeviceSlot(FALSE, req.LargeStream) == -2 ? -3 : -2; // nothing to log in for
        for (int i = theApp.m_FirstNetSlot; i < MAX_DEV_SLOTS; ++i)
            if (theApp.m_Dev[i].IsUsed && !std::strcmp(theApp.m_Dev[i].DevIP, req.Address) &&
                theApp.m_Dev[i].ServPort == req.Port)
                knownDevice = true;
    }
    OMBRA_DEVICE_INFO info{};
    int32_t login = -1;
    LONG loginError = 0;
    if (req.Login) {
        login = OMBRA_Login(req.Address, static_cast<uint16_t>(req.Port), req.User, req.Password, &info);
        // A failed login does not stop the camera from being added: it goes in with default
        // settings, and the kind of failure, 1 for a wrong password and 2 for anything else, is
        // reported at the end.
        if (login < 0) {
            loginError = OMBRA_GetLastError() == OMBRA_PASSWORD_ERROR ? 1 : 2;
        } else if (info.deviceType == 253) {
            OMBRA_Logout(login);
            return -1;
        } else {
            SetDeviceClock(login);
            // Comes before ReadChannelBlocks, so that the picture record read there already holds
            // the detections switched on here.
            SysSetDevPicCfg(login, info.firstChannel + req.Channel, nullptr);
            PushAlarmHost(login, m_LocalAddress);
            // For a device already present, the alarm settings it was given before are left alone.
            if (!knownDevice) {
                // The device's alarm inputs and outputs report to the station.
                for (int i = 0; i < info.alarmInputs; ++i)
                    SysSetDevAlarmInCfg(login, i, nullptr);
                for (int i = 0; i < info.alarmOutputs; ++i)
                    SysSetDevAlarmOutCfg(login, i);
            }
        }
    }
    const LONG startCamera = login >= 0 ? info.firstChannel : 1;
    const LONG channel = startCamera + req.Channel;
    BYTE picture[PictureSize], compress[CompressSize], event[EventSize];
    bool blocksRead = false;
    if (login >= 0) {
        blocksRead = ReadChannelBlocks(login, channel, picture, compress, event);
    } else {
        DefaultPictureRecord(picture);
        DefaultCompressRecord(compress, event);
    }

    LONG slot = -1;
    const int result = AddCameraLocked(*this, req, info, login, picture, compress, event, &slot);
    // No slot took the camera, so nothing else owns the login and it must be given back here.
    if (slot < 0 || result == -4) {
        if (login >= 0)
            OMBRA_Logout(login);
        return result;
    }
    // Must wait until both locks are released and the entries are in memory; SysSetAlarmOut works
    // from the published copy and knows no new output before this.
    ConfigOwner().PublishAlarmConfig(); // the device's alarm inputs were added with it
    if (login >= 0) {
        // The streams open with no lock held; a camera deleted or moved meanwhile keeps none.
        if (SysConnectCamera(slot) == -1)
            m_MainWndMsgQueue.PostMsg(1154, 12, slot * 65536);
        // Only a record that came from the device goes back to it; the built-in defaults are never
        // pushed over its settings.
        if (blocksRead)
            OMBRA_SetDVRConfig(login, CompressSet, channel, compress, CompressSize);
        m_DevAlarmChan.Rearm(); // the new device's alarm channel
    }
    if (req.SlotOut)
        *req.SlotOut = slot;
    // Packs the kind of failure above the low byte of the slot: a wrong password on slot 5 gives 1
    // * 256 + 5 = 261.
    if (loginError)
        m_MainWndMsgQueue.PostMsg(1154, 20, static_cast<LONG>(loginError * 256 + (slot & 0xFF)));
    // After -1 the caller can tell an added camera from a refused one by SlotOut, which is written
    // only when a slot was taken.
    return login >= 0 ? 0 : -1;
}

// Returns 1 when the slot was deleted and 0 when it was out of range, unused, local or kept by the
// database. The caller holds the configuration lock and publishes the alarm copy afterwards. Order
// matters: rows first, then streams and memory, and the login last, because switching off outputs
// still needs it.
int CSysCore::SysDelDevice(LONG slot, std::vector<int>* inputsGone, std::vector<int>* outputsGone) {
    if (slot < theApp.m_FirstNetSlot || slot >= MAX_DEV_SLOTS)
        return 0;
    CheckedAutoLock devLock(m_DevChangeLock);
    NvrDevSlot& dev = theApp.m_Dev[slot];
    if (!dev.IsUsed || dev.IsLocal)
        return 0;
    LONG sharedWith = -1; // another slot of the same device
    for (int i = theApp.m_FirstNetSlot; i < MAX_DEV_SLOTS; ++i)
        if (i != slot && theApp.m_Dev[i].IsUsed && !std::strcmp(theApp.m_Dev[i].DevIP, dev.DevIP) &&
            theApp.m_Dev[i].ServPort == dev.ServPort)
            sharedWith = i;
    const bool shared = sharedWith >= 0;
    // The device's alarm inputs and outputs go with its last slot.
    DWORD ip = 0;
    std::vector<int> inputs, outputs;
    if (!shared) {
        // Alarm entries hold the address in binary form, so the slot's text is converted before
        // the search.
        ConvertIPAddress(dev.DevIP, &ip, 1);
        for (int i = 0; i < MAX_ALARM_INPUTS; ++i) {
            const SensorDeviceRecord& in = theApp.m_Sensor[i];
            if (in.HasAdded && !in.IsLocal && in.DevIP == ip)
                inputs.push_back(i);
        }
        // Starts behind the local alarm box outputs, so those are never matched; the loop over the
        // inputs tests IsLocal instead.
        for (int i = theApp.m_AlarmBoxOutputs; i < MAX_ALARM_OUTPUTS; ++i)
            if (theApp.m_Relay[i].HasAdded && theApp.m_Relay[i].DevIP == ip)
                outputs.push_back(i);
    }
    // The rows first: a device the database keeps stays in the engine too, and the caller is told.
    // Every row of another source that names the slot or the device's alarm inputs and outputs
    // (linkages, groups, e-map points, POS sources) forgets them in the same transaction, so that a
    // camera, input or output added later under the same number inherits nothing.
    if (!g_NvrDatabase.Transaction("DeleteDevice", [&] {
            if (g_NvrDatabase.DeleteCameraChannel(slot, 0) != 1 || g_NvrDatabase.ForgetCamera(slot) != 1)
                return false;
            for (int i : inputs)
                if (g_NvrDatabase.DelNVRSensorDevice(i) != 1)
                    return false;
            for (int i : outputs)
                if (g_NvrDatabase.DelNVRRelayDevice(i) != 1)
                    return false;
            // ForgetAlarmEntries is called only when there are entries to forget, as there are
            // none while another slot still uses the device.
            return inputs.empty() && outputs.empty() ? true
                                                     : g_NvrDatabase.ForgetAlarmEntries(inputs, outputs) == 1;
        })) {
        EngineLog().Printf("the database refused to delete device slot %d (%s)", static_cast<int>(slot),
                           dev.DevIP);
        // Nothing in memory has changed yet, so the device carries on as before.
        return 0;
    }
    NvrCamRecord& cam = dev.Camera;
    {
        // Detection and recording are switched off before the stream is taken down.
        AutoLock chan(dev.ChanLock.get());
        cam.Param.VLDetect.Enable = 0;
        cam.Param.MoveDetect.Enable = 0;
        cam.Param.ShelterDetect.EnableHideAlarm = 0;
        cam.Param.RecSched.IsRecord = 0;
        cam.Param.RecSched.Sched[0][0] = RecSegment();
    }
    if (cam.MainConnRow >= 0) {
        const LONG row = cam.MainConnRow;
        SysDisconnectStream(row);
        {
            // The row's ports are cleared once the stream is disconnected. This lock is released
            // before the channel lock is taken, so the two are never held together here.
            AutoLock lock(m_PortLock[row].get());
            for (int p = 0; p < MAX_PREVIEW_PORTS; ++p) {
                m_Conn[row].ports[p] = nullptr;
                m_Conn[row].portIsSub[p] = 0;
            }
        }
        AutoLock chan(dev.ChanLock.get());
        cam.MainConnRow = -1;
    }
    if (cam.RecordNode >= 0) {
        m_PulseFilter.RemoveNode(cam.RecordNode);
        AutoLock chan(dev.ChanLock.get());
        cam.RecordNode = -1;
    }
    // The login and address are still needed after the record is cleared below, so they are copied
    // now.
    const LONG login = dev.LoginHandle;
    char address[16];
    std::memcpy(address, dev.DevIP, sizeof address);
    // Must run before the record is reset, which would lose the stream size that decides between 2
    // and 1.
    theApp.m_StreamBudget += dev.IsLargeBufferModel ? 2 : 1;
    {
        AutoLock chan(dev.ChanLock.get());
        dev.Record() = NvrDevRecord();
        dev.CameraNum = 0;
        dev.StartCamera = 0;
        // Marks the slot as holding no camera; a plain 0 would be a valid index.
        dev.Camera.CameraIndex = -1;
    }
    --m_CameraCount;
    --theApp.m_UsedDevCount;
    m_MainWndMsgQueue.PostMsg(1147, static_cast<DWORD>(slot), 0);
    // The device's alarm channel ends with it, or, opened on this slot's login, which ends below,
    // goes over to the device's other slot.
    if (shared)
        m_DevAlarmChan.MoveDevice(slot, sharedWith);
    else
        m_DevAlarmChan.RemoveDevice(address);
    // Their rows went with the device's (under the configuration lock, the owner's DeleteDevice, and
    // the device-change lock); the owner publishes the alarm copy afterwards.
    for (int i : inputs) {
        SensorDeviceRecord& in = theApp.m_Sensor[i];
        {
            CheckedAutoLock entry(ConfigOwner().AlarmEntryLock());
            in.Handle = -1; // the device's login ends below
            in.Enable = in.IsUsed = in.HasAdded = 0;
            in.DevIP = 0;
        }
        m_MainWndMsgQueue.PostMsg(1146, 0, i);
    }
    for (int i : outputs) {
        // Switches the output off while the login is still open. It works from the published copy,
        // which keeps the old handle until the owner publishes again, and it runs before the entry
        // lock is taken.
        SysReleaseAlarmOut(i);
        RelayDeviceRecord& out = theApp.m_Relay[i];
        CheckedAutoLock entry(ConfigOwner().AlarmEntryLock());
        out.Handle = -1;
        out.HasAdded = out.IsUsed = 0;
        out.DevIP = 0;
    }
    // One message covers all outputs, whereas each input was reported with its own index.
    if (!outputs.empty())
        m_MainWndMsgQueue.PostMsg(1151, 0, 0);
    SysForgetOutputs(outputs);
    // Both lists are optional; the caller may pass null for either.
    if (inputsGone)
        *inputsGone = inputs;
    if (outputsGone)
        *outputsGone = outputs;
    // A stream open of the slot in progress uses the login: it gives the login back itself.
    if (login >= 0 && !LeaveLoginToOpener(slot, login))
        OMBRA_Logout(login);
    if (CNetBufferMag* mag = GetNetBufferMag())
        mag->ClearChannel(slot);
    return 1;
}

// Pushes one part of a channel's settings to its device, chosen by `selector`: 0 view, 1 motion, 3
// tamper, 4 compression, 5 PTZ serial port, 6 alarm host, 7 a whole ChanParam. The stored settings
// are read but not changed.
int CSysCore::SysSetChanConfig(ChanConfigRequest req) {
    if (req.device < 0 || req.device >= MAX_DEV_SLOTS || req.channel < 0 || !req.data)
        return 0;
    // Indexed by selector. The zeros stand for 2, which is refused, and 6, which uses no data and
    // has its size unchecked, though its data pointer must still not be null.
    static const DWORD sizes[8] = {sizeof(CameraViewCfg), sizeof(MoveDetectCfg), 0, sizeof(ShelterDetectCfg),
                                   sizeof(CompressInfo),  sizeof(PTZSerialCfg),  0, sizeof(ChanParam)};
    if (req.selector < 0 || req.selector > 7 || req.selector == 2)
        return 0;
    // The copies below take req.size bytes into fixed structures, so the size must match exactly.
    if (req.selector != 6 && req.size != sizes[req.selector])
        return 0;
    NvrDevSlot& dev = theApp.m_Dev[req.device];
    const LONG login = dev.LoginHandle;
    const LONG channel = DeviceChannel(dev);
    // A separate block gives each part an aligned home of its own type; `data` is only a run of
    // bytes.
    ChanParam block; // the new data, copied first
    // What the push takes from the stored settings, read under the channel lock (the configuration
    // owner changes them under it).
    char cameraName[sizeof dev.Camera.CameraName];
    EventCompress storedEvent;
    {
        AutoLock chan(dev.ChanLock.get());
        std::memcpy(cameraName, dev.Camera.CameraName, sizeof cameraName);
        storedEvent = dev.Camera.Param.Compress.Evt;
    }
    cameraName[sizeof cameraName - 1] = 0;
    auto readPicture = [&](BYTE* picture) { return Read(login, PictureGet, channel, picture, PictureSize); };
    BYTE picture[PictureSize];
    switch (req.selector) {
    case 0:
        std::memcpy(&block.CameraView, req.data, req.size);
        if (!readPicture(picture))
            return 0;
        ApplyView(picture, block.CameraView, cameraName);
        return SysSetDevPicCfg(login, channel, picture);
    case 1:
        std::memcpy(&block.MoveDetect, req.data, req.size);
        if (!readPicture(picture))
            return 0;
        ApplyMotion(picture, block.MoveDetect);
        return SysSetDevPicCfg(login, channel, picture);
    case 3:
        std::memcpy(&block.ShelterDetect, req.data, req.size);
        if (!readPicture(picture))
            return 0;
        ApplyTamper(picture, block.ShelterDetect);
        return SysSetDevPicCfg(login, channel, picture);
    case 4: {
        std::memcpy(&block.Compress, req.data, req.size);
        BYTE compress[CompressSize], event[EventSize];
        // Both records are built fresh rather than read from the device first, unlike the picture
        // settings.
        Prepare(compress, CompressSize);
        Prepare(event, EventSize);
        std::memcpy(compress + 4, &block.Compress.Main, 16);
        std::memcpy(compress + 20, &block.Compress.Sub, 16);
        OMBRA_SetDVRConfig(login, CompressSet, channel, compress, CompressSize);
        // The event part comes from the stored settings, not from the request. The result returned
        // is that of this second write.
        std::memcpy(event + 4, &storedEvent, 12);
        return OMBRA_SetDVRConfig(login, EventSet, channel, event, EventSize);
    }
    case 5:
        std::memcpy(&block.PTZSerial, req.data, req.size);
        return PushDecoder(login, channel, block.PTZSerial);
    case 6:
        return PushAlarmHost(login, m_LocalAddress);
    case 7: {
        std::memcpy(&block, req.data, req.size);
        int result = 0;
        // The three picture parts are merged into one record and written once. A failed read skips
        // them, but the decoder and alarm host pushes still follow.
        if (readPicture(picture)) {
            ApplyView(picture, block.CameraView, cameraName);
            ApplyMotion(picture, block.MoveDetect);
            ApplyTamper(picture, block.ShelterDetect);
            result = OMBRA_SetDVRConfig(login, PictureSet, channel, picture, PictureSize);
        }
        result = PushDecoder(login, channel, block.PTZSerial);
        // The result is that of the last push made. Without this test a PC with no usable address
        // would turn a good decoder push into 0.
        if (PcAddress(m_LocalAddress))
            result = PushAlarmHost(login, m_LocalAddress);
        return result;
    }
    default:
        return 0;
    }
}

// Moves a camera through its device's login when there is one and through PTZCommand otherwise.
// Both ways are brought to the same result, 1 for done and 0 for failed.
int CSysCore::SysPTZControl(LONG row, LONG command, LONG stop, LONG speed) {
    LONG device;
    if (!RowDevice(row, &device))
        return 0;
    const NvrDevSlot& dev = theApp.m_Dev[device];
    if (dev.LoginHandle >= 0)
        return OMBRA_PTZControlWithSpeed_Other(dev.LoginHandle, DeviceChannel(dev),
                                               static_cast<uint32_t>(command), static_cast<uint32_t>(stop),
                                               static_cast<uint32_t>(speed))
                   ? 1
                   : 0;
    return PTZCommand(device, command, 0, speed, stop, 0, 0, 0, 0, 0, 0, 0) >= 0 ? 1 : 0;
}

// Works only through a device login: unlike SysPTZControl, there is no second way for a slot
// without one.
int CSysCore::SysPTZPreset(LONG row, LONG command, LONG number) {
    LONG device;
    if (!RowDevice(row, &device))
        return 0;
    const NvrDevSlot& dev = theApp.m_Dev[device];
    if (dev.LoginHandle < 0)
        return 0;
    return OMBRA_PTZPreset_Other(dev.LoginHandle, DeviceChannel(dev), static_cast<uint32_t>(command),
                                 static_cast<uint32_t>(number))
               ? 1
               : 0;
}

int CSysCore::SysPTZCruise(LONG row, LONG command, LONG route, LONG point, LONG value) {
    LONG device;
    if (!RowDevice(row, &device))
        return 0;
    const NvrDevSlot& dev = theApp.m_Dev[device];
    if (dev.LoginHandle < 0)
        return 0;
    // Route and point are cut to 8 bits and the value to 16, so a route of 300 would arrive as 44;
    // callers must keep within those ranges.
    return OMBRA_PTZCruise_Other(dev.LoginHandle, DeviceChannel(dev), static_cast<uint32_t>(command),
                                 static_cast<uint8_t>(route), static_cast<uint8_t>(point),
                                 static_cast<uint16_t>(value))
               ? 1
               : 0;
}

int CSysCore::SysPTZTrack(LONG row, LONG command, LONG track) {
    LONG device;
    if (!RowDevice(row, &device))
        return 0;
    const NvrDevSlot& dev = theApp.m_Dev[device];
    if (dev.LoginHandle < 0)
        return 0;
    // A negative track is sent as 0, since the cast alone would make it a huge unsigned number.
    return OMBRA_PTZTrackNum_Other(dev.LoginHandle, DeviceChannel(dev), static_cast<uint32_t>(command),
                                   static_cast<uint32_t>(track < 0 ? 0 : track))
               ? 1
               : 0;
}

// Switches an alarm output on the local alarm box or on its device. Returns nonzero on success,
// and only then is the new state recorded and announced. An unused device output, or one without a
// login, gives 0.
int CSysCore::SysSetAlarmOut(LONG index, BOOL on) {
    if (index < 0 || index >= MAX_ALARM_OUTPUTS)
        return 0;
    // From the owner's published copy: the relay threads call this holding the relay hold lock, so they
    // can take neither the configuration lock nor the device-change lock.
    const std::shared_ptr<const AlarmConfigSnapshot> config = ConfigOwner().AlarmConfig();
    const AlarmOutputConfig& out = config->outputs[index];
    int result = 0;
    if (out.IsLocal) {
        if (out.IsUsed)
            m_FunAlarm.SetRelay(out.DevIP, out.byIndex, on);
        result = 1;
    } else if (out.IsUsed && out.Handle >= 0) {
        // A nonzero Mode reverses the output: switching on sends 0 and switching off sends 1.
        // NoteAlarmOut is still given the requested state, not the reversed value.
        const LONG value = out.Mode ? !on : (on ? 1 : 0);
        result = OMBRA_SetAlarmOut(out.Handle, out.byIndex, value);
    }
    if (result)
        NoteAlarmOut(index, on);
    return result;
}

void CSysCore::SysReleaseAlarmOut(LONG index) {
    if (index < 0 || index >= MAX_ALARM_OUTPUTS)
        return;
    // A failure is only logged, because the entry is going away in any case.
    if (!SysSetAlarmOut(index, FALSE))
        EngineLog().Printf("alarm output %d could not be switched off as it was taken out of use",
                           static_cast<int>(index));
    m_AlarmOutOn[index] = 0; // the next output of this number is off until switched
}

// Does not check `index`; SysSetAlarmOut has done so before calling. The message carries 3 for on
// and 1 for off.
void CSysCore::NoteAlarmOut(LONG index, bool on) {
    m_AlarmOutOn[index] = on ? 1 : 0;
    m_MainWndMsgQueue.PostMsg(kAlarmOutStateMessage, static_cast<DWORD>(index), on ? 3 : 1);
}

// Returns -1 only when the row has no device. A 0 does not mean a key frame was requested: over
// dial-up or on a camera that is not connected the request is skipped.
int CSysCore::SysMakeKeyFrame(LONG row) {
    LONG device;
    if (!RowDevice(row, &device))
        return -1;
    const NvrDevSlot& dev = theApp.m_Dev[device];
    if (!theApp.m_DialUp && dev.Camera.Connected) {
        // Both streams are asked, main and sub, whichever of them is being watched.
        OMBRA_MakeKeyFrame(dev.LoginHandle, DeviceChannel(dev));
        OMBRA_MakeKeyFrameSub(dev.LoginHandle, DeviceChannel(dev));
    }
    return 0;
}

int CSysCore::SysSetTVWallMap(LONG mode, LONG camera, LONG output) {
    AutoLock lock(m_TVWallLock.get());
    m_TVWallMode = mode;
    // A camera of -1 or an output outside 0 to 15 clears the whole map. The mode is stored in
    // either case.
    if (camera == -1 || output == -1 || output < 0 || output >= 16) {
        for (int i = 0; i < 16; ++i)
            m_TVWallOutput[i] = m_TVWallCamera[i] = -1;
    } else {
        // The entry's index and its stored output number are the same, so -1 in m_TVWallOutput
        // marks an entry that is not in use.
        m_TVWallOutput[output] = output;
        m_TVWallCamera[output] = camera;
    }
    return 1;
}
