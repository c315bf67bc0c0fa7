// Clip export: the recordings of chosen channels over a span are copied out of the record store, one
// ".mp4" clip per recorded segment in a folder per camera under the chosen folder, with the
// stand-alone player files beside them. CClipExport is the worker (its own thread; it reports only by
// posted messages); CDlgPlaybackBackupSet is the dialog the playback control panel shows for the span
// marked on the playback page.
#pragma once

#include "playback/backup/local_backup.h"
#include "engine/span_plan.h"
#include "playback/widgets/host.h"
#include "ui/dlgui.h"
#include "ui/toolkit.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

enum : UINT {
    IDD_CLIP_EXPORT = 673,
    WM_CLIP_PROGRESS = 0x4E4,       // lParam: percent
    WM_CLIP_DONE = 0x4E5,           // every clip written
    WM_CLIP_ENDED = WM_APP + 0x150, // the export ended early; wParam: the text to show, or 0
    IDC_CLIP_CHANNELS = 1049,
    IDC_CLIP_START = 1412,
    IDC_CLIP_END = 1413,
    IDC_CLIP_SIZE = 1644,
    IDC_CLIP_FREE = 1646,
    IDC_CLIP_FOLDER = 1020,
    IDC_CLIP_BROWSE = 1021,
    IDC_CLIP_CALCULATE = 1645,
    IDC_CLIP_BAR = 1605,
};

// Texts of the export.
enum : UINT {
    TextClipStart = 2415,     // "开始剪辑"
    TextClipStop = 2416,      // "停止剪辑"
    TextClipNoSpace = 2510,   // "目标磁盘剩余空间不足！"
    TextClipNoSize = 2514,    // "获取文件大小失败！"
    TextClipNoChannel = 2515, // "请选择剪辑通道!"
    TextClipFinished = 2516,  // "剪辑完成!"
    TextClipNoData = 2517,    // "无剪辑数据！"
    TextClipFailed = 2519,    // "剪辑失败！"
};

// Earliest and latest times the export takes: the whole unsigned range the store keeps.
constexpr PbTime kClipEarliest = kPbNoTime;
constexpr PbTime kClipLatest = kPbLatestTime;

struct ClipChannel {
    LONG channel = -1; // device slot
    std::string name;  // camera name (GBK)
};

struct ClipJob {
    std::vector<ClipChannel> channels;
    LONGLONG start = 0, end = 0;
    BYTE recordType = 0xFF;
    std::string folder;
};

class CClipExport {
public:
    CClipExport() = default;
    ~CClipExport();
    CClipExport(const CClipExport&) = delete;
    CClipExport& operator=(const CClipExport&) = delete;

    // Bytes of the job's span and the number of clips it makes; false without an open store.
    static bool ComputeSize(CDiskClass* store, const ClipJob& job, ULONGLONG* bytes, LONG* files);

    // Starts the worker thread, which reports to `owner`.
    bool Init(CDiskClass* store, HWND owner);
    // Hands the worker a job (a copy is kept); it starts within a second.
    void Request(const ClipJob& job);
    // Stops the running export before its next block.
    void Cancel() { m_cancel = 1; }
    bool IsRunning() const { return m_run != 0; }
    // Ends the thread: an export in progress is cancelled, and the thread is waited for.
    void Uninit();
    // One export, on the worker thread (tests call it directly).
    void Export();

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    void Post(UINT message, WPARAM wParam, LPARAM lParam);
    void End(UINT textId); // clears the flags and reports an early end
    // Writes one clip: its header, then the piece's stream data; 1 written whole, 0 cancelled, -1 a
    // read or write failed.
    int WriteClip(HANDLE file, DWORD session, const SpanPiece& piece, std::vector<BYTE>& buffer, LONG done,
                  LONG files);

    CDiskClass* m_store = nullptr;
    HWND m_owner = nullptr;
    HANDLE m_thread = nullptr;
    HANDLE m_stop = nullptr;
    std::atomic<LONG> m_run{0};
    std::atomic<LONG> m_cancel{0};
    std::mutex m_jobLock;
    ClipJob m_job;
    int m_lastPercent = 0;
};

// The percent of an export after `offset` of the current clip's bytes [from, to), with `done` of
// `total` clips finished; empty spans count as copied, so no denominator is ever zero.
int ClipPercent(LONG done, LONG total, ULONGLONG from, ULONGLONG to, ULONGLONG offset);
// The size shown for a clip: megabytes ("12 M", rounded up), kilobytes under a megabyte ("675 K",
// rounded up), "0 M" only when there is nothing.
CString ClipSizeText(ULONGLONG bytes);

class CDlgPlaybackBackupSet : public CDlgUI {
public:
    CDlgPlaybackBackupSet();
    ~CDlgPlaybackBackupSet() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_CLIP_EXPORT, parent); }

    BOOL SetTimeRange(PbTime start, PbTime end);
    // Lists the channels the playback windows show (a mask of device slots) that the user may play;
    // the current window's slot (current, -1: none) is ticked and its size shown.
    BOOL FillChannelList(ULONGLONG channelMask, int current = -1);
    // The user's playback rights changed: rows of channels the user may not play back go, and an
    // export that reads one is cancelled.
    void ApplyRights();
    void SetRecordType(BYTE type) { m_nRecordType = type; }
    BOOL ShowTimes();
    // The start button: starts an export, or cancels the running one.
    void OnStart();
    // The folder the clips go to; refused folders keep the old one (the text that refuses it, or 0).
    UINT SetFolder(const char* folder);
    void ShowFreeSpace();

    CListCtrl m_list;
    CProgressCtrl m_bar;
    CClipExport m_export;
    ClipJob m_running; // the export handed to the worker last
    PbTime m_tStart = kPbNoTime, m_tEnd = kPbNoTime;
    BYTE m_nRecordType = 0xFF;
    CString m_strFolder;
    ULONGLONG m_nSizeMB = 0;
    LONG m_nFreeMB = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { OnStart(); }
    void OnCancel() override;
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDestroy();
    afx_msg void OnBrowse();
    afx_msg void OnChannelChanged(NMHDR* nm, LRESULT* result);
    // The size of the ticked channels' clips beside "录像数据大小".
    void ShowSize();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg LRESULT OnProgress(WPARAM, LPARAM percent);
    afx_msg LRESULT OnDone(WPARAM, LPARAM);
    afx_msg LRESULT OnEnded(WPARAM textId, LPARAM);
    DECLARE_MESSAGE_MAP()

    ClipJob CheckedJob() const;
    BOOL ComputeSize(const ClipJob& job, ULONGLONG* bytes);
    void SetIdle();

    CBrush m_brush{RGB(0xBB, 0xB9, 0xB9)};
};

// The entry point for the playback control panel: shows the one export dialog (created on the first
// call, child of `parent`) for the span and the record types, offering the channels of `channelMask`.
// False when the span is refused, and then nothing is shown.
BOOL ShowClipExport(CWnd* parent, ULONGLONG channelMask, PbTime start, PbTime end, BYTE recordType,
                    int currentChannel = -1);
// Destroys that dialog (at the end of the program).
void CloseClipExport();
// Applies the user's playback rights to that dialog when it exists (CDlgPlaybackBackupSet::ApplyRights).
void ApplyClipExportRights();
// "Sorry, you have no playback right for this camera!"
enum : UINT { TextNoPlaybackRight = 5315 };
