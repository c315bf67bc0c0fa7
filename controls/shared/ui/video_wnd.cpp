/*
 * Provides a black child window that leaves its own children's areas unpainted when it erases its
 * background, so they do not flicker.
 */
#include "controls/shared/ui/video_wnd.h"

namespace ctl {

BEGIN_MESSAGE_MAP(CVideoWnd, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CVideoWnd::CreateIn(CWnd* parent, const RECT& rect, UINT id) {
    return CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

BOOL CVideoWnd::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(0, 0, 0));
    return TRUE;
}

} // namespace ctl
