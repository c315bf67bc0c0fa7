/*
 * Tests drive letters that a table file, drives.conf in the program folder, maps onto host folders
 * or image files. Each test first makes a TempProgramFolder and then fills the table, through its
 * Map calls, by writing the file directly or by putting a pipe in its place. The Win32 calls are
 * then made with drive-letter paths, and the outcome is compared with the options on the table's
 * line or with what the host file system shows. The later tests cover the table itself: how its
 * lines are read, how bad ones are reported and how a missing drive is explained.
 */
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstring>
#include <future>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(Drives, TableMapsLettersPathsAndDriveTypes) {
    win32::testing::TempProgramFolder home;
    const std::string e = home.MapFolder('E', "type=fixed");
    const std::string f = home.MapFolder('f', "type=removable");
    home.MapFolder('G', "type=remote");
    const std::string gone = home.MapFolder('H');
    std::filesystem::remove(gone); // a vanished disk

    EXPECT_EQ(win32::NativePath("E:\\_NVR_DIR_\\Package000"), e + "/_NVR_DIR_/Package000");
    EXPECT_EQ(win32::NativePath("e:/_NVR_DIR_"), e + "/_NVR_DIR_");
    EXPECT_EQ(win32::NativePath("F:\\"), f);
    // An unmapped letter gives an empty path, while a path with no letter, as on the next line,
    // only has its backslashes turned.
    EXPECT_EQ(win32::NativePath("Q:\\x"), "");
    EXPECT_EQ(win32::NativePath("CONFIG\\a.ini"), "CONFIG/a.ini");
    // Bit 0 stands for A, so E to H are bits 4 to 7, 0xF0 together. H counts although its folder
    // is gone: the mask follows the table, and only GetDriveType below looks at the folder.
    EXPECT_EQ(GetLogicalDrives(), (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7));

    struct Case {
        const char* root;
        UINT type;
    } cases[] = {{"E:\\", DRIVE_FIXED},  {"e:/", DRIVE_FIXED},        {"F:", DRIVE_REMOVABLE},
                 {"G:\\", DRIVE_REMOTE}, {"H:\\", DRIVE_NO_ROOT_DIR}, {"Q:\\", DRIVE_NO_ROOT_DIR}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetDriveType(c.root), c.type) << c.root;
    }

    // Files and listings through a drive letter land in the mapped folder.
    ASSERT_TRUE(CreateDirectory("E:\\_NVR_DIR_", nullptr));
    HANDLE h = CreateFile("E:/_NVR_DIR_/AllocFiles.des", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(e + "/_NVR_DIR_/AllocFiles.des"));
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile("E:\\_NVR_DIR_\\*.des", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "AllocFiles.des");
    FindClose(find);
    find = FindFirstFile("E:\\*.*", &data); // a root lists no "." and ".."
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "_NVR_DIR_");
    // The folder made above is the only entry in the root, so the listing ends after one name.
    EXPECT_FALSE(FindNextFile(find, &data));
    FindClose(find);
    EXPECT_EQ(CreateFile("Q:\\x.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    // A second table is read when the file changes; relative targets are in the program folder.
    home.Map('K', "drive-e", "type=removable");
    EXPECT_TRUE(GetLogicalDrives() & (1u << 10));
    // K and E now lead to the same folder, yet each keeps the type of its own line. The folder has
    // to exist, or the answer would be DRIVE_NO_ROOT_DIR as for H.
    EXPECT_EQ(GetDriveType("K:\\"), DRIVE_REMOVABLE);
    EXPECT_EQ(win32::NativePath("K:\\_NVR_DIR_"), home.Path() + "/drive-e/_NVR_DIR_");
    // Mapped again, the letter names its new target (a letter listed twice would spoil the table).
    home.Map('k', "drive-f", "type=fixed");
    EXPECT_TRUE(win32::DriveTableErrors().empty());
    EXPECT_EQ(GetDriveType("K:\\"), DRIVE_FIXED);
    EXPECT_EQ(win32::NativePath("K:\\_NVR_DIR_"), home.Path() + "/drive-f/_NVR_DIR_");
    // Mapping K again must leave the other lines as they were.
    EXPECT_EQ(GetDriveType("E:\\"), DRIVE_FIXED);
}

TEST(Drives, DeclaredCapacityFreeSpaceAndPreallocation) {
    win32::testing::TempProgramFolder home;
    home.MapFolder('E', "capacity=1025 alloc=sparse label=REC_E serial=1234ABCD fs=NTFS sector=4096");
    const std::string reserved = home.MapFolder('F', "alloc=reserved");

    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceEx("E:\\", &available, &total, &free));
    // Capacity is given in megabytes, so 1025 becomes 1025 << 20 bytes. On an empty sparse drive
    // all of it is free.
    EXPECT_EQ(total.QuadPart, 1025ull << 20);
    EXPECT_EQ(free.QuadPart, 1025ull << 20);

    // A drive declared larger than the disk under it offers no more than that disk's free space.
    home.MapFolder('G', "capacity=1073741824 alloc=sparse"); // 1 PB
    ASSERT_TRUE(GetDiskFreeSpaceEx("G:\\", &available, &total, &free));
    // 2^30 megabytes of 2^20 bytes are 2^50 bytes. The total stays as declared; only the free
    // space is held down by the real disk.
    EXPECT_EQ(total.QuadPart, 1ull << 50);
    struct statvfs disk {};
    ASSERT_EQ(statvfs(home.Path().c_str(), &disk), 0);
    // Compared with the disk's whole size and not its free space, which other programs may change
    // between the two calls.
    EXPECT_LT(free.QuadPart, ULONGLONG(disk.f_blocks) * disk.f_frsize); // within the disk's own size
    EXPECT_EQ(available.QuadPart, free.QuadPart);

    // A 256 MB record file pre-allocated the way the record store does it: on a sparse drive the
    // valid-data call fails as without the privilege, and the size still counts as used.
    ASSERT_TRUE(CreateDirectory("E:\\_NVR_DIR_", nullptr));
    HANDLE h = CreateFile("E:\\_NVR_DIR_\\Rec00000.mp4", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 268435456;
    // SetEndOfFile cuts or extends the file at the current position, so the pointer has to be
    // moved to the wanted size first.
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_FALSE(SetFileValidData(h, size.QuadPart));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
    CloseHandle(h);
    ASSERT_TRUE(GetDiskFreeSpaceEx("E:/_NVR_DIR_", &available, &total, &free));
    // The file's size is charged in full, whatever blocks it holds: 1025 - 256 leaves 769 MB.
    EXPECT_EQ(free.QuadPart, (1025ull - 256) << 20);

    DWORD perCluster = 0, sector = 0, freeClusters = 0, clusters = 0;
    ASSERT_TRUE(GetDiskFreeSpace("E:\\", &perCluster, &sector, &freeClusters, &clusters));
    EXPECT_EQ(sector, 4096u);
    // The product must equal the capacity exactly, so the cluster size has to divide 1025 MB; as
    // 1025 is odd, a cluster of 2 MB would already lose the remainder.
    EXPECT_EQ(ULONGLONG(clusters) * perCluster * sector, 1025ull << 20);
    ASSERT_TRUE(GetDiskFreeSpace("F:\\", &perCluster, &sector, &freeClusters, &clusters));
    // F declares no sector size, so only the lower bound can be checked.
    EXPECT_GE(sector, 512u);
    EXPECT_FALSE(GetDiskFreeSpace("Q:\\", &perCluster, &sector, &freeClusters, &clusters));
    EXPECT_FALSE(GetDiskFreeSpaceEx("Q:\\", &available, &total, &free));

    // On a reserved drive the space is taken at once.
    h = CreateFile("F:\\reserved.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    size.QuadPart = 1 << 20;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    // The valid length may reach the end of the file but not pass it: 1048577 is refused here, and
    // 1048576 is accepted below.
    EXPECT_FALSE(SetFileValidData(h, size.QuadPart + 1)); // beyond the end
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(SetFileValidData(h, size.QuadPart));
    CloseHandle(h);
    struct stat st {};
    ASSERT_EQ(stat((reserved + "/reserved.bin").c_str(), &st), 0);
    // st_blocks counts units of 512 bytes whatever the block size of the file system, so at least
    // 2048 of them show that the 1 MB is really allocated.
    EXPECT_GE(ULONGLONG(st.st_blocks) * 512, 1ull << 20);

    char label[32], fs[32];
    DWORD serial = 0, maxName = 0, flags = 0;
    ASSERT_TRUE(GetVolumeInformation("E:\\", label, sizeof label, &serial, &maxName, &flags, fs, sizeof fs));
    EXPECT_STREQ(label, "REC_E");
    EXPECT_STREQ(fs, "NTFS");
    // The serial in the table is hexadecimal text without a prefix.
    EXPECT_EQ(serial, 0x1234ABCDu);
    EXPECT_FALSE(GetVolumeInformation("Q:\\", label, sizeof label, &serial, &maxName, &flags, fs, sizeof fs));
}

// A reservation gives a file its blocks on reserved and sparse drives; a thin drive's file keeps only
// what is written into it, and its size still counts as used.
TEST(Drives, ReservationGivesBlocksExceptOnAThinDrive) {
    win32::testing::TempProgramFolder home;
    // 4 MB, small beside the 64 MB each drive declares, so the reservation itself never runs into
    // the capacity.
    constexpr ULONGLONG kSize = 4u << 20;
    const struct Case {
        char letter;
        const char* options;
        bool blocks;
    } cases[] = {{'E', "capacity=64 alloc=reserved", true},
                 {'F', "capacity=64 alloc=sparse", true},
                 {'G', "capacity=64 alloc=thin", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string folder = home.MapFolder(c.letter, c.options);
        const std::string name = std::string(1, c.letter) + ":\\rec.bin";
        HANDLE h =
            CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        size.QuadPart = LONGLONG(kSize);
        ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h));
        // The call succeeds on the thin drive too, so its result does not tell whether blocks were
        // allocated; the block count below does.
        EXPECT_TRUE(win32::ReserveFileSpace(h, kSize));
        CloseHandle(h);
        struct stat st {};
        ASSERT_EQ(stat((folder + "/rec.bin").c_str(), &st), 0);
        EXPECT_EQ(ULONGLONG(st.st_size), kSize);
        // Both sides are truth values. The thin file need not have zero blocks, only fewer than
        // its 4 MB size.
        EXPECT_EQ(ULONGLONG(st.st_blocks) * 512 >= kSize, c.blocks) << st.st_blocks;
        ULARGE_INTEGER available{}, total{}, free{};
        ASSERT_TRUE(
            GetDiskFreeSpaceEx((std::string(1, c.letter) + ":\\").c_str(), &available, &total, &free));
        // At most 60 MB may be left on each drive, the thin one included. It is an upper bound
        // because the disk underneath may have less free space than the drive declares.
        EXPECT_LE(free.QuadPart, (64ull << 20) - kSize);
    }
}

TEST(Drives, RawVolumeOfAnImageFile) {
    win32::testing::TempProgramFolder home;
    const ULONGLONG bytes = 6ull << 30; // sparse; positions above 4 GB
    home.MapImage('G', bytes, "sector=4096");
    home.MapFolder('E');
    // Only a letter mapped to an image opens as a raw volume; E is a folder and Q is not mapped at
    // all.
    EXPECT_EQ(CreateFile("\\\\.\\E:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFile("\\\\.\\Q:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);

    // Both handles must share reading and writing, or the second open of the same volume would be
    // refused.
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE volume = CreateFile("\\\\.\\G:", GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    HANDLE other = CreateFile("\\\\.\\g:", GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    // The lock belongs to the handle that took it. The other handle can neither take it again nor
    // release it, and the two refusals have different error codes.
    ASSERT_TRUE(DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_FALSE(DeviceIoControl(other, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeviceIoControl(other, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_TRUE(DeviceIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));

    DISK_GEOMETRY geometry{};
    ASSERT_TRUE(DeviceIoControl(volume, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                                &returned, nullptr));
    EXPECT_EQ(returned, sizeof geometry);
    EXPECT_EQ(geometry.BytesPerSector, 4096u);
    // Whole cylinders of 255 heads and 63 sectors, rounded down: 6442450944 / 65802240 gives 97,
    // which covers less than the volume. The exact size comes from the partition length below.
    EXPECT_EQ(ULONGLONG(geometry.Cylinders.QuadPart), bytes / (255ull * 63 * 4096));
    PARTITION_INFORMATION_EX partition{};
    ASSERT_TRUE(DeviceIoControl(volume, IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &partition,
                                sizeof partition, &returned, nullptr));
    EXPECT_EQ(ULONGLONG(partition.PartitionLength.QuadPart), bytes);
    EXPECT_EQ(partition.Mbr.HiddenSectors, 0u);
    // Four bytes cannot hold the structure, so the call fails instead of filling in a part of it.
    EXPECT_FALSE(
        DeviceIoControl(volume, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, 4, &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    // Whole sectors at a 64-bit position.
    auto* sector = static_cast<BYTE*>(aligned_alloc(4096, 4096));
    // Unbuffered transfers need the memory address aligned to the sector as well as the length and
    // position, hence the aligned allocation of exactly one 4096-byte sector.
    std::memset(sector, 0xA5, 4096);
    LARGE_INTEGER at;
    // 5 GB and one sector, still a multiple of 4096. Cut to 32 bits it would become 1 GB and one
    // sector, so a lost high half lands in the wrong place.
    at.QuadPart = (5ll << 30) + 4096;
    ASSERT_TRUE(SetFilePointerEx(volume, at, nullptr, FILE_BEGIN));
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(volume, sector, 4096, &done, nullptr));
    EXPECT_FALSE(WriteFile(volume, sector, 512, &done, nullptr)); // not a whole sector
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Cleared so that the 0xA5 checked below can only have come from the volume.
    std::memset(sector, 0, 4096);
    // Each handle has its own file position, so the second one is placed before it reads what the
    // first one wrote.
    ASSERT_TRUE(SetFilePointerEx(other, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(ReadFile(other, sector, 4096, &done, nullptr));
    EXPECT_EQ(done, 4096u);
    // The last byte shows that the transfer reached the end of the sector.
    EXPECT_EQ(sector[4095], 0xA5);
    free(sector);

    // Once the owner lets go, the handle that was refused before gets the lock.
    ASSERT_TRUE(DeviceIoControl(volume, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_TRUE(DeviceIoControl(other, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    CloseHandle(volume);
    CloseHandle(other);
}

} // namespace

namespace {

// Replaces the whole table. The unnamed stream is destroyed at the end of its statement, so the
// text is flushed and the file closed before the table is loaded again.
void WriteTable(const std::string& home, const std::string& text) {
    std::ofstream(home + "/drives.conf", std::ios::trunc) << text;
    win32::ReloadDriveTable();
}

// The table is a list of lines: a last line without its newline is a drive, a line added after it
// stays a line of its own, and every line that is no drive is named with its file, line and cause.
TEST(Drives, TableIsReadAsLinesAndNamesEachBadLine) {
    win32::testing::TempProgramFolder home;
    const std::string file = home.Path() + "/drives.conf";
    // The text ends without a newline on purpose: the line added below must not be joined to the
    // end of this one.
    WriteTable(home.Path(), "# demo\nE: \"e\" capacity=100 alloc=sparse");
    EXPECT_EQ(GetDriveType("E:\\"), DRIVE_NO_ROOT_DIR); // mapped, its folder not made yet
    ASSERT_TRUE(win32::FindDrive('E'));
    EXPECT_EQ(win32::FindDrive('E')->capacityMb, 100u);
    EXPECT_TRUE(win32::DriveTableErrors().empty());

    std::string error;
    ASSERT_TRUE(win32::AddDriveLine("R: \"r\" capacity=4096 alloc=sparse", &error)) << error;
    ASSERT_TRUE(win32::FindDrive('R'));
    EXPECT_EQ(win32::FindDrive('R')->capacityMb, 4096u);
    // Had R been appended directly, E's last option would read "alloc=sparseR:" and this flag
    // would be lost.
    EXPECT_TRUE(win32::FindDrive('E')->sparse);
    EXPECT_TRUE(win32::DriveTableErrors().empty());

    struct Case {
        const char* line;
        const char* cause;
    } cases[] = {
        {"EE: e", "\"EE:\" is no drive letter"},
        {"F:", "drive F: has no target"},
        {"G: g capacity=lots", "option capacity has no number: \"lots\""},
        {"H: h alloc=maybe", "option alloc is sparse, thin or reserved, not \"maybe\""},
        {"J: j sparse", "\"sparse\" is no option (NAME=VALUE)"},
        {"K: k colour=red", "unknown option \"colour\""},
        {"L: l type=floppy", "unknown drive type \"floppy\""},
        {"e: other", "drive e: is already on line 1; this line is left out"},
    };
    std::string text = "\xEF\xBB\xBF" // the byte-order mark an editor may write first
                       "E: e\r\n\n";
    for (const auto& c : cases) {
        text += std::string(c.line) + "\n";
    }
    // Again no newline at the end, so that a good last line after many bad ones is still read.
    text += "M: m";
    WriteTable(home.Path(), text);
    const auto errors = win32::DriveTableErrors();
    // An assertion that stops the test, because the loop uses the same index for both lists.
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i], file + ":" + std::to_string(i + 3) + ": " + cases[i].cause);
    }
    const auto drives = win32::DriveTable();
    ASSERT_EQ(drives.size(), 2u);
    // The target is relative to the program folder, and the carriage return is not part of it.
    EXPECT_EQ(drives[0].target, home.Path() + "/e");
    EXPECT_EQ(drives[1].letter, 'M');
}

// A pipe in the table's place is not opened (the read would wait for a writer for ever): the table is
// refused, and a line cannot be added to it.
TEST(Drives, TableThatIsAPipeIsRefusedUnread) {
    win32::testing::TempProgramFolder home;
    const std::string file = home.Path() + "/drives.conf";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // The reads run on a thread of their own, so that a read stuck on the pipe shows as a timeout
    // instead of hanging the whole test program.
    auto read = std::async(std::launch::async, [] {
        std::string error;
        return std::make_tuple(win32::DriveTable().size(), win32::DriveTableErrors(),
                               win32::AddDriveLine("E: e", &error));
    });
    // On a timeout the pipe is opened for writing before the test gives up, because the future
    // from std::async waits for its thread when destroyed and would otherwise block for ever.
    if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::ofstream(file) << "\n"; // lets the blocked reader go
        FAIL() << "the table's read waits on the pipe";
    }
    const auto [drives, errors, added] = read.get();
    EXPECT_EQ(drives, 0u);
    // Three calls looked at the table, yet the refusal is listed once.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], file + ": is not a regular file; no drive is read from it");
    EXPECT_FALSE(added);
}

// A letter the table does not map, or whose target is gone, is named with the file or the path; a
// mapped letter whose folder is there is not.
TEST(Drives, MissingDriveNamesTheTableOrThePath) {
    win32::testing::TempProgramFolder home;
    const std::string folder = home.MapFolder('E');
    // F gets a line in the table but its folder is never made, which is a different cause from
    // having no line at all.
    home.Map('F', home.Path() + "/unplugged");
    // An empty text means nothing is missing; the letter may be given in lower case.
    EXPECT_EQ(win32::MissingDriveCause('e'), "");
    EXPECT_EQ(win32::MissingDriveCause('F'),
              "drive F: names " + home.Path() + "/unplugged, which does not exist");
    std::string path;
    // Starts as true so that the check for false below proves the call has written it.
    bool inTable = true;
    EXPECT_EQ(win32::MissingDriveCause('G', &path, &inTable),
              "drive G: is not in the drive table " + home.Path() + "/drives.conf");
    EXPECT_EQ(path, home.Path() + "/drives.conf");
    EXPECT_FALSE(inTable);
    // The table is not touched here: the cause for E changes only because its folder is gone, so
    // the folder is looked up at each call.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(win32::MissingDriveCause('E'), "drive E: names " + folder + ", which does not exist");
}

} // namespace
