#include "internal.h"

#include <algorithm>
#include <cstring>

using namespace gui;

namespace {

struct Frame {
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT window{}; // screen
    RECT client{}; // screen
};

bool GetFrame(HWND hwnd, Frame* frame) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(hwnd);
    if (w == nullptr) {
        return false;
    }
    frame->style = w->style;
    frame->exStyle = w->exStyle;
    const POINT origin = WindowOrigin(w);
    frame->window = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
                         origin.y + (w->rect.bottom - w->rect.top)};
    frame->client = w->client;
    OffsetRect(&frame->client, origin.x, origin.y);
    return true;
}

LRESULT DefaultHitTest(HWND hwnd, POINT pt) {
    Frame f;
    if (!GetFrame(hwnd, &f) || !PtInRect(&f.window, pt)) {
        return HTNOWHERE;
    }
    if (PtInRect(&f.client, pt)) {
        return HTCLIENT;
    }
    if (f.style & WS_THICKFRAME) {
        const int edge = GetSystemMetrics(SM_CXFRAME);
        const int corner = GetSystemMetrics(SM_CXSIZE);
        const bool left = pt.x < f.window.left + edge;
        const bool right = pt.x >= f.window.right - edge;
        const bool top = pt.y < f.window.top + edge;
        const bool bottom = pt.y >= f.window.bottom - edge;
        const bool nearLeft = pt.x < f.window.left + corner;
        const bool nearRight = pt.x >= f.window.right - corner;
        const bool nearTop = pt.y < f.window.top + corner;
        const bool nearBottom = pt.y >= f.window.bottom - corner;
        if (top) {
            return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
        }
        if (bottom) {
            return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
        }
        if (left) {
            return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
        }
        if (right) {
            return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
        }
    }
    if ((f.style & WS_CAPTION) == WS_CAPTION && pt.y < f.client.top) {
        const int button = GetSystemMetrics(SM_CXSIZE);
        int x = f.client.right; // buttons are laid from the right edge of the caption
        if (f.style & WS_SYSMENU) {
            if (pt.x >= x - button && pt.x < x) {
                return HTCLOSE;
            }
            x -= button + 2;
            if (f.style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
                if (pt.x >= x - button && pt.x < x) {
                    return HTMAXBUTTON;
                }
                x -= button;
                if (pt.x >= x - button && pt.x < x) {
                    return HTMINBUTTON;
                }
            }
            if (pt.x < f.client.left + GetSystemMetrics(SM_CXSMICON) + 2) {
                return HTSYSMENU;
            }
        }
        return HTCAPTION;
    }
    if (pt.y >= f.client.bottom && (f.style & WS_HSCROLL)) {
        return HTHSCROLL;
    }
    if (pt.x >= f.client.right && (f.style & WS_VSCROLL)) {
        return HTVSCROLL;
    }
    return HTBORDER;
}

} // namespace

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_NCCALCSIZE: {
        Frame f;
        if (lParam != 0 && GetFrame(hwnd, &f)) {
            RECT* rect = reinterpret_cast<RECT*>(lParam); // rgrc[0] either way
            RECT window = *rect;
            RECT local{0, 0, window.right - window.left, window.bottom - window.top};
            // The client area is the window less its borders, caption and scroll bars.
            RECT client = DefaultClient(f.style, f.exStyle, local);
            OffsetRect(&client, window.left, window.top);
            *rect = client;
        }
        return 0;
    }
    case WM_NCHITTEST:
        return DefaultHitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_SETTEXT: {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            return FALSE;
        }
        w->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr || wParam == 0 || lParam == 0) {
            return 0;
        }
        const size_t n = std::min(w->text.size(), size_t(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        return w != nullptr ? LRESULT(w->text.size()) : 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            return 0;
        default:
            return 0;
        }
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos == nullptr) {
            return 0;
        }
        if (!(pos->flags & SWP_NOMOVE)) {
            SendMessage(hwnd, WM_MOVE, 0, ClientPositionParam(hwnd));
        }
        if (!(pos->flags & SWP_NOSIZE)) {
            RECT client;
            GetClientRect(hwnd, &client);
            SendMessage(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED,
                        MAKELPARAM(client.right, client.bottom));
        }
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 0;
    case WM_GETDLGCODE:
    case WM_PARENTNOTIFY:
    default:
        return 0;
    }
}
