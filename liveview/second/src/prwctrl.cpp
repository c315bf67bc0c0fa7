/*
 * Runs the second view's tool bar and the small volume panel inside it. A click reaches OnCommand,
 * which hands the id to DoCommand; from there it goes to the frame (popups, panes, cycling), to
 * the services or to the state shared through LiveApp(). The kBar table ties ids, pictures and
 * tips to the slots of m_btn, so handlers address a button by its id. Emergency, recording and
 * sound changes are passed to the live page through LivePageLink(), and MirrorPageButton brings
 * the page's pictures back here. The volume panel reads and writes the master volume through a
 * replaceable link.
 */
#include "liveview/second/prwctrl.h"

#include "audio/MasterVolume.h"
#include "liveview/panes/prw_pane.h"
#include "liveview/widgets/escfull.h"
#include "liveview/widgets/liveapp.h"
#include "liveview/widgets/prwtools.h"
#include "liveview/second/secview_frame.h"

namespace {

// Row i belongs to m_btn[i], because DoDataExchange and OnInitDialog walk both by the same index.
// The table needs a full kButtons rows: a shorter list would be filled with id 0, which DDX would
// then look for in the dialog.
struct BarLook {
    UINT id;
    UINT in, out;
    UINT tip; // 0: none
};
constexpr BarLook kBar[CDlgPrwCtrl::kButtons] = {
    {IDC_SEC_LAYOUT, 359, 360, 4740},     {IDC_SEC_STOP_ONE, 325, 332, 4743},
    {IDC_SEC_STOP_ALL, 331, 330, 4744},   {IDC_SEC_EMERGENCY, 757, 758, 4742},
    {IDC_SEC_RECORD_ALL, 327, 326, 4745}, {IDC_SEC_SOUND, 263, 262, 4746},
    {IDC_SEC_VOLUME, 136, 276, 4747},     {IDC_SEC_CYCLE, 328, 329, 4748},
    {IDC_SEC_PAUSE, 402, 401, 4749},      {IDC_SEC_CYCLE_MODE, 136, 276, 0},
};
constexpr COLORREF kKey = RGB(255, 255, 0);

CLivePageLink g_noPage;
// Not null at any time, since SetLivePageLink puts the default object back when given null;
// callers use the reference unchecked. The link is not owned, so whoever installs one keeps it
// alive until it is replaced.
CLivePageLink* g_page = &g_noPage;

CMasterVolumeLink g_defaultVolume;
CMasterVolumeLink* g_volume = &g_defaultVolume;

CWnd* MainWindow() {
    if (CWnd* main = UiApp().m_pMainWnd)
        return main;
    return AfxGetMainWnd();
}

// Gives null for an index outside the pane array, such as -1, and also for a slot without a pane,
// so one null test at the caller covers both.
CDlgPrwPane* PaneOf(LONG number) {
    return number >= 0 && number < LIVE_PANES ? LiveApp().m_pPrwPane[number] : nullptr;
}

} // namespace

CLivePageLink& LivePageLink() {
    return *g_page;
}
void SetLivePageLink(CLivePageLink* link) {
    g_page = link ? link : &g_noPage;
}

DWORD CMasterVolumeLink::GetVolume() {
    static CMasterVolume* master = new CMasterVolume; // lives to the end, like the application's
    const DWORD v = master->GetVolume();
    // A reading of -1 becomes 0. As a DWORD it would be 4294967295, and the division by 512 in
    // OnInitDialog would ask the slider for position 8388607.
    return v == static_cast<DWORD>(-1) ? 0 : v;
}
void CMasterVolumeLink::SetVolume(DWORD volume) {
    static CMasterVolume* master = new CMasterVolume;
    master->SetVolume(volume);
}
CMasterVolumeLink& SecondViewMasterVolume() {
    return *g_volume;
}
void SetSecondViewMasterVolume(CMasterVolumeLink* link) {
    g_volume = link ? link : &g_defaultVolume;
}

// Maps the slider's 0 to 128 onto 0 to 65535 in steps of 512: 64 gives 32768 and 127 gives 65024.
// The top end is a case of its own because 128 * 512 is 65536, one more than 16 bits hold.
// Negative positions count as 0.
DWORD VolumeOfSliderPos(int position) {
    if (position >= 128)
        return 65535;
    return position <= 0 ? 0 : static_cast<DWORD>(position) * 512;
}

// ---- the volume panel ----

BEGIN_MESSAGE_MAP(CDlgVolume, CDialog)
ON_WM_CTLCOLOR()
ON_WM_HSCROLL()
ON_MESSAGE(WM_SLIDER_MOVING, OnSliderMoving)
ON_MESSAGE(WM_SLIDER_MOVED, OnSliderMoved)
END_MESSAGE_MAP()

CDlgVolume::CDlgVolume(CWnd* parent) : CDialog(IDD_VOLUME, parent) {
    m_brBk.CreateSolidBrush(RGB(71, 72, 73));
}

BOOL CDlgVolume::OnInitDialog() {
    CDialog::OnInitDialog();
    // Subclassing comes first: it attaches m_slider to the dialog's control, and the calls below
    // need that window.
    m_slider.SubclassDlgItem(IDC_VOLUME_SLIDER, this);
    m_slider.SetChannelBitmaps(284, 896, FALSE, 0);
    m_slider.SetThumbBitmaps(285, 285, TRUE, RGB(255, 102, 255));
    m_slider.SetVertical(FALSE);
    m_slider.SetRange(0, 128, TRUE);
    m_slider.SetMarginLeft(5);
    m_slider.SetMarginTop(10);
    m_slider.SetShowFocus(FALSE);
    // The inverse of VolumeOfSliderPos, so a volume of 32768 puts the thumb at 64, the middle of
    // the range.
    m_slider.SetPos(static_cast<int>(SecondViewMasterVolume().GetVolume() / 512));
    return TRUE;
}

BOOL CDlgVolume::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// The one brush serves the dialog and its controls alike. It stays owned by m_brBk, so it has to
// live as long as the window does.
HBRUSH CDlgVolume::OnCtlColor(CDC*, CWnd*, UINT) {
    return static_cast<HBRUSH>(m_brBk.GetSafeHandle());
}

void CDlgVolume::OnHScroll(UINT, UINT, CScrollBar*) {
    // Only the bitmap slider sets the volume.
}

LRESULT CDlgVolume::OnSliderMoving(WPARAM id, LPARAM) {
    if (id == IDC_VOLUME_SLIDER)
        m_slider.SetPos(m_slider.GetPos()); // repaint only: the volume follows the release
    return 0;
}

LRESULT CDlgVolume::OnSliderMoved(WPARAM id, LPARAM) {
    if (id != IDC_VOLUME_SLIDER)
        return 0;
    const int position = m_slider.GetPos();
    SecondViewMasterVolume().SetVolume(VolumeOfSliderPos(position));
    // The page gets the slider position (0 to 128), not the volume value. The message is posted,
    // so this handler does not wait for the page.
    if (HWND page = LiveApp().m_hPage)
        ::PostMessage(page, WM_PAGE_VOLUME, static_cast<WPARAM>(position), 0);
    return 0;
}

// ---- the tool bar ----

BEGIN_MESSAGE_MAP(CDlgPrwCtrl, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_MESSAGE(WM_EMERGENCY_ENDED, OnEmergencyEnded)
END_MESSAGE_MAP()

CDlgPrwCtrl::CDlgPrwCtrl(CWnd* parent) : CDialog(IDD_PRWCTRL, parent) {}

// An id that is not in kBar falls back to the first button, so a wrong id changes the layout
// button instead of failing. Pass only ids from the table.
CButtonST& CDlgPrwCtrl::Button(UINT id) {
    for (int i = 0; i < kButtons; ++i)
        if (kBar[i].id == id)
            return m_btn[i];
    return m_btn[0];
}

// The frame given by SetFrame wins; otherwise the parent is tried. The result is null when the
// parent is of another type, which is why the handlers test it before use.
CSecViewFrame* CDlgPrwCtrl::Frame() const {
    if (m_pFrame)
        return m_pFrame;
    return dynamic_cast<CSecViewFrame*>(GetParent());
}

void CDlgPrwCtrl::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (int i = 0; i < kButtons; ++i)
        DDX_Control(dx, static_cast<int>(kBar[i].id), m_btn[i]);
}

void CDlgPrwCtrl::SetPictures(UINT id, UINT in, UINT out, COLORREF key) {
    CButtonST& button = Button(id);
    // Callers may change pictures before the bar's window exists; the request is then dropped, and
    // OnInitDialog sets the faces from kBar.
    if (!button.GetSafeHwnd())
        return;
    button.SetBitmapIds(static_cast<int>(in), key, static_cast<int>(out), key);
    button.Invalidate();
}

void CDlgPrwCtrl::SetTip(UINT id, UINT textId) {
    CString tip;
    tip.LoadString(textId);
    Button(id).SetTipText(tip);
}

BOOL CDlgPrwCtrl::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches m_btn to the controls. The loop below
    // relies on that.
    CDialog::OnInitDialog();
    if (m_bmpToolbar.LoadBitmap(IDB_SEC_TOOLBAR)) {
        BITMAP bm{};
        m_bmpToolbar.GetBitmap(&bm);
        m_nToolbarHeight = bm.bmHeight;
    }
    m_dlgVolume.Create(IDD_VOLUME, this);
    m_dlgVolume.ShowWindow(SW_SHOW);
    for (int i = 0; i < kButtons; ++i) {
        CButtonST& button = m_btn[i];
        button.SetDrawBorder(FALSE);
        button.SetFlatStyle(TRUE);
        button.SetTransparentBk();
        button.SetBitmapIds(static_cast<int>(kBar[i].in), kKey, static_cast<int>(kBar[i].out), kKey);
        button.SetTooltipPos(1);
        if (kBar[i].tip)
            SetTip(kBar[i].id, kBar[i].tip);
    }
    // The volume panel created above is laid out next to the sound button, over the place of this
    // one.
    Button(IDC_SEC_VOLUME).ShowWindow(SW_HIDE);
    // Sizes that arrived earlier were ignored by OnSize, so the layout is run by hand once the
    // flag is set.
    m_bInitDone = 1;
    CRect client;
    GetClientRect(&client);
    OnSize(0, client.Width(), client.Height());
    return TRUE;
}

BOOL CDlgPrwCtrl::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDlgPrwCtrl::OnSize(UINT, int cx, int cy) {
    Default();
    // Before initialisation the buttons have no windows to measure or move.
    if (!m_bInitDone || LiveApp().m_bExiting)
        return;
    CRect first;
    Button(IDC_SEC_LAYOUT).GetClientRect(&first);
    const int w = first.Width(), h = first.Height();
    // The layout button's size is taken for the whole row. With w = 40 and cx = 1000, x starts at
    // (1000 - 381) / 2 = 309; the next buttons go to 352, 395 and 438, the mode arrow to 478,
    // sound to 501 and volume to 541.
    int x = (cx - (9 * w + 21)) / 2;
    const int y = (cy - h) / 2;
    auto place = [&](UINT id, int left, int top, int width) {
        Button(id).SetWindowPos(nullptr, left, top, width, h, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (UINT id : {IDC_SEC_LAYOUT, IDC_SEC_STOP_ALL, IDC_SEC_RECORD_ALL}) {
        place(id, x, y, w);
        x += w + 3;
    }
    place(IDC_SEC_CYCLE, x, y, w);
    x += w;
    place(IDC_SEC_CYCLE_MODE, x, y - 1, 20);
    x += 23;
    place(IDC_SEC_SOUND, x, y, w);
    x += w;
    place(IDC_SEC_VOLUME, x, y, 20);
    if (m_dlgVolume.m_hWnd) {
        CRect sound;
        Button(IDC_SEC_SOUND).GetWindowRect(&sound);
        // GetWindowRect answers in screen coordinates, while a child window is placed in its
        // parent's client area. In the example above sound ends at 541, so the panel starts at
        // 540.
        ScreenToClient(&sound);
        m_dlgVolume.SetWindowPos(nullptr, sound.right - 1, sound.top + 1, 94, 29,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Invalidate();
}

// OnPaint covers the whole client area, so erasing first would only add flicker.
BOOL CDlgPrwCtrl::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CDlgPrwCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (!m_bmpToolbar.GetSafeHandle()) {
        dc.FillSolidRect(&client, RGB(74, 77, 80));
        return;
    }
    BITMAP bm{};
    m_bmpToolbar.GetBitmap(&bm);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* old = memory.SelectObject(&m_bmpToolbar);
    dc.StretchBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    // The bitmap is a member used again at the next paint, so it must leave the memory DC before
    // that DC is destroyed.
    memory.SelectObject(old);
}

BOOL CDlgPrwCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && DoCommand(LOWORD(wParam)))
        return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

// Returns TRUE for each id it knows, even if there was nothing to act on, such as no frame or no
// pane. FALSE lets OnCommand pass the message to the base class.
BOOL CDlgPrwCtrl::DoCommand(UINT id) {
    CSecViewFrame* frame = Frame();
    auto screenLeft = [&](UINT button) {
        CRect r;
        Button(button).GetWindowRect(&r);
        return static_cast<int>(r.left);
    };
    switch (id) {
    case IDC_SEC_LAYOUT:
        if (frame)
            frame->PlaceModePopup(screenLeft(IDC_SEC_LAYOUT));
        return TRUE;
    case IDC_SEC_VOLUME:
        if (frame)
            frame->PlaceVolumePopup(screenLeft(IDC_SEC_VOLUME));
        return TRUE;
    case IDC_SEC_STOP_ONE: {
        const LONG cur = LiveApp().m_nCurPane;
        // Current panes below PANEL_PANES are left alone by this button.
        if (CDlgPrwPane* pane = cur >= PANEL_PANES ? PaneOf(cur) : nullptr)
            pane->StopPreview(pane->m_nDevice, pane->m_nChannel);
        return TRUE;
    }
    case IDC_SEC_STOP_ALL:
        if (frame)
            frame->m_dlgPrwPanel.StopAllPreview();
        return TRUE;
    case IDC_SEC_EMERGENCY:
        Emergency();
        return TRUE;
    case IDC_SEC_RECORD_ALL:
        RecordAll();
        return TRUE;
    case IDC_SEC_SOUND:
        Sound();
        return TRUE;
    case IDC_SEC_CYCLE:
        Cycle();
        return TRUE;
    case IDC_SEC_PAUSE:
        // Pausing has a meaning only while the cycle runs; otherwise the click is taken and
        // ignored.
        if (frame && frame->m_dlgPrwPanel.IsCycling())
            frame->m_dlgPrwPanel.SetCyclePause(!frame->m_dlgPrwPanel.IsPaused());
        return TRUE;
    case IDC_SEC_CYCLE_MODE:
        CycleModeMenu();
        return TRUE;
    default:
        return FALSE;
    }
}

void CDlgPrwCtrl::Emergency() {
    CLiveServices& services = LiveServices();
    if (!services.RecordStoreOpen()) {
        AskForDiskManagement(FALSE);
        return;
    }
    if (services.ChannelCount() <= 0)
        return;
    if (CWnd* main = MainWindow())
        main->PostMessage(WM_COMMAND, ID_EMERGENCY_RECORD, 0);
    // The active faces appear at once, without waiting for the main window to handle the posted
    // command. OnEmergencyEnded puts this bar's normal faces back.
    SetPictures(IDC_SEC_EMERGENCY, 906, 905);
    LivePageLink().SetPageButtonPictures(IDC_TOOL_EMERGENCY, 906, 905);
}

LRESULT CDlgPrwCtrl::OnEmergencyEnded(WPARAM, LPARAM) {
    SetPictures(IDC_SEC_EMERGENCY, 757, 758);
    return 0;
}

void CDlgPrwCtrl::RecordAll() {
    CLiveServices& services = LiveServices();
    if (!services.RecordStoreOpen()) {
        AskForDiskManagement(TRUE);
        return;
    }
    LiveViewApp& app = LiveApp();
    // The shared flag flips only if there are channels. Without them the call at the end hands the
    // services the unchanged value.
    if (services.ChannelCount() > 0) {
        const BOOL on = !app.m_bManualRecordAll;
        app.m_bManualRecordAll = on;
        const UINT in = on ? 903 : 327, out = on ? 904 : 326;
        SetPictures(IDC_SEC_RECORD_ALL, in, out);
        LivePageLink().SetPageButtonPictures(IDC_TOOL_RECORD_ALL, in, out);
        // Only panes that have a device, have a bar and whose device the user may record get the
        // new face.
        for (CDlgPrwPane* pane : app.m_pPrwPane)
            if (pane && pane->m_nDevice >= 0 && pane->Bar() &&
                services.UserHasRight(LIVE_RIGHT_RECORD, static_cast<int>(pane->m_nDevice)))
                pane->Bar()->SetRecordFace(on);
    }
    services.SetManualRecordAll(app.m_bManualRecordAll);
}

void CDlgPrwCtrl::Sound() {
    LiveViewApp& app = LiveApp();
    // The setting is shared by the application and flips even without a current pane; only the
    // current pane's sound is opened or closed.
    const BOOL on = !app.m_bPreviewSound;
    app.m_bPreviewSound = on;
    if (CDlgPrwPane* pane = PaneOf(app.m_nCurPane)) {
        SetSoundButton(on);
        if (on)
            pane->OpenSound(pane->m_nDevice, pane->m_nChannel);
        else
            pane->CloseSound(pane->m_nDevice, pane->m_nChannel);
    }
    LivePageLink().SetPageButtonPictures(IDC_TOOL_SOUND, on ? 272 : 263, on ? 270 : 262);
    LivePageLink().SetSoundButton(on);
}

void CDlgPrwCtrl::SetSoundButton(BOOL on) {
    if (on)
        SetPictures(IDC_SEC_SOUND, 272, 270);
    else
        SetPictures(IDC_SEC_SOUND, 263, 262);
}

// Takes the page's button id and changes the matching button here. It does not call
// LivePageLink(), so a picture change from the page is not sent back to it. Other ids are ignored.
void CDlgPrwCtrl::MirrorPageButton(UINT pageButton, UINT in, UINT out) {
    switch (pageButton) {
    case IDC_TOOL_EMERGENCY:
        SetPictures(IDC_SEC_EMERGENCY, in, out);
        break;
    case IDC_TOOL_RECORD_ALL:
        SetPictures(IDC_SEC_RECORD_ALL, in, out);
        break;
    case IDC_TOOL_SOUND:
        SetPictures(IDC_SEC_SOUND, in, out);
        break;
    default:
        break;
    }
}

void CDlgPrwCtrl::Cycle() {
    CSecViewFrame* frame = Frame();
    if (!frame)
        return;
    CDlgPrwPanel& panel = frame->m_dlgPrwPanel;
    if (!panel.IsCycling())
        panel.StartCycle(m_nCycleMode);
    else
        panel.StopCycle();
}

void CDlgPrwCtrl::CycleModeMenu() {
    if (!Frame())
        return;
    CMenu menu;
    menu.CreatePopupMenu();
    CString byChannel, byGroup;
    byChannel.LoadString(4202);
    byGroup.LoadString(4203);
    menu.AppendMenu(MF_STRING | (m_nCycleMode == 0 ? MF_CHECKED : 0), ID_SEC_CYCLE_BY_CHANNEL, byChannel);
    // Cycling by group needs at least two groups to have something to switch between.
    menu.AppendMenu(MF_STRING | (m_nCycleMode == 1 ? MF_CHECKED : 0) |
                        (LiveServices().GroupCount() < 2 ? MF_GRAYED | MF_DISABLED : 0),
                    ID_SEC_CYCLE_BY_GROUP, byGroup);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // With TPM_RETURNCMD the call waits for the menu to close and returns the chosen id, or 0 if
    // it was dismissed. OnCycleModeChosen rejects 0.
    OnCycleModeChosen(
        static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, this)));
}

void CDlgPrwCtrl::OnCycleModeChosen(UINT command) {
    CSecViewFrame* frame = Frame();
    // A dismissed menu leaves the cycling as it was.
    if (!frame || (command != ID_SEC_CYCLE_BY_CHANNEL && command != ID_SEC_CYCLE_BY_GROUP))
        return;
    const int mode = command == ID_SEC_CYCLE_BY_GROUP ? 1 : 0;
    const bool changed = mode != m_nCycleMode;
    m_nCycleMode = mode;
    CDlgPrwPanel& panel = frame->m_dlgPrwPanel;
    // A new mode takes effect only through StartCycle, so a running cycle is stopped and started
    // again below. Choosing the current mode leaves a running cycle alone and starts a stopped
    // one.
    if (changed)
        panel.StopCycle();
    if (!panel.IsCycling())
        panel.StartCycle(m_nCycleMode);
    frame->UpdateCycleButtons();
}
