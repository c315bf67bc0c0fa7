/*
 * Connects the POS text sources to the rest of the program and brings them up and down. At start
 * the stored sources, rules and display settings are loaded, and a source in use gets its object,
 * two callbacks and a running parser. From then on its text goes to the pagers of the panes that
 * show one of its cameras, and to the recording filter. The pane table is shared by the code that
 * sets overlays and the receiving callbacks, so both take g_panesLock.
 */
#include "pos/pos_app.h"

#include "core/path_helpers.h"
#include "db/database.h"
#include "engine/app_object.h"
#include "pos/pos_rule_table.h"

#include <cstring>
#include <mutex>

CPosManagement g_PosManagement;

namespace {
std::mutex g_panesLock; // taken inside a source's parser and slot locks, before a pager's lock
PosPaneOverlay* g_panes[POS_MAX_PANES] = {};
std::atomic<POS_TIMER_REQUEST> g_timerRequest{nullptr};

// Cameras 0 to 31 are the bits of ConnectCamera1 and 32 to 63 those of ConnectCamera2: camera 35
// is bit 3 of ConnectCamera2.
ULONGLONG CameraMask(const POS_BASIC& pos) {
    return static_cast<ULONGLONG>(pos.ConnectCamera2) << 32 | pos.ConnectCamera1;
}
} // namespace

// Null detaches the pane. The display callback uses an overlay only under this lock, so once this
// returns the old overlay is no longer touched; detach it here before destroying it.
void PosSetPaneOverlay(int pane, PosPaneOverlay* overlay) {
    if (pane < 0 || pane >= POS_MAX_PANES)
        return;
    std::lock_guard<std::mutex> guard(g_panesLock);
    g_panes[pane] = overlay;
}

void PosSetTimerRequest(POS_TIMER_REQUEST request) {
    g_timerRequest = request;
}

int PosDisplayCallback(LONG posId, const BYTE* text, LONG length, void*) {
    if (posId < 0 || posId >= POS_MAX_SOURCES || !text || length <= 0)
        return 0;
    const ULONGLONG mask = CameraMask(ConfigOwner().PosSource(posId));
    const POS_TIMER_REQUEST request = g_timerRequest.load();
    std::lock_guard<std::mutex> guard(g_panesLock);
    for (int pane = 0; pane < POS_MAX_PANES; ++pane) {
        PosPaneOverlay* overlay = g_panes[pane];
        if (!overlay)
            continue;
        const LONG camera = overlay->camera.load();
        if (camera < 0 || camera >= 64 || !(mask >> camera & 1))
            continue;
        overlay->pager.SetText(text, length);
        // Runs with g_panesLock held. A std::mutex is not recursive, so the handler must not call
        // PosSetPaneOverlay.
        if (request)
            request(pane, posId);
    }
    return length;
}

int PosRecordCallback(LONG posId, const BYTE* text, LONG length, void*) {
    if (CPulseFilter* filter = g_PulseFilter)
        filter->PosRecord(posId, reinterpret_cast<const char*>(text), length);
    return length;
}

// The lowest id wins when several used sources name the same camera; -1 means none does, or the
// camera is outside 0 to 63.
LONG FindPosByCamera(LONG camera) {
    if (camera < 0 || camera >= 64)
        return -1;
    const std::array<POS_BASIC, 16> sources = ConfigOwner().PosSources();
    for (LONG id = 0; id < POS_MAX_SOURCES; ++id) {
        const POS_BASIC& pos = sources[id];
        if (pos.Used && (CameraMask(pos) >> camera & 1))
            return id;
    }
    return -1;
}

// A key that cannot be opened or a value that is absent still gives TRUE, with an empty name.
BOOL GetGuiFontName(char* face) {
    if (!face)
        return FALSE;
    memset(face, 0, 32);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\GRE_Initialize", 0,
                     KEY_READ, &key) != ERROR_SUCCESS)
        return TRUE;
    DWORD size = 32;
    DWORD type = 0;
    const LONG result =
        RegQueryValueEx(key, "GUIFont.Facename", nullptr, &type, reinterpret_cast<BYTE*>(face), &size);
    RegCloseKey(key);
    // A registry string may be stored without its terminating zero.
    face[31] = 0;
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

BOOL StartPosSource(const POS_BASIC& pos) {
    const int id = pos.POSID;
    if (!g_PosManagement.CreatePOSObject(pos))
        return FALSE;
    // Both callbacks are in place before the start, so that the first text received already has
    // its receivers.
    g_PosManagement.SetCallback(id, POS_SLOT_DISPLAY, &PosDisplayCallback, &theApp);
    g_PosManagement.EnableCallback(id, POS_SLOT_DISPLAY, TRUE);
    g_PosManagement.SetCallback(id, POS_SLOT_RECORD, &PosRecordCallback, &theApp);
    g_PosManagement.EnableCallback(id, POS_SLOT_RECORD, TRUE);
    return g_PosManagement.StartPOS(id);
}

void InitPosModule() {
    char dir[MAX_PATH] = {};
    GetProgramDir(dir);
    // The rule files' folder; a rule saved without it fails and says so.
    (void)CreateDirIfMissing((std::string(dir) + "POS").c_str());
    {
        // The stored sources, each under its own id.
        CheckedAutoLock lock(ConfigOwner().Lock());
        g_NvrDatabase.GetNVRPOSBasic(theApp.m_PosBasic);
        for (int id = 0; id < POS_MAX_SOURCES; ++id)
            theApp.m_PosBasic[id].POSID = id;
    }
    // The rules are in memory before a source starts. LoadFromDB does not queue the free rule ids,
    // so the last loop here does.
    g_PosRuleTable.LoadFromDB();
    POS_DISPLAY stored;
    g_NvrDatabase.GetNVRPOSDisplay(stored);
    if (stored.Used) {
        CheckedAutoLock lock(ConfigOwner().Lock());
        theApp.m_PosDisplay = stored;
    } else {
        // None stored: the defaults are stored and taken.
        char face[32] = {};
        GetGuiFontName(face);
        POS_DISPLAY d;
        memcpy(d.Font, face, sizeof d.Font);
        d.BKColor = 15;
        d.Transparence = 255;
        // Regions are kept in the 352 by 288 picture that PosScaleOverlay scales from, so 144 to
        // 288 is the lower half.
        d.RegionTop = 144;
        d.RegionRight = 352;
        d.RegionBottom = 288;
        d.Used = 1;
        CheckedAutoLock lock(ConfigOwner().Lock());
        theApp.m_PosDisplay = POS_DISPLAY(); // as the table is: no row, so the owner adds one
        if (ConfigOwner().SetPosDisplay(d) != ConfigStatus::Ok) {
            // They still serve this run, marked as not stored, so that the next save adds the row.
            OutputDebugStringA("QV-TRACE InitPosModule: the database refused the POS display settings");
            d.Used = 0;
            theApp.m_PosDisplay = d;
        }
    }
    const std::array<POS_BASIC, 16> sources = ConfigOwner().PosSources();
    for (int id = 0; id < POS_MAX_SOURCES; ++id) {
        const POS_BASIC& pos = sources[id];
        if (pos.Used) {
            StartPosSource(pos);
        } else {
            // Queued in rising order, so GetFreeID hands out the lowest unused id first. A used
            // source that fails to start keeps its id.
            g_PosManagement.PutFreeID(id);
        }
    }
    for (int id = 0; id < POS_MAX_RULES; ++id)
        if (!g_PosRuleTable.GetRule(id).Used)
            g_PosRuleTable.PutFreeID(id);
}

void ExitPosModule() {
    for (int id = 0; id < POS_MAX_SOURCES; ++id) {
        if (!g_PosManagement.Object(id))
            continue;
        // Receiving stops first, then the callbacks go, then the object with its parser.
        g_PosManagement.StopPOS(id);
        for (int slot : {POS_SLOT_DISPLAY, POS_SLOT_RECORD}) {
            g_PosManagement.EnableCallback(id, slot, FALSE);
            g_PosManagement.SetCallback(id, slot, nullptr, nullptr);
        }
        g_PosManagement.DeletePOSObject(id);
    }
}
