// The display library over the window layer: a device per monitor, views whose picture surfaces live
// in memory, shown in their window through the video path, and the global overlay.
#include "media/pintura/Pintura.h"

#include "pintura_internal.h"
#include "surface.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

namespace {

using namespace pintura;

// Mark that a live View carries. The destructor clears it and ValidView compares it, so the two
// must keep using the same constant.
constexpr DWORD kMagic = 0x19770322;
// Counts device 0 too, so at most nine monitors get a device of their own.
constexpr int kMaxDevices = 10;
constexpr COLORREF kFillColor = RGB(0, 0, 0);

// ---- debug log ----

enum : int { TRACE_FAIL = 1, TRACE_ERROR = 2, TRACE_INFO = 4, TRACE_EXCEPTION = 16 };
// The sink can run while library locks are held: ValidView traces under the list lock and the
// display path under the view's lock. A sink must therefore not call the exports, or it may wait
// for a mutex its own thread already holds.
TraceSink g_sink = nullptr;

// Formats twice, first the caller's text and then the prefix and tag. Text over 1023 characters is
// cut off; the larger second buffer leaves room for the prefix, so the tag never costs any of the
// message.
void DrawTrace(int level, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char line[1100];
    // Mask 3 covers TRACE_FAIL and TRACE_ERROR together; TRACE_INFO gets no tag.
    std::snprintf(line, sizeof line, "[DRAW]:%s%s",
                  (level & 3)    ? "<ERROR>"
                  : (level & 16) ? "<EXCEPTION>"
                                 : "",
                  message);
    if (g_sink != nullptr)
        g_sink(line);
    else
        OutputDebugString(line);
}

// Hands the code back after tracing it, so that a caller can trace and return in one statement.
DWORD Failed(const char* what, DWORD code) {
    DrawTrace(TRACE_ERROR, "%s failed!(%#x)\n", what, unsigned(code));
    return code;
}

DWORD NullParam(const char* name) {
    DrawTrace(TRACE_ERROR, "%s parameter is NULL\n", name);
    return DRAW_ERR_PARAM;
}

DWORD NotInitialised() {
    DrawTrace(TRACE_ERROR, "DRAW_Init have not be called!\n");
    return DRAW_ERR_STATE;
}

// Only equal edges count as empty. A rectangle with its edges reversed passes, so code behind this
// test still can't assume left < right and relies on the later clipping.
bool InvalidRect(const RECT* r) {
    return r->left < 0 || r->top < 0 || r->right < 0 || r->bottom < 0 || r->left == r->right ||
           r->top == r->bottom;
}

// Null passes, because the exports read a missing rectangle as the whole picture or the whole
// client area.
DWORD CheckRect(const RECT* r, const char* name) {
    if (r != nullptr && InvalidRect(r)) {
        DrawTrace(TRACE_ERROR, "%s parameter is a invalid rectangle\n", name);
        return DRAW_ERR_PARAM;
    }
    return DRAW_OK;
}

// ---- devices ----

struct Device {
    // All zero for device 0; for the others DRAW_Init puts the device's index in the first byte.
    BYTE guid[16]{};
    // The sizes of description and name are part of the interface: DRAW_GetDeviceInfo demands
    // caller buffers at least this large and copies the arrays whole.
    char description[512]{};
    char name[260]{};
    // Null for device 0, which MonitorRect resolves to the primary monitor at the time of the
    // call.
    HMONITOR monitor = nullptr;
    MONITORINFOEX info{};
};

struct Library {
    bool initialised = false;
    // Lock order is the view's lock first, then this one: views take it inside their own lock when
    // they join, leave, position themselves on or draw to the overlay. Code that holds it must not
    // lock a view.
    std::mutex globalLock; // global overlay, colour key, its view count
    std::vector<Device> devices;
    COLORREF dstColorKey = 0;
};
Library g_lib;

// The monitor rectangle of a device; the primary display driver stands for the primary monitor.
RECT MonitorRect(int devNum) {
    HMONITOR m =
        devNum >= 0 && devNum < int(g_lib.devices.size()) ? g_lib.devices[size_t(devNum)].monitor : nullptr;
    // Reached for device 0 and for an index outside the list, so the function gives a rectangle
    // for any number.
    if (m == nullptr) {
        const POINT origin{0, 0};
        m = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    }
    MONITORINFO info{};
    // GetMonitorInfo reads the size to tell which structure it was given, so it has to be set
    // before the call.
    info.cbSize = sizeof info;
    GetMonitorInfo(m, &info);
    return info.rcMonitor;
}

// With monitors A and B the list is 0 (no handle), 1 for A and 2 for B, so a rectangle mostly on B
// gives 2. A rectangle off every monitor counts as on the primary one. With a single monitor no
// device has a handle, and the result is 0.
int DeviceByRect(const RECT& screen) {
    HMONITOR m = MonitorFromRect(&screen, MONITOR_DEFAULTTOPRIMARY);
    for (size_t i = 0; i < g_lib.devices.size(); ++i)
        if (g_lib.devices[i].monitor != nullptr && g_lib.devices[i].monitor == m)
            return int(i);
    return 0;
}

// Only the origin is converted and the size is kept. Without a window the rectangle is taken as
// screen coordinates already.
RECT ClientToScreenRect(HWND hwnd, RECT r) {
    POINT origin{0, 0};
    if (hwnd != nullptr)
        ClientToScreen(hwnd, &origin);
    OffsetRect(&r, origin.x, origin.y);
    return r;
}

// An empty rectangle stands for a missing window, so callers that accept a null window must test
// for it themselves.
RECT ClientRect(HWND hwnd) {
    RECT r{0, 0, 0, 0};
    if (hwnd != nullptr)
        GetClientRect(hwnd, &r);
    return r;
}

// A client rectangle clipped to the device's monitor (still in client coordinates); false when
// nothing of it is on the monitor. cut receives what was cut off at the left and top.
bool ClipToMonitor(HWND hwnd, int devNum, RECT* r, POINT* cut = nullptr) {
    // Worked example: a client rectangle 0..640 whose window starts at screen x = -100 covers
    // -100..540. On a monitor that begins at 0 it is clipped to 0..540, cut.x becomes 100, and the
    // shift back by 0 - (-100) gives client 100..640.
    const RECT screen = ClientToScreenRect(hwnd, *r);
    const RECT monitor = MonitorRect(devNum);
    RECT clipped;
    // On failure neither *r nor *cut has been written.
    if (!IntersectRect(&clipped, &screen, &monitor)) {
        DrawTrace(TRACE_ERROR, "%s failed!(%#x)\n", "ClipRectEx(&rectTemp, &refRect, bOption)",
                  DRAW_ERR_PARAM);
        return false;
    }
    if (cut != nullptr) {
        cut->x = clipped.left - screen.left;
        cut->y = clipped.top - screen.top;
    }
    OffsetRect(&clipped, r->left - screen.left, r->top - screen.top);
    *r = clipped;
    return true;
}

// Refresh ticks are multiples of 16667 µs on the steady clock, so all views wake on the same grid.
// At 40000 µs the remainder is 6666 and the sleep 10001, which ends at 50001 = 3 * 16667. A call
// exactly on a tick waits a full period.
void PaceToRefresh() {
    // The scan-line wait of a display: sleep to the next refresh of a 60 Hz back end instead of a
    // busy loop.
    using namespace std::chrono;
    const auto now = steady_clock::now().time_since_epoch();
    const auto period = microseconds(16667);
    std::this_thread::sleep_for(period - duration_cast<microseconds>(now) % period);
}

// ---- global overlay ----

struct GlobalOverlay {
    bool exists = false;
    HWND wnd = nullptr;
    int devNum = 0;
    Surface surface;
    RECT rcSource{}, rcDest{}; // client coordinates of the window
    // What the monitor's edge cut off the window's left and top when the rectangle was last set.
    // Views subtract it to turn client coordinates into surface coordinates.
    int clipX = 0, clipY = 0;
    // Views whose surfaces are bound to the overlay. It sets the length of a display round, and
    // the overlay can't be released until it is back to 0.
    int viewNum = 0;
    uint32_t displayCount = 0;
    // Left alone by Reset, so it runs on across successive overlays.
    uint32_t shows = 0;
    Blitter blitter;

    void Reset() {
        exists = false;
        wnd = nullptr;
        devNum = 0;
        surface.Free();
        rcSource = rcDest = RECT{};
        clipX = clipY = viewNum = 0;
        displayCount = 0;
    }

    // The caller holds globalLock. The whole surface is stretched to rcDest; rcSource plays no
    // part here. A call without a window is counted in shows too.
    DWORD ShowLocked() {
        shows++;
        if (wnd == nullptr)
            return DRAW_OK; // the whole screen: nothing to show into without a window
        const RECT all{0, 0, surface.width, surface.height};
        blitter.Show(wnd, surface, all, rcDest);
        return DRAW_OK;
    }

    // Works out where the overlay lies; the caller holds globalLock and has set wnd and devNum. A
    // null src or dst means the whole client area. The surface is not touched:
    // DRAW_CreateGlobalOverlay sizes it from rcSource, and later changes of the rectangle leave it
    // at that size.
    DWORD SetRectLocked(const RECT* src, const RECT* dst) {
        const RECT client = ClientRect(wnd);
        // Without a window both rectangles are the monitor's size with the origin moved to 0,0,
        // and the arguments are ignored.
        if (wnd == nullptr) {
            const RECT monitor = MonitorRect(devNum);
            rcSource = rcDest = RECT{0, 0, monitor.right - monitor.left, monitor.bottom - monitor.top};
            return DRAW_OK;
        }
        RECT s = src != nullptr ? *src : client;
        if (!IntersectRect(&s, &s, &client)) {
            DrawTrace(TRACE_ERROR, "%s failed!(%#x)\n", "ClipRect(&s_goRcSource, &rectTemp)", DRAW_ERR_PARAM);
            return DRAW_ERR_PARAM;
        }
        RECT visible = s;
        POINT cut{0, 0};
        if (!ClipToMonitor(wnd, devNum, &visible, &cut))
            return Failed("ModifyRectCoordinate(s_goDDraw7, s_goWnd, s_goDevNum, &s_goRcSource, FALSE, "
                          "s_goScreenW, s_goScreenH)",
                          DRAW_ERR_PARAM);
        // Example: a client area 800 wide with its first 100 pixels left of the monitor gives
        // visible 100..800, clipX 100 and rcSource 0..700. rcSource keeps its origin and takes
        // only the visible size, so a surface made from it holds no columns that can't be seen.
        clipX = cut.x;
        clipY = cut.y;
        rcSource = RECT{s.left, s.top, s.left + (visible.right - visible.left),
                        s.top + (visible.bottom - visible.top)};
        RECT d = dst != nullptr ? *dst : client;
        if (!ClipToMonitor(wnd, devNum, &d))
            return Failed(
                "ModifyRectCoordinate(s_goDDraw7, s_goWnd, s_goDevNum, &s_goRcDest, TRUE, s_goScreenW, "
                "s_goScreenH)",
                DRAW_ERR_PARAM);
        rcDest = d;
        return DRAW_OK;
    }
};
GlobalOverlay g_go;

// ---- views ----

enum class Route { Single, Twin, Overlay, Global };

struct View {
    // Holds the first word so that magic lands in the second. A virtual function or a field placed
    // before these two would move it.
    DWORD reserved = 0;
    DWORD magic = kMagic; // the handle's second word
    std::mutex lock;
    INT viewId = 0;
    // True from a successful CreateSurface until ReleaseSurface. ReleaseSurface does nothing
    // without it, so it also says whether there is something to undo.
    bool created = false;
    bool verticalBlank = false;
    bool onGlobalOverlay = false;
    // The device the surfaces were made for, which can lag behind the window until FollowDevice
    // runs.
    int devNum = 0;
    DRAW_FUN drawFun = nullptr;
    INT user = 0;
    DRAW_IMG_FORMAT format{};
    HWND hwnd = nullptr;
    // rcSource is in picture pixels. rcDest is the clipped target, in client coordinates or, on
    // the global overlay, in that surface's pixels. rcOriDest is the unclipped rectangle given at
    // creation, kept for choosing the device and for making the surfaces again.
    RECT rcSource{}, rcDest{}, rcOriDest{};
    bool flip = false;
    // When false, each display takes the target from the current client area, so the picture
    // follows a resized window.
    bool useOriDest = true;
    int surType = SF_OFFSCREEN; // the kind actually made
    Surface back, front;        // front: the overlay chain's shown buffer
    // The window-sized picture the draw function paints on.
    HDC frontDc = nullptr;
    HBITMAP frontBitmap = nullptr;
    HGDIOBJ frontOld = nullptr;
    int frontW = 0, frontH = 0;
    // Copy of the front bitmap's pixels as 32-bit words, top row first, with exactly frontW words
    // per row.
    std::vector<uint32_t> frontPixels;
    Blitter blitter;

    ~View() { magic = 0; }

    void FreeFront() {
        if (frontDc != nullptr) {
            // A bitmap can't be deleted while it is selected into a device context, so the earlier
            // object goes back in first.
            SelectObject(frontDc, frontOld);
            DeleteObject(frontBitmap);
            DeleteDC(frontDc);
        }
        frontDc = nullptr;
        frontBitmap = nullptr;
        frontW = frontH = 0;
    }

    // Safe to repeat: a second call finds created false and succeeds. Window, format, flip,
    // surface type and rectangles stay as they are, because ResetSurface builds the new surfaces
    // from them.
    DWORD ReleaseSurface() {
        if (!created)
            return DRAW_OK;
        // Has to come before the flag is cleared below, otherwise the overlay's count would never
        // drop and the overlay could not be released.
        if (onGlobalOverlay) {
            std::lock_guard<std::mutex> g(g_lib.globalLock);
            --g_go.viewNum;
        }
        back.Free();
        front.Free();
        FreeFront();
        onGlobalOverlay = false;
        created = false;
        return DRAW_OK;
    }

    // Turns a client rectangle into rcDest, reading hwnd, devNum and onGlobalOverlay, so
    // CreateSurface sets those first. Null only switches to following the client area. rcDest is
    // written at the end, so a refused rectangle leaves the last one in force.
    DWORD SetDisplayDstRect(const RECT* r) {
        if (r == nullptr) {
            useOriDest = false;
            return DRAW_OK;
        }
        RECT d = *r;
        // Without a window the target is the whole monitor, whatever rectangle was passed.
        if (hwnd == nullptr) {
            const RECT m = MonitorRect(devNum);
            rcDest = RECT{0, 0, m.right - m.left, m.bottom - m.top};
            return DRAW_OK;
        }
        const RECT client = ClientRect(hwnd);
        if (!IntersectRect(&d, &d, &client)) {
            DrawTrace(TRACE_ERROR, "%s failed!(%#x)\n", "ClipRect(&m_rcDest, &rectTemp)", DRAW_ERR_PARAM);
            return DRAW_ERR_PARAM;
        }
        if (onGlobalOverlay) {
            std::lock_guard<std::mutex> g(g_lib.globalLock);
            // From client to surface pixels: with clipX = 100, a target starting at client x = 300
            // starts at column 200 of the overlay.
            OffsetRect(&d, -g_go.clipX, -g_go.clipY);
            const RECT ref{0, 0, g_go.surface.width - 1, g_go.surface.height};
            d.left = std::max<LONG>(d.left, 0);
            d.top = std::max<LONG>(d.top, 0);
            d.right = std::min(d.right, ref.right);
            d.bottom = std::min(d.bottom, ref.bottom);
            if (d.right < 0 || d.bottom <= 0 || d.left >= ref.right || d.top >= ref.bottom) {
                DrawTrace(TRACE_ERROR, "%s failed!(%#x)\n", "ClipRectEx(&m_rcDest, &refRect, TRUE)",
                          DRAW_ERR_PARAM);
                return DRAW_ERR_PARAM;
            }
        } else if (!ClipToMonitor(hwnd, devNum, &d)) {
            return DRAW_ERR_PARAM;
        }
        rcDest = d;
        return DRAW_OK;
    }

    DWORD MakeFront() {
        // Rounds up to an even size of at least 2: 641 becomes 642, 640 stays 640 and 1 becomes 2.
        // The size is fixed here; if rcDest changes later, showing the picture scales it.
        frontW = std::max<int>(2, int(rcDest.right - rcDest.left + 1) & ~1);
        frontH = std::max<int>(2, int(rcDest.bottom - rcDest.top + 1) & ~1);
        frontDc = CreateCompatibleDC(nullptr);
        frontBitmap = CreateBitmap(frontW, frontH, 1, 32, nullptr);
        if (frontDc == nullptr || frontBitmap == nullptr) {
            FreeFront();
            return DRAW_ERR_CREATE_FRONT;
        }
        frontOld = SelectObject(frontDc, frontBitmap);
        frontPixels.assign(size_t(frontW) * frontH, 0);
        DrawTrace(TRACE_INFO, "Create front offscreen. w:%d, h:%d, type:%d\n", frontW, frontH,
                  format.nPicType);
        return DRAW_OK;
    }

    // The global test must come first, since such a view carries SF_OFFSCREEN and would otherwise
    // pass for Single or Twin. The draw function therefore runs only for off-screen views that are
    // not on the global overlay.
    Route CurrentRoute() const {
        if (onGlobalOverlay)
            return Route::Global;
        if (surType == SF_OVERLAY)
            return Route::Overlay;
        return drawFun != nullptr ? Route::Twin : Route::Single;
    }

    // Scales and converts the back surface into frontPixels, loads them into the bitmap, lets the
    // draw function paint there, reads the result back and shows it. The back surface itself is
    // never painted on, so the next display starts from a clean picture.
    DWORD DisplayTwin() {
        if (frontDc == nullptr)
            return DRAW_ERR_STATE;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = frontW;
        // A negative height means the rows run from top to bottom, the order frontPixels uses.
        bi.bmiHeader.biHeight = -frontH;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        if (!blitter.ToBgra(back, rcSource, reinterpret_cast<uint8_t*>(frontPixels.data()), frontW, frontH,
                            frontW * 4))
            return Failed("m_frontSecondSurface->Blt(NULL, m_backSecondSurface, &rcSource, DDBLT_WAIT, NULL)",
                          DRAW_ERR_BLT);
        SetDIBits(frontDc, frontBitmap, 0, UINT(frontH), frontPixels.data(), &bi, DIB_RGB_COLORS);
        drawFun(viewId, frontDc, user);
        GetDIBits(frontDc, frontBitmap, 0, UINT(frontH), frontPixels.data(), &bi, DIB_RGB_COLORS);
        // GDI drawing generally leaves the top byte of a 32-bit pixel at 0, which would read as
        // transparent in a BGRA picture. Every pixel is made opaque again.
        for (uint32_t& p : frontPixels)
            p |= 0xFF000000u;
        if (verticalBlank)
            PaceToRefresh();
        gui::VideoPicture pic;
        pic.format = gui::VideoPicture::Format::BGRA;
        pic.width = frontW;
        pic.height = frontH;
        pic.planes[0] = reinterpret_cast<const unsigned char*>(frontPixels.data());
        pic.strides[0] = frontW * 4;
        gui::ShowVideoPicture(hwnd, pic, &rcDest);
        return DRAW_OK;
    }

    // Draws this view's part into the shared surface; the window is updated only when a round is
    // complete.
    DWORD DisplayByGlobalOverlay() {
        if (!back.Exists() || !g_go.surface.Exists())
            return DRAW_ERR_STATE;
        // The wait comes before globalLock is taken, so a sleeping view doesn't hold up the
        // others.
        if (verticalBlank)
            PaceToRefresh();
        std::lock_guard<std::mutex> g(g_lib.globalLock);
        if (!blitter.Blt(back, rcSource, g_go.surface, rcDest))
            return Failed("s_goSurface->Blt(&rcDest, m_frontSecondSurface, &rcSource, DDBLT_WAIT, NULL)",
                          DRAW_ERR_BLT);
        ++g_go.displayCount;
        // With three views the overlay is shown at displays 3, 6, 9 and so on. The count is of
        // displays, not of different views, so one view that displays three times completes a
        // round as well.
        if (g_go.viewNum > 0 && g_go.displayCount % uint32_t(g_go.viewNum) == 0)
            g_go.ShowLocked(); // one overlay update per round of its views
        return DRAW_OK;
    }

    // The common last step of creating, displaying, filling and refreshing; the caller holds the
    // view's lock. It brings the target up to date if the view follows its client area, then takes
    // the current route.
    DWORD DisplaySecondSurface() {
        if (!useOriDest) {
            RECT d = ClientRect(hwnd);
            if (!onGlobalOverlay && !ClipToMonitor(hwnd, devNum, &d))
                return Failed(
                    "ModifyRectCoordinate(m_lpDDraw7, m_hWnd, m_devNum, &m_rcDest, TRUE, m_screenW, "
                    "m_screenH)",
                    DRAW_ERR_PARAM);
            rcDest = d;
        }
        switch (CurrentRoute()) {
        case Route::Global:
            return DisplayByGlobalOverlay();
        case Route::Twin:
            return DisplayTwin();
        case Route::Overlay:
            // The picture was just written to back, so after the swap front holds it and is shown,
            // while back is left with an older picture. This is why DRAW_Display insists on a
            // fresh copy for such a chain.
            if (flip)
                std::swap(back, front);
            if (verticalBlank && !flip)
                PaceToRefresh();
            blitter.Show(hwnd, flip ? front : back, rcSource, rcDest);
            return DRAW_OK;
        case Route::Single:
            if (verticalBlank)
                PaceToRefresh();
            blitter.Show(hwnd, back, rcSource, rcDest);
            return DRAW_OK;
        }
        return DRAW_OK;
    }

    // Binds the view to a window and device, decides whether it joins the global overlay, computes
    // the target, makes the surfaces and shows a first black picture. The order matters, because
    // each step reads what the earlier ones set. A draw function registered beforehand is already
    // called for that first picture.
    DWORD CreateSurface(HWND wnd, BOOL bFlip, const DRAW_IMG_FORMAT& fmt, INT nSurType, const RECT* pRect) {
        if (created)
            return DRAW_ERR_EXISTS;
        // Off-screen views never flip, whatever the caller asks for.
        flip = nSurType == SF_OFFSCREEN ? false : bFlip != 0;
        hwnd = wnd;
        format = fmt;
        rcSource = RECT{0, 0, fmt.nWidth, fmt.nHeight};
        RECT client = ClientRect(wnd);
        if (pRect != nullptr) {
            useOriDest = true;
            rcOriDest = *pRect;
            devNum = wnd != nullptr ? DeviceByRect(ClientToScreenRect(wnd, *pRect)) : 0;
        } else {
            useOriDest = false;
            rcDest = rcOriDest = client;
            devNum = DeviceByRect(ClientToScreenRect(wnd, client));
        }
        DrawTrace(TRACE_INFO, "%d Window (%#x) band to device %d\n", viewId, unsigned(uintptr_t(wnd)),
                  devNum);
        {
            std::lock_guard<std::mutex> g(g_lib.globalLock);
            // A view joins only if the overlay exists at this moment for the same window and
            // device. An overlay created later doesn't take in views that already have surfaces.
            onGlobalOverlay = g_go.exists && g_go.devNum == devNum && g_go.wnd == wnd;
        }
        DWORD rc = DRAW_OK;
        if (pRect != nullptr) {
            rc = SetDisplayDstRect(pRect);
        } else if (!onGlobalOverlay && !ClipToMonitor(wnd, devNum, &rcDest)) {
            rc = DRAW_ERR_PARAM;
        }
        if (rc != DRAW_OK) {
            // The view has not been counted in viewNum yet, so clearing the flag is all there is
            // to undo.
            onGlobalOverlay = false;
            return rc;
        }
        // Overlays never fail here, so any type other than off-screen is an overlay.
        surType = nSurType == SF_OFFSCREEN || onGlobalOverlay ? SF_OFFSCREEN : SF_OVERLAY;
        if (!back.Make(fmt.nPicType, fmt.nWidth, fmt.nHeight, surType))
            return DRAW_ERR_PIC_TYPE;
        DrawTrace(TRACE_INFO,
                  surType == SF_OVERLAY ? "Create overlay surface. w:%d, h:%d, type:%d\n"
                                        : "Create back offscreen. w:%d, h:%d, type:%d\n",
                  back.width, back.height, fmt.nPicType);
        FillColorToSurface(back, kFillColor);
        // Only a true overlay gets the second buffer. It starts with the size and black fill of
        // back, so the first swap has something to exchange.
        if (surType == SF_OVERLAY && flip) {
            front = back;
        }
        if (onGlobalOverlay) {
            std::lock_guard<std::mutex> g(g_lib.globalLock);
            // A view on the global overlay is counted here and needs no front picture. Other
            // off-screen views get one even without a draw function, so that one can be registered
            // later.
            ++g_go.viewNum;
        } else if (surType == SF_OFFSCREEN && (rc = MakeFront()) != DRAW_OK) {
            back.Free();
            return rc;
        }
        // Set before the first display, because ReleaseSurface does nothing while it is false. A
        // failed display then frees the surfaces and takes the view off the overlay's count again.
        created = true;
        rc = DisplaySecondSurface(); // the first picture: black
        if (rc != DRAW_OK) {
            ReleaseSurface();
            return surType == SF_OVERLAY ? DRAW_ERR_CREATE_OVERLAY : DRAW_ERR_CREATE_OFFSCREEN;
        }
        return DRAW_OK;
    }

    // Makes the surfaces again from the stored settings. The new view starts black, with the whole
    // picture as source and the target given at creation. If this fails the view is left without
    // surfaces, and displays answer DRAW_ERR_STATE until it is created again.
    DWORD ResetSurface() {
        const int kind = surType;
        ReleaseSurface();
        // Copied because CreateSurface assigns rcOriDest from the pointer it receives.
        const RECT ori = rcOriDest;
        const DWORD rc = CreateSurface(hwnd, flip, format, kind, useOriDest ? &ori : nullptr);
        if (rc != DRAW_OK)
            return Failed(useOriDest ? "CreateSurface(m_hWnd, m_bFlip, &m_imgFormat, nSurType, &m_rcOriDest)"
                                     : "CreateSurface(m_hWnd, m_bFlip, &m_imgFormat, nSurType, NULL)",
                          rc);
        return DRAW_OK;
    }

    // The window moved to another monitor: the surfaces are made again on that monitor's device.
    DWORD FollowDevice() {
        if (hwnd == nullptr)
            return DRAW_OK;
        // Uses the unclipped rectangle: rcDest was clipped to the old monitor and would always
        // point back to it.
        const RECT ori = useOriDest ? rcOriDest : ClientRect(hwnd);
        if (DeviceByRect(ClientToScreenRect(hwnd, ori)) == devNum)
            return DRAW_OK;
        // A view that was on the global overlay becomes an ordinary off-screen view here if the
        // overlay still belongs to the old device.
        const DWORD rc = ResetSurface();
        return rc != DRAW_OK ? Failed("ResetSurface()", rc) : DRAW_OK;
    }
};

// Guards the list only. It is released before a view's lock is taken, and the exports never hold
// both.
std::mutex g_listLock;
// Null before DRAW_Init and after DRAW_Release, which makes ValidView refuse every handle then.
std::list<View*>* g_views = nullptr;

// A handle is a view of the list whose mark is set; anything else is refused without being read.
View* ValidView(DRAW_HANDLE h, DWORD* rc) {
    if (h == nullptr) {
        *rc = NullParam("pView");
        return nullptr;
    }
    // The lock ends with this function and nothing counts users of the view, so callers must not
    // free a view while another thread is still using it.
    std::lock_guard<std::mutex> g(g_listLock);
    auto* v = static_cast<View*>(h);
    // The list is searched first, so magic is read only through a pointer known to be a view.
    if (g_views == nullptr || std::find(g_views->begin(), g_views->end(), v) == g_views->end() ||
        v->magic != kMagic) {
        DrawTrace(TRACE_ERROR, "%s parameter is a invalid pointer\n", "pView");
        *rc = DRAW_ERR_PARAM;
        return nullptr;
    }
    return v;
}

// Declares rc_ and view in the enclosing function, so it fits once per scope and only in functions
// that return DWORD.
#define VIEW_OR_RETURN(h)                                                                                    \
    DWORD rc_ = DRAW_OK;                                                                                     \
    View* view = ValidView(h, &rc_);                                                                         \
    if (view == nullptr)                                                                                     \
        return rc_;

DWORD Result(DWORD rc, const char* what) {
    return rc == DRAW_OK ? rc : Failed(what, rc);
}

// Packs a date in the form of __DATE__ so that it reads as digits in hexadecimal: "Jan  5 2024"
// gives 0x20240105. The month codes follow the same scheme, hence 0x10 for October.
DWORD BuildDateCode(const char* date) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const DWORD codes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11, 0x12};
    DWORD month = 0x01;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(date, months[i], 3) == 0)
            month = codes[i];
    // Takes decimal digits as hexadecimal ones and skips anything else, which covers the space
    // __DATE__ puts before a one-digit day.
    auto hex = [](const char* p, int n) {
        DWORD v = 0;
        for (int i = 0; i < n; ++i)
            if (p[i] >= '0' && p[i] <= '9')
                v = v * 16 + DWORD(p[i] - '0');
        return v;
    };
    return hex(date + 7, 4) << 16 | month << 8 | hex(date + 4, 2);
}

} // namespace

namespace pintura {

// Replaces the current sink; null sends the trace back to OutputDebugString.
void SetTraceSink(TraceSink sink) {
    g_sink = sink;
}

uint32_t GlobalOverlayShows() {
    std::lock_guard<std::mutex> g(g_lib.globalLock);
    return g_go.shows;
}

DWORD BuildDateCodeOf(const char* date) {
    return BuildDateCode(date);
}

} // namespace pintura

// ---- exports ----

DRAW_API DWORD DRAW_Init(INT* devNum) {
    if (devNum == nullptr)
        return NullParam("devNum");
    // A repeated call succeeds without enumerating again and leaves *devNum as the caller had it.
    if (g_lib.initialised)
        return DRAW_OK;
    *devNum = 0;
    g_lib.devices.clear();
    g_lib.dstColorKey = 0;
    g_go.Reset();
    // Device 0 is the primary display driver; with several monitors one device follows per monitor.
    g_lib.devices.emplace_back();
    std::snprintf(g_lib.devices[0].description, sizeof g_lib.devices[0].description, "%s",
                  "Primary Display Driver");
    std::snprintf(g_lib.devices[0].name, sizeof g_lib.devices[0].name, "%s", "display");
    std::vector<HMONITOR> monitors;
    // The callback has no captures, so the vector travels through the LPARAM. Returning TRUE keeps
    // the enumeration going.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR m, HDC, LPRECT, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    // A single monitor is already covered by device 0. With two monitors the list has three
    // entries, and *devNum, the highest index, is 2.
    if (monitors.size() > 1) {
        for (HMONITOR m : monitors) {
            if (g_lib.devices.size() >= kMaxDevices)
                break;
            Device d;
            d.monitor = m;
            d.info.cbSize = sizeof(MONITORINFOEX);
            // A failure is only traced. The device is still added, so the numbering keeps
            // following the enumeration.
            if (!GetMonitorInfo(m, &d.info))
                DrawTrace(TRACE_FAIL, "%s failed!(%#x)\n", "GetMonitorInfo(hm, &pDeviceElem->monitorInfoEx)",
                          DRAW_ERR_MONITOR);
            // The size before push_back is the index this device is about to get, so the first
            // monitor gets 1.
            d.guid[0] = BYTE(g_lib.devices.size());
            std::snprintf(d.description, sizeof d.description, "Display of monitor %s", d.info.szDevice);
            std::snprintf(d.name, sizeof d.name, "%s", d.info.szDevice);
            g_lib.devices.push_back(d);
        }
    }
    *devNum = INT(g_lib.devices.size()) - 1;
    DrawTrace(TRACE_INFO, "%d video device in system!(0 means only primary device)\n", *devNum);
    {
        std::lock_guard<std::mutex> g(g_listLock);
        g_views = new std::list<View*>;
    }
    // Set last, once the device and view lists are ready, because the other exports use them as
    // soon as they see this flag.
    g_lib.initialised = true;
    return DRAW_OK;
}

DRAW_API DWORD DRAW_GetVersion(WORD* ver, DWORD* build) {
    if (!g_lib.initialised)
        return NotInitialised();
    if (ver == nullptr)
        return NullParam("ver");
    if (build == nullptr)
        return NullParam("build");
    *ver = 0x0100;
    *build = BuildDateCode(__DATE__);
    return DRAW_OK;
}

DRAW_API DWORD DRAW_CheckCaps(DWORD devNum, DWORD* capBase, DWORD* /*capExtend*/) {
    if (capBase == nullptr)
        return NullParam("capBase");
    if (!g_lib.initialised)
        return NotInitialised();
    if (devNum >= g_lib.devices.size())
        return DRAW_ERR_PARAM;
    // The blitter stretches, shrinks and converts every picture type; overlays are emulated likewise.
    *capBase = 0x1FFF;
    return DRAW_OK;
}

DRAW_API DWORD DRAW_GetDeviceInfo(DWORD devNum, char* driverDescription, DWORD* despSize, char* driverName,
                                  DWORD* nameSize, HMONITOR* hhMonitor) {
    if (driverDescription == nullptr)
        return NullParam("driverDescription");
    if (despSize == nullptr)
        return NullParam("despSize");
    if (driverName == nullptr)
        return NullParam("driverName");
    if (nameSize == nullptr)
        return NullParam("nameSize");
    if (hhMonitor == nullptr)
        return NullParam("hhMonitor");
    if (!g_lib.initialised)
        return NotInitialised();
    if (devNum >= g_lib.devices.size())
        return DRAW_ERR_PARAM;
    const Device& d = g_lib.devices[devNum];
    // A buffer that is too small gets the needed size written back. The description is checked
    // first, so a caller with both buffers too small learns the sizes in two calls, and the
    // description may already be filled in when the name is refused.
    if (*despSize < sizeof d.description) {
        *despSize = sizeof d.description;
        return DRAW_ERR_PARAM;
    }
    std::memcpy(driverDescription, d.description, sizeof d.description);
    if (*nameSize < sizeof d.name) {
        *nameSize = sizeof d.name;
        return DRAW_ERR_PARAM;
    }
    std::memcpy(driverName, d.name, sizeof d.name);
    *hhMonitor = d.monitor;
    return DRAW_OK;
}

DRAW_API DWORD DRAW_SetDstColorKey(COLORREF colorKey) {
    if (!g_lib.initialised)
        return NotInitialised();
    std::lock_guard<std::mutex> g(g_lib.globalLock);
    g_lib.dstColorKey = colorKey;
    return DRAW_OK;
}

DRAW_API DWORD DRAW_CreateGlobalOverlay(HWND hWnd, INT nPicType) {
    if (!g_lib.initialised)
        return NotInitialised();
    if (nPicType <= 0 || nPicType > PIC_RGB24)
        return DRAW_ERR_PIC_TYPE;
    std::lock_guard<std::mutex> g(g_lib.globalLock);
    if (g_go.exists)
        return Failed("CDirectDraw::CreateGlobalOverlay(hWnd, nPicType)", DRAW_ERR_EXISTS);
    // Window and device go in before SetRectLocked, which reads both. Every failure from here on
    // ends in Reset, so no half-made overlay remains.
    g_go.wnd = hWnd;
    // The device is chosen once. The overlay doesn't follow its window to another monitor, unlike
    // the views' own surfaces.
    g_go.devNum = hWnd != nullptr ? DeviceByRect(ClientToScreenRect(hWnd, ClientRect(hWnd))) : 0;
    DrawTrace(TRACE_INFO, "Global: Window (%#x) band to device %d\n", unsigned(uintptr_t(hWnd)), g_go.devNum);
    DWORD rc = g_go.SetRectLocked(nullptr, nullptr);
    if (rc == DRAW_OK && !g_go.surface.Make(nPicType, int(g_go.rcSource.right - g_go.rcSource.left),
                                            int(g_go.rcSource.bottom - g_go.rcSource.top), SF_OVERLAY))
        rc = DRAW_ERR_GLOBAL_OVERLAY;
    if (rc != DRAW_OK) {
        g_go.Reset();
        return Failed("CDirectDraw::CreateGlobalOverlay(hWnd, nPicType)", rc);
    }
    DrawTrace(TRACE_INFO, "Create global overlay w:%d, h:%d, type:%d\n", g_go.surface.width,
              g_go.surface.height, nPicType);
    FillColorToSurface(g_go.surface, kFillColor);
    g_go.exists = true;
    g_go.ShowLocked();
    return DRAW_OK;
}

// Changes only the stored rectangles; the window shows the new position at the next round or at
// DRAW_RefreshGlobalOverlay.
DRAW_API DWORD DRAW_SetGlobalOverlayRect(const RECT* pSrcClientRect, const RECT* pDecClientRect) {
    if (!g_lib.initialised)
        return NotInitialised();
    if (DWORD rc = CheckRect(pSrcClientRect, "pSrcClientRect"))
        return rc;
    if (DWORD rc = CheckRect(pDecClientRect, "pDecClientRect"))
        return rc;
    std::lock_guard<std::mutex> g(g_lib.globalLock);
    if (!g_go.exists)
        return Failed("CDirectDraw::SetGlobalOverlayRect_Safe(pSrcClientRect, pDecClientRect)",
                      DRAW_ERR_STATE);
    return Result(g_go.SetRectLocked(pSrcClientRect, pDecClientRect),
                  "CDirectDraw::SetGlobalOverlayRect_Safe(pSrcClientRect, pDecClientRect)");
}

// Makes only the handle; the view can't display until DRAW_CreateSurface succeeds. It must be in
// the list before any other call will accept it.
DRAW_API DWORD DRAW_AllocView(INT nViewId, DRAW_HANDLE* hhView) {
    if (hhView == nullptr)
        return NullParam("hhView");
    if (!g_lib.initialised)
        return NotInitialised();
    auto* view = new (std::nothrow) View;
    if (view == nullptr) {
        DrawTrace(TRACE_ERROR, "%s alloc failed\n", "pView");
        return DRAW_ERR_ALLOC;
    }
    view->viewId = nViewId;
    {
        std::lock_guard<std::mutex> g(g_listLock);
        g_views->push_back(view);
    }
    *hhView = view;
    return DRAW_OK;
}

// Null removes the function. The change applies from the next display, as the view's lock keeps it
// out of one in progress.
DRAW_API DWORD DRAW_RegisterDrawFun(DRAW_HANDLE hView, DRAW_FUN drawFun, INT nUser) {
    VIEW_OR_RETURN(hView);
    std::lock_guard<std::mutex> g(view->lock);
    view->drawFun = drawFun;
    view->user = drawFun != nullptr ? nUser : 0;
    if (drawFun != nullptr && view->created && view->frontDc == nullptr &&
        view->CurrentRoute() == Route::Twin)
        view->MakeFront();
    return DRAW_OK;
}

DRAW_API DWORD DRAW_SetVerticalBlank(DRAW_HANDLE hView, BOOL bEnable) {
    VIEW_OR_RETURN(hView);
    std::lock_guard<std::mutex> g(view->lock);
    view->verticalBlank = bEnable != 0;
    return DRAW_OK;
}

DRAW_API DWORD DRAW_CreateSurface(DRAW_HANDLE hView, HWND hWnd, BOOL bFlip, const DRAW_IMG_FORMAT* imgFormat,
                                  INT nSurType, const RECT* pRect) {
    VIEW_OR_RETURN(hView);
    if (imgFormat == nullptr)
        return NullParam("imgFormat");
    if (imgFormat->nPicType <= 0 || imgFormat->nPicType > PIC_RGB24)
        return DRAW_ERR_PIC_TYPE;
    if (imgFormat->nWidth <= 0 || imgFormat->nHeight <= 0 || imgFormat->nWidth > 8192 ||
        imgFormat->nHeight > 8192)
        return DRAW_ERR_PARAM;
    if (DWORD rc = CheckRect(pRect, "pRect"))
        return rc;
    if (!g_lib.initialised)
        return NotInitialised();
    std::lock_guard<std::mutex> g(view->lock);
    return Result(view->CreateSurface(hWnd, bFlip, *imgFormat, nSurType, pRect),
                  "pView->CreateSurface_Safe(hWnd, bFlip, imgFormat, nSurType, pRect)");
}

// Under the view's lock, so that a display in progress never sees half a rectangle.
DRAW_API DWORD DRAW_SetDisplaySrcRect(DRAW_HANDLE hView, const RECT* pRect) {
    VIEW_OR_RETURN(hView);
    if (DWORD rc = CheckRect(pRect, "pRect"))
        return rc;
    std::lock_guard<std::mutex> g(view->lock);
    // Null is accepted before creation as well; CreateSurface sets the whole picture in any case.
    const RECT whole{0, 0, view->format.nWidth, view->format.nHeight};
    if (pRect == nullptr) {
        view->rcSource = whole;
        return DRAW_OK;
    }
    if (!view->created)
        return Failed("pView->SetDisplaySrcRect(pRect)", DRAW_ERR_STATE);
    RECT r = *pRect;
    // Clips to the picture: for a 352 x 288 format, columns 300..400 become 300..352.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min(r.right, whole.right);
    r.bottom = std::min(r.bottom, whole.bottom);
    view->rcSource = r;
    if (r.left >= r.right || r.top >= r.bottom) {
        DrawTrace(TRACE_ERROR, "%s failed!(%#x)\n", "ClipRect(&m_rcSource, &refRect)", DRAW_ERR_PARAM);
        return Failed("pView->SetDisplaySrcRect(pRect)", DRAW_ERR_PARAM);
    }
    return DRAW_OK;
}

DRAW_API DWORD DRAW_SetDisplayDstRect(DRAW_HANDLE hView, const RECT* pRect) {
    VIEW_OR_RETURN(hView);
    if (DWORD rc = CheckRect(pRect, "pRect"))
        return rc;
    std::lock_guard<std::mutex> g(view->lock);
    if (!view->created && pRect != nullptr)
        return Failed("pView->SetDisplayDstRect_Safe(pRect)", DRAW_ERR_STATE);
    return Result(view->SetDisplayDstRect(pRect), "pView->SetDisplayDstRect_Safe(pRect)");
}

DRAW_API DWORD DRAW_GetViewDeviceNum(DRAW_HANDLE hView, INT* devNum) {
    VIEW_OR_RETURN(hView);
    if (devNum == nullptr)
        return NullParam("devNum");
    std::lock_guard<std::mutex> g(view->lock);
    if (!view->created)
        return Failed("pView->GetViewDeviceNum(devNum)", DRAW_ERR_STATE);
    *devNum = DeviceByRect(
        ClientToScreenRect(view->hwnd, view->useOriDest ? view->rcOriDest : ClientRect(view->hwnd)));
    return DRAW_OK;
}

// Lets a caller write the picture straight into the surface and then call DRAW_Display with bCopy
// false. The address has to be fetched again after the surfaces are made anew, which a move to
// another monitor also causes.
DRAW_API DWORD DRAW_GetBackSurface(DRAW_HANDLE hView, DRAW_SURFACE_INFO* surInfo) {
    VIEW_OR_RETURN(hView);
    if (surInfo == nullptr)
        return NullParam("surInfo");
    std::lock_guard<std::mutex> g(view->lock);
    if (!view->back.Exists())
        return Failed("pView->GetBackSurface(surInfo)", DRAW_ERR_STATE);
    *surInfo = view->back.Info();
    if (view->surType == SF_OVERLAY && view->flip)
        surInfo->pSurface = nullptr; // the back buffer changes place at every flip
    return DRAW_OK;
}

DRAW_API DWORD DRAW_Display(DRAW_HANDLE hView, const DRAW_IMAGE* img, BOOL bCopy) {
    VIEW_OR_RETURN(hView);
    if (bCopy) {
        if (img == nullptr)
            return NullParam("img");
        if (img->pY == nullptr)
            return NullParam("img->pY");
    }
    std::lock_guard<std::mutex> g(view->lock);
    if (!view->created)
        return Failed("pView->Display(img, bCopy)", DRAW_ERR_STATE);
    if (view->surType == SF_OVERLAY && view->flip)
        bCopy = TRUE; // the chain's back buffer holds an older picture
    // Comes before the copy because a change of monitor makes new, black surfaces; a picture
    // filled in earlier would be lost.
    DWORD rc = view->FollowDevice();
    if (rc == DRAW_OK && bCopy) {
        // Checked again because bCopy may have been forced on above, after the first test was
        // skipped.
        if (img == nullptr || img->pY == nullptr)
            return NullParam("img");
        rc = FillSecondSurface(view->back, *img);
        if (rc != DRAW_OK)
            DrawTrace(TRACE_ERROR, "%s failed!(%#x)\n", "FillSecondSurface(img)", unsigned(rc));
    }
    if (rc == DRAW_OK)
        rc = view->DisplaySecondSurface();
    return Result(rc, "pView->Display(img, bCopy)");
}

DRAW_API DWORD DRAW_FillColor(DRAW_HANDLE hView, COLORREF color) {
    VIEW_OR_RETURN(hView);
    std::lock_guard<std::mutex> g(view->lock);
    if (!view->created)
        return Failed("pView->FillColor(color)", DRAW_ERR_STATE);
    // As in DRAW_Display, the surfaces must be settled before the colour is written into them.
    DWORD rc = view->FollowDevice();
    if (rc == DRAW_OK)
        rc = FillColorToSurface(view->back, color);
    if (rc == DRAW_OK)
        rc = view->DisplaySecondSurface();
    return Result(rc, "pView->FillColor(color)");
}

DRAW_API DWORD DRAW_RefreshBackSurface(DRAW_HANDLE hView) {
    VIEW_OR_RETURN(hView);
    std::lock_guard<std::mutex> g(view->lock);
    if (!view->created)
        return Failed("pView->RefreshBackSurface()", DRAW_ERR_STATE);
    DWORD rc = view->FollowDevice();
    if (rc == DRAW_OK) {
        // Read after FollowDevice, since making the surfaces again can change it.
        const bool flip = view->flip;
        view->flip = false; // positioned again without flipping
        // In an overlay chain the picture on screen is in front. The swap puts it where a display
        // without flipping looks, and the second swap restores the chain, so a refresh neither
        // shows the older buffer nor advances the chain.
        if (flip)
            std::swap(view->back, view->front);
        rc = view->DisplaySecondSurface();
        if (flip)
            std::swap(view->back, view->front);
        view->flip = flip;
    }
    return Result(rc, "pView->RefreshBackSurface()");
}

DRAW_API DWORD DRAW_RestoreAllSurface(DRAW_HANDLE hView) {
    VIEW_OR_RETURN(hView);
    // Memory surfaces are never lost; there is nothing to restore.
    std::lock_guard<std::mutex> g(view->lock);
    return DRAW_OK;
}

// Gives access to the shared picture itself. What a caller writes there appears at the next round
// of views or at DRAW_RefreshGlobalOverlay.
DRAW_API DWORD DRAW_GetGlobalOverlaySurface(DRAW_SURFACE_INFO* surInfo) {
    if (!g_lib.initialised)
        return NotInitialised();
    if (surInfo == nullptr)
        return NullParam("surInfo");
    std::lock_guard<std::mutex> g(g_lib.globalLock);
    if (!g_go.surface.Exists())
        return Failed("CDirectDraw::GetGlobalOverlaySurface(surInfo)", DRAW_ERR_STATE);
    *surInfo = g_go.surface.Info();
    return DRAW_OK;
}

DRAW_API DWORD DRAW_GetViewNumOnGlobalOverlay(INT* viewNumOnGo) {
    if (!g_lib.initialised)
        return NotInitialised();
    if (viewNumOnGo == nullptr)
        return NullParam("viewNumOnGo");
    std::lock_guard<std::mutex> g(g_lib.globalLock);
    *viewNumOnGo = g_go.viewNum;
    return DRAW_OK;
}

DRAW_API DWORD DRAW_RefreshGlobalOverlay() {
    if (!g_lib.initialised)
        return NotInitialised();
    std::lock_guard<std::mutex> g(g_lib.globalLock);
    if (!g_go.exists)
        return Failed("CDirectDraw::RefreshGlobalOverlay()", DRAW_ERR_STATE);
    // Shows at once without touching displayCount, so the views' round is not shifted.
    return g_go.ShowLocked();
}

DRAW_API DWORD DRAW_ReleaseSurface(DRAW_HANDLE hView) {
    VIEW_OR_RETURN(hView);
    std::lock_guard<std::mutex> g(view->lock);
    return Result(view->ReleaseSurface(), "pView->ReleaseSurface_Safe()");
}

DRAW_API DWORD DRAW_FreeView(DRAW_HANDLE hView) {
    if (!g_lib.initialised)
        return NotInitialised();
    VIEW_OR_RETURN(hView);
    {
        // The inner scope ends the lock before delete: the mutex is part of the view and must not
        // be held when it is destroyed. Releasing the surfaces also takes the view off the global
        // overlay's count.
        std::lock_guard<std::mutex> g(view->lock);
        view->ReleaseSurface();
    }
    {
        std::lock_guard<std::mutex> g(g_listLock);
        // Off the list before the memory goes, so ValidView never reads a deleted view.
        g_views->remove(view);
    }
    delete view;
    return DRAW_OK;
}

DRAW_API DWORD DRAW_ReleaseGlobalOverlay() {
    if (!g_lib.initialised)
        return NotInitialised();
    std::lock_guard<std::mutex> g(g_lib.globalLock);
    if (!g_go.exists)
        return DRAW_OK;
    // Views still draw into this surface, so their surfaces must be released first. With no
    // overlay at all the call simply succeeds.
    if (g_go.viewNum != 0) {
        DrawTrace(TRACE_ERROR, "%s failed!(%#x)\n", "ReleaseGlobalOverlayResource()", DRAW_ERR_STATE);
        return Failed("CDirectDraw::ReleaseGlobalOverlay()", DRAW_ERR_STATE);
    }
    g_go.Reset();
    return DRAW_OK;
}

// Frees the remaining views and then the lists. The global overlay is not released here, and
// DRAW_ReleaseGlobalOverlay refuses to work once initialised is false, so it has to be called
// before this.
DRAW_API DWORD DRAW_Release() {
    if (!g_lib.initialised)
        return DRAW_OK;
    std::vector<View*> left;
    {
        std::lock_guard<std::mutex> g(g_listLock);
        // Works on a copy, because DRAW_FreeView takes the list lock itself and removes the view
        // from the list.
        left.assign(g_views->begin(), g_views->end());
    }
    for (size_t i = 0; i < left.size(); ++i) {
        DrawTrace(TRACE_INFO, "%d views havn't be free! Now free %d\n", int(left.size()), int(i));
        // DRAW_FreeView needs initialised to be true, so the flag is cleared only at the end. If
        // one view fails, the library stays initialised with the rest still listed.
        if (DWORD rc = DRAW_FreeView(left[i])) {
            Failed("DRAW_FreeView(hView)", rc);
            return Failed("ReleaseAllView()", rc);
        }
    }
    {
        std::lock_guard<std::mutex> g(g_listLock);
        delete g_views;
        g_views = nullptr;
    }
    g_lib.devices.clear();
    g_lib.initialised = false;
    return DRAW_OK;
}
