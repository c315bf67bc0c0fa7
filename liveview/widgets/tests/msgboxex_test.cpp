// The skinned message box: the standard results of every style family, its width rule, and the
// keys that end it (Enter follows the focus, Escape cancels) in a real modal loop.
#include "liveview/widgets/msgboxex.h"

#include "platform/gui/picture.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

void Key(UINT vk) {
    gui::InjectKey(vk, true);
    gui::InjectKey(vk, false);
}

// Runs the steps one per tick of a thread timer while the box's modal loop runs.
std::vector<std::function<void()>> g_steps;
void CALLBACK Step(HWND, UINT, UINT_PTR id, DWORD) {
    if (g_steps.empty()) {
        KillTimer(nullptr, id);
        return;
    }
    auto step = g_steps.front();
    g_steps.erase(g_steps.begin());
    step();
}

struct Shown {
    CRect window;
    CRect textRect;                     // the text control, in the box's window picture
    CRect buttons;                      // the buttons shown, in the box's window picture
    gui::Picture picture;               // the box as drawn
    std::string pictureName = "msgbox"; // kept in the test's temporary folder
    BOOL okVisible = FALSE;
    BOOL cancelVisible = FALSE;
    CString text;
};

int RunBox(const char* text, UINT style, std::vector<std::function<void()>> keys, Shown* shown = nullptr) {
    g_steps.clear();
    g_steps.push_back([shown] {
        HWND box = GetActiveWindow();
        if (!shown || !box)
            return;
        GetWindowRect(box, &shown->window);
        shown->okVisible = IsWindowVisible(GetDlgItem(box, IDOK));
        shown->cancelVisible = IsWindowVisible(GetDlgItem(box, IDCANCEL));
        char buffer[4096] = {};
        GetDlgItemText(box, IDC_MSGBOX_TEXT, buffer, sizeof buffer);
        shown->text = buffer;
        const auto inBox = [&](HWND child) {
            CRect r;
            GetWindowRect(child, &r);
            r.OffsetRect(-shown->window.left, -shown->window.top);
            return r;
        };
        shown->textRect = inBox(GetDlgItem(box, IDC_MSGBOX_TEXT));
        shown->buttons = inBox(GetDlgItem(box, IDOK));
        RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const std::string path = ::testing::TempDir() + shown->pictureName + ".png";
        if (gui::SaveWindowPng(box, path.c_str()))
            gui::LoadPicture(path.c_str(), &shown->picture);
    });
    for (auto& k : keys)
        g_steps.push_back(k);
    SetTimer(nullptr, 0, 20, Step);
    return SkinnedMessageBox(text, style);
}

TEST(MsgBoxEx, StandardResultsPerStyleFamily) {
    struct {
        UINT style;
        INT_PTR ended;
        int result;
        BOOL oneButton;
    } cases[] = {
        {0x80031, IDOK, IDOK, FALSE},    {0x80031, IDCANCEL, IDCANCEL, FALSE},
        {0x80001, IDOK, IDOK, FALSE},    {0x80021, IDCANCEL, IDCANCEL, FALSE},
        {0x80044, IDOK, IDYES, FALSE},   {0x80034, IDCANCEL, IDNO, FALSE},
        {0x80040, IDOK, IDOK, TRUE},     {0x80040, IDCANCEL, IDOK, TRUE},
        {0x80030, IDCANCEL, IDOK, TRUE}, {0x81030, IDCANCEL, IDOK, TRUE},
        {0x80000, IDCANCEL, IDOK, TRUE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MsgBoxExResult(c.style, c.ended), c.result) << std::hex << c.style;
        EXPECT_EQ(MsgBoxExOneButton(c.style), c.oneButton) << std::hex << c.style;
    }
}

TEST(MsgBoxEx, IconByStyleBitsInOrder) {
    struct {
        UINT style;
        UINT icon;
    } cases[] = {{0x80040, 686}, {0x80044, 686}, {0x80030, 687}, {0x80021, 687},
                 {0x80010, 688}, {0x80000, 685}, {0x80070, 686}, {0x81030, 687}};
    for (const auto& c : cases)
        EXPECT_EQ(MsgBoxExIcon(c.style), c.icon) << std::hex << c.style;
}

TEST(MsgBoxEx, WidthFollowsTheTextWithAMinimum) {
    EXPECT_EQ(MsgBoxExWidth(20, 32, 60, TRUE), 150);  // one button + 90
    EXPECT_EQ(MsgBoxExWidth(20, 32, 60, FALSE), 180); // two buttons + 60
    EXPECT_EQ(MsgBoxExWidth(400, 32, 60, TRUE), 492); // text + icon + 60
    EXPECT_EQ(MsgBoxExWidth(400, 32, 60, FALSE), 492);
}

TEST(MsgBoxEx, EnterFollowsTheFocusAndEscapeCancels) {
    struct {
        UINT style;
        std::vector<UINT> keys;
        int result;
    } cases[] = {
        {0x80031, {VK_RETURN}, IDOK},             // OK has the focus at first
        {0x80031, {VK_TAB, VK_RETURN}, IDCANCEL}, // Enter on Cancel cancels
        {0x80044, {VK_RETURN}, IDYES},
        {0x80034, {VK_ESCAPE}, IDNO},
        {0x80040, {VK_ESCAPE}, IDOK}, // a single-button box answers 1 whatever ends it
    };
    for (const auto& c : cases) {
        std::vector<std::function<void()>> steps;
        for (UINT vk : c.keys)
            steps.push_back([vk] { Key(vk); });
        EXPECT_EQ(RunBox("Delete the group?", c.style, steps), c.result) << std::hex << c.style;
    }
}

// The bands of picture rows within `area` that hold text: pixels much darker than the grey ground.
int TextBands(const gui::Picture& picture, const CRect& area) {
    int bands = 0;
    bool inBand = false;
    for (int y = std::max<LONG>(0, area.top); y < std::min<LONG>(picture.height, area.bottom); ++y) {
        bool ink = false;
        for (int x = std::max<LONG>(0, area.left); x < std::min<LONG>(picture.width, area.right) && !ink;
             ++x) {
            const uint32_t p = picture.Row(y)[x];
            ink = ((p >> 16) & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x70;
        }
        bands += ink && !inBand;
        inBand = ink;
    }
    return bands;
}

// A text of several lines (the import's list of what it could not restore, a delete question naming
// its channels) is drawn whole: the box grows to its lines, the buttons below the last, in both
// languages; a list longer than the screen keeps the box on the screen.
TEST(MsgBoxEx, DrawsEveryLineOfItsText) {
    const std::vector<std::string> chinese = {"配置参数未能全部导入，以下内容未恢复：", "报警参数",
                                              "录像计划", "云台参数"};
    const std::vector<std::string> english = {"Not every setting was imported; these were not restored:",
                                              "Alarm settings", "Record schedules", "PTZ settings"};
    const auto joined = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += (text.empty() ? "" : "\n") + line;
        return win32::Utf8ToGbk(text);
    };
    HMODULE library = LoadLibrary("Tavo-2000ENU.DLL");
    ASSERT_NE(library, nullptr);
    for (HMODULE language : {HMODULE(nullptr), library}) {
        const std::vector<std::string>& lines = language ? english : chinese;
        AfxSetResourceHandle(language);
        Shown one, four;
        one.pictureName = language ? "msgbox_one_line_enu" : "msgbox_one_line";
        four.pictureName = language ? "msgbox_four_lines_enu" : "msgbox_four_lines";
        RunBox(win32::Utf8ToGbk(lines[0]).c_str(), 0x80040, {[] { Key(VK_RETURN); }}, &one);
        RunBox(joined(lines).c_str(), 0x80031, {[] { Key(VK_RETURN); }}, &four);
        EXPECT_GT(four.picture.width, 0);
        EXPECT_EQ(TextBands(one.picture, one.textRect), 1);
        EXPECT_EQ(TextBands(four.picture, four.textRect), 4) << ::testing::TempDir() << four.pictureName;
        EXPECT_GT(four.window.Height(), one.window.Height());
        EXPECT_GE(four.buttons.top, four.textRect.bottom);
        EXPECT_LE(four.textRect.bottom, four.window.Height());
    }
    AfxSetResourceHandle(nullptr);
    FreeLibrary(library);

    std::string list = "Not restored:";
    for (int i = 0; i < 200; ++i)
        list += "\nitem " + std::to_string(i);
    Shown tall;
    tall.pictureName = "msgbox_tall";
    RunBox(list.c_str(), 0x80040, {[] { Key(VK_RETURN); }}, &tall);
    const CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // Cut at a whole line: the text's last row holds no ink of a line cut in two.
    const CRect lastRow(tall.textRect.left, tall.textRect.bottom - 1, tall.textRect.right,
                        tall.textRect.bottom);
    EXPECT_GT(TextBands(tall.picture, tall.textRect), 20);
    EXPECT_EQ(TextBands(tall.picture, lastRow), 0);
    EXPECT_TRUE(tall.window.top >= 0 && tall.window.bottom <= screen.bottom)
        << tall.window.top << " " << tall.window.bottom;
    EXPECT_LE(tall.buttons.bottom, tall.window.Height());
}

TEST(MsgBoxEx, TextHeightIsWholeLinesWithinTheMaximum) {
    struct {
        int text, line, max, height;
    } cases[] = {
        {5, 13, 100, 13}, {13, 13, 100, 13}, {52, 13, 100, 52}, {260, 13, 100, 91}, {260, 13, 5, 13}};
    for (const auto& c : cases)
        EXPECT_EQ(MsgBoxExTextHeight(c.text, c.line, c.max), c.height) << c.text << " " << c.max;
}

TEST(MsgBoxEx, SizesItselfToTheTextOnOneLine) {
    Shown shortBox, longBox, twoButtons;
    RunBox("OK?", 0x80040, {[] { Key(VK_RETURN); }}, &shortBox);
    const CString longText = "A message that is far longer than the buttons of the box need in width";
    RunBox(longText, 0x80040, {[] { Key(VK_RETURN); }}, &longBox);
    RunBox("OK?", 0x80031, {[] { Key(VK_RETURN); }}, &twoButtons);
    EXPECT_EQ(shortBox.window.Height(), CDlgMsgBoxEx::kHeight);
    EXPECT_EQ(longBox.window.Height(), CDlgMsgBoxEx::kHeight);
    EXPECT_GT(longBox.window.Width(), shortBox.window.Width());
    EXPECT_GT(twoButtons.window.Width(), shortBox.window.Width());
    EXPECT_TRUE(shortBox.okVisible);
    EXPECT_FALSE(shortBox.cancelVisible);
    EXPECT_TRUE(twoButtons.okVisible && twoButtons.cancelVisible);
    EXPECT_EQ(longBox.text, longText);
    // Centred on the screen.
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    EXPECT_NEAR(longBox.window.left + longBox.window.Width() / 2, screen / 2, 1);
}

} // namespace
