/*
 * Runs SQL on an encrypted SQLite database through connection, result and value types.
 * Connection::Open must succeed first; Execute then takes a compiled statement from Prepare's
 * cache, binds the values and steps it once. A statement with result columns moves into a
 * Recordset, which keeps it marked busy until closed, while other statements return to the cache
 * at once. Text is GBK in the program and UTF-8 in the database, converted on binding and on
 * reading. Failures in opening, running and reading are thrown as _com_error.
 */
#include "platform/ado/ado.h"

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <sqlite3.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <unistd.h>

namespace ado {

// ---- _variant_t -------------------------------------------------------------------------------

int64_t _variant_t::AsInt64() const {
    // Text yields its leading number: "12abc" gives 12, and text that starts with no digits gives
    // 0.
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return 0;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        // The cast drops the fraction toward zero, so -2.7 becomes -2.
        return int64_t(m_real);
    case VT_BSTR: {
        const char* s = m_text.c_str();
        // Leading spaces go first, so that the sign test below sees the first real character.
        while (*s == ' ') {
            ++s;
        }
        if (*s == '-') {
            return strtoll(s, nullptr, 10);
        }
        // Parsed as unsigned to keep all 64 bits: "18446744073709551615" becomes -1 here, and a
        // cast to uint64_t brings the full value back. strtoll would stop at the signed maximum.
        return int64_t(strtoull(s, nullptr, 10));
    }
    default:
        return m_int;
    }
}

uint64_t _variant_t::AsUInt64() const {
    // Text with a leading minus goes through AsInt64 and wraps: "-1" gives the largest 64-bit
    // value.
    if (vt == VT_BSTR && !m_text.empty() && m_text[0] != '-') {
        return strtoull(m_text.c_str(), nullptr, 10);
    }
    return uint64_t(AsInt64());
}

double _variant_t::AsDouble() const {
    switch (vt) {
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        return m_real;
    case VT_BSTR:
        return strtod(m_text.c_str(), nullptr);
    default:
        // Empty and null values also come this way and give 0.
        return double(AsInt64());
    }
}

std::string _variant_t::AsText() const {
    char buf[64];
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return {};
    case VT_BSTR:
        return m_text;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        // Six decimals are written whatever the value: 1.5 becomes "1.500000".
        snprintf(buf, sizeof buf, "%f", m_real);
        return buf;
    default:
        snprintf(buf, sizeof buf, "%" PRId64, m_int);
        return buf;
    }
}

// Writes at most size - 1 bytes of the text plus a terminator: with size 4, "a'b%c" becomes "a'b".
// A size of 0 leaves dest untouched.
void _variant_t::CopyTo(char* dest, size_t size) const {
    if (size == 0) {
        return;
    }
    std::string text = AsText();
    size_t n = std::min(text.size(), size - 1);
    memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

// ---- Recordset --------------------------------------------------------------------------------

PreparedStatement::~PreparedStatement() {
    // Runs when the last shared owner, the cache or a result, lets go; finalizing a null statement
    // does nothing.
    sqlite3_finalize(stmt);
}

// Makes a used statement ready for its next use and gives it back to the cache.
static void Recycle(PreparedStatement& p) {
    // The reset ends the run and its read lock. After a failed step it leaves the error on the
    // connection, so Execute can still report it afterwards.
    sqlite3_reset(p.stmt);
    sqlite3_clear_bindings(p.stmt);
    p.busy = false;
}

// The statement pointer is read from m_prepared after the move, so m_prepared has to be declared
// before m_stmt. No row is fetched here; Execute calls Step for the first one.
Recordset::Recordset(PreparedPtr prepared, std::string sql)
    : m_prepared(std::move(prepared)), m_stmt(m_prepared->stmt), m_sql(std::move(sql)) {}

Recordset::~Recordset() {
    Close();
}

// May be called repeatedly: the statement is recycled the first time only. It is recycled before
// the reference is dropped, because that may finalize it.
void Recordset::Close() {
    if (m_prepared) {
        Recycle(*m_prepared);
        m_prepared.reset();
        m_stmt = nullptr;
    }
    m_eof = true;
}

void Recordset::Step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_eof = false;
        return;
    }
    // Set before the throw, so a result whose step failed has no current record.
    m_eof = true;
    if (rc != SQLITE_DONE) {
        std::string what = std::string(sqlite3_errmsg(sqlite3_db_handle(m_stmt))) + " (" + m_sql + ")";
        throw _com_error(rc == SQLITE_BUSY ? E_ADO_BUSY : E_ADO_SQL, what);
    }
}

void Recordset::MoveNext() {
    if (!m_stmt) {
        throw _com_error(E_ADO_CLOSED, "Recordset is closed");
    }
    // Stepping a finished SQLite statement would start the query again, so a move past the end
    // does nothing.
    if (!m_eof) {
        Step();
    }
}

long Recordset::GetFieldCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

// Needs an open statement. The first of several equally named columns wins. Lengths are compared
// first because the view need not end in a terminator.
int Recordset::IndexOf(std::string_view name) const {
    int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i) {
        const char* col = sqlite3_column_name(m_stmt, i);
        if (col && strlen(col) == name.size() && strncasecmp(col, name.data(), name.size()) == 0) {
            return i;
        }
    }
    return -1;
}

_variant_t Recordset::GetCollect(std::string_view name) const {
    // Checked before IndexOf, which uses the statement without testing it.
    if (!m_stmt || m_eof) {
        throw _com_error(E_ADO_CLOSED, "No current record");
    }
    int index = IndexOf(name);
    if (index < 0) {
        throw _com_error(E_ADO_FIELD, "Item cannot be found in the collection: " + std::string(name));
    }
    return GetCollect(index);
}

_variant_t Recordset::GetCollect(int index) const {
    if (!m_stmt || m_eof) {
        throw _com_error(E_ADO_CLOSED, "No current record");
    }
    // SQLite leaves reads outside the column range undefined, so the range is enforced here.
    if (index < 0 || index >= sqlite3_column_count(m_stmt)) {
        throw _com_error(E_ADO_FIELD, "Item cannot be found in the collection: #" + std::to_string(index));
    }
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return _variant_t(int64_t(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT:
        return _variant_t(sqlite3_column_double(m_stmt, index));
    case SQLITE_NULL:
        return _variant_t::Null();
    default: {
        // The text call comes before the byte count: it may convert the value to UTF-8, and the
        // count must be that of the converted form.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        int bytes = sqlite3_column_bytes(m_stmt, index);
        return _variant_t(win32::Utf8ToGbk(std::string_view(text ? text : "", size_t(bytes))));
    }
    }
}

// ---- Connection -------------------------------------------------------------------------------

Connection::~Connection() {
    Close();
}

// Leaves by throwing, and Prepare relies on that. Call it before another SQLite call on this
// connection can replace the error text.
void Connection::Fail(int32_t hr, const std::string& what) const {
    // The store's reason first: the statement after it may be long.
    std::string text = m_db ? std::string(sqlite3_errmsg(m_db)) + " - " + what : what;
    throw _com_error(hr, text);
}

void Connection::Open(const std::string& path, const std::string& key, bool create) {
    // An earlier connection is dropped first, and stays closed even if the new one fails.
    Close();
    // The program's path (drive letters, backslashes, GBK names) as the file system names it.
    const std::string native = win32::NativePath(path.c_str());
    if (native.empty()) {
        throw _com_error(E_ADO_OPEN, "Cannot open database \"" + path + "\": no such drive");
    }
    // NOMUTEX drops SQLite's own locking, so two threads must not use one connection at the same
    // time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (create) {
        // A new database holds passwords: only its owner may read it (its journal files take the
        // database's permissions).
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // O_EXCL fails when the file already exists, which is fine: it is left as it is. SQLite
        // treats the empty new file as a new database.
        if (fd >= 0) {
            ::close(fd);
        }
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(native.c_str(), &db, flags, nullptr);
    // SQLite usually hands back a handle even on failure. It carries the message and must be
    // closed after the message is copied.
    if (rc != SQLITE_OK) {
        std::string text =
            "Cannot open database \"" + path + "\": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        throw _com_error(E_ADO_OPEN, text);
    }
    m_db = db;
    // The key must be set before anything reads the file. This call does not test it; the schema
    // read below does.
    if (sqlite3_key(m_db, key.data(), int(key.size())) != SQLITE_OK) {
        std::string text = "Cannot key database \"" + path + "\"";
        Close();
        throw _com_error(E_ADO_OPEN, text);
    }
    // Tests derive the key with fewer rounds (TAVO_DB_KDF_ITER, set for every process of a test
    // run, so that all of them open what the others created); without it the store's default holds.
    if (const char* rounds = std::getenv("TAVO_DB_KDF_ITER"); rounds && std::atoi(rounds) > 0) {
        const std::string pragma = "pragma kdf_iter = " + std::to_string(std::atoi(rounds));
        if (sqlite3_exec(m_db, pragma.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::string text = "Cannot key database \"" + path + "\"";
            Close();
            throw _com_error(E_ADO_OPEN, text);
        }
    }
    // Set before the first access: connections opened at the same time wait for each other's locks
    // (the first reader of a new database sets up its log) instead of failing.
    sqlite3_busy_timeout(m_db, 10000);
    // Reading the schema is the first access that needs the key: a wrong key fails here.
    rc = sqlite3_exec(m_db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // Built before Close, which releases the handle that owns the error text.
        std::string text = "Not a valid password or database \"" + path + "\": " + sqlite3_errmsg(m_db);
        Close();
        throw _com_error(E_ADO_OPEN, text);
    }
    // With the write-ahead log, NORMAL keeps the file consistent across a crash and spares a disk
    // flush per transaction.
    sqlite3_exec(m_db, "pragma synchronous = normal", nullptr, nullptr, nullptr);
    // Declared references are not enforced. The setting belongs to the connection, not the file,
    // so each Open repeats it.
    sqlite3_exec(m_db, "pragma foreign_keys = off", nullptr, nullptr, nullptr);
}

void Connection::Close() {
    m_cache.clear(); // statements still held by open results close with them
    if (m_db) {
        // Unlike sqlite3_close, this accepts statements still held by a live Recordset and frees
        // the handle once the last one is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

static void Bind(sqlite3_stmt* stmt, int index, const _variant_t& value) {
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        sqlite3_bind_null(stmt, index);
        break;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        sqlite3_bind_double(stmt, index, value.AsDouble());
        break;
    case VT_BSTR: {
        std::string utf8 = win32::GbkToUtf8(value.AsText());
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when this case ends.
        sqlite3_bind_text(stmt, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_int64(stmt, index, value.AsInt64());
        break;
    }
}

// A query returns a Recordset already on its first row, or at the end if there are none. Empty
// statements and those without result columns return null.
RecordsetPtr Connection::Execute(const std::string& sql, const Params& params, long* affected) {
    if (affected) {
        *affected = 0;
    }
    if (!m_db) {
        throw _com_error(E_ADO_CLOSED, "Connection is closed");
    }
    PreparedPtr prepared = Prepare(sql);
    if (!prepared) { // empty statement
        return nullptr;
    }
    sqlite3_stmt* stmt = prepared->stmt;
    // SQLite would treat an unbound parameter as null, so a wrong count is refused before the
    // statement runs.
    if (int(params.size()) != sqlite3_bind_parameter_count(stmt)) {
        Recycle(*prepared);
        throw _com_error(E_ADO_SQL, "Parameter count does not match \"" + sql + "\"");
    }
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, the vector from 0.
        Bind(stmt, int(i + 1), params[i]);
    }
    if (sqlite3_column_count(stmt) > 0) {
        // The statement now belongs to the result; prepared is empty from here on.
        RecordsetPtr rs(new Recordset(std::move(prepared), sql));
        rs->Step();
        return rs;
    }
    int rc = sqlite3_step(stmt);
    // Recycled before the check, so a failed statement is free for its next use too.
    Recycle(*prepared);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        Fail(rc == SQLITE_BUSY ? E_ADO_BUSY : E_ADO_SQL, "Statement failed \"" + sql + "\"");
    }
    // SQLite counts the rows of the latest insert, update or delete, so the number has meaning
    // after those only.
    if (affected) {
        *affected = long(sqlite3_changes(m_db));
    }
    return nullptr;
}

// Hands out a statement marked busy; the caller must recycle it or give it to a Recordset. The
// cache key is the exact SQL text.
PreparedPtr Connection::Prepare(const std::string& sql) {
    auto found = m_cache.find(sql);
    // When the same SQL is still being read by an open result, a second statement is compiled and
    // kept out of the cache.
    if (found != m_cache.end() && !found->second->busy) {
        found->second->busy = true;
        return found->second;
    }
    sqlite3_stmt* stmt = nullptr;
    // With no tail pointer passed, only the first statement in the text is compiled.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        Fail(E_ADO_SQL, "Cannot prepare \"" + sql + "\"");
    }
    if (!stmt) {
        return nullptr;
    }
    auto prepared = std::make_shared<PreparedStatement>(stmt);
    prepared->busy = true;
    if (found == m_cache.end()) {
        if (m_cache.size() >= 256) { // bounded: forget the free ones
            // Busy entries stay, so the cache can pass 256: with 256 entries of which 3 are busy,
            // 3 remain and the new one makes 4.
            for (auto it = m_cache.begin(); it != m_cache.end();) {
                it = it->second->busy ? std::next(it) : m_cache.erase(it);
            }
        }
        m_cache.emplace(sql, prepared);
    }
    return prepared;
}

// Runs several statements in turn, without parameters or rows. It stops at the first failure, and
// earlier statements keep their effect unless a transaction surrounds them.
void Connection::ExecuteScript(const std::string& sql) {
    if (!m_db) {
        throw _com_error(E_ADO_CLOSED, "Connection is closed");
    }
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite allocated the message, so it is copied before being freed.
        std::string text = message ? message : "script failed";
        sqlite3_free(message);
        throw _com_error(E_ADO_SQL, text);
    }
}

// Immediate: the write lock is taken at the start, so two savers never deadlock on an upgrade.
void Connection::BeginTrans() {
    Execute("begin immediate");
}
void Connection::CommitTrans() {
    Execute("commit");
}

void Connection::RollbackTrans() {
    // Autocommit is off only inside a transaction. SQLite may have rolled back by itself after an
    // error, and then nothing is left to undo. It does not throw, which suits cleanup.
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
    }
}

bool Connection::InTransaction() const {
    return m_db && !sqlite3_get_autocommit(m_db);
}

int64_t Connection::LastInsertId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

// False also covers a file that is missing, unreadable or shorter than 16 bytes, so it does not
// prove encryption.
bool FileHasPlainHeader(const std::string& path) {
    FILE* f = fopen(win32::NativePath(path.c_str()).c_str(), "rb");
    if (!f) {
        return false;
    }
    char header[16] = {};
    size_t n = fread(header, 1, sizeof header, f);
    fclose(f);
    // The signature is 15 characters and a zero byte, hence the fixed length of 16.
    return n == sizeof header && memcmp(header, "SQLite format 3\0", 16) == 0;
}

} // namespace ado
