/*
 * Changes a device's address, mask, gateway and port, over the device protocol if a login at the
 * old address succeeds, otherwise through the discovery library. CDlgBrixNetParam::OnOK checks the
 * input with CheckNetParam and runs ChangeNetParams on a worker thread; that function reaches the
 * device through the callbacks in NetParamOps, which SdkOps supplies by default. The outcome
 * returns as a heap object in WM_NETPARAM_DONE and may hold an open login, so whoever takes the
 * object must log out and free it. OnChangeDone offers the restart on that login, logs out and
 * closes the dialog.
 */
#include "config/device/brix_netparam.h"

#include "config/device/device_rules.h"
#include "config/system/dialog_kit.h"
#include "config/system/user_manager.h"
#include "engine/app_object.h"
#include "ui/small.h"

#include "sdk/ombra/ombra_sdk.h"
#include "sdk/scoutra/scoutra.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr COLORREF kBack = RGB(0xB9, 0xB9, 0xBB); // 0xBBB9B9 as a COLORREF
constexpr DWORD kMinPort = 2000, kMaxPort = 65534;

std::string Dotted(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(value >> 24), unsigned(value >> 16 & 0xFF),
                  unsigned(value >> 8 & 0xFF), unsigned(value & 0xFF));
    return text;
}

// Clears the whole field so that nothing of a longer old text remains, then copies at most width -
// 1 bytes. A 16-byte field thus takes 15 characters and still ends in a zero.
void PutField(BYTE* cfg, size_t at, size_t width, const std::string& text) {
    std::memset(cfg + at, 0, width);
    std::memcpy(cfg + at, text.data(), std::min(text.size(), width - 1));
}

// Builds the login, logout, read and write callbacks but leaves sendUpdateIp empty; OnOK adds that
// one. The user name and password are captured by value, so the callbacks may outlive the caller's
// strings.
NetParamOps SdkOps(const std::string& user, const std::string& password) {
    NetParamOps ops;
    ops.login = [user, password](const std::string& address, WORD port) -> LONG {
        OMBRA_DEVICE_INFO info{};
        return OMBRA_Login(address.c_str(), port, user.c_str(), password.c_str(), &info);
    };
    ops.logout = [](LONG login) { OMBRA_Logout(login); };
    ops.read = [](LONG login, BYTE* cfg) {
        std::memset(cfg, 0, kNetCfgSize);
        // The first four bytes of the block carry the block's own size into the call.
        const DWORD size = kNetCfgSize;
        std::memcpy(cfg, &size, sizeof size);
        uint32_t returned = 0;
        return OMBRA_GetDVRConfig(login, 102, 0, cfg, kNetCfgSize, &returned) != 0;
    };
    ops.write = [](LONG login, const BYTE* cfg) {
        // The caller's block is const, so the SDK call gets a copy of it.
        BYTE copy[kNetCfgSize];
        std::memcpy(copy, cfg, sizeof copy);
        return OMBRA_SetDVRConfig(login, 103, 0, copy, kNetCfgSize) != 0;
    };
    return ops;
}

int RebootBySdk(LONG login) {
    return OMBRA_RebootDVR(login);
}

// Without a user manager the answer is no.
BOOL UserMayReboot() {
    CUserManager* users = GetUserManager();
    return users && users->CheckUserRightByID(static_cast<int>(theApp.m_CurUserId), RT_OTHER, RF_CONFIGURE);
}

} // namespace

// Returns 0 for acceptable values, otherwise the number of the message to show. The first rule
// that fails decides, and OnOK derives the field to focus from the number, so a new number needs a
// place there too.
UINT CheckNetParam(DWORD address, DWORD port, DWORD mask, DWORD gateway) {
    if (address == 0)
        return 1610;
    if (port < kMinPort || port > kMaxPort)
        return 1612;
    if (mask == 0)
        return 1742;
    const DWORD inverted = ~mask;
    if ((inverted & (inverted + 1)) != 0)
        return 9532;
    const DWORD first = address >> 24;
    // Not the network's own address nor its broadcast (a /31 or /32 has neither), no multicast or
    // reserved address, nothing in 0.x.x.x.
    const bool hostPart = inverted <= 1 || ((address & inverted) != 0 && (address & inverted) != inverted);
    if (first == 0 || first >= 224 || !hostPart)
        return 9531;
    // A gateway of 0 means none and passes. Any other must lie in the address's own network and
    // differ from the address.
    if (gateway != 0 && ((gateway & mask) != (address & mask) || gateway == address))
        return 9533;
    return 0;
}

// Replaces four fields in a block that was read from the device and leaves its other bytes alone.
// That is why ChangeNetParams reads the block before it writes: settings not edited here go back
// as they came.
void PutNetParam(BYTE* cfg, const std::string& address, const std::string& mask, const std::string& gateway,
                 WORD port) {
    PutField(cfg, kNetCfgAddressAt, 16, address);
    PutField(cfg, kNetCfgMaskAt, 16, mask);
    std::memcpy(cfg + kNetCfgPortAt, &port, sizeof port);
    PutField(cfg, kNetCfgGatewayAt, 16, gateway);
}

// Logs in just for this read, so the call lasts as long as the login takes. An empty string comes
// back when either the login or the read fails.
std::string ReadDeviceGateway(const std::string& address, WORD port, const std::string& user,
                              const std::string& password) {
    const NetParamOps ops = SdkOps(user, password);
    const LONG login = ops.login(address, port);
    if (login < 0)
        return {};
    BYTE cfg[kNetCfgSize];
    const std::string gateway = ops.read(login, cfg) ? NetCfgGateway(cfg) : std::string();
    ops.logout(login);
    return gateway;
}

std::string NetCfgGateway(const BYTE* cfg) {
    const char* text = reinterpret_cast<const char*>(cfg + kNetCfgGatewayAt);
    // A text that fills all 16 bytes has no terminator; strnlen stops at the end of the field.
    return std::string(text, strnlen(text, 16));
}

// The caller receives an open login with SetByDevice and SetByDiscovery and has to log it out; on
// the other results a login made here is closed before returning.
NetParamOutcome ChangeNetParams(const NetParamRequest& request, const NetParamOps& ops) {
    NetParamOutcome outcome;
    BYTE cfg[kNetCfgSize];
    LONG login = ops.login(request.oldAddress, request.oldPort);
    // Login numbers start at 0. Once the device accepts the login, discovery is not tried any
    // more, even if the read or the write then fails.
    if (login >= 0) {
        if (!ops.read(login, cfg)) {
            ops.logout(login);
            outcome.result = NetParamResult::NotRead;
            return outcome;
        }
        PutNetParam(cfg, request.address, request.mask, request.gateway, request.port);
        if (!ops.write(login, cfg)) {
            ops.logout(login);
            outcome.result = NetParamResult::Refused;
            return outcome;
        }
        outcome.result = NetParamResult::SetByDevice;
        outcome.login = login;
        return outcome;
    }
    // Discovery carries the address, mask and port but no gateway, hence the second login further
    // down.
    if (!ops.sendUpdateIp(request.address, request.mask, request.port)) {
        outcome.result = NetParamResult::Refused;
        return outcome;
    }
    // The device has its new address now; the gateway goes through the device protocol there.
    outcome.result = NetParamResult::MovedNoGateway;
    login = ops.login(request.address, request.port);
    if (login < 0)
        return outcome;
    // The block is read afresh at the new address and written back with the gateway. If either
    // step fails, MovedNoGateway stands: the device has moved, but its gateway was not set.
    if (ops.read(login, cfg)) {
        PutNetParam(cfg, request.address, request.mask, request.gateway, request.port);
        if (ops.write(login, cfg)) {
            outcome.result = NetParamResult::SetByDiscovery;
            outcome.login = login;
            return outcome;
        }
    }
    ops.logout(login);
    return outcome;
}

// ---- the dialog ----

NetParamOps CDlgBrixNetParam::s_ops;
// The restart and the permission check go through pointers, so functions with the same signatures
// can replace them.
int (*CDlgBrixNetParam::s_pfnReboot)(LONG) = &RebootBySdk;
BOOL (*CDlgBrixNetParam::s_pfnMayReboot)() = &UserMayReboot;

BEGIN_MESSAGE_MAP(CDlgBrixNetParam, CDlgUI)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_MESSAGE(CDlgBrixNetParam::WM_NETPARAM_DONE, OnChangeDone)
END_MESSAGE_MAP()

CDlgBrixNetParam::CDlgBrixNetParam(CWnd* parent) : CDlgUI(IDD, parent) {}

// The address, mask, gateway and port members must be set before the dialog opens: they fill the
// fields here and are the old values that OnOK compares with.
BOOL CDlgBrixNetParam::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(kBack);
    SendDlgItemMessage(IDC_ADDRESS, IPM_SETADDRESS, 0, static_cast<LPARAM>(m_dwIP));
    SendDlgItemMessage(IDC_MASK, IPM_SETADDRESS, 0, static_cast<LPARAM>(m_dwMask));
    SendDlgItemMessage(IDC_GATEWAY, IPM_SETADDRESS, 0, static_cast<LPARAM>(m_dwGateway));
    SetDlgItemInt(IDC_PORT, m_dwPort, FALSE);
    // Five digits are enough for the highest accepted port, 65534.
    SendDlgItemMessage(IDC_PORT, EM_LIMITTEXT, 5, 0);
    if (m_editPort.SubclassDlgItem(IDC_PORT, this))
        m_editPort.SetTipText(SystemText(1908));
    for (auto [button, id] : {std::pair{&m_btnOk, IDOK}, {&m_btnCancel, IDCANCEL}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    if (CWnd* keyboard = GetDlgItem(IDC_KEYBOARD))
        keyboard->ShowWindow(SW_HIDE);
    return TRUE;
}

// Works in a fixed order: read the fields, check them, keep them in the members, then start the
// worker. A refusal returns before any member has changed, so the next attempt still knows the
// device's present address.
void CDlgBrixNetParam::OnOK() {
    if (m_worker.joinable())
        return;
    // The old values tell where the device can be reached now and whether anything was edited.
    const CString oldIP = m_strIP, oldMask = m_strMask, oldGateway = m_strGateway;
    const DWORD oldPort = m_dwPort, oldAddress = m_dwIP;
    BOOL portRead = FALSE;
    DWORD ip = 0, mask = 0, gateway = 0;
    // An unfinished address is caught here with the field known, so the focus can go straight to
    // it.
    for (auto [id, value] : {std::pair{IDC_ADDRESS, &ip}, {IDC_MASK, &mask}, {IDC_GATEWAY, &gateway}})
        if (ReadAddressField(m_hWnd, id, value) == AddressEntry::Incomplete) {
            InfoBox(9531);
            if (CWnd* field = GetDlgItem(id))
                field->SetFocus();
            return;
        }
    const DWORD port = GetDlgItemInt(IDC_PORT, &portRead, FALSE);
    // An unreadable port is passed as 0, which is below 2000 and so yields 1612.
    const UINT refusal = CheckNetParam(ip, portRead ? port : 0, mask, gateway);
    if (refusal) {
        InfoBox(refusal);
        // The numbers not listed, 1610 and 9531, both concern the address and fall through to
        // IDC_ADDRESS.
        const int focus = refusal == 1612                      ? IDC_PORT
                          : refusal == 1742 || refusal == 9532 ? IDC_MASK
                          : refusal == 9533                    ? IDC_GATEWAY
                                                               : IDC_ADDRESS;
        if (CWnd* field = GetDlgItem(focus))
            field->SetFocus();
        return;
    }
    // A held address is refused unless it is the one this device has already, so the other
    // settings can be changed without changing the address.
    if (ip != oldAddress &&
        std::find(m_heldAddresses.begin(), m_heldAddresses.end(), ip) != m_heldAddresses.end()) {
        InfoBox(9536);
        if (CWnd* field = GetDlgItem(IDC_ADDRESS))
            field->SetFocus();
        return;
    }
    m_dwIP = ip;
    m_dwMask = mask;
    m_dwGateway = gateway;
    m_dwPort = port;
    m_strIP = Dotted(ip).c_str();
    m_strMask = Dotted(mask).c_str();
    m_strGateway = Dotted(gateway).c_str();
    // Nothing was edited: the dialog closes with OK and the device is not contacted.
    if (m_strIP == oldIP && m_strMask == oldMask && m_strGateway == oldGateway && m_dwPort == oldPort) {
        EndDialog(IDOK);
        return;
    }
    NetParamRequest request;
    request.oldAddress = std::string(oldIP);
    request.oldPort = static_cast<WORD>(oldPort & 0xFFFF);
    request.address = std::string(m_strIP);
    request.mask = std::string(m_strMask);
    request.gateway = std::string(m_strGateway);
    request.port = static_cast<WORD>(m_dwPort);
    // Callbacks set in s_ops take precedence; a login entry is what marks them as set.
    NetParamOps ops = s_ops.login ? s_ops : SdkOps(m_szUserName, m_szPassword);
    if (!ops.sendUpdateIp) {
        // Copied to local strings because the callback runs on the worker, away from the dialog's
        // members.
        const std::string mac = m_szMac, password = m_szPassword;
        ops.sendUpdateIp = [mac, password](const std::string& address, const std::string& mask,
                                           WORD newPort) {
            char portText[8];
            std::snprintf(portText, sizeof portText, "%d", int(newPort));
            return BRIX_SendUpdateIp(mac.c_str(), address.c_str(), mask.c_str(), password.c_str(),
                                     portText) != 0;
        };
    }
    // The logins wait for the SDK's connection time-outs: the change runs on a worker and its
    // outcome is posted back; OK and Cancel wait meanwhile.
    m_ops = ops;
    EnableButtons(FALSE);
    // The thread takes copies of the request and the callbacks along with the window handle, and
    // does not use the dialog object.
    const HWND self = m_hWnd;
    m_worker = std::thread([self, request, ops] {
        auto* outcome = new NetParamOutcome(ChangeNetParams(request, ops));
        // A successful post hands the outcome to OnChangeDone, or to FinishWorker if the window
        // closes first. If the post fails nobody else will get it, so the worker logs out and
        // frees it itself.
        if (!::PostMessage(self, WM_NETPARAM_DONE, 0, reinterpret_cast<LPARAM>(outcome))) {
            if (outcome->login >= 0)
                ops.logout(outcome->login);
            delete outcome;
        }
    });
}

// Takes ownership of the posted outcome at once, so it is freed on every way out.
LRESULT CDlgBrixNetParam::OnChangeDone(WPARAM, LPARAM lParam) {
    std::unique_ptr<NetParamOutcome> outcome(reinterpret_cast<NetParamOutcome*>(lParam));
    if (m_worker.joinable())
        m_worker.join();
    std::fprintf(stderr, "Tavo-2000: network parameters: change done (%d)\n",
                 static_cast<int>(outcome->result));
    switch (outcome->result) {
    case NetParamResult::SetByDevice:
    case NetParamResult::SetByDiscovery:
        m_bParamSet = TRUE;
        if (!s_pfnMayReboot())
            InfoBox(9535);
        else if (AfxMessageBox(SystemText(1744), MB_OKCANCEL | MB_ICONQUESTION | 0x80000) == IDOK)
            s_pfnReboot(outcome->login);
        else
            InfoBox(9535);
        break;
    case NetParamResult::MovedNoGateway:
        m_bParamSet = TRUE;
        InfoBox(9534);
        break;
    case NetParamResult::Refused:
    case NetParamResult::NotRead:
        m_bParamSet = FALSE;
        InfoBox(1746);
        break;
    }
    // The logout waits until after the switch because the restart uses this login. m_ops holds the
    // same callbacks that opened it.
    if (outcome->login >= 0)
        m_ops.logout(outcome->login);
    EnableButtons(TRUE);
    EndDialog(IDOK);
    return 0;
}

void CDlgBrixNetParam::EnableButtons(BOOL enable) {
    for (int id : {IDOK, IDCANCEL})
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(enable);
}

void CDlgBrixNetParam::OnCancel() {
    // The dialog must stay open during a change so that its outcome can be received.
    if (!m_worker.joinable())
        CDlgUI::OnCancel();
}

// Ends a change whose result OnChangeDone will not see. The join comes first, so the worker's
// message is already in the queue when the loop looks for it; the messages are removed without
// being dispatched, so the login and the heap object have to be released here.
void CDlgBrixNetParam::FinishWorker() {
    if (!m_worker.joinable())
        return;
    m_worker.join();
    MSG msg;
    while (m_hWnd && ::PeekMessage(&msg, m_hWnd, WM_NETPARAM_DONE, WM_NETPARAM_DONE, PM_REMOVE)) {
        std::unique_ptr<NetParamOutcome> outcome(reinterpret_cast<NetParamOutcome*>(msg.lParam));
        if (outcome->login >= 0)
            m_ops.logout(outcome->login);
    }
}

void CDlgBrixNetParam::OnDestroy() {
    FinishWorker();
    CDlgUI::OnDestroy();
}

CDlgBrixNetParam::~CDlgBrixNetParam() {
    // Covers a thread still joinable at this point, whose destruction would end the program.
    if (m_worker.joinable())
        m_worker.join();
}

HBRUSH CDlgBrixNetParam::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetBkMode(TRANSPARENT);
        // The system paints with the brush after this function returns, so it belongs to the
        // dialog and not to the call.
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CDlgBrixNetParam::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
