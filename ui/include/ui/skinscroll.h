// A scroll bar drawn from a skin bitmap of 9 x 3 square tiles (columns: up, down, vertical thumb,
// vertical track, left, right, horizontal thumb, horizontal track, size box; rows: normal, hot,
// pressed). It keeps its own scroll state, shows hover and pressed states, repeats line and page
// steps while the button is held and reports to its parent with WM_VSCROLL / WM_HSCROLL (sent).
#pragma once

#include "platform/mfc/mfc.h"

enum : UINT { IDB_SCROLL_SKIN = 133 };

// The parts of a bar along its length, for painting and hit testing.
struct ScrollBarLayout {
    int length = 0; // along the bar
    int tile = 0;
    int minimum = 0, maximum = 0, page = 0, position = 0, trackPos = -1;

    int Track() const { return length - 2 * tile > 0 ? length - 2 * tile : 0; }
    int Range() const { return maximum + 1 - minimum - page; }
    int Arrow() const { return Track() == 0 ? length / 2 : tile; }
    // Drawn thumb length; 0 = no thumb. With `forHit` the 6-pixel thumb exists whenever the track is
    // longer than 5, even without a range.
    int Thumb(bool forHit = false) const;
    int ThumbStart(bool forHit = false) const;
    // SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBTRACK or -1.
    int HitTest(int along, int across) const;
    // The largest position: the last page ends at the maximum.
    int LastPosition() const { return maximum - page + 1 > minimum ? maximum - page + 1 : minimum; }
};

class CSkinnedScrollBar : public CScrollBar {
public:
    enum { kTimerFirst = 200, kTimerRepeat = 100 };

    CSkinnedScrollBar() = default;
    void SetSkinBitmap(HBITMAP bitmap);
    HBITMAP GetSkinBitmap() const { return m_hBmp; }
    BOOL IsVertical() const;
    BOOL IsDragging() const { return m_bDrag; }
    ScrollBarLayout Layout() const;
    int HotPart() const { return m_nHotPart; }
    int PressedPart() const { return m_nClickPart; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(CDC* dc);
    void DrawArrow(CDC* dc, int part, int row);
    void DrawThumb(CDC* dc, int row);
    void DrawTrack(CDC* dc);
    void TileRect(CDC* dc, int column, int row, const CRect& target, bool stretch);
    CRect PartRect(int part) const;
    int HitTest(CPoint p) const;
    void Notify(int code, int position = 0);
    void OnLButtonDown(CPoint p);
    void OnMouseMove(CPoint p);
    void OnLButtonUp(CPoint p);
    void OnTimer(UINT_PTR id);
    void Hover(CPoint p);
    void StepScroll(int code, HWND bar);

    HBITMAP m_hBmp = nullptr;
    int m_nTile = 0;
    int m_nLength = 0;
    SCROLLINFO m_si{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, -1};
    BOOL m_bDrag = FALSE;
    CPoint m_ptDrag;
    int m_nDragPos = 0;
    int m_nClickPart = -1;
    BOOL m_bRepeating = FALSE;
    int m_nHotPart = -1;
    BOOL m_bPartLeft = FALSE;
    BOOL m_bTrackLeave = FALSE;
};

// The frame's clipping child, the wrapped window's parent: it passes the window's notifications and
// commands on to the frame's parent, which created the window and expects them.
class CSkinScrollLimit : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A frame that takes the place of a window with standard scroll bars: the window moves into a
// clipping child that cuts its own scroll bars off, and two skinned bars stand where they were,
// kept in step with the window's scroll state.
class CSkinScrollWnd : public CWnd {
public:
    enum : UINT { WM_LAYOUT_BARS = 0x464 };
    enum { kTimerPoll = 100, kIdHorz = 100, kIdVert = 101, kIdLimit = 200 };

    CSkinScrollWnd() = default;
    BOOL SkinWindow(CWnd* wnd, HBITMAP skin);

    int m_nScrollWid = 16;
    CSkinnedScrollBar m_sbHorz;
    CSkinnedScrollBar m_sbVert;
    CSkinScrollLimit m_wndLimit;
    HBITMAP m_hBmpScroll = nullptr;
    BOOL m_bOp = FALSE;
    int m_nAngleType = 0; // 0 no size box, 1 bottom left, 2 bottom right
    WNDPROC m_funOldProc = nullptr;
    HWND m_hWrapped = nullptr;
    BOOL m_bDestroying = FALSE;
    BOOL m_bPlacing = FALSE; // the frame itself moves the wrapped window

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override { delete this; }

private:
    friend LRESULT CALLBACK SkinScrollHookProc(HWND, UINT, WPARAM, LPARAM);
    void LayoutBars(BOOL vertical, BOOL left);
    // Gives the wrapped window's scroll state of `bar` (SB_HORZ, SB_VERT) to the skinned bar when it
    // differs; the bar is enabled exactly when the range reaches the page.
    void SyncBar(int bar, BOOL enable);
};

// Wraps the window in a new frame (null when it cannot be made); UnSkinWndScrol gives the window
// back to its parent and destroys the frame. A window that is not wrapped is left alone.
CSkinScrollWnd* SkinWndScrol(CWnd* wnd, HBITMAP skin);
BOOL UnSkinWndScrol(CWnd* wnd);
// The frame of a wrapped window, or null.
CSkinScrollWnd* SkinScrollFrameOf(HWND wnd);
// What stands in a window's place: its frame while it is wrapped, else the window. Owners move this
// one on a resize; the frame then fits the window into itself.
CWnd& SkinScrollPlaceOf(CWnd& wnd);
// The scroll-bar skin `id` of the module (null: the current resource module), loaded at the first
// call and kept for the program's life, as the frames and bars given it draw with it as long as they
// live; null when the module has no such picture.
HBITMAP ScrollSkinBitmap(UINT id = IDB_SCROLL_SKIN, HINSTANCE module = nullptr);
