/*
 * Shows one camera's recordings of a search range as a day list above a zoomable time bar, and
 * turns moves on the bar into first-picture previews. LoadCamera queries the recorded pieces,
 * gives them to the bar as sections and refills the list; SetRange has to come first, since both
 * the query and the list's day depend on it. A seek stores its time in m_pending: without a worker
 * it is previewed at once, during a drag a worker thread posts a message so that the window's
 * thread previews the newest position. StopWorker ends that thread.
 */
#include "playback/core/play_time.h"
#include "playback/widgets/host.h"
#include "playback/smart/segments.h"
#include "playback/smart/smart_windows.h"

#include <algorithm>
#include <cstdio>

namespace {
// The preview worker asks the window's own thread to show the pending time: the search window is
// driven from the user-interface thread only.
constexpr UINT WM_INTELLI_PREVIEW_NOW = WM_APP + 0x2E1;
// The record list's title strip (the hour scale and the date) and the list of the camera's one row.
constexpr int kListTitleHeight = 36;
constexpr int kListHeight = kRecordListRowHeight + 2;
// What the time bar leaves around it: 2 pixels at the sides, 3 above, the buttons' 24 below.
constexpr int kSide = 2, kTop = 3, kBottom = 24;
} // namespace

BEGIN_MESSAGE_MAP(CIntelliShowRecordWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_MESSAGE(WM_INTELLI_TIME, OnTime)
ON_MESSAGE(WM_PLAYBAR_DRAG_BEGIN, OnDragBegin)
ON_MESSAGE(WM_PLAYBAR_DRAG_END, OnDragEnd)
ON_MESSAGE(WM_PLAYBAR_SEEK, OnPreview)
ON_MESSAGE(WM_PLAYBTN_CLICK, OnButton)
ON_MESSAGE(WM_INTELLI_NOP, OnNothing)
ON_MESSAGE(WM_INTELLI_PREVIEW_NOW, OnPreviewNow)
END_MESSAGE_MAP()

CIntelliShowRecordWnd::CIntelliShowRecordWnd() {
    // Manual-reset and unsignalled at first: the worker's timed wait on this event is both its
    // clock and its stop signal. One event serves drag after drag.
    m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CIntelliShowRecordWnd::~CIntelliShowRecordWnd() {
    // The worker waits on the event, so it has to be gone before the handle is closed.
    StopWorker();
    if (m_stop)
        CloseHandle(m_stop);
}

BOOL CIntelliShowRecordWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "IntelliRecordWnd", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

BOOL CIntelliShowRecordWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

int CIntelliShowRecordWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CRect c;
    GetClientRect(&c);
    m_timeBar.Create(c, this, IDC_INTELLI_TIMEBAR, 0);
    m_timeBar.SetTypeColor(0, RGB(255, 199, 0));
    m_timeBar.SetTypeColor(1, RGB(108, 177, 255));
    m_timeBar.SetTypeColor(2, RGB(255, 215, 45));
    m_timeBar.SetTypeColor(4, RGB(45, 255, 44));
    m_timeBar.SetTypeColor(8, RGB(254, 4, 6));
    m_btnLevelDown.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 33, 16), this,
                          IDC_INTELLI_LEVEL_DOWN);
    m_btnLevelUp.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 33, 16), this,
                        IDC_INTELLI_LEVEL_UP);
    m_btnLevelDown.SetBitmapIds(531, RGB(255, 0, 255), 533, RGB(255, 0, 255));
    m_btnLevelUp.SetBitmapIds(534, RGB(255, 0, 255), 532, RGB(255, 0, 255));
    m_title.SetMode(RECLIST_MODE_PLAYBACK);
    m_list.SetMode(RECLIST_MODE_PLAYBACK);
    m_title.Create(CRect(0, 0, 10, 10), this, IDC_INTELLI_LIST_TITLE);
    m_list.Create(CRect(0, 0, 10, 10), this, IDC_INTELLI_LIST);
    m_list.SetStore();
    return 0;
}

void CIntelliShowRecordWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A size message that comes before OnCreate has made the children has nothing to lay out.
    if (!m_timeBar.m_hWnd)
        return;
    m_btnLevelDown.MoveWindow(cx - 67, cy - 20, 33, 16);
    m_btnLevelUp.MoveWindow(cx - 107, cy - 20, 33, 16);
    // The day's record list on top, the time bar's row below it. The title's hour scale ends where a
    // scroll bar would begin: the list stops there too, so that its day matches the scale.
    const int width = std::max(0, cx - 2 * kSide);
    m_title.MoveWindow(kSide, kTop, width, kListTitleHeight);
    const int listWidth = std::max(0, width - kRecordListScaleRight);
    m_list.MoveWindow(kSide, kTop + kListTitleHeight, listWidth, kListHeight);
    int origin = 0, quarter = 0;
    RecordListScale(width, &origin, &quarter);
    m_list.SetOrigin(origin);
    const int barTop = kTop + kListTitleHeight + kListHeight + kTop;
    // The bar gets what is left under the list: cy less 42 (3 + 36 + 3), less kListHeight, less 24
    // for the buttons, and 0 in a window too short for that.
    m_rowHeight = std::max(0, cy - barTop - kBottom);
    m_timeBar.MoveWindow(kSide, barTop, width, m_rowHeight);
    m_timeBar.m_nContentHeight = m_rowHeight;
    // The right edge of row 0 tells which width the row was built for; the rebuild, which reloads
    // the day, runs only when that differs.
    if (m_list.m_nRowCount > 0 && m_list.m_rows[0].m_rect.right != listWidth)
        FillList(true); // the row spans the new width
}

BOOL CIntelliShowRecordWnd::OnEraseBkgnd(CDC* dc) {
    CRect c;
    GetClientRect(&c);
    dc->FillSolidRect(&c, RGB(47, 52, 57));
    return TRUE;
}

void CIntelliShowRecordWnd::OnDestroy() {
    // The worker posts to this window's handle, so it is ended while the window still exists.
    StopWorker();
    m_timeBar.RemoveRow(-1);
    CWnd::OnDestroy();
}

// Only stores the range. The bar and the list show it after the next LoadCamera.
void CIntelliShowRecordWnd::SetRange(time_t start, time_t end) {
    m_start = start;
    m_end = end;
}

// Ignores a camera outside the slots or an unused slot, and then the bar and list keep the former
// camera.
void CIntelliShowRecordWnd::LoadCamera(int camera) {
    const PlaybackWidgetHost& host = PbHost();
    if (camera < 0 || camera >= kPbCameraSlots || !host.m_bSlotUsed[camera])
        return;
    m_camera = camera;
    PlayBarRow row;
    row.m_nRowId = 0;
    row.m_nDeviceIndex = camera;
    std::snprintf(row.m_szName, sizeof row.m_szName, "%s", static_cast<LPCSTR>(host.m_strCameraName[camera]));
    m_timeBar.RemoveRow(-1);
    m_timeBar.SetRow(row);
    std::vector<smart::RecordPiece> pieces;
    smart::QueryPieces(host.m_pDiskClass, camera, m_start, m_end, &pieces, true);
    PlayBarSection* head = nullptr;
    // tail points at the link to fill next, so the pieces are appended in query order without
    // walking the list. If an allocation fails, the sections made so far are still shown.
    PlayBarSection** tail = &head;
    for (const smart::RecordPiece& p : pieces) {
        auto* node = new (std::nothrow) PlayBarSection;
        if (node == nullptr) {
            OutputDebugStringA("QV-TRACE CIntelliShowRecordWnd RecordLink new pTmp Failed !\n");
            break;
        }
        node->m_nRowId = 0;
        node->m_tStart = PbTime(p.start);
        node->m_tEnd = PbTime(p.end);
        node->m_nRecordType = p.type;
        *tail = node;
        tail = &node->m_pNext;
    }
    m_timeBar.SetSections(head, 0);
    FreePlayBarSections(head);
    // An empty or unset range leaves the bar's time range and current time as they were.
    if (m_start >= time_t(kPbNoTime) && m_end > m_start) {
        m_timeBar.SetTimeRange(PbTime(m_start), PbTime(m_end));
        m_timeBar.SetCurTime(PbTime(m_start));
    }
    m_timeBar.Invalidate();
    FillList(false);
}

// The list shows the camera's recordings of the day the range starts on (its scale is one day).
void CIntelliShowRecordWnd::FillList(bool keepSpan) {
    if (!m_list.m_hWnd || m_camera < 0)
        return;
    // Read before ResetRows, so that ShowSpan can put the chosen span and the check of row 0 back
    // on the rebuilt row.
    const bool shaded = keepSpan && m_list.m_bSpanChosen && m_list.m_bChecked[0];
    const PbTime spanStart = m_list.m_tSpanStart, spanEnd = m_list.m_tSpanEnd;
    // A range starting at 14:20 gives 00:00 of that day; the list then runs to the start of the
    // next day, whatever the range's own end is.
    const time_t day = playback::Midnight(playback::DateOf(m_start));
    m_list.SetDayRange(PbTime(day), PbTime(playback::NextDayStart(day)));
    m_title.SetTitle(CTime(static_cast<__time64_t>(day)).Format("%Y-%m-%d"));
    m_list.ResetRows();
    m_list.AddRow(m_camera, PbHost().m_strCameraName[m_camera]);
    m_list.ReloadDay(0xFF);
    if (shaded)
        ShowSpan(spanStart, spanEnd);
}

// Clips the chosen span to the range. With a range of 10:00 to 18:00, a span of 08:00 to 12:00
// gives 10:00 to 12:00, while 06:00 to 09:00 gives FALSE and leaves both outputs untouched.
BOOL CIntelliShowRecordWnd::ChosenSpan(time_t* start, time_t* end) const {
    if (!m_list.m_bSpanChosen || m_list.m_nRowCount == 0)
        return FALSE;
    const time_t s = std::max<time_t>(m_list.m_tSpanStart, m_start);
    const time_t e = std::min<time_t>(m_list.m_tSpanEnd, m_end);
    if (e <= s)
        return FALSE;
    *start = s;
    *end = e;
    return TRUE;
}

void CIntelliShowRecordWnd::ShowSpan(time_t start, time_t end) {
    if (m_list.m_nRowCount == 0)
        return;
    m_list.m_bChecked[0] = 1;
    m_list.SetSpanStart(PbTime(start));
    m_list.SetSpanEnd(PbTime(end));
}

int CIntelliShowRecordWnd::SectionCount() {
    PlayBarEntry entry;
    if (!m_timeBar.PlayBar_GetElementbyIndex(0, &entry))
        return 0;
    int n = 0;
    for (PlayBarSection* s = entry.m_pSections; s; s = s->m_pNext)
        ++n;
    // The section list returned with the entry belongs to the caller, so it is freed once counted.
    FreePlayBarSections(entry.m_pSections);
    return n;
}

LRESULT CIntelliShowRecordWnd::OnTime(WPARAM t, LPARAM) {
    m_timeBar.SetCurTime(PbTime(t));
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnButton(WPARAM id, LPARAM) {
    const int level = m_timeBar.GetZoomLevel();
    if (id == IDC_INTELLI_LEVEL_DOWN && level > kPlayBarMinZoom)
        m_timeBar.SetZoomLevel(level - 1);
    else if (id == IDC_INTELLI_LEVEL_UP && level < kPlayBarMaxZoom)
        m_timeBar.SetZoomLevel(level + 1);
    m_timeBar.Invalidate();
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnPreview(WPARAM, LPARAM t) {
    // Overwrites a position not yet previewed: a fast drag skips the positions in between instead
    // of queuing them.
    m_pending = time_t(PbTime(t));
    if (m_worker == nullptr)
        PreviewStep();
    return 0;
}

void CIntelliShowRecordWnd::PreviewStep() {
    // Taking and emptying the pending time is one atomic step, so a position stored meanwhile is
    // kept for the next message. 0 stands for nothing pending.
    const time_t t = m_pending.exchange(0);
    if (t == 0)
        return;
    m_timeBar.SetCurTime(PbTime(t));
    if (CDlgIntelliPlay* play = SmartHost().m_pPlay)
        play->PreviewFirstPicture(m_camera, 0, t, m_end);
}

DWORD WINAPI CIntelliShowRecordWnd::PreviewWorker(LPVOID parameter) {
    auto* self = static_cast<CIntelliShowRecordWnd*>(parameter);
    // Polls every 5 ms until the stop event is set. m_previewPosted keeps at most one preview
    // message in the queue, however slowly the window handles it.
    while (WaitForSingleObject(self->m_stop, 5) == WAIT_TIMEOUT)
        if (self->m_pending != 0 && !self->m_previewPosted.exchange(true))
            ::PostMessage(self->m_hWnd, WM_INTELLI_PREVIEW_NOW, 0, 0);
    // A manual-reset event stays signalled; without this reset the worker of the next drag would
    // end at its first wait.
    ResetEvent(self->m_stop);
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnPreviewNow(WPARAM, LPARAM) {
    // Cleared before the preview runs, so that a position arriving during it can post the next
    // message.
    m_previewPosted = false;
    PreviewStep();
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnDragBegin(WPARAM, LPARAM) {
    // If the thread cannot be created, m_worker stays null and OnPreview goes on previewing
    // directly.
    if (m_worker == nullptr && m_stop)
        m_worker = CreateThread(nullptr, 0, &CIntelliShowRecordWnd::PreviewWorker, this, 0, nullptr);
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnDragEnd(WPARAM, LPARAM) {
    StopWorker();
    return 0;
}

void CIntelliShowRecordWnd::StopWorker() {
    if (m_worker == nullptr)
        return;
    SetEvent(m_stop);
    // Waits without a limit. That cannot lock up with the window's thread, because the worker
    // posts its message and does not send it.
    WaitForSingleObject(m_worker, INFINITE);
    CloseHandle(m_worker);
    m_worker = nullptr;
}
