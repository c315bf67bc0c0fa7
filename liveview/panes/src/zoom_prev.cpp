/*
 * Shows a live picture in its own window with a red rectangle on it, and tells an owner window
 * which part of the picture that rectangle covers. Decoded frames arrive through
 * LiveDecodeCallback and OnFrame, which draw them on a display surface, and the library calls back
 * into DrawRect for the rectangle. Mouse, wheel, slider and buttons change m_rcZoom, kept in
 * window pixels; the owner is then notified and reads it in picture pixels through GetSourceRect.
 * BindSource must name the port before frames are accepted, and CloseZoom undoes that. m_lock
 * guards what the decode callback and the window share, and it is not recursive, so it is dropped
 * around calls that can come back here.
 */
#include "liveview/panes/zoom_prev.h"

#include "media/pintura/Pintura.h"
#include "liveview/panes/live_env.h"
#include "liveview/panes/prw_pane.h"

#include <algorithm>

namespace {

// The display library names a draw function's owner by an integer: the index in this table.
std::mutex g_tableLock;
CDlgZoomPrev* g_table[LIVE_PANES + 32]{};

// Takes the first free slot. With the table full it returns -1, which DrawRect rejects, so such a
// window shows its picture without the rectangle.
int Enter(CDlgZoomPrev* w) {
    std::lock_guard<std::mutex> g(g_tableLock);
    for (int i = 0; i < static_cast<int>(std::size(g_table)); ++i)
        if (!g_table[i]) {
            g_table[i] = w;
            return i;
        }
    return -1;
}

void Leave(int id) {
    std::lock_guard<std::mutex> g(g_tableLock);
    if (id >= 0 && id < static_cast<int>(std::size(g_table)))
        g_table[id] = nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgZoomPrev, CDialog)
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_NCHITTEST()
ON_WM_MOUSEWHEEL()
ON_WM_VSCROLL()
ON_BN_CLICKED(1515, OnZoomIn)
ON_BN_CLICKED(1516, OnZoomOut)
ON_BN_CLICKED(1561, OnCloseButton)
END_MESSAGE_MAP()

CDlgZoomPrev::CDlgZoomPrev() : CDialog(IDD, nullptr) {
    // Empty stands for "no region chosen yet": Resize and OnShowWindow replace it with the whole
    // area.
    m_rcZoom.SetRectEmpty();
}

CDlgZoomPrev::~CDlgZoomPrev() {
    // Destroyed here because the base destructor could no longer reach this class's OnDestroy,
    // which frees the view.
    if (m_hWnd)
        DestroyWindow();
    Leave(m_nId);
}

BOOL CDlgZoomPrev::OnInitDialog() {
    CDialog::OnInitDialog();
    m_area.SubclassDlgItem(1425, this);
    m_btnIn.SubclassDlgItem(1515, this);
    m_btnOut.SubclassDlgItem(1516, this);
    m_btnClose.SubclassDlgItem(1561, this);
    m_slider.SubclassDlgItem(1063, this);
    CRect rc;
    GetClientRect(&rc);
    m_nAreaWidth = rc.Width();
    m_nAreaHeight = rc.Height();
    m_area.MoveWindow(0, 0, rc.Width(), rc.Height());
    DRAW_HANDLE view = nullptr;
    DWORD r = DRAW_AllocView(0, &view);
    if (r == 0xDD000005u) { // the library is started on first use
        INT devices = 0;
        DRAW_Init(&devices);
        r = DRAW_AllocView(0, &view);
    }
    // On failure the window still opens and its controls still work; the drawing steps test
    // m_hView and are skipped.
    m_hView = r == DRAW_OK ? view : nullptr;
    m_bSurfaceOk = m_hView != nullptr;
    m_nId = Enter(this);
    if (m_hView) {
        DRAW_RegisterDrawFun(m_hView, &CDlgZoomPrev::DrawRect, m_nId);
        DRAW_SetDisplaySrcRect(m_hView, nullptr);
        DRAW_SetDisplayDstRect(m_hView, nullptr);
    }
    m_slider.SetRange(0, 5);
    // Set only once the controls are subclassed, since OnSize and PlaceControls do nothing before
    // it, and ahead of Resize so that this first call places them.
    m_bInitialised = TRUE;
    Resize(rc.Width(), rc.Height());
    return TRUE;
}

BOOL CDlgZoomPrev::BindSource(HWND owner, int notifyMsg, LONG port) {
    std::lock_guard<std::mutex> g(m_lock);
    m_hOwner = owner;
    m_nNotifyMsg = notifyMsg;
    m_nPort = port;
    m_nZoomLevel = 0;
    if (m_slider.m_hWnd)
        m_slider.SetPos(0);
    return 1;
}

// Posts and does not wait, so OnFrame can call it while holding m_lock. After CloseZoom the
// message is -1 and nothing is sent.
void CDlgZoomPrev::Notify(WPARAM first, LPARAM second) {
    if (m_hOwner && m_nNotifyMsg >= 0)
        ::PostMessage(m_hOwner, static_cast<UINT>(m_nNotifyMsg), first, second);
}

BOOL CDlgZoomPrev::CloseZoom() {
    HWND owner = nullptr;
    int message = -1, param = 0;
    {
        // Owner and message are copied and cleared under the lock, but the send happens after it:
        // the owner may call GetSourceRect in reply, which takes the same lock. With the port at
        // -1 OnFrame drops further frames.
        std::lock_guard<std::mutex> g(m_lock);
        owner = m_hOwner;
        message = m_nNotifyMsg;
        param = m_nNotifyParam;
        m_nNotifyMsg = -1;
        m_nPort = -1;
        m_hOwner = nullptr;
        m_rcZoom.SetRectEmpty();
        // A zero size makes the first frame after the next BindSource count as a change, so the
        // scale and surface are built anew.
        m_nPicWidth = m_nPicHeight = 0;
    }
    // Sent, so that the owner has reset its region before the window hides.
    if (owner && message >= 0)
        ::SendMessage(owner, static_cast<UINT>(message), 1, param);
    if (m_hWnd)
        ShowWindow(SW_HIDE);
    if (m_hView)
        DRAW_ReleaseSurface(m_hView);
    return 1;
}

// Converts window pixels to picture pixels, dropping fractions. With a 704 wide picture in a 352
// wide area the scale is 2, so a left edge of 16 becomes 32.
BOOL CDlgZoomPrev::GetSourceRect(RECT* out) {
    if (!out)
        return 0;
    std::lock_guard<std::mutex> g(m_lock);
    out->left = static_cast<LONG>(m_rcZoom.left * m_fScaleX);
    out->right = static_cast<LONG>(m_rcZoom.right * m_fScaleX);
    out->top = static_cast<LONG>(m_rcZoom.top * m_fScaleY);
    out->bottom = static_cast<LONG>(m_rcZoom.bottom * m_fScaleY);
    return 1;
}

BOOL CDlgZoomPrev::GetPictureSize(LONG* width, LONG* height) {
    std::lock_guard<std::mutex> g(m_lock);
    if (width)
        *width = m_nPicWidth;
    if (height)
        *height = m_nPicHeight;
    return 1;
}

void CALLBACK CDlgZoomPrev::LiveDecodeCallback(LONG port, char* buffer, LONG size, REELIX_FRAME_INFO* info,
                                               void*, LONG) {
    if (!info || !buffer)
        return;
    for (CDlgPrwPane* pane : LiveApp().m_pPrwPane)
        if (pane && pane->Zoom() && pane->Zoom()->Port() == port) {
            pane->Zoom()->OnFrame(buffer, size, *info, true);
            return;
        }
}

void CDlgZoomPrev::OnFrame(const char* buffer, LONG size, const REELIX_FRAME_INFO& info, bool liveOwner) {
    if (info.nType == REELIX_T_AUDIO8 || info.nType == REELIX_T_AUDIO16 || info.nWidth <= 0 ||
        info.nHeight <= 0)
        return;
    const LONG w = info.nWidth, h = info.nHeight;
    // A YV12 frame takes one and a half bytes a pixel, 152064 for 352 x 288; a shorter buffer
    // would be read past its end below. The product is made in 64 bits so that it can't overflow.
    if (static_cast<long long>(size) < static_cast<long long>(w) * h * 3 / 2)
        return;
    std::unique_lock<std::mutex> g(m_lock);
    if (m_nPort < 0 || m_nAreaWidth <= 0 || m_nAreaHeight <= 0)
        return;
    const bool changed = w != m_nPicWidth || h != m_nPicHeight;
    if (changed || m_bRecreate) {
        m_nPicWidth = w;
        m_nPicHeight = h;
        m_fScaleX = static_cast<float>(w) / static_cast<float>(m_nAreaWidth);
        m_fScaleY = static_cast<float>(h) / static_cast<float>(m_nAreaHeight);
        // Cleared before the lock is dropped, so a Resize that comes in meanwhile sets it again
        // and the next frame rebuilds the surface.
        m_bRecreate = FALSE;
        if (m_hView) {
            // Making the surface draws the zoom rectangle through DrawRect, which takes the lock. The
            // view outlives this call: the window closes the port (which waits for this callback)
            // before it frees the view.
            const BOOL hadSurface = m_bSurfaceOk;
            m_bSurfaceOk = FALSE;
            g.unlock();
            if (hadSurface)
                DRAW_ReleaseSurface(m_hView);
            DRAW_IMG_FORMAT format{w, h, w, w / 2, PIC_YV12, 3};
            const BOOL ok =
                DRAW_CreateSurface(m_hView, m_area.m_hWnd, TRUE, &format, SF_OFFSCREEN, nullptr) == DRAW_OK;
            g.lock();
            m_bSurfaceOk = ok;
        }
        // A new picture size from the live callback is reported as 1000; a rebuild after a mere
        // resize carries the usual parameter.
        Notify(0, liveOwner && changed ? 1000 : m_nNotifyParam);
    }
    if (m_bSurfaceOk && m_hView) {
        const BYTE* y = reinterpret_cast<const BYTE*>(buffer);
        const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
        // The chroma planes hold a quarter of the luma size each: for 352 x 288 V starts at 101376
        // and U at 126720. U is passed ahead of V, hence the crossed offsets.
        DRAW_IMAGE image{y, y + plane * 5 / 4, y + plane, 0}; // YV12: Y, V, U
        // DrawRect takes this lock, so it must be free before the library draws.
        g.unlock();
        DRAW_Display(m_hView, &image, TRUE);
    }
}

void CALLBACK CDlgZoomPrev::DrawRect(INT, HDC dc, INT user) {
    CDlgZoomPrev* w = nullptr;
    {
        std::lock_guard<std::mutex> g(g_tableLock);
        if (user >= 0 && user < static_cast<int>(std::size(g_table)))
            w = g_table[user];
    }
    if (!w || !dc)
        return;
    CRect r;
    {
        // Only a copy is made under the lock, so the GDI calls don't hold up the window's thread.
        std::lock_guard<std::mutex> g(w->m_lock);
        r = w->m_rcZoom;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right, r.top);
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left, r.bottom);
    LineTo(dc, r.left, r.top);
    // The old pen goes back first, because GDI can't properly delete a pen still selected in a
    // context.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Keeps the same part of the picture selected when the window changes size. Going from an area 400
// wide to 200 gives fx = 2, so edges at 100 and 300 move to 50 and 150. The strip for the controls
// is taken off the width first, and a window with no room left for the picture changes nothing.
void CDlgZoomPrev::Resize(int cx, int cy) {
    const int W = cx - kStrip, H = cy;
    if (W <= 0 || H <= 0)
        return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_rcZoom.IsRectEmpty() || m_nAreaWidth <= 0 || m_nAreaHeight <= 0) {
            m_rcZoom.SetRect(0, 0, W - 1, H - 1);
        } else {
            const float fx = static_cast<float>(m_nAreaWidth) / W, fy = static_cast<float>(m_nAreaHeight) / H;
            m_rcZoom.SetRect(static_cast<int>(m_rcZoom.left / fx), static_cast<int>(m_rcZoom.top / fy),
                             static_cast<int>(m_rcZoom.right / fx), static_cast<int>(m_rcZoom.bottom / fy));
        }
        m_nAreaWidth = W;
        m_nAreaHeight = H;
        if (m_nPicWidth > 0) {
            m_fScaleX = static_cast<float>(m_nPicWidth) / W;
            m_fScaleY = static_cast<float>(m_nPicHeight) / H;
        }
        // The surface is not rebuilt here but by OnFrame, on the next frame.
        m_bRecreate = TRUE;
    }
    PlaceControls();
}

void CDlgZoomPrev::PlaceControls() {
    if (!m_bInitialised)
        return;
    const int W = m_nAreaWidth, H = m_nAreaHeight;
    m_btnOut.MoveWindow(W + 2, 0, 16, 16);
    if (H > 180) {
        // Counts the steps of 16 pixels across and 12 down that fit before about 20 pixels are
        // left, and the side that runs out first sets the slider's range. For 352 x 288 that is 20
        // against 22, so the maximum is 20 and the level is measured on the width.
        const int a = (W - 20) / 16, b = (H - 20) / 12;
        m_nSliderMax = a > b ? b : a;
        m_slider.SetRange(0, m_nSliderMax);
        m_nZoomLevel = a > b ? (H - m_rcZoom.Height()) / 12 : (W - m_rcZoom.Width()) / 16;
        m_slider.SetPos(m_nZoomLevel);
        m_slider.MoveWindow(W + 2, 20, 16, 120);
        m_slider.ShowWindow(SW_SHOW);
        m_btnIn.MoveWindow(W + 2, 145, 16, 16);
    } else {
        m_btnIn.MoveWindow(W + 2, 20, 16, 16);
        m_slider.ShowWindow(SW_HIDE);
    }
    m_area.MoveWindow(0, 0, W, H);
}

void CDlgZoomPrev::SetSlider(int pos) {
    if (m_slider.m_hWnd)
        m_slider.SetPos(pos);
}

bool CDlgZoomPrev::ZoomIn(bool wheel) {
    CRect r = m_rcZoom;
    r.DeflateRect(kStepX, kStepY);
    // At the smallest size the rectangle stays as it is and the slider goes to its end, without a
    // notice to the owner.
    if (r.Width() < kMinSize || r.Height() < kMinSize) {
        SetSlider(m_nSliderMax);
        if (wheel)
            m_nZoomLevel = m_nSliderMax;
        return false;
    }
    m_nZoomLevel = wheel ? std::min(m_nZoomLevel + 1, m_nSliderMax) : m_nZoomLevel + 1;
    SetSlider(m_nZoomLevel);
    {
        // DrawRect copies the rectangle under this lock and must not see it half written.
        std::lock_guard<std::mutex> g(m_lock);
        m_rcZoom = r;
    }
    Notify(0, m_nNotifyParam);
    return true;
}

bool CDlgZoomPrev::ZoomOut(bool wheel) {
    CRect r = m_rcZoom;
    r.InflateRect(kStepX, kStepY);
    // Each edge is held inside the area by itself, so a rectangle in a corner grows only inwards.
    r.left = std::max(0, static_cast<int>(r.left));
    r.top = std::max(0, static_cast<int>(r.top));
    const int W = m_nAreaWidth, H = m_nAreaHeight;
    if (wheel ? r.right >= W : r.right > W)
        r.right = W - 1;
    if (wheel ? r.bottom >= H : r.bottom > H)
        r.bottom = H - 1;
    // Nothing changed, so the rectangle already fills the area and the level stays.
    if (r == m_rcZoom)
        return false;
    m_nZoomLevel = std::max(0, m_nZoomLevel - 1);
    SetSlider(m_nZoomLevel);
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_rcZoom = r;
    }
    Notify(0, m_nNotifyParam);
    return true;
}

// Shifts the rectangle without changing its size, stopping at the borders. In an area 352 wide,
// 300 to 340 moved by 20 would end at 360, so it is set to 311 to 351. The left and top tests come
// last and so win if both apply.
void CDlgZoomPrev::MoveZoomRect(int dx, int dy) {
    CRect r = m_rcZoom;
    const int w = r.Width(), h = r.Height();
    r.OffsetRect(dx, dy);
    if (r.right > m_nAreaWidth - 1)
        r.SetRect(m_nAreaWidth - 1 - w, r.top, m_nAreaWidth - 1, r.bottom);
    if (r.left < 0)
        r.SetRect(0, r.top, w, r.bottom);
    if (r.bottom > m_nAreaHeight - 1)
        r.SetRect(r.left, m_nAreaHeight - 1 - h, r.right, m_nAreaHeight - 1);
    if (r.top < 0)
        r.SetRect(r.left, 0, r.right, h);
    std::lock_guard<std::mutex> g(m_lock);
    m_rcZoom = r;
}

void CDlgZoomPrev::OnSize(UINT, int cx, int cy) {
    Default();
    if (m_bInitialised)
        Resize(cx, cy);
}

void CDlgZoomPrev::OnShowWindow(BOOL show, UINT) {
    Default();
    // CloseZoom empties the rectangle, so a window shown again starts from the whole picture.
    if (show && m_rcZoom.IsRectEmpty() && m_nAreaWidth > 0) {
        std::lock_guard<std::mutex> g(m_lock);
        m_rcZoom.SetRect(0, 0, m_nAreaWidth - 1, m_nAreaHeight - 1);
    }
}

void CDlgZoomPrev::OnPaint() {
    // Constructing this validates the update region; without it WM_PAINT would keep coming. The
    // picture itself is put back from the surface.
    CPaintDC dc(this);
    if (m_hView)
        DRAW_RestoreAllSurface(m_hView);
}

void CDlgZoomPrev::OnDestroy() {
    if (m_hView) {
        DRAW_ReleaseSurface(m_hView);
        DRAW_FreeView(m_hView);
        m_hView = nullptr;
    }
    Leave(m_nId);
    // The slot may soon belong to another window, and the destructor's own Leave must not clear
    // it.
    m_nId = -1;
    Default();
}

void CDlgZoomPrev::OnClose() {
    // Only hides: the view and the bound port are kept.
    ShowWindow(SW_HIDE);
}

HCURSOR CDlgZoomPrev::HandCursor(bool closed) {
    static HCURSOR hands[2] = {};
    HCURSOR& hand = hands[closed ? 1 : 0];
    if (!hand)
        hand = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(closed ? 289 : 290));
    return hand;
}

void CDlgZoomPrev::ShowStateCursor() {
    // Drag states: 0 is dragging, with the closed hand; -2 is over the rectangle, with the open
    // hand; -1 is elsewhere, with the arrow.
    HCURSOR cursor = m_nDragState == 0 ? HandCursor(true) : m_nDragState == -2 ? HandCursor(false) : nullptr;
    ::SetCursor(cursor ? cursor : ::LoadCursor(nullptr, IDC_ARROW));
}

void CDlgZoomPrev::OnLButtonDown(UINT, CPoint p) {
    if (LiveApp().m_bExiting)
        return;
    if (m_rcZoom.PtInRect(p)) {
        m_nDragState = 0;
        m_ptLast = p;
        // Capture keeps the moves and the release coming when the pointer leaves the window in
        // mid-drag.
        SetCapture();
    } else {
        m_nDragState = -1;
    }
    ShowStateCursor();
}

void CDlgZoomPrev::OnMouseMove(UINT, CPoint p) {
    if (LiveApp().m_bExiting)
        return;
    if (m_nDragState == 0) {
        MoveZoomRect(p.x - m_ptLast.x, p.y - m_ptLast.y);
        // Follows the pointer even when a border stopped the rectangle, so it moves back at once
        // when the pointer turns round.
        m_ptLast = p;
        Notify(0, m_nNotifyParam);
    } else {
        m_nDragState = m_rcZoom.PtInRect(p) ? -2 : -1;
        ShowStateCursor();
    }
}

void CDlgZoomPrev::OnLButtonUp(UINT, CPoint p) {
    if (m_nDragState == 0) {
        ReleaseCapture();
        m_nDragState = m_rcZoom.PtInRect(p) ? -2 : -1;
        ShowStateCursor();
    }
}

BOOL CDlgZoomPrev::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (m_nDragState == 0 || m_nDragState == -2 || m_nDragState == -1) {
        ShowStateCursor();
        // TRUE ends the handling here, otherwise the default would put its own cursor back.
        return TRUE;
    }
    return CDialog::OnSetCursor(wnd, hit, message);
}

// A point of the picture area outside the rectangle moves the window, as its caption would.
LRESULT CDlgZoomPrev::OnNcHitTest(CPoint screen) {
    const LRESULT hit = CDialog::OnNcHitTest(screen);
    if (hit != HTCLIENT)
        return hit;
    CPoint p = screen;
    ScreenToClient(&p);
    if (m_nDragState == 0 || m_rcZoom.PtInRect(p))
        return hit;
    // Over a caption the moves arrive as non-client messages and OnMouseMove doesn't run, so the
    // state is reset here.
    m_nDragState = -1;
    return HTCAPTION;
}

BOOL CDlgZoomPrev::OnMouseWheel(UINT, short delta, CPoint) {
    if (LiveApp().m_bExiting)
        return TRUE;
    if (delta > 0)
        ZoomIn(true);
    else
        ZoomOut(true);
    return TRUE;
}

// Takes the position from the slider itself. The two ends set fixed results, the whole area or the
// smallest rectangle, so rounding and clamping on the way don't add up there.
void CDlgZoomPrev::OnVScroll(UINT, UINT, CScrollBar*) {
    const int p = m_slider.GetPos();
    CRect r = m_rcZoom;
    if (p <= 0) {
        r.SetRect(0, 0, m_nAreaWidth - 1, m_nAreaHeight - 1);
    } else if (p >= m_nSliderMax) {
        while (r.Width() >= 29 && r.Height() >= 27)
            r.DeflateRect(kStepX, kStepY);
    } else {
        // Negative when zooming out, which makes DeflateRect grow the rectangle: from level 5 to 3
        // gives -2, two steps outwards, then cut to the area.
        const int steps = p - m_nZoomLevel;
        r.DeflateRect(kStepX * steps, kStepY * steps);
        r.IntersectRect(r, CRect(0, 0, m_nAreaWidth - 1, m_nAreaHeight - 1));
        for (int i = 0; i < 2 && (r.Width() < kMinSize || r.Height() < kMinSize); ++i)
            r.InflateRect(kStepX, kStepY);
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_rcZoom = r;
    }
    Notify(0, m_nNotifyParam);
    // Stored last, as the step count above needs the old level.
    m_nZoomLevel = p;
}

void CDlgZoomPrev::OnZoomIn() {
    ZoomIn(false);
}

void CDlgZoomPrev::OnZoomOut() {
    ZoomOut(false);
}

void CDlgZoomPrev::OnCloseButton() {
    // Comes before DestroyWindow so that the owner is told and the surface released while the
    // window and its view still exist.
    CloseZoom();
    DestroyWindow();
}
