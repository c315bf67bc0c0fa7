/*
 * Burns the files staged by the backup worker onto a disc, using a library that reports through
 * callbacks. Start launches a thread that waits until OnStagingDone passes on the staged folder or
 * Stop sets the quit event; it then fills the file map and calls the library's write. Progress,
 * status and finish callbacks only queue an event and post a message, and OnEvents later turns the
 * events into calls on the view. Stop ends staging, write and thread, then deletes what was
 * staged. One lock guards the flags, the folder name and the queue.
 */
#include "playback/backup/disc_burn.h"

#include <cstring>

namespace {

// The one burner, through which the library's callbacks reach it.
std::atomic<CDiscBurn*> g_burner{nullptr};

} // namespace

CDiscBurn::CDiscBurn() {
    // The burn event resets itself, so one signal lets one waiting thread go on. The quit event
    // stays set until Start resets it.
    m_burnEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_quitEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    g_burner = this;
}

CDiscBurn::~CDiscBurn() {
    Stop();
    CDDestoryIt();
    // The pointer is cleared only if it still names this object, so a burner made later keeps its
    // place. The exchange needs a variable because it writes the found value back when they
    // differ.
    CDiscBurn* self = this;
    g_burner.compare_exchange_strong(self, nullptr);
    CloseHandle(m_burnEvent);
    CloseHandle(m_quitEvent);
}

void CDiscBurn::Init(UINT progressMessage, HWND owner, UINT eventMessage, IDiscBurnView* view,
                     CFunLocalBackup* worker) {
    m_progressMessage = progressMessage;
    m_owner = owner;
    m_eventMessage = eventMessage;
    m_view = view;
    m_worker = worker;
    EnsureLibrary();
}

// The library is ended on every stop; it is initialised again before it is used next.
void CDiscBurn::EnsureLibrary() {
    std::lock_guard<std::mutex> guard(m_lock);
    // The library gets the address of m_files here, so BurnThread only has to fill that map before
    // the write. Any result other than 1 leaves the flag false, and the next call tries again.
    if (!m_libraryReady)
        m_libraryReady = CDModuleInit(m_progressMessage, m_owner, &m_files, &OnProgress, &OnStatus, &OnFinish,
                                      &OnDevice) == 1;
}

void CDiscBurn::ShowDrives() {
    EnsureLibrary();
    CDShow(1);
}

void CDiscBurn::SelectDrive(DWORD value) {
    CDGetDeviceIndex(value);
}

bool CDiscBurn::Start(const char* label) {
    if (IsActive())
        return false;
    // The earlier thread has ended at this point; joining it releases its handle, and the file map
    // can then be cleared with no thread using it.
    JoinThread();
    EnsureLibrary();
    m_files.clear();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_label = label != nullptr ? label : "";
        m_quit = false;
        m_writing = false;
    }
    // Either event may still be set from an earlier job. A set quit event would end the new thread
    // at once, and a set burn event would let it go on before staging is done.
    ResetEvent(m_quitEvent);
    ResetEvent(m_burnEvent);
    m_thread = CreateThread(nullptr, 0, &BurnThread, this, 0, nullptr);
    return m_thread != nullptr;
}

// Takes the folder over from the worker; from here on this class deletes it. A folder still held
// from an earlier staging is removed outside the lock, as that can take long. The event is set
// even when the folder is empty, so that the thread ends instead of waiting on.
void CDiscBurn::OnStagingDone() {
    const std::string staged = m_worker != nullptr ? m_worker->TakeStagedFolder() : std::string();
    std::string previous;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        previous.swap(m_staged);
        m_staged = staged;
    }
    if (!previous.empty())
        DeleteFolderTree(previous.c_str());
    SetEvent(m_burnEvent);
}

DWORD WINAPI CDiscBurn::BurnThread(LPVOID self) {
    auto* burner = static_cast<CDiscBurn*>(self);
    HANDLE waits[2] = {burner->m_quitEvent, burner->m_burnEvent};
    // If both events are set, the lower index is returned, so a quit goes before a burn.
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
        return 0;
    std::string folder, label;
    {
        std::lock_guard<std::mutex> guard(burner->m_lock);
        // Stop sets m_quit and reads m_writing under this same lock. So either the thread sees the
        // quit here, or Stop sees the write and ends the library.
        if (burner->m_quit || burner->m_staged.empty())
            return 0;
        burner->m_writing = true;
        // The subfolder is simply appended, so the staged path has to end with a backslash.
        folder = burner->m_staged + "RecordFiles\\";
        label = burner->m_label;
    }
    // Every entry of the staging folder, files and folders, goes onto the disc under its name.
    WIN32_FIND_DATA found{};
    HANDLE find = FindFirstFile((folder + "*.*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
                burner->m_files[found.cFileName] = folder + found.cFileName;
        } while (FindNextFile(find, &found));
        FindClose(find);
    }
    CDWrite(label.c_str());
    std::lock_guard<std::mutex> guard(burner->m_lock);
    burner->m_writing = false;
    return 0;
}

// A wait of zero milliseconds only asks: a timeout means that the thread is still running.
bool CDiscBurn::IsActive() {
    return m_thread != nullptr && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT;
}

void CDiscBurn::JoinThread() {
    if (m_thread == nullptr)
        return;
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

void CDiscBurn::DeleteStaging() {
    std::string staged;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The swap leaves m_staged empty, so a second call deletes nothing, and the tree is
        // removed without holding the lock.
        staged.swap(m_staged);
    }
    if (!staged.empty())
        DeleteFolderTree(staged.c_str());
}

void CDiscBurn::Stop() {
    bool writing;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
        writing = m_writing;
        if (writing)
            m_libraryReady = false;
    }
    SetEvent(m_quitEvent);
    if (m_worker != nullptr && m_worker->IsRunning())
        m_worker->StartStop(0);
    // A write in progress stops at its next block; the thread is then waited for, never dropped.
    if (writing)
        CDDestoryIt();
    // Called without the lock, because the thread takes it once more after CDWrite to clear
    // m_writing.
    JoinThread();
    ResetEvent(m_burnEvent);
    // A job staged but never burned: its folder is no longer needed. (A job still staging deletes
    // its own folder when the worker sees the stop.)
    if (m_worker != nullptr) {
        const std::string untaken = m_worker->TakeStagedFolder();
        if (!untaken.empty())
            DeleteFolderTree(untaken.c_str());
    }
    DeleteStaging();
    // Events left from the stopped job are dropped. A message already posted for them finds an
    // empty queue, and OnEvents returns.
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.clear();
}

// The event is in the queue before the message goes out, so its handler finds it there; the
// message itself carries no data.
void CDiscBurn::Queue(const Event& event) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
    }
    if (m_owner != nullptr)
        PostMessage(m_owner, m_eventMessage, 0, 0);
}

void CDiscBurn::OnProgress(int amount, int total, int seconds, int) {
    if (CDiscBurn* b = g_burner)
        b->Queue({Event::Progress, amount, total, seconds});
}

void CDiscBurn::OnStatus(int, int code) {
    if (CDiscBurn* b = g_burner)
        b->Queue({Event::Status, code, 0, 0});
}

void CDiscBurn::OnFinish(int result, int done) {
    if (CDiscBurn* b = g_burner)
        b->Queue({Event::Finish, result, done, 0});
}

// Called while CDShow runs, on the caller's thread.
void CDiscBurn::OnDevice(const char* name, DWORD value) {
    if (CDiscBurn* b = g_burner; b != nullptr && b->m_view != nullptr)
        b->m_view->AddDrive(name, value);
}

// Empties the whole queue, so one message may serve several events and a later one may find
// nothing. The lock is released before the view is called, so callbacks can go on queueing while a
// message box is open.
void CDiscBurn::OnEvents() {
    for (;;) {
        Event e;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_events.empty())
                return;
            e = m_events.front();
            m_events.pop_front();
        }
        IDiscBurnView* v = m_view;
        if (v == nullptr)
            continue;
        switch (e.kind) {
        case Event::Progress:
            // An amount of -1 marks a step whose code is in b. Otherwise a of b is done and c
            // holds seconds.
            if (e.a == -1) {
                if (e.b == CD_STEP_CLOSE) {
                    v->SetStatusText(TextPleaseWait);
                    v->SetProgress(100);
                } else if (e.b == CD_STEP_DONE) {
                    v->SetStatusText(TextBurnDone);
                } else {
                    v->SetProgress(1);
                }
            } else {
                if (e.a != 0 && e.b != 0) {
                    // Multiplied as long long, since a * 100 can exceed an int. For 3 of 400 the
                    // result is 0 and the bar shows 1; a result above 100 leaves the bar as it
                    // was.
                    const long long p = (long long)e.a * 100 / e.b;
                    if (p <= 100)
                        v->SetProgress(p >= 1 ? int(p) : 1);
                }
                // 125 seconds are passed on as 2 and 5.
                if (e.c > 0)
                    v->SetBurnTime(e.c / 60, e.c % 60);
                else
                    v->ClearStatusText();
            }
            break;
        case Event::Status:
            if (e.a == CD_STATUS_INIT_DRIVE) {
                v->SetStatusText(TextInitDrive);
            } else if (e.a == CD_STATUS_BUILD) {
                v->SetStatusText(TextBuilding);
            } else if (e.a == CD_STATUS_NO_DRIVE) {
                v->ShowMessage(TextNoDrive);
                v->SwitchToLocalDisk();
            }
            break;
        case Event::Finish:
            // The outcome is shown only when b is not 0, and a negative a then means failure. The
            // thread is joined and the staged folder deleted in either case.
            if (e.b != 0) {
                v->SetIdle();
                if (e.a >= 0) {
                    v->ShowMessage(TextBurnDone);
                    v->SetStatusText(TextBurnDone);
                } else {
                    v->ShowMessage(TextBurnFailed);
                }
                ResetEvent(m_burnEvent);
            }
            v->ShortSize();
            // The write has ended: once its thread is gone the staged files go too.
            JoinThread();
            DeleteStaging();
            break;
        }
    }
}
