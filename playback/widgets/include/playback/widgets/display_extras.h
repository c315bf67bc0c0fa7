// What a playback window shows beyond its picture: digital zoom of a part of the picture, the
// picture's display mode (its own proportions or filling the window), the picture parameters, and the
// point-of-sale text of the current record paged with the play time and drawn over the picture.
#pragma once

#include "playback/widgets/host.h"
#include "sdk/reelctl/reelctl.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CPosPlayList;

enum : UINT {
    WM_PLAYBACK_ZOOM_NOTIFY = 1288, // zoom window to the page: wParam 0 moved, 1 closed; lParam the window
    WM_PLAYWND_PICTURE_SIZE = 1158, // to the play window: (width, height) keep proportions, (0, 0) fill
    kPosTextMax = 32768,            // bytes of a POS text
    kPbTypePanelPosSearch = 3,      // the mode panel's mode while POS search plays
};

// The POS text of the record being played: the full text, and the part that fits the overlay, which
// the overlay draws from the player's thread. Loading and paging run on the user-interface thread.
class CPlaybackPosText {
public:
    // A new text (cut to 32768 bytes) at play time `now`. With fewer lines than the overlay shows
    // (linesShown) the whole text is shown at once as the only page; otherwise the first page comes
    // with the next Page call. Returns whether paging is needed (the page's 1 s paging timer then runs).
    bool Load(const char* text, size_t length, LONG linesShown, time_t now);
    // One tick of the paging timer at play time `now`: once `interval` seconds of play time have passed
    // since the last page, the next linesShown lines are shown; after the last page nothing is shown,
    // and paging ends.
    void Page(time_t now, LONG interval);
    void Clear();
    // The text being shown and the number of lines of the full text.
    std::string Shown() const;
    LONG Lines() const;
    bool Scrolling() const;
    // The POS search panel chose record `index` of its play list for playback (message 0x532): the
    // text belongs to that playback until Stop.
    void PlayRecord(int index);
    // One pass of the POS text timer at play time `now`: the chosen record's text once the play time
    // has reached it, otherwise the text of the list's record at exactly that time. Returns whether a
    // loaded text needs paging. Nothing happens twice for one play time.
    bool FollowPlayTime(time_t now, CPosPlayList& list, LONG linesShown);
    // The POS playback ended (a stop, another playback, the page closed): the text goes, and the next
    // pass looks again whatever the time.
    void Stop();
    // The POS search panel shows its text.
    void SetDisplay(BOOL on);
    BOOL Display() const;
    // The overlay draws: a POS playback plays and the POS search panel shows its text.
    bool Overlaid() const;

private:
    mutable std::mutex m_lock;
    std::string m_full;
    std::string m_shown;
    std::vector<size_t> m_lineEnds; // offset of each line's last character
    LONG m_linesShown = 0;
    size_t m_first = 0;
    bool m_scrolling = false;
    time_t m_pageTime = kPbNoTime;
    BOOL m_display = FALSE;
    bool m_playing = false;            // a POS playback plays
    int m_nPosRecord = -1;             // the chosen record, -1 once its text was shown
    time_t m_nPosTextTime = kPbNoTime; // play time of the last pass
};

// Draws the text's lines over a play window's client area as the POS overlay settings say: the
// region of a 352 x 288 picture scaled to the client (an empty region is the whole picture), the
// settings' face, colour and weight, one line a text height below the other.
void DrawPlaybackPosOverlay(CDC* dc, const CRect& client, const POS_DISPLAY& display,
                            const std::string& text);

// The player's decode callback while a playback window zooms: hands each video frame to the zoom
// window of the page's play window that owns the port.
void CALLBACK PlaybackZoomDecodeCallback(LONG port, char* buffer, LONG size, REELIX_FRAME_INFO* info,
                                         void* user, LONG reserved);

// The display extras of one playback window (by its index in the page's view). User-interface
// thread, except the two player callbacks.
class CPlaybackDisplayExtras {
public:
    explicit CPlaybackDisplayExtras(int window) : m_nWindow(window) {}

    // Digital zoom on or off; the result is always false (nothing for the caller to redraw).
    bool ToggleZoom();
    // The zoom window moved its rectangle (whole 0) or closed (whole 1).
    void SetZoomRegion(BOOL whole);
    // Ends the zoom; true when it was on.
    bool CloseZoom();
    BOOL Zoomed() const { return m_bZoom; }

    // 1 keep the picture's proportions, 0 fill the window.
    bool SetDisplayMode(int mode);
    int DisplayMode() const { return m_nDisplayMode; }
    // Opens the picture parameters of the window's player port (modal).
    bool ShowVideoParams();

    // The window's data stopped: the zoom window closes, but the zoom stays on for the next stream.
    void OnDataStopped();
    // The window's player stream opened (posted to the user-interface thread): the zoom comes back,
    // the play window learns the picture size, and the POS overlay is registered while POS search plays.
    void OnStreamOpened();
    // The window's play ends: its player port draws no POS text any more.
    void EndPosOverlay();

    // The player's callbacks (its threads); user is this object.
    static void CALLBACK OnEncTypeChange(LONG port, void* user);
    static void CALLBACK OnDrawOverlay(LONG port, HDC dc, void* user);

private:
    IPlayWndDisplay* PlayWnd() const;
    void BindZoom(IPlayWndDisplay* wnd, LONG port);
    void PostPictureSize(IPlayWndDisplay* wnd, bool keep, bool send);

    const int m_nWindow;
    BOOL m_bZoom = FALSE;
    int m_nZoomWindow = -1;
    std::atomic<int> m_nDisplayMode{0}; // also read by the encoding-change callback
    LONG m_nOverlayPort = -1;           // the port the POS overlay is registered on
};
