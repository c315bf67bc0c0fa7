// Drawers: a panel stacks several sections under 27-pixel header bars, exactly one of them open and
// filling the space between the headers above and below it. CDrawerItemWnd is the header window,
// CDrawerLayout places the headers and computes the open section's rectangle, CThreePartBitmap
// stretches a middle picture between two fixed caps.
#pragma once

#include "ui/small.h"

#include <vector>

// Posted to the parent when a header was clicked (wParam: the CDrawerItemWnd, lParam 0).
enum : UINT { WM_DRAWER_CLICKED = 1133 };
enum : UINT { IDB_DRAWER_CLOSED = 280, IDB_DRAWER_OPEN = 281, IDC_DRAWER_HAND = 283 };
inline constexpr int kDrawerHeaderHeight = 27;
inline constexpr int kDrawerEndWidth = 24; // the header picture's fixed right end

class CDrawerItemWnd : public CWnd_AP {
    DECLARE_DYNAMIC(CDrawerItemWnd)
public:
    CDrawerItemWnd();
    ~CDrawerItemWnd() override;
    void SetState(int state);
    int GetState() const { return m_nState; }
    void OnDraw(CDC* dc) override;

protected:
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

    int m_nState = 0;
    CBitmap m_bmpHeader[2]; // closed, open
    CFont m_font;
    CFont m_fontUnused;
    HCURSOR m_hCursor = nullptr;
};

class CDrawerLayout {
public:
    void SetBounds(LPCRECT bounds) { m_rcBound = *bounds; }
    BOOL AddDrawer(CWnd* header);
    BOOL OpenDrawer(int index);
    void RemoveAll();
    // Places the headers; returns the bottom of the content rectangle (0 when nothing was placed).
    int Layout();
    BOOL GetContentRect(LPRECT rect) const;
    int GetOpenDrawer() const { return m_nOpen; }

    // Where header i of `count` goes with drawer `open` open inside `bound` (pure).
    static CRect HeaderRect(const CRect& bound, int count, int open, int i);

private:
    CRect m_rcBound{0, 0, 0, 0};
    int m_nOpen = 0;
    std::vector<CWnd*> m_arrDrawers;
    CRect m_rcContent{0, 0, 0, 0};
};

class CThreePartBitmap {
public:
    void Load(UINT idLeft, UINT idMiddle, UINT idRight);
    void Draw(CDC* dc, LPCRECT rect);

private:
    CBitmap m_parts[3]; // left cap, middle, right cap
};
