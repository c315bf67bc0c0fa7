// Toolbars: a row of image buttons (push, check and check-group buttons, separators) that send
// WM_COMMAND with their command id, with tooltips asked from the parent.
#include "control.h"

#include <algorithm>

namespace gui::controls {
namespace {

// Per-window state of one toolbar. Button positions are not stored: ItemRect works them out from
// the list and the sizes on each call, so changing either one moves the buttons.
struct Toolbar : ControlState {
    // Structures are copied as passed in, but a label's iString is only a pointer, so the caller's
    // text must outlive the button.
    std::vector<TBBUTTON> buttons;
    SIZE bitmap{16, 15};
    // The least size of a button; ButtonWidth and ButtonHeight enlarge it for labels and drop-down
    // arrows.
    SIZE button{23, 22};
    HIMAGELIST images = nullptr;
    // True only for the list that TB_ADDBITMAP creates. It decides whether WM_DESTROY and
    // TB_SETIMAGELIST destroy the list.
    bool ownImages = false;
    // Index of the button held down by the mouse, or -1. This is separate from TBSTATE_PRESSED,
    // which the program sets by message.
    int pressed = -1;
    // Whether the mouse is still over the pressed button; a release counts as a click only then.
    bool pressedInside = false;
    // Index under the mouse, or -1; it matters for flat toolbars, which raise that button.
    int hot = -1;
    HWND tooltip = nullptr;
    HWND notify = nullptr; // TB_SETPARENT
    // Stored and returned to the caller; layout and drawing do not read it.
    DWORD exStyle = 0;
    bool list = false; // TBSTYLE_LIST: labels right of the images
};

DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}
// Commands, drop-down notifications and tooltip questions all go through here, so TB_SETPARENT
// redirects them together. AutoSize still follows the real parent.
HWND Target(HWND hwnd, const Toolbar* t) {
    return t->notify != nullptr ? t->notify : GetParent(hwnd);
}

// iString can hold nothing, -1, a small number or a pointer. Only a pointer counts as a label, so
// the callers may cast it to a string.
bool IsText(INT_PTR s) {
    return s != 0 && !IS_INTRESOURCE(reinterpret_cast<LPCSTR>(s)) && s != -1;
}

// Measures with a screen DC, so it needs no window; a toolbar without a font uses the stock GUI
// font. DT_CALCRECT grows the empty rectangle to the text and draws nothing.
SIZE LabelSize(const Toolbar* t, LPCSTR text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, t->font != nullptr ? t->font : GetStockObject(DEFAULT_GUI_FONT));
    RECT r{0, 0, 0, 0};
    DrawText(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{r.right, r.bottom};
}

bool AnyLabel(const Toolbar* t) {
    return std::any_of(t->buttons.begin(), t->buttons.end(),
                       [](const TBBUTTON& b) { return IsText(b.iString); });
}

// Buttons with labels grow to hold them: beside the image in list style, below it otherwise, where
// every button of the bar gets the label row.
int ButtonHeight(const Toolbar* t) {
    if (t->list || !AnyLabel(t)) {
        return t->button.cy;
    }
    // The sample has a tall letter and one that reaches below the line, so the row height does not
    // depend on the actual labels. A 15 pixel image and a 13 pixel line give 15 + 13 + 8 = 36.
    return std::max<int>(t->button.cy, t->bitmap.cy + LabelSize(t, "Ag").cy + 8);
}

int ButtonWidth(const Toolbar* t, const TBBUTTON& b) {
    // For a separator iBitmap is a width, not an image index; zero or less gives the default of 8.
    if (b.fsStyle & TBSTYLE_SEP) {
        return b.iBitmap > 0 ? b.iBitmap : 8;
    }
    int width = t->button.cx;
    if (IsText(b.iString)) {
        const int label = LabelSize(t, reinterpret_cast<LPCSTR>(b.iString)).cx;
        // A 40 pixel label beside a 16 pixel image gives 16 + 40 + 14 = 70 in list style.
        // Otherwise the button is max(23, 50) = 50 wide.
        width = t->list ? t->bitmap.cx + label + 14 : std::max<int>(width, label + 10);
    }
    // The extra 12 pixels hold the small arrow that Paint draws at the right edge.
    return width + ((b.fsStyle & TBSTYLE_DROPDOWN) ? 12 : 0);
}

// Adds up the widths of the visible buttons before this one, all in a single row. The index must
// be valid, as it is not checked.
RECT ItemRect(const Toolbar* t, int index) {
    int x = 0;
    for (int i = 0; i < index; ++i) {
        if (!(t->buttons[size_t(i)].fsState & TBSTATE_HIDDEN)) {
            x += ButtonWidth(t, t->buttons[size_t(i)]);
        }
    }
    const TBBUTTON& b = t->buttons[size_t(index)];
    // A hidden button has no width, so PtInRect cannot match it and HitTest passes over it.
    const int width = (b.fsState & TBSTATE_HIDDEN) ? 0 : ButtonWidth(t, b);
    return RECT{x, 2, x + width, 2 + ButtonHeight(t)};
}

// Separators and disabled buttons are reported too; callers that need a usable button must filter
// them out.
int HitTest(const Toolbar* t, POINT p) {
    for (int i = 0; i < int(t->buttons.size()); ++i) {
        const RECT r = ItemRect(t, i);
        if (PtInRect(&r, p)) {
            return i;
        }
    }
    return -1;
}

// Finds a button by command id, or returns -1. Separators are skipped so that their id cannot hide
// a real button; of several buttons with the same id the first wins.
int IndexOf(const Toolbar* t, int command) {
    for (int i = 0; i < int(t->buttons.size()); ++i) {
        if (!(t->buttons[size_t(i)].fsStyle & TBSTYLE_SEP) && t->buttons[size_t(i)].idCommand == command) {
            return i;
        }
    }
    return -1;
}

// Gives the tooltip one area for each button that is not a separator, identified by its command
// id. The rectangle is a snapshot of the current layout.
void UpdateTools(HWND hwnd, Toolbar* t) {
    if (t->tooltip == nullptr) {
        return;
    }
    for (int i = 0; i < int(t->buttons.size()); ++i) {
        const TBBUTTON& b = t->buttons[size_t(i)];
        if (b.fsStyle & TBSTYLE_SEP) {
            continue;
        }
        TTTOOLINFO ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = hwnd;
        ti.uId = UINT_PTR(b.idCommand);
        ti.rect = ItemRect(t, i);
        // No text is stored here: the tooltip asks for it with a notification, which the WM_NOTIFY
        // case passes on.
        ti.lpszText = LPSTR_TEXTCALLBACK;
        SendMessage(t->tooltip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

// Fits the bar to the full width of its parent, at the top or bottom edge. Bars that ask for no
// resizing or no alignment, or that have no parent, keep their size and place.
void AutoSize(HWND hwnd, Toolbar* t) {
    const DWORD style = StyleOf(hwnd);
    if ((style & CCS_NORESIZE) || (style & CCS_NOPARENTALIGN) || GetParent(hwnd) == nullptr) {
        return;
    }
    RECT parent;
    GetClientRect(GetParent(hwnd), &parent);
    // ItemRect starts 2 pixels down, so the 4 extra pixels leave 2 above and 2 below: 22 pixel
    // buttons make a 26 pixel bar.
    const int height = ButtonHeight(t) + 4;
    // CCS_BOTTOM consists of more than one bit and shares them with other alignment styles, so the
    // whole value has to be compared.
    const bool bottom = (style & CCS_BOTTOM) == CCS_BOTTOM;
    SetWindowPos(hwnd, nullptr, 0, bottom ? parent.bottom - height : 0, parent.right, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws each visible button in layers: edge, image, label, then the drop-down arrow. The order
// matters because later layers lie on top of the earlier ones.
void Paint(HWND hwnd, Toolbar* t, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    const bool flat = (StyleOf(hwnd) & TBSTYLE_FLAT) != 0;
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    for (int i = 0; i < int(t->buttons.size()); ++i) {
        const TBBUTTON& b = t->buttons[size_t(i)];
        if (b.fsState & TBSTATE_HIDDEN) {
            continue;
        }
        RECT r = ItemRect(t, i);
        if (b.fsStyle & TBSTYLE_SEP) {
            // A 2 pixel wide strip in the middle of the separator: one spanning 46 to 54 gets its
            // line at 49 to 51.
            RECT line{(r.left + r.right) / 2 - 1, r.top + 1, (r.left + r.right) / 2 + 1, r.bottom - 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
            continue;
        }
        const bool enabled = (b.fsState & TBSTATE_ENABLED) != 0;
        // A button looks pushed in if the program set it so, if it is checked, or while the mouse
        // holds it and is still over it.
        const bool down =
            (b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) || (t->pressed == i && t->pressedInside);
        if (down) {
            // While the mouse holds a checked button it is drawn as plainly pressed; the pattern
            // is for the resting state.
            if ((b.fsState & TBSTATE_CHECKED) && !(t->pressed == i && t->pressedInside)) {
                // A checked button is dithered: highlight and face in a checkerboard.
                FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
                const COLORREF light = GetSysColor(COLOR_3DHIGHLIGHT);
                for (int y = r.top; y < r.bottom; ++y) {
                    // Odd rows start one pixel further right, which turns every second pixel into
                    // a checkerboard.
                    for (int x = r.left + ((y - r.top) & 1); x < r.right; x += 2) {
                        SetPixelV(dc, x, y, light);
                    }
                }
            }
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        } else if (!flat) {
            DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        } else if (t->hot == i && enabled) {
            // Flat buttons have no edge at rest; only an enabled one under the mouse gets this
            // thin one.
            DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        }
        // Image and label move one pixel right and down together, so a pressed button seems to
        // sink.
        const int offset = down ? 1 : 0;
        const bool hasText = IsText(b.iString);
        const bool below = hasText && !t->list;
        // With a label below, the image stays near the top. Otherwise it is centred: a 15 pixel
        // image in a 22 pixel button starts (22 - 15) / 2 = 3 pixels down.
        const int imageY = below ? r.top + 3 : r.top + (r.bottom - r.top - t->bitmap.cy) / 2;
        const int x = t->list ? r.left + 4 + offset : r.left + (r.right - r.left - t->bitmap.cx) / 2 + offset;
        // A negative iBitmap means the button has no image.
        if (t->images != nullptr && b.iBitmap >= 0) {
            ImageList_Draw(t->images, b.iBitmap, dc, x, imageY + offset, ILD_TRANSPARENT);
            if (!enabled) {
                // Disabled images fade into the face.
                HDC mem = CreateCompatibleDC(dc);
                // A single pixel is enough, since AlphaBlend stretches it over the whole image.
                HBITMAP face = CreateCompatibleBitmap(dc, 1, 1);
                HGDIOBJ old = SelectObject(mem, face);
                SetPixel(mem, 0, 0, GetSysColor(COLOR_3DFACE));
                // A constant alpha of 170 out of 255 lays the face colour over the image at two
                // thirds strength, leaving one third of the image visible.
                BLENDFUNCTION blend{AC_SRC_OVER, 0, 170, 0};
                AlphaBlend(dc, x, imageY, t->bitmap.cx, t->bitmap.cy, mem, 0, 0, 1, 1, blend);
                // A bitmap cannot be deleted while it is selected into a DC, so the old one goes
                // back first.
                SelectObject(mem, old);
                DeleteObject(face);
                DeleteDC(mem);
            }
        }
        if (hasText) {
            // In list style the text starts after the image's 4 pixel margin, the image and a 4
            // pixel gap. Otherwise it takes the space below the image.
            RECT text = t->list ? RECT{r.left + t->bitmap.cx + 8, r.top, r.right - 2, r.bottom}
                                : RECT{r.left, imageY + t->bitmap.cy, r.right, r.bottom - 2};
            OffsetRect(&text, offset, offset);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            DrawText(dc, reinterpret_cast<LPCSTR>(b.iString), -1, &text,
                     (t->list ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
        if (b.fsStyle & TBSTYLE_DROPDOWN) {
            // The arrow's centre lies 8 pixels from the right edge, within the 12 that ButtonWidth
            // added.
            const int x = r.right - 8;
            const int y = (r.top + r.bottom) / 2;
            const POINT arrow[3] = {{x - 3, y - 1}, {x + 3, y - 1}, {x, y + 2}};
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
            // Without a pen the triangle is only filled, so no outline makes it larger.
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            Polygon(dc, arrow, 3);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
        }
    }
    SelectObject(dc, oldFont);
}

// A completed click: check buttons change state, then the command goes to the parent.
void Click(HWND hwnd, Toolbar* t, int i) {
    TBBUTTON& b = t->buttons[size_t(i)];
    if (b.fsStyle & TBSTYLE_CHECK) {
        if ((b.fsStyle & TBSTYLE_GROUP) == TBSTYLE_GROUP) {
            // One of a group: the neighbouring group buttons are released.
            for (int k = i - 1;
                 k >= 0 && (t->buttons[size_t(k)].fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP; --k) {
                // The scan ends at the first button that is not a group button, so a separator
                // divides groups. In A, B, separator, C, clicking B releases A and leaves C alone.
                t->buttons[size_t(k)].fsState &= BYTE(~TBSTATE_CHECKED);
            }
            for (int k = i + 1; k < int(t->buttons.size()) &&
                                (t->buttons[size_t(k)].fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
                 ++k) {
                t->buttons[size_t(k)].fsState &= BYTE(~TBSTATE_CHECKED);
            }
            // A click on the checked button of a group leaves it checked, so a click cannot empty
            // the group.
            b.fsState |= TBSTATE_CHECKED;
        } else {
            b.fsState ^= TBSTATE_CHECKED;
        }
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sent last: the button's state is already updated if the handler asks for it, and b is not
    // used afterwards, so the handler may change the button list.
    SendMessage(Target(hwnd, t), WM_COMMAND, MAKEWPARAM(b.idCommand, BN_CLICKED),
                reinterpret_cast<LPARAM>(hwnd));
}

// Sets or clears the given bits of the button with this command id and leaves its other bits
// alone. The result is false when no button has the id.
bool SetStateBits(HWND hwnd, Toolbar* t, int command, BYTE bits, bool on) {
    const int i = IndexOf(t, command);
    if (i < 0) {
        return false;
    }
    BYTE& state = t->buttons[size_t(i)].fsState;
    state = on ? BYTE(state | bits) : BYTE(state & ~bits);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

} // namespace

LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Toolbar* t = nullptr;
    LRESULT result = 0;
    if (ControlPrologue(hwnd, message, wParam, lParam, t, &result)) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        // Must come before AutoSize, because ButtonHeight reads this flag rather than the window
        // style.
        t->list = (StyleOf(hwnd) & TBSTYLE_LIST) != 0;
        if (StyleOf(hwnd) & TBSTYLE_TOOLTIPS) {
            t->tooltip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0,
                                        0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        }
        AutoSize(hwnd, t);
        return 0;
    case WM_DESTROY:
        if (t->tooltip != nullptr) {
            DestroyWindow(t->tooltip);
            t->tooltip = nullptr;
        }
        // A list given by TB_SETIMAGELIST belongs to the caller and is left alone.
        if (t->ownImages) {
            ImageList_Destroy(t->images);
            t->images = nullptr;
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, t, dc); });
    case WM_NOTIFY: {
        // The tooltip asks the toolbar for texts; the toolbar's parent knows them.
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm->hwndFrom == t->tooltip) {
            return SendMessage(Target(hwnd, t), WM_NOTIFY, wParam, lParam);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (t->tooltip != nullptr) {
            // The tooltip does not watch this window by itself, so each mouse move is passed on as
            // a message. Its point must be in screen coordinates, hence GetCursorPos.
            MSG msg{hwnd, message, wParam, lParam, GetMessageTime(), {}};
            GetCursorPos(&msg.pt);
            SendMessage(t->tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        }
        // While a button is held, only that button reacts: it pops up when the mouse leaves it and
        // sinks again when it returns. Hot tracking rests until the release.
        if (t->pressed >= 0) {
            const RECT r = ItemRect(t, t->pressed);
            const bool inside = PtInRect(&r, p) != FALSE;
            if (inside != t->pressedInside) {
                t->pressedInside = inside;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        const int hot = HitTest(t, p);
        if (hot != t->hot) {
            t->hot = hot;
            InvalidateRect(hwnd, nullptr, TRUE);
            // Windows sends WM_MOUSELEAVE only once per request, so it is asked for again whenever
            // the hot button changes.
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        t->hot = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a fast double click arrives as this message; handling it the same way
    // keeps quick repeated clicks from being lost.
    case WM_LBUTTONDBLCLK: {
        if (t->tooltip != nullptr) {
            SendMessage(t->tooltip, TTM_POP, 0, 0);
        }
        const int i = HitTest(t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // The test for a miss comes first, since i is used as an index in the others.
        if (i < 0 || (t->buttons[size_t(i)].fsStyle & TBSTYLE_SEP) ||
            !(t->buttons[size_t(i)].fsState & TBSTATE_ENABLED)) {
            return 0;
        }
        // Drop-down buttons notify the parent on the press and send no WM_COMMAND. The button's
        // rectangle goes along, in client coordinates, so that a menu can be placed beneath it.
        if (t->buttons[size_t(i)].fsStyle & TBSTYLE_DROPDOWN) {
            NMTOOLBAR nm{};
            nm.iItem = t->buttons[size_t(i)].idCommand;
            nm.tbButton = t->buttons[size_t(i)];
            nm.rcButton = ItemRect(t, i);
            nm.hdr.hwndFrom = hwnd;
            nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID(hwnd));
            nm.hdr.code = TBN_DROPDOWN;
            SendMessage(Target(hwnd, t), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
            return 0;
        }
        t->pressed = i;
        t->pressedInside = true;
        // With the mouse captured, moves and the release arrive even when they happen outside the
        // toolbar.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONUP:
        if (t->pressed >= 0) {
            const int i = t->pressed;
            const bool inside = t->pressedInside;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler
            // would otherwise treat the finished click as cancelled.
            t->pressed = -1;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            // The list may have become shorter while the button was held, so the index is checked
            // again.
            if (inside && i < int(t->buttons.size())) {
                Click(hwnd, t, i);
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse during a press, so the click is dropped without a command.
        if (reinterpret_cast<HWND>(lParam) != hwnd && t->pressed >= 0) {
            t->pressed = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_ADDBITMAP: {
        const auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
        if (add == nullptr || add->hInst != nullptr) {
            return -1; // only bitmaps passed by handle
        }
        if (t->images == nullptr) {
            // Created on first use with the current image size, so TB_SETBITMAPSIZE belongs before
            // the first bitmap.
            t->images = ImageList_Create(t->bitmap.cx, t->bitmap.cy, ILC_COLOR32 | ILC_MASK, 8, 8);
            t->ownImages = true;
        }
        // Light grey is the classic toolbar bitmaps' background.
        return ImageList_AddMasked(t->images, reinterpret_cast<HBITMAP>(add->nID), RGB(192, 192, 192));
    }
    case TB_ADDBUTTONS:
    case TB_INSERTBUTTON: {
        const auto* in = reinterpret_cast<LPCTBBUTTON>(lParam);
        if (in == nullptr) {
            return FALSE;
        }
        const int count = message == TB_ADDBUTTONS ? int(wParam) : 1;
        int at = message == TB_ADDBUTTONS ? int(t->buttons.size())
                                          : std::clamp(int(wParam), 0, int(t->buttons.size()));
        // An index of -1 means append; the clamp alone would have put the button at the front.
        if (message == TB_INSERTBUTTON && int(wParam) == -1) {
            at = int(t->buttons.size());
        }
        // Buttons after the insertion point move up, and the tooltip areas are sent again with the
        // new positions.
        t->buttons.insert(t->buttons.begin() + at, in, in + count);
        UpdateTools(hwnd, t);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_DELETEBUTTON:
        if (int(wParam) < 0 || int(wParam) >= int(t->buttons.size())) {
            return FALSE;
        }
        // The tool is found by its command id, which has to be read before the button is erased.
        if (t->tooltip != nullptr) {
            TTTOOLINFO ti{};
            ti.cbSize = sizeof ti;
            ti.hwnd = hwnd;
            ti.uId = UINT_PTR(t->buttons[wParam].idCommand);
            SendMessage(t->tooltip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
        }
        t->buttons.erase(t->buttons.begin() + int(wParam));
        UpdateTools(hwnd, t);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TB_GETBUTTON:
        if (int(wParam) < 0 || int(wParam) >= int(t->buttons.size()) || lParam == 0) {
            return FALSE;
        }
        *reinterpret_cast<TBBUTTON*>(lParam) = t->buttons[wParam];
        return TRUE;
    case TB_BUTTONCOUNT:
        return LRESULT(t->buttons.size());
    case TB_COMMANDTOINDEX:
        return IndexOf(t, int(wParam));
    case TB_SETCMDID:
        if (int(wParam) < 0 || int(wParam) >= int(t->buttons.size())) {
            return FALSE;
        }
        t->buttons[wParam].idCommand = int(lParam);
        UpdateTools(hwnd, t);
        return TRUE;
    case TB_GETITEMRECT:
        if (int(wParam) < 0 || int(wParam) >= int(t->buttons.size()) || lParam == 0) {
            return FALSE;
        }
        *reinterpret_cast<RECT*>(lParam) = ItemRect(t, int(wParam));
        return TRUE;
    case TB_GETRECT: {
        const int i = IndexOf(t, int(wParam));
        if (i < 0 || lParam == 0) {
            return FALSE;
        }
        *reinterpret_cast<RECT*>(lParam) = ItemRect(t, i);
        return TRUE;
    }
    case TB_HITTEST: {
        const auto* p = reinterpret_cast<const POINT*>(lParam);
        if (p == nullptr) {
            return -1;
        }
        const int i = HitTest(t, *p);
        // A miss returns a negative number that also carries the count: with four buttons it is
        // -5, and with none it is -1.
        return i >= 0 ? i : -int(t->buttons.size()) - 1;
    }
    // These messages name the button by command id, not by index, and the low word of lParam
    // switches the bit on or off.
    case TB_ENABLEBUTTON:
        return SetStateBits(hwnd, t, int(wParam), TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON:
        return SetStateBits(hwnd, t, int(wParam), TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON:
        return SetStateBits(hwnd, t, int(wParam), TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON:
        return SetStateBits(hwnd, t, int(wParam), TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_INDETERMINATE:
        return SetStateBits(hwnd, t, int(wParam), TBSTATE_INDETERMINATE, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN: {
        const int i = IndexOf(t, int(wParam));
        if (i < 0) {
            return 0;
        }
        const BYTE bit = message == TB_ISBUTTONENABLED   ? TBSTATE_ENABLED
                         : message == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                         : message == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                                                         : TBSTATE_HIDDEN;
        return (t->buttons[size_t(i)].fsState & bit) != 0;
    }
    case TB_SETSTATE: {
        const int i = IndexOf(t, int(wParam));
        if (i < 0) {
            return FALSE;
        }
        // Replaces all state bits at once, so a caller that leaves out TBSTATE_ENABLED disables
        // the button.
        t->buttons[size_t(i)].fsState = BYTE(LOWORD(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_GETSTATE: {
        const int i = IndexOf(t, int(wParam));
        return i >= 0 ? t->buttons[size_t(i)].fsState : -1;
    }
    case TB_SETBUTTONSIZE:
        // At least one pixel each way, so a zero size cannot make the buttons vanish.
        t->button = SIZE{std::max(1, int(LOWORD(lParam))), std::max(1, int(HIWORD(lParam)))};
        UpdateTools(hwnd, t);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TB_GETBUTTONSIZE:
        return MAKELONG(t->button.cx, t->button.cy);
    case TB_SETBITMAPSIZE:
        t->bitmap = SIZE{std::max(1, int(LOWORD(lParam))), std::max(1, int(HIWORD(lParam)))};
        // ImageList_SetIconSize removes the images in a list, so only a list of our own that is
        // still empty is resized.
        if (t->ownImages && ImageList_GetImageCount(t->images) == 0) {
            ImageList_SetIconSize(t->images, t->bitmap.cx, t->bitmap.cy);
        }
        return TRUE;
    case TB_AUTOSIZE:
        AutoSize(hwnd, t);
        return 0;
    case TB_SETIMAGELIST: {
        HIMAGELIST old = t->images;
        // A list made here is destroyed, and null is returned since the caller must not get a dead
        // handle. A borrowed list goes back to its owner.
        if (t->ownImages) {
            ImageList_Destroy(old);
            old = nullptr;
        }
        t->images = reinterpret_cast<HIMAGELIST>(lParam);
        t->ownImages = false;
        int cx = 0;
        int cy = 0;
        // The layout takes over the new list's image size; if that cannot be read, the previous
        // size stays.
        if (ImageList_GetIconSize(t->images, &cx, &cy)) {
            t->bitmap = SIZE{cx, cy};
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(t->images);
    case TB_SETSTYLE:
        SetWindowLongPtr(hwnd, GWL_STYLE, LONG_PTR(lParam));
        // The cached flag must follow the style, because layout and drawing read only the flag.
        t->list = (DWORD(lParam) & TBSTYLE_LIST) != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TB_GETSTYLE:
        return LRESULT(StyleOf(hwnd));
    case TB_SETEXTENDEDSTYLE: {
        const DWORD old = t->exStyle;
        t->exStyle = DWORD(lParam);
        return old;
    }
    case TB_GETEXTENDEDSTYLE:
        return t->exStyle;
    case TB_SETTOOLTIPS:
        t->tooltip = reinterpret_cast<HWND>(wParam);
        UpdateTools(hwnd, t);
        return 0;
    case TB_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(t->tooltip);
    // Returns the window notified until now, which is the real parent if none was set. Passing
    // null goes back to the real parent.
    case TB_SETPARENT: {
        HWND old = Target(hwnd, t);
        t->notify = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_SETROWS:
        return 0;
    // ItemRect lays all buttons out in one line, so the answer is constant.
    case TB_GETROWS:
        return 1;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
