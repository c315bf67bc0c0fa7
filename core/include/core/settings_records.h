// Settings records that the configuration tables load and save and that configuration backups write
// byte for byte: users, alarm inputs and outputs, exceptions, mail, alarm sounds, system and network
// settings, dynamic DNS, serial equipment, preview groups, e-map nodes, POS sources, the system-log
// entry and the window layout. Fixed-width fields, explicit padding, little-endian.
#pragma once

#include "core/lock.h"
#include "core/nvr_records.h"
#include "core/stored_time.h"
#include "platform/win32/types.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// One operator account (144 bytes).
struct NvrUserRecord {
    WORD UserID = 0;
    BYTE UserType = 1;
    BYTE UserLock = 0;
    char cUserName[32]{};
    char cPassword[16]{};
    DWORD IPAddr = 0;
    BYTE macAddr[6]{};
    BYTE Reserved[2]{};
    DWORD NVRRight[5][4]{}; // types 0..3: channel bits; type 4 word 0: function rights 400..431

    NvrUserRecord() {
        NVRRight[0][0] = 0xFFFFFFFFu;
        NVRRight[0][1] = 0xFFFFFFFFu;
        NVRRight[4][0] = 1020;
    }
};

// One alarm input (624 bytes).
struct SensorDeviceRecord {
    BYTE IsUsed = 0;
    BYTE IsLocal = 0;
    BYTE Mode = 0;
    BYTE byIndex = 0;
    BYTE HasAdded = 0;
    BYTE Reserved[3]{};
    char SensorName[32]{};
    DWORD DevIP = 0;
    DWORD Enable = 0;
    DWORD type = AlarmKindInput;
    TrigParam Trig;
    LONG Handle = -1; // run-time: network alarm connection of the input, not stored in the table
};

// One alarm output (52 bytes). Mode comes before IsLocal here, unlike the input record.
struct RelayDeviceRecord {
    BYTE IsUsed = 0;
    BYTE Mode = 0;
    BYTE IsLocal = 0;
    BYTE byIndex = 0;
    BYTE HasAdded = 0;
    BYTE Reserved[3]{};
    char RelayName[32]{};
    LONG Handle = -1; // run-time: network alarm connection of the output
    DWORD DevIP = 0;
    DWORD Reserved48 = 0;
};

// One system exception (608 bytes).
struct ExcptInfoRecord {
    char ExceptionName[32]{};
    DWORD Enable = 0;
    DWORD type = 0;
    TrigParam Trig;
};

// Mail settings (1348 bytes).
struct MailInfoRecord {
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
};
// Resets a mail record to its defaults: all texts empty, port 25.
inline void InitMailInfo(MailInfoRecord* mail) {
    *mail = MailInfoRecord();
}

// One alarm sound (292 bytes).
struct AudioFileRecord {
    char FilePath[256]{};
    char FileName[32]{};
    LONG FileID = -1;
};

// System settings (620 bytes). The defaults are those of a System table without a row; the reboot
// account and time keep what they held there.
struct SystemParamRecord {
    BYTE CappicMode = 0;
    char CappicPath[256] = "C:\\CapPic";
    char CutPath[256] = "C:\\PlaybackClip";
    BYTE Reserved513[3]{};
    DWORD urgentRecTime = 30;
    DWORD LogSaveDays = 30;
    BYTE Beep = 1;
    BYTE Reserved525[3]{};
    DWORD LockScreen = 0;
    DWORD ChannelChange = 5;
    BYTE Enable = 1;
    char OSuser[32]{};
    char OSpassword[32]{};
    BYTE Reserved601[3]{};
    DWORD RebootDay = 0;
    StoredOleTime RebootTime;
};

// Network settings (60 bytes).
struct NetRecord {
    char DvrName[32] = "Tavo-2000";
    BYTE NetconnectEnable = 0;
    BYTE Reserved[3]{};
    DWORD ClientPort = 8000;
    DWORD MaxConnect = 128;
    DWORD HttpPort = 80;
    DWORD CheckTime = 0;
    DWORD AlarmIP = 0;
    DWORD AlarmPort = 7200;
};

// Dynamic DNS settings (196 bytes).
struct DdnsConfig {
    BYTE dnsIndex = 0;
    BYTE dnsEnable = 0;
    WORD dnsPort = 0;
    char dnsUser[32]{};
    char dnsPassword[16]{};
    char dnsTavoDomain[64]{};
    char dnsServDomain[80]{};
};

// Alarm box part of the equipment record (120 bytes).
struct AlarmBoxParam {
    BYTE boxID = 0;
    BYTE boxType = 0;
    BYTE boxAddress = 0;
    BYTE boxMode = 0;
    BYTE boxInputNum = 0;
    BYTE boxOutputNum = 0;
    BYTE Reserved6[2]{};
    char boxName[32]{};
    char boxSensorMode[36]{};
    char boxRelayMode[36]{};
    BYTE boxBaudRate = 0;
    BYTE boxParity = 0;
    BYTE boxDataBit = 0;
    BYTE boxStopBit = 0;
    BYTE boxFlowctrl = 0;
    BYTE Reserved117[3]{};
};

// Serial equipment of the PC (272 bytes): PTZ port, alarm box and GSM modem. The defaults are those
// of InitSysEquip: no ports, no box, modem 9600 8N1.
struct SysEquipRecord {
    BYTE ptzComPort = 255;
    BYTE byAlmComPort = 255;
    BYTE boxIsAdd = 0;
    BYTE Reserved3 = 0;
    BYTE smsComPort = 255;
    BYTE Reserved5[3]{};
    LONG smsBaudRate = 9600;
    LONG smsParity = 0;
    LONG smsDataBit = 8;
    LONG smsStopBit = 0;
    char smsCenter[32]{};
    char smsPhoneNum1[32]{};
    char smsPhoneNum2[32]{};
    char smsPhoneNum3[32]{};
    AlarmBoxParam AlarmBox;
};
// Clears the box's mode, name, input and output modes and line settings. The box id, type, address
// and input and output counts are left as they are: every writer of a box record sets them itself.
inline void InitAlarmBoxParam(AlarmBoxParam* box) {
    box->boxMode = 0;
    std::memset(box->boxName, 0, sizeof box->boxName);
    std::memset(box->boxSensorMode, 0, sizeof box->boxSensorMode);
    std::memset(box->boxRelayMode, 0, sizeof box->boxRelayMode);
    box->boxBaudRate = box->boxParity = box->boxDataBit = box->boxStopBit = box->boxFlowctrl = 0;
    std::memset(box->Reserved117, 0, sizeof box->Reserved117);
}
// No ports, no box, the modem at 9600 baud, no parity, 8 data bits, stop bits 0, no numbers.
inline void InitSysEquip(SysEquipRecord* equip) {
    equip->smsBaudRate = 9600;
    equip->smsParity = 0;
    equip->smsDataBit = 8;
    equip->smsStopBit = 0;
    for (char* text : {equip->smsCenter, equip->smsPhoneNum1, equip->smsPhoneNum2, equip->smsPhoneNum3})
        std::memset(text, 0, 32);
    InitAlarmBoxParam(&equip->AlarmBox);
    equip->ptzComPort = 255;
    equip->byAlmComPort = 255;
    equip->boxIsAdd = 0;
    equip->smsComPort = 255;
}

// A preview group (156 bytes). The lock's room is reserved at offset 120; the live lock is
// PrwGroupSlot::Lock.
struct CPrwGroup {
    LONG Used = 0;
    LONG HasCameras = 0;
    LONG GroupID = -1;
    char GroupName[32]{};
    LONG Layout = 1;
    LONG StopTime = 15;
    LONG WndCount = 4;
    LONG Wnd[16];
    BYTE LockSpace[36]{};

    CPrwGroup() {
        for (LONG& w : Wnd)
            w = -1;
    }
};
struct PrwGroupSlot : CPrwGroup {
    LiveLock Lock;

    CPrwGroup& Record() { return *this; }
    const CPrwGroup& Record() const { return *this; }
};

// Camera-tree groups (in memory only). Their lists are CToolList objects whose node buffer holds the
// record.
class CToolList;
struct ViewItemRecord {
    LONG WinIdx = 0;
    LONG DeviceID = 0;
    LONG Chan = 0;
};
struct GroupItemRecord {
    LONG ViewID = -1;
    char ViewName[32]{};
    LONG PrwMode = -1;
    LONG ScanInterval = 0;
    CToolList* pViewItemList = nullptr;
};
struct CPrwViewGroup {
    LONG GroupID = -1;
    char GroupName[32]{};
    CToolList* pGroupItemList = nullptr;
};

// An e-map map (436 bytes).
struct EMAP_INFO {
    LONG Maplsh = -1;
    LONG Highlsh = -1;
    char SavePath[260]{};
    char MapName[50]{};
    BYTE Reserved318[2]{};
    LONG PosWid = -1;
    LONG PosHeit = -1;
    LONG Temp1 = -1;
    LONG Temp2 = -1;
    char szTemp1[50]{};
    char szTemp2[50]{};
};

// An element of a map (188 bytes).
struct EMAP_ELEMENT_INFO {
    LONG ElementLsh = -1;
    LONG MapBelongLsh = -1;
    char ElementName[50]{};
    BYTE Reserved58[2]{};
    LONG xPos = 0;
    LONG yPos = 0;
    LONG LinkObjectLsh = -1;
    LONG LinkObjectTemp = -1;
    LONG ElementType = -1;
    LONG Temp1 = 0;
    LONG Temp2 = 0;
    char szTemp1[50]{};
    char szTemp2[50]{};
};

// The stored list nodes of the backup (444 and 196 bytes): the record, the 32-bit room of the next
// link and a reserved word. The link itself is run-time only: EmapListNode/EmapElementListNode.
struct EmapNodeRecord {
    EMAP_INFO Info;
    DWORD NextLink = 0;
    LONG Reserved = 0;
};
struct EmapElementNodeRecord {
    EMAP_ELEMENT_INFO Info;
    DWORD NextLink = 0;
    LONG Reserved = 0;
};
struct EmapListNode {
    EmapNodeRecord Node;
    EmapListNode* pNext = nullptr;
};
struct EmapElementListNode {
    EmapElementNodeRecord Node;
    EmapElementListNode* pNext = nullptr;
};
// Frees a list of nodes by their links.
template <class NodeT> void FreeNodeList(NodeT* head) {
    while (head) {
        NodeT* next = head->pNext;
        delete head;
        head = next;
    }
}

// POS source connection part (48 bytes).
struct POS_SERIAL_PARAM {
    LONG ConnectType = 0; // 1 network serial server, 0 serial port
    LONG IOServerType = 0;
    LONG Port = 0;
    char IOServerIP[16]{};
    LONG Baudrate = 0;
    LONG Databit = 0;
    LONG Stopbit = 0;
    LONG Parity = 0;
    LONG Folwctrl = 0;
};

// POS source (104 bytes).
struct POS_BASIC {
    LONG POSID = -1;
    LONG Used = 0;
    char POSName[32]{};
    POS_SERIAL_PARAM Connection;
    DWORD ConnectCamera1 = 0;
    DWORD ConnectCamera2 = 0;
    LONG POSDataDisplay = 0;
    LONG RuleID = 0;
};

// POS filter rule (40 bytes).
struct RULE_PARAM {
    LONG RuleID = 0;
    char RuleName[32]{};
    LONG Used = 0;
};

// POS overlay settings (56 bytes).
struct POS_DISPLAY {
    char Font[32]{};
    BYTE FontColor = 0;
    BYTE Bold = 0;
    BYTE BKColor = 0;
    BYTE Transparence = 0;
    LONG RegionLeft = 0;
    LONG RegionTop = 0;
    LONG RegionRight = 0;
    LONG RegionBottom = 0;
    LONG Used = 0;
};

// Major log types.
enum : LONG { LogMajorAlarm = 1, LogMajorException = 2, LogMajorOperation = 3 };

// One system-log entry (152 bytes). The constructor takes the current local time.
struct SysLogRecord {
    LONG id = -1;
    char IPAdress[16]{};
    char Operator[32]{};
    StoredOleTime LogTime;
    LONG RemoteFlag = 0;
    LONG DeviceID = -1;
    LONG CameraID = -1;
    LONG AlarmInID = -1;
    LONG AlarmOutID = -1;
    LONG MajorLogType = -1;
    LONG SubLogType = -1;
    LONG PresetNum = -1;
    char PresetName[32]{};
    LONG CompoundAlarmFlag = 0;
    LONG Reserved132 = 0;
    ULONGLONG CompoundID = 0;
    ULONGLONG LinkRecCamera = 0;

    SysLogRecord() : LogTime(StoredOleTimeNow()) {}
};

// One log entry in the form sent to remote clients (68 bytes, host byte order).
struct RemoteLogEntry {
    DWORD LogTime = 0; // seconds since 1970 of the wall-clock time taken as UTC
    DWORD MajorType = 0;
    DWORD MinorType = 0;
    char LocalOperator[16]{};
    char Operator[16]{};
    DWORD RemoteHost = 0; // network byte order
    DWORD ParamType = 0;
    DWORD Channel = 0;
    DWORD DiskNumber = 0;
    DWORD AlarmInPort = 0;
    DWORD AlarmOutPort = 0;
};

// The window layout of "LastConfig.ini" (180 32-bit values).
struct LastConfigRecord {
    LONG CuShowWindow = 0;
    LONG OpenWindowCount = 1;
    LONG TabOrder[6] = {0, 2, 3, 0, 0, 0};
    LONG CurShowStateWindow = 1;
    LONG StateWindowHeight = 150;
    LONG PreviewMode = 1;
    LONG SecondPreviewMode = 1;
    LONG PlaybackMode = 1;
    LONG ShowOutFlag[6]{};
    LONG NotStored[6]{};
    RECT FrameRect[6]{};
    LONG CameraWnd[128];
    LONG SystemLock = 0;
    LONG WindowRatioRead = 0;
    LONG WindowRatio = 0;

    LastConfigRecord() {
        for (LONG& c : CameraWnd)
            c = -1;
    }
};

static_assert(sizeof(NvrUserRecord) == 144 && offsetof(NvrUserRecord, cPassword) == 36);
static_assert(offsetof(NvrUserRecord, IPAddr) == 52 && offsetof(NvrUserRecord, macAddr) == 56);
static_assert(offsetof(NvrUserRecord, NVRRight) == 64);
static_assert(sizeof(SensorDeviceRecord) == 624 && offsetof(SensorDeviceRecord, SensorName) == 8);
static_assert(offsetof(SensorDeviceRecord, DevIP) == 40 && offsetof(SensorDeviceRecord, type) == 48);
static_assert(offsetof(SensorDeviceRecord, Trig) == 52 && offsetof(SensorDeviceRecord, Handle) == 620);
static_assert(sizeof(RelayDeviceRecord) == 52 && offsetof(RelayDeviceRecord, RelayName) == 8);
static_assert(offsetof(RelayDeviceRecord, Handle) == 40 && offsetof(RelayDeviceRecord, DevIP) == 44);
static_assert(sizeof(ExcptInfoRecord) == 608 && offsetof(ExcptInfoRecord, type) == 36);
static_assert(offsetof(ExcptInfoRecord, Trig) == 40);
static_assert(sizeof(MailInfoRecord) == 1348 && offsetof(MailInfoRecord, Mailpassword) == 768);
static_assert(offsetof(MailInfoRecord, Body) == 832 && offsetof(MailInfoRecord, Subject) == 1088);
static_assert(offsetof(MailInfoRecord, SMTPPort) == 1344);
static_assert(sizeof(AudioFileRecord) == 292 && offsetof(AudioFileRecord, FileID) == 288);
static_assert(sizeof(SystemParamRecord) == 620 && offsetof(SystemParamRecord, CutPath) == 257);
static_assert(offsetof(SystemParamRecord, urgentRecTime) == 516 && offsetof(SystemParamRecord, Beep) == 524);
static_assert(offsetof(SystemParamRecord, LockScreen) == 528 && offsetof(SystemParamRecord, Enable) == 536);
static_assert(offsetof(SystemParamRecord, OSuser) == 537 && offsetof(SystemParamRecord, OSpassword) == 569);
static_assert(offsetof(SystemParamRecord, RebootDay) == 604 &&
              offsetof(SystemParamRecord, RebootTime) == 608);
static_assert(sizeof(NetRecord) == 60 && offsetof(NetRecord, ClientPort) == 36);
static_assert(offsetof(NetRecord, AlarmPort) == 56);
static_assert(sizeof(DdnsConfig) == 196 && offsetof(DdnsConfig, dnsUser) == 4);
static_assert(offsetof(DdnsConfig, dnsPassword) == 36 && offsetof(DdnsConfig, dnsTavoDomain) == 52);
static_assert(offsetof(DdnsConfig, dnsServDomain) == 116);
static_assert(sizeof(AlarmBoxParam) == 120 && offsetof(AlarmBoxParam, boxName) == 8);
static_assert(offsetof(AlarmBoxParam, boxSensorMode) == 40 && offsetof(AlarmBoxParam, boxRelayMode) == 76);
static_assert(offsetof(AlarmBoxParam, boxBaudRate) == 112 && offsetof(AlarmBoxParam, boxFlowctrl) == 116);
static_assert(sizeof(SysEquipRecord) == 272 && offsetof(SysEquipRecord, smsComPort) == 4);
static_assert(offsetof(SysEquipRecord, smsBaudRate) == 8 && offsetof(SysEquipRecord, smsCenter) == 24);
static_assert(offsetof(SysEquipRecord, smsPhoneNum3) == 120 && offsetof(SysEquipRecord, AlarmBox) == 152);
static_assert(sizeof(CPrwGroup) == 156 && offsetof(CPrwGroup, GroupName) == 12);
static_assert(offsetof(CPrwGroup, Layout) == 44 && offsetof(CPrwGroup, Wnd) == 56);
static_assert(offsetof(CPrwGroup, LockSpace) == 120);
static_assert(sizeof(EMAP_INFO) == 436 && offsetof(EMAP_INFO, MapName) == 268);
static_assert(offsetof(EMAP_INFO, PosWid) == 320 && offsetof(EMAP_INFO, szTemp1) == 336);
static_assert(offsetof(EMAP_INFO, szTemp2) == 386);
static_assert(sizeof(EMAP_ELEMENT_INFO) == 188 && offsetof(EMAP_ELEMENT_INFO, xPos) == 60);
static_assert(offsetof(EMAP_ELEMENT_INFO, ElementType) == 76 && offsetof(EMAP_ELEMENT_INFO, szTemp1) == 88);
static_assert(offsetof(EMAP_ELEMENT_INFO, szTemp2) == 138);
static_assert(sizeof(EmapNodeRecord) == 444 && offsetof(EmapNodeRecord, NextLink) == 436);
static_assert(sizeof(EmapElementNodeRecord) == 196 && offsetof(EmapElementNodeRecord, NextLink) == 188);
static_assert(sizeof(POS_SERIAL_PARAM) == 48 && sizeof(POS_BASIC) == 104);
static_assert(offsetof(POS_BASIC, ConnectCamera1) == 88 && sizeof(RULE_PARAM) == 40);
static_assert(sizeof(POS_DISPLAY) == 56);
static_assert(sizeof(SysLogRecord) == 152 && offsetof(SysLogRecord, LogTime) == 52);
static_assert(offsetof(SysLogRecord, RemoteFlag) == 64 && offsetof(SysLogRecord, PresetName) == 96);
static_assert(offsetof(SysLogRecord, CompoundAlarmFlag) == 128 && offsetof(SysLogRecord, CompoundID) == 136);
static_assert(offsetof(SysLogRecord, LinkRecCamera) == 144);
static_assert(sizeof(RemoteLogEntry) == 68 && offsetof(RemoteLogEntry, RemoteHost) == 44);
static_assert(offsetof(RemoteLogEntry, AlarmOutPort) == 64);
static_assert(sizeof(LastConfigRecord) == 180 * 4 && offsetof(LastConfigRecord, CameraWnd) == 49 * 4);

// Records written into backups carry no hidden padding bytes.
static_assert(std::has_unique_object_representations_v<NvrUserRecord>);
static_assert(std::has_unique_object_representations_v<SensorDeviceRecord>);
static_assert(std::has_unique_object_representations_v<RelayDeviceRecord>);
static_assert(std::has_unique_object_representations_v<ExcptInfoRecord>);
static_assert(std::has_unique_object_representations_v<MailInfoRecord>);
static_assert(std::has_unique_object_representations_v<AudioFileRecord>);
static_assert(std::has_unique_object_representations_v<NetRecord>);
static_assert(std::has_unique_object_representations_v<DdnsConfig>);
static_assert(std::has_unique_object_representations_v<SysEquipRecord>);
static_assert(std::has_unique_object_representations_v<CPrwGroup>);
static_assert(std::has_unique_object_representations_v<EmapNodeRecord>);
static_assert(std::has_unique_object_representations_v<EmapElementNodeRecord>);
static_assert(std::has_unique_object_representations_v<POS_BASIC>);
static_assert(std::has_unique_object_representations_v<RecSchedTemplateInfo>);
