/*
 * Tests the owner-drawn buttons and their colour, placement and tooltip helpers. The helpers are
 * checked with tables of numbers; the buttons are real windows on a popup parent, driven by
 * injected mouse input and judged by the pixels they draw. Input only takes effect when Pump runs
 * the messages, and UpdateWindow forces the painting before a pixel is read. Sounds go to a
 * counting device, so nothing has to be audible.
 */
#include "ui/buttonst.h"
#include "ui/tipedit.h"

#include "platform/mm/wave_device.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include <vector>

namespace {

// The shift is cut down until no channel leaves 0 to 255, which keeps the differences between the
// channels. RGB(250, 10, 10) can rise by only 5 of the 20 asked for, and RGB(10, 20, 30) by 225 of
// 255.
TEST(ButtonColours, ShiftGrayAndDarker) {
    struct Case {
        COLORREF in;
        int shade;
        COLORREF out;
    } shifts[] = {
        {RGB(250, 10, 10), 20, RGB(255, 15, 15)},    {RGB(5, 100, 100), -20, RGB(0, 95, 95)},
        {RGB(100, 100, 100), 0, RGB(100, 100, 100)}, {RGB(0, 0, 0), -255, RGB(0, 0, 0)},
        {RGB(10, 20, 30), 255, RGB(235, 245, 255)},
    };
    for (const Case& c : shifts)
        EXPECT_EQ(ShiftColor(c.in, c.shade), c.out);
    // Red alone gives 76, not the 85 of a plain average: the channels are weighted.
    EXPECT_EQ(GrayColor(RGB(255, 0, 0)), RGB(76, 76, 76));
    EXPECT_EQ(GrayColor(RGB(255, 255, 255)), RGB(255, 255, 255));
    // Three quarters of each channel, rounded down: 3 becomes 2 and 255 becomes 191.
    EXPECT_EQ(DarkerColor(RGB(200, 3, 255)), RGB(150, 2, 191));
}

// Centred means x = (100 - 20) / 2 = 40 and y = (40 - 10) / 2 = 15. Alignments 0 and 2 put the
// image at the left and right edge when there is a caption, at x = 0 and 100 - 20 = 80, and
// alignment 1 puts it at the top. Without a caption 0 and 1 both centre it.
TEST(ButtonImages, PlacementByAlignment) {
    const CSize item(100, 40), image(20, 10);
    struct Case {
        int align;
        BOOL caption;
        CPoint at;
    } cases[] = {
        {0, TRUE, {0, 15}},  {0, FALSE, {40, 15}}, {1, TRUE, {40, 0}}, {1, FALSE, {40, 15}},
        {2, TRUE, {80, 15}}, {2, FALSE, {40, 0}},  {3, TRUE, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagePosition(c.align, item, 100, image, c.caption), c.at) << c.align << c.caption;
}

// A result of 0 means success; each kind of bad argument has its own code. The colour read back
// after the refused calls is still the system's face colour.
TEST(ButtonST, SetUpOperationsRefuseBadArgumentsAndChangeNothing) {
    CButtonST button;
    EXPECT_EQ(button.SetImageAlign(4, FALSE), 4u);
    EXPECT_EQ(button.SetStateColor(6, RGB(1, 2, 3), FALSE), 3u);
    EXPECT_EQ(button.SetPushOffsetStyle(2, FALSE), 6u);
    // The shade is out of range here, while the table of ShiftColor above goes up to 255 either
    // way.
    EXPECT_EQ(button.ShiftStateColor(0, 300, FALSE), 5u);
    COLORREF colour = 0;
    EXPECT_EQ(button.GetStateColor(0, &colour), 0u);
    EXPECT_EQ(colour, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(button.SetStateColor(2, RGB(250, 10, 10), FALSE), 0u);
    EXPECT_EQ(button.ShiftStateColor(2, 20, FALSE), 0u);
    button.GetStateColor(2, &colour);
    // The same limited shift as in the first row of the ShiftColor table.
    EXPECT_EQ(colour, RGB(255, 15, 15));
    EXPECT_EQ(button.ResetStateColors(FALSE), 0u);
    button.GetStateColor(2, &colour);
    EXPECT_EQ(colour, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(button.SetBitmapIds(99999, 0, 0, 0), 0u); // nothing to load: no images, no failure
    EXPECT_EQ(button.SetDropMenu(99999, nullptr, FALSE), 1u);
    button.SetLinkTarget(std::string(400, 'x').c_str());
    // The link is cut to one less than MAX_PATH, which leaves room for the terminator.
    EXPECT_EQ(std::string(button.GetLinkTarget()).size(), 259u);
}

using tavo::test::mfc::Pump;

// Records what reaches the parent: the playback messages as they arrive in its window procedure,
// and the ordinary clicks as they are routed to command handlers. Both are passed on, so the
// normal handling still takes place.
class CParent : public CWnd {
public:
    std::vector<UINT> posted;
    std::vector<UINT> clicked;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PLAYBTN_DOWN || message == WM_PLAYBTN_UP || message == WM_PLAYBTN_CLICK)
            posted.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Notifications that the control did not keep for itself.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
        // With info set, MFC is only asking whether a handler exists; that must not count as a
        // click.
        if (code == BN_CLICKED && !info)
            clicked.push_back(id);
        return CWnd::OnCmdMsg(id, code, extra, info);
    }
};

class ButtonOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    }
    void TearDown() override { parent.DestroyWindow(); }
    // In screen coordinates, which is what the injected mouse input takes.
    CPoint Centre(CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        return r.CenterPoint();
    }
    // Moves, presses and releases before the messages are run, so the button gets a whole click in
    // one Pump.
    void Click(CPoint p) {
        gui::InjectMouseMove(p.x, p.y);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
        Pump();
    }
    CParent parent;
};

TEST_F(ButtonOnDesktop, FlatButtonHoversWithItsBitmapAndDrawsTransparently) {
    CButtonST button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 60, 40), &parent, 5));
    // The key colour is the one at the pictures' corners, which is why pixel (0, 0) shows the
    // background further down.
    ASSERT_EQ(button.SetBitmapIds(142, RGB(0x2A, 0x27, 0x25), 141, RGB(0x2A, 0x27, 0x25)), 0u);
    button.SetDrawBorder(FALSE);
    button.SetTipText("Maximise");
    // Without a border the window shrinks to exactly the picture's size.
    button.FitToImage();
    CRect r;
    button.GetClientRect(&r);
    EXPECT_EQ(r.Size(), CSize(28, 21));
    EXPECT_FALSE(button.IsHovered());
    gui::InjectMouseMove(Centre(button).x, Centre(button).y);
    Pump();
    EXPECT_TRUE(button.IsHovered());
    // The hover only invalidates; this makes the button paint before its pixels are read.
    button.UpdateWindow();
    // The face colour of the skin is transparent: the button's background shows through it.
    CClientDC dc(&button);
    EXPECT_EQ(dc.GetPixel(0, 0), GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(dc.GetPixel(2, 2), GetSysColor(COLOR_BTNFACE)); // the hover picture's own pixels
    gui::InjectMouseMove(250, 150);
    Pump();
    EXPECT_FALSE(button.IsHovered());

    button.SetFlatStyle(FALSE);
    gui::InjectMouseMove(Centre(button).x, Centre(button).y);
    Pump();
    EXPECT_FALSE(button.IsHovered()); // the standard look never hovers
    button.DestroyWindow();
}

// Buttons showing the same images by id share them: one going away leaves the other drawing whole,
// and a button asking for another transparent colour gets a mask of its own.
TEST_F(ButtonOnDesktop, ButtonsWithTheSameImagesShareThemSafely) {
    const COLORREF face = RGB(0x2A, 0x27, 0x25);
    // The asserts inside leave only the lambda, not the test.
    auto make = [&](CButtonST& b, int x, COLORREF key) {
        ASSERT_TRUE(
            b.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(x, 10, x + 50, 40), &parent, 5));
        b.SetDrawBorder(FALSE);
        ASSERT_EQ(b.SetBitmapIds(142, key, 141, key), 0u);
        b.FitToImage();
        EXPECT_EQ(b.SetBitmapIds(142, key, 141, key), 0u); // the same images again change nothing
    };
    auto first = std::make_unique<CButtonST>();
    CButtonST second, other;
    make(*first, 10, face);
    make(second, 100, face);
    make(other, 190, RGB(1, 2, 3));
    // The first button goes away while the second still draws with the same images.
    first->DestroyWindow();
    first.reset();
    Pump();
    other.Invalidate();
    other.UpdateWindow();
    // Moves the second button to its hover picture, so both of the shared pictures are used after
    // the first button is gone.
    gui::InjectMouseMove(Centre(second).x, Centre(second).y); // the hover picture
    Pump();
    second.UpdateWindow();
    CClientDC shared(&second);
    EXPECT_EQ(shared.GetPixel(0, 0), GetSysColor(COLOR_BTNFACE)); // still transparent
    EXPECT_NE(shared.GetPixel(2, 2), GetSysColor(COLOR_BTNFACE));
    CClientDC own(&other);
    // Its key RGB(1, 2, 3) does not match the corner, so the picture's own colour stays. A mask
    // shared by picture id alone would make it transparent.
    EXPECT_EQ(own.GetPixel(0, 0), face); // nothing of its picture is transparent
    second.DestroyWindow();
    other.DestroyWindow();
}

TEST_F(ButtonOnDesktop, CheckBoxStyleTogglesAndTheParentStillGetsTheClick) {
    // Check-box types become check boxes; push buttons and templates already owner-drawn stay push
    // buttons, whose look is back at rest after each click.
    const struct {
        UINT type;
        bool checkBox;
    } cases[] = {{BS_AUTOCHECKBOX, true}, {BS_CHECKBOX, true}, {BS_PUSHBUTTON, false}, {BS_OWNERDRAW, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        parent.clicked.clear();
        CButton plain;
        ASSERT_TRUE(
            plain.Create("Check", WS_CHILD | WS_VISIBLE | c.type, CRect(10, 50, 110, 80), &parent, 6));
        CButtonST button;
        // Detach gives up the handle, so plain does not destroy the window that button now owns.
        ASSERT_TRUE(button.SubclassWindow(plain.Detach()));
        // Whatever its type was, the subclassed control draws itself; the check box behaviour is
        // kept by the class and not by the window style.
        EXPECT_EQ(button.GetStyle() & 0x1F, UINT(BS_OWNERDRAW));
        Click(Centre(button));
        EXPECT_EQ(button.IsChecked(), c.checkBox);
        EXPECT_EQ(button.SendMessage(BM_GETCHECK), c.checkBox ? 1 : 0);
        Click(Centre(button) + CPoint(5, 0));
        EXPECT_FALSE(button.IsChecked());
        // For a check box any state but unchecked counts as checked; a push button ignores the
        // message.
        button.SendMessage(BM_SETCHECK, BST_INDETERMINATE);
        EXPECT_EQ(button.IsChecked(), c.checkBox);
        // One for each of the two clicks; setting the state by message notifies nobody.
        EXPECT_EQ(parent.clicked.size(), 2u);
        button.DestroyWindow();
    }
}

TEST_F(ButtonOnDesktop, PlaybackButtonPostsItsEventsInsteadOfTheClick) {
    CButtonPlayback button;
    ASSERT_TRUE(
        button.Create("Play", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 90, 80, 120), &parent, 7));
    Click(Centre(button));
    // The order matters as well: the click comes after the release.
    const std::vector<UINT> expected = {WM_PLAYBTN_DOWN, WM_PLAYBTN_UP, WM_PLAYBTN_CLICK};
    EXPECT_EQ(parent.posted, expected);
    // The parent gets the three messages in place of BN_CLICKED, not in addition to it.
    EXPECT_TRUE(parent.clicked.empty());
    button.DestroyWindow();
}

} // namespace

#include "ui/ownerdrawtab.h"

namespace {
TEST(ButtonTooltip, AboveTheCursorAndInsideTheScreen) {
    // The text size grows by 6 across and 4 down, and the bottom edge sits at the cursor: 300 - 18
    // = 282. In the second case 1000 + 66 would pass 1024, so the tip moves left to 958.
    EXPECT_EQ(TooltipAboveCursor(CPoint(100, 300), CSize(60, 14), 1024), CRect(100, 282, 166, 300));
    EXPECT_EQ(TooltipAboveCursor(CPoint(1000, 300), CSize(60, 14), 1024), CRect(958, 282, 1024, 300));
}

// A 32 by 32 icon of one colour (hot spot in the middle).
HICON SolidIcon(COLORREF colour) {
    HDC screen = ::GetDC(nullptr);
    HBITMAP bits = ::CreateCompatibleBitmap(screen, 32, 32);
    // One bit per pixel, as an icon's mask must be. It is filled with black, which makes the whole
    // icon opaque.
    HBITMAP mask = ::CreateBitmap(32, 32, 1, 1, nullptr);
    ::ReleaseDC(nullptr, screen);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, bits);
    CRect all(0, 0, 32, 32);
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &all, brush);
    ::DeleteObject(brush);
    ::SelectObject(dc, mask);
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    // In order: an icon and not a cursor, the hot spot, the mask, the colours.
    ICONINFO info{TRUE, 16, 16, mask, bits};
    // The icon gets its own copies of both bitmaps, so they are deleted here. The icon itself is
    // handed to the caller.
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(bits);
    ::DeleteObject(mask);
    return icon;
}

TEST_F(ButtonOnDesktop, IconsInOutAndGrayAndTheFitSize) {
    CButtonST button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 60, 60), &parent, 6));
    // With GrayOutIcon in place of a second icon, the button at rest shows a grey version of the
    // first one.
    ASSERT_EQ(button.SetIconHandles(SolidIcon(RGB(200, 40, 40)), CButtonST::GrayOutIcon()), 0u);
    button.SetDrawBorder(FALSE);
    button.FitToImage();
    CRect r;
    button.GetClientRect(&r);
    EXPECT_EQ(r.Size(), CSize(30, 30)); // the icon's size less 2
    button.UpdateWindow();
    CClientDC dc(&button);
    // The middle of the 30 by 30 button, well inside the icon.
    const COLORREF out = dc.GetPixel(15, 15);
    EXPECT_EQ(GetRValue(out), GetGValue(out)); // the gray out icon
    EXPECT_EQ(out, GrayColor(RGB(200, 40, 40)));
    gui::InjectMouseMove(Centre(button).x, Centre(button).y);
    Pump();
    button.UpdateWindow();
    EXPECT_EQ(dc.GetPixel(15, 15), RGB(200, 40, 40)); // hovered: the in icon
    // Bitmaps release the icons.
    ASSERT_EQ(button.SetBitmapIds(142, RGB(0x2A, 0x27, 0x25), 141, RGB(0x2A, 0x27, 0x25)), 0u);
    // The size follows the pictures now, which shows that the icons no longer count.
    button.FitToImage();
    button.GetClientRect(&r);
    EXPECT_EQ(r.Size(), CSize(28, 21));
    gui::InjectMouseMove(250, 150);
    Pump();
    button.DestroyWindow();
}

// A parent that draws the background of its transparent children, and does not paint under them.
class CBackgroundParent : public CWnd {
public:
    static constexpr COLORREF kBack = RGB(0, 160, 0);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The button passes its DC in wParam and its window in lParam. The fill covers the
        // button's own client area, and the 1 reports that the background was drawn.
        if (message == WM_TRANSPARENT_BACKGROUND) {
            RECT r;
            ::GetClientRect(reinterpret_cast<HWND>(lParam), &r);
            HBRUSH back = ::CreateSolidBrush(kBack);
            ::FillRect(reinterpret_cast<HDC>(wParam), &r, back);
            ::DeleteObject(back);
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A transparent button first shown where another window was drawn shows its parent's background, not
// what the screen held there.
TEST(TransparentButton, ShowsTheBackgroundItsParentDrawsNotWhatWasOnTheScreen) {
    CBackgroundParent parent;
    // WS_CLIPCHILDREN keeps the parent from painting beneath the button, so the colour can only
    // come from its answer to the message.
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 100,
                                nullptr, nullptr));
    CButtonST button;
    // Created without WS_VISIBLE: the button has to appear for the first time over what cover
    // drew.
    ASSERT_TRUE(button.Create("", WS_CHILD | BS_PUSHBUTTON, CRect(20, 20, 70, 50), &parent, 5));
    button.SetDrawBorder(FALSE);
    button.SetTransparentBk(FALSE);
    CWnd cover;
    ASSERT_TRUE(cover.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(20, 20, 70, 50), &parent, 6));
    Pump();
    // Leaves red pixels exactly where the button will be; a button that copied the screen would
    // show them.
    CClientDC(&cover).FillSolidRect(0, 0, 50, 30, RGB(250, 10, 10));
    cover.ShowWindow(SW_HIDE);
    button.ShowWindow(SW_SHOW);
    button.UpdateWindow();
    Pump();
    CClientDC dc(&button);
    // Two opposite corners and the middle of the 50 by 30 button.
    for (CPoint p : {CPoint(1, 1), CPoint(25, 15), CPoint(48, 28)})
        EXPECT_EQ(dc.GetPixel(p.x, p.y), CBackgroundParent::kBack) << p.x << "," << p.y;
    button.DestroyWindow();
    parent.DestroyWindow();
}

TEST_F(ButtonOnDesktop, CapturedBackgroundShowsAndSurvivesAColourChange) {
    CButtonST button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(20, 20, 70, 50), &parent, 7));
    EXPECT_EQ(button.CaptureBackground(nullptr), 5u);
    CClientDC parentDc(&parent);
    // Even a valid DC is refused until the button has been made transparent.
    EXPECT_EQ(button.CaptureBackground(&parentDc), 5u); // not transparent
    button.SetTransparentBk(FALSE);
    CDC mem;
    mem.CreateCompatibleDC(&parentDc);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&parentDc, 300, 200);
    CBitmap* old = mem.SelectObject(&picture);
    mem.FillSolidRect(0, 0, 300, 200, RGB(10, 120, 30));
    EXPECT_EQ(button.CaptureBackground(&mem), 0u);
    // The picture leaves the DC before the button paints, so the colour below comes from what the
    // button kept.
    mem.SelectObject(old);
    button.Invalidate();
    button.UpdateWindow();
    CClientDC dc(&button);
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(10, 120, 30));
    button.SendMessage(WM_SYSCOLORCHANGE);
    button.Invalidate();
    button.UpdateWindow();
    // The captured picture may have been dropped by the colour change, but the button must not
    // fall back to an opaque face.
    EXPECT_NE(dc.GetPixel(5, 5), GetSysColor(COLOR_BTNFACE)); // still transparent: the parent shows
    button.DestroyWindow();
}

// A disabled caption stands out less from the face than the live one, on the system's light face
// (embossed) and on a dark skinned face alike.
TEST_F(ButtonOnDesktop, DisabledCaptionIsFainterThanTheLiveOne) {
    struct Case {
        const char* name;
        COLORREF face, caption;
    };
    // The grey value has three equal channels, so reading one of them gives the brightness.
    const auto luma = [](COLORREF c) { return int(GetRValue(GrayColor(c))); };
    for (const Case& c : {Case{"system face", GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)},
                          Case{"dark skin", RGB(0x3A, 0x36, 0x34), RGB(0xE6, 0xE6, 0xE6)}}) {
        SCOPED_TRACE(c.name);
        CButtonST button;
        ASSERT_TRUE(button.Create("Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40),
                                  &parent, 8));
        // All three states get the same colours, so the result does not depend on hover or focus.
        for (int state :
             {CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_FOCUS})
            button.SetStateColor(state, c.face, FALSE);
        for (int state :
             {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            button.SetStateColor(state, c.caption, FALSE);
        // The strongest difference from the face over the caption's pixels.
        auto contrast = [&] {
            button.Invalidate();
            button.UpdateWindow();
            CClientDC dc(&button);
            int most = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 80; ++x)
                    most = std::max(most, std::abs(luma(dc.GetPixel(x, y)) - luma(c.face)));
            return most;
        };
        const int live = contrast();
        button.EnableWindow(FALSE);
        const int disabled = contrast();
        EXPECT_GT(disabled, 0);            // still readable
        // Less than three fifths of the live contrast: with 200 for the live caption, the disabled
        // one must stay below 120.
        EXPECT_LT(disabled * 5, live * 3); // but clearly fainter
        button.DestroyWindow();
    }
}

TEST_F(ButtonOnDesktop, TooltipModeOneSitsAboveTheCursorAtTheScreenEdge) {
    CButtonST button;
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    // Puts the parent against the right edge of the screen, so that a tip starting at the cursor
    // has only 5 pixels.
    parent.MoveWindow(screen - 100, 100, 100, 100);
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(40, 40, 98, 70), &parent, 8));
    button.SetTipText("A tip wider than the space left");
    button.SetTooltipPos(1);
    gui::InjectMouseMove(screen - 5, 150);
    // The message is built by hand and given straight to PreTranslateMessage, so the tip is placed
    // without waiting for a tooltip delay.
    MSG msg{button.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(54, 10)};
    static_cast<CWnd&>(button).PreTranslateMessage(&msg);
    CRect tip;
    button.ToolTip().GetWindowRect(&tip);
    // Pushed left until it ends at the screen's edge, while its bottom stays at the cursor's
    // height.
    EXPECT_EQ(tip.right, screen);
    EXPECT_EQ(tip.bottom, 150);
    // Shows that the tip kept its width and was not squeezed into the space left.
    EXPECT_GT(tip.Width(), 100);
    button.DestroyWindow();
}

// Counts the sounds opened on the wave output.
struct CountingSounds : mm::WaveDeviceFactory {
    // Accepts everything and plays nothing, so playing a sound succeeds without any hardware.
    struct Device : mm::WaveDevice {
        bool Open(const WAVEFORMATEX&) override { return true; }
        bool Queue(const void*, size_t) override { return true; }
        void Clear() override {}
        void Close() override {}
    };
    int opened = 0;
    std::unique_ptr<mm::WaveDevice> Make() override {
        // One device is made for each sound that starts, which makes this the number of sounds
        // played.
        ++opened;
        return std::make_unique<Device>();
    }
};

TEST_F(ButtonOnDesktop, HoverAndClickSoundsPlay) {
    // The process id keeps test runs at the same time from writing to one file.
    const std::string wav = "/tmp/buttonst_test_" + std::to_string(::GetCurrentProcessId()) + ".wav";
    {
        const std::string data(800, '\0');
        // Little-endian bytes, as the WAVE format requires, whatever the machine's own order.
        auto u32 = [](uint32_t v) {
            return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        };
        auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
        // PCM, one channel, 8000 samples a second at 16 bits, so 16000 bytes a second and 2 per
        // sample. The 800 zero bytes are 400 samples, or 50 ms of silence. The RIFF size counts
        // the 36 header bytes after it plus the data.
        std::ofstream(wav, std::ios::binary) << "RIFF" + u32(36 + 800) + "WAVEfmt " + u32(16) + u16(1) +
                                                    u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16) +
                                                    "data" + u32(800) + data;
    }
    CountingSounds sounds;
    mm::SetWaveDeviceFactory(&sounds);
    CButtonST button;
    ASSERT_TRUE(
        button.Create("Sound", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), &parent, 9));
    // The last argument chooses the event: FALSE sets the hover sound, TRUE the click sound.
    button.SetStateSound(wav.c_str(), nullptr, FALSE);
    button.SetStateSound(wav.c_str(), nullptr, TRUE);
    gui::InjectMouseMove(Centre(button).x, Centre(button).y);
    Pump();
    EXPECT_EQ(sounds.opened, 1); // the hover began
    gui::InjectMouseMove(Centre(button).x + 3, Centre(button).y);
    Pump();
    EXPECT_EQ(sounds.opened, 1); // once per entry
    Click(Centre(button));
    // Only the click sound is added: the cursor was already over the button, so no new hover
    // began.
    EXPECT_EQ(sounds.opened, 2);
    button.SetStateSound(nullptr, nullptr, TRUE); // cleared
    // Still inside the button, so neither a hover nor the cleared click sound is due.
    Click(Centre(button) + CPoint(8, 0));
    EXPECT_EQ(sounds.opened, 2);
    ::PlaySound(nullptr, nullptr, 0);
    // Must come before sounds goes out of scope, since the factory is held by pointer.
    mm::SetWaveDeviceFactory(nullptr);
    button.DestroyWindow();
    std::remove(wav.c_str());
}

// A lightening factor below 1 counts as 1, and a darkening factor is held between 0 and 1, so
// neither function can do the other's work. Channels stop at 255: 0xC0 * 1.5 = 288 gives 255,
// while 0xC0 * 0.75 = 144 is 0x90. The third row also shows that the top byte of the input is
// dropped.
TEST(TabColours, LightenAndDarkenClampTheirFactors) {
    struct Case {
        COLORREF (*fn)(COLORREF, float);
        COLORREF in;
        float factor;
        COLORREF out;
    } cases[] = {
        {LightenColor, RGB(0xC0, 0xC0, 0xC0), 1.5f, RGB(255, 255, 255)},
        {LightenColor, RGB(0x80, 0x80, 0x80), 0.5f, RGB(0x80, 0x80, 0x80)},
        {LightenColor, RGB(10, 100, 200) | 0xFF000000, 1.2f, RGB(12, 120, 240)},
        {DarkenColor, RGB(0xC0, 0xC0, 0xC0), 0.75f, RGB(0x90, 0x90, 0x90)},
        {DarkenColor, RGB(0x80, 0x80, 0x80), 1.5f, RGB(0x80, 0x80, 0x80)},
        {DarkenColor, RGB(0x80, 0x80, 0x80), -1.0f, RGB(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.in, c.factor), c.out);
}
} // namespace
