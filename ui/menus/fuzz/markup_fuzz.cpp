// Tip markup from anywhere: the painter measures and draws it on a memory DC; it must neither crash,
// read or write out of bounds, nor loop for ever.
#include "ui/menus/htmlpainter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    static CPPHtmlPainter* painter = [] {
        auto* p = new CPPHtmlPainter;
        return p;
    }();
    static HDC dc = [] {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        SelectObject(memory, CreateCompatibleBitmap(screen, 300, 200));
        ReleaseDC(nullptr, screen);
        return memory;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte picks a maximum width, so that wrapping is fuzzed too.
    painter->SetMaxWidth(size > 0 ? data[0] % 4 * 60 : 0);
    SIZE measured;
    painter->Measure(dc, text.c_str(), &measured);
    RECT r{0, 0, measured.cx, measured.cy};
    painter->Draw(dc, &r);
    RECT narrow{0, 0, measured.cx / 2, measured.cy};
    painter->Draw(dc, &narrow);
    POINT p{measured.cx / 2, measured.cy / 2};
    painter->OnSetCursor(&p);
    painter->StepAnimation();
    return 0;
}
