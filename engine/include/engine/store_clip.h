// A clip file cut out of the record store: one camera's recording of a span, the stream header of its
// record file first, then the data, playable by the player's file port.
#pragma once

#include "engine/disk_class.h"

#include <atomic>

// Writes the camera's recording of [start, end] (seconds since 1970) into the file `path`, which it
// creates or empties, reading up to the first key frame after the end. `cancel` is polled before every
// read. True when the clip holds data; on a failure, a cancel or nothing recorded the file is deleted.
[[nodiscard]] bool WriteStoreClip(CDiskClass* store, WORD camera, LONGLONG start, LONGLONG end,
                                  const char* path, const std::atomic<bool>& cancel);
