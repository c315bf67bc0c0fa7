#include "engine/engine_log.h"

CAppLog& EngineLog() {
    static CAppLog log("Tavo2000AppLog", 32);
    return log;
}
