/*
 * Checks the process and system calls: command lines, starting and opening processes, environment,
 * program search, library loading, and machine facts such as version, memory and language. Many
 * cases run this test program again as a helper, either through w32test::Child or with a
 * --w32-child argument, and judge it by its exit code or by the lines it writes to a file.
 * ScopedHome and ScopedEnv change settings of the whole process for one scope, so a case must let
 * them go out of scope before it relies on the former values.
 */
#include "child.h"
#include "platform/win32/processor.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/process_env.h"
#include "platform/win32/win32.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Adds quotes but escapes nothing, so it suits paths only: a quote inside the text or a backslash
// at its end would change how the line splits.
std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

// A file that cannot be opened gives an empty list, which lets WaitForLines poll before the helper
// has created it.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Waits (bounded) until a helper has written its file's last line.
bool WaitForLines(const std::string& path, size_t count) {
    // The file is read afresh on each check, so lines added since the last look are counted.
    return tavo::test::WaitFor([&] { return ReadLines(path).size() >= count; });
}

// Swaps the slashes only and adds no drive letter: /home/x becomes \home\x.
std::string WindowsForm(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

// Sets a variable for one scope, or removes it when value is null, and puts the former state back
// at the end. Two objects for the same name must nest, as each restores what it found.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied at once, because the pointer from getenv may no longer be valid after setenv
            // or unsetenv.
            old_ = old;
            had_ = true;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { had_ ? setenv(name_.c_str(), old_.c_str(), 1) : unsetenv(name_.c_str()); }

private:
    std::string name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty string; only the latter is
    // set again.
    bool had_ = false;
};

} // namespace

TEST(Process, CommandLinesSplitAsWindowsProgramsSplitThem) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // Backslashes matter only before a quote. In a\\\"b the first two make one backslash and the
    // third makes the quote literal, giving a\"b. In "a\\" the pair makes one backslash and the
    // quote closes the argument. A doubled quote inside quotes stands for one, and "" is an empty
    // argument, while an empty line has none.
    const Case cases[] = {
        {"prog a  b", {"prog", "a", "b"}},
        {R"("C:\Program Files\x.exe" "a b" c)", {R"(C:\Program Files\x.exe)", "a b", "c"}},
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},
        {R"(p "a\\" b)", {"p", R"(a\)", "b"}},
        {R"(p a\\b C:\dir\ x)", {"p", R"(a\\b)", R"(C:\dir\)", "x"}},
        {R"(p "he said ""hi""")", {"p", R"(he said "hi")"}},
        {R"(p "" x)", {"p", "", "x"}},
        {"  p\t", {"p"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::SplitCommandLine(c.line), c.args) << c.line;
    }
}

// The program's own command line names its executable and gives back the arguments it was started
// with, so that starting it again passes the same arguments.
TEST(Process, CommandLineGivesBackTheProgramAndItsArguments) {
    w32test::ScopedHome home;
    const std::string out = home.path() + "/cmdline.txt";
    // One argument for each hard case of quoting: a space, a quote, a backslash at the end, a
    // backslash before a quote, an empty string and a tab.
    const std::vector<std::string> given{"cmdline", out, "a b", "c\"d", "tail\\", "x\\\"y", "", "\t"};
    {
        w32test::Child child(given);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.Wait(), 0);
    }
    // Read whole and in binary, so that nothing in the line is altered or split before the
    // comparison.
    std::ifstream in(out, std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The split arguments are compared, not the text, so the line may quote them in whatever way
    // splits back correctly.
    EXPECT_EQ(win32::SplitCommandLine(line), w32test::ChildCommand(given)) << line;

    const std::vector<std::string> program{"/opt/my tools/p", "plain"};
    // Only the argument that needs quotes gets them; plain stays bare.
    EXPECT_EQ(win32::JoinCommandLine(program), "\"/opt/my tools/p\" plain");
    EXPECT_EQ(win32::SplitCommandLine(win32::JoinCommandLine(program)), program);
}

// A process opened by its id is waited for until it ends, even before its parent collected it.
TEST(Process, OpenedProcessIsWaitedForUntilItEnds) {
    // The process id keeps the name apart from that of another run of the tests at the same time.
    const std::string name = "w32-open-process-" + std::to_string(GetCurrentProcessId());
    w32test::Child child({"mutex", name});
    // Reading the child's first byte makes sure it is up and running before it is opened by its
    // id.
    ASSERT_EQ(child.Read(), 'C');
    const DWORD pid = DWORD(child.pid());
    HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(opened, &code)); // only a wait is offered
    EXPECT_FALSE(TerminateProcess(opened, 1));
    // Still running: the refused TerminateProcess must not have ended it.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    child.Send('x');
    // Waited for before child.Wait(), so the child has ended but has not yet been collected by
    // this process.
    EXPECT_EQ(WaitForSingleObject(opened, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(opened));
    EXPECT_EQ(child.Wait(), 0);

    struct Refusal {
        DWORD access;
        DWORD pid;
        DWORD error;
    };
    // Asking for more than SYNCHRONIZE is refused even for the program's own id, and an id that
    // names no process is an invalid parameter.
    const Refusal refusals[] = {
        {SYNCHRONIZE | PROCESS_TERMINATE, GetCurrentProcessId(), ERROR_ACCESS_DENIED},
        {PROCESS_QUERY_INFORMATION, GetCurrentProcessId(), ERROR_ACCESS_DENIED},
        {SYNCHRONIZE, 0, ERROR_INVALID_PARAMETER},
        {SYNCHRONIZE, 0x7FFFFFF0u, ERROR_INVALID_PARAMETER}, // above the kernel's largest id
    };
    for (const Refusal& r : refusals) {
        // Cleared so that an error left by the row before cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(OpenProcess(r.access, FALSE, r.pid), nullptr) << r.access << " " << r.pid;
        EXPECT_EQ(GetLastError(), r.error) << r.access << " " << r.pid;
    }
}

TEST(Process, EnvironmentVariablesAreSetReadAndRemoved) {
    // Removes a value inherited from outside, so the first read finds nothing, and restores it at
    // the end.
    ScopedEnv clean("W32_TEST_VARIABLE", nullptr);
    char buffer[16];
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariable("W32_TEST_VARIABLE", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
    ASSERT_TRUE(SetEnvironmentVariable("W32_TEST_VARIABLE", "a b"));
    // On success the length leaves out the terminating null, 3 for "a b"; the size needed,
    // reported below, counts it and is 4.
    EXPECT_EQ(GetEnvironmentVariable("W32_TEST_VARIABLE", buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "a b");
    EXPECT_EQ(GetEnvironmentVariable("W32_TEST_VARIABLE", buffer, 3), 4u); // too small: the size needed
    EXPECT_STREQ(std::getenv("W32_TEST_VARIABLE"), "a b");                 // what started programs get
    ASSERT_TRUE(SetEnvironmentVariable("W32_TEST_VARIABLE", nullptr));
    EXPECT_EQ(std::getenv("W32_TEST_VARIABLE"), nullptr);
    // A name that contains an equals sign, or is empty, cannot be stored and is refused.
    EXPECT_FALSE(SetEnvironmentVariable("A=B", "x"));
    EXPECT_FALSE(SetEnvironmentVariable("", "x"));
}

TEST(Process, CreateProcessPassesArgumentsVerbatimAndReportsTheExitCode) {
    w32test::ScopedHome home;
    const std::string out = home.path() + "/args.txt";
    const std::string work = home.path() + "/work";
    // Made empty, so that a file x found here later could only come from the touch command having
    // been run.
    fs::create_directory(work);
    const auto command = w32test::ChildCommand({"args", out});
    // Shell syntax must reach the program as plain text.
    std::string line =
        Quote(command[0]) + " " + command[1] + " " + Quote(out) + R"( "a b" c\"d "$(touch x);|&")";
    STARTUPINFO startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The line is passed through data() because CreateProcess takes a writable buffer.
    ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, work.c_str(),
                              &startup, &info));
    EXPECT_NE(info.dwProcessId, 0u);
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    // Starts as STILL_ACTIVE so that a call that leaves it untouched cannot look like exit code 0.
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 0u);
    // The helper writes its working directory first, then one line per argument. c\"d arrives as
    // c"d, and the text with $( ) arrives unexpanded.
    EXPECT_EQ(ReadLines(out), (std::vector<std::string>{work, "a b", "c\"d", "$(touch x);|&"}));
    EXPECT_FALSE(fs::exists(work + "/x"));
    // The thread handle is separate from the process handle, and each must be closed.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);

    // "x.exe" finds the program built as "x"; the exit code comes back.
    line = Quote(command[0] + ".exe") + " --w32-child=exit 7";
    ASSERT_TRUE(
        CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);

    line = "no-such-program-here.exe a";
    EXPECT_FALSE(
        CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // WinExec gives the error as its return value, where CreateProcess leaves it to GetLastError.
    EXPECT_EQ(WinExec("no-such-program-here.exe", 1), UINT(ERROR_FILE_NOT_FOUND));
}

TEST(Process, RunningProcessIsStillActiveUntilTerminated) {
    std::string line = Quote(w32test::SelfPath()) + " --w32-child=sleep";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 30), WAIT_TIMEOUT); // it sleeps until killed
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    // STILL_ACTIVE is what the exit code call gives for a running process; the call itself
    // succeeds.
    EXPECT_EQ(code, STILL_ACTIVE);
    // The value passed here becomes the exit code read below, though the process was killed and
    // never returned one.
    EXPECT_TRUE(TerminateProcess(info.hProcess, 42));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

TEST(Process, ShellExecuteAndWinExecStartProgramsWithoutAShell) {
    w32test::ScopedHome home;
    const std::string out = home.path() + "/shell.txt";
    // The semicolon would end a command in a shell; here it must reach the helper as part of an
    // ordinary argument.
    const std::string params = "--w32-child=args " + Quote(out) + " \"1 2\" ;echo";
    auto code = reinterpret_cast<intptr_t>(ShellExecute(
        nullptr, "open", WindowsForm(w32test::SelfPath()).c_str(), params.c_str(), home.path().c_str(), 1));
    // ShellExecute reports success as a value above 32; smaller values are error codes.
    EXPECT_GT(code, 32);
    // No process handle is given back, so the end of the work is seen from the file: the working
    // directory and two arguments make three lines.
    ASSERT_TRUE(WaitForLines(out, 3));
    EXPECT_EQ(ReadLines(out), (std::vector<std::string>{home.path(), "1 2", ";echo"}));

    const std::string out2 = home.path() + "/winexec.txt";
    EXPECT_GT(WinExec((Quote(w32test::SelfPath()) + " --w32-child=args " + Quote(out2) + " z").c_str(), 1),
              31u);
    ASSERT_TRUE(WaitForLines(out2, 2));
    // Only the last line is checked, since WinExec takes no working directory to compare the first
    // with.
    EXPECT_EQ(ReadLines(out2).back(), "z");

    {
        ScopedEnv none("PATH", home.path().c_str()); // no on-screen keyboard there
        EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", "Osk.exe", nullptr, nullptr, 1)),
                  SE_ERR_FNF);
    }
    // The file exists, so the refusal concerns the verb: nothing is associated with printing it.
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecute(nullptr, "print", out.c_str(), nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
}

// A Windows program is found as the desktop's program that stands in for it, as any program is: in
// the program folder or on PATH.
TEST(Process, SearchPathFindsProgramsAndTheDesktopsOnScreenKeyboard) {
    w32test::ScopedHome home;
    const std::string bin = home.path() + "/bin";
    fs::create_directories(bin);
    for (const char* name : {"florence", "tool"}) {
        std::ofstream(bin + "/" + name) << "#!/bin/sh\n";
        // Being executable is what makes these two count as programs; plain, written below without
        // that permission, must not be found.
        fs::permissions(bin + "/" + name, fs::perms::owner_all);
    }
    std::ofstream(bin + "/plain") << "not a program";
    // PATH holds just this folder, so programs installed on the machine cannot affect the results.
    ScopedEnv path("PATH", bin.c_str());
    const struct {
        const char* name;
        const char* extension;
        std::string found; // empty: not found
    } cases[] = {
        {"Osk.exe", nullptr, bin + "/florence"},
        {"osk", nullptr, bin + "/florence"},
        {"tool", ".exe", bin + "/tool"},
        {"tool.exe", nullptr, bin + "/tool"},
        {"plain", nullptr, ""},
        {"missing.exe", nullptr, ""},
        {"bin\\tool", nullptr, ""},
        {"", nullptr, ""},
    };
    for (const auto& c : cases) {
        char buffer[MAX_PATH] = "";
        LPSTR part = nullptr;
        const DWORD length = SearchPath(nullptr, c.name, c.extension, MAX_PATH, buffer, &part);
        // A search that finds nothing returns 0, which equals the size of the empty expected path.
        EXPECT_EQ(length, c.found.size()) << c.name;
        if (c.found.empty())
            continue;
        EXPECT_EQ(std::string(buffer), c.found) << c.name;
        // The last output points at the file name inside the buffer, so with bin + "/tool" it
        // reads "tool".
        EXPECT_EQ(std::string(part), c.found.substr(bin.size() + 1)) << c.name;
        // Too small a buffer is told the size it needs.
        EXPECT_EQ(SearchPath(nullptr, c.name, c.extension, 4, buffer, nullptr), c.found.size() + 1) << c.name;
    }
    fs::remove(bin + "/florence");
    char buffer[MAX_PATH] = "";
    EXPECT_EQ(SearchPath(nullptr, "Osk.exe", nullptr, MAX_PATH, buffer, nullptr), 0u) << buffer;
}

TEST(Process, ModuleFileNameIsInTheProgramFolderInWindowsForm) {
    // The reported name ends in .exe although the real file may have no such ending.
    const std::string exe = fs::path(w32test::SelfPath()).filename().string() + ".exe";
    char name[MAX_PATH];
    {
        w32test::ScopedHome home;
        // The folder is the scoped home, not the one the test binary really lies in.
        const std::string expected = WindowsForm(home.path() + "/" + exe);
        ASSERT_EQ(GetModuleFileName(nullptr, name, MAX_PATH), expected.size());
        EXPECT_EQ(std::string(name), expected);
        // Cut before the last backslash, callers get the program folder back.
        EXPECT_EQ(win32::NativePath(std::string(name, std::strrchr(name, '\\')).c_str()), home.path());
        char small[8];
        // A buffer too small is filled and its full size returned: 8 here, for seven characters
        // and the terminating null.
        EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), DWORD(sizeof small));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(std::string(small), expected.substr(0, 7));
    }
    // Without TAVO_HOME the name falls back to the real path of the running executable.
    ScopedEnv noHome("TAVO_HOME", nullptr);
    GetModuleFileName(GetModuleHandle(nullptr), name, MAX_PATH);
    EXPECT_EQ(std::string(name), WindowsForm(w32test::SelfPath() + ".exe"));
    EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
}

namespace {
int WINAPI Ordinal7() {
    return 7;
}

// FARPROC to the export's own type, as callers cast it.
template <class F> F As(FARPROC function) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(function));
}

// Each line of the process's memory map ends with the mapped file's path, so the text from the
// first slash on is the path. Returns an empty string when no mapped file matches.
std::string LoadedLibraryPath(const char* stem) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(stem) != std::string::npos) {
            return line.substr(slash);
        }
    }
    return {};
}
} // namespace

TEST(Process, LibrariesLoadFromTheProgramFolderOrAreBuiltIn) {
    HMODULE kernel = LoadLibrary("Kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    auto uiLanguage = As<LANGID (*)()>(GetProcAddress(kernel, "GetUserDefaultUILanguage"));
    ASSERT_NE(uiLanguage, nullptr);
    // The function found by name must agree with a direct call to the same function.
    EXPECT_EQ(uiLanguage(), GetUserDefaultUILanguage());
    EXPECT_EQ(GetProcAddress(kernel, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(kernel));

    // Registered as PComm.dll and loaded as pcomm, so neither case nor the extension may matter.
    // The entry "#7" is what a lookup by ordinal 7 finds.
    win32::RegisterBuiltinModule("PComm.dll", {{"#7", reinterpret_cast<void*>(&Ordinal7)}});
    HMODULE pcomm = LoadLibrary("pcomm");
    ASSERT_NE(pcomm, nullptr);
    // An ordinal is passed as a small integer in place of the name pointer, so it must never be
    // read as a string.
    auto byOrdinal = As<int (*)()>(GetProcAddress(pcomm, reinterpret_cast<LPCSTR>(uintptr_t(7))));
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_EQ(byOrdinal(), 7);
    FreeLibrary(pcomm);

    w32test::ScopedHome home;
    // The fresh home holds no such library and none is built in under that name, so loading fails.
    EXPECT_EQ(LoadLibrary("Tavo-2000CHS.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    // "mathx.dll" is libmathx.so in the program folder.
    const std::string libm = LoadedLibraryPath("libm.so");
    ASSERT_FALSE(libm.empty());
    // The C math library serves as a real library with a known export. The new name makes sure it
    // is found through the program folder.
    fs::copy_file(libm, home.path() + "/libmathx.so");
    HMODULE math = LoadLibrary("mathx.dll");
    ASSERT_NE(math, nullptr);
    auto cosine = As<double (*)(double)>(GetProcAddress(math, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(FreeLibrary(math));
    // The first call gave up the only reference, so the handle is no longer valid.
    EXPECT_FALSE(FreeLibrary(math));
}

TEST(System, VersionProcessorsMemoryAndTimes) {
    OSVERSIONINFOEX ex{};
    // The caller states the structure's size, which tells the call which of the two version
    // structures it was given.
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionEx(reinterpret_cast<LPOSVERSIONINFO>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 5u);
    EXPECT_EQ(ex.dwMinorVersion, 1u);
    EXPECT_EQ(ex.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(GetVersion() & 0x80000000u, 0u); // the NT family
    OSVERSIONINFO wrong{};
    // 12 is the size of neither version structure, so the call must refuse to fill it.
    wrong.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionEx(&wrong));

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
#if defined(__x86_64__)
    // Every 64-bit x86 processor has MMX, SSE and SSE2.
    for (DWORD f :
         {PF_MMX_INSTRUCTIONS_AVAILABLE, PF_XMMI_INSTRUCTIONS_AVAILABLE, PF_XMMI64_INSTRUCTIONS_AVAILABLE})
        EXPECT_TRUE(IsProcessorFeaturePresent(f)) << f;
#endif
    EXPECT_FALSE(IsProcessorFeaturePresent(0xFFFF));
    EXPECT_GE(info.dwPageSize, 4096u);
    void* pages = VirtualAlloc(nullptr, 3 * info.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pages) % info.dwPageSize, 0u);
    // Touches the last byte of the third page, offset 12287 with 4096-byte pages, to prove that
    // the whole range is usable.
    static_cast<char*>(pages)[3 * info.dwPageSize - 1] = 1;
    if (!VirtualLock(pages, info.dwPageSize)) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_WORKING_SET_QUOTA)); // the locked-memory limit may be low
    } else {
        EXPECT_TRUE(VirtualUnlock(pages, info.dwPageSize));
    }
    // MEM_RELEASE frees a whole block and accepts only size 0. The refused call must leave the
    // block in place for the valid one after it.
    EXPECT_FALSE(VirtualFree(pages, 5, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(pages, 0, MEM_RELEASE));

    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);

    FILETIME idle{};
    FILETIME kernel{};
    FILETIME user{};
    ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
    // Kernel time includes idle time, so it can never be the smaller; code that computes the load
    // subtracts one from the other.
    EXPECT_GE(win32::FileTimeValue(kernel), win32::FileTimeValue(idle));

    // Time of day as the processor-load window reads it (32 bytes).
    win32::testing::ScopedClockReset reset;
    // The clock is fixed so that the time read back can be compared exactly.
    win32::testing::FixWallClock(133643016000000000ull);
    HMODULE ntdll = GetModuleHandle("ntdll");
    auto query = As<LONG (*)(UINT, PVOID, ULONG, ULONG*)>(GetProcAddress(ntdll, "NtQuerySystemInformation"));
    ASSERT_NE(query, nullptr);
    LONGLONG timeOfDay[4] = {};
    ULONG returned = 0;
    EXPECT_EQ(query(SystemTimeOfDayInformation, timeOfDay, sizeof timeOfDay, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, sizeof timeOfDay);
    // The second value is the current time and must equal the fixed clock; the first, the start of
    // the system, must lie before it.
    EXPECT_EQ(timeOfDay[1], 133643016000000000ll);
    EXPECT_LT(timeOfDay[0], timeOfDay[1]);
    EXPECT_EQ(query(5, timeOfDay, sizeof timeOfDay, nullptr), STATUS_INVALID_INFO_CLASS);

    char name[MAX_COMPUTERNAME_LENGTH + 1];
    // The size works both ways: the buffer's size going in, and the name's length without the null
    // coming out. On failure it comes back as the size needed, null included, hence size + 1
    // below.
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerName(name, &size));
    EXPECT_EQ(size, std::strlen(name));
    EXPECT_LE(size, DWORD(MAX_COMPUTERNAME_LENGTH));
    DWORD tiny = 1;
    EXPECT_FALSE(GetComputerName(name, &tiny));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(tiny, size + 1);
    EXPECT_TRUE(Beep(750, 300));
}

TEST(System, GlobalMemoryBlocks) {
    HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, 10);
    ASSERT_NE(moveable, nullptr);
    auto* data = static_cast<char*>(GlobalLock(moveable));
    ASSERT_NE(data, nullptr);
    // A moveable block's handle is not its address; the data is reached only through GlobalLock.
    EXPECT_NE(static_cast<void*>(data), moveable);
    EXPECT_EQ(data[9], 0);
    EXPECT_EQ(GlobalHandle(data), moveable);
    EXPECT_EQ(GlobalSize(moveable), 10u);
    // The second lock raises the count to two. The first unlock returns TRUE because one lock
    // remains; the second returns FALSE with NO_ERROR, which means fully unlocked, not failed.
    EXPECT_EQ(GlobalLock(moveable), data);
    EXPECT_TRUE(GlobalUnlock(moveable));
    EXPECT_FALSE(GlobalUnlock(moveable));
    EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
    ASSERT_EQ(GlobalReAlloc(moveable, 4096, GMEM_ZEROINIT), moveable);
    EXPECT_EQ(GlobalSize(moveable), 4096u);
    // Locked again after the resize, since the data may have moved and the earlier pointer must
    // not be used. Byte 4095 lies in the added part, which must be zeroed.
    EXPECT_EQ(static_cast<char*>(GlobalLock(moveable))[4095], 0);
    GlobalUnlock(moveable);
    // Null means success here; a failed free returns the handle, as the next line shows.
    EXPECT_EQ(GlobalFree(moveable), nullptr);
    EXPECT_EQ(GlobalFree(moveable), moveable); // already gone
    EXPECT_EQ(GlobalSize(moveable), 0u);

    HGLOBAL fixed = GlobalAlloc(GPTR, 4);
    // For a fixed block the handle is the address itself, so locking returns it unchanged.
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_EQ(LocalFree(fixed), nullptr);
}

TEST(System, LanguagesFollowTheSetting) {
    {
        // Removes the setting for this block only, to see the default language, 0x0804.
        ScopedEnv language("TAVO_LANGID", nullptr);
        EXPECT_EQ(GetUserDefaultLangID(), 0x0804);
        EXPECT_EQ(GetSystemDefaultLangID(), 0x0804);
        EXPECT_EQ(ConvertDefaultLocale(LOCALE_SYSTEM_DEFAULT), 0x0804u);
    }
    ScopedEnv language("TAVO_LANGID", "0x0409");
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
    struct Case {
        LCID locale;
        const char* abbreviation;
    };
    // 0x0004 names a language without a region and still resolves to CHS. LOCALE_USER_DEFAULT
    // follows TAVO_LANGID, so it gives ENU.
    for (const Case& c : {Case{0x0804, "CHS"}, Case{0x0404, "CHT"}, Case{0x0409, "ENU"}, Case{0x0004, "CHS"},
                          Case{LOCALE_USER_DEFAULT, "ENU"}}) {
        char text[4] = {};
        // The count includes the terminating null: three letters make 4, which is why a buffer of
        // 3 is refused below.
        EXPECT_EQ(GetLocaleInfo(c.locale, LOCALE_SABBREVLANGNAME, text, 4), 4) << c.locale;
        EXPECT_STREQ(text, c.abbreviation);
    }
    char text[4];
    EXPECT_EQ(GetLocaleInfo(0x0001, LOCALE_SABBREVLANGNAME, text, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetLocaleInfo(0x0804, LOCALE_SABBREVLANGNAME, text, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(System, PrivilegesAreShapesAndTheMachineIsNeverRestarted) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    ASSERT_TRUE(LookupPrivilegeValue(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid));
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    // AdjustTokenPrivileges can return TRUE without granting everything, so the last error has to
    // be checked as well.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    LUID luid{};
    EXPECT_FALSE(LookupPrivilegeValue(nullptr, "SeMadeUpPrivilege", &luid));
    CloseHandle(token);

    // Must stay ahead of ExitWindowsEx: with the variable set, the call goes on to ask the login
    // manager for a real restart.
    ScopedEnv noReboot("TAVO_ALLOW_REBOOT", nullptr);
    ScopedEnv traced("TAVO_DEBUG_TRACE", "1");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
    // Debug output is UTF-8 on standard error, one line per call.
    OutputDebugString("QV-TRACE \xb1\xa8\xbe\xaf");
    // Both messages are in one capture: the refused restart and the debug line, whose four
    // non-ASCII bytes must come out as two UTF-8 characters.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("refused"), std::string::npos);
    EXPECT_NE(err.find("QV-TRACE 报警\n"), std::string::npos);
}

// Debug output reaches standard error only with the debug setting on: TAVO_DEBUG_TRACE, or by
// default in a debug build; a release build's console stays free of it.
TEST(System, DebugOutputFollowsTheDebugSetting) {
#ifdef NDEBUG
    const bool byDefault = false;
#else
    const bool byDefault = true;
#endif
    // A set but empty variable counts as unset and follows the build's default; "yes" works as
    // well as "1".
    const struct {
        const char* setting; // null: not set
        bool shown;
    } cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"", byDefault}, {nullptr, byDefault}};
    for (const auto& c : cases) {
        ScopedEnv setting("TAVO_DEBUG_TRACE", c.setting);
        testing::internal::CaptureStderr();
        OutputDebugString("QV-TRACE line");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown ? "QV-TRACE line\n" : "")
            << (c.setting ? c.setting : "(unset)");
    }
}

TEST(System, MulDivRoundsHalfAwayFromZero) {
    // 5 * 1 / 2 = 2.5 gives 3 and -2.5 gives -3. A zero divisor gives -1, and so does a result too
    // large for an int, as 0x40000000 * 4 is. The same product divided by 8 is 0x20000000, so the
    // product must be kept in more than 32 bits.
    struct Case {
        int n, num, den, result;
    } cases[] = {
        {75, 96, 96, 75}, {75, 96, 120, 60}, {5, 1, 2, 3},           {-5, 1, 2, -3},
        {7, 1, -2, -4},   {1, 1, 0, -1},     {0x40000000, 4, 1, -1}, {0x40000000, 4, 8, 0x20000000},
        {-9, -1, 2, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.result) << c.n << " * " << c.num << " / " << c.den;
}
