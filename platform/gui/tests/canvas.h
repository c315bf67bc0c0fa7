// A memory DC holding a bitmap of one colour, for pixel checks in tests.
#pragma once

#include "platform/gui/gdi.h"

#include <algorithm>

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(int width, int height, COLORREF fill, int bitsPerPixel = 32) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(width, height, 1, bitsPerPixel == 1 ? 1 : 32, nullptr);
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(fill);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // Copies the composed screen's rectangle at (x, y) into the canvas's top left.
    bool ReadScreen(int x, int y, int width, int height) {
        HDC screen = GetDC(nullptr);
        const bool ok = BitBlt(dc, 0, 0, width, height, screen, x, y, SRCCOPY) != FALSE;
        ReleaseDC(nullptr, screen);
        return ok;
    }
    // Bounding box of the pixels that differ from the background.
    RECT Ink(COLORREF background, int width, int height) const {
        RECT box{width, height, -1, -1};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (At(x, y) != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
            }
        }
        return box;
    }
};
