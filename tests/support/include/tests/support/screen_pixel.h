// What the desktop shows, for tests that check what a window put on the screen.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/gui/user.h"

namespace tavo::test {

// A copy of a part of the screen, taken once, read pixel by pixel in screen coordinates.
class ScreenArea {
public:
    ScreenArea(int left, int top, int width, int height) : m_left(left), m_top(top) {
        HDC screen = ::GetDC(nullptr);
        m_mem = ::CreateCompatibleDC(screen);
        m_bitmap = ::CreateCompatibleBitmap(screen, width, height);
        m_old = ::SelectObject(m_mem, m_bitmap);
        ::BitBlt(m_mem, 0, 0, width, height, screen, left, top, SRCCOPY);
        ::ReleaseDC(nullptr, screen);
    }
    ~ScreenArea() {
        ::SelectObject(m_mem, m_old);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_mem);
    }
    ScreenArea(const ScreenArea&) = delete;
    ScreenArea& operator=(const ScreenArea&) = delete;
    COLORREF At(int x, int y) const { return ::GetPixel(m_mem, x - m_left, y - m_top); }

private:
    int m_left, m_top;
    HDC m_mem = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

inline COLORREF ScreenPixel(int x, int y) {
    return ScreenArea(x, y, 1, 1).At(x, y);
}

} // namespace tavo::test
