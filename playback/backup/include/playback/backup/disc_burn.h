// Disc burning over the disc writer Discora: the drive list, the burn thread that waits for the
// local backup worker to stage a job and then writes the staged files to the disc, the library's
// reports turned into what the backup dialog shows, stopping, and the clean-up of the staging folder.
// The dialog owns one CDiscBurn and gives it a view of its controls.
#pragma once

#include "playback/backup/local_backup.h"
#include "sdk/discora/discora.h"

#include <deque>
#include <mutex>
#include <string>

// System texts the burn shows (string table ids).
enum : UINT {
    TextPleaseWait = 2407, // "请稍候..."
    TextBurnTime = 2408,   // "正在刻录光盘，使用时间%d:%02d"
    TextInitDrive = 2409,  // "初始化CD/DVD驱动器..."
    TextBuilding = 2410,   // "生成文件..."
    TextPreparing = 2412,  // "准备数据..."
    TextBurnDone = 2507,   // "刻录完成!"
    TextNoDrive = 2508,    // "搜索不到设备或设备初始化失败！"
    TextBurnFailed = 2509, // "刻录失败,光盘不可写或光盘容量不足！"
};

// What the burn changes in the backup dialog; called on the dialog's thread only.
class IDiscBurnView {
public:
    virtual ~IDiscBurnView() = default;
    virtual void AddDrive(const char* name, DWORD value) = 0;
    virtual void SetStatusText(UINT textId) = 0;
    virtual void SetBurnTime(int minutes, int seconds) = 0; // text 2408
    virtual void ClearStatusText() = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void ShowMessage(UINT textId) = 0;
    virtual void SetIdle() = 0;
    virtual void ShortSize() = 0;
    virtual void SwitchToLocalDisk() = 0;
};

class CDiscBurn {
public:
    CDiscBurn();
    ~CDiscBurn();
    CDiscBurn(const CDiscBurn&) = delete;
    CDiscBurn& operator=(const CDiscBurn&) = delete;

    // Initialises the disc writer. The library's reports are queued and announced to `owner` with
    // `eventMessage`, whose handler calls OnEvents.
    void Init(UINT progressMessage, HWND owner, UINT eventMessage, IDiscBurnView* view,
              CFunLocalBackup* worker);
    // Lists the drives into the view (before it returns); chooses one by its item value.
    void ShowDrives();
    void SelectDrive(DWORD value);
    // Starts a disc job once the worker was asked to stage it: empties the file map and starts the
    // burn thread, which waits for the staging to end. False when a burn thread still runs.
    bool Start(const char* label);
    // The worker's staging-done record arrived: the staged folder is taken over, the burn may begin.
    void OnStagingDone();
    // A confirmed stop: the burn thread is signalled, a write in progress is stopped, the worker is
    // asked to stop, and the thread is waited for; then the staging folder is deleted.
    void Stop();
    // Applies the queued reports of the library to the view (the owner's thread).
    void OnEvents();
    // True from Start until the burn thread has ended.
    bool IsActive();
    const CDFileMap& Files() const { return m_files; }

    // The callbacks given to the library (any thread); they reach the one burner.
    static void OnProgress(int amount, int total, int seconds, int reserved);
    static void OnStatus(int reserved, int code);
    static void OnFinish(int result, int done);
    static void OnDevice(const char* name, DWORD value);

private:
    struct Event {
        enum Kind { Progress, Status, Finish } kind;
        int a, b, c;
    };
    static DWORD WINAPI BurnThread(LPVOID self);
    void Queue(const Event& event);
    void EnsureLibrary();
    void JoinThread();
    void DeleteStaging();

    UINT m_progressMessage = 0;
    HWND m_owner = nullptr;
    UINT m_eventMessage = 0;
    IDiscBurnView* m_view = nullptr;
    CFunLocalBackup* m_worker = nullptr;
    CDFileMap m_files;
    HANDLE m_burnEvent = nullptr; // automatic reset: staging done
    HANDLE m_quitEvent = nullptr; // manual reset: the burn thread is to end
    HANDLE m_thread = nullptr;
    std::mutex m_lock; // guards what follows
    bool m_writing = false;
    bool m_quit = false;
    bool m_libraryReady = false;
    std::string m_label;
    std::string m_staged; // private folder of the job, taken from the worker
    std::deque<Event> m_events;
};
