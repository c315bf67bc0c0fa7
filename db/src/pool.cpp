/*
 * Opens and shares a fixed set of connections to one SQLite database, with helpers for settings,
 * logging, variant text and file times. DbPool::Open has to succeed before a connection can be
 * borrowed: it drops what the pool held, opens each slot and checks the file through the first. A
 * caller then takes an entry with Acquire, works on its connection and gives it back with Release.
 * The path, the last error and the entries live in the one pool behind Instance, and an entry's
 * busy mark decides whether it can be handed out. Errors thrown as ado::_com_error end here as log
 * lines and return values.
 */
#include "db/pool.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// ---- settings and log -------------------------------------------------------------------------

std::string DbSetting(const char* name, const char* defaultValue) {
    std::string env = std::string("TAVO_") + name;
    if (const char* value = getenv(env.c_str())) {
        return value;
    }
    std::string text;
    const std::string path = win32::ProgramFolder() + "/tavo.settings";
    // Sharing for write lets the file be read while another program has it open for writing. A
    // file that cannot be opened leaves the text empty, which leads to the default.
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char piece[4096];
        DWORD got = 0;
        while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) {
            text.append(piece, got);
        }
        CloseHandle(file);
    }
    const std::string prefix = std::string(name) + "=";
    // The first line that starts with the prefix wins. The match is exact, without trimming and
    // with case: for "Depth", the line "Depth=4\r\n" gives "4", while " Depth=4" or "depth=4" is
    // passed over. A last line without a newline is read as well.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line.substr(prefix.size());
        }
    }
    return defaultValue;
}

std::string DbPassword() {
    return DbSetting("DatabasePassword", "VELK527846");
}
std::string DbAdminPassword() {
    return DbSetting("AdminPassword", "80613");
}

// Atomic, so the sink can be exchanged while other threads are logging.
static std::atomic<DbLogSink> g_logSink{nullptr};

void DbSetLogSink(DbLogSink sink) {
    g_logSink.store(sink);
}

// Text beyond 1023 characters is cut. The line lives on this stack frame, so a sink that wants to
// keep it must copy it before returning.
void DbLog(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Loaded once, so that the pointer tested is the pointer called even if the sink is changed in
    // between.
    if (DbLogSink sink = g_logSink.load()) {
        sink(line);
    } else {
        fprintf(stderr, "%s\n", line);
    }
}

// ---- connections ------------------------------------------------------------------------------

bool DbConnectionBase::CreateConnection() {
    for (auto& rs : m_recordsets) {
        rs.reset();
    }
    return true;
}

bool DbConnectionBase::CloseConnection() {
    // The recordsets were made by this connection, so they are let go before it closes.
    for (auto& rs : m_recordsets) {
        rs.reset();
    }
    m_connection.Close();
    return true;
}

bool DbConnection::Connect() {
    if (!CreateConnection()) {
        return false;
    }
    return Open(DbPool::DatabasePath());
}

bool DbConnection::Open(const std::string& path) {
    try {
        m_connection.Open(path, DbPassword());
        return true;
    } catch (const ado::_com_error& e) {
        DbLog("DbConnection::Open failed: %s", e.ErrorMessage());
        return false;
    }
}

bool DbConnection::Close() {
    return CloseConnection();
}

// Gives the number of rows affected. A failure also gives 0, so only the log tells it apart from a
// statement that matched no row.
long DbConnection::Execute(const std::string& sql, const ado::Params& params) {
    try {
        long affected = 0;
        m_connection.Execute(sql, params, &affected);
        return affected;
    } catch (const ado::_com_error& e) {
        DbLog("DbConnection::Execute failed: %s", e.ErrorMessage());
        return 0;
    }
}

// Runs a select and keeps its recordset in one of ten slots, 0 to 9. The slot's old recordset is
// dropped first, so after a failure the slot is empty instead of holding stale rows. True means
// there is a recordset, not that it has rows.
bool DbConnection::Query(const std::string& sql, int slot, const ado::Params& params) {
    if (slot < 0 || slot >= 10) {
        return false;
    }
    m_recordsets[slot].reset();
    try {
        m_recordsets[slot] = m_connection.Execute(sql, params);
        return m_recordsets[slot] != nullptr;
    } catch (const ado::_com_error& e) {
        DbLog("DbConnection::Query failed: %s", e.ErrorMessage());
        return false;
    }
}

// ---- pool -------------------------------------------------------------------------------------

DbPool::DbPool() {
    InitializeCriticalSection(&m_lock);
}

DbPool::~DbPool() {
    for (auto& entry : m_entries) {
        delete entry.connection;
        entry.connection = nullptr;
    }
    DeleteCriticalSection(&m_lock);
}

DbPool& DbPool::Instance() {
    static DbPool pool;
    return pool;
}

const std::string& DbPool::DatabasePath() {
    return Instance().m_path;
}
// The text is set when Open fails and cleared when it succeeds. The reference is to the pool's own
// string, which a later Open changes.
const std::string& DbPool::LastError() {
    return Instance().m_lastError;
}

int DbInitCom(const std::string& path) {
    DbPool::Instance().m_path = path;
    return 1;
}

namespace {

// The tables the schema creates, in lower case.
std::vector<std::string> SchemaTables() {
    std::vector<std::string> tables;
    const std::string text = DbSchemaText();
    const std::string key = "create table ";
    // A table is found only where the schema text has "create table " in lower case with single
    // spaces and the name right after it; the name ends at the first character that is not a
    // letter, digit or underscore.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) {
        size_t end = at + key.size();
        std::string name;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            name += char(std::tolower(static_cast<unsigned char>(text[end++])));
        if (!name.empty())
            tables.push_back(name);
    }
    return tables;
}

// Empty when the database holds every table of the schema and reads whole, else why it does not: an
// empty file opens as a database without tables, and a damaged one may open and fail later.
std::string CheckSchema(ado::Connection& c) try {
    auto rs = c.Execute("pragma quick_check");
    const std::string check = rs && !rs->IsEOF() ? std::string(rs->GetCollect(0).AsText()) : "";
    if (check != "ok")
        return "the database is damaged (" + (check.empty() ? std::string("no answer") : check) + ")";
    rs.reset();
    std::vector<std::string> present;
    for (rs = c.Execute("select lower(name) from sqlite_master where type = 'table'"); rs && !rs->IsEOF();
         rs->MoveNext())
        present.push_back(std::string(rs->GetCollect(0).AsText()));
    std::string missing;
    int count = 0;
    for (const auto& t : SchemaTables()) {
        // Both sides are in lower case, so the spelling in the schema does not matter. All missing
        // tables are counted but only three are named: five missing give "lacks 5 of its tables
        // (a, b, c, ...)".
        if (std::find(present.begin(), present.end(), t) == present.end()) {
            if (count++ < 3)
                missing += (missing.empty() ? "" : ", ") + t;
        }
    }
    if (count == 0)
        return "";
    return "the database lacks " + std::to_string(count) + " of its tables (" + missing +
           (count > 3 ? ", ..." : "") + ")";
} catch (const ado::_com_error& e) {
    return "the database is damaged (" + e.Description() + ")";
}

// A database that cannot be written would lose every change and log row without a word: a
// setting written back unchanged shows whether writes reach the file.
std::string CheckWritable(ado::Connection& c) try {
    auto rs = c.Execute("pragma user_version");
    const long version = rs && !rs->IsEOF() ? rs->GetCollect(0).AsLong() : 0;
    rs.reset();
    c.Execute("pragma user_version = " + std::to_string(version));
    return "";
} catch (const ado::_com_error& e) {
    return "the database cannot be written (" + e.Description() + ")";
}

} // namespace

int DbPool::Open() {
    DbPool& pool = Instance();
    Shutdown();
    if (!DbInitCom(win32::ProgramFolder() + "/sys.mdb")) {
        return 0;
    }
    for (auto& entry : pool.m_entries) {
        entry.connection = new (std::nothrow) DbConnection;
        // TryAcquire passes over busy entries, so a marked connection is not lent out until the
        // whole pool has opened and been checked.
        entry.busy = 1;
        if (!entry.connection) {
            pool.m_lastError = "out of memory";
            Shutdown();
            return 0;
        }
    }
    // Deriving each connection's key is the costly part of opening it: the first connection is
    // opened and its schema checked here while the others are opened on threads of their own.
    const std::string password = DbPassword();
    // One element per slot: each opener writes only its own, so no lock is needed. The optional
    // keeps an error with an empty description apart from success.
    std::optional<std::string> errors[kSize];
    auto open = [&pool, &errors, &password](int i) {
        try {
            pool.m_entries[i].connection->Conn().Open(pool.m_path, password);
        } catch (const ado::_com_error& e) {
            errors[i] = e.Description();
        }
    };
    std::vector<std::thread> openers;
    for (int i = 1; i < kSize; ++i) {
        try {
            openers.emplace_back(open, i);
        } catch (const std::system_error&) {
            open(i); // no thread to be had: opened here
        }
    }
    open(0);
    // All slots open the same file, so checking it through one connection is enough.
    if (!errors[0]) {
        ado::Connection& first = pool.m_entries[0].connection->Conn();
        if (std::string why = CheckSchema(first); !why.empty()) {
            errors[0] = "\"" + pool.m_path + "\": " + why;
        } else if (std::string why = CheckWritable(first); !why.empty()) {
            errors[0] = "\"" + pool.m_path + "\": " + why;
        }
    }
    // The joins must come before the errors are read and before Shutdown deletes the connections.
    // The threads also use this function's locals by reference, so it cannot return while one
    // runs.
    for (std::thread& t : openers) {
        t.join();
    }
    // The first error in slot order is reported, whichever thread failed first. Shutdown leaves
    // m_lastError alone, so the text outlives the cleanup.
    for (const std::optional<std::string>& error : errors) {
        if (error) {
            pool.m_lastError = *error;
            DbLog("DbPool::Open: %s", error->c_str());
            Shutdown(); // no half-open pool: its operations would wait for a connection for ever
            return 0;
        }
    }
    for (auto& entry : pool.m_entries) {
        entry.busy = 0;
    }
    pool.m_lastError.clear();
    return 1;
}

// Deletes the connections whether or not they are busy, so no borrowed entry may still be in use.
// Calling it again, or on a pool never opened, does nothing, and the path is kept.
void DbPool::Shutdown() {
    DbPool& pool = Instance();
    EnterCriticalSection(&pool.m_lock);
    for (auto& entry : pool.m_entries) {
        delete entry.connection;
        entry.connection = nullptr;
        entry.busy = 0;
    }
    LeaveCriticalSection(&pool.m_lock);
}

DbPoolEntry* DbPool::TryAcquire() {
    DbPool& pool = Instance();
    DbPoolEntry* found = nullptr;
    // The lock makes the test and the marking one step, so two threads cannot both take the same
    // entry.
    EnterCriticalSection(&pool.m_lock);
    for (auto& entry : pool.m_entries) {
        if (entry.connection && entry.busy.load() == 0) {
            entry.busy = 1;
            found = &entry;
            break;
        }
    }
    LeaveCriticalSection(&pool.m_lock);
    return found;
}

// Waits without a time limit for a free entry. Looking at the first slot is enough to tell an
// unopened pool, since Open fills all slots and Shutdown empties all. A thread inside a
// transaction does not come here again through DbSession, which reuses the transaction's entry.
DbPoolEntry* DbPool::Acquire() {
    DbPoolEntry* entry = TryAcquire();
    if (entry) {
        return entry;
    }
    // A pool that was never opened has nothing to wait for.
    if (!Instance().m_entries[0].connection) {
        DbLog("DbPool::Acquire: the database is not open");
        return nullptr;
    }
    DbLog("DbPool::Acquire: all %d connections busy, waiting", kSize);
    DWORD waited = 0;
    while (!(entry = TryAcquire())) {
        Sleep(200);
        waited += 200;
        // With steps of 200 ms this logs on each 25th round.
        if (waited % 5000 == 0) {
            DbLog("DbPool::Acquire: still waiting after %u ms", waited);
        }
    }
    DbLog("DbPool::Acquire: connection %d free after %u ms", int(entry - Instance().m_entries), waited);
    return entry;
}

// Takes no lock, since the atomic store alone frees the entry. Nothing on the connection is reset,
// so an open transaction has to be ended first, as ~DbSession does. Null is accepted.
void DbPool::Release(DbPoolEntry* entry) {
    if (entry) {
        entry->busy.store(0);
    }
}

// ---- helpers ----------------------------------------------------------------------------------

int IsSafeSqlText(std::string& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t begin = 0;
    while (begin < text.size() && blank(text[begin])) {
        ++begin;
    }
    size_t end = text.size();
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    text = text.substr(begin, end - begin);
    return text.find_first_of("'%") == std::string::npos ? 1 : 0;
}

// COM's currency variant type. The store never hands one out; a caller's currency variant carries
// its value in ten-thousandths as the variant's integer, as COM's currency does.
constexpr int kVtCurrency = 6;

// A date variant's day count from 1899-12-30 and fraction of a day as "yyyy-mm-dd hh:mm:ss", to the
// nearest second. Before that day the fraction still counts forward from midnight (-1.25 is
// 1899-12-29 06:00). Dates outside the years 100 to 9999 have no text.
static std::string DateText(double date) {
    if (!(std::fabs(date) < 1e7)) // far outside, or not a number
        return {};
    int64_t day = int64_t(date); // towards zero
    int64_t second = std::llround(std::fabs(date - double(day)) * 86400.0);
    // Rounding can reach a full day: 1.999999 gives 86400 seconds and becomes day 2 at 00:00:00.
    // Adding a day is right before day 0 too, as the fraction counts forward there.
    if (second >= 86400) {
        ++day;
        second -= 86400;
    }
    // Civil date of a day count from 1970-01-01 (proleptic Gregorian).
    const int64_t z = day - 25569 + 719468;
    // Years are counted from 1 March in eras of 400 years, or 146097 days, which puts the leap day
    // last; the subtraction rounds negative days down. Day 45000 gives z 738899, era 5, doe 8414,
    // yoe 23, doy 14 and mp 0, which is 2023-03-15.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t dayOfMonth = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    const int64_t year = yoe + era * 400 + (month <= 2);
    if (year < 100 || year > 9999)
        return {};
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", int(year), int(month), int(dayOfMonth),
             int(second / 3600), int(second / 60 % 60), int(second % 60));
    return buf;
}

// A currency amount in ten-thousandths as the user's language writes money: its currency sign,
// thousands separated by commas, rounded half away from zero to two decimals. Chinese puts the minus
// after the sign ("￥-1,234.57"), other languages before it ("-$1,234.57").
static std::string CurrencyText(int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in int64_t.
    const uint64_t magnitude = negative ? 0 - uint64_t(tenThousandths) : uint64_t(tenThousandths);
    // For -12345650 the magnitude leaves 123456 and a remainder of 50, so it rounds to 123457
    // cents, "1,234.57". An amount that rounds to zero keeps its minus.
    const uint64_t cents = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    std::string whole = std::to_string(cents / 100);
    // Works from the right so earlier positions stay valid: "1234567" becomes "1234,567", then
    // "1,234,567".
    for (size_t at = whole.size(); at > 3; at -= 3)
        whole.insert(at - 3, ",");
    char fraction[8];
    snprintf(fraction, sizeof fraction, ".%02u", unsigned(cents % 100));
    const bool chinese = PRIMARYLANGID(GetUserDefaultLangID()) == LANG_CHINESE;
    const std::string sign = chinese ? "\xA3\xA4" : "$"; // GBK fullwidth yen sign
    const std::string minus = negative ? "-" : "";
    return (chinese ? sign + minus : minus + sign) + whole + fraction;
}

std::string VariantToText(const ado::_variant_t& value) {
    char buf[64];
    // Switches on an int because kVtCurrency is defined here, apart from the ado type constants.
    switch (int(value.vt)) {
    case ado::VT_DATE:
        return DateText(value.AsDouble());
    case kVtCurrency:
        return CurrencyText(value.AsInt64());
    case ado::VT_I2:
    case ado::VT_I4:
    case ado::VT_I8:
    case ado::VT_UI1:
        snprintf(buf, sizeof buf, "%" PRId64, value.AsInt64());
        return buf;
    case ado::VT_BOOL:
        // True is written as -1, the value COM uses for it.
        snprintf(buf, sizeof buf, "%d", value.AsInt64() ? -1 : 0);
        return buf;
    case ado::VT_R4:
    case ado::VT_R8:
        snprintf(buf, sizeof buf, "%f", value.AsDouble());
        return buf;
    case ado::VT_BSTR:
        return value.AsText();
    // Types not listed above give empty text.
    default:
        return {};
    }
}

// The Unix epoch as a FILETIME: 100 ns steps from 1601-01-01 to 1970-01-01.
static constexpr int64_t kFileTimeEpoch = 116444736000000000LL;

void TimeToFileTime(int64_t seconds, FILETIME* fileTime) {
    // Second 1 becomes 116444736010000000, which is then split into two 32-bit halves.
    uint64_t value = uint64_t(seconds * 10000000LL + kFileTimeEpoch);
    fileTime->dwLowDateTime = DWORD(value);
    fileTime->dwHighDateTime = DWORD(value >> 32);
}

int64_t FileTimeToTime(const FILETIME& fileTime) {
    int64_t value = int64_t(uint64_t(fileTime.dwHighDateTime) << 32 | fileTime.dwLowDateTime);
    // The division drops parts of a second towards zero, so half a second before 1970 gives 0, not
    // -1.
    return (value - kFileTimeEpoch) / 10000000LL;
}
