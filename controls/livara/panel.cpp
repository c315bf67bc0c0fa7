// The live view panel of Livara: the play windows in square layouts between a top bar with the
// title and a bottom tool bar with the layout buttons; each play window shows its Vidmesh's picture.
#include "controls/livara/livara.h"

#include "livara/panel.h"

#include <algorithm>

extern "C" const gui::ResourceTable* LivaraResources();

namespace ctl {

namespace {

// The picture module is made on the first call and kept from then on, so every caller in this file
// gets the same handle.
HINSTANCE Pictures() {
    static const CModulePictures pictures(LivaraResources());
    return pictures.Module();
}

// A COLORREF keeps blue in the high byte and red in the low one: 0x201C17 is red 0x17, green 0x1C,
// blue 0x20.
constexpr COLORREF kBackground = 0x201C17;
constexpr COLORREF kTitle = 0xF09832;
constexpr UINT kOutputIds = 1000; // the play windows' ids
constexpr COLORREF kSelectedFrame = 0x00FF00;
constexpr COLORREF kFrame = 0x161C17;
constexpr COLORREF kNotice = RGB(230, 230, 230);
// The position gives the layout number less one: a click on 212, at index 2, asks for layout 3.
// kLayoutLooks follows the same order.
const UINT kLayoutButtons[] = {210, 211, 212, 250, 251};
// The layout buttons' pictures: up and down; the current layout's button shows its down picture.
const UINT kLayoutLooks[5][2] = {{212, 215}, {213, 216}, {214, 217}, {276, 274}, {277, 275}};
// The tool bar: stop all, capture, record all, stop recording all, previous and next page, sound.
const UINT kToolButtons[] = {213, 234, 215, 216, 217, 218, 220};
// Six rows for seven buttons: the sound button's picture depends on the selected window, so
// UpdateLooks sets it.
const UINT kToolLooks[6][2] = {{220, 221}, {218, 219}, {222, 223}, {224, 225}, {226, 227}, {228, 229}};
constexpr PanelBars kBars = {{205, 206, 207}, {208, 209, 210}};

} // namespace

// Picks the largest n with n * n <= count, at least 1, and returns n * n cells row by row. A count
// of 9 gives 3 by 3; a count of 8 gives only 2 by 2, so the caller must expect fewer cells than it
// asked for.
std::vector<CLivaraCtrl::Cell> CLivaraCtrl::Arrange(int width, int height, int count) {
    int n = 1;
    while ((n + 1) * (n + 1) <= count)
        ++n;
    // The 64 pixels leave room for the bars; the tool bar takes 34 of them. With 800 x 664 and
    // count 4, a is 400 and b is 300: the first cell spans 1 to 399 across and 31 to 329 down, and
    // its right neighbour starts at 400.
    const int a = width / n, b = (height - 64) / n;
    std::vector<CLivaraCtrl::Cell> cells;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            CLivaraCtrl::Cell c;
            c.left = 1 + j * (a - 1);
            c.top = 31 + i * (b - 1);
            // The last column and row end at a fixed distance from the window's edge instead of at
            // the cell size, so the pixels lost in the integer division go to them and leave no
            // gap.
            c.right = j == n - 1 ? width - 1 : c.left + a - 2;
            c.bottom = i == n - 1 ? height - 35 : c.top + b - 2;
            cells.push_back(c);
        }
    }
    return cells;
}

// ---- play window ----

BEGIN_MESSAGE_MAP(COutput, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

void COutput::OnLButtonDown(UINT, CPoint) {
    panel->Clicked(index);
}

// Fills the whole window black, so OnPaint only has to add the notice. TRUE tells Windows that the
// background is done.
BOOL COutput::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(0, 0, 0));
    return TRUE;
}

void COutput::OnPaint() {
    // The paint DC must be made before the early return below: it validates the update region, and
    // without it Windows would keep sending WM_PAINT to a window that has no notice.
    CPaintDC dc(this);
    const std::string& notice = panel->Notice(index);
    if (notice.empty())
        return;
    CRect r;
    GetClientRect(&r);
    r.DeflateRect(4, 0);
    CFont* old = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    dc.SetTextColor(kNotice);
    dc.SetBkMode(TRANSPARENT);
    // DT_VCENTER works only together with DT_SINGLELINE; a notice too wide for the window ends in
    // an ellipsis.
    dc.DrawText(notice.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    dc.SelectObject(old);
}

// ---- warning list ----

bool CDlgWarnList::Open(CWnd* owner, const std::string& caption, const std::string& title) {
    // Created without WS_VISIBLE, so the window stays hidden until AddWarning shows it.
    if (!CreateEx(WS_EX_TOOLWINDOW, nullptr, caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                  CRect(0, 0, 363, 180), owner, 0))
        return false;
    CRect client;
    GetClientRect(&client);
    const HWND list = ::CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT, 0,
                                       0, client.Width(), client.Height(), m_hWnd,
                                       reinterpret_cast<HMENU>(227), nullptr, nullptr);
    // The plain list view is subclassed so that its messages pass through m_list, which the calls
    // below rely on.
    if (!list || !m_list.SubclassWindow(list))
        return false;
    m_list.m_header.SetPictures(Pictures(), 270, 271, 269);
    // One 16 x 16 picture serves each line. The image list copies the bitmap, with RGB(1, 1, 1) as
    // the transparent colour, so the local triangle may be freed at the end of the block.
    if (m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1)) {
        CBitmap triangle;
        triangle.Attach(::LoadBitmap(Pictures(), MAKEINTRESOURCE(250)));
        if (triangle.m_hObject)
            m_images.Add(&triangle, RGB(1, 1, 1));
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    }
    m_list.InsertColumn(0, "", LVCFMT_LEFT, 20);
    m_list.InsertColumn(1, title.c_str(), LVCFMT_LEFT, 325);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    m_background = ::CreateSolidBrush(kBackground);
    return true;
}

void CDlgWarnList::AddWarning(const std::string& line, bool quiet) {
    if (!m_hWnd)
        return;
    // Only a hidden window is moved to its starting place and shown; a visible one stays where the
    // user dragged it. A quiet line is still added, and is there when the list next appears.
    if (!IsWindowVisible() && !quiet)
        SetWindowPos(&CWnd::wndTopMost, 300, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // New lines go in at index 0, so the oldest is last. With 5001 lines, index 5000 is that
    // oldest one; it goes before the new line comes in, which keeps the list at 5001 at most.
    if (m_list.GetItemCount() > 5000)
        m_list.DeleteItem(5000);
    const int item = m_list.InsertItem(0, "", 0);
    m_list.SetItemText(item, 1, line.c_str());
}

LRESULT CDlgWarnList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) { // the lines go, the window stays for the next warning
        m_list.DeleteAllItems();
        ShowWindow(SW_HIDE);
        return 0;
    }
    if (message == WM_ERASEBKGND && m_background) {
        CRect r;
        GetClientRect(&r);
        ::FillRect(reinterpret_cast<HDC>(wParam), &r, m_background);
        return TRUE;
    }
    // The brush is freed with the window's last message. The null value sends a later erase to the
    // base class instead of a dead brush.
    if (message == WM_NCDESTROY && m_background) {
        ::DeleteObject(m_background);
        m_background = nullptr;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- panel ----

BEGIN_MESSAGE_MAP(CDlgLiveView, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgLiveView::CDlgLiveView(CLivaraCtrl& ctrl) : m_ctrl(ctrl) {}

// Fails only when the panel or a play window cannot be created; the title, buttons, tips and
// warning list are not checked. Close tests each handle before destroying it, so it also copes
// with a panel that was opened halfway.
bool CDlgLiveView::Open(HWND parent) {
    CRect area;
    ::GetClientRect(parent, &area);
    // WS_CLIPCHILDREN keeps the panel's own background fill from painting over the pictures in the
    // play windows.
    if (!CreateEx(0, nullptr, "Livara", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, area,
                  CWnd::FromHandle(parent), 201))
        return false;
    for (int i = 0; i < CLivaraCtrl::kWindows; ++i) {
        // Both fields are set before CreateEx, because the play window's handlers use them as soon
        // as messages arrive.
        m_outputs[i].panel = this;
        m_outputs[i].index = i;
        // Ids above the buttons' (209..251), so that the panel's items stay one per id.
        if (!m_outputs[i].CreateEx(0, nullptr, "", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 10, 10), this,
                                   kOutputIds + i))
            return false;
        m_ctrl.m_windows[i].vm->SetPlayWindow(m_outputs[i].m_hWnd);
    }
    m_title.Create(m_ctrl.m_lang.Text(6).c_str(), WS_CHILD | WS_VISIBLE, CRect(16, 4, 176, 26), this, 208);
    // The font is a member because a control does not copy the font it is given; it must live as
    // long as the title does.
    CreateTitleFont(m_titleFont);
    m_title.SetFont(&m_titleFont);
    // The buttons are made at the origin here; the Layout call at the end puts them in place.
    for (int i = 0; i < 5; ++i)
        m_layoutButtons[i].CreateButton(this, kLayoutButtons[i], CRect(0, 0, 24, 34));
    for (int i = 0; i < 7; ++i)
        m_toolButtons[i].CreateButton(this, kToolButtons[i], CRect(0, 0, 36, 34));
    for (int i = 0; i < 6; ++i)
        m_toolButtons[i].SetLook(Pictures(), kToolLooks[i][0], kToolLooks[i][1]);
    m_full.CreateButton(this, 209, CRect(0, 0, 19, 19));
    m_volume.CreateButton(this, 221, CRect(0, 0, 11, 34));
    UpdateLooks();
    if (m_tips.Create(this)) {
        for (int i = 0; i < 7; ++i)
            m_tips.AddTool(&m_toolButtons[i], m_ctrl.m_lang.Text(9 + i).c_str());
        m_tips.AddTool(&m_full, m_ctrl.m_lang.Text(7).c_str());
    }
    m_warnList.Open(this, m_ctrl.m_lang.Text(1), m_ctrl.m_lang.Text(48));
    // Called directly because the size message sent while the panel was being created came before
    // the play windows existed, and OnSize ignored it.
    Layout(area.Width(), area.Height());
    return true;
}

void CDlgLiveView::Close() {
    if (m_warnList.m_hWnd)
        m_warnList.DestroyWindow();
    for (int i = 0; i < CLivaraCtrl::kWindows; ++i) {
        // The Vidmesh gives up the handle before the window is destroyed, so it is never left with
        // the handle of a dead window.
        m_ctrl.m_windows[i].vm->SetPlayWindow(nullptr);
        if (m_outputs[i].m_hWnd)
            m_outputs[i].DestroyWindow();
    }
    if (m_hWnd)
        DestroyWindow();
}

// Keeps the size in m_width and m_height, so that Arrange can run again when only the layout
// changes. Buttons that do not exist yet are skipped.
void CDlgLiveView::Layout(int width, int height) {
    m_width = width;
    m_height = height;
    const int y0 = height - 34;
    for (int i = 0; i < 5; ++i)
        if (m_layoutButtons[i].m_hWnd)
            m_layoutButtons[i].SetWindowPos(nullptr, 10 + 25 * i, y0, 24, 34, SWP_NOZORDER);
    // The division is on integers, so the group moves 2 pixels for every 14 of width: at width
    // 1400 the six buttons start at 282, 318 and so on up to 462.
    for (int i = 0; i < 6; ++i)
        if (m_toolButtons[i].m_hWnd)
            m_toolButtons[i].SetWindowPos(nullptr, 2 * (width / 14) + 82 + 36 * i, y0, 36, 34, SWP_NOZORDER);
    if (m_toolButtons[6].m_hWnd)
        m_toolButtons[6].SetWindowPos(nullptr, width - 53, y0, 29, 34, SWP_NOZORDER);
    if (m_volume.m_hWnd)
        m_volume.SetWindowPos(nullptr, width - 24, y0, 11, 34, SWP_NOZORDER);
    if (m_full.m_hWnd)
        m_full.SetWindowPos(nullptr, width - 25, 5, 19, 19, SWP_NOZORDER);
    Arrange();
}

void CDlgLiveView::UpdateLooks() {
    for (int i = 0; i < 5; ++i) {
        const bool current = m_ctrl.m_layout == i + 1;
        m_layoutButtons[i].SetLook(Pictures(), kLayoutLooks[i][current ? 1 : 0], kLayoutLooks[i][1]);
    }
    // Sound and volume follow the selected window, so this must run again after a change of
    // selection or sound. An open volume slider is closed when that window has no sound.
    const bool sounds = m_ctrl.m_windows[static_cast<std::size_t>(m_ctrl.m_selected)].sound;
    m_toolButtons[6].SetLook(Pictures(), sounds ? 231 : 235, sounds ? 231 : 235);
    m_volume.SetLook(Pictures(), 236, 236, 248);
    if (m_volume.m_hWnd)
        m_volume.EnableWindow(sounds);
    if (!sounds && m_volumePopup.IsOpen())
        m_volumePopup.Close();
    const UINT full = m_fullScreen.Active() ? 249 : 211;
    m_full.SetLook(Pictures(), full, full);
}

void CDlgLiveView::Arrange() {
    const std::vector<CLivaraCtrl::Cell> cells =
        CLivaraCtrl::Arrange(m_width, m_height, m_ctrl.m_windowCount);
    for (int i = 0; i < CLivaraCtrl::kWindows; ++i) {
        if (i < static_cast<int>(cells.size())) {
            const CLivaraCtrl::Cell& c = cells[static_cast<std::size_t>(i)];
            // One pixel inside the cell on each side leaves room for the frame that OnPaint draws.
            // A cell from 1 to 399 gives a window at 2, 396 wide; the minimum of 1 guards against
            // a panel too small for its cells.
            m_outputs[i].SetWindowPos(nullptr, c.left + 1, c.top + 1, std::max(1, c.right - c.left - 2),
                                      std::max(1, c.bottom - c.top - 2), SWP_NOZORDER | SWP_SHOWWINDOW);
        } else {
            m_outputs[i].ShowWindow(SW_HIDE);
        }
    }
    UpdateLooks();
    // The frames are drawn on the panel itself, so all of it must be redrawn to remove those of
    // the former layout.
    Invalidate(TRUE);
}

void CDlgLiveView::Clicked(int index) {
    m_ctrl.Select(index);
}

void CDlgLiveView::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Size messages also come during CreateEx, before the play windows exist; Open does the first
    // layout itself.
    if (m_outputs[0].m_hWnd)
        Layout(cx, cy);
}

BOOL CDlgLiveView::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, kBackground);
    DrawPanelBars(*dc, Pictures(), kBars, r.Width(), r.Height());
    return TRUE;
}

// The frames just outside the shown play windows: green around the selected one.
void CDlgLiveView::OnPaint() {
    CPaintDC dc(this);
    for (int i = 0; i < m_ctrl.m_windowCount && i < CLivaraCtrl::kWindows; ++i) {
        CRect r;
        m_outputs[i].GetWindowRect(&r);
        ScreenToClient(&r);
        CPen pen(PS_SOLID, 1, i == m_ctrl.m_selected ? kSelectedFrame : kFrame);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(r.left - 1, r.top - 1);
        // LineTo leaves out its end point, hence the + 1: for a window from 2 to 398, the line
        // covers pixels 1 to 398.
        dc.LineTo(r.right + 1, r.top - 1);
        dc.MoveTo(r.left - 1, r.top - 1);
        dc.LineTo(r.left - 1, r.bottom + 1);
        dc.MoveTo(r.right, r.top - 1);
        dc.LineTo(r.right, r.bottom + 1);
        dc.MoveTo(r.left - 1, r.bottom);
        dc.LineTo(r.right + 1, r.bottom);
        // The pen must be out of the DC before its destructor runs at the end of this pass.
        dc.SelectObject(old);
    }
}

LRESULT CDlgLiveView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // OnCommand starts this timer; it is stopped here on the first tick after which the control
    // has nothing left to time.
    if (message == WM_TIMER && wParam == 2) {
        m_ctrl.RecordTimerTick();
        if (!m_ctrl.RecordTimerRunning())
            KillTimer(2);
        return 0;
    }
    if (message == WM_CTLCOLORSTATIC) { // the title: on the top bar, in the title colour
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, kTitle);
        ::SetBkMode(dc, TRANSPARENT);
        DrawPanelBarsBehind(*CDC::FromHandle(dc), Pictures(), kBars, *this, reinterpret_cast<HWND>(lParam));
        // A hollow brush keeps the title control from filling over the bar that was just drawn
        // behind it.
        return reinterpret_cast<LRESULT>(::GetStockObject(HOLLOW_BRUSH));
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDlgLiveView::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == 209 && HIWORD(wParam) == BN_CLICKED) {
        if (m_warnList.m_hWnd) // it does not stay over the full screen, nor pop up after it
            m_warnList.ShowWindow(SW_HIDE);
        // Toggle comes first, since the button picture and the tip text are both chosen by the new
        // state.
        m_fullScreen.Toggle(*this);
        UpdateLooks();
        if (m_tips.m_hWnd)
            m_tips.UpdateTipText(m_ctrl.m_lang.Text(m_fullScreen.Active() ? 8 : 7).c_str(), &m_full);
        return TRUE;
    }
    for (int i = 0; i < 5; ++i) {
        if (id == kLayoutButtons[i] && HIWORD(wParam) == BN_CLICKED) {
            if (m_ctrl.m_layout != i + 1)
                m_ctrl.SetLayout(i + 1);
            return TRUE;
        }
    }
    if (HIWORD(wParam) != BN_CLICKED)
        return CWnd::OnCommand(wParam, lParam);
    if (id == 221) {
        CRect button;
        m_volume.GetWindowRect(&button);
        // The slider opens at the selected window's level, and its callback hands each new value
        // to the control.
        const int level = m_ctrl.m_windows[static_cast<std::size_t>(m_ctrl.m_selected)].volume;
        m_volumePopup.Open(
            this, button, level, [this](int volume) { m_ctrl.SetVolume(volume); }, 9);
        return TRUE;
    }
    // The result is held back until the looks and the timer have been brought in line with what
    // the command changed, such as sound or recording.
    const BOOL handled = Tool(id);
    UpdateLooks();
    // Timer 2 runs while a window records, at the period of the call that started it.
    if (m_ctrl.RecordTimerRunning())
        SetTimer(2, static_cast<UINT>(m_ctrl.RecordTimerPeriod()), nullptr);
    else
        KillTimer(2);
    return handled || CWnd::OnCommand(wParam, lParam);
}

// Carries out one tool button through the control. FALSE means the id is not a tool, and OnCommand
// then passes it to the base class.
BOOL CDlgLiveView::Tool(UINT id) {
    switch (id) {
    case 213:
        m_ctrl.StopAllPreview();
        return TRUE;
    case 234:
        m_ctrl.Capture();
        return TRUE;
    case 215:
        m_ctrl.RecordAll();
        return TRUE;
    case 216:
        m_ctrl.StopRecordAll();
        return TRUE;
    case 217:
        m_ctrl.PreviousPage();
        return TRUE;
    case 218:
        m_ctrl.NextPage();
        return TRUE;
    case 220:
        m_ctrl.ToggleSound();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace ctl
