/*
 * Turns a camera and a time span chosen on the panel into a list of segments and asks the page to
 * play them. FillDeviceCombo and the camera box set m_nCamera, which ClampToRecords then uses, so
 * a camera has to be chosen before a range is clamped. SetTimeRange fills the pickers and labels
 * and keeps the day limits that OnPickerChanged falls back on. The pickers are the source of the
 * range: DivideRange reads them again, and OnPlay sends its message only when that succeeded.
 */
#include "playback/core/play_time.h"
#include "playback/widgets/host.h"
#include "playback/widgets/searchrecord.h"
#include "playback/smart/segments.h"
#include "playback/smart/smart_windows.h"
#include "ui/skinscroll.h"

#include <algorithm>

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);

// The CTime getters convert to local time, as GetAsSystemTime does for the pickers, so labels,
// list and pickers show the same clock.
CString FormatClock(time_t t) {
    const CTime c(static_cast<__time64_t>(t));
    CString s;
    s.Format("%02d-%02d-%02d %02d:%02d:%02d", c.GetYear(), c.GetMonth(), c.GetDay(), c.GetHour(),
             c.GetMinute(), c.GetSecond());
    return s;
}

CString FormatSpan(time_t start, time_t end) {
    const CTime a(static_cast<__time64_t>(start)), b(static_cast<__time64_t>(end));
    CString s;
    s.Format("%04d-%02d-%02d %02d:%02d:%02d ~ %04d-%02d-%02d %02d:%02d:%02d ", a.GetYear(), a.GetMonth(),
             a.GetDay(), a.GetHour(), a.GetMinute(), a.GetSecond(), b.GetYear(), b.GetMonth(), b.GetDay(),
             b.GetHour(), b.GetMinute(), b.GetSecond());
    return s;
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgDivedePlay, CDlgUI)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_DIVIDE_PLAY, OnPlay)
ON_CBN_SELCHANGE(IDC_DIVIDE_CAMERA, OnCameraSelChange)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_DIVIDE_START_DATE, OnPickerChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_DIVIDE_START_TIME, OnPickerChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_DIVIDE_END_DATE, OnPickerChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_DIVIDE_END_TIME, OnPickerChanged)
END_MESSAGE_MAP()

CDlgDivedePlay::CDlgDivedePlay() : CDlgUI(IDD_DIVIDE_PLAY) {
    // OnCtlColor hands this brush to Windows for the dialog and its labels, so it has to live as
    // long as the panel.
    m_brush.CreateSolidBrush(RGB(185, 185, 187));
}

BOOL CDlgDivedePlay::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_font.CreateFont(15, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_camera.SubclassDlgItem(IDC_DIVIDE_CAMERA, this);
    m_count.SubclassDlgItem(IDC_DIVIDE_COUNT, this);
    // The order matters: dates sit at even indexes and times at odd ones, start before end. The
    // format below and the pairs (0, 1) and (2, 3) used with PickerTime and SetPickers rely on it.
    const UINT ids[4] = {IDC_DIVIDE_START_DATE, IDC_DIVIDE_START_TIME, IDC_DIVIDE_END_DATE,
                         IDC_DIVIDE_END_TIME};
    // SYSTEMTIME has the day of the week before the day, so the limits are Saturday 1 January 1983
    // at 00:00:00 and Thursday 31 December 2037 at 23:59:59.
    SYSTEMTIME range[2] = {{1983, 1, 6, 1, 0, 0, 0, 0}, {2037, 12, 4, 31, 23, 59, 59, 0}};
    for (int i = 0; i < 4; ++i) {
        m_pickers[i].SubclassDlgItem(ids[i], this);
        m_pickers[i].SetRange(GDTR_MIN | GDTR_MAX, range);
        m_pickers[i].SetFormat(i % 2 == 0 ? "yyyy-MM-dd" : "HH:mm:ss ");
    }
    m_btnPlay.SubclassDlgItem(IDC_DIVIDE_PLAY, this);
    m_btnPlay.SetBitmapIds(495, kKey, 494, kKey);
    m_btnPlay.SetImageAlign(2, FALSE);
    m_hTitle = LoadSkinPicture(1034);
    // The count travels as item data, so DivideRange never has to read it out of the translated
    // text. A new choice above 16 also needs the name width below to be measured with the larger
    // number.
    const struct {
        UINT text;
        int count;
    } counts[] = {{5023, 4}, {5024, 9}, {5025, 16}};
    for (const auto& c : counts)
        m_count.SetItemData(m_count.AddString(PbLoadStr(c.text)), DWORD_PTR(c.count));
    m_count.SetCurSel(0);
    m_list.SubclassDlgItem(IDC_DIVIDE_LIST, this);
    m_list.SetExtendedStyle(0x23);
    CRect c;
    GetClientRect(&c);
    // 50 pixels, or what the longest segment name needs in the language shown.
    CString longest;
    longest.Format(PbLoadStr(5028), 16);
    CClientDC dc(this);
    CFont* old = dc.SelectObject(GetFont());
    // The text is measured in the dialog's font, with 12 pixels added: a name of 70 pixels gives a
    // column of 82, one of 30 gives 42 and is raised to 50.
    const int nameWidth = std::max(50, int(dc.GetTextExtent(longest).cx) + 12);
    dc.SelectObject(old);
    m_list.InsertColumn(0, PbLoadStr(5029), LVCFMT_LEFT, nameWidth);
    m_list.InsertColumn(1, PbLoadStr(5030), LVCFMT_LEFT, c.Width() + 30);
    m_list.SetItemBkColors(RGB(240, 240, 242), RGB(222, 224, 228));
    m_list.InitToolTip(0, -1, FALSE, 0);
    // Until here OnSize leaves the controls alone, because a size message can arrive before they
    // are subclassed. The first layout is therefore made by the direct call that follows.
    m_bInit = TRUE;
    OnSize(0, c.Width(), c.Height());
    return TRUE;
}

BOOL CDlgDivedePlay::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

void CDlgDivedePlay::OnSize(UINT type, int cx, int cy) {
    CDlgUI::OnSize(type, cx, cy);
    if (!m_bInit)
        return;
    CRect play;
    m_btnPlay.GetWindowRect(&play);
    ScreenToClient(&play);
    // The title strip starts 50 pixels under the play button and is 19 high. With the button
    // ending at 200 and cy 600, the strip runs from 250 to 269 and the list starts at 271 with a
    // height of 329. A panel too low for that still gets a list of 20 pixels.
    m_titleRect = CRect(1, play.bottom + 10 + 40, cx - 1, play.bottom + 29 + 40);
    m_list.MoveWindow(0, m_titleRect.bottom + 2, cx, std::max(20, cy - m_titleRect.bottom - 2));
    m_list.SetColumnWidth(1, cx + 30);
    Invalidate();
}

void CDlgDivedePlay::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    PaintTitledPanel(&dc, c, m_brush, m_hTitle, m_titleRect, m_font, PbLoadStr(5027), 2);
}

HBRUSH CDlgDivedePlay::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetTextColor(RGB(60, 63, 80));
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

// Each entry carries its camera slot as item data, since the position in the box is not the slot.
// Returns the slot now selected, or -1 when no camera can be listed.
int CDlgDivedePlay::FillDeviceCombo() {
    m_camera.ResetContent();
    const ULONGLONG open = SmartHost().m_pfnOpenCameras ? SmartHost().m_pfnOpenCameras() : 0;
    for (int slot : PlayableCameras(open))
        m_camera.SetItemData(m_camera.AddString(PbHost().m_strCameraName[slot]), DWORD_PTR(slot));
    m_camera.SetCurSel(0);
    m_nCamera = m_camera.GetCount() > 0 ? int(m_camera.GetItemData(0)) : -1;
    return m_nCamera;
}

// Takes only the date from one control and only the clock from the other; the half that each
// control does not show is ignored. The result is read as local time.
time_t CDlgDivedePlay::PickerTime(int date, int time) const {
    SYSTEMTIME d{}, t{};
    m_pickers[date].GetTime(&d);
    m_pickers[time].GetTime(&t);
    return time_t(CTime(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond).GetTime());
}

// Both controls get the whole moment, so the hidden date of the time picker agrees with the date
// picker.
void SetPickerPair(CDateTimeCtrl& date, CDateTimeCtrl& time, time_t t) {
    SYSTEMTIME st{};
    CTime(static_cast<__time64_t>(t)).GetAsSystemTime(st);
    date.SetTime(&st);
    time.SetTime(&st);
}

void CDlgDivedePlay::SetPickers(int date, int time, time_t t) {
    SetPickerPair(m_pickers[date], m_pickers[time], t);
}

// When the camera's records give no range, the pickers keep what they show.
BOOL CDlgDivedePlay::ClampToRecords(time_t* start, time_t* end) {
    if (!smart::ClampToRecords(PbHost().m_pDiskClass, m_nCamera, start, end))
        return FALSE;
    SetPickers(0, 1, *start);
    SetPickers(2, 3, *end);
    return TRUE;
}

void CDlgDivedePlay::SetTimeRange(time_t start, time_t end) {
    // A span from 5 March 10:00 to 6 March 09:00 gives the limits 5 March 00:00:00 and 6 March
    // 23:59:59.
    m_dayStart = playback::Midnight(playback::DateOf(start));
    m_dayEnd = playback::NextDayStart(end) - 1;
    m_tStart = start;
    m_tEnd = end;
    SetPickers(0, 1, start);
    SetPickers(2, 3, end);
    SetDlgItemText(IDC_DIVIDE_START_LABEL, FormatClock(start) + " " + PbLoadStr(5031));
    SetDlgItemText(IDC_DIVIDE_END_LABEL, FormatClock(end));
}

// The camera and the count are taken over even when the range is refused; the stored range, the
// segments and the list then stay those of the last successful call. Equal start and end are
// refused too.
BOOL CDlgDivedePlay::DivideRange() {
    const time_t start = PickerTime(0, 1), end = PickerTime(2, 3);
    const int sel = m_camera.GetCurSel();
    m_nCamera = sel >= 0 ? int(m_camera.GetItemData(sel)) : -1;
    const int countSel = m_count.GetCurSel();
    m_nSegments = countSel >= 0 ? int(m_count.GetItemData(countSel)) : 4;
    if (start >= end) {
        PbMessageBox(this, 5311);
        return FALSE;
    }
    m_tStart = start;
    m_tEnd = end;
    m_segments = smart::DivideRange(start, end, m_nSegments);
    m_title.Empty();
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_segments.size(); ++i) {
        CString name;
        name.Format(PbLoadStr(5028), int(i + 1));
        m_list.InsertItem(int(i), name);
        m_list.SetItemText(int(i), 1, FormatSpan(m_segments[i].start, m_segments[i].end));
    }
    Invalidate();
    return TRUE;
}

// SendMessage returns only after the page has handled the message, so the page can read Segments()
// in its handler.
void CDlgDivedePlay::OnPlay() {
    if (!DivideRange())
        return;
    if (HWND page = PbHost().m_hPageWnd)
        ::SendMessage(page, WM_DIVIDE_PLAY, 0, 0);
}

// The camera is stored first because the clamping works on m_nCamera. SetTimeRange follows
// whatever the clamping returned, to renew the labels and the day limits.
void CDlgDivedePlay::OnCameraSelChange() {
    const int sel = m_camera.GetCurSel();
    m_nCamera = sel >= 0 ? int(m_camera.GetItemData(sel)) : -1;
    time_t start = PickerTime(0, 1), end = PickerTime(2, 3);
    ClampToRecords(&start, &end);
    SetTimeRange(start, end);
}

void CDlgDivedePlay::OnPickerChanged(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const bool startSide = nm->idFrom == IDC_DIVIDE_START_DATE || nm->idFrom == IDC_DIVIDE_START_TIME;
    const time_t t = startSide ? PickerTime(0, 1) : PickerTime(2, 3);
    SYSTEMTIME st{};
    CTime(static_cast<__time64_t>(t)).GetAsSystemTime(st);
    // The time picker receives the date just chosen along with its own clock, which keeps its
    // hidden date in step. If it refuses the moment, it is set to the first or last second of the
    // days given to SetTimeRange.
    CDateTimeCtrl& picker = m_pickers[startSide ? 1 : 3];
    if (!picker.SetTime(&st)) {
        CTime(static_cast<__time64_t>(startSide ? m_dayStart : m_dayEnd)).GetAsSystemTime(st);
        picker.SetTime(&st);
    }
}

// The base handler is not called, so nothing here destroys the window itself. Without the callback
// the stop is sent and the play is posted, so the page has finished stopping before it starts to
// play again.
void CDlgDivedePlay::OnClose() {
    if (SmartHost().m_pfnDivideClosed) {
        SmartHost().m_pfnDivideClosed();
    } else if (HWND page = PbHost().m_hPageWnd) {
        ::SendMessage(page, WM_SEARCH_STOP_ALL, 0, 0);
        ::PostMessage(page, WM_SEARCH_PLAY, 0, 0);
    }
    m_title.Empty();
}
