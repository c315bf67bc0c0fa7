// A monitor window of the TV-wall screen and the gradient bitmap routine.
#include "tvwall/ui/monitor.h"

#include "engine/app_object.h"
#include "tvwall/tv_output.h"
#include "tvwall/ui/tv_screen.h"
#include "ui/memdc.h"
#include "sdk/vantsdk/vantsdk.h"

#include <cstring>
#include <vector>

namespace {

// Runs one monitor of the wall: a resizable child window with a grid of cells above a caption
// strip, which a gradient routine here paints. The client area hit-tests as a caption, so a press
// first selects the monitor through the screen and then drags it. Size changes go through
// PlaceParts, and m_rcOwn keeps the last window position for group moves. A camera dropped on a
// cell is checked against the card tables, routed, and then reported to the dialog by a posted
// message. The name is the monitor's index as text, while the caption carries its output number.
const COLORREF kFrameLight = RGB(0x5A, 0x64, 0x65);
const COLORREF kFrameDark = RGB(0x51, 0x5D, 0x5D);
const COLORREF kHandleFocus = RGB(0x0A, 0x8E, 0xF3);

// The camera name of a device slot's channel (a slot holds one camera record).
CString CameraName(LONG device) {
    if (device < 0 || device >= TVWALL_MAX_CAMERAS)
        return CString();
    const NvrDevRecord dev = ConfigOwner().Device(device);
    return CString(dev.Camera.CameraName,
                   static_cast<int>(strnlen(dev.Camera.CameraName, sizeof dev.Camera.CameraName)));
}

} // namespace

// Builds a ramp of up to 256 colours, picks one entry per pixel by type, and copies the pixels
// into a bitmap that the caller must delete. Null comes back for an empty size or when memory or
// GDI fails.
HBITMAP CreateGradientBMP(HDC dc, COLORREF from, COLORREF to, int width, int height, int type, int steps) {
    if (width <= 0 || height <= 0)
        return nullptr;
    const int n = steps > 256 ? 256 : steps;
    DWORD ramp[256];
    // A 32-bit DIB pixel is 0x00RRGGBB, while COLORREF holds red in its low byte, so the channels
    // are repacked.
    auto pixel = [](int r, int g, int b) { return DWORD((r << 16) | (g << 8) | b); };
    const int r0 = GetRValue(from), g0 = GetGValue(from), b0 = GetBValue(from);
    if (n <= 1) {
        ramp[0] = pixel(r0, g0, b0); // one colour: nothing to ramp
    } else {
        for (int i = 0; i < n; ++i)
            ramp[i] =
                pixel(r0 + MulDiv(GetRValue(to) - r0, i, n - 1), g0 + MulDiv(GetGValue(to) - g0, i, n - 1),
                      b0 + MulDiv(GetBValue(to) - b0, i, n - 1));
    }
    std::vector<DWORD> bits;
    try {
        bits.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        OutputDebugStringA("QV-TRACE CreateGradientBMP malloc pGradBits Failed !");
        return nullptr;
    }
    // MulDiv rounds to nearest and can reach n: for n = 32, height 100 and y = 99 it gives 32,
    // which is clamped to entry 31.
    auto entry = [&](int i) { return ramp[n <= 1 ? 0 : (i < 0 ? 0 : i >= n ? n - 1 : i)]; };
    for (int y = 0; y < height; ++y) {
        DWORD* row = &bits[size_t(y) * size_t(width)]; // row 0 is the bottom line
        for (int x = 0; x < width; ++x) {
            switch (type) {
            case 0:
                row[x] = entry(MulDiv(n, y, height));
                break;
            case 1:
                row[x] = entry(MulDiv(n / 2, y, height) + MulDiv(n / 2 - 1, x, width));
                break;
            case 2:
                row[x] = entry(MulDiv(n, x, width));
                break;
            case 3:
                row[x] = entry(MulDiv(n / 2, y, height) + n / 2 - 1 + MulDiv(-(n / 2 - 1), x, width));
                break;
            case 4: {
                // The ramp is rotated by two fifths of the height: at height 100 row 0 takes z =
                // 40, row 59 takes 99 and row 60 wraps to 0, where the start colour begins again.
                int z = y + (2 * height) / 5;
                if (z >= height)
                    z -= height;
                row[x] = entry(MulDiv(n, z, height));
                break;
            }
            default:
                break;
            }
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (bitmap && !SetDIBits(dc, bitmap, 0, UINT(height), bits.data(), &info, DIB_RGB_COLORS)) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

BEGIN_MESSAGE_MAP(CMonitor, CWnd)
ON_WM_NCHITTEST()
ON_WM_SIZING()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_NCPAINT()
ON_WM_GETMINMAXINFO()
ON_WM_NCLBUTTONDOWN()
ON_WM_MOVING()
ON_WM_WINDOWPOSCHANGED()
ON_MESSAGE(WM_TVWALL_CELLDROP, OnCellDrop)
ON_MESSAGE(WM_TVWALL_CELLDELETE, OnCellDelete)
ON_MESSAGE(WM_TVWALL_CELLCLICK, OnCellActive)
END_MESSAGE_MAP()

CMonitor::CMonitor() {
    // -1 marks an empty cell, since 0 is a valid device slot.
    for (LONG& camera : m_nCamera)
        camera = -1;
}

BOOL CMonitor::Create(LPCSTR name, const RECT& rect, CTVScreen* screen, UINT id) {
    m_pScreen = screen;
    if (!CreateEx(0, nullptr, name, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_THICKFRAME,
                  rect, screen, id))
        return FALSE;
    GetWindowRect(&m_rcOwn);
    m_strCaption = m_strName = name;
    m_font.CreatePointFont(70, "MS Sans Serif");
    LOGFONT lf{};
    if (m_font.GetLogFont(&lf)) {
        lf.lfWeight = FW_BOLD;
        m_font.DeleteObject();
        m_font.CreateFontIndirect(&lf);
    }
    CRect client;
    GetClientRect(&client);
    PlaceParts(client.Width(), client.Height());
    return m_layout.Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SS_CENTER,
                           m_rcLayout, this, IDC_TVWALL_LAYOUT);
}

CWnd* CMonitor::Dialog() const {
    return m_pScreen ? m_pScreen->GetParent() : nullptr;
}

// Splits a client area into the grid and the caption strip below it. The grid is widened by 2 on
// each side, so for cx = 200 it spans -2 to 202 and its left, top and right edges fall outside the
// client.
void CMonitor::PlaceParts(int cx, int cy) {
    m_rcLayout = CRect(0, 0, cx, cy - kCaptionHeight);
    m_rcLayout.InflateRect(2, 2);
    m_rcCaption = CRect(0, cy - kCaptionHeight, cx, cy);
}

// Takes 0 for unselected, 1 for selected and 2 for the focused monitor. The handles lie in the
// non-client frame, which Invalidate does not reach, so WM_NCPAINT is sent as well; wParam 1 means
// the whole frame.
void CMonitor::SetSelectState(int state) {
    m_nSelectState = state;
    if (!m_hWnd)
        return;
    Invalidate();
    SendMessage(WM_NCPAINT, 1, 0);
}

void CMonitor::NotifyActiveCell() {
    if (m_pScreen)
        m_pScreen->SetActiveCellMonitor(this);
}

void CMonitor::Reselect() {
    if (m_pScreen)
        m_pScreen->SelectMonitor(this);
    if (CWnd* dialog = Dialog())
        dialog->PostMessage(WM_TVWALL_MONITORSELECT, WPARAM(GetSplitModeByName(m_strName)),
                            LPARAM(GetOutputNumber(m_strCaption)));
}

// Finds the number by rebuilding each caption from 0 to 31 with the loaded prefix and comparing. 0
// also means no match, so OnCellDrop refuses anything below 1.
int CMonitor::GetOutputNumber(const CString& caption) {
    const CString prefix = TVWallLoadStr(IDS_TVWALL_TV_OUT);
    for (int n = 0; n < 32; ++n) {
        CString name;
        name.Format("%s%d", LPCSTR(prefix), n);
        if (name == caption)
            return n;
    }
    return 0;
}

// Reads the name as an array index in plain decimal: "2" gives the mode of m_monitors[2], while
// "02" matches nothing and gives -1. The names must therefore equal the positions in the array.
int CMonitor::GetSplitModeByName(const CString& name) const {
    if (!m_pScreen)
        return -1;
    for (int i = 0; i < m_pScreen->m_nMonitorCount && i < TVWALL_MAX_OUTPUTS; ++i) {
        CString index;
        index.Format("%d", i);
        if (index == name && m_pScreen->m_monitors[i])
            return m_pScreen->m_monitors[i]->GetSplitMode();
    }
    return -1;
}

int CMonitor::GetCellCountByName(const CString& name) const {
    const int mode = GetSplitModeByName(name);
    return mode < 0 ? -1 : int(GetCellCount(mode));
}

void CMonitor::SetCellText(int cell, const CString& text) {
    if (cell < 0 || cell >= TVWALL_MAX_CELLS)
        return;
    CLayoutWnd& c = m_layout.m_cells[cell];
    c.m_strText = text;
    if (c.m_btnDelete.m_hWnd && text.IsEmpty())
        c.m_btnDelete.ShowWindow(SW_HIDE);
    if (c.m_hWnd)
        c.Invalidate();
}

LRESULT CMonitor::OnNcHitTest(CPoint point) {
    const LRESULT hit = CWnd::OnNcHitTest(point);
    return hit == HTCLIENT ? HTCAPTION : hit;
}

void CMonitor::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize = POINT{kMinTrack, kMinTrack};
    info->ptMaxTrackSize = POINT{kMaxTrack, kMaxTrack};
}

void CMonitor::OnSizing(UINT edge, LPRECT rect) {
    CWnd::OnSizing(edge, rect);
    // The sizing loop honours only the minimum; the maximum is kept here.
    if (rect->right - rect->left > kMaxTrack) {
        // Edges 1, 4 and 7 are the left-hand ones. The dragged side gives way so that the opposite
        // side stays put; the top edges 3, 4 and 5 work alike below.
        if (edge == 1 || edge == 4 || edge == 7)
            rect->left = rect->right - kMaxTrack;
        else
            rect->right = rect->left + kMaxTrack;
    }
    if (rect->bottom - rect->top > kMaxTrack) {
        if (edge == 3 || edge == 4 || edge == 5)
            rect->top = rect->bottom - kMaxTrack;
        else
            rect->bottom = rect->top + kMaxTrack;
    }
    // The window has not been resized yet, so the client size is worked out from the proposed
    // rectangle to let the grid follow the drag; OnSize sets it again from the real size.
    const int cx = rect->right - rect->left - 2 * GetSystemMetrics(SM_CXDLGFRAME);
    const int cy = rect->bottom - rect->top - 2 * GetSystemMetrics(SM_CYDLGFRAME);
    PlaceParts(cx, cy);
    if (m_layout.m_hWnd)
        m_layout.MoveWindow(&m_rcLayout);
    m_rcOwn = *rect;
}

void CMonitor::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    PlaceParts(cx, cy);
    GetWindowRect(&m_rcOwn);
    if (m_layout.m_hWnd)
        m_layout.MoveWindow(&m_rcLayout);
}

void CMonitor::OnMoving(UINT edge, LPRECT rect) {
    CWnd::OnMoving(edge, rect);
    // The step is taken from the last position, not from the start of the drag: with left at 100,
    // then 104, then 107, the others move by 4 and then 3. Without storing the new rectangle,
    // earlier steps would be counted again.
    const int dx = rect->left - m_rcOwn.left, dy = rect->top - m_rcOwn.top;
    m_rcOwn = *rect;
    if (GetKeyState(VK_CONTROL) < 0 && m_pScreen)
        m_pScreen->MoveSelectedBy(m_strName, dx, dy);
}

void CMonitor::OnWindowPosChanged(WINDOWPOS* pos) {
    // The base call comes first because the default handling is what sends WM_SIZE, and so reaches
    // OnSize. m_rcOwn is refreshed for moves made by alignment too, which send no WM_MOVING.
    CWnd::OnWindowPosChanged(pos);
    GetWindowRect(&m_rcOwn);
    // The area repaints where the monitor stood.
    if ((pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) && m_pScreen &&
        m_pScreen->m_hWnd)
        m_pScreen->Invalidate(FALSE);
}

void CMonitor::OnNcLButtonDown(UINT hit, CPoint point) {
    // Selection has to come first, as the default handler runs the drag loop and returns only when
    // the drag is over.
    Reselect();
    // Only a real press drags; the dialog's and the layout's re-selection pass no hit code.
    if (hit != HTNOWHERE && GetKeyState(VK_LBUTTON) < 0)
        CWnd::OnNcLButtonDown(hit, point);
}

void CMonitor::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC dc(&paint, client);
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    CRect frame = m_rcLayout;
    frame.InflateRect(1, 1);
    dc.Draw3dRect(&frame, kFrameLight, kFrameDark);
    frame.InflateRect(1, 1);
    dc.Draw3dRect(&frame, kFrameLight, kFrameDark);
    // The caption strip: a dark ramp, the caption centred in white.
    if (HBITMAP strip = CreateGradientBMP(dc.GetSafeHdc(), RGB(0x20, 0x28, 0x30), RGB(0x50, 0x5C, 0x68),
                                          m_rcCaption.Width(), m_rcCaption.Height(), 0, 32)) {
        CDC source;
        source.CreateCompatibleDC(&dc);
        HGDIOBJ old = ::SelectObject(source.GetSafeHdc(), strip);
        dc.BitBlt(m_rcCaption.left, m_rcCaption.top, m_rcCaption.Width(), m_rcCaption.Height(), &source, 0, 0,
                  SRCCOPY);
        ::SelectObject(source.GetSafeHdc(), old);
        DeleteObject(strip);
    }
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    CRect caption = m_rcCaption;
    dc.DrawText(m_strCaption, &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(oldFont);
}

void CMonitor::OnNcPaint() {
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    window.OffsetRect(-window.left, -window.top);
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    CRect outer;
    GetWindowRect(&outer);
    client.OffsetRect(-outer.left, -outer.top);
    dc.ExcludeClipRect(&client);
    dc.FillSolidRect(&window, kFrameDark);
    dc.Draw3dRect(&window, kFrameLight, RGB(0x30, 0x36, 0x38));
    if (m_nSelectState == 0)
        return;
    const COLORREF handle = m_nSelectState == 2 ? kHandleFocus : RGB(0, 0, 0);
    const int w = window.Width(), h = window.Height();
    // Eight 3 by 3 handles at the corners and side middles: in a window 120 wide they start at x =
    // 0, 59 and 117, the last ending at the border.
    const POINT at[8] = {{0, 0},     {w / 2 - 1, 0},     {w - 3, 0},    {0, h / 2 - 1}, {w - 3, h / 2 - 1},
                         {0, h - 3}, {w / 2 - 1, h - 3}, {w - 3, h - 3}};
    for (const POINT& p : at)
        dc.FillSolidRect(p.x, p.y, 3, 3, handle);
}

LRESULT CMonitor::OnCellActive(WPARAM, LPARAM) {
    NotifyActiveCell();
    return 0;
}

LRESULT CMonitor::OnCellDrop(WPARAM cellIndex, LPARAM value) {
    const DWORD v = DWORD(value);
    if ((v >> 24) != DWORD(TVWALL_ITEM_CAMERA))
        return 0;
    // The top byte is the item kind, bits 8 to 15 the device and the low byte the channel, so
    // 0x0500 in the lower half means device 5, channel 0.
    const LONG device = LONG((v >> 8) & 0xFF), channel = LONG(v & 0xFF);
    const int cell = int(cellIndex);
    // A value that names no device slot (it can only come from outside the tree) indexes nothing.
    if (device >= TVWALL_MAX_CAMERAS || cell < 0 || cell >= TVWALL_MAX_CELLS)
        return 0;
    const int display = GetOutputNumber(m_strCaption);
    const int split = GetSplitModeByName(m_strName);
    if (display < 1 || display > TVWALL_MAX_OUTPUTS)
        return 0;
    TVWallCardTables& cards = TVWallCards();
    // The tables count outputs from 0 and captions from 1; a negative entry is an unbound camera.
    // With bound = 2 a drop on display 3 passes, while one on display 4 is refused with a message
    // naming 3.
    const LONG bound = cards.m_nCameraTVOutput[device];
    if (bound >= 0 && bound != display - 1) {
        CString text;
        text.Format(TVWallLoadStr(IDS_TVWALL_BOUND_TO), int(bound + 1));
        TVWallShowMessage(this, text);
        return 0;
    }
    // A camera not yet bound may not go to a fixed output. The message lists the outputs with card
    // model 7 or 8, for example "1,3,", and another text is shown if there are none.
    if (bound < 0 && IsFixedOutputModel(cards.m_nOutputCardModel[display - 1])) {
        CString text = TVWallLoadStr(IDS_TVWALL_SHOW_ON);
        bool any = false;
        const int outputs = GetDisplayChannelCount();
        for (int i = 0; i < outputs && i < TVWALL_MAX_OUTPUTS; ++i)
            if (cards.m_nOutputCardModel[i] == 7 || cards.m_nOutputCardModel[i] == 8) {
                CString number;
                number.Format("%d,", i + 1);
                text += number;
                any = true;
            }
        TVWallShowMessage(this, any ? text : TVWallLoadStr(IDS_TVWALL_NOT_HERE));
        return 0;
    }
    CLayoutWnd& target = m_layout.m_cells[cell];
    const LONG previous = m_nCamera[cell];
    if (previous == device)
        return 0;
    if (previous >= 0 && previous < TVWALL_MAX_CAMERAS) {
        TVWallRoute& route = g_TVWallRoute[previous];
        const LONG flag = route.localFlag[display - 1][cell];
        if (route.useCount > 0)
            --route.useCount;
        target.m_tvOut.TVWallReleaseCell(flag);
    }
    if (!target.m_tvOut.TVWallRouteCell(device, display, split, cell))
        return 0;
    m_nCamera[cell] = device;
    (void)channel; // a slot holds one camera record
    SetCellText(cell, CameraName(device));
    if (m_pScreen)
        m_pScreen->SelectMonitor(this);
    // Four bytes travel in two parameters: display 3 and device 5 give 0x0305, cell 2 and split 4
    // give 0x0204. A split of -1 would arrive as 0xFF.
    if (CWnd* dialog = Dialog())
        dialog->PostMessage(WM_TVWALL_CELLROUTED, WPARAM(((display & 0xFF) << 8) | (device & 0xFF)),
                            LPARAM(((cell & 0xFF) << 8) | (split & 0xFF)));
    return 0;
}

LRESULT CMonitor::OnCellDelete(WPARAM cellIndex, LPARAM) {
    const int cell = int(cellIndex);
    if (cell < 0 || cell >= TVWALL_MAX_CELLS || m_layout.m_cells[cell].m_strText.IsEmpty())
        return 0;
    SetCellText(cell, CString());
    if (CWnd* dialog = Dialog())
        dialog->PostMessage(WM_TVWALL_CELLDELETED, 0, 0);
    return 0;
}
