/*
 * Compares CxImage with pixel values worked out by hand, then takes it through files, thumbnails
 * and damaged input. Small supplies a picture in which each edit moves pixels visibly, and Pixels
 * flattens the result row by row for one comparison. Tests that need files write them with Save
 * into a TempDir and load them back, so encoder and decoder are checked against each other. The
 * damaged inputs are made by altering freshly encoded pictures.
 */
#include "sdk/picture/ximage.h"

#include "platform/gui/gdi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;

// 3 x 2:  R G B
//         W R G
CxImage Small() {
    CxImage image;
    image.Create(3, 2, 0);
    const DWORD p[2][3] = {{R, G, B}, {W, R, G}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            image.SetPixelColor(x, y, p[y][x]);
        }
    }
    return image;
}

// Walks the size that GetWidth and GetHeight report, so it suits pictures held in full; after a
// reduced load, positions beyond the held pixels would read as 0.
std::vector<DWORD> Pixels(const CxImage& image) {
    std::vector<DWORD> out;
    for (DWORD y = 0; y < image.GetHeight(); ++y) {
        for (DWORD x = 0; x < image.GetWidth(); ++x) {
            out.push_back(image.GetPixelColor(int(x), int(y)));
        }
    }
    return out;
}

// The object's address is part of the name, so two objects alive at once get different
// directories. The directory and its files go when the object does.
struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("ximage_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         std::to_string(reinterpret_cast<uintptr_t>(this)));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }
};

std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(CxImage, TurnsMirrorsAndFlipsPixelExactly) {
    struct Case {
        const char* name;
        bool (CxImage::*edit)();
        int width, height;
        std::vector<DWORD> pixels;
    };
    const Case cases[] = {
        // Counter-clockwise: the right column becomes the top row.
        {"RotateLeft", &CxImage::RotateLeft, 2, 3, {B, G, G, R, R, W}},
        // Clockwise: the left column, read upwards, becomes the top row.
        {"RotateRight", &CxImage::RotateRight, 2, 3, {W, R, R, G, G, B}},
        {"Mirror", &CxImage::Mirror, 3, 2, {B, G, R, G, R, W}},
        {"Flip", &CxImage::Flip, 3, 2, {W, R, G, R, G, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh picture for each case, because the edits work in place.
        CxImage image = Small();
        ASSERT_TRUE((image.*c.edit)());
        EXPECT_EQ(image.GetWidth(), DWORD(c.width));
        EXPECT_EQ(image.GetHeight(), DWORD(c.height));
        EXPECT_EQ(Pixels(image), c.pixels);
    }
    CxImage image = Small();
    // Four quarter turns must give the start again. The size passes through 2 x 3 on the way, so
    // this also exercises turning a picture that is already turned.
    for (int i = 0; i < 4; ++i) {
        image.RotateLeft();
    }
    EXPECT_EQ(Pixels(image), Pixels(Small()));
}

TEST(CxImage, LightensAndChangesContrastWithClamping) {
    struct Case {
        long brightness, contrast;
        DWORD in, out;
    };
    // Each channel is worked out alone. Adding 20 to 0xEC gives 256, clamped to 0xFF; taking 20
    // from 0x10 gives -4, clamped to 0. Contrast pivots on 0x80, which therefore stays: at -20,
    // 0xA0 becomes 32 * 0.8 + 128 = 153.6, rounded to 0x9A. At -100 everything falls onto 0x80.
    const Case cases[] = {
        {20, 0, 0x102030, 0x243444}, {-20, 0, 0x102030, 0x000C1C}, {20, 0, 0xF0FFEC, 0xFFFFFF},
        {0, 20, 0x80A060, 0x80A65A}, {0, -20, 0x80A060, 0x809A66}, {0, -100, 0x00FF10, 0x808080},
    };
    for (const Case& c : cases) {
        CxImage image;
        image.Create(2, 2, c.in);
        ASSERT_TRUE(image.Light(c.brightness, c.contrast));
        EXPECT_EQ(image.GetPixelColor(1, 1), c.out) << c.brightness << "," << c.contrast;
    }
}

TEST(CxImage, FiltersWithTheViewersKernels) {
    // A single bright pixel in the middle of a dark 5 x 5 picture.
    CxImage image;
    image.Create(5, 5, 0x000000);
    image.SetPixelColor(2, 2, 0xA0A0A0);
    CxImage soft = image;
    const long soften[9] = {1, 1, 1, 1, 8, 1, 1, 1, 1};
    ASSERT_TRUE(soft.Filter(soften, 3, 16, 0));
    EXPECT_EQ(soft.GetPixelColor(2, 2), 0x505050u); // 160 * 8 / 16
    EXPECT_EQ(soft.GetPixelColor(1, 1), 0x0A0A0Au); // 160 / 16
    // The 3 x 3 window around the corner reaches only to (1, 1), so the bright pixel does not
    // count.
    EXPECT_EQ(soft.GetPixelColor(0, 0), 0u);
    CxImage sharp = image;
    const long sharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
    ASSERT_TRUE(sharp.Filter(sharpen, 3, 7, 0));
    EXPECT_EQ(sharp.GetPixelColor(2, 2), 0xFFFFFFu); // 160 * 15 / 7, clamped
    EXPECT_EQ(sharp.GetPixelColor(1, 1), 0u);        // negative, clamped
    // A flat picture stays flat: both kernels sum to their divisor.
    CxImage flat;
    flat.Create(4, 4, 0x406080);
    ASSERT_TRUE(flat.Filter(sharpen, 3, 7, 0));
    // A corner, so this checks the repeated edges as well: five of the nine weights fall outside
    // the picture, and without the repeated pixels the sum would not come back to 7 times the
    // colour.
    EXPECT_EQ(flat.GetPixelColor(0, 3), 0x406080u);
    EXPECT_FALSE(CxImage().Filter(soften, 3, 16, 0));
}

TEST(CxImage, SavesAndLoadsBothTypes) {
    TempDir dir;
    CxImage image = Small();
    ASSERT_TRUE(image.Save(dir.File("a.bmp").c_str(), CXIMAGE_FORMAT_BMP));
    CxImage bmp(dir.File("a.bmp").c_str(), CXIMAGE_FORMAT_BMP);
    ASSERT_TRUE(bmp.IsValid()) << bmp.GetLastError();
    // BMP keeps every pixel exactly, so the whole picture can be compared.
    EXPECT_EQ(Pixels(bmp), Pixels(image));

    CxImage big;
    big.Create(64, 48, 0x2080C0);
    ASSERT_TRUE(big.Save(dir.File("b.jpg").c_str(), CXIMAGE_FORMAT_JPG));
    CxImage jpg(dir.File("b.jpg").c_str(), CXIMAGE_FORMAT_JPG);
    ASSERT_TRUE(jpg.IsValid()) << jpg.GetLastError();
    EXPECT_EQ(jpg.GetWidth(), 64u);
    EXPECT_EQ(jpg.GetHeight(), 48u);
    // JPEG is lossy, so each channel may be off by up to 4. A single flat colour keeps the loss
    // that small.
    const DWORD p = jpg.GetPixelColor(10, 10);
    EXPECT_NEAR(int(p >> 16), 0x20, 4);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 0x80, 4);
    EXPECT_NEAR(int(p & 0xFF), 0xC0, 4);

    // The type decides: a JPEG is no BMP and the other way round.
    EXPECT_FALSE(CxImage(dir.File("b.jpg").c_str(), CXIMAGE_FORMAT_BMP).IsValid());
    EXPECT_FALSE(CxImage(dir.File("a.bmp").c_str(), CXIMAGE_FORMAT_JPG).IsValid());
    // Nothing held: nothing written.
    EXPECT_FALSE(CxImage().Save(dir.File("c.jpg").c_str(), CXIMAGE_FORMAT_JPG));
    EXPECT_FALSE(std::filesystem::exists(dir.File("c.jpg")));
}

TEST(CxImage, ThumbnailLoadKeepsTheOwnSize) {
    TempDir dir;
    CxImage big;
    big.Create(704, 576, 0x808080);
    ASSERT_TRUE(big.Save(dir.File("s.jpg").c_str(), CXIMAGE_FORMAT_JPG));
    CxImage thumb;
    // The box allows a reduction by 4, to 176 x 144 held pixels; by 8 the width would be 88, below
    // 100. The size reported must still be the full one.
    ASSERT_TRUE(thumb.LoadThumbnail(dir.File("s.jpg").c_str(), CXIMAGE_FORMAT_JPG, 100, 90));
    EXPECT_EQ(thumb.GetWidth(), 704u);
    EXPECT_EQ(thumb.GetHeight(), 576u);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 90);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_TRUE(thumb.Stretch(dc, 0, 0, 100, 90));
    // The picture is one flat grey, so scaling cannot change the expected value at the centre.
    const COLORREF c = GetPixel(dc, 50, 45);
    EXPECT_NEAR(int(GetRValue(c)), 0x80, 4);
    // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
    // into a context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(CxImage, BrokenTruncatedAndHugeFilesLeaveNothing) {
    TempDir dir;
    CxImage good;
    good.Create(64, 64, 0x336699);
    std::vector<BYTE> jpeg;
    ASSERT_TRUE(good.Encode(CXIMAGE_FORMAT_JPG, &jpeg));
    std::vector<BYTE> bmp;
    ASSERT_TRUE(good.Encode(CXIMAGE_FORMAT_BMP, &bmp));

    std::vector<BYTE> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    // A JPEG header claiming 60000 x 60000 pixels: the frame size fields of the SOF0 segment.
    std::vector<BYTE> huge = jpeg;
    // After the two marker bytes come two bytes of length and one of precision, so the height
    // starts at i + 5 and the width at i + 7, high byte first: 0xEA60 is 60000. The loop bound
    // keeps i + 8 inside the data.
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xEA;
            huge[i + 6] = 0x60;
            huge[i + 7] = 0xEA;
            huge[i + 8] = 0x60;
            break;
        }
    }
    std::vector<BYTE> hugeBmp = bmp;
    // The width follows the 14-byte file header and the 4-byte size field, low byte first. The
    // fourth byte is already 0 because the width was 64. 65536 is above the largest side allowed.
    hugeBmp[18] = 0x00;
    hugeBmp[19] = 0x00;
    hugeBmp[20] = 0x01; // width 65536
    std::vector<BYTE> garbage(300, 0x5A);
    struct Case {
        const char* name;
        const std::vector<BYTE>* bytes;
        DWORD type;
    };
    const std::vector<BYTE> empty;
    const Case cases[] = {
        {"truncated jpeg", &truncated, CXIMAGE_FORMAT_JPG}, {"huge jpeg", &huge, CXIMAGE_FORMAT_JPG},
        {"huge bmp", &hugeBmp, CXIMAGE_FORMAT_BMP},         {"garbage", &garbage, CXIMAGE_FORMAT_JPG},
        {"garbage bmp", &garbage, CXIMAGE_FORMAT_BMP},      {"empty", &empty, CXIMAGE_FORMAT_JPG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage image;
        image.Create(2, 2, 0); // a held picture is dropped by a failed load
        EXPECT_FALSE(image.Decode(c.bytes->data(), c.bytes->size(), c.type));
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(image.GetWidth(), 0u);
        // A failure must leave a reason as well as an empty object.
        EXPECT_STRNE(image.GetLastError(), "");
    }
    EXPECT_FALSE(CxImage(dir.File("missing.jpg").c_str(), CXIMAGE_FORMAT_JPG).IsValid());
}

TEST(CxImage, TypeRules) {
    EXPECT_EQ(PictureTypeByTail("a.BMP"), DWORD(CXIMAGE_FORMAT_BMP));
    EXPECT_EQ(PictureTypeByTail("bmp"), DWORD(CXIMAGE_FORMAT_BMP));
    EXPECT_EQ(PictureTypeByTail("a.jpeg"), DWORD(CXIMAGE_FORMAT_JPG));
    // An ending that is not known falls to JPEG under the tail rule.
    EXPECT_EQ(PictureTypeByTail("a.png"), DWORD(CXIMAGE_FORMAT_JPG));
    EXPECT_EQ(PictureTypeByExtension("a.JPG"), DWORD(CXIMAGE_FORMAT_JPG));
    EXPECT_EQ(PictureTypeByExtension("a.Jpeg"), DWORD(CXIMAGE_FORMAT_JPG));
    EXPECT_EQ(PictureTypeByExtension("a.bmp"), DWORD(CXIMAGE_FORMAT_BMP));
    EXPECT_EQ(PictureTypeByExtension("jpg"), DWORD(CXIMAGE_FORMAT_JPG));
}
