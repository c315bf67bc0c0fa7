// The serial alarm box library. Boxes hang on one serial line (port "COMn" of the kernel stand-in)
// at their addresses. The library sends text lines to switch relay outputs and receives the boxes'
// input reports; an input in its alarm state is handed to the input callback on the library's reader
// thread. The line protocol, one line each, ending in "\r\n", numbers in decimal:
//   box to library:  "IN <address> <input> <level>"    level 1 closed contact, 0 open
//   library to box:  "OUT <address> <output> <level>"  level 1 energise the relay, 0 release it
// Inputs and outputs are numbered from 0. An input in mode 0 (normally open) is in alarm at level 1,
// in mode 1 (normally closed) at level 0; an output in mode 1 is driven with the inverted level.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>

#pragma pack(push, 4)
// One box as the library takes it.
typedef struct tagAlarmBoxInfo {
    LONG boxId;          // identifier handed to the input callback
    LONG boxType;        // index in the library's type list
    LONG address;        // address on the serial line, 0..255
    LONG inputCount;     // up to 32
    LONG outputCount;    // up to 32
    LONG mode;           // 0
    LONG inUse;          // 1
    BYTE relayMode[32];  // per output: 0 normally open, 1 normally closed
    BYTE sensorMode[32]; // per input: 0 normally open, 1 normally closed
    LONG baudIndex; // 50, 75, 110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 76800, 115200
    LONG dataBitsIndex; // 5, 6, 7, 8
    LONG stopBitsIndex; // 1, 2
    LONG parityIndex;   // none, odd, even
    LONG flowIndex;     // none, software, hardware
} AlarmBoxInfo;
#pragma pack(pop)
static_assert(sizeof(AlarmBoxInfo) == 112);
static_assert(offsetof(AlarmBoxInfo, inUse) == 24);
static_assert(offsetof(AlarmBoxInfo, relayMode) == 28);
static_assert(offsetof(AlarmBoxInfo, sensorMode) == 60);
static_assert(offsetof(AlarmBoxInfo, baudIndex) == 92);
static_assert(offsetof(AlarmBoxInfo, flowIndex) == 108);

// One box type as the library lists it: its number and its name (the name belongs to the library).
typedef struct tagAlarmerType {
    LONG typeId;
    const char* name;
} AlarmerType;

// Called with the input number and the box identifier.
typedef void(CALLBACK* ALARMER_INPUT_CALLBACK)(int input, DWORD boxId);

// Keeps the callback; 0.
int Alarmer_ModuleInitiate(ALARMER_INPUT_CALLBACK callback);
// Unloads every box and forgets the callback; 0.
int Alarmer_ModuleRelease();
// Replaces the loaded boxes with `count` records on port COM<comPort> (all boxes share the first
// record's line settings). A count of 0 only unloads. 0 on success; -1 for bad records, a line
// setting the port refuses or a port that cannot be opened (nothing is loaded then).
int Alarmer_LoadParam(const AlarmBoxInfo* boxes, int count, int comPort);
// Switches output `output` of the box with identifier `boxId` on (non-zero) or off. 0 when the
// command was sent; -1 for an unknown box or output, or a failed write.
int Alarmer_SetRelayStatus(DWORD boxId, int output, int on);

// The number of box types the library drives.
int Alarmer_GetAlarmerCount();
// Fills `types` (room for Alarmer_GetAlarmerCount entries) in the library's order; the count filled.
int Alarmer_GetAlarmerType(AlarmerType* types);
// Fills `info` with the defaults of box type `type` (its numbers of inputs and outputs and its line
// settings), identifier `boxId`, address 0. 0, or -1 for an unknown type or a null record.
int Alarmer_GetAlarmerParam(int boxId, int type, AlarmBoxInfo* info);
