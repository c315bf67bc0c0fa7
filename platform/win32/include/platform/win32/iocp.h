// I/O completion ports. Overlapped reads and writes of disk files associated with a port complete
// on it once each, with the bytes transferred (a short transfer reports its real count) and the
// file's completion key; a failed operation comes back as FALSE with its OVERLAPPED and the error.
#pragma once

#include "platform/win32/error.h"
#include "platform/win32/types.h"

typedef ULONG_PTR* PULONG_PTR;

// A new port: CreateIoCompletionPort(INVALID_HANDLE_VALUE, NULL, 0, threads). Associating a file:
// CreateIoCompletionPort(file, port, key, 0) returns the port.
HANDLE CreateIoCompletionPort(HANDLE fileHandle, HANDLE existingCompletionPort, ULONG_PTR completionKey,
                              DWORD numberOfConcurrentThreads);
// TRUE with a packet; FALSE with *overlapped set for a failed operation (GetLastError is its error);
// FALSE with *overlapped NULL on time-out (WAIT_TIMEOUT) or a closed port (ERROR_ABANDONED_WAIT_0).
BOOL GetQueuedCompletionStatus(HANDLE completionPort, LPDWORD numberOfBytesTransferred,
                               PULONG_PTR completionKey, LPOVERLAPPED* overlapped, DWORD milliseconds);
BOOL PostQueuedCompletionStatus(HANDLE completionPort, DWORD numberOfBytesTransferred,
                                ULONG_PTR completionKey, LPOVERLAPPED overlapped);
