/*
 * Takes pictures through GDI+ and OLE: encoding to files and streams, loading them back, and
 * drawing images, fills and text over DCs and bitmaps. The fixture opens a GDI+ session and a
 * scratch folder around each of its tests and removes both afterwards. Pictures made in memory are
 * saved there or to a stream, loaded by the code under test, drawn on a canvas and read back pixel
 * by pixel. Expected colours come from source-over blending with alpha from 0 to 255. The last
 * test does without the fixture because it needs the time before a session is open.
 */
#include "platform/gui/gdiplus.h"
#include "platform/gui/ole.h"
#include "platform/gui/picture.h"
#include "platform/win32/win32.h"

#include "../canvas.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A memory DC over a 32-bit bitmap filled with one colour.

bool Near(COLORREF a, COLORREF b, int tolerance) {
    // The channels are compared one by one and the limit itself still passes: with 24, a red of
    // 231 matches 255 and 230 does not. JPEG loses detail, so its colours cannot be compared
    // exactly.
    return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
           std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
           std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

// Four flat quadrants: red, green / blue, white.
gui::Picture Quadrants(int width, int height) {
    gui::Picture p;
    p.width = width;
    p.height = height;
    // The cast comes before the multiplication, so the product is worked out as size_t and not as
    // int.
    p.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are 0xAARRGGBB, while a COLORREF keeps red in its lowest byte. So 0xFFFF0000
            // is opaque red here and is later compared with RGB(255, 0, 0).
            p.Row(y)[x] = x < width / 2 ? (y < height / 2 ? 0xFFFF0000u : 0xFF00FF00u)
                                        : (y < height / 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
        }
    }
    return p;
}

// Googletest builds a new fixture object for each test, so token_ and folder_ are not shared
// between tests.
class GdiplusTest : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
        // The process id keeps parallel runs apart and the test name keeps the tests of one run
        // apart.
        folder_ = std::filesystem::temp_directory_path() /
                  ("gdiplus-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // Runs after the test body, when its local GDI+ objects have been destroyed, as GDI+ wants
        // them gone before shutdown.
        Gdiplus::GdiplusShutdown(token_);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path File(const char* name) const { return folder_ / name; }

    // The encoder's class id for a MIME type, the way the mail sender looks it up.
    static bool FindEncoder(const char16_t* mime, CLSID* clsid) {
        UINT count = 0, size = 0;
        if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) {
            return false;
        }
        // The size is in bytes and covers the strings stored behind the array as well, so count *
        // sizeof would be too small.
        std::vector<BYTE> buffer(size);
        auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
        if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) {
            return false;
        }
        for (UINT i = 0; i < count; ++i) {
            // Wrapping the pointer in a view compares the characters; two plain pointers would
            // compare addresses. The class id is copied out because the codecs live in the buffer,
            // which ends with this function. Without a match the caller's value stays untouched.
            if (std::u16string_view(codecs[i].MimeType) == mime) {
                *clsid = codecs[i].Clsid;
                return true;
            }
        }
        return false;
    }

    ULONG_PTR token_ = 0;
    std::filesystem::path folder_;
};

// Seeks to the end to learn the size, then back to the start. The second seek matters to callers,
// since whoever reads the stream next begins at the current position. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
ULONGLONG StreamSize(IStream* stream) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_END, &end), S_OK);
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    return end.QuadPart;
}

TEST_F(GdiplusTest, JpegAtQuality50IntoAStreamLoadsBackAsAnOlePicture) {
    const std::filesystem::path source = File("snapshot.bmp");
    // BMP stores the pixels without loss, so the JPEG step further down is the only one that can
    // change colours.
    ASSERT_TRUE(gui::SavePicture(Quadrants(64, 48), source.string().c_str(), gui::PictureFormat::Bmp));
    Gdiplus::Bitmap bitmap(source.u16string().c_str(), FALSE);
    ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok);

    CLSID jpeg{};
    ASSERT_TRUE(FindEncoder(u"image/jpeg", &jpeg));
    auto saveAt = [&](ULONG quality, IStream** stream) {
        Gdiplus::EncoderParameters params{};
        params.Count = 1;
        params.Parameter[0].Guid = EncoderQuality;
        params.Parameter[0].Type = EncoderParameterValueTypeLong;
        params.Parameter[0].NumberOfValues = 1;
        // Value is a pointer, not the number itself. It points at the lambda's parameter, which
        // lives until Save has returned.
        params.Parameter[0].Value = &quality;
        // With no block given, the stream allocates its own, and TRUE makes it free that block on
        // the last release.
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream), S_OK);
        return bitmap.Save(*stream, &jpeg, &params);
    };
    IStream* low = nullptr;
    IStream* high = nullptr;
    ASSERT_EQ(saveAt(50, &low), Gdiplus::Ok);
    ASSERT_EQ(saveAt(100, &high), Gdiplus::Ok);
    const ULONGLONG size = StreamSize(low);
    EXPECT_LT(size, StreamSize(high)); // the quality reached the encoder
    high->Release();

    HGLOBAL memory = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(low, &memory), S_OK);
    // The block has to be exactly as long as the data, as a reader who takes the size from
    // GlobalSize would otherwise get extra bytes.
    ASSERT_EQ(GlobalSize(memory), size);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(memory));
    // FF D8 is the marker that starts every JPEG.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    GlobalUnlock(memory);

    IPicture* picture = nullptr;
    // Reading starts at the beginning because StreamSize rewound the stream.
    ASSERT_EQ(OleLoadPicture(low, LONG(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture)), S_OK);
    low->Release(); // frees the block; the picture keeps its own pixels
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);
    // Back to pixels at 96 per inch, as the picture loader converts them.
    EXPECT_EQ((hmWidth * 96 + HIMETRIC_INCH / 2) / HIMETRIC_INCH, 64);
    // Adding half an inch rounds to the nearest pixel. 64 pixels are 1693 units, and 1693 * 96 /
    // 2540 alone would be cut to 63. 48 pixels are 1270 units, and (121920 + 1270) / 2540 gives
    // 48.
    EXPECT_EQ((hmHeight * 96 + HIMETRIC_INCH / 2) / HIMETRIC_INCH, 48);

    // The source's y axis points up, so an upright picture starts at its full height and runs down
    // with a negative height. Starting at 0 with a positive height flips it: green from the lower
    // left then appears at the top left, and blue at the bottom right.
    struct Case {
        OLE_YPOS_HIMETRIC ySrc;
        OLE_YSIZE_HIMETRIC cySrc;
        COLORREF topLeft, bottomRight;
    } cases[] = {
        {hmHeight, -hmHeight, RGB(255, 0, 0), RGB(255, 255, 255)}, // upright
        {0, hmHeight, RGB(0, 255, 0), RGB(0, 0, 255)},             // upside down
    };
    for (const Case& c : cases) {
        Canvas canvas(64, 48, RGB(0, 0, 0));
        ASSERT_EQ(picture->Render(canvas.dc, 0, 0, 64, 48, 0, c.ySrc, hmWidth, c.cySrc, nullptr), S_OK);
        // The sample points lie well away from the borders at x = 32 and y = 24, where JPEG smears
        // neighbouring colours together.
        EXPECT_TRUE(Near(canvas.At(12, 10), c.topLeft, 24)) << std::hex << canvas.At(12, 10);
        EXPECT_TRUE(Near(canvas.At(52, 38), c.bottomRight, 24)) << std::hex << canvas.At(52, 38);
    }
    // Released here because the same pointer receives the next picture.
    picture->Release();

    // The same file straight from its path: the picture's bitmap has the picture's size.
    std::u16string path = source.u16string();
    ASSERT_EQ(
        OleLoadPicturePath(path.data(), nullptr, 0, 0, IID_IPicture, reinterpret_cast<void**>(&picture)),
        S_OK);
    OLE_HANDLE handle = 0;
    picture->get_Handle(&handle);
    BITMAP info{};
    // GetObject returns the number of bytes it filled in. The bitmap still belongs to the picture,
    // so it is not deleted here.
    ASSERT_EQ(GetObject(reinterpret_cast<HBITMAP>(handle), sizeof(info), &info), int(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 64);
    EXPECT_EQ(info.bmHeight, 48);
    picture->Release();
}

TEST_F(GdiplusTest, StreamOverAGlobalBlockReadsSeeksAndGrows) {
    // Exactly five bytes without a closing zero, so a read past the end cannot pass unnoticed.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(memory), "hello", 5);
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // FALSE leaves the block with the caller, which is why the test frees it itself at the end.
    ASSERT_EQ(CreateStreamOnHGlobal(memory, FALSE, &stream), S_OK);

    char text[8] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(text, 3, &read), S_OK);
    EXPECT_EQ(std::string(text, read), "hel");
    // Two bytes are left after the first read. Asking for eight still succeeds, and only the count
    // tells how many arrived.
    ASSERT_EQ(stream->Read(text, 8, &read), S_OK); // short read at the end
    EXPECT_EQ(std::string(text, read), "lo");

    LARGE_INTEGER move{};
    // One before the end of five bytes is position 4. Writing three bytes there replaces the \"o\"
    // and adds two, so the size becomes 4 + 3 = 7.
    move.QuadPart = -1;
    ULARGE_INTEGER position{};
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 4u);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("!!!", 3, &written), S_OK); // past the end: grows the block
    EXPECT_EQ(written, 3u);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 7u);
    // The position is 7 after the write, so -8 would lead to -1 and has to be refused.
    move.QuadPart = -8;
    EXPECT_NE(stream->Seek(move, STREAM_SEEK_CUR, nullptr), S_OK); // before the start

    IStream* copy = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &copy), S_OK);
    move.QuadPart = 0;
    // CopyTo starts at the current position, so the stream is rewound first. Of the 100 bytes
    // asked for only 7 exist, and the copy ends there without an error.
    stream->Seek(move, STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER all{};
    all.QuadPart = 100;
    ULARGE_INTEGER got{}, put{};
    ASSERT_EQ(stream->CopyTo(copy, all, &got, &put), S_OK);
    EXPECT_EQ(put.QuadPart, 7u);
    stream->Release();
    copy->Release();

    // Not deleted on release: the block lives on with what was written.
    ASSERT_EQ(GlobalSize(memory), 7u);
    // The block is locked again and no earlier pointer reused, since growing it may have moved the
    // bytes.
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(memory)), 7), "hell!!!");
    GlobalUnlock(memory);
    GlobalFree(memory);
}

TEST_F(GdiplusTest, TranslucentFillBlendsOverTheDcAndIntoBitmaps) {
    // Black at alpha 90 over white: 255 * (255 - 90) / 255 = 165. Red at 128 over blue: red
    // 255 * 128 / 255 = 128, blue 255 * 127 / 255 = 127.
    struct Case {
        // Gdiplus::Color takes alpha first, then red, green and blue. The last two cases are the
        // ends of the range: alpha 0 changes nothing and alpha 255 replaces the colour.
        COLORREF under;
        Gdiplus::Color fill;
        COLORREF expected;
    } cases[] = {
        {RGB(255, 255, 255), Gdiplus::Color(90, 0, 0, 0), RGB(165, 165, 165)},
        {RGB(0, 0, 255), Gdiplus::Color(128, 255, 0, 0), RGB(128, 0, 127)},
        {RGB(10, 20, 30), Gdiplus::Color(0, 255, 255, 255), RGB(10, 20, 30)},
        {RGB(10, 20, 30), Gdiplus::Color(255, 1, 2, 3), RGB(1, 2, 3)},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 10, c.under);
        Gdiplus::Graphics graphics(canvas.dc);
        Gdiplus::SolidBrush brush(c.fill);
        ASSERT_EQ(graphics.FillRectangle(&brush, 0, 0, 10, 10), Gdiplus::Ok);
        EXPECT_EQ(canvas.At(0, 0), c.expected);
        EXPECT_EQ(canvas.At(9, 9), c.expected);
        // Ten pixels from 0 end at column 9, so column 10 keeps the old colour.
        EXPECT_EQ(canvas.At(10, 5), c.under);
    }

    // The DC's clipping and origin apply; a fill reaching past the bitmap stays inside it.
    Canvas canvas(20, 10, RGB(255, 255, 255));
    // The order counts: the clip rectangle is given in logical units, so with the origin already
    // at 2 its 0 to 5 becomes columns 2 to 6. Set before the origin, it would cover columns 0 to
    // 4.
    SetViewportOrgEx(canvas.dc, 2, 0, nullptr);
    IntersectClipRect(canvas.dc, 0, 0, 5, 10);
    Gdiplus::Graphics graphics(canvas.dc);
    Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
    ASSERT_EQ(graphics.FillRectangle(&black, Gdiplus::Rect(-100, -100, 1000, 1000)), Gdiplus::Ok);
    // Origin and clip are put back before reading, otherwise the coordinates would be shifted and
    // pixels outside the clip could not be read.
    SetViewportOrgEx(canvas.dc, 0, 0, nullptr);
    SelectClipRgn(canvas.dc, nullptr);
    EXPECT_EQ(canvas.At(1, 5), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(2, 5), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(6, 5), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(7, 5), RGB(255, 255, 255));

    // Into a bitmap with alpha: source-over keeps the alpha.
    Gdiplus::Bitmap target(4, 1, PixelFormat32bppARGB);
    Gdiplus::Graphics into(&target);
    Gdiplus::SolidBrush shade(Gdiplus::Color(90, 0, 0, 0));
    Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
    Gdiplus::SolidBrush red(Gdiplus::Color(128, 255, 0, 0));
    // Black at alpha 90 over an empty pixel stays black at alpha 90, which is 0x5A000000.
    into.FillRectangle(&shade, 0, 0, 1, 1);
    into.FillRectangle(&white, 1, 0, 3, 1);
    // Must follow the white fill it is blended with: red stays 255, green and blue become 255 *
    // 127 / 255 = 127 = 0x7F, and the pixel stays opaque.
    into.FillRectangle(&red, 2, 0, 1, 1);
    Gdiplus::Color pixel;
    const Gdiplus::ARGB expected[] = {0x5A000000u, 0xFFFFFFFFu, 0xFFFF7F7Fu, 0xFFFFFFFFu};
    for (int x = 0; x < 4; ++x) {
        ASSERT_EQ(target.GetPixel(x, 0, &pixel), Gdiplus::Ok);
        EXPECT_EQ(pixel.GetValue(), expected[x]) << x;
    }

    // As a GDI bitmap over white the shaded pixel is 165 again; back through FromHBITMAP it is opaque.
    HBITMAP flat = nullptr;
    // The shaded pixel is laid over the white passed here: 255 - 90 = 165 = 0xA5 in each channel.
    ASSERT_EQ(target.GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &flat), Gdiplus::Ok);
    Gdiplus::Bitmap* copy = Gdiplus::Bitmap::FromHBITMAP(flat, nullptr);
    ASSERT_EQ(copy->GetPixel(0, 0, &pixel), Gdiplus::Ok);
    EXPECT_EQ(pixel.GetValue(), 0xFFA5A5A5u);
    ASSERT_EQ(copy->GetPixel(2, 0, &pixel), Gdiplus::Ok);
    EXPECT_EQ(pixel.GetValue(), 0xFFFF7F7Fu);
    // The GDI+ bitmap goes before the GDI bitmap it was made from.
    delete copy;
    DeleteObject(flat);
}

TEST_F(GdiplusTest, DrawImageLaysAPngWithAlphaOverTheDc) {
    // Opaque red, half-transparent green, transparent, opaque blue; two rows alike.
    gui::Picture png;
    png.width = 4;
    png.height = 2;
    png.hasAlpha = true;
    // The transparent pixel carries a colour on purpose; if its alpha were ignored, that colour
    // would show up in the result.
    png.pixels = {0xFFFF0000u, 0x8000FF00u, 0x00123456u, 0xFF0000FFu,
                  0xFFFF0000u, 0x8000FF00u, 0x00123456u, 0xFF0000FFu};
    const std::filesystem::path file = File("mark.png");
    ASSERT_TRUE(gui::SavePicture(png, file.string().c_str(), gui::PictureFormat::Png));
    Gdiplus::Image* image = Gdiplus::Image::FromFile(file.u16string().c_str());
    ASSERT_EQ(image->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(image->GetWidth(), 4u);
    EXPECT_EQ(image->GetHeight(), 2u);
    EXPECT_TRUE(Gdiplus::IsAlphaPixelFormat(image->GetPixelFormat()));

    // Natural size at (2, 3). Green at 128 over white: red and blue 255 * 127 / 255 = 127, green
    // 128 + 127 = 255.
    Canvas canvas(10, 8, RGB(255, 255, 255));
    Gdiplus::Graphics* graphics = Gdiplus::Graphics::FromHDC(canvas.dc);
    ASSERT_EQ(graphics->DrawImage(image, 2, 3), Gdiplus::Ok);
    // The six values start one column left of the image and end one column right of it, so they
    // also show that nothing is drawn beside it. The fourth is the transparent pixel, where the
    // white of the canvas remains.
    const COLORREF row[] = {RGB(255, 255, 255), RGB(255, 0, 0), RGB(127, 255, 127),
                            RGB(255, 255, 255), RGB(0, 0, 255), RGB(255, 255, 255)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(canvas.At(1 + i, 3), row[i]) << i;
        EXPECT_EQ(canvas.At(1 + i, 4), row[i]) << i;
    }
    EXPECT_EQ(canvas.At(2, 2), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(2, 5), RGB(255, 255, 255));
    delete graphics;

    // Doubled, nearest neighbour: every source pixel covers 2 x 2; one cell of the strip, unscaled;
    // a mirrored source.
    Canvas scaled(10, 8, RGB(255, 255, 255));
    Gdiplus::Graphics big(scaled.dc);
    // Set before drawing, since a smoothing mode would mix neighbouring colours and exact values
    // could not be expected.
    big.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    ASSERT_EQ(big.DrawImage(image, Gdiplus::Rect(0, 0, 8, 4)), Gdiplus::Ok);
    // With a factor of two the source column is x / 2: column 1 comes from red, 4 from the
    // transparent pixel and 7 from blue.
    EXPECT_EQ(scaled.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(scaled.At(4, 0), RGB(255, 255, 255));
    EXPECT_EQ(scaled.At(7, 3), RGB(0, 0, 255));
    // Takes the single source pixel at (3, 1), the blue one, to the last pixel of the canvas.
    ASSERT_EQ(big.DrawImage(image, 9, 7, 3, 1, 1, 1, Gdiplus::UnitPixel), Gdiplus::Ok);
    EXPECT_EQ(scaled.At(9, 7), RGB(0, 0, 255));
    // Starting at 4 with a width of -4 reads the row from right to left, so blue lands in column 0
    // and red in column 3.
    ASSERT_EQ(big.DrawImage(image, Gdiplus::Rect(0, 5, 4, 1), 4, 0, -4, 1, Gdiplus::UnitPixel), Gdiplus::Ok);
    EXPECT_EQ(scaled.At(0, 5), RGB(0, 0, 255));
    EXPECT_EQ(scaled.At(3, 5), RGB(255, 0, 0));

    // Into a 32-bit DIB section (a layered window's content) the alpha is composed as well, the
    // colours premultiplied: half green becomes 0x80008000.
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    // Four pixels of four bytes, all transparent to begin with. Over an empty background the blend
    // leaves just the premultiplied source, so the stored values can be compared exactly.
    std::memset(bits, 0, 16);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, dib);
    Gdiplus::Graphics layered(memory);
    ASSERT_EQ(layered.DrawImage(image, 0, 0), Gdiplus::Ok);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[1], 0x80008000u);
    EXPECT_EQ(pixels[2], 0u);
    EXPECT_EQ(pixels[3], 0xFF0000FFu);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(dib);
    delete image;
}

TEST_F(GdiplusTest, DrawStringBlendsTextByTheBrushAlpha) {
    // In pixel units the size becomes the character height, which a LOGFONT expresses as a
    // negative number, so 11 turns into -11.
    const Gdiplus::Font font(u"Tahoma", 11, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    ASSERT_EQ(font.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(font.GetLogFont().lfHeight, -11);
    EXPECT_EQ(font.GetLogFont().lfWeight, FW_BOLD);
    // The darkest pixel of black text: full coverage somewhere at alpha 255, about half at 128,
    // nothing at 0; no ink left of or above the origin.
    struct Case {
        // At alpha 128 a fully covered pixel is 255 * 127 / 255 = 127, inside the range of 120 to
        // 140. For opaque text up to 40 is accepted, because thin strokes may not cover any pixel
        // completely.
        BYTE alpha;
        int darkestLow, darkestHigh;
    } cases[] = {{255, 0, 40}, {128, 120, 140}, {0, 255, 255}};
    for (const Case& c : cases) {
        Canvas canvas(80, 30, RGB(255, 255, 255));
        Gdiplus::Graphics graphics(canvas.dc);
        Gdiplus::SolidBrush brush(Gdiplus::Color(c.alpha, 0, 0, 0));
        ASSERT_EQ(graphics.DrawString(u"Build20120910", -1, &font, Gdiplus::PointF(10, 8), &brush),
                  Gdiplus::Ok);
        int darkest = 255;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 80; ++x) {
                // One channel is enough for black ink on white.
                const int value = GetGValue(canvas.At(x, y));
                darkest = std::min(darkest, value);
                if (x < 10 || y < 8) {
                    EXPECT_EQ(value, 255) << x << "," << y;
                }
            }
        }
        EXPECT_GE(darkest, c.darkestLow) << int(c.alpha);
        EXPECT_LE(darkest, c.darkestHigh) << int(c.alpha);
    }
}

TEST_F(GdiplusTest, EncodersListAndSaveChecksItsArguments) {
    for (const char16_t* mime : {u"image/jpeg", u"image/bmp", u"image/png"}) {
        CLSID clsid{};
        EXPECT_TRUE(FindEncoder(mime, &clsid));
    }
    CLSID missing{};
    // FindEncoder writes only on a match, so this id keeps its initial value and serves below as
    // an encoder that does not exist.
    EXPECT_FALSE(FindEncoder(u"image/tiff", &missing));
    UINT count = 0, size = 0;
    ASSERT_EQ(Gdiplus::GetImageEncodersSize(&count, &size), Gdiplus::Ok);
    // Count and size are both one entry short of what was reported. The call must refuse them and
    // not fill in a partial list.
    std::vector<Gdiplus::ImageCodecInfo> small(count - 1);
    EXPECT_EQ(Gdiplus::GetImageEncoders(count - 1, size - sizeof(Gdiplus::ImageCodecInfo), small.data()),
              Gdiplus::InvalidParameter);

    // PNG into a file and back; an unknown encoder and an out-of-range quality fail.
    Gdiplus::Bitmap bitmap(3, 2, PixelFormat32bppARGB);
    // The colour is stored unmultiplied, so 200, 1, 2, 3 come back unchanged as 0xC8010203.
    // Premultiplied storage would round such small values away.
    bitmap.SetPixel(2, 1, Gdiplus::Color(200, 1, 2, 3));
    CLSID png{}, jpeg{};
    ASSERT_TRUE(FindEncoder(u"image/png", &png));
    ASSERT_TRUE(FindEncoder(u"image/jpeg", &jpeg));
    const std::u16string path = File("out.png").u16string();
    ASSERT_EQ(bitmap.Save(path.c_str(), &png), Gdiplus::Ok);
    Gdiplus::Bitmap again(path.c_str());
    Gdiplus::Color pixel;
    ASSERT_EQ(again.GetPixel(2, 1, &pixel), Gdiplus::Ok);
    EXPECT_EQ(pixel.GetValue(), 0xC8010203u);
    EXPECT_NE(bitmap.Save(path.c_str(), &missing), Gdiplus::Ok);
    // One above the highest quality, 100, so the check at the very edge of the range is tested.
    ULONG quality = 101;
    Gdiplus::EncoderParameters params{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality}}};
    EXPECT_EQ(bitmap.Save(path.c_str(), &jpeg, &params), Gdiplus::InvalidParameter);
}

TEST_F(GdiplusTest, FailedLoadsReportAStatusAndDrawNothing) {
    Gdiplus::Image* missing = Gdiplus::Image::FromFile(File("none.jpg").u16string().c_str());
    // A failed load still returns an object. The failure shows only in its status, and the caller
    // has to delete the object all the same.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetLastStatus(), Gdiplus::FileNotFound);
    EXPECT_EQ(missing->GetLastStatus(), Gdiplus::Ok); // reading the status clears it
    EXPECT_EQ(missing->GetWidth(), 0u);
    Canvas canvas(4, 4, RGB(1, 2, 3));
    Gdiplus::Graphics graphics(canvas.dc);
    // Drawing an image that never loaded is refused, and the canvas must keep its colour.
    EXPECT_EQ(graphics.DrawImage(missing, 0, 0, 4, 4), Gdiplus::InvalidParameter);
    EXPECT_EQ(canvas.At(0, 0), RGB(1, 2, 3));
    delete missing;

    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before it is loaded.
    std::ofstream(File("text.jpg")) << "not a picture";
    Gdiplus::Image garbage(File("text.jpg").u16string().c_str());
    EXPECT_EQ(garbage.GetLastStatus(), Gdiplus::UnknownImageFormat);

    // Starts as a pointer that is not null, to prove that a failing call resets it. With nullptr
    // the check below would pass even if the call never touched it. The picture pointer further
    // down is set up the same way.
    GpImage* flat = reinterpret_cast<GpImage*>(1);
    EXPECT_EQ(GdipLoadImageFromFile(File("none.jpg").u16string().c_str(), &flat), Gdiplus::FileNotFound);
    EXPECT_EQ(flat, nullptr);

    // Bytes that are no picture give no OLE picture.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, so the final Release frees it and there is no
    // GlobalFree.
    ASSERT_EQ(CreateStreamOnHGlobal(memory, TRUE, &stream), S_OK);
    IPicture* picture = reinterpret_cast<IPicture*>(1);
    EXPECT_EQ(OleLoadPicture(stream, 16, FALSE, IID_IPicture, reinterpret_cast<void**>(&picture)),
              CTL_E_INVALIDPICTURE);
    EXPECT_EQ(picture, nullptr);
    stream->Release();
}

// Relies on no session being open, which holds after the fixture's tests because each closes its
// own. Objects can be created without a session, but they carry the error status, and drawing with
// them changes nothing.
TEST(GdiplusSession, NothingWorksBeforeStartup) {
    Gdiplus::Bitmap bitmap(2, 2);
    EXPECT_EQ(bitmap.GetLastStatus(), Gdiplus::GdiplusNotInitialized);
    Canvas canvas(2, 2, RGB(1, 2, 3));
    Gdiplus::Graphics graphics(canvas.dc);
    EXPECT_EQ(graphics.GetLastStatus(), Gdiplus::GdiplusNotInitialized);
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, 0, 0, 0));
    EXPECT_EQ(graphics.FillRectangle(&brush, 0, 0, 2, 2), Gdiplus::GdiplusNotInitialized);
    EXPECT_EQ(canvas.At(0, 0), RGB(1, 2, 3));
    Gdiplus::GdiplusStartupInput input;
    // The unsupported version must be refused without opening a session; the second call, with
    // version 1, then succeeds with the same input and token.
    input.GdiplusVersion = 2;
    ULONG_PTR token = 0;
    EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::UnsupportedGdiplusVersion);
    input.GdiplusVersion = 1;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    // A new bitmap is made because the first one was created before startup.
    Gdiplus::Bitmap later(2, 2);
    EXPECT_EQ(later.GetLastStatus(), Gdiplus::Ok);
    Gdiplus::GdiplusShutdown(token);
}

} // namespace
