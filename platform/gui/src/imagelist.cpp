/*
 * Keeps lists of equal-sized images in memory as pixel vectors and draws them through GDI. A
 * handle is the key into one shared registry, and a list is looked up and used under a single
 * mutex. Bitmaps and icons become straight-alpha pixels on the way in. On the way out RenderImage
 * applies overlay and style under the lock and hands back premultiplied pixels, so GDI draws or
 * builds an icon after the lock is released. Dragging works on its own copy of one image:
 * ImageList_BeginDrag must come first, ImageList_DragEnter creates and shows the window, and
 * ImageList_EndDrag destroys it.
 */
#include "platform/gui/imagelist.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// An image is cx * cy straight (not premultiplied) 0xAARRGGBB pixels; alpha 0 marks the mask.
struct _IMAGELIST {
    int cx = 0;
    int cy = 0;
    // Cut reads two things from the flags: the ILC_MASK bit, without which masks and key colours
    // are ignored, and the colour format bits.
    UINT flags = 0;
    int grow = 4;
    // Used when a draw passes CLR_DEFAULT. CLR_NONE lets the destination show through transparent
    // pixels.
    COLORREF background = CLR_NONE;
    // Each entry must hold exactly cx * cy pixels, row by row from the top, because drawing
    // indexes it with cx as the row length and checks no bounds.
    std::vector<std::vector<uint32_t>> images;
    std::array<int, 15> overlays{}; // the image of each overlay number plus 1, 0 for none
};

namespace {

// Guards the registry and the contents of the lists in it. The mutex is not recursive, so a
// function holding it must not call another ImageList function that takes it.
std::mutex& ListLock() {
    static std::mutex lock;
    return lock;
}

// The registry owns the lists, so erasing an entry frees the list. Callers must hold ListLock.
std::unordered_map<HIMAGELIST, std::unique_ptr<_IMAGELIST>>& Lists() {
    static std::unordered_map<HIMAGELIST, std::unique_ptr<_IMAGELIST>> lists;
    return lists;
}

// The handle is only compared as a key, so an unknown one gives null without being dereferenced.
// The pointer returned is good only while ListLock is held, since ImageList_Destroy may free the
// list afterwards.
_IMAGELIST* Find(HIMAGELIST handle) {
    auto it = Lists().find(handle);
    return it == Lists().end() ? nullptr : it->second.get();
}

// COLORREF keeps red in the low byte, while the pixels here keep blue there, so the two swap
// places and alpha becomes opaque: 0x00112233 turns into 0xFF332211.
uint32_t FromColorRef(COLORREF c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The pixels of a bitmap, top-down, as 0xAARRGGBB; alpha is whatever the bitmap holds.
bool ReadBitmap(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* pixels) {
    BITMAP info{};
    if (!bitmap || !GetObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return false;
    BITMAPINFO header{};
    // The negative height asks for top-down rows. At 32 bits a pixel the rows need no padding, so
    // the vector can be indexed as y * width + x.
    header.bmiHeader = BITMAPINFOHEADER{
        sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    pixels->assign(size_t(info.bmWidth) * size_t(info.bmHeight), 0);
    if (GetDIBits(nullptr, bitmap, 0, UINT(info.bmHeight), pixels->data(), &header, DIB_RGB_COLORS) <= 0)
        return false;
    *width = info.bmWidth;
    *height = info.bmHeight;
    return true;
}

// A bitmap without an alpha channel usually reads back with alpha 0 throughout. Taking that at
// face value would make the picture invisible, so callers treat such pixels as opaque.
bool AnyAlpha(const std::vector<uint32_t>& pixels) {
    return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
}

// Cuts a strip into images. transparent(x, y) tells the masked pixels; 32-bit lists keep a source
// alpha channel when the source has one.
template <typename Transparent>
std::vector<std::vector<uint32_t>> Cut(const _IMAGELIST& list, const std::vector<uint32_t>& pixels, int width,
                                       int height, Transparent transparent) {
    std::vector<std::vector<uint32_t>> out;
    // Clearing the lowest bit, which is ILC_MASK, leaves the colour format to compare.
    const bool keepAlpha = (list.flags & 0xFEu) == ILC_COLOR32 && AnyAlpha(pixels);
    // Only whole images count: a strip 50 wide with cx 16 gives 3 images and drops the last 2
    // columns. A strip narrower than cx gives none, which callers report as failure.
    const int count = width / list.cx;
    for (int n = 0; n < count; ++n) {
        std::vector<uint32_t> image(size_t(list.cx) * size_t(list.cy), 0);
        // A strip shorter than the list leaves the lower rows at 0, fully transparent; extra rows
        // in a taller one are ignored.
        for (int y = 0; y < std::min(list.cy, height); ++y) {
            for (int x = 0; x < list.cx; ++x) {
                const int sx = n * list.cx + x;
                const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(sx)];
                uint32_t alpha = keepAlpha ? (p >> 24) : 0xFFu;
                // The mask overrides a kept source alpha. The colour bits stay in the pixel even
                // when it is masked, so ILD_IMAGE can still draw them.
                if ((list.flags & ILC_MASK) && transparent(sx, y))
                    alpha = 0;
                image[size_t(y) * size_t(list.cx) + size_t(x)] = (alpha << 24) | (p & 0xFFFFFFu);
            }
        }
        out.push_back(std::move(image));
    }
    return out;
}

// Any mask pixel that is not black hides the image pixel at the same place. With no mask, or
// beyond the mask's edges, pixels are not masked. An unreadable image gives an empty result.
std::vector<std::vector<uint32_t>> CutWithMask(const _IMAGELIST& list, HBITMAP image, HBITMAP mask) {
    int w = 0;
    int h = 0;
    std::vector<uint32_t> pixels;
    if (!ReadBitmap(image, &w, &h, &pixels))
        return {};
    int mw = 0;
    int mh = 0;
    std::vector<uint32_t> maskPixels;
    const bool haveMask = mask && ReadBitmap(mask, &mw, &mh, &maskPixels);
    return Cut(list, pixels, w, h, [&](int x, int y) {
        return haveMask && x < mw && y < mh &&
               (maskPixels[size_t(y) * size_t(mw) + size_t(x)] & 0xFFFFFFu) != 0;
    });
}

// One image from an icon, scaled to the list's size by nearest pixels.
bool IconImage(const _IMAGELIST& list, HICON icon, std::vector<uint32_t>* image) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return false;
    int w = 0;
    int h = 0;
    int mw = 0;
    int mh = 0;
    std::vector<uint32_t> color;
    std::vector<uint32_t> mask;
    // Both bitmaps are required, so an icon without a colour bitmap is refused.
    const bool ok = ReadBitmap(info.hbmColor, &w, &h, &color) && ReadBitmap(info.hbmMask, &mw, &mh, &mask);
    // GetIconInfo hands out new bitmaps that the caller must delete. This happens before the
    // result is tested so that a failed read does not leak them.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (!ok)
        return false;
    const bool alpha = AnyAlpha(color);
    image->assign(size_t(list.cx) * size_t(list.cy), 0);
    for (int y = 0; y < list.cy; ++y) {
        for (int x = 0; x < list.cx; ++x) {
            // Maps the target pixel back to the source, rounding down: with a 32-wide icon and cx
            // 16, x = 5 reads column 10. The result stays below w because x is below cx.
            const int sx = x * w / list.cx;
            const int sy = y * h / list.cy;
            uint32_t p = color[size_t(sy) * size_t(w) + size_t(sx)];
            uint32_t a = alpha ? (p >> 24) : 0xFFu;
            if (a && a < 0xFFu) { // icon pictures are premultiplied
                uint32_t straight = 0;
                // Undoes the premultiplication: a channel of 64 at alpha 128 becomes 64 * 255 /
                // 128 = 127. The cap at 255 stops a channel larger than its alpha from spilling
                // into the next one.
                for (int shift = 0; shift <= 16; shift += 8)
                    straight |= std::min<uint32_t>(((p >> shift) & 0xFFu) * 255u / a, 255u) << shift;
                p = straight;
            }
            // The mask may be smaller than the colour bitmap, so its coordinates are held to the
            // last column and row. It decides transparency only when the colour bitmap has no
            // alpha of its own.
            const int mx = std::min(sx, mw - 1);
            const int my = std::min(sy, mh - 1);
            if (!alpha && (mask[size_t(my) * size_t(mw) + size_t(mx)] & 0xFFFFFFu) != 0)
                a = 0;
            (*image)[size_t(y) * size_t(list.cx) + size_t(x)] = (a << 24) | (p & 0xFFFFFFu);
        }
    }
    return true;
}

// A 32-bit top-down DIB section holding premultiplied pixels, selected into a memory DC.
struct PremultipliedSurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Points into the DIB section's memory, so it is valid only as long as the bitmap exists.
    uint32_t* bits = nullptr;
    PremultipliedSurface(int width, int height) {
        BITMAPINFO info{};
        info.bmiHeader =
            BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* raw = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
        bits = static_cast<uint32_t*>(raw);
        dc = CreateCompatibleDC(nullptr);
        if (dc && bitmap)
            old = SelectObject(dc, bitmap);
    }
    // The original bitmap goes back into the DC first, because GDI will not delete a bitmap that
    // is still selected.
    ~PremultipliedSurface() {
        if (dc) {
            if (old)
                SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bitmap)
            DeleteObject(bitmap);
    }
    // A copy would release the same DC and bitmap a second time.
    PremultipliedSurface(const PremultipliedSurface&) = delete;
    PremultipliedSurface& operator=(const PremultipliedSurface&) = delete;
    // The constructor cannot report failure, so callers must check this before writing to bits.
    bool Ok() const { return dc && bitmap && bits; }
};

// Scales each channel by alpha, as AlphaBlend and layered windows expect. Adding 127 rounds to
// nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 0 gives a pixel of all zeros.
uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 0xFFu)
        return p;
    uint32_t out = a << 24;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((((p >> shift) & 0xFFu) * a + 127) / 255) << shift;
    return out;
}

// Blends the colour channels and keeps the alpha of p. Channels 100 and 200 at share 128 give
// (12800 + 25600) >> 8 = 150.
uint32_t Mix(uint32_t p, uint32_t with, uint32_t share) { // share of `with` in 256ths
    uint32_t out = p & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t a = (p >> shift) & 0xFFu;
        const uint32_t b = (with >> shift) & 0xFFu;
        out |= ((a * (256 - share) + b * share) >> 8) << shift;
    }
    return out;
}

// The pixels one draw puts down (premultiplied), by the drawing style.
std::vector<uint32_t> Render(const _IMAGELIST& list, const std::vector<uint32_t>& image, int w, int h,
                             COLORREF background, COLORREF foreground, UINT style) {
    // The order matters: the default is first replaced by the list's own colour, then a
    // transparent or mask draw drops the background whichever way it was chosen.
    if (background == CLR_DEFAULT)
        background = list.background;
    if (style & (ILD_TRANSPARENT | ILD_MASK))
        background = CLR_NONE;
    if (foreground == CLR_DEFAULT || foreground == CLR_NONE)
        foreground = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t fg = FromColorRef(foreground);
    const uint32_t share = (style & ILD_BLEND50) ? 128 : (style & ILD_BLEND25) ? 64 : 0;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = image[size_t(y) * size_t(list.cx) + size_t(x)];
            // Forces the pixel opaque, so masked areas show their stored colour.
            if (style & ILD_IMAGE)
                p |= 0xFF000000u;
            if (style & ILD_MASK) {
                p = (p >> 24) ? 0xFF000000u : 0xFFFFFFFFu; // black where the image is, white where not
            } else {
                // Only visible pixels are tinted, and Mix keeps their alpha, so the outline of the
                // image does not change.
                if (share && (p >> 24))
                    p = Mix(p, fg, share);
                // Alpha serves as the share in 256ths, and the result is opaque. Alpha 0 gives
                // exactly the background. Fully opaque pixels are left out because a share of 255
                // in 256 would let a trace of the background in.
                if (background != CLR_NONE && (p >> 24) != 0xFFu) {
                    // Over the list's background colour instead of the destination.
                    const uint32_t a = p >> 24;
                    p = Mix(FromColorRef(background), p | 0xFF000000u, a) | 0xFF000000u;
                }
            }
            out[size_t(y) * size_t(w) + size_t(x)] = Premultiply(p);
        }
    }
    return out;
}

// The image the style's overlay number stands for; -1 for none.
int OverlayImage(const _IMAGELIST& list, UINT style) {
    // The overlay number sits in bits 8 to 11 of the style, so it ranges from 0 to 15: style 0x300
    // means overlay 3, stored in overlays[2].
    const UINT overlay = (style & ILD_OVERLAYMASK) >> 8;
    if (overlay == 0)
        return -1;
    // An unset slot holds 0 and so yields -1. The upper bound is checked here because the list can
    // shrink after the overlay was set; the draw then goes ahead without it.
    const int image = list.overlays[overlay - 1] - 1;
    return image < int(list.images.size()) ? image : -1;
}

// The top image laid over the bottom one (both straight alpha), as the eye sees them together.
std::vector<uint32_t> Over(const std::vector<uint32_t>& top, const std::vector<uint32_t>& bottom) {
    std::vector<uint32_t> out(bottom.size());
    for (size_t i = 0; i < bottom.size(); ++i) {
        const uint32_t ta = top[i] >> 24;
        const uint32_t ba = bottom[i] >> 24;
        const uint32_t below = ba * (255 - ta) / 255; // the share of the bottom that shows through
        const uint32_t a = ta + below;
        // Where both are fully transparent the pixel stays 0, which also avoids dividing by zero
        // below.
        if (a == 0)
            continue;
        uint32_t p = a << 24;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t tc = (top[i] >> shift) & 0xFFu;
            const uint32_t bc = (bottom[i] >> shift) & 0xFFu;
            p |= ((tc * ta + bc * below + a / 2) / a) << shift;
        }
        out[i] = p;
    }
    return out;
}

// The pixels of one draw of an image: *w x *h of its top-left part (0: the whole width or height),
// set to the size drawn. False for a bad list or index.
bool RenderImage(HIMAGELIST handle, int index, int* w, int* h, COLORREF background, COLORREF foreground,
                 UINT style, std::vector<uint32_t>* pixels) {
    // Held until the pixels are finished, since Render reads the list's images directly. The
    // caller gets its own vector and needs no lock.
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list || index < 0 || index >= int(list->images.size()))
        return false;
    *w = *w > 0 ? std::min(*w, list->cx) : list->cx;
    *h = *h > 0 ? std::min(*h, list->cy) : list->cy;
    const int overlay = OverlayImage(*list, style);
    if (overlay < 0) {
        *pixels = Render(*list, list->images[size_t(index)], *w, *h, background, foreground, style);
    } else {
        // The overlay is merged before rendering, so blending, masking and background apply to the
        // combined picture.
        const auto image = Over(list->images[size_t(overlay)], list->images[size_t(index)]);
        *pixels = Render(*list, image, *w, *h, background, foreground, style);
    }
    return true;
}

// Expects exactly w * h pixels. The constant fades the whole picture on top of each pixel's alpha;
// 0xFF means no extra fading.
BOOL Blend(HDC dc, int x, int y, int w, int h, const std::vector<uint32_t>& premultiplied, BYTE constant) {
    PremultipliedSurface surface(w, h);
    if (!surface.Ok())
        return FALSE;
    std::copy(premultiplied.begin(), premultiplied.end(), surface.bits);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, constant, AC_SRC_ALPHA};
    return AlphaBlend(dc, x, y, w, h, surface.dc, 0, 0, w, h, blend);
}

// The drag image and its window.
struct DragState {
    // A private one-image list outside the registry, so the source list may change or be destroyed
    // during the drag.
    _IMAGELIST image;
    POINT hotspot{0, 0};
    HWND window = nullptr;
    // Positions are relative to this window's top-left corner, or to the screen when it is null.
    HWND lock = nullptr;
    POINT position{0, 0};
    bool active = false;
    bool shown = false;
};

DragState& Drag() {
    static DragState state;
    return state;
}

// 176 of 255, so the dragged picture is about 69% opaque at most.
const BYTE kDragAlpha = 0xB0;

// Puts the hotspot under the given position. With the lock window at (100, 50), position (30, 20)
// and hotspot (8, 8), the window goes to (122, 62). The size and the active window stay as they
// are.
void PlaceDragWindow(DragState& d) {
    RECT origin{0, 0, 0, 0};
    if (d.lock)
        GetWindowRect(d.lock, &origin);
    const int x = origin.left + d.position.x - d.hotspot.x;
    const int y = origin.top + d.position.y - d.hotspot.y;
    SetWindowPos(d.window, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

// Needs the image that ImageList_BeginDrag stored, since it renders the first entry. The window is
// created hidden, and ShowDrag places it before showing it.
HWND CreateDragWindow(DragState& d) {
    static const char kClass[] = "ImageListDragImage";
    WNDCLASS existing;
    // The class stays registered after a drag ends, so later drags find it and skip the
    // registration.
    if (!GetClassInfo(nullptr, kClass, &existing)) {
        WNDCLASS wc{};
        wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // Lets mouse hit tests pass to the window underneath, so the picture does not cover
            // the drop target.
            if (message == WM_NCHITTEST)
                return HTTRANSPARENT;
            return DefWindowProc(hwnd, message, wParam, lParam);
        };
        wc.lpszClassName = kClass;
        RegisterClass(&wc);
    }
    const int w = d.image.cx;
    const int h = d.image.cy;
    HWND hwnd = CreateWindowEx(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW |
                                   WS_EX_NOACTIVATE,
                               kClass, "", WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return nullptr;
    PremultipliedSurface surface(w, h);
    if (surface.Ok()) {
        const auto pixels =
            Render(d.image, d.image.images.front(), w, h, CLR_NONE, CLR_DEFAULT, ILD_TRANSPARENT);
        std::copy(pixels.begin(), pixels.end(), surface.bits);
        POINT source{0, 0};
        SIZE size{w, h};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, kDragAlpha, AC_SRC_ALPHA};
        // The system keeps this content for the layered window, so the window procedure needs no
        // painting and the surface can go away on return.
        UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, surface.dc, &source, 0, &blend, ULW_ALPHA);
    }
    return hwnd;
}

// The window is moved before it becomes visible, so it does not flash at its old place. SW_SHOWNA
// shows it without taking activation from the window being dragged over.
void ShowDrag(DragState& d, bool show) {
    d.shown = show;
    if (!d.window)
        return;
    if (show)
        PlaceDragWindow(d);
    ShowWindow(d.window, show ? SW_SHOWNA : SW_HIDE);
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
    if (cx <= 0 || cy <= 0 || initial < 0)
        return nullptr;
    auto list = std::make_unique<_IMAGELIST>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    list->grow = std::max(grow, 1);
    // Only reserves room; the new list still has no images.
    list->images.reserve(size_t(initial));
    // Taken before the move, which empties the local pointer but leaves the list at the same
    // address.
    HIMAGELIST handle = list.get();
    std::lock_guard<std::mutex> lock(ListLock());
    Lists().emplace(handle, std::move(list));
    return handle;
}

BOOL ImageList_Destroy(HIMAGELIST handle) {
    std::lock_guard<std::mutex> lock(ListLock());
    return Lists().erase(handle) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    return list ? int(list->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST handle, UINT count) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list)
        return FALSE;
    // Growing adds fully transparent images to be filled by ImageList_Replace or
    // ImageList_ReplaceIcon; shrinking drops images from the end.
    list->images.resize(count, std::vector<uint32_t>(size_t(list->cx) * size_t(list->cy), 0));
    return TRUE;
}

// Appends each whole image of the strip and returns the index of the first new one, or -1 if
// nothing could be cut.
int ImageList_Add(HIMAGELIST handle, HBITMAP image, HBITMAP mask) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list)
        return -1;
    auto images = CutWithMask(*list, image, mask);
    if (images.empty())
        return -1;
    const int first = int(list->images.size());
    for (auto& i : images)
        list->images.push_back(std::move(i));
    return first;
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP image, COLORREF maskColor) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    int w = 0;
    int h = 0;
    std::vector<uint32_t> pixels;
    if (!list || !ReadBitmap(image, &w, &h, &pixels))
        return -1;
    // Alpha is stripped from both sides of the comparison, so a pixel matches the key by colour
    // alone.
    const uint32_t key = FromColorRef(maskColor) & 0xFFFFFFu;
    auto images = Cut(*list, pixels, w, h, [&](int x, int y) {
        return (pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu) == key;
    });
    if (images.empty())
        return -1;
    const int first = int(list->images.size());
    for (auto& i : images)
        list->images.push_back(std::move(i));
    return first;
}

BOOL ImageList_Replace(HIMAGELIST handle, int index, HBITMAP image, HBITMAP mask) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list || index < 0 || index >= int(list->images.size()))
        return FALSE;
    auto images = CutWithMask(*list, image, mask);
    if (images.empty())
        return FALSE;
    // Only the first image of the strip is used, even when it holds more.
    list->images[size_t(index)] = std::move(images.front());
    return TRUE;
}

// Index -1 appends the icon; the return value is the index it ended up at. The icon is converted
// first, so a failure leaves the list unchanged.
int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list || index < -1 || index >= int(list->images.size()))
        return -1;
    std::vector<uint32_t> image;
    if (!IconImage(*list, icon, &image))
        return -1;
    if (index == -1) {
        list->images.push_back(std::move(image));
        return int(list->images.size()) - 1;
    }
    list->images[size_t(index)] = std::move(image);
    return index;
}

// Index -1 removes the whole set. Removing a single image moves the later ones down by one, so
// indexes callers hold for those shift too.
BOOL ImageList_Remove(HIMAGELIST handle, int index) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list || index < -1 || index >= int(list->images.size()))
        return FALSE;
    if (index == -1)
        list->images.clear();
    else
        list->images.erase(list->images.begin() + index);
    return TRUE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST handle, int image, int overlay) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list || image < 0 || image >= int(list->images.size()) || overlay < 1 ||
        overlay > int(list->overlays.size()))
        return FALSE;
    // Stored plus 1 so that 0 can mean unset: image 4 as overlay 2 puts 5 in overlays[1], and
    // style 0x200 then draws it.
    list->overlays[size_t(overlay - 1)] = image + 1;
    return TRUE;
}

// The zero sizes ask for the whole image, and CLR_DEFAULT takes the list's background and the
// system highlight colour for blending.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

// dx and dy crop rather than scale: they select the top-left part of the image, are limited to its
// size, and mean the full extent when 0 or less.
BOOL ImageList_DrawEx(HIMAGELIST handle, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style) {
    std::vector<uint32_t> pixels;
    int w = dx;
    int h = dy;
    if (!RenderImage(handle, index, &w, &h, background, foreground, style, &pixels))
        return FALSE;
    return Blend(dc, x, y, w, h, pixels, 0xFF);
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list)
        return FALSE;
    // Either pointer may be null when the caller wants only one dimension.
    if (cx)
        *cx = list->cx;
    if (cy)
        *cy = list->cy;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST handle, int cx, int cy) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list || cx <= 0 || cy <= 0)
        return FALSE;
    // Images cut for the old size would be read with the wrong row length, so they cannot be kept.
    // The list is emptied even if the size is the same as before.
    list->cx = cx;
    list->cy = cy;
    list->images.clear(); // a new size empties the list
    return TRUE;
}

// Returns the previous colour. CLR_NONE can mean either that no background was set or that the
// handle is unknown.
COLORREF ImageList_SetBkColor(HIMAGELIST handle, COLORREF color) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    if (!list)
        return CLR_NONE;
    const COLORREF old = list->background;
    list->background = color;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST handle) {
    std::lock_guard<std::mutex> lock(ListLock());
    _IMAGELIST* list = Find(handle);
    return list ? list->background : CLR_NONE;
}

// Builds a new icon that the caller must destroy. The colour bitmap receives premultiplied pixels,
// the form IconImage expects when it reads an icon back.
HICON ImageList_GetIcon(HIMAGELIST handle, int index, UINT) {
    std::vector<uint32_t> pixels;
    int w = 0;
    int h = 0;
    if (!RenderImage(handle, index, &w, &h, CLR_NONE, CLR_DEFAULT, ILD_TRANSPARENT, &pixels))
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HICON icon = nullptr;
    if (color && mask && bits) {
        std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, mask);
        // The one-bit mask is white where the image is fully transparent and black elsewhere;
        // partly transparent pixels count as part of the image.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixelV(dc, x, y,
                          (pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) ? RGB(0, 0, 0)
                                                                            : RGB(255, 255, 255));
        // The mask must be out of the DC before it is used for the icon and deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        ICONINFO ii{TRUE, 0, 0, mask, color};
        icon = CreateIconIndirect(&ii);
    }
    // CreateIconIndirect copies both bitmaps, so they are deleted whether or not the icon was
    // made.
    if (color)
        DeleteObject(color);
    if (mask)
        DeleteObject(mask);
    return icon;
}

HIMAGELIST ImageList_LoadImage(HINSTANCE instance, LPCSTR name, int cx, int grow, COLORREF maskColor,
                               UINT type, UINT flags) {
    if (type != IMAGE_BITMAP)
        return nullptr;
    auto bitmap = static_cast<HBITMAP>(LoadImage(instance, name, IMAGE_BITMAP, 0, 0, flags));
    BITMAP info{};
    if (!bitmap || !GetObject(bitmap, sizeof info, &info) || cx <= 0) {
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    const UINT listFlags = ILC_COLOR32 | (maskColor != CLR_NONE ? ILC_MASK : 0u);
    // The bitmap's full height becomes the image height: a 64 x 16 bitmap with cx 16 gives four 16
    // x 16 images. cx was checked above, so the division cannot be by zero.
    HIMAGELIST list = ImageList_Create(cx, info.bmHeight, listFlags, info.bmWidth / cx, grow);
    const int added = maskColor != CLR_NONE ? ImageList_AddMasked(list, bitmap, maskColor)
                                            : ImageList_Add(list, bitmap, nullptr);
    // The list holds its own copy of the pixels, so the bitmap is no longer needed.
    DeleteObject(bitmap);
    // Adding fails, for example, when the bitmap is narrower than cx. The new list is then
    // destroyed, as the caller gets no handle to free it with.
    if (added < 0) {
        ImageList_Destroy(list);
        return nullptr;
    }
    return list;
}

// Only prepares the drag; nothing is visible until ImageList_DragEnter. A drag still running is
// ended first, even if the new handle or index then turns out to be bad.
BOOL ImageList_BeginDrag(HIMAGELIST handle, int index, int hotspotX, int hotspotY) {
    DragState& d = Drag();
    if (d.active)
        ImageList_EndDrag();
    {
        std::lock_guard<std::mutex> lock(ListLock());
        _IMAGELIST* list = Find(handle);
        if (!list || index < 0 || index >= int(list->images.size()))
            return FALSE;
        d.image.cx = list->cx;
        d.image.cy = list->cy;
        d.image.flags = list->flags;
        d.image.images.assign(1, list->images[size_t(index)]);
    }
    d.hotspot = POINT{hotspotX, hotspotY};
    d.active = true;
    return TRUE;
}

// The window is created on the first entry and reused on later ones, so moving between windows
// changes only the lock window and position.
BOOL ImageList_DragEnter(HWND lock, int x, int y) {
    DragState& d = Drag();
    if (!d.active)
        return FALSE;
    if (!d.window)
        d.window = CreateDragWindow(d);
    if (!d.window)
        return FALSE;
    d.lock = lock;
    d.position = POINT{x, y};
    ShowDrag(d, true);
    return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
    DragState& d = Drag();
    if (!d.active)
        return FALSE;
    d.position = POINT{x, y};
    // While hidden, only the position is recorded; ShowDrag applies it when the picture is shown
    // again.
    if (d.window && d.shown)
        PlaceDragWindow(d);
    return TRUE;
}

// Hides the picture but keeps the window and the drag, so ImageList_DragEnter can resume it. The
// window argument is not used.
BOOL ImageList_DragLeave(HWND) {
    DragState& d = Drag();
    if (!d.active)
        return FALSE;
    ShowDrag(d, false);
    return TRUE;
}

// Works only after ImageList_DragEnter has created the window. The position is kept, so the
// picture returns at the last place recorded.
BOOL ImageList_DragShowNolock(BOOL show) {
    DragState& d = Drag();
    if (!d.active || !d.window)
        return FALSE;
    ShowDrag(d, show != FALSE);
    return TRUE;
}

// The window goes first, because resetting the state discards its handle and the copied image.
// DestroyWindow works only on the thread that created the window, so the drag must end on the
// thread that entered it.
void ImageList_EndDrag() {
    DragState& d = Drag();
    if (d.window)
        DestroyWindow(d.window);
    d = DragState{};
}
