// Device, camera and channel records of the 64 device slots. These records are loaded and saved by
// the configuration tables and written byte for byte into configuration backups, so their layout,
// offsets included, is a file format: fixed-width fields, explicit padding, little-endian.
// Run-time state that cannot be stored (the camera's channel lock) has its bytes reserved in the
// record and lives beside it (NvrDevSlot).
#pragma once

#include "core/lock.h"
#include "platform/win32/types.h"

#include <cstddef>
#include <type_traits>

// Alarm kinds of AlarmKey and of the detection records.
enum : LONG {
    AlarmKindInput = 1,
    AlarmKindVideoLoss = 2,
    AlarmKindMotion = 3,
    AlarmKindTamper = 4,
    AlarmKindStandardMismatch = 5,
    AlarmKindDiskFull = 6,
    AlarmKindDiskNotPrepared = 7,
    AlarmKindDiskError = 8,
    AlarmKindIllegalAccess = 9,
    AlarmKindTalkException = 10,
    AlarmKindPreviewException = 12,
    AlarmKindSerialException = 13,
};

enum { MAX_DEV_SLOTS = 64 };

// One guard period or schedule segment: start hour, start minute, end hour, end minute.
struct GuardPeriod {
    BYTE StartHour = 0;
    BYTE StartMin = 0;
    BYTE EndHour = 0;
    BYTE EndMin = 0;
};
static_assert(sizeof(GuardPeriod) == 4);

// Linkage of one alarm source (568 bytes).
struct TrigParam {
    DWORD EnableHandle;
    DWORD HandleType;
    GuardPeriod GuardTime[7][8];
    LONG PopChan;
    WORD AttachImageIdx;
    WORD AudioIndex;
    WORD RelayOutTime;
    WORD Reserved0;
    DWORD RecordChannel[2];
    DWORD RelayOut[4];
    DWORD RelayOutClose[4];
    WORD RecordTime[2]; // pre-record seconds, post-record seconds
    DWORD EnablePreset[2];
    DWORD EnableCruise[2];
    DWORD EnableTrack[2];
    WORD PresetRemainTime[64];
    BYTE BackToPreset[64];
    BYTE Preset[64];

    TrigParam();
};
// Fills a linkage record with the defaults of a new source: guarded 00:00-23:59 every day, no
// linkage, no pop-up, no picture or sound, pre-record 3 s and post-record 5 s, PTZ tables 0xFF.
void InitTrigParam(TrigParam* trig);

// Picture, OSD and privacy masks (60 bytes).
struct HideAreaRect {
    WORD Left = 0;
    WORD Top = 0;
    WORD Width = 0;
    WORD Height = 0;
};
struct CameraViewCfg {
    DWORD EnableHide = 0;
    HideAreaRect HideArea[4]{};
    BYTE ShowChanName = 0;
    BYTE ShowOsd = 0;
    BYTE OsdType = 0;
    BYTE OsdAttrib = 0;
    DWORD VideoFormat = 0;
    BYTE Brightness = 0;
    BYTE Contrast = 0;
    BYTE Saturation = 0;
    BYTE Hue = 0;
    WORD OsdTopLeftX = 0;
    WORD OsdTopLeftY = 0;
    WORD ShowNameTopLeftX = 0;
    WORD ShowNameTopLeftY = 0;
    DWORD Reserved = 0;
};

// Stream settings of one stream of a channel (16 bytes; the event stream uses the first 12).
struct StreamCompress {
    BYTE StreamType = 0;
    BYTE Resolution = 0;
    BYTE BitrateType = 0;
    BYTE PicQuality = 0;
    DWORD VideoBitrate = 0;
    DWORD VideoFrameRate = 0;
    WORD IntervalFrameI = 0;
    BYTE InervalIBPFrame = 0;
    BYTE Reserved = 0;
};
struct EventCompress {
    BYTE StreamType = 0;
    BYTE Resolution = 0;
    BYTE BitrateType = 0;
    BYTE PicQuality = 0;
    DWORD VideoBitrate = 0;
    DWORD VideoFrameRate = 0;
};
// Channel compression (52 bytes).
struct CompressInfo {
    DWORD dwSize = 52; // leading size word, not stored in the table
    StreamCompress Main;
    StreamCompress Sub;
    EventCompress Evt;
    BYTE recCustom = 0;
    BYTE netCustom = 0;
    BYTE evtCustom = 0;
    BYTE Reserved = 0;
};

// Serial PTZ decoder (16 bytes).
struct PTZSerialCfg {
    BYTE IsUsed = 0;
    BYTE Channel = 0; // set to the slot number by a load that finds a row
    BYTE Address = 0;
    BYTE Type = 0;
    BYTE bReverse = 0;
    BYTE Baudrate = 0;
    BYTE Parity = 0;
    BYTE Databits = 0;
    BYTE Stopbits = 0;
    BYTE Flowctrl = 0;
    BYTE Reserved[6]{};
};

// Record types of a schedule segment and of recorded packets.
enum : BYTE { RecTypeNone = 0, RecTypeSchedule = 1, RecTypeMotion = 2, RecTypeManual = 4, RecTypeAlarm = 8 };

// One schedule segment: start and end time, record type in the low byte of a 32-bit field.
struct RecSegment {
    BYTE StartHour = 0;
    BYTE StartMin = 0;
    BYTE EndHour = 0;
    BYTE EndMin = 0;
    BYTE RecType = 0;
    BYTE Reserved[3]{};
};
static_assert(sizeof(RecSegment) == 8);

// Weekly record schedule of a channel (464 bytes); days Sunday first.
struct RecSchedInfo {
    LONG IsRecord = 0;
    LONG TemplateIndex = -1; // column UseTemplete; below 0: own segments
    RecSegment Sched[7][8]{};
    LONG PostRecordTime = 5;
    LONG PreRecordTime = 3;
};

// One of the ten named schedule templates (492 bytes).
struct RecSchedTemplateInfo {
    LONG TemplateID = 0;
    char TemplateName[32]{};
    RecSegment Sched[7][8]{};
    LONG PostRecordTime = 5;
    LONG PreRecordTime = 3;
};

// Motion detection (644 bytes).
struct DetectRect {
    WORD Left = 0;
    WORD Top = 0;
    WORD Right = 0;
    WORD Bottom = 0;
};
struct MoveDetectCfg {
    DWORD Enable = 0;
    BYTE Sensitivity = 0;
    BYTE MovePercent = 0;
    BYTE Reserved[2]{};
    LONG type = AlarmKindMotion;
    DetectRect Area[8]{}; // as 32-bit words: LeftTop = top << 16 | left, RightBottom = bottom << 16 | right
    TrigParam Trig;
};

// Video-loss detection (576 bytes).
struct VLDetectCfg {
    DWORD Enable = 0;
    LONG type = AlarmKindVideoLoss;
    TrigParam Trig;
};

// Tamper detection (584 bytes).
struct ShelterDetectCfg {
    DWORD EnableHideAlarm = 0;
    WORD HideAlarmAreaTopLeftX = 0;
    WORD HideAlarmAreaTopLeftY = 0;
    WORD HideAlarmAreaWidth = 0;
    WORD HideAlarmAreaHeight = 0;
    LONG type = AlarmKindTamper;
    TrigParam Trig;
};

// PTZ preset (40 bytes).
struct PtzPreset {
    LONG PstID = -1;
    WORD IsUsed = 0;
    char PstName[32]{};
    BYTE Disable = 0;
    BYTE Reserved = 0;
};

// One cruise step: preset number (0xFFFF none) and dwell seconds; in the table dwell << 16 | preset.
struct PtzCruisePoint {
    WORD PresetNum = 0xFFFF;
    WORD DwellTime = 0;
};

// PTZ cruise (164 bytes).
struct PtzCruise {
    WORD CruiseID = 0xFFFF;
    WORD IsUsed = 0;
    char CruName[32]{};
    PtzCruisePoint Points[32];
};

// PTZ track (36 bytes).
struct PtzTrack {
    WORD TrackID = 0xFFFF;
    WORD IsUsed = 0;
    char TrackName[32]{};
};

// The channel's parameter block (8156 bytes).
struct ChanParam {
    CameraViewCfg CameraView;
    CompressInfo Compress;
    PTZSerialCfg PTZSerial;
    RecSchedInfo RecSched;
    MoveDetectCfg MoveDetect;
    VLDetectCfg VLDetect;
    ShelterDetectCfg ShelterDetect;
    PtzTrack Track[16];
    PtzCruise Cruise[16];
    PtzPreset Preset[64];
};

// The slot's camera (8376 bytes; at offset 148 of its device record).
struct NvrCamRecord {
    char CameraName[32]{};
    char cCameraID[64]{};
    LONG CameraIndex = -1;
    LONG ConnectWithStreamMedia = 0;
    char StreamIP[16]{};
    LONG StreamMediaPort = 0;
    LONG LinkMode = 0;
    LONG MainConnRow = -1; // run-time: stream connection row, -1 none
    LONG Reserved132 = 0;
    LONG CardPreview = 0;     // run-time: shown through a capture card's own preview
    LONG RecordNode = -1;     // run-time: record node index, -1 none
    LONG SchedValue = 0;      // run-time: schedule value last applied
    BYTE ChanLockSpace[24]{}; // room of the channel lock; the live lock is NvrDevSlot::ChanLock
    LONG Connected = 0;       // run-time: main stream delivers data
    LONG EngineState = 0;     // run-time: engine and live-view state word
    LONG IsRecording = 0;     // run-time: write session open
    LONG ViewState = 0;       // run-time: live-view state word
    LONG PtzState[8]{};       // run-time: auto pan, light, wiper, cruise and track with their numbers
    ChanParam Param;
};

// One device slot (8596 bytes): a network device channel with its one camera.
struct NvrDevRecord {
    LONG IsUsed = 0;
    char DevIP[16]{};
    char DeviceName[32]{};
    char cUserName[32]{};
    char cPassword[32]{};
    LONG ServPort = 0;
    LONG IsLocal = 0;
    LONG CameraNum = 1;
    LONG StartCamera = 1;
    LONG LoginHandle = -1; // run-time: device login handle, -1 logged out
    LONG Reserved136 = -1;
    LONG Reserved140 = -1;
    LONG Reserved144 = -1;
    NvrCamRecord Camera;
    LONG ValidCameras = 0;
    LONG Reserved8528 = -1;
    LONG NeedLogin = 1;          // run-time: a login is wanted in the next pass
    LONG IsLargeBufferModel = 0; // bit 15 of CameraState
    LONG IsDisabled = 0;         // bit 7 of CameraState
    LONG IpServerMoves = 0;      // bit 16 of CameraState: the device's IP-server registrations move it
    char Serial[48]{};
};

// A device slot as the application keeps it: the stored record and the camera's live channel lock.
struct NvrDevSlot : NvrDevRecord {
    LiveLock ChanLock;

    NvrDevRecord& Record() { return *this; }
    const NvrDevRecord& Record() const { return *this; }
};

// Sizes and offsets are part of the backup file format.
static_assert(sizeof(TrigParam) == 568);
static_assert(offsetof(TrigParam, GuardTime) == 8 && offsetof(TrigParam, PopChan) == 232);
static_assert(offsetof(TrigParam, AttachImageIdx) == 236 && offsetof(TrigParam, RelayOutTime) == 240);
static_assert(offsetof(TrigParam, RecordChannel) == 244 && offsetof(TrigParam, RelayOut) == 252);
static_assert(offsetof(TrigParam, RelayOutClose) == 268 && offsetof(TrigParam, RecordTime) == 284);
static_assert(offsetof(TrigParam, EnablePreset) == 288 && offsetof(TrigParam, EnableTrack) == 304);
static_assert(offsetof(TrigParam, PresetRemainTime) == 312 && offsetof(TrigParam, BackToPreset) == 440);
static_assert(offsetof(TrigParam, Preset) == 504);
static_assert(sizeof(CameraViewCfg) == 60 && offsetof(CameraViewCfg, VideoFormat) == 40);
static_assert(sizeof(StreamCompress) == 16 && sizeof(EventCompress) == 12);
static_assert(sizeof(CompressInfo) == 52 && offsetof(CompressInfo, Evt) == 36 &&
              offsetof(CompressInfo, recCustom) == 48);
static_assert(sizeof(PTZSerialCfg) == 16);
static_assert(sizeof(RecSchedInfo) == 464 && offsetof(RecSchedInfo, Sched) == 8);
static_assert(offsetof(RecSchedInfo, PostRecordTime) == 456 && offsetof(RecSchedInfo, PreRecordTime) == 460);
static_assert(sizeof(RecSchedTemplateInfo) == 492 && offsetof(RecSchedTemplateInfo, Sched) == 36);
static_assert(offsetof(RecSchedTemplateInfo, PostRecordTime) == 484);
static_assert(sizeof(MoveDetectCfg) == 644 && offsetof(MoveDetectCfg, type) == 8);
static_assert(offsetof(MoveDetectCfg, Area) == 12 && offsetof(MoveDetectCfg, Trig) == 76);
static_assert(sizeof(VLDetectCfg) == 576 && offsetof(VLDetectCfg, Trig) == 8);
static_assert(sizeof(ShelterDetectCfg) == 584 && offsetof(ShelterDetectCfg, type) == 12);
static_assert(offsetof(ShelterDetectCfg, Trig) == 16);
static_assert(sizeof(PtzPreset) == 40 && offsetof(PtzPreset, PstName) == 6 &&
              offsetof(PtzPreset, Disable) == 38);
static_assert(sizeof(PtzCruise) == 164 && offsetof(PtzCruise, Points) == 36);
static_assert(sizeof(PtzTrack) == 36);
static_assert(sizeof(ChanParam) == 8156);
static_assert(offsetof(ChanParam, Compress) == 60 && offsetof(ChanParam, PTZSerial) == 112);
static_assert(offsetof(ChanParam, RecSched) == 128 && offsetof(ChanParam, MoveDetect) == 592);
static_assert(offsetof(ChanParam, VLDetect) == 1236 && offsetof(ChanParam, ShelterDetect) == 1812);
static_assert(offsetof(ChanParam, Track) == 2396 && offsetof(ChanParam, Cruise) == 2972);
static_assert(offsetof(ChanParam, Preset) == 5596);
static_assert(sizeof(NvrCamRecord) == 8376);
static_assert(offsetof(NvrCamRecord, CameraIndex) == 96 && offsetof(NvrCamRecord, StreamIP) == 104);
static_assert(offsetof(NvrCamRecord, LinkMode) == 124 && offsetof(NvrCamRecord, MainConnRow) == 128);
static_assert(offsetof(NvrCamRecord, RecordNode) == 140 && offsetof(NvrCamRecord, SchedValue) == 144);
static_assert(offsetof(NvrCamRecord, ChanLockSpace) == 148 && offsetof(NvrCamRecord, Connected) == 172);
static_assert(offsetof(NvrCamRecord, IsRecording) == 180 && offsetof(NvrCamRecord, PtzState) == 188);
static_assert(offsetof(NvrCamRecord, Param) == 220);
static_assert(sizeof(NvrDevRecord) == 8596);
static_assert(offsetof(NvrDevRecord, DevIP) == 4 && offsetof(NvrDevRecord, DeviceName) == 20);
static_assert(offsetof(NvrDevRecord, cUserName) == 52 && offsetof(NvrDevRecord, cPassword) == 84);
static_assert(offsetof(NvrDevRecord, ServPort) == 116 && offsetof(NvrDevRecord, CameraNum) == 124);
static_assert(offsetof(NvrDevRecord, LoginHandle) == 132 && offsetof(NvrDevRecord, Camera) == 148);
static_assert(offsetof(NvrDevRecord, ValidCameras) == 8524 && offsetof(NvrDevRecord, NeedLogin) == 8532);
static_assert(offsetof(NvrDevRecord, IsLargeBufferModel) == 8536 &&
              offsetof(NvrDevRecord, IsDisabled) == 8540);
static_assert(offsetof(NvrDevRecord, Serial) == 8548);
// No hidden padding: every byte written to a backup is a declared field.
static_assert(std::has_unique_object_representations_v<NvrDevRecord>);
static_assert(std::is_trivially_copyable_v<NvrDevRecord> && std::is_standard_layout_v<NvrDevRecord>);
