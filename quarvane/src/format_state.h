// Format state of a drive letter, shared by the preparation through the file system and the raw
// FAT32 preparation.
#pragma once

#include "layout.h"

#include <atomic>
#include <map>
#include <memory>

namespace quarvane {

struct FormatState {
    std::atomic<double> progress{0};
    std::atomic<double> formatted{0};
    UINT64 freeSpace = 0;
    UINT64 totalSpace = 0;
    HANDLE thread = nullptr;
    std::atomic<LONG> running{0};
    std::atomic<LONG> cancel{0};
    char letter = 0;
    unsigned reserve = 0;
};

// The format lock guards the map of format states (keyed by the letter as passed).
CLock& FormatLock();
std::map<char, std::unique_ptr<FormatState>>& States();

// 3 for a letter outside C to Z, 8 for a disk an open store uses, 4 for a drive that is neither
// fixed nor remote, else 0.
int RefuseFormat(char letter);
// The letter's format state, created on first use; null while a preparation of it runs. The
// caller holds the format lock.
FormatState* IdleFormatState(char letter);

} // namespace quarvane
