// The owner-drawn push button of the skinned windows: skin bitmaps per state with transparency
// masks, a caption, flat or 3-D borders, a hover highlight that follows the mouse, a tooltip, and
// check-box, drop-menu and link modes. CButtonPlayback reports its mouse events to the parent with
// posted messages; CButtonPTZ behaves as CButtonST.
#pragma once

#include "ui/toolkit.h"

// Messages CButtonPlayback posts to its parent (wParam: the control id).
enum : UINT { WM_PLAYBTN_DOWN = 0x048C, WM_PLAYBTN_UP = 0x0491, WM_PLAYBTN_CLICK = 0x23E1 };

// Colour helpers, pure.
COLORREF ShiftColor(COLORREF colour, int shade); // every channel by the same amount, clamped as a whole
COLORREF GrayColor(COLORREF colour);             // 0.299 R + 0.587 G + 0.114 B
COLORREF DarkerColor(COLORREF colour);           // each channel less a quarter

// Where a tooltip of a text of `text` size goes in placement mode 1: its bottom on the cursor, its
// left on the cursor unless it would pass the screen's right edge.
CRect TooltipAboveCursor(CPoint cursor, CSize text, int screenWidth);

// Where an image of `image` size sits in an item of `item` size (alignment 0..3, origin 0, 0).
CPoint ImagePosition(int align, CSize item, int clientRight, CSize image, BOOL hasCaption);

class CButtonST : public CButton {
    DECLARE_DYNCREATE(CButtonST)
public:
    CButtonST();
    ~CButtonST() override;

    enum {
        BTNST_COLOR_BK_IN,
        BTNST_COLOR_FG_IN,
        BTNST_COLOR_BK_OUT,
        BTNST_COLOR_FG_OUT,
        BTNST_COLOR_BK_FOCUS,
        BTNST_COLOR_FG_FOCUS,
        BTNST_MAX_COLORS
    };
    // The out bitmap may be one of these: a gray or a 25 % darker copy of the in bitmap.
    static HBITMAP GrayOut() { return reinterpret_cast<HBITMAP>(static_cast<intptr_t>(-2)); }
    static HBITMAP DarkerOut() { return reinterpret_cast<HBITMAP>(static_cast<intptr_t>(-3)); }

    DWORD SetBitmapIds(int in, COLORREF inKey, int out, COLORREF outKey, int pressed = 0,
                       COLORREF pressedKey = 0);
    DWORD SetBitmapHandles(HBITMAP in, COLORREF inKey, HBITMAP out = nullptr, COLORREF outKey = 0,
                           HBITMAP pressed = nullptr, COLORREF pressedKey = 0);
    // The out icon may be GrayOutIcon() or DarkerOutIcon(); sizes of 0 take the icon's own size.
    static HICON GrayOutIcon() { return reinterpret_cast<HICON>(static_cast<intptr_t>(-2)); }
    static HICON DarkerOutIcon() { return reinterpret_cast<HICON>(static_cast<intptr_t>(-3)); }
    DWORD SetIconIds(int in, int inWidth, int inHeight, int out, int outWidth, int outHeight);
    DWORD SetIconIds(int in, int out) { return SetIconIds(in, 0, 0, out, 0, 0); }
    DWORD SetIconHandles(HICON in, HICON out = nullptr);
    DWORD CaptureBackground(CDC* dc);
    void SetTooltipPos(int mode) { m_nTooltipPos = mode; }
    // which 0: played when the hover begins, else on click. Module 0: the sound is a file name
    // (copied); otherwise a "WAVE" resource name of that module (kept as passed). Null clears it.
    DWORD SetStateSound(LPCSTR sound, HMODULE module = nullptr, BOOL which = FALSE, BOOL async = TRUE);
    CToolTipCtrl& ToolTip() { return m_ToolTip; }
    void ReleaseImages(BOOL destroy);
    DWORD SetFlatStyle(BOOL flat, BOOL repaint = TRUE);
    DWORD SetImageAlign(BYTE align, BOOL repaint = TRUE);
    DWORD SetPushOffsetStyle(int style, BOOL repaint = TRUE);
    DWORD SetDrawBorder(BOOL draw, BOOL repaint = TRUE);
    DWORD SetFlatFocusRect(BOOL draw, BOOL repaint = TRUE);
    DWORD SetStateColor(int index, COLORREF colour, BOOL repaint = TRUE);
    DWORD GetStateColor(int index, COLORREF* colour) const;
    DWORD ShiftStateColor(int index, int shade, BOOL repaint = TRUE);
    DWORD ResetStateColors(BOOL repaint = TRUE);
    DWORD SetTransparentBk(BOOL repaint = TRUE);
    DWORD FitToImage();
    DWORD SetHoverCursor(int cursorId, BOOL repaint = TRUE);
    void SetHoverWhenInactive(BOOL hover) { m_bHoverWhenInactive = hover; }
    DWORD SetChecked(BOOL check, BOOL repaint = TRUE);
    BOOL IsChecked() const { return m_nCheck; }
    BOOL IsDefaultButton() const { return m_bIsDefault; }
    BOOL IsHovered() const { return m_bHovered; }
    void SetTipText(LPCSTR text, BOOL activate = TRUE);
    void SetTipTextId(int id, BOOL activate = TRUE);
    void ActivateTip(BOOL activate);
    void UseBalloonTip() { m_dwToolStyle |= 0x40; }
    DWORD SetDropMenu(int menuId, CWnd* owner, BOOL repaint = TRUE);
    DWORD SetDropMenuNotify(HWND wnd, UINT message, LPARAM lParam);
    void SetLinkTarget(LPCSTR target);
    LPCSTR GetLinkTarget() const { return m_szURL; }

    void DrawItem(LPDRAWITEMSTRUCT draw) override;

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    virtual void PaintBackground(CDC* dc, CRect* rect);
    virtual void PaintBorder(CDC* dc, CRect* rect);
    virtual void PaintIcon(CDC* dc, BOOL hasCaption, const CRect& item, const CRect& caption, BOOL pressed,
                           BOOL disabled);
    virtual void PaintBitmap(CDC* dc, BOOL hasCaption, const CRect& item, const CRect& caption, BOOL pressed,
                             BOOL disabled);
    virtual void PaintCaption(CDC* dc, const CString& text, const CRect& item, CRect caption, BOOL pressed,
                              BOOL disabled);

    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnMouseLeave();
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnCancelMode();
    afx_msg void OnEnable(BOOL enable);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnSysColorChange();
    afx_msg UINT OnGetDlgCode();
    afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg BOOL OnClicked();
    DECLARE_MESSAGE_MAP()

    void CancelHover();
    void DropBackground();
    void PlaceTooltipAboveCursor();
    void Repaint(BOOL repaint) {
        if (repaint && m_hWnd)
            Invalidate();
    }

    struct IconRecord {
        HICON icon = nullptr;
        int width = 0; // twice the hot spot
        int height = 0;
    };
    struct SoundRecord {
        char name[260] = {};
        LPCSTR sound = nullptr; // name (a file) or the caller's resource name
        HMODULE module = nullptr;
        DWORD flags = 0;
    };
    void PlayStateSound(int which);
    struct BitmapRecord {
        HBITMAP bitmap = nullptr;
        int width = 0;
        int height = 0;
        HBITMAP mask = nullptr;
    };

    CPoint m_pressedOffset{1, 1};
    BOOL m_bIsFlat = TRUE;
    BOOL m_bHovered = FALSE;
    BOOL m_bTransparent = FALSE;
    BOOL m_bIsPressed = FALSE;
    BOOL m_bIsFocused = FALSE;
    BOOL m_bIsDisabled = FALSE;
    BOOL m_bIsDefault = FALSE;
    BOOL m_bIsCheckBox = FALSE;
    BYTE m_byAlign = 0;
    BOOL m_bDrawBorder = TRUE;
    BOOL m_bDrawFlatFocus = FALSE;
    COLORREF m_crColors[BTNST_MAX_COLORS] = {};
    HWND m_hParentWndMenu = nullptr;
    BOOL m_bMenuDisplayed = FALSE;
    HMENU m_hMenu = nullptr;
    HCURSOR m_hCursor = nullptr;
    CToolTipCtrl m_ToolTip;
    CDC m_dcBk;
    CBitmap m_bmpBk;
    CBitmap* m_pbmpOldBk = nullptr;
    BOOL m_bHoverWhenInactive = TRUE;
    BOOL m_nCheck = FALSE;
    DWORD m_dwToolStyle = 0;
    char m_szURL[260] = {};
    IconRecord m_csIcons[2];
    BitmapRecord m_csBitmaps[3];
    HWND m_hMenuNotify = nullptr;
    UINT m_nMenuNotifyMessage = 0;
    LPARAM m_lMenuNotifyParam = 0;
    SoundRecord m_csSounds[2]; // hover, click
    int m_nTooltipPos = 0;     // 0 system placement, 1 above the cursor
    int m_nScreenWidth = 0;
};

class CButtonPlayback : public CButtonST {
    DECLARE_DYNAMIC(CButtonPlayback)
protected:
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg BOOL OnClicked();
    DECLARE_MESSAGE_MAP()
};

class CButtonPTZ : public CButtonST {
    DECLARE_DYNAMIC(CButtonPTZ)
};
