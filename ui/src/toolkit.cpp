/*
 * Holds the toolkit's shared application object, its skin bitmaps with the helpers that draw them,
 * trace output and mouse wheel routing. LoadSkinBitmaps fills a SkinBitmaps from the module's
 * resources and FreeSkinBitmaps gives the handles back to GDI. Transparent drawing takes two
 * steps: MakeTransparencyMask builds a mask and blackens the key pixels of the bitmap itself, then
 * DrawMasked combines the two on the target. DrawSkinBitmap and DrawMasked skip a null bitmap, so
 * a failed load does not stop a paint.
 */
#include "ui/toolkit.h"

#include <vector>

// Built on the first call; later calls return the same object.
ToolkitApp& UiApp() {
    static ToolkitApp app;
    return app;
}

namespace {
HBITMAP Load(UINT id) {
    return ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}
} // namespace

// Overwrites the handles without deleting the old ones, so a second load into the same struct
// needs FreeSkinBitmaps first. A resource that cannot be loaded leaves null.
void LoadSkinBitmaps(SkinBitmaps* s) {
    s->CaptionLeft = Load(IDB_CAPTION_LEFT);
    s->CaptionMiddle = Load(IDB_CAPTION_MIDDLE);
    s->CaptionRight = Load(IDB_CAPTION_RIGHT);
    s->Close = Load(IDB_CLOSE);
    s->CloseHover = Load(IDB_CLOSE_HOVER);
    s->Max = Load(IDB_MAX);
    s->MaxHover = Load(IDB_MAX_HOVER);
    s->MaxDisabled = Load(IDB_MAX_DISABLED);
    s->Restore = Load(IDB_RESTORE);
    s->RestoreHover = Load(IDB_RESTORE_HOVER);
    s->RestoreDisabled = Load(IDB_RESTORE_DISABLED);
    s->Min = Load(IDB_MIN);
    s->MinHover = Load(IDB_MIN_HOVER);
    s->MinDisabled = Load(IDB_MIN_DISABLED);
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < 2; ++k)
            s->Tabs[t][k] = Load(kSkinTabIds[t][k]);
}

// Each handle must be valid or null on entry. They are nulled after deletion, so a second call
// does nothing. A bitmap handle added to SkinBitmaps has to be added here as well.
void FreeSkinBitmaps(SkinBitmaps* s) {
    HBITMAP* all[] = {&s->CaptionLeft, &s->CaptionMiddle, &s->CaptionRight,    &s->Close,
                      &s->CloseHover,  &s->Max,           &s->MaxHover,        &s->MaxDisabled,
                      &s->Restore,     &s->RestoreHover,  &s->RestoreDisabled, &s->Min,
                      &s->MinHover,    &s->MinDisabled};
    for (HBITMAP* b : all) {
        if (*b)
            ::DeleteObject(*b);
        *b = nullptr;
    }
    for (auto& pair : s->Tabs)
        for (HBITMAP& b : pair) {
            if (b)
                ::DeleteObject(b);
            b = nullptr;
        }
}

// Null, or a handle GDI cannot describe, gives 0 x 0, which MakeTransparencyMask uses as its
// failure test.
CSize BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !::GetObject(bitmap, sizeof(info), &info))
        return CSize(0, 0);
    return CSize(info.bmWidth, info.bmHeight);
}

void DrawSkinBitmap(CDC* dc, HBITMAP bitmap, const RECT& target) {
    if (!dc || !bitmap)
        return;
    CDC mem;
    if (!mem.CreateCompatibleDC(dc))
        return;
    const CSize size = BitmapSize(bitmap);
    HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(bitmap));
    dc->StretchBlt(target.left, target.top, target.right - target.left, target.bottom - target.top, &mem, 0,
                   0, size.cx, size.cy, SRCCOPY);
    // Takes the caller's bitmap out again before mem is destroyed; a bitmap can be selected into
    // only one device context at a time.
    mem.SelectObject(old);
}

void PaintTitledPanel(CDC* dc, const RECT& client, CBrush& background, HBITMAP band, const RECT& bandRect,
                      CFont& font, LPCSTR title, int indent) {
    dc->FillRect(&client, &background);
    DrawSkinBitmap(dc, band, bandRect);
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(30, 31, 32));
    CRect text = bandRect;
    text.OffsetRect(indent, 3);
    dc->DrawText(title, &text, DT_LEFT | DT_SINGLELINE);
    dc->SelectObject(old);
}

void ToolkitTrace(LPCSTR what) {
    CString line("QV-TRACE ");
    line += what;
    line += "\n";
    ::OutputDebugString(line);
}

// The transparency mask: white where the bitmap shows the key colour, black elsewhere; the key
// pixels of the bitmap itself become black, so that AND with the mask and then OR with the bitmap
// draws it transparently.
HBITMAP MakeTransparencyMask(HBITMAP bitmap, COLORREF key) {
    // The bitmap is changed in place, so a second call with a key other than black finds no key
    // pixels and returns an all-black mask. The caller owns the mask.
    const CSize size = BitmapSize(bitmap);
    if (size.cx <= 0)
        return nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP mask = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
    if (!mask) {
        ::ReleaseDC(nullptr, screen);
        return nullptr;
    }
    // The pixels are read and written as whole 32-bit rows, top row first: one pass over the
    // bits instead of a device context call per pixel (every skinned button makes masks).
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    // A negative height puts the top row first. At 32 bits a pixel the rows need no padding, so cx
    // * cy entries fit exactly.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const size_t count = size_t(size.cx) * size_t(size.cy);
    std::vector<RGBQUAD> pixels(count), maskPixels(count);
    const UINT lines = UINT(size.cy);
    bool done = ::GetDIBits(screen, bitmap, 0, lines, pixels.data(), &info, DIB_RGB_COLORS) == int(lines);
    if (done) {
        const RGBQUAD black{0, 0, 0, 0}, white{255, 255, 255, 0};
        for (size_t i = 0; i < count; ++i) {
            const RGBQUAD p = pixels[i];
            // RGBQUAD stores blue first and COLORREF has red in its low byte, so RGB() rebuilds
            // the value; the fourth byte takes no part.
            const bool transparent = RGB(p.rgbRed, p.rgbGreen, p.rgbBlue) == key;
            maskPixels[i] = transparent ? white : black;
            if (transparent)
                pixels[i] = black;
        }
        done = ::SetDIBits(screen, mask, 0, lines, maskPixels.data(), &info, DIB_RGB_COLORS) == int(lines) &&
               ::SetDIBits(screen, bitmap, 0, lines, pixels.data(), &info, DIB_RGB_COLORS) == int(lines);
    }
    ::ReleaseDC(nullptr, screen);
    if (!done) {
        ::DeleteObject(mask);
        return nullptr;
    }
    return mask;
}

void DrawMasked(CDC* dc, HBITMAP bitmap, HBITMAP mask, int x, int y, int cx, int cy, int sx, int sy) {
    if (!bitmap)
        return;
    CDC mem;
    if (!mem.CreateCompatibleDC(dc))
        return;
    HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(mask ? mask : bitmap));
    if (mask) {
        // For one colour channel holding 0x80: under white it stays 0x80 & 0xFF = 0x80, and OR
        // with the blackened key pixel changes nothing. Under black it becomes 0, and OR with a
        // bitmap value of 0x40 gives 0x40.
        dc->BitBlt(x, y, cx, cy, &mem, sx, sy, SRCAND);
        mem.SelectObject(static_cast<HGDIOBJ>(bitmap));
        dc->BitBlt(x, y, cx, cy, &mem, sx, sy, SRCPAINT);
    } else {
        dc->BitBlt(x, y, cx, cy, &mem, sx, sy, SRCCOPY);
    }
    mem.SelectObject(old);
}

// True means the message has been delivered and the caller must not dispatch it again.
bool PassWheelToWindowUnder(HWND dialog, const MSG* msg) {
    if (msg->message != WM_MOUSEWHEEL)
        return false;
    HWND under = ::WindowFromPoint(msg->pt);
    // The message keeps its normal path when the pointer is over its own target or an ancestor of
    // that, outside the dialog's children, or over a disabled window.
    if (!under || under == msg->hwnd || ::IsChild(under, msg->hwnd) || !::IsChild(dialog, under) ||
        !::IsWindowEnabled(under))
        return false;
    ::SendMessage(under, WM_MOUSEWHEEL, msg->wParam, msg->lParam);
    return true;
}
