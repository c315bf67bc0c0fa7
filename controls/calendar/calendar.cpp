/*
 * Shows a month grid in a window of its own and hands the chosen day to the page as event 1 with
 * four date-time texts. A click in the grid reaches HostWindow as a message, and Navigate works
 * out a day from the stored one; both end in Select, which stores year, month and day and fires
 * the event unless the control is disabled. AttachWindow fixes the language, builds the windows
 * when the host gave a parent, and fires once for the present time. The language therefore has to
 * be set before AttachWindow, because Call ignores it afterwards.
 */
#include "controls/calendar/calendar.h"

#include "controls/shared/ui/module_dialogs.h"
#include "controls/shared/common.h"

#include "ui/monthcal.h"

#include "platform/gui/resource.h"

#include <cstdio>
#include <cstring>

namespace ctl {

namespace {

enum Disp { kSetLanguageType = 1, kEnableWindow };
constexpr VT I = VT::Int, T = VT::Text, B = VT::Bool, E = VT::Empty;

// The month must be 1 to 12, since it indexes the table directly. February of 2024 gives 29 and of
// 2023 gives 28; 2000 is a leap year through the 400 rule.
int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The grid's texts by language, by id (kept sorted): the date label (5006 and 5014) and the short
// weekday names from Sunday (5007..5013), Chinese in the program's code page.
struct GridTexts {
    // The table points into this vector, so nothing may be appended once the table is filled, and
    // a copied GridTexts would still point at the source's strings.
    std::vector<gui::ResourceString> strings;
    gui::ResourceTable table{};
    GridTexts(const char* label, const std::vector<const char*>& weekdays) {
        // Lengths count bytes without the closing zero, so a Chinese weekday of one character has
        // length 2.
        strings.push_back({5006, WORD(std::strlen(label)), label});
        for (std::size_t i = 0; i < weekdays.size(); ++i)
            strings.push_back({WORD(5007 + i), WORD(std::strlen(weekdays[i])), weekdays[i]});
        strings.push_back({5014, WORD(std::strlen(label)), label});
        table = {TAVO_RESOURCE_TABLE_VERSION,
                 strings.data(),
                 DWORD(strings.size()),
                 nullptr,
                 0,
                 nullptr,
                 0,
                 nullptr,
                 0};
    }
};

// The module handles under which the two tables are registered.
HINSTANCE GridTextModule(bool english) {
    // Only the addresses of these two bytes are used: they give two distinct handles without
    // loading a module.
    static char handles[2];
    // The static initializer runs once, on the first call. The texts inside are static as well, so
    // the pointers handed to RegisterResources stay valid after the lambda returns.
    static const bool registered = [] {
        static const GridTexts englishTexts("%Y/%m/%d", {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"});
        static const GridTexts chineseTexts(
            "%Y \xC4\xEA %m \xD4\xC2 %d \xC8\xD5",
            {"\xC8\xD5", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4", "\xCE\xE5", "\xC1\xF9"});
        gui::RegisterResources(reinterpret_cast<HINSTANCE>(&handles[0]), &chineseTexts.table);
        gui::RegisterResources(reinterpret_cast<HINSTANCE>(&handles[1]), &englishTexts.table);
        return true;
    }();
    (void)registered;
    return reinterpret_cast<HINSTANCE>(&handles[english ? 1 : 0]);
}

// The month grid drawn with the control's texts.
class CCalendarGrid : public CMonthCalendar_OrbisVersion {
public:
    bool english = true;

protected:
    // The resource handle is shared state, so it is switched just for the base class's drawing and
    // then put back; otherwise later resource lookups would search the grid's texts.
    void DrawCalendar(CDC* dc) override {
        const HINSTANCE previous = AfxGetResourceHandle();
        AfxSetResourceHandle(GridTextModule(english));
        CMonthCalendar_OrbisVersion::DrawCalendar(dc);
        AfxSetResourceHandle(previous);
    }
};

constexpr UINT kGridId = 4660;

} // namespace

// The control's window: it holds the grid and takes the grid's selection message.
class CCalendarCtrl::HostWindow : public CWnd {
public:
    explicit HostWindow(CCalendarCtrl& ctrl) : m_ctrl(ctrl) {}
    CCalendarGrid grid;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CALENDAR_DATE_CHANGED) {
            m_ctrl.Select(grid.GetCurDate());
            return 0;
        }
        // WM_SIZE can arrive while the host window is still being created, before the grid has a
        // handle. The message then goes on to the base class as well.
        if (message == WM_SIZE && grid.m_hWnd)
            grid.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOMOVE);
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    CCalendarCtrl& m_ctrl;
};

// Call reads a[0] for SetLanguageType and EnableWindow, so those rows must keep their argument.
// The event's four texts match the four that SelectTexts returns.
const ControlTable& CalendarTable() {
    static const ControlTable table{
        "Calendar",
        "{935D9903-1FAB-4F46-B7F7-1AAF606DAFD7}",
        "CALENDAR.CalendarCtrl.1",
        "{775EFC92-79B7-43F5-AE74-5BC4E1DC536E}",
        "{C28DAFBE-EF12-473C-BBCC-D876A97D288E}",
        "CALENDAR.CalendarPropPage.1",
        {
            {kSetLanguageType, "SetLanguageType", false, E, {I}},
            {kEnableWindow, "EnableWindow", false, E, {B}},
            {kDispAboutBox, "AboutBox", false, E, {}},
        },
        {{1, "GetSelectTime", {T, T, T, T}}},
    };
    return table;
}

CCalendarCtrl::CCalendarCtrl(HostSite site) : Control(CalendarTable(), std::move(site)) {}

CCalendarCtrl::~CCalendarCtrl() {
    Destroy();
}

void* CCalendarCtrl::Window() const {
    return m_window ? m_window->m_hWnd : nullptr;
}

void* CCalendarCtrl::GridWindow() const {
    return m_window ? m_window->grid.m_hWnd : nullptr;
}

void CCalendarCtrl::Resize(int width, int height) {
    if (m_window)
        m_window->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
}

// The reset at the end makes a second call do nothing, which matters because the destructor calls
// this again after the host may have done so.
void CCalendarCtrl::Destroy() {
    if (m_window && m_window->m_hWnd) {
        m_window->grid.DestroyWindow();
        m_window->DestroyWindow();
    }
    m_window.reset();
}

// For 2024-03-10 08:00:00 the days are the 10th, 11th, 9th and 12th. The offsets are multiples of
// 86400 seconds, so the time of day stays the same unless the local clock is shifted in between.
std::vector<std::string> CCalendarCtrl::SelectTexts(std::int64_t t) {
    const char* f = "%Y-%m-%d %H:%M:%S";
    return {FormatLocalTime(t, f), FormatLocalTime(t + 86400, f), FormatLocalTime(t - 86400, f),
            FormatLocalTime(t + 172800, f)};
}

void CCalendarCtrl::AttachWindow() {
    // Set even when no window can be made: from here on SetLanguageType has no effect.
    m_created = true;
    m_english = m_language;
    const std::int64_t now = NowTime();
    if (HWND parent = static_cast<HWND>(Site().parentWindow); parent && !m_window) {
        // Built in a local pointer and kept only when both windows were created; after a failure
        // m_window stays null and the control works on without a window.
        auto window = std::make_unique<HostWindow>(*this);
        CRect area;
        ::GetClientRect(parent, &area);
        window->grid.english = m_english;
        if (window->CreateEx(0, nullptr, "Calendar", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, area,
                             CWnd::FromHandle(parent), 0) &&
            window->grid.Create(CRect(0, 0, 200, 200), window.get(), kGridId, 2)) {
            // The same years limit Navigate. The last second of 2037 still fits in 32 bits.
            window->grid.SetDateRange(static_cast<DWORD>(TimeTextToTime("1971-01-01 00:00:00")),
                                      static_cast<DWORD>(TimeTextToTime("2037-12-31 23:59:59")));
            window->grid.SetCurDate(static_cast<DWORD>(now));
            CRect fit;
            if (window->grid.GetFitRect(fit) && !fit.IsRectEmpty())
                window->grid.MoveWindow(&fit);
            else
                window->grid.SetWindowPos(nullptr, 0, 0, area.Width(), area.Height(), SWP_NOZORDER);
            m_window = std::move(window);
        }
    }
    const std::string today = FormatLocalTime(now, "%Y %m %d");
    // The %d conversion reads "08" as decimal 8, so the leading zeros do no harm.
    std::sscanf(today.c_str(), "%d %d %d", &m_year, &m_month, &m_day);
    std::vector<Variant> args;
    for (const std::string& s : SelectTexts(now))
        args.push_back(Variant::Text(s));
    Fire(1, args);
}

void CCalendarCtrl::Select(std::int64_t t) {
    if (!m_enabled)
        return;
    const std::string day = FormatLocalTime(t, "%Y %m %d");
    std::sscanf(day.c_str(), "%d %d %d", &m_year, &m_month, &m_day);
    std::vector<Variant> args;
    for (const std::string& s : SelectTexts(t))
        args.push_back(Variant::Text(s));
    Fire(1, args);
}

void CCalendarCtrl::Navigate(int months) {
    if (!m_enabled)
        return;
    // Months are counted from year 0 so that a step can cross years: January 2024 and -1 give
    // 24288 - 1 = 24287, which is year 2023, remainder 11, month 12.
    int index = m_year * 12 + (m_month - 1) + months;
    const int year = index / 12, month = index % 12 + 1;
    if (year < 1971 || year > 2037)
        return;
    // Shortens the day to the target month: 31 January 2024 plus one month is 29 February. Select
    // stores the 29, so a further step gives 29 March.
    const int day = std::min(m_day, DaysIn(year, month));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d 00:00:00", year, month, day);
    Select(TimeTextToTime(text));
}

std::string CCalendarCtrl::DateLabel() const {
    char text[64];
    if (m_english)
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", m_year, m_month, m_day);
    else // "%Y 年 %m 月 %d 日" in the program's code page
        std::snprintf(text, sizeof text, "%04d \xC4\xEA %02d \xD4\xC2 %02d \xC8\xD5", m_year, m_month, m_day);
    return text;
}

// Index 0 is Sunday. The short names equal those registered in GridTextModule, so both places must
// change together.
std::vector<std::string> CCalendarCtrl::Weekdays(bool shortForm) const {
    if (m_english) {
        if (shortForm)
            return {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
        return {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    }
    // 日 一 二 三 四 五 六, and 星期 before each in the long form.
    const std::vector<std::string> days = {"\xC8\xD5", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD",
                                           "\xCB\xC4", "\xCE\xE5", "\xC1\xF9"};
    if (shortForm)
        return days;
    std::vector<std::string> out;
    for (const std::string& d : days)
        out.push_back("\xD0\xC7\xC6\xDA" + d);
    return out;
}

Variant CCalendarCtrl::Call(int dispid, const std::vector<Variant>& a) {
    if (dispid == kSetLanguageType) {
        if (!m_created)
            m_language = a[0].i != 0;
    } else if (dispid == kEnableWindow) {
        // Kept without a window too, because Select and Navigate test the flag themselves.
        m_enabled = a[0].i != 0;
        if (m_window)
            m_window->grid.EnableWindow(m_enabled);
    }
    return {};
}

void CCalendarCtrl::AboutBox() {
    RunAboutBox(Table(), Site().parentWindow, !m_language);
}

// The control's property page: the empty page every control carries.
class CCalendarPropPage : public CControlPropPage {
    DECLARE_DYNAMIC(CCalendarPropPage)
public:
    using CControlPropPage::CControlPropPage;
};
IMPLEMENT_DYNAMIC(CCalendarPropPage, CControlPropPage)

void CCalendarCtrl::ShowPropertyPages() {
    RunPropertyPages<CCalendarPropPage>(Table(), Site().parentWindow, !m_language);
}

} // namespace ctl

TAVO_CONTROL_EXPORT const ctl::ControlTable* TavoControlTable() {
    return &ctl::CalendarTable();
}

// The caller owns the returned control. A null site is replaced by a default one.
TAVO_CONTROL_EXPORT ctl::Control* TavoCreateControl(const ctl::HostSite* site) {
    return new ctl::CCalendarCtrl(site ? *site : ctl::HostSite{});
}
