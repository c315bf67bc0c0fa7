// Static controls: text, rectangles and frames, bitmaps and owner-drawn statics.
#include "control.h"

#include <cstdlib>

namespace gui::controls {
namespace {

// The picture is either loaded here from a template or handed in through STM_SETIMAGE or
// STM_SETICON, and ownsImage tells the two apart. A handed-in handle stays the caller's and is not
// freed by this control.
struct Static : ControlState {
    HANDLE image = nullptr;
    int imageType = IMAGE_BITMAP;
    bool ownsImage = false; // loaded from the template's "#<id>": freed with the control
};

// A bitmap or icon static of a dialog template names its picture in its text as "#<id>": it is
// loaded from the dialog's module (or the program's), and the control takes the picture's size.
void LoadTemplatePicture(HWND hwnd, Static* s, const CREATESTRUCT* cs, UINT type) {
    if (cs == nullptr || cs->lpszName == nullptr || cs->lpszName[0] != '#') {
        return;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(cs->lpszName + 1, &end, 10);
    // The whole rest of the text must be a number from 1 to 65535: "#101" gives 101, while "#",
    // "#12a", "#0" and "#70000" leave the control without a picture.
    if (end == cs->lpszName + 1 || *end != '\0' || id == 0 || id > 0xFFFF) {
        return;
    }
    auto load = [&](HINSTANCE module) -> HANDLE {
        if (type == SS_BITMAP) {
            return LoadBitmap(module, MAKEINTRESOURCE(id));
        }
        return LoadIcon(module, MAKEINTRESOURCE(id));
    };
    HANDLE image = load(cs->hInstance);
    if (image == nullptr) {
        image = load(nullptr); // the program's own module
    }
    if (image == nullptr) {
        return;
    }
    s->image = image;
    s->imageType = type == SS_BITMAP ? IMAGE_BITMAP : IMAGE_ICON;
    // Set together with image and imageType, because FreeTemplatePicture uses the type to pick the
    // matching release call.
    s->ownsImage = true;
    int cx = 0;
    int cy = 0;
    if (type == SS_BITMAP) {
        BITMAP info{};
        if (GetObject(image, sizeof info, &info) != 0) {
            cx = info.bmWidth;
            cy = info.bmHeight;
        }
    } else {
        cx = GetSystemMetrics(SM_CXICON);
        cy = GetSystemMetrics(SM_CYICON);
    }
    // If the size could not be read, cx and cy stay 0 and the control keeps its template size.
    // With SS_CENTERIMAGE it also keeps it, since Paint then centres the picture inside that area.
    if (cx > 0 && cy > 0 && !(GetWindowLongPtr(hwnd, GWL_STYLE) & SS_CENTERIMAGE)) {
        SetWindowPos(hwnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Releases only an owned picture but clears the handle in any case, so a second call does nothing.
// Call it before imageType is overwritten, as the old type decides between DeleteObject and
// DestroyIcon.
void FreeTemplatePicture(Static* s) {
    if (s->ownsImage && s->image != nullptr) {
        if (s->imageType == IMAGE_BITMAP) {
            DeleteObject(s->image);
        } else {
            DestroyIcon(static_cast<HICON>(s->image));
        }
    }
    s->image = nullptr;
    s->ownsImage = false;
}

void Paint(HWND hwnd, HDC dc) {
    auto* s = StateOf<Static>(hwnd);
    const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
    // The type is a number in the low style bits, not a set of flags, so it is masked out and
    // compared for equality. SS_SUNKEN, SS_CENTERIMAGE and the like are separate bits tested on
    // the full style.
    const UINT type = style & SS_TYPEMASK;
    RECT client;
    GetClientRect(hwnd, &client);
    switch (type) {
    case SS_OWNERDRAW: {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = client;
        // The parent draws the entire control into dc during this call. Nothing is filled
        // beforehand, so the background is up to the parent as well.
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
        const int color = type == SS_BLACKRECT  ? COLOR_WINDOWFRAME
                          : type == SS_GRAYRECT ? COLOR_3DSHADOW
                                                : COLOR_3DHIGHLIGHT;
        FillRect(dc, &client, GetSysColorBrush(color));
        return;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
        const int color = type == SS_BLACKFRAME  ? COLOR_WINDOWFRAME
                          : type == SS_GRAYFRAME ? COLOR_3DSHADOW
                                                 : COLOR_3DHIGHLIGHT;
        FrameRect(dc, &client, GetSysColorBrush(color));
        return;
    }
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME: {
        DrawEdge(dc, &client, EDGE_ETCHED,
                 type == SS_ETCHEDHORZ   ? BF_TOP
                 : type == SS_ETCHEDVERT ? BF_LEFT
                                         : BF_RECT);
        return;
    }
    default:
        break;
    }
    // Only text and picture types get this far. The fill comes first because the edge and the
    // contents are drawn over it.
    HBRUSH brush = ControlColors(hwnd, WM_CTLCOLORSTATIC, dc);
    FillRect(dc, &client, brush);
    if (style & SS_SUNKEN) {
        RECT edge = client;
        DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    }
    if (type == SS_BITMAP || type == SS_ICON) {
        DrawImage(dc, client, s->image, s->imageType, (style & SS_CENTERIMAGE) != 0);
        return;
    }
    const std::string text = WindowText(hwnd);
    UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    // The order of the tests matters: SS_SIMPLE and SS_LEFTNOWORDWRAP stay on one line at the top
    // even with SS_CENTERIMAGE. DT_VCENTER works only with DT_SINGLELINE, so SS_CENTER with
    // SS_CENTERIMAGE gives DT_CENTER, DT_SINGLELINE and DT_VCENTER, and other text wraps at words.
    if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) {
        format |= DT_SINGLELINE;
    } else if (style & SS_CENTERIMAGE) {
        format |= DT_SINGLELINE | DT_VCENTER;
    } else {
        format |= DT_WORDBREAK;
    }
    if (style & SS_NOPREFIX) {
        format |= DT_NOPREFIX;
    }
    if (style & SS_ENDELLIPSIS) {
        format |= DT_END_ELLIPSIS;
    }
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    SetBkMode(dc, TRANSPARENT);
    DrawControlText(dc, text, &client, format, IsWindowEnabled(hwnd) != FALSE);
    // Puts the previous font back so that the control's font is not left selected in a DC this
    // function does not own.
    SelectObject(dc, oldFont);
}

} // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Static* s = nullptr;
    LRESULT result = 0;
    // When the prologue reports a message as handled, its result is final and the switch below is
    // not reached.
    if (ControlPrologue(hwnd, message, wParam, lParam, s, &result)) {
        return result;
    }
    // Read afresh for each message, so a later change of SS_NOTIFY or SS_CENTERIMAGE takes effect
    // without any cached state.
    const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
    switch (message) {
    case WM_NCHITTEST:
        // Without SS_NOTIFY clicks fall through to the window below.
        return (style & SS_NOTIFY) ? DefWindowProc(hwnd, message, wParam, lParam) : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ERASEBKGND:
        // Reports the background as erased, so no separate erase comes before Paint, which fills
        // behind text and pictures itself.
        return 1;
    case WM_CREATE: {
        const UINT type = style & SS_TYPEMASK;
        if (type == SS_BITMAP || type == SS_ICON) {
            LoadTemplatePicture(hwnd, s, reinterpret_cast<const CREATESTRUCT*>(lParam), type);
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_DESTROY:
        FreeTemplatePicture(s);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, dc); });
    case WM_SETTEXT: {
        // The default procedure stores the new text first; the repaint requested afterwards then
        // reads it through WindowText.
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        // The enabled state affects how text is drawn and what an owner-drawing parent is told, so
        // a change needs a repaint.
        InvalidateRect(hwnd, nullptr, TRUE);
        if (style & SS_NOTIFY) {
            NotifyCommand(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (style & SS_NOTIFY) {
            NotifyCommand(hwnd, STN_CLICKED);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if (style & SS_NOTIFY) {
            NotifyCommand(hwnd, STN_DBLCLK);
        }
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        // An owned picture is about to be freed, so null is returned instead of a dead handle. A
        // picture set earlier by the caller is returned, and the caller can then dispose of it.
        HANDLE old = s->ownsImage ? nullptr : s->image;
        FreeTemplatePicture(s);
        // STM_SETICON carries the handle in wParam, while STM_SETIMAGE carries the image type
        // there and the handle in lParam. ownsImage is false by now, so the new picture remains
        // the caller's.
        s->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : WPARAM(lParam));
        s->imageType = message == STM_SETICON ? IMAGE_ICON : int(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        // A request for a type other than the one held gets null, so a caller never receives an
        // icon handle when asking for a bitmap.
        return reinterpret_cast<LRESULT>(int(wParam) == s->imageType ? s->image : nullptr);
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(s->imageType == IMAGE_ICON ? s->image : nullptr);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
