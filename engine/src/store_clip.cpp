#include "engine/store_clip.h"

#include "engine/engine_log.h"
#include "engine/span_plan.h"

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kChunk = 131072;
// A store busy writing the file read is asked again, a moment later, this many times.
constexpr int kBusyTries = 15;

bool WriteAll(HANDLE file, const BYTE* data, DWORD length) {
    DWORD written = 0;
    return WriteFile(file, data, length, &written, nullptr) && written == length;
}

// Copies the span's pieces into the open file; true when data was written and nothing failed.
bool CopySpan(CDiskClass* store, DWORD session, LONGLONG start, LONGLONG end, HANDLE file,
              const std::atomic<bool>& cancel) {
    SpanPlan plan;
    if (!PlanSpan(store, session, start, end, SpanEnd::NextKeyFrame, &plan) || plan.Bytes() == 0) {
        EngineLog().Printf("store clip: nothing recorded between %lld and %lld", start, end);
        return false;
    }
    std::vector<BYTE> buffer(kChunk);
    const SpanPiece& first = plan.pieces.front();
    const int header = store->ReadVideoData(session, first.segment.id, 0, 0, buffer.data(), 40);
    if (header <= 0 || !WriteAll(file, buffer.data(), DWORD(header)))
        return false;
    ULONGLONG copied = 0;
    for (const SpanPiece& piece : plan.pieces) {
        for (DWORD at = piece.from; at < piece.to;) {
            if (cancel)
                return false;
            const int n =
                ReadStoreData(store, session, piece.segment.id, at, buffer.data(),
                              std::min(kChunk, piece.to - at), kBusyTries, 20, [&] { return cancel.load(); });
            if (n == 0)
                break; // the segment holds no more: the next one
            if (n < 0 || !WriteAll(file, buffer.data(), DWORD(n))) {
                EngineLog().Printf("store clip: reading segment %lu at %lu failed (%d)",
                                   static_cast<unsigned long>(piece.segment.id),
                                   static_cast<unsigned long>(at), n);
                return false;
            }
            at += DWORD(n);
            copied += DWORD(n);
        }
    }
    return copied > 0;
}

} // namespace

bool WriteStoreClip(CDiskClass* store, WORD camera, LONGLONG start, LONGLONG end, const char* path,
                    const std::atomic<bool>& cancel) {
    if (!store || !store->IsOpen() || !path || start > end)
        return false;
    // The newest data reaches the files first, so that the clip runs up to now.
    (void)store->FlushData(camera); // without it the clip ends a little earlier
    const DWORD session = store->OpenReadSession(camera, 255, start, end);
    if (session == 0) {
        EngineLog().Printf("store clip: no read session for camera %d", camera);
        return false;
    }
    HANDLE file = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE && CopySpan(store, session, start, end, file, cancel);
    if (file != INVALID_HANDLE_VALUE)
        ok = CloseHandle(file) != FALSE && ok;
    (void)store->CloseReadSession(session); // the session ends either way
    if (!ok || cancel) {
        if (file != INVALID_HANDLE_VALUE)
            DeleteFile(path);
        return false;
    }
    return true;
}
