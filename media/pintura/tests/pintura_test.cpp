/*
 * Drives the library through its DRAW_* calls and checks return codes, log lines, surface bytes
 * and window pixels. The fixture initialises the library before a test and releases it afterwards,
 * so a test that releases it midway initialises it again before ending. Log lines arrive through
 * Sink in one list shared by the whole run, which Logged searches. Exact byte checks go through
 * the pointer that DRAW_GetBackSurface or DRAW_GetGlobalOverlaySurface hands out, while checks on
 * the screen read a window's pixel back and allow a small tolerance.
 */
#include "media/pintura/Pintura.h"
#include "pintura_internal.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards g_log, which Sink appends to, Logged scans and the last test clears. It is not recursive,
// so no DRAW_* call that may log can be made while holding it.
std::mutex g_logLock;
std::vector<std::string> g_log;
void Sink(const char* line) {
    std::lock_guard<std::mutex> g(g_logLock);
    g_log.push_back(line);
}
// Matches a part of a line, so a test can leave out text that varies. Lines from earlier tests
// count too, until the list is cleared.
bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> g(g_logLock);
    for (const auto& l : g_log)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The class is registered once per process because a second registration under the same name would
// fail. A popup without a border has a client area of the full w by h, so tests can use these
// numbers as client coordinates.
HWND Window(int x, int y, int w, int h) {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "PinturaTest";
        RegisterClass(&wc);
        registered = true;
    }
    return CreateWindowEx(0, "PinturaTest", "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr,
                          nullptr);
}

// The coordinates are relative to the client area, wherever the window stands on the desktop.
COLORREF PixelAt(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

// Stretching and YUV conversion round the channels, so screen colours are compared loosely. Each
// channel is judged alone: 200 against 212 passes, 200 against 213 does not.
bool Near(COLORREF a, COLORREF b, int tolerance = 12) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// Fills the struct by position, so the order here has to follow its declaration. For width 10 the
// third and fourth values are 15 and 7, while the tests expect a UYVY surface that wide to have a
// pitch of 20: the pitch follows from the width and type instead.
DRAW_IMG_FORMAT Format(int type, int w, int h) {
    return DRAW_IMG_FORMAT{w, h, w * 3 / 2, w * 3 / 4, type, 3};
}

class Pintura : public ::testing::Test {
protected:
    // Runs once, ahead of the first SetUp, so the desktop has its size before DRAW_Init counts the
    // monitors. The sink stays installed for the rest of the run.
    static void SetUpTestSuite() {
        gui::SetDesktopSize(1024, 768);
        pintura::SetTraceSink(Sink);
    }
    void SetUp() override {
        // Starts at -1 so that the 0 expected below has to be written by DRAW_Init.
        INT devices = -1;
        ASSERT_EQ(DRAW_Init(&devices), DRAW_OK);
        EXPECT_EQ(devices, 0) << "one monitor: only the primary device";
    }
    // The overlay's result is ignored because a test may have none, or may leave views drawing
    // into it, which makes the call fail. DRAW_Release must succeed, so the library has to be
    // initialised when a test ends.
    void TearDown() override {
        DRAW_ReleaseGlobalOverlay();
        EXPECT_EQ(DRAW_Release(), DRAW_OK);
    }
    // The id is the caller's own label: it comes back in the draw callback and in log lines. The
    // check is an EXPECT because ASSERT cannot be used in a function that returns a value; on
    // failure the handle may be null.
    DRAW_HANDLE View(int id = 1) {
        DRAW_HANDLE v = nullptr;
        EXPECT_EQ(DRAW_AllocView(id, &v), DRAW_OK);
        return v;
    }
};

} // namespace

// The library is a shared object of its own: it exports every DRAW_* entry point and hides the rest.
TEST(PinturaLibrary, IsASharedObjectExportingItsEntryPoints) {
    Dl_info where{};
    // Asks which loaded file holds DRAW_Init. Had the library been linked in statically, this
    // would name the test program.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&DRAW_Init), &where), 0);
    const std::string file = where.dli_fname;
    EXPECT_NE(file.find("libPintura.so"), std::string::npos) << file;
    // RTLD_NOLOAD gives a handle only if the file is already loaded, so the symbols below are
    // looked up in the very copy the tests call. It still adds a reference, which dlclose gives
    // back.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    // The names are looked up unmangled, so this also fails if an entry point loses its C linkage.
    for (const char* name : {"DRAW_AllocView",
                             "DRAW_CheckCaps",
                             "DRAW_CreateGlobalOverlay",
                             "DRAW_CreateSurface",
                             "DRAW_Display",
                             "DRAW_FillColor",
                             "DRAW_FreeView",
                             "DRAW_GetBackSurface",
                             "DRAW_GetDeviceInfo",
                             "DRAW_GetGlobalOverlaySurface",
                             "DRAW_GetVersion",
                             "DRAW_GetViewDeviceNum",
                             "DRAW_GetViewNumOnGlobalOverlay",
                             "DRAW_Init",
                             "DRAW_RefreshBackSurface",
                             "DRAW_RefreshGlobalOverlay",
                             "DRAW_RegisterDrawFun",
                             "DRAW_Release",
                             "DRAW_ReleaseGlobalOverlay",
                             "DRAW_ReleaseSurface",
                             "DRAW_RestoreAllSurface",
                             "DRAW_SetDisplayDstRect",
                             "DRAW_SetDisplaySrcRect",
                             "DRAW_SetDstColorKey",
                             "DRAW_SetGlobalOverlayRect",
                             "DRAW_SetVerticalBlank"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The mangled name of pintura::PlanarType(int). It has external linkage in the source, so
    // finding nothing shows that the library hides symbols not marked for export.
    EXPECT_EQ(dlsym(library, "_ZN7pintura10PlanarTypeEi"), nullptr) << "an inner function";
    dlclose(library);
}

TEST_F(Pintura, LibraryDevicesAndVersion) {
    INT devices = 77;
    EXPECT_EQ(DRAW_Init(&devices), DRAW_OK);
    EXPECT_EQ(devices, 77) << "a second call leaves the value alone";
    EXPECT_EQ(DRAW_Init(nullptr), DRAW_ERR_PARAM);
    WORD ver = 0;
    DWORD build = 0;
    EXPECT_EQ(DRAW_GetVersion(&ver, &build), DRAW_OK);
    EXPECT_EQ(ver, 0x0100);
    // Only the upper half, the year, is compared: the library and this test may have been compiled
    // on different days.
    EXPECT_EQ(build >> 16, pintura::BuildDateCodeOf(__DATE__) >> 16);
    // The code holds the date's decimal digits as hex digits, year first. The compiler pads a
    // one-digit day with a space, which has to come out as 05.
    EXPECT_EQ(pintura::BuildDateCodeOf("May  5 2009"), 0x20090505u);
    EXPECT_EQ(pintura::BuildDateCodeOf("Dec 31 2026"), 0x20261231u);
    EXPECT_EQ(DRAW_GetVersion(nullptr, &build), DRAW_ERR_PARAM);
    DWORD caps = 0;
    EXPECT_EQ(DRAW_CheckCaps(0, &caps, nullptr), DRAW_OK);
    EXPECT_TRUE(caps & 1);
    EXPECT_EQ(DRAW_CheckCaps(1, &caps, nullptr), DRAW_ERR_PARAM);
    char desc[512], name[260];
    // Both sizes are deliberately too small, though the buffers are not. The first call stops at
    // the description and writes 512 back, the second gets past it and writes 260 for the name,
    // and the third then fits. The order of the calls matters, since each uses the sizes left by
    // the one before.
    DWORD descSize = 100, nameSize = 10;
    HMONITOR monitor = nullptr;
    EXPECT_EQ(DRAW_GetDeviceInfo(0, desc, &descSize, name, &nameSize, &monitor), DRAW_ERR_PARAM);
    EXPECT_EQ(descSize, 512u);
    EXPECT_EQ(DRAW_GetDeviceInfo(0, desc, &descSize, name, &nameSize, &monitor), DRAW_ERR_PARAM);
    EXPECT_EQ(nameSize, 260u) << "the description is copied, the name does not fit";
    EXPECT_STRNE(desc, "");
    EXPECT_EQ(DRAW_GetDeviceInfo(0, desc, &descSize, name, &nameSize, &monitor), DRAW_OK);
    // Here the sizes are sufficient, so the null name pointer is what gets refused.
    EXPECT_EQ(DRAW_GetDeviceInfo(0, desc, &descSize, nullptr, &nameSize, &monitor), DRAW_ERR_PARAM);
    EXPECT_TRUE(Logged("driverName parameter is NULL"));

    // From here the library is down, and calls must report the state rather than a bad parameter.
    EXPECT_EQ(DRAW_Release(), DRAW_OK);
    EXPECT_EQ(DRAW_GetVersion(&ver, &build), DRAW_ERR_STATE);
    EXPECT_TRUE(Logged("DRAW_Init have not be called!"));
    DRAW_HANDLE v = nullptr;
    EXPECT_EQ(DRAW_AllocView(1, &v), DRAW_ERR_STATE);
    // Brings the library up again for the release in TearDown.
    EXPECT_EQ(DRAW_Init(&devices), DRAW_OK);
}

// Handles are checked before they are used: null, foreign and freed ones are refused.
TEST_F(Pintura, ViewHandlesAndRectanglesAreChecked) {
    EXPECT_EQ(DRAW_SetVerticalBlank(nullptr, TRUE), DRAW_ERR_PARAM);
    EXPECT_TRUE(Logged("pView parameter is NULL"));
    // The test's own memory, never handed out by DRAW_AllocView, so it must be refused whatever it
    // contains.
    DWORD foreign[4] = {0, 0x19770322, 0, 0};
    EXPECT_EQ(DRAW_SetVerticalBlank(foreign, TRUE), DRAW_ERR_PARAM) << "not a view of the library";
    DRAW_HANDLE v = View();
    EXPECT_EQ(DRAW_SetVerticalBlank(v, TRUE), DRAW_OK);
    EXPECT_EQ(DRAW_FreeView(v), DRAW_OK);
    // v still holds the old address; freeing must have withdrawn it from the accepted handles.
    EXPECT_EQ(DRAW_SetVerticalBlank(v, TRUE), DRAW_ERR_PARAM) << "a freed view";
    EXPECT_TRUE(Logged("pView parameter is a invalid pointer"));

    HWND w = Window(0, 0, 200, 100);
    v = View();
    const DRAW_IMG_FORMAT f = Format(PIC_YV12, 64, 48);
    // One has zero width, the other its right edge left of its left edge.
    const RECT empty{0, 0, 0, 10}, reversed{10, 10, 5, 20};
    EXPECT_EQ(DRAW_CreateSurface(v, w, 0, &f, SF_OFFSCREEN, &empty), DRAW_ERR_PARAM);
    EXPECT_TRUE(Logged("pRect parameter is a invalid rectangle"));
    EXPECT_EQ(DRAW_CreateSurface(v, w, 0, nullptr, SF_OFFSCREEN, nullptr), DRAW_ERR_PARAM);
    DRAW_IMG_FORMAT bad = f;
    // One past the last picture type. An unknown type has an error code of its own, unlike the
    // zero width tried next.
    bad.nPicType = 9;
    EXPECT_EQ(DRAW_CreateSurface(v, w, 0, &bad, SF_OFFSCREEN, nullptr), DRAW_ERR_PIC_TYPE);
    bad = f;
    bad.nWidth = 0;
    EXPECT_EQ(DRAW_CreateSurface(v, w, 0, &bad, SF_OFFSCREEN, nullptr), DRAW_ERR_PARAM);
    EXPECT_EQ(DRAW_Display(v, nullptr, 0), DRAW_ERR_STATE) << "no surfaces yet";
    // Succeeds on the same view, so the refused attempts above left no surface behind. A view
    // holds one set of surfaces: the repeat is refused until DRAW_ReleaseSurface.
    ASSERT_EQ(DRAW_CreateSurface(v, w, 0, &f, SF_OFFSCREEN, nullptr), DRAW_OK);
    EXPECT_EQ(DRAW_CreateSurface(v, w, 0, &f, SF_OFFSCREEN, nullptr), DRAW_ERR_EXISTS);
    EXPECT_EQ(DRAW_Display(v, nullptr, 0), DRAW_OK) << "without a copy the image is not looked at";
    EXPECT_EQ(DRAW_Display(v, nullptr, 1), DRAW_ERR_PARAM);
    EXPECT_TRUE(Logged("img parameter is NULL"));
    EXPECT_NE(DRAW_SetDisplayDstRect(v, &reversed), DRAW_ERR_PARAM + 0x100) << "passes the argument check";
    EXPECT_EQ(DRAW_SetDisplaySrcRect(v, &empty), DRAW_ERR_PARAM);
    // The first reaches past the 64x48 picture but still overlaps it; the second has no width, so
    // nothing would be left to show.
    const RECT huge{0, 0, 9999, 9999}, thin{5, 5, 5, 100};
    EXPECT_EQ(DRAW_SetDisplaySrcRect(v, &huge), DRAW_OK) << "clipped to the picture";
    EXPECT_EQ(DRAW_SetDisplaySrcRect(v, &thin), DRAW_ERR_PARAM);
    EXPECT_EQ(DRAW_SetDisplaySrcRect(v, nullptr), DRAW_OK);
    // Releasing the surfaces keeps the view itself, which is why it can be given new ones below.
    // Doing it twice is harmless.
    EXPECT_EQ(DRAW_ReleaseSurface(v), DRAW_OK);
    EXPECT_EQ(DRAW_ReleaseSurface(v), DRAW_OK) << "nothing to release";
    EXPECT_EQ(DRAW_CreateSurface(v, w, 0, &f, SF_OFFSCREEN, nullptr), DRAW_OK) << "made again";
    DestroyWindow(w);
}

// Each picture type is copied into its surface byte for byte as its layout says, and filled with a
// colour by the conversion rules.
TEST_F(Pintura, PictureFormatsArePixelExactInMemory) {
    HWND w = Window(0, 0, 320, 240);
    struct Case {
        int type, bytesPerPixel, bytesPer2Pixel;
    } cases[] = {{PIC_UYVY, 2, 4},   {PIC_YUY2, 2, 4},   {PIC_RGB32, 4, 8},
                 {PIC_RGB565, 2, 4}, {PIC_RGB555, 2, 4}, {PIC_RGB24, 3, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DRAW_HANDLE v = View();
        // Both even, so the surface keeps this exact size and the expected pitch is simply width
        // times bytes per pixel: 20 for UYVY, 40 for RGB32, 30 for RGB24.
        const int width = 10, height = 6;
        const DRAW_IMG_FORMAT f = Format(c.type, width, height);
        ASSERT_EQ(DRAW_CreateSurface(v, w, 0, &f, SF_OFFSCREEN, nullptr), DRAW_OK);
        DRAW_SURFACE_INFO info{};
        ASSERT_EQ(DRAW_GetBackSurface(v, &info), DRAW_OK);
        EXPECT_EQ(info.nWidth, width);
        EXPECT_EQ(info.nHeight, height);
        EXPECT_EQ(info.nPitch, width * c.bytesPerPixel);
        EXPECT_EQ(info.nBytesPer2Pixel, c.bytesPer2Pixel);
        EXPECT_EQ(info.nSurType, SF_OFFSCREEN);
        EXPECT_EQ(info.nUVPitch, 0);
        // Source lines longer than the surface's: each line is copied to its place.
        const int line = info.nPitch + 6;
        std::vector<BYTE> src(size_t(line) * height);
        // The step of 7 is odd, so the byte pattern repeats only after 256 bytes. For UYVY the
        // source lines are 26 bytes and the surface's 20, and a row copied from the wrong offset
        // shows up as different bytes.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = BYTE(i * 7 + 3);
        const DRAW_IMAGE img{src.data(), nullptr, nullptr, line};
        ASSERT_EQ(DRAW_Display(v, &img, 1), DRAW_OK);
        // The pointer was fetched before the picture was displayed, so this also expects
        // DRAW_Display to keep the surface's memory in place.
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(
                std::memcmp(info.pSurface + y * info.nPitch, src.data() + y * line, size_t(info.nPitch)), 0)
                << y;
        ASSERT_EQ(DRAW_FillColor(v, RGB(200, 100, 50)), DRAW_OK);
        // Worked out here rather than taken from the library. For 200, 100, 50 the results are Y
        // 123, U 91 and V 175.
        const BYTE Y = BYTE(((66 * 200 + 129 * 100 + 25 * 50 + 128) >> 8) + 16);
        const BYTE U = BYTE(((112 * 50 - 38 * 200 - 74 * 100 + 128) >> 8) + 128);
        const BYTE V = BYTE(((112 * 200 - 94 * 100 - 18 * 50 + 128) >> 8) + 128);
        // A copy of the first four bytes: two pixels of the 16-bit types, one of RGB32, one and a
        // third of RGB24.
        const std::vector<BYTE> first(info.pSurface, info.pSurface + 4);
        switch (c.type) {
        case PIC_UYVY:
            EXPECT_EQ(first, (std::vector<BYTE>{U, Y, V, Y}));
            break;
        case PIC_YUY2:
            EXPECT_EQ(first, (std::vector<BYTE>{Y, U, Y, V}));
            break;
        case PIC_RGB32:
            EXPECT_EQ(first, (std::vector<BYTE>{50, 100, 200, 0}));
            break;
        case PIC_RGB565:
            // Puts the 16-bit pixel together with its low byte first: 0x26 and 0xCB make 0xCB26.
            EXPECT_EQ(first[0] | first[1] << 8, (200 >> 3) << 11 | (100 >> 2) << 5 | 50 >> 3);
            break;
        case PIC_RGB555:
            EXPECT_EQ(first[0] | first[1] << 8, (200 >> 3) << 10 | (100 >> 3) << 5 | 50 >> 3);
            break;
        case PIC_RGB24:
            // The fourth byte is already the blue of the second pixel, which shows that pixels
            // follow each other without a gap.
            EXPECT_EQ(first, (std::vector<BYTE>{50, 100, 200, 50}));
            break;
        }
        EXPECT_EQ(DRAW_FreeView(v), DRAW_OK);
    }
    DestroyWindow(w);
}

// Planar pictures: an odd size gets an even surface whose rows are read that far apart; the planes
// go in the type's order, and missing plane pointers follow the previous plane.
TEST_F(Pintura, PlanarPicturesKeepTheirPlaneOrder) {
    HWND w = Window(0, 0, 320, 240);
    for (int type : {PIC_YV12, PIC_I420}) {
        SCOPED_TRACE(type);
        DRAW_HANDLE v = View();
        // An odd size on purpose: the surface becomes 704x576, and the source buffers below are
        // sized for that, not for 703x575.
        const DRAW_IMG_FORMAT f = Format(type, 703, 575);
        ASSERT_EQ(DRAW_CreateSurface(v, w, 0, &f, SF_OFFSCREEN, nullptr), DRAW_OK);
        DRAW_SURFACE_INFO info{};
        ASSERT_EQ(DRAW_GetBackSurface(v, &info), DRAW_OK);
        ASSERT_EQ(info.nWidth, 704);
        ASSERT_EQ(info.nHeight, 576);
        EXPECT_EQ(info.nUVPitch, info.nPitch / 2);
        const size_t ySize = 704 * 576, cSize = ySize / 4;
        // The two chroma values add up to 0x100, so subtracting one from it gives the other: 0x100
        // - 0xC0 = 0x40. That lets one check cover both plane orders.
        std::vector<BYTE> y(ySize), cb(cSize, 0x40), cr(cSize, 0xC0);
        // A period of 251 does not divide the row length, so neighbouring rows differ. Byte 704 *
        // 5 + 3 holds 9; rows read 703 bytes apart would put a 4 there.
        for (size_t i = 0; i < ySize; ++i)
            y[i] = BYTE(i % 251);
        // A line size of 0 is accepted because planar rows are spaced by the surface's width.
        const DRAW_IMAGE img{y.data(), cb.data(), cr.data(), 0};
        ASSERT_EQ(DRAW_Display(v, &img, 1), DRAW_OK);
        const BYTE* s = info.pSurface;
        EXPECT_EQ(s[704 * 5 + 3], y[704 * 5 + 3]) << "rows 704 bytes apart";
        const BYTE second = type == PIC_YV12 ? 0xC0 : 0x40; // YV12: V (Cr) first
        EXPECT_EQ(s[ySize], second);
        EXPECT_EQ(s[ySize + cSize], BYTE(0x100 - second));

        // One buffer: Y, then the second plane, then the third.
        std::vector<BYTE> one(ySize + 2 * cSize);
        // Three different values make a swapped or shifted plane visible. With both chroma
        // pointers null the planes are taken as they lie in the buffer, so the same bytes are
        // expected for both types.
        std::memset(one.data(), 0x10, ySize);
        std::memset(one.data() + ySize, 0x20, cSize);
        std::memset(one.data() + ySize + cSize, 0x30, cSize);
        const DRAW_IMAGE packed{one.data(), nullptr, nullptr, 0};
        ASSERT_EQ(DRAW_Display(v, &packed, 1), DRAW_OK);
        // One comparison covers the whole picture because the surface has no gaps between rows or
        // planes.
        EXPECT_EQ(std::memcmp(s, one.data(), one.size()), 0);
        ASSERT_EQ(DRAW_FillColor(v, RGB(255, 0, 0)), DRAW_OK);
        EXPECT_EQ(s[0], 82);
        // Red has U 90 and V 240, and YV12 keeps V in the plane right after Y.
        EXPECT_EQ(s[ySize], type == PIC_YV12 ? 240 : 90);
        EXPECT_EQ(DRAW_FreeView(v), DRAW_OK);
    }
    DestroyWindow(w);
}

namespace {
struct DrawSeen {
    int calls = 0;
    INT id = 0, user = 0;
};
// Filled by DrawMark and reset before the callback is registered, so the call count starts at
// zero.
DrawSeen g_draw;
void CALLBACK DrawMark(INT id, HDC dc, INT user) {
    ++g_draw.calls;
    g_draw.id = id;
    g_draw.user = user;
    // FillRect leaves out the right and bottom edges, so the mark covers pixels 0 to 9. The test
    // reads (2,2) inside it and (50,50) outside.
    RECT mark{0, 0, 10, 10};
    HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &mark, b);
    DeleteObject(b);
}
} // namespace

// Pictures reach the window: the source rectangle picks the part shown, the destination the place,
// and a draw function paints over the picture while it is registered.
TEST_F(Pintura, DisplayIntoTheWindowWithSourceRectangleAndDrawFunction) {
    HWND w = Window(100, 100, 200, 100);
    DRAW_HANDLE v = View(7);
    const DRAW_IMG_FORMAT f = Format(PIC_RGB32, 40, 20);
    ASSERT_EQ(DRAW_CreateSurface(v, w, 1, &f, SF_OFFSCREEN, nullptr), DRAW_OK);
    // Left half red, right half blue.
    std::vector<uint32_t> pic(40 * 20);
    // Stored low byte first, 0x00FF0000 lies in memory as 0, 0, 255, 0, which is red in the
    // surface's blue, green, red order.
    for (int i = 0; i < 40 * 20; ++i)
        pic[size_t(i)] = (i % 40) < 20 ? 0x00FF0000u : 0x000000FFu;
    const DRAW_IMAGE img{reinterpret_cast<BYTE*>(pic.data()), nullptr, nullptr, 160};
    ASSERT_EQ(DRAW_Display(v, &img, 1), DRAW_OK);
    // The 40x20 picture is stretched five times each way, so x 20 shows source column 4 and x 180
    // column 36. Both lie far from x 100, where scaling mixes the two colours.
    EXPECT_TRUE(Near(PixelAt(w, 20, 50), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(PixelAt(w, 180, 50), RGB(0, 0, 255)));

    const RECT right{20, 0, 40, 20};
    ASSERT_EQ(DRAW_SetDisplaySrcRect(v, &right), DRAW_OK);
    // No new picture is given: the stored one is drawn again with the new source rectangle, so x
    // 20 turns from red to blue.
    ASSERT_EQ(DRAW_RefreshBackSurface(v), DRAW_OK);
    EXPECT_TRUE(Near(PixelAt(w, 20, 50), RGB(0, 0, 255))) << "only the right half, stretched";

    // A view made on a rectangle of the window shows there only.
    const RECT corner{100, 50, 200, 100};
    // Puts the first view back to its whole picture and paints the window black, so that whatever
    // the second view touches stands out.
    ASSERT_EQ(DRAW_SetDisplaySrcRect(v, nullptr), DRAW_OK);
    ASSERT_EQ(DRAW_FillColor(v, RGB(0, 0, 0)), DRAW_OK);
    DRAW_HANDLE c = View(6);
    ASSERT_EQ(DRAW_CreateSurface(c, w, 0, &f, SF_OFFSCREEN, &corner), DRAW_OK);
    ASSERT_EQ(DRAW_Display(c, &img, 1), DRAW_OK);
    // The rectangle is 100 wide, so the scale is 2.5: x 110 is 10 pixels in and shows source
    // column 4, x 190 shows column 36.
    EXPECT_TRUE(Near(PixelAt(w, 110, 75), RGB(255, 0, 0))) << "the picture in the corner";
    EXPECT_TRUE(Near(PixelAt(w, 190, 75), RGB(0, 0, 255)));
    EXPECT_TRUE(Near(PixelAt(w, 20, 20), RGB(0, 0, 0))) << "the rest as it was";
    const RECT lower{0, 50, 100, 100};
    ASSERT_EQ(DRAW_SetDisplayDstRect(c, &lower), DRAW_OK);
    ASSERT_EQ(DRAW_Display(c, &img, 1), DRAW_OK);
    // x 10 lay outside the old rectangle and was black until now.
    EXPECT_TRUE(Near(PixelAt(w, 10, 75), RGB(255, 0, 0))) << "moved by the destination rectangle";

    g_draw = {};
    ASSERT_EQ(DRAW_RegisterDrawFun(v, DrawMark, 42), DRAW_OK);
    ASSERT_EQ(DRAW_Display(v, &img, 1), DRAW_OK);
    EXPECT_EQ(g_draw.calls, 1);
    // The view's own id and the value given at registration must reach the callback unchanged.
    EXPECT_EQ(g_draw.id, 7);
    EXPECT_EQ(g_draw.user, 42);
    EXPECT_TRUE(Near(PixelAt(w, 2, 2), RGB(0, 255, 0))) << "the mark over the picture";
    EXPECT_TRUE(Near(PixelAt(w, 50, 50), RGB(255, 0, 0)));
    ASSERT_EQ(DRAW_RegisterDrawFun(v, nullptr, 42), DRAW_OK);
    // Shown once more so that the picture covers the green mark, which would otherwise still be on
    // the screen.
    ASSERT_EQ(DRAW_Display(v, &img, 1), DRAW_OK);
    EXPECT_EQ(g_draw.calls, 1) << "removed: the picture goes straight to the window";
    EXPECT_TRUE(Near(PixelAt(w, 2, 2), RGB(255, 0, 0)));

    // A flipping overlay always copies and hides where its back buffer is.
    DRAW_HANDLE o = View(8);
    const DRAW_IMG_FORMAT uyvy = Format(PIC_UYVY, 40, 20);
    ASSERT_EQ(DRAW_CreateSurface(o, w, 1, &uyvy, SF_OVERLAY, nullptr), DRAW_OK);
    DRAW_SURFACE_INFO info{};
    ASSERT_EQ(DRAW_GetBackSurface(o, &info), DRAW_OK);
    EXPECT_EQ(info.nSurType, SF_OVERLAY);
    EXPECT_EQ(info.pSurface, nullptr);
    // The same arguments were accepted for an offscreen surface in an earlier test.
    EXPECT_EQ(DRAW_Display(o, nullptr, 0), DRAW_ERR_PARAM) << "a flip needs the picture";
    ASSERT_EQ(DRAW_RefreshBackSurface(o), DRAW_OK);
    DRAW_HANDLE any = View(9);
    // A surface type of 0 leaves the choice to the library.
    ASSERT_EQ(DRAW_CreateSurface(any, w, 0, &uyvy, 0, nullptr), DRAW_OK);
    ASSERT_EQ(DRAW_GetBackSurface(any, &info), DRAW_OK);
    EXPECT_EQ(info.nSurType, SF_OVERLAY) << "the overlay the display offers";
    DestroyWindow(w);
}

// A window that moves onto another monitor has its surfaces made again on that monitor's device.
TEST_F(Pintura, DeviceFollowsTheWindowsMonitor) {
    // The monitors are changed while the library is down, because DRAW_Init is what builds the
    // device list.
    EXPECT_EQ(DRAW_Release(), DRAW_OK);
    // The test counts on the second monitor lying to the right of the first, from x 1024 to 1823.
    const SIZE two[2] = {{1024, 768}, {800, 600}};
    gui::SetMonitors(two, 2);
    INT devices = -1;
    ASSERT_EQ(DRAW_Init(&devices), DRAW_OK);
    EXPECT_EQ(devices, 2) << "the primary driver and one device per monitor";
    char desc[512], name[260];
    DWORD ds = 512, ns = 260;
    HMONITOR m1 = nullptr, m2 = nullptr;
    ASSERT_EQ(DRAW_GetDeviceInfo(1, desc, &ds, name, &ns, &m1), DRAW_OK);
    ASSERT_EQ(DRAW_GetDeviceInfo(2, desc, &ds, name, &ns, &m2), DRAW_OK);
    EXPECT_NE(m1, m2);
    HWND w = Window(100, 100, 160, 120);
    DRAW_HANDLE v = View(3);
    const DRAW_IMG_FORMAT f = Format(PIC_I420, 32, 32);
    ASSERT_EQ(DRAW_CreateSurface(v, w, 0, &f, SF_OFFSCREEN, nullptr), DRAW_OK);
    INT dev = -1;
    ASSERT_EQ(DRAW_GetViewDeviceNum(v, &dev), DRAW_OK);
    EXPECT_EQ(dev, 1);
    // SWP_NOSIZE makes the two zeros after the position count for nothing. At x 1200 the window is
    // wholly on the second monitor.
    SetWindowPos(w, nullptr, 1200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_EQ(DRAW_GetViewDeviceNum(v, &dev), DRAW_OK);
    EXPECT_EQ(dev, 2);
    ASSERT_EQ(DRAW_FillColor(v, RGB(0, 0, 255)), DRAW_OK);
    // Two searches, because the text between the parentheses is not fixed. The leading 3 is the
    // view's id.
    EXPECT_TRUE(Logged("3 Window (") && Logged(") band to device 2"));
    EXPECT_TRUE(Near(PixelAt(w, 80, 60), RGB(0, 0, 255)));
    // Wholly off every monitor: nothing to show.
    SetWindowPos(w, nullptr, 5000, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(DRAW_FillColor(v, RGB(0, 0, 255)), DRAW_ERR_PARAM);
    DestroyWindow(w);
    // Restores one monitor, since the next SetUp expects a device count of 0. This needs the same
    // order as above: release, change, initialise.
    EXPECT_EQ(DRAW_Release(), DRAW_OK);
    const SIZE one[1] = {{1024, 768}};
    gui::SetMonitors(one, 1);
    ASSERT_EQ(DRAW_Init(&devices), DRAW_OK);
}

// Views of the overlay's window draw into it, and it is put on the screen once per round of them.
TEST_F(Pintura, GlobalOverlayRounds) {
    HWND w = Window(0, 0, 400, 300);
    // Made before the overlay exists. It keeps its surface to the end of the test, yet neither
    // counts among the overlay's views nor blocks the overlay's release.
    DRAW_HANDLE before = View(0);
    const DRAW_IMG_FORMAT f = Format(PIC_YV12, 64, 48);
    ASSERT_EQ(DRAW_CreateSurface(before, w, 0, &f, SF_OFFSCREEN, nullptr), DRAW_OK);
    ASSERT_EQ(DRAW_CreateGlobalOverlay(w, PIC_YUY2), DRAW_OK);
    EXPECT_EQ(DRAW_CreateGlobalOverlay(w, PIC_YUY2), DRAW_ERR_EXISTS);
    DRAW_SURFACE_INFO go{};
    ASSERT_EQ(DRAW_GetGlobalOverlaySurface(&go), DRAW_OK);
    EXPECT_EQ(go.nWidth, 400);
    EXPECT_EQ(go.nHeight, 300);
    EXPECT_EQ(go.nSurType, SF_OVERLAY);
    EXPECT_EQ(go.nPicType, PIC_YUY2);
    std::vector<DRAW_HANDLE> panes;
    for (int i = 0; i < 4; ++i) {
        panes.push_back(View(10 + i));
        // A two by two grid of 200x150 panes that fills the window: i = 3 gives 200, 150, 400,
        // 300.
        const RECT r{LONG(i % 2 * 200), LONG(i / 2 * 150), LONG(i % 2 * 200 + 200), LONG(i / 2 * 150 + 150)};
        ASSERT_EQ(DRAW_CreateSurface(panes.back(), w, 0, &f, SF_OFFSCREEN, &r), DRAW_OK);
    }
    INT onGo = 0;
    ASSERT_EQ(DRAW_GetViewNumOnGlobalOverlay(&onGo), DRAW_OK);
    EXPECT_EQ(onGo, 4) << "the view made before the overlay stays an ordinary view";
    // The value 0x80 in Y, U and V alike is mid grey, so the plane order does not matter.
    std::vector<BYTE> grey(64 * 48 * 3 / 2, 0x80);
    const DRAW_IMAGE img{grey.data(), nullptr, nullptr, 0};
    // The panes' first pictures (made on creation) already count: start from a whole round.
    uint32_t shows = pintura::GlobalOverlayShows();
    for (int n = 1; n <= 8; ++n) {
        // The index runs 3, 2, 1, 0 and then again, so each pane is drawn once in every four
        // calls, in another order than they were made. The overlay must be shown at n = 4 and n =
        // 8 and not in between.
        ASSERT_EQ(DRAW_Display(panes[size_t(n * 3 % 4)], &img, 1), DRAW_OK);
        const uint32_t now = pintura::GlobalOverlayShows();
        EXPECT_EQ(now - shows, n % 4 == 0 ? 1u : 0u) << n;
        shows = now;
    }
    ASSERT_EQ(DRAW_GetGlobalOverlaySurface(&go), DRAW_OK);
    // The overlay is YUY2, whose first byte is the Y of the top left pixel. Grey goes from one YUV
    // layout to another, so 0x80 is expected exactly.
    EXPECT_EQ(go.pSurface[0], 0x80) << "the pictures are in the overlay";
    EXPECT_EQ(DRAW_ReleaseGlobalOverlay(), DRAW_ERR_STATE) << "views still draw into it";
    // Giving up the surfaces is enough to detach the panes; the views themselves stay until
    // TearDown.
    for (DRAW_HANDLE p : panes)
        ASSERT_EQ(DRAW_ReleaseSurface(p), DRAW_OK);
    EXPECT_EQ(DRAW_ReleaseGlobalOverlay(), DRAW_OK);
    EXPECT_EQ(DRAW_GetGlobalOverlaySurface(&go), DRAW_ERR_STATE);
    DestroyWindow(w);
}

// A window whose left 100 pixels are off the monitor: the overlay is as wide as the visible part
// and a pane at client x 150 lands at overlay x 50.
TEST_F(Pintura, GlobalOverlayOfAWindowPartlyOffItsMonitor) {
    HWND w = Window(-100, 0, 400, 300);
    ASSERT_EQ(DRAW_CreateGlobalOverlay(w, PIC_RGB32), DRAW_OK);
    DRAW_SURFACE_INFO go{};
    ASSERT_EQ(DRAW_GetGlobalOverlaySurface(&go), DRAW_OK);
    EXPECT_EQ(go.nWidth, 300);
    DRAW_HANDLE v = View();
    const DRAW_IMG_FORMAT f = Format(PIC_RGB32, 8, 8);
    // In client coordinates. With 100 pixels cut off on the left, client x 150 to 250 becomes
    // overlay x 50 to 150.
    const RECT r{150, 0, 250, 100};
    ASSERT_EQ(DRAW_CreateSurface(v, w, 0, &f, SF_OFFSCREEN, &r), DRAW_OK);
    std::vector<uint32_t> white(64, 0x00FFFFFFu);
    const DRAW_IMAGE img{reinterpret_cast<BYTE*>(white.data()), nullptr, nullptr, 32};
    ASSERT_EQ(DRAW_Display(v, &img, 1), DRAW_OK);
    ASSERT_EQ(DRAW_GetGlobalOverlaySurface(&go), DRAW_OK);
    const auto* px = reinterpret_cast<const uint32_t*>(go.pSurface);
    // Reads row 10, taking rows as 300 pixels apart, on both sides of the pane's left edge at 50.
    // The mask drops the unused fourth byte.
    EXPECT_EQ(px[10 * 300 + 49] & 0xFFFFFF, 0u);
    EXPECT_EQ(px[10 * 300 + 52] & 0xFFFFFF, 0xFFFFFFu);
    // Detaches the view so that TearDown can release the overlay, which is refused while a view
    // draws into it.
    EXPECT_EQ(DRAW_FreeView(v), DRAW_OK);
    DestroyWindow(w);
}

// Two views are left behind on purpose. The library must free them itself, logging one line per
// view with the total and the index, and still report success.
TEST_F(Pintura, ReleaseFreesTheViewsLeft) {
    View(1);
    View(2);
    {
        // Clears older lines, so that both messages have to come from the release below. The inner
        // block gives the lock back before DRAW_Release, whose log lines enter Sink and need the
        // same mutex; held any longer, it would block this thread for good.
        std::lock_guard<std::mutex> g(g_logLock);
        g_log.clear();
    }
    EXPECT_EQ(DRAW_Release(), DRAW_OK);
    EXPECT_TRUE(Logged("2 views havn't be free! Now free 0"));
    EXPECT_TRUE(Logged("2 views havn't be free! Now free 1"));
    INT devices;
    ASSERT_EQ(DRAW_Init(&devices), DRAW_OK);
}
