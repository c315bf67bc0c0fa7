/*
 * Gathers the machine's Ethernet adapters from the registry and builds one summary of the local
 * network settings. GetAdapterInfo refills m_adapters, whose heap records this object owns and
 * Clear frees. GetLocalNetInfo runs that scan first, then takes the address found through the host
 * name, and last asks ARP for the MAC of that address, so the address has to be in place before
 * the MAC step.
 */
#include "config/system/adapter_info.h"

#include "platform/win32/iphlpapi.h"
#include "platform/win32/winsock.h"

#include <cstring>
#include <new>

static const char kAdapterClassKey[] = "System\\CurrentControlSet\\Control\\Class\\"
                                       "{4d36e972-e325-11ce-bfc1-08002be10318}";
static const char kInterfacesKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";

// A string value, or the first string of a list value; false when missing.
static bool ReadText(HKEY key, const char* name, std::string* out) {
    char buffer[257] = {};
    DWORD size = 256;
    DWORD type = 0;
    // A value longer than 256 bytes makes the query fail, so it counts as missing and out keeps
    // what it held.
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return false;
    // Registry text may come back without a NUL; the 257th byte leaves room to end a value that
    // fills all 256.
    buffer[size < 256 ? size : 256] = 0;
    *out = buffer; // a list value stops at its first NUL
    return true;
}

CAdapterInfo::~CAdapterInfo() {
    Clear();
}

void CAdapterInfo::Clear() {
    for (AdapterRecord* a : m_adapters)
        delete a;
    m_adapters.clear();
}

int CAdapterInfo::GetAdapterInfo() {
    // Frees the records of an earlier scan, so a pointer kept from the list is dead after this
    // call.
    Clear();
    HKEY classKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAdapterClassKey, 0, KEY_READ, &classKey) != ERROR_SUCCESS)
        return 0;
    int result = 1;
    for (DWORD index = 0;; ++index) {
        char name[257] = {};
        DWORD nameSize = 256;
        if (RegEnumKeyEx(classKey, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY adapterKey = nullptr;
        if (RegOpenKeyEx(classKey, name, 0, KEY_READ, &adapterKey) != ERROR_SUCCESS)
            continue;
        HKEY ndiKey = nullptr;
        std::string lowerRange;
        if (RegOpenKeyEx(adapterKey, "Ndi\\Interfaces", 0, KEY_READ, &ndiKey) == ERROR_SUCCESS) {
            ReadText(ndiKey, "LowerRange", &lowerRange);
            RegCloseKey(ndiKey);
        }
        std::string description;
        // Without a LowerRange value the string stays empty and the adapter is passed over, as is
        // one without a description.
        if (lowerRange == "ethernet" && ReadText(adapterKey, "DriverDesc", &description)) {
            AdapterRecord* record = new (std::nothrow) AdapterRecord;
            if (!record) {
                RegCloseKey(adapterKey);
                // Out of memory ends the scan with 0, but the records gathered so far stay in the
                // list.
                result = 0;
                break;
            }
            record->DriverDesc = description;
            // An adapter without an instance id or a TCP/IP key is still listed, just without
            // address texts read for it.
            if (ReadText(adapterKey, "NetCfgInstanceID", &record->NetCfgInstanceID)) {
                HKEY tcpKey = nullptr;
                const std::string path = kInterfacesKey + record->NetCfgInstanceID;
                if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &tcpKey) == ERROR_SUCCESS) {
                    ReadText(tcpKey, "IPAddress", &record->IPAddress);
                    ReadText(tcpKey, "SubnetMask", &record->SubnetMask);
                    ReadText(tcpKey, "DefaultGateway", &record->DefaultGateway);
                    ReadText(tcpKey, "NameServer", &record->NameServer);
                    RegCloseKey(tcpKey);
                }
            }
            m_adapters.push_back(record);
        }
        RegCloseKey(adapterKey);
    }
    RegCloseKey(classKey);
    return result;
}

int CAdapterInfo::GetLocalHostIP(LocalNetInfo* info) {
    if (!info)
        return 0;
    char host[101] = {};
    if (gethostname(host, 100) != 0)
        return 0;
    hostent* entry = gethostbyname(host);
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0] || entry->h_length != 4)
        return 0;
    std::memcpy(&info->IPAddress, entry->h_addr_list[0], 4);
    return 1;
}

int CAdapterInfo::GetMacAddress(DWORD address, BYTE* mac) {
    if (!mac)
        return 0;
    BYTE buffer[100] = {};
    ULONG length = sizeof buffer;
    // The machine's own address is both target and source, so the reply is the local MAC. The
    // address is in network byte order.
    if (SendARP(address, address, buffer, &length) != NO_ERROR)
        return 0;
    std::memcpy(mac, buffer, 6);
    return 1;
}

// Dotted text to a value in network byte order; 0 for empty or malformed text.
static DWORD DottedToNet(const std::string& text) {
    if (text.empty())
        return 0;
    const ULONG value = inet_addr(text.c_str());
    return value == INADDR_NONE ? 0 : value;
}

int CAdapterInfo::GetLocalNetInfo(LocalNetInfo* info) {
    if (!info)
        return 0;
    std::memset(info, 0, sizeof *info);
    if (!GetAdapterInfo())
        return 0;
    // A failed lookup leaves IPAddress at the 0 set above; the MAC step is then skipped and the
    // call still returns 1.
    GetLocalHostIP(info);
    if (!m_adapters.empty()) {
        const AdapterRecord& first = *m_adapters.front();
        info->SubnetMask = DottedToNet(first.SubnetMask);
        info->DefaultGateway = DottedToNet(first.DefaultGateway);
        info->NameServer = DottedToNet(first.NameServer);
    }
    std::memset(info->MacAddress, 0, sizeof info->MacAddress + sizeof info->Reserved2);
    if (info->IPAddress)
        GetMacAddress(info->IPAddress, info->MacAddress);
    return 1;
}
