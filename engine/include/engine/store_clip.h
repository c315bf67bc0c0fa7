// A clip file cut out of the record store: one camera's recording of a span, the stream header of its
// record file first, then the data, playable by the player's file port.
#pragma once

#include "engine/disk_class.h"

#include <atomic>
#include <functional>

// One read of a segment's data (data mode 1) at `at`: a new record file's header that the store
// reports first is passed over, and a store busy writing that file is asked again `busyWaitMs` later,
// at most `busyTries` times in a row. No read once `stopped()` says so (StoreReadFailed then).
template <class Stopped>
int ReadStoreData(CDiskClass* store, DWORD session, DWORD segment, DWORD at, BYTE* buffer, DWORD size,
                  int busyTries, DWORD busyWaitMs, Stopped stopped) {
    int n = StoreReadFailed;
    for (int busy = 0, headers = 0; headers < 8 && !stopped();) {
        n = store->ReadVideoData(session, segment, 1, at, buffer, size);
        if (n == StoreReadNewHeader)
            ++headers;
        else if (n == StoreReadBusy && ++busy < busyTries)
            Sleep(busyWaitMs);
        else
            break;
    }
    return n;
}

// How a copy of a span ended.
enum class StoreSpanCopy { Copied, NothingRecorded, ReadFailed, WriteFailed, Cancelled };

// Hands the camera's recording of [start, end] (seconds since 1970) to `write` piece by piece: the
// stream header of its record file first, then the data from the key frame at or before the start up
// to the first key frame after the end. `cancel` is polled before every read; a false from `write`
// ends the copy (WriteFailed).
[[nodiscard]] StoreSpanCopy CopyStoreSpan(CDiskClass* store, WORD camera, LONGLONG start, LONGLONG end,
                                          const std::function<bool(const BYTE* data, DWORD length)>& write,
                                          const std::atomic<bool>& cancel);

// Writes the camera's recording of [start, end] (seconds since 1970) into the file `path`, which it
// creates or empties, reading up to the first key frame after the end. `cancel` is polled before every
// read. True when the clip holds data; on a failure, a cancel or nothing recorded the file is deleted.
[[nodiscard]] bool WriteStoreClip(CDiskClass* store, WORD camera, LONGLONG start, LONGLONG end,
                                  const char* path, const std::atomic<bool>& cancel);
