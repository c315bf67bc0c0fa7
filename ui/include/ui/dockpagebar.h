// The docking page bar: a sizing bar holding several page windows, one shown at a time. With more
// than one page it draws a strip of tabs along its bottom (a click shows a page, dragging a tab over
// another swaps them); docked, it carries a 16-pixel caption with the active page's title and a
// close button, and can be folded into the frame's auto-hide bar of its edge (the pin button, shown
// where the frame has such a bar).
#pragma once

#include "ui/menus/autohide.h"
#include "ui/sizingbar.h"

#include <functional>
#include <vector>

// A caption button: a 13 by 13 square at its origin (window coordinates).
class CDockItemBase {
public:
    virtual ~CDockItemBase() = default;
    virtual CRect GetRect() const { return CRect(m_ptOrg, CSize(13, 13)); }
    virtual void Paint(CDC* dc, BOOL active);
    void Move(int x, int y) { m_ptOrg = CPoint(x, y); }

    BOOL m_bPushed = FALSE;
    BOOL m_bRaised = FALSE;
    CPoint m_ptOrg;
};

class CDockCloseButton : public CDockItemBase {
public:
    void Paint(CDC* dc, BOOL active) override;
};

class CDockPinButton : public CDockItemBase {
public:
    void Paint(CDC* dc, BOOL active) override;
    BOOL m_bHorzPin = FALSE;
};

// One page: its window (not owned), tab text, icon, natural tab width and tab rectangle.
class CDockPageItem {
public:
    void Draw(CDC* dc, BOOL active);

    CWnd* m_pWnd = nullptr;
    CString m_strText;
    HICON m_hIcon = nullptr;
    int m_nWidth = 0;
    CRect m_rect;
};

// The control ids of a frame's auto-hide bars, one per edge.
enum : UINT {
    AFX_IDW_AUTOHIDE_TOP = 59435,
    AFX_IDW_AUTOHIDE_BOTTOM = 59436,
    AFX_IDW_AUTOHIDE_LEFT = 59437,
    AFX_IDW_AUTOHIDE_RIGHT = 59438
};

// Non-client hit codes of the bar.
enum : UINT { HT_DOCK_CLOSE = 20, HT_DOCK_PIN = 22, HT_DOCK_CAPTION = 24, HT_DOCK_TABS = 25 };

// Cuts a text by two bytes at a time, at most ten times, while `fits` says it is too wide; when
// anything was cut, two more bytes go and "..." is appended.
CString FitTabText(const CString& text, const std::function<bool(const CString&)>& fits);
// The tab rectangles along a strip for pages of the natural widths.
std::vector<CRect> LayoutTabs(const CRect& strip, const std::vector<int>& widths);

class CDockPageBar;

// The bar's drag context. Dragging a bar or a page out does nothing.
class CDockPageBarContext : public CDockContext {
public:
    explicit CDockPageBarContext(CControlBar* bar) : CDockContext(bar) {}
    void StartDrag(CPoint) override {}

    BOOL m_bPageDrag = FALSE;
    CPtrList m_NewBarList;
};

// Folded, the bar hands its pages to an auto-hide bar through IAutoHideSource.
class CDockPageBar : public CSizingControlBar, public IAutoHideSource {
    DECLARE_DYNAMIC(CDockPageBar)
public:
    CDockPageBar();
    ~CDockPageBar() override;

    BOOL AddPage(CWnd* wnd, LPCSTR text, UINT iconId = 0);
    void EnableDocking(DWORD dockStyle);
    BOOL SetActivePage(int index);
    CDockPageItem* GetPageItem(int index);
    BOOL GetPageIndex(CWnd* wnd, int* index);
    void UpdateWnd();
    void SetButtonsEnabled(BOOL enabled) { m_bButtonsEnabled = enabled; }
    void HideToAutoHideBar();
    // The frame's auto-hide bar of the edge the bar is docked at; none when the frame has no such bar
    // (the bar then shows no pin button).
    CAutoHideBar* FoldTarget() const;
    int GetPageCount() const { return m_PageList.GetCount(); }
    int GetActivePage() const { return m_nActivePage; }
    BOOL IsActive() const { return m_bActive; }
    const CString& GetTitle() const { return m_strTitle; }

    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    virtual BOOL HasCaption() const { return !IsFloating(); }
    void LayoutPages() override;

    // IAutoHideSource
    CWnd* BarWindow() override { return this; }
    int PageCount() const override { return GetPageCount(); }
    CWnd* PageWindow(int index) override;
    CString PageTitle(int index) const override;
    HICON PageIcon(int index) const override;
    int CurrentPage() const override { return m_nActivePage; }

    int m_cyCaption = 20;

protected:
    void PaintGripper(CDC* dc, CRect client) override;
    void CalcClientRect(LPRECT rect, UINT dockBarId) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg LRESULT OnNcHitTest(CPoint p);
    afx_msg void OnNcPaint();
    afx_msg void OnNcLButtonDown(UINT hit, CPoint p);
    afx_msg void OnNcLButtonUp(UINT hit, CPoint p);
    afx_msg void OnNcLButtonDblClk(UINT hit, CPoint p) {}
    afx_msg void OnDestroy() {}
    DECLARE_MESSAGE_MAP()

    CRect TabStripRect() const; // window coordinates
    const CDockPageItem* Item(int index) const;
    void TrackTabs();
    void MoveTab(CPoint screen);
    CDockPageBarContext* Context() const { return static_cast<CDockPageBarContext*>(m_pDockContext); }

    CPtrList m_PageList;
    CPtrList m_ContextList;
    int m_nActivePage = -1;
    BOOL m_bActive = FALSE;
    BOOL m_bButtonsEnabled = TRUE;
    CString m_strTitle;
    CDockCloseButton m_btnClose;
    CDockPinButton m_btnPin;
    BOOL m_bPinShown = FALSE; // placed and painted by the caption painting
    CFont m_font;
};
