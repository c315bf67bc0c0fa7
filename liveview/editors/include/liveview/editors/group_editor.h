// The preview group editor: the group's name, dwell time and one of seven layouts, with cameras
// dragged from its camera tree into the layout's cells. The editor works on its own members; the
// caller copies a group in before and out after OK (RunGroupEditor does both for a group slot and
// saves it).
//
// Cameras travel from the tree to a cell in the private camera drag format only; a drop is taken
// when it is exactly one valid camera item of a device slot 0..63.
#pragma once

#include "liveview/panes/split_layout.h"
#include "liveview/widgets/camera_drag.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/dragtrees.h"
#include "ui/tipedit.h"

enum : UINT {
    IDD_GROUPSET = 855,
    IDD_GROUPPANE = 863,
    IDC_GROUP_NAME = 1523,
    IDC_GROUP_DWELL = 1525,
    IDC_GROUP_SPIN = 1299,
    IDC_GROUP_TREE = 1530,
    IDC_GROUP_LAYOUT1 = 1531,
    IDC_GROUP_LAYOUT16 = 1537,
    IDC_GROUP_AREA = 1538,
    IDC_GROUP_FRAME1 = 1539,
    IDC_GROUP_FRAME2 = 1540,
    IDC_GROUP_KEYBOARD = 1771,
    IDC_GROUPPANE_DELETE = 1541,
    IDS_GROUP_TOO_MANY = 1683,
    IDS_GROUP_BAD_NAME = 1673,
    IDS_GROUP_NO_NAME = 1674,
    IDS_GROUP_SAME_NAME = 4026,
    IDS_GROUP_BAD_DWELL = 1681,
    IDS_GROUP_DWELL_TIP = 1912,
    IDS_GROUP_DEFAULT_NAME = 4004,
    IDS_GROUP_TREE_ROOT = 4025,
    IDS_GROUPPANE_DELETE_TIP = 6201,
    WM_PAGE_GROUPCHANGED = 1143, // -> live-view page: a group changed (group index)
    LOG_MINOR_GROUP_CHANGED = 357,
};

enum { kGroupCells = 16 };

// The layout index of a layout button (1531..1537), -1 for other ids.
int GroupLayoutOfButton(UINT id);

class CDlgGroupSet;

// One cell of the layout: the camera it holds and a delete button.
class CdlgGroupPane : public CDialog {
public:
    CdlgGroupPane() : CDialog(IDD_GROUPPANE) {}

    void SetCamera(LONG device, LONG channel);
    void Clear() { SetCamera(-1, -1); }
    // A drop of the private camera format; TRUE when it was a camera and the cell took it.
    BOOL TakeDrop(const COleDataObject* data);

    LONG m_nDevice = -1;
    LONG m_nChannel = -1;
    CDlgGroupSet* m_pOwner = nullptr;
    CButtonST m_btnDelete;
    CWndDropTarget m_dropTarget;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDelete();
    afx_msg LRESULT OnDropEx(WPARAM info, LPARAM);
    afx_msg LRESULT OnDragOther(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    CBrush m_brBlack;
};

// The editor's camera tree: a row dragged out travels as its item value in the private format.
class CGroupCameraTree : public CTreeCtrlEx {
protected:
    afx_msg void OnBeginDragItem(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

class CDlgGroupSet : public CDlgUI {
public:
    explicit CDlgGroupSet(CWnd* parent = nullptr);

    // Takes the camera into the cell: every other visible cell holding it lets it go.
    void DropCamera(CdlgGroupPane* cell, LONG device, LONG channel);
    void SelectLayout(int layout);
    void ArrangePanes();
    // The OK checks; TRUE when the dialog may end with OK.
    BOOL CheckInput();

    CString m_strName;
    int m_nGroup = -1; // the group edited; -1 for a new one
    int m_nStopTime = 10;
    int m_nLayout = 1;
    int m_nCellCount = 0;
    CdlgGroupPane m_Panes[kGroupCells];
    CSplitLayout m_Layout;
    CGroupCameraTree m_tree;
    CToolTipEdit m_editDwell;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    afx_msg void OnLayoutButton(UINT id);
    afx_msg void OnKeyboard();
    DECLARE_MESSAGE_MAP()

    CImageList m_images;
    CButtonST m_btnLayout[7];
    CButtonST m_btnOK, m_btnCancel, m_btnKeyboard;
    CBrush m_brBack;
};

// The caller's side for a group slot: fills the editor from the group (a new group when `group` is
// negative: the first free slot, named after `rowCount`), runs it and, after OK, stores, saves and
// logs the group and tells the live-view page. The group index, or -1 when nothing was stored.
int RunGroupEditor(CWnd* parent, int group, int rowCount);
// The editor's values into a group slot (the part of RunGroupEditor after OK); the database's
// refusal restores the slot as it was and is reported. TRUE when stored.
BOOL StoreGroupEdit(const CDlgGroupSet& editor, int group, BOOL isNew);
// Fills an editor from a group slot (a change), or with the defaults and a name (a new group).
void LoadGroupEdit(CDlgGroupSet* editor, int group, BOOL isNew, int rowCount);
