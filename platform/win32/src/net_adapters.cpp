/*
 * Collects facts about the machine's network from the kernel and the resolver settings.
 * EthernetAdapters merges the link and IPv4 entries of getifaddrs into one record per interface,
 * then adds the driver name from sysfs and the gateway from the routing table. IPv4 addresses stay
 * in network byte order in memory throughout, so DottedText prints them without swapping. Nothing
 * is cached: a call reads the current state, and a source that cannot be read yields an empty
 * list, 0 or a plainer description.
 */
#include "net_adapters.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace win32::detail {

namespace {

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Uses lstat, so a symbolic link counts as existing even when its target cannot be reached.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Default gateways by interface from the kernel's routing table.
DWORD DefaultGateway(const std::string& name) {
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        fields >> iface >> destination >> gateway;
        // Destination 00000000 marks a default route; the interface's first such row wins and
        // metrics are not compared. A gateway of 0101A8C0 becomes the number 0x0101A8C0, whose
        // bytes on a little-endian machine are C0 A8 01 01, that is 192.168.1.1.
        if (iface == name && destination == "00000000") {
            // The table prints the address as the hexadecimal value of its memory word.
            return DWORD(std::strtoul(gateway.c_str(), nullptr, 16));
        }
    }
    return 0;
}

} // namespace

bool PathExists(const std::string& path) {
    return Exists(path);
}

std::vector<AdapterFacts> EthernetAdapters() {
    std::vector<AdapterFacts> adapters;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return adapters;
    }
    // Returns the interface's record, adding it when new. The reference lasts only until the next
    // call, since growing the vector may move the records.
    auto find = [&](const char* name) -> AdapterFacts& {
        for (auto& a : adapters) {
            if (a.name == name) {
                return a;
            }
        }
        adapters.emplace_back();
        adapters.back().name = name;
        return adapters.back();
    };
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // An interface may come without an address, so the pointer is tested before its family is
        // read.
        if (it->ifa_addr == nullptr || (it->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        if (it->ifa_addr->sa_family == AF_PACKET) {
            // The link's hardware type tells Ethernet adapters (sysfs may show another network
            // namespace than ours, so it is not asked).
            auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
            if (link->sll_hatype != 1 /* ARPHRD_ETHER */) {
                continue;
            }
            AdapterFacts& a = find(it->ifa_name);
            // A real index is above 0, so setting it here marks the record as Ethernet. Records
            // made only by the IPv4 branch, such as a tunnel's, keep 0 and are erased below.
            a.index = DWORD(link->sll_ifindex);
            std::memcpy(a.mac, link->sll_addr, std::min<size_t>(6, link->sll_halen));
        } else if (it->ifa_addr->sa_family == AF_INET) {
            AdapterFacts& a = find(it->ifa_name);
            const DWORD address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
            const DWORD mask =
                it->ifa_netmask ? reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr : 0;
            a.addresses.emplace_back(address, mask);
        }
    }
    ::freeifaddrs(list);
    // Only adapters with a link-layer entry are Ethernet adapters; those without an address are
    // listed too (with 0.0.0.0), as Windows lists them.
    std::erase_if(adapters, [](const AdapterFacts& a) { return a.index == 0; });
    for (auto& a : adapters) {
        if (a.index == 0) {
            a.index = ::if_nametoindex(a.name.c_str());
        }
        char driver[256] = {};
        const std::string link = "/sys/class/net/" + a.name + "/device/driver";
        // readlink adds no terminator, so the length comes from n. A target ending in
        // /drivers/e1000e gives "e1000e (eth0)".
        const ssize_t n = ::readlink(link.c_str(), driver, sizeof driver - 1);
        if (n > 0) {
            const std::string target(driver, size_t(n));
            a.description = target.substr(target.rfind('/') + 1) + " (" + a.name + ")";
        } else {
            a.description = a.name;
        }
        a.gateway = DefaultGateway(a.name);
    }
    std::sort(adapters.begin(), adapters.end(),
              [](const auto& x, const auto& y) { return x.index < y.index; });
    return adapters;
}

DWORD FirstNameServer() {
    std::ifstream in("/etc/resolv.conf");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word, address;
        fields >> word >> address;
        in_addr parsed{};
        // An IPv6 server fails the AF_INET parse, and the search goes on to the next line.
        if (word == "nameserver" && ::inet_pton(AF_INET, address.c_str(), &parsed) == 1) {
            return parsed.s_addr;
        }
    }
    return 0;
}

std::string DottedText(DWORD address) {
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

} // namespace win32::detail

namespace win32 {
bool IsPhysicalAdapter(LPCSTR adapterName) {
    // A slash would make the name reach outside its own entry in /sys/class/net.
    if (adapterName == nullptr || *adapterName == '\0' || std::strchr(adapterName, '/') != nullptr) {
        return false;
    }
    return detail::PathExists(std::string("/sys/class/net/") + adapterName + "/device");
}
} // namespace win32
