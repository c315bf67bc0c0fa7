/* IP server: devices and stations announce their current address on the registration port; the
 * library reports each accepted announcement to the new-connection callback. Registration is
 * unauthenticated: a serial stays with the address that registered it until its entry expires (or
 * the device registers from an address the station knows as its own), and
 * each address holds a bounded number of serials. Plain C exports. */
#ifndef IPSOLO_H
#define IPSOLO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IPSOLO_API __attribute__((visibility("default")))

/* Called on the library's reporting thread, one call at a time, for accepted registrations (only the
 * latest of a serial from one address while several wait): address text (the sender's
 * address, never the one the message names), serial (the registration's identity field), port
 * (low 16 bits). The other arguments are 0. Returns 0. */
typedef int (*IPSOLO_NewConnectionCallback)(uintptr_t reserved1, const char* address, uintptr_t reserved3,
                                            const char* serial, uintptr_t reserved5, uint32_t port);
/* Kept for the interface; not called by this implementation (the server answers queries from the
 * registrations it has accepted). */
typedef int (*IPSOLO_GetDeviceIPCallback)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                          uintptr_t, uintptr_t);

/* Asked on a connection thread (no lock of the library held) whether `address` (dotted text) is
 * the device's own for the station: where it has the device of `serial`, or where it last reached
 * the device before registrations moved it elsewhere; nonzero when it is. A registration from there
 * takes the serial back from another address that registered it, however recently that one renewed. */
typedef int (*IPSOLO_CurrentAddressCallback)(const char* serial, const char* address);

/* Called on the library's reporting thread, like the new-connection callback, for a registration the
 * server refused: from `address` (the sender's), of `serial`, naming `port`; `holder` is the address
 * that holds the serial, or empty when a bound of the table refused it. Returns 0. */
typedef int (*IPSOLO_RefusedRegistrationCallback)(const char* address, const char* serial, uint32_t port,
                                                  const char* holder);

IPSOLO_API int InitIpsoloLib(void);
IPSOLO_API int FiniIpsoloLib(void);
IPSOLO_API int SetNewConnectionCallBack(IPSOLO_NewConnectionCallback callback);
IPSOLO_API int SetGetDeviceIPCallBack(IPSOLO_GetDeviceIPCallback callback);
IPSOLO_API int SetCurrentAddressCallBack(IPSOLO_CurrentAddressCallback callback);
IPSOLO_API int SetRefusedRegistrationCallBack(IPSOLO_RefusedRegistrationCallback callback);
/* Binds the registration port and the query port on every local address (0 picks a free port).
 * Nonzero on success. */
IPSOLO_API int StartServer(uint16_t registrationPort, uint16_t queryPort);
/* Starts serving (connections before it are closed unanswered): several connections at once, each
 * message within a few seconds. Nonzero on success. */
IPSOLO_API int RunServer(void);
IPSOLO_API int StopServer(void);
/* The bound port: 0 registration, 1 query; 0 when not started. */
IPSOLO_API uint16_t GetServerPort(int which);

/* Asks the IP server at `server` (dotted address), query port `port`, where the station or device
 * that registered under `name` and/or `serial` (an empty or null one matches any; one must be given)
 * is: its address text into `address` (at least 16 bytes) and its port. 1 found, 0 not registered,
 * -1 no answer or bad arguments. */
IPSOLO_API int QueryDeviceAddress(const char* server, uint16_t port, const char* name, const char* serial,
                                  char* address, uint32_t size, uint16_t* devicePort);

#ifdef __cplusplus
}
#endif

#endif
