// The root object with runtime class information, and the debug macros.
#pragma once

#include "platform/win32/types.h"

#include <cstdio>

#ifndef PASCAL
#define PASCAL
#endif
#ifndef AFXAPI
#define AFXAPI
#endif
#define afx_msg

// Debug checks. A failed ASSERT reports file and line on the standard error stream and the program
// goes on, as a debug build does after the report is dismissed.
void AfxAssertFailedLine(const char* file, int line);
// The format attribute has the compiler check the arguments against the format string, so a
// mismatched TRACE fails at build time where such warnings are errors.
void AfxTrace(LPCSTR format, ...) __attribute__((format(printf, 1, 2)));

#ifdef NDEBUG
// The expression is discarded unevaluated here, so an ASSERT must not contain a call the program
// depends on. VERIFY still evaluates its expression with NDEBUG and is the one to use for such
// calls.
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define TRACE(...) ((void)0)
#else
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__))
#define VERIFY(f) ASSERT(f)
#define TRACE(...) AfxTrace(__VA_ARGS__)
#endif
// The text goes through "%s", so a percent sign in it prints as it stands. TRACE1 to TRACE3 use
// their first argument as the format itself.
#define TRACE0(s) TRACE("%s", s)
#define TRACE1(s, a) TRACE(s, a)
#define TRACE2(s, a, b) TRACE(s, a, b)
#define TRACE3(s, a, b, c) TRACE(s, a, b, c)
// Checks only that the pointer is not null; the object's AssertValid is not called.
#define ASSERT_VALID(p) ASSERT((p) != nullptr)
// Calls through p, so p must already be known to be non-null.
#define ASSERT_KINDOF(cls, p) ASSERT((p)->IsKindOf(RUNTIME_CLASS(cls)))
#define DEBUG_NEW new
#define UNUSED_ALWAYS(x) ((void)(x))

class CObject;

// Class name, size, factory and base class of a class declared with DECLARE_DYNAMIC/DYNCREATE.
struct CRuntimeClass {
    // AFX_IMPLEMENT_RUNTIMECLASS fills this struct by position, so a change in the order of the
    // fields has to be made there too.
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    // Null for classes implemented with IMPLEMENT_DYNAMIC, which have no factory.
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass; // registry of every class, for FromName

    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    static CRuntimeClass* FromName(LPCSTR className);
    static CObject* CreateObject(LPCSTR className);
};

// Links a runtime class into the registry at start-up.
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* newClass);
};

class CObject {
public:
    // Written out by hand because DECLARE_DYNAMIC adds an override, and the root has nothing to
    // override.
    static CRuntimeClass classCObject;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;
    BOOL IsSerializable() const { return FALSE; }
    virtual void AssertValid() const {}

protected:
    // Protected, so a plain CObject cannot be created or copied on its own, only as part of a
    // derived class.
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// Pastes the name twice: RUNTIME_CLASS(CObject) becomes (&CObject::classCObject). A class without
// its own DECLARE macro does not compile here, since the inherited record has another name.
#define RUNTIME_CLASS(cls) (&cls::class##cls)

// Leaves the access at public, so members that follow the macro need their own access specifier.
#define DECLARE_DYNAMIC(cls)                                                                                 \
public:                                                                                                      \
    static CRuntimeClass class##cls;                                                                         \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                               \
    DECLARE_DYNAMIC(cls)                                                                                     \
    static CObject* PASCAL CreateObject();

#define DECLARE_SERIAL(cls) DECLARE_DYNCREATE(cls)

// The record holds only constants and addresses, so it is filled before dynamic initialization
// starts, and base pointers are good whatever order the source files initialize in. Use it in one
// source file per class, with an unqualified name because the name is pasted into identifiers.
#define AFX_IMPLEMENT_RUNTIMECLASS(cls, base, schema, factory)                                               \
    CRuntimeClass cls::class##cls = {#cls,    static_cast<int>(sizeof(cls)), schema,                         \
                                     factory, RUNTIME_CLASS(base),           nullptr};                       \
    static AFX_CLASSINIT _init_##cls(&cls::class##cls);                                                      \
    CRuntimeClass* cls::GetRuntimeClass() const {                                                            \
        return RUNTIME_CLASS(cls);                                                                           \
    }

#define IMPLEMENT_DYNAMIC(cls, base) AFX_IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, nullptr)
// The factory calls new without arguments, so the class must be default constructible and not
// abstract.
#define IMPLEMENT_DYNCREATE(cls, base)                                                                       \
    CObject* PASCAL cls::CreateObject() {                                                                    \
        return new cls;                                                                                      \
    }                                                                                                        \
    AFX_IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, cls::CreateObject)
#define IMPLEMENT_SERIAL(cls, base, schema)                                                                  \
    CObject* PASCAL cls::CreateObject() {                                                                    \
        return new cls;                                                                                      \
    }                                                                                                        \
    AFX_IMPLEMENT_RUNTIMECLASS(cls, base, schema, cls::CreateObject)

// Checked casts over the runtime classes: null when the object is not of the class.
CObject* AfxDynamicDownCast(CRuntimeClass* cls, CObject* object);
// The cast is applied to the checked result, so a failed check gives null.
#define DYNAMIC_DOWNCAST(cls, p) (static_cast<cls*>(AfxDynamicDownCast(RUNTIME_CLASS(cls), (p))))
// No runtime check, even in debug builds: the caller must already know the object's class.
#define STATIC_DOWNCAST(cls, p) (static_cast<cls*>(p))
