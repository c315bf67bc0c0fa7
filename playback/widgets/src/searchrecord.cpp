/*
 * Lets the user choose cameras, record types and a time span, preview one moment, and pass the
 * choice to the page window. Calendar, pickers and record list all feed m_tStart, m_tEnd and
 * m_nMask, which Confirm checks and copies into m_info. Clicking in the list stops the preview,
 * and choosing a moment starts a new one, whose data reaches the player on a reader thread through
 * PreviewData. The UI side starts and stops previews under m_previewLock; the reader finds its
 * dialog by a number in g_dialogs. The reader must have ended before the player port is freed.
 */
#include "playback/widgets/searchrecord.h"
#include "playback/widgets/playbar.h"

#include "engine/stream_mag.h"
#include "sdk/reelctl/reelctl.h"

#include <cstring>

namespace {

constexpr UINT_PTR kMarkerTimer = 1001;
// The order matters: OnPaint draws these by index, clockwise from the top left corner, with
// corners at even places and edges at odd ones.
const UINT kFrameBitmaps[8] = {881, 889, 888, 887, 885, 884, 886, 883};

// The dialogs a preview's reader thread may reach, by the number it carries.
std::mutex g_dialogsLock;
CDlgSearchRecord* g_dialogs[8] = {};

// Takes the lowest free entry, so a number is handed out again once its dialog is gone. With all
// eight entries taken the answer is -1, for which SearchDialogOf returns null.
LONG RegisterDialog(CDlgSearchRecord* dialog) {
    std::lock_guard<std::mutex> guard(g_dialogsLock);
    for (LONG i = 0; i < 8; ++i)
        if (!g_dialogs[i]) {
            g_dialogs[i] = dialog;
            return i;
        }
    return -1;
}

void UnregisterDialog(CDlgSearchRecord* dialog) {
    std::lock_guard<std::mutex> guard(g_dialogsLock);
    for (CDlgSearchRecord*& d : g_dialogs)
        if (d == dialog)
            d = nullptr;
}

LONG DialogNumber(CDlgSearchRecord* dialog) {
    std::lock_guard<std::mutex> guard(g_dialogsLock);
    for (LONG i = 0; i < 8; ++i)
        if (g_dialogs[i] == dialog)
            return i;
    return -1;
}

// Goes through the local calendar date instead of rounding to a multiple of 86400, which would
// give midnight in UTC and ignore daylight saving.
PbTime MidnightOf(PbTime t) {
    const CTime c(static_cast<__time64_t>(t));
    return static_cast<PbTime>(LocalMidnight(c.GetYear(), c.GetMonth(), c.GetDay()).GetTime());
}

// The local time packed by the player into its frame time, or 0.
PbTime UnpackFrameTime(DWORD v) {
    if (v == 0)
        return 0;
    // From the top bit down: 6 bits of year since 2000, 4 of month, 5 of day, 5 of hour, 6 of
    // minute, 6 of second. Fields 24, 3, 5, 14, 30, 15 give 2024-03-05 14:30:15.
    const CTime t(int(v >> 26) + 2000, int(v >> 22 & 15), int(v >> 17 & 31), int(v >> 12 & 31),
                  int(v >> 6 & 63), int(v & 63));
    return static_cast<PbTime>(t.GetTime());
}

} // namespace

// Returns 0 for a span that may be searched, otherwise the number Confirm passes to PbMessageBox.
// An empty span is refused like a reversed one; a span of exactly kSearchMaxSpan is accepted.
UINT CheckSearchSpan(PbTime start, PbTime end) {
    if (start >= end)
        return 5311;
    if (end - start > static_cast<PbTime>(kSearchMaxSpan))
        return 5312;
    return 0;
}

PbTime NextMidnight(PbTime midnight) {
    // Expects a local midnight. On a 25-hour day adding 86400 seconds lands on 23:00 of the same
    // date, hence the extra hour below. On a 23-hour day it lands on 01:00 of the next date, and
    // MidnightOf cuts that back to 00:00.
    PbTime next = midnight + 86400;
    const CTime a(static_cast<__time64_t>(midnight)), b(static_cast<__time64_t>(next));
    if (a.GetDay() == b.GetDay() && a.GetMonth() == b.GetMonth())
        next += 3600; // the day daylight saving ends has 25 hours
    return MidnightOf(next);
}

// Fills one mark for each calendar cell, starting with the day at first. Without an open store it
// returns FALSE and leaves marks untouched.
BOOL ReadDayMarks(CDiskClass* store, PbTime first, BOOL marks[kCalendarCells]) {
    if (!store || !store->IsOpen())
        return FALSE;
    PbTime day = first;
    for (int i = 0; i < kCalendarCells; ++i) {
        const CTime c(static_cast<__time64_t>(day));
        marks[i] = store->CheckVideoByDate(static_cast<WORD>(c.GetYear()), static_cast<BYTE>(c.GetMonth()),
                                           static_cast<WORD>(c.GetDay())) != 0;
        // Stepping by a fixed 86400 seconds would drift off midnight after a clock change, and a
        // later cell could then test the wrong date.
        day = NextMidnight(day);
    }
    return TRUE;
}

// Any number outside 0 to 7 gives null, including the -1 of an unregistered dialog. The lock
// covers the lookup only; the dialog stays alive for the reader thread because its destructor ends
// the preview before it unregisters.
CDlgSearchRecord* SearchDialogOf(LONG user) {
    std::lock_guard<std::mutex> guard(g_dialogsLock);
    return user >= 0 && user < 8 ? g_dialogs[user] : nullptr;
}

// ---- record display ----

IMPLEMENT_DYNAMIC(CShowRecordWnd, CWnd)

BEGIN_MESSAGE_MAP(CShowRecordWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_VSCROLL()
ON_MESSAGE(WM_RECLIST_ROWS, OnRows)
ON_MESSAGE(WM_RECLIST_ORIGIN, OnOrigin)
END_MESSAGE_MAP()

CShowRecordWnd::CShowRecordWnd() {
    m_brush.CreateSolidBrush(RGB(10, 10, 10));
}

CShowRecordWnd::~CShowRecordWnd() {
    if (m_hScrollSkin)
        DeleteObject(m_hScrollSkin);
}

BOOL CShowRecordWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "RecordWnd", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

BOOL CShowRecordWnd::PreTranslateMessage(MSG* msg) {
    // Returning TRUE ends the handling of Enter and Escape here, before the parent dialog can take
    // them as its default and cancel keys.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

int CShowRecordWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The three children get a placeholder size; OnSize places them. The list is created last, so
    // its handle tells OnSize that the other two have been created as well.
    m_scroll.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 10, 10), this, 30005);
    // This window keeps ownership of the bitmap, and its destructor deletes it.
    m_hScrollSkin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
    m_scroll.SetSkinBitmap(m_hScrollSkin);
    m_title.Create(CRect(0, 0, 10, 10), this, 30004);
    m_list.Create(CRect(0, 0, 10, 10), this, 30003);
    return 0;
}

BOOL CShowRecordWnd::OnEraseBkgnd(CDC* dc) {
    CRect c;
    GetClientRect(&c);
    dc->FillRect(&c, &m_brush);
    return TRUE;
}

void CShowRecordWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!m_list.m_hWnd)
        return;
    m_title.MoveWindow(0, 0, cx, 40);
    // The title takes the top 40 pixels and the scroll bar the right 19. A client area of 800 by
    // 400 leaves the list 781 by 360.
    m_list.MoveWindow(0, 40, cx - 19, cy - 40);
    m_scroll.MoveWindow(cx - 19, 40, 19, cy - 40);
    int origin, quarter;
    RecordListScale(cx, &origin, &quarter);
    m_list.SetOrigin(origin);
    RefreshRecords();
}

// Rebuilds the rows from the host's camera table. A camera needs both a used slot and the playback
// right to get a row, so row numbers and slot numbers can differ.
int CShowRecordWnd::RefreshRecords() {
    m_list.ResetRows();
    CRect c;
    m_list.GetClientRect(&c);
    m_list.m_nContentHeight = c.Height();
    // Posted, so OnRows runs only after this method has returned to the message loop. Content
    // equal to the visible height makes a bar with nothing to scroll.
    PostMessage(WM_RECLIST_ROWS, static_cast<WPARAM>(c.Height()), static_cast<LPARAM>(c.Height()));
    const PlaybackWidgetHost& host = PbHost();
    for (int slot = 0; slot < kPbCameraSlots; ++slot) {
        if (!host.m_bSlotUsed[slot])
            continue;
        // Backing up, like playing back, shows only the cameras the user may play back.
        if (!host.m_PlaybackRights[slot])
            continue;
        m_list.AddRow(slot, host.m_strCameraName[slot]);
    }
    m_list.Invalidate();
    return 0;
}

LRESULT CShowRecordWnd::OnRows(WPARAM content, LPARAM visible) {
    // The fields are minimum 0, maximum content, page visible, position 0: each new row report
    // moves the bar back to the top.
    SCROLLINFO si{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  static_cast<int>(content),
                  static_cast<UINT>(visible),
                  0,
                  0};
    m_scroll.SetScrollInfo(&si, TRUE);
    Invalidate();
    return 0;
}

LRESULT CShowRecordWnd::OnOrigin(WPARAM origin, LPARAM) {
    m_list.SetOrigin(static_cast<int>(origin));
    return 0;
}

void CShowRecordWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL};
    m_scroll.GetScrollInfo(&si, SIF_ALL);
    CRect c;
    m_list.GetClientRect(&c);
    // Nothing to scroll, or a position already out of range. Past this test nPage is at most nMax,
    // so the last clamp below can't give a negative offset.
    if (si.nMax < c.Height() || si.nPos + static_cast<int>(si.nPage) > si.nMax)
        return;
    int next;
    switch (code) {
    case SB_LINEUP:
        next = si.nPos - 28;
        break;
    case SB_LINEDOWN:
        next = si.nPos + 28;
        break;
    case SB_PAGEUP:
        next = si.nPos - static_cast<int>(si.nPage);
        break;
    case SB_PAGEDOWN:
        next = si.nPos + static_cast<int>(si.nPage);
        break;
    case SB_THUMBTRACK:
        // Taken from SCROLLINFO because the position carried by the scroll message itself has only
        // 16 bits.
        next = si.nTrackPos;
        break;
    default:
        return;
    }
    if (next < 0)
        next = 0;
    if (next > si.nMax)
        next = si.nMax;
    // The last page must stay full. With content 500 and page 360 the largest offset is 140, so a
    // line down from 120 asks for 148 and gets 140.
    if (next > si.nMax - static_cast<int>(si.nPage))
        next = si.nMax - static_cast<int>(si.nPage);
    if (next == si.nPos)
        return;
    m_list.m_nScrollOffset = next;
    m_list.Invalidate(FALSE);
    m_list.UpdateWindow();
    m_scroll.SetScrollPos(next, TRUE);
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CDlgSearchRecord, CDialog)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_CONTROL_RANGE(BN_CLICKED, IDC_SEARCH_SCHEDULE, IDC_SEARCH_ALARM, OnTypeBox)
ON_BN_CLICKED(IDC_SEARCH_ALL, OnSelectAll)
ON_BN_CLICKED(IDC_SEARCH_NONE, OnSelectNone)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_SEARCH_START_DATE, OnPickerChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_SEARCH_START_TIME, OnPickerChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_SEARCH_END_DATE, OnPickerChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_SEARCH_END_TIME, OnPickerChanged)
ON_MESSAGE(WM_CALENDAR_CLICKED, OnCalendar)
ON_MESSAGE(WM_RECLIST_SPAN_START, OnSpanStart)
ON_MESSAGE(WM_RECLIST_SPAN_END, OnSpanEnd)
ON_MESSAGE(WM_RECLIST_PRESSED, OnPressed)
ON_MESSAGE(WM_RECLIST_CHOSEN, OnChosen)
ON_MESSAGE(WM_RECLIST_CHECKED, OnChecked)
ON_MESSAGE(WM_SEARCH_PREVIEW_FAILED, OnPreviewFailed)
END_MESSAGE_MAP()

CDlgSearchRecord::CDlgSearchRecord() {
    RegisterDialog(this);
    m_frameBrush.CreateSolidBrush(RGB(185, 185, 187));
    m_bandBrush.CreateSolidBrush(RGB(74, 77, 80));
}

CDlgSearchRecord::~CDlgSearchRecord() {
    // Must come before UnregisterDialog and before the members go: it waits for the reader thread,
    // which may still be using this object.
    StopPreview();
    UnregisterDialog(this);
    for (HBITMAP b : m_frames)
        if (b)
            DeleteObject(b);
    if (m_hIdlePicture)
        DeleteObject(m_hIdlePicture);
}

int CDlgSearchRecord::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    for (int i = 0; i < 8; ++i)
        m_frames[i] = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(kFrameBitmaps[i]));
    // WM_CREATE comes before the dialog template's controls exist. Only windows made by code can
    // be set up here; pickers and check boxes wait for OnInitDialog.
    m_calendar.Create(CRect(0, 0, 10, 10), this, IDC_SEARCH_CALENDAR, 2);
    // The modes are set before Create, which already builds the title and list windows.
    m_display.m_title.SetMode(RECLIST_MODE_PLAYBACK);
    m_display.m_list.SetMode(RECLIST_MODE_PLAYBACK);
    m_display.Create(CRect(0, 0, 10, 10), this, IDC_SEARCH_DISPLAY);
    return 0;
}

BOOL CDlgSearchRecord::OnInitDialog() {
    CDialog::OnInitDialog();
    const UINT ids[4] = {IDC_SEARCH_START_DATE, IDC_SEARCH_START_TIME, IDC_SEARCH_END_DATE,
                         IDC_SEARCH_END_TIME};
    // The third field is the day of the week, so the range runs from 1 January 1983 to 31 December
    // 2037. Its end lies below the 2038 limit of a signed 32-bit time, which the LONG casts in
    // StartPreview rely on.
    SYSTEMTIME range[2] = {{1983, 1, 6, 1, 0, 0, 0, 0}, {2037, 12, 4, 31, 23, 59, 59, 0}};
    for (int i = 0; i < 4; ++i) {
        // Index 0 and 1 are the start's date and time, 2 and 3 the end's. PickerTime and
        // SetPickers are called with these pairs.
        m_pickers[i].SubclassDlgItem(ids[i], this);
        m_pickers[i].SetRange(GDTR_MIN | GDTR_MAX, range);
        m_pickers[i].SetFormat(i % 2 == 0 ? "yyyy - MM - dd " : " HH : mm : ss");
    }
    // The four type boxes must have consecutive ids in the order of the mask bits, as
    // RecomputeMask and the message map also count on.
    for (UINT id = IDC_SEARCH_SCHEDULE; id <= IDC_SEARCH_ALARM; ++id)
        CheckDlgButton(id, BST_CHECKED);
    m_hIdlePicture = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SEARCH_IDLE_PICTURE));
    SendDlgItemMessage(IDC_SEARCH_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                       reinterpret_cast<LPARAM>(m_hIdlePicture));
    CRect c;
    GetClientRect(&c);
    OnSize(0, c.Width(), c.Height());
    MarkDays();
    ShowSelectedDay();
    SetTimer(kMarkerTimer, 1000, nullptr);
    return TRUE;
}

BOOL CDlgSearchRecord::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

void CDlgSearchRecord::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_calendar.m_hWnd)
        return;
    CRect fit;
    m_calendar.GetFitRect(fit);
    m_calendar.MoveWindow(10, 9, fit.Width(), fit.Height());
    // Leaves 87 pixels below the display for the frame, the band and the controls. With a calendar
    // 160 high and cy 600, the display starts at 180, is 333 high and ends at 513.
    m_display.MoveWindow(15, fit.Height() + 20, cx - 30, cy - 87 - (fit.Height() + 20));
}

void CDlgSearchRecord::OnPaint() {
    CPaintDC dc(this);
    if (CWnd* frame = GetDlgItem(IDC_SEARCH_FRAME)) {
        CRect r;
        frame->GetWindowRect(&r);
        ScreenToClient(&r);
        CPen pen(PS_SOLID, 1, RGB(60, 61, 64));
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&m_frameBrush);
        dc.RoundRect(&r, CPoint(10, 10));
        // The old brush and pen go back first, since GDI can't properly delete a pen that is still
        // selected when its object goes out of scope.
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
    for (int i = 0; i < 4; ++i) {
        // These controls only mark the places of the colour samples, one for each record type.
        if (CWnd* box = GetDlgItem(1012 + i)) {
            CRect r;
            box->GetWindowRect(&r);
            ScreenToClient(&r);
            dc.FillSolidRect(&r, kRecordTypeColors[i]);
        }
    }
    if (m_display.m_hWnd) {
        CRect d;
        m_display.GetWindowRect(&d);
        ScreenToClient(&d);
        // The frame around the record display: corners, then edges stretched along its sides.
        const CSize corner = BitmapSize(m_frames[0]);
        // A bitmap that failed to load has no size; 4 pixels then keep the frame and band geometry
        // usable.
        const int w = corner.cx ? corner.cx : 4, h = corner.cy ? corner.cy : 4;
        DrawSkinBitmap(&dc, m_frames[0], CRect(d.left - w, d.top - h, d.left, d.top));
        DrawSkinBitmap(&dc, m_frames[1], CRect(d.left, d.top - h, d.right, d.top));
        DrawSkinBitmap(&dc, m_frames[2], CRect(d.right, d.top - h, d.right + w, d.top));
        DrawSkinBitmap(&dc, m_frames[3], CRect(d.right, d.top, d.right + w, d.bottom));
        DrawSkinBitmap(&dc, m_frames[4], CRect(d.right, d.bottom, d.right + w, d.bottom + h));
        DrawSkinBitmap(&dc, m_frames[5], CRect(d.left, d.bottom, d.right, d.bottom + h));
        DrawSkinBitmap(&dc, m_frames[6], CRect(d.left - w, d.bottom, d.left, d.bottom + h));
        DrawSkinBitmap(&dc, m_frames[7], CRect(d.left - w, d.top, d.left, d.bottom));
        CRect band(d.left - w, d.bottom + h, d.right + w, d.bottom + h + 35);
        dc.FillRect(&band, &m_bandBrush);
    }
}

void CDlgSearchRecord::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (show)
        Reset();
}

// Runs each time the dialog is shown, so earlier spans and camera checks are dropped while the
// type boxes keep their ticks. Rows must be rebuilt before they are checked, and the pickers set
// before ApplySpan reads them. Opened at 14:30, the span is today from 00:00 to 14:30.
void CDlgSearchRecord::Reset() {
    m_display.RefreshRecords();
    const CTime now = CTime::GetCurrentTime();
    m_calendar.SetCurDate(static_cast<DWORD>(now.GetTime()));
    MarkDays();
    ShowSelectedDay();
    m_display.m_list.ReloadDay(RecomputeMask());
    const PbTime today = MidnightOf(static_cast<PbTime>(now.GetTime()));
    SetPickers(0, 1, today);
    SetPickers(2, 3, static_cast<PbTime>(now.GetTime()));
    CRecordListWnd& list = m_display.m_list;
    list.m_nFirstDragRow = 0;
    list.m_nLastDragRow = list.m_nRowCount;
    for (int i = 0; i < list.m_nRowCount; ++i)
        list.m_bChecked[i] = 1;
    ApplySpan();
}

void CDlgSearchRecord::MarkDays() {
    DWORD first = 0;
    BOOL marks[kCalendarCells] = {};
    // If no month can be read or the store is not open, the calendar keeps the flags it had.
    if (!m_calendar.m_hWnd || !m_calendar.GetShownMonth(first) ||
        !ReadDayMarks(PbHost().m_pDiskClass, first, marks))
        return;
    for (int i = 0; i < kCalendarCells; ++i)
        m_calendar.SetDayFlag(marks[i], i);
    m_calendar.Invalidate();
}

void CDlgSearchRecord::ShowSelectedDay() {
    const PbTime day = MidnightOf(m_calendar.GetCurDate());
    CRecordListWnd& list = m_display.m_list;
    // The range ends at the next local midnight, so it covers 23 or 25 hours on the days the
    // clocks change.
    list.SetDayRange(day, NextMidnight(day));
    m_display.m_title.SetTitle(CTime(static_cast<__time64_t>(day)).Format("%Y-%m-%d"));
    list.SetStore();
}

DWORD CDlgSearchRecord::RecomputeMask() {
    // The upper four bits are set whatever the boxes say. Ticking only the first and last box
    // gives 0xF0 + 1 + 8 = 0xF9, and all four give 0xFF.
    m_nMask = 0xF0;
    const DWORD bits[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i)
        if (m_hWnd && IsDlgButtonChecked(IDC_SEARCH_SCHEDULE + i))
            m_nMask |= bits[i];
    return m_nMask;
}

// Joins the date of one picker with the time of day of the other; the remaining half of each is
// ignored.
PbTime CDlgSearchRecord::PickerTime(int datePicker, int timePicker) const {
    SYSTEMTIME d{}, t{};
    m_pickers[datePicker].GetTime(&d);
    m_pickers[timePicker].GetTime(&t);
    const CTime c(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond);
    return static_cast<PbTime>(c.GetTime());
}

void CDlgSearchRecord::SetPickers(int datePicker, int timePicker, PbTime t) {
    const CTime c(static_cast<__time64_t>(t));
    m_pickers[datePicker].SetTime(c);
    m_pickers[timePicker].SetTime(c);
}

void CDlgSearchRecord::SetSpan(PbTime start, PbTime end) {
    SetPickers(0, 1, start);
    SetPickers(2, 3, end);
    ApplySpan();
}

// Makes the pickers the source of the span and copies it to the list and calendar. A reversed or
// empty span is not refused here but in Confirm.
void CDlgSearchRecord::ApplySpan() {
    m_tStart = PickerTime(0, 1);
    m_tEnd = PickerTime(2, 3);
    m_display.m_list.SetSpanStart(m_tStart);
    m_display.m_list.SetSpanEnd(m_tEnd);
    m_calendar.SetDateRange(MidnightOf(m_tStart), NextMidnight(MidnightOf(m_tEnd)));
}

void CDlgSearchRecord::Confirm() {
    std::memset(&m_info, 0, sizeof m_info);
    StopPreview();
    bool selected = false;
    CRecordListWnd& list = m_display.m_list;
    for (int i = 0; i < kRecordListRows; ++i) {
        if (!list.m_bChecked[i])
            continue;
        // The channel index is the row in the list, not the camera's number, which travels in
        // cameraId. Unchecked rows stay zero from the memset above.
        m_info.channels[i].selected = 1;
        m_info.channels[i].cameraId = static_cast<DWORD>(list.m_rows[i].m_nCameraId);
        selected = true;
    }
    m_info.start = m_tStart;
    m_info.end = m_tEnd;
    m_info.recordTypes = m_nMask;
    // On refusal the dialog stays open with its rows intact, so the user can correct the span. The
    // preview has already stopped and m_info already holds the refused choice.
    if (const UINT refused = CheckSearchSpan(m_tStart, m_tEnd)) {
        PbMessageBox(this, refused);
        return;
    }
    // The rows may be cleared only now, after their camera numbers have been copied to m_info.
    list.ResetRows();
    HWND page = PbHost().m_hPageWnd;
    if (selected) {
        m_bSearchValid = 1;
        // SendMessage returns once the page has handled the play request, so the alarm log request
        // is queued after it. m_info and m_bSearchValid must therefore be complete before this
        // point.
        if (page) {
            ::SendMessage(page, WM_SEARCH_PLAY, 0, 0);
            ::PostMessage(page, WM_SEARCH_ALARM_LOG, 0, 0);
        }
    } else {
        m_bSearchValid = 0;
        if (page)
            ::PostMessage(page, WM_SEARCH_STOP_ALL, 0, 0);
    }
    ShowWindow(SW_HIDE);
}

// Only hides the window and does not call the base class, which would end the dialog. The object
// and its last confirmed m_info live on for the next showing.
void CDlgSearchRecord::OnCancel() {
    StopPreview();
    ShowWindow(SW_HIDE);
}

void CDlgSearchRecord::OnClose() {
    OnCancel();
}

void CDlgSearchRecord::OnDestroy() {
    KillTimer(kMarkerTimer);
    // Done while the window still exists. The destructor calls StopPreview again, which finds the
    // slot and port already released.
    StopPreview();
    CDialog::OnDestroy();
}

void CDlgSearchRecord::OnTypeBox(UINT) {
    m_display.m_list.ReloadDay(RecomputeMask());
}

void CDlgSearchRecord::OnSelectAll() {
    CRecordListWnd& list = m_display.m_list;
    for (int i = 0; i < list.m_nRowCount; ++i)
        list.m_bChecked[i] = 1;
    list.Invalidate();
}

void CDlgSearchRecord::OnSelectNone() {
    // Clears the whole array, not just the rows in use, because Confirm looks at all
    // kRecordListRows entries.
    std::memset(m_display.m_list.m_bChecked, 0, sizeof m_display.m_list.m_bChecked);
    m_display.m_list.Invalidate();
}

void CDlgSearchRecord::OnPickerChanged(NMHDR*, LRESULT* result) {
    ApplySpan();
    if (result)
        *result = 0;
}

LRESULT CDlgSearchRecord::OnCalendar(WPARAM, LPARAM) {
    MarkDays();
    ShowSelectedDay();
    m_display.m_list.ReloadDay(RecomputeMask());
    return 0;
}

// Here the list is the source and the pickers follow. The calendar range waits for OnSpanEnd,
// which passes on both ends of the span.
LRESULT CDlgSearchRecord::OnSpanStart(WPARAM, LPARAM) {
    m_tStart = m_display.m_list.m_tSpanStart;
    SetPickers(0, 1, m_tStart);
    return 0;
}

LRESULT CDlgSearchRecord::OnSpanEnd(WPARAM, LPARAM) {
    m_tEnd = m_display.m_list.m_tSpanEnd;
    SetPickers(2, 3, m_tEnd);
    m_display.m_list.SetSpanStart(m_tStart);
    m_display.m_list.SetSpanEnd(m_tEnd);
    m_calendar.SetDateRange(MidnightOf(m_tStart), NextMidnight(MidnightOf(m_tEnd)));
    return 0;
}

LRESULT CDlgSearchRecord::OnPressed(WPARAM, LPARAM) {
    StopPreview();
    return 0;
}

LRESULT CDlgSearchRecord::OnChosen(WPARAM camera, LPARAM time) {
    StartPreview(static_cast<int>(camera), static_cast<PbTime>(time));
    return 0;
}

LRESULT CDlgSearchRecord::OnPreviewFailed(WPARAM, LPARAM) {
    if (PbHost().m_pfnMessageBox)
        PbHost().m_pfnMessageBox(m_hWnd, "Reelix_SetDisplayBuf Failed", MB_ICONINFORMATION | MB_RIGHT);
    else
        AfxMessageBox("Reelix_SetDisplayBuf Failed",
                      MB_ICONINFORMATION | MB_RIGHT | 0x80000); // the program's own box
    return 0;
}

void CDlgSearchRecord::OnTimer(UINT_PTR id) {
    if (id != kMarkerTimer)
        return;
    // Without a port, or while the player reports no frame time, the result is 0 and the marker is
    // hidden.
    const PbTime t = m_nPort >= 0 ? UnpackFrameTime(Reelix_GetSpecialData(m_nPort)) : 0;
    if (t == 0)
        m_display.m_list.HideMarker();
    else
        m_display.m_list.ShowMarker(t);
}

// ---- preview ----

void CDlgSearchRecord::StartPreview(int camera, PbTime at) {
    if (CWnd* picture = GetDlgItem(IDC_SEARCH_PICTURE))
        picture->Invalidate();
    // A moment after the chosen end still gets a preview: the span is stretched to the last second
    // of that day. With an end of 14:30 and a choice of 16:00, it runs to 23:59:59. m_tEnd itself
    // is unchanged.
    PbTime end = m_tEnd;
    if (at > end)
        end = NextMidnight(MidnightOf(at)) - 1;
    // This mutex is not recursive, so StopPreview, which takes it too, must not be called from
    // here; StopPlayer takes no lock. PreviewData must not take it either, because CloseStream
    // waits for the reader thread while it is held.
    std::lock_guard<std::mutex> guard(m_previewLock);
    if (g_StreamMag == nullptr)
        return;
    // Replaces a running preview: segment, then stream, then player. The port is kept for the new
    // one.
    if (m_nSlot >= 0) {
        if (m_nSpan >= 0)
            g_StreamMag->CloseSegment(m_nSlot, m_nSpan);
        g_StreamMag->CloseStream(m_nSlot);
        m_nSlot = m_nSpan = -1;
        StopPlayer();
        m_bPlaying = 0;
    }
    // One port per preview: a port left from a failed start is used again, never lost.
    if (m_nPort < 0 && !Reelix_GetPort(&m_nPort)) {
        m_nPort = -1;
        return;
    }
    // The callback's user value is a LONG, too narrow for a pointer in a 64-bit build, so the
    // dialog passes its number instead.
    const LONG slot = g_StreamMag->OpenStream(camera, 0, &CDlgSearchRecord::PreviewData, DialogNumber(this));
    if (slot < 0)
        return;
    m_nSlot = slot;
    m_nSpan = g_StreamMag->OpenSegment(slot, static_cast<LONG>(m_nMask), static_cast<LONG>(m_tStart),
                                       static_cast<LONG>(end), nullptr);
    if (m_nSpan < 0) {
        g_StreamMag->CloseStream(slot);
        m_nSlot = -1;
        return;
    }
    // The position is set before reading starts: the slot's reader thread already runs and could
    // otherwise first read from the start of the span.
    if (g_StreamMag->SeekTime(slot, static_cast<LONG>(at)) && g_StreamMag->StartRead(slot)) {
        m_bPlaying = 1;
        return;
    }
    // Undoes the opening in reverse order, so the next call finds no slot in use.
    m_bPlaying = 0;
    g_StreamMag->CloseSegment(slot, m_nSpan);
    g_StreamMag->CloseStream(slot);
    m_nSlot = m_nSpan = -1;
}

// Expects the caller to hold m_previewLock and to have closed the stream, so that no data arrives
// while the player shuts down. The port stays allocated; StopPreview frees it.
void CDlgSearchRecord::StopPlayer() {
    if (m_bStreamOpen && m_nPort >= 0) {
        Reelix_Stop(m_nPort);
        Reelix_CloseStream(m_nPort);
        m_bStreamOpen = 0;
    }
    if (m_hWnd) {
        if (CWnd* picture = GetDlgItem(IDC_SEARCH_PICTURE))
            picture->Invalidate();
    }
    m_display.m_list.HideMarker();
}

// Can be called at any stage, even with no preview running, since each release tests its own
// handle first. The order is stream, player, port: the reader feeds the port until its stream is
// closed.
void CDlgSearchRecord::StopPreview() {
    std::lock_guard<std::mutex> guard(m_previewLock);
    if (m_nSlot >= 0 && g_StreamMag) {
        if (m_nSpan >= 0 && g_StreamMag->CloseSegment(m_nSlot, m_nSpan))
            m_nSpan = -1;
        g_StreamMag->CloseStream(m_nSlot); // waits for the reader thread: no callback after this
        m_nSlot = -1;
    }
    m_bPlaying = 0;
    StopPlayer();
    if (m_nPort >= 0) {
        Reelix_FreePort(m_nPort);
        m_nPort = -1;
    }
}

// Runs on the reader thread. It must not wait for the UI thread, which may itself be waiting for
// this thread in CloseStream; that is why the failure notice is posted and not sent.
void CALLBACK CDlgSearchRecord::PreviewData(LONG, LONG kind, const BYTE* buffer, LONG length, LONG user) {
    CDlgSearchRecord* self = SearchDialogOf(user);
    if (!self || self->m_nPort < 0)
        return;
    const LONG port = self->m_nPort;
    // The first header opens the player. A header that arrives once the stream is open falls
    // through and is fed in like other data.
    if (kind == StreamMagHeader && !self->m_bStreamOpen) {
        if (Reelix_SetStreamOpenMode(port, 1) &&
            Reelix_OpenStream(port, buffer, static_cast<DWORD>(length), 1024000)) {
            // The reader thread never shows a box itself: the dialog does, on the UI thread.
            if (!Reelix_SetDisplayBuf(port, 1) && self->m_hWnd)
                ::PostMessage(self->m_hWnd, WM_SEARCH_PREVIEW_FAILED, 0, 0);
            HWND picture = self->m_hWnd ? ::GetDlgItem(self->m_hWnd, IDC_SEARCH_PICTURE) : nullptr;
            if (Reelix_Play(port, picture)) {
                Reelix_ThrowBFrameNum(port, 0);
                // Set only after Play has succeeded; until then the blocks that are not headers
                // are dropped below.
                self->m_bStreamOpen = 1;
            }
        } else {
            Reelix_GetLastError(port);
        }
        return;
    }
    if (!self->m_bStreamOpen)
        return;
    // Error 11 is the one failure that is retried, 1 ms apart and only while m_bPlaying is set,
    // which holds the reader back at the player's pace. Any other error drops this block.
    while (!Reelix_InputData(port, buffer, static_cast<DWORD>(length))) {
        if (Reelix_GetLastError(port) != 11 || !self->m_bPlaying)
            return;
        Sleep(1);
    }
}
