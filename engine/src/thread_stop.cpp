/*
 * Waits for a thread already told to stop, however long it takes, logging once the grace period
 * passes, then closes and nulls its handle.
 */
#include "engine/thread_stop.h"

#include "engine/engine_log.h"

void JoinStoppedThread(HANDLE& thread, DWORD graceMs, const char* what) {
    if (!thread)
        return;
    if (WaitForSingleObject(thread, graceMs) != WAIT_OBJECT_0) {
        EngineLog().Printf("%s did not stop within %u ms; waiting for it", what,
                           static_cast<unsigned>(graceMs));
        WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
    thread = nullptr;
}
