// The alarm linkage windows of the configuration centre: the page that lists the switched-on alarm
// sources with their actions (CDlgCfgAlarm), the wizard that picks sources to switch on
// (CDlgAddTrig) and the editor of a source's linkage with its tabs (CDlgTrigger).
#pragma once

#include "config/alarm/alarm_sources.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/ownerdrawtab.h"
#include "ui/schedtable.h"
#include "ui/skinscroll.h"
#include "ui/statuswnds.h"
#include "ui/supergrid.h"
#include "ui/tipedit.h"
#include "ui/trees.h"

#include <array>
#include <vector>

// A list view of check boxes: one row per item with its data; the checked rows' data.
void FillCheckList(CListCtrl& list, const std::vector<std::pair<CString, LONG>>& rows);
void SetCheckRow(CListCtrl& list, int row, bool on);
bool CheckRow(CListCtrl& list, int row);
std::vector<LONG> CheckedData(CListCtrl& list);
void CheckAll(CListCtrl& list, bool on);
// The name shown for a source; an exception without a name of its own shows its type's text.
CString SourceText(const AlarmSource& source);
// The used, enabled camera slots with their names (the rows of the camera lists).
std::vector<std::pair<CString, LONG>> CameraRows();

// One tab of the trigger editor: shows the current source's linkage and reads it back.
class CTrigTab : public CDialog {
public:
    explicit CTrigTab(UINT id) : CDialog(id), m_id(id) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(m_id, parent); }
    virtual void ShowParameter(const TrigParam& trig) = 0;
    // FALSE: a value is refused (the tab told the operator and kept the focus).
    virtual BOOL SaveParameter(TrigParam& trig) = 0;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnOK() override {}
    void OnCancel() override {}
    UINT m_id;
};

// Guard time tab: the week grid of the armed periods, a day's periods copied to another day or the
// whole week, a pressed day label arming that whole day.
class CDlgTrigGuard : public CTrigTab {
public:
    enum {
        IDD = 301,
        IDC_GRID = 1104,
        IDC_TO = 1238,
        IDC_FROM = 1239,
        IDC_COPY = 1377,
        IDC_DELETE = 1094,
        IDC_DELETE_ALL = 1293
    };
    CDlgTrigGuard() : CTrigTab(IDD) {}
    ~CDlgTrigGuard() override;
    void ShowParameter(const TrigParam& trig) override;
    BOOL SaveParameter(TrigParam& trig) override;
    CScheduleTableCtrl m_grid;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCopy();
    afx_msg void OnDelete();
    afx_msg void OnDeleteAll();
    DECLARE_MESSAGE_MAP()

private:
    static void GridNotify(int kind, int day, int slot);
    CButtonST m_btnCopy, m_btnDelete, m_btnDeleteAll;
};

// Record tab: on/off, pre-record and delay seconds with their spins, the cameras that record. The
// list, times and buttons follow the check box.
class CDlgTrigRec : public CTrigTab {
public:
    enum {
        IDD = 302,
        IDC_ENABLE = 1105,
        IDC_PRE = 1243,
        IDC_PRE_SPIN = 1299,
        IDC_DELAY = 1315,
        IDC_DELAY_SPIN = 1300,
        IDC_LIST = 1188,
        IDC_ALL = 1440,
        IDC_NONE = 1441
    };
    CDlgTrigRec() : CTrigTab(IDD) {}
    void ShowParameter(const TrigParam& trig) override;
    BOOL SaveParameter(TrigParam& trig) override;
    CImageList m_ticks; // the tick pictures of m_list (which goes first)
    CListCtrl m_list;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnEnable();
    afx_msg void OnAll();
    afx_msg void OnNone();
    DECLARE_MESSAGE_MAP()
    void EnableControls();
    CButtonST m_btnAll, m_btnNone;
    CToolTipEdit m_editPre, m_editDelay;
    CSpinButtonCtrl m_spinPre, m_spinDelay;
    DWORD m_keptRecord[2] = {0, 0}; // linked switched-off cameras: not listed, kept as stored
};

// PTZ tab: per camera the action at alarm begin (preset, cruise or track) and the preset it returns
// to after the alarm with the wait before it. A row is chosen in the list, edited below and set.
class CDlgTrigPTZ : public CTrigTab {
public:
    enum {
        IDD = 304,
        IDC_ENABLE = 1105,
        IDC_LIST = 1485,
        IDC_ADD = 1051,
        IDC_MODIFY = 1093,
        IDC_DELETE = 1242
    };
    CDlgTrigPTZ() : CTrigTab(IDD) {}
    void ShowParameter(const TrigParam& trig) override;
    BOOL SaveParameter(TrigParam& trig) override;
    // Rebuilds the rows from the tab's copy (cleaning it as the camera tables say).
    void FillPtzList();
    // Runs the PTZ action editor: add (no slot) or modify a camera's action.
    void RunEditor(int modifySlot);
    void OnBtnAdd() { RunEditor(-1); }
    void OnBtnModify();
    void OnBtnDelete();
    // The camera whose PTZ may not move (a motion source's own camera); -1 none.
    int m_nForbidSlot = -1;
    CListCtrlEx m_list;
    TrigParam m_trig;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnEnable();
    afx_msg void OnDblClkList(NMHDR* nm, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void EnableButtons();
    CImageList m_images;
    CButtonST m_buttons[3];
};

// The PTZ action editor: one camera's preset, cruise or track, the return preset and the wait.
class CDlgTrigPtzSub : public CDlgUI {
public:
    enum {
        IDD = 727,
        IDC_CAMERA = 1452,
        IDC_KIND = 1220,
        IDC_NUMBER = 1449,
        IDC_NUMBER_LABEL = 1427,
        IDC_BACK = 1482,
        IDC_WAITTIME = 1310,
        IDC_UNIT = 1481,
        IDC_KEYBOARD = 1771
    };
    explicit CDlgTrigPtzSub(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}
    TrigParam m_TrigParam;
    int m_nEditMode = 0; // 0 add, 1 modify
    int m_nModifySlot = -1;
    int m_nForbidSlot = -1;
    CToolTipEdit m_editWait; // tip: the ranges of the wait in its three units
    // Writes the controls into m_TrigParam for the slot; FALSE (told) when refused.
    BOOL StoreChannel(int slot);
    void LoadChannel(int slot);
    void FillControls(int slot, int kind);
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelCamera();
    afx_msg void OnSelKind();
    afx_msg void OnSelBack();
    DECLARE_MESSAGE_MAP()

private:
    int CurrentSlot();
    int m_nCurChanIndex = 0;
    CButtonST m_btnOk, m_btnCancel;
};

// Relay output tab: on/off, the outputs switched on, and whether they stay on or switch off a
// delay (number and unit) after the alarm.
class CDlgTrigRelayOut : public CTrigTab {
public:
    enum {
        IDD = 303,
        IDC_ENABLE = 1105,
        IDC_DELAY_TYPE = 1492,
        IDC_DELAY = 1106,
        IDC_UNIT = 1496,
        IDC_LIST = 1189,
        IDC_ALL = 1440,
        IDC_NONE = 1441,
        IDC_ADVANCED = 1442
    };
    CDlgTrigRelayOut() : CTrigTab(IDD) {}
    void ShowParameter(const TrigParam& trig) override;
    BOOL SaveParameter(TrigParam& trig) override;
    CImageList m_ticks; // the tick pictures of m_list (which goes first)
    CListCtrl m_list;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnEnable();
    afx_msg void OnSelDelayType();
    afx_msg void OnAll();
    afx_msg void OnNone();
    // The port dialog; after its OK the list shows the new names with the ticks kept.
    afx_msg void OnBtnAdvanced();
    // Edits keep their colours; the tab and its other controls are drawn on its grey brush.
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()
    void FillOutputs(const std::vector<LONG>& ticked);
    void EnableControls();
    CButtonST m_btnAll, m_btnNone, m_btnAdvanced;
    CToolTipEdit m_editDelay;
    CBrush m_brush;
};

// Other actions tab: e-map, SMS, upload, the alarm sound with its list, the mail with its snapshot
// camera and text, and the pop-up cameras (the first four chosen, in slot order).
class CDlgTrigOther : public CTrigTab {
public:
    enum {
        IDD = 305,
        IDC_MAP = 1110,
        IDC_SMS = 1302,
        IDC_UPLOAD = 1303,
        IDC_SOUND = 1306,
        IDC_SOUND_FILE = 1214,
        IDC_SOUND_SET = 1087,
        IDC_MAIL = 1109,
        IDC_MAIL_CAMERA = 1221,
        IDC_MAIL_SET = 1544,
        IDC_POPUP = 1301,
        IDC_POPUP_NAMES = 1647,
        IDC_POPUP_SET = 1545
    };
    CDlgTrigOther() : CTrigTab(IDD) {}
    void ShowParameter(const TrigParam& trig) override;
    BOOL SaveParameter(TrigParam& trig) override;
    // How the settings buttons run their dialogs (tests replace them): the sound list, the alarm
    // mail text, the pop-up camera chooser on a copy of the choice (IDOK: the copy was taken).
    static INT_PTR (*s_pfnRunSoundList)(CWnd* parent);
    static INT_PTR (*s_pfnRunMailText)(CWnd* parent);
    static INT_PTR (*s_pfnRunPopChooser)(CWnd* parent, BYTE select[MAX_DEV_SLOTS]);
    // The sound combo filled again from the application's list, `keepId` chosen when listed.
    void FillSounds(LONG keepId);
    // Per camera slot: non-zero = chosen to pop up.
    BYTE m_byPopChan[MAX_DEV_SLOTS]{};
    // Whether the editor showed an exception source when the tab was made (map and upload off).
    BOOL m_bExceptionAtCreate = FALSE;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSound();
    afx_msg void OnMail();
    afx_msg void OnPopup();
    afx_msg void OnBtnSoundSet();
    afx_msg void OnBtnMailSet();
    afx_msg void OnBtnPopChanSet();
    DECLARE_MESSAGE_MAP()
    void ShowPopNames();
    void FillMailCameras(LONG linked);
    CButtonST m_btnSound, m_btnMail, m_btnPop;
};

// The chooser of the pop-up cameras: one row per camera in use, any number ticked.
class CDlgTrigOtherPopChan : public CDlgUI {
public:
    enum { IDD = 1090, IDC_LIST = 1330, IDC_OK = 1033, IDC_CANCEL = 1732 };
    explicit CDlgTrigOtherPopChan(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}
    BYTE m_bySelect[MAX_DEV_SLOTS]{};
    CImageList m_ticks; // the tick pictures of m_list (which goes first)
    CListCtrl m_list;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBtnOk() { OnOK(); }
    afx_msg void OnBtnCancel() { OnCancel(); }
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnOk, m_btnCancel;
};

// The copy dialog: which parts of the current linkage go onto which sources of the same kind.
class CDlgTrigCopy : public CDlgUI {
public:
    enum { IDD = 1119, IDC_GUARD = 1461, IDC_LIST = 1330, IDC_ALL = 1377, IDC_NONE = 1332 };
    // The option boxes with their HandleType bits.
    static const std::pair<int, DWORD> kOptions[9];
    CDlgTrigCopy() : CDlgUI(IDD) {}
    // Set before DoModal: 1 alarm input, 2 video loss, 3 motion, 4 tamper, 5 exception.
    int m_nSourceKind = 2;
    // Results of OK: the chosen targets (input number, camera slot or exception record), the parts.
    std::vector<AlarmSource> m_targets;
    DWORD m_dwCopyFlags = 0;
    BOOL m_bCopyGuard = FALSE;
    BOOL PreTranslateMessage(MSG* msg) override;
    CImageList m_ticks; // the tick pictures of m_list (which goes first)
    CListCtrl m_list;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAll();
    afx_msg void OnNone();
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_buttons[4];
};

// Working copy of one source in the editor.
struct TrigSrcItem {
    AlarmSource source;
    DWORD enable = 0;
    TrigParam trig;
    // Motion and tamper sources: the settings the area dialog edits, stored once it returned OK.
    MoveDetectCfg motion;
    ShelterDetectCfg tamper;
    bool areaEdited = false;
};

class CDlgTrigger : public CDlgUI {
public:
    enum {
        IDD = 300,
        IDC_SRCTYPE = 1217,
        IDC_CHANNEL = 1097,
        IDC_SUBTYPE = 1098,
        IDC_CHANNEL_LABEL = 1427,
        IDC_SUBTYPE_LABEL = 1471,
        IDC_COPYTO = 1375,
        IDC_AREA = 1101,
        IDC_APPLY = 3,
        IDC_TAB_GUARD = 1661,
        IDC_TAB_REC = 1749,
        IDC_TAB_PTZ = 1001,
        IDC_TAB_RELAY = 1750,
        IDC_TAB_OTHER = 1751,
        IDC_PAGE_AREA = 1550,
        IDC_TAB = 1103
    };
    CDlgTrigger() : CDlgUI(IDD) {}
    // How the area button edits a camera's motion or tamper copy (the program sets them to the area
    // dialog over the camera's picture); IDOK when the copy took the dialog's values.
    static INT_PTR (*s_pfnEditMotion)(CWnd* parent, LONG slot, MoveDetectCfg& motion);
    static INT_PTR (*s_pfnEditTamper)(CWnd* parent, LONG slot, ShelterDetectCfg& tamper);

    // Add mode: the sources the wizard picked switch on. Modify mode: one source.
    BOOL m_bModify = FALSE;
    std::vector<AlarmSource> m_added;
    AlarmSource m_modify;
    BOOL m_bApplied = FALSE;
    // Sources whose store failed in the last OK or Apply (the database refused).
    int m_nFailed = 0;

    std::vector<TrigSrcItem> m_items;
    int m_nCur = -1;
    // Stores every working copy that differs; FALSE when a store failed (the operator was told).
    BOOL SaveAll();
    // Reads the current source's tabs into its working copy; FALSE when a tab refused.
    BOOL SaveCur();
    // Copies the current linkage's parts onto the targets (taken into the working copies).
    void CopyToSources(const std::vector<AlarmSource>& targets, DWORD parts, bool guard);
    void SelectItem(int item);
    // The item of a source (type 0 input, 1 channel alarm, 2 exception; kind -1: any kind); -1.
    int FindItem(int type, LONG index, LONG kind) const;
    // Fills the source type, source and channel alarm kind combos with `item` chosen.
    void FillSourceCombos(int item);
    // Makes an item current after the current one's tabs were taken (a refusal keeps the current).
    void ChooseItem(int item);
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnApply();
    afx_msg void OnSelSrcType();
    afx_msg void OnSelChannel() { OnSubTypeOrChannel(); }
    afx_msg void OnSelSubType() { OnSubTypeOrChannel(); }
    void OnSubTypeOrChannel();
    afx_msg void OnTab(UINT id);
    afx_msg void OnTabGuard();
    afx_msg void OnTabPtz();
    afx_msg void OnCopyTo();
    afx_msg void OnArea();
    // The template's tab control: the tab buttons choose the pages, its selection changes nothing.
    afx_msg void OnSelChangeTab(NMHDR*, LRESULT* result) { *result = 0; }
    DECLARE_MESSAGE_MAP()

public:
    COwnerDrawTabCtrl m_tab;

private:
    // The tabs in button order: guard time, record, alarm output, other.
    std::array<CTrigTab*, 5> Tabs();
    void ShowTab(int tab);
    CDlgTrigGuard m_dlgGuard;
    CDlgTrigRec m_dlgRec;
    CDlgTrigPTZ m_dlgPTZ;
    CDlgTrigRelayOut m_dlgRelayOut;
    CDlgTrigOther m_dlgOther;
    CButtonST m_buttons[10];
};

class CDlgAddTrig : public CDlgUI {
public:
    enum { IDD = 868, IDC_SRCTYPE = 1644, IDC_TREE = 1487, IDC_TYPE_FRAME = 1551, IDC_TREE_FRAME = 1552 };
    CDlgAddTrig() : CDlgUI(IDD) {}
    // The tree's and the combo's icons (15, on white) and the check boxes (13 wide, on magenta).
    CImageList m_imgList, m_imgState;
    CComboBoxEx m_cmbSrcType;
    BYTE m_bySelCam[MAX_DEV_SLOTS][3]{};
    BYTE m_bySelAlarmIn[96]{};
    BYTE m_bySelExcpt[5]{};
    // The picked sources in the editor's order.
    std::vector<AlarmSource> Selection() const;
    void FillTree(int type);
    CNotifyTreeCtrl m_tree;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelChangeSrcType();
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void Collect(HTREEITEM item);
    CButtonST m_btnNext, m_btnCancel;
    CBrush m_brBack, m_brCtrl;
};

class CDlgCfgAlarm : public CDialog {
public:
    enum {
        IDD = 219,
        IDC_TITLE = 1047,
        IDC_GRID = 1048,
        IDC_ADD = 1266,
        IDC_MODIFY = 1268,
        IDC_DELETE = 1085,
        IDC_MAIL = 1086,  // hidden: the alarm mail dialog
        IDC_SOUND = 1087, // hidden: the alarm sound list
    };
    // Images of the grid's list: the rows' icons and the tick of a linked action.
    enum { IMG_TICK = 15, IMG_COUNT = 16 };
    // Row kinds of the grid's node ids.
    enum {
        ROW_ROOT = 0,
        ROW_INPUTS = 100,
        ROW_CAMERAS = 101,
        ROW_EXCEPTIONS = 102,
        ROW_INPUT = 103,
        ROW_CAMERA = 104,
        ROW_KIND = 105,
        ROW_EXCEPTION = 106
    };
    CDlgCfgAlarm() : CDialog(IDD) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }
    void InitList();
    // The source of a grid row (kind 0 for rows that are not sources).
    AlarmSource RowSource(int row);
    int RowKind(int row);
    void OnBtnAdd();
    void OnBtnModify();
    void OnBtnDelete();
    void OnBtnMail();
    void OnBtnSound();
    BOOL PreTranslateMessage(MSG* msg) override;
    CSuperGridCtrl m_gridAlarm;
    CSkinScrollWnd* m_pScrollWnd = nullptr; // the grid's skinned scroll bars
    CImageList m_imgList;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnClickList(NMHDR* nm, LRESULT* result);
    afx_msg void OnDblClkList(NMHDR* nm, LRESULT* result);
    afx_msg LRESULT OnRemoteChange(WPARAM, LPARAM);
    afx_msg LRESULT OnIgnored(WPARAM, LPARAM) { return 1; }
    DECLARE_MESSAGE_MAP()

private:
    struct EditorOpen {
        explicit EditorOpen(bool& flag) : flag(flag) { flag = true; }
        ~EditorOpen() { flag = false; }
        bool& flag;
    };
    void UpdateButtons();
    void ModifyRow(int row);
    std::vector<AlarmSource> SourcesBelow(int row);
    bool m_bEditing = false; // an editor of the page is open
    CPanelTitle m_panelTitle;
    CButtonST m_btnAdd, m_btnModify, m_btnDelete, m_btnMail, m_btnSound;
    BOOL m_bInited = FALSE;
};
