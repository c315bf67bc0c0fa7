// Buttons, statics and edits: notifications for mouse and keyboard, states, colours and owner draw.
#include "fixture.h"

using namespace ctltest;

namespace {

// The entry that `log` should gain when the control with this id reports a click, for comparison
// with what the parent received.
std::string Clicked(int id) {
    return CommandName(UINT(id), BN_CLICKED);
}

TEST_F(ControlsTest, ButtonClicksNotifyAndChangeState) {
    struct Case {
        DWORD style;
        std::vector<UINT> checks; // state after each of three clicks
    };
    // Three clicks take BS_AUTO3STATE once round its cycle: checked, indeterminate, then back to
    // unchecked.
    const Case cases[] = {
        {BS_PUSHBUTTON, {0, 0, 0}},
        {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {BS_CHECKBOX, {0, 0, 0}}, // the parent decides
    };
    for (const Case& c : cases) {
        // Each case reuses id 100, so entries left by the previous button would be counted for
        // this one.
        log.clear();
        HWND b = Child(WC_BUTTON, "Go", c.style, 10, 10, 80, 24, 100);
        for (UINT expected : c.checks) {
            Click(b, 20, 12);
            Pump();
            EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), LRESULT(expected)) << c.style;
        }
        EXPECT_EQ(log, (std::vector<std::string>{Clicked(100), Clicked(100), Clicked(100)})) << c.style;
        // The next button takes the same place and id, so this one must be gone before it is
        // created.
        DestroyWindow(b);
    }
}

TEST_F(ControlsTest, ButtonPressReleasedOutsideDoesNotClickAndSpaceDoes) {
    HWND b = Child(WC_BUTTON, "Go", BS_PUSHBUTTON, 10, 10, 80, 24, 100);
    // Injected mouse positions are in screen coordinates, so the point inside the button is
    // converted first.
    POINT inside{20, 12};
    ClientToScreen(b, &inside);
    gui::InjectMouseMove(inside.x, inside.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // In client coordinates this is (220, 112), well outside the 80 by 24 button; the button is
    // still held down but must no longer look pushed.
    gui::InjectMouseMove(inside.x + 200, inside.y + 100);
    Pump();
    EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_TRUE(log.empty());
    // The press moved the focus here although no click came of it, and the space key below depends
    // on that focus.
    EXPECT_EQ(GetFocus(), b);
    Key(VK_SPACE);
    Pump();
    EXPECT_EQ(log, std::vector<std::string>{Clicked(100)});
}

TEST_F(ControlsTest, DoubleClickPushGivesTwoClicksRadioReportsDoubleClick) {
    HWND push = Child(WC_BUTTON, "Go", BS_PUSHBUTTON, 10, 10, 80, 24, 100);
    HWND radio = Child(WC_BUTTON, "One", BS_AUTORADIOBUTTON, 10, 50, 80, 24, 101);
    Click(push, 20, 12, true);
    Pump();
    // For a push button the second press of a double click counts as another click; a radio button
    // reports it as BN_DOUBLECLICKED instead.
    EXPECT_EQ(log, (std::vector<std::string>{Clicked(100), Clicked(100)}));
    log.clear();
    Click(radio, 20, 12, true);
    Pump();
    EXPECT_EQ(log, (std::vector<std::string>{Clicked(101), CommandName(101, BN_DOUBLECLICKED)}));
}

TEST_F(ControlsTest, AutoRadioButtonsUncheckOnlyTheirGroup) {
    // WS_GROUP starts a group that runs in creation order up to the next control with the style,
    // so A1 to A3 form one group and B1 starts another.
    HWND a1 = Child(WC_BUTTON, "A1", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 80, 20, 1);
    HWND a2 = Child(WC_BUTTON, "A2", BS_AUTORADIOBUTTON, 10, 30, 80, 20, 2);
    HWND a3 = Child(WC_BUTTON, "A3", BS_AUTORADIOBUTTON, 10, 50, 80, 20, 3);
    HWND b1 = Child(WC_BUTTON, "B1", BS_AUTORADIOBUTTON | WS_GROUP, 10, 80, 80, 20, 4);
    // BM_SETCHECK sets just the button it is sent to and notifies nobody, which is why the log at
    // the end holds a single entry, the click on A3.
    SendMessage(a1, BM_SETCHECK, BST_CHECKED, 0);
    SendMessage(b1, BM_SETCHECK, BST_CHECKED, 0);
    Click(a3, 5, 10);
    Pump();
    EXPECT_EQ(SendMessage(a1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(a2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(a3, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessage(b1, BM_GETCHECK, 0, 0), BST_CHECKED);
    // The checked radio button is its group's Tab stop.
    EXPECT_TRUE(GetWindowLongPtr(a3, GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongPtr(a1, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(log, std::vector<std::string>{Clicked(3)});
}

TEST_F(ControlsTest, OwnerDrawnButtonIsDrawnByTheParentWithItsState) {
    std::vector<UINT> states;
    // Plays the parent's part: it answers WM_DRAWITEM and marks it handled, and leaves `handled`
    // alone for other messages. The checks inside are EXPECT, since ASSERT returns without a value
    // and cannot be used in a function that returns LRESULT.
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        if (message != WM_DRAWITEM) {
            return 0;
        }
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        EXPECT_EQ(dis->CtlType, UINT(ODT_BUTTON));
        EXPECT_EQ(dis->CtlID, 7u);
        states.push_back(dis->itemState);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dis->hDC, &dis->rcItem, red);
        DeleteObject(red);
        *handled = true;
        return TRUE;
    };
    HWND b = Child(WC_BUTTON, "", BS_OWNERDRAW, 10, 10, 40, 20, 7);
    // The centre of the 40 by 20 button is red only if the parent's drawing reached the screen.
    EXPECT_EQ(Pixel(b, 20, 10), RGB(255, 0, 0));
    POINT p{5, 5};
    ClientToScreen(b, &p);
    gui::InjectMouseMove(p.x, p.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    // Forces the pending repaint now, so that the last recorded state is the one drawn with the
    // button down.
    UpdateWindow(b);
    ASSERT_FALSE(states.empty());
    // The mask drops other state bits, and both remaining ones must be set: the press selects the
    // button and also gives it the focus.
    EXPECT_EQ(states.back() & (ODS_SELECTED | ODS_FOCUS), UINT(ODS_SELECTED | ODS_FOCUS));
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    UpdateWindow(b);
    EXPECT_EQ(states.back() & ODS_SELECTED, 0u);
    EXPECT_EQ(log.back(), Clicked(7));
}

TEST_F(ControlsTest, ParentColoursAreHonoured) {
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    std::vector<UINT> asked;
    g_answer = [&](HWND, UINT message, WPARAM wParam, LPARAM, bool* handled) -> LRESULT {
        // The WM_CTLCOLOR messages are consecutive numbers from WM_CTLCOLORMSGBOX to
        // WM_CTLCOLORSTATIC, so one range test covers the family.
        if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC) {
            return 0;
        }
        asked.push_back(message);
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
        *handled = true;
        // The control fills its background with the returned brush but does not own it; the test
        // deletes it after the last control is destroyed.
        return reinterpret_cast<LRESULT>(green);
    };
    struct Case {
        const char* cls;
        DWORD style;
        UINT message;
    };
    // The message depends on the state as well as the class: a check box asks as a static does,
    // and an edit asks as an edit only while it can be changed.
    const Case cases[] = {
        {WC_STATIC, SS_LEFT, WM_CTLCOLORSTATIC},
        {WC_BUTTON, BS_AUTOCHECKBOX, WM_CTLCOLORSTATIC},
        {WC_EDIT, ES_AUTOHSCROLL, WM_CTLCOLOREDIT},
        {WC_EDIT, ES_AUTOHSCROLL | ES_READONLY, WM_CTLCOLORSTATIC},
    };
    for (const Case& c : cases) {
        asked.clear();
        HWND h = Child(c.cls, "", c.style, 10, 10, 120, 24, 5);
        // The controls have no text, so a point near the right end shows the plain background.
        EXPECT_EQ(Pixel(h, 100, 20), RGB(0, 200, 0)) << c.cls;
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), c.message) << c.cls;
        DestroyWindow(h);
    }
    DeleteObject(green);
}

TEST_F(ControlsTest, StaticNotifiesOnlyWithSsNotify) {
    HWND plain = Child(WC_STATIC, "Plain", SS_LEFT, 10, 10, 100, 20, 20);
    HWND notify = Child(WC_STATIC, "Notify", SS_NOTIFY, 10, 40, 100, 20, 21);
    Click(plain, 5, 5);
    Pump();
    EXPECT_EQ(log, std::vector<std::string>{"parent down"}); // the click falls through to the parent
    log.clear();
    // With SS_NOTIFY the static takes the click itself, so the log has its notification and no
    // "parent down".
    Click(notify, 5, 5);
    Pump();
    EXPECT_EQ(log, std::vector<std::string>{CommandName(21, STN_CLICKED)});
}

// ---------------------------------------------------------------------------------------------------
// Edit

class EditTest : public ControlsTest {
protected:
    // The control that Sel and the tests work on; it must be created, by Make or directly, before
    // Sel is called.
    HWND edit = nullptr;
    // Creates the edit with the focus, so that injected text and keys reach it. The log is cleared
    // last, which drops the EN_SETFOCUS this causes and lets a test compare the log from empty.
    void Make(DWORD style, const char* text = "") {
        edit = Child(WC_EDIT, text, style | WS_BORDER, 10, 10, 200, 24, 30);
        SetFocus(edit);
        Pump();
        log.clear();
    }
    // The selection as byte offsets, start then end; equal values mean a bare caret. The pointers
    // give full 32-bit offsets, where the message's packed result has room for 16 bits each.
    std::pair<DWORD, DWORD> Sel() {
        DWORD a = 0;
        DWORD b = 0;
        SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {a, b};
    }
    // Takes UTF-8, while the edit's own text is GBK, so tests convert what they expect before
    // comparing.
    void Type(const char* utf8) {
        gui::InjectText(utf8);
        Pump();
    }
};

TEST_F(EditTest, TypingSendsUpdateThenChangePerCharacter) {
    Make(ES_AUTOHSCROLL);
    Type("ab");
    EXPECT_EQ(Text(edit), "ab");
    const std::string update = CommandName(30, EN_UPDATE);
    const std::string change = CommandName(30, EN_CHANGE);
    // Two characters give two full pairs in order, not one pair for the whole text.
    EXPECT_EQ(log, (std::vector<std::string>{update, change, update, change}));
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), TRUE);
    log.clear();
    // Setting the text from the program sends the same pair of notifications, but clears the
    // modified flag that typing had set.
    SetWindowText(edit, "xyz");
    EXPECT_EQ(log, (std::vector<std::string>{update, change}));
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), FALSE);
}

TEST_F(EditTest, FocusNotifications) {
    // Created before Make, so that anything its creation logs is cleared along with the rest.
    HWND other = Child(WC_BUTTON, "x", BS_PUSHBUTTON, 10, 100, 40, 20, 31);
    Make(ES_AUTOHSCROLL);
    SetFocus(other);
    SetFocus(edit);
    EXPECT_EQ(log, (std::vector<std::string>{CommandName(30, EN_KILLFOCUS), CommandName(30, EN_SETFOCUS)}));
}

TEST_F(EditTest, GbkCharactersAreNeverSplit) {
    Make(ES_AUTOHSCROLL);
    Type("a中文b");
    const std::string gbk = win32::Utf8ToGbk("a中文b");
    ASSERT_EQ(Text(edit), gbk);
    // One byte each for a and b and two for each Chinese character: 1 + 2 + 2 + 1.
    ASSERT_EQ(gbk.size(), 6u);
    // The caret starts at 6 after typing; the first Left crosses b to 5, the second crosses both
    // bytes of 文 to 3.
    Key(VK_LEFT);
    Key(VK_LEFT);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(DWORD(3), DWORD(3))); // before 文, not inside it
    Key(VK_BACK);
    Pump();
    EXPECT_EQ(Text(edit), win32::Utf8ToGbk("a文b"));
    // Backspace removed the two bytes of 中 and left the caret at 1, so Shift+Right selects 文
    // whole, from 1 to 3.
    Key(VK_RIGHT, true);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(DWORD(1), DWORD(3)));
    // A selection asked for inside a character stops at its start.
    SendMessage(edit, EM_SETSEL, 2, 2);
    // In "a文b" the character 文 occupies bytes 1 and 2, so offset 2 falls inside it and moves back
    // to 1.
    EXPECT_EQ(Sel(), std::make_pair(DWORD(1), DWORD(1)));
    // The limit counts bytes and never keeps half a character.
    SetWindowText(edit, "abcd");
    // Four bytes are in use, leaving room for one; 中 needs two and is refused whole, with
    // EN_MAXTEXT in place of the update and change pair.
    SendMessage(edit, EM_LIMITTEXT, 5, 0);
    SendMessage(edit, EM_SETSEL, 4, 4);
    log.clear();
    Type("中");
    EXPECT_EQ(Text(edit), "abcd");
    EXPECT_EQ(log, std::vector<std::string>{CommandName(30, EN_MAXTEXT)});
    Type("x中");
    // The x fills the fifth and last byte and is kept, though the character typed after it no
    // longer fits.
    EXPECT_EQ(Text(edit), "abcdx");
}

TEST_F(EditTest, StylesFilterInput) {
    struct Case {
        DWORD style;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {ES_NUMBER, "12ab3", "123"},
        {ES_UPPERCASE, "abC1", "ABC1"},
        {ES_LOWERCASE, "AbC", "abc"},
        {ES_READONLY, "abc", ""},
    };
    for (const Case& c : cases) {
        Make(ES_AUTOHSCROLL | c.style);
        Type(c.typed);
        EXPECT_EQ(Text(edit), c.expected) << c.style;
        DestroyWindow(edit);
    }
}

TEST_F(EditTest, CopyPasteUndoAndPassword) {
    Make(ES_AUTOHSCROLL, "hello");
    SendMessage(edit, EM_SETSEL, 0, 2);
    Key('C', false, true);
    // End drops the selection and puts the caret after "hello", so the paste appends "he" instead
    // of replacing the selected letters.
    Key(VK_END);
    Key('V', false, true);
    Pump();
    EXPECT_EQ(Text(edit), "hellohe");
    Key('Z', false, true);
    Pump();
    EXPECT_EQ(Text(edit), "hello");
    // Text of a password edit never leaves it.
    HWND secret = Child(WC_EDIT, "pw", ES_PASSWORD | ES_AUTOHSCROLL, 10, 50, 100, 24, 32);
    EXPECT_EQ(SendMessage(secret, EM_GETPASSWORDCHAR, 0, 0), '*');
    SendMessage(secret, EM_SETSEL, 0, -1);
    SendMessage(secret, WM_COPY, 0, 0);
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_PASTE, 0, 0);
    // The copy from the password edit left the clipboard as it was, so pasting over the whole text
    // gives the earlier "he"; had the copy worked, this would read "pw".
    EXPECT_EQ(Text(edit), "he");
}

TEST_F(EditTest, MultiLineLinesAndKeys) {
    edit =
        Child(WC_EDIT, "", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, 10, 10, 200, 80, 30);
    SetFocus(edit);
    Type("one");
    Key(VK_RETURN);
    Type("two");
    Pump();
    EXPECT_EQ(Text(edit), "one\r\ntwo");
    EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 2);
    // The second line starts after the three letters of "one" and the two bytes of its line break.
    EXPECT_EQ(SendMessage(edit, EM_LINEINDEX, 1, 0), 5);
    Key(VK_UP);
    Pump();
    // Up keeps the column: from the end of "two", offset 8, to the end of "one".
    EXPECT_EQ(Sel(), std::make_pair(DWORD(3), DWORD(3)));
    Key(VK_RIGHT);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(DWORD(5), DWORD(5))); // over the line break in one step
    Key(VK_BACK);
    Pump();
    EXPECT_EQ(Text(edit), "onetwo"); // the line break goes as a whole
}

TEST_F(EditTest, MultiLineWrapsAtSpacesAndMapsPositions) {
    // Without ES_AUTOHSCROLL a multi-line edit wraps its text at the width of the control.
    edit = Child(WC_EDIT, "", ES_MULTILINE | WS_VSCROLL, 10, 10, 120, 200, 30);
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "word" + std::to_string(i) + " ";
    }
    SetWindowText(edit, text.c_str());
    const int lines = int(SendMessage(edit, EM_GETLINECOUNT, 0, 0));
    EXPECT_GT(lines, 10);
    for (int line = 1; line < lines; ++line) {
        const int start = int(SendMessage(edit, EM_LINEINDEX, WPARAM(line), 0));
        // Stops the test before a start of 0, or the -1 given for a line that does not exist, is
        // used to index the text.
        ASSERT_GT(start, 0);
        EXPECT_EQ(text[size_t(start) - 1], ' ') << line; // lines break after a space
    }
    // Positions map to points and back.
    for (int pos : {0, 7, 40, 101}) {
        const LRESULT at = SendMessage(edit, EM_POSFROMCHAR, WPARAM(pos), 0);
        // Two pixels down puts the point inside the line instead of on its top edge. The low word
        // of the answer is the character's position, the high word its line.
        const LRESULT back = SendMessage(edit, EM_CHARFROMPOS, 0, MAKELPARAM(LOWORD(at), HIWORD(at) + 2));
        EXPECT_EQ(LOWORD(back), pos) << pos;
    }
}

TEST_F(EditTest, MouseSelectsAndSubclassedEditStillWorks) {
    Make(ES_AUTOHSCROLL, "abcdef");
    // Static because the window procedure below is a lambda turned into a plain function pointer,
    // which cannot capture a local variable.
    static WNDPROC original = nullptr;
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
        edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_CHAR && w == 'x') {
                return 0; // the subclass swallows x
            }
            return CallWindowProc(original, h, m, w, l);
        })));
    // Puts the caret at the end so that the typed letters are appended; x never reaches the edit,
    // and a and b do.
    SendMessage(edit, EM_SETSEL, 6, 6);
    Type("axb");
    EXPECT_EQ(Text(edit), "abcdefab");
    // A press at the left edge and a drag to the right end selects everything.
    POINT from{2, 12};
    POINT to{195, 12};
    ClientToScreen(edit, &from);
    ClientToScreen(edit, &to);
    gui::InjectMouseMove(from.x, from.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseMove(to.x, to.y);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    // The drag ends to the right of the last letter, so the selection stops at the text's length:
    // six letters and the two typed.
    EXPECT_EQ(Sel(), std::make_pair(DWORD(0), DWORD(8)));
}

} // namespace

namespace {

TEST_F(ControlsTest, BitmapAndIconImagesOnButtonsAndStatics) {
    HDC dc = GetDC(parent);
    // Made from the window's DC to get its colour format; a bitmap compatible with a fresh memory
    // DC would be monochrome.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    RECT all{0, 0, 8, 8};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(mem, &all, red);
    // A bitmap can be selected into one DC at a time, so it is released here before the controls
    // draw with it.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(parent, dc);
    HWND button = Child(WC_BUTTON, "", BS_PUSHBUTTON | BS_BITMAP, 10, 10, 40, 30, 40);
    // The message returns the previous image, and a new button has none.
    EXPECT_EQ(SendMessage(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    // The 8 by 8 bitmap is centred on the 40 by 30 button, so its middle is red; the static below
    // draws it from its top left corner, hence the check at (2, 2).
    EXPECT_EQ(Pixel(button, 20, 15), RGB(255, 0, 0));
    HWND picture = Child(WC_STATIC, "", SS_BITMAP, 60, 10, 20, 20, 41);
    SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    EXPECT_EQ(Pixel(picture, 2, 2), RGB(255, 0, 0));
    HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
    ASSERT_NE(icon, nullptr);
    HWND iconStatic = Child(WC_STATIC, "", SS_ICON, 100, 10, 40, 40, 42);
    SendMessage(iconStatic, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(iconStatic, STM_GETICON, 0, 0)), icon);
    // Something of the icon is drawn over the face colour.
    bool drawn = false;
    // Every second pixel of a 32 by 32 area is sampled, and both loops stop at the first one that
    // differs from the face colour.
    for (int y = 0; y < 32 && !drawn; y += 2) {
        for (int x = 0; x < 32 && !drawn; x += 2) {
            drawn = Pixel(iconStatic, x, y) != GetSysColor(COLOR_3DFACE);
        }
    }
    EXPECT_TRUE(drawn);
    // The windows showing the bitmap go first, so that neither can paint with a deleted one.
    DestroyWindow(button);
    DestroyWindow(picture);
    DeleteObject(bitmap);
    DeleteObject(red);
}

} // namespace
