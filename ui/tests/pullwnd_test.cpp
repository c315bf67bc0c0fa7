/*
 * Drives a panel of three drawers from its start state through a real mouse click on a header and
 * click messages sent straight to the panel, up to its destruction. Either way the panel opens the
 * drawer named in the message's WPARAM and closes the one open before. The states of all three are
 * compared as one tuple.
 */
#include "ui/pullwnd.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

namespace {

using tavo::test::Pump;

TEST(PullWndCtrl, OneDrawerOpenAtATime) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_POPUP | WS_VISIBLE, 0, 0, 300, 500, nullptr, nullptr));
    CPullWndCtrl panel;
    ASSERT_TRUE(panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 410), &owner, 5));
    Pump();
    // Reads the states afresh on each call; 1 marks the open drawer, 0 a closed one.
    auto states = [&] {
        return std::make_tuple(panel.Drawer(0)->GetState(), panel.Drawer(1)->GetState(),
                               panel.Drawer(2)->GetState());
    };
    EXPECT_EQ(panel.GetOpenDrawer(), 0);
    EXPECT_EQ(states(), std::make_tuple(1, 0, 0));
    EXPECT_EQ(panel.Drawer(0)->GetDlgCtrlID(), 0x40001);
    EXPECT_EQ(panel.Drawer(2)->GetDlgCtrlID(), 0x4003);
    CString title;
    panel.Drawer(1)->GetWindowText(title);
    CString expected;
    expected.LoadString(IDS_PULL_PTZ);
    EXPECT_EQ(title, expected);

    // A click on the TV-wall header (at the bottom while the camera drawer is open) opens it.
    CRect header;
    panel.Drawer(2)->GetWindowRect(&header);
    panel.ScreenToClient(&header);
    CRect client;
    panel.GetClientRect(&client);
    EXPECT_EQ(header.bottom, client.bottom);
    CPoint p = header.CenterPoint();
    // Injected input is in screen coordinates, while the header rectangle is in the panel's.
    panel.ClientToScreen(&p);
    gui::InjectMouseMove(p.x, p.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true, GetTickCount());
    gui::InjectMouseButton(gui::MouseButton::Left, false, GetTickCount() + 10);
    Pump();
    EXPECT_EQ(panel.GetOpenDrawer(), 2);
    EXPECT_EQ(states(), std::make_tuple(0, 0, 1));
    panel.SendMessage(WM_DRAWER_CLICKED, reinterpret_cast<WPARAM>(panel.Drawer(2)));
    EXPECT_EQ(panel.GetOpenDrawer(), 2); // again: stays open
    panel.SendMessage(WM_DRAWER_CLICKED, reinterpret_cast<WPARAM>(&owner));
    EXPECT_EQ(states(), std::make_tuple(0, 0, 1)); // not one of the drawers: nothing changes
    panel.SendMessage(WM_DRAWER_CLICKED, reinterpret_cast<WPARAM>(panel.Drawer(1)));
    EXPECT_EQ(states(), std::make_tuple(0, 1, 0));
    panel.Drawer(1)->GetWindowRect(&header);
    panel.ScreenToClient(&header);
    EXPECT_EQ(header.top, 27); // under the camera header

    CClientDC dc(&panel);
    // The message answers with a brush handle, so the colour has to be read back through
    // GetObject.
    const HBRUSH brush =
        reinterpret_cast<HBRUSH>(panel.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                                   reinterpret_cast<LPARAM>(panel.Drawer(0)->m_hWnd)));
    LOGBRUSH lb{};
    ::GetObject(brush, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, RGB(58, 59, 65));
    panel.DestroyWindow();
    // The drawers go with the panel's window, so Drawer returns null from here on.
    EXPECT_EQ(panel.Drawer(0), nullptr);
    owner.DestroyWindow();
}

} // namespace
