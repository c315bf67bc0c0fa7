// The records of the remote configuration protocol. Each is a wire format: every offset is fixed and
// checked below. Outside the conversion (ToNetwork/ToHost, in place) the records are held in host
// byte order; on the wire every 16- and 32-bit field named in a record's field list travels in
// network order, every other byte as it is.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>
#include <cstdint>

// Command codes (word 2 of the request header).
enum CfgCommand : DWORD {
    CFG_GET_CAMERA = 0x1001,
    CFG_GET_DEVICE = 0x1002,
    CFG_SET_DEVICE = 0x1003,
    CFG_SET_CAM_BASE = 0x2001,
    CFG_SET_CAM_RECORD = 0x2002,
    CFG_SET_CAM_COMPRESS = 0x2003,
    CFG_SET_CAM_PTZ = 0x2004,
    CFG_SET_CAM_MOTION = 0x2005,
    CFG_SET_CAM_VIDEOLOSS = 0x2006,
    CFG_SET_CAM_TAMPER = 0x2007,
    CFG_CAM_RESERVED = 0x2008,
    CFG_GET_USERS = 0x3001,
    CFG_SET_USERS = 0x3002,
    CFG_GET_REC_TEMPLATES = 0x3003,
    CFG_SET_REC_TEMPLATES = 0x3004,
    CFG_GET_MAIL = 0x3005,
    CFG_SET_MAIL = 0x3006,
    CFG_GET_ALARM_IN = 0x3007,
    CFG_SET_ALARM_IN = 0x3008,
    CFG_GET_ALARM_OUTS = 0x3009,
    CFG_SET_ALARM_OUTS = 0x300A,
    CFG_GET_EXCEPTIONS = 0x300B,
    CFG_SET_EXCEPTIONS = 0x300C,
    CFG_GET_NETWORK = 0x4001,
    CFG_SET_NETWORK = 0x4002,
};
constexpr DWORD CFG_GET_IO_DEVS = CFG_GET_EXCEPTIONS;
constexpr DWORD CFG_SET_IO_DEVS = CFG_SET_EXCEPTIONS;

// Result codes (word 2 of the reply header). The client's own operations add 0 (the exchange
// failed) and -1 (not ready, or a bad argument).
enum CfgResult : int {
    CFG_OK = 1,
    CFG_NO_RIGHT = 2,
    CFG_BAD_ALARM_IN = 3,
    CFG_BAD_CAMERA = 5,
    CFG_BAD_REQUEST = 7,
    CFG_SAVE_FAILED = 8, // the station could not save the change; nothing was changed
    CFG_PORT_TAKEN = 9,  // a network set puts two of the station's servers on one port; nothing was changed
    // A user table whose address or MAC binding of the caller's own account refuses the caller's
    // connection; nothing was changed.
    CFG_SHUTS_OUT_CALLER = 10,
    CFG_NAME_TAKEN = 11, // a camera renamed to a name another camera has; nothing was changed
};

constexpr std::size_t kCfgHeaderSize = 56;      // CfgMsgHeader
constexpr std::size_t kCfgIndexPrefix = 60;     // header and the index word
constexpr std::size_t kCfgReplyHeaderSize = 16; // CfgReplyHeader

// Action bits of HandleType.
enum : DWORD {
    LINK_RECORD = 0x001,
    LINK_PTZ = 0x002,
    LINK_SOUND = 0x004,
    LINK_MAIL = 0x008,
    LINK_RELAY = 0x010,
    LINK_POPUP_VIDEO = 0x020,
    LINK_POPUP_MAP = 0x080,
    LINK_UPLOAD = 0x100,
    LINK_SMS = 0x200,
};

// Linkage of one alarm source (568 bytes).
struct CfgAlarmLinkage {
    DWORD EnableHandle;
    DWORD HandleType;
    BYTE AlarmTime[7][8][4]; // per day 8 segments: start hour, start minute, stop hour, stop minute
    BYTE PopChan[4];         // one 32-bit word on the wire; its least significant byte is slot 0
    WORD AttachImageIdx;
    WORD AudioIndex;
    WORD RelayOutTime;
    WORD Reserved; // not carried: each side keeps its own
    DWORD RecordChannel[2];
    DWORD RelayOut[4];
    DWORD RelayOutClose[4];
    WORD PreRecordTime;
    WORD PostRecordTime;
    DWORD EnablePreset[2];
    DWORD EnableCruise[2];
    DWORD EnableTrack[2];
    WORD PresetRemainTime[64];
    BYTE BackToPreset[64];
    BYTE Preset[64];

    CfgAlarmLinkage();
    void ToNetwork();
    void ToHost();
};

// One schedule segment: start hour, start minute, stop hour, stop minute, record type, 3 unused.
struct CfgSchedSegment {
    BYTE StartHour = 0;
    BYTE StartMin = 0;
    BYTE StopHour = 0;
    BYTE StopMin = 0;
    BYTE Rectype = 0;
    BYTE Reserved[3]{};
};

// Picture, OSD, privacy masks, name and the device's login data (176 bytes).
struct CfgCamBase {
    DWORD EnableHide = 0;
    WORD HideArea[4][4]{}; // per mask: top-left x, top-left y, width, height
    BYTE ShowChanName = 0;
    BYTE ShowOsd = 0;
    BYTE OsdType = 0;
    BYTE OsdAttrib = 0;
    DWORD ShowWeek = 0;
    DWORD VideoFormat = 0;
    BYTE Brightness = 0;
    BYTE Contrast = 0;
    BYTE Saturation = 0;
    BYTE Hue = 0;
    WORD OsdTopLeftX = 0;
    WORD OsdTopLeftY = 0;
    WORD ShowNameTopLeftX = 0;
    WORD ShowNameTopLeftY = 0;
    char CameraName[32]{};
    BYTE IsLocal = 0;
    BYTE IsUsed = 0;
    BYTE StateBit7 = 0;
    BYTE StateBit15 = 0;
    LONG CardChanType = 0;
    char cUserName[32]{};
    char cPassword[32]{};
    DWORD DevIP = 0;
    DWORD ServPort = 0;
    BYTE CameraIndex = 0;
    BYTE StateBit23 = 0; // reported by the server, echoed by a set
    BYTE Reserved[2]{};

    void ToNetwork();
    void ToHost();
};

// Record switch, template and weekly schedule (464 bytes).
struct CfgCamRecord {
    DWORD IsRecord = 0;
    LONG UseTemplete = -1;
    CfgSchedSegment Sched[7][8]{};
    DWORD postRecordTime = 5;
    DWORD PreRecordTime = 3;

    void ToNetwork();
    void ToHost();
};

// One stream's compression (16 bytes).
struct CfgStreamParam {
    BYTE StreamType = 0;
    BYTE Resolution = 0;
    BYTE BitrateType = 0;
    BYTE PicQuality = 0;
    DWORD VideoBitrate = 0;
    DWORD VideoFrameRate = 0;
    WORD IntervalFrameI = 100;
    BYTE InervalIBPFrame = 0;
    BYTE Reserved = 0;
};

// Compression of the main, sub and event streams (52 bytes).
struct CfgCamCompress {
    DWORD Reserved0 = 0;
    CfgStreamParam Main;
    CfgStreamParam Sub;
    BYTE StreamTypeEvt = 0;
    BYTE ResolutionEvt = 0;
    BYTE BitrateTypeEvt = 0;
    BYTE PicQualityEvt = 0;
    DWORD VideoBitrateEvt = 0;
    DWORD VideoFrameRateEvt = 0;
    BYTE recCustom = 0;
    BYTE netCustom = 0;
    BYTE evtCustom = 0;
    BYTE Reserved51 = 0;

    void ToNetwork();
    void ToHost();
};

// PTZ serial line settings (16 bytes, bytes only: never converted).
struct CfgCamPTZ {
    BYTE IsUsed = 0;
    BYTE Carried = 0; // copied by the server, stored nowhere
    BYTE Address = 0;
    BYTE Type = 0;
    BYTE bReverse = 0;
    BYTE Reserved5[3]{};
    BYTE Baudrate = 0;
    BYTE Parity = 0;
    BYTE Databits = 0;
    BYTE Stopbits = 0;
    BYTE Flowctrl = 0;
    BYTE Reserved13[3]{};
};

// A detection rectangle: LeftTop then RightBottom, two 16-bit values each.
struct CfgRect {
    WORD Left = 0;
    WORD Top = 0;
    WORD Right = 0;
    WORD Bottom = 0;
};

// Motion detection with its linkage (644 bytes).
struct CfgCamMotion {
    DWORD Enable = 0;
    BYTE Sensitivity = 0;
    BYTE MovePercent = 0;
    BYTE Reserved[2]{};
    DWORD type = 3;
    CfgRect Area[8]{};
    CfgAlarmLinkage Linkage;

    void ToNetwork();
    void ToHost();
};

// Video-loss detection with its linkage (576 bytes).
struct CfgCamVideoLoss {
    DWORD Enable = 0;
    DWORD type = 2;
    CfgAlarmLinkage Linkage;

    void ToNetwork();
    void ToHost();
};

// Tamper detection with its linkage (584 bytes).
struct CfgCamTamper {
    DWORD EnableHideAlarm = 0;
    WORD HideAlarmAreaTopLeftX = 0;
    WORD HideAlarmAreaTopLeftY = 0;
    WORD HideAlarmAreaWidth = 0;
    WORD HideAlarmAreaHeight = 0;
    DWORD type = 4;
    CfgAlarmLinkage Linkage;

    void ToNetwork();
    void ToHost();
};

// The whole configuration of one camera (2516 bytes).
struct CfgCameraRecord {
    DWORD Channel = 0;
    CfgCamBase Base;
    CfgCamRecord Record;
    CfgCamCompress Compress;
    CfgCamPTZ PTZ;
    CfgCamMotion Motion;
    CfgCamVideoLoss VideoLoss;
    CfgCamTamper Tamper;

    void ToNetwork();
    void ToHost();
};

// The device (system) record (724 bytes); counts, masks and sound names are reported only.
struct CfgDeviceRecord {
    char DvrName[32]{};
    BYTE Reserved32[64]{};
    DWORD urgentRecTime = 0;
    BYTE DeviceCount = 0;
    BYTE AlarmInCount = 0;
    BYTE AlarmOutCount = 0;
    BYTE CappicMode = 0;
    BYTE Beep = 0;
    BYTE LockScreen = 0;
    WORD LogSaveDays = 0;
    DWORD ChannelChange = 0;
    BYTE Enable = 0;
    BYTE RebootDay = 0;
    BYTE Reserved114[2]{};
    char OSuser[32]{};
    char OSpassword[32]{};
    DWORD RebootTime = 0; // seconds since 1970, server local time
    char SoundNames[16][32]{};
    DWORD UsedDevMask[2]{};
    DWORD AlarmInMask[5]{};

    void ToNetwork();
    void ToHost();
};

// The network record (252 bytes).
struct CfgNetworkRecord {
    char DvrName[32]{};
    DWORD ClientPort = 8000;
    DWORD MaxConnect = 128;
    DWORD AlarmIP = 0; // first octet in the most significant byte
    DWORD AlarmPort = 0;
    BYTE CheckTime = 0;
    BYTE NetconnectEnable = 0;
    BYTE Reserved50[2]{};
    DWORD HttpPort = 0;
    BYTE dnsIndex = 0;
    BYTE dnsEnable = 0;
    WORD dnsPort = 0;
    char dnsUser[32]{};
    char dnsPassword[16]{};
    char dnsTavoDomain[64]{};
    char dnsServDomain[64]{};
    BYTE Reserved236[16]{};

    void ToNetwork();
    void ToHost();
};

// One user (144 bytes); the table is 16 of them, UserID 0xFFFF marking an empty row.
struct CfgUserRecord {
    WORD UserID = 0;
    BYTE UserType = 1;
    BYTE UserLock = 0;
    char cUserName[32]{};
    char cPassword[16]{};
    DWORD IPAddr = 0;
    BYTE macAddr[6]{};
    BYTE Reserved[2]{};
    DWORD NVRRight[5][4]{};

    CfgUserRecord() {
        NVRRight[0][0] = NVRRight[0][1] = 0xFFFFFFFFu;
        NVRRight[4][0] = 1020;
    }
    void ToNetwork();
    void ToHost();
};

// The mail record (1348 bytes).
struct CfgMailRecord {
    char SMTPAdr[128]{};
    char Mailfrom[128]{};
    char Mailto[128]{};
    char Mailcc[128]{};
    char Mailbcc[128]{};
    char Mailname[128]{};
    char Mailpassword[64]{};
    char Body[256]{};
    char Subject[256]{};
    DWORD SMTPPort = 25;

    void ToNetwork();
    void ToHost();
};

// One record template (492 bytes); the table is 10 of them.
struct CfgRecTemplate {
    DWORD TemplateID = 0;
    char TemplateName[32]{};
    CfgSchedSegment Sched[7][8]{};
    DWORD postRecordTime = 5;
    DWORD PreRecordTime = 3;

    void ToNetwork();
    void ToHost();
};

// One alarm input (608 bytes).
struct CfgAlarmInRecord {
    DWORD Index = 0;
    BYTE Mode = 0;
    BYTE Valid = 0;
    BYTE Enable = 0;
    BYTE Reserved = 0;
    char SensorName[32]{};
    CfgAlarmLinkage Linkage;

    void ToNetwork();
    void ToHost();
};

// One alarm output row (40 bytes); the table is 96 of them.
struct CfgAlarmOutRow {
    DWORD Index = 0;
    BYTE Mode = 0;
    BYTE Valid = 0;
    BYTE Reserved[2]{};
    char RelayName[32]{};

    void ToNetwork();
    void ToHost();
};

// One exception alarm with part of its linkage (92 bytes); the table is 5 of them.
struct CfgExceptionRecord {
    char ExceptionName[32]{};
    DWORD Enable = 0;
    DWORD type = 0;
    DWORD EnableHandle = 0;
    DWORD HandleType = 0;
    WORD AttachImageIdx = 0;
    WORD AudioIndex = 0;
    BYTE PopChan[4]{}; // one 32-bit word on the wire, as in the linkage
    DWORD RelayOut[4]{};
    DWORD RelayOutClose[4]{};
    WORD RelayOutTime = 0;
    BYTE Reserved[2]{};

    void ToNetwork();
    void ToHost();
};

// The login record a host hands to Farconf_Show. The password field was added after the first 57
// bytes: the configuration connection logs in with the challenge of the device protocol.
struct CfgLoginInfo {
    char szServerIP[16]{};
    DWORD dwPort = 0;
    LONG lUserID = -1;
    char szUserName[32]{};
    BYTE byLanguage = 0;
    BYTE Reserved57[3]{};
    char szPassword[16]{};
};

static_assert(sizeof(CfgAlarmLinkage) == 568 && offsetof(CfgAlarmLinkage, PopChan) == 232);
static_assert(offsetof(CfgAlarmLinkage, RelayOutTime) == 240 &&
              offsetof(CfgAlarmLinkage, RecordChannel) == 244);
static_assert(offsetof(CfgAlarmLinkage, RelayOutClose) == 268 &&
              offsetof(CfgAlarmLinkage, PreRecordTime) == 284);
static_assert(offsetof(CfgAlarmLinkage, EnablePreset) == 288 &&
              offsetof(CfgAlarmLinkage, EnableTrack) == 304);
static_assert(offsetof(CfgAlarmLinkage, PresetRemainTime) == 312 &&
              offsetof(CfgAlarmLinkage, BackToPreset) == 440);
static_assert(offsetof(CfgAlarmLinkage, Preset) == 504);
static_assert(sizeof(CfgSchedSegment) == 8);
static_assert(sizeof(CfgCamBase) == 176 && offsetof(CfgCamBase, ShowWeek) == 40);
static_assert(offsetof(CfgCamBase, OsdTopLeftX) == 52 && offsetof(CfgCamBase, CameraName) == 60);
static_assert(offsetof(CfgCamBase, CardChanType) == 96 && offsetof(CfgCamBase, cPassword) == 132);
static_assert(offsetof(CfgCamBase, DevIP) == 164 && offsetof(CfgCamBase, CameraIndex) == 172);
static_assert(sizeof(CfgCamRecord) == 464 && offsetof(CfgCamRecord, postRecordTime) == 456);
static_assert(sizeof(CfgStreamParam) == 16 && offsetof(CfgStreamParam, IntervalFrameI) == 12);
static_assert(sizeof(CfgCamCompress) == 52 && offsetof(CfgCamCompress, StreamTypeEvt) == 36);
static_assert(offsetof(CfgCamCompress, VideoBitrateEvt) == 40 && offsetof(CfgCamCompress, recCustom) == 48);
static_assert(sizeof(CfgCamPTZ) == 16 && offsetof(CfgCamPTZ, Baudrate) == 8);
static_assert(sizeof(CfgCamMotion) == 644 && offsetof(CfgCamMotion, Area) == 12);
static_assert(offsetof(CfgCamMotion, Linkage) == 76);
static_assert(sizeof(CfgCamVideoLoss) == 576 && offsetof(CfgCamVideoLoss, Linkage) == 8);
static_assert(sizeof(CfgCamTamper) == 584 && offsetof(CfgCamTamper, Linkage) == 16);
static_assert(sizeof(CfgCameraRecord) == 2516 && offsetof(CfgCameraRecord, Record) == 180);
static_assert(offsetof(CfgCameraRecord, Compress) == 644 && offsetof(CfgCameraRecord, PTZ) == 696);
static_assert(offsetof(CfgCameraRecord, Motion) == 712 && offsetof(CfgCameraRecord, VideoLoss) == 1356);
static_assert(offsetof(CfgCameraRecord, Tamper) == 1932);
static_assert(sizeof(CfgDeviceRecord) == 724 && offsetof(CfgDeviceRecord, urgentRecTime) == 96);
static_assert(offsetof(CfgDeviceRecord, LogSaveDays) == 106 && offsetof(CfgDeviceRecord, Enable) == 112);
static_assert(offsetof(CfgDeviceRecord, OSuser) == 116 && offsetof(CfgDeviceRecord, RebootTime) == 180);
static_assert(offsetof(CfgDeviceRecord, SoundNames) == 184 && offsetof(CfgDeviceRecord, UsedDevMask) == 696);
static_assert(offsetof(CfgDeviceRecord, AlarmInMask) == 704);
static_assert(sizeof(CfgNetworkRecord) == 252 && offsetof(CfgNetworkRecord, CheckTime) == 48);
static_assert(offsetof(CfgNetworkRecord, HttpPort) == 52 && offsetof(CfgNetworkRecord, dnsPort) == 58);
static_assert(offsetof(CfgNetworkRecord, dnsPassword) == 92 &&
              offsetof(CfgNetworkRecord, dnsServDomain) == 172);
static_assert(sizeof(CfgUserRecord) == 144 && offsetof(CfgUserRecord, IPAddr) == 52);
static_assert(offsetof(CfgUserRecord, NVRRight) == 64);
static_assert(sizeof(CfgMailRecord) == 1348 && offsetof(CfgMailRecord, SMTPPort) == 1344);
static_assert(sizeof(CfgRecTemplate) == 492 && offsetof(CfgRecTemplate, postRecordTime) == 484);
static_assert(sizeof(CfgAlarmInRecord) == 608 && offsetof(CfgAlarmInRecord, Linkage) == 40);
static_assert(sizeof(CfgAlarmOutRow) == 40 && offsetof(CfgAlarmOutRow, RelayName) == 8);
static_assert(sizeof(CfgExceptionRecord) == 92 && offsetof(CfgExceptionRecord, PopChan) == 52);
static_assert(offsetof(CfgExceptionRecord, RelayOutClose) == 72 &&
              offsetof(CfgExceptionRecord, RelayOutTime) == 88);
static_assert(sizeof(CfgLoginInfo) == 76 && offsetof(CfgLoginInfo, byLanguage) == 56);
static_assert(offsetof(CfgLoginInfo, szPassword) == 60);

// Element-wise conversion of record arrays.
template <class R> void ToNetwork(R* records, int count) {
    for (int i = 0; i < count; ++i)
        records[i].ToNetwork();
}
template <class R> void ToHost(R* records, int count) {
    for (int i = 0; i < count; ++i)
        records[i].ToHost();
}

// Request and reply header words (network order on the wire).
void PutCfgHeader(BYTE* out56, DWORD command, const char* userName, DWORD clientIp, const BYTE* clientMac);
void PutCfgReplyHeader(BYTE* out16, DWORD totalLength, DWORD result);
