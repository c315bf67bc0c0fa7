// Results and arguments of the system-log queries.
#pragma once

#include "core/settings_records.h"

#include <vector>

struct LogNode {
    SysLogRecord Record;
    LogNode* pNext = nullptr;
};

// A singly linked list of log nodes; owns its nodes.
class LogNodeList {
public:
    LogNodeList() = default;
    ~LogNodeList() { Clear(); }
    LogNodeList(const LogNodeList&) = delete;
    LogNodeList& operator=(const LogNodeList&) = delete;

    // Appends a copy of the record at the tail: 1, or 0 when no node can be allocated.
    int AddNode(const SysLogRecord& record, LogNode** added = nullptr);
    void Clear();
    LogNode* Head() const { return m_head; }
    int Count() const { return m_count; }

private:
    LogNode* m_head = nullptr;
    LogNode* m_tail = nullptr;
    int m_count = 0;
};

struct LogQueryParam {
    LONG MajorType = -1;
    LONG SubType = -1;
    LONG DeviceID = -1;
    StoredOleTime Start;
    StoredOleTime End;
    LogNodeList* Result = nullptr;
    LONG UserIndex = -1;
    std::vector<RemoteLogEntry>* RemoteResult = nullptr; // set: the remote form
};

// Sub-type categories of the log query: code and the minor types they cover.
struct LogCategory {
    LONG Code;
    LONG Low;
    LONG High;
};
extern const LogCategory kLogCategories[9];
