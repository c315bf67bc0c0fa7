// CAdapterInfo: what the PC looks like on the network: its Ethernet adapters as the registry lists
// them, its own IPv4 address and the MAC address behind an address. It changes nothing.
#pragma once

#include "platform/win32/win32.h"

#include <string>
#include <vector>

struct AdapterRecord {
    std::string NetCfgInstanceID;
    std::string DriverDesc;
    std::string IPAddress;
    std::string SubnetMask;
    std::string DefaultGateway;
    std::string NameServer;
};

// 52 bytes: addresses in network byte order.
struct LocalNetInfo {
    DWORD IPAddress;
    DWORD SubnetMask;
    DWORD DefaultGateway;
    DWORD NameServer;
    BYTE Reserved[28];
    BYTE MacAddress[6];
    BYTE Reserved2[2];
};
static_assert(sizeof(LocalNetInfo) == 52);
static_assert(offsetof(LocalNetInfo, MacAddress) == 44);

class CAdapterInfo {
public:
    CAdapterInfo() = default;
    virtual ~CAdapterInfo();
    CAdapterInfo(const CAdapterInfo&) = delete;
    CAdapterInfo& operator=(const CAdapterInfo&) = delete;

    // Lists the Ethernet adapters found in the registry (the previous list is dropped first);
    // 1 done, 0 when the adapter class key cannot be opened.
    int GetAdapterInfo();
    // Bytes 0..3: the first IPv4 address of the PC's host name; 0 when there is none.
    int GetLocalHostIP(LocalNetInfo* info);
    // The hardware address answering for `address` (network byte order) into 6 bytes; 1 or 0.
    int GetMacAddress(DWORD address, BYTE* mac);
    // The whole record; 0 when the adapters cannot be listed.
    int GetLocalNetInfo(LocalNetInfo* info);

    const std::vector<AdapterRecord*>& Adapters() const { return m_adapters; }

private:
    void Clear();
    std::vector<AdapterRecord*> m_adapters;
};
