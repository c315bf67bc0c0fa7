// The view and group strip: its buttons post to the live page, the layout menu's choice asks the page
// for a view only with an interval of at least 15 seconds.
#include "liveview/second/groupsetup.h"

#include "liveview/panes/live_env.h"
#include "liveview/widgets/liveapp.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the strip by button commands and by direct calls with menu command numbers, then compares
// what reached a recording page window. The strip finds the page and the message box service
// through LiveApp(), so both are set before the strip is created and cleared at the end.
class Page : public CWnd {
public:
    std::vector<std::vector<LONG_PTR>> got;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Only this range is recorded, which keeps ordinary window messages out of the comparison.
        if (message >= 1157 && message <= 1163)
            got.push_back({static_cast<LONG_PTR>(message), static_cast<LONG_PTR>(wParam), lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Records the message id and answers at once, so a refusal cannot block the test.
class Notices : public CLiveServices {
public:
    std::vector<UINT> shown;
    int MessageBox(UINT id, UINT) override {
        shown.push_back(id);
        return IDOK;
    }
};

using tavo::test::Pump;

TEST(GroupSetup, ButtonsAndTheLayoutMenuAskThePage) {
    Page page;
    ASSERT_TRUE(
        page.CreateEx(0, AfxRegisterWndClass(0), "page", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0));
    Notices notices;
    LiveApp().m_hPage = page.m_hWnd;
    LiveApp().m_pServices = &notices;
    CDlgGroupSetup strip;
    ASSERT_TRUE(strip.Create(IDD_GROUPSETUP, &page));
    EXPECT_EQ(strip.m_nInterval, 15);

    // Four clicks leave three recorded messages, so one button sends nothing in the recorded
    // range.
    for (UINT id : {IDC_GROUP_NEWVIEW, IDC_GROUP_MODIFY, IDC_GROUP_DELETE, IDC_GROUP_EXIT})
        strip.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    strip.OnLayoutChosen(32804); // 6 windows, 15 s
    strip.SetDlgItemText(IDC_GROUP_INTERVAL, "20");
    strip.OnLayoutChosen(32808); // 16 windows
    strip.OnLayoutChosen(0);     // dismissed
    // One second under the limit: notice 1714 appears and no further 1159 is posted.
    strip.SetDlgItemText(IDC_GROUP_INTERVAL, "14");
    strip.OnLayoutChosen(32803);
    Pump();
    // 1159 carries the interval in wParam and the layout in lParam: 32804 is the second menu
    // entry, so it gives 15 and 3.
    const std::vector<std::vector<LONG_PTR>> expected = {
        {1157, 0, 0}, {1163, 0, 0}, {1161, 0, 0}, {1159, 15, 3}, {1159, 20, 4}};
    EXPECT_EQ(page.got, expected);
    EXPECT_EQ(notices.shown, std::vector<UINT>{1714});

    const LONG layouts[6] = {1, 3, 7, 2, 8, 4};
    for (UINT k = 0; k < 6; ++k)
        EXPECT_EQ(ViewLayoutOfCommand(ID_VIEW_LAYOUT_FIRST + k), layouts[k]);
    EXPECT_EQ(ViewLayoutOfCommand(32809), -1);

    strip.DestroyWindow();
    LiveApp().m_hPage = nullptr;
    LiveApp().m_pServices = nullptr;
    page.DestroyWindow();
}

} // namespace
