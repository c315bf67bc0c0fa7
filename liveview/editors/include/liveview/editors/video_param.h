// The live image-parameter panel of the live-view page: brightness, hue, contrast and saturation of
// the camera in the selected pane. A network camera gets them as the SDK's client-side video effect
// of its live stream (levels 1..10), a capture-card camera as the card's levels; the values are kept
// in the camera record, saved and logged, can be set back to the defaults and copied to other
// cameras. The selected pane tells the panel which camera to follow (1134).
#pragma once

#include "liveview/editors/editor_env.h"
#include "ui/buttonst.h"
#include "ui/staticslider.h"

enum : UINT {
    IDD_VIDEOPARAM = 337,
    IDC_VP_BRIGHTNESS = 1200,
    IDC_VP_HUE = 1064,
    IDC_VP_CONTRAST = 1206,
    IDC_VP_SATURATION = 1207,
    IDC_VP_BRIGHTNESS_TEXT = 1587,
    IDC_VP_HUE_TEXT = 1577,
    IDC_VP_CONTRAST_TEXT = 1589,
    IDC_VP_SATURATION_TEXT = 1590,
    IDC_VP_BRIGHTNESS_ICON = 1724,
    IDC_VP_HUE_ICON = 1725,
    IDC_VP_CONTRAST_ICON = 1726,
    IDC_VP_SATURATION_ICON = 1727,
    IDC_VP_DEFAULTS = 1159,
    IDC_VP_COPY = 1160,
    LOG_MINOR_IMAGE_PARAM = 533,
};

// The panel's record of one camera's levels (12 bytes).
struct CamViewParam {
    LONG local = 0;       // a capture-card camera
    LONG streamMedia = 0; // the camera's ConnectWithStreamMedia
    BYTE brightness = 0;
    BYTE contrast = 0;
    BYTE saturation = 0;
    BYTE hue = 0;
};
static_assert(sizeof(CamViewParam) == 12);

// The SDK level (1..10) a value 0..255 is sent as, and the value a level read back shows (128 for a
// level outside 1..10).
DWORD VideoLevelOfValue(int value);
int VideoValueOfLevel(DWORD level);
// The hue a capture card gets: the middle value 128 becomes 0.
inline int CardHue(int hue) {
    return (hue + 128) % 256;
}

class CDlgVideoParam : public CDialog {
public:
    explicit CDlgVideoParam(CWnd* parent = nullptr);
    ~CDlgVideoParam() override;

    // 1134: follow the camera (a negative slot: none).
    void FollowCamera(LONG device, LONG channel);
    // Reads the four sliders and applies them; with `onlyChanged`, nothing when no value changed.
    void ApplyLevels(BOOL onlyChanged);
    void OnRestoreDefaults();
    void CopytoPara();

    CamViewParam* m_pCamviewParam = nullptr;
    LONG m_nDevice = -1, m_nChannel = 0;
    BOOL m_bShown = FALSE;
    BYTE m_CopySelected[64]{};
    CStaticSlider m_sldBrightness, m_sldHue, m_sldContrast, m_sldSaturation;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg LRESULT OnFollow(WPARAM device, LPARAM channel);
    afx_msg LRESULT OnSliderMoved(WPARAM id, LPARAM position);
    afx_msg LRESULT OnSliderMoving(WPARAM id, LPARAM position);
    afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    // The panel's grey under a transparent child (the icons, the sliders), whatever the screen showed
    // there before.
    afx_msg LRESULT OnTransparentBackground(WPARAM dc, LPARAM child);
    afx_msg void OnDefaults() { OnRestoreDefaults(); }
    afx_msg void OnCopy() { CopytoPara(); }
    DECLARE_MESSAGE_MAP()

    void FillFromCamera(CamViewParam* record, LONG device) const;
    void EnableControls(BOOL enable);
    void ShowLevels(int brightness, int contrast, int saturation, int hue, BOOL card);
    // Sends the values to the camera of `device` (a card or the stream's video effect); FALSE when
    // the camera refused them (a network camera without a stream is not sent anything).
    BOOL SendLevels(LONG device, LONG channel, const CamViewParam& values);
    // Stores, saves and logs; FALSE when the database refused.
    BOOL StoreLevels(LONG device, const CamViewParam& values);

    CButtonST m_btnIcons[4];
    CButtonST m_btnDefaults, m_btnCopy;
    CBrush m_brBack;
};

// The copy of levels between the two kinds of camera: a card keeps contrast and saturation at
// half the network range.
CamViewParam ConvertLevels(const CamViewParam& from, BOOL toLocal);
