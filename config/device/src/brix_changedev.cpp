/*
 * Shows a device's known address, mask, port and identity in a dialog and sends edited network
 * values to the device through the discovery library. OnBtnModify checks the fields, notes what it
 * is about to send and starts a worker thread; the worker makes the call and posts
 * WM_CHANGEDEV_DONE, on which OnSendDone joins it and takes the sent values over as the known
 * ones. A joinable m_worker marks a change under way and blocks both a second send and Cancel. The
 * m_dwOrg and m_szOrg members must be filled before the dialog opens, since OnInitDialog puts them
 * into the controls.
 */
#include "config/device/brix_changedev.h"

#include "config/system/dialog_kit.h"
#include "engine/sys_core.h"
#include "sdk/scoutra/scoutra.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kBack = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kStaticBack = RGB(0xA8, 0xA8, 0xA8);
constexpr COLORREF kFrame = RGB(0x80, 0x80, 0x80);
constexpr DWORD kMinPort = 2000, kMaxPort = 65534;

int SendByDiscovery(const char* mac, const char* address, const char* mask, const char* password,
                    const char* port) {
    return BRIX_SendUpdateIp(mac, address, mask, password, port);
}

CString Dotted(DWORD value) {
    // Sixteen bytes hold the longest dotted address, four groups of three digits with three dots,
    // and its terminator.
    char text[16]{};
    ConvertIPAddress(text, &value, 0);
    return text;
}

} // namespace

// The send goes through this pointer, so a function with the same signature can take the library's
// place; a nonzero result counts as success.
int (*CDlgBrixChangeDev::s_pfnSendUpdateIp)(const char*, const char*, const char*, const char*,
                                            const char*) = SendByDiscovery;

BEGIN_MESSAGE_MAP(CDlgBrixChangeDev, CDlgUI)
ON_BN_CLICKED(CDlgBrixChangeDev::IDC_MODIFY, OnBtnModify)
ON_MESSAGE(CDlgBrixChangeDev::WM_CHANGEDEV_DONE, OnSendDone)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgBrixChangeDev::CDlgBrixChangeDev(CWnd* parent) : CDlgUI(IDD, parent) {}

CDlgBrixChangeDev::~CDlgBrixChangeDev() {
    // Destroying a std::thread that is still joinable ends the program through std::terminate.
    if (m_worker.joinable())
        m_worker.join();
}

BOOL CDlgBrixChangeDev::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(kBack);
    m_staticBrush.CreateSolidBrush(kStaticBack);
    for (auto [button, id] : {std::pair{&m_btnModify, int(IDC_MODIFY)}, {&m_btnBack, int(IDCANCEL)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, 16, 0);
    ShowParameter();
    return TRUE;
}

void CDlgBrixChangeDev::ShowParameter() {
    m_dwIP = m_dwOrgIP;
    m_dwMask = m_dwOrgMask;
    m_dwPort = m_dwOrgPort;
    // The length is bounded by the array, so a text that fills it without a terminator is still
    // read correctly.
    m_strDevNo = CString(m_szOrgDevNo, int(strnlen(m_szOrgDevNo, sizeof m_szOrgDevNo)));
    m_strSoftVer = CString(m_szOrgSoftVer, int(strnlen(m_szOrgSoftVer, sizeof m_szOrgSoftVer)));
    m_strMac = CString(m_szOrgMac, int(strnlen(m_szOrgMac, sizeof m_szOrgMac)));
    SetDlgItemText(IDC_DEV_NO, m_strDevNo);
    SetDlgItemText(IDC_SOFT_VER, m_strSoftVer);
    SetDlgItemText(IDC_MAC, m_strMac);
    SendDlgItemMessage(IDC_ADDRESS, IPM_SETADDRESS, 0, static_cast<LPARAM>(m_dwIP));
    SendDlgItemMessage(IDC_MASK, IPM_SETADDRESS, 0, static_cast<LPARAM>(m_dwMask));
    SetDlgItemInt(IDC_PORT, m_dwPort, FALSE);
}

// Reads the fields; FALSE, with the operator told, when the port is outside 2000..65534.
BOOL CDlgBrixChangeDev::CheckParameter() {
    m_dwIP = 0;
    m_dwMask = 0;
    SendDlgItemMessage(IDC_ADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&m_dwIP));
    SendDlgItemMessage(IDC_MASK, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&m_dwMask));
    // read stays FALSE for an empty or non-numeric field, which is refused just like 1999 or
    // 65535.
    BOOL read = FALSE;
    m_dwPort = GetDlgItemInt(IDC_PORT, &read, FALSE);
    GetDlgItemText(IDC_PASSWORD, m_strAdminPwd);
    if (!read || m_dwPort < kMinPort || m_dwPort > kMaxPort) {
        InfoBox(1612);
        if (CWnd* port = GetDlgItem(IDC_PORT))
            port->SetFocus();
        return FALSE;
    }
    return TRUE;
}

void CDlgBrixChangeDev::OnBtnModify() {
    // The joinable test comes first, so a click during a change does not reread the fields;
    // assigning a new thread to a joinable m_worker would also end the program.
    if (m_worker.joinable() || !CheckParameter())
        return;
    char port[12];
    std::snprintf(port, sizeof port, "%u", unsigned(m_dwPort));
    const std::string mac(m_strMac), address(Dotted(m_dwIP)), mask(Dotted(m_dwMask)), password(m_strAdminPwd);
    // Kept until the answer arrives, because OnSendDone must record what went to the device.
    m_sentIP = m_dwIP;
    m_sentMask = m_dwMask;
    m_sentPort = m_dwPort;
    // The discovery library waits for the device's answer: the change runs on a worker.
    if (CWnd* modify = GetDlgItem(IDC_MODIFY))
        modify->EnableWindow(FALSE);
    // The worker gets the window handle and its own strings, so it does not touch the dialog
    // object or the locals of this function.
    const HWND self = m_hWnd;
    const std::string portText = port;
    m_worker = std::thread([self, mac, address, mask, password, portText] {
        const int result =
            s_pfnSendUpdateIp(mac.c_str(), address.c_str(), mask.c_str(), password.c_str(), portText.c_str());
        ::PostMessage(self, WM_CHANGEDEV_DONE, result != 0, 0);
    });
}

LRESULT CDlgBrixChangeDev::OnSendDone(WPARAM result, LPARAM) {
    // Posting is the worker's last step, so this join is short. Afterwards joinable() is false
    // again, which lets Modify and Cancel work.
    if (m_worker.joinable())
        m_worker.join();
    if (CWnd* modify = GetDlgItem(IDC_MODIFY))
        modify->EnableWindow(TRUE);
    // A failed change leaves the known values and m_bModified as they were, and the dialog stays
    // open for another try.
    if (!result) {
        InfoBox(1678);
        return 0;
    }
    m_dwOrgIP = m_sentIP;
    m_dwOrgPort = m_sentPort;
    m_dwOrgMask = m_sentMask;
    m_bModified = TRUE;
    InfoBox(1679);
    return 0;
}

void CDlgBrixChangeDev::OnCancel() {
    if (!m_worker.joinable())
        CDlgUI::OnCancel();
}

void CDlgBrixChangeDev::OnPaint() {
    CPaintDC dc(this);
    CPen pen(PS_SOLID, 1, kFrame);
    CPen* oldPen = dc.SelectObject(&pen);
    // With the null brush RoundRect draws just the outline and the background inside stays as it
    // is.
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    for (int id : {IDC_FRAME_1, IDC_FRAME_2})
        if (CWnd* frame = GetDlgItem(id)) {
            CRect r;
            frame->GetWindowRect(&r);
            ScreenToClient(&r);
            dc.RoundRect(r.left, r.top, r.right, r.bottom, 8, 8);
        }
    // The pen must leave the device context before it is destroyed at the end of this function.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

HBRUSH CDlgBrixChangeDev::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC && wnd && wnd->GetDlgCtrlID() >= 3041 && wnd->GetDlgCtrlID() <= 3047) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_staticBrush.GetSafeHandle());
    }
    if (ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_BTN) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

void CDlgBrixChangeDev::OnDestroy() {
    // The join comes before the queue is emptied: once the worker has ended it can post nothing
    // more, so the loop below removes any result still waiting.
    if (m_worker.joinable())
        m_worker.join();
    MSG msg;
    while (m_hWnd && ::PeekMessage(&msg, m_hWnd, WM_CHANGEDEV_DONE, WM_CHANGEDEV_DONE, PM_REMOVE)) {
    }
    CDlgUI::OnDestroy();
}

BOOL CDlgBrixChangeDev::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
