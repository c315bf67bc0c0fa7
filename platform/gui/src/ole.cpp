/*
 * Provides two COM objects and the functions that create them: a stream whose bytes live in a
 * global memory block, and a picture that pairs a decoded image with a bitmap made from it.
 * Loading collects the bytes of a stream, or takes a path, decodes them into a gui::Picture and
 * passes that to one helper, which returns the interface asked for. Both objects inherit a
 * reference count that starts at one and deletes the object at zero, so they must be created with
 * new and let go with Release. The stream tracks its length and position itself, apart from the
 * size of the memory block, and does not lock them against other threads.
 */
#include "platform/gui/ole.h"

#include "platform/gui/gdiplus.h"
#include "platform/gui/picture.h"
#include "platform/win32/codepage.h"
#include "platform/win32/error.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

// Reference counting and interface lookup of every object here: an object answers for IUnknown
// and the interface ids it lists, and deletes itself with its last reference.
template <class Interface> class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || Supports(riid)) {
            *object = static_cast<Interface*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local because the member is gone once the object has deleted
        // itself.
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    // Being protected, it keeps outside code from deleting an object that others still refer to;
    // being virtual, it lets the delete in Release reach the derived class.
    virtual ~ComObject() = default;
    virtual bool Supports(REFIID riid) const = 0;

private:
    // The creator holds the first reference without calling AddRef.
    std::atomic<ULONG> refs_{1};
};

template <class T> HRESULT Give(T* out, T value) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}

class HGlobalStream final : public ComObject<IStream> {
public:
    // Whatever the block already contains becomes the stream's contents, and reading starts at its
    // first byte.
    HGlobalStream(HGLOBAL memory, bool deleteOnRelease)
        : memory_(memory), deleteOnRelease_(deleteOnRelease), size_(GlobalSize(memory)) {}

    HGLOBAL Memory() const { return memory_; }

    HRESULT Read(void* data, ULONG cb, ULONG* read) override {
        if (data == nullptr && cb != 0) {
            return STG_E_INVALIDPOINTER;
        }
        // Seek can leave the position beyond the end, where the unsigned subtraction would wrap,
        // so that case is tested first. With size 10 and position 8, a request for 5 bytes gives 2
        // and still returns S_OK.
        const size_t count = position_ < size_ ? std::min<size_t>(cb, size_ - position_) : 0;
        if (count > 0) {
            // The block may be movable, so its address is fetched for each copy and not kept.
            const auto* bytes = static_cast<const BYTE*>(GlobalLock(memory_));
            if (bytes == nullptr) {
                return STG_E_READFAULT;
            }
            std::memcpy(data, bytes + position_, count);
            GlobalUnlock(memory_);
            position_ += count;
        }
        if (read != nullptr) {
            *read = ULONG(count);
        }
        return S_OK;
    }

    HRESULT Write(const void* data, ULONG cb, ULONG* written) override {
        // Cleared at the start so that every failure below reports 0 bytes written.
        if (written != nullptr) {
            *written = 0;
        }
        if (data == nullptr && cb != 0) {
            return STG_E_INVALIDPOINTER;
        }
        if (cb == 0) {
            return S_OK;
        }
        const size_t end = position_ + cb;
        // Growing has to come before GlobalLock, because reallocation may move the memory. With
        // size 10 and position 20, writing 5 bytes makes the stream 25 long.
        if (end > size_ && Resize(end) != S_OK) {
            return STG_E_MEDIUMFULL;
        }
        auto* bytes = static_cast<BYTE*>(GlobalLock(memory_));
        if (bytes == nullptr) {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(bytes + position_, data, cb);
        GlobalUnlock(memory_);
        position_ = end;
        if (written != nullptr) {
            *written = cb;
        }
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = int64_t(position_);
            break;
        case STREAM_SEEK_END:
            base = int64_t(size_);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // The offset is signed: from the end of a 100-byte stream, -10 leads to 90. A target
        // before the start is refused and the position stays where it was.
        const int64_t target = base + move.QuadPart;
        if (target < 0) {
            return STG_E_INVALIDFUNCTION;
        }
        // Seeking past the end is allowed; a later write grows the stream to there.
        position_ = size_t(target);
        if (newPosition != nullptr) {
            newPosition->QuadPart = ULONGLONG(position_);
        }
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        return Resize(size_t(size.QuadPart)) == S_OK ? S_OK : STG_E_MEDIUMFULL;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) override {
        if (target == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        // The request is cut to what is left, so a caller can pass a huge count to copy the rest.
        const size_t count =
            position_ < size_ ? size_t(std::min<ULONGLONG>(cb.QuadPart, size_ - position_)) : 0;
        // The bytes pass through a private buffer, so this stream's memory is not locked while the
        // target's Write runs.
        std::vector<BYTE> copy(count);
        ULONG got = 0;
        Read(copy.data(), ULONG(count), &got);
        ULONG put = 0;
        const HRESULT result = target->Write(copy.data(), got, &put);
        if (read != nullptr) {
            read->QuadPart = got;
        }
        if (written != nullptr) {
            written->QuadPart = put;
        }
        return result;
    }

    // Writes go straight to the memory block, so there is nothing left to flush.
    HRESULT Commit(DWORD) override { return S_OK; }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        // Reports the stream's own length, which can be smaller than the memory block.
        stat->cbSize.QuadPart = size_;
        return S_OK;
    }

private:
    ~HGlobalStream() override {
        if (deleteOnRelease_) {
            GlobalFree(memory_);
        }
    }
    bool Supports(REFIID riid) const override { return riid == IID_ISequentialStream || riid == IID_IStream; }

    // Reallocates only when the block is too small. Shrinking just lowers the recorded length and
    // keeps the memory, so growing again within the block cannot fail.
    HRESULT Resize(size_t size) {
        if (size > GlobalSize(memory_)) {
            if (GlobalReAlloc(memory_, size, GMEM_ZEROINIT) == nullptr) {
                return E_OUTOFMEMORY;
            }
        }
        size_ = size;
        return S_OK;
    }

    HGLOBAL memory_;
    bool deleteOnRelease_;
    size_t size_;
    size_t position_ = 0;
};

// An inch is 2540 HIMETRIC units. For 10 pixels: (25400 + 48) / 96 = 265, where the exact value is
// 264.58. The 64-bit product keeps large pixel counts from overflowing.
LONG PixelsToHimetric(int pixels) {
    // 96 pixels per inch, rounded to the nearest unit.
    return LONG((int64_t(pixels) * HIMETRIC_INCH + 48) / 96);
}

class OlePicture final : public ComObject<IPicture> {
public:
    explicit OlePicture(gui::Picture picture)
        : picture_(std::move(picture)), bitmap_(gui::PictureToBitmap(picture_)) {}

    // The bitmap may fail to be created, so this has to be checked before the object is handed
    // out.
    bool Valid() const { return bitmap_ != nullptr; }

    HRESULT get_Handle(OLE_HANDLE* handle) override {
        // The handle still belongs to the picture, which deletes it in its destructor; the caller
        // must not.
        return Give(handle, reinterpret_cast<OLE_HANDLE>(bitmap_));
    }
    HRESULT get_Type(SHORT* type) override { return Give(type, SHORT(PICTYPE_BITMAP)); }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
        return Give(width, PixelsToHimetric(picture_.width));
    }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
        return Give(height, PixelsToHimetric(picture_.height));
    }

    HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                   OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override {
        if (dc == nullptr || cx == 0 || cy == 0) {
            return E_INVALIDARG;
        }
        const double hmWidth = PixelsToHimetric(picture_.width);
        const double hmHeight = PixelsToHimetric(picture_.height);
        // HIMETRIC y runs upward from the bottom edge; pixel rows run downward from the top.
        const double sx = xSrc * picture_.width / hmWidth;
        const double sw = cxSrc * picture_.width / hmWidth;
        // Callers usually pass the full height as ySrc and its negative as cySrc. For 48 pixels,
        // which are 1270 units, that gives sy = (1270 - 1270) * 48 / 1270 = 0 and sh = 48, the
        // whole image from the top down.
        const double sy = (hmHeight - ySrc) * picture_.height / hmHeight;
        const double sh = -cySrc * picture_.height / hmHeight;
        if (!gui::DrawPicture(dc, x, y, cx, cy, picture_, sx, sy, sw, sh, true)) {
            return E_FAIL;
        }
        return S_OK;
    }

    HRESULT get_CurDC(HDC* dc) override { return Give(dc, currentDC_); }

    HRESULT SelectPicture(HDC dcIn, HDC* dcOut, OLE_HANDLE* handle) override {
        // A null dcIn skips the selection and merely clears the remembered DC below.
        if (dcIn != nullptr && SelectObject(dcIn, bitmap_) == nullptr) {
            return E_FAIL;
        }
        if (dcOut != nullptr) {
            *dcOut = currentDC_;
        }
        if (handle != nullptr) {
            *handle = reinterpret_cast<OLE_HANDLE>(bitmap_);
        }
        // Stored last, because dcOut has to receive the DC that was current before this call.
        currentDC_ = dcIn;
        return S_OK;
    }

private:
    bool Supports(REFIID riid) const override { return riid == IID_IPicture; }
    ~OlePicture() override {
        if (bitmap_ != nullptr) {
            DeleteObject(bitmap_);
        }
    }

    // Must stay declared before bitmap_: members are initialised in this order, and the bitmap is
    // made from the picture.
    gui::Picture picture_;
    HBITMAP bitmap_;
    HDC currentDC_ = nullptr;
};

HRESULT WrapPicture(gui::Picture picture, REFIID riid, LPVOID* object) {
    auto* ole = new OlePicture(std::move(picture));
    if (!ole->Valid()) {
        ole->Release();
        return E_OUTOFMEMORY;
    }
    // On success the count goes from 1 to 2 and the Release below brings it back to 1, held by the
    // caller. If the interface is not supported, that same Release destroys the object.
    const HRESULT result = ole->QueryInterface(riid, object);
    ole->Release();
    return result;
}

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream) {
    if (stream == nullptr) {
        return E_INVALIDARG;
    }
    *stream = nullptr;
    if (memory == nullptr) {
        // Without a block from the caller the stream starts empty and grows as it is written.
        memory = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (memory == nullptr) {
            return E_OUTOFMEMORY;
        }
    } else if (GlobalLock(memory) == nullptr) {
        // The lock serves only to find out whether the handle is usable, and is undone at once.
        return E_INVALIDARG;
    } else {
        GlobalUnlock(memory);
    }
    *stream = new HGlobalStream(memory, deleteOnRelease != FALSE);
    return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* memory) {
    // Only the stream class above has a memory block to give. Another implementation, or a null
    // stream, makes the cast yield null. The block remains the stream's.
    auto* own = dynamic_cast<HGlobalStream*>(stream);
    if (own == nullptr || memory == nullptr) {
        return E_INVALIDARG;
    }
    *memory = own->Memory();
    return S_OK;
}

HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL, REFIID riid, LPVOID* object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (stream == nullptr || size < 0) {
        return E_INVALIDARG;
    }
    std::vector<BYTE> bytes;
    // A positive size is an upper limit, and the buffer is cut to what really arrived. A size of 0
    // means reading until the stream ends.
    if (size > 0) {
        bytes.resize(size_t(size));
        ULONG read = 0;
        if (FAILED(stream->Read(bytes.data(), ULONG(size), &read))) {
            return STG_E_READFAULT;
        }
        bytes.resize(read);
    } else {
        BYTE chunk[65536];
        ULONG read = 0;
        // A read that does not fill the chunk marks the end. 150000 bytes take three reads: 65536,
        // 65536 and 18928. A length that is an exact multiple needs one more read, which returns 0
        // bytes.
        do {
            if (FAILED(stream->Read(chunk, sizeof(chunk), &read))) {
                return STG_E_READFAULT;
            }
            bytes.insert(bytes.end(), chunk, chunk + read);
        } while (read == sizeof(chunk));
    }
    gui::Picture picture;
    if (!gui::DecodePicture(bytes.data(), bytes.size(), &picture)) {
        return CTL_E_INVALIDPICTURE;
    }
    return WrapPicture(std::move(picture), riid, object);
}

HRESULT OleLoadPicturePath(LPOLESTR path, LPUNKNOWN, DWORD, OLE_COLOR, REFIID riid, LPVOID* object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (path == nullptr) {
        return E_INVALIDARG;
    }
    gui::Picture picture;
    // The loader takes a narrow path, so the wide one is converted to GBK. The temporary string
    // lives until the call returns, which keeps the pointer valid.
    if (!gui::LoadPicture(win32::WideToGbk(path).c_str(), &picture)) {
        return CTL_E_INVALIDPICTURE;
    }
    return WrapPicture(std::move(picture), riid, object);
}
