#include "win32/iphlpapi.h"
#include "win32/error.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

namespace {

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

std::string KindOf(const std::string& name, unsigned type) {
    const std::string dir = "/sys/class/net/" + name;
    if (type == 772) return "loopback"; // ARPHRD_LOOPBACK
    if (Exists(dir + "/bridge")) return "bridge";
    if (Exists(dir + "/device")) return "ethernet";
    // Virtual adapters: the driver named in the uevent file (veth, tun, dummy...).
    std::ifstream in(dir + "/uevent");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("DEVTYPE=", 0) == 0) return line.substr(8);
    const std::string link = dir + "/iflink", index = dir + "/ifindex";
    if (ReadLine(link) != ReadLine(index)) return "veth";
    return "virtual";
}

struct Adapter {
    IP_ADAPTER_INFO info{};
};

} // namespace

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, ULONG* size) {
    if (!size) return ERROR_INVALID_PARAMETER;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return ERROR_NO_DATA;
    std::vector<std::string> order;
    std::map<std::string, Adapter> adapters;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        std::string name = a->ifa_name;
        auto [it, inserted] = adapters.try_emplace(name);
        IP_ADAPTER_INFO& e = it->second.info;
        if (inserted) {
            order.push_back(name);
            std::snprintf(e.AdapterName, sizeof e.AdapterName, "%s", name.c_str());
            e.Index = if_nametoindex(name.c_str());
            e.ComboIndex = e.Index;
            unsigned type = unsigned(std::stoul("0" + ReadLine("/sys/class/net/" + name + "/type")));
            std::string kind = KindOf(name, type);
            std::snprintf(e.Description, sizeof e.Description, "%s", kind.c_str());
            e.Type = kind == "loopback" ? MIB_IF_TYPE_LOOPBACK : type == 1 ? MIB_IF_TYPE_ETHERNET : MIB_IF_TYPE_OTHER;
            unsigned mac[6];
            std::string address = ReadLine("/sys/class/net/" + name + "/address");
            if (std::sscanf(address.c_str(), "%x:%x:%x:%x:%x:%x", &mac[0], &mac[1], &mac[2], &mac[3], &mac[4],
                            &mac[5]) == 6) {
                e.AddressLength = 6;
                for (int i = 0; i < 6; ++i) e.Address[i] = BYTE(mac[i]);
            }
            std::strcpy(e.IpAddressList.IpAddress.String, "0.0.0.0");
            std::strcpy(e.IpAddressList.IpMask.String, "0.0.0.0");
            std::strcpy(e.GatewayList.IpAddress.String, "0.0.0.0");
        }
        // The first IPv4 address of the adapter.
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET &&
            std::strcmp(e.IpAddressList.IpAddress.String, "0.0.0.0") == 0) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, e.IpAddressList.IpAddress.String,
                      sizeof e.IpAddressList.IpAddress.String);
            if (a->ifa_netmask)
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr,
                          e.IpAddressList.IpMask.String, sizeof e.IpAddressList.IpMask.String);
        }
    }
    freeifaddrs(list);
    if (order.empty()) return ERROR_NO_DATA;
    const ULONG needed = ULONG(order.size() * sizeof(IP_ADAPTER_INFO));
    if (!info || *size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        info[i] = adapters[order[i]].info;
        info[i].CurrentIpAddress = &info[i].IpAddressList;
        info[i].Next = i + 1 < order.size() ? &info[i + 1] : nullptr;
    }
    return ERROR_SUCCESS;
}
