/*
 * Implements the transaction wrapper of CNvrDatabase and its shorter statements: deletes, small
 * updates, counts, log row reuse and clearing the tables. Writes hand a lambda to DbWrite, while
 * reads open a DbSession, test ok() and select inside Read. Transaction publishes its state
 * through DbThreadTransaction, the per-thread pointer by which nested calls find the open
 * transaction. Rows of a channel are keyed by DevChanID and linkage rows by AlarmID. Result codes
 * differ between methods: some pass on DbWrite's value, others turn it into 1 and 0, true and
 * false, or 0 and -1.
 */
#include "db/database.h"

#include "session.h"

#include <cstdio>
#include <ctime>

CNvrDatabase g_NvrDatabase;

CNvrDatabase::CNvrDatabase() {
    InitializeCriticalSection(&m_logLock);
}
CNvrDatabase::~CNvrDatabase() {
    DeleteCriticalSection(&m_logLock);
}

bool CNvrDatabase::Transaction(const char* op, const std::function<bool()>& body) {
    // A transaction is already open on this thread, so the body runs inside it and neither commits
    // nor rolls back here.
    if (DbOpenTransaction* open = DbThreadTransaction()) {
        if (!body())
            open->failed = true;
        // An earlier failure in the outer transaction also counts: the answer is then false even
        // when this body succeeded.
        return !open->failed;
    }
    DbSession s;
    if (!s.ok())
        return false;
    try {
        s.conn().BeginTrans();
    } catch (const ado::_com_error& e) {
        DbLog("CNvrDatabase::%s could not begin: %s", op, e.ErrorMessage());
        return false;
    }
    // Lives on this stack frame, so the thread's pointer to it must be cleared on every way out.
    DbOpenTransaction open{s.entry()};
    DbThreadTransaction() = &open;
    bool done = false;
    try {
        done = body();
    } catch (...) {
        // Without this the pointer would outlive the object, and the thread's next call would join
        // a transaction that is gone.
        DbThreadTransaction() = nullptr;
        throw; // the session rolls back
    }
    DbThreadTransaction() = nullptr;
    // Both conditions matter: a body may answer true although one of its saves failed and set the
    // flag.
    if (done && !open.failed) {
        try {
            s.conn().CommitTrans();
            return true;
        } catch (const ado::_com_error& e) {
            DbLog("CNvrDatabase::%s failed, nothing changed: %s", op, e.ErrorMessage());
        }
    }
    // Reached when the body refused, when a save failed and when the commit itself threw.
    s.conn().RollbackTrans();
    return false;
}

// ---- device and camera tables -----------------------------------------------------------------

int CNvrDatabase::SetNVRValidCameras(const char* devIP, int count) {
    // Selects by address and not by slot, so each row with this DevIP gets the count.
    return DbWrite("SetNVRValidCameras", [&](DbSession& s) {
        s.Exec("update DeviceInfo set ValidCameras = ? where DevIP = ?", {count, devIP});
    });
}

// ---- channel tables ---------------------------------------------------------------------------

int CNvrDatabase::SetNVRCameraColor(int device, int channel, int brightness, int contrast, int hue,
                                    int saturation) {
    return DbWrite("SetNVRCameraColor", [&](DbSession& s) {
        // The BYTE casts keep the low eight bits, so the stored values lie in 0 to 255; 300 would
        // be stored as 44.
        s.Exec(
            "update CameraView set Brightness = ?, Contrast = ?, Hue = ?, Saturation = ? where DevChanID = ?",
            {int32_t(BYTE(brightness)), int32_t(BYTE(contrast)), int32_t(BYTE(hue)),
             int32_t(BYTE(saturation)), DevChanID(device, channel)});
    });
}

int CNvrDatabase::DelNVRRecSchedule(int device, int channel) {
    return DbWrite("DelNVRRecSchedule", [&](DbSession& s) {
        // The key holds the channel in the upper 16 bits and the device in the lower: device 2,
        // channel 3 gives 3 * 65536 + 2 = 196610.
        s.Exec("delete from RecSchedule where DevChanID = ?", {DevChanID(device, channel)});
    });
}

// ---- linkage and channel deletion -------------------------------------------------------------

int CNvrDatabase::DelNVRAlarmAction(int kind, int device, int channel) {
    // The key is decimal: kind 2, device 1, channel 5 gives 200000 + 100 + 5 = 200105.
    return DbWrite("DelNVRAlarmAction",
                   [&](DbSession& s) { DeleteLinkageRows(s, AlarmID(kind, device, channel)); });
}

int CNvrDatabase::DeleteCameraChannel(int device, int channel) {
    return DbWrite("DeleteCameraChannel", [&](DbSession& s) {
        LONG key = DevChanID(device, channel);
        s.Exec("delete from DeviceInfo where DeviceID = ?", {device});
        s.Exec("delete from NVRCameraInfo where iDevID = ? and iChan = ?", {device, channel});
        // A table name cannot be bound as a parameter, so it is joined into the text; the names
        // come from this fixed list alone.
        for (const char* table : {"CameraView", "RecSchedule", "Compress", "ChanPTZCfg", "MoveDetect",
                                  "VLDetect", "ShelterDetect", "PTZPreset", "PTZCruise", "PTZTrack"}) {
            s.Exec(std::string("delete from ") + table + " where DevChanID = ?", {key});
        }
        // Linkage rows use the AlarmID key, so they need their own deletes, one for each kind a
        // channel can have here. Kind 1 belongs to the alarm inputs, see DelNVRSensorDevice.
        for (int kind : {2, 3, 4}) {
            DeleteLinkageRows(s, AlarmID(kind, device, channel));
        }
    });
}

// ---- system log -------------------------------------------------------------------------------

int CNvrDatabase::GetReusableLogIds(LONG ids[100], int* count) {
    // Entries beyond the count stay 0.
    for (int i = 0; i < 100; ++i) {
        ids[i] = 0;
    }
    *count = 0;
    DbSession s;
    if (!s.ok()) {
        return 0;
    }
    // The answer tells whether the select worked: 1 with a count of 0 means that no row is marked
    // for reuse.
    return s.Read("GetReusableLogIds",
                  [&] {
                      // The limit of 100 matches the size of ids and is what keeps the loop inside
                      // the array.
                      for (auto rs = s.Select("select lsh from SystemLog where ReuseFlag <> 0 limit 100");
                           !rs->IsEOF(); rs->MoveNext()) {
                          ids[(*count)++] = rs->GetCollect(0);
                      }
                  })
               ? 1
               : 0;
}

// Answers -1 alike for no connection, a failed select and no reusable row.
int CNvrDatabase::GetReusableLogId() {
    DbSession s;
    if (!s.ok()) {
        return -1;
    }
    int id = -1;
    s.Read("GetReusableLogId", [&] {
        auto rs = s.Select("select lsh from SystemLog where ReuseFlag <> 0 limit 1");
        if (!rs->IsEOF()) {
            id = rs->GetCollect(0);
        }
    });
    return id;
}

// Accepts the log page's date literal "#y/m/d h:m:s#" (or "y-m-d h:m:s") and gives the stored form.
static bool ParseLogTime(const char* text, std::string* stored) {
    int y, mo, d, h, mi, sec;
    char sep1, sep2;
    if (!text) {
        return false;
    }
    // Skips the opening "#"; the closing one needs no handling because sscanf stops after the
    // seconds.
    while (*text == ' ' || *text == '#') {
        ++text;
    }
    // The count is tested first, so the fields are looked at only once all eight were filled. Both
    // separators must be the same character, which rejects "2026/3-5".
    if (sscanf(text, "%d%c%d%c%d %d:%d:%d", &y, &sep1, &mo, &sep2, &d, &h, &mi, &sec) != 8 || sep1 != sep2 ||
        (sep1 != '/' && sep1 != '-') || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || sec < 0 || sec > 59) {
        return false;
    }
    char buf[32];
    // Zero padding gives the stored form, which SetLogReuseFlag compares as text: "#2026/3/5
    // 7:08:09#" becomes "2026-03-05 07:08:09".
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
    *stored = buf;
    return true;
}

int CNvrDatabase::SetLogReuseFlag(int lsh, const char* logTimeLiteral) {
    std::string logTime;
    if (!ParseLogTime(logTimeLiteral, &logTime)) {
        DbLog("CNvrDatabase::SetLogReuseFlag: not a log time");
        return 0;
    }
    // Taken after the text was accepted and before the database work, the same order as in
    // MarkOldLogsReusable.
    LogLock lock(m_logLock);
    return DbWrite(
               "SetLogReuseFlag",
               [&](DbSession& s) {
                   // The time must match as well as the id, so a row that meanwhile holds an entry
                   // of another time is left alone.
                   s.Exec("update SystemLog set ReuseFlag = 1 where lsh = ? and LogTime = ?", {lsh, logTime});
               }) == 1
               ? 1
               : 0;
}

int CNvrDatabase::MarkOldLogsReusable(int days) {
    // A negative time asks the other overload to read the clock.
    return MarkOldLogsReusable(days, -1);
}

int CNvrDatabase::MarkOldLogsReusable(int days, int64_t now) {
    if (now < 0) {
        time_t t = time(nullptr);
        struct tm local;
        localtime_r(&t, &local);
        // Treating the local fields as UTC gives wall-clock seconds, the form in which the log
        // times are compared. gmtime_r below then turns them back without a second shift by the
        // time zone.
        now = int64_t(timegm(&local));
    }
    time_t cutoff = time_t(now - int64_t(days) * 86400);
    struct tm c;
    gmtime_r(&cutoff, &c);
    char text[64];
    // Year first and zero padded, so comparing texts compares times. The seconds are cut to 00:
    // with 30 days at 2026-12-12 14:05:30 the limit is "2026-11-12 14:05:00", and a row of exactly
    // that time is not marked.
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00", c.tm_year + 1900, c.tm_mon + 1, c.tm_mday,
             c.tm_hour, c.tm_min);
    LogLock lock(m_logLock);
    return DbWrite("MarkOldLogsReusable",
                   [&](DbSession& s) {
                       // Marks at most 10000 rows per call, which bounds the work done under the
                       // lock. Rows already marked are left out of the inner select, so a further
                       // call goes on with the remaining ones.
                       s.Exec("update SystemLog set ReuseFlag = 1 where lsh in (select lsh from SystemLog "
                              "where LogTime < ? and ReuseFlag = 0 limit 10000)",
                              {std::string(text)});
                   }) == 1
               ? 1
               : 0;
}

// ---- alarm inputs, outputs, exceptions --------------------------------------------------------

int CNvrDatabase::DelNVRSensorDevice(int id) {
    return DbWrite("DelNVRSensorDevice", [&](DbSession& s) {
        s.Exec("delete from SensorDevice where SensorDeviceID = ?", {id});
        // An input's linkage has kind 1 and its id in the device place: id 5 gives 100500.
        DeleteLinkageRows(s, AlarmID(1, id, 0));
    });
}

int CNvrDatabase::DelNVRRelayDevice(int id) {
    // Linkages of other sources that name this output are not touched here; ForgetAlarmEntries
    // takes it out of those.
    return DbWrite("DelNVRRelayDevice",
                   [&](DbSession& s) { s.Exec("delete from RelayDevice where RelayDeviceID = ?", {id}); });
}

int CNvrDatabase::DelNVRExcptInfo(int type) {
    return DbWrite("DelNVRExcptInfo", [&](DbSession& s) {
        s.Exec("delete from ExcptInfo where type = ?", {type});
        // The exception type serves as the kind, with device and channel 0: type 7 gives 700000.
        DeleteLinkageRows(s, AlarmID(type, 0, 0));
    });
}

// ---- recording disks --------------------------------------------------------------------------

int CNvrDatabase::GetNVRSysDisk(char* buffer) {
    DbSession s;
    if (!s.ok()) {
        return -1;
    }
    int count = 0;
    bool ok = s.Read("GetNVRSysDisk", [&] {
        // Letters come back in the order of their rows. The bound of 26 protects the caller's
        // buffer, which gets no terminating zero, so the returned count is its only length.
        for (auto rs = s.Select("select Disk_Name from SysDiskSet order by rowid");
             !rs->IsEOF() && count < 26; rs->MoveNext()) {
            std::string name = rs->GetCollect(0).AsText();
            // A row with an empty name is skipped and does not use up a place.
            if (!name.empty()) {
                buffer[count++] = name[0];
            }
        }
    });
    return ok ? count : -1;
}

int CNvrDatabase::AddNVRSysDisk(char letter) {
    return DbWrite("AddNVRSysDisk",
                   [&](DbSession& s) {
                       s.Exec("insert into SysDiskSet(Disk_Name) values(?)", {std::string(1, letter)});
                   }) == 1
               ? 1
               : 0;
}

int CNvrDatabase::DelNVRSysDisk() {
    return DbWrite("DelNVRSysDisk", [&](DbSession& s) { s.Exec("delete from SysDiskSet"); }) == 1 ? 1 : 0;
}

// ---- PTZ --------------------------------------------------------------------------------------

int CNvrDatabase::SetNVRPTZPresetDisable(int key, int presetNum, int disable) {
    // The key is the finished DevChanID value, not a device or channel number.
    return DbWrite("SetNVRPTZPresetDisable", [&](DbSession& s) {
        s.Exec("update PTZPreset set Disable = ? where DevChanID = ? and PstID = ?",
               {disable, key, presetNum});
    });
}

// ---- preview groups ---------------------------------------------------------------------------

int CNvrDatabase::DelNVRPrevGroup(int groupId) {
    // Removes the group and its items in one write. Success is 0 and failure -1, unlike the
    // deletes that answer 1 for success.
    return DbWrite("DelNVRPrevGroup",
                   [&](DbSession& s) {
                       s.Exec("delete from PrevGroup where GroupID = ?", {groupId});
                       s.Exec("delete from GroupItem where GroupID = ?", {groupId});
                   }) == 1
               ? 0
               : -1;
}

// ---- e-map ------------------------------------------------------------------------------------

bool CNvrDatabase::DelNVREmap(int mapLsh) {
    if (mapLsh < 0) {
        return false;
    }
    return DbWrite("DelNVREmap", [&](DbSession& s) {
               // Removes the map and the elements placed on it. Links to it from other maps stay
               // until DelNVREmapElementByLink is called with the same number.
               s.Exec("delete from EmapInfo where Maplsh = ?", {mapLsh});
               s.Exec("delete from EmapElementInfo where MapBelongLsh = ?", {mapLsh});
           }) == 1;
}

bool CNvrDatabase::DelNVREmapElementByLink(int linkLsh) {
    if (linkLsh < 0) {
        return false;
    }
    return DbWrite("DelNVREmapElementByLink", [&](DbSession& s) {
               // The type range is needed because LinkObjectLsh means a camera slot or an alarm
               // input for other types: without it, deleting the links to map 3 would also remove
               // the point of camera slot 3.
               s.Exec("delete from EmapElementInfo where ElementType >= ? and ElementType <= ? and "
                      "LinkObjectLsh = ?",
                      {kEmapMapLinkFirst, kEmapMapLinkLast, linkLsh});
           }) == 1;
}

bool CNvrDatabase::DelNVREmapElement(int mapLsh, int elementLsh) {
    if (mapLsh < 0 || elementLsh < 0) {
        return false;
    }
    return DbWrite("DelNVREmapElement", [&](DbSession& s) {
               s.Exec("delete from EmapElementInfo where ElementLsh = ? and MapBelongLsh = ?",
                      {elementLsh, mapLsh});
           }) == 1;
}

int CNvrDatabase::GetNVREmapCount() {
    DbSession s;
    if (!s.ok()) {
        return 0;
    }
    int count = 0;
    s.Read("GetNVREmapCount",
           [&] { count = s.Select("select count(*) as CountNum from EmapInfo")->GetCollect(0); });
    return count;
}

int CNvrDatabase::DelNVRAllEmaps() {
    // Removes the map rows only; the elements have their own call below.
    return DbWrite("DelNVRAllEmaps", [](DbSession& s) { s.Exec("delete from EmapInfo"); });
}

int CNvrDatabase::DelNVRAllEmapElements() {
    return DbWrite("DelNVRAllEmapElements", [](DbSession& s) { s.Exec("delete from EmapElementInfo"); });
}

// ---- short keys -------------------------------------------------------------------------------

int CNvrDatabase::GetNVRShortKey(LONG flags[16]) {
    DbSession s;
    if (!s.ok()) {
        return -1;
    }
    int result = -1;
    int read = 0;
    s.Read("GetNVRShortKey", [&] {
        // With fewer than 16 rows, the flags after the last one read keep the caller's values.
        for (auto rs = s.Select("select Enable from ShortKey order by id"); !rs->IsEOF() && read < 16;
             rs->MoveNext()) {
            flags[read++] = rs->GetCollect(0);
        }
    });
    if (read > 0) {
        result = 1;
    } else {
        for (int i = 0; i < 16; ++i) {
            flags[i] = 1;
        }
    }
    return result;
}

int CNvrDatabase::SetNVRShortKey(const LONG flags[16]) {
    return DbWrite("SetNVRShortKey", [&](DbSession& s) {
        // The old rows go first, so the table ends up with exactly these 16. The inserts give no
        // id: GetNVRShortKey orders by id and so relies on ids that grow in the order of
        // insertion.
        s.Exec("delete from ShortKey");
        for (int i = 0; i < 16; ++i) {
            s.Exec("insert into ShortKey(Enable) values(?)", {flags[i]});
        }
    });
}

// ---- POS --------------------------------------------------------------------------------------

bool CNvrDatabase::DelNVRPOSBasic(int posId) {
    if (posId < 0) {
        return false;
    }
    return DbWrite("DelNVRPOSBasic",
                   [&](DbSession& s) { s.Exec("delete from POSBasic where POSID = ?", {posId}); }) == 1;
}

bool CNvrDatabase::DelNVRRuleParam(int ruleId) {
    if (ruleId < 0) {
        return false;
    }
    return DbWrite("DelNVRRuleParam",
                   [&](DbSession& s) { s.Exec("delete from RuleParam where RuleID = ?", {ruleId}); }) == 1;
}

// ---- whole database ---------------------------------------------------------------------------

int CNvrDatabase::ClearAllTables() {
    // SystemLog, SysDiskSet and Version are not in this list, so their rows stay.
    static const char* const tables[] = {
        "Actions",          "AudioFile",       "CameraView",  "ChanPTZCfg", "Compress",       "DDNS",
        "DeviceInfo",       "EmapElementInfo", "EmapInfo",    "ExcptInfo",  "GroupItem",      "GroupItem_old",
        "GuardTime",        "MailInfo",        "MoveDetect",  "Net",        "NVRCameraInfo",  "NVRUser",
        "POSBasic",         "POSDisplay",      "PrevGroup",   "PTZCruise",  "PTZPreset",      "PTZTrack",
        "RecSchedTemplate", "RecSchedule",     "RelayDevice", "RuleParam",  "ScheduleBackup", "SensorDevice",
        "ShelterDetect",    "ShortKey",        "SysEquip",    "System",     "UserRight",      "VLDetect"};
    DbSession s;
    if (!s.ok()) {
        return 0;
    }
    // Each table on its own: a table missing from an older file does not stop the others.
    for (const char* table : tables) {
        s.Read("ClearAllTables", [&] { s.Exec(std::string("delete from ") + table); });
    }
    return 1;
}

bool CNvrDatabase::GetNVRDbVersion(char buffer[32]) {
    DbSession s;
    if (!s.ok()) {
        return false;
    }
    bool copied = false;
    s.Read("GetNVRDbVersion", [&] {
        auto rs = s.Select("select DatabaseVersion from Version");
        if (!rs->IsEOF()) {
            std::string text = rs->GetCollect(0).AsText();
            // Accepts up to 30 characters, which fit the 32-byte buffer with their terminating
            // zero. A longer text answers false and leaves the buffer as it was.
            if (text.size() < 31) {
                memcpy(buffer, text.c_str(), text.size() + 1);
                copied = true;
            }
        }
    });
    return copied;
}
