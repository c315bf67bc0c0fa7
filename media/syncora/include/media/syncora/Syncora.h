// Main and sub data synchroniser: pairs two streams of timed data by the time stamps of their keys
// and hands matched pairs (and unmatched main data alone) to a callback.
#pragma once

#include "media/senrix/FrameSyncKey.h"
#include "platform/win32/types.h"

#if defined(SYNCORA_BUILD)
#define SYNCORA_API extern "C" __attribute__((visibility("default")))
#else
#define SYNCORA_API extern "C"
#endif

#define SYNCORA_OK ((LONG)0)
#define SYNCORA_E_HANDLE ((LONG)0x80000000)
#define SYNCORA_E_MEMORY ((LONG)0x80000002)
#define SYNCORA_E_QUEUE ((LONG)0x80000003)
#define SYNCORA_E_ARGUMENT ((LONG)0x80000005)
#define SYNCORA_E_OUTOFMEMORY ((LONG)0x8007000E)

// Passed to the callback; the pointers are valid during the callback only.
typedef struct _SyncDataRecord {
    BYTE* mainData;
    DWORD mainLength;
    BYTE* subData; // null when the main datum goes alone
    DWORD subLength;
    FrameSyncKey key;
} SyncDataRecord;

typedef void (*SYNCORA_CALLBACK)(SyncDataRecord* record, void* user);
typedef void* SYNCORA_HANDLE;

SYNCORA_API LONG SYNCORA_Create(SYNCORA_HANDLE* handle);
SYNCORA_API LONG SYNCORA_ConfigMainDataBuf(SYNCORA_HANDLE handle, DWORD count, DWORD size);
SYNCORA_API LONG SYNCORA_ConfigSubDataBuf(SYNCORA_HANDLE handle, DWORD count, DWORD size);
SYNCORA_API LONG SYNCORA_RegisterSyncDataCallBack(SYNCORA_HANDLE handle, SYNCORA_CALLBACK callback,
                                                  void* user);
SYNCORA_API LONG SYNCORA_InputMainData(SYNCORA_HANDLE handle, const FrameSyncKey* key, const BYTE* data,
                                       DWORD length);
SYNCORA_API LONG SYNCORA_InputSubData(SYNCORA_HANDLE handle, const FrameSyncKey* key, const BYTE* data,
                                      DWORD length);
SYNCORA_API LONG SYNCORA_GetUnmatchedMainDataCount(SYNCORA_HANDLE handle, DWORD* count);
// The buffer stays valid until the next call on the handle.
SYNCORA_API LONG SYNCORA_GetUnmatchedMainData(SYNCORA_HANDLE handle, BYTE** data, DWORD* length);
SYNCORA_API LONG SYNCORA_Reset(SYNCORA_HANDLE handle);
SYNCORA_API LONG SYNCORA_Release(SYNCORA_HANDLE handle);
