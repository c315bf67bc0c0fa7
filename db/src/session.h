// One table operation's borrowed connection, and the two shapes every operation takes: a load
// that logs an error and answers -1, a save that runs in one transaction and answers failure
// honestly after rolling back.
#pragma once

#include "db/database.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

// The transaction a thread has open through CNvrDatabase::Transaction: the operations the thread
// runs meanwhile use its connection and join it.
struct DbOpenTransaction {
    DbPoolEntry* entry = nullptr;
    bool failed = false; // a save failed or the body gave up: the transaction ends in a rollback
};
inline DbOpenTransaction*& DbThreadTransaction() {
    static thread_local DbOpenTransaction* open = nullptr;
    return open;
}

class DbSession {
public:
    DbSession() : m_joined(DbThreadTransaction()), m_entry(m_joined ? m_joined->entry : DbPool::Acquire()) {}
    ~DbSession() {
        if (m_entry && !m_joined) {
            m_entry->connection->Conn().RollbackTrans(); // no-op unless an error left one open
            DbPool::Release(m_entry);
        }
    }
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    bool ok() const { return m_entry != nullptr; }
    DbPoolEntry* entry() const { return m_entry; }
    ado::Connection& conn() { return m_entry->connection->Conn(); }

    long Exec(const std::string& sql, const ado::Params& params = {}) {
        long affected = 0;
        conn().Execute(sql, params, &affected);
        return affected;
    }
    ado::RecordsetPtr Select(const std::string& sql, const ado::Params& params = {}) {
        return conn().Execute(sql, params);
    }

    // Runs body inside a transaction. True when it committed; false after an error, with the
    // changes rolled back and the error logged under the operation's name.
    // Inside an open transaction the body joins it: a failure marks it failed, and once it has
    // failed no further save runs (the database may already have rolled it back).
    template <class Body> [[nodiscard]] bool Transact(const char* op, Body&& body) {
        if (m_joined) {
            if (m_joined->failed)
                return false;
            try {
                body();
                return true;
            } catch (const ado::_com_error& e) {
                m_joined->failed = true;
                DbLog("CNvrDatabase::%s failed, the transaction is rolled back: %s", op, e.ErrorMessage());
                return false;
            }
        }
        try {
            conn().BeginTrans();
            body();
            conn().CommitTrans();
            return true;
        } catch (const ado::_com_error& e) {
            conn().RollbackTrans();
            DbLog("CNvrDatabase::%s failed, nothing changed: %s", op, e.ErrorMessage());
            return false;
        }
    }

    // Runs a read; false after an error (logged).
    template <class Body> bool Read(const char* op, Body&& body) {
        try {
            body();
            return true;
        } catch (const ado::_com_error& e) {
            DbLog("CNvrDatabase::%s failed: %s", op, e.ErrorMessage());
            return false;
        }
    }

private:
    DbOpenTransaction* const m_joined;
    DbPoolEntry* m_entry;
};

// Copies a text column into a character array, cut to fit.
template <size_t N> inline void ReadText(const ado::Recordset& rs, const char* column, char (&dest)[N]) {
    rs.GetCollect(column).CopyTo(dest, N);
}

// A character array as a bound text (up to its terminating zero or its end).
template <size_t N> inline ado::_variant_t Text(const char (&src)[N]) {
    return ado::_variant_t(std::string(src, strnlen(src, N)));
}

// Segment packing shared by schedules and guard times: start hour, start minute, end hour, end
// minute from the high byte down.
inline LONG PackTime(BYTE startHour, BYTE startMin, BYTE endHour, BYTE endMin) {
    return LONG(DWORD(startHour) << 24 | DWORD(startMin) << 16 | DWORD(endHour) << 8 | DWORD(endMin));
}
inline void UnpackTime(DWORD value, BYTE& startHour, BYTE& startMin, BYTE& endHour, BYTE& endMin) {
    startHour = BYTE(value >> 24);
    startMin = BYTE(value >> 16);
    endHour = BYTE(value >> 8);
    endMin = BYTE(value);
}

// Holds the system-log lock for a scope.
struct LogLock {
    explicit LogLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~LogLock() { LeaveCriticalSection(&m_cs); }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
    CRITICAL_SECTION& m_cs;
};

// Column reader of the current row: r("Col") is the column's value as a 64-bit number, which the
// caller narrows to its field; r.at(i) by position; r.text("Col", array) copies a text, cut to fit.
struct Row {
    const ado::Recordset& rs;
    int64_t operator()(const char* column) const { return rs.GetCollect(column).AsInt64(); }
    int64_t at(int index) const { return rs.GetCollect(index).AsInt64(); }
    template <size_t N> void text(const char* column, char (&dest)[N]) const {
        rs.GetCollect(column).CopyTo(dest, N);
    }
};

// Placeholders of an insert: "?,?,?".
inline std::string Placeholders(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += i ? ",?" : "?";
    }
    return s;
}

// One table's columns and how each maps onto a field of the record R: the one description that
// both the load and the save of the table go by.
//   Num(name, get)         a number field; get(record) names it, e.g. FIELD(Main.StreamType). The
//                          column's value is narrowed to Stored first when given (Num<WORD>), then to
//                          the field's own type.
//   Text(name, get)        a character array, cut to fit when read
//   Custom(name, load, save) a column that packs or splits fields (a null load: another column's
//                          load fills the fields)
template <class R> class ColumnMap {
public:
    using Load = std::function<void(const Row&, R&)>;
    using Save = std::function<ado::_variant_t(const R&)>;

    template <class Stored = void, class Get> ColumnMap& Num(std::string name, Get get) {
        const std::string column = name;
        return Custom(
            std::move(name),
            [column, get](const Row& row, R& r) {
                auto& field = get(r);
                using Field = std::remove_reference_t<decltype(field)>;
                using As = std::conditional_t<std::is_void_v<Stored>, Field, Stored>;
                field = Field(As(row(column.c_str())));
            },
            [get](const R& r) { return ado::_variant_t(get(r)); });
    }
    template <class Get> ColumnMap& Text(std::string name, Get get) {
        const std::string column = name;
        return Custom(
            std::move(name), [column, get](const Row& row, R& r) { row.text(column.c_str(), get(r)); },
            [get](const R& r) { return ::Text(get(r)); });
    }
    ColumnMap& Custom(std::string name, Load load, Save save) {
        m_columns.push_back({std::move(name), std::move(load), std::move(save)});
        return *this;
    }
    // The same columns without the named ones (a save that leaves them as they are).
    ColumnMap Without(std::initializer_list<const char*> names) const {
        ColumnMap m;
        for (const auto& c : m_columns) {
            if (std::find(names.begin(), names.end(), c.name) == names.end()) {
                m.m_columns.push_back(c);
            }
        }
        return m;
    }

    void LoadRow(const Row& row, R& r) const {
        for (const auto& c : m_columns) {
            if (c.load) {
                c.load(row, r);
            }
        }
    }
    // The record's values in column order, after the given leading ones (the row's keys).
    ado::Params Values(const R& r, ado::Params leading = {}) const {
        for (const auto& c : m_columns) {
            leading.push_back(c.save(r));
        }
        return leading;
    }
    // "insert into table(<keys>,<columns>) values(?,...)"; keys is "" or a comma-separated list.
    std::string Insert(const char* table, const std::string& keys = "") const {
        const size_t count = keys.empty() ? 0 : size_t(std::count(keys.begin(), keys.end(), ',')) + 1;
        return std::string("insert into ") + table + "(" + keys + (keys.empty() ? "" : ",") + Names() +
               ") values(" + Placeholders(count + Size()) + ")";
    }
    // "a,b,c"
    std::string Names() const {
        std::string names;
        for (const auto& c : m_columns) {
            names += (names.empty() ? "" : ",") + c.name;
        }
        return names;
    }
    size_t Size() const { return m_columns.size(); }
    // "a = ?, b = ?"
    std::string Assignments() const {
        std::string sql;
        for (const auto& c : m_columns) {
            sql += (sql.empty() ? "" : ", ") + c.name + " = ?";
        }
        return sql;
    }
    // "update table set a = ?, b = ? where <where>": the values, then the where clause's.
    std::string Update(const char* table, const char* where) const {
        return std::string("update ") + table + " set " + Assignments() + " where " + where;
    }

private:
    struct Column {
        std::string name;
        Load load;
        Save save;
    };
    std::vector<Column> m_columns;
};

// The field a column maps onto, for ColumnMap::Num and ::Text: FIELD(Main.StreamType).
#define FIELD(path)                                                                                          \
    [](auto& r) -> auto& {                                                                                   \
        return r.path;                                                                                       \
    }

// Runs one or more statements as one transaction: 1 done, -1 no connection or failed.
template <class Body> [[nodiscard]] int DbWrite(const char* op, Body&& body) {
    DbSession s;
    if (!s.ok()) {
        return -1;
    }
    return s.Transact(op, [&] { body(s); }) ? 1 : -1;
}

// Runs a load: the body's result, or -1 without a connection or after an error (logged).
template <class Body> int DbLoad(const char* op, Body&& body) {
    DbSession s;
    if (!s.ok()) {
        return -1;
    }
    int result = -1;
    if (!s.Read(op, [&] { result = body(s); })) {
        return -1;
    }
    return result;
}

// Reads the first row of a keyed select into the record; -1 when there is none. A bad column
// leaves the record as it was.
template <class R>
inline int LoadFirstRow(DbSession& s, const ColumnMap<R>& map, const std::string& sql, const ado::Params& key,
                        R& record) {
    auto rs = s.Select(sql, key);
    if (rs->IsEOF()) {
        return -1;
    }
    R copy = record;
    map.LoadRow(Row{*rs}, copy);
    record = copy;
    return 1;
}

// Replaces the rows of a table with the given keys ("a,b"; "" for the whole table) with one row
// of the record.
template <class R>
inline void ReplaceRow(DbSession& s, const ColumnMap<R>& map, const char* table, const char* keys,
                       const ado::Params& key, const R& record) {
    std::string where;
    std::string names = keys;
    for (size_t at = 0; !names.empty() && at <= names.size();) {
        size_t comma = names.find(',', at);
        if (comma == std::string::npos) {
            comma = names.size();
        }
        where += (where.empty() ? "" : " and ") + names.substr(at, comma - at) + " = ?";
        at = comma + 1;
    }
    s.Exec(std::string("delete from ") + table + (where.empty() ? "" : " where " + where), key);
    s.Exec(map.Insert(table, keys), map.Values(record, key));
}

// Linkage rows of one alarm source, on the caller's connection and transaction.
void DeleteLinkageRows(DbSession& s, LONG alarmId);
void InsertLinkageRows(DbSession& s, LONG alarmId, const TrigParam& trig);
// Reads the linkage into trig; false when there is no Actions row.
bool ReadLinkageRows(DbSession& s, LONG alarmId, TrigParam& trig);
