// Timora, the time bar control: a record-file text becomes one row of sections on the bar; the bar's
// current time is set and read by the page, and a release of the mouse on the bar fires the moved
// time with the day texts around it.
#pragma once

#include "controls/shared/dispatch.h"
#include "controls/shared/markup.h"
#include "controls/shared/play_bar.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ctl {

const ControlTable& TimoraTable();

class CTimoraCtrl : public Control {
public:
    void AboutBox() override;
    void ShowPropertyPages() override;
    static constexpr std::int64_t kLowerLimit = 31507200;
    static constexpr std::int64_t kUpperLimit = 2145887999;

    explicit CTimoraCtrl(HostSite site);
    ~CTimoraCtrl() override;
    void AttachWindow() override;
    void Resize(int width, int height) override;
    void Destroy() override;

    // The bar.
    bool SetCurTime(std::int64_t t);
    std::int64_t CurTime() const { return m_cur; }
    // The user moved the time (bar callback 201), and released the button (message 4524).
    void UserMoved(std::int64_t t);
    void ButtonReleased();
    void ButtonDown(bool down) { m_buttonDown = down; }
    const std::string& RowName() const { return m_rowName; }
    const std::vector<PlayBarSection>& Sections() const { return m_sections; }
    const std::map<int, std::uint32_t>& TypeColors() const { return m_colors; }
    bool Enabled() const { return m_enabled; }
    // The control's window (null when the host gave no parent window).
    void* Window() const;

protected:
    Variant Call(int dispid, const std::vector<Variant>& args) override;

private:
    class BarWindow;
    void ShowRow();
    bool SetSearchRecFile(const std::string& text, int count, const std::string& name,
                          const std::string& start, const std::string& end);

    MarkupDocument m_doc;
    bool m_created = false;
    bool m_enabled = true;
    bool m_buttonDown = false;
    std::int64_t m_cur;
    std::string m_moved;
    std::string m_channelName;
    std::string m_rowName;
    std::vector<PlayBarSection> m_sections;
    std::map<int, std::uint32_t> m_colors;
    std::unique_ptr<BarWindow> m_window;
};

} // namespace ctl
