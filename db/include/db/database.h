// CNvrDatabase: every load, save, update and delete of the tables of "sys.mdb".
//
// Each operation borrows one pooled connection for its duration. Saves run in one transaction:
// they answer failure (and change nothing) when any statement fails. Loads answer -1 when the
// select fails or finds no row and then leave the caller's record as it was.
#pragma once

#include "db/log_query.h"
#include "db/pool.h"
#include "core/records.h"
#include "core/tool_list.h"

#include <functional>
#include <vector>

#include <string>

class CNvrDatabase {
public:
    CNvrDatabase();
    virtual ~CNvrDatabase();

    // ---- device and camera tables ----
    int GetNVRDeviceInfo(int slot, NvrDevRecord& dev);
    int SetNVRDeviceInfo(int slot, const NvrDevRecord& dev);
    int SetNVRDevBaseInfo(int slot, const NvrDevRecord& dev);
    int SetNVRValidCameras(const char* devIP, int count);
    int GetNVRCameraInfo(int slot, int channel, NvrCamRecord& cam);
    int SetNVRCameraInfo(int slot, int channel, const NvrCamRecord& cam);
    int SetNVRCamBaseInfo(int slot, int channel, const NvrCamRecord& cam);

    // ---- channel tables ----
    int GetNVRCameraView(int device, int channel, CameraViewCfg& view);
    int SetNVRCameraView(int device, int channel, const CameraViewCfg& view);
    int GetNVRCompress(int device, int channel, CompressInfo& compress);
    int SetNVRCompress(int device, int channel, const CompressInfo& compress);
    int GetNVRChanPTZCfg(int device, int channel, PTZSerialCfg& ptz);
    int SetNVRChanPTZCfg(int device, int channel, const PTZSerialCfg& ptz);
    int GetNVRRecSchedule(int device, int channel, RecSchedInfo& sched);
    int SetNVRRecSchedule(int device, int channel, const RecSchedInfo& sched);
    int GetNVRRecSchedTemplate(RecSchedTemplateInfo templates[10]);
    int SetNVRRecSchedTemplate(const RecSchedTemplateInfo templates[10]);
    int SetNVRCameraColor(int device, int channel, int brightness, int contrast, int hue, int saturation);
    int DelNVRRecSchedule(int device, int channel);

    // ---- linkage and channel deletion ----
    int GetNVRAlarmAction(int kind, int device, int channel, TrigParam& trig);
    int SetNVRAlarmAction(int kind, int device, int channel, const TrigParam& trig);
    int GetNVRMoveDetect(int device, int channel, MoveDetectCfg& cfg);
    int SetNVRMoveDetect(int device, int channel, const MoveDetectCfg& cfg, int keepLinkage = 0);
    int GetNVRVLDetect(int device, int channel, VLDetectCfg& cfg);
    int SetNVRVLDetect(int device, int channel, const VLDetectCfg& cfg);
    int GetNVRShelterDetect(int device, int channel, ShelterDetectCfg& cfg);
    int SetNVRShelterDetect(int device, int channel, const ShelterDetectCfg& cfg);
    int DelNVRAlarmAction(int kind, int device, int channel);
    int DeleteCameraChannel(int device, int channel);

    // ---- system log ----
    int WriteSysLog(SysLogRecord record);
    // Takes ownership of records (allocated with new[]) and frees them on every path.
    int WriteSysLogBatch(SysLogRecord* records, int count);
    int GetReusableLogIds(LONG ids[100], int* count);
    int GetReusableLogId();
    int SetLogReuseFlag(int lsh, const char* logTimeLiteral);
    int QueryLog(LogQueryParam param);
    int QueryPBAlarmLog(const LONG cameras[16], const StoredOleTime& start, const StoredOleTime& end,
                        LogNodeList* list);
    // The user list lookup of QueryLog's UserIndex (the user manager's list) and the camera base
    // that the remote form's channel numbers use above 31.
    std::function<std::string(int)> m_userNameByIndex;
    LONG m_remoteChannelBase = 32;
    int MarkOldLogsReusable(int days);
    int MarkOldLogsReusable(int days, int64_t now); // now: local wall-clock seconds since 1970

    // ---- users ----
    int GetNVRUserInfo(std::vector<NvrUserRecord>& users);
    int SetNVRUserInfo(const std::vector<NvrUserRecord>& users);

    // ---- alarm inputs, outputs, exceptions ----
    int GetNVRSensorDeviceList(SensorDeviceRecord records[96]);
    int SetNVRSensorDevice(int id, const SensorDeviceRecord& record);
    int GetNVRRelayDeviceList(RelayDeviceRecord records[96]);
    int SetNVRRelayDevice(int id, const RelayDeviceRecord& record);
    int GetNVRExcptInfo(int type, ExcptInfoRecord& record);
    int SetNVRExcptInfo(int type, const ExcptInfoRecord& record);
    int DelNVRSensorDevice(int id);
    int DelNVRRelayDevice(int id);
    int DelNVRExcptInfo(int type);

    // ---- mail and alarm sounds ----
    int GetNVRMailInfo(MailInfoRecord& mail);
    int SetNVRMailInfo(const MailInfoRecord& mail);
    int GetNVRAlmSoundInfo(CToolList& sounds);
    int SetNVRAlmSoundInfo(CToolList& sounds);

    // ---- system and network ----
    int GetNVRSystem(SystemParamRecord& system);
    int SetNVRSystem(const SystemParamRecord& system);
    int GetNVRNet(NetRecord& net);
    int SetNVRNet(const NetRecord& net);

    // ---- recording disks ----
    int GetNVRSysDisk(char* buffer); // up to 26 letters
    int AddNVRSysDisk(char letter);
    int DelNVRSysDisk();

    // ---- PTZ ----
    int GetNVRPTZParam(int device, int channel, ChanParam& block);
    int SetNVRPTZPreset(int device, int channel, PtzPreset preset);
    int SetNVRPTZCruiseList(int device, int channel, const ChanParam& block);
    int SetNVRPTZCruise(int device, int channel, PtzCruise cruise);
    int SetNVRPTZTrack(int device, int channel, const PtzTrack tracks[16]);
    int SetNVRPTZPresetDisable(int key, int presetNum, int disable);

    // ---- preview groups ----
    int GetNVRPrevGroupInfo(int groupId, CPrwGroup& group);
    int SetNVRPrevGroup(int groupId, const CPrwGroup& group);
    int DelNVRPrevGroup(int groupId);

    // ---- e-map ----
    bool AddNVREmap(EMAP_INFO* map);
    bool AddNVREmapElement(EMAP_ELEMENT_INFO* element);
    bool SetNVREmap(const EMAP_INFO* map);
    bool SetNVREmapElement(const EMAP_ELEMENT_INFO* element);
    EmapListNode* GetEmapListByHighLsh(int parent);
    EmapElementListNode* GetMapElementListByHighLsh(int mapLsh);
    EmapListNode* GetEmapList();
    EmapElementListNode* GetMapElementList();
    int SetNVREmapList(EmapListNode* list);               // consumes the list
    int SetNVREmapElementList(EmapElementListNode* list); // consumes the list
    bool DelNVREmap(int mapLsh);
    bool DelNVREmapElementByLink(int linkLsh);
    bool DelNVREmapElement(int mapLsh, int elementLsh);
    int GetNVREmapCount();
    int DelNVRAllEmaps();
    int DelNVRAllEmapElements();

    // ---- DDNS and equipment ----
    int GetNVRDDNS(DdnsConfig& ddns);
    int SetNVRDDNS(const DdnsConfig& ddns);
    int GetNVRSysEquip(SysEquipRecord& equip);
    bool SetNVRSysEquip(const SysEquipRecord& equip);

    // ---- short keys ----
    int GetNVRShortKey(LONG flags[16]);
    int SetNVRShortKey(const LONG flags[16]);

    // ---- POS ----
    bool AddNVRPOSBasic(const POS_BASIC& pos);
    bool GetNVRPOSBasic(POS_BASIC* sources); // 16 entries
    bool AddNVRRuleParam(const RULE_PARAM& rule);
    bool GetNVRRuleParam(RULE_PARAM* rules); // 16 entries
    bool SetNVRRuleParam(const RULE_PARAM& rule);
    bool AddNVRPOSDisplay(const POS_DISPLAY& display);
    bool SetNVRPOSDisplay(const POS_DISPLAY& display);
    bool GetNVRPOSDisplay(POS_DISPLAY& display);
    bool DelNVRPOSBasic(int posId);
    bool DelNVRRuleParam(int ruleId);

    // ---- whole database ----
    int ClearAllTables();
    bool GetNVRDbVersion(char buffer[32]);

    // The system-log lock, held by the log writers and queries.
    CRITICAL_SECTION m_logLock;
};

extern CNvrDatabase g_NvrDatabase;

// Texts of the string table that the loads use for defaults (template names). The application
// points this at its string table; the default gives the built-in texts (GBK).
using DbTextLookup = std::string (*)(int id);
void DbSetTextLookup(DbTextLookup lookup);
std::string DbLoadStr(int id);

// The ten schedule templates a database without templates answers (named from the string table).
void DefaultRecSchedTemplates(RecSchedTemplateInfo templates[10]);

// The stored form of a log time ("YYYY-MM-DD HH:MM:SS") and back.
std::string LogTimeText(const StoredOleTime& time);
StoredOleTime LogTimeFromText(const std::string& text);

// Element types of the e-map that link to another map (the ones removed with a deleted map).
constexpr int kEmapMapLinkFirst = 602;
constexpr int kEmapMapLinkLast = 605;
