/*
 * Converts BMP, JPEG, PNG and GIF data to Picture, an array of 0xAARRGGBB pixels with the top row
 * first, and writes it back as BMP, JPEG or PNG. DecodePicture picks the decoder from the leading
 * bytes, EncodePicture picks the encoder from the requested format, and LoadPicture and
 * SavePicture add the file access around them. The decoders check the stated size before they
 * allocate pixels, and libjpeg and libpng errors come back through setjmp as a false result. Two
 * further functions copy pictures to and from GDI bitmaps.
 */
#include "platform/gui/picture.h"

#include "gdi_internal.h"
#include "platform/win32/paths.h"

// Our INT32 is the Windows one; tell the JPEG headers not to declare their own.
#define XMD_H
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gui {
namespace {

// Assembled byte by byte, so the address needs no alignment and the host byte order plays no part.
// The caller has to make sure that four bytes are there.
uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Pictures are decoded whole into memory: a header that asks for more than 64 Mpixels (256 MB) is
// refused rather than believed, since a few bytes can claim any size.
constexpr size_t kMaxPixels = size_t(1) << 26;

// The limit per side keeps the product within 2^30, so it cannot overflow before the compare.
// 32768 x 2048 is exactly 2^26 and passes; one row more does not.
bool SizeAllowed(size_t width, size_t height) {
    return width > 0 && height > 0 && width <= 32768 && height <= 32768 && width * height <= kMaxPixels;
}

// ---- BMP ----

int Shift(uint32_t mask) {
    // Finds the position of the lowest set bit. Without the test for 0 an empty mask would loop
    // forever.
    int shift = 0;
    while (mask != 0 && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Isolates one channel and scales it to 0..255. With mask 0x7C00 the shift is 10 and the maximum
// 31, so a field of 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131. A channel without a mask
// yields 0, which also avoids a division by zero.
uint32_t Expand(uint32_t value, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = Shift(mask);
    const uint32_t max = mask >> shift;
    return ((value & mask) >> shift) * 255 / max;
}

bool DecodeBmp(const uint8_t* data, size_t size, Picture* out) {
    // File header (14 bytes) and info header (40 bytes) are the minimum, which covers the fixed
    // offsets read below, the last of them ending at byte 49.
    if (size < 14 + 40 || data[0] != 'B' || data[1] != 'M') {
        return false;
    }
    const uint32_t offset = ReadLE32(data + 10);
    const uint32_t headerSize = ReadLE32(data + 14);
    if (headerSize < 40 || 14 + size_t(headerSize) > size) {
        return false;
    }
    const int32_t width = int32_t(ReadLE32(data + 18));
    const int32_t rawHeight = int32_t(ReadLE32(data + 22));
    const uint16_t bits = ReadLE16(data + 28);
    const uint32_t compression = ReadLE32(data + 30);
    uint32_t colorsUsed = ReadLE32(data + 46);
    // INT32_MIN has no positive counterpart, so it is refused before std::abs is applied.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || !SizeAllowed(width, std::abs(rawHeight))) {
        return false;
    }
    if (compression != 0 && compression != 3) {
        return false; // RLE is not used by the program's pictures
    }
    const bool topDown = rawHeight < 0;
    const int height = std::abs(rawHeight);
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
    // 16-bit pixels without masks of their own have 5 bits for each colour.
    if (bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    if (compression == 3) {
        // Headers of 52 bytes or more contain the masks themselves, at byte 54. After a shorter
        // header they follow it, which for 40 bytes is byte 54 as well. An alpha mask is read from
        // a header size of 56 on.
        const size_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
        if (at + 12 > size) {
            return false;
        }
        masks[0] = ReadLE32(data + at);
        masks[1] = ReadLE32(data + at + 4);
        masks[2] = ReadLE32(data + at + 8);
        if (headerSize >= 56 && at + 16 <= size) {
            masks[3] = ReadLE32(data + at + 12);
        }
    }
    std::vector<uint32_t> palette;
    if (bits == 1 || bits == 4 || bits == 8) {
        // A count of 0 stands for the full table, and a count beyond what the index can address is
        // cut to it, such as 256 for 8 bits.
        if (colorsUsed == 0 || colorsUsed > (1u << bits)) {
            colorsUsed = 1u << bits;
        }
        const size_t at = 14 + headerSize;
        if (at + size_t(colorsUsed) * 4 > size) {
            return false;
        }
        for (uint32_t i = 0; i < colorsUsed; ++i) {
            const uint8_t* q = data + at + size_t(i) * 4;
            // Entries are stored as blue, green, red and a spare byte, which is replaced by full
            // alpha.
            palette.push_back(0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0]);
        }
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // gives 4 words, so the stride is 16 bytes.
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    // offset is compared first so that size - offset cannot wrap around.
    if (offset > size || stride * size_t(height) > size - offset) {
        return false; // truncated
    }
    out->width = width;
    out->height = height;
    out->pixels.assign(size_t(width) * size_t(height), 0);
    // Provisional for uncompressed 32-bit data: whether the fourth byte really holds alpha is
    // known after the pixels have been read.
    out->hasAlpha = bits == 32 && (compression == 0 || masks[3] != 0);
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        const uint8_t* src = data + offset + size_t(row) * stride;
        // Rows are stored from bottom to top unless the height was negative.
        uint32_t* dst = out->Row(topDown ? row : height - 1 - row);
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                // The leftmost pixel sits in the highest bits: x = 3 reads the low half of byte 1
                // with 4 bits, and bit 4 of byte 0 with 1 bit.
                const uint32_t index = bits == 8   ? src[x]
                                       : bits == 4 ? (src[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF
                                                   : (src[x / 8] >> (7 - (x & 7))) & 1;
                // A short palette leaves some indexes without an entry; these become opaque black.
                p = index < palette.size() ? palette[index] : 0xFF000000u;
                break;
            }
            case 16: {
                const uint32_t v = ReadLE16(src + x * 2);
                p = 0xFF000000u | Expand(v, masks[0]) << 16 | Expand(v, masks[1]) << 8 | Expand(v, masks[2]);
                break;
            }
            case 24:
                p = 0xFF000000u | uint32_t(src[x * 3 + 2]) << 16 | uint32_t(src[x * 3 + 1]) << 8 | src[x * 3];
                break;
            default: {
                const uint32_t v = ReadLE32(src + x * 4);
                // With bit fields, alpha comes from its mask or is full when there is none;
                // otherwise it is the top byte.
                const uint32_t a = compression == 3 ? (masks[3] ? Expand(v, masks[3]) : 255) : (v >> 24);
                p = a << 24 | Expand(v, masks[0]) << 16 | Expand(v, masks[1]) << 8 | Expand(v, masks[2]);
                anyAlpha = anyAlpha || a != 0;
                break;
            }
            }
            dst[x] = p;
        }
    }
    if (out->hasAlpha && !anyAlpha) {
        // A 32-bit picture whose fourth byte is all zero has no alpha: make it opaque.
        out->hasAlpha = false;
        for (uint32_t& p : out->pixels) {
            p |= 0xFF000000u;
        }
    }
    return true;
}

// Writes a header of 54 bytes (14 + 40) and then the rows, with 32 bits a pixel when the picture
// has alpha and 24 otherwise. Fields not set here stay 0 from assign, among them the compression,
// which DecodeBmp reads as uncompressed.
void EncodeBmp(const Picture& picture, std::vector<uint8_t>* out) {
    const int bits = picture.hasAlpha ? 32 : 24;
    const size_t stride = ((size_t(picture.width) * bits + 31) / 32) * 4;
    const size_t imageSize = stride * size_t(picture.height);
    out->assign(54 + imageSize, 0);
    uint8_t* p = out->data();
    // memcpy copes with the unaligned offsets but stores in host byte order, which fits the format
    // on little-endian machines.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(p + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(p + at, &v, 2); };
    p[0] = 'B';
    p[1] = 'M';
    put32(2, uint32_t(out->size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(picture.width));
    put32(22, uint32_t(picture.height));
    put16(26, 1);
    put16(28, uint16_t(bits));
    put32(34, uint32_t(imageSize));
    put32(38, 3780);
    put32(42, 3780);
    for (int row = 0; row < picture.height; ++row) {
        // The header carries a positive height, so the first stored row has to be the bottom one.
        const uint32_t* src = picture.Row(picture.height - 1 - row);
        uint8_t* dst = p + 54 + size_t(row) * stride;
        for (int x = 0; x < picture.width; ++x) {
            if (bits == 32) {
                std::memcpy(dst + x * 4, &src[x], 4);
            } else {
                dst[x * 3] = uint8_t(src[x]);
                dst[x * 3 + 1] = uint8_t(src[x] >> 8);
                dst[x * 3 + 2] = uint8_t(src[x] >> 16);
            }
        }
    }
}

// ---- JPEG ----

struct JpegError {
    // Has to stay the first member: JpegFail gets a pointer to it and casts that back to the whole
    // JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. An error handler must not
// return to libjpeg, so it jumps to the setjmp of the running decoder or encoder.
void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Drops the warnings that libjpeg would otherwise print.
void JpegQuiet(j_common_ptr, int) {}

bool DecodeJpeg(const uint8_t* data, size_t size, Picture* out) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegQuiet;
    // The jump target has to be set before the first libjpeg call that can fail. info starts
    // zeroed, so destroying it also works when the error comes before it is fully created.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (!SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Has to stand between reading the header, which sets a default colour space, and starting the
    // decompression, which uses it.
    info.out_color_space = JCS_EXT_BGRA; // 0xAARRGGBB in memory order on little-endian machines
    jpeg_start_decompress(&info);
    out->width = int(info.output_width);
    out->height = int(info.output_height);
    out->pixels.assign(size_t(out->width) * size_t(out->height), 0);
    while (info.output_scanline < info.output_height) {
        // libjpeg writes straight into the picture: four bytes a pixel match the size of its rows.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out->Row(int(info.output_scanline)));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out->hasAlpha = false;
    for (uint32_t& p : out->pixels) {
        p |= 0xFF000000u;
    }
    return true;
}

bool EncodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>* out) {
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    // Starting from null, jpeg_mem_dest allocates the output itself; the caller owns the result
    // and releases it with free.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    // The 32-bit pixels are handed over as they are. BGRX makes libjpeg ignore the fourth byte, so
    // transparency is lost.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on the input colour space and include a quality, so this call belongs
    // after the first and before jpeg_set_quality.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(picture.Row(int(info.next_scanline))));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out->assign(buffer, buffer + length);
    std::free(buffer);
    return true;
}

// ---- PNG ----

struct PngReader {
    // PngRead keeps at within size, so size - at is the number of bytes left.
    const uint8_t* data;
    size_t size;
    size_t at;
};

void PngRead(png_structp png, png_bytep to, png_size_t length) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    // png_error jumps to the setjmp in DecodePng and does not return, so the copy runs just when
    // enough bytes are left.
    if (length > r->size - r->at) {
        png_error(png, "truncated");
    }
    std::memcpy(to, r->data + r->at, length);
    r->at += length;
}

void PngWarning(png_structp, png_const_charp) {}

bool DecodePng(const uint8_t* data, size_t size, Picture* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // info is also null when the first create call failed, so one test covers both; the destroy
    // function accepts a null png.
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngReader reader{data, size, 0};
    // Constructed before setjmp, since longjmp runs no destructors and would leak a vector built
    // after it.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, PngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!SizeAllowed(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int type = png_get_color_type(png, info);
    // tRNS gives transparency to images without an alpha channel, so either one counts.
    out->hasAlpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // Everything becomes 8-bit BGRA.
    png_set_strip_16(png);
    // The requests from here on have to end in 4 bytes a pixel for each colour type, because
    // libpng writes directly into rows of that size. This one spreads samples of less than 8 bits
    // over whole bytes.
    png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    // Adds a fourth byte of 0xFF to images without alpha; those that have it keep their own.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Puts the requested conversions into effect, so it comes after the last of them and before
    // the first row is read.
    png_read_update_info(png, info);
    out->width = int(width);
    out->height = int(height);
    out->pixels.assign(size_t(width) * size_t(height), 0);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows.push_back(reinterpret_cast<png_bytep>(out->Row(int(y))));
    }
    // An interlaced image is read in several passes over the same rows, which is why pointers to
    // the whole image are passed at once.
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The bytes are already in the vector. A function is passed nonetheless, as libpng would otherwise
// use its own flush, which expects a stdio file.
void PngFlush(png_structp) {}

bool EncodePng(const Picture& picture, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    out->clear();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 picture.hasAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // From here on the calls describe the rows in memory and not the file, so they follow the
    // header. Without alpha, the filler request makes libpng drop the fourth byte of each pixel.
    png_set_bgr(png);
    if (!picture.hasAlpha) {
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (int y = 0; y < picture.height; ++y) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(picture.Row(y)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- GIF (first frame) ----

class BitReader {
public:
    // Keeps a reference, so the data must outlive the reader.
    explicit BitReader(const std::vector<uint8_t>& data) : data_(data) {}
    // Codes are packed from the lowest bit upwards and may span bytes. Byte 0x44 read 3 bits at a
    // time gives 4 (bits 0 to 2 are 0, 0, 1) and then 0. If the data ends within a code the result
    // is -1, which cannot be a code.
    int Read(int bits) {
        int value = 0;
        for (int i = 0; i < bits; ++i) {
            if (position_ >= data_.size() * 8) {
                return -1;
            }
            value |= ((data_[position_ / 8] >> (position_ % 8)) & 1) << i;
            ++position_;
        }
        return value;
    }

private:
    const std::vector<uint8_t>& data_;
    size_t position_ = 0;
};

bool DecodeGif(const uint8_t* data, size_t size, Picture* out) {
    if (size < 13 || std::memcmp(data, "GIF", 3) != 0) {
        return false;
    }
    const int width = ReadLE16(data + 6);
    const int height = ReadLE16(data + 8);
    const uint8_t flags = data[10];
    const int background = data[11];
    size_t at = 13;
    std::vector<uint32_t> global;
    if (flags & 0x80) {
        // The low three bits hold the size as a power: 0 gives 2 entries, 7 gives 256.
        const size_t count = size_t(2) << (flags & 7);
        if (at + count * 3 > size) {
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            global.push_back(0xFF000000u | uint32_t(data[at + i * 3]) << 16 |
                             uint32_t(data[at + i * 3 + 1]) << 8 | data[at + i * 3 + 2]);
        }
        at += count * 3;
    }
    if (!SizeAllowed(width, height)) {
        return false;
    }
    int transparent = -1;
    while (at < size) {
        const uint8_t block = data[at++];
        if (block == 0x21) { // extension
            if (at >= size) {
                return false;
            }
            const uint8_t label = data[at++];
            while (at < size && data[at] != 0) {
                const size_t length = data[at];
                // The graphic control extension comes before its frame. The lowest bit of its
                // first byte says whether the fourth byte is a transparent index.
                if (label == 0xF9 && length >= 4 && at + 4 < size && (data[at + 1] & 1)) {
                    transparent = data[at + 4];
                }
                at += length + 1;
            }
            ++at;
            continue;
        }
        // Whatever is not an image block ends the search, including the trailer of a file without
        // a frame.
        if (block != 0x2C || at + 9 > size) {
            return false;
        }
        const int left = ReadLE16(data + at);
        const int top = ReadLE16(data + at + 2);
        const int frameWidth = ReadLE16(data + at + 4);
        const int frameHeight = ReadLE16(data + at + 6);
        const uint8_t frameFlags = data[at + 8];
        at += 9;
        // The frame has its own size, apart from the screen's, and memory is reserved for it
        // below. A frame of size 0 passes: it yields no indexes, so the divisions by frameWidth
        // are not reached.
        if (size_t(frameWidth) * size_t(frameHeight) > kMaxPixels) {
            return false;
        }
        std::vector<uint32_t> palette = global;
        if (frameFlags & 0x80) {
            const size_t count = size_t(2) << (frameFlags & 7);
            if (at + count * 3 > size) {
                return false;
            }
            palette.clear();
            for (size_t i = 0; i < count; ++i) {
                palette.push_back(0xFF000000u | uint32_t(data[at + i * 3]) << 16 |
                                  uint32_t(data[at + i * 3 + 1]) << 8 | data[at + i * 3 + 2]);
            }
            at += count * 3;
        }
        const bool interlaced = (frameFlags & 0x40) != 0;
        if (at >= size) {
            return false;
        }
        const int minCode = data[at++];
        if (minCode < 2 || minCode > 11) {
            return false;
        }
        // A code may cross from one sub-block to the next, so the blocks are joined before bits
        // are read.
        std::vector<uint8_t> stream;
        while (at < size && data[at] != 0) {
            const size_t length = data[at];
            if (at + 1 + length > size) {
                return false;
            }
            stream.insert(stream.end(), data + at + 1, data + at + 1 + length);
            at += length + 1;
        }
        // LZW decoding into colour indexes.
        std::vector<uint8_t> indexes;
        indexes.reserve(size_t(frameWidth) * size_t(frameHeight));
        const int clear = 1 << minCode;
        const int end = clear + 1;
        std::vector<std::vector<uint8_t>> table;
        // The table starts with the single colours and two empty slots for the clear and end
        // codes, so that new strings get the right numbers: with minCode 2, clear is 4, end is 5
        // and the first new string is 6.
        auto reset = [&] {
            table.assign(size_t(clear + 2), {});
            for (int i = 0; i < clear; ++i) {
                table[size_t(i)] = {uint8_t(i)};
            }
        };
        reset();
        int codeSize = minCode + 1;
        int previous = -1;
        BitReader bits(stream);
        while (indexes.size() < size_t(frameWidth) * size_t(frameHeight)) {
            const int code = bits.Read(codeSize);
            // When the codes end early, the pixels not yet decoded keep the fill colour.
            if (code < 0 || code == end) {
                break;
            }
            if (code == clear) {
                reset();
                codeSize = minCode + 1;
                // The first code after a reset has no predecessor, so it adds no string to the
                // table.
                previous = -1;
                continue;
            }
            std::vector<uint8_t> entry;
            // A known code outputs its string, and the previous string plus the first colour of
            // this one becomes a new entry. At 4096 entries the table is full and is used
            // unchanged until a clear code.
            if (code < int(table.size()) && !table[size_t(code)].empty()) {
                entry = table[size_t(code)];
                if (previous >= 0 && table.size() < 4096) {
                    std::vector<uint8_t> added = table[size_t(previous)];
                    added.push_back(entry[0]);
                    table.push_back(added);
                }
            } else if (previous >= 0 && code == int(table.size()) && table.size() < 4096) {
                // The code names the entry that is just about to be made. Its string is the
                // previous one followed by that string's own first colour: after A it is A A.
                entry = table[size_t(previous)];
                entry.push_back(entry[0]);
                table.push_back(entry);
            } else {
                return false;
            }
            indexes.insert(indexes.end(), entry.begin(), entry.end());
            previous = code;
            // With minCode 2, codes have 3 bits until the table holds 8 entries, then 4. The width
            // stops at 12 bits.
            if (int(table.size()) == (1 << codeSize) && codeSize < 12) {
                ++codeSize;
            }
        }
        // The last string may run past the frame: what does not fit is dropped.
        if (indexes.size() > size_t(frameWidth) * size_t(frameHeight)) {
            indexes.resize(size_t(frameWidth) * size_t(frameHeight));
        }
        out->width = width;
        out->height = height;
        // Shows wherever the frame does not cover the screen: transparent if the frame has a
        // transparent index, otherwise the background colour.
        const uint32_t fill =
            transparent >= 0
                ? 0
                : (size_t(background) < global.size() ? global[size_t(background)] : 0xFF000000u);
        out->pixels.assign(size_t(width) * size_t(height), fill);
        out->hasAlpha = transparent >= 0;
        // Interlaced rows come in four passes.
        std::vector<int> order;
        if (interlaced) {
            for (int pass = 0; pass < 4; ++pass) {
                static const int start[] = {0, 4, 2, 1};
                static const int step[] = {8, 8, 4, 2};
                // For 8 rows the order is 0, 4, 2, 6, 1, 3, 5, 7.
                for (int y = start[pass]; y < frameHeight; y += step[pass]) {
                    order.push_back(y);
                }
            }
        } else {
            for (int y = 0; y < frameHeight; ++y) {
                order.push_back(y);
            }
        }
        for (size_t i = 0; i < indexes.size(); ++i) {
            // indexes holds no more than the frame's pixels, so this stays within order.
            const int row = order[i / size_t(frameWidth)];
            const int x = left + int(i % size_t(frameWidth));
            const int y = top + row;
            // The frame may reach past the screen, and those pixels are dropped. left and top come
            // from unsigned values, so no test against 0 is needed.
            if (x >= width || y >= height) {
                continue;
            }
            const int index = indexes[i];
            if (index == transparent) {
                continue;
            }
            out->Row(y)[x] = size_t(index) < palette.size() ? palette[size_t(index)] : 0xFF000000u;
        }
        return true;
    }
    return false;
}

} // namespace

// Each signature is compared after its size test, so short or empty data ends as Unknown.
PictureFormat SniffPicture(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (size >= 2 && p[0] == 'B' && p[1] == 'M') {
        return PictureFormat::Bmp;
    }
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
        return PictureFormat::Jpeg;
    }
    if (size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return PictureFormat::Png;
    }
    if (size >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) {
        return PictureFormat::Gif;
    }
    return PictureFormat::Unknown;
}

bool DecodePicture(const void* data, size_t size, Picture* out) {
    *out = Picture{};
    const auto* p = static_cast<const uint8_t*>(data);
    bool ok = false;
    switch (SniffPicture(data, size)) {
    case PictureFormat::Bmp:
        ok = DecodeBmp(p, size, out);
        break;
    case PictureFormat::Jpeg:
        ok = DecodeJpeg(p, size, out);
        break;
    case PictureFormat::Png:
        ok = DecodePng(p, size, out);
        break;
    case PictureFormat::Gif:
        ok = DecodeGif(p, size, out);
        break;
    default:
        break;
    }
    // A decoder may fail after filling part of out, so the picture is cleared again and the caller
    // does not see half a result.
    if (!ok) {
        *out = Picture{};
    }
    return ok;
}

bool LoadPicture(const char* path, Picture* out) {
    std::ifstream file(win32::NativePath(path), std::ios::binary);
    if (!file) {
        return false;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    return DecodePicture(bytes.data(), bytes.size(), out);
}

bool EncodePicture(const Picture& picture, PictureFormat format, int quality, std::vector<uint8_t>* out) {
    // The encoders walk width x height pixels without further checks, so the vector has to match
    // the stated size.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height)) {
        return false;
    }
    switch (format) {
    case PictureFormat::Bmp:
        EncodeBmp(picture, out);
        return true;
    case PictureFormat::Jpeg:
        return EncodeJpeg(picture, quality, out);
    case PictureFormat::Png:
        return EncodePng(picture, out);
    default:
        return false;
    }
}

bool SavePicture(const Picture& picture, const char* path, PictureFormat format, int quality) {
    std::vector<uint8_t> bytes;
    // Encoding comes before the file is opened, so a failure here does not truncate an existing
    // file.
    if (!EncodePicture(picture, format, quality, &bytes)) {
        return false;
    }
    std::ofstream file(win32::NativePath(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

HBITMAP PictureToBitmap(const Picture& picture) {
    BITMAPINFO info{};
    // The negative height asks for a top-down DIB, which matches the picture's row order. Rows of
    // 32-bit pixels have no padding, so one running index serves both buffers.
    info.bmiHeader = BITMAPINFOHEADER{
        sizeof(BITMAPINFOHEADER), picture.width, -picture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        return nullptr;
    }
    auto* out = static_cast<uint32_t*>(bits);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        // DIB sections with alpha hold premultiplied colours, as AlphaBlend expects.
        const uint32_t p = picture.pixels[i];
        const uint32_t a = picture.hasAlpha ? p >> 24 : 255;
        // Alpha 255 leaves the colours as they are. Otherwise each is scaled and rounded down: red
        // 200 with alpha 128 becomes 200 * 128 / 255 = 100.
        if (a == 255) {
            out[i] = p | 0xFF000000u;
        } else {
            const uint32_t r = ((p >> 16) & 0xFF) * a / 255;
            const uint32_t g = ((p >> 8) & 0xFF) * a / 255;
            const uint32_t b = (p & 0xFF) * a / 255;
            out[i] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // Has to follow the loop, because the pixels were written through the DIB memory and not
    // through the bitmap object.
    LookupObjectAs<BitmapObject>(bitmap)->SyncFromDib();
    return bitmap;
}

bool BitmapToPicture(HBITMAP handle, Picture* out) {
    auto bitmap = LookupObjectAs<BitmapObject>(handle);
    if (!bitmap) {
        return false;
    }
    // This call and the flush come before the first Row, which reads the pixel memory directly.
    bitmap->SyncFromDib();
    cairo_surface_flush(bitmap->surface);
    out->width = bitmap->width;
    out->height = bitmap->height;
    out->hasAlpha = false;
    out->pixels.resize(size_t(out->width) * size_t(out->height));
    for (int y = 0; y < out->height; ++y) {
        const uint32_t* row = bitmap->Row(y);
        for (int x = 0; x < out->width; ++x) {
            // Alpha is not carried over. The colours are taken as stored, without undoing a
            // premultiplication.
            out->Row(y)[x] = row[x] | 0xFF000000u;
        }
    }
    return true;
}

} // namespace gui
