/*
 * Lets the operator draw, move and resize rectangles over a camera's live picture, as motion or
 * tamper areas (mode 0) or as masks (mode 1). A caller fills the dialog and its canvas from a
 * settings record before the window opens; mouse handlers then change m_rcArea, and Publish hands
 * a copy to the callback that draws over the video. A test pushes the unsaved mode 0 values to the
 * device and leaves a restore pending, which Cancel or the end of the window carries out. After OK
 * the rectangles and the slider become a record again, which is either saved and pushed or handed
 * back to the caller.
 */
#include "liveview/editors/area_editor.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/widgets/escfull.h"
#include "liveview/widgets/msgboxex.h"
#include "liveview/panes/live_env.h"

#include <algorithm>
#include <cstring>

namespace {
// The canvas of the open editor, for the test callback that carries no user value.
std::atomic<CDlgSetAreaChild*> g_pSetAreaChild{nullptr};
// The flash colour counter, shared by every canvas (0..14).
std::atomic<int> g_flashCounter{0};

constexpr COLORREF kGridColour = RGB(255, 0, 0);   // 0x0000FF as a Windows colour value
constexpr COLORREF kSelectColour = RGB(0, 0, 255); // 0xFF0000
constexpr COLORREF kMaskColour = RGB(100, 100, 100);
constexpr COLORREF kMaskSelected = RGB(130, 130, 130);
// Pixels kept below the lowest button when the dialog sheds its foot.
constexpr LONG kFootMargin = 6;

CRect Normalized(CRect r) {
    r.NormalizeRect();
    return r;
}

// Snaps the four edges one by one, so a narrow rectangle can collapse to zero width or height; the
// rest of the code treats such a rectangle as an empty slot.
CRect Snapped(const CRect& r) {
    return CRect(SnapToAreaGrid(r.left), SnapToAreaGrid(r.top), SnapToAreaGrid(r.right),
                 SnapToAreaGrid(r.bottom));
}

// Draws the left and top line of each whole grid cell with the pen selected now. The right and
// bottom borders are left out, so callers follow up with Outline. The loops count whole cells
// only: a rectangle two and a half cells wide gets the lines for k = 0 and 1.
void DrawCells(CDC* dc, const CRect& r) {
    for (LONG k = 0; k < r.Width() / kAreaGrid; ++k) {
        dc->MoveTo(r.left + kAreaGrid * k, r.top);
        dc->LineTo(r.left + kAreaGrid * k, r.bottom - 1);
    }
    for (LONG k = 0; k < r.Height() / kAreaGrid; ++k) {
        dc->MoveTo(r.left, r.top + kAreaGrid * k);
        dc->LineTo(r.right - 1, r.top + kAreaGrid * k);
    }
}

// The right and bottom lines run on r.right and r.bottom, the first coordinates a CRect no longer
// counts as inside. With a one pixel pen the frame therefore lies just outside the filled area on
// those two sides.
void Outline(CDC* dc, const CRect& r) {
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right, r.top);
    dc->LineTo(r.right, r.bottom);
    dc->LineTo(r.left, r.bottom);
    dc->LineTo(r.left, r.top);
}

// The record of a device slot's motion areas with the dialog's rectangles and values.
MoveDetectCfg MotionRecord(const MoveDetectCfg& stored, const CRect* areas, int sensitivity, int percent) {
    // Starting from the stored record keeps the fields this editor does not touch.
    MoveDetectCfg cfg = stored;
    cfg.Sensitivity = static_cast<BYTE>(sensitivity);
    cfg.MovePercent = static_cast<BYTE>(percent & 0xFF);
    for (int i = 0; i < kAreaSlots; ++i) {
        const CRect& r = areas[i];
        // An inverted rectangle has a negative width or height and counts as empty too. Its slot
        // is written as four zeros, so no stale corner reaches the record.
        const bool empty = r.Width() <= 0 || r.Height() <= 0;
        cfg.Area[i].Left = empty ? 0 : static_cast<WORD>(r.left);
        cfg.Area[i].Top = empty ? 0 : static_cast<WORD>(r.top);
        cfg.Area[i].Right = empty ? 0 : static_cast<WORD>(r.right);
        cfg.Area[i].Bottom = empty ? 0 : static_cast<WORD>(r.bottom);
    }
    return cfg;
}

ShelterDetectCfg TamperRecord(const ShelterDetectCfg& stored, const CRect& area, int level) {
    ShelterDetectCfg cfg = stored;
    // The sensitivity level doubles as the on/off switch: level 0 stores a zero in EnableHideAlarm
    // and so turns the alarm off.
    cfg.EnableHideAlarm = static_cast<DWORD>(level);
    const bool empty = area.Width() <= 0 || area.Height() <= 0;
    cfg.HideAlarmAreaTopLeftX = empty ? 0 : static_cast<WORD>(area.left);
    cfg.HideAlarmAreaTopLeftY = empty ? 0 : static_cast<WORD>(area.top);
    // The tamper record keeps a corner plus a size, unlike the motion record with its two corners.
    // FillTamper adds them up again when the dialog is filled.
    cfg.HideAlarmAreaWidth = empty ? 0 : static_cast<WORD>(area.Width());
    cfg.HideAlarmAreaHeight = empty ? 0 : static_cast<WORD>(area.Height());
    return cfg;
}
} // namespace

// Shifts a rectangle without changing its size, cutting the offset so that it stays inside the
// picture. With left 600, right 700, dx 20 and width 704, the offset is cut to 704 - 700 = 4 and
// the result spans 604 to 704.
CRect MoveAreaRect(const CRect& r, LONG dx, LONG dy, LONG width, LONG height) {
    dx = std::max(dx, -r.left);
    dx = std::min(dx, width - r.right);
    // With left 0 and right 800 in a 704 wide picture, the line above gives -96; this one raises
    // it back to 0.
    dx = std::max(dx, -r.left); // wider than the picture: the left edge stays inside
    dy = std::max(dy, -r.top);
    dy = std::min(dy, height - r.bottom);
    dy = std::max(dy, -r.top);
    CRect moved = r;
    moved.OffsetRect(dx, dy);
    return moved;
}

int AreaLimit(int mode, BOOL shelter) {
    // Mode 1 is decided first, so the shelter flag has no effect there. In mode 0 a tamper record
    // has room for one rectangle, while motion may use all the slots.
    return mode == 1 ? 4 : shelter ? 1 : kAreaSlots;
}

// ---- canvas ----

IMPLEMENT_DYNAMIC(CDlgSetAreaChild, CDialog)

BEGIN_MESSAGE_MAP(CDlgSetAreaChild, CDialog)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgSetAreaChild::CDlgSetAreaChild() : CDialog(IDD_SETAREA_CHILD) {
    if (!m_stream.Player())
        OutputDebugString("QV-TRACE CDlgSetAreaChild new m_pPreviewPlay Failed !");
    for (CRect& r : m_rcArea)
        r.SetRectEmpty();
    m_brBack.CreateSolidBrush(RGB(10, 10, 10));
    // The detection callback brings no pointer of its own, so it finds the canvas here. The canvas
    // constructed last receives the detections.
    g_pSetAreaChild = this;
}

CDlgSetAreaChild::~CDlgSetAreaChild() {
    // The stream stops first because the player's drawing callback holds a pointer to this object.
    m_stream.StopAny();
    CDlgSetAreaChild* self = this;
    // Clears the pointer only if it still names this canvas; a canvas constructed later keeps its
    // registration.
    g_pSetAreaChild.compare_exchange_strong(self, nullptr);
}

BOOL CDlgSetAreaChild::Testing() const {
    return m_pOwner && m_pOwner->m_bTesting;
}

// Clipping an area to a 480-line picture can leave it inverted: one from 500 to 576 gets bottom
// 480 and height -20, which counts as empty from then on and frees its slot. An area from 400 to
// 576 becomes 400 to 480.
BOOL CDlgSetAreaChild::OnInitDialog() {
    CDialog::OnInitDialog();
    // Areas stored for 576 lines shown for a 480-line camera end at the picture's bottom.
    for (CRect& r : m_rcArea)
        if (r.Width() > 0 && r.Height() > 0 && r.bottom > m_nPicHeight)
            r.bottom = m_nPicHeight;
    // Published before the stream starts, so the first drawn frame already finds the areas.
    Publish();
    if (StartPreview(m_nDevice, 0))
        m_stream.Player()->RegisterDrawFun(&CDlgSetAreaChild::DrawCallback, this);
    // The timer runs for the canvas's whole life. Each tick drops the flash flag, so the flash
    // ends within about a second of the last detection.
    SetTimer(TIMER_AREA_FLASH, 1000, nullptr);
    return TRUE;
}

BOOL CDlgSetAreaChild::StartPreview(LONG device, LONG channel) {
    return m_stream.Start(device, channel, m_hWnd);
}

int CDlgSetAreaChild::StopPreview(LONG device, LONG channel) {
    return m_stream.Stop(device, channel);
}

// The window's handlers work on m_rcArea and m_nSelected without a lock, while the drawing
// callback reads only the copies made here. Whoever changes an area or the selection has to call
// this afterwards, or the picture keeps showing the old state. Both are copied under one lock so
// that the selected index matches the rectangles it was set for.
void CDlgSetAreaChild::Publish() {
    std::lock_guard<std::mutex> g(m_drawLock);
    std::copy(std::begin(m_rcArea), std::end(m_rcArea), std::begin(m_drawArea));
    m_drawSelected = m_nSelected;
}

// Returns the number of slots in use and stores the first empty one in freeSlot. With all slots
// full freeSlot is not written, so the caller has to preset it, as OnLButtonDown does with -1.
int CDlgSetAreaChild::CountAreas(int* freeSlot) const {
    int count = 0;
    bool found = false;
    for (int i = 0; i < kAreaSlots; ++i) {
        if (m_rcArea[i].Width() > 0 && m_rcArea[i].Height() > 0) {
            ++count;
        } else if (!found) {
            found = true;
            if (freeSlot)
                *freeSlot = i;
        }
    }
    return count;
}

// Gives the 4 by 4 pixel grip for a handle number: 0 to 3 are top left, bottom left, top right and
// bottom right, 4 to 7 the middles of the left, top, right and bottom sides. Grips lie outside the
// rectangle, so pressing inside it means moving it. For (100,100,200,200) handle 4 is
// (96,148,100,152). OnMouseMove and HandleCursor depend on the same numbering.
CRect CDlgSetAreaChild::HandleRect(const CRect& r, int handle) {
    const LONG m = (r.top + r.bottom) / 2, c = (r.left + r.right) / 2;
    switch (handle) {
    case 0:
        return CRect(r.left - 4, r.top - 4, r.left, r.top);
    case 1:
        return CRect(r.left - 4, r.bottom, r.left, r.bottom + 4);
    case 2:
        return CRect(r.right, r.top - 4, r.right + 4, r.top);
    case 3:
        return CRect(r.right, r.bottom, r.right + 4, r.bottom + 4);
    case 4:
        return CRect(r.left - 4, m - 2, r.left, m + 2);
    case 5:
        return CRect(c - 2, r.top - 4, c + 2, r.top);
    case 6:
        return CRect(r.right, m - 2, r.right + 4, m + 2);
    default:
        return CRect(c - 2, r.bottom, c + 2, r.bottom + 4);
    }
}

HCURSOR CDlgSetAreaChild::HandleCursor(int handle) const {
    static const LPCSTR cursors[8] = {IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENESW, IDC_SIZENWSE,
                                      IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZENS};
    // A number outside 0..7, such as -1 for no handle, falls back to the first cursor instead of
    // reading past the table.
    return ::LoadCursor(nullptr, cursors[handle < 0 || handle > 7 ? 0 : handle]);
}

// Remembers which grip of the selected area lies under the mouse. OnLButtonDown does no hit test
// for grips itself: it starts a resize when this call, made by an earlier mouse move, left
// m_nResizeRect set.
void CDlgSetAreaChild::HitTestHandles(CPoint p) {
    if (m_nSelected >= 0) {
        for (int h = 0; h < 8; ++h) {
            if (HandleRect(m_rcArea[m_nSelected], h).PtInRect(p)) {
                ::SetCursor(HandleCursor(h));
                m_nHandle = h;
                m_nResizeRect = m_nSelected;
                return;
            }
        }
    }
    m_nResizeRect = -1;
    m_nHandle = -1;
    // Over an area the hand cursor belongs to OnSetCursor, so the arrow is set only outside all of
    // them.
    if (!m_bHover)
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

// While the mouse is captured, positions can be negative or beyond the picture, so they are
// clamped before snapping. The upper limits are the full width and height because a right or
// bottom edge is exclusive.
CPoint CDlgSetAreaChild::ClampSnap(CPoint p) const {
    p.x = std::clamp<LONG>(p.x, 0, kPictureWidth);
    p.y = std::clamp<LONG>(p.y, 0, m_nPicHeight);
    return CPoint(SnapToAreaGrid(p.x), SnapToAreaGrid(p.y));
}

// Decides what the press begins, in a fixed order: resizing by the grip found earlier, then moving
// the area under the mouse, then drawing a new one. A grip that overlaps a neighbouring area
// therefore wins over that area. During a test the areas cannot be edited.
void CDlgSetAreaChild::OnLButtonDown(UINT flags, CPoint p) {
    if (Testing()) {
        Default();
        return;
    }
    m_bButtonDown = TRUE;
    if (m_nResizeRect >= 0) {
        m_bResizing = TRUE;
        m_ptResize = p;
        ::SetCursor(HandleCursor(m_nHandle));
        SetCapture();
        return;
    }
    // Where areas overlap, the one in the lowest slot is picked.
    for (int i = 0; i < kAreaSlots; ++i) {
        if (m_rcArea[i].Width() > 0 && m_rcArea[i].Height() > 0 && m_rcArea[i].PtInRect(p)) {
            m_nSelected = i;
            m_nDragRect = i;
            m_ptDrag = p;
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
            Publish();
            return;
        }
    }
    // A press on free picture drops the selection, even when no further area may be added.
    m_nSelected = -1;
    int freeSlot = -1;
    const int count = CountAreas(&freeSlot);
    // Since a tamper area is limited to one, a new one is drawn only while all slots are empty and
    // so lands in slot 0, the slot the tamper record is built from.
    if (count >= AreaLimit(m_nMode, m_pOwner ? m_pOwner->m_bShelter : FALSE) || freeSlot < 0) {
        Publish();
        return;
    }
    const CPoint start(SnapToAreaGrid(p.x), SnapToAreaGrid(p.y));
    // The new area starts with no size and stays invisible until the mouse has moved; its slot is
    // already reserved through m_nNewRect.
    m_rcArea[freeSlot] = CRect(start, start);
    m_ptStart = m_ptEnd = start;
    m_nNewRect = freeSlot;
    m_nSelected = freeSlot;
    m_bDrawing = TRUE;
    SetCapture();
    Publish();
}

void CDlgSetAreaChild::OnMouseMove(UINT flags, CPoint p) {
    if (Testing()) {
        Default();
        return;
    }
    // Worked out afresh on each move, because OnSetCursor chooses the hand cursor by this flag.
    m_bHover = FALSE;
    for (const CRect& r : m_rcArea)
        if (r.Width() > 0 && r.Height() > 0 && r.PtInRect(p))
            m_bHover = TRUE;
    // The new area's corner follows the mouse and may pass above or left of the start point. The
    // rectangle is then inverted and not drawn until OnLButtonUp puts its corners in order.
    if (m_bDrawing && m_nNewRect >= 0) {
        m_ptEnd = ClampSnap(p);
        m_rcArea[m_nNewRect].right = m_ptEnd.x;
        m_rcArea[m_nNewRect].bottom = m_ptEnd.y;
    } else if (m_bButtonDown && m_nDragRect >= 0) {
        // Moves by the distance since the previous mouse message, not since the press, which is
        // why m_ptDrag is set to p right after. The area follows pixel by pixel and meets the grid
        // only when the button is released.
        m_rcArea[m_nDragRect] = MoveAreaRect(m_rcArea[m_nDragRect], p.x - m_ptDrag.x, p.y - m_ptDrag.y,
                                             kPictureWidth, m_nPicHeight);
        m_ptDrag = p;
    } else if (m_bResizing && m_nResizeRect >= 0) {
        CRect& r = m_rcArea[m_nResizeRect];
        const LONG dx = p.x - m_ptResize.x, dy = p.y - m_ptResize.y;
        // Moves one edge by the mouse step and stops it at the picture's border: a left edge at 10
        // moved by -30 ends at 0. Nothing stops an edge from crossing the opposite one;
        // OnLButtonUp sorts them out.
        auto moveX = [&](LONG& edge) { edge = std::clamp<LONG>(edge + dx, 0, kPictureWidth); };
        auto moveY = [&](LONG& edge) { edge = std::clamp<LONG>(edge + dy, 0, m_nPicHeight); };
        switch (m_nHandle) {
        case 0:
            moveX(r.left), moveY(r.top);
            break;
        case 1:
            moveX(r.left), moveY(r.bottom);
            break;
        case 2:
            moveX(r.right), moveY(r.top);
            break;
        case 3:
            moveX(r.right), moveY(r.bottom);
            break;
        case 4:
            moveX(r.left);
            break;
        case 5:
            moveY(r.top);
            break;
        case 6:
            moveX(r.right);
            break;
        case 7:
            moveY(r.bottom);
            break;
        default:
            break;
        }
        m_ptResize = p;
    } else {
        // With no action under way only the grips are tested. The areas have not changed, so
        // nothing needs publishing.
        HitTestHandles(p);
        return;
    }
    Publish();
}

void CDlgSetAreaChild::OnLButtonUp(UINT flags, CPoint p) {
    // Cleared even during a test, so that a button pressed earlier does not count as held
    // afterwards.
    m_bButtonDown = FALSE;
    if (Testing()) {
        Default();
        return;
    }
    if (m_bResizing && m_nResizeRect >= 0) {
        // Normalizing swaps edges that were pulled past each other. If snapping leaves no width or
        // height, the slot counts as free again.
        m_rcArea[m_nResizeRect] = Normalized(Snapped(m_rcArea[m_nResizeRect]));
        m_bResizing = FALSE;
        m_nResizeRect = -1;
        m_nHandle = -1;
        ::ReleaseCapture();
    } else if (m_nDragRect >= 0) {
        m_rcArea[m_nDragRect] = Snapped(m_rcArea[m_nDragRect]);
        m_nDragRect = -1;
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    } else if (m_bDrawing && m_nNewRect >= 0) {
        m_ptEnd = ClampSnap(p);
        // Built from the two remembered points, so the drawing direction does not matter: start
        // (320,240) and end (160,80) give (160,80,320,240).
        const CRect r = Normalized(CRect(m_ptStart, m_ptEnd));
        // A click without a real drag gives the slot back instead of leaving an invisible area
        // selected.
        if (r.Width() <= 0 || r.Height() <= 0) {
            m_rcArea[m_nNewRect].SetRectEmpty();
            m_nSelected = -1;
        } else {
            m_rcArea[m_nNewRect] = r;
        }
        m_bDrawing = FALSE;
        m_nNewRect = -1;
        ::ReleaseCapture();
    }
    Publish();
}

// Returning TRUE keeps Windows from putting the class cursor back over the one chosen here. The
// hand gives way once the button is down, so that the move and resize cursors can show.
BOOL CDlgSetAreaChild::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (m_bHover && !m_bButtonDown) {
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    }
    if (m_nDragRect >= 0) {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
        return TRUE;
    }
    if (m_nResizeRect >= 0) {
        ::SetCursor(HandleCursor(m_nHandle));
        return TRUE;
    }
    return CDialog::OnSetCursor(wnd, hit, message);
}

void CDlgSetAreaChild::OnTimer(UINT_PTR id) {
    if (id == TIMER_AREA_FLASH)
        m_bAlarmFlash = FALSE;
    CDialog::OnTimer(id);
}

void CDlgSetAreaChild::OnDestroy() {
    KillTimer(TIMER_AREA_FLASH);
    // The window the player draws into goes away: so does the stream.
    m_stream.StopAny();
    CDialog::OnDestroy();
}

HBRUSH CDlgSetAreaChild::OnCtlColor(CDC* dc, CWnd*, UINT) {
    return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

BOOL CDlgSetAreaChild::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(10, 10, 10));
    return TRUE;
}

BOOL CDlgSetAreaChild::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// Only raises the flash flag of the current canvas; the next video frame draws the flash and the
// timer ends it. Both arguments are ignored, so the hook must be set for the right device and
// type.
void CDlgSetAreaChild::DetectTestCallback(LONG, LONG) {
    CDlgSetAreaChild* canvas = g_pSetAreaChild.load();
    if (!canvas)
        return;
    const CDlgSetArea* owner = canvas->m_pOwner;
    // A tamper area at level 0 is switched off: nothing to show.
    if (owner && owner->m_nMode == 0 && owner->m_bShelter && owner->m_nSensitivity == 0)
        return;
    canvas->m_bAlarmFlash = TRUE;
}

// The canvas pointer given to RegisterDrawFun comes back as the user value, so this path does not
// depend on the global pointer.
void CALLBACK CDlgSetAreaChild::DrawCallback(LONG, HDC dc, void* user) {
    if (auto* canvas = static_cast<CDlgSetAreaChild*>(user))
        canvas->DrawAreas(dc);
}

// Draws the areas over one video frame. It takes a snapshot under the lock and draws without it,
// so a slow frame does not hold up the mouse handlers. Mode 0 shows grids that can flash, mode 1
// filled masks.
void CDlgSetAreaChild::DrawAreas(HDC hdc) {
    if (!hdc)
        return;
    CRect areas[kAreaSlots];
    int selected;
    {
        std::lock_guard<std::mutex> g(m_drawLock);
        std::copy(std::begin(m_drawArea), std::end(m_drawArea), std::begin(areas));
        selected = m_drawSelected;
    }
    CDC* dc = CDC::FromHandle(hdc);
    auto fillHandles = [&](const CRect& r) {
        // Uses the same rectangles as the hit test, so the grips that are drawn are the ones that
        // can be grabbed.
        for (int h = 0; h < 8; ++h)
            dc->FillSolidRect(HandleRect(r, h), kSelectColour);
    };
    if (m_nMode == 0) {
        // Read once, so that all areas of this frame agree although the flag may change while
        // drawing.
        const BOOL flash = m_bAlarmFlash;
        int counter = g_flashCounter.load();
        if (flash) {
            // The counter advances by one per flashing frame and wraps after 14. Values 0 to 4
            // give red, 5 to 9 blue and 10 to 14 green, so the colour changes every five frames.
            counter = (counter + 1) % 15;
            g_flashCounter = counter;
        }
        CPen grid(PS_SOLID, 1, kGridColour), gridSelected(PS_SOLID, 2, kGridColour),
            select(PS_SOLID, 1, kSelectColour);
        CPen flashRed(PS_SOLID, 2, RGB(255, 0, 0)), flashBlue(PS_SOLID, 2, RGB(0, 0, 255)),
            flashGreen(PS_SOLID, 2, RGB(0, 255, 0));
        CPen* flashPen = counter < 5 ? &flashRed : counter < 10 ? &flashBlue : &flashGreen;
        // The hollow brush keeps the video visible between the grid lines.
        CGdiObject* oldBrush = dc->SelectStockObject(HOLLOW_BRUSH);
        CPen* oldPen = dc->SelectObject(&grid);
        for (int i = 0; i < kAreaSlots; ++i) {
            const CRect& r = areas[i];
            const bool empty = r.Width() <= 0 || r.Height() <= 0;
            if (i != selected) {
                dc->SelectObject(&grid);
                if (empty)
                    continue;
                DrawCells(dc, r);
                dc->SelectObject(flash ? flashPen : &grid);
                Outline(dc, r);
            } else if (r.Width() >= 2 && r.Height() >= 2) {
                fillHandles(r);
                dc->SelectObject(&select);
                Outline(dc, CRect(r.left - 2, r.top - 2, r.right + 1, r.bottom + 1));
                dc->SelectObject(&gridSelected);
                DrawCells(dc, r);
                dc->SelectObject(flash ? flashPen : &gridSelected);
                Outline(dc, r);
            }
        }
        dc->SelectStockObject(WHITE_PEN);
        // The pens are local objects, and GDI cannot delete one that is still selected into a
        // device context; the player's own pen goes back in before they are destroyed.
        dc->SelectObject(oldPen);
        if (oldBrush)
            dc->SelectObject(oldBrush);
    } else if (m_nMode == 1) {
        CPen select(PS_SOLID, 1, kSelectColour);
        CPen* oldPen = dc->SelectObject(&select);
        for (int i = 0; i < kAreaSlots; ++i) {
            const CRect& r = areas[i];
            if (r.Width() <= 0 || r.Height() <= 0)
                continue;
            if (i != selected) {
                dc->FillSolidRect(r, kMaskColour);
            } else if (r.Width() >= 2 && r.Height() >= 2) {
                fillHandles(r);
                // This frame lies one pixel outside the area, so the fill that follows does not
                // cover it.
                Outline(dc, CRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1));
                dc->FillSolidRect(r, kMaskSelected);
            }
        }
        dc->SelectStockObject(BLACK_PEN);
        dc->SelectObject(oldPen);
    }
}

// ---- dialog ----

BEGIN_MESSAGE_MAP(CDlgSetArea, CDlgUI)
ON_WM_SHOWWINDOW()
ON_WM_MOVE()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_AREA_WHOLE, OnWholeArea)
ON_BN_CLICKED(IDC_AREA_DELETE_ALL, OnDeleteAll)
ON_BN_CLICKED(IDC_AREA_DELETE, OnDeleteSelected)
ON_BN_CLICKED(IDC_AREA_TEST, OnTest)
END_MESSAGE_MAP()

CDlgSetArea::CDlgSetArea(CWnd* parent) : CDlgUI(IDD_SETAREA, parent) {
    m_brCtl.CreateSolidBrush(RGB(192, 192, 192));
}

CDlgSetArea::~CDlgSetArea() = default;

void CDlgSetArea::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_AREA_SLIDER, m_slider);
    DDX_Control(dx, IDC_AREA_WHOLE, m_btnWhole);
    DDX_Control(dx, IDC_AREA_DELETE_ALL, m_btnDeleteAll);
    DDX_Control(dx, IDC_AREA_DELETE, m_btnDelete);
    DDX_Control(dx, IDC_AREA_ADD, m_btnAdd);
    DDX_Control(dx, IDC_AREA_TEST, m_btnTest);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    // The percentage is exchanged for motion only. OnOK uses the same condition before it calls
    // UpdateData, so the two must change together.
    if (m_nMode == 0 && !m_bShelter)
        DDX_Text(dx, IDC_AREA_PERCENT, m_nMovePercent);
}

BOOL CDlgSetArea::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_slider.SetChannelBitmaps(576, 0, TRUE, RGB(255, 0, 255));
    m_slider.SetThumbBitmaps(561, 0, TRUE, RGB(192, 192, 192));
    m_slider.SetShowFocus(FALSE);
    m_nPicHeight = PictureHeightOf(m_nDevice);
    CString caption;
    if (m_nMode == 0) {
        m_slider.EnableSlider(TRUE);
        if (m_bShelter) {
            GetDlgItem(IDC_AREA_PERCENT)->EnableWindow(FALSE);
            GetDlgItem(IDC_AREA_PERCENT_SPIN)->EnableWindow(FALSE);
            caption.LoadString(IDS_AREA_CAPTION_TAMPER);
            m_slider.SetRange(0, 3);
            // For tamper the slider position is the level itself, 0 to 3.
            m_slider.SetPos(m_nSensitivity);
        } else {
            caption.LoadString(IDS_AREA_CAPTION_MOTION);
            m_slider.SetRange(0, 6);
            // For motion the slider runs against the stored value: sensitivity 2 stands at
            // position 4. OnOK and PushTestSettings turn it back with 6 - 4 = 2, so all three must
            // use the same formula.
            m_slider.SetPos(6 - m_nSensitivity);
        }
    } else {
        m_btnWhole.ShowWindow(SW_HIDE);
        m_slider.EnableSlider(FALSE);
        GetDlgItem(IDC_AREA_PERCENT)->EnableWindow(FALSE);
        GetDlgItem(IDC_AREA_PERCENT_SPIN)->EnableWindow(FALSE);
        m_btnTest.EnableWindow(FALSE);
        caption.LoadString(IDS_AREA_CAPTION_PRIVACY);
    }
    SetWindowText(caption);
    GetDlgItem(IDC_AREA_PERCENT_SPIN)->SendMessage(UDM_SETRANGE32, 1, 100);
    for (CButtonST* b : {&m_btnWhole, &m_btnDeleteAll, &m_btnDelete, &m_btnTest, &m_btnOK, &m_btnCancel}) {
        b->SetBitmapIds(495, RGB(255, 0, 255), 494, RGB(255, 0, 255));
        b->SetTransparentBk();
        b->SetDrawBorder(FALSE);
        b->SetImageAlign(1);
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0, 0, 255));
        b->FitToImage();
    }
    m_btnAdd.SetTipTextId(IDS_AREA_ADD_TIP);
    // These members have to be set before Create, which runs the canvas's OnInitDialog; that clips
    // the areas to the height and starts the stream of this device.
    m_wndArea.m_nDevice = m_nDevice;
    m_wndArea.m_nMode = m_nMode;
    m_wndArea.m_nPicHeight = m_nPicHeight;
    m_wndArea.m_pOwner = this;
    m_wndArea.Create(IDD_SETAREA_CHILD, this);
    // Disabled again for all modes: the percentage is shown but cannot be edited here.
    GetDlgItem(IDC_AREA_PERCENT)->EnableWindow(FALSE);
    GetDlgItem(IDC_AREA_PERCENT_SPIN)->EnableWindow(FALSE);
    if (m_nMode == 1)
        m_btnTest.EnableWindow(FALSE);
    return TRUE;
}

void CDlgSetArea::OnShowWindow(BOOL show, UINT status) {
    CDlgUI::OnShowWindow(show, status);
    // The layout runs once, on the first show. Its moves are relative to where the controls stand,
    // so a second pass would shift them again.
    if (!show || m_bLaidOut || LiveApp().m_bExiting)
        return;
    m_bLaidOut = TRUE;
    CWnd* placeholder = GetDlgItem(IDC_AREA_PICTURE);
    CRect picture;
    placeholder->GetWindowRect(&picture);
    ScreenToClient(&picture);
    placeholder->MoveWindow(picture.left, picture.top, kPictureWidth, 576);
    // A 480-line picture is centred in the 576-line frame: (576 - 480) / 2 = 48 lines remain above
    // and below.
    const int top = picture.top + (m_nPicHeight == 576 ? 0 : 48);
    m_wndArea.MoveWindow(picture.left, top, kPictureWidth, m_nPicHeight);
    m_wndArea.ShowWindow(SW_SHOW);
    auto shift = [this](UINT id, int dx, int dy) {
        CRect r;
        GetDlgItem(id)->GetWindowRect(&r);
        ScreenToClient(&r);
        GetDlgItem(id)->MoveWindow(r.left + dx, r.top + dy, r.Width(), r.Height());
    };
    if (m_nMode == 1) {
        for (UINT id : {IDC_AREA_TEST, IDC_AREA_SENS_LABEL, IDC_AREA_SLIDER})
            GetDlgItem(id)->ShowWindow(SW_HIDE);
        shift(IDC_AREA_DELETE, -80, 0);
        shift(IDC_AREA_DELETE_ALL, -80, 0);
        CRect del, ok;
        GetDlgItem(IDC_AREA_DELETE)->GetWindowRect(&del);
        for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)}) {
            GetDlgItem(id)->GetWindowRect(&ok);
            // Lifts or lowers OK and Cancel to the row of the Delete button. Both rectangles are
            // in screen coordinates, and only their difference is used.
            shift(id, 0, del.top - ok.top);
        }
        // The hidden sensitivity row frees up to 33 pixels at the foot; the buttons that stay keep
        // their place and a margin below them.
        CRect client, button;
        GetClientRect(&client);
        LONG lowest = 0;
        for (UINT id : {UINT(IDC_AREA_DELETE), UINT(IDC_AREA_DELETE_ALL), UINT(IDOK), UINT(IDCANCEL)}) {
            GetDlgItem(id)->GetWindowRect(&button);
            ScreenToClient(&button);
            lowest = std::max(lowest, button.bottom);
        }
        // With a client bottom of 700 and the lowest button ending at 680, the dialog loses 700 -
        // 680 - 6 = 14 pixels. The limits keep it from growing and from losing more than 33.
        const LONG shrink = std::clamp<LONG>(client.bottom - lowest - kFootMargin, 0, 33);
        CRect me;
        GetWindowRect(&me);
        SetWindowPos(nullptr, 0, 0, me.Width(), me.Height() - shrink, SWP_NOMOVE | SWP_NOZORDER);
    } else if (m_bShelter) {
        CRect all;
        // With a single tamper area, deleting all and deleting the selected one come to much the
        // same, so Delete takes over the place of Delete All.
        GetDlgItem(IDC_AREA_DELETE_ALL)->GetWindowRect(&all);
        ScreenToClient(&all);
        m_btnDeleteAll.ShowWindow(SW_HIDE);
        GetDlgItem(IDC_AREA_DELETE)->MoveWindow(&all);
    }
    ChooseDisplayDevice();
}

void CDlgSetArea::OnMove(int x, int y) {
    CDlgUI::OnMove(x, y);
    // Move messages can arrive before the canvas window exists, and there is nothing to adjust
    // then.
    if (m_wndArea.m_hWnd && !LiveApp().m_bExiting)
        ChooseDisplayDevice();
}

void CDlgSetArea::ChooseDisplayDevice() {
    m_wndArea.m_stream.FollowMonitor(m_hWnd);
    m_nMonitor = m_wndArea.m_stream.m_nMonitor;
}

void CDlgSetArea::OnPaint() {
    CPaintDC dc(this);
    CWnd* placeholder = GetDlgItem(IDC_AREA_PICTURE);
    if (!placeholder)
        return;
    CRect r;
    placeholder->GetWindowRect(&r);
    ScreenToClient(&r);
    // The dark fill shows as bands above and below a canvas that is only 480 lines high.
    dc.FillSolidRect(&r, RGB(30, 30, 30));
}

HBRUSH CDlgSetArea::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    if (ctlColor == CTLCOLOR_EDIT)
        return brush;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brCtl.GetSafeHandle());
}

void CDlgSetArea::OnWholeArea() {
    for (CRect& r : m_wndArea.m_rcArea)
        r.SetRectEmpty();
    // The other slots were emptied first, so the one area in slot 0 fits the limit of motion and
    // tamper alike.
    m_wndArea.m_rcArea[0] = CRect(0, 0, kPictureWidth, m_nPicHeight);
    m_wndArea.m_nSelected = 0;
    m_wndArea.Publish();
}

void CDlgSetArea::OnDeleteAll() {
    for (CRect& r : m_wndArea.m_rcArea)
        r.SetRectEmpty();
    m_wndArea.m_nSelected = -1;
    m_wndArea.Publish();
}

void CDlgSetArea::OnDeleteSelected() {
    // The Delete key comes here through PreTranslateMessage even while the button is disabled, so
    // the test has to be checked here as well.
    if (m_bTesting)
        return;
    const int selected = m_wndArea.m_nSelected;
    if (selected >= 0 && selected < kAreaSlots)
        m_wndArea.m_rcArea[selected].SetRectEmpty();
    m_wndArea.m_nSelected = -1;
    m_wndArea.Publish();
}

// The Test button is left out on purpose of the switch: it has to stay usable to end the test.
void CDlgSetArea::EnableEditing(BOOL enable) {
    m_slider.EnableSlider(enable);
    for (UINT id : {IDC_AREA_WHOLE, IDC_AREA_DELETE_ALL, IDC_AREA_DELETE})
        GetDlgItem(id)->EnableWindow(enable);
}

// Sends the values on screen to the device without touching the stored configuration. The record
// is built on a copy of the stored one, so fields the editor does not show keep their values.
// FALSE means an invalid slot or a refused push; an invalid slot returns before a restore is
// marked as due.
BOOL CDlgSetArea::PushTestSettings() {
    if (m_nDevice < 0 || m_nDevice >= MAX_DEV_SLOTS)
        return FALSE;
    const ChanParam stored = ConfigOwner().Device(m_nDevice).Camera.Param;
    IEditorServices& services = EditorServices();
    int pushed;
    if (m_bShelter) {
        m_nSensitivity = m_slider.GetPos();
        const ShelterDetectCfg cfg =
            TamperRecord(stored.ShelterDetect, m_wndArea.m_rcArea[0], m_nSensitivity);
        pushed = services.SetChanConfig(m_nDevice, 0, 3, &cfg, sizeof cfg);
    } else {
        m_nSensitivity = 6 - m_slider.GetPos();
        const MoveDetectCfg cfg =
            MotionRecord(stored.MoveDetect, m_wndArea.m_rcArea, m_nSensitivity, m_nMovePercent);
        pushed = services.SetChanConfig(m_nDevice, 0, 1, &cfg, sizeof cfg);
    }
    // Even a refused push may have reached the device in part: put the stored record back later.
    m_bRestorePending = TRUE;
    if (pushed == 0)
        return FALSE;
    // The hook is set only after the device took the settings, so detections shown belong to the
    // tested areas.
    services.SetDetectTestHook(m_nDevice, m_bShelter ? AlarmKindTamper : AlarmKindMotion,
                               &CDlgSetAreaChild::DetectTestCallback);
    return TRUE;
}

// Switches between editing and testing. Ending a test removes the hook but leaves the tested
// settings on the device; m_bRestorePending stays set until Cancel, OK or the end of the window
// deals with it.
void CDlgSetArea::OnTest() {
    if (m_nMode != 0)
        return;
    CString text;
    if (!m_bTesting) {
        // Set before the push, because the canvas ignores the mouse by this flag and the call
        // after a refused push must take the branch that ends the test.
        m_bTesting = TRUE;
        m_bTested = TRUE;
        text.LoadString(IDS_AREA_STOP_TEST);
        m_btnTest.SetWindowText(text);
        EnableEditing(FALSE);
        if (!PushTestSettings()) {
            EditorServices().Message(IDS_EDITOR_PUSH_FAILED, MB_SKINNED | MB_ICONINFORMATION);
            OnTest(); // back to editing
        }
        return;
    }
    m_bTesting = FALSE;
    EnableEditing(TRUE);
    text.LoadString(IDS_AREA_START_TEST);
    m_btnTest.SetWindowText(text);
    EditorServices().SetDetectTestHook(-1, AlarmKindMotion, nullptr);
}

// Sends the stored record back to the device if a test changed it. With `report` a failure is
// shown to the operator; without it, as from OnDestroy, it is only traced.
void CDlgSetArea::RestoreDevice(BOOL report) {
    if (!m_bRestorePending || m_nMode != 0 || m_nDevice < 0 || m_nDevice >= MAX_DEV_SLOTS)
        return;
    // Cleared before the push, so OnDestroy does not try again after OnCancel has already done it,
    // whether or not that succeeded.
    m_bRestorePending = FALSE;
    const ChanParam stored = ConfigOwner().Device(m_nDevice).Camera.Param;
    const int restored = m_bShelter ? EditorServices().SetChanConfig(m_nDevice, 0, 3, &stored.ShelterDetect,
                                                                     sizeof stored.ShelterDetect)
                                    : EditorServices().SetChanConfig(m_nDevice, 0, 1, &stored.MoveDetect,
                                                                     sizeof stored.MoveDetect);
    if (restored == 0) {
        OutputDebugString("QV-TRACE CDlgSetArea the device kept the tested settings");
        if (report)
            EditorServices().Message(IDS_EDITOR_RESTORE_FAILED, MB_SKINNED | MB_ICONINFORMATION);
    }
}

void CDlgSetArea::OnOK() {
    // For motion the text field is read first; if its content is not valid, the dialog stays open.
    if (m_nMode == 0 && !m_bShelter && !UpdateData(TRUE))
        return;
    if (m_nMode == 0)
        m_nSensitivity = m_bShelter ? m_slider.GetPos() : 6 - m_slider.GetPos();
    // What a test pushed stays on the device: the caller pushes the accepted values.
    m_bRestorePending = FALSE;
    EndDialog(IDOK);
}

void CDlgSetArea::OnCancel() {
    // Ends the test first, so no detection arrives while the stored settings go back.
    if (m_bTesting)
        OnTest();
    // Done before EndDialog, while the dialog is still there to stand behind the failure message.
    RestoreDevice(TRUE);
    EndDialog(IDCANCEL);
}

void CDlgSetArea::OnDestroy() {
    // Removed here for the ways out that did not end the test, such as OK during a running one.
    EditorServices().SetDetectTestHook(-1, AlarmKindMotion, nullptr);
    m_bTesting = FALSE;
    // However the dialog goes away without OK, the device gets its stored settings back.
    RestoreDevice(FALSE);
    CDlgUI::OnDestroy();
}

BOOL CDlgSetArea::PreTranslateMessage(MSG* msg) {
    // Handled before the general message filter and the controls, so the key deletes the selected
    // area whichever control has the focus; the system lock turns it off.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE && !UiApp().m_bSysLock) {
        OnDeleteSelected();
        return TRUE;
    }
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- the live-view pane's caller protocol ----

namespace {
// The dialog opened on a camera slot's motion or tamper settings.
void FillMotion(CDlgSetArea& dlg, LONG slot, const MoveDetectCfg& m) {
    dlg.m_nDevice = slot;
    dlg.m_wndArea.m_nDevice = slot;
    dlg.m_nMode = 0;
    dlg.m_bShelter = FALSE;
    dlg.m_nSensitivity = m.Sensitivity;
    dlg.m_nMovePercent = m.MovePercent;
    for (int i = 0; i < kAreaSlots; ++i)
        dlg.m_wndArea.m_rcArea[i] = CRect(m.Area[i].Left, m.Area[i].Top, m.Area[i].Right, m.Area[i].Bottom);
}

void FillTamper(CDlgSetArea& dlg, LONG slot, const ShelterDetectCfg& t) {
    dlg.m_nDevice = slot;
    dlg.m_wndArea.m_nDevice = slot;
    dlg.m_nMode = 0;
    dlg.m_bShelter = TRUE;
    dlg.m_nSensitivity = static_cast<int>(t.EnableHideAlarm);
    // Turns corner and size into edges: left 100 and width 200 give right 300. TamperRecord takes
    // the difference again.
    dlg.m_wndArea.m_rcArea[0] = CRect(t.HideAlarmAreaTopLeftX, t.HideAlarmAreaTopLeftY,
                                      t.HideAlarmAreaTopLeftX + t.HideAlarmAreaWidth,
                                      t.HideAlarmAreaTopLeftY + t.HideAlarmAreaHeight);
}
} // namespace

// Edits the stored settings of a device slot. IDOK says how the dialog was closed, not that the
// values were stored, because the answer of StoreAreaEdit is not passed on.
INT_PTR RunAreaEditor(CWnd* parent, LONG device, BOOL shelter) {
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return IDCANCEL;
    // A copy, so the dialog is filled from one consistent record.
    const ChanParam param = ConfigOwner().Device(device).Camera.Param;
    CDlgSetArea dlg(parent);
    if (shelter)
        FillTamper(dlg, device, param.ShelterDetect);
    else
        FillMotion(dlg, device, param.MoveDetect);
    const INT_PTR result = dlg.DoModal();
    if (result == IDOK)
        StoreAreaEdit(dlg);
    return result;
}

// Edits the caller's own record. `run` shows the dialog and returns its result, so a caller can
// supply another way of running it. On any result but IDOK `motion` stays as it was, and accepted
// values are neither saved nor pushed here.
INT_PTR EditMotionCopy(CWnd* parent, LONG slot, MoveDetectCfg& motion, INT_PTR (*run)(CDlgSetArea&)) {
    CDlgSetArea dialog(parent);
    FillMotion(dialog, slot, motion);
    const INT_PTR result = run(dialog);
    if (result == IDOK)
        motion =
            MotionRecord(motion, dialog.m_wndArea.m_rcArea, dialog.m_nSensitivity, dialog.m_nMovePercent);
    return result;
}

// The tamper counterpart of EditMotionCopy, which takes its area from slot 0.
INT_PTR EditTamperCopy(CWnd* parent, LONG slot, ShelterDetectCfg& tamper, INT_PTR (*run)(CDlgSetArea&)) {
    CDlgSetArea dialog(parent);
    FillTamper(dialog, slot, tamper);
    const INT_PTR result = run(dialog);
    if (result == IDOK)
        tamper = TamperRecord(tamper, dialog.m_wndArea.m_rcArea[0], dialog.m_nSensitivity);
    return result;
}

// Builds the record from the closed dialog, saves it and pushes it to the device. The push is
// tried even when the save was refused, and each failure gets its own message, so TRUE means that
// both were attempted and not that both succeeded.
BOOL StoreAreaEdit(const CDlgSetArea& dlg) {
    const LONG device = dlg.m_nDevice;
    if (device < 0 || device >= MAX_DEV_SLOTS || dlg.m_nMode != 0)
        return FALSE;
    const ChanParam param = ConfigOwner().Device(device).Camera.Param;
    IEditorServices& services = EditorServices();
    int saved, pushed;
    if (dlg.m_bShelter) {
        const ShelterDetectCfg cfg =
            TamperRecord(param.ShelterDetect, dlg.m_wndArea.m_rcArea[0], dlg.m_nSensitivity);
        if (std::memcmp(&cfg, &param.ShelterDetect, sizeof cfg) == 0)
            return FALSE;
        saved = services.SaveShelterDetect(device, 0, cfg);
        pushed = services.SetChanConfig(device, 0, 3, &cfg, sizeof cfg);
    } else {
        // The percentage comes from the stored record and not from the dialog, so this path never
        // changes it.
        const MoveDetectCfg cfg = MotionRecord(param.MoveDetect, dlg.m_wndArea.m_rcArea, dlg.m_nSensitivity,
                                               param.MoveDetect.MovePercent);
        if (std::memcmp(&cfg, &param.MoveDetect, sizeof cfg) == 0)
            return FALSE;
        saved = services.SaveMoveDetect(device, 0, cfg);
        pushed = services.SetChanConfig(device, 0, 1, &cfg, sizeof cfg);
    }
    if (saved != 1)
        services.Message(IDS_EDITOR_SAVE_FAILED, MB_SKINNED | MB_ICONINFORMATION);
    if (pushed == 0)
        services.Message(IDS_EDITOR_PUSH_FAILED, MB_SKINNED | MB_ICONINFORMATION);
    return TRUE;
}
