// The live view page. Messages it takes besides the system's:
//
//   0x477/0x485/0x489 (group)       a preview group changed, was added, was deleted: camera tree
//   0x478 (picker button)           a layout was picked: the strip posts it to the panel
//   0x47B/0x47D (device, camera)    a camera was deleted, added: camera tree
//   0x4C8/0x66F (device)            a camera was renamed, disabled: camera tree
//   0x49E, 0x502, 0x69E             alarm outputs reconfigured, a box ticked, an output switched
//   0x500 (position)                the volume changed: the volume control follows
//   0x630                           emergency recording ended: the strip's button
//   0x28D6 (device, local)          the current pane changed: its camera is selected in the tree
//   0x480/0x481                     alarm begin and end: nothing to show here
//   WM_NOTIFY TIPN_DISPLAY (0x464)  the camera tree's tip is about to show: the row's name and place
#include "liveview/page/primview.h"

#include "liveview/widgets/escfull.h"
#include "liveview/widgets/liveapp.h"

#include "engine/app_object.h"
#include "ui/skinscroll.h"
#include "ui/toolkit.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kPageBack = RGB(0x50, 0x50, 0x52); // 0x525050 as a Windows colour value
constexpr COLORREF kTreeBack = RGB(0xB9, 0xB9, 0xBA); // 0xBAB9B9
// Goes with each header bitmap as its transparent colour, so the magenta parts of the picture let
// the page behind show through.
constexpr COLORREF kHeaderKey = RGB(0xE1, 0x00, 0xE1);
constexpr COLORREF kSectionBack = RGB(0x3C, 0x3C, 0x3E);

// Item values of the camera rows under a branch node.
std::vector<LONG> BranchItems(CCameraTree& tree, CTreeNode* branch) {
    std::vector<LONG> items;
    // Callers pass the tree's root pointers unchecked. A null root simply gives an empty list, as
    // does a branch without children.
    if (!branch)
        return items;
    for (POSITION pos = tree.GetChildHeadPos(branch); pos;) {
        // The call also moves pos on, so it has to run in each turn, even when the child is then
        // skipped for having no node info.
        CTreeNode* child = tree.GetNextChildNode(branch, pos);
        if (child && child->m_lpNodeInfo)
            items.push_back(static_cast<LONG>(child->m_lpNodeInfo->GetNodeId()));
    }
    return items;
}

// True for a pane that is really displaying the device. The window and showing checks come before
// the device number, so a number left in an idle pane does not count as a match. StopCameraInPanes
// compares HeldDevice instead, because it must also reach waiting panes.
bool PaneShows(const CDlgPrwPane* pane, int device) {
    return pane && pane->m_hWnd && pane->IsShowing() && pane->m_nDevice == device;
}

} // namespace

// One set of hooks for the whole program, made on the first call and handed out by reference, so a
// value set here is seen by the frame and the page alike. A hook left empty is legal: each use
// tests it first and then falls back to the built-in behaviour or does nothing.
LivePageHooks& PageHooks() {
    static LivePageHooks hooks;
    return hooks;
}

BEGIN_MESSAGE_MAP(CDlgPrimView, CDialog)
ON_WM_CTLCOLOR()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_MOVE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_PAGE_PICKER, OnPicker)
ON_MESSAGE(WM_PAGE_CURPANE, OnCurrentPane)
ON_MESSAGE(WM_PAGE_CAMERA_ADDED, OnCameraAdded)
ON_MESSAGE(WM_PAGE_CAMERA_DELETED, OnCameraDeleted)
ON_MESSAGE(WM_PAGE_CAMERA_RENAMED, OnCameraRenamed)
ON_MESSAGE(WM_PAGE_CAMERA_DISABLED, OnCameraDisabled)
ON_MESSAGE(WM_PAGE_GROUP_CHANGED, OnGroupChanged)
ON_MESSAGE(WM_PAGE_GROUP_ADDED, OnGroupAdded)
ON_MESSAGE(WM_PAGE_GROUP_DELETED, OnGroupDeleted)
ON_MESSAGE(WM_ALARMOUT_RECONFIGURED, OnAlarmOutReconfigured)
ON_MESSAGE(WM_PAGE_SET_ALARMOUT, OnSetAlarmOut)
ON_MESSAGE(WM_ALARMOUT_STATE, OnAlarmOutState)
ON_MESSAGE(WM_LIVEPAGE_VOLUME, OnVolume)
ON_MESSAGE(WM_EMERGENCY_ENDED, OnEmergencyEnded)
ON_MESSAGE(WM_CAMERA_STREAM, OnCameraStream) // the engine's notice, forwarded by the main frame
ON_MESSAGE(WM_PAGE_ALARM_BEGIN, OnAlarmKey)
ON_MESSAGE(WM_PAGE_ALARM_END, OnAlarmKey)
END_MESSAGE_MAP()

CDlgPrimView::CDlgPrimView() : CDialog(IDD_PRIMVIEW, nullptr) {
    // OnCtlColor hands out this brush for each background erase, so it has to live as long as the
    // page.
    m_brBk.CreateSolidBrush(kPageBack);
}

CDlgPrimView::~CDlgPrimView() {
    // OnDestroy clears the shared handle when the window goes first. This covers a page object
    // that goes while its window still exists, and it leaves the handle alone when it belongs to
    // another page.
    LiveViewApp& app = LiveApp();
    if (app.m_hPage && app.m_hPage == m_hWnd)
        app.m_hPage = nullptr;
}

void CDlgPrimView::DoDataExchange(CDataExchange* dx) {
    // CDialog::OnInitDialog reaches this through UpdateData, so the four header buttons have their
    // windows before the rest of OnInitDialog styles them.
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_HDR_CAMERA, m_btnCamera);
    DDX_Control(dx, IDC_HDR_ALARMOUT, m_btnAlarmOut);
    DDX_Control(dx, IDC_HDR_PTZ, m_btnPtz);
    DDX_Control(dx, IDC_HDR_VIDEOPARAM, m_btnVideoParam);
}

// Gives back the window a hook makes, or else the page's own dialog, created hidden. A hook that
// returns null falls through to the own dialog, and null comes back only when creating that fails
// too. The result may therefore be a different object from own, which is why layout and teardown
// work through m_pPtzPanel, m_pVolume and m_pVideoParam and not through the dialog members.
CWnd* CDlgPrimView::MakeSection(const std::function<CWnd*(CWnd*)>& hook, CDialog& own) {
    if (hook)
        if (CWnd* made = hook(this))
            return made;
    BOOL created = FALSE;
    // The address of own selects the way it is created: the floating panel has its own call, the
    // volume dialog its own template, and whatever else is passed gets the video parameter
    // template. A further kind of section needs a case here.
    if (&own == &m_dlgFloatPanel)
        created = m_dlgFloatPanel.CreatePanel(this);
    else
        created = own.Create(&own == &m_dlgVolume ? IDD_VOLUME : IDD_VIDEOPARAM, this);
    if (!created)
        return nullptr;
    own.ShowWindow(SW_HIDE);
    return &own;
}

BOOL CDlgPrimView::OnInitDialog() {
    CDialog::OnInitDialog();
    LiveViewApp& app = LiveApp();
    app.m_hPage = m_hWnd;
    if (!app.m_hMainWnd && UiApp().m_pMainWnd) // snapshots, full screen and cycling go there
        app.m_hMainWnd = UiApp().m_pMainWnd->GetSafeHwnd();
    CNotifyTreeCtrl::SetLiveViewPage(m_hWnd);
    const LivePageHooks& hooks = PageHooks();
    // Children: the panel, the PTZ panel, the picker (hidden), the volume control, the parameters.
    m_dlgPrwPanel.CreatePanel(this);
    // The PTZ panel matters beyond its own section: its client size is the measure for the column
    // and the other sections, and OnSize and LayoutSections return early as long as it has no
    // window.
    m_pPtzPanel = MakeSection(hooks.makePtzPanel, m_dlgFloatPanel);
    // The picker is made a child of the page: its choice comes to the page, and a click on it never
    // changes which window is active.
    m_dlgPrwMode.Create(IDD_PRWMODE, this);
    // Windows wants WS_POPUP cleared and WS_CHILD set before SetParent moves a pop-up under a
    // parent; SetParent does not change these styles itself.
    m_dlgPrwMode.ModifyStyle(WS_POPUP, WS_CHILD);
    m_dlgPrwMode.ModifyStyleEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 0);
    m_dlgPrwMode.SetParent(this);
    m_dlgPrwMode.ShowWindow(SW_HIDE);
    m_pVolume = MakeSection(hooks.makeVolume, m_dlgVolume);
    m_pVideoParam = MakeSection(hooks.makeVideoParam, m_dlgVideoParam);
    if (m_pVideoParam == &m_dlgVideoParam) // the panes tell it which camera to follow
        app.m_hParamPanel = m_dlgVideoParam.m_hWnd;
    SetLivePageLink(this);
    // The tool strip's background fixes its height.
    if (m_bmpToolbar.LoadBitmap(IDB_TOOL_STRIP)) {
        // If the bitmap fails to load or reports no height, m_nToolbarHeight keeps the value it
        // had, and the layout goes on with that.
        BITMAP info{};
        m_bmpToolbar.GetBitmap(&info);
        if (info.bmHeight > 0)
            m_nToolbarHeight = info.bmHeight;
    }
    // Every section content has the one section size (the PTZ panel's unless the hooks set one).
    CSize section = hooks.sectionSize;
    // A hook size counts only if both sides are positive. With sectionSize 0 x 0 and a PTZ panel
    // of 200 x 180, for example, the section becomes 200 x 180 and the video parameters are
    // resized to match.
    if ((section.cx <= 0 || section.cy <= 0) && m_pPtzPanel && m_pPtzPanel->m_hWnd) {
        CRect r;
        m_pPtzPanel->GetWindowRect(&r);
        section = r.Size();
    }
    for (CWnd* content : {m_pPtzPanel, m_pVideoParam})
        if (content && content->m_hWnd && section.cx > 0 && section.cy > 0)
            content->SetWindowPos(nullptr, 0, 0, section.cx, section.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    m_strip.Attach(this, &m_dlgPrwMode, this);
    for (CButtonST* header : {&m_btnCamera, &m_btnAlarmOut, &m_btnPtz, &m_btnVideoParam}) {
        header->SetDrawBorder(FALSE);
        header->SetFlatStyle(TRUE);
        header->SetTransparentBk();
        header->SetImageAlign(1);
        for (int state : {1, 3, 5})
            header->SetStateColor(state, RGB(255, 255, 255));
        header->SetTooltipPos(1);
    }
    // The camera header gets the lit pictures once and keeps them, since the camera tree is not a
    // section that opens and closes. The other three get theirs from SetHeaderPictures, which
    // shows them all unlit while no section is open.
    m_btnCamera.SetBitmapIds(IDB_HDR_HOVER, kHeaderKey, IDB_HDR_NORMAL, kHeaderKey);
    m_btnCamera.FitToImage();
    SetHeaderPictures();
    m_dlgPrwPanel.ShowWindow(SW_SHOW);
    // The camera tree in its skinned scroll frame.
    const HBITMAP scrollSkin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
    if (!m_gridCamera.Create(WS_CHILD | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER,
                             CRect(0, 0, 10, 10), this, IDC_CAMERA_TREE))
        return FALSE;
    m_gridCamera.SetBkColor(kTreeBack);
    // The scroll frame wraps the existing tree window, so it comes after Create. From here on it
    // is the frame that is moved and hidden, through CameraTreeFrame, and OnDestroy has to take it
    // off again.
    m_pGridScroll = SkinWndScrol(&m_gridCamera, scrollSkin);
    if (!m_gridCamera.Init(&m_cameraSource, this))
        return FALSE;
    m_gridCamera.ShowWindow(SW_SHOW);
    // The rich tip of the camera tree: one tool without a text, the text asked for on display.
    if (m_tooltip.Create(this)) {
        m_tooltip.SetToolBehaviour(TIP_REPEAT_SHOW);
        m_tooltip.SetNotify(TRUE);
        m_tooltip.AddTool(&m_gridCamera, "");
    }
    RegisterBranches();
    // The rights of the user now logged in, then the tree and panes follow them each second.
    SyncLiveRights();
    SetTimer(TIMER_PAGE_RIGHTS, 1000, nullptr);
    // The alarm-output tree, in its own scroll frame.
    if (m_treeAlarmOut.Create(WS_CHILD | TVS_CHECKBOXES | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS,
                              CRect(0, 0, 10, 10), this, IDC_ALARMOUT_TREE)) {
        m_treeAlarmOut.SetBkColor(kTreeBack);
        m_treeAlarmOut.Init(&m_alarmOutSource);
        m_treeAlarmOut.ShowWindow(SW_SHOW);
        m_pAlarmOutScroll = SkinWndScrol(&m_treeAlarmOut, scrollSkin);
        // Fills the tree for the first time; OnAlarmOutReconfigured repeats the same call when the
        // outputs change. The frame is hidden right after, as no section is open at the start.
        m_treeAlarmOut.BuildAlarmOutTree();
        AlarmOutFrame()->ShowWindow(SW_HIDE);
    }
    return TRUE;
}

// Lends the camera tree to the rest of the program through three callbacks. They read the root
// pointers at the time of the call, so a rebuilt tree is picked up. They also capture this page,
// so OnDestroy must clear them before the page goes.
void CDlgPrimView::RegisterBranches() {
    LiveViewApp& app = LiveApp();
    app.analogBranch = [this] { return BranchItems(m_gridCamera, m_gridCamera.m_pAnalogRoot); };
    app.ipBranch = [this] { return BranchItems(m_gridCamera, m_gridCamera.m_pIpRoot); };
    app.popQueuedCamera = [this] { return static_cast<LONG>(m_gridCamera.PopQueuedCamera()); };
}

void CDlgPrimView::OnDestroy() {
    // The order of the teardown matters: first the timer and the shared pointers, so nothing calls
    // into a half-closed page, then the child windows, then the scroll skins, and the base class
    // last.
    KillTimer(TIMER_PAGE_RIGHTS);
    LiveViewApp& app = LiveApp();
    app.analogBranch = nullptr;
    app.ipBranch = nullptr;
    app.popQueuedCamera = nullptr;
    if (app.m_hPage == m_hWnd)
        app.m_hPage = nullptr;
    // This has to come before the children are destroyed below: afterwards the parameter window's
    // m_hWnd is null and the comparison could no longer recognise the shared handle.
    if (m_pVideoParam && app.m_hParamPanel == m_pVideoParam->m_hWnd)
        app.m_hParamPanel = nullptr;
    if (&LivePageLink() == this)
        SetLivePageLink(nullptr);
    CNotifyTreeCtrl::SetLiveViewPage(nullptr);
    // Goes through the pointers, so windows made by hooks are closed as well. Only the windows are
    // destroyed here; the C++ objects are not deleted.
    for (CWnd* child : {static_cast<CWnd*>(&m_dlgPrwPanel), m_pVideoParam, m_pVolume,
                        static_cast<CWnd*>(&m_dlgPrwMode), m_pPtzPanel})
        if (child && child->m_hWnd)
            child->DestroyWindow();
    // The skin is removed while the tree window still exists, since the call works on that window.
    // The frame pointer is dropped in either case.
    if (m_pGridScroll && m_gridCamera.m_hWnd)
        UnSkinWndScrol(&m_gridCamera);
    m_pGridScroll = nullptr;
    if (m_pAlarmOutScroll && m_treeAlarmOut.m_hWnd)
        UnSkinWndScrol(&m_treeAlarmOut);
    m_pAlarmOutScroll = nullptr;
    if (m_tooltip.GetSafeHwnd())
        m_tooltip.DestroyWindow();
    CDialog::OnDestroy();
}

HBRUSH CDlgPrimView::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // Only the dialog's own background gets the brush; the controls keep their default colours.
    // Windows does not delete a brush returned here, so the same one serves each time.
    if (ctlColor == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_brBk.GetSafeHandle());
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CDlgPrimView::PreTranslateMessage(MSG* msg) {
    // The tip learns of mouse moves only through this relay, so it comes before the steps below
    // that may swallow a message.
    if (m_tooltip.GetSafeHwnd())
        m_tooltip.RelayEvent(msg);
    // The picker, a child of the page, is never deactivated as a pop-up is: it goes on Esc and on a
    // press anywhere else on the page (its own button's press toggles it, below).
    if (m_dlgPrwMode.m_hWnd && m_dlgPrwMode.IsWindowVisible() && !UiApp().m_bSysLock) {
        const bool press = msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN ||
                           msg->message == WM_MBUTTONDOWN;
        const bool esc = msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE;
        // A press on the layout button must not hide the picker here. The click that follows would
        // then find it hidden, and OpenPicker would open it again instead of closing it.
        const HWND layout = m_strip.Button(IDC_TOOL_LAYOUT).GetSafeHwnd();
        // Presses inside the picker are left alone, or a layout button would vanish before its
        // click. Hiding does not consume the message: the press still goes on to the window it was
        // meant for.
        if (esc || (press && msg->hwnd != layout && msg->hwnd != m_dlgPrwMode.m_hWnd &&
                    !::IsChild(m_dlgPrwMode.m_hWnd, msg->hwnd)))
            m_dlgPrwMode.ShowWindow(SW_HIDE);
    }
    // Comes after the picker check, so a key that is swallowed here can still close the picker
    // first.
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CDlgPrimView::OnCommand(WPARAM wParam, LPARAM lParam) {
    // BN_CLICKED is 0, the same high word a menu command carries, so menu ids pass through this
    // switch too. Ids that neither the page nor the strip takes go on to the base class.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_HDR_CAMERA:
            // The camera tree has no closed state, so a click on its header is taken and has no
            // effect.
            return TRUE;
        case IDC_HDR_ALARMOUT:
            ToggleSection(1);
            return TRUE;
        case IDC_HDR_PTZ:
            ToggleSection(2);
            return TRUE;
        case IDC_HDR_VIDEOPARAM:
            ToggleSection(3);
            return TRUE;
        case IDC_TOOL_LAYOUT:
            OpenPicker();
            return TRUE;
        default:
            if (m_strip.OnCommand(LOWORD(wParam)))
                return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgPrimView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
    // Several controls send notifications to the page; the code together with the sender's handle
    // makes sure that lParam really points to a TipDisplayNotify before it is cast.
    if (nm && nm->code == TIPN_DISPLAY && m_tooltip.GetSafeHwnd() && nm->hwndFrom == m_tooltip.m_hWnd) {
        auto* display = reinterpret_cast<TipDisplayNotify*>(lParam);
        // The proposed place arrives in screen coordinates and is converted to find the row. Over
        // a row both text and place are replaced; off the rows, where the row number is negative,
        // the text is emptied and the place stays as it was.
        if (display->hwndTool == m_gridCamera.GetSafeHwnd() && display->pt && display->ti) {
            // Over a row: its name (plain text, never markup) just below its label; elsewhere none.
            CPoint client = *display->pt;
            m_gridCamera.ScreenToClient(&client);
            const int row = m_gridCamera.TipRowAt(client);
            display->ti->html = row >= 0 ? CPPToolTip::Escape(m_gridCamera.RowTipText(row)) : CString();
            if (row >= 0)
                *display->pt = m_gridCamera.RowTipPlace(row);
        }
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

// ---- layout ----

void CDlgPrimView::OpenPicker() {
    // The layout button closes the picker it opened.
    if (m_dlgPrwMode.IsWindowVisible()) {
        m_dlgPrwMode.ShowWindow(SW_HIDE);
        return;
    }
    // Centred on the layout button's left edge, its bottom on the top of the tool strip.
    CRect button, picker;
    m_strip.Button(IDC_TOOL_LAYOUT).GetWindowRect(&button);
    ScreenToClient(&button);
    m_dlgPrwMode.GetWindowRect(&picker);
    // The picker is a child, so these are page coordinates. With the button's left edge at 400, a
    // picker of 200 x 150 and the panel's bottom at 600, it goes to 300, 450 and covers 300 to 500
    // across and 450 to 600 down.
    m_dlgPrwMode.SetWindowPos(&CWnd::wndTop, button.left - picker.Width() / 2,
                              m_rcPanel.bottom - picker.Height(), 0, 0, SWP_NOSIZE);
    m_dlgPrwMode.ShowWindow(SW_SHOW);
}

// Sections are numbered 1 for alarm outputs, 2 for PTZ and 3 for video parameters, with 0 for
// none. Asking for the open one closes it: with 2 open, a click on 2 gives 0 and a click on 3
// gives 3. All three flags are rewritten together, so at most one is set.
void CDlgPrimView::ToggleSection(int section) {
    const int open = OpenSection() == section ? 0 : section;
    m_bAlarmOutOpen = open == 1;
    m_bPtzOpen = open == 2;
    m_bVideoParamOpen = open == 3;
    SetHeaderPictures();
    LayoutSections();
}

void CDlgPrimView::SetHeaderPictures() {
    // Headers at or above the open section look lit; the others (all three when none is open) not.
    const int open = OpenSection();
    CButtonST* headers[3] = {&m_btnAlarmOut, &m_btnPtz, &m_btnVideoParam};
    // Index i stands for section i + 1, so the array must keep the order of the sections. With
    // section 2 open, the alarm-output and PTZ headers are lit and the video parameter header is
    // not.
    for (int i = 0; i < 3; ++i) {
        const bool lit = open != 0 && i + 1 <= open;
        if (!headers[i]->GetSafeHwnd())
            continue;
        if (lit)
            headers[i]->SetBitmapIds(IDB_HDR_HOVER, kHeaderKey, IDB_HDR_NORMAL, kHeaderKey);
        else
            headers[i]->SetBitmapIds(IDB_HDR_LOW_HOVER, kHeaderKey, IDB_HDR_LOW_NORMAL, kHeaderKey);
        headers[i]->FitToImage();
        headers[i]->Invalidate();
    }
}

void CDlgPrimView::LayoutSections() {
    CWnd* column = GetDlgItem(IDC_LEFT_COLUMN);
    // Without the PTZ panel there is no section size to work from, so everything stays where it
    // is.
    if (!column || !m_pPtzPanel || !m_pPtzPanel->m_hWnd)
        return;
    CRect box;
    column->GetWindowRect(&box);
    ScreenToClient(&box);
    CRect header, section;
    m_btnAlarmOut.GetWindowRect(&header);
    m_pPtzPanel->GetClientRect(&section);
    // Everything is stacked upwards from the column's bottom B, with headers of height H and
    // contents of height P. For B = 600, H = 20, P = 200 and section 2 open, the alarm-output
    // header is at 338, the PTZ header at 359, the PTZ panel at 378 and the video parameter header
    // at 580.
    const int B = box.bottom, H = header.Height(), W = header.Width();
    const int P = section.Height(), Q = section.Width();
    const int x = (box.Width() - W) / 2;
    const int open = OpenSection();
    // Whichever section is open takes the same height from the camera tree. The alarm-output
    // header lies above all three contents, so it moves up by p each time; the lower headers move
    // only for a section below them.
    const int p = open ? P : 0;
    const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    m_btnAlarmOut.SetWindowPos(nullptr, x, B - 3 * H - p - 2, 0, 0, flags);
    m_btnPtz.SetWindowPos(nullptr, x, B - 2 * H - (open >= 2 ? P : 0) - 1, 0, 0, flags);
    m_btnVideoParam.SetWindowPos(nullptr, x, B - H - (open == 3 ? P : 0), 0, 0, flags);
    CWnd* alarms = AlarmOutFrame();
    if (open == 1) {
        alarms->MoveWindow(x, B - 2 * H - P - 1, Q, P);
        alarms->ShowWindow(SW_SHOW);
        m_treeAlarmOut.ShowWindow(SW_SHOW);
    } else if (alarms->m_hWnd) {
        alarms->ShowWindow(SW_HIDE);
    }
    if (open == 2) {
        // The PTZ panel is moved but never resized here, as its size is what Q and P were read
        // from. The other two contents are stretched to Q x P.
        m_pPtzPanel->SetWindowPos(nullptr, x, B - H - P - 2, 0, 0, flags);
        m_pPtzPanel->ShowWindow(SW_SHOW);
    } else {
        m_pPtzPanel->ShowWindow(SW_HIDE);
    }
    if (m_pVideoParam && m_pVideoParam->m_hWnd) {
        if (open == 3) {
            m_pVideoParam->MoveWindow(x, B - P, Q, P);
            m_pVideoParam->ShowWindow(SW_SHOW);
        } else {
            m_pVideoParam->ShowWindow(SW_HIDE);
        }
    }
    CWnd* tree = CameraTreeFrame();
    // The tree gets what is left between the camera header and the alarm-output header. With the
    // numbers above that is 316 high from 21, ending at 337, one above the header at 338. In a
    // column too short for the open section the sum turns negative, and the clamp gives a tree of
    // height 0.
    tree->MoveWindow(x, H + 1, W, std::max(0, B - 4 * H - p - 4));
    tree->ShowWindow(SW_SHOW);
    m_gridCamera.ShowWindow(SW_SHOW);
}

void CDlgPrimView::ShowVolume(BOOL show) {
    if (!m_pVolume || !m_pVolume->m_hWnd)
        return;
    if (!show) {
        m_pVolume->ShowWindow(SW_HIDE);
        return;
    }
    // The place is taken from the sound button, so the button has to be in position first;
    // PlaceToolStrip therefore calls this last.
    CRect sound;
    m_strip.Button(IDC_TOOL_SOUND).GetWindowRect(&sound);
    ScreenToClient(&sound);
    m_pVolume->SetWindowPos(nullptr, sound.right - 1, sound.top + 1, 94, 29, SWP_NOZORDER | SWP_NOACTIVATE);
    m_pVolume->ShowWindow(SW_SHOW);
}

// Places the seven buttons and the volume control from m_rcPanel, which the caller must have set
// for the new size. It also runs in full screen, where the hidden buttons stay hidden because
// these flags do not show a window.
void CDlgPrimView::PlaceToolStrip() {
    const int w = m_nButtonWidth, h = m_nButtonHeight;
    const int S = 10 * w + 24;
    const int y = m_rcPanel.bottom + (m_nToolbarHeight - h) / 2;
    // Centres a span of S under the panel. With w = 40, S is 424; for a panel starting at 200 and
    // 800 wide, x is (400 + 800 - 424) / 2 = 388, so the span's middle is 600, the same as the
    // panel's.
    int x = (2 * m_rcPanel.left + m_rcPanel.Width() - S) / 2;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    m_strip.Button(IDC_TOOL_LAYOUT).SetWindowPos(nullptr, x, y, w, h, flags);
    x += w + 3;
    m_strip.Button(IDC_TOOL_FULLSCREEN).SetWindowPos(nullptr, x, y, w, h, flags);
    x += w + 5;
    m_strip.Button(IDC_TOOL_STOP_ALL).SetWindowPos(nullptr, x, y, w, h, flags);
    x += w + 5;
    m_strip.Button(IDC_TOOL_RECORD_ALL).SetWindowPos(nullptr, x, y, w, h, flags);
    x += w + 3;
    m_strip.Button(IDC_TOOL_CYCLE).SetWindowPos(nullptr, x, y, w, h, flags);
    x += w;
    // The mode button is only 20 wide, but x still moves on by a full w, so with w = 40 there are
    // 20 pixels free before the sound button.
    m_strip.Button(IDC_TOOL_CYCLE_MODE).SetWindowPos(nullptr, x, y - 1, 20, h, flags);
    x += w;
    m_strip.Button(IDC_TOOL_SOUND).SetWindowPos(nullptr, x, y, w, h, flags);
    m_strip.m_rcPanel = m_rcPanel;
    ShowVolume(!UiApp().m_bFullScreen);
}

void CDlgPrimView::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Size messages can arrive while the dialog is still being created, before the panels and
    // buttons it lays out exist, and also while the program is closing.
    if (LiveApp().m_bExiting || !m_pPtzPanel || !m_pPtzPanel->m_hWnd || !m_btnCamera.GetSafeHwnd())
        return;
    // The page follows the main frame's full-screen mode, which resizes the frame when it changes.
    const BOOL full = UiApp().m_bFullScreen;
    if (full != m_bLaidOutFull) {
        LayoutControls(full);
        return;
    }
    CRect client;
    GetClientRect(&client);
    // Reached when the size changes without a change of mode, so in full screen this only hides
    // the column again and refits the panel.
    if (full) {
        CameraTreeFrame()->ShowWindow(SW_HIDE);
        for (CWnd* w : {static_cast<CWnd*>(&m_btnCamera), static_cast<CWnd*>(&m_btnAlarmOut),
                        static_cast<CWnd*>(&m_btnPtz), static_cast<CWnd*>(&m_btnVideoParam), m_pPtzPanel,
                        m_pVideoParam})
            if (w && w->m_hWnd)
                w->ShowWindow(SW_HIDE);
        m_dlgPrwPanel.MoveWindow(&client);
        m_rcPanel = client;
    } else {
        CRect section, header;
        m_pPtzPanel->GetClientRect(&section);
        m_btnCamera.GetWindowRect(&header);
        // With a section 200 wide the column takes 0 to 206 and the panel starts at 207.
        // LayoutSections reads the column's rectangle back, so the column has to be moved before
        // that call.
        if (CWnd* column = GetDlgItem(IDC_LEFT_COLUMN))
            column->MoveWindow(client.left, client.top, section.Width() + 6, client.Height() - 2);
        m_btnCamera.SetWindowPos(nullptr, (section.Width() + 6 - header.Width()) / 2, client.top + 2, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        LayoutSections();
        m_rcPanel = client;
        m_rcPanel.left = section.Width() + 7;
        // Leaves the strip's height free below the panel. In a client area 600 high with a strip
        // of 50, the panel ends at 549. OnPaint, OpenPicker and PlaceToolStrip all measure from
        // this edge.
        m_rcPanel.bottom = client.bottom - m_nToolbarHeight - 1;
        m_dlgPrwPanel.MoveWindow(&m_rcPanel);
    }
    PlaceToolStrip();
    Invalidate();
}

void CDlgPrimView::LayoutControls(BOOL full) {
    // Set before anything else, because the normal branch below calls OnSize: with the flag
    // already equal to the mode, OnSize does the layout itself and does not call back here.
    m_bLaidOutFull = full;
    LiveViewApp& app = LiveApp();
    app.m_bFullScreen = full;
    CDlgPrwPane* current =
        app.m_nCurPane >= 0 && app.m_nCurPane < PANEL_PANES ? app.m_pPrwPane[app.m_nCurPane] : nullptr;
    // The bar is a window of its own lying over the pane. It is hidden while the panel is
    // rearranged and comes back at the end only if the pane is still showing. A current pane on
    // the second monitor is outside PANEL_PANES and is left alone.
    CWnd* bar = current && current->Bar() ? current->Bar()->BarWnd() : nullptr;
    if (bar && bar->m_hWnd)
        bar->ShowWindow(SW_HIDE);
    const UINT tools[] = {IDC_TOOL_LAYOUT, IDC_TOOL_FULLSCREEN, IDC_TOOL_STOP_ALL, IDC_TOOL_RECORD_ALL,
                          IDC_TOOL_CYCLE,  IDC_TOOL_CYCLE_MODE, IDC_TOOL_SOUND};
    CRect client;
    GetClientRect(&client);
    if (full) {
        m_dlgPrwPanel.MoveWindow(&client);
        m_rcPanel = client;
        CameraTreeFrame()->ShowWindow(SW_HIDE);
        AlarmOutFrame()->ShowWindow(SW_HIDE);
        for (CWnd* w : {m_pPtzPanel, m_pVideoParam, static_cast<CWnd*>(&m_btnCamera),
                        static_cast<CWnd*>(&m_btnAlarmOut), static_cast<CWnd*>(&m_btnPtz),
                        static_cast<CWnd*>(&m_btnVideoParam)})
            if (w && w->m_hWnd)
                w->ShowWindow(SW_HIDE);
        for (UINT id : tools)
            m_strip.Button(id).ShowWindow(SW_HIDE);
        ShowVolume(FALSE);
    } else {
        for (UINT id : tools)
            m_strip.Button(id).ShowWindow(SW_SHOW);
        // Only the headers are shown here. Which section content appears is decided by
        // LayoutSections, so a section that was open before full screen opens again.
        for (CButtonST* h : {&m_btnCamera, &m_btnAlarmOut, &m_btnPtz, &m_btnVideoParam})
            h->ShowWindow(SW_SHOW);
        // The normal arrangement as a size change places it (column, sections, panel, strip).
        OnSize(SIZE_RESTORED, client.Width(), client.Height());
    }
    if (bar && bar->m_hWnd && current->IsShowing())
        bar->ShowWindow(SW_SHOW);
    m_dlgPrwPanel.Invalidate();
    Invalidate();
}

void CDlgPrimView::OnPaint() {
    CPaintDC dc(this);
    // In full screen the panel covers the whole client area, so neither the strip nor the column
    // frame is drawn.
    if (!UiApp().m_bFullScreen) {
        CRect strip(m_rcPanel.left, m_rcPanel.bottom, m_rcPanel.right, m_rcPanel.bottom + m_nToolbarHeight);
        DrawSkinBitmap(&dc, static_cast<HBITMAP>(m_bmpToolbar.GetSafeHandle()), strip);
        if (CWnd* column = GetDlgItem(IDC_LEFT_COLUMN)) {
            CRect box;
            column->GetWindowRect(&box);
            ScreenToClient(&box);
            struct Ring {
                int inflate;
                COLORREF pen, brush;
            };
            // Drawn outermost last, so each ring frames the one inside it.
            const Ring rings[] = {{0, RGB(0xBE, 0xBE, 0xBE), RGB(0xBE, 0xBE, 0xBE)},
                                  {2, RGB(0x5F, 0x5F, 0x5F), RGB(0xA8, 0xA8, 0xA8)},
                                  {4, RGB(0xBC, 0xBC, 0xBC), RGB(0xA8, 0xA8, 0xA8)}};
            for (const Ring& ring : rings) {
                CRect r = box;
                r.InflateRect(ring.inflate, ring.inflate);
                CPen pen(PS_SOLID, 1, ring.pen);
                CBrush brush(ring.brush);
                // The old pen and brush go back into the DC before the new ones leave scope,
                // because GDI cannot delete an object that is still selected.
                CPen* oldPen = dc.SelectObject(&pen);
                CBrush* oldBrush = dc.SelectObject(&brush);
                dc.Rectangle(&r);
                dc.SelectObject(oldPen);
                dc.SelectObject(oldBrush);
            }
        }
    }
    // Makes the tree paint its pending area at once, right after the column behind it was drawn,
    // instead of waiting for its own paint message.
    if (m_gridCamera.m_hWnd)
        m_gridCamera.UpdateWindow();
}

void CDlgPrimView::OnMove(int x, int y) {
    CDialog::OnMove(x, y);
    // A child window gets no WM_MOVE when only its parent moves, so the news is handed down: the
    // frame posts it to the page and the page to the panel. The coordinates are sent as 0, so a
    // receiver has to read its own position.
    if (!LiveApp().m_bExiting && m_dlgPrwPanel.m_hWnd)
        m_dlgPrwPanel.PostMessage(WM_MOVE, 0, 0);
}

void CDlgPrimView::OnTimer(UINT_PTR id) {
    if (id == TIMER_PAGE_RIGHTS) {
        // While the program closes, the tick does nothing, so no rights are applied and no pane is
        // touched any more.
        if (LiveApp().m_bExiting)
            return;
        if (SyncLiveRights())
            OnRightsChanged();
        RaiseCurrentBar();
        // The strip's cycle and pause buttons follow the panel's cycling.
        const int cycling = (m_dlgPrwPanel.IsCycling() ? 1 : 0) | (m_dlgPrwPanel.IsPaused() ? 2 : 0);
        // Bit 1 stands for cycling and bit 2 for paused, so a paused cycle gives 3 when both
        // report true. The buttons are set up again only when this value changes, not on each
        // tick.
        if (cycling != m_nCycleShown) {
            m_nCycleShown = cycling;
            m_strip.InitButtons();
        }
        const CString status = StatusLine();
        // The line is written only when it differs from the last one, so a page at rest adds
        // nothing to the output although it is checked every second. The tree line below works the
        // same way.
        if (status != m_strStatus) {
            m_strStatus = status;
            std::fprintf(stderr, "Tavo-2000: %s\n", status.GetString());
        }
        const CString tree = TreeLine();
        if (tree != m_strTree) {
            m_strTree = tree;
            std::fprintf(stderr, "Tavo-2000: %s\n", tree.GetString());
        }
        return;
    }
    CDialog::OnTimer(id);
}

// Runs after SyncLiveRights has reported a change, either from the timer here or from the frame's
// OnEnable. The page's own panel and the tree apply the rights themselves; the panes from
// PANEL_PANES on are handled one by one.
void CDlgPrimView::OnRightsChanged() {
    m_dlgPrwPanel.ApplyRights();
    m_gridCamera.ApplyRightsToTree();
    // The second monitor's panes follow the same rights.
    LiveViewApp& app = LiveApp();
    for (int i = PANEL_PANES; i < LIVE_PANES; ++i)
        if (CDlgPrwPane* p = app.m_pPrwPane[i]; p && p->IsShowing() && !app.MayWatch(p->m_nDevice))
            p->StopPreview(p->m_nDevice, p->m_nChannel);
}

CString CDlgPrimView::StatusLine() {
    int listed = 0, online = 0, recording = 0, manual = 0;
    for (CTreeNode* branch : {m_gridCamera.m_pAnalogRoot, m_gridCamera.m_pIpRoot}) {
        for (LONG item : BranchItems(m_gridCamera, branch)) {
            // The device number sits in the second byte of the item value: 0x0503, for example,
            // gives device 5. The mask keeps d within 0 to 255 for the lookups that follow.
            const int d = (item >> 8) & 0xFF;
            ++listed;
            online += m_gridCamera.m_online[d] == 1;
            recording += m_gridCamera.m_recordIcon[d] == 1;
            // Counts a part of the recording cameras, those whose type has the bit of value 4, so
            // it can never exceed the recording count.
            manual += m_gridCamera.m_recordIcon[d] == 1 && (m_gridCamera.m_recordType[d] & 4) != 0;
        }
    }
    int showing = 0, clips = 0;
    for (LONG i = 0; i < m_dlgPrwPanel.WindowCount(); ++i) {
        CDlgPrwPane& pane = m_dlgPrwPanel.Pane(static_cast<int>(i));
        showing += pane.IsShowing();
        // A pane may have no bar, so that is tested first; such a pane adds 0.
        clips += pane.Bar() && pane.Bar()->IsClipOpen();
    }
    CString line;
    line.Format(
        "live view: %d cameras listed, %d online, %d recording (%d by hand); %ld panes%s, %d showing, "
        "%d playing a clip; full screen %s; record all %s",
        listed, online, recording, manual, static_cast<long>(m_dlgPrwPanel.WindowCount()),
        m_dlgPrwPanel.IsFullSize() ? " (one at full size)" : "", showing, clips,
        m_bLaidOutFull ? "on" : "off", LiveApp().m_bManualRecordAll ? "on" : "off");
    return line;
}

CString CDlgPrimView::TreeLine() {
    CString line = "live tree:";
    for (int row = 0; row < m_gridCamera.GetItemCount(); ++row) {
        const CTreeNode* node = m_gridCamera.GetNodeAt(row);
        // A row without node info still gets its separator, so the number of entries matches the
        // number of rows in the tree.
        line += row ? " | " : " ";
        if (node && node->m_lpNodeInfo)
            line += node->m_lpNodeInfo->GetItemText();
    }
    line += "; alarm outputs:";
    int shown = 0;
    // Without a root the loop does not run and the list stays empty. Only the direct children of
    // the root are listed, not what may lie below them.
    for (HTREEITEM item = m_treeAlarmOut.m_hRoot ? m_treeAlarmOut.GetChildItem(m_treeAlarmOut.m_hRoot)
                                                 : nullptr;
         item; item = m_treeAlarmOut.GetNextSiblingItem(item))
        line += (shown++ ? " | " : " ") + m_treeAlarmOut.GetItemText(item);
    return line;
}

// ---- messages ----

LRESULT CDlgPrimView::OnPicker(WPARAM index, LPARAM) {
    // The choice can come from the picker itself or from the frame's OnSplit, which posts the same
    // message; hiding the picker is harmless if it was not open.
    m_dlgPrwMode.ShowWindow(SW_HIDE);
    m_strip.OnPickerChoice(static_cast<int>(index));
    return 0;
}

LRESULT CDlgPrimView::OnCurrentPane(WPARAM device, LPARAM local) {
    m_gridCamera.OnSelectCurrentCamera(static_cast<int>(device), static_cast<BOOL>(local));
    RaiseCurrentBar();
    return 0;
}

void CDlgPrimView::RaiseCurrentBar() {
    // The current pane's bar lies over its pane; a pane that was moved or shown again may have come
    // above it.
    const LONG cur = LiveApp().m_nCurPane;
    CDlgPrwPane* pane = cur >= 0 && cur < PANEL_PANES ? LiveApp().m_pPrwPane[cur] : nullptr;
    CWnd* bar = pane && pane->Bar() ? pane->Bar()->BarWnd() : nullptr;
    // Only a bar that is already visible is raised, so this never brings back one that was hidden
    // on purpose. SWP_NOACTIVATE keeps the focus where it is, which matters as the timer does this
    // every second.
    if (bar && bar->m_hWnd && bar->IsWindowVisible())
        bar->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT CDlgPrimView::OnCameraAdded(WPARAM device, LPARAM camera) {
    m_gridCamera.AddCamera(static_cast<int>(device), static_cast<int>(camera));
    return 0;
}

LRESULT CDlgPrimView::OnCameraDeleted(WPARAM device, LPARAM camera) {
    m_gridCamera.DeleteCamera(static_cast<int>(device), static_cast<int>(camera));
    return 0;
}

LRESULT CDlgPrimView::OnCameraRenamed(WPARAM device, LPARAM) {
    return m_gridCamera.OnCameraRenamed(static_cast<int>(device));
}

LRESULT CDlgPrimView::OnCameraDisabled(WPARAM device, LPARAM) {
    m_gridCamera.OnCameraDisabled(static_cast<int>(device));
    return 0;
}

LRESULT CDlgPrimView::OnGroupChanged(WPARAM group, LPARAM) {
    return m_gridCamera.OnAddCameraToView(static_cast<int>(group));
}

LRESULT CDlgPrimView::OnGroupAdded(WPARAM group, LPARAM) {
    return m_gridCamera.OnSetGroup_NewGroup(static_cast<int>(group));
}

LRESULT CDlgPrimView::OnGroupDeleted(WPARAM group, LPARAM) {
    return m_gridCamera.OnDeleteGroup(static_cast<int>(group));
}

LRESULT CDlgPrimView::OnAlarmOutReconfigured(WPARAM, LPARAM) {
    m_treeAlarmOut.BuildAlarmOutTree();
    return 0;
}

LRESULT CDlgPrimView::OnSetAlarmOut(WPARAM data, LPARAM) {
    return m_treeAlarmOut.OnSetAlarmOut(static_cast<int>(data));
}

LRESULT CDlgPrimView::OnAlarmOutState(WPARAM index, LPARAM state) {
    return m_treeAlarmOut.OnAlarmOutState(static_cast<int>(index), static_cast<int>(state));
}

LRESULT CDlgPrimView::OnVolume(WPARAM position, LPARAM) {
    // The volume control of another view moved: this one shows the same position.
    if (m_pVolume && m_pVolume->m_hWnd)
        m_pVolume->SendMessage(WM_LIVEPAGE_VOLUME, position, 1);
    if (PageHooks().volumeChanged)
        PageHooks().volumeChanged(static_cast<int>(position));
    return 0;
}

void CDlgPrimView::MirrorToSecondView(UINT command, UINT in, UINT out) {
    if (PageHooks().mirrorToSecondView)
        PageHooks().mirrorToSecondView(command, in, out);
}

void CDlgPrimView::SetPageButtonPictures(UINT pageButton, UINT in, UINT out) {
    CButtonST& button = m_strip.Button(pageButton);
    if (!button.GetSafeHwnd())
        return;
    // As a colour value 0xFFFF is yellow, red and green at 255 with blue at 0; it goes with both
    // pictures as their transparent colour.
    button.SetBitmapIds(static_cast<int>(in), 0xFFFF, static_cast<int>(out), 0xFFFF);
    button.Invalidate();
}

LRESULT CDlgPrimView::OnEmergencyEnded(WPARAM, LPARAM) {
    m_strip.OnEmergencyEnded();
    return 0;
}

LRESULT CDlgPrimView::OnCameraStream(WPARAM device, LPARAM connected) {
    PanesOnCameraStream(static_cast<LONG>(device), connected != 0);
    return 0;
}

LRESULT CDlgPrimView::OnAlarmKey(WPARAM, LPARAM) {
    return 0;
}

// ---- the tree's and the strip's view of the panels ----

void CDlgPrimView::PostToPanel(BOOL second, UINT message, WPARAM wParam, LPARAM lParam) {
    // The page's own panel is addressed directly. The second monitor's panel has no member here,
    // so it has to be found through its panes.
    if (!second) {
        if (m_dlgPrwPanel.m_hWnd)
            m_dlgPrwPanel.PostMessage(message, wParam, lParam);
        return;
    }
    // The second monitor's panel is the parent of its panes 64..127.
    for (int i = PANEL_PANES; i < LIVE_PANES; ++i)
        if (CDlgPrwPane* p = LiveApp().m_pPrwPane[i]; p && p->PanelWnd() && p->PanelWnd()->m_hWnd) {
            // Stops at the first pane that has a panel window, so the panel gets the message once
            // and not once per pane. If there is none, the message is dropped.
            p->PanelWnd()->PostMessage(message, wParam, lParam);
            return;
        }
}

// Goes through the panes of both monitors and matches by device alone; the camera number is not
// used. Each pane is stopped with its own stored device and channel.
void CDlgPrimView::StopCameraInPanes(int device, int) {
    // A pane waiting for the camera lets it go as well.
    for (CDlgPrwPane* p : LiveApp().m_pPrwPane)
        if (p && p->m_hWnd && p->HeldDevice() == device)
            p->StopPreview(p->m_nDevice, p->m_nChannel);
}

void CDlgPrimView::RenameInPanes(int device, int, const CString& name) {
    for (CDlgPrwPane* p : LiveApp().m_pPrwPane)
        if (PaneShows(p, device))
            p->SetTitle(name);
}

// Looks only at the page's own panel, so a camera that is open just on the second monitor does not
// count as shown.
BOOL CDlgPrimView::IsShown(int device, int) {
    return m_dlgPrwPanel.LayoutShows(device);
}

// If the page's panel shows the camera, it is stopped in every pane that holds it, the second
// monitor's included. Otherwise it starts in the current pane, which may be on either monitor;
// with no current pane nothing happens.
void CDlgPrimView::TogglePreview(int device, int camera) {
    if (IsShown(device, camera)) {
        StopCameraInPanes(device, camera);
        return;
    }
    const LONG cur = LiveApp().m_nCurPane;
    if (cur >= 0 && cur < LIVE_PANES)
        if (CDlgPrwPane* p = LiveApp().m_pPrwPane[cur])
            p->StartPreview(device, camera);
}

void CDlgPrimView::RemoveFromGroups(int device) {
    for (PrwGroupSlot& group : theApp.m_PrwGroup) {
        if (!group.Used || !group.HasCameras)
            continue;
        // Held only while the slots of this one group are changed, so a group is never seen half
        // cleared by code that takes the same lock.
        group.Lock.Enter();
        // The loop does not stop at the first match, since a camera may fill several slots. The
        // others keep their places: taking 5 out of 5, 7, 5 leaves -1, 7, -1.
        for (LONG& w : group.Wnd)
            if (w == device)
                w = -1;
        group.Lock.Leave();
    }
}

// Takes the first pane of the current layout that shows nothing and returns whether the preview
// started there. A failed start is not tried again in the next free pane, and a full layout gives
// FALSE.
BOOL CDlgPrimView::StartInFreePane(int device) {
    for (LONG i = 0; i < m_dlgPrwPanel.WindowCount(); ++i) {
        CDlgPrwPane& p = m_dlgPrwPanel.Pane(static_cast<int>(i));
        if (!p.IsShowing())
            return p.StartPreview(device, 0) != 0;
    }
    return FALSE;
}

// Limited to the page's own panes: if the current pane is on the second monitor, nothing is
// stopped.
void CDlgPrimView::StopCurrentPane() {
    const LONG cur = LiveApp().m_nCurPane;
    if (cur >= 0 && cur < PANEL_PANES)
        if (CDlgPrwPane* p = LiveApp().m_pPrwPane[cur])
            p->StopPreview(p->m_nDevice, p->m_nChannel);
}

void CDlgPrimView::SetCurrentPaneSound(BOOL on) {
    const LONG cur = LiveApp().m_nCurPane;
    CDlgPrwPane* p = cur >= 0 && cur < LIVE_PANES ? LiveApp().m_pPrwPane[cur] : nullptr;
    if (!p)
        return;
    if (on)
        p->OpenSound(p->m_nDevice, p->m_nChannel);
    else
        p->CloseSound(p->m_nDevice, p->m_nChannel);
    // Reached only when there is a current pane, so the hook is not told of a sound change that no
    // pane received.
    if (PageHooks().soundChanged)
        PageHooks().soundChanged(on);
}

// Sets the record picture on the bars of panes that show a camera the user may record. The device
// range is tested before it is used as an index into the rights, and panes without the right or
// without a bar keep their picture.
void CDlgPrimView::ShowPanesRecording(BOOL on) {
    LiveViewApp& app = LiveApp();
    for (CDlgPrwPane* p : app.m_pPrwPane)
        if (p && p->IsShowing() && p->m_nDevice >= 0 && p->m_nDevice < 64 &&
            app.m_RecSnapRight[p->m_nDevice] && p->Bar())
            p->Bar()->SetRecordFace(on);
}
