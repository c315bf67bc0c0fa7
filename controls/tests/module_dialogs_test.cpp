// The module windows every control carries: the About box, the property frame with its page and the
// live view control's folder browser, each modal over the host's window.
#include "fixture.h"

#include "controls/shared/ui/module_dialogs.h"

#include "platform/gui/user.h"
#include "platform/win32/codepage.h"

#include <functional>

namespace ctl::testing {
namespace {

// Steps run from a timer of the host's thread while a modal loop runs; each returns true when done.
std::vector<std::function<bool()>> g_steps;
// Index of the step that runs next. The step state is global because a timer procedure receives no
// pointer of the caller's.
size_t g_step = 0;
int g_ticks = 0;

// Runs at most one step per tick, and repeats a step on later ticks until it returns true. The
// modal loop itself dispatches these ticks, which is how code gets to run while the call under
// test is still blocked.
void CALLBACK Tick(HWND owner, UINT, UINT_PTR id, DWORD) {
    // 1000 ticks of 10 ms are about ten seconds. The timer stays alive on this path, so Esc is
    // repeated on each tick and can also close a second modal window.
    if (++g_ticks > 1000) { // stalled: Esc until the modal window is gone
        gui::InjectKey(VK_ESCAPE, true);
        gui::InjectKey(VK_ESCAPE, false);
        return;
    }
    if (g_step < g_steps.size() && g_steps[g_step]())
        ++g_step;
    if (g_step >= g_steps.size())
        KillTimer(owner, id);
}

// Only arms the timer and returns, so the blocking call has to follow directly. The steps hold
// references to locals of the test, which therefore have to outlive the modal loop. Setting timer
// 7 again on the same window replaces the previous one.
void RunSteps(HWND host, std::vector<std::function<bool()>> steps) {
    g_steps = std::move(steps);
    g_step = 0;
    g_ticks = 0;
    SetTimer(host, 7, 10, Tick);
}

std::string TextOf(HWND window) {
    char text[256] = "";
    GetWindowText(window, text, sizeof text);
    // Window texts arrive in the program's code page; converting them lets the tests compare
    // against UTF-8 literals.
    return win32::GbkToUtf8(text);
}

// The texts of a window's children, in order.
std::vector<std::string> ChildTexts(HWND window) {
    std::vector<std::string> texts;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        texts.push_back(TextOf(c));
    return texts;
}

class ModuleDialogsTest : public ControlsTest {};

TEST_F(ModuleDialogsTest, AboutBoxAndPropertyPagesAreModalOverTheHostInTheControlsLanguage) {
    OpenHost(640, 480);
    const HWND host = static_cast<HWND>(parentWindow);
    // Rows with an empty language name leave the property untouched and so check the control's
    // default, which is English in each of them; their value only shows up in the trace.
    struct Case {
        const char* progid;
        const char* language; // the property that sets it, or ""
        int value;
        const char* about;
        const char* aboutName;
        const char* sheet;
        const char* page;
        const char* pageClass;
    } cases[] = {
        {"LIVARA.LivaraCtrl.1", "", 1, "About Livara Control", "Livara ActiveX Control, Version 1.0",
         "Livara Control Properties", "General", "CLivaraPropPage"},
        {"LIVARA.LivaraCtrl.1", "lLanguageType", 0, "关于 Livara 控件", "Livara ActiveX 控件，1.0 版",
         "Livara 控件属性", "常规", "CLivaraPropPage"},
        {"REPLAYO.ReplayoCtrl.1", "lLanguageType", 0, "关于 Replayo 控件", "Replayo ActiveX 控件，1.0 版",
         "Replayo 控件属性", "常规", "CReplayoPropPage"},
        {"TIMORA.TimoraCtrl.1", "", 1, "About Timora Control", "Timora ActiveX Control, Version 1.0",
         "Timora Control Properties", "General", "CTimoraPropPage"},
        {"LOGSIFT.LogsiftCtrl.1", "lLanguageType", 1, "About Logsift Control",
         "Logsift ActiveX Control, Version 1.0", "Logsift Control Properties", "General", "CLogsiftPropPage"},
        {"CALENDAR.CalendarCtrl.1", "", 1, "About Calendar Control", "Calendar ActiveX Control, Version 1.0",
         "Calendar Control Properties", "General", "CCalendarPropPage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.progid) + " " + std::to_string(c.value));
        auto control = Create(c.progid);
        ASSERT_TRUE(control);
        if (*c.language)
            control->PutProperty(control->IdOfName(c.language), Variant::Int(c.value));

        std::string caption;
        std::vector<std::string> texts;
        bool hostDisabled = false;
        RunSteps(host, {[&] {
                     const HWND box = GetActiveWindow();
                     // The first ticks may come before the box is up, when the host or no window
                     // is active. Returning false retries on the next tick.
                     if (!box || box == host)
                         return false;
                     caption = TextOf(box);
                     texts = ChildTexts(box);
                     // Has to be read while the box is open, since the host is enabled again once
                     // the modal loop ends.
                     hostDisabled = !IsWindowEnabled(host);
                     // Pressing OK ends the modal loop, which lets the AboutBox call below return.
                     SendMessage(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                     return true;
                 }});
        // Blocks until the step has closed the box, so the captured values are ready for the
        // checks that follow.
        Call(*control, "AboutBox");
        EXPECT_EQ(caption, c.about);
        // An assertion rather than an expectation, because texts[0] is read next and must exist.
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], c.aboutName);
        EXPECT_TRUE(hostDisabled);
        EXPECT_TRUE(IsWindowEnabled(host));

        std::string page, placeholder, pageClass;
        bool applyGrey = false;
        RunSteps(host, {[&] {
                     const HWND sheet = GetActiveWindow();
                     if (!sheet || sheet == host)
                         return false;
                     caption = TextOf(sheet);
                     const HWND tabs = GetDlgItem(sheet, CControlPropSheet::IDC_TABS);
                     char tab[64] = "";
                     // The tab control copies its label into the buffer supplied here, so both the
                     // pointer and the size must be set before the message is sent.
                     TCITEM item{};
                     item.mask = TCIF_TEXT;
                     item.pszText = tab;
                     item.cchTextMax = sizeof tab;
                     SendMessage(tabs, TCM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
                     page = win32::GbkToUtf8(tab);
                     // With no class or title given this returns the sheet's first child. The page
                     // is one of several siblings, and the loop recognises it by the placeholder
                     // text it contains.
                     const HWND pageWindow = FindWindowEx(sheet, nullptr, nullptr, nullptr);
                     for (HWND w = pageWindow; w; w = GetWindow(w, GW_HWNDNEXT))
                         if (const HWND text = GetDlgItem(w, CControlPropPage::IDC_PLACEHOLDER)) {
                             placeholder = TextOf(text);
                             // The permanent lookup yields only an object already attached to the
                             // window, never a temporary wrapper, so the class name read is that
                             // of the real page object. It is null for windows without one.
                             if (CWnd* object = CWnd::FromHandlePermanent(w))
                                 pageClass = object->GetRuntimeClass()->m_lpszClassName;
                         }
                     applyGrey = !IsWindowEnabled(GetDlgItem(sheet, CControlPropSheet::IDC_APPLY));
                     // Cancel closes the sheet, so ShowPropertyPages below can return.
                     SendMessage(sheet, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                     return true;
                 }});
        control->ShowPropertyPages();
        EXPECT_EQ(caption, c.sheet);
        EXPECT_EQ(page, c.page);
        // Stays empty if the step never came across the page, so this also proves that the page
        // was found.
        EXPECT_FALSE(placeholder.empty());
        EXPECT_EQ(pageClass, c.pageClass);
        EXPECT_TRUE(applyGrey);
        EXPECT_TRUE(IsWindowEnabled(host));
        control->Destroy();
    }

    // Without a host window there is nothing to show, and nothing waits.
    parentWindow = nullptr;
    // Created after parentWindow was cleared, so this control has no host. No steps are armed
    // either: a modal window opened by the calls below would have nobody to close it.
    auto windowless = Create("LIVARA.LivaraCtrl.1");
    Call(*windowless, "AboutBox");
    windowless->ShowPropertyPages();
    EXPECT_EQ(Call(*windowless, "ChangeSaveFilePath").s, "");
}

TEST_F(ModuleDialogsTest, ChangeSaveFilePathAnswersTheChosenFolderOrNothing) {
    OpenHost(640, 480);
    const HWND host = static_cast<HWND>(parentWindow);
    auto live = Create("LIVARA.LivaraCtrl.1");
    ASSERT_TRUE(live);
    // Takes the paths of everything under the config folder before the dialogs run. A file or
    // folder that is added, removed or renamed changes the string compared at the end.
    const std::string settings = [&] {
        std::string all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(config))
            all += e.path().string() + "\n";
        return all;
    }();
    // Looks the tree up afresh on each call, because the active window changes when the browser
    // opens. A null result means the browser is not up yet, and the steps then wait for another
    // tick.
    auto tree = [&] { return FindWindowEx(GetActiveWindow(), nullptr, WC_TREEVIEW, nullptr); };
    auto next = [](HWND t, HTREEITEM item, UINT how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(t, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    // The first drive of the computer, chosen with OK.
    RunSteps(host, {[&] {
                 const HWND t = tree();
                 if (!t)
                     return false;
                 // The drives hang below the root item, so the root's first child is the first
                 // drive.
                 const HTREEITEM drive = next(t, next(t, nullptr, TVGN_ROOT), TVGN_CHILD);
                 // Moving the caret selects the drive, and OK then answers with that selection.
                 SendMessage(t, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(drive));
                 SendMessage(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                 return true;
             }});
    // Only the first two characters are compared, so the form of the path after the drive letter
    // does not matter. An empty answer fails the check without throwing, as substr(0, 2) of an
    // empty string is valid.
    EXPECT_EQ(Call(*live, "ChangeSaveFilePath").s.substr(0, 2), "C:");
    // Cancelled: the empty text.
    RunSteps(host, {[&] {
                 if (!tree())
                     return false;
                 SendMessage(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                 return true;
             }});
    EXPECT_EQ(Call(*live, "ChangeSaveFilePath").s, "");
    // Nothing is stored.
    std::string after;
    for (const auto& e : std::filesystem::recursive_directory_iterator(config))
        after += e.path().string() + "\n";
    // Covers both runs, the confirmed one and the cancelled one.
    EXPECT_EQ(after, settings);
    live->Destroy();
}

} // namespace
} // namespace ctl::testing
