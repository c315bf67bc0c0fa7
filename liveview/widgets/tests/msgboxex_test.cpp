// The skinned message box: the standard results of every style family, its width rule, and the
// keys that end it (Enter follows the focus, Escape cancels) in a real modal loop.
#include "liveview/widgets/msgboxex.h"

#include <gtest/gtest.h>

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
        char buffer[256] = {};
        GetDlgItemText(box, IDC_MSGBOX_TEXT, buffer, sizeof buffer);
        shown->text = buffer;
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
