// The record backup dialog: the operator picks channels (those the user may play back), a span and
// record types, sees the size of that selection and the free space of the target, lists the files a
// backup will write, previews a channel in a small picture, and backs the selection up to a local
// folder (through the local backup worker) or to a disc (staged by the worker, then burned).
#pragma once

#include "playback/backup/disc_burn.h"
#include "playback/backup/local_backup.h"
#include "playback/widgets/searchrecord.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/skinscroll.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CStreamMag;

enum : UINT {
    IDD_RECORD_BACKUP = 690,
    IDD_BACKUP_FILES = 1050,
    WM_BACKUP_RESTORED = 1374,
    WM_BACKUP_RESULT = 1375,
    WM_BACKUP_PROGRESS = 2024,
    WM_BACKUP_DISC_EVENTS = WM_APP + 0x151, // the disc writer's queued reports
    IDC_BACKUP_START_DATE = 1442,
    IDC_BACKUP_START_TIME = 1001,
    IDC_BACKUP_END_DATE = 1443,
    IDC_BACKUP_END_TIME = 1406,
    IDC_BACKUP_SCHEDULE = 1008, // ..1011: schedule, motion, manual, alarm
    IDC_BACKUP_ALARM = 1011,
    IDC_BACKUP_PICTURE = 1587,
    IDC_BACKUP_ALL = 1477,
    IDC_BACKUP_NONE = 1478,
    IDC_BACKUP_VIEW_FILES = 1628,
    IDC_BACKUP_SIZE = 1483,
    IDC_BACKUP_DISC = 1016,
    IDC_BACKUP_LOCAL = 1017,
    IDC_BACKUP_DRIVES = 1580,
    IDC_BACKUP_LABEL_TEXT = 1594,
    IDC_BACKUP_LABEL = 1595,
    IDC_BACKUP_FOLDER = 1020,
    IDC_BACKUP_BROWSE = 1021,
    IDC_BACKUP_FREE_TEXT = 1484,
    IDC_BACKUP_FREE = 1482,
    IDC_BACKUP_START = 1479,
    IDC_BACKUP_CUT = 1591,
    IDC_BACKUP_STATUS = 1481,
    IDC_BACKUP_BAR = 1480,
    IDC_BACKUP_FRAME = 1597,
    IDC_BACKUP_CALENDAR = 30001,
    IDC_BACKUP_DISPLAY = 30002,
    IDC_BACKUP_FILE_LIST = 1630,
};

// The player's packed frame time as a local time; 0 for none.
PbTime PackedPlayTime(DWORD packed);

// One row of the backup file list: the file a backup writes for a segment and its size.
struct BackupFileRow {
    std::string name;
    DWORD kilobytes = 0;
};
std::vector<BackupFileRow> BackupFileRows(const BackupList& list);

// "备份文件": the files the backup dialog's selection will write.
class CDlgBackupShowFiles : public CDlgUI {
public:
    explicit CDlgBackupShowFiles(CWnd* parent = nullptr) : CDlgUI(IDD_BACKUP_FILES, parent) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_BACKUP_FILES, parent); }
    void FillList(const BackupList& list);

    CListCtrlEx m_list;
    CSkinScrollWnd* m_listFrame = nullptr; // the list's skinned scroll bars
    CButtonST m_btnClose;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { ShowWindow(SW_HIDE); }
    void OnCancel() override { ShowWindow(SW_HIDE); }
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    CBrush m_brush{RGB(0xBB, 0xB9, 0xB9)};
};

// The preview of a recording in a picture: a read slot of the recorded-stream reader feeds a player
// port. Channels the user may not play back are never previewed. The port is taken last, once the
// store, the slot and its span are there, and is freed on every failure.
class CBackupPreview {
public:
    CBackupPreview();
    ~CBackupPreview();
    CBackupPreview(const CBackupPreview&) = delete;
    CBackupPreview& operator=(const CBackupPreview&) = delete;

    // The reader of recordings (null: g_StreamMag).
    void SetReader(CStreamMag* reader) { m_reader = reader; }
    BOOL Start(LONG channel, LONG mask, PbTime start, PbTime end, HWND picture);
    BOOL Stop();
    // The play time of the preview's picture, 0 while nothing plays.
    PbTime PlayTime() const;
    LONG Port() const { return m_port; }
    LONG Slot() const { return m_slot; }
    BOOL PlayerOpen() const { return m_playerOpen; }

private:
    CStreamMag* Reader() const;
    static void CALLBACK Data(LONG slot, LONG kind, const BYTE* bytes, LONG length, LONG user);
    BOOL OpenPlayer(const BYTE* header, LONG length);
    BOOL Input(const BYTE* bytes, LONG length);
    void StopPlayer();
    void CloseSlot();

    std::mutex m_lock; // held by Start and Stop
    CStreamMag* m_reader = nullptr;
    HWND m_picture = nullptr;
    LONG m_number = -1; // the callbacks find the preview by this number
    std::atomic<LONG> m_playerOpen{0};
    std::atomic<LONG> m_reading{0};
    std::atomic<LONG> m_segment{-1};
    std::atomic<LONG> m_port{-1};
    std::atomic<LONG> m_slot{-1};
};

class CDlgBackupParamSet : public CDlgUI, private IDiscBurnView {
public:
    CDlgBackupParamSet();
    ~CDlgBackupParamSet() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_RECORD_BACKUP, parent); }

    // 0xF0 with 1, 2, 4, 8 for the checked schedule, motion, manual and alarm boxes.
    LONG GetRecTypeMask() const;
    void FitMonthCalendar();
    // The channel bits, span, types, target and folder of the chosen rows and pickers; false when
    // the span is refused (end not after start).
    BOOL GatherParams(BOOL quiet = FALSE);
    // Rebuilds the backup list from the store for the selection and shows its size.
    void Recompute();
    void GetSegmentInfo();
    void SelectAll();
    void SelectNone();
    // The start button: starts a backup, or stops the running one (after asking).
    void OnStartStop();
    void OnViewFiles();
    void ChooseLocal();
    void ChooseDisc();
    // The backup folder; refused folders keep the old one (returns the refusing text, or 0).
    UINT SetFolder(const char* folder);
    void ShowFreeSpace();
    void SetRunning(BOOL running);
    // Gives the window the height of r (its full or its short form) and repaints it whole.
    void FitHeight(const CRect& r);
    // Puts the span into the pickers and takes it, as a change of the pickers does.
    void SetSpan(PbTime start, PbTime end);
    // Another user's rights: a running backup stops unless that user has the backup right and may
    // play back each of its channels; the preview stops and the channel list is the user's. Without
    // the backup right the dialog hides.
    void ApplyRights(BOOL backupRight);

    CMonthCalendar_OrbisVersion m_calendar;
    CShowRecordWnd m_display;
    CDateTimeCtrl m_pickers[4]; // start date, start time, end date, end time
    CComboBox m_drives;
    CProgressCtrl m_bar;
    CDlgBackupShowFiles m_files;
    CFunLocalBackup m_worker;
    CDiscBurn m_burn;
    CBackupPreview m_preview;
    CToolTipCtrl m_tip; // the browse button's tip: what the folder is for
    BackupStruct m_job; // the last gathering: channel mask, span, types, target, folder
    BackupList m_list;  // one item per channel with recordings; owned here
    std::vector<int> m_channels;
    CString m_strFolder;
    CString m_strSize = "0 M";
    LONG m_nFreeMB = 0;
    LONG m_nTarget = 1; // 0 optical drive, 1 local disk
    int m_nSavedDrive = -1;
    BOOL m_bRunning = FALSE;
    CRect m_fullRect, m_shortRect;
    // Asks the operator a yes/no question; null uses the system's box. Tests put an answer here.
    int (*m_pfnAsk)(HWND owner, LPCSTR text) = nullptr;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { GatherParams(); }
    void OnCancel() override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnTypeBox(UINT id);
    afx_msg void OnBrowse();
    afx_msg void OnDriveChanged();
    afx_msg void OnPickerChanged(NMHDR* nm, LRESULT* result);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg LRESULT OnCalendar(WPARAM, LPARAM);
    afx_msg LRESULT OnSpanStart(WPARAM, LPARAM);
    afx_msg LRESULT OnSpanEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnChecked(WPARAM, LPARAM);
    afx_msg LRESULT OnChosen(WPARAM channel, LPARAM time);
    afx_msg LRESULT OnPressed(WPARAM, LPARAM);
    afx_msg LRESULT OnRestored(WPARAM, LPARAM);
    afx_msg LRESULT OnResult(WPARAM, LPARAM code);
    afx_msg LRESULT OnProgress(WPARAM, LPARAM status);
    afx_msg LRESULT OnDiscEvents(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    PbTime PickerTime(int datePicker, int timePicker) const;
    void SetPickers(int datePicker, int timePicker, PbTime t);
    void TakePickers();
    void MarkDays();
    void ShowSelectedDay();
    void FreeList();
    void SetStatus(const CString& text);
    void Box(UINT textId);

    // What the disc burn changes here.
    void AddDrive(const char* name, DWORD value) override;
    void SetStatusText(UINT textId) override;
    void SetBurnTime(int minutes, int seconds) override;
    void ClearStatusText() override;
    void SetProgress(int percent) override;
    void ShowMessage(UINT textId) override { Box(textId); }
    void SetIdle() override { SetRunning(FALSE); }
    void ShortSize() override;
    void SwitchToLocalDisk() override { ChooseLocal(); }

    std::mutex m_gatherLock;
    BOOL m_bMinimized = FALSE;
    HBITMAP m_frames[8] = {};
    HBITMAP m_hIdlePicture = nullptr;
    CBrush m_panelBrush{RGB(0xBB, 0xB9, 0xB9)};
    CBrush m_bandBrush{RGB(0x4A, 0x4D, 0x50)};
    CFont m_valueFont;
};

// The main frame's entry point: shows the one record backup dialog (created on the first call, child
// of `parent`) unless it is visible already.
BOOL ShowRecordBackup(CWnd* parent);
// Its record-type mask, for the main frame's record-state messages; 0xFF when it was never made.
LONG RecordBackupTypeMask();
void CloseRecordBackup();
// Applies the rights of the user who logged in to that dialog when it exists.
void ApplyRecordBackupRights(BOOL backupRight);
