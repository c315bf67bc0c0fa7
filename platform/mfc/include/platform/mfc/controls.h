// Thin wrappers of the standard and common controls: each member is a message to the control.
#pragma once

#include "platform/gui/commctrl.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/imagelist.h"
#include "platform/mfc/time.h"
#include "platform/mfc/wnd.h"

// Creation of a control of a window class at a rectangle of the parent.
#define AFX_CONTROL_CREATE(windowClass)                                                                      \
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {                              \
        return CWnd::Create(windowClass, nullptr, style, rect, parent, id);                                  \
    }
// Sends a message to the wrapped window, which must already exist. The C-style casts let integers,
// handles and pointers pass alike, and a negative int is sign-extended, so -1 arrives as all bits
// set. The leading :: picks the API function over any member of the same name. The macro is
// undefined at the end of the header.
#define AFX_SEND(message, wParam, lParam) ::SendMessage(m_hWnd, (message), (WPARAM)(wParam), (LPARAM)(lParam))

// An item's text of a list or combo box (empty for a bad index).
inline void AfxGetListText(HWND hwnd, UINT lengthMessage, UINT textMessage, int index, CString& text) {
    // Both list kinds report a bad index as a negative length, so the index is checked here before
    // any buffer is requested.
    const int length = static_cast<int>(::SendMessage(hwnd, lengthMessage, static_cast<WPARAM>(index), 0));
    if (length < 0) {
        text.Empty();
        return;
    }
    ::SendMessage(hwnd, textMessage, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(text.GetBuffer(length + 1)));
    // Sets the string's length from the terminating null. The length message may report more than
    // the text really needs, so the earlier value is not used.
    text.ReleaseBuffer();
}

// A static text or picture control. The image setters return the image that was shown before,
// which lets the caller decide whether to destroy it.
class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    virtual BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
        return CWnd::Create(WC_STATIC, text, style, rect, parent, id);
    }
    HBITMAP SetBitmap(HBITMAP bitmap) { return (HBITMAP)AFX_SEND(STM_SETIMAGE, IMAGE_BITMAP, bitmap); }
    HBITMAP GetBitmap() const { return (HBITMAP)AFX_SEND(STM_GETIMAGE, IMAGE_BITMAP, 0); }
    HICON SetIcon(HICON icon) { return (HICON)AFX_SEND(STM_SETICON, icon, 0); }
    HICON GetIcon() const { return (HICON)AFX_SEND(STM_GETICON, 0, 0); }
};

// Push buttons, check boxes, radio buttons and group boxes are one window class and differ by
// style, so they share this wrapper.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    virtual BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_BUTTON, text, style, rect, parent, id);
    }
    // Returns BST_UNCHECKED, BST_CHECKED or, for three-state buttons, BST_INDETERMINATE. Do not
    // treat it as a plain yes or no when the third state is possible.
    int GetCheck() const { return (int)AFX_SEND(BM_GETCHECK, 0, 0); }
    void SetCheck(int check) { AFX_SEND(BM_SETCHECK, check, 0); }
    // A bit set that combines the check state with the pushed and focus flags, so it must be
    // masked before it is compared.
    UINT GetState() const { return (UINT)AFX_SEND(BM_GETSTATE, 0, 0); }
    // Changes the pressed look alone. The check mark is not touched and no click is reported.
    void SetState(BOOL highlight) { AFX_SEND(BM_SETSTATE, highlight, 0); }
    // The low 16 bits of a window style belong to the window class, here the BS_ values. The high
    // bits are the general WS_ styles.
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { AFX_SEND(BM_SETSTYLE, style, redraw); }
    HBITMAP SetBitmap(HBITMAP bitmap) { return (HBITMAP)AFX_SEND(BM_SETIMAGE, IMAGE_BITMAP, bitmap); }
    HBITMAP GetBitmap() const { return (HBITMAP)AFX_SEND(BM_GETIMAGE, IMAGE_BITMAP, 0); }
    // Uses the same message as SetBitmap. The image type in wParam tells the control how to read
    // the handle, so the two must agree.
    HICON SetIcon(HICON icon) { return (HICON)AFX_SEND(BM_SETIMAGE, IMAGE_ICON, icon); }
    HICON GetIcon() const { return (HICON)AFX_SEND(BM_GETIMAGE, IMAGE_ICON, 0); }
    // Owner-drawn buttons (BS_OWNERDRAW) draw themselves here.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}

protected:
    DECLARE_MESSAGE_MAP()
};

// A button drawn from up to four bitmaps: up, down (pressed), focused and disabled.
class CBitmapButton : public CButton {
    DECLARE_DYNAMIC(CBitmapButton)
public:
    BOOL LoadBitmaps(LPCSTR up, LPCSTR down = nullptr, LPCSTR focus = nullptr, LPCSTR disabled = nullptr);
    // The same by resource id, where 0 takes the place of a null name for the optional images.
    BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
    BOOL AutoLoad(UINT id, CWnd* parent);
    void SizeToContent();
    void DrawItem(LPDRAWITEMSTRUCT draw) override;

    CBitmap m_bitmap;
    CBitmap m_bitmapSel;
    CBitmap m_bitmapFocus;
    CBitmap m_bitmapDisabled;
};

// A single-line or multiline edit box. Positions are zero-based character indexes into the whole
// text, and a selection runs from start up to but not including end.
class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    AFX_CONTROL_CREATE(WC_EDIT)
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        // SetSel(0, -1) selects all the text, and a start of -1 removes the selection. The message
        // does not scroll, so the caret is brought into view by a second one unless noScroll is
        // set.
        AFX_SEND(EM_SETSEL, start, end);
        if (!noScroll)
            AFX_SEND(EM_SCROLLCARET, 0, 0);
    }
    // Takes the packed form that GetSel() returns, start in the low word and end in the high word.
    // Positions above 65535 do not fit; use the two-integer form for long text.
    void SetSel(DWORD selection, BOOL noScroll = FALSE) {
        SetSel(LOWORD(selection), HIWORD(selection), noScroll);
    }
    DWORD GetSel() const { return (DWORD)AFX_SEND(EM_GETSEL, 0, 0); }
    void GetSel(int& start, int& end) const {
        // The message writes two DWORDs through the pointers, so it gets locals of that type and
        // the results are converted afterwards. This form has no 16-bit limit.
        DWORD s = 0, e = 0;
        AFX_SEND(EM_GETSEL, &s, &e);
        start = (int)s;
        end = (int)e;
    }
    // Inserts at the caret when nothing is selected. The edit can be undone by the user only if
    // canUndo is set.
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) { AFX_SEND(EM_REPLACESEL, canUndo, text); }
    // Limits what the user can type or paste. Text set by the program may be longer and is not
    // cut.
    void SetLimitText(UINT max) { AFX_SEND(EM_LIMITTEXT, max, 0); }
    void LimitText(int max = 0) { AFX_SEND(EM_LIMITTEXT, max, 0); }
    UINT GetLimitText() const { return (UINT)AFX_SEND(EM_GETLIMITTEXT, 0, 0); }
    void SetReadOnly(BOOL readOnly = TRUE) { AFX_SEND(EM_SETREADONLY, readOnly, 0); }
    // The cast to BYTE stops a character above 127 from being sign-extended into a different
    // value. A character of 0 shows the text in clear again.
    void SetPasswordChar(TCHAR ch) { AFX_SEND(EM_SETPASSWORDCHAR, (BYTE)ch, 0); }
    TCHAR GetPasswordChar() const { return (TCHAR)AFX_SEND(EM_GETPASSWORDCHAR, 0, 0); }
    BOOL GetModify() const { return (BOOL)AFX_SEND(EM_GETMODIFY, 0, 0); }
    void SetModify(BOOL modified = TRUE) { AFX_SEND(EM_SETMODIFY, modified, 0); }
    int GetLineCount() const { return (int)AFX_SEND(EM_GETLINECOUNT, 0, 0); }
    // Gives the index of a line's first character, or -1 when the line does not exist. A line of
    // -1 means the one with the caret.
    int LineIndex(int line = -1) const { return (int)AFX_SEND(EM_LINEINDEX, line, 0); }
    int LineLength(int index = -1) const { return (int)AFX_SEND(EM_LINELENGTH, index, 0); }
    // The reverse of LineIndex. With -1 it gives the line where the selection starts, or the
    // caret's line without a selection.
    int LineFromChar(int index = -1) const { return (int)AFX_SEND(EM_LINEFROMCHAR, index, 0); }
    // The message takes the horizontal amount first, so the arguments are swapped here. Both are
    // relative, and negative values scroll back.
    void LineScroll(int lines, int chars = 0) { AFX_SEND(EM_LINESCROLL, chars, lines); }
    int GetFirstVisibleLine() const { return (int)AFX_SEND(EM_GETFIRSTVISIBLELINE, 0, 0); }
    void SetMargins(UINT left, UINT right) {
        // Both flags are passed, so both margins are set in one message, left in the low word and
        // right in the high word.
        AFX_SEND(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right));
    }
    BOOL CanUndo() const { return (BOOL)AFX_SEND(EM_CANUNDO, 0, 0); }
    BOOL Undo() { return (BOOL)AFX_SEND(EM_UNDO, 0, 0); }
    void EmptyUndoBuffer() { AFX_SEND(EM_EMPTYUNDOBUFFER, 0, 0); }
    void Clear() { AFX_SEND(WM_CLEAR, 0, 0); }
    void Copy() { AFX_SEND(WM_COPY, 0, 0); }
    void Cut() { AFX_SEND(WM_CUT, 0, 0); }
    void Paste() { AFX_SEND(WM_PASTE, 0, 0); }
};

// Item indexes are zero-based, and LB_ERR (-1) reports a failure or no selection. Inserting or
// deleting shifts the later indexes, so data that must follow an item belongs in its item data.
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    AFX_CONTROL_CREATE(WC_LISTBOX)
    int AddString(LPCSTR text) { return (int)AFX_SEND(LB_ADDSTRING, 0, text); }
    // Unlike AddString this does not sort, even in a list with the sort style. An index of -1
    // appends.
    int InsertString(int index, LPCSTR text) { return (int)AFX_SEND(LB_INSERTSTRING, index, text); }
    // Deletion moves later items down by one, so delete several items from the highest index to
    // the lowest.
    int DeleteString(UINT index) { return (int)AFX_SEND(LB_DELETESTRING, index, 0); }
    void ResetContent() { AFX_SEND(LB_RESETCONTENT, 0, 0); }
    int GetCount() const { return (int)AFX_SEND(LB_GETCOUNT, 0, 0); }
    // For single-selection lists. With multiple selection use GetSelCount and GetSelItems instead.
    int GetCurSel() const { return (int)AFX_SEND(LB_GETCURSEL, 0, 0); }
    // An index of -1 clears the selection. The message then returns LB_ERR although nothing
    // failed.
    int SetCurSel(int index) { return (int)AFX_SEND(LB_SETCURSEL, index, 0); }
    int GetSel(int index) const { return (int)AFX_SEND(LB_GETSEL, index, 0); }
    // For multiple-selection lists. The message wants the flag in wParam and the index in lParam,
    // the reverse of the parameters here. An index of -1 applies to every item.
    int SetSel(int index, BOOL select = TRUE) { return (int)AFX_SEND(LB_SETSEL, select, index); }
    int GetSelCount() const { return (int)AFX_SEND(LB_GETSELCOUNT, 0, 0); }
    // items must have room for max integers. The return value is the number written, or LB_ERR for
    // a single-selection list.
    int GetSelItems(int max, LPINT items) const { return (int)AFX_SEND(LB_GETSELITEMS, max, items); }
    // The message has no size argument, so text must hold GetTextLen(index) + 1 characters. The
    // CString form below sizes its buffer itself.
    int GetText(int index, LPSTR text) const { return (int)AFX_SEND(LB_GETTEXT, index, text); }
    void GetText(int index, CString& text) const {
        AfxGetListText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, text);
    }
    int GetTextLen(int index) const { return (int)AFX_SEND(LB_GETTEXTLEN, index, 0); }
    // LB_ERR is returned for a bad index, and an item whose data is -1 looks the same.
    DWORD_PTR GetItemData(int index) const { return (DWORD_PTR)AFX_SEND(LB_GETITEMDATA, index, 0); }
    int SetItemData(int index, DWORD_PTR data) { return (int)AFX_SEND(LB_SETITEMDATA, index, data); }
    void* GetItemDataPtr(int index) const { return (void*)GetItemData(index); }
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, (DWORD_PTR)data); }
    int GetTopIndex() const { return (int)AFX_SEND(LB_GETTOPINDEX, 0, 0); }
    int SetTopIndex(int index) { return (int)AFX_SEND(LB_SETTOPINDEX, index, 0); }
    // Matches the beginning of an item without regard to case. The search starts after start and
    // wraps round, so -1 searches from the top. FindStringExact needs the whole text to match.
    int FindString(int start, LPCSTR text) const { return (int)AFX_SEND(LB_FINDSTRING, start, text); }
    int FindStringExact(int start, LPCSTR text) const {
        return (int)AFX_SEND(LB_FINDSTRINGEXACT, start, text);
    }
    int SelectString(int start, LPCSTR text) { return (int)AFX_SEND(LB_SELECTSTRING, start, text); }
    int GetItemRect(int index, LPRECT rect) const { return (int)AFX_SEND(LB_GETITEMRECT, index, rect); }
    // With fixed-height items the index must be 0 and the height applies to the whole list.
    // Individual heights need the variable owner-draw style.
    int SetItemHeight(int index, UINT height) { return (int)AFX_SEND(LB_SETITEMHEIGHT, index, height); }
    int GetItemHeight(int index) const { return (int)AFX_SEND(LB_GETITEMHEIGHT, index, 0); }
    int GetCaretIndex() const { return (int)AFX_SEND(LB_GETCARETINDEX, 0, 0); }
    int SetCaretIndex(int index, BOOL scroll = TRUE) {
        return (int)AFX_SEND(LB_SETCARETINDEX, index, scroll);
    }
    // The item under a client point; outside is TRUE when the point is below the last item.
    UINT ItemFromPoint(CPoint p, BOOL& outside) const {
        // The answer is packed: the nearest item's index in the low word and the outside flag in
        // the high word. The index is therefore limited to 16 bits.
        const DWORD r = (DWORD)AFX_SEND(LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
        outside = HIWORD(r) != 0;
        return LOWORD(r);
    }
};

// Mirrors the list box wrapper with the CB_ messages. Failures come back as CB_ERR (-1), and the
// clipboard members act on the edit part.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    AFX_CONTROL_CREATE(WC_COMBOBOX)
    int AddString(LPCSTR text) { return (int)AFX_SEND(CB_ADDSTRING, 0, text); }
    int InsertString(int index, LPCSTR text) { return (int)AFX_SEND(CB_INSERTSTRING, index, text); }
    int DeleteString(UINT index) { return (int)AFX_SEND(CB_DELETESTRING, index, 0); }
    void ResetContent() { AFX_SEND(CB_RESETCONTENT, 0, 0); }
    int GetCount() const { return (int)AFX_SEND(CB_GETCOUNT, 0, 0); }
    int GetCurSel() const { return (int)AFX_SEND(CB_GETCURSEL, 0, 0); }
    // An index of -1 clears both the selection and the edit text. Changing the selection this way
    // does not notify the parent.
    int SetCurSel(int index) { return (int)AFX_SEND(CB_SETCURSEL, index, 0); }
    // text must hold GetLBTextLen(index) + 1 characters, as the message carries no buffer size.
    int GetLBText(int index, LPSTR text) const { return (int)AFX_SEND(CB_GETLBTEXT, index, text); }
    void GetLBText(int index, CString& text) const {
        AfxGetListText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
    }
    int GetLBTextLen(int index) const { return (int)AFX_SEND(CB_GETLBTEXTLEN, index, 0); }
    DWORD_PTR GetItemData(int index) const { return (DWORD_PTR)AFX_SEND(CB_GETITEMDATA, index, 0); }
    int SetItemData(int index, DWORD_PTR data) { return (int)AFX_SEND(CB_SETITEMDATA, index, data); }
    void* GetItemDataPtr(int index) const { return (void*)GetItemData(index); }
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, (DWORD_PTR)data); }
    int FindString(int start, LPCSTR text) const { return (int)AFX_SEND(CB_FINDSTRING, start, text); }
    int FindStringExact(int start, LPCSTR text) const {
        return (int)AFX_SEND(CB_FINDSTRINGEXACT, start, text);
    }
    // Finds by prefix like FindString and also selects the match, which copies it to the edit
    // part. Without a match the selection stays as it was.
    int SelectString(int start, LPCSTR text) { return (int)AFX_SEND(CB_SELECTSTRING, start, text); }
    BOOL LimitText(int max) { return (BOOL)AFX_SEND(CB_LIMITTEXT, max, 0); }
    DWORD GetEditSel() const { return (DWORD)AFX_SEND(CB_GETEDITSEL, 0, 0); }
    // Both ends share one lParam, so each is cut to 16 bits. An end of -1 becomes 0xFFFF, which
    // the control takes as the end of the text, and a start of -1 removes the selection.
    BOOL SetEditSel(int start, int end) { return (BOOL)AFX_SEND(CB_SETEDITSEL, 0, MAKELPARAM(start, end)); }
    void ShowDropDown(BOOL show = TRUE) { AFX_SEND(CB_SHOWDROPDOWN, show, 0); }
    BOOL GetDroppedState() const { return (BOOL)AFX_SEND(CB_GETDROPPEDSTATE, 0, 0); }
    void GetDroppedControlRect(LPRECT rect) const { AFX_SEND(CB_GETDROPPEDCONTROLRECT, 0, rect); }
    int GetDroppedWidth() const { return (int)AFX_SEND(CB_GETDROPPEDWIDTH, 0, 0); }
    int SetDroppedWidth(UINT width) { return (int)AFX_SEND(CB_SETDROPPEDWIDTH, width, 0); }
    // An index of -1 sets the height of the selection field, and 0 sets that of the list items
    // unless they are variable-height.
    int SetItemHeight(int index, UINT height) { return (int)AFX_SEND(CB_SETITEMHEIGHT, index, height); }
    int GetItemHeight(int index) const { return (int)AFX_SEND(CB_GETITEMHEIGHT, index, 0); }
    void Clear() { AFX_SEND(WM_CLEAR, 0, 0); }
    void Copy() { AFX_SEND(WM_COPY, 0, 0); }
    void Cut() { AFX_SEND(WM_CUT, 0, 0); }
    void Paste() { AFX_SEND(WM_PASTE, 0, 0); }
};

// A combo box with images and indentation. The control is a container that holds a real combo box
// as a child, so items are added through COMBOBOXEXITEM structures whose mask names the valid
// fields.
class CComboBoxEx : public CComboBox {
    DECLARE_DYNAMIC(CComboBoxEx)
public:
    AFX_CONTROL_CREATE(WC_COMBOBOXEX)
    int InsertItem(const COMBOBOXEXITEM* item) { return (int)AFX_SEND(CBEM_INSERTITEM, 0, item); }
    int DeleteItem(int index) { return (int)AFX_SEND(CBEM_DELETEITEM, index, 0); }
    BOOL GetItem(COMBOBOXEXITEM* item) { return (BOOL)AFX_SEND(CBEM_GETITEM, 0, item); }
    BOOL SetItem(const COMBOBOXEXITEM* item) { return (BOOL)AFX_SEND(CBEM_SETITEM, 0, item); }
    CImageList* SetImageList(CImageList* list) {
        // The message returns the list that was set before, so the result is the old one, not the
        // argument. A null list removes the images. The control does not take over the list, which
        // must outlive its use here.
        return CImageList::FromHandle(
            (HIMAGELIST)AFX_SEND(CBEM_SETIMAGELIST, 0, list ? list->m_hImageList : nullptr));
    }
    CImageList* GetImageList() const {
        return CImageList::FromHandle((HIMAGELIST)AFX_SEND(CBEM_GETIMAGELIST, 0, 0));
    }
    // The inner combo box is a window of its own with its own handle, which AfxWndAs wraps.
    CComboBox* GetComboBoxCtrl() { return AfxWndAs<CComboBox>((HWND)AFX_SEND(CBEM_GETCOMBOCONTROL, 0, 0)); }
    // The message gives a null handle when the combo box has no edit part, as with the drop-down
    // list style.
    CEdit* GetEditCtrl() { return AfxWndAs<CEdit>((HWND)AFX_SEND(CBEM_GETEDITCONTROL, 0, 0)); }
    // Styles outside the mask keep their value. A mask of 0 makes the control apply all of the
    // given styles.
    DWORD SetExtendedStyle(DWORD mask, DWORD styles) {
        return (DWORD)AFX_SEND(CBEM_SETEXTENDEDSTYLE, mask, styles);
    }
    DWORD GetExtendedStyle() const { return (DWORD)AFX_SEND(CBEM_GETEXTENDEDSTYLE, 0, 0); }
};

// A scroll bar that is a window of its own. SB_CTL tells the scroll functions to use this window
// itself rather than the bars on the edge of a window.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    AFX_CONTROL_CREATE(WC_SCROLLBAR)
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    // Returns the previous position. The control does not move its thumb by itself when the user
    // scrolls: the parent's scroll handler has to call this.
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    void GetScrollRange(LPINT minPos, LPINT maxPos) const {
        ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos);
    }
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
    }
    // The caller must fill cbSize and fMask here, unlike in GetScrollInfo, which sets both.
    BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) {
        return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
    }
    BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) {
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, SB_CTL, info);
    }
    int GetScrollLimit() {
        SCROLLINFO info{};
        GetScrollInfo(&info, SIF_RANGE | SIF_PAGE);
        // The highest position the thumb can reach, which is below nMax when a page size is set.
        // With a range of 0 to 99 and a page of 10 it is 99 - 9 = 90. Without a page it is nMax
        // itself.
        return info.nMax - (info.nPage > 0 ? static_cast<int>(info.nPage) - 1 : 0);
    }
    void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
    BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
};

// A track bar. It reports movement to its parent through scroll messages, and positions are kept
// within the range.
class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    AFX_CONTROL_CREATE(TRACKBAR_CLASS)
    int GetPos() const { return (int)AFX_SEND(TBM_GETPOS, 0, 0); }
    // TRUE asks for a redraw, so that the thumb is seen to move at once.
    void SetPos(int pos) { AFX_SEND(TBM_SETPOS, TRUE, pos); }
    int GetRangeMin() const { return (int)AFX_SEND(TBM_GETRANGEMIN, 0, 0); }
    int GetRangeMax() const { return (int)AFX_SEND(TBM_GETRANGEMAX, 0, 0); }
    void GetRange(int& minPos, int& maxPos) const {
        minPos = GetRangeMin();
        maxPos = GetRangeMax();
    }
    void SetRangeMin(int minPos, BOOL redraw = FALSE) { AFX_SEND(TBM_SETRANGEMIN, redraw, minPos); }
    void SetRangeMax(int maxPos, BOOL redraw = FALSE) { AFX_SEND(TBM_SETRANGEMAX, redraw, maxPos); }
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE) {
        // The first message leaves the redraw to the second, which avoids drawing the control with
        // half of the new range.
        SetRangeMin(minPos, FALSE);
        SetRangeMax(maxPos, redraw);
    }
    int GetLineSize() const { return (int)AFX_SEND(TBM_GETLINESIZE, 0, 0); }
    // The distance moved by an arrow key, while the page size is that of Page Up, Page Down or a
    // click in the channel. Both setters return the former value.
    int SetLineSize(int size) { return (int)AFX_SEND(TBM_SETLINESIZE, 0, size); }
    int GetPageSize() const { return (int)AFX_SEND(TBM_GETPAGESIZE, 0, 0); }
    int SetPageSize(int size) { return (int)AFX_SEND(TBM_SETPAGESIZE, 0, size); }
    // Works with the automatic tick style. With SetTic single marks are placed instead.
    void SetTicFreq(int freq) { AFX_SEND(TBM_SETTICFREQ, freq, 0); }
    BOOL SetTic(int pos) { return (BOOL)AFX_SEND(TBM_SETTIC, 0, pos); }
    void ClearTics(BOOL redraw = FALSE) { AFX_SEND(TBM_CLEARTICS, redraw, 0); }
    UINT GetNumTics() const { return (UINT)AFX_SEND(TBM_GETNUMTICS, 0, 0); }
    void SetSelection(int start, int end) {
        // Both ends are sent separately, and the control redraws on the second alone. The
        // selection range needs the matching control style to be shown.
        AFX_SEND(TBM_SETSELSTART, FALSE, start);
        AFX_SEND(TBM_SETSELEND, TRUE, end);
    }
    void GetSelection(int& start, int& end) const {
        start = (int)AFX_SEND(TBM_GETSELSTART, 0, 0);
        end = (int)AFX_SEND(TBM_GETSELEND, 0, 0);
    }
    void ClearSel(BOOL redraw = FALSE) { AFX_SEND(TBM_CLEARSEL, redraw, 0); }
    void GetThumbRect(LPRECT rect) const { AFX_SEND(TBM_GETTHUMBRECT, 0, rect); }
    void GetChannelRect(LPRECT rect) const { AFX_SEND(TBM_GETCHANNELRECT, 0, rect); }
    // Takes effect with the fixed-length thumb style.
    void SetThumbLength(int length) { AFX_SEND(TBM_SETTHUMBLENGTH, length, 0); }
};

// A progress bar. SetPos, OffsetPos and StepIt return the position from before the call, not the
// new one.
class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    AFX_CONTROL_CREATE(PROGRESS_CLASS)
    void SetRange(short lower, short upper) { AFX_SEND(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    // Passes whole integers, while SetRange packs both limits into 16-bit halves of one value.
    void SetRange32(int lower, int upper) { AFX_SEND(PBM_SETRANGE32, lower, upper); }
    void GetRange(int& lower, int& upper) const {
        // The message fills the structure with both limits, so the value it returns, which is just
        // one of them, is not used.
        PBRANGE range{};
        AFX_SEND(PBM_GETRANGE, 0, &range);
        lower = range.iLow;
        upper = range.iHigh;
    }
    int GetPos() const { return (int)AFX_SEND(PBM_GETPOS, 0, 0); }
    int SetPos(int pos) { return (int)AFX_SEND(PBM_SETPOS, pos, 0); }
    int OffsetPos(int delta) { return (int)AFX_SEND(PBM_DELTAPOS, delta, 0); }
    int SetStep(int step) { return (int)AFX_SEND(PBM_SETSTEP, step, 0); }
    // Advances by the amount given to SetStep. Going past the upper limit starts again from the
    // lower one.
    int StepIt() { return (int)AFX_SEND(PBM_STEPIT, 0, 0); }
    COLORREF SetBarColor(COLORREF color) { return (COLORREF)AFX_SEND(PBM_SETBARCOLOR, 0, color); }
    COLORREF SetBkColor(COLORREF color) { return (COLORREF)AFX_SEND(PBM_SETBKCOLOR, 0, color); }
};

// An up-down control, usually paired with a buddy window that shows its value. Positions go
// through the 32-bit messages even in GetPos and SetPos, so they are not cut to 16 bits.
class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    AFX_CONTROL_CREATE(UPDOWN_CLASS)
    int GetPos() const { return (int)AFX_SEND(UDM_GETPOS32, 0, 0); }
    int SetPos(int pos) { return (int)AFX_SEND(UDM_SETPOS32, 0, pos); }
    // error, when given, is set to nonzero if the value could not be read, for instance because
    // the buddy holds text that is not a number.
    int GetPos32(LPBOOL error = nullptr) const { return (int)AFX_SEND(UDM_GETPOS32, 0, error); }
    int SetPos32(int pos) { return (int)AFX_SEND(UDM_SETPOS32, 0, pos); }
    // The message wants the upper limit in the low word, so the arguments are swapped. A lower
    // limit above the upper one is allowed and reverses the direction of the arrows.
    void SetRange(short lower, short upper) { AFX_SEND(UDM_SETRANGE, 0, MAKELPARAM(upper, lower)); }
    void SetRange32(int lower, int upper) { AFX_SEND(UDM_SETRANGE32, lower, upper); }
    // Here wParam is an output pointer too: the control writes one limit through each argument.
    void GetRange32(int& lower, int& upper) const { AFX_SEND(UDM_GETRANGE32, &lower, &upper); }
    // Returns the former buddy. AfxSafeHwnd turns the object into a handle.
    CWnd* SetBuddy(CWnd* buddy) {
        return CWnd::FromHandle((HWND)AFX_SEND(UDM_SETBUDDY, AfxSafeHwnd(buddy), 0));
    }
    CWnd* GetBuddy() const { return CWnd::FromHandle((HWND)AFX_SEND(UDM_GETBUDDY, 0, 0)); }
    // The base is 10 or 16. The former base is returned, or 0 if the new one was refused.
    int SetBase(int base) { return (int)AFX_SEND(UDM_SETBASE, base, 0); }
    UINT GetBase() const { return (UINT)AFX_SEND(UDM_GETBASE, 0, 0); }
    // accel is an array of count entries, each with a number of seconds and the step used after
    // the arrow has been held that long.
    BOOL SetAccel(int count, UDACCEL* accel) { return (BOOL)AFX_SEND(UDM_SETACCEL, count, accel); }
};

// The row of column titles, also used inside a list view. An item's index and its place on screen
// differ once the user has dragged columns, and the order members translate between them.
class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    AFX_CONTROL_CREATE(WC_HEADER)
    int GetItemCount() const { return (int)AFX_SEND(HDM_GETITEMCOUNT, 0, 0); }
    // Inserts before pos, or at the end when pos is not below the item count. The mask of item
    // decides which fields are read.
    int InsertItem(int pos, HDITEM* item) { return (int)AFX_SEND(HDM_INSERTITEM, pos, item); }
    BOOL DeleteItem(int pos) { return (BOOL)AFX_SEND(HDM_DELETEITEM, pos, 0); }
    BOOL GetItem(int pos, HDITEM* item) const { return (BOOL)AFX_SEND(HDM_GETITEM, pos, item); }
    BOOL SetItem(int pos, HDITEM* item) { return (BOOL)AFX_SEND(HDM_SETITEM, pos, item); }
    BOOL GetItemRect(int index, LPRECT rect) const { return (BOOL)AFX_SEND(HDM_GETITEMRECT, index, rect); }
    // Computes where the header would go in the rectangle given by layout, without moving it. The
    // caller applies the resulting window position.
    BOOL Layout(HDLAYOUT* layout) { return (BOOL)AFX_SEND(HDM_LAYOUT, 0, layout); }
    int HitTest(LPHDHITTESTINFO info) { return (int)AFX_SEND(HDM_HITTEST, 0, info); }
    int OrderToIndex(int order) const { return (int)AFX_SEND(HDM_ORDERTOINDEX, order, 0); }
    BOOL GetOrderArray(LPINT array, int count) const {
        return (BOOL)AFX_SEND(HDM_GETORDERARRAY, count, array);
    }
    // Entry i is the index of the item shown at place i from the left. After {2, 0, 1}, item 2
    // comes first and OrderToIndex(0) gives 2. The array needs an entry for every item.
    BOOL SetOrderArray(int count, LPINT array) { return (BOOL)AFX_SEND(HDM_SETORDERARRAY, count, array); }
    CImageList* SetImageList(CImageList* list) {
        return CImageList::FromHandle(
            (HIMAGELIST)AFX_SEND(HDM_SETIMAGELIST, 0, list ? list->m_hImageList : nullptr));
    }
    CImageList* GetImageList() const {
        return CImageList::FromHandle((HIMAGELIST)AFX_SEND(HDM_GETIMAGELIST, 0, 0));
    }
};

// A list view. Items are addressed by zero-based index and subitem, where subitem 0 is the item
// itself. Most members fill a zeroed LVITEM whose mask names the fields that count; the state and
// text messages take the index in wParam and need no mask.
class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    AFX_CONTROL_CREATE(WC_LISTVIEW)
    int GetItemCount() const { return (int)AFX_SEND(LVM_GETITEMCOUNT, 0, 0); }
    // Reserves memory ahead of many inserts. In a virtual list it sets the number of items
    // instead.
    BOOL SetItemCount(int count) { return (BOOL)AFX_SEND(LVM_SETITEMCOUNT, count, 0); }
    int InsertItem(const LVITEM* item) { return (int)AFX_SEND(LVM_INSERTITEM, 0, item); }
    int InsertItem(int index, LPCSTR text) { return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0); }
    int InsertItem(int index, LPCSTR text, int image) {
        return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0);
    }
    // The shorter overloads end here. Fields left out of mask are ignored, so the zeros they pass
    // for state, image or param have no effect. The returned index can differ from the requested
    // one in a sorted list.
    int InsertItem(UINT mask, int index, LPCSTR text, UINT state, UINT stateMask, int image, LPARAM param) {
        LVITEM item{};
        item.mask = mask;
        item.iItem = index;
        item.pszText = const_cast<LPSTR>(text);
        item.state = state;
        item.stateMask = stateMask;
        item.iImage = image;
        item.lParam = param;
        return InsertItem(&item);
    }
    BOOL DeleteItem(int index) { return (BOOL)AFX_SEND(LVM_DELETEITEM, index, 0); }
    BOOL DeleteAllItems() { return (BOOL)AFX_SEND(LVM_DELETEALLITEMS, 0, 0); }
    BOOL GetItem(LVITEM* item) const { return (BOOL)AFX_SEND(LVM_GETITEM, 0, item); }
    BOOL SetItem(const LVITEM* item) { return (BOOL)AFX_SEND(LVM_SETITEM, 0, item); }
    // The buffer holds 1023 characters and the terminating null; longer text is cut. Use the
    // overload with a size for more.
    CString GetItemText(int index, int subItem) const {
        CString text;
        char buffer[1024];
        GetItemText(index, subItem, buffer, sizeof buffer);
        text = buffer;
        return text;
    }
    // Returns the number of characters copied, without the null. size is the whole buffer,
    // including room for it.
    int GetItemText(int index, int subItem, LPSTR text, int size) const {
        LVITEM item{};
        item.iSubItem = subItem;
        item.pszText = text;
        item.cchTextMax = size;
        return (int)AFX_SEND(LVM_GETITEMTEXT, index, &item);
    }
    BOOL SetItemText(int index, int subItem, LPCSTR text) {
        LVITEM item{};
        item.iSubItem = subItem;
        item.pszText = const_cast<LPSTR>(text);
        return (BOOL)AFX_SEND(LVM_SETITEMTEXT, index, &item);
    }
    // The structure starts zeroed, so a bad index gives 0, the same as an item without data.
    DWORD_PTR GetItemData(int index) const {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        GetItem(&item);
        return (DWORD_PTR)item.lParam;
    }
    BOOL SetItemData(int index, DWORD_PTR data) {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        item.lParam = (LPARAM)data;
        return SetItem(&item);
    }
    UINT GetItemState(int index, UINT mask) const { return (UINT)AFX_SEND(LVM_GETITEMSTATE, index, mask); }
    // Bits of state outside mask are left as they are. To deselect, pass 0 with LVIS_SELECTED in
    // mask. An index of -1 applies the change to all items.
    BOOL SetItemState(int index, UINT state, UINT mask) {
        LVITEM item{};
        item.state = state;
        item.stateMask = mask;
        return (BOOL)AFX_SEND(LVM_SETITEMSTATE, index, &item);
    }
    // The state image number sits in bits 12 to 15, and check boxes use image 1 for empty and 2
    // for ticked. For 0x2000, 2 - 1 = 1 gives TRUE; for 0x1000, 1 - 1 = 0 gives FALSE.
    BOOL GetCheck(int index) const { return ((GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) - 1) != 0; }
    BOOL SetCheck(int index, BOOL check = TRUE) {
        // INDEXTOSTATEIMAGEMASK shifts the image number up by 12, so TRUE writes 0x2000 and FALSE
        // 0x1000. The mask keeps selection and focus unchanged.
        return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    // The search starts after index, and -1 includes the first item. The result is -1 when nothing
    // matches.
    int GetNextItem(int index, int flags) const {
        return (int)AFX_SEND(LVM_GETNEXTITEM, index, MAKELPARAM(flags, 0));
    }
    UINT GetSelectedCount() const { return (UINT)AFX_SEND(LVM_GETSELECTEDCOUNT, 0, 0); }
    // Selected items as positions: 1 + index, 0 past the last.
    POSITION GetFirstSelectedItemPosition() const {
        // GetNextItem gives -1 for no selection, and adding 1 turns that into a null position.
        return reinterpret_cast<POSITION>(static_cast<INT_PTR>(GetNextItem(-1, LVNI_SELECTED) + 1));
    }
    int GetNextSelectedItem(POSITION& pos) const {
        const int index = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
        // With items 2 and 5 selected the walk starts at 3, returns 2 and moves to 6, then returns
        // 5 and moves to 0. The next item is found before returning, so deselecting the returned
        // one is harmless. Deleting it is not: item 5 moves to 4 while pos still means 5.
        pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(GetNextItem(index, LVNI_SELECTED) + 1));
        return index;
    }
    int GetSelectionMark() const { return (int)AFX_SEND(LVM_GETSELECTIONMARK, 0, 0); }
    int SetSelectionMark(int index) { return (int)AFX_SEND(LVM_SETSELECTIONMARK, 0, index); }
    // The search starts after start, so -1 covers the whole list.
    int FindItem(LVFINDINFO* find, int start = -1) const { return (int)AFX_SEND(LVM_FINDITEM, start, find); }
    BOOL GetItemRect(int index, LPRECT rect, UINT code) const {
        // The message reads the wanted part (an LVIR_ value) from left before it overwrites the
        // rectangle.
        rect->left = (LONG)code;
        return (BOOL)AFX_SEND(LVM_GETITEMRECT, index, rect);
    }
    BOOL GetSubItemRect(int index, int subItem, int area, CRect& rect) const {
        // The rectangle is input as well as output: top carries the one-based subitem and left the
        // wanted area. The cast to LPRECT comes first because the macro turns the pointer into an
        // integer.
        rect.top = subItem;
        rect.left = area;
        return (BOOL)AFX_SEND(LVM_GETSUBITEMRECT, index, static_cast<LPRECT>(&rect));
    }
    int HitTest(LVHITTESTINFO* info) const { return (int)AFX_SEND(LVM_HITTEST, 0, info); }
    // Returns -1 when no item is at the point, which is in client coordinates. flags then still
    // tells where the point lies.
    int HitTest(CPoint p, UINT* flags = nullptr) const {
        LVHITTESTINFO info{};
        info.pt = p;
        const int index = HitTest(&info);
        if (flags)
            *flags = info.flags;
        return index;
    }
    int SubItemHitTest(LVHITTESTINFO* info) { return (int)AFX_SEND(LVM_SUBITEMHITTEST, 0, info); }
    BOOL EnsureVisible(int index, BOOL partialOk) {
        return (BOOL)AFX_SEND(LVM_ENSUREVISIBLE, index, partialOk);
    }
    BOOL Scroll(CSize size) { return (BOOL)AFX_SEND(LVM_SCROLL, size.cx, size.cy); }
    BOOL RedrawItems(int first, int last) { return (BOOL)AFX_SEND(LVM_REDRAWITEMS, first, last); }
    BOOL Update(int index) { return (BOOL)AFX_SEND(LVM_UPDATE, index, 0); }
    int GetTopIndex() const { return (int)AFX_SEND(LVM_GETTOPINDEX, 0, 0); }
    int GetCountPerPage() const { return (int)AFX_SEND(LVM_GETCOUNTPERPAGE, 0, 0); }
    int InsertColumn(int col, const LVCOLUMN* column) { return (int)AFX_SEND(LVM_INSERTCOLUMN, col, column); }
    // Here -1 means not given: the field's mask bit stays clear and the control uses its default.
    // With a width of 80 and no subItem the mask is text, format and width.
    int InsertColumn(int col, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1) {
        LVCOLUMN column{};
        column.mask = LVCF_TEXT | LVCF_FMT;
        column.pszText = const_cast<LPSTR>(heading);
        column.fmt = format;
        if (width != -1) {
            column.mask |= LVCF_WIDTH;
            column.cx = width;
        }
        if (subItem != -1) {
            column.mask |= LVCF_SUBITEM;
            column.iSubItem = subItem;
        }
        return InsertColumn(col, &column);
    }
    BOOL DeleteColumn(int col) { return (BOOL)AFX_SEND(LVM_DELETECOLUMN, col, 0); }
    BOOL GetColumn(int col, LVCOLUMN* column) const { return (BOOL)AFX_SEND(LVM_GETCOLUMN, col, column); }
    BOOL SetColumn(int col, const LVCOLUMN* column) { return (BOOL)AFX_SEND(LVM_SETCOLUMN, col, column); }
    int GetColumnWidth(int col) const { return (int)AFX_SEND(LVM_GETCOLUMNWIDTH, col, 0); }
    BOOL SetColumnWidth(int col, int width) {
        // The width travels in the low word. The special autosize values are negative and survive
        // this, as the control reads the word as signed.
        return (BOOL)AFX_SEND(LVM_SETCOLUMNWIDTH, col, MAKELPARAM(width, 0));
    }
    BOOL GetColumnOrderArray(LPINT array, int count = -1) const {
        return (BOOL)AFX_SEND(LVM_GETCOLUMNORDERARRAY, count, array);
    }
    BOOL SetColumnOrderArray(int count, LPINT array) {
        return (BOOL)AFX_SEND(LVM_SETCOLUMNORDERARRAY, count, array);
    }
    // The header is a child window that the list view creates itself, so the handle belongs to the
    // control.
    CHeaderCtrl* GetHeaderCtrl() const { return AfxWndAs<CHeaderCtrl>((HWND)AFX_SEND(LVM_GETHEADER, 0, 0)); }
    DWORD GetExtendedStyle() const { return (DWORD)AFX_SEND(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0); }
    // The mask in wParam is 0, so the given set replaces all extended styles. To add one, combine
    // it with GetExtendedStyle() first.
    DWORD SetExtendedStyle(DWORD styles) { return (DWORD)AFX_SEND(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, styles); }
    // type chooses which of the control's lists is set, such as large icons, small icons or state
    // images. The former list of that type is returned.
    CImageList* SetImageList(CImageList* list, int type) {
        return CImageList::FromHandle(
            (HIMAGELIST)AFX_SEND(LVM_SETIMAGELIST, type, list ? list->m_hImageList : nullptr));
    }
    CImageList* GetImageList(int type) const {
        return CImageList::FromHandle((HIMAGELIST)AFX_SEND(LVM_GETIMAGELIST, type, 0));
    }
    COLORREF GetBkColor() const { return (COLORREF)AFX_SEND(LVM_GETBKCOLOR, 0, 0); }
    BOOL SetBkColor(COLORREF color) { return (BOOL)AFX_SEND(LVM_SETBKCOLOR, 0, color); }
    COLORREF GetTextColor() const { return (COLORREF)AFX_SEND(LVM_GETTEXTCOLOR, 0, 0); }
    BOOL SetTextColor(COLORREF color) { return (BOOL)AFX_SEND(LVM_SETTEXTCOLOR, 0, color); }
    COLORREF GetTextBkColor() const { return (COLORREF)AFX_SEND(LVM_GETTEXTBKCOLOR, 0, 0); }
    BOOL SetTextBkColor(COLORREF color) { return (BOOL)AFX_SEND(LVM_SETTEXTBKCOLOR, 0, color); }
    // The compare function receives the item data of two items, not their indexes, so the data
    // must be set to something comparable first. Its third argument is data.
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
        return (BOOL)AFX_SEND(LVM_SORTITEMS, data, compare);
    }
    int GetHotItem() const { return (int)AFX_SEND(LVM_GETHOTITEM, 0, 0); }
    int SetHotItem(int index) { return (int)AFX_SEND(LVM_SETHOTITEM, index, 0); }
    // Starts editing and returns the temporary edit box. The control destroys that box when
    // editing ends, so the pointer must not be kept.
    CEdit* EditLabel(int index) { return AfxWndAs<CEdit>((HWND)AFX_SEND(LVM_EDITLABEL, index, 0)); }
    CEdit* GetEditControl() const { return AfxWndAs<CEdit>((HWND)AFX_SEND(LVM_GETEDITCONTROL, 0, 0)); }
    int GetStringWidth(LPCSTR text) const { return (int)AFX_SEND(LVM_GETSTRINGWIDTH, 0, text); }
};

// A tree view. Items are named by handles that stay valid until the item is deleted, and a walk
// uses GetChildItem for the first child and GetNextSiblingItem for the rest. Item structures carry
// TVIF_HANDLE so that the control knows which item is meant.
class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    AFX_CONTROL_CREATE(WC_TREEVIEW)
    HTREEITEM InsertItem(LPTVINSERTSTRUCT insert) { return (HTREEITEM)AFX_SEND(TVM_INSERTITEM, 0, insert); }
    // The other text overloads end here with the mask that fits their arguments. parent and after
    // may be the special values TVI_ROOT, TVI_FIRST, TVI_LAST or TVI_SORT instead of real handles.
    HTREEITEM InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                         LPARAM param, HTREEITEM parent, HTREEITEM after) {
        TVINSERTSTRUCT insert{};
        insert.hParent = parent;
        insert.hInsertAfter = after;
        insert.item.mask = mask;
        insert.item.pszText = const_cast<LPSTR>(text);
        insert.item.iImage = image;
        insert.item.iSelectedImage = selectedImage;
        insert.item.state = state;
        insert.item.stateMask = stateMask;
        insert.item.lParam = param;
        return InsertItem(&insert);
    }
    HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
    }
    HTREEITEM InsertItem(LPCSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST) {
        return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0,
                          parent, after);
    }
    // Deletes the item with everything below it, so handles to its descendants become invalid too.
    BOOL DeleteItem(HTREEITEM item) { return (BOOL)AFX_SEND(TVM_DELETEITEM, 0, item); }
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    // code says whether to expand, collapse or toggle. An item without children cannot expand.
    BOOL Expand(HTREEITEM item, UINT code) { return (BOOL)AFX_SEND(TVM_EXPAND, code, item); }
    UINT GetCount() const { return (UINT)AFX_SEND(TVM_GETCOUNT, 0, 0); }
    // All moves through the tree use this message; code names the relation to item. A null result
    // ends a walk. Root, selection, drop target and first visible item do not depend on a starting
    // item, so those callers pass null.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return (HTREEITEM)AFX_SEND(TVM_GETNEXTITEM, code, item);
    }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    // Children or the children flag (an item that will be filled when it expands).
    BOOL ItemHasChildren(HTREEITEM item) const {
        TVITEM tv{};
        tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
        tv.hItem = item;
        // The count is looked at after GetItem has succeeded, so a bad handle gives FALSE.
        return GetItem(&tv) && tv.cChildren != 0;
    }
    BOOL Select(HTREEITEM item, UINT code) { return (BOOL)AFX_SEND(TVM_SELECTITEM, code, item); }
    // Null clears the selection. Selecting also notifies the parent and brings the item into view,
    // whereas SelectDropTarget just highlights the item as a drop target.
    BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
    BOOL GetItem(TVITEM* item) const { return (BOOL)AFX_SEND(TVM_GETITEM, 0, item); }
    BOOL SetItem(TVITEM* item) { return (BOOL)AFX_SEND(TVM_SETITEM, 0, item); }
    CString GetItemText(HTREEITEM handle) const {
        // Starts as an empty string, so a failed request returns empty text. Text beyond 1023
        // characters is cut.
        char buffer[1024] = {};
        TVITEM item{};
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        item.hItem = handle;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        GetItem(&item);
        return buffer;
    }
    BOOL SetItemText(HTREEITEM handle, LPCSTR text) {
        TVITEM item{};
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        item.hItem = handle;
        item.pszText = const_cast<LPSTR>(text);
        return SetItem(&item);
    }
    // A bad handle gives 0, because the structure was zeroed and the result of GetItem is not
    // reported.
    DWORD_PTR GetItemData(HTREEITEM handle) const {
        TVITEM item{};
        item.mask = TVIF_PARAM | TVIF_HANDLE;
        item.hItem = handle;
        GetItem(&item);
        return (DWORD_PTR)item.lParam;
    }
    BOOL SetItemData(HTREEITEM handle, DWORD_PTR data) {
        TVITEM item{};
        item.mask = TVIF_PARAM | TVIF_HANDLE;
        item.hItem = handle;
        item.lParam = (LPARAM)data;
        return SetItem(&item);
    }
    // On failure both outputs become 0, which is also a valid image index, so check the result.
    BOOL GetItemImage(HTREEITEM handle, int& image, int& selectedImage) const {
        TVITEM item{};
        item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
        item.hItem = handle;
        const BOOL ok = GetItem(&item);
        image = item.iImage;
        selectedImage = item.iSelectedImage;
        return ok;
    }
    BOOL SetItemImage(HTREEITEM handle, int image, int selectedImage) {
        TVITEM item{};
        item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
        item.hItem = handle;
        item.iImage = image;
        item.iSelectedImage = selectedImage;
        return SetItem(&item);
    }
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        return (UINT)AFX_SEND(TVM_GETITEMSTATE, item, mask);
    }
    // Goes through the general set message, so TVIF_STATE is needed in the mask, unlike in the
    // list view. Bits outside the state mask keep their value.
    BOOL SetItemState(HTREEITEM handle, UINT state, UINT mask) {
        TVITEM item{};
        item.mask = TVIF_STATE | TVIF_HANDLE;
        item.hItem = handle;
        item.state = state;
        item.stateMask = mask;
        return SetItem(&item);
    }
    // Check boxes are state images as in the list view: image 2 (0x2000) gives TRUE and image 1
    // (0x1000) gives FALSE.
    BOOL GetCheck(HTREEITEM item) const { return ((GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) - 1) != 0; }
    BOOL SetCheck(HTREEITEM item, BOOL check = TRUE) {
        return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
    }
    // The message expects the item's handle in the first bytes of the rectangle and then
    // overwrites them with the result. If the item is not visible it returns FALSE and the
    // rectangle must not be used. textOnly limits the result to the label.
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
        *reinterpret_cast<HTREEITEM*>(rect) = item;
        return (BOOL)AFX_SEND(TVM_GETITEMRECT, textOnly, rect);
    }
    HTREEITEM HitTest(TVHITTESTINFO* info) const { return (HTREEITEM)AFX_SEND(TVM_HITTEST, 0, info); }
    // The point is in client coordinates. Null means that no item was hit, and flags then still
    // tells where the point lies.
    HTREEITEM HitTest(CPoint p, UINT* flags = nullptr) const {
        TVHITTESTINFO info{};
        info.pt = p;
        HTREEITEM item = HitTest(&info);
        if (flags)
            *flags = info.flags;
        return item;
    }
    BOOL EnsureVisible(HTREEITEM item) { return (BOOL)AFX_SEND(TVM_ENSUREVISIBLE, 0, item); }
    BOOL SortChildren(HTREEITEM item) { return (BOOL)AFX_SEND(TVM_SORTCHILDREN, 0, item); }
    // Sorts the children of the parent named in sort. The callback gets the item data of two
    // children, so that data must be set beforehand.
    BOOL SortChildrenCB(LPTVSORTCB sort) { return (BOOL)AFX_SEND(TVM_SORTCHILDRENCB, 0, sort); }
    UINT GetIndent() const { return (UINT)AFX_SEND(TVM_GETINDENT, 0, 0); }
    void SetIndent(UINT indent) { AFX_SEND(TVM_SETINDENT, indent, 0); }
    UINT GetVisibleCount() const { return (UINT)AFX_SEND(TVM_GETVISIBLECOUNT, 0, 0); }
    SHORT GetItemHeight() const { return (SHORT)AFX_SEND(TVM_GETITEMHEIGHT, 0, 0); }
    // Returns the former height. A height of -1 restores the default.
    SHORT SetItemHeight(SHORT height) { return (SHORT)AFX_SEND(TVM_SETITEMHEIGHT, height, 0); }
    COLORREF SetBkColor(COLORREF color) { return (COLORREF)AFX_SEND(TVM_SETBKCOLOR, 0, color); }
    COLORREF SetTextColor(COLORREF color) { return (COLORREF)AFX_SEND(TVM_SETTEXTCOLOR, 0, color); }
    COLORREF SetLineColor(COLORREF color) { return (COLORREF)AFX_SEND(TVM_SETLINECOLOR, 0, color); }
    // type is TVSIL_NORMAL for item images or TVSIL_STATE for state images such as check boxes.
    // The former list is returned, and the tree does not destroy either of them.
    CImageList* SetImageList(CImageList* list, int type) {
        return CImageList::FromHandle(
            (HIMAGELIST)AFX_SEND(TVM_SETIMAGELIST, type, list ? list->m_hImageList : nullptr));
    }
    CImageList* GetImageList(int type) const {
        return CImageList::FromHandle((HIMAGELIST)AFX_SEND(TVM_GETIMAGELIST, type, 0));
    }
    CEdit* EditLabel(HTREEITEM item) { return AfxWndAs<CEdit>((HWND)AFX_SEND(TVM_EDITLABEL, 0, item)); }
    CEdit* GetEditControl() const { return AfxWndAs<CEdit>((HWND)AFX_SEND(TVM_GETEDITCONTROL, 0, 0)); }
};

// A row of tabs. The control draws the tabs and the frame; showing the page that belongs to the
// selected tab is left to the parent.
class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    AFX_CONTROL_CREATE(WC_TABCONTROL)
    int GetItemCount() const { return (int)AFX_SEND(TCM_GETITEMCOUNT, 0, 0); }
    LONG InsertItem(int index, TCITEM* item) { return (LONG)AFX_SEND(TCM_INSERTITEM, index, item); }
    LONG InsertItem(int index, LPCSTR text, int image = -1) {
        TCITEM item{};
        // With a negative image the mask bit stays clear, so the control ignores the -1 stored
        // below and the tab has no image.
        item.mask = TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0u);
        item.pszText = const_cast<LPSTR>(text);
        item.iImage = image;
        return InsertItem(index, &item);
    }
    BOOL DeleteItem(int index) { return (BOOL)AFX_SEND(TCM_DELETEITEM, index, 0); }
    BOOL DeleteAllItems() { return (BOOL)AFX_SEND(TCM_DELETEALLITEMS, 0, 0); }
    BOOL GetItem(int index, TCITEM* item) const { return (BOOL)AFX_SEND(TCM_GETITEM, index, item); }
    BOOL SetItem(int index, TCITEM* item) { return (BOOL)AFX_SEND(TCM_SETITEM, index, item); }
    BOOL GetItemRect(int index, LPRECT rect) const { return (BOOL)AFX_SEND(TCM_GETITEMRECT, index, rect); }
    int GetCurSel() const { return (int)AFX_SEND(TCM_GETCURSEL, 0, 0); }
    // Returns the formerly selected index, or -1. The parent gets no change notification, so the
    // caller must switch the page itself.
    int SetCurSel(int index) { return (int)AFX_SEND(TCM_SETCURSEL, index, 0); }
    int GetCurFocus() const { return (int)AFX_SEND(TCM_GETCURFOCUS, 0, 0); }
    void SetCurFocus(int index) { AFX_SEND(TCM_SETCURFOCUS, index, 0); }
    int HitTest(TCHITTESTINFO* info) const { return (int)AFX_SEND(TCM_HITTEST, 0, info); }
    // Converts between two rectangles in place. With larger TRUE a display area becomes the window
    // size needed around it; with FALSE a window rectangle becomes the area left for the page.
    void AdjustRect(BOOL larger, LPRECT rect) { AFX_SEND(TCM_ADJUSTRECT, larger, rect); }
    CSize SetItemSize(CSize size) {
        // The former width and height come back packed in one value, width in the low word.
        const DWORD old = (DWORD)AFX_SEND(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
        return CSize(LOWORD(old), HIWORD(old));
    }
    void SetPadding(CSize size) { AFX_SEND(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy)); }
    int GetRowCount() const { return (int)AFX_SEND(TCM_GETROWCOUNT, 0, 0); }
    int SetMinTabWidth(int width) { return (int)AFX_SEND(TCM_SETMINTABWIDTH, 0, width); }
    CImageList* SetImageList(CImageList* list) {
        return CImageList::FromHandle(
            (HIMAGELIST)AFX_SEND(TCM_SETIMAGELIST, 0, list ? list->m_hImageList : nullptr));
    }
    CImageList* GetImageList() const {
        return CImageList::FromHandle((HIMAGELIST)AFX_SEND(TCM_GETIMAGELIST, 0, 0));
    }
};

// Four numeric fields for an IPv4 address, held as one DWORD with the first field in the highest
// byte.
class CIPAddressCtrl : public CWnd {
    DECLARE_DYNAMIC(CIPAddressCtrl)
public:
    AFX_CONTROL_CREATE(WC_IPADDRESS)
    BOOL IsBlank() const { return (BOOL)AFX_SEND(IPM_ISBLANK, 0, 0); }
    void ClearAddress() { AFX_SEND(IPM_CLEARADDRESS, 0, 0); }
    // The number of fields that are not blank.
    int GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const {
        DWORD address = 0;
        const int filled = (int)AFX_SEND(IPM_GETADDRESS, 0, &address);
        // A blank field reads as 0, so the count returned is what tells a blank field from a typed
        // zero.
        f0 = (BYTE)FIRST_IPADDRESS(address);
        f1 = (BYTE)SECOND_IPADDRESS(address);
        f2 = (BYTE)THIRD_IPADDRESS(address);
        f3 = (BYTE)FOURTH_IPADDRESS(address);
        return filled;
    }
    int GetAddress(DWORD& address) const { return (int)AFX_SEND(IPM_GETADDRESS, 0, &address); }
    void SetAddress(DWORD address) { AFX_SEND(IPM_SETADDRESS, 0, address); }
    // Packs the first field into the highest byte: 1, 2, 3 and 4 give 0x01020304.
    void SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) { SetAddress(MAKEIPADDRESS(f0, f1, f2, f3)); }
    // Fields count from 0. A value above 3 puts the focus on the first blank field, or on the
    // first one if none is blank.
    void SetFieldFocus(WORD field) { AFX_SEND(IPM_SETFOCUS, field, 0); }
    void SetFieldRange(int field, BYTE lower, BYTE upper) {
        // The lower limit goes into the low byte and the upper into the high byte: 10 and 20 give
        // 0x140A.
        AFX_SEND(IPM_SETRANGE, field, MAKEIPRANGE(lower, upper));
    }
};

// A date and time picker. With the style that allows no date, the user can clear its check box,
// and reading then succeeds without giving a time.
class CDateTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    AFX_CONTROL_CREATE(DATETIMEPICK_CLASS)
    DWORD GetTime(LPSYSTEMTIME time) const { return (DWORD)AFX_SEND(DTM_GETSYSTEMTIME, 0, time); }
    BOOL GetTime(CTime& time) const {
        SYSTEMTIME st{};
        // No date and an error are treated alike: the caller gets FALSE and time keeps its old
        // value.
        if (GetTime(&st) != GDT_VALID)
            return FALSE;
        time = CTime(st);
        return TRUE;
    }
    BOOL GetTime(COleDateTime& time) const {
        SYSTEMTIME st{};
        if (GetTime(&st) != GDT_VALID)
            return FALSE;
        time = st;
        return TRUE;
    }
    BOOL SetTime(LPSYSTEMTIME time) {
        // A null time clears the check box and sets no date, which the control accepts only with
        // the style that allows it.
        return (BOOL)AFX_SEND(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, time);
    }
    BOOL SetTime(const CTime& time) {
        SYSTEMTIME st{};
        // The control is not touched when the conversion fails, since the second call is then
        // skipped.
        return time.GetAsSystemTime(st) && SetTime(&st);
    }
    BOOL SetTime(const COleDateTime& time) {
        SYSTEMTIME st{};
        return time.GetAsSystemTime(st) && SetTime(&st);
    }
    // A null format returns to the default given by the control's style.
    BOOL SetFormat(LPCSTR format) { return (BOOL)AFX_SEND(DTM_SETFORMAT, 0, format); }
    // range must point to two structures, the minimum first. The flags returned tell which of them
    // hold a limit.
    DWORD GetRange(LPSYSTEMTIME range) const { return (DWORD)AFX_SEND(DTM_GETRANGE, 0, range); }
    BOOL SetRange(DWORD flags, LPSYSTEMTIME range) { return (BOOL)AFX_SEND(DTM_SETRANGE, flags, range); }
    COLORREF SetMonthCalColor(int index, COLORREF color) {
        return (COLORREF)AFX_SEND(DTM_SETMCCOLOR, index, color);
    }
};

// Shows short help texts for tools, which are whole windows or rectangles inside one. The control
// finds a tool by its window and id together. FillInfo builds that pair for each member, so
// adding, changing and removing must be called with matching arguments.
class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    virtual BOOL Create(CWnd* parent, DWORD style = 0) {
        // The window is a topmost popup, so tips are not clipped by the parent or hidden behind
        // it. Position and size are left to the control, which sets them when a tip is shown.
        return CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, AfxSafeHwnd(parent), nullptr);
    }
    // A tool for a control (rect null) or for a rectangle of window with an id.
    BOOL AddTool(CWnd* wnd, LPCSTR text = LPSTR_TEXTCALLBACK, LPCRECT rect = nullptr, UINT_PTR id = 0) {
        TOOLINFO info{};
        FillInfo(info, wnd, rect, id);
        info.lpszText = const_cast<LPSTR>(text);
        return (BOOL)AFX_SEND(TTM_ADDTOOL, 0, &info);
    }
    // Loads the text from the string table and then registers the tool as the text form does.
    BOOL AddTool(CWnd* wnd, UINT textId, LPCRECT rect = nullptr, UINT_PTR id = 0) {
        CString text;
        text.LoadString(textId);
        return AddTool(wnd, text, rect, id);
    }
    void DelTool(CWnd* wnd, UINT_PTR id = 0) {
        TOOLINFO info{};
        // No rectangle is passed, so id decides which kind of tool is meant: 0 is the whole
        // window, anything else a rectangle. Rectangle tools therefore need a nonzero id to be
        // found again here, in UpdateTipText and in GetText.
        FillInfo(info, wnd, nullptr, id);
        AFX_SEND(TTM_DELTOOL, 0, &info);
    }
    void UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id = 0) {
        TOOLINFO info{};
        FillInfo(info, wnd, nullptr, id);
        info.lpszText = const_cast<LPSTR>(text);
        AFX_SEND(TTM_UPDATETIPTEXT, 0, &info);
    }
    // Moves the rectangle of an existing tool, for example after the window was laid out again.
    // wnd and id must be those given to AddTool.
    void SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect) {
        TOOLINFO info{};
        FillInfo(info, wnd, rect, id);
        AFX_SEND(TTM_NEWTOOLRECT, 0, &info);
    }
    void Activate(BOOL activate) { AFX_SEND(TTM_ACTIVATE, activate, 0); }
    // Mouse messages of the tools' windows, so that the tip knows when to show.
    void RelayEvent(LPMSG msg) { AFX_SEND(TTM_RELAYEVENT, 0, msg); }
    // Sets all three delays from one number: the initial delay as given, the display time ten
    // times as long and the reshow delay a fifth. 500 gives 500, 5000 and 100 milliseconds.
    void SetDelayTime(UINT delay) { AFX_SEND(TTM_SETDELAYTIME, TTDT_AUTOMATIC, delay); }
    void SetDelayTime(DWORD which, int delay) { AFX_SEND(TTM_SETDELAYTIME, which, delay); }
    int GetDelayTime(DWORD which) const { return (int)AFX_SEND(TTM_GETDELAYTIME, which, 0); }
    // Text wider than this is broken into lines, and setting any width also makes line breaks in
    // the text count. -1 removes the limit. The former width is returned.
    int SetMaxTipWidth(int width) { return (int)AFX_SEND(TTM_SETMAXTIPWIDTH, 0, width); }
    void SetTipBkColor(COLORREF color) { AFX_SEND(TTM_SETTIPBKCOLOR, color, 0); }
    void SetTipTextColor(COLORREF color) { AFX_SEND(TTM_SETTIPTEXTCOLOR, color, 0); }
    int GetToolCount() const { return (int)AFX_SEND(TTM_GETTOOLCOUNT, 0, 0); }
    // The title above the text, with a standard icon (TTI_NONE, TTI_INFO, TTI_WARNING, TTI_ERROR).
    BOOL SetTitle(UINT icon, LPCSTR title) { return (BOOL)AFX_SEND(TTM_SETTITLE, icon, title); }
    void Pop() { AFX_SEND(TTM_POP, 0, 0); }
    void Update() { AFX_SEND(TTM_UPDATE, 0, 0); }
    // The text of a tool (at most 1023 bytes).
    void GetText(CString& text, CWnd* wnd, UINT_PTR id = 0) const {
        // Starts empty, so a tool that is not found gives an empty text.
        char buffer[1024] = "";
        TOOLINFO info{};
        FillInfo(info, wnd, nullptr, id);
        info.lpszText = buffer;
        AFX_SEND(TTM_GETTEXT, sizeof buffer, &info);
        text = buffer;
    }

private:
    void FillInfo(TOOLINFO& info, CWnd* wnd, LPCRECT rect, UINT_PTR id) const {
        info.cbSize = sizeof info;
        info.hwnd = AfxSafeHwnd(wnd);
        // A whole-window tool is identified by the window's own handle. A rectangle, a nonzero id
        // or a null window takes the other branch, where id is used as it stands.
        if (!rect && id == 0 && wnd) {
            // With TTF_SUBCLASS the control watches the tool window's mouse messages itself, so
            // RelayEvent is not needed for tools added here.
            info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            // The parent is the owner of the tool, or the window itself if it has none. It is part
            // of the key, so a window given another parent after AddTool would no longer match.
            info.hwnd = ::GetParent(wnd->m_hWnd) ? ::GetParent(wnd->m_hWnd) : wnd->m_hWnd;
            info.uId = reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
        } else {
            info.uFlags = TTF_SUBCLASS;
            info.uId = id;
            if (rect)
                info.rect = *rect;
        }
    }
};

#undef AFX_SEND
