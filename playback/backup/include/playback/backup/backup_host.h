// What the backup windows use of the rest of the program beyond the playback widgets' host: the
// folders of the system settings, the operator's name and the system log. The program fills
// BackupHost() at start-up; tests leave the defaults.
#pragma once

#include "platform/mfc/mfc.h"

struct BackupHostSettings {
    CString m_strClipFolder = "D:\\Clip"; // the clip folder of the system settings
    CString m_strBackupFolder = "D:\\Record";
    CString m_strUserName; // the operator, for the system log
    // Queues a system-log entry (major type, sub-type, operator); null logs nothing.
    void (*m_pfnAddLog)(int major, int minor, LPCSTR user) = nullptr;
};
BackupHostSettings& BackupHost();
