// Settings that must be known before the database is open or must survive a new database: text
// values under the current user's registry key "softWare\Mirax-Server" (on Linux the registry
// stand-in's settings file "registry.dat" in the program folder).
//   "AppPath"        the program folder
//   "ConfigName"     file name of the backup to restore at the next start (in "\CONFIG\")
//   "BReSetConfig"   "1": empty every configuration table at the next start
//   "BRestoreConfig" "1": restore the backup "ConfigName" at the next start
//   "ConfigImporter" the account that chose that backup (its user list is restored on its behalf)
//   "BAutoStartup"   "1": the next start is an automatic one (recent login, no failure on login)
#pragma once

#include "platform/win32/win32.h"

enum { RegSettingTextSize = 256 };

class CRegSetting {
public:
    // Opens the key with read and write access, creating it when missing.
    CRegSetting();
    ~CRegSetting();
    CRegSetting(const CRegSetting&) = delete;
    CRegSetting& operator=(const CRegSetting&) = delete;

    // Every operation answers 0, or -1 when the key is not open (nothing changed). The text getters
    // fill a buffer of RegSettingTextSize bytes and also answer -1 when the value is missing or is
    // not a terminated text; the buffer is then unchanged. A flag reads 1 only for the text "1";
    // a missing or unreadable flag reads 0.
    int SetAppPath(const char* path);
    int GetAppPath(char* path);
    int SetConfigName(const char* name);
    int GetConfigName(char* name);
    int SetConfigImporter(const char* name);
    int GetConfigImporter(char* name);
    int SetBReSetConfig(int flag);
    int GetBReSetConfig(int* flag);
    int SetBRestoreConfig(int flag);
    int GetBRestoreConfig(int* flag);
    int SetBAutoStartup(int flag);
    int GetBAutoStartup(int* flag);

    BOOL IsValid() const { return m_bValid; }

private:
    int SetText(const char* name, const char* text);
    int GetText(const char* name, char* text);
    int SetFlag(const char* name, int flag);
    int GetFlag(const char* name, int* flag);

    HKEY m_hKey = nullptr;
    BOOL m_bValid = FALSE;
};

// The program's one settings object, opened at its first use (after the program folder is known)
// and kept open for the life of the process.
CRegSetting& RegSetting();

// Prepares the next start to log on and start the program by itself (the timed reboot uses it):
// the Windows logon gets "AutoAdminLogon" "1" and the user name of the system settings when its key
// exists (no password is ever stored: a "DefaultPassword" left by an earlier version is removed);
// the machine's autostart "Miraxautorun" names this program's own file (on Linux an autostart entry
// of the desktop session); "BAutoStartup" is set to 1 whatever the two achieved. 0, or -1 when a
// logon or autostart value cannot be written.
int SetAutoLogon();
