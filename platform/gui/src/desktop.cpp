/*
 * Builds pictures of the virtual desktop out of the surfaces of its top-level windows, for the
 * shown frame, for screen snapshots and for PNG files, and keeps the state of layered windows.
 * ComposeInto is the centre: it walks the windows from the top to share out the requested area,
 * then draws the shares from the bottom up. It takes the user lock itself, and std::mutex is not
 * recursive, so callers that read window or screen state do so in a scope that ends first. The
 * layered window calls store their state under that lock and report damage afterwards, which
 * ComposeDamage turns into drawing.
 */
#include "gdi_internal.h"
#include "platform/gui/window_picture.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace gui {
namespace {

// Either source of pixels is enough: a layered window can be drawn from its picture without having
// a surface.
bool Composed(const Window* w) {
    return (w->style & WS_VISIBLE) && (w->surface || w->layeredPicture);
}

// A window that covers its whole rectangle with its own pixels: what lies below it there is not drawn.
bool Opaque(const Window* w) {
    // A shape, layering or a surface smaller than the rectangle each let something below show
    // through. A window 200 wide with a surface 180 wide leaves 20 columns uncovered, so it must
    // not hide what lies under it.
    return (w->style & WS_VISIBLE) && w->surface && !w->windowRegion && !(w->exStyle & WS_EX_LAYERED) &&
           w->surface->width >= w->rect.right - w->rect.left &&
           w->surface->height >= w->rect.bottom - w->rect.top;
}

// Draws one top-level window's surface at its place within `area`, honouring its shape and layering.
void ComposeWindow(cairo_t* cr, Window* w, const Region& area) {
    cairo_save(cr);
    // `area` is in screen coordinates, so it is clipped before the translation below. The later
    // clips are in window coordinates and narrow this one, since cairo intersects successive
    // clips.
    for (const RECT& r : area.Rects()) {
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    cairo_clip(cr);
    cairo_translate(cr, w->rect.left, w->rect.top);
    if (w->windowRegion) {
        // The window region is relative to the window's top left corner, which is why it is
        // applied after the translation.
        for (const RECT& r : w->windowRegion->Rects()) {
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        cairo_clip(cr);
    } else {
        cairo_rectangle(cr, 0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        cairo_clip(cr);
    }
    cairo_surface_t* source = w->surface ? w->surface->surface : nullptr;
    cairo_surface_t* keyed = nullptr;
    if ((w->exStyle & WS_EX_LAYERED) && w->layeredPicture) {
        // Per-pixel alpha: the picture's fourth byte is its (premultiplied) alpha.
        const BitmapObject& p = *w->layeredPicture;
        cairo_surface_flush(p.surface);
        // Wraps the picture's own pixels without copying them, so the wrapper may not outlive the
        // picture. It is released at the end of this function, while the window still holds the
        // picture.
        keyed = cairo_image_surface_create_for_data(cairo_image_surface_get_data(p.surface),
                                                    CAIRO_FORMAT_ARGB32, p.width, p.height, p.Stride());
        source = keyed;
    }
    // The colour key is applied here just for windows without a picture; UpdateLayeredWindow has
    // already worked its key into the picture it stored.
    if ((w->exStyle & WS_EX_LAYERED) && !w->layeredPicture && w->surface &&
        (w->layeredFlags & LWA_COLORKEY)) {
        // Pixels of the key colour are holes: build a copy with alpha.
        cairo_surface_flush(source);
        const int width = w->surface->width;
        const int height = w->surface->height;
        keyed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        const uint32_t key = ToPixel(w->layeredKey);
        for (int y = 0; y < height; ++y) {
            const uint32_t* in = w->surface->Row(y);
            auto* out =
                reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(keyed) +
                                            size_t(y) * size_t(cairo_image_surface_get_stride(keyed)));
            for (int x = 0; x < width; ++x) {
                // The top byte of an RGB24 pixel carries nothing and is masked out of the
                // comparison. With a key of 0xFF00FF, the pixel 0x12FF00FF becomes 0 (fully
                // transparent) and 0x12345678 becomes 0xFF345678 (opaque).
                out[x] = (in[x] & 0xFFFFFFu) == key ? 0 : (0xFF000000u | in[x]);
            }
        }
        // The pixels were written behind cairo's back, so it has to be told before it uses the
        // surface as a source.
        cairo_surface_mark_dirty(keyed);
        source = keyed;
    }
    cairo_set_source_surface(cr, source, 0, 0);
    // The constant alpha comes on top of any transparency in the source: 255 leaves it as it is,
    // 128 paints it at about half strength.
    if ((w->exStyle & WS_EX_LAYERED) && (w->layeredFlags & LWA_ALPHA)) {
        cairo_paint_with_alpha(cr, w->layeredAlpha / 255.0);
    } else {
        cairo_paint(cr);
    }
    // Drops this function's reference; the context holds its own until the restore below puts the
    // earlier source back.
    if (keyed != nullptr) {
        cairo_surface_destroy(keyed);
    }
    cairo_restore(cr);
}

// An opaque window's pixels (window surfaces are RGB24) go into an RGB24 image frame row by row: the
// same result as painting it, without the drawing machinery. False when the frame is of another kind.
bool CopyWindow(cairo_surface_t* frame, POINT origin, const Window* w, const Region& area) {
    // The caller must have checked Opaque first: the surface is used without a null test, and it
    // has to be at least as large as the window's rectangle.
    if (cairo_surface_get_type(frame) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(frame) != CAIRO_FORMAT_RGB24) {
        return false;
    }
    // `origin` is the screen point shown at the frame's first pixel, so this is the frame's
    // rectangle in screen coordinates.
    const RECT bounds{origin.x, origin.y, origin.x + cairo_image_surface_get_width(frame),
                      origin.y + cairo_image_surface_get_height(frame)};
    cairo_surface_flush(frame);
    for (RECT r : area.Rects()) {
        // Nothing outside either buffer may be touched, as the copy goes straight to memory. With
        // a frame 800 wide at origin x 100, a piece from 850 to 950 is cut to 850 to 900; a piece
        // that misses the frame is skipped.
        if (IntersectRect(&r, &r, &w->rect) && IntersectRect(&r, &r, &bounds)) {
            CopyPixels(cairo_image_surface_get_data(frame), cairo_image_surface_get_stride(frame), origin,
                       reinterpret_cast<const uint8_t*>(w->surface->Row(0)), w->surface->Stride(),
                       POINT{w->rect.left, w->rect.top}, r);
        }
    }
    cairo_surface_mark_dirty(frame);
    return true;
}

bool WritePng(cairo_surface_t* surface, const char* path) {
    // The path comes in as GBK bytes and is turned into UTF-8 for the file call.
    const std::string native = win32::GbkToUtf8(path);
    return cairo_surface_write_to_png(surface, native.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace

// Each pixel of `area` is drawn once where an opaque window covers it: every window only where no
// opaque window above hides it, the desktop's colour only where no opaque window lies.
void ComposeInto(cairo_surface_t* frame, const Region& area, POINT origin) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto& windows = TopLevelWindows(); // topmost first
    std::vector<Region> parts(windows.size());
    // The part of the area that no opaque window seen so far covers. For an area from x 0 to 100
    // with an opaque window over 0 to 60 above another over 40 to 100, the first gets 0 to 60, the
    // second just 60 to 100, and nothing is left for the desktop's colour.
    Region open = area;
    // Once nothing is open, the windows further down keep empty parts and the drawing loop passes
    // over them.
    for (size_t i = 0; i < windows.size() && !open.Empty(); ++i) {
        Window* w = windows[i];
        if (!Composed(w)) {
            continue;
        }
        parts[i] = open;
        parts[i].Intersect(w->rect);
        // A shaped or translucent window leaves `open` as it is, so the windows below it, or the
        // desktop's colour, are drawn under it as well.
        if (Opaque(w)) {
            open.Subtract(Region(w->rect));
        }
    }
    cairo_t* cr = cairo_create(frame);
    // Lets all drawing below use screen coordinates. CopyWindow bypasses the context and therefore
    // gets the origin as an argument.
    cairo_translate(cr, -origin.x, -origin.y);
    // The colour goes down before any window, because what is still open includes places under
    // translucent windows, which blend with it.
    if (!open.Empty()) {
        cairo_save(cr);
        for (const RECT& r : open.Rects()) {
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        cairo_clip(cr);
        const COLORREF desktop = GetSysColor(COLOR_DESKTOP);
        cairo_set_source_rgb(cr, GetRValue(desktop) / 255.0, GetGValue(desktop) / 255.0,
                             GetBValue(desktop) / 255.0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // From the bottom up, so that translucent windows blend over finished pixels. When CopyWindow
    // refuses the frame, the opaque window is painted through cairo instead.
    for (size_t i = windows.size(); i-- > 0;) {
        if (!parts[i].Empty() && !(Opaque(windows[i]) && CopyWindow(frame, origin, windows[i], parts[i]))) {
            ComposeWindow(cr, windows[i], parts[i]);
        }
    }
    cairo_destroy(cr);
    // Makes the result readable through the frame's pixel data.
    cairo_surface_flush(frame);
}

namespace {

Region ShownArea() {
    std::lock_guard<std::mutex> lock(UserLock());
    Region area;
    for (const Window* w : TopLevelWindows()) {
        if (!Composed(w)) {
            continue;
        }
        if (w->windowRegion) {
            // Works on a copy, since the window's own region has to stay relative to the window.
            // The intersection is needed because a region may reach beyond the window's rectangle.
            Region shaped = *w->windowRegion;
            shaped.Translate(w->rect.left, w->rect.top);
            shaped.Intersect(w->rect);
            area.Unite(shaped);
        } else {
            area.Unite(Region(w->rect));
        }
    }
    // The unlocked variant is used because this function already holds the user lock.
    area.Intersect(RECT{0, 0, GetSystemMetricsUnlocked(SM_CXVIRTUALSCREEN),
                        GetSystemMetricsUnlocked(SM_CYVIRTUALSCREEN)});
    return area;
}

} // namespace

std::vector<RECT> ShownWindowsArea() {
    return ShownArea().Rects();
}

RECT ShownWindowsBounds() {
    return ShownArea().Box();
}

// Composes the whole desktop into a new surface (the caller destroys it).
cairo_surface_t* ComposeDesktop() {
    int width;
    int height;
    {
        // The scope ends before ComposeInto, which takes the same lock.
        std::lock_guard<std::mutex> lock(UserLock());
        width = GetSystemMetricsUnlocked(SM_CXVIRTUALSCREEN);
        height = GetSystemMetricsUnlocked(SM_CYVIRTUALSCREEN);
    }
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    ComposeInto(frame, Region(RECT{0, 0, width, height}));
    return frame;
}

// The bitmap has the size of the whole virtual screen whatever `area` is, so screen coordinates
// serve as bitmap coordinates. Just the part inside `area` is composed.
std::shared_ptr<BitmapObject> SnapshotScreen(const RECT& area) {
    int width;
    int height;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        width = GetSystemMetricsUnlocked(SM_CXVIRTUALSCREEN);
        height = GetSystemMetricsUnlocked(SM_CYVIRTUALSCREEN);
    }
    auto bitmap = MakeBitmap(width, height, 32);
    RECT clipped{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0), std::min<LONG>(area.right, width),
                 std::min<LONG>(area.bottom, height)};
    // An area wholly off the screen turns inside out when clipped: left 1100 to right 1200 on a
    // screen 1024 wide gives 1100 to 1024. Nothing is composed then.
    if (clipped.left < clipped.right && clipped.top < clipped.bottom) {
        ComposeInto(bitmap->surface, Region(clipped));
        cairo_surface_mark_dirty(bitmap->surface);
    }
    return bitmap;
}

// Composes what changed since the last call into a frame buffer of the virtual desktop's size.
void ComposeDamage(cairo_surface_t* frame) {
    Region damage = TakeDamage();
    damage.Intersect(RECT{0, 0, cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame)});
    if (!damage.Empty()) {
        ComposeInto(frame, damage);
    }
}

bool SaveDesktopPng(const char* path) {
    cairo_surface_t* frame = ComposeDesktop();
    const bool ok = WritePng(frame, path);
    cairo_surface_destroy(frame);
    return ok;
}

bool SaveWindowPng(HWND hwnd, const char* path) {
    std::shared_ptr<BitmapObject> surface;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            return false;
        }
        // A child's handle leads to the picture of the whole top-level window it sits in.
        while (w->parent != nullptr) {
            w = w->parent;
        }
        // The shared pointer keeps the bitmap alive after the lock is released, so the file is
        // written without holding the lock.
        surface = WindowSurface(w);
    }
    cairo_surface_flush(surface->surface);
    return WritePng(surface->surface, path);
}

namespace {

// The top-level window a window belongs to; null for none.
Window* TopOf(Window* w) {
    while (w != nullptr && w->parent != nullptr) {
        w = w->parent;
    }
    return w;
}

// Whether `w` is owned by `top`: its owner (or a window that owns its owner) lies in top's tree.
bool OwnedBy(Window* w, Window* top) {
    // An owner may be a child control, so each step goes to the top of the owner's tree before
    // comparing. The limit of 32 steps ends the walk if owners form a ring.
    for (int depth = 0; w != nullptr && w->owner != nullptr && depth < 32; ++depth) {
        w = TopOf(FromHandle(w->owner));
        if (w == top) {
            return true;
        }
    }
    return false;
}

bool IsTooltip(const Window* w) {
    static const std::string kClass = "tooltips_class32";
    // The sizes are compared first because std::equal reads as many characters from the name as
    // kClass has. kClass is lower case already, so just the window's side is folded.
    return w->cls && w->cls->name.size() == kClass.size() &&
           std::equal(kClass.begin(), kClass.end(), w->cls->name.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

bool SaveWindowWithOwnedPng(HWND hwnd, const char* path) {
    cairo_surface_t* frame = nullptr;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* top = TopOf(FromHandle(hwnd));
        if (top == nullptr) {
            return false;
        }
        std::shared_ptr<BitmapObject> surface = WindowSurface(top);
        cairo_surface_flush(surface->surface);
        const int width = top->rect.right - top->rect.left;
        const int height = top->rect.bottom - top->rect.top;
        // At least one pixel each way, so that a window without extent still gives an image that
        // can be written.
        frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
        cairo_t* cr = cairo_create(frame);
        cairo_set_source_surface(cr, surface->surface, 0, 0);
        cairo_paint(cr);
        auto& windows = TopLevelWindows(); // topmost first: drawn from the bottom up
        for (size_t i = windows.size(); i-- > 0;) {
            Window* w = windows[i];
            if (w == top || !Composed(w) || !OwnedBy(w, top)) {
                continue;
            }
            cairo_save(cr);
            // Moves screen coordinates so that the top window's corner falls on the frame's first
            // pixel; ComposeWindow adds the owned window's own position.
            LONG dx = -top->rect.left;
            LONG dy = -top->rect.top;
            if (IsTooltip(w)) {
                const LONG tipW = w->rect.right - w->rect.left;
                const LONG tipH = w->rect.bottom - w->rect.top;
                // Pushes a tooltip inside the top window, as the frame ends at its edges. With the
                // window from x 100 to 500 and a tip from 460 to 560, the tip moves to 400, a
                // shift of -60. A tip wider than the window is lined up with its left edge,
                // because the maximum is taken last.
                dx += std::max(top->rect.left, std::min(w->rect.left, top->rect.right - tipW)) - w->rect.left;
                dy += std::max(top->rect.top, std::min(w->rect.top, top->rect.bottom - tipH)) - w->rect.top;
            }
            cairo_translate(cr, dx, dy);
            // The area is the owned window's full rectangle, so it is drawn whole even where an
            // unrelated window covers it on the screen.
            ComposeWindow(cr, w, Region(w->rect));
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(frame);
    }
    const bool ok = WritePng(frame, path);
    cairo_surface_destroy(frame);
    return ok;
}

} // namespace gui

using namespace gui;

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
    RECT screen{};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr || !(w->exStyle & WS_EX_LAYERED)) {
            return FALSE;
        }
        // Key and alpha are stored whatever the flags say; the flags decide which of them
        // ComposeWindow applies.
        w->layeredFlags = flags;
        w->layeredAlpha = alpha;
        w->layeredKey = key;
        screen = w->rect;
    }
    AddDamage(screen);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(hwnd);
    if (w == nullptr || !(w->exStyle & WS_EX_LAYERED)) {
        return FALSE;
    }
    // Each output is optional, and the flags tell which of the other two values is in effect.
    if (key != nullptr) {
        *key = w->layeredKey;
    }
    if (alpha != nullptr) {
        *alpha = w->layeredAlpha;
    }
    if (flags != nullptr) {
        *flags = w->layeredFlags;
    }
    return TRUE;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* position, SIZE* size, HDC source, POINT* sourcePosition,
                         COLORREF key, const BLENDFUNCTION* blend, DWORD flags) {
    // A missing position or size keeps its current value, so a caller can move the window without
    // resizing it and the other way round.
    if (position != nullptr || size != nullptr) {
        RECT r;
        GetWindowRect(hwnd, &r);
        const POINT p = position != nullptr ? *position : POINT{r.left, r.top};
        const SIZE s = size != nullptr ? *size : SIZE{r.right - r.left, r.bottom - r.top};
        SetWindowPos(hwnd, nullptr, p.x, p.y, s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    RECT window;
    // Read after the move above, so that the picture's size and the damage follow the new
    // rectangle.
    if (!GetWindowRect(hwnd, &window)) {
        return FALSE;
    }
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    std::shared_ptr<BitmapObject> picture;
    if (source != nullptr) {
        DeviceContext* from = LookupDC(source);
        if (from == nullptr || !from->target) {
            return FALSE;
        }
        // A program may have drawn straight into the bitmap's memory; those pixels must reach the
        // surface before it is read.
        if (!from->target->dibBits.empty()) {
            from->target->SyncFromDib();
        }
        cairo_surface_flush(from->target->surface);
        const POINT origin = sourcePosition != nullptr ? *sourcePosition : POINT{0, 0};
        picture = MakeBitmap(width, height, 32);
        const bool alpha = blend != nullptr && (flags & ULW_ALPHA) && (blend->AlphaFormat & AC_SRC_ALPHA);
        const uint32_t constant = blend != nullptr && (flags & ULW_ALPHA) ? blend->SourceConstantAlpha : 255;
        for (int y = 0; y < height; ++y) {
            const int sy = origin.y + y + from->origin.y;
            for (int x = 0; x < width; ++x) {
                const int sx = origin.x + x + from->origin.x;
                uint32_t p = 0;
                // Points outside the source bitmap count as 0. That is transparent with per-pixel
                // alpha, and becomes opaque black without it unless black is the key colour.
                if (sx >= 0 && sy >= 0 && sx < from->target->width && sy < from->target->height) {
                    p = from->target->Row(sy)[sx];
                }
                if (!alpha) {
                    p = (flags & ULW_COLORKEY) && (p & 0xFFFFFFu) == ToPixel(key) ? 0 : (p | 0xFF000000u);
                } else if ((flags & ULW_COLORKEY) && p == (0xFF000000u | ToPixel(key))) {
                    p = 0; // an opaque pixel of the key colour is left out with per-pixel alpha too
                }
                // All four bytes are scaled alike, which keeps the colours premultiplied by the
                // new alpha. With a constant of 128, a byte of 200 becomes (200 * 128 + 127) / 255
                // = 100.
                if (constant != 255) {
                    uint32_t out = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        out |= ((((p >> shift) & 0xFF) * constant + 127) / 255) << shift;
                    }
                    p = out;
                }
                picture->Row(y)[x] = p;
            }
        }
        cairo_surface_mark_dirty(picture->surface);
    }
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // The picture was built without the lock, so the window is looked up anew. A composer sees
        // either the old picture or the finished new one.
        Window* w = FromHandle(hwnd);
        if (w == nullptr || !(w->exStyle & WS_EX_LAYERED)) {
            return FALSE;
        }
        // Without a source the earlier picture stays, and the call just moves or resizes the
        // window.
        if (picture) {
            w->layeredPicture = picture;
        }
    }
    AddDamage(window);
    return TRUE;
}
