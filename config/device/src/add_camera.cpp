#include "config/device/add_camera.h"

#include "config/system/dialog_kit.h"
#include "engine/app_object.h"
#include "ui/skinscroll.h"

#include "sdk/ombra/ombra_sdk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kPageBack = RGB(0xB9, 0xB9, 0xBB); // 0xBBB9B9 as a COLORREF
constexpr int kDefaultPort = 8000;

int AskDeviceBySdk(const char* address, LONG port, const char* user, const char* password,
                   DeviceAnswer* answer) {
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(address, static_cast<uint16_t>(port), user, password, &info);
    if (login < 0)
        return OMBRA_GetLastError() == OMBRA_PASSWORD_ERROR ? -1 : -2;
    answer->online = true;
    answer->serial.assign(reinterpret_cast<const char*>(info.serial),
                          strnlen(reinterpret_cast<const char*>(info.serial), sizeof info.serial));
    answer->deviceType = info.deviceType;
    answer->channelCount = info.channelCount;
    OMBRA_Logout(login);
    return 0;
}

void Put(char* field, size_t size, const CString& text) {
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

} // namespace

// ---- single-address page ----

int (*CDlgAddCam_SigleSel::s_pfnAskDevice)(const char*, LONG, const char*, const char*,
                                           DeviceAnswer*) = &AskDeviceBySdk;

BEGIN_MESSAGE_MAP(CDlgAddCam_SigleSel, CDialog)
ON_BN_CLICKED(CDlgAddCam_SigleSel::IDC_GET, OnBtnGetChannel)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDlgAddCam_SigleSel::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(kPageBack);
    m_listChannel.SubclassDlgItem(IDC_LIST, this);
    m_listChannel.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_listChannel.SetItemBkColors(RGB(0xD2, 0xD2, 0xD2), RGB(0xF0, 0xF0, 0xF0));
    m_listChannel.InsertColumn(0, SystemText(1244), LVCFMT_LEFT, 170);
    m_listChannel.InsertColumn(1, SystemText(1050), LVCFMT_LEFT, 100);
    m_listChannel.InsertColumn(2, SystemText(1205), LVCFMT_LEFT, 80);
    m_listChannel.InsertColumn(3, SystemText(1371), LVCFMT_LEFT, 100);
    SkinWndScrol(&m_listChannel, nullptr);
    SetDlgItemInt(IDC_PORT, kDefaultPort, FALSE);
    SetDlgItemText(IDC_USER, "admin");
    SendDlgItemMessage(IDC_PORT, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessage(IDC_USER, EM_LIMITTEXT, 31, 0);
    SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, 16, 0);
    m_btnGet.SubclassDlgItem(IDC_GET, this);
    SkinDialogButton(m_btnGet);
    return TRUE;
}

void CDlgAddCam_SigleSel::OnDestroy() {
    UnSkinWndScrol(&m_listChannel);
    CDialog::OnDestroy();
}

HBRUSH CDlgAddCam_SigleSel::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

CString CDlgAddCam_SigleSel::UserName() {
    CString text;
    GetDlgItemText(IDC_USER, text);
    return text;
}

CString CDlgAddCam_SigleSel::Password() {
    CString text;
    GetDlgItemText(IDC_PASSWORD, text);
    return text;
}

void CDlgAddCam_SigleSel::AppendRow(size_t index) {
    const AddDeviceItem& item = m_arrDevice[index];
    const int row = m_listChannel.InsertItem(m_listChannel.GetItemCount(), item.CameraName);
    m_listChannel.SetItemText(row, 1, item.DevIP);
    CString port;
    port.Format("%d", static_cast<int>(item.ServPort));
    m_listChannel.SetItemText(row, 2, port);
    m_listChannel.SetItemText(row, 3, SystemText(item.IsOnline ? 1363 : 1364));
    m_listChannel.SetItemData(row, index);
}

void CDlgAddCam_SigleSel::OnBtnGetChannel() {
    BOOL portRead = FALSE;
    const UINT port = GetDlgItemInt(IDC_PORT, &portRead, FALSE);
    DWORD value = 0;
    if (!GetDlgItem(IDC_ADDRESS) || SendDlgItemMessage(IDC_ADDRESS, IPM_ISBLANK, 0, 0) ||
        SendDlgItemMessage(IDC_ADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value)) != 4 ||
        !portRead || port == 0 || port > 65535) {
        InfoBox(1610);
        return;
    }
    const CString user = UserName();
    if (user.IsEmpty()) {
        InfoBox(3506);
        return;
    }
    char ip[16];
    std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", unsigned(FIRST_IPADDRESS(value)),
                  unsigned(SECOND_IPADDRESS(value)), unsigned(THIRD_IPADDRESS(value)),
                  unsigned(FOURTH_IPADDRESS(value)));
    m_listChannel.DeleteAllItems();
    m_arrDevice.clear();
    DeviceAnswer answer;
    const int result = s_pfnAskDevice(ip, static_cast<LONG>(port), user, Password(), &answer);
    if (result == -1) {
        InfoBox(1777);
        return;
    }
    const std::string word(SystemText(2701));
    m_arrDevice = DeviceChannelEntries(ip, static_cast<LONG>(port), answer, word, [&](LONG channel) {
        return IsChannelConfigured(theApp.m_Dev, theApp.m_FirstNetSlot, ip, static_cast<LONG>(port), channel);
    });
    for (size_t i = 0; i < m_arrDevice.size(); ++i)
        AppendRow(i);
}

void CDlgAddCam_SigleSel::CheckAllRows() {
    m_bSelectAll = TRUE;
    for (int row = 0; row < m_listChannel.GetItemCount(); ++row)
        m_listChannel.SetCheck(row, TRUE);
}

void CDlgAddCam_SigleSel::UncheckAllRows() {
    m_bSelectAll = FALSE;
    for (int row = 0; row < m_listChannel.GetItemCount(); ++row)
        m_listChannel.SetCheck(row, FALSE);
}

BOOL CDlgAddCam_SigleSel::GetCheckedDevices(std::vector<AddDeviceItem>& out) {
    if (UserName().IsEmpty()) {
        InfoBox(3506);
        GetDlgItem(IDC_USER)->SetFocus();
        return FALSE;
    }
    for (int row = 0; row < m_listChannel.GetItemCount(); ++row) {
        const size_t index = m_listChannel.GetItemData(row);
        if (m_listChannel.GetCheck(row) && index < m_arrDevice.size())
            out.push_back(m_arrDevice[index]);
    }
    return TRUE;
}

BOOL CDlgAddCam_SigleSel::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CDlgAddCamera, CDlgUI)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(CDlgAddCamera::IDC_SELECT_ALL, OnSelectAll)
ON_BN_CLICKED(CDlgAddCamera::IDC_SELECT_NONE, OnSelectNone)
END_MESSAGE_MAP()

CDlgAddCamera::CDlgAddCamera(CWnd* parent) : CDlgUI(IDD, parent) {}

int CDlgAddCamera::OnCreate(LPCREATESTRUCT cs) {
    if (CDlgUI::OnCreate(cs) == -1)
        return -1;
    m_dlgSigleSel.Create(CDlgAddCam_SigleSel::IDD, this);
    return 0;
}

BOOL CDlgAddCamera::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(kPageBack);
    if (CWnd* area = GetDlgItem(IDC_PAGE_AREA); area && m_dlgSigleSel.m_hWnd) {
        CRect r;
        area->GetWindowRect(&r);
        ScreenToClient(&r);
        m_dlgSigleSel.MoveWindow(&r, FALSE);
        m_dlgSigleSel.ShowWindow(SW_SHOW);
    }
    for (auto [button, id] : {std::pair{&m_btnOk, IDOK},
                              {&m_btnCancel, IDCANCEL},
                              {&m_btnAll, IDC_SELECT_ALL},
                              {&m_btnNone, IDC_SELECT_NONE}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    if (CWnd* keyboard = GetDlgItem(IDC_KEYBOARD))
        keyboard->ShowWindow(SW_HIDE);
    CheckRadioButton(IDC_MODE_AUTO, IDC_MODE_SINGLE, IDC_MODE_SINGLE);
    m_nAddMode = 2;
    return TRUE;
}

void CDlgAddCamera::OnDestroy() {
    if (m_dlgSigleSel.m_hWnd)
        m_dlgSigleSel.DestroyWindow();
    CDlgUI::OnDestroy();
}

HBRUSH CDlgAddCamera::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

void CDlgAddCamera::OnOK() {
    m_arrDevice.clear();
    if (!m_dlgSigleSel.GetCheckedDevices(m_arrDevice))
        return;
    Put(m_szUserName, sizeof m_szUserName, m_dlgSigleSel.UserName());
    Put(m_szPassword, sizeof m_szPassword, m_dlgSigleSel.Password());
    EndDialog(IDOK);
}

void CDlgAddCamera::OnSelectAll() {
    m_dlgSigleSel.CheckAllRows();
}

void CDlgAddCamera::OnSelectNone() {
    m_dlgSigleSel.UncheckAllRows();
}

BOOL CDlgAddCamera::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
