/*
 * Shows a recording's first picture or the video of a running search, lets the operator drag
 * regions over the picture, and brings the search's events to the user interface. The search calls
 * the sink methods from its own threads; most of them only post a message, and the handlers at the
 * end then stop the search or set the control bar and the settings panel. Video frames go from
 * OnFrame to the view, over which DrawRegions draws, while OnPaint does the drawing when no video
 * is shown. OnInitDialog has to run first, since it stores the window handle and makes the view.
 */
#include "core/path_helpers.h"
#include "media/pintura/Pintura.h"
#include "playback/widgets/host.h"
#include "playback/smart/smart_windows.h"

#include <algorithm>

namespace {

constexpr UINT_PTR kTimeTimer = 100;
// The least width and height of a region in pixels, so that a click or a slip of the mouse adds
// none.
constexpr int kMinBand = 8;

// The draw callback of the view carries an int: the one search window is found here.
std::atomic<CDlgIntelliPlay*> g_drawOwner{nullptr};

// Posting keeps the calling thread from waiting for the UI thread. A null window is dropped here
// because PostMessage would put the message in the caller's own queue.
void PostTo(HWND wnd, UINT message, WPARAM w = 0, LPARAM l = 0) {
    if (wnd != nullptr)
        ::PostMessage(wnd, message, w, l);
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgIntelliPlay, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_INTELLI_END, OnSearchEnd)
ON_MESSAGE(WM_INTELLI_STOP, OnStopRequest)
ON_MESSAGE(WM_INTELLI_HIT_SHOWN, OnHitShown)
END_MESSAGE_MAP()

CDlgIntelliPlay::CDlgIntelliPlay(CWnd* parent)
    : CDialog(IDD_INTELLI_PLAY, parent), m_search(this, SmartHost().m_pReader) {
    // The brush fills the window while there is no first picture. Green draws the regions, red
    // takes its place over the video when motion is seen, and blue frames the selected region.
    m_brush.CreateSolidBrush(RGB(48, 48, 48));
    m_green.CreatePen(PS_SOLID, 2, RGB(0, 255, 0));
    m_red.CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    m_blue.CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
}

CDlgIntelliPlay::~CDlgIntelliPlay() {
    // The search stops before the view goes, because OnFrame draws into it. The exchange below
    // clears the owner only if it is still this window, so another window that has taken over
    // stays registered.
    m_search.StopPlay();
    if (m_view) {
        DRAW_ReleaseSurface(m_view);
        DRAW_FreeView(m_view);
    }
    CDlgIntelliPlay* self = this;
    g_drawOwner.compare_exchange_strong(self, nullptr);
}

BOOL CDlgIntelliPlay::OnInitDialog() {
    CDialog::OnInitDialog();
    // The sink methods use this atomic copy from other threads instead of m_hWnd.
    m_hSelf = m_hWnd;
    m_search.SetWindow(m_hWnd);
    CreateDirectoryA(m_search.PictureFolder().c_str(), nullptr);
    // The library is initialised once for the process, and the result, a failure included, holds
    // for later windows.
    static const bool drawReady = [] {
        INT devices = 0;
        return DRAW_Init(&devices) == DRAW_OK;
    }();
    if (drawReady && DRAW_AllocView(-1, &m_view) == DRAW_OK) {
        // The owner is set before the callback is registered, as DrawRegions finds its window only
        // through it. Without a view, OnFrame returns at once and the rest of the window still
        // works.
        g_drawOwner = this;
        DRAW_RegisterDrawFun(m_view, &CDlgIntelliPlay::DrawRegions, 0);
    } else {
        m_view = nullptr;
    }
    return TRUE;
}

BOOL CDlgIntelliPlay::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

BOOL CDlgIntelliPlay::StartPlay(int camera, int channel, time_t start, time_t end) {
    // One timer serves playing and previewing. It keeps running if the start fails, but OnTimer
    // reports nothing until a stream is open.
    if (m_timer == 0)
        m_timer = SetTimer(kTimeTimer, 1000, nullptr);
    return m_search.StartPlay(camera, channel, start, end);
}

BOOL CDlgIntelliPlay::PreviewFirstPicture(int camera, int channel, time_t start, time_t end) {
    if (m_timer == 0)
        m_timer = SetTimer(kTimeTimer, 1000, nullptr);
    return m_search.PreviewFirstPicture(camera, channel, start, end);
}

BOOL CDlgIntelliPlay::StopPlay() {
    if (m_timer != 0 && m_hWnd) {
        KillTimer(m_timer);
        m_timer = 0;
    }
    // When the search does not stop, the surface and the rubber band are left as they are, though
    // the timer is already gone.
    if (!m_search.StopPlay())
        return FALSE;
    if (m_view) {
        // The lock keeps a frame from being shown while its surface is released. The size set to 0
        // makes the next frame create a new surface even if it is as large as the last.
        std::lock_guard<std::mutex> guard(m_viewLock);
        DRAW_ReleaseSurface(m_view);
        m_viewWidth = m_viewHeight = 0;
    }
    m_band.SetRectEmpty();
    m_lastRect.SetRectEmpty();
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

void CDlgIntelliPlay::OnPictureSize(int width, int height) {
    PostTo(m_hSelf ? ::GetParent(m_hSelf) : nullptr, WM_INTELLI_FIT, width, height);
}

// The record belongs to the page once it is posted. With no page, or when the post fails, nobody
// else would free it, so it is deleted here.
void CDlgIntelliPlay::OnHit(SMARTSNAP* hit) {
    HWND page = PbHost().m_hPageWnd;
    if (page == nullptr || !::PostMessage(page, WM_INTELLI_HIT, reinterpret_cast<WPARAM>(hit), 0))
        delete hit;
}

void CDlgIntelliPlay::OnPlayTime(time_t t) {
    if (CIntelliShowRecordWnd* result = SmartHost().m_pResult)
        PostTo(result->m_hWnd, WM_INTELLI_TIME, WPARAM(t), 0);
}

void CDlgIntelliPlay::OnSearchEnd() {
    PostTo(m_hSelf, WM_INTELLI_END);
}

void CDlgIntelliPlay::OnStopRequest() {
    PostTo(m_hSelf, WM_INTELLI_STOP);
}

void CDlgIntelliPlay::OnHitShown() {
    PostTo(m_hSelf, WM_INTELLI_HIT_SHOWN);
}

// Called directly on the search's thread, without a message; the bar keeps the time in an atomic
// for this.
void CDlgIntelliPlay::OnResumeTime(time_t t) {
    if (CDlgIntelliReelctl* bar = SmartHost().m_pBar)
        bar->SetResumeTime(t);
}

void CDlgIntelliPlay::OnFrame(const BYTE* yv12, int width, int height) {
    if (m_view == nullptr || m_hSelf == nullptr)
        return;
    std::lock_guard<std::mutex> guard(m_viewLock);
    if (width != m_viewWidth || height != m_viewHeight) {
        DRAW_ReleaseSurface(m_view);
        const DRAW_IMG_FORMAT format{width, height, width * 3 / 2, width * 3 / 4, PIC_YV12, 3};
        if (DRAW_CreateSurface(m_view, m_hSelf, FALSE, &format, SF_OFFSCREEN, nullptr) != DRAW_OK)
            return;
        m_viewWidth = width;
        m_viewHeight = height;
    }
    // YV12 holds the Y plane, then V, then U, the last two a quarter of the area each. At 704 x
    // 576 the area is 405504, so V starts there and U at 506880.
    const size_t area = size_t(width) * height;
    const DRAW_IMAGE image{yv12, yv12 + area * 5 / 4, yv12 + area, 0};
    DRAW_Display(m_view, &image, TRUE);
}

CRect CDlgIntelliPlay::RegionRect(const MOTION_REGION& r, int width, int height) const {
    return CRect(int(r.left * width), int(r.top * height), int(r.right * width), int(r.bottom * height));
}

void CALLBACK CDlgIntelliPlay::DrawRegions(INT, HDC hdc, INT) {
    // Without an owner the callback draws nothing.
    CDlgIntelliPlay* self = g_drawOwner;
    if (self == nullptr || self->m_search.DisplayOnly())
        return;
    CDC* dc = CDC::FromHandle(hdc);
    CPen* old = dc->SelectObject(self->m_search.MotionSeen() ? &self->m_red : &self->m_green);
    // The empty brush makes Rectangle draw only outlines and leaves the video visible inside them.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    const MOTION_REGION_LIST& list = self->m_search.Regions();
    const int w = self->m_addClient.cx, h = self->m_addClient.cy;
    for (uint32_t i = 0; i < list.count; ++i)
        dc->Rectangle(self->RegionRect(list.regions[i], w, h));
    dc->SelectObject(oldBrush);
    dc->SelectObject(old);
}

// OnPaint covers the whole client area, or the view does, so erasing would only cause flicker.
BOOL CDlgIntelliPlay::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CDlgIntelliPlay::OnPaint() {
    // The paint DC is made even when nothing is drawn, because it validates the window; without it
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (m_search.Running() && !m_search.DisplayOnly())
        return; // the view shows the video
    CRect c;
    GetClientRect(&c);
    if (m_firstPicture.GetWidth() > 0)
        m_firstPicture.Render(dc.GetSafeHdc(), 0, 0, c.Width(), c.Height());
    else
        dc.FillRect(&c, &m_brush);
    // Reached while running only in display-only mode, where the picture appears without regions.
    if (m_search.Running())
        return;
    CPen* old = dc.SelectObject(&m_green);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    if (!m_band.IsRectEmpty())
        dc.Rectangle(&m_band);
    const MOTION_REGION_LIST& list = m_search.Regions();
    for (uint32_t i = 0; i < list.count; ++i)
        dc.Rectangle(RegionRect(list.regions[i], c.Width(), c.Height()));
    if (m_selected >= 0 && uint32_t(m_selected) < list.count) {
        dc.SelectObject(&m_blue);
        CRect r = RegionRect(list.regions[m_selected], c.Width(), c.Height());
        // One pixel larger on each side, so that the blue frame surrounds the region's green one.
        r.InflateRect(1, 1);
        dc.Rectangle(&r);
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(old);
}

void CDlgIntelliPlay::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Invalidate();
}

void CDlgIntelliPlay::OnDestroy() {
    // The search stops while the window still exists. Clearing m_hSelf afterwards makes PostTo
    // drop whatever the sink methods would still send here.
    StopPlay();
    DeleteFileA(m_search.FirstPicturePath().c_str());
    m_hSelf = nullptr;
    CDialog::OnDestroy();
}

void CDlgIntelliPlay::OnTimer(UINT_PTR id) {
    if (id == kTimeTimer && m_search.StreamOpened())
        OnPlayTime(m_search.GetPlayTime());
    CDialog::OnTimer(id);
}

void CDlgIntelliPlay::OnLButtonDown(UINT flags, CPoint p) {
    CDialog::OnLButtonDown(flags, p);
    if (m_search.Running())
        return;
    CRect c;
    GetClientRect(&c);
    const MOTION_REGION_LIST& list = m_search.Regions();
    // Where regions overlap, the one added first is selected. A press inside a region only selects
    // it, so a new region has to be started outside the others.
    for (uint32_t i = 0; i < list.count; ++i)
        if (RegionRect(list.regions[i], c.Width(), c.Height()).PtInRect(p)) {
            m_selected = int(i);
            Invalidate();
            return;
        }
    if (list.count < CIntelliSearch::MaxRegions && !m_bDrawing) {
        m_bDrawing = TRUE;
        m_selected = -1;
        m_dragStart = p;
        // With the mouse captured, the release arrives even outside the window and the drag ends
        // properly.
        SetCapture();
    }
}

void CDlgIntelliPlay::OnMouseMove(UINT flags, CPoint p) {
    CDialog::OnMouseMove(flags, p);
    if (!m_bDrawing)
        return;
    m_band = CRect(m_dragStart, p);
    m_band.NormalizeRect();
    Invalidate();
}

void CDlgIntelliPlay::OnLButtonUp(UINT flags, CPoint p) {
    CDialog::OnLButtonUp(flags, p);
    if (!m_bDrawing)
        return;
    m_bDrawing = FALSE;
    ReleaseCapture();
    CRect band(m_dragStart, p);
    // A drag up or to the left gives swapped edges, which would otherwise count as a negative size
    // and be refused.
    band.NormalizeRect();
    m_band.SetRectEmpty();
    AddRegionFromRect(band);
    Invalidate();
}

BOOL CDlgIntelliPlay::AddRegionFromRect(const CRect& band) {
    // A band of 7 x 40 is refused, one of 8 x 8 is accepted. The rectangle tried last is refused
    // as well, until StopPlay clears it.
    if (band.Width() < kMinBand || band.Height() < kMinBand || band == m_lastRect)
        return FALSE;
    m_lastRect = band;
    CRect c;
    GetClientRect(&c);
    if (c.Width() <= 0 || c.Height() <= 0)
        return FALSE;
    m_addClient = CSize(c.Width(), c.Height());
    // The fields run left, right, top, bottom. In a client area of 400 x 300, a band from (100,
    // 60) to (200, 150) becomes 0.25, 0.5, 0.2, 0.5.
    const MOTION_REGION r{float(band.left) / c.Width(), float(band.right) / c.Width(),
                          float(band.top) / c.Height(), float(band.bottom) / c.Height()};
    if (!m_search.AddRegion(r))
        return FALSE;
    m_selected = RegionCount() - 1;
    UpdatePanelButtons();
    Invalidate();
    return TRUE;
}

void CDlgIntelliPlay::DeleteRegion() {
    m_search.DeleteRegion(m_selected);
    // The selection is an index into the list, so it is dropped once the list has changed.
    m_selected = -1;
    UpdatePanelButtons();
    if (m_hWnd)
        Invalidate();
}

void CDlgIntelliPlay::ClearRegions() {
    m_search.ClearRegions();
    m_selected = -1;
    UpdatePanelButtons();
    if (m_hWnd)
        Invalidate();
}

// Sets the panel's state anew after the regions changed. Searching is kept; any other state,
// Replaying included, becomes Idle.
void CDlgIntelliPlay::UpdatePanelButtons() {
    if (CDLgIntelliSet* set = SmartHost().m_pSet)
        set->SetState(set->State() == CDLgIntelliSet::Searching ? CDLgIntelliSet::Searching
                                                                : CDLgIntelliSet::Idle);
}

LRESULT CDlgIntelliPlay::OnSearchEnd(WPARAM, LPARAM) {
    StopPlay();
    SmartWindowsHost& h = SmartHost();
    if (h.m_pBar)
        h.m_pBar->SetState(CDlgIntelliReelctl::Idle);
    if (h.m_pSet) {
        h.m_pSet->SetState(CDLgIntelliSet::Idle);
        h.m_pSet->m_calendar.EnableWindow(TRUE);
    }
    // The message comes last, so the bar, the panel and the calendar are already back to idle when
    // the operator sees it.
    PbMessageBox(this, 5301);
    return 0;
}

LRESULT CDlgIntelliPlay::OnStopRequest(WPARAM, LPARAM) {
    StopPlay();
    // With the search stopped, OnPaint draws this picture in place of the video. If the file is
    // missing, the picture loaded before stays.
    if (FileExists(m_search.FirstPicturePath()))
        m_firstPicture.LoadFile(m_search.FirstPicturePath().c_str());
    Invalidate();
    return 0;
}

// The search is not stopped here: the bar shows the pause at the hit while the settings panel goes
// to Idle.
LRESULT CDlgIntelliPlay::OnHitShown(WPARAM, LPARAM) {
    SmartWindowsHost& h = SmartHost();
    if (h.m_pBar)
        h.m_pBar->SetState(CDlgIntelliReelctl::PausedAtHit);
    if (h.m_pSet)
        h.m_pSet->SetState(CDLgIntelliSet::Idle);
    return 0;
}
