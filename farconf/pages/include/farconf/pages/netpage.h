// The network parameters page: the server's network name, remote connections and their ports, the
// alarm centre, the hour of the time synchronisation and the dynamic DNS registration, all fields of
// the network record.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/cfgpage.h"
#include "ui/tipedit.h"

namespace farconf {

class CDlgCfgNetwork : public CCfgPageDialog {
public:
    explicit CDlgCfgNetwork(CFarconfApp& app);

    bool RefreshPage() override;
    bool SaveToServer() override;
    bool LoadFromServer() override;
    int AskSaveChanges() override;
    bool ValidateInput() override;
    void EnableCtrls(bool enable) override;

    void CollectControls();
    CfgNetworkRecord m_netCfg;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSave();
    afx_msg void OnCancelEdits();
    afx_msg void OnConnectChanged();
    afx_msg void OnDdnsChanged();
    DECLARE_MESSAGE_MAP()

    void EnableConnection(bool enable);
    void EnableDdns(bool enable);
    // A number from the leading digits of an edit (0 for none).
    DWORD Number(UINT id) const;
    CString Text(UINT id) const;

    CFarconfApp& m_app;
    CXPStyleButton m_btnSave, m_btnCancel;
    // The number fields whose tips give their ranges.
    CToolTipEdit m_editClientPort, m_editMaxConnect, m_editHttpPort, m_editAlarmPort, m_editDdnsPort;
};

} // namespace farconf
