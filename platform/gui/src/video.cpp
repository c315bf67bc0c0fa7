// Video panes: decoded pictures are scaled with libswscale straight into the window's part of its
// top-level surface, and only that part is composed again.
#include "gdi_internal.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <unordered_map>

namespace gui {
namespace {

struct Scalers {
    std::mutex lock;
    std::unordered_map<HWND, SwsContext*> byWindow;
};

Scalers& S() {
    static auto* scalers = new Scalers;
    return *scalers;
}

} // namespace

void ForgetWindowVideo(HWND hwnd) {
    Scalers& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.byWindow.find(hwnd);
    if (it != s.byWindow.end()) {
        sws_freeContext(it->second);
        s.byWindow.erase(it);
    }
}

bool ShowVideoPicture(HWND hwnd, const VideoPicture& picture, const RECT* clientRect) {
    if (picture.width <= 0 || picture.height <= 0 || picture.planes[0] == nullptr) {
        return false;
    }
    std::shared_ptr<BitmapObject> surface;
    Region visible;
    RECT dest;
    RECT screen;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            return false;
        }
        Window* top = w;
        while (top->parent != nullptr) {
            top = top->parent;
        }
        if (!(top->style & WS_VISIBLE)) {
            return false;
        }
        surface = WindowSurface(top);
        visible = WindowVisibleRegion(w, false);
        // The client rectangle in the top-level surface.
        const POINT client = ClientOrigin(w);
        const POINT topOrigin{top->rect.left, top->rect.top};
        RECT r = clientRect != nullptr
                     ? *clientRect
                     : RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
        OffsetRect(&r, client.x - topOrigin.x, client.y - topOrigin.y);
        dest = r;
        screen = r;
        OffsetRect(&screen, topOrigin.x, topOrigin.y);
    }
    visible.Intersect(dest);
    const int width = dest.right - dest.left;
    const int height = dest.bottom - dest.top;
    if (visible.Empty() || width <= 0 || height <= 0) {
        return false;
    }
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    const uint8_t* planes[4] = {picture.planes[0], picture.planes[1], picture.planes[2], nullptr};
    int strides[4] = {picture.strides[0], picture.strides[1], picture.strides[2], 0};
    if (picture.format == VideoPicture::Format::YV12) {
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    } else if (picture.format == VideoPicture::Format::BGRA) {
        format = AV_PIX_FMT_BGRA;
    }
    Scalers& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    SwsContext*& context = s.byWindow[hwnd];
    context = sws_getCachedContext(context, picture.width, picture.height, format, width, height,
                                   AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (context == nullptr) {
        return false;
    }
    cairo_surface_flush(surface->surface);
    const bool whole = visible == Region(dest);
    if (whole) {
        // The common case: the pane is fully visible, scale straight into the surface.
        uint8_t* out[4] = {reinterpret_cast<uint8_t*>(surface->Row(dest.top) + dest.left), nullptr, nullptr,
                           nullptr};
        int outStride[4] = {surface->Stride(), 0, 0, 0};
        sws_scale(context, planes, strides, 0, picture.height, out, outStride);
    } else {
        std::vector<uint32_t> scaled(size_t(width) * size_t(height));
        uint8_t* out[4] = {reinterpret_cast<uint8_t*>(scaled.data()), nullptr, nullptr, nullptr};
        int outStride[4] = {width * 4, 0, 0, 0};
        sws_scale(context, planes, strides, 0, picture.height, out, outStride);
        for (const RECT& r : visible.Rects()) {
            for (int y = r.top; y < r.bottom; ++y) {
                const uint32_t* from = scaled.data() + size_t(y - dest.top) * width + (r.left - dest.left);
                std::copy(from, from + (r.right - r.left), surface->Row(y) + r.left);
            }
        }
    }
    cairo_surface_mark_dirty_rectangle(surface->surface, dest.left, dest.top, width, height);
    AddDamage(screen);
    return true;
}

} // namespace gui
