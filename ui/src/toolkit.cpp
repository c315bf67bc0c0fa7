#include "ui/toolkit.h"

ToolkitApp& UiApp() {
    static ToolkitApp app;
    return app;
}

namespace {
HBITMAP Load(UINT id) {
    return ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}
} // namespace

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
    const CSize size = BitmapSize(bitmap);
    if (size.cx <= 0)
        return nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC image = ::CreateCompatibleDC(screen);
    HDC maskDc = ::CreateCompatibleDC(screen);
    HBITMAP mask = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
    ::ReleaseDC(nullptr, screen);
    if (!mask) {
        ::DeleteDC(image);
        ::DeleteDC(maskDc);
        return nullptr;
    }
    HGDIOBJ oldImage = ::SelectObject(image, bitmap);
    HGDIOBJ oldMask = ::SelectObject(maskDc, mask);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const bool transparent = ::GetPixel(image, x, y) == key;
            ::SetPixel(maskDc, x, y, transparent ? RGB(255, 255, 255) : RGB(0, 0, 0));
            if (transparent)
                ::SetPixel(image, x, y, RGB(0, 0, 0));
        }
    ::SelectObject(image, oldImage);
    ::SelectObject(maskDc, oldMask);
    ::DeleteDC(image);
    ::DeleteDC(maskDc);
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
        dc->BitBlt(x, y, cx, cy, &mem, sx, sy, SRCAND);
        mem.SelectObject(static_cast<HGDIOBJ>(bitmap));
        dc->BitBlt(x, y, cx, cy, &mem, sx, sy, SRCPAINT);
    } else {
        dc->BitBlt(x, y, cx, cy, &mem, sx, sy, SRCCOPY);
    }
    mem.SelectObject(old);
}
