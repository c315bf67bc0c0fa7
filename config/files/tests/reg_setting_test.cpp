// The registry settings and the automatic logon.
#include "config/files/reg_setting.h"
#include "program_folder.h"

#include "engine/app_object.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened reads as an empty text.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the key if it is missing, so tests can run in any order. The caller closes the handle.
HKEY OpenSettings() {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "softWare\\Mirax-Server", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

TEST(RegSetting, TextsAndFlagsWithTheirReadRules) {
    CRegSetting& reg = RegSetting();
    ASSERT_TRUE(reg.IsValid());
    char text[RegSettingTextSize] = "unchanged";
    HKEY key = OpenSettings();
    // Whatever an earlier run stored is removed first, to reach the missing case: the getter
    // returns -1 and leaves the buffer as it was.
    RegDeleteValueA(key, "ConfigName");
    EXPECT_EQ(reg.GetConfigName(text), -1);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(reg.SetConfigName("2012-09-10-08-05-33.ini"), 0);
    EXPECT_EQ(reg.GetConfigName(text), 0);
    EXPECT_STREQ(text, "2012-09-10-08-05-33.ini");

    // Values that are not terminated texts are unreadable.
    const BYTE raw[4] = {'C', ':', '\\', 'x'};
    // Four bytes without a terminating zero: the type is right, but the value is still refused.
    // The DWORD below fails by its type instead.
    RegSetValueExA(key, "AppPath", 0, REG_SZ, raw, sizeof raw);
    EXPECT_EQ(reg.GetAppPath(text), -1);
    const DWORD number = 1;
    RegSetValueExA(key, "AppPath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    EXPECT_EQ(reg.GetAppPath(text), -1);
    EXPECT_STREQ(text, "2012-09-10-08-05-33.ini");

    // Only the exact text "1" sets a flag; "1 " with a trailing blank does not. Unlike a text, a
    // missing flag is no error: the call returns 0 and the flag reads as 0.
    struct Case {
        const char* stored; // null: missing
        int flag;
    } cases[] = {{"1", 1}, {"0", 0}, {"yes", 0}, {"1 ", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        if (c.stored)
            RegSetValueExA(key, "BRestoreConfig", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.stored),
                           DWORD(std::strlen(c.stored) + 1));
        else
            RegDeleteValueA(key, "BRestoreConfig");
        // 7 is neither result, so the check proves that the getter writes the flag even when the
        // value is missing.
        int flag = 7;
        EXPECT_EQ(reg.GetBRestoreConfig(&flag), 0);
        EXPECT_EQ(flag, c.flag) << (c.stored ? c.stored : "missing");
    }
    EXPECT_EQ(reg.SetBReSetConfig(1), 0);
    int flag = 0;
    EXPECT_EQ(reg.GetBReSetConfig(&flag), 0);
    EXPECT_EQ(flag, 1);
    RegCloseKey(key);
}

TEST(RegSetting, AutoLogonStartsTheInstalledProgramAndStoresNoPassword) {
    const std::filesystem::path config = tavo::test::ProgramFolderEnvironment::Folder() / "xdg";
    // Sends the autostart entry into the test's own folder instead of the real configuration of
    // whoever runs the tests.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::strcpy(theApp.m_SysParam.OSuser, "operator");
    std::strcpy(theApp.m_SysParam.OSpassword, "s3cret-pw");
    HKEY winlogon = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &winlogon, nullptr),
              ERROR_SUCCESS);
    // An old password is planted so that the test can tell removal from never having been written.
    // The size 4 includes the terminating zero.
    RegSetValueExA(winlogon, "DefaultPassword", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
    // A user-writable folder in the user's settings must not reach the machine's autostart.
    RegSetting().SetAppPath("C:\\Users\\Public\\evil");
    // Starts from 0, so the 1 read at the end can only come from SetAutoLogon.
    RegSetting().SetBAutoStartup(0);

    EXPECT_EQ(SetAutoLogon(), 0);

    // A value that does not exist leaves the buffer untouched, so "<missing>" tells a deleted
    // value from an empty one.
    auto query = [](HKEY key, const char* name) {
        char text[256] = "<missing>";
        DWORD size = sizeof text;
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        return std::string(text);
    };
    EXPECT_EQ(query(winlogon, "AutoAdminLogon"), "1");
    EXPECT_EQ(query(winlogon, "DefaultUserName"), "operator");
    EXPECT_EQ(query(winlogon, "DefaultPassword"), "<missing>");
    RegCloseKey(winlogon);
    HKEY run = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                            KEY_READ, &run),
              ERROR_SUCCESS);
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    // The entry must name the running executable, not the AppPath set above. The quotes keep a
    // path with blanks together as one program name.
    EXPECT_EQ(query(run, "Miraxautorun"), std::string("\"") + program + "\"");
    RegCloseKey(run);
    int flag = 0;
    RegSetting().GetBAutoStartup(&flag);
    EXPECT_EQ(flag, 1);

    const std::string entry = ReadAll(config / "autostart" / "Miraxautorun.desktop");
    // This also proves that the entry was found and read; on an empty text the searches for
    // unwanted words would pass without meaning.
    EXPECT_NE(entry.find("Exec=env"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("evil"), std::string::npos);
    // The password is nowhere: neither in the settings file nor in the autostart entry.
    std::string hex;
    // The settings file is searched for the bytes as hex digits as well as for plain text; 's',
    // for example, becomes "73". The cast keeps a byte above 0x7f from being sign-extended into
    // more than two digits.
    for (char c : std::string("s3cret-pw")) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    const std::string store = ReadAll(tavo::test::ProgramFolderEnvironment::Folder() / "registry.dat");
    EXPECT_EQ(store.find(hex), std::string::npos);
    EXPECT_EQ(store.find("s3cret"), std::string::npos);
    EXPECT_EQ(entry.find("s3cret"), std::string::npos);
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
