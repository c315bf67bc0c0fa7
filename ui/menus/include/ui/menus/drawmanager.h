// Pixel work for the rich tooltip and its text painter: blends, image effects (gray, darker, lighter,
// one colour, invert), soft shadows by box blur, gradient fills, tiling and outlines. Sizes given by
// markup are bounded here: bitmaps at the virtual screen's size, blur windows at kMaxBlur.
#pragma once

#include "platform/mfc/mfc.h"

#include <cstdint>

class CPPDrawManager {
public:
    enum : DWORD {
        IMAGE_EFFECT_GRAYEN = 0x0001,
        IMAGE_EFFECT_DARKEN = 0x0002,
        IMAGE_EFFECT_LIGHTEN = 0x0004,
        IMAGE_EFFECT_MONOCHROME = 0x0008,
        IMAGE_EFFECT_SHADOW = 0x0100,
        IMAGE_EFFECT_BLURSHADOW = 0x0200,
        IMAGE_EFFECT_INVERT = 0x8000,
    };
    static constexpr int kMaxBlur = 63; // largest blur window, in pixels each way

    CPPDrawManager() = default;
    virtual ~CPPDrawManager() = default;

    void MeasureIcon(HICON icon, SIZE* out) const;
    void MeasureBitmap(HBITMAP bitmap, SIZE* out) const;

    BOOL AlphaBitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int percent);
    BOOL AlphaChannelBitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy);
    HBITMAP CreateImageEffect(HBITMAP src, int cx, int cy, DWORD effect, BOOL useMask, COLORREF maskColour,
                              COLORREF colour);

    // Pixels are DIB order (blue in the low byte); COLORREFs have red there.
    static DWORD PixelToGray(DWORD pixel);
    static COLORREF ColorRefToGray(COLORREF colour);
    static DWORD PixelInvert(DWORD pixel);
    static DWORD PixelDarken(DWORD pixel, double f);
    static DWORD PixelLighten(DWORD pixel, double f);
    static DWORD PixelBlend(DWORD p, double fp, DWORD q, double fq);

    void PaintGradientBands(HDC dc, const RECT* rect, COLORREF from, COLORREF to, BOOL horizontal);
    void FillBackground(HDC dc, int effect, const RECT* rect, COLORREF begin, COLORREF mid, COLORREF end,
                        int = 0, int = 0);
    void TileBlit(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int tileCx, int tileCy);

    void PaintBitmap(HDC dc, int x, int y, int cx, int cy, HBITMAP bitmap, BOOL useMask, COLORREF maskColour,
                     DWORD imageStyle, BOOL shadow, int shadowDx, int shadowDy, int blurCx, int blurCy,
                     COLORREF colour);
    void PaintIcon(HDC dc, int x, int y, int cx, int cy, HICON icon, DWORD imageStyle, BOOL shadow,
                   int shadowDx, int shadowDy, int blurCx, int blurCy, COLORREF colour);
    void PaintStripImage(HDC dc, int x, int y, int cx, int cy, HBITMAP strip, int index, int cellCx,
                         int cellCy, BOOL useMask, COLORREF maskColour, DWORD imageStyle, BOOL shadow,
                         int shadowDx, int shadowDy, int blurCx, int blurCy, COLORREF colour);

    BOOL DrawShadow(HDC dc, int x, int y, int cx, int cy, HBITMAP mask, BOOL blur, int blurCx, int blurCy);
    // Box-blurred mask: cx * cy depths in 0..1 from the blue bytes of a cx by cy 32-bit image.
    static void SmoothMaskImage(int cx, int cy, const BYTE* bits32, int kCx, int kCy, double* out);
    // Window sums of kRows by kCols over a rows by cols array: (rows-kRows+1) * (cols-kCols+1) values.
    static void BoxFilterSums(const double* in, int rows, int cols, int kRows, int kCols, double* tmp,
                              double* out);

    void PaintBorder(HDC dc, const RECT* rect, COLORREF topLeft, COLORREF bottomRight, int style, int width);
    void PaintBorder(HDC dc, int left, int top, int right, int bottom, COLORREF topLeft, COLORREF bottomRight,
                     int style, int width);
    void PaintLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, int style, int width);

    BOOL AlphaFound() const { return m_bAlphaFound; }

    // The largest bitmap side the manager makes: the virtual screen's width or height.
    static int MaxWidth();
    static int MaxHeight();

private:
    BOOL m_bAlphaFound = FALSE;
};
