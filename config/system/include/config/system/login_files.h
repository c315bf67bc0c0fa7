// The files the login and the work log keep in the program folder: the recent-login record of
// "RecentLogin.ini" and the work-log day files under "CommitLog".
#pragma once

#include "platform/win32/win32.h"

#include <string>

// 584 bytes, the same in memory and in the file (little-endian integers).
struct RecentLoginRecord {
    char UserNames[16][32]; // empty name: free slot
    INT32 UseSeq[16];       // sequence number of the slot's last login; 0 never
    INT32 SeqCounter;       // the last sequence number handed out
    INT32 AutoLogin;        // 1: log in as the most recent user at the next start
};
static_assert(sizeof(RecentLoginRecord) == 584);
static_assert(offsetof(RecentLoginRecord, UseSeq) == 512 && offsetof(RecentLoginRecord, AutoLogin) == 580);

void InitRecentLogin(RecentLoginRecord* record);
// The program folder followed by "RecentLogin.ini".
std::string GetRecentLoginPath();
// 1 when the file holds a well-formed record (the right length and checksum), else 0 and the record
// stays as it was.
int LoadRecentLogin(RecentLoginRecord* record);
// Writes the record (section "RecentLogin", key "Key"); 1 written (or no record), 0 when the file
// could not be written.
int SaveRecentLogin(const RecentLoginRecord* record);

// The folder "CommitLog" of the program folder, without a trailing separator.
std::string GetCommitLogFolder();
// Days since 30 December 1899 of a local calendar day (1 January 2009 is 39814).
LONG WorkLogDayNumber(const SYSTEMTIME& day);
// The day file: the folder, "\", the day number and ".dat".
std::string WorkLogDayFile(LONG dayNumber);
// One entry as it is appended to the day file: CR LF, the recorder and time lines of `format`
// (string 3336, two %s), the text as it stands, CR LF and 105 dashes.
std::string FormatWorkLogEntry(const char* format, const char* recorder, const SYSTEMTIME& time,
                               const std::string& text);
// Appends the entry to the file of its day (the folder is created when missing); FALSE when the file
// cannot be written.
BOOL AppendWorkLog(const char* format, const char* recorder, const SYSTEMTIME& time, const std::string& text);
// The contents of the day files from `first` to `last` (day numbers), in order; days without a file
// are skipped; reading stops at a file that exists but cannot be opened.
std::string ReadWorkLog(LONG first, LONG last);
