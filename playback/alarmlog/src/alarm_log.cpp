/*
 * Turns alarm records of the system log into what the playback page shows. QueryAlarms fills a
 * list, MakeRow makes list rows of its records, and RowPlayRequest turns a chosen row's mask text
 * back into a play request. On the other path CPbAlarmText loads the records of a playback span,
 * and Tick compares them with the playing second to pick the board's text. Both paths drop records
 * without a linked camera and work in local time.
 */
#include "playback/alarmlog/alarm_log.h"

#include "core/stored_time.h"
#include "db/database.h"
#include "playback/widgets/host.h"

#include <cerrno>
#include <cstdlib>

namespace alarmlog {

namespace {

struct RowType {
    LONG subType;
    UINT text;
    int picture; // image list: 523 motion, 519 video loss, 521 tampering, 510 alarm input
};
// The picture is an index into the image list in the order that list is filled: 0 is 523, 1 is
// 519, 2 is 521 and 3 is 510. Sub type 7 thus gets picture 1, video loss.
constexpr RowType kRowTypes[] = {{1, 1216, 3}, {3, 1218, 0}, {5, 1219, 2}, {7, 1217, 1}};

struct TextType {
    LONG subType;
    UINT text;
};
constexpr TextType kTextTypes[] = {{1, 1220},  {2, 1210},  {3, 2712},  {4, 2713},  {5, 2714},
                                   {6, 2715},  {7, 2716},  {8, 2717},  {32, 2719}, {34, 2720},
                                   {35, 2721}, {36, 2722}, {40, 3323}, {41, 2914}, {48, 2915}};

CString CameraName(LONG slot) {
    if (slot < 0 || slot >= kPbCameraSlots)
        return CString();
    return PbHost().m_strCameraName[slot];
}

} // namespace

UINT RowTypeTextId(LONG subType) {
    for (const RowType& t : kRowTypes)
        if (t.subType == subType)
            return t.text;
    return 0;
}

int RowTypePicture(LONG subType) {
    for (const RowType& t : kRowTypes)
        if (t.subType == subType)
            return t.picture;
    return -1;
}

// Reads the stored fields as local time and drops the milliseconds, so that Tick can match a
// record with the playing second by plain equality.
time_t LocalSeconds(const StoredOleTime& t) {
    const SYSTEMTIME st = OleDateToSystemTime(t.GetDate());
    return static_cast<time_t>(
        CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond).GetTime());
}

StoredOleTime StoredTimeOf(time_t t) {
    SYSTEMTIME st{};
    CTime(static_cast<__time64_t>(t)).GetAsSystemTime(st);
    st.wMilliseconds = 0;
    return MakeStoredOleTime(st);
}

// Bit n of the mask stands for camera slot n: mask 5 joins the names of slots 0 and 2 with a
// slash.
CString LinkedCameraNames(ULONGLONG mask) {
    CString names;
    for (int slot = 0; slot < kPbCameraSlots; ++slot) {
        if (!(mask >> slot & 1))
            continue;
        if (!names.IsEmpty())
            names += "/";
        names += CameraName(slot);
    }
    return names;
}

bool MakeRow(const SysLogRecord& record, AlarmRow* row) {
    const UINT text = RowTypeTextId(record.SubLogType);
    // A type without a text (the every-type query returns them too) gets no row of its own.
    if (record.LinkRecCamera == 0 || text == 0)
        return false;
    row->subType = record.SubLogType;
    row->picture = RowTypePicture(record.SubLogType);
    row->type = PbLoadStr(text);
    row->when = LocalSeconds(record.LogTime);
    const CTime t(static_cast<__time64_t>(row->when));
    row->time.Format(" %02d:%02d:%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
    // Device -1 is no camera slot, so the type's text is shown as the source.
    row->source = record.DeviceID == -1 ? row->type : CameraName(record.DeviceID) + " ";
    row->linked = LinkedCameraNames(record.LinkRecCamera);
    // The mask is kept as decimal text, the form RowPlayRequest parses when the row is played.
    row->mask.Format("%llu", static_cast<unsigned long long>(record.LinkRecCamera));
    return true;
}

bool RowPlayRequest(time_t when, LPCSTR maskText, LogPlayRequest* request) {
    // strtoull itself would skip blanks and accept a minus sign, turning "-1" into the highest
    // mask, so the first character has to be a digit.
    if (!maskText || *maskText < '0' || *maskText > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long mask = std::strtoull(maskText, &end, 10);
    // Rejects a value beyond 64 bits (errno), trailing characters and a mask without a camera; the
    // request is then left as it was.
    if (errno != 0 || *end != '\0' || mask == 0)
        return false;
    // Playback starts four seconds ahead of the alarm: 12:00:10 gives 12:00:06.
    request->time = when - 4;
    request->mask = mask;
    return true;
}

int QueryAlarms(LONG subType, LONG device, time_t start, time_t end, LogNodeList* list) {
    LogQueryParam query;
    query.MajorType = 1;
    query.SubType = subType;
    query.DeviceID = device;
    query.Start = StoredTimeOf(start);
    query.End = StoredTimeOf(end);
    query.Result = list;
    query.UserIndex = -1;
    return g_NvrDatabase.QueryLog(query);
}

UINT AlarmTextId(LONG subType) {
    for (const TextType& t : kTextTypes)
        if (t.subType == subType)
            return t.text;
    return 0;
}

CString AlarmText(const SysLogRecord& record) {
    const CTime t(static_cast<__time64_t>(LocalSeconds(record.LogTime)));
    CString text;
    text.Format("%d-%02d-%02d  %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
                t.GetMinute(), t.GetSecond());
    text += "\n";
    const UINT id = AlarmTextId(record.SubLogType);
    if (id)
        text += PbLoadStr(id);
    if (record.DeviceID != -1) {
        CString source;
        source.Format(" %s ", static_cast<LPCSTR>(CameraName(record.DeviceID)));
        text += "\n" + PbLoadStr(1319) + ":" + source + "\n";
    }
    text += PbLoadStr(1097) + ":" + LinkedCameraNames(record.LinkRecCamera);
    return text;
}

int CPbAlarmText::Load(const LONG cameras[16], time_t start, time_t end) {
    LogNodeList list;
    const int status = g_NvrDatabase.QueryPBAlarmLog(cameras, StoredTimeOf(start), StoredTimeOf(end), &list);
    if (status != 1)
        list.Clear(); // a read that failed half way shows nothing rather than a part
    // Take runs after a failed read too, so the records of an earlier span do not stay behind.
    Take(list);
    return status;
}

void CPbAlarmText::Take(LogNodeList& list) {
    m_records.clear();
    for (const LogNode* node = list.Head(); node; node = node->pNext)
        if (node->Record.LinkRecCamera != 0)
            m_records.push_back(node->Record);
    list.Clear();
    // Lets the next Tick look at the new records even within the second it handled last.
    m_last = -1;
}

bool CPbAlarmText::Tick(time_t now, bool playing) {
    if (!playing)
        return false;
    const int second = CTime(static_cast<__time64_t>(now)).GetSecond();
    if (m_last >= 0 && CTime(static_cast<__time64_t>(m_last)).GetSecond() == second)
        return false;
    m_last = now;
    bool changed = false;
    for (const SysLogRecord& record : m_records) {
        if (LocalSeconds(record.LogTime) != now)
            continue;
        m_text = AlarmText(record); // a later record of the same second replaces an earlier one
        changed = true;
    }
    return changed;
}

} // namespace alarmlog
