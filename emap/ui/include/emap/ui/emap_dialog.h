// The e-map's working area: the map tree on the left, the canvas on the right, the edit tools above
// the canvas in edit mode, and up to four live pop-ups. It owns the view state (open map, edit
// mode, history, active alarm keys) and runs every change of maps and elements. UI thread only;
// alarms from the engine reach it through the frame, on this thread.
#pragma once

#include "emap/emap_alarm.h"
#include "emap/ui/emap_canvas.h"
#include "emap/ui/emap_preview.h"
#include "ui/buttonst.h"
#include "ui/linkctrls.h"
#include "ui/skinscroll.h"

#include <vector>

enum : UINT {
    EMAP_WM_TREE_CLICK = 0x7E9,
    EMAP_WM_TREE_DBLCLK = 0x7EA,
    EMAP_WM_SLOT_REMOVED = 0xFBA, // wparam 101 or 103, lparam the slot
    IDD_EMAP_NEW = 585,
    IDD_EMAP_PANEL = 667,
    IDC_EMAP_EDIT = 1158,
    IDC_EMAP_CLEAR = 1211,
    IDC_EMAP_TREE = 255,
    IDC_EMAP_MAPLIST = 1065,
    IDC_EMAP_HISTORY_BACK = 1152,
    IDC_EMAP_HISTORY_FORWARD = 1153,
    IDC_EMAP_LIST_TAB = 1156,
    IDC_EMAP_PARENT = 1191,
    IDC_EMAP_ZOOM_MENU = 1195,
    IDC_EMAP_DLG_ZOOM_IN = 1196,
    IDC_EMAP_DLG_ZOOM_OUT = 1197,
    IDC_EMAP_ACTUAL_SIZE = 1396,
    ID_EMAP_MENU_ACTUAL = 1256,
    ID_EMAP_MENU_FIT = 1257,
};

extern LONG g_CurMapLsh;

// The tree item's record.
struct EMAP_TREE_DATA {
    LONG iType = -1; // 1 map, 101/102/103 element
    LONG lLsh = -1;
    LONG lOwnerLsh = -1;
};

class CEmapTreeWnd : public CWnd {
public:
    BOOL Create(CWnd* parent, const RECT& rect);
    CTreeCtrl& Tree() { return m_tree; }
    // The skinned scroll-bar frame round the tree, null until made.
    CSkinScrollWnd* ScrollFrame() const { return m_scrollFrame; }
    // Depth-first search of the start item and everything below it.
    HTREEITEM FindItem(LONG lsh, LONG type, HTREEITEM start);
    // Over every top-level item.
    HTREEITEM FindAnywhere(LONG lsh, LONG type);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    DECLARE_MESSAGE_MAP()

private:
    CTreeCtrl m_tree;
    CSkinScrollWnd* m_scrollFrame = nullptr;
    CImageList m_images;
};

class CEmapOperatePanel : public CWnd {
public:
    BOOL Create(CWnd* parent);
    void SetEditState(BOOL edit);
    void SetElementSelected(BOOL selected);
    LONG m_openMap = -1;
    CHoverButton& Button(UINT id);

protected:
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    // Enables or disables a tool button together with its pictures.
    void EnableTool(UINT id, BOOL enable);
    CHoverButton m_buttons[10];
    CBitmap m_separator;
    CToolTipCtrl m_tips;
    BOOL m_edit = FALSE, m_selected = FALSE;
};

class CEmapNew : public CDialog {
public:
    CEmapNew();
    ~CEmapNew() override;
    BOOL Create(CWnd* parent);

    // View.
    void ShowAll(BOOL show);
    BOOL OpenMap(LONG map, BOOL addHistory);
    BOOL OpenLinkedMap(LPCSTR name, LONG map);
    void SetSelElementName(LPCSTR name) { m_selName = name; }
    const CString& GetSelElementName() const { return m_selName; }
    void SetElementSelected(BOOL selected);
    BOOL IsMapLoaded() const { return m_canvas.IsMapLoaded(); }
    int GetElementCount() const { return m_canvas.GetElementCount(); }
    void FillTree();
    void Relayout();

    // Editing.
    BOOL AddMapAt(LONG where);
    BOOL AddElementToCurMap(LONG kind, int x, int y, LONG extra);
    BOOL AddElement(LONG map, LONG kind, int x, int y, LONG extra);
    void DeleteCurMap();
    void EditCurMap();
    BOOL DeleteAllElements();
    BOOL DeleteElement(LPCSTR name, LONG map, BOOL confirm);
    void EditElement(LPCSTR name);
    void ToggleEditMode();
    void EndEdit();
    BOOL IsEditMode() const { return m_edit; }
    void RemoveLinkedObjects(LONG kind, LONG slot);
    void SavePositions(LONG map);

    // Alarms.
    void SetAlarmState(BOOL enable, LONG type, LONG linkLsh, LONG linkTemp, const EMAP_ALARM_INFO* info);
    void ClearElementAlarm(LPCSTR name);
    void ClearAllAlarms();
    BOOL HasAlarms() const { return !m_keys.Empty(); }
    BOOL HasMaps();
    BOOL IsLinked(LONG type, LONG linkLsh, LONG except, LONG linkTemp) const;
    void ShowPreviewWnds(int mode);
    // Opens the camera's live pop-up (at most four); false when none was opened.
    BOOL OpenCameraPopup(LONG slot, LPCSTR title, CPoint at);
    void RefreshAlarms(const EMAP_ALARM_INFO* info);

    // History of opened maps (oldest first) and the open map's place in it.
    void HistoryBack();
    void HistoryForward();
    void OpenParentMap();
    const std::vector<LONG>& History() const { return m_history; }
    int HistoryPos() const { return m_historyPos; }
    // The zoom menu's commands (actual size, fit to window).
    void ZoomMenuCommand(UINT id);
    // Hides or shows the map tree (the list tab).
    void ToggleTree();
    BOOL IsTreeHidden() const { return m_treeHidden; }
    CComboBoxEx& MapList() { return m_mapList; }
    CHoverButton& ListTab() { return m_listTab; }
    CButton* HiddenButton(UINT id);

    CEMapCtrl30& Canvas() { return m_canvas; }
    CEmapTreeWnd& TreeWnd() { return m_treeWnd; }
    CEmapOperatePanel& Panel() { return m_panel; }
    CEmapPreview& Preview(int i) { return m_previews[i]; }
    const CEmapAlarmKeys& Keys() const { return m_keys; }
    // Settles the answer of the next confirmation boxes (tests and gallery); 0 asks the operator.
    int m_autoAnswer = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnEditButton();
    afx_msg void OnClearButton();
    afx_msg BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg LRESULT OnElementDblClk(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTreeClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTreeDblClk(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSlotRemoved(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

public:
    // One line of what the e-map shows (written to the program's console when it changes).
    CString StatusLine();

private:
    CString m_status;

private:
    int Ask(UINT textId);
    void FillMap(HTREEITEM parentItem, LONG parent, int depth);
    void FreeTreeData(HTREEITEM item);
    void DeleteTreeItem(HTREEITEM item);
    void SelectMapItem(LONG map, BOOL addHistory);
    void AddHistory(LONG map);
    void RemoveFromHistory(LONG map);
    void SetHistoryButtons();
    void SetParentButton(LONG map);
    void FillMapList();
    void FillMapRows(LONG parent, int depth);
    void SyncMapList(LONG map);
    void OpenHistoryEntry(LONG map);
    void ZoomMenu();
    void EnterEdit(BOOL enter);
    void SetClearButtonState();
    int EditDialog(LONG kind, LONG map, LONG extra, LONG* id, BOOL add);

    CEMapCtrl30 m_canvas;
    CEmapTreeWnd m_treeWnd;
    CEmapOperatePanel m_panel;
    CEmapPreview m_previews[4];
    CButtonST m_editButton, m_clearButton;
    CHoverButton m_listTab; // hides or shows the map tree
    CButton m_hidden[7];
    CToolTipCtrl m_tips;
    CComboBoxEx m_mapList;
    BOOL m_treeHidden = FALSE;
    int m_zoomLevel = 10;
    BOOL m_fit = FALSE;
    CBrush m_back;
    CEmapAlarmKeys m_keys;
    std::vector<LONG> m_history;
    int m_historyPos = -1;
    BOOL m_edit = FALSE;
    BOOL m_initialised = FALSE;
    CString m_selName;
};
