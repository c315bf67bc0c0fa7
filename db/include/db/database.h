// CNvrDatabase: every load, save, update and delete of the tables of "sys.mdb".
//
// Each operation borrows one pooled connection for its duration. Saves run in one transaction:
// they answer failure (and change nothing) when any statement fails. Loads answer -1 when the
// select fails or finds no row and then leave the caller's record as it was.
#pragma once

#include "db/pool.h"

#include <string>

class CNvrDatabase {
public:
    CNvrDatabase();
    virtual ~CNvrDatabase();

    // ---- device and camera tables ----
    int SetNVRValidCameras(const char* devIP, int count);

    // ---- channel tables ----
    int SetNVRCameraColor(int device, int channel, int brightness, int contrast, int hue, int saturation);
    int DelNVRRecSchedule(int device, int channel);

    // ---- linkage and channel deletion ----
    int DelNVRAlarmAction(int kind, int device, int channel);
    int DeleteCameraChannel(int device, int channel);

    // ---- system log ----
    int GetReusableLogIds(LONG ids[100], int* count);
    int GetReusableLogId();
    int SetLogReuseFlag(int lsh, const char* logTimeLiteral);
    int MarkOldLogsReusable(int days);
    int MarkOldLogsReusable(int days, int64_t now); // now: local wall-clock seconds since 1970

    // ---- alarm inputs, outputs, exceptions ----
    int DelNVRSensorDevice(int id);
    int DelNVRRelayDevice(int id);
    int DelNVRExcptInfo(int type);

    // ---- recording disks ----
    int GetNVRSysDisk(char* buffer); // up to 26 letters
    int AddNVRSysDisk(char letter);
    int DelNVRSysDisk();

    // ---- PTZ ----
    int SetNVRPTZPresetDisable(int key, int presetNum, int disable);

    // ---- preview groups ----
    int DelNVRPrevGroup(int groupId);

    // ---- e-map ----
    bool DelNVREmap(int mapLsh);
    bool DelNVREmapElementByLink(int linkLsh);
    bool DelNVREmapElement(int mapLsh, int elementLsh);
    int GetNVREmapCount();
    int DelNVRAllEmaps();
    int DelNVRAllEmapElements();

    // ---- short keys ----
    int GetNVRShortKey(LONG flags[16]);
    int SetNVRShortKey(const LONG flags[16]);

    // ---- POS ----
    bool DelNVRPOSBasic(int posId);
    bool DelNVRRuleParam(int ruleId);

    // ---- whole database ----
    int ClearAllTables();
    bool GetNVRDbVersion(char buffer[32]);

    // The system-log lock, held by the log writers and queries.
    CRITICAL_SECTION m_logLock;
};

extern CNvrDatabase g_NvrDatabase;

// Element types of the e-map that link to another map (the ones removed with a deleted map).
constexpr int kEmapMapLinkFirst = 602;
constexpr int kEmapMapLinkLast = 605;
