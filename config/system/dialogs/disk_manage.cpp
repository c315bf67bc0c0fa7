/*
 * Lets the operator choose the recording disks and prepares or repairs the stores on them. Drives
 * are shown in two lists, available and recording, and a drive's state is kept as the text of its
 * cell, which later steps compare with the string table. Preparing and repairing run on one worker
 * thread that gets a copy of the drive letters and reports by posted messages, so the lists are
 * changed on the dialog's thread only. Each run ends with WM_DISK_RUN_END, where the thread is
 * joined and the controls come back. The chosen set is written to the database in OnOK, not
 * before.
 */
#include "config/system/disk_manage.h"

#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "db/database.h"
#include "engine/config_owner.h"

#include "platform/win32/drives.h"
#include "platform/win32/file.h"
#include "quarvane/quarvane.h"
#include "ui/skinscroll.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT kTitle = 3001, kProgressTitle = 3002, kStopButton = 3003, kPrepared = 3004,
               kNotPrepared = 3005, kNeedsRepair = 3006, kNeedsRepairAsked = 3000, kPreparingDisk = 3007,
               kColName = 3008, kColTotal = 3009, kColFree = 3010, kColPrepared = 3011, kColState = 3012,
               kRecovering = 3013, kNoneToDelete = 3102, kNoneToPrepare = 3103, kNoneToRecover = 3104,
               kNoneNeedsRecovery = 3105, kNoDiskSet = 3106, kRecoveryFailed = 3109, kDisk = 3110,
               kTooSmall = 3114, kRestartAsk = 3115, kPrepareFailed = 46160, kCamerasLost = 46161,
               kPreparedNotKept = 46162, kCannotBeWritten = 46163, kDatabaseRefused = 9302;
// Log sub-type of the disk management's OK.
constexpr LONG kLogDiskManage = 624;
// Reserve left free on a prepared disk, in MB; the least free space a disk without a store needs.
constexpr unsigned kReserveMb = 1024;
constexpr double kLeastFreeGb = 2.0;

// Forwards the interface to the store library. The leading :: is needed, as without it each method
// would call itself without end.
class CStoreLibraryOps : public IDiskStoreOps {
public:
    int FormatDisk(char letter, unsigned reserveMb) override { return ::FormatDisk(letter, reserveMb); }
    int CancelFormatDisk(char letter) override { return ::CancelFormatDisk(letter); }
    int GetFormatProgress(char letter) override { return ::GetFormatProgress(letter); }
    int GetFormatedSpace(char letter) override { return ::GetFormatedSpace(letter); }
    int CheckDisk(char letter) override { return ::CheckDisk(letter); }
    int FixFormatedDisk(char letter) override { return ::FixFormatedDisk(letter); }
    int GetFixProgress(char letter) override { return ::GetFixProgress(letter); }
    int CancelFixDisk(char letter) override { return ::CancelFixDisk(letter); }
    int GetFixError(char letter) override { return ::GetFixError(letter); }
};

// Sizes in bytes; both stay 0 when the drive cannot be read.
struct DriveSpace {
    unsigned long long total = 0, free = 0;
};

DriveSpace SpaceOf(char letter) {
    const char root[4] = {letter, ':', '\\', 0};
    ULARGE_INTEGER total{}, free{};
    DriveSpace s;
    // The second argument is left out, so free is the free space of the whole volume, not the
    // share open to the calling user.
    if (GetDiskFreeSpaceEx(root, nullptr, &total, &free)) {
        s.total = total.QuadPart;
        s.free = free.QuadPart;
    }
    return s;
}

// Fixed and network drives whose volume can be read, in the system's order.
std::string SystemDisks() {
    std::string letters;
    const DWORD mask = GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Bit 0 of the mask stands for A, bit 1 for B and so on.
        if (!(mask & (1u << (letter - 'A'))))
            continue;
        const char root[4] = {letter, ':', '\\', 0};
        const UINT type = GetDriveType(root);
        char name[64] = {}, fs[32] = {};
        DWORD serial = 0, length = 0, flags = 0;
        // The type is tested first, so the volume of a removable or optical drive is not queried
        // at all.
        if ((type == DRIVE_FIXED || type == DRIVE_REMOTE) &&
            GetVolumeInformation(root, name, sizeof name, &serial, &length, &flags, fs, sizeof fs))
            letters += letter;
    }
    return letters;
}

CString GbSpaceText(int gb) {
    CString text;
    text.Format("%d GB", gb);
    return text;
}

// lParam of a finished disk: the CheckDisk result (-1 not started), whether the repair kept
// recordings whose camera was lost, and the prepared gigabytes.
LPARAM PackResult(int check, int gb, bool camerasLost = false) {
    // The low four bits hold check + 1, the next bit the lost-camera flag, and the gigabytes start
    // at 32. Check 2 with 500 GB and lost cameras gives 16000 + 16 + 3 = 16019, which unpacks to 3
    // - 1 = 2, true and 500. The added 1 keeps -1 from going negative, and check must stay below
    // 15.
    return static_cast<LPARAM>(gb) * 32 + (camerasLost ? 16 : 0) + (check + 1);
}
int ResultCheck(LPARAM packed) {
    return static_cast<int>(packed % 16) - 1;
}
bool ResultCamerasLost(LPARAM packed) {
    return (packed & 16) != 0;
}
int ResultGb(LPARAM packed) {
    return static_cast<int>(packed / 32);
}

// A message box (an information box unless told) of a text whose %s takes the disks' names
// ("E:, F:"); the operator's answer.
int DisksBox(UINT textId, const std::string& letters, UINT type = MB_OK | MB_ICONINFORMATION) {
    // The letters "EF" become "E:, F:"; the comma is put before each name but the first.
    std::string names;
    for (char letter : letters)
        names += std::string(names.empty() ? "" : ", ") + letter + ':';
    CString text;
    text.Format(SystemText(textId), names.c_str());
    return AfxMessageBox(text, type | 0x80000);
}

} // namespace

// One object, made at the first call and kept until the program ends, so the reference a dialog
// holds stays valid.
IDiskStoreOps& StoreLibraryDiskOps() {
    static CStoreLibraryOps ops;
    return ops;
}

UINT DiskStateText(int check) {
    // A store that cannot be written is sound: neither preparing (which erases it) nor repair is offered.
    if (check == STOR_DISK_READ_ONLY)
        return kCannotBeWritten;
    // All results not named here count as not prepared, among them 0 and -1.
    return check == 1 ? kNeedsRepair : check == 2 || check == 3 ? kPrepared : kNotPrepared;
}

// One GB is 2^30 bytes here, so 500107862016 bytes are shown as 465.8 GB.
std::string DiskGbText(unsigned long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1073741824.0);
    return text;
}

// Reads back what DiskGbText wrote: strtod stops at the blank before GB, and a text that does not
// start with a number gives 0.
double DiskGbValue(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// Order does not count: "EF" against "FE" is unchanged, "EG" against "EF" is changed. Equal length
// plus each row found in the stored set means the same set, as long as no letter is repeated. A
// negative count, from a failed read, is taken as changed.
bool DiskSetChanged(const std::string& rows, const std::string& stored, int storedCount) {
    if (storedCount < 0 || static_cast<int>(rows.size()) != storedCount)
        return true;
    return std::any_of(rows.begin(), rows.end(),
                       [&](char letter) { return stored.find(letter) == std::string::npos; });
}

// ---- dialog ----

BEGIN_MESSAGE_MAP(CDlgDiskManage, CDlgUI)
ON_BN_CLICKED(CDlgDiskManage::IDC_ADD, OnAdd)
ON_BN_CLICKED(CDlgDiskManage::IDC_DELETE, OnDelete)
ON_BN_CLICKED(CDlgDiskManage::IDC_PREALLOC, OnPreallocate)
ON_BN_CLICKED(CDlgDiskManage::IDC_RECOVER, OnRecover)
ON_BN_CLICKED(CDlgDiskManage::IDC_OK, OnOK)
ON_BN_CLICKED(CDlgDiskManage::IDC_CANCEL, OnCancel)
ON_NOTIFY(NM_CLICK, CDlgDiskManage::IDC_AVAILABLE, OnClickAvailable)
ON_NOTIFY(NM_CLICK, CDlgDiskManage::IDC_RECORDING, OnClickRecording)
ON_WM_DESTROY()
ON_MESSAGE(CDlgDiskManage::WM_DISK_BEGIN, OnDiskBegin)
ON_MESSAGE(CDlgDiskManage::WM_DISK_PROGRESS, OnDiskProgress)
ON_MESSAGE(CDlgDiskManage::WM_DISK_DONE, OnDiskDone)
ON_MESSAGE(CDlgDiskManage::WM_DISK_FIXED, OnDiskFixed)
ON_MESSAGE(CDlgDiskManage::WM_DISK_RUN_END, OnRunEnd)
END_MESSAGE_MAP()

CDlgDiskManage::CDlgDiskManage(CWnd* parent, IDiskStoreOps* ops)
    : CDlgUI(IDD, parent), m_ops(ops ? *ops : StoreLibraryDiskOps()), m_progress(this) {}

CDlgDiskManage::~CDlgDiskManage() {
    // Destroying a std::thread that is still joinable ends the program, so the worker is stopped
    // and joined here too, for a dialog that never got to OnDestroy.
    m_stop = true;
    JoinWorker();
}

// Shows the dialog modally and starts the restart once it has closed. The caller's flag is written
// before RestartProgram, so it is set whatever the restart does.
INT_PTR CDlgDiskManage::Run(CWnd* parent, BOOL startupMode, BOOL* restarting) {
    CDlgDiskManage dialog(parent);
    dialog.m_bStartupMode = startupMode;
    const INT_PTR result = dialog.DoModal();
    if (restarting)
        *restarting = dialog.m_bRestart;
    if (dialog.m_bRestart)
        RestartProgram();
    return result;
}

BOOL CDlgDiskManage::OnInitDialog() {
    CDlgUI::OnInitDialog();
    // One disk management dialog at a time, also across running copies of the program.
    m_hMutex = CreateMutex(nullptr, TRUE, "DiskManage");
    // CreateMutex also returns a handle when the mutex already exists, so the last error decides
    // and must be read before another call changes it. The handle is closed without a release,
    // because this dialog does not own the mutex, and set to null so that OnDestroy leaves it
    // alone.
    if (m_hMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // Set before a worker can start: Post sends to this handle and drops its message once
    // OnDestroy has cleared it.
    m_hTarget = m_hWnd;
    SetWindowText(SystemText(kTitle));
    m_progress.Create(IDD_PROGRESS, this);
    m_progress.ShowWindow(SW_HIDE);
    m_progress.SetTitle(SystemText(kProgressTitle));
    m_progress.SetButtonText(SystemText(kStopButton));
    m_wait.Create(150, 30);
    m_wait.ShowWindow(SW_HIDE);
    for (auto [button, id] : {std::pair{&m_btnAdd, int(IDC_ADD)},
                              {&m_btnDelete, int(IDC_DELETE)},
                              {&m_btnPrealloc, int(IDC_PREALLOC)},
                              {&m_btnRecover, int(IDC_RECOVER)},
                              {&m_btnOk, int(IDC_OK)},
                              {&m_btnCancel, int(IDC_CANCEL)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    // These four depend on a selection, so they wait for a click in one of the lists.
    for (int id : {IDC_ADD, IDC_DELETE, IDC_PREALLOC, IDC_RECOVER})
        GetDlgItem(id)->EnableWindow(FALSE);
    m_listAvailable.SubclassDlgItem(IDC_AVAILABLE, this);
    m_listRecording.SubclassDlgItem(IDC_RECORDING, this);
    for (CListCtrlEx* list : {&m_listAvailable, &m_listRecording}) {
        list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        // A list view always aligns its first column to the left, so an empty column of width 0
        // takes that place and the centred ones start at 1.
        list->InsertColumn(0, "", LVCFMT_LEFT, 0);
        list->InsertColumn(1, SystemText(kColName), LVCFMT_CENTER, 50);
        list->InsertColumn(2, SystemText(kColTotal), LVCFMT_CENTER, 80);
    }
    m_listAvailable.InsertColumn(3, SystemText(kColFree), LVCFMT_LEFT, 120);
    m_listRecording.InsertColumn(3, SystemText(kColPrepared), LVCFMT_LEFT, 80);
    m_listRecording.InsertColumn(4, SystemText(kColState), LVCFMT_CENTER, 100);
    // Must come before FillLists, as it measures the client width while there are no rows and no
    // vertical bar.
    FitRecordingColumns();
    FillLists();
    for (CListCtrlEx* list : {&m_listAvailable, &m_listRecording})
        SkinWndScrol(list, ScrollSkinBitmap());
    return TRUE;
}

void CDlgDiskManage::FillLists() {
    const std::string disks = SystemDisks();
    // Room for 26 drive letters and the terminator.
    char stored[27] = {};
    // A negative count is kept as it is, so that DiskSetChanged reports a change on OK; m_stored
    // is empty in that case.
    m_storedCount = g_NvrDatabase.GetNVRSysDisk(stored);
    m_stored.assign(stored, static_cast<size_t>(std::max(0, m_storedCount)));
    char windows[MAX_PATH] = {};
    if (GetWindowsDirectory(windows, sizeof windows) == 0) {
        AfxMessageBox("Can not Get OS Disk!");
        return;
    }
    m_systemDisk = windows[0];
    // The Windows drive is in neither list. Nor is a stored disk that is absent now, so the rows
    // then number fewer than the stored set and OK treats it as changed.
    for (char letter : disks) {
        if (letter == m_systemDisk)
            continue;
        if (m_stored.find(letter) != std::string::npos) {
            const int row = AddRecordingRow(letter, DiskGbText(SpaceOf(letter).total).c_str());
            ShowRowState(row, letter, m_ops.CheckDisk(letter));
        } else {
            AddAvailableRow(letter);
        }
    }
}

void CDlgDiskManage::AddAvailableRow(char letter) {
    const DriveSpace s = SpaceOf(letter);
    const int row = m_listAvailable.InsertItem(m_listAvailable.GetItemCount(), "");
    const char name[3] = {letter, ':', 0};
    m_listAvailable.SetItemText(row, 1, name);
    m_listAvailable.SetItemText(row, 2, DiskGbText(s.total).c_str());
    m_listAvailable.SetItemText(row, 3, DiskGbText(s.free).c_str());
}

int CDlgDiskManage::AddRecordingRow(char letter, const CString& total) {
    const int row = m_listRecording.InsertItem(m_listRecording.GetItemCount(), "");
    const char name[3] = {letter, ':', 0};
    m_listRecording.SetItemText(row, 1, name);
    m_listRecording.SetItemText(row, 2, total);
    return row;
}

void CDlgDiskManage::ShowRowState(int row, char letter, int check) {
    // A store that cannot be written is sound: its recordings take their space as a prepared one's do.
    const bool prepared = check == 2 || check == 3 || check == STOR_DISK_READ_ONLY;
    // The library is asked for the space of a usable store only; other rows show 0 GB.
    m_listRecording.SetItemText(row, 3, GbSpaceText(prepared ? m_ops.GetFormatedSpace(letter) : 0));
    const CString state = SystemText(DiskStateText(check));
    m_listRecording.SetItemText(row, 4, state);
}

void CDlgDiskManage::FitRecordingColumns() {
    // The state column shows the longest state text whole (a cell keeps 6 pixels either side).
    int state = m_listRecording.GetColumnWidth(4);
    for (UINT text : {kPrepared, kNotPrepared, kNeedsRepair, kCannotBeWritten})
        state = std::max(state, m_listRecording.GetStringWidth(SystemText(text)) + 12);
    m_listRecording.SetColumnWidth(4, state);
    int columns = 0;
    for (int column = 0; column <= 4; ++column)
        columns += m_listRecording.GetColumnWidth(column);
    CRect client;
    m_listRecording.GetClientRect(&client); // no rows yet: no vertical bar
    if (columns <= client.Width())
        return;
    // Columns wider than the list (the English state texts): the list, the dialog and the buttons
    // along the list's right edge make room for them and a vertical bar.
    const int grow = columns + ::GetSystemMetrics(SM_CXVSCROLL) - client.Width();
    // With columns of 430 pixels, a client width of 400 and a bar of 17, grow is 47. The list, the
    // four buttons and the dialog all take this same amount, so their distances stay as they were.
    CRect list;
    m_listRecording.GetWindowRect(&list);
    ScreenToClient(&list);
    list.right += grow;
    m_listRecording.MoveWindow(&list);
    for (int id : {IDC_PREALLOC, IDC_RECOVER, IDC_OK, IDC_CANCEL}) {
        CWnd* button = GetDlgItem(id);
        CRect place;
        button->GetWindowRect(&place);
        ScreenToClient(&place);
        place.OffsetRect(grow, 0);
        button->MoveWindow(&place);
    }
    CRect dialog;
    GetWindowRect(&dialog);
    SetWindowPos(nullptr, 0, 0, dialog.Width() + grow, dialog.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string CDlgDiskManage::AvailableLetters() const {
    std::string letters;
    for (int i = 0; i < m_listAvailable.GetItemCount(); ++i)
        letters += m_listAvailable.GetItemText(i, 1).GetString()[0];
    return letters;
}

// One letter per row in row order, so a position in the string is also a row index.
// FindRecordingRow relies on this.
std::string CDlgDiskManage::RecordingLetters() const {
    std::string letters;
    for (int i = 0; i < m_listRecording.GetItemCount(); ++i)
        letters += m_listRecording.GetItemText(i, 1).GetString()[0];
    return letters;
}

int CDlgDiskManage::FindRecordingRow(char letter) const {
    const std::string letters = RecordingLetters();
    const size_t at = letters.find(letter);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::string CDlgDiskManage::RowState(char letter) const {
    const int row = FindRecordingRow(letter);
    return row < 0 ? std::string() : std::string(m_listRecording.GetItemText(row, 4));
}

// The indexes come in ascending order, which lets OnAdd and OnDelete remove rows from the back.
std::vector<int> CDlgDiskManage::Selected(const CListCtrlEx& list) const {
    std::vector<int> rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)
            rows.push_back(i);
    return rows;
}

// A click in one list turns off the buttons that belong to the other, so Add and the three
// recording actions are not offered together.
void CDlgDiskManage::OnClickAvailable(NMHDR*, LRESULT* result) {
    *result = 0;
    GetDlgItem(IDC_ADD)->EnableWindow(!Selected(m_listAvailable).empty());
    for (int id : {IDC_DELETE, IDC_PREALLOC, IDC_RECOVER})
        GetDlgItem(id)->EnableWindow(FALSE);
    m_listAvailable.SetFocus();
}

void CDlgDiskManage::OnClickRecording(NMHDR*, LRESULT* result) {
    *result = 0;
    const std::vector<int> rows = Selected(m_listRecording);
    if (!rows.empty())
        GetDlgItem(IDC_DELETE)->EnableWindow(TRUE);
    GetDlgItem(IDC_ADD)->EnableWindow(FALSE);
    // True if at least one selected row shows this state. The comparison is by cell text, so the
    // cell and this test must use the same string-table entry.
    auto any = [&](UINT state) {
        const CString text = SystemText(state);
        return std::any_of(rows.begin(), rows.end(),
                           [&](int row) { return m_listRecording.GetItemText(row, 4) == text; });
    };
    GetDlgItem(IDC_PREALLOC)->EnableWindow(any(kNotPrepared));
    GetDlgItem(IDC_RECOVER)->EnableWindow(any(kNeedsRepair));
    m_listRecording.SetFocus();
}

// Turning off covers the action buttons too, but turning on leaves them off: the next click in a
// list decides which apply.
void CDlgDiskManage::EnableControls(BOOL on) {
    for (int id : {IDC_AVAILABLE, IDC_RECORDING, IDC_OK, IDC_CANCEL})
        GetDlgItem(id)->EnableWindow(on);
    if (!on)
        for (int id : {IDC_ADD, IDC_DELETE, IDC_PREALLOC, IDC_RECOVER})
            GetDlgItem(id)->EnableWindow(FALSE);
    EnableWindow(on);
}

// Moves the selected disks to the recording list and starts preparing at once. Disks that are too
// small stay where they are and are collected for a message that OnRunEnd shows.
void CDlgDiskManage::OnAdd() {
    m_queue.clear();
    m_tooSmall.clear();
    const std::vector<int> rows = Selected(m_listAvailable);
    std::vector<int> moved;
    for (int row : rows) {
        const char letter = m_listAvailable.GetItemText(row, 1).GetString()[0];
        // The free space is read from the cell and so is rounded to a tenth: 1.96 GB is shown as
        // 2.0 and passes the limit. The limit applies to disks for which CheckDisk gives 0; one
        // that already has a store may be nearly full.
        const double freeGb = DiskGbValue(std::string(m_listAvailable.GetItemText(row, 3)));
        if (m_ops.CheckDisk(letter) == 0 && freeGb < kLeastFreeGb) {
            m_tooSmall += ' ';
            m_tooSmall += letter;
            m_tooSmall += ',';
            continue;
        }
        const int at = AddRecordingRow(letter, m_listAvailable.GetItemText(row, 2));
        // Remembers the disks of this Add, so that a stopped run can move them back.
        if (m_queue.size() < 26)
            m_queue += letter;
        ShowRowState(at, letter, m_ops.CheckDisk(letter));
        moved.push_back(row);
    }
    // Deleting from the last row up keeps the smaller indexes valid.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        m_listAvailable.DeleteItem(*it);
    // For E and F the collected part is " E, F,", framed by the two string-table texts.
    if (!m_tooSmall.empty())
        m_tooSmall = std::string(SystemText(kDisk)) + m_tooSmall + std::string(SystemText(kTooSmall));
    // Runs even when no disk was moved: the worker then posts its end at once, and that also
    // brings up the message about small disks.
    StartPreallocation();
    if (Selected(m_listAvailable).empty())
        GetDlgItem(IDC_ADD)->EnableWindow(FALSE);
}

// Changes the lists only. The store on the disk is not touched, and the database follows on OK.
void CDlgDiskManage::OnDelete() {
    const std::vector<int> rows = Selected(m_listRecording);
    if (rows.empty()) {
        InfoBox(kNoneToDelete);
        return;
    }
    for (int row : rows)
        AddAvailableRow(m_listRecording.GetItemText(row, 1).GetString()[0]);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_listRecording.DeleteItem(*it);
}

void CDlgDiskManage::OnPreallocate() {
    // The selection only gates the command; StartPreallocation picks the disks by their state.
    if (Selected(m_listRecording).empty()) {
        InfoBox(kNoneToPrepare);
        return;
    }
    StartPreallocation();
    // Makes OnOK ask for a restart even if the set of disks is the same as before.
    m_bChanged = TRUE;
}

void CDlgDiskManage::StartPreallocation() {
    EnableControls(FALSE);
    // Assigning to m_worker while it is still joinable would end the program.
    JoinWorker();
    // Every recording disk not prepared yet, whatever is selected.
    std::string letters;
    const CString notPrepared = SystemText(kNotPrepared);
    for (int i = 0; i < m_listRecording.GetItemCount(); ++i)
        if (m_listRecording.GetItemText(i, 4) == notPrepared)
            letters += m_listRecording.GetItemText(i, 1).GetString()[0];
    m_failed.clear();
    m_current = 0;
    m_progress.SetPos(0);
    m_progress.CenterWindow();
    m_progress.ShowWindow(SW_SHOW);
    ::ResetEvent(m_progress.m_hCancelEvent);
    // The cancel event and m_stop are both cleared before the thread starts, or an earlier stop
    // would end the new run at its first wait.
    m_bPreallocating = 1;
    m_stop = false;
    // The letters are copied into the thread, so the worker has no need to read the list controls.
    m_worker = std::thread(&CDlgDiskManage::PreallocationWorker, this, letters);
}

// Unlike preparing, repair takes the selected rows only. The wait window has no part in stopping:
// a repair runs until it is finished or the dialog ends.
void CDlgDiskManage::OnRecover() {
    const std::vector<int> rows = Selected(m_listRecording);
    if (rows.empty()) {
        InfoBox(kNoneToRecover);
        return;
    }
    const CString damaged = SystemText(kNeedsRepairAsked);
    std::string letters;
    for (int row : rows)
        if (m_listRecording.GetItemText(row, 4) == damaged)
            letters += m_listRecording.GetItemText(row, 1).GetString()[0];
    if (letters.empty()) {
        InfoBox(kNoneNeedsRecovery);
        return;
    }
    EnableControls(FALSE);
    JoinWorker();
    m_wait.CenterWindow();
    m_wait.SetText(SystemText(kRecovering), RGB(0xE6, 0xE6, 0xE6));
    m_wait.ShowWindow(SW_SHOW);
    m_bRepairing = 1;
    m_bChanged = TRUE;
    m_stop = false;
    m_worker = std::thread(&CDlgDiskManage::RepairWorker, this, letters);
}

// Posting does not wait for the dialog's thread. A sent message would lock both up while that
// thread sits in JoinWorker.
void CDlgDiskManage::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    if (const HWND target = m_hTarget.load())
        ::PostMessage(target, message, wParam, lParam);
}

// Prepares the disks one after the other; the operator's stop (the progress window's cancel event)
// or the dialog's end is seen within 100 ms and undoes the disk being prepared.
void CDlgDiskManage::PreallocationWorker(std::string letters) {
    const HANDLE cancel = m_progress.m_hCancelEvent;
    for (char letter : letters) {
        Post(WM_DISK_BEGIN, static_cast<WPARAM>(letter));
        // A result of 1 means the work has begun; its progress is polled below. A refused disk is
        // reported with check -1, and the run goes on with the next one.
        if (m_ops.FormatDisk(letter, kReserveMb) != 1) {
            Post(WM_DISK_DONE, static_cast<WPARAM>(letter), PackResult(-1, 0));
            continue;
        }
        int progress = 0;
        while (progress < 100) {
            // The wait is also the polling interval, so progress is read about ten times a second.
            if (::WaitForSingleObject(cancel, 100) == WAIT_OBJECT_0 || m_stop) {
                m_ops.CancelFormatDisk(letter);
                // The stopped disk gets no WM_DISK_DONE, and the remaining letters are not begun.
                Post(WM_DISK_RUN_END, 1);
                return;
            }
            const int now = m_ops.GetFormatProgress(letter);
            // Only a rise is posted, so the bar never runs backwards. The loop ends at 100 or on a
            // stop, however long the value stays the same.
            if (now > progress) {
                progress = now;
                Post(WM_DISK_PROGRESS, static_cast<WPARAM>(progress));
            }
        }
        // Reaching 100 does not prove success. The check decides, and the space is read for a
        // result of 2 only.
        const int check = m_ops.CheckDisk(letter);
        Post(WM_DISK_DONE, static_cast<WPARAM>(letter),
             PackResult(check, check == 2 ? m_ops.GetFormatedSpace(letter) : 0));
    }
    Post(WM_DISK_RUN_END, 0);
}

// Repairs the disks one after the other until one stays damaged; the dialog's end cancels the repair.
void CDlgDiskManage::RepairWorker(std::string letters) {
    for (char letter : letters) {
        // Unlike a refused preparation, a refused repair ends the run. The break still leads to
        // the closing WM_DISK_RUN_END, without which the controls would stay off.
        if (m_ops.FixFormatedDisk(letter) != 1) {
            Post(WM_DISK_FIXED, static_cast<WPARAM>(letter), PackResult(-1, 0));
            break;
        }
        // Polled every 10 ms. Only m_stop is looked at here, not the progress window's cancel
        // event.
        while (m_ops.GetFixProgress(letter) < 100) {
            if (m_stop) {
                m_ops.CancelFixDisk(letter);
                Post(WM_DISK_RUN_END, 1);
                return;
            }
            ::Sleep(10);
        }
        const int check = m_ops.CheckDisk(letter);
        Post(WM_DISK_FIXED, static_cast<WPARAM>(letter),
             PackResult(check, check == 2 ? m_ops.GetFormatedSpace(letter) : 0,
                        m_ops.GetFixError(letter) == FIX_CAMERA_LOST));
        // The result has been posted by now, so the dialog still learns of the disk that stayed
        // damaged.
        if (check == 1)
            break;
    }
    Post(WM_DISK_RUN_END, 0);
}

LRESULT CDlgDiskManage::OnDiskBegin(WPARAM letter, LPARAM) {
    m_progress.SetPos(0);
    const char name[3] = {static_cast<char>(letter), ':', 0};
    CString info;
    info.Format(SystemText(kPreparingDisk), name);
    m_progress.SetInfoText(info);
    m_current = 0;
    return 0;
}

LRESULT CDlgDiskManage::OnDiskProgress(WPARAM percent, LPARAM) {
    m_current = static_cast<int>(percent);
    m_progress.SetPos(m_current);
    return 0;
}

LRESULT CDlgDiskManage::OnDiskDone(WPARAM letter, LPARAM packed) {
    // The row is looked up by letter because the message carries no index.
    const int row = FindRecordingRow(static_cast<char>(letter));
    if (ResultCheck(packed) == 2 && row >= 0) {
        m_listRecording.SetItemText(row, 3, GbSpaceText(ResultGb(packed)));
        m_listRecording.SetItemText(row, 4, SystemText(kPrepared));
        // Each letter is kept once. OnCancel uses the string to name the stores that would be left
        // behind.
        if (m_preparedHere.find(static_cast<char>(letter)) == std::string::npos)
            m_preparedHere += static_cast<char>(letter);
    } else {
        // Refused by the library or ended without a sound store: the disk stays not prepared.
        m_failed += static_cast<char>(letter);
    }
    return 0;
}

// Check 2 marks the row as prepared; 1 and -1 count as failure. Any other result leaves the row as
// it was.
LRESULT CDlgDiskManage::OnDiskFixed(WPARAM letter, LPARAM packed) {
    const int row = FindRecordingRow(static_cast<char>(letter));
    const int check = ResultCheck(packed);
    if (check == 2 && row >= 0) {
        m_listRecording.SetItemText(row, 3, GbSpaceText(ResultGb(packed)));
        m_listRecording.SetItemText(row, 4, SystemText(kPrepared));
        // Sound again, but some recordings no longer belong to a camera: told at the run's end.
        if (ResultCamerasLost(packed))
            m_camerasLost += static_cast<char>(letter);
    } else if (check == 1 || check == -1) {
        m_wait.ShowWindow(SW_HIDE);
        // A disk still damaged after the repair is shown as not prepared, which offers it for
        // preparing. After -1 the repair never ran, so the state text stays.
        if (check == 1 && row >= 0)
            m_listRecording.SetItemText(row, 4, SystemText(kNotPrepared));
        // The wait window is hidden first so that it does not stay up beside the box. The box
        // handles messages while it is open, so OnRunEnd may run before it is closed.
        InfoBox(kRecoveryFailed);
    }
    return 0;
}

LRESULT CDlgDiskManage::OnRunEnd(WPARAM stopped, LPARAM) {
    // The end message is the last thing the worker posts, so this join is short.
    JoinWorker();
    // Read before the flag is cleared below, since the messages at the end still depend on it.
    const BOOL preparing = m_bPreallocating != 0;
    if (stopped && preparing) {
        // The disks of the last Add go back to the available list, prepared or not.
        for (char letter : m_queue) {
            // Each deletion moves the rows below it up, so the index is looked up anew for each
            // letter.
            const int row = FindRecordingRow(letter);
            if (row < 0)
                continue;
            m_listRecording.DeleteItem(row);
            AddAvailableRow(letter);
        }
        m_queue.clear();
    }
    if (m_progress.IsWindowVisible())
        m_progress.ShowWindow(SW_HIDE);
    if (m_wait.IsWindowVisible())
        m_wait.ShowWindow(SW_HIDE);
    m_current = 0;
    m_progress.SetPos(0);
    // The controls and the running flags are restored before the boxes, which can stay open for
    // any length of time.
    EnableControls(TRUE);
    m_bPreallocating = 0;
    m_bRepairing = 0;
    // After a stop no failures are listed, but the letters are dropped all the same, so they
    // cannot turn up in a later run.
    if (preparing && !stopped && !m_failed.empty())
        DisksBox(kPrepareFailed, m_failed);
    m_failed.clear();
    if (!m_camerasLost.empty())
        DisksBox(kCamerasLost, m_camerasLost);
    m_camerasLost.clear();
    // Shown only now, so that the box does not cover a running preparation.
    if (preparing && !m_tooSmall.empty()) {
        AfxMessageBox(m_tooSmall.c_str(), MB_OK | MB_ICONINFORMATION | 0x80000);
        m_tooSmall.clear();
    }
    return 0;
}

void CDlgDiskManage::JoinWorker() {
    // A joined thread is no longer joinable, so calling this again, or with no worker started,
    // does nothing.
    if (m_worker.joinable())
        m_worker.join();
}

// FALSE means the database refused the set, and the caller then keeps the dialog open.
BOOL CDlgDiskManage::StoreSet() {
    // One row per recording disk in list order, replacing the stored set as one.
    if (ConfigOwner().SetRecordDisks(RecordingLetters()) != ConfigStatus::Ok) {
        InfoBox(kDatabaseRefused);
        return FALSE;
    }
    char stored[27] = {};
    // The set is read back to see whether a disk is stored. An empty set brings a warning but
    // still counts as stored.
    if (g_NvrDatabase.GetNVRSysDisk(stored) <= 0)
        AfxMessageBox(SystemText(kNoDiskSet), MB_OK | MB_ICONWARNING | 0x80000);
    return TRUE;
}

void CDlgDiskManage::OnOK() {
    if (IsBusy())
        return;
    QueueOperationLog(kLogDiskManage);
    // In startup mode the set is stored without comparing it first, and no restart is asked for.
    if (m_bStartupMode) {
        if (!StoreSet())
            return;
        m_bStartupMode = FALSE;
        EndDialog(IDOK);
        return;
    }
    // The comparison is with the set read when the dialog was filled.
    const bool changed = DiskSetChanged(RecordingLetters(), m_stored, m_storedCount);
    if (changed && !StoreSet())
        return;
    // m_bChanged covers preparing or repairing with the set itself unchanged. Declining the
    // restart still closes the dialog with IDOK, and the stored set stays.
    if (changed || m_bChanged)
        m_bRestart = AfxMessageBox(SystemText(kRestartAsk), MB_OKCANCEL | MB_ICONWARNING | 0x80000) == IDOK;
    EndDialog(IDOK);
}

void CDlgDiskManage::OnCancel() {
    if (IsBusy())
        return;
    // The set is not stored, but a store this dialog made stays on its disk and keeps the space:
    // the operator is told and may stay to press OK instead.
    std::string kept;
    // Disks of the stored set are left out, as they remain recording disks after a cancel.
    for (char letter : m_preparedHere)
        if (m_stored.find(letter) == std::string::npos)
            kept += letter;
    if (!kept.empty() && DisksBox(kPreparedNotKept, kept, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    EndDialog(IDCANCEL);
}

void CDlgDiskManage::OnDestroy() {
    // The worker is told to stop and waited for: it only posts, so it never waits on this thread.
    m_hTarget = nullptr;
    // Both signals are given: the flag is what a repair looks at, and the event wakes a
    // preparation out of its 100 ms wait.
    m_stop = true;
    if (m_progress.m_hCancelEvent)
        ::SetEvent(m_progress.m_hCancelEvent);
    // Comes before the progress window is destroyed, because the worker waits on that window's
    // event.
    JoinWorker();
    if (m_hMutex) {
        // A mutex must be released by the thread that owns it; OnInitDialog took it on this same
        // thread.
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    // Both windows are missing when OnInitDialog gave up because another dialog was open, hence
    // the checks.
    if (m_progress.m_hWnd)
        m_progress.DestroyWindow();
    if (m_wait.m_hWnd)
        m_wait.DestroyWindow();
    CDlgUI::OnDestroy();
}

BOOL CDlgDiskManage::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
