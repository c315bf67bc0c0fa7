/*
 * Checks the registry calls against a store kept in the test's own folder, along with keys whose
 * contents come from the running PC. The fixture's helpers open keys and move strings in and out,
 * and the tests use them to check values, enumeration, error codes and access rights. Other tests
 * reach the same store from a second process, from several writers at once, or by writing
 * registry.dat by hand before the first open. The last one follows a value written under the Run
 * key to a desktop autostart file and back.
 */
#include "platform/win32/win32.h"

#include "test_home.h"

#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class Registry : public TempHome {
protected:
    // The caller owns the returned handle and closes it. A failure is recorded but does not stop
    // the test, and the handle is then whatever the call left in key, at first null.
    HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, access, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    static LONG SetSz(HKEY key, const char* name, const std::string& text) {
        // The size includes the terminating NUL, as REG_SZ data is stored with it.
        return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD(text.size() + 1));
    }
    static std::string QuerySz(HKEY key, const char* name) {
        char buffer[256] = {};
        DWORD size = sizeof buffer;
        DWORD type = 0;
        // A missing value, a wrong type and data over 256 bytes all end up as the marker, which
        // keeps them apart from a value that is an empty string.
        if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ) {
            return "<missing>";
        }
        return buffer;
    }
};

TEST_F(Registry, ValuesKeysAndTheirErrors) {
    DWORD disposition = 0;
    HKEY key = Create(HKEY_CURRENT_USER, "softWare\\Mirax-Server", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    // A second handle to the same key: case and a trailing backslash make no difference to the
    // path. What is written through one handle is read through the other below.
    HKEY same = Create(HKEY_CURRENT_USER, "SOFTWARE\\mirax-server\\", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));

    const DWORD number = 0x12345678;
    const BYTE blob[3] = {0, 1, 2};
    const char multi[] = "first\0second\0";
    ASSERT_EQ(SetSz(key, "AppPath", "C:\\Prog"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Blob", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
              ERROR_SUCCESS);
    ASSERT_EQ(SetSz(same, "apppath", "D:\\Prog"), ERROR_SUCCESS); // replaces, keeps its place and name

    EXPECT_EQ(QuerySz(key, "APPPATH"), "D:\\Prog");
    DWORD type = 0, size = 0, value = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Count", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(size, 4u);
    // size still holds the 4 from the query before, and now serves as the buffer size.
    EXPECT_EQ(RegQueryValueEx(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, number);
    char small[4];
    size = sizeof small;
    // A buffer that is too small still yields the type and the full size: 6 + 7 + 1 = 14 bytes,
    // counting the NUL that ends the list.
    EXPECT_EQ(RegQueryValueEx(key, "List", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, DWORD(sizeof multi));
    EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
    EXPECT_EQ(RegQueryValueEx(key, "Nothing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // Values in the order of creation.
    std::vector<std::string> names;
    char name[64];
    for (DWORD i = 0;; ++i) {
        // Set anew on each pass, because the call takes the buffer size in it and returns the
        // name's length without the NUL.
        DWORD nameSize = sizeof name;
        LONG rc = RegEnumValue(key, i, name, &nameSize, nullptr, &type, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) {
            break;
        }
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(nameSize, strlen(name));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"AppPath", "Count", "Blob", "List"}));
    DWORD tiny = 3;
    EXPECT_EQ(RegEnumValue(key, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    // Subkeys in alphabetical order; a key with subkeys cannot be deleted.
    for (const char* sub : {"b", "C", "a"}) {
        RegCloseKey(Create(key, sub));
    }
    HKEY deep = Create(key, "a\\deeper");
    names.clear();
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyEx(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.push_back(name);
    }
    // The order ignores case; by byte value "C" would come before "a" and "b".
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "C"}));
    DWORD subKeys = 0, values = 0, longest = 0;
    EXPECT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &longest,
                              nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(values, 4u);
    // The longest value name is AppPath with 7 characters, the NUL not counted.
    EXPECT_EQ(longest, 7u);
    EXPECT_EQ(RegDeleteKey(key, "a"), ERROR_ACCESS_DENIED);
    // A key can be deleted while a handle to it is open. The handle stays valid for closing, but
    // writes through it report ERROR_KEY_DELETED.
    EXPECT_EQ(RegDeleteKey(key, "A\\Deeper"), ERROR_SUCCESS);
    EXPECT_EQ(SetSz(deep, "x", "y"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKey(key, "a\\deeper"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(deep);

    // Default values through the old calls; writes need KEY_SET_VALUE.
    EXPECT_EQ(RegSetValue(key, "b", REG_SZ, "default text", 0), ERROR_SUCCESS);
    char text[32];
    LONG textSize = sizeof text;
    EXPECT_EQ(RegQueryValue(key, "b", text, &textSize), ERROR_SUCCESS);
    EXPECT_STREQ(text, "default text");
    textSize = sizeof text;
    // Key c exists but has no default value, which reads as an empty string with success, not as
    // an error.
    EXPECT_EQ(RegQueryValue(key, "c", text, &textSize), ERROR_SUCCESS);
    EXPECT_STREQ(text, "");
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Mirax-Server", 0, KEY_READ, &readOnly),
              ERROR_SUCCESS);
    EXPECT_EQ(SetSz(readOnly, "AppPath", "E:\\"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(key, "Blob"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "Blob"), ERROR_FILE_NOT_FOUND);
    HKEY missing = nullptr;
    // The same path under the other root is a different key, and nothing has created it there.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Mirax-Server", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    // key and same name one registry key but are separate handles, so both are closed; a second
    // close of key then fails.
    for (HKEY k : {key, same, readOnly}) {
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

// Runs only as the child of ValuesSurviveAProcessRestart.
TEST_F(Registry, ChildWrites) {
    // The variable is set just in the child made by ValuesSurviveAProcessRestart, so a normal run
    // skips this test. The value replaces the child's own folder before the key is opened, so that
    // both processes use one store.
    const char* home = std::getenv("TAVO_REGISTRY_CHILD_HOME");
    if (home == nullptr) {
        GTEST_SKIP() << "runs as a child process only";
    }
    ::setenv("TAVO_HOME", home, 1);
    HKEY key = Create(HKEY_CURRENT_USER, "softWare\\Mirax-Server");
    EXPECT_EQ(SetSz(key, "BAutoStartup", "1"), ERROR_SUCCESS);
    EXPECT_EQ(SetSz(key, "ConfigName", "2012-09-10.ini"), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Registry, ValuesSurviveAProcessRestart) {
    HKEY key = Create(HKEY_CURRENT_USER, "softWare\\Mirax-Server");
    ASSERT_EQ(SetSz(key, "BAutoStartup", "0"), ERROR_SUCCESS);
    EXPECT_EQ(QuerySz(key, "BAutoStartup"), "0");

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // Starting the test binary afresh, instead of going on in the fork, leaves the child without
    // the parent's registry state in memory. The filter must match the name of the test above.
    if (pid == 0) {
        ::setenv("TAVO_REGISTRY_CHILD_HOME", home_.c_str(), 1);
        ::execl("/proc/self/exe", "child", "--gtest_filter=Registry.ChildWrites",
                static_cast<char*>(nullptr));
        // Reached only when execl fails; 127 then fails the exit status check in the parent.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // gtest does not count a skipped test as a failure, so status 0 alone does not prove that the
    // child wrote; the values read below do.
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The open handle sees the other process's writes.
    EXPECT_EQ(QuerySz(key, "BAutoStartup"), "1");
    EXPECT_EQ(QuerySz(key, "ConfigName"), "2012-09-10.ini");
    RegCloseKey(key);
}

TEST_F(Registry, ConcurrentProcessesLoseNoWrite) {
    constexpr int kProcesses = 3;
    constexpr int kValues = 15;
    // Value names carry the writer's number, so no writer replaces another's value and a gap in
    // the final reads is a lost write. The writers also race to create the key.
    auto write = [this](int writer) {
        HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Test");
        for (int i = 0; i < kValues; ++i) {
            const std::string name = "p" + std::to_string(writer) + "v" + std::to_string(i);
            SetSz(key, name.c_str(), std::to_string(i));
        }
        RegCloseKey(key);
    };
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            write(p);
            _exit(0);
        }
        children.push_back(pid);
    }
    // Started after the forks, so that the children are copied from a process without this thread.
    // The children are writers 0 to 2, the thread is 3 and this one 4: 75 values in all.
    std::thread thread(write, kProcesses);
    write(kProcesses + 1);
    thread.join();
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\test", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (int writer = 0; writer < kProcesses + 2; ++writer) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = "p" + std::to_string(writer) + "v" + std::to_string(i);
            EXPECT_EQ(QuerySz(key, name.c_str()), std::to_string(i)) << name;
        }
    }
    RegCloseKey(key);
}

TEST_F(Registry, DamagedStoreLinesAreSkipped) {
    // A value line reads "name"=type:hex, so Good is type 1 with the bytes of "ok" and a NUL. Odd
    // has half a byte, NoType no number, HugeType one far too long, and WideType is 2 to the power
    // of 32, which would wrap to 0 in a DWORD.
    WriteFile("registry.dat", "tavo registry 1\n"
                              "[HKEY_CURRENT_USER\\A]\n"
                              "\"Good\"=1:6f6b00\n"
                              "\"Odd\"=1:6f6\n"
                              "garbage\n"
                              "\"NoType\"=:00\n"
                              "\"HugeType\"=12345678901234567890123:00\n"
                              "\"WideType\"=4294967296:00\n"
                              "[HKEY_NOWHERE\\B]\n"
                              "\"Lost\"=4:01000000\n"
                              "[HKEY_CURRENT_USER\\A\\%5Cslash]\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "a", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QuerySz(key, "good"), "ok");
    DWORD values = 0, subKeys = 0;
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                    nullptr, nullptr);
    // Good alone is left. Lost must not slip into A either: its section has an unknown root, and a
    // reader that skipped just that header line would count it here.
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(subKeys, 1u);
    RegCloseKey(key);
}

TEST_F(Registry, LiveKeysAnswerFromThePc) {
    ::setenv("TAVO_COM7", "/dev/null", 1);
    // The variable set above makes COM7 appear, listed under a device number one lower, Serial6.
    // It holds for the whole process and is therefore unset again after the reads.
    HKEY serial = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &serial),
              ERROR_SUCCESS);
    EXPECT_EQ(QuerySz(serial, "\\Device\\Serial6"), "COM7");
    EXPECT_EQ(SetSz(serial, "\\Device\\Serial9", "COM10"), ERROR_ACCESS_DENIED);
    RegCloseKey(serial);
    ::unsetenv("TAVO_COM7");
    HKEY hardware = nullptr;
    // Full access is asked for here, and creating a key below the live one is still refused.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "hardware\\devicemap\\serialcomm\\x", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &hardware, nullptr),
              ERROR_ACCESS_DENIED);

    for (const char* path : {"PerfStats\\StartStat", "PerfStats\\StatData", "PerfStats\\StopStat"}) {
        HKEY stats = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_DYN_DATA, path, 0, KEY_ALL_ACCESS, &stats), ERROR_SUCCESS) << path;
        // 999 lies outside the allowed range, so a call that reports success without filling in
        // usage fails the check below.
        DWORD usage = 999, size = sizeof usage, type = 0;
        EXPECT_EQ(RegQueryValueEx(stats, "KERNEL\\CPUUsage", nullptr, &type, reinterpret_cast<BYTE*>(&usage),
                                  &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD(REG_DWORD));
        EXPECT_LE(usage, 100u);
        RegCloseKey(stats);
    }

    // The adapter enumeration as the adapter information reads it.
    HKEY adapters = nullptr;
    ASSERT_EQ(
        RegOpenKeyEx(HKEY_LOCAL_MACHINE,
                     "System\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-08002be10318}", 0,
                     KEY_READ, &adapters),
        ERROR_SUCCESS);
    char id[256];
    // Ends at the first index without a key. On a PC that lists no adapters the body does not run,
    // and the test passes on opening the class key alone.
    for (DWORD i = 0; RegEnumKey(adapters, i, id, sizeof id) == ERROR_SUCCESS; ++i) {
        HKEY adapter = nullptr, ndi = nullptr, tcpip = nullptr;
        ASSERT_EQ(RegOpenKeyEx(adapters, id, 0, KEY_READ, &adapter), ERROR_SUCCESS);
        ASSERT_EQ(RegOpenKeyEx(adapter, "Ndi\\Interfaces", 0, KEY_READ, &ndi), ERROR_SUCCESS);
        EXPECT_EQ(QuerySz(ndi, "LowerRange"), "ethernet");
        // The instance ID links the two places: read from the adapter's class key, it names the
        // subkey that holds the adapter's TCP/IP settings.
        const std::string instance = QuerySz(adapter, "NetCfgInstanceID");
        ASSERT_NE(instance, "<missing>");
        const std::string path =
            "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\" + instance;
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &tcpip), ERROR_SUCCESS);
        char list[256] = {};
        DWORD size = sizeof list, type = 0;
        ASSERT_EQ(RegQueryValueEx(tcpip, "IPAddress", nullptr, &type, reinterpret_cast<BYTE*>(list), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
        in_addr parsed{};
        // Read as a C string, the list ends at its first NUL, so this checks the first address;
        // inet_pton returns 1 for valid IPv4 text.
        EXPECT_EQ(inet_pton(AF_INET, list, &parsed), 1) << list;
        for (HKEY k : {adapter, ndi, tcpip}) {
            RegCloseKey(k);
        }
    }
    RegCloseKey(adapters);
}

} // namespace

TEST_F(Registry, RunValuesBecomeAutostartEntriesOfTheDesktopSession) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv below may invalidate the text that getenv returned; later, saved
    // is just compared with null.
    const std::string savedConfig = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    WriteFile("Station", "#!/bin/sh\n");
    HKEY run = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr),
              ERROR_SUCCESS);
    // A Windows command line: the program as the program folder names it, ".exe" included.
    std::string folder = home_;
    for (char& c : folder)
        c = c == '/' ? '\\' : c;
    EXPECT_EQ(SetSz(run, "Station", ("\"" + folder + "\\Station.exe\" -a \"b $c\"").c_str()), ERROR_SUCCESS);
    const std::string entry = ReadFile("config/autostart/Station.desktop");
    // TAVO_HOME is passed through env so that the program starts with the same folder. The ".exe"
    // is gone, backslashes in the path are slashes again, and the arguments are quoted. The $ gets
    // a backslash for the Exec quoting, which the desktop file's string escaping doubles, so the
    // file holds b \\$c.
    EXPECT_EQ(entry, "[Desktop Entry]\nType=Application\nName=Station\nExec=env \"TAVO_HOME=" + home_ +
                         "\" \"" + home_ +
                         "/Station\" \"-a\" \"b \\\\$c\"\nX-GNOME-Autostart-enabled=true\n");
    // The value name is matched without regard to case, and the file created as Station.desktop
    // goes with it.
    EXPECT_EQ(RegDeleteValue(run, "station"), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(Path("config/autostart/Station.desktop")));
    // Other keys have no such mirror.
    HKEY other = nullptr;
    // Ends in Run as well, but under another path and root, so the last part of the name alone
    // must not trigger an entry.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Other\\Run", &other), ERROR_SUCCESS);
    EXPECT_EQ(SetSz(other, "Station", "x"), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(Path("config/autostart/Station.desktop")));
    RegCloseKey(other);
    RegCloseKey(run);
    // An unset variable is unset again and not set to an empty string, so later tests find the
    // environment as it was.
    if (saved != nullptr)
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
