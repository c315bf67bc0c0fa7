/*
 * Gives tests a private program folder with its own drive table, and a temporary cap on file size,
 * each undone by a destructor. The folder's path goes into TAVO_HOME, and each rewrite of
 * drives.conf is followed by ReloadDriveTable so that the new table takes effect. Both classes
 * change state of the whole process, so overlapping objects must be destroyed in reverse order of
 * creation.
 */
#include "platform/win32/test_drives.h"

#include <signal.h>
#include <sys/resource.h>
#include "platform/win32/drives.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace win32::testing {

TempProgramFolder::TempProgramFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavo-home-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in pattern itself.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary program folder");
    }
    path_ = pattern;
    if (const char* home = std::getenv("TAVO_HOME")) {
        hadHome_ = true;
        oldHome_ = home;
    }
    setenv("TAVO_HOME", path_.c_str(), 1);
    ReloadDriveTable();
}

TempProgramFolder::~TempProgramFolder() {
    if (hadHome_) {
        setenv("TAVO_HOME", oldHome_.c_str(), 1);
    } else {
        unsetenv("TAVO_HOME");
    }
    ReloadDriveTable();
    // With an error_code, file errors do not throw, which would end the program inside a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempProgramFolder::Put(char letter, const std::string& line) {
    // A letter mapped again takes its new line in place of the old one: the table refuses a letter
    // listed twice.
    const std::string table = path_ + "/drives.conf";
    std::string kept;
    {
        std::ifstream in(table);
        for (std::string old; std::getline(in, old);) {
            // The match is case-sensitive; Map passes the letter in upper case.
            if (!(old.size() >= 2 && old[0] == letter && old[1] == ':'))
                kept += old + "\n";
        }
    }
    std::ofstream out(table, std::ios::trunc);
    out << kept << line << "\n";
    out.close();
    ReloadDriveTable();
}

void TempProgramFolder::Map(char letter, const std::string& target, const std::string& options) {
    const char upper = char(std::toupper(static_cast<unsigned char>(letter)));
    Put(upper, std::string(1, upper) + ": \"" + target + "\" " + options);
}

std::string TempProgramFolder::MapFolder(char letter, const std::string& options) {
    const std::string folder = path_ + "/drive-" + char(std::tolower(static_cast<unsigned char>(letter)));
    std::filesystem::create_directories(folder);
    Map(letter, folder, options);
    return folder;
}

std::string TempProgramFolder::MapImage(char letter, ULONGLONG bytes, const std::string& options) {
    const std::string image =
        path_ + "/drive-" + char(std::tolower(static_cast<unsigned char>(letter))) + ".img";
    int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ftruncate sets the length without writing data, so a large image need not fill the disk.
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("cannot create the image file " + image);
    }
    close(fd);
    Map(letter, image, options);
    return image;
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    // With the signal ignored, a write past the limit fails with EFBIG instead of ending the
    // process.
    oldSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    old_ = limit.rlim_cur;
    // The hard limit stays as it was, so the destructor can raise the soft one again without
    // privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_;
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, oldSignal_);
}

} // namespace win32::testing
