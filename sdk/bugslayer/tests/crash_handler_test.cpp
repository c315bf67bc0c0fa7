#include "sdk/bugslayer/crash_handler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The crash log's writer as the application builds it: reason, registers, then every stack line,
// written as one entry.
LONG CALLBACK WriteFault(EXCEPTION_POINTERS* exception) {
    static char text[12 * 1024];
    text[0] = '\0';
    auto add = [](const char* s) { strncat(text, s, sizeof text - strlen(text) - 1); };
    add(GetFaultReason(exception));
    add("\r\n\r\n");
    add(GetRegisterString(exception));
    add("\r\n\r\n");
    for (const char* line = GetFirstStackTraceString(15, exception); line != nullptr;
         line = GetNextStackTraceString(15, exception)) {
        add(line);
        add("\r\n");
    }
    CrashLogAppend(text);
    return EXCEPTION_EXECUTE_HANDLER;
}

// A real fault: the sanitizer would otherwise report the null store itself.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull() {
    int* p = nullptr;
    asm("" : "+r"(p)); // the compiler cannot see the null, so the store really happens
    *p = 7;
}

LONG CALLBACK FaultAgain(EXCEPTION_POINTERS*) {
    WriteThroughNull();
    return EXCEPTION_EXECUTE_HANDLER;
}

// Runs body in a child that installs filter (and writes "Start" when asked, as the application does);
// answers the signal that ended the child (0 otherwise). Only one test writes to the crash log, since
// the test cases may run at the same time.
template <typename Body> int CrashInChild(PFNCHFILTFN filter, bool writeStart, Body body) {
    const pid_t child = fork();
    if (child == 0) {
        SetCrashHandlerFilter(filter);
        if (writeStart)
            CrashLogAppend("Start");
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(CrashHandler, LogSitsInTheProgramFolder) {
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const char* previous = std::getenv("TAVO_HOME");
    const std::string kept = previous != nullptr ? previous : "";
    unsetenv("TAVO_HOME");
    SetCrashHandlerFilter(nullptr);
    // The test program's name has no ".", so the ending is appended.
    EXPECT_EQ(std::string(CrashLogPath()), std::string(exe) + "_exp.log");
    // A program folder of its own (TAVO_HOME) holds the log, not the folder of the executable.
    setenv("TAVO_HOME", "/tmp/crash_home/", 1);
    SetCrashHandlerFilter(nullptr);
    EXPECT_EQ(std::string(CrashLogPath()),
              "/tmp/crash_home/" + std::string(std::strrchr(exe, '/') + 1) + "_exp.log");
    if (previous != nullptr)
        setenv("TAVO_HOME", kept.c_str(), 1);
    else
        unsetenv("TAVO_HOME");
    SetCrashHandlerFilter(nullptr);
}

// Every handled signal ends the child with that signal and leaves a "Start" entry followed by one fault
// entry: time, program and signal, registers, and a stack that starts at the faulting function.
TEST(CrashHandler, FaultWritesReasonRegistersAndStack) {
    const struct {
        int signal;
        const char* cause;
        void (*body)();
    } cases[] = {
        {SIGSEGV, "(address not mapped) at address 0x0000000000000000", WriteThroughNull},
        {SIGBUS, "SIGBUS", [] { raise(SIGBUS); }},
        {SIGFPE, "SIGFPE", [] { raise(SIGFPE); }},
        {SIGILL, "SIGILL", [] { raise(SIGILL); }},
        {SIGABRT, "SIGABRT (", [] { abort(); }},
    };
    const std::string path = CrashLogPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        unlink(path.c_str());
        EXPECT_EQ(CrashInChild(WriteFault, true, c.body), c.signal);
        const std::string log = ReadFile(path);
        const std::regex entry(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Start\r\n)"
                               R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d sdk_bugslayer_tests caused [^\r]+\r\n\r\n)"
                               R"([A-Z]+[0-9]*=0x[0-9a-f]{16}[^\r]*\r\n\r\n)"
                               R"((0x[0-9a-f]{16} [^\r]+\r\n){2,}\r\n$)");
        EXPECT_TRUE(std::regex_search(log, entry)) << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        if (c.signal == SIGSEGV) {
            // The first stack line is the faulting instruction inside the test program.
            const size_t stack = log.find("\r\n\r\n", log.find("\r\n\r\n") + 4) + 4;
            EXPECT_EQ(log.compare(stack + 19, 20, "sdk_bugslayer_tests+"), 0) << log;
            // Its offset in the module is the whole distance from the module's base (the child was
            // forked: the same addresses).
            const unsigned long long address = std::stoull(log.substr(stack + 2, 16), nullptr, 16);
            const unsigned long long offset = std::stoull(log.substr(stack + 41), nullptr, 16);
            Dl_info module{};
            ASSERT_NE(dladdr(reinterpret_cast<void*>(address), &module), 0);
            EXPECT_EQ(offset, address - reinterpret_cast<unsigned long long>(module.dli_fbase)) << log;
        }
    }
    unlink(path.c_str());
}

// A fault inside the filter does not loop: the process still ends with the signal.
TEST(CrashHandler, FaultInsideTheFilterEndsTheProcess) {
    EXPECT_EQ(CrashInChild(FaultAgain, false, WriteThroughNull), SIGSEGV);
}
