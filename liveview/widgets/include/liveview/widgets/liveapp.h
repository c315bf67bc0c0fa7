// What the live view's widgets read of the application beyond the toolkit's ToolkitApp: its flags
// and the few services of the engine, the record store, the user's rights and the system
// management dialogs that the widgets call. The application fills it at start-up; the defaults make
// a widget that works alone (no rights, no store), which is what tests start from.
#pragma once

#include "liveview/panes/live_env.h"
#include "platform/mfc/mfc.h"

#include <atomic>

// Services the widgets call; every one has a harmless default.
class CLiveServices {
public:
    virtual ~CLiveServices() = default;
    // The record store is open (recording disks ready).
    virtual BOOL RecordStoreOpen() { return FALSE; }
    // The current user's right: a channel right (type 0 live view, 1 manual record, 2 PTZ,
    // 3 playback; number = device slot) or a function right (type 4, number 400..).
    virtual BOOL UserHasRight(int type, int number) { return FALSE; }
    // The engine's record type of the device's camera (240 idle, 1 schedule, 2 motion, 4 manual,
    // 8 alarm) and whether it records by hand.
    virtual LONG RecordType(int device) { return 240; }
    virtual BOOL IsManualRecording(int device) { return FALSE; }
    // Starts or stops manual recording of the device's camera; -1 when it has no stream.
    virtual int SetManualRecord(int device, BOOL on) { return -1; }
    // Switches an alarm output (0..95); the engine's result (0 when it could not be switched).
    virtual int SetAlarmOut(int index, BOOL on) { return 0; }
    // The device slot holds a capture-card channel of the PC (no digital zoom).
    virtual BOOL IsCaptureCardDevice(int device) { return FALSE; }
    // Writes the camera's recording of the last `seconds` up to now into the new file `path` (header,
    // then the data), polling `cancel` between chunks; TRUE when a clip with data was written. Runs on
    // the instant playback's extraction thread.
    virtual BOOL ExtractClip(int device, int channel, int seconds, LPCSTR path,
                             const std::atomic<bool>& cancel) {
        return FALSE;
    }
    // Cameras counted for the recording commands: analog plus IP channels.
    virtual int ChannelCount() { return 0; }
    // Preview groups in use.
    virtual int GroupCount() { return 0; }
    // Starts (on) or stops manual recording of every camera of every logged-in device for which
    // the user has the manual record right.
    virtual void SetManualRecordAll(BOOL on) {}
    // Writes a system-log record of the current user's operation (major type 3, the minor type).
    virtual void LogOperation(int minorType) {}
    // Runs the disk management dialog; TRUE when it ended with OK.
    virtual BOOL RunDiskManage() { return FALSE; }
    // Shows a message box of the given style (MB_SKINNED and the standard bits); its result.
    virtual int MessageBox(UINT textId, UINT style);
    // Asks the main window to close for a restart (the restart-after-exit flag set first).
    virtual void RestartProgram() {}
};

// Right types and the function right the widgets ask for.
enum : int { LIVE_RIGHT_VIEW = 0, LIVE_RIGHT_RECORD = 1, LIVE_RIGHT_PTZ = 2, LIVE_RIGHT_PLAYBACK = 3 };
enum : int { LIVE_RIGHT_FUNCTION = 4, LIVE_RIGHT_DISK_MANAGE = 403 };

// The services set in LiveApp().m_pServices, or the harmless defaults while none are set.
CLiveServices& LiveServices();

// The recording commands' answer to a record store that is not open: the question 4407 (Yes/No);
// Yes runs disk management, and when it ends with OK the question 1685 (OK/Cancel) whose OK
// restarts the program. With `needRight`, a user without the disk management right gets the
// notice 4420 instead.
void AskForDiskManagement(BOOL needRight);
