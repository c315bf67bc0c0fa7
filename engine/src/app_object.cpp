#include "engine/app_object.h"

#include "db/database.h"

#include <cstring>

// Lives to the end of the process: threads of the platform may still look at it during exit.
CMiraxApp& theApp = *new CMiraxApp;

CMiraxApp::CMiraxApp() {
    InitializeCriticalSection(&m_AudioLock);
    ResetConfig();
}

CMiraxApp::~CMiraxApp() { DeleteCriticalSection(&m_AudioLock); }

void CMiraxApp::ResetConfig() {
    for (NvrDevSlot& d : m_Dev) d.Record() = NvrDevRecord();
    for (RecSchedTemplateInfo& t : m_SchedTemplate) t = RecSchedTemplateInfo();
    m_SysParam = SystemParamRecord();
    m_NetParam = NetRecord();
    InitSysEquip(&m_sysEquip);
    m_sysEquip.ptzComPort = 255;
    m_sysEquip.byAlmComPort = 255;
    for (SensorDeviceRecord& s : m_Sensor) s = SensorDeviceRecord();
    for (RelayDeviceRecord& r : m_Relay) r = RelayDeviceRecord();
    for (ExcptInfoRecord& e : m_Excpt) e = ExcptInfoRecord();
    InitMailInfo(&m_Mail);
    for (PrwGroupSlot& g : m_PrwGroup) g.Record() = CPrwGroup();
    m_Users.clear();
    std::memset(m_ShortKey, 0, sizeof m_ShortKey);
    m_Ddns = DdnsConfig();
    for (POS_BASIC& p : m_PosBasic) p = POS_BASIC();
    m_PosDisplay = POS_DISPLAY();
    m_UsedDevCount = 0;
    m_GroupCount = 0;
    m_StreamBudget = 64;
}

void CMiraxApp::LoadConfig() {
    CNvrDatabase& db = g_NvrDatabase;
    db.GetNVRRecSchedTemplate(m_SchedTemplate);
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        NvrDevRecord& dev = m_Dev[slot].Record();
        db.GetNVRDeviceInfo(slot, dev);
        // Capture-card slots are never brought up.
        if (dev.IsUsed && dev.IsLocal) dev.IsUsed = 0;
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
    static const LONG kinds[MAX_EXCEPTIONS] = {6, 8, 9, 10, 12};
    static const int names[MAX_EXCEPTIONS] = {2721, 2722, 2720, 2846, 2847};
    for (int i = 0; i < MAX_EXCEPTIONS; ++i) {
        m_Excpt[i].type = static_cast<DWORD>(kinds[i]);
        const std::string name = DbLoadStr(names[i]);
        std::memset(m_Excpt[i].ExceptionName, 0, sizeof m_Excpt[i].ExceptionName);
        std::strncpy(m_Excpt[i].ExceptionName, name.c_str(), sizeof m_Excpt[i].ExceptionName - 1);
        db.GetNVRExcptInfo(kinds[i], m_Excpt[i]);
    }
    db.GetNVRUserInfo(m_Users);
    db.GetNVRSensorDeviceList(m_Sensor);
    db.GetNVRRelayDeviceList(m_Relay);
    db.GetNVRMailInfo(m_Mail);
    {
        AutoLock lock(&m_AudioLock);
        db.GetNVRAlmSoundInfo(m_AudioToolist);
    }
    db.GetNVRSystem(m_SysParam);
    db.GetNVRNet(m_NetParam);
    m_GroupCount = 0;
    for (int g = 0; g < MAX_PREVIEW_GROUPS; ++g) {
        CPrwGroup& group = m_PrwGroup[g].Record();
        if (db.GetNVRPrevGroupInfo(g, group) < 0) continue;
        group.HasCameras = 0;
        for (LONG w : group.Wnd)
            if (w != -1) group.HasCameras = 1;
        if (group.Used) ++m_GroupCount;
    }
    db.GetNVRShortKey(m_ShortKey);
    db.GetNVRDDNS(m_Ddns);
    db.GetNVRSysEquip(m_sysEquip);
    m_sys.m_SysLogQueue.SetKeepDays(static_cast<int>(m_SysParam.LogSaveDays));
}
