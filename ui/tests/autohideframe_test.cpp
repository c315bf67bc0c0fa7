/*
 * Checks that frames with auto-hide docking create one tab bar for each side, hidden while empty,
 * and that the MDI version uses its client window as the main pane. The shared checks are a
 * template, run for the SDI and the MDI frame alike.
 */
#include "ui/autohideframe.h"
#include "ui/dockpagebar.h"

#include <gtest/gtest.h>

namespace {

template <class Frame> void ExpectTabBarsMadeOnceAndHidden() {
    // Not deleted here: MFC frame windows delete themselves once their window is destroyed.
    auto* frame = new Frame;
    ASSERT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
    ASSERT_TRUE(frame->EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT));
    EXPECT_EQ(frame->GetDlgItem(AFX_IDW_AUTOHIDE_TOP), nullptr);
    EXPECT_EQ(frame->GetDlgItem(AFX_IDW_AUTOHIDE_BOTTOM), nullptr);
    ASSERT_TRUE(frame->EnableDocking(CBRS_ALIGN_ANY)); // the sides already there are not made again
    // The table is walked in step with the ids below, so its order must be top, bottom, left,
    // right.
    const AutoHideBarEntry* entry = kAutoHideBars;
    for (UINT id :
         {AFX_IDW_AUTOHIDE_TOP, AFX_IDW_AUTOHIDE_BOTTOM, AFX_IDW_AUTOHIDE_LEFT, AFX_IDW_AUTOHIDE_RIGHT}) {
        auto* bar = dynamic_cast<CAutoHideBar*>(frame->GetDlgItem(id));
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_EQ(bar->BarStyle() & 0xFFFF, entry->style);
        ++entry;
        frame->RecalcLayout();
        EXPECT_FALSE(bar->IsWindowVisible()); // empty until a docking bar folds into it
    }
    int made = 0;
    // GetDlgItem returns only the first child with an id, so a duplicate bar would show up only in
    // this count.
    for (CWnd* child = frame->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        made += dynamic_cast<CAutoHideBar*>(child) != nullptr;
    EXPECT_EQ(made, 4);
    // The frame's normal docking is on too.
    EXPECT_NE(frame->GetControlBar(AFX_IDW_DOCKBAR_LEFT), nullptr);
    frame->DestroyWindow();
}

TEST(AutoHideFrames, EnableDockingMakesTheFourTabBarsOnceAndHidden) {
    ExpectTabBarsMadeOnceAndHidden<CAutoHideFrame>();
    ExpectTabBarsMadeOnceAndHidden<CMDIAutoHideFrame>();
}

TEST(AutoHideFrames, TheMdiFramesClientWindowIsItsPaneAndWhatASlidOutPageRaises) {
    auto* frame = new CMDIAutoHideFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
    ASSERT_NE(frame->m_hWndMDIClient, nullptr);
    EXPECT_EQ(frame->GetDlgItem(AFX_IDW_PANE_FIRST)->m_hWnd, frame->m_hWndMDIClient);
    frame->RecalcLayout();
    CRect client, pane;
    frame->GetClientRect(&client);
    ::GetClientRect(frame->m_hWndMDIClient, &pane);
    // The 8 pixels leave room for the client window's edge.
    EXPECT_GT(pane.Width(), client.Width() - 8); // the whole client area but its edge
    EXPECT_EQ(frame->AutoHideRaiseTarget()->m_hWnd, frame->m_hWndMDIClient);
    frame->DestroyWindow();
}

} // namespace
