// The playback panel's button strip (capture, clip, sound, volume) with the volume pop-up open over
// its volume button, at three quarters of full volume.
#include "webclient_pages.h"
#include "toolkit_pages.h"

#include "controls/shared/ui/volume_popup.h"

#include "platform/gui/user.h"

namespace {

class Strip : public CWnd {
protected:
    // Returning TRUE tells the window layer that the background is done, so the base class does
    // not erase over the dark fill.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) {
            CRect r;
            GetClientRect(&r);
            CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(&r, RGB(23, 28, 32));
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

bool SnapVolume(const char* path) {
    const int w = 320, h = 160;
    Strip strip;
    if (!strip.CreateEx(0, nullptr, "webclient", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h, nullptr,
                        nullptr))
        return false;
    const char* const labels[] = {"Cap", "Clip", "Snd", "+"};
    CButton buttons[4];
    for (int i = 0; i < 4; ++i) {
        // With w = 320 the first three buttons start at x = 209, 238 and 267, each 29 wide. The
        // volume button takes 296 to 307, just 11 wide.
        const CRect r = i < 3 ? CRect(w - 111 + 29 * i, h - 34, w - 111 + 29 * i + 29, h)
                              : CRect(w - 24, h - 34, w - 13, h);
        buttons[i].Create(labels[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, &strip, 220 + i);
    }
    CRect button;
    // The pop-up is handed the button's place in screen coordinates, which GetWindowRect gives,
    // not in those of the strip.
    buttons[3].GetWindowRect(&button);
    ctl::CDlgVolumeSlider popup;
    // 49151 is three quarters of 65535, rounded down.
    const bool opened = popup.Open(&strip, button, 49151, nullptr);
    Pump();
    // A pop-up that did not open counts as a failed picture, but the windows are still taken down
    // below.
    const bool saved = opened && gui::SaveDesktopPng(path);
    popup.Close();
    strip.DestroyWindow();
    Pump();
    return saved;
}

} // namespace

int SnapWebclientPages(const char* folder, int first) {
    RECT desktop;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    // The desktop shrinks to the strip's own size, so the picture has no empty margin; the old
    // size is put back afterwards.
    gui::SetDesktopSize(320, 160);
    const int failures = SnapPagesInBothLanguages(folder, first, {{"webclient-volume", SnapVolume}});
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    return failures;
}
