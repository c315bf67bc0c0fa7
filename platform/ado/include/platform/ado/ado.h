// The database access shapes the program uses: a connection with open, execute, close and
// transactions; recordsets read forward with an end test, move next and column values by name or
// by position; variant values; COM-style errors that carry a description. The store underneath is
// an encrypted SQLite file keyed with the database password.
//
// Text inside the program is GBK; the store keeps UTF-8. Conversion happens here, in both
// directions, so callers only ever see GBK.
//
// Statements never carry outside text: every value is bound through a parameter list.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ado {

// Variant types, numbered as the COM variant types they stand for.
enum VarType : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UI1 = 17,
    VT_I8 = 20,
};

// A column value or a statement parameter. Integers are kept at 64 bits; the reader narrows them
// to the width of its field. Text is GBK.
class _variant_t {
public:
    _variant_t() = default;
    _variant_t(int32_t v) : vt(VT_I4), m_int(v) {}
    _variant_t(uint32_t v) : vt(VT_I4), m_int(int32_t(v)) {} // stored with its 32 bits, as signed
    _variant_t(int64_t v) : vt(VT_I8), m_int(v) {}
    _variant_t(double v) : vt(VT_R8), m_real(v) {}
    _variant_t(const char* gbk) : vt(VT_BSTR), m_text(gbk ? gbk : "") {}
    _variant_t(std::string gbk) : vt(VT_BSTR), m_text(std::move(gbk)) {}
    _variant_t(std::string_view gbk) : vt(VT_BSTR), m_text(gbk) {}

    static _variant_t Null() {
        _variant_t v;
        v.vt = VT_NULL;
        return v;
    }

    VarType vt = VT_EMPTY;

    bool IsNull() const { return vt == VT_EMPTY || vt == VT_NULL; }
    // Numeric value; text is parsed as a decimal number, null is 0.
    int64_t AsInt64() const;
    uint64_t AsUInt64() const; // text holding an unsigned 64-bit decimal keeps all 64 bits
    int32_t AsLong() const { return int32_t(AsInt64()); }
    double AsDouble() const;
    // Text value (GBK); numbers are formatted in decimal, null is "".
    std::string AsText() const;

    operator int32_t() const { return AsLong(); }
    operator uint32_t() const { return uint32_t(AsInt64()); }
    operator int16_t() const { return int16_t(AsInt64()); }
    operator uint16_t() const { return uint16_t(AsInt64()); }
    operator uint8_t() const { return uint8_t(AsInt64()); }
    operator int64_t() const { return AsInt64(); }
    operator std::string() const { return AsText(); }

    // Copies the text into a character array, cut to size - 1 bytes, always terminated.
    void CopyTo(char* dest, size_t size) const;
    template <size_t N> void CopyTo(char (&dest)[N]) const { CopyTo(dest, N); }

private:
    int64_t m_int = 0;
    double m_real = 0;
    std::string m_text;
};

using Params = std::vector<_variant_t>;

// The error a failing call throws. Error() is an HRESULT-like code, Description() a readable text
// (the store's message).
class _com_error {
public:
    _com_error(int32_t hr, std::string description) : m_hr(hr), m_description(std::move(description)) {}
    int32_t Error() const { return m_hr; }
    const std::string& Description() const { return m_description; }
    const char* ErrorMessage() const { return m_description.c_str(); }

private:
    int32_t m_hr;
    std::string m_description;
};

// Error codes (HRESULT-shaped, negative).
constexpr int32_t E_ADO_OPEN = int32_t(0x80004005);   // cannot open: missing file, wrong key
constexpr int32_t E_ADO_SQL = int32_t(0x80040E14);    // statement failed
constexpr int32_t E_ADO_CLOSED = int32_t(0x800A0E78); // operation on a closed object
constexpr int32_t E_ADO_FIELD = int32_t(0x800A0CC1);  // no such column
constexpr int32_t E_ADO_BUSY = int32_t(0x80040E31);   // store locked beyond the busy time

class Connection;

// A prepared statement, kept by its connection for reuse while no result holds it.
struct PreparedStatement {
    explicit PreparedStatement(sqlite3_stmt* s) : stmt(s) {}
    ~PreparedStatement();
    sqlite3_stmt* stmt;
    bool busy = false;
};
using PreparedPtr = std::shared_ptr<PreparedStatement>;

// A forward-only result. Created by Connection::Execute on a select; holds the statement until
// Close or destruction.
class Recordset {
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool IsEOF() const { return m_eof; }
    void MoveNext();
    // Column value of the current row by name (case-insensitive) or by position from 0.
    _variant_t GetCollect(std::string_view name) const;
    _variant_t GetCollect(int index) const;
    long GetFieldCount() const;
    void Close();

private:
    friend class Connection;
    Recordset(PreparedPtr prepared, std::string sql);
    void Step();
    int IndexOf(std::string_view name) const;

    PreparedPtr m_prepared;
    sqlite3_stmt* m_stmt;
    std::string m_sql;
    bool m_eof = true;
};

using RecordsetPtr = std::unique_ptr<Recordset>;

// One open database. Not thread-safe: one borrower at a time (the pool's rule).
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file with the key. Fails (throws) when the file is missing and create is false, or
    // when the key does not open it.
    void Open(const std::string& path, const std::string& key, bool create = false);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Runs one statement with its parameters ('?' placeholders, in order). Returns the result set
    // for a statement that yields rows, else null; *affected receives the changed row count.
    RecordsetPtr Execute(const std::string& sql, const Params& params = {}, long* affected = nullptr);
    // Runs statements without parameters, separated by semicolons (schema scripts).
    void ExecuteScript(const std::string& sql);

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans(); // never throws
    bool InTransaction() const;

    // Row key given to the last insert on this connection.
    int64_t LastInsertId() const;

private:
    [[noreturn]] void Fail(int32_t hr, const std::string& what) const;
    // A statement ready to bind: the cached one when it is free, else a fresh one.
    PreparedPtr Prepare(const std::string& sql);
    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, PreparedPtr> m_cache;
};

// True when the first 16 bytes of the file are the plain SQLite header (that is, not encrypted).
bool FileHasPlainHeader(const std::string& path);

} // namespace ado
