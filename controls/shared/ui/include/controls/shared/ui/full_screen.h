// Full screen of a control's panel: entering makes the panel a top-most pop-up over the whole
// monitor that holds it (the primary one when none does); leaving puts it back into its parent at
// the place it had. The panel lays itself out again on the size message either way.
#pragma once

#include "platform/mfc/mfc.h"

namespace ctl {

class CFullScreen {
public:
    bool Active() const { return m_active; }
    void Toggle(CWnd& panel);

private:
    bool m_active = false;
    HWND m_parent = nullptr;
    CRect m_normal;
};

} // namespace ctl
