// What opening a store mends after the machine or the program stopped in the middle of recording.
#pragma once

#include "runtime_helper.h"

namespace quarvane {

// Makes the two index copies of each package of the disk agree again where an index update was cut
// off (one copy verifies, the other does not); true when a copy was restored.
bool MendTornIndexes(char letter);

// Gives record files that were cut short their full pre-allocated size back. The recordings that
// such a file listed are incomplete, so its listing is dropped and the file is offered for
// recording again; a file whose size cannot be restored is held back from recording.
void RestoreRecFileSizes(CVykStoreRuntimeHelper& helper);

// Each camera's last file may hold data written after its last index update: the key-frame index
// entries found on disk beyond the indexed ones name whole stream data, which is added to the index
// as a segment.
void RecoverUnindexedData(CVykStoreRuntimeHelper& helper);

} // namespace quarvane
