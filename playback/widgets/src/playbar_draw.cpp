// The time bar's picture: scale band, rows with their sections, the centre line with the current
// time, the hover time and the A-B marks, drawn off-screen at the full content height.
#include "playback/widgets/playbar.h"
#include "playback/widgets/playbarwnd.h"

#include "ui/memdc.h"

#include <algorithm>
#include <cstdlib>

namespace {

void Gradient(CDC* dc, const CRect& r, COLORREF top, COLORREF bottom) {
    // GradientFill takes 16-bit colour channels, so each 8-bit value is shifted up: 25 becomes
    // 6400.
    TRIVERTEX v[2] = {{r.left, r.top, COLOR16(GetRValue(top) << 8), COLOR16(GetGValue(top) << 8),
                       COLOR16(GetBValue(top) << 8), 0},
                      {r.right, r.bottom, COLOR16(GetRValue(bottom) << 8), COLOR16(GetGValue(bottom) << 8),
                       COLOR16(GetBValue(bottom) << 8), 0}};
    GRADIENT_RECT mesh{0, 1};
    // If the gradient fails, a solid fill still covers whatever was there.
    if (!::GradientFill(dc->m_hDC, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V))
        dc->FillSolidRect(&r, RGB(60, 61, 64));
}

CString FormatTime(PbTime t, LPCSTR format) {
    return CTime(static_cast<__time64_t>(t)).Format(format);
}

// The width of the widest "%H:%M" label in the selected font.
int WidestTickLabel(CDC* dc) {
    // In a proportional font digits may differ in width, so each one is tried in all four places.
    // The result depends on the font selected in dc.
    int widest = 0;
    for (char d = '0'; d <= '9'; ++d) {
        const char text[] = {d, d, ':', d, d, 0};
        widest = std::max(widest, int(dc->GetTextExtent(text).cx));
    }
    return widest;
}

} // namespace

IMPLEMENT_DYNAMIC(CPlayBarTimeCtrl_ForOrbis, CPlayBarTimeCtrl_Base)

CPlayBarTimeCtrl_ForOrbis::CPlayBarTimeCtrl_ForOrbis() {
    m_nScrollOffset = 0;
}

CPlayBarTimeCtrl_ForOrbis::~CPlayBarTimeCtrl_ForOrbis() = default;

BOOL CPlayBarTimeCtrl_ForOrbis::CreateGdiObjects() {
    m_headerFont.CreateFont(14, 5, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_rowFont.CreateFont(13, 5, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_markFont.CreateFont(30, 10, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    // DrawPicture picks these by index: 0 for the frame, scale ticks and label border, 1 for the
    // current time, 2 for the division lines, 3 for the A-B marks and 4 for the borders of the
    // selected row.
    m_pens[0].CreatePen(PS_SOLID, 1, RGB(48, 48, 48));
    m_pens[1].CreatePen(PS_SOLID, 1, RGB(235, 192, 0));
    m_pens[2].CreatePen(PS_SOLID, 1, RGB(78, 78, 78));
    m_pens[3].CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    m_pens[4].CreatePen(PS_SOLID, 2, RGB(160, 250, 194));
    m_brush.CreateSolidBrush(RGB(60, 61, 64));
    return TRUE;
}

int CPlayBarTimeCtrl_ForOrbis::SelectRow(LONG rowId) {
    // The id is not checked; one that matches no row leaves nothing highlighted.
    m_nSelectedRow = rowId;
    if (m_hWnd)
        Invalidate(FALSE);
    return 1;
}

void CPlayBarTimeCtrl_ForOrbis::ClearRepeatMarks() {
    // Only the flags are cleared; the marked times keep their values.
    m_bMarkA = m_bMarkB = FALSE;
    if (m_hWnd)
        Invalidate(FALSE);
}

// Brings a row to the top of the scrolled area as far as the content allows; an unknown id changes
// nothing.
void CPlayBarTimeCtrl_ForOrbis::ScrollToRow(LONG rowId) {
    int index = -1;
    {
        std::lock_guard<std::mutex> guard(m_rowLock);
        for (int i = 0; i < static_cast<int>(m_rows.size()) && index < 0; ++i)
            if (m_rows[size_t(i)].m_row.m_nRowId == rowId)
                index = i;
    }
    if (index < 0)
        return;
    const int header = Scale().headerHeight;
    int y = index * kPlayBarRowPitch;
    // Keeps 80 pixels of rows in view at the end. With a content height of 400 and a header of 30,
    // a row at 350 is scrolled to 290 only.
    if (m_nContentHeight <= y + 80 + header)
        y = m_nContentHeight - 80 - header;
    if (y < 0)
        y = 0; // a short content has nothing to scroll
    m_nScrollOffset = y;
    // The scroll bar belongs to the parent and is moved along only if that is a CPlayBarCtrlWnd.
    if (auto* owner = dynamic_cast<CPlayBarCtrlWnd*>(GetParent()))
        owner->m_scroll.SetScrollPos(y, TRUE);
    Invalidate(FALSE);
}

void CPlayBarTimeCtrl_ForOrbis::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    // One copy serves the whole paint, so all parts agree even if the time changes meanwhile.
    const PlayBarScale s = Scale();
    // The rows may need more height than the window: the picture grows and the owner refits its
    // scroll bar.
    const int rows = GetRowCount();
    const int needed = s.headerHeight + rows * kPlayBarRowPitch;
    // The height only grows here, and the owner is told only when it does, not at each paint.
    if (m_nContentHeight < needed) {
        m_nContentHeight = needed;
        if (auto* owner = dynamic_cast<CPlayBarCtrlWnd*>(GetParent()))
            owner->UpdateScrollBar();
    }
    // At least the client height, so that the area below a few rows is painted as well.
    const int K = m_nContentHeight > client.Height() ? m_nContentHeight : client.Height();
    CRect picture(0, 0, client.Width(), K);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(dc, picture.Width(), picture.Height()))
        return;
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    DrawPicture(&mem, picture, s);
    {
        CMemDCEX out(dc, client);
        const int H = s.headerHeight;
        out.BitBlt(0, 0, client.Width(), H, &mem, 0, 0, SRCCOPY);
        out.BitBlt(0, H, client.Width(), client.Height() - H, &mem, 0, m_nScrollOffset + H, SRCCOPY);
    }
    // A bitmap cannot be deleted while selected, and this one is destroyed before mem.
    mem.SelectObject(oldBitmap);
}

// Works in picture coordinates, so whatever must keep its place in the window adds
// m_nScrollOffset. Later steps paint over earlier ones: the row bands hide the division lines
// beneath them, and the current-time line comes after the rows so that it crosses them.
void CPlayBarTimeCtrl_ForOrbis::DrawPicture(CDC* dc, const CRect& R, const PlayBarScale& s) {
    const int H = s.headerHeight, L = s.labelWidth, c = s.centre, K = R.Height();
    CPen* oldPen = dc->SelectObject(&m_pens[0]);
    CBrush* oldBrush = dc->SelectObject(&m_brush);
    CFont* oldFont = dc->SelectObject(&m_headerFont);
    dc->Rectangle(&R);
    dc->SelectStockObject(BLACK_BRUSH);
    dc->Rectangle(R.left, R.top, R.right, H);
    dc->SetBkMode(TRANSPARENT);

    // The current time's date and time at the top, centred on the current-time line.
    const CString now = FormatTime(s.cur, "%Y-%m-%d %H:%M:%S");
    const CSize nowSize = dc->GetTextExtent(now);
    // The extra 8 pixels shift the text left of true centre: a width of 110 at centre 600 runs
    // from 537 to 647.
    const CRect nowRect(c - nowSize.cx / 2 - 8, R.top + 2, c - nowSize.cx / 2 - 8 + nowSize.cx,
                        R.top + 2 + nowSize.cy);

    // Ticks from the leftmost one inside the time area; labels only where they fit apart and clear
    // of the current time's text.
    dc->SetTextColor(RGB(128, 128, 128));
    // The width is measured with the header font selected above, the same font that draws the
    // labels.
    for (const PlayBarTick& tick : s.Ticks(WidestTickLabel(dc))) {
        dc->SelectObject(&m_pens[0]);
        dc->MoveTo(tick.x, H - 4);
        dc->LineTo(tick.x, H);
        dc->SelectObject(&m_pens[2]);
        dc->MoveTo(tick.x, H);
        dc->LineTo(tick.x, K);
        // Ticks without a label still get their lines.
        if (!tick.label)
            continue;
        const CString label = FormatTime(tick.time, "%H:%M");
        const CSize size = dc->GetTextExtent(label);
        CRect r(tick.x - size.cx / 2, H - 5 - size.cy, tick.x - size.cx / 2 + size.cx, H - 5);
        // The time text is widened by the label gap on both sides, so a label that would touch it
        // or come too close is dropped.
        CRect apart = nowRect, overlap;
        apart.InflateRect(kPlayBarLabelGap, 0);
        if (overlap.IntersectRect(&r, &apart))
            continue;
        dc->DrawText(label, &r, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);
    }

    // Rows.
    dc->SelectObject(&m_rowFont);
    int y = H;
    const int count = GetRowCount();
    for (int i = 0; i < count; ++i) {
        PlayBarEntry e;
        // A row removed since the count was taken is skipped without moving y, so no gap appears.
        if (!PlayBar_GetElementbyIndex(i, &e))
            continue;
        // One pixel is left free above and below the band; the selected row's border lines are
        // centred there.
        CRect band(R.left, y + 1, R.right, y + kPlayBarRowPitch - 1);
        if (e.m_row.m_nRowId == m_nSelectedRow) {
            Gradient(dc, band, RGB(25, 25, 25), RGB(15, 15, 15));
            dc->SelectObject(&m_pens[4]);
            dc->MoveTo(band.left, band.top - 1);
            dc->LineTo(band.right, band.top - 1);
            dc->MoveTo(band.left, band.bottom + 1);
            dc->LineTo(band.right, band.bottom + 1);
        } else {
            Gradient(dc, band, RGB(10, 10, 10), RGB(0, 0, 0));
        }
        // Painted over the full-width band to form the name column. Sections are clipped to the
        // left edge of the time area, so they do not reach into it.
        CRect label(band.left, band.top + 1, L, band.bottom);
        dc->FillSolidRect(&label, RGB(28, 28, 28));
        dc->SetTextColor(RGB(255, 255, 255));
        CRect text = label;
        text.left += 4;
        dc->DrawText(e.m_row.m_szName, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        for (const PlayBarSection* sec = e.m_pSections; sec; sec = sec->m_pNext) {
            COLORREF colour;
            int x0, x1;
            // A type without a colour or a section out of view is skipped, so the values are used
            // only once both calls have set them. Where sections overlap, the later one in the
            // list shows.
            if (GetTypeColor(sec->m_nRecordType, &colour) &&
                s.SectionToPixels(sec->m_tStart, sec->m_tEnd, &x0, &x1))
                dc->FillSolidRect(x0, band.top, x1 - x0, band.Height(), colour);
        }
        // The list is this loop's own copy, so it is released here for each row.
        FreePlayBarSections(e.m_pSections);
        y += kPlayBarRowPitch;
    }

    // Current time.
    dc->SelectObject(&m_headerFont);
    dc->SelectObject(&m_pens[1]);
    dc->MoveTo(c, R.top);
    dc->LineTo(c, K);
    dc->SetTextColor(RGB(255, 255, 255));
    CRect nowText = nowRect;
    dc->DrawText(now, &nowText, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);

    dc->SelectObject(&m_pens[0]);
    dc->MoveTo(L, H);
    dc->LineTo(L, K);

    // Hover time, flipped to the left of the mouse near the right edge.
    if (m_nHoverX != 0 && m_nHoverX >= s.leftEdge && m_nHoverX <= s.rightEdge) {
        const CString hover = FormatTime(m_tHover, "%H:%M:%S");
        const CSize hs = dc->GetTextExtent(hover);
        // The scroll offset turns the mouse's window position into a picture position.
        const int bottom = m_nScrollOffset + m_mouse.y;
        CRect r(m_nHoverX, bottom - hs.cy, m_nHoverX + hs.cx, bottom);
        // At a width of 1000, a 40-pixel text at 970 would end at 1010, so it moves to 930 to 970.
        if (r.right >= R.right)
            r.OffsetRect(-hs.cx, 0);
        dc->SetTextColor(RGB(255, 128, 0));
        dc->DrawText(hover, &r, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);
    }

    // A-B marks.
    if (m_bMarkA || m_bMarkB) {
        dc->SelectObject(&m_pens[3]);
        dc->SelectObject(&m_markFont);
        dc->SetTextColor(RGB(255, 255, 255));
        // With the offset added, the letters stay 20 pixels below the header however far the rows
        // are scrolled.
        const int top = m_nScrollOffset + H + 20;
        int x0, x1;
        // The stretch from the left edge to the mark is mapped, and its right end x1 is the pixel
        // of the mark; x0 is not needed. A mark outside the visible time is not drawn.
        if (m_bMarkA && m_tMarkA >= s.leftTime && m_tMarkA <= s.rightTime &&
            s.SectionToPixels(s.leftTime, m_tMarkA, &x0, &x1)) {
            m_nMarkAX = x1;
            dc->MoveTo(x1, m_nScrollOffset + H);
            dc->LineTo(x1, K);
            // The A text stands left of its line and the B text right of its own.
            CRect r(x1 - 30, top, x1, top + 40);
            dc->DrawText("A->", -1, &r, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);
        }
        if (m_bMarkB && m_tMarkB >= s.leftTime && m_tMarkB <= s.rightTime &&
            s.SectionToPixels(s.leftTime, m_tMarkB, &x0, &x1)) {
            m_nMarkBX = x1;
            dc->MoveTo(x1, m_nScrollOffset + H);
            dc->LineTo(x1, K);
            CRect r(x1, top, x1 + 30, top + 40);
            dc->DrawText("B", -1, &r, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);
        }
    }
    // The fonts, pens and brush are members used again for the next paint, so none may stay
    // selected in a DC that is about to go.
    dc->SelectObject(oldFont);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}
