// Recording disk management (template 398): which local disks carry the record store, their
// preparation (pre-allocation) and the repair of a damaged store. The set is stored in SysDiskSet on
// OK; the running store keeps its disks until the program restarts, which OK offers.
// Preparation and repair run on one worker thread at a time; the worker only calls the store
// library and posts what it found to the dialog, which alone touches the windows.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/progressdlg.h"
#include "ui/statuswnds.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The disk work of the record store library; the dialog's default forwards to the library, tests
// put another in.
class IDiskStoreOps {
public:
    virtual ~IDiskStoreOps() = default;
    // 1 started; 3..8 refused (see the library).
    virtual int FormatDisk(char letter, unsigned reserveMb) = 0;
    virtual int CancelFormatDisk(char letter) = 0;
    virtual int GetFormatProgress(char letter) = 0;
    virtual int GetFormatedSpace(char letter) = 0;
    // 0 no store, 1 damaged, 2 sound, 3 used by the open store.
    virtual int CheckDisk(char letter) = 0;
    // 1 started, 0 not.
    virtual int FixFormatedDisk(char letter) = 0;
    virtual int GetFixProgress(char letter) = 0;
    virtual int CancelFixDisk(char letter) = 0;
    // The outcome of the letter's last repair (the library's FIX_* results).
    virtual int GetFixError(char letter) = 0;
};
IDiskStoreOps& StoreLibraryDiskOps();

// The state text of a recording row from CheckDisk: 3005 not prepared (0 and unknown results),
// 3006 needs repair (1), 3004 prepared (2 and 3).
UINT DiskStateText(int check);
// "%.1f GB" of a byte count (1 GB = 1073741824 bytes).
std::string DiskGbText(unsigned long long bytes);
// The number at the start of a space text ("1.9 GB" -> 1.9; none: 0).
double DiskGbValue(const std::string& text);
// Whether the recording rows' letters differ from the stored set (count or a letter not stored);
// a stored count below 0 (unreadable) matches nothing.
bool DiskSetChanged(const std::string& rows, const std::string& stored, int storedCount);

class CDlgDiskManage : public CDlgUI {
public:
    enum {
        IDD = 398,
        IDC_AVAILABLE = 1107,
        IDC_RECORDING = 1181,
        IDC_ADD = 1182,
        IDC_DELETE = 1184,
        IDC_PREALLOC = 1249,
        IDC_RECOVER = 1326,
        IDC_OK = 1232,
        IDC_CANCEL = 1168,
        // Worker reports (posted).
        WM_DISK_BEGIN = WM_APP + 0x310, // wParam letter
        WM_DISK_PROGRESS,               // wParam percent
        WM_DISK_DONE,                   // wParam letter, lParam CheckDisk result (-1 not started)
        WM_DISK_FIXED,                  // wParam letter, lParam CheckDisk result (-1 not started)
        WM_DISK_RUN_END,                // wParam 1 when the operator stopped the run
    };
    explicit CDlgDiskManage(CWnd* parent = nullptr, IDiskStoreOps* ops = nullptr);
    ~CDlgDiskManage() override;

    // Runs the dialog (in start-up mode as the start-up's choice of disks); a restart asked for on OK
    // follows its end, and `restarting` tells whether one was.
    static INT_PTR Run(CWnd* parent = nullptr, BOOL startupMode = FALSE, BOOL* restarting = nullptr);

    BOOL PreTranslateMessage(MSG* msg) override;
    // The letters of the lists' rows, in list order.
    std::string AvailableLetters() const;
    std::string RecordingLetters() const;
    std::string RowState(char letter) const;
    // TRUE while a worker runs.
    BOOL IsBusy() const { return m_bPreallocating || m_bRepairing; }

    BOOL m_bStartupMode = FALSE;
    BOOL m_bChanged = FALSE;
    // Set by OK when the operator agreed to the restart; Run carries it out once the dialog ended.
    BOOL m_bRestart = FALSE;
    CListCtrlEx m_listAvailable;
    CListCtrlEx m_listRecording;
    CProgressDlg m_progress;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnAdd();
    afx_msg void OnDelete();
    afx_msg void OnPreallocate();
    afx_msg void OnRecover();
    afx_msg void OnClickAvailable(NMHDR*, LRESULT* result);
    afx_msg void OnClickRecording(NMHDR*, LRESULT* result);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnDiskBegin(WPARAM, LPARAM);
    afx_msg LRESULT OnDiskProgress(WPARAM, LPARAM);
    afx_msg LRESULT OnDiskDone(WPARAM, LPARAM);
    afx_msg LRESULT OnDiskFixed(WPARAM, LPARAM);
    afx_msg LRESULT OnRunEnd(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void FillLists();
    void AddAvailableRow(char letter);
    int AddRecordingRow(char letter, const CString& total);
    void ShowRowState(int row, char letter, int check);
    void FitRecordingColumns();
    int FindRecordingRow(char letter) const;
    std::vector<int> Selected(const CListCtrlEx& list) const;
    void EnableControls(BOOL on);
    void StartPreallocation();
    void JoinWorker();
    BOOL StoreSet();
    void PreallocationWorker(std::string letters);
    void RepairWorker(std::string letters);
    void Post(UINT message, WPARAM wParam, LPARAM lParam = 0);

    IDiskStoreOps& m_ops;
    HANDLE m_hMutex = nullptr;
    std::string m_stored;
    int m_storedCount = -1;
    char m_systemDisk = 0;
    std::string m_queue;        // the disks moved in by the last Add
    std::string m_tooSmall;     // " E," for each disk refused for space
    std::string m_failed;       // disks whose preparation failed in this run
    std::string m_camerasLost;  // disks whose repair kept recordings that lost their camera
    std::string m_preparedHere; // disks this dialog prepared (their stores stay whatever is stored)
    std::atomic<LONG> m_bPreallocating{0};
    std::atomic<LONG> m_bRepairing{0};
    std::atomic<bool> m_stop{false};
    std::atomic<HWND> m_hTarget{nullptr};
    std::thread m_worker;
    int m_current = 0; // progress of the disk being prepared
    CMyWaitDlg m_wait;
    CButtonST m_btnAdd, m_btnDelete, m_btnPrealloc, m_btnRecover, m_btnOk, m_btnCancel;
};
