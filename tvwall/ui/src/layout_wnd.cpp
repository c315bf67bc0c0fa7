// The monitor's split into cells and the cells.
#include "tvwall/ui/layout_wnd.h"

#include "liveview/widgets/camera_drag.h"
#include "ui/memdc.h"

namespace {

// Grid tables of modes 1..6: each square carries the number of the cell that covers it.
struct Grid {
    // Squares along one side. Just the first n * n entries of squares count; the remaining ones
    // are zero and must not be read as cell 0.
    int n;
    // Row by row from the top left. In mode 3 the rows are 0 0 1, 0 0 2 and 3 4 5, so cell 0
    // covers two by two squares.
    int squares[16];
};
// Indexed by split mode. A new row must use each cell number below GetCellCount(mode), and the
// squares of one number must form a full rectangle, because ComputeGrid looks at the corners
// alone.
const Grid kGrids[CMatrixLayout::kModes] = {
    {1, {0}},
    {2, {0, 1, 2, 3}},
    {3, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {3, {0, 0, 1, 0, 0, 2, 3, 4, 5}},
    {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {4, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6, 7}},
    {4, {0, 1, 2, 3, 4, 5, 5, 6, 7, 5, 5, 8, 9, 10, 11, 12}},
};

// Finds the first and last square of each cell in reading order, which are its top left and bottom
// right corners. In an area 400 by 300 in mode 3 the squares are 133 by 100; cell 0 runs from
// square 0 to square 4 and becomes 266 by 200.
void ComputeGrid(const Grid& grid, int cells, const CRect& r, CRect* out) {
    const int n = grid.n;
    const int w = r.Width() / n, h = r.Height() / n;
    for (int i = 0; i < cells; ++i) {
        int firstCol = -1, firstRow = -1, lastCol = -1, lastRow = -1;
        for (int s = 0; s < n * n; ++s) {
            if (grid.squares[s] != i)
                continue;
            if (firstCol < 0) {
                firstCol = s % n;
                firstRow = s / n;
            }
            lastCol = s % n;
            lastRow = s / n;
        }
        CRect& c = out[i];
        c.left = w * firstCol + r.left;
        c.top = h * firstRow + r.top;
        // A cell in the last column or row ends at the area's edge and takes up what the division
        // left over. With a width of 401, three squares of 133 reach 399, but the last cell ends
        // at 400.
        c.right = lastCol == n - 1 ? r.right - 1 : (lastCol - firstCol + 1) * w + c.left;
        c.bottom = lastRow == n - 1 ? r.bottom - 1 : (lastRow - firstRow + 1) * h + c.top;
    }
}

} // namespace

// ---- cell ----

BEGIN_MESSAGE_MAP(CLayoutWnd, CStatic)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_OLE_DROPEX, OnDropExNotify)
ON_MESSAGE(WM_OLE_DROP, OnDropNotify)
ON_MESSAGE(WM_OLE_DRAGENTER, OnDragOther)
ON_MESSAGE(WM_OLE_DRAGOVER, OnDragOther)
ON_MESSAGE(WM_OLE_DRAGLEAVE, OnDragOther)
ON_BN_CLICKED(IDC_TVWALL_CELL_DELETE, OnDeleteChannel)
END_MESSAGE_MAP()

DWORD CLayoutWnd::ReadDrop(const COleDataObject* data) {
    // Zero stands for a drag that the cell refuses: unreadable data, an item that is not a camera,
    // or a device out of range. The drop and drag handlers both depend on this.
    CameraDragItem item;
    if (!ReadCameraDragItem(data, &item) || item.kind != CAMERA_ITEM_CAMERA || item.device < 0 ||
        item.device >= TVWALL_MAX_CAMERAS)
        return 0;
    return item.Value();
}

int CLayoutWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CStatic::OnCreate(cs) == -1)
        return -1;
    // Registration needs the window, so it comes after the base class's creation. The target's
    // notifications reach the handlers in the message map above.
    m_dropTarget.Register(this);
    if (m_btnDelete.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 16, 16), this,
                           IDC_TVWALL_CELL_DELETE)) {
        m_btnDelete.SetDrawBorder(FALSE);
        m_btnDelete.SetBitmapIds(IDB_TVWALL_CELL_DELETE_HOVER, RGB(255, 255, 0), IDB_TVWALL_CELL_DELETE,
                                 RGB(255, 255, 0));
        m_btnDelete.FitToImage();
        m_btnDelete.SetTipText(TVWallLoadStr(IDS_TVWALL_DELETE_CELL));
        // Hidden until OnPaint finds a text, as an empty cell has nothing to delete.
        m_btnDelete.ShowWindow(SW_HIDE);
    }
    return 0;
}

void CLayoutWnd::OnSize(UINT type, int cx, int cy) {
    CStatic::OnSize(type, cx, cy);
    // The first size message can come before the button has been created.
    if (!m_btnDelete.m_hWnd)
        return;
    CRect button;
    m_btnDelete.GetWindowRect(&button);
    // Keeps the button's size and moves it to the top right corner.
    m_btnDelete.MoveWindow(cx - button.Width(), 0, button.Width(), button.Height());
    m_btnDelete.Invalidate();
}

void CLayoutWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 0));
    CFont* old = dc.SelectObject(GetParent() ? GetParent()->GetFont() : nullptr);
    dc.DrawText(m_strText, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old)
        dc.SelectObject(old);
    // The button appears with the first painting that has a text to show.
    if (!m_strText.IsEmpty() && m_btnDelete.m_hWnd && !m_btnDelete.IsWindowVisible())
        m_btnDelete.ShowWindow(SW_SHOW);
}

void CLayoutWnd::OnLButtonDown(UINT flags, CPoint point) {
    CPoint screen = point;
    ClientToScreen(&screen);
    // Screen coordinates are sent because the layout has another client origin than the cell. The
    // message is posted, so the cell's own click handling ends first.
    if (CWnd* layout = GetParent())
        layout->PostMessage(WM_TVWALL_CELLCLICK, WPARAM(m_nIndex), MAKELPARAM(screen.x, screen.y));
    CStatic::OnLButtonDown(flags, point);
}

// Passes the camera on to the monitor together with the cell's number; the cell itself stores
// nothing. The answer tells the drag source whether the drop was taken.
LRESULT CLayoutWnd::OnDropExNotify(WPARAM info, LPARAM) {
    auto* drop = reinterpret_cast<COleDropInfo*>(info);
    const DWORD value = drop ? ReadDrop(drop->m_pDataObject) : 0;
    if (value == 0 || !GetParent() || !GetParent()->GetParent())
        return DROPEFFECT_NONE;
    // The layout's parent is the monitor.
    GetParent()->GetParent()->SendMessage(WM_TVWALL_CELLDROP, WPARAM(m_nIndex), LPARAM(value));
    return DROPEFFECT_COPY;
}

// Uses the same test as the drop, so the pointer does not promise a drop that would be refused.
LRESULT CLayoutWnd::OnDragOther(WPARAM info, LPARAM) {
    auto* drop = reinterpret_cast<COleDropInfo*>(info);
    return drop && ReadDrop(drop->m_pDataObject) != 0 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// Just tells the monitor which cell is meant; number and text are not cleared here.
void CLayoutWnd::OnDeleteChannel() {
    if (GetParent() && GetParent()->GetParent())
        GetParent()->GetParent()->SendMessage(WM_TVWALL_CELLDELETE, WPARAM(m_nIndex), 0);
}

// ---- layout ----

BEGIN_MESSAGE_MAP(CMatrixLayout, CStatic)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_MESSAGE(WM_TVWALL_CELLCLICK, OnCellClick)
END_MESSAGE_MAP()

void CMatrixLayout::ComputeAll(const CRect& client, CRect out[kModes][TVWALL_MAX_CELLS]) {
    // The undivided mode follows the same rule as a last column: one pixel is left free at the
    // right and bottom for the grid line.
    out[0][0] = CRect(client.left, client.top, client.right - 1, client.bottom - 1);
    for (int mode = 1; mode < kModes; ++mode)
        ComputeGrid(kGrids[mode], GetCellCount(mode), client, out[mode]);
}

int CMatrixLayout::OnCreate(LPCREATESTRUCT cs) {
    if (CStatic::OnCreate(cs) == -1)
        return -1;
    m_penGrey.CreatePen(PS_SOLID, 2, RGB(0x3C, 0x3C, 0x3C));
    m_penGreen.CreatePen(PS_SOLID, 1, RGB(0, 0xFF, 0));
    CRect client;
    GetClientRect(&client);
    // The rectangles of all modes are computed together, so a later change of split needs no new
    // calculation.
    ComputeAll(client, m_rects);
    for (int i = 0; i < TVWALL_MAX_CELLS; ++i) {
        m_cells[i].m_nIndex = i;
        // The cells start without a size and PlaceCells gives them one. SS_NOTIFY is needed for
        // clicks: without it a static control lets the mouse through to its parent.
        if (!m_cells[i].Create(
                "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SS_CENTER | SS_NOTIFY,
                CRect(0, 0, 0, 0), this, IDC_TVWALL_CELL_FIRST + i))
            return -1;
    }
    m_nSplit = 0;
    m_nActiveCell = -1;
    PlaceCells();
    return 0;
}

void CMatrixLayout::OnDestroy() {
    for (CLayoutWnd& cell : m_cells)
        if (cell.m_hWnd)
            cell.DestroyWindow();
    CStatic::OnDestroy();
}

void CMatrixLayout::OnSize(UINT type, int cx, int cy) {
    CStatic::OnSize(type, cx, cy);
    RecalcLayout();
}

// Has to run after each change of size, since both the cells' places and the painted grid come
// from m_rects.
void CMatrixLayout::RecalcLayout() {
    CRect client;
    GetClientRect(&client);
    ComputeAll(client, m_rects);
    PlaceCells();
}

// All cells exist all the time; those outside the current split are merely hidden and keep their
// text.
void CMatrixLayout::PlaceCells() {
    const int count = GetCellCount(m_nSplit);
    for (int i = 0; i < TVWALL_MAX_CELLS; ++i) {
        CLayoutWnd& cell = m_cells[i];
        if (!cell.m_hWnd)
            continue;
        if (i < count) {
            const CRect& r = m_rects[m_nSplit][i];
            // One pixel is left free on each side for the lines that DrawGrid paints. A cell from
            // 0 to 399 gets a window from 1 to 398.
            cell.MoveWindow(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2);
            cell.ShowWindow(SW_SHOW);
        } else {
            cell.ShowWindow(SW_HIDE);
        }
    }
}

// Returns -1 for an unknown mode and 0 otherwise, also when the mode is already set.
int CMatrixLayout::SetSplitMode(int mode) {
    if (mode < 0 || mode >= kModes)
        return -1;
    if (mode == m_nSplit)
        return 0;
    // An active cell that the new split lacks is replaced by the first one: cell 7 becomes 0 in
    // 2*2. With no active cell, the -1 stays.
    if (m_nActiveCell >= GetCellCount(mode))
        m_nActiveCell = 0;
    m_nSplit = mode;
    PlaceCells();
    if (m_hWnd)
        Invalidate();
    return 0;
}

void CMatrixLayout::ClearActiveCell() {
    m_nActiveCell = -1;
    if (m_hWnd)
        Invalidate();
}

void CMatrixLayout::DrawGrid(CDC* dc) {
    CPen* old = dc->SelectObject(&m_penGrey);
    const int count = GetCellCount(m_nSplit);
    for (int i = 0; i < count; ++i) {
        const CRect& r = m_rects[m_nSplit][i];
        dc->MoveTo(r.left - 1, r.top);
        dc->LineTo(r.right, r.top);
        dc->LineTo(r.right, r.bottom);
        dc->LineTo(r.left, r.bottom);
        // LineTo leaves out its end point, so the last line runs one pixel further to close the
        // corner.
        dc->LineTo(r.left, r.top - 1);
    }
    if (m_nActiveCell >= 0 && m_nActiveCell < count) {
        const CRect& r = m_rects[m_nSplit][m_nActiveCell];
        // Drawn after the grey lines, which would otherwise cover the green frame.
        dc->SelectObject(&m_penGreen);
        dc->MoveTo(r.left, r.top);
        dc->LineTo(r.right - 1, r.top);
        dc->LineTo(r.right - 1, r.bottom - 1);
        dc->LineTo(r.left, r.bottom - 1);
        dc->LineTo(r.left, r.top - 1);
    }
    // The old pen goes back in because a pen must not stay selected in a context that outlives its
    // use.
    dc->SelectObject(old);
}

void CMatrixLayout::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after paint and so destroyed before it, while the paint context is still valid.
    CMemDC dc(&paint, client);
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    DrawGrid(&dc);
}

// Finds the cell under the point, tells the monitor when it differs from the active one, and then
// has the monitor handle the click as one on its title bar.
LRESULT CMatrixLayout::OnCellClick(WPARAM cell, LPARAM point) {
    // The macros keep the sign, which matters on a screen to the left of or above the main one,
    // where coordinates are negative.
    CPoint p(GET_X_LPARAM(point), GET_Y_LPARAM(point));
    ScreenToClient(&p);
    const int count = GetCellCount(m_nSplit);
    CWnd* monitor = GetParent();
    for (int i = 0; i < count; ++i) {
        if (i == m_nActiveCell || !m_rects[m_nSplit][i].PtInRect(p))
            continue;
        m_nActiveCell = i;
        if (monitor) // the monitor takes the active cell from the one that held it
            monitor->SendMessage(WM_TVWALL_CELLCLICK, WPARAM(i), 0);
        break;
    }
    // The number sent by the cell has the last word, also when the point falls on a border that
    // belongs to no rectangle.
    if (int(cell) >= 0 && int(cell) < count)
        m_nActiveCell = int(cell);
    if (monitor)
        monitor->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, 0);
    Invalidate();
    return 0;
}
