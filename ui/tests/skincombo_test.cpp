/*
 * Checks that a combo box given a skin shows its list inside a skinned scroll frame. The fixture
 * creates the combo without a skin, so each test decides whether to set one. Drop opens the list,
 * lets the messages run and returns the frame's screen rectangle, which the tests compare with the
 * box and the row height.
 */
#include "ui/skincombo.h"

#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Handles the waiting messages first, then has pending painting done at once, for the desktop and
// its child windows.
void Pump() {
    tavo::test::Pump();
    RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

class SkinCombo : public ::testing::Test {
protected:
    void SetUp() override {
        skin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "o", WS_POPUP | WS_VISIBLE, 30, 40, 400, 400, nullptr, nullptr));
        // For a drop-down combo the rectangle's height includes the opened list, not just the box.
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL,
                                 CRect(10, 10, 210, 200), &owner, 7));
    }
    void TearDown() override {
        // The windows go first, so the bitmap is no longer in use by the combo when it is deleted.
        owner.DestroyWindow();
        DeleteObject(skin);
    }
    void Fill(int count) {
        for (int i = 0; i < count; ++i)
            combo.AddString(("preset " + std::to_string(i)).c_str());
    }
    CRect Drop() {
        combo.ShowDropDown(TRUE);
        Pump();
        CSkinScrollWnd* frame = SkinScrollFrameOf(combo.ListWindow());
        CRect r;
        if (frame != nullptr && frame->IsWindowVisible())
            frame->GetWindowRect(&r);
        // Without a visible frame the rectangle stays as constructed, and the comparison in the
        // test fails.
        return r;
    }

    HBITMAP skin = nullptr;
    CWnd owner;
    CSkinComboBox combo;
};

TEST_F(SkinCombo, WrapsItsListAndPlacesTheFrameUnderTheBox) {
    Fill(40);
    combo.SetSkinBitmap(skin);
    CRect box, dropped;
    combo.GetWindowRect(&box);
    combo.GetDroppedControlRect(&dropped);
    const CRect frame = Drop();
    ASSERT_NE(combo.ListWindow(), nullptr);
    // Only the size of the dropped rectangle counts; the position comes from the box's lower left
    // corner.
    EXPECT_EQ(frame, CRect(box.left, box.bottom, box.left + dropped.Width(), box.bottom + dropped.Height()));
    CSkinScrollWnd* wrap = SkinScrollFrameOf(combo.ListWindow());
    EXPECT_TRUE(wrap->m_sbVert.IsWindowVisible()); // a long list: the skinned bar
    EXPECT_TRUE(::IsWindowVisible(combo.ListWindow()));
    combo.ShowDropDown(FALSE);
    Pump();
    EXPECT_FALSE(wrap->IsWindowVisible());

    // A second drop uses the same frame.
    EXPECT_EQ(Drop(), frame);
    // Closing only hid the frame, so the pointer from the first drop must still be the list's
    // frame.
    EXPECT_EQ(SkinScrollFrameOf(combo.ListWindow()), wrap);
    combo.ShowDropDown(FALSE);
    Pump();
}

TEST_F(SkinCombo, AShortListGetsAFrameJustTallEnough) {
    Fill(3);
    combo.SetSkinBitmap(skin);
    const CRect frame = Drop();
    ASSERT_NE(combo.ListWindow(), nullptr);
    // Three rows and two pixels more: with rows of 16 pixels, 50.
    EXPECT_EQ(frame.Height(), 3 * combo.GetItemHeight(0) + 2);
    combo.ShowDropDown(FALSE);
    Pump();
}

TEST_F(SkinCombo, WithoutASkinItStaysPlain) {
    Fill(40);
    combo.ShowDropDown(TRUE);
    Pump();
    EXPECT_EQ(combo.ListWindow(), nullptr);
    combo.ShowDropDown(FALSE);
    Pump();
}

} // namespace
