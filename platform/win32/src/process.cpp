/*
 * Implements the Windows calls for processes, modules, environment variables and the command line
 * on top of Linux. Programs are started through FindProgram and Spawn; a reaper thread per child
 * then waits for its end, stores the exit code and wakes waiters, sharing the ProcessObject with
 * the handle functions under the dispatcher lock. Modules are either built-in tables of functions,
 * kept in one registry under its own lock, or shared libraries opened with dlopen; both sit behind
 * a ModuleObject. Text from callers is GBK and is converted to UTF-8 where Linux needs it.
 */
#include "platform/win32/process.h"
#include "platform/win32/process_env.h"
#include "platform/win32/file_internal.h"
#include "platform/win32/codepage.h"
#include "platform/win32/error.h"
#include "platform/win32/kernel_object.h"
#include "platform/win32/paths.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"
#include "platform/win32/time.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace win32 {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// Only text is lowered, so suffix must be given in lower case.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && Lower(text.substr(text.size() - suffix.size())) == suffix;
}

// ---- processes ----

class ProcessObject : public Waitable {
public:
    // Wraps a child started by Spawn. The id is fixed for the object's life, while the other
    // fields change when the reaper or TerminateProcess writes them.
    explicit ProcessObject(pid_t pid) : pid_(pid) {}
    bool IsSignaled(DWORD) const override { return ended_; }
    const pid_t pid_;
    bool ended_ = false;            // dispatcher lock
    // Reads as STILL_ACTIVE until the child ends or TerminateProcess stores a code.
    DWORD exitCode_ = STILL_ACTIVE; // dispatcher lock
    bool terminated_ = false;       // dispatcher lock: TerminateProcess set the exit code
};

// Collects the process when it ends (so no zombie is left) and signals its object.
void StartReaper(const std::shared_ptr<ProcessObject>& process) {
    // The thread holds its own reference, so the object outlives its handles and the child is
    // collected even when the caller closes them at once. It is detached because nothing joins it.
    std::thread([process] {
        int status = 0;
        pid_t rc;
        do {
            // A signal can interrupt the wait without the child having ended, so EINTR starts it
            // again.
            rc = ::waitpid(process->pid_, &status, 0);
        } while (rc < 0 && errno == EINTR);
        std::lock_guard<std::mutex> lock(DispatcherLock());
        // A code set by TerminateProcess stays; otherwise its SIGKILL would show up as 137.
        if (!process->terminated_) {
            // An exit with 3 gives 3, a death by signal 11 gives 128 + 11 = 139, and a failed wait
            // gives 1.
            process->exitCode_ = rc < 0              ? DWORD(1)
                                 : WIFEXITED(status) ? DWORD(WEXITSTATUS(status))
                                                     : DWORD(128 + WTERMSIG(status));
        }
        // Set under the dispatcher lock together with the wake-up, and after the exit code, so a
        // woken waiter finds the final code.
        process->ended_ = true;
        process->WakeWaiters();
    }).detach();
}

bool IsProgram(const std::string& path) {
    struct stat st {};
    // The regular-file test is needed because a directory with search permission also passes X_OK.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Windows' own programs that the desktop offers under other names: the on-screen keyboard.
std::vector<std::string> DesktopStandIns(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "osk.exe" || lower == "osk") {
        // In order of preference: FindProgram takes the first one that is installed.
        return {"onboard", "florence", "matchbox-keyboard"};
    }
    return {};
}

// Finds a program: as given when it names a folder (relative to base), else in the program folder,
// then on PATH. "x.exe" is also looked for as "x", the name of a program built here, and a Windows
// program as the desktop's program that stands in for it.
std::string FindProgram(const std::string& name, const std::string& base) {
    // The order is the priority: "osk.exe" is tried as osk.exe, osk, onboard, florence and
    // matchbox-keyboard.
    std::vector<std::string> names{name};
    if (EndsWithNoCase(name, ".exe")) {
        names.push_back(name.substr(0, name.size() - 4));
    }
    for (std::string& standIn : DesktopStandIns(name)) {
        names.push_back(std::move(standIn));
    }
    // One spelling goes through all the folders before the next is tried, so "x.exe" somewhere on
    // PATH wins over "x" in the program folder.
    for (const std::string& candidate : names) {
        if (candidate.find('/') != std::string::npos) {
            // base applies to relative names only; with an empty base they are taken from the
            // current folder.
            const std::string path = candidate[0] == '/' || base.empty() ? candidate : base + "/" + candidate;
            if (IsProgram(path)) {
                return path;
            }
            continue;
        }
        std::vector<std::string> folders{ProgramFolder()};
        const char* path = std::getenv("PATH");
        std::string list = path != nullptr ? path : "/usr/bin:/bin";
        // For "/usr/bin:/bin", 13 characters long, end is 8 and then 13, and start becomes 14,
        // which ends the loop. Empty entries are skipped and do not stand for the current folder.
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start) {
                folders.push_back(list.substr(start, end - start));
            }
            start = end + 1;
        }
        for (const std::string& folder : folders) {
            if (IsProgram(folder + "/" + candidate)) {
                return folder + "/" + candidate;
            }
        }
    }
    return {};
}

// Starting a program: what is not executable is refused, a lack of resources is a lack of memory.
DWORD ErrorOfErrno(int error) {
    switch (error) {
    case ENOEXEC:
        return ERROR_ACCESS_DENIED;
    case EAGAIN:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ErrnoToError(error);
    }
}

// Starts program with the arguments; returns the process, or null with the last error set.
std::shared_ptr<ProcessObject> Spawn(const std::string& program, const std::vector<std::string>& args,
                                     const std::vector<std::string>* environment, const std::string& folder) {
    // argv and envp only borrow the strings' memory, so args and environment must stay unchanged
    // until posix_spawn returns. The cast is there because its signature wants non-const pointers.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // A null environment lets the child inherit ours, while an empty list starts it with no
    // variables at all.
    if (environment != nullptr) {
        for (const std::string& entry : *environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change happens in the child. A chdir here would move the working folder of all our
    // threads.
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    // The child starts with default signal handling and an empty signal mask.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags posix_spawn ignores the two signal sets filled above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                 environment != nullptr ? envp.data() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so rc is used and not errno.
    if (rc != 0) {
        SetLastError(ErrorOfErrno(rc));
        return nullptr;
    }
    // The reaper starts before the object is handed out, so a child is collected even if the
    // caller never makes a handle for it.
    auto process = std::make_shared<ProcessObject>(pid);
    StartReaper(process);
    return process;
}

std::shared_ptr<ProcessObject> LookupProcess(HANDLE handle) {
    auto process = Lookup<ProcessObject>(handle);
    if (!process) {
        // Sets the error here so that callers can simply return their failure value.
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return process;
}

// ---- modules ----

class ModuleObject : public KernelObject {
public:
    ~ModuleObject() override {
        // Null for built-in modules, for the program itself and after a failed dlopen; there is
        // nothing to close then.
        if (library != nullptr) {
            ::dlclose(library);
        }
    }
    void* library = nullptr;
    std::string path; // Linux path of the file
    // Filled for built-in modules only; functions of a shared library are looked up with dlsym.
    std::map<std::string, void*> exports;
    bool builtin = false;
};

// Reduces a module name to its registry key: "C:\WINDOWS\system32\KERNEL32.DLL", "kernel32.dll"
// and "Kernel32" all give "kernel32". Registration and lookup both go through it, which is what
// makes the names match.
std::string BuiltinKey(std::string_view name) {
    std::string key = Lower(name);
    const size_t slash = key.find_last_of("/\\");
    if (slash != std::string::npos) {
        key = key.substr(slash + 1);
    }
    if (EndsWithNoCase(key, ".dll")) {
        key.resize(key.size() - 4);
    }
    return key;
}

struct Builtins {
    // Guards modules. It is not recursive, so a holder must not call another function that takes
    // it.
    std::mutex lock;
    std::map<std::string, std::map<std::string, void*>> modules;
};

Builtins& TheBuiltins() {
    // Built once, on first use, and never deleted, so it can still be used while static objects
    // are destroyed at exit.
    static auto* builtins = [] {
        auto* b = new Builtins;
        b->modules["kernel32"] = {
            {"GetSystemTimes", reinterpret_cast<void*>(&GetSystemTimes)},
            {"GetUserDefaultUILanguage", reinterpret_cast<void*>(&GetUserDefaultUILanguage)},
            {"GetSystemDefaultUILanguage", reinterpret_cast<void*>(&GetSystemDefaultUILanguage)},
            {"GetTickCount", reinterpret_cast<void*>(&GetTickCount)},
        };
        b->modules["ntdll"] = {
            {"NtQuerySystemInformation", reinterpret_cast<void*>(&NtQuerySystemInformation)},
        };
        return b;
    }();
    return *builtins;
}

std::string ExecutablePath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// Makes the program's own module once and returns the same handle from then on, so other functions
// can recognise it by comparing handles. It has neither exports nor a library, so GetProcAddress
// finds no function in it.
HANDLE SelfModule() {
    static HANDLE self = [] {
        auto module = std::make_shared<ModuleObject>();
        module->path = ExecutablePath();
        return InsertHandle(module);
    }();
    return self;
}

// The Windows form of a Linux path: backslashes, GBK.
std::string WindowsPath(const std::string& path) {
    // Replacing after the conversion cannot damage a character: the second byte of a GBK character
    // is 0x40 or higher, and the slash is 0x2F.
    std::string windows = Utf8ToGbk(path);
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

} // namespace

namespace {

void SkipBlanks(std::string_view line, size_t& i) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
}

// Arguments after the program name: blanks separate them outside quotes; 2n backslashes before a
// quote give n backslashes and the quote opens or closes, 2n+1 give n and a literal quote; "" inside
// quotes is a quote; other backslashes are literal.
void SplitArguments(std::string_view line, size_t i, std::vector<std::string>& args) {
    for (;;) {
        SkipBlanks(line, i);
        if (i >= line.size()) {
            return;
        }
        std::string arg;
        bool quoted = false;
        // Inside quotes blanks belong to the argument, and a quote that is never closed runs to
        // the end of the line. Quotes may open in mid-word: a" "b is the single argument "a b".
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t slashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // With an even count the quote is left for the next round, which toggles quoting;
                // with an odd count it is consumed here as text. So a\"b gives a"b, while a\\"b c"
                // gives a\b c.
                if (i < line.size() && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (line[i] == '"') {
                // The doubled quote adds one quote and quoting stays on. Outside quotes "" opens
                // and closes at once, which yields an empty argument.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        // Pushed even when empty, so that "" keeps its place among the arguments.
        args.push_back(arg);
    }
}

} // namespace

// Splits a whole command line, program name first. A blank line gives an empty list, so callers
// must check before using the first element.
std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    SkipBlanks(line, i);
    if (i >= line.size()) {
        return args;
    }
    // The program name: up to the closing quote, or the next blank; backslashes are path separators.
    if (line[i] == '"') {
        // Without a closing quote, end is the line's length and the rest of the line becomes the
        // name. Text directly after a closing quote starts the next argument.
        const size_t end = std::min(line.find('"', i + 1), line.size());
        args.emplace_back(line.substr(i + 1, end - i - 1));
        i = std::min(end + 1, line.size());
    } else {
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        args.emplace_back(line.substr(start, i - start));
    }
    SplitArguments(line, i, args);
    return args;
}

// The counterpart of SplitCommandLine: it quotes and escapes so that splitting the result gives
// the arguments back. The program name follows its own, simpler rule in both.
std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (size_t n = 0; n < args.size(); ++n) {
        const std::string& arg = args[n];
        if (n > 0) {
            line += ' ';
        }
        // An empty argument must be quoted or it would vanish on splitting. Backslashes alone need
        // no quotes, since they are literal unless a quote follows: C:\x stays as it is.
        const bool plain = !arg.empty() && arg.find_first_of(n == 0 ? " \t" : " \t\"") == std::string::npos;
        if (plain) {
            line += arg;
            continue;
        }
        line += '"';
        if (n == 0) {
            line += arg; // the program name takes no escapes
        } else {
            // Counts backslashes not yet written, because how many to write depends on what
            // follows them. The argument a "b becomes "a \"b", and one ending in a backslash, such
            // as a b\, becomes "a b\\" so that its closing quote still closes.
            size_t slashes = 0;
            for (char c : arg) {
                if (c == '\\') {
                    ++slashes;
                    continue;
                }
                // Backslashes before a quote are doubled and the quote escaped; others stay literal.
                line.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
                line += c;
                slashes = 0;
            }
            line.append(2 * slashes, '\\'); // before the closing quote
        }
        line += '"';
    }
    return line;
}

void RegisterBuiltinModule(const std::string& name, const std::vector<BuiltinExport>& exports) {
    Builtins& builtins = TheBuiltins();
    std::lock_guard<std::mutex> guard(builtins.lock);
    // Creates the module when it is new; for a known one, names are added and existing names
    // replaced. Modules loaded earlier hold a copy of the table and do not see the change.
    auto& module = builtins.modules[BuiltinKey(name)];
    for (const BuiltinExport& e : exports) {
        module[e.name] = e.function;
    }
}

} // namespace win32

using namespace win32;

// Starts a program named by application or, without it, by the first word of commandLine. The line
// is split here because a Linux program receives separate arguments. The unnamed parameters, among
// them the creation flags and startup information, have no effect.
BOOL CreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                   DWORD, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA,
                   LPPROCESS_INFORMATION information) {
    std::vector<std::string> args;
    if (commandLine != nullptr) {
        for (const std::string& arg : SplitCommandLine(commandLine)) {
            args.push_back(GbkToUtf8(arg));
        }
    }
    std::string program;
    if (application != nullptr && *application != '\0') {
        program = NativePath(application);
        // By convention the first argument is the program's name, so it is supplied when no
        // command line gives one.
        if (args.empty()) {
            args.push_back(program);
        }
    } else if (!args.empty()) {
        program = NativePath(args[0].c_str());
    }
    // Empty when the caller named no program, and also when NativePath cannot map its drive.
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string folder = currentDirectory != nullptr ? NativePath(currentDirectory) : std::string();
    // Checked ahead of the start so that a bad folder is reported as ERROR_DIRECTORY and not as a
    // general failure to start.
    if (!folder.empty() && !std::filesystem::is_directory(folder)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    const std::string path = FindProgram(program, {});
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::vector<std::string> env;
    if (environment != nullptr) {
        // The block is a run of zero-terminated strings closed by an empty one. For A=1, B=2 the
        // pointer moves 3 + 1 = 4 bytes per entry and stops at the extra zero.
        for (const char* entry = static_cast<const char*>(environment); *entry != '\0';
             entry += std::strlen(entry) + 1) {
            env.emplace_back(entry);
        }
    }
    auto process = Spawn(path, args, environment != nullptr ? &env : nullptr, folder);
    if (!process) {
        return FALSE;
    }
    if (information != nullptr) {
        // There is no separate thread object: both handles refer to the process and become
        // signalled when it ends. The caller has to close both.
        information->hProcess = InsertHandle(process);
        information->hThread = InsertHandle(process);
        information->dwProcessId = DWORD(process->pid_);
        information->dwThreadId = DWORD(process->pid_);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SearchPath(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD bufferLength, LPSTR buffer,
                 LPSTR* filePart) {
    // Only the built-in search order is supported, so a caller's own search path is refused.
    if (fileName == nullptr || *fileName == 0 || (path != nullptr && *path != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name = fileName;
    // The extension brings its own dot and is added only when the name contains none.
    if (extension != nullptr && name.find('.') == std::string::npos) {
        name += extension;
    }
    const std::string found = name.find_first_of("\\/") == std::string::npos ? FindProgram(name, {}) : "";
    if (found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // A buffer that is too small yields the size needed with the terminator, success the length
    // without it. For /usr/bin/ls, 11 characters, a buffer of 11 returns 12 and one of 12 returns
    // 11.
    if (bufferLength <= found.size() || buffer == nullptr) {
        return DWORD(found.size() + 1);
    }
    std::memcpy(buffer, found.c_str(), found.size() + 1);
    if (filePart != nullptr) {
        *filePart = buffer + found.rfind('/') + 1;
    }
    SetLastError(ERROR_SUCCESS);
    return DWORD(found.size());
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The current-process handle is a fixed value and not an entry made by InsertHandle, so it is
    // handled before the lookup.
    if (handle == GetCurrentProcess()) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto process = LookupProcess(handle);
    if (!process) {
        return FALSE;
    }
    // The reaper thread writes the exit code under this lock.
    std::lock_guard<std::mutex> lock(DispatcherLock());
    *exitCode = process->exitCode_;
    return TRUE;
}

BOOL TerminateProcess(HANDLE handle, UINT exitCode) {
    auto process = LookupProcess(handle);
    if (!process) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(DispatcherLock());
    // Once the reaper has collected the child, its id may belong to another process, so no signal
    // may be sent.
    if (process->ended_) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Recorded before the kill and under the lock the reaper needs, so the reaper finds
    // terminated_ set and keeps this code. The object is signalled later, when the child has
    // really gone.
    process->terminated_ = true;
    process->exitCode_ = exitCode;
    ::kill(process->pid_, SIGKILL); // the reaper still collects it
    return TRUE;
}

DWORD GetProcessId(HANDLE handle) {
    if (handle == GetCurrentProcess()) {
        return GetCurrentProcessId();
    }
    auto process = LookupProcess(handle);
    return process ? DWORD(process->pid_) : 0;
}

// Runs file when it is a program, and otherwise hands it to xdg-open. As in Windows, the result is
// a number in the guise of a handle: above 32 means started, and the SE_ERR values name the
// failure.
HINSTANCE ShellExecute(HANDLE, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
    auto result = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    if (file == nullptr || *file == '\0') {
        return result(SE_ERR_FNF);
    }
    const std::string op = operation != nullptr ? Lower(operation) : "open";
    if (op != "open" && op != "explore") {
        return result(SE_ERR_NOASSOC);
    }
    const std::string folder =
        directory != nullptr && *directory != '\0' ? NativePath(directory) : std::string();
    const std::string target = GbkToUtf8(file);
    std::vector<std::string> args;
    std::string program;
    static const char* const kSchemes[] = {"http://", "https://", "ftp://", "mailto:", "file://"};
    const bool isAddress = std::any_of(std::begin(kSchemes), std::end(kSchemes),
                                       [&](const char* s) { return Lower(target).rfind(s, 0) == 0; });
    std::string path;
    if (!isAddress) {
        path = NativePath(file);
        // A relative path with a folder in it is made absolute here. A bare name is left alone so
        // that FindProgram can search the program folder and PATH for it.
        if (!path.empty() && path[0] != '/' && path.find('/') != std::string::npos) {
            path = (folder.empty() ? std::filesystem::current_path().string() : folder) + "/" + path;
        }
    }
    std::error_code ec;
    // With "explore" the program search is skipped, so the desktop's opener gets the item even if
    // it is executable.
    if (!isAddress && op == "open" && !(program = FindProgram(path, folder)).empty()) {
        args.push_back(program);
        if (parameters != nullptr) {
            // Split as the started program would split its command line.
            std::vector<std::string> split;
            SplitArguments(parameters, 0, split);
            for (const std::string& arg : split) {
                args.push_back(GbkToUtf8(arg));
            }
        }
    } else {
        // A document, folder or address: the desktop's opener shows it.
        std::string document = target;
        if (!isAddress) {
            // Only a bare name can still be relative here; it now means a document in the given
            // directory, or in the current folder when none was given.
            if (!path.empty() && path[0] != '/' && !folder.empty()) {
                path = folder + "/" + path;
            }
            if (path.empty() || !std::filesystem::exists(path, ec)) {
                return result(SE_ERR_FNF);
            }
            document = std::filesystem::absolute(path, ec).string(); // never starts with '-'
        }
        program = FindProgram("xdg-open", {});
        if (program.empty()) {
            return result(SE_ERR_NOASSOC);
        }
        args = {program, document};
    }
    if (!folder.empty() && !std::filesystem::is_directory(folder)) {
        return result(SE_ERR_PNF);
    }
    auto process = Spawn(program, args, nullptr, folder);
    if (!process) {
        // Spawn has left the reason in the last error; reasons other than denied access are
        // reported as lack of memory.
        return result(GetLastError() == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_OOM);
    }
    return result(42);
}

UINT WinExec(LPCSTR commandLine, UINT) {
    if (commandLine == nullptr) {
        return 0;
    }
    // CreateProcess takes a writable line, so it gets a copy.
    std::string line = commandLine;
    PROCESS_INFORMATION info{};
    if (!CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info)) {
        const DWORD error = GetLastError();
        // These two codes are passed on because they lie in the range WinExec uses for errors;
        // other failures become 0. Success is any value above 31.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? UINT(error) : 0u;
    }
    // WinExec hands out no handles, so both are closed. The reaper's own reference still gets the
    // child collected.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 33;
}

// Writes a module's path in Windows form; null means the program itself. The program's name gets
// ".exe" added if needed, so /opt/x/app is reported as \opt\x\app.exe.
DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size) {
    std::string path;
    if (module == nullptr || module == SelfModule()) {
        const std::filesystem::path exe = ExecutablePath();
        std::string name = exe.filename().string();
        if (!EndsWithNoCase(name, ".exe")) {
            name += ".exe";
        }
        const char* home = std::getenv("TAVO_HOME");
        // With TAVO_HOME set, the program appears to lie in that folder, in line with
        // ProgramFolder, wherever its file really is.
        path = (home != nullptr && *home != '\0' ? ProgramFolder() : exe.parent_path().string()) + "/" + name;
    } else {
        auto object = Lookup<ModuleObject>(module);
        if (!object) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // Built-in modules have no file, so they are shown in the Windows system folder, for
        // instance as kernel32.dll there.
        path = object->builtin ? "C:\\WINDOWS\\system32\\" + object->path : object->path;
    }
    const std::string windows = WindowsPath(path);
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The text needs room for its terminator, so a length equal to size is already too long. It is
    // then cut to size - 1 characters, and returning size itself tells the caller of the cut.
    if (windows.size() >= size) {
        std::memcpy(fileName, windows.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, windows.c_str(), windows.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return DWORD(windows.size());
}

// Knows the program itself and the built-in modules. A shared library opened by LoadLibrary is not
// found here unless its name is also a built-in one.
HMODULE GetModuleHandle(LPCSTR name) {
    if (name == nullptr) {
        return SelfModule();
    }
    const std::string key = BuiltinKey(name);
    {
        Builtins& builtins = TheBuiltins();
        // Released at the end of this block, before LoadLibrary below takes the same lock; holding
        // on to it would deadlock.
        std::lock_guard<std::mutex> guard(builtins.lock);
        if (builtins.modules.count(key) == 0) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    }
    static std::mutex lock;
    static std::map<std::string, HMODULE> loaded;
    std::lock_guard<std::mutex> guard(lock);
    // The first request loads the module and later ones return the stored handle, so repeated
    // calls do not pile up handles.
    auto it = loaded.find(key);
    if (it == loaded.end()) {
        it = loaded.emplace(key, LoadLibrary(name)).first;
    }
    return it->second;
}

DWORD GetCurrentProcessId() {
    return DWORD(::getpid());
}

namespace win32 {
namespace {

// A process opened by its id: signalled once it has ended. The kernel's process descriptor keeps
// naming that process even when its id is taken again later.
class ProcessWatch : public Waitable {
public:
    // Takes over the descriptor, which is closed with the object.
    explicit ProcessWatch(int descriptor) : fd_(descriptor) {}
    ~ProcessWatch() override { ::close(fd_); }
    bool IsSignaled(DWORD) const override {
        // The descriptor becomes readable when the process ends. The timeout of 0 makes this a
        // test that does not block.
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // No reaper watches this process and nothing here wakes its waiters, so waits must keep asking
    // IsSignaled.
    bool PollsExternally() const override { return true; }

private:
    const int fd_;
};

} // namespace
} // namespace win32

// Opens any process by id for waiting only: a request for rights beyond SYNCHRONIZE is refused.
// The resulting object holds no exit code.
HANDLE OpenProcess(DWORD access, BOOL, DWORD processId) {
    if ((access & ~DWORD(SYNCHRONIZE)) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const long fd = processId == 0 ? -1 : ::syscall(SYS_pidfd_open, pid_t(processId), 0);
    if (fd < 0) {
        // The id is tested first, because for 0 no system call was made and errno holds nothing
        // about this request.
        SetLastError(processId == 0 || errno == ESRCH || errno == EINVAL ? ERROR_INVALID_PARAMETER
                                                                         : win32::ErrnoToError(errno));
        return nullptr;
    }
    return win32::InsertHandle(std::make_shared<win32::ProcessWatch>(int(fd)));
}

LPSTR GetCommandLine() {
    // Built on the first call and kept, so the returned pointer stays valid. All callers share the
    // one buffer, and a change made through the pointer is seen by the others.
    static std::string line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        // The kernel ends each argument with a zero byte, so blanks within arguments survive;
        // JoinCommandLine adds the quotes they need.
        while (std::getline(in, arg, '\0')) {
            args.push_back(win32::Utf8ToGbk(arg));
        }
        const std::string self = win32::ExecutablePath();
        if (!self.empty()) {
            if (args.empty()) {
                args.emplace_back();
            }
            // The first argument is whatever the starter passed, so it is replaced by the
            // executable's full path when that can be read.
            args[0] = win32::Utf8ToGbk(self);
        }
        return win32::JoinCommandLine(args);
    }();
    return line.data();
}

DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const std::string text = win32::Utf8ToGbk(value);
    // Lengths count GBK bytes after conversion. For "abc" a size of 3 returns 4, the room needed
    // with the terminator; a size of 4 copies the text and returns 3.
    if (buffer == nullptr || size <= text.size()) {
        return DWORD(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null value deletes the variable, while an empty string keeps it with an empty value.
    const int rc = value != nullptr ? ::setenv(name, win32::GbkToUtf8(value).c_str(), 1) : ::unsetenv(name);
    if (rc != 0) {
        SetLastError(win32::ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

HANDLE GetCurrentProcess() {
    // A fixed marker and not a table entry; functions that accept it compare against it before
    // they look a handle up.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

void ExitProcess(UINT exitCode) {
    // _exit runs no exit handlers or static destructors, so buffered output would be lost without
    // these flushes. A waiting parent receives the low eight bits of the code: 256 arrives as 0.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(int(exitCode));
}

HMODULE LoadLibraryEx(LPCSTR name, HANDLE, DWORD) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto module = std::make_shared<ModuleObject>();
    const std::string key = BuiltinKey(name);
    {
        Builtins& builtins = TheBuiltins();
        std::lock_guard<std::mutex> guard(builtins.lock);
        // Built-in modules are looked for first and by bare name, so a folder in the request is
        // ignored for them and a file of the same name is not opened.
        auto it = builtins.modules.find(key);
        if (it != builtins.modules.end()) {
            module->builtin = true;
            // A copy, so lookups through this handle need no lock.
            module->exports = it->second;
            module->path = key + ".dll";
            return InsertHandle(module);
        }
    }
    // "folder\\name.dll" -> folder/libname.so; without a folder, the program folder.
    std::filesystem::path path = NativePath(name);
    std::string file = path.filename().string();
    if (EndsWithNoCase(file, ".dll")) {
        file = "lib" + file.substr(0, file.size() - 4) + ".so";
        // "plugins\foo.dll" becomes plugins/libfoo.so, and "foo.dll" becomes libfoo.so in the
        // program folder.
        path = (path.has_parent_path() ? path.parent_path() : std::filesystem::path(ProgramFolder())) / file;
    } else if (!path.has_parent_path()) {
        // Names without ".dll" are not rewritten: "foo.so" is taken as it is from the program
        // folder.
        path = std::filesystem::path(ProgramFolder()) / file;
    }
    // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols out of the lookups of others.
    module->library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->library == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    module->path = path.string();
    return InsertHandle(module);
}

HMODULE LoadLibrary(LPCSTR name) {
    return LoadLibraryEx(name, nullptr, 0);
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name) {
    auto module = Lookup<ModuleObject>(handle);
    if (!module || name == nullptr) {
        SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Windows passes an ordinal as a small number in place of the pointer, and it must not be read
    // as text. Ordinal 17 is looked up as "#17", so a built-in module has to register it under
    // that name.
    const bool byOrdinal = reinterpret_cast<uintptr_t>(name) < 0x10000;
    const std::string key =
        byOrdinal ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : std::string(name);
    void* function = nullptr;
    if (module->builtin) {
        auto it = module->exports.find(key);
        function = it == module->exports.end() ? nullptr : it->second;
    } else if (module->library != nullptr && !byOrdinal) {
        function = ::dlsym(module->library, name);
    }
    if (function == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(function);
}

BOOL FreeLibrary(HMODULE module) {
    // The program's own handle is kept for the whole run, so freeing it succeeds without doing
    // anything.
    if (module == SelfModule()) {
        return TRUE;
    }
    // Removing the handle drops its reference to the module; the library is closed by
    // ~ModuleObject once no reference is left. Functions obtained from it must not be called after
    // that.
    if (!Lookup<ModuleObject>(module) || !RemoveHandle(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
