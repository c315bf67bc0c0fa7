// The input rules of the mail, sound, group and system-log dialogs, as plain functions so that they
// are tested without windows. A refusal names the string-table text to show and the control to focus
// (0: the focus stays).
#pragma once

#include "core/settings_records.h"
#include "platform/win32/win32.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CfgRefusal {
    UINT text = 0;
    int focus = 0;
    explicit operator bool() const { return text != 0; }
};

// Texts of the mail and sound dialogs (their own string ids).
enum : UINT {
    IDS_MAIL_ADDRESS_ILLEGAL = 46100,
    IDS_MAIL_ADDRESS_INVALID = 46101,
    IDS_MAIL_PASSWORD_EMPTY = 46102,
    IDS_MAIL_SERVER_ILLEGAL = 46103,
    IDS_MAIL_SERVER_EMPTY = 46104,
    IDS_MAIL_PORT_RANGE = 46105,
    IDS_MAIL_TO_ILLEGAL = 46106,
    IDS_MAIL_TO_EMPTY = 46107,
    IDS_MAIL_CC_ILLEGAL = 46108,
    IDS_MAIL_SUBJECT_ILLEGAL = 46109,
    IDS_MAIL_BODY_ILLEGAL = 46110,
    IDS_MAIL_NO_ACCOUNT = 46111,
    IDS_MAIL_TESTING = 46112,
    IDS_MAIL_SEND_FAILED = 46113,
    IDS_MAIL_SEND_OK = 46114,
    IDS_SOUND_PATH_ILLEGAL = 46115,
    IDS_SOUND_PATH_EMPTY = 46116,
    IDS_SOUND_NAME_ILLEGAL = 46117,
    IDS_SOUND_NAME_EMPTY = 46118,
    IDS_SOUND_NAME_TAKEN = 46119,
    IDS_SOUND_LIST_FULL = 46120,
    IDS_SOUND_DEFAULT_KEPT = 46121,
    IDS_SOUND_DELETE_ASK = 46122,
    IDS_SOUND_NOT_PLAYABLE = 46123,
};

// The mail account dialog's edits (control ids of its template).
struct MailAccountInput {
    std::string address;  // 1715
    std::string user;     // 1755
    std::string password; // 1174; empty keeps the stored password
    std::string server;   // 1716
    long port = 25;       // 1717
};
// Checks (and trims) the account edits in the dialog's order. An empty password edit is refused only
// when no password is stored.
CfgRefusal CfgCheckMailAccount(MailAccountInput& in, const MailInfoRecord& stored);

// The alarm mail's edits: recipient 1258, copy 1260, subject 1244, body 1004.
struct MailTextInput {
    std::string to, cc, subject, body;
};
// Checks (and trims) them; the application's record must hold an account.
CfgRefusal CfgCheckMailTexts(MailTextInput& in, const MailInfoRecord& current);

// Sound file edits: path 1003 and name 1213, the name unique (case-sensitive) in `list`.
CfgRefusal CfgCheckSoundFile(std::string& path, std::string& name, const std::vector<AudioFileRecord>& list);
// The lowest of the 16 sound ids no record of the list holds; -1 when all are taken.
int CfgLowestFreeSoundId(const std::vector<AudioFileRecord>& list);
// The text after the last backslash (or slash) of a path.
std::string CfgFileNameOfPath(const std::string& path);

// Copies a text into a fixed NUL-terminated field, cut on a character boundary.
void CfgPutField(char* field, size_t size, const std::string& text);
std::string CfgFieldText(const char* field, size_t size);

// The pane count a preview group's layout shows: 0 -> 1, 1 -> 4, 2 -> 9, 3 -> 6, 4 -> 16, 7 -> 8,
// 8 -> 13, any other layout 1.
int CfgGroupPaneCount(int layout);

// A day of a log query: wall-clock seconds since 1970 (local date-times, no zone applied).
struct LogDayRange {
    int64_t start;
    int64_t end;
};
// The wall-clock seconds of a local date-time and back.
int64_t CfgWallSeconds(const SYSTEMTIME& t);
SYSTEMTIME CfgWallTime(int64_t seconds);
// Cuts [start, end] into calendar days: the first from start, each later one from 00:00:00, each
// to 23:59:59 or to end. Empty when end is not after start or either lies outside the range the
// log keeps (424800000..1939564800).
std::vector<LogDayRange> CfgCutDays(int64_t start, int64_t end);
// The content column of a log row: the sub-type's text, then "( name )" for the source the entry
// names: an alarm input (sub-type 1) or output (2) by its index 0..95, otherwise a camera 0..63.
// Other indexes add nothing.
std::string CfgLogContent(const std::string& subTypeText, LONG subType, LONG deviceId,
                          const std::function<std::string(int kind, int index)>& name);
enum { LOG_SOURCE_CAMERA = 0, LOG_SOURCE_INPUT = 1, LOG_SOURCE_OUTPUT = 2 };
