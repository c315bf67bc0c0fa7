/*
 * Draws clickable drawer headers, arranges them around the content of the one open drawer, and
 * paints a strip from three bitmaps. A header only reports a click to its parent by message; the
 * layout changes when OpenDrawer or AddDrawer is called, which moves the header windows and works
 * out the content rectangle that GetContentRect hands out.
 */
#include "ui/drawer.h"

#include "ui/memdc.h"

#include <cstring>

// ---- header window ----

IMPLEMENT_DYNAMIC(CDrawerItemWnd, CWnd_AP)

BEGIN_MESSAGE_MAP(CDrawerItemWnd, CWnd_AP)
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CDrawerItemWnd::CDrawerItemWnd() {
    m_bmpHeader[0].LoadBitmap(IDB_DRAWER_CLOSED);
    m_bmpHeader[1].LoadBitmap(IDB_DRAWER_OPEN);
    LOGFONT lf{};
    // CreatePointFontIndirect reads the height in tenths of a point, so this is 9 points.
    lf.lfHeight = 90;
    lf.lfWeight = 100;
    std::strcpy(lf.lfFaceName, "Verdana");
    m_font.CreatePointFontIndirect(&lf);
    m_hCursor = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_DRAWER_HAND));
}

CDrawerItemWnd::~CDrawerItemWnd() {
    // Done here, while the object is still a complete CDrawerItemWnd, so that the closing messages
    // find all its members alive.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

// May be called before the window exists; the state is then used at the first paint.
void CDrawerItemWnd::SetState(int state) {
    m_nState = state;
    if (m_hWnd)
        Invalidate();
}

void CDrawerItemWnd::OnDraw(CDC* dc) {
    CRect rc;
    GetClientRect(&rc);
    CMemDCEX mem(dc, rc);
    CBitmap& picture = m_bmpHeader[m_nState != 0 ? 1 : 0];
    if (picture.m_hObject) {
        const CSize size = BitmapSize(static_cast<HBITMAP>(picture.m_hObject));
        CDC src;
        if (src.CreateCompatibleDC(dc)) {
            CBitmap* old = src.SelectObject(&picture);
            // The picture's right end keeps its shape at any width; the rest stretches.
            mem.StretchBlt(rc.left, rc.top, rc.Width() - kDrawerEndWidth, rc.Height(), &src, 0, 0,
                           size.cx - kDrawerEndWidth, size.cy, SRCCOPY);
            mem.StretchBlt(rc.right - kDrawerEndWidth, rc.top, kDrawerEndWidth, rc.Height(), &src,
                           size.cx - kDrawerEndWidth, 0, kDrawerEndWidth, size.cy, SRCCOPY);
            // A bitmap must leave the DC before another DC can select it, as the next paint does.
            src.SelectObject(old);
        }
    }
    CString text;
    GetWindowText(text);
    if (text.IsEmpty())
        return;
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.SetTextColor(m_nState ? RGB(255, 255, 255) : RGB(153, 153, 153));
    mem.SetBkMode(TRANSPARENT);
    TEXTMETRIC tm{};
    mem.GetTextMetrics(&tm);
    const int line = tm.tmHeight + tm.tmExternalLeading;
    // Centres the line by its height: with a client height of 25 and a line of 15 the text starts
    // 5 pixels down.
    CRect textRect(rc.left + 5, rc.top + (rc.Height() - line) / 2, rc.right - 5, 0);
    textRect.bottom = textRect.top + line;
    mem.DrawText(text, &textRect, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    mem.SelectObject(oldFont);
}

BOOL CDrawerItemWnd::OnSetCursor(CWnd*, UINT, UINT) {
    ::SetCursor(m_hCursor);
    // Default() is not called, since it would put the class cursor back.
    return TRUE;
}

void CDrawerItemWnd::OnLButtonDown(UINT, CPoint) {
    SetCapture();
    Default();
}

void CDrawerItemWnd::OnLButtonUp(UINT, CPoint p) {
    // Holding the capture shows that the press began on this header; a release outside the client
    // area cancels the click. The message is posted with a raw pointer, so the header must still
    // exist when the parent handles it.
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        CRect client;
        GetClientRect(&client);
        if (client.PtInRect(p) && GetParent())
            GetParent()->PostMessage(WM_DRAWER_CLICKED, reinterpret_cast<WPARAM>(this), 0);
    }
    Default();
}

// ---- layout ----

BOOL CDrawerLayout::AddDrawer(CWnd* header) {
    // Only the pointer is kept. A null entry still takes up a header's height, but nothing is
    // moved for it.
    m_arrDrawers.push_back(header);
    Layout();
    return TRUE;
}

BOOL CDrawerLayout::OpenDrawer(int index) {
    if (index >= static_cast<int>(m_arrDrawers.size()))
        return FALSE;
    m_nOpen = index;
    Layout();
    return TRUE;
}

void CDrawerLayout::RemoveAll() {
    // The header windows themselves are neither moved nor destroyed.
    m_nOpen = 0;
    m_arrDrawers.clear();
}

// Headers up to the open one stack down from the top, the others sit against the bottom. With 4
// headers and drawer 1 open, 0 and 1 take the first two rows, 2 has fromBottom 2 and lies one row
// above the bottom row, and 3 takes the bottom row.
CRect CDrawerLayout::HeaderRect(const CRect& b, int count, int open, int i) {
    if (i <= open)
        return CRect(b.left, b.top + kDrawerHeaderHeight * i, b.right, b.top + kDrawerHeaderHeight * (i + 1));
    const int fromBottom = count - i; // the last header is 1
    return CRect(b.left, b.bottom - kDrawerHeaderHeight * fromBottom, b.right,
                 b.bottom - kDrawerHeaderHeight * (fromBottom - 1));
}

// Returns the content's bottom edge, or 0 when there is no valid open drawer; the old content
// rectangle then stays.
int CDrawerLayout::Layout() {
    const int count = static_cast<int>(m_arrDrawers.size());
    if (count == 0 || m_nOpen < 0 || m_nOpen >= count)
        return 0;
    m_rcContent = m_rcBound;
    for (int i = 0; i < count; ++i) {
        CWnd* header = m_arrDrawers[static_cast<size_t>(i)];
        if (header && header->m_hWnd)
            header->MoveWindow(HeaderRect(m_rcBound, count, m_nOpen, i), TRUE);
    }
    // With 4 headers and drawer 1 open, two header heights are cut from the top and two from the
    // bottom.
    m_rcContent.top = m_rcBound.top + kDrawerHeaderHeight * (m_nOpen + 1);
    m_rcContent.bottom = m_rcBound.bottom - kDrawerHeaderHeight * (count - 1 - m_nOpen);
    return m_rcContent.bottom;
}

BOOL CDrawerLayout::GetContentRect(LPRECT rect) const {
    // When the headers use up the whole height, the content is empty and the caller's rectangle is
    // left untouched.
    if (m_rcContent.IsRectEmpty() || m_rcContent.IsRectNull())
        return FALSE;
    *rect = m_rcContent;
    return TRUE;
}

// ---- three-part bitmap ----

void CThreePartBitmap::Load(UINT idLeft, UINT idMiddle, UINT idRight) {
    const UINT ids[3] = {idLeft, idMiddle, idRight};
    for (int i = 0; i < 3; ++i) {
        // A CBitmap must be empty before LoadBitmap attaches a new handle, so this makes repeated
        // loading possible.
        m_parts[i].DeleteObject();
        m_parts[i].LoadBitmap(ids[i]);
    }
}

void CThreePartBitmap::Draw(CDC* dc, LPCRECT rect) {
    // Without the right picture nothing is drawn; a missing left or middle one only has its own
    // blit skipped.
    if (!m_parts[2].m_hObject)
        return;
    CDC src;
    if (!src.CreateCompatibleDC(dc))
        return;
    const CRect r(rect);
    const CSize left = BitmapSize(static_cast<HBITMAP>(m_parts[0].m_hObject));
    const CSize middle = BitmapSize(static_cast<HBITMAP>(m_parts[1].m_hObject));
    const CSize right = BitmapSize(static_cast<HBITMAP>(m_parts[2].m_hObject));
    CBitmap* old = src.SelectObject(&m_parts[0]);
    if (m_parts[0].m_hObject)
        dc->StretchBlt(r.left, r.top, left.cx, r.Height(), &src, 0, 0, left.cx, left.cy, SRCCOPY);
    src.SelectObject(&m_parts[2]);
    dc->StretchBlt(r.right - right.cx, r.top, right.cx, r.Height(), &src, 0, 0, right.cx, right.cy, SRCCOPY);
    if (m_parts[1].m_hObject) {
        src.SelectObject(&m_parts[1]);
        // The middle fills what the ends leave: in a rectangle 200 wide with ends of 10 and 15 it
        // starts at 10 and is stretched to 175.
        dc->StretchBlt(r.left + left.cx, r.top, r.Width() - left.cx - right.cx, r.Height(), &src, 0, 0,
                       middle.cx, middle.cy, SRCCOPY);
    }
    src.SelectObject(old);
}
