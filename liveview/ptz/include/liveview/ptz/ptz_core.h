// What the PTZ panel and its pages share: the command codes, the camera's PTZ state in its record,
// the engine calls they make (replaceable for tests), the name checks of the prompts,
// and the sequences that write a cruise to the device.
#pragma once

#include "liveview/panes/live_env.h"
#include "platform/mfc/mfc.h"

#include <functional>
#include <vector>

// PTZ command codes, one vocabulary for the panel, its pages, the remote requests and the engine.
enum : LONG {
    PTZ_LIGHT = 2,
    PTZ_WIPER = 3,
    PTZ_SET_PRESET = 8,
    PTZ_CLEAR_PRESET = 9,
    PTZ_ZOOM_IN = 11,
    PTZ_ZOOM_OUT = 12,
    PTZ_FOCUS_NEAR = 13,
    PTZ_FOCUS_FAR = 14,
    PTZ_IRIS_OPEN = 15,
    PTZ_IRIS_CLOSE = 16,
    PTZ_UP = 21,
    PTZ_DOWN = 22,
    PTZ_LEFT = 23,
    PTZ_RIGHT = 24,
    PTZ_UP_LEFT = 25,
    PTZ_UP_RIGHT = 26,
    PTZ_DOWN_LEFT = 27,
    PTZ_DOWN_RIGHT = 28,
    PTZ_AUTO_SCAN = 29,
    PTZ_CRUISE_PRESET = 30,
    PTZ_CRUISE_DWELL = 31,
    PTZ_CRUISE_SPEED = 32,
    PTZ_CRUISE_CLEAR = 33,
    PTZ_TRACK_RECORD = 34,
    PTZ_TRACK_STOP_RECORD = 35,
    PTZ_TRACK_RUN = 36,
    PTZ_CRUISE_RUN = 37,
    PTZ_CRUISE_STOP = 38,
    PTZ_GOTO_PRESET = 39,
    PTZ_CRUISE_BEGIN = 41,
    PTZ_CRUISE_END = 42,
};

// Messages the panel handles.
enum : UINT {
    WM_PTZ_REMOTE = 0x046B,       // remote control request (slot | code << 16, value - 1 | stop << 16)
    WM_PTZ_REMOTE_SPEED = 0x046C, // remote control with speed (slot | code << 16, speed | stop << 16)
    WM_PTZ_REMOTE_CRUISE =
        0x046D,                 // remote cruise/track (code | slot << 16, cruise << 24 | point << 16 | value)
    WM_TRANSPARENT_BK = 0x07FD, // background request of a transparent control
};

// Sizes of the PTZ sets of a camera.
enum { PTZ_PRESETS = 64, PTZ_CRUISES = 16, PTZ_TRACKS = 16, PTZ_CRUISE_POINTS = 32 };
inline constexpr WORD kNoPreset = 0xFFFF;

// The direction swapped for an upside-down camera (21/22, 23/24, 25/28, 26/27); others unchanged.
LONG PtzMirror(LONG code);
// The system-log minor type of a move code (381..398), 0 for other codes.
LONG PtzMoveLogType(LONG code);

// The camera's PTZ run-time state, kept in its record (NvrCamRecord::PtzState). Every read and write
// of the slot is made under the camera's channel lock, as every writer of the slot does, so that
// another thread's copy of the slot never sees it half changed.
struct PtzCam {
    NvrDevSlot* slot = nullptr;
    LONG device = -1;
    LONG channel = -1;

    // The camera of (device, channel): null slot when out of range.
    static PtzCam Of(LONG device, LONG channel);
    // The camera of the current preview pane.
    static PtzCam Current();

    bool Valid() const { return slot != nullptr; }
    // A camera that commands may be sent to: valid numbers and a stream connection row.
    bool Ready() const { return slot && Row() >= 0; }
    LONG Row() const;
    // A copy of the camera's stored settings (presets, cruises, tracks, serial PTZ settings); they
    // change through the configuration owner only.
    ChanParam Param() const;
    bool HasPtz() const;
    bool Reversed() const;

    enum StateField : int {
        kAutoScan,
        kLight,
        kWiper,
        kCruiseRunning,
        kCruiseNo,
        kTrackRunning,
        kTrackRecording,
        kTrackNo,
    };
    LONG State(StateField field) const;
    void SetState(StateField field, LONG value) const;

    LONG AutoScanOn() const { return State(kAutoScan); }
    LONG LightOn() const { return State(kLight); }
    LONG WiperOn() const { return State(kWiper); }
    LONG CruiseRunning() const { return State(kCruiseRunning); }
    LONG CruiseNo() const { return State(kCruiseNo); }
    LONG TrackRunning() const { return State(kTrackRunning); }
    LONG TrackRecording() const { return State(kTrackRecording); }
    LONG TrackNo() const { return State(kTrackNo); }
    void SetAutoScanOn(LONG v) const { SetState(kAutoScan, v); }
    void SetCruiseRunning(LONG v) const { SetState(kCruiseRunning, v); }
    void SetCruiseNo(LONG v) const { SetState(kCruiseNo, v); }
    void SetTrackRunning(LONG v) const { SetState(kTrackRunning, v); }
    void SetTrackRecording(LONG v) const { SetState(kTrackRecording, v); }
    void SetTrackNo(LONG v) const { SetState(kTrackNo, v); }
};

// The engine's PTZ calls (1 taken, 0 refused) and the operation log; default: theApp's engine.
class IPtzEngine {
public:
    virtual ~IPtzEngine() = default;
    virtual int Control(LONG row, LONG code, LONG stop, LONG speed);
    virtual int Preset(LONG row, LONG code, LONG number);
    virtual int Cruise(LONG row, LONG code, LONG cruise, LONG point, LONG value);
    virtual int Track(LONG row, LONG code, LONG track);
    // One operation-log record (major type 3) of the current user for the camera (device -1: none).
    virtual void Log(LONG minorType, LONG device, LONG channel);
};
IPtzEngine& PtzEngine();
void SetPtzEngine(IPtzEngine* engine); // null: back to the default

// Runs a modal prompt; default DoModal. Tests answer the prompts through it.
using PtzModalRunner = std::function<INT_PTR(CDialog& dialog)>;
void SetPtzModalRunner(PtzModalRunner runner);
INT_PTR RunPtzModal(CDialog& dialog);

// A string-table text.
CString PtzText(UINT id);
// A message box of the string `id` (skinned, with the style's buttons and icon); its result.
int PtzMessage(UINT id, UINT style);
enum : UINT {
    MB_PTZ_INFO = 0x80040,
    MB_PTZ_WARN = 0x80030,
    MB_PTZ_WARN_YESNO = 0x80034,
    MB_PTZ_INFO_YESNO = 0x80044,
    MB_PTZ_WARN_OKCANCEL = 0x80031,
};
// Messages for results the device or the database did not take.
enum : UINT { IDS_PTZ_DEVICE_FAILED = 4790, IDS_PTZ_SAVE_FAILED = 4791 };

// ---- names and numbers ----

// The name holds a character that file names or the database refuse: \ * " : < > / ? | ' %.
bool PtzNameHasIllegalChar(const char* name);
// Blanks trimmed from both ends.
CString PtzTrimmed(const CString& text);
// The preset numbers 1..254 no used preset of the camera holds, ascending.
std::vector<LONG> FreePresetNumbers(const ChanParam& param);
// The first free slot (IsUsed clear) of the sets, -1 when all are used.
int FreePresetSlot(const ChanParam& param);
int FreeCruiseSlot(const ChanParam& param);
int FreeTrackSlot(const ChanParam& param);
// The slot of the used preset with that number, -1 none.
int PresetSlotOfNumber(const ChanParam& param, LONG number);

// The checks of the new-preset prompt: 0 when the name may be taken, else the message id.
UINT CheckNewPresetName(const ChanParam& param, const CString& trimmedName);

// ---- cruises ----

// The speed given to every cruise point written to a device (1..7, initially 3); the panel's speed
// slider sets it.
LONG PtzPointSpeed();
void SetPtzPointSpeed(LONG speed);

// Writes a cruise's points to the device between the codes 41 and 42: a point that had a preset is
// cleared (33), a new point gets its preset, dwell and speed (30, 31, 32). `number` is slot + 1.
// The points are stored in `cruise` as they are sent. TRUE when the device took every command.
BOOL WriteCruiseToDevice(LONG row, LONG number, PtzCruise& cruise,
                         const PtzCruisePoint (&points)[PTZ_CRUISE_POINTS], LONG speed);
// Clears every point of the cruises of the camera that goes to `presetNumber`, rewrites each changed
// cruise on the device (41 .. 42) and saves it. TRUE when the device and the database took them.
BOOL RemovePresetFromCruises(const PtzCam& cam, LONG presetNumber);

// The panel's remote-request sink for the remote access server (CNetServer::SetPtzPanel): posts the
// message to the panel window registered with SetRemotePtzPanel; nothing while there is none.
void PostRemotePtz(UINT message, DWORD wparam, DWORD lparam);
void SetRemotePtzPanel(HWND panel);
