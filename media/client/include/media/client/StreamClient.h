// The stream client library: plays a stream of the stream server over RTSP in a window through the
// player library and hands the stream header and the received stream bytes to the caller. Plain
// exported functions; every StreamClient_* export has a VYKS_* twin with the same arguments and result.
// Results are 0 or -1, with 1 for success of the opening and playing exports.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/win32/types.h"

#define STREAMCLIENT_API extern "C" __attribute__((visibility("default")))

#define STREAM_MAX_PLAYERS 100

// Message codes of StreamMsgCallBack.
#define STREAM_MSG_STARTTIME 1   // param1: the SETUP reply's time stamp, -1 without one
#define STREAM_MSG_CONNECT 2     // param1: 1 stream open, 0 failed
#define STREAM_MSG_DISCONNECT 14 // six keep-alives in a row got no 200 reply

// Data kinds of StreamDataCallBack.
#define STREAM_DATA_HEADER 0 // the stream header from the SETUP reply
#define STREAM_DATA_STREAM 1 // a block read from the media socket

typedef void(CALLBACK* StreamMsgCallBack)(LONG index, LONG code, LONG param1, LONG param2);
typedef void(CALLBACK* StreamDataCallBack)(LONG index, DWORD user, LONG kind, BYTE* data, LONG length);

// The caller's event object. The library calls only OnStartTime, OnConnect and OnDisconnect; the
// slots between them belong to the caller.
struct IStreamSink {
    virtual void OnStartTime(LONG startTime) = 0;
    virtual void OnConnect(LONG connected) = 0;
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    virtual void Reserved4() {}
    virtual void Reserved5() {}
    virtual void Reserved6() {}
    virtual void Reserved7() {}
    virtual void Reserved8() {}
    virtual void Reserved9() {}
    virtual void Reserved10() {}
    virtual void Reserved11() {}
    virtual void Reserved12() {}
    virtual void OnDisconnect() = 0;

protected:
    ~IStreamSink() = default;
};

// The area of a PTZ zoom-in (command 71), passed as its four parameters.
struct PtzZoomArea {
    LONG x1, y1, x2, y2;
};
static_assert(sizeof(PtzZoomArea) == 16);

#define STREAM_CLIENT_EXPORTS(X)                                                                             \
    X(LONG, CreatePlayer,                                                                                    \
      (IStreamSink * pSink, HWND window, StreamDataCallBack pDataFunc, StreamMsgCallBack pMsgFunc,           \
       BOOL bUseUdp),                                                                                        \
      (pSink, window, pDataFunc, pMsgFunc, bUseUdp))                                                         \
    X(LONG, OpenURL, (LONG index, const char* url, DWORD user), (index, url, user))                          \
    X(LONG, Play, (LONG index), (index))                                                                     \
    X(LONG, RandomPlay, (LONG index, DWORD startSecond), (index, startSecond))                               \
    X(LONG, Pause, (LONG index), (index))                                                                    \
    X(LONG, Resume, (LONG index), (index))                                                                   \
    X(LONG, Stop, (LONG index), (index))                                                                     \
    X(LONG, Destroy, (LONG index), (index))                                                                  \
    X(LONG, GetCurTime, (LONG index, DWORD * time), (index, time))                                           \
    X(LONG, ChangeRate, (LONG index, LONG scale), (index, scale))                                            \
    X(LONG, SetVolume, (LONG index, WORD volume), (index, volume))                                           \
    X(LONG, GetVideoParams, (LONG index, int* brightness, int* contrast, int* saturation, int* hue),         \
      (index, brightness, contrast, saturation, hue))                                                        \
    X(LONG, SetVideoParams, (LONG index, int brightness, int contrast, int saturation, int hue),             \
      (index, brightness, contrast, saturation, hue))                                                        \
    X(LONG, PTZControl, (LONG index, LONG command, LONG param1, LONG param2, LONG param3, LONG param4),      \
      (index, command, param1, param2, param3, param4))                                                      \
    X(LONG, ThrowBFrameNum, (LONG index, DWORD count), (index, count))                                       \
    X(LONG, OpenSound, (LONG index, DWORD flag), (index, flag))                                              \
    X(LONG, CloseSound, (LONG index), (index))                                                               \
    X(LONG, GrabPic, (LONG index, const char* path, SHORT format), (index, path, format))                    \
    X(LONG, ResetWndHandle, (LONG index, HWND window), (index, window))                                      \
    X(LONG, ResetDataCallBack, (LONG index, StreamDataCallBack pDataFunc), (index, pDataFunc))               \
    X(LONG, GetHeader, (LONG index, BYTE * buffer, LONG size), (index, buffer, size))                        \
    X(LONG, RefreshPlay, (LONG index), (index))                                                              \
    X(BOOL, PTZSelZoomIn, (LONG index, const PtzZoomArea* area), (index, area))

STREAMCLIENT_API LONG InitStreamClientLib();
STREAMCLIENT_API LONG FiniStreamClientLib();

#define STREAM_CLIENT_DECLARE(result, name, params, args)                                                    \
    STREAMCLIENT_API result StreamClient_##name params;                                                      \
    STREAMCLIENT_API result VYKS_##name params;
STREAM_CLIENT_EXPORTS(STREAM_CLIENT_DECLARE)
#undef STREAM_CLIENT_DECLARE
