// The status strip: the texts and the network flag of one refresh for each connection state on an
// injected clock, the blink of the disconnected text, the refresh thread that writes them and stops
// with the window, and the button that opens the information panel below the strip.
#include "liveview/widgets/nvrinfo.h"

#include "platform/win32/wininet.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

namespace {

using tavo::test::mfc::Pump;

// The strip takes its clock and its connection query as two functions, so the tests steer it
// through these globals by way of FakeNow and FakeConnected. One test calls Refresh itself, one
// leaves the work to the strip's own thread, and one clicks the information button. A refresh also
// sets the process-wide NetDisconnectedFlag, which the fixture clears after each of its tests.
COleDateTime g_now(2026, 3, 14, 8, 5, 9);
BOOL g_connected = TRUE;
DWORD g_flags = INTERNET_CONNECTION_LAN;
COleDateTime FakeNow() {
    return g_now;
}
// The flags are filled in whatever the result, so a case can combine either answer with its own
// set of flags.
BOOL FakeConnected(DWORD* flags) {
    *flags = g_flags;
    return g_connected;
}

// Builds the expected text from the string resources, the state's name put into the common format,
// so the comparison does not depend on the wording.
CString Net(UINT state) {
    CString format, name, text;
    format.LoadString(IDS_NET_FORMAT);
    name.LoadString(state);
    text.Format(format, name.GetString());
    return text;
}

class StripTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests change these globals, so each starts again from the same time and a LAN
        // connection.
        g_now = COleDateTime(2026, 3, 14, 8, 5, 9);
        g_connected = TRUE;
        g_flags = INTERNET_CONNECTION_LAN;
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 700, 100, nullptr, nullptr));
    }
    void TearDown() override {
        host.DestroyWindow();
        NetDisconnectedFlag() = 0;
        Pump();
    }
    CWnd host;
};

// The rows depend on their order. The modem row names no text of its own and must still show the
// IDS_NET_DOWN text and the flag 1 that the row before it left.
TEST_F(StripTest, OneRefreshPerConnectionState) {
    CDlgNVRInfomation strip(&host, {FakeNow, FakeConnected});
    ASSERT_TRUE(strip.Create(IDD_NVRINFO, &host));
    struct {
        BOOL connected;
        DWORD flags;
        UINT shown; // 0: unchanged
        LONG disconnected;
    } cases[] = {
        {TRUE, INTERNET_CONNECTION_LAN, IDS_NET_OK, 0},
        {FALSE, 0, IDS_NET_DOWN, 1},
        {TRUE, INTERNET_CONNECTION_MODEM, 0, 1}, // neither LAN nor configured: as before
        {TRUE, INTERNET_CONNECTION_CONFIGURED, IDS_NET_DISABLED, 0},
        {TRUE, INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED, IDS_NET_OK, 0},
    };
    CString previous;
    for (const auto& c : cases) {
        g_connected = c.connected;
        g_flags = c.flags;
        strip.Refresh();
        CString date, time, net;
        strip.GetTexts(&date, &time, &net);
        EXPECT_EQ(date, "2026-03-14");
        EXPECT_EQ(time, "08:05:09");
        EXPECT_EQ(net, c.shown ? Net(c.shown) : previous) << c.flags;
        EXPECT_EQ(NetDisconnectedFlag().load(), c.disconnected) << c.flags;
        previous = net;
    }
    strip.DestroyWindow();
}

// The caller keeps the blink state between calls, so four disconnected calls in a row give grey,
// red, grey, red.
TEST(StripBlink, DisconnectedTextAlternatesRedAndGrey) {
    int blink = 0;
    const COLORREF grey = RGB(125, 125, 125), red = RGB(255, 0, 0);
    EXPECT_EQ(NvrNetTextColor(FALSE, &blink), grey);
    EXPECT_EQ(NvrNetTextColor(TRUE, &blink), grey);
    EXPECT_EQ(NvrNetTextColor(TRUE, &blink), red);
    EXPECT_EQ(NvrNetTextColor(TRUE, &blink), grey);
    EXPECT_EQ(NvrNetTextColor(TRUE, &blink), red);
    EXPECT_EQ(NvrNetTextColor(FALSE, &blink), grey);
}

// The time and the lost connection are set before Create starts the thread. The test never calls
// Refresh, so 23:59:58 can only come from the thread.
TEST_F(StripTest, TheThreadRefreshesAndStopsWithTheWindow) {
    g_now = COleDateTime(2027, 12, 31, 23, 59, 58);
    g_connected = FALSE;
    // The object outlives its window: m_pThread is read after DestroyWindow, and the test deletes
    // the strip itself.
    auto* strip = new CDlgNVRInfomation(&host, {FakeNow, FakeConnected});
    ASSERT_TRUE(strip->Create(IDD_NVRINFO, &host));
    ASSERT_NE(strip->m_pThread, nullptr);
    CString time;
    EXPECT_TRUE(tavo::test::WaitFor([&] {
        strip->GetTexts(nullptr, &time, nullptr);
        return time == "23:59:58";
    })) << time;
    // Read with no further wait, so the test counts on the flag being set by the time the new time
    // text can be read.
    EXPECT_EQ(NetDisconnectedFlag().load(), 1);
    strip->DestroyWindow();
    EXPECT_EQ(strip->m_pThread, nullptr); // ended within the bounded wait
    delete strip;
}

TEST_F(StripTest, TheButtonOpensAndClosesThePanelBelowTheStrip) {
    CDlgNVRInfomation strip(&host, {FakeNow, FakeConnected});
    ASSERT_TRUE(strip.Create(IDD_NVRINFO, &host));
    // The strip now covers x 10 to 610 and y 20 to 61; the positions below are worked out from
    // these edges.
    strip.SetWindowPos(nullptr, 10, 20, 600, 41, SWP_NOZORDER | SWP_SHOWWINDOW);
    CWnd panel;
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "info", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    strip.SetSubInfoPanel(&panel);
    CRect button, meter;
    strip.m_btnInfo.GetWindowRect(&button);
    strip.m_dlgUsage.GetWindowRect(&meter);
    EXPECT_EQ(button.TopLeft(), CPoint(10 + 600 - 17, 20));
    // The meter runs from x 490 to 590 and so ends 3 pixels left of the button, which starts at
    // 593.
    EXPECT_EQ(meter, CRect(10 + 600 - 120, 23, 10 + 600 - 20, 41));
    // Two clicks on the same spot: the first shows the panel, the second hides it.
    for (BOOL shown : {TRUE, FALSE}) {
        gui::InjectMouseMove(button.CenterPoint().x, button.CenterPoint().y);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
        Pump();
        EXPECT_EQ(panel.IsWindowVisible(), shown);
    }
    CRect placed;
    panel.GetWindowRect(&placed);
    // The strip ends at 20 + 41 = 61, so the panel starts one pixel below it, at the strip's left
    // edge. Its 10 by 10 size has become 214 by 132, and the rectangle can still be read while it
    // is hidden.
    EXPECT_EQ(placed, CRect(10, 62, 10 + 214, 62 + 132));
    strip.DestroyWindow();
    panel.DestroyWindow();
}

} // namespace
