// Batch firmware upgrade (CDlgGroupUpgrade, template 1282): one firmware file sent to the checked
// network devices one after another, each row showing its upgrade state, then, when the operator
// agrees, the devices that took it restarted. The transfers, states and restarts are the device
// library's; a worker thread runs them and posts a notice per row to the dialog, which alone
// changes the list and the bar. Stopping sets the worker's flag and waits for it to end.
#pragma once

#include "config/system/maint_rules.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/progressdlg.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The device library's upgrade calls (the SDK's by default).
struct UpgradeLibrary {
    LONG (*upgrade)(LONG login, const char* file) = nullptr;
    LONG (*state)(LONG handle) = nullptr;
    BOOL (*close)(LONG handle) = nullptr;
    BOOL (*reboot)(LONG login) = nullptr;
};
UpgradeLibrary DeviceUpgradeLibrary();

class CDlgGroupUpgrade : public CDlgUI {
public:
    enum {
        IDD = 1282,
        IDC_LIST = 1775,
        IDC_PATH = 1003,
        IDC_BROWSE = 1776,
        IDC_PROGRESS = 1605,
        IDC_UPGRADE = 1777,
        IDC_STOP = 1778,
        WM_UPGRADE_NOTICE = 11024,
        WM_REBOOT_NOTICE = 11025
    };
    explicit CDlgGroupUpgrade(CWnd* parent = nullptr, UpgradeLibrary library = DeviceUpgradeLibrary());
    ~CDlgGroupUpgrade() override;

    // What Browse does with the chosen file: shows it and offers Upgrade.
    void SetFirmware(const CString& path);
    BOOL Busy() const { return m_upgrade != nullptr || m_reboot != nullptr; }
    int Progress() const { return m_progress.GetPos(); }

    CListCtrlEx m_list;
    std::vector<UpgradeDevice> m_rows;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnBrowse();
    afx_msg void OnUpgrade();
    afx_msg void OnStop();
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnUpgradeNotice(WPARAM row, LPARAM code);
    afx_msg LRESULT OnRebootNotice(WPARAM row, LPARAM code);
    DECLARE_MESSAGE_MAP()

private:
    // One worker's run: what it reads is fixed before it starts; it only posts notices back.
    struct Run {
        UpgradeLibrary library;
        std::string file;
        std::vector<std::pair<LONG, int>> devices; // (login handle, row)
        HWND target = nullptr;
        std::atomic<bool> stop{false};
    };
    struct Worker {
        std::shared_ptr<Run> run;
        CWinThread* thread = nullptr;
    };
    static UINT UpgradeProc(LPVOID param);
    static UINT RebootProc(LPVOID param);
    std::unique_ptr<Worker> Start(AFX_THREADPROC proc, std::vector<std::pair<LONG, int>> devices);
    // Sets the worker's stop request (when asked) and waits for it to end.
    static void Finish(std::unique_ptr<Worker>& worker, bool stop);
    void SetIdle(BOOL idle);
    void Step(size_t total);

    UpgradeLibrary m_library;
    CString m_strFile;
    std::vector<std::pair<LONG, int>> m_selected, m_upgraded;
    std::unique_ptr<Worker> m_upgrade, m_reboot;
    bool m_upgradeFinished = false, m_rebootFinished = false;
    int m_steps = 0;
    CPercentProgressCtrl m_progress;
    CButtonST m_btnBrowse, m_btnUpgrade, m_btnStop;
};

// Firmware upgrade of one device slot (template 913): the file sent to the slot's device, its state
// polled every second, and on success the device restarted when the operator agrees. The upgrade
// and restart calls reach the device: they run on a worker, the dialog disabled meanwhile.
class CDlgDevUpdate : public CDlgUI {
public:
    enum {
        IDD = 913,
        IDC_ADDRESS = 1603,
        IDC_FILE = 1604,
        IDC_BROWSE = 1600,
        IDC_STATE = 1601,
        IDC_UPGRADE = 1602,
        IDT_STATE = 6543,
        WM_UPGRADE_STARTED = WM_USER + 0x534, // lparam: the upgrade handle
    };
    explicit CDlgDevUpdate(CWnd* parent = nullptr, UpgradeLibrary library = DeviceUpgradeLibrary());
    ~CDlgDevUpdate() override;

    // The device slot to upgrade; -1 none.
    LONG m_nSlot = -1;
    // A device call is under way.
    BOOL Busy() const { return m_worker.joinable(); }
    // One tick of the state timer.
    void Tick();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnBrowse();
    afx_msg void OnUpgrade();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnUpgradeStarted(WPARAM, LPARAM handle);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Join();
    UpgradeLibrary m_library;
    LONG m_hUpgrade = -1;
    LONG m_login = -1;
    std::thread m_worker;
    CButtonST m_btnBrowse, m_btnUpgrade, m_btnOk, m_btnCancel;
};
