// The three pages of the PTZ panel (presets, cruises, tracks), the new-preset prompt and the cruise
// editor. Every handler takes the current camera afresh and does nothing without one.
#pragma once

#include "liveview/ptz/ptz_core.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"

#include <initializer_list>

class CSkinScrollWnd;

enum : UINT {
    IDD_PTZ_PRESET = 384,
    IDD_PTZ_CRUISE = 385,
    IDD_PTZ_TRACK = 386,
    IDD_INPUT_PTZ = 1268,
    IDD_CRUISE_SET = 425,
    // preset page
    IDC_PRESET_LIST = 1034,
    IDC_PRESET_CALL = 1030,
    IDC_PRESET_ADD = 1140,
    IDC_PRESET_DELETE = 1032,
    IDC_PRESET_MODIFY = 1141,
    // cruise page
    IDC_CRUISE_LIST = 1192,
    IDC_CRUISE_CALL = 1142,
    IDC_CRUISE_ADD = 1143,
    IDC_CRUISE_MODIFY = 1148,
    IDC_CRUISE_DELETE = 1322,
    // track page
    IDC_TRACK_LIST = 1193,
    IDC_TRACK_RECORD = 1146,
    IDC_TRACK_CALL = 1145,
    IDC_TRACK_ADD = 1614,
    IDC_TRACK_MODIFY = 1149,
    IDC_TRACK_DELETE = 1615,
    // prompts
    IDC_INPUT_NUMBER_LABEL = 1684,
    IDC_INPUT_NUMBER_BOX = 1076,
    IDC_INPUT_NAME_LABEL = 1424,
    IDC_INPUT_NAME = 1213,
    IDC_INPUT_KEYBOARD = 1771,
    IDC_CRUISE_NAME = 1311,
    IDC_CRUISE_PRESETS = 1215,
    IDC_CRUISE_DWELL = 1310,
    IDC_CRUISE_POINT_ADD = 1371,
    IDC_CRUISE_POINT_DELETE = 1372,
    IDC_CRUISE_POINTS = 1194,
    IDC_CRUISE_FRAME_NAME = 1551,
    IDC_CRUISE_FRAME_POINTS = 1552,
    // menus
    IDM_PTZ_PRESET_MENU = 950,
    IDM_PTZ_CRUISE_MENU = 953,
    IDM_PTZ_TRACK_MENU = 954,
    ID_PRESET_DISABLE = 32897,
    ID_PRESET_ADD = 32891,
    ID_PRESET_MODIFY = 32893,
    ID_PRESET_DELETE = 32892,
    ID_PRESET_CALL = 32894,
    ID_CRUISE_ADD = 32917,
    ID_CRUISE_MODIFY = 32903,
    ID_CRUISE_DELETE = 32942,
    ID_CRUISE_CALL = 32905,
    ID_TRACK_ADD = 32911,
    ID_TRACK_MODIFY = 32924,
    ID_TRACK_DELETE = 32912,
    ID_TRACK_RECORD = 32923,
    ID_TRACK_CALL = 32925,
};

// What the three pages share: the list in its skinned scroll frame, the picture buttons placed
// along the bottom from the right, the grey background and the swallowed keys.
class CPtzPageBase : public CDialog {
public:
    CPtzPageBase(UINT templateId, CWnd* parent);
    ~CPtzPageBase() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    CListCtrlEx& List() { return m_list; }
    // The first selected row, -1 none.
    int SelectedRow() const;
    // Selects one row (tests and the right-click menu).
    void SelectRow(int row);

protected:
    void OnOK() override {}
    void OnCancel() override {}
    // Sets up the list with its three columns: the title id of the name column and the ids of the
    // texts the state column shows (its title among them), which it is made wide enough for.
    void SetupList(UINT nameTitle, std::initializer_list<UINT> states);
    void SetupButton(CButtonST& button, UINT over, UINT normal, UINT tip);
    void SetButtonFace(CButtonST& button, UINT over, UINT normal, UINT tip);
    // The row whose item data is `data`, -1 none.
    int RowOfData(DWORD_PTR data) const;
    // The list's right-click menu: the first popup of menu `id` (null when it does not load), the
    // cursor in screen coordinates and the row under it (-1 none), which is selected.
    CMenu* ListMenuAtCursor(CMenu& menu, UINT id, CPoint* cursor, int* row);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // The buttons from the right edge.
    std::vector<CButtonST*> m_rightToLeft;
    CListCtrlEx m_list;
    CSkinScrollWnd* m_pScroll = nullptr;
    CBrush m_brush;
    int m_nBtnHeight = 21;
    int m_nBtnWidth = 29;
    BOOL m_bEnable = FALSE;
};

class CDlgPreset : public CPtzPageBase {
public:
    explicit CDlgPreset(CWnd* parent = nullptr);
    void FillList(LONG device, LONG channel);
    void EnableButtons(BOOL enable);

    void OnCall();
    void OnAdd(CPoint cursor = CPoint(0, 0));
    void OnModify(CPoint cursor = CPoint(0, 0));
    void OnDelete();
    void OnDisableToggle(int row);

    CButtonST m_btnCall, m_btnAdd, m_btnDelete, m_btnModify;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListDblClk(NMHDR* nm, LRESULT* result);
    afx_msg void OnListRClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnBtnCall() { OnCall(); }
    afx_msg void OnBtnAdd();
    afx_msg void OnBtnDelete() { OnDelete(); }
    afx_msg void OnBtnModify();
    DECLARE_MESSAGE_MAP()
    void UpdateRowButtons();
};

class CDlgPtzCruise : public CPtzPageBase {
public:
    explicit CDlgPtzCruise(CWnd* parent = nullptr);
    void FillList(LONG device, LONG channel);
    void EnableButtons(BOOL enable);
    // Starts the selected cruise, or stops the one this camera runs.
    void OnCallCruise();
    void OnAdd();
    void OnModify();
    void OnDelete();

    CButtonST m_btnCall, m_btnAdd, m_btnModify, m_btnDelete;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListDblClk(NMHDR* nm, LRESULT* result);
    afx_msg void OnListRClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnBtnCall() { OnCallCruise(); }
    afx_msg void OnBtnAdd() { OnAdd(); }
    afx_msg void OnBtnModify() { OnModify(); }
    afx_msg void OnBtnDelete() { OnDelete(); }
    DECLARE_MESSAGE_MAP()
    void ShowRunning(BOOL running);
    void UpdateRowButtons();
    // Stops the camera's cruise on the device and clears its state (the list row's state too).
    void StopCruise(const PtzCam& cam);
    // Opens the editor for the slot (16: new) and writes the result; TRUE on OK.
    BOOL EditCruise(const PtzCam& cam, int slot, BOOL isNew, const CString& name);
};

class CDlgPTZTrack : public CPtzPageBase {
public:
    explicit CDlgPTZTrack(CWnd* parent = nullptr);
    void FillList(LONG device, LONG channel);
    void EnableButtons(BOOL enable);
    // Calls the selected track, or stops the replay this camera runs.
    void OnCallTrack();
    void OnRecordTrack();
    void OnAdd(CPoint cursor = CPoint(0, 0));
    void OnModify(CPoint cursor = CPoint(0, 0));
    void OnDelete();

    CButtonST m_btnRecord, m_btnCall, m_btnAdd, m_btnModify, m_btnDelete;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListDblClk(NMHDR* nm, LRESULT* result);
    afx_msg void OnListRClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnBtnRecord() { OnRecordTrack(); }
    afx_msg void OnBtnCall() { OnCallTrack(); }
    afx_msg void OnBtnAdd();
    afx_msg void OnBtnModify();
    afx_msg void OnBtnDelete() { OnDelete(); }
    DECLARE_MESSAGE_MAP()
    void ShowButtons(const PtzCam& cam);
    void UpdateRowButtons();
    void SetStateText(LONG slot, UINT textId);
};

// The new-preset prompt: a free number and a name.
class CDlgInputPtz : public CDialog {
public:
    explicit CDlgInputPtz(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    LONG m_nDevice = -1, m_nChannel = -1;
    CPoint m_ptCursor{0, 0};
    CString m_strName;
    LONG m_nNumber = 0;
    // Checks the typed name and takes the number: TRUE when the prompt may close with IDOK.
    BOOL Validate();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()
    void FillNumbers();

    CButtonST m_btnOK, m_btnCancel, m_btnKeyboard;
    CComboBox m_numbers;
    CBrush m_brush;
};

// The cruise editor: the name and up to 32 points (preset, dwell 1..3600 s).
class CDlgCruiseSet : public CDlgUI {
public:
    explicit CDlgCruiseSet(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    PtzCruise m_cruise; // the working copy; its points are the result on IDOK
    LONG m_nDevice = -1, m_nChannel = -1;
    int m_nSlot = PTZ_CRUISES; // 16: a new cruise
    CString m_strName;
    int m_nDwell = 5;

    void OnAddPoint();
    void OnDeletePoint();
    CListCtrlEx& Points() { return m_points; }
    CComboBox& Presets() { return m_presets; }
    // The checks of OK; TRUE when the editor may close (the points are rebuilt into m_cruise).
    BOOL Validate();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnBtnAdd() { OnAddPoint(); }
    afx_msg void OnBtnDelete() { OnDeletePoint(); }
    afx_msg void OnPointClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
    void AddPointRow(int presetSlot, int dwell);

    CListCtrlEx m_points;
    CComboBox m_presets;
    CButtonST m_btnAdd, m_btnDelete, m_btnOK, m_btnCancel, m_btnKeyboard;
    CSkinScrollWnd* m_pScroll = nullptr;
    CBrush m_brushBack, m_brushCtl;
};

// The checks of the cruise editor's OK (0 or the message id), on the trimmed name.
UINT CheckCruiseName(const ChanParam& param, int editedSlot, const CString& trimmedName);
