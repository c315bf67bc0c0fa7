// The camera settings dialog (template 224): the name, the on-screen display and, for a network
// camera, its device's port and password, one camera at a time from the list of configured cameras.
// The camera's live picture plays beside the settings with the name and date/time texts drawn over it
// (the OSD canvas), where the operator drags them into place; the privacy masks are drawn in the area
// dialog over the same picture.
// It edits working copies; OK and Apply store each changed camera (database first, then the
// application's slot) and push a changed picture and OSD record to the device through the engine.
#pragma once

#include "config/device/device_rules.h"
#include "config/device/stream_dlg.h"
#include "liveview/editors/editor_env.h"
#include "liveview/editors/osd_editor.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"

#include <memory>
#include <vector>

struct ChanConfigRequest;

class CDlgCfgCamInfo : public CDlgUI {
public:
    enum {
        IDD = 224,
        IDC_CAMERA = 1452,
        IDC_NAME = 1066,
        IDC_RENAME = 1067,
        IDC_SHOW_NAME = 1297,
        IDC_SHOW_OSD = 1288,
        IDC_DATE_FORMAT = 1209,
        IDC_ATTRIBUTE = 1255,
        IDC_ADDRESS = 1454,
        IDC_PORT = 1060,
        IDC_PASSWORD = 1453,
        IDC_CHANNEL = 1455,
        IDC_PTZ_ENABLE = 1096,
        IDC_PTZ_PROTOCOL = 1236,
        IDC_PTZ_ADDRESS = 1290,
        IDC_PTZ_SET = 1072,
        IDC_APPLY = 3,
        IDC_ADVANCED = 1104,
        IDC_COPY_TO = 1375,
        IDC_PRIVACY = 1284,
        IDC_PRIVACY_SET = 1073,
        IDC_PREVIEW = 1257,
    };
    // The preview: 352 x 288 pixels, 240 lines for a 480-line camera.
    enum { kPreviewWidth = 352, kPreviewHeight = 288, kPreviewHeight480 = 240 };
    explicit CDlgCfgCamInfo(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}
    ~CDlgCfgCamInfo() override;

    // The device slot shown first; set by the caller before the dialog runs.
    LONG m_nCurDevice = -1;
    // Set for each slot whose name was stored; m_bApplied when Apply stored something.
    BOOL m_bNameChanged[MAX_DEV_SLOTS]{};
    BOOL m_bApplied = FALSE;

    // Reads the controls into the shown camera's copy; FALSE (after telling the operator) when a
    // field is refused.
    BOOL ReadCamera();
    // Stores every changed camera; FALSE when a store failed (the operator was told). What goes to
    // logged-in devices is pushed by a worker: the operator is told when a push fails, and OK closes
    // the dialog only once every push went through.
    BOOL SaveChanges();
    BOOL IsPushing() const { return m_push != nullptr; }
    // How a setting reaches a device (the engine's SysSetChanConfig; tests replace it). Runs on the
    // push worker.
    static int (*s_pfnPushChanConfig)(const ChanConfigRequest& request);
    enum { WM_PUSH_DONE = WM_USER + 0x521 }; // wParam: 1 every push went through
    // Shows the camera at index `index` of the list.
    void ShowCamera(int index);
    int CurrentIndex() const { return m_nCurCam; }
    const std::vector<CameraEdit>& Edits() const { return m_edits; }

    // How the dialog runs the PTZ serial dialog (tests replace it).
    static INT_PTR (*s_pfnRunPtz)(class CDlgCfgCamPTZ& dialog);
    // How the dialog runs the channel record parameters dialog (tests replace it).
    static INT_PTR (*s_pfnRunStream)(CDlgConfigCamStream& dialog);
    // How the dialog runs the copy-to dialog (tests replace it).
    static INT_PTR (*s_pfnRunCopy)(class CDlgCopy& dialog);
    // How the dialog runs the area dialog for the privacy masks (tests replace it).
    static INT_PTR (*s_pfnRunArea)(class CDlgSetArea& dialog);
    // How the dialog runs the name prompt of its rename button (tests replace it).
    static INT_PTR (*s_pfnRunRename)(class CDlgForInputName& prompt);
    // The OSD canvas over the preview: the shapes of the shown camera's name and date/time.
    CDlgSetPositionChild m_osdCanvas;
    CToolTipEdit m_editPort; // tip: the port range
    BOOL IsPreviewing() { return m_stream.IsShowing(); }
    CEditorStream& Stream() { return m_stream; }
    CStreamPanel& Panel() { return m_panel; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnApply();
    afx_msg void OnCameraChanged();
    afx_msg void OnPtzSet();
    afx_msg void OnStreamKind();
    afx_msg void OnStreamQuality();
    afx_msg void OnStreamResolution();
    afx_msg void OnStreamCustom();
    afx_msg void OnAdvanced();
    afx_msg void OnCopyTo();
    afx_msg void OnShowName();
    afx_msg void OnRename();
    afx_msg void OnShowOsd();
    afx_msg void OnDateFormat();
    afx_msg void OnPrivacy();
    afx_msg void OnPrivacySet();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnPushDone(WPARAM allPushed, LPARAM);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    // The pushes of one save, shared with their worker, which goes on alone when the dialog closes.
    struct PushRun;
    std::shared_ptr<PushRun> m_push;
    BOOL m_closeAfterPush = FALSE;
    std::vector<CameraEdit> m_edits;
    int m_nCurCam = 0;
    // A name the shown camera takes anew that another camera in use has: its edited copy's name, or
    // the stored one of a camera not in the list.
    bool NameTaken(LONG slot, const std::string& name) const;
    void ShowPtz(const PTZSerialCfg& ptz);
    void ShowStreams();
    // The shown camera's OSD shapes on the canvas, from its copy.
    void ShowOsdShapes();
    // The live picture of a camera in the canvas, its shapes drawn on every picture; stops the one
    // shown before.
    void SwitchPreview(LONG slot);
    int DateCodeShown();
    CEditorStream m_stream;
    BOOL m_bLaidOut = FALSE;
    CButtonST m_btnOk, m_btnCancel, m_btnApply, m_btnPtz, m_btnCustom, m_btnAdvanced, m_btnCopyTo,
        m_btnPrivacy, m_btnRename;
    CStreamPanel m_panel;
    // Per slot: the device's streams were read in this run.
    BOOL m_bDevRead[MAX_DEV_SLOTS]{};
    CBrush m_brush;
};

// Fills a camera's edit from its slot (a copy taken now), or from a copy of the slot the caller took.
CameraEdit CameraEditOf(LONG slot);
CameraEdit CameraEditOf(const NvrDevRecord& s, LONG slot);
