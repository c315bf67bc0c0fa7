#include "controls/calendar/calendar.h"

#include "controls/shared/common.h"

#include <cstdio>

namespace ctl {

namespace {

enum Disp { kSetLanguageType = 1, kEnableWindow };
constexpr VT I = VT::Int, T = VT::Text, B = VT::Bool, E = VT::Empty;

int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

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

CalendarCtrl::CalendarCtrl(HostSite site) : Control(CalendarTable(), std::move(site)) {}

std::vector<std::string> CalendarCtrl::SelectTexts(std::int64_t t) {
    const char* f = "%Y-%m-%d %H:%M:%S";
    return {FormatLocalTime(t, f), FormatLocalTime(t + 86400, f), FormatLocalTime(t - 86400, f),
            FormatLocalTime(t + 172800, f)};
}

void CalendarCtrl::AttachWindow() {
    m_created = true;
    m_english = m_language;
    const std::int64_t now = NowTime();
    const std::string today = FormatLocalTime(now, "%Y %m %d");
    std::sscanf(today.c_str(), "%d %d %d", &m_year, &m_month, &m_day);
    std::vector<Variant> args;
    for (const std::string& s : SelectTexts(now))
        args.push_back(Variant::Text(s));
    Fire(1, args);
}

void CalendarCtrl::Select(std::int64_t t) {
    if (!m_enabled)
        return;
    const std::string day = FormatLocalTime(t, "%Y %m %d");
    std::sscanf(day.c_str(), "%d %d %d", &m_year, &m_month, &m_day);
    std::vector<Variant> args;
    for (const std::string& s : SelectTexts(t))
        args.push_back(Variant::Text(s));
    Fire(1, args);
}

void CalendarCtrl::Navigate(int months) {
    if (!m_enabled)
        return;
    int index = m_year * 12 + (m_month - 1) + months;
    const int year = index / 12, month = index % 12 + 1;
    if (year < 1971 || year > 2037)
        return;
    const int day = std::min(m_day, DaysIn(year, month));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d 00:00:00", year, month, day);
    Select(TimeTextToTime(text));
}

std::string CalendarCtrl::DateLabel() const {
    char text[64];
    if (m_english)
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", m_year, m_month, m_day);
    else // "%Y 年 %m 月 %d 日" in the program's code page
        std::snprintf(text, sizeof text, "%04d \xC4\xEA %02d \xD4\xC2 %02d \xC8\xD5", m_year, m_month, m_day);
    return text;
}

std::vector<std::string> CalendarCtrl::Weekdays(bool shortForm) const {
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

Variant CalendarCtrl::Call(int dispid, const std::vector<Variant>& a) {
    if (dispid == kSetLanguageType) {
        if (!m_created)
            m_language = a[0].i != 0;
    } else if (dispid == kEnableWindow) {
        m_enabled = a[0].i != 0;
    }
    return {};
}

} // namespace ctl

TAVO_CONTROL_EXPORT const ctl::ControlTable* TavoControlTable() {
    return &ctl::CalendarTable();
}

TAVO_CONTROL_EXPORT ctl::Control* TavoCreateControl(const ctl::HostSite* site) {
    return new ctl::CalendarCtrl(site ? *site : ctl::HostSite{});
}
