// Video panes: decoded pictures are scaled straight into the window's part of its
// top-level surface, and only that part is composed again.
#include "gdi_internal.h"
#include "video_scale.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <unordered_map>
#include <vector>

namespace gui {
namespace {

// One pane's scaler, locked on its own so that panes scale side by side.
struct Scaler {
    std::mutex lock;
    YuvToBgraScaler yuv;
    SwsContext* context = nullptr; // BGRA pictures
    std::vector<uint32_t> scaled;  // a partly covered pane's picture before it is clipped
    ~Scaler() { sws_freeContext(context); }
};

struct Scalers {
    std::mutex lock;
    std::unordered_map<HWND, std::shared_ptr<Scaler>> byWindow;
};

Scalers& S() {
    static auto* scalers = new Scalers;
    return *scalers;
}

} // namespace

void ForgetWindowVideo(HWND hwnd) {
    Scalers& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.byWindow.erase(hwnd);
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
        visible = WindowVisibleRegion(w, false, true);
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
    const uint8_t* planes[4] = {picture.planes[0], picture.planes[1], picture.planes[2], nullptr};
    int strides[4] = {picture.strides[0], picture.strides[1], picture.strides[2], 0};
    if (picture.format == VideoPicture::Format::YV12) {
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    }
    std::shared_ptr<Scaler> scaler;
    {
        // One turn of the shared lock a picture: the pane's scaler, and cairo's bookkeeping of the
        // shared surface, which is not safe from several threads (the pixels are). Marking the
        // pane dirty before its pixels are written is the same to an image surface as after.
        std::lock_guard<std::mutex> cairoGuard(S().lock);
        std::shared_ptr<Scaler>& slot = S().byWindow[hwnd];
        if (!slot) {
            slot = std::make_shared<Scaler>();
        }
        scaler = slot;
        cairo_surface_flush(surface->surface);
        cairo_surface_mark_dirty_rectangle(surface->surface, dest.left, dest.top, width, height);
    }
    std::lock_guard<std::mutex> guard(scaler->lock);
    // Scales and converts the picture into BGRA rows.
    auto scale = [&](uint8_t* out, int outStride) {
        if (picture.format != VideoPicture::Format::BGRA) {
            scaler->yuv.Scale(planes, strides, picture.width, picture.height, out, outStride, width, height);
            return true;
        }
        scaler->context =
            sws_getCachedContext(scaler->context, picture.width, picture.height, AV_PIX_FMT_BGRA, width,
                                 height, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler->context == nullptr) {
            return false;
        }
        uint8_t* outs[4] = {out, nullptr, nullptr, nullptr};
        int outStrides[4] = {outStride, 0, 0, 0};
        sws_scale(scaler->context, planes, strides, 0, picture.height, outs, outStrides);
        return true;
    };
    const bool whole = visible == Region(dest);
    if (whole) {
        // The common case: the pane is fully visible, scale straight into the surface.
        if (!scale(reinterpret_cast<uint8_t*>(surface->Row(dest.top) + dest.left), surface->Stride())) {
            return false;
        }
    } else {
        std::vector<uint32_t>& scaled = scaler->scaled;
        scaled.resize(size_t(width) * size_t(height));
        if (!scale(reinterpret_cast<uint8_t*>(scaled.data()), width * 4)) {
            return false;
        }
        for (const RECT& r : visible.Rects()) {
            CopyPixels(reinterpret_cast<uint8_t*>(surface->Row(0)), surface->Stride(), POINT{0, 0},
                       reinterpret_cast<const uint8_t*>(scaled.data()), width * 4, POINT{dest.left, dest.top},
                       r);
        }
    }
    AddDamage(screen);
    return true;
}

} // namespace gui
