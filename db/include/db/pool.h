// The pool of five connections to "sys.mdb", the connection class and the small helpers every
// table operation uses.
#pragma once

#include "platform/ado/ado.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <string>

// Settings that replace values once built into the program. Each is read from the environment
// (TAVO_<name>) or from "tavo.settings" in the program folder (lines "name=value"); the default
// applies when neither has it. One place, so that it can move to the registry stand-in.
std::string DbSetting(const char* name, const char* defaultValue);
std::string DbPassword();      // key of "sys.mdb"
std::string DbAdminPassword(); // password of the built-in administrator

// Where the developer log lines of this library go. Default: standard error. The application sets
// its text debug log here.
using DbLogSink = void (*)(const char* line);
void DbSetLogSink(DbLogSink sink);
void DbLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

class DbConnectionBase {
public:
    virtual ~DbConnectionBase() = default;
    virtual bool Connect() = 0;
    virtual bool Open(const std::string& path) = 0;
    virtual bool Close() = 0;
    // Runs a statement; the number of records affected, 0 after an error (logged).
    virtual long Execute(const std::string& sql, const ado::Params& params = {}) = 0;
    // Runs a select into recordset slot 0..9; false after an error (logged).
    virtual bool Query(const std::string& sql, int slot, const ado::Params& params = {}) = 0;

    bool CreateConnection();
    bool CloseConnection();

    ado::Connection& Conn() { return m_connection; }
    ado::Recordset* Slot(int slot) { return (slot >= 0 && slot < 10) ? m_recordsets[slot].get() : nullptr; }

protected:
    ado::Connection m_connection;
    ado::RecordsetPtr m_recordsets[10];
};

class DbConnection : public DbConnectionBase {
public:
    ~DbConnection() override { Close(); }
    bool Connect() override;
    bool Open(const std::string& path) override;
    bool Close() override;
    long Execute(const std::string& sql, const ado::Params& params = {}) override;
    bool Query(const std::string& sql, int slot, const ado::Params& params = {}) override;
};

struct DbPoolEntry {
    DbConnection* connection = nullptr;
    std::atomic<LONG> busy{0};
};

class DbPool {
public:
    static constexpr int kSize = 5;
    // Opens the five connections to "sys.mdb" in the program folder. 1 all open, 0 failed; the
    // reason is in LastError() and the log.
    static int Open();
    static DbPoolEntry* TryAcquire();
    // Waits in steps of 200 ms until an entry is free. The wait is logged when it begins, every
    // 5 s while it lasts, and when it ends.
    static DbPoolEntry* Acquire();
    static void Release(DbPoolEntry* entry);
    // Closes and deletes the connections (end of the process, tests).
    static void Shutdown();

    static const std::string& DatabasePath();
    static const std::string& LastError();

    static DbPool& Instance();

private:
    DbPool();
    ~DbPool();
    DbPoolEntry m_entries[kSize];
    CRITICAL_SECTION m_lock;
    std::string m_path;
    std::string m_lastError;
    friend int DbInitCom(const std::string& path);
};

// Keeps the database path in the pool. 1 ready.
int DbInitCom(const std::string& path);

// Trims blanks, tabs and line breaks at both ends in place; 0 when the text holds "'" or "%".
int IsSafeSqlText(std::string& text);

// Display text of a column value.
std::string VariantToText(const ado::_variant_t& value);

void TimeToFileTime(int64_t seconds, FILETIME* fileTime);
int64_t FileTimeToTime(const FILETIME& fileTime);

// DevChanID and AlarmID, the shared keys.
constexpr LONG DevChanID(int device, int channel) {
    return LONG((DWORD(channel) & 0xFFFF) << 16 | (DWORD(device) & 0xFFFF));
}
constexpr LONG AlarmID(int kind, int device, int channel) {
    return kind * 100000 + device * 100 + channel;
}

// Creates a fresh database at the path from the built-in schema, keyed with the password.
// Refuses to overwrite an existing file. Returns true on success; the reason is in *error otherwise.
[[nodiscard]] bool CreateDatabase(const std::string& path, const std::string& key, std::string* error);
const char* DbSchemaText();
