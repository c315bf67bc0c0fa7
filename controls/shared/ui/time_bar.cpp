/*
 * Shows a strip of time that the user drags or clicks, with the current time fixed at the centre
 * line and rows of coloured sections beneath the scale. Size, scale level and m_cur are the
 * inputs; Relayout and Recalc derive from them the tick step, the first tick and the visible time
 * range, which the drawing and the hit tests then share. Whatever changes an input has to end in
 * Recalc, which also asks for the repaint. Mouse moves become time through MoveByPixels, which
 * reports to the callback. CPlayBarTimeCtrl_ForOrbis supplies the pens, fonts and painting.
 */
#include "controls/shared/ui/time_bar.h"

#include "controls/shared/common.h"
#include "ui/memdc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ctl {

namespace {

// round(a × b / c) as the bar computes it: add 0.5 and cut.
std::int64_t Round(double value) {
    // The cast cuts toward zero, so this is true rounding for values from 0 up: 2.5 gives 3, but
    // -2.7 gives -2. MoveByPixels therefore rounds the distance without its sign.
    return static_cast<std::int64_t>(value + 0.5);
}

} // namespace

BEGIN_MESSAGE_MAP(CWnd_AP, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CWnd_AP::OnPaint() {
    CPaintDC dc(this);
    OnDraw(&dc);
}

BOOL CWnd_AP::OnEraseBkgnd(CDC* dc) {
    OnDraw(dc);
    return CWnd::OnEraseBkgnd(dc);
}

BEGIN_MESSAGE_MAP(CPlayBarTimeCtrl_Base, CWnd_AP)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CPlayBarTimeCtrl_Base::CPlayBarTimeCtrl_Base()
    : m_cur(std::clamp<std::int64_t>(NowTime(), kLowerLimit, kUpperLimit)) {}

CPlayBarTimeCtrl_Base::~CPlayBarTimeCtrl_Base() {
    if (m_cursor)
        DestroyCursor(m_cursor);
    if (m_dragCursor)
        DestroyCursor(m_dragCursor);
}

BOOL CPlayBarTimeCtrl_Base::CreateBar(const RECT& rect, CWnd* parent, UINT id, int, TimeCallback callback,
                                      void* owner) {
    m_callback = callback;
    m_owner = owner;
    return Create(nullptr, "PlayBarTimeCtrl_Base", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

int CPlayBarTimeCtrl_Base::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_AP::OnCreate(cs) == -1)
        return -1;
    // The fonts must exist before Relayout, because CalcLayout measures them to size the header
    // and the name column.
    CreateGdiObjects();
    Relayout();
    return 0;
}

void CPlayBarTimeCtrl_Base::OnSize(UINT type, int cx, int cy) {
    CWnd_AP::OnSize(type, cx, cy);
    Relayout();
}

void CPlayBarTimeCtrl_Base::Relayout() {
    // The order matters: the pixel step needs the client area and name width from CalcLayout, and
    // Recalc needs both steps.
    CalcLayout();
    CalcPixelStep();
    CalcTimeStep();
    Recalc();
}

BOOL CPlayBarTimeCtrl_Base::AddRow(const PlayBarRowInfo& row) {
    for (const Row& r : m_rows)
        if (r.info.id == row.id)
            return FALSE;
    Row added;
    added.info = row;
    // The name is drawn as a null-terminated string, so a name that fills the whole array loses
    // its last character here.
    added.info.name[sizeof added.info.name - 1] = 0;
    m_rows.push_back(added);
    return TRUE;
}

void CPlayBarTimeCtrl_Base::RemoveRow(int id) {
    if (id < 0)
        m_rows.clear();
    else
        m_rows.erase(
            std::remove_if(m_rows.begin(), m_rows.end(), [id](const Row& r) { return r.info.id == id; }),
            m_rows.end());
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPlayBarTimeCtrl_Base::SetSections(const std::vector<PlayBarSection>& sections, int row) {
    // The new sections replace the old ones. A negative row means every row, and a section whose
    // row id matches none of the chosen rows is dropped.
    ClearSections(row);
    for (Row& r : m_rows) {
        if (row >= 0 && r.info.id != row)
            continue;
        for (const PlayBarSection& s : sections)
            if (s.row == r.info.id)
                r.sections.push_back(s);
    }
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPlayBarTimeCtrl_Base::ClearSections(int row) {
    for (Row& r : m_rows)
        if (row < 0 || r.info.id == row)
            r.sections.clear();
}

BOOL CPlayBarTimeCtrl_Base::SetTypeColor(int type, COLORREF colour) {
    m_colors[type] = colour;
    return TRUE;
}

BOOL CPlayBarTimeCtrl_Base::GetTypeColor(int type, COLORREF& colour) const {
    const auto it = m_colors.find(type);
    // An unknown type leaves colour untouched; OnDraw relies on this to keep its default red.
    if (it == m_colors.end())
        return FALSE;
    colour = it->second;
    return TRUE;
}

BOOL CPlayBarTimeCtrl_Base::SetCurTime(std::int64_t t) {
    // While the button is held the pointer owns the time, so a playback position arriving from
    // outside is refused and does not pull the bar away from the user.
    if (t < kLowerLimit || t > kUpperLimit || m_buttonDown)
        return FALSE;
    m_cur = t;
    Recalc();
    return TRUE;
}

BOOL CPlayBarTimeCtrl_Base::SetScaleLevel(int level) {
    // CalcTimeStep indexes its table of eight steps with level - 5, so nothing outside 5 to 12 may
    // reach m_level.
    if (level < 5 || level > 12 || level == m_level)
        return FALSE;
    m_level = level;
    CalcPixelStep();
    CalcTimeStep();
    Recalc();
    return TRUE;
}

void CPlayBarTimeCtrl_Base::SetCursorId(UINT id) {
    if (m_cursor)
        DestroyCursor(m_cursor);
    m_cursor = id ? ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id)) : nullptr;
}

void CPlayBarTimeCtrl_Base::SetDragCursorId(UINT id) {
    if (m_dragCursor)
        DestroyCursor(m_dragCursor);
    m_dragCursor = id ? ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id)) : nullptr;
}

void CPlayBarTimeCtrl_Base::CalcTimeStep() {
    // Seconds between ticks. Together with the divisions in CalcPixelStep they set the visible
    // span: level 5 shows 12 * 6 h = 72 h, level 9 shows 8 * 30 min = 4 h and level 12 shows 6 * 5
    // min = 30 min. Levels that share a step differ in their divisions.
    static const int kSeconds[] = {21600, 7200, 3600, 1800, 1800, 600, 300, 300};
    m_seconds = kSeconds[m_level - 5];
}

void CPlayBarTimeCtrl_Base::CalcPixelStep() {
    const int w = m_client.right - m_nameWidth - m_client.left;
    const int divisions = m_level == 9 ? 8 : m_level == 12 ? 6 : 12;
    // At least 1, since Recalc divides by this step and the tick loops in OnDraw advance by it.
    m_pixels = std::max(1, w / divisions);
}

void CPlayBarTimeCtrl_Base::CalcLayout() {
    if (m_hWnd)
        GetClientRect(&m_client);
    TEXTMETRIC label{}, tick{};
    if (m_hWnd) {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_labelFont);
        dc.GetTextMetrics(&label);
        dc.SelectObject(&m_tickFont);
        dc.GetTextMetrics(&tick);
        dc.SelectObject(old);
    }
    // Room for two lines of the label font: the current time above, the tick labels below. A line
    // height of 18 gives 41; an average tick character 5 wide gives a name column of 91. Without a
    // window the metrics are 0 and the results are 5 and 16.
    m_headerBottom = 2 * (label.tmHeight + label.tmExternalLeading) + 5;
    m_nameWidth = 15 * tick.tmAveCharWidth + 16;
    m_centreX = m_nameWidth + (m_client.right - m_nameWidth - m_client.left) / 2;
}

void CPlayBarTimeCtrl_Base::Recalc() {
    const std::int64_t t = m_cur, S = m_seconds, P = m_pixels, C = m_centreX;
    // Ticks are counted from local midnight, so they fall on round local times. At 10:30 with S
    // 3600 and P 80, r is 1800 and px is 40: the 10:00 tick stands 40 pixels left of the centre.
    // With r 120, 9600 / 3600 is 2 with 2400 left over, more than half, so px becomes 3.
    const std::int64_t r = (t - LocalMidnight(t)) % S;
    std::int64_t px = P * r / S;
    if ((P * r) % S > S / 2)
        ++px;
    m_firstTickTime = t - r;
    m_firstTickX = static_cast<int>(C - px);
    if (m_firstTickTime < kLowerLimit) {
        m_firstTickTime += S;
        m_firstTickX += static_cast<int>(P);
    }
    std::int64_t l = C - m_nameWidth;
    // The time at the left edge: 500 pixels at 80 per hour are 22500 s, or 6 h 15 min before the
    // centre. If that falls below the limit, the edge moves inward instead, so pixels and seconds
    // keep their ratio. The right side works the same way.
    m_leftTime = t - Round(double(l) * double(S) / double(P));
    if (m_leftTime < kLowerLimit) {
        m_leftTime = kLowerLimit;
        l = Round(double(t - kLowerLimit) * double(P) / double(S));
    }
    m_leftX = static_cast<int>(C - l);
    std::int64_t q = m_client.right - C;
    m_rightTime = t + Round(double(q) * double(S) / double(P));
    if (m_rightTime > kUpperLimit) {
        m_rightTime = kUpperLimit;
        q = Round(double(kUpperLimit - t) * double(P) / double(S));
    }
    m_rightX = static_cast<int>(C + q);
    if (m_hWnd)
        Invalidate(FALSE);
}

BOOL CPlayBarTimeCtrl_Base::TimeSpanToPixels(std::int64_t a, std::int64_t b, int& x1, int& x2) const {
    // A span that merely touches the edge of the visible range still counts as visible.
    if (b < a || b < m_leftTime || a > m_rightTime)
        return FALSE;
    const double k = double(m_pixels) / double(m_seconds);
    // With 80 pixels per hour and the left edge at 8:00 on x 91, a span from 9:00 to 10:30 gets x1
    // = 171 and x2 = 291. Ends outside the range are cut to the edges.
    x1 = a > m_leftTime ? m_leftX + static_cast<int>(Round(double(a - m_leftTime) * k)) : m_leftX;
    x2 = b < m_rightTime ? m_leftX + static_cast<int>(Round(double(b - m_leftTime) * k)) : m_rightX;
    x1 = std::max(x1, m_leftX);
    x2 = std::min(x2, m_rightX);
    return TRUE;
}

void CPlayBarTimeCtrl_Base::MoveByPixels(int d) {
    const std::int64_t s = Round(double(std::abs(d)) * double(m_seconds) / double(m_pixels));
    if (s == 0)
        return;
    m_cur = std::clamp(d > 0 ? m_cur + s : m_cur - s, kLowerLimit, kUpperLimit);
    // The callback runs with m_cur already changed but the tick positions still old. Recalc comes
    // last, so it also picks up a time the callback may have set.
    if (m_callback)
        m_callback(kTimeBarMoved, static_cast<int>(m_cur), m_owner);
    Recalc();
}

void CPlayBarTimeCtrl_Base::OnLButtonDown(UINT, CPoint p) {
    m_buttonDown = true;
    m_dragging = false;
    // With the capture, moves and the release still arrive when the pointer leaves the bar.
    SetCapture();
    m_pointer = p;
}

void CPlayBarTimeCtrl_Base::OnMouseMove(UINT, CPoint p) {
    if (!m_buttonDown)
        return;
    // Pulling right gives a negative d and so an earlier time: the scale follows the pointer.
    // Until the drag starts m_pointer stays at the press point, so two slow steps of one pixel add
    // up to 2 and start it.
    const int d = m_pointer.x - p.x;
    if (!m_dragging && std::abs(d) > 1)
        m_dragging = true;
    if (!m_dragging)
        return;
    if (m_dragCursor)
        ::SetCursor(m_dragCursor);
    m_pointer = p;
    MoveByPixels(d);
}

void CPlayBarTimeCtrl_Base::OnLButtonUp(UINT, CPoint p) {
    m_buttonDown = false;
    ReleaseCapture();
    // A click without a drag brings the clicked time to the centre; clicks on the name column lie
    // left of m_leftX and do nothing. m_buttonDown is already cleared, so the callback may call
    // SetCurTime.
    if (!m_dragging && p.x >= m_leftX && p.x <= m_rightX)
        MoveByPixels(p.x - m_centreX);
    m_dragging = false;
    if (CWnd* parent = GetParent())
        parent->PostMessage(kTimeBarReleased, 0, 0);
}

BOOL CPlayBarTimeCtrl_Base::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    if (m_cursor) {
        ::SetCursor(m_cursor);
        return TRUE;
    }
    return CWnd_AP::OnSetCursor(wnd, hitTest, message);
}

void CPlayBarTimeCtrl_Base::RowBars(int top, int bottom, int rows, std::vector<std::pair<int, int>>& bars) {
    bars.clear();
    if (rows <= 0)
        return;
    // Two rows between 41 and 141 get m = 50 each and bars of min(37, 32) = 32 pixels, centred in
    // their share: 50 to 82 and 100 to 132.
    const int m = (bottom - top) / rows;
    // Fewer pixels than rows: the rows share one-pixel bars at the top.
    const int o = m <= 1 ? 1 : m <= 16 ? m - 1 : std::min(m * 3 / 4, 32);
    int y = top + std::max(0, m - o) / 2;
    for (int i = 0; i < rows; ++i, y += std::max(m, 1))
        bars.emplace_back(y, y + o);
}

void CPlayBarTimeCtrl_ForOrbis::CreateGdiObjects() {
    m_borderPen.CreatePen(PS_SOLID, 1, RGB(48, 48, 48));
    m_centrePen.CreatePen(PS_SOLID, 1, RGB(235, 192, 0));
    m_gridPen.CreatePen(PS_SOLID, 1, RGB(78, 78, 78));
    m_background.CreateSolidBrush(RGB(48, 48, 48));
    m_labelFont.CreateFont(18, 6, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
    m_tickFont.CreateFont(14, 5, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

void CPlayBarTimeCtrl_ForOrbis::OnDraw(CDC* target) {
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    CMemDC dc(target, client);
    const int B = m_headerBottom, N = m_nameWidth;
    CPen* oldPen = dc.SelectObject(&m_borderPen);
    CBrush* oldBrush = dc.SelectObject(&m_background);
    dc.Rectangle(&client);
    CBrush black;
    black.CreateSolidBrush(RGB(0, 0, 0));
    dc.SelectObject(&black);
    dc.Rectangle(client.left, client.top, client.right, B);

    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(128, 128, 128));
    CFont* oldFont = dc.SelectObject(&m_tickFont);
    int x = m_firstTickX;
    std::int64_t t = m_firstTickTime;
    // The first tick lies near the centre, so step to the leftmost visible one. From x 551 with a
    // step of 80 and a left edge of 91, the second loop stops at 151, five steps earlier.
    while (x < m_leftX) {
        x += m_pixels;
        t += m_seconds;
    }
    while (x - m_pixels >= m_leftX) {
        x -= m_pixels;
        t -= m_seconds;
    }
    for (; x <= m_rightX; x += m_pixels, t += m_seconds) {
        if (x < m_leftX)
            continue;
        dc.SelectObject(&m_borderPen);
        dc.MoveTo(x, B - 4);
        dc.LineTo(x, B);
        dc.SelectObject(&m_gridPen);
        dc.MoveTo(x, B);
        dc.LineTo(x, client.bottom);
        const std::string label = FormatLocalTime(t, "%H:%M");
        const CSize size = dc.GetTextExtent(label.c_str(), static_cast<int>(label.size()));
        dc.TextOut(x - size.cx / 2, B - 5 - size.cy, label.c_str(), static_cast<int>(label.size()));
    }

    dc.SelectObject(&m_labelFont);
    std::vector<std::pair<int, int>> bars;
    RowBars(B, client.bottom, static_cast<int>(m_rows.size()), bars);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto [top, bottom] = bars[i];
        // The bar covers the grid lines drawn before it, and the sections go on top of the bar.
        // The centre line comes later so that no section hides it.
        dc.FillSolidRect(client.left, top, client.Width(), bottom - top, RGB(0, 0, 0));
        CRect name(client.left, top + 2, N, bottom - 2);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.DrawText(m_rows[i].info.name, -1, &name, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        for (const PlayBarSection& s : m_rows[i].sections) {
            COLORREF colour = RGB(255, 0, 0);
            GetTypeColor(s.type, colour);
            int x1 = 0, x2 = 0;
            if (TimeSpanToPixels(s.start, s.stop, x1, x2))
                dc.FillSolidRect(x1, top, x2 - x1, bottom - top, colour);
        }
    }

    dc.SelectObject(&m_centrePen);
    dc.MoveTo(m_centreX, client.top);
    dc.LineTo(m_centreX, client.bottom);
    const std::string now = FormatLocalTime(m_cur, "%Y-%m-%d %H:%M:%S");
    dc.SetTextColor(RGB(255, 255, 255));
    const CSize size = dc.GetTextExtent(now.c_str(), static_cast<int>(now.size()));
    dc.TextOut(m_centreX - size.cx / 2, client.top + 2, now.c_str(), static_cast<int>(now.size()));

    dc.SelectObject(&m_borderPen);
    dc.MoveTo(N, B);
    dc.LineTo(N, client.bottom);
    dc.SelectObject(oldFont);
    // The local black brush is destroyed before dc is, so it must be out of the DC by then.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

} // namespace ctl
