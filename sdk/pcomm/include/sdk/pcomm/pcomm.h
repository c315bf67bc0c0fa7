// The serial port library: ports are counted from 1; every call answers 0 (or a byte count for
// writes) on success and a negative code on failure.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Line mode bits, ORed together: parity, data bits, stop bits.
#define PCOMM_P_NONE 0x00
#define PCOMM_P_ODD 0x08
#define PCOMM_P_EVEN 0x18
#define PCOMM_BIT_5 0x00
#define PCOMM_BIT_6 0x01
#define PCOMM_BIT_7 0x02
#define PCOMM_BIT_8 0x03
#define PCOMM_STOP_1 0x00
#define PCOMM_STOP_2 0x04

// Baud codes (a value that is not a code is taken as the rate itself where the line supports it).
#define PCOMM_B50 0
#define PCOMM_B75 1
#define PCOMM_B110 2
#define PCOMM_B134 3
#define PCOMM_B150 4
#define PCOMM_B300 5
#define PCOMM_B600 6
#define PCOMM_B1200 7
#define PCOMM_B1800 8
#define PCOMM_B2400 9
#define PCOMM_B4800 10
#define PCOMM_B7200 11
#define PCOMM_B9600 12
#define PCOMM_B19200 13
#define PCOMM_B38400 14
#define PCOMM_B57600 15
#define PCOMM_B115200 16

// Results.
#define PCOMM_OK 0
#define PCOMM_BADPORT (-1)
#define PCOMM_OPENFAIL (-2)
#define PCOMM_BADPARM (-3)
#define PCOMM_WRITEFAIL (-4)

int pcomm_open(int port);
int pcomm_close(int port);
int pcomm_ioctl(int port, int baud, int mode);
// Writes the bytes, waiting at most the write time-out (1 s) for the line to take them; answers
// the number of bytes written.
int pcomm_write(int port, const char* bytes, int length);

// A replacement for the four operations (tests, other line back ends). Null restores the
// terminal back end, which maps port n to the device named by the environment variable
// TAVO_COM<n>, or /dev/ttyS<n-1> when it is not set.
typedef struct PcommBackend {
    void* context;
    int (*open)(void* context, int port);
    int (*close)(void* context, int port);
    int (*ioctl)(void* context, int port, int baud, int mode);
    int (*write)(void* context, int port, const char* bytes, int length);
} PcommBackend;

void pcomm_set_backend(const PcommBackend* backend);

#ifdef __cplusplus
}
#endif
