#include "engine/startup.h"

HANDLE TakeInstanceMutex(const char* name) {
    HANDLE mutex = CreateMutex(nullptr, TRUE, name);
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return nullptr;
    }
    return mutex;
}
