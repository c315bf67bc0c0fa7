/*
 * Keeps two kinds of files beside the program: one INI value holding the last login as a raw
 * record, and one work log file per day. Both paths start from ProgramDir. AppendWorkLog turns a
 * date into a day number, the number into a file name, and adds one formatted entry there.
 * ReadWorkLog walks the same numbers in order and joins the files, so writer and reader must keep
 * sharing WorkLogDayNumber and WorkLogDayFile.
 */
#include "config/system/login_files.h"

#include "core/path_helpers.h"

#include <cstdio>
#include <cstring>

void InitRecentLogin(RecentLoginRecord* record) {
    if (record)
        std::memset(record, 0, sizeof *record);
}

static std::string ProgramDir() {
    char dir[MAX_PATH] = {};
    GetProgramDir(dir);
    return dir;
}

std::string GetRecentLoginPath() {
    // Joined without a separator, so the directory must already end in a backslash.
    return ProgramDir() + "RecentLogin.ini";
}

// Returns 1 only after a complete read; on each other path the caller's record keeps what it held.
int LoadRecentLogin(RecentLoginRecord* record) {
    if (!record)
        return 0;
    const std::string path = GetRecentLoginPath();
    if (GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return 0;
    // A value of the wrong length or with a wrong checksum is refused by the read and leaves the
    // record alone; the caller then goes on as without a file.
    RecentLoginRecord read;
    if (!GetPrivateProfileStruct("RecentLogin", "Key", &read, sizeof read, path.c_str()))
        return 0;
    *record = read;
    return 1;
}

int SaveRecentLogin(const RecentLoginRecord* record) {
    if (!record)
        return 1;
    // The record's size is part of the stored value: a build with another RecentLoginRecord size
    // refuses this one on loading.
    return WritePrivateProfileStruct("RecentLogin", "Key", record, sizeof *record,
                                     GetRecentLoginPath().c_str())
               ? 1
               : 0;
}

std::string GetCommitLogFolder() {
    return ProgramDir() + "CommitLog";
}

LONG WorkLogDayNumber(const SYSTEMTIME& day) {
    // Days from the civil date (proleptic Gregorian) minus the days of 1899-12-30.
    auto civil = [](int y, int m, int d) {
        // January and February count as the end of the year before, which puts a leap day last in
        // its year.
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        // Days since 1 March: 1 March gives 0, 30 December 304 and 1 January 306. So 1900-01-01
        // becomes day 2.
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    return civil(day.wYear, day.wMonth, day.wDay) - civil(1899, 12, 30);
}

std::string WorkLogDayFile(LONG dayNumber) {
    char name[32];
    std::snprintf(name, sizeof name, "\\%ld.dat", static_cast<long>(dayNumber));
    return GetCommitLogFolder() + name;
}

std::string FormatWorkLogEntry(const char* format, const char* recorder, const SYSTEMTIME& time,
                               const std::string& text) {
    char when[48];
    std::snprintf(when, sizeof when, "%02d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    // The format holds exactly two %s (recorder, time); anything else in it is copied as it stands.
    std::string head;
    const std::string values[2] = {recorder ? recorder : "", when};
    int used = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        // Only the first two %s take a value; a third one, or any other percent sign, is copied.
        if (p[0] == '%' && p[1] == 's' && used < 2) {
            head += values[used++];
            ++p;
        } else {
            head += *p;
        }
    }
    return "\r\n" + head + text + "\r\n" + std::string(105, '-');
}

BOOL AppendWorkLog(const char* format, const char* recorder, const SYSTEMTIME& time,
                   const std::string& text) {
    (void)CreateDirIfMissing(GetCommitLogFolder().c_str()); // without it the open below fails, reported
    const std::string entry = FormatWorkLogEntry(format, recorder, time, text);
    HANDLE file = CreateFile(WorkLogDayFile(WorkLogDayNumber(time)).c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    // The flush runs only after a full write, and success means that both worked.
    const BOOL ok = WriteFile(file, entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr) &&
                    written == entry.size() && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

std::string ReadWorkLog(LONG first, LONG last) {
    std::string shown;
    for (LONG day = first; day <= last; ++day) {
        const std::string path = WorkLogDayFile(day);
        if (GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        HANDLE file =
            CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A day without a file is skipped above, but one that exists and cannot be opened ends the
        // walk with the text gathered so far.
        if (file == INVALID_HANDLE_VALUE)
            break;
        char piece[1024];
        DWORD got = 0;
        while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0)
            shown.append(piece, got);
        CloseHandle(file);
    }
    return shown;
}
