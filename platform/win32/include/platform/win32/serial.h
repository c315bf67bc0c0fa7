// Serial ports. CreateFile("COMn") or CreateFile("\\\\.\\COMn") opens the Linux device that the
// settings give for port n: the environment variable TAVO_COM<n> (for example /dev/pts/5), else the
// key "COM<n>" of section [Ports] in "serial.ini" in the program folder, else /dev/ttyS<n-1>.
// A port is open once at a time (a second open fails with ERROR_ACCESS_DENIED).
//
// Overlapped reads and writes (FILE_FLAG_OVERLAPPED) that cannot finish at once return FALSE with
// ERROR_IO_PENDING; on completion the OVERLAPPED holds the Win32 error code in Internal (0 on
// success) and the byte count in InternalHigh, and its event (or else the port handle) is set.
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <vector>

typedef struct _DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1; // check received parity
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1; // discard received NUL bytes
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} DCB, *LPDCB;
static_assert(sizeof(DCB) == 28);

typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;
static_assert(sizeof(COMMTIMEOUTS) == 20);

typedef struct _COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;
static_assert(sizeof(COMSTAT) == 12);

#define CBR_110 110u
#define CBR_300 300u
#define CBR_600 600u
#define CBR_1200 1200u
#define CBR_2400 2400u
#define CBR_4800 4800u
#define CBR_9600 9600u
#define CBR_14400 14400u
#define CBR_19200 19200u
#define CBR_38400 38400u
#define CBR_56000 56000u
#define CBR_57600 57600u
#define CBR_115200 115200u
#define CBR_128000 128000u
#define CBR_256000 256000u

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

#define CE_RXOVER 0x0001u
#define CE_OVERRUN 0x0002u
#define CE_RXPARITY 0x0004u
#define CE_FRAME 0x0008u
#define CE_BREAK 0x0010u

#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define RESETDEV 7
#define SETBREAK 8
#define CLRBREAK 9

// Line settings. SetCommState refuses (ERROR_INVALID_PARAMETER) a rate Linux has no setting for
// (14400, 56000, 128000, 256000, 76800 ...), byte sizes outside 5..8 and unknown parity or stop codes.
BOOL GetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommState(HANDLE port, LPDCB dcb);
// "9600,n,8,1[,x|p]" or "baud=9600 parity=N data=8 stop=1 [xon=on] [octs=on] [dtr=on|off|hs] [rts=...]".
BOOL BuildCommDCB(LPCSTR definition, LPDCB dcb);
#define BuildCommDCBA BuildCommDCB

// Read time-outs: ReadIntervalTimeout MAXDWORD with zero totals returns at once with what has
// arrived; MAXDWORD interval and multiplier with a constant waits up to the constant for the first
// byte; otherwise a read ends when the buffer is full, when ReadIntervalTimeout passes between two
// bytes, or when multiplier * bytes + constant passes (zero: no limit). A time-out is not an error:
// the call succeeds with the bytes that came. Writes likewise with their two values.
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
BOOL PurgeComm(HANDLE port, DWORD flags);
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
BOOL SetCommBreak(HANDLE port);
BOOL ClearCommBreak(HANDLE port);

namespace win32 {

// The Linux device of port n (1 = COM1) by the settings above.
std::string SerialDevicePath(int port);
// The port numbers the settings name, and the ttyS ports that have hardware behind them, ascending.
std::vector<int> SerialPortNumbers();

} // namespace win32
