/*
 * Win32 text output and measurement built on Pango and Cairo. A call looks up its DC, takes the
 * text lock, converts the GBK string to UTF-8 and fetches the selected font's cached metrics; the
 * text then becomes a Pango layout, which is measured or painted onto the DC's surface inside a
 * DrawScope. The shared Pango context and the font cache are used under that lock, which is not
 * recursive, so a function holding it must not call another that takes it. A layout belongs to
 * whoever asked for it and is released before the public call returns.
 */
#include "gdi_internal.h"

#include "platform/win32/codepage.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace gui {
namespace {

// Pango's shared objects are not thread-safe: every text call holds this lock.
std::mutex& TextLock() {
    // Allocated once and never deleted, so the mutex still exists for text calls made while static
    // objects are destroyed at exit.
    static auto* lock = new std::mutex;
    return *lock;
}

// Built on first use and kept for the life of the process. Callers must hold the text lock, since
// all layouts and metrics come from this one context.
PangoContext* Context() {
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        // Hinted metrics are rounded to whole pixels, which keeps glyph advances on the pixel grid
        // that the Win32 callers count in.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(c, options);
        pango_cairo_context_set_resolution(c, 96);
        cairo_font_options_destroy(options);
        return c;
    }();
    return context;
}

std::string Lower(std::string text) {
    for (char& ch : text) {
        // The cast matters: Chinese face names arrive as UTF-8 bytes of 0x80 and up, which are
        // negative in a signed char, and tolower is undefined for negative values other than EOF.
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    }
    return text;
}

// Faces the program names, mapped to installed families of the same character. The Song face
// ("宋体") and the dialog faces that stand for it on a Chinese system ("MS Shell Dlg", "System", the
// stock GUI font) have fixed half-width Latin and full-width Chinese and punctuation, so that
// receipts and space-aligned columns line up; the Hei face ("黑体") and Latin sans faces are sans.
std::string FamilyFor(const LOGFONT& log) {
    const std::string face = Lower(win32::GbkToUtf8(log.lfFaceName));
    static const char* kSans = "DejaVu Sans,WenQuanYi Micro Hei";
    static const char* kSerif = "DejaVu Serif,WenQuanYi Micro Hei";
    static const char* kMono = "DejaVu Sans Mono,WenQuanYi Micro Hei Mono";
    static const char* kSong = "AR PL UMing CN,WenQuanYi Micro Hei Mono";
    static const char* kHei = "WenQuanYi Micro Hei,DejaVu Sans";
    // The empty name is settled here, and the look at face[0] further down relies on that.
    if (face.empty() || face == "ms shell dlg" || face == "ms shell dlg 2" || face == "ms sans serif" ||
        face == "system") {
        // The low two bits hold the pitch, so one of these names requested with fixed pitch gets
        // the mono list instead of the Song list.
        return (log.lfPitchAndFamily & 0x3) == FIXED_PITCH ? kMono : kSong;
    }
    // The substring tests catch whole groups of names, such as "Courier New" or "DejaVu Sans
    // Mono"; the other names must match exactly.
    if (face.find("courier") != std::string::npos || face == "fixedsys" || face == "terminal" ||
        face.find("mono") != std::string::npos || face == "consolas" || face == "lucida console") {
        return kMono;
    }
    if (face == "times new roman" || face == "georgia" || face == "serif") {
        return kSerif;
    }
    // The Song faces ("宋体", "新宋体", "仿宋") and their Latin names.
    if (face == "\xe5\xae\x8b\xe4\xbd\x93" || face == "\xe6\x96\xb0\xe5\xae\x8b\xe4\xbd\x93" ||
        face == "\xe4\xbb\xbf\xe5\xae\x8b" || face == "simsun" || face == "nsimsun" || face == "fangsong") {
        // These names have to be matched before the test for a first byte of 0x80 or more below,
        // which would otherwise send the Chinese ones to the Hei list.
        return kSong;
    }
    // Other Chinese faces ("黑体", "微软雅黑", "楷体") are sans.
    if (static_cast<unsigned char>(face[0]) >= 0x80 || face == "simhei" || face == "microsoft yahei" ||
        face == "kaiti") {
        return kHei;
    }
    return kSans;
}

// A font made ready for use: desc carries the final pixel size and the integers are pixels. A
// requested width replaces averageWidth, while maxWidth stays that of the unstretched face.
struct FontInfo {
    PangoFontDescription* desc = nullptr;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int averageWidth = 0;
    int maxWidth = 0;
    double xScale = 1.0; // a requested average width narrows or widens the glyphs
};

// Fonts by their LOGFONT bytes.
FontInfo& Font(const LOGFONT& log) {
    // References into a std::map stay valid as it grows and no entry is removed, so callers and
    // layouts may keep pointers to a FontInfo.
    static std::map<std::string, FontInfo> cache;
    // The whole structure is the key, including any bytes after the face name's terminator, so two
    // LOGFONTs that differ only there get separate entries with equal metrics.
    const std::string key(reinterpret_cast<const char*>(&log), sizeof log);
    auto it = cache.find(key);
    if (it != cache.end()) {
        return it->second;
    }
    FontInfo info;
    info.desc = pango_font_description_from_string(FamilyFor(log).c_str());
    pango_font_description_set_weight(
        info.desc, PangoWeight(log.lfWeight == 0 ? 400 : std::clamp<LONG>(log.lfWeight, 100, 1000)));
    pango_font_description_set_style(info.desc, log.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Negative heights give the character (em) height, positive ones the cell height.
    auto metricsAt = [&](double em, int* ascent, int* descent) {
        // The size stays set on desc after the call, so the last call must be the one with the
        // final em; that is how the trial size of 100 below gets overwritten.
        pango_font_description_set_absolute_size(info.desc, em * PANGO_SCALE);
        PangoFontMetrics* m = pango_context_get_metrics(Context(), info.desc, nullptr);
        *ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
        *descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
        pango_font_metrics_unref(m);
    };
    double em = 12;
    if (log.lfHeight < 0) {
        em = -log.lfHeight;
    } else if (log.lfHeight > 0) {
        // The cell height of a face is only known by measuring, so it is taken at an em of 100 and
        // scaled down. If ascent and descent add up to 120 there, a requested height of 24 gives
        // an em of 24 * 100 / 120 = 20.
        int a = 0, d = 0;
        metricsAt(100, &a, &d);
        em = std::max(1.0, log.lfHeight * 100.0 / std::max(a + d, 1));
    }
    metricsAt(em, &info.ascent, &info.descent);
    // The part of the cell beyond the em: ascent 15 and descent 4 at an em of 16 leave 3.
    info.internalLeading = std::max(0, info.ascent + info.descent - int(std::lround(em)));
    PangoFontMetrics* m = pango_context_get_metrics(Context(), info.desc, nullptr);
    // Kept at 1 or more because it divides the requested width below.
    info.averageWidth = std::max(1, PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m)));
    info.maxWidth = std::max(info.averageWidth, int(std::lround(em)));
    pango_font_metrics_unref(m);
    if (log.lfWidth > 0) {
        // A requested average width stretches the font horizontally: text is measured and drawn
        // scaled by the ratio of that width to the face's own average width.
        info.xScale = std::clamp(double(log.lfWidth) / info.averageWidth, 0.3, 3.0);
        // The width is reported as requested even where the scale was clamped: 1 on a face
        // averaging 8 would be 0.125, is raised to 0.3, and averageWidth still becomes 1.
        info.averageWidth = log.lfWidth;
    }
    return cache.emplace(key, info).first->second;
}

// The reference points into the font selected in the DC, so it holds only while that font stays
// selected; a font must be selected.
const LOGFONT& CurrentFont(const DeviceContext& dc) {
    return dc.state.font->log;
}

struct Prefixed {
    std::string text;   // UTF-8 without the prefix characters
    int underline = -1; // byte offset of the underlined character
};

// Removes the "&" prefixes ("&&" stands for "&").
Prefixed StripPrefix(const std::string& utf8, bool keepUnderline) {
    Prefixed out;
    // "S&ave && exit" becomes "Save & exit" with underline 1. Only the first marked character is
    // recorded; later marks are removed without effect.
    for (size_t i = 0; i < utf8.size(); ++i) {
        // A lone "&" at the very end has nothing to mark and stays as text. Comparing bytes is
        // enough, since no byte of a multi-byte UTF-8 character equals "&".
        if (utf8[i] == '&' && i + 1 < utf8.size()) {
            ++i;
            if (utf8[i] != '&' && keepUnderline && out.underline < 0) {
                out.underline = int(out.text.size());
            }
        }
        out.text += utf8[i];
    }
    return out;
}

// The symbol face of caption and scroll glyphs ("Marlett") draws letters and digits as symbols; its
// glyphs become the Unicode symbols of the same shape.
bool IsMarlett(const LOGFONT& log) {
    return Lower(win32::GbkToUtf8(log.lfFaceName)) == "marlett";
}
std::string MarlettGlyphs(const std::string& text) {
    static const std::map<char, const char*> kGlyphs = {
        {'0', "\u2581"}, {'1', "\u25A1"}, {'2', "\u2750"}, {'3', "\u25C0"}, {'4', "\u25B6"},
        {'5', "\u25B2"}, {'6', "\u25BC"}, {'a', "\u2713"}, {'h', "\u25E2"}, {'r', "\u2715"},
    };
    std::string out;
    // Going byte by byte is harmless to multi-byte characters: the keys are all ASCII, so other
    // bytes are copied through in order.
    for (char c : text) {
        auto it = kGlyphs.find(c);
        out += it != kGlyphs.end() ? it->second : std::string(1, c);
    }
    return out;
}

// The justification of a DC applied to a text's blanks: (byte index, extra pixels) for each blank.
// Drawing consumes breaks (the remainder of the extra goes to the first ones); measuring does not.
std::vector<std::pair<int, int>> JustifiedBlanks(DcState& s, const std::string& utf8, bool consume) {
    std::vector<std::pair<int, int>> blanks;
    if (s.justifyBreaks <= 0 || s.justifyExtra == 0)
        return blanks;
    // The count of blanks already drawn lives in the DC, so a line drawn in several calls goes on
    // handing out the remainder where the previous call stopped.
    int used = s.justifyUsed;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != ' ')
            continue;
        // With 7 extra pixels over 3 breaks each blank gets 2, and the remainder of 1 goes to the
        // first, giving 3, 2, 2.
        const int share =
            s.justifyExtra / s.justifyBreaks + (used < s.justifyExtra % s.justifyBreaks ? 1 : 0);
        blanks.emplace_back(int(i), share);
        ++used;
    }
    if (consume)
        s.justifyUsed = used;
    return blanks;
}

// Builds the layout used for both measuring and drawing, so the two agree. The caller owns the
// result and must unref it. The blanks and underlineAt are byte offsets into the text, as Pango
// attributes expect.
PangoLayout* MakeLayout(const LOGFONT& log, const std::string& utf8In, int charExtra, int underlineAt,
                        const std::vector<std::pair<int, int>>& blanks = {}) {
    FontInfo& font = Font(log);
    PangoLayout* layout = pango_layout_new(Context());
    pango_layout_set_font_description(layout, font.desc);
    // Only the address is stored, with no destroy function; it points into the font cache entry.
    g_object_set_data(G_OBJECT(layout), "x-scale", &font.xScale); // fonts are never freed
    const std::string utf8 = IsMarlett(log) ? MarlettGlyphs(utf8In) : utf8In;
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    if (log.lfUnderline) {
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    if (log.lfStrikeOut) {
        pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    }
    if (charExtra != 0) {
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(charExtra * PANGO_SCALE));
    }
    if (!blanks.empty()) {
        // A justified blank is a shape as wide as a blank plus its share (it draws nothing anyway).
        PangoLayout* blank = pango_layout_new(Context());
        pango_layout_set_font_description(blank, font.desc);
        pango_layout_set_text(blank, " ", 1);
        PangoRectangle natural;
        pango_layout_get_extents(blank, nullptr, &natural);
        g_object_unref(blank);
        // Drawing multiplies the whole layout by xScale, so the share is divided by it first: 3
        // extra pixels at a scale of 0.5 are 6 in the layout and 3 again on the surface. The box
        // starts at minus the ascent because its origin is the baseline.
        for (const auto& [at, extra] : blanks) {
            PangoRectangle box{0, -font.ascent * PANGO_SCALE,
                               natural.width + int(std::lround(extra * PANGO_SCALE / font.xScale)),
                               (font.ascent + font.descent) * PANGO_SCALE};
            PangoAttribute* wide = pango_attr_shape_new(&box, &box);
            wide->start_index = guint(at);
            wide->end_index = guint(at + 1);
            pango_attr_list_insert(attrs, wide);
        }
    }
    if (underlineAt >= 0 && underlineAt < int(utf8.size())) {
        PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        u->start_index = guint(underlineAt);
        int next = underlineAt + 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character; including them makes the
        // underline cover the whole character instead of splitting it.
        while (next < int(utf8.size()) && (static_cast<unsigned char>(utf8[size_t(next)]) & 0xC0) == 0x80) {
            ++next;
        }
        u->end_index = guint(next);
        pango_attr_list_insert(attrs, u);
    }
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list, so the one from pango_attr_list_new is
    // dropped here.
    pango_attr_list_unref(attrs);
    return layout;
}

// The horizontal scale of a layout's font.
double XScale(PangoLayout* layout) {
    const auto* scale = static_cast<const double*>(g_object_get_data(G_OBJECT(layout), "x-scale"));
    return scale != nullptr ? *scale : 1.0;
}

// Width in surface pixels, with the font's horizontal scale applied. Wrapping and ellipsis limits
// go the other way, through LayoutUnits.
int LayoutWidth(PangoLayout* layout) {
    PangoRectangle logical;
    const double scale = XScale(layout);
    if (scale == 1.0) {
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        return logical.width;
    }
    pango_layout_get_extents(layout, nullptr, &logical);
    // Rounded up so that a fractional last column still counts: 101 layout pixels at 0.5 give 51.
    return int(std::ceil(logical.width * scale / PANGO_SCALE));
}

// A width on the surface in the layout's units.
int LayoutUnits(PangoLayout* layout, int pixels) {
    // At a scale of 0.5 a box 100 pixels wide holds 200 layout pixels, so that is the limit Pango
    // must be given.
    return int(std::lround(pixels * PANGO_SCALE / XScale(layout)));
}

// Draws a single-line layout with its top-left corner at a surface point, clipped to the region.
// A font's escapement (tenths of a degree, counter-clockwise) turns the line about that corner.
void Show(DeviceContext& dc, PangoLayout* layout, int x, int y, int width, int height, const Region& clip,
          bool opaque, int escapement = 0) {
    // The background is an upright rectangle, so it is painted only for unrotated text. It must
    // come before the glyphs, and width and height serve nothing else here.
    if (opaque && escapement == 0) {
        Region back(RECT{x, y, x + width, y + height});
        back.Intersect(clip);
        PaintRegionColor(dc, back, dc.state.bkColor, R2_COPYPEN);
    }
    cairo_surface_flush(dc.target->surface);
    cairo_t* cr = cairo_create(dc.target->surface);
    // The rectangles form one path, whose union becomes the clip. An empty region leaves an empty
    // path, and clipping to that hides everything.
    for (const RECT& r : clip.Rects()) {
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    cairo_clip(cr);
    const uint32_t color = DeviceColor(dc, dc.state.textColor);
    // DeviceColor's result is unpacked with red in bits 16 to 23, the reverse of a COLORREF's byte
    // order.
    cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                         (color & 0xFF) / 255.0);
    if (dc.Mono()) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    // The order matters: moving first makes the corner the pivot, and scaling after the rotation
    // stretches along the baseline. Cairo's positive angles run clockwise with y pointing down,
    // hence the minus sign; 900 tenths become a quarter turn counter-clockwise.
    cairo_translate(cr, x, y);
    if (escapement != 0) {
        cairo_rotate(cr, -escapement * M_PI / 1800.0);
    }
    pango_cairo_update_context(cr, Context());
    // The font's horizontal scale only in the drawing: the shared context's matrix (metrics and
    // layout) stays unscaled.
    if (XScale(layout) != 1.0) {
        cairo_scale(cr, XScale(layout), 1.0);
    }
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(dc.target->surface);
}

} // namespace
} // namespace gui

using namespace gui;

// Paints the optional rectangle, then the text on top. The reference point is turned into a
// top-left corner in logical units first and only then mapped to the surface. The array of
// character spacings is not used.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT*) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(TextLock());
    DrawScope scope(*c);
    if (c->state.textAlign & TA_UPDATECP) {
        x = c->state.current.x;
        y = c->state.current.y;
    }
    const LOGFONT& log = CurrentFont(*c);
    FontInfo& font = Font(log);
    const std::string utf8 =
        text != nullptr ? win32::GbkToUtf8(std::string_view(text, length)) : std::string();
    // Passing true consumes the DC's justification breaks, so this must happen once per string
    // drawn.
    PangoLayout* layout =
        MakeLayout(log, utf8, c->state.charExtra, -1, JustifiedBlanks(c->state, utf8, true));
    const int width = utf8.empty() ? 0 : LayoutWidth(layout);
    const int height = font.ascent + font.descent;
    // TA_CENTER and TA_BASELINE have all the bits of their alignment fields set, so they serve as
    // masks; the result is compared for equality because TA_RIGHT and TA_BOTTOM share bits with
    // them.
    const UINT horizontal = c->state.textAlign & TA_CENTER;
    const UINT vertical = c->state.textAlign & TA_BASELINE;
    int left = x;
    if (horizontal == TA_CENTER) {
        left = x - width / 2;
    } else if (horizontal == TA_RIGHT) {
        left = x - width;
    }
    int top = y;
    if (vertical == TA_BASELINE) {
        top = y - font.ascent;
    } else if (vertical == TA_BOTTOM) {
        top = y - height;
    }
    POINT surface = c->ToDevice(left, top);
    surface.x += c->origin.x;
    surface.y += c->origin.y;
    Region clip = c->EffectiveClip();
    if (rect != nullptr) {
        POINT a = c->ToDevice(rect->left, rect->top);
        POINT b = c->ToDevice(rect->right, rect->bottom);
        RECT r{a.x + c->origin.x, a.y + c->origin.y, b.x + c->origin.x, b.y + c->origin.y};
        // The fill does not depend on the text, so an empty string with ETO_OPAQUE still paints
        // the rectangle.
        if (options & ETO_OPAQUE) {
            Region back(r);
            back.Intersect(clip);
            PaintRegionColor(*c, back, c->state.bkColor, R2_COPYPEN);
        }
        if (options & ETO_CLIPPED) {
            clip.Intersect(r);
        }
    }
    if (!utf8.empty()) {
        // With ETO_OPAQUE the rectangle has already been filled, so the text does not paint its
        // own background again.
        Show(*c, layout, surface.x, surface.y, width, height, clip,
             c->state.bkMode == OPAQUE && !(options & ETO_OPAQUE), int(log.lfEscapement));
    }
    g_object_unref(layout);
    if (c->state.textAlign & TA_UPDATECP) {
        // The next string continues where this one ended; right-aligned text grows leftwards, so
        // there the position moves left by the width.
        c->state.current.x = horizontal == TA_RIGHT ? x - width : x + width;
    }
    return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
    // A negative length becomes 0 here; converted directly to UINT it would turn into a huge
    // count. The lock is left to ExtTextOut.
    return ExtTextOut(dc, x, y, 0, nullptr, text, UINT(std::max(length, 0)), nullptr);
}

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, LPSIZE size) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || size == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(TextLock());
    const LOGFONT& log = CurrentFont(*c);
    FontInfo& font = Font(log);
    const std::string utf8 = text != nullptr
                                 ? win32::GbkToUtf8(std::string_view(text, size_t(std::max(length, 0))))
                                 : std::string();
    // Passing false leaves the justification count alone, so measuring a string before drawing it
    // does not shift which blanks get the remainder.
    PangoLayout* layout =
        MakeLayout(log, utf8, c->state.charExtra, -1, JustifiedBlanks(c->state, utf8, false));
    // Empty or null text is 0 wide but still has the full line height.
    size->cx = utf8.empty() ? 0 : LayoutWidth(layout);
    size->cy = font.ascent + font.descent;
    g_object_unref(layout);
    return TRUE;
}

// Measures each prefix from scratch through GetTextExtentPoint32, so kerning and justification are
// included, at the cost of one layout per character. That function takes the text lock, so it must
// not be held here.
BOOL GetTextExtentExPoint(HDC dc, LPCSTR text, int length, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
    if (!GetTextExtentPoint32(dc, text, length, size)) {
        return FALSE;
    }
    // Extents of every prefix, in GBK characters (a double-byte character counts as two bytes).
    int fitted = 0;
    for (int i = 1; i <= length; ++i) {
        // A byte of 0x81 or more leads a two-byte character, and i moves on to its second byte so
        // that no prefix ends in the middle. As the last byte of the text it counts alone.
        if (static_cast<unsigned char>(text[i - 1]) >= 0x81 && i < length) {
            if (dx != nullptr) {
                dx[i - 1] = -1;
            }
            ++i;
        }
        SIZE partial{};
        GetTextExtentPoint32(dc, text, i, &partial);
        if (dx != nullptr) {
            dx[i - 1] = partial.cx;
            // The -1 left for the lead byte is replaced by the whole character's extent. For a
            // one-byte letter followed by a two-byte character, dx[1] and dx[2] both hold the full
            // width.
            if (i >= 2 && dx[i - 2] == -1) {
                dx[i - 2] = partial.cx;
            }
        }
        // The loop runs on past the limit because dx is filled for the whole text.
        if (partial.cx <= maxExtent) {
            fitted = i;
        }
    }
    if (fit != nullptr) {
        *fit = fitted;
    }
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || metrics == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(TextLock());
    const LOGFONT& log = CurrentFont(*c);
    const FontInfo& font = Font(log);
    *metrics = TEXTMETRIC{};
    metrics->tmHeight = font.ascent + font.descent;
    metrics->tmAscent = font.ascent;
    metrics->tmDescent = font.descent;
    metrics->tmInternalLeading = font.internalLeading;
    metrics->tmAveCharWidth = font.averageWidth;
    metrics->tmMaxCharWidth = font.maxWidth;
    // Font draws a weight of 0 as 400, and the same value is reported here.
    metrics->tmWeight = log.lfWeight == 0 ? FW_NORMAL : log.lfWeight;
    metrics->tmDigitizedAspectX = 96;
    metrics->tmDigitizedAspectY = 96;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = '?';
    metrics->tmBreakChar = ' ';
    metrics->tmItalic = log.lfItalic;
    metrics->tmUnderlined = log.lfUnderline;
    metrics->tmStruckOut = log.lfStrikeOut;
    // The pitch is read from the family list: the mono and the Song lists both contain a name with
    // "Mono", so Song faces report FF_MODERN as well.
    metrics->tmPitchAndFamily =
        BYTE(FamilyFor(log).find("Mono") != std::string::npos ? FF_MODERN : (VARIABLE_PITCH | FF_SWISS));
    metrics->tmCharSet = log.lfCharSet;
    return TRUE;
}

// Returns the name stored in the LOGFONT, not the installed family that replaces it. Nothing of
// Pango is touched, so no lock is taken. A null buffer asks for the size needed, terminator
// included.
int GetTextFace(HDC dc, int size, LPSTR face) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return 0;
    }
    const char* name = c->state.font->log.lfFaceName;
    const int length = int(std::strlen(name));
    if (face == nullptr) {
        return length + 1;
    }
    // One byte is kept for the terminator, which the result does not count: a 6-byte name and a
    // size of 4 copy 3 bytes and return 3.
    const int n = std::min(length, size - 1);
    std::memcpy(face, name, size_t(std::max(n, 0)));
    face[std::max(n, 0)] = '\0';
    return n;
}

// Splits the text into paragraphs, turns them into one layout per visible line, then either
// reports the size or draws the lines downwards. Every path out after the layouts are built must
// unref them all.
int DrawText(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || text == nullptr || rect == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(TextLock());
    const std::string gbk = length < 0 ? std::string(text) : std::string(text, size_t(length));
    std::string utf8 = win32::GbkToUtf8(gbk);
    const bool single = (format & DT_SINGLELINE) != 0;
    const LOGFONT& log = CurrentFont(*c);
    const FontInfo& font = Font(log);
    const int lineHeight = font.ascent + font.descent + ((format & DT_EXTERNALLEADING) ? 0 : 0);
    const int boxWidth = rect->right - rect->left;

    // Paragraphs: the text split at line ends, unless it is one line.
    std::vector<std::string> paragraphs;
    if (single) {
        for (char& ch : utf8) {
            if (ch == '\r' || ch == '\n') {
                ch = ' ';
            }
        }
        paragraphs.push_back(utf8);
    } else {
        std::string current;
        for (size_t i = 0; i < utf8.size(); ++i) {
            if (utf8[i] == '\r' || utf8[i] == '\n') {
                paragraphs.push_back(current);
                current.clear();
                // A CR LF pair is one line end, while a lone CR or LF also counts as one.
                if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
                    ++i;
                }
            } else {
                current += utf8[i];
            }
        }
        // Pushed even when empty, so empty text is one line high and a trailing line end adds a
        // blank line.
        paragraphs.push_back(current);
    }

    struct Line {
        PangoLayout* layout;
        int width;
    };
    std::vector<Line> lines;
    for (const std::string& paragraph : paragraphs) {
        std::string shown = paragraph;
        // Without DT_EXPANDTABS a tab is one blank; with it, the tab is left for Pango's tab
        // stops.
        if (!(format & DT_EXPANDTABS)) {
            std::replace(shown.begin(), shown.end(), '\t', ' ');
        }
        Prefixed p =
            (format & DT_NOPREFIX) ? Prefixed{shown, -1} : StripPrefix(shown, !(format & DT_HIDEPREFIX));
        PangoLayout* layout = MakeLayout(log, p.text, c->state.charExtra, p.underline);
        if ((format & DT_WORDBREAK) && !single && boxWidth > 0) {
            pango_layout_set_width(layout, LayoutUnits(layout, boxWidth));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            // Each wrapped line becomes a line of its own so that alignment works per line.
            const int count = pango_layout_get_line_count(layout);
            // Pango's line offsets are bytes into p.text, so each line can be cut out and laid out
            // again without a width limit.
            for (int i = 0; i < count; ++i) {
                PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
                const std::string part = p.text.substr(size_t(line->start_index), size_t(line->length));
                std::string trimmed = part;
                // Trailing blanks would count towards the width and push centred or right-aligned
                // lines to the left.
                while (!trimmed.empty() && trimmed.back() == ' ') {
                    trimmed.pop_back();
                }
                // The mnemonic's underline stays on the line that holds its character.
                const int start = line->start_index;
                // The offset is made relative to the line: a mark at byte 12 on a line starting at
                // 10 becomes 2, and other lines get -1.
                const int underline = p.underline >= start && p.underline < start + int(trimmed.size())
                                          ? p.underline - start
                                          : -1;
                PangoLayout* piece = MakeLayout(log, trimmed, c->state.charExtra, underline);
                lines.push_back(Line{piece, trimmed.empty() ? 0 : LayoutWidth(piece)});
            }
            // The wrapped lines belong to this layout, so it can go only once the pieces are made.
            g_object_unref(layout);
            continue;
        }
        // The limit is set only on text that is too wide; text that fits keeps its natural layout.
        if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) && boxWidth > 0 &&
            LayoutWidth(layout) > boxWidth) {
            pango_layout_set_width(layout, LayoutUnits(layout, boxWidth));
            pango_layout_set_ellipsize(layout, (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE
                                                                           : PANGO_ELLIPSIZE_END);
        }
        lines.push_back(Line{layout, p.text.empty() ? 0 : LayoutWidth(layout)});
    }

    const int total = lineHeight * int(lines.size());
    int maxWidth = 0;
    for (const Line& line : lines) {
        maxWidth = std::max(maxWidth, line.width);
    }
    if (format & DT_CALCRECT) {
        // Wrapped text of several lines keeps the width it was wrapped to; otherwise the rectangle
        // takes the width of the text, even if that widens it.
        if (!(format & DT_WORDBREAK) || lines.size() <= 1) {
            rect->right = rect->left + maxWidth;
        }
        rect->bottom = rect->top + total;
        for (Line& line : lines) {
            g_object_unref(line.layout);
        }
        return total;
    }
    // Measuring above works without a surface; drawing needs one, so here only the height is
    // returned.
    if (!c->target) {
        for (Line& line : lines) {
            g_object_unref(line.layout);
        }
        return total;
    }
    DrawScope scope(*c);
    int y = rect->top;
    if (single && (format & DT_VCENTER)) {
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    } else if (single && (format & DT_BOTTOM)) {
        y = rect->bottom - lineHeight;
    }
    Region clip = c->EffectiveClip();
    if (!(format & DT_NOCLIP)) {
        POINT a = c->ToDevice(rect->left, rect->top);
        POINT b = c->ToDevice(rect->right, rect->bottom);
        clip.Intersect(RECT{a.x + c->origin.x, a.y + c->origin.y, b.x + c->origin.x, b.y + c->origin.y});
    }
    for (Line& line : lines) {
        // Shortened text is capped at the box, so rounding up in LayoutWidth cannot move it past
        // the left edge when it is centred or right-aligned.
        const int shownWidth =
            std::min(line.width, (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
                                     ? std::max(boxWidth, 0)
                                     : line.width);
        int x = rect->left;
        if (format & DT_CENTER) {
            x = rect->left + (boxWidth - shownWidth) / 2;
        } else if (format & DT_RIGHT) {
            x = rect->right - shownWidth;
        }
        POINT p = c->ToDevice(x, y);
        Show(*c, line.layout, p.x + c->origin.x, p.y + c->origin.y, shownWidth, lineHeight, clip,
             c->state.bkMode == OPAQUE);
        y += lineHeight;
        g_object_unref(line.layout);
    }
    // The distance from the rectangle's top to the bottom of the centred line: for a box of 30 and
    // a line of 20, (30 + 20) / 2 = 25, which is the start at 5 plus 20.
    if (single && (format & DT_VCENTER)) {
        return (rect->bottom - rect->top + lineHeight) / 2;
    }
    return total;
}
