#include "ui/sizingbar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The bars' sizes go to the application profile of a private program folder and come back.
TEST(SizingBarState, SizesComeBackAndStoredSizesBelowTheMinimumLoadAsTheMinimum) {
    std::string home = (std::filesystem::temp_directory_path() / "tavo-scbar-XXXXXX").string();
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    setenv("TAVO_HOME", home.c_str(), 1);
    {
        CWinApp app("SizingBarTest");
        auto* frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400)));
        CSizingControlBar left, right;
        ASSERT_TRUE(
            left.Create("Left", frame, CSize(220, 180), FALSE, 1234, WS_CHILD | WS_VISIBLE | CBRS_LEFT));
        ASSERT_TRUE(
            right.Create("Right", frame, CSize(150, 160), FALSE, 1235, WS_CHILD | WS_VISIBLE | CBRS_RIGHT));
        left.m_szVert = CSize(240, 300);
        left.m_szFloat = CSize(260, 170);
        CSizingControlBar::SaveAllBarStates(frame, "Layout");
        EXPECT_EQ(app.GetProfileInt("Layout-SCBar-1234", "sizeVertCX", 0), 240u);
        EXPECT_EQ(app.GetProfileInt("Layout-SCBar-1235", "sizeFloatCY", 0), 160u);

        left.m_szVert = right.m_szHorz = CSize(50, 50);
        app.WriteProfileInt("Layout-SCBar-1235", "sizeHorzCX", 10); // below the minimum of 33
        CSizingControlBar::LoadAllBarStates(frame, "Layout");
        EXPECT_EQ(left.m_szVert, CSize(240, 300));
        EXPECT_EQ(left.m_szFloat, CSize(260, 170));
        EXPECT_EQ(right.m_szHorz, CSize(33, 160));

        // A section that is not there keeps the current sizes.
        right.m_szVert = CSize(77, 88);
        right.LoadBarState("Other");
        EXPECT_EQ(right.m_szVert, CSize(77, 88));
        frame->DestroyWindow();
    }
    unsetenv("TAVO_HOME");
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

} // namespace
