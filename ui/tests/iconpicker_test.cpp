/*
 * Exercises the icon picker, first as plain cell arithmetic and then as a button that opens a
 * popup under synthetic mouse input. The fixture puts five icons with the values 597 to 601 on a
 * button. The tests press that button, find the popup through GetPopup and aim at its cells. A
 * cell can be chosen by dragging to it and releasing, or by a second click after the popup has
 * opened. GetSelIcon then tells which value was taken.
 */
#include "ui/iconpicker.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

namespace {

using tavo::test::Pump;

void Press(CPoint p, bool down) {
    gui::InjectMouseMove(p.x, p.y);
    gui::InjectMouseButton(gui::MouseButton::Left, down);
    Pump();
}

TEST(IconPicker, CellsCountRowByRow) {
    // Cells are 32 pixels square, three to a row. The offset (31, 31) is still cell 0, 32 to the
    // right is cell 1 and 32 down is cell 3; (95, 64) gives row 2, column 2, so 2 * 3 + 2 = 8.
    const CPoint o(100, 200);
    EXPECT_EQ(IconPickerCellAt(o, CPoint(100, 200)), 0);
    EXPECT_EQ(IconPickerCellAt(o, CPoint(131, 231)), 0);
    EXPECT_EQ(IconPickerCellAt(o, CPoint(132, 200)), 1);
    EXPECT_EQ(IconPickerCellAt(o, CPoint(100, 232)), 3);
    EXPECT_EQ(IconPickerCellAt(o, CPoint(195, 264)), 8);
}

struct IconPickerTest : ::testing::Test {
    CWnd parent;
    CIconPickerButton picker;
    void SetUp() override {
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
        ASSERT_TRUE(
            picker.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 20, 60, 52), &parent, 5));
        for (int value = 597; value <= 601; ++value)
            picker.AddIcon(::LoadIcon(nullptr, IDI_APPLICATION), value);
        Pump();
    }
    void TearDown() override { parent.DestroyWindow(); }
    CPoint ButtonCentre() {
        CRect r;
        picker.GetWindowRect(&r);
        return r.CenterPoint();
    }
    // Reads the popup's current position, so it is of use only while the popup is open.
    CPoint Cell(int i) {
        CRect r;
        ::GetWindowRect(picker.GetPopup(), &r);
        return CPoint(r.left + (i % 3) * 32 + 16, r.top + (i / 3) * 32 + 16);
    }
};

TEST_F(IconPickerTest, SelectByValueKeepsTheSelectionOnAMiss) {
    EXPECT_EQ(picker.GetSelIcon(), -1);
    EXPECT_TRUE(picker.SelectIcon(599));
    EXPECT_FALSE(picker.SelectIcon(42));
    EXPECT_EQ(picker.GetSelIcon(), 599);
}

TEST_F(IconPickerTest, PressDragAndReleaseChoosesTheLastAddedFirst) {
    Press(ButtonCentre(), true);
    ASSERT_NE(picker.GetPopup(), nullptr);
    CRect popup, button;
    ::GetWindowRect(picker.GetPopup(), &popup);
    picker.GetWindowRect(&button);
    // The popup is 96 by 96, three cells each way, and overlaps the bottom pixel row of the
    // button.
    EXPECT_EQ(popup, CRect(button.left, button.bottom - 1, button.left + 96, button.bottom + 95));
    EXPECT_EQ(::GetCapture(), picker.GetPopup());
    gui::InjectMouseMove(Cell(0).x, Cell(0).y);
    Press(Cell(0), false);
    Pump();
    EXPECT_EQ(picker.GetSelIcon(), 601); // the first cell shows the last icon added
    EXPECT_EQ(picker.GetPopup(), nullptr);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(IconPickerTest, ClickOpensThenAClickOnACellChooses) {
    Press(ButtonCentre(), true);
    Press(ButtonCentre(), false);
    ASSERT_NE(picker.GetPopup(), nullptr); // a release where it was pressed keeps the popup open
    Press(Cell(4), true);
    Press(Cell(4), false);
    Pump();
    // Icons appear in reverse order of adding, so cell 4 shows 601 - 4 = 597, the first one added.
    EXPECT_EQ(picker.GetSelIcon(), 597);
    EXPECT_EQ(picker.GetPopup(), nullptr);
}

TEST_F(IconPickerTest, ReleaseOutsideOrOnAnEmptyCellChangesNothing) {
    picker.SelectIcon(600);
    int shift = 0;
    for (CPoint away : {CPoint(250, 250), CPoint(-1, -1)}) {
        Press(ButtonCentre() + CPoint(shift, shift), true); // apart, so that it is no double click
        shift += 8;
        ASSERT_NE(picker.GetPopup(), nullptr);
        // The negative point is only a marker for the empty cell, whose place is not known until
        // the popup is open.
        const CPoint target = away.x < 0 ? Cell(7) : away; // cell 7 holds no icon
        gui::InjectMouseMove(target.x, target.y);
        Press(target, false);
        Pump();
        EXPECT_EQ(picker.GetSelIcon(), 600);
        EXPECT_EQ(picker.GetPopup(), nullptr);
    }
}

} // namespace
