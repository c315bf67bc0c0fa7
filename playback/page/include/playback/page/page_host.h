// What the playback page takes from the program around it: windows built elsewhere (the control panel,
// the mode panel), the main frame's search bar, the capture settings and the monitor table. The program
// fills PbPageHost() before it creates the playback frame; every hook has a harmless default.
#pragma once

#include "platform/mfc/mfc.h"

#include <ctime>

// The control panel under the play windows as the page and its main window drive it. Called on the
// user-interface thread only.
class IPlaybackCtrlPanel {
public:
    virtual ~IPlaybackCtrlPanel() = default;
    virtual CWnd* Wnd() = 0;
    virtual void SetPlayState(int state) {} // 0 stopped, 1 playing, 2 loaded
    virtual void SetSplitButtons(int mode) {}
    virtual void SetPlayButton(BOOL playFace) {}
    virtual BOOL GetSoundButton() { return FALSE; }
    virtual void SetSoundButton(BOOL on) {}
    virtual void SetFullScreenButton(BOOL fullScreen) {}
    virtual void SetWideScreen(BOOL wide) {}
    virtual int DisplayMode() { return 0; } // 1 keep the picture's proportions
    // The hidden backup button 8724 with the user's backup right.
    virtual void SetBackupButton(BOOL enabled) {}
};

// What a search puts into the main frame's search bar.
struct PbSearchShown {
    time_t start = 0, end = 0;           // the search record's span
    time_t shownStart = 0, shownEnd = 0; // the date-time pickers
    int recordTypes = 0;
    int boxTypes = -1;                 // the record-type boxes; -1: as recordTypes
    unsigned long long cameraMask = 0; // cameras in playback
};

// The playback widgets' control panel.
IPlaybackCtrlPanel* CreatePlaybackCtrlPanel(CWnd* parent, const RECT& rect, UINT id);

struct PbPageHost {
    // Makes the control panel as a child of the page's main window (id 0x2100); null makes the
    // playback widgets' CPlaybackCtrlWnd.
    IPlaybackCtrlPanel* (*createCtrlPanel)(CWnd* parent, const RECT& rect, UINT id) = nullptr;
    // Makes the mode panel at the page's left (id 0x1000, 220 pixels wide); null gives a plain panel
    // with a button that opens the record search.
    CWnd* (*createModePanel)(CWnd* parent, const RECT& rect, UINT id) = nullptr;
    // The main frame's search bar.
    void (*showSearch)(const PbSearchShown& shown) = nullptr;
    // The number of the monitor a window is on (negative when unknown).
    LONG (*monitorNo)(HWND wnd) = nullptr;
    // The logged-in user's playback right on a device slot. Null: every slot in use may be played
    // back (the playback tab itself is open only to users with the playback right).
    BOOL (*playbackRight)(int slot) = nullptr;
    // The user's backup right (the control panel's hidden backup button); the program sets it when it
    // applies the user's rights and then calls CPlaybackDlg::SetBackupButtonState.
    BOOL backupRight = FALSE;
};
PbPageHost& PageHost();
