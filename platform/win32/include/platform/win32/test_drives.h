// Test support: a temporary program folder (TAVO_HOME) with its own drive table, so that tests of
// any subsystem can map drive letters to temporary folders or image files.
#pragma once

#include "platform/win32/types.h"

#include <string>

namespace win32::testing {

class TempProgramFolder {
public:
    // Creates a fresh folder under the temporary folder and points TAVO_HOME at it.
    TempProgramFolder();
    // Removes the folder and everything in it, and restores TAVO_HOME.
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::string& Path() const { return path_; }

    // Maps the letter to a new folder "<program folder>/drive-<letter>" and returns that folder.
    // options are drive table options, e.g. "capacity=1025 alloc=sparse type=fixed".
    std::string MapFolder(char letter, const std::string& options = "alloc=sparse");
    // Maps the letter to a target path (folder, block device or image file); a letter mapped before
    // is mapped anew.
    void Map(char letter, const std::string& target, const std::string& options = "");
    // Creates a sparse image file of the given size in the program folder, maps the letter to it and
    // returns its path.
    std::string MapImage(char letter, ULONGLONG bytes, const std::string& options = "");

private:
    void Put(char letter, const std::string& line);

    std::string path_;
    std::string oldHome_;
    bool hadHome_ = false;
};

// A file system that holds files of at most `bytes` while this lives: the process's file size limit
// (its signal ignored), so that writes beyond it fail as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long old_ = 0;
    void (*oldSignal_)(int) = nullptr;
};

// A slow disk: while this lives, writes to files whose path ends with `suffix` wait (their calls,
// or their overlapped completions, do not come) until it goes; so do reservations of their space.
class HoldWrites {
public:
    explicit HoldWrites(const std::string& suffix);
    ~HoldWrites();
    HoldWrites(const HoldWrites&) = delete;
    HoldWrites& operator=(const HoldWrites&) = delete;
    // Writes waiting now.
    static int Waiting();
};

// A disk that loses its power: while this lives, buffered writes to files under `folder` (a Linux
// path) stay undoable until their file is flushed (FlushFileBuffers); unbuffered and write-through
// writes reach the disk at once. Cut() undoes every write not flushed since (the bytes it replaced
// come back, as after a power cut; sizes and names stay) and from then every open, read, write,
// flush, delete and rename under the folder fails (EIO, as on a disk that went away) until the object
// goes (the disk mounted again).
class PowerCut {
public:
    explicit PowerCut(const std::string& folder);
    ~PowerCut();
    PowerCut(const PowerCut&) = delete;
    PowerCut& operator=(const PowerCut&) = delete;
    void Cut();
    // Writes waiting for their file's flush now.
    static int Unflushed();
};

// A disk that fails: while this lives, writes to files under `folder` fail with `error` (an errno).
// With EIO (a disk that went away, a file system that was shut down) opening a file there and
// reading fail too; with ENOSPC (a full thin drive) files still open and read.
class FailingFolder {
public:
    explicit FailingFolder(const std::string& folder, int error);
    ~FailingFolder();
    FailingFolder(const FailingFolder&) = delete;
    FailingFolder& operator=(const FailingFolder&) = delete;
};

// A full thin drive as Linux file systems make it: while this lives, files under `folder` take
// writes only into the blocks they already have. A write that reaches a hole (space of a sparse file
// never written) is cut short there; an unbuffered one (direct I/O) fails as a whole with ENOSPC,
// yet the blocks before the hole have taken its bytes.
class FullFolder {
public:
    explicit FullFolder(const std::string& folder);
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;
};

} // namespace win32::testing
