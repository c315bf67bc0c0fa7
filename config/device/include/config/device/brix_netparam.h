// The network parameters of a discovered device (template 1189): a new address, port, mask and
// gateway, set through the device protocol when the device answers at its present address, else by
// the discovery library addressed by its MAC (and the gateway then through the device protocol at
// the new address). The sequence is a plain function over the device operations.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/tipedit.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

// The checks of the fields: 0, or the string-table text that refuses them (1610 no address, 1612
// port outside 2000..65534, 1742 no mask, 9531 an address that is not a unicast address, 9532 a mask
// that is not contiguous, 9533 a gateway outside the address's subnet). A gateway 0.0.0.0 is none.
// Values in host order.
UINT CheckNetParam(DWORD address, DWORD port, DWORD mask, DWORD gateway);

// Offsets in the 376-byte network configuration (device configuration 102/103).
constexpr size_t kNetCfgSize = 376;
constexpr size_t kNetCfgAddressAt = 4, kNetCfgMaskAt = 20, kNetCfgPortAt = 40, kNetCfgGatewayAt = 142;
// Writes the new values into a read configuration; every other byte stays.
void PutNetParam(BYTE* cfg, const std::string& address, const std::string& mask, const std::string& gateway,
                 WORD port);
std::string NetCfgGateway(const BYTE* cfg);
// The gateway text of a device through the device protocol; empty when it could not be read.
std::string ReadDeviceGateway(const std::string& address, WORD port, const std::string& user,
                              const std::string& password);

// The device operations the change uses (the device SDK and the discovery library).
struct NetParamOps {
    std::function<LONG(const std::string& address, WORD port)> login; // -1 failed
    std::function<void(LONG login)> logout;
    std::function<bool(LONG login, BYTE* cfg)> read;        // 376 bytes
    std::function<bool(LONG login, const BYTE* cfg)> write; // 376 bytes
    std::function<bool(const std::string& address, const std::string& mask, WORD port)> sendUpdateIp;
};
struct NetParamRequest {
    std::string oldAddress;
    WORD oldPort = 0;
    std::string address, mask, gateway;
    WORD port = 0;
};
enum class NetParamResult {
    SetByDevice,    // the device wrote the new parameters (login at the present address)
    SetByDiscovery, // the discovery library moved it and the gateway was written at the new address
    MovedNoGateway, // moved, but the gateway could not be written at the new address
    Refused,        // the device refused (write or the discovery change)
    NotRead,        // logged in, but its configuration could not be read: nothing changed
};
struct NetParamOutcome {
    NetParamResult result = NetParamResult::Refused;
    LONG login = -1; // a login at the device's (new) address, kept for the restart; -1 none
};
// The change. The caller logs out of `login` when it is not -1.
NetParamOutcome ChangeNetParams(const NetParamRequest& request, const NetParamOps& ops);

class CDlgBrixNetParam : public CDlgUI {
public:
    enum {
        IDD = 1189,
        IDC_ADDRESS = 1753,
        IDC_PORT = 1311,
        IDC_MASK = 1293,
        IDC_GATEWAY = 1752,
        IDC_KEYBOARD = 1771,
        WM_NETPARAM_DONE = WM_USER + 0x532, // lparam: the change's NetParamOutcome, which the dialog frees
    };
    explicit CDlgBrixNetParam(CWnd* parent = nullptr);
    ~CDlgBrixNetParam() override;
    // A change is under way on the worker.
    BOOL IsChanging() const { return m_worker.joinable(); }

    CString m_strIP;
    DWORD m_dwIP = 0;
    DWORD m_dwPort = 8000;
    CString m_strMask;
    DWORD m_dwMask = 0;
    CString m_strGateway = "0.0.0.0";
    DWORD m_dwGateway = 0;
    char m_szUserName[32]{};
    char m_szPassword[17]{};
    char m_szMac[18]{};
    BOOL m_bParamSet = FALSE;
    // The addresses (host order) that the other configured and discovered devices hold: a new address
    // among them is refused, as two devices on one address reach neither.
    std::vector<DWORD> m_heldAddresses;

    // The device operations; tests replace them.
    static NetParamOps s_ops;
    static int (*s_pfnReboot)(LONG login);
    static BOOL (*s_pfnMayReboot)();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnChangeDone(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void EnableButtons(BOOL enable);
    // Waits for the worker and frees an outcome it posted that was not taken.
    void FinishWorker();
    CButtonST m_btnOk, m_btnCancel;
    NetParamOps m_ops; // the operations of the change under way
    std::thread m_worker;
    CToolTipEdit m_editPort;
    CBrush m_brush;
};
