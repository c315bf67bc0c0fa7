// BCMenu images, measuring and the classic and XP drawing styles.
#include "ui/menus/bcmenu.h"

#include "platform/gui/imagelist.h"

#include "wide.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// The image list shared by all menus, and the command of each of its images; the theme answer.
std::vector<int>& GlobalIds() {
    // Runs parallel to GlobalImages: entry i is the command of image i. Code that adds an image
    // must add an id too, or later lookups return the wrong picture.
    static std::vector<int> ids;
    return ids;
}
HIMAGELIST& GlobalImages() {
    // Null until AddGlobalImage creates it on first use.
    static HIMAGELIST list = nullptr;
    return list;
}
bool& ThemeRead() {
    // Tells "not asked yet" apart from "asked, and not classic".
    static bool read = false;
    return read;
}
bool& ClassicTheme() {
    static bool classic = false;
    return classic;
}

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void FrameSolid(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// The text's left part and its accelerator part (after the tab), right-aligned.
void DrawTexts(HDC dc, const std::string& text, RECT r, int imageWidth) {
    // "Open\tCtrl+O" splits into "Open" and "Ctrl+O". Without a tab, substr takes the whole text
    // and the right edge stays where it is. Font, colour and background mode are whatever the
    // caller has set in dc.
    const size_t tab = text.find('\t');
    const std::string left = text.substr(0, tab);
    const std::string right = tab == std::string::npos ? std::string() : text.substr(tab + 1);
    if (tab != std::string::npos)
        r.right -= imageWidth;
    DrawText(dc, left.c_str(), int(left.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!right.empty())
        DrawText(dc, right.c_str(), int(right.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

// A copy of one image whose pixels that differ from the button face are lightened, or shadowed.
void AddVariant(HIMAGELIST list, int index, int cx, int cy, bool shadow) {
    // The image is rendered onto the button face colour, its other pixels are recoloured, and the
    // result is appended to the same list with that face colour as the mask. The background thus
    // becomes transparent again. With shadow set, the second pass overwrites the lightened colours
    // and leaves a flat silhouette.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = nullptr;
    BCMenu::RenderIconToBitmap(screen, list, index, cx, cy, &bitmap);
    BCMenu::LightenImagePixels(bitmap, cx, cy);
    if (shadow)
        BCMenu::ShadowImagePixels(bitmap, cx, cy);
    ReleaseDC(nullptr, screen);
    ImageList_AddMasked(list, bitmap, GetSysColor(COLOR_BTNFACE));
    DeleteObject(bitmap);
}

// Visits the pixels of a bitmap that differ from the button face (as the display renders it).
template <typename Fn> void ForEachNonFacePixel(HBITMAP bitmap, int cx, int cy, Fn fn) {
    if (bitmap == nullptr)
        return;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The face colour is painted and read back, because a display with fewer colours may round it.
    // Comparing pixels with the unrounded GetSysColor value would then take the background for
    // part of the image.
    HDC probe = CreateCompatibleDC(screen);
    HBITMAP face = CreateCompatibleBitmap(screen, 3, 3);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldProbe = SelectObject(probe, face);
    FillSolid(probe, RECT{0, 0, 3, 3}, GetSysColor(COLOR_BTNFACE));
    const COLORREF background = GetPixel(probe, 1, 1);
    // GDI won't delete a bitmap that is still selected into a device context, so the old one is
    // put back first.
    SelectObject(probe, oldProbe);
    DeleteObject(face);
    DeleteDC(probe);
    // A bitmap can be selected into one device context at a time, so the caller must have released
    // it from any other.
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int x = 0; x < cx; ++x)
        for (int y = 0; y < cy; ++y) {
            const COLORREF p = GetPixel(dc, x, y);
            if (p != background)
                SetPixel(dc, x, y, fn(p));
        }
    SelectObject(dc, old);
    DeleteDC(dc);
}

} // namespace

// ---- Platform kind and theme ----

int BCMenu::QueryOSKind() {
    // Sorts the platform into small numbers that the callers compare. The high bit of GetVersion
    // separates the two Windows families, and each has its own fallback for when GetVersionEx
    // fails: 2 with the bit set, 1 without it.
    const DWORD version = GetVersion();
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (version & 0x80000000u) {
        if (LOBYTE(LOWORD(version)) < 4)
            return 0;
        if (!GetVersionEx(&info))
            return 2;
        if (info.dwMajorVersion == 4 && info.dwMinorVersion == 10)
            return 3;
        if (info.dwMajorVersion == 4 && info.dwMinorVersion == 90)
            return 4;
        return 2;
    }
    if (!GetVersionEx(&info))
        return 1;
    // Version 4 gives 5, versions 5.0 and 5.1 give 7, and 5.2 or 6.0 fall through to 1.
    if (info.dwMajorVersion == 4)
        return 5;
    if (info.dwMajorVersion == 5 && info.dwMinorVersion <= 1)
        return 7;
    return 1;
}

BOOL BCMenu::IsModernShell() {
    // Kinds 0 and 1 don't count. This decides whether text is measured in the GUI font and whether
    // the classic check box gets a sunken edge.
    return QueryOSKind() > 1;
}

BOOL BCMenu::IsClassicTheme() {
    if (ThemeRead())
        return ClassicTheme();
    // Set before the registry is read, so a missing key isn't looked up again on later calls; the
    // cached answer then remains false.
    ThemeRead() = true;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Plus!\\Themes\\Current", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return FALSE;
    char value[260] = {};
    LONG size = sizeof value;
    static const char kClassic[] = "Windows Classic.theme";
    if (RegQueryValue(key, nullptr, value, &size) == ERROR_SUCCESS) {
        // Tests whether the value ends with the file name, ignoring case, so the folder doesn't
        // matter. The name has 21 characters: a value of 30 is compared from offset 9. The length
        // test must come first, or a shorter value would give a pointer before the buffer.
        const size_t n = std::strlen(value), k = sizeof kClassic - 1;
        ClassicTheme() = n >= k && strcasecmp(value + n - k, kClassic) == 0;
    }
    RegCloseKey(key);
    return ClassicTheme();
}

void BCMenu::SetClassicTheme(BOOL classic) {
    // Marks the theme as read, so IsClassicTheme returns this choice and doesn't replace it from
    // the registry.
    ThemeRead() = true;
    ClassicTheme() = classic != FALSE;
}

BOOL BCMenu::IsXPThemed() {
    // Both parts are needed: platform kind 7 alone isn't enough when the classic theme is chosen.
    return QueryOSKind() == 7 && !IsClassicTheme();
}

// Moves each channel the fraction f of its distance to 255 and drops the decimals: 100 with f =
// 0.3 becomes 100 + 46.5, so 146. An f of 1 gives white; zero, negative or larger values return
// the colour unchanged.
COLORREF BCMenu::BlendTowardWhite(COLORREF c, double f) {
    if (f <= 0 || f > 1)
        return c;
    auto ch = [&](int shift) { return int(((c >> shift) & 0xFF) + f * (255 - ((c >> shift) & 0xFF))); };
    return RGB(ch(0), ch(8), ch(16));
}

// ---- Images ----

BOOL BCMenu::AddBitmapImage(HIMAGELIST list, UINT bitmapId) {
    // LoadSysColourBitmap gets the first try, and the plain resource load is the fallback.
    HBITMAP b = LoadSysColourBitmap(bitmapId);
    if (b == nullptr)
        b = static_cast<HBITMAP>(
            LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(bitmapId), IMAGE_BITMAP, 0, 0, 0));
    if (b == nullptr || list == nullptr)
        return FALSE;
    // Pixels of this colour become transparent: the menu's own mask colour if it uses one, else
    // the button face.
    const COLORREF key = m_useMaskColour ? m_maskColour : GetSysColor(COLOR_BTNFACE);
    const int added = ImageList_AddMasked(list, b, key);
    DeleteObject(b);
    if (added < 0)
        return FALSE;
    // The copies are made from image 0, so a list that was empty ends up with the bitmap, a
    // lightened copy and a shadowed copy, in that order.
    if (UsesXPStyle()) {
        AddVariant(list, 0, m_imageWidth, m_imageHeight, false);
        AddVariant(list, 0, m_imageWidth, m_imageHeight, true);
    }
    return TRUE;
}

// Returns the first match, which is the base image, as copies carry the same id and follow it.
// With ids {10, 10, 10, 20}, command 10 gives 0 and 20 gives 3; an unknown command gives -1.
int BCMenu::FindGlobalImage(UINT id) {
    const auto& ids = GlobalIds();
    auto it = std::find(ids.begin(), ids.end(), int(id));
    return it == ids.end() ? -1 : int(it - ids.begin());
}

// An image has copies when the two entries after it name the same command. With ids {7, 7, 7, 9},
// index 0 passes, while index 1 fails because entry 3 differs.
BOOL BCMenu::HasImageVariants(int index) {
    const auto& ids = GlobalIds();
    return index >= 0 && size_t(index) + 2 < ids.size() && ids[size_t(index) + 1] == ids[size_t(index)] &&
           ids[size_t(index) + 2] == ids[size_t(index)];
}

// Copies one image into the shared list under the given command and returns its index, or -1 if no
// icon can be taken from the source. The source list stays the caller's.
int BCMenu::AddGlobalImage(HIMAGELIST list, int index, UINT id) {
    AssertUiThread();
    HIMAGELIST& global = GlobalImages();
    // The first menu to add an image fixes the image size of the shared list.
    if (global == nullptr)
        global = ImageList_Create(m_imageWidth, m_imageHeight, ILC_COLORDDB | ILC_MASK, 1, 1);
    HICON icon = ImageList_GetIcon(list, index, ILD_TRANSPARENT);
    if (icon == nullptr)
        return -1;
    auto& ids = GlobalIds();
    const int existing = FindGlobalImage(id);
    const int copies = UsesXPStyle() ? 3 : 1;
    int at = existing;
    // A known command has its image replaced in place, so the indexes already stored in records
    // stay valid.
    if (existing >= 0) {
        ImageList_ReplaceIcon(global, existing, icon);
    } else {
        at = ImageList_AddIcon(global, icon);
        ids.push_back(int(id));
    }
    DestroyIcon(icon);
    if (copies == 3) {
        // The lightened copies of the XP style follow the image.
        if (existing < 0) {
            // Unlike AddBitmapImage, both copies here are lightened. The two ids pushed afterwards
            // keep the id table as long as the image list, and they are what HasImageVariants
            // looks for.
            AddVariant(global, at, m_imageWidth, m_imageHeight, false);
            AddVariant(global, at, m_imageWidth, m_imageHeight, false);
            ids.push_back(int(id));
            ids.push_back(int(id));
        }
    }
    return at;
}

// Ids below 1 are ignored, and the current marks stay in use.
void BCMenu::LoadCheckmarkBitmap(int unselectedId, int selectedId) {
    if (unselectedId < 1 || selectedId < 1)
        return;
    m_unselectedCheckId = unselectedId;
    m_selectedCheckId = selectedId;
    // A list borrowed from a parent menu is just dropped. The one created next belongs to this
    // menu, hence the cleared shared flag.
    if (m_checkmaps != nullptr && !m_checkmapsShared)
        ImageList_Destroy(m_checkmaps);
    m_checkmaps = ImageList_Create(m_imageWidth, m_imageHeight, ILC_COLORDDB | ILC_MASK, 2, 1);
    m_checkmapsShared = FALSE;
    // If either bitmap fails, no list is kept. The ids remain set, so drawing still takes the
    // custom mark branch and fills the box without an image.
    if (!AddBitmapImage(m_checkmaps, UINT(unselectedId)) || !AddBitmapImage(m_checkmaps, UINT(selectedId))) {
        ImageList_Destroy(m_checkmaps);
        m_checkmaps = nullptr;
    }
}

// The caller owns the bitmap in *out and must delete it. The image is laid over the button face,
// which is how ForEachNonFacePixel later tells picture from background. If no icon can be taken,
// the result is a plain face-coloured bitmap and the return value is still TRUE.
BOOL BCMenu::RenderIconToBitmap(HDC dc, HIMAGELIST list, int index, int cx, int cy, HBITMAP* out) {
    *out = nullptr;
    HICON icon = ImageList_GetIcon(list, index, ILD_NORMAL);
    // The bitmap is created from dc and not from mem: a new memory context holds a monochrome
    // bitmap, and a compatible one would be monochrome too.
    HDC mem = CreateCompatibleDC(dc);
    *out = CreateCompatibleBitmap(dc, cx, cy);
    HGDIOBJ old = SelectObject(mem, *out);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    const RECT all{0, 0, cx, cy};
    FillRect(mem, &all, face);
    if (icon != nullptr)
        DrawIconEx(mem, 0, 0, icon, cx, cy, 0, face, DI_NORMAL);
    DeleteObject(face);
    SelectObject(mem, old);
    DeleteDC(mem);
    if (icon != nullptr)
        DestroyIcon(icon);
    return TRUE;
}

void BCMenu::LightenImagePixels(HBITMAP bitmap, int cx, int cy) {
    // Moves pixels 30 percent of the way to white; background pixels are left alone so they can
    // still be masked out.
    ForEachNonFacePixel(bitmap, cx, cy, [](COLORREF p) { return BlendTowardWhite(p, 0.3); });
}

void BCMenu::ShadowImagePixels(HBITMAP bitmap, int cx, int cy) {
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // Ignores the old colour, so the result is a one-colour silhouette.
    ForEachNonFacePixel(bitmap, cx, cy, [shadow](COLORREF) { return shadow; });
}

// A count given in the header wins. Otherwise it follows from the depth, 4 bits giving 16 for
// instance, and depths other than 1, 4 and 8 yield 0.
WORD BCMenu::BitmapColourCount(const BITMAPINFOHEADER& header) {
    if (header.biClrUsed != 0)
        return WORD(header.biClrUsed);
    switch (header.biBitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// Replaces *destination with a new list built from one image of source; the caller owns the new
// list. When FALSE is returned, *destination hasn't been touched.
BOOL BCMenu::CopyImageToItemList(HIMAGELIST source, int index, HIMAGELIST* destination) {
    if (source == nullptr || destination == nullptr || index < 0)
        return FALSE;
    // Icon and size are fetched before the old destination is destroyed, so source and
    // *destination may be the same list.
    HICON icon = ImageList_GetIcon(source, index, ILD_TRANSPARENT);
    if (icon == nullptr)
        return FALSE;
    int cx = m_imageWidth, cy = m_imageHeight;
    ImageList_GetIconSize(source, &cx, &cy);
    if (*destination != nullptr)
        ImageList_Destroy(*destination);
    *destination = ImageList_Create(cx, cy, ILC_COLORDDB | ILC_MASK, 1, 1);
    ImageList_AddIcon(*destination, icon);
    DestroyIcon(icon);
    // Gives the layout DrawItem_WinXP expects of a record's own list: the image at 0 and its
    // lightened copy at 1. More than two images is its sign that copies exist.
    if (UsesXPStyle()) {
        AddVariant(*destination, 0, cx, cy, false);
        AddVariant(*destination, 0, cx, cy, true);
    }
    return TRUE;
}

// Paints a bordered colour sample into a new bitmap, which the caller must delete. A hatch of -1
// asks for a solid fill; other values are passed on as the GDI hatch style.
void BCMenu::MakeColourSwatch(HDC dc, HBITMAP* out, int swatchWidth, int swatchHeight, int cellWidth,
                              int cellHeight, COLORREF fill, COLORREF border, int hatch) {
    HDC mem = CreateCompatibleDC(dc);
    *out = CreateCompatibleBitmap(dc, cellWidth, cellHeight);
    HGDIOBJ oldBitmap = SelectObject(mem, *out);
    RECT swatch{0, 0, swatchWidth, swatchHeight};
    // A swatch smaller than its cell is centred on the menu background: 10 by 10 in a 16 by 16
    // cell moves by 3 each way. At equal size the rectangle covers the whole bitmap, so no
    // background is needed.
    if (swatchWidth != cellWidth || swatchHeight != cellHeight) {
        FillSolid(mem, RECT{0, 0, cellWidth, cellHeight},
                  GetSysColor(IsXPThemed() ? COLOR_BTNFACE : COLOR_MENU));
        OffsetRect(&swatch, (cellWidth - swatchWidth) / 2, (cellHeight - swatchHeight) / 2);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, border);
    HBRUSH brush = hatch != -1 ? CreateHatchBrush(hatch, fill) : CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(mem, pen);
    HGDIOBJ oldBrush = SelectObject(mem, brush);
    Rectangle(mem, swatch.left, swatch.top, swatch.right, swatch.bottom);
    // Pen, brush and bitmap are swapped out before they are deleted or handed to the caller, since
    // GDI objects must not be in use by then.
    SelectObject(mem, oldBrush);
    SelectObject(mem, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
}

// ---- Measuring ----

void BCMenu::MeasureItem(LPMEASUREITEMSTRUCT measure) {
    // The item data is the record pointer that was given to Windows when the item was added.
    auto* record = reinterpret_cast<BCMenuData*>(measure->itemData);
    const int m = UsesXPStyle() ? 7 : 4;
    // Without a record there is no text to measure, so the item gets the standard menu height and
    // no width of its own.
    if (record == nullptr) {
        measure->itemWidth = 0;
        measure->itemHeight = UINT(GetSystemMetrics(SM_CYMENU));
        return;
    }
    if (record->flags & MF_SEPARATOR) {
        measure->itemWidth = 0;
        // Half the height of a normal item. With a system menu height of 20, images 15 high and a
        // margin of 4, this is max(10, 9) = 10.
        measure->itemHeight = UINT(std::max(GetSystemMetrics(SM_CYMENU) >> 1, (m_imageHeight + m) / 2));
        return;
    }
    // With no main window the handle is null, and GetDC then supplies the context of the whole
    // screen.
    HWND main = AfxGetMainWnd() != nullptr ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
    HDC dc = ::GetDC(main);
    LOGFONT lf{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    HFONT font = CreateFontIndirect(&lf);
    // The drawing code uses this same font, so a change here has to be made there too or the text
    // may not fit. Where IsModernShell is false, the context's own font does the measuring.
    HGDIOBJ old = IsModernShell() ? SelectObject(dc, font) : nullptr;
    const std::string text = NarrowText(record->Text());
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    if (old != nullptr)
        SelectObject(dc, old);
    DeleteObject(font);
    ::ReleaseDC(main, dc);
    // With images 16 wide and text of 50, the XP style gives 16 + 7 + 50 + 8 = 81 and the classic
    // one 32 + 50 + 1 = 83. The text is measured whole, including its tab and accelerator.
    measure->itemWidth =
        UINT(UsesXPStyle() ? m_imageWidth + m + size.cx + 8 : m_imageWidth * 2 + size.cx + 1);
    measure->itemHeight = UINT(std::max(GetSystemMetrics(SM_CYMENU), m_imageHeight + m));
}

// ---- Marks ----

void BCMenu::PaintCheckMark(HDC dc, int x, int y, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 0, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    // Top offsets of seven vertical strokes: down for three columns, then up for four. LineTo
    // leaves out its end point, so each stroke is 3 pixels high and the mark fills 7 by 7 pixels
    // from (x, y).
    static const int rows[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i) {
        MoveToEx(dc, x + i, y + rows[i], nullptr);
        LineTo(dc, x + i, y + rows[i] + 3);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Pen and brush share the colour, which gives a filled disc inside a 6 by 6 box whose corner is
// (x, y).
void BCMenu::PaintRadioMark(HDC dc, int x, int y, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
    Ellipse(dc, x, y, x + 6, y + 6);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(brush);
}

BOOL BCMenu::PaintClassicCheckBox(HDC dc, const RECT& r, BOOL selected, BOOL radio) {
    COLORREF c = GetSysColor(IsXPThemed() ? COLOR_BTNFACE : COLOR_MENU);
    // An unselected item gets a paler box, 60 percent of the way to white, so that it stands out
    // from the menu background.
    if (!selected)
        c = BlendTowardWhite(c, 0.6);
    FillSolid(dc, r, c);
    if (IsModernShell()) {
        // DrawEdge wants a rectangle it may change, and r is const.
        RECT edge = r;
        DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    }
    if (radio)
        PaintRadioMark(dc, r.left + 5, r.top + 4, GetSysColor(COLOR_MENUTEXT));
    else
        PaintCheckMark(dc, r.left + 4, r.top + 4, GetSysColor(COLOR_MENUTEXT));
    return TRUE;
}

BOOL BCMenu::PaintXPCheckBox(HDC dc, const RECT& r, BOOL radio, COLORREF border) {
    // The fill is derived from the border colour, so the two keep matching when the caller passes
    // another border.
    FillSolid(dc, r, BlendTowardWhite(border, 0.85));
    FrameSolid(dc, r, border);
    if (radio)
        PaintRadioMark(dc, r.left + 5, r.top + 4, GetSysColor(COLOR_MENUTEXT));
    else
        PaintCheckMark(dc, r.left + 5, r.top + 4, GetSysColor(COLOR_MENUTEXT));
    return TRUE;
}

// ---- Drawing ----

void BCMenu::DrawItem(LPDRAWITEMSTRUCT draw) {
    // Items without a record are left unpainted, since both styles read the record straight away.
    if (draw == nullptr || draw->itemData == 0)
        return;
    // Palette displays get the classic style whatever the theme, and so do platforms where
    // IsXPThemed is false.
    if ((GetDeviceCaps(draw->hDC, RASTERCAPS) & RC_PALETTE) || !IsXPThemed())
        DrawItem_Classic(draw);
    else
        DrawItem_WinXP(draw);
}

void BCMenu::DrawItem_Classic(LPDRAWITEMSTRUCT draw) {
    auto* record = reinterpret_cast<BCMenuData*>(draw->itemData);
    HDC dc = draw->hDC;
    const COLORREF bg = GetSysColor(IsXPThemed() ? COLOR_BTNFACE : COLOR_MENU);
    RECT r = draw->rcItem;
    const int w = m_imageWidth, h = m_imageHeight, H = r.bottom - r.top;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0,
               checked = (draw->itemState & ODS_CHECKED) != 0;
    const bool disabled = (draw->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    // A separator is an etched line at half height. It returns before the font is created, so
    // there is nothing to release.
    if (record->flags & MF_SEPARATOR) {
        FillSolid(dc, r, bg);
        r.top += H >> 1;
        DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
        return;
    }
    const std::string text = NarrowText(record->Text());
    // Menu bitmaps replace the drawn check mark if the menu has an id for the selected state and
    // the item is selected, or has one for the unselected state.
    const bool custom = checked && ((selected && m_selectedCheckId >= 1) || m_unselectedCheckId >= 1);
    LOGFONT lf{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    HFONT font = CreateFontIndirect(&lf); // the font the item was measured in
    HGDIOBJ oldFont = SelectObject(dc, font);
    COLORREF textColour = GetSysColor(COLOR_MENUTEXT);
    if (!selected) {
        FillSolid(dc, r, bg);
        FrameSolid(dc, r, bg);
    } else {
        RECT fill = r;
        // On a checked item the highlight starts to the right of the mark: with images 16 wide, 21
        // pixels in. The mark's cell is painted separately below.
        if (checked)
            fill.left = r.left + 5 + w;
        FillSolid(dc, fill, GetSysColor(COLOR_HIGHLIGHT));
        textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    // Centres the image in the height less 4 pixels: 22 high with images of 15 gives (18 - 15) / 2
    // = 1. The lower bound of 0 keeps a tall image from starting above the item.
    const int dy = std::max(((H - 4) - h) / 2, 0);
    const int L = r.left, T = r.top;
    if (custom) {
        const RECT box{L + 1, T + 1 + dy, L + 3 + w, T + 3 + h + dy};
        FrameSolid(dc, box, bg);
        if (m_checkmaps != nullptr) {
            FillSolid(dc, box, bg);
            FrameSolid(dc, RECT{L, T + dy, L + 4 + w, T + 4 + h + dy}, bg);
            ImageList_Draw(m_checkmaps, selected ? 1 : 0, dc, L + 2, T + 2 + dy, ILD_TRANSPARENT);
        } else {
            FillSolid(dc, box, BlendTowardWhite(bg, 0.6));
        }
    } else if (checked) {
        // Asks Windows for the item's own mark bitmaps. An item that has one for the checked state
        // is drawn with the round mark, others with the tick.
        MENUITEMINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_CHECKMARKS;
        ::GetMenuItemInfo(m_hMenu, draw->itemID, FALSE, &info);
        PaintClassicCheckBox(dc, RECT{L + 1, T + 2 + dy, L + 1 + w, T + 2 + h + dy}, selected,
                             info.hbmpChecked != nullptr);
    }
    // The font has to be released on this early way out as well.
    if (text.empty()) {
        SelectObject(dc, oldFont);
        DeleteObject(font);
        return;
    }
    RECT tr{L + w + 9 - 2, T - 1, r.right - 2, r.bottom - 1};
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    if (!disabled) {
        SetTextColor(dc, textColour);
        DrawTexts(dc, text, tr, w);
    } else if (!selected) {
        // Disabled text is drawn twice, a highlight copy one pixel down and right and then the
        // grey text over it, which makes it look engraved.
        RECT shifted = tr;
        OffsetRect(&shifted, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTexts(dc, text, shifted, w);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTexts(dc, text, tr, w);
    } else {
        // On the highlight the engraved look is dropped, and disabled text is drawn once in the
        // menu background colour.
        SetTextColor(dc, bg);
        DrawTexts(dc, text, tr, w);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

void BCMenu::DrawItem_WinXP(LPDRAWITEMSTRUCT draw) {
    auto* record = reinterpret_cast<BCMenuData*>(draw->itemData);
    const bool disabled = (draw->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    // This clears the bit in the caller's structure, so a disabled item is painted without a
    // highlight and selected below implies enabled.
    if (disabled)
        draw->itemState &= ~UINT(ODS_SELECTED);
    const RECT r = draw->rcItem;
    const int L = r.left, T = r.top, H = r.bottom - r.top;
    // Disabled items are composed off-screen and copied in one transfer.
    HDC target = draw->hDC;
    HDC dc = target;
    HBITMAP surface = nullptr;
    HGDIOBJ oldSurface = nullptr;
    if (disabled) {
        dc = CreateCompatibleDC(target);
        surface = CreateCompatibleBitmap(target, r.right - r.left, H);
        oldSurface = SelectObject(dc, surface);
        // Maps the item's corner (L, T) to the corner of the off-screen surface, so the code below
        // can use the same coordinates for both targets.
        SetWindowOrgEx(dc, L, T, nullptr);
    }
    LOGFONT lf{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);

    const COLORREF window = GetSysColor(COLOR_WINDOW), bar = RGB(146, 183, 255), line = RGB(170, 194, 218);
    // Blending the border by 0.85 gives RGB(236, 241, 246), the pale fill behind a checked item's
    // image or mark.
    const COLORREF selFill = RGB(207, 231, 255), border = RGB(134, 165, 196),
                   blended = BlendTowardWhite(border, 0.85);
    // The coloured bar at the left is 7 pixels wider than the image, so images 16 wide give a bar
    // of 23.
    const int barWidth = m_imageWidth + 7;
    const RECT barRect{L, T, L + barWidth, r.bottom};
    const bool selected = (draw->itemState & ODS_SELECTED) != 0,
               checked = (draw->itemState & ODS_CHECKED) != 0;
    if (record->flags & MF_SEPARATOR) {
        // The line starts 7 pixels to the right of the bar, and the bar is painted over the white
        // background afterwards.
        FillSolid(dc, r, window);
        const int y = T + (H >> 1);
        HPEN pen = CreatePen(PS_SOLID, 1, line);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, barRect.right + 7, y, nullptr);
        LineTo(dc, r.right, y);
        SelectObject(dc, old);
        DeleteObject(pen);
        FillSolid(dc, barRect, bar);
        FrameSolid(dc, barRect, bar);
    } else {
        // A record's own image comes first. In such a list the lightened copy is image 1, hence
        // the starting value.
        int imageId = record->imageId, index = record->listIndex, lightened = 1;
        HIMAGELIST list = record->bitmap;
        bool variants = index == 0 && list != nullptr && ImageList_GetImageCount(list) > 2;
        // With no image of its own, the item uses the shared list. There the copy follows its
        // base, so a globalIndex of 3 has its lightened copy at 4. Setting imageId to 0 just marks
        // that an image exists.
        if (imageId < 0 && index < 0 && record->globalIndex >= 0) {
            list = GlobalImages();
            index = record->globalIndex;
            imageId = 0;
            if (HasImageVariants(index)) {
                variants = true;
                lightened = index + 1;
            }
        }
        const bool hasImage = imageId >= 0;
        const bool selectedImage = hasImage && selected && !disabled;
        // Menu check bitmaps are for items without an image. A checked item with an image is
        // marked by a frame around it.
        const bool custom =
            checked && !hasImage && ((selected && m_selectedCheckId >= 1) || m_unselectedCheckId >= 1);
        if (!selected) {
            FillSolid(dc, r, window);
            FillSolid(dc, barRect, bar);
            FrameSolid(dc, r, window);
            FrameSolid(dc, barRect, bar);
        } else {
            FillSolid(dc, r, selFill);
            FrameSolid(dc, r, border);
        }
        // Adding 0.5 before the cast rounds halves up: a height of 22 with images of 15 gives 3.5
        // + 0.5 = 4. The bar exceeds the image by 7, so dx comes to 4 for whatever image width.
        const int dy = std::max(int((H - m_imageHeight) / 2.0 + 0.5), 0);
        const int dx = std::max(int((barWidth - m_imageWidth) / 2.0 + 0.5), 0);
        const RECT box{L + 1, T + 1, L + barWidth - 1, r.bottom - 1};
        // One branch paints the bar cell, and their order matters: custom marks with a loaded list
        // first, then unselected images, then selected ones, and last a custom mark without a
        // list, which gets just the framed box.
        if (custom && m_checkmaps != nullptr) {
            FillSolid(dc, box, bar);
            ImageList_Draw(m_checkmaps, selected ? 1 : 0, dc, L + dx, T + dy, ILD_TRANSPARENT);
        } else if (hasImage && !selectedImage && !checked) {
            FillSolid(dc, box, bar);
            FrameSolid(dc, box, bar);
            // A disabled item shows the lightened copy if there is one, else the normal image.
            ImageList_Draw(list, disabled && variants ? lightened : index, dc, L + dx, T + dy - 1,
                           ILD_TRANSPARENT);
        } else if (hasImage && !selectedImage && checked) {
            FillSolid(dc, box, blended);
            FrameSolid(dc, box, border);
            // Sits one pixel left of the unchecked position, to allow for the frame just drawn.
            ImageList_Draw(list, index, dc, L + dx - 1, T + dy - 1, ILD_TRANSPARENT);
        } else if (selectedImage) {
            FillSolid(dc, box, selFill);
            POINT at{L + dx, T + dy};
            // A checked image moves up and left inside its frame. An unchecked one moves the same
            // way only if it has copies; without them it stays put.
            if (checked) {
                FrameSolid(dc, box, border);
                at.x -= 1;
                at.y -= 1;
            } else if (variants) {
                at.x -= 1; // raised
                at.y -= 1;
            }
            ImageList_Draw(list, index, dc, at.x, at.y, ILD_TRANSPARENT);
        } else if (custom) {
            FillSolid(dc, box, blended);
            FrameSolid(dc, box, border);
        }
        // The fallback for a checked item with neither an image nor menu bitmaps. The box is 16
        // pixels square whatever the image size, so it needs its own centring: in a bar of 23 it
        // starts 4 pixels in.
        if (checked && !hasImage && !custom) {
            const int dy16 = std::max(int((H - 16) / 2.0 + 0.5), 0),
                      dx16 = std::max(int((barWidth - 16) / 2.0 + 0.5), 0);
            MENUITEMINFO info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_CHECKMARKS;
            ::GetMenuItemInfo(m_hMenu, draw->itemID, FALSE, &info);
            PaintXPCheckBox(dc, RECT{L + dx16, T + dy16, L + dx16 + 16, T + dy16 + 16},
                            info.hbmpChecked != nullptr, border);
        }
        const std::string text = NarrowText(record->Text());
        if (!text.empty()) {
            const int oldMode = SetBkMode(dc, TRANSPARENT);
            // Black is used just for a selected item that has an image; other enabled items,
            // selected or not, are dark blue.
            SetTextColor(dc, disabled        ? GetSysColor(COLOR_GRAYTEXT)
                             : selectedImage ? RGB(0, 0, 0)
                                             : RGB(0, 0, 128));
            // Text starts 8 pixels past the bar, which is 31 pixels in for images 16 wide.
            DrawTexts(dc, text, RECT{L + barWidth + 8, T - 1, r.right, r.bottom - 1}, m_imageWidth);
            SetBkMode(dc, oldMode);
        }
    }
    // Must come before the off-screen context is deleted, while the font can still be swapped out
    // of it.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    if (disabled) {
        // The origin is reset first because BitBlt reads its source in logical coordinates; with
        // the shifted origin, (0, 0) would no longer be the corner of the surface.
        SetWindowOrgEx(dc, 0, 0, nullptr);
        BitBlt(target, L, T, r.right - r.left, H, dc, 0, 0, SRCCOPY);
        // The surface is taken out of the context before it is deleted, and the context goes last.
        SelectObject(dc, oldSurface);
        DeleteObject(surface);
        DeleteDC(dc);
    }
}
