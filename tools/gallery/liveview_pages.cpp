// The live view's widget pages of the gallery: the skinned message boxes and the exit-full-screen
// button, the pane button bar, the split-mode picker, the status strip, the snapshot notice and the
// camera and alarm-output trees.
#include "liveview_pages.h"
#include "toolkit_pages.h"

#include "liveview/widgets/alarmouttree.h"
#include "liveview/widgets/campane.h"
#include "liveview/widgets/cameratree.h"
#include "liveview/widgets/escfull.h"
#include "liveview/widgets/liveapp.h"
#include "liveview/widgets/msgboxex.h"
#include "liveview/widgets/nvrinfo.h"
#include "liveview/widgets/prwmode.h"
#include "liveview/widgets/prwtools.h"
#include "liveview/widgets/snapnotice.h"
#include "res/app_resources.h"

#include "platform/gui/resource.h"
#include "platform/win32/wininet.h"

namespace {

// The result of LoadString is not checked: an id without a string gives an empty text, which would
// show up as an empty box in the picture.
CString LoadText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// Three message boxes (a Yes/No warning, an OK/Cancel question and an information box) and the
// exit-full-screen button over a black full-screen stand-in, its pointer-over look shown.
bool SnapMessageBoxes(const char* path) {
    CLanguage language;
    // As usual with MFC, a frame window deletes its own object once its window is destroyed. It is
    // therefore created with new, and the DestroyWindow call at the end is what releases it.
    CFrameWnd* screen = new CFrameWnd;
    screen->Create(nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    struct Box {
        UINT text;
        UINT style;
        CPoint at;
    } boxes[] = {{4407, 0x80034, {20, 20}}, {1685, 0x80031, {20, 170}}, {1770, 0x80040, {20, 320}}};
    CDlgMsgBoxEx dialogs[3];
    // Style, text and button count are stored before Create, so they are already in place while
    // the dialog sets itself up. SWP_NOSIZE then keeps the size it got from its template and
    // changes the position only.
    for (int i = 0; i < 3; ++i) {
        dialogs[i].m_nStyle = boxes[i].style;
        dialogs[i].m_strText = LoadText(boxes[i].text);
        dialogs[i].m_bOneButton = MsgBoxExOneButton(boxes[i].style);
        dialogs[i].Create(IDD_MSGBOXEX, screen);
        dialogs[i].SetWindowPos(&CWnd::wndTop, boxes[i].at.x, boxes[i].at.y, 0, 0,
                                SWP_NOSIZE | SWP_SHOWWINDOW);
    }
    CDlgEscFull exits[2];
    for (int i = 0; i < 2; ++i) {
        exits[i].Create(IDD_ESCFULL, screen);
        // The two buttons land at x = 610 and x = 660. The pointer goes to the second one below,
        // so the picture shows the normal and the pointer-over look side by side.
        exits[i].SetWindowPos(&CWnd::wndTop, 660 + 50 * i - 50, 20, 34, 33, SWP_SHOWWINDOW);
    }
    // The windows have to be shown and laid out before the button's rectangle is read. The second
    // Pump, after the pointer move, lets the hover message arrive and repaint the button before
    // the picture is taken.
    Pump();
    CRect r;
    exits[1].m_btnExit.GetWindowRect(&r);
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // The pointer position belongs to the whole desktop and outlives this page, so it goes back to
    // the corner before the windows of the next page appear.
    gui::InjectMouseMove(0, 0);
    for (auto& d : dialogs)
        d.DestroyWindow();
    for (auto& e : exits)
        e.DestroyWindow();
    screen->DestroyWindow();
    Pump();
    return saved;
}

// The split-mode picker in its wide set (this desktop is wide) and in its 4:3 set, the third button
// of the first under the pointer.
bool SnapPrwMode(const char* path) {
    CLanguage language;
    CFrameWnd* owner = new CFrameWnd;
    owner->Create(nullptr, Text("Live view", "主控台"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                  CRect(0, 0, 760, 520));
    CDlgPrwMode pickers[2] = {CDlgPrwMode(owner), CDlgPrwMode(owner)};
    for (int i = 0; i < 2; ++i) {
        pickers[i].Create(IDD_PRWMODE, owner);
        // Both pickers are created alike. The second one is switched afterwards, and its layouts
        // and images have to be loaded again because they were chosen for the earlier value of
        // m_bWide.
        if (i == 1) {
            pickers[i].m_bWide = 0;
            pickers[i].LoadLayouts();
            pickers[i].SetImages();
        }
        pickers[i].SetWindowPos(&CWnd::wndTop, 60, 120 + 120 * i, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    }
    Pump();
    CRect r;
    // Rectangles from GetWindowRect are in screen coordinates, which is what InjectMouseMove is
    // given here; no client conversion is needed.
    pickers[0].m_btn[2].GetWindowRect(&r);
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    gui::InjectMouseMove(0, 0);
    for (auto& p : pickers)
        p.DestroyWindow();
    owner->DestroyWindow();
    Pump();
    return saved;
}

// The status strip across a main window at a fixed time, connected (LAN) or disconnected (the
// network text in its red phase), its button under the pointer.
COleDateTime StripTime() {
    // A constant time instead of the clock keeps the picture the same from run to run.
    return COleDateTime(2026, 12, 13, 9, 41, 27);
}
BOOL StripOnline(DWORD* flags) {
    *flags = INTERNET_CONNECTION_LAN;
    return TRUE;
}
BOOL StripOffline(DWORD* flags) {
    *flags = 0;
    return FALSE;
}

bool SnapStatusStrip(const char* path, bool online) {
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("Tavo-2000", "Tavo-2000 主窗口"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 760, 200));
    // The strip gets its clock and its connection test as functions, so both can be replaced here
    // without touching the real time or network.
    CDlgNVRInfomation strip(main, {StripTime, online ? StripOnline : StripOffline});
    strip.Create(IDD_NVRINFO, main);
    strip.Refresh();
    strip.SetWindowPos(nullptr, 0, 0, 740, 41, SWP_NOZORDER | SWP_SHOWWINDOW);
    strip.m_nBlink = 1; // the next paint is the red phase
    Pump();
    CRect r;
    strip.m_btnInfo.GetWindowRect(&r);
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    gui::InjectMouseMove(0, 0);
    strip.DestroyWindow();
    main->DestroyWindow();
    // The accessor returns a reference to shared state that outlives the strip. Without this
    // reset, the offline picture could leave its mark on the next strip.
    NetDisconnectedFlag() = 0;
    Pump();
    return saved;
}

// The snapshot notice slid in at the bottom right of the desktop: a saved picture, or the disk
// space warning.
bool SnapSnapshotNotice(const char* path, int result) {
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("Tavo-2000", "Tavo-2000 主窗口"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 760, 520));
    CSnapshotPorcess process;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // The target rectangle is 181 by 116 pixels and ends 4 pixels from the screen's edges. On a
    // 760 by 520 desktop it runs from (575, 400) to (756, 516).
    process.ShowSnapshotResultnew(CRect(width - 185, height - 120, width - 4, height - 4), LoadText(3331),
                                  result, "E:\\Snapshot\\Gate_20261213_094127(5821).jpg");
    // Pumps messages until the slide has passed the full notice height, or for five seconds at
    // most. The unsigned tick difference stays right even if the tick counter wraps during the
    // wait.
    for (DWORD start = GetTickCount();
         CNoticeWnd::ShownHeight() <= kNoticeHeight && GetTickCount() - start < 5000;) {
        Pump();
        Sleep(5);
    }
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // The notice may have closed by itself in the meantime, so both the object and its window
    // handle are checked before it is destroyed.
    if (process.m_pMsgWindow && process.m_pMsgWindow->GetSafeHwnd())
        process.m_pMsgWindow->DestroyWindow();
    // The shown height is shared between notices. If it kept its final value, the wait loop of the
    // next call would end at once and the picture would catch the notice before it had slid in.
    CNoticeWnd::ShownHeight() = 0;
    main->DestroyWindow();
    Pump();
    return saved;
}

// Pane button bars over four dark panes: a camera being watched (recording and zoom on), one whose
// user may not record or steer it, one playing a clip (paused, looping) and one without video, the
// pointer on the first bar's snapshot button.
class CGalleryRights : public CLiveServices {
public:
    // The first argument is ignored, so the answer depends on the right's number alone: number 2
    // is refused and the others are granted.
    BOOL UserHasRight(int, int number) override { return number != 2; }
    // Device 1 is the first bar, since SnapPaneBars numbers the devices from i + 1.
    BOOL IsManualRecording(int device) override { return device == 1; }
};

bool SnapPaneBars(const char* path) {
    CLanguage language;
    CGalleryRights rights;
    // The bars ask for rights through this global, so it has to be set before they are created. It
    // points at a local and is cleared again at the end.
    LiveApp().m_pServices = &rights;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("Live view", "主控台"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 760, 520));
    CBrush black(RGB(16, 16, 16));
    CStatic panes[4];
    CDlgCamPane bars[4];
    const char* names[4][2] = {{"Gate", "大门"}, {"Car park", "停车场"}, {"Lobby", "大厅"}, {"", ""}};
    for (int i = 0; i < 4; ++i) {
        // Places the panes in a two by two grid of 350 by 220 cells with a 10-pixel gap. For i = 3
        // the column and the row are both 1, which gives (380, 250) to (730, 470).
        const CRect pane(20 + (i % 2) * 360, 20 + (i / 2) * 230, 20 + (i % 2) * 360 + 350,
                         20 + (i / 2) * 230 + 220);
        // WS_CLIPSIBLINGS keeps the dark pane from painting over sibling windows that lie above it
        // in the same area.
        panes[i].Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_BLACKRECT, pane, main);
        bars[i].Create(IDD_CAMPANE, main);
        // The first three bars stand for devices 1 to 3. The fourth gets -1 and
        // UpdateButtons(FALSE), which is the state of a pane without video.
        bars[i].m_nDevice = i < 3 ? i + 1 : -1;
        bars[i].m_nChannel = 0;
        bars[i].m_strTitle = Text(names[i][0], names[i][1]);
        bars[i].UpdateButtons(i < 3);
        CRect bar;
        bars[i].GetWindowRect(&bar);
        // The bar takes the pane's width but keeps the height it was created with, which is why
        // its rectangle is read first.
        bars[i].SetWindowPos(&CWnd::wndTop, pane.left, pane.top, pane.Width(), bar.Height(), SWP_SHOWWINDOW);
    }
    bars[0].OnZoomToggle();
    // The third plays a clip: the second row, paused and looping.
    bars[2].SendMessage(WM_CLIP_FIRST_ROW);
    // The choice of row rests on the order of the control ids: ids from IDC_CLIP_PLAY upwards are
    // shown and lower ones hidden. A new button of the bar has to get an id on the proper side of
    // that limit.
    for (CButtonST& b : bars[2].m_btn)
        b.ShowWindow(b.GetDlgCtrlID() >= static_cast<int>(IDC_CLIP_PLAY) ? SW_SHOW : SW_HIDE);
    // The bar is first put into the playing state; pause and loop are then sent as ordinary button
    // clicks, so its own command handling brings the buttons into their look.
    bars[2].m_bPlayRow = bars[2].m_bPlaying = 1;
    bars[2].SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CLIP_PAUSE, BN_CLICKED));
    bars[2].SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CLIP_LOOP, BN_CLICKED));
    Pump();
    CRect r;
    bars[0].Button(IDC_CAMPANE_SNAPSHOT).GetWindowRect(&r);
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    gui::InjectMouseMove(0, 0);
    for (auto& b : bars)
        b.DestroyWindow();
    main->DestroyWindow();
    LiveApp().m_pServices = nullptr;
    Pump();
    return saved;
}

// The camera tree and the alarm-output tree of the live page side by side: streaming and offline
// network cameras with their record and alarm icons, a disabled camera, the analog branch and the
// preview groups; two outputs switched on.
class CGalleryCameras : public CCameraTreeSource, public CLiveServices, public CAlarmOutSource {
public:
    int AnalogChannels() override { return 2; }
    int IpChannels() override { return 5; }
    int GroupCount() override { return 2; }
    // Devices 0 to 4 are the network cameras and 5 and 6 the local ones, in step with IpChannels
    // and AnalogChannels above. A higher index returns the view as constructed, without marking it
    // used.
    CameraSlotView Slot(int device) override {
        static const char* names[7][2] = {{"Gate", "大门"},      {"Lobby", "大厅"}, {"Car park", "停车场"},
                                          {"Warehouse", "仓库"}, {"Roof", "屋顶"},  {"Cash desk", "收银台"},
                                          {"Back door", "后门"}};
        CameraSlotView v;
        if (device > 6)
            return v;
        v.used = TRUE;
        v.cameras = 1;
        v.name = Text(names[device][0], names[device][1]);
        // Device 2 is the offline camera and device 4 the disabled one. Alarm bits are set for
        // devices 1 and 3, each with a different bit, so the tree has two alarm states to draw.
        v.local = device >= 5;
        v.connected = device != 2;
        v.disabled = device == 4;
        v.recordOn = device <= 3;
        v.alarmBits = device == 1 ? 1 : device == 3 ? 2 : 0;
        return v;
    }
    GroupView Group(int index) override {
        // One group has its second flag set and the other has not, so both looks appear in the
        // tree. Indexes past GroupCount give an empty view.
        if (index == 0)
            return {TRUE, TRUE, Text("Entrances", "出入口")};
        if (index == 1)
            return {TRUE, FALSE, Text("Night", "夜间")};
        return {};
    }
    BOOL UserHasRight(int, int) override { return TRUE; }
    LONG RecordType(int device) override { return device == 0 ? 1 : device == 1 ? 2 : device == 3 ? 4 : 8; }
    BOOL Output(int index, CString* name) override {
        static const char* names[4][2] = {
            {"Siren", "警笛"}, {"Door lock", "门锁"}, {"Floodlight", "探照灯"}, {"Shutter", "卷帘门"}};
        // Past the fourth output the name is left untouched and FALSE comes back, so a caller may
        // read the name only after a TRUE.
        if (index >= 4)
            return FALSE;
        *name = Text(names[index][0], names[index][1]);
        return TRUE;
    }
    // Outputs report themselves as off here, so the two ticked ones in the picture come from
    // SnapTrees and not from this source.
    BOOL IsOn(int) override { return FALSE; }
    int SetAlarmOut(int, BOOL) override { return 1; }
};

bool SnapTrees(const char* path) {
    CLanguage language;
    CGalleryCameras cameras;
    // The same object serves as camera source, rights provider and alarm-output source. It has to
    // outlive both trees, which hold on to it after Init.
    LiveApp().m_pServices = &cameras;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("Live view", "主控台"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 760, 520));
    CCameraTree tree;
    tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_NOCOLUMNHEADER, CRect(20, 20, 230, 330), main,
                IDC_CAMERA_TREE);
    tree.Init(&cameras, nullptr);
    tree.RefreshStatus();
    tree.SelectNode(tree.FindCamera(1, 0));
    CAlarmOutTree outputs;
    outputs.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_CHECKBOXES | TVS_HASLINES | TVS_LINESATROOT |
                       TVS_HASBUTTONS,
                   CRect(260, 20, 470, 200), main, IDC_ALARMOUT_TREE);
    outputs.Init(&cameras);
    // Ticks outputs 0 and 2, the siren and the floodlight. The state image is set first and
    // OnSetAlarmOut is then called directly, because no real click takes place that would trigger
    // it.
    for (int i : {0, 2}) {
        outputs.SetItemStateEx(outputs.FindOutput(i), INDEXTOSTATEIMAGEMASK(TREE_CHECKED),
                               TVIS_STATEIMAGEMASK, TRUE);
        outputs.OnSetAlarmOut(i);
    }
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    tree.DestroyWindow();
    outputs.DestroyWindow();
    main->DestroyWindow();
    LiveApp().m_pServices = nullptr;
    Pump();
    return saved;
}

// The tool strip under a panel stand-in, twice: as it starts, and with manual recording of every
// channel, the sound and cycling on (pause enabled); the pointer on the layout button, whose
// picker is open above it.
class CStripPanel : public CPreviewPanelOps, public CLiveServices {
public:
    BOOL cycling = FALSE;
    CWnd* PanelWnd() override { return nullptr; }
    void StopAllPreview() override {}
    void StopCurrentPane() override {}
    BOOL IsCycling() override { return cycling; }
    BOOL IsCyclePaused() override { return FALSE; }
    void SetCyclePause(BOOL) override {}
    void StopCycle() override { cycling = FALSE; }
    // The assignment is also the result, so starting always succeeds whatever interval or mode is
    // passed.
    BOOL StartCycle(int) override { return cycling = TRUE; }
    void SetCurrentPaneSound(BOOL) override {}
    void ShowPanesRecording(BOOL) override {}
    BOOL RecordStoreOpen() override { return TRUE; }
    int ChannelCount() override { return 4; }
};

class CStripPage : public CWnd {
public:
    CBitmap strip;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Painting is handled completely here and does not reach the base class. The CPaintDC
        // validates the update region, without which WM_PAINT would keep coming back.
        if (message == WM_PAINT) {
            CPaintDC dc(this);
            CRect client;
            GetClientRect(&client);
            dc.FillSolidRect(&client, RGB(0x50, 0x50, 0x52));
            // The two 40-pixel bands have to match the rows in SnapToolStrip, whose buttons start
            // 4 pixels below 150 and 400.
            for (int y : {150, 400})
                DrawSkinBitmap(&dc, static_cast<HBITMAP>(strip.GetSafeHandle()),
                               CRect(0, y, client.right, y + 40));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

bool SnapToolStrip(const char* path) {
    CLanguage language;
    CStripPanel panel;
    LiveApp().m_pServices = &panel;
    // These switches live in the application object and survive the page, so they are set to a
    // known start here and put back at the end.
    LiveApp().m_bManualRecordAll = FALSE;
    LiveApp().m_bPreviewSound = FALSE;
    CStripPage page;
    // The bitmap is loaded before the window exists, because the window is created visible and may
    // be painted at once.
    page.strip.LoadBitmap(238);
    page.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 0, 0, 760, 520, nullptr, nullptr);
    CDlgPrwMode picker;
    picker.Create(IDD_PRWMODE, &page);
    CLiveToolStrip strips[2];
    // The order of this list is the order of the buttons from left to right.
    const UINT ids[] = {1124, 1125, 1130, 1127, 1131, 1167, 1128, 1126, 1129, 1164};
    for (int s = 0; s < 2; ++s) {
        CWnd holder;
        int x = 200;
        // The buttons start at y = 154 and y = 404; 32 pixels high, they sit centred in the
        // 40-pixel bands.
        const int y = (s == 0 ? 150 : 400) + 4;
        for (UINT id : ids) {
            // Hidden buttons are still created, so that the strip can bind them, but they use up
            // no width. The visible ones start at 200 and advance by 37; button 1131 at x = 348
            // adds no gap, so the narrow 1167 follows directly at 380 and 1128 at 405.
            const bool hidden = id == 1126 || id == 1129 || id == 1164;
            const int width = id == 1167 ? 20 : 32;
            ::CreateWindowEx(0, "BUTTON", "", WS_CHILD | (hidden ? 0 : WS_VISIBLE) | BS_OWNERDRAW, x,
                             id == 1167 ? y - 1 : y, width, 32, page.m_hWnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id + 100 * s)), nullptr, nullptr);
            if (!hidden)
                x += width + (id == 1131 ? 0 : 5);
        }
    }
    // Each strip binds its own row: the second row's ids are moved back for binding.
    for (int s = 0; s < 2; ++s) {
        // Both rows are children of one page, and a lookup by id finds one window per id. Row one
        // is bound as 1124 and so on, then moved up by 200; row two was created 100 higher and is
        // moved back to the freed ids before its own Attach.
        if (s == 1)
            for (UINT id : ids)
                ::SetWindowLongPtr(::GetDlgItem(page.m_hWnd, static_cast<int>(id + 100)), GWLP_ID,
                                   static_cast<LONG_PTR>(id));
        strips[s].Attach(&page, &picker, &panel);
        // The panel area is what lies above the strip: 150 pixels high for the first row and 400
        // for the second.
        strips[s].m_rcPanel = CRect(0, 0, 760, s == 0 ? 150 : 400);
        if (s == 0)
            for (UINT id : ids)
                ::SetWindowLongPtr(strips[0].Button(id).GetSafeHwnd(), GWLP_ID,
                                   static_cast<LONG_PTR>(id + 200));
    }
    // The commands go through the strip's own handler, so the application's switches and the
    // panel's cycling flag change as they would after clicks. InitButtons then brings the buttons
    // in line with that state.
    strips[1].OnCommand(IDC_TOOL_RECORD_ALL);
    strips[1].OnCommand(IDC_TOOL_SOUND);
    strips[1].OnCommand(IDC_TOOL_CYCLE);
    strips[1].InitButtons();
    // The picker is shared by both strips, so it is opened once, for the first strip, after the
    // second has had its commands.
    strips[0].OnCommand(IDC_TOOL_LAYOUT);
    Pump();
    CRect r;
    strips[0].Button(IDC_TOOL_LAYOUT).GetWindowRect(&r);
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    gui::InjectMouseMove(0, 0);
    picker.DestroyWindow();
    page.DestroyWindow();
    LiveApp().m_pServices = nullptr;
    LiveApp().m_bManualRecordAll = FALSE;
    LiveApp().m_bPreviewSound = FALSE;
    Pump();
    return saved;
}

} // namespace

int SnapLiveViewPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // The skin bitmaps are loaded once around the whole group, since its pages draw from the same
    // shared set. They are freed only after the last page has closed its windows.
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"liveview-message-boxes", SnapMessageBoxes},
            {"liveview-split-picker", SnapPrwMode},
            {"liveview-status-strip", [](const char* path) { return SnapStatusStrip(path, true); }},
            {"liveview-status-strip-offline", [](const char* path) { return SnapStatusStrip(path, false); }},
            {"liveview-snapshot-saved", [](const char* path) { return SnapSnapshotNotice(path, 0); }},
            {"liveview-snapshot-disk-low", [](const char* path) { return SnapSnapshotNotice(path, 2); }},
            {"liveview-pane-bars", SnapPaneBars},
            {"liveview-trees", SnapTrees},
            {"liveview-tool-strip", SnapToolStrip},
        });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
