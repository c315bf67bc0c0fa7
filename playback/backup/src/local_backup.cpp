/*
 * Exports recorded camera segments to .mp4 files on a worker thread, either into the folder given
 * to SetFolder (target 1) or into a private temp folder for any other target. StartStop only sets
 * flags; ThreadProc polls them once a second and runs LocalBackupFunc, which checks the free
 * space, then reads each camera's segments from the store piece by piece and writes one file per
 * segment. Progress and results go back as posted window messages. ModuleLocalBackupInit must come
 * first, and ModuleLocalBackupUninit ends the thread before the store or this object goes away.
 */
#include "playback/backup/local_backup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Bytes asked for in one media read, and the size of the job's buffer. The cancel flag is polled
// once per piece, so a larger value makes a cancel take longer to be seen.
constexpr DWORD kPiece = 40960;
const char* const kPlayerFiles[] = {"Player.exe", "Reelctl.dll", "mfc71.dll", "msvcr71.dll", "msvcp71.dll"};

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The volume to ask about a folder's free space: the drive root of a drive path ("D:\"), else the
// nearest folder of the path that exists.
std::string SpaceRoot(const std::string& folder) {
    if (folder.size() >= 2 && folder[1] == ':')
        return folder.substr(0, 2) + "\\";
    std::string path = folder;
    while (!path.empty()) {
        while (path.size() > 1 && IsSeparator(path.back()))
            path.pop_back();
        const DWORD attributes = GetFileAttributes(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return path;
        // Cuts the last name off and tries its parent: for "/mnt/x/y" the tries are "/mnt/x/y",
        // "/mnt/x", "/mnt" and "/". A cut at position 0 keeps the one separator, and a path of one
        // character ends the loop, so it cannot spin on the root.
        const size_t cut = path.find_last_of("\\/");
        if (cut == std::string::npos || path.size() == 1)
            break;
        path.resize(cut == 0 ? 1 : cut);
    }
    return path;
}

// A write that succeeds but takes fewer bytes than asked counts as a failure too, so a caller
// never goes on after a short write.
bool WriteAll(HANDLE file, const BYTE* data, DWORD length) {
    DWORD written = 0;
    return WriteFile(file, data, length, &written, nullptr) && written == length;
}

// Creates `path`, or where a file or folder has that name already the first free of "name(2).mp4",
// "name(3).mp4" ...: a file of an earlier backup, or of another camera of the same name, is never
// replaced. `path` takes the name created.
HANDLE CreateNewFile(std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string stem = path.substr(0, dot),
                      extension = dot == std::string::npos ? "" : path.substr(dot);
    for (int n = 1; n <= 999; ++n) {
        const std::string candidate = n == 1 ? path : stem + "(" + std::to_string(n) + ")" + extension;
        // CREATE_NEW tests for the name and creates the file in one step, so no other program can
        // take the name between a check and the create.
        HANDLE file = CreateFile(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            path = candidate;
            return file;
        }
        // Only a taken name is worth another number. Any other error, such as a missing folder,
        // would meet every candidate alike, so the search ends at once.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return INVALID_HANDLE_VALUE;
}

std::string ProgramFolder() {
    char path[MAX_PATH]{};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    // GetModuleFileName returns the full buffer size when it had to cut the path. Such a path is
    // dropped and the result is empty, as it is when the call fails.
    std::string folder(path, n < sizeof path ? n : 0);
    const size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

} // namespace

namespace backupfiles {

// An empty folder becomes a lone backslash; a path that already ends in either kind of separator
// comes back unchanged.
std::string WithSeparator(std::string folder) {
    if (folder.empty() || !IsSeparator(folder.back()))
        folder += '\\';
    return folder;
}

// Creates each missing folder from the top down: "D:\a\b" gives "D:\a", then "D:\a\b". The added
// end separator is what makes the last folder count. Folders that exist make CreateDirectory fail,
// which is ignored, so a real failure shows only when a file is created there later.
void MakeDirs(const std::string& path) {
    const std::string full = WithSeparator(path);
    // Skips the drive root "D:\", or the first character of any other path, since neither is a
    // folder to create.
    size_t from = full.size() >= 3 && full[1] == ':' ? 3 : 1;
    for (size_t at = from; at < full.size(); ++at)
        if (IsSeparator(full[at]))
            CreateDirectory(full.substr(0, at).c_str(), nullptr);
}

// The files are looked for beside the running program. TRUE makes CopyFile refuse to overwrite, so
// a copy already in the folder stays as it is.
void CopyPlayerFiles(const std::string& folder) {
    const std::string program = ProgramFolder();
    const std::string out = WithSeparator(folder);
    for (const char* file : kPlayerFiles)
        (void)CopyFile((program + file).c_str(), (out + file).c_str(), TRUE); // a convenience: see the header
}

std::string TimeText(LONGLONG t) {
    const FILETIME utc = win32::TimeToFileTime(t);
    FILETIME local;
    SYSTEMTIME st{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &st);
    char text[32];
    // Local time as 15 characters, for example "20240305_140709". The fixed width makes names sort
    // by time, and there is no colon, which Windows file names cannot hold. Even six five-digit
    // values with the underscore and the end zero fit the 32 bytes.
    std::snprintf(text, sizeof text, "%04u%02u%02u_%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return text;
}

// Returns 0 for a folder that may be used, else the code of the first check that fails: drive,
// then length, then characters. Null is treated as an empty path, which passes all three.
UINT CheckFolder(const char* path) {
    const std::string p = path != nullptr ? path : "";
    if (p.size() >= 3 && p[1] == ':' && IsSeparator(p[2])) {
        const std::string root = p.substr(0, 3);
        const char drive = char(std::toupper(BYTE(p[0])));
        // A CD drive is refused at any depth, but A: and B: only as a bare root: "A:\" gives 1653,
        // while "A:\x" goes on to the other checks.
        if (GetDriveType(root.c_str()) == DRIVE_CDROM || ((drive == 'A' || drive == 'B') && p.size() == 3))
            return 1653;
    }
    // Counts bytes, not characters: 120 is the longest path accepted, and a double-byte character
    // uses two of them.
    if (p.size() >= 121)
        return 1601;
    // ' # % ; and the full-width “ ” ‘ ’ ； (GBK A1B0 A1B1 A1AE A1AF A3BB).
    static const char* const kWide[] = {"\xA1\xB0", "\xA1\xB1", "\xA1\xAE", "\xA1\xAF", "\xA3\xBB"};
    for (size_t i = 0; i < p.size(); ++i) {
        const BYTE c = BYTE(p[i]);
        if (IsDBCSLeadByte(c) && i + 1 < p.size()) {
            for (const char* w : kWide)
                if (BYTE(w[0]) == c && BYTE(w[1]) == BYTE(p[i + 1]))
                    return 1771;
            // Steps over the trail byte. Without this, the trail byte of one character and the
            // lead byte of the next could pair up as one of the marks in kWide and refuse a good
            // path.
            ++i;
        } else if (std::strchr("'#%;", c) != nullptr) {
            return 1771;
        }
    }
    return 0;
}

} // namespace backupfiles

using backupfiles::MakeDirs;
using backupfiles::TimeText;
using backupfiles::WithSeparator;

BackupStruct::~BackupStruct() {
    while (segments != nullptr) {
        StoreSegment* next = segments->next;
        delete segments;
        segments = next;
    }
}

// Makes this item the owner of its own copy of the list, in the same order. When memory runs out
// it returns false, and the nodes copied so far stay linked and are freed with the item.
bool BackupStruct::CopySegments(const StoreSegment* list) {
    this->~BackupStruct();
    StoreSegment** tail = &segments;
    for (const StoreSegment* s = list; s != nullptr; s = s->next) {
        auto* copy = new (std::nothrow) StoreSegment(*s);
        if (copy == nullptr)
            return false;
        // The copy took over the source's next pointer. It is cleared before linking, or a later
        // failed allocation would leave this list running into nodes that belong to the source,
        // and the destructor would delete them.
        copy->next = nullptr;
        *tail = copy;
        // `tail` is the link to fill next, first `segments` and then the last copy's `next`, so
        // the first node needs no case of its own.
        tail = &copy->next;
    }
    return true;
}

CFunLocalBackup::CFunLocalBackup() {
    // Set once and not changed again in this file: LocalBackupFunc posts the address of this
    // member, and the window may read it well after the post.
    m_stagingDone.stagingDone = 1;
}

CFunLocalBackup::~CFunLocalBackup() {
    ModuleLocalBackupUninit();
}

// Adds the camera number, counted from 1, when another camera in the list has the same name:
// cameras 0 and 3 both called "Gate" give "Gate_1" and "Gate_4". The cleaned names are compared,
// so "a/b" and "a:b" clash as well.
std::string CFunLocalBackup::FileStem(const BackupList& list, const BackupStruct& item) {
    const std::string name = SafeFileName(item.name);
    for (const BackupStruct* other : list)
        if (other->camera != item.camera && SafeFileName(other->name) == name)
            return name + "_" + std::to_string(item.camera + 1);
    return name;
}

std::string CFunLocalBackup::SafeFileName(const char* name) {
    std::string out;
    // Reads at most 260 bytes, so a name without an end zero does not run on. If the limit cuts a
    // double-byte character in half, the lead byte left over becomes '_' below.
    const size_t length = name != nullptr ? strnlen(name, 260) : 0;
    for (size_t i = 0; i < length; ++i) {
        const BYTE c = BYTE(name[i]);
        if (IsDBCSLeadByte(c) && i + 1 < length) { // a double-byte character: its trail byte is no separator
            out += name[i];
            out += name[++i];
        } else if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr || IsDBCSLeadByte(c)) {
            out += '_';
        } else {
            out += char(c);
        }
    }
    // Windows drops trailing dots and blanks; "", "." and ".." would name no file of their own.
    for (size_t i = out.size(); i > 0 && (out[i - 1] == '.' || out[i - 1] == ' '); --i)
        out[i - 1] = '_';
    if (out.empty())
        out = "_";
    return out;
}

// Returns 0 when the thread runs or already ran, and -1 when it could not be created. A second
// call while the thread exists changes nothing, not even the folder or the owner. All fields are
// set before CreateThread because the thread may read them at once.
int CFunLocalBackup::ModuleLocalBackupInit(CDiskClass* store, UINT progressMessage, UINT resultMessage,
                                           HWND owner, LPCSTR folder) {
    if (m_thread != nullptr)
        return 0;
    // Manual reset: once set at shutdown, the event stays set.
    m_quit = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_Receivestatus.percent = 0;
    m_Receivestatus.text = "";
    m_Receivestatus.stagingDone = 0;
    m_store = store;
    m_progressMessage = progressMessage;
    m_resultMessage = resultMessage;
    m_owner = owner;
    SetFolder(folder);
    m_thread = CreateThread(nullptr, 0, &ThreadProc, this, 0, nullptr);
    if (m_thread == nullptr) {
        OutputDebugString("QV-TRACE CFunLocalBackup::ModuleLocalBackupInit CreateThread Failed !");
        CloseHandle(m_quit);
        m_quit = nullptr;
        return -1;
    }
    // The job walks the store's segment list: it ends before the store is released.
    if (store != nullptr)
        store->AddReleaseHook(this, [this] { ModuleLocalBackupUninit(); });
    return 0;
}

void CFunLocalBackup::SetFolder(LPCSTR folder) {
    // The job thread reads the folder through CurrentFolder, which returns a copy made under the
    // same lock, so a change here cannot disturb a job that has already taken its folder.
    std::lock_guard<std::mutex> guard(m_folderLock);
    m_folder = folder != nullptr ? folder : "";
}

std::string CFunLocalBackup::CurrentFolder() {
    std::lock_guard<std::mutex> guard(m_folderLock);
    return m_folder;
}

int CFunLocalBackup::SetRecTypeMask(LONG mask) {
    m_recTypeMask = mask;
    return 1;
}

// Both ends must lie within the earliest and latest limits, and the start must be before the end.
// A refused range returns 0 and keeps the old one. A running job has its own copy, so a new range
// counts from the next job on.
int CFunLocalBackup::SetTimeRange(LONG start, LONG end) {
    if (start < kBackupEarliest || start > kBackupLatest || end < kBackupEarliest || end > kBackupLatest ||
        start >= end)
        return 0;
    m_start = start;
    m_end = end;
    return 1;
}

// Works as a toggle: a call while a job is queued or running cancels it, whatever the target, and
// otherwise it queues one. A local start with no folder only posts a zero status. The worker picks
// up a queued job at its next poll, up to a second later.
void CFunLocalBackup::StartStop(LONG target) {
    m_target = target;
    if (m_running == 1) {
        m_cancel = 1;
        m_running = 0;
        m_pending = 0;
    } else if (CurrentFolder().empty() && target == 1) {
        m_Receivestatus.percent = 0;
        m_Receivestatus.text = "";
        PostStatus();
    } else {
        m_pending = 1;
        m_running = 1;
        m_cancel = 0;
    }
}

// Adds the segment counts of the items to *count, which the caller must have set to a start value,
// and returns the size in whole megabytes, rounded down.
LONG CFunLocalBackup::GetTotalSizeMB(LONG* count, const BackupList* list) {
    LONGLONG bytes = 0;
    if (list == nullptr)
        return 0;
    for (const BackupStruct* item : *list) {
        if (count != nullptr)
            *count += item->segmentCount;
        LONG j = 0;
        for (const StoreSegment* s = item->segments; s != nullptr; s = s->next)
            ++j;
        LONG k = 0;
        for (const StoreSegment* s = item->segments; s != nullptr; s = s->next)
            bytes += SegmentBytes(*item, *s, ++k, j);
    }
    return LONG(bytes / 1048576);
}

// Bytes wanted from segment k of j, counted from 1. With lengths of 1000, a start offset of 300
// and an end offset of 200, three segments give 700, 1000 and 200. A single segment with offsets
// 300 and 800 gives 500. An endSegment of 0 means that the last segment is taken to its end.
// Offsets in the wrong order give 0, not a negative size.
LONGLONG CFunLocalBackup::SegmentBytes(const BackupStruct& item, const StoreSegment& s, LONG k, LONG j) {
    LONGLONG part;
    if (k == 1 && j == 1)
        part = item.endSegment != 0 ? LONGLONG(item.endOffset) - item.startOffset
                                    : LONGLONG(s.length) - item.startOffset;
    else if (k == 1)
        part = LONGLONG(s.length) - item.startOffset;
    else if (k == j)
        part = item.endSegment != 0 ? LONGLONG(item.endOffset) : LONGLONG(s.length);
    else
        part = s.length;
    return std::max<LONGLONG>(part, 0);
}

// Drives that are not removable, fixed or remote report 0, as does a failed query, and the job
// then stops for lack of space. The result is capped so that a huge volume does not turn negative
// in a LONG.
LONG CFunLocalBackup::GetDiskFreeMB(LPCSTR root) {
    const UINT type = GetDriveType(root);
    if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED && type != DRIVE_REMOTE)
        return 0;
    ULARGE_INTEGER free{}, total{}, totalFree{};
    if (!GetDiskFreeSpaceEx(root, &free, &total, &totalFree))
        return 0;
    return LONG(std::min<ULONGLONG>(totalFree.QuadPart / 1048576, 0x7FFFFFFF));
}

// May be called again: without a thread it returns at once. It must not run on the worker thread,
// which would then wait for itself forever.
int CFunLocalBackup::ModuleLocalBackupUninit() {
    if (m_thread == nullptr)
        return 1;
    if (m_store != nullptr)
        m_store->RemoveReleaseHook(this);
    if (m_running == 1) {
        m_cancel = 1;
        m_running = 0;
    }
    m_pending = 0;
    SetEvent(m_quit);
    // The job polls the cancel flag before every piece: the thread ends soon, and is waited for.
    WaitForSingleObject(m_thread, INFINITE);
    // The handles, the owner and the messages are cleared only after the wait, because until then
    // the job may still use them. A staged folder is also collected only now, when no job can add
    // another.
    CloseHandle(m_thread);
    CloseHandle(m_quit);
    m_thread = m_quit = nullptr;
    m_owner = nullptr;
    m_progressMessage = m_resultMessage = 0;
    const std::string staged = TakeStagedFolder();
    if (!staged.empty())
        DeleteFolderTree(staged.c_str());
    return 1;
}

// Hands the staged folder to the caller, who must then delete it. The swap leaves m_staged empty,
// so no second caller gets the same folder.
std::string CFunLocalBackup::TakeStagedFolder() {
    std::lock_guard<std::mutex> guard(m_stagedLock);
    std::string folder;
    folder.swap(m_staged);
    return folder;
}

DWORD WINAPI CFunLocalBackup::ThreadProc(LPVOID self) {
    auto* worker = static_cast<CFunLocalBackup*>(self);
    // The wait is both the poll interval and the stop signal: a timeout means look for a job, a
    // set event ends the thread. A job runs inside this loop, so the event is noticed only after
    // the job returns.
    while (WaitForSingleObject(worker->m_quit, 1000) == WAIT_TIMEOUT)
        if (worker->m_pending == 1)
            worker->LocalBackupFunc(worker->m_target);
    return 0;
}

void CFunLocalBackup::Post(UINT message, LPARAM value) {
    if (m_owner != nullptr)
        PostMessage(m_owner, message, 0, value);
}

// m_pending stays 1 while a job runs; if it were left set, ThreadProc would start the same job
// again. Clearing m_cancel keeps an old cancel from stopping the next job.
void CFunLocalBackup::EndJob() {
    m_pending = 0;
    m_running = 0;
    m_cancel = 0;
}

int CFunLocalBackup::LocalBackupFunc(LONG target) {
    m_lastPercent = 0;
    const bool local = target == 1;
    // Staging goes to a folder of its own that no one else can name beforehand.
    char temp[MAX_PATH]{};
    std::string base = local ? CurrentFolder() : (GetTempPath(sizeof temp, temp) ? temp : "");
    LONG segmentsTotal = 0;
    // Free space must exceed the size for a local job; staging needs more than twice the size plus
    // 100 MB. For 50 MB of recordings that means at least 51 MB and 201 MB.
    const LONGLONG size = GetTotalSizeMB(&segmentsTotal, m_list);
    const LONGLONG free = GetDiskFreeMB(SpaceRoot(base).c_str());
    std::string privateFolder;
    if (!local && free > 2 * size + 100) {
        if (CreatePrivateTempFolder("Tavo-Backup-", sizeof temp, temp) != 0)
            privateFolder = base = temp;
    }
    // For staging, an empty privateFolder stands for both cases, too little room and a folder that
    // could not be created.
    if (local ? free <= size : privateFolder.empty()) {
        EndJob();
        m_Receivestatus.percent = 0;
        m_Receivestatus.text = "";
        PostStatus();
        Post(m_resultMessage, local ? BackupNoSpace : BackupNoStagingSpace);
        return 0;
    }
    base = WithSeparator(base);
    const std::string out = base + "RecordFiles\\";
    MakeDirs(out);
    backupfiles::CopyPlayerFiles(out);
    m_Receivestatus.percent = 1;
    PostStatus();
    std::snprintf(m_enterText, sizeof m_enterText, "Enter %s", base.c_str());

    std::vector<BYTE> buffer(kPiece);
    DWORD session = 0;
    LONG done = 0; // segments finished in the job
    bool cancelled = false, failed = false;
    const LONG start = m_start, end = m_end;
    static const BackupList kNoItems;
    const BackupList& items = m_list != nullptr ? *m_list : kNoItems;
    for (BackupStruct* item : items) {
        // The session of the camera before is closed here and the last one after the loop, so the
        // `continue` and `break` paths below need no close of their own. A failed open leaves 0,
        // which is not closed.
        if (session != 0)
            m_store->CloseReadSession(session);
        session = m_store->OpenReadSession(WORD(item->camera), BYTE(m_recTypeMask), start, end);
        if (session == 0) {
            failed = true;
            break;
        }
        StoreSegment* list = nullptr;
        LONGLONG first = 0, last = 0;
        // A camera with no segments in the span is skipped and does not fail the job.
        if (m_store->GetSegmentList(session, &list, &first, &last) == 0 || list == nullptr)
            continue;
        StoreSegment* found = nullptr;
        DWORD offset = 0;
        if (!m_store->SeekVideoByTime(session, item->start, &found, &offset) || found == nullptr) {
            failed = true;
            break;
        }
        item->startSegment = found->id;
        item->startOffset = offset;
        found = nullptr;
        offset = 0;
        const bool endFound =
            m_store->SeekVideoByTime(session, item->end, &found, &offset) && found != nullptr;
        // Unlike the start, an end that cannot be found is no failure: 0 marks the span as open,
        // and the last segment is read to its end.
        item->endSegment = endFound ? found->id : 0;
        item->endOffset = endFound ? offset : 0;
        const std::string name = FileStem(items, *item);
        LONG k = 0;
        for (StoreSegment* s = list; s != nullptr; s = s->next)
            ++k;
        LONG i = 0;
        for (StoreSegment* s = list; s != nullptr && !cancelled; s = s->next) {
            ++i;
            const bool isStart = s->id == item->startSegment;
            const bool isEnd = item->endSegment != 0 && s->id == item->endSegment;
            // A file is named by the recording it holds: the chosen times where they cut into it, the
            // recording's own where the span asked reaches past it.
            const LONGLONG named = isStart ? std::max<LONGLONG>(item->start, s->start) : s->start;
            // Only the last segment's end can be cut. With an item end of 500, a segment end of
            // 620 is named 500 and one of 480 stays 480.
            const LONGLONG namedEnd = i < k ? s->end : std::min<LONGLONG>(item->end, s->end);
            std::string path = out + name + "_" + TimeText(named) + "-" + TimeText(namedEnd) + ".mp4";
            HANDLE file = CreateNewFile(path);
            // The first failed create, read or write ends the job as failed; the cut file goes.
            if (file == INVALID_HANDLE_VALUE) {
                failed = true;
                break;
            }
            // Closes before deleting: the file was opened without delete sharing, so Windows would
            // refuse to delete it while the handle is open.
            auto fail = [&] {
                CloseHandle(file);
                DeleteFile(path.c_str());
                failed = true;
            };
            m_Receivestatus.text = m_enterText;
            // The header is read apart from the data and put at the front of every file, so a clip
            // that begins in the middle of a segment still starts with it.
            const int header = m_store->ReadVideoData(session, s->id, 0, 0, buffer.data(), 40);
            if (header == 0) {
                CloseHandle(file);
                ++done;
                continue;
            }
            if (header < 0 || !WriteAll(file, buffer.data(), DWORD(header))) {
                fail();
                break;
            }
            const DWORD from = isStart ? item->startOffset : 0;
            DWORD at = from;
            while (at < s->length) {
                DWORD piece = kPiece;
                // Shortens the last piece so that nothing past the chosen end is written: with an
                // end offset of 100000, the reads ask for 40960, 40960 and 18080 bytes.
                if (isEnd && at + piece > item->endOffset)
                    piece = item->endOffset > at ? item->endOffset - at : 0;
                if (piece == 0)
                    break;
                if (m_cancel == 1) {
                    cancelled = true;
                    break;
                }
                int n = m_store->ReadVideoData(session, s->id, 1, at, buffer.data(), piece);
                // A busy answer is retried until the job is cancelled, with no limit on the count;
                // a new-header answer at most eight times for each piece.
                for (int headers = 0;
                     (n == StoreReadBusy && m_cancel == 0) || (n == StoreReadNewHeader && headers < 8);) {
                    if (n == StoreReadNewHeader)
                        ++headers; // the reader moved to the segment's file: read again
                    else
                        Sleep(100); // the store is writing that file: wait
                    n = m_store->ReadVideoData(session, s->id, 1, at, buffer.data(), piece);
                }
                if (n == StoreReadBusy) { // stopped while waiting
                    cancelled = true;
                    break;
                }
                // The loop asks only for bytes the segment list names, which had reached the disk when
                // the session was opened (a segment still being recorded goes on past them, never ends
                // before them). No data there is a record file that lost what it lists (cut short, or
                // grown back with zeros): the recording is missing, and the file is a failure.
                if (n <= 0 || !WriteAll(file, buffer.data(), DWORD(n))) {
                    failed = true;
                    break;
                }
                at += DWORD(n);
                if (local) {
                    // The share of this segment done so far; an empty span counts as done.
                    LONGLONG part = at, whole = s->length;
                    if (isStart) {
                        part = LONGLONG(at) - from;
                        whole = (isEnd ? LONGLONG(item->endOffset) : LONGLONG(s->length)) - from;
                    } else if (isEnd) {
                        whole = item->endOffset;
                    }
                    const double share = whole > 0 ? std::min(1.0, double(part) / double(whole)) : 1.0;
                    const double all = segmentsTotal > 0 ? double(segmentsTotal) : 1.0;
                    // Finished segments plus the share of this one, over the job's total: 2 done,
                    // half of the third, 4 in all gives 62. Each segment weighs the same, whatever
                    // its size.
                    const LONG p = LONG(std::min(100.0, (double(done) + share) * 100.0 / all));
                    // Posts only when the whole number changes, so that many small pieces do not
                    // fill the window's message queue.
                    if (p != m_lastPercent) {
                        m_lastPercent = p;
                        m_Receivestatus.percent = p;
                        PostStatus();
                    }
                }
                if (isEnd && at >= item->endOffset)
                    break;
            }
            // A close that fails also fails the file. The handle is then set to the invalid value
            // so that fail() does not close it a second time; after an earlier error it is still
            // open, and fail() closes it.
            if (failed || !CloseHandle(file)) {
                if (!failed)
                    file = INVALID_HANDLE_VALUE;
                fail();
                break;
            }
            ++done;
        }
        if (cancelled || failed)
            break;
    }
    if (session != 0)
        m_store->CloseReadSession(session);
    // The job is marked idle before the result is posted, so a window that reacts to the message
    // can start a new one. Clips finished earlier stay in a local folder, while a staging folder
    // is deleted whole.
    if (failed) {
        EndJob();
        m_Receivestatus.percent = 0;
        m_Receivestatus.text = "";
        PostStatus();
        Post(m_resultMessage, BackupFailed);
        if (!privateFolder.empty())
            DeleteFolderTree(privateFolder.c_str());
        return 0;
    }
    // A cancelled job posts no result message.
    if (cancelled) {
        // The staged files are of no use any more, and nothing writes into them now.
        if (!privateFolder.empty())
            DeleteFolderTree(privateFolder.c_str());
    } else if (local) {
        PostStatus();
        Post(m_resultMessage, BackupDone);
    } else {
        std::string previous;
        {
            // The new folder is stored before the message is posted, so the receiver finds it with
            // TakeStagedFolder. An older folder that nobody took is deleted after the lock is
            // released, so a slow delete holds up no one.
            std::lock_guard<std::mutex> guard(m_stagedLock);
            previous.swap(m_staged);
            m_staged = privateFolder;
        }
        if (!previous.empty())
            DeleteFolderTree(previous.c_str());
        Post(m_progressMessage, reinterpret_cast<LPARAM>(&m_stagingDone));
    }
    EndJob();
    return 1;
}
