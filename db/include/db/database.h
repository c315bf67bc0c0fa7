// CNvrDatabase: every load, save, update and delete of the tables of "sys.mdb".
//
// Each operation borrows one pooled connection for its duration. Saves run in one transaction:
// they answer failure (and change nothing) when any statement fails; `Transaction` makes several
// saves one. Loads answer -1 when the
// select fails or finds no row and then leave the caller's record as it was. Every write's result
// must be looked at: a refused write changes nothing, and the caller keeps its memory as it was.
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

    // Runs `body`, which calls this object's saves, as one transaction on one connection: the saves
    // join it, and once one has failed the rest fail without running. True when `body` answered true,
    // no save failed and the transaction committed; otherwise nothing of it is kept. A transaction
    // opened inside another joins it (and its failure fails the outer one). `body` must not wait for
    // another thread's database work.
    [[nodiscard]] bool Transaction(const char* op, const std::function<bool()>& body);

    // ---- device and camera tables ----
    int GetNVRDeviceInfo(int slot, NvrDevRecord& dev);
    [[nodiscard]] int SetNVRDeviceInfo(int slot, const NvrDevRecord& dev);
    [[nodiscard]] int SetNVRDevBaseInfo(int slot, const NvrDevRecord& dev);
    [[nodiscard]] int SetNVRValidCameras(const char* devIP, int count);
    int GetNVRCameraInfo(int slot, int channel, NvrCamRecord& cam);
    [[nodiscard]] int SetNVRCameraInfo(int slot, int channel, const NvrCamRecord& cam);
    [[nodiscard]] int SetNVRCamBaseInfo(int slot, int channel, const NvrCamRecord& cam);

    // ---- channel tables ----
    int GetNVRCameraView(int device, int channel, CameraViewCfg& view);
    [[nodiscard]] int SetNVRCameraView(int device, int channel, const CameraViewCfg& view);
    int GetNVRCompress(int device, int channel, CompressInfo& compress);
    [[nodiscard]] int SetNVRCompress(int device, int channel, const CompressInfo& compress);
    int GetNVRChanPTZCfg(int device, int channel, PTZSerialCfg& ptz);
    [[nodiscard]] int SetNVRChanPTZCfg(int device, int channel, const PTZSerialCfg& ptz);
    int GetNVRRecSchedule(int device, int channel, RecSchedInfo& sched);
    [[nodiscard]] int SetNVRRecSchedule(int device, int channel, const RecSchedInfo& sched);
    int GetNVRRecSchedTemplate(RecSchedTemplateInfo templates[10]);
    [[nodiscard]] int SetNVRRecSchedTemplate(const RecSchedTemplateInfo templates[10]);
    [[nodiscard]] int SetNVRCameraColor(int device, int channel, int brightness, int contrast, int hue,
                                        int saturation);
    [[nodiscard]] int DelNVRRecSchedule(int device, int channel);

    // ---- linkage and channel deletion ----
    int GetNVRAlarmAction(int kind, int device, int channel, TrigParam& trig);
    [[nodiscard]] int SetNVRAlarmAction(int kind, int device, int channel, const TrigParam& trig);
    int GetNVRMoveDetect(int device, int channel, MoveDetectCfg& cfg);
    [[nodiscard]] int SetNVRMoveDetect(int device, int channel, const MoveDetectCfg& cfg,
                                       int keepLinkage = 0);
    int GetNVRVLDetect(int device, int channel, VLDetectCfg& cfg);
    [[nodiscard]] int SetNVRVLDetect(int device, int channel, const VLDetectCfg& cfg);
    int GetNVRShelterDetect(int device, int channel, ShelterDetectCfg& cfg);
    [[nodiscard]] int SetNVRShelterDetect(int device, int channel, const ShelterDetectCfg& cfg);
    [[nodiscard]] int DelNVRAlarmAction(int kind, int device, int channel);
    [[nodiscard]] int DeleteCameraChannel(int device, int channel);
    // Takes a deleted camera's slot out of every row that names it: the linkages of the other alarm
    // sources (TrigForgetCamera), the preview groups' panes, the e-map's camera points and the POS
    // sources' cameras, so that a camera added later in the slot inherits none of them.
    [[nodiscard]] int ForgetCamera(int slot);
    // Takes a deleted device's alarm inputs and outputs out of every row that names them: the outputs
    // out of the other sources' linkages (TrigForgetRelay), the inputs' alarm points off the e-maps,
    // so that the entries added later under the same numbers inherit none of them.
    [[nodiscard]] int ForgetAlarmEntries(const std::vector<int>& inputs, const std::vector<int>& outputs);

    // ---- system log ----
    int WriteSysLog(SysLogRecord record);
    // Takes ownership of records (allocated with new[]) and frees them on every path. 1 written (or
    // nothing to write), 0 when the batch's transaction failed.
    int WriteSysLogBatch(SysLogRecord* records, int count);
    int GetReusableLogIds(LONG ids[100], int* count);
    int GetReusableLogId();
    [[nodiscard]] int SetLogReuseFlag(int lsh, const char* logTimeLiteral);
    int QueryLog(LogQueryParam param);
    int QueryPBAlarmLog(const LONG cameras[16], const StoredOleTime& start, const StoredOleTime& end,
                        LogNodeList* list);
    // The user list lookup of QueryLog's UserIndex (the user manager's list) and the camera base
    // that the remote form's channel numbers use above 31.
    std::function<std::string(int)> m_userNameByIndex;
    LONG m_remoteChannelBase = 32;
    [[nodiscard]] int MarkOldLogsReusable(int days);
    [[nodiscard]] int MarkOldLogsReusable(int days, int64_t now); // now: local wall-clock seconds since 1970

    // ---- users ----
    int GetNVRUserInfo(std::vector<NvrUserRecord>& users);
    [[nodiscard]] int SetNVRUserInfo(const std::vector<NvrUserRecord>& users);

    // ---- alarm inputs, outputs, exceptions ----
    int GetNVRSensorDeviceList(SensorDeviceRecord records[96]);
    [[nodiscard]] int SetNVRSensorDevice(int id, const SensorDeviceRecord& record);
    int GetNVRRelayDeviceList(RelayDeviceRecord records[96]);
    [[nodiscard]] int SetNVRRelayDevice(int id, const RelayDeviceRecord& record);
    int GetNVRExcptInfo(int type, ExcptInfoRecord& record);
    [[nodiscard]] int SetNVRExcptInfo(int type, const ExcptInfoRecord& record);
    [[nodiscard]] int DelNVRSensorDevice(int id);
    [[nodiscard]] int DelNVRRelayDevice(int id);
    [[nodiscard]] int DelNVRExcptInfo(int type);

    // ---- mail and alarm sounds ----
    int GetNVRMailInfo(MailInfoRecord& mail);
    [[nodiscard]] int SetNVRMailInfo(const MailInfoRecord& mail);
    // The list becomes the table's sounds (the four built-in ones when the table is empty).
    int GetNVRAlmSoundInfo(CToolList& sounds);
    [[nodiscard]] int SetNVRAlmSoundInfo(CToolList& sounds);

    // ---- system and network ----
    int GetNVRSystem(SystemParamRecord& system);
    [[nodiscard]] int SetNVRSystem(const SystemParamRecord& system);
    int GetNVRNet(NetRecord& net);
    [[nodiscard]] int SetNVRNet(const NetRecord& net);

    // ---- recording disks ----
    int GetNVRSysDisk(char* buffer); // up to 26 letters
    [[nodiscard]] int AddNVRSysDisk(char letter);
    [[nodiscard]] int DelNVRSysDisk();

    // ---- PTZ ----
    int GetNVRPTZParam(int device, int channel, ChanParam& block);
    [[nodiscard]] int SetNVRPTZPreset(int device, int channel, PtzPreset preset);
    [[nodiscard]] int SetNVRPTZCruiseList(int device, int channel, const ChanParam& block);
    [[nodiscard]] int SetNVRPTZCruise(int device, int channel, PtzCruise cruise);
    [[nodiscard]] int SetNVRPTZTrack(int device, int channel, const PtzTrack tracks[16]);
    [[nodiscard]] int SetNVRPTZPresetDisable(int key, int presetNum, int disable);

    // ---- preview groups ----
    int GetNVRPrevGroupInfo(int groupId, CPrwGroup& group);
    [[nodiscard]] int SetNVRPrevGroup(int groupId, const CPrwGroup& group);
    [[nodiscard]] int DelNVRPrevGroup(int groupId);

    // ---- e-map ----
    [[nodiscard]] bool AddNVREmap(EMAP_INFO* map);
    [[nodiscard]] bool AddNVREmapElement(EMAP_ELEMENT_INFO* element);
    [[nodiscard]] bool SetNVREmap(const EMAP_INFO* map);
    [[nodiscard]] bool SetNVREmapElement(const EMAP_ELEMENT_INFO* element);
    EmapListNode* GetEmapListByHighLsh(int parent);
    EmapElementListNode* GetMapElementListByHighLsh(int mapLsh);
    EmapListNode* GetEmapList();
    EmapElementListNode* GetMapElementList();
    [[nodiscard]] int SetNVREmapList(EmapListNode* list);               // consumes the list
    [[nodiscard]] int SetNVREmapElementList(EmapElementListNode* list); // consumes the list
    [[nodiscard]] bool DelNVREmap(int mapLsh);
    [[nodiscard]] bool DelNVREmapElementByLink(int linkLsh);
    [[nodiscard]] bool DelNVREmapElement(int mapLsh, int elementLsh);
    int GetNVREmapCount();
    [[nodiscard]] int DelNVRAllEmaps();
    [[nodiscard]] int DelNVRAllEmapElements();

    // ---- DDNS and equipment ----
    int GetNVRDDNS(DdnsConfig& ddns);
    [[nodiscard]] int SetNVRDDNS(const DdnsConfig& ddns);
    int GetNVRSysEquip(SysEquipRecord& equip);
    [[nodiscard]] bool SetNVRSysEquip(const SysEquipRecord& equip);

    // ---- short keys ----
    int GetNVRShortKey(LONG flags[16]);
    [[nodiscard]] int SetNVRShortKey(const LONG flags[16]);

    // ---- POS ----
    [[nodiscard]] bool AddNVRPOSBasic(const POS_BASIC& pos);
    bool GetNVRPOSBasic(POS_BASIC* sources); // 16 entries
    [[nodiscard]] bool AddNVRRuleParam(const RULE_PARAM& rule);
    bool GetNVRRuleParam(RULE_PARAM* rules); // 16 entries
    [[nodiscard]] bool SetNVRRuleParam(const RULE_PARAM& rule);
    [[nodiscard]] bool AddNVRPOSDisplay(const POS_DISPLAY& display);
    [[nodiscard]] bool SetNVRPOSDisplay(const POS_DISPLAY& display);
    bool GetNVRPOSDisplay(POS_DISPLAY& display);
    [[nodiscard]] bool DelNVRPOSBasic(int posId);
    [[nodiscard]] bool DelNVRRuleParam(int ruleId);

    // ---- whole database ----
    // 1 once every table was emptied (a table an older file lacks is skipped, and logged), 0 without a
    // connection.
    [[nodiscard]] int ClearAllTables();
    bool GetNVRDbVersion(char buffer[32]);

    // The system-log lock, held by the log writers and queries.
    CRITICAL_SECTION m_logLock;
};

extern CNvrDatabase g_NvrDatabase;

// Texts of the string table that the loads use for defaults (template and exception names). The
// application points this at its string table; an id it lacks, or no table, gives the built-in text
// (GBK).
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
// Element types of the e-map that stand for a camera (LinkObjectLsh: its slot).
constexpr int kEmapCameraFirst = 593;
constexpr int kEmapCameraLast = 596;
// Element types of the e-map that stand for an alarm input (LinkObjectLsh: its index).
constexpr int kEmapAlarmFirst = 597;
constexpr int kEmapAlarmLast = 601;
