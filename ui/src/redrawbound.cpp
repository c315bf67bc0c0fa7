#include "ui/redrawbound.h"

IMPLEMENT_DYNAMIC(CWnd_Ap_RedrawBound, CWnd_AP)

BEGIN_MESSAGE_MAP(CWnd_Ap_RedrawBound, CWnd_AP)
ON_WM_NCPAINT()
END_MESSAGE_MAP()

void CWnd_Ap_RedrawBound::DrawBound(CDC* dc, const RECT* rect) {
    CRect r(*rect);
    dc->Draw3dRect(&r, kBoundDark, kBoundGrey);
    r.InflateRect(1, 1);
    dc->Draw3dRect(&r, kBoundGrey, kBoundGrey);
    r.InflateRect(1, 1);
    dc->Draw3dRect(&r, kBoundOuter, kBoundOuter);
}

// The standard frame is never painted: the whole non-client area is the class's own border.
void CWnd_Ap_RedrawBound::OnNcPaint() {
    CWindowDC dc(this);
    CRect r;
    GetWindowRect(&r);
    r.OffsetRect(-r.left, -r.top);
    DrawBound(&dc, &r);
}
