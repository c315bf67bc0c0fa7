/*
 * Holds the application's configuration in memory: sets it to defaults, loads it from the database
 * and hands the alarm part to the configuration owner. It also keeps the camera tree as nested
 * lists, a group owning its views and a view its windows, which have to be freed from the inside
 * out. The alarm sound list is shared between threads and is read and loaded here under
 * m_AudioLock. Two services stand apart: listing serial ports and finding the daylight-saving flag
 * of a given local time.
 */
#include "engine/app_object.h"

#include "db/database.h"
#include "engine/config_owner.h"

#include "config_commit.h"

#include "platform/win32/registry.h"

#include <algorithm>
#include <new>

#include <cstdlib>
#include <cstring>
#include <ctime>

// Lives to the end of the process: threads of the platform may still look at it during exit.
CMiraxApp& theApp = *new CMiraxApp;

CMiraxApp::CMiraxApp() {
    InitializeCriticalSection(&m_AudioLock);
    // Clears without publishing: during this construction `theApp` is not bound yet, and
    // PublishAlarmConfig compares against it.
    ClearConfig();
}

CMiraxApp::~CMiraxApp() {
    // DeleteGroup erases the map entry, so the loop takes the first one anew each time instead of
    // advancing an iterator.
    while (!m_ViewGroups.empty())
        DeleteGroup(m_ViewGroups.begin()->first);
    DeleteCriticalSection(&m_AudioLock);
}

void CMiraxApp::ResetConfig() {
    ClearConfig();
    PublishAlarmConfig();
}

void CMiraxApp::PublishAlarmConfig() {
    // The owner serves `theApp` only; another application object (a test's) has no readers.
    if (this == &theApp)
        ConfigOwner().PublishAlarmConfig();
}

// Loading and clearing run before the configuration is shared with other threads (start-up, the
// constructor, a test's reset), and the constructor runs before the owner exists.
void CMiraxApp::ClearConfig() TAVO_NO_THREAD_SAFETY_ANALYSIS {
    for (NvrDevSlot& d : m_Dev)
        d.Record() = NvrDevRecord();
    for (RecSchedTemplateInfo& t : m_SchedTemplate)
        t = RecSchedTemplateInfo();
    m_SysParam = SystemParamRecord();
    m_NetParam = NetRecord();
    m_sysEquip = SysEquipRecord(); // InitSysEquip leaves the box's identity: a reset clears it too
    InitSysEquip(&m_sysEquip);
    m_sysEquip.ptzComPort = 255;
    m_sysEquip.byAlmComPort = 255;
    for (SensorDeviceRecord& s : m_Sensor)
        s = SensorDeviceRecord();
    for (RelayDeviceRecord& r : m_Relay)
        r = RelayDeviceRecord();
    for (ExcptInfoRecord& e : m_Excpt)
        e = ExcptInfoRecord();
    InitMailInfo(&m_Mail);
    for (PrwGroupSlot& g : m_PrwGroup)
        g.Record() = CPrwGroup();
    m_Users.clear();
    std::memset(m_ShortKey, 0, sizeof m_ShortKey);
    m_Ddns = DdnsConfig();
    ClearPosSources();
    m_PosDisplay = POS_DISPLAY();
    m_UsedDevCount = 0;
    m_GroupCount = 0;
    m_StreamBudget = 64;
}

void CMiraxApp::ClearPosSources() TAVO_NO_THREAD_SAFETY_ANALYSIS {
    for (POS_BASIC& p : m_PosBasic)
        p = POS_BASIC();
}

// Fills the records from the database, then derives what depends on them: exception names, group
// counts and the days the log is kept. Publishing comes last, so that alarm readers get the
// finished configuration.
void CMiraxApp::LoadConfig() TAVO_NO_THREAD_SAFETY_ANALYSIS {
    CNvrDatabase& db = g_NvrDatabase;
    db.GetNVRRecSchedTemplate(m_SchedTemplate);
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        NvrDevRecord& dev = m_Dev[slot].Record();
        db.GetNVRDeviceInfo(slot, dev);
        // Capture-card slots are never brought up.
        if (dev.IsUsed && dev.IsLocal)
            dev.IsUsed = 0;
        // One camera is loaded per slot, hence channel 0 in the calls below.
        NvrCamRecord& cam = dev.Camera;
        ChanParam& p = cam.Param;
        db.GetNVRCameraInfo(slot, 0, cam);
        db.GetNVRCompress(slot, 0, p.Compress);
        db.GetNVRMoveDetect(slot, 0, p.MoveDetect);
        db.GetNVRChanPTZCfg(slot, 0, p.PTZSerial);
        db.GetNVRRecSchedule(slot, 0, p.RecSched);
        db.GetNVRShelterDetect(slot, 0, p.ShelterDetect);
        db.GetNVRCameraView(slot, 0, p.CameraView);
        db.GetNVRVLDetect(slot, 0, p.VLDetect);
        db.GetNVRPTZParam(slot, 0, p);
    }
    // The two tables belong together by index: entry 2 pairs type 9 with text 2720. A new entry
    // has to go into both at the same place.
    static const LONG kinds[MAX_EXCEPTIONS] = {6, 8, 9, 10, 12};
    static const int names[MAX_EXCEPTIONS] = {2721, 2722, 2720, 2846, 2847};
    for (int i = 0; i < MAX_EXCEPTIONS; ++i) {
        m_Excpt[i].type = static_cast<DWORD>(kinds[i]);
        const std::string name = DbLoadStr(names[i]);
        // The default name goes in before the row is read. Clearing the field and copying one byte
        // less than its size keeps a long name terminated.
        std::memset(m_Excpt[i].ExceptionName, 0, sizeof m_Excpt[i].ExceptionName);
        std::strncpy(m_Excpt[i].ExceptionName, name.c_str(), sizeof m_Excpt[i].ExceptionName - 1);
        db.GetNVRExcptInfo(kinds[i], m_Excpt[i]);
        if (m_Excpt[i].ExceptionName[0] == '\0') // a row saved without its name keeps the default
            std::strncpy(m_Excpt[i].ExceptionName, name.c_str(), sizeof m_Excpt[i].ExceptionName - 1);
    }
    db.GetNVRUserInfo(m_Users);
    db.GetNVRSensorDeviceList(m_Sensor);
    db.GetNVRRelayDeviceList(m_Relay);
    db.GetNVRMailInfo(m_Mail);
    {
        // GetAudioFileList copies this list under the same lock.
        AutoLock lock(&m_AudioLock);
        db.GetNVRAlmSoundInfo(m_AudioToolist);
    }
    db.GetNVRSystem(m_SysParam);
    db.GetNVRNet(m_NetParam);
    m_GroupCount = 0;
    for (int g = 0; g < MAX_PREVIEW_GROUPS; ++g) {
        CPrwGroup& group = m_PrwGroup[g].Record();
        // A group that cannot be read is passed over and not counted.
        if (db.GetNVRPrevGroupInfo(g, group) < 0)
            continue;
        // Worked out from the windows instead of relying on the loaded value: -1 is an empty
        // window, so -1, -1, 7 gives 1.
        group.HasCameras = 0;
        for (LONG w : group.Wnd)
            if (w != -1)
                group.HasCameras = 1;
        if (group.Used)
            ++m_GroupCount;
    }
    db.GetNVRShortKey(m_ShortKey);
    db.GetNVRDDNS(m_Ddns);
    db.GetNVRSysEquip(m_sysEquip);
    // Has to follow GetNVRSystem, which fills in LogSaveDays.
    m_sys.m_SysLogQueue.SetKeepDays(static_cast<int>(m_SysParam.LogSaveDays));
    PublishAlarmConfig();
}

// ---- camera-tree groups ----

namespace {

GroupItemRecord* ViewOf(ToolListNode* node) {
    return node ? static_cast<GroupItemRecord*>(node->m_pbuf) : nullptr;
}

// Frees the view's window list, not the view's record. The pointer is cleared so that a second
// call does nothing.
void FreeViewWindows(GroupItemRecord* view) {
    if (view && view->pViewItemList) {
        view->pViewItemList->RemoveAll();
        delete view->pViewItemList;
        view->pViewItemList = nullptr;
    }
}

} // namespace

// The pointer leads into m_ViewGroups and is invalid once DeleteGroup erases the entry.
CPrwViewGroup* CMiraxApp::FindGroup(LONG groupId) {
    auto it = m_ViewGroups.find(groupId);
    return it == m_ViewGroups.end() ? nullptr : &it->second;
}

LONG CMiraxApp::NewGroup(LONG* groupId, const char* name) {
    // Takes the lowest free number, so numbers of deleted groups come back: with 0, 1 and 3 in use
    // the new group is 2.
    LONG id = 0;
    while (m_ViewGroups.count(id))
        ++id;
    CPrwViewGroup group;
    group.GroupID = id;
    if (name)
        std::strncpy(group.GroupName, name, sizeof group.GroupName - 1);
    group.pGroupItemList = new (std::nothrow) CToolList;
    if (!group.pGroupItemList) {
        OutputDebugStringA("QV-TRACE CMiraxApp::NewGroup newPrwGroup.pGroupItemList Failed !");
        return -1;
    }
    // From here the map entry holds the view list, and DeleteGroup frees it.
    m_ViewGroups[id] = group;
    if (groupId)
        *groupId = id;
    return id;
}

void CMiraxApp::DeleteGroup(LONG groupId) {
    CPrwViewGroup* group = FindGroup(groupId);
    if (!group)
        return;
    if (CToolList* views = group->pGroupItemList) {
        // The window lists go first: they are reached through the view records, which RemoveAll
        // takes out of the list.
        for (int i = 0; i < views->GetCount(); ++i)
            FreeViewWindows(ViewOf(views->GetNode(i)));
        views->RemoveAll();
        delete views;
    }
    m_ViewGroups.erase(groupId);
}

LONG CMiraxApp::InsertGroupItem(LONG groupId, LONG* viewId, const char* name, LONG splitMode,
                                LONG scanInterval) {
    CPrwViewGroup* group = FindGroup(groupId);
    if (!group || !group->pGroupItemList)
        return -1;
    // One above the highest view number, 0 for the first view. Unlike group numbers, gaps are not
    // filled: views 0 and 4 give 5.
    LONG id = 0;
    for (int i = 0; i < group->pGroupItemList->GetCount(); ++i)
        if (GroupItemRecord* v = ViewOf(group->pGroupItemList->GetNode(i)))
            id = std::max(id, v->ViewID + 1);
    CToolList* windows = new (std::nothrow) CToolList;
    if (!windows) {
        OutputDebugStringA("QV-TRACE CMiraxApp::InsertGroupItem new gItem.pViewItemList Failed !");
        return -1;
    }
    auto* view = static_cast<GroupItemRecord*>(std::malloc(sizeof(GroupItemRecord)));
    if (!view) {
        delete windows;
        OutputDebugStringA("QV-TRACE InsertGroupItem malloc Node.m_pbuf Failed !");
        return -1;
    }
    // The memory comes from malloc, so the record is constructed in place and given back with
    // free, not delete.
    new (view) GroupItemRecord();
    view->ViewID = id;
    if (name)
        std::strncpy(view->ViewName, name, sizeof view->ViewName - 1);
    view->PrwMode = splitMode;
    view->ScanInterval = scanInterval;
    view->pViewItemList = windows;
    // On success the node holds the record and, through it, the window list. On failure both still
    // belong to this method and are freed here.
    if (group->pGroupItemList->AddNode(nullptr, 0, 0, 0, 0, 0, view, nullptr) != 0) {
        delete windows;
        std::free(view);
        OutputDebugStringA("QV-TRACE prwGroup.pGroupItemList->AddNode Failed !");
        return -1;
    }
    if (viewId)
        *viewId = id;
    return id;
}

void CMiraxApp::DeleteView(LONG groupId, LONG viewId) {
    CPrwViewGroup* group = FindGroup(groupId);
    if (!group || !group->pGroupItemList)
        return;
    for (int i = 0; i < group->pGroupItemList->GetCount(); ++i) {
        GroupItemRecord* v = ViewOf(group->pGroupItemList->GetNode(i));
        if (v && v->ViewID == viewId) {
            // Before RemoveAt, because the window list is reached through this view's record. An
            // unknown view number changes nothing.
            FreeViewWindows(v);
            group->pGroupItemList->RemoveAt(i);
            return;
        }
    }
}

// Returns 1 on every path, so the result does not tell whether a window was removed.
LONG CMiraxApp::DeleteViewItem(LONG groupId, LONG viewId, LONG winIndex, LONG device, LONG channel) {
    CPrwViewGroup* group = FindGroup(groupId);
    if (!group || !group->pGroupItemList)
        return 1;
    for (int i = 0; i < group->pGroupItemList->GetCount(); ++i) {
        GroupItemRecord* v = ViewOf(group->pGroupItemList->GetNode(i));
        if (!v || v->ViewID != viewId || !v->pViewItemList)
            continue;
        for (int w = 0; w < v->pViewItemList->GetCount(); ++w) {
            auto* item = static_cast<ViewItemRecord*>(v->pViewItemList->GetNode(w)->m_pbuf);
            // Window, device and channel must all match, since the same camera may stand in
            // several windows.
            if (item && item->WinIdx == winIndex && item->DeviceID == device && item->Chan == channel) {
                v->pViewItemList->RemoveAt(w);
                return 1;
            }
        }
        return 1;
    }
    return 1;
}

// ---- alarm sounds ----

static int CopySounds(const CToolList& from, CToolList& to, const char* allocFailed, const char* addFailed) {
    // The target is emptied first, so `from` and `to` must be different lists. After a failure
    // `to` keeps the records copied so far.
    to.RemoveAll();
    for (int i = 0; i < from.GetCount(); ++i) {
        const ToolListNode* node = from.GetNode(i);
        if (!node || !node->m_pbuf)
            continue;
        void* copy = std::malloc(sizeof(AudioFileRecord));
        if (!copy) {
            OutputDebugStringA(allocFailed);
            return -1;
        }
        std::memcpy(copy, node->m_pbuf, sizeof(AudioFileRecord));
        if (to.AddNode(nullptr, 0, 0, 0, 0, 0, copy, nullptr) != 0) {
            // The list did not take the copy, so it is freed here.
            std::free(copy);
            OutputDebugStringA(addFailed);
            return -1;
        }
    }
    return 0;
}

bool config_owner_detail::CopyAlarmSounds(const CToolList& from, CToolList& to) {
    return CopySounds(from, to, "QV-TRACE LoadAudioFileList malloc Node.m_pbuf Failed !",
                      "QV-TRACE LoadAudioFileList m_AudioToolist.AddNode Failed !") == 0;
}

// Hands the list to the configuration owner instead of writing m_AudioToolist directly; 0 on
// success, otherwise -1.
int LoadAudioFileList(CToolList* list) {
    if (!list)
        return -1;
    return ConfigOwner().SetAlarmSounds(*list) == ConfigStatus::Ok ? 0 : -1;
}

int GetAudioFileList(CToolList* list) {
    if (!list)
        return -1;
    // The caller gets copies of its own and can read them after the lock is released.
    AutoLock lock(&theApp.m_AudioLock);
    return CopySounds(theApp.m_AudioToolist, *list, "QV-TRACE GetAudioFileList malloc Node.m_pbuf  Failed !",
                      "QV-TRACE GetAudioFileList plist->AddNode Failed !");
}

// ---- services ----

LONG CMiraxApp::GetSerialPorts(void (*callback)(const char* port)) {
    HKEY key = nullptr;
    // Windows lists the ports as values of this key: the value name is the device, the data the
    // port name. A key that cannot be opened counts as no ports.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 0;
    LONG count = 0;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[256];
        // Set anew on each round, because RegEnumValue overwrites the sizes. One data byte is held
        // back for the terminator added below, as registry strings may lack it.
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        // Takes names such as \Device\Serial0 and passes over devices named otherwise.
        if (!std::strstr(name, "Serial"))
            continue;
        data[dataSize] = 0;
        // The text lies in a buffer of this loop, so the callback must copy it to keep it. Ports
        // are counted even without a callback.
        if (callback)
            callback(reinterpret_cast<const char*>(data));
        ++count;
    }
    RegCloseKey(key);
    return count;
}

// Converts the given time as if today's flag applied and looks whether the hour survives. Asked in
// summer (flag 1) about 12:00 in January, where the clock shifts by an hour, the way back gives
// 11:00, so the answer is the other flag, 0.
int GetLocalDstFlag(int year, int month, int day, int hour, int minute, int second) {
    const std::time_t now = std::time(nullptr);
    std::tm current{};
    // Copied because localtime returns a shared buffer that the second call below overwrites.
    if (const std::tm* t = std::localtime(&now))
        current = *t;
    std::tm given{};
    // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    given.tm_year = year - 1900;
    given.tm_mon = month - 1;
    given.tm_mday = day;
    given.tm_hour = hour;
    given.tm_min = minute;
    given.tm_sec = second;
    given.tm_isdst = current.tm_isdst;
    const std::time_t at = std::mktime(&given);
    std::tm back{};
    if (const std::tm* t = std::localtime(&at))
        back = *t;
    if (back.tm_hour == hour)
        return current.tm_isdst;
    // A negative flag means that daylight saving is unknown and is returned unchanged.
    return current.tm_isdst == 1 ? 0 : current.tm_isdst == 0 ? 1 : current.tm_isdst;
}
