// What the engine hands stream data to, as the live view, the remote access server and the stream
// analyser provide it. Those subsystems fill these shapes; until they exist the engine runs with
// none attached.
#pragma once

#include "sdk/parsevo/parsevo.h"
#include "platform/win32/win32.h"

#include <atomic>

// What the stream fan-out feeds: a preview player of the live view (its CPreviewPlay), an editor's
// player or a tap. InputData runs on the engine's stream threads under the connection row's lock;
// Capture writes the picture on screen to a file (nonzero only when the whole file was written).
class IStreamSink {
public:
    virtual ~IStreamSink() = default;
    virtual BOOL InputData(const BYTE* data, DWORD length, DWORD type) = 0;
    virtual BOOL Capture(const char* file, BOOL bmp) = 0;
};

// One forwarding buffer of the remote access server.
class CNetBuffer {
public:
    virtual ~CNetBuffer() = default;
    virtual void InputData(const BYTE* data, DWORD length, DWORD type) = 0;
};

// The forwarding object of one camera: active while remote clients take its stream, with the
// latest header and a buffer per stream (0 main, 1 sub).
class CNetChannel {
public:
    std::atomic<LONG> m_active{0};
    BYTE m_head[2][64]{};
    LONG m_headLen[2]{};
    CNetBuffer* m_buffer[2]{};

    void SetStreamHead(int stream, const BYTE* header, LONG length);
    CNetBuffer* GetBuffer(int stream) { return stream == 0 || stream == 1 ? m_buffer[stream] : nullptr; }
};

// The forwarding manager: one CNetChannel per device slot.
class CNetBufferMag {
public:
    virtual ~CNetBufferMag() = default;
    virtual CNetChannel* GetChannel(int slot) = 0;
    virtual void Init(const LONG flags[64]) = 0;
    virtual void SetStreamType(int slot, int type) = 0;
    virtual void ClearChannel(int slot) = 0;
};
// The forwarding manager singleton; null until the remote access server registers one.
CNetBufferMag* GetNetBufferMag();
void SetNetBufferMag(CNetBufferMag* manager);

// The stream analyser that splits a main stream into packets for the recorders: Parsevo's calls by
// default; tests may put a double in their place.
struct StreamAnalyserApi {
    VYKANA_HANDLE (*CreateStreamEx)(DWORD bufferSize, const BYTE* header) = VYKANA_CreateStreamEx;
    BOOL (*InputData)(VYKANA_HANDLE stream, const BYTE* data, DWORD length) = VYKANA_InputData;
    int (*GetRemainData)(VYKANA_HANDLE stream, BYTE* buffer, DWORD* length) = VYKANA_GetRemainData; // 0: done
    int (*GetOnePacketEx)(VYKANA_HANDLE stream,
                          VYKANA_PACKET_INFO* packet) = VYKANA_GetOnePacketEx; // 0: a packet
    void (*Destroy)(VYKANA_HANDLE stream) = VYKANA_Destroy;
};
