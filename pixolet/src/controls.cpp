/*
 * Supplies the working parts of the viewer's window: bitmap loading and editing, dragging a zoomed
 * picture, list sorting, the progress bar, the message boxes, the folder tree and printing. The
 * controls know little of the main window: the pan control talks to its pane through the
 * CPicturePane interface, and the tree posts a message to the window given to Initialise. Picture
 * edits work on the fitted bitmap held in memory, not on the file. The tree reads the disk one
 * level at a time as items open, and its path search depends on that filling.
 */
#include "pixolet/controls.h"

#include "pixolet/resource.h"
#include "sdk/picture/ximage.h"

#include "platform/gui/shellapi.h"
#include "platform/gui/print.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Tries the current resource handle first, which may be a language DLL, then the program itself,
// so a language DLL need not carry each bitmap. The caller must delete the returned handle.
HBITMAP LoadViewerBitmap(UINT id) {
    HBITMAP bitmap = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
    return bitmap != nullptr ? bitmap : ::LoadBitmap(::GetModuleHandle(nullptr), MAKEINTRESOURCE(id));
}

// An empty folder stays empty, and CShellFolderTree::Search relies on that to recognise the My
// Computer item.
std::string WithSlash(std::string folder) {
    // A folder written with slashes (one given on the command line) keeps that style, so the
    // paths shown to the operator use one separator.
    const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += slashes ? '/' : '\\';
    return folder;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return WithSlash(folder) + name;
}

// ---- CPicBitmap -----------------------------------------------------------------------------------

CPicBitmap::CPicBitmap() {
    m_rect = {0, 0, 0, 0};
}

// Shrinks a picture to fit the rectangle with its proportions kept, but never enlarges it before
// the zoom is applied. A 4000x3000 picture in 800x500 has ratio 0.75 against 0.625, so the height
// becomes 500 and the width 666; zoom 2 then gives 1332x1000. A 100x100 picture in the same
// rectangle stays 100x100 at zoom 1.
CSize CPicBitmap::FitSize(int w, int h, int rw, int rh, float zoom) {
    int width = w;
    int height = h;
    if (w > rw || h > rh) {
        const float rectRatio = float(rh) / float(rw);
        const float ratio = float(h) / float(w);
        if (ratio > rectRatio) {
            height = rh;
            width = int(double(rh) / double(ratio));
        } else {
            width = rw;
            height = int(float(rw) * ratio);
        }
    }
    return CSize(int(float(width) * zoom), int(float(height) * zoom));
}

// Decodes the file, scales it into a new m_bitmap and returns a memory DC with that bitmap
// selected; the caller owns the DC. A failed load still returns a DC and leaves its reason in
// m_error, so the caller must look there and not at the return value.
HDC CPicBitmap::LoadFitted(HDC reference, LPCSTR path, DWORD type, const RECT& fit, float zoom) {
    if (m_bitmap != nullptr) {
        DeleteObject(m_bitmap);
        m_bitmap = nullptr;
    }
    HDC memory = CreateCompatibleDC(reference);
    CxImage picture;
    m_error.clear();
    if (!picture.Load(path, type)) {
        CString text;
        text.LoadString(IDS_LOAD_PICTURE_ERROR);
        m_error = static_cast<LPCSTR>(text);
    }
    const int w = int(picture.GetWidth());
    const int h = int(picture.GetHeight());
    CSize size(0, 0);
    // FitSize divides by the picture's width, so a picture without a size skips it and keeps 0x0.
    if (w > 0 && h > 0)
        size = FitSize(w, h, fit.right - fit.left, fit.bottom - fit.top, zoom);
    m_width = std::max(0, int(size.cx));
    m_height = std::max(0, int(size.cy));
    // The bitmap is at least 1x1 so that the DC has something to select, while m_width and
    // m_height may stay 0, which makes Transform refuse the picture.
    m_bitmap = CreateCompatibleBitmap(reference, std::max(1, m_width), std::max(1, m_height));
    SelectObject(memory, m_bitmap);
    if (m_width > 0 && m_height > 0)
        picture.Stretch(memory, 0, 0, m_width, m_height, SRCCOPY);
    return memory;
}

// Runs one edit over the whole bitmap: the pixels are copied out, changed by the functor and
// written back. The functor gets the untouched pixels and a copy to edit, so it can read
// neighbours that it has already changed in the output. The area only chooses what is repainted;
// it does not limit the edit.
template <typename F> BOOL CPicBitmap::Transform(HDC dc, const RECT& area, F pixel) {
    if (m_bitmap == nullptr || m_width <= 0 || m_height <= 0)
        return FALSE;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a row is exactly width * 4 bytes with no padding, so the edits can walk the
    // buffer in steps of 4. A positive biHeight puts the bottom row first.
    info.bmiHeader.biSizeImage = DWORD(m_width) * 4 * DWORD(m_height);
    std::vector<BYTE> in(info.bmiHeader.biSizeImage);
    const int rows = GetDIBits(dc, m_bitmap, 0, UINT(m_height), in.data(), &info, DIB_RGB_COLORS);
    std::vector<BYTE> out(in);
    pixel(in, out);
    // Only as many rows as were read are written back, so a failed read writes none.
    SetDIBits(dc, m_bitmap, 0, UINT(std::max(rows, 0)), out.data(), &info, DIB_RGB_COLORS);
    RECT r = {area.left, area.top, area.right + 16, area.bottom + 16};
    return InvalidateRect(GetActiveWindow(), &r, FALSE);
}

namespace {
BYTE Clamp(int v) {
    return BYTE(std::clamp(v, 0, 255));
}
} // namespace

// Bytes lie in the order blue, green, red, unused. Results are clamped, so an offset cannot always
// be undone by its opposite: red 230 plus 40 stops at 255, and minus 40 then gives 215.
BOOL CPicBitmap::OffsetColor(HDC dc, const RECT& area, int red, int green, int blue) {
    return Transform(dc, area, [&](const std::vector<BYTE>&, std::vector<BYTE>& px) {
        for (size_t p = 0; p + 3 < px.size(); p += 4) {
            px[p] = Clamp(px[p] + blue);
            px[p + 1] = Clamp(px[p + 1] + green);
            px[p + 2] = Clamp(px[p + 2] + red);
            px[p + 3] = 0;
        }
    });
}

// Scales each channel's distance from the middle value 128. With percent 120, 200 becomes 120 * 72
// / 100 + 128 = 214 and 50 becomes 35; 100 changes nothing and 0 turns the whole picture to flat
// grey 128.
BOOL CPicBitmap::AdjustContrast(HDC dc, const RECT& area, int percent) {
    return Transform(dc, area, [&](const std::vector<BYTE>&, std::vector<BYTE>& px) {
        for (size_t p = 0; p + 3 < px.size(); p += 4) {
            for (int c = 0; c < 3; ++c)
                px[p + c] = Clamp(percent * (px[p + c] - 128) / 100 + 128);
            px[p + 3] = 0;
        }
    });
}

// Uses the plain average of the three channels, without weights for brightness: 30, 60 and 90 all
// become 60.
BOOL CPicBitmap::ToGray(HDC dc, const RECT& area) {
    return Transform(dc, area, [&](const std::vector<BYTE>&, std::vector<BYTE>& px) {
        for (size_t p = 0; p + 3 < px.size(); p += 4) {
            const BYTE g = BYTE((px[p] + px[p + 1] + px[p + 2]) / 3);
            px[p] = px[p + 1] = px[p + 2] = g;
            px[p + 3] = 0;
        }
    });
}

// Needs no clamp, as 255 minus a byte stays within a byte. Applying it twice restores the colours.
BOOL CPicBitmap::Invert(HDC dc, const RECT& area) {
    return Transform(dc, area, [&](const std::vector<BYTE>&, std::vector<BYTE>& px) {
        for (size_t p = 0; p + 3 < px.size(); p += 4) {
            for (int c = 0; c < 3; ++c)
                px[p + c] = BYTE(255 - px[p + c]);
            px[p + 3] = 0;
        }
    });
}

// Computes each channel from the pixel itself and four others, passed in this order: the pixel,
// the one a row earlier in memory, the next one, the one a row later and the previous one. Values
// come from the untouched input; reading the output would let finished pixels feed into later
// ones.
template <typename F> BOOL CPicBitmap::Neighbourhood(HDC dc, const RECT& area, F rule) {
    const size_t row = size_t(m_width) * 4;
    const size_t lastRow = size_t(std::max(m_height - 1, 0)) * row;
    return Transform(dc, area, [&](const std::vector<BYTE>& in, std::vector<BYTE>& out) {
        // These bounds keep p - row and p + row inside the buffer, so the first and last rows are
        // left as they are. A picture one row high gives lastRow 0 and is not changed.
        for (size_t p = row + 4; p < lastRow; p += 4) {
            for (int c = 0; c < 3; ++c)
                out[p + c] =
                    Clamp(rule(in[p + c], in[p - row + c], in[p + 4 + c], in[p + row + c], in[p - 4 + c]));
            out[p + 3] = 0;
        }
    });
}

// Averages the five values: a pixel of 100 among four of 50 becomes 300 / 5 = 60.
BOOL CPicBitmap::Soften(HDC dc, const RECT& area) {
    return Neighbourhood(dc, area, [](int c, int a, int r, int b, int l) { return (c + a + r + b + l) / 5; });
}

// Pushes a pixel away from its neighbours: 100 among four of 50 gives 500 - 200 = 300, clamped to
// 255. An even area keeps its value, since 5 * c minus four times c is c.
BOOL CPicBitmap::Sharpen(HDC dc, const RECT& area) {
    return Neighbourhood(dc, area, [](int c, int a, int r, int b, int l) { return 5 * c - a - r - b - l; });
}

// ---- CPanStatic ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPanStatic, CStatic)
ON_WM_PAINT()
ON_WM_CTLCOLOR_REFLECT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CPanStatic::CPanStatic() {
    m_open = ::LoadCursor(nullptr, IDC_HAND);
    m_grab = ::LoadCursor(nullptr, IDC_SIZEALL);
}

// Paints nothing itself. It uses the paint message as the cue to have the owner load its picture,
// once the list has items and the owner has none loaded yet.
void CPanStatic::OnPaint() {
    // Without BeginPaint the update region must be cleared by hand, or WM_PAINT would keep coming.
    ValidateRect(nullptr);
    if (m_owner == nullptr || m_main == nullptr)
        return;
    // The picture list: the dialog's item, or the list inside the scroll frame that took its place.
    CWnd* list = m_main->GetDlgItem(IDC_PICTURE_LIST);
    if (auto* frame = dynamic_cast<CSkinScrollWnd*>(list))
        list = CWnd::FromHandle(frame->m_hWrapped);
    const int count = list != nullptr ? int(list->SendMessage(LVM_GETITEMCOUNT, 0, 0)) : 0;
    if (count >= 1 && !m_owner->IsLoaded())
        m_owner->ShowPicture(1.0f);
}

// The brush is made on first use and kept in m_white, because the system goes on using the
// returned handle after this call.
HBRUSH CPanStatic::CtlColor(CDC* dc, UINT) {
    if (m_white.GetSafeHandle() == nullptr)
        m_white.CreateSolidBrush(RGB(255, 255, 255));
    return static_cast<HBRUSH>(m_white.GetSafeHandle());
}

void CPanStatic::OnLButtonDown(UINT flags, CPoint p) {
    m_last = p;
    // The capture keeps moves and the button release coming here when the pointer leaves the
    // control during a drag.
    SetCapture();
    m_dragging = TRUE;
    CStatic::OnLButtonDown(flags, p);
}

// Tells the owner that the pan is over, but only if a drag began here; m_dragging is therefore
// cleared after the test.
void CPanStatic::OnLButtonUp(UINT flags, CPoint p) {
    ReleaseCapture();
    if (m_dragging && m_owner != nullptr)
        m_owner->PanEnded();
    m_dragging = FALSE;
    CStatic::OnLButtonUp(flags, p);
}

void CPanStatic::OnLButtonDblClk(UINT flags, CPoint p) {
    // The owner leaves the big view or opens it (its own handler).
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), STN_DBLCLK), LPARAM(m_hWnd));
}

// While dragging, moves the scroll bars and the owner's offsets against the pointer, then repaints
// the picture area. Bars that are not in use are skipped, so a picture that overflows one way pans
// only that way.
void CPanStatic::OnMouseMove(UINT flags, CPoint p) {
    if (m_owner != nullptr && m_dragging) {
        ::SetCursor(m_grab);
        const int delta[2] = {p.x - m_last.x, p.y - m_last.y};
        for (int bar : {SB_HORZ, SB_VERT}) {
            CScrollBar* sb = m_owner->PaneScrollBar(bar);
            if (!m_owner->Scrolling(bar) || sb == nullptr)
                continue;
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_ALL;
            sb->GetScrollInfo(&si, SIF_ALL);
            // The picture follows the hand, so the position falls as the pointer moves right or
            // down: from 100, a move of 30 to the right gives 70.
            int position = si.nPos - delta[bar == SB_HORZ ? 0 : 1];
            if (position > si.nMax)
                position = si.nMax;
            if (position < si.nMin)
                position = si.nMin;
            m_owner->SetOffset(bar, position);
            sb->SetScrollPos(position, TRUE);
        }
        // The reference point moves on even when the position was held at a limit, so turning back
        // at the edge scrolls at once.
        m_last = p;
        CRect r = m_owner->PictureRect();
        m_owner->PaneWnd()->InvalidateRect(&r, FALSE);
    } else if (m_owner != nullptr && (m_owner->Scrolling(SB_HORZ) || m_owner->Scrolling(SB_VERT))) {
        ::SetCursor(m_open);
    }
    CStatic::OnMouseMove(flags, p);
}

BOOL CPanStatic::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (m_dragging) {
        ::SetCursor(m_open);
        return TRUE;
    }
    return CStatic::OnSetCursor(wnd, hit, message);
}

// ---- CSortListCtrl ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSortListCtrl, CListCtrl)
ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, OnColumnClick)
END_MESSAGE_MAP()

int CALLBACK CSortListCtrl::Compare(LPARAM a, LPARAM b, LPARAM self) {
    auto* list = reinterpret_cast<CSortListCtrl*>(self);
    auto text = [list](LPARAM data) {
        LVFINDINFO find{};
        find.flags = LVFI_PARAM;
        find.lParam = data;
        const int item = list->FindItem(&find, -1);
        return item < 0 ? CString() : list->GetItemText(item, list->m_sortColumn);
    };
    const int r = std::strcmp(static_cast<LPCSTR>(text(a)), static_cast<LPCSTR>(text(b)));
    return list->m_ascending ? r : -r;
}

// Sorting the current column again reverses the order; another column starts ascending. Both
// fields must be set before the sort message, because Compare reads them through the list pointer
// passed as its last argument.
void CSortListCtrl::SortByColumn(int column) {
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (column == m_sortColumn) {
        m_ascending = !m_ascending;
    } else {
        m_ascending = TRUE;
        m_sortColumn = column;
    }
    SendMessage(LVM_SORTITEMS, WPARAM(this), LPARAM(&CSortListCtrl::Compare));
    ::SetCursor(old);
}

BOOL CSortListCtrl::OnColumnClick(NMHDR* nm, LRESULT* result) {
    SortByColumn(reinterpret_cast<NMLISTVIEW*>(nm)->iSubItem);
    *result = 0;
    // FALSE lets the parent see the click as well.
    return FALSE;
}

// Turns thumb dragging into LVM_SCROLL, which takes a distance in pixels where the message carries
// a scroll position. Other messages go to the base class.
LRESULT CSortListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == WM_VSCROLL || message == WM_HSCROLL) &&
        (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION)) {
        SCROLLINFO h{}, v{};
        h.cbSize = v.cbSize = sizeof(SCROLLINFO);
        h.fMask = v.fMask = SIF_ALL;
        ::GetScrollInfo(m_hWnd, SB_HORZ, &h);
        ::GetScrollInfo(m_hWnd, SB_VERT, &v);
        CRect client;
        GetClientRect(&client);
        const unsigned cw = unsigned(client.Width());
        const unsigned ch = unsigned(client.Height());
        const int ph = int(h.nPage == 0 ? cw : unsigned(h.nMax + 1) * cw / h.nPage);
        // Estimates the full content height in pixels from the share that is visible. With nMax
        // 99, nPage 20 and a client 400 high it is 100 * 400 / 20 = 2000, so dragging from
        // position 10 to 30 scrolls 20 * 2000 / 100 = 400 pixels. A page of 0 falls back to the
        // client size to avoid dividing by zero.
        const int pv = int(v.nPage == 0 ? ch : unsigned(v.nMax + 1) * ch / v.nPage);
        const int track = int(short(HIWORD(wParam)));
        int dx = 0, dy = 0;
        if (message == WM_VSCROLL)
            dy = (track - v.nPos) * pv / (v.nMax + 1);
        else
            dx = (track - h.nPos) * ph / (h.nMax + 1);
        SendMessage(LVM_SCROLL, WPARAM(dx), LPARAM(dy));
        // The base class must not see the message too, or the list would scroll a second time.
        return 0;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}

// ---- CLoadProgressCtrl -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLoadProgressCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
END_MESSAGE_MAP()

int CLoadProgressCtrl::SetPos(int position) {
    if (m_hWnd == nullptr)
        return -1;
    const int old = m_pos;
    m_pos = position;
    CRect client;
    GetClientRect(&client);
    const int width = client.Width() * (m_pos - m_lower) / (m_upper - m_lower);
    // Repaints only when the bar grows or shrinks by a pixel, so a long load costs few paints: in
    // a bar 200 wide with range 0 to 1000, positions 5 to 9 all give width 1. UpdateWindow then
    // paints at once, without waiting for the message queue to empty.
    if (width != m_lastWidth) {
        m_lastWidth = width;
        Invalidate(TRUE);
        UpdateWindow();
    }
    return old;
}

void CLoadProgressCtrl::SetBarText(LPCSTR text) {
    if (m_text != text) {
        m_text = text;
        Invalidate();
    }
}

// A text set by SetBarText wins; while it is empty the label is the loading string with the
// percentage, rounded down, so 2 of 3 shows (66%).
CString CLoadProgressCtrl::BarText() const {
    if (!m_text.IsEmpty())
        return m_text;
    CString loading;
    loading.LoadString(IDS_LOADING);
    const double fraction = double(m_pos - m_lower) / double(m_upper - m_lower);
    CString text;
    text.Format("%s(%d%%)", static_cast<LPCSTR>(loading), int(fraction * 100));
    return text;
}

// OnPaint covers the whole client area, so erasing first would only add flicker.
BOOL CLoadProgressCtrl::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CLoadProgressCtrl::OnSize(UINT type, int cx, int cy) {
    CStatic::OnSize(type, cx, cy);
    // Forgetting the drawn width makes the next SetPos repaint even if the new width happens to
    // equal the old one.
    m_lastWidth = -1;
}

// Draws into a memory bitmap and copies it over in one step. The text is drawn once clipped to the
// filled part and once to the rest, each in its own colour.
void CLoadProgressCtrl::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    const double fraction = double(m_pos - m_lower) / double(m_upper - m_lower);
    CRect bar = client;
    bar.right = client.left + int(client.Width() * fraction);
    CRect rest = client;
    rest.left = bar.right;
    memory.FillSolidRect(&bar, RGB(0x4F, 0x52, 0x53));
    memory.FillSolidRect(&rest, RGB(0xC0, 0xC0, 0xC0));
    const CString text = BarText();
    memory.SetBkMode(TRANSPARENT);
    CFont* font = GetParent() != nullptr ? GetParent()->GetFont() : nullptr;
    CFont* oldFont = font != nullptr ? memory.SelectObject(font) : nullptr;
    for (int part = 0; part < 2; ++part) {
        const CRect& clip = part == 0 ? bar : rest;
        if (clip.IsRectEmpty())
            continue;
        memory.SaveDC();
        memory.IntersectClipRect(&clip);
        memory.SetTextColor(part == 0 ? RGB(0xC0, 0xC0, 0xC0) : RGB(0xFF, 0xFA, 0xFF));
        // Both passes centre the text in the full client area, so the two halves of a letter cut
        // by the bar's edge line up.
        CRect all = client;
        memory.DrawText(text, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // Lifts the clip region, which would otherwise still limit the second pass to the first
        // part.
        memory.RestoreDC(-1);
    }
    if (oldFont != nullptr)
        memory.SelectObject(oldFont);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap must leave the DC before the local objects are destroyed.
    memory.SelectObject(old);
}

// ---- CDlgMsgBoxEx ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgMsgBoxEx, CDlgUI)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// ---- about box ----

BEGIN_MESSAGE_MAP(CPixoletAboutDlg, CDlgUI)
END_MESSAGE_MAP()

CPixoletAboutDlg::CPixoletAboutDlg(CWnd* parent) : CDlgUI(IDD_ABOUTBOX, parent) {
    m_bBoxFrame = TRUE;
}

CPixoletAboutDlg::~CPixoletAboutDlg() {
    // The static control only shows the bitmap; this dialog loaded it and frees it.
    if (m_icon != nullptr)
        DeleteObject(m_icon);
}

void CPixoletAboutDlg::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
}

BOOL CPixoletAboutDlg::OnInitDialog() {
    // Must come first: it runs the data exchange that attaches m_ok to the dialog's button.
    CDlgUI::OnInitDialog();
    m_ok.SetTransparentBk(FALSE);
    m_ok.SetDrawBorder(FALSE, FALSE);
    m_ok.SetBitmapIds(IDB_MSG_BUTTON_HOVER, RGB(0xFF, 0xFF, 0x00), IDB_MSG_BUTTON, RGB(0xFF, 0xFF, 0x00));
    m_ok.SetImageAlign(1, FALSE);
    m_icon = LoadViewerBitmap(CDlgMsgBoxEx::IconFor(MB_ICONINFORMATION));
    if (CWnd* icon = GetDlgItem(IDC_ABOUT_ICON))
        icon->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_icon));
    CenterWindow(GetOwner());
    return TRUE;
}

// ---- message box ----

CDlgMsgBoxEx::CDlgMsgBoxEx(CWnd* parent) : CDlgUI(IDD_MSGBOX, parent) {
    m_bBoxFrame = TRUE;
    m_grey.CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
}

CDlgMsgBoxEx::~CDlgMsgBoxEx() {
    if (m_icon != nullptr)
        DeleteObject(m_icon);
}

// Picks a bitmap id from the MB_ICON bits; the first match wins, so 0x40 gives 214, and a style
// with none of the three bits gives 213.
UINT CDlgMsgBoxEx::IconFor(UINT style) {
    if (style & 0x40)
        return 214;
    if (style & 0x20)
        return 211;
    if (style & 0x10)
        return 212;
    return 213;
}

void CDlgMsgBoxEx::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
}

// Builds the box around its message: the text is measured, the window widened to fit, and the
// buttons and icon are then placed in the resized client area. The order matters, since each step
// uses sizes from the one before.
BOOL CDlgMsgBoxEx::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (CButtonST* b : {&m_ok, &m_cancel}) {
        b->SetTransparentBk(FALSE);
        b->SetDrawBorder(FALSE, FALSE);
        b->SetBitmapIds(IDB_MSG_BUTTON_HOVER, RGB(0xFF, 0xFF, 0x00), IDB_MSG_BUTTON, RGB(0xFF, 0xFF, 0x00));
        b->SetImageAlign(1, FALSE);
        b->ShowWindow(SW_HIDE);
    }
    SetDlgItemText(IDC_MSG_TEXT, m_strMsg);
    CClientDC dc(this);
    // The width is only right if it is measured in the font that the dialog draws with.
    CFont* old = dc.SelectObject(GetFont());
    const int w = dc.GetTextExtent(m_strMsg).cx;
    dc.SelectObject(old);
    m_icon = LoadViewerBitmap(IconFor(m_nStyle));
    CWnd* icon = GetDlgItem(IDC_MSG_ICON);
    if (icon != nullptr)
        icon->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_icon));
    const CSize iconSize = BitmapSize(m_icon);
    CRect button;
    m_ok.GetWindowRect(&button);
    const int bw = button.Width();
    CRect window;
    GetWindowRect(&window);
    // Takes the wider of the text row and the button row. Text 200 wide with a 32 wide icon needs
    // 292, two buttons of 80 need 220, so the window becomes 292 wide. The height is fixed, which
    // leaves room for one line of text.
    const int width = std::max(int(w + iconSize.cx + 60), m_bOneButton ? bw + 90 : 2 * bw + 60);
    SetWindowPos(nullptr, 0, 0, width, 130, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    if (m_bOneButton) {
        m_ok.SetWindowPos(nullptr, (client.Width() - bw) / 2 - 3, 64, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_ok.ShowWindow(SW_SHOW);
    } else {
        // OK ends 10 left of the centre and Cancel starts 5 right of it, which leaves a gap of 15.
        m_ok.SetWindowPos(nullptr, client.Width() / 2 - bw - 10, 64, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_cancel.SetWindowPos(nullptr, client.Width() / 2 + 5, 64, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_ok.ShowWindow(SW_SHOW);
        m_cancel.ShowWindow(SW_SHOW);
    }
    if (icon != nullptr)
        icon->SetWindowPos(nullptr, 20, 10, iconSize.cx, iconSize.cy, SWP_NOZORDER);
    if (CWnd* text = GetDlgItem(IDC_MSG_TEXT))
        text->SetWindowPos(nullptr, iconSize.cx + 40, 20, w + 4, 15, SWP_NOZORDER);
    CenterWindow(GetOwner());
    m_ok.SetFocus();
    CRect ok;
    m_ok.GetWindowRect(&ok);
    std::fprintf(stderr, "Pixolet: message box, OK at %d %d\n", int(ok.CenterPoint().x),
                 int(ok.CenterPoint().y));
    // FALSE tells the dialog manager to leave the focus on OK, where it was just set.
    return FALSE;
}

// Enter accepts only while OK has the focus; with the focus anywhere else it cancels, which a
// yes/no question reports as no.
BOOL CDlgMsgBoxEx::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (::GetFocus() == m_ok.m_hWnd) {
            EndDialog(IDOK);
            return TRUE;
        }
        EndDialog(IDCANCEL);
        return FALSE;
    }
    return CDlgUI::PreTranslateMessage(msg);
}

HBRUSH CDlgMsgBoxEx::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    CDlgUI::OnCtlColor(dc, wnd, kind);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_grey.GetSafeHandle());
}

// ---- CShellFolderTree ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CShellFolderTree, CTreeCtrl)
ON_NOTIFY_REFLECT_EX(TVN_ITEMEXPANDING, OnItemExpanding)
ON_NOTIFY_REFLECT_EX(TVN_SELCHANGED, OnSelChanged)
ON_NOTIFY_REFLECT_EX(TVN_BEGINLABELEDIT, OnBeginLabelEdit)
ON_NOTIFY_REFLECT_EX(TVN_ENDLABELEDIT, OnEndLabelEdit)
END_MESSAGE_MAP()

namespace {

// Decides whether a folder gets an expand button and stops at the first visible subfolder, so
// large folders need not be read to the end.
bool HasSubfolder(const std::string& folder) {
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile((WithSlash(folder) + "*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::strcmp(data.cFileName, ".") != 0 &&
            std::strcmp(data.cFileName, "..") != 0 && !(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            found = true;
    } while (!found && FindNextFile(find, &data));
    FindClose(find);
    return found;
}

} // namespace

// Adds the item at the end of its parent's children. The children flag only shows the expand
// button; the real children come from Fill when the item opens.
HTREEITEM CShellFolderTree::AddItem(HTREEITEM parent, LPCSTR text, const std::string& path, BOOL children) {
    m_paths.push_back(path);
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<LPSTR>(text);
    // The item holds its path's position plus one, since the path was just appended: the first
    // item stores 1 and refers to m_paths[0]. Zero thus means no path.
    insert.item.lParam = LPARAM(m_paths.size());
    insert.item.cChildren = children ? 1 : 0;
    // The system's small icon of the item, a link's with the shortcut overlay; selected, a folder
    // shows its open form.
    SHFILEINFO info{};
    const UINT icon = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    if (SHGetFileInfo(path.c_str(), 0, &info, sizeof info, icon | SHGFI_OVERLAYINDEX)) {
        // With SHGFI_OVERLAYINDEX the top byte holds the overlay and the rest the icon: 0x02000005
        // is image 5 with overlay 2.
        insert.item.iImage = info.iIcon & 0x00FFFFFF;
        insert.item.mask |= TVIF_STATE;
        insert.item.stateMask = TVIS_OVERLAYMASK;
        insert.item.state = INDEXTOOVERLAYMASK(UINT(info.iIcon) >> 24);
    }
    insert.item.iSelectedImage =
        SHGetFileInfo(path.c_str(), 0, &info, sizeof info, icon | SHGFI_OPENICON) ? info.iIcon : 0;
    return InsertItem(&insert);
}

// Returns an empty string for item data out of range, and also for My Computer, whose stored path
// is empty.
std::string CShellFolderTree::PathOf(HTREEITEM item) const {
    const size_t index = size_t(GetItemData(item));
    return index >= 1 && index <= m_paths.size() ? m_paths[index - 1] : std::string();
}

// Lists the drives, picks the desktop folder and builds the root with its first level. A given
// startPath is only stored in m_strPath and not selected; SelectPath does that. Without one the
// root is selected, which notifies the window, so the notify fields are set beforehand.
void CShellFolderTree::Initialise(HWND notify, UINT message, LPCSTR startPath, LPCSTR desktop) {
    m_arrDrives.clear();
    const DWORD drives = GetLogicalDrives();
    for (int d = 0; d < 26; ++d) {
        // Each bit stands for a drive letter from A upwards, so bit 2 gives "C:\".
        if (drives & (1u << d)) {
            char root[4] = {char('A' + d), ':', '\\', 0};
            m_arrDrives.push_back(root);
        }
    }
    m_nNotifyMsg = message;
    m_hWndNotify = notify;
    std::string desktopPath = desktop != nullptr ? desktop : "";
    if (desktopPath.empty()) {
        char module[MAX_PATH] = {};
        GetModuleFileName(nullptr, module, sizeof module);
        desktopPath = module;
        // Keeps the folder with its final backslash: "C:\App\Pixolet.exe" becomes "C:\App\".
        desktopPath.erase(desktopPath.find_last_of('\\') + 1);
    }
    CString desktopText, computerText;
    desktopText.LoadString(IDS_DESKTOP);
    computerText.LoadString(IDS_MY_COMPUTER);
    SHFILEINFO info{};
    // This image list belongs to the system and must not be destroyed here.
    const auto icons = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfo(desktopPath.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (icons)
        SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(icons));
    m_hRoot = AddItem(TVI_ROOT, desktopText, WithSlash(desktopPath), TRUE);
    SetItemImage(m_hRoot, 4, 4); // the system list's open folder
    Fill(m_hRoot);
    Expand(m_hRoot, TVE_EXPAND);
    m_hCurrent = m_hRoot;
    if (startPath == nullptr || *startPath == '\0') {
        m_strPath = WithSlash(desktopPath).c_str();
        SelectItem(m_hRoot);
    } else {
        m_strPath = startPath;
    }
}

// Reads one level of the tree, and only once: an item that already has children is left alone, so
// folders created later do not appear under it. The root is let through without the children test
// and gets My Computer ahead of the desktop's folders.
void CShellFolderTree::Fill(HTREEITEM item) {
    if (item != m_hRoot && !ItemHasChildren(item))
        return;
    if (GetChildItem(item) != nullptr)
        return;
    std::vector<std::pair<std::string, std::string>> children; // text, path
    if (item == m_hRoot) {
        CString computer;
        computer.LoadString(IDS_MY_COMPUTER);
        AddItem(item, computer, std::string(), TRUE);
    }
    const std::string path = PathOf(item);
    if (path.empty()) {
        // My Computer: fixed disks and CD drives of the drive table.
        for (const CString& drive : m_arrDrives) {
            const UINT type = GetDriveType(drive);
            if (type == DRIVE_FIXED || type == DRIVE_CDROM)
                children.emplace_back(std::string(drive, 2), std::string(drive));
        }
    } else {
        WIN32_FIND_DATA data{};
        HANDLE find = FindFirstFile((WithSlash(path) + "*.*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                    (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ||
                    std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0)
                    continue;
                children.emplace_back(data.cFileName, WithSlash(path) + data.cFileName + "\\");
            } while (FindNextFile(find, &data));
            FindClose(find);
        }
        std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
            return strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
        });
    }
    for (const auto& [text, child] : children)
        AddItem(item, text.c_str(), child, HasSubfolder(child));
    // HasSubfolder also counts system folders, which the listing above leaves out, so an item can
    // have an expand button and turn out empty. Clearing the flag removes the button and makes
    // later calls return at once.
    if (item != m_hRoot && GetChildItem(item) == nullptr) {
        TVITEM tv{};
        tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
        tv.hItem = item;
        tv.cChildren = 0;
        SetItem(&tv);
    }
}

// Fills the item before it opens. The zero result allows the expansion, since a nonzero one would
// block it.
BOOL CShellFolderTree::OnItemExpanding(NMHDR* nm, LRESULT* result) {
    const auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
    if (tv->action == TVE_EXPAND)
        Fill(tv->itemNew.hItem);
    *result = 0;
    return FALSE;
}

// Records the new selection and posts its path, with wParam 1 for the root. The posted pointer
// refers to m_strPath's own buffer, so it holds only until m_strPath is assigned again.
BOOL CShellFolderTree::OnSelChanged(NMHDR* nm, LRESULT* result) {
    const auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
    m_hCurrent = tv->itemNew.hItem;
    m_strPath = PathOf(m_hCurrent).c_str();
    if (m_hWndNotify != nullptr)
        ::PostMessage(m_hWndNotify, m_nNotifyMsg, m_hCurrent == m_hRoot ? 1 : 0,
                      LPARAM(static_cast<LPCSTR>(m_strPath)));
    *result = 0;
    return FALSE;
}

// Walks down towards the target and opens only items whose path starts it, ignoring case; branches
// that lead nowhere are closed again. The first Expand of an item raises TVN_ITEMEXPANDING, whose
// handler fills it, so its children can be searched straight away.
BOOL CShellFolderTree::Search(HTREEITEM parent, const std::string& target) {
    for (HTREEITEM child = GetChildItem(parent); child != nullptr; child = GetNextSiblingItem(child)) {
        const std::string p = WithSlash(PathOf(child));
        // My Computer has no path to compare, so it is always searched. It is the root's first
        // child, so a folder also reachable from the desktop is found under its drive.
        if (p.empty()) {
            Expand(child, TVE_EXPAND);
            if (Search(child, target))
                return TRUE;
            Expand(child, TVE_COLLAPSE);
            continue;
        }
        // Both paths end in a separator, so "C:\Pic\" does not pass for a parent of
        // "C:\Pictures\". A match of equal length is the folder itself; a shorter one is a parent.
        if (p.size() <= target.size() && strncasecmp(p.c_str(), target.c_str(), p.size()) == 0) {
            if (p.size() == target.size()) {
                SelectItem(child);
                m_hCurrent = child;
                Expand(child, TVE_EXPAND);
                return TRUE;
            }
            Expand(child, TVE_EXPAND);
            if (Search(child, target))
                return TRUE;
            Expand(child, TVE_COLLAPSE);
        }
    }
    return FALSE;
}

// An empty path or one not found selects the root and returns FALSE, so some item is selected
// either way.
BOOL CShellFolderTree::SelectPath(LPCSTR path) {
    const std::string target = WithSlash(path != nullptr ? path : "");
    if (!target.empty() && Search(m_hRoot, target))
        return TRUE;
    SelectItem(m_hRoot);
    return FALSE;
}

// ---- CPicturePrint ---------------------------------------------------------------------------------

namespace {
void PrintError(UINT id) {
    CString text;
    text.LoadString(id);
    // MB_RIGHT sends the message to the viewer's own box through CPixoletApp::DoMessageBox.
    AfxMessageBox(text, MB_ICONERROR | MB_RIGHT);
}
} // namespace

// Draws the picture into a bitmap, asks for a printer and copies the bitmap to one page. Returns
// TRUE, and fills output, only when the page and the document both ended well; a cancelled print
// dialog returns FALSE without an error message.
BOOL CPicturePrint::PrintPicture(LPCSTR path, CDC* screen, std::string* output) {
    CxImage picture;
    if (!picture.Load(path, PictureTypeByExtension(path))) {
        PrintError(IDS_LOAD_PICTURE_ERROR);
        return FALSE;
    }
    int width = int(picture.GetWidth());
    int height = int(picture.GetHeight());
    // A picture without a size still needs a valid bitmap, so a fixed size stands in.
    if (width <= 0 || height <= 0) {
        width = 704;
        height = 576;
    }
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(screen) || !bitmap.CreateCompatibleBitmap(screen, width, height)) {
        PrintError(IDS_LOAD_PICTURE_ERROR);
        return FALSE;
    }
    CBitmap* old = memory.SelectObject(&bitmap);
    if (old == nullptr) {
        PrintError(IDS_LOAD_PICTURE_ERROR);
        return FALSE;
    }
    picture.Stretch(memory.GetSafeHdc(), 0, 0, width, height);
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = AfxGetMainWnd() != nullptr ? AfxGetMainWnd()->m_hWnd : nullptr;
    pd.Flags = PD_RETURNDC | PD_PAGENUMS;
    pd.nFromPage = pd.nToPage = pd.nMinPage = pd.nMaxPage = 1;
    std::fprintf(stderr, "Pixolet: print dialog for %s\n", path);
    if (!PrintDlg(&pd)) {
        // The bitmap is destroyed before the DC, being declared after it, so each exit from here
        // on first puts the old one back.
        memory.SelectObject(old);
        return FALSE;
    }
    if (pd.hDC == nullptr) {
        memory.SelectObject(old);
        return FALSE;
    }
    CString title;
    title.LoadString(IDS_APP_TITLE);
    // The document goes to the chosen printer's output.
    const std::string port = gui::PrinterOutput(pd.hDC);
    DOCINFO doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = title;
    doc.lpszOutput = port.c_str();
    // Turns the page width from millimetres into printer dots: 210 mm at 600 dots per inch gives
    // 4960.
    const int pageWidth = int(GetDeviceCaps(pd.hDC, HORZSIZE) * GetDeviceCaps(pd.hDC, LOGPIXELSX) / 25.4);
    const double ratioX = double(GetDeviceCaps(pd.hDC, LOGPIXELSX)) / screen->GetDeviceCaps(LOGPIXELSX);
    const double ratioY = double(GetDeviceCaps(pd.hDC, LOGPIXELSY)) / screen->GetDeviceCaps(LOGPIXELSY);
    BOOL printed = FALSE;
    if (StartDoc(pd.hDC, &doc) <= 0) {
        PrintError(IDS_PRINTER_ERROR);
    } else {
        SetMapMode(pd.hDC, MM_TEXT);
        StartPage(pd.hDC);
        // The strip right of a picture narrower than the page stays white.
        const int copyWidth = std::min(int(pageWidth / ratioX), width);
        StretchBlt(pd.hDC, 0, 0, int(copyWidth * ratioX), int(height * ratioY), memory.GetSafeHdc(), 0, 0,
                   copyWidth, height, SRCCOPY);
        printed = EndPage(pd.hDC) > 0 && EndDoc(pd.hDC) > 0;
        if (!printed)
            PrintError(IDS_PRINTER_ERROR);
    }
    memory.SelectObject(old);
    // PD_RETURNDC made this DC for the caller, who has to delete it.
    DeleteDC(pd.hDC);
    if (printed && output != nullptr)
        *output = port;
    return printed;
}
