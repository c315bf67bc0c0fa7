// The stream panel's controls (stream kind, record audio, resolution, quality, frame rate, the
// custom values' button and the size per hour) as the camera dialogs share them, the custom
// stream quality dialog it opens, and the camera stream dialog that edits one camera's streams.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/skindialog.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/stream_tables.h"
#include "ui/tipedit.h"

namespace farconf {

// The panel's controls, the same in every dialog that carries it.
enum : UINT {
    kPanelKind = 1222,
    kPanelEventOn = 1461,
    kPanelAudio = 1325,
    kPanelResolution = 1252,
    kPanelQuality = 1250,
    kPanelFrameRate = 1044,
    kPanelCustom = 1101,
    kPanelSize = 1674,
};

// Custom values of one stream: bit-rate type, picture level, maximum bit rate, I-frame interval and
// frame mode; OK checks the ranges. It edits the values it is given and sends nothing.
class CDlgCfgCamStreamCustom : public CGreyDialog {
public:
    CDlgCfgCamStreamCustom();
    int m_bitRateType = 1;
    int m_picLevel = 3;
    DWORD m_maxBitRate = 0;
    int m_iFrameInterval = 30;
    int m_frameMode = 2;
    int m_lockFrame = 0;

    // The record's values in and out.
    void SetValues(const streamq::CustomValues& values);
    streamq::CustomValues Values() const;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnBitRateType();
    afx_msg void OnBitRateText();
    DECLARE_MESSAGE_MAP()

    void ShowBitRateType();

    CXPStyleButton m_btnOK, m_btnCancel;
    CToolTipEdit m_editMaxRate;
};

// The panel on a dialog: fills its lists, shows a stream kind of a record, reads it back and runs
// its handlers. `plain` gives the lists of the camera stream dialog.
class CStreamPanelCtrls {
public:
    CStreamPanelCtrls(CWnd& dialog, bool plain) : m_dlg(dialog), m_bPlain(plain) {}

    // The kind, quality and audio lists (once, when the dialog initialises).
    void FillFixedLists();
    void Show(const CfgCamBase& camera, const CfgCamCompress& compress, int kind);
    // Writes the shown kind's fields; false (nothing written) when a list has no selection.
    bool Read(const CfgCamBase& camera, CfgCamCompress& compress);
    int Kind() const { return m_nKind; }
    const streamq::StreamPanel& Panel() const { return m_panel; }

    // The handlers of the kind, resolution and quality lists and of the custom values' button.
    void OnKind(const CfgCamBase& camera, CfgCamCompress& compress);
    void OnResolution(const CfgCamBase& camera);
    void OnQuality(const CfgCamBase& camera, CfgCamCompress& compress);
    void OnCustom(const CfgCamBase& camera, CfgCamCompress& compress);

private:
    void ShowPanel();
    void ReadPanel();

    CWnd& m_dlg;
    bool m_bPlain;
    streamq::StreamPanel m_panel;
    int m_nKind = streamq::STREAM_MAIN;
};

// One camera's three streams on their own: the opener sets the camera and the record, and takes
// the record back after OK. The camera's class comes from the cache.
class CDlgConfigCamStream : public CSkinDialog {
public:
    CDlgConfigCamStream(CFarconfApp& app, int camera);
    CfgCamCompress m_compress;
    int m_nInitKind = streamq::STREAM_MAIN;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnStreamKind();
    afx_msg void OnResolution();
    afx_msg void OnQuality();
    afx_msg void OnCustom();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    const CfgCamBase& Camera() const { return m_app.m_camCfg[m_nCamera].Base; }

    CFarconfApp& m_app;
    int m_nCamera;
    CStreamPanelCtrls m_panel;
    CXPStyleButton m_btnOK, m_btnCancel;
    CBrush m_brDialog;
};

} // namespace farconf
