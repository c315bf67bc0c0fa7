// The rich edit control: text kept as UTF-16 characters, each with its colours and effects, laid out
// in word-wrapped lines; selection with the mouse, find, and character formats by range. Typing is
// not supported: the views that use it show text set by the program.
#include "control.h"

#include "platform/gui/richedit.h"
#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace gui::controls {
namespace {

// The two auto bits decide whether text and back count: while a bit is set, Paint takes the system
// text colour or the control's background and ignores the stored colour. Equality covers the three
// fields, and Paint uses it to gather runs.
struct CharStyle {
    DWORD effects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR; // CFE_BOLD/ITALIC/UNDERLINE/STRIKEOUT + autos
    COLORREF text = 0;
    COLORREF back = 0;
    bool operator==(const CharStyle&) const = default;
};

// A half-open range of positions in RichEdit::text. After a wrap, end equals the start of the next
// line; after a \r the next line starts at end + 1.
struct Line {
    LONG start;
    LONG end; // without the line break
};

// The invariant to keep is that styles is as long as text, since layout, painting and formatting
// index it by text position without a check. lines is derived data that Layout rebuilds. anchor is
// the fixed end of the selection and caret the moving one; either may be the larger.
struct RichEdit : ControlState {
    std::u16string text;
    std::vector<CharStyle> styles; // one per character
    CharStyle typing;              // the default format's colours and effects
    std::string face = "\xcb\xce\xcc\xe5";
    LONG height = 180; // twips
    BYTE charSet = GB2312_CHARSET;
    // Created on demand by FontFor and owned here. The effects are key enough because face, height
    // and charSet are shared by the whole control.
    std::map<DWORD, HFONT> fonts; // by effects
    std::vector<Line> lines;
    LONG anchor = 0;
    LONG caret = 0;
    int top = 0; // first line shown
    bool tracking = false;
    bool hideSelection = false;
    bool focused = false;
    COLORREF background = CLR_DEFAULT;
    DWORD eventMask = 0;
    // Counted in characters of text, with a line break as one. ReplaceSelection applies it;
    // SetText does not.
    LONG limit = 32767;
    ~RichEdit() override {
        for (auto& [key, font] : fonts) {
            DeleteObject(font);
        }
    }
};

// The effects that need a font of their own. The auto-colour bits are left out, so characters that
// differ in colour alone share a font.
constexpr DWORD kFontEffects = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT;

HFONT FontFor(RichEdit* r, DWORD effects) {
    effects &= kFontEffects;
    auto it = r->fonts.find(effects);
    if (it != r->fonts.end()) {
        return it->second;
    }
    // There are 1440 twips to an inch, thus 15 to a pixel, and adding 7 rounds to the nearest: 180
    // twips give 187 / 15 = 12 pixels. The minus sign passed to CreateFont asks for a character
    // height rather than a cell height.
    const int pixels = int((r->height + 7) / 15); // twips at 96 dots per inch
    HFONT font = CreateFont(-pixels, 0, 0, 0, (effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL,
                            (effects & CFE_ITALIC) != 0, (effects & CFE_UNDERLINE) != 0,
                            (effects & CFE_STRIKEOUT) != 0, r->charSet, 0, 0, 0, 0, r->face.c_str());
    r->fonts[effects] = font;
    return font;
}

// Call this after changing face, height or charSet and before Layout, which would otherwise
// measure with the old fonts.
void DropFonts(RichEdit* r) {
    for (auto& [key, font] : r->fonts) {
        DeleteObject(font);
    }
    r->fonts.clear();
}

std::string Gbk(std::u16string_view s) {
    return win32::WideToGbk(s);
}

// Text as callers give it: "\r\n" and "\n" become the one-character break "\r".
std::u16string FromCaller(LPCSTR text) {
    // A null pointer counts as empty text.
    std::u16string wide = win32::GbkToWide(text != nullptr ? text : "");
    std::u16string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == u'\r' && i + 1 < wide.size() && wide[i + 1] == u'\n') {
            continue; // the \n that follows stands for both
        }
        // A lone \r is kept too, so the three forms of break end up the same. With one character
        // for a break, a break has one position and one style.
        out.push_back(wide[i] == u'\n' ? u'\r' : wide[i]);
    }
    return out;
}

// The reverse of FromCaller: a break grows back to two characters, so byte counts given to callers
// differ from positions in text.
std::string ToCaller(std::u16string_view s) {
    std::u16string out;
    for (char16_t c : s) {
        if (c == u'\r') {
            out += u"\r\n";
        } else {
            out.push_back(c);
        }
    }
    return Gbk(out);
}

// The height of the plain font serves for all lines, whatever effects they contain, so line
// indexes and y positions convert by simple arithmetic. The result is at least 1 because callers
// divide by it.
int LineHeight(RichEdit* r) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontFor(r, 0));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return std::max<int>(1, tm.tmHeight);
}

// Leaves the character's font selected in dc; callers keep the font that was there first and put
// it back when done. The character is measured as GBK bytes, the form in which Paint draws it.
int CharWidth(HDC dc, RichEdit* r, LONG i) {
    SelectObject(dc, FontFor(r, r->styles[size_t(i)].effects));
    const std::string bytes = Gbk(std::u16string_view(&r->text[size_t(i)], 1));
    SIZE size{};
    GetTextExtentPoint32(dc, bytes.c_str(), int(bytes.size()), &size);
    return size.cx;
}

// Layout, Paint, PositionAt and scrolling share this inset, which keeps wrapping, drawing and hit
// testing in agreement.
RECT TextArea(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    InflateRect(&client, -2, -1);
    return client;
}

void UpdateScroll(HWND hwnd, RichEdit* r) {
    if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VSCROLL) &&
        !(GetWindowLongPtr(hwnd, GWL_STYLE) & ES_AUTOVSCROLL)) {
        return;
    }
    const RECT area = TextArea(hwnd);
    // The range ends at the last line index and the page is the number of whole lines that fit, so
    // with 50 lines and 10 visible the thumb stops at 40.
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  int(r->lines.size()) - 1,
                  UINT(std::max(1, int(area.bottom - area.top) / LineHeight(r))),
                  r->top,
                  0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Word-wrapped lines: a line breaks after the last blank that fits, else after the last character
// that fits; "\r" always ends a line.
void Layout(HWND hwnd, RichEdit* r) {
    r->lines.clear();
    const RECT area = TextArea(hwnd);
    const int width = std::max<int>(1, area.right - area.left);
    // Without wrapping, a line ends just at a break or at the end of the text.
    const bool wrap = !(GetWindowLongPtr(hwnd, GWL_STYLE) & ES_AUTOHSCROLL);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontFor(r, 0));
    LONG start = 0;
    const LONG n = LONG(r->text.size());
    // The test is <= so that empty text still gives one empty line, and text ending in a break
    // gives an empty last line: "ab\r" yields {0, 2} and {3, 3}.
    while (start <= n) {
        LONG i = start;
        int x = 0;
        LONG lastBlank = -1;
        while (i < n && r->text[size_t(i)] != u'\r') {
            const int w = CharWidth(dc, r, i);
            // The i > start test lets a line take at least one character even when the window is
            // narrower than that character; otherwise start would not advance and the loop would
            // not end.
            if (wrap && x + w > width && i > start) {
                break;
            }
            if (r->text[size_t(i)] == u' ') {
                lastBlank = i;
            }
            x += w;
            ++i;
        }
        // True when the width ran out after a blank. With room for eight equally wide characters,
        // "hello world" stops at 8, the last blank is at 5, and the line becomes {0, 6} with the
        // next one starting at 6.
        if (i < n && r->text[size_t(i)] != u'\r' && lastBlank >= start) {
            i = lastBlank + 1; // break after the blank
            r->lines.push_back({start, i});
            start = i;
            continue;
        }
        r->lines.push_back({start, i});
        if (i >= n) {
            break;
        }
        // A break character is stepped over; a line cut inside a word has nothing to skip, so the
        // next one starts at i.
        start = r->text[size_t(i)] == u'\r' ? i + 1 : i;
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // The text may now have fewer lines than before, so top is pulled back to an existing line
    // before the scroll bar is updated.
    r->top = std::clamp(r->top, 0, std::max(0, int(r->lines.size()) - 1));
    UpdateScroll(hwnd, r);
    InvalidateRect(hwnd, nullptr, TRUE);
}

int LineOf(const RichEdit* r, LONG pos) {
    // Searching from the last line gives the later line for a position at a wrap, where one line's
    // end is the next one's start. A position on a \r belongs to the line it ends, as the next
    // start lies beyond it.
    for (int i = int(r->lines.size()) - 1; i >= 0; --i) {
        if (pos >= r->lines[size_t(i)].start) {
            return i;
        }
    }
    return 0;
}

void Paint(HWND hwnd, RichEdit* r, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool enabled = IsWindowEnabled(hwnd);
    const COLORREF face =
        r->background != CLR_DEFAULT ? r->background : GetSysColor(enabled ? COLOR_WINDOW : COLOR_3DFACE);
    HBRUSH brush = CreateSolidBrush(face);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    const RECT area = TextArea(hwnd);
    const int lineHeight = LineHeight(r);
    const LONG selMin = std::min(r->anchor, r->caret);
    const LONG selMax = std::max(r->anchor, r->caret);
    // Losing the focus hides the selection just when EM_HIDESELECTION has asked for it.
    const bool showSelection = selMin != selMax && (r->focused || !r->hideSelection);
    SetBkMode(dc, OPAQUE);
    int y = area.top;
    // Drawing starts at top and stops at the first line below the area, so the cost follows what
    // is visible; a partly visible last line is drawn as well.
    for (size_t li = size_t(r->top); li < r->lines.size() && y < area.bottom; ++li, y += lineHeight) {
        const Line& line = r->lines[li];
        int x = area.left;
        // Runs of one style and one selection state.
        for (LONG i = line.start; i < line.end;) {
            // selMax is exclusive. A run is also cut at a selection edge where the style goes on,
            // because the colours change there.
            const bool selected = showSelection && i >= selMin && i < selMax;
            LONG j = i + 1;
            while (j < line.end && r->styles[size_t(j)] == r->styles[size_t(i)] &&
                   (showSelection && j >= selMin && j < selMax) == selected) {
                ++j;
            }
            const CharStyle& s = r->styles[size_t(i)];
            SelectObject(dc, FontFor(r, s.effects));
            const std::string bytes = Gbk(std::u16string_view(r->text).substr(size_t(i), size_t(j - i)));
            COLORREF fore = (s.effects & CFE_AUTOCOLOR)
                                ? GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)
                                : s.text;
            COLORREF back = (s.effects & CFE_AUTOBACKCOLOR) ? face : s.back;
            // Selection colours override the character's own. Without the focus they fall back to
            // the normal text colour on COLOR_3DFACE, so an inactive selection looks different.
            if (selected) {
                fore = GetSysColor(r->focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
                back = GetSysColor(r->focused ? COLOR_HIGHLIGHT : COLOR_3DFACE);
            }
            SIZE size{};
            GetTextExtentPoint32(dc, bytes.c_str(), int(bytes.size()), &size);
            RECT cell{x, y, x + size.cx, y + lineHeight};
            SetTextColor(dc, fore);
            SetBkColor(dc, back);
            // ETO_OPAQUE fills the cell with the background colour, so a run with its own back
            // colour shows as a band of full line height.
            ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &cell, bytes.c_str(), UINT(bytes.size()), nullptr);
            x += size.cx;
            i = j;
        }
    }
}

LONG PositionAt(HWND hwnd, RichEdit* r, POINT p) {
    if (r->lines.empty()) {
        return 0;
    }
    const RECT area = TextArea(hwnd);
    const int lineHeight = LineHeight(r);
    // During a drag p may lie outside the area. A line height or more past an edge gives a line
    // beyond the visible ones, and Select then scrolls to it; this is how dragging scrolls the
    // text.
    int li = r->top + (p.y - area.top) / lineHeight;
    li = std::clamp(li, 0, int(r->lines.size()) - 1);
    const Line& line = r->lines[size_t(li)];
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontFor(r, 0));
    int x = area.left;
    LONG pos = line.start;
    for (; pos < line.end; ++pos) {
        const int w = CharWidth(dc, r, pos);
        // The left half of a character means the position before it, the right half the one after:
        // for a character at x 10 with width 8, 13 goes before and 14 after.
        if (p.x < x + w / 2) {
            break;
        }
        x += w;
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return pos;
}

// A negative position means the end of the text, which is how -1 works in ranges given by callers.
LONG Clamp(const RichEdit* r, LONG pos) {
    return pos < 0 ? LONG(r->text.size()) : std::min(pos, LONG(r->text.size()));
}

// Mouse, keys and selection messages end here. from may exceed to, and that order is kept so that
// shift and dragging can extend the selection from a fixed end; code that needs an ordered range
// takes the min and max of anchor and caret.
void Select(HWND hwnd, RichEdit* r, LONG from, LONG to) {
    const LONG n = LONG(r->text.size());
    // The pair 0 and -1 selects the whole text. A from of -1 drops the selection to its end
    // whatever to is, so 3 to 7 becomes 7 to 7; a lower negative value goes to the end of the
    // text.
    if (from == 0 && to == -1) {
        from = 0;
        to = n;
    } else if (from < 0) {
        from = to = (from == -1 ? std::max(r->anchor, r->caret) : n);
    }
    r->anchor = Clamp(r, from);
    r->caret = Clamp(r, to);
    // Keep the caret's line in view.
    const int line = LineOf(r, r->caret);
    const RECT area = TextArea(hwnd);
    const int visible = std::max(1, int(area.bottom - area.top) / LineHeight(r));
    if (line < r->top) {
        r->top = line;
    } else if (line >= r->top + visible) {
        r->top = line - visible + 1;
    }
    UpdateScroll(hwnd, r);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The old styles go with the old text, and the new text takes the default style throughout.
// Selection and top are reset because they may lie past the end of the new text. No EN_CHANGE is
// sent from here.
void SetText(HWND hwnd, RichEdit* r, LPCSTR text) {
    r->text = FromCaller(text);
    r->styles.assign(r->text.size(), r->typing);
    r->anchor = r->caret = 0;
    r->top = 0;
    Layout(hwnd, r);
}

void Notify(HWND hwnd, RichEdit* r, DWORD mask, UINT code) {
    // The parent hears of an event after asking for it with EM_SETEVENTMASK. SendMessage returns
    // once the parent has handled it, so text, lines and selection must be consistent before this
    // call.
    if (r->eventMask & mask) {
        SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                    reinterpret_cast<LPARAM>(hwnd));
    }
}

// Applies the masked parts of a format to a style.
void Apply(CharStyle& s, const CHARFORMAT2& f) {
    // The CFM_ and CFE_ bits of these four effects have equal values, so the mask can pick bits
    // out of dwEffects directly. With bold and italic in the mask and bold alone in the effects,
    // bold is set, italic is cleared and underline stays as it was.
    const DWORD effectMask = f.dwMask & kFontEffects;
    s.effects = (s.effects & ~effectMask) | (f.dwEffects & effectMask);
    if (f.dwMask & CFM_COLOR) {
        // The auto bit travels with the colour mask, so a colour given without CFE_AUTOCOLOR also
        // turns the automatic colour off.
        s.effects = (s.effects & ~DWORD(CFE_AUTOCOLOR)) | (f.dwEffects & CFE_AUTOCOLOR);
        s.text = f.crTextColor;
    }
    if (f.dwMask & CFM_BACKCOLOR) {
        s.effects = (s.effects & ~DWORD(CFE_AUTOBACKCOLOR)) | (f.dwEffects & CFE_AUTOBACKCOLOR);
        s.back = f.crBackColor;
    }
}

// The format as the caller's structure (CHARFORMAT or CHARFORMAT2 by cbSize).
CHARFORMAT2 Read(LPARAM lParam) {
    CHARFORMAT2 f{};
    const auto* in = reinterpret_cast<const CHARFORMAT*>(lParam);
    // Copies no more than the caller's structure holds; the zeroed f covers the rest. SetFormat
    // checks the smallest allowed cbSize before this runs.
    std::memcpy(&f, in, std::min<size_t>(in->cbSize, sizeof f));
    // Drops mask bits whose fields the shorter structure does not carry, so that zeros are not
    // taken for real values.
    if (in->cbSize < sizeof(CHARFORMAT2)) {
        f.dwMask &= ~DWORD(CFM_BACKCOLOR | CFM_WEIGHT);
    }
    return f;
}

bool SetFormat(HWND hwnd, RichEdit* r, WPARAM scope, LPARAM lParam) {
    if (lParam == 0 || reinterpret_cast<const CHARFORMAT*>(lParam)->cbSize < sizeof(CHARFORMAT)) {
        return false;
    }
    const CHARFORMAT2 f = Read(lParam);
    // SCF_ALL wins when both bits are set.
    if ((scope & SCF_SELECTION) && !(scope & SCF_ALL)) {
        const LONG from = std::min(r->anchor, r->caret);
        const LONG to = std::max(r->anchor, r->caret);
        for (LONG i = from; i < to; ++i) {
            Apply(r->styles[size_t(i)], f);
        }
        // With nothing selected, the format goes to the style that text inserted later will take.
        if (from == to) {
            Apply(r->typing, f);
        }
    } else {
        // The default format (and with SCF_ALL every character): face and size are the control's.
        Apply(r->typing, f);
        if (scope & SCF_ALL) {
            for (CharStyle& s : r->styles) {
                Apply(s, f);
            }
        }
        if ((f.dwMask & CFM_FACE) && f.szFaceName[0] != 0) {
            // strnlen bounds the name in case it fills the array without a terminator.
            r->face.assign(f.szFaceName, strnlen(f.szFaceName, LF_FACESIZE));
        }
        if ((f.dwMask & CFM_SIZE) && f.yHeight > 0) {
            r->height = f.yHeight;
        }
        if (f.dwMask & CFM_CHARSET) {
            r->charSet = f.bCharSet;
        }
        DropFonts(r);
        Layout(hwnd, r);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// Reports one style and a mask of the properties that hold for the whole selection. It starts from
// the first selected character and clears the mask bit of a property in which a later one differs,
// so bold followed by plain leaves CFM_BOLD out. Without SCF_SELECTION, or with the selection at
// the end of the text, the default style is reported.
void GetFormat(RichEdit* r, WPARAM scope, LPARAM lParam) {
    auto* out = reinterpret_cast<CHARFORMAT*>(lParam);
    const UINT size = out->cbSize;
    // The background colour is reported just to callers whose structure has room for it.
    const bool two = size >= sizeof(CHARFORMAT2);
    CharStyle s = r->typing;
    DWORD mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_FACE | CFM_SIZE |
                 CFM_CHARSET | CFM_OFFSET | (two ? CFM_BACKCOLOR : 0u);
    if (scope & SCF_SELECTION) {
        const LONG from = std::min(r->anchor, r->caret);
        const LONG to = std::max(r->anchor, r->caret);
        if (from < LONG(r->styles.size())) {
            s = r->styles[size_t(from)];
            for (LONG i = from + 1; i < to; ++i) {
                const CharStyle& o = r->styles[size_t(i)];
                // XOR leaves the bits in which the two styles differ, and these are also the mask
                // bits to clear.
                mask &= ~((o.effects ^ s.effects) & kFontEffects);
                if (o.text != s.text || ((o.effects ^ s.effects) & CFE_AUTOCOLOR)) {
                    mask &= ~DWORD(CFM_COLOR);
                }
                if (o.back != s.back || ((o.effects ^ s.effects) & CFE_AUTOBACKCOLOR)) {
                    mask &= ~DWORD(CFM_BACKCOLOR);
                }
            }
        }
    }
    CHARFORMAT2 f{};
    f.cbSize = size;
    f.dwMask = mask;
    f.dwEffects = s.effects & (kFontEffects | CFE_AUTOCOLOR | (two ? CFE_AUTOBACKCOLOR : 0u));
    f.yHeight = r->height;
    f.crTextColor = s.text;
    f.bCharSet = r->charSet;
    // f is zeroed and one byte is held back, so the name is terminated even when it is cut.
    std::strncpy(f.szFaceName, r->face.c_str(), LF_FACESIZE - 1);
    f.crBackColor = s.back;
    std::memcpy(out, &f, std::min<size_t>(size, sizeof f));
}

// Forward or backward search in [cpMin, cpMax); -1 when absent.
LONG Find(RichEdit* r, WPARAM flags, const CHARRANGE& range, LPCSTR what, LONG* end) {
    // Converted in the same way as the text itself, so a caller's line break matches the stored
    // \r.
    const std::u16string needle = FromCaller(what);
    const LONG n = LONG(r->text.size());
    if (needle.empty()) {
        return -1;
    }
    const bool down = (flags & FR_DOWN) != 0;
    const bool matchCase = (flags & FR_MATCHCASE) != 0;
    const bool whole = (flags & FR_WHOLEWORD) != 0;
    LONG from = Clamp(r, range.cpMin);
    // A negative cpMax means searching as far as the text goes in the chosen direction.
    LONG to = range.cpMax < 0 ? (down ? n : 0) : std::min(range.cpMax, n);
    // Case is folded for ASCII letters; other characters must match exactly.
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; };
    // A Chinese character is not a word character here, so a whole-word match may stand directly
    // beside one.
    auto word = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    };
    auto matchAt = [&](LONG p) {
        if (p < 0 || p + LONG(needle.size()) > n) {
            return false;
        }
        for (size_t k = 0; k < needle.size(); ++k) {
            const char16_t a = r->text[size_t(p) + k];
            if (matchCase ? a != needle[k] : lower(a) != lower(needle[k])) {
                return false;
            }
        }
        if (whole) {
            const LONG e = p + LONG(needle.size());
            if ((p > 0 && word(r->text[size_t(p - 1)])) || (e < n && word(r->text[size_t(e)]))) {
                return false;
            }
        }
        return true;
    };
    if (down) {
        // The whole match must lie before to, not just its start.
        for (LONG p = from; p + LONG(needle.size()) <= to; ++p) {
            if (matchAt(p)) {
                *end = p + LONG(needle.size());
                return p;
            }
        }
    } else {
        // Backward from cpMin towards cpMax.
        for (LONG p = from - LONG(needle.size()); p >= to; --p) {
            // p began one needle length before cpMin, so a match ends at or before cpMin. Passing
            // the start of the last match therefore finds the one before it: in "one two one", 11
            // gives 8 and then 8 gives 0.
            if (matchAt(p)) {
                *end = p + LONG(needle.size());
                return p;
            }
        }
    }
    return -1;
}

void ReplaceSelection(HWND hwnd, RichEdit* r, LPCSTR text) {
    const LONG from = std::min(r->anchor, r->caret);
    const LONG to = std::max(r->anchor, r->caret);
    std::u16string add = FromCaller(text);
    // The room that the limit leaves once the selection is gone: limit 10 with 8 characters, 3 of
    // them selected, leaves 5. Longer text is cut. If the rest already reaches the limit, nothing
    // is inserted but the selection is still removed.
    const LONG room = std::max<LONG>(0, r->limit - (LONG(r->text.size()) - (to - from)));
    add.resize(std::min<size_t>(add.size(), size_t(room)));
    r->text.replace(size_t(from), size_t(to - from), add);
    // styles must mirror the change to text exactly, and before Layout, which reads both by the
    // same index.
    r->styles.erase(r->styles.begin() + from, r->styles.begin() + to);
    r->styles.insert(r->styles.begin() + from, add.size(), r->typing);
    Layout(hwnd, r);
    // Layout comes first because Select looks up the caret's line in lines.
    Select(hwnd, r, from + LONG(add.size()), from + LONG(add.size()));
    Notify(hwnd, r, ENM_CHANGE, EN_CHANGE);
}

} // namespace

LRESULT CALLBACK RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    RichEdit* r = nullptr;
    LRESULT result = 0;
    if (ControlPrologue(hwnd, message, wParam, lParam, r, &result, Prologue{.fonts = false})) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        // The window's creation text becomes the first content, and this call builds the first
        // layout as well.
        SetText(hwnd, r, reinterpret_cast<const CREATESTRUCT*>(lParam)->lpszName);
        return 0;
    case WM_SETFONT: {
        // The dialog's font becomes the default face and size.
        LOGFONT lf{};
        if (wParam != 0 && GetObject(reinterpret_cast<HGDIOBJ>(wParam), sizeof lf, &lf) != 0) {
            r->face = lf.lfFaceName;
            // A negative lfHeight is a character height in pixels of 15 twips, so -12 gives 180. A
            // positive one is a cell height, of which three quarters is taken as the character
            // height, so 16 gives 180 too.
            r->height = lf.lfHeight < 0   ? -lf.lfHeight * 15
                        : lf.lfHeight > 0 ? lf.lfHeight * 15 * 3 / 4
                                          : r->height;
            r->charSet = lf.lfCharSet;
            // This handle answers WM_GETFONT; the text is drawn with fonts that FontFor creates.
            r->font = reinterpret_cast<HFONT>(wParam);
            DropFonts(r);
            Layout(hwnd, r);
        }
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->font);
    case WM_SETTEXT:
        SetText(hwnd, r, reinterpret_cast<LPCSTR>(lParam));
        return TRUE;
    case WM_GETTEXTLENGTH:
        // Counts bytes in the caller's form, with a break as two, and so agrees with what
        // WM_GETTEXT copies.
        return LRESULT(ToCaller(r->text).size());
    case WM_GETTEXT: {
        if (wParam == 0 || lParam == 0) {
            return 0;
        }
        const std::string all = ToCaller(r->text);
        // wParam counts the terminator too, hence one less for the text.
        const size_t n = std::min<size_t>(all.size(), size_t(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), all.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return LRESULT(n);
    }
    case WM_SIZE:
        // A new width changes where lines wrap.
        Layout(hwnd, r);
        return 0;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, r, dc); });
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS |
               ((GetWindowLongPtr(hwnd, GWL_STYLE) & ES_WANTRETURN) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
        // Set before the parent is told, because its handler runs inside SendMessage. Focus events
        // go out whatever the event mask says, unlike EN_CHANGE.
        r->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), EN_SETFOCUS),
                    reinterpret_cast<LPARAM>(hwnd));
        return 0;
    case WM_KILLFOCUS:
        r->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), EN_KILLFOCUS),
                    reinterpret_cast<LPARAM>(hwnd));
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        const LONG pos = PositionAt(hwnd, r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Shift keeps the old anchor and extends the selection; a plain click collapses it to pos.
        Select(hwnd, r, (wParam & MK_SHIFT) ? r->anchor : pos, pos);
        r->tracking = true;
        // Capture brings moves and the button release here even when the pointer has left the
        // window.
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (r->tracking) {
            Select(hwnd, r, r->anchor,
                   PositionAt(hwnd, r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        }
        return 0;
    case WM_LBUTTONUP:
        if (r->tracking) {
            r->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_KEYDOWN: {
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        const bool control = GetKeyState(VK_CONTROL) < 0;
        LONG pos = r->caret;
        switch (wParam) {
        case 'A':
            if (control) {
                Select(hwnd, r, 0, -1);
            }
            return 0;
        case VK_LEFT:
            pos = std::max<LONG>(0, pos - 1);
            break;
        case VK_RIGHT:
            pos = std::min<LONG>(LONG(r->text.size()), pos + 1);
            break;
        case VK_HOME:
            pos = control ? 0 : r->lines.empty() ? 0 : r->lines[size_t(LineOf(r, pos))].start;
            break;
        case VK_END:
            pos = control || r->lines.empty() ? LONG(r->text.size()) : r->lines[size_t(LineOf(r, pos))].end;
            break;
        case VK_UP:
        case VK_DOWN: {
            const int line = LineOf(r, pos) + (wParam == VK_UP ? -1 : 1);
            if (line < 0 || line >= int(r->lines.size())) {
                return 0;
            }
            const Line& from = r->lines[size_t(LineOf(r, pos))];
            const Line& to = r->lines[size_t(line)];
            // The column is counted in characters, not pixels, and is cut at the end of a shorter
            // line: going up from 12 in a line that starts at 5 is column 7, and a line from 0 to
            // 4 gives 4.
            pos = std::min(to.end, to.start + (pos - from.start));
            break;
        }
        default:
            return 0;
        }
        Select(hwnd, r, shift ? r->anchor : pos, pos);
        return 0;
    }
    case WM_VSCROLL: {
        const int visible = std::max(1, int(TextArea(hwnd).bottom - TextArea(hwnd).top) / LineHeight(r));
        int top = r->top;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= visible;
            break;
        case SB_PAGEDOWN:
            top += visible;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            top = int(HIWORD(wParam));
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            // One past the last line; the clamp below brings it back.
            top = int(r->lines.size());
            break;
        default:
            break;
        }
        // The upper bound keeps the last page full, and is 0 when the whole text fits.
        r->top = std::clamp(top, 0, std::max(0, int(r->lines.size()) - visible));
        UpdateScroll(hwnd, r);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Goes through WM_VSCROLL so that its limits apply. A wheel message moves three lines; the
        // sign of the delta counts, not its size.
        for (int k = 0; k < 3; ++k) {
            SendMessage(hwnd, WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        }
        return 0;
    case EM_GETSEL: {
        const LONG from = std::min(r->anchor, r->caret);
        const LONG to = std::max(r->anchor, r->caret);
        if (wParam != 0) {
            *reinterpret_cast<DWORD*>(wParam) = DWORD(from);
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = DWORD(to);
        }
        // The return value has 16 bits for an end, so larger positions are capped at 65535; the
        // pointers receive the full values.
        return MAKELRESULT(std::min<LONG>(from, 0xFFFF), std::min<LONG>(to, 0xFFFF));
    }
    case EM_SETSEL:
        Select(hwnd, r, LONG(wParam), LONG(lParam));
        return 0;
    case EM_EXGETSEL: {
        auto* range = reinterpret_cast<CHARRANGE*>(lParam);
        range->cpMin = std::min(r->anchor, r->caret);
        range->cpMax = std::max(r->anchor, r->caret);
        return 0;
    }
    case EM_EXSETSEL: {
        const auto* range = reinterpret_cast<const CHARRANGE*>(lParam);
        Select(hwnd, r, range->cpMin, range->cpMax);
        return std::max(r->anchor, r->caret);
    }
    case EM_GETSELTEXT: {
        const LONG from = std::min(r->anchor, r->caret);
        const std::string text = ToCaller(
            std::u16string_view(r->text).substr(size_t(from), size_t(std::max(r->anchor, r->caret) - from)));
        // The message carries no buffer length: the caller must provide room for the converted
        // bytes, with two for a break, and the terminator.
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return LRESULT(text.size());
    }
    case EM_GETTEXTRANGE: {
        auto* range = reinterpret_cast<TEXTRANGE*>(lParam);
        const LONG from = Clamp(r, range->chrg.cpMin);
        // A cpMax of -1 reaches the end of the text, so 0 and -1 fetch it whole; a cpMax below
        // cpMin gives an empty string.
        const LONG to = std::max(from, Clamp(r, range->chrg.cpMax));
        const std::string text =
            ToCaller(std::u16string_view(r->text).substr(size_t(from), size_t(to - from)));
        std::memcpy(range->lpstrText, text.c_str(), text.size() + 1);
        return LRESULT(text.size());
    }
    case EM_REPLACESEL:
        ReplaceSelection(hwnd, r, reinterpret_cast<LPCSTR>(lParam));
        return 0;
    case EM_FINDTEXT:
    case EM_FINDTEXTEX: {
        // Both messages' structures begin with the same fields. chrgText exists just in the longer
        // one, so it is written for EM_FINDTEXTEX alone.
        auto* find = reinterpret_cast<FINDTEXTEX*>(lParam);
        LONG end = -1;
        const LONG at = Find(r, wParam, find->chrg, find->lpstrText, &end);
        if (message == EM_FINDTEXTEX) {
            find->chrgText = at < 0 ? CHARRANGE{-1, -1} : CHARRANGE{at, end};
        }
        return at;
    }
    case EM_SETCHARFORMAT:
        return SetFormat(hwnd, r, wParam, lParam) ? 1 : 0;
    case EM_GETCHARFORMAT:
        if (lParam != 0) {
            GetFormat(r, wParam, lParam);
            // GetFormat has just written the mask into the caller's structure, whose cbSize must
            // be set beforehand.
            return LRESULT(reinterpret_cast<const CHARFORMAT*>(lParam)->dwMask);
        }
        return 0;
    case EM_SETBKGNDCOLOR: {
        // The default is reported as the actual window colour, so callers do not get CLR_DEFAULT
        // back.
        const COLORREF old = r->background == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : r->background;
        r->background = wParam != 0 ? CLR_DEFAULT : COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case EM_SETEVENTMASK: {
        const DWORD old = r->eventMask;
        r->eventMask = DWORD(lParam);
        return LRESULT(old);
    }
    case EM_GETEVENTMASK:
        return LRESULT(r->eventMask);
    case EM_HIDESELECTION:
        r->hideSelection = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_EXLIMITTEXT:
        // A limit of 0 restores the initial value.
        r->limit = lParam == 0 ? 32767 : LONG(lParam);
        return 0;
    case EM_LIMITTEXT:
        r->limit = wParam == 0 ? 32767 : LONG(wParam);
        return 0;
    case EM_GETLINECOUNT:
        // At least 1, even before a layout has filled lines.
        return LRESULT(std::max<size_t>(1, r->lines.size()));
    case EM_EXLINEFROMCHAR:
        return LineOf(r, Clamp(r, LONG(lParam)));
    case EM_LINEFROMCHAR:
        // A negative position asks for the caret's line here, whereas in EM_EXLINEFROMCHAR Clamp
        // turns it into the last line.
        return LineOf(r, LONG(wParam) < 0 ? r->caret : Clamp(r, LONG(wParam)));
    case EM_GETFIRSTVISIBLELINE:
        return r->top;
    case EM_LINESCROLL:
        // Unlike WM_VSCROLL, this lets the last line be scrolled up to the top.
        r->top = std::clamp(r->top + int(lParam), 0, std::max(0, int(r->lines.size()) - 1));
        UpdateScroll(hwnd, r);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_SCROLLCARET:
        // Setting the same selection again changes neither end but brings the caret's line into
        // view.
        Select(hwnd, r, r->anchor, r->caret);
        return 0;
    case EM_SETREADONLY:
        SetWindowLongPtr(hwnd, GWL_STYLE,
                         wParam ? (GetWindowLongPtr(hwnd, GWL_STYLE) | ES_READONLY)
                                : (GetWindowLongPtr(hwnd, GWL_STYLE) & ~LONG_PTR(ES_READONLY)));
        return TRUE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
