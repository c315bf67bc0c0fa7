/*
 * Gathers a frame's packs in one buffer and has them parsed when a pack with another time stamp
 * arrives. That pack then starts the next gathering, so each result comes one frame late and the
 * last frame needs an extra pack to push it out. A lock in the handle serialises input, and a mark
 * byte tells a handle from other pointers.
 */
#include "records.h"
#include "platform/win32/win32.h"

#include <cstring>
#include <new>

namespace senrix {

constexpr BYTE kMark = 0xAA;
constexpr size_t kGatherSize = 10240;

struct Handle {
    BYTE mark = kMark;
    std::unique_ptr<Reader> reader;
    CRITICAL_SECTION lock;
    std::unique_ptr<BYTE[]> gather;
    size_t fill = 0;
    FrameSyncKey key{};

    Handle() { InitializeCriticalSection(&lock); }
    ~Handle() {
        DeleteCriticalSection(&lock);
        mark = 0xFF;
    }
};

Handle* Valid(SENRIX_HANDLE h) {
    auto* handle = static_cast<Handle*>(h);
    return handle != nullptr && handle->mark == kMark ? handle : nullptr;
}

struct Locked {
    explicit Locked(CRITICAL_SECTION* s) : s_(s) { EnterCriticalSection(s_); }
    ~Locked() { LeaveCriticalSection(s_); }
    CRITICAL_SECTION* s_;
};

} // namespace senrix

using namespace senrix;

SENRIX_API LONG SENRIX_Create(DWORD streamType, SENRIX_HANDLE* out) {
    if (out == nullptr)
        return SENRIX_E_INPUT;
    // Checked before the old handle is released, so a refused type leaves it alive.
    if (streamType != 1 && streamType != 2)
        return SENRIX_E_SUPPORT;
    if (*out != nullptr)
        SENRIX_Release(*out);
    *out = nullptr;
    auto* h = new (std::nothrow) Handle();
    if (h == nullptr)
        return SENRIX_E_MEMORY;
    h->reader = MakeReader(streamType);
    *out = h;
    return SENRIX_OK;
}

SENRIX_API LONG SENRIX_InputIVSDataPack(SENRIX_HANDLE handle, const IvsDataPack* pack, IvsResult* result) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return SENRIX_E_HANDLE;
    Locked lock(&h->lock);
    if (!h->reader || pack == nullptr || result == nullptr || (pack->data == nullptr && pack->length != 0))
        return SENRIX_E_INPUT;
    bool emitted = false;
    // Only the time stamp separates frames; interval and user bytes are not compared.
    if (h->fill > 0 && pack->key.timeStamp != h->key.timeStamp) {
        result->key = h->key;
        // Reset here because parsing only ever sets flags.
        result->hasTargets = result->hasEvent = result->hasRules = 0;
        h->reader->Parse(h->gather.get(), h->fill, result); // a failed parse still yields what was decoded
        h->fill = 0;
        emitted = true;
    }
    if (!h->gather) {
        h->gather.reset(new (std::nothrow) BYTE[kGatherSize]);
        if (!h->gather)
            return SENRIX_E_MEMORY;
    }
    // With 6000 bytes held, another 6000 exceed 10240, so the first are dropped and the new ones
    // stored from the start. A pack larger than the whole buffer is dropped as well.
    if (pack->length > kGatherSize - h->fill)
        h->fill = 0; // overflow drops what was gathered for this key
    if (pack->length <= kGatherSize) {
        if (pack->length > 0)
            std::memcpy(h->gather.get() + h->fill, pack->data, pack->length);
        h->fill += pack->length;
    }
    // The last pack of a frame decides the interval and user bytes that come back.
    h->key = pack->key;
    return emitted ? SENRIX_OK : SENRIX_GATHERED;
}

SENRIX_API LONG SENRIX_Release(SENRIX_HANDLE handle) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return SENRIX_E_HANDLE;
    { Locked lock(&h->lock); } // waits for a call in progress
    delete h;
    return SENRIX_OK;
}
