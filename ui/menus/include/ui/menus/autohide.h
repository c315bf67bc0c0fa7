// Auto-hide docking: a tabbed docking bar folded into a thin tab bar at an edge of its frame; a tab
// slides its page out in a CAutoHideFloatWnd, and the slide-out window's pin button puts the docking
// bar back. The docking bar takes part through IAutoHideSource.
#pragma once

#include "platform/mfc/mfc.h"

#include <vector>

class CHideItem;

// What a folded docking bar gives to its tab group.
class IAutoHideSource {
public:
    virtual ~IAutoHideSource() = default;
    virtual CWnd* BarWindow() = 0; // the docking bar itself
    virtual int PageCount() const = 0;
    virtual CWnd* PageWindow(int index) = 0;
    virtual CString PageTitle(int index) const = 0;
    virtual HICON PageIcon(int index) const = 0;
    virtual int CurrentPage() const = 0;
    // Shown again after a restore: the bar lays out its pages.
    virtual void LayoutPages() = 0;
};

// A frame that owns the four tab bars (see the frames built on it): when a page slides out, the
// window it names is raised first so the slide-out window is drawn above the frame's contents.
class IAutoHideHost {
public:
    virtual ~IAutoHideHost() = default;
    virtual CWnd* AutoHideRaiseTarget() = 0;
};

enum : DWORD {
    AUTOHIDE_TOP = 0x2000,
    AUTOHIDE_BOTTOM = 0x8000,
    AUTOHIDE_LEFT = 0x1000,
    AUTOHIDE_RIGHT = 0x4000,
    AUTOHIDE_HORZ = 0xA000,
    AUTOHIDE_VERT = 0x5000,
    AUTOHIDE_VISIBLE = 0x10000000,
};

class CAutoHideFloatWnd : public CWnd {
public:
    enum : UINT { kSlideIn = 1, kSlideOut = 2, kWatchTimer = 100 };
    enum : int { HT_CLOSE = 23, HT_PIN = 22, HT_CAPTION_BAR = 26 };
    struct Borders {
        int left, right, top, bottom;
    };
    struct CaptionButton {
        BOOL pressed = FALSE, hover = FALSE;
        CPoint pos{0, 0};
        CRect GetRect() const { return CRect(pos.x, pos.y, pos.x + 13, pos.y + 13); }
        void SetPos(CPoint p) { pos = p; }
    };

    CAutoHideFloatWnd();
    BOOL Create(CWnd* parent, const RECT& rect, DWORD side, CHideItem* owner);
    static Borders BordersFor(DWORD side);
    // The title as the caption shows it in a caption of that width (cut with "..." when too long).
    static CString FitTitle(HDC dc, const CString& title, int captionWidth);

    void Slide(int direction, int durationMs);
    BOOL IsSliding() const { return m_sliding; }
    // The rectangle the window takes at a step of the slide (parent client coordinates).
    CRect StepRect(int step) const;
    void SetTitle(const CString& title) { m_title = title; }
    void SetKeepOpen(BOOL keep) { m_keepOpen = keep; }
    void SetFullRect(const CRect& r) { m_fullRect = r; }
    void SetPageItem(class CHidePageItem* item) { m_pageItem = item; }
    int Steps() const { return m_steps; }
    int Step() const { return m_step; }

    afx_msg void OnTimer(UINT_PTR id);

protected:
    afx_msg void OnNcCalcSize(BOOL calc, NCCALCSIZE_PARAMS* params);
    afx_msg void OnNcPaint();
    afx_msg LRESULT OnNcHitTest(CPoint p);
    afx_msg void OnNcMouseMove(UINT hit, CPoint p);
    afx_msg void OnNcLButtonDown(UINT hit, CPoint p);
    afx_msg void OnNcLButtonUp(UINT hit, CPoint p);
    afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    void Reposition();
    void PaintFrame();

    DWORD m_side = 0;
    CaptionButton m_close, m_pin;
    CRect m_caption;
    BOOL m_keepOpen = FALSE;
    CRect m_fullRect;
    int m_step = 0, m_steps = 0;
    BOOL m_sliding = FALSE;
    UINT m_timer = 0;
    CHideItem* m_owner = nullptr;
    class CHidePageItem* m_pageItem = nullptr;
    CFont m_font;
    CString m_title = "AutoHideFloatWnd";
    BOOL m_active = FALSE;
};

class CHidePageItem {
public:
    CWnd* page = nullptr;
    CString title;
    HICON icon = nullptr;
    CRect tab;
    BOOL textShown = FALSE;
    CRect savedRect;
    void Draw(HDC dc, BOOL horizontal) const;
};

class CAutoHideBar;

class CHideItem {
public:
    CHideItem() = default;
    ~CHideItem();
    CHideItem(const CHideItem&) = delete;
    CHideItem& operator=(const CHideItem&) = delete;

    void AddPageItem(IAutoHideSource* source, CAutoHideBar* bar, DWORD style);
    // Lays the tabs out from the running rectangle's start; moves the start past the group.
    void Layout(HDC dc, CRect& running);
    void Draw(HDC dc) const;
    BOOL HitTab(CPoint p);
    void ShowPage(int index);
    // The pin button: asks the bar to restore this group once the pin handler has returned.
    void RequestRestore();
    void Restore();
    void RemoveAllPages();

    CRect rect;
    IAutoHideSource* source = nullptr;
    CAutoHideFloatWnd floatWnd;
    std::vector<CHidePageItem*> pages;
    CRect floatRect;
    DWORD style = 0;
    int current = -1;
    CAutoHideBar* bar = nullptr;
};

class CAutoHideBar : public CWnd {
public:
    enum : UINT { WM_AUTOHIDE_RESTORE = WM_APP + 0x2E1 };
    CAutoHideBar() = default;
    ~CAutoHideBar() override;

    BOOL Create(CWnd* frame, DWORD style, UINT id);
    void HidePageBar(IAutoHideSource* source);
    void RemoveEmptyGroups();
    // Where the bar goes in the remaining client area of its frame; takes its room from it.
    static CRect PlaceBar(DWORD barStyle, CRect& remaining, SIZE* total);
    // Lays the groups out in a drawing rectangle (tab rectangles and group rectangles).
    void LayoutGroups(HDC dc, const CRect& drawing);
    DWORD BarStyle() const { return m_barStyle; }
    const std::vector<CHideItem*>& Items() const { return m_items; }
    CHideItem* Active() const { return m_active; }
    HFONT Font() const { return static_cast<HFONT>(m_font.GetSafeHandle()); }

protected:
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseHover(UINT flags, CPoint p);
    afx_msg void OnMouseLeave();
    afx_msg LRESULT OnRestore(WPARAM, LPARAM item);
    // The frame's layout: the bar takes its edge of the remaining client area while it holds groups.
    afx_msg LRESULT OnSizeParent(WPARAM, LPARAM layout);
    DECLARE_MESSAGE_MAP()

private:
    void HitGroups(CPoint p);
    std::vector<CHideItem*> m_items;
    CFont m_font;
    CHideItem* m_active = nullptr;
    DWORD m_barStyle = 0;
};
