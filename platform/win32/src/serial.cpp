#include "win32/error.h"
#include "win32/file_object.h"

namespace win32 {

HANDLE OpenSerialPort(LPCSTR, DWORD, DWORD) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

} // namespace win32
