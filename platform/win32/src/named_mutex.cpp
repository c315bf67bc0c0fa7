#include "win32/sync_internal.h"

namespace win32 {

HANDLE CreateNamedMutex(LPCSTR name) { return CreateNamedMutexDefault(name); }
HANDLE OpenNamedMutex(LPCSTR name) { return OpenNamedMutexDefault(name); }

} // namespace win32
