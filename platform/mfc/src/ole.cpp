/*
 * Implements the automation strings and variants, the conversions between variant types, and the
 * per-thread initialisation count behind the COM and OLE start-up calls. Strings carry their byte
 * length in front of the text, and every allocation, copy and free relies on that layout. A type
 * conversion reads the source as text, date or number, builds a separate result, and replaces the
 * destination only on success. Narrow text is GBK and is converted to UTF-16 on the way into a
 * string and back on the way out.
 */
#include "platform/mfc/ole.h"

#include "platform/win32/codepage.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Counts the initialisations not yet balanced on this thread; other threads have their own count.
thread_local int t_comInits = 0;

// A BSTR is preceded by its byte length (32 bits) and followed by a NUL character.
BSTR AllocBytes(const void* data, UINT byteLength) {
    // The spare byte covers odd byte lengths. With 3 data bytes, offsets 3 to 5 are zeroed, so the
    // 16-bit unit at offset 4 is a full NUL.
    char* block = static_cast<char*>(std::malloc(sizeof(DWORD) + byteLength + sizeof(OLECHAR) + 1));
    if (!block)
        return nullptr;
    const DWORD length = byteLength;
    std::memcpy(block, &length, sizeof(length));
    // Callers get a pointer just past the length, so the block can only be freed through
    // SysFreeString, which steps back to its real start.
    char* text = block + sizeof(DWORD);
    if (data)
        std::memcpy(text, data, byteLength);
    else
        std::memset(text, 0, byteLength);
    std::memset(text + byteLength, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(text);
}

size_t WideLength(LPCOLESTR text) {
    size_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

// The value of a numeric, boolean or date variant as a double (integers beyond 2^53 go through
// ReadInteger instead).
bool ReadNumber(const VARIANT& v, double* out) {
    switch (v.vt) {
    case VT_EMPTY:
        *out = 0;
        return true;
    case VT_I1:
        *out = v.cVal;
        return true;
    case VT_UI1:
        *out = v.bVal;
        return true;
    case VT_I2:
        *out = v.iVal;
        return true;
    case VT_UI2:
        *out = v.uiVal;
        return true;
    case VT_I4:
        *out = v.lVal;
        return true;
    case VT_INT:
        *out = v.intVal;
        return true;
    case VT_UI4:
        *out = v.ulVal;
        return true;
    case VT_UINT:
        *out = v.uintVal;
        return true;
    case VT_I8:
        *out = static_cast<double>(v.llVal);
        return true;
    case VT_UI8:
        *out = static_cast<double>(v.ullVal);
        return true;
    case VT_R4:
        *out = v.fltVal;
        return true;
    case VT_R8:
        *out = v.dblVal;
        return true;
    case VT_DATE:
        *out = v.date;
        return true;
    // True is -1 in automation, so any non-zero flag reads as -1, not 1.
    case VT_BOOL:
        *out = v.boolVal ? -1 : 0;
        return true;
    case VT_BSTR: {
        // The stored length decides how much is read, and a null string counts as empty.
        const std::string text =
            win32::WideToGbk(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)));
        const char* begin = text.c_str();
        while (*begin == ' ')
            ++begin;
        // Blank text is not a number, unlike VT_EMPTY, which reads as 0.
        if (!*begin)
            return false;
        char* end = nullptr;
        errno = 0;
        *out = std::strtod(begin, &end);
        while (end && *end == ' ')
            ++end;
        // The whole text must be consumed apart from trailing spaces: "12 " is accepted, "12abc"
        // is not. A result out of range, such as "1e999", sets errno and is refused too.
        return errno == 0 && end && *end == '\0';
    }
    default:
        return false;
    }
}

bool IsInteger(VARTYPE vt) {
    return vt == VT_I1 || vt == VT_UI1 || vt == VT_I2 || vt == VT_UI2 || vt == VT_I4 || vt == VT_UI4 ||
           vt == VT_INT || vt == VT_UINT || vt == VT_I8 || vt == VT_UI8;
}

HRESULT StoreInteger(VARIANT* dest, VARTYPE type, long double value) {
    // Rounding comes before the range test, so for VT_I1 127.4 is stored as 127, while 127.5
    // becomes 128 and overflows.
    value = std::nearbyint(value); // halves go to the even neighbour, as automation rounds
    // Both comparisons are false for NaN, so it ends as an overflow instead of reaching an
    // undefined cast.
    auto fits = [&](long double lo, long double hi) { return value >= lo && value <= hi; };
    switch (type) {
    case VT_I1:
        if (!fits(-128, 127))
            return DISP_E_OVERFLOW;
        dest->cVal = static_cast<CHAR>(value);
        break;
    case VT_UI1:
        if (!fits(0, 255))
            return DISP_E_OVERFLOW;
        dest->bVal = static_cast<BYTE>(value);
        break;
    case VT_I2:
        if (!fits(-32768, 32767))
            return DISP_E_OVERFLOW;
        dest->iVal = static_cast<SHORT>(value);
        break;
    case VT_UI2:
        if (!fits(0, 65535))
            return DISP_E_OVERFLOW;
        dest->uiVal = static_cast<USHORT>(value);
        break;
    case VT_I4:
    case VT_INT:
        if (!fits(-2147483648.0L, 2147483647.0L))
            return DISP_E_OVERFLOW;
        // VT_INT can share this case because lVal and intVal occupy the same storage in the union.
        dest->lVal = static_cast<LONG>(value);
        break;
    case VT_UI4:
    case VT_UINT:
        if (!fits(0, 4294967295.0L))
            return DISP_E_OVERFLOW;
        dest->ulVal = static_cast<ULONG>(value);
        break;
    case VT_I8:
        if (!fits(-9223372036854775808.0L, 9223372036854775807.0L))
            return DISP_E_OVERFLOW;
        dest->llVal = static_cast<LONGLONG>(value);
        break;
    case VT_UI8:
        if (!fits(0, 18446744073709551615.0L))
            return DISP_E_OVERFLOW;
        dest->ullVal = static_cast<ULONGLONG>(value);
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    // The type is set only after the value is stored, so an error leaves dest untouched.
    dest->vt = type;
    return S_OK;
}

std::string FormatText(const VARIANT& v, USHORT flags) {
    char buf[64];
    switch (v.vt) {
    case VT_EMPTY:
        return "";
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
            return v.boolVal ? "True" : "False";
        return v.boolVal ? "-1" : "0";
    case VT_R4:
        // Seven digits hide the noise of the widening to double: 0.1f prints as 0.1, not
        // 0.100000001490116.
        std::snprintf(buf, sizeof(buf), "%.7g", static_cast<double>(v.fltVal));
        return buf;
    case VT_R8:
        std::snprintf(buf, sizeof(buf), "%.15g", v.dblVal);
        return buf;
    case VT_DATE:
        return COleDateTime(v.date).Format().GetString();
    case VT_I8:
        std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(v.llVal));
        return buf;
    case VT_UI8:
        std::snprintf(buf, sizeof(buf), "%llu", static_cast<unsigned long long>(v.ullVal));
        return buf;
    // The integer types left here have at most 32 bits, which a double holds exactly.
    // VariantChangeType filters out types that ReadNumber cannot read before calling, so its
    // result is not tested.
    default: {
        double d = 0;
        ReadNumber(v, &d);
        std::snprintf(buf, sizeof(buf), "%.0f", d);
        return buf;
    }
    }
}

} // namespace

HRESULT CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID, DWORD) {
    // Nested calls return S_FALSE, which still counts as success, so each of them needs its own
    // CoUninitialize. Both arguments are ignored.
    return t_comInits++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_comInits > 0)
        --t_comInits;
}

HRESULT OleInitialize(LPVOID reserved) {
    return CoInitialize(reserved);
}
void OleUninitialize() {
    CoUninitialize();
}
BOOL AfxOleInit() {
    return SUCCEEDED(OleInitialize(nullptr));
}

BSTR SysAllocString(LPCOLESTR text) {
    // Null text gives a null string, while empty text gives an allocated string of length 0.
    return text ? SysAllocStringLen(text, static_cast<UINT>(WideLength(text))) : nullptr;
}

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
    return AllocBytes(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) {
    return AllocBytes(bytes, length);
}

INT SysReAllocString(BSTR* target, LPCOLESTR text) {
    // The copy is made before the old string is freed, so text may point into *target, and a
    // failed allocation leaves *target as it was. Null text sets it to null and succeeds.
    BSTR copy = SysAllocString(text);
    if (text && !copy)
        return FALSE;
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<char*>(text) - sizeof(DWORD));
}

UINT SysStringByteLen(BSTR text) {
    if (!text)
        return 0;
    DWORD length;
    std::memcpy(&length, reinterpret_cast<char*>(text) - sizeof(DWORD), sizeof(length));
    return length;
}

UINT SysStringLen(BSTR text) {
    // The prefix counts bytes, so the division gives characters: 10 bytes are 5 characters.
    // Embedded NULs are included, and null gives 0.
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

void VariantInit(VARIANTARG* v) {
    std::memset(v, 0, sizeof(*v));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* v) {
    if (!v)
        return E_INVALIDARG;
    // The string must be freed before VariantInit wipes the pointer. This reads vt, so the variant
    // must have been initialised.
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source) {
    if (!dest || !source)
        return E_INVALIDARG;
    if (dest == source)
        return S_OK;
    VARIANT copy = *source;
    if (source->vt == VT_BSTR && source->bstrVal) {
        // Copying by byte length keeps embedded NULs and an odd last byte. Without a separate
        // allocation both variants would free the same string.
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source->bstrVal),
                                             SysStringByteLen(source->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    }
    // The old value is released only now, so running out of memory leaves dest unchanged.
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE type) {
    if (!dest || !source)
        return E_INVALIDARG;
    // Tested before the VT_NULL check, so a null variant can still be copied to VT_NULL though it
    // converts to nothing else.
    if (source->vt == type)
        return VariantCopy(dest, source);
    if (source->vt == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    VARIANT result;
    VariantInit(&result);
    if (type == VT_BSTR) {
        if (!(source->vt == VT_EMPTY || source->vt == VT_BOOL || source->vt == VT_DATE ||
              source->vt == VT_R4 || source->vt == VT_R8 || IsInteger(source->vt)))
            return DISP_E_TYPEMISMATCH;
        const std::u16string wide = win32::GbkToWide(FormatText(*source, flags));
        result.vt = VT_BSTR;
        result.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    } else if (type == VT_DATE && source->vt == VT_BSTR) {
        COleDateTime parsed;
        const std::string text = win32::WideToGbk(
            std::u16string_view(source->bstrVal ? source->bstrVal : u"", SysStringLen(source->bstrVal)));
        if (!parsed.ParseDateTime(text.c_str()))
            return DISP_E_TYPEMISMATCH;
        result.vt = VT_DATE;
        result.date = parsed.m_dt;
    } else {
        // Exact for integers up to 64 bits: read them as integers, the rest as doubles.
        long double value;
        // Passing these through a double would lose digits: 9007199254740993 would come back as
        // 9007199254740992.
        if (source->vt == VT_I8) {
            value = static_cast<long double>(source->llVal);
        } else if (source->vt == VT_UI8) {
            value = static_cast<long double>(source->ullVal);
        } else {
            double d;
            if (!ReadNumber(*source, &d))
                return DISP_E_TYPEMISMATCH;
            value = d;
        }
        if (IsInteger(type)) {
            const HRESULT hr = StoreInteger(&result, type, value);
            if (FAILED(hr))
                return hr;
        } else if (type == VT_R8) {
            result.vt = VT_R8;
            result.dblVal = static_cast<double>(value);
        } else if (type == VT_R4) {
            // The narrowing cast is undefined beyond the float range, so a value such as 1e39 is
            // refused first.
            if (std::fabs(static_cast<double>(value)) > std::numeric_limits<float>::max())
                return DISP_E_OVERFLOW;
            result.vt = VT_R4;
            result.fltVal = static_cast<float>(value);
        } else if (type == VT_BOOL) {
            result.vt = VT_BOOL;
            // No rounding happens here: 0.4 becomes true, although it would be stored as 0 in an
            // integer type.
            result.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        } else if (type == VT_DATE) {
            result.vt = VT_DATE;
            result.date = static_cast<double>(value);
        } else if (type == VT_EMPTY) {
            result.vt = VT_EMPTY;
        } else {
            return DISP_E_BADVARTYPE;
        }
    }
    // dest may be the same variant as source, as in COleVariant::ChangeType, so clearing waits
    // until the source has been read completely.
    VariantClear(dest);
    *dest = result;
    return S_OK;
}

COleVariant::COleVariant(LPCSTR text) {
    VariantInit(this);
    // Null text becomes an empty string, not a VT_EMPTY variant.
    const std::u16string wide = win32::GbkToWide(text ? text : "");
    vt = VT_BSTR;
    bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

COleVariant::COleVariant(LONG value, VARTYPE type) {
    VariantInit(this);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_I4;
    source.lVal = value;
    // If the value does not fit the requested type it is kept as VT_I4: 70000 with VT_I2 stays a
    // VT_I4 of 70000.
    if (FAILED(VariantChangeType(this, &source, 0, type)))
        *static_cast<VARIANT*>(this) = source;
}

void COleVariant::ChangeType(VARTYPE type, LPVARIANT source) {
    // Without a source the variant is converted in place. A failed conversion leaves it as it was,
    // and the caller can tell only by looking at vt.
    VariantChangeType(this, source ? source : this, 0, type);
}

CString::CString(LPCWSTR wide) : m_str(wide ? win32::WideToGbk(wide) : std::string()) {}

WCHAR* CString::AllocSysString() const {
    const std::u16string wide = win32::GbkToWide(m_str);
    // The caller owns the returned string and must release it with SysFreeString.
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}
