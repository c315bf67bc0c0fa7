/*
 * Draws and runs skinned push buttons, check boxes, menu buttons and link buttons as owner-drawn
 * MFC controls. PreSubclassWindow turns the control into an owner-drawn one and remembers its
 * former type in flags; setters then store images, colours, sounds and menus, and DrawItem paints
 * from that state. Mouse, focus and check handlers change the hover and check flags and
 * invalidate, so painting happens in DrawItem and not in the handlers. Bitmaps loaded by id may
 * come from a reference-counted table shared by buttons, while bitmaps and icons given by handle
 * belong to one button. CButtonPlayback adds messages posted to the parent for mouse moves,
 * presses and clicks.
 */
#include "ui/buttonst.h"
#include "ui/tipedit.h"

#include "platform/mm/mmsystem.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace {
// Status codes returned by the setters. A setter that clears something because it was given null
// or id 0 also reports BTNST_OK, so that value does not prove an image or menu is present.
enum : DWORD {
    BTNST_OK = 0,
    BTNST_INVALIDRESOURCE = 1,
    BTNST_FAILEDMASK = 2,
    BTNST_INVALIDINDEX = 3,
    BTNST_INVALIDALIGN = 4,
    BTNST_BADPARAM = 5,
    BTNST_INVALIDPRESSEDSTYLE = 6,
};

// A copy of the bitmap with every pixel but the transparent ones converted.
HBITMAP DeriveBitmap(HBITMAP source, COLORREF key, COLORREF (*convert)(COLORREF)) {
    // A width of zero or less is taken as a bitmap that cannot be read; the caller then gets null
    // and has nothing to delete.
    const CSize size = BitmapSize(source);
    if (size.cx <= 0)
        return nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC from = ::CreateCompatibleDC(screen);
    HDC to = ::CreateCompatibleDC(screen);
    // Made compatible with the screen, not with the new memory context: a fresh memory context
    // holds a one-pixel monochrome bitmap, and a bitmap compatible with it would lose all colour.
    HBITMAP result = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
    ::ReleaseDC(nullptr, screen);
    // The source must not be selected into another device context at this moment, because GDI lets
    // a bitmap sit in only one at a time. The old objects go back before the contexts are deleted,
    // which leaves both bitmaps free to use.
    HGDIOBJ oldFrom = ::SelectObject(from, source);
    HGDIOBJ oldTo = ::SelectObject(to, result);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            // Pixels of the key colour are copied unchanged, so a mask made later from the result
            // with the same key has the same shape as one made from the source.
            const COLORREF c = ::GetPixel(from, x, y);
            ::SetPixel(to, x, y, c == key ? c : convert(c));
        }
    ::SelectObject(from, oldFrom);
    ::SelectObject(to, oldTo);
    ::DeleteDC(from);
    ::DeleteDC(to);
    // The caller owns the new bitmap; the source is left as it was.
    return result;
}

// A copy of the icon whose colour pixels (all but the black ones) are converted; it keeps the icon's
// own mask.
HICON DeriveIcon(HICON source, COLORREF (*convert)(COLORREF)) {
    ICONINFO info{};
    // GetIconInfo hands out copies of the colour and mask bitmaps, which this function has to
    // delete itself, as it does at the end.
    if (!::GetIconInfo(source, &info))
        return nullptr;
    BITMAP colour{};
    ::GetObject(info.hbmColor, sizeof(colour), &colour);
    // The hotspot of an icon is its centre, so twice the hotspot is the size: a 32 by 32 icon
    // reports 16, 16.
    const int w = static_cast<int>(info.xHotspot) * 2;
    const int h = static_cast<int>(info.yHotspot) * 2;
    HBITMAP bitmap = ::CreateBitmap(w, h, colour.bmPlanes, colour.bmBitsPixel, nullptr);
    HDC from = ::CreateCompatibleDC(nullptr);
    HDC to = ::CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = ::SelectObject(from, info.hbmColor);
    HGDIOBJ oldTo = ::SelectObject(to, bitmap);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = ::GetPixel(from, x, y);
            ::SetPixel(to, x, y, c == RGB(0, 0, 0) ? c : convert(c));
        }
    ::SelectObject(from, oldFrom);
    ::SelectObject(to, oldTo);
    ::DeleteDC(from);
    ::DeleteDC(to);
    // TRUE marks an icon and not a cursor, and the hotspot fields are ignored for icons.
    // CreateIconIndirect copies both bitmaps, which is why all three can be deleted right after
    // it.
    ICONINFO made{TRUE, 0, 0, info.hbmMask, bitmap};
    HICON icon = ::CreateIconIndirect(&made);
    ::DeleteObject(bitmap);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return icon;
}

// Images loaded by resource id are kept once per thread, module, id and key colour, with their
// masks, and shared by every button that shows them (the live view's panes all show the same
// buttons). A bitmap sits in one device context at a time, so buttons of different threads do not
// share. An image goes when the last button showing it lets it go.
struct SharedImage {
    // Also identifies the entry on release, since a button's record keeps the handles but not the
    // key.
    HBITMAP bitmap = nullptr;
    HBITMAP mask = nullptr;
    int width = 0;
    int height = 0;
    // Number of button image slots holding this entry. One button that shows the same resource in
    // two slots counts twice.
    int users = 0;
};
using SharedImageKey = std::tuple<DWORD, HINSTANCE, int, COLORREF>;

// Never destroyed: a button may let its images go while the program ends.
std::mutex& SharedImagesLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Callers hold SharedImagesLock for as long as they use the map or an iterator into it.
std::map<SharedImageKey, SharedImage>& SharedImages() {
    static auto* images = new std::map<SharedImageKey, SharedImage>;
    return *images;
}

// The shared image of the resource `id` with `key` transparent, one more user counted; an empty
// image when the resource does not load.
DWORD AcquireSharedImage(DWORD thread, int id, COLORREF key, SharedImage* out) {
    *out = SharedImage{};
    // The module is part of the key because the same id can name different images in different
    // resource modules.
    HINSTANCE module = AfxGetResourceHandle();
    // Held through the load as well, so two callers asking for the same image cannot both load it
    // and add it.
    std::lock_guard<std::mutex> guard(SharedImagesLock());
    auto& images = SharedImages();
    const SharedImageKey name{thread, module, id, key};
    auto found = images.find(name);
    if (found == images.end()) {
        // The entry enters the map only once bitmap and mask both exist. A failure on the way
        // deletes what was made and leaves the map unchanged, with `out` still empty.
        SharedImage made;
        made.bitmap = ::LoadBitmap(module, MAKEINTRESOURCE(id));
        if (!made.bitmap)
            return BTNST_OK;
        const CSize size = BitmapSize(made.bitmap);
        if (size.cx <= 0) {
            ::DeleteObject(made.bitmap);
            return BTNST_INVALIDRESOURCE;
        }
        made.width = size.cx;
        made.height = size.cy;
        made.mask = MakeTransparencyMask(made.bitmap, key);
        if (!made.mask) {
            ::DeleteObject(made.bitmap);
            return BTNST_FAILEDMASK;
        }
        found = images.emplace(name, made).first;
    }
    // Each image handed out here needs one matching ReleaseSharedImage call, or it stays in the
    // map for good.
    ++found->second.users;
    *out = found->second;
    return BTNST_OK;
}

// One user less of a shared image; false when the bitmap is not a shared one.
bool ReleaseSharedImage(HBITMAP bitmap) {
    if (!bitmap)
        return false;
    std::lock_guard<std::mutex> guard(SharedImagesLock());
    auto& images = SharedImages();
    // A linear search by handle, because the caller knows only the bitmap and not the thread,
    // module, id and key colour it was stored under.
    for (auto it = images.begin(); it != images.end(); ++it) {
        if (it->second.bitmap != bitmap)
            continue;
        // The last user frees bitmap and mask together, so a caller must not use its copies of
        // either handle after releasing.
        if (--it->second.users <= 0) {
            ::DeleteObject(it->second.bitmap);
            ::DeleteObject(it->second.mask);
            images.erase(it);
        }
        return true;
    }
    // The bitmap is a private one, and deleting it remains the caller's business.
    return false;
}

} // namespace

// Places a tip so that its bottom edge is at the cursor, with 6 pixels added to the text width and
// 4 to its height, and pushes it left when it would cross the right screen edge. With the cursor
// at (1900, 500), text of 100 by 16 and a screen width of 1920, the tip would end at 2006, so it
// becomes (1814, 480) to (1920, 500).
CRect TooltipAboveCursor(CPoint cursor, CSize text, int screenWidth) {
    const int width = text.cx + 6;
    const int height = text.cy + 4;
    int left = cursor.x;
    if (cursor.x + width > screenWidth)
        left = screenWidth - width;
    return CRect(left, cursor.y - height, left + width, cursor.y);
}

// Adds one common step to all three channels, cut short where the first channel would leave 0 to
// 255, so the differences between channels survive. RGB(200, 100, 50) shifted by 80 moves only 55,
// to RGB(255, 155, 105); shifted by -80 it moves -50, to RGB(150, 50, 0).
COLORREF ShiftColor(COLORREF colour, int shade) {
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    const int d = shade > 0 ? std::min({shade, 255 - r, 255 - g, 255 - b}) : std::max({shade, -r, -g, -b});
    return RGB(r + d, g + d, b + d);
}

// Weighted brightness with the fraction cut off: RGB(10, 20, 30) gives 2.99 + 11.74 + 3.42 =
// 18.15, so each channel becomes 18.
COLORREF GrayColor(COLORREF c) {
    const int g = static_cast<int>(0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c));
    return RGB(g, g, g);
}

// Takes a quarter off each channel and drops the fraction: 255 gives 191.25 and so 191.
COLORREF DarkerColor(COLORREF c) {
    auto dark = [](int v) { return static_cast<int>(v - 0.25 * v); };
    return RGB(dark(GetRValue(c)), dark(GetGValue(c)), dark(GetBValue(c)));
}

namespace {

// Two fifths of the way from the face to the caption colour.
COLORREF DisabledCaptionColor(COLORREF face, COLORREF caption) {
    // Integer arithmetic per channel: a face value of 40 and a caption value of 240 give (120 +
    // 480) / 5 = 120.
    auto mix = [](int a, int b) { return (a * 3 + b * 2) / 5; };
    return RGB(mix(GetRValue(face), GetRValue(caption)), mix(GetGValue(face), GetGValue(caption)),
               mix(GetBValue(face), GetBValue(caption)));
}

} // namespace

// Gives the image's top left corner relative to the item. Without a caption, alignments 0 and 1
// both centre the image; with one, 0 puts it at the left edge and 1 at the top, leaving room for
// text. For a 16 by 16 image in a 100 by 30 item, alignment 0 gives (0, 7) with a caption and (42,
// 7) without.
CPoint ImagePosition(int align, CSize item, int clientRight, CSize image, BOOL hasCaption) {
    switch (align) {
    case 0:
        return CPoint(hasCaption ? 0 : (item.cx - image.cx) / 2, (item.cy - image.cy) / 2);
    case 1:
        return CPoint((item.cx - image.cx) / 2, hasCaption ? 0 : (item.cy - image.cy) / 2);
    case 2:
        if (hasCaption)
            return CPoint(clientRight - image.cx, (item.cy - image.cy) / 2);
        return CPoint((item.cx - image.cx) / 2, 0);
    // SetImageAlign accepts 3 too, and that value ends here, at the corner of the item.
    default:
        return CPoint(0, 0);
    }
}

IMPLEMENT_DYNCREATE(CButtonST, CButton)

BEGIN_MESSAGE_MAP(CButtonST, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_KILLFOCUS()
ON_WM_CANCELMODE()
ON_WM_ENABLE()
ON_WM_SETCURSOR()
ON_WM_SYSCOLORCHANGE()
ON_WM_GETDLGCODE()
ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
ON_MESSAGE(BM_SETCHECK, OnSetCheck)
ON_MESSAGE(BM_GETCHECK, OnGetCheck)
ON_WM_CTLCOLOR_REFLECT()
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

CButtonST::CButtonST() {
    // No window exists yet, so the colours are set without asking for a repaint.
    ResetStateColors(FALSE);
    m_nScreenWidth = ::GetSystemMetrics(SM_CXSCREEN);
}

CButtonST::~CButtonST() {
    // The background bitmap has to leave its device context before the two members are destroyed,
    // since GDI does not delete a bitmap that is still selected.
    if (m_dcBk.m_hDC && m_pbmpOldBk)
        m_dcBk.SelectObject(m_pbmpOldBk);
    ReleaseImages(TRUE);
    if (m_hCursor)
        ::DestroyCursor(m_hCursor);
    if (m_hMenu)
        ::DestroyMenu(m_hMenu);
}

// Empties every icon and bitmap slot. With `destroy` false the button only forgets its private
// handles, and whoever else holds them must delete them.
void CButtonST::ReleaseImages(BOOL destroy) {
    for (IconRecord& r : m_csIcons) {
        if (destroy && r.icon)
            ::DestroyIcon(r.icon);
        r = IconRecord{};
    }
    for (BitmapRecord& r : m_csBitmaps) {
        // A shared image loses this button as a user whatever `destroy` says.
        if (!ReleaseSharedImage(r.bitmap) && destroy) {
            if (r.bitmap)
                ::DeleteObject(r.bitmap);
            if (r.mask)
                ::DeleteObject(r.mask);
        }
        r = BitmapRecord{};
    }
}

DWORD CButtonST::SetBitmapIds(int in, COLORREF inKey, int out, COLORREF outKey, int pressed,
                              COLORREF pressedKey) {
    // The values -2 and -3 ask for a grey or a darker "out" image derived from the "in" image;
    // other ids of zero or less mean no image.
    if (out != -2 && out != -3) {
        // Shared images: a grey or darker "out" image is made from this button's own "in" image
        // below instead, as it changes the pixels the mask is made from.
        const DWORD thread = m_hWnd ? ::GetWindowThreadProcessId(m_hWnd, nullptr) : ::GetCurrentThreadId();
        const int ids[3] = {in, out, pressed};
        const COLORREF keys[3] = {inKey, outKey, pressedKey};
        BitmapRecord records[3];
        DWORD status = BTNST_OK;
        // The new images are acquired while the old ones are still held. An image found in both
        // sets therefore never drops to zero users and is not loaded again. The loop stops at the
        // first failure.
        for (int i = 0; i < 3 && status == BTNST_OK; ++i) {
            if (ids[i] <= 0)
                continue;
            SharedImage image;
            status = AcquireSharedImage(thread, ids[i], keys[i], &image);
            if (image.bitmap)
                records[i] = BitmapRecord{image.bitmap, image.width, image.height, image.mask};
        }
        // Equal handles mean the button already shows exactly these images. The users just counted
        // are given back and the button keeps its records, with no repaint and no flicker.
        const bool same =
            status == BTNST_OK && records[0].bitmap &&
            std::equal(records, records + 3, m_csBitmaps,
                       [](const BitmapRecord& a, const BitmapRecord& b) { return a.bitmap == b.bitmap; });
        if (status != BTNST_OK || !records[0].bitmap || same) {
            for (const BitmapRecord& r : records)
                if (r.bitmap)
                    ReleaseSharedImage(r.bitmap);
            // A failed load, or a missing "in" image, leaves the button without images instead of
            // with the old ones.
            if (!same)
                ReleaseImages(TRUE);
            return status;
        }
        ReleaseImages(TRUE);
        // The records take over the users counted by the acquire loop, so nothing is released
        // here.
        std::copy(records, records + 3, m_csBitmaps);
        Repaint(TRUE);
        return BTNST_OK;
    }
    auto load = [](int id) {
        return id > 0 ? ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id)) : nullptr;
    };
    HBITMAP hin = load(in);
    // GrayOut() and DarkerOut() are marker handles. SetBitmapHandles compares against them and
    // puts a derived bitmap in their place before anything is drawn or measured.
    HBITMAP hout = out == -2 ? GrayOut() : out == -3 ? DarkerOut() : load(out);
    HBITMAP hpressed = load(pressed);
    if (hin && hin == m_csBitmaps[0].bitmap && hout == m_csBitmaps[1].bitmap &&
        hpressed == m_csBitmaps[2].bitmap)
        return BTNST_OK;
    return SetBitmapHandles(hin, inKey, hout, outKey, hpressed, pressedKey);
}

// The button becomes the owner of the bitmaps it stores and deletes them in ReleaseImages. The old
// images go first, so a handle the button already holds must not be passed in again. A null `in`
// just clears the images, whatever the other two are.
DWORD CButtonST::SetBitmapHandles(HBITMAP in, COLORREF inKey, HBITMAP out, COLORREF outKey, HBITMAP pressed,
                                  COLORREF pressedKey) {
    ReleaseImages(TRUE);
    if (!in)
        return BTNST_OK;
    if (out == GrayOut() || out == DarkerOut()) {
        out = DeriveBitmap(in, inKey, out == GrayOut() ? GrayColor : DarkerColor);
        // The derived bitmap keeps its transparent pixels in the "in" image's key colour, so the
        // mask must be cut with that key and not with the caller's.
        outKey = inKey;
    }
    HBITMAP handles[3] = {in, out, pressed};
    const COLORREF keys[3] = {inKey, outKey, pressedKey};
    for (int i = 0; i < 3; ++i) {
        if (!handles[i])
            continue;
        const CSize size = BitmapSize(handles[i]);
        if (size.cx <= 0) {
            ReleaseImages(TRUE);
            return BTNST_INVALIDRESOURCE;
        }
        BitmapRecord& r = m_csBitmaps[i];
        // Stored before the mask is made, so that ReleaseImages also frees this bitmap when the
        // mask fails.
        r.bitmap = handles[i];
        r.width = size.cx;
        r.height = size.cy;
        r.mask = MakeTransparencyMask(handles[i], keys[i]);
        if (!r.mask) {
            ReleaseImages(TRUE);
            return BTNST_FAILEDMASK;
        }
    }
    Repaint(TRUE);
    return BTNST_OK;
}

DWORD CButtonST::SetIconIds(int in, int inWidth, int inHeight, int out, int outWidth, int outHeight) {
    auto load = [](int id, int w, int h) {
        // Loaded without LR_SHARED, so each icon belongs to this button and DestroyIcon is the
        // right way to free it.
        return id > 0 ? static_cast<HICON>(
                            ::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_ICON, w, h, 0))
                      : nullptr;
    };
    HICON hin = load(in, inWidth, inHeight);
    HICON hout = out == -2 ? GrayOutIcon() : out == -3 ? DarkerOutIcon() : load(out, outWidth, outHeight);
    return SetIconHandles(hin, hout);
}

// Takes ownership of the icons, as SetBitmapHandles does for bitmaps, and also drops any bitmaps:
// a button shows icons or bitmaps, not both. A marker handle for `out` is replaced by an icon
// derived from `in`.
DWORD CButtonST::SetIconHandles(HICON in, HICON out) {
    ReleaseImages(TRUE);
    if (!in) {
        Repaint(TRUE);
        return BTNST_OK;
    }
    if (out == GrayOutIcon() || out == DarkerOutIcon())
        out = DeriveIcon(in, out == GrayOutIcon() ? GrayColor : DarkerColor);
    HICON icons[2] = {in, out};
    for (int i = 0; i < 2; ++i) {
        if (!icons[i])
            continue;
        ICONINFO info{};
        if (!::GetIconInfo(icons[i], &info)) {
            ReleaseImages(TRUE);
            return BTNST_INVALIDRESOURCE;
        }
        m_csIcons[i].icon = icons[i];
        // Twice the centre gives the size, as in DeriveIcon; the two bitmaps GetIconInfo made are
        // deleted once the size is known.
        m_csIcons[i].width = static_cast<int>(info.xHotspot) * 2;
        m_csIcons[i].height = static_cast<int>(info.yHotspot) * 2;
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
    }
    Repaint(TRUE);
    return BTNST_OK;
}

// Slot 0 is played when the pointer enters a flat button and slot 1 on a click. A null sound
// silences the slot.
DWORD CButtonST::SetStateSound(LPCSTR sound, HMODULE module, BOOL which, BOOL async) {
    SoundRecord& r = m_csSounds[which ? 1 : 0];
    r = SoundRecord{};
    if (!sound)
        return BTNST_OK;
    if (module) {
        // Only the pointer is kept for a resource sound, so a name string passed here must live as
        // long as the button may play it.
        r.sound = sound;
        r.module = module;
        r.flags = SND_RESOURCE;
    } else {
        std::strncpy(r.name, sound, sizeof(r.name) - 1);
        // Points into the record itself, so copying a SoundRecord elsewhere would leave the copy
        // pointing at this one's buffer.
        r.sound = r.name;
        r.flags = SND_FILENAME;
    }
    // SND_NODEFAULT keeps Windows from playing its default sound when this one is not found. With
    // SND_SYNC the calling thread waits until the sound has ended.
    r.flags |= SND_NODEFAULT | SND_NOWAIT | (async ? SND_ASYNC : SND_SYNC);
    return BTNST_OK;
}

void CButtonST::PlayStateSound(int which) {
    const SoundRecord& r = m_csSounds[which];
    if (r.sound)
        ::PlaySound(r.sound, r.module, r.flags);
}

DWORD CButtonST::SetFlatStyle(BOOL flat, BOOL repaint) {
    m_bIsFlat = flat;
    Repaint(repaint);
    return BTNST_OK;
}

DWORD CButtonST::SetImageAlign(BYTE align, BOOL repaint) {
    if (align > 3)
        return BTNST_INVALIDALIGN;
    m_byAlign = align;
    Repaint(repaint);
    return BTNST_OK;
}

// Sets how far image and caption move while pressed: style 0 moves them by (1, 1) and style 1 by
// (0, 2). Another style is refused and the old offset stays.
DWORD CButtonST::SetPushOffsetStyle(int style, BOOL repaint) {
    if (style == 0)
        m_pressedOffset = CPoint(1, 1);
    else if (style == 1)
        m_pressedOffset = CPoint(0, 2);
    else
        return BTNST_INVALIDPRESSEDSTYLE;
    Repaint(repaint);
    return BTNST_OK;
}

DWORD CButtonST::SetDrawBorder(BOOL draw, BOOL repaint) {
    m_bDrawBorder = draw;
    Repaint(repaint);
    return BTNST_OK;
}

DWORD CButtonST::SetFlatFocusRect(BOOL draw, BOOL repaint) {
    m_bDrawFlatFocus = draw;
    Repaint(repaint);
    return BTNST_OK;
}

DWORD CButtonST::SetStateColor(int index, COLORREF colour, BOOL repaint) {
    if (index < 0 || index >= BTNST_MAX_COLORS)
        return BTNST_INVALIDINDEX;
    m_crColors[index] = colour;
    Repaint(repaint);
    return BTNST_OK;
}

DWORD CButtonST::GetStateColor(int index, COLORREF* colour) const {
    if (index < 0 || index >= BTNST_MAX_COLORS)
        return BTNST_INVALIDINDEX;
    *colour = m_crColors[index];
    return BTNST_OK;
}

// Works from the colour as it is now, so calls add up, and a shift cut short at the limit is not
// undone by its opposite: grey 250 shifted by 20 becomes 255, and by -20 after that 235.
DWORD CButtonST::ShiftStateColor(int index, int shade, BOOL repaint) {
    if (index < 0 || index >= BTNST_MAX_COLORS)
        return BTNST_INVALIDINDEX;
    if (shade < -255 || shade > 255)
        return BTNST_BADPARAM;
    m_crColors[index] = ShiftColor(m_crColors[index], shade);
    Repaint(repaint);
    return BTNST_OK;
}

DWORD CButtonST::ResetStateColors(BOOL repaint) {
    // Relies on the colour indexes coming in pairs, background at the even index and text at the
    // odd one, and on BTNST_MAX_COLORS being even, as i + 1 is written too.
    for (int i = 0; i < BTNST_MAX_COLORS; i += 2) {
        m_crColors[i] = ::GetSysColor(COLOR_BTNFACE);
        m_crColors[i + 1] = ::GetSysColor(COLOR_BTNTEXT);
    }
    Repaint(repaint);
    return BTNST_OK;
}

// Throws the cached background away. DrawItem takes a null m_dcBk as the sign to copy the parent
// again, so calling this is enough to refresh it.
void CButtonST::DropBackground() {
    if (m_dcBk.m_hDC) {
        if (m_pbmpOldBk)
            m_dcBk.SelectObject(m_pbmpOldBk);
        m_bmpBk.DeleteObject();
        m_dcBk.DeleteDC();
        m_pbmpOldBk = nullptr;
    }
}

DWORD CButtonST::SetTransparentBk(BOOL repaint) {
    m_bTransparent = TRUE;
    DropBackground();
    Repaint(repaint);
    return BTNST_OK;
}

// Fills the background cache from a context the caller supplies, so DrawItem does not copy from
// the parent's window. SetTransparentBk has to come first, and `dc` must use the parent's client
// coordinates, since the button's rectangle is converted to those.
DWORD CButtonST::CaptureBackground(CDC* dc) {
    if (!m_bTransparent || !dc)
        return BTNST_BADPARAM;
    DropBackground();
    CRect r;
    GetWindowRect(&r);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&r);
    m_dcBk.CreateCompatibleDC(dc);
    m_bmpBk.CreateCompatibleBitmap(dc, r.Width(), r.Height());
    m_pbmpOldBk = m_dcBk.SelectObject(&m_bmpBk);
    m_dcBk.BitBlt(0, 0, r.Width(), r.Height(), dc, r.left, r.top, SRCCOPY);
    return BTNST_OK;
}

// Resizes the window to the "in" image without moving or redrawing it. An icon goes before a
// bitmap, as in DrawItem, and gives a window 2 pixels smaller each way: 30 by 30 for a 32 by 32
// icon.
DWORD CButtonST::FitToImage() {
    if (m_csIcons[0].icon)
        SetWindowPos(nullptr, 0, 0, m_csIcons[0].width - 2, m_csIcons[0].height - 2,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    else if (m_csBitmaps[0].bitmap)
        SetWindowPos(nullptr, 0, 0, m_csBitmaps[0].width, m_csBitmaps[0].height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    return BTNST_OK;
}

// With id 0 the button has no cursor of its own, and OnSetCursor goes back to the default
// handling.
DWORD CButtonST::SetHoverCursor(int cursorId, BOOL repaint) {
    if (m_hCursor)
        ::DestroyCursor(m_hCursor);
    m_hCursor = nullptr;
    if (cursorId == 0)
        return BTNST_OK;
    m_hCursor = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(cursorId));
    Repaint(repaint);
    return m_hCursor ? BTNST_OK : BTNST_INVALIDRESOURCE;
}

// Ignored, though still reported as BTNST_OK, unless the button is a check box, a flag
// PreSubclassWindow sets from the control's original style.
DWORD CButtonST::SetChecked(BOOL check, BOOL repaint) {
    if (m_bIsCheckBox) {
        m_nCheck = check != 0;
        Repaint(repaint);
    }
    return BTNST_OK;
}

void CButtonST::SetTipText(LPCSTR text, BOOL activate) {
    if (!text)
        return;
    if (!m_ToolTip.m_hWnd) {
        m_ToolTip.Create(this, m_dwToolStyle);
        m_ToolTip.SetMaxTipWidth(400);
    }
    // Tested apart from the window handle, because PreTranslateMessage may already have created
    // the tip window with no tool in it. The tool's id is 1, which PlaceTooltipAboveCursor uses as
    // well.
    if (m_ToolTip.GetToolCount() == 0) {
        CRect client;
        GetClientRect(&client);
        m_ToolTip.AddTool(this, text, &client, 1);
    }
    m_ToolTip.UpdateTipText(text, this, 1);
    m_ToolTip.Activate(activate);
}

void CButtonST::SetTipTextId(int id, BOOL activate) {
    CString text;
    text.LoadString(static_cast<UINT>(id));
    // A string that is missing or empty leaves the present tip alone.
    if (!text.IsEmpty())
        SetTipText(text, activate);
}

void CButtonST::ActivateTip(BOOL activate) {
    if (m_ToolTip.m_hWnd && m_ToolTip.GetToolCount() > 0)
        m_ToolTip.Activate(activate);
}

// The old menu goes first, so after a failed load the button has no menu. `owner` is the window
// that the popup belongs to and that gets the chosen command as WM_COMMAND.
DWORD CButtonST::SetDropMenu(int menuId, CWnd* owner, BOOL repaint) {
    if (m_hMenu)
        ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    m_hParentWndMenu = nullptr;
    m_bMenuDisplayed = FALSE;
    if (menuId == 0)
        return BTNST_OK;
    m_hMenu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(menuId));
    if (!m_hMenu)
        return BTNST_INVALIDRESOURCE;
    m_hParentWndMenu = AfxSafeHwnd(owner);
    Repaint(repaint);
    return BTNST_OK;
}

// Registers a window that OnClicked tells just before the menu opens, with the popup handle in
// wParam, so that it can adjust the items.
DWORD CButtonST::SetDropMenuNotify(HWND wnd, UINT message, LPARAM lParam) {
    m_hMenuNotify = wnd;
    m_nMenuNotifyMessage = message;
    m_lMenuNotifyParam = lParam;
    return BTNST_OK;
}

// Clearing the buffer first and copying one byte less than its size keeps the text terminated;
// longer targets are cut. An empty target means no link, and a check box or a button with a menu
// does not reach the link.
void CButtonST::SetLinkTarget(LPCSTR target) {
    std::memset(m_szURL, 0, sizeof(m_szURL));
    if (target)
        std::strncpy(m_szURL, target, sizeof(m_szURL) - 1);
}

void CButtonST::PreSubclassWindow() {
    // Has to be read before ModifyStyle overwrites the type with BS_OWNERDRAW; afterwards only
    // m_bIsCheckBox and m_bIsDefault tell what the control was.
    const UINT type = GetStyle() & 0x1F;
    // Check-box types have the bit of value 2; so has owner draw, which this program's templates
    // give their skinned push buttons, and those stay push buttons.
    if ((type & 2) && type != BS_OWNERDRAW)
        m_bIsCheckBox = TRUE;
    if (type == BS_DEFPUSHBUTTON)
        m_bIsDefault = TRUE;
    ModifyStyle(0x1F, BS_OWNERDRAW, SWP_FRAMECHANGED);
    CButton::PreSubclassWindow();
}

BOOL CButtonST::PreTranslateMessage(MSG* msg) {
    // Created at the first message and left inactive, so no tip appears until SetTipText or
    // ActivateTip turns it on.
    if (!m_ToolTip.m_hWnd) {
        m_ToolTip.Create(this, m_dwToolStyle);
        m_ToolTip.Activate(FALSE);
        m_ToolTip.SetMaxTipWidth(400);
    }
    // The tip control sees the mouse only through these relayed messages; without them it would
    // not know when to show.
    m_ToolTip.RelayEvent(msg);
    if (m_nTooltipPos == 1)
        PlaceTooltipAboveCursor();
    if (msg->message == WM_LBUTTONDBLCLK)
        msg->message = WM_LBUTTONDOWN; // a double click acts as a second press
    return CButton::PreTranslateMessage(msg);
}

void CButtonST::PlaceTooltipAboveCursor() {
    if (!m_ToolTip.m_hWnd || m_ToolTip.GetToolCount() == 0)
        return;
    CString text;
    m_ToolTip.GetText(text, this, 1);
    CClientDC dc(&m_ToolTip);
    // The text is measured in the tip's own font, since a new device context starts with the
    // system font and would give another size.
    CFont* font = m_ToolTip.GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const CSize size = dc.GetTextExtent(text);
    if (old)
        dc.SelectObject(old);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    m_ToolTip.MoveWindow(TooltipAboveCursor(cursor, size, m_nScreenWidth), TRUE);
}

// Paints in layers: background, border, image, caption, focus rectangle. The pressed, focused and
// disabled flags are set first because the paint helpers read them. When both are present, an icon
// hides a bitmap.
void CButtonST::DrawItem(LPDRAWITEMSTRUCT draw) {
    CDC* dc = CDC::FromHandle(draw->hDC);
    // A checked check box and a button whose menu is open are drawn pressed although Windows does
    // not report them as selected.
    m_bIsPressed =
        (draw->itemState & ODS_SELECTED) != 0 || (m_bIsCheckBox && m_nCheck) || (m_hMenu && m_bMenuDisplayed);
    m_bIsFocused = (draw->itemState & ODS_FOCUS) != 0;
    m_bIsDisabled = (draw->itemState & ODS_DISABLED) != 0;
    CRect item(draw->rcItem);
    dc->SetBkMode(TRANSPARENT);
    if (CFont* font = GetFont())
        dc->SelectObject(font);
    if (m_bTransparent) {
        // The parent is copied only when no cached copy exists; later paints reuse it until
        // DropBackground.
        if (!m_dcBk.m_hDC) {
            CWnd* parent = GetParent();
            CRect r;
            GetWindowRect(&r);
            parent->ScreenToClient(&r);
            CClientDC parentDc(parent);
            m_dcBk.CreateCompatibleDC(&parentDc);
            m_bmpBk.CreateCompatibleBitmap(&parentDc, item.Width(), item.Height());
            m_pbmpOldBk = m_dcBk.SelectObject(&m_bmpBk);
            m_dcBk.BitBlt(0, 0, item.Width(), item.Height(), &parentDc, r.left, r.top, SRCCOPY);
            // A parent that draws its background for transparent children draws it over that copy:
            // while the button was hidden another window may have been drawn in its place, and a
            // parent does not paint under its children.
            ::SendMessage(parent->m_hWnd, WM_TRANSPARENT_BACKGROUND, reinterpret_cast<WPARAM>(m_dcBk.m_hDC),
                          reinterpret_cast<LPARAM>(m_hWnd));
        }
        dc->BitBlt(0, 0, item.Width(), item.Height(), &m_dcBk, 0, 0, SRCCOPY);
    } else {
        // PaintBackground may shrink `item` by the black frame, and border and focus rectangle
        // then follow the smaller one. In a 100 by 30 button the frame leaves (1, 1) to (99, 29),
        // and the focus rectangle lies at (4, 4) to (96, 26). Image and caption use the full
        // rectangle again, so they do not shift when the focus changes.
        PaintBackground(dc, &item);
    }
    PaintBorder(dc, &item);
    CString title;
    GetWindowText(title);
    CRect caption(draw->rcItem);
    if (m_csIcons[0].icon) {
        PaintIcon(dc, !title.IsEmpty(), CRect(draw->rcItem), caption, m_bIsPressed, m_bIsDisabled);
    } else if (m_csBitmaps[0].bitmap) {
        dc->SetBkColor(RGB(255, 255, 255));
        PaintBitmap(dc, !title.IsEmpty(), CRect(draw->rcItem), caption, m_bIsPressed, m_bIsDisabled);
    }
    if (!title.IsEmpty())
        PaintCaption(dc, title, CRect(draw->rcItem), CRect(draw->rcItem), m_bIsPressed, m_bIsDisabled);
    if (m_bIsFocused && (!m_bIsFlat || m_bDrawFlatFocus)) {
        CRect focus = item;
        focus.DeflateRect(3, 3);
        dc->DrawFocusRect(&focus);
    }
}

void CButtonST::PaintBackground(CDC* dc, CRect* rect) {
    if (!m_bIsFlat && (m_bIsFocused || m_bIsDefault)) {
        CBrush black;
        black.CreateSolidBrush(RGB(0, 0, 0));
        dc->FrameRect(rect, &black);
        rect->DeflateRect(1, 1);
    }
    // Hover or press wins over focus, and focus over the normal colour. PaintCaption picks its
    // text colour in the same order, and the two must stay in step to keep text and face matched.
    const COLORREF fill = (m_bHovered || m_bIsPressed) ? m_crColors[BTNST_COLOR_BK_IN]
                          : m_bIsFocused               ? m_crColors[BTNST_COLOR_BK_FOCUS]
                                                       : m_crColors[BTNST_COLOR_BK_OUT];
    dc->FillSolidRect(rect, fill);
}

void CButtonST::PaintBorder(CDC* dc, CRect* rect) {
    const CRect& r = *rect;
    if (m_bIsPressed) {
        if (!m_bIsFlat) {
            CBrush shadow;
            shadow.CreateSolidBrush(::GetSysColor(COLOR_BTNSHADOW));
            dc->FrameRect(&r, &shadow);
        } else if (m_bDrawBorder) {
            // Dark above and light below looks sunken; the hover border further down swaps the two
            // colours to look raised.
            dc->Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        return;
    }
    if (!m_bIsFlat) {
        // LineTo leaves out its end point, so the coordinates passed in run one pixel past the
        // last pixel wanted. The old pen is put back before `pen` is destroyed, as a selected pen
        // cannot be deleted.
        auto line = [&](COLORREF c, int x0, int y0, int x1, int y1, int x2, int y2) {
            CPen pen;
            pen.CreatePen(PS_SOLID, 1, c);
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(x0, y0);
            dc->LineTo(x1, y1);
            dc->LineTo(x2, y2);
            dc->SelectObject(old);
        };
        const int L = r.left, T = r.top, R = r.right, B = r.bottom;
        line(::GetSysColor(COLOR_BTNHIGHLIGHT), L, B - 1, L, T, R, T);
        line(::GetSysColor(COLOR_3DLIGHT), L + 1, B - 1, L + 1, T + 1, R, T + 1);
        // The dark lines come after the light ones and overwrite them where they meet, at the
        // lower left and upper right corners.
        line(::GetSysColor(COLOR_3DDKSHADOW), L, B - 1, R - 1, B - 1, R - 1, T - 1);
        line(::GetSysColor(COLOR_BTNSHADOW), L + 1, B - 2, R - 2, B - 2, R - 2, T);
    } else if (m_bHovered && m_bDrawBorder) {
        dc->Draw3dRect(&r, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    }
}

void CButtonST::PaintIcon(CDC* dc, BOOL hasCaption, const CRect& item, const CRect&, BOOL pressed, BOOL) {
    // For a check box the icon tells the checked state, so hovering does not change it. Other
    // buttons show the "in" icon when hovered or pressed, and also when there is no "out" icon.
    const bool in = m_bIsCheckBox ? pressed : (pressed || m_bHovered);
    const IconRecord& icon = in || !m_csIcons[1].icon ? m_csIcons[0] : m_csIcons[1];
    CRect client;
    GetClientRect(&client);
    CPoint at =
        ImagePosition(m_byAlign, item.Size(), client.right, CSize(icon.width, icon.height), hasCaption);
    at.Offset(item.left, item.top);
    // A check box stays in place, because for it `pressed` can mean checked, which lasts.
    if (pressed && !m_bIsCheckBox)
        at.Offset(m_pressedOffset.x, m_pressedOffset.y);
    // Drawn in the normal state: a disabled button shows its icon unchanged.
    ::DrawIconEx(dc->m_hDC, at.x, at.y, icon.icon, icon.width, icon.height, 0, nullptr, DI_NORMAL);
}

void CButtonST::PaintBitmap(CDC* dc, BOOL hasCaption, const CRect& item, const CRect& caption, BOOL pressed,
                            BOOL disabled) {
    // Slot 0 is the "in" image, 1 the "out" image and 2 the pressed one. Hovering picks 0,
    // pressing picks 2 or else 0, and rest picks 1 or else 0. Slot 0 is there whenever DrawItem
    // calls this.
    int index = 1;
    if (m_bHovered && !pressed)
        index = 0;
    else if (pressed)
        index = m_csBitmaps[2].bitmap ? 2 : 0;
    if (!m_csBitmaps[index].bitmap)
        index = 0;
    const BitmapRecord& b = m_csBitmaps[index];
    CRect client;
    GetClientRect(&client);
    CPoint at = ImagePosition(m_byAlign, item.Size(), client.right, CSize(b.width, b.height), hasCaption);
    at.Offset(item.left, item.top);
    if (pressed && !m_bIsCheckBox)
        at.Offset(m_pressedOffset.x, m_pressedOffset.y);
    DrawMasked(dc, b.bitmap, b.mask, at.x, at.y, b.width, b.height);
}

void CButtonST::PaintCaption(CDC* dc, const CString& text, const CRect& item, CRect caption, BOOL pressed,
                             BOOL disabled) {
    if (pressed && !m_bIsCheckBox)
        caption.OffsetRect(m_pressedOffset.x, m_pressedOffset.y);
    CRect centred = caption;
    // DT_CALCRECT draws nothing and only shrinks the rectangle to the wrapped text. It is then
    // centred: text of 60 by 16 in a 100 by 30 caption moves by (20, 7).
    dc->DrawText(text, &centred, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    centred.OffsetRect((caption.Width() - centred.Width()) / 2, (caption.Height() - centred.Height()) / 2);
    if (disabled) {
        const COLORREF face = m_crColors[BTNST_COLOR_BK_OUT];
        if (GetRValue(GrayColor(face)) < 128) {
            // On a dark face the system's embossing would glare brighter than the live caption:
            // the caption is drawn faded toward the face instead.
            dc->SetTextColor(DisabledCaptionColor(face, m_crColors[BTNST_COLOR_FG_OUT]));
            dc->DrawText(text, &centred, DT_WORDBREAK | DT_CENTER);
            return;
        }
        // Embossing: a light copy one pixel down and right, then the shadow-coloured text over it
        // at the true place. The order matters, as the second covers the first.
        centred.OffsetRect(1, 1);
        dc->SetTextColor(::GetSysColor(COLOR_3DHIGHLIGHT));
        dc->DrawText(text, &centred, DT_WORDBREAK | DT_CENTER);
        centred.OffsetRect(-1, -1);
        dc->SetTextColor(::GetSysColor(COLOR_3DSHADOW));
        dc->DrawText(text, &centred, DT_WORDBREAK | DT_CENTER);
        return;
    }
    int fg = BTNST_COLOR_FG_OUT, bk = BTNST_COLOR_BK_OUT;
    if (m_bHovered || pressed) {
        fg = BTNST_COLOR_FG_IN;
        bk = BTNST_COLOR_BK_IN;
    } else if (m_bIsFocused) {
        fg = BTNST_COLOR_FG_FOCUS;
        bk = BTNST_COLOR_BK_FOCUS;
    }
    dc->SetTextColor(m_crColors[fg]);
    dc->SetBkColor(m_crColors[bk]);
    dc->DrawText(text, &centred, DT_WORDBREAK | DT_CENTER);
}

// Limited to flat buttons because OnMouseMove sets the hover flag only for those. Does nothing,
// and so causes no repaint, when the button is not hovered.
void CButtonST::CancelHover() {
    if (m_bIsFlat && m_bHovered) {
        m_bHovered = FALSE;
        Invalidate();
    }
}

void CButtonST::OnMouseMove(UINT flags, CPoint p) {
    Default();
    if (!m_bIsFlat)
        return;
    // A pointer dragged in with the left button held does not start a hover.
    if ((flags & MK_LBUTTON) && !m_bHovered)
        return;
    CPoint screen = p;
    ClientToScreen(&screen);
    // While the button has the mouse captured it gets moves from outside its own area too, so the
    // window under the pointer is looked up instead of trusting the message.
    const HWND under = ::WindowFromPoint(screen);
    if (under == m_hWnd && (m_bHoverWhenInactive || ::GetActiveWindow())) {
        // Done only on entry, so the sound plays once per visit. Windows drops a TME_LEAVE request
        // after sending WM_MOUSELEAVE, and each new entry must ask again or the hover would not
        // end.
        if (!m_bHovered) {
            m_bHovered = TRUE;
            Invalidate();
            PlayStateSound(0);
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof(track);
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = m_hWnd;
            ::TrackMouseEvent(&track);
        }
    } else {
        CancelHover();
    }
}

void CButtonST::OnMouseLeave() {
    CancelHover();
    if (m_ToolTip.m_hWnd)
        m_ToolTip.Pop();
}

void CButtonST::OnKillFocus(CWnd* newWnd) {
    Default();
    CancelHover();
}

void CButtonST::OnCancelMode() {
    Default();
    CancelHover();
}

void CButtonST::OnEnable(BOOL enable) {
    Default();
    if (!enable) {
        CWnd* parent = GetParent();
        if (parent) {
            // Keeps keyboard focus off a disabled button. GetNextDlgTabItem can return this same
            // button when no other control takes the tab, and the parent gets the focus then.
            HWND next = ::GetNextDlgTabItem(parent->m_hWnd, m_hWnd, FALSE);
            ::SetFocus(next && next != m_hWnd ? next : parent->m_hWnd);
        }
        CancelHover();
    }
}

BOOL CButtonST::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (m_hCursor) {
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

void CButtonST::OnSysColorChange() {
    Default();
    // Drops the cached background (taken again at the next paint); a transparent button stays so.
    DropBackground();
    // Colours set earlier through SetStateColor or ShiftStateColor are replaced by the new system
    // colours too.
    ResetStateColors(TRUE);
}

UINT CButtonST::OnGetDlgCode() {
    // An owner-drawn button no longer shows its default state in its style, so the dialog manager
    // is told here which button Enter should press.
    return static_cast<UINT>(Default()) | (m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

// The dialog manager sends this message to move the default state between buttons. The state goes
// into m_bIsDefault, and the type bits passed on are forced to BS_OWNERDRAW; otherwise Windows
// would start drawing the button itself.
LRESULT CButtonST::OnSetStyle(WPARAM wParam, LPARAM lParam) {
    const UINT type = static_cast<UINT>(wParam) & 0x1F;
    if (type == BS_DEFPUSHBUTTON)
        m_bIsDefault = TRUE;
    else if (type == BS_PUSHBUTTON)
        m_bIsDefault = FALSE;
    return DefWindowProc(BM_SETSTYLE, (wParam & ~0x1Fu) | BS_OWNERDRAW, lParam);
}

// The indeterminate state counts as checked, so m_nCheck holds only 0 or 1.
LRESULT CButtonST::OnSetCheck(WPARAM wParam, LPARAM) {
    if (m_bIsCheckBox)
        m_nCheck = wParam == BST_CHECKED || wParam == BST_INDETERMINATE;
    Invalidate();
    return 0;
}

LRESULT CButtonST::OnGetCheck(WPARAM, LPARAM) {
    return m_nCheck;
}

// A stock brush that paints nothing, so the background is left to DrawItem. Stock objects need no
// deleting.
HBRUSH CButtonST::CtlColor(CDC*, UINT) {
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

// Takes the focus and plays the click sound, then does just one thing: toggle a check box, else
// open the menu, else open the link.
BOOL CButtonST::OnClicked() {
    SetFocus();
    PlayStateSound(1);
    if (m_bIsCheckBox) {
        m_nCheck = !m_nCheck;
        Invalidate();
    } else if (m_hMenu) {
        HMENU sub = ::GetSubMenu(m_hMenu, 0);
        // Set while the menu is open so that DrawItem shows the button pressed; TrackPopupMenu
        // does not return until the menu closes.
        m_bMenuDisplayed = TRUE;
        Invalidate();
        // Sent and not posted, so the receiver has finished changing the items before the menu
        // appears.
        if (m_hMenuNotify)
            ::SendMessage(m_hMenuNotify, m_nMenuNotifyMessage, reinterpret_cast<WPARAM>(sub),
                          m_lMenuNotifyParam);
        CRect r;
        GetWindowRect(&r);
        // TPM_RETURNCMD returns the chosen id instead of sending it, and TPM_NONOTIFY keeps the
        // owner from being told, so the command is posted by hand below. Zero means the menu was
        // closed without a choice.
        const UINT command =
            static_cast<UINT>(::TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, r.left,
                                               r.bottom, 0, m_hParentWndMenu, nullptr));
        m_bMenuDisplayed = FALSE;
        Invalidate();
        if (command)
            ::PostMessage(m_hParentWndMenu, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    } else if (m_szURL[0]) {
        ::ShellExecute(nullptr, "open", m_szURL, nullptr, nullptr, SW_SHOWMAXIMIZED);
    }
    return FALSE; // the parent still gets BN_CLICKED
}

IMPLEMENT_DYNAMIC(CButtonPlayback, CButtonST)

BEGIN_MESSAGE_MAP(CButtonPlayback, CButtonST)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

void CButtonPlayback::OnMouseMove(UINT flags, CPoint p) {
    // The parent gets the control id in wParam, where a normal WM_MOUSEMOVE has key flags, and no
    // position. The base class then does its usual hover work.
    GetParent()->PostMessage(WM_MOUSEMOVE, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    CButtonST::OnMouseMove(flags, p);
}

void CButtonPlayback::OnLButtonDown(UINT flags, CPoint p) {
    GetParent()->PostMessage(WM_PLAYBTN_DOWN, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    // The standard handling must still run: it captures the mouse and leads to the BN_CLICKED that
    // OnClicked answers.
    Default();
}

void CButtonPlayback::OnLButtonUp(UINT flags, CPoint p) {
    // Posted before the standard handling, which may raise the click, so the parent finds the
    // release in its queue ahead of WM_PLAYBTN_CLICK.
    GetParent()->PostMessage(WM_PLAYBTN_UP, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    Default();
}

// Takes the place of the base class's click handling, so focus, click sound, check toggle, menu
// and link do not apply to this button; the parent just gets the control id.
BOOL CButtonPlayback::OnClicked() {
    GetParent()->PostMessage(WM_PLAYBTN_CLICK, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    return TRUE; // handled: no BN_CLICKED at the parent
}

IMPLEMENT_DYNAMIC(CButtonPTZ, CButtonST)
