// The add-device dialog (template 1165): the operator picks the network channels that the channel
// list then adds. Its single-address page (template 1169) logs in to one address and lists the
// channels of that device that are not configured yet; OK hands the checked ones over with the page's
// user name and password. The dialog adds nothing itself.
#pragma once

#include "config/device/device_rules.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/progressdlg.h"
#include "ui/small.h"
#include "ui/tipedit.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// What the two address pages share: the channel list over the page's entries (a row's item data is
// its entry's index), and the user name and password fields whose texts go with the checked entries.
class CAddCamPage : public CDialog {
public:
    CAddCamPage(UINT templateId, int listId, int userId, int passwordId)
        : CDialog(templateId), m_listId(listId), m_userId(userId), m_passwordId(passwordId) {}

    void CheckAllRows();
    void UncheckAllRows();
    // Appends the entries of the checked rows in row order; FALSE (after telling the operator) when
    // the user name is empty.
    BOOL GetCheckedDevices(std::vector<AddDeviceItem>& out);
    CString UserName();
    CString Password();

    CListCtrlEx m_listChannel;
    std::vector<AddDeviceItem> m_arrDevice;
    BOOL m_bSelectAll = FALSE;

    // The list's context menu (a right click on a list with rows): delete the selected rows' entries
    // after a confirmation (greyed without a selection), or select all, checked while it is set.
    enum { ID_MENU_DELETE = 0xF0F1, ID_MENU_SELECT_ALL = 0xF0F2 };
    void OnListMenu();
    // How the page runs the menu at the screen point; the command chosen, 0 for none. Tests replace it.
    static UINT (*s_pfnRunMenu)(CMenu& menu, CPoint at, CWnd* owner);

    // The rows again from the entries (the address-range page leaves out what its filter hides).
    virtual void RebuildRows();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The list's look and columns, the field limits and the default user name.
    void InitPage();
    // Appends the row of entry `index` with the state text `state`.
    void AppendRow(size_t index, UINT state);
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int m_listId, m_userId, m_passwordId;
    CBrush m_brush;
};

// The single-address page.
class CDlgAddCam_SigleSel : public CAddCamPage {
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
    CDlgAddCam_SigleSel() : CAddCamPage(IDD, IDC_LIST, IDC_USER, IDC_PASSWORD) {}

    // Logs in to the address of the fields and lists its channels (button 1705).
    afx_msg void OnBtnGetChannel();

    // Logs in and tells what the device answered: the login result (-1 wrong credentials, -2 other
    // failure, 0 answered). Tests replace it.
    static int (*s_pfnAskDevice)(const char* address, LONG port, const char* user, const char* password,
                                 DeviceAnswer* answer);

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnGet;
    CNoPasteIPAddressCtrl m_ipAddress;
};

// The address-range page: a worker logs in to every address from the start to the end address (the
// last field grows, the first three are the same) and posts what each device offers to the page,
// which alone keeps the entries and the rows. A progress window shows the run and stops it.
class CDlgAddCam_MultiSel : public CAddCamPage {
public:
    enum {
        IDD = 1167,
        IDC_START = 1700,
        IDC_END = 1293,
        IDC_PORT = 1270,
        IDC_USER = 1701,
        IDC_PASSWORD = 1702,
        IDC_GET = 1273,
        IDC_ONLINE_ONLY = 1461,
        IDC_LIST = 1698,
    };
    enum {
        WM_RANGE_RESULT = WM_USER + 0x511, // wparam: progress 0..100; lparam: an AddressResult to take
        WM_RANGE_DONE,
    };
    // What one address gave: its entries, and whether its login was refused for the credentials.
    struct AddressResult {
        std::vector<AddDeviceItem> entries;
        bool refused = false;
    };

    CDlgAddCam_MultiSel() : CAddCamPage(IDD, IDC_LIST, IDC_USER, IDC_PASSWORD), m_dlgProgress(this) {}
    ~CDlgAddCam_MultiSel() override;

    afx_msg void OnBtnGetChannel();
    afx_msg void OnCheckOnlineOnly();
    void RebuildRows() override;
    // Button 1273 and the dialog's OK and Cancel together.
    void EnableControls(BOOL enable);
    BOOL IsBusy() const { return m_bBusy.load(); }

    CProgressDlg m_dlgProgress;

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnDestroy();
    afx_msg LRESULT OnRangeResult(WPARAM, LPARAM);
    afx_msg LRESULT OnRangeDone(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // A run over the range, shared with its worker thread, which goes on alone after a stop until
    // the login under way ends; its results then go nowhere.
    struct RangeScan;
    static void ScanRange(RangeScan& scan);
    // Ends the run under way without waiting for its worker.
    void StopFetch();
    DWORD Address(int id);

    CButtonST m_btnGet;
    CNoPasteIPAddressCtrl m_ipStart, m_ipEnd;
    std::shared_ptr<RangeScan> m_scan; // the run under way

public:
    CToolTipEdit m_editPort; // tip: the port range
    std::atomic<BOOL> m_bBusy{FALSE};
};

class CDlgAddCam_Auto;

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
    ~CDlgAddCamera() override;

    std::unique_ptr<CDlgAddCam_Auto> m_dlgAuto; // discovery_page.h
    CDlgAddCam_MultiSel m_dlgMultiSel;
    CDlgAddCam_SigleSel m_dlgSigleSel;
    std::vector<AddDeviceItem> m_arrDevice;
    char m_szUserName[64]{};
    char m_szPassword[64]{};
    int m_nAddMode = 0;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    // Shows the page of the mode (0 discovery, 1 address range, 2 single address).
    void ShowMode(int mode);
    CButtonST m_btnOk, m_btnCancel, m_btnAll, m_btnNone;
    CBrush m_brush;
};
