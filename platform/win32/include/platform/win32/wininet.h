// The WinINet connection state: whether the PC has a network connection, and of which kind.
#pragma once

#include "platform/win32/types.h"

#define INTERNET_CONNECTION_MODEM 0x01u
#define INTERNET_CONNECTION_LAN 0x02u
#define INTERNET_CONNECTION_PROXY 0x04u
#define INTERNET_CONNECTION_OFFLINE 0x20u
#define INTERNET_CONNECTION_CONFIGURED 0x40u

// TRUE with INTERNET_CONNECTION_LAN when an interface other than the loopback one is up, running
// and has an IPv4 address; otherwise FALSE with no flags (a configured but unplugged adapter is not
// a connection). `flags` may be null; `reserved` must be 0.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);
