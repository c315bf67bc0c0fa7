// What the live view's editors reach outside their windows, in one place: the engine's channel
// settings push, its detection test hook, key frames and editor player; the device SDK's client-side
// video effect; a capture card's picture levels; the database saves; the system log; the copy-to
// selection dialog and the operator's message boxes.
//
// By default every call goes to theApp.m_sys, OmbraSDK and g_NvrDatabase; a test (or the gallery)
// puts a double in place with SetEditorServices. Every result is handed back to the editor, which
// reports a failure to the operator instead of showing a change that was lost.
#pragma once

#include "core/records.h"
#include "engine/neighbours.h"
#include "liveview/panes/preview_play.h"
#include "platform/mfc/mfc.h"

enum : UINT {
    IDS_EDITOR_PUSH_FAILED = 9301, // the device did not take the settings
    IDS_EDITOR_SAVE_FAILED = 9302, // the database did not take the settings
};

class IEditorServices {
public:
    virtual ~IEditorServices() = default;

    // ---- engine ----
    // Pushes one block of the channel's settings (kind 0 picture, 1 motion, 3 tamper); the engine's
    // result (0 failure).
    virtual int SetChanConfig(LONG device, LONG channel, LONG kind, const void* data, DWORD size);
    typedef void (*DetectHook)(LONG device, LONG type);
    // Calls `hook` for each detection of that type on the device slot; (-1, type, null) removes it.
    virtual int SetDetectTestHook(LONG device, LONG type, DetectHook hook);
    virtual int MakeKeyFrame(LONG row);
    // Attaches a player as the connection row's editor player (one per row); FALSE when refused.
    virtual BOOL SetConnEditPlayer(LONG row, IStreamSink* player);
    virtual void ClearConnEditPlayer(LONG row);
    // The real-play handle of the row's main stream, -1 none.
    virtual LONG RealPlayHandle(LONG row);

    // ---- picture levels ----
    // The client-side video effect of a real-play handle, levels 1..10; 0 on failure.
    virtual int GetVideoEffect(LONG handle, DWORD* brightness, DWORD* contrast, DWORD* saturation,
                               DWORD* hue);
    virtual int SetVideoEffect(LONG handle, DWORD brightness, DWORD contrast, DWORD saturation, DWORD hue);
    // A capture-card channel's levels (hue already turned by 128); 0 on failure. This build has no
    // capture channels, so the default refuses.
    virtual int SetCardVideoPara(LONG device, int brightness, int contrast, int saturation, int hue);

    // ---- stored settings (1 success), through the configuration owner: the database first, then
    // the settings in memory, which a refused save leaves as they were ----
    virtual int SaveCameraColor(LONG device, LONG channel, int brightness, int contrast, int hue,
                                int saturation);
    virtual int SaveCameraView(LONG device, LONG channel, const CameraViewCfg& view);
    virtual int SaveMoveDetect(LONG device, LONG channel, const MoveDetectCfg& cfg);
    virtual int SaveShelterDetect(LONG device, LONG channel, const ShelterDetectCfg& cfg);
    // The preview group's row and cells; 0 or 1 success, negative failure.
    virtual int SavePrevGroup(LONG group, const CPrwGroup& record);

    // ---- system log: an operation of the current user on a camera (major type 3) ----
    virtual void AddLog(LONG minorType, LONG device, LONG channel);

    // ---- dialogs of other windows ----
    // The copy-to selection dialog: TRUE (and one byte per device slot, nonzero selected) when it
    // ended with OK. Without the configuration's dialog wired nothing is selected.
    virtual BOOL RunCopyDialog(CWnd* parent, BYTE selected[64]);
    // A message box of the string table text with the skinned style; its answer.
    virtual int Message(UINT textId, UINT style);
};

IEditorServices& EditorServices();
// Replaces the services (null: back to the defaults).
void SetEditorServices(IEditorServices* services);

// The copy-to selection dialog as the configuration's windows provide it (hook; unset: none).
using CopyDialogHook = BOOL (*)(CWnd* parent, BYTE selected[64]);
void SetCopyDialogHook(CopyDialogHook hook);

// Lines of the reference picture: 480 when the camera's VideoFormat is 1, else 576.
LONG PictureHeightOf(LONG device);
enum : LONG { kPictureWidth = 704 };

// The number of the monitor nearest to a window (the player's display device), -1 unknown.
LONG EditorMonitorNumber(HWND window);

// A camera's main stream shown by an editor's own player: the player is the connection's editor
// player, so the engine feeds it besides the panes.
class CEditorStream {
public:
    CEditorStream();
    ~CEditorStream();
    CEditorStream(const CEditorStream&) = delete;
    CEditorStream& operator=(const CEditorStream&) = delete;

    // FALSE for a negative slot or channel, without a player or when the player does not start.
    BOOL Start(LONG device, LONG channel, HWND window);
    // 0, or -1 when nothing is shown or for a negative argument.
    int Stop(LONG device, LONG channel);
    void StopAny() { Stop(m_nDevice, m_nChannel); }
    // Sets the player's display device when the monitor under `window` changed.
    void FollowMonitor(HWND window);
    CPreviewPlay* Player() { return m_pPlay; }
    BOOL IsShowing() const { return m_bPreviewing; }

    LONG m_nMonitor = -1;

private:
    CPreviewPlay* m_pPlay = nullptr;
    BOOL m_bPreviewing = FALSE;
    LONG m_nDevice = -1, m_nChannel = -1, m_nRow = -1;
};
