/*
 * Receives transaction bytes from a TCP serial server or a COM port, each on a thread of its own,
 * and passes every chunk to AppendData and then InputData. CPosReceiveThread owns the thread and
 * its stop event for both sources. The network source connects again whenever the connection
 * fails, while the serial source polls its port. Stop waits for the thread to end, so the source
 * object must stay alive until then.
 */
#include "pos/pos_sources.h"

#include "platform/net/socket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

bool CPosReceiveThread::Start(LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
    if (m_thread)
        return false;
    // The event comes first because the new thread may wait on it at once. It resets itself after
    // releasing one wait.
    m_stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_thread = m_stopEvent ? CreateThread(nullptr, 0, routine, parameter, 0, nullptr) : nullptr;
    if (!m_thread && m_stopEvent) {
        CloseHandle(m_stopEvent);
        m_stopEvent = nullptr;
    }
    return m_thread != nullptr;
}

// Signals the event, waits without limit for the thread to end, and only then closes the handles.
// Called from the receive thread itself, it would wait forever.
bool CPosReceiveThread::Stop() {
    if (!m_thread)
        return false;
    SetEvent(m_stopEvent);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
    CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
    return true;
}

// ---- network serial server ----------------------------------------------------------------------

CNCIOServer::CNCIOServer() = default;

CNCIOServer::~CNCIOServer() {
    Stop();
}

BOOL CNCIOServer::SetParam(LONG posId, LONG ruleId, LPCSTR address, LONG port) {
    m_posId = posId;
    if (!address || strlen(address) > 16 || port < 0 || port > 65535)
        return FALSE;
    memset(m_address, 0, sizeof m_address);
    strncpy(m_address, address, 16);
    m_port = static_cast<WORD>(port);
    if (ruleId >= 0)
        LoadRules(ruleId);
    return TRUE;
}

BOOL CNCIOServer::Start() {
    if (m_receiver.Running())
        return FALSE;
    m_stop = false;
    return m_receiver.Start(&CNCIOServer::ReceiveThread, this);
}

BOOL CNCIOServer::Stop() {
    if (!m_receiver.Running())
        return FALSE;
    // Set before the event is signalled: the socket calls watch the flag, and the pause between
    // attempts waits on the event. That wait uses up the signal, so it is the flag that then ends
    // the loop.
    m_stop = true;
    m_receiver.Stop();
    m_stop = false;
    return TRUE;
}

DWORD WINAPI CNCIOServer::ReceiveThread(LPVOID self) {
    static_cast<CNCIOServer*>(self)->Receive();
    return 0;
}

SOCKET CNCIOServer::Connect() {
    const ULONG address = inet_addr(m_address);
    if (address == INADDR_NONE)
        return INVALID_SOCKET;
    net::Socket s;
    if (net::ConnectTcp(net::Endpoint{address, htons(m_port)}, net::Limits{2000, net::kForever, &m_stop},
                        &s) != net::Status::Ok)
        return INVALID_SOCKET;
    return SOCKET(s.Release());
}

void CNCIOServer::Receive() {
    BYTE chunk[POS_CHUNK];
    while (!m_stop) {
        const ULONGLONG attempt = GetTickCount64();
        ++m_attempts;
        SOCKET s = Connect();
        if (s == INVALID_SOCKET) {
            // Attempts start at least 2 s apart, so that a refused or malformed address does not spin.
            const ULONGLONG spent = GetTickCount64() - attempt;
            // An attempt that failed after 300 ms waits another 1700 ms; Stop cuts the wait short.
            if (spent < 2000)
                WaitForSingleObject(m_receiver.StopEvent(), static_cast<DWORD>(2000 - spent));
            continue;
        }
        ++m_connections;
        while (!m_stop) {
            std::size_t got = 0;
            const net::Status read =
                net::RecvSome(int(s), chunk, sizeof chunk, &got, net::Limits{5000, net::kForever, &m_stop});
            // Both go back to the loop test, so a silent connection is kept and a stop ends the
            // loop. Other failures leave the loop, close the socket and connect anew.
            if (read == net::Status::TimedOut || read == net::Status::Stopped)
                continue;
            if (read != net::Status::Ok)
                break;
            AppendData(chunk, int(got));
            InputData();
        }
        closesocket(s);
    }
}

// ---- COM port -----------------------------------------------------------------------------------

CSerialPort::CSerialPort(LONG baudrate, LONG databit, LONG stopbit, LONG parity, LONG flowctrl)
    : m_line{baudrate, databit, stopbit, parity, flowctrl} {}

CSerialPort::~CSerialPort() {
    Stop();
    // Stop closes the port only if a thread was running; a port that SetParam opened without a
    // later Start is closed here.
    ClosePort();
}

BOOL CSerialPort::SetParam(LONG posId, LONG ruleId, LPCSTR, LONG port) {
    if (port < 0 || port >= 65536)
        return FALSE;
    m_posId = posId;
    m_comNumber = port;
    if (ruleId >= 0)
        LoadRules(ruleId);
    // Port 0 is accepted but only stored; a port from 1 up is opened at once.
    return port >= 1 ? OpenPort(port) : TRUE;
}

BOOL CSerialPort::OpenPort(LONG comNumber) {
    if (comNumber <= 0)
        return FALSE;
    char name[32];
    // Windows needs the device prefix for COM10 and above.
    snprintf(name, sizeof name, "\\\\.\\COM%d", static_cast<int>(comNumber));
    m_port = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                        nullptr);
    m_comNumber = comNumber;
    if (m_port == INVALID_HANDLE_VALUE) {
        m_port = nullptr;
        return FALSE;
    }
    memset(&m_read, 0, sizeof m_read);
    COMMTIMEOUTS timeouts{};
    // With the other read timeouts at 0, this makes a read return at once with the bytes already
    // received.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = 5000;
    SetCommTimeouts(m_port, &timeouts);
    m_read.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool ok = GetCommState(m_port, &dcb) != FALSE;
    if (ok) {
        dcb.BaudRate = static_cast<DWORD>(m_line[0]);
        dcb.ByteSize = static_cast<BYTE>(m_line[1]);
        dcb.fParity = (m_line[3] & 1) != 0;
        dcb.Parity = static_cast<BYTE>(m_line[3]);
        // Goes into the DCB unconverted, so a stopbit of 0 means one stop bit and 2 means two.
        dcb.StopBits = static_cast<BYTE>(m_line[2]);
        dcb.fNull = FALSE;
        ok = SetCommState(m_port, &dcb) != FALSE && SetupComm(m_port, 1000, 1000) != FALSE;
    }
    if (ok && m_read.hEvent) {
        m_opened = true;
        return TRUE;
    }
    if (m_read.hEvent)
        CloseHandle(m_read.hEvent);
    m_read.hEvent = nullptr;
    CloseHandle(m_port);
    m_port = nullptr;
    return FALSE;
}

BOOL CSerialPort::ClosePort() {
    if (!m_opened)
        return FALSE;
    CloseHandle(m_read.hEvent);
    CloseHandle(m_port);
    m_read.hEvent = nullptr;
    m_port = nullptr;
    m_opened = false;
    return TRUE;
}

// Returns the byte count, 0 when nothing is waiting, or -1 when the port cannot be opened or the
// read fails. A closed port is tried again on each call, so a device that appears later is picked
// up by a following poll.
LONG CSerialPort::ReadPort(BYTE* buffer, LONG size) {
    if (!m_opened && !OpenPort(m_comNumber))
        return -1;
    DWORD errors = 0;
    COMSTAT status{};
    ClearCommError(m_port, &errors, &status);
    if (status.cbInQue == 0)
        return 0;
    const DWORD want = std::min<DWORD>(static_cast<DWORD>(size), status.cbInQue);
    DWORD got = 0;
    ResetEvent(m_read.hEvent);
    if (ReadFile(m_port, buffer, want, &got, &m_read))
        return static_cast<LONG>(got);
    if (GetLastError() != ERROR_IO_PENDING)
        return -1;
    if (WaitForSingleObject(m_read.hEvent, 2000) != WAIT_OBJECT_0)
        CancelIo(m_port); // the buffer must not stay in use: take what arrived, if anything
    got = 0;
    // TRUE waits until the read has really ended, even after CancelIo, so buffer and m_read are
    // free again on return.
    return GetOverlappedResult(m_port, &m_read, &got, TRUE) ? static_cast<LONG>(got) : 0;
}

BOOL CSerialPort::Start() {
    return m_receiver.Start(&CSerialPort::ReceiveThread, this);
}

BOOL CSerialPort::Stop() {
    if (m_receiver.Stop())
        ClosePort();
    return TRUE;
}

DWORD WINAPI CSerialPort::ReceiveThread(LPVOID self) {
    static_cast<CSerialPort*>(self)->Receive();
    return 0;
}

void CSerialPort::Receive() {
    if (!m_opened)
        OpenPort(m_comNumber);
    BYTE chunk[POS_CHUNK];
    for (;;) {
        // This wait is both the stop check and the polling pace: a pass reads at most one chunk,
        // then pauses up to 500 ms.
        if (WaitForSingleObject(m_receiver.StopEvent(), 500) == WAIT_OBJECT_0) {
            ClosePort();
            return;
        }
        memset(chunk, 0, sizeof chunk);
        const LONG got = ReadPort(chunk, sizeof chunk);
        if (got >= 1) {
            AppendData(chunk, got);
            InputData();
        }
    }
}
