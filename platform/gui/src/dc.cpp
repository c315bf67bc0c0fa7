/*
 * Keeps the table of device contexts behind HDC values and implements the GDI calls that create,
 * configure, clip and release them, plus single-pixel access. A window DC draws on the surface of
 * its top-level window, confined by an origin and a visible region; a memory DC draws on its
 * selected bitmap. Calls find the DC by handle and change its DcState, and logical points reach
 * the surface through ToDevice plus the DC origin. DrawScope brackets pixel access, and its end
 * syncs the pixels and records damage for TakeDamage. UserLock and the table mutex are not
 * recursive, so messages are sent with them released.
 */
#include "gdi_internal.h"
#include "platform/gui/print.h"

#include "platform/win32/error.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

namespace gui {
namespace {

// Owns the live DCs. The mutex guards the map and the handle counter, not the contents of a
// DeviceContext.
struct DcTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>> dcs;
    uintptr_t next = 0x40000;
};

// The table is allocated once and not destroyed, so DC handles still resolve while static
// destructors run at exit.
DcTable& Dcs() {
    static auto* table = new DcTable;
    return *table;
}

// Takes ownership of the DC and returns its handle. Handles count up in steps of 4 from 0x40000
// (0x40000, 0x40004, 0x40008) and erased values are not handed out again, so a stale handle finds
// nothing rather than a newer DC.
HDC InsertDC(std::unique_ptr<DeviceContext> dc) {
    DcTable& t = Dcs();
    std::lock_guard<std::mutex> guard(t.lock);
    const uintptr_t value = t.next;
    t.next += 4;
    t.dcs.emplace(value, std::move(dc));
    return reinterpret_cast<HDC>(value);
}

// Gives a fresh state its stock pen, brush and font. Handle and object are stored side by side:
// the handle is what SelectObject returns as the previous one, the object is what the state holds
// on to.
void InitDefaults(DcState& state) {
    state.penHandle = GetStockObject(BLACK_PEN);
    state.pen = LookupObjectAs<PenObject>(state.penHandle);
    state.brushHandle = GetStockObject(WHITE_BRUSH);
    state.brush = LookupObjectAs<BrushObject>(state.brushHandle);
    state.fontHandle = GetStockObject(SYSTEM_FONT);
    state.font = LookupObjectAs<FontObject>(state.fontHandle);
}

// Screen area waiting to be shown again, in screen coordinates, with its own lock so that it can
// be extended without UserLock or the DC table lock.
struct Damage {
    std::mutex lock;
    Region region;
};

Damage& DesktopDamage() {
    static auto* damage = new Damage;
    return *damage;
}

// Climbs to the window that has no parent, whose surface the whole tree shares. The caller holds
// UserLock, since the parent links are followed, and passes a window that is not null.
Window* TopOf(Window* w) {
    while (w->parent != nullptr) {
        w = w->parent;
    }
    return w;
}

// Window rectangle of w in the coordinates of its top-level window's surface.
RECT RectInTop(const Window* w) {
    // A window's rect is relative to its parent's client area, and client is relative to the
    // window's own corner, so each level adds both. A child at left 10 in a parent whose client
    // starts at 4 lands at 14. The loop stops before the top-level window, so its screen position
    // stays out of the result.
    RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    for (const Window* a = w; a->parent != nullptr; a = a->parent) {
        OffsetRect(&r, a->rect.left + a->parent->client.left, a->rect.top + a->parent->client.top);
    }
    return r;
}

} // namespace

void AddDamage(const RECT& screen) {
    Damage& d = DesktopDamage();
    std::lock_guard<std::mutex> guard(d.lock);
    d.region.Unite(Region(screen));
}

// Hands over the collected damage and empties it under one lock, so an area added by another
// thread falls either into this result or into the next one, and is not lost between the two.
Region TakeDamage() {
    Damage& d = DesktopDamage();
    std::lock_guard<std::mutex> guard(d.lock);
    Region out = d.region;
    d.region = Region();
    return out;
}

// Returns null for an unknown handle. The lock covers just the lookup: the pointer stays owned by
// the table and is valid until ReleaseDC or DeleteDC erases the entry, so it must not be kept
// beyond that.
DeviceContext* LookupDC(HDC dc) {
    DcTable& t = Dcs();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.dcs.find(reinterpret_cast<uintptr_t>(dc));
    return it == t.dcs.end() ? nullptr : it->second.get();
}

// Builds the area that may be drawn, in surface coordinates. The visible region and the
// application's clip are both relative to the DC, so they are intersected first and then moved
// together by the origin. The last intersection with the target's bounds is what lets SetPixel and
// GetPixel index a row without a range check of their own.
Region DeviceContext::EffectiveClip() const {
    Region clip;
    if (memory) {
        clip = Region(RECT{0, 0, target ? target->width : 0, target ? target->height : 0});
    } else {
        clip = visible;
    }
    if (state.clip) {
        clip.Intersect(*state.clip);
    }
    clip.Translate(origin.x, origin.y);
    if (target) {
        clip.Intersect(RECT{0, 0, target->width, target->height});
    }
    return clip;
}

namespace {

// Only the address of this key matters: cairo uses it to find the Mapping attached to a surface. A
// surface without one is an ordinary bitmap.
const cairo_user_data_key_t kMappedPixels{};

// Address and length of one pixel mapping, kept together because munmap and mincore need both.
struct Mapping {
    void* address;
    size_t size;
};

// Runs as cairo's destroy callback when the surface that carries the mapping goes away, and is
// called directly when attaching the mapping failed.
void Unmap(void* data) {
    auto* mapping = static_cast<Mapping*>(data);
    munmap(mapping->address, mapping->size);
    delete mapping;
}

// A black window surface whose pixels live in their own anonymous mapping: its pages take memory only
// once something is drawn on them, so a window that stays hidden, or is only measured with its DC,
// costs nothing, and the memory goes back to the system as soon as the surface is dropped.
std::shared_ptr<BitmapObject> MakeSurface(int width, int height) {
    // Cairo returns -1 for a width it cannot handle. The size computed from that is meaningless,
    // which is why mmap is skipped unless the stride is positive.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    const size_t size = size_t(stride) * size_t(height);
    void* pixels = stride > 0
                       ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                       : MAP_FAILED;
    // Without a mapping the window still gets a surface, an ordinary 32-bit bitmap. It lacks the
    // lazily filled pages, and SurfaceResidentBytes then counts it in full.
    if (pixels == MAP_FAILED) {
        return MakeBitmap(width, height, 32);
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_RGB24, width, height, stride);
    auto* mapping = new Mapping{pixels, size};
    // Once the user data is set, the surface owns the mapping and Unmap runs with its destruction.
    // If either check fails the mapping is not attached, so it is released by hand, after the
    // surface that points into it.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kMappedPixels, mapping, Unmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        Unmap(mapping);
        return MakeBitmap(width, height, 32);
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = 32;
    bitmap->surface = surface;
    return bitmap;
}

} // namespace

// Estimates how much memory a top-level window's surface occupies right now, by asking the kernel
// which pages of its mapping are resident. Zero means that no surface has been made yet.
size_t SurfaceResidentBytes(const Window* top) {
    if (!top->surface) {
        return 0;
    }
    const long page = sysconf(_SC_PAGESIZE);
    auto* mapping = static_cast<Mapping*>(cairo_surface_get_user_data(top->surface->surface, &kMappedPixels));
    if (mapping == nullptr || page <= 0) {
        return size_t(top->surface->Stride()) * size_t(top->surface->height); // ordinary bitmap: all of it
    }
    // One byte per page, rounded up: 10000 bytes with 4096-byte pages need (10000 + 4095) / 4096 =
    // 3 entries. A smaller vector would let mincore write past its end.
    std::vector<unsigned char> resident((mapping->size + size_t(page) - 1) / size_t(page));
    // If the kernel gives no answer, the full mapping size is reported as the upper bound.
    if (mincore(mapping->address, mapping->size, resident.data()) != 0) {
        return mapping->size;
    }
    // Only the lowest bit of each byte says that the page is resident; the other bits are reserved
    // and are masked off.
    return size_t(std::count_if(resident.begin(), resident.end(),
                                [](unsigned char r) { return (r & 1) != 0; })) *
           size_t(page);
}

// Returns the surface of a top-level window, making a new one when there is none or the size
// changed. Sizes are raised to at least 1, so an empty window still has a valid surface. A DC
// holds its own reference to the surface it was made with, so the old one survives until such DCs
// are gone. MakeWindowDC calls this under UserLock.
std::shared_ptr<BitmapObject> WindowSurface(Window* top) {
    const int width = std::max(1, int(top->rect.right - top->rect.left));
    const int height = std::max(1, int(top->rect.bottom - top->rect.top));
    if (!top->surface || top->surface->width != width || top->surface->height != height) {
        auto surface = MakeSurface(width, height);
        // A shown window keeps what was drawn where it still fits; a hidden one is drawn whole when it
        // is shown, so its new surface stays untouched (and takes no memory) until then.
        if (top->surface && (top->style & WS_VISIBLE)) {
            // Keep what was drawn where it still fits.
            cairo_t* cr = cairo_create(surface->surface);
            cairo_set_source_surface(cr, top->surface->surface, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
        top->surface = surface;
    }
    return top->surface;
}

// Computes where a window may draw, in the coordinates of its top-level surface. It starts from
// the window or client rectangle, cuts it to the window's shape and to each ancestor's client
// area, then takes out the siblings in front and the children where the styles or clipAll ask for
// it. The caller holds UserLock.
Region WindowVisibleRegion(Window* w, bool wholeWindow, bool clipAll) {
    // A hidden window, or a hidden ancestor below the top level, leaves nothing to draw. The
    // top-level window itself is not tested, so a DC of a hidden top-level window keeps its
    // region.
    for (Window* a = w; a->parent != nullptr; a = a->parent) {
        if (!(a->style & WS_VISIBLE)) {
            return Region();
        }
    }
    RECT own = RectInTop(w);
    if (!wholeWindow) {
        own = RECT{own.left + w->client.left, own.top + w->client.top, own.left + w->client.right,
                   own.top + w->client.bottom};
    }
    Region region(own);
    if (w->windowRegion) {
        // The shape is stored relative to the window's corner, so a copy is moved to surface
        // coordinates; translating the original would shift it on every call.
        Region shape = *w->windowRegion;
        const RECT r = RectInTop(w);
        shape.Translate(r.left, r.top);
        region.Intersect(shape);
    }
    for (Window* a = w; a->parent != nullptr; a = a->parent) {
        const RECT pr = RectInTop(a->parent);
        region.Intersect(RECT{pr.left + a->parent->client.left, pr.top + a->parent->client.top,
                              pr.left + a->parent->client.right, pr.top + a->parent->client.bottom});
        // The style is tested on the ancestor at this level, not on w. A window is thus also cut
        // by whatever covers its parent, if that parent clips its siblings.
        if (clipAll || (a->style & WS_CLIPSIBLINGS)) {
            // The child list runs from front to back, so the siblings before a cover it and the
            // walk ends at a itself.
            for (Window* sibling : a->parent->children) {
                if (sibling == a) {
                    break; // only the siblings above
                }
                if (sibling->style & WS_VISIBLE) {
                    region.Subtract(Region(RectInTop(sibling)));
                }
            }
        }
    }
    // Children are cut out of client drawing only; a whole-window DC passes over them.
    if (!wholeWindow && (clipAll || (w->style & WS_CLIPCHILDREN))) {
        for (Window* child : w->children) {
            if (child->style & WS_VISIBLE) {
                region.Subtract(Region(RectInTop(child)));
            }
        }
    }
    return region;
}

// Prepares the target for direct pixel access. Pending cairo drawing is flushed first, and a
// target with DIB bits then takes in what the application wrote there. The scope has to live until
// the last pixel is written, since its destructor publishes the result.
DrawScope::DrawScope(DeviceContext& dc) : dc_(dc) {
    if (dc_.target) {
        cairo_surface_flush(dc_.target->surface);
        if (!dc_.target->dibBits.empty()) {
            dc_.target->SyncFromDib();
        }
    }
}

DrawScope::~DrawScope() {
    MarkDirty(dc_);
}

// Publishes pixels changed behind cairo's back: cairo drops what it cached, DIB bits get the new
// contents, and a window DC adds its root window's whole screen rectangle to the damage. Memory
// DCs cause no damage.
void MarkDirty(DeviceContext& dc) {
    if (!dc.target) {
        return;
    }
    cairo_surface_mark_dirty(dc.target->surface);
    if (!dc.target->dibBits.empty()) {
        dc.target->SyncToDib();
    }
    if (!dc.memory && dc.hwnd != nullptr) {
        RECT screen;
        if (GetWindowRect(GetAncestor(dc.hwnd, GA_ROOT), &screen)) {
            AddDamage(screen);
        }
    }
}

// Converts a colour to the pixel value for this DC. On a monochrome target the sum of the three
// channels decides: 128+128+128 = 384 gives white, 127+128+128 = 383 gives black.
uint32_t DeviceColor(const DeviceContext& dc, COLORREF color) {
    if (dc.Mono()) {
        const uint32_t sum = (color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF);
        return sum >= 384 ? 0xFFFFFFu : 0;
    }
    return ToPixel(color);
}

// Device context of a window, clipped to its visible region (and to `extra` when given).
HDC MakeWindowDC(HWND hwnd, bool wholeWindow, const Region* extra) {
    auto dc = std::make_unique<DeviceContext>();
    {
        // The window tree is read in one locked block, so surface, origin and visible region
        // describe the same layout. An unknown handle sets the error code and returns before
        // anything enters the table.
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        Window* top = TopOf(w);
        dc->target = WindowSurface(top);
        const RECT r = RectInTop(w);
        dc->origin =
            wholeWindow ? POINT{r.left, r.top} : POINT{r.left + w->client.left, r.top + w->client.top};
        dc->visible = WindowVisibleRegion(w, wholeWindow);
        if (wholeWindow && !(top->style & WS_VISIBLE)) {
            // Out of sight a frame is not drawn: it is painted when its window is shown. Drawing it
            // now would touch every row of a surface that holds no pixels yet.
            dc->visible.Intersect(RECT{r.left + w->client.left, r.top + w->client.top,
                                       r.left + w->client.right, r.top + w->client.bottom});
        }
        // From here on the region is relative to the DC's origin. With the origin at (34, 60), an
        // area from (34, 60) to (134, 110) becomes (0, 0) to (100, 50). The extra region is
        // expected in those same coordinates, as is the update rectangle from BeginPaint.
        dc->visible.Translate(-dc->origin.x, -dc->origin.y);
    }
    if (extra != nullptr) {
        dc->visible.Intersect(*extra);
    }
    dc->hwnd = hwnd;
    dc->wholeWindow = wholeWindow;
    InitDefaults(dc->state);
    return InsertDC(std::move(dc));
}

} // namespace gui

using namespace gui;

// With no window this gives a screen DC: a memory DC whose target is swapped for one shared 1x1
// bitmap. Marking that bitmap as stock lets many screen DCs hold it at once, and the screen flag
// is what makes ReleaseDC accept the DC although it counts as memory.
HDC GetDC(HWND hwnd) {
    if (hwnd == nullptr) {
        // The screen as a reference: a 32-bit surface, so that compatible bitmaps are colour ones.
        static const std::shared_ptr<BitmapObject> screen = [] {
            auto bitmap = MakeBitmap(1, 1, 32);
            bitmap->stock = true;
            return bitmap;
        }();
        HDC dc = CreateCompatibleDC(nullptr);
        DeviceContext* c = LookupDC(dc);
        c->target = screen;
        c->state.bitmap = screen;
        c->state.bitmapHandle = nullptr;
        c->screen = true;
        return dc;
    }
    return MakeWindowDC(hwnd, false, nullptr);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    if (hwnd == nullptr) {
        return GetDC(nullptr);
    }
    std::optional<Region> extra;
    // The clip region has an effect only together with one of the two flags. Its contents are
    // copied into extra, so the caller's handle is left as it was.
    if (clip != nullptr && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        if (auto r = LookupObjectAs<RegionObject>(clip)) {
            extra = r->region;
        }
    }
    HDC dc = MakeWindowDC(hwnd, (flags & DCX_WINDOW) != 0,
                          (flags & DCX_INTERSECTRGN) && extra ? &*extra : nullptr);
    // Intersecting happens while the DC is made; excluding is done on the finished DC, whose
    // visible region is already relative to its origin.
    if (dc != nullptr && (flags & DCX_EXCLUDERGN) && extra) {
        LookupDC(dc)->visible.Subtract(*extra);
    }
    return dc;
}

HDC GetWindowDC(HWND hwnd) {
    return hwnd == nullptr ? GetDC(nullptr) : MakeWindowDC(hwnd, true, nullptr);
}

// Frees window and screen DCs. A plain memory DC is refused with 0 and must go through DeleteDC,
// which also frees its bitmap for selection elsewhere.
int ReleaseDC(HWND, HDC dc) {
    DeviceContext* context = LookupDC(dc);
    if (context == nullptr || (context->memory && !context->screen)) {
        return 0;
    }
    DcTable& t = Dcs();
    // Taken only after LookupDC has returned, because LookupDC locks the same mutex and a second
    // lock by one thread would hang.
    std::lock_guard<std::mutex> guard(t.lock);
    t.dcs.erase(reinterpret_cast<uintptr_t>(dc));
    return 1;
}

// Makes a memory DC that starts with the default bitmap as its target. The argument is ignored, so
// the result does not depend on the DC it is meant to match.
HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<DeviceContext>();
    dc->memory = true;
    InitDefaults(dc->state);
    dc->state.bitmapHandle = DefaultBitmapHandle();
    dc->state.bitmap = LookupObjectAs<BitmapObject>(dc->state.bitmapHandle);
    dc->target = dc->state.bitmap;
    return InsertDC(std::move(dc));
}

HDC CreateDC(LPCSTR, LPCSTR, LPCSTR, const void*) {
    // A display DC: measuring and compatible objects only.
    return CreateCompatibleDC(nullptr);
}

BOOL DeleteDC(HDC dc) {
    DcTable& t = Dcs();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.dcs.find(reinterpret_cast<uintptr_t>(dc));
    if (it == t.dcs.end()) {
        return FALSE;
    }
    // Clears the mark that SelectObject set; otherwise the bitmap would outlive the DC but be
    // refused by other DCs as still in use.
    if (it->second->memory && it->second->state.bitmap) {
        it->second->state.bitmap->selected = false;
    }
    t.dcs.erase(it);
    return TRUE;
}

HWND WindowFromDC(HDC dc) {
    DeviceContext* context = LookupDC(dc);
    return context != nullptr ? context->hwnd : nullptr;
}

// Starts a paint cycle: takes the update rectangle out of the window, makes a client DC clipped to
// it and has the background erased if that was pending. The result goes back to EndPaint, which
// releases the DC.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    if (paint == nullptr) {
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    PaintPendingFrame(hwnd);
    bool erase = false;
    {
        // Rectangle and flags are read and cleared in one locked step, before painting starts. An
        // area invalidated while the handler paints therefore stays for the next cycle. The lock
        // ends here because MakeWindowDC takes it again.
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            return nullptr;
        }
        paint->rcPaint = w->update;
        erase = w->erase;
        SetRectEmpty(&w->update);
        w->erase = false;
        w->internalPaint = false;
    }
    Region updateRegion(paint->rcPaint);
    paint->hdc = MakeWindowDC(hwnd, false, &updateRegion);
    if (erase) {
        // A handler that returns 0 has not erased, so fErase becomes TRUE and tells the
        // application to fill the background itself.
        paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
    }
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (paint != nullptr && paint->hdc != nullptr) {
        ReleaseDC(hwnd, paint->hdc);
    }
    // A parent that paints over its children (no WS_CLIPCHILDREN) has covered their frames: the
    // children with a non-client area in the painted part draw it again, whatever showed the window.
    std::vector<HWND> framed;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr || paint == nullptr || (w->style & WS_CLIPCHILDREN)) {
            return TRUE;
        }
        for (Window* child : w->children) {
            RECT overlap;
            // The child's rect and rcPaint are both in the parent's client coordinates, so they
            // can be compared directly.
            if ((child->style & WS_VISIBLE) && HasNonClientArea(child) &&
                IntersectRect(&overlap, &child->rect, &paint->rcPaint)) {
                framed.push_back(child->handle);
            }
        }
    }
    for (HWND child : framed) {
        SendMessage(child, WM_NCPAINT, 1, 0);
    }
    return TRUE;
}

// Pushes a copy of the whole state and returns the new depth, starting at 1, so 0 is free to mean
// failure. Origin, visible region and target lie outside DcState and are not saved.
int SaveDC(HDC dc) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return 0;
    }
    c->saved.push_back(c->state);
    return int(c->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return FALSE;
    }
    const int count = int(c->saved.size());
    // A positive number names a saved level, a negative one counts back from the newest. With
    // three saved states, 1 gives index 0 and -1 gives index 2; 0 and 4 give -1 and 3, which are
    // refused.
    const int index = saved < 0 ? count + saved : saved - 1;
    if (index < 0 || index >= count) {
        return FALSE;
    }
    auto previousBitmap = c->state.bitmap;
    c->state = c->saved[size_t(index)];
    // Drops the restored level and those saved after it, so a level can be restored once.
    c->saved.resize(size_t(index));
    // If the bitmap changed between saving and restoring, the selected marks and the drawing
    // target have to follow, or the DC would go on drawing into the bitmap it just gave up.
    if (c->memory && c->state.bitmap != previousBitmap) {
        if (previousBitmap) {
            previousBitmap->selected = false;
        }
        c->state.bitmap->selected = !c->state.bitmap->stock;
        c->target = c->state.bitmap;
    }
    return TRUE;
}

// Asks the printer side first; a DC it does not answer for gets the values of the screen. Depth is
// 1 for a monochrome target and 32 otherwise, an unknown handle included.
int GetDeviceCaps(HDC dc, int index) {
    if (int value = 0; gui::PrinterDeviceCaps(dc, index, &value)) {
        return value; // the page of a printer DC
    }
    switch (index) {
    case HORZRES:
        return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
        return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: {
        DeviceContext* c = LookupDC(dc);
        return c != nullptr && c->Mono() ? 1 : 32;
    }
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case RASTERCAPS:
        return 0x7E99; // blits, stretching, DIBs; no palette
    case SIZEPALETTE:
        return 0;
    default:
        return 0;
    }
}

// Puts an object into the DC and returns the handle it replaces, which callers use to put the old
// one back. The state keeps a shared reference next to the handle, so the object itself stays
// alive while selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    DeviceContext* c = LookupDC(dc);
    auto object = LookupObject(handle);
    if (c == nullptr || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DcState& s = c->state;
    HGDIOBJ previous = nullptr;
    switch (object->Type()) {
    case OBJ_PEN:
        previous = s.penHandle;
        s.pen = std::static_pointer_cast<PenObject>(object);
        s.penHandle = handle;
        return previous;
    case OBJ_BRUSH:
        previous = s.brushHandle;
        s.brush = std::static_pointer_cast<BrushObject>(object);
        s.brushHandle = handle;
        return previous;
    case OBJ_FONT:
        previous = s.fontHandle;
        s.font = std::static_pointer_cast<FontObject>(object);
        s.fontHandle = handle;
        return previous;
    case OBJ_BITMAP: {
        auto bitmap = std::static_pointer_cast<BitmapObject>(object);
        if (!c->memory) {
            return nullptr;
        }
        // This test has to precede the next one: a bitmap already in this DC carries the selected
        // mark and would be refused as belonging to another.
        if (bitmap == s.bitmap) {
            return handle;
        }
        if (bitmap->selected) {
            return nullptr; // already in another DC
        }
        previous = s.bitmapHandle;
        if (s.bitmap) {
            s.bitmap->selected = false;
        }
        s.bitmap = bitmap;
        s.bitmapHandle = handle;
        // Stock bitmaps are not marked, so they can sit in several DCs at once.
        bitmap->selected = !bitmap->stock;
        c->target = bitmap;
        return previous;
    }
    case OBJ_REGION:
        // For a region the return value is not an object but the clip's complexity code, cast to a
        // handle; it must not be selected back.
        return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(dc, static_cast<HRGN>(handle))));
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return nullptr;
    }
    switch (type) {
    case OBJ_PEN:
        return c->state.penHandle;
    case OBJ_BRUSH:
        return c->state.brushHandle;
    case OBJ_FONT:
        return c->state.fontHandle;
    case OBJ_BITMAP:
        return c->state.bitmapHandle;
    default:
        return nullptr;
    }
}

// ---- attributes ----

template <class T, class F> static T Swap(HDC dc, T failure, F field, T value) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return failure;
    }
    T& slot = field(c->state);
    const T old = slot;
    slot = value;
    return old;
}

template <class T, class F> static T Read(HDC dc, T failure, F field) {
    DeviceContext* c = LookupDC(dc);
    return c == nullptr ? failure : field(c->state);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    return Swap<COLORREF>(
        dc, CLR_INVALID, [](DcState& s) -> COLORREF& { return s.textColor; }, color);
}
COLORREF GetTextColor(HDC dc) {
    return Read<COLORREF>(dc, CLR_INVALID, [](DcState& s) { return s.textColor; });
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
    return Swap<COLORREF>(
        dc, CLR_INVALID, [](DcState& s) -> COLORREF& { return s.bkColor; }, color);
}
COLORREF GetBkColor(HDC dc) {
    return Read<COLORREF>(dc, CLR_INVALID, [](DcState& s) { return s.bkColor; });
}
int SetBkMode(HDC dc, int mode) {
    // Unknown modes are refused with 0 and leave the state as it was.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        return 0;
    }
    return Swap<int>(
        dc, 0, [](DcState& s) -> int& { return s.bkMode; }, mode);
}
int GetBkMode(HDC dc) {
    return Read<int>(dc, 0, [](DcState& s) { return s.bkMode; });
}
int SetROP2(HDC dc, int mode) {
    if (mode < R2_BLACK || mode > R2_WHITE) {
        return 0;
    }
    return Swap<int>(
        dc, 0, [](DcState& s) -> int& { return s.rop2; }, mode);
}
int GetROP2(HDC dc) {
    return Read<int>(dc, 0, [](DcState& s) { return s.rop2; });
}
int SetStretchBltMode(HDC dc, int mode) {
    return Swap<int>(
        dc, 0, [](DcState& s) -> int& { return s.stretchMode; }, mode);
}
int GetStretchBltMode(HDC dc) {
    return Read<int>(dc, 0, [](DcState& s) { return s.stretchMode; });
}
int SetPolyFillMode(HDC dc, int mode) {
    return Swap<int>(
        dc, 0, [](DcState& s) -> int& { return s.polyFillMode; }, mode);
}
UINT SetTextAlign(HDC dc, UINT align) {
    return Swap<UINT>(
        dc, 0xFFFFFFFFu, [](DcState& s) -> UINT& { return s.textAlign; }, align);
}
UINT GetTextAlign(HDC dc) {
    return Read<UINT>(dc, 0xFFFFFFFFu, [](DcState& s) { return s.textAlign; });
}
BOOL SetTextJustification(HDC dc, int extra, int breaks) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr)
        return FALSE;
    // A break count of zero or less switches justification off: (10, 0) stores 0 and 0.
    // justifyUsed starts again at 0 with every call.
    c->state.justifyExtra = breaks > 0 ? extra : 0;
    c->state.justifyBreaks = std::max(breaks, 0);
    c->state.justifyUsed = 0;
    return TRUE;
}

// The failure value is the smallest int, because 0 is an ordinary previous spacing.
int SetTextCharacterExtra(HDC dc, int extra) {
    return Swap<int>(
        dc, 0x80000000, [](DcState& s) -> int& { return s.charExtra; }, extra);
}
COLORREF SetDCBrushColor(HDC dc, COLORREF color) {
    return Swap<COLORREF>(
        dc, CLR_INVALID, [](DcState& s) -> COLORREF& { return s.dcBrushColor; }, color);
}
COLORREF SetDCPenColor(HDC dc, COLORREF color) {
    return Swap<COLORREF>(
        dc, CLR_INVALID, [](DcState& s) -> COLORREF& { return s.dcPenColor; }, color);
}
// MM_TEXT is the one mode supported, so a successful call changes nothing and the previous mode is
// MM_TEXT too. Other modes return 0.
int SetMapMode(HDC dc, int mode) {
    return LookupDC(dc) != nullptr && mode == MM_TEXT ? MM_TEXT : 0;
}
int GetMapMode(HDC dc) {
    return LookupDC(dc) != nullptr ? MM_TEXT : 0;
}

// Shared body of the origin setters. The old point is written out before the change, and with
// offset set the values are added: (5, 5) moved by (10, -3) gives (15, 2).
static BOOL SetPointField(HDC dc, POINT DcState::*field, int x, int y, LPPOINT previous, bool offset) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return FALSE;
    }
    POINT& p = c->state.*field;
    if (previous != nullptr) {
        *previous = p;
    }
    p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    return SetPointField(dc, &DcState::brushOrg, x, y, previous, false);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    return SetPointField(dc, &DcState::viewportOrg, x, y, previous, false);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
    return SetPointField(dc, &DcState::viewportOrg, dx, dy, previous, true);
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    return SetPointField(dc, &DcState::windowOrg, x, y, previous, false);
}
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || origin == nullptr) {
        return FALSE;
    }
    *origin = c->state.viewportOrg;
    return TRUE;
}
BOOL GetWindowOrgEx(HDC dc, LPPOINT origin) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || origin == nullptr) {
        return FALSE;
    }
    *origin = c->state.windowOrg;
    return TRUE;
}
BOOL LPtoDP(HDC dc, LPPOINT points, int count) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return FALSE;
    }
    for (int i = 0; i < count; ++i) {
        points[i] = c->ToDevice(points[i].x, points[i].y);
    }
    return TRUE;
}
BOOL DPtoLP(HDC dc, LPPOINT points, int count) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return FALSE;
    }
    for (int i = 0; i < count; ++i) {
        // With the window origin at (100, 0) and the viewport origin at (20, 10), device point
        // (25, 15) becomes (105, 5). The DC's own origin plays no part, since device coordinates
        // are already relative to it.
        points[i].x += c->state.windowOrg.x - c->state.viewportOrg.x;
        points[i].y += c->state.windowOrg.y - c->state.viewportOrg.y;
    }
    return TRUE;
}

// ---- clipping (device coordinates) ----

static int ClipComplexity(DeviceContext* c) {
    Region clip = c->EffectiveClip();
    return clip.Complexity();
}

// Combines a region with the application's clip and returns the complexity of what can really be
// drawn, visible region included. A null region is valid with RGN_COPY alone, where it removes the
// clip.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return ERROR;
    }
    if (region == nullptr) {
        if (mode != RGN_COPY) {
            return ERROR;
        }
        c->state.clip.reset();
        return ClipComplexity(c);
    }
    auto r = LookupObjectAs<RegionObject>(region);
    if (!r) {
        return ERROR;
    }
    // With no clip set, a rectangle of about 67 million units in each direction stands for
    // everywhere, so that RGN_DIFF and RGN_XOR have an area to work on.
    Region current =
        c->state.clip ? *c->state.clip : Region(RECT{-0x4000000, -0x4000000, 0x4000000, 0x4000000});
    switch (mode) {
    case RGN_COPY:
        current = r->region;
        break;
    case RGN_AND:
        current.Intersect(r->region);
        break;
    case RGN_OR:
        current.Unite(r->region);
        break;
    case RGN_XOR:
        current.Xor(r->region);
        break;
    case RGN_DIFF:
        current.Subtract(r->region);
        break;
    default:
        return ERROR;
    }
    c->state.clip = current;
    return ClipComplexity(c);
}

int SelectClipRgn(HDC dc, HRGN region) {
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

// Takes logical coordinates and converts them before combining, unlike ExtSelectClipRgn, whose
// region is already in device coordinates. A later change of the viewport origin therefore does
// not move the stored clip.
static int ClipWithRect(HDC dc, int left, int top, int right, int bottom, bool exclude) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return ERROR;
    }
    const POINT a = c->ToDevice(left, top);
    const POINT b = c->ToDevice(right, bottom);
    Region rect(RECT{a.x, a.y, b.x, b.y});
    Region current =
        c->state.clip ? *c->state.clip : Region(RECT{-0x4000000, -0x4000000, 0x4000000, 0x4000000});
    if (exclude) {
        current.Subtract(rect);
    } else {
        current.Intersect(rect);
    }
    c->state.clip = current;
    return ClipComplexity(c);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    return ClipWithRect(dc, left, top, right, bottom, false);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    return ClipWithRect(dc, left, top, right, bottom, true);
}

int GetClipBox(HDC dc, LPRECT rect) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || rect == nullptr) {
        return ERROR;
    }
    // The clip is in surface coordinates, so both the DC origin and the logical origins are
    // undone: left 60 with DC origin 50, window origin 0 and viewport origin 5 gives 60 - 50 + 0 -
    // 5 = 5.
    Region clip = c->EffectiveClip();
    RECT box = clip.Box();
    // Back to logical coordinates.
    OffsetRect(&box, -c->origin.x + c->state.windowOrg.x - c->state.viewportOrg.x,
               -c->origin.y + c->state.windowOrg.y - c->state.viewportOrg.y);
    *rect = box;
    return clip.Complexity();
}

// Copies only the clip the application set, not the visible region. It returns 1 when copied, 0
// when no clip is set (region is then left untouched) and -1 for a bad handle.
int GetClipRgn(HDC dc, HRGN region) {
    DeviceContext* c = LookupDC(dc);
    auto r = LookupObjectAs<RegionObject>(region);
    if (c == nullptr || !r) {
        return -1;
    }
    if (!c->state.clip) {
        return 0;
    }
    r->region = *c->state.clip;
    return 1;
}

BOOL PtVisible(HDC dc, int x, int y) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return FALSE;
    }
    const POINT p = c->ToDevice(x, y);
    // The clip is in surface coordinates, so the DC origin has to be added to the converted point.
    return c->EffectiveClip().Contains(p.x + c->origin.x, p.y + c->origin.y);
}

BOOL RectVisible(HDC dc, const RECT* rect) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || rect == nullptr) {
        return FALSE;
    }
    const POINT a = c->ToDevice(rect->left, rect->top);
    const POINT b = c->ToDevice(rect->right, rect->bottom);
    RECT r{a.x + c->origin.x, a.y + c->origin.y, b.x + c->origin.x, b.y + c->origin.y};
    return c->EffectiveClip().Overlaps(r);
}

// Sets the shape that WindowVisibleRegion cuts the window to, relative to the window's corner; a
// null region removes it. The contents are copied before the handle is deleted, so the caller must
// not use the handle again.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    std::shared_ptr<Region> shape;
    if (region != nullptr) {
        auto r = LookupObjectAs<RegionObject>(region);
        if (!r) {
            return 0;
        }
        shape = std::make_shared<Region>(r->region);
        DeleteObject(region); // the system owns the region from now on
    }
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            return 0;
        }
        w->windowRegion = shape;
    }
    // The old area on screen has to be shown anew as well as repainted, because a smaller shape
    // uncovers what lies behind. This runs after the lock is released.
    if (redraw) {
        RECT screen;
        GetWindowRect(hwnd, &screen);
        AddDamage(screen);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    auto r = LookupObjectAs<RegionObject>(region);
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(hwnd);
    if (w == nullptr || !r || !w->windowRegion) {
        return ERROR;
    }
    r->region = *w->windowRegion;
    return r->region.Complexity();
}

// ---- pixels ----

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target) {
        return CLR_INVALID;
    }
    DrawScope scope(*c);
    POINT p = c->ToDevice(x, y);
    p.x += c->origin.x;
    p.y += c->origin.y;
    // The clip lies within the target's bounds, so passing this test also means that the row and
    // column exist.
    if (!c->EffectiveClip().Contains(p.x, p.y)) {
        return CLR_INVALID;
    }
    const uint32_t pixel = DeviceColor(*c, color);
    uint32_t* row = c->target->Row(p.y);
    row[p.x] = pixel;
    // Returns the colour actually stored, which on a monochrome target is black or white and may
    // differ from the one asked for.
    return ToColorRef(pixel);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) {
    return SetPixel(dc, x, y, color) != CLR_INVALID;
}

// Reads without a DrawScope, because its destructor would record damage for a pixel that did not
// change. The syncing a read needs is done by hand below.
COLORREF GetPixel(HDC dc, int x, int y) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target) {
        return CLR_INVALID;
    }
    POINT p = c->ToDevice(x, y);
    p.x += c->origin.x;
    p.y += c->origin.y;
    if (!c->EffectiveClip().Contains(p.x, p.y)) {
        return CLR_INVALID;
    }
    if (!c->target->dibBits.empty()) {
        c->target->SyncFromDib();
    }
    cairo_surface_flush(c->target->surface);
    return ToColorRef(c->target->Row(p.y)[p.x]);
}
