/*
 * Checks the hyperlink label and the hover button. Links are tested from the bottom up: which
 * addresses may be opened, how an error code becomes a message, and then a live control whose
 * colour follows its visited and hover states. The button test covers the fallback between state
 * images and the caption colour, mostly by sending the hover and leave messages directly.
 */
#include "ui/linkctrls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LinkStatic, OnlyWebAndMailAddressesAreOpened) {
    struct Case {
        const char* address;
        bool openable;
    } cases[] = {
        {"http://192.168.1.64/", true},
        {"HTTPS://example.org/a?b=1", true},
        {"mailto:ops@example.org", true},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"C:\\Windows\\notepad.exe", false},
        {"javascript:alert(1)", false},
        {"ftp://host/file", false},
        {"", false},
        {"\"http://x\" & calc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOpenableLink(c.address), c.openable) << c.address;
    EXPECT_FALSE(IsOpenableLink(nullptr));
    // OpenLink applies the same rule itself, so a caller that skips IsOpenableLink is still
    // refused. The result is an error code like those turned into text below.
    EXPECT_EQ(CLinkStatic::OpenLink("cmd.exe /c del *", SW_SHOW), SE_ERR_ACCESSDENIED);
}

TEST(LinkStatic, OpenErrorsNameTheirReason) {
    EXPECT_EQ(OpenErrorText(26), CString("Unable to open hyperlink:\n\nA sharing violation occurred. "));
    // A code without a text of its own is reported by number.
    EXPECT_EQ(OpenErrorText(99), CString("Unable to open hyperlink:\n\nUnknown Error (99) occurred."));
    EXPECT_EQ(OpenErrorText(5),
              CString("Unable to open hyperlink:\n\nThe operating system denied\naccess to the "
                      "specified file."));
}

// Records the code instead of showing it, so a refused link does not stop the test at a message;
// -1 means that no error was reported.
class CQuietLink : public CLinkStatic {
public:
    int shownError = -1;

protected:
    void ShowOpenError(int code) override { shownError = code; }
};

TEST(LinkStatic, TakesItsTextColoursAndRefusesOtherAddressesOnClick) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
    CStatic plain;
    ASSERT_TRUE(plain.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 60), &parent, 8));
    CQuietLink link;
    link.SetLinkAddress("file:///etc/passwd");
    // Detach makes the plain static give up its handle first, so only one object is attached to
    // the window. The address is already set by then, ready to fill in for the empty text.
    ASSERT_TRUE(link.SubclassWindow(plain.Detach()));
    CString text;
    link.GetWindowText(text);
    EXPECT_EQ(text, CString("file:///etc/passwd")); // an empty text shows the link
    CRect r;
    link.GetWindowRect(&r);
    EXPECT_LT(r.Height(), 50); // fitted to its text
    EXPECT_EQ(link.TextColour(), RGB(0, 0, 238));
    link.MarkVisited(TRUE);
    EXPECT_EQ(link.TextColour(), RGB(85, 26, 139));
    // Back to unvisited, so the check after the click can show that a refused address does not
    // become visited.
    link.MarkVisited(FALSE);
    // The mouse over the link: hover colour, through the tooltip relay of the message loop.
    CRect at;
    link.GetWindowRect(&at);
    gui::InjectMouseMove(at.CenterPoint().x, at.CenterPoint().y);
    MSG msg;
    // The loop is written out because the messages must pass through WalkPreTranslateTree;
    // dispatching them alone would bypass PreTranslateMessage, where the relay happens.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!CWnd::WalkPreTranslateTree(nullptr, &msg))
            DispatchMessage(&msg);
    }
    EXPECT_TRUE(link.IsOver());
    EXPECT_EQ(link.TextColour(), RGB(255, 0, 0));
    link.SendMessage(WM_COMMAND, MAKEWPARAM(8, STN_CLICKED), reinterpret_cast<LPARAM>(link.m_hWnd));
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(8, STN_CLICKED), reinterpret_cast<LPARAM>(link.m_hWnd));
    EXPECT_EQ(link.shownError, SE_ERR_ACCESSDENIED);
    EXPECT_FALSE(link.IsVisited());
    EXPECT_NE(link.GetHandCursor(), nullptr);
    link.DestroyWindow();
    parent.DestroyWindow();
}

TEST(HoverButton, ShowsNormalWhenOtherImagesAreMissingAndBrightensItsCaption) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
    CHoverButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 50, 50), &parent, 9));
    // Only the first image is given. The call returns 0, yet the button takes that image's 28 by
    // 21 size in place of its own 40 by 40.
    EXPECT_EQ(button.LoadStateBitmaps(IDB_CLOSE, 0, 0), 0);
    CRect r;
    button.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(28, 21));
    HBITMAP normal = button.ImageFor(FALSE);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(button.ImageFor(TRUE), normal);
    button.SendMessage(WM_MOUSEHOVER, 0, 0);
    EXPECT_TRUE(button.IsHovering());
    EXPECT_EQ(button.ImageFor(FALSE), normal);
    EXPECT_EQ(button.CaptionColour(), RGB(200, 200, 200));
    button.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(button.CaptionColour(), RGB(100, 100, 100));
    // With all three images loaded the fallback no longer applies, so the two states must give
    // different bitmaps. The hover message is sent again because the leave message above ended
    // that state.
    button.LoadStateBitmaps(IDB_CLOSE, IDB_CLOSE_HOVER, IDB_MAX);
    button.SendMessage(WM_MOUSEHOVER, 0, 0);
    EXPECT_NE(button.ImageFor(FALSE), button.ImageFor(TRUE));
    parent.DestroyWindow();
}

} // namespace
