// The snapshot notice: the text of each result, and a second result while the notice is up reuses
// the one notice with the new text.
#include "liveview/widgets/snapnotice.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

namespace {

using tavo::test::Pump;

CString Load(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

TEST(SnapNotice, TextOfEachResult) {
    EXPECT_EQ(SnapshotResultText(0, "E:\\snap\\Gate_20261213_094127(12).jpg"),
              CString("E:\\snap\\Gate_20261213_094127(12).jpg") + Load(IDS_SNAP_SAVED));
    EXPECT_EQ(SnapshotResultText(1, "x"), Load(IDS_SNAP_FAILED));
    EXPECT_EQ(SnapshotResultText(2, "x"), Load(IDS_SNAP_DISK_LOW));
    EXPECT_NE(Load(IDS_SNAP_DISK_LOW).Find('\n'), -1); // two lines
    EXPECT_EQ(SnapshotResultText(7, "x"), "");
    EXPECT_EQ(Load(IDS_SNAP_SAVED).Left(1), "\n");
}

TEST(SnapNotice, ASecondResultReusesTheNoticeOnTheScreen) {
    CSnapshotPorcess process;
    const CRect at(500, 300, 681, 400);
    process.ShowSnapshotResultnew(at, "Snapshot", 0, "E:\\a.jpg");
    ASSERT_NE(process.m_pMsgWindow, nullptr);
    CNoticeWnd* first = process.m_pMsgWindow;
    const HWND window = first->GetSafeHwnd();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(first->m_nLeft, 500);
    EXPECT_EQ(first->m_nBaseY, 400);
    process.ShowSnapshotResultnew(CRect(520, 300, 701, 420), "Snapshot", 1, "E:\\b.jpg");
    EXPECT_EQ(process.m_pMsgWindow, first);
    EXPECT_EQ(process.m_pMsgWindow->GetSafeHwnd(), window);
    EXPECT_EQ(first->m_nLeft, 520);
    // Gone from the screen: the next result makes a new notice.
    first->DestroyWindow();
    Pump();
    process.ShowSnapshotResultnew(at, "Snapshot", 2, "E:\\c.jpg");
    ASSERT_NE(process.m_pMsgWindow, nullptr);
    EXPECT_NE(process.m_pMsgWindow->GetSafeHwnd(), nullptr);
}

} // namespace
