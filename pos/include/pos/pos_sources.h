// The two kinds of POS source: a COM port of the PC (CSerialPort) and a TCP connection to a network
// serial server (CNCIOServer). Both only receive; each runs one receive thread that feeds the parser.
#pragma once

#include "pos/parse_pos_data.h"
#include "platform/win32/winsock.h"

#include <atomic>

// A source's receive thread with its auto-reset stop event.
class CPosReceiveThread {
public:
    ~CPosReceiveThread() { Stop(); }
    bool Running() const { return m_thread != nullptr; }
    // Creates the stop event and starts the thread; false when it runs already or cannot start.
    bool Start(LPTHREAD_START_ROUTINE routine, LPVOID parameter);
    // Sets the stop event and waits for the thread to end; false when there was none.
    bool Stop();
    HANDLE StopEvent() const { return m_stopEvent; }

private:
    HANDLE m_thread = nullptr;
    HANDLE m_stopEvent = nullptr;
};

class CNCIOServer : public CParsePosData {
public:
    CNCIOServer();
    ~CNCIOServer() override;

    BOOL Start() override;
    BOOL Stop() override;
    // (POS id, rule id, dotted IPv4 address, TCP port); does not connect.
    BOOL SetParam(LONG posId, LONG ruleId, LPCSTR address, LONG port) override;
    BOOL Close() override { return TRUE; }

    // Connection attempts and connections made so far (tests watch the reconnects).
    LONG Attempts() const { return m_attempts; }
    LONG Connections() const { return m_connections; }

private:
    static DWORD WINAPI ReceiveThread(LPVOID self);
    void Receive();
    SOCKET Connect();

    char m_address[17] = {};
    WORD m_port = 0;
    CPosReceiveThread m_receiver;
    std::atomic<bool> m_stop{false};
    std::atomic<LONG> m_attempts{0};
    std::atomic<LONG> m_connections{0};
};

class CSerialPort : public CParsePosData {
public:
    CSerialPort(LONG baudrate, LONG databit, LONG stopbit, LONG parity, LONG flowctrl);
    ~CSerialPort() override;

    BOOL Start() override;
    BOOL Stop() override;
    // (POS id, rule id, ignored, COM number); opens the port for a COM number of 1 or more.
    BOOL SetParam(LONG posId, LONG ruleId, LPCSTR address, LONG port) override;
    BOOL Close() override { return ClosePort(); }

    BOOL OpenPort(LONG comNumber);
    BOOL ClosePort();
    // Bytes read (at most size), 0 when none wait, -1 on failure.
    LONG ReadPort(BYTE* buffer, LONG size);

private:
    static DWORD WINAPI ReceiveThread(LPVOID self);
    void Receive();

    LONG m_comNumber = -1;
    HANDLE m_port = nullptr;
    OVERLAPPED m_read{};
    bool m_opened = false;
    CPosReceiveThread m_receiver;
    LONG m_line[5]; // Baudrate, Databit, Stopbit, Parity, Folwctrl
};
