/*
 * Checks the picture encoders, decoders and GDI bridge with small images whose pixels are known in
 * advance. Quadrants builds the source image and Near compares colours, so a test can encode,
 * decode and sample a few points. The refusal tests start from a hand-built or freshly encoded
 * file and overwrite just the header fields under test, leaving the rest well formed. Pixels are
 * 0xAARRGGBB throughout.
 */
#include "platform/gui/picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A picture with four coloured quadrants and, optionally, a half-transparent corner.
gui::Picture Quadrants(int width, int height, bool alpha) {
    gui::Picture p;
    p.width = width;
    p.height = height;
    p.hasAlpha = alpha;
    // The cast comes before the multiplication, so the product is computed in size_t rather than
    // int.
    p.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t c = (x < width / 2) ? (y < height / 2 ? 0xFFFF0000u : 0xFF00FF00u)
                                         : (y < height / 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
            if (alpha && x == 0 && y == 0) {
                // Alpha drops to 0x80 while red stays at 0xFF, which premultiplied storage could
                // not hold; an exact round trip therefore also shows that colours are not scaled
                // by alpha.
                c = 0x80FF0000u;
            }
            p.Row(y)[x] = c;
        }
    }
    return p;
}

// Compares the four bytes separately, alpha included, and accepts a difference equal to the
// tolerance. The int casts let a difference go negative before abs; unsigned subtraction would
// wrap.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

TEST(Picture, EncodersAndDecodersRoundTrip) {
    struct Case {
        gui::PictureFormat format;
        bool alpha;
        // Lossless formats must match exactly. JPEG shifts colours, so it gets 40 steps per
        // channel, and it has no alpha case because the format stores none.
        int tolerance;
    } cases[] = {
        {gui::PictureFormat::Bmp, false, 0},   {gui::PictureFormat::Bmp, true, 0},
        {gui::PictureFormat::Png, false, 0},   {gui::PictureFormat::Png, true, 0},
        {gui::PictureFormat::Jpeg, false, 40},
    };
    for (const Case& c : cases) {
        const gui::Picture original = Quadrants(32, 16, c.alpha);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(gui::EncodePicture(original, c.format, 95, &bytes));
        EXPECT_EQ(gui::SniffPicture(bytes.data(), bytes.size()), c.format);
        gui::Picture decoded;
        ASSERT_TRUE(gui::DecodePicture(bytes.data(), bytes.size(), &decoded));
        ASSERT_EQ(decoded.width, 32);
        ASSERT_EQ(decoded.height, 16);
        EXPECT_EQ(decoded.hasAlpha, c.alpha);
        // In a 32x16 image each quadrant is 16x8, so the first four points, one per quadrant, stay
        // clear of the borders where JPEG smears colours together. The last point, (0,0), is the
        // half-transparent pixel when alpha is on.
        for (auto [x, y] :
             {std::pair{4, 4}, std::pair{28, 4}, std::pair{4, 12}, std::pair{28, 12}, std::pair{0, 0}}) {
            EXPECT_TRUE(Near(decoded.Row(y)[x], original.Row(y)[x], c.tolerance))
                << int(c.format) << " at " << x << "," << y << std::hex << " " << decoded.Row(y)[x];
        }
        // Every truncation is refused, never read past the end.
        for (size_t cut : {size_t(0), size_t(10), bytes.size() / 2, bytes.size() - 1}) {
            // The cut is copied into a vector of its own size, so a read past it leaves the buffer
            // instead of landing on the remaining file bytes. A cut of 0 gives an empty vector,
            // whose data() may be null.
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
            gui::Picture ignored;
            if (c.format != gui::PictureFormat::Jpeg) { // JPEG decoders pad a cut stream, as viewers do
                EXPECT_FALSE(gui::DecodePicture(part.data(), part.size(), &ignored))
                    << int(c.format) << " cut " << cut;
            } else {
                gui::DecodePicture(part.data(), part.size(), &ignored);
            }
        }
    }
}

TEST(Picture, ReadsFilesWrittenByAnotherEncoder) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const auto folder = std::filesystem::temp_directory_path() / ("pictures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const char* extension : {"bmp", "png", "gif", "jpg"}) {
        const auto file = folder / (std::string("red.") + extension);
        const std::string command =
            "ffmpeg -loglevel error -y -f lavfi -i color=c=0xFF0000:s=24x10 -frames:v 1 " + file.string() +
            " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            GTEST_SKIP() << "ffmpeg is not available to write the sample pictures";
        }
        gui::Picture p;
        ASSERT_TRUE(gui::LoadPicture(file.c_str(), &p)) << extension;
        EXPECT_EQ(p.width, 24) << extension;
        EXPECT_EQ(p.height, 10) << extension;
        // (12,5) is the middle of the 24x10 picture; the tolerance of 12 leaves room for lossy
        // colour conversion.
        EXPECT_TRUE(Near(p.Row(5)[12], 0xFFFF0000u, 12)) << extension << std::hex << " " << p.Row(5)[12];
    }
    std::filesystem::remove_all(folder);
}

// A BMP of one row with the given bit depth: a 4-entry palette and a 4-byte row of pixels.
std::vector<uint8_t> BmpWithDepth(uint16_t bits, int32_t width) {
    // File header, info header, four palette entries of 4 bytes and one padded row: 74 bytes,
    // zeroed so that fields not set below read as 0.
    std::vector<uint8_t> b(14 + 40 + 16 + 4, 0);
    // memcpy is used because offsets such as 2 are not aligned for a 32-bit store. It writes in
    // host byte order, which matches BMP only on a little-endian machine.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 14 + 40 + 16);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, 1);
    b[26] = 1;
    std::memcpy(&b[28], &bits, 2);
    put32(46, 4);
    return b;
}

TEST(Picture, BmpDepthsOtherThanTheStandardOnesAreRefused) {
    // At width 16, depth 2 needs exactly the 4 pixel bytes present and depth 0 needs none, so for
    // these two a shortage of data cannot explain the refusal.
    for (uint16_t bits : {0, 2, 3, 5, 6, 7, 12, 31, 33}) {
        SCOPED_TRACE(bits);
        const auto bytes = BmpWithDepth(bits, 16);
        gui::Picture p;
        EXPECT_FALSE(gui::DecodePicture(bytes.data(), bytes.size(), &p));
    }
    const auto bytes = BmpWithDepth(4, 8); // 8 pixels of 4 bits fill the row exactly
    gui::Picture p;
    // The control case: the same header with a standard depth decodes, so the refusals above are
    // not caused by some other field.
    EXPECT_TRUE(gui::DecodePicture(bytes.data(), bytes.size(), &p));
}

// A 2x1 GIF whose codes (clear, 0, a two-index string, end) make three indexes.
const std::vector<uint8_t> kGif2x1 = {'G',  'I',  'F',  '8',  '9',  'a',  2, 0, 1, 0,
                                      0x80, 0,    0,                      // screen 2x1, 2-colour table
                                      0x11, 0x22, 0x33, 0x44, 0x55, 0x66, // colours
                                      0x2C, 0,    0,    0,    0,    2,    0, 1, 0, 0, // frame 2x1 at 0,0
                                      2,    2,    0x84, 0x0B, 0,    0x3B};

// The codes yield three indexes for a frame of two pixels, so the third must be dropped without
// growing the picture. Both remaining pixels take the first table colour, made opaque.
TEST(Picture, GifCodesPastTheFrameAreDropped) {
    gui::Picture p;
    ASSERT_TRUE(gui::DecodePicture(kGif2x1.data(), kGif2x1.size(), &p));
    ASSERT_EQ(p.pixels.size(), 2u);
    EXPECT_EQ(p.pixels[0], 0xFF112233u);
    EXPECT_EQ(p.pixels[1], 0xFF112233u);
}

// Writes the most significant byte first, as PNG requires: 30000 (0x7530) becomes 00 00 75 30. The
// caller must leave four bytes from the given offset.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
}

// The bitwise CRC-32 that PNG uses for its chunks: it starts from all ones and is inverted at the
// end, so empty input gives 0.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) {
            // Subtracting the low bit from zero gives all ones or all zeros, so the polynomial is
            // applied only when the bit shifted out was 1.
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
    }
    return ~c;
}

TEST(Picture, SizesBeyondTheMemoryBudgetAreRefused) {
    // A few bytes may claim any size; each of these would ask for gigabytes.
    std::vector<std::vector<uint8_t>> files;
    auto gif = kGif2x1;
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF; // screen 65535 x 65535
    files.push_back(gif);
    // Starting again from the valid file restores the 2x1 screen, leaving the frame size as the
    // only wrong claim.
    gif = kGif2x1;
    gif[24] = gif[25] = gif[26] = gif[27] = 0xFF; // frame 65535 x 65535 on a 2x1 screen
    files.push_back(gif);
    const gui::Picture small = Quadrants(16, 8, false);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(gui::EncodePicture(small, gui::PictureFormat::Jpeg, 90, &jpeg));
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) { // start of frame: height, width
            // After the two marker bytes come a 2-byte length and a precision byte, so height
            // starts at i + 5 and width at i + 7, high byte first: 0xFDE8 is 65000.
            jpeg[i + 5] = jpeg[i + 7] = 0xFD;
            jpeg[i + 6] = jpeg[i + 8] = 0xE8; // 65000
            break;
        }
    }
    files.push_back(jpeg);
    std::vector<uint8_t> png;
    ASSERT_TRUE(gui::EncodePicture(small, gui::PictureFormat::Png, 90, &png));
    PutBe32(png, 16, 30000); // header chunk: width, height, its CRC
    PutBe32(png, 20, 30000);
    // The CRC covers the 4-byte chunk type and 13 data bytes, so it is computed after both sizes
    // are patched. With a stale CRC, the file could be refused for that instead of its size.
    PutBe32(png, 29, Crc32(&png[12], 17));
    files.push_back(png);
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        gui::Picture p;
        EXPECT_FALSE(gui::DecodePicture(files[i].data(), files[i].size(), &p));
    }
}

TEST(Picture, BitmapsCarryPicturesIntoGdi) {
    const gui::Picture original = Quadrants(8, 8, false);
    HBITMAP bitmap = gui::PictureToBitmap(original);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // COLORREF keeps red in the low byte, the reverse of Picture, so swapped channels would show
    // here. Upside-down rows would give green at this point.
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 6, 6), RGB(255, 255, 255));
    // GDI does not delete a bitmap that is still selected into a DC, so the previous object goes
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    gui::Picture back;
    ASSERT_TRUE(gui::BitmapToPicture(bitmap, &back));
    EXPECT_EQ(back.Row(1)[6], 0xFF0000FFu);
    DeleteObject(bitmap);
}

} // namespace
