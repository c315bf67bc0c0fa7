/*
 * Hands out one process-wide log, constructed on the first call.
 */
#include "engine/engine_log.h"

CAppLog& EngineLog() {
    static CAppLog log("Tavo2000AppLog", 1024);
    return log;
}
