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

void ToolkitTrace(LPCSTR what) {
    CString line("QV-TRACE ");
    line += what;
    line += "\n";
    ::OutputDebugString(line);
}
