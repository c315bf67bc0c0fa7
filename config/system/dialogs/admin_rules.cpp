/*
 * Decides whether mail accounts, mail texts and sound files entered by the user are acceptable,
 * and converts between record fields, layouts, log times and display texts. Each check stops at
 * its first failure and returns a message id with a second number that belongs to the input at
 * fault; an empty CfgRefusal means accepted. The log functions work on wall-clock seconds since
 * 1970 without any time zone shift, so a day is always 86400 seconds. Nothing here keeps state
 * between calls.
 */
#include "config/system/admin_rules.h"

#include "config/system/cfg_rules.h"
#include "db/pool.h"

#include <cstring>

namespace {

// The user-name texts the users page already uses.
constexpr UINT kUserIllegal = 1613, kUserEmpty = 1614, kPasswordIllegal = 1615;

} // namespace

// The whole field is cleared first, so no remains of a longer old text follow the new one. The
// copy has no limit of its own and relies on CfgFitText to return at most size bytes.
void CfgPutField(char* field, size_t size, const std::string& text) {
    const std::string fitted = CfgFitText(text, size);
    std::memset(field, 0, size);
    std::memcpy(field, fitted.data(), fitted.size());
}

// A text may fill the field to its last byte without a terminating zero, so the search for the end
// stops at size.
std::string CfgFieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// The order decides which message appears when several inputs are wrong. The missing '@' is tested
// last, so an address "abc" with an empty server reports the server first.
CfgRefusal CfgCheckMailAccount(MailAccountInput& in, const MailInfoRecord& stored) {
    if (!IsSafeSqlText(in.address))
        return {IDS_MAIL_ADDRESS_ILLEGAL, 1715};
    if (in.address.empty())
        return {IDS_MAIL_ADDRESS_INVALID, 1715};
    if (!IsSafeSqlText(in.user))
        return {kUserIllegal, 1755};
    if (in.user.empty())
        return {kUserEmpty, 1755};
    if (!IsSafeSqlText(in.password))
        return {kPasswordIllegal, 1174};
    // An empty password is accepted when the stored record already has one.
    if (in.password.empty() && stored.Mailpassword[0] == '\0')
        return {IDS_MAIL_PASSWORD_EMPTY, 1174};
    if (!IsSafeSqlText(in.server))
        return {IDS_MAIL_SERVER_ILLEGAL, 1716};
    if (in.server.empty())
        return {IDS_MAIL_SERVER_EMPTY, 1716};
    if (in.port < 1 || in.port > 65534)
        return {IDS_MAIL_PORT_RANGE, 1717};
    if (in.address.find('@') == std::string::npos)
        return {IDS_MAIL_ADDRESS_INVALID, 1715};
    return {};
}

// Only the recipient is required; copy, subject and body may be empty.
CfgRefusal CfgCheckMailTexts(MailTextInput& in, const MailInfoRecord& current) {
    if (!IsSafeSqlText(in.to))
        return {IDS_MAIL_TO_ILLEGAL, 1258};
    if (in.to.empty())
        return {IDS_MAIL_TO_EMPTY, 1258};
    if (!IsSafeSqlText(in.cc))
        return {IDS_MAIL_CC_ILLEGAL, 1260};
    if (!IsSafeSqlText(in.subject))
        return {IDS_MAIL_SUBJECT_ILLEGAL, 1244};
    if (!IsSafeSqlText(in.body))
        return {IDS_MAIL_BODY_ILLEGAL, 1004};
    // This looks at the stored account, not at the texts just entered, so the refusal carries 0
    // instead of the number of an input.
    if (current.Mailfrom[0] == '\0' || current.SMTPAdr[0] == '\0')
        return {IDS_MAIL_NO_ACCOUNT, 0};
    return {};
}

CfgRefusal CfgCheckSoundFile(std::string& path, std::string& name, const std::vector<AudioFileRecord>& list) {
    if (!IsSafeSqlText(path))
        return {IDS_SOUND_PATH_ILLEGAL, 1003};
    if (path.empty())
        return {IDS_SOUND_PATH_EMPTY, 1003};
    if (!IsSafeSqlText(name))
        return {IDS_SOUND_NAME_ILLEGAL, 1213};
    if (name.empty())
        return {IDS_SOUND_NAME_EMPTY, 1213};
    // Names are compared byte by byte, so two that differ only in case count as different.
    for (const AudioFileRecord& r : list)
        if (CfgFieldText(r.FileName, sizeof r.FileName) == name)
            return {IDS_SOUND_NAME_TAKEN, 0};
    return {};
}

// Ids run from 0 to 15: with 0, 1 and 3 in use the result is 2, and with all sixteen in use it is
// -1. Records with other ids are passed over, as they would index outside the table.
int CfgLowestFreeSoundId(const std::vector<AudioFileRecord>& list) {
    bool taken[16] = {};
    for (const AudioFileRecord& r : list)
        if (r.FileID >= 0 && r.FileID < 16)
            taken[r.FileID] = true;
    for (int id = 0; id < 16; ++id)
        if (!taken[id])
            return id;
    return -1;
}

// Accepts both kinds of slash. A path without one is returned whole, and one that ends in a slash
// gives an empty name.
std::string CfgFileNameOfPath(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int CfgGroupPaneCount(int layout) {
    switch (layout) {
    case 1:
        return 4;
    case 2:
        return 9;
    case 3:
        return 6;
    case 4:
        return 16;
    case 7:
        return 8;
    case 8:
        return 13;
    default:
        return 1;
    }
}

// OLE dates count days from 1899-12-30; 1970-01-01 is day 25569.
constexpr int64_t kUnixEpochOleDay = 25569;

int64_t CfgWallSeconds(const SYSTEMTIME& t) {
    SYSTEMTIME day = t;
    // With the time of day cleared the date is a whole number of days, and the 0.5 added below
    // keeps a tiny rounding error from losing a day. 1970-01-02 01:00:00 is day 25570 and gives
    // 86400 + 3600 = 90000.
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    DATE date = 0;
    SystemTimeToVariantTime(&day, &date);
    return (static_cast<int64_t>(date + 0.5) - kUnixEpochOleDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 +
           t.wSecond;
}

SYSTEMTIME CfgWallTime(int64_t seconds) {
    int64_t days = seconds / 86400, rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a step back: -1 gives days 0 and
    // rest -1, corrected to day -1 and 86399, which is 1969-12-31 23:59:59.
    if (rest < 0)
        rest += 86400, --days;
    SYSTEMTIME t{};
    VariantTimeToSystemTime(static_cast<DATE>(days + kUnixEpochOleDay), &t);
    t.wHour = static_cast<WORD>(rest / 3600);
    t.wMinute = static_cast<WORD>(rest / 60 % 60);
    t.wSecond = static_cast<WORD>(rest % 60);
    t.wMilliseconds = 0;
    return t;
}

std::vector<LogDayRange> CfgCutDays(int64_t start, int64_t end) {
    constexpr int64_t kFirst = 424800000, kLast = 1939564800;
    std::vector<LogDayRange> days;
    // An empty or reversed span, or one that leaves the limits at either end, gives no ranges at
    // all; it is not trimmed.
    if (end <= start || start < kFirst || start > kLast || end < kFirst || end > kLast)
        return days;
    for (int64_t cur = start; cur < end;) {
        // Finds the last second of the day that contains cur. For 424800000 the day began 57600
        // seconds earlier, so it ends at 424828799 and the next range starts at 424828800.
        const int64_t dayEnd = cur - ((cur % 86400) + 86400) % 86400 + 86399;
        if (dayEnd <= end) {
            days.push_back({cur, dayEnd});
            cur = dayEnd + 1;
        } else {
            days.push_back({cur, end});
            cur = end;
        }
    }
    return days;
}

std::string CfgLogContent(const std::string& subTypeText, LONG subType, LONG deviceId,
                          const std::function<std::string(int kind, int index)>& name) {
    int kind = LOG_SOURCE_CAMERA, limit = 64;
    // Subtypes 1 and 2 refer to inputs and outputs, with 96 places; the others refer to cameras,
    // with 64. Device 70 is therefore named for subtype 1 but not for subtype 3.
    if (subType == 1 || subType == 2)
        kind = subType == 1 ? LOG_SOURCE_INPUT : LOG_SOURCE_OUTPUT, limit = 96;
    // An empty name function is caught here as well, since calling it would throw.
    if (deviceId < 0 || deviceId >= limit || !name)
        return subTypeText;
    return subTypeText + "( " + name(kind, static_cast<int>(deviceId)) + " )";
}
