// What opening a store mends after the machine or the program stopped in the middle of recording.
#pragma once

#include "runtime_helper.h"

namespace quarvane {

// Key-frame index entries that follow each other from a position of the I-frame area: each names
// stream data after the previous one's, no earlier in time, inside the stream data area.
struct KeyRun {
    DWORD count = 0;
    IFRAME_IDX_RECORD first{};
    IFRAME_IDX_RECORD last{};
};
KeyRun ScanKeyEntries(HANDLE file, DWORD at, DWORD videoFrom, DWORD videoLimit, DWORD notBefore);

// Where the whole frames written from `from` (a frame's start) end, before `limit`: stream data after
// the last key frame has no index entry, so its frames are found by walking the stream's framing up
// to the first sector of zeros (space never written). A frame that was cut is left out. `from` when
// the file's header names no known framing or nothing whole follows.
DWORD EndOfWholeFrames(HANDLE file, DWORD from, DWORD limit);
// Where a segment whose stream data starts at `videoBeginPos` has its first frame: a file's first
// segment starts with the file's header.
inline DWORD FirstFrameAt(DWORD videoBeginPos) {
    return videoBeginPos == 0 ? STOR_STREAM_HEADER_LEN : videoBeginPos;
}

// The frames of one session after `from`, walked from `anchor` (the start of a frame written before
// `from`, a key frame's): they go on while each continues the one before it in sequence number,
// time stamp and wall clock. A recycled file still holds its earlier recording after the data
// written last; its frames do not continue and are never taken.
struct SessionFrames {
    DWORD end = 0;        // the end of the last whole frame that continues; `from` when none does
    UINT64 elapsedMs = 0; // from the anchor frame's time stamp to the latest taken frame's
};
SessionFrames WalkSessionFrames(HANDLE file, DWORD anchor, DWORD from, DWORD limit);

// The segments a record file holds, found from its stream data and key-frame index alone (as many
// as out has room for, at most kMaxSegPerFile): each write session left a run of key-frame entries,
// the next one starting right after it or at the next sector boundaries. A segment ends with the
// last whole frame that continues its last key frame, before the next session's first key frame.
// Each segment's meta area is found from the meta records whose lengths and checksums hold, written
// down from the top the session started at; `metaTypeMask` (when given) receives the types of all of
// them. -1 when the file cannot be read.
int ScanRecFileSegments(const std::string& path, DWORD sector, BYTE recType, SEGMENT_IDX_RECORD* out,
                        UINT64* metaTypeMask = nullptr);

// Makes the two index copies of each package of the disk agree again where an index update was cut
// off (one copy verifies, the other does not); true when a copy was restored.
bool MendTornIndexes(char letter);

// Mends the damaged index entries of each package of the disk whose copies verify (see
// MendIndexEntries); true when an entry was mended.
bool MendDamagedEntries(char letter);

// Gives record files that were cut short their full pre-allocated size back. The recordings that
// such a file listed are incomplete, so its listing is dropped and the file is offered for
// recording again; a file whose size cannot be restored is held back from recording.
void RestoreRecFileSizes(CVykStoreRuntimeHelper& helper);

// Each camera's last file on each disk may hold data written after its last index update: the
// key-frame index entries found on disk beyond the indexed ones name whole stream data, which is
// added to the index as a segment. Only the disks of `crashed` (letters) are looked at: after a close the
// index covers all data, and what follows it in a file is an earlier recording.
void RecoverUnindexedData(CVykStoreRuntimeHelper& helper, const std::string& crashed);

// The open mark of a disk's store: set once the store opened, cleared once it closed; a mark found
// at opening tells that the store was not closed (a crash). False when it cannot be written.
bool SetOpenMark(char letter);
void ClearOpenMark(char letter);
bool HasOpenMark(char letter);

} // namespace quarvane
