// The record schedule page of the main window and its dialogs: the cameras that record with their
// template or own schedule; adding, changing and deleting schedules; the ten record templates.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/greypopup.h"
#include "farconf/kit/skindialog.h"
#include "farconf/kit/ticklist.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/cfgpage.h"
#include "farconf/pages/schedconv.h"
#include "ui/listctrlex.h"
#include "ui/tipedit.h"

#include <string>
#include <vector>

namespace farconf {

enum { REC_TEMPLATES = 10 };
using SchedWeek = CfgSchedSegment[7][8];

// The per-camera items of the record page from the cache (cameras the cache says exist).
void ItemsFromCache(const CFarconfApp& app, CamRecordItem* items);
// What an item changes against its cached camera (REC_SEND_* bits); the motion percent counts.
unsigned RecordChanges(const CamRecordItem& item, const CfgCameraRecord& cached);
// The names of `cameras` joined by ", ", one space and `message`; empty for no cameras.
CString CameraReport(const CFarconfApp& app, const std::vector<int>& cameras, UINT message);

// The page's schedule of a camera as shown in the list: a template's name or the own-schedule word.
class CDlgCfgRecord : public CCfgPageDialog {
public:
    explicit CDlgCfgRecord(CFarconfApp& app);

    bool RefreshPage() override;
    bool SaveToServer() override { return true; }
    bool LoadFromServer() override;
    int AskSaveChanges() override { return 0; }
    bool ValidateInput() override { return true; }
    void EnableCtrls(bool enable) override;

    void FillList(int select);
    // Deletes the schedules of the selected rows; rows the server did not accept stay.
    void DeleteSelected();

    CamRecordItem m_items[FARCONF_CAMERAS];
    CfgRecTemplate m_templates[REC_TEMPLATES];
    CListCtrlEx m_list;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnAdd();
    afx_msg void OnModify();
    afx_msg void OnDelete() { DeleteSelected(); }
    afx_msg void OnTemplates();
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListDblClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListKeyDown(NMHDR* nm, LRESULT* result);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

    void UpdateButtons();
    // After a schedule dialog: the items as the server has them.
    void ResyncItems();

    CFarconfApp& m_app;
    CXPStyleButton m_btnAdd, m_btnModify, m_btnDelete, m_btnTemplate;
    CImageList m_images;
    BOOL m_bInited = FALSE;
};

// The cameras without a schedule, ticked for adding.
class CDlgAddRecSched : public CGreyPopup {
public:
    explicit CDlgAddRecSched(const CFarconfApp& app);
    LONG m_bMark[FARCONF_CAMERAS]{};
    void Toggle(int row);
    void TickAll(bool tick);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnAll() { TickAll(true); }
    afx_msg void OnNone() { TickAll(false); }
    DECLARE_MESSAGE_MAP()

    void UpdateNext();

    const CFarconfApp& m_app;
    CTickList m_list;
    CXPStyleButton m_btnNext, m_btnCancel, m_btnAll, m_btnNone;
};

// Shared by the schedule dialog and the template editor: the grid with its type buttons, delete
// buttons and day copy.
class CSchedEditDialog : public CGreyPopup {
protected:
    CSchedEditDialog(UINT templateId, UINT gridId);
    ~CSchedEditDialog() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The week being edited (the current camera's own schedule or the current template).
    virtual SchedWeek* EditedWeek() = 0;
    SchedWeek* Week() { return EditedWeek(); }
    void LoadSegments();
    void SaveSegments();
    void SetPaintType(BYTE type);
    static void GridNotify(int kind, int day, int slot);
    // The two times of edits `pre` and `post`; false (message `refusal`, focus on `pre`) when the
    // pre-record time is not 0..30 or a field is not a number.
    bool ReadTimes(UINT pre, UINT post, int& preValue, int& postValue, UINT refusal = 1213);

    UINT m_gridId;
    CScheduleTableCtrl m_grid;
    BYTE m_byPaintType = SEG_SCHEDULE;
    CXPStyleButton m_buttons[13];
    CString m_strTypeText[2]; // of the schedule and motion buttons
    CToolTipEdit m_editPre, m_editPost;
    CSpinButtonCtrl m_spinPre, m_spinPost;
    // Attaches the two time edits with their range hints and their spins (0..30 and 0..999).
    void AttachTimeEdits(UINT pre, UINT post, UINT preSpin, UINT postSpin);
};

// The record schedule dialog: add (mode 0) for the ticked cameras, modify (mode 1) for one camera.
// It edits a copy of the page's items; apply sends what differs from the cache.
class CDlgCfgRecSchedule : public CSchedEditDialog {
public:
    CDlgCfgRecSchedule(CFarconfApp& app, const CamRecordItem* items, CfgRecTemplate* templates);

    int m_nMode = 1;
    int m_nCurCam = 0;
    LONG m_bSelCam[FARCONF_CAMERAS]{};
    BOOL m_bApplied = FALSE;
    CamRecordItem m_work[FARCONF_CAMERAS];

    bool ApplySchedules();
    void ShowCamera(int camera);
    void SetCustomView(bool own);
    // Copies the current camera's schedule to `cameras` (camera numbers; others are ignored).
    void CopyToCameras(const std::vector<int>& cameras);
    bool StoreCurrent();
    // The current camera's motion areas and record parameters in their editors; OK puts the edits
    // into its item (sent by the next apply), Cancel drops them.
    void OnMotionAreas();
    void OnRecordParameters();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    SchedWeek* EditedWeek() override;

    void ShowTemplate(int t);
    void OnCameraChange();
    void OnKindChange();
    void OnEditTemplates();
    void OnCopyToCameras();
    // One set command; false when the user lacks the right (reported).
    bool Send(int camera, unsigned what, std::vector<int>& failed);

    CFarconfApp& m_app;
    CfgRecTemplate* m_pTemplates;
    BOOL m_bUseTemplate = TRUE;
    int m_nCurTemplate = 0;
    CfgSchedSegment m_tplView[7][8]{};
};

// The ten record templates: name, schedule and times of each.
class CDlgRecTemplate : public CSchedEditDialog {
public:
    explicit CDlgRecTemplate(const CFarconfApp& app);
    CfgRecTemplate m_tplEdit[REC_TEMPLATES];
    int m_nFirstTemplate = 0;
    int m_nCurTemplate = 0;
    // Gives the current template a new name (only that one).
    void RenameCurrent(const CString& name);
    // Takes the fields into the current template; false when one is refused. A pre-record time out
    // of range is told with `refusal`: 1211 when another template is chosen, 1213 at OK.
    bool StoreTemplate(UINT refusal = 1213);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    SchedWeek* EditedWeek() override;
    void LoadTemplate(int t);
    void FillNames();
    bool CheckName();

    const CFarconfApp& m_app;
    CString m_strName;
};

} // namespace farconf
