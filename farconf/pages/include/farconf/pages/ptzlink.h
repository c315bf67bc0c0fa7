// The PTZ tab of the linkage editor: per camera a preset to go to, a cruise or a track to run, and
// an optional return preset after a dwell; the page lists the cameras with an action and its
// dialog edits them on a copy of the linkage.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/greypopup.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/linkage.h"
#include "ui/listctrlex.h"
#include "ui/tipedit.h"

namespace farconf {

enum { PTZ_NONE = 0, PTZ_PRESET = 1, PTZ_CRUISE = 2, PTZ_TRACK = 3 };

// A camera's action (the first of preset, cruise, track whose bit is set).
int PtzAction(const CfgAlarmLinkage& l, int camera);
// Clears a camera's action whose number is out of range, and its return preset when that is;
// false when the camera is left without an action.
bool CleanPtz(CfgAlarmLinkage& l, int camera);
// Sets a camera's action (PTZ_NONE clears it); `back` 0xFF for no return. 0, or the message that
// refuses the input: the source camera's own PTZ, no number, a dwell of 0 or above 18 hours.
UINT StorePtz(CfgAlarmLinkage& l, int camera, int action, int number, int back, long dwell, int sourceCamera);
// A dwell in the largest unit that divides it: {value, unit 0 seconds, 1 minutes, 2 hours}.
void DwellUnits(long seconds, long& value, int& unit);

class CDlgTrigPtzSub : public CGreyPopup {
public:
    explicit CDlgTrigPtzSub(const CFarconfApp& app);
    int m_nMode = 0;
    int m_nEditCamera = -1;
    int m_nSourceCamera = -1;
    CfgAlarmLinkage m_link;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ShowCamera(int camera, int action);
    bool StoreCamera(int camera);
    int CurrentCamera() const;

    const CFarconfApp& m_app;
    CXPStyleButton m_btnOK, m_btnCancel;
    CToolTipEdit m_editDwell;
    int m_nCurCamItem = 0;
};

class CDlgTrigPTZ : public CTrigPage {
public:
    explicit CDlgTrigPTZ(const CFarconfApp& app);
    void LoadFromEntry(const LinkageEntry& entry) override;
    bool SaveToEntry(LinkageEntry& entry) override;
    void FillList();
    CListCtrlEx m_list;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void Edit(int mode);
    void Delete();
    void EnableButtons();

    const CFarconfApp& m_app;
    CfgAlarmLinkage m_link;
    CXPStyleButton m_btnAdd, m_btnModify, m_btnDelete;
};

} // namespace farconf
