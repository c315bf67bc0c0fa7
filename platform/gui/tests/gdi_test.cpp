/*
 * Draws with GDI calls into memory canvases and real windows, then reads single pixels back and
 * compares them with values worked out by hand. Colours are chosen so that a wrong operation, clip
 * or edge gives a different pixel. Objects are selected into a DC, used, selected out again and
 * then deleted, and that order matters throughout. The window and video tests build small trees of
 * plain windows in which creation order sets what lies on top, and read the result mostly through
 * the top window's DC. Text tests compare measured extents and the bounds or amount of ink, since
 * exact glyph pixels depend on the font.
 */
#include "platform/gui/gdi.h"
#include "platform/win32/win32.h"

#include "canvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs each operation on one set of three colours and compares the result with the same bitwise
// formula in C++. The channels differ enough to tell the operations apart: for green, s & d is
// 0x66 & 0x3C = 0x24, s | d is 0x7E and s & ~d is 0x66 & 0xC3 = 0x42.
TEST(Gdi, RasterOperationsCombinePatternSourceAndDestination) {
    const COLORREF d = RGB(0xF0, 0x3C, 0x55);
    const COLORREF s = RGB(0x0F, 0x66, 0xAA);
    const COLORREF p = RGB(0x33, 0xCC, 0x81);
    // The mask drops the top byte that ~ sets; pixels read back have zero there, so an unmasked
    // value would not compare equal.
    auto inv = [](COLORREF c) { return ~c & 0xFFFFFFu; };
    struct Case {
        DWORD rop;
        COLORREF expected;
        const char* name;
    } cases[] = {
        {SRCCOPY, s, "SRCCOPY"},
        {SRCAND, s & d, "SRCAND"},
        {SRCPAINT, s | d, "SRCPAINT"},
        {SRCINVERT, s ^ d, "SRCINVERT"},
        {SRCERASE, s & inv(d), "SRCERASE"},
        {NOTSRCCOPY, inv(s), "NOTSRCCOPY"},
        {MERGEPAINT, inv(s) | d, "MERGEPAINT"},
        {PATCOPY, p, "PATCOPY"},
        {PATINVERT, p ^ d, "PATINVERT"},
        {DSTINVERT, inv(d), "DSTINVERT"},
        {BLACKNESS, 0, "BLACKNESS"},
        {WHITENESS, 0xFFFFFF, "WHITENESS"},
        {MERGECOPY, p & s, "MERGECOPY"},
    };
    // The source is only read, so one canvas serves all cases. The destination is made anew for
    // each case because many of the results depend on what was there before.
    Canvas source(4, 4, s);
    for (const Case& c : cases) {
        Canvas dest(4, 4, d);
        HBRUSH brush = CreateSolidBrush(p);
        HGDIOBJ old = SelectObject(dest.dc, brush);
        // The 2 x 2 block at (1, 1) covers rows and columns 1 and 2, which leaves a frame one
        // pixel wide where (0, 0) and (3, 3) must keep the old colour.
        ASSERT_TRUE(BitBlt(dest.dc, 1, 1, 2, 2, source.dc, 0, 0, c.rop)) << c.name;
        EXPECT_EQ(dest.At(1, 1), c.expected) << c.name;
        EXPECT_EQ(dest.At(2, 2), c.expected) << c.name;
        EXPECT_EQ(dest.At(0, 0), d) << c.name << " touched outside the rectangle";
        EXPECT_EQ(dest.At(3, 3), d) << c.name << " touched outside the rectangle";
        // A brush must not be deleted while a DC still has it selected, so the old one goes back
        // first.
        SelectObject(dest.dc, old);
        DeleteObject(brush);
    }
}

// Masked drawing in the classic way: screen = (screen & mask) | picture. Where the key was, the
// mask is white and the picture black, so the background survives: (bg & white) | 0 = bg.
// Elsewhere the mask is black: (bg & 0) | red = red.
TEST(Gdi, MonochromeMaskDrawsAroundAKeyColour) {
    const COLORREF key = RGB(255, 0, 255);
    const COLORREF red = RGB(200, 10, 10);
    const COLORREF background = RGB(10, 90, 200);
    // The picture: red with a magenta (transparent) left half.
    Canvas picture(4, 2, red);
    // Right and bottom are exclusive, so this covers columns 0 and 1 of both rows.
    RECT left{0, 0, 2, 2};
    HBRUSH keyBrush = CreateSolidBrush(key);
    FillRect(picture.dc, &left, keyBrush);
    // FillRect takes the brush as an argument and does not leave it selected, so it can go at
    // once.
    DeleteObject(keyBrush);
    // Colour to mono: the source's background colour becomes white, everything else black.
    Canvas mask(4, 2, RGB(0, 0, 0), 1);
    // The conversion uses the background colour the source DC has at the moment of the blit, so
    // the key must be set before it.
    SetBkColor(picture.dc, key);
    BitBlt(mask.dc, 0, 0, 4, 2, picture.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(mask.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mask.At(3, 1), RGB(0, 0, 0));
    // Blacken the key in the picture: mono to colour maps 1 to the background colour (black here).
    SetBkColor(picture.dc, RGB(0, 0, 0));
    // Mono to colour takes its two colours from the destination DC. Zero bits become the text
    // colour, here white, and red & white leaves red as it was; with black text the whole picture
    // would go black.
    SetTextColor(picture.dc, RGB(255, 255, 255));
    BitBlt(picture.dc, 0, 0, 4, 2, mask.dc, 0, 0, SRCAND);
    EXPECT_EQ(picture.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(picture.At(3, 0), red);
    // On the screen: AND with the mask keeps the background where the key was, then OR paints.
    Canvas screen(4, 2, background);
    SetBkColor(screen.dc, RGB(255, 255, 255));
    SetTextColor(screen.dc, RGB(0, 0, 0));
    BitBlt(screen.dc, 0, 0, 4, 2, mask.dc, 0, 0, SRCAND);
    // The OR has to come after the AND. The other way round, the black half of the mask would wipe
    // out the red just painted.
    BitBlt(screen.dc, 0, 0, 4, 2, picture.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(screen.At(0, 1), background);
    EXPECT_EQ(screen.At(1, 0), background);
    EXPECT_EQ(screen.At(2, 0), red);
    EXPECT_EQ(screen.At(3, 1), red);
}

// The 2 x 1 sprite is doubled both ways. Source column 0, the key, falls on columns 0 and 1, which
// keep their grey; source column 1 fills columns 2 and 3 in both rows.
TEST(Gdi, TransparentBltSkipsTheKeyAndStretches) {
    const COLORREF key = RGB(255, 0, 255);
    Canvas sprite(2, 1, key);
    SetPixel(sprite.dc, 1, 0, RGB(1, 2, 3));
    Canvas dest(4, 2, RGB(9, 9, 9));
    ASSERT_TRUE(TransparentBlt(dest.dc, 0, 0, 4, 2, sprite.dc, 0, 0, 2, 1, key));
    EXPECT_EQ(dest.At(0, 0), RGB(9, 9, 9));
    EXPECT_EQ(dest.At(1, 1), RGB(9, 9, 9));
    EXPECT_EQ(dest.At(2, 0), RGB(1, 2, 3));
    EXPECT_EQ(dest.At(3, 1), RGB(1, 2, 3));
}

TEST(Gdi, AlphaBlendWithConstantAndPerPixelAlpha) {
    Canvas source(1, 1, RGB(255, 255, 255));
    Canvas dest(1, 1, RGB(0, 0, 0));
    // With the last field 0 the source's own alpha is ignored and the constant 128 alone weighs
    // the two colours.
    ASSERT_TRUE(
        AlphaBlend(dest.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}));
    EXPECT_EQ(dest.At(0, 0), RGB(128, 128, 128)); // 255*128/255

    // A premultiplied 32-bit DIB pixel: colour 0x80, alpha 0x80, over 0x40 gives 128 + 64*(1-128/255) = 160.
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    // The section gives direct access to the pixel memory. That is needed here because a COLORREF
    // has no alpha, so SetPixel could not write the fourth byte.
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bits, nullptr);
    *static_cast<uint32_t*>(bits) = 0x80808080u;
    HDC dibDC = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dibDC, dib);
    Canvas grey(1, 1, RGB(0x40, 0x40, 0x40));
    // A constant of 255 leaves the pixel's alpha unscaled. The colour is already multiplied by its
    // alpha and is added as it stands; multiplying it again would give about 64 + 32 = 96 instead
    // of 160.
    ASSERT_TRUE(
        AlphaBlend(grey.dc, 0, 0, 1, 1, dibDC, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    EXPECT_EQ(grey.At(0, 0), RGB(160, 160, 160));
    SelectObject(dibDC, old);
    DeleteDC(dibDC);
    DeleteObject(dib);
}

TEST(Gdi, ShapesFollowTheExclusiveRightAndBottomEdges) {
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF black = RGB(0, 0, 0);
    const COLORREF blue = RGB(0, 0, 255);
    Canvas c(8, 8, white);
    HBRUSH brush = CreateSolidBrush(blue);
    HGDIOBJ oldBrush = SelectObject(c.dc, brush);
    HGDIOBJ oldPen = SelectObject(c.dc, GetStockObject(BLACK_PEN));
    // Covers columns 1 to 4 and rows 1 to 3. The pen draws the border inside those bounds, so (4,
    // 3) is the last black corner while (5, 3) and (4, 4) are already outside.
    Rectangle(c.dc, 1, 1, 5, 4);
    EXPECT_EQ(c.At(1, 1), black);
    EXPECT_EQ(c.At(4, 3), black);
    EXPECT_EQ(c.At(2, 2), blue);
    EXPECT_EQ(c.At(5, 3), white);
    EXPECT_EQ(c.At(4, 4), white);
    // A line leaves out its last point.
    MoveToEx(c.dc, 0, 6, nullptr);
    // LineTo also moves the current position to its end point, which is why each later line starts
    // with its own MoveToEx.
    LineTo(c.dc, 4, 6);
    EXPECT_EQ(c.At(0, 6), black);
    EXPECT_EQ(c.At(3, 6), black);
    EXPECT_EQ(c.At(4, 6), white);
    // XOR twice restores the pixels.
    SetROP2(c.dc, R2_XORPEN);
    // With a white pen on white the first pass gives 0xFFFFFF ^ 0xFFFFFF = black, and the second
    // gives black ^ white = white.
    HPEN whitePen = CreatePen(PS_SOLID, 1, white);
    SelectObject(c.dc, whitePen);
    MoveToEx(c.dc, 0, 7, nullptr);
    LineTo(c.dc, 3, 7);
    EXPECT_EQ(c.At(1, 7), black);
    MoveToEx(c.dc, 0, 7, nullptr);
    LineTo(c.dc, 3, 7);
    EXPECT_EQ(c.At(1, 7), white);
    // oldPen is the pen from before BLACK_PEN was selected. Putting it back frees whitePen for
    // deletion; the stock pen is not deleted.
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(whitePen);
    DeleteObject(brush);
}

TEST(Gdi, RegionsCombineAndClip) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    // CombineRgn writes into a region that must already exist, so an empty one is made first and
    // then reused for both results.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    // The squares share (5, 5) to (10, 10), a single rectangle, hence SIMPLEREGION.
    EXPECT_EQ(CombineRgn(out, a, b, RGN_AND), SIMPLEREGION);
    RECT box;
    GetRgnBox(out, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
    // XOR drops the shared square and leaves two L shapes, which no single rectangle can describe.
    // (1, 1) lies only in a, (14, 14) only in b, and (6, 6) in both, so it is out.
    EXPECT_EQ(CombineRgn(out, a, b, RGN_XOR), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(out, 1, 1));
    EXPECT_FALSE(PtInRegion(out, 6, 6));
    EXPECT_TRUE(PtInRegion(out, 14, 14));

    Canvas c(10, 10, RGB(0, 0, 0));
    // The DC takes a copy of the region. Excluding columns 0 to 4 therefore narrows the DC's clip
    // to columns 5 to 9 and leaves a unchanged, to be deleted later.
    SelectClipRgn(c.dc, a);
    ExcludeClipRect(c.dc, 0, 0, 5, 10);
    RECT all{0, 0, 10, 10};
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(c.At(2, 2), CLR_INVALID); // outside the clip region
    // Reading is clipped as well as drawing. Only with the clip lifted can (2, 2) be read and
    // shown to have escaped the white fill.
    SelectClipRgn(c.dc, nullptr);
    EXPECT_EQ(c.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(c.At(7, 2), RGB(255, 255, 255));
    for (HRGN r : {a, b, out}) {
        DeleteObject(r);
    }
}

TEST(Gdi, DrawTextMeasuresAlignsAndClips) {
    const COLORREF white = RGB(255, 255, 255);
    Canvas c(200, 40, white);
    // A negative height asks for the character height without internal leading; a positive one
    // would mean the height of the whole cell.
    HFONT font = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ old = SelectObject(c.dc, font);
    SetBkMode(c.dc, TRANSPARENT);
    RECT measure{0, 0, 0, 0};
    // DT_CALCRECT draws nothing: it grows the rectangle to fit the text and returns the height. As
    // the rectangle starts at 0, its bottom must equal that height, and for one line also
    // tmHeight.
    const int height = DrawText(c.dc, "Hello", -1, &measure, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(measure.right, 20);
    EXPECT_EQ(measure.bottom, height);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    EXPECT_EQ(height, tm.tmHeight);

    // A long text in a narrow box is clipped to the box.
    RECT box{10, 5, 60, 30};
    DrawText(c.dc, "A rather long caption that does not fit", -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS);
    RECT ink = c.Ink(white, 200, 40);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 60);
    // Without this lower bound, a text that was cut almost to nothing would pass the two checks
    // above.
    EXPECT_GT(ink.right, 30);

    // Centred text sits in the middle.
    Canvas centred(200, 40, white);
    SelectObject(centred.dc, font);
    SetBkMode(centred.dc, TRANSPARENT);
    RECT whole{0, 0, 200, 40};
    DrawText(centred.dc, "Mid", -1, &whole, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    RECT mid = centred.Ink(white, 200, 40);
    // The middles are 200 / 2 = 100 and 40 / 2 = 20. The tolerance is there because the text cell
    // is centred, not its ink; vertically it is larger, as \"Mid\" leaves the space for descenders
    // empty.
    EXPECT_NEAR((mid.left + mid.right) / 2, 100, 4);
    EXPECT_NEAR((mid.top + mid.bottom) / 2, 20, 5);
    // The font is selected in two DCs and both must let go of it before it is deleted. No earlier
    // font was kept for this canvas, so a stock one takes its place.
    SelectObject(centred.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(Gdi, ChineseTextRendersRealGlyphs) {
    // Two different characters in the CJK font look different; missing glyphs would be equal boxes.
    HFONT font = CreateFont(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xcb\xce\xcc\xe5");
    // Draws one character on a fresh canvas and returns its 32 x 32 pixels row by row, so that two
    // characters can be compared as plain vectors.
    auto render = [&](const char* gbk) {
        Canvas c(32, 32, RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(c.dc, font);
        // The length counts bytes, and one GBK character takes two.
        TextOut(c.dc, 2, 2, gbk, 2);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                pixels.push_back(c.At(x, y));
            }
        }
        SelectObject(c.dc, old);
        return pixels;
    };
    const auto zhong = render("\xd6\xd0"); // 中
    const auto wen = render("\xce\xc4");   // 文
    const auto ink = [](const std::vector<COLORREF>& p) {
        return std::count_if(p.begin(), p.end(), [](COLORREF c) { return c != RGB(255, 255, 255); });
    };
    // The ink counts rule out blank output, and the inequality rules out one fallback box for both
    // characters. Neither check would be enough alone.
    EXPECT_GT(ink(zhong), 20);
    EXPECT_GT(ink(wen), 20);
    EXPECT_NE(zhong, wen);
    SIZE size;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    // Four bytes are two characters. At a height of 24 they should take about 48 pixels, and the
    // limit of 40 leaves room for the font's own metrics.
    GetTextExtentPoint32(dc, "\xd6\xd0\xce\xc4", 4, &size);
    EXPECT_GE(size.cx, 40); // two full-width characters
    // The font is still selected here, so the DC has to go before the font does.
    DeleteDC(dc);
    DeleteObject(font);
}

TEST(Gdi, MarlettDrawsCaptionGlyphs) {
    // "r" in the symbol face is the close cross: a symmetric mark, unlike the letter.
    auto ink = [](const char* face, const char* text) {
        HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, face);
        Canvas c(24, 24, RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(c.dc, font);
        TextOut(c.dc, 2, 2, text, 1);
        SelectObject(c.dc, old);
        DeleteObject(font);
        return c.Ink(RGB(255, 255, 255), 24, 24);
    };
    const RECT cross = ink("Marlett", "r");
    const RECT letter = ink("Arial", "r");
    // If the symbol face fell back to an ordinary one, \"r\" would come out narrow and taller than
    // wide. The cross must be wider than the letter and square to within 2 pixels.
    EXPECT_GT(cross.right - cross.left, letter.right - letter.left);
    EXPECT_NEAR(cross.right - cross.left, cross.bottom - cross.top, 2);
}

// Leaves everything to the default handling. The classes below have no background brush, so
// nothing is erased or painted behind the tests' back, and the pixels come from their own drawing.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(Gdi, WindowDcsClipChildrenSiblingsAndUpdateRegion) {
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "GdiPlain";
    RegisterClass(&wc);
    // In this window's coordinates the sibling covers 30 to 59 and the child 10 to 39 both ways,
    // so they overlap from 30 to 39. WS_CLIPCHILDREN cuts both out of the parent's DC.
    HWND top = CreateWindowEx(0, "GdiPlain", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100,
                              nullptr, nullptr, nullptr, nullptr);
    HWND sibling = CreateWindowEx(0, "GdiPlain", "", WS_CHILD | WS_VISIBLE, 30, 30, 30, 30, top, nullptr,
                                  nullptr, nullptr);
    HWND child = CreateWindowEx(0, "GdiPlain", "", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, top, nullptr,
                                nullptr, nullptr);
    // The older sibling is on top; neither asks for WS_CLIPSIBLINGS, so in the overlap the last drawing
    // wins.
    HDC parentDC = GetDC(top);
    RECT all{0, 0, 100, 100};
    FillRect(parentDC, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HDC childDC = GetDC(child);
    // The rectangle is larger than the 30 x 30 child on purpose: the child's DC has to cut the
    // fill off at its edges.
    FillRect(childDC, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(child, childDC);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    HDC siblingDC = GetDC(sibling);
    FillRect(siblingDC, &all, grey);
    ReleaseDC(sibling, siblingDC);
    FillRect(parentDC, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); // parent clips its children
    EXPECT_EQ(GetPixel(parentDC, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(parentDC, 15, 15), CLR_INVALID); // a child's pixel is outside the parent's DC
    HDC readChild = GetDC(child);
    // Child pixels have to be read through the child's own DC. Its (25, 25) is (35, 35) in the
    // parent and thus in the overlap, while (5, 5) is only the child's.
    EXPECT_EQ(GetPixel(readChild, 5, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(readChild, 25, 25), RGB(128, 128, 128)); // the sibling above painted over it
    ReleaseDC(child, readChild);
    // A paint DC draws only inside the update region.
    RECT update{0, 0, 5, 5};
    // Empties the update region first, so that afterwards it holds just the 5 x 5 square and not
    // what showing the window may have left there.
    ValidateRect(top, nullptr);
    InvalidateRect(top, &update, FALSE);
    PAINTSTRUCT ps;
    HDC paint = BeginPaint(top, &ps);
    ASSERT_NE(paint, nullptr);
    // The fill asks for the whole window, but (7, 7) must stay white because it lies outside the
    // square.
    FillRect(paint, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(top, &ps);
    EXPECT_EQ(GetPixel(parentDC, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(parentDC, 7, 7), RGB(255, 255, 255));
    ReleaseDC(top, parentDC);
    DeleteObject(grey);
    // Destroying the parent destroys its child windows too.
    DestroyWindow(top);
}

} // namespace

namespace {

// A 16x8 white picture (Y=235 is white in video levels; U=V=128 no colour).
struct WhitePicture {
    // The colour planes are half as wide and half as high as the brightness plane, one U and one V
    // sample for each 2 x 2 block.
    std::vector<unsigned char> y = std::vector<unsigned char>(16 * 8, 235);
    std::vector<unsigned char> u = std::vector<unsigned char>(8 * 4, 128);
    std::vector<unsigned char> v = std::vector<unsigned char>(8 * 4, 128);
    gui::VideoPicture picture;
    // The picture points into the vectors of this object and owns nothing. It is valid only while
    // the object lives, and a copy of the struct would still point at the first one's planes.
    WhitePicture() {
        picture.width = 16;
        picture.height = 8;
        picture.planes[0] = y.data();
        picture.planes[1] = u.data();
        picture.planes[2] = v.data();
        picture.strides[0] = 16;
        picture.strides[1] = picture.strides[2] = 8;
    }
};

// The pane spans x 10 to 73 and y 10 to 41, the cover x 50 to 89 and y 10 to 49. So (20, 20) is
// open pane, (60, 20) is in the overlap and (5, 5) is outside both.
TEST(Video, PicturesAreScaledIntoTheVisiblePartOfAPane) {
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "VideoPlain";
    RegisterClass(&wc);
    HWND top = CreateWindowEx(0, "VideoPlain", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    // Created before the pane and therefore above it.
    HWND cover = CreateWindowEx(0, "VideoPlain", "", WS_CHILD | WS_VISIBLE, 50, 10, 40, 40, top, nullptr,
                                nullptr, nullptr);
    HWND pane = CreateWindowEx(0, "VideoPlain", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 64, 32,
                               top, nullptr, nullptr, nullptr);
    // This window has no WS_CLIPCHILDREN, so its DC can fill and read the area of its children,
    // and one DC serves for all the checks.
    HDC dc = GetDC(top);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    WhitePicture white;
    ASSERT_TRUE(gui::ShowVideoPicture(pane, white.picture));
    const COLORREF inside = GetPixel(dc, 20, 20);
    // Video white turns into (235 - 16) * 255 / 219 = 255; the limit of 250 allows for rounding in
    // the conversion and scaling.
    EXPECT_GE(GetRValue(inside), 250);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0));   // outside the pane
    EXPECT_EQ(GetPixel(dc, 60, 20), RGB(0, 0, 0)); // under the sibling above the pane
    ReleaseDC(top, dc);
    DestroyWindow(cover);
    DestroyWindow(top);
}

} // namespace

namespace {

// Video is drawn outside any paint: whatever lies above the pane stays on top of it whatever the
// clip styles say, a child bar over the pane and a window above the pane's parent alike.
TEST(Video, PicturesNeverCoverWindowsAboveThePane) {
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "VideoPlainAbove";
    RegisterClass(&wc);
    HWND top = CreateWindowEx(0, "VideoPlainAbove", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
    // A picker above the panel (created first: above it), the panel, the pane in it with its bar.
    HWND picker = CreateWindowEx(0, "VideoPlainAbove", "", WS_CHILD | WS_VISIBLE, 60, 40, 30, 30, top,
                                 nullptr, nullptr, nullptr);
    // The picker is a sibling of the panel, not of the pane. Cutting out the pane's own children
    // and siblings would miss it; the pane's ancestors have to be looked at as well.
    HWND panel = CreateWindowEx(0, "VideoPlainAbove", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, top, nullptr,
                                nullptr, nullptr);
    HWND pane = CreateWindowEx(0, "VideoPlainAbove", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, panel,
                               nullptr, nullptr, nullptr);
    // In the top window's coordinates the pane spans (10, 10) to (109, 89), the bar its first ten
    // rows, 10 to 19, and the picker (60, 40) to (89, 69). The points checked below are picked
    // from these.
    HWND bar = CreateWindowEx(0, "VideoPlainAbove", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 10, pane, nullptr,
                              nullptr, nullptr);
    HDC dc = GetDC(top);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    WhitePicture white;
    const gui::VideoPicture& picture = white.picture;
    ASSERT_TRUE(gui::ShowVideoPicture(pane, picture));
    EXPECT_GE(GetRValue(GetPixel(dc, 30, 50)), 250); // the pane's open part
    EXPECT_EQ(GetPixel(dc, 30, 15), RGB(0, 0, 0));   // under the pane's bar
    EXPECT_EQ(GetPixel(dc, 70, 50), RGB(0, 0, 0));   // under the picker above the panel
    // Hidden, the picker no longer keeps the picture out.
    ShowWindow(picker, SW_HIDE);
    // The window procedure paints nothing when the picker goes, so white at (70, 50) can come only
    // from this second call, which must look at the visible windows afresh.
    ASSERT_TRUE(gui::ShowVideoPicture(pane, picture));
    EXPECT_GE(GetRValue(GetPixel(dc, 70, 50)), 250);
    ReleaseDC(top, dc);
    DestroyWindow(bar);
    DestroyWindow(top);
}

TEST(Gdi, BitmapsCompatibleWithTheScreenAreColourBitmaps) {
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    // The bitmap takes its depth from the DC passed in. A new memory DC holds a monochrome bitmap,
    // so asking with one of those would give 1 bit per pixel.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    DeleteObject(bitmap);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

} // namespace

namespace {

// Measures a text in a 12 pixel font of the given face without drawing it. The text is in GBK and
// its length goes in as bytes.
SIZE Extent(const char* face, const char* text) {
    LOGFONT lf{};
    lf.lfHeight = -12;
    // The name field is a fixed array; snprintf cuts a longer name to fit and still ends it with a
    // zero.
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    HFONT font = CreateFontIndirect(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32(dc, text, int(std::strlen(text)), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return size;
}

} // namespace

// The Song face keeps Latin half width and fixed, Chinese and its punctuation full width, so that
// receipt columns line up; the dialog faces are the Song face; the Hei face is proportional.
TEST(Gdi, ChineseFacesKeepTheirCharacter) {
    // The literals are UTF-8 while the text calls take GBK bytes, so face names and texts are
    // converted first.
    const std::string song = win32::Utf8ToGbk("宋体");
    const std::string hei = win32::Utf8ToGbk("黑体");
    const LONG narrow = Extent(song.c_str(), "iiii").cx;
    EXPECT_EQ(narrow, Extent(song.c_str(), "WWWW").cx);
    // If a \"W\" were 6 pixels wide, one Chinese character would have to be exactly 12, and the
    // full-width comma and colon 12 as well.
    const LONG han = Extent(song.c_str(), win32::Utf8ToGbk("中").c_str()).cx;
    EXPECT_EQ(han, 2 * Extent(song.c_str(), "W").cx);
    EXPECT_EQ(Extent(song.c_str(), win32::Utf8ToGbk("，").c_str()).cx, han);
    EXPECT_EQ(Extent(song.c_str(), win32::Utf8ToGbk("：").c_str()).cx, han);
    // The sample mixes capitals, small letters, digits, blanks and a colon, so a proportional face
    // would hardly reach the same total width.
    for (const char* dialogFace : {"MS Shell Dlg", "System", ""}) {
        EXPECT_EQ(Extent(dialogFace, "Channel 12: Gate").cx, Extent(song.c_str(), "Channel 12: Gate").cx)
            << dialogFace;
    }
    EXPECT_LT(Extent(hei.c_str(), "iiii").cx, Extent(hei.c_str(), "WWWW").cx);
}

// A mnemonic keeps its underline when the text wraps, on whichever line it falls.
TEST(Gdi, MnemonicUnderlineSurvivesWordWrapping) {
    const COLORREF white = RGB(255, 255, 255);
    HFONT font = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    // Draws the text wrapped in the box with the extra format flags and counts the pixels that are
    // not white.
    auto inkOf = [&](UINT format) {
        Canvas c(120, 80, white);
        HGDIOBJ old = SelectObject(c.dc, font);
        SetBkMode(c.dc, TRANSPARENT);
        RECT box{0, 0, 120, 80};
        DrawText(c.dc, "Recording of the second &channel", -1, &box, DT_WORDBREAK | format);
        SelectObject(c.dc, old);
        int count = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 120; ++x) {
                count += c.At(x, y) != white ? 1 : 0;
            }
        }
        return count;
    };
    // DT_HIDEPREFIX still removes the ampersand but leaves out the underline, so the text is laid
    // out alike both times. The underline alone must account for the surplus of at least four
    // pixels.
    EXPECT_GT(inkOf(0), inkOf(DT_HIDEPREFIX) + 3);
    DeleteObject(font);
}

// A font made with an average width is that much narrower (or wider) than the face's own: the
// extent follows the requested width and the drawn text stays within it.
TEST(Gdi, RequestedAverageWidthScalesTextHorizontally) {
    const COLORREF white = RGB(255, 255, 255);
    const char* text = "03:33:33";
    // Returns the measured width for a requested average width and stores the bounds of the drawn
    // ink; 0 asks for the natural width of the face.
    auto measure = [&](int width, RECT* ink) {
        HFONT font = CreateFont(22, width, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        Canvas c(300, 40, white);
        HGDIOBJ old = SelectObject(c.dc, font);
        SIZE size{};
        GetTextExtentPoint32(c.dc, text, 8, &size);
        TEXTMETRIC tm{};
        GetTextMetrics(c.dc, &tm);
        SetBkMode(c.dc, TRANSPARENT);
        TextOut(c.dc, 10, 5, text, 8);
        *ink = c.Ink(white, 300, 40);
        SelectObject(c.dc, old);
        DeleteObject(font);
        // Only a requested width is really checked here; for 0 both sides are the same value.
        EXPECT_EQ(width == 0 ? tm.tmAveCharWidth : width, tm.tmAveCharWidth);
        return size.cx;
    };
    RECT natural{}, narrow{}, wide{};
    const int naturalWidth = measure(0, &natural);
    const int narrowWidth = measure(6, &narrow);
    const int wideWidth = measure(20, &wide);
    EXPECT_LT(narrowWidth, naturalWidth);
    EXPECT_GT(wideWidth, naturalWidth);
    // Eight characters at an average of 6 make 48. Digits and colons are not exactly average, so a
    // third, 16 pixels, is allowed either way.
    EXPECT_NEAR(narrowWidth, 8 * 6, 8 * 6 / 3);
    for (const auto& [ink, width] : {std::pair{narrow, narrowWidth}, std::pair{wide, wideWidth}}) {
        EXPECT_GE(ink.left, 10);
        // Text starts at x = 10 and may overrun its measured width by one pixel. The next check
        // catches glyphs left at natural size in a wide extent.
        EXPECT_LE(ink.right, 10 + width + 1);
        EXPECT_GT(ink.right - ink.left, width / 2) << "drawn at the measured scale";
    }
}

TEST(Gdi, TextJustificationWidensTheBlanksAndSpreadsTheRemainderOverTheFirst) {
    const COLORREF white = RGB(255, 255, 255);
    HFONT font = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    Canvas c(300, 40, white);
    HGDIOBJ old = SelectObject(c.dc, font);
    SIZE plain{}, wide{}, word{};
    GetTextExtentPoint32(c.dc, "one two three", 13, &plain);
    // Shares 11 extra pixels among 2 blanks: 11 / 2 = 5 each, and the remaining 1 goes to the
    // first, so 6 and 5. A text with both blanks grows by the full 11.
    ASSERT_TRUE(SetTextJustification(c.dc, 11, 2));
    GetTextExtentPoint32(c.dc, "one two three", 13, &wide);
    EXPECT_EQ(wide.cx, plain.cx + 11);
    GetTextExtentPoint32(c.dc, "one", 3, &word);
    // Drawn in two calls: the first blank takes 6, the second the remaining 5.
    SetBkMode(c.dc, TRANSPARENT);
    // Drawing \"one \" uses up the first blank, so the DC is now at the second. Without this call
    // the blank in \"two \" would be measured as the first, with 6.
    TextOut(c.dc, 0, 0, "one ", 4);
    SIZE second{};
    GetTextExtentPoint32(c.dc, "two ", 4, &second);
    // Zero extra switches justification off, which gives the plain width to compare with.
    SetTextJustification(c.dc, 0, 0);
    SIZE secondPlain{};
    GetTextExtentPoint32(c.dc, "two ", 4, &secondPlain);
    EXPECT_EQ(second.cx, secondPlain.cx + 5);
    SelectObject(c.dc, old);
    DeleteObject(font);
}
