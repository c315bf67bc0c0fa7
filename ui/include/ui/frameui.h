// The skinned frame base of every working frame: a skinned caption with a centred white title, a
// dark border and menu-bar background, closing by hiding, the picture set of its own tab, and
// docking back into the tab control when its caption is dropped on the empty part of the tab row.
#pragma once

#include "ui/caption.h"
#include "ui/menus/skinmenu.h"

class CVykTabCtrl;

// Commands the product does not offer, taken out of every frame menu; the main frame keeps the last,
// its View menu's TV-wall item, through which a closed TV-wall tab comes back.
inline constexpr UINT kRemovedFrameCommands[] = {32879, 32880, 32881, 32816};
inline constexpr UINT kTvWallFrameCommand = 32816;
// Removes those commands from every submenu of the menu (each scanned from its last item).
void RemoveFrameCommands(HMENU menu, bool keepTvWall = false);
// The frames' caption height: the caption and frame metrics before system version 6, the caption
// metric and 4 pixels from version 6 on.
int FrameCaptionHeight(DWORD majorVersion);
// The system's major version.
DWORD SystemMajorVersion();

class CFrameUI : public CFrameWnd {
    DECLARE_DYNCREATE(CFrameUI)
public:
    CFrameUI();
    ~CFrameUI() override;

    virtual void SetTabBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP selected);
    virtual void DrawTabFace(CDC* dc, CRect rect, BOOL selected, BOOL hover);
    virtual BOOL LoadFrameMenu(UINT menuId);

    void ShowCaptionAndMenu(BOOL show);
    void SetTabCtrl(CVykTabCtrl* tabs) { m_pTabCtrl = tabs; }
    CVykTabCtrl* GetTabCtrl() const { return m_pTabCtrl; }
    BOOL IsMainWindow() const;

    BOOL m_bFloating = TRUE;
    BOOL m_bMenuShown = TRUE;
    const CaptionLayout& Layout() const { return m_layout; }
    const CSkinMenu& SkinMenu() const { return m_skinMenu; }
    CaptionStyle Style() const;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnNcPaint();
    afx_msg BOOL OnNcActivate(BOOL active);
    afx_msg LRESULT OnNcHitTest(CPoint p);
    afx_msg void OnNcLButtonDown(UINT hit, CPoint p);
    afx_msg void OnNcLButtonUp(UINT hit, CPoint p);
    afx_msg void OnNcLButtonDblClk(UINT hit, CPoint p);
    afx_msg void OnNcMouseMove(UINT hit, CPoint p);
    afx_msg void OnClose();
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT draw);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    void PaintNonClient(CDC* dc);
    void DrawFrame(CDC* dc);
    void DrawBorder(CDC* dc);
    void DrawMenuBarBack(CDC* dc);
    void ComputeLayout();
    CPoint ToWindow(CPoint screen) const;
    HBITMAP MaxPicture(BOOL hover) const;
    HBITMAP MinPicture(BOOL hover) const;

    CSkinMenu m_skinMenu; // draws the frame's menu while it is shown
    HICON m_hAppIcon = nullptr;
    CVykTabCtrl* m_pTabCtrl = nullptr;
    BOOL m_bThickFrame = FALSE;
    BOOL m_bMaxBox = FALSE;
    BOOL m_bMinBox = FALSE;
    BOOL m_bCaption = FALSE;
    BOOL m_bBorder = FALSE;
    BOOL m_bActive = FALSE;
    BOOL m_bCaptionPressed = FALSE;
    CaptionLayout m_layout;
    HBITMAP m_tabNormal = nullptr;
    HBITMAP m_tabHover = nullptr;
    HBITMAP m_tabSelected = nullptr;
    COLORREF m_borderColour = RGB(0x06, 0x07, 0x0B);
    BOOL m_bSavedBorder = FALSE;
    BOOL m_bSavedCaption = FALSE;
    CMenu m_frameMenu;
    CSize m_buttonSize;
    BOOL m_bMaxDisabled = FALSE;
    BOOL m_bMinDisabled = FALSE;
    BOOL m_bTvWallItem = FALSE; // the menu keeps the TV-wall item (the main frame's)
};
