// CMiraxApp: the application object `theApp` as far as the configuration in memory goes: every
// setting loaded from "sys.mdb" at start-up, the counters the engine keeps, and the engine itself.
// The frames, panes and the user's rights flags are added by the window layer and the user manager.
#pragma once

#include "core/records.h"
#include "core/tool_list.h"
#include "engine/config_limits.h"
#include "engine/config_owner.h"
#include "engine/sys_core.h"
#include "engine/watchdog.h"
#include "platform/win32/win32.h"

#include <map>
#include <vector>

class CMiraxApp {
public:
    CMiraxApp();
    ~CMiraxApp();
    CMiraxApp(const CMiraxApp&) = delete;
    CMiraxApp& operator=(const CMiraxApp&) = delete;

    // Loads the whole configuration from the database, in the start-up order.
    void LoadConfig();
    // Puts every setting back to its constructor default (tests and a reset).
    void ResetConfig();

    // Camera-tree groups: groups of views, views of windows.
    LONG NewGroup(LONG* groupId, const char* name);
    void DeleteGroup(LONG groupId);
    LONG InsertGroupItem(LONG groupId, LONG* viewId, const char* name, LONG splitMode, LONG scanInterval);
    void DeleteView(LONG groupId, LONG viewId);
    LONG DeleteViewItem(LONG groupId, LONG viewId, LONG winIndex, LONG device, LONG channel);
    CPrwViewGroup* FindGroup(LONG groupId);

    // Serial ports of the PC: the callback (may be null) gets each port name; the count.
    LONG GetSerialPorts(void (*callback)(const char* port));

    NvrDevSlot m_Dev[MAX_DEV_SLOTS];
    RecSchedTemplateInfo m_SchedTemplate[MAX_SCHED_TEMPLATES];
    LONG m_BkColor = 0x352D26;
    LONG m_CurPane = 0;
    LONG m_DialUp = 0;
    LONG m_CurUserId = -1;
    char m_CurUserName[32]{};
    LONG m_SystemLocked = 1;
    // The system, network, mail and DDNS records and the POS sources: changed through ConfigOwner()
    // only; a reader takes a copy from the owner (SystemParam(), NetParam(), Mail(), Ddns()).
    SystemParamRecord m_SysParam TAVO_GUARDED_BY(ConfigOwner().Lock());
    NetRecord m_NetParam TAVO_GUARDED_BY(ConfigOwner().Lock());
    SysEquipRecord m_sysEquip;
    SensorDeviceRecord m_Sensor[MAX_ALARM_INPUTS];
    RelayDeviceRecord m_Relay[MAX_ALARM_OUTPUTS];
    ExcptInfoRecord m_Excpt[MAX_EXCEPTIONS];
    MailInfoRecord m_Mail TAVO_GUARDED_BY(ConfigOwner().Lock());
    std::map<LONG, CPrwViewGroup> m_ViewGroups;
    CToolList m_AudioToolist;
    CRITICAL_SECTION m_AudioLock{};
    PrwGroupSlot m_PrwGroup[MAX_PREVIEW_GROUPS];
    std::vector<NvrUserRecord> m_Users; // handed to the user manager when it exists
    LONG m_LocalChanCount = 0;
    LONG m_UsedDevCount = 0;
    LONG m_GroupCount = 0;
    LONG m_ShortKey[16]{};
    DdnsConfig m_Ddns TAVO_GUARDED_BY(ConfigOwner().Lock());
    POS_BASIC m_PosBasic[MAX_POS_SOURCES] TAVO_GUARDED_BY(ConfigOwner().Lock());
    POS_DISPLAY m_PosDisplay;
    LONG m_FirstNetSlot = 0;
    LONG m_AlarmBoxInputs = 32;
    LONG m_AlarmBoxOutputs = 32;
    LONG m_StreamBudget = 64;

    CWatchDogWrap m_WatchDog;
    CSysCore m_sys;

private:
    // Puts every setting back to its default, without publishing (the constructor's part).
    void ClearConfig();
    // Publishes the alarm settings to the configuration owner's copy, when this is `theApp`.
    void PublishAlarmConfig();
    // Without the configuration lock: the constructor runs before the owner exists, and a reset is
    // made with no POS source running.
    void ClearPosSources();
};

extern CMiraxApp& theApp;

// The alarm sound list of theApp, under its lock: replace it (after saving the list; -1 and nothing
// replaced when the table refused it), or copy it out.
int LoadAudioFileList(CToolList* list);
int GetAudioFileList(CToolList* list);
// The daylight-saving flag that the given local time has: the current flag unless converting the
// time with it moves the hour (the hour skipped or repeated at a change).
int GetLocalDstFlag(int year, int month, int day, int hour, int minute, int second);
