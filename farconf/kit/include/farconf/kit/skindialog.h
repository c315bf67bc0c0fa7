// The pop-up dialog base of the remote configuration windows: a dark caption band with a white bold
// title, a three-line border, rounded top corners and a close button in three looks, all drawn
// through the non-client messages of an ordinary modal-frame dialog.
#pragma once

#include "platform/mfc/mfc.h"
#include "ui/toolkit.h"

namespace farconf {

// Texts of the library's own string table (the resource module of the session).
CString FcString(UINT id);

class CSkinDialog : public CDialog {
public:
    CSkinDialog(UINT templateId, CWnd* parent = nullptr);
    ~CSkinDialog() override;

    // Sets the window text and the title the frame draws.
    virtual void SetTitle(LPCSTR text);
    const CString& Title() const { return m_strTitle; }
    CRect CloseRect() const { return m_rcClose; }
    CRect CaptionRect() const { return m_rcCaption; }
    // Modal to the window it was opened from: the given parent, else the active window.
    INT_PTR DoModal() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void DrawFrame();
    void DrawCloseButton(CDC* dc, int state);
    void ApplyWindowRegion();
    CPoint ToWindow(CPoint screen) const;

    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg BOOL OnNcActivate(BOOL active);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg LRESULT OnNcHitTest(CPoint p);
    afx_msg void OnNcLButtonDown(UINT hit, CPoint p);
    afx_msg void OnNcLButtonUp(UINT hit, CPoint p);
    afx_msg void OnNcMouseMove(UINT hit, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

    CBrush m_brCaption;
    HBITMAP m_hbmpCloseNormal = nullptr;
    HBITMAP m_hbmpCloseHover = nullptr;
    HBITMAP m_hbmpClosePressed = nullptr;
    CRect m_rcClose;
    CRect m_rcCaption;
    CString m_strTitle;
    BOOL m_bCloseButton = TRUE;
    int m_nCaptionHeight = 0;
    BOOL m_bCaptionBrushPending = TRUE;
};

// Moves a top-level window, keeping its size, as little as it takes to lie within the work area of
// its monitor (its top-left corner when it is larger).
void KeepInWorkArea(CWnd& window);

// A plain pop-up of the library: grey background, labels on it, Enter, Escape and Alt+F4 swallowed.
class CGreyDialog : public CDialog {
public:
    explicit CGreyDialog(UINT templateId, CWnd* parent = nullptr);
    // A pop-up: modal to the given parent, else the active window, and opened centred on it.
    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    CBrush m_brush;
};

// A drop list of a dialog reached by its id (messages to the control, no class of its own).
struct DlgCombo {
    CWnd* dialog;
    UINT id;
    LRESULT Send(UINT message, WPARAM w, LPARAM l) const {
        return dialog->SendDlgItemMessage(id, message, w, l);
    }
    int Add(LPCSTR text, DWORD_PTR data = 0) const {
        const int entry = static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
        if (entry >= 0)
            Send(CB_SETITEMDATA, entry, static_cast<LPARAM>(data));
        return entry;
    }
    int Insert(int at, LPCSTR text, DWORD_PTR data) const {
        const int entry = static_cast<int>(Send(CB_INSERTSTRING, at, reinterpret_cast<LPARAM>(text)));
        if (entry >= 0)
            Send(CB_SETITEMDATA, entry, static_cast<LPARAM>(data));
        return entry;
    }
    void Delete(int entry) const { Send(CB_DELETESTRING, entry, 0); }
    int Count() const { return static_cast<int>(Send(CB_GETCOUNT, 0, 0)); }
    int Selection() const { return static_cast<int>(Send(CB_GETCURSEL, 0, 0)); }
    void Select(int entry) const { Send(CB_SETCURSEL, entry, 0); }
    DWORD_PTR Data(int entry) const { return static_cast<DWORD_PTR>(Send(CB_GETITEMDATA, entry, 0)); }
    // Selects the entry whose data is `data`; false (selection kept) when none has it.
    bool SelectData(DWORD_PTR data) const {
        for (int i = 0; i < Count(); ++i)
            if (Data(i) == data) {
                Select(i);
                return true;
            }
        return false;
    }
};

// Limits an edit of a dialog to `chars` characters.
inline void LimitEdit(CWnd* dialog, UINT id, int chars) {
    dialog->SendDlgItemMessage(id, EM_LIMITTEXT, chars, 0);
}

// The day copy lists under a week grid: `from` the seven day names (Sunday first), `to` the whole
// week and then the seven days; both on their first entry.
void FillDayCopyLists(CWnd* dialog, UINT from, UINT to);

// A spin of a dialog over its number edit `buddy`, ranging 0..upper.
inline void SetUpSpin(CSpinButtonCtrl& spin, CWnd* dialog, UINT id, CWnd* buddy, int upper) {
    spin.SubclassDlgItem(id, dialog);
    // A template's spin that took its buddy when it was made has already narrowed it to make room
    // for itself; setting the same buddy again would narrow it once more, below two digits.
    if (reinterpret_cast<HWND>(spin.SendMessage(UDM_GETBUDDY)) != buddy->GetSafeHwnd())
        spin.SetBuddy(buddy);
    spin.SetRange32(0, upper);
}

// Enter, Escape and Alt+F4: the keys the library's pages and pop-ups swallow, so that they end only
// through their buttons.
inline bool IsSwallowedKey(const MSG* msg) {
    return (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) ||
           (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4);
}

} // namespace farconf
