/*
 * Lets the user draw, move, resize and delete rectangular areas on a camera's picture. CAreaEditor
 * holds the rectangles and the state of the mouse gesture; the child window feeds it mouse events
 * and draws a copy of it on each preview frame, or on a dark background when there is no preview.
 * The dialog around it sets the editor up before creating the child, arranges the controls for the
 * mode and copies the areas back on OK. EditMotionAreas wraps this for one record's sensitivity,
 * percentage and areas. Edges settle on a grid, and a rectangle without width or height marks a
 * free slot.
 */
#include "farconf/pages/areadlg.h"

#include <algorithm>

namespace farconf {

namespace {

enum { kTemplate = 1035, kChildTemplate = 1036 };
enum : UINT {
    kWhole = 1354,
    kDeleteAll = 1353,
    kDelete = 1242,
    kSliderLabel = 1328,
    kSlider = 1201,
    kPlaceholder = 1194,
    kPercent = 1245,
    kSpin = 1246,
    kUnused = 1364,
};
const COLORREF kGrey = RGB(192, 192, 192);
const COLORREF kFrame = RGB(30, 30, 30);
const COLORREF kChildBack = RGB(10, 10, 10);
const COLORREF kPrivacy = RGB(100, 100, 100);
const COLORREF kPrivacySelected = RGB(130, 130, 130);

// Rounds down to a multiple of kGrid and turns negative values into 0. With a grid of 32, 100
// becomes 96.
int Floor32(int v) {
    return v < 0 ? 0 : v / CAreaEditor::kGrid * CAreaEditor::kGrid;
}

// While an area is drawn or resized its right edge may lie left of its left edge. This gives the
// same rectangle with ordered edges, as PtInRect needs it.
CRect Normalised(const CRect& r) {
    return CRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom));
}

// The four edges are rounded separately, so a rectangle narrower than a grid step may end up with
// no width and so become a free slot.
void Snap(CRect& r) {
    r.left = Floor32(r.left);
    r.top = Floor32(r.top);
    r.right = Floor32(r.right);
    r.bottom = Floor32(r.bottom);
}

// Tests for exactly zero: a rectangle being dragged to the left has a negative width and still
// counts as used.
bool Empty(const CRect& r) {
    return r.Width() == 0 || r.Height() == 0;
}

// Edges a handle moves: left, top, right, bottom.
const bool kHandleEdges[8][4] = {{1, 1, 0, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 1, 1},
                                 {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Indexed by the same handle numbers as kHandleEdges and HandleRect; the three have to be changed
// together.
LPCSTR const kHandleCursors[8] = {IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENESW, IDC_SIZENWSE,
                                  IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZENS};

} // namespace

// ---- the gestures ----

void CAreaEditor::Setup(int mode, bool tamper, int height) {
    // The height has to be set before any gesture or clipping, since both limit the areas to it.
    m_nMode = mode;
    m_bTamper = tamper;
    m_nHeight = height;
}

// Areas stored for a taller picture are cut at the bottom: on a 480-line picture a bottom of 576
// becomes 480. Free slots are left alone.
void CAreaEditor::ClipToPicture() {
    for (CRect& r : m_rcArea)
        if (!Empty(r) && r.bottom > m_nHeight)
            r.bottom = m_nHeight;
}

int CAreaEditor::Used() const {
    return static_cast<int>(
        std::count_if(m_rcArea, m_rcArea + kSlots, [](const CRect& r) { return !Empty(r); }));
}

// The handles are 4 by 4 squares just outside the area, numbered 0 to 3 for the corners top left,
// bottom left, top right, bottom right, and 4 to 7 for the middles of left, top, right, bottom.
// For an area (96, 64, 160, 128), handle 6 is (160, 94, 164, 98).
CRect CAreaEditor::HandleRect(const CRect& a, int handle) {
    const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    switch (handle) {
    case 0:
        return CRect(a.left - 4, a.top - 4, a.left, a.top);
    case 1:
        return CRect(a.left - 4, a.bottom, a.left, a.bottom + 4);
    case 2:
        return CRect(a.right, a.top - 4, a.right + 4, a.top);
    case 3:
        return CRect(a.right, a.bottom, a.right + 4, a.bottom + 4);
    case 4:
        return CRect(a.left - 4, cy - 2, a.left, cy + 2);
    case 5:
        return CRect(cx - 2, a.top - 4, cx + 2, a.top);
    case 6:
        return CRect(a.right, cy - 2, a.right + 4, cy + 2);
    default:
        return CRect(cx - 2, a.bottom, cx + 2, a.bottom + 4);
    }
}

// Decides which gesture begins, in a fixed order: resizing when the last Hover found a handle,
// then moving the area under the pointer, then drawing a new one. MouseMove and ButtonUp continue
// whichever state is set here.
void CAreaEditor::ButtonDown(CPoint p) {
    m_bDown = true;
    if (m_nHandle >= 0 && m_nResizing >= 0) {
        m_bResizing = true;
        m_last = p;
        return;
    }
    // Where areas overlap, the one in the lowest slot is taken.
    for (int i = 0; i < kSlots; ++i)
        if (!Empty(m_rcArea[i]) && Normalised(m_rcArea[i]).PtInRect(p)) {
            m_nSelected = m_nMoving = i;
            m_last = p;
            return;
        }
    m_nSelected = -1;
    // At the limit a press on free ground only removes the selection.
    if (Used() >= Limit())
        return;
    for (int i = 0; i < kSlots; ++i)
        if (Empty(m_rcArea[i])) {
            // The new area starts with no size, so its slot still counts as free until the pointer
            // reaches another grid line in both directions.
            m_start = CPoint(Floor32(p.x), Floor32(p.y));
            m_rcArea[i] = CRect(m_start, m_start);
            m_nSelected = m_nDrawSlot = i;
            m_bDrawing = true;
            return;
        }
}

// Continues the gesture in progress, or looks for a handle when there is none. Pointer positions
// outside the picture are possible while the mouse is captured, so the edges are limited to the
// picture here.
void CAreaEditor::MouseMove(CPoint p) {
    m_bOverArea = std::any_of(m_rcArea, m_rcArea + kSlots,
                              [&](const CRect& r) { return !Empty(r) && Normalised(r).PtInRect(p); });
    if (m_bDrawing) {
        CRect& r = m_rcArea[m_nDrawSlot];
        // The start corner stays where it was and the opposite one follows the pointer in grid
        // steps. Dragging left or up gives reversed edges until ButtonUp orders them.
        r.right = Floor32(std::clamp<LONG>(p.x, 0, kWidth));
        r.bottom = Floor32(std::clamp<LONG>(p.y, 0, m_nHeight));
    } else if (m_nMoving >= 0) {
        CRect& r = m_rcArea[m_nMoving];
        // Moving and resizing add the distance since the last event in single pixels, which keeps
        // the area smooth under the pointer. The grid is applied on release; rounding here would
        // swallow small steps.
        const int dx = p.x - m_last.x, dy = p.y - m_last.y;
        r.left = std::max<LONG>(r.left + dx, 0);
        r.right = std::min<LONG>(r.right + dx, kWidth);
        r.top = std::max<LONG>(r.top + dy, 0);
        r.bottom = std::min<LONG>(r.bottom + dy, m_nHeight);
        m_last = p;
    } else if (m_bResizing && m_bDown) {
        CRect& r = m_rcArea[m_nResizing];
        const int dx = p.x - m_last.x, dy = p.y - m_last.y;
        // The table row tells which edges follow the pointer: handle 0 moves left and top, handle
        // 6 moves the right edge alone.
        const bool* edges = kHandleEdges[m_nHandle];
        if (edges[0])
            r.left = std::clamp<LONG>(r.left + dx, 0, kWidth);
        if (edges[1])
            r.top = std::clamp<LONG>(r.top + dy, 0, m_nHeight);
        if (edges[2])
            r.right = std::clamp<LONG>(r.right + dx, 0, kWidth);
        if (edges[3])
            r.bottom = std::clamp<LONG>(r.bottom + dy, 0, m_nHeight);
        m_last = p;
    } else {
        Hover(p);
    }
}

// Handles exist for the selected area only, and m_nHandle and m_nResizing are set or cleared as a
// pair. As MouseMove calls this just when no gesture is running, the handle cannot change in the
// middle of a resize.
void CAreaEditor::Hover(CPoint p) {
    m_nHandle = m_nResizing = -1;
    if (m_nSelected < 0)
        return;
    for (int h = 0; h < 8; ++h)
        if (HandleRect(m_rcArea[m_nSelected], h).PtInRect(p)) {
            m_nHandle = h;
            m_nResizing = m_nSelected;
            return;
        }
}

void CAreaEditor::ButtonUp(CPoint p) {
    m_bDown = false;
    if (m_bResizing) {
        CRect& r = m_rcArea[m_nResizing];
        Snap(r);
        // An edge may have been pulled past its opposite, so the edges are put in order once they
        // are on the grid.
        r = Normalised(r);
        m_bResizing = false;
        m_nResizing = m_nHandle = -1;
    } else if (m_nMoving >= 0) {
        Snap(m_rcArea[m_nMoving]);
        m_nMoving = -1;
    } else if (m_bDrawing) {
        // The final area is computed from the start corner and the release point, not from the
        // last move. With a grid of 32, a press at (100, 70) and a release at (200, 150) give (96,
        // 64, 192, 128). If both points share a grid column or row, there is no area and the
        // selection is dropped.
        const CPoint end(Floor32(std::clamp<LONG>(p.x, 0, kWidth)),
                         Floor32(std::clamp<LONG>(p.y, 0, m_nHeight)));
        const CRect r = Normalised(CRect(m_start, end));
        if (Empty(r))
            m_nSelected = -1;
        else
            m_rcArea[m_nDrawSlot] = r;
        m_bDrawing = false;
        m_nDrawSlot = -1;
    }
}

// Checks the states in order of precedence: a move in progress, a handle, an area under the
// pointer, then the plain arrow. The handle number is written for CURSOR_HANDLE alone, so callers
// must not read it for other results. CURSOR_NONE tells ShowCursor to leave the current cursor as
// it is.
CAreaEditor::Cursor CAreaEditor::CursorAt(int* handle) const {
    if (m_nMoving >= 0)
        return CURSOR_CLOSED_HAND;
    if (m_nHandle >= 0) {
        *handle = m_nHandle;
        return CURSOR_HANDLE;
    }
    if (m_bOverArea)
        return m_bDown ? CURSOR_NONE : CURSOR_HAND;
    return CURSOR_ARROW;
}

// Replaces the existing areas with one that covers the picture and selects it, so that it can be
// resized at once.
void CAreaEditor::WholeArea() {
    DeleteAll();
    m_rcArea[0] = CRect(0, 0, kWidth, m_nHeight);
    m_nSelected = 0;
}

void CAreaEditor::DeleteAll() {
    for (CRect& r : m_rcArea)
        r = CRect(0, 0, 0, 0);
    m_nSelected = -1;
}

// Empties the selected slot without shifting the others, so the remaining areas keep their slot
// numbers. Without a selection nothing changes.
void CAreaEditor::DeleteSelected() {
    if (m_nSelected >= 0)
        m_rcArea[m_nSelected] = CRect(0, 0, 0, 0);
    m_nSelected = -1;
}

// Draws the areas into the given device context without changing the editor. Mode 1 shows solid
// rectangles, the other mode a red grid that lets the picture through. The selected area is drawn
// with handles and a blue outline.
void CAreaEditor::Draw(HDC dc) const {
    HPEN red1 = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN red2 = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HBRUSH blueFill = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(dc, red1);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    auto outline = [&](const CRect& r, HPEN pen) {
        SelectObject(dc, pen);
        // The null brush keeps Rectangle from painting over the picture inside the outline.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
    };
    auto grid = [&](const CRect& r, HPEN pen) {
        SelectObject(dc, pen);
        // A rectangle with reversed edges has a negative width or height, so the matching loop
        // runs zero times.
        for (int k = 0; k < r.Width() / kGrid; ++k) {
            MoveToEx(dc, r.left + kGrid * k, r.top, nullptr);
            LineTo(dc, r.left + kGrid * k, r.bottom - 1);
        }
        for (int k = 0; k < r.Height() / kGrid; ++k) {
            MoveToEx(dc, r.left, r.top + kGrid * k, nullptr);
            LineTo(dc, r.right - 1, r.top + kGrid * k);
        }
    };
    auto fill = [&](const CRect& r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    };
    auto handles = [&](const CRect& r) {
        for (int h = 0; h < 8; ++h) {
            const CRect hr = HandleRect(r, h);
            FillRect(dc, &hr, blueFill);
        }
    };
    for (int i = 0; i < kSlots; ++i) {
        const CRect& r = m_rcArea[i];
        // Reversed edges fail this test as well as tiny sizes, so a selected area appears once it
        // spans at least two pixels to the right and downward.
        const bool drawable = r.Width() >= 2 && r.Height() >= 2;
        if (m_nMode == 1) {
            if (i != m_nSelected) {
                if (!Empty(r))
                    fill(Normalised(r), kPrivacy);
            } else if (drawable) {
                handles(r);
                outline(CRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1), blue);
                fill(r, kPrivacySelected);
            }
            continue;
        }
        if (i != m_nSelected) {
            if (!Empty(r)) {
                grid(r, red1);
                outline(r, red1);
            }
        } else if (drawable) {
            handles(r);
            outline(CRect(r.left - 2, r.top - 2, r.right + 1, r.bottom + 1), blue);
            grid(r, red2);
            outline(r, red2);
        }
    }
    // The device context gets its former pen and brush back before the own ones are deleted,
    // because GDI objects must not be deleted while they are selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(red1);
    DeleteObject(red2);
    DeleteObject(blue);
    DeleteObject(blueFill);
}

// ---- the drawing child ----

BEGIN_MESSAGE_MAP(CDlgSetAreaChild, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgSetAreaChild::CDlgSetAreaChild() : CDialog(kChildTemplate, nullptr) {}

// The application and camera are stored first because Create runs OnInitDialog before it returns,
// and that already starts the preview with them.
bool CDlgSetAreaChild::CreateChild(CWnd* parent, CFarconfApp* app, int camera) {
    m_app = app;
    m_nCamera = camera;
    if (!Create(kChildTemplate, parent))
        return false;
    SetDlgCtrlID(kChildTemplate); // reachable by its id like the dialog's controls
    return true;
}

BOOL CDlgSetAreaChild::OnInitDialog() {
    CDialog::OnInitDialog();
    // The picture height and the areas must be in the editor by now; the dialog hands them over
    // before it calls CreateChild.
    Edit([](CAreaEditor& e) { e.ClipToPicture(); });
    if (m_app) {
        // A preview of this camera that is already running is stopped, then started again on this
        // window with DrawAreas as its drawing callback. If the start fails, m_bPreview is false
        // and OnPaint does the drawing.
        m_app->StopPreview(m_nCamera);
        m_bPreview = m_app->StartPreview(m_nCamera, m_hWnd, &CDlgSetAreaChild::DrawAreas,
                                         reinterpret_cast<DWORD_PTR>(this));
    }
    return TRUE;
}

// The preview stops before the window it draws into goes.
void CDlgSetAreaChild::OnDestroy() {
    // The preview also holds this object's address as the callback's user value, another reason to
    // stop it here.
    if (m_bPreview && m_app)
        m_app->StopPreview(m_nCamera);
    m_bPreview = false;
    CDialog::OnDestroy();
}

// Drawing works on the returned copy, so the lock is held just for copying and not during the GDI
// calls.
CAreaEditor CDlgSetAreaChild::Snapshot() {
    std::lock_guard lk(m_lock);
    return m_editor;
}

// Each frame: the areas of a copy taken under the lock.
void CDlgSetAreaChild::DrawAreas(LONG, HDC dc, DWORD_PTR user) {
    auto* self = reinterpret_cast<CDlgSetAreaChild*>(user);
    if (self && dc)
        self->Snapshot().Draw(dc);
}

BOOL CDlgSetAreaChild::PreTranslateMessage(MSG* msg) {
    if (IsSwallowedKey(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// Without a picture the areas are drawn on the dark background, so that they can still be edited.
void CDlgSetAreaChild::OnPaint() {
    // The paint context is created even when the preview does the drawing: it validates the
    // window, and without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (m_bPreview)
        return;
    CRect client;
    GetClientRect(&client);
    CBrush back;
    back.CreateSolidBrush(kChildBack);
    dc.FillRect(client, &back);
    Snapshot().Draw(dc.GetSafeHdc());
}

BOOL CDlgSetAreaChild::OnEraseBkgnd(CDC*) {
    // Claiming the background as erased avoids a flash between the erase and the next picture;
    // OnPaint fills the whole client area when it draws.
    return TRUE;
}

void CDlgSetAreaChild::ShowCursor() {
    int handle = 0;
    CAreaEditor::Cursor cursor;
    {
        // The lock covers just the query. The handle number is copied out, so the cursor can be
        // loaded and set after the lock is released.
        std::lock_guard lk(m_lock);
        cursor = m_editor.CursorAt(&handle);
    }
    switch (cursor) {
    case CAreaEditor::CURSOR_HANDLE:
        ::SetCursor(LoadCursor(nullptr, kHandleCursors[handle]));
        break;
    case CAreaEditor::CURSOR_HAND:
        ::SetCursor(LoadCursor(nullptr, IDC_HAND));
        break;
    case CAreaEditor::CURSOR_CLOSED_HAND:
        ::SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
        break;
    case CAreaEditor::CURSOR_ARROW:
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
        break;
    default:
        break;
    }
}

void CDlgSetAreaChild::OnLButtonDown(UINT, CPoint p) {
    Edit([&](CAreaEditor& e) { e.ButtonDown(p); });
    // With the capture, moves and the release still arrive when the pointer leaves the window;
    // otherwise a gesture could remain open.
    SetCapture();
    ShowCursor();
    // With a preview the next frame shows the change, so a repaint is asked for only without one.
    if (!m_bPreview)
        Invalidate();
}

void CDlgSetAreaChild::OnMouseMove(UINT, CPoint p) {
    Edit([&](CAreaEditor& e) { e.MouseMove(p); });
    ShowCursor();
    if (!m_bPreview)
        Invalidate();
}

void CDlgSetAreaChild::OnLButtonUp(UINT, CPoint p) {
    Edit([&](CAreaEditor& e) { e.ButtonUp(p); });
    if (GetCapture() == this)
        ReleaseCapture();
    ShowCursor();
    if (!m_bPreview)
        Invalidate();
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CDlgSetArea, CSkinDialog)
ON_BN_CLICKED(kWhole, OnWholeArea)
ON_BN_CLICKED(kDeleteAll, OnDeleteAll)
ON_BN_CLICKED(kDelete, OnDelete)
ON_WM_SHOWWINDOW()
ON_WM_MOVE()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgSetArea::CDlgSetArea(CFarconfApp& app) : CSkinDialog(kTemplate, nullptr), m_app(app) {
    m_brush.CreateSolidBrush(kGrey);
}

void CDlgSetArea::DoDataExchange(CDataExchange* dx) {
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, kWhole, m_btnWhole);
    DDX_Control(dx, kDeleteAll, m_btnDeleteAll);
    DDX_Control(dx, kDelete, m_btnDelete);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kSlider, m_slider);
    // The range check applies when the value is read from the control: outside 1..100
    // UpdateData(TRUE) fails and OnOK keeps the dialog open.
    DDX_Text(dx, kPercent, m_nMovePercent);
    DDV_MinMaxInt(dx, m_nMovePercent, 1, 100);
}

// Mode 0 uses the slider for sensitivity, while the other mode disables it and hides the
// whole-area button. The percentage and its spin control are disabled in both.
BOOL CDlgSetArea::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_slider.SetChannelBitmaps(1037, 0, TRUE, RGB(255, 0, 255));
    m_slider.SetThumbBitmaps(1038, 0, TRUE, kGrey);
    m_slider.SetShowFocus(FALSE);
    // A camera number out of range falls back to camera 0, so the record lookup and the preview
    // stay within the table.
    const int camera = m_nCamera >= 0 && m_nCamera < FARCONF_CAMERAS ? m_nCamera : 0;
    m_nHeight = m_app.m_camCfg[camera].Base.VideoFormat == 1 ? 480 : 576;
    if (m_nAreaMode == 0) {
        m_slider.EnableWindow(TRUE);
        if (m_bTamper) {
            SetTitle(FcString(1129));
            m_slider.SetRange(0, 3);
            m_slider.SetPos(m_nSensitivity);
        } else {
            SetTitle(FcString(1130));
            m_slider.SetRange(0, 6);
            // The motion slider runs opposite to the stored value: sensitivity 2 is shown at
            // position 4. OnOK applies the same subtraction to get the value back. The tamper
            // slider uses its value directly.
            m_slider.SetPos(6 - m_nSensitivity);
        }
    } else {
        if (CWnd* whole = GetDlgItem(kWhole))
            whole->ShowWindow(SW_HIDE);
        for (UINT id : {kSlider, kUnused})
            if (CWnd* control = GetDlgItem(id))
                control->EnableWindow(FALSE);
        SetTitle(FcString(1179));
    }
    SendDlgItemMessage(kSpin, UDM_SETRANGE32, 1, 100);
    for (UINT id : {kPercent, kSpin})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(FALSE);
    // This must come before CreateChild, whose OnInitDialog clips the areas to the height given
    // here and starts the preview that draws them.
    m_wndArea.Edit([&](CAreaEditor& e) {
        e.Setup(m_nAreaMode, m_bTamper != 0, m_nHeight);
        std::copy(m_rcArea, m_rcArea + CAreaEditor::kSlots, e.m_rcArea);
        e.m_nSelected = -1;
    });
    m_wndArea.CreateChild(this, &m_app, camera);
    return TRUE;
}

// Puts the child over the placeholder and rearranges the buttons for the mode. Several of the
// moves are relative to the current position, so it must run once per dialog; OnShowWindow sees to
// that.
void CDlgSetArea::PlaceChild() {
    CWnd* holder = GetDlgItem(kPlaceholder);
    if (!holder || !m_wndArea.m_hWnd)
        return;
    CRect r;
    holder->GetWindowRect(&r);
    ScreenToClient(&r);
    holder->MoveWindow(r.left, r.top, CAreaEditor::kWidth, 576, FALSE);
    // The placeholder is always 576 high. A 480-line picture is centred in it, with (576 - 480) /
    // 2 = 48 pixels above and below.
    m_wndArea.MoveWindow(r.left, r.top + (m_nHeight == 576 ? 0 : 48), CAreaEditor::kWidth, m_nHeight, TRUE);
    m_wndArea.ShowWindow(SW_SHOW);
    auto controlRect = [this](UINT id) {
        CRect c;
        GetDlgItem(id)->GetWindowRect(&c);
        ScreenToClient(&c);
        return c;
    };
    if (m_nAreaMode == 1) {
        for (UINT id : {kUnused, kSliderLabel, kSlider})
            if (CWnd* control = GetDlgItem(id))
                control->ShowWindow(SW_HIDE);
        // In mode 1 the whole-area button is hidden, so the two delete buttons move left by 80. OK
        // and Cancel then go up to their row, and the window loses 33 pixels of height.
        for (UINT id : {kDelete, kDeleteAll}) {
            CRect c = controlRect(id);
            c.OffsetRect(-80, 0);
            GetDlgItem(id)->MoveWindow(c, TRUE);
        }
        const CRect row = controlRect(kDelete);
        for (UINT id : {IDOK, IDCANCEL}) {
            CRect c = controlRect(id);
            GetDlgItem(id)->MoveWindow(c.left, row.top, c.Width(), c.Height(), TRUE);
        }
        CRect window;
        GetWindowRect(&window);
        MoveWindow(window.left, window.top, window.Width(), window.Height() - 33, TRUE);
    } else if (m_bTamper) {
        // The tamper editor offers one delete button: it takes the place of the hidden delete-all
        // button.
        const CRect all = controlRect(kDeleteAll);
        GetDlgItem(kDeleteAll)->ShowWindow(SW_HIDE);
        GetDlgItem(kDelete)->MoveWindow(all, TRUE);
    }
}

// The layout waits for the first showing; later show messages leave it alone.
void CDlgSetArea::OnShowWindow(BOOL show, UINT status) {
    CSkinDialog::OnShowWindow(show, status);
    if (!show || m_bPlaced)
        return;
    m_bPlaced = true;
    PlaceChild();
    CheckMonitor();
}

void CDlgSetArea::OnMove(int x, int y) {
    CSkinDialog::OnMove(x, y);
    // Move messages that arrive before the layout is done are ignored; OnShowWindow makes the
    // first check itself.
    if (m_bPlaced)
        CheckMonitor();
}

// Tells the preview which monitor the dialog is on when that changes. The new index is kept after
// success only, so a failed switch is tried again at the next move.
void CDlgSetArea::CheckMonitor() {
    const LONG monitor = m_app.MonitorIndexOf(m_hWnd);
    if (monitor < 0 || monitor == m_nMonitor)
        return;
    if (m_app.SetPreviewMonitor(m_wndArea.m_nCamera, monitor))
        m_nMonitor = monitor;
}

void CDlgSetArea::OnWholeArea() {
    m_wndArea.Edit([](CAreaEditor& e) { e.WholeArea(); });
    m_wndArea.Invalidate();
}

void CDlgSetArea::OnDeleteAll() {
    m_wndArea.Edit([](CAreaEditor& e) { e.DeleteAll(); });
    m_wndArea.Invalidate();
}

// Serves both the button and the Delete key. As in the two handlers above, the Invalidate makes
// the change visible when no preview frames arrive.
void CDlgSetArea::OnDelete() {
    m_wndArea.Edit([](CAreaEditor& e) { e.DeleteSelected(); });
    m_wndArea.Invalidate();
}

BOOL CDlgSetArea::PreTranslateMessage(MSG* msg) {
    // Handled ahead of the swallowed keys and the dialog's own processing, so Delete removes the
    // selected area whichever control has the focus.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) {
        OnDelete();
        return TRUE;
    }
    if (IsSwallowedKey(msg))
        return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

// The percentage is read and checked for motion areas only; the other uses close without looking
// at it. The areas are taken as a locked copy, as the preview may still be drawing.
void CDlgSetArea::OnOK() {
    if (m_nAreaMode == 0 && !m_bTamper && !UpdateData(TRUE))
        return;
    if (m_nAreaMode == 0)
        m_nSensitivity = m_bTamper ? m_slider.GetPos() : 6 - m_slider.GetPos();
    const CAreaEditor areas = m_wndArea.Snapshot();
    std::copy(areas.m_rcArea, areas.m_rcArea + CAreaEditor::kSlots, m_rcArea);
    CSkinDialog::OnOK();
}

BOOL CDlgSetArea::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    r.right -= 3;
    dc->FillRect(r, &m_brush);
    // The placeholder's rectangle is filled dark, which leaves dark bars above and below a
    // 480-line picture.
    if (CWnd* holder = GetDlgItem(kPlaceholder)) {
        CRect h;
        holder->GetWindowRect(&h);
        ScreenToClient(&h);
        CBrush frame;
        frame.CreateSolidBrush(kFrame);
        dc->FillRect(h, &frame);
    }
    return TRUE;
}

HBRUSH CDlgSetArea::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    HBRUSH brush = CSkinDialog::OnCtlColor(dc, wnd, type);
    // Edit fields keep the brush of the base class. The other controls get a transparent text
    // background on the dialog's grey.
    if (type == CTLCOLOR_EDIT)
        return brush;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

// Runs the editor for one camera's motion areas. The caller's values are written after OK; on
// cancel it returns false and leaves them untouched. The percentage pointer may be null when the
// record has none.
bool EditMotionAreas(CFarconfApp& app, int camera, BYTE& sensitivity, BYTE* percent,
                     CfgRect (&areas)[CAreaEditor::kSlots]) {
    CDlgSetArea editor(app);
    editor.m_nCamera = camera;
    editor.m_nAreaMode = 0;
    editor.m_bTamper = 0;
    editor.m_nSensitivity = sensitivity;
    // The hidden percentage field takes 1..100 only: a record's 0 (or no percentage at all) would
    // keep OK from closing the editor. An untouched value goes back to the record as it was.
    const int shown = std::clamp(percent ? static_cast<int>(*percent) : 1, 1, 100);
    editor.m_nMovePercent = shown;
    for (int i = 0; i < CAreaEditor::kSlots; ++i)
        editor.m_rcArea[i] = CRect(areas[i].Left, areas[i].Top, areas[i].Right, areas[i].Bottom);
    if (editor.DoModal() != IDOK)
        return false;
    sensitivity = static_cast<BYTE>(editor.m_nSensitivity);
    // Compares with the value that was shown, not with the record: a stored 0 is shown as 1 and
    // stays 0 unless the user changes it.
    if (percent && editor.m_nMovePercent != shown)
        *percent = static_cast<BYTE>(editor.m_nMovePercent);
    // The full set of slots goes back, free ones included, so that a deleted area also disappears
    // from the record.
    for (int i = 0; i < CAreaEditor::kSlots; ++i) {
        const CRect& r = editor.m_rcArea[i];
        areas[i] = CfgRect{static_cast<WORD>(r.left), static_cast<WORD>(r.top), static_cast<WORD>(r.right),
                           static_cast<WORD>(r.bottom)};
    }
    return true;
}

} // namespace farconf
