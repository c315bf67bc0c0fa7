/*
 * Reports the machine as connected when an IPv4 interface other than loopback is both up and
 * running; no traffic is sent to test it.
 */
#include "platform/win32/wininet.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

BOOL InternetGetConnectedState(LPDWORD flags, DWORD) {
    bool connected = false;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next) {
            const unsigned wanted = IFF_UP | IFF_RUNNING;
            connected = a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET &&
                        (a->ifa_flags & wanted) == wanted && (a->ifa_flags & IFF_LOOPBACK) == 0;
        }
        ::freeifaddrs(list);
    }
    // A failed getifaddrs leaves connected false, so it reads as offline.
    if (flags)
        *flags = connected ? INTERNET_CONNECTION_LAN : 0;
    return connected ? TRUE : FALSE;
}
