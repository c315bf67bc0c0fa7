// The PC's Ethernet adapters as Linux reports them, for the adapter registry keys, GetAdaptersInfo
// and SendARP.
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <utility>
#include <vector>

namespace win32::detail {

struct AdapterFacts {
    std::string name;        // interface name, also the adapter's instance id ("eth0")
    std::string description; // driver name, or the interface name for virtual adapters
    DWORD index = 0;         // interface index
    BYTE mac[6] = {};
    std::vector<std::pair<DWORD, DWORD>> addresses; // IPv4 address and mask, network byte order
    DWORD gateway = 0;                              // default gateway, network byte order; 0 none
};

// Ethernet adapters (not loopback), with or without an IPv4 address, by interface index.
std::vector<AdapterFacts> EthernetAdapters();

// The first IPv4 name server of the resolver settings, network byte order; 0 when none.
DWORD FirstNameServer();

// Dotted text of an address in network byte order.
std::string DottedText(DWORD address);

} // namespace win32::detail
