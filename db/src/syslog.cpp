// The system log: writers with row reuse, ageing, deletion marks and the two queries.
#include "db/log_query.h"
#include "session.h"

using ado::Params;

// Every field is zero-padded and the largest unit comes first, so for four-digit years comparing
// two texts as strings gives the same order as comparing the times. March 5 at 7:08:09 becomes
// "2024-03-05 07:08:09", which sorts before "2024-03-05 10:00:00".
std::string LogTimeText(const StoredOleTime& time) {
    SYSTEMTIME t = OleDateToSystemTime(time.GetDate());
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond);
    return buf;
}

// Reverses LogTimeText. The date is required and the clock part is optional: "2024-03-05" converts
// three fields and gives midnight, because the time variables start at zero. Text with fewer than
// three readable numbers returns a value whose status is OleTimeInvalid, so callers must check
// m_status before using the date.
StoredOleTime LogTimeFromText(const std::string& text) {
    SYSTEMTIME t = {};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    StoredOleTime result;
    if (sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3) {
        result.m_status = OleTimeInvalid;
        return result;
    }
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    return MakeStoredOleTime(t);
}

namespace {

// Unsigned 64-bit values are bound as decimal text, which can hold the full unsigned range.
// ReadLog gets them back through AsUInt64.
std::string U64(ULONGLONG v) {
    return std::to_string(v);
}

// The sixteen names must stay in the same order as the values in LogValues, and their number must
// match the placeholder count in InsertLog. OverwriteLog repeats the same order in its own
// statement, so a new column has to be added in all of these places.
const char* const kLogColumns =
    "IPAdress,Operator,LogTime,RemoteFlag,DeviceID,CameraID,AlarmInID,AlarmOutID,"
    "MajorLogType,SubLogType,CompoundAlarmFlag,CompoundID,PresetNum,PresetName,ReuseFlag,"
    "LinkRecCamera";

// Builds the parameters shared by insert and overwrite, in kLogColumns order. The literal 0 near
// the end is ReuseFlag, so a row written by either path counts as live and is visible to the
// queries.
Params LogValues(const SysLogRecord& r) {
    return {Text(r.IPAdress),    Text(r.Operator),    LogTimeText(r.LogTime),
            r.RemoteFlag,        r.DeviceID,          r.CameraID,
            r.AlarmInID,         r.AlarmOutID,        r.MajorLogType,
            r.SubLogType,        r.CompoundAlarmFlag, U64(r.CompoundID),
            r.PresetNum,         Text(r.PresetName),  0,
            U64(r.LinkRecCamera)};
}

void InsertLog(DbSession& s, const SysLogRecord& r) {
    static const std::string sql =
        std::string("insert into SystemLog(") + kLogColumns + ") values(" + Placeholders(16) + ")";
    s.Exec(sql, LogValues(r));
}

// Replaces every column of a reusable row except its key. ReuseFlag becomes 0 through LogValues,
// so the row is not picked a second time. The row keeps its old lsh, which means lsh does not
// follow time and the queries have to sort by LogTime first.
void OverwriteLog(DbSession& s, LONG lsh, const SysLogRecord& r) {
    Params p = LogValues(r);
    // The key goes in last because its placeholder is in the where clause, after the sixteen
    // assignments.
    p.emplace_back(lsh);
    s.Exec("update SystemLog set IPAdress = ?, Operator = ?, LogTime = ?, RemoteFlag = ?, DeviceID = ?, "
           "CameraID = ?, "
           "AlarmInID = ?, AlarmOutID = ?, MajorLogType = ?, SubLogType = ?, CompoundAlarmFlag = ?, "
           "CompoundID = ?, "
           "PresetNum = ?, PresetName = ?, ReuseFlag = ?, LinkRecCamera = ? where lsh = ?",
           p);
}

// Fills a record from the row the recordset currently stands on. CompoundID and LinkRecCamera
// bypass the LONG conversion used for the other numbers, since it would cut them to 32 bits.
void ReadLog(const Row& r, SysLogRecord& rec) {
    rec.id = LONG(r("lsh"));
    r.text("IPAdress", rec.IPAdress);
    r.text("Operator", rec.Operator);
    rec.LogTime = LogTimeFromText(r.rs.GetCollect("LogTime").AsText());
    rec.RemoteFlag = LONG(r("RemoteFlag"));
    rec.DeviceID = LONG(r("DeviceID"));
    rec.CameraID = LONG(r("CameraID"));
    rec.AlarmInID = LONG(r("AlarmInID"));
    rec.MajorLogType = LONG(r("MajorLogType"));
    rec.SubLogType = LONG(r("SubLogType"));
    rec.CompoundAlarmFlag = LONG(r("CompoundAlarmFlag"));
    rec.CompoundID = r.rs.GetCollect("CompoundID").AsUInt64();
    rec.PresetNum = LONG(r("PresetNum"));
    r.text("PresetName", rec.PresetName);
    rec.LinkRecCamera = r.rs.GetCollect("LinkRecCamera").AsUInt64();
}

} // namespace

// Prefers overwriting a row marked for reuse to growing the table. The log lock is held from the
// search to the write, so another writer taking the same lock cannot choose the same row in
// between. Answers 1 when the transaction succeeded, otherwise 0.
int CNvrDatabase::WriteSysLog(SysLogRecord record) {
    LogLock lock(m_logLock);
    DbSession s;
    if (!s.ok()) {
        return 0;
    }
    const bool written = s.Transact("WriteSysLog", [&] {
        auto rs = s.Select("select lsh from SystemLog where ReuseFlag <> 0 limit 1");
        LONG reuse = rs->IsEOF() ? -1 : rs->GetCollect(0).AsLong();
        // Releases the recordset before the same table is changed through the same session.
        rs.reset();
        if (reuse == -1) {
            InsertLog(s, record);
        } else {
            OverwriteLog(s, reuse, record);
        }
    });
    return written ? 1 : 0;
}

int CNvrDatabase::WriteSysLogBatch(SysLogRecord* records, int count) {
    // Takes ownership before the first possible return, so the array is freed on every path,
    // failures included. It must come from new[], and the caller must not touch it after the call.
    std::unique_ptr<SysLogRecord[]> owned(records);
    LogLock lock(m_logLock);
    DbSession s;
    // A null array or a count of zero or less is answered as success, because there is nothing to
    // lose. The check comes before the session test so that an empty batch does not report a
    // database failure.
    if (!records || count <= 0) {
        return 1;
    }
    if (!s.ok()) {
        return 0;
    }
    // One transaction for the batch; an entry whose statement fails is lost alone, as before. A batch
    // whose transaction fails answers 0, so that the log queue tries it once more.
    const bool written = s.Transact("WriteSysLogBatch", [&] {
        // The reusable keys are gathered before any entry is written, so the search has ended by
        // the time its rows are changed. At most 100 are taken for one batch.
        std::vector<LONG> free;
        for (auto rs = s.Select("select lsh from SystemLog where ReuseFlag <> 0 limit 100"); !rs->IsEOF();
             rs->MoveNext()) {
            free.push_back(rs->GetCollect(0).AsLong());
        }
        // The first entries overwrite and the others are inserted. With 120 entries and 30 free
        // rows, entries 0 to 29 reuse rows and 30 to 119 become new ones.
        int reused = std::min<int>(count, int(free.size()));
        for (int i = 0; i < count; ++i) {
            // Catching inside the loop keeps a database error from leaving the lambda, so Transact
            // does not see it and the remaining entries still get their turn.
            try {
                if (i < reused) {
                    OverwriteLog(s, free[i], records[i]);
                } else {
                    InsertLog(s, records[i]);
                }
            } catch (const ado::_com_error& e) {
                DbLog("CNvrDatabase::WriteSysLogBatch: entry %d lost: %s", i, e.ErrorMessage());
            }
        }
    });
    return written ? 1 : 0;
}

// ---- queries ----------------------------------------------------------------------------------

const LogCategory kLogCategories[9] = {
    {768, 65, 81},   {769, 369, 533}, {770, 333, 361}, {771, 771, 771}, {772, 560, 578},
    {773, 581, 581}, {774, 608, 612}, {775, 624, 628}, {776, 112, 129},
};

// Appends a copy of the record in constant time through m_tail; in an empty list m_tail is null
// and the node becomes the head. Answers 0 with the list unchanged when memory runs out. The
// pointer returned through added still belongs to the list and dangles after Clear.
int LogNodeList::AddNode(const SysLogRecord& record, LogNode** added) {
    LogNode* node = new (std::nothrow) LogNode;
    if (!node) {
        return 0;
    }
    node->Record = record;
    (m_tail ? m_tail->pNext : m_head) = node;
    m_tail = node;
    ++m_count;
    if (added) {
        *added = node;
    }
    return 1;
}

void LogNodeList::Clear() {
    while (m_head) {
        LogNode* next = m_head->pNext;
        delete m_head;
        m_head = next;
    }
    // The tail must be reset together with the head, or the next AddNode would link its node
    // behind a deleted one.
    m_tail = nullptr;
    m_count = 0;
}

// Null tells QueryLog that the code is an ordinary sub type and not a group that stands for a
// range of them.
static const LogCategory* FindCategory(LONG code) {
    for (const auto& c : kLogCategories) {
        if (c.Code == code) {
            return &c;
        }
    }
    return nullptr;
}

// Wall-clock seconds since 1970 of a stored date-time, the date-time taken as UTC.
static DWORD WallClockSeconds(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3) {
        return 0;
    }
    // Days from the civil date (proleptic Gregorian).
    y -= mo <= 2;
    // January and February have been moved to the end of the preceding year, so a leap day is the
    // last day of its year. For 2024-03-01 the era is 5, yoe 24, doy 0 and doe 8766, which gives 5
    // * 146097 + 8766 - 719468 = 19783 days, or 1709251200 seconds.
    int era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    unsigned doy = unsigned((153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = int64_t(era) * 146097 + int64_t(doe) - 719468;
    return DWORD(days * 86400 + h * 3600 + mi * 60 + s);
}

// A non-null RemoteResult selects the remote form: some types are translated, and entries go into
// that vector. Otherwise full records go into Result. Finding no rows still counts as success; a
// user index without a name lookup, or a session that is not ok, answers 0.
int CNvrDatabase::QueryLog(LogQueryParam param) {
    LogLock lock(m_logLock);
    std::string where = "ReuseFlag = 0";
    Params p;
    const bool remote = param.RemoteResult != nullptr;
    std::string user;
    if (param.UserIndex != -1) {
        if (!m_userNameByIndex) {
            return 0;
        }
        user = m_userNameByIndex(param.UserIndex);
    }
    // Adds a condition and its values together, so the placeholders and the parameters stay in the
    // same order whichever branch runs.
    auto add = [&](const char* clause, std::initializer_list<ado::_variant_t> values) {
        where += " and ";
        where += clause;
        p.insert(p.end(), values);
    };
    const LogCategory* category = FindCategory(param.SubType);
    // The first matching branch wins, so the special remote cases have to stand before the general
    // ones.
    if (param.SubType == -1 && param.MajorType == -1) {
        // every type
    } else if (param.SubType == -1 && param.UserIndex == -1 && remote && param.MajorType == 1) {
        // Remote callers see stored type 1/7 as 2/33. A remote search for major type 1 therefore
        // stops at sub type 6, and the one for major type 2 also asks for sub type 7.
        add("MajorLogType = ? and SubLogType <= ?", {1, 6});
    } else if (param.SubType == -1 && param.UserIndex == -1 && remote && param.MajorType == 2) {
        add("(MajorLogType = ? or SubLogType = ?)", {2, 7});
    } else if (param.SubType == -1 && param.UserIndex == -1) {
        add("MajorLogType = ?", {param.MajorType});
    } else if (param.SubType == -1) {
        add("MajorLogType = ? and Operator = ?", {param.MajorType, user});
    } else if (remote && param.SubType == 33) {
        // Undoes the remote translation: sub type 33 is stored as 1/7, whatever major type was
        // passed in.
        add("MajorLogType = ? and SubLogType = ?", {1, 7});
    } else if (category && param.SubType != 771) {
        add("MajorLogType = ?", {param.MajorType});
        if (param.UserIndex != -1) {
            add("Operator = ?", {user});
        }
        // A group code is searched as an inclusive range; 770, for example, finds sub types 333 to
        // 361.
        add("SubLogType >= ? and SubLogType <= ?", {category->Low, category->High});
    } else if (param.SubType == 771) {
        add("MajorLogType = ?", {param.MajorType});
        if (param.UserIndex != -1) {
            add("Operator = ?", {user});
        }
        add("SubLogType = ?", {771});
    } else if (param.DeviceID == -1) {
        add("MajorLogType = ? and SubLogType = ?", {param.MajorType, param.SubType});
    } else {
        add("MajorLogType = ? and SubLogType = ? and DeviceID = ?",
            {param.MajorType, param.SubType, param.DeviceID});
    }
    // The time range applies to every branch, and both ends are included.
    add("LogTime >= ? and LogTime <= ?", {LogTimeText(param.Start), LogTimeText(param.End)});
    std::string sql = "select * from SystemLog where " + where + " order by LogTime asc, lsh asc";

    DbSession s;
    if (!s.ok()) {
        return 0;
    }
    return s.Read("QueryLog",
                  [&] {
                      auto rs = s.Select(sql, p);
                      for (Row r{*rs}; !rs->IsEOF(); rs->MoveNext()) {
                          if (!remote) {
                              SysLogRecord rec;
                              ReadLog(r, rec);
                              if (!param.Result || !param.Result->AddNode(rec)) {
                                  break;
                              }
                              continue;
                          }
                          // The cap counts entries already in the vector when the call began. Rows
                          // arrive oldest first, so the newest ones are cut off.
                          if (param.RemoteResult->size() >= 2000) {
                              break;
                          }
                          RemoteLogEntry e;
                          LONG major = LONG(r("MajorLogType"));
                          LONG minor = LONG(r("SubLogType"));
                          if (major == 1 && minor == 7) {
                              major = 2;
                              minor = 33;
                          }
                          // These sub types are left out of the remote form and do not count
                          // towards the cap.
                          if (minor >= 305 && minor <= 332) {
                              continue;
                          }
                          // Whole ranges collapse into one remote code: 340 becomes 82 and 400
                          // becomes 87. Both results lie between 65 and 91, so the operator name
                          // of such a row goes to LocalOperator further down.
                          if (minor >= 333 && minor <= 355) {
                              minor = 82;
                          } else if (minor >= 369 && minor <= 525) {
                              minor = 87;
                          } else if (minor >= 112 && minor <= 129) {
                              unsigned b[4];
                              // Catches text after the fourth number. sscanf then converts five
                              // items instead of four, and the address is rejected, leaving
                              // RemoteHost as it was.
                              char extra;
                              if (sscanf(rs->GetCollect("IPAdress").AsText().c_str(), "%u.%u.%u.%u%c", &b[0],
                                         &b[1], &b[2], &b[3], &extra) == 4 &&
                                  b[0] < 256 && b[1] < 256 && b[2] < 256 && b[3] < 256) {
                                  BYTE bytes[4] = {BYTE(b[0]), BYTE(b[1]), BYTE(b[2]),
                                                   BYTE(b[3])}; // network order in memory
                                  memcpy(&e.RemoteHost, bytes, 4);
                              }
                          }
                          e.MajorType = DWORD(major);
                          e.MinorType = DWORD(minor);
                          // Cut to 15 characters so that the copy, terminator included, is at most
                          // 16 bytes.
                          std::string op = rs->GetCollect("Operator").AsText().substr(0, 15);
                          char* dest = (minor >= 65 && minor <= 91) ? e.LocalOperator : e.Operator;
                          memcpy(dest, op.c_str(), op.size() + 1);
                          LONG d = LONG(r("DeviceID"));
                          // Channels are numbered from one up to 31, and higher ones continue from
                          // m_remoteChannelBase. Device 0 gives 1, 30 gives 31, 31 gives the base
                          // itself and 63 gives the base plus 32. Other devices leave Channel
                          // untouched.
                          if (d >= 0 && d <= 63) {
                              e.Channel = DWORD(d + 1 > 31 ? d - 31 + m_remoteChannelBase : d + 1);
                          }
                          LONG a = LONG(r("AlarmInID"));
                          e.AlarmInPort = (a >= 0 && a <= 95 && minor == 1) ? DWORD(a + 1) : 0;
                          e.LogTime = WallClockSeconds(rs->GetCollect("LogTime").AsText());
                          param.RemoteResult->push_back(e);
                      }
                  })
               ? 1
               : 0;
}

// Finds live rows of major type 1 for sixteen devices, newest first, and appends them to what the
// list already holds. All sixteen array elements are read; a repeated value does no harm in the
// in-list.
int CNvrDatabase::QueryPBAlarmLog(const LONG cameras[16], const StoredOleTime& start,
                                  const StoredOleTime& end, LogNodeList* list) {
    LogLock lock(m_logLock);
    if (!list) {
        return 0;
    }
    // The order follows the statement: ReuseFlag, MajorLogType, the sixteen devices, then start
    // and end.
    Params p = {0, 1};
    for (int i = 0; i < 16; ++i) {
        p.emplace_back(cameras[i]);
    }
    p.emplace_back(LogTimeText(start));
    p.emplace_back(LogTimeText(end));
    DbSession s;
    if (!s.ok()) {
        return 0;
    }
    // Leaving the lambda early does not look like a failure to Read, so a failed AddNode is
    // carried out in this flag. Rows added before that stay in the list.
    bool added = true;
    bool ran = s.Read("QueryPBAlarmLog", [&] {
        auto rs = s.Select(
            "select * from SystemLog where ReuseFlag = ? and MajorLogType = ? and DeviceID in (" +
                Placeholders(16) + ") and LogTime >= ? and LogTime <= ? order by LogTime desc, lsh desc",
            p);
        for (Row r{*rs}; !rs->IsEOF(); rs->MoveNext()) {
            SysLogRecord rec;
            ReadLog(r, rec);
            if (!list->AddNode(rec)) {
                DbLog("QV-TRACE QueryPBAlarmLog AddNode Failed");
                added = false;
                return;
            }
        }
    });
    return ran && added ? 1 : 0;
}
