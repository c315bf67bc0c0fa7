/*
 * Shared helpers for control window procedures: they keep a control's state in its window memory,
 * pass notifications and colour questions to the parent, draw text and images, and do the scroll
 * bar arithmetic. Helpers that take their font from FontOf follow what HandleFontMessage stored.
 * The clipboard text is one string for the whole program behind a lock, while in-place label
 * editors are kept per thread. An edit runs from StartLabelEdit through LabelEditProc to
 * EndLabelEdit, which reports the text and destroys the editor. ComputeScroll supplies the
 * rectangles that DrawScrollBar paints and ScrollHit tests.
 */
#include "control.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace gui::controls {

// The pointer goes into the window's extra bytes at offset 0, so the window class must reserve
// room for it. DropState later deletes the state.
LRESULT AttachState(HWND hwnd, ControlState* state, WPARAM wParam, LPARAM lParam) {
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
    return DefWindowProc(hwnd, WM_NCCREATE, wParam, lParam);
}

LRESULT DropState(HWND hwnd) {
    delete reinterpret_cast<ControlState*>(GetWindowLongPtr(hwnd, 0));
    // Clearing the slot keeps later messages from finding a dead pointer and makes a second call
    // harmless, as deleting null does nothing.
    SetWindowLongPtr(hwnd, 0, 0);
    return 0;
}

LRESULT PaintWith(HWND hwnd, const std::function<void(HDC)>& paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc != nullptr) {
        paint(dc);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

bool ScrolledLine(HWND hwnd, int bar, WPARAM wParam, int current, int page, int last, int* line) {
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        *line = current - 1;
        return true;
    case SB_LINEDOWN:
        *line = current + 1;
        return true;
    case SB_PAGEUP:
        *line = current - page;
        return true;
    case SB_PAGEDOWN:
        *line = current + page;
        return true;
    case SB_TOP:
        *line = 0;
        return true;
    case SB_BOTTOM:
        *line = last;
        return true;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The message carries just 16 bits of the thumb position, which would wrap past 65535, so
        // the full value is asked for first.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        *line = GetScrollInfo(hwnd, bar, &si) ? si.nTrackPos : int(HIWORD(wParam));
        return true;
    }
    default:
        return false;
    }
}

void NotifyCommand(HWND control, UINT code) {
    HWND parent = GetParent(control);
    if (parent != nullptr) {
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                    reinterpret_cast<LPARAM>(control));
    }
}

// The header must be the first member of its notification structure, because the parent gets only
// this pointer and casts it to the full type. Without a parent the answer is 0.
LRESULT NotifyParent(HWND control, NMHDR* header, UINT code) {
    header->hwndFrom = control;
    header->idFrom = UINT_PTR(GetDlgCtrlID(control));
    header->code = code;
    HWND parent = GetParent(control);
    return parent != nullptr
               ? SendMessage(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header))
               : 0;
}

// The parent may choose the brush and set the text colours on dc itself. If it gives no brush,
// edit and list boxes get window colours and other messages those of a button face.
HBRUSH ControlColors(HWND control, UINT message, HDC dc) {
    HWND parent = GetParent(control);
    HBRUSH brush = nullptr;
    if (parent != nullptr) {
        brush = reinterpret_cast<HBRUSH>(
            SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    }
    if (brush != nullptr) {
        return brush;
    }
    const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    const int background = window ? COLOR_WINDOW : COLOR_3DFACE;
    SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(background));
    return GetSysColorBrush(background);
}

HFONT FontOf(HWND control) {
    // A null font in the state means none was set, so WM_GETFONT still answers null while drawing
    // uses the stock font. The caller must not delete the result.
    if (auto* state = StateOf<ControlState>(control); state != nullptr && state->font != nullptr) {
        return state->font;
    }
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

bool HandleFontMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* state = StateOf<ControlState>(hwnd);
    if (state == nullptr) {
        return false;
    }
    if (message == WM_SETFONT) {
        state->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) {
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        *result = 0;
        return true;
    }
    if (message == WM_GETFONT) {
        *result = reinterpret_cast<LRESULT>(state->font);
        return true;
    }
    return false;
}

int DrawControlText(HDC dc, const std::string& text, RECT* rect, UINT format, bool enabled) {
    if (enabled) {
        return DrawText(dc, text.c_str(), int(text.size()), rect, format);
    }
    // Disabled text looks engraved: a light copy one pixel down and right, then the dark one over
    // it. The light copy has its own rectangle, so only the last DrawText can change rect.
    const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
    RECT lower = *rect;
    OffsetRect(&lower, 1, 1);
    DrawText(dc, text.c_str(), int(text.size()), &lower, format);
    SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
    const int height = DrawText(dc, text.c_str(), int(text.size()), rect, format);
    SetTextColor(dc, old);
    return height;
}

std::string WindowText(HWND hwnd) {
    const int length = GetWindowTextLength(hwnd);
    std::string text(size_t(length) + 1, '\0');
    text.resize(size_t(GetWindowText(hwnd, text.data(), length + 1)));
    return text;
}

int TextWidth(HDC dc, const char* text, int length) {
    if (length <= 0) {
        return 0;
    }
    SIZE size{};
    GetTextExtentPoint32(dc, text, length, &size);
    return size.cx;
}

int LineHeight(HDC dc) {
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    return std::max<int>(1, tm.tmHeight);
}

size_t PrevChar(const std::string& text, size_t i) {
    if (i == 0) {
        return 0;
    }
    size_t pos = 0;
    size_t prev = 0;
    while (pos < i) {
        prev = pos;
        pos += CharLength(text, pos);
    }
    return prev;
}

// Rounds i down to the start of a character, so a string is not cut inside one. If CharLength
// gives 1 and then 2, i = 2 returns 1, because the next step would reach 3.
size_t FloorChar(const std::string& text, size_t i) {
    i = std::min(i, text.size());
    size_t pos = 0;
    while (pos < i) {
        const size_t next = pos + CharLength(text, pos);
        if (next > i) {
            break;
        }
        pos = next;
    }
    return pos;
}

// The casts are needed because tolower is undefined for most negative values. A terminator ends
// the comparison, so neither string is read past its end even if n is larger.
int CompareNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y || x == 0) {
            return x - y;
        }
    }
    return 0;
}

bool IsClass(HWND hwnd, const char* name) {
    char buffer[64] = {};
    GetClassName(hwnd, buffer, sizeof buffer);
    for (size_t i = 0;; ++i) {
        const char a = char(std::tolower(static_cast<unsigned char>(buffer[i])));
        const char b = char(std::tolower(static_cast<unsigned char>(name[i])));
        if (a != b) {
            return false;
        }
        if (a == 0) {
            return true;
        }
    }
}

namespace {
std::mutex g_clipboardLock;
std::string g_clipboard; // shared by the program's threads
} // namespace

std::string ClipboardText() {
    std::lock_guard<std::mutex> lock(g_clipboardLock);
    return g_clipboard;
}

void SetClipboardText(std::string text) {
    std::lock_guard<std::mutex> lock(g_clipboardLock);
    g_clipboard = std::move(text);
}

namespace {

struct LabelEdit {
    WNDPROC base = nullptr;
    std::function<void(const std::string&, bool)> done;
    // Set as soon as EndLabelEdit starts, because moving the focus away there sends WM_KILLFOCUS,
    // which calls it again.
    bool ending = false;
};

std::map<HWND, LabelEdit>& LabelEdits() {
    thread_local std::map<HWND, LabelEdit> edits; // the in-place editors of this thread's windows
    return edits;
}

LRESULT CALLBACK LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = LabelEdits().find(edit);
    WNDPROC base = it != LabelEdits().end() ? it->second.base : EditProc;
    switch (message) {
    case WM_GETDLGCODE:
        // Without DLGC_WANTALLKEYS a dialog would take Enter and Escape for its default and cancel
        // buttons before the editor saw them.
        return DLGC_WANTALLKEYS | CallWindowProc(base, edit, message, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            EndLabelEdit(edit, wParam == VK_RETURN);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            return 0;
        }
        break;
    // Leaving the editor accepts the text. The base procedure runs first, since the window may be
    // gone after EndLabelEdit.
    case WM_KILLFOCUS: {
        const LRESULT r = CallWindowProc(base, edit, message, wParam, lParam);
        EndLabelEdit(edit, true);
        return r;
    }
    case WM_NCDESTROY: {
        const LRESULT r = CallWindowProc(base, edit, message, wParam, lParam);
        LabelEdits().erase(edit);
        return r;
    }
    default:
        break;
    }
    return CallWindowProc(base, edit, message, wParam, lParam);
}

} // namespace

// The editor is at least 60 pixels wide, so a short label leaves room to type. If creation fails
// the result is null and done is not called.
HWND StartLabelEdit(HWND owner, const RECT& rect, const std::string& text,
                    std::function<void(const std::string& text, bool accept)> done) {
    HWND edit = CreateWindowEx(0, WC_EDIT, text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                               rect.left, rect.top, std::max<LONG>(rect.right - rect.left, 60),
                               rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
    if (edit == nullptr) {
        return nullptr;
    }
    SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(owner)), FALSE);
    LabelEdit& state = LabelEdits()[edit];
    state.done = std::move(done);
    state.base = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelEditProc)));
    SendMessage(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    return edit;
}

void EndLabelEdit(HWND edit, bool accept) {
    auto it = LabelEdits().find(edit);
    if (it == LabelEdits().end() || it->second.ending) {
        return;
    }
    it->second.ending = true;
    // The callback is moved out first, because DestroyWindow leads to WM_NCDESTROY, which erases
    // the entry that holds it.
    auto done = std::move(it->second.done);
    HWND owner = GetParent(edit);
    const std::string text = WindowText(edit);
    // With the flag already set, the WM_KILLFOCUS sent here finds nothing to do; otherwise Escape
    // would turn into an accepted edit.
    if (GetFocus() == edit) {
        SetFocus(owner);
    }
    if (done) {
        done(text, accept);
    }
    DestroyWindow(edit);
}

// The caller must destroy the returned image list. With a 16 by 16 image, 40 pixels of text and a
// line height of 13, the bitmap is 18 + 46 = 64 wide and 16 high.
HIMAGELIST MakeDragImage(HWND control, const std::string& text, HIMAGELIST images, int image) {
    HDC screen = GetDC(control);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ oldFont = SelectObject(mem, FontOf(control));
    int cx = 0;
    int cy = 0;
    const bool hasImage = images != nullptr && image >= 0 && ImageList_GetIconSize(images, &cx, &cy);
    const int textWidth = TextWidth(mem, text.c_str(), int(text.size())) + 6;
    const int width = (hasImage ? cx + 2 : 0) + textWidth;
    const int height = std::max(hasImage ? cy : 0, LineHeight(mem) + 2);
    // The bitmap must be made for screen, since a fresh memory context holds a monochrome bitmap
    // and would give one without colour.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // Magenta marks the transparent part around the image and the label.
    RECT all{0, 0, width, height};
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(mem, &all, key);
    DeleteObject(key);
    int x = 0;
    if (hasImage) {
        ImageList_Draw(images, image, mem, 0, (height - cy) / 2, ILD_TRANSPARENT);
        x = cx + 2;
    }
    RECT label{x, 0, width, height};
    FillRect(mem, &label, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, GetSysColor(COLOR_WINDOWTEXT));
    label.left += 3;
    DrawText(mem, text.c_str(), int(text.size()), &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The bitmap has to leave the device context before it can be added to an image list.
    SelectObject(mem, oldBitmap);
    SelectObject(mem, oldFont);
    DeleteDC(mem);
    ReleaseDC(control, screen);
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 1);
    ImageList_AddMasked(list, bitmap, RGB(255, 0, 255));
    DeleteObject(bitmap);
    return list;
}

SIZE ImageSize(HANDLE image, int type) {
    BITMAP bm{};
    if (type == IMAGE_BITMAP) {
        if (image != nullptr && GetObject(image, sizeof bm, &bm) != 0) {
            return SIZE{bm.bmWidth, bm.bmHeight};
        }
        return SIZE{};
    }
    ICONINFO info{};
    if (image == nullptr || !GetIconInfo(static_cast<HICON>(image), &info)) {
        return SIZE{};
    }
    SIZE size{};
    if (info.hbmColor != nullptr && GetObject(info.hbmColor, sizeof bm, &bm) != 0) {
        size = SIZE{bm.bmWidth, bm.bmHeight};
    } else if (info.hbmMask != nullptr && GetObject(info.hbmMask, sizeof bm, &bm) != 0) {
        size = SIZE{bm.bmWidth, bm.bmHeight / 2}; // a monochrome icon's mask holds both halves
    }
    // GetIconInfo creates both bitmaps anew for the caller, so they must be deleted on each call
    // or GDI objects leak.
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    if (info.hbmMask != nullptr) {
        DeleteObject(info.hbmMask);
    }
    return size;
}

// A centred image larger than the box overhangs both sides evenly: 16 in 10 starts at -3. A null
// image has an empty size and draws nothing.
void DrawImage(HDC dc, const RECT& box, HANDLE image, int type, bool centre) {
    const SIZE size = ImageSize(image, type);
    if (size.cx <= 0 || size.cy <= 0) {
        return;
    }
    const int x = centre ? box.left + (box.right - box.left - size.cx) / 2 : box.left;
    const int y = centre ? box.top + (box.bottom - box.top - size.cy) / 2 : box.top;
    if (type == IMAGE_BITMAP) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, image);
        BitBlt(dc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        // Zero width and height without DI_DEFAULTSIZE keep the icon's own size, which matches the
        // size used for centring.
        DrawIconEx(dc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    }
}

void DrawButtonFace(HDC dc, RECT rect, bool pushed, bool isDefault) {
    if (isDefault) {
        FrameRect(dc, &rect, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&rect, -1, -1);
    }
    if (pushed) {
        FrameRect(dc, &rect, GetSysColorBrush(COLOR_3DSHADOW));
        InflateRect(&rect, -1, -1);
        FillRect(dc, &rect, GetSysColorBrush(COLOR_3DFACE));
    } else {
        DrawEdge(dc, &rect, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
}

// ---------------------------------------------------------------------------------------------------
// Scroll bars

int ClampScrollPos(const SCROLLINFO& info, int pos) {
    // The last position still shows a full page: range 0 to 99 with page 10 stops at 90. If the
    // page exceeds the range, top falls below nMin and nMin wins.
    const int top = info.nPage > 0 ? info.nMax - int(info.nPage) + 1 : info.nMax;
    return std::max(info.nMin, std::min(pos, std::max(info.nMin, top)));
}

ScrollGeometry ComputeScroll(const RECT& bar, bool vertical, const SCROLLINFO& info) {
    ScrollGeometry g;
    g.vertical = vertical;
    const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    const int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    const int arrow = std::min(thickness, length / 2);
    auto span = [&](int from, int to) {
        return vertical ? RECT{bar.left, bar.top + from, bar.right, bar.top + to}
                        : RECT{bar.left + from, bar.top, bar.left + to, bar.bottom};
    };
    g.up = span(0, arrow);
    g.down = span(length - arrow, length);
    g.track = span(arrow, length - arrow);
    const int trackLength = length - 2 * arrow;
    const int range = info.nMax - info.nMin + 1;
    // An empty thumb is the sign that there is nothing to scroll; DrawScrollBar and ScrollHit both
    // test for it.
    if (range <= 0 || trackLength <= 0 || (info.nPage > 0 && int(info.nPage) >= range)) {
        g.thumb = RECT{};
        return g;
    }
    // A bar 200 long and 16 thick has a track of 168. With range 100 and page 10 the thumb is 168
    // * 10 / 100 = 16 and travel is 90, so position 45 gives offset 152 * 45 / 90 = 76 and a thumb
    // from 92 to 108. The 64-bit product avoids overflow on big ranges.
    int thumb = info.nPage > 0 ? int(int64_t(trackLength) * int(info.nPage) / range) : thickness;
    thumb = std::max(thumb, std::min(8, trackLength));
    const int travel = range - std::max<int>(int(info.nPage), 1);
    const int pos = ClampScrollPos(info, info.nPos) - info.nMin;
    const int offset = travel > 0 ? int(int64_t(trackLength - thumb) * pos / travel) : 0;
    g.thumb = span(arrow + offset, arrow + offset + thumb);
    return g;
}

void DrawScrollBar(HDC dc, const RECT& bar, bool vertical, const SCROLLINFO& info, bool enabled,
                   int pressed) {
    const ScrollGeometry g = ComputeScroll(bar, vertical, info);
    RECT t = g.track;
    FillRect(dc, &t, GetSysColorBrush(COLOR_SCROLLBAR));
    if (pressed == SB_PAGEUP || pressed == SB_PAGEDOWN) {
        RECT half = t;
        if (pressed == SB_PAGEUP) {
            (vertical ? half.bottom : half.right) = vertical ? g.thumb.top : g.thumb.left;
        } else {
            (vertical ? half.top : half.left) = vertical ? g.thumb.bottom : g.thumb.right;
        }
        FillRect(dc, &half, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    const UINT inactive = enabled && !IsRectEmpty(&g.thumb) ? 0 : DFCS_INACTIVE;
    RECT up = g.up;
    RECT down = g.down;
    DrawFrameControl(dc, &up, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive |
                         (pressed == SB_LINEUP ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &down, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive |
                         (pressed == SB_LINEDOWN ? DFCS_PUSHED : 0));
    if (!IsRectEmpty(&g.thumb) && enabled) {
        RECT thumb = g.thumb;
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
}

// The thumb is tested before the track because it lies inside it. A point beside the thumb pages
// towards that point; with no thumb the track answers -1, as does a point outside the bar.
int ScrollHit(const ScrollGeometry& g, POINT p) {
    if (PtInRect(&g.up, p)) {
        return SB_LINEUP;
    }
    if (PtInRect(&g.down, p)) {
        return SB_LINEDOWN;
    }
    if (PtInRect(&g.thumb, p)) {
        return SB_THUMBTRACK;
    }
    if (PtInRect(&g.track, p)) {
        if (IsRectEmpty(&g.thumb)) {
            return -1;
        }
        const bool before = g.vertical ? p.y < g.thumb.top : p.x < g.thumb.left;
        return before ? SB_PAGEUP : SB_PAGEDOWN;
    }
    return -1;
}

} // namespace gui::controls
