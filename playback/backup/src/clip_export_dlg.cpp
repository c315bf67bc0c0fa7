/*
 * Runs the clip export dialog, with its list of cameras, time span, target folder, sizes and one
 * button that starts and stops. OnStart turns the checked rows into a job, tests it and hands it
 * to the export worker, whose posted messages move the bar and bring the dialog back to idle. One
 * dialog serves repeated calls: ShowClipExport creates it when there is none, OnCancel only hides
 * it and CloseClipExport destroys it. Playback rights are tested when the list is filled, in
 * ApplyRights and again at the start.
 */
#include "playback/backup/backup_host.h"
#include "playback/backup/clip_export.h"

#include "platform/gui/commdlg.h"

#include <cstdio>
#include <ctime>

// Made on first use; callers share this one object and may change it through the reference.
BackupHostSettings& BackupHost() {
    static BackupHostSettings settings;
    return settings;
}

namespace {

// Null until a dialog has been created, and again after CloseClipExport. A hidden dialog stays
// here for reuse.
CDlgPlaybackBackupSet* g_clipDialog = nullptr;

bool InRange(PbTime t) {
    return t >= kClipEarliest && t <= kClipLatest;
}

CString TimeOf(PbTime t) {
    const time_t value = time_t(t);
    std::tm tm{};
    localtime_r(&value, &tm);
    char text[64];
    // The pattern is itself a loaded text, so the order of the date parts is set there and not in
    // this code.
    std::strftime(text, sizeof text, PbLoadStr(2406).GetString(), &tm);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgPlaybackBackupSet, CDlgUI)
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_CLIP_BROWSE, OnBrowse)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_CLIP_CHANNELS, OnChannelChanged)
ON_MESSAGE(WM_CLIP_PROGRESS, OnProgress)
ON_MESSAGE(WM_CLIP_DONE, OnDone)
ON_MESSAGE(WM_CLIP_ENDED, OnEnded)
END_MESSAGE_MAP()

CDlgPlaybackBackupSet::CDlgPlaybackBackupSet() : CDlgUI(IDD_CLIP_EXPORT, nullptr) {}

// Covers a dialog that is deleted without OnDestroy having run; after OnDestroy this call finds no
// thread and returns.
CDlgPlaybackBackupSet::~CDlgPlaybackBackupSet() {
    m_export.Uninit();
}

BOOL CDlgPlaybackBackupSet::OnInitDialog() {
    CDlgUI::OnInitDialog();
    // The worker posts to m_hWnd, so it cannot be set up before the window exists.
    m_export.Init(PbHost().m_pDiskClass, m_hWnd);
    m_list.SubclassDlgItem(IDC_CLIP_CHANNELS, this);
    m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    CRect r;
    m_list.GetClientRect(&r);
    m_list.InsertColumn(0, PbLoadStr(1265), LVCFMT_LEFT, r.Width() / 2);
    m_list.SetBkColor(RGB(0x50, 0x4D, 0x4A));
    m_list.SetTextBkColor(RGB(0x50, 0x4D, 0x4A));
    m_list.SetTextColor(RGB(255, 255, 255));
    m_bar.SubclassDlgItem(IDC_CLIP_BAR, this);
    m_bar.SetRange(0, 100);
    m_bar.ShowWindow(SW_HIDE);
    SetDlgItemText(IDOK, PbLoadStr(TextClipStart));
    ShowTimes();
    // The host's folder is only the default; one that is already set stays.
    if (m_strFolder.IsEmpty())
        m_strFolder = BackupHost().m_strClipFolder;
    SetDlgItemText(IDC_CLIP_FOLDER, m_strFolder);
    ShowFreeSpace();
    return TRUE;
}

BOOL CDlgPlaybackBackupSet::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

// Takes the range only if both ends lie within the limits and the start comes before the end.
// Otherwise the old range stays, and ShowClipExport does not go on to show the dialog.
BOOL CDlgPlaybackBackupSet::SetTimeRange(PbTime start, PbTime end) {
    if (!InRange(start) || !InRange(end) || start >= end)
        return FALSE;
    m_tStart = start;
    m_tEnd = end;
    return TRUE;
}

// Lists a camera only if its mask bit is set, its slot is in use and the user may play it back.
// Mask 5, bits 0 and 2, offers cameras 0 and 2.
BOOL CDlgPlaybackBackupSet::FillChannelList(ULONGLONG channelMask, int current) {
    m_list.DeleteAllItems();
    const PlaybackWidgetHost& host = PbHost();
    for (int i = 0; i < 64; ++i) {
        if ((channelMask >> i & 1) == 0 || !host.m_bSlotUsed[i] || !host.m_PlaybackRights[i])
            continue;
        const int row = m_list.InsertItem(m_list.GetItemCount(), host.m_strCameraName[i]);
        // Row and camera numbers differ once a camera is left out, so the row carries its camera
        // number; CheckedJob and ApplyRights read it back.
        m_list.SetItemData(row, DWORD_PTR(i));
        if (i == current)
            m_list.SetCheck(row, TRUE);
    }
    ShowSize();
    return TRUE;
}

void CDlgPlaybackBackupSet::ApplyRights() {
    const PlaybackWidgetHost& host = PbHost();
    auto allowed = [&host](LONG channel) {
        return channel >= 0 && channel < kPbCameraSlots && host.m_PlaybackRights[channel];
    };
    // A running export is judged by m_running, the job as it was requested, because the check
    // marks may have changed since.
    if (m_export.IsRunning())
        for (const ClipChannel& channel : m_running.channels)
            if (!allowed(channel.channel)) {
                OutputDebugString("QV-TRACE CDlgPlaybackBackupSet export cancelled: no playback right");
                m_export.Cancel();
                break;
            }
    // Goes from the bottom up, so that deleting a row does not shift the rows still to be looked
    // at.
    for (int row = m_list.GetItemCount() - 1; row >= 0; --row)
        if (!allowed(LONG(m_list.GetItemData(row))))
            m_list.DeleteItem(row);
    ShowSize();
}

BOOL CDlgPlaybackBackupSet::ShowTimes() {
    // OnInitDialog calls this before ShowClipExport has set a range, so times outside the limits
    // are left unshown.
    if (!InRange(m_tStart) || !InRange(m_tEnd))
        return FALSE;
    SetDlgItemText(IDC_CLIP_START, TimeOf(m_tStart));
    SetDlgItemText(IDC_CLIP_END, TimeOf(m_tEnd));
    return TRUE;
}

// Collects the checked rows from the top, 32 at most, with the camera names as they are now. The
// job holds its own copies, so later changes in the dialog do not reach a running export.
ClipJob CDlgPlaybackBackupSet::CheckedJob() const {
    ClipJob job;
    for (int row = 0; row < m_list.GetItemCount() && job.channels.size() < 32; ++row) {
        if (!m_list.GetCheck(row))
            continue;
        ClipChannel channel;
        channel.channel = LONG(m_list.GetItemData(row));
        channel.name = PbHost().m_strCameraName[channel.channel].GetString();
        job.channels.push_back(channel);
    }
    job.start = m_tStart;
    job.end = m_tEnd;
    job.recordType = m_nRecordType;
    job.folder = m_strFolder.GetString();
    return job;
}

BOOL CDlgPlaybackBackupSet::ComputeSize(const ClipJob& job, ULONGLONG* bytes) {
    LONG files = 0;
    return CClipExport::ComputeSize(PbHost().m_pDiskClass, job, bytes, &files) ? TRUE : FALSE;
}

// The list reports a changed check mark and a changed selection alike, so the size is simply
// worked out again.
void CDlgPlaybackBackupSet::OnChannelChanged(NMHDR*, LRESULT* result) {
    *result = 0;
    ShowSize();
}

// With nothing checked the field is left empty instead of showing a zero size.
void CDlgPlaybackBackupSet::ShowSize() {
    const ClipJob job = CheckedJob();
    ULONGLONG bytes = 0;
    if (job.channels.empty())
        SetDlgItemText(IDC_CLIP_SIZE, "");
    else if (ComputeSize(job, &bytes))
        SetDlgItemText(IDC_CLIP_SIZE, ClipSizeText(bytes));
    else
        SetDlgItemText(IDC_CLIP_SIZE, PbLoadStr(TextClipNoSize));
}

// While an export runs, a click only asks it to stop. The button gets its start text back later,
// when the worker's closing message arrives.
void CDlgPlaybackBackupSet::OnStart() {
    if (m_export.IsRunning()) {
        m_export.Cancel();
        return;
    }
    const ClipJob job = CheckedJob();
    if (job.channels.empty())
        return PbMessageBox(this, TextClipNoChannel);
    // Only cameras the user may play back are exported.
    for (const ClipChannel& channel : job.channels)
        if (channel.channel < 0 || channel.channel >= kPbCameraSlots ||
            !PbHost().m_PlaybackRights[channel.channel])
            return PbMessageBox(this, TextNoPlaybackRight);
    ULONGLONG bytes = 0;
    if (!ComputeSize(job, &bytes))
        return PbMessageBox(this, TextClipNoSize);
    m_nSizeMB = bytes / 1048576;
    ShowFreeSpace();
    // A clip smaller than a megabyte has data too: only an empty span is refused.
    if (bytes == 0)
        return PbMessageBox(this, TextClipNoData);
    // The free space has just been read anew and must be larger than the size: with 500 free, 499
    // passes and 500 is refused. Export tests the space once more on its own thread before it
    // writes.
    if (m_nSizeMB >= ULONGLONG(std::max<LONG>(m_nFreeMB, 0)))
        return PbMessageBox(this, TextClipNoSpace);
    m_running = job;
    m_export.Request(job);
    char line[96];
    std::snprintf(line, sizeof line, "QV-TRACE CDlgPlaybackBackupSet export started: %d channels, %llu M",
                  int(job.channels.size()), static_cast<unsigned long long>(m_nSizeMB));
    OutputDebugString(line);
    SetDlgItemText(IDOK, PbLoadStr(TextClipStop));
}

// The window and its worker thread stay for the next call. The closing message of a cancelled
// export still reaches the hidden window, and SetIdle resets the button then.
void CDlgPlaybackBackupSet::OnCancel() {
    m_export.Cancel();
    m_bar.ShowWindow(SW_HIDE);
    m_bar.SetPos(0);
    SetDlgItemText(IDC_CLIP_SIZE, "");
    ShowWindow(SW_HIDE);
}

// Returns 0, or the number of the text that says why the folder was refused. A refused or empty
// folder leaves the old one in place; the free space is read again either way.
UINT CDlgPlaybackBackupSet::SetFolder(const char* folder) {
    const UINT refused = backupfiles::CheckFolder(folder);
    if (refused == 0 && folder != nullptr && *folder != 0) {
        m_strFolder = folder;
        SetDlgItemText(IDC_CLIP_FOLDER, m_strFolder);
    }
    ShowFreeSpace();
    return refused;
}

void CDlgPlaybackBackupSet::OnBrowse() {
    const CString title = PbLoadStr(630);
    char name[MAX_PATH] = {};
    BROWSEINFO info{};
    info.hwndOwner = m_hWnd;
    info.pszDisplayName = name;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST chosen = SHBrowseForFolder(&info);
    if (chosen == nullptr)
        return;
    char path[MAX_PATH] = {};
    SHGetPathFromIDList(chosen, path);
    // The item list from SHBrowseForFolder belongs to the caller and is freed once the path has
    // been read from it.
    ILFree(chosen);
    if (const UINT refused = SetFolder(path))
        PbMessageBox(this, refused);
}

void CDlgPlaybackBackupSet::ShowFreeSpace() {
    // The first three characters stand for the drive: "D:\Clips" gives "D:\".
    m_nFreeMB = CFunLocalBackup::GetDiskFreeMB(m_strFolder.Left(3));
    CString text;
    text.Format("%d M", int(m_nFreeMB));
    SetDlgItemText(IDC_CLIP_FREE, text);
}

void CDlgPlaybackBackupSet::OnShowWindow(BOOL show, UINT status) {
    CDlgUI::OnShowWindow(show, status);
    // The free space may have changed while the dialog was hidden.
    if (show)
        ShowFreeSpace();
}

void CDlgPlaybackBackupSet::OnDestroy() {
    // The worker is ended while the window it posts to still exists.
    m_export.Uninit();
    CDlgUI::OnDestroy();
}

LRESULT CDlgPlaybackBackupSet::OnProgress(WPARAM, LPARAM percent) {
    // The bar is hidden while idle, so the first progress message brings it up.
    if (!m_bar.IsWindowVisible())
        m_bar.ShowWindow(SW_SHOW);
    m_bar.SetPos(int(percent));
    return 0;
}

void CDlgPlaybackBackupSet::SetIdle() {
    SetDlgItemText(IDOK, PbLoadStr(TextClipStart));
    m_bar.ShowWindow(SW_HIDE);
    m_bar.SetPos(0);
}

LRESULT CDlgPlaybackBackupSet::OnDone(WPARAM, LPARAM) {
    OutputDebugString("QV-TRACE CDlgPlaybackBackupSet export done");
    // The bar stands full beside the "done" box, then the dialog is ready for the next clip.
    SetDlgItemText(IDOK, PbLoadStr(TextClipStart));
    m_bar.ShowWindow(SW_SHOW);
    m_bar.SetPos(100);
    // Paints the full bar at once, so that it is already visible when the box opens.
    m_bar.UpdateWindow();
    ShowFreeSpace();
    PbMessageBox(this, TextClipFinished);
    SetIdle();
    return 0;
}

// A textId of 0 is a quiet end, as after a cancel. The dialog is set idle before any box opens.
LRESULT CDlgPlaybackBackupSet::OnEnded(WPARAM textId, LPARAM) {
    char line[64];
    std::snprintf(line, sizeof line, "QV-TRACE CDlgPlaybackBackupSet export ended early: text %u",
                  UINT(textId));
    OutputDebugString(line);
    SetIdle();
    if (textId != 0)
        PbMessageBox(this, UINT(textId));
    return 0;
}

// The transparent mode lets the returned brush show behind the text. The brush is a member because
// the system goes on using it after this call and does not delete it.
HBRUSH CDlgPlaybackBackupSet::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetTextColor(RGB(0x31, 0x30, 0x30));
        dc->SetBkMode(TRANSPARENT);
        return m_brush;
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

BOOL ShowClipExport(CWnd* parent, ULONGLONG channelMask, PbTime start, PbTime end, BYTE recordType,
                    int currentChannel) {
    if (g_clipDialog == nullptr) {
        auto* dialog = new CDlgPlaybackBackupSet;
        if (!dialog->Create(parent)) {
            delete dialog;
            return FALSE;
        }
        // Stored only after Create has succeeded, so a failed attempt is made afresh at the next
        // call.
        g_clipDialog = dialog;
    }
    CDlgPlaybackBackupSet& dialog = *g_clipDialog;
    // The range and the record type are set before the list is filled, because FillChannelList
    // works out the size from both.
    if (!dialog.SetTimeRange(start, end))
        return FALSE;
    dialog.SetRecordType(recordType);
    dialog.FillChannelList(channelMask, currentChannel);
    dialog.ShowTimes();
    dialog.CenterWindow();
    dialog.ShowWindow(SW_SHOW);
    return TRUE;
}

void ApplyClipExportRights() {
    if (g_clipDialog != nullptr && g_clipDialog->m_hWnd)
        g_clipDialog->ApplyRights();
}

void CloseClipExport() {
    if (g_clipDialog == nullptr)
        return;
    // Destroying the window runs OnDestroy, which ends the worker before the object is deleted.
    g_clipDialog->DestroyWindow();
    delete g_clipDialog;
    g_clipDialog = nullptr;
}
