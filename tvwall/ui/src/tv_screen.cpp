// The TV-wall screen area with its monitors, selection and alignment.
#include "tvwall/ui/tv_screen.h"

#include "ui/memdc.h"

#include <algorithm>
#include <cstdlib>

// Owns the monitors as child windows of the wall area, keeps which are selected, and moves and
// sizes them as a group. A monitor gets selected by its own press, which calls back SelectMonitor,
// or by a rubber band drawn on the empty area. The selection list, m_pFocus and the state held by
// each monitor have to change together: 0 is unselected, 1 selected, 2 focused. Left, right, top,
// bottom and same-size commands take the focused monitor as reference, while centring and
// spreading use the whole group. Split and output changes apply to the focused monitor.
BEGIN_MESSAGE_MAP(CTVScreen, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CTVScreen::~CTVScreen() {
    for (int i = 0; i < m_nMonitorCount; ++i) {
        // The window goes while its CMonitor is still whole, so its handlers can run during
        // destruction; m_hWnd is already null if the area's window took its children with it.
        if (m_monitors[i] && m_monitors[i]->m_hWnd)
            m_monitors[i]->DestroyWindow();
        delete m_monitors[i];
        m_monitors[i] = nullptr;
    }
}

CTVScreen* CTVScreen::Create(const RECT& rect, CWnd* parent) {
    if (!CreateEx(0, nullptr, "CTVScreen", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | WS_TABSTOP,
                  rect, parent, IDC_TVWALL_SCREEN))
        return nullptr;
    CRect client;
    GetClientRect(&client);
    m_alignCtrl.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER,
                         CRect(0, client.bottom - 32, client.right, client.bottom), this, IDC_TVWALL_ALIGN);
    m_alignCtrl.DisableAllButtons();
    return this;
}

BOOL CTVScreen::AddMonitor(LPCSTR name) {
    if (Find(name) || m_nMonitorCount >= TVWALL_MAX_OUTPUTS)
        return FALSE;
    auto* monitor = new (std::nothrow) CMonitor;
    if (!monitor)
        return FALSE;
    CRect client;
    GetClientRect(&client);
    // Narrower than a monitor: it starts at the left edge.
    const int span = client.right - 119;
    // The random start keeps the monitor inside the area: a client 800 wide gives a span of 681,
    // so left is at most 680 and the right edge at most 800.
    const CRect place(span > 0 ? std::rand() % span : 0, 0, 0, 0);
    const CRect rect(place.left, 0, place.left + 120, 120);
    if (!monitor->Create(name, rect, this, 0xFFFF)) {
        delete monitor;
        return FALSE;
    }
    monitor->m_nIndex = m_nMonitorCount;
    monitor->m_rcStored = rect;
    monitor->m_nDisplayChannel = 0;
    monitor->m_nVideoStandard = 0;
    // Counted only once its window exists; SelectMonitor and others use the entries below the
    // count without a null test.
    m_monitors[m_nMonitorCount++] = monitor;
    return TRUE;
}

CMonitor* CTVScreen::Find(const CString& name) const {
    for (int i = 0; i < m_nMonitorCount; ++i)
        if (m_monitors[i] && m_monitors[i]->m_strName == name)
            return m_monitors[i];
    return nullptr;
}

CRect CTVScreen::AreaRect(const CMonitor* monitor) const {
    CRect r;
    monitor->GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
}

// Adds a monitor once and keeps the order of joining, from which OnLButtonUp takes the focus.
void CTVScreen::Join(CMonitor* monitor) {
    if (std::find(m_selection.begin(), m_selection.end(), monitor) == m_selection.end())
        m_selection.push_back(monitor);
}

void CTVScreen::SelectMonitor(CMonitor* monitor) {
    if (!monitor) {
        m_pFocus = nullptr;
        for (int i = 0; i < m_nMonitorCount; ++i)
            m_monitors[i]->SetSelectState(0);
        m_selection.clear();
        if (m_alignCtrl.m_hWnd)
            m_alignCtrl.DisableAllButtons();
        return;
    }
    Join(monitor);
    if (m_pFocus && m_pFocus != monitor)
        m_pFocus->SetSelectState(1);
    m_pFocus = monitor;
    monitor->SetSelectState(2);
    // Without Ctrl the group shrinks to this monitor. After a press on A and a Ctrl press on B, A
    // is 1 and B is 2; a plain press on C then leaves C alone at 2.
    if (GetKeyState(VK_CONTROL) >= 0) {
        for (int i = 0; i < m_nMonitorCount; ++i)
            if (m_monitors[i] != monitor)
                m_monitors[i]->SetSelectState(0);
        m_selection.assign(1, monitor);
    }
    UpdateAlignButtons();
}

// Carries the rest of the group along with a drag. The dragged monitor is skipped because the drag
// loop moves it, and SetWindowPos sends no WM_MOVING, so the others do not start a further round.
void CTVScreen::MoveSelectedBy(const CString& name, int dx, int dy) {
    for (int i = 0; i < m_nMonitorCount; ++i) {
        CMonitor* m = m_monitors[i];
        if (m->m_strName == name || !m->IsSelected())
            continue;
        CRect r = AreaRect(m);
        r.OffsetRect(dx, dy);
        m->SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CTVScreen::UpdateAlignButtons() {
    if (!m_alignCtrl.m_hWnd)
        return;
    m_alignCtrl.DisableAllButtons();
    for (UINT id : AlignButtonsFor(int(m_selection.size())))
        m_alignCtrl.EnableButton(id, TRUE);
}

BOOL CTVScreen::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id >= ID_ALIGN_LEFT && id <= ID_ALIGN_SAME_SIZE) {
        OnAlignCommand(id);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CTVScreen::MoveTo(CMonitor* monitor, const CRect& r) {
    monitor->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTVScreen::OnAlignCommand(UINT id) {
    if (m_selection.empty())
        return;
    const CRect f = m_pFocus ? AreaRect(m_pFocus) : CRect();
    switch (id) {
    case ID_ALIGN_LEFT:
    case ID_ALIGN_RIGHT:
    case ID_ALIGN_TOP:
    case ID_ALIGN_BOTTOM:
    case ID_ALIGN_SAME_WIDTH:
    case ID_ALIGN_SAME_HEIGHT:
    case ID_ALIGN_SAME_SIZE:
        if (!m_pFocus)
            return;
        for (CMonitor* m : m_selection) {
            if (m == m_pFocus)
                continue;
            CRect r = AreaRect(m);
            if (id == ID_ALIGN_LEFT)
                r.OffsetRect(f.left - r.left, 0);
            else if (id == ID_ALIGN_RIGHT)
                r.OffsetRect(f.right - r.right, 0);
            else if (id == ID_ALIGN_TOP)
                r.OffsetRect(0, f.top - r.top);
            else if (id == ID_ALIGN_BOTTOM)
                r.OffsetRect(0, f.bottom - r.bottom);
            // Resizing keeps the top left corner: with a focus 160 wide, a monitor from 200 to 320
            // becomes 200 to 360.
            if (id == ID_ALIGN_SAME_WIDTH || id == ID_ALIGN_SAME_SIZE)
                r.right = r.left + f.Width();
            if (id == ID_ALIGN_SAME_HEIGHT || id == ID_ALIGN_SAME_SIZE)
                r.bottom = r.top + f.Height();
            MoveTo(m, r);
        }
        return;
    case ID_ALIGN_CENTER_VERT:
    case ID_ALIGN_CENTER_HORZ: {
        const bool vertical = id == ID_ALIGN_CENTER_VERT;
        CRect client;
        GetClientRect(&client);
        CRect group = AreaRect(m_selection.front());
        for (CMonitor* m : m_selection) {
            const CRect r = AreaRect(m);
            group.UnionRect(&group, &r);
        }
        // The group moves as one block: in a client 600 high, a group from 100 to 300 shifts by
        // (600 - 200) / 2 - 100 = 100 and ends at 200 to 400.
        const int shift = vertical ? (client.Height() - group.Height()) / 2 + client.top - group.top
                                   : (client.Width() - group.Width()) / 2 + client.left - group.left;
        for (CMonitor* m : m_selection) {
            CRect r = AreaRect(m);
            r.OffsetRect(vertical ? 0 : shift, vertical ? shift : 0);
            MoveTo(m, r);
        }
        return;
    }
    case ID_ALIGN_SPREAD_ACROSS:
    case ID_ALIGN_SPREAD_DOWN: {
        const int n = int(m_selection.size());
        // With two monitors both ends stay fixed and nothing lies between them to spread.
        if (n < 3)
            return;
        const bool across = id == ID_ALIGN_SPREAD_ACROSS;
        std::vector<std::pair<CMonitor*, CRect>> items;
        int total = 0;
        for (CMonitor* m : m_selection) {
            items.emplace_back(m, AreaRect(m));
            total += across ? items.back().second.Width() : items.back().second.Height();
        }
        std::sort(items.begin(), items.end(), [across](const auto& a, const auto& b) {
            return across ? a.second.left < b.second.left : a.second.top < b.second.top;
        });
        int lowest = INT32_MAX, highest = INT32_MIN;
        for (const auto& item : items) {
            lowest = std::min<int>(lowest, across ? item.second.left : item.second.top);
            highest = std::max<int>(highest, across ? item.second.right : item.second.bottom);
        }
        // Three monitors 120 wide at 0, 150 and 480 span 600, so the gap is (600 - 360) / 2 = 120
        // and the middle one moves to 240. Crowded monitors can give a negative gap, which
        // overlaps them evenly.
        const int gap = (highest - lowest - total) / (n - 1);
        int next = (across ? items.front().second.right : items.front().second.bottom) + gap;
        for (size_t i = 1; i < items.size(); ++i) {
            CRect r = items[i].second;
            if (across)
                r.OffsetRect(next - r.left, 0);
            else
                r.OffsetRect(0, next - r.top);
            MoveTo(items[i].first, r);
            next = (across ? r.right : r.bottom) + gap;
        }
        return;
    }
    default:
        return;
    }
}

void CTVScreen::SetActiveCellMonitor(CMonitor* monitor) {
    if (m_pActiveCellMonitor && m_pActiveCellMonitor != monitor && m_pActiveCellMonitor->m_hWnd)
        m_pActiveCellMonitor->m_layout.ClearActiveCell();
    m_pActiveCellMonitor = monitor;
}

int CTVScreen::GetMonitorIndex() const {
    // 0 means either the first monitor or no focus, so callers here test m_pFocus first.
    return m_pFocus ? std::atoi(m_pFocus->m_strName) : 0;
}

void CTVScreen::ApplySplitToCurrent() {
    if (!m_pFocus || m_nSplitMode < 0 || m_nSplitMode > 6)
        return;
    const int index = GetMonitorIndex();
    if (index < 0 || index >= m_nMonitorCount)
        return;
    CMonitor* monitor = m_monitors[index];
    monitor->m_layout.SetSplitMode(m_nSplitMode);
    for (CLayoutWnd& cell : monitor->m_layout.m_cells)
        if (cell.m_hWnd)
            cell.Invalidate();
}

void CTVScreen::ApplyOutputToCurrent() {
    if (!m_pFocus)
        return;
    const int index = GetMonitorIndex();
    // CMonitor::GetOutputNumber reads the number back from this caption, so both must build it
    // alike. Channel 0 shows just the monitor's index.
    if (m_nDisplayChannel != 0)
        m_pFocus->m_strCaption.Format("%s%d", LPCSTR(TVWallLoadStr(IDS_TVWALL_TV_OUT)), m_nDisplayChannel);
    else
        m_pFocus->m_strCaption.Format("%d", index);
    if (index >= 0 && index < m_nMonitorCount)
        m_monitors[index]->m_nDisplayChannel = m_nDisplayChannel;
    m_pFocus->Invalidate();
    SelectMonitor(m_pFocus);
}

void CTVScreen::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (m_alignCtrl.m_hWnd)
        m_alignCtrl.MoveWindow(0, cy - 32, cx, 32);
}

void CTVScreen::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC dc(&paint, client);
    dc.FillSolidRect(&client, RGB(0x80, 0x80, 0x80));
    if (m_bBanding) {
        // The band may run up or left from its start, and DrawFocusRect needs ordered corners.
        CRect band = m_band;
        band.NormalizeRect();
        dc.DrawFocusRect(&band);
    }
}

void CTVScreen::OnLButtonDown(UINT flags, CPoint point) {
    SelectMonitor(nullptr);
    m_bBanding = TRUE;
    m_bandStart = point;
    m_band = CRect(point, point);
    SetCapture();
    CWnd::OnLButtonDown(flags, point);
}

void CTVScreen::OnMouseMove(UINT flags, CPoint point) {
    if (m_bBanding) {
        m_band = CRect(m_bandStart, point);
        Invalidate();
    }
    CWnd::OnMouseMove(flags, point);
}

void CTVScreen::OnLButtonUp(UINT flags, CPoint point) {
    if (m_bBanding) {
        m_band = CRect(m_bandStart, point);
        m_band.NormalizeRect();
        // ReleaseCapture sends WM_CAPTURECHANGED at once and OnCaptureChanged ends the banding, so
        // the band is taken before this point.
        m_bBanding = FALSE;
        ReleaseCapture();
        // A plain click gives an empty band and selects nothing. A drag from (200,150) to (80,40)
        // is ordered to 80, 40, 200, 150, and a monitor it only partly covers joins too.
        if (!m_band.IsRectEmpty()) {
            for (int i = 0; i < m_nMonitorCount; ++i) {
                CRect hit;
                const CRect r = AreaRect(m_monitors[i]);
                if (hit.IntersectRect(&m_band, &r)) {
                    m_monitors[i]->SetSelectState(1);
                    Join(m_monitors[i]);
                }
            }
            UpdateAlignButtons();
            if (!m_selection.empty()) {
                // The press cleared the selection, so the first to join, the lowest index, gets
                // the focus.
                m_pFocus = m_selection.front();
                m_pFocus->SetSelectState(2);
            }
        }
        Invalidate();
    }
    CWnd::OnLButtonUp(flags, point);
}

void CTVScreen::OnCaptureChanged(CWnd*) {
    // If the capture is lost in mid-drag, the band is dropped and nothing is selected.
    m_bBanding = FALSE;
}
