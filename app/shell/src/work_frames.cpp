/*
 * Paints a working frame's plain dark background and finds the docked flag of a frame by its
 * run-time type.
 */
#include "app/shell/work_frames.h"

BEGIN_MESSAGE_MAP(CWorkFrame, CFrameUI)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CWorkFrame::OnPaint() {
    // Validates the update region; without it WM_PAINT would keep coming.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBrush back(RGB(0x26, 0x2D, 0x35));
    dc.FillRect(&client, &back);
}

LONG* DockedFlag(CFrameUI* frame) {
    if (auto* f = dynamic_cast<CSecViewFrame*>(frame))
        return &f->m_bOpen;
    if (auto* f = dynamic_cast<CPlayFrame*>(frame))
        return &f->m_bDocked;
    if (auto* f = dynamic_cast<CEmapFrame*>(frame))
        return &f->m_bDocked;
    if (auto* f = dynamic_cast<CSetupFrame*>(frame))
        return &f->m_bDocked;
    if (auto* f = dynamic_cast<CWallFrame*>(frame))
        return &f->m_bDocked;
    // A null frame ends here too, so callers must check.
    return nullptr;
}
