// The OLE automation subset the program uses: COM start-up calls that succeed, BSTR strings
// (UTF-16 with a length prefix) and VARIANT values with their conversions.
#pragma once

#include "platform/mfc/text.h"
#include "platform/mfc/time.h"

typedef WCHAR OLECHAR;
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef USHORT VARTYPE;
typedef SHORT VARIANT_BOOL;
typedef LONG SCODE;

#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define DISP_E_TYPEMISMATCH (static_cast<HRESULT>(0x80020005u))
#define DISP_E_OVERFLOW (static_cast<HRESULT>(0x8002000Au))
#define DISP_E_BADVARTYPE (static_cast<HRESULT>(0x80020008u))
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106u))
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

// Variant types (constants, not macros, so that other layers may name their own in a namespace).
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        SHORT iVal;
        USHORT uiVal;
        CHAR cVal;
        BYTE bVal;
        FLOAT fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        void* byref;
    };
};
typedef tagVARIANT VARIANT;
typedef tagVARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

// COM start-up: succeeds (S_OK the first time on a thread, S_FALSE after).
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
BOOL AfxOleInit();

// BSTR: null stands for the empty string. Lengths are in characters (SysStringLen) or bytes.
BSTR SysAllocString(LPCOLESTR text);
BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);
INT SysReAllocString(BSTR* target, LPCOLESTR text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

void VariantInit(VARIANTARG* v);
HRESULT VariantClear(VARIANTARG* v);
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source);
// Conversions between the numeric types, VT_BOOL, VT_DATE and VT_BSTR (text read and written as
// numbers and "YYYY-MM-DD HH:MM:SS" dates). DISP_E_OVERFLOW when the value does not fit,
// DISP_E_TYPEMISMATCH when it cannot be read as the type.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE type);

// A VARIANT that clears itself.
class COleVariant : public tagVARIANT {
public:
    COleVariant() { VariantInit(this); }
    COleVariant(const VARIANT& v) {
        VariantInit(this);
        VariantCopy(this, &v);
    }
    COleVariant(const COleVariant& v) : COleVariant(static_cast<const VARIANT&>(v)) {}
    COleVariant(LPCSTR text);
    COleVariant(const CString& text) : COleVariant(text.GetString()) {}
    COleVariant(LONG value, VARTYPE type = VT_I4);
    COleVariant(double value) {
        VariantInit(this);
        vt = VT_R8;
        dblVal = value;
    }
    COleVariant(const COleDateTime& value) {
        VariantInit(this);
        vt = VT_DATE;
        date = value.m_dt;
    }
    ~COleVariant() { VariantClear(this); }
    COleVariant& operator=(const COleVariant& v) {
        if (this != &v)
            VariantCopy(this, &v);
        return *this;
    }
    void Clear() { VariantClear(this); }
    void ChangeType(VARTYPE type, LPVARIANT source = nullptr);
    operator LPVARIANT() { return this; }
    operator const VARIANT*() const { return this; }
};

// In-process drag and drop: a data source offers global memory blocks by clipboard format, the drag
// runs its own modal loop with the mouse captured, and drop targets registered for windows see the
// drag enter, move over, leave and drop.
#include "platform/mfc/geometry.h"
#include "platform/mfc/wnd.h"
#include "platform/win32/system.h"

#include <map>

typedef UINT CLIPFORMAT;
#ifndef CF_TEXT
#define CF_TEXT 1u
#endif
typedef DWORD DROPEFFECT;
#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u

class COleDataSource;

// The receiving side of a drag's data.
class COleDataObject {
public:
    COleDataObject() = default;
    void Attach(COleDataSource* source) { m_source = source; }
    void Release() { m_source = nullptr; }
    BOOL IsDataAvailable(CLIPFORMAT format) const;
    // A copy of the data in a new moveable block; the caller frees it. Null when not offered.
    HGLOBAL GetGlobalData(CLIPFORMAT format) const;

private:
    COleDataSource* m_source = nullptr;
};

class COleDropTarget;

class COleDataSource : public CCmdTarget {
public:
    COleDataSource() = default;
    ~COleDataSource() override { Empty(); }
    // Offers the block under the format; the source owns it from now on.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL data);
    void Empty();
    HGLOBAL FindData(CLIPFORMAT format) const;
    // Runs the drag until the left button goes up (a drop on the target under the cursor) or Esc
    // (cancelled). The drag starts once the cursor leaves startRect (screen coordinates; null: the
    // system's drag distance around the cursor). Returns the effect of the drop, DROPEFFECT_NONE when
    // nothing was dropped.
    DROPEFFECT DoDragDrop(DROPEFFECT allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT startRect = nullptr, void* dropSource = nullptr);

private:
    std::map<CLIPFORMAT, HGLOBAL> m_data;
};

class COleDropTarget : public CCmdTarget {
public:
    COleDropTarget() = default;
    ~COleDropTarget() override { Revoke(); }
    // One target per window; FALSE when the window has one already.
    BOOL Register(CWnd* wnd);
    void Revoke();
    // The target registered for a window or its nearest ancestor.
    static COleDropTarget* PASCAL FindTarget(HWND hwnd, HWND* registered);

    // Points are in the window's client coordinates.
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    // OnDropEx answers (DROPEFFECT)-1 to leave the drop to OnDrop.
    virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault, DROPEFFECT dropList,
                                CPoint point);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT dropEffect, CPoint point);

    HWND m_hWnd = nullptr;
};
