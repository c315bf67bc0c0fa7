// The big picture view and the filmstrip pane.
#include "pixolet/pixolet.h"

#include <algorithm>

namespace {

// A picture that cannot be shown: a grey panel with the reason.
void PaintPlaceholder(CDC* dc, const CRect& area, const std::string& why) {
    // The fill comes first because the frame and the text are drawn over it. DT_VCENTER works only
    // together with DT_SINGLELINE, so a long reason stays on one line and is cut with an ellipsis.
    dc->FillSolidRect(&area, RGB(0x50, 0x50, 0x50));
    CRect inner = area;
    inner.DeflateRect(8, 8);
    CBrush frame(RGB(0x90, 0x90, 0x90));
    dc->FrameRect(&inner, &frame);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0xF0, 0xF0, 0xF0));
    dc->DrawText(why.c_str(), &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// Summing both edges makes this work for a rectangle away from the origin: left 100, right 400 and
// a 200 wide picture give x = 150. A picture larger than the view would start at a negative place,
// so the result never goes below 2.
CPoint Centred(const CRect& view, int w, int h) {
    int x = (view.left + view.right - w) / 2;
    int y = (view.top + view.bottom - h) / 2;
    return CPoint(x <= 2 ? 2 : x, y <= 2 ? 2 : y);
}

} // namespace

// ---- CThumbnailPrevDlg -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CThumbnailPrevDlg, CDlgUI)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_CTLCOLOR()
ON_STN_DBLCLK(IDC_BIG_PICTURE, OnPictureDoubleClick)
END_MESSAGE_MAP()

CThumbnailPrevDlg::CThumbnailPrevDlg(CPixolet* main) : CDlgUI(IDD_BIGVIEW, main), m_main(main) {
    m_bBoxFrame = TRUE;
    m_brush.CreateSolidBrush(RGB(0xB9, 0xB9, 0xBA));
}

CThumbnailPrevDlg::~CThumbnailPrevDlg() {
    // The dialog owns the memory DC that LoadFitted returned last. Earlier ones were deleted when
    // LoadPicture replaced them.
    if (m_memDC != nullptr)
        DeleteDC(m_memDC);
}

BOOL CThumbnailPrevDlg::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_static.SubclassDlgItem(IDC_BIG_PICTURE, this);
    m_static.Attach(this, m_main);
    m_hScroll.SubclassDlgItem(IDC_BIG_HSCROLL, this);
    m_vScroll.SubclassDlgItem(IDC_BIG_VSCROLL, this);
    // OnSize does nothing until this is set, since a size message can arrive during creation,
    // before the child controls are attached.
    m_bInitialised = TRUE;
    LayoutControls();
    // A client rectangle starts at 0,0, and the control sits at the dialog's own 0,0, so OnPaint
    // can use it directly as dialog coordinates. Moving the control would call for a conversion
    // like the one in CSlideViewDlg::LayoutPicture.
    m_static.GetClientRect(&m_viewRect);
    return TRUE;
}

void CThumbnailPrevDlg::LayoutControls() {
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const int H = client.Height();
    // Both bars are 17 thick and leave the corner free; the picture ends one pixel before them. A
    // 417 x 317 client gives a bar 400 wide at y = 300 and a 399 x 299 picture.
    m_hScroll.MoveWindow(0, H - 17, W - 17, 17);
    m_vScroll.MoveWindow(W - 17, 0, 17, H - 17);
    m_static.MoveWindow(0, 0, W - 18, H - 18);
}

void CThumbnailPrevDlg::OnSize(UINT type, int cx, int cy) {
    CDlgUI::OnSize(type, cx, cy);
    if (!m_bInitialised)
        return;
    LayoutControls();
    m_static.GetClientRect(&m_viewRect);
    if (m_bActive)
        ShowPicture(m_main->m_zoomFactor);
    m_static.Invalidate();
}

void CThumbnailPrevDlg::ShowPicture(float zoom) {
    const int current = m_main->m_current;
    if (current < 0)
        return;
    const std::string path = m_main->PicturePath(current);
    const DWORD type = m_main->PictureType(current);
    const std::string copy = m_main->WorkingCopy();
    m_error.clear();
    // With edits pending the working copy is shown as it stands. Otherwise it is written anew from
    // the picture file, which drops earlier edits.
    if (!m_main->m_bEditsPending) {
        CxImage picture;
        // A picture that cannot be read leaves no working copy behind: the view shows why, not the
        // previous picture.
        if (!picture.Load(path.c_str(), type) || (!copy.empty() && !picture.Save(copy.c_str(), type))) {
            // The library's own reason goes to the log; the operator reads the viewer's text.
            CPixolet::Report("cannot open %s: %s", path.c_str(), picture.GetLastError());
            if (!copy.empty())
                DeleteFile(copy.c_str());
            CString text;
            text.Format(LoadText(IDS_CANNOT_OPEN), path.c_str());
            // This has to be set before LoadPicture, which puts the library's reason into m_error
            // only when that is still empty.
            m_error = static_cast<LPCSTR>(text);
        }
    }
    // Without a working copy (no private folder) the picture file itself is shown.
    LoadPicture(copy.empty() ? path.c_str() : copy.c_str(), type, zoom);
    // The size in the status bar is the shown picture's: a turn swaps it, a zoom that drops the
    // edits gives the file's back.
    if (m_error.empty() && m_main->CountSelected(nullptr) < 2)
        m_main->ShowPictureSize(copy.empty() ? path : copy, type);
    // The flag covers one call: the next ShowPicture starts from the picture file again unless an
    // edit sets it once more.
    m_main->m_bEditsPending = FALSE;
    CPixolet::Report("big view %s zoom %d, %d x %d drawn%s%s", path.c_str(), m_main->m_zoomStep,
                     m_picture.GetWidth(), m_picture.GetHeight(), m_error.empty() ? "" : "; ",
                     m_error.c_str());
    m_main->EnableEditButtons();
    const int n = m_main->m_list.GetItemCount();
    m_main->EnableButton(IDC_PREVIOUS, n > 1 && current > 0);
    m_main->EnableButton(IDC_NEXT, n > 1 && current < n - 1);
    // Zoom steps run from -6 to 6, and the button for a direction goes grey at its end.
    m_main->EnableButton(IDC_ZOOM_IN, m_main->m_zoomStep != 6);
    m_main->EnableButton(IDC_ZOOM_OUT, m_main->m_zoomStep != -6);
}

void CThumbnailPrevDlg::LoadPicture(LPCSTR path, DWORD type, float zoom) {
    m_bLoaded = TRUE;
    CClientDC dc(this);
    // The assignment below overwrites the handle, so the previous picture's DC would leak if it
    // were not deleted here.
    if (m_memDC != nullptr)
        DeleteDC(m_memDC);
    m_memDC = m_picture.LoadFitted(dc.GetSafeHdc(), path, type, m_viewRect, zoom);
    if (m_error.empty() && !m_picture.GetLastError().empty() && m_picture.GetWidth() == 0)
        m_error = m_picture.GetLastError();
    // Both offsets start at zero, so an axis on which the picture fits keeps 0 and is copied from
    // its edge.
    m_nHPos = m_nVPos = 0;
    const int step = m_main->m_zoomStep;
    // The zoom step picks how far into the excess the view starts, in eighths; steps below 2,
    // negative ones included, count as 1. With an excess of 400, step 1 starts at 50, step 4 at
    // 200 and step 6 at 300.
    const int k = step >= 2 && step <= 6 ? step : 1;
    struct Axis {
        int drawn, view;
        CScrollBar* bar;
        BOOL* on;
        int* pos;
    } axes[2] = {{m_picture.GetWidth(), m_viewRect.Width(), &m_hScroll, &m_bHScroll, &m_nHPos},
                 {m_picture.GetHeight(), m_viewRect.Height(), &m_vScroll, &m_bVScroll, &m_nVPos}};
    for (Axis& a : axes) {
        if (a.drawn > a.view) {
            const int excess = a.drawn - a.view;
            *a.on = TRUE;
            a.bar->EnableWindow(TRUE);
            a.bar->ShowWindow(SW_SHOW);
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            si.nMin = 0;
            // The scroll position is the pixel offset into the drawn picture. A picture 900 wide
            // in a view of 500 has offsets 0 to 400, and with a page of 0 the bar can reach the
            // full 400.
            si.nMax = excess;
            si.nPage = 0;
            si.nPos = excess * k / 8;
            a.bar->SetScrollInfo(&si, TRUE);
            *a.pos = si.nPos;
        } else {
            *a.on = FALSE;
            a.bar->EnableWindow(FALSE);
        }
    }
    // One pixel more on the right and at the bottom also repaints the gap between the picture and
    // the bars.
    CRect r = m_viewRect;
    r.right += 1;
    r.bottom += 1;
    InvalidateRect(&r, TRUE);
    if (!m_error.empty())
        m_main->SetStatus(0, m_error.c_str());
}

void CThumbnailPrevDlg::OnPaint() {
    CPaintDC dc(this);
    // Until LoadPicture has run since the last hide, the area is plain black.
    if (!m_bLoaded) {
        dc.FillSolidRect(&m_viewRect, RGB(0, 0, 0));
        return;
    }
    dc.FillSolidRect(&m_viewRect, RGB(0xB9, 0xB9, 0xBA));
    if (m_picture.GetWidth() == 0 || m_memDC == nullptr) {
        PaintPlaceholder(&dc, m_viewRect, m_error);
        return;
    }
    const CPoint at = Centred(m_viewRect, m_picture.GetWidth(), m_picture.GetHeight());
    // Never more than the drawn picture is copied. As the offset stays within the excess, the
    // source stays inside the bitmap: offset 400 plus width 500 ends at 900.
    const int w = std::min(m_viewRect.Width(), m_picture.GetWidth());
    const int h = std::min(m_viewRect.Height(), m_picture.GetHeight());
    ::BitBlt(dc.GetSafeHdc(), at.x, at.y, w, h, m_memDC, m_nHPos, m_nVPos, SRCCOPY);
}

void CThumbnailPrevDlg::OnShowWindow(BOOL show, UINT status) {
    CDlgUI::OnShowWindow(show, status);
    if (show)
        return;
    // Hiding the view ends its zoom, so the next opening starts at step 0, and OnSize stops
    // reloading the picture while it is hidden.
    m_bLoaded = FALSE;
    m_bActive = FALSE;
    m_main->m_zoomStep = 0;
    m_main->m_zoomFactor = 1.0f;
    m_main->ResetButtons();
}

// Serves both bars: position points to m_nHPos or m_nVPos, which OnPaint reads as the copy offset.
// The limits come from the bar, where LoadPicture put them.
void CThumbnailPrevDlg::Scroll(CScrollBar* bar, int* position, UINT code, UINT pos) {
    int minimum = 0, maximum = 0;
    bar->GetScrollRange(&minimum, &maximum);
    switch (code) {
    case SB_LINELEFT:
        if (*position > minimum)
            --*position;
        break;
    case SB_LINERIGHT:
        if (*position < maximum)
            ++*position;
        break;
    case SB_THUMBTRACK:
        *position = int(pos);
        break;
    case SB_LEFT:
        *position = 0;
        break;
    case SB_RIGHT:
        *position = maximum;
        break;
    // Other codes, such as the page steps and SB_ENDSCROLL, leave the offset alone and skip the
    // repaint.
    default:
        return;
    }
    bar->SetScrollPos(*position, TRUE);
    CRect r = m_viewRect;
    r.right += 1;
    r.bottom += 1;
    // No erase is asked for, because OnPaint fills the whole view itself.
    InvalidateRect(&r, FALSE);
}

void CThumbnailPrevDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // The bar is null when the message comes from a window's own scroll bar instead of a control.
    if (bar != nullptr && bar->m_hWnd == m_hScroll.m_hWnd)
        Scroll(&m_hScroll, &m_nHPos, code, pos);
}

void CThumbnailPrevDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (bar != nullptr && bar->m_hWnd == m_vScroll.m_hWnd)
        Scroll(&m_vScroll, &m_nVPos, code, pos);
}

HBRUSH CThumbnailPrevDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    CDlgUI::OnCtlColor(dc, wnd, kind);
    // The base class's brush is replaced by one in the grey that OnPaint uses. It remains the
    // dialog's property and must live as long as its controls are painted.
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CThumbnailPrevDlg::PanEnded() {
    CPixolet::Report("view offset %d %d", m_nHPos, m_nVPos);
}

void CThumbnailPrevDlg::OnPictureDoubleClick() {
    m_main->SetPaneMode(m_main->m_bReturnToList ? 1 : 3);
    // Deleting the copy discards edits that were not saved; without a private folder there is no
    // copy to delete.
    if (m_main->CanEdit())
        DeleteFile(m_main->WorkingCopy().c_str());
}

// ---- CSlideViewDlg ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSlideViewDlg, CDlgUI)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_CTLCOLOR()
ON_STN_DBLCLK(IDC_FILM_PICTURE, OnPictureDoubleClick)
END_MESSAGE_MAP()

CSlideViewDlg::CSlideViewDlg(CPixolet* main) : CDlgUI(IDD_FILMSTRIP, main), m_main(main) {
    m_bBoxFrame = TRUE;
    m_brush.CreateSolidBrush(RGB(0xB9, 0xB9, 0xBA));
}

CSlideViewDlg::~CSlideViewDlg() {
    if (m_memDC != nullptr)
        DeleteDC(m_memDC);
}

BOOL CSlideViewDlg::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_static.SubclassDlgItem(IDC_FILM_PICTURE, this);
    m_static.Attach(this, m_main);
    m_bInitialised = TRUE;
    LayoutPicture();
    return TRUE;
}

void CSlideViewDlg::LayoutPicture() {
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const int H = client.Height();
    // A fifth of the width stays free on each side: a 500 x 300 client puts the picture at 100,40
    // with a size of 300 x 250.
    m_static.MoveWindow(W / 5, 40, 3 * W / 5, 5 * H / 6);
    // The control is not at the dialog's origin, so its place is taken in screen coordinates and
    // converted for use in OnPaint.
    m_static.GetWindowRect(&m_pictureRect);
    ScreenToClient(&m_pictureRect);
}

void CSlideViewDlg::OnSize(UINT type, int cx, int cy) {
    CDlgUI::OnSize(type, cx, cy);
    if (!m_bInitialised)
        return;
    LayoutPicture();
    // ShowPicture falls back to item 0, which needs at least one record.
    if (!m_main->m_records.empty() && m_bActive)
        ShowPicture(1.0f);
}

void CSlideViewDlg::ShowPicture(float zoom) {
    // With no current picture the first one is shown. The picture file is read directly, so edits
    // in the big view's working copy do not appear here.
    const int item = m_main->m_current >= 0 ? m_main->m_current : 0;
    const std::string path = m_main->PicturePath(item);
    m_main->DisplayFileInfo();
    LoadPicture(path.c_str(), m_main->PictureType(item), zoom);
}

void CSlideViewDlg::LoadPicture(LPCSTR path, DWORD type, float zoom) {
    m_bLoaded = TRUE;
    CClientDC dc(this);
    if (m_memDC != nullptr)
        DeleteDC(m_memDC);
    // There are no scroll bars or offsets here; the picture is fitted to the rectangle and centred
    // by OnPaint.
    m_memDC = m_picture.LoadFitted(dc.GetSafeHdc(), path, type, m_pictureRect, zoom);
    InvalidateRect(&m_pictureRect, TRUE);
}

void CSlideViewDlg::OnPaint() {
    CPaintDC dc(this);
    if (!m_bLoaded) {
        dc.FillSolidRect(&m_pictureRect, RGB(255, 255, 255));
        return;
    }
    if (m_picture.GetWidth() == 0 || m_memDC == nullptr) {
        // Here the library's own reason is shown, unlike in the big view, which prefers the
        // viewer's text.
        PaintPlaceholder(&dc, m_pictureRect, m_picture.GetLastError());
        return;
    }
    const CPoint at = Centred(m_pictureRect, m_picture.GetWidth(), m_picture.GetHeight());
    ::BitBlt(dc.GetSafeHdc(), at.x, at.y, std::min(m_pictureRect.Width(), m_picture.GetWidth()),
             std::min(m_pictureRect.Height(), m_picture.GetHeight()), m_memDC, 0, 0, SRCCOPY);
}

void CSlideViewDlg::OnShowWindow(BOOL show, UINT status) {
    CDlgUI::OnShowWindow(show, status);
    if (!show) {
        m_bLoaded = FALSE;
        m_bActive = FALSE;
    }
}

HBRUSH CSlideViewDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    CDlgUI::OnCtlColor(dc, wnd, kind);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CSlideViewDlg::OnPictureDoubleClick() {
    // An index of -1 means no current picture, and the big view's ShowPicture would return without
    // loading one.
    if (m_main->m_current != -1)
        m_main->SetPaneMode(2);
}
