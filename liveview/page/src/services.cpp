// The program's side of the live view: the services the widgets call, the pane button bars joined to
// their panes, and the current user's rights copied into the live view.
#include "liveview/page/primview.h"

#include "liveview/widgets/pane_bar.h"
#include "liveview/widgets/liveapp.h"

#include "engine/app_object.h"
#include "engine/store_clip.h"
#include "config/system/dialog_kit.h"
#include "config/system/disk_manage.h"
#include "config/system/user_manager.h"

#include <cstring>

namespace {

// Accepts slots 0 to MAX_DEV_SLOTS - 1; callers test this before they index the device records.
bool ValidDevice(int device) {
    return device >= 0 && device < MAX_DEV_SLOTS;
}

// Keeps no state of its own: each call reads the program's globals, the device records or the live
// engine afresh, so a configuration change shows at the next call.
class CProgramLiveServices : public CLiveServices {
public:
    BOOL RecordStoreOpen() override { return theApp.m_sys.SysGetDiskClass() != nullptr; }
    // Without a user manager every right is refused.
    BOOL UserHasRight(int type, int number) override {
        CUserManager* users = GetUserManager();
        return users && users->CheckUserRightByID(static_cast<int>(theApp.m_CurUserId), type, number) ? TRUE
                                                                                                      : FALSE;
    }
    LONG RecordType(int device) override {
        return ValidDevice(device)
                   ? LiveEngine().GetRecordType(ConfigOwner().Device(device).Camera.RecordNode)
                   : 240;
    }
    BOOL IsManualRecording(int device) override {
        if (!ValidDevice(device))
            return FALSE;
        const LONG node = ConfigOwner().Device(device).Camera.RecordNode;
        // A negative node answers FALSE without asking the engine.
        return node >= 0 && LiveEngine().IsManualRecording(node);
    }
    int SetManualRecord(int device, BOOL on) override {
        // An invalid slot and a device whose main connection row is negative both end as -1, so
        // the engine is never given a negative row.
        const LONG row = ValidDevice(device) ? ConfigOwner().Device(device).Camera.MainConnRow : -1;
        if (row < 0)
            return -1;
        return LiveEngine().SetConnRecord(row, RecTypeManual, on);
    }
    int SetAlarmOut(int index, BOOL on) override { return theApp.m_sys.SysSetAlarmOut(index, on); }
    BOOL IsCaptureCardDevice(int device) override {
        return ValidDevice(device) && ConfigOwner().Device(device).IsLocal;
    }
    // The store keeps each camera's recordings under its device slot.
    BOOL ExtractClip(int device, int, int seconds, LPCSTR path, const std::atomic<bool>& cancel) override {
        if (!ValidDevice(device) || seconds <= 0)
            return FALSE;
        // The clip is the stretch just past: with seconds = 30 it runs from 30 seconds ago to now.
        // The slot is known to be in range before it is narrowed to WORD.
        const LONGLONG end = CTime::GetCurrentTime().GetTime();
        return WriteStoreClip(theApp.m_sys.SysGetDiskClass(), static_cast<WORD>(device), end - seconds, end,
                              path, cancel)
                   ? TRUE
                   : FALSE;
    }
    int ChannelCount() override {
        int count = static_cast<int>(theApp.m_LocalChanCount);
        for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
            const NvrDevRecord d = ConfigOwner().Device(slot);
            // Local devices are left out because m_LocalChanCount already covers them. With 4
            // local channels and 3 used slots that aren't local, the result is 7.
            count += d.IsUsed && !d.IsLocal ? 1 : 0;
        }
        return count;
    }
    int GroupCount() override { return static_cast<int>(theApp.m_GroupCount); }
    void SetManualRecordAll(BOOL on) override {
        for (int d = 0; d < MAX_DEV_SLOTS; ++d) {
            const NvrDevRecord slot = ConfigOwner().Device(d);
            // The record right is checked for switching off as well as on, so a camera the user
            // may not record keeps its present state either way.
            if (!slot.IsUsed || slot.LoginHandle < 0 || !UserHasRight(LIVE_RIGHT_RECORD, d))
                continue;
            if (slot.Camera.MainConnRow >= 0)
                LiveEngine().SetConnRecord(slot.Camera.MainConnRow, RecTypeManual, on);
        }
    }
    void LogOperation(int minorType) override { LiveEngine().AddLog(minorType, 0, 0); }
    BOOL RunDiskManage() override {
        // A restart agreed to in the dialog is under way: nothing more to ask.
        BOOL restarting = FALSE;
        return CDlgDiskManage::Run(nullptr, FALSE, &restarting) == IDOK && !restarting;
    }
    void RestartProgram() override {
        // The program's restart sets the restart flag before it closes the main window.
        if (g_pfnRestartProgram)
            g_pfnRestartProgram();
        else if (CWnd* main = UiApp().m_pMainWnd)
            main->SendMessage(WM_CLOSE, 0, 0);
    }
};

} // namespace

void SetProgramLiveServices() {
    // Static, because the live view keeps the bare pointer after this function returns. A caller
    // wanting other services with these bars must set m_pServices again afterwards.
    static CProgramLiveServices services;
    LiveApp().m_pServices = &services;
    SetPaneBarFactory([](CWnd* panel) -> IPaneButtonBar* { return new CPaneButtonBar(panel); });
}

void EndUnplayableClips() {
    if (theApp.m_SystemLocked)
        return;
    CLiveServices& services = LiveServices();
    // Empty pane slots, and panes whose bar is missing or of another class, are passed over.
    for (CDlgPrwPane* pane : LiveApp().m_pPrwPane)
        if (auto* bar = pane ? dynamic_cast<CPaneButtonBar*>(pane->Bar()) : nullptr)
            bar->EndUnplayableClip(services);
}

// Returns true only if a right differs from the stored copy; a new user name alone is copied but
// returns false.
bool SyncLiveRights() {
    LiveViewApp& app = LiveApp();
    // Set before the early return, so the live view learns of the lock even though its rights stay
    // as they were.
    app.m_bLocked = theApp.m_SystemLocked != 0;
    // The locked station keeps showing what it showed: rights change with the next login only.
    if (app.m_bLocked)
        return false;
    CLiveServices& services = LiveServices();
    bool changed = false;
    for (int d = 0; d < MAX_DEV_SLOTS; ++d) {
        const BYTE live = services.UserHasRight(LIVE_RIGHT_VIEW, d) ? 1 : 0;
        const BYTE record = services.UserHasRight(LIVE_RIGHT_RECORD, d) ? 1 : 0;
        const BYTE ptz = services.UserHasRight(LIVE_RIGHT_PTZ, d) ? 1 : 0;
        // The comparison must come before the three stores below, which overwrite the old values;
        // |= keeps a change found in an earlier slot.
        changed |= app.m_LiveRight[d] != live || app.m_RecSnapRight[d] != record || app.m_PtzRight[d] != ptz;
        app.m_LiveRight[d] = live;
        app.m_RecSnapRight[d] = record;
        app.m_PtzRight[d] = ptz;
    }
    const size_t n = strnlen(theApp.m_CurUserName, sizeof theApp.m_CurUserName - 1);
    // The zero test catches an old name that merely begins with the new one: going from "anna" to
    // "ann", n is 3 and the three bytes match, but m_CurUser[3] is still 'a'.
    if (std::memcmp(app.m_CurUser, theApp.m_CurUserName, n) != 0 || app.m_CurUser[n] != 0) {
        // Clearing the whole buffer first removes the old name's tail and leaves the copy
        // terminated, as at most size - 1 bytes are written.
        std::memset(app.m_CurUser, 0, sizeof app.m_CurUser);
        std::memcpy(app.m_CurUser, theApp.m_CurUserName, std::min(n, sizeof app.m_CurUser - 1));
    }
    return changed;
}
