// The device information of a discovered device (template 865): its number, software version and
// MAC shown, a new address, mask and port sent through the discovery library alone, authenticated
// by the administrator password. The caller gives the device's values and learns of a change from
// m_bModified.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"

#include <thread>

class CDlgBrixChangeDev : public CDlgUI {
public:
    enum {
        IDD = 865,
        IDC_DEV_NO = 1564,
        IDC_SOFT_VER = 1565,
        IDC_ADDRESS = 1133,
        IDC_MASK = 1132,
        IDC_PORT = 1060,
        IDC_MAC = 1061,
        IDC_PASSWORD = 1453,
        IDC_MODIFY = 1093,
        IDC_FRAME_1 = 1551,
        IDC_FRAME_2 = 1552,
        WM_CHANGEDEV_DONE = WM_USER + 0x533, // wparam: the discovery library's result
    };
    explicit CDlgBrixChangeDev(CWnd* parent = nullptr);
    ~CDlgBrixChangeDev() override;
    // A change is on its way to the device.
    BOOL IsSending() const { return m_worker.joinable(); }

    // The device's values, given by the caller; address, mask and port follow a saved change.
    char m_szOrgDevNo[64]{};
    char m_szOrgSoftVer[64]{};
    DWORD m_dwOrgIP = 0;
    DWORD m_dwOrgMask = 0;
    DWORD m_dwOrgPort = 8000;
    char m_szOrgMac[20]{};
    BOOL m_bModified = FALSE;

    // The fields as shown.
    CString m_strDevNo, m_strSoftVer, m_strMac, m_strAdminPwd;
    DWORD m_dwIP = 0, m_dwMask = 0, m_dwPort = 0;

    // The discovery library's change (MAC, address, mask, password, port text; non-zero taken).
    static int (*s_pfnSendUpdateIp)(const char* mac, const char* address, const char* mask,
                                    const char* password, const char* port);

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnBtnModify();
    afx_msg LRESULT OnSendDone(WPARAM result, LPARAM);
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    void OnCancel() override;
    DECLARE_MESSAGE_MAP()

private:
    void ShowParameter();
    BOOL CheckParameter();
    CButtonST m_btnModify, m_btnBack;
    CBrush m_brush, m_staticBrush;
    std::thread m_worker;
    DWORD m_sentIP = 0, m_sentMask = 0, m_sentPort = 0;
};
