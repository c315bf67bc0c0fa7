// CFunLocalBackup: copies recordings out of the record store into plain files, one ".mp4" per recorded
// segment of each channel of a job, into "RecordFiles" under the chosen backup folder (local backup)
// or under a private temporary folder (staging for a disc). The stand-alone player files go beside
// them. The job runs on the worker's own thread; progress and results reach the owner window as
// posted messages.
#pragma once

#include "engine/disk_class.h"
#include "platform/gui/user.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// The record a progress message points to. The worker keeps it and posts it again and again.
struct ReceiveStatus {
    std::atomic<int32_t> percent{0};        // 0 to 100
    std::atomic<const char*> text{nullptr}; // "" or "Enter <base folder>" while a segment is copied
    std::atomic<int32_t> stagingDone{0};    // 1 only in the record that ends a staging job
};

// One channel of a job, built by the backup dialog's gathering; the worker writes the seek results.
struct BackupStruct {
    BackupStruct() = default;
    ~BackupStruct(); // frees the segment copies
    BackupStruct(const BackupStruct&) = delete;
    BackupStruct& operator=(const BackupStruct&) = delete;
    // Replaces the segment copies with copies of the store's list, in its order; false when a node
    // could not be made (the copies made so far are kept).
    bool CopySegments(const StoreSegment* list);

    LONG camera = 0;
    LONG session = 0;
    LONG segmentCount = 0;
    char name[260]{};                 // camera name (GBK)
    StoreSegment* segments = nullptr; // the item's own copies, linked by next
    DWORD channelMask[2]{};
    LONG start = 0, end = 0;
    LONG recTypeMask = 255;
    LONG target = 0; // 0 disc, 1 local disk
    char folder[260]{};
    DWORD startSegment = 0, endSegment = 0;
    DWORD startOffset = 0, endOffset = 0;
};
typedef std::vector<BackupStruct*> BackupList;

// Result codes of the result message.
enum : LPARAM {
    BackupNoSpace = 1,        // not enough free space on the backup folder's drive
    BackupNoStagingSpace = 2, // not enough free space on the temporary folder's drive
    BackupFailed = 3,         // a channel could not be positioned ("备份失败！" is the owner's to show)
    BackupDone = 4,           // local backup finished
};

// What the copies out of the store share: folders, file names and the player files beside them.
namespace backupfiles {
// The folder with a trailing backslash.
std::string WithSeparator(std::string folder);
// Creates every folder of the path that is missing.
void MakeDirs(const std::string& path);
// Copies the stand-alone player and its run-time files from the program folder into the folder,
// keeping files already there; failures are ignored.
void CopyPlayerFiles(const std::string& folder);
// Local time as "%Y%m%d_%H%M%S".
std::string TimeText(LONGLONG t);
// Whether a chosen folder may hold copies: 0, or the text that refuses it (1653 an optical drive or
// the root of drive A or B, 1601 121 characters or more, 1771 a character that is not allowed).
UINT CheckFolder(const char* path);
} // namespace backupfiles

// Earliest and latest job times that SetTimeRange accepts.
constexpr LONG kBackupEarliest = 424800000;
constexpr LONG kBackupLatest = 1939564800;

class CFunLocalBackup {
public:
    CFunLocalBackup();
    virtual ~CFunLocalBackup();
    CFunLocalBackup(const CFunLocalBackup&) = delete;
    CFunLocalBackup& operator=(const CFunLocalBackup&) = delete;

    int ModuleLocalBackupInit(CDiskClass* store, UINT progressMessage, UINT resultMessage, HWND owner,
                              LPCSTR folder);
    void SetBackupList(BackupList* list) { m_list = list; }
    void SetFolder(LPCSTR folder);
    int SetRecTypeMask(LONG mask);
    int SetTimeRange(LONG start, LONG end);
    // Requests a job (1 local, 0 staging), or stops the running one.
    void StartStop(LONG target);
    LONG IsRunning() const { return m_running; }
    // Job size in megabytes; adds every item's segment count to *count.
    static LONG GetTotalSizeMB(LONG* count, const BackupList* list);
    // Bytes a job copies of segment k (from 1) of an item's j segments: from the start offset in the
    // first, up to the end offset in the last (when the end was found), the rest whole.
    static LONGLONG SegmentBytes(const BackupStruct& item, const StoreSegment& segment, LONG k, LONG j);
    // Free megabytes of the volume holding the root (removable, fixed and remote drives), else 0.
    static LONG GetDiskFreeMB(LPCSTR root);
    // Stops a running job and the thread, waiting for both to end (the worker is never killed).
    int ModuleLocalBackupUninit();
    // Runs one job on the worker thread: 1 ended or cancelled, 0 failed with a message, -1 failed
    // without one.
    int LocalBackupFunc(LONG target);

    // The private folder of the last staging job that ended with its staging-done record, handed
    // over to the caller, who deletes it (DeleteFolderTree) once the disc is written; empty when none.
    // The files to burn are in its "RecordFiles" folder.
    std::string TakeStagedFolder();
    // A camera name as a file name: characters that file names cannot hold, and a name that would
    // leave the folder, become '_' (double-byte characters stay whole).
    static std::string SafeFileName(const char* name);
    // What the files of a job's camera begin with: its name as a file name, followed by "_" and the
    // camera's number where another camera of the job has the same file name.
    static std::string FileStem(const BackupList& list, const BackupStruct& item);

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    void Post(UINT message, LPARAM value);
    void PostStatus() { Post(m_progressMessage, reinterpret_cast<LPARAM>(&m_Receivestatus)); }
    void EndJob();
    std::string CurrentFolder();

    std::atomic<LONG> m_target{0};
    std::mutex m_folderLock; // the folder is set on the owner's thread and read by the job
    std::string m_folder;
    CDiskClass* m_store = nullptr;
    BackupList* m_list = nullptr;
    HANDLE m_thread = nullptr;
    HANDLE m_quit = nullptr;
    std::atomic<LONG> m_pending{0};
    std::atomic<LONG> m_cancel{0};
    std::atomic<LONG> m_running{0};
    LONG m_lastPercent = 0;
    HWND m_owner = nullptr;
    UINT m_progressMessage = 0;
    UINT m_resultMessage = 0;
    ReceiveStatus m_Receivestatus;
    ReceiveStatus m_stagingDone; // the record that ends a staging job: {0, null, 1}
    std::atomic<LONG> m_recTypeMask{255};
    std::atomic<LONG> m_start{kBackupEarliest};
    std::atomic<LONG> m_end{kBackupEarliest};
    char m_enterText[MAX_PATH + 8]{}; // the text of m_Receivestatus; rewritten in place, never freed
    std::mutex m_stagedLock;
    std::string m_staged; // folder of a finished staging job not yet taken
};
