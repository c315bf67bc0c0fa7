// Serial PTZ control of analogue cameras: 64 channels on one serial port, 88 decoder protocols.
#pragma once

#include "platform/win32/win32.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PTZ_CHANNELS 64
#define PTZ_PROTOCOLS 88

typedef struct PTZChanParam {
    LONG enabled;
    LONG channel;
    LONG address;
    LONG protocol;
    LONG baudIndex;
    LONG parityIndex;
    LONG dataBitsIndex;
    LONG stopBitsIndex;
    LONG flowIndex;
} PTZChanParam;

typedef struct PTZTypeEntry {
    LONG id;
    const char* name;
} PTZTypeEntry;

typedef struct DecoderParam {
    LONG baudIndex;
    LONG parityIndex;
    LONG dataBitsIndex;
    LONG stopBitsIndex;
    LONG flowIndex;
} DecoderParam;

int ModuleInitiate(void);
int ModuleRelease(void);
int OpenComPort(int port);
int CloseComPort(void);
int LoadPTZParam(const PTZChanParam* params, int count, int port);
int LoadSinglePTZParam(const PTZChanParam* param);
int GetPTZType(PTZTypeEntry* types);
int GetPTZCount(void);
int GetDecoderParam(int protocol, DecoderParam* out);
int SetDecoderParam(int protocol, int baudIndex, int parityIndex, int dataBitsIndex, int stopBitsIndex,
                    int flowIndex);
int PTZCommand(int channel, int command, int param1, int param2, int stop, int route, int point, int value,
               int reserved1, int reserved2, int reserved3, int reserved4);

// The time source of the library: tick count, pause, and a timed wait on an event. Null restores
// the system clock. Lets a test run the timing of ramps and repeat threads on a clock it drives.
typedef struct PanturoClock {
    void* context;
    DWORD (*tick)(void* context);
    void (*sleep)(void* context, DWORD milliseconds);
    DWORD (*wait)(void* context, HANDLE event, DWORD milliseconds);
} PanturoClock;

void Panturo_SetClock(const PanturoClock* clock);

#ifdef __cplusplus
}
#endif
