// The alarm log as playback reads it: the rows of the alarm-log search (type, time, source, linked
// record channels and the channel mask a row replays), the query of one day's alarms, and the alarm
// text that the playback page shows while the play time passes an alarm of the searched cameras.
#pragma once

#include "db/log_query.h"
#include "platform/mfc/mfc.h"

#include <ctime>
#include <vector>

namespace alarmlog {

// One row of the search's result list.
struct AlarmRow {
    LONG subType = -1;
    int picture = 0; // index in the list's image list
    CString type;
    CString time;   // " hh:mm:ss"
    CString source; // camera name and a blank, or the type text when the record names no camera
    CString linked; // the linked record channels' camera names joined by "/"
    CString mask;   // the linked channel mask in decimal
    time_t when = 0;
};

// Text id and image-list index of an alarm-log type (1 alarm input, 3 motion, 5 tampering,
// 7 video loss); 0 and -1 for any other type.
UINT RowTypeTextId(LONG subType);
int RowTypePicture(LONG subType);
// Local seconds since 1970 of a stored date-time.
time_t LocalSeconds(const StoredOleTime& t);
StoredOleTime StoredTimeOf(time_t t);
// Camera names of the set bits in slot order, joined by "/".
CString LinkedCameraNames(ULONGLONG mask);
// The row of a record; false when the record has no linked record channel or a type without a
// text, so that it gets no row.
bool MakeRow(const SysLogRecord& record, AlarmRow* row);

// What a row replays: its cameras from 4 seconds before the alarm. False when the mask text is not
// a plain decimal number or names no camera.
struct LogPlayRequest {
    time_t time = 0;
    ULONGLONG mask = 0;
};
bool RowPlayRequest(time_t when, LPCSTR maskText, LogPlayRequest* request);

// The search: major type 1, the type (-1 every type) and the device (-1 every one) between start and
// end, both included. Returns the database's status (1 done, 0 failed).
int QueryAlarms(LONG subType, LONG device, time_t start, time_t end, LogNodeList* list);

// ---- the alarm text of the playback page ----

// Text id of an alarm type on the playback page; 0 for a type without a text.
UINT AlarmTextId(LONG subType);
// "yyyy-mm-dd  hh:mm:ss", a line feed, the type's text, the source camera and the linked channels.
CString AlarmText(const SysLogRecord& record);

class CPbAlarmText {
public:
    // Reads the alarm log of the searched cameras (at most 16, -1 for an empty place) between start
    // and end; returns the database's status. A failed read leaves the list empty.
    int Load(const LONG cameras[16], time_t start, time_t end);
    // Takes the records of a list (tests and callers that queried themselves); the list is emptied.
    void Take(LogNodeList& list);
    // One pass of the 125 ms timer with the common play time: true when the text changed. Nothing
    // happens while nothing plays or while the play time's second is that of the last pass.
    bool Tick(time_t now, bool playing);
    const CString& Text() const { return m_text; }
    void Clear() { m_text.Empty(); }
    int Count() const { return static_cast<int>(m_records.size()); }

private:
    std::vector<SysLogRecord> m_records;
    time_t m_last = -1;
    CString m_text;
};

} // namespace alarmlog
