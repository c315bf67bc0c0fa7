/*
 * Shows three drawers, one of them open, and passes the content area that the layout reports to
 * OnContentRect. OnCreate builds the drawers and registers them with m_layout; resizes and drawer
 * clicks both end in Relayout. This window owns the drawers and deletes them in OnDestroy, or in
 * the destructor if that never ran.
 */
#include "ui/pullwnd.h"

BEGIN_MESSAGE_MAP(CPullWndCtrl, CWnd_Ap_RedrawBound)
ON_WM_CREATE()
ON_WM_SIZE()
ON_MESSAGE(WM_DRAWER_CLICKED, OnDrawerClicked)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPullWndCtrl::~CPullWndCtrl() {
    for (CDrawerItemWnd*& drawer : m_pDrawers) {
        delete drawer; // only when the window was never destroyed
        drawer = nullptr;
    }
}

void CPullWndCtrl::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(58, 59, 65));
}

int CPullWndCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_Ap_RedrawBound::OnCreate(cs) == -1)
        return -1;
    static const UINT titles[3] = {IDS_PULL_CAMERA, IDS_PULL_PTZ, IDS_PULL_TVWALL};
    static const UINT ids[3] = {IDC_CAMERA, IDC_PTZ, IDC_TVWALL};
    for (int i = 0; i < 3; ++i) {
        CString title;
        title.LoadString(titles[i]);
        m_pDrawers[i] = new CDrawerItemWnd;
        m_pDrawers[i]->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 80, 21), this,
                              ids[i]);
        m_layout.AddDrawer(m_pDrawers[i]);
    }
    m_layout.OpenDrawer(0);
    m_pDrawers[0]->SetState(1);
    m_brush.CreateSolidBrush(RGB(58, 59, 65));
    return 0;
}

void CPullWndCtrl::Relayout() {
    CRect client;
    GetClientRect(&client);
    m_layout.SetBounds(&client);
    m_layout.Layout();
    CRect content;
    if (m_layout.GetContentRect(&content) && !content.IsRectEmpty())
        OnContentRect(content);
}

void CPullWndCtrl::OnSize(UINT type, int cx, int cy) {
    CWnd_Ap_RedrawBound::OnSize(type, cx, cy);
    Relayout();
}

LRESULT CPullWndCtrl::OnDrawerClicked(WPARAM wParam, LPARAM) {
    auto* clicked = reinterpret_cast<CDrawerItemWnd*>(wParam);
    for (int i = 0; i < 3; ++i) {
        // The message carries the clicked drawer's address, which is only compared, so an unknown
        // or null value changes nothing.
        if (m_pDrawers[i] == nullptr || m_pDrawers[i] != clicked)
            continue;
        m_layout.OpenDrawer(i);
        for (int k = 0; k < 3; ++k)
            m_pDrawers[k]->SetState(k == i ? 1 : 0);
        Relayout();
        Invalidate();
        break;
    }
    return 0;
}

HBRUSH CPullWndCtrl::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    CWnd_Ap_RedrawBound::OnCtlColor(dc, wnd, type);
    // The same colour as in OnDraw, so children blend into the background. m_brush keeps
    // ownership, because the system does not free this brush.
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CPullWndCtrl::OnDestroy() {
    for (int i : {0, 2, 1}) { // camera, TV wall, PTZ
        delete m_pDrawers[i];
        // Cleared so that the destructor does not delete the drawer a second time.
        m_pDrawers[i] = nullptr;
    }
    m_layout.RemoveAll();
    CWnd_Ap_RedrawBound::OnDestroy();
}
