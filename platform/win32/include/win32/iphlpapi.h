// The IP helper's adapter list: one entry per network adapter with its hardware address, type and
// IPv4 addresses.
#pragma once

#include "win32/types.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define MIB_IF_TYPE_OTHER 1
#define MIB_IF_TYPE_ETHERNET 6
#define MIB_IF_TYPE_LOOPBACK 24
#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232L
#endif

typedef struct IP_ADDRESS_STRING {
    char String[16];
} IP_ADDRESS_STRING, IP_MASK_STRING;

typedef struct IP_ADDR_STRING {
    struct IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
} IP_ADDR_STRING;

typedef struct IP_ADAPTER_INFO {
    struct IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    // The kind of adapter as the system names it: "ethernet", "loopback", "bridge", "veth", or
    // the driver of another virtual adapter.
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
} IP_ADAPTER_INFO, *PIP_ADAPTER_INFO;

// Fills the buffer with the adapter list. ERROR_BUFFER_OVERFLOW with the size needed in *size
// when the buffer is too small; ERROR_NO_DATA when there is no adapter.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, ULONG* size);
