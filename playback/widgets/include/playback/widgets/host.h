// What the playback widgets use of the rest of the program: the playback page and control panel they
// report to, the playback manager they seek, the cameras and rights of the application and the
// record store. The program fills PbHost() when it builds its playback frame; tests fill it with
// fakes. Everything here is read on the user-interface thread, except the manager, which the time
// bar container's follow thread also calls.
#pragma once

#include "platform/mfc/mfc.h"

class CDiskClass;
class CDlgZoomPrev;
class CButtonST;
struct POS_DISPLAY;
class CPlaybackPosText;

// Times of playback: seconds since 1970 in the unsigned 32-bit range the record store keeps.
typedef DWORD PbTime;
inline constexpr PbTime kPbNoTime = 424800000; // also the earliest time there is
inline constexpr PbTime kPbLatestTime = 0xFFFFFFFFu;

// The playback manager as the widgets see it. Its calls may come from the follow thread of the
// time bar container as well as from the user-interface thread.
class IPlaybackSeek {
public:
    virtual ~IPlaybackSeek() = default;
    // Every playing window goes to that time.
    virtual void SeekTime(PbTime time) = 0;
    // The time an operator's click or drag chose, moved to where playback can go: false when there
    // is nowhere to go (the operator has been told) and the seek is dropped.
    virtual bool ResolveSeekTime(PbTime* time) { return true; }
    // The play modes report their play time only while the flag is set; the time bar clears it
    // around a seek so that a stale time does not pull the bar back.
    virtual void SetPositionReady(BOOL ready) = 0;
    // The player ports of the playback windows that hold a port, in window order; returns how many
    // were written (at most max).
    virtual int GetPlayPorts(LONG* ports, int max) = 0;
    // Every play window fills its window (0) or keeps its picture's proportions (1).
    virtual void SetDisplayModeAll(int mode) {}
};

// The playback page's state that the control panel reads (user-interface thread).
class IPlaybackPageState {
public:
    virtual ~IPlaybackPageState() = default;
    virtual BOOL StepMode() const { return FALSE; }      // single-frame mode
    virtual BOOL NormalPlayback() const { return TRUE; } // 0 during segmented playback
    virtual BOOL BackupRight() const { return FALSE; }   // the user may back up recordings
    // The A-B stretch the time bar passed to the page (kPbNoTime when none).
    virtual PbTime LoopStart() const { return kPbNoTime; }
    virtual PbTime LoopEnd() const { return kPbNoTime; }
    virtual int RecordTypes() const { return 15; } // the search's record-type mask
};

// One play window of the page's view as its display extras see it (user-interface thread, except
// PlayPort, which the player's decode thread also reads).
class IPlayWndDisplay {
public:
    virtual ~IPlayWndDisplay() = default;
    virtual CDlgZoomPrev* ZoomWnd() = 0;                    // null before the window got content
    virtual CButtonST* ZoomButton() { return nullptr; }     // its tool bar's zoom button, when it has one
    virtual HWND PictureSurface() = 0;                      // where the player draws
    virtual HWND PlayWndHwnd() { return PictureSurface(); } // takes the picture-size message
    virtual void SetZoomFlag(BOOL on) = 0;
    virtual LONG PlayPort() const = 0; // -1 when none
};

inline constexpr int kPbCameraSlots = 64;

struct PlaybackWidgetHost {
    HWND m_hPageWnd = nullptr;         // the playback page
    HWND m_hControlPanelWnd = nullptr; // its control panel (the picture-mode popup reports there)
    IPlaybackSeek* m_pManager = nullptr;
    CDiskClass* m_pDiskClass = nullptr; // the engine's record store wrapper
    // The application's device slots: in use, and the name of the slot's camera (GBK).
    BOOL m_bSlotUsed[kPbCameraSlots] = {};
    CString m_strCameraName[kPbCameraSlots];
    BOOL m_PlaybackRights[kPbCameraSlots] = {}; // the user may play the slot back
    int m_nTVWallPlayOutput = -1;               // the TV output chosen for playback, -1 none
    BOOL m_bTvWallRight = FALSE;                // the user may put playback on TV (the TV-wall right)
    // The page refreshes a window's caption after a camera was renamed (row id, device slot).
    void (*m_pfnRefreshWndCaption)(int rowId, int device) = nullptr;
    // Shows a message box; null uses the program's skinned box. Tests put a recorder here.
    int (*m_pfnMessageBox)(HWND owner, LPCSTR text, UINT flags) = nullptr;

    // The control panel's partners: the page's time bar (A-B marks) and the page's state.
    HWND m_hTimeBarWnd = nullptr;
    IPlaybackPageState* m_pPageState = nullptr;
    // Opens the clip export dialog for the A-B stretch; it checks the span itself. Null: nothing.
    void (*m_pfnOpenClipExport)(CWnd* owner, PbTime start, PbTime end, int recordTypes) = nullptr;
    // The play window of the page's view by index 0..15 (null: none). The zoom's decode callback
    // also calls it on the player's thread, so the view's table must not change while windows play.
    IPlayWndDisplay* (*m_pfnPlayWnd)(int index) = nullptr;
    // The POS overlay settings (the application's).
    const POS_DISPLAY* m_pPosDisplay = nullptr;
    // The page's POS text, which the overlay draws, and the mode panel's mode (3: POS search).
    CPlaybackPosText* m_pPosText = nullptr;
    int m_nTypePanelMode = -1;
};
PlaybackWidgetHost& PbHost();

// A text of the string table in the current language.
CString PbLoadStr(UINT id);
// The message boxes of playback: information icon, right-aligned text. On the UI thread only.
void PbMessageBox(CWnd* owner, UINT textId);
// Swallows Enter, Esc and Alt+F4, and every key and mouse-button message while the screen is
// locked; TRUE when the message is to be dropped.
BOOL PbSwallowInput(const MSG* msg);
