// Text formatting, escaping and URL decoding of the web server.
#include "webs_internal.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace webs {

namespace {
// Null stands for the system clock. Now() is the one place that reads this, so a clock set through
// SetClock also drives the timers and the default date.
time_t (*g_clock)() = nullptr;

// True when the format holds a "%n" conversion.
bool StoresCount(const char* format) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            continue;
        }
        // Steps over the percent sign first, so in "%%n" the second '%' ends the conversion and
        // the 'n' is plain text.
        ++p;
        while (*p && std::strchr("-+ #0123456789.*hlLqjzt", *p)) {
            ++p;
        }
        if (*p == 'n') {
            return true;
        }
        // A format that ends inside a conversion must stop here, as the loop's own step would move
        // past the terminator.
        if (*p == '\0') {
            break;
        }
    }
    return false;
}
} // namespace

// Gives an empty text for a null format, a "%n" or a formatting error. Longer results are cut to
// one character less than the capacity: a limit of 200 gives 64 * 3 = 192, so at most 191
// characters stay, and any limit up to 64 leaves 63.
std::string FormatV(int limit, const char* format, va_list args) {
    if (format == nullptr || StoresCount(format)) {
        return {};
    }
    // The text grows in 64-byte steps that may not pass the limit; the first step always happens.
    const size_t capacity = limit > 64 ? size_t(64 * (limit / 64)) : 64;
    va_list copy;
    // The measuring pass uses up its argument list, so it runs on a copy and leaves `args` for the
    // real pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        return {};
    }
    std::string text(size_t(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(std::min(size_t(needed), capacity - 1));
    return text;
}

std::string Format(int limit, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(limit, format, args);
    va_end(args);
    return text;
}

// Works in one pass over the input, so the '&' of an entity just written is not escaped again.
// Both quote marks are replaced too, which lets the result stand inside a quoted attribute.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Decodes once only: "%2541" becomes "%41", not "A". A '%' without two hex digits after it is kept
// as it stands.
std::string UrlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Both digits were checked above, so stoi cannot throw here; "2F" gives 47, a '/'.
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Slashes stay, so a path keeps its segments. A space becomes "%20" and a '+' becomes "%2B", which
// UrlDecode would otherwise read as a space.
std::string UrlEncodePath(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr("-._~/", c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string DateText(const time_t* when) {
    const time_t t = when ? *when : Now();
    // Every answer asks for the same few dates within a second (now, and a file's time): the last
    // two are kept.
    thread_local time_t lastTime[2] = {-1, -1};
    thread_local std::string lastText[2];
    thread_local int older = 0;
    for (int i = 0; i < 2; ++i) {
        if (t == lastTime[i]) {
            return lastText[i];
        }
    }
    struct tm utc {};
    if (gmtime_r(&t, &utc) == nullptr) {
        return {};
    }
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday % 7],
                  utc.tm_mday, kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    // A miss overwrites the slot filled longer ago and a hit changes nothing, so two alternating
    // times both stay cached.
    const int slot = older;
    older = 1 - older;
    lastTime[slot] = t;
    lastText[slot] = buffer;
    return lastText[slot];
}

time_t Now() {
    return g_clock ? g_clock() : time(nullptr);
}

void SetClock(time_t (*now)()) {
    g_clock = now;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A null sorts before any text, and two nulls are equal.
int CaselessCompare(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : (a ? 1 : -1);
    }
    for (;; ++a, ++b) {
        const int d =
            std::tolower(static_cast<unsigned char>(*a)) - std::tolower(static_cast<unsigned char>(*b));
        // With no difference, a terminator in `a` means `b` ended too, so neither text is read
        // past its end.
        if (d != 0 || *a == '\0') {
            return d;
        }
    }
}

// ---- timer events ----

namespace {
struct TimerEvent {
    TimerRoutine routine;
    time_t due = 0;
};
std::vector<std::optional<TimerEvent>> g_timers;
size_t g_timerPosition = 0;
} // namespace

// Takes the lowest free slot as the id, so the id of a cancelled event may come back for a new
// one. Delays round to whole seconds: 1499 ms gives 1, 1500 gives 2, and 499 is due at once.
int TimerSchedule(int delayMs, TimerRoutine routine) {
    size_t id = 0;
    while (id < g_timers.size() && g_timers[id]) {
        ++id;
    }
    if (id == g_timers.size()) {
        g_timers.emplace_back();
    }
    g_timers[id] = TimerEvent{std::move(routine), (delayMs + 500) / 1000 + Now()};
    return int(id);
}

void TimerReschedule(int id, int delayMs) {
    if (id >= 0 && size_t(id) < g_timers.size() && g_timers[size_t(id)]) {
        g_timers[size_t(id)]->due = (delayMs + 500) / 1000 + Now();
    }
}

void TimerCancel(int id) {
    if (id >= 0 && size_t(id) < g_timers.size()) {
        g_timers[size_t(id)].reset();
        // Only empty slots at the end are dropped, as an event's id is its index and must not
        // move.
        while (!g_timers.empty() && !g_timers.back()) {
            g_timers.pop_back();
        }
    }
}

// Runs at most one due event per call, and the search starts after the last one run, so an event
// that is always due cannot starve the others. The event stays scheduled with its old due time:
// unless its routine reschedules or cancels it, it runs again on a later call.
void TimerRunOne() {
    if (g_timers.empty()) {
        return;
    }
    if (g_timerPosition >= g_timers.size()) {
        g_timerPosition = 0;
    }
    const time_t now = Now();
    for (size_t n = 0; n < g_timers.size(); ++n) {
        const size_t i = (g_timerPosition + n) % g_timers.size();
        if (g_timers[i] && now >= g_timers[i]->due) {
            g_timerPosition = i + 1;
            TimerRoutine routine = g_timers[i]->routine; // the routine may cancel its own event
            routine(int(i));
            return;
        }
    }
}

void TimerCloseAll() {
    g_timers.clear();
    g_timerPosition = 0;
}

} // namespace webs
