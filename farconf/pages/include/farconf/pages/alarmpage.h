// The alarm linkage page of the main window: every alarm source whose linkage is on (alarm inputs,
// the three detections of each camera, the exception alarms) with a mark per action; adding
// sources, changing their linkage in the linkage editor and switching sources off.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/greypopup.h"
#include "farconf/kit/skindialog.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/cfgpage.h"
#include "farconf/pages/schedconv.h"
#include "ui/listctrlex.h"
#include "ui/trees.h"

#include <vector>

namespace farconf {

enum { SRC_ALARMIN = 1, SRC_VIDEOLOSS = 2, SRC_MOTION = 3, SRC_TAMPER = 4, SRC_EXCEPTION = 5 };
enum {
    ROW_ALARMIN_GROUP = 100,
    ROW_CAMERA_GROUP = 101,
    ROW_EXCEPTION_GROUP = 102,
    ROW_ALARMIN = 103,
    ROW_CAMERA = 104,
    ROW_CAMERA_ALARM = 105,
    ROW_EXCEPTION = 106,
};
enum { FARCONF_EXCEPTIONS = 5, FARCONF_ALARM_OUTS = 96 };

inline DWORD AlarmRowCode(int type, int kind, int index) {
    return static_cast<DWORD>(type) | (static_cast<DWORD>(kind & 0xFF) << 16) |
           (static_cast<DWORD>(index) << 24);
}
inline int RowType(DWORD code) {
    return static_cast<int>(code & 0xFF);
}
inline int RowKind(DWORD code) {
    return static_cast<int>((code >> 16) & 0xFF);
}
inline int RowIndex(DWORD code) {
    return static_cast<int>(code >> 24);
}

// The linkage record of a source in the cache (null for an unknown kind or index), its name and
// whether its linkage is on.
CfgAlarmLinkage* CachedLinkage(CFarconfApp& app, int kind, int index);
bool SourceEnabled(const CFarconfApp& app, int kind, int index);
// Switches a source off on the server; the cache follows on result 1 only. The result code.
int DisableSource(CFarconfApp& app, int kind, int index);

// The alarm sources' pictures of the alarm page's grid and the add-source tree, 16 x 16: 0 all
// alarms, 1 alarm-input group, 2 camera group, 3 screen with a red dot, 4 camera, 5 alarm input,
// 6 video loss, 7 motion, 8 tamper, 9 exception group, 10..14 the exceptions by position, 15 a check
// mark. False when the list cannot be made.
bool LoadSourcePictures(CImageList& images);

// A source's name as the window shows it: the names the station gives its exceptions and its alarm
// inputs and outputs ("[address]" + a numbered word) are in the station's language, and show in the
// window's own; names the operator gave show as they are.
CString ShownSourceName(const CString& name);

class CDlgCfgAlarm : public CCfgPageDialog {
public:
    explicit CDlgCfgAlarm(CFarconfApp& app);

    bool RefreshPage() override;
    bool SaveToServer() override { return true; }
    bool LoadFromServer() override;
    int AskSaveChanges() override { return 0; }
    bool ValidateInput() override { return true; }
    void EnableCtrls(bool enable) override;

    void FillList();
    // Switches the sources of the selected row off; rows of refused sources stay (reported).
    void DeleteSelected();

    CListCtrlEx m_list;
    CImageList m_images; // LoadSourcePictures

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnAddSource();
    afx_msg void OnModifySource();
    afx_msg void OnDeleteSource() { DeleteSelected(); }
    afx_msg void OnRowClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnRowDblClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

    int AddRow(const CString& text, int depth, int image, DWORD code, const DWORD* actions, bool disabled);
    // The selected row's code; false for none or a disabled camera's row.
    bool SelectedCode(DWORD& code, int& row) const;
    void UpdateButtons();

    CFarconfApp& m_app;
    CXPStyleButton m_btnAdd, m_btnModify, m_btnDelete;
    std::vector<bool> m_rowDisabled;
};

// The sources whose linkage is off, ticked for adding.
class CDlgAddTrig : public CGreyPopup {
public:
    explicit CDlgAddTrig(const CFarconfApp& app);
    BYTE m_bySelCamera[FARCONF_CAMERAS * 3]{};
    BYTE m_bySelAlarmIn[FARCONF_ALARM_INPUTS]{};
    BYTE m_bySelException[FARCONF_EXCEPTIONS]{};
    // The checked sources of the tree into the three arrays; false when none is checked.
    bool CollectChecked();
    CNotifyTreeCtrl m_tree;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnTypeChange();
    DECLARE_MESSAGE_MAP()

    void FillTree(int type);
    BYTE* Mark(DWORD code);
    HTREEITEM AddItem(HTREEITEM parent, const CString& text, int image, DWORD code);

    const CFarconfApp& m_app;
    CImageList m_stateImages;
    CImageList m_images; // LoadSourcePictures
    CXPStyleButton m_btnOK, m_btnCancel;
};

} // namespace farconf
