/*
 * Checks sizing bars that store their sizes, share a docked row and are resized by their edges.
 * The first test sends sizes to the application profile and back. The row tests start from a fresh
 * frame with two bars in one top row, change the frame's width, a minimum or an edge, and read
 * what the bars are left with. A new frame width or minimum is followed by RecalcLayout before the
 * check, while a drag shows in the sizes at once.
 */
#include "ui/sizingbar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The bars' sizes go to the application profile of a private program folder and come back.
TEST(SizingBarState, SizesComeBackAndStoredSizesBelowTheMinimumLoadAsTheMinimum) {
    // mkdtemp writes the folder's name over the XXXXXX, so it needs the string's own writable
    // buffer.
    std::string home = (std::filesystem::temp_directory_path() / "tavo-scbar-XXXXXX").string();
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    setenv("TAVO_HOME", home.c_str(), 1);
    {
        // The inner scope ends the application and the bars before the variable is unset and the
        // folder removed.
        CWinApp app("SizingBarTest");
        // Made with new and never deleted here: a CFrameWnd deletes itself once its window is
        // destroyed.
        auto* frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400)));
        CSizingControlBar left, right;
        ASSERT_TRUE(left.Create("Left", frame, CSize(220, 180), 1234, WS_CHILD | WS_VISIBLE | CBRS_LEFT));
        ASSERT_TRUE(right.Create("Right", frame, CSize(150, 160), 1235, WS_CHILD | WS_VISIBLE | CBRS_RIGHT));
        left.m_szVert = CSize(240, 300);
        left.m_szFloat = CSize(260, 170);
        CSizingControlBar::SaveAllBarStates(frame, "Layout");
        // The section name is the profile name, "-SCBar-" and the bar's control id. The 160 was
        // never assigned to the right bar's floating size; it comes from the size given to Create.
        EXPECT_EQ(app.GetProfileInt("Layout-SCBar-1234", "sizeVertCX", 0), 240u);
        EXPECT_EQ(app.GetProfileInt("Layout-SCBar-1235", "sizeFloatCY", 0), 160u);

        // Other values in memory, so the old sizes can only return from the profile.
        left.m_szVert = right.m_szHorz = CSize(50, 50);
        app.WriteProfileInt("Layout-SCBar-1235", "sizeHorzCX", 10); // below the minimum of 33
        CSizingControlBar::LoadAllBarStates(frame, "Layout");
        EXPECT_EQ(left.m_szVert, CSize(240, 300));
        EXPECT_EQ(left.m_szFloat, CSize(260, 170));
        // The stored width 10 is raised to 33, while the height 160 loads as it was saved.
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

// Two sizing bars docked in one row of the frame's top dock bar.
class SizingRowTest : public ::testing::Test {
protected:
    CFrameWnd* frame = nullptr;
    CSizingControlBar a, b;
    CDockBar* top = nullptr;

    void SetUp() override {
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480)));
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(a.Create("A", frame, CSize(200, 100), 1301, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        ASSERT_TRUE(b.Create("B", frame, CSize(150, 80), 1302, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        a.EnableDocking(CBRS_ALIGN_ANY);
        b.EnableDocking(CBRS_ALIGN_ANY);
        // The first bar opens row 0 and the second joins it there; docking it into the same row is
        // what gives the two a shared edge.
        frame->DockControlBar(&a, AFX_IDW_DOCKBAR_TOP);
        top = static_cast<CDockBar*>(frame->GetControlBar(AFX_IDW_DOCKBAR_TOP));
        ASSERT_NE(top, nullptr);
        top->DockControlBarInRow(&b, 0);
        frame->RecalcLayout();
    }
    // Runs before the members a and b are destructed, so the windows go while their objects still
    // exist.
    void TearDown() override { frame->DestroyWindow(); }
    int RowLength() const {
        CRect r = top->m_rectLayout;
        return r.Width();
    }
    static CRect Window(CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        return r;
    }
};

TEST_F(SizingRowTest, BarsOfARowShareItsLengthAndOneThickness) {
    ASSERT_EQ(top->GetRows().size(), 1u);
    EXPECT_EQ(a.m_szHorz.cx + b.m_szHorz.cx, RowLength());
    EXPECT_EQ(a.m_szHorz.cy, 100);
    EXPECT_EQ(b.m_szHorz.cy, 100); // the row's thickest
    // The shared edge can be dragged from either side; the outer edge faces the frame's middle.
    EXPECT_EQ(a.m_dwSCBStyle & SCBS_EDGEALL, SCBS_EDGERIGHT | SCBS_EDGEBOTTOM);
    EXPECT_EQ(b.m_dwSCBStyle & SCBS_EDGEALL, SCBS_EDGELEFT | SCBS_EDGEBOTTOM);
    EXPECT_EQ(Window(a).right, Window(b).left);

    // A narrower frame takes the difference from the bars that may change.
    const CSize wasA = a.m_szHorz, wasB = b.m_szHorz;
    // The frame loses 100 pixels. Either bar may keep its width, but neither may grow, and the sum
    // must match the new row.
    frame->MoveWindow(0, 0, 540, 480);
    frame->RecalcLayout();
    EXPECT_EQ(a.m_szHorz.cx + b.m_szHorz.cx, RowLength());
    EXPECT_LE(a.m_szHorz.cx, wasA.cx);
    EXPECT_LE(b.m_szHorz.cx, wasB.cx);
}

TEST_F(SizingRowTest, DraggingTheSharedEdgeStopsAtTheMinimumAndTheOuterEdgeAtTheFreeArea) {
    const int total = a.m_szHorz.cx + b.m_szHorz.cx;
    CRect edge;
    // The edge is taken from the window's screen rectangle, which suits WM_NCHITTEST, as that
    // message carries screen coordinates.
    ASSERT_TRUE(a.GetEdgeRect(Window(a), HTRIGHT, edge));
    const CPoint start = edge.CenterPoint();
    EXPECT_EQ(a.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(start.x, start.y)), HTRIGHT);
    a.BeginTrack(HTRIGHT, start);
    EXPECT_TRUE(CSizingControlBar::s_bTracking);
    a.TrackTo(CPoint(start.x + 5000, start.y)); // far past the neighbour
    EXPECT_EQ(b.m_szHorz.cx, b.m_szMinHorz.cx);
    // What one bar gains the other loses, so the drag ends where b reaches its minimum and a holds
    // the rest of the total.
    EXPECT_EQ(a.m_szHorz.cx, total - b.m_szMinHorz.cx);
    a.TrackTo(CPoint(start.x - 40, start.y));
    a.EndTrack();
    EXPECT_FALSE(CSizingControlBar::s_bTracking);
    frame->RecalcLayout();
    EXPECT_EQ(a.m_szHorz.cx + b.m_szHorz.cx, total);
    // The window itself is compared only after the layout has run.
    EXPECT_EQ(Window(a).Width(), a.m_szHorz.cx);

    // The outer edge thickens the whole row, but never past the frame's free client area.
    ASSERT_TRUE(b.GetEdgeRect(Window(b), HTBOTTOM, edge));
    b.BeginTrack(HTBOTTOM, edge.CenterPoint());
    b.TrackTo(CPoint(edge.CenterPoint().x, edge.CenterPoint().y + 5000));
    b.EndTrack();
    CRect client;
    frame->GetClientRect(&client);
    // The drag was on b alone, yet a must follow, since a row has one thickness.
    EXPECT_EQ(a.m_szHorz.cy, b.m_szHorz.cy);
    EXPECT_GT(a.m_szHorz.cy, 100);
    EXPECT_LT(a.m_szHorz.cy, client.Height());
}

TEST_F(SizingRowTest, ARowThatCannotHoldItsMinimumsBreaksAndAFloatingBarHasNoEdges) {
    // Two thirds each make four thirds together: a row of 600 would need 800. Each bar then gets a
    // row of its own and fills it.
    a.m_szMinHorz.cx = b.m_szMinHorz.cx = RowLength() * 2 / 3;
    frame->RecalcLayout();
    frame->RecalcLayout();
    EXPECT_EQ(top->GetRows().size(), 2u);
    EXPECT_EQ(a.m_szHorz.cx, RowLength());
    EXPECT_EQ(b.m_szHorz.cx, RowLength());

    frame->FloatControlBar(&b, CPoint(100, 100));
    ASSERT_TRUE(b.IsFloating());
    const CRect w = Window(b);
    // One pixel inside the left border, its mirror at the right (right itself lies outside the
    // rectangle) and the middle: none may answer with a sizing code.
    for (const CPoint p : {CPoint(w.left + 1, w.top + 20), CPoint(w.right - 2, w.top + 20), w.CenterPoint()})
        EXPECT_EQ(b.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTCLIENT);
}

} // namespace
