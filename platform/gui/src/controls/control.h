// Shared pieces of the standard controls: per-window state, parent notifications, colours, fonts and
// GBK character boundaries.
#pragma once

#include "platform/gui/commctrl.h"
#include "platform/gui/dialog.h"
#include "platform/gui/texts.h"

#include <functional>
#include <string>
#include <vector>

namespace gui::controls {

// Every control keeps its state object in the first pointer of its window extra bytes.
struct ControlState {
    HFONT font = nullptr;
    virtual ~ControlState() = default;
};
constexpr int kStateBytes = sizeof(LONG_PTR);

template <class T> T* StateOf(HWND hwnd) {
    return dynamic_cast<T*>(reinterpret_cast<ControlState*>(GetWindowLongPtr(hwnd, 0)));
}
// Attaches the state at WM_NCCREATE and answers that message.
LRESULT AttachState(HWND hwnd, ControlState* state, WPARAM wParam, LPARAM lParam);
// Deletes the state at WM_NCDESTROY.
LRESULT DropState(HWND hwnd);
// Standard WM_SETFONT/WM_GETFONT handling; true when handled.
bool HandleFontMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// What the common start of a control's window procedure does besides finding the state.
struct Prologue {
    bool fonts = true;     // answers WM_SETFONT/WM_GETFONT the standard way
    DWORD addStyle = 0;    // styles the control takes on at creation (WS_CLIPCHILDREN: its painting
                           // leaves its inner windows alone)
    DWORD removeStyle = 0; // styles it drops at creation
    DWORD addExStyle = 0;
};
// The common start of a control's window procedure: finds the control's state, answers the font
// messages and attaches (at WM_NCCREATE, with the styles the control takes) or drops the state. True
// when the message is answered (*result holds it).
template <class T>
bool ControlPrologue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, T*& state, LRESULT* result,
                     Prologue how = {}) {
    state = StateOf<T>(hwnd);
    if (state == nullptr && message != WM_NCCREATE) {
        *result = DefWindowProc(hwnd, message, wParam, lParam);
        return true;
    }
    if (how.fonts && HandleFontMessage(hwnd, message, wParam, lParam, result)) {
        return true;
    }
    if (message == WM_NCCREATE) {
        if (how.addStyle != 0 || how.removeStyle != 0) {
            SetWindowLongPtr(hwnd, GWL_STYLE,
                             (GetWindowLongPtr(hwnd, GWL_STYLE) | LONG_PTR(how.addStyle)) &
                                 ~LONG_PTR(how.removeStyle));
        }
        if (how.addExStyle != 0) {
            SetWindowLongPtr(hwnd, GWL_EXSTYLE,
                             GetWindowLongPtr(hwnd, GWL_EXSTYLE) | LONG_PTR(how.addExStyle));
        }
        *result = AttachState(hwnd, new T, wParam, lParam);
        return true;
    }
    if (message == WM_NCDESTROY) {
        *result = DropState(hwnd);
        return true;
    }
    return false;
}
// Answers WM_PAINT by painting with the paint DC.
LRESULT PaintWith(HWND hwnd, const std::function<void(HDC)>& paint);
// The first line (row, item) to show after a WM_VSCROLL/WM_HSCROLL code (not yet clamped); false for
// codes that move nothing. Thumb positions come from the bar's track position.
bool ScrolledLine(HWND hwnd, int bar, WPARAM wParam, int current, int page, int last, int* line);

// Window procedures of the classes.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK HeaderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ToolTipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK IpAddressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DateTimeProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StatusBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxExProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ToolbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK RichEditProc(HWND, UINT, WPARAM, LPARAM);

// A window's children in the order they were created.
std::vector<HWND> ChildrenInZOrder(HWND parent);
// The controls of the group (WS_GROUP to the next WS_GROUP) a dialog control belongs to, in Tab order.
std::vector<HWND> DialogGroup(HWND control);
// Compares ASCII letters without case (at most n bytes), like strcmp.
int CompareNoCase(const char* a, const char* b, size_t n = size_t(-1));
// Case-insensitive class name test.
bool IsClass(HWND hwnd, const char* name);

// The class name used for the list that a combo box drops down.
constexpr const char* kComboListClass = "ComboLBox";
// Sent by a dropped combo list to its combo box for a press outside the list (lParam: list coordinates).
constexpr UINT kComboListOutside = WM_USER + 0x7F;
// True when the combo box takes this key from its edit (arrows, F4, Enter/Esc while dropped).
bool ComboWantsKey(HWND combo, UINT vk, bool alt);

// WM_COMMAND with the control's id and a notification code, to the parent.
void NotifyCommand(HWND control, UINT code);
// WM_NOTIFY to the parent; fills hwndFrom, idFrom and code.
LRESULT NotifyParent(HWND control, NMHDR* header, UINT code);
// Asks the parent for the colours of a control (WM_CTLCOLOR*); a parent that does not answer gets the
// standard colours. The returned brush paints the control's background.
HBRUSH ControlColors(HWND control, UINT message, HDC dc);
// The control's font (WM_SETFONT), or the dialog font when none was set.
HFONT FontOf(HWND control);

// Draws a control's text, embossed (highlight below-right, shadow on top) when the control is disabled.
int DrawControlText(HDC dc, const std::string& text, RECT* rect, UINT format, bool enabled);

// Text of a window as a string.
std::string WindowText(HWND hwnd);
// Width in pixels of GBK text in the DC's font.
int TextWidth(HDC dc, const char* text, int length);
int LineHeight(HDC dc);

// Byte length of the GBK character at text[i] (1 or 2; never runs past size).
inline size_t CharLength(const std::string& text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    return (lead >= 0x81 && lead <= 0xFE && i + 1 < text.size()) ? 2 : 1;
}
// Start of the character before position i.
size_t PrevChar(const std::string& text, size_t i);
// The largest character boundary at or below i.
size_t FloorChar(const std::string& text, size_t i);

// The process's own copy-and-paste buffer (there is no system clipboard to share).
std::string ClipboardText();
void SetClipboardText(std::string text);

// An edit laid over an item to change its label (list and tree views). Enter accepts, Esc cancels,
// losing the focus accepts; done runs once with the edit still alive, then the edit is destroyed.
HWND StartLabelEdit(HWND owner, const RECT& rect, const std::string& text,
                    std::function<void(const std::string& text, bool accept)> done);
// Ends an edit started with StartLabelEdit (no-op when it has ended).
void EndLabelEdit(HWND edit, bool accept);

// A drag image of an item: its image from the list (when given) and its text, in a new image list.
HIMAGELIST MakeDragImage(HWND control, const std::string& text, HIMAGELIST images, int image);

// Draws a bitmap or an icon (IMAGE_BITMAP, IMAGE_ICON) in a box, centred or at its top-left corner.
void DrawImage(HDC dc, const RECT& box, HANDLE image, int type, bool centre);

// Draws the pressed/raised face of a push button.
void DrawButtonFace(HDC dc, RECT rect, bool pushed, bool isDefault);
// The scroll bar look shared by scroll bar controls and window scroll bars.
struct ScrollGeometry {
    RECT up{}, down{}, thumb{}, track{};
    bool vertical = true;
};
ScrollGeometry ComputeScroll(const RECT& bar, bool vertical, const SCROLLINFO& info);
void DrawScrollBar(HDC dc, const RECT& bar, bool vertical, const SCROLLINFO& info, bool enabled, int pressed);
// Normalises a scroll position into the range and page.
int ClampScrollPos(const SCROLLINFO& info, int pos);
// Which part of a scroll bar a point is on: SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBTRACK
// or -1.
int ScrollHit(const ScrollGeometry& g, POINT p);

} // namespace gui::controls
