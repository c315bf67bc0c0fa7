/*
 * Holds the login state that the dialogs share, along with the system lock and the operation log.
 * CompleteLogin turns an accepted login into that state.
 */
#include "config/system/session.h"

#include "db/database.h"
#include "engine/app_object.h"
#include "ui/toolkit.h"

#include <cstring>

LoginSession& Session() {
    static LoginSession session;
    return session;
}

// The lock is kept in two objects that must change together; IsSystemLocked reads only the first.
void SetSystemLocked(BOOL locked) {
    theApp.m_SystemLocked = locked ? 1 : 0;
    UiApp().m_bSysLock = locked ? TRUE : FALSE;
}

BOOL IsSystemLocked() {
    return theApp.m_SystemLocked != 0;
}

SysLogRecord MakeOperationLog(LONG subType) {
    SysLogRecord record;
    record.MajorLogType = LogMajorOperation;
    record.SubLogType = subType;
    std::strncpy(record.Operator, theApp.m_CurUserName, sizeof record.Operator - 1);
    return record;
}

// Entries go through the queue while somebody is logged in and straight to the database otherwise.
static void WriteOrQueue(const SysLogRecord& record) {
    if (Session().m_bLoggedIn.load())
        theApp.m_sys.m_SysLogQueue.AddLog(record);
    else
        g_NvrDatabase.WriteSysLog(record);
}

void AddOperationLog(LONG subType) {
    WriteOrQueue(MakeOperationLog(subType));
}

void QueueOperationLog(LONG subType) {
    theApp.m_sys.m_SysLogQueue.AddLog(MakeOperationLog(subType));
}

void CompleteLogin(LONG userId, LONG userType, const char* userName) {
    LoginSession& s = Session();
    SetSystemLocked(FALSE);
    theApp.m_CurUserId = userId;
    s.m_nCurUserType = userType;
    std::memset(theApp.m_CurUserName, 0, sizeof theApp.m_CurUserName);
    std::strncpy(theApp.m_CurUserName, userName ? userName : "", sizeof theApp.m_CurUserName - 1);
    // The name must be in place before this, as the record copies it. The logged-in flag is raised
    // last, so a first login writes its entry directly.
    const SysLogRecord record = MakeOperationLog(80);
    s.m_LoginTime = record.LogTime;
    WriteOrQueue(record);
    if (s.m_pfnEnableFrames)
        s.m_pfnEnableFrames();
    s.m_bLoggedIn = 1;
}
