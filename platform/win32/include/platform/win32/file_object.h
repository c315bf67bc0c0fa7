// Objects behind file handles (disk files, serial ports, volumes), for the stand-in libraries.
// ReadFile/WriteFile/FlushFileBuffers/CancelIo dispatch to these virtuals.
#pragma once

#include "platform/win32/kernel_object.h"

namespace win32 {

class FileObject : public Waitable {
public:
    // Signalled state of a file handle (set when an overlapped operation without event completes).
    bool IsSignaled(DWORD) const override { return signaled_; }

    // Same contract as ReadFile/WriteFile, including overlapped forms (ERROR_IO_PENDING).
    virtual BOOL Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) = 0;
    virtual BOOL Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) = 0;
    virtual BOOL Flush() { return TRUE; }
    virtual BOOL Cancel() { return TRUE; }
    // FILE_TYPE_DISK (1), FILE_TYPE_CHAR (2) ...
    virtual DWORD FileType() const = 0;

protected:
    bool signaled_ = false; // dispatcher lock
};

// CreateFile hands names of serial ports ("COM3", "\\\\.\\COM3") to this opener. Returns null with the
// last error set when the port cannot be opened.
HANDLE OpenSerialPort(LPCSTR name, DWORD access, DWORD flagsAndAttributes);

} // namespace win32
