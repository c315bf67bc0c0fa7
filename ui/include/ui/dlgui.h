// The skinned dialog base: a three-piece caption strip from the skin set with a white title, the
// small icon, a dark border and its own close, maximise and minimise buttons. It keeps its own
// record of the window state and blocks dragging (and, here, double clicks) while the screen is
// locked.
#pragma once

#include "ui/caption.h"

// 0 normal, 1 minimised, 2 maximised; restoring from 1 returns to the state before minimising.
struct DlgWindowState {
    int state = 0;
    int before = 0;
};
// The system command a press on a caption button sends (0 for none), with the state updated.
UINT DlgButtonCommand(UINT hit, DlgWindowState* s);
// The system command a caption double click sends (0 for none), with the state updated.
UINT DlgDoubleClickCommand(DlgWindowState* s, BOOL maxBox, BOOL minBox);

class CDlgUI : public CDialog {
public:
    explicit CDlgUI(UINT templateId, CWnd* parent = nullptr);

    // Repaints the minimise and maximise buttons in their present, not hovered, look.
    void DrawCaptionButtons();

    HICON m_hCaptionIcon = nullptr;
    // Set before creation for a frame that shows only the buttons of its own boxes, asks Windows for
    // the window state, is not centred, ignores the screen lock and has no top border strip
    // (BoxCaptionLayout and its companions). Off, the operator program's frame.
    BOOL m_bBoxFrame = FALSE;
    int WindowState() const { return m_state.state; }
    const CaptionLayout& Layout() const { return m_layout; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnNcPaint();
    afx_msg BOOL OnNcActivate(BOOL active);
    afx_msg LRESULT OnNcHitTest(CPoint p);
    afx_msg void OnNcLButtonDown(UINT hit, CPoint p);
    afx_msg void OnNcLButtonUp(UINT hit, CPoint p);
    afx_msg void OnNcLButtonDblClk(UINT hit, CPoint p);
    afx_msg void OnNcMouseMove(UINT hit, CPoint p);
    DECLARE_MESSAGE_MAP()

    void DrawCaption(CDC* dc);
    void DrawBorder(CDC* dc);
    void ComputeLayout();
    CPoint ToWindow(CPoint screen) const;

    BOOL m_bThickFrame = FALSE;
    BOOL m_bMaxBox = FALSE;
    BOOL m_bMinBox = FALSE;
    BOOL m_bCaption = FALSE;
    BOOL m_bBorder = FALSE;
    BOOL m_bSysMenu = FALSE;
    BOOL m_bActive = FALSE;
    CaptionLayout m_layout;
    CSize m_buttonSize;
    COLORREF m_borderColour = RGB(0x06, 0x07, 0x0B);
    DlgWindowState m_state;

private:
    // The box frame shows the restore form while maximised, and while minimised when iconicRestores.
    HBITMAP MaxPicture(BOOL hover, BOOL iconicRestores = FALSE) const;
    HBITMAP MinPicture(BOOL hover) const;
};
