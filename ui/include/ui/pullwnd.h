// A dark side panel of three stacked drawers (camera, PTZ control, TV wall), one open at a time;
// clicking a drawer's header opens it. The panel paints its own thin border.
#pragma once

#include "ui/drawer.h"
#include "ui/redrawbound.h"

enum : UINT { IDS_PULL_CAMERA = 4001, IDS_PULL_PTZ = 4759, IDS_PULL_TVWALL = 3306 };

class CPullWndCtrl : public CWnd_Ap_RedrawBound {
public:
    enum : UINT { IDC_CAMERA = 0x40001, IDC_PTZ = 0x4002, IDC_TVWALL = 0x4003 };

    CPullWndCtrl() = default;
    ~CPullWndCtrl() override;
    // The panel colour where no drawer covers the panel.
    void OnDraw(CDC* dc) override;

    CDrawerItemWnd* Drawer(int index) const { return index >= 0 && index < 3 ? m_pDrawers[index] : nullptr; }
    int GetOpenDrawer() const { return m_layout.GetOpenDrawer(); }

protected:
    // Called with the open drawer's content rectangle after every layout; nothing here.
    virtual void OnContentRect(const CRect& content) {}

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnDrawerClicked(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Relayout();

    CBrush m_brush;
    CDrawerLayout m_layout;
    CDrawerItemWnd* m_pDrawers[3] = {}; // camera, PTZ, TV wall
};
