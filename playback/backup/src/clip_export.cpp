/*
 * Exports a recorded time span of the chosen channels as clip files, on a thread of its own. Init
 * starts the thread, Request stores a job and raises m_run, and the thread then runs Export.
 * Export measures the job, compares it with the free space, plans the pieces of each channel and
 * writes one file per piece. The owner window learns of progress, success or an early end through
 * posted messages. Uninit cancels a running export and waits for the thread.
 */
#include "playback/backup/clip_export.h"

#include "engine/span_plan.h"
#include "engine/store_clip.h"

#include "platform/gui/commdlg.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// The largest read in one go and the size of the buffer; a cancel is noticed between two blocks.
constexpr DWORD kBlock = 40960;
constexpr ULONGLONG kMB = 1048576;

// A read session closed on every way out.
class Session {
public:
    // An id of 0 means that no session was opened: callers test for it, and the destructor then
    // closes nothing.
    Session(CDiskClass* store, const ClipChannel& channel, const ClipJob& job)
        : m_store(store),
          m_id(store->OpenReadSession(WORD(channel.channel), job.recordType, job.start, job.end)) {}
    ~Session() {
        if (m_id != 0)
            m_store->CloseReadSession(m_id);
    }
    // A copy would close the same session a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    DWORD Id() const { return m_id; }

private:
    CDiskClass* m_store;
    DWORD m_id;
};

// A write that succeeds but stores fewer bytes than asked counts as failed too.
bool WriteAll(HANDLE file, const BYTE* data, DWORD length) {
    DWORD written = 0;
    return WriteFile(file, data, length, &written, nullptr) && written == length;
}

} // namespace

// Rounds up, so a size is not shown smaller than it is: 1 byte gives "1 K" and 1048577 bytes give
// "2 M". Zero is shown as "0 M".
CString ClipSizeText(ULONGLONG bytes) {
    CString text;
    if (bytes == 0 || bytes >= kMB)
        text.Format("%llu M", static_cast<unsigned long long>((bytes + kMB - 1) / kMB));
    else
        text.Format("%llu K", static_cast<unsigned long long>((bytes + 1023) / 1024));
    return text;
}

// Counts the finished files plus the part of the current one that lies before offset. With 1 of 4
// files done and the offset halfway from from to to, this is (1 + 0.5) * 100 / 4 = 37.5, cut to
// 37. An empty piece counts as complete, and a total of 0 gives 100.
int ClipPercent(LONG done, LONG total, ULONGLONG from, ULONGLONG to, ULONGLONG offset) {
    if (total <= 0)
        return 100;
    double share = 1.0;
    if (to > from)
        share = offset <= from ? 0.0 : std::min(1.0, double(offset - from) / double(to - from));
    const double p = (double(done) + share) * 100.0 / double(total);
    return int(std::clamp(p, 0.0, 100.0));
}

CClipExport::~CClipExport() {
    Uninit();
}

// Plans each channel with the same call as Export, so the file count fits the one its percentages
// are based on. A true result can still come with zero bytes; the caller has to look at them.
bool CClipExport::ComputeSize(CDiskClass* store, const ClipJob& job, ULONGLONG* bytes, LONG* files) {
    *bytes = 0;
    *files = 0;
    if (store == nullptr || !store->IsOpen())
        return false;
    for (const ClipChannel& channel : job.channels) {
        Session session(store, channel, job);
        if (session.Id() == 0)
            break;
        SpanPlan plan;
        if (!PlanSpan(store, session.Id(), job.start, job.end, SpanEnd::NextKeyFrame, &plan))
            continue;
        *bytes += plan.Bytes();
        *files += LONG(plan.pieces.size());
    }
    return true;
}

// While the thread exists, a further call changes nothing and keeps the first store and owner.
bool CClipExport::Init(CDiskClass* store, HWND owner) {
    if (m_thread != nullptr)
        return true;
    m_store = store;
    m_owner = owner;
    m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, &ThreadProc, this, 0, nullptr);
    return m_thread != nullptr;
}

void CClipExport::Request(const ClipJob& job) {
    {
        std::lock_guard<std::mutex> guard(m_jobLock);
        m_job = job;
    }
    // The job is in place and an old cancel is cleared before m_run lets the thread begin.
    m_cancel = 0;
    m_run = 1;
}

void CClipExport::Uninit() {
    if (m_thread == nullptr)
        return;
    // Both signals are needed: m_cancel ends a running export, and m_stop ends the loop around it.
    m_cancel = 1;
    SetEvent(m_stop);
    // The export stops before its next block and reports only by posting: the wait is short.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    CloseHandle(m_stop);
    m_thread = m_stop = nullptr;
    m_owner = nullptr;
}

DWORD WINAPI CClipExport::ThreadProc(LPVOID self) {
    auto* worker = static_cast<CClipExport*>(self);
    // The timeout is the normal case, the tick at which m_run is looked at. A requested export may
    // therefore begin up to a second later.
    while (WaitForSingleObject(worker->m_stop, 1000) == WAIT_TIMEOUT)
        if (worker->m_run == 1)
            worker->Export();
    return 0;
}

void CClipExport::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    // Posted, not sent: if the window's own thread is waiting in Uninit, a sent message would
    // leave both threads waiting for each other.
    if (m_owner != nullptr)
        PostMessage(m_owner, message, wParam, lParam);
}

// A textId of 0 means an end without a message, as after a cancel. The flags are cleared before
// the post, so the owner can request a new job as soon as it handles the message.
void CClipExport::End(UINT textId) {
    m_run = 0;
    m_cancel = 0;
    Post(WM_CLIP_ENDED, textId, 0);
}

// Returns 1 when the piece is complete, 0 when cancelled and -1 when a read or write failed. The
// segment's first bytes, up to 40, go in front of the data; the data runs from piece.from up to
// but not including piece.to.
int CClipExport::WriteClip(HANDLE file, DWORD session, const SpanPiece& piece, std::vector<BYTE>& buffer,
                           LONG done, LONG files) {
    const int header = m_store->ReadVideoData(session, piece.segment.id, 0, 0, buffer.data(), 40);
    if (header <= 0 || !WriteAll(file, buffer.data(), DWORD(header)))
        return -1;
    for (DWORD at = piece.from; at < piece.to;) {
        if (m_cancel != 0)
            return 0;
        // A store busy writing that file is given time until the export is cancelled.
        const int n =
            ReadStoreData(m_store, session, piece.segment.id, at, buffer.data(),
                          std::min(kBlock, piece.to - at), INT_MAX, 100, [this] { return m_cancel != 0; });
        // Looked at again because the read may have ended early through the cancel, which must not
        // be reported as a failure.
        if (m_cancel != 0)
            return 0;
        if (n <= 0 || !WriteAll(file, buffer.data(), DWORD(n)))
            return -1;
        // Moves on by what was really read, so a read shorter than a block leaves no gap in the
        // clip.
        at += DWORD(n);
        const int percent = ClipPercent(done, files, piece.from, piece.to, at);
        // Posting only when the whole percent changes keeps a long file from flooding the window
        // with messages.
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            Post(WM_CLIP_PROGRESS, 0, percent);
        }
    }
    return 1;
}

void CClipExport::Export() {
    m_lastPercent = 0;
    ClipJob job;
    {
        std::lock_guard<std::mutex> guard(m_jobLock);
        job = m_job;
    }
    const std::string folder = backupfiles::WithSeparator(job.folder);
    Post(WM_CLIP_PROGRESS, 0, 0);
    ULONGLONG bytes = 0;
    LONG files = 0;
    if (!ComputeSize(m_store, job, &bytes, &files))
        return End(TextClipNoSize);
    // Compares whole megabytes, with the size rounded down: 100 free refuse a job of 100.5 MB but
    // accept one of 99.9 MB. A negative figure for the free space counts as 0. The first three
    // characters of the folder name the drive, such as "C:\".
    if (ULONGLONG(std::max<LONG>(CFunLocalBackup::GetDiskFreeMB(folder.substr(0, 3).c_str()), 0)) <=
        bytes / kMB)
        return End(TextClipNoSpace);
    backupfiles::MakeDirs(folder);
    backupfiles::CopyPlayerFiles(folder);
    std::vector<BYTE> buffer(kBlock);
    LONG done = 0;
    for (const ClipChannel& channel : job.channels) {
        Session session(m_store, channel, job);
        if (session.Id() == 0)
            return End(0);
        SpanPlan plan;
        if (!PlanSpan(m_store, session.Id(), job.start, job.end, SpanEnd::NextKeyFrame, &plan))
            continue;
        // A plan without its start ends the whole export, while a channel that cannot be planned
        // at all is just passed over.
        if (!plan.startFound)
            return End(TextClipFailed);
        // The camera's name stays below the chosen folder, whatever it holds.
        const std::string name = CFunLocalBackup::SafeFileName(channel.name.c_str());
        const std::string channelFolder = folder + name + "\\";
        backupfiles::MakeDirs(channelFolder);
        for (size_t i = 0; i < plan.pieces.size(); ++i) {
            if (m_cancel != 0)
                return End(0);
            const SpanPiece& piece = plan.pieces[i];
            // The file names carry the requested times at the outer ends and the segments' own
            // times between them. A job from 10:00 to 11:00 whose segments meet at 10:25 gives one
            // clip for 10:00 to 10:25 and one for 10:25 to 11:00.
            const LONGLONG from = i == 0 ? job.start : piece.segment.start;
            const LONGLONG to = i + 1 == plan.pieces.size() ? job.end : piece.segment.end;
            const std::string path = channelFolder + name + "_" + backupfiles::TimeText(from) + "-" +
                                     backupfiles::TimeText(to) + ".mp4";
            // A clip of an earlier export with the same name is replaced, never partly overwritten.
            HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                return End(TextClipFailed);
            // The first failed read or write ends the export: a cut clip is removed, never kept as done.
            const int result = WriteClip(file, session.Id(), piece, buffer, done, files);
            // Closed before DeleteFile, which would fail while this handle is open without delete
            // sharing. A failed close is treated like a failed write.
            const bool closed = CloseHandle(file) != FALSE;
            if (result != 1 || !closed) {
                DeleteFile(path.c_str());
                return End(result == 0 ? 0 : TextClipFailed);
            }
            ++done;
            if (m_cancel == 0 && done < files)
                Post(WM_CLIP_PROGRESS, 0, LPARAM(done) * 100 / files);
        }
    }
    m_run = 0;
    m_cancel = 0;
    Post(WM_CLIP_DONE, 0, 0);
}
