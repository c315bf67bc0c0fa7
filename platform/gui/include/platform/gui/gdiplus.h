// GDI+ shapes over the picture codec module: images and bitmaps loaded from files or streams and
// saved with an encoder, and a Graphics that draws them (with their alpha) and translucent fills onto
// a DC or into another bitmap. GdiplusStartup must have been called before images or graphics are
// made; until then they carry the status GdiplusNotInitialized.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/gui/ole.h"
#include "platform/gui/picture.h"

// Encoder parameter categories (values of this system).
inline constexpr GUID EncoderQuality = {
    0x7A5E0001, 0x0002, 0x4C31, {0x9B, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}};

namespace Gdiplus {

typedef float REAL;
typedef DWORD ARGB;
typedef INT PixelFormat;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

// Pixel formats (bits per pixel in bits 8-15, alpha flag 0x40000).
#define PixelFormatAlpha 0x00040000
#define PixelFormat24bppRGB (0x00001800 | 1)
#define PixelFormat32bppRGB (0x00002000 | 2)
#define PixelFormat32bppARGB (0x00002000 | PixelFormatAlpha | 3)
#define PixelFormat32bppPARGB (0x00002000 | PixelFormatAlpha | 4)
inline UINT GetPixelFormatSize(PixelFormat format) {
    return UINT(format >> 8) & 0xFF;
}
inline BOOL IsAlphaPixelFormat(PixelFormat format) {
    return (format & PixelFormatAlpha) != 0 ? TRUE : FALSE;
}

enum Unit {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6
};

enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};

enum InterpolationMode {
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

// Start-up and shut-down; calls nest (each start-up needs its shut-down).
typedef VOID (*DebugEventProc)(INT level, CHAR* message);
struct GdiplusStartupInput {
    UINT32 GdiplusVersion;
    DebugEventProc DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
    GdiplusStartupInput(DebugEventProc callback = nullptr, BOOL suppressBackgroundThread = FALSE,
                        BOOL suppressExternalCodecs = FALSE)
        : GdiplusVersion(1), DebugEventCallback(callback), SuppressBackgroundThread(suppressBackgroundThread),
          SuppressExternalCodecs(suppressExternalCodecs) {}
};
struct GdiplusStartupOutput {
    void* NotificationHook;
    void* NotificationUnhook;
};
// UnsupportedGdiplusVersion for a version other than 1; InvalidParameter without token or input.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
VOID GdiplusShutdown(ULONG_PTR token);

class Color {
public:
    enum : ARGB {
        Transparent = 0x00FFFFFF,
        Black = 0xFF000000,
        White = 0xFFFFFFFF,
        Red = 0xFFFF0000,
        Green = 0xFF008000,
        Blue = 0xFF0000FF,
        Magenta = 0xFFFF00FF,
    };
    enum { AlphaShift = 24, RedShift = 16, GreenShift = 8, BlueShift = 0 };

    Color() : argb_(Black) {}
    Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
    Color(ARGB argb) : argb_(argb) {}

    BYTE GetA() const { return BYTE(argb_ >> AlphaShift); }
    BYTE GetR() const { return BYTE(argb_ >> RedShift); }
    BYTE GetG() const { return BYTE(argb_ >> GreenShift); }
    BYTE GetB() const { return BYTE(argb_ >> BlueShift); }
    BYTE GetAlpha() const { return GetA(); }
    BYTE GetRed() const { return GetR(); }
    BYTE GetGreen() const { return GetG(); }
    BYTE GetBlue() const { return GetB(); }
    ARGB GetValue() const { return argb_; }
    VOID SetValue(ARGB argb) { argb_ = argb; }
    VOID SetFromCOLORREF(COLORREF rgb) {
        argb_ = MakeARGB(255, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    }
    COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }

    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
        return ARGB(a) << AlphaShift | ARGB(r) << RedShift | ARGB(g) << GreenShift | ARGB(b) << BlueShift;
    }

private:
    ARGB argb_;
};

struct Point {
    INT X = 0, Y = 0;
    Point() = default;
    Point(INT x, INT y) : X(x), Y(y) {}
};
struct PointF {
    REAL X = 0, Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct Size {
    INT Width = 0, Height = 0;
    Size() = default;
    Size(INT width, INT height) : Width(width), Height(height) {}
};
struct Rect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
    INT GetLeft() const { return X; }
    INT GetTop() const { return Y; }
    INT GetRight() const { return X + Width; }
    INT GetBottom() const { return Y + Height; }
};
struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL width, REAL height) : X(x), Y(y), Width(width), Height(height) {}
    REAL GetLeft() const { return X; }
    REAL GetTop() const { return Y; }
    REAL GetRight() const { return X + Width; }
    REAL GetBottom() const { return Y + Height; }
};

// Encoders
#define EncoderParameterValueTypeLong 4
struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    VOID* Value;
};
struct EncoderParameters {
    UINT Count;
    EncoderParameter Parameter[1];
};

#define ImageCodecFlagsEncoder 0x00000001
#define ImageCodecFlagsDecoder 0x00000002
#define ImageCodecFlagsBuiltin 0x00010000
struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};
// The encoders are BMP ("image/bmp"), JPEG ("image/jpeg", EncoderQuality 0..100, 75 when not given)
// and PNG ("image/png"). GetImageEncoders fills an array of `count` entries in a buffer of `size`
// bytes, as GetImageEncodersSize gave them.
Status GetImageEncodersSize(UINT* count, UINT* size);
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);

class Graphics;

// The status of the last failed call of an object (or Ok), which reading it clears.
class LastStatus {
public:
    Status GetLastStatus();

protected:
    Status SetStatus(Status status);
    Status lastStatus_ = Ok;
};

class Image : public LastStatus {
public:
    // Loads a BMP, JPEG, PNG or GIF picture. A failed load gives an image whose GetLastStatus tells
    // why (FileNotFound, UnknownImageFormat, GdiplusNotInitialized) and whose size is 0 x 0.
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);

    UINT GetWidth();
    UINT GetHeight();
    PixelFormat GetPixelFormat();
    // Encodes with the encoder whose Clsid is given (GetImageEncoders).
    Status Save(const WCHAR* filename, const CLSID* clsid, const EncoderParameters* params = nullptr);
    Status Save(IStream* stream, const CLSID* clsid, const EncoderParameters* params = nullptr);

    // The decoded pixels (empty when loading failed).
    const gui::Picture& Pixels() const { return picture_; }

protected:
    Image() = default;
    void LoadFile(const WCHAR* filename);
    void LoadStream(IStream* stream);
    bool Loaded() const { return picture_.width > 0; }

    gui::Picture picture_;
    PixelFormat format_ = PixelFormat32bppARGB;

private:
    friend class Graphics;
    Status Encode(const CLSID* clsid, const EncoderParameters* params, std::vector<uint8_t>* bytes);
};

class Bitmap : public Image {
public:
    explicit Bitmap(const WCHAR* filename, BOOL useIcm = FALSE);
    explicit Bitmap(IStream* stream, BOOL useIcm = FALSE);
    // A copy of a GDI bitmap's pixels (opaque).
    Bitmap(HBITMAP bitmap, HPALETTE palette);
    // A new bitmap: transparent black for formats with alpha, opaque black for the others.
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);

    static Bitmap* FromFile(const WCHAR* filename, BOOL useIcm = FALSE);
    static Bitmap* FromStream(IStream* stream, BOOL useIcm = FALSE);
    static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);

    Status GetPixel(INT x, INT y, Color* color);
    Status SetPixel(INT x, INT y, const Color& color);
    // A new 32-bit GDI bitmap of the pixels laid over the background colour; a transparent
    // background keeps the alpha (premultiplied, as AlphaBlend takes it). The caller deletes it.
    Status GetHBITMAP(const Color& background, HBITMAP* bitmap);
};

class Brush {
public:
    virtual ~Brush() = default;
    Status GetLastStatus() const { return Ok; }

protected:
    Brush() = default;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color) : color_(color) {}
    Status GetColor(Color* color) const {
        if (color == nullptr) {
            return InvalidParameter;
        }
        *color = color_;
        return Ok;
    }
    Status SetColor(const Color& color) {
        color_ = color;
        return Ok;
    }

private:
    Color color_;
};

enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

// A font by family name and em size (in the given unit; points at 96 pixels per inch). Text is drawn
// through the GDI font layer, which substitutes installed faces.
class Font {
public:
    Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    Status GetLastStatus() const { return status_; }
    const LOGFONT& GetLogFont() const { return log_; }

private:
    LOGFONT log_{};
    Status status_ = Ok;
};

// Draws onto a DC (blending into its pixels, which keep no alpha) or into a bitmap (source-over with
// alpha). No world transform or clipping of its own; a DC's clipping and origins apply.
class Graphics : public LastStatus {
public:
    explicit Graphics(HDC dc);
    explicit Graphics(Image* image);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    static Graphics* FromHDC(HDC dc);
    static Graphics* FromImage(Image* image);

    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, REAL x, REAL y);
    Status DrawImage(Image* image, const Rect& dest);
    Status DrawImage(Image* image, const RectF& dest);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    // Part of the image at its own size.
    Status DrawImage(Image* image, INT x, INT y, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                     Unit srcUnit);
    // Part of the image scaled into dest; negative source extents mirror.
    Status DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                     Unit srcUnit);
    Status DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight,
                     Unit srcUnit);

    Status FillRectangle(const Brush* brush, const Rect& rect);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    // Text with its top-left corner at the origin, in the brush's colour and alpha. length -1: up to
    // the terminating zero.
    Status DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                      const Brush* brush);
    // Sets every pixel to the colour: a bitmap takes it with its alpha, a DC its RGB.
    Status Clear(const Color& color);

    // Smoothing has no effect (edges here are pixel-aligned); interpolation picks nearest-neighbour
    // or bilinear scaling of images.
    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return smoothing_; }
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const { return interpolation_; }

private:
    bool Usable() const;
    Status Unusable();
    Status Draw(const gui::Picture& source, double x, double y, double w, double h, double sx, double sy,
                double sw, double sh, Unit unit);
    Status Fill(const Brush* brush, double x, double y, double w, double h);

    HDC dc_ = nullptr;
    Image* image_ = nullptr;
    SmoothingMode smoothing_ = SmoothingModeDefault;
    InterpolationMode interpolation_ = InterpolationModeDefault;
    Status created_ = Ok;
};

} // namespace Gdiplus

// The flat interface, for callers that use it instead of the classes.
typedef Gdiplus::Status GpStatus;
typedef Gdiplus::Image GpImage;
typedef Gdiplus::Graphics GpGraphics;
GpStatus GdipLoadImageFromFile(const WCHAR* filename, GpImage** image);
GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics);
GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height);
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
GpStatus GdipDisposeImage(GpImage* image);

namespace gui {
// Draws the source rectangle of a picture (pixels; negative extents mirror) scaled into (x, y, w, h)
// of a DC, blended by the picture's alpha; bilinear or nearest-neighbour scaling. Only the part inside
// the DC's clip box is worked out. False for a bad DC or an empty picture.
bool DrawPicture(HDC dc, int x, int y, int w, int h, const Picture& picture, double srcX, double srcY,
                 double srcWidth, double srcHeight, bool smooth);
} // namespace gui
