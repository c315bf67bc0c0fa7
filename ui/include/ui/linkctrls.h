// Two small self-painting controls: the hover bitmap button of the e-map panels and the static
// text that behaves as a hyperlink.
#pragma once

#include "ui/toolkit.h"

class CHoverButton : public CBitmapButton {
    DECLARE_DYNAMIC(CHoverButton)
public:
    ~CHoverButton() override;
    int LoadStateBitmaps(UINT normal, UINT hover, UINT pressed);
    void SetTipText(LPCSTR text, BOOL activate = TRUE);
    void SetTipTextEx(UINT id, BOOL activate = TRUE);
    void SetCaption(LPCSTR text);
    void SetHoverCursor(UINT id);
    BOOL IsHovering() const { return m_bHover; }
    COLORREF CaptionColour() const { return m_captionColour; }
    // The picture a state shows: pressed, hover or normal, falling back to normal when missing.
    HBITMAP ImageFor(BOOL selected) const;

    void DrawItem(LPDRAWITEMSTRUCT draw) override;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnMouseHover(UINT flags, CPoint p);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    DECLARE_MESSAGE_MAP()

    BYTE m_bHover = FALSE;
    BYTE m_bTracking = FALSE;
    CBitmap m_normal, m_pressed, m_hover;
    CToolTipCtrl m_tip;
    CString m_caption;
    COLORREF m_captionColour = RGB(100, 100, 100);
    HCURSOR m_hCursor = nullptr;
};

// Whether an address may be opened from a link: http, https and mailto only. Anything else (a
// program, a file, another scheme) could start something the link's author did not mean.
bool IsOpenableLink(LPCSTR address);
// The reason shown when a link cannot be opened, for a shell result code.
CString OpenErrorText(int code);

class CLinkStatic : public CStatic {
public:
    ~CLinkStatic() override;
    void SetLinkAddress(LPCSTR link);
    CString GetLinkAddress() const { return m_link; }
    void SetLinkColors(COLORREF link, COLORREF visited, COLORREF hover);
    COLORREF GetNormalColor() const { return m_crLink; }
    COLORREF GetVisitedColor() const { return m_crVisited; }
    COLORREF GetHoverColor() const { return m_crHover; }
    void MarkVisited(BOOL visited);
    BOOL IsVisited() const { return m_bVisited; }
    void SetHandCursor(HCURSOR cursor);
    HCURSOR GetHandCursor() const { return m_hCursor; }
    void SetUnderlineMode(int mode);
    int GetUnderlineMode() const { return m_nUnderline; }
    void SetFitText(BOOL fit);
    BOOL GetFitText() const { return m_bFitText; }
    BOOL IsOver() const { return m_bOver; }
    BOOL DestroyWindow() override;

    // Opens the address through the process layer (an argument vector, no shell); above 32 on
    // success, else a shell error code (SE_ERR_ACCESSDENIED for an address that is not a web or
    // mail address).
    static int OpenLink(LPCSTR address, int show);
    // The colour the text has now.
    COLORREF TextColour() const;

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    virtual void ShowOpenError(int code);
    void FitWindowToText();

    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnClicked();
    DECLARE_MESSAGE_MAP()

    COLORREF m_crLink = RGB(0, 0, 238);
    COLORREF m_crVisited = RGB(85, 26, 139);
    COLORREF m_crHover = RGB(255, 0, 0);
    BOOL m_bOver = FALSE;
    BOOL m_bVisited = FALSE;
    int m_nUnderline = -1;
    BOOL m_bFitText = TRUE;
    CString m_link;
    CFont m_underlineFont;
    CFont m_plainFont;
    HCURSOR m_hCursor = nullptr;
    CToolTipCtrl m_tip;
    UINT m_nTimer = 100;
};
