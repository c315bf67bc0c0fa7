// The add-device dialog (template 1165): the operator picks the network channels that the channel
// list then adds. Its single-address page (template 1169) logs in to one address and lists the
// channels of that device that are not configured yet; OK hands the checked ones over with the page's
// user name and password. The dialog adds nothing itself.
#pragma once

#include "config/device/device_rules.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"

#include <vector>

// The single-address page.
class CDlgAddCam_SigleSel : public CDialog {
public:
    enum {
        IDD = 1169,
        IDC_ADDRESS = 1132,
        IDC_PORT = 1703,
        IDC_USER = 1704,
        IDC_PASSWORD = 1334,
        IDC_GET = 1705,
        IDC_LIST = 1699,
    };
    CDlgAddCam_SigleSel() : CDialog(IDD) {}

    void CheckAllRows();
    void UncheckAllRows();
    // Appends the entries of the checked rows in row order; FALSE (after telling the operator) when
    // the page's fields are not valid.
    BOOL GetCheckedDevices(std::vector<AddDeviceItem>& out);
    CString UserName();
    CString Password();
    // Logs in to the address of the fields and lists its channels (button 1705).
    afx_msg void OnBtnGetChannel();

    // Logs in and tells what the device answered: the login result (-1 wrong credentials, -2 other
    // failure, 0 answered). Tests replace it.
    static int (*s_pfnAskDevice)(const char* address, LONG port, const char* user, const char* password,
                                 DeviceAnswer* answer);

    CListCtrlEx m_listChannel;
    std::vector<AddDeviceItem> m_arrDevice;
    BOOL m_bSelectAll = FALSE;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void AppendRow(size_t index);
    CButtonST m_btnGet;
    CBrush m_brush;
};

class CDlgAddCamera : public CDlgUI {
public:
    enum {
        IDD = 1165,
        IDC_MODE_AUTO = 1098,
        IDC_MODE_RANGE = 1690,
        IDC_MODE_SINGLE = 1691,
        IDC_PAGE_AREA = 1550,
        IDC_SELECT_ALL = 1735,
        IDC_SELECT_NONE = 1736,
        IDC_KEYBOARD = 1771,
    };
    explicit CDlgAddCamera(CWnd* parent = nullptr);

    CDlgAddCam_SigleSel m_dlgSigleSel;
    std::vector<AddDeviceItem> m_arrDevice;
    char m_szUserName[64]{};
    char m_szPassword[64]{};
    int m_nAddMode = 2;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnOk, m_btnCancel, m_btnAll, m_btnNone;
    CBrush m_brush;
};
