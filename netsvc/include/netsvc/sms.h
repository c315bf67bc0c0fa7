// SMS through a GSM modem on a serial port: AT commands and SMS-SUBMIT PDUs (PDU mode). A ring of
// 512 waiting messages and one sender thread, the only thread that talks to the modem while the
// service runs; Open and Close wait for it to be between two steps.
#pragma once

#include "core/app_log.h"
#include "platform/win32/sync.h"
#include "platform/win32/types.h"

#include <atomic>
#include <mutex>
#include <string>

struct SmsRequest {
    char serviceCentre[16]; // not used when sending
    char destination[16];   // digits only, international form without '+'
    BYTE protocolId;        // TP-PID
    BYTE codingScheme;      // TP-DCS: 0 seven-bit, 8 UCS-2, other 8-bit data
    WORD index;
    char timeStamp[16];
    char userData[160]; // zero-terminated, GBK
};
static_assert(sizeof(SmsRequest) == 212);

class CSmsPort {
public:
    ~CSmsPort() { Close(); }
    BOOL Open(const char* name, DWORD baudRate, BYTE parity, BYTE byteSize, BYTE stopBits, CAppLog* log);
    BOOL Close();
    [[nodiscard]] int Write(const void* bytes, int count);
    [[nodiscard]] int Read(void* buffer, int count);
    BOOL IsOpen() const { return m_port != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_port = INVALID_HANDLE_VALUE;
};

class CGsmModem {
public:
    virtual ~CGsmModem() = default;
    // AT check, echo off, numeric errors, PDU mode, and the service centre number.
    [[nodiscard]] BOOL StartModem();
    // Announces the PDU with AT+CMGS and writes it after the prompt; the bytes written, 0 when
    // the modem gave no prompt.
    [[nodiscard]] int SendPdu(const SmsRequest& request);
    // Reads what the modem answered so far into reply: 1 OK, -1 an error answer, 0 not complete.
    [[nodiscard]] int ReadResponse(std::string& reply);
    // The SMS-SUBMIT PDU in upper-case hexadecimal; its length, or 0 for a destination that is
    // not 1..15 digits. User data longer than one PDU takes (160 seven-bit characters, 70 UCS-2
    // characters, 140 bytes) is cut.
    int EncodePdu(const SmsRequest& request, std::string& hex) const;

    CSmsPort& Port() { return m_port; }
    const char* ServiceCentre() const { return m_serviceCentre; }
    void SetServiceCentre(const char* digits);
    CAppLog* log = nullptr;

private:
    std::string Ask(const char* command, int length);
    CSmsPort m_port;
    char m_serviceCentre[16] = {};
};

class CSmsService {
public:
    static constexpr int kRingSize = 512;

    explicit CSmsService(CAppLog* log = nullptr);
    ~CSmsService();
    CSmsService(const CSmsService&) = delete;
    CSmsService& operator=(const CSmsService&) = delete;

    BOOL Open(const char* port, DWORD baudRate, BYTE parity, BYTE byteSize, BYTE stopBits);
    BOOL Close();
    BOOL GetPortState();
    // Queued when the port is open, the ring has room and the destination is digits only.
    [[nodiscard]] BOOL QueueMessage(const SmsRequest* request);
    // The alarm path's entry: one UCS-2 message to a phone number.
    [[nodiscard]] BOOL SendSms(const char* phone, const char* text);
    BOOL Stop();

    // How long a sent message waits for the modem's final answer (15 s).
    DWORD replyTimeout = 15000;
    // Outcomes so far, for the caller's status.
    std::atomic<int> delivered{0}, failed{0};

private:
    static DWORD WINAPI SenderThread(LPVOID self);
    void RunSender();
    BOOL TakeMessage(SmsRequest& request);
    void Log(const char* format, ...);

    CAppLog* m_log;
    std::mutex m_ringLock;
    SmsRequest m_ring[kRingSize];
    int m_write = 0, m_read = 0;
    bool m_empty = true, m_full = false;
    HANDLE m_stopEvent, m_endedEvent;
    std::mutex m_portLock; // held by the sender thread for each step that uses the modem
    CGsmModem m_modem;
    HANDLE m_thread = nullptr;
};
