/*
 * Shows one map picture with its elements as child windows, and turns mouse, wheel, zoom and
 * overview input into changes of one rectangle, m_pic, the picture's place in client coordinates.
 * Layout computes m_pic from the zoom level or the fit flag, while panning and the overview move
 * it. After each change the elements are placed again from per-mille positions, which do not
 * depend on the zoom. Element messages carry a name, which is looked up here before the dialog is
 * asked to edit, delete or open something. Edit mode keeps alarms off and makes clicks select and
 * edit instead of opening maps.
 */
#include "emap/ui/emap_canvas.h"

#include "emap/ui/emap_dialog.h"
#include "emap/ui/emap_strings.h"

#include <algorithm>

CEMapCtrl30* g_pEmapCtrl = nullptr;

namespace {
const COLORREF kGrey = RGB(100, 100, 100);
// The pop-up menus hand these back as the result of TrackPopupMenu (TPM_RETURNCMD), so they have
// no entries in the message map.
enum : UINT {
    ID_EMAP_MENU_ADDCHILD = 8161,
    ID_EMAP_MENU_ADDCAM,
    ID_EMAP_MENU_ADDLINK,
    ID_EMAP_MENU_ADDALARM,
    ID_EMAP_MENU_DELETE,
    ID_EMAP_MENU_PROPS,
    ID_EMAP_MENU_ALARM_CLEAR = 8168,
    ID_EMAP_MENU_ALARM_CLEARALL,
    ID_EMAP_MENU_DELETEALL
};
} // namespace

// Level 10 is natural size and falls to the default, as does -1, the level kept while the picture
// is fitted. The product is taken before the division to keep precision: width 10 at level 9 gives
// 30 / 4 = 7. Small pictures can come out as 0, as width 7 does at level 6; Layout raises that to
// 1.
CSize EmapScaledSize(CSize n, int level) {
    const LONG w = n.cx, h = n.cy;
    switch (level) {
    case 6:
        return CSize(w / 10, h / 10);
    case 7:
        return CSize(w / 4, h / 4);
    case 8:
        return CSize(w / 2, h / 2);
    case 9:
        return CSize(w * 3 / 4, h * 3 / 4);
    case 11:
        return CSize(w * 5 / 4, h * 5 / 4);
    case 12:
        return CSize(w * 3 / 2, h * 3 / 2);
    case 13:
        return CSize(w * 2, h * 2);
    case 14:
        return CSize(w * 5 / 2, h * 5 / 2);
    case 15:
        return CSize(w * 3, h * 3);
    case 16:
        return CSize(w * 5, h * 5);
    default:
        return n;
    }
}

BEGIN_MESSAGE_MAP(CEMapCtrl30, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_MOUSEHOVER()
ON_WM_MOUSELEAVE()
ON_WM_DESTROY()
ON_MESSAGE(EMAP_WM_ELEMENT_RBUTTON, OnElementRButton)
ON_MESSAGE(EMAP_WM_ELEMENT_DBLCLK, OnElementDblClk)
ON_MESSAGE(EMAP_WM_ELEMENT_MOVED, OnElementMoved)
ON_MESSAGE(EMAP_WM_ELEMENT_LBUTTON, OnElementLButton)
ON_MESSAGE(EMAP_WM_ZOOM_BUTTON, OnZoomButton)
ON_MESSAGE(EMAP_WM_ZOOM_SLIDER, OnZoomSlider)
ON_MESSAGE(EMAP_WM_ZOOM_SLIDER_END, OnZoomSlider)
ON_MESSAGE(EMAP_WM_OVERVIEW_DRAG, OnOverviewDrag)
END_MESSAGE_MAP()

CEMapCtrl30::CEMapCtrl30() {
    g_pEmapCtrl = this;
}

CEMapCtrl30::~CEMapCtrl30() {
    // A canvas made later has taken over the pointer, so an older one must not clear it on its way
    // out.
    if (g_pEmapCtrl == this)
        g_pEmapCtrl = nullptr;
}

BOOL CEMapCtrl30::Create(const RECT& rect, CWnd* parent, UINT id) {
    // WS_CLIPCHILDREN keeps the canvas from painting over the elements, the zoom control and the
    // overview, which are its child windows.
    return CWnd::Create(nullptr, "EMapCtrl30",
                        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_CLIPCHILDREN, rect, parent, id);
}

int CEMapCtrl30::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_overview.Create(this);
    m_zoomCtrl.Create(this);
    PlaceCompanions();
    return 0;
}

void CEMapCtrl30::OnDestroy() {
    // The map is closed while the child windows still exist, because CloseMap destroys the
    // elements' windows and also updates the overview and the zoom control.
    CloseMap();
    if (m_overview.m_hWnd)
        m_overview.DestroyWindow();
    if (m_zoomCtrl.m_hWnd)
        m_zoomCtrl.DestroyWindow();
    CWnd::OnDestroy();
}

void CEMapCtrl30::PlaceCompanions() {
    CRect c;
    GetClientRect(&c);
    if (m_zoomCtrl.m_hWnd) {
        m_zoomCtrl.SetWindowPos(&CWnd::wndTop, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        m_zoomCtrl.ShowWindow(m_loaded ? SW_SHOW : SW_HIDE);
    }
    if (m_overview.m_hWnd) {
        const int w = m_overview.m_full.Width(), h = m_overview.m_full.Height();
        // A collapsed overview keeps its size but is pushed out to the right until 13 pixels
        // remain in view. With a client width of 800 and an overview 200 wide, its left edge is at
        // 787 when collapsed and at 600 when open.
        const int shown = m_overview.IsCollapsed() ? 13 : w;
        m_overview.SetWindowPos(&CWnd::wndTop, c.right - shown, c.bottom - h, 0, 0,
                                SWP_NOSIZE | SWP_NOACTIVATE);
        m_overview.ShowWindow(m_loaded ? SW_SHOW : SW_HIDE);
    }
}

BOOL CEMapCtrl30::LoadMap(LPCSTR path) {
    if (!path || !*path) {
        m_overview.LoadPicture(nullptr);
        return FALSE;
    }
    if (!m_picture.LoadFile(path))
        return FALSE;
    m_overview.LoadPicture(path);
    // Set before the two calls below: Layout returns at once without it, and PlaceCompanions would
    // keep the zoom control and the overview hidden.
    m_loaded = TRUE;
    Layout();
    PlaceCompanions();
    Invalidate(TRUE);
    return TRUE;
}

// Can be called without a window; then only the data is cleared. The zoom level is kept for the
// next map. After a fit that is dropped here the level is still -1, so the next map is laid out at
// natural size.
BOOL CEMapCtrl30::CloseMap() {
    m_picture.Free();
    m_loaded = FALSE;
    m_pic.SetRect(0, 0, 0, 0);
    RemoveAllElements();
    if (!m_keepFit)
        m_fit = FALSE;
    if (m_hWnd) {
        m_overview.LoadPicture(nullptr);
        PlaceCompanions();
        Invalidate(TRUE);
    }
    return TRUE;
}

BOOL CEMapCtrl30::EnterEditMode() {
    // While this is set SetElementAlarm refuses to work, so the alarms stopped below cannot start
    // again until edit mode ends. ExitEditMode does not restart them itself.
    m_edit = TRUE;
    for (auto& [name, e] : m_elements)
        e->StopAlarm();
    Invalidate(TRUE);
    return TRUE;
}

BOOL CEMapCtrl30::ExitEditMode() {
    m_edit = FALSE;
    SelectElement(nullptr);
    Invalidate(TRUE);
    return TRUE;
}

// Computes m_pic afresh and centred, so a panned offset is lost on every zoom or resize. The fit
// flag takes precedence over the level, which is why the zoom handlers clear it before they set
// one.
void CEMapCtrl30::Layout() {
    if (!m_loaded)
        return;
    CRect c;
    GetClientRect(&c);
    const CSize natural(m_picture.GetWidth(), m_picture.GetHeight());
    if (natural.cx <= 0 || natural.cy <= 0)
        return;
    CSize size;
    if (m_fit) {
        // Tries the full client width first and falls back to the full height when the result is
        // too tall. A 1000 x 1000 picture in an 800 x 600 client would need height 800, so it
        // becomes 600 x 600.
        const int h = MulDiv(c.Width(), natural.cy, natural.cx);
        size = c.Height() < h ? CSize(MulDiv(c.Height(), natural.cx, natural.cy), c.Height())
                              : CSize(c.Width(), h);
    } else {
        size = EmapScaledSize(natural, m_level);
    }
    // The width and height are divisors when pixels are turned back into positions, so neither may
    // be 0.
    size.cx = std::max<LONG>(size.cx, 1);
    size.cy = std::max<LONG>(size.cy, 1);
    // A picture larger than the client gets a negative offset: width 1000 in a client of 800
    // starts at -100.
    m_pic.left = (c.Width() - size.cx) / 2;
    m_pic.top = (c.Height() - size.cy) / 2;
    m_pic.right = m_pic.left + size.cx;
    m_pic.bottom = m_pic.top + size.cy;
    SyncOverview();
    PlaceAll();
}

// Turns the per-mille position into pixels. With the picture at left 100 and 600 wide, m_x 250
// gives 600 * 250 / 1000 + 100 = 250. That point is the middle of the element's width and 12
// pixels below its top; AddElementAt and PosFromWindow must use the same anchor.
void CEMapCtrl30::PlaceElement(CEMapElement* e) {
    CRect r;
    e->GetClientRect(&r);
    const int x = m_pic.Width() * e->m_x / 1000 + m_pic.left;
    const int y = m_pic.Height() * e->m_y / 1000 + m_pic.top;
    e->SetWindowPos(&CWnd::wndTop, x - r.Width() / 2, y - 12, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void CEMapCtrl30::PlaceAll() {
    for (auto& [name, e] : m_elements)
        PlaceElement(e.get());
    // The companions stay above the elements.
    if (m_zoomCtrl.m_hWnd)
        m_zoomCtrl.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (m_overview.m_hWnd)
        m_overview.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Maps the client area into the overview's picture to get the frame of the visible part. With a
// client 800 wide, m_pic from -400 to 1200 and an overview picture 160 wide starting at 0, the
// frame runs from 40 to 120. On an axis where the whole picture fits, the frame spans the
// overview's full picture.
void CEMapCtrl30::SyncOverview() {
    if (!m_overview.m_hWnd || m_pic.IsRectEmpty())
        return;
    CRect c;
    GetClientRect(&c);
    const CRect& o = m_overview.m_picRect;
    CRect v;
    if (c.Width() < m_pic.Width()) {
        v.left = MulDiv(c.left - m_pic.left, o.Width(), m_pic.Width()) + o.left;
        v.right = MulDiv(c.right - m_pic.left, o.Width(), m_pic.Width()) + o.left;
    } else {
        v.left = o.left, v.right = o.right;
    }
    if (c.Height() < m_pic.Height()) {
        v.top = MulDiv(c.top - m_pic.top, o.Height(), m_pic.Height()) + o.top;
        v.bottom = MulDiv(c.bottom - m_pic.top, o.Height(), m_pic.Height()) + o.top;
    } else {
        v.top = o.top, v.bottom = o.bottom;
    }
    m_overview.SetViewRect(v);
}

// The slider runs against the levels: its maximum is level 6, and each level up is one step less.
// With a maximum of 9, level 10 is at 5. In a fitted view the level is -1 and the slider stays
// where it was.
void CEMapCtrl30::SyncSlider() {
    if (m_zoomCtrl.m_hWnd && m_level >= 6)
        m_zoomCtrl.SetSliderPos(m_zoomCtrl.SliderMax() - (m_level - 6));
}

// The name is the key of m_elements, so it must be new, and it may have at most 32 characters. x
// and y are client pixels or per-mille values, depending on clientCoords; a negative x asks for
// the middle of the canvas and y is then ignored.
BOOL CEMapCtrl30::AddElementAt(BOOL clientCoords, int x, int y, LPCSTR name, LONG type) {
    if (!name || std::strlen(name) >= 33 || m_elements.count(name))
        return FALSE;
    auto element = std::make_unique<CEMapElement>();
    if (!element->Create(name, type, this))
        return FALSE;
    CRect c, er;
    GetClientRect(&c);
    element->GetClientRect(&er);
    // m_pic is empty when no map is open, and these are divisors below.
    const int pw = std::max(1, m_pic.Width()), ph = std::max(1, m_pic.Height());
    if (x < 0) {
        // Works out the anchor point, not the window's corner, hence the added half width and the
        // 12 pixels. The result is in pixels, so clientCoords is forced on for the conversion
        // below.
        x = (c.Width() - er.Width()) / 2 + c.left + er.Width() / 2;
        y = (c.Height() - 16) / 2 + c.top + 12;
        clientCoords = TRUE;
    }
    if (clientCoords) {
        x = (x - m_pic.left) * 1000 / pw;
        y = (y - m_pic.top) * 1000 / ph;
    }
    // A click on the grey margin beside the picture puts the element on the picture's nearest
    // edge.
    element->m_x = std::clamp(x, 0, 1000);
    element->m_y = std::clamp(y, 0, 1000);
    PlaceElement(element.get());
    m_elements[name] = std::move(element);
    return TRUE;
}

CEMapElement* CEMapCtrl30::Element(LPCSTR name) const {
    auto it = m_elements.find(name ? name : "");
    return it == m_elements.end() ? nullptr : it->second.get();
}

BOOL CEMapCtrl30::RemoveElement(LPCSTR name) {
    auto it = m_elements.find(name ? name : "");
    if (it == m_elements.end())
        return FALSE;
    // m_selected points into m_elements without owning anything, so it has to be cleared before
    // the element is erased.
    if (m_selected == it->second.get())
        m_selected = nullptr;
    it->second->DestroyWindow();
    m_elements.erase(it);
    return TRUE;
}

BOOL CEMapCtrl30::RemoveAllElements() {
    m_selected = nullptr;
    for (auto& [name, e] : m_elements)
        if (e->m_hWnd)
            e->DestroyWindow();
    m_elements.clear();
    return TRUE;
}

// Moves the same element object to a new key, so its window and a selection pointing at it
// survive. A name already in the map is refused, and that includes the element's own. PlaceElement
// uses the window's current width for centring, so it comes after SetName.
BOOL CEMapCtrl30::RenameElement(LPCSTR oldName, LPCSTR newName) {
    auto it = m_elements.find(oldName ? oldName : "");
    if (it == m_elements.end() || !newName || m_elements.count(newName))
        return FALSE;
    auto element = std::move(it->second);
    m_elements.erase(it);
    element->SetName(newName);
    PlaceElement(element.get());
    m_elements[newName] = std::move(element);
    return TRUE;
}

BOOL CEMapCtrl30::SetElementIcon(LONG type, LPCSTR name) {
    CEMapElement* e = Element(name);
    if (!e)
        return FALSE;
    e->SetIcon(type);
    return TRUE;
}

// Refused in edit mode. Switching on with showInfo false or without info leaves the element's
// alarm info as it is; switching off clears it.
BOOL CEMapCtrl30::SetElementAlarm(LPCSTR name, BOOL on, const EMAP_ALARM_INFO* info, BOOL showInfo) {
    if (m_edit)
        return FALSE;
    CEMapElement* e = Element(name);
    if (!e)
        return FALSE;
    if (on) {
        e->StartAlarm(nullptr);
        if (showInfo && info)
            e->SetAlarmInfo(info);
    } else {
        e->StopAlarm();
        e->SetAlarmInfo(nullptr);
    }
    return TRUE;
}

BOOL CEMapCtrl30::GetElementPos(LPCSTR name, LONG* x, LONG* y) const {
    // The per-mille position the element was placed at or dragged to: placing and reading back
    // through pixels would drift by one on every round.
    CEMapElement* e = Element(name);
    if (!e)
        return FALSE;
    *x = e->m_x;
    *y = e->m_y;
    return TRUE;
}

// The inverse of PlaceElement, meant for an element the operator has dragged. Both directions
// round down, so it should not be used to re-read one that has not moved: at picture width 600,
// position 333 is placed at pixel 199, which reads back as 331.
BOOL CEMapCtrl30::PosFromWindow(CEMapElement* e, LONG* x, LONG* y) const {
    if (!e || m_pic.Width() <= 0 || m_pic.Height() <= 0)
        return FALSE;
    CRect r;
    e->GetWindowRect(&r);
    ScreenToClient(&r);
    *x = std::clamp<LONG>((r.left + r.Width() / 2 - m_pic.left) * 1000 / m_pic.Width(), 0, 1000);
    *y = std::clamp<LONG>((r.top + 12 - m_pic.top) * 1000 / m_pic.Height(), 0, 1000);
    return TRUE;
}

void CEMapCtrl30::SelectElement(CEMapElement* element) {
    CEMapElement* old = m_selected;
    m_selected = element;
    if (old && old->m_hWnd)
        old->Invalidate(FALSE);
    if (element && element->m_hWnd)
        element->Invalidate(FALSE);
}

// Takes levels 6 to 15 and returns FALSE when nothing changes. It leaves m_fit alone, so a caller
// coming from a fitted view must clear the flag first or Layout will ignore the new level.
BOOL CEMapCtrl30::SetZoomLevel(int level) {
    if (!m_loaded || level == m_level || level < 6 || level > 15)
        return FALSE;
    m_level = level;
    Layout();
    Invalidate(TRUE);
    return TRUE;
}

BOOL CEMapCtrl30::SetFitToWindow(BOOL fit) {
    if (!m_loaded)
        return FALSE;
    m_fit = fit;
    // Marks that no fixed level applies: ZoomStep then looks for the nearest one, and any level
    // chosen next differs from it, so SetZoomLevel does not reject it as unchanged.
    if (fit)
        m_level = -1;
    Layout();
    Invalidate(TRUE);
    return TRUE;
}

BOOL CEMapCtrl30::ZoomStep(BOOL in) {
    if (!m_loaded)
        return FALSE;
    m_fit = FALSE;
    // A fixed level moves by one, and SetZoomLevel refuses a step past either end.
    if (m_level > 0)
        return SetZoomLevel(m_level + (in ? 1 : -1));
    const CSize natural(m_picture.GetWidth(), m_picture.GetHeight());
    // Coming from a fitted view, the first level wider than the shown picture is the next one in,
    // and the level before it the next one out. A picture 1000 wide shown at 600 finds level 9
    // (750), so zooming in gives 9 and zooming out gives 8 (500).
    for (int l = 6; l <= 15; ++l)
        if (EmapScaledSize(natural, l).cx > m_pic.Width()) {
            if (in)
                return SetZoomLevel(l);
            return l > 6 ? SetZoomLevel(l - 1) : FALSE;
        }
    return FALSE;
}

// Moves the picture 15 pixels, on an axis where it is larger than the client, and stops when its
// edge meets the client's edge: a top of -10 becomes 0, not 5. The opposite edge is recomputed
// from the size so that the picture is never stretched.
void CEMapCtrl30::Pan(UINT button) {
    CRect c;
    GetClientRect(&c);
    CRect r = m_pic;
    const int w = r.Width(), h = r.Height();
    if (h > c.Height() && button == IDC_EMAP_PAN_UP)
        r.top = std::min<LONG>(r.top + 15, 0), r.bottom = r.top + h;
    if (h > c.Height() && button == IDC_EMAP_PAN_DOWN)
        r.bottom = std::max<LONG>(r.bottom - 15, c.bottom), r.top = r.bottom - h;
    if (w > c.Width() && button == IDC_EMAP_PAN_LEFT)
        r.left = std::min<LONG>(r.left + 15, 0), r.right = r.left + w;
    if (w > c.Width() && button == IDC_EMAP_PAN_RIGHT)
        r.right = std::max<LONG>(r.right - 15, c.right), r.left = r.right - w;
    if (r != m_pic) {
        m_pic = r;
        SyncOverview();
        PlaceAll();
        Invalidate(TRUE);
    }
}

void CEMapCtrl30::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (m_loaded)
        Layout();
    PlaceCompanions();
    Invalidate(TRUE);
}

BOOL CEMapCtrl30::OnEraseBkgnd(CDC*) {
    // OnPaint covers the whole client area with picture and grey, so erasing first would only make
    // it flicker.
    return TRUE;
}

void CEMapCtrl30::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    DrawMap(dc, c);
}

// The area is given in client coordinates and its top left corner is drawn at the origin of the
// device context, so the picture is shifted by that offset.
void CEMapCtrl30::DrawMap(CDC& dc, const CRect& area) const {
    const CPoint o = area.TopLeft();
    const CRect c(0, 0, area.Width(), area.Height());
    if (!m_loaded) {
        dc.FillSolidRect(&c, kGrey);
        return;
    }
    CRect pic = m_pic;
    pic.OffsetRect(-o.x, -o.y);
    m_picture.Render(dc.GetSafeHdc(), pic.left, pic.top, pic.Width(), pic.Height());
    // The grey is filled only outside the picture, after it is drawn, so no part of the picture is
    // painted twice.
    if (pic.left > c.left)
        dc.FillSolidRect(c.left, c.top, pic.left - c.left, c.Height(), kGrey);
    if (pic.right < c.right)
        dc.FillSolidRect(pic.right, c.top, c.right - pic.right, c.Height(), kGrey);
    if (pic.top > c.top)
        dc.FillSolidRect(c.left, c.top, c.Width(), pic.top - c.top, kGrey);
    if (pic.bottom < c.bottom)
        dc.FillSolidRect(c.left, pic.bottom, c.Width(), c.bottom - pic.bottom, kGrey);
}

void CEMapCtrl30::OnLButtonDown(UINT flags, CPoint p) {
    SetFocus();
    if (m_loaded && m_pic.PtInRect(p)) {
        m_panning = TRUE;
        m_last = p;
        // With the mouse captured the drag goes on when the pointer leaves the canvas, and the
        // button's release still arrives here.
        SetCapture();
    }
    CWnd::OnLButtonDown(flags, p);
}

void CEMapCtrl30::OnLButtonUp(UINT flags, CPoint p) {
    // Another window may have taken the capture during the drag; it must not be released on that
    // window's behalf.
    if (m_panning && GetCapture() == this)
        ReleaseCapture();
    m_panning = FALSE;
    CWnd::OnLButtonUp(flags, p);
}

void CEMapCtrl30::OnMouseMove(UINT flags, CPoint p) {
    if (m_panning) {
        CRect c;
        GetClientRect(&c);
        CRect r = m_pic;
        if (r.Width() > c.Width()) {
            const int w = r.Width();
            // Keeps the client covered: a picture 1000 wide in a client of 800 may have its left
            // edge between -200 and 0. The width test above also ensures that the lower bound of
            // clamp is not above the upper one.
            r.left = std::clamp<LONG>(r.left + p.x - m_last.x, c.right - w, 0);
            r.right = r.left + w;
        }
        if (r.Height() > c.Height()) {
            const int h = r.Height();
            r.top = std::clamp<LONG>(r.top + p.y - m_last.y, c.bottom - h, 0);
            r.bottom = r.top + h;
        }
        if (r != m_pic) {
            m_pic = r;
            SyncOverview();
            PlaceAll();
            Invalidate(FALSE);
            // Follows the pointer only when the picture has moved. In a horizontal drag with the
            // left edge already at 0, going 50 pixels further right changes nothing, and the
            // picture moves again only once the pointer is back past this point.
            m_last = p;
        }
    }
    // Windows ends the tracking once it has sent the hover or leave message, so it is requested
    // again on each move. The hover time is 1 millisecond.
    TRACKMOUSEEVENT track{sizeof track, TME_HOVER | TME_LEAVE, m_hWnd, 1};
    TrackMouseEvent(&track);
    CWnd::OnMouseMove(flags, p);
}

// The wheel zooms only once the pointer has rested on the canvas while the window holding the
// e-map is the active one, so that a wheel turn meant for another window never zooms the map.
void CEMapCtrl30::OnMouseHover(UINT, CPoint) {
    if (::GetActiveWindow() != ::GetAncestor(m_hWnd, GA_ROOT))
        return;
    m_hovered = TRUE;
    // Wheel messages go to the window that has the focus.
    SetFocus();
}

void CEMapCtrl30::OnMouseLeave() {
    m_hovered = FALSE;
}

// Uses only the direction of the turn, so one message is one zoom step however large delta is.
// Without a hover the message is still reported as handled.
BOOL CEMapCtrl30::OnMouseWheel(UINT, short delta, CPoint) {
    if (!m_hovered)
        return TRUE;
    ZoomStep(delta > 0);
    SyncSlider();
    return TRUE;
}

void CEMapCtrl30::OnLButtonDblClk(UINT flags, CPoint p) {
    if (m_edit && m_dialog)
        m_dialog->EditCurMap();
    CWnd::OnLButtonDblClk(flags, p);
}

void CEMapCtrl30::OnRButtonDown(UINT flags, CPoint p) {
    if (m_edit || m_loaded) {
        ClientToScreen(&p);
        MapMenu(p);
    }
}

void CEMapCtrl30::MapMenu(CPoint screen) {
    if (!m_dialog)
        return;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_EMAP_MENU_ADDCHILD, EmapLoadStr(2102));
    menu.AppendMenu(MF_STRING, ID_EMAP_MENU_DELETE, EmapLoadStr(2103));
    menu.AppendMenu(MF_SEPARATOR, 0, "");
    menu.AppendMenu(MF_STRING, ID_EMAP_MENU_ADDCAM, EmapLoadStr(2104));
    menu.AppendMenu(MF_STRING, ID_EMAP_MENU_ADDLINK, EmapLoadStr(2107));
    menu.AppendMenu(MF_STRING, ID_EMAP_MENU_ADDALARM, EmapLoadStr(2105));
    menu.AppendMenu(MF_STRING, ID_EMAP_MENU_DELETEALL, EmapLoadStr(2106));
    menu.AppendMenu(MF_SEPARATOR, 0, "");
    menu.AppendMenu(MF_STRING, ID_EMAP_MENU_PROPS, EmapLoadStr(2110));
    const UINT grey = MF_BYCOMMAND | MF_GRAYED | MF_DISABLED;
    for (UINT id : {ID_EMAP_MENU_ADDCHILD, ID_EMAP_MENU_DELETE, ID_EMAP_MENU_ADDCAM, ID_EMAP_MENU_ADDLINK,
                    ID_EMAP_MENU_ADDALARM, ID_EMAP_MENU_DELETEALL, ID_EMAP_MENU_PROPS}) {
        // In edit mode without a map everything is greyed. Outside edit mode only the properties
        // entry stays enabled. With a map open for editing, the entry for deleting all elements is
        // greyed when there are none.
        const bool off = (m_edit && !m_loaded) || (!m_edit && id != ID_EMAP_MENU_PROPS) ||
                         (id == ID_EMAP_MENU_DELETEALL && m_elements.empty());
        if (off)
            menu.EnableMenuItem(id, grey);
    }
    // The click point is converted before the menu opens, so a new element lands where the right
    // click was, not where the menu entry was chosen.
    CPoint client = screen;
    ScreenToClient(&client);
    // Returns 0 when the menu is dismissed, which ends in the default case.
    const UINT cmd =
        menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this);
    switch (cmd) {
    case ID_EMAP_MENU_ADDCHILD:
        m_dialog->AddMapAt(-1);
        break;
    case ID_EMAP_MENU_ADDCAM:
        m_dialog->AddElementToCurMap(EMAP_KIND_CAMERA, client.x, client.y, -1);
        break;
    case ID_EMAP_MENU_ADDLINK:
        m_dialog->AddElementToCurMap(EMAP_KIND_LINK, client.x, client.y, -1);
        break;
    case ID_EMAP_MENU_ADDALARM:
        m_dialog->AddElementToCurMap(EMAP_KIND_ALARM, client.x, client.y, -1);
        break;
    case ID_EMAP_MENU_DELETE:
        m_dialog->DeleteCurMap();
        break;
    case ID_EMAP_MENU_PROPS:
        m_dialog->EditCurMap();
        break;
    case ID_EMAP_MENU_DELETEALL:
        m_dialog->DeleteAllElements();
        break;
    default:
        break;
    }
}

void CEMapCtrl30::ElementMenu(const CString& name, CPoint screen) {
    if (!m_dialog)
        return;
    CEMapElement* e = Element(name);
    CMenu menu;
    menu.CreatePopupMenu();
    if (m_edit) {
        // The same id deletes the whole map in MapMenu; here it deletes the one element.
        menu.AppendMenu(MF_STRING, ID_EMAP_MENU_DELETE, EmapLoadStr(1187));
    } else {
        menu.AppendMenu(MF_STRING | (e && e->IsAlarming() ? 0 : MF_GRAYED), ID_EMAP_MENU_ALARM_CLEAR,
                        EmapLoadStr(4201));
        // Depends on the dialog's active alarm keys and not on this element, so it can be enabled
        // when the entry above is greyed.
        menu.AppendMenu(MF_STRING | (m_dialog->HasAlarms() ? 0 : MF_GRAYED), ID_EMAP_MENU_ALARM_CLEARALL,
                        EmapLoadStr(2213));
    }
    menu.AppendMenu(MF_SEPARATOR, 0, "");
    menu.AppendMenu(MF_STRING, ID_EMAP_MENU_PROPS, EmapLoadStr(2110));
    // The menu runs its own message loop, in which the element may be removed. The commands below
    // therefore use the name and no longer the pointer.
    const UINT cmd =
        menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this);
    switch (cmd) {
    case ID_EMAP_MENU_DELETE:
        m_dialog->DeleteElement(name, -1, TRUE);
        break;
    case ID_EMAP_MENU_PROPS:
        m_dialog->EditElement(name);
        break;
    case ID_EMAP_MENU_ALARM_CLEAR:
        m_dialog->ClearElementAlarm(name);
        break;
    case ID_EMAP_MENU_ALARM_CLEARALL:
        m_dialog->ClearAllAlarms();
        break;
    default:
        break;
    }
}

LRESULT CEMapCtrl30::OnElementRButton(WPARAM w, LPARAM l) {
    return OnElementMessage(EMAP_WM_ELEMENT_RBUTTON, w, l);
}
LRESULT CEMapCtrl30::OnElementDblClk(WPARAM w, LPARAM l) {
    return OnElementMessage(EMAP_WM_ELEMENT_DBLCLK, w, l);
}
LRESULT CEMapCtrl30::OnElementMoved(WPARAM w, LPARAM l) {
    return OnElementMessage(EMAP_WM_ELEMENT_MOVED, w, l);
}
LRESULT CEMapCtrl30::OnElementLButton(WPARAM w, LPARAM l) {
    return OnElementMessage(EMAP_WM_ELEMENT_LBUTTON, w, l);
}

// Takes ownership of the heap-allocated name and point, so they are freed on every way out. The
// point may be null. The element is looked up by name, and a message for one that has since been
// removed is dropped.
LRESULT CEMapCtrl30::OnElementMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    std::unique_ptr<CString> name(reinterpret_cast<CString*>(wParam));
    std::unique_ptr<POINT> point(reinterpret_cast<POINT*>(lParam));
    if (!name || !Element(*name))
        return 0;
    switch (message) {
    case EMAP_WM_ELEMENT_RBUTTON:
        if (m_loaded && point)
            ElementMenu(*name, *point);
        break;
    case EMAP_WM_ELEMENT_DBLCLK:
        if (!m_dialog)
            break;
        m_dialog->SetSelElementName(*name);
        // Outside edit mode the name is released into the message posted to the dialog, and its
        // handler then has to delete it.
        if (m_edit)
            m_dialog->EditElement(*name);
        else
            m_dialog->PostMessage(EMAP_WM_ELEMENT_DBLCLK, reinterpret_cast<WPARAM>(name.release()), 0);
        break;
    case EMAP_WM_ELEMENT_MOVED: {
        CEMapElement* e = Element(*name);
        LONG x, y;
        // After a drag the window's place is the truth, and the stored position is taken from it;
        // the next layout would otherwise put the element back.
        if (PosFromWindow(e, &x, &y))
            e->m_x = x, e->m_y = y;
        break;
    }
    case EMAP_WM_ELEMENT_LBUTTON:
        if (!m_dialog)
            break;
        m_dialog->SetSelElementName(*name);
        // In edit mode a click selects, otherwise it asks the dialog for the linked map. The name
        // is this method's own copy, so it stays valid if opening a map removes the elements.
        if (m_edit)
            m_dialog->SetElementSelected(TRUE);
        else
            m_dialog->OpenLinkedMap(*name, -1);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CEMapCtrl30::OnZoomButton(WPARAM wParam, LPARAM) {
    const UINT id = LOWORD(wParam);
    // Relies on the four pan ids being consecutive, with up first and right last. Panning leaves
    // the level alone, so the slider needs no update.
    if (id >= IDC_EMAP_PAN_UP && id <= IDC_EMAP_PAN_RIGHT) {
        Pan(id);
        return 0;
    }
    if (id == IDC_EMAP_ACTUAL) {
        m_fit = FALSE;
        // When the level is already 10 this does nothing, and a panned picture stays where it is.
        SetZoomLevel(10);
    } else if (id == IDC_EMAP_ZOOM_IN || id == IDC_EMAP_ZOOM_OUT) {
        ZoomStep(id == IDC_EMAP_ZOOM_IN);
    } else {
        return 0;
    }
    SyncSlider();
    return 0;
}

LRESULT CEMapCtrl30::OnZoomSlider(WPARAM, LPARAM lParam) {
    // The inverse of SyncSlider: with a maximum of 9, position 5 gives 9 - 5 + 6 = level 10. The
    // message at the end of a drag comes here too and has no effect if the level is already set.
    const int level = m_zoomCtrl.SliderMax() - static_cast<int>(lParam) + 6;
    if (level >= 6 && level <= 15) {
        m_fit = FALSE;
        SetZoomLevel(level);
    }
    return 0;
}

// The inverse of SyncOverview: with a picture 1600 wide, an overview picture 160 wide and the
// frame 40 from its left, the picture's left edge goes to -400. An axis that fits the client is
// centred as in Layout. SyncOverview is not called, since the frame is the source here and
// rounding would shift it during the drag.
LRESULT CEMapCtrl30::OnOverviewDrag(WPARAM, LPARAM) {
    CRect c;
    GetClientRect(&c);
    const CRect& o = m_overview.m_picRect;
    const CRect& v = m_overview.m_view;
    if (o.IsRectEmpty())
        return 0;
    CRect r = m_pic;
    const int w = r.Width(), h = r.Height();
    r.left = c.Width() < w ? -MulDiv(w, v.left - o.left, o.Width()) : (c.Width() - w) / 2;
    r.top = c.Height() < h ? -MulDiv(h, v.top - o.top, o.Height()) : (c.Height() - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    if (r != m_pic) {
        m_pic = r;
        PlaceAll();
        Invalidate(FALSE);
    }
    return 0;
}
