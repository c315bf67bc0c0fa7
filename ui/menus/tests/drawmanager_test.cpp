// The drawing manager: pixel arithmetic, gradient bands, tiling, outlines, blur windows and the
// composed pictures of a small tip.
#include "ui/menus/drawmanager.h"
#include "ui/menus/tooltip.h"

#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Bitmap {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Bitmap(int cx, int cy, COLORREF fill) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, cx, cy);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        HBRUSH b = CreateSolidBrush(fill);
        RECT all{0, 0, cx, cy};
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    ~Bitmap() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

} // namespace

TEST(DrawManagerPixels, Arithmetic) {
    const DWORD red = 0x00FF0000;                             // DIB order: red in the third byte
    EXPECT_EQ(CPPDrawManager::PixelToGray(red), 0x004C4C4Cu); // 76 = trunc(0.299 * 255)
    EXPECT_EQ(CPPDrawManager::ColorRefToGray(RGB(255, 0, 0)), 0x004C4C4Cu);
    EXPECT_EQ(CPPDrawManager::PixelInvert(0xFF102030u), 0x00EFDFCFu);
    EXPECT_EQ(CPPDrawManager::PixelDarken(0x00808080, 1.0), 0x00808080u);
    EXPECT_EQ(CPPDrawManager::PixelDarken(0x00808080, 0.5), 0x00404040u);
    EXPECT_EQ(CPPDrawManager::PixelLighten(0x00808080, 0), 0x00808080u);
    EXPECT_EQ(CPPDrawManager::PixelLighten(0x00A01040, 1.0), 0x00FF2080u);
    EXPECT_EQ(CPPDrawManager::PixelBlend(0x00FF0000, 0.5, 0x000000FF, 0.5), 0x007F007Fu);
}

TEST(DrawManagerPixels, BoxSumsAndBlurWindow) {
    // A 3 x 4 array summed over 2 x 2 windows.
    const double in[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    double tmp[12], out[6];
    CPPDrawManager::BoxFilterSums(in, 3, 4, 2, 2, tmp, out);
    const double expected[6] = {14, 18, 22, 30, 34, 38};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(out[i], expected[i]);
    // A white mask stays at depth 1 whatever the window; a huge window is bounded.
    std::vector<BYTE> white(4 * 5 * 5, 255);
    std::vector<double> depth(25);
    CPPDrawManager::SmoothMaskImage(5, 5, white.data(), 1000000, 1000000, depth.data());
    for (double d : depth)
        EXPECT_DOUBLE_EQ(d, 1.0);
}

TEST(DrawManagerPaint, GradientsTilesAndBorders) {
    CPPDrawManager dm;
    Bitmap b(64, 8, RGB(255, 255, 255));
    RECT r{0, 0, 64, 8};
    dm.PaintGradientBands(b.dc, &r, RGB(0, 0, 0), RGB(252, 0, 0), TRUE);
    EXPECT_EQ(b.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(b.At(63, 4), RGB(248, 0, 0)); // band 63: 252 * 63 >> 6
    EXPECT_EQ(b.At(32, 4), RGB(126, 0, 0));

    // Effect 3 on an odd width of 11 splits at 5: the left half runs up to blue, the right half back;
    // on so few pixels only the bands whose span is not empty are drawn.
    Bitmap c(11, 2, RGB(255, 255, 255));
    RECT odd{0, 0, 11, 2};
    dm.FillBackground(c.dc, 3, &odd, RGB(0, 0, 0), 0, RGB(0, 0, 250));
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 250 * 12 >> 6));
    EXPECT_EQ(c.At(4, 0), RGB(0, 0, 250 * 63 >> 6));
    EXPECT_EQ(c.At(5, 0), RGB(0, 0, 250 * 54 >> 6));
    EXPECT_EQ(c.At(10, 0), RGB(0, 0, 250 * 1 >> 6));

    // Tiles of no size draw nothing and return.
    Bitmap src(4, 4, RGB(255, 0, 0));
    Bitmap dst(16, 16, RGB(255, 255, 255));
    dm.TileBlit(dst.dc, 0, 0, 16, 16, src.dc, 0, 0, 0, 4);
    dm.TileBlit(dst.dc, 0, 0, 16, 16, src.dc, 0, 0, 4, -1);
    EXPECT_EQ(dst.At(0, 0), RGB(255, 255, 255));
    dm.TileBlit(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, 4, 4);
    EXPECT_EQ(dst.At(9, 9), RGB(255, 0, 0));
    EXPECT_EQ(dst.At(10, 10), RGB(255, 255, 255));

    // Outline: light at top and left, dark at bottom and right; style 0 draws nothing.
    Bitmap o(10, 10, RGB(255, 255, 255));
    dm.PaintBorder(o.dc, 0, 0, 10, 10, RGB(255, 0, 0), RGB(0, 0, 255), 0, 1);
    EXPECT_EQ(o.At(0, 5), RGB(255, 255, 255));
    dm.PaintBorder(o.dc, 0, 0, 10, 10, RGB(255, 0, 0), RGB(0, 0, 255), 1, 1);
    EXPECT_EQ(o.At(0, 5), RGB(255, 0, 0));
    EXPECT_EQ(o.At(5, 0), RGB(255, 0, 0));
    EXPECT_EQ(o.At(9, 5), RGB(0, 0, 255));
    EXPECT_EQ(o.At(5, 9), RGB(0, 0, 255));

    // Blends: 100 % is a copy, 0 % leaves the destination.
    Bitmap blendTo(4, 4, RGB(0, 0, 0));
    dm.AlphaBitBlt(blendTo.dc, 0, 0, 4, 4, src.dc, 0, 0, 0);
    EXPECT_EQ(blendTo.At(1, 1), RGB(0, 0, 0));
    dm.AlphaBitBlt(blendTo.dc, 0, 0, 4, 4, src.dc, 0, 0, 100);
    EXPECT_EQ(blendTo.At(1, 1), RGB(255, 0, 0));

    // One-colour inverted effect with the mask: mask-coloured pixels white, the others black.
    Bitmap masked(2, 1, RGB(255, 0, 255));
    SetPixel(masked.dc, 1, 0, RGB(10, 200, 30));
    SelectObject(masked.dc, masked.old);
    HBITMAP effect =
        dm.CreateImageEffect(masked.bitmap, 2, 1, 0x8008, TRUE, RGB(255, 0, 255), RGB(255, 255, 255));
    masked.old = SelectObject(masked.dc, masked.bitmap);
    ASSERT_NE(effect, nullptr);
    Bitmap probe(2, 1, RGB(1, 2, 3));
    HDC e = CreateCompatibleDC(probe.dc);
    HGDIOBJ old = SelectObject(e, effect);
    EXPECT_EQ(GetPixel(e, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(e, 1, 0), RGB(0, 0, 0));
    SelectObject(e, old);
    DeleteDC(e);
    DeleteObject(effect);
    // Sizes past the screen are refused.
    EXPECT_EQ(dm.CreateImageEffect(masked.bitmap, 100000, 100000, 0, FALSE, 0, 0), nullptr);
}

// A small tip as a person sees it: spans, a gradient background, a border, a table and its shadow.
TEST(DrawManagerPaint, GoldenTip) {
    CWnd owner;
    owner.CreateEx(0, AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), "",
                   WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr);
    UpdateWindow(owner.m_hWnd); // on the screen before the tip saves what lies beneath it
    CPPToolTip tip;
    ASSERT_TRUE(tip.Create(&owner));
    tip.SetBkColors(RGB(255, 255, 255), RGB(255, 240, 200), RGB(250, 210, 120));
    tip.SetBkEffect(2);
    tip.SetBorder(RGB(90, 60, 20), 1, 1);
    POINT at{30, 150};
    tip.ShowTipAt(&at,
                  "<h2>Camera 3</h2><span class=cpp-comment>front gate</span> <b>online</b><br>"
                  "<table border=1 bordercolor=gray cellpadding=2><tr><td bgcolor=lightyellow>Stream</td>"
                  "<td><font color=green>main</font></td></tr><tr><td bgeffect=hgradient bgcolor=white "
                  "bgendcolor=skyblue colspan=2>recording</td></tr></table>");
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&m);
    UpdateWindow(tip.m_hWnd);
    RECT wr;
    GetWindowRect(tip.m_hWnd, &wr);
    Bitmap shot(wr.right - wr.left + 8, wr.bottom - wr.top + 8, RGB(0, 0, 0));
    HDC screen = GetDC(nullptr);
    BitBlt(shot.dc, 0, 0, wr.right - wr.left + 8, wr.bottom - wr.top + 8, screen, wr.left - 4, wr.top - 4,
           SRCCOPY);
    ReleaseDC(nullptr, screen);
    SelectObject(shot.dc, shot.old);
    ExpectGolden(shot.bitmap, "tip");
    shot.old = SelectObject(shot.dc, shot.bitmap);
    tip.DestroyWindow();
    owner.DestroyWindow();
}
