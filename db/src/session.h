// One table operation's borrowed connection, and the two shapes every operation takes: a load
// that logs an error and answers -1, a save that runs in one transaction and answers failure
// honestly after rolling back.
#pragma once

#include "db/pool.h"

#include <cstring>
#include <string>

class DbSession {
public:
    DbSession() : m_entry(DbPool::Acquire()) {}
    ~DbSession() {
        if (m_entry) {
            m_entry->connection->Conn().RollbackTrans(); // no-op unless an error left one open
            DbPool::Release(m_entry);
        }
    }
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    bool ok() const { return m_entry != nullptr; }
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
    template <class Body> bool Transact(const char* op, Body&& body) {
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
