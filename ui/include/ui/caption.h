// The skinned caption shared by the dialog and frame bases: the button geometry and hit tests as pure
// functions (window coordinates, origin at the window's top-left corner) and the drawing of the
// three-piece caption strip.
#pragma once

#include "ui/toolkit.h"

struct CaptionLayout {
    CRect caption;
    CRect close;
    CRect maximise;
    CRect minimise;
};

// Dialogs: the caption runs from (-1, -1) to (width + 1, captionBottom); without the system menu
// there are no buttons; the minimise button stays left of the maximise one when either box is set.
CaptionLayout DlgCaptionLayout(int width, CSize button, int captionBottom, BOOL sysMenu, BOOL maxBox,
                               BOOL minBox);
// Frames: the caption is (0, 0, width + 1, captionHeight); the close button is always there; a
// minimise button without a maximise box takes the maximise button's place.
CaptionLayout FrameCaptionLayout(int width, CSize button, int captionHeight, BOOL maxBox, BOOL minBox);
// Dialogs showing only their own boxes: the close button as in DlgCaptionLayout whatever the system
// menu, the maximise button only with a maximise box, the minimise button only with a minimise box,
// left of the maximise button or, without one, of the close button.
CaptionLayout BoxCaptionLayout(int width, CSize button, int captionBottom, BOOL maxBox, BOOL minBox);

struct CaptionStyle {
    BOOL maxBox = FALSE;
    BOOL minBox = FALSE;
    BOOL maxDisabled = FALSE; // frames only: the main window
    BOOL minDisabled = FALSE; // frames only: every other frame
};
// The hit-test code from the class library's default result and the point in window coordinates.
UINT DlgHitTest(UINT defaultHit, CPoint p, const CaptionLayout& layout, const CaptionStyle& style,
                BOOL locked, BOOL zoomed);
UINT FrameHitTest(UINT defaultHit, CPoint p, const CaptionLayout& layout, const CaptionStyle& style,
                  BOOL locked, BOOL zoomed);
// The buttons of a BoxCaptionLayout, else the default result: no lock and no maximised-drag check.
UINT BoxHitTest(UINT defaultHit, CPoint p, const CaptionLayout& layout, BOOL maxBox, BOOL minBox);
// The message a press on a BoxCaptionLayout button sends: WM_CLOSE, or WM_SYSCOMMAND with *command set
// (the maximise slot restores a maximised or minimised window); 0 leaves the press to default handling.
UINT BoxButtonMessage(UINT hit, BOOL zoomed, BOOL iconic, UINT* command);
// The system command a caption double click sends: none without a maximise box.
UINT BoxDoubleClickCommand(BOOL maxBox, BOOL zoomed);

// Left cap and right cap at twice their pictures' widths, the middle stretched between them.
void DrawCaptionStrip(CDC* dc, const CRect& caption, const SkinBitmaps& skins);
// Fills the border strips (thickness 4 for dialogs, 5 for frames) and frames the whole window.
void DrawSkinBorder(CDC* dc, const CRect& window, int captionHeight, int thickness, BOOL hasCaption,
                    COLORREF colour);

// The system command for a caption button, with the cursor packed as the message's second parameter.
inline LPARAM PackPoint(CPoint p) {
    return MAKELPARAM(p.x, p.y);
}
