// The rich edit control: character positions, find, background colours by range and the formats
// read back.
#include "fixture.h"
#include "platform/gui/richedit.h"

#include <cstring>

using namespace ctltest;

namespace {

// Each test gets a fresh multiline control. The helpers talk to it through messages, and Highlight
// and SelectionFormat both move its selection.
class RichEditTest : public ControlsTest {
protected:
    HWND edit = nullptr;
    void SetUp() override {
        ControlsTest::SetUp();
        edit = Child(RICHEDIT_CLASS, "", ES_MULTILINE | WS_BORDER | WS_VSCROLL, 10, 10, 300, 120, 50);
    }
    // Returns the start of the match or -1. With FR_DOWN the search runs from from to to, where -1
    // means the end of the text; without it, it runs backward, so from is the larger one. match
    // receives the start and end of what was found.
    LONG Find(const char* what, WPARAM flags, LONG from = 0, LONG to = -1, CHARRANGE* match = nullptr) {
        FINDTEXTEX f{{from, to}, what, {0, 0}};
        const LONG at = LONG(SendMessage(edit, EM_FINDTEXTEX, flags, reinterpret_cast<LPARAM>(&f)));
        if (match != nullptr) {
            *match = f.chrgText;
        }
        return at;
    }
    // Gives every case-sensitive match of the text a background colour, as the rule dialog does.
    void Highlight(const char* what, COLORREF colour) {
        // Every match starts from the control's default format, so a highlight changes the
        // background and carries nothing over from the match before.
        CHARFORMAT2 base{};
        base.cbSize = sizeof base;
        SendMessage(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&base));
        CHARRANGE match{};
        // The search goes on at the end of the last match, so matches do not overlap and the loop
        // ends. For "MMMM plain MMMM" it finds 0 to 4, then 11 to 15, then nothing from 15.
        for (LONG from = 0; Find(what, FR_DOWN | FR_MATCHCASE, from, -1, &match) >= 0; from = match.cpMax) {
            SendMessage(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&match));
            CHARFORMAT2 f = base;
            f.dwMask |= CFM_BACKCOLOR;
            // While CFE_AUTOBACKCOLOR is set the control uses the window's background and ignores
            // crBackColor, so the effect has to be cleared along with setting the mask bit.
            f.dwEffects &= ~DWORD(CFE_AUTOBACKCOLOR);
            f.crBackColor = colour;
            SendMessage(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
        }
    }
    // Selects the range and leaves it selected. Where the range mixes values, the mask bit of that
    // attribute is missing from the answer.
    CHARFORMAT2 SelectionFormat(LONG from, LONG to) {
        CHARRANGE range{from, to};
        SendMessage(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        CHARFORMAT2 f{};
        f.cbSize = sizeof f;
        SendMessage(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
        return f;
    }
};

TEST_F(RichEditTest, PositionsCountCharactersAndOneBreak) {
    // "\xd6\xd0\xce\xc4" is two Chinese characters: two positions.
    SetWindowText(edit, "alpha\r\nbeta Beta\n\xd6\xd0\xce\xc4 gamma");
    struct Case {
        const char* what;
        WPARAM flags;
        LONG from, to, expected;
    };
    // Both "\r\n" and "\n" take one position: "alpha" is 0 to 4, its break 5, "beta" 6, "Beta" 11,
    // the second break 15, the two Chinese characters 16 and 17, a space 18 and "gamma" 19.
    const Case cases[] = {
        {"beta", FR_DOWN | FR_MATCHCASE, 0, -1, 6},
        {"Beta", FR_DOWN | FR_MATCHCASE, 0, -1, 11},
        {"BETA", FR_DOWN, 7, -1, 11},               // case ignored, from behind the first
        {"gamma", FR_DOWN, 0, -1, 19},              // after the two double-byte characters
        {"\xce\xc4", FR_DOWN, 0, -1, 17},           // a Chinese character is found as one position
        {"bet", FR_DOWN | FR_WHOLEWORD, 0, -1, -1}, // not a whole word
        {"beta", 0, 20, 0, 11},                     // backward from 20
        {"gamma", FR_DOWN, 0, 20, -1},              // the range ends inside it
        {"delta", FR_DOWN, 0, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(c.what, c.flags, c.from, c.to), c.expected) << c.what << " " << c.flags;
    }
    char text[64];
    GetWindowText(edit, text, sizeof text);
    // The lone "\n" set above is read back as "\r\n".
    EXPECT_STREQ(text, "alpha\r\nbeta Beta\r\n\xd6\xd0\xce\xc4 gamma");
    char part[16];
    // Positions 17 to 21 hold one double-byte character, a space, "g" and "a": four positions but
    // 2 + 1 + 1 + 1 = 5 bytes, with the terminating null on top.
    TEXTRANGE range{{17, 21}, part};
    EXPECT_EQ(SendMessage(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)), 5); // bytes written
    EXPECT_STREQ(part, "\xce\xc4 ga"); // one double-byte character and three more
}

TEST_F(RichEditTest, MatchesGetTheirBackgroundAndTheRestKeepsTheDefault) {
    SetWindowText(edit, "MMMM plain MMMM");
    Highlight("MMMM", RGB(0xBB, 0xDE, 0xB1));
    EXPECT_EQ(Pixel(edit, 4, 3), RGB(0xBB, 0xDE, 0xB1));
    RECT client;
    GetClientRect(edit, &client);
    // The same row near the right edge keeps the window colour: the highlight ends with its text
    // and does not fill the line.
    EXPECT_EQ(Pixel(edit, client.right - 6, 3), GetSysColor(COLOR_WINDOW));

    CHARFORMAT2 inside = SelectionFormat(11, 15);
    EXPECT_TRUE(inside.dwMask & CFM_BACKCOLOR);
    EXPECT_FALSE(inside.dwEffects & CFE_AUTOBACKCOLOR);
    EXPECT_EQ(inside.crBackColor, RGB(0xBB, 0xDE, 0xB1));
    // 2 to 8 covers two highlighted letters and four plain characters, so no single background can
    // be reported.
    CHARFORMAT2 mixed = SelectionFormat(2, 8);
    EXPECT_FALSE(mixed.dwMask & CFM_BACKCOLOR);
    CHARFORMAT2 plain = SelectionFormat(5, 10);
    EXPECT_TRUE(plain.dwEffects & CFE_AUTOBACKCOLOR);

    // Setting the text again drops every highlight.
    SetWindowText(edit, "MMMM plain MMMM");
    EXPECT_TRUE(SelectionFormat(0, 4).dwEffects & CFE_AUTOBACKCOLOR);
}

TEST_F(RichEditTest, DefaultFormatSizeAndFaceAndMouseSelection) {
    CHARFORMAT2 f{};
    f.cbSize = sizeof f;
    SendMessage(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&f));
    const LONG before = f.yHeight;
    f.dwMask |= CFM_FACE | CFM_CHARSET | CFM_SIZE;
    f.szFaceName[0] = 0; // keeps the face
    f.bCharSet = DEFAULT_CHARSET;
    // yHeight is in twips, twentieths of a point, so 22 makes the text 1.1 points taller.
    f.yHeight += 22;
    ASSERT_TRUE(SendMessage(edit, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&f)));
    CHARFORMAT2 now{};
    now.cbSize = sizeof now;
    SendMessage(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&now));
    EXPECT_EQ(now.yHeight, before + 22);
    EXPECT_NE(now.szFaceName[0], 0);

    SetWindowText(edit, "select me please");
    POINT a{3, 6};
    ClientToScreen(edit, &a);
    gui::InjectMouseMove(a.x, a.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    // The drag ends far to the right of the text, and the selection stops at its last position,
    // 16, the length of the string.
    gui::InjectMouseMove(a.x + 280, a.y);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    CHARRANGE sel{};
    SendMessage(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    EXPECT_EQ(sel.cpMin, 0);
    EXPECT_EQ(sel.cpMax, 16);
}

} // namespace
