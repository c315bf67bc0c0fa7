// Vantsdk: the capture and decode card library, as a simulated card. Decode channels take a
// 40-byte stream header and recorded-stream data and decode it; display channels (TV outputs) are
// split into regions, each showing a decode channel or a capture channel of the card. The card's
// inventory comes from the environment or a settings file (see vantsdk::LoadInventory); tests set it
// directly and look at the card through the introspection calls at the end.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/gui/picture.h"
#include "platform/gui/user.h"
#include "platform/win32/types.h"

#include <string>
#include <vector>

// Result codes of the card calls: 0 success, these on failure (negative as int).
enum : DWORD {
    HWERR_ALLOCATE_MEMORY = 0xC1000001,
    HWERR_INVALID_HANDLE = 0xC1000002,
    HWERR_DDRAW_CREATE_FAILED = 0xC1000003,
    HWERR_DDRAW_CAPS_FAULT = 0xC1000004,
    HWERR_SET_COOPERATIVELEVEL_FAILED = 0xC1000005,
    HWERR_PRIMARY_SURFACE_CREATE_FAILED = 0xC1000006,
    HWERR_OVERLAY_CREATE_FAILED = 0xC1000007,
    HWERR_GET_OVERLAY_ADDRESS_FAILED = 0xC1000008,
    HWERR_OVERLAY_UPDATE_FAILED = 0xC1000009,
    HWERR_SURFACE_NULL = 0xC100000A,
    HWERR_FILEHEADER_UNKNOWN = 0xC100000B,
    HWERR_CREATE_FILE_FAILED = 0xC100000C,
    HWERR_FILE_SIZE_ZERO = 0xC100000D,
    HWERR_CREATE_OBJ_FAILED = 0xC100000F,
    HWERR_CHANNELMAGIC_MISMATCH = 0xC1000010,
    HWERR_PARA_OVER = 0xC1000011,
    HWERR_ORDER = 0xC1000012,
    HWERR_COMMAND = 0xC1000013,
    HWERR_UNSUPPORTED = 0xC1000014,
    HWERR_DSPOPEN = 0xC1000015,
    HWERR_DSPLOAD = 0xC1000016,
    HWERR_ALLOCATE_DSPMEMORY = 0xC1000017,
    HWERR_DSPCHECHER = 0xC1000018,
    HWERR_IMGFILE_UNKNOWN = 0xC1000019,
    HWERR_INVALID_FILE = 0xC100001A,
};

// One region of a display channel: pixels of the 704-wide output picture, a Windows colour value
// (shown while the region has no picture) and a parameter (0).
typedef struct {
    UINT left;
    UINT top;
    UINT width;
    UINT height;
    COLORREF color;
    UINT param;
} REGION_PARAM;

// Where a decode channel is shown on the PC.
typedef struct {
    LONG bToScreen;
    LONG bToVideoOut;
    LONG nLeft;
    LONG nTop;
    LONG nWidth;
    LONG nHeight;
    LONG nReserved;
} DISPLAY_PARA;

// A board's detail; callers read only the type.
typedef struct {
    DWORD type;
    BYTE sn[16];
    DWORD firmwareVersion;
    DWORD bootVersion;
    DWORD dspCount;
    DWORD reserved[8];
} DS_BOARD_DETAIL;

// A decode channel's drawing callback. The simulated card keeps the registration but has no PC
// overlay to draw on, so it never calls it.
typedef void (*DRAWFUN)(LONG index, HDC dc, LONG width, LONG height, LONG user);

// Card and counts.
int GetBoardCount();
int GetBoardDetail(UINT board, DS_BOARD_DETAIL* detail);
int GetDisplayChannelCount();
int GetDecodeChannelCount();
int GetEncodeChannelCount();
// The type of capture channel `index` (0-based); HWERR_PARA_OVER past the card's capture channels.
int GetEncodeChannelType(UINT index, DWORD* type);
int HW_InitDecDevice(LONG* count);
int HW_ReleaseDecDevice();

// Decode channels.
int HW_ChannelOpen(LONG index, HANDLE* channel);
int HW_ChannelClose(HANDLE channel);
int HW_OpenStream(HANDLE channel, const BYTE* header, DWORD length);
int HW_Play(HANDLE channel);
int HW_Stop(HANDLE channel);
int HW_CloseStream(HANDLE channel);
// The number of bytes taken (possibly fewer than offered), or a negative error code.
int HW_InputData(HANDLE channel, const BYTE* data, DWORD length);
int HW_Pause(HANDLE channel, ULONG pause);
int HW_SetSpeed(HANDLE channel, LONG speed);
int HW_GetSpeed(HANDLE channel, LONG* speed);
int HW_SetStreamOpenMode(HANDLE channel, ULONG mode);
int SetDecoderAudioOutput(UINT index, BOOL open, UINT outputChannel);
int HW_PlaySound(HANDLE channel);
int HW_StopSound(HANDLE channel);
int HW_InitDirectDraw(HWND window, COLORREF colorKey);
int HW_ReleaseDirectDraw();
int HW_SetDisplayPara(HANDLE channel, const DISPLAY_PARA* para);
int HW_GetPictureSize(HANDLE channel, ULONG* width, ULONG* height);
int HW_GetYV12Image(HANDLE channel, BYTE* buffer, ULONG size);
int HW_ConvertToBmpFile(const BYTE* image, ULONG size, ULONG width, ULONG height, const char* fileName,
                        ULONG reserved);
int HW_StartCapFile(HANDLE channel, const char* fileName);
int HW_StopCapFile(HANDLE channel);
int HW_RegisterDrawFun(ULONG index, DRAWFUN callback, LONG user);
int HW_StopRegisterDrawFun(ULONG index);
// Seconds since 1970 of the latest data the channel took.
int HW_GetCurrentAbsoluteTime(HANDLE channel, DWORD* time);

// TV outputs.
int SetDisplayRegion(UINT display, UINT count, const REGION_PARAM* regions, UINT reserved);
int ClearDisplayRegion(UINT display, ULONG regionMask);
int SetDecoderVideoExtOutput(UINT decoder, UINT port, BOOL open, UINT display, UINT region, UINT reserved);
int SetEncoderVideoExtOutput(UINT capture, UINT port, BOOL open, UINT display, UINT region, UINT reserved);

namespace vantsdk {

enum { MaxDisplays = 16, MaxDecoders = 16, MaxCaptures = 64, HeaderLength = 40 };

struct Inventory {
    std::vector<DWORD> boardTypes; // one entry per board
    int displays = 0;              // 0..16
    int decoders = 0;              // 0..16
    int captures = 0;              // capture channels, 0..64, numbered from 0
    DWORD captureType = 0;         // the type every capture channel reports
};

// The inventory of the environment: VANTSDK_CONFIG names a settings file of "key=value" lines
// (boards=7,20 displays=4 decoders=8 captures=0 capturetype=0); the variables VANTSDK_BOARDS,
// VANTSDK_DISPLAYS, VANTSDK_DECODERS, VANTSDK_CAPTURES and VANTSDK_CAPTURE_TYPE override single keys. Nothing
// set: an empty card. Counts are clamped to their ranges; without a board list there is one board of type 7
// when the card has any channel.
Inventory LoadInventory();
// Puts the card into its power-on state with this inventory: faults, regions, channels and the call
// log are cleared. The card takes the environment's inventory on first use otherwise.
void Configure(const Inventory& inventory);
Inventory CurrentInventory();

// Fault injection: the named call ("HW_OpenStream", "GetBoardDetail", "HW_InitDecDevice", ...)
// returns `code` from now on; code 0 removes the fault. ClearFaults removes all.
void SetFault(const std::string& call, DWORD code);
void ClearFaults();
// HW_InputData takes at most this many bytes per call (0: all).
void SetInputChunk(DWORD bytes);

// Introspection.
struct RegionSource {
    enum Kind { None, Decoder, Encoder };
    Kind kind = None;
    int channel = -1;
};
struct RegionInfo {
    REGION_PARAM rect{};
    RegionSource source;
};
std::vector<RegionInfo> DisplayRegions(int display);
struct DecoderInfo {
    bool channelOpen = false;
    bool streamOpen = false;
    bool playing = false;
    bool paused = false;
    std::vector<BYTE> header;
    unsigned long long bytesTaken = 0;
    int framesDecoded = 0;
    int width = 0;
    int height = 0;
    LONG speed = 0;
    ULONG openMode = 0;
};
DecoderInfo Decoder(int index);
// Every card call in order, as "Name(arguments)=result".
std::vector<std::string> CallLog();
void ClearCallLog();

// The picture a display channel shows: 704 x 576 (or 704 x 480 when every region lies in the NTSC
// picture); black outside regions, each region its latest decoded picture, the capture channel's
// test picture, or its colour. An empty picture for a display the card does not have.
gui::Picture RenderDisplay(int display);
bool SaveDisplayPng(int display, const char* path);
// Writes every display's picture into the folder as "tv-out<N>.png" (N counted from 1), each file
// replaced whole, every `periodMs` from now on, so that a person or a test can watch the TV monitors
// of a running program. The card starts it on first use when VANTSDK_SNAPSHOTS names a folder.
// False when a writer runs already or the folder is empty.
bool StartSnapshots(const char* folder, DWORD periodMs = 500);
// The "TV monitor" window of a display channel on the virtual desktop (created on first call, a
// top-level window of the calling thread); it repaints itself from RenderDisplay.
HWND MonitorWindow(int display, int x, int y);

} // namespace vantsdk
