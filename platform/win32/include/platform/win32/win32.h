// The Windows kernel, advapi and Winsock shapes for system code: include this instead of the
// platform's own headers.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/error.h"
#include "platform/win32/sync.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "platform/win32/file.h"
#include "platform/win32/drives.h"
#include "platform/win32/iocp.h"
#include "platform/win32/time.h"
#include "platform/win32/process.h"
#include "platform/win32/system.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"
#include "platform/win32/serial.h"
#include "platform/win32/iphlpapi.h"
