/*
 * Runs the Win32 serial calls on Linux terminal devices. OpenSerialPort turns a COM name into a
 * device path, opens and locks it, and puts a SerialPort behind a handle, which the functions
 * taking a handle look up. Reads and writes meet in Submit, which moves bytes on the calling
 * thread through Transfer or queues them for a thread per direction, whose Run loop calls Transfer
 * and reports through Complete. The mutex lock_ guards settings and queues; a generation counter
 * and an eventfd let Abort stop a transfer waiting in poll. BuildCommDCB only parses text and
 * touches no port.
 */
#include "platform/win32/serial.h"
#include "platform/win32/file_internal.h"
#include "platform/win32/error.h"
#include "platform/win32/file_object.h"
#include "platform/win32/profile.h"
#include "platform/win32/sync.h"

#include "config_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace win32 {

namespace {

using Clock = std::chrono::steady_clock;

// Pairs a numeric Win32 rate with its termios code. One table serves both directions, so a rate
// added here can be set by SetState and reported by Configure.
struct BaudEntry {
    DWORD rate;
    speed_t code;
};
constexpr BaudEntry kBauds[] = {{50, B50},         {75, B75},         {110, B110},        {134, B134},
                                {150, B150},       {200, B200},       {300, B300},        {600, B600},
                                {1200, B1200},     {1800, B1800},     {2400, B2400},      {4800, B4800},
                                {9600, B9600},     {19200, B19200},   {38400, B38400},    {57600, B57600},
                                {115200, B115200}, {230400, B230400}, {460800, B460800},  {500000, B500000},
                                {576000, B576000}, {921600, B921600}, {1000000, B1000000}};

// Returns nothing for a rate outside the table, which SetState turns into ERROR_INVALID_PARAMETER
// instead of picking a nearby speed.
std::optional<speed_t> BaudCode(DWORD rate) {
    for (const auto& e : kBauds) {
        if (e.rate == rate) {
            return e.code;
        }
    }
    return std::nullopt;
}

DWORD BaudRate(speed_t code) {
    for (const auto& e : kBauds) {
        if (e.code == code) {
            return e.rate;
        }
    }
    // A device may be running at a speed the table lacks; Configure still needs some number for
    // the DCB, so 9600 is reported then.
    return 9600;
}

// Opening a port: a missing device is a missing port, a busy one is refused as on Windows.
DWORD ErrnoToWin32(int error) {
    switch (error) {
    case ENXIO:
    case ENODEV:
        return ERROR_FILE_NOT_FOUND;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so callers that treat EAGAIN as "nothing
    // to move yet" must test for it before coming here.
    case EBUSY:
    case EWOULDBLOCK:
        return ERROR_ACCESS_DENIED;
    default:
        return ErrnoToError(error);
    }
}

// "COM3" or "\\.\COM3" -> 3; 0 for anything else.
int PortNumber(LPCSTR name) {
    if (name == nullptr) {
        return 0;
    }
    std::string_view text(name);
    if (text.substr(0, 4) == "\\\\.\\") {
        text.remove_prefix(4);
    }
    // Four characters is the least that can hold "COM" and one digit, so a bare "COM" gives 0. The
    // letters match in either case.
    if (text.size() < 4 || !detail::EqualNoCase(text.substr(0, 3), "COM")) {
        return 0;
    }
    int port = 0;
    for (char c : text.substr(3)) {
        // The bound is tested before each multiplication, so the value can't pass 1000009 and int
        // never overflows, however many digits follow. "COM12" goes 0, 1, 12; "COM0" yields 0 and
        // so counts as no port.
        if (c < '0' || c > '9' || port > 100000) {
            return 0;
        }
        port = port * 10 + (c - '0');
    }
    return port;
}

// Owns the descriptor and both worker threads. Reading and writing have separate queues and
// threads, so a read waiting for data does not hold up a write.
class SerialPort : public FileObject {
public:
    // The two workers differ only in this flag, which makes Transfer and Submit choose between
    // reading and writing.
    SerialPort(int fd, bool overlapped) : fd_(fd), overlapped_(overlapped) { writer_.write = true; }
    ~SerialPort() override;

    BOOL Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) override;
    BOOL Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) override;
    BOOL Flush() override;
    BOOL Cancel() override;
    DWORD FileType() const override { return 2; } // FILE_TYPE_CHAR

    bool Configure(); // raw mode and the DCB from the device's current settings
    BOOL GetState(LPDCB dcb);
    BOOL SetState(const DCB& dcb);
    BOOL GetTimeouts(LPCOMMTIMEOUTS timeouts);
    BOOL SetTimeouts(const COMMTIMEOUTS& timeouts);
    BOOL Purge(DWORD flags);
    BOOL ClearError(LPDWORD errors, LPCOMSTAT status);
    BOOL Escape(DWORD function);

private:
    // A time-out is not a separate outcome: it is Done with fewer bytes than were asked for, as
    // Win32 reports it.
    enum class Outcome { Done, Cancelled, Failed };
    // One pending overlapped request. It keeps only the caller's buffer and OVERLAPPED pointers,
    // copying neither; done counts the bytes already moved before queueing, and generation is the
    // worker's counter at that time.
    struct Op {
        BYTE* buffer;
        DWORD size;
        DWORD done;
        LPOVERLAPPED overlapped;
        unsigned long long generation;
    };
    // One thread per direction runs the pending overlapped operations in order.
    struct Worker {
        bool write = false;
        std::thread thread;
        std::deque<Op> queue;
        std::condition_variable cv;
        // Stays -1 until the first operation has to be queued. Submit creates it together with the
        // thread, so a port whose transfers all finish at once never starts one.
        int wakeFd = -1;
        // Atomic because Transfer reads it without holding lock_, while Abort changes it under the
        // lock.
        std::atomic<unsigned long long> generation{0}; // bumped to cancel what was queued before
    };

    Outcome Transfer(bool write, BYTE* buffer, DWORD size, DWORD& done, Worker* worker,
                     unsigned long long generation, DWORD& error);
    BOOL Submit(Worker& worker, BYTE* buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped);
    void Run(Worker& worker);
    void Complete(LPOVERLAPPED overlapped, DWORD status, DWORD bytes);
    void Abort(Worker& worker); // lock_ held
    void ModemLines(int set, int clear);

    int fd_;
    bool overlapped_;
    std::mutex lock_; // settings, queues, closing_
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};
    bool closing_ = false;
    Worker reader_, writer_;
};

SerialPort::~SerialPort() {
    {
        // closing_ is set under lock_ so that a worker cannot test its wait condition just before
        // the change and then sleep through the notification below. Abort also pulls a worker out
        // of poll.
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
        Abort(reader_);
        Abort(writer_);
    }
    // The lock must be released by now, because Run takes it again before it can see closing_ and
    // return. Descriptors are closed only after the join, when no thread can still use them.
    for (Worker* w : {&reader_, &writer_}) {
        w->cv.notify_all();
        if (w->thread.joinable()) {
            w->thread.join();
        }
        if (w->wakeFd >= 0) {
            ::close(w->wakeFd);
        }
    }
    ::close(fd_);
}

// Runs once from OpenSerialPort before the object gets a handle, so it can write dcb_ without
// taking lock_.
bool SerialPort::Configure() {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        return false;
    }
    // Serial ports on Windows are raw byte channels: no line editing, echo, signals or translation.
    tio.c_iflag &= (IXON | IXOFF | INPCK);
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    // CLOCAL makes the driver ignore the carrier line, so a cable without it still works; CREAD
    // switches the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    // With both at zero a read returns immediately, possibly with 0 bytes. Transfer depends on
    // this: it treats 0 as "nothing yet" and does all the waiting in poll, where time-outs and
    // cancels can be seen.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        return false;
    }
    // From here the termios settings are translated into a DCB, so that GetState has an answer
    // before the first SetState. Speed, data bits, parity and stop bits are left as the device had
    // them.
    dcb_.DCBlength = sizeof(DCB);
    dcb_.BaudRate = BaudRate(::cfgetospeed(&tio));
    dcb_.fBinary = 1;
    dcb_.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
    dcb_.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
    dcb_.fRtsControl = (tio.c_cflag & CRTSCTS) ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb_.fDtrControl = DTR_CONTROL_ENABLE;
    dcb_.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    dcb_.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    dcb_.XonLim = 2048;
    dcb_.XoffLim = 512;
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        dcb_.ByteSize = 5;
        break;
    case CS6:
        dcb_.ByteSize = 6;
        break;
    case CS7:
        dcb_.ByteSize = 7;
        break;
    default:
        dcb_.ByteSize = 8;
        break;
    }
    if ((tio.c_cflag & PARENB) == 0) {
        dcb_.Parity = NOPARITY;
    } else if (tio.c_cflag & CMSPAR) {
        dcb_.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    } else {
        dcb_.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    }
    // CSTOPB stands for 1.5 stop bits with five data bits and for 2 otherwise, so ByteSize has to
    // be filled in before this line.
    dcb_.StopBits = (tio.c_cflag & CSTOPB) ? (dcb_.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS) : ONESTOPBIT;
    dcb_.XonChar = char(tio.c_cc[VSTART]);
    dcb_.XoffChar = char(tio.c_cc[VSTOP]);
    return true;
}

BOOL SerialPort::GetState(LPDCB dcb) {
    std::lock_guard<std::mutex> guard(lock_);
    *dcb = dcb_;
    return TRUE;
}

// Changes only the lines named in the two masks; a zero mask skips its ioctl.
void SerialPort::ModemLines(int set, int clear) {
    // Pseudo-terminals have no modem lines: their refusal is not an error of the caller.
    if (set != 0) {
        ::ioctl(fd_, TIOCMBIS, &set);
    }
    if (clear != 0) {
        ::ioctl(fd_, TIOCMBIC, &clear);
    }
}

BOOL SerialPort::SetState(const DCB& dcb) {
    const auto speed = BaudCode(dcb.BaudRate);
    // Five data bits go with 1 or 1.5 stop bits, six to eight with 1 or 2, because termios has a
    // single flag for "more than one". The range check on ByteSize also keeps the index into sizes
    // below within 0 to 3.
    if (!speed || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
        dcb.StopBits > TWOSTOPBITS || (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) ||
        (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(lock_);
    termios tio{};
    // Starting from the current settings preserves the flags that a DCB does not describe, such as
    // those Configure set for raw mode.
    if (::tcgetattr(fd_, &tio) != 0) {
        SetLastError(ErrnoToWin32(errno));
        return FALSE;
    }
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The old framing bits must be cleared first, since the lines below only add bits. For 7 data
    // bits, even parity and 1 stop bit the result is CS7 and PARENB.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= sizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
    case ODDPARITY:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        tio.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SPACEPARITY:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (dcb.StopBits != ONESTOPBIT) {
        tio.c_cflag |= CSTOPB;
    }
    // Linux has one flag for RTS/CTS in both directions, so asking for either half turns on both.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) {
        tio.c_cflag |= CRTSCTS;
    }
    tio.c_iflag &= ~(IXON | IXOFF | INPCK);
    tio.c_iflag |= (dcb.fOutX ? IXON : 0) | (dcb.fInX ? IXOFF : 0) | (dcb.fParity ? INPCK : 0);
    // Equal characters could not tell start from stop, which is why they count as not set.
    if (dcb.XonChar != dcb.XoffChar) { // a DCB that never set them keeps the line's characters
        tio.c_cc[VSTART] = cc_t(dcb.XonChar);
        tio.c_cc[VSTOP] = cc_t(dcb.XoffChar);
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        SetLastError(ErrnoToWin32(errno));
        return FALSE;
    }
    int set = 0, clear = 0;
    (dcb.fDtrControl == DTR_CONTROL_DISABLE ? clear : set) |= TIOCM_DTR;
    // Under handshaking the driver moves RTS by itself, so the line goes into neither mask. DTR is
    // raised for every mode except disable.
    if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) {
        (dcb.fRtsControl == RTS_CONTROL_DISABLE ? clear : set) |= TIOCM_RTS;
    }
    ModemLines(set, clear);
    // Stored only after the device has accepted the settings, so a failed call leaves GetState
    // reporting the previous ones. The two characters are read back from tio, as the caller's may
    // have been passed over above.
    dcb_ = dcb;
    dcb_.DCBlength = sizeof(DCB);
    dcb_.XonChar = char(tio.c_cc[VSTART]);
    dcb_.XoffChar = char(tio.c_cc[VSTOP]);
    return TRUE;
}

BOOL SerialPort::GetTimeouts(LPCOMMTIMEOUTS timeouts) {
    std::lock_guard<std::mutex> guard(lock_);
    *timeouts = timeouts_;
    return TRUE;
}

BOOL SerialPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    // Only the combination of all three at MAXDWORD is refused. With the constant below MAXDWORD,
    // the first two have a special meaning that Transfer handles.
    if (timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == MAXDWORD &&
        timeouts.ReadTotalTimeoutConstant == MAXDWORD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(lock_);
    timeouts_ = timeouts;
    return TRUE;
}

// Moves bytes until size is reached, a time-out ends the wait, the line fails or the worker's
// generation changes. The done argument is both input and output, so a partly finished write
// resumes where it stopped. Without a worker nothing can cancel it. lock_ must not be held on
// entry, because it is taken here.
SerialPort::Outcome SerialPort::Transfer(bool write, BYTE* buffer, DWORD size, DWORD& done, Worker* worker,
                                         unsigned long long generation, DWORD& error) {
    COMMTIMEOUTS t;
    bool stripNul;
    {
        // The settings are copied once, so a change made during a transfer applies from the next
        // one on.
        std::lock_guard<std::mutex> guard(lock_);
        t = timeouts_;
        stripNul = dcb_.fNull;
    }
    const auto start = Clock::now();
    std::optional<Clock::time_point> deadline;
    std::optional<std::chrono::milliseconds> interval;
    bool returnAtOnce = false;
    bool firstByteEnds = false;
    if (write) {
        // Computed in 64 bits because multiplier times size can exceed a DWORD. A multiplier of
        // 10, 100 bytes and a constant of 500 give 1500 ms; a total of 0 means no deadline.
        const unsigned long long total =
            (unsigned long long)t.WriteTotalTimeoutMultiplier * size + t.WriteTotalTimeoutConstant;
        if (total != 0) {
            deadline = start + std::chrono::milliseconds(total);
        }
    } else if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
               t.ReadTotalTimeoutConstant == 0) {
        // Interval MAXDWORD with both totals zero asks for whatever has already arrived, even if
        // that is nothing.
        returnAtOnce = true;
    } else if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD) {
        // This combination waits up to the constant for data, then returns with the first bytes
        // that arrive without trying to fill the buffer.
        firstByteEnds = true;
        deadline = start + std::chrono::milliseconds(t.ReadTotalTimeoutConstant);
    } else {
        const unsigned long long total =
            (unsigned long long)t.ReadTotalTimeoutMultiplier * size + t.ReadTotalTimeoutConstant;
        if (total != 0) {
            deadline = start + std::chrono::milliseconds(total);
        }
        if (t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD) {
            interval = std::chrono::milliseconds(t.ReadIntervalTimeout);
        }
    }
    auto lastByte = start;
    // Each pass tries the device before looking at the clock, so bytes already waiting are
    // delivered even when the deadline has passed.
    while (done < size) {
        if (worker != nullptr && worker->generation.load() != generation) {
            return Outcome::Cancelled;
        }
        const ssize_t n =
            write ? ::write(fd_, buffer + done, size - done) : ::read(fd_, buffer + done, size - done);
        if (n > 0) {
            DWORD got = DWORD(n);
            if (!write && stripNul) {
                BYTE* begin = buffer + done;
                // Zero bytes are squeezed out in place and the next read continues after the kept
                // ones. Reading 41 00 42 leaves 41 42 and got is 2; if only zeros came, got is 0
                // and the loop goes on.
                got = DWORD(std::remove(begin, begin + got, BYTE(0)) - begin);
            }
            done += got;
            lastByte = Clock::now();
            if (firstByteEnds && done > 0) {
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 passes both tests and falls through to the wait, just like EAGAIN.
        if (n < 0 && errno != EAGAIN) {
            error = errno == EIO ? ERROR_GEN_FAILURE : ErrnoToWin32(errno);
            return Outcome::Failed;
        }
        if (returnAtOnce) {
            break;
        }
        // Nothing to move now: wait for the line, the next time-out or a cancel.
        auto now = Clock::now();
        std::optional<Clock::time_point> until = deadline;
        // The interval is measured between bytes, so it plays no part until the first one has
        // arrived. After that the earlier of the two limits wins.
        if (interval && done > 0 && !write) {
            const auto intervalEnd = lastByte + *interval;
            until = until ? std::min(*until, intervalEnd) : intervalEnd;
        }
        // Running out of time leaves the loop as Done; the caller learns of it from the byte
        // count.
        if (until && now >= *until) {
            break;
        }
        // The second entry lets Abort interrupt the wait. It is left out of the poll count when
        // there is no worker.
        pollfd fds[2] = {{fd_, short(write ? POLLOUT : POLLIN), 0},
                         {worker ? worker->wakeFd : -1, POLLIN, 0}};
        // Rounded up because poll counts whole milliseconds: with 0.4 ms left, rounding down would
        // give 0 and spin until the deadline. -1 waits without limit.
        const int wait = until ? int(std::chrono::ceil<std::chrono::milliseconds>(*until - now).count()) : -1;
        const int ready = ::poll(fds, worker ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) {
            error = ErrnoToWin32(errno);
            return Outcome::Failed;
        }
        // Reading resets the eventfd counter, without which later polls would return at once. The
        // top of the loop decides whether this was a cancel; a wake-up left from an earlier one
        // costs just one extra pass.
        if (worker != nullptr && (fds[1].revents & POLLIN)) {
            uint64_t drained;
            [[maybe_unused]] ssize_t r = ::read(worker->wakeFd, &drained, sizeof drained);
        }
        // A hang-up is final only when nothing is left to read, so data sent before the other end
        // closed is still delivered first.
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & (POLLIN | POLLOUT))) {
            // The other end of the line is gone (a pseudo-terminal's master closed).
            error = ERROR_GEN_FAILURE;
            return Outcome::Failed;
        }
    }
    return Outcome::Done;
}

void SerialPort::Complete(LPOVERLAPPED overlapped, DWORD status, DWORD bytes) {
    // The count is written before the status and the signal, so a thread released by the event
    // finds both in place.
    overlapped->InternalHigh = bytes;
    overlapped->Internal = status;
    if (overlapped->hEvent != nullptr) {
        SetEvent(overlapped->hEvent);
    } else {
        // Without an event the port object itself is what gets signalled, and its state belongs to
        // the dispatcher lock. Callers here already hold lock_, so the order is lock_ first,
        // dispatcher lock second; taking them the other way round could deadlock.
        std::lock_guard<std::mutex> guard(DispatcherLock());
        signaled_ = true;
        WakeWaiters();
    }
}

void SerialPort::Abort(Worker& worker) {
    // Raised before the wake-up is written, so a worker leaving poll already sees the new number
    // and gives up.
    ++worker.generation;
    // This includes the operation a worker is running now, since Run leaves it at the front. Its
    // count here is the one recorded at queueing.
    for (Op& op : worker.queue) {
        Complete(op.overlapped, ERROR_OPERATION_ABORTED, op.done);
    }
    worker.queue.clear();
    if (worker.wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(worker.wakeFd, &one, sizeof one);
    }
}

// The thread body for one direction. It holds lock_ except during Transfer, so new requests and
// cancels can get in while bytes are moving.
void SerialPort::Run(Worker& worker) {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        worker.cv.wait(lock, [&] { return closing_ || !worker.queue.empty(); });
        if (closing_) {
            return;
        }
        Op op = worker.queue.front(); // stays queued while it runs, so that a cancel completes it once
        lock.unlock();
        DWORD error = ERROR_SUCCESS;
        DWORD done = op.done;
        const Outcome outcome =
            Transfer(worker.write, op.buffer, op.size, done, &worker, op.generation, error);
        lock.lock();
        // The queue may have changed while the lock was free. Comparing the OVERLAPPED alone would
        // not be enough, since a caller can queue the same one again after a cancel; the
        // generation tells the two apart.
        if (worker.queue.empty() || worker.queue.front().overlapped != op.overlapped ||
            worker.generation.load() != op.generation) {
            continue; // cancelled and completed by Abort meanwhile
        }
        worker.queue.pop_front();
        Complete(op.overlapped,
                 outcome == Outcome::Done        ? ERROR_SUCCESS
                 : outcome == Outcome::Cancelled ? ERROR_OPERATION_ABORTED
                                                 : error,
                 done);
    }
}

BOOL SerialPort::Submit(Worker& worker, BYTE* buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    if (done != nullptr) {
        *done = 0;
    }
    // A port opened without the overlapped flag runs the transfer on the calling thread and
    // ignores the OVERLAPPED argument. The call returns when the transfer is full, times out or
    // fails.
    if (!overlapped_) {
        DWORD error = ERROR_SUCCESS;
        DWORD moved = 0;
        const Outcome outcome = Transfer(worker.write, buffer, size, moved, nullptr, 0, error);
        if (done != nullptr) {
            *done = moved;
        }
        if (outcome != Outcome::Done) {
            SetLastError(error);
            return FALSE;
        }
        return TRUE;
    }
    if (overlapped == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Pending status and the reset signal must be in place before the operation can finish; done
    // later, they could wipe out a completion already reported by the worker.
    overlapped->Internal = ERROR_IO_PENDING;
    overlapped->InternalHigh = 0;
    if (overlapped->hEvent != nullptr) {
        ResetEvent(overlapped->hEvent);
    } else {
        std::lock_guard<std::mutex> guard(DispatcherLock());
        signaled_ = false;
    }
    std::unique_lock<std::mutex> lock(lock_);
    // With nothing queued ahead, move what can be moved now; a read that may return at once, or a
    // transfer that completes, finishes without the worker.
    DWORD moved = 0;
    // Trying directly is allowed only with an empty queue, otherwise these bytes would overtake
    // earlier requests.
    if (worker.queue.empty()) {
        // The same condition as returnAtOnce in Transfer; the two must stay in step.
        const bool atOnce = !worker.write && timeouts_.ReadIntervalTimeout == MAXDWORD &&
                            timeouts_.ReadTotalTimeoutMultiplier == 0 &&
                            timeouts_.ReadTotalTimeoutConstant == 0;
        int available = 0;
        // If 12 bytes are waiting and 10 are wanted, the read can be filled now. With 8 waiting it
        // goes to the worker, which applies the time-outs.
        const bool enough =
            !worker.write && !atOnce && ::ioctl(fd_, FIONREAD, &available) == 0 && DWORD(available) >= size;
        if (worker.write || atOnce || enough) {
            // Transfer takes lock_ itself and the mutex is not recursive, so holding it across the
            // call would deadlock.
            lock.unlock();
            DWORD error = ERROR_SUCCESS;
            Outcome outcome;
            if (worker.write) {
                // One non-blocking attempt; what remains goes to the worker.
                const ssize_t n = ::write(fd_, buffer, size);
                moved = n > 0 ? DWORD(n) : 0;
                // A full driver buffer or an interrupting signal is no failure here: moved stays 0
                // and the whole write is queued.
                outcome = (n < 0 && errno != EAGAIN && errno != EINTR) ? Outcome::Failed : Outcome::Done;
                error = outcome == Outcome::Failed ? ErrnoToWin32(errno) : ERROR_SUCCESS;
            } else {
                outcome = Transfer(false, buffer, size, moved, nullptr, 0, error);
            }
            lock.lock();
            if (outcome == Outcome::Failed) {
                Complete(overlapped, error, moved);
                SetLastError(error);
                return FALSE;
            }
            // A read that got this far is finished with whatever it obtained, while a write is
            // finished only when every byte was accepted.
            if (!worker.write || moved == size) {
                Complete(overlapped, ERROR_SUCCESS, moved);
                if (done != nullptr) {
                    *done = moved;
                }
                return TRUE;
            }
        }
    }
    if (worker.wakeFd < 0) {
        // Non-blocking so that draining it in Transfer can never stall the worker.
        worker.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (worker.wakeFd < 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        worker.thread = std::thread([this, &worker] { Run(worker); });
    }
    // Passing moved on makes the worker continue after the bytes already written: if 60 of 100
    // were accepted, it starts at offset 60.
    worker.queue.push_back(Op{buffer, size, moved, overlapped, worker.generation.load()});
    worker.cv.notify_all();
    // FALSE with ERROR_IO_PENDING is the Win32 way of saying that the request was accepted and
    // will complete later.
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL SerialPort::Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    return Submit(reader_, static_cast<BYTE*>(buffer), size, done, overlapped);
}

BOOL SerialPort::Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    return Submit(writer_, static_cast<BYTE*>(const_cast<LPVOID>(buffer)), size, done, overlapped);
}

BOOL SerialPort::Flush() {
    // tcdrain blocks until the driver has sent its output, and a signal can cut it short, hence
    // the retry. lock_ is not taken, so a slow line does not block other calls on the port.
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR) {
            SetLastError(ErrnoToWin32(errno));
            return FALSE;
        }
    }
    return TRUE;
}

BOOL SerialPort::Cancel() {
    std::lock_guard<std::mutex> guard(lock_);
    Abort(reader_);
    Abort(writer_);
    return TRUE;
}

BOOL SerialPort::Purge(DWORD flags) {
    std::lock_guard<std::mutex> guard(lock_);
    // Requests are aborted before the driver's buffers are flushed, so that queued writes do not
    // refill what was just emptied. The abort and clear flags are independent and can be combined.
    if (flags & PURGE_RXABORT) {
        Abort(reader_);
    }
    if (flags & PURGE_TXABORT) {
        Abort(writer_);
    }
    if ((flags & (PURGE_RXCLEAR | PURGE_TXCLEAR)) != 0) {
        const int which = (flags & PURGE_RXCLEAR) && (flags & PURGE_TXCLEAR) ? TCIOFLUSH
                          : (flags & PURGE_RXCLEAR)                          ? TCIFLUSH
                                                                             : TCOFLUSH;
        ::tcflush(fd_, which);
    }
    return TRUE;
}

BOOL SerialPort::ClearError(LPDWORD errors, LPCOMSTAT status) {
    if (errors != nullptr) {
        *errors = 0; // the line errors are not reported by the Linux driver interface used here
    }
    if (status != nullptr) {
        *status = COMSTAT{};
        // Each count stays 0 if its ioctl fails, and the clamp keeps a negative value from
        // becoming a huge DWORD.
        int in = 0, out = 0;
        if (::ioctl(fd_, FIONREAD, &in) == 0) {
            status->cbInQue = DWORD(std::max(in, 0));
        }
        if (::ioctl(fd_, TIOCOUTQ, &out) == 0) {
            status->cbOutQue = DWORD(std::max(out, 0));
        }
    }
    return TRUE;
}

BOOL SerialPort::Escape(DWORD function) {
    int rc = 0;
    switch (function) {
    case SETXOFF:
        // Suspends output as though the other side had sent XOFF; TCOON below resumes it.
        rc = ::tcflow(fd_, TCOOFF);
        break;
    case SETXON:
        rc = ::tcflow(fd_, TCOON);
        break;
    case SETRTS:
        ModemLines(TIOCM_RTS, 0);
        break;
    case CLRRTS:
        ModemLines(0, TIOCM_RTS);
        break;
    case SETDTR:
        ModemLines(TIOCM_DTR, 0);
        break;
    case CLRDTR:
        ModemLines(0, TIOCM_DTR);
        break;
    case RESETDEV:
        // Accepted as a request that has no effect.
        break;
    case SETBREAK:
        rc = ::ioctl(fd_, TIOCSBRK);
        break;
    case CLRBREAK:
        rc = ::ioctl(fd_, TIOCCBRK);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (rc != 0) {
        SetLastError(ErrnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

std::shared_ptr<SerialPort> Port(HANDLE handle) {
    // The returned shared_ptr keeps the port alive for the whole call, even if another thread
    // closes the handle meanwhile.
    auto port = Lookup<SerialPort>(handle);
    if (!port) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return port;
}

} // namespace

std::string SerialDevicePath(int port) {
    const std::string name = "COM" + std::to_string(port);
    // An environment variable for the port wins over serial.ini, and an empty one counts as not
    // set.
    if (const char* path = std::getenv(("TAVO_" + name).c_str()); path != nullptr && *path != '\0') {
        return path;
    }
    char configured[MAX_PATH] = {};
    if (GetPrivateProfileString("Ports", name.c_str(), "", configured, sizeof configured, "serial.ini") > 0) {
        return configured;
    }
    // COM numbers start at 1 and ttyS numbers at 0, so COM1 maps to /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::vector<int> SerialPortNumbers() {
    // A set removes ports found by more than one of the three searches and returns them in
    // ascending order.
    std::set<int> ports;
    for (char** env = environ; env != nullptr && *env != nullptr; ++env) {
        const std::string_view entry(*env);
        const size_t equals = entry.find('=');
        if (entry.substr(0, 5) == "TAVO_" && equals != std::string_view::npos) {
            // The five-character prefix contains no equals sign, so the position found is at least
            // 5 and the subtraction cannot wrap.
            if (int port = PortNumber(std::string(entry.substr(5, equals - 5)).c_str()); port > 0) {
                ports.insert(port);
            }
        }
    }
    char keys[4096] = {};
    // A null key asks for the names of all keys in the section. The loop expects them back to
    // back, each ended by a NUL, with an empty name closing the list; the zeroed buffer reads as
    // an empty list if nothing is written.
    GetPrivateProfileString("Ports", nullptr, "", keys, sizeof keys, "serial.ini");
    for (const char* key = keys; *key != '\0'; key += std::strlen(key) + 1) {
        if (int port = PortNumber(key); port > 0) {
            ports.insert(port);
        }
    }
    // Checks ttyS0 to ttyS31, which become COM1 to COM32. A missing file fails the extraction and
    // the entry is skipped.
    for (int tty = 0; tty < 32; ++tty) {
        std::ifstream type("/sys/class/tty/ttyS" + std::to_string(tty) + "/type");
        int kind = 0;
        if (type >> kind && kind != 0) { // 0: no UART behind the device node
            ports.insert(tty + 1);
        }
    }
    return {ports.begin(), ports.end()};
}

HANDLE OpenSerialPort(LPCSTR name, DWORD, DWORD flagsAndAttributes) {
    const int port = PortNumber(name);
    if (port <= 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = SerialDevicePath(port);
    // The port is opened for reading and writing whatever access was asked for. O_NOCTTY keeps the
    // device from becoming the controlling terminal, and O_NONBLOCK avoids waiting for a carrier
    // and gives Transfer the immediate returns it needs.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrnoToWin32(errno));
        return INVALID_HANDLE_VALUE;
    }
    // The lock belongs to this open file, so a second open is refused even within the same
    // process. It ends when the descriptor is closed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) { // ports are not shared
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // From here the object owns fd, so the failure path below closes it through the destructor and
    // not by hand.
    auto object =
        std::make_shared<SerialPort>(fd, (flagsAndAttributes & 0x40000000u) != 0); // FILE_FLAG_OVERLAPPED
    if (!object->Configure()) {
        SetLastError(ERROR_NOT_SUPPORTED); // not a terminal device
        return INVALID_HANDLE_VALUE;
    }
    return InsertHandle(object);
}

} // namespace win32

BOOL GetCommState(HANDLE port, LPDCB dcb) {
    auto p = win32::Port(port);
    if (!p || dcb == nullptr) {
        return FALSE;
    }
    return p->GetState(dcb);
}

BOOL SetCommState(HANDLE port, LPDCB dcb) {
    auto p = win32::Port(port);
    if (!p || dcb == nullptr) {
        return FALSE;
    }
    return p->SetState(*dcb);
}

BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
    auto p = win32::Port(port);
    return p && timeouts != nullptr ? p->GetTimeouts(timeouts) : FALSE;
}

BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
    auto p = win32::Port(port);
    return p && timeouts != nullptr ? p->SetTimeouts(*timeouts) : FALSE;
}

BOOL SetupComm(HANDLE port, DWORD, DWORD) {
    return win32::Port(port) ? TRUE : FALSE; // the Linux driver keeps its own queue sizes
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
    auto p = win32::Port(port);
    return p ? p->Purge(flags) : FALSE;
}

BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status) {
    auto p = win32::Port(port);
    return p ? p->ClearError(errors, status) : FALSE;
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
    auto p = win32::Port(port);
    return p ? p->Escape(function) : FALSE;
}

BOOL SetCommBreak(HANDLE port) {
    return EscapeCommFunction(port, SETBREAK);
}
BOOL ClearCommBreak(HANDLE port) {
    return EscapeCommFunction(port, CLRBREAK);
}

BOOL BuildCommDCB(LPCSTR definition, LPDCB dcb) {
    if (definition == nullptr || dcb == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Letters and keywords are compared in lower case below, so the text is folded first.
    std::string text = win32::detail::FoldCase(definition);
    auto fail = [] {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    };
    auto parity = [](char c) -> int {
        switch (c) {
        case 'n':
            return NOPARITY;
        case 'o':
            return ODDPARITY;
        case 'e':
            return EVENPARITY;
        case 'm':
            return MARKPARITY;
        case 's':
            return SPACEPARITY;
        default:
            return -1;
        }
    };
    // Parsing works on a copy, so a failure halfway leaves the caller's DCB untouched and settings
    // not mentioned keep their earlier values.
    DCB result = *dcb;
    result.DCBlength = sizeof(DCB);
    result.fBinary = 1;
    auto stopBits = [](const std::string& value) -> int {
        return value == "1" ? ONESTOPBIT : value == "1.5" ? ONE5STOPBITS : value == "2" ? TWOSTOPBITS : -1;
    };
    if (text.find('=') == std::string::npos) {
        // "9600,n,8,1" with an optional handshake letter
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            size_t comma = text.find(',', start);
            std::string field = text.substr(start, comma == std::string::npos ? comma : comma - start);
            // A field of blanks makes both searches return npos: the first erase empties it, and
            // npos + 1 wraps to 0, which is harmless on an empty string.
            field.erase(0, field.find_first_not_of(' '));
            field.erase(field.find_last_not_of(' ') + 1);
            fields.push_back(field);
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        if (fields.size() < 4 || fields.size() > 5 || fields[0].empty() || fields[1].size() != 1) {
            return fail();
        }
        const int p = parity(fields[1][0]);
        const int stop = stopBits(fields[3]);
        const int size = std::atoi(fields[2].c_str());
        // The baud field only has to be digits here; whether the rate is supported is decided by
        // SetState. A data field that is not a number becomes 0 in atoi and fails the range test.
        if (fields[0].find_first_not_of("0123456789") != std::string::npos || p < 0 || stop < 0 || size < 5 ||
            size > 8) {
            return fail();
        }
        result.BaudRate = DWORD(std::strtoul(fields[0].c_str(), nullptr, 10));
        result.Parity = BYTE(p);
        result.ByteSize = BYTE(size);
        result.StopBits = BYTE(stop);
        // The short form always states the handshake, so earlier flow control is switched off
        // before the optional letter adds it back. "9600,n,8,1" therefore ends with none.
        result.fOutX = result.fInX = result.fOutxCtsFlow = result.fOutxDsrFlow = 0;
        result.fDtrControl = DTR_CONTROL_ENABLE;
        result.fRtsControl = RTS_CONTROL_ENABLE;
        if (fields.size() == 5) {
            if (fields[4] == "x") {
                result.fOutX = result.fInX = 1;
            } else if (fields[4] == "p") {
                result.fOutxCtsFlow = result.fOutxDsrFlow = 1;
                result.fDtrControl = DTR_CONTROL_HANDSHAKE;
                result.fRtsControl = RTS_CONTROL_HANDSHAKE;
            } else if (!fields[4].empty()) {
                return fail();
            }
        }
    } else {
        // "baud=9600 parity=n data=8 stop=1 ..."
        size_t pos = 0;
        while (pos < text.size()) {
            if (text[pos] == ' ') {
                ++pos;
                continue;
            }
            size_t end = text.find(' ', pos);
            // Items are split at blanks only, so "baud = 9600" yields the item "baud" with no
            // equals sign and is refused.
            const std::string item = text.substr(pos, end == std::string::npos ? end : end - pos);
            pos = end == std::string::npos ? text.size() : end;
            const size_t equals = item.find('=');
            if (equals == std::string::npos) {
                return fail();
            }
            const std::string key = item.substr(0, equals);
            const std::string value = item.substr(equals + 1);
            const bool on = value == "on";
            if (key == "baud" && !value.empty() &&
                value.find_first_not_of("0123456789") == std::string::npos) {
                result.BaudRate = DWORD(std::strtoul(value.c_str(), nullptr, 10));
            } else if (key == "parity" && value.size() == 1 && parity(value[0]) >= 0) {
                result.Parity = BYTE(parity(value[0]));
            } else if (key == "data" && value.size() == 1 && value[0] >= '5' && value[0] <= '8') {
                result.ByteSize = BYTE(value[0] - '0');
            } else if (key == "stop" && stopBits(value) >= 0) {
                result.StopBits = BYTE(stopBits(value));
            } else if ((key == "xon" || key == "octs" || key == "odsr" || key == "idsr") &&
                       (on || value == "off")) {
                if (key == "xon") {
                    result.fOutX = result.fInX = on;
                } else if (key == "octs") {
                    result.fOutxCtsFlow = on;
                } else if (key == "odsr") {
                    result.fOutxDsrFlow = on;
                } else {
                    result.fDsrSensitivity = on;
                }
            } else if ((key == "dtr" || key == "rts") &&
                       (on || value == "off" || value == "hs" || value == "tg")) {
                // The numbers are the values of the DCB control modes: 0 disable, 1 enable, 2
                // handshake, 3 toggle. "rts=hs" gives 2 and "rts=off" gives 0.
                const DWORD mode = on ? 1 : value == "hs" ? 2 : value == "tg" && key == "rts" ? 3 : 0;
                // Toggle exists only for RTS. Without this test "dtr=tg" would pass as 0 and
                // silently disable the line.
                if (value == "tg" && key == "dtr") {
                    return fail();
                }
                if (key == "dtr") { // two bit fields: clang cannot pick one with ?:
                    result.fDtrControl = mode & 3;
                } else {
                    result.fRtsControl = mode & 3;
                }
            } else if (key == "to" && (on || value == "off")) {
                // write time-out flag: applies to the time-outs, not the DCB
            } else {
                return fail();
            }
        }
    }
    *dcb = result;
    return TRUE;
}
