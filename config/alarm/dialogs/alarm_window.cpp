/*
 * Shows incoming alarms as a bar with the latest alarm's text, above a list that slides open and
 * shut. An alarm key arriving by message becomes the top row of the list, and the bar's text is
 * read back from that row. Four timers slide the window, watch for the pointer leaving, post the
 * delayed close and flash the bar's icon. m_rcBar and m_rcOpen are the closed and open positions
 * in screen coordinates, m_rcSlide the one on the way. A double click stores cameras and start
 * time in members and notifies the main window.
 */
#include "config/alarm/alarm_window.h"
#include "scroll_skin.h"

#include "config/alarm/alarm_dialogs.h"
#include "config/system/dialog_kit.h"
#include "ui/memdc.h"
#include "ui/skinscroll.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// UpdateTimers starts and stops the slide and pointer timers; the close and flash timers run from
// OnInitDialog to OnDestroy.
enum : UINT_PTR { kTimerSlide = 1003, kTimerPointer = 1004, kTimerClose = 1005, kTimerFlash = 1006 };
// The pixels the top edge moves per slide tick, the height of the strip that starts a resize, and
// the two values of m_nMouseMode.
enum { kSlideStep = 100, kResizeEdge = 10, kModeNormal = 20, kModeResizing = 12 };
const COLORREF kBarKey = RGB(255, 0, 255);

// The kind's text id and icon in the image list (-1: none); exceptions share one text.
struct KindLook {
    UINT text;
    int icon;
};
// The icon numbers are positions in the image list, which OnInitDialog fills with 523, 519, 521
// and 510 in this order, so motion is 0 and an input 3. A kind without a case of its own gets the
// exception text and no icon.
KindLook LookOf(LONG kind) {
    switch (kind) {
    case AlarmKindInput:
        return {1216, 3};
    case AlarmKindVideoLoss:
        return {1217, 1};
    case AlarmKindMotion:
        return {1218, 0};
    case AlarmKindTamper:
        return {1219, 2};
    default:
        return {1224, -1};
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgAlarm, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_DESTROY()
ON_BN_CLICKED(CDlgAlarm::IDC_AUTOHIDE, OnBtnAutoHide)
ON_BN_CLICKED(CDlgAlarm::IDC_CLEAR, OnBtnClear)
ON_NOTIFY(NM_DBLCLK, CDlgAlarm::IDC_LIST, OnDblclkAlarmList)
ON_MESSAGE(CDlgAlarm::WM_ALARM_BEGIN, OnAlarmBegin)
ON_MESSAGE(CDlgAlarm::WM_ALARM_END, OnAlarmEnd)
ON_MESSAGE(WM_MOUSEHOVER, OnMouseHover)
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

CDlgAlarm::CDlgAlarm() : CDialog(IDD) {}

BOOL CDlgAlarm::OnInitDialog() {
    CDialog::OnInitDialog();
    m_listAlarm.SubclassDlgItem(IDC_LIST, this);
    m_btnAutoHide.SubclassDlgItem(IDC_AUTOHIDE, this);
    m_btnClear.SubclassDlgItem(IDC_CLEAR, this);
    m_listAlarm.SetExtendedStyle(m_listAlarm.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES |
                                 LVS_EX_SUBITEMIMAGES);
    // Columns 2 and 5 have no width: they keep the alarm time in seconds and the recording mask as
    // text for OnDblclkAlarmList. AddAlarm, UpdateLastAlarm and the double click use the column
    // positions as plain numbers, so a column inserted in between means changes there.
    m_listAlarm.InsertColumn(0, SystemText(1248), LVCFMT_CENTER, 100);
    m_listAlarm.InsertColumn(1, SystemText(1247), LVCFMT_CENTER, 200);
    m_listAlarm.InsertColumn(2, "", LVCFMT_CENTER, 0);
    m_listAlarm.InsertColumn(3, SystemText(1319), LVCFMT_CENTER, 200);
    m_listAlarm.InsertColumn(4, SystemText(1097), LVCFMT_LEFT, 450);
    m_listAlarm.InsertColumn(5, "", LVCFMT_CENTER, 0);
    // If the skin returns a frame, OnSize has to move that instead of the list.
    m_pListFrame = SkinWndScrol(&m_listAlarm, AlarmScrollSkin());
    m_imgAlarm.Create(16, 16, ILC_COLOR16 | ILC_MASK, 6, 1);
    for (UINT id : {523u, 519u, 521u, 510u}) {
        CBitmap bitmap;
        if (bitmap.LoadBitmap(id))
            m_imgAlarm.Add(&bitmap, RGB(255, 255, 255));
    }
    m_listAlarm.SetImageList(&m_imgAlarm, LVSIL_SMALL);
    SetTimer(kTimerClose, 1000, nullptr);
    SetTimer(kTimerFlash, 500, nullptr);
    InitBar();
    m_listAlarm.m_bSortEnabled = TRUE;
    CRect client;
    GetClientRect(&client);
    // OnSize returns early until the list is subclassed, so the layout is done once here with the
    // present size.
    OnSize(0, client.Width(), client.Height());
    return TRUE;
}

void CDlgAlarm::InitBar() {
    m_bmpBar.LoadBitmap(941);
    m_btnAutoHide.SetBitmapIds(944, kBarKey, 943, kBarKey);
    m_btnAutoHide.SetDrawBorder(FALSE);
    m_btnAutoHide.SetTipText(SystemText(3702));
    m_btnClear.SetTipText(SystemText(3703));
    m_btnClear.SetBitmapIds(1276, kBarKey, 1276, kBarKey);
    m_btnClear.SetDrawBorder(FALSE);
    m_btnClear.FitToImage();
    m_btnClear.SetTransparentBk();
    m_btnAutoHide.SetTransparentBk();
    // DrawBar picks one of the two by m_nFlashFrame, which the flash timer switches between 0 and
    // 1.
    m_bmpFlash[0].LoadBitmap(949);
    m_bmpFlash[1].LoadBitmap(948);
    m_fontBar.CreateFont(20, 8, 0, 0, FW_DONTCARE, FALSE, FALSE, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    // The area the flash timer repaints. DrawBar puts the icon at 10, 5 and starts the text at 50,
    // to the right of this area.
    m_rcFlashIcon = CRect(10, 4, 40, 24);
}

// The key comes in lParam, and the time listed is the moment this message is handled.
LRESULT CDlgAlarm::OnAlarmBegin(WPARAM, LPARAM lParam) {
    AddAlarm(static_cast<DWORD>(lParam), time(nullptr));
    return 0;
}

// Puts one alarm into the top row. Returns FALSE and leaves the list alone if the list has no
// window yet or the key names no source. The texts are made before the lock is taken, so the mutex
// is held just while the list changes.
BOOL CDlgAlarm::AddAlarm(DWORD key, time_t now) {
    if (!m_listAlarm.m_hWnd)
        return FALSE;
    AlarmMessage message;
    if (!DescribeAlarm(key, &message)) {
        std::fprintf(stderr, "alarm window: key %lu names no alarm source, not listed\n",
                     static_cast<unsigned long>(key));
        return FALSE;
    }
    // The local time is for reading and stays empty if the conversion fails; the seconds are kept
    // beside it so that playback need not parse a date.
    char timeText[32] = "", secondsText[32];
    struct tm local {};
    if (localtime_r(&now, &local))
        strftime(timeText, sizeof timeText, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(secondsText, sizeof secondsText, "%ld", static_cast<long>(now));
    char maskText[32];
    // Written in decimal because the double click reads it back in base 10: the mask 0x1F is kept
    // as 31.
    std::snprintf(maskText, sizeof maskText, "%llu", static_cast<unsigned long long>(message.recordMask));
    const KindLook look = LookOf(message.source.kind);
    const CString kindText = SystemText(look.text);
    const CString sourceText = SourceText(message.source);
    {
        std::lock_guard<std::mutex> guard(m_csAlarmList);
        // Rows go from the bottom until one place is free, so the list holds at most kMaxRows rows
        // after the insert.
        while (m_listAlarm.GetItemCount() >= kMaxRows)
            m_listAlarm.DeleteItem(m_listAlarm.GetItemCount() - 1);
        // Without LVIF_IMAGE the list ignores the icon argument, which is -1 for exceptions.
        m_listAlarm.InsertItem(LVIF_TEXT | (look.icon >= 0 ? LVIF_IMAGE : 0), 0, kindText, 0, 0, look.icon,
                               0);
        m_listAlarm.SetItemText(0, 1, timeText);
        m_listAlarm.SetItemText(0, 2, secondsText);
        m_listAlarm.SetItemText(0, 3, sourceText);
        m_listAlarm.SetItemText(0, 4, message.recordCameras.c_str());
        m_listAlarm.SetItemText(0, 5, maskText);
        // 1 marks a row not looked at yet; a double click sets it to 0.
        m_listAlarm.SetItemData(0, 1);
    }
    UpdateLastAlarm();
    CRect client;
    GetClientRect(&client);
    // Flashing starts if the window is closed to the bar; with the list open the new row can be
    // seen.
    if (client.Height() == kBarHeight)
        m_bFlash = TRUE;
    Invalidate();
    std::printf("alarm window: key %lu at %s, recording 0x%llx\n", static_cast<unsigned long>(key), timeText,
                static_cast<unsigned long long>(message.recordMask));
    std::fflush(stdout);
    return TRUE;
}

// Builds the bar's text from row 0, where AddAlarm puts the newest alarm. With an empty list the
// three strings stay empty. Text 1344 serves as the format, so it must take three strings in the
// order time, source, kind.
void CDlgAlarm::UpdateLastAlarm() {
    CString time, source, kind;
    if (m_listAlarm.GetItemCount() > 0) {
        time = m_listAlarm.GetItemText(0, 1);
        source = m_listAlarm.GetItemText(0, 3);
        kind = m_listAlarm.GetItemText(0, 0);
    }
    m_strLastAlarm.Format(SystemText(1344), static_cast<LPCSTR>(time), static_cast<LPCSTR>(source),
                          static_cast<LPCSTR>(kind));
}

BOOL CDlgAlarm::OnEraseBkgnd(CDC*) {
    // Reporting the background as erased avoids flicker: DrawBar fills the whole bar and the list
    // covers the area below.
    return TRUE;
}

void CDlgAlarm::OnPaint() {
    CPaintDC dc(this);
    DrawBar(&dc);
}

// Painting also ends the flashing: once the window is higher than the bar, m_bFlash is cleared and
// the text goes back from red to light grey.
void CDlgAlarm::DrawBar(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    if (client.Height() > kBarHeight)
        m_bFlash = FALSE;
    CRect bar(0, 0, client.Width(), kBarHeight);
    CMemDC mem(dc, bar);
    BITMAP info{};
    if (m_bmpBar.m_hObject && m_bmpBar.GetBitmap(&info)) {
        CDC src;
        src.CreateCompatibleDC(dc);
        CBitmap* old = src.SelectObject(&m_bmpBar);
        mem.StretchBlt(0, 0, bar.Width(), kBarHeight, &src, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        // info is filled again here and then describes the flash picture, so the bar picture must
        // be stretched before this.
        if (m_bFlash && m_bmpFlash[m_nFlashFrame].m_hObject && m_bmpFlash[m_nFlashFrame].GetBitmap(&info)) {
            src.SelectObject(&m_bmpFlash[m_nFlashFrame]);
            mem.BitBlt(10, 5, info.bmWidth, info.bmHeight, &src, 0, 0, SRCCOPY);
        }
        // Takes the last selected picture out of src before src is destroyed; a bitmap can be
        // selected into just one DC at a time.
        src.SelectObject(old);
    } else {
        mem.FillSolidRect(&bar, RGB(40, 40, 40));
    }
    mem.SetTextColor(m_bFlash ? RGB(185, 0, 0) : RGB(225, 225, 225));
    mem.SetBkMode(TRANSPARENT);
    CFont* oldFont = mem.SelectObject(&m_fontBar);
    CRect text(50, 0, bar.right, kBarHeight);
    mem.DrawText(m_strLastAlarm, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    mem.SelectObject(oldFont);
}

void CDlgAlarm::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_listAlarm.m_hWnd)
        return;
    CWnd* list = m_pListFrame ? m_pListFrame : &m_listAlarm;
    // The list gets the space below the bar, or no height when the window is closed to the bar. At
    // a width of 800 the buttons stand at 775 and 750, each 20 wide, which leaves 5 pixels to the
    // right of each.
    list->MoveWindow(0, kBarHeight, cx, cy > kBarHeight ? cy - kBarHeight : 0);
    m_btnAutoHide.MoveWindow(cx - 25, 4, 20, 20);
    m_btnClear.MoveWindow(cx - 50, 4, 20, 20);
    m_btnClear.FitToImage();
}

// The slide timer runs only while the window slides and the pointer timer only while a click keeps
// it open, so that the closed bar does not wake the thread 140 times a second.
void CDlgAlarm::UpdateTimers() {
    // Touches a timer just when its wanted state changes. OnTimer calls this after each slide
    // tick, and setting a running timer again would restart its interval.
    auto keep = [this](UINT_PTR id, UINT ms, bool want, bool& set) {
        if (want == set)
            return;
        if (want)
            SetTimer(id, ms, nullptr);
        else
            KillTimer(id);
        set = want;
    };
    keep(kTimerSlide, 25, m_bOpening || m_bClosing, m_bSlideTimer);
    keep(kTimerPointer, 10, m_bOpenedByClick != FALSE, m_bPointerTimer);
}

void CDlgAlarm::MoveTo(const CRect& rect) {
    MoveWindow(&rect);
    // What DrawBar shows depends on the window's height, so each move repaints it.
    Invalidate();
}

// Opens the list as a click would. The point lies two pixels above the bottom edge, away from the
// strip at the top that would start a resize.
void CDlgAlarm::OpenList() {
    CRect window;
    GetWindowRect(&window);
    OnLButtonDown(0, CPoint(window.Width() / 2, window.Height() - 2));
}

// A press in the top strip starts a resize and captures the mouse, so the drag goes on when the
// pointer leaves the window. A press there or elsewhere also opens the list unless a slide is
// running, and has the pointer timer watch for the moment to close.
void CDlgAlarm::OnLButtonDown(UINT flags, CPoint point) {
    // The open position is first derived from the bar's, so m_rcBar must be set before the first
    // click. A bar top of 900 gives an open top of 800.
    if (m_bFirstOpen) {
        m_bFirstOpen = FALSE;
        m_rcOpen = m_rcBar;
        m_rcOpen.top -= kSlideStep;
    }
    CRect window;
    GetWindowRect(&window);
    ScreenToClient(&window);
    if (point.x > window.left && point.x < window.right && point.y >= window.top &&
        point.y < window.top + kResizeEdge) {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
        SetCapture();
        m_bResizing = TRUE;
        m_nMouseMode = kModeResizing;
    }
    if (!m_bOpening && !m_bClosing) {
        // The open list must rise at least one step above the bar: if a resize left the top at 850
        // over a bar at 900, it becomes 750.
        if (m_rcOpen.top > m_rcBar.top - kSlideStep)
            m_rcOpen.top -= kSlideStep;
        m_bOpening = TRUE;
        m_rcSlide = m_rcOpen;
        // Cancels a close that was still waiting for the close timer.
        m_bLeavePending = FALSE;
        m_bOpenedByClick = TRUE;
        PostMessage(WM_MOUSEHOVER, 0, 0);
        UpdateTimers();
    }
    CDialog::OnLButtonDown(flags, point);
}

void CDlgAlarm::OnMouseMove(UINT flags, CPoint point) {
    if (m_bResizing) {
        // The top edge follows the pointer; the window keeps at least the bar and stays on screen.
        CPoint screen = point;
        // The client origin moves along with the top edge, so the pointer is measured in screen
        // coordinates.
        ClientToScreen(&screen);
        CRect rect = m_rcOpen;
        rect.top = std::max<LONG>(0, std::min<LONG>(screen.y, m_rcBar.top));
        m_rcTrack = rect;
        // Kept as the open position, so the next opening uses the height chosen here.
        m_rcOpen = rect;
        MoveTo(rect);
    }
    CDialog::OnMouseMove(flags, point);
}

void CDlgAlarm::OnLButtonUp(UINT flags, CPoint point) {
    if (m_bResizing) {
        m_bResizing = FALSE;
        // The pointer timer does not close the window in resize mode, so the mode has to return to
        // normal here.
        m_nMouseMode = kModeNormal;
        ReleaseCapture();
    }
    CDialog::OnLButtonUp(flags, point);
}

LRESULT CDlgAlarm::OnMouseHover(WPARAM, LPARAM) {
    // Ignored while an opening is under way, or while both positions are equal and there is
    // nothing to open.
    if (!m_bOpening && m_rcBar != m_rcOpen) {
        m_bOpening = TRUE;
        m_rcSlide = m_rcOpen;
        UpdateTimers();
    }
    return 0;
}

// Starts the closing slide from the open position unless the window is pinned; the slide timer
// does the moving.
LRESULT CDlgAlarm::OnMouseLeave(WPARAM, LPARAM) {
    if (!m_bKeepOpen && m_rcOpen != m_rcBar) {
        m_bClosing = TRUE;
        m_rcSlide = m_rcOpen;
        m_rcTrack = m_rcBar;
        UpdateTimers();
    }
    return 0;
}

void CDlgAlarm::OnTimer(UINT_PTR id) {
    switch (id) {
    case kTimerSlide:
        // Closing goes first if both flags are set. With the open top at 600 and the bar at 900
        // the top goes to 700, 800 and 900 in three ticks; a step past the bar is cut back to it.
        if (m_bClosing) {
            m_rcSlide.top += kSlideStep;
            if (m_rcSlide.top >= m_rcBar.top) {
                m_rcSlide.top = m_rcBar.top;
                m_bClosing = FALSE;
                m_rcTrack = m_rcOpen;
                if (m_rcSlide.top < 0)
                    m_rcSlide.top = m_rcSlide.bottom;
            }
            MoveTo(m_rcSlide);
        } else if (m_bOpening) {
            // An opening sets m_rcSlide to the open position, so the first tick already passes it
            // and the window opens in one step, unless a close has moved m_rcSlide in between.
            m_rcSlide.top -= kSlideStep;
            if (m_rcSlide.top <= m_rcOpen.top) {
                m_rcSlide.top = m_rcOpen.top;
                m_bOpening = FALSE;
                m_rcTrack = m_rcOpen;
            }
            MoveTo(m_rcSlide);
        }
        UpdateTimers();
        break;
    case kTimerPointer: {
        CRect window;
        GetWindowRect(&window);
        // The pointer may stray 3 pixels to either side or 50 below before it counts as outside.
        window.InflateRect(3, 0, 3, 50);
        CPoint cursor;
        ::GetCursorPos(&cursor);
        CRect now;
        GetWindowRect(&now);
        // The close waits until the list is fully open, not pinned and not being resized. It is
        // then left to the close timer, which adds a delay of up to a second.
        if (!window.PtInRect(cursor) && m_nMouseMode != kModeResizing && m_bOpenedByClick &&
            now.top == m_rcOpen.top && !m_bKeepOpen) {
            m_bOpenedByClick = FALSE;
            m_bLeavePending = TRUE;
            UpdateTimers();
        }
        break;
    }
    case kTimerClose:
        if (m_bLeavePending) {
            m_bLeavePending = FALSE;
            PostMessage(WM_MOUSELEAVE, 0, 0);
        }
        break;
    case kTimerFlash:
        if (m_bFlash) {
            m_nFlashFrame = 1 - m_nFlashFrame;
            InvalidateRect(&m_rcFlashIcon, FALSE);
        }
        break;
    default:
        CDialog::OnTimer(id);
    }
}

void CDlgAlarm::OnBtnAutoHide() {
    m_bKeepOpen = !m_bKeepOpen;
    // Pushed in while the window keeps open.
    if (m_bKeepOpen)
        m_btnAutoHide.SetBitmapIds(942, kBarKey, 945, kBarKey);
    else
        m_btnAutoHide.SetBitmapIds(944, kBarKey, 943, kBarKey);
    // The tip names what the next click does.
    m_btnAutoHide.SetTipText(SystemText(m_bKeepOpen ? 3701 : 3702));
    // The flag may have been cleared before the window was pinned, so it is set again to restart
    // the pointer watch.
    if (!m_bKeepOpen) {
        m_bOpenedByClick = TRUE; // closes once the pointer is outside
        UpdateTimers();
    }
}

void CDlgAlarm::OnBtnClear() {
    {
        std::lock_guard<std::mutex> guard(m_csAlarmList);
        m_listAlarm.DeleteAllItems();
    }
    m_bFlash = FALSE;
    UpdateLastAlarm();
    Invalidate();
}

void CDlgAlarm::OnDblclkAlarmList(NMHDR*, LRESULT* result) {
    *result = 0;
    const int row = m_listAlarm.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    // The row is seen: drawn black from now on, whether or not it has recording to play.
    m_listAlarm.SetItemData(row, 0);
    m_listAlarm.Invalidate();
    const ULONGLONG cameras = std::strtoull(m_listAlarm.GetItemText(row, 5), nullptr, 10);
    if (cameras == 0)
        return; // an alarm without linked recording has nothing to play back
    // The message carries no data, so both members must be set before it is posted.
    m_u64AlarmPlayChans = cameras;
    m_tAlarmPlayTime = static_cast<time_t>(std::strtoll(m_listAlarm.GetItemText(row, 2), nullptr, 10));
    std::printf("alarm window: play back 0x%llx from %ld\n",
                static_cast<unsigned long long>(m_u64AlarmPlayChans), static_cast<long>(m_tAlarmPlayTime));
    std::fflush(stdout);
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_ALARM_PLAYBACK, 0, 0);
}

void CDlgAlarm::OnDestroy() {
    for (UINT_PTR id : {kTimerSlide, kTimerPointer, kTimerClose, kTimerFlash})
        KillTimer(id);
    m_bSlideTimer = m_bPointerTimer = false;
    // The skin comes off while the list window still exists, and the frame pointer is cleared so
    // that OnSize does not use it any more.
    UnSkinWndScrol(&m_listAlarm);
    m_pListFrame = nullptr;
    CDialog::OnDestroy();
}

BOOL CDlgAlarm::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
