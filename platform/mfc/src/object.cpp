/*
 * Provides run-time type information: each class descriptor points to its base, and registered
 * descriptors form one linked list guarded by a mutex. Type tests climb the base chain, while
 * creation by name searches the list and then calls the factory found there.
 */
#include "platform/mfc/object.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr,
                                       nullptr};

namespace {
// Both globals are constant-initialised, so descriptors can register themselves during static
// initialisation, whatever order the source files run in.
std::mutex g_classLock;
CRuntimeClass* g_firstClass = nullptr;
} // namespace

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* newClass) {
    std::lock_guard<std::mutex> lock(g_classLock);
    // The descriptor is linked in, not copied, so it must stay alive. Insertion at the head means
    // the latest of two equal names is found first.
    newClass->m_pNextClass = g_firstClass;
    g_firstClass = newClass;
}

CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        // A class counts as derived from itself. A null base gives FALSE, as the loop ends before
        // comparing null.
        if (c == base)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
    if (!className)
        return nullptr;
    // The root descriptor is defined without being put on the list, so it needs its own test.
    if (std::strcmp(className, "CObject") == 0)
        return &CObject::classCObject;
    std::lock_guard<std::mutex> lock(g_classLock);
    for (CRuntimeClass* c = g_firstClass; c; c = c->m_pNextClass) {
        if (std::strcmp(c->m_lpszClassName, className) == 0)
            return c;
    }
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCSTR className) {
    CRuntimeClass* c = FromName(className);
    // FromName has released the lock by now, so a factory may itself look up classes.
    return c ? c->CreateObject() : nullptr;
}

CObject* AfxDynamicDownCast(CRuntimeClass* cls, CObject* object) {
    return object && object->IsKindOf(cls) ? object : nullptr;
}

void AfxAssertFailedLine(const char* file, int line) {
    // Only reports the failure; execution continues after the call.
    std::fprintf(stderr, "ASSERT failed: %s(%d)\n", file, line);
}

void AfxTrace(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
