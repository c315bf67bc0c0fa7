/*
 * Builds small image files byte by byte in memory, feeds them to the icon, layered window and
 * bitmap loading calls, and checks single pixels of what comes out. The icon case goes through a
 * temporary file, and the layered case saves the desktop to one and reads it back. Bitmap cases
 * get their bytes from a resource finder that serves whatever the shared vector holds at that
 * moment. The finder, that vector and the monitor layout outlive a single case, so the cases that
 * change them put them back.
 */
#include "platform/gui/gdi.h"
#include "platform/gui/picture.h"
#include "platform/gui/user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// An ICO file holding one 4x4 24-bit image whose AND mask makes the left column transparent.
std::vector<uint8_t> SmallIco() {
    std::vector<uint8_t> ico;
    // Both writers put the low byte first, as the format requires: 40 through u32 becomes 28 00 00
    // 00 in hex.
    auto u16 = [&](uint16_t v) {
        ico.push_back(uint8_t(v));
        ico.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    };
    const uint32_t xorSize = 4 * 12; // 4 rows of 4 pixels x 3 bytes, already 4-byte aligned
    // The mask has one bit per pixel. Four pixels fit in one byte, and each row is padded to 4
    // bytes, giving 16 in all.
    const uint32_t andSize = 4 * 4;
    u16(0);
    u16(1);
    u16(1); // header: icon, one image
    ico.push_back(4);
    ico.push_back(4);
    ico.push_back(0);
    ico.push_back(0);
    u16(1);
    u16(24);
    // Size of the image data: 40 header bytes + 48 colour bytes + 16 mask bytes = 104.
    u32(40 + xorSize + andSize);
    // Offset of the image data: the 6-byte file header plus this one 16-byte entry.
    u32(22); // entry
    u32(40);
    u32(4);
    // An icon's bitmap header counts the colour rows and the mask rows together, so a 4-pixel-high
    // image says 8.
    u32(8);
    u16(1);
    u16(24);
    u32(0);
    u32(xorSize);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    for (int i = 0; i < 16; ++i) { // blue pixels (B, G, R)
        ico.push_back(255);
        ico.push_back(0);
        ico.push_back(0);
    }
    // The highest bit is the leftmost pixel. Rows are stored bottom-up, but all four are alike, so
    // their order does not matter here.
    for (int row = 0; row < 4; ++row) { // AND mask: leftmost pixel transparent
        ico.push_back(0x80);
        ico.push_back(0);
        ico.push_back(0);
        ico.push_back(0);
    }
    return ico;
}

TEST(Icons, IcoFilesDrawWithTheirTransparency) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const auto path =
        std::filesystem::temp_directory_path() / ("icon-" + std::to_string(::getpid()) + ".ico");
    const auto bytes = SmallIco();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadImage opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    HICON icon = static_cast<HICON>(LoadImage(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    // Removed before the assertion, so a failed load leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_NE(icon, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 4, 4};
    // White differs from the icon's blue, so a pixel that is still white was left alone by the
    // mask.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 255));

    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    HICON copy = CreateIconIndirect(&info);
    // Painted white again, or the pixels of the first drawing would satisfy the checks on the
    // copy.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, copy, 4, 4, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 3, 2), RGB(0, 0, 255));
    // GetIconInfo hands the caller bitmaps of its own, which have to be deleted apart from both
    // icons.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(copy);
    DestroyIcon(icon);
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(Icons, SystemIconsAndCursorsExist) {
    for (LPCSTR id : {IDI_APPLICATION, IDI_ERROR, IDI_WARNING, IDI_INFORMATION, IDI_QUESTION}) {
        EXPECT_NE(LoadIcon(nullptr, id), nullptr);
    }
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    // Asking again for a system cursor gives the same shared handle, so nothing here destroys it.
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(gui::SystemCursorId(arrow), 32512u);
    SetCursor(arrow);
    EXPECT_EQ(GetCursor(), arrow);
}

} // namespace

namespace {

LRESULT CALLBACK LayeredProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Puts back the monitors a case found, for the cases that run after it.
struct MonitorsBack {
    std::vector<SIZE> sizes;
    MonitorsBack() {
        // The lambda captures nothing, so it can serve as a plain callback; the vector reaches it
        // through the LPARAM. Returning TRUE keeps the enumeration going.
        EnumDisplayMonitors(
            nullptr, nullptr,
            [](HMONITOR, HDC, LPRECT r, LPARAM data) -> BOOL {
                reinterpret_cast<std::vector<SIZE>*>(data)->push_back(
                    SIZE{r->right - r->left, r->bottom - r->top});
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&sizes));
    }
    // A destructor also runs when a failed ASSERT leaves the case early.
    ~MonitorsBack() { gui::SetMonitors(sizes.data(), int(sizes.size())); }
};

TEST(Layered, PerPixelAlphaIsBlendedOverTheDesktop) {
    // Must come before SetDesktopSize, or it would record the 64x32 test desktop as the layout to
    // put back.
    const MonitorsBack monitors;
    gui::SetDesktopSize(64, 32);
    WNDCLASS wc{};
    wc.lpfnWndProc = LayeredProc;
    wc.lpszClassName = "LayeredTest";
    RegisterClass(&wc);
    // At 0,0 and 3x1 in size, the window's pixel x is also the desktop's pixel x in row 0.
    HWND window = CreateWindowEx(WS_EX_LAYERED, "LayeredTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 3, 1, nullptr,
                                 nullptr, nullptr, nullptr);
    // Left pixel: opaque red; middle pixel: fully transparent; right pixel: the key colour, opaque.
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    static_cast<uint32_t*>(bits)[0] = 0xFFFF0000u;
    static_cast<uint32_t*>(bits)[1] = 0x00000000u;
    static_cast<uint32_t*>(bits)[2] = 0xFFFF00FFu;
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, dib);
    POINT zero{0, 0};
    // A constant alpha of 255 leaves the alpha of each pixel as the only factor in the blend.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(window, nullptr, nullptr, nullptr, source, &zero, RGB(255, 0, 255),
                                    &blend, ULW_ALPHA | ULW_COLORKEY));
    const auto path =
        std::filesystem::temp_directory_path() / ("layered-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(gui::SaveDesktopPng(path.c_str()));
    gui::Picture desktop;
    ASSERT_TRUE(gui::LoadPicture(path.c_str(), &desktop));
    std::filesystem::remove(path);
    EXPECT_EQ(desktop.Row(0)[0] & 0xFFFFFFu, 0xFF0000u);
    const COLORREF back = GetSysColor(COLOR_DESKTOP);
    // A COLORREF keeps red in its low byte while the picture's pixels keep it in bits 16 to 23.
    // RGB(10, 20, 30), which is 0x1E140A, becomes 0x0A141E.
    const uint32_t desk = uint32_t(GetRValue(back)) << 16 | uint32_t(GetGValue(back)) << 8 | GetBValue(back);
    EXPECT_EQ(desktop.Row(0)[1] & 0xFFFFFFu, desk);
    EXPECT_EQ(desktop.Row(0)[2] & 0xFFFFFFu, desk); // the key colour is left out
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(dib);
    DestroyWindow(window);
}

} // namespace

namespace {

// A 24-bit BMP of one colour.
std::vector<uint8_t> SolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    // Rows are padded to a multiple of 4 bytes: width 3 needs 9 bytes, and (9 + 3) / 4 * 4 gives
    // 12.
    const int stride = (width * 3 + 3) / 4 * 4;
    const uint32_t imageSize = uint32_t(stride * height);
    std::vector<uint8_t> bmp;
    auto u16 = [&](uint32_t v) {
        bmp.push_back(uint8_t(v));
        bmp.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    bmp.push_back('B');
    bmp.push_back('M');
    // The pixels follow a 14-byte file header and a 40-byte info header. A 3x2 picture has 2 rows
    // of 12 bytes, so the file is 54 + 24 = 78 bytes.
    u32(54 + imageSize);
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(width));
    u32(uint32_t(height));
    u16(1);
    u16(24);
    u32(0);
    u32(imageSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < stride; ++x) {
            // Padding bytes are zero; the others cycle through blue, green and red, the order in
            // which the format stores a pixel.
            bmp.push_back(x >= width * 3 ? 0 : x % 3 == 0 ? b : x % 3 == 1 ? g : r);
        }
    }
    return bmp;
}

std::vector<uint8_t> g_resource; // what the resource finder below serves for any bitmap name

// Ignores the name and compares the type as a pointer value, since RT_BITMAP is an integer id and
// not text. The data pointer leads into g_resource itself, so changing the vector ends its
// validity.
bool ServeResource(HINSTANCE, LPCSTR, LPCSTR type, const void** data, size_t* size) {
    if (type != RT_BITMAP || g_resource.empty()) {
        return false;
    }
    *data = g_resource.data();
    *size = g_resource.size();
    return true;
}

// A bitmap can be in only one device context at a time, so callers must have deselected it before
// asking.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return colour;
}

} // namespace

TEST(LoadImage, ResourceBitmapsAreDecodedOnceAndEachLoadIsItsOwn) {
    gui::SetResourceFinder(ServeResource);
    g_resource = SolidBmp(3, 2, 200, 100, 50);
    HBITMAP a = LoadBitmap(nullptr, MAKEINTRESOURCE(7));
    HBITMAP b = LoadBitmap(nullptr, MAKEINTRESOURCE(7));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(PixelOf(a, 2, 1), RGB(200, 100, 50));
    EXPECT_EQ(PixelOf(b, 0, 0), RGB(200, 100, 50));
    // The second load copies what the first one made: the same bits, byte for byte.
    std::vector<uint8_t> bitsA(3 * 2 * 4), bitsB(bitsA.size());
    // 3 x 2 pixels at 4 bytes each make 24 bytes, and the call must report having copied all of
    // them.
    ASSERT_EQ(GetBitmapBits(a, LONG(bitsA.size()), bitsA.data()), LONG(bitsA.size()));
    ASSERT_EQ(GetBitmapBits(b, LONG(bitsB.size()), bitsB.data()), LONG(bitsB.size()));
    EXPECT_EQ(bitsA, bitsB);
    // Drawing into one loaded bitmap changes neither another nor a later load.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, a);
    SetPixel(dc, 2, 1, RGB(1, 2, 3));
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(PixelOf(a, 2, 1), RGB(1, 2, 3));
    EXPECT_EQ(PixelOf(b, 2, 1), RGB(200, 100, 50));
    HBITMAP c = LoadBitmap(nullptr, MAKEINTRESOURCE(7));
    EXPECT_EQ(PixelOf(c, 2, 1), RGB(200, 100, 50));
    // Other bytes under the same name (another module) give their own picture.
    g_resource = SolidBmp(3, 2, 10, 20, 30);
    // The name and the byte count (78) are the same as before, so only the content tells the two
    // pictures apart.
    HBITMAP d = LoadBitmap(nullptr, MAKEINTRESOURCE(7));
    EXPECT_EQ(PixelOf(d, 1, 1), RGB(10, 20, 30));
    // Bytes that are no picture give none, also when asked again.
    g_resource = {'B', 'M', 1, 2, 3};
    // The five bytes carry the BMP signature but end inside the file header.
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(7)), nullptr);
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(7)), nullptr);
    for (HBITMAP bitmap : {a, b, c, d}) {
        DeleteObject(bitmap);
    }
    // The finder is global, so it is taken out before later cases can load bitmaps through it.
    gui::SetResourceFinder(nullptr);
    g_resource.clear();
}
