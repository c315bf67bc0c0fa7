// Calendar, the day picker: the selected day as four date-time texts for a record search, the
// grid's texts by language, and month navigation within 1971..2037.
#pragma once

#include "controls/shared/dispatch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ctl {

const ControlTable& CalendarTable();

class CCalendarCtrl : public Control {
public:
    void AboutBox() override;
    void ShowPropertyPages() override;
    explicit CCalendarCtrl(HostSite site);
    ~CCalendarCtrl() override;
    void AttachWindow() override;
    void Resize(int width, int height) override;
    void Destroy() override;
    // The control's window and the month grid in it (null without a host window).
    void* Window() const;
    void* GridWindow() const;

    // The grid's selection moved to the day of `t` (message 4357 from the grid).
    void Select(std::int64_t t);
    // A navigation button: months forward (positive) or back.
    void Navigate(int months);
    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }
    bool Enabled() const { return m_enabled; }
    bool English() const { return m_english; }
    std::string DateLabel() const;
    std::vector<std::string> Weekdays(bool shortForm) const;
    // The four texts of GetSelectTime for `t`: selected, next, previous, after next.
    static std::vector<std::string> SelectTexts(std::int64_t t);

protected:
    Variant Call(int dispid, const std::vector<Variant>& args) override;

private:
    class HostWindow;
    std::unique_ptr<HostWindow> m_window;
    bool m_language = true; // 1 English, 0 Chinese; read when the window is created
    bool m_english = true;
    bool m_created = false;
    bool m_enabled = true;
    int m_year = 1971, m_month = 1, m_day = 1;
};

} // namespace ctl
