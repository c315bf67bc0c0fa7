/*
 * Copies a camera's recorded time span out of the store, to a caller's write function or into a
 * file. CopyStoreSpan flushes the newest data, opens a read session and hands it to CopySpan,
 * which plans the pieces, writes the stream header and then the data piece by piece.
 * WriteStoreClip puts a file behind that write function and keeps the file only for a full,
 * uncancelled copy. The cancel flag is shared with the caller and looked at between reads as well
 * as during one.
 */
#include "engine/store_clip.h"

#include "engine/engine_log.h"
#include "engine/span_plan.h"

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kChunk = 131072;
// A store busy writing the file read is asked again, a moment later, this many times.
constexpr int kBusyTries = 15;

// A short write counts as a failure even when WriteFile itself reports success.
bool WriteAll(HANDLE file, const BYTE* data, DWORD length) {
    DWORD written = 0;
    return WriteFile(file, data, length, &written, nullptr) && written == length;
}

// Copies the span's pieces of an open read session to `write`.
StoreSpanCopy CopySpan(CDiskClass* store, DWORD session, LONGLONG start, LONGLONG end,
                       const std::function<bool(const BYTE*, DWORD)>& write,
                       const std::atomic<bool>& cancel) {
    SpanPlan plan;
    if (!PlanSpan(store, session, start, end, SpanEnd::NextKeyFrame, &plan) || plan.Bytes() == 0) {
        EngineLog().Printf("store clip: nothing recorded between %lld and %lld", start, end);
        return StoreSpanCopy::NothingRecorded;
    }
    std::vector<BYTE> buffer(kChunk);
    const SpanPiece& first = plan.pieces.front();
    // The 40 header bytes come from read kind 0 and go out ahead of the data. They are not added
    // to `copied`, so a span that yields a header alone still ends as NothingRecorded.
    const int header = store->ReadVideoData(session, first.segment.id, 0, 0, buffer.data(), 40);
    if (header <= 0)
        return StoreSpanCopy::ReadFailed;
    if (!write(buffer.data(), DWORD(header)))
        return StoreSpanCopy::WriteFailed;
    ULONGLONG copied = 0;
    for (const SpanPiece& piece : plan.pieces) {
        // The position moves by what was really read, not by what was asked. With full reads, a
        // piece from 0 to 300000 takes 131072, 131072 and then 37856 bytes.
        for (DWORD at = piece.from; at < piece.to;) {
            if (cancel)
                return StoreSpanCopy::Cancelled;
            const int n =
                ReadStoreData(store, session, piece.segment.id, at, buffer.data(),
                              std::min(kChunk, piece.to - at), kBusyTries, 20, [&] { return cancel.load(); });
            if (n == 0)
                break; // the segment holds no more: the next one
            if (n < 0) {
                EngineLog().Printf("store clip: reading segment %lu at %lu failed (%d)",
                                   static_cast<unsigned long>(piece.segment.id),
                                   static_cast<unsigned long>(at), n);
                // A cancel can also make the read give up, so the flag decides which of the two
                // results is reported.
                return cancel ? StoreSpanCopy::Cancelled : StoreSpanCopy::ReadFailed;
            }
            if (!write(buffer.data(), DWORD(n)))
                return StoreSpanCopy::WriteFailed;
            at += DWORD(n);
            copied += DWORD(n);
        }
    }
    return copied > 0 ? StoreSpanCopy::Copied : StoreSpanCopy::NothingRecorded;
}

} // namespace

StoreSpanCopy CopyStoreSpan(CDiskClass* store, WORD camera, LONGLONG start, LONGLONG end,
                            const std::function<bool(const BYTE* data, DWORD length)>& write,
                            const std::atomic<bool>& cancel) {
    if (!store || !store->IsOpen() || start > end)
        return StoreSpanCopy::NothingRecorded;
    // The newest data reaches the files first, so that the copy runs up to now.
    (void)store->FlushData(camera); // without it the copy ends a little earlier
    const DWORD session = store->OpenReadSession(camera, 255, start, end);
    if (session == 0) {
        EngineLog().Printf("store clip: no read session for camera %d", camera);
        return StoreSpanCopy::NothingRecorded;
    }
    const StoreSpanCopy result = CopySpan(store, session, start, end, write, cancel);
    (void)store->CloseReadSession(session); // the session ends either way
    return result;
}

bool WriteStoreClip(CDiskClass* store, WORD camera, LONGLONG start, LONGLONG end, const char* path,
                    const std::atomic<bool>& cancel) {
    if (!store || !store->IsOpen() || !path || start > end)
        return false;
    // CREATE_ALWAYS empties an existing file at once, which is why the arguments are checked
    // first.
    HANDLE file = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = CopyStoreSpan(
                  store, camera, start, end,
                  [&](const BYTE* data, DWORD length) { return WriteAll(file, data, length); },
                  cancel) == StoreSpanCopy::Copied;
    // CloseHandle stands first in the condition so that the handle is closed after a failed copy
    // too, and before DeleteFile needs the file.
    ok = CloseHandle(file) != FALSE && ok;
    if (!ok || cancel) {
        DeleteFile(path);
        return false;
    }
    return true;
}
