// The editable shape base of the OSD position editors and the alignment tool window of the TV-wall
// screen.
#pragma once

#include "ui/toolkit.h"

#include <vector>

// Base of the editable shapes: common attributes, two corner points, a hit region made once from
// them, and editing hooks that do nothing here.
class CUnit : public CObject {
    DECLARE_SERIAL(CUnit)
public:
    CUnit();
    CUnit(const CUnit& other);
    CUnit& operator=(const CUnit& other);
    ~CUnit() override;

    virtual void OnBigEditorMove(CDC* dc, CWnd* editor, int x, int y) {}
    virtual void OnEditorMove(CDC* dc, CWnd* editor, int x, int y) {}
    virtual void DrawTracking(CDC* dc, int x, int y) {}
    virtual void OnBigEditorPress(CDC* dc, CWnd* editor, int x, int y) {}
    virtual void OnEditorPress(CDC* dc, CWnd* editor, int x, int y) {}
    virtual BOOL HitTest(int x, int y);
    virtual CRgn* GetRgn();
    virtual void SetDefault();
    virtual void Draw(CDC* dc) {}

    // Sets the DC's brush origin to the logical origin in device units, modulo 8.
    static void AlignBrushOrigin(CDC* dc, CBrush* brush);

    int m_nType = 0;
    int m_nLineWidth = 2;
    int m_bVisible = 1;
    int m_nDrawMode = R2_COPYPEN;
    int m_nStyle = 0;
    int m_nStyle2 = 0;
    COLORREF m_crColor = RGB(255, 255, 255);
    CPoint m_ptStart{0, 0};
    CPoint m_ptEnd{0, 0};
    CPoint m_ptTrack[2];
    CRgn* m_Rgn = nullptr;
    int m_nHandle = 0;
    CArray<CPoint, CPoint> m_arrPoints;
    CPoint m_ptAnchor;
    BOOL m_bSelected = FALSE;
    int m_nScale = 1;
    CRect m_rcLimit;
    int m_nEditState[2] = {};
    BOOL m_bOption = FALSE;
};

// Commands of the alignment tool (8006 and 8011 are separators).
enum : UINT {
    ID_ALIGN_LEFT = 8002,
    ID_ALIGN_RIGHT = 8003,
    ID_ALIGN_TOP = 8004,
    ID_ALIGN_BOTTOM = 8005,
    ID_ALIGN_CENTER_VERT = 8007,
    ID_ALIGN_CENTER_HORZ = 8008,
    ID_ALIGN_SPREAD_ACROSS = 8009,
    ID_ALIGN_SPREAD_DOWN = 8010,
    ID_ALIGN_SAME_WIDTH = 8012,
    ID_ALIGN_SAME_HEIGHT = 8013,
    ID_ALIGN_SAME_SIZE = 8014,
};
inline constexpr UINT kAlignCommands[13] = {8002, 8003, 8004, 8005, 0,    8007, 8008,
                                            8009, 8010, 0,    8012, 8013, 8014};
// The buttons a selection of `selected` windows enables (the TV-wall screen's rule), pure.
std::vector<UINT> AlignButtonsFor(int selected);

// A tool window with one tool bar of eleven alignment buttons; every button press goes to the parent
// as WM_COMMAND with the command id.
class CAlignCtrl : public CWnd {
    DECLARE_DYNAMIC(CAlignCtrl)
public:
    void EnableButton(UINT id, BOOL enable);
    void DisableAllButtons();
    BOOL IsButtonEnabled(UINT id) const;
    CToolBar& ToolBar() { return m_wndToolBar; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnAlign(UINT id);
    DECLARE_MESSAGE_MAP()

    int m_nButtons = 13;
    CImageList m_imlNormal;
    CImageList m_imlDisabled;
    CToolBar m_wndToolBar;
};
