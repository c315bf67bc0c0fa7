// The edit field with its own hint tooltip (shown when the field is clicked and from then on when
// the mouse rests on it; the field refuses the right button and Ctrl+V), and the helper through
// which a custom-drawn control has its parent paint the background under it.
#pragma once

#include "ui/small.h"

// Asks the parent to draw its background for a child (wParam the child's device context, lParam
// the child); a parent that supports transparent children answers non-zero.
#define WM_TRANSPARENT_BACKGROUND 0x07FD
// Asks a marked child to repaint itself completely; a child that did answers 1.
#define WM_TRANSPARENT_REFRESH 0x1095
// The window property that marks a transparent control (its value is the control's handle).
inline constexpr char kTransparentTag[] = "###tranparentctrl_tag###";

class CToolTipEdit : public CEdit {
public:
    static constexpr DWORD kTipStyle = WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX;
    static constexpr DWORD kBalloonStyle = kTipStyle | TTS_BALLOON;

    // The hint; the style takes effect for a tooltip created later, the text from the next click.
    void SetTipText(LPCSTR text, BOOL balloon = FALSE);
    BOOL PreTranslateMessage(MSG* msg) override;
    CToolTipCtrl& GetToolTip() { return m_tip; }
    DWORD GetTipStyle() const { return m_dwTipStyle; }
    const CString& GetTipText() const { return m_strTip; }

protected:
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnKillFocus(CWnd* newWnd);
    DECLARE_MESSAGE_MAP()

    CToolTipCtrl m_tip;
    CString m_strTip;
    DWORD m_dwTipStyle = kTipStyle;
};

class CTransparentHelper {
public:
    CTransparentHelper() = default;
    virtual ~CTransparentHelper() = default;
    virtual int OnTransparentHook(UINT message, WPARAM wParam, LPARAM lParam) { return 0; }

    // Keeps the window and marks it (a mark already there stays as it is).
    BOOL Attach(HWND hwnd);
    BOOL IsAttached() const { return m_hWnd != nullptr; }
    // Has the parent draw its background into the child's context: the background request first,
    // the parent's background erase (drawn where the child lies in the parent) when the parent does
    // not answer it. The answer used.
    LRESULT DrawParentBackground(HDC dc, HWND hwnd);

    HWND m_hWnd = nullptr;
};

// Removes the mark; FALSE when the window had none.
BOOL RemoveTransparentTag(HWND hwnd);
// Copies the window's part of a picture of its parent's client area to the origin of dst.
void CopyParentBackground(HDC src, HDC dst, HWND hwnd);
// Asks every visible marked child to repaint itself and invalidates those that do not answer 1.
void RefreshTransparentChildren(HWND parent);
