/* Scoutra: finds the devices on the local network by the discovery frame format and gives a device
 * a new address by its MAC address.
 *
 * Transport: the 260-byte discovery frames (Ethernet header and payload, unchanged) travel as UDP
 * datagrams, so that the finder and the devices run without privileges and on the loopback network.
 * The finder broadcasts an inquiry (type 3) to the discovery port at start and then periodically;
 * each device answers with a type-4 frame that carries its MAC (sender hardware address), address,
 * mask, and in the identity block its name, port, type code, channel count, version and serial
 * (identity text). A change of address is authenticated by the device protocol's challenge: the
 * finder asks the device (addressed by MAC) for a challenge (type 8, answered by type 9 with 32
 * characters in the block) and sends the change (type 6: address at 30, mask at 34, HMAC-MD5 of the
 * password keyed with the challenge at 38, port at block offset 48), answered by type 7 with result 2
 * (taken) or 1 (refused).
 *
 * Settings (environment): TAVO_SCOUTRA_PORT the discovery port (default 8033), TAVO_SCOUTRA_BROADCAST
 * the broadcast address (default 255.255.255.255; 127.255.255.255 reaches the devices on the loopback
 * network), TAVO_SCOUTRA_INTERVAL_MS the time between inquiries (default 3000). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define SCOUTRA_API __attribute__((visibility("default")))

/* One report: 1 device name, 2 serial number, 3 MAC address ("aa-bb-cc-dd-ee-ff"), 4 address,
 * 5 subnet mask, 6 device type code, 7 service port, 8 channel count (as the device said it, not
 * bounded), 9 the identity's fourth number, 10 software version, 11 the identity's fourth text,
 * 12 the address the answer came from, 13 reserved (0). Texts are never null while the call lasts.
 * Runs on the library's thread; the same device is reported again at every inquiry. */
typedef void (*BRIX_FOUND_CALLBACK)(const char* name, const char* serial, const char* mac,
                                    const char* address, const char* mask, int type, int port, int channels,
                                    int number, const char* version, const char* text, const char* from,
                                    int reserved);

/* Starts finding: 1 started, 0 when discovery already runs, the callback is null or the socket cannot
 * be opened. */
SCOUTRA_API int BRIX_Start(BRIX_FOUND_CALLBACK callback);
/* Stops finding and waits for the library's thread: when it returns no callback runs or will run.
 * Called from inside the callback it only stops (the thread ends after the callback). */
SCOUTRA_API void BRIX_Stop(void);
/* Gives the device with this MAC address a new address, mask and port ("%d"), authenticated by its
 * administrator password. Non-zero when the device took the change; 0 when it refused, did not answer
 * within about 3 s, or an argument is not valid. Blocks the caller. */
SCOUTRA_API int BRIX_SendUpdateIp(const char* mac, const char* address, const char* mask,
                                  const char* password, const char* port);

#ifdef __cplusplus
}
#endif
