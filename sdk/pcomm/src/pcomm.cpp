// Serial ports over termios. Writes are bounded in time so that a caller can always stop a
// thread that is writing (the line may be blocked by flow control or a stuck device).
#include "pcomm/pcomm.h"
#include "line.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kMaxPort = 256;
constexpr int kWriteTimeoutMs = 1000;

std::mutex g_lock;
int g_fd[kMaxPort + 1];
std::atomic<const PcommBackend*> g_backend{nullptr};

struct FdInit {
    FdInit() {
        for (int& fd : g_fd) fd = -1;
    }
} g_fdInit;

std::string DevicePath(int port) {
    std::string name = "TAVO_COM" + std::to_string(port);
    if (const char* value = std::getenv(name.c_str()); value && *value) return value;
    return "/dev/ttyS" + std::to_string(port - 1);
}

int FdOf(int port) {
    if (port < 1 || port > kMaxPort) return -1;
    return g_fd[port];
}

int TermOpen(int port) {
    if (port < 1 || port > kMaxPort) return PCOMM_BADPORT;
    std::lock_guard lock(g_lock);
    if (g_fd[port] >= 0) return PCOMM_OK;
    int fd = ::open(DevicePath(port).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return PCOMM_OPENFAIL;
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~CRTSCTS;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        tcsetattr(fd, TCSANOW, &tio);
    }
    g_fd[port] = fd;
    return PCOMM_OK;
}

int TermClose(int port) {
    if (port < 1 || port > kMaxPort) return PCOMM_BADPORT;
    std::lock_guard lock(g_lock);
    if (g_fd[port] < 0) return PCOMM_BADPORT;
    ::close(g_fd[port]);
    g_fd[port] = -1;
    return PCOMM_OK;
}

int TermIoctl(int port, int baud, int mode) {
    std::lock_guard lock(g_lock);
    int fd = FdOf(port);
    if (fd < 0) return PCOMM_BADPORT;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return PCOMM_BADPORT;
    if (!pcomm::ApplyLine(baud, mode, tio)) return PCOMM_BADPARM; // the line keeps its previous setting
    return tcsetattr(fd, TCSANOW, &tio) == 0 ? PCOMM_OK : PCOMM_BADPARM;
}

int TermWrite(int port, const char* bytes, int length) {
    int fd;
    {
        std::lock_guard lock(g_lock);
        fd = FdOf(port);
    }
    if (fd < 0) return PCOMM_BADPORT;
    if (!bytes || length < 0) return PCOMM_BADPARM;
    int done = 0;
    int waited = 0;
    while (done < length) {
        ssize_t n = ::write(fd, bytes + done, size_t(length - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited >= kWriteTimeoutMs) break;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
        waited += 50;
    }
    return done;
}

const PcommBackend kTermBackend = {
    nullptr,
    [](void*, int port) { return TermOpen(port); },
    [](void*, int port) { return TermClose(port); },
    [](void*, int port, int baud, int mode) { return TermIoctl(port, baud, mode); },
    [](void*, int port, const char* bytes, int length) { return TermWrite(port, bytes, length); },
};

const PcommBackend& Backend() {
    const PcommBackend* b = g_backend.load();
    return b ? *b : kTermBackend;
}

} // namespace

namespace pcomm {

speed_t SpeedOf(int baud) {
    switch (baud) {
    case PCOMM_B50: return B50;
    case PCOMM_B75: return B75;
    case PCOMM_B110: return B110;
    case PCOMM_B134: return B134;
    case PCOMM_B150: return B150;
    case PCOMM_B300: return B300;
    case PCOMM_B600: return B600;
    case PCOMM_B1200: return B1200;
    case PCOMM_B1800: return B1800;
    case PCOMM_B2400: return B2400;
    case PCOMM_B4800: return B4800;
    case PCOMM_B9600: return B9600;
    case PCOMM_B19200: return B19200;
    case PCOMM_B38400: return B38400;
    case PCOMM_B57600: return B57600;
    case PCOMM_B115200: return B115200;
    default: return 0; // 7200 and rates that are not codes (76800) have no terminal speed
    }
}

bool ApplyLine(int baud, int mode, termios& tio) {
    speed_t speed = SpeedOf(baud);
    if (speed == 0) return false;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[mode & 0x03];
    if (mode & PCOMM_STOP_2) tio.c_cflag |= CSTOPB;
    switch (mode & 0x18) {
    case PCOMM_P_ODD: tio.c_cflag |= PARENB | PARODD; break;
    case PCOMM_P_EVEN: tio.c_cflag |= PARENB; break;
    default: break;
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

void pcomm_set_backend(const PcommBackend* backend) { g_backend.store(backend); }

} // extern "C"
