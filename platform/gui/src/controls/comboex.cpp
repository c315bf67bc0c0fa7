// ComboBoxEx: an owner-drawn combo box inside that shows each item's image, indent and text.
#include "control.h"

#include <algorithm>
#include <cstring>

namespace gui::controls {
namespace {

constexpr int kComboId = 1001;

// Both image fields use -1 for none. An item without a selected image is drawn with its plain
// image even when selected.
struct ExItem {
    std::string text;
    int image = -1;
    int selectedImage = -1;
    int indent = 0;
    LPARAM lParam = 0;
};

// Entry i of items belongs to row i of the inner combo box, so code that adds or removes a row
// must change both. The image list is borrowed: it is handed back on replacement and not destroyed
// here.
struct ComboEx : ControlState {
    HWND combo = nullptr;
    std::vector<ExItem> items;
    HIMAGELIST images = nullptr;
    DWORD exStyle = 0;
};

// Copies just the fields named in the mask, so it serves both to fill a new item and to update an
// old one. LPSTR_TEXTCALLBACK is a marker, not a string, and must not be read as text.
void Apply(ExItem& item, const COMBOBOXEXITEM* in) {
    if ((in->mask & CBEIF_TEXT) && in->pszText != nullptr && in->pszText != LPSTR_TEXTCALLBACK) {
        item.text = in->pszText;
    }
    if (in->mask & CBEIF_IMAGE) {
        item.image = in->iImage;
    }
    if (in->mask & CBEIF_SELECTEDIMAGE) {
        item.selectedImage = in->iSelectedImage;
    }
    if (in->mask & CBEIF_INDENT) {
        item.indent = in->iIndent;
    }
    if (in->mask & CBEIF_LPARAM) {
        item.lParam = in->lParam;
    }
}

void DrawItem(ComboEx* c, const DRAWITEMSTRUCT* dis) {
    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    const int i = int(dis->itemID);
    // An empty box is drawn with itemID UINT(-1), which becomes -1 here and leaves just the
    // cleared background.
    if (i < 0 || i >= int(c->items.size())) {
        return;
    }
    const ExItem& item = c->items[size_t(i)];
    int cx = 0;
    int cy = 0;
    const bool hasImages = c->images != nullptr && ImageList_GetIconSize(c->images, &cx, &cy);
    // In the box itself the item is not indented.
    int x = r.left + 2 + ((dis->itemState & ODS_COMBOBOXEDIT) ? 0 : item.indent * 10);
    if (hasImages) {
        const int image = selected && item.selectedImage >= 0 ? item.selectedImage : item.image;
        if (image >= 0) {
            ImageList_Draw(c->images, image, dc, x, r.top + (r.bottom - r.top - cy) / 2, ILD_TRANSPARENT);
        }
        // The text moves on even when this item has no image, so labels line up in one column.
        // With r.left 0, indent 2 and 16 pixel images, x goes from 22 to 41 in the list, and from
        // 2 to 21 in the box itself.
        x += cx + 3;
    }
    HGDIOBJ oldFont = SelectObject(dc, FontOf(GetParent(dis->hwndItem)));
    RECT text{x, r.top, r.right, r.bottom};
    SIZE extent{};
    GetTextExtentPoint32(dc, item.text.c_str(), int(item.text.size()), &extent);
    // The highlight covers just the label, not the whole row. The extent has to be measured after
    // the font is selected, or the bar would not fit the text.
    RECT hl{x - 1, r.top + 1, std::min<LONG>(r.right, x + extent.cx + 2), r.bottom - 1};
    if (selected) {
        FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawText(dc, item.text.c_str(), int(item.text.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (dis->itemState & ODS_FOCUS) {
        DrawFocusRect(dc, &hl);
    }
    SelectObject(dc, oldFont);
}

// The structure points at the item's own string, so the text is valid only during the call. Both
// callers pass a local copy, because the parent's handler may send messages back that change
// items.
LRESULT NotifyItem(HWND hwnd, UINT code, int index, const ExItem& item) {
    NMCOMBOBOXEX nm{};
    nm.ceItem.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
    nm.ceItem.iItem = index;
    nm.ceItem.pszText = const_cast<LPSTR>(item.text.c_str());
    nm.ceItem.iImage = item.image;
    nm.ceItem.iSelectedImage = item.selectedImage;
    nm.ceItem.iIndent = item.indent;
    nm.ceItem.lParam = item.lParam;
    return NotifyParent(hwnd, &nm.hdr, code);
}

} // namespace

LRESULT CALLBACK ComboBoxExProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboEx* c = nullptr;
    LRESULT result = 0;
    if (ControlPrologue(
            hwnd, message, wParam, lParam, c, &result,
            Prologue{.fonts = false, .addStyle = WS_CLIPCHILDREN, .removeStyle = WS_VSCROLL | WS_HSCROLL})) {
        return result;
    }
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The low two bits hold the combo box type; a control created without one gets
        // CBS_DROPDOWN.
        const DWORD kind = DWORD(cs->style) & 3u;
        c->combo = CreateWindowEx(0, WC_COMBOBOX, "",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS |
                                      CBS_AUTOHSCROLL | (kind == 0 ? CBS_DROPDOWN : kind),
                                  0, 0, cs->cx, cs->cy, hwnd,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kComboId)), nullptr, nullptr);
        // Returning -1 makes the creation of the whole control fail, so later messages can rely on
        // combo being set.
        return c->combo != nullptr ? 0 : -1;
    }
    case WM_SIZE: {
        RECT r;
        // Only the width follows the control; the inner box keeps the height it already has.
        GetWindowRect(c->combo, &r);
        SetWindowPos(c->combo, nullptr, 0, 0, LOWORD(lParam), r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        return 0;
    }
    // The font is stored as well as passed on, because FontOf reads it from this control's state
    // when items are measured and drawn.
    case WM_SETFONT:
        c->font = reinterpret_cast<HFONT>(wParam);
        return SendMessage(c->combo, WM_SETFONT, wParam, lParam);
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(c->font);
    case WM_SETFOCUS:
        SetFocus(c->combo);
        return 0;
    case WM_ENABLE:
        EnableWindow(c->combo, BOOL(wParam));
        return 0;
    // With CBS_OWNERDRAWFIXED the inner box asks while it is being created, when combo is still
    // null and no image list is set. That is why CBEM_SETIMAGELIST sets the heights itself. A line
    // height of 13 gives 15 here.
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
        int height = LineHeight(dc) + 2;
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        int cx = 0;
        int cy = 0;
        if (c->images != nullptr && ImageList_GetIconSize(c->images, &cx, &cy)) {
            height = std::max(height, cy + 2);
        }
        mis->itemHeight = UINT(height);
        return TRUE;
    }
    case WM_DRAWITEM:
        DrawItem(c, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        // The inner combo box's notifications reach the parent as this control's.
        if (reinterpret_cast<HWND>(lParam) == c->combo) {
            NotifyCommand(hwnd, HIWORD(wParam));
        }
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        return SendMessage(GetParent(hwnd), message, wParam, lParam);
    case CBEM_INSERTITEM: {
        const auto* in = reinterpret_cast<PCCOMBOBOXEXITEM>(lParam);
        if (in == nullptr) {
            return -1;
        }
        ExItem item;
        Apply(item, in);
        // A negative or too large position appends: with three items, -1 and 7 both become 3.
        const int index =
            in->iItem < 0 || in->iItem > INT_PTR(c->items.size()) ? int(c->items.size()) : int(in->iItem);
        // The entry is stored first, so a draw request raised by CB_INSERTSTRING already finds it.
        c->items.insert(c->items.begin() + index, item);
        SendMessage(c->combo, CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(item.text.c_str()));
        NotifyItem(hwnd, CBEN_INSERTITEM, index, item);
        return index;
    }
    case CBEM_SETITEM:
    case CBEM_GETITEM: {
        auto* it = reinterpret_cast<COMBOBOXEXITEM*>(lParam);
        if (it == nullptr) {
            return FALSE;
        }
        int index = int(it->iItem);
        // Index -1 stands for the current selection. With nothing selected CB_GETCURSEL is
        // negative too, and the call returns FALSE.
        if (index == -1) {
            index = int(SendMessage(c->combo, CB_GETCURSEL, 0, 0));
        }
        if (index < 0 || index >= int(c->items.size())) {
            return FALSE;
        }
        ExItem& item = c->items[size_t(index)];
        if (message == CBEM_SETITEM) {
            Apply(item, it);
            if (it->mask & CBEIF_TEXT) {
                // A combo box has no message to change a string, so the row is deleted and
                // inserted again. That can lose the selection, so it is read first and restored
                // last. The messages go straight to the inner box, so items stays as it is and no
                // CBEN notification is sent.
                const int sel = int(SendMessage(c->combo, CB_GETCURSEL, 0, 0));
                SendMessage(c->combo, CB_DELETESTRING, WPARAM(index), 0);
                SendMessage(c->combo, CB_INSERTSTRING, WPARAM(index),
                            reinterpret_cast<LPARAM>(item.text.c_str()));
                SendMessage(c->combo, CB_SETCURSEL, WPARAM(sel), 0);
            }
            InvalidateRect(c->combo, nullptr, TRUE);
            return TRUE;
        }
        if ((it->mask & CBEIF_TEXT) && it->pszText != nullptr && it->cchTextMax > 0) {
            // One byte is kept for the terminator. For "hello world" and a cchTextMax of 8, n is 7
            // and the caller gets "hello w".
            const size_t n = std::min(item.text.size(), size_t(it->cchTextMax) - 1);
            std::memcpy(it->pszText, item.text.data(), n);
            it->pszText[n] = '\0';
        }
        if (it->mask & CBEIF_IMAGE) {
            it->iImage = item.image;
        }
        if (it->mask & CBEIF_SELECTEDIMAGE) {
            it->iSelectedImage = item.selectedImage;
        }
        if (it->mask & CBEIF_INDENT) {
            it->iIndent = item.indent;
        }
        if (it->mask & CBEIF_LPARAM) {
            it->lParam = item.lParam;
        }
        return TRUE;
    }
    case CB_DELETESTRING: {
        const int index = int(wParam);
        if (index < 0 || index >= int(c->items.size())) {
            return CB_ERR;
        }
        // The copy outlives the erase, so the notification can still describe the item after the
        // row is gone.
        const ExItem item = c->items[size_t(index)];
        c->items.erase(c->items.begin() + index);
        SendMessage(c->combo, CB_DELETESTRING, wParam, 0);
        NotifyItem(hwnd, CBEN_DELETEITEM, index, item);
        return LRESULT(c->items.size());
    }
    case CB_RESETCONTENT:
        c->items.clear();
        return SendMessage(c->combo, CB_RESETCONTENT, 0, 0);
    case CB_GETITEMDATA:
        return int(wParam) >= 0 && int(wParam) < int(c->items.size()) ? c->items[wParam].lParam : CB_ERR;
    case CB_SETITEMDATA:
        if (int(wParam) < 0 || int(wParam) >= int(c->items.size())) {
            return CB_ERR;
        }
        c->items[wParam].lParam = lParam;
        return TRUE;
    case CBEM_SETIMAGELIST: {
        HIMAGELIST old = c->images;
        c->images = reinterpret_cast<HIMAGELIST>(lParam);
        int cx = 0;
        int cy = 0;
        if (c->images != nullptr && ImageList_GetIconSize(c->images, &cx, &cy)) {
            // Index 0 sets the height of the list rows, which is shared in a fixed owner-drawn
            // box, and -1 that of the selection field. A 16 pixel image gives 18 for both.
            SendMessage(c->combo, CB_SETITEMHEIGHT, 0, cy + 2);
            SendMessage(c->combo, CB_SETITEMHEIGHT, WPARAM(-1), cy + 2);
        }
        InvalidateRect(c->combo, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case CBEM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(c->images);
    case CBEM_GETCOMBOCONTROL:
        return reinterpret_cast<LRESULT>(c->combo);
    case CBEM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(GetWindow(c->combo, GW_CHILD));
    case CBEM_SETEXTENDEDSTYLE: {
        const DWORD old = c->exStyle;
        // A zero wParam replaces all bits. Otherwise only the masked bits change: with 5 stored,
        // mask 4 and value 0, the result is 1.
        const DWORD mask = wParam != 0 ? DWORD(wParam) : 0xFFFFFFFFu;
        c->exStyle = (c->exStyle & ~mask) | (DWORD(lParam) & mask);
        return old;
    }
    case CBEM_GETEXTENDEDSTYLE:
        return c->exStyle;
    case CBEM_HASEDITCHANGED:
        return FALSE;
    default:
        // The combo box messages go to the inner combo box.
        if (message >= CB_GETEDITSEL && message <= CB_SETDROPPEDWIDTH) {
            return SendMessage(c->combo, message, wParam, lParam);
        }
        if (message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH) {
            return SendMessage(c->combo, message, wParam, lParam);
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
