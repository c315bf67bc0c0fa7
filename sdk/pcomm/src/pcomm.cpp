// The serial port library over the serial ports of the Windows stand-in ("\\.\COMn"). Writes are
// bounded in time so that a caller can always stop a thread that is writing (the line may be
// blocked by flow control or a stuck device).
#include "sdk/pcomm/pcomm.h"
#include "line.h"

#include "platform/win32/win32.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kMaxPort = 256;
constexpr DWORD kWriteTimeoutMs = 1000;

std::mutex g_lock;
// Guarded by g_lock and indexed by port number; slot 0 stays unused because ports count from 1.
HANDLE g_port[kMaxPort + 1];
// Holds the caller's pointer, not a copy, so the struct must outlive its use; null selects
// kLineBackend.
std::atomic<const PcommBackend*> g_backend{nullptr};

// INVALID_HANDLE_VALUE marks a closed port and is not zero, so without this pass the zero-filled
// table would make the ports look open already.
struct PortInit {
    PortInit() {
        for (HANDLE& h : g_port)
            h = INVALID_HANDLE_VALUE;
    }
} g_portInit;

// Takes no lock itself; callers hold g_lock around the lookup.
HANDLE PortOf(int port) {
    if (port < 1 || port > kMaxPort)
        return INVALID_HANDLE_VALUE;
    return g_port[port];
}

int LineOpen(int port) {
    if (port < 1 || port > kMaxPort)
        return PCOMM_BADPORT;
    std::lock_guard lock(g_lock);
    // Opening an open port succeeds without being counted, so a single close ends it however often
    // it was opened.
    if (g_port[port] != INVALID_HANDLE_VALUE)
        return PCOMM_OK;
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", port);
    HANDLE h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return PCOMM_OPENFAIL;
    // Raw bytes, no flow control; writes give up after the time-out.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(h, &dcb)) {
        dcb.fBinary = TRUE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        SetCommState(h, &dcb);
    }
    // MAXDWORD followed by two zeros makes reads return at once with what has arrived; the zero
    // write multiplier keeps the limit at 1000 ms whatever the length.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, kWriteTimeoutMs};
    SetCommTimeouts(h, &timeouts);
    g_port[port] = h;
    return PCOMM_OK;
}

int LineClose(int port) {
    if (port < 1 || port > kMaxPort)
        return PCOMM_BADPORT;
    std::lock_guard lock(g_lock);
    if (g_port[port] == INVALID_HANDLE_VALUE)
        return PCOMM_BADPORT;
    CloseHandle(g_port[port]);
    g_port[port] = INVALID_HANDLE_VALUE;
    return PCOMM_OK;
}

// Works on the settings read back from the port, so the raw-byte flags set in LineOpen survive a
// change of rate or mode.
int LineIoctl(int port, int baud, int mode) {
    std::lock_guard lock(g_lock);
    HANDLE h = PortOf(port);
    if (h == INVALID_HANDLE_VALUE)
        return PCOMM_BADPORT;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb))
        return PCOMM_BADPORT;
    if (!pcomm::ApplyLine(baud, mode, dcb))
        return PCOMM_BADPARM; // the line keeps its previous setting
    return SetCommState(h, &dcb) ? PCOMM_OK : PCOMM_BADPARM;
}

int LineWrite(int port, const char* bytes, int length) {
    HANDLE h;
    {
        // Only the lookup is locked: a write may wait a full second, and holding g_lock that long
        // would stall opening, closing and setting of other ports.
        std::lock_guard lock(g_lock);
        h = PortOf(port);
    }
    if (h == INVALID_HANDLE_VALUE)
        return PCOMM_BADPORT;
    if (!bytes || length < 0)
        return PCOMM_BADPARM;
    DWORD written = 0;
    (void)WriteFile(h, bytes, DWORD(length), &written,
                    nullptr); // the answer is the bytes written, 0 on failure
    return int(written);
}

const PcommBackend kLineBackend = {
    nullptr,
    [](void*, int port) { return LineOpen(port); },
    [](void*, int port) { return LineClose(port); },
    [](void*, int port, int baud, int mode) { return LineIoctl(port, baud, mode); },
    [](void*, int port, const char* bytes, int length) { return LineWrite(port, bytes, length); },
};

// Loads the pointer once, so a call takes its function and its context from the same backend even
// if another is set meanwhile.
const PcommBackend& Backend() {
    const PcommBackend* b = g_backend.load();
    return b ? *b : kLineBackend;
}

} // namespace

namespace pcomm {

// The code is an index into the table: 12 gives 9600, while 9600 itself lies past the end and
// gives 0, as does code 11.
DWORD RateOf(int baud) {
    static const DWORD rates[] = {50,   75,   110,          134,  150,   300,   600,   1200,  1800,
                                  2400, 4800, 0 /* 7200 */, 9600, 19200, 38400, 57600, 115200};
    if (baud < 0 || baud >= int(sizeof rates / sizeof rates[0])) {
        return 0; // rates that are not codes (76800) are not run
    }
    return rates[baud];
}

bool ApplyLine(int baud, int mode, DCB& dcb) {
    const DWORD rate = RateOf(baud);
    if (rate == 0)
        return false;
    dcb.BaudRate = rate;
    // For mode 0x1F, 5 + 3 gives 8 data bits, bit 0x04 two stop bits and 0x18 even parity; 0x10
    // alone falls to no parity.
    dcb.ByteSize = BYTE(5 + (mode & 0x03));
    dcb.StopBits = (mode & PCOMM_STOP_2) ? TWOSTOPBITS : ONESTOPBIT;
    switch (mode & 0x18) {
    case PCOMM_P_ODD:
        dcb.Parity = ODDPARITY;
        break;
    case PCOMM_P_EVEN:
        dcb.Parity = EVENPARITY;
        break;
    default:
        dcb.Parity = NOPARITY;
        break;
    }
    return true;
}

} // namespace pcomm

extern "C" {

int pcomm_open(int port) {
    const PcommBackend& b = Backend();
    return b.open(b.context, port);
}

int pcomm_close(int port) {
    const PcommBackend& b = Backend();
    return b.close(b.context, port);
}

int pcomm_ioctl(int port, int baud, int mode) {
    const PcommBackend& b = Backend();
    return b.ioctl(b.context, port, baud, mode);
}

int pcomm_write(int port, const char* bytes, int length) {
    const PcommBackend& b = Backend();
    return b.write(b.context, port, bytes, length);
}

// Swaps only the pointer: ports open in g_port stay open and are reached again once null is set.
void pcomm_set_backend(const PcommBackend* backend) {
    g_backend.store(backend);
}

} // extern "C"
