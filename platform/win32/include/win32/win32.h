// The Windows kernel, advapi and Winsock shapes for system code: include this instead of the
// platform's own headers.
#pragma once

#include "win32/types.h"
#include "win32/error.h"
#include "win32/sync.h"
#include "win32/codepage.h"
#include "win32/paths.h"
#include "win32/file.h"
#include "win32/drives.h"
#include "win32/iocp.h"
#include "win32/time.h"
#include "win32/process.h"
#include "win32/system.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/serial.h"
#include "win32/iphlpapi.h"
