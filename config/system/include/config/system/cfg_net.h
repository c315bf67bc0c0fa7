// The network page of the configuration centre (template 1123): the station's network name, remote
// connections, client and HTTP ports, the connection limit, the alarm centre, the daily clock
// synchronisation of the devices, and the DDNS account. Its input rules are plain functions.
#pragma once

#include "config/system/admin_rules.h"
#include "config/system/cfg_page.h"
#include "core/settings_records.h"
#include "ui/buttonst.h"
#include "ui/statuswnds.h"
#include "ui/tipedit.h"

#include <string>
#include <vector>

// The network half of the page's edits.
struct NetPageInput {
    std::string name;    // 1312
    int connect = 0;     // 1077: 0 remote clients accepted, 1 not
    long clientPort = 0; // 1315
    long maxConnect = 0; // 1317
    long httpPort = 0;   // 1748
    DWORD alarmIp = 0;   // 1132
    long alarmPort = 0;  // 1712
    int checkTime = 0;   // 1072: 0 none, k at hour k-1
    // The ports the station's other servers listen on (configuration, IP server): the client and
    // HTTP ports may take none of them, nor each other's.
    std::vector<long> otherPorts;
};
// The DDNS half.
struct DdnsPageInput {
    int enable = 0;   // 1740: 1 "on"
    int protocol = 1; // 1662: 1 DynDNS-style, 2 PeanutHull
    std::string domain, server, user;
    std::string password; // 1453; empty keeps the stored password (it is never shown)
    long port = 0;        // 1310
};

// Checks (and trims) the network edits in the page's order; a refusal names its text and control.
CfgRefusal CfgCheckNetInput(NetPageInput& in);
// Checks (and trims) the DDNS edits when DDNS is on; off: never refused.
CfgRefusal CfgCheckDdnsInput(DdnsPageInput& in);
// The record a save stores: `stored` with the edits over it (texts cut to their fields).
NetRecord CfgMakeNetRecord(const NetPageInput& in, const NetRecord& stored);
// DDNS on: a new record from the edits (the stored password when the edit is empty); off: the stored
// record with its enable byte cleared.
DdnsConfig CfgMakeDdnsRecord(const DdnsPageInput& in, const DdnsConfig& stored);
// The text that opens the restart question: 1750 for a changed client or HTTP port, else 1751 for a
// changed connection limit, else 0 (no restart needed).
UINT CfgNetRestartText(const NetRecord& before, const NetRecord& after);

class CDlgCfgNet : public CDialog, public CCfgLeavePage {
public:
    enum {
        IDD = 1123,
        IDC_NAME = 1312,
        IDC_CONNECT = 1077,
        IDC_CLIENTPORT = 1315,
        IDC_HTTPPORT = 1748,
        IDC_MAXCONNECT = 1317,
        IDC_ALARMIP = 1132,
        IDC_ALARMPORT = 1712,
        IDC_CHECKTIME = 1072,
        IDC_SYNCNOW = 1685,
        IDC_DDNS = 1740,
        IDC_PROTOCOL = 1662,
        IDC_DOMAIN = 1664,
        IDC_SERVER = 1663,
        IDC_DDNSPORT = 1310,
        IDC_USER = 1311,
        IDC_PASSWORD = 1453,
        IDC_SAVE = 1678,
        IDC_CANCEL = 1679,
        IDC_TITLE = 1677
    };
    // Posted when theApp's network record was changed elsewhere (remote configuration).
    enum { WM_NET_CHANGED = 3046 };

    CDlgCfgNet() : CDialog(IDD) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    // Loads theApp's network record and the engine's DDNS record and shows them (no password).
    void ShowNetParam();
    // -1 controls unreadable, 0 refused, failed or the restart question asked, 1 saved.
    int SaveNetParam();
    int IsNetParamChanged();

    int HasChanges() override { return IsNetParamChanged(); }
    int SavePage() override { return SaveNetParam(); }
    void DiscardPage() override { ShowNetParam(); }

    BOOL PreTranslateMessage(MSG* msg) override;
    NetRecord m_net{};
    DdnsConfig m_ddns{};
    BOOL m_bDdnsOn = FALSE;
    BOOL m_bInitialised = FALSE;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSave();
    afx_msg void OnCancelEdits();
    afx_msg void OnSyncNow();
    afx_msg void OnDdnsChanged();
    afx_msg void OnProtocolChanged();
    afx_msg void OnConnectChanged();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnNetChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // Reads the edits; FALSE when a digits-only edit is empty.
    BOOL ReadControls(NetPageInput& net, DdnsPageInput& ddns);
    void EnableDdnsCtrls(BOOL on);
    void EnablePorts(BOOL on);
    // What SaveNetParam answers, and whether anything was stored.
    int Save(BOOL* stored);

    CPanelTitle m_title;
    CButtonST m_btnSave;
    CButtonST m_btnCancel;
    CButtonST m_btnSync;
    CToolTipEdit m_editClientPort, m_editHttpPort, m_editMaxConnect, m_editAlarmPort, m_editDdnsPort;
};
