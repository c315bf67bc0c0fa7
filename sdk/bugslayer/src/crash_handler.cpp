// Signal-based crash handler. The handler runs on an alternate stack (so a stack overflow of the
// installing thread is caught too), captures the faulting context and the return addresses, calls the
// filter and then lets the signal end the process. Texts are built in static buffers with no memory
// allocation; the program path, the log path and the local time offset are computed when the filter
// is installed. dladdr (module and symbol names) is the one call that is not strictly safe in a
// signal handler; it only reads the loader's tables.
#include "sdk/bugslayer/crash_handler.h"

#include "platform/win32/paths.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

// Fault record that Handler builds on its own stack, so a filter must not keep the pointer after
// it returns. The first frameCount entries of frames are valid, innermost first, and nextFrame is
// the cursor that the two stack trace functions share.
struct _EXCEPTION_POINTERS {
    int signal = 0;
    siginfo_t* info = nullptr;
    ucontext_t* context = nullptr;
    void* frames[64] = {};
    int frameCount = 0;
    int nextFrame = 0;
};

namespace {

// The position in this table also indexes g_previous, so both installing and restoring must walk
// it in the same order.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);

std::atomic<PFNCHFILTFN> g_filter{nullptr};
// True while Handler is installed. It keeps a second install from saving Handler itself as the
// previous action.
std::atomic<bool> g_installed{false};
// Set on the first fault and never cleared, because the process ends afterwards. CrashLogAppend
// reads it to decide whether it may ask for the local time offset.
std::atomic<bool> g_inHandler{false};
struct sigaction g_previous[kSignalCount];
char g_programPath[4096];
// An empty string means the path is not known yet or could not be found.
char g_logPath[4096 + 16];
std::atomic<long> g_utcOffset{0};
// On the installing thread this must hold Handler, the filter and all they call, including the 16
// KiB entry buffer in CrashLogAppend.
alignas(16) char g_altStack[64 * 1024];

// A fixed text buffer filled without allocation; excess text is cut off.
class Text {
public:
    // The size must be at least 1, since the terminator is written at once.
    Text(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
    Text& Add(const char* s) {
        // One byte stays reserved for the terminator: with a size of 4, "abcdef" becomes "abc". A
        // null pointer adds nothing.
        while (s != nullptr && *s != '\0' && length_ + 1 < size_)
            buffer_[length_++] = *s++;
        buffer_[length_] = '\0';
        return *this;
    }
    // At least `digits` digits, more where the value needs them.
    Text& Hex(unsigned long long value, int digits = 16) {
        // Widens until no set bits lie above the printed digits: 0x1234 with digits 1 grows to 4
        // and prints "0x1234". Testing digits < 16 first also prevents a shift by 64 bits, which
        // is undefined.
        while (digits < 16 && (value >> (4 * digits)) != 0)
            ++digits;
        char digitsText[17];
        for (int i = digits - 1; i >= 0; --i, value >>= 4)
            digitsText[i] = "0123456789abcdef"[value & 0xF];
        digitsText[digits] = '\0';
        return Add("0x").Add(digitsText);
    }
    Text& Dec(long long value, int width = 1) {
        char out[24];
        int n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the smallest long long, whose positive value does
        // not fit the signed type, from overflowing.
        unsigned long long v = negative ? 0ull - (unsigned long long)value : (unsigned long long)value;
        // Digits come out last first and are reversed below. The loop runs at least once, so 0
        // prints "0", and zeros fill up to width: 7 with width 2 gives "07". The sign is not
        // counted in width, which must stay at most 22 so that sign and terminator fit in 24
        // bytes.
        do {
            out[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0 || n < width);
        if (negative)
            out[n++] = '-';
        char reversed[24];
        for (int i = 0; i < n; ++i)
            reversed[i] = out[n - 1 - i];
        reversed[n] = '\0';
        return Add(reversed);
    }
    size_t length() const { return length_; }

private:
    char* buffer_;
    size_t size_;
    size_t length_ = 0;
};

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

const char* CauseText(int sig, int code) {
    // These codes tell how the signal was sent and can come with any signal, so they are tested
    // before the codes that have a meaning per signal.
    if (code == SI_USER || code == SI_TKILL)
        return "sent by a process";
    if (code == SI_QUEUE)
        return "queued by a process";
    switch (sig) {
    case SIGSEGV:
        return code == SEGV_MAPERR   ? "address not mapped"
               : code == SEGV_ACCERR ? "access denied"
                                     : "invalid access";
    case SIGBUS:
        return code == BUS_ADRALN   ? "misaligned address"
               : code == BUS_ADRERR ? "no such physical address"
                                    : "bus error";
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return "integer divide by zero";
        case FPE_INTOVF:
            return "integer overflow";
        case FPE_FLTDIV:
            return "floating-point divide by zero";
        case FPE_FLTOVF:
            return "floating-point overflow";
        case FPE_FLTUND:
            return "floating-point underflow";
        case FPE_FLTINV:
            return "invalid floating-point operation";
        default:
            return "arithmetic fault";
        }
    case SIGILL:
        return code == ILL_ILLOPC   ? "illegal opcode"
               : code == ILL_PRVOPC ? "privileged opcode"
                                    : "illegal instruction";
    case SIGABRT:
        return "abort";
    default:
        return "fault";
    }
}

// Answers 0 when there is no context or the processor is not covered; callers take 0 as "unknown".
unsigned long long FaultPc(const ucontext_t* context) {
    if (context == nullptr)
        return 0;
#if defined(__x86_64__)
    return (unsigned long long)context->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    return (unsigned long long)context->uc_mcontext.pc;
#else
    return 0;
#endif
}

// "module+0xOFFSET" and, when asked and known, " (symbol+0xOFFSET)".
void AddLocation(Text& text, const void* address, DWORD options) {
    Dl_info info{};
    // dladdr answers 0 when the address lies in no loaded module. The module is then shown as "?"
    // with no offset, and the symbol is left out.
    const bool known = dladdr(address, &info) != 0;
    if (options & STACKLINE_MODULE) {
        const char* module = known && info.dli_fname != nullptr ? info.dli_fname : "?";
        const char* slash = std::strrchr(module, '/');
        text.Add(" ").Add(slash != nullptr ? slash + 1 : module);
        // The offset from the load base stays the same when the module is loaded elsewhere:
        // address 0x7f0000401234 with base 0x7f0000400000 gives "+0x1234".
        if (known)
            text.Add("+").Hex((unsigned long long)((const char*)address - (const char*)info.dli_fbase), 1);
    }
    // A known module can still have no symbol for the address, so the name is tested separately.
    if ((options & STACKLINE_SYMBOL) && known && info.dli_sname != nullptr)
        text.Add(" (")
            .Add(info.dli_sname)
            .Add("+")
            .Hex((unsigned long long)((const char*)address - (const char*)info.dli_saddr), 1)
            .Add(")");
}

// Reports the first fault of the process and then lets the signal's default action end it. The
// flag entered is never reset, so a different handled signal raised while the filter runs skips
// the report. The same signal is blocked during the handler, and a hardware fault on a blocked
// signal ends the process on Linux.
void Handler(int sig, siginfo_t* info, void* context) {
    static std::atomic<bool> entered{false};
    if (!entered.exchange(true)) {
        g_inHandler = true;
        EXCEPTION_POINTERS fault;
        fault.signal = sig;
        fault.info = info;
        fault.context = static_cast<ucontext_t*>(context);
        void* frames[64];
        const int count = backtrace(frames, 64);
        // Start the trace at the faulting instruction: drop the handler's own frames.
        const void* pc = (const void*)FaultPc(fault.context);
        int first = 0;
        // With frames {Handler, signal return, pc, caller}, first becomes 2 and the copy starts at
        // pc.
        while (first < count && frames[first] != pc)
            ++first;
        // The unwinder did not list the faulting address. All its frames are kept, with the
        // address put in front if it is known, so the trace still starts at the fault.
        if (first == count) {
            first = 0;
            if (pc != nullptr)
                fault.frames[fault.frameCount++] = const_cast<void*>(pc);
        }
        // The limit on frameCount matters when pc was put in front: 64 found frames would then
        // make 65.
        for (int i = first; i < count && fault.frameCount < 64; ++i)
            fault.frames[fault.frameCount++] = frames[i];
        if (PFNCHFILTFN filter = g_filter.load())
            filter(&fault);
    }
    // End the process with the signal: the default action takes over once the handler returns.
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending until the return and
    // then meets the default action. The parent process thus sees the real signal as the cause of
    // death.
    raise(sig);
}

// Seconds to add to UTC, daylight saving included: 3600 for one hour east.
long LocalOffsetNow() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

// The log lives in the program folder (TAVO_HOME when set, where the program's other files are),
// named after the program file.
void ComputePaths() {
    // readlink writes no terminator, hence the spare byte and the explicit zero after it. A
    // failure leaves an empty program path.
    const ssize_t n = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    g_programPath[n > 0 ? n : 0] = '\0';
    // Creating the Text empties g_logPath, so a failed readlink leaves no stale path behind.
    Text path(g_logPath, sizeof g_logPath);
    if (n <= 0)
        return;
    const char* slash = std::strrchr(g_programPath, '/');
    const char* name = slash != nullptr ? slash + 1 : g_programPath;
    const char* dot = std::strrchr(name, '.');
    // The dot is searched in the file name alone, so dots in folder names do not matter.
    // "tool.bin" gives "tool" and the log "tool_exp.log"; a name without a dot is used whole.
    const std::string stem(name, dot != nullptr ? size_t(dot - name) : std::strlen(name));
    path.Add(win32::ProgramFolder().c_str()).Add("/").Add(stem.c_str()).Add("_exp.log");
}

} // namespace

// Installs or replaces the filter; null puts the earlier signal actions back. Each call works out
// the paths again, so a changed TAVO_HOME takes effect here. The path buffers are plain arrays, so
// calls must not overlap with each other or with use of the log path.
BOOL SetCrashHandlerFilter(PFNCHFILTFN filter) {
    ComputePaths();
    g_utcOffset = LocalOffsetNow();
    if (filter == nullptr) {
        g_filter = nullptr;
        // The saved actions are restored just when Handler was installed; otherwise g_previous
        // holds nothing that was saved.
        if (g_installed.exchange(false))
            for (int i = 0; i < kSignalCount; ++i)
                sigaction(kSignals[i], &g_previous[i], nullptr);
        return TRUE;
    }
    // Load the unwinder now: its first use allocates.
    void* warm[2];
    backtrace(warm, 2);
    // Stored before the signal actions are set, so that a fault right after the first sigaction
    // already finds the filter.
    g_filter = filter;
    // Handler is already in place, so swapping the filter is enough. Saving the actions again
    // would overwrite the original ones with Handler.
    if (g_installed.exchange(true))
        return TRUE;
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = Handler;
    // SA_SIGINFO selects the handler form with siginfo and context. Without SA_ONSTACK the handler
    // would need room on the very stack that overflowed.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        if (sigaction(kSignals[i], &action, &g_previous[i]) != 0)
            return FALSE;
    return TRUE;
}

// Gives a line such as "app caused SIGSEGV (address not mapped) at address 0x0000000000000000 in
// app+0x1234 (main+0x10)". The text sits in a static buffer that the next call overwrites.
LPCSTR GetFaultReason(EXCEPTION_POINTERS* exception) {
    if (exception == nullptr)
        return nullptr;
    static char buffer[1024];
    Text text(buffer, sizeof buffer);
    const char* slash = std::strrchr(g_programPath, '/');
    text.Add(slash != nullptr ? slash + 1 : g_programPath).Add(" caused ").Add(SignalName(exception->signal));
    const int code = exception->info != nullptr ? exception->info->si_code : 0;
    text.Add(" (").Add(CauseText(exception->signal, code)).Add(")");
    // On Linux, positive codes come from the kernel and codes of sent signals are zero or
    // negative. For a sent signal si_addr holds no fault address, so it is left out.
    if (exception->info != nullptr && exception->signal != SIGABRT && code > 0)
        text.Add(" at address ").Hex((unsigned long long)exception->info->si_addr);
    const unsigned long long pc = FaultPc(exception->context);
    if (pc != 0) {
        text.Add(" in");
        AddLocation(text, (const void*)pc, STACKLINE_MODULE | STACKLINE_SYMBOL);
    }
    return buffer;
}

// Lists the registers as they were at the fault, taken from the saved context and not from the
// running handler. The result is a static buffer, reused by the next call.
LPCSTR GetRegisterString(EXCEPTION_POINTERS* exception) {
    if (exception == nullptr)
        return nullptr;
    static char buffer[1024];
    Text text(buffer, sizeof buffer);
    if (exception->context == nullptr) {
        text.Add("no registers");
        return buffer;
    }
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int index;
    } kRegisters[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX},
                      {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP},
                      {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11},
                      {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15},
                      {"RIP", REG_RIP}, {"EFL", REG_EFL}};
    for (const auto& r : kRegisters) {
        if (text.length() != 0)
            text.Add(" ");
        text.Add(r.name).Add("=").Hex((unsigned long long)exception->context->uc_mcontext.gregs[r.index]);
    }
#elif defined(__aarch64__)
    const auto& m = exception->context->uc_mcontext;
    for (int i = 0; i < 31; ++i)
        text.Add(i == 0 ? "X" : " X").Dec(i).Add("=").Hex(m.regs[i]);
    text.Add(" SP=").Hex(m.sp).Add(" PC=").Hex(m.pc);
#else
    text.Add("registers not available");
#endif
    return buffer;
}

// Formats the frame at the cursor and moves on, answering null after the last one. Each line
// overwrites the one before, so a caller must copy it before asking for the next.
LPCSTR GetNextStackTraceString(DWORD options, EXCEPTION_POINTERS* exception) {
    if (exception == nullptr || exception->nextFrame >= exception->frameCount)
        return nullptr;
    static char buffer[1024];
    Text text(buffer, sizeof buffer);
    const void* address = exception->frames[exception->nextFrame++];
    text.Hex((unsigned long long)address);
    AddLocation(text, address, options);
    return buffer;
}

LPCSTR GetFirstStackTraceString(DWORD options, EXCEPTION_POINTERS* exception) {
    if (exception == nullptr)
        return nullptr;
    // Rewinding lets the same trace be walked more than once.
    exception->nextFrame = 0;
    return GetNextStackTraceString(options, exception);
}

// Works out the path on first use if no filter call has done so. That step builds strings on the
// heap, but after a successful SetCrashHandlerFilter the path is ready and the handler skips it.
LPCSTR CrashLogPath() {
    if (g_logPath[0] == '\0')
        ComputePaths();
    return g_logPath;
}

// Adds one line with a local time stamp to the log. The date is computed by hand from time() and
// the stored offset, so no time zone code runs inside the handler.
BOOL CrashLogAppend(LPCSTR text) {
    const char* path = CrashLogPath();
    if (path[0] == '\0' || text == nullptr)
        return FALSE;
    // localtime_r is not safe inside the handler; there the offset of the last entry is used.
    if (!g_inHandler)
        g_utcOffset = LocalOffsetNow();
    const long long seconds = (long long)time(nullptr) + g_utcOffset.load();
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a step back: -1 second gives day 0,
    // rest -1, corrected to day -1, rest 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. For day 8765 that is (8765 - 6) / 365 = 23,
    // and dayOfYear below becomes 8765 - 8400 = 365.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March as 0. Day 365 gives mp 11, day 365 - 337 + 1 = 29 and month 2.
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the counted year but belong to the next calendar year: 23 + 2000
    // + 1 = 2024.
    const long long year = yearOfEra + era * 400 + (month <= 2);

    char buffer[16 * 1024];
    // Two bytes are held back so that the line end fits even when the text was cut off. It
    // overwrites the terminator, so from there on only length marks the end.
    Text entry(buffer, sizeof buffer - 2);
    entry.Dec(year, 4).Add("-").Dec(month, 2).Add("-").Dec(day, 2).Add(" ");
    entry.Dec(rest / 3600, 2).Add(":").Dec(rest / 60 % 60, 2).Add(":").Dec(rest % 60, 2).Add(" ");
    entry.Add(text);
    size_t length = entry.length();
    buffer[length++] = '\r';
    buffer[length++] = '\n';
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return FALSE;
    // The whole entry goes out in a single write at the end of the file; a short write counts as
    // failure.
    const bool written = write(fd, buffer, length) == ssize_t(length);
    close(fd);
    return written ? TRUE : FALSE;
}
