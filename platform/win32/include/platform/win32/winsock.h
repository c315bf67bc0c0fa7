// Winsock shapes over the Linux sockets: SOCKET values, the Windows structures and constants, WSA
// error codes through WSAGetLastError, and fd_set as Windows has it (a count and an array of up to
// FD_SETSIZE sockets).
//
// The C library declares its own fd_set, timeval and select through almost every standard header.
// This header lets system code keep the Windows fd_set under the same name (a macro naming the
// type below), takes timeval from the C library (system code only fills tv_sec and tv_usec), and
// declares the functions whose names the C library also uses in namespace win32::winsock,
// bringing them to the global namespace with using-declarations. Platform code that needs the
// Linux socket API in the same file defines WIN32_WINSOCK_IMPLEMENTATION first and gets the
// namespace only.
#pragma once

#include "platform/win32/types.h"

#include <cstdlib> // the C library's <sys/select.h>, so that it is read before the names below change

struct timeval;

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<SOCKET>(0)))
#define SOCKET_ERROR (-1)

#undef FD_SETSIZE
#define FD_SETSIZE 64

namespace win32::winsock {

union in_addr_parts {
    struct {
        UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
        USHORT s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;
};

struct in_addr {
    union {
        in_addr_parts S_un;
        ULONG s_addr; // network byte order
    };
};

struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    SHORT sin_family;
    USHORT sin_port; // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

struct hostent {
    char* h_name;
    char** h_aliases;
    SHORT h_addrtype;
    SHORT h_length;
    char** h_addr_list;
};

struct linger {
    USHORT l_onoff;
    USHORT l_linger;
};

struct fd_set {
    UINT fd_count;
    SOCKET fd_array[FD_SETSIZE];
};

static_assert(sizeof(in_addr) == 4 && sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16);
static_assert(offsetof(sockaddr_in, sin_port) == 2 && offsetof(sockaddr_in, sin_addr) == 4);

inline void FdClr(SOCKET s, fd_set* set) {
    for (UINT i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s) {
            set->fd_array[i] = set->fd_array[--set->fd_count];
            return;
        }
    }
}
inline void FdSet(SOCKET s, fd_set* set) {
    for (UINT i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s) {
            return;
        }
    }
    if (set->fd_count < FD_SETSIZE) {
        set->fd_array[set->fd_count++] = s;
    }
}
inline int FdIsSet(SOCKET s, const fd_set* set) {
    for (UINT i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s) {
            return 1;
        }
    }
    return 0;
}

inline USHORT htons(USHORT v) {
    return USHORT((v >> 8) | (v << 8));
}
inline USHORT ntohs(USHORT v) {
    return htons(v);
}
inline ULONG htonl(ULONG v) {
    return __builtin_bswap32(v);
}
inline ULONG ntohl(ULONG v) {
    return __builtin_bswap32(v);
}

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
// The accepted socket is non-blocking when the listening one is.
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
// A non-blocking connect that has not finished fails with WSAEWOULDBLOCK.
int connect(SOCKET s, const sockaddr* name, int nameLength);
int send(SOCKET s, const char* buffer, int length, int flags);
// A receive time-out (SO_RCVTIMEO) fails with WSAETIMEDOUT; a non-blocking socket with no data with
// WSAEWOULDBLOCK. 0: the peer closed the connection.
int recv(SOCKET s, char* buffer, int length, int flags);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int shutdown(SOCKET s, int how);
// SOL_SOCKET: SO_REUSEADDR, SO_KEEPALIVE, SO_BROADCAST, SO_LINGER, SO_DONTLINGER, SO_SNDBUF,
// SO_RCVBUF, SO_SNDTIMEO and SO_RCVTIMEO (DWORD milliseconds; read back as the kernel keeps them,
// rounded up to its clock tick), SO_ERROR (a WSA code), SO_TYPE;
// IPPROTO_TCP: TCP_NODELAY. Others fail with WSAENOPROTOOPT.
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
// Readable: data, a pending connection, or the connection closed or reset. Writable: a connect
// finished or data can be sent. Except: a connect failed or out-of-band data. `count` is unused;
// a null time-out waits without limit.
int select(int count, fd_set* read, fd_set* write, fd_set* except, const ::timeval* timeout);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
int getpeername(SOCKET s, sockaddr* name, int* nameLength);
int gethostname(char* name, int nameLength);
// IPv4 addresses of a host name, in storage of the calling thread valid until its next call.
hostent* gethostbyname(const char* name);
ULONG inet_addr(const char* text); // INADDR_NONE when the text is no IPv4 address
char* inet_ntoa(in_addr address);  // storage of the calling thread

} // namespace win32::winsock

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

int WSAStartup(WORD version, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

// WSAPoll: no limit on the number of sockets. A negative fd is skipped (revents 0); a socket that
// is not open gets POLLNVAL. `timeout` in milliseconds, negative waits without limit. Returns the
// number of entries with events, 0 on time-out, SOCKET_ERROR on failure.
typedef struct pollfd_win {
    SOCKET fd;
    SHORT events;
    SHORT revents;
} WSAPOLLFD, *PWSAPOLLFD, *LPWSAPOLLFD;
int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout);
int closesocket(SOCKET s);
// FIONBIO (non-zero: non-blocking), FIONREAD (bytes waiting). Windows' u_long has 32 bits: the
// FIONBIO value is read from the low 32 bits of an unsigned long (callers cast 32-bit variables).
int ioctlsocket(SOCKET s, LONG command, unsigned long* argument);
int ioctlsocket(SOCKET s, LONG command, ULONG* argument);

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// Windows values of the socket constants.
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define INADDR_ANY 0x00000000u
#define INADDR_LOOPBACK 0x7f000001u
#define INADDR_BROADCAST 0xffffffffu
#define INADDR_NONE 0xffffffffu
#define SOMAXCONN 0x7fffffff
#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02
#define SOL_SOCKET 0xffff
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_DONTLINGER (static_cast<int>(~SO_LINGER))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001
#define FIONBIO (static_cast<LONG>(0x8004667Eu))
#define FIONREAD (static_cast<LONG>(0x4004667Fu))

// Windows values of the WSAPoll bits. Platform code that includes the Linux <poll.h> gets them as
// constants of namespace win32::winsock only.
namespace win32::winsock::poll_bits {
constexpr SHORT kRdNorm = 0x0100, kRdBand = 0x0200, kPri = 0x0400, kWrNorm = 0x0010, kWrBand = 0x0020,
                kErr = 0x0001, kHup = 0x0002, kNval = 0x0004;
} // namespace win32::winsock::poll_bits

#ifndef WIN32_WINSOCK_IMPLEMENTATION
#define POLLRDNORM 0x0100
#define POLLRDBAND 0x0200
#define POLLIN (POLLRDNORM | POLLRDBAND)
#define POLLPRI 0x0400
#define POLLWRNORM 0x0010
#define POLLOUT POLLWRNORM
#define POLLWRBAND 0x0020
#define POLLERR 0x0001
#define POLLHUP 0x0002
#define POLLNVAL 0x0004

using win32::winsock::hostent;
using win32::winsock::in_addr;
using win32::winsock::linger;
using win32::winsock::sockaddr;
using win32::winsock::sockaddr_in;

using win32::winsock::accept;
using win32::winsock::bind;
using win32::winsock::connect;
using win32::winsock::gethostbyname;
using win32::winsock::gethostname;
using win32::winsock::getpeername;
using win32::winsock::getsockname;
using win32::winsock::getsockopt;
using win32::winsock::htonl;
using win32::winsock::htons;
using win32::winsock::inet_addr;
using win32::winsock::inet_ntoa;
using win32::winsock::listen;
using win32::winsock::ntohl;
using win32::winsock::ntohs;
using win32::winsock::recv;
using win32::winsock::recvfrom;
using win32::winsock::select;
using win32::winsock::send;
using win32::winsock::sendto;
using win32::winsock::setsockopt;
using win32::winsock::shutdown;
using win32::winsock::socket;

#define fd_set win32::winsock::fd_set
#undef FD_ZERO
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#define FD_ZERO(set) ((set)->fd_count = 0)
#define FD_SET(s, set) win32::winsock::FdSet(static_cast<SOCKET>(s), set)
#define FD_CLR(s, set) win32::winsock::FdClr(static_cast<SOCKET>(s), set)
#define FD_ISSET(s, set) win32::winsock::FdIsSet(static_cast<SOCKET>(s), set)
#define h_addr h_addr_list[0]

typedef sockaddr SOCKADDR, *PSOCKADDR, *LPSOCKADDR;
typedef sockaddr_in SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;
typedef in_addr IN_ADDR, *PIN_ADDR, *LPIN_ADDR;
typedef hostent HOSTENT, *PHOSTENT, *LPHOSTENT;
typedef linger LINGER, *PLINGER, *LPLINGER;
typedef ::timeval TIMEVAL, *PTIMEVAL, *LPTIMEVAL;
#endif
