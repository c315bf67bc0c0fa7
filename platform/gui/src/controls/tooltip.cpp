// Tooltips: a pop-up window that shows a tool's text after the mouse rests on the tool. Mouse messages
// reach it through TTM_RELAYEVENT or by subclassing the tool's window (TTF_SUBCLASS).
#include "control.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace gui::controls {
namespace {

// Keeps a list of tools for a tip window and decides when, where and with what text it appears.
// Mouse messages arrive as TTM_RELAYEVENT, from the owner or from RelayProc on a subclassed
// window; ToolAt finds the tool under the pointer and a timer leads on to Show. Show fetches the
// text, measures it, places the window and starts the timer that ends in Hide, while Paint draws
// the text Show saved. The shown and pending indices point into the tool list, with -1 for none.
// Show and Hide notify the owner synchronously, so its handlers can send messages back before they
// return.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// One registered tool. The pair hwnd and id is its key (see FindTool); with TTF_IDISHWND the id is
// itself a window handle, and that window's rectangle is used instead of rect.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    // In client coordinates of hwnd, as ToolAt and Show convert it to and from the screen.
    RECT rect{};
    std::string text;
    // True when the owner supplies the text on demand; text is then empty and TextOf asks through
    // TTN_GETDISPINFO.
    bool callback = false;
    LPARAM lParam = 0;
};

struct ToolTip : ControlState {
    std::vector<Tool> tools;
    bool active = true;
    // Index of the tool whose tip is visible, or -1.
    int shown = -1;
    // Index of the tool waiting for the show timer, or -1.
    int pending = -1;
    // In milliseconds and indexed directly by the TTDT_ constants, so the order of the values
    // matters.
    int delays[4] = {0, 100, 5000, 500}; // automatic, reshow, autopop, initial
    COLORREF back = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    // A negative width means no limit: lines then break only where the text itself has line
    // breaks.
    int maxWidth = -1;
    RECT margin{};
    std::string title;
    // The text as fetched by the last Show. Paint uses this copy, so a repaint does not ask the
    // owner again.
    std::string shownText;
    POINT trackPos{};
};

// Windows subclassed for TTF_SUBCLASS tools: their original procedure and the tooltips to relay to.
struct Relay {
    WNDPROC original = nullptr;
    std::vector<HWND> tips;
};
// Holds one entry for each subclassed window, shared by the tips of the thread, so a window with
// several tips is hooked once.
std::map<HWND, Relay>& Relays() {
    thread_local std::map<HWND, Relay> relays; // windows belong to the thread that made them
    return relays;
}

// Stands in for the procedure of a subclassed window: it passes mouse messages to the tips first,
// then hands the message on to the original procedure.
LRESULT CALLBACK RelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = Relays().find(hwnd);
    if (it == Relays().end()) {
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // Copied out of the map because the entry may be gone by the time of the final call:
    // WM_NCDESTROY erases it below.
    const WNDPROC original = it->second.original;
    if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_NCMOUSEMOVE) {
        MSG msg{hwnd, message, wParam, lParam, GetMessageTime(), {}};
        GetCursorPos(&msg.pt);
        // Iterates over a copy, since a tip's handling can run owner code that adds or destroys
        // tips and so changes the list.
        for (HWND tip : std::vector<HWND>(it->second.tips)) {
            if (IsWindow(tip)) {
                SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
            }
        }
    }
    // WM_NCDESTROY is the last message a window gets. The entry has to go now, because Windows may
    // reuse the handle for another window, which would then find a stale procedure.
    if (message == WM_NCDESTROY) {
        Relays().erase(hwnd);
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    }
    return CallWindowProc(original, hwnd, message, wParam, lParam);
}

// Hooks the window on the first call and only adds the tip on later ones. Saving RelayProc itself
// as the original would make it call itself without end, hence the lookup before the hook.
void Subclass(HWND tool, HWND tip) {
    if (tool == nullptr || !IsWindow(tool)) {
        return;
    }
    auto it = Relays().find(tool);
    if (it == Relays().end()) {
        Relay relay;
        relay.original = reinterpret_cast<WNDPROC>(GetWindowLongPtr(tool, GWLP_WNDPROC));
        it = Relays().emplace(tool, relay).first;
        SetWindowLongPtr(tool, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RelayProc));
    }
    // A tip with several tools in one window must be listed once, or it would receive the same
    // mouse message repeatedly.
    if (std::find(it->second.tips.begin(), it->second.tips.end(), tip) == it->second.tips.end()) {
        it->second.tips.push_back(tip);
    }
}

// Takes the tip out of the relay lists but leaves RelayProc installed, which then just forwards
// messages until the window is destroyed.
void Unsubclass(HWND tip) {
    for (auto& [tool, relay] : Relays()) {
        relay.tips.erase(std::remove(relay.tips.begin(), relay.tips.end(), tip), relay.tips.end());
    }
}

HWND ToolWindow(const Tool& t) {
    return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
}

int FindTool(const ToolTip* tt, HWND hwnd, UINT_PTR id) {
    for (size_t i = 0; i < tt->tools.size(); ++i) {
        if (tt->tools[i].hwnd == hwnd && tt->tools[i].id == id) {
            return int(i);
        }
    }
    return -1;
}

// The tool under a screen point, for a mouse message of window hwnd.
int ToolAt(const ToolTip* tt, HWND hwnd, POINT screen) {
    // The first match in the order of the list wins where tools overlap.
    for (size_t i = 0; i < tt->tools.size(); ++i) {
        const Tool& t = tt->tools[i];
        if (t.flags & TTF_IDISHWND) {
            HWND w = reinterpret_cast<HWND>(t.id);
            // A message of a child window counts for the tool too, so a tool made of nested
            // windows works as one area.
            if (w == hwnd || IsChild(w, hwnd)) {
                RECT r;
                GetWindowRect(w, &r);
                if (PtInRect(&r, screen)) {
                    return int(i);
                }
            }
            continue;
        }
        // A rectangle tool answers only to messages of its own window, not to those of child
        // windows.
        if (t.hwnd != hwnd) {
            continue;
        }
        POINT p = screen;
        ScreenToClient(t.hwnd, &p);
        if (PtInRect(&t.rect, p)) {
            return int(i);
        }
    }
    return -1;
}

// Returns the stored text, or asks the tool's owner for it. An owner can answer by pointing
// lpszText at its own string or by filling szText; the pointer is preferred when it is a real
// string.
std::string TextOf(HWND hwnd, const Tool& t) {
    if (!t.callback) {
        return t.text;
    }
    NMTTDISPINFO info{};
    info.hdr.hwndFrom = hwnd;
    info.hdr.idFrom = t.id;
    info.hdr.code = TTN_GETDISPINFO;
    info.uFlags = t.flags;
    info.lParam = t.lParam;
    SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&info));
    if (info.lpszText != nullptr && info.lpszText != LPSTR_TEXTCALLBACK && !IS_INTRESOURCE(info.lpszText)) {
        return info.lpszText;
    }
    // The length is bounded by the buffer, because an owner that fills szText completely may leave
    // no terminator.
    return std::string(info.szText, strnlen(info.szText, sizeof info.szText));
}

LRESULT Notify(HWND hwnd, const Tool& t, UINT code) {
    NMHDR nm{hwnd, t.id, code};
    return SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&nm));
}

// Measure and Paint both take their flags from here. If they differed, lines could break in other
// places than those the window was sized for.
UINT TextFormat(HWND hwnd, const ToolTip* tt) {
    UINT format = DT_EXPANDTABS | ((GetWindowLongPtr(hwnd, GWL_STYLE) & TTS_NOPREFIX) ? DT_NOPREFIX : 0);
    return format | (tt->maxWidth >= 0 ? DT_WORDBREAK : 0);
}

// A balloon's stem: it rises this high from the bubble, its tip this far from the left edge.
constexpr int kStem = 12;
constexpr int kStemX = 14;

bool IsBalloon(HWND hwnd) {
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & TTS_BALLOON) != 0;
}

// The title's font: the tip's own in bold. The caller deletes it.
HFONT TitleFont(HWND hwnd) {
    LOGFONT font{};
    GetObject(FontOf(hwnd), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    return CreateFontIndirect(&font);
}

// The title's line above the text (TTM_SETTITLE); empty without a title.
constexpr int kTitleGap = 4;
RECT TitleExtent(HWND hwnd, ToolTip* tt, HDC dc) {
    RECT r{0, 0, 0, 0};
    if (tt->title.empty()) {
        return r;
    }
    HFONT bold = TitleFont(hwnd);
    HGDIOBJ old = SelectObject(dc, bold);
    // DT_CALCRECT draws nothing and only sets the rectangle to the size of the text.
    DrawText(dc, tt->title.c_str(), int(tt->title.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteObject(bold);
    r.bottom += kTitleGap;
    return r;
}

// Gives the whole window's size for the text: text and title, padding, margins and a balloon's
// stem. A text of 100 by 16 without title or margins gives 106 by 22, or 116 by 44 as a balloon (8
// of padding on each side and 12 for the stem).
SIZE Measure(HWND hwnd, ToolTip* tt, const std::string& text) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    RECT r{0, 0, tt->maxWidth >= 0 ? tt->maxWidth : 2000, 0};
    DrawText(dc, text.c_str(), int(text.size()), &r, TextFormat(hwnd, tt) | DT_CALCRECT);
    SelectObject(dc, old);
    const RECT title = TitleExtent(hwnd, tt, dc);
    ReleaseDC(hwnd, dc);
    r.right = std::max(r.right, title.right);
    r.bottom += title.bottom;
    const bool balloon = IsBalloon(hwnd);
    // Paint repeats these two values; both places must change together.
    const int pad = balloon ? 8 : 3;
    return SIZE{
        std::max<LONG>(r.right + 2 * pad + tt->margin.left + tt->margin.right, balloon ? 3 * kStemX : 0),
        r.bottom + 2 * pad + tt->margin.top + tt->margin.bottom + (balloon ? kStem : 0)};
}

// Stops both timers and forgets a waiting tool, even when nothing is visible. TTN_POP goes out
// only if a tip was really shown.
void Hide(HWND hwnd, ToolTip* tt) {
    KillTimer(hwnd, kShowTimer);
    KillTimer(hwnd, kPopTimer);
    tt->pending = -1;
    if (tt->shown >= 0) {
        // The tool is copied and shown is reset before the notification, so an owner that changes
        // the tools or asks for the current one in its handler finds the tip already hidden.
        const Tool tool = tt->tools[size_t(tt->shown)];
        tt->shown = -1;
        ShowWindow(hwnd, SW_HIDE);
        Notify(hwnd, tool, TTN_POP);
    }
}

// Shows the tip for a tool, or refreshes and places it anew when it is already visible. An index
// out of range, such as the -1 of ToolAt or of a pending tool that was cancelled, does nothing.
void Show(HWND hwnd, ToolTip* tt, int index) {
    if (index < 0 || index >= int(tt->tools.size()) || !tt->active) {
        return;
    }
    // A copy, because TextOf and TTN_SHOW run owner code that may change the list and invalidate a
    // reference into it.
    const Tool tool = tt->tools[size_t(index)];
    tt->shownText = TextOf(hwnd, tool);
    if (tt->shownText.empty()) {
        return; // nothing to say
    }
    tt->shown = index;
    const SIZE size = Measure(hwnd, tt, tt->shownText);
    POINT at;
    if (tool.flags & TTF_TRACK) {
        at = tt->trackPos;
    } else if (tool.flags & TTF_CENTERTIP) {
        RECT r = tool.rect;
        if (tool.flags & TTF_IDISHWND) {
            GetWindowRect(ToolWindow(tool), &r);
        } else {
            // Converts the rectangle's two corners from the client area to the screen in one call.
            MapWindowPoints(tool.hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
        }
        // Centred below the tool: for one from 100 to 200 and a tip 60 wide, the left edge is (300
        // - 60) / 2 = 120.
        at = POINT{(r.left + r.right - size.cx) / 2, r.bottom + 2};
    } else {
        GetCursorPos(&at);
        // Keeps the tip clear of the pointer's arrow.
        at.y += 20;
    }
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfo(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &mi);
    // Pulls the tip back onto the monitor: at 1900 with a width of 106 and a right edge of 1920 it
    // moves to 1814. The left and top limits are applied last, so a tip larger than the monitor
    // keeps its beginning visible.
    at.x = std::max<LONG>(mi.rcMonitor.left, std::min<LONG>(at.x, mi.rcMonitor.right - size.cx));
    at.y = std::max<LONG>(mi.rcMonitor.top, std::min<LONG>(at.y, mi.rcMonitor.bottom - size.cy));
    // An owner that answers TTN_SHOW with TRUE has moved the tip where it wants it.
    if (Notify(hwnd, tool, TTN_SHOW)) {
        RECT placed;
        GetWindowRect(hwnd, &placed);
        at = POINT{placed.left, placed.top};
    }
    if (IsBalloon(hwnd)) {
        // The stem's tip touches the point; the window takes the bubble's and the stem's shape.
        at.x = std::max<LONG>(mi.rcMonitor.left, at.x - kStemX);
        // Region bounds leave out the right and bottom edge, hence the extra pixel.
        HRGN shape = CreateRoundRectRgn(0, kStem, size.cx + 1, size.cy + 1, 12, 12);
        const POINT stem[3] = {{kStemX, 0}, {kStemX, kStem + 1}, {kStemX + kStem + 2, kStem + 1}};
        HRGN triangle = CreatePolygonRgn(stem, 3, WINDING);
        CombineRgn(shape, shape, triangle, RGN_OR);
        DeleteObject(triangle);
        // The system owns the region after this call, so only the triangle is deleted here.
        SetWindowRgn(hwnd, shape, FALSE);
    }
    SetWindowPos(hwnd, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(hwnd, nullptr, TRUE);
    // A tracked tip stays until the owner deactivates it; others get the autopop timer. Setting
    // the timer again on a refresh restarts the full delay.
    if (!(tool.flags & TTF_TRACK)) {
        SetTimer(hwnd, kPopTimer, UINT(std::max(1, tt->delays[TTDT_AUTOPOP])), nullptr);
    }
}

// Draws the background, frame, title and text inside the size that Measure computed; padding, stem
// and title offsets must match it.
void Paint(HWND hwnd, ToolTip* tt, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool balloon = IsBalloon(hwnd);
    const COLORREF backColor = tt->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : tt->back;
    HBRUSH back = CreateSolidBrush(backColor);
    if (balloon) {
        // The bubble under its stem, the stem's base open into it.
        FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
        HGDIOBJ oldBrush = SelectObject(dc, back);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        RoundRect(dc, client.left, client.top + kStem, client.right, client.bottom, 12, 12);
        const POINT stem[3] = {{kStemX, 0}, {kStemX, kStem + 1}, {kStemX + kStem, kStem + 1}};
        Polygon(dc, stem, 3);
        // Polygon and RoundRect leave black lines where stem and bubble meet. Two strokes in the
        // background colour, on rows 12 and 13, open that border.
        HPEN backPen = CreatePen(PS_SOLID, 1, backColor);
        SelectObject(dc, backPen);
        MoveToEx(dc, kStemX + 1, kStem, nullptr);
        LineTo(dc, kStemX + kStem - 1, kStem);
        MoveToEx(dc, kStemX + 1, kStem + 1, nullptr);
        LineTo(dc, kStemX + kStem - 1, kStem + 1);
        // The brush and pen must be out of the device context before they are deleted.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(backPen);
        // From here on the client rectangle means the bubble alone, so the text starts below the
        // stem.
        client.top += kStem;
    } else {
        FillRect(dc, &client, back);
        FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    DeleteObject(back);
    const int pad = balloon ? 8 : 3;
    RECT text{client.left + pad + tt->margin.left, client.top + pad + tt->margin.top,
              client.right - pad - tt->margin.right, client.bottom - pad - tt->margin.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, tt->text == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : tt->text);
    const RECT title = TitleExtent(hwnd, tt, dc);
    if (title.bottom > 0) {
        HFONT bold = TitleFont(hwnd);
        HGDIOBJ old = SelectObject(dc, bold);
        RECT line = text;
        DrawText(dc, tt->title.c_str(), int(tt->title.size()), &line, DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteObject(bold);
        text.top += title.bottom;
    }
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    DrawText(dc, tt->shownText.c_str(), int(tt->shownText.size()), &text, TextFormat(hwnd, tt));
    SelectObject(dc, oldFont);
}

// Fills a caller's structure from a tool. lpszText is read as input: null or LPSTR_TEXTCALLBACK
// means the caller gave no buffer, and the text is left out.
void CopyOut(const Tool& t, TTTOOLINFO* out) {
    out->uFlags = t.flags;
    out->hwnd = t.hwnd;
    out->uId = t.id;
    out->rect = t.rect;
    out->lParam = t.lParam;
    if (out->lpszText != nullptr && out->lpszText != LPSTR_TEXTCALLBACK) {
        std::memcpy(out->lpszText, t.text.c_str(), t.text.size() + 1);
    }
}

// LPSTR_TEXTCALLBACK and resource identifiers are not addresses of strings, so they are sorted out
// before the text is read. They and null leave the stored text empty.
void SetText(Tool& t, LPCSTR text) {
    t.callback = text == LPSTR_TEXTCALLBACK;
    t.text = t.callback || text == nullptr || IS_INTRESOURCE(text) ? "" : text;
}

} // namespace

LRESULT CALLBACK ToolTipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ToolTip* tt = nullptr;
    LRESULT result = 0;
    // A true return means the message is already answered. The cases below use tt without a check
    // and so rely on it being set otherwise.
    if (ControlPrologue(hwnd, message, wParam, lParam, tt, &result,
                        Prologue{.addStyle = WS_POPUP,
                                 .removeStyle = WS_CHILD | WS_BORDER | WS_CAPTION,
                                 .addExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE})) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        // A tip has no size until it shows (it sizes itself to its text then), as a pop-up given the
        // default size has none: measuring its text before that needs no surface of its own.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        return 0;
    case WM_DESTROY:
        // Without this, subclassed windows would go on holding the handle of a tip that no longer
        // exists.
        Unsubclass(hwnd);
        return 0;
    case WM_NCHITTEST:
        // Lets the mouse reach the window underneath, so a tip that covers its tool does not take
        // the tool's mouse messages.
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return 3; // MA_NOACTIVATE
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, tt, dc); });
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // A window timer repeats until it is killed, and the tip needs only one tick.
            KillTimer(hwnd, kShowTimer);
            const int pending = tt->pending;
            tt->pending = -1;
            Show(hwnd, tt, pending);
        } else if (wParam == kPopTimer) {
            Hide(hwnd, tt);
        }
        return 0;
    case TTM_RELAYEVENT: {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg == nullptr || !tt->active) {
            return 0;
        }
        if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
            POINT screen = msg->pt;
            // Some callers relay a message without filling in pt. The position then comes from
            // lParam, which holds client coordinates for WM_MOUSEMOVE and needs converting.
            if (msg->message == WM_MOUSEMOVE && screen.x == 0 && screen.y == 0) {
                screen = POINT{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
                ClientToScreen(msg->hwnd, &screen);
            }
            const int tool = ToolAt(tt, msg->hwnd, screen);
            if (tool == tt->shown && tool >= 0) {
                return 0;
            }
            // Read before Hide resets it: going straight from one visible tip to another tool uses
            // the short reshow delay, 100 instead of 500 by default.
            const bool wasShown = tt->shown >= 0;
            // Moving about inside the waiting tool does not restart its timer.
            if (tool != tt->pending) {
                Hide(hwnd, tt);
                if (tool >= 0) {
                    tt->pending = tool;
                    SetTimer(hwnd, kShowTimer,
                             UINT(std::max(1, tt->delays[wasShown ? TTDT_RESHOW : TTDT_INITIAL])), nullptr);
                }
            }
        } else if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN ||
                   msg->message == WM_MBUTTONDOWN || msg->message == WM_LBUTTONUP ||
                   msg->message == WM_RBUTTONUP || msg->message == WM_MOUSEWHEEL) {
            Hide(hwnd, tt);
        }
        return 0;
    }
    case TTM_ADDTOOL: {
        const auto* info = reinterpret_cast<const TTTOOLINFO*>(lParam);
        if (info == nullptr) {
            return FALSE;
        }
        Tool t;
        t.flags = info->uFlags;
        t.hwnd = info->hwnd;
        t.id = info->uId;
        t.rect = info->rect;
        t.lParam = info->lParam;
        SetText(t, info->lpszText);
        // Adding a known tool replaces it in place, which keeps keys unique and the indices shown
        // and pending valid.
        const int existing = FindTool(tt, t.hwnd, t.id);
        if (existing >= 0) {
            tt->tools[size_t(existing)] = t;
        } else {
            tt->tools.push_back(t);
        }
        if (t.flags & TTF_SUBCLASS) {
            Subclass(ToolWindow(t), hwnd);
        }
        return TRUE;
    }
    case TTM_DELTOOL: {
        const auto* info = reinterpret_cast<const TTTOOLINFO*>(lParam);
        const int i = info != nullptr ? FindTool(tt, info->hwnd, info->uId) : -1;
        if (i >= 0) {
            // Hide comes before the erase, because it reads the shown tool from the list for
            // TTN_POP.
            if (tt->shown == i || tt->pending == i) {
                Hide(hwnd, tt);
            }
            tt->tools.erase(tt->tools.begin() + i);
        }
        return 0;
    }
    case TTM_NEWTOOLRECT:
    case TTM_SETTOOLINFO:
    case TTM_UPDATETIPTEXT: {
        const auto* info = reinterpret_cast<const TTTOOLINFO*>(lParam);
        const int i = info != nullptr ? FindTool(tt, info->hwnd, info->uId) : -1;
        if (i < 0) {
            return 0;
        }
        Tool& t = tt->tools[size_t(i)];
        // TTM_NEWTOOLRECT changes only the rectangle, TTM_UPDATETIPTEXT only the text, and
        // TTM_SETTOOLINFO both of them plus flags and lParam.
        if (message == TTM_NEWTOOLRECT || message == TTM_SETTOOLINFO) {
            t.rect = info->rect;
        }
        if (message == TTM_SETTOOLINFO) {
            t.flags = info->uFlags;
            t.lParam = info->lParam;
        }
        if (message != TTM_NEWTOOLRECT) {
            SetText(t, info->lpszText);
            if (tt->shown == i) {
                Show(hwnd, tt, i);
            }
        }
        return 0;
    }
    case TTM_GETTOOLINFO:
    case TTM_GETTEXT: {
        auto* info = reinterpret_cast<TTTOOLINFO*>(lParam);
        const int i = info != nullptr ? FindTool(tt, info->hwnd, info->uId) : -1;
        if (i < 0) {
            return FALSE;
        }
        if (message == TTM_GETTEXT) {
            if (info->lpszText != nullptr) {
                const std::string text = TextOf(hwnd, tt->tools[size_t(i)]);
                // A nonzero wParam is the buffer's size with the terminator: 80 allows 79
                // characters.
                const size_t n = wParam != 0 ? std::min(text.size(), size_t(wParam) - 1) : text.size();
                std::memcpy(info->lpszText, text.data(), n);
                info->lpszText[n] = '\0';
            }
            return 0;
        }
        CopyOut(tt->tools[size_t(i)], info);
        return TRUE;
    }
    case TTM_GETCURRENTTOOL: {
        if (tt->shown < 0) {
            return FALSE;
        }
        // A null lParam just asks whether a tip is visible.
        if (auto* info = reinterpret_cast<TTTOOLINFO*>(lParam)) {
            CopyOut(tt->tools[size_t(tt->shown)], info);
        }
        return TRUE;
    }
    case TTM_GETTOOLCOUNT:
        return LRESULT(tt->tools.size());
    case TTM_HITTEST: {
        auto* info = reinterpret_cast<TTHITTESTINFO*>(lParam);
        if (info == nullptr) {
            return FALSE;
        }
        POINT screen = info->pt;
        // The caller gives client coordinates, whereas ToolAt expects a screen point.
        ClientToScreen(info->hwnd, &screen);
        const int i = ToolAt(tt, info->hwnd, screen);
        if (i < 0) {
            return FALSE;
        }
        CopyOut(tt->tools[size_t(i)], &info->ti);
        return TRUE;
    }
    case TTM_ACTIVATE:
        tt->active = wParam != 0;
        if (!tt->active) {
            Hide(hwnd, tt);
        }
        return 0;
    case TTM_POP:
        Hide(hwnd, tt);
        return 0;
    case TTM_POPUP: {
        POINT p;
        GetCursorPos(&p);
        HWND under = WindowFromPoint(p);
        // Skips the initial delay; with no tool under the pointer, Show gets -1 and does nothing.
        Show(hwnd, tt, ToolAt(tt, under, p));
        return 0;
    }
    case TTM_UPDATE:
        if (tt->shown >= 0) {
            Show(hwnd, tt, tt->shown);
        }
        return 0;
    case TTM_TRACKACTIVATE: {
        const auto* info = reinterpret_cast<const TTTOOLINFO*>(lParam);
        const int i = info != nullptr ? FindTool(tt, info->hwnd, info->uId) : -1;
        if (wParam && i >= 0) {
            Show(hwnd, tt, i);
        } else {
            Hide(hwnd, tt);
        }
        return 0;
    }
    case TTM_TRACKPOSITION:
        // Stored even while nothing is shown, so a position sent before TTM_TRACKACTIVATE is used
        // by the next Show. The coordinates are signed, as monitors left of or above the primary
        // one have negative ones.
        tt->trackPos = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (tt->shown >= 0 && (tt->tools[size_t(tt->shown)].flags & TTF_TRACK)) {
            SetWindowPos(hwnd, nullptr, tt->trackPos.x, tt->trackPos.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    case TTM_SETDELAYTIME: {
        // The delay is a signed 16-bit value, and a negative one restores the defaults.
        const int ms = int(SHORT(LOWORD(lParam)));
        switch (wParam) {
        case TTDT_AUTOMATIC:
            // The other delays follow from the automatic one: 400 gives 400 initial, 4000 autopop
            // and 80 reshow.
            tt->delays[TTDT_INITIAL] = ms < 0 ? 500 : ms;
            tt->delays[TTDT_AUTOPOP] = ms < 0 ? 5000 : ms * 10;
            tt->delays[TTDT_RESHOW] = ms < 0 ? 100 : ms / 5;
            break;
        case TTDT_RESHOW:
        case TTDT_AUTOPOP:
        case TTDT_INITIAL:
            tt->delays[wParam] = ms < 0 ? (wParam == TTDT_AUTOPOP   ? 5000
                                           : wParam == TTDT_INITIAL ? 500
                                                                    : 100)
                                        : ms;
            break;
        default:
            break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        // TTDT_INITIAL is the highest index, and wParam is unsigned, so one comparison covers the
        // array's bounds.
        return wParam <= TTDT_INITIAL ? tt->delays[wParam] : 0;
    case TTM_SETTIPBKCOLOR:
        tt->back = COLORREF(wParam);
        return 0;
    case TTM_SETTIPTEXTCOLOR:
        tt->text = COLORREF(wParam);
        return 0;
    case TTM_GETTIPBKCOLOR:
        return LRESULT(tt->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : tt->back);
    case TTM_GETTIPTEXTCOLOR:
        return LRESULT(tt->text == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : tt->text);
    case TTM_SETMAXTIPWIDTH: {
        const int old = tt->maxWidth;
        tt->maxWidth = int(lParam);
        return old;
    }
    case TTM_GETMAXTIPWIDTH:
        return tt->maxWidth;
    case TTM_SETMARGIN:
        if (lParam != 0) {
            tt->margin = *reinterpret_cast<const RECT*>(lParam);
        }
        return 0;
    case TTM_GETMARGIN:
        if (lParam != 0) {
            *reinterpret_cast<RECT*>(lParam) = tt->margin;
        }
        return 0;
    case TTM_SETTITLE:
        tt->title = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
        return TRUE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
