// IP helper shapes: the adapter list and the hardware address behind an IPv4 address.
#pragma once

#include "platform/win32/types.h"

#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232L
#endif
#ifndef ERROR_BAD_NET_NAME
#define ERROR_BAD_NET_NAME 67L
#endif

typedef ULONG* PULONG;
typedef ULONG IPAddr; // network byte order

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define MIB_IF_TYPE_OTHER 1
#define MIB_IF_TYPE_ETHERNET 6
#define MIB_IF_TYPE_LOOPBACK 24

typedef struct {
    char String[16];
} IP_ADDRESS_STRING, *PIP_ADDRESS_STRING, IP_MASK_STRING, *PIP_MASK_STRING;

typedef struct _IP_ADDR_STRING {
    struct _IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
} IP_ADDR_STRING, *PIP_ADDR_STRING;

typedef struct _IP_ADAPTER_INFO {
    struct _IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4]; // the Linux interface name ("eth0")
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    PIP_ADDR_STRING CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    INT64 LeaseObtained;
    INT64 LeaseExpires;
} IP_ADAPTER_INFO, *PIP_ADAPTER_INFO;

// The Ethernet adapters as a linked list in the caller's buffer (further addresses of an adapter
// are chained from IpAddressList). A buffer too small: ERROR_BUFFER_OVERFLOW with the size needed;
// no adapter: ERROR_NO_DATA.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size);
// The hardware address of `destination`: the PC's own adapter for its own addresses, else the
// kernel's neighbour table after a datagram has made the kernel ask (up to about a second).
// ERROR_BAD_NET_NAME when no host answers.
DWORD SendARP(IPAddr destination, IPAddr source, PVOID macAddress, PULONG length);

namespace win32 {
// True for an adapter backed by a device; false for loopback, bridges, veth, tun and other virtual
// adapters (callers that pick "the" Ethernet adapter skip those unless told otherwise).
bool IsPhysicalAdapter(LPCSTR adapterName);
} // namespace win32
