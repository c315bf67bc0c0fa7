// The camera page (the server's cameras with kind, name and address), the camera parameters dialog
// it opens and the name prompt.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/skindialog.h"
#include "farconf/kit/ticklist.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/cfgpage.h"
#include "farconf/pages/osdcanvas.h"
#include "farconf/pages/streamdlg.h"
#include "farconf/stream_tables.h"
#include "ui/listctrlex.h"
#include "ui/tipedit.h"

#include <functional>
#include <string>
#include <vector>

namespace farconf {

// The prompt for one name of up to 31 characters; the kind picks the prompt and the messages
// (0 backup file, 1 template, 2 track, 3 camera).
class CDlgForInputName : public CGreyDialog {
public:
    CDlgForInputName();
    CString m_strName;
    int m_nKind = 0;
    CPoint m_anchor;
    // The names other cameras have: a new name among them is refused (the name offered is kept).
    std::vector<CString> m_taken;

    // The name trimmed; false when it is empty or holds one of \ * " : < > / ? | % '.
    static bool AcceptName(CString& name, bool* empty);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    CXPStyleButton m_btnOK, m_btnCancel;
    CString m_strOffered;
};

// The cameras to copy settings to: every used, enabled camera of the cache with a tick box; the
// result lists the ticked cameras but the source, in camera order.
class CDlgCopyTo : public CSkinDialog {
public:
    explicit CDlgCopyTo(CFarconfApp& app);
    int m_nSource = -1;
    std::vector<int> m_result;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnAll();
    afx_msg void OnNone();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    DECLARE_MESSAGE_MAP()

    CFarconfApp& m_app;
    CTickList m_list;
    CXPStyleButton m_btnAll, m_btnNone, m_btnOK, m_btnCancel;
    CBrush m_brush;
};

// What a copy of camera settings gives a target: the OSD flags and positions and the privacy switch
// of the source's base record, and its PTZ bytes but byte 1; the target keeps its name, privacy
// areas, picture values, video standard and connection.
void CopyCameraSettings(CfgCamBase& targetBase, CfgCamPTZ& targetPtz, const CfgCamBase& sourceBase,
                        const CfgCamPTZ& sourcePtz);
// The rest of a copy, after CopyCameraSettings: the streams by camera class (the OSD type's
// weekday encoding with them), the name and date items kept inside the 704-wide picture, and for
// an NTSC target of a PAL source the items and privacy masks kept within 480 lines. `extent`
// measures a text in the OSD font (the editor's pixels, half the record's).
void CopyCameraStreams(CfgCamBase& targetBase, CfgCamCompress& targetCompress, const CfgCamBase& sourceBase,
                       const CfgCamCompress& sourceCompress, bool english,
                       const std::function<CSize(const std::string&)>& extent);

// The camera parameters dialog: working copies of the base and PTZ records of every enabled
// camera; OK and Apply send what differs from the cache, camera by camera, and the cache takes what
// the server accepted.
class CDlgCfgCamInfo : public CSkinDialog {
public:
    CDlgCfgCamInfo(CFarconfApp& app, int camera, CWnd* parent = nullptr);

    struct Edit {
        int camera;
        CfgCamBase base;
        CfgCamPTZ ptz;
        CfgCamCompress compress;
    };
    std::vector<Edit> m_edits;
    int m_nRow = 0;

    // Reads the controls into the row's working copy. A network camera's password with ' or % and a
    // port outside 2000..65534 are refused with a message and the focus on the field. A changed port
    // or password goes to every working copy of the same device.
    bool SaveCameraEdits(int row);
    // Sends the row's changed sub-records (PTZ, base, compression); the first refused one ends the
    // camera and the cache keeps its old values. A camera the server does not know is added to
    // `badCameras`; other refusals are told at once. `audio` is set when the audio choice of the main
    // or sub stream changed. False when a sub-record was not taken.
    bool ApplyCamera(int row, std::vector<int>& badCameras, bool& audio);
    // Apply and OK: the current camera's edits, then every camera in turn, past failing ones; the
    // cameras the server did not know are named in one message. True when every send succeeded.
    bool ApplyAll();
    // The OSD editor over the live picture.
    CDlgSetPositionChild& Canvas() { return m_osd; }
    bool Previewing() const { return m_bPreviewing; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnApply();
    afx_msg void OnRename();
    afx_msg void OnCameraChanged();
    afx_msg void OnPtzSetup();
    afx_msg void OnPtzOn();
    afx_msg void OnCopyTo();
    afx_msg void OnStreamKind();
    afx_msg void OnResolution();
    afx_msg void OnQuality();
    afx_msg void OnCustom();
    afx_msg void OnPrivacyOn();
    afx_msg void OnPrivacySetup();
    afx_msg void OnShowName();
    afx_msg void OnDateFormat();
    afx_msg void OnShowDate();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // The live picture of a camera in the OSD editor, and the monitor it follows.
    void StartCameraPreview(int camera);
    void StopCameraPreview();
    void FollowMonitor();
    void PlaceCanvas();
    void ShowOsdItems(const CfgCamBase& base);
    // The OSD attribute and date format lists (the dates of today in each format code).
    void FillOsdLists();
    int SelectedDateCode() const;
    CSize TextExtent(const std::string& text);
    void ShowNameItem(const CfgCamBase& base, bool show);
    void ShowDateItem(const CfgCamBase& base, bool show);

    void LoadRow(int row);
    // One sub-record's send result: true goes on with the camera.
    bool SendResult(int result, int camera, std::vector<int>& badCameras);
    void EnableIds(std::initializer_list<UINT> ids, bool enable);
    void ShowPtz(const CfgCamPTZ& ptz);

    CStreamPanelCtrls m_panel;

    CFarconfApp& m_app;
    int m_nCamera;
    CXPStyleButton m_btnOK, m_btnCancel, m_btnApply, m_btnRename;
    CToolTipEdit m_editPort;
    CDlgSetPositionChild m_osd;
    bool m_bPreviewing = false;
    int m_nPreviewCamera = -1;
    LONG m_nMonitor = -1;
    bool m_bInited = false;
};

class CDlgCfgCamera : public CCfgPageDialog {
public:
    explicit CDlgCfgCamera(CFarconfApp& app);

    bool RefreshPage() override;
    bool SaveToServer() override { return true; }
    bool LoadFromServer() override;
    int AskSaveChanges() override { return -1; }
    bool ValidateInput() override { return true; }
    void EnableCtrls(bool enable) override;

    void OnModify();
    CListCtrlEx& List() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnListClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListDblClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListKeyDown(NMHDR* header, LRESULT* result);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

    void UpdateModify();

    CFarconfApp& m_app;
    CListCtrlEx m_list;
    CImageList m_images;
    CXPStyleButton m_btnModify;
    int m_nSelected = -1;
};

} // namespace farconf
