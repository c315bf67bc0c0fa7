/*
 * Hosts the time bar with its scroll bar, two zoom buttons and colour legend, and turns the time
 * bar's messages into seeks. A seek message leaves its time in m_tPending; outside a drag
 * SeekPending hands it to the manager at once, while during a drag a worker thread polls that
 * slot, so the window thread does not wait for the seek. Drag begin starts the worker, and drag
 * end, window destruction or the destructor stops it. OnSize places the children and then lets
 * UpdateScrollBar fit the scroll range to them.
 */
#include "playback/widgets/playbarwnd.h"

// ---- the legend ----

BEGIN_MESSAGE_MAP(CDlgRecordType, CDialog)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgRecordType::CDlgRecordType() {
    m_brush.CreateSolidBrush(RGB(74, 77, 80));
}

CDlgRecordType::~CDlgRecordType() = default;

BOOL CDlgRecordType::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

// The box controls only mark places: their rectangles are read at each paint and filled in client
// coordinates, entry i of kBoxes taking entry i of kRecordTypeColors, the table that also colours
// the time bar.
void CDlgRecordType::OnPaint() {
    CPaintDC dc(this);
    for (int i = 0; i < 4; ++i) {
        CWnd* box = GetDlgItem(kBoxes[i]);
        if (!box)
            continue;
        CRect r;
        box->GetWindowRect(&r);
        ScreenToClient(&r);
        dc.FillSolidRect(&r, kRecordTypeColors[i]);
    }
}

HBRUSH CDlgRecordType::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    if (ctlColor == CTLCOLOR_STATIC)
        dc->SetTextColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(m_brush.m_hObject);
}

// ---- the container ----

IMPLEMENT_DYNAMIC(CPlayBarCtrlWnd, CWnd_AP)

BEGIN_MESSAGE_MAP(CPlayBarCtrlWnd, CWnd_AP)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_NCPAINT()
ON_WM_DESTROY()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_PLAYBAR_DRAG_BEGIN, OnDragBegin)
ON_MESSAGE(WM_PLAYBAR_DRAG_END, OnDragEnd)
ON_MESSAGE(WM_PLAYBAR_SEEK, OnSeek)
ON_MESSAGE(WM_PLAYBAR_ROW_CLICKED, OnRowClicked)
ON_MESSAGE(WM_PLAYBTN_CLICK, OnButton)
END_MESSAGE_MAP()

CPlayBarCtrlWnd::CPlayBarCtrlWnd() {
    // Manual reset and initially clear: after SetEvent it stays signalled until FollowThread
    // resets it on its way out.
    m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CPlayBarCtrlWnd::~CPlayBarCtrlWnd() {
    // The worker uses this object and waits on m_hStop, so it has to end before the handle is
    // closed.
    StopFollow();
    if (m_hStop)
        CloseHandle(m_hStop);
    if (m_hScrollSkin)
        DeleteObject(m_hScrollSkin);
}

BOOL CPlayBarCtrlWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "PlayBarCtrlWnd", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

BOOL CPlayBarCtrlWnd::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CWnd_AP::PreTranslateMessage(msg);
}

int CPlayBarCtrlWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_AP::OnCreate(cs) == -1)
        return -1;
    m_timeBar.Create(CRect(0, 16, 300, 80), this, IDC_PLAYBAR_TIMEBAR, reinterpret_cast<LPARAM>(this));
    m_timeBar.SetTypeColor(0, RGB(255, 199, 0));
    // Record types are single bits, so entry i of the colour table belongs to type 1 << i: type 4
    // takes kRecordTypeColors[2].
    const int types[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i)
        m_timeBar.SetTypeColor(types[i], kRecordTypeColors[i]);
    m_btnZoomOut.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 70, 100, 100), this, IDC_PLAYBAR_ZOOM_OUT);
    m_btnZoomIn.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 70, 100, 100), this, IDC_PLAYBAR_ZOOM_IN);
    m_legend.Create(this);
    m_legend.ShowWindow(SW_SHOW);
    m_scroll.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(5, 5, 100, 30), this, IDC_PLAYBAR_SCROLL);
    m_hScrollSkin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
    m_scroll.SetSkinBitmap(m_hScrollSkin);
    UpdateScrollBar();
    for (CButtonPlayback* b : {&m_btnZoomOut, &m_btnZoomIn}) {
        b->SetDrawBorder(FALSE);
        b->SetTransparentBk(FALSE);
    }
    m_btnZoomOut.SetBitmapIds(IDB_PLAYBAR_ZOOM_OUT, kSkinKey, IDB_PLAYBAR_ZOOM_OUT_OFF, kSkinKey);
    m_btnZoomIn.SetBitmapIds(IDB_PLAYBAR_ZOOM_IN, kSkinKey, IDB_PLAYBAR_ZOOM_IN_OFF, kSkinKey);
    return 0;
}

// Fills only the gaps between the children: each visible child's rectangle leaves the clip region
// first, so the fill does not flash over it. Hidden children are not cut out and their area gets
// background too.
void CPlayBarCtrlWnd::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    for (CWnd* child = GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT)) {
        if (!child->IsWindowVisible())
            continue;
        CRect r;
        child->GetWindowRect(&r);
        ScreenToClient(&r);
        dc->ExcludeClipRect(&r);
    }
    dc->FillSolidRect(&client, RGB(74, 77, 80));
}

// For an 800 by 200 client the time bar gets 783 by 176, the scroll bar the 17 columns right of
// it, and the zoom buttons start at x 733 and 693, y 180. The handle test covers sizing before
// OnCreate has made the children.
void CPlayBarCtrlWnd::OnSize(UINT type, int cx, int cy) {
    CWnd_AP::OnSize(type, cx, cy);
    if (!m_timeBar.m_hWnd)
        return;
    CRect c;
    GetClientRect(&c);
    m_timeBar.MoveWindow(c.left, c.top, c.Width() - 17, c.Height() - 24);
    m_timeBar.m_nContentHeight = c.Height() - 24;
    m_scroll.MoveWindow(c.right - 17, c.top, 17, c.Height() - 24);
    m_btnZoomOut.MoveWindow(c.right - 67, c.bottom - 20, 33, 16);
    m_btnZoomIn.MoveWindow(c.right - 107, c.bottom - 20, 33, 16);
    m_legend.MoveWindow(c.left, c.bottom - 23, 500, 23);
    UpdateScrollBar();
}

void CPlayBarCtrlWnd::UpdateScrollBar() {
    if (!m_scroll.m_hWnd || !m_timeBar.m_hWnd)
        return;
    CRect bar;
    m_timeBar.GetClientRect(&bar);
    if (m_timeBar.m_nContentHeight < bar.Height())
        m_timeBar.m_nContentHeight = bar.Height();
    SCROLLINFO si{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  m_timeBar.m_nContentHeight,
                  static_cast<UINT>(bar.Height()),
                  0,
                  0};
    m_scroll.SetScrollInfo(&si, TRUE);
    Invalidate(FALSE);
}

// Works from the bar's own scroll state, not from pos, which carries just 16 bits. With nMax 400,
// a page of 176 and position 210, a line down gives 238, which is pulled back to 224 so that the
// page ends where the range ends.
void CPlayBarCtrlWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL};
    m_scroll.GetScrollInfo(&si, SIF_ALL);
    CRect client;
    m_timeBar.GetClientRect(&client);
    if (si.nMax < client.Height() || si.nPos + static_cast<int>(si.nPage) > si.nMax)
        return;
    int step;
    switch (code) {
    case SB_LINEUP:
        step = -28;
        break;
    case SB_LINEDOWN:
        step = 28;
        break;
    case SB_PAGEUP:
        step = -static_cast<int>(si.nPage);
        break;
    case SB_PAGEDOWN:
        step = static_cast<int>(si.nPage);
        break;
    case SB_THUMBTRACK:
        step = si.nTrackPos - si.nPos;
        break;
    default:
        return;
    }
    int next = si.nPos + step;
    if (next < 0)
        next = 0;
    if (next > si.nMax)
        next = si.nMax;
    if (next + static_cast<int>(si.nPage) > si.nMax)
        next = si.nMax - static_cast<int>(si.nPage);
    if (next == si.nPos)
        return;
    m_timeBar.m_nScrollOffset = next;
    m_timeBar.Invalidate(FALSE);
    m_scroll.SetScrollPos(next, TRUE);
}

// Only the sign of delta counts: a wheel message becomes one 28-pixel line step, posted to this
// window.
BOOL CPlayBarCtrlWnd::OnMouseWheel(UINT flags, short delta, CPoint p) {
    if (delta != 0)
        PostMessage(WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}

void CPlayBarCtrlWnd::OnLButtonDown(UINT flags, CPoint p) {
    SetFocus();
    Default();
}

LRESULT CPlayBarCtrlWnd::OnButton(WPARAM id, LPARAM) {
    const int level = m_timeBar.GetZoomLevel();
    if (id == IDC_PLAYBAR_ZOOM_OUT && level > kPlayBarMinZoom)
        m_timeBar.SetZoomLevel(level - 1);
    else if (id == IDC_PLAYBAR_ZOOM_IN && level < kPlayBarMaxZoom)
        m_timeBar.SetZoomLevel(level + 1);
    return 0;
}

LRESULT CPlayBarCtrlWnd::OnRowClicked(WPARAM wParam, LPARAM lParam) {
    if (PbHost().m_hPageWnd)
        ::SendMessage(PbHost().m_hPageWnd, WM_PLAYBAR_ROW_CLICKED, wParam, lParam);
    return 0;
}

// The exchange takes the time and clears the slot in one atomic step, so a stored time is sought
// at most once and a newer one replaces an older one not yet taken. Zero means nothing is waiting;
// without a manager the time is dropped.
void CPlayBarCtrlWnd::SeekPending() {
    const PbTime t = m_tPending.exchange(0);
    if (t != 0 && PbHost().m_pManager)
        PbHost().m_pManager->SeekTime(t);
}

LRESULT CPlayBarCtrlWnd::OnSeek(WPARAM wParam, LPARAM lParam) {
    PbTime t = static_cast<PbTime>(lParam);
    IPlaybackSeek* manager = PbHost().m_pManager;
    // The time bar's own seeks (its user value is non-zero) are the operator's; the intermediate
    // times of a drag go through unresolved.
    if (wParam != 0 && !m_pFollow && manager && !manager->ResolveSeekTime(&t))
        return 0;
    m_tPending = t;
    if (manager)
        manager->SetPositionReady(FALSE);
    if (!m_pFollow)
        SeekPending();
    if (manager)
        manager->SetPositionReady(TRUE);
    return 0;
}

UINT CPlayBarCtrlWnd::FollowThread(LPVOID self) {
    auto* wnd = static_cast<CPlayBarCtrlWnd*>(self);
    for (;;) {
        wnd->SeekPending();
        if (WaitForSingleObject(wnd->m_hStop, 5) == WAIT_OBJECT_0)
            break;
    }
    // Left signalled, the event would end the next drag's worker after a single round.
    ResetEvent(wnd->m_hStop);
    return 0;
}

LRESULT CPlayBarCtrlWnd::OnDragBegin(WPARAM, LPARAM) {
    if (m_pFollow)
        return 0;
    CWinThread* thread =
        AfxBeginThread(&CPlayBarCtrlWnd::FollowThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!thread)
        return 0;
    // Cleared while the thread is still suspended: with auto-delete on, the thread object would
    // free itself on exit and StopFollow would be left with a dangling pointer.
    thread->m_bAutoDelete = FALSE;
    m_pFollow = thread;
    thread->ResumeThread();
    return 0;
}

LRESULT CPlayBarCtrlWnd::OnDragEnd(WPARAM, LPARAM) {
    StopFollow();
    return 0;
}

// A second call returns at once, since m_pFollow is null when the worker is gone. That null also
// switches OnSeek back to seeking directly.
void CPlayBarCtrlWnd::StopFollow() {
    if (!m_pFollow)
        return;
    SetEvent(m_hStop);
    // The thread only seeks through the manager, which never waits on this window: it ends.
    if (WaitForSingleObject(m_pFollow->m_hThread, INFINITE) != WAIT_OBJECT_0)
        return;
    delete m_pFollow;
    m_pFollow = nullptr;
}

void CPlayBarCtrlWnd::OnDestroy() {
    StopFollow();
    CWnd_AP::OnDestroy();
}
