// CDlgGroupSetup: a small strip for the views of the live page: five picture buttons that post their
// commands to the live page, a layout menu that asks for a view of 4 to 16 windows, and the cycle
// interval of views in seconds (at least 15). No window of the program shows it.
#pragma once

#include "ui/buttonst.h"
#include "ui/menus/skinmenu.h"

enum : UINT {
    IDD_GROUPSETUP = 420,
    IDC_GROUP_NEWVIEW = 1366,
    IDC_GROUP_LAYOUT = 1367,
    IDC_GROUP_MODIFY = 1368,
    IDC_GROUP_DELETE = 1369,
    IDC_GROUP_EXIT = 1370,
    IDC_GROUP_INTERVAL = 1381,
    IDM_VIEW_LAYOUT = 157,
    ID_VIEW_LAYOUT_FIRST = 32803, // 32803..32808
    WM_PAGE_NEWVIEW = 1157,
    WM_PAGE_VIEWLAYOUT = 1159, // (interval, layout)
    WM_PAGE_DELETEVIEW = 1161,
    WM_PAGE_MODIFYVIEW = 1163,
};

// The layout index of a layout-menu command, -1 for another.
LONG ViewLayoutOfCommand(UINT command);

class CDlgGroupSetup : public CDialog {
public:
    explicit CDlgGroupSetup(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    // The layout menu ended with `command` (0: dismissed): checks the interval and asks the page.
    void OnLayoutChosen(UINT command);

    CButtonST m_btn[5];
    int m_nInterval = 15;
    CEdit m_edInterval;
    CSkinMenu m_menu;
    CBrush m_brBk;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT draw);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure);
    DECLARE_MESSAGE_MAP()

private:
    void PostToPage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void LayoutMenu();
};
