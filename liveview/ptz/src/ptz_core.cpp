/*
 * Gives the live view's PTZ code one way to reach a camera, its engine calls and its stored
 * settings. A PtzCam names a device slot and reads or writes the camera's shared state under that
 * slot's channel lock, while commands go through a replaceable engine object that forwards to
 * theApp.m_sys by default. A caller resolves the camera first, sends commands with its connection
 * row, and then updates the state or the stored settings. The other functions pick free numbers
 * and slots, check names, rewrite cruises and hand requests to a registered panel window.
 */
#include "liveview/ptz/ptz_core.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/panes/prw_pane.h"

#include <atomic>
#include <cstring>

// Diagonals swap on both axes, so up-left (25) becomes down-right (28). A code without a
// direction, such as zoom in (11), comes back unchanged, so callers need not test for it first.
LONG PtzMirror(LONG code) {
    switch (code) {
    case PTZ_UP:
        return PTZ_DOWN;
    case PTZ_DOWN:
        return PTZ_UP;
    case PTZ_LEFT:
        return PTZ_RIGHT;
    case PTZ_RIGHT:
        return PTZ_LEFT;
    case PTZ_UP_LEFT:
        return PTZ_DOWN_RIGHT;
    case PTZ_DOWN_RIGHT:
        return PTZ_UP_LEFT;
    case PTZ_UP_RIGHT:
        return PTZ_DOWN_LEFT;
    case PTZ_DOWN_LEFT:
        return PTZ_UP_RIGHT;
    default:
        return code;
    }
}

// Maps by offset, which relies on consecutive codes within a group: zoom in (11) gives 381, focus
// near (13) gives 384, down-right (28) gives 391 + 7 = 398. The types skip 383, so zoom and focus
// can't share one formula. 0 means no log type.
LONG PtzMoveLogType(LONG code) {
    if (code == PTZ_ZOOM_IN || code == PTZ_ZOOM_OUT)
        return 381 + (code - PTZ_ZOOM_IN);
    if (code >= PTZ_FOCUS_NEAR && code <= PTZ_IRIS_CLOSE)
        return 384 + (code - PTZ_FOCUS_NEAR);
    if (code >= PTZ_UP && code <= PTZ_DOWN_RIGHT)
        return 391 + (code - PTZ_UP);
    return 0;
}

// ---- the camera ----

PtzCam PtzCam::Of(LONG device, LONG channel) {
    PtzCam cam;
    // A bad device or channel leaves slot unset, and the accessors below then return neutral
    // values. The channel is only carried along; settings are reached through the device slot.
    if (device < 0 || device >= MAX_DEV_SLOTS || channel < 0)
        return cam;
    cam.slot = &theApp.m_Dev[device];
    cam.device = device;
    cam.channel = channel;
    return cam;
}

LONG PtzCam::Row() const {
    if (!slot)
        return -1;
    AutoLock chan(slot->ChanLock.get());
    return slot->Camera.MainConnRow;
}

ChanParam PtzCam::Param() const {
    return slot ? StoredSettings(*slot) : ChanParam();
}

bool PtzCam::HasPtz() const {
    if (!slot)
        return false;
    AutoLock chan(slot->ChanLock.get());
    return slot->Camera.Param.PTZSerial.IsUsed != 0;
}

bool PtzCam::Reversed() const {
    if (!slot)
        return false;
    AutoLock chan(slot->ChanLock.get());
    return slot->Camera.Param.PTZSerial.bReverse != 0;
}

LONG PtzCam::State(StateField field) const {
    if (!slot)
        return 0;
    AutoLock chan(slot->ChanLock.get());
    return slot->Camera.PtzState[field];
}

// It is const because the shared slot changes, not this object, so copies for the same device see
// the new value. A State call followed by SetState takes the lock twice and is not one atomic
// step.
void PtzCam::SetState(StateField field, LONG value) const {
    if (!slot)
        return;
    AutoLock chan(slot->ChanLock.get());
    slot->Camera.PtzState[field] = value;
}

PtzCam PtzCam::Current() {
    const LiveViewApp& app = LiveApp();
    if (app.m_nCurPane < 0 || app.m_nCurPane >= LIVE_PANES)
        return PtzCam();
    const CDlgPrwPane* pane = app.m_pPrwPane[app.m_nCurPane];
    return pane ? Of(pane->m_nDevice, pane->m_nChannel) : PtzCam();
}

// ---- engine and database ----

int IPtzEngine::Control(LONG row, LONG code, LONG stop, LONG speed) {
    return theApp.m_sys.SysPTZControl(row, code, stop, speed);
}
int IPtzEngine::Preset(LONG row, LONG code, LONG number) {
    return theApp.m_sys.SysPTZPreset(row, code, number);
}
int IPtzEngine::Cruise(LONG row, LONG code, LONG cruise, LONG point, LONG value) {
    return theApp.m_sys.SysPTZCruise(row, code, cruise, point, value);
}
int IPtzEngine::Track(LONG row, LONG code, LONG track) {
    return theApp.m_sys.SysPTZTrack(row, code, track);
}
void IPtzEngine::Log(LONG minorType, LONG device, LONG channel) {
    SysLogRecord record;
    std::memcpy(record.Operator, LiveApp().m_CurUser, sizeof record.Operator - 1);
    record.MajorLogType = LogMajorOperation;
    record.SubLogType = minorType;
    // A device outside the slot range, such as the -1 the track page passes, gives an entry with
    // operator and type but no address, device or camera.
    if (device >= 0 && device < MAX_DEV_SLOTS) {
        const NvrDevRecord d = ConfigOwner().Device(device);
        std::memcpy(record.IPAdress, d.DevIP, sizeof record.IPAdress - 1);
        record.RemoteFlag = d.IsLocal ? 0 : 1;
        record.DeviceID = device;
        record.CameraID = channel;
    }
    theApp.m_sys.m_SysLogQueue.AddLog(record);
}

namespace {
IPtzEngine g_defaultEngine;
IPtzEngine* g_engine = &g_defaultEngine;
PtzModalRunner g_runner;
std::atomic<HWND> g_remotePanel{nullptr};
} // namespace

IPtzEngine& PtzEngine() {
    return *g_engine;
}
// The pointer is borrowed, so the engine must outlive its use here; null brings the default engine
// back.
void SetPtzEngine(IPtzEngine* engine) {
    g_engine = engine ? engine : &g_defaultEngine;
}
void SetPtzModalRunner(PtzModalRunner runner) {
    g_runner = std::move(runner);
}
INT_PTR RunPtzModal(CDialog& dialog) {
    return g_runner ? g_runner(dialog) : dialog.DoModal();
}

CString PtzText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

int PtzMessage(UINT id, UINT style) {
    return LiveApp().Ask(PtzText(id), style);
}

// ---- names and numbers ----

bool PtzNameHasIllegalChar(const char* name) {
    return name && std::strpbrk(name, "\\*\":<>/?|'%") != nullptr;
}

// Strips spaces only; tabs and other white space stay.
CString PtzTrimmed(const CString& text) {
    CString t = text;
    t.Trim(" ");
    return t;
}

// Offers 1 to 254 in rising order. With 1, 2 and 5 taken, the result starts 3, 4, 6 and has 251
// entries.
std::vector<LONG> FreePresetNumbers(const ChanParam& param) {
    bool used[256] = {};
    for (const PtzPreset& p : param.Preset)
        if (p.IsUsed && p.PstID >= 0 && p.PstID < 256)
            used[p.PstID] = true;
    std::vector<LONG> numbers;
    for (LONG n = 1; n <= 254; ++n)
        if (!used[n])
            numbers.push_back(n);
    return numbers;
}

int FreePresetSlot(const ChanParam& param) {
    for (int i = 0; i < PTZ_PRESETS; ++i)
        if (!param.Preset[i].IsUsed)
            return i;
    return -1;
}
int FreeCruiseSlot(const ChanParam& param) {
    for (int i = 0; i < PTZ_CRUISES; ++i)
        if (!param.Cruise[i].IsUsed)
            return i;
    return -1;
}
int FreeTrackSlot(const ChanParam& param) {
    for (int i = 0; i < PTZ_TRACKS; ++i)
        if (!param.Track[i].IsUsed)
            return i;
    return -1;
}

int PresetSlotOfNumber(const ChanParam& param, LONG number) {
    for (int i = 0; i < PTZ_PRESETS; ++i)
        if (param.Preset[i].IsUsed && param.Preset[i].PstID == number)
            return i;
    return -1;
}

// Returns the text id of the first failed check, or 0 for a usable name. Unused presets are
// compared too, but their empty names can't match because an empty name was refused earlier.
UINT CheckNewPresetName(const ChanParam& param, const CString& name) {
    if (name.IsEmpty())
        return 4403;
    if (PtzNameHasIllegalChar(name))
        return 4405;
    for (const PtzPreset& p : param.Preset)
        if (std::strcmp(p.PstName, name) == 0)
            return 4422;
    return 0;
}

// ---- cruises ----

namespace {
LONG g_pointSpeed = 3;
}

LONG PtzPointSpeed() {
    return g_pointSpeed;
}

void SetPtzPointSpeed(LONG speed) {
    if (speed >= 1 && speed <= 7)
        g_pointSpeed = speed;
}

// Leaves the new points in cruise, so the caller can store it afterwards. The engine call stands
// left of "&& ok" throughout, so one failure is remembered without skipping the remaining
// commands.
BOOL WriteCruiseToDevice(LONG row, LONG number, PtzCruise& cruise,
                         const PtzCruisePoint (&points)[PTZ_CRUISE_POINTS], LONG speed) {
    IPtzEngine& engine = PtzEngine();
    BOOL ok = engine.Cruise(row, PTZ_CRUISE_BEGIN, number, 0, 0) != 0;
    for (int i = 0; i < PTZ_CRUISE_POINTS; ++i) {
        // Must run before the assignment below, since the old point tells whether the device has
        // something to clear. Device points count from 1, array points from 0.
        if (cruise.Points[i].PresetNum != kNoPreset)
            ok = (engine.Cruise(row, PTZ_CRUISE_CLEAR, number, i + 1, 0) != 0) && ok;
        cruise.Points[i] = points[i];
        const PtzCruisePoint& p = points[i];
        if (p.PresetNum == kNoPreset)
            continue;
        ok = (engine.Cruise(row, PTZ_CRUISE_PRESET, number, i + 1, p.PresetNum) != 0) && ok;
        ok = (engine.Cruise(row, PTZ_CRUISE_DWELL, number, i + 1, p.DwellTime) != 0) && ok;
        ok = (engine.Cruise(row, PTZ_CRUISE_SPEED, number, i + 1, speed) != 0) && ok;
    }
    ok = (engine.Cruise(row, PTZ_CRUISE_END, number, 0, 0) != 0) && ok;
    return ok;
}

BOOL RemovePresetFromCruises(const PtzCam& cam, LONG presetNumber) {
    if (!cam.Valid())
        return FALSE;
    BOOL ok = TRUE;
    const ChanParam param = cam.Param();
    for (int c = 0; c < PTZ_CRUISES; ++c) {
        PtzCruise cruise = param.Cruise[c];
        if (cruise.CruiseID == kNoPreset || !cruise.IsUsed)
            continue;
        // The edits go into a separate array because WriteCruiseToDevice compares the old points
        // with the new ones. Removing preset 9 from points 7, 9 clears both, writes 7 back and
        // leaves the second empty; later points don't move up.
        PtzCruisePoint points[PTZ_CRUISE_POINTS];
        std::memcpy(points, cruise.Points, sizeof points);
        bool changed = false;
        for (PtzCruisePoint& p : points)
            if (p.PresetNum != kNoPreset && p.PresetNum == presetNumber) {
                p.PresetNum = kNoPreset;
                p.DwellTime = 0;
                changed = true;
            }
        if (!changed)
            continue;
        ok = WriteCruiseToDevice(cam.Row(), c + 1, cruise, points, PtzPointSpeed()) && ok;
        // Saved even if the device refused a command; the result still reports that failure.
        ok = ConfigOwner().SetPtzCruise(cam.device, c, cruise) == ConfigStatus::Ok && ok;
    }
    return ok;
}

// ---- remote requests ----

void SetRemotePtzPanel(HWND panel) {
    g_remotePanel.store(panel);
}

void PostRemotePtz(UINT message, DWORD wparam, DWORD lparam) {
    // Loaded once, so the handle tested is the handle used. Without a panel the request is
    // dropped.
    if (HWND panel = g_remotePanel.load())
        ::PostMessage(panel, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
}
