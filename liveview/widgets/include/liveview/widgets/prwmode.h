// The split-mode picker: a top-most pop-up row of nine picture buttons, one per offered layout of
// the preview panel, that pops up above its owner's layout button and posts the chosen button to
// the owner. A 4:3 monitor is offered the square layouts, a wide one the wide layouts.
#pragma once

#include "ui/buttonst.h"

enum : UINT {
    IDD_PRWMODE = 338,
    IDC_PRWMODE_FIRST = 1273, // nine buttons, 1273..1281
    // Posted to the owner: wParam the button index 0..8.
    WM_PRWMODE_PICKED = 0x478,
};

inline constexpr int kPrwModeButtons = 9;

// The layouts and button pictures (in, out) of the two sets.
struct PrwModeEntry {
    int layout;
    UINT in;
    UINT out;
};
extern const PrwModeEntry kPrwModeSquare[kPrwModeButtons];
extern const PrwModeEntry kPrwModeWide[kPrwModeButtons];

// A monitor is wide when its height divided by its width is below 0.75.
BOOL IsWideMonitorSize(int width, int height);
// The same for a monitor handle; 0 for none.
BOOL IsWideMonitor(HMONITOR monitor);

class CDlgPrwMode : public CDialog {
public:
    explicit CDlgPrwMode(CWnd* parent = nullptr);
    ~CDlgPrwMode() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    // Posts the choice of button k to the parent and hides the picker.
    void Select(int k);
    // The layouts, and the button pictures, of the set m_bWide names.
    void LoadLayouts();
    void SetImages();

    CButtonST m_btn[kPrwModeButtons];
    int m_anLayout[kPrwModeButtons] = {};
    CBrush m_brBk;
    int m_bWide = 0;
    HMONITOR m_hMonitor = nullptr;
    int m_bInitDone = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnMove(int x, int y);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    // Follows the monitor under the picker: TRUE when it is another one than before (and then
    // m_bWide is decided for it).
    BOOL FollowMonitor();
};
