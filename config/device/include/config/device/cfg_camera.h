// The channel list page of the configuration centre (template 216): every configured channel with
// its state; from it the operator adds network channels (the add-device dialog), deletes them and
// reboots their devices. Adding and deleting run on a worker thread each, which calls the engine
// channel by channel and posts every change of the list to the page; a progress dialog shows the run
// and offers Cancel.
#pragma once

#include "config/device/device_rules.h"
#include "ui/buttonst.h"
#include "ui/listctrlex.h"
#include "ui/progressdlg.h"
#include "ui/skinscroll.h"
#include "ui/statuswnds.h"

#include <atomic>
#include <string>
#include <vector>

class CDlgAddCamera;
class CDlgCfgCamInfo;

class CDlgCfgCamera : public CDialog {
public:
    enum {
        IDD = 216,
        IDC_TITLE = 1041,
        IDC_LIST = 1042,
        IDC_ADD = 1051,
        IDC_MODIFY = 1053,
        IDC_DELETE = 1054,
        IDC_REBOOT = 1055,
    };
    // Posted by the workers to the page (the user-interface thread applies them).
    enum {
        WM_RUN_ROW_ADDED = WM_USER + 0x501, // wparam: item index; lparam: slot + 1, bit 8: logged in
        WM_RUN_ROW_DELETED,                 // wparam: row
        WM_RUN_PROGRESS,                    // wparam: 0..100
        WM_RUN_DONE,                        // wparam: 0 add, 1 delete; lparam: RunEnd flags
        WM_CAM_NAME_CHANGED = 3025,         // wparam: slot (remote configuration)
    };
    enum RunEnd { RUN_FULL = 1, RUN_FAILED = 2 };

    CDlgCfgCamera();
    ~CDlgCfgCamera() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    void FillChannelList();
    void EnableCmdButtons(BOOL enable);
    // Applies the selection to the buttons.
    void UpdateButtons();
    // Starts an add run over the items with one user name and password.
    void StartAdd(const std::vector<AddDeviceItem>& items, const std::string& user,
                  const std::string& password);
    // Starts a delete run over the selected rows (no question).
    void StartDelete();
    // The delete button's question: its line, then the selected channels' names.
    CString DeleteQuestion();
    enum { kNamedInQuestion = 8 };
    // TRUE while a worker runs.
    BOOL IsRunning() const { return m_bRunning.load(); }
    // Waits for the running worker and applies what it posted (tests and the destroy handler).
    void FinishRun();

    // How the page runs the add-device dialog (tests replace it): the dialog's result.
    static INT_PTR (*s_pfnRunAddDialog)(CDlgAddCamera& dialog);
    // How the page runs the camera settings dialog (tests replace it).
    static INT_PTR (*s_pfnRunCamInfo)(CDlgCfgCamInfo& dialog);
    // The engine's add step (tests replace it): the result of SysAddCamera and the slot.
    static int (*s_pfnAddChannel)(const AddDeviceItem& item, const char* user, const char* password,
                                  LONG* slot);
    // The engine's delete step: 1 deleted.
    static int (*s_pfnDelChannel)(LONG slot);
    // Reboots one device through its login; 0 refused.
    static int (*s_pfnReboot)(LONG login);
    // Whether the current user may reboot devices (the configure right).
    static BOOL (*s_pfnMayReboot)();

    CListCtrlEx m_listChannel;
    CSkinScrollWnd* m_pListScroll = nullptr; // the list's skinned scroll bars
    CProgressDlg m_dlgProgress;
    BOOL m_bChanged = FALSE;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnBtnAdd();
    afx_msg void OnBtnModify();
    afx_msg void OnBtnDelete();
    afx_msg void OnBtnReboot();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg LRESULT OnRowAdded(WPARAM, LPARAM);
    afx_msg LRESULT OnRowDeleted(WPARAM, LPARAM);
    afx_msg LRESULT OnRunProgress(WPARAM, LPARAM);
    afx_msg LRESULT OnRunDone(WPARAM, LPARAM);
    afx_msg LRESULT OnCamNameChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    static DWORD WINAPI AddChannelThread(LPVOID page);
    static DWORD WINAPI DelChannelThread(LPVOID page);
    void StartWorker(LPTHREAD_START_ROUTINE proc, UINT infoText);
    void ShowRow(int row, const NvrDevRecord& s, LONG slot, int image);
    std::vector<LONG> SelectedSlots();
    bool StopRequested();

    CPanelTitle m_titlePanel;
    CButtonST m_btnAdd, m_btnModify, m_btnDelete, m_btnReboot;
    CImageList m_imageList;
    CBrush m_brush;
    BOOL m_bInitDone = FALSE;

    // The run's input; the worker reads it, the page does not change it while the worker runs.
    std::vector<AddDeviceItem> m_addItems;
    char m_szAddUser[64]{};
    char m_szAddPassword[64]{};
    std::vector<std::pair<int, LONG>> m_delRows;
    HANDLE m_hThread = nullptr;
    std::atomic<BOOL> m_bRunning{FALSE};
};
