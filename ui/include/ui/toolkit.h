// What the toolkit reads of the application: the skin bitmap set, the screen-lock and full-screen
// flags, the main window and the working frames. The application fills it at start-up; everything
// here is read and written on the user-interface thread.
#pragma once

#include "platform/mfc/mfc.h"
#include "platform/mfc/frame.h"

class CFrameUI;

// Resource ids of the skin pictures (res/bitmap, drawn by res/skins/make-skins.py).
enum SkinBitmapId : UINT {
    IDB_CAPTION_LEFT = 472,
    IDB_CAPTION_MIDDLE = 140,
    IDB_CAPTION_RIGHT = 471,
    IDB_CLOSE = 141,
    IDB_CLOSE_HOVER = 142,
    IDB_MAX = 145,
    IDB_MAX_HOVER = 146,
    IDB_MAX_DISABLED = 915,
    IDB_RESTORE = 143,
    IDB_RESTORE_HOVER = 144,
    IDB_RESTORE_DISABLED = 965,
    IDB_MIN = 147,
    IDB_MIN_HOVER = 148,
    IDB_MIN_DISABLED = 914,
    // Slider channels and thumbs on the key colour kSkinKey: horizontal, then vertical.
    IDB_SLIDER_CHANNEL = 2001,
    IDB_SLIDER_CHANNEL_ACTIVE = 2002,
    IDB_SLIDER_THUMB = 2003,
    IDB_SLIDER_THUMB_ACTIVE = 2004,
    IDB_VSLIDER_CHANNEL = 2005,
    IDB_VSLIDER_CHANNEL_ACTIVE = 2006,
    IDB_VSLIDER_THUMB = 2007,
    IDB_VSLIDER_THUMB_ACTIVE = 2008,
    // Position bars: backgrounds, the click bar's thumb and the click-or-drag thumb (normal, hover).
    IDB_BAR = 2009,
    IDB_BAR_ACTIVE = 2010,
    IDB_BAR_THUMB = 2011,
    IDB_BAR_EX_THUMB = 2012,
    IDB_BAR_EX_THUMB_HOVER = 2013,
};
inline constexpr COLORREF kSkinKey = RGB(255, 0, 255);

// The working frames' tab pictures, in the order of SkinBitmaps::Tabs.
enum SkinTab {
    SKIN_TAB_CONSOLE,
    SKIN_TAB_SECOND,
    SKIN_TAB_PLAYBACK,
    SKIN_TAB_EMAP,
    SKIN_TAB_CONFIG,
    SKIN_TAB_TVWALL
};
inline constexpr UINT kSkinTabIds[6][2] = {{156, 149}, {154, 155}, {152, 153},
                                           {150, 151}, {417, 416}, {928, 927}};

// A null handle draws nothing.
struct SkinBitmaps {
    HBITMAP CaptionLeft = nullptr;
    HBITMAP CaptionMiddle = nullptr;
    HBITMAP CaptionRight = nullptr;
    HBITMAP Close = nullptr;
    HBITMAP CloseHover = nullptr;
    HBITMAP Max = nullptr;
    HBITMAP MaxHover = nullptr;
    HBITMAP MaxDisabled = nullptr;
    HBITMAP Restore = nullptr;
    HBITMAP RestoreHover = nullptr;
    HBITMAP RestoreDisabled = nullptr;
    HBITMAP Min = nullptr;
    HBITMAP MinHover = nullptr;
    HBITMAP MinDisabled = nullptr;
    HBITMAP Tabs[6][2] = {}; // normal, then hover-and-selected
};

// Loads the set from the current resource module; a picture that cannot be loaded stays null.
void LoadSkinBitmaps(SkinBitmaps* skins);
void FreeSkinBitmaps(SkinBitmaps* skins);

// The working frames that "close all views" closes, in the order it closes them.
enum WorkFrame { WORK_SECOND, WORK_PLAYBACK, WORK_CONFIG, WORK_EMAP, WORK_TVWALL, WORK_FRAME_COUNT };

struct ToolkitApp {
    SkinBitmaps m_SkinBitmaps;
    BOOL m_bSysLock = FALSE;    // the screen is locked
    BOOL m_bFullScreen = FALSE; // the main frame is in full-screen mode
    CWnd* m_pMainWnd = nullptr;
    CFrameUI* m_pConsoleFrame = nullptr;
    CFrameUI* m_pWorkFrames[WORK_FRAME_COUNT] = {};
    BOOL m_bWorkFrameShown[WORK_FRAME_COUNT] = {};
    BOOL m_bPanelOpen = FALSE; // the PC's panel is open (its tip is shown)
};
ToolkitApp& UiApp();

// Width and height of a bitmap; (0, 0) for a null handle.
CSize BitmapSize(HBITMAP bitmap);
// Stretches the whole picture into the rectangle (SRCCOPY) through a memory context; nothing for a
// null picture.
void DrawSkinBitmap(CDC* dc, HBITMAP bitmap, const RECT& target);
// A side panel's background: the brush over the client area, the title band's picture, and the
// title in the font, dark and on one line, `indent` pixels in and 3 down from the band's corner.
void PaintTitledPanel(CDC* dc, const RECT& client, CBrush& background, HBITMAP band, const RECT& bandRect,
                      CFont& font, LPCSTR title, int indent);
// The transparency mask of a bitmap: white where it shows the key colour, black elsewhere; those
// pixels of the bitmap itself turn black, so that AND with the mask, then OR with the bitmap, draws
// it transparently. Null when it cannot be made.
HBITMAP MakeTransparencyMask(HBITMAP bitmap, COLORREF key);
// Draws (part of) a bitmap through its mask, or copies it without one.
void DrawMasked(CDC* dc, HBITMAP bitmap, HBITMAP mask, int x, int y, int cx, int cy, int sx = 0, int sy = 0);
// Writes "QV-TRACE <what>" to the debugger output.
void ToolkitTrace(LPCSTR what);
// The wheel goes to the focus window; a wheel turned over another control of `dialog` (a list,
// a tree) is given to that control instead, so that it scrolls what is under the mouse. True when it
// was given.
bool PassWheelToWindowUnder(HWND dialog, const MSG* msg);
