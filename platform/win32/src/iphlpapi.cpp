/*
 * Answers adapter queries and hardware address lookups from the host's own network state.
 * GetAdaptersInfo fills one caller-supplied block with linked records, and a call with too little
 * room yields the size to allocate. SendARP searches the local adapters, then the kernel's
 * neighbour table, and finally provokes a lookup and polls that table. The address it is given is
 * in network byte order.
 */
#include "platform/win32/iphlpapi.h"
#include "platform/win32/error.h"

#include "net_adapters.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Writes both values as text; snprintf cuts off what does not fit and still terminates the string.
void PutAddress(IP_ADDR_STRING& entry, DWORD address, DWORD mask) {
    std::snprintf(entry.IpAddress.String, sizeof entry.IpAddress.String, "%s",
                  win32::detail::DottedText(address).c_str());
    std::snprintf(entry.IpMask.String, sizeof entry.IpMask.String, "%s",
                  win32::detail::DottedText(mask).c_str());
}

// The complete entry of the kernel's neighbour table for the address.
bool NeighbourMac(DWORD address, BYTE mac[6]) {
    std::ifstream in("/proc/net/arp");
    std::string line;
    std::getline(in, line); // header
    const std::string wanted = win32::detail::DottedText(address);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string ip, type, flags, hw;
        fields >> ip >> type >> flags >> hw;
        unsigned b[6];
        // Bit 0x2 marks a resolved entry; unfinished ones can be listed too. All six hex pairs
        // must parse, so a malformed line is passed over.
        if (ip == wanted && (std::strtoul(flags.c_str(), nullptr, 16) & 0x2) != 0 &&
            std::sscanf(hw.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6) {
            for (int i = 0; i < 6; ++i) {
                mac[i] = BYTE(b[i]);
            }
            return true;
        }
    }
    return false;
}

} // namespace

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size) {
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto adapters = win32::detail::EthernetAdapters();
    if (adapters.empty()) {
        return ERROR_NO_DATA;
    }
    // The first address of an adapter lives inside its record, so only the others need extra room.
    // Two adapters with 3 and 2 addresses need 2 + 1 = 3 extra entries after the 2 records.
    size_t extra = 0;
    for (const auto& a : adapters) {
        extra += a.addresses.size() > 1 ? a.addresses.size() - 1 : 0;
    }
    const size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING);
    // A null or short buffer is left untouched and only the required size is reported; a buffer of
    // exactly that size is accepted.
    if (info == nullptr || *size < needed) {
        *size = ULONG(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    // Zeroing also ends each address chain, since Next is set below only where another entry
    // follows.
    std::memset(static_cast<void*>(info), 0, needed);
    // The extra entries start right after the last record, and this one cursor runs on across all
    // adapters.
    auto* more = reinterpret_cast<IP_ADDR_STRING*>(info + adapters.size());
    for (size_t i = 0; i < adapters.size(); ++i) {
        const auto& a = adapters[i];
        IP_ADAPTER_INFO& out = info[i];
        out.Next = i + 1 < adapters.size() ? &info[i + 1] : nullptr;
        out.ComboIndex = a.index;
        std::snprintf(out.AdapterName, sizeof out.AdapterName, "%s", a.name.c_str());
        std::snprintf(out.Description, sizeof out.Description, "%s", a.description.c_str());
        out.AddressLength = 6;
        std::memcpy(out.Address, a.mac, 6);
        out.Index = a.index;
        out.Type = MIB_IF_TYPE_ETHERNET;
        // Remains for an adapter without addresses; otherwise the first pass of the loop
        // overwrites it.
        PutAddress(out.IpAddressList, 0, 0);
        IP_ADDR_STRING* last = &out.IpAddressList;
        for (size_t k = 0; k < a.addresses.size(); ++k) {
            IP_ADDR_STRING* entry = k == 0 ? &out.IpAddressList : more++;
            PutAddress(*entry, a.addresses[k].first, a.addresses[k].second);
            if (k > 0) {
                last->Next = entry;
            }
            last = entry;
        }
        PutAddress(out.GatewayList, a.gateway, 0);
        std::snprintf(out.GatewayList.IpMask.String, sizeof out.GatewayList.IpMask.String, "%s",
                      "255.255.255.255");
        PutAddress(out.DhcpServer, 0, 0);
    }
    return ERROR_SUCCESS;
}

DWORD SendARP(IPAddr destination, IPAddr, PVOID macAddress, PULONG length) {
    if (macAddress == nullptr || length == nullptr || *length < 6) {
        return ERROR_INVALID_PARAMETER;
    }
    BYTE mac[6] = {};
    bool found = false;
    // The neighbour table lists other hosts, so the host's own addresses have to be matched here.
    for (const auto& a : win32::detail::EthernetAdapters()) {
        for (const auto& [address, mask] : a.addresses) {
            if (address == destination) {
                std::memcpy(mac, a.mac, 6);
                found = true;
            }
        }
    }
    // Loopback addresses have no hardware address and are never resolved: no need to wait.
    const bool loopback = (ntohl(destination) >> 24) == 127;
    if (!found && !loopback && !NeighbourMac(destination, mac)) {
        // A datagram to the discard port makes the kernel resolve the address.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(9);
            to.sin_addr.s_addr = destination;
            ::sendto(fd, "", 0, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ::close(fd);
        }
        // Up to 20 looks 50 ms apart, so an address that never resolves costs the caller about one
        // second.
        for (int i = 0; i < 20 && !found; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            found = NeighbourMac(destination, mac);
        }
    }
    if (!found) {
        return ERROR_BAD_NET_NAME;
    }
    std::memcpy(macAddress, mac, 6);
    *length = 6;
    return ERROR_SUCCESS;
}
