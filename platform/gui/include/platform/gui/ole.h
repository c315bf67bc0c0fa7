// A small COM base for the picture code: GUIDs, IUnknown, streams over global memory blocks and the
// OLE picture (IPicture) decoded by the picture codec module. Objects are reference counted and free
// themselves on their last Release; there is no apartment, registry or class factory.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/win32/types.h"
#include "platform/win32/system.h"

#include <cstring>

static_assert(sizeof(GUID) == 16);
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b ? TRUE : FALSE;
}
#define IsEqualIID IsEqualGUID
#define IsEqualCLSID IsEqualGUID

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002u))
#define E_UNEXPECTED (static_cast<HRESULT>(0x8000FFFFu))
#define STG_E_INVALIDFUNCTION (static_cast<HRESULT>(0x80030001u))
#define STG_E_INVALIDPOINTER (static_cast<HRESULT>(0x80030009u))
#define STG_E_READFAULT (static_cast<HRESULT>(0x8003001Eu))
#define STG_E_MEDIUMFULL (static_cast<HRESULT>(0x80030070u))
#define CTL_E_INVALIDPICTURE (static_cast<HRESULT>(0x800A01E1u))

// Interface ids of this system (the values are its own).
inline constexpr IID IID_IUnknown = {
    0x7A5E0000, 0x0001, 0x4C31, {0x9B, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline constexpr IID IID_ISequentialStream = {
    0x7A5E0000, 0x0001, 0x4C31, {0x9B, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
inline constexpr IID IID_IStream = {
    0x7A5E0000, 0x0001, 0x4C31, {0x9B, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};
inline constexpr IID IID_IPicture = {
    0x7A5E0000, 0x0001, 0x4C31, {0x9B, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// Streams
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STGTY_STREAM 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGC_DEFAULT 0

typedef struct tagSTATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
} STATSTG;

struct ISequentialStream : IUnknown {
    // Reads up to cb bytes; fewer at the end of the stream (S_OK all the same).
    virtual HRESULT Read(void* data, ULONG cb, ULONG* read) = 0;
    virtual HRESULT Write(const void* data, ULONG cb, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                           ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    ~IStream() = default;
};
typedef IStream* LPSTREAM;

// A stream over a global memory block. A null block makes a new, empty moveable one. The stream's
// size starts as the block's size; writing past the end grows the block (it must be moveable and not
// locked then). With deleteOnRelease the block is freed together with the last reference.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* memory);

// OLE pictures
typedef UINT_PTR OLE_HANDLE; // wide enough for a bitmap handle here
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
typedef DWORD OLE_COLOR;
#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define HIMETRIC_INCH 2540

// A decoded picture (BMP, JPEG, PNG or GIF) held as a 32-bit bitmap. Sizes are in HIMETRIC units
// (0.01 mm) at the screen's 96 pixels per inch.
struct IPicture : IUnknown {
    // The picture's bitmap (HBITMAP); it belongs to the picture and dies with it.
    virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
    virtual HRESULT get_Type(SHORT* type) = 0;
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
    // Draws the source rectangle (HIMETRIC, y counted upward from the bottom: (0, height, width,
    // -height) is the whole picture upright) scaled into (x, y, cx, cy) of the DC, with the picture's
    // transparency. Negative source extents mirror.
    virtual HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                           OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                           LPCRECT bounds) = 0;
    // The DC the bitmap is selected into through SelectPicture, or null.
    virtual HRESULT get_CurDC(HDC* dc) = 0;
    // Selects the bitmap into a DC; gives the DC that held it before and the handle.
    virtual HRESULT SelectPicture(HDC dcIn, HDC* dcOut, OLE_HANDLE* handle) = 0;

protected:
    ~IPicture() = default;
};
typedef IPicture* LPPICTURE;

// Reads size bytes (0: the rest of the stream) of an encoded picture from the stream and decodes it.
// CTL_E_INVALIDPICTURE when the bytes are not a picture; E_NOINTERFACE unless riid is IID_IPicture or
// IID_IUnknown.
HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL runMode, REFIID riid, LPVOID* object);
// The same from a picture file named in UTF-16.
HRESULT OleLoadPicturePath(LPOLESTR path, LPUNKNOWN unknown, DWORD reserved, OLE_COLOR reservedColor,
                           REFIID riid, LPVOID* object);
