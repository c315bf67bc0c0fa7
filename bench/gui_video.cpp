// Cost of video panes on a headless desktop: every tick each pane gets a new picture and the
// changed areas are composed into the desktop's frame buffer, as a display would present them.
// One iteration is one tick; at 25 pictures a second the load in cores is CPU time per tick x 25 / 1 s.
#include "platform/gui/gdi.h"
#include "platform/win32/win32.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <vector>

namespace gui {
void ComposeDamage(cairo_surface_t* frame);
}

namespace {

LRESULT CALLBACK PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void VideoPanes(benchmark::State& state, int columns, int rows, int pictureWidth, int pictureHeight) {
    gui::SetDesktopSize(1920, 1080);
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = PaneProc;
        wc.lpszClassName = "BenchPane";
        RegisterClass(&wc);
        registered = true;
    }
    HWND top = CreateWindowEx(0, "BenchPane", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1920, 1080,
                              nullptr, nullptr, nullptr, nullptr);
    std::vector<HWND> panes;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            panes.push_back(CreateWindowEx(0, "BenchPane", "", WS_CHILD | WS_VISIBLE, c * 1920 / columns,
                                           r * 1080 / rows, 1920 / columns, 1080 / rows, top, nullptr,
                                           nullptr, nullptr));
        }
    }
    std::vector<unsigned char> y(size_t(pictureWidth) * pictureHeight), u(y.size() / 4), v(y.size() / 4);
    gui::VideoPicture picture;
    picture.width = pictureWidth;
    picture.height = pictureHeight;
    picture.planes[0] = y.data();
    picture.planes[1] = u.data();
    picture.planes[2] = v.data();
    picture.strides[0] = pictureWidth;
    picture.strides[1] = picture.strides[2] = pictureWidth / 2;
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1920, 1080);
    int tick = 0;
    for (auto _ : state) {
        // A moving gradient so that the scaler sees changing pictures.
        for (size_t i = 0; i < y.size(); i += 64) {
            y[i] = static_cast<unsigned char>(i + tick);
        }
        for (HWND pane : panes) {
            gui::ShowVideoPicture(pane, picture);
        }
        gui::ComposeDamage(frame);
        ++tick;
    }
    cairo_surface_destroy(frame);
    DestroyWindow(top);
}

void Panes16D1(benchmark::State& state) {
    VideoPanes(state, 4, 4, 704, 576);
}
void Panes64Cif(benchmark::State& state) {
    VideoPanes(state, 8, 8, 352, 288);
}

BENCHMARK(Panes16D1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Panes64Cif)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

BENCHMARK_MAIN();
