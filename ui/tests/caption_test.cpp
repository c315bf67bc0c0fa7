/*
 * Checks the caption arithmetic and command choices for dialogs, boxes and frames, and the title
 * and drag rules of tabs, without creating a window. A layout function turns a width, button size
 * and caption height into rectangles; the hit tests then map points against those rectangles, so a
 * geometry change also moves the hit results. The hit codes in turn select a command, from flags
 * passed in for boxes and from a state object updated through a pointer for dialogs. Larger tests
 * loop over tables in which each row pairs inputs with the expected result.
 */
#include "ui/dlgui.h"
#include "ui/vyktabctrl.h"

#include <gtest/gtest.h>

namespace {

// Each 28-pixel button gets a 30-pixel slot in the layouts below, while its 21-pixel height is
// used as is: maximise spans 238 to 268 and -1 to 20.
const CSize kButton(28, 21);

TEST(CaptionLayout, DialogButtonsStandRightToLeftAndVanishWithoutTheSystemMenu) {
    // Empty braces mean the button has no rectangle. A dialog with only a minimise box still gets
    // a maximise rectangle, so the hit test has to consult the style as well as the layout.
    struct Case {
        BOOL sysMenu, maxBox, minBox;
        CRect close, maximise, minimise;
    } cases[] = {
        {TRUE, TRUE, TRUE, {268, -1, 299, 20}, {238, -1, 268, 20}, {208, -1, 238, 20}},
        {TRUE, FALSE, TRUE, {268, -1, 299, 20}, {238, -1, 268, 20}, {208, -1, 238, 20}}, // min keeps its
                                                                                         // place
        {TRUE, FALSE, FALSE, {268, -1, 299, 20}, {}, {}},
        {FALSE, TRUE, TRUE, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const CaptionLayout l = DlgCaptionLayout(300, kButton, 30, c.sysMenu, c.maxBox, c.minBox);
        EXPECT_EQ(l.caption, CRect(-1, -1, 301, 30));
        EXPECT_EQ(l.close, c.close);
        EXPECT_EQ(l.maximise, c.maximise);
        EXPECT_EQ(l.minimise, c.minimise);
    }
}

TEST(BoxCaption, OnlyTheBoxesTheWindowHasGetButtonsAndHits) {
    // Unlike a dialog, a box closes the gap: without maximise, minimise moves from 208..238 to
    // 238..268. Close needs no flag and has the same place in every row.
    struct Case {
        BOOL maxBox, minBox;
        CRect maximise, minimise;
    } cases[] = {
        {TRUE, TRUE, {238, -1, 268, 20}, {208, -1, 238, 20}},
        {FALSE, TRUE, {}, {238, -1, 268, 20}}, // minimise directly left of close
        {TRUE, FALSE, {238, -1, 268, 20}, {}},
        {FALSE, FALSE, {}, {}},
    };
    for (const Case& c : cases) {
        const CaptionLayout l = BoxCaptionLayout(300, kButton, 30, c.maxBox, c.minBox);
        EXPECT_EQ(l.caption, CRect(-1, -1, 301, 30));
        EXPECT_EQ(l.close, CRect(268, -1, 299, 20));
        EXPECT_EQ(l.maximise, c.maximise);
        EXPECT_EQ(l.minimise, c.minimise);
        EXPECT_EQ(BoxHitTest(HTCAPTION, CPoint(280, 5), l, c.maxBox, c.minBox), UINT(HTCLOSE));
        // The slot at 238..268 belongs to maximise if present, else to minimise, else it is plain
        // caption.
        EXPECT_EQ(BoxHitTest(HTCAPTION, CPoint(250, 5), l, c.maxBox, c.minBox), UINT(c.maxBox   ? HTMAXBUTTON
                                                                                     : c.minBox ? HTMINBUTTON
                                                                                                : HTCAPTION));
        // x = 220 lies in the third slot, 208..238, which is filled only when both boxes exist.
        EXPECT_EQ(BoxHitTest(HTCAPTION, CPoint(220, 5), l, c.maxBox, c.minBox),
                  UINT(c.maxBox && c.minBox ? HTMINBUTTON : HTCAPTION));
        EXPECT_EQ(BoxHitTest(HTCAPTION, CPoint(100, 5), l, c.maxBox, c.minBox), UINT(HTCAPTION));
    }
}

TEST(BoxCaption, PressesAndDoubleClicksFollowTheWindowsOwnState) {
    // The maximise button restores when either zoomed or iconic is set, and maximises when neither
    // is.
    struct Case {
        UINT hit;
        BOOL zoomed, iconic;
        UINT message, command;
    } presses[] = {
        {HTCLOSE, FALSE, FALSE, WM_CLOSE, 0},
        {HTMINBUTTON, TRUE, FALSE, WM_SYSCOMMAND, SC_MINIMIZE},
        {HTMAXBUTTON, FALSE, FALSE, WM_SYSCOMMAND, SC_MAXIMIZE},
        {HTMAXBUTTON, TRUE, FALSE, WM_SYSCOMMAND, SC_RESTORE},
        {HTMAXBUTTON, FALSE, TRUE, WM_SYSCOMMAND, SC_RESTORE}, // a minimised window is restored
        {HTCAPTION, FALSE, FALSE, 0, 0},
    };
    for (const Case& c : presses) {
        // Starts at 0 so that the close and caption rows also show that no system command is
        // reported along with their message.
        UINT command = 0;
        EXPECT_EQ(BoxButtonMessage(c.hit, c.zoomed, c.iconic, &command), c.message);
        EXPECT_EQ(command, c.command);
    }
    // The first flag gates the double click: when it is FALSE the result is 0 whatever the second
    // says. The second then chooses between maximise and restore.
    EXPECT_EQ(BoxDoubleClickCommand(FALSE, FALSE), 0u);
    EXPECT_EQ(BoxDoubleClickCommand(FALSE, TRUE), 0u);
    EXPECT_EQ(BoxDoubleClickCommand(TRUE, FALSE), UINT(SC_MAXIMIZE));
    EXPECT_EQ(BoxDoubleClickCommand(TRUE, TRUE), UINT(SC_RESTORE));
}

TEST(CaptionLayout, FrameMinimiseTakesTheMaximisePlaceWithoutAMaximiseBox) {
    const CaptionLayout both = FrameCaptionLayout(400, kButton, 26, TRUE, TRUE);
    EXPECT_EQ(both.caption, CRect(0, 0, 401, 26));
    EXPECT_EQ(both.close, CRect(368, 0, 399, 21));
    EXPECT_EQ(both.maximise, CRect(338, 0, 368, 21));
    EXPECT_EQ(both.minimise, CRect(308, 0, 338, 21));
    // Minimise moves from 308..338 into the 338..368 slot, as in a box and unlike in a dialog.
    const CaptionLayout minOnly = FrameCaptionLayout(400, kButton, 26, FALSE, TRUE);
    EXPECT_TRUE(minOnly.maximise.IsRectEmpty());
    EXPECT_EQ(minOnly.minimise, CRect(338, 0, 368, 21));
}

TEST(CaptionLayout, FrameCaptionHeightFollowsTheSystemVersion) {
    // The expected heights are built from live system metrics, so the test holds under any border
    // or caption size setting.
    EXPECT_EQ(FrameCaptionHeight(5), GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME));
    EXPECT_EQ(FrameCaptionHeight(6), GetSystemMetrics(SM_CYCAPTION) + 4);
    EXPECT_EQ(SystemMajorVersion(), 5u); // the kernel layer reports the 32-bit system the program ran on
}

TEST(CaptionHitTest, DialogAndFrameTables) {
    const CaptionLayout d = DlgCaptionLayout(300, kButton, 30, TRUE, TRUE, TRUE);
    CaptionStyle minOnly;
    minOnly.minBox = TRUE;
    CaptionStyle both;
    both.maxBox = both.minBox = TRUE;
    // One set of points serves both layouts: x = 280, 250 and 220 fall inside close, maximise and
    // minimise in each, 100 is left of the buttons, and y = 100 is below the caption.
    const CPoint close(280, 5), max(250, 5), min(220, 5), bar(100, 5), client(100, 100);
    struct Case {
        UINT def;
        CPoint p;
        CaptionStyle style;
        BOOL locked, zoomed;
        UINT expected;
    } dialog[] = {
        {HTCAPTION, close, both, FALSE, FALSE, HTCLOSE},
        {HTCAPTION, max, both, FALSE, FALSE, HTMAXBUTTON},
        {HTCAPTION, min, both, FALSE, FALSE, HTMINBUTTON},
        {HTCAPTION, max, minOnly, FALSE, FALSE, HTCAPTION}, // the disabled maximise acts as caption
        {HTCAPTION, bar, both, FALSE, TRUE, HTBORDER},      // a maximised dialog is not dragged
        {HTCAPTION, bar, both, TRUE, FALSE, HTNOWHERE},     // locked: no dragging
        {HTCAPTION, close, both, TRUE, FALSE, HTNOWHERE},   // locked: no buttons
        {HTCLIENT, client, both, TRUE, FALSE, HTCLIENT},
    };
    for (const Case& c : dialog)
        EXPECT_EQ(DlgHitTest(c.def, c.p, d, c.style, c.locked, c.zoomed), c.expected)
            << c.p.x << "," << c.p.y;

    // At width 299 the buttons sit one pixel further left than at 300, with close at 267..298, so
    // the shared points still hit them.
    const CaptionLayout f = FrameCaptionLayout(299, kButton, 26, TRUE, TRUE);
    // Both styles keep both boxes and only disable one. A disabled button answers HTNOWHERE,
    // whereas the absent maximise box in the dialog table falls back to HTCAPTION. Disabling
    // maximise also stops dragging by the bar; disabling minimise does not.
    CaptionStyle mainWnd = both;
    mainWnd.maxDisabled = TRUE;
    CaptionStyle other = both;
    other.minDisabled = TRUE;
    Case frame[] = {
        {HTCAPTION, close, other, FALSE, FALSE, HTCLOSE},
        {HTCAPTION, min, other, FALSE, FALSE, HTNOWHERE}, // every other frame: minimise disabled
        {HTCAPTION, max, other, FALSE, FALSE, HTMAXBUTTON},
        {HTCAPTION, max, mainWnd, FALSE, FALSE, HTNOWHERE}, // the main window: maximise disabled
        {HTCAPTION, min, mainWnd, FALSE, FALSE, HTMINBUTTON},
        {HTCAPTION, bar, mainWnd, FALSE, FALSE, HTNOWHERE}, // and it cannot be dragged
        {HTCAPTION, bar, other, FALSE, TRUE, HTBORDER},
        {HTCAPTION, bar, other, FALSE, FALSE, HTCAPTION},
        {HTCAPTION, bar, other, TRUE, FALSE, HTNOWHERE},
    };
    for (const Case& c : frame)
        EXPECT_EQ(FrameHitTest(c.def, c.p, f, c.style, c.locked, c.zoomed), c.expected)
            << c.p.x << "," << c.p.y;
}

TEST(DlgWindowState, ButtonsAndDoubleClicksStepTheStates) {
    // State 0 is normal, 1 minimised and 2 maximised. The calls below share this object, so their
    // order matters: minimising from 2 has to remember the 2 for the second minimise press to
    // return to it.
    DlgWindowState s;
    EXPECT_EQ(DlgButtonCommand(HTMAXBUTTON, &s), UINT(SC_MAXIMIZE));
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(DlgButtonCommand(HTMINBUTTON, &s), UINT(SC_MINIMIZE));
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(DlgButtonCommand(HTMINBUTTON, &s), UINT(SC_RESTORE)); // back to maximised
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(DlgButtonCommand(HTMAXBUTTON, &s), UINT(SC_RESTORE));
    EXPECT_EQ(s.state, 0);
    // Set to maximised by hand, so that the reset to 0 on close is visible; close itself yields no
    // system command.
    s.state = 2;
    EXPECT_EQ(DlgButtonCommand(HTCLOSE, &s), 0u);
    EXPECT_EQ(s.state, 0);

    // A double click works only if the box for the current state exists: the maximise box for
    // states 0 and 2, the minimise box for state 1. Otherwise the command is 0 and the state
    // stays. Leaving state 1 goes to the remembered state, here 2.
    struct Case {
        int state, before;
        BOOL maxBox, minBox;
        UINT command;
        int after;
    } clicks[] = {
        {0, 0, TRUE, FALSE, SC_MAXIMIZE, 2}, {0, 0, FALSE, TRUE, 0, 0},
        {1, 2, FALSE, TRUE, SC_RESTORE, 2},  {1, 0, TRUE, FALSE, 0, 1},
        {2, 0, TRUE, TRUE, SC_RESTORE, 0},   {2, 0, FALSE, FALSE, 0, 2},
    };
    for (const Case& c : clicks) {
        DlgWindowState t{c.state, c.before};
        EXPECT_EQ(DlgDoubleClickCommand(&t, c.maxBox, c.minBox), c.command);
        EXPECT_EQ(t.state, c.after);
    }
}

TEST(TabEntries, TitlesAreCutWithoutSplittingACharacterAndDragsNeedElevenPixels) {
    EXPECT_EQ(TabTitle("Playback"), CString("Playback"));
    const CString latin(std::string(40, 'a').c_str());
    // GetLength counts bytes here, and a title keeps at most 31 of them.
    EXPECT_EQ(TabTitle(latin).GetLength(), 31);
    // 16 two-byte characters: 32 bytes; the 16th does not fit and is not split.
    std::string gbk;
    for (int i = 0; i < 16; ++i)
        gbk += "\xBB\xD8";
    EXPECT_EQ(TabTitle(gbk.c_str()).GetLength(), 30);
    // The single-byte x shifts the pairs: 1 + 15 * 2 = 31, so the limit is filled exactly and only
    // the last pair is dropped.
    EXPECT_EQ(TabTitle(("x" + gbk).c_str()).GetLength(), 31);

    // Each axis is measured on its own: 10 pixels both across and down is no drag although the
    // diagonal is about 14, while 11 to the right or 11 upwards is.
    const CPoint press(50, 20);
    EXPECT_FALSE(IsTearOffDrag(press, CPoint(60, 30)));
    EXPECT_TRUE(IsTearOffDrag(press, CPoint(61, 20)));
    EXPECT_TRUE(IsTearOffDrag(press, CPoint(50, 9)));
}

} // namespace
