/*
 * Runs a Win32-style file API on a Linux host through gtest and checks results, byte counts and
 * last-error codes together. The fixture tests work inside a temporary folder: they build names
 * with Path, seed files with Touch or a direct CreateFile, call the API, then often read the
 * outcome back by another route such as an ifstream, stat or std::filesystem. Faults such as held
 * writes, a power cut, a failing or full folder, or a refused fallocate are scoped objects, so the
 * braces around them decide which calls meet the fault and which run after it. The last error is a
 * single value that later calls may replace, so it is read right after the call it belongs to.
 */
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"
#include "tests/support/failing_fs.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// gtest builds a new fixture object for each TEST_F, so tests share no files through it and can
// reuse names such as data.bin.
class Files : public ::testing::Test {
protected:
    win32::testing::TempProgramFolder home;
    // Joins with a forward slash; the result is a temporary string, so callers use c_str() within
    // the same full expression or keep a copy first.
    std::string Path(const std::string& name) const { return home.Path() + "/" + name; }

    // Creates or empties the file, writes the text and closes the handle, so no open handle is
    // left to affect the share modes a test checks. The default text makes a file of 1 byte, which
    // later size checks count on. The assertions need a void function, and a failure here returns
    // from Touch only, not from the calling test.
    void Touch(const std::string& name, const std::string& text = "x") {
        HANDLE h = CreateFile(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        // Streams the short name, so a failure tells which of several touched files could not be
        // created.
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(h, text.data(), DWORD(text.size()), &done, nullptr));
        CloseHandle(h);
    }
};

// Follows one handle through its life: write, seek, read, grow past 4 GB, shrink, set a time,
// close. The steps share the handle's file pointer, so their order matters.
TEST_F(Files, ReadWritePointerSizeAndEndOfFile) {
    const std::string name = Path("data.bin");
    HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    // Of the 11 bytes written, those from offset 6 on are "world", so the 16-byte read that
    // follows returns 5 bytes and leaves the pointer at the end for the next read.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    // Zero-filled and larger than the data, so the 5 bytes read are followed by a terminator and
    // can be compared as a string.
    char text[16] = {};
    ASSERT_TRUE(ReadFile(h, text, sizeof text, &done, nullptr));
    EXPECT_EQ(done, 5u);
    EXPECT_STREQ(text, "world");
    // At the end a synchronous read succeeds with 0 bytes.
    ASSERT_TRUE(ReadFile(h, text, sizeof text, &done, nullptr));
    EXPECT_EQ(done, 0u);

    LARGE_INTEGER move, position;
    move.QuadPart = 5LL << 30; // beyond 4 GB: sparse on Linux
    ASSERT_TRUE(SetFilePointerEx(h, move, &position, FILE_BEGIN));
    // The end of the file is set at the current pointer, so the seek has to come first. No data is
    // written for the new range.
    ASSERT_TRUE(SetEndOfFile(h));
    DWORD high = 0;
    // 5 << 30 is 5368709120, or 0x140000000: the low half is 0x40000000 and the high half 1.
    // Checking both catches a size cut to 32 bits.
    EXPECT_EQ(GetFileSize(h, &high), 0x40000000u);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER); // does not fit 32 bits
    move.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(h, move, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    // The same pair of calls now shortens the file: the pointer goes to 4 and the end follows it,
    // which leaves "hell".
    move.QuadPart = 4;
    ASSERT_TRUE(SetFilePointerEx(h, move, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 4);
    EXPECT_TRUE(FlushFileBuffers(h));

    FILETIME written{};
    // A FILETIME is one 64-bit count of 100 ns units split in two halves. Both are compared, since
    // a conversion that loses precision would show in the low half alone.
    FILETIME set = {0x12345600u, 0x01D00000u};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &set));
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    EXPECT_EQ(written.dwHighDateTime, set.dwHighDateTime);
    EXPECT_EQ(written.dwLowDateTime, set.dwLowDateTime);
    EXPECT_TRUE(CloseHandle(h));
    // The handle value is kept after the close on purpose: a closed handle has to be refused with
    // an error.
    EXPECT_EQ(ReadFile(h, text, 1, &done, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// A held file's writes (and reservations of its space) wait until the hold goes, synchronous and
// overlapped alike; other files are written meanwhile.
TEST_F(Files, HeldWritesWaitUntilTheHoldGoes) {
    auto open = [&](const std::string& name, DWORD flags) {
        return CreateFile(Path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags,
                          nullptr);
    };
    // Two names end in .held and one does not, so a hold on that ending stops the first two files
    // and leaves data.bin free.
    HANDLE held = open("data.held", FILE_ATTRIBUTE_NORMAL);
    HANDLE async = open("more.held", FILE_FLAG_OVERLAPPED);
    HANDLE other = open("data.bin", FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_NE(async, INVALID_HANDLE_VALUE);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // Declared outside the hold's block so that the results can be collected after it ends.
    // Calling get() inside the block would wait for a write that the hold itself keeps back.
    std::future<BOOL> written, reserved;
    OVERLAPPED ov{};
    // A manual-reset event, at first not signaled: once the write completes it stays signaled,
    // however often it is waited on.
    ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    {
        win32::testing::HoldWrites hold(".held");
        // The synchronous write blocks its caller while the hold lasts, so it needs a thread of
        // its own; the test thread must stay free to end the hold.
        written = std::async(std::launch::async, [&] {
            DWORD done = 0;
            return WriteFile(held, "abc", 3, &done, nullptr);
        });
        // An overlapped write returns at once with ERROR_IO_PENDING, so it can be issued from the
        // test thread. The OVERLAPPED and its event must stay alive until the result is fetched
        // below.
        EXPECT_FALSE(WriteFile(async, "de", 2, nullptr, &ov));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
        reserved = std::async(std::launch::async, [&] { return win32::ReserveFileSpace(async, 4096); });
        // The three waiters are the synchronous write, the overlapped write and the reservation.
        // Without this wait the timeout check below could pass merely because a thread had not
        // started yet.
        while (win32::testing::HoldWrites::Waiting() < 3) {
            std::this_thread::yield();
        }
        DWORD done = 0;
        EXPECT_TRUE(WriteFile(other, "xy", 2, &done, nullptr));
        // The future must still be unready after 50 ms, which shows the write blocked and not just
        // slow to report.
        EXPECT_EQ(written.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
    }
    // The hold has gone out of scope here, so these calls can finish; both must also report
    // success, not only return.
    EXPECT_TRUE(written.get());
    EXPECT_TRUE(reserved.get());
    DWORD moved = 0;
    // The last argument makes the call wait for completion, since the write may still be running
    // just after the hold ends.
    EXPECT_TRUE(GetOverlappedResult(async, &ov, &moved, TRUE));
    EXPECT_EQ(moved, 2u);
    EXPECT_EQ(win32::testing::HoldWrites::Waiting(), 0);
    for (HANDLE h : {held, async, other, ov.hEvent}) {
        CloseHandle(h);
    }
}

// A power cut loses the buffered writes made since their file's last flush, in any order of writes
// to several files; unbuffered and write-through writes stay. Afterwards every I/O of the disk fails
// until it is mounted again; files outside it are not touched.
TEST_F(Files, PowerCutLosesWhatWasNotFlushed) {
    // Only this subfolder is handed to PowerCut; the file named outside lies next to it and serves
    // as the control.
    std::filesystem::create_directory(Path("disk"));
    // OPEN_ALWAYS creates the file the first time and keeps its contents later, so reopening the
    // index at the end does not empty it.
    auto open = [&](const std::string& name, DWORD flags, DWORD access = GENERIC_READ | GENERIC_WRITE) {
        return CreateFile(Path(name).c_str(), access, 0, nullptr, OPEN_ALWAYS, flags, nullptr);
    };
    // True only if the seek landed at the offset and the whole text was written, so a short write
    // counts as a failure too. The high half is passed so that the offset is taken as a full
    // 64-bit position.
    auto write = [](HANDLE h, DWORD at, const std::string& text) {
        LONG high = 0;
        DWORD done = 0;
        return SetFilePointer(h, LONG(at), &high, FILE_BEGIN) == at &&
               WriteFile(h, text.data(), DWORD(text.size()), &done, nullptr) && done == text.size();
    };
    alignas(4096) static char aligned[512]; // unbuffered writes take sector-aligned memory
    // Filled with one letter, so the sector read back at the end can be compared with a plain copy
    // of it.
    std::memset(aligned, 'd', sizeof aligned);
    const std::string sector(aligned, sizeof aligned);
    {
        // The block is the span of the simulated disk: handles are opened, used and closed inside
        // it, and its end makes the folder usable again for the checks below.
        win32::testing::PowerCut power(Path("disk"));
        HANDLE table = open("disk/table", FILE_ATTRIBUTE_NORMAL);
        HANDLE index = open("disk/index", FILE_ATTRIBUTE_NORMAL, GENERIC_WRITE); // cannot read
        HANDLE through = open("disk/through", FILE_FLAG_WRITE_THROUGH);
        HANDLE direct = open("disk/direct", FILE_FLAG_NO_BUFFERING);
        HANDLE outside = open("outside", FILE_ATTRIBUTE_NORMAL);
        for (HANDLE h : {table, index, through, direct, outside}) {
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
        }
        // The table is never flushed. Its bytes go from "first" to "fixyz" to "abxyz", and since
        // no data was there before, the cut must leave 5 zero bytes, not one of the earlier texts.
        ASSERT_TRUE(write(table, 0, "first"));
        ASSERT_TRUE(write(index, 0, "kept"));
        ASSERT_TRUE(FlushFileBuffers(index));
        // On top of the flushed "kept" this makes "keLOST", 6 bytes. After the cut the first 4 are
        // "kept" again and the 2 past the flushed end read as zeros, because the file keeps its
        // length.
        ASSERT_TRUE(write(index, 2, "LOST")); // over flushed bytes and past the end
        ASSERT_TRUE(write(table, 2, "xyz"));  // twice over the same bytes: the first write's are
        ASSERT_TRUE(write(table, 0, "ab"));   // not what comes back
        ASSERT_TRUE(write(through, 0, "on disk"));
        DWORD moved = 0;
        ASSERT_TRUE(WriteFile(direct, aligned, sizeof aligned, &moved, nullptr));
        ASSERT_TRUE(write(outside, 0, "elsewhere"));
        // Counts the three writes to the table and the one to the index after its flush. The
        // write-through, unbuffered and outside writes do not add to it.
        EXPECT_EQ(win32::testing::PowerCut::Unflushed(), 4);
        power.Cut();
        char buffer[16] = {};
        DWORD done = 0;
        LONG high = 0;
        // Takes the pointer back to 0, where the file has bytes, so the failing read below is due
        // to the cut and not to the end of the file.
        SetFilePointer(table, 0, &high, FILE_BEGIN);
        EXPECT_FALSE(ReadFile(table, buffer, 4, &done, nullptr));
        EXPECT_FALSE(write(table, 0, "again"));
        EXPECT_FALSE(FlushFileBuffers(index));
        // Replaces the first letter of "elsewhere", so the final "Elsewhere" shows that both the
        // write before the cut and this one arrived.
        EXPECT_TRUE(write(outside, 0, "E"));
        EXPECT_EQ(open("disk/new", FILE_ATTRIBUTE_NORMAL), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(DeleteFile(Path("disk/through").c_str()));
        EXPECT_FALSE(MoveFile(Path("disk/through").c_str(), Path("disk/moved").c_str()));
        // Closed before the block ends, because the handles share nothing and the files are opened
        // again below.
        for (HANDLE h : {table, index, through, direct, outside}) {
            CloseHandle(h);
        }
    }
    // Reads through the standard library instead of the API under test. The binary mode and the
    // stream iterators keep zero bytes, which the expected contents contain.
    auto contents = [&](const std::string& name) {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(contents("disk/table"), std::string(5, '\0'));
    EXPECT_EQ(contents("disk/index"), std::string("kept") + std::string(2, '\0'));
    EXPECT_EQ(contents("disk/through"), "on disk");
    EXPECT_EQ(contents("disk/direct"), sector);
    EXPECT_EQ(contents("outside"), "Elsewhere");
    HANDLE index = open("disk/index", FILE_ATTRIBUTE_NORMAL); // mounted again
    EXPECT_TRUE(write(index, 0, "new"));
    EXPECT_TRUE(FlushFileBuffers(index));
    CloseHandle(index);
}

// A failing folder fails its files' writes, synchronous and overlapped; a disk that went away (EIO)
// fails opens and reads too, a full one (ENOSPC) does not. Files elsewhere are untouched, and the
// folder's files work again once the fault goes.
TEST_F(Files, FailingFolderFailsItsFilesUntilItGoes) {
    std::filesystem::create_directories(Path("disk"));
    // The neighbour diskette.bin begins with the folder's name: a fault matched by bare text
    // prefix instead of by folder would wrongly reach it.
    Touch("disk/a.bin", "abcd");
    Touch("diskette.bin", "abcd");
    // Each row gives the errno injected, the Windows error that writes must report for it, and
    // whether files in the folder can still be opened.
    const struct {
        int error;
        DWORD writeError;
        bool opens;
    } cases[] = {{EIO, ERROR_IO_DEVICE, false}, {ENOSPC, ERROR_DISK_FULL, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        // Opened before the fault starts, since with EIO an open during the fault fails. It shares
        // reading and writing because the same file is opened a second time while this handle is
        // alive.
        HANDLE before = CreateFile(Path("disk/a.bin").c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(before, INVALID_HANDLE_VALUE);
        OVERLAPPED ov{};
        ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        {
            win32::testing::FailingFolder fault(Path("disk"), c.error);
            DWORD done = 0;
            // An overlapped write may finish at once or go pending, and both are accepted here.
            // Its real outcome is taken from GetOverlappedResult below.
            if (!WriteFile(before, "xy", 2, nullptr, &ov)) {
                EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
            }
            EXPECT_FALSE(GetOverlappedResult(before, &ov, &done, TRUE));
            EXPECT_EQ(GetLastError(), c.writeError);
            HANDLE again = CreateFile(Path("disk/a.bin").c_str(), GENERIC_READ | GENERIC_WRITE, share,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            // With ENOSPC the file opens and can be read, and only the write fails; with EIO the
            // open itself fails.
            EXPECT_EQ(again != INVALID_HANDLE_VALUE, c.opens);
            if (again != INVALID_HANDLE_VALUE) {
                char text[4] = {};
                EXPECT_TRUE(ReadFile(again, text, 4, &done, nullptr));
                EXPECT_FALSE(WriteFile(again, "z", 1, &done, nullptr));
                EXPECT_EQ(GetLastError(), c.writeError);
                CloseHandle(again);
            } else {
                EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
            }
            HANDLE other = CreateFile(Path("diskette.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(other, INVALID_HANDLE_VALUE);
            EXPECT_TRUE(WriteFile(other, "z", 1, &done, nullptr));
            CloseHandle(other);
        }
        // The fault's scope has ended. The handle that was open throughout must work again without
        // being reopened.
        DWORD done = 0;
        // The 2 bytes go to offsets 2 and 3 of the 4-byte file, so its size stays the same for the
        // next case.
        ov.Offset = 2;
        // The event is manual-reset and may still be signaled from the failed write, so it is
        // cleared before the same OVERLAPPED is used again.
        ResetEvent(ov.hEvent);
        if (!WriteFile(before, "xy", 2, nullptr, &ov)) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
        }
        EXPECT_TRUE(GetOverlappedResult(before, &ov, &done, TRUE));
        EXPECT_EQ(done, 2u);
        CloseHandle(ov.hEvent);
        CloseHandle(before);
    }
}

TEST_F(Files, CreationDispositionsAndErrorCodes) {
    Touch("exists.txt", "12345");
    struct Case {
        const char* name;
        DWORD disposition;
        bool opens;
        DWORD error; // last error after the call
    } cases[] = {
        {"exists.txt", CREATE_NEW, false, ERROR_FILE_EXISTS},
        {"exists.txt", OPEN_EXISTING, true, ERROR_SUCCESS},
        {"exists.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"exists.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"new1.txt", OPEN_ALWAYS, true, ERROR_SUCCESS},
        {"new2.txt", CREATE_ALWAYS, true, ERROR_SUCCESS},
        {"missing.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"missing.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"no-folder/x.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND},
        {"no-folder/x.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // A marker value: the rows that expect ERROR_SUCCESS prove that a successful open sets the
        // last error, where leaving it alone would keep 12345.
        SetLastError(12345);
        HANDLE h = CreateFile(Path(c.name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.disposition;
        EXPECT_EQ(GetLastError(), c.error) << c.name << " " << c.disposition;
        // The open shares nothing, so a handle left open would make the next row for the same file
        // fail with a sharing violation.
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
    // CREATE_ALWAYS emptied the existing file.
    WIN32_FILE_ATTRIBUTE_DATA info{};
    ASSERT_TRUE(GetFileAttributesEx(Path("exists.txt").c_str(), GetFileExInfoStandard, &info));
    EXPECT_EQ(info.nFileSizeLow, 0u);
    EXPECT_EQ(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // A folder is not a file; a read-only file refuses writers (even for root).
    ASSERT_TRUE(CreateDirectory(Path("folder").c_str(), nullptr));
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened; the final-path test opens one
    // with that flag.
    EXPECT_EQ(CreateFile(Path("folder").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributes(Path("new1.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributes(Path("new1.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(CreateFile(Path("new1.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The read-only attribute blocks deletion as well as writing, so it has to be cleared before
    // the delete below can succeed.
    EXPECT_FALSE(DeleteFile(Path("new1.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributes(Path("new1.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFile(Path("new1.txt").c_str()));
    EXPECT_EQ(GetFileAttributes(Path("new1.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFile(Path("new1.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// Share modes are checked in both directions: the new open's access must be allowed by the handles
// already open, and its share mode must allow the access they hold.
TEST_F(Files, ShareModesDecideSecondOpensAndDeletes) {
    Touch("rec.mp4");
    const std::string name = Path("rec.mp4");
    // The writer shares reading: readers that share writing get in, a second writer does not.
    HANDLE writer =
        CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // Both directions hold: the writer shares reading, and this reader shares the writing that is
    // already going on.
    HANDLE reader = CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    // Fails in the first direction. This open shares everything needed, but the writer does not
    // share writing.
    EXPECT_EQ(CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE); // would deny the open writer
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Neither open handle shares deletion, and both deleting and renaming need that, so each is
    // refused with a sharing violation and the file stays under its name.
    EXPECT_FALSE(DeleteFile(name.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFile(name.c_str(), Path("moved.mp4").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(writer);
    CloseHandle(reader);
    // With both handles closed the same delete succeeds, which shows that the open handles were
    // what blocked it.
    EXPECT_TRUE(DeleteFile(name.c_str()));
}

TEST_F(Files, RangeLocksBelongToTheHandle) {
    auto open = [&] {
        return CreateFile(Path("lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    };
    // Two separate opens of one file in one process. They must conflict like strangers, so a lock
    // owned by the process would not be enough.
    HANDLE first = open(), second = open();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // Offset 0; together with the length of 1 it names byte 0, the range both handles compete for.
    OVERLAPPED at{};
    // LOCKFILE_FAIL_IMMEDIATELY turns a conflict into an error. Without it the second lock would
    // wait for the first handle, which this same thread holds.
    const DWORD exclusive = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    // Past the end of the empty file, as a whole-store lock takes it.
    ASSERT_TRUE(LockFileEx(first, exclusive, 0, 1, 0, &at));
    SetLastError(0);
    EXPECT_FALSE(LockFileEx(second, exclusive, 0, 1, 0, &at));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    EXPECT_FALSE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)); // shared
    OVERLAPPED other{};
    // Byte 1 is next to the locked byte 0 but does not overlap it, so the second handle gets it.
    other.Offset = 1;
    EXPECT_TRUE(LockFileEx(second, exclusive, 0, 1, 0, &other));
    EXPECT_TRUE(UnlockFileEx(second, 0, 1, 0, &other));
    // Closing the holder frees its range.
    CloseHandle(first);
    // The first handle never unlocked its range, so this success depends on the close alone.
    EXPECT_TRUE(LockFileEx(second, exclusive, 0, 1, 0, &at));
    EXPECT_TRUE(UnlockFileEx(second, 0, 1, 0, &at));
    CloseHandle(second);
}

TEST_F(Files, MoveCopyAndFolders) {
    Touch("a.txt", "alpha");
    Touch("b.txt", "beta");
    // MoveFile does not replace an existing target; both files must remain for the replacing move
    // that follows.
    EXPECT_FALSE(MoveFile(Path("a.txt").c_str(), Path("b.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // b.txt now holds "alpha", 5 bytes where "beta" had 4, so the size check after the copy tells
    // whether the replacement took place.
    EXPECT_TRUE(MoveFileEx(Path("a.txt").c_str(), Path("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(MoveFile(Path("a.txt").c_str(), Path("c.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    // The last argument forbids overwriting: the first copy creates c.txt, and the same call then
    // fails because it exists.
    EXPECT_TRUE(CopyFile(Path("b.txt").c_str(), Path("c.txt").c_str(), TRUE));
    EXPECT_FALSE(CopyFile(Path("b.txt").c_str(), Path("c.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    WIN32_FILE_ATTRIBUTE_DATA info{};
    ASSERT_TRUE(GetFileAttributesEx(Path("c.txt").c_str(), GetFileExInfoStandard, &info));
    EXPECT_EQ(info.nFileSizeLow, 5u); // "alpha"
    // A progress routine that cancels leaves no copy behind.
    auto cancelAll = [](LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE,
                        HANDLE, LPVOID) -> DWORD { return PROGRESS_CANCEL; };
    EXPECT_FALSE(CopyFileEx(Path("b.txt").c_str(), Path("d.txt").c_str(), cancelAll, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_REQUEST_ABORTED));
    EXPECT_EQ(GetFileAttributes(Path("d.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(CreateDirectory(Path("sub").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectory(Path("sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The missing parent is reported as a path error and is not created on the way.
    EXPECT_FALSE(CreateDirectory(Path("none/sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    Touch("sub/x.txt");
    // Only an empty folder can be removed; once its file is deleted the same call succeeds.
    EXPECT_FALSE(RemoveDirectory(Path("sub").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(DeleteFile(Path("sub/x.txt").c_str()));
    EXPECT_TRUE(RemoveDirectory(Path("sub").c_str()));
    EXPECT_TRUE(GetFileAttributes(home.Path().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

// Runs each pattern with both path separators and compares the whole list of names, so the order
// of the results is checked as well as the matches.
TEST_F(Files, FindFirstFilePatternsIgnoreCase) {
    for (const char* name : {"Rec00000.mp4", "rec00001.MP4", "Index00.bin", "AllocFiles.des", "README"}) {
        Touch(name);
    }
    ASSERT_TRUE(CreateDirectory(Path("Package000").c_str(), nullptr));
    // Some Windows matching rules are covered here: *.* also takes names without a dot such as
    // README, readme.* takes a name with no extension, and ? stands for a single character, so
    // Index0?.bin matches Index00.bin.
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*.*",
         {".", "..", "AllocFiles.des", "Index00.bin", "Package000", "README", "Rec00000.mp4",
          "rec00001.MP4"}},
        {"*.mp4", {"Rec00000.mp4", "rec00001.MP4"}},
        {"REC*.Mp4", {"Rec00000.mp4", "rec00001.MP4"}},
        {"Index0?.bin", {"Index00.bin"}},
        {"readme.*", {"README"}},
        {"allocfiles.des", {"AllocFiles.des"}},
    };
    for (const auto& c : cases) {
        for (const char* separator : {"/", "\\"}) {
            const std::string query = home.Path() + separator + c.pattern;
            WIN32_FIND_DATA data{};
            HANDLE find = FindFirstFile(query.c_str(), &data);
            ASSERT_NE(find, INVALID_HANDLE_VALUE) << query;
            std::vector<std::string> found;
            // FindFirstFile has already delivered the first entry, so the body runs once before
            // FindNextFile is asked for another.
            do {
                found.push_back(data.cFileName);
                if (found.back() == "Package000") {
                    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
                } else if (found.back() == "Index00.bin") {
                    EXPECT_EQ(data.nFileSizeLow, 1u);
                }
            } while (FindNextFile(find, &data));
            // Tells a search that ran to its end from one that broke off. It is read before
            // FindClose, which could change the last error.
            EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
            EXPECT_TRUE(FindClose(find));
            EXPECT_EQ(found, c.names) << query;
        }
    }
    WIN32_FIND_DATA data{};
    // A folder without a match gives ERROR_FILE_NOT_FOUND, while a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFile(Path("*.avi").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFile(Path("nowhere/*.*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, OverlappedWithEventAndEndOfFile) {
    const std::string name = Path("ov.bin");
    HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED ov{};
    // Overlapped transfers take their position from the OVERLAPPED and not from a file pointer.
    ov.Offset = 100;
    ov.hEvent = event;
    const char text[] = "overlapped";
    // The size includes the terminator, 11 bytes in all, so the data fills offsets 100 to 110 and
    // can be compared as a string when read back.
    BOOL ok = WriteFile(h, text, sizeof text, nullptr, &ov);
    if (!ok) {
        ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    }
    DWORD done = 0;
    ASSERT_TRUE(GetOverlappedResult(h, &ov, &done, TRUE));
    EXPECT_EQ(done, sizeof text);
    EXPECT_TRUE(HasOverlappedIoCompleted(&ov));
    // A zero timeout only asks for the state: the manual-reset event must still be signaled after
    // GetOverlappedResult waited for it.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

    char back[sizeof text] = {};
    OVERLAPPED rd{};
    rd.Offset = 100;
    rd.hEvent = event;
    // The return value is not used, since the read may complete at once or go pending;
    // GetOverlappedResult settles both cases.
    ReadFile(h, back, sizeof back, nullptr, &rd);
    ASSERT_TRUE(GetOverlappedResult(h, &rd, &done, TRUE));
    EXPECT_STREQ(back, text);

    // Reading at the end fails with ERROR_HANDLE_EOF (waiting on the handle itself here).
    OVERLAPPED eof{};
    // The file ends at 111, so 4096 lies well past it. The structure has no event, which is why
    // the wait falls to the file handle.
    eof.Offset = 4096;
    ReadFile(h, back, sizeof back, nullptr, &eof);
    EXPECT_FALSE(GetOverlappedResult(h, &eof, &done, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
    EXPECT_EQ(done, 0u);
    CloseHandle(event);
    CloseHandle(h);
}

TEST_F(Files, UnbufferedTransfersMustBeWholeAlignedSectors) {
    const std::string name = Path("direct.bin");
    HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD sector = 0;
    // The sector size comes from the volume, so the sizes and offsets in the table fit the disk on
    // which the test runs.
    ASSERT_TRUE(GetDiskFreeSpace(home.Path().c_str(), nullptr, &sector, nullptr, nullptr));
    ASSERT_GE(sector, 512u);
    // Aligned to 4096 so that buffer itself is a valid address and buffer + 1 is not. The size,
    // 196608, is a multiple of the alignment, as aligned_alloc requires.
    auto* buffer = static_cast<char*>(aligned_alloc(4096, 3 * 65536));
    std::memset(buffer, 'z', 3 * 65536);
    // Each failing row breaks one rule only: the offset, then the length, then the memory address.
    // The second row rewrites a sector already written by the first.
    struct Case {
        DWORD offset;
        char* data;
        DWORD size;
        bool ok;
    } cases[] = {
        {0, buffer, sector * 2, true},  {sector, buffer, sector, true}, {1, buffer, sector, false},
        {0, buffer, sector + 1, false}, {0, buffer + 1, sector, false},
    };
    for (const auto& c : cases) {
        // The handle is not overlapped, so the structure only supplies the offset: the call
        // completes before it returns and fills in the count.
        OVERLAPPED ov{};
        ov.Offset = c.offset;
        DWORD done = 0;
        EXPECT_EQ(WriteFile(h, c.data, c.size, &done, &ov), c.ok ? TRUE : FALSE) << c.offset << " " << c.size;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        } else {
            EXPECT_EQ(done, c.size);
        }
    }
    CloseHandle(h);
    free(buffer);
}

// Opens a file and then a folder through a symbolic link, and expects the path of the real target
// in both cases.
TEST_F(Files, FinalPathResolvesLinksOfFilesAndFolders) {
    CreateDirectory(Path("real").c_str(), nullptr);
    Touch("real/a.txt");
    std::filesystem::create_directory_symlink(Path("real"), Path("link"));
    char final[512];
    HANDLE h = CreateFile(Path("link/a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Taken from canonical because the temporary folder may itself be reached through a link,
    // which the final path would resolve too.
    const std::string real = std::filesystem::canonical(Path("real")).string();
    // On success the length leaves out the terminator: the 6 added characters are "/a.txt".
    EXPECT_EQ(GetFinalPathNameByHandle(h, final, sizeof final, FILE_NAME_NORMALIZED), real.size() + 6);
    EXPECT_EQ(std::string(final), real + "/a.txt");
    // With a buffer that is too small the result counts the terminator as well, hence 7 instead of
    // 6. A caller can tell the cases apart by comparing the result with its buffer size.
    EXPECT_EQ(GetFinalPathNameByHandle(h, final, 4, FILE_NAME_NORMALIZED), real.size() + 7); // size needed
    CloseHandle(h);
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened as a handle.
    h = CreateFile(Path("link").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFinalPathNameByHandle(h, final, sizeof final, FILE_NAME_NORMALIZED), real.size());
    EXPECT_EQ(std::string(final), real);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    h = CreateFile(Path("real/a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_FALSE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // Touch wrote its default single byte, and a symbolic link to the folder does not count as a
    // further name of the file.
    EXPECT_EQ(info.nFileSizeLow, 1u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    CloseHandle(h);
    EXPECT_EQ(GetFinalPathNameByHandle(INVALID_HANDLE_VALUE, final, sizeof final, FILE_NAME_NORMALIZED), 0u);
}

// Both buffers start as zeros, so a call that reported success without filling them would leave
// them equal. Two random 64-byte blocks match with a chance of 1 in 2^512. A length of 0 is valid
// and succeeds.
TEST(Random, GenRandomFillsWholeBuffers) {
    unsigned char a[64] = {}, b[64] = {};
    ASSERT_TRUE(RtlGenRandom(a, sizeof a));
    ASSERT_TRUE(RtlGenRandom(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_TRUE(RtlGenRandom(a, 0));
}

TEST(Paths, FullPathNameTempAndCurrentFolder) {
    char buffer[MAX_PATH];
    LPSTR part = nullptr;
    // The dot is dropped and b is cancelled by the two dots, which leaves E:\a\c.txt, 10
    // characters without the terminator. The drive path is resolved as text; no such file is
    // created here.
    ASSERT_EQ(GetFullPathName("E:\\a\\.\\b\\..\\c.txt", MAX_PATH, buffer, &part), 10u);
    EXPECT_STREQ(buffer, "E:\\a\\c.txt");
    ASSERT_NE(part, nullptr);
    // Points into the output buffer at the last component, so it is valid only until the buffer is
    // used again below.
    EXPECT_STREQ(part, "c.txt");
    // The path shortens to /tmp/y, 6 characters, and the terminator makes it 7.
    EXPECT_EQ(GetFullPathName("/tmp//x/../y", 3, buffer, nullptr), 7u); // too small: the size needed
    ASSERT_GT(GetCurrentDirectory(MAX_PATH, buffer), 0u);
    // Copied out because the next call writes into the same buffer.
    const std::string cwd = buffer;
    ASSERT_GT(GetFullPathName("rel.txt", MAX_PATH, buffer, nullptr), 0u);
    EXPECT_EQ(std::string(buffer), cwd + "/rel.txt");
    const DWORD n = GetTempPath(MAX_PATH, buffer);
    ASSERT_GT(n, 0u);
    // n leaves out the terminator, so n - 1 is the last character; callers can append a name to
    // the folder directly.
    EXPECT_EQ(buffer[n - 1], '/');
    EXPECT_TRUE(GetFileAttributes(buffer) & FILE_ATTRIBUTE_DIRECTORY);
    // The Windows folder names drive C: as the system disk; a short buffer is told the size needed.
    EXPECT_EQ(GetWindowsDirectory(buffer, MAX_PATH), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    // C:\WINDOWS has 10 characters, the length returned on success; the size needed adds the
    // terminator.
    EXPECT_EQ(GetWindowsDirectory(buffer, 4), 11u);
}

// A private temporary folder is new, the user's alone and never an existing name; the tree delete
// removes links inside it as links and refuses a link given as the folder itself.
TEST_F(Files, PrivateTempFolderAndTreeDeleteThatFollowsNoLinks) {
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv runs, as that may change the storage getenv points to. Later the
    // pointer is used only to tell whether the variable was set.
    const std::string savedTmp = saved ? saved : "";
    ::setenv("TMPDIR", home.Path().c_str(), 1);

    char first[MAX_PATH], second[MAX_PATH];
    // TMPDIR now names the test's own folder, so what this creates ends up inside the fixture.
    const DWORD n = CreatePrivateTempFolder("RecordFiles-", sizeof first, first);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(n, std::strlen(first));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(first).rfind(home.Path() + "/RecordFiles-", 0), 0u) << first;
    EXPECT_EQ(first[n - 1], '/');
    // The same prefix is used again while the first folder exists, so the name must get a
    // differing part each time.
    ASSERT_GT(CreatePrivateTempFolder("RecordFiles-", sizeof second, second), 0u);
    EXPECT_STRNE(first, second);
    struct stat st {};
    ASSERT_EQ(::lstat(first, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the permission bits: 0700 gives the owner full access and the group and
    // others none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    char tiny[8];
    // 8 bytes cannot hold the prefix alone, let alone the folder's path.
    EXPECT_EQ(CreatePrivateTempFolder("RecordFiles-", sizeof tiny, tiny), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(CreatePrivateTempFolder("../x", sizeof tiny, tiny), 0u);

    // Outside the tree: a folder with a file, and a file; links to both inside the tree.
    namespace fs = std::filesystem;
    fs::create_directories(Path("outside/keep"));
    Touch("outside/keep/precious.txt");
    Touch("outside/alone.txt");
    const fs::path tree = first;
    fs::create_directories(tree / "sub" / "deeper");
    // Touch takes names relative to the fixture's folder, while tree is a full path, so the path
    // is turned back into a relative one.
    Touch(fs::relative(tree / "a.mp4", home.Path()).string(), "data");
    Touch(fs::relative(tree / "sub" / "deeper" / "b.mp4", home.Path()).string(), "data");
    // One link sits in a subfolder and one at the top, so both a folder link and a file link are
    // met while the tree is being deleted.
    fs::create_directory_symlink(Path("outside/keep"), tree / "sub" / "to-folder");
    fs::create_symlink(Path("outside/alone.txt"), tree / "to-file");

    // A link named as the folder is refused and its target stays.
    fs::create_directory_symlink(Path("outside/keep"), Path("link-to-folder"));
    EXPECT_FALSE(DeleteFolderTree(Path("link-to-folder").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    EXPECT_TRUE(fs::exists(Path("outside/keep/precious.txt")));

    EXPECT_TRUE(DeleteFolderTree(first));
    // symlink_status looks at the name itself without following a link, so a link left behind
    // would count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(Path("outside/keep/precious.txt")));
    EXPECT_TRUE(fs::exists(Path("outside/alone.txt")));
    // The tree is gone, so deleting it again is reported as not found and not as a success.
    EXPECT_FALSE(DeleteFolderTree(first));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(DeleteFolderTree(second));

    // The environment belongs to the whole process, so later tests would see the changed value. A
    // variable that was not set is removed, not left empty.
    if (saved)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

} // namespace

namespace {

// Blocks a file holds on its volume.
long long AllocatedBytes(const std::string& path) {
    struct stat st {};
    // st_blocks counts units of 512 bytes whatever the block size of the file system. A failed
    // stat gives -1, which cannot pass the check for reserved space.
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_blocks * 512 : -1;
}

} // namespace

// Space is reserved by writing where the file system has no fallocate: the holes get their blocks,
// the data already written stays, the file's size does not change.
TEST_F(Files, ReserveFileSpaceWritesWhereFallocateIsMissing) {
    constexpr ULONGLONG kSize = 4u << 20;
    // The first pass lets fallocate work and the second refuses it; both must end in the same
    // state of the file.
    for (const bool fallocate : {true, false}) {
        SCOPED_TRACE(fallocate ? "with fallocate" : "without fallocate");
        const std::string name = Path("reserve.bin");
        HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER at{};
        at.QuadPart = LONGLONG(kSize);
        // Moving the end to 4 MiB without writing gives the file its size but leaves it a hole.
        ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h));
        // The data goes 1 MiB into the file, with holes on both sides, so filling the holes by
        // writing must step around it.
        at.QuadPart = 1 << 20;
        DWORD done = 0;
        ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && WriteFile(h, "data", 4, &done, nullptr));
        ASSERT_LT(AllocatedBytes(name), 1 << 20); // sparse
        {
            // Optional, so that the refusal exists only in the second pass yet lasts to the end of
            // this block, covering the reservation and the count.
            std::optional<tavo::test::NoFallocate> none;
            if (!fallocate) {
                none.emplace();
            }
            EXPECT_TRUE(win32::ReserveFileSpace(h, kSize));
            // A count of 1 shows that fallocate was tried and refused, so the space checked below
            // came from the writing path. In the first pass the refusal is not in place and the
            // count is 0.
            EXPECT_EQ(tavo::test::NoFallocate::Calls(), fallocate ? 0 : 1);
        }
        CloseHandle(h);
        // Holding at least 4 MiB of blocks means the holes are filled; the size check next to it
        // shows the file did not grow on the way.
        EXPECT_GE(AllocatedBytes(name), (long long)kSize);
        EXPECT_EQ(std::filesystem::file_size(name), kSize);
        std::string kept(4, 0);
        std::ifstream in(name, std::ios::binary);
        // Looks at the 1 MiB offset for the 4 bytes written before the reservation, which zeros
        // written over the whole range would have wiped out.
        in.seekg(1 << 20);
        in.read(kept.data(), 4);
        EXPECT_EQ(kept, "data");
    }
}

// A write past the file size limit fails as on a full disk; the kernel's signal does not end the
// program (no helper here ignores it).
TEST_F(Files, WritePastTheFileSizeLimitFailsAsDiskFull) {
    const std::string name = Path("limited.bin");
    HANDLE h =
        CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays, which lets the process raise the soft
    // one back afterwards.
    rlimit limit = old;
    limit.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // 16384 bytes against a limit of 8192, so the first write crosses the limit halfway through.
    std::vector<char> data(16384, 'x');
    DWORD done = 0;
    // Results are kept in variables and checked after the old limit is back, because the limit
    // holds for the whole process and would also affect files written while reporting a failure.
    const BOOL first = WriteFile(h, data.data(), DWORD(data.size()), &done, nullptr);
    // Taken at once, as the second write sets its own last error.
    const DWORD error = GetLastError();
    const BOOL second = WriteFile(h, data.data(), 1, &done, nullptr);
    setrlimit(RLIMIT_FSIZE, &old);
    CloseHandle(h);
    // Two outcomes are accepted: the write fails as a whole, or it succeeds with fewer bytes, such
    // as the 8192 that fit. The following write of a single byte must then fail.
    EXPECT_TRUE(!first || done < data.size());
    EXPECT_FALSE(second);
    if (!first) {
        EXPECT_EQ(error, DWORD(ERROR_DISK_FULL));
    }
}

// On a full drive an unbuffered write that goes from a block the file has into space it has not is
// refused there, after that block took its bytes (direct I/O on a full Linux file system fails as a
// whole then): the write tells the bytes that reached the file, as a write cut short does.
TEST_F(Files, AnUnbufferedWriteOnAFullDriveTellsWhatReachedTheFile) {
    std::filesystem::create_directory(Path("disk"));
    HANDLE h = CreateFile(Path("disk/rec.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    struct stat st {};
    ASSERT_EQ(::stat(Path("disk/rec.bin").c_str(), &st), 0);
    // The file system's preferred block size serves as the unit for both alignment and length, so
    // the writes meet the rules for unbuffered transfers.
    const DWORD block = DWORD(st.st_blksize);
    auto* buffer = static_cast<char*>(aligned_alloc(block, 4 * block));
    std::memset(buffer, 'a', block);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, buffer, block, &done, nullptr)); // the file has its first block
    // Another letter than in the first block, so the final contents show whether that block was
    // really overwritten.
    std::memset(buffer, 'b', 4 * block);
    {
        win32::testing::FullFolder full(Path("disk"));
        LONG high = 0;
        // Back to the start, so that the write begins in the block the file already has and runs
        // on into space it does not have.
        ASSERT_EQ(SetFilePointer(h, 0, &high, FILE_BEGIN), 0u);
        // With a block of 4096, for example, 16384 bytes are asked for and 4096 reported: a
        // success with a short count, not an error.
        EXPECT_TRUE(WriteFile(h, buffer, 4 * block, &done, nullptr));
        EXPECT_EQ(done, block);
        // The pointer now stands after the first block, so no part of this write falls on space
        // the file owns. The count must be set to 0, not left at the previous value.
        EXPECT_FALSE(WriteFile(h, buffer, block, &done, nullptr)); // nothing fits
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
        EXPECT_EQ(done, 0u);
    }
    CloseHandle(h);
    free(buffer);
    std::ifstream in(Path("disk/rec.bin"), std::ios::binary);
    // Exactly one block of b: the old bytes are replaced, and the refused part has neither
    // lengthened the file nor left data behind.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(block, 'b'));
}

// Opening a FIFO normally waits for the other end, so the API must recognise one before it blocks,
// whatever access or disposition is asked for.
TEST_F(Files, PipesNamedLikeFilesAreRefusedWithoutBlockingAndListedAsDevices) {
    const std::string fifo = Path("picture.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Touch("plain.jpg");
    struct Case {
        const char* what;
        DWORD access;
        DWORD disposition;
    };
    // The rows cover reading, writing and both together, as well as dispositions that would create
    // or empty a regular file.
    const Case cases[] = {{"read", GENERIC_READ, OPEN_EXISTING},
                          {"write", GENERIC_WRITE, OPEN_ALWAYS},
                          {"read and write", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
                          {"truncate", GENERIC_WRITE, CREATE_ALWAYS}};
    for (const Case& c : cases) {
        // A blocking open would wait for the other end: a writer released here ends that wait, so a
        // failure shows as an open that succeeded instead of a test that never ends.
        auto open = std::async(std::launch::async, [&] {
            HANDLE h = CreateFile(fifo.c_str(), c.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
            return std::make_pair(h, GetLastError()); // the error is the opening thread's
        });
        // The 20 seconds matter only when the open blocks. Opening the FIFO for reading and
        // writing does not wait on Linux and supplies both ends, which releases either kind of
        // opener.
        if (open.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            const int end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            // The helper descriptor stays open until the blocked open has returned; closed
            // earlier, it could leave the opener waiting again.
            open.wait();
            ::close(end);
        }
        const auto [h, error] = open.get();
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED)) << c.what;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    // A device asked for by its path opens.
    HANDLE null = CreateFile("/dev/null", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(null, INVALID_HANDLE_VALUE);
    CloseHandle(null);

    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(Path("*.jpg").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // Collected by name, so the checks do not depend on the order in which the search lists the
    // two files.
    std::map<std::string, DWORD> attributes;
    do {
        attributes[data.cFileName] = data.dwFileAttributes;
    } while (FindNextFile(find, &data));
    FindClose(find);
    // Masking both bits checks two things at once: the pipe has the device bit and lacks the
    // archive bit. The ordinary file must show the reverse.
    EXPECT_EQ(attributes["picture.jpg"] & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_ARCHIVE),
              FILE_ATTRIBUTE_DEVICE);
    EXPECT_EQ(attributes["plain.jpg"] & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_ARCHIVE),
              FILE_ATTRIBUTE_ARCHIVE);
    // Asking for the attributes by name must agree with what the search reported, so callers can
    // filter out pipes either way.
    EXPECT_EQ(GetFileAttributes(fifo.c_str()) & FILE_ATTRIBUTE_DEVICE, FILE_ATTRIBUTE_DEVICE);
}
