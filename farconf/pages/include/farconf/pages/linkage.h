// The linkage editor: the alarm linkage of the sources of one kind at a time, on tab pages (guard
// schedule, record, alarm output, other actions), sent per source when it differs from the cache.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/greypopup.h"
#include "farconf/kit/skindialog.h"
#include "farconf/kit/ticklist.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/alarmpage.h"
#include "ui/schedtable.h"
#include "ui/tipedit.h"

#include <array>
#include <memory>
#include <functional>
#include <vector>

namespace farconf {

struct LinkageEntry {
    char szName[32]{};
    DWORD dwEnable = 0;
    WORD wSrcIndex = 0;
    CfgAlarmLinkage linkage;
};

// The detection areas of a camera's motion and tamper entries, as the area editor takes them.
struct MotionAreaItem {
    CfgRect areas[8]{};
    BYTE bySensitivity = 0;
};
struct TamperAreaItem {
    WORD left = 0, top = 0, right = 0, bottom = 0;
};

// A tab page of the editor: loads from and saves into the entry shown.
class CTrigPage : public CGreyDialog {
public:
    explicit CTrigPage(UINT templateId) : CGreyDialog(templateId, nullptr), m_templateId(templateId) {}
    virtual void LoadFromEntry(const LinkageEntry& entry) = 0;
    // False (reported) when the page's input is refused.
    virtual bool SaveToEntry(LinkageEntry& entry) = 0;
    bool CreatePage(CWnd* parent) { return Create(m_templateId, parent) != FALSE; }

protected:
    UINT m_templateId;
};

class CDlgTrigGuard : public CTrigPage {
public:
    CDlgTrigGuard();
    ~CDlgTrigGuard() override;
    void LoadFromEntry(const LinkageEntry& entry) override;
    bool SaveToEntry(LinkageEntry& entry) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    static void GridNotify(int kind, int day, int slot);
    // The grid into the page's week, `change` applied to it, and the week back into the grid.
    void EditWeek(const std::function<void(BYTE (&guard)[7][8][4])>& change);
    CScheduleTableCtrl m_grid;
    BYTE m_guard[7][8][4]{};
    CXPStyleButton m_buttons[3];
};

// A page whose action is a bit mask shown as a ticked list (cameras recorded, outputs switched):
// the rows are the mask's numbers that exist; a click ticks or clears one, "all" and "none" every
// row. The page's controls follow its check box.
class CTrigMaskPage : public CTrigPage {
public:
    CTrigMaskPage(UINT templateId, UINT listId, UINT checkId, const CFarconfApp& app);
    CTickList m_list;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Whether number n has a row, and its name.
    virtual bool Exists(int n) const = 0;
    virtual CString Name(int n) const = 0;
    // Enables the page's controls as its check box says.
    virtual void EnableControls();
    // Shows the rows of the mask; bits of numbers without a row are dropped from it.
    void ShowRows();
    // The mask of the ticked rows only.
    void MaskFromRows();

    UINT m_listId;
    UINT m_checkId;
    const CFarconfApp& m_app;
    DWORD m_mask[4]{};
    CXPStyleButton m_btnAll, m_btnNone;
};

class CDlgTrigRec : public CTrigMaskPage {
public:
    explicit CDlgTrigRec(const CFarconfApp& app);
    void LoadFromEntry(const LinkageEntry& entry) override;
    bool SaveToEntry(LinkageEntry& entry) override;

protected:
    BOOL OnInitDialog() override;
    bool Exists(int n) const override;
    CString Name(int n) const override;
    void EnableControls() override;
    CToolTipEdit m_editPre, m_editPost;
    CSpinButtonCtrl m_spinPre, m_spinPost;
};

// Alarm outputs: the outputs switched, and whether they stay on or switch off a delay (number and
// unit) after the alarm.
class CDlgTrigRelayOut : public CTrigMaskPage {
public:
    explicit CDlgTrigRelayOut(const CFarconfApp& app);
    void LoadFromEntry(const LinkageEntry& entry) override;
    bool SaveToEntry(LinkageEntry& entry) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool Exists(int n) const override;
    CString Name(int n) const override;
    void EnableControls() override;
    CToolTipEdit m_editDelay;
    CXPStyleButton m_btnAdvanced;
};

// The camera whose motion detection the editor shows, -1 for any other source or no editor.
int TriggerSourceCamera();

class CDlgTrigPTZ;

class CDlgTrigOther : public CTrigPage {
public:
    explicit CDlgTrigOther(CFarconfApp& app);
    void LoadFromEntry(const LinkageEntry& entry) override;
    bool SaveToEntry(LinkageEntry& entry) override;
    // The pop-up box changed: ticked, the camera choice opens at once.
    void OnPopupChanged();
    // Runs the pop-up camera selection on the chosen cameras; OK takes its choice.
    void OnChoosePopupCameras();
    // How the mail "set" button runs the alarm mail dialog (tests replace it).
    static INT_PTR (*s_pfnRunMail)(CFarconfApp& app);

    // Per camera: 1 = its video pops up. The record takes the first four in camera order.
    BYTE m_byPopupSel[FARCONF_CAMERAS]{};
    // The editor showed an exception source when the page was made: no map for it.
    bool m_bException = false;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ShowPopupNames();
    void EnablePopupChoice(bool enable);
    CFarconfApp& m_app;
    CXPStyleButton m_btnPopupSet, m_btnMailSet;
};

// The cameras whose video the server pops up when the alarm source fires: every camera present and
// enabled on the server, ticked by a click. Only the ticks change; the opener takes them on OK.
class CDlgTrigOtherPopChan : public CGreyPopup {
public:
    explicit CDlgTrigOtherPopChan(const CFarconfApp& app);
    BYTE m_byPopCamera[FARCONF_CAMERAS]{};
    CTickList m_list;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    const CFarconfApp& m_app;
    CXPStyleButton m_buttons[2];
};

// The parts of the shown source's linkage to copy and the sources of its kind to copy them to.
class CDlgTrigCopy : public CGreyPopup {
public:
    explicit CDlgTrigCopy(const CFarconfApp& app);
    int m_nSourceKind = SRC_VIDEOLOSS;
    BYTE m_byTarget[FARCONF_ALARM_INPUTS]{};
    BOOL m_bCopyGuard = FALSE;
    DWORD m_dwCopyMask = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    const CFarconfApp& m_app;
    CTickList m_list;
    CXPStyleButton m_buttons[4];
};

class CDlgTrigger : public CGreyPopup {
public:
    explicit CDlgTrigger(CFarconfApp& app);
    ~CDlgTrigger() override;

    int m_nMode = 0;
    int m_nSourceKind = SRC_MOTION;
    int m_nSourceIndex = 0;
    BYTE m_bySelCamera[FARCONF_CAMERAS * 3]{};
    BYTE m_bySelAlarmIn[FARCONF_ALARM_INPUTS]{};
    BYTE m_bySelException[FARCONF_EXCEPTIONS]{};
    BOOL m_bApplied = FALSE;

    // The working copies: per kind (SRC_ALARMIN..SRC_EXCEPTION) the entries of its sources.
    std::vector<LinkageEntry> m_entries[6];
    // The areas of each listed camera's motion and tamper detection, by camera number.
    MotionAreaItem m_motionAreas[FARCONF_CAMERAS];
    TamperAreaItem m_tamperAreas[FARCONF_CAMERAS];
    int m_nCurType = 0;    // 0 alarm input, 1 camera alarm, 2 exception
    int m_nCurSubKind = 0; // camera kind 2..4
    int m_nCurIndex = 0;

    // Builds the entries from the cache for the mode; false when the source to modify has none.
    bool BuildEntries();
    // The entry of a source, null when it has none.
    LinkageEntry* Entry(int kind, int index);
    LinkageEntry* CurrentEntry();
    int CurrentKind() const;
    // Sends every entry that differs from the cache; false when something was refused (reported).
    bool SaveToServer();
    bool StoreCurrentEntry();
    // Copies the current entry's parts to the entries of `targets` of its kind.
    void CopyToEntries(const std::vector<int>& targets, DWORD mask, bool guard);
    // The shown motion or tamper detection's areas in the area editor; OK keeps the edits in the
    // entry and its areas until OK or Apply sends them.
    void OnAreaSetting();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void FillTypeList();
    void FillSourceList();
    void FillDetectionList();
    void ShowCurrentEntry();
    void ShowTab(int tab);
    void OnCopyTo();

    CFarconfApp& m_app;
    CDlgTrigGuard m_guard;
    CDlgTrigRec m_rec;
    CDlgTrigRelayOut m_relay;
    CDlgTrigOther m_other;
    std::unique_ptr<CDlgTrigPTZ> m_ptz;
    CTrigPage* m_pages[5];
    CXPStyleButton m_btnOK, m_btnCancel, m_btnApply, m_btnCopy, m_btnArea;
    CXPStyleButton m_tabs[5];
    CRect m_rcTabs[5];
    int m_nTab = 0;
};

} // namespace farconf
