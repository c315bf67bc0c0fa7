// Date-time pickers: the date or time shown in fields of a format ("yyyy-MM-dd", "HH:mm:ss" or one set
// with DTM_SETFORMAT), edited with the arrow keys, digits, the mouse wheel or the spin buttons.
#include "control.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cstdio>

namespace gui::controls {
namespace {

// Runs a date-time picker as a row of tokens cut from a format string, with one SYSTEMTIME behind
// them. DateTimeProc turns messages into edits of that time; stepping, typing and picking a day
// end in Changed, which corrects the time, repaints and tells the parent. Painting and mouse hits
// measure the tokens with the same TokenEdges, so what is drawn and what is clicked agree. The
// dropped month is a popup window with its own Month record; it does not write the picker's time
// but posts a message that DateTimeProc applies. Fields can be selected once SetFormat has built
// the tokens, which WM_CREATE sees to.
enum class Field { Literal, Year, Month, Day, Hour24, Hour12, Minute, Second, AmPm };

// One piece of a parsed format. A literal carries its text; for the other fields text stays empty
// and Render makes the characters from the current time.
struct Token {
    Field field = Field::Literal;
    int width = 1;    // letters in the format, for zero padding ("MM") and two-digit years ("yy")
    std::string text; // literal text
};

// State of one picker, deleted with its window. The time keeps its value while none is set, so
// clearing none brings the old date back.
struct DateTime : ControlState {
    SYSTEMTIME time{};
    bool none = false;
    std::vector<Token> tokens;
    std::string format;
    // Either -1 or the index of a token that is not a literal. It points into tokens, so SetFormat
    // has to choose it again whenever the tokens are replaced.
    int selected = -1; // token index
    // Goes back to 0 when the selection moves, the field is stepped or the focus changes, so that
    // the next digit starts a new number.
    int typed = 0;     // digits typed into the selected field so far
    // Means something only while typed is above 0; the first digit overwrites it.
    int typedValue = 0;
    // The third member of SYSTEMTIME is the day of the week and the fourth the day, so this reads
    // 1 January 1601. Normalise ignores both limits until hasMin or hasMax is set.
    SYSTEMTIME min{1601, 1, 0, 1, 0, 0, 0, 0};
    SYSTEMTIME max{9999, 12, 0, 31, 23, 59, 59, 999};
    bool hasMin = false;
    bool hasMax = false;
    bool focused = false;
    HWND popup = nullptr; // the month shown under the box while dropped
};

DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// The month is clamped before it indexes the table, so 0 counts as January and 13 as December.
// February has 29 days in 2024 and 2000, but 28 in 1900.
int DaysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[std::clamp(month, 1, 12) - 1];
}

// Returns 0 for Sunday to 6 for Saturday; m must be 1 to 12 because it indexes the table. January
// and February count with the year before, which puts the leap day at the end of the counted year.
// For 1 March 2024: 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday.
WORD DayOfWeek(int y, int m, int d) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) {
        y -= 1;
    }
    return WORD((y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7);
}

// Cuts a format into tokens, one for each run of the same character. "yyyy-MM-dd" gives Year of
// width 4, "-", Month of width 2, "-" and Day of width 2. Case matters: M is the month and m the
// minute, H the 24-hour and h the 12-hour clock.
std::vector<Token> Parse(const std::string& format) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '\'') {
            // Quoted text becomes one literal without its quotes, so letters such as d lose their
            // meaning inside it. When the closing quote is missing, the rest of the format is the
            // literal.
            const size_t end = format.find('\'', i + 1);
            Token t;
            t.text = format.substr(i + 1, (end == std::string::npos ? format.size() : end) - i - 1);
            tokens.push_back(t);
            i = end == std::string::npos ? format.size() : end + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) {
            ++run;
        }
        Token t;
        t.width = int(run);
        switch (c) {
        case 'y':
            t.field = Field::Year;
            break;
        case 'M':
            t.field = Field::Month;
            break;
        case 'd':
            t.field = Field::Day;
            break;
        case 'H':
            t.field = Field::Hour24;
            break;
        case 'h':
            t.field = Field::Hour12;
            break;
        case 'm':
            t.field = Field::Minute;
            break;
        case 's':
            t.field = Field::Second;
            break;
        case 't':
            t.field = Field::AmPm;
            break;
        default:
            // A character that is no format letter stands for itself, repeated as often as it was
            // written.
            t.text = format.substr(i, run);
            break;
        }
        tokens.push_back(t);
        i += run;
    }
    return tokens;
}

std::string DefaultFormat(HWND hwnd) {
    const DWORD style = StyleOf(hwnd);
    // Compares with the whole mask because DTS_TIMEFORMAT has more than one bit in the Windows
    // headers and shares one with DTS_UPDOWN; a plain non-zero test would take a date picker with
    // spin buttons for a time picker.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) {
        return "HH:mm:ss";
    }
    if (style & DTS_LONGDATEFORMAT) {
        // The quotes keep both bytes of each GBK character together in one literal token, as Parse
        // groups unquoted text by equal bytes.
        return win32::Utf8ToGbk("yyyy'年'M'月'd'日'");
    }
    return "yyyy-MM-dd";
}

// Gives the text of one token. Painting, measuring and WM_GETTEXT go through here, so the three
// agree on every field.
std::string Render(const DateTime* d, const Token& t) {
    const SYSTEMTIME& s = d->time;
    char buffer[16];
    auto number = [&](int value, int width) {
        std::snprintf(buffer, sizeof buffer, width >= 2 ? "%02d" : "%d", value);
        return std::string(buffer);
    };
    switch (t.field) {
    case Field::Literal:
        return t.text;
    case Field::Year:
        // One or two letters show the last two digits, so 2005 becomes "05"; longer runs show four
        // digits.
        std::snprintf(buffer, sizeof buffer, t.width <= 2 ? "%02d" : "%04d",
                      t.width <= 2 ? s.wYear % 100 : s.wYear);
        return buffer;
    case Field::Month:
        return number(s.wMonth, t.width);
    case Field::Day:
        return number(s.wDay, t.width);
    case Field::Hour24:
        return number(s.wHour, t.width);
    case Field::Hour12:
        // The 12-hour clock has no 0: hours 0 and 12 show as 12, and 13 shows as 1.
        return number(s.wHour % 12 == 0 ? 12 : s.wHour % 12, t.width);
    case Field::Minute:
        return number(s.wMinute, t.width);
    case Field::Second:
        return number(s.wSecond, t.width);
    case Field::AmPm:
        return s.wHour < 12 ? "AM" : "PM";
    }
    return {};
}

// Keeps the day inside the month and the whole time inside the range.
void Normalise(DateTime* d) {
    SYSTEMTIME& s = d->time;
    s.wMonth = WORD(std::clamp<int>(s.wMonth, 1, 12));
    // Needs the month already clamped and uses the current year. This is what turns 31 January
    // into 29 February when the month is stepped in 2024.
    s.wDay = WORD(std::clamp<int>(s.wDay, 1, DaysIn(s.wYear, s.wMonth)));
    s.wHour = WORD(std::min<int>(s.wHour, 23));
    s.wMinute = WORD(std::min<int>(s.wMinute, 59));
    s.wSecond = WORD(std::min<int>(s.wSecond, 59));
    // Packs a time into one number that sorts like the time itself. Each factor exceeds the
    // largest value of the part added after it: 13 for months, 32 for days. December 2023 gives
    // 2023 * 13 + 12 = 26311 and January 2024 gives 26313. Milliseconds are left out of the
    // comparison.
    auto key = [](const SYSTEMTIME& t) {
        return ((((int64_t(t.wYear) * 13 + t.wMonth) * 32 + t.wDay) * 24 + t.wHour) * 60 + t.wMinute) * 60 +
               t.wSecond;
    };
    if (d->hasMin && key(s) < key(d->min)) {
        s = d->min;
    }
    // Tested after the lower limit, so the upper one wins if the two are the wrong way round.
    if (d->hasMax && key(s) > key(d->max)) {
        s = d->max;
    }
    // Worked out last, from the final date, so a caller's own wDayOfWeek is never relied on.
    s.wDayOfWeek = DayOfWeek(s.wYear, s.wMonth, s.wDay);
}

// Common end of the user's edits. The time is corrected before the notification is filled, so the
// parent sees the value that is kept. DTM_SETSYSTEMTIME and DTM_SETRANGE do not come through here
// and therefore send no DTN_DATETIMECHANGE.
void Changed(HWND hwnd, DateTime* d) {
    Normalise(d);
    InvalidateRect(hwnd, nullptr, TRUE);
    NMDATETIMECHANGE nm{};
    nm.dwFlags = d->none ? GDT_NONE : GDT_VALID;
    nm.st = d->time;
    NotifyParent(hwnd, &nm.nmhdr, DTN_DATETIMECHANGE);
}

// Steps the selected field by delta, wrapping inside its range (years do not wrap).
void StepField(HWND hwnd, DateTime* d, int delta) {
    if (d->selected < 0 || d->none) {
        return;
    }
    SYSTEMTIME& s = d->time;
    // The remainder of a negative number is negative in C++, hence the second addition and
    // remainder. For months, 13 gives 1 + 0 = 1, and 0 gives 1 + (-1 + 12) % 12 = 12. Nothing
    // carries over: minute 59 steps to 0 and the hour stays.
    auto wrap = [](int value, int lo, int hi) {
        return lo + ((value - lo) % (hi - lo + 1) + (hi - lo + 1)) % (hi - lo + 1);
    };
    switch (d->tokens[size_t(d->selected)].field) {
    case Field::Year:
        s.wYear = WORD(std::clamp(int(s.wYear) + delta, 1601, 9999));
        break;
    case Field::Month:
        s.wMonth = WORD(wrap(s.wMonth + delta, 1, 12));
        break;
    case Field::Day:
        s.wDay = WORD(wrap(s.wDay + delta, 1, DaysIn(s.wYear, s.wMonth)));
        break;
    case Field::Hour24:
    case Field::Hour12:
        s.wHour = WORD(wrap(s.wHour + delta, 0, 23));
        break;
    case Field::Minute:
        s.wMinute = WORD(wrap(s.wMinute + delta, 0, 59));
        break;
    case Field::Second:
        s.wSecond = WORD(wrap(s.wSecond + delta, 0, 59));
        break;
    case Field::AmPm:
        // Twelve hours on or back is the same half-day switch, so delta plays no part.
        s.wHour = WORD((s.wHour + 12) % 24);
        break;
    case Field::Literal:
        return;
    }
    d->typed = 0;
    Changed(hwnd, d);
}

// Builds a number digit by digit in the selected field. Typing 1 and then 2 in the month sets
// January, then December, and the second digit moves the selection on.
void TypeDigit(HWND hwnd, DateTime* d, int digit) {
    if (d->selected < 0 || d->none) {
        return;
    }
    const Token& t = d->tokens[size_t(d->selected)];
    const int digits = t.field == Field::Year && t.width > 2 ? 4 : 2;
    d->typedValue = d->typed == 0 ? digit : d->typedValue * 10 + digit;
    ++d->typed;
    SYSTEMTIME& s = d->time;
    const int v = d->typedValue;
    switch (t.field) {
    case Field::Year:
        // A four-digit year is stored only with its fourth digit, so the old year stays in place
        // while "202" has been typed. Two-digit years count from 2000: 24 means 2024.
        s.wYear = WORD(digits == 4 ? (d->typed == 4 ? v : s.wYear) : 2000 + v);
        break;
    case Field::Month:
        s.wMonth = WORD(std::clamp(v, 1, 12));
        break;
    case Field::Day:
        s.wDay = WORD(std::clamp(v, 1, DaysIn(s.wYear, s.wMonth)));
        break;
    case Field::Hour24:
    case Field::Hour12:
        s.wHour = WORD(std::min(v, 23));
        break;
    case Field::Minute:
        s.wMinute = WORD(std::min(v, 59));
        break;
    case Field::Second:
        s.wSecond = WORD(std::min(v, 59));
        break;
    default:
        return;
    }
    const bool complete = d->typed >= digits;
    // Other fields take effect with each digit. An unfinished year is held back, since Normalise
    // could otherwise push the date to a range limit halfway through typing.
    if (complete || t.field != Field::Year) {
        Changed(hwnd, d);
    }
    if (complete) {
        // The next field takes the following digits.
        d->typed = 0;
        // Literals are passed over. After the last field the selection stays where it is, and
        // further digits start that field again.
        for (int i = d->selected + 1; i < int(d->tokens.size()); ++i) {
            if (d->tokens[size_t(i)].field != Field::Literal) {
                d->selected = i;
                break;
            }
        }
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// Goes to the next field in the given direction (1 or -1), around the ends and past literals. The
// last step comes back to the starting token, so a lone field stays selected; with no fields at
// all nothing changes.
void MoveField(HWND hwnd, DateTime* d, int direction) {
    const int n = int(d->tokens.size());
    for (int step = 1; step <= n; ++step) {
        // The added n keeps the index from going negative: with five tokens, one step left of 0
        // gives (0 - 1 + 5) % 5 = 4.
        const int i = ((d->selected < 0 ? 0 : d->selected) + direction * step % n + n) % n;
        if (d->tokens[size_t(i)].field != Field::Literal) {
            d->selected = i;
            d->typed = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return;
        }
    }
}

// Room for the check box that DTS_SHOWNONE adds. The box is drawn from 3 to 16, and the tokens
// begin 18 pixels further right than without it; the mouse test uses the same width.
int CheckWidth(HWND hwnd) {
    return (StyleOf(hwnd) & DTS_SHOWNONE) ? 18 : 0;
}

// Shared by Paint and the mouse handling, which split it at half height for the spin buttons.
RECT ButtonRect(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    return RECT{client.right - GetSystemMetrics(SM_CXVSCROLL), client.top, client.right, client.bottom};
}

// Left edges of the tokens as drawn.
std::vector<int> TokenEdges(HWND hwnd, DateTime* d, HDC dc) {
    // The caller must have selected the control's font in dc, or the widths will not match the
    // painted text.
    std::vector<int> edges;
    int x = 3 + CheckWidth(hwnd);
    for (const Token& t : d->tokens) {
        edges.push_back(x);
        const std::string text = Render(d, t);
        x += TextWidth(dc, text.c_str(), int(text.size()));
    }
    // The right end of the last token, so that edges[i + 1] exists for each token.
    edges.push_back(x);
    return edges;
}

void Paint(HWND hwnd, DateTime* d, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // ControlColors comes before the text colour is read below, because the parent's answer can
    // set that colour in dc.
    FillRect(dc, &client, ControlColors(hwnd, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, dc));
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    SetBkMode(dc, TRANSPARENT);
    const COLORREF text = d->none || !enabled ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(dc);
    if (StyleOf(hwnd) & DTS_SHOWNONE) {
        RECT box{3, (client.bottom - 13) / 2, 16, (client.bottom - 13) / 2 + 13};
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (d->none ? 0 : DFCS_CHECKED));
    }
    const std::vector<int> edges = TokenEdges(hwnd, d, dc);
    for (size_t i = 0; i < d->tokens.size(); ++i) {
        const std::string s = Render(d, d->tokens[i]);
        RECT r{edges[i], client.top, edges[i + 1], client.bottom};
        // The selection shows only while the picker has the focus and holds a date, which is when
        // keys can act on it.
        if (int(i) == d->selected && d->focused && !d->none) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            // Set again for each token, since a highlighted one before it leaves its own colour in
            // dc.
            SetTextColor(dc, text);
        }
        DrawText(dc, s.c_str(), int(s.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    RECT button = ButtonRect(hwnd);
    if (StyleOf(hwnd) & DTS_UPDOWN) {
        RECT up{button.left, button.top, button.right, (button.top + button.bottom) / 2};
        RECT down{button.left, up.bottom, button.right, button.bottom};
        DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP | (enabled ? 0 : DFCS_INACTIVE));
        DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN | (enabled ? 0 : DFCS_INACTIVE));
    } else {
        DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (enabled ? 0 : DFCS_INACTIVE));
    }
    SelectObject(dc, oldFont);
}

// Replaces the tokens and selects the first field; an empty format means the default for the
// window's style. The old selection is dropped first because it may lie beyond the new tokens.
void SetFormat(HWND hwnd, DateTime* d, const std::string& format) {
    d->format = format;
    d->tokens = Parse(format.empty() ? DefaultFormat(hwnd) : format);
    d->selected = -1;
    MoveField(hwnd, d, 1);
    // MoveField counts -1 as 0 and tries token 1 first, so a format starting with a field would
    // begin at its second one. "HH:mm:ss" lands on token 2, and the scan brings it back to 0.
    if (d->selected > 0) {
        // Start at the first field, not the second.
        for (int i = 0; i < int(d->tokens.size()); ++i) {
            if (d->tokens[size_t(i)].field != Field::Literal) {
                d->selected = i;
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The dropped month: a grid of the days of one month with arrows to the months around it.

constexpr int kCellWidth = 24;
// Below the title stand eight rows of this height: the weekday names, six weeks and the today
// line.
constexpr int kCellHeight = 18;
constexpr int kTitleHeight = 22;
constexpr UINT kMonthPicked = WM_USER + 0x60; // to the picker: wParam day, lParam MAKELONG(month, year)
// Posted to the picker when the month should close without a pick; it carries no values.
constexpr UINT kMonthClosed = WM_USER + 0x61;

// Data of one month popup. DropMonth creates it, the popup's user data holds it, and MonthProc
// deletes it at WM_NCDESTROY.
struct Month {
    HWND picker = nullptr;
    int year = 2000;
    int month = 1;
    int selectedDay = 0; // in the shown month, 0 when the selection is elsewhere
    // A copy of the picker's time taken at the drop. Paging through months leaves it alone, so the
    // highlight returns when its month is shown again.
    SYSTEMTIME chosen{};
};

// Null until DropMonth has stored the record, which happens after CreateWindowEx; messages sent
// during creation therefore find none.
Month* MonthOf(HWND hwnd) {
    return reinterpret_cast<Month*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

// Places a day in a grid whose columns start on Sunday. March 2024 starts on a Friday, so day 1
// has index 5 and its corner at (120, 40), while day 31 has index 35 and opens the sixth row at
// (0, 130).
RECT DayCell(int year, int month, int day) {
    const int first = DayOfWeek(year, month, 1);
    const int index = first + day - 1;
    const int x = (index % 7) * kCellWidth;
    const int y = kTitleHeight + kCellHeight + (index / 7) * kCellHeight;
    return RECT{x, y, x + kCellWidth, y + kCellHeight};
}

void PaintMonth(HWND hwnd, Month* m, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    RECT title{0, 0, client.right, kTitleHeight};
    FillRect(dc, &title, GetSysColorBrush(COLOR_ACTIVECAPTION));
    HGDIOBJ oldFont = SelectObject(dc, FontOf(m->picker));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d", m->year, m->month);
    DrawText(dc, text, -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT left{2, 3, 18, kTitleHeight - 3};
    RECT right{client.right - 18, 3, client.right - 2, kTitleHeight - 3};
    DrawFrameControl(dc, &left, DFC_SCROLL, DFCS_SCROLLLEFT);
    DrawFrameControl(dc, &right, DFC_SCROLL, DFCS_SCROLLRIGHT);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    for (int d = 0; d < 7; ++d) {
        RECT r{d * kCellWidth, kTitleHeight, (d + 1) * kCellWidth, kTitleHeight + kCellHeight};
        // Relies on the seven weekday texts following each other from Sunday, the same order
        // DayOfWeek counts in.
        DrawText(dc, BuiltInText(BuiltIn(int(BuiltIn::Sunday) + d)), -1, &r,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The neighbouring months' days fill the six weeks, in grey.
    const int first = DayOfWeek(m->year, m->month, 1);
    const int days = DaysIn(m->year, m->month);
    // January looks back to December of the year before.
    const int previousDays = DaysIn(m->month == 1 ? m->year - 1 : m->year, m->month == 1 ? 12 : m->month - 1);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    for (int index = 0; index < 42; ++index) {
        if (index >= first && index < first + days) {
            continue;
        }
        // In March 2024, with first = 5 and 29 days in February, index 0 shows 29 - 5 + 1 + 0 = 25
        // and index 36 shows 36 - 5 - 31 + 1 = 1.
        const int day = index < first ? previousDays - first + 1 + index : index - first - days + 1;
        // Day numbers below 1 or past the month's end are fine here: index 0 asks for day -4, and
        // DayCell turns that back into cell 0.
        RECT r = DayCell(m->year, m->month, index - first + 1);
        std::snprintf(text, sizeof text, "%d", day);
        DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SYSTEMTIME today;
    GetLocalTime(&today);
    for (int day = 1; day <= days; ++day) {
        RECT r = DayCell(m->year, m->month, day);
        if (day == m->selectedDay) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        }
        std::snprintf(text, sizeof text, "%d", day);
        DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (today.wYear == m->year && today.wMonth == m->month && today.wDay == day) {
            HBRUSH red = CreateSolidBrush(RGB(128, 0, 0));
            // Framed after the fill and the number, so today stays marked even when it is also the
            // selected day.
            FrameRect(dc, &r, red);
            DeleteObject(red);
        }
    }
    // The today line under the weeks.
    RECT line{0, kTitleHeight + 7 * kCellHeight, client.right, kTitleHeight + 8 * kCellHeight};
    std::snprintf(text, sizeof text, "%s %04d-%02d-%02d", BuiltInText(BuiltIn::Today), today.wYear,
                  today.wMonth, today.wDay);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawText(dc, text, -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
}

// Takes a month one step outside 1 to 12 and moves the year with it: month 13 of 2024 becomes
// January 2025. The highlighted day is worked out anew for the month shown.
void ShowMonth(Month* m, int year, int month) {
    if (month < 1) {
        month = 12;
        --year;
    } else if (month > 12) {
        month = 1;
        ++year;
    }
    m->year = std::clamp(year, 1601, 9999);
    m->month = month;
    m->selectedDay = m->chosen.wYear == m->year && m->chosen.wMonth == m->month ? m->chosen.wDay : 0;
}

LRESULT CALLBACK MonthProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Month* m = MonthOf(hwnd);
    switch (message) {
    case WM_NCDESTROY:
        delete m;
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        return 0;
    case WM_MOUSEACTIVATE:
        // Keeps the focus on the picker when the popup is clicked; losing it would make the picker
        // close the month.
        return 3; // MA_NOACTIVATE
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) {
            if (m != nullptr) {
                PaintMonth(hwnd, m, dc);
            }
        });
    case WM_LBUTTONDOWN: {
        if (m == nullptr) {
            return 0;
        }
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client;
        GetClientRect(hwnd, &client);
        if (!PtInRect(&client, p)) {
            // The popup holds the mouse capture, so presses outside it arrive here too, with
            // coordinates beyond the client area. Posting instead of sending lets this procedure
            // return before the picker destroys the popup and its record.
            PostMessage(m->picker, kMonthClosed, 0, 0); // a press elsewhere closes the month
            return 0;
        }
        if (p.y < kTitleHeight) {
            // The sensitive strips are 20 pixels wide, a little more than the drawn arrows.
            if (p.x < 20 || p.x >= client.right - 20) {
                ShowMonth(m, m->year, m->month + (p.x < 20 ? -1 : 1));
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        // Tests the days of the shown month alone, so a press on a grey neighbouring day or on the
        // weekday names picks nothing.
        for (int day = 1; day <= DaysIn(m->year, m->month); ++day) {
            const RECT r = DayCell(m->year, m->month, day);
            if (PtInRect(&r, p)) {
                PostMessage(m->picker, kMonthPicked, WPARAM(day), MAKELPARAM(m->month, m->year));
                return 0;
            }
        }
        if (p.y >= kTitleHeight + 7 * kCellHeight) {
            // The today line picks today.
            SYSTEMTIME today;
            GetLocalTime(&today);
            // Carries today's own month and year, whichever month is on show.
            PostMessage(m->picker, kMonthPicked, WPARAM(today.wDay), MAKELPARAM(today.wMonth, today.wYear));
        }
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Closes the month if it is open and reports DTN_CLOSEUP; otherwise does nothing, so callers need
// not check.
void CloseMonth(HWND hwnd, DateTime* d) {
    if (d->popup == nullptr) {
        return;
    }
    HWND popup = d->popup;
    // Cleared before the window goes and the parent is told, so a nested call during either finds
    // nothing left to close.
    d->popup = nullptr;
    if (GetCapture() == popup) {
        ReleaseCapture();
    }
    DestroyWindow(popup);
    NMHDR nm{};
    NotifyParent(hwnd, &nm, DTN_CLOSEUP);
}

// Works as a toggle: a second call closes the month. DTN_DROPDOWN goes out before the time is
// copied, so a change the parent makes in answer to it is shown in the popup.
void DropMonth(HWND hwnd, DateTime* d) {
    if (d->popup != nullptr) {
        CloseMonth(hwnd, d);
        return;
    }
    NMHDR nm{};
    NotifyParent(hwnd, &nm, DTN_DROPDOWN);
    // The window class is registered once and serves the popups of all pickers.
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = MonthProc;
        wc.lpszClassName = "TavoMonthPopup";
        wc.style = CS_SAVEBITS;
        RegisterClass(&wc);
        registered = true;
    }
    RECT box;
    GetWindowRect(hwnd, &box);
    const int width = 7 * kCellWidth + 2;
    const int height = kTitleHeight + 8 * kCellHeight + 2;
    // With DTS_RIGHTALIGN the right edges line up. The width is 7 * 24 + 2 = 170, so a picker
    // ending at x = 400 gets a popup starting at 230.
    const int left = (StyleOf(hwnd) & DTS_RIGHTALIGN) ? box.right - width : box.left;
    d->popup = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "TavoMonthPopup", "",
                              WS_POPUP | WS_BORDER, left, box.bottom, width, height, hwnd, nullptr, nullptr,
                              nullptr);
    if (d->popup == nullptr) {
        return;
    }
    auto* m = new Month;
    m->picker = hwnd;
    m->chosen = d->time;
    ShowMonth(m, d->time.wYear, d->time.wMonth);
    // Attached before the window is shown, so that its first painting finds the record.
    SetWindowLongPtr(d->popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m));
    // Shows the popup without activating it, so the picker keeps the keyboard.
    ShowWindow(d->popup, SW_SHOWNA);
    SetCapture(d->popup);
}

} // namespace

// Past the prologue d is not null: messages arriving before the state is attached, and the one
// that deletes it, are answered there.
LRESULT CALLBACK DateTimeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DateTime* d = nullptr;
    LRESULT result = 0;
    // Like an edit, the picker stands in a sunken edge of its own.
    if (ControlPrologue(hwnd, message, wParam, lParam, d, &result,
                        Prologue{.addExStyle = WS_EX_CLIENTEDGE})) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        GetLocalTime(&d->time);
        d->time.wMilliseconds = 0;
        SetFormat(hwnd, d, std::string());
        Normalise(d);
        return 0;
    case WM_DESTROY:
        if (d->popup != nullptr) {
            // Destroyed directly instead of through CloseMonth, so a picker that is going away
            // sends no DTN_CLOSEUP.
            DestroyWindow(d->popup);
            d->popup = nullptr;
        }
        return 0;
    case WM_GETDLGCODE: {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // While the month is open the picker claims Enter and Esc; otherwise the dialog would use
        // them for its default button or to cancel.
        const bool closing = d->popup != nullptr && msg != nullptr && msg->message == WM_KEYDOWN &&
                             (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE);
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (closing ? DLGC_WANTMESSAGE : 0);
    }
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN && !(StyleOf(hwnd) & DTS_UPDOWN)) {
            DropMonth(hwnd, d);
            return 0;
        }
        // Other Alt combinations must reach the default handling, which looks after Alt+F4 and the
        // menu keys.
        return DefWindowProc(hwnd, message, wParam, lParam);
    case kMonthPicked:
        // Replaces the date and keeps the time of day. The parent hears DTN_CLOSEUP first and the
        // date change after it.
        d->time.wYear = HIWORD(lParam);
        d->time.wMonth = LOWORD(lParam);
        d->time.wDay = WORD(wParam);
        d->none = false;
        CloseMonth(hwnd, d);
        Changed(hwnd, d);
        return 0;
    case kMonthClosed:
        CloseMonth(hwnd, d);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would only add flicker.
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, d, dc); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        d->focused = message == WM_SETFOCUS;
        if (!d->focused) {
            // The open month depends on the picker's keyboard focus and goes away with it.
            CloseMonth(hwnd, d);
        }
        d->typed = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR nm{};
        NotifyParent(hwnd, &nm, d->focused ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT button = ButtonRect(hwnd);
        if (PtInRect(&button, p)) {
            if (StyleOf(hwnd) & DTS_UPDOWN) {
                StepField(hwnd, d, p.y < (button.top + button.bottom) / 2 ? 1 : -1);
            } else {
                DropMonth(hwnd, d);
            }
            return 0;
        }
        if ((StyleOf(hwnd) & DTS_SHOWNONE) && p.x < CheckWidth(hwnd)) {
            d->none = !d->none;
            Changed(hwnd, d);
            return 0;
        }
        HDC dc = GetDC(hwnd);
        // The edges must be measured in the font Paint uses, or a click would land on the wrong
        // field.
        HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
        const std::vector<int> edges = TokenEdges(hwnd, d, dc);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        for (size_t i = 0; i < d->tokens.size(); ++i) {
            // The left edge belongs to the token and the right edge to the next one, so a point
            // hits at most one field. A click on a literal leaves the selection as it was.
            if (p.x >= edges[i] && p.x < edges[i + 1] && d->tokens[i].field != Field::Literal) {
                d->selected = int(i);
                d->typed = 0;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        StepField(hwnd, d, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1);
        return 0;
    case WM_KEYDOWN:
        // Closes the month without taking a day from it; the picker's time stays as it is.
        if (d->popup != nullptr && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
            CloseMonth(hwnd, d);
            return 0;
        }
        if (wParam == VK_F4 && !(StyleOf(hwnd) & DTS_UPDOWN)) {
            DropMonth(hwnd, d);
            return 0;
        }
        switch (wParam) {
        case VK_UP:
            StepField(hwnd, d, 1);
            break;
        case VK_DOWN:
            StepField(hwnd, d, -1);
            break;
        case VK_LEFT:
            MoveField(hwnd, d, -1);
            break;
        case VK_RIGHT:
            MoveField(hwnd, d, 1);
            break;
        default:
            break;
        }
        return 0;
    case WM_CHAR:
        if (wParam >= '0' && wParam <= '9') {
            TypeDigit(hwnd, d, int(wParam - '0'));
        } else if (wParam == ' ' && (StyleOf(hwnd) & DTS_SHOWNONE)) {
            d->none = !d->none;
            Changed(hwnd, d);
        }
        return 0;
    case DTM_GETSYSTEMTIME:
        if (lParam != 0) {
            *reinterpret_cast<SYSTEMTIME*>(lParam) = d->time;
        }
        return d->none ? GDT_NONE : GDT_VALID;
    case DTM_SETSYSTEMTIME: {
        if (int(wParam) == GDT_NONE) {
            // A picker without the check box cannot be emptied.
            if (!(StyleOf(hwnd) & DTS_SHOWNONE)) {
                return FALSE;
            }
            d->none = true;
        } else {
            const auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
            // A malformed time is refused and the old one kept. The month is tested before DaysIn
            // is asked, and 29 February passes only in leap years. A valid time outside the range
            // is accepted and moved to the limit by Normalise.
            if (st == nullptr || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
                st->wDay > DaysIn(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
                st->wSecond > 59) {
                return FALSE;
            }
            d->time = *st;
            d->none = false;
        }
        Normalise(d);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case DTM_SETRANGE: {
        // lParam points to two times, the lower limit first. A limit whose flag is missing from
        // wParam is switched off.
        const auto* range = reinterpret_cast<const SYSTEMTIME*>(lParam);
        d->hasMin = (wParam & GDTR_MIN) && range != nullptr;
        d->hasMax = (wParam & GDTR_MAX) && range != nullptr;
        if (d->hasMin) {
            d->min = range[0];
        }
        if (d->hasMax) {
            d->max = range[1];
        }
        // A new range applies to the current time at once.
        Normalise(d);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case DTM_GETRANGE: {
        auto* range = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (range != nullptr) {
            range[0] = d->min;
            range[1] = d->max;
        }
        // The flags tell which of the two times written above is a limit in force.
        return (d->hasMin ? GDTR_MIN : 0) | (d->hasMax ? GDTR_MAX : 0);
    }
    case DTM_SETFORMAT:
        // A null pointer brings back the default format of the window's style.
        SetFormat(hwnd, d, lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "");
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        std::string text;
        for (const Token& t : d->tokens) {
            text += Render(d, t);
        }
        if (message == WM_GETTEXTLENGTH) {
            return LRESULT(text.size());
        }
        if (wParam == 0 || lParam == 0) {
            // Also keeps the subtraction below from wrapping round when the buffer size is 0.
            return 0;
        }
        // The size includes the terminator: "2024-03-01" in a buffer of 5 gives "2024" and returns
        // 4.
        const size_t n = std::min(text.size(), size_t(wParam) - 1);
        text.copy(reinterpret_cast<char*>(lParam), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return LRESULT(n);
    }
    case DTM_GETMONTHCAL:
        return 0;
    case DTM_SETMCCOLOR:
    case DTM_GETMCCOLOR:
    case DTM_SETMCFONT:
    case DTM_GETMCFONT:
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
