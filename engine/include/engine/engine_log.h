// The engine's text debug log ("Tavo2000AppLog" in the current folder), created on first use.
#pragma once

#include "core/app_log.h"

CAppLog& EngineLog();
