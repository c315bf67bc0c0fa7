// The second monitor's tool bar (CDlgPrwCtrl) and the small volume panel (CDlgVolume).
//
// The bar acts on the whole program: emergency recording, manual recording of every channel and the
// preview sound keep the live page's matching buttons in step through CLivePageLink, which the live
// page sets (the default does nothing, so the bar works while no live page exists). Its cycling
// buttons act on the second frame's panel. The volume panel sets the PC's master output volume
// through SecondViewMasterVolume().
#pragma once

#include "ui/buttonst.h"
#include "ui/staticslider.h"

class CSecViewFrame;

enum : UINT {
    IDD_PRWCTRL = 390,
    IDD_VOLUME = 405,
    IDC_SEC_LAYOUT = 1150,
    IDC_SEC_STOP_ONE = 1151,
    IDC_SEC_STOP_ALL = 1152,
    IDC_SEC_EMERGENCY = 1153,
    IDC_SEC_RECORD_ALL = 1154,
    IDC_SEC_SOUND = 1155,
    IDC_SEC_CYCLE = 1156,
    IDC_SEC_PAUSE = 1165,
    IDC_SEC_VOLUME = 1166,
    IDC_SEC_CYCLE_MODE = 1719,
    IDC_VOLUME_SLIDER = 1204,
    IDB_SEC_TOOLBAR = 238,
    WM_PAGE_VOLUME = 0x500, // volume panel -> live page: the slider's new position
    ID_SEC_CYCLE_BY_CHANNEL = 0xF010,
    ID_SEC_CYCLE_BY_GROUP = 0xF011,
};

// What the bar and the volume panels tell the live page (set by the page; no-ops by default).
class CLivePageLink {
public:
    virtual ~CLivePageLink() = default;
    // The page's button `pageButton` (1126 emergency, 1127 manual record, 1128 sound) shows `in`/`out`.
    virtual void SetPageButtonPictures(UINT pageButton, UINT in, UINT out) {}
    // The preview sound was switched from the second view.
    virtual void SetSoundButton(BOOL on) {}
};
CLivePageLink& LivePageLink();
void SetLivePageLink(CLivePageLink* link);

// The PC's master output volume 0..65535 (the application's master volume control by default).
class CMasterVolumeLink {
public:
    virtual ~CMasterVolumeLink() = default;
    virtual DWORD GetVolume();
    virtual void SetVolume(DWORD volume);
};
CMasterVolumeLink& SecondViewMasterVolume();
void SetSecondViewMasterVolume(CMasterVolumeLink* link);

// The master volume of a slider position 0..128: 65535 at the right end, else position x 512.
DWORD VolumeOfSliderPos(int position);

class CDlgVolume : public CDialog {
public:
    explicit CDlgVolume(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    CStaticSlider m_slider;
    CBrush m_brBk;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg LRESULT OnSliderMoving(WPARAM id, LPARAM pos);
    afx_msg LRESULT OnSliderMoved(WPARAM id, LPARAM pos);
    DECLARE_MESSAGE_MAP()
};

class CDlgPrwCtrl : public CDialog {
public:
    static constexpr int kButtons = 10;

    explicit CDlgPrwCtrl(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    // The frame whose panel the bar drives (the bar's parent unless set).
    void SetFrame(CSecViewFrame* frame) { m_pFrame = frame; }
    // Button 1155's pictures for the sound flag (the live page switched the sound).
    void SetSoundButton(BOOL on);
    // The live page's button `pageButton` (1126, 1127, 1128) changed its pictures: the bar's
    // matching button shows the same.
    void MirrorPageButton(UINT pageButton, UINT in, UINT out);
    // A button's command (WM_COMMAND); FALSE for another id.
    BOOL DoCommand(UINT id);
    // The cycling-mode menu ended with `command` (0: dismissed, which changes nothing).
    void OnCycleModeChosen(UINT command);
    void SetPictures(UINT id, UINT in, UINT out, COLORREF key = RGB(255, 255, 0));
    void SetTip(UINT id, UINT textId);
    CButtonST& Button(UINT id);

    int m_bInitDone = 0;
    int m_nToolbarHeight = 0;
    CBitmap m_bmpToolbar;
    CButtonST m_btn[kButtons];
    CDlgVolume m_dlgVolume;
    int m_nCycleMode = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg LRESULT OnEmergencyEnded(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CSecViewFrame* Frame() const;
    void Emergency();
    void RecordAll();
    void Sound();
    void Cycle();
    void CycleModeMenu();

    CSecViewFrame* m_pFrame = nullptr;
};
