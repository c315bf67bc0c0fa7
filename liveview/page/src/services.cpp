// The program's side of the live view: the services the widgets call, the pane button bars joined to
// their panes, and the current user's rights copied into the live view.
#include "liveview/page/primview.h"

#include "liveview/widgets/campane.h"
#include "liveview/widgets/liveapp.h"
#include "liveview/panes/preview_play.h"

#include "engine/app_object.h"
#include "engine/store_clip.h"
#include "config/system/dialog_kit.h"
#include "config/system/disk_manage.h"
#include "config/system/user_manager.h"
#include "sdk/reelctl/reelctl.h"

#include <cstring>

namespace {

bool ValidDevice(int device) {
    return device >= 0 && device < MAX_DEV_SLOTS;
}

class CProgramLiveServices : public CLiveServices {
public:
    BOOL RecordStoreOpen() override { return theApp.m_sys.SysGetDiskClass() != nullptr; }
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
        return node >= 0 && LiveEngine().IsManualRecording(node);
    }
    int SetManualRecord(int device, BOOL on) override {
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
            count += d.IsUsed && !d.IsLocal ? 1 : 0;
        }
        return count;
    }
    int GroupCount() override { return static_cast<int>(theApp.m_GroupCount); }
    void SetManualRecordAll(BOOL on) override {
        for (int d = 0; d < MAX_DEV_SLOTS; ++d) {
            const NvrDevRecord slot = ConfigOwner().Device(d);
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

// A pane's button bar: the bar window over the selected pane, joined to its pane.
class CProgramPaneBar : public IPaneButtonBar, public CCamPaneHost {
public:
    explicit CProgramPaneBar(CWnd* panel) {
        m_bar.m_pHost = this;
        if (m_bar.Create(IDD_CAMPANE, panel))
            m_bar.ShowWindow(SW_HIDE);
    }
    ~CProgramPaneBar() override {
        if (m_bar.m_hWnd)
            m_bar.DestroyWindow();
    }
    // IPaneButtonBar
    CWnd* BarWnd() override { return &m_bar; }
    void SetPaneNumber(int pane) override { m_bar.m_nPane = pane; }
    void SetTitle(const char* title) override {
        m_bar.m_strTitle = title ? title : "";
        if (m_bar.m_hWnd)
            m_bar.Invalidate();
    }
    void SetCamera(LONG device, LONG channel) override {
        m_bar.m_nDevice = static_cast<int>(device);
        m_bar.m_nChannel = static_cast<int>(channel);
    }
    void UpdateButtons(BOOL showing) override { m_bar.UpdateButtons(showing); }
    void EnablePtzButton(BOOL enable) override { m_bar.EnablePtzButton(enable); }
    void EnableRecSnapButtons(BOOL enable) override { m_bar.EnableRecSnapButtons(enable); }
    void DisablePtz(BOOL disable) override { m_bar.DisablePtz(disable); }
    void SetRecordFace(BOOL recording) override {
        m_bar.m_bRecording = recording;
        CButtonST& button = m_bar.Button(IDC_CAMPANE_RECORD);
        if (!button.GetSafeHwnd())
            return;
        if (recording)
            button.SetBitmapIds(740, RGB(255, 255, 0), 740, RGB(255, 255, 0));
        else
            button.SetBitmapIds(742, RGB(255, 255, 0), 741, RGB(255, 255, 0));
        button.Invalidate();
    }
    void ResetZoomFace() override {
        m_bar.m_bZoom = 0;
        CButtonST& button = m_bar.Button(IDC_CAMPANE_ZOOM);
        if (button.GetSafeHwnd()) {
            button.SetBitmapIds(737, RGB(255, 255, 0), 736, RGB(255, 255, 0));
            button.Invalidate();
        }
    }
    // Ends the pane's instant playback when the user may not play its camera back; live video
    // comes back only when the user may watch it.
    void EndUnplayableClip(CLiveServices& services) {
        if (!m_bar.m_bPlayRow && !m_bar.m_bExtracting)
            return;
        const int d = m_bar.m_nDevice;
        if (d >= 0 && services.UserHasRight(LIVE_RIGHT_PLAYBACK, d))
            return;
        const bool watch = d >= 0 && services.UserHasRight(LIVE_RIGHT_VIEW, d) && LiveApp().MayWatch(d);
        m_bar.EndClip(watch ? TRUE : FALSE);
    }
    BOOL IsExtracting() override { return m_bar.m_bExtracting != 0; }
    BOOL IsClipOpen() override { return m_bar.m_bPlayRow; }
    void CancelExtract() override { m_bar.CancelExtraction(); }
    const char* ClipFile() override { return m_bar.m_strClipFile; }
    void ClearClipFile() override { m_bar.m_strClipFile.Empty(); }
    // CCamPaneHost
    CWnd* PaneWnd() override { return Pane(); }
    CWnd* VideoWnd() override { return Pane() ? &Pane()->Video() : nullptr; }
    void StopPreview(int device, int channel) override {
        if (CDlgPrwPane* p = Pane())
            p->StopPreview(device, channel);
    }
    BOOL IsCurrentPane() override { return m_bar.m_nPane == LiveApp().m_nCurPane; }
    BOOL OpenClip(LPCSTR path, CDlgCamPane*) override {
        CDlgPrwPane* p = Pane();
        CPreviewPlay* player = p ? p->Player() : nullptr;
        if (!player)
            return FALSE;
        // The clip plays on a file port of the pane's player, given back when the clip closes.
        if (player->m_nFilePort < 0 && !Reelix_GetPort(&player->m_nFilePort))
            return FALSE;
        return player->OpenFile(path);
    }

private:
    CDlgPrwPane* Pane() {
        const int n = m_bar.m_nPane;
        return n >= 0 && n < LIVE_PANES ? LiveApp().m_pPrwPane[n] : nullptr;
    }
    CDlgCamPane m_bar;
};

} // namespace

void SetProgramLiveServices() {
    static CProgramLiveServices services;
    LiveApp().m_pServices = &services;
    SetPaneBarFactory([](CWnd* panel) -> IPaneButtonBar* { return new CProgramPaneBar(panel); });
}

void EndUnplayableClips() {
    if (theApp.m_SystemLocked)
        return;
    CLiveServices& services = LiveServices();
    for (CDlgPrwPane* pane : LiveApp().m_pPrwPane)
        if (auto* bar = pane ? dynamic_cast<CProgramPaneBar*>(pane->Bar()) : nullptr)
            bar->EndUnplayableClip(services);
}

bool SyncLiveRights() {
    LiveViewApp& app = LiveApp();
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
        changed |= app.m_LiveRight[d] != live || app.m_RecSnapRight[d] != record || app.m_PtzRight[d] != ptz;
        app.m_LiveRight[d] = live;
        app.m_RecSnapRight[d] = record;
        app.m_PtzRight[d] = ptz;
    }
    const size_t n = strnlen(theApp.m_CurUserName, sizeof theApp.m_CurUserName - 1);
    if (std::memcmp(app.m_CurUser, theApp.m_CurUserName, n) != 0 || app.m_CurUser[n] != 0) {
        std::memset(app.m_CurUser, 0, sizeof app.m_CurUser);
        std::memcpy(app.m_CurUser, theApp.m_CurUserName, std::min(n, sizeof app.m_CurUser - 1));
    }
    return changed;
}
