// Player library: numbered ports that decode recorded streams (stream mode: data handed in; file
// mode: a recorded file) and show them in a window, with speeds, single steps, seeking, sound,
// snapshots and decode/draw callbacks. Results are 1 for success and 0 for failure unless noted;
// Reelix_GetLastError tells why a call on a port failed.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/win32/types.h"

#define REELIX_API extern "C"

// Ports 0 .. REELIX_MAX_PORT - 1.
#define REELIX_MAX_PORT 512

#define REELIX_STREAM_HEADER_SIZE 40
#define REELIX_MIN_SOURCE_BUFFER 4096
#define REELIX_MAX_SOURCE_BUFFER (64 * 1024 * 1024)

// Error codes of Reelix_GetLastError.
#define REELIX_NOERROR 0
#define REELIX_PARA_OVER 1       // an argument is out of range or missing
#define REELIX_ORDER_ERROR 2     // the call does not fit the port's state
#define REELIX_DEC_VIDEO_ERROR 4 // no decoder for the stream's video
#define REELIX_ALLOC_MEMORY_ERROR 6
#define REELIX_OPEN_FILE_ERROR 7
#define REELIX_BUF_OVER 11      // the source buffer is full: try again later
#define REELIX_NOT_SUPPORT 12   // stream or header the library does not read
#define REELIX_NO_PICTURE 13    // no picture decoded yet
#define REELIX_BUF_TOO_SMALL 14 // the caller's buffer cannot hold the result
#define REELIX_WRITE_FILE_ERROR 15

// Reelix_SetStreamOpenMode
#define REELIX_STREAME_REALTIME 0
#define REELIX_STREAME_FILE 1

// Frame types of REELIX_FRAME_INFO::nType.
#define REELIX_T_AUDIO16 101 // 16-bit mono PCM
#define REELIX_T_AUDIO8 100
#define REELIX_T_UYVY 1
#define REELIX_T_YV12 3 // planar 4:2:0: Y (w x h), then V, then U (w/2 x h/2 each)

// Reelix_SetDecCBStream
#define REELIX_DECCB_VIDEO 1
#define REELIX_DECCB_AUDIO 2
#define REELIX_DECCB_BOTH 3

// Reelix_ResetBuffer kinds.
#define REELIX_BUF_VIDEO_SRC 1
#define REELIX_BUF_AUDIO_SRC 2
#define REELIX_BUF_VIDEO_RENDER 3
#define REELIX_BUF_AUDIO_RENDER 4

typedef struct {
    LONG nWidth;
    LONG nHeight;
    LONG nStamp; // milliseconds of the stream clock
    LONG nType;
    LONG nFrameRate;
    DWORD dwFrameNum;
} REELIX_FRAME_INFO;

typedef void(CALLBACK* REELIX_FILE_CB)(LONG port, void* user);
typedef void(CALLBACK* REELIX_DRAW_CB)(LONG port, HDC dc, void* user);
typedef void(CALLBACK* REELIX_DEC_CB)(LONG port, char* buffer, LONG size, REELIX_FRAME_INFO* info, void* user,
                                      LONG reserved);
typedef void(CALLBACK* REELIX_DISPLAY_CB)(LONG port, char* buffer, LONG size, LONG width, LONG height,
                                          LONG stamp, LONG type, LONG reserved);
typedef void(CALLBACK* REELIX_ENC_CHANGE_CB)(LONG port, void* user);

// Ports
REELIX_API BOOL Reelix_GetPort(LONG* port);
REELIX_API BOOL Reelix_FreePort(LONG port);
REELIX_API DWORD Reelix_GetLastError(LONG port);

// Settings made before opening.
REELIX_API BOOL Reelix_SetTimerType(LONG port, DWORD timerType, DWORD reserved);
REELIX_API BOOL Reelix_SetDisplayBuf(LONG port, DWORD frames);
REELIX_API BOOL Reelix_SetStreamOpenMode(LONG port, DWORD mode);

// Stream mode. The header is the stream's 40-byte header; bufferSize bounds the source buffer. A
// current header ("IMVY") whose system word is REELIX_SYSTEM_RTP announces H.264 in RTP packets, one
// datagram or one interleaved "$" frame per input block.
#define REELIX_SYSTEM_RTP 4
REELIX_API BOOL Reelix_OpenStream(LONG port, const BYTE* header, DWORD headerSize, DWORD bufferSize);
// Queues data; fails with REELIX_BUF_OVER while the source buffer cannot take it all.
REELIX_API BOOL Reelix_InputData(LONG port, const BYTE* data, DWORD size);
REELIX_API BOOL Reelix_CloseStream(LONG port);
REELIX_API DWORD Reelix_GetSourceBufferRemain(LONG port);
REELIX_API BOOL Reelix_ResetSourceBuffer(LONG port);
REELIX_API BOOL Reelix_ResetBuffer(LONG port, DWORD kind);

// File mode: the file's index of pictures is built while opening; the ref callback tells that it is
// there, the end callback (on the player's thread) that the file has played to its end.
REELIX_API BOOL Reelix_OpenFile(LONG port, const char* fileName);
REELIX_API BOOL Reelix_CloseFile(LONG port);
REELIX_API BOOL Reelix_SetFileRefCallBack(LONG port, REELIX_FILE_CB callback, void* user);
REELIX_API BOOL Reelix_SetFileEndCallback(LONG port, REELIX_FILE_CB callback, void* user);
REELIX_API BOOL Reelix_SetPlayPos(LONG port, float position);
REELIX_API float Reelix_GetPlayPos(LONG port);
REELIX_API DWORD Reelix_GetFileTime(LONG port); // seconds
REELIX_API DWORD Reelix_GetFileTotalFrames(LONG port);
REELIX_API DWORD Reelix_GetPlayedTimeEx(LONG port); // milliseconds from the file's first picture
REELIX_API BOOL Reelix_SetPlayedTimeEx(LONG port, DWORD milliseconds);
REELIX_API DWORD Reelix_GetCurrentFrameNum(LONG port);
REELIX_API BOOL Reelix_SetCurrentFrameNum(LONG port, DWORD frame);

// Playing. A null window decodes without showing.
REELIX_API BOOL Reelix_Play(LONG port, HWND window);
REELIX_API BOOL Reelix_Stop(LONG port);
REELIX_API BOOL Reelix_Pause(LONG port, DWORD pause);
REELIX_API BOOL Reelix_Fast(LONG port);
REELIX_API BOOL Reelix_Slow(LONG port);
REELIX_API BOOL Reelix_OneByOne(LONG port);
REELIX_API BOOL Reelix_OneByOneBack(LONG port);
REELIX_API BOOL Reelix_RefreshPlay(LONG port);
REELIX_API BOOL Reelix_ThrowBFrameNum(LONG port, DWORD number);
// The wall-clock time of the picture on screen, packed: (year-2000)<<26 | month<<22 | day<<17 |
// hour<<12 | minute<<6 | second; 0 before the first picture.
REELIX_API DWORD Reelix_GetSpecialData(LONG port);

// Pictures
REELIX_API BOOL Reelix_GetPictureSize(LONG port, LONG* width, LONG* height);
// 32-bit BMP (width x height x 4 + 54 bytes) or JPEG of the picture on screen into the caller's
// buffer; *written receives the length, or the length needed when the buffer is too small.
REELIX_API BOOL Reelix_GetBMP(LONG port, BYTE* buffer, DWORD size, DWORD* written);
REELIX_API BOOL Reelix_GetJPEG(LONG port, BYTE* buffer, DWORD size, DWORD* written);
// A decoded frame of the decode callback (REELIX_T_YV12) as a JPEG file.
REELIX_API BOOL Reelix_ConvertToJpegFile(const char* buffer, LONG size, LONG width, LONG height, LONG type,
                                         const char* fileName);
// The same frame as a 32-bit BMP file.
REELIX_API BOOL Reelix_ConvertToBmpFile(const char* buffer, LONG size, LONG width, LONG height, LONG type,
                                        const char* fileName);
// Picture values 0..128 each (64 is the reset setting): brightness, contrast, saturation, hue.
REELIX_API BOOL Reelix_SetColor(LONG port, DWORD region, LONG brightness, LONG contrast, LONG saturation,
                                LONG hue);
REELIX_API BOOL Reelix_GetColor(LONG port, DWORD region, LONG* brightness, LONG* contrast, LONG* saturation,
                                LONG* hue);

// Display
REELIX_API BOOL Reelix_SetDisplayRegion(LONG port, DWORD region, const RECT* source, HWND window,
                                        BOOL enable);
REELIX_API BOOL Reelix_SetDDrawDevice(LONG port, DWORD device);
// Display devices of the monitors, numbered from 1 (0 is the primary display): set up once before
// ports draw on them, released and set up again when monitors were added or rearranged.
REELIX_API BOOL Reelix_InitDDrawDevice();
REELIX_API void Reelix_ReleaseDDrawDevice();

// Callbacks. They run on the port's own thread; Reelix_Stop, Reelix_CloseStream, Reelix_CloseFile and
// Reelix_FreePort return only after the last one has returned, and a null callback is never called
// again once the call that set it has returned.
REELIX_API BOOL Reelix_SetEncChangeMsg(LONG port, HWND window, UINT message);
REELIX_API BOOL Reelix_SetEncTypeChangeCallBack(LONG port, REELIX_ENC_CHANGE_CB callback, void* user);
REELIX_API BOOL Reelix_SetDecCallBackEx(LONG port, REELIX_DEC_CB callback, void* user, LONG reserved);
REELIX_API BOOL Reelix_SetDecCallBackMend(LONG port, REELIX_DEC_CB callback, void* user);
REELIX_API BOOL Reelix_SetDecCBStream(LONG port, DWORD stream);
REELIX_API BOOL Reelix_SetDisplayCallBack(LONG port, REELIX_DISPLAY_CB callback);
REELIX_API BOOL Reelix_RegisterDrawFun(LONG port, REELIX_DRAW_CB callback, void* user);

// Sound: one port at a time plays its sound.
REELIX_API BOOL Reelix_PlaySound(LONG port);
REELIX_API BOOL Reelix_StopSound();
// Shared sound: the port plays its sound beside the others; stopping it leaves the others playing.
REELIX_API BOOL Reelix_PlaySoundShare(LONG port);
REELIX_API BOOL Reelix_StopSoundShare(LONG port);
REELIX_API BOOL Reelix_SetVolume(LONG port, WORD volume);
