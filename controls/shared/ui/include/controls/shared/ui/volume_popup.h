// The volume pop-up of the controls' sound buttons: a small vertical slider over the button that
// opened it (its right edge at the button's right, its bottom at the button's top). Loud is at the
// top. Releasing the thumb hands the volume (0..top) to the owner and closes the pop-up; it also
// closes once the cursor has stayed outside it for ten ticks of 200 ms. It does not hold the
// message loop: the host keeps serving while it is open.
#pragma once

#include "platform/mfc/mfc.h"

#include <functional>

namespace ctl {

class CDlgVolumeSlider : public CWnd {
public:
    static constexpr int kWidth = 20, kHeight = 92, kSliderId = 224;
    ~CDlgVolumeSlider() override;
    // `button` in screen coordinates; `volume` 0..top (the playback panel's 65535, the live view
    // panel's 9 levels). False when the window cannot be made.
    bool Open(CWnd* owner, const RECT& button, int volume, std::function<void(int volume)> onRelease,
              int top = 65535);
    void Close();
    bool IsOpen() const { return m_hWnd != nullptr; }
    // The slider's position (top - volume) and a release there, as the user's drag ends.
    CSliderCtrl& Slider() { return m_slider; }
    void Release();
    // One 200 ms tick of the outside-the-window count (the timer's work, callable by tests).
    void Tick();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CSliderCtrl m_slider;
    CBrush m_brush;
    std::function<void(int)> m_onRelease;
    int m_outside = 0;
    int m_top = 65535;
};

} // namespace ctl
