// The small windows of the play windows and the playback panels: the status strip at the right end
// of a play window's bar, the picture-mode popup, the text board, the volume strip, the picture
// parameter dialog and the bare play window.
#pragma once

#include "playback/widgets/host.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/small.h"
#include "ui/staticslider.h"

enum : UINT {
    // Status strip commands to the page (wParam: the window index).
    WM_PLAYWND_CAPTURE = 0x4F0,
    WM_PLAYWND_CLOSE = 0x4F2, // sent
    WM_PLAYWND_ZOOM = 0x50A,
    WM_PLAYWND_VIDEO_PARAMS = 0x50B,
    WM_PLAYWND_TVWALL = 0x50C,      // the window on TV or back to the wall
    WM_PLAYWND_MODE_CHOSEN = 0x523, // picture-mode popup to the control panel: wParam the choice
    WM_PLAYWND_VOLUME = 0x4F3,      // volume strip to its parent: wParam the volume
    IDD_SEL_PLAYWND_MODE = 1047,
    IDD_PB_SCREEN = 983,
    IDD_PB_VOLUME = 894,
    IDD_VIDEO_PARAM_PLAYBACK = 985,
    IDD_PLAY = 607,
    IDC_PB_VOLUME_SLIDER = 1205,
};

// The status strip: the state text of a play window and its five command buttons.
class CPrepareDataWarnWnd : public CWnd_AP {
    DECLARE_DYNAMIC(CPrepareDataWarnWnd)
public:
    enum { kStates = 7, kButtons = 6 };
    static constexpr UINT kButtonIds[kButtons] = {10001, 10002, 10003, 10004, 10005, 10006};

    void SetState(int state);
    int GetState() const { return m_nState; }
    void SetNotifyValue(int value) { m_nNotifyValue = value; }
    // The TV-wall button is offered with a TV output chosen for playback and the user's TV-wall
    // right; the owner calls this again when the user changes.
    void UpdateTvWallButton();
    CButtonST& Button(UINT id) { return m_buttons[id - 10001]; }
    const CString& StateText(int state) const { return m_texts[state]; }
    void OnDraw(CDC* dc) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CFont m_font;
    CString m_texts[kStates];
    int m_nState = 0;
    CBrush m_brush;
    CButtonST m_buttons[kButtons];
    int m_nNotifyValue = 0;
};

// The two-item popup that chooses how pictures fill their windows: 0 fill, 1 own proportions.
class CDlgSelPlayWndMode : public CDialog {
public:
    explicit CDlgSelPlayWndMode(CWnd* parent = nullptr) : CDialog(IDD_SEL_PLAYWND_MODE, parent) {}
    ~CDlgSelPlayWndMode() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_SEL_PLAYWND_MODE, parent); }
    int GetChoice() const { return m_nChoice; }
    int GetHover() const { return m_nHover; }

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    DECLARE_MESSAGE_MAP()

    HBITMAP m_hBack = nullptr;
    HBITMAP m_hHighlight = nullptr;
    CFont m_font;
    int m_nChoice = 0;
    int m_nHover = 0;
    CRect m_items[2];
};

// A dark board with a word-wrapped text.
class CDLgPBScreen : public CDialog {
public:
    explicit CDLgPBScreen(CWnd* parent = nullptr) : CDialog(IDD_PB_SCREEN, parent) {}
    ~CDLgPBScreen() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_PB_SCREEN, parent); }
    CString m_strText;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    HBITMAP m_hBack = nullptr;
    CFont m_font;
};

// The volume of a slider position 1..100 as the player takes it; full volume is 65534.
WORD VolumeOfPosition(int position);

class CDlgPBVolume : public CDialog {
public:
    explicit CDlgPBVolume(CWnd* parent = nullptr) : CDialog(IDD_PB_VOLUME, parent) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_PB_VOLUME, parent); }
    CStaticSlider m_slider;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg LRESULT OnSliderMoved(WPARAM id, LPARAM position);
    afx_msg LRESULT OnSliderMoving(WPARAM id, LPARAM position);
    DECLARE_MESSAGE_MAP()

    CBrush m_brush{RGB(47, 52, 57)};
};

// The picture parameters of one playback window's player port.
class CDlgVideoParamPlayBack : public CDlgUI {
public:
    enum { kBrightness, kHue, kContrast, kSaturation };
    static constexpr UINT kSliders[4] = {1200, 1064, 1206, 1207};
    static constexpr UINT kValueTexts[4] = {1686, 1687, 1688, 1689};

    CDlgVideoParamPlayBack() : CDlgUI(IDD_VIDEO_PARAM_PLAYBACK, nullptr) {}
    LONG m_nPort = 0;
    CStaticSlider m_sliders[4];
    CButtonST m_btnDefault, m_btnCopyAll;
    CButtonST m_icons[4];

    void Apply();
    void RestoreDefaults();
    // The values go to every playback window's player port (through the playback manager).
    void CopyToAll();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg LRESULT OnSliderMoved(WPARAM id, LPARAM position);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    void ShowValues();
    CBrush m_brush{RGB(185, 185, 186)};
};

// A bare child painted near-black for a player to draw into.
class CDlgPlay : public CDialog {
public:
    explicit CDlgPlay(CWnd* parent = nullptr) : CDialog(IDD_PLAY, parent) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_PLAY, parent); }

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
    CBrush m_brush{RGB(10, 10, 10)};
};
