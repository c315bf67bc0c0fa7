// Image lists: equally sized images kept as premultiplied 32-bit pixels with their transparency, drawn
// with alpha blending.
#include "control.h"

#include <algorithm>
#include <cstring>
#include <vector>

struct _IMAGELIST {
    int cx = 16;
    int cy = 16;
    UINT flags = 0;
    COLORREF background = CLR_NONE;
    std::vector<std::vector<DWORD>> images; // 0xAARRGGBB, premultiplied
};

namespace {

// Reads a bitmap's pixels as 0x00RRGGBB rows, top-down.
bool ReadPixels(HBITMAP bitmap, int* width, int* height, std::vector<DWORD>* out) {
    BITMAP bm{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof bm, &bm) == 0) {
        return false;
    }
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out->assign(size_t(bm.bmWidth) * size_t(bm.bmHeight), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), out->data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    return lines > 0;
}

// Cuts a strip into images; transparent(x, y) says which pixels are see-through.
template <class Transparent>
int AddStrip(HIMAGELIST list, const std::vector<DWORD>& pixels, int width, int height, Transparent transparent) {
    if (list->cx <= 0 || width < list->cx) {
        return -1;
    }
    const int first = int(list->images.size());
    for (int left = 0; left + list->cx <= width; left += list->cx) {
        std::vector<DWORD> image(size_t(list->cx) * size_t(list->cy), 0);
        for (int y = 0; y < std::min(height, list->cy); ++y) {
            for (int x = 0; x < list->cx; ++x) {
                const DWORD p = pixels[size_t(y) * size_t(width) + size_t(left + x)] & 0x00FFFFFFu;
                if (!transparent(left + x, y, p)) {
                    image[size_t(y) * size_t(list->cx) + size_t(x)] = 0xFF000000u | p;
                }
            }
        }
        list->images.push_back(std::move(image));
    }
    return first;
}

DWORD ToPixel(COLORREF c) { return (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c); }

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
    if (cx <= 0 || cy <= 0) {
        return nullptr;
    }
    auto* list = new _IMAGELIST;
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    list->images.reserve(size_t(std::max(initial, 0)));
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    delete list;
    return list != nullptr;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list != nullptr ? int(list->images.size()) : 0; }

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
    if (list == nullptr) {
        return FALSE;
    }
    list->images.resize(count, std::vector<DWORD>(size_t(list->cx) * size_t(list->cy), 0));
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    if (list == nullptr || !ReadPixels(image, &width, &height, &pixels)) {
        return -1;
    }
    std::vector<DWORD> maskPixels;
    int mw = 0;
    int mh = 0;
    const bool masked = (list->flags & ILC_MASK) && mask != nullptr && ReadPixels(mask, &mw, &mh, &maskPixels);
    return AddStrip(list, pixels, width, height, [&](int x, int y, DWORD) {
        return masked && x < mw && y < mh && (maskPixels[size_t(y) * size_t(mw) + size_t(x)] & 0x00FFFFFFu) != 0;
    });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor) {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    if (list == nullptr || !ReadPixels(image, &width, &height, &pixels)) {
        return -1;
    }
    const DWORD key = ToPixel(maskColor);
    return AddStrip(list, pixels, width, height, [&](int, int, DWORD p) { return p == key; });
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
    if (list == nullptr || index < 0 || index >= int(list->images.size())) {
        return FALSE;
    }
    const size_t before = list->images.size();
    if (ImageList_Add(list, image, mask) < 0) {
        return FALSE;
    }
    list->images[size_t(index)] = std::move(list->images[before]);
    list->images.resize(before);
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    if (list == nullptr) {
        return FALSE;
    }
    if (index == -1) {
        list->images.clear();
        return TRUE;
    }
    if (index < 0 || index >= int(list->images.size())) {
        return FALSE;
    }
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF, UINT style) {
    if (list == nullptr || index < 0 || index >= int(list->images.size()) || dc == nullptr) {
        return FALSE;
    }
    const int cx = list->cx;
    const int cy = list->cy;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr || bits == nullptr) {
        return FALSE;
    }
    std::memcpy(bits, list->images[size_t(index)].data(), size_t(cx) * size_t(cy) * sizeof(DWORD));
    if (style & ILD_SELECTED) {
        // Selected images are tinted with the highlight colour, half and half.
        const DWORD tint = ToPixel(GetSysColor(COLOR_HIGHLIGHT));
        auto* p = static_cast<DWORD*>(bits);
        for (int i = 0; i < cx * cy; ++i) {
            const DWORD a = p[i] >> 24;
            if (a == 0) {
                continue;
            }
            DWORD out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                out |= ((((p[i] >> shift) & 0xFF) + ((tint >> shift) & 0xFF)) / 2) << shift;
            }
            p[i] = out;
        }
    }
    const COLORREF fill = background == CLR_DEFAULT ? list->background : background;
    if (!(style & ILD_TRANSPARENT) && fill != CLR_NONE) {
        RECT r{x, y, x + (dx > 0 ? dx : cx), y + (dy > 0 ? dy : cy)};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, dib);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, dx > 0 ? std::min(dx, cx) : cx, dy > 0 ? std::min(dy, cy) : cy, mem, 0, 0,
               dx > 0 ? std::min(dx, cx) : cx, dy > 0 ? std::min(dy, cy) : cy, blend);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (list == nullptr || cx == nullptr || cy == nullptr) {
        return FALSE;
    }
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
    if (list == nullptr || cx <= 0 || cy <= 0) {
        return FALSE;
    }
    list->cx = cx;
    list->cy = cy;
    list->images.clear();
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
    if (list == nullptr) {
        return CLR_NONE;
    }
    const COLORREF old = list->background;
    list->background = color;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) { return list != nullptr ? list->background : CLR_NONE; }
