/*
 * Keeps a few program settings as text values under one key of the current user, and sets up
 * automatic logon and program start for the machine. The named getters and setters go through
 * GetText and SetText, with flags stored as "1" or "0" on top of them. The key is opened once, in
 * the constructor, and m_bValid tells the other methods whether it can be used.
 */
#include "config/files/reg_setting.h"

#include "engine/app_object.h"
#include "platform/win32/registry.h"

#include <cstring>
#include <string>

namespace {

const char kKey[] = "softWare\\Mirax-Server";
const char kWinlogon[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr REGSAM kAccess = 0x2001F; // read and write
constexpr REGSAM kFullAccess = 0xF003F;

// The stored size includes the terminating zero, without which GetText would refuse the value.
LONG SetSz(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

} // namespace

// Made on the first call and never deleted, so its destructor does not run and the key stays open
// until the process ends.
CRegSetting& RegSetting() {
    static CRegSetting& setting = *new CRegSetting; // threads may still read settings during exit
    return setting;
}

CRegSetting::CRegSetting() {
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, kAccess, &m_hKey) == ERROR_SUCCESS ||
        RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, kAccess, nullptr, &m_hKey, nullptr) ==
            ERROR_SUCCESS)
        m_bValid = TRUE;
}

CRegSetting::~CRegSetting() {
    if (m_bValid)
        RegCloseKey(m_hKey);
}

// Null is turned away here because SetSz measures the text with strlen; an empty text is stored as
// a single zero byte.
int CRegSetting::SetText(const char* name, const char* text) {
    if (!m_bValid || !text)
        return -1;
    SetSz(m_hKey, name, text);
    return 0;
}

// The caller's text must have room for RegSettingTextSize bytes, since a value up to that size is
// copied; a longer one makes the query fail. On -1 the text is left untouched. The named text
// getters hand their buffer straight on, so the same holds for them.
int CRegSetting::GetText(const char* name, char* text) {
    if (!m_bValid)
        return -1;
    char buffer[RegSettingTextSize] = {};
    DWORD type = 0, size = sizeof buffer;
    if (RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return -1;
    // Only a text that ends with its terminating zero (a multi-text with its two) is taken.
    const bool text_type = type == REG_SZ || type == REG_EXPAND_SZ;
    // The size tests come first so that an empty value does not index before the buffer. A
    // multi-text of "a" and "b" takes 5 bytes, the last two being zeros.
    const bool terminated =
        text_type ? size >= 1 && buffer[size - 1] == '\0'
                  : type == REG_MULTI_SZ && size >= 2 && buffer[size - 1] == '\0' && buffer[size - 2] == '\0';
    if ((!text_type && type != REG_MULTI_SZ) || !terminated)
        return -1;
    std::memcpy(text, buffer, size);
    return 0;
}

int CRegSetting::SetFlag(const char* name, int flag) {
    return SetText(name, flag ? "1" : "0");
}

// Returns -1, with *flag unchanged, only when the key is not open. A missing or refused value, or
// a text other than exactly "1", gives a flag of 0 and still returns 0.
int CRegSetting::GetFlag(const char* name, int* flag) {
    if (!m_bValid)
        return -1;
    char text[RegSettingTextSize] = {};
    *flag = GetText(name, text) == 0 && !std::strcmp(text, "1") ? 1 : 0;
    return 0;
}

int CRegSetting::SetAppPath(const char* path) {
    return SetText("AppPath", path);
}
int CRegSetting::GetAppPath(char* path) {
    return GetText("AppPath", path);
}
int CRegSetting::SetConfigName(const char* name) {
    return SetText("ConfigName", name);
}
int CRegSetting::GetConfigName(char* name) {
    return GetText("ConfigName", name);
}
int CRegSetting::SetConfigImporter(const char* name) {
    return SetText("ConfigImporter", name);
}
int CRegSetting::GetConfigImporter(char* name) {
    return GetText("ConfigImporter", name);
}
int CRegSetting::SetBReSetConfig(int flag) {
    return SetFlag("BReSetConfig", flag);
}
int CRegSetting::GetBReSetConfig(int* flag) {
    return GetFlag("BReSetConfig", flag);
}
int CRegSetting::SetBRestoreConfig(int flag) {
    return SetFlag("BRestoreConfig", flag);
}
int CRegSetting::GetBRestoreConfig(int* flag) {
    return GetFlag("BRestoreConfig", flag);
}
int CRegSetting::SetBAutoStartup(int flag) {
    return SetFlag("BAutoStartup", flag);
}
int CRegSetting::GetBAutoStartup(int* flag) {
    return GetFlag("BAutoStartup", flag);
}

// A failed value write in either half gives -1, but the second half is tried whatever the first
// one did.
int SetAutoLogon() {
    int result = 0;
    HKEY winlogon = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, kFullAccess, &winlogon) == ERROR_SUCCESS) {
        const SystemParamRecord system = ConfigOwner().SystemParam();
        // One byte longer than the field, so the name ends with a zero even when it fills OSuser
        // completely.
        char user[sizeof system.OSuser + 1] = {};
        std::memcpy(user, system.OSuser, sizeof system.OSuser);
        // If the first write fails, the user name is not written; the password value below is
        // deleted either way.
        if (SetSz(winlogon, "AutoAdminLogon", "1") != ERROR_SUCCESS ||
            SetSz(winlogon, "DefaultUserName", user) != ERROR_SUCCESS)
            result = -1;
        // The logon password is never kept in the registry, where any local user could read it.
        RegDeleteValueA(winlogon, "DefaultPassword");
        RegCloseKey(winlogon);
    }
    // The machine-wide autostart names the installed program itself, never a path that a user can
    // change (the user's "AppPath" is writable by that user).
    HKEY run = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, nullptr, 0, kFullAccess, nullptr, &run, nullptr) ==
        ERROR_SUCCESS) {
        char program[MAX_PATH] = {};
        if (GetModuleFileNameA(nullptr, program, sizeof program) > 0) {
            // The quotes keep a path with spaces, such as one under "Program Files", together as
            // one program name.
            const std::string command = std::string("\"") + program + "\"";
            if (SetSz(run, "Miraxautorun", command.c_str()) != ERROR_SUCCESS)
                result = -1;
        }
        RegCloseKey(run);
    }
    RegSetting().SetBAutoStartup(1);
    return result;
}
