/*
 * Sends short messages through a GSM modem on a serial port. A request is copied into a ring
 * buffer, and a thread started by the constructor takes it out, encodes it as a hexadecimal PDU,
 * hands it to the modem with AT+CMGS and polls for the answer. Callers therefore learn only that a
 * message was queued; the counters delivered and failed tell how it ended. m_portLock guards the
 * port and the modem, m_ringLock the queue. The port must be open before a message is accepted,
 * and one message is finished before the next is taken.
 */
#include "netsvc/sms.h"

#include "platform/win32/codepage.h"
#include "platform/win32/error.h"
#include "platform/win32/file.h"
#include "platform/win32/serial.h"
#include "platform/win32/time.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char kHex[] = "0123456789ABCDEF";

// Appends two digits for the low eight bits; higher bits are dropped.
void PutOctet(std::string& hex, unsigned value) {
    hex += kHex[(value >> 4) & 15];
    hex += kHex[value & 15];
}

// Digit pairs swapped, 'F' filling an odd count.
void PutSemiOctets(std::string& hex, const std::string& digits) {
    // For example "12345" becomes "2143F5".
    for (size_t i = 0; i < digits.size(); i += 2) {
        hex += i + 1 < digits.size() ? digits[i + 1] : 'F';
        hex += digits[i];
    }
}

// Empty text passes, so callers that need at least one digit test for that separately.
bool AllDigits(const std::string& text) {
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The bare ERROR has to stand on a line of its own, and the last test covers a reply that begins
// with it.
bool IsErrorAnswer(const std::string& reply) {
    return reply.find("+CMS ERROR") != std::string::npos || reply.find("+CME ERROR") != std::string::npos ||
           reply.find("\r\nERROR\r\n") != std::string::npos || reply.compare(0, 7, "ERROR\r\n") == 0;
}

} // namespace

BOOL CSmsPort::Open(const char* name, DWORD baudRate, BYTE parity, BYTE byteSize, BYTE stopBits,
                    CAppLog* log) {
    // Closes a port left from an earlier call, whose handle would otherwise be lost.
    Close();
    m_port = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_port == INVALID_HANDLE_VALUE) {
        if (log)
            log->Printf("open sms serial port failed,err code is %ld", long(GetLastError()));
        return FALSE;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current settings are read first so that the fields not set below keep their values.
    GetCommState(m_port, &dcb);
    dcb.BaudRate = baudRate;
    dcb.Parity = parity;
    dcb.ByteSize = byteSize;
    dcb.StopBits = stopBits;
    SetCommState(m_port, &dcb);
    SetupComm(m_port, 4096, 1024);
    // A read ends after a gap of 100 ms between bytes, or after 500 ms plus 1 ms per requested
    // byte: at most 628 ms for the 128 bytes used here.
    COMMTIMEOUTS timeouts{100, 1, 500, 1, 100};
    SetCommTimeouts(m_port, &timeouts);
    if (log)
        log->Printf("open sms serial port succ");
    return TRUE;
}

BOOL CSmsPort::Close() {
    if (m_port != INVALID_HANDLE_VALUE) {
        CloseHandle(m_port);
        m_port = INVALID_HANDLE_VALUE;
    }
    return TRUE;
}

// Returns 0 for a closed port as well as for a failed write, so callers compare the result with
// the length they asked for.
int CSmsPort::Write(const void* bytes, int count) {
    DWORD written = 0;
    if (!IsOpen() || !WriteFile(m_port, bytes, DWORD(count), &written, nullptr))
        return 0;
    return int(written);
}

int CSmsPort::Read(void* buffer, int count) {
    DWORD got = 0;
    if (!IsOpen() || !ReadFile(m_port, buffer, DWORD(count), &got, nullptr))
        return 0;
    return int(got);
}

// Sends one command and returns what a single read delivers, at most 128 bytes. An empty string
// means that the command was not fully written or that nothing came back.
std::string CGsmModem::Ask(const char* command, int length) {
    char answer[129] = {};
    if (m_port.Write(command, length) != length)
        return std::string(); // no answer: the caller's check of it fails
    const int got = m_port.Read(answer, 128);
    return std::string(answer, got > 0 ? size_t(got) : 0);
}

void CGsmModem::SetServiceCentre(const char* digits) {
    // strncpy adds no terminator when the source has 15 characters or more, hence the explicit one
    // below.
    std::strncpy(m_serviceCentre, digits ? digits : "", 15);
    m_serviceCentre[15] = '\0';
}

// Checks that the modem answers, sets the modes that the other methods rely on, then reads the
// service centre number that EncodePdu puts in front of each message.
BOOL CGsmModem::StartModem() {
    if (Ask("AT\r", 3).find("OK") == std::string::npos) {
        // A modem left in text entry takes Ctrl-Z first.
        // Best effort: the AT below tells whether the modem answers again.
        (void)m_port.Write("\x1A\0", 2);
        (void)m_port.Write("\x1A\0", 2);
        if (Ask("AT\r", 3).find("OK") == std::string::npos) {
            if (log)
                log->Printf("test GSM-MODEM failed");
            return FALSE;
        }
    }
    // Echo has to be off: SendPdu accepts only the four bytes of the prompt and would fail on an
    // echoed command.
    Ask("ATE0\r", 5);
    Ask("AT+CMEE=1\r", 11);
    // Selects PDU mode, the format that EncodePdu produces; in text mode the modem would not take
    // the hexadecimal string as a message.
    Ask("AT+CMGF=0\r", 10);
    const std::string answer = Ask("AT+CSCA?\r", 10);
    if (log)
        log->Printf("AT+CSCA ans is %s", answer.c_str());
    // Cleared before the answer is examined, so that a failed query cannot leave the number of an
    // earlier start in use.
    m_serviceCentre[0] = '\0';
    if (answer.find("OK") == std::string::npos)
        return FALSE;
    // +CSCA: "+8613800100500",145 -- the digits after the quote and the '+'; digits only.
    const size_t quote = answer.find('"');
    if (quote != std::string::npos && quote + 2 <= answer.size()) {
        std::string digits;
        for (size_t i = quote + 2; i < answer.size() && answer[i] != '"' && digits.size() < 15; ++i) {
            if (answer[i] >= '0' && answer[i] <= '9')
                digits += answer[i];
        }
        SetServiceCentre(digits.c_str());
    }
    if (log)
        log->Printf("&&&&&&&&&&&&&&&&&&&m_cSCA is %s", m_serviceCentre);
    return TRUE;
}

// Writes the whole PDU as hexadecimal text and returns its length in digits, two per octet. The
// result is 0, with hex empty, when the destination is not 1 to 15 digits or the service centre
// holds anything but digits.
int CGsmModem::EncodePdu(const SmsRequest& request, std::string& hex) const {
    hex.clear();
    const std::string sca(m_serviceCentre);
    const std::string destination(request.destination,
                                  strnlen(request.destination, sizeof request.destination));
    if (destination.empty() || destination.size() > 15 || !AllDigits(destination) || !AllDigits(sca))
        return 0;
    // This length counts octets: the digit pairs plus one for the type octet that follows. The 13
    // digits of 8613800100500 give 14 / 2 + 1 = 8, written "08".
    PutOctet(hex, unsigned((sca.size() + sca.size() % 2) / 2 + 1));
    PutOctet(hex, 0x91);
    PutSemiOctets(hex, sca);
    PutOctet(hex, 0x11);
    PutOctet(hex, 0x00);
    // Unlike the length above, this one counts digits, not octets: 11 digits give "0B", although
    // they fill six octets.
    PutOctet(hex, unsigned(destination.size()));
    PutOctet(hex, 0x92);
    PutSemiOctets(hex, destination);
    PutOctet(hex, request.protocolId);
    PutOctet(hex, request.codingScheme);
    PutOctet(hex, 0x00);

    // strnlen keeps the read inside the array when the text fills it without a terminator.
    const std::string text(request.userData, strnlen(request.userData, sizeof request.userData));
    if (request.codingScheme == 0) {
        // Seven-bit codes packed 8 into 7 octets; 160 characters fill the 140 octets.
        const size_t count = text.size() < 160 ? text.size() : 160;
        // The length counts seven-bit characters, not the octets they are packed into.
        PutOctet(hex, unsigned(count));
        unsigned store = 0;
        int held = 0;
        for (size_t i = 0; i < count; ++i) {
            // Each code goes in above the bits still held, and full octets leave from the bottom.
            // For "AB", 0x41 is held as 7 bits; adding 0x42 << 7 gives 0x2141, so "41" is written
            // and the 6 bits left over give "21".
            store |= unsigned(text[i] & 0x7F) << held;
            held += 7;
            while (held >= 8) {
                PutOctet(hex, store & 0xFF);
                store >>= 8;
                held -= 8;
            }
        }
        // Writes the last, partly filled octet. With 160 characters, 1120 bits, nothing is left
        // over.
        if (held > 0)
            PutOctet(hex, store & 0xFF);
    } else if (request.codingScheme == 8) {
        // UCS-2 high byte first; 70 characters fill the 140 octets, a pair is never split.
        char16_t wide[161];
        // The text is read as GBK, code page 936.
        int units =
            MultiByteToWideChar(936, 0, text.c_str(), int(text.size()), reinterpret_cast<LPWSTR>(wide), 160);
        if (units < 0)
            units = 0;
        // If unit 69 is the first half of a surrogate pair, its partner would fall beyond the
        // limit, so only 69 units are kept.
        if (units > 70)
            units = (wide[69] >= 0xD800 && wide[69] <= 0xDBFF) ? 69 : 70;
        // Here the length is in octets: five units give "0A".
        PutOctet(hex, unsigned(units * 2));
        for (int i = 0; i < units; ++i) {
            PutOctet(hex, unsigned(wide[i]) >> 8);
            PutOctet(hex, unsigned(wide[i]) & 0xFF);
        }
    } else {
        // Other coding schemes send the bytes as they are, cut at 140 octets.
        const size_t count = text.size() < 140 ? text.size() : 140;
        PutOctet(hex, unsigned(count));
        for (size_t i = 0; i < count; ++i)
            PutOctet(hex, static_cast<unsigned char>(text[i]));
    }
    return int(hex.size());
}

// Carries out the two-step dialogue: announce the length, wait for the prompt, then send the PDU.
// A result of 0 means failure; a positive one says only that the PDU was written, and ReadResponse
// finds out what the modem made of it.
int CGsmModem::SendPdu(const SmsRequest& request) {
    std::string hex;
    if (EncodePdu(request, hex) == 0)
        return 0;
    // AT+CMGS wants the length without the service centre field, which is its length octet plus
    // the octets that it counts. With a 13-digit centre 8 + 1 = 9 are left out; for 11 destination
    // digits and two UCS-2 characters, 27 - 9 gives AT+CMGS=18.
    const int scaOctets = int(std::stoul(hex.substr(0, 2), nullptr, 16)) + 1;
    char command[32];
    const int length =
        std::snprintf(command, sizeof command, "AT+CMGS=%d\r", int(hex.size()) / 2 - scaOctets);
    if (m_port.Write(command, length) != length)
        return 0;
    char prompt[129] = {};
    const int got = m_port.Read(prompt, 128);
    if (got != 4 || std::memcmp(prompt, "\r\n> ", 4) != 0)
        return 0;
    // Ctrl-Z ends the PDU and makes the modem send it.
    hex += '\x1A';
    return m_port.Write(hex.data(), int(hex.size()));
}

// Adds one read to the reply collected so far and judges the whole: 1 for OK, -1 for an error, 0
// for not finished. The caller keeps the string between calls, because an answer may arrive in
// pieces.
int CGsmModem::ReadResponse(std::string& reply) {
    char buffer[128];
    const int got = m_port.Read(buffer, sizeof buffer);
    if (got > 0 && reply.size() < 16384)
        reply.append(buffer, std::min<size_t>(size_t(got), 16384 - reply.size()));
    // The comparison below looks at the last four characters and needs at least that many.
    if (got <= 0 || reply.size() <= 3)
        return 0;
    if (reply.compare(reply.size() - 4, 4, "OK\r\n") == 0)
        return 1;
    if (IsErrorAnswer(reply)) {
        if (log)
            log->Printf("gsmGetRespomse is %s", reply.c_str());
        return -1;
    }
    return 0;
}

CSmsService::CSmsService(CAppLog* log) : m_log(log), m_ring{} {
    m_modem.log = log;
    // Both are manual-reset events, so once set they stay set.
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_endedEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Started last, because the thread uses the events and the modem's log at once.
    m_thread = CreateThread(nullptr, 0, SenderThread, this, 0, nullptr);
}

CSmsService::~CSmsService() {
    // The thread has to end before the port and the events it uses are closed.
    Stop();
    Close();
    CloseHandle(m_stopEvent);
    CloseHandle(m_endedEvent);
}

void CSmsService::Log(const char* format, ...) {
    if (!m_log)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished line goes through "%s" so that a percent sign in it is not read as a format.
    m_log->Printf("%s", line);
}

BOOL CSmsService::Open(const char* port, DWORD baudRate, BYTE parity, BYTE byteSize, BYTE stopBits) {
    std::lock_guard<std::mutex> hold(m_portLock);
    if (!m_modem.Port().Open(port, baudRate, parity, byteSize, stopBits, m_log))
        return FALSE;
    return m_modem.StartModem();
}

BOOL CSmsService::Close() {
    std::lock_guard<std::mutex> hold(m_portLock);
    return m_modem.Port().Close();
}

BOOL CSmsService::GetPortState() {
    std::lock_guard<std::mutex> hold(m_portLock);
    return m_modem.Port().IsOpen();
}

// Refuses a message when the port is closed, the destination is not 1 to 15 digits or the ring is
// full. GetPortState has released the port lock before the ring lock is taken, so the two are not
// held together.
BOOL CSmsService::QueueMessage(const SmsRequest* request) {
    if (!request || !GetPortState())
        return FALSE;
    const std::string destination(request->destination,
                                  strnlen(request->destination, sizeof request->destination));
    if (destination.empty() || destination.size() > 15 || !AllDigits(destination)) {
        Log("sms destination refused: not 1 to 15 digits");
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(m_ringLock);
    if (m_full)
        return FALSE;
    // Copied whole, so the caller may reuse its request after the return.
    m_ring[m_write] = *request;
    m_ring[m_write].userData[sizeof request->userData - 1] = '\0';
    m_write = (m_write + 1) % kRingSize;
    m_empty = false;
    // Equal indices mean full after a put but empty after a take; the two flags tell these apart
    // and let all the slots be used.
    m_full = m_write == m_read;
    return TRUE;
}

BOOL CSmsService::SendSms(const char* phone, const char* text) {
    SmsRequest request{};
    // QueueMessage accepts digits only, so "+8613800100500" is queued as "8613800100500".
    if (phone && *phone == '+')
        ++phone;
    std::strncpy(request.destination, phone ? phone : "", sizeof request.destination - 1);
    std::strncpy(request.userData, text ? text : "", sizeof request.userData - 1);
    // Selects the UCS-2 branch of EncodePdu, which expects GBK text.
    request.codingScheme = 8;
    return QueueMessage(&request);
}

BOOL CSmsService::TakeMessage(SmsRequest& request) {
    std::lock_guard<std::mutex> hold(m_ringLock);
    if (m_empty)
        return FALSE;
    request = m_ring[m_read];
    m_read = (m_read + 1) % kRingSize;
    m_empty = m_read == m_write;
    m_full = false;
    return TRUE;
}

// Waits until the sender's current step is over; messages still in the ring are not sent. The
// cleared handle makes a second call, such as the destructor's, do nothing.
BOOL CSmsService::Stop() {
    if (m_thread) {
        SetEvent(m_stopEvent);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    return TRUE;
}

DWORD WINAPI CSmsService::SenderThread(LPVOID self) {
    static_cast<CSmsService*>(self)->RunSender();
    return 0;
}

// Runs one step of the state machine per turn: rest, take a message, send it, poll for its answer.
// Success, error and time-out all lead back to BeginRest, so a failed message is counted and not
// tried again.
void CSmsService::RunSender() {
    enum State { BeginRest, Rest, Send, AwaitReply, GiveUp } state = BeginRest;
    SmsRequest request{};
    std::string reply;
    ULONGLONG noted = GetTickCount64();
    // The wait paces the loop and also notices a stop request between two steps.
    while (WaitForSingleObject(m_stopEvent, 20) != WAIT_OBJECT_0) {
        switch (state) {
        case BeginRest:
            noted = GetTickCount64();
            state = Rest;
            break;
        case Rest:
            Sleep(300);
            state = TakeMessage(request) ? Send : Rest;
            break;
        case Send: {
            std::lock_guard<std::mutex> hold(m_portLock);
            if (m_modem.SendPdu(request) <= 0) {
                Log(" stSendMessage write failed\n");
                ++failed;
                state = BeginRest;
                break;
            }
            // ReadResponse appends to this string, so the previous message's answer must go first.
            reply.clear();
            noted = GetTickCount64();
            state = AwaitReply;
            break;
        }
        case AwaitReply: {
            // Sleeps before taking the lock, so that other callers can reach the port between
            // polls.
            Sleep(100);
            int result;
            {
                std::lock_guard<std::mutex> hold(m_portLock);
                result = m_modem.ReadResponse(reply);
            }
            const long seconds = long((GetTickCount64() - noted) / 1000);
            if (result == 1) {
                Log(" stSendMessageResponse GSM_OK %ld\n", seconds);
                ++delivered;
                state = BeginRest;
            } else if (result == -1) {
                Log(" stSendMessageResponse GSM_ERR %ld\n", seconds);
                ++failed;
                state = BeginRest;
            } else if (GetTickCount64() - noted >= replyTimeout) {
                state = GiveUp;
            }
            break;
        }
        case GiveUp: {
            Sleep(500);
            std::lock_guard<std::mutex> hold(m_portLock);
            (void)m_modem.Port().Write("\x1A\0", 2); // ends the modem's prompt; the message counts as failed
            Log(" stSendMessageResponse disp %ld\n", long((GetTickCount64() - noted) / 1000));
            ++failed;
            state = BeginRest;
            break;
        }
        }
    }
    SetEvent(m_endedEvent);
}
