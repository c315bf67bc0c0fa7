/*
 * Supplies the default behaviour for window messages: frame hit testing, client area calculation,
 * title text, activation, keyboard menu access and system commands. A mouse press on the frame
 * goes through a chain: DefaultHitTest names the part, WM_NCLBUTTONDOWN turns it into a
 * WM_SYSCOMMAND, and that shows, closes, moves or sizes the window. The steps are sent as messages
 * rather than called directly, so a window procedure can step in at each one. Window data is read
 * under UserLock, which is released before messages are sent.
 */
#include "gdi_internal.h"

#include <algorithm>
#include <cstring>

using namespace gui;

namespace {

// Alt went down with no other key since (per thread: each thread has its own keyboard input).
thread_local bool g_altAlone = false;

// Snapshot of a window's styles and rectangles, taken under the lock so that hit testing can go on
// without it.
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
    // The stored client rectangle is relative to the window's corner; the offset brings it to
    // screen coordinates, like the window rectangle above.
    frame->client = w->client;
    OffsetRect(&frame->client, origin.x, origin.y);
    return true;
}

// Names the part of the window under a screen point. The order of tests decides overlaps: client
// area first, then sizing borders, menu bar, caption and scroll bars, with a plain border as what
// remains.
LRESULT DefaultHitTest(HWND hwnd, POINT pt) {
    Frame f;
    if (!GetFrame(hwnd, &f) || !PtInRect(&f.window, pt)) {
        return HTNOWHERE;
    }
    if (PtInRect(&f.client, pt)) {
        return HTCLIENT;
    }
    // Minimised and maximised windows are not sized.
    if ((f.style & WS_THICKFRAME) && !IsZoomed(hwnd) && !IsIconic(hwnd)) {
        // The border is edge pixels thick, but a corner reaches further along it. With edge 4,
        // corner 18 and the window at (100, 100), point (110, 101) lies on the top border and
        // within 18 pixels of the left, so it sizes the top left corner.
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
    const int bar = MenuBarHeight(hwnd);
    // The menu bar occupies the strip directly above the client area, so the caption begins above
    // client.top less the bar's height.
    if (bar > 0 && pt.y < f.client.top && pt.y >= f.client.top - bar && pt.x >= f.client.left &&
        pt.x < f.client.right) {
        return HTMENU;
    }
    // WS_CAPTION consists of two bits, one of them shared with WS_BORDER, so the comparison must
    // ask for both; a bare border would pass a simple bit test.
    if ((f.style & WS_CAPTION) == WS_CAPTION && pt.y < f.client.top - bar) {
        const int button = GetSystemMetrics(SM_CXSIZE);
        int x = f.client.right; // buttons are laid from the right edge of the caption
        if (f.style & WS_SYSMENU) {
            if (pt.x >= x - button && pt.x < x) {
                return HTCLOSE;
            }
            // With buttons 18 wide and the client's right edge at 300, close covers 282 to 299, a
            // gap of 2 follows, maximise covers 262 to 279 and minimise 244 to 261. Either box
            // style reserves both places.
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
    // A horizontal bar lies below the client area and a vertical one to its right. Where they
    // meet, the horizontal bar wins because it is tested first.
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
            // The calculation is done with the window's corner at zero, and the result is moved
            // back to the proposed position at the end.
            RECT local{0, 0, window.right - window.left, window.bottom - window.top};
            // The client area is the window less its borders, caption and scroll bars; a minimised
            // window is all caption.
            if (IsIconic(hwnd)) {
                f.style &= ~DWORD(WS_VSCROLL | WS_HSCROLL);
            }
            RECT client = DefaultClient(f.style, f.exStyle, local);
            // The menu bar sits between the caption and the client area.
            if (const int bar = MenuBarHeight(hwnd)) {
                // A bar taller than the space left gives an empty client area instead of an
                // inverted one: top 22 plus bar 20 with bottom 30 stops at 30.
                client.top = std::min<LONG>(client.top + bar, client.bottom);
            }
            OffsetRect(&client, window.left, window.top);
            *rect = client;
        }
        return 0;
    }
    case WM_NCHITTEST:
        return DefaultHitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_SETTEXT: {
        // Set under the lock and used after it, because the frame painting message must not be
        // sent while UserLock is held.
        bool caption = false;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            Window* w = FromHandle(hwnd);
            if (w == nullptr) {
                return FALSE;
            }
            w->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
            caption = (w->style & WS_CAPTION) == WS_CAPTION && (w->style & WS_VISIBLE);
        }
        // A shown caption takes the new title at once, whoever paints the frame.
        if (caption) {
            SendMessage(hwnd, WM_NCPAINT, 1, 0);
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        // The test for a zero buffer size also keeps the subtraction below from wrapping round to
        // a huge count.
        if (w == nullptr || wParam == 0 || lParam == 0) {
            return 0;
        }
        // wParam counts the terminator: "Hello" with a buffer of 4 copies 3 bytes, writes the zero
        // after them and returns 3.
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
    // The look of the frame follows wParam here, whereas WM_NCPAINT asks which window is active.
    // TRUE lets the change of activation proceed.
    case WM_NCACTIVATE:
        PaintDefaultFrame(hwnd, wParam != FALSE);
        return TRUE;
    case WM_NCPAINT:
        PaintDefaultFrame(hwnd, GetActiveWindow() == hwnd);
        return 0;
    case WM_ACTIVATE:
        // An activated window takes the focus unless it already holds it somewhere inside.
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) {
            HWND focus = GetFocus();
            if (focus != hwnd && !IsChild(hwnd, focus)) {
                SetFocus(hwnd);
            }
        }
        return 0;
    case WM_MOUSEACTIVATE:
        // A child asks its parent first and passes on an answer other than 0. Since the parent may
        // do the same, the question can climb to the top-level window.
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) {
            if (LRESULT parent = SendMessage(GetParent(hwnd), WM_MOUSEACTIVATE, wParam, lParam)) {
                return parent;
            }
        }
        return 1; // MA_ACTIVATE
    case WM_SETCURSOR:
        // The parent gets the first say here too; TRUE from it means that the cursor is set and
        // stops further handling.
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) {
            if (SendMessage(GetParent(hwnd), WM_SETCURSOR, wParam, lParam)) {
                return TRUE;
            }
        }
        return FALSE;
    case WM_NCLBUTTONDOWN:
        switch (wParam) {
        case HTCAPTION:
            SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
            return 0;
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOM:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
            // The hit codes from HTLEFT to HTBOTTOMRIGHT are consecutive, so this gives directions
            // 1 to 8: HTLEFT (10) becomes SC_SIZE + 1 and HTBOTTOMRIGHT (17) becomes SC_SIZE + 8.
            // WM_SYSCOMMAND reads the direction back from the low four bits.
            SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + 1), lParam);
            return 0;
        case HTHSCROLL:
        case HTVSCROLL:
            TrackWindowScrollBar(hwnd, int(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case HTMENU:
            TrackMenuBar(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case HTSYSMENU:
            TrackSystemMenu(hwnd);
            return 0;
        case HTCLOSE:
        case HTMINBUTTON:
        case HTMAXBUTTON:
            // The command is sent only if the tracking call reports success; otherwise the press
            // ends without effect.
            if (TrackCaptionButton(hwnd, LRESULT(wParam))) {
                // A minimised window's minimise button restores it, a maximised one's maximise button.
                const bool restores = wParam == HTMINBUTTON ? IsIconic(hwnd) : IsZoomed(hwnd);
                // The close button is tested first, because restores is also true for it when the
                // window is maximised.
                const WPARAM command = wParam == HTCLOSE       ? SC_CLOSE
                                       : restores              ? SC_RESTORE
                                       : wParam == HTMINBUTTON ? SC_MINIMIZE
                                                               : SC_MAXIMIZE;
                SendMessage(hwnd, WM_SYSCOMMAND, command, lParam);
            }
            return 0;
        default:
            return 0;
        }
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION) {
            if (IsZoomed(hwnd) || IsIconic(hwnd)) {
                SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, lParam);
            } else if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX) {
                SendMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, lParam);
            }
            return 0;
        }
        // A quick second press on a button or border acts as a press.
        return DefWindowProc(hwnd, WM_NCLBUTTONDOWN, wParam, lParam);
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Mouse messages carry client coordinates, WM_CONTEXTMENU carries screen coordinates.
        ClientToScreen(hwnd, &p);
        SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_CONTEXTMENU:
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) {
            // wParam goes up unchanged, so a parent that handles the message still learns which
            // window was clicked.
            SendMessage(GetParent(hwnd), WM_CONTEXTMENU, wParam, lParam);
        }
        return 0;
    // Bit 30 of lParam says that the key was already down. A first Alt press sets the flag, its
    // auto-repeat keeps it and another key clears it, so Alt, F, then releasing Alt does not open
    // the menu.
    case WM_SYSKEYDOWN:
        // Alt pressed and released alone, or F10, opens the menu bar from the keyboard.
        g_altAlone = wParam == VK_MENU && !(lParam & (1 << 30)) ? true : wParam == VK_MENU && g_altAlone;
        // Bit 29 says that Alt is held. The command goes to the root window, so Alt+F4 in a child
        // closes the whole window.
        if (wParam == VK_F4 && (lParam & (1 << 29))) {
            SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (wParam == VK_F10) {
            SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSKEYUP:
        if (wParam == VK_MENU && g_altAlone) {
            g_altAlone = false;
            SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSCHAR:
        // Alt with a letter: the menu bar title with that mnemonic; Alt+Space: the system menu.
        g_altAlone = false;
        // Enter, Escape and Tab with Alt are not menu mnemonics and are dropped here.
        if (wParam != VK_RETURN && wParam != VK_ESCAPE && wParam != VK_TAB) {
            SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wParam));
        }
        return 0;
    case WM_ENDSESSION:
        // The session ends: a top-level window that does not end itself goes, with the windows it
        // owns (a modal dialog over it included), as if the process ended.
        if (wParam && !(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) {
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits carry the sizing direction or hit code, so they are masked off before
        // comparing: SC_SIZE + 8 is still recognised as SC_SIZE.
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
        case SC_KEYMENU:
            // lParam holds the character typed with Alt. A space asks for the system menu, which
            // needs WS_SYSMENU; 0, sent for F10 or Alt alone, goes to the menu bar without a
            // letter.
            if (lParam == ' ') {
                if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_SYSMENU) {
                    TrackSystemMenu(hwnd);
                }
            } else {
                KeyboardMenu(hwnd, UINT(lParam));
            }
            return 0;
        case SC_MOVE:
        case SC_SIZE: {
            // A maximised window stays where it is; a minimised one keeps its size.
            if (IsZoomed(hwnd) || ((wParam & 0xFFF0) == SC_SIZE && IsIconic(hwnd))) {
                return 0;
            }
            // The press that started it, or the cursor when the command came from the keyboard.
            POINT start{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (lParam == 0) {
                GetCursorPos(&start);
            }
            // Direction 0 means moving; for sizing, the low four bits give the border or corner,
            // such as 8 for the bottom right.
            MoveSizeLoop(hwnd, (wParam & 0xFFF0) == SC_MOVE ? 0 : int(wParam & 0xF), start);
            return 0;
        }
        default:
            return 0;
        }
    // WM_MOVE and WM_SIZE originate here, so a window procedure that handles this message without
    // passing it on does not get them from this path. The flags suppress the one whose value did
    // not change.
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
            SendMessage(hwnd, WM_SIZE,
                        IsZoomed(hwnd)   ? SIZE_MAXIMIZED
                        : IsIconic(hwnd) ? SIZE_MINIMIZED
                                         : SIZE_RESTORED,
                        MAKELPARAM(client.right, client.bottom));
        }
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Even with nothing to draw, the pair is needed: BeginPaint clears the update rectangle
        // and erases the background, and EndPaint releases the DC.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // The class background brush; small values are system colour indexes plus one.
        HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtr(hwnd, GCLP_HBRBACKGROUND));
        // With no class brush nothing is filled, and the 0 makes BeginPaint report through fErase
        // that the background is still to be drawn.
        if (brush == nullptr || wParam == 0) {
            return 0;
        }
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_GETDLGCODE:
    case WM_PARENTNOTIFY:
    default:
        return 0;
    }
}
