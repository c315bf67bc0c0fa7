// The PC's own side of the device-discovery protocol on raw Ethernet frames.
#pragma once

#include "platform/win32/win32.h"

#include <cstddef>

// The identity the PC answers with; the four numbers are in host byte order here and go out in
// network byte order.
struct BrixIdentity {
    char stationName[48];
    DWORD port;
    DWORD number;
    DWORD channels;
    DWORD number2;
    char version[48];
    char identity[48];
    char fourth[48];
};
static_assert(sizeof(BrixIdentity) == 208);
static_assert(offsetof(BrixIdentity, port) == 48);
static_assert(offsetof(BrixIdentity, number2) == 60);
static_assert(offsetof(BrixIdentity, version) == 64);

// Applies network parameters (address, mask, 0, gateway, host byte order); 0 when applied.
typedef LONG (*BrixNetworkCallback)(DWORD address, DWORD mask, DWORD zero, DWORD gateway);
// Accepts a proposed shared text (16 bytes, NUL-padded); 0 when accepted.
typedef LONG (*BrixTextCallback)(const BYTE* proposed);

class CBrixControl {
public:
    CBrixControl();
    CBrixControl(const CBrixControl&);
    CBrixControl& operator=(const CBrixControl&);

    // 0 opened; -1 when no adapter could be opened.
    virtual int Open(const char* text, int length, const BrixIdentity* identity, BrixNetworkCallback network,
                     BrixTextCallback textChange) = 0;
    // 0 answered with result 2 or 3; -1 refused, not answered, or not opened.
    virtual int SendRequest() = 0;
    virtual int StartRecv() = 0;
    virtual int StopRecv() = 0;

protected:
    ~CBrixControl() = default;
};

extern "C" {
int InitBRIXModule(CBrixControl** control);
int ReleaseBRIXModule(CBrixControl* control);

// Settings of the caller: the shared text (TAVO_BRIX_SHARED_TEXT, default "quorl"), the identity
// text (TAVO_BRIX_IDENTITY, default "mqlrtokaz51736284"). The adapter the library opens is the
// setting TAVO_BRIX_ADAPTER (an adapter name); by default the last physical Ethernet adapter.
const char* BrixSharedTextSetting(void);
const char* BrixIdentityTextSetting(void);
}
