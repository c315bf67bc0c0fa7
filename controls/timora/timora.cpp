/*
 * Implements a control that shows recorded sections on a time bar and reports the playback time
 * the user picks. The host's calls arrive through Call, which reads or changes the current time,
 * the enabled state, the names and the search result. AttachWindow must run before times or search
 * results are accepted. User input travels the other way: the bar's callback updates the current
 * time during a move, and its release message fires the event. m_cur is the time shared by both
 * directions, and it exists even without a window.
 */
#include "controls/timora/timora.h"

#include "controls/shared/ui/module_dialogs.h"
#include "controls/shared/common.h"
#include "controls/shared/ui/time_bar.h"

#include "platform/win32/win32.h"

#include <cstdio>

namespace ctl {

namespace {

enum Disp { kGetPlayBackTime = 1, kEnableWindow, kSetPlayBackTime, kSetChannelName, kSetSearchRecFile };
constexpr VT I = VT::Int, T = VT::Text, B = VT::Bool, E = VT::Empty;

// Red goes in the lowest byte, as in a COLORREF: Rgb(99, 125, 163) gives 0xA37D63.
constexpr std::uint32_t Rgb(int r, int g, int b) {
    return static_cast<std::uint32_t>(r | g << 8 | b << 16);
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The argument types listed here must agree with the indexes and Variant fields that Call reads.
const ControlTable& TimoraTable() {
    static const ControlTable table{
        "Timora",
        "{FF7422A6-9167-45B2-B13C-C186FE778ECA}",
        "TIMORA.TimoraCtrl.1",
        "{014D0C26-0396-49B2-AB87-F208D8D9B0F2}",
        "{A167D3A7-612C-41A3-A066-8FA3F59CD578}",
        "TIMORA.TimoraPropPage.1",
        {
            {kGetPlayBackTime, "GetPlayBackTime", false, T, {}},
            {kEnableWindow, "EnableWindow", false, E, {B}},
            {kSetPlayBackTime, "SetPlayBackTime", false, E, {T}},
            {kSetChannelName, "SetChannelName", false, E, {T}},
            {kSetSearchRecFile, "SetSearchRecFile", false, B, {T, I, I, T, T, T}},
            {kDispAboutBox, "AboutBox", false, E, {}},
        },
        {{1, "GetMovePlaybackTime", {T, T, T, T, T}}},
    };
    return table;
}

// The control's window: it holds the time bar, which fills it, and takes the bar's release message.
class CTimoraCtrl::BarWindow : public CWnd {
public:
    explicit BarWindow(CTimoraCtrl& ctrl) : m_ctrl(ctrl) {}
    CPlayBarTimeCtrl_ForOrbis bar;

    // The owner pointer must be the CTimoraCtrl handed to CreateBar, since the cast is unchecked.
    // Codes other than kTimeBarMoved are ignored.
    static int Moved(int code, int time, void* owner) {
        if (code == kTimeBarMoved)
            static_cast<CTimoraCtrl*>(owner)->UserMoved(time);
        return 1;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kTimeBarReleased) {
            m_ctrl.ButtonReleased();
            return 0;
        }
        // WM_SIZE can arrive while CreateEx is still running, before the bar has a window, hence
        // the handle test.
        if (message == WM_SIZE && bar.m_hWnd)
            bar.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOMOVE);
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    CTimoraCtrl& m_ctrl;
};

CTimoraCtrl::CTimoraCtrl(HostSite site) : Control(TimoraTable(), std::move(site)), m_cur(NowTime()) {}

CTimoraCtrl::~CTimoraCtrl() {
    Destroy();
}

void* CTimoraCtrl::Window() const {
    return m_window ? m_window->m_hWnd : nullptr;
}

// Marks the control created even when no window can be made, so that times and search results are
// still accepted and stored. The channel name becomes the row name here, cut to 31 characters.
void CTimoraCtrl::AttachWindow() {
    m_created = true;
    m_rowName = m_channelName.substr(0, 31);
    m_moved = FormatLocalTime(NowTime(), "%Y-%m-%d 00:00:00");
    m_colors = {
        {1, Rgb(99, 125, 163)}, {2, Rgb(248, 71, 126)}, {3, Rgb(81, 184, 155)}, {4, Rgb(247, 199, 5)}};
    HWND parent = static_cast<HWND>(Site().parentWindow);
    if (!parent || m_window)
        return;
    // Kept in a local until the bar exists too. If either creation fails, m_window stays null,
    // which the other methods treat as having no window.
    auto window = std::make_unique<BarWindow>(*this);
    CRect area;
    ::GetClientRect(parent, &area);
    if (!window->CreateEx(0, nullptr, "Timora", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, area,
                          CWnd::FromHandle(parent), 0) ||
        !window->bar.CreateBar(CRect(0, 0, 700, 53), window.get(), 291, 0, &BarWindow::Moved, this))
        return;
    window->bar.SetWindowPos(nullptr, 0, 0, area.Width(), area.Height(), SWP_NOZORDER | SWP_NOMOVE);
    window->bar.SetScaleLevel(7);
    window->bar.SetCursorId(202);
    window->bar.SetDragCursorId(203);
    for (const auto& [type, colour] : m_colors)
        window->bar.SetTypeColor(type, colour);
    // Must come before ShowRow, which does nothing while m_window is null.
    m_window = std::move(window);
    m_window->bar.SetCurTime(m_cur);
    ShowRow();
}

// Only the outer window is sized here; its WM_SIZE handler then fits the bar to it.
void CTimoraCtrl::Resize(int width, int height) {
    if (m_window)
        m_window->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
}

// The bar goes before its parent window. Afterwards m_window is null, so the destructor can call
// this again after an earlier Destroy.
void CTimoraCtrl::Destroy() {
    if (m_window && m_window->m_hWnd) {
        m_window->bar.DestroyWindow();
        m_window->DestroyWindow();
    }
    m_window.reset();
}

// The bar's one row: the row name with the sections.
void CTimoraCtrl::ShowRow() {
    if (!m_window)
        return;
    PlayBarRowInfo row;
    row.id = 0;
    // A name longer than the field is cut and still ends in a NUL.
    std::snprintf(row.name, sizeof row.name, "%s", m_rowName.c_str());
    m_window->bar.RemoveRow(-1);
    m_window->bar.AddRow(row);
    m_window->bar.SetSections(m_sections, 0);
}

// Refuses a time outside the limits, or any time while the bar holds the mouse capture, so a host
// that keeps advancing the time cannot pull the cursor away from a drag. Both limits are
// themselves accepted.
bool CTimoraCtrl::SetCurTime(std::int64_t t) {
    if (m_window)
        m_buttonDown = ::GetCapture() == m_window->bar.m_hWnd;
    if (t < kLowerLimit || t > kUpperLimit || m_buttonDown)
        return false;
    m_cur = t;
    if (m_window)
        m_window->bar.SetCurTime(t);
    return true;
}

// Clamps to the limits where SetCurTime would refuse. No event is fired here; the host hears of
// the move only on release.
void CTimoraCtrl::UserMoved(std::int64_t t) {
    if (t < kLowerLimit)
        t = kLowerLimit;
    if (t > kUpperLimit)
        t = kUpperLimit;
    m_cur = t;
    m_moved = FormatLocalTime(t, "%Y-%m-%d  %H:%M:%S");
}

// The time chosen is the one the bar shows when the button is released: a click on the cursor
// itself moves nothing and chooses the time shown there.
void CTimoraCtrl::ButtonReleased() {
    m_buttonDown = false;
    const std::int64_t t = m_cur;
    m_moved = FormatLocalTime(t, "%Y-%m-%d  %H:%M:%S");
    auto day = [](std::int64_t x) { return FormatLocalTime(x, "%Y-%m-%d 00:00:00"); };
    // For a choice of 2024-05-10 14:30:00 the arguments are that time, then midnight of 05-09,
    // 05-12, 05-10 and 05-11, in this order. The chosen time has two spaces between date and
    // clock, the midnights one.
    Fire(1, {Variant::Text(m_moved), Variant::Text(day(t - 86400)), Variant::Text(day(t + 172800)),
             Variant::Text(day(t)), Variant::Text(day(t + 86400))});
}

// Everything is parsed into locals first, so a bad time or a missing element returns false with
// the row name, sections and current time unchanged.
bool CTimoraCtrl::SetSearchRecFile(const std::string& text, int count, const std::string& name,
                                   const std::string& startText, const std::string& endText) {
    const std::int64_t s = TimeTextToTime(startText), e = TimeTextToTime(endText);
    OutputDebugString(startText.c_str());
    OutputDebugString(endText.c_str());
    if (s < 0 || e < 0)
        return false;
    // Halving before adding keeps the sum small; two odd values lose a second: 101 and 201 give 50
    // + 100 = 150.
    const std::int64_t middle = e / 2 + s / 2;
    // Up to 11 bytes stay whole; "Camera 12345" has 12 and becomes "Camera 1...".
    const std::string label = name.size() < 12 ? name : name.substr(0, 8) + "...";
    std::vector<PlayBarSection> sections;
    // With a count of zero or less the text is not read, and the empty list clears the sections
    // shown.
    if (count > 0) {
        m_doc.Load(text.c_str());
        if (!m_doc.FindElement("SearchRemoteRecordFile") || !m_doc.EnterElement())
            return false;
        for (int i = 0; i < count; ++i) {
            PlayBarSection section;
            // Index, FileName and FileSize must be present, although their contents are not used.
            if (!m_doc.FindElement("File") || !m_doc.EnterElement() || !m_doc.FindElement("Index") ||
                !m_doc.FindElement("FileType"))
                return false;
            section.type = ToInt(m_doc.ElementText());
            if (!m_doc.FindElement("FileName") || !m_doc.FindElement("StartTime"))
                return false;
            section.start = static_cast<std::int32_t>(TimeTextToTime(m_doc.ElementText()));
            if (!m_doc.FindElement("StopTime"))
                return false;
            section.stop = static_cast<std::int32_t>(TimeTextToTime(m_doc.ElementText()));
            if (!m_doc.FindElement("FileSize") || !m_doc.LeaveElement())
                return false;
            // Matches the id of the single row that ShowRow adds.
            section.row = 0;
            sections.push_back(section);
        }
        if (!m_doc.LeaveElement())
            return false;
    }
    m_rowName = label;
    // The result is ignored: during a drag the cursor stays put while the new sections still
    // appear.
    SetCurTime(middle);
    m_sections = std::move(sections);
    ShowRow();
    return true;
}

Variant CTimoraCtrl::Call(int dispid, const std::vector<Variant>& a) {
    switch (dispid) {
    case kGetPlayBackTime:
        return Variant::Text(FormatLocalTime(m_cur, "%Y-%m-%d %H:%M:%S"));
    case kEnableWindow:
        m_enabled = a[0].i != 0;
        if (m_window)
            m_window->bar.EnableWindow(m_enabled);
        return {};
    case kSetPlayBackTime: {
        const std::int64_t t = TimeTextToTime(a[0].s);
        // A negative result means unreadable text and is dropped; the host gets the same empty
        // answer either way.
        if (m_created && t >= 0)
            SetCurTime(t);
        return {};
    }
    case kSetChannelName:
        m_channelName = a[0].s;
        return {};
    case kSetSearchRecFile:
        // Before AttachWindow this answers false without parsing anything.
        return Variant::Bool(m_created && SetSearchRecFile(a[0].s, a[1].i, a[3].s, a[4].s, a[5].s));
    default:
        return {};
    }
}

void CTimoraCtrl::AboutBox() {
    RunAboutBox(Table(), Site().parentWindow, false);
}

// The control's property page: the empty page every control carries.
class CTimoraPropPage : public CControlPropPage {
    DECLARE_DYNAMIC(CTimoraPropPage)
public:
    using CControlPropPage::CControlPropPage;
};
IMPLEMENT_DYNAMIC(CTimoraPropPage, CControlPropPage)

void CTimoraCtrl::ShowPropertyPages() {
    RunPropertyPages<CTimoraPropPage>(Table(), Site().parentWindow, false);
}

} // namespace ctl

TAVO_CONTROL_EXPORT const ctl::ControlTable* TavoControlTable() {
    return &ctl::TimoraTable();
}

// A null site is replaced by a default one. The object is allocated with new and passes to the
// caller.
TAVO_CONTROL_EXPORT ctl::Control* TavoCreateControl(const ctl::HostSite* site) {
    return new ctl::CTimoraCtrl(site ? *site : ctl::HostSite{});
}
