// Image lists: equally sized images kept as premultiplied 32-bit pixels with their transparency, drawn
// with alpha blending.
#include "control.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Stores each image as its own block of cx by cy pixels, fills the blocks from bitmaps and blends
// them onto a device context. ImageList_Add and ImageList_AddMasked read a bitmap through
// ReadPixels and let AddStrip cut it up, differing just in how a transparent pixel is recognised.
// Drawing goes through ImageList_DrawEx, which works on a temporary copy. The second half shows a
// dragged image in a small layered window, with its state held per thread. There the order is
// begin, enter, any number of moves, leave and end; the calls between begin and end return FALSE
// without a drag window.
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
    // A negative height asks for rows from the top down, which the row arithmetic in AddStrip
    // expects. At 32 bits a row needs no padding, so width times height values are enough.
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
    // A strip narrower than one image adds nothing and yields -1, which ImageList_Replace relies
    // on to detect failure.
    if (list->cx <= 0 || width < list->cx) {
        return -1;
    }
    const int first = int(list->images.size());
    // Takes whole images only: with cx = 16 a strip 40 wide gives images at 0 and 16, and the last
    // 8 columns are dropped. Rows missing from a lower strip stay transparent, and rows beyond cy
    // are ignored.
    for (int left = 0; left + list->cx <= width; left += list->cx) {
        std::vector<DWORD> image(size_t(list->cx) * size_t(list->cy), 0);
        for (int y = 0; y < std::min(height, list->cy); ++y) {
            for (int x = 0; x < list->cx; ++x) {
                // The top byte of the source pixel is not alpha here, so it is cleared before the
                // colour key comparison and before full alpha is set.
                const DWORD p = pixels[size_t(y) * size_t(width) + size_t(left + x)] & 0x00FFFFFFu;
                if (!transparent(left + x, y, p)) {
                    // Stored pixels are either fully opaque or entirely 0. In both cases the
                    // premultiplied colour equals the plain one, so no multiplication is needed.
                    image[size_t(y) * size_t(list->cx) + size_t(x)] = 0xFF000000u | p;
                }
            }
        }
        list->images.push_back(std::move(image));
    }
    return first;
}

// COLORREF keeps red in the lowest byte while the pixels keep blue there, so the two are swapped:
// RGB(255, 128, 0) becomes 0xFF8000. The top byte comes out 0, as the key comparison requires.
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
    // The initial count merely reserves room; the new list holds no images. The caller owns the
    // list and frees it with ImageList_Destroy.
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
    // Shrinking drops images from the end, and growing appends fully transparent ones.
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
    // The mask is read only if the list was created with ILC_MASK. A nonblack mask pixel means
    // transparent; image pixels outside a smaller mask stay opaque, as does everything when there
    // is no usable mask.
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
    // The new picture is first appended and then moved into place, so a failed add leaves the list
    // as it was. With 5 images and a bitmap holding two, the additions land at 5 and 6, number 5
    // moves to index, and the resize to 5 drops the rest.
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
    // Index -1 empties the list. Removing a single image moves the later ones down by one, so
    // indices held by callers shift.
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

// Draws one image at its own size. A dx or dy of 0 or less means the full extent; a smaller one
// crops and a larger one widens only the background fill, without stretching the image.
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
    // Works on a copy, so the tint below never reaches the stored image.
    std::memcpy(bits, list->images[size_t(index)].data(), size_t(cx) * size_t(cy) * sizeof(DWORD));
    if (style & ILD_SELECTED) {
        // Selected images are tinted with the highlight colour, half and half.
        const DWORD tint = ToPixel(GetSysColor(COLOR_HIGHLIGHT));
        auto* p = static_cast<DWORD*>(bits);
        for (int i = 0; i < cx * cy; ++i) {
            const DWORD a = p[i] >> 24;
            // Transparent pixels stay 0; tinting them would show the image's whole rectangle.
            if (a == 0) {
                continue;
            }
            DWORD out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // Averages each colour byte with the highlight: 0xFF and 0x00 give 0x7F. Masking
                // to one byte before adding keeps a carry out of the neighbouring channel.
                out |= ((((p[i] >> shift) & 0xFF) + ((tint >> shift) & 0xFF)) / 2) << shift;
            }
            p[i] = out;
        }
    }
    const COLORREF fill = background == CLR_DEFAULT ? list->background : background;
    // A list starts with CLR_NONE, so ImageList_Draw fills no background until
    // ImageList_SetBkColor has set a colour. ILD_TRANSPARENT suppresses the fill in any case.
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
    // The bitmap has to be selected out of the memory context before it can be deleted.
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
    // Stored images have the old dimensions, and drawing copies cx times cy pixels from them, so
    // keeping them after enlarging would read past their end.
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

// ---------------------------------------------------------------------------------------------------
// Drag images

namespace {

struct DragState {
    HIMAGELIST image = nullptr; // a copy of the dragged image
    POINT hotspot{};
    // Window whose top-left corner the drag coordinates are relative to; null means they are
    // screen coordinates already.
    HWND lock = nullptr;
    HWND window = nullptr;
    POINT at{}; // screen position of the hotspot
    bool shown = false;
};

DragState& Drag() {
    thread_local DragState drag; // a drag belongs to the thread that runs it
    return drag;
}

LRESULT CALLBACK DragProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST:
        // Lets mouse hits pass to the windows beneath, so the drag image under the pointer doesn't
        // catch them itself.
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return gui::controls::PaintWith(hwnd, [](HDC dc) {
            if (Drag().image != nullptr) {
                // Transparent pixels are filled with the same magenta that ImageList_BeginDrag
                // sets as colour key; the two values must stay equal or a coloured box appears
                // around the image.
                ImageList_DrawEx(Drag().image, 0, dc, 0, 0, 0, 0, RGB(255, 0, 255), CLR_NONE, ILD_NORMAL);
            }
        });
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Brings the drag window in line with the state, so callers change the state first. The hotspot
// stays under the given point: at (300, 200) with hotspot (8, 8) puts the window's corner at (292,
// 192).
void Place() {
    DragState& d = Drag();
    if (d.window == nullptr) {
        return;
    }
    if (!d.shown) {
        ShowWindow(d.window, SW_HIDE);
        return;
    }
    SetWindowPos(d.window, HWND_TOPMOST, d.at.x - d.hotspot.x, d.at.y - d.hotspot.y, d.image->cx, d.image->cy,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(d.window, nullptr, TRUE);
}

POINT ToScreen(HWND lock, int x, int y) {
    POINT p{x, y};
    if (lock != nullptr) {
        // Relative to the window's top-left corner, as the drag calls are.
        RECT r;
        // This is the outer rectangle including the frame, not the client area. A window at (100,
        // 50) turns (20, 30) into (120, 80).
        GetWindowRect(lock, &r);
        p.x += r.left;
        p.y += r.top;
    }
    return p;
}

} // namespace

BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int dxHotspot, int dyHotspot) {
    if (list == nullptr || index < 0 || index >= int(list->images.size())) {
        return FALSE;
    }
    // Ends a drag still under way on this thread, which frees its window and image before the
    // state is overwritten.
    ImageList_EndDrag();
    DragState& d = Drag();
    d.image = ImageList_Create(list->cx, list->cy, list->flags, 1, 1);
    // The copy makes the drag independent of the source list, which may change or be destroyed
    // meanwhile.
    d.image->images.push_back(list->images[size_t(index)]);
    d.hotspot = POINT{dxHotspot, dyHotspot};
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = DragProc;
        wc.lpszClassName = "TavoDragImage";
        RegisterClass(&wc);
        registered = true;
    }
    // Created without WS_VISIBLE, so nothing appears until ImageList_DragEnter supplies a
    // position.
    d.window = CreateWindowEx(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                              "TavoDragImage", "", WS_POPUP, 0, 0, list->cx, list->cy, nullptr, nullptr, nullptr, nullptr);
    if (d.window != nullptr) {
        // Magenta stands for the image's transparent pixels; the rest shows half through.
        SetLayeredWindowAttributes(d.window, RGB(255, 0, 255), 160, LWA_ALPHA | LWA_COLORKEY);
    }
    return d.window != nullptr;
}

BOOL ImageList_DragEnter(HWND lock, int x, int y) {
    DragState& d = Drag();
    if (d.window == nullptr) {
        return FALSE;
    }
    d.lock = lock;
    d.at = ToScreen(lock, x, y);
    d.shown = true;
    Place();
    return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
    DragState& d = Drag();
    if (d.window == nullptr) {
        return FALSE;
    }
    d.at = ToScreen(d.lock, x, y);
    Place();
    return TRUE;
}

BOOL ImageList_DragLeave(HWND) {
    DragState& d = Drag();
    if (d.window == nullptr) {
        return FALSE;
    }
    // Position and lock window are kept, so the image can be shown again where it was or moved
    // while hidden.
    d.shown = false;
    Place();
    return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show) {
    DragState& d = Drag();
    if (d.window == nullptr) {
        return FALSE;
    }
    d.shown = show != FALSE;
    Place();
    return TRUE;
}

void ImageList_EndDrag() {
    DragState& d = Drag();
    if (d.window != nullptr) {
        DestroyWindow(d.window);
    }
    // Also fine with no drag in progress, since deleting a null list does nothing. The reset to a
    // fresh DragState clears the handles just freed, so later drag calls find no window and return
    // FALSE.
    ImageList_Destroy(d.image);
    d = DragState{};
}

namespace gui {
HWND DragImageWindow() { return Drag().shown ? Drag().window : nullptr; }
} // namespace gui
