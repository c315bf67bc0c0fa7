// The stream parameter windows: the custom picture-quality dialog (template 1251), the channel
// record parameters dialog (template 227), and the stream controls both it and the camera settings
// dialog carry (`CStreamPanel`). They edit a working CompressInfo; the caller stores it.
#pragma once

#include "config/device/stream_rules.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/tipedit.h"

#include <functional>

// Bit-rate type, quantisation level, maximum bit rate, I-frame interval and frame type of one stream.
class CDlgCfgCamStreamCustom : public CDlgUI {
public:
    enum {
        IDD = 1251,
        IDC_BITRATE_TYPE = 1255,
        IDC_QUALITY = 1256,
        IDC_MAX_BITRATE = 1733,
        IDC_BITRATE_CAPTION = 1734,
        IDC_IFRAME = 1737,
        IDC_FRAME_TYPE = 1248,
        IDC_ESTIMATE = 1674,
        IDC_KEYBOARD = 1771,
    };
    explicit CDlgCfgCamStreamCustom(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}

    unsigned int m_nMaxBitrate = 0; // kbit/s
    int m_nBitrateType = 1;         // 0 variable, 1 constant
    int m_nPicQuality = 3;          // 0 best .. 5
    int m_nIFrameInterval = 30;
    int m_nFrameType = 2; // 0 single P frames, 2 BBP frames
    int m_bEventStream = 0;
    CToolTipEdit m_editMaxBitrate; // tip: the bit-rate range

    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnChangeMaxBitrate();
    afx_msg void OnSelchangeBitrateType();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void CaptionBitrate();
    CButtonST m_btnOk, m_btnCancel;
    CBrush m_brush;
};

// The stream controls of a dialog (the same ids in both templates) over a working CompressInfo:
// stream list 1222, record audio 1325, resolution 1252, frame rate 1254, quality 1250, event enable
// 1461, estimate 1674 and the custom Settings button 1101.
class CStreamPanel {
public:
    enum {
        IDC_STREAM = 1222,
        IDC_AUDIO = 1325,
        IDC_RESOLUTION = 1252,
        IDC_FRAME_RATE = 1254,
        IDC_QUALITY = 1250,
        IDC_EVENT_ENABLE = 1461,
        IDC_ESTIMATE = 1674,
        IDC_CUSTOM = 1101,
    };
    // How the panel runs the custom dialog (tests replace it).
    static INT_PTR (*s_pfnRunCustom)(CDlgCfgCamStreamCustom& dialog);
    // How a network camera's streams are read from the device (tests replace it).
    static BOOL (*s_pfnReadDevice)(LONG slot, CompressInfo& compress);

    // The dialog, its channel's kind and its slot; `exactEstimate` shows the exact quotient where the
    // camera settings dialog does.
    void Attach(CWnd* dialog, const ChannelKind& kind, LONG slot, bool exactEstimate);
    // The stream list's three texts.
    void FillStreamList();
    // Shows one stream of `c` (the device is read first for a network camera's main stream until a
    // read succeeded in this run).
    void ShowStream(CompressInfo& c, int stream);
    // Writes the controls into the shown stream of `c`; FALSE when they can't be taken.
    BOOL SaveStream(CompressInfo& c);
    // The stream list changed: the shown stream is saved first (on failure the list goes back).
    void OnStreamChanged(CompressInfo& c);
    void OnQualityChanged(CompressInfo& c);
    void OnResolutionChanged();
    void OnCustom(CompressInfo& c);
    int CurrentStream() const { return m_nCurStream; }
    // Where the panel keeps whether the shown camera's device was read in this run (its own flag
    // unless the dialog keeps one per camera).
    void SetDeviceReadFlag(BOOL* flag) { m_pDevReadDone = flag ? flag : &m_bDevReadDone; }

private:
    void Fill(int stream);
    void SetPresets(int resolution);
    void ShowPresets(DWORD bitrate, int resolution);
    void ShowEstimate(DWORD kbps, bool exact);
    int Sel(int id) const;
    DWORD Data(int id, int item) const;
    CWnd* m_pDlg = nullptr;
    ChannelKind m_kind;
    LONG m_nSlot = -1;
    bool m_bExact = false;
    int m_nCurStream = 0;
    BOOL m_bDevReadDone = FALSE;
    BOOL* m_pDevReadDone = &m_bDevReadDone;
    // The resolution list showed a fallback for a code it does not offer: the code is kept unless
    // the operator picks another entry.
    int m_nFallbackItem = -1;
};

// Which stream list a slot's channel gets.
ChannelKind ChannelKindOf(LONG slot, bool allMegapixel);

// The channel record parameters dialog: one channel's three streams, one at a time.
class CDlgConfigCamStream : public CDlgUI {
public:
    enum { IDD = 227, IDC_FRAME_A = 1551, IDC_FRAME_B = 1552 };
    explicit CDlgConfigCamStream(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}

    LONG m_nSlot = -1;
    CompressInfo m_compress;
    int m_nInitStream = 0;

    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    CStreamPanel& Panel() { return m_panel; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSelchangeStream();
    afx_msg void OnSelchangeQuality();
    afx_msg void OnSelchangeResolution();
    afx_msg void OnBtnCustom();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    CStreamPanel m_panel;
    CButtonST m_btnOk, m_btnCancel, m_btnCustom;
    CBrush m_brush, m_ctlBrush;
};
