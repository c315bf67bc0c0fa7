/*
 * Works out where a skinned window's caption and buttons lie, what a point over them means and
 * which message or command a click should send, and draws the caption strip and border. The layout
 * functions fill a CaptionLayout in window coordinates, so a screen point must be converted before
 * a hit test. The dialog layout reserves both box buttons when either box exists, while the other
 * two place just the buttons present. Nothing is kept between calls: the caller holds the layout
 * and computes it again when the width changes.
 */
#include "ui/caption.h"

CaptionLayout DlgCaptionLayout(int width, CSize button, int captionBottom, BOOL sysMenu, BOOL maxBox,
                               BOOL minBox) {
    CaptionLayout l;
    l.caption = CRect(-1, -1, width + 1, captionBottom);
    if (!sysMenu)
        return l;
    l.close =
        CRect(l.caption.right - button.cx - 5, l.caption.top, l.caption.right - 2, l.caption.top + button.cy);
    // One box is enough to place both buttons, since the dialog draws the other in its disabled
    // form. With width 300 and a button 20 pixels wide, close spans 276 to 299, maximise 254 to
    // 276 and minimise 232 to 254.
    if (maxBox || minBox) {
        l.maximise = CRect(l.close.left - button.cx - 2, l.close.top, l.close.left, l.close.bottom);
        l.minimise = CRect(l.maximise.left - button.cx - 2, l.close.top, l.maximise.left, l.close.bottom);
    }
    return l;
}

namespace {

// The maximise button only with its box, the minimise button left of whatever stands right of it.
void PlaceBoxButtons(CaptionLayout* l, CSize button, BOOL maxBox, BOOL minBox) {
    const CRect& close = l->close;
    if (maxBox)
        l->maximise = CRect(close.left - button.cx - 2, close.top, close.left, close.bottom);
    if (minBox) {
        // Without a maximise box the minimise button moves up against the close button, so no gap
        // is left.
        const int right = maxBox ? l->maximise.left : close.left;
        l->minimise = CRect(right - button.cx - 2, close.top, right, close.bottom);
    }
}

} // namespace

CaptionLayout FrameCaptionLayout(int width, CSize button, int captionHeight, BOOL maxBox, BOOL minBox) {
    CaptionLayout l;
    l.caption = CRect(0, 0, width + 1, captionHeight);
    l.close = CRect(l.caption.right - button.cx - 5, 0, l.caption.right - 2, button.cy);
    PlaceBoxButtons(&l, button, maxBox, minBox);
    return l;
}

CaptionLayout BoxCaptionLayout(int width, CSize button, int captionBottom, BOOL maxBox, BOOL minBox) {
    // Asking for no boxes keeps DlgCaptionLayout from reserving both buttons; PlaceBoxButtons then
    // adds those that exist.
    CaptionLayout l = DlgCaptionLayout(width, button, captionBottom, TRUE, FALSE, FALSE);
    PlaceBoxButtons(&l, button, maxBox, minBox);
    return l;
}

UINT BoxHitTest(UINT defaultHit, CPoint p, const CaptionLayout& l, BOOL maxBox, BOOL minBox) {
    // PtInRect leaves out the right and bottom edges, so neighbouring buttons that share an edge
    // never both match.
    if (l.close.PtInRect(p))
        return HTCLOSE;
    if (minBox && l.minimise.PtInRect(p))
        return HTMINBUTTON;
    if (maxBox && l.maximise.PtInRect(p))
        return HTMAXBUTTON;
    return defaultHit;
}

// The caller must set command beforehand, as it is written for the two box buttons alone. A result
// of 0 means the hit is no button.
UINT BoxButtonMessage(UINT hit, BOOL zoomed, BOOL iconic, UINT* command) {
    switch (hit) {
    case HTCLOSE:
        return WM_CLOSE;
    case HTMINBUTTON:
        *command = SC_MINIMIZE;
        return WM_SYSCOMMAND;
    case HTMAXBUTTON:
        *command = zoomed || iconic ? SC_RESTORE : SC_MAXIMIZE;
        return WM_SYSCOMMAND;
    default:
        return 0;
    }
}

UINT BoxDoubleClickCommand(BOOL maxBox, BOOL zoomed) {
    if (!maxBox)
        return 0;
    return zoomed ? SC_RESTORE : SC_MAXIMIZE;
}

UINT DlgHitTest(UINT defaultHit, CPoint p, const CaptionLayout& l, const CaptionStyle& s, BOOL locked,
                BOOL zoomed) {
    // While locked, the caption turns into dead ground so that the window cannot be dragged, and
    // the button tests are skipped.
    if (locked)
        return defaultHit == HTCAPTION ? HTNOWHERE : defaultHit;
    if (l.close.PtInRect(p))
        return HTCLOSE;
    if (l.minimise.PtInRect(p) && s.minBox)
        return HTMINBUTTON;
    if (l.maximise.PtInRect(p) && s.maxBox)
        return HTMAXBUTTON;
    if (defaultHit == HTCAPTION && zoomed)
        return HTBORDER; // a maximised dialog cannot be dragged
    return defaultHit;
}

UINT FrameHitTest(UINT defaultHit, CPoint p, const CaptionLayout& l, const CaptionStyle& s, BOOL locked,
                  BOOL zoomed) {
    if (locked)
        return defaultHit == HTCAPTION ? HTNOWHERE : defaultHit;
    if (l.close.PtInRect(p))
        return HTCLOSE;
    // A disabled box still claims its button's area, so the click is swallowed instead of counting
    // as a caption hit.
    if (l.minimise.PtInRect(p) && s.minBox)
        return s.minDisabled ? HTNOWHERE : HTMINBUTTON;
    if (l.maximise.PtInRect(p) && s.maxBox)
        return s.maxDisabled ? HTNOWHERE : HTMAXBUTTON;
    if (defaultHit == HTCAPTION) {
        if (s.maxDisabled)
            return HTNOWHERE; // the main window cannot be dragged
        return zoomed ? HTBORDER : HTCAPTION;
    }
    return defaultHit;
}

void DrawCaptionStrip(CDC* dc, const CRect& c, const SkinBitmaps& skins) {
    // Both ends are drawn at twice their bitmap's width, and the middle takes what remains between
    // them.
    const int left = BitmapSize(skins.CaptionLeft).cx * 2;
    const int right = BitmapSize(skins.CaptionRight).cx * 2;
    DrawSkinBitmap(dc, skins.CaptionLeft, CRect(c.left, c.top, c.left + left, c.bottom));
    DrawSkinBitmap(dc, skins.CaptionRight, CRect(c.right - right, c.top, c.right, c.bottom));
    DrawSkinBitmap(dc, skins.CaptionMiddle, CRect(c.left + left, c.top, c.right - right, c.bottom));
}

void DrawSkinBorder(CDC* dc, const CRect& w, int h, int t, BOOL hasCaption, COLORREF colour) {
    CBrush brush;
    brush.CreateSolidBrush(colour);
    // The side strips start one pixel above h, so that they meet the caption without a gap. Left
    // and top are taken as 0, so w must have its origin at 0, 0.
    dc->FillRect(CRect(0, h - 1, t, w.bottom), &brush);
    dc->FillRect(CRect(0, w.bottom - t, w.right, w.bottom), &brush);
    dc->FillRect(CRect(w.right - t, h - 1, w.right, w.bottom), &brush);
    if (!hasCaption)
        dc->FillRect(CRect(0, 0, w.right, 4), &brush);
    dc->FrameRect(&w, &brush);
}
