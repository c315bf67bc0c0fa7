// The painter's text walk: blocks, lines, wrapping, tags, images, links and tables.
#include "ui/menus/htmlpainter.h"

#include "muldiv.h"

#include "platform/gui/imagelist.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Turns marked-up text into measured or drawn output on a device context. One walk serves two
// passes. Measure runs it with m_mode 1 to record line sizes, blanks and animations, and Draw runs
// it with m_mode 0 to paint from those records, so a Measure has to come first and both passes
// must step through lines, links and animations in the same order. DrawHtml sets up the font and
// counters, LayoutBlocks splits text from tables, and DrawHtmlText moves the pen while style tags
// change m_style. Drawing also collects link rectangles, which the cursor and click handlers later
// search.
size_t CharLen(const std::string& s, size_t i) {
    return static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size() ? 2 : 1;
}

// Returns the text up to the next tag, plus that tag without its brackets. "a<<b<i>c" first gives
// text "a<b" with tag "i", and the next call gives "c" with an empty tag. An empty tag therefore
// means the end of the text or a bracket that forms no tag.
void ReadNextPiece(const std::string& s, size_t& pos, std::string& text, std::string& tag) {
    text.clear();
    tag.clear();
    while (pos < s.size()) {
        if (s[pos] != '<') {
            const size_t next = s.find('<', pos);
            const size_t end = next == std::string::npos ? s.size() : next;
            text.append(s, pos, end - pos);
            pos = end;
            continue;
        }
        if (pos + 1 == s.size() || s[pos + 1] == '<') {
            text += '<';
            pos += pos + 1 == s.size() ? 1 : 2;
            continue;
        }
        const size_t close = s.find('>', pos + 1);
        // A "<" with no ">" after it, or directly followed by one, is dropped. Moving pos past it
        // keeps the caller's loop advancing.
        if (close == std::string::npos || close == pos + 1) {
            ++pos;
            return;
        }
        tag = s.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        return;
    }
}

// Cuts at the first blank or "=". Blanks before the parameters go, but an "=" stays as their first
// character: "x=3" gives "x" and "=3". ReadCount relies on that.
void SplitTagText(const std::string& tag, std::string& name, std::string& params) {
    const size_t cut = tag.find_first_of(" =");
    name = tag.substr(0, cut);
    params.clear();
    if (cut == std::string::npos)
        return;
    size_t p = cut;
    while (p < tag.size() && tag[p] == ' ')
        ++p;
    params = tag.substr(p);
}

// Works on one piece in place: 1 makes upper case, 3 capitalises words, and other non-zero values
// make lower case. Two-byte characters are stepped over whole, so a trail byte that looks like a
// letter is not altered.
void TransformPiece(std::string& s, int transform) {
    if (transform == 0)
        return;
    bool wordStart = true;
    for (size_t i = 0; i < s.size();) {
        const size_t n = CharLen(s, i);
        if (n == 1) {
            int c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                c = transform == 1 ? std::toupper(c) : std::tolower(c);
                // The letter is already lower case here, so mode 3 turns "hELLO wORLD" into "Hello
                // World". Only a blank starts a new word.
                if (transform == 3 && wordStart && c >= 'a' && c <= 'z')
                    c = c - 'a' + 'A';
            }
            s[i] = char(c);
            wordStart = c == ' ';
        } else {
            wordStart = false;
        }
        i += n;
    }
}

// The result includes the extra set by SetTextJustification, so callers that want the natural
// width must reset it first.
SIZE Extent(HDC dc, const std::string& s) {
    SIZE size{0, 0};
    if (!s.empty())
        GetTextExtentPoint32(dc, s.data(), int(s.size()), &size);
    return size;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

} // namespace

// Holds the attributes of one image tag while DrawImageTag works. Zero in idres or iddll and a
// null handle mean that source was not given. Width and height start as 100 percent, which keeps
// the picture's own size.
struct CPPHtmlPainter::Image {
    int index = 0, idres = 0, iddll = 0;
    HANDLE handle = nullptr;
    int cx = 0, cy = 0;
    int width = 100, height = 100;
    int speed = 0;
    DWORD style = 0, hotStyle = 0;
    BOOL mask = FALSE;
    BOOL widthPercent = TRUE, heightPercent = TRUE;
    COLORREF maskColour = RGB(255, 0, 255);
};

// ---- Measure and draw ----

void CPPHtmlPainter::Measure(HDC dc, LPCSTR text, SIZE* out) {
    // The context is kept in a member because the whole walk measures and paints through it.
    m_dc = dc;
    *out = SIZE{0, 0};
    m_text = PrepareText(text != nullptr ? text : "");
    if (m_text.empty())
        return;
    m_mode = 1;
    m_tables.clear();
    *out = DrawHtml(m_text, RECT{0, 0, m_maxWidth, 0});
    // Text that takes no room is forgotten, so a later Draw returns at once.
    if (out->cx == 0 && out->cy == 0)
        m_text.clear();
    // The cap comes before the extra pixel: with m_maxWidth 200, a measured width of 230 is
    // reported as 201.
    if (m_maxWidth > 0 && out->cx > m_maxWidth)
        out->cx = m_maxWidth;
    out->cx += 1;
    out->cy += 1;
}

// Lays the prepared text out again inside rect and paints it. The width of rect is the wrapping
// width, so it should match the measured one, or lines break in other places than the records
// describe.
void CPPHtmlPainter::Draw(HDC dc, const RECT* rect) {
    if (m_text.empty() || rect == nullptr)
        return;
    m_dc = dc;
    m_mode = 0;
    DrawHtml(m_text, *rect);
}

// Measures and draws in one go. The measured size becomes the drawing rectangle, so the wrapping
// width here includes the extra pixel added by Measure.
void CPPHtmlPainter::DrawAt(HDC dc, LPCSTR text, const POINT* at) {
    SIZE size;
    Measure(dc, text, &size);
    if (size.cx != 0 && size.cy != 0 && at != nullptr) {
        RECT r{at->x, at->y, at->x + size.cx, at->y + size.cy};
        Draw(dc, &r);
    }
}

// Finds the next "<" followed by name and returns its position, or text.size() when there is none,
// which lets callers compare results with a plain "<". The match is by prefix and by case, so
// "table" finds a tag that carries attributes but not "</table".
size_t CPPHtmlPainter::FindTag(const std::string& text, const char* name, size_t from) {
    const size_t len = std::strlen(name);
    for (size_t pos = from; pos < text.size(); ++pos) {
        pos = text.find('<', pos);
        if (pos == std::string::npos)
            break;
        if (pos > 0 && text[pos - 1] == '<')
            continue; // an escaped "<"
        if (text.compare(pos + 1, len, name) == 0)
            return pos;
    }
    return text.size();
}

size_t CPPHtmlPainter::FindTableEnd(const std::string& text, size_t from) {
    // From a "<table": the matching "</table", or the end of the text when it has none.
    int depth = 1;
    // Both searches start one past the opening tag, which depth already counts. In
    // "<table><table></table></table>" the inner opening at 7 raises depth to 2, the close at 14
    // lowers it to 1, and the close at 22 ends the search.
    size_t open = FindTag(text, "table", from + 1), close = FindTag(text, "/table", from + 1);
    while (close < text.size()) {
        if (open < close) {
            ++depth;
            open = FindTag(text, "table", open + 1);
        } else {
            if (--depth == 0)
                return close;
            close = FindTag(text, "/table", close + 1);
        }
    }
    return text.size();
}

// From a "<tr", finds its "</tr". Nested tables are jumped over whole, since their rows would
// otherwise be taken for this table's. Each round moves pos forward, so the loop ends even with
// unbalanced tags.
size_t CPPHtmlPainter::FindRowEnd(const std::string& text, size_t from) {
    int depth = 1;
    size_t pos = from + 1;
    while (pos < text.size()) {
        const size_t open = FindTag(text, "tr", pos), close = FindTag(text, "/tr", pos);
        const size_t table = FindTag(text, "table", pos);
        if (table < open && table < close) {
            const size_t end = FindTableEnd(text, table);
            pos = end >= text.size() ? text.size() : end + 1;
        } else if (open < close) {
            ++depth;
            pos = open + 1;
        } else if (close < text.size()) {
            if (--depth == 0)
                return close;
            pos = close + 1;
        } else {
            break;
        }
    }
    return text.size(); // an unclosed row ends with the table text
}

// Takes the first "</td" that lies outside a nested table. No depth is kept for cells, so a second
// "<td" before the close does not change the result.
size_t CPPHtmlPainter::FindCellEnd(const std::string& text, size_t from) {
    size_t pos = from + 1;
    while (pos < text.size()) {
        const size_t close = FindTag(text, "/td", pos), table = FindTag(text, "table", pos);
        if (table < close) {
            const size_t end = FindTableEnd(text, table);
            pos = end >= text.size() ? text.size() : end + 1;
            continue;
        }
        return close;
    }
    return text.size();
}

// Runs one complete pass in the current m_mode. It saves the context's font, colours and
// background mode, and puts them back before returning.
SIZE CPPHtmlPainter::DrawHtml(const std::string& text, RECT rect) {
    // The records are emptied only when measuring, because a drawing pass needs the lines and
    // animations of the measure before it.
    if (m_mode == 1) {
        m_links.clear();
        m_lines.clear();
        m_animations.clear();
    }
    m_lineIndex = 0;
    // The link and animation counters are raised before use, so the first of each gets number 0.
    // Restarting them in both passes gives a link or animation the same number each time.
    m_tableCounter = m_linkCounter = m_animCounter = -1;
    m_stack.clear();
    m_outOfLines = false;
    ResetStyle(m_style);
    ApplyStyleClass("body", m_style);

    LOGFONT lf{};
    lf.lfHeight = std::clamp(m_style.fontHeight, -kMaxFontHeight, kMaxFontHeight);
    lf.lfWeight = m_style.fontWeight;
    lf.lfItalic = BYTE(m_style.italic);
    lf.lfUnderline = BYTE(m_style.underline);
    lf.lfStrikeOut = BYTE(m_style.strikeout);
    lf.lfCharSet = DEFAULT_CHARSET;
    // At most LF_FACESIZE - 1 characters are copied into a zeroed structure, so a long face name
    // is cut but still ends with a zero.
    std::strncpy(lf.lfFaceName, m_style.face.c_str(), LF_FACESIZE - 1);
    m_font = CreateFontIndirect(&lf);
    m_oldFont = SelectObject(m_dc, m_font);
    m_oldBkMode = SetBkMode(m_dc, m_style.backgroundMode);
    m_oldText = SetTextColor(m_dc, m_style.text);
    m_oldBk = SetBkColor(m_dc, m_style.background);
    GetTextMetrics(m_dc, &m_tm);

    const SIZE size = LayoutBlocks(text, 0, text.size(), rect, 0, m_mode == 1);

    SetBkMode(m_dc, m_oldBkMode);
    SetBkColor(m_dc, m_oldBk);
    SetTextColor(m_dc, m_oldText);
    // The old font goes back in before m_font is deleted, since GDI cannot properly delete a font
    // that is still selected.
    SelectObject(m_dc, m_oldFont);
    m_stack.clear();
    DeleteObject(m_font);
    m_font = nullptr;
    return size;
}

// Lays out text[from, to) as text blocks and tables one under the other.
SIZE CPPHtmlPainter::LayoutBlocks(const std::string& text, size_t from, size_t to, RECT& rect, int depth,
                                  bool sumOnly) {
    SIZE total{0, 0};
    size_t pos = from;
    while (pos < to && !m_outOfLines) {
        size_t table = FindTag(text, "table", pos);
        // FindTag searches the whole text, so a table that begins beyond the range is treated as
        // none.
        if (table > to)
            table = to;
        SIZE block{0, 0};
        if (table > pos) {
            block = DrawHtmlText(text.substr(pos, table - pos), rect);
        } else if (table < to) {
            size_t end = std::min(FindTableEnd(text, table), to);
            // A table nested deeper than kMaxTableDepth is skipped and takes no space, which
            // bounds the recursion.
            if (depth < kMaxTableDepth)
                block = DrawHtmlTable(text.substr(table, end - table), rect, depth + 1);
            if (end == table)
                end = table + 1;
            // The walk resumes at the "</table" itself, so the closing tag becomes the start of
            // the next text block.
            table = end;
        }
        total.cx = std::max(total.cx, block.cx);
        total.cy += block.cy;
        if (!sumOnly)
            rect.top += block.cy;
        pos = std::max(table, pos + 1);
    }
    return total;
}

// ---- Lines ----

int CPPHtmlPainter::BeginLine(int x) {
    m_lineStartX = x;
    if (m_mode == 1) {
        const BOOL wrapped = m_line.wrapped;
        m_line = CPPHtmlLine();
        // The flag carries over into the new record. Callers in this walk set wrapped themselves
        // before NewLine stores the line.
        m_line.wrapped = wrapped;
        m_line.align = m_style.hAlign;
        if (m_lines.size() <= size_t(m_lineIndex))
            m_lines.resize(size_t(m_lineIndex) + 1);
        m_lines[size_t(m_lineIndex)] = m_line;
        m_restWidth = m_restBlanks = 0;
        return x;
    }
    if (size_t(m_lineIndex) >= m_lines.size()) {
        m_outOfLines = true; // the measure recorded no such line: drawing stops here
        return x;
    }
    m_line = m_lines[size_t(m_lineIndex)];
    const int area = m_layout.right - m_layout.left;
    m_line.width += MulDivI(area, m_line.percent, 100);
    m_restWidth = m_line.width;
    m_restBlanks = m_line.blanks;
    if (m_line.align == 3 && m_line.wrapped)
        SetTextJustification(m_dc, area - m_line.width, m_line.blanks);
    else
        SetTextJustification(m_dc, 0, 0);
    if (m_line.align == 1)
        x = m_layout.left + (area - m_line.width) / 2;
    else if (m_line.align == 2)
        x = m_layout.left + area - m_line.width;
    // The shifted start is remembered so that the end of DrawHtmlText can tell whether anything
    // was placed on the line.
    m_lineStartX = x;
    return x;
}

// Closes the current line and opens the next. When measuring, the record is stored first, because
// BeginLine replaces m_line. A count of 3 on a 16 pixel line moves the pen 48 pixels down but uses
// up a single line record.
void CPPHtmlPainter::NewLine(int count) {
    if (m_mode == 1) {
        // Nothing was placed on the line, so a blank line takes the height of the current font.
        if (m_line.height == 0)
            m_line.height = m_tm.tmHeight;
        m_widest = std::max(m_widest, m_penX - m_layout.left);
        m_line.width = m_penX - m_layout.left;
        // Until here height covers just the part above the baseline. Adding the descent makes it
        // the full line height that drawing uses.
        m_line.height += m_line.descent;
        m_lines[size_t(m_lineIndex)] = m_line;
    }
    ++m_lineIndex;
    m_penY += std::clamp(count, 1, kMaxCount) * m_line.height;
    m_penX = BeginLine(m_layout.left);
}

// While measuring, splits the text height at the baseline: with an ascent of 13 and a height of
// 16, the line keeps at least 13 above and 3 below. While drawing, uses the finished record to
// place the text by vAlign.
int CPPHtmlPainter::TextTop(int y, int cy) {
    if (m_mode == 1) {
        m_line.descent = std::max<int>(m_line.descent, cy - m_tm.tmAscent);
        m_line.height = std::max<int>(m_line.height, m_tm.tmAscent);
        return y;
    }
    switch (m_style.vAlign) {
    case 1:
        return y + (m_line.height - m_tm.tmHeight) / 2;
    case 2:
        return y + m_line.height - m_tm.tmAscent;
    case 3:
        // All text on the line shares a baseline m_line.descent above its bottom, so fonts of
        // different sizes line up.
        return y + m_line.height - m_line.descent - m_tm.tmAscent;
    default:
        return y;
    }
}

// An image counts wholly as height above the baseline, so a descent from text on the same line is
// added below it by NewLine.
int CPPHtmlPainter::ImageTop(int y, int h) {
    if (m_mode == 1) {
        m_line.height = std::max(m_line.height, h);
        return y;
    }
    switch (m_style.vAlign) {
    case 1:
        return y + (m_line.height - h) / 2;
    case 2:
        return y + m_line.height - h;
    case 3:
        return y + m_line.height - m_line.descent - h;
    default:
        return y;
    }
}

void CPPHtmlPainter::Tabulate(int count) {
    count = std::clamp(count, 1, kMaxCount);
    const int offset = m_penX - m_layout.left;
    // Finishing a partly used step costs one count. With a step of 40, an offset of 50 and a count
    // of 2, the pen goes to 80 and then to 120. The step must not be zero.
    if (offset % m_tabStep != 0) {
        m_penX = m_layout.left + (offset / m_tabStep + 1) * m_tabStep;
        --count;
    }
    m_penX += count * m_tabStep;
}

// Cuts off the part that fits the current line, leaves the rest in text, and sets available to the
// width of the part. An empty part tells the caller to start a new line and try again.
std::string CPPHtmlPainter::WrapText(std::string& text, int lineWidth, int& available) {
    static const char kBreaks[] = " -.,!:;)}]?";
    size_t candidate = std::string::npos;
    // The search starts at 1, so a break character at the very front is not a place to cut. Each
    // candidate replaces the one before while the text ahead of it still fits.
    for (size_t pos = 1; pos < text.size();) {
        const size_t brk = text.find_first_of(kBreaks, pos);
        if (brk == std::string::npos || Extent(m_dc, text.substr(0, brk)).cx > available)
            break;
        candidate = brk;
        pos = brk + 1;
    }
    std::string part;
    if (candidate != std::string::npos) {
        // The break character stays on this line, so a hyphen or comma ends it, while blanks
        // around the cut are removed from both sides.
        part = TrimRight(text.substr(0, candidate + 1));
        text = TrimLeft(text.substr(candidate + 1));
        // This is true when the pen stands at the left edge, where a new line would offer no more
        // room. The word is then cut between characters, and at least one character is taken even
        // if it does not fit, so the caller's loop cannot stall.
        available = Extent(m_dc, part).cx;
    } else if (available == lineWidth) {
        size_t cut = CharLen(text, 0);
        while (cut < text.size()) {
            const size_t next = cut + CharLen(text, cut);
            if (Extent(m_dc, text.substr(0, next)).cx > available)
                break;
            cut = next;
        }
        part = text.substr(0, cut);
        text.erase(0, cut);
        available = Extent(m_dc, part).cx;
    } else {
        available = 0;
    }
    return part;
}

// Wrapping needs both a maximum width and an area of non-zero width; without them text runs on in
// one line until a tag breaks it.
bool CPPHtmlPainter::LineAvailable() const {
    return m_maxWidth > 0 && m_lineWidth != 0;
}

int CPPHtmlPainter::ReadCount(const std::string& params) const {
    if (params.empty())
        return 1;
    // Drops the leading "=" that SplitTagText leaves, so "=3" gives 3.
    return std::clamp(ParseLength(params.substr(1), 1), 1, kMaxCount);
}

// ---- Text walk ----

SIZE CPPHtmlPainter::DrawHtmlText(const std::string& text, RECT rect) {
    const std::string body = "<body>" + text + "</body>";
    m_layout = rect;
    m_lineWidth = rect.right - rect.left;
    m_penX = rect.left;
    m_penY = rect.top;
    m_widest = 0;
    // Line numbers run on across blocks, so the width loop at the end starts from this block's
    // first line.
    const int firstLine = m_lineIndex;
    SetTextJustification(m_dc, 0, 0);
    m_penX = BeginLine(rect.left);

    size_t pos = 0;
    std::string piece, tag, name, params;
    while (pos < body.size() && !m_outOfLines) {
        ReadNextPiece(body, pos, piece, tag);
        TransformPiece(piece, m_style.textTransform);
        while (!piece.empty() && !m_outOfLines) {
            // The piece is measured without justification; otherwise extra blank width from the
            // previous piece would move the wrapping point away from the measured one.
            SetTextJustification(m_dc, 0, 0);
            SIZE size = Extent(m_dc, piece);
            const int y = TextTop(m_penY, size.cy);
            const int room = m_lineWidth + m_layout.left - m_penX;
            int available = room;
            std::string part;
            if (LineAvailable() && size.cx > available) {
                part = WrapText(piece, m_lineWidth, available);
                size.cx = available;
            } else {
                part.swap(piece);
                piece.clear();
            }
            if (m_mode == 1) {
                m_line.align = m_style.hAlign;
                m_line.blanks += int(std::count(part.begin(), part.end(), ' '));
            } else if (size.cx != 0) {
                // This piece is the last on its line and ends in blanks. They are cut off and
                // their width removed, so that justified text reaches the right edge with a letter
                // and not with a blank.
                if (m_restWidth == size.cx && !part.empty() && part.back() == ' ') {
                    part = TrimRight(part);
                    m_restBlanks = int(std::count(part.begin(), part.end(), ' '));
                    const int trimmed = Extent(m_dc, part).cx;
                    m_restWidth -= size.cx - trimmed;
                    size.cx = trimmed;
                }
                // A wrapped line of a justified paragraph spreads what it lacks over its blanks.
                if (m_line.align == 3 && m_line.wrapped && m_restBlanks > 0)
                    SetTextJustification(m_dc, std::max(room - m_restWidth, 0), m_restBlanks);
                m_restWidth -= size.cx;
                // Measured again because the extent now includes the justification; the link
                // rectangle and the pen need the stretched width.
                size = Extent(m_dc, part);
                AddLink(m_penX, y, m_penX + size.cx, y + size.cy);
                TextOut(m_dc, m_penX, y, part.data(), int(part.size()));
                m_restBlanks -= int(std::count(part.begin(), part.end(), ' '));
                if (m_style.overline)
                    m_drawManager.PaintLine(m_dc, m_penX, y, m_penX + size.cx, y, m_style.text, 1,
                                            m_style.fontWeight >= 700 ? 2 : 1);
            }
            m_penX += size.cx;
            // Text is left over, so this line ended by wrapping. BeginLine and the justification
            // above depend on the flag being set before the line is stored.
            if (!piece.empty()) {
                m_line.wrapped = TRUE;
                NewLine(1);
            }
        }
        if (tag.empty() || m_outOfLines)
            continue;
        SplitTagText(tag, name, params);
        std::string styleName;
        BOOL closing = FALSE;
        const int id = GetTagId(name, &styleName, &closing);
        if (id == TAG_NONE)
            continue;
        // A style name marks a tag that changes m_style. The name is set before StoreStyle is
        // called, and on opening the current style is stored before ApplyTag alters it.
        if (!styleName.empty()) {
            m_style.name = styleName;
            if (!closing) {
                StoreStyle(FALSE);
                ApplyTag(id, name, params);
                SelectStyleFont();
            } else if (StoreStyle(TRUE)) {
                SelectStyleFont();
            }
            continue;
        }
        switch (id) {
        case TAG_NEWLINE:
            // A line ended by a tag is not a wrapped one, so justification leaves it unstretched.
            m_line.wrapped = FALSE;
            NewLine(ReadCount(params));
            break;
        case TAG_TABULATION:
            Tabulate(ReadCount(params));
            break;
        case TAG_HLINE: {
            // The "hr" class is applied to a copy, so the text after the rule keeps its own style.
            CPPHtmlStyle rule = m_style;
            ApplyStyleClass("hr", rule);
            int width = 100, size = 1;
            bool percent = true;
            COLORREF colour = rule.text;
            size_t p = 0;
            Attribute a;
            while (ReadAttribute(params, p, a)) {
                if (a.name == "width") {
                    percent = !a.value.empty() && a.value.back() == '%';
                    width = std::clamp(percent ? std::atoi(a.value.c_str()) : ParseLength(a.value, 0), 0,
                                       CPPDrawManager::MaxWidth());
                } else if (a.name == "size") {
                    size = std::clamp(ParseLength(a.value, 1), 0, CPPDrawManager::kMaxBlur);
                } else if (a.name == "color") {
                    colour = ParseColor(a.value, colour);
                }
            }
            colour = Shown(colour);
            if (percent) {
                // The final area is not known while measuring, so the percentage is noted on the
                // line and the pen moves by 1. Drawing works out the real width: 50 percent of a
                // 300 pixel area gives 150.
                if (m_mode == 1) {
                    m_line.percent += width;
                    width = 1;
                } else {
                    width = MulDivI(m_layout.right - m_layout.left, width, 100);
                }
            }
            if (m_mode == 1) {
                // Leaves 8 pixels beyond the rule's thickness. A rule of size 2 alone on its line
                // makes it 10 high and is drawn 5 below its top.
                m_line.height = std::max(m_line.height, size + 8);
                m_line.align = m_style.hAlign;
            } else if (size > 0) {
                const int y = m_penY + m_line.height / 2;
                m_drawManager.PaintLine(m_dc, m_penX, y, m_penX + width, y, colour, 1, size);
            }
            m_penX += width;
            break;
        }
        case TAG_BITMAP:
        case TAG_ICON:
        case TAG_IMAGELIST:
            DrawImageTag(id, params);
            break;
        case TAG_STRING:
            DrawStringTag(params);
            break;
        default:
            break;
        }
    }
    // The last line is closed only if the pen has moved, so a block that is empty or ends in a
    // line break gains no extra line.
    if (!m_outOfLines && m_penX != m_lineStartX) {
        m_line.wrapped = FALSE;
        NewLine(1);
    }
    SetTextJustification(m_dc, 0, 0);
    SIZE size{0, m_penY - rect.top};
    if (m_mode == 1) {
        int widest = 0;
        for (int i = firstLine; i < m_lineIndex && size_t(i) < m_lines.size(); ++i) {
            CPPHtmlLine& line = m_lines[size_t(i)];
            if (line.percent != 0) {
                line.width += MulDivI(line.percent, widest, 100);
            }
            widest = std::max(widest, line.width);
        }
        size.cx = std::max(widest, m_widest);
    } else {
        // NewLine updates m_widest just while measuring, so a drawing pass reports no width.
        size.cx = m_widest;
    }
    return size;
}

// Changes m_style in place for an opening tag. The caller has stored the previous style and
// selects the matching font afterwards.
void CPPHtmlPainter::ApplyTag(int id, const std::string& name, const std::string& params) {
    CPPHtmlStyle& st = m_style;
    switch (id) {
    case TAG_BOLD:
        // Doubles the weight up to a limit: 400 becomes 800, and 500 or more becomes 900.
        st.fontWeight = std::min(st.fontWeight * 2, 900);
        break;
    case TAG_ITALIC:
        // Toggles, so italic inside italic text is upright; underline and strikeout work the same
        // way.
        st.italic = !st.italic;
        break;
    case TAG_UNDERLINE:
        st.underline = !st.underline;
        break;
    case TAG_STRIKEOUT:
        st.strikeout = !st.strikeout;
        break;
    case TAG_FONT:
        ApplyFontTag(params);
        break;
    case TAG_LEFT:
    case TAG_CENTER:
    case TAG_RIGHT:
    case TAG_JUSTIFY:
        // Depends on the four tag ids being consecutive in this order, giving 0 to 3. BeginLine
        // reads 1 as centred, 2 as right and 3 as justified.
        st.hAlign = id - TAG_LEFT;
        break;
    case TAG_BASELINE:
        st.vAlign = 3;
        break;
    case TAG_TOP:
        st.vAlign = 0;
        break;
    case TAG_VCENTER:
        st.vAlign = 1;
        break;
    case TAG_BOTTOM:
        st.vAlign = 2;
        break;
    case TAG_NEWSTYLE:
        ApplyStyleClass(name, st);
        break;
    case TAG_SPAN: {
        size_t p = 0;
        Attribute a;
        while (ReadAttribute(params, p, a))
            if (a.name == "class")
                ApplyStyleClass("." + a.value, st);
        break;
    }
    case TAG_HYPERLINK: {
        // Without href or msg the link has an empty target: it still reacts to the pointer, but
        // OnClick ignores it. If both are present, the later one wins.
        st.linkKind = 2;
        st.linkTarget.clear();
        size_t p = 0;
        Attribute a;
        while (ReadAttribute(params, p, a)) {
            if (a.name == "href") {
                st.linkKind = 1;
                st.linkTarget = a.value;
            } else if (a.name == "msg") {
                st.linkKind = 2;
                st.linkTarget = a.value;
            }
        }
        // The number is taken at the opening tag in both passes, so the hot link chosen from a
        // drawn rectangle finds the same link in the next pass.
        ++m_linkCounter;
        ApplyStyleClass(m_linkCounter == m_hotLink ? "a:hover" : "a:link", st);
        break;
    }
    default:
        break;
    }
}

void CPPHtmlPainter::ApplyFontTag(const std::string& params) {
    CPPHtmlStyle& st = m_style;
    size_t p = 0;
    Attribute a;
    while (ReadAttribute(params, p, a)) {
        if (a.name == "face") {
            if (!a.value.empty())
                st.face = a.value;
        } else if (a.name == "size") {
            st.fontHeight = std::clamp(ParseLength(a.value, st.fontHeight, TRUE), 1, kMaxFontHeight);
        } else if (a.name == "color") {
            st.text = Shown(ParseColor(a.value, st.text));
        } else if (a.name == "style") {
            ParseFontFlags(a.value, st);
        } else if (a.name == "weight") {
            st.fontWeight = ParseFontWeight(a.value, st.fontWeight);
        } else if (a.name == "bkgnd") {
            // With colours off, a background colour is ignored and the text is painted
            // transparently.
            if (a.value.empty() || a.value == "transparent" || !m_colorsOn) {
                st.backgroundMode = TRANSPARENT;
            } else {
                st.backgroundMode = OPAQUE;
                st.background = ParseColor(a.value, st.background);
            }
        }
    }
}

// ---- Images, strings, links ----

DWORD CPPHtmlPainter::PaintStyle(DWORD style, DWORD hotStyle) const {
    DWORD s = (m_style.linkKind != 0 && m_linkCounter == m_hotLink) ? hotStyle : style;
    // Replaces the low byte with 0x08 and keeps the shadow bits above it: 0x0204 becomes 0x0208.
    if (!m_colorsOn)
        s = (s & ~0xFFu) | 0x08u;
    return s;
}

// Puts one picture on the line, wrapping first if needed. aw and ah include the shadow, while pw
// and ph are the picture alone. If either of those is zero nothing is painted, but the pen still
// moves by aw. The callback runs before this returns, so callers may capture locals by reference.
void CPPHtmlPainter::Place(int aw, int ah, int pw, int ph, int heightForTop,
                           const std::function<void(int, int)>& paint) {
    if (LineAvailable() && aw > m_lineWidth + m_layout.left - m_penX) {
        m_line.wrapped = TRUE;
        NewLine(1);
        if (m_outOfLines)
            return;
    }
    // Takes the picture out of the width still to come, so later text on a justified line gets the
    // right gap.
    m_restWidth -= aw;
    if (m_mode == 1)
        m_line.align = m_style.hAlign;
    const int y = ImageTop(m_penY, heightForTop);
    if (m_mode == 0 && pw != 0 && ph != 0) {
        AddLink(m_penX, y, m_penX + aw, y + ah);
        paint(m_penX, y);
    }
    m_penX += aw;
}

// Reads the attributes, picks a source and passes the picture to Place. Of the sources, idres wins
// over iddll, and both win over handle. A tag with no usable picture returns without moving the
// pen, whichever pass is running.
void CPPHtmlPainter::DrawImageTag(int id, const std::string& params) {
    Image im;
    size_t p = 0;
    Attribute a;
    // Images come only from the program's resources and from handles the program trusted: "file" and
    // "srcdll" are not read, and other handles are ignored.
    while (ReadAttribute(params, p, a)) {
        auto size = [&](int& value, BOOL& percent) {
            percent = !a.value.empty() && a.value.back() == '%';
            value = std::clamp(percent ? std::atoi(a.value.c_str()) : ParseLength(a.value, 0), 0, 10000);
        };
        if (a.name == "index")
            im.index = ParseLength(a.value, 0);
        else if (a.name == "idres")
            im.idres = ParseLength(a.value, 0);
        else if (a.name == "iddll")
            im.iddll = ParseLength(a.value, 0);
        else if (a.name == "handle") {
            // Base 0 accepts decimal, hexadecimal with 0x and octal with a leading 0, so "0x1F"
            // reads as 31.
            HANDLE h = reinterpret_cast<HANDLE>(uintptr_t(std::strtoull(a.value.c_str(), nullptr, 0)));
            im.handle = m_trustedHandles.count(h) != 0 ? h : nullptr;
        } else if (a.name == "mask") {
            im.mask = TRUE;
            im.maskColour = ParseColor(a.value, im.maskColour);
        } else if (a.name == "style" || a.name == "hotstyle") {
            DWORD s = 0;
            for (char c : a.value) {
                if (c == 'd')
                    s |= 0x0002;
                else if (c == 'g')
                    s |= 0x0001;
                else if (c == 'l')
                    s |= 0x0004;
                else if (c == 's' && (m_shadowDx != 0 || m_shadowDy != 0))
                    s |= m_shadowBlur ? 0x0200 : 0x0100;
            }
            if (a.name == "style")
                im.style = s;
            // Runs for both attributes, so "style" also serves as the hot style. A different
            // "hotstyle" has to come after it in the tag.
            im.hotStyle = s;
        } else if (a.name == "cx")
            im.cx = std::clamp(ParseLength(a.value, 0), 0, CPPDrawManager::MaxWidth());
        else if (a.name == "cy")
            im.cy = std::clamp(ParseLength(a.value, 0), 0, CPPDrawManager::MaxHeight());
        else if (a.name == "width")
            size(im.width, im.widthPercent);
        else if (a.name == "height")
            size(im.height, im.heightPercent);
        else if (a.name == "speed")
            im.speed = std::clamp(ParseLength(a.value, 0), 0, 10000);
    }
    const DWORD style = PaintStyle(im.style, im.hotStyle);
    const BOOL shadow = (style & 0x0300) != 0;
    const COLORREF colour = m_colorsOn ? m_shadowColour : m_disabledColour;
    const int maxW = CPPDrawManager::MaxWidth(), maxH = CPPDrawManager::MaxHeight();
    auto scaled = [](int own, int value, BOOL percent) { return percent ? MulDivI(own, value, 100) : value; };
    // Widens the space a picture takes by the shadow offset, unless the picture is empty.
    auto advance = [&](int pw, int ph, int& aw, int& ah) {
        aw = pw;
        ah = ph;
        if (shadow && pw != 0 && ph != 0) {
            aw += m_shadowDx;
            ah += m_shadowDy;
        }
    };
    HINSTANCE program = AfxGetResourceHandle();
    // With no other source named, the picture comes from the painter's own image list, and an
    // index outside it places nothing.
    if (id == TAG_IMAGELIST && im.idres == 0 && im.iddll == 0 && im.handle == nullptr) {
        int count = m_imageList != nullptr ? ImageList_GetImageCount(m_imageList) : 0;
        if (im.index < 0 || im.index >= count)
            return;
        const int pw = std::clamp(scaled(m_imageCx, im.width, im.widthPercent), 0, maxW);
        const int ph = std::clamp(scaled(m_imageCy, im.height, im.heightPercent), 0, maxH);
        int aw, ah;
        advance(pw, ph, aw, ah);
        Place(aw, ah, pw, ph, ph, [&](int x, int y) {
            // ImageList_GetIcon creates a new icon, which is why it is destroyed after painting.
            HICON icon = ImageList_GetIcon(m_imageList, im.index, 0);
            m_drawManager.PaintIcon(m_dc, x, y, pw, ph, icon, style, shadow, m_shadowDx, m_shadowDy,
                                    m_shadowBlurCx, m_shadowBlurCy, colour);
            if (icon != nullptr)
                DestroyIcon(icon);
        });
        return;
    }
    if (im.idres == 0 && (im.iddll == 0 || m_resourceModule == nullptr) && im.handle == nullptr)
        return;
    const bool loaded = im.idres != 0 || (im.iddll != 0 && m_resourceModule != nullptr);
    HINSTANCE module = im.idres != 0 ? program : m_resourceModule;
    LPCSTR name = MAKEINTRESOURCE(im.idres != 0 ? im.idres : im.iddll);
    if (id == TAG_ICON) {
        // For icons, percentages refer to the system icon size and act at loading time. An icon
        // given by handle is used at its own size. A size of 0 makes LoadImage take the resource's
        // actual size.
        const int rw = im.widthPercent ? MulDivI(GetSystemMetrics(SM_CXICON), im.width, 100) : im.width;
        const int rh = im.heightPercent ? MulDivI(GetSystemMetrics(SM_CYICON), im.height, 100) : im.height;
        HICON icon = loaded ? static_cast<HICON>(LoadImage(module, name, IMAGE_ICON, std::clamp(rw, 0, maxW),
                                                           std::clamp(rh, 0, maxH), 0))
                            : static_cast<HICON>(im.handle);
        if (icon == nullptr)
            return;
        SIZE own;
        m_drawManager.MeasureIcon(icon, &own);
        const int pw = std::clamp<int>(own.cx, 0, maxW), ph = std::clamp<int>(own.cy, 0, maxH);
        int aw, ah;
        advance(pw, ph, aw, ah);
        Place(aw, ah, pw, ph, ph, [&](int x, int y) {
            m_drawManager.PaintIcon(m_dc, x, y, pw, ph, icon, style, shadow, m_shadowDx, m_shadowDy,
                                    m_shadowBlurCx, m_shadowBlurCy, colour);
        });
        // Only an icon loaded here is destroyed; one that came as a handle stays with its owner.
        if (loaded)
            DestroyIcon(icon);
        return;
    }
    HBITMAP bitmap = loaded ? static_cast<HBITMAP>(LoadImage(module, name, IMAGE_BITMAP, 0, 0, 0))
                            : static_cast<HBITMAP>(im.handle);
    if (bitmap == nullptr)
        return;
    SIZE own;
    m_drawManager.MeasureBitmap(bitmap, &own);
    if (id == TAG_BITMAP) {
        const int pw = std::clamp(scaled(own.cx, im.width, im.widthPercent), 0, maxW);
        const int ph = std::clamp(scaled(own.cy, im.height, im.heightPercent), 0, maxH);
        int aw, ah;
        advance(pw, ph, aw, ah);
        Place(aw, ah, pw, ph, ph, [&](int x, int y) {
            m_drawManager.PaintBitmap(m_dc, x, y, pw, ph, bitmap, im.mask, im.maskColour, style, shadow,
                                      m_shadowDx, m_shadowDy, m_shadowBlurCx, m_shadowBlurCy, colour);
        });
    } else {
        int cx = im.cx, cy = im.cy;
        // Finds the size of one cell in the strip. With neither side given, cells are squares of
        // the shorter side: a 64 by 16 strip has 16 by 16 cells, so 4 frames. With one side given,
        // the other copies it.
        if (cx == 0 && cy == 0)
            cx = cy = std::min(own.cx, own.cy);
        else if (cx == 0)
            cx = cy;
        else if (cy == 0)
            cy = cx;
        const int pw = std::clamp(scaled(cx, im.width, im.widthPercent), 0, maxW);
        const int ph = std::clamp(scaled(cy, im.height, im.heightPercent), 0, maxH);
        const int columns = cx > 0 ? own.cx / cx : 0, rows = cy > 0 ? own.cy / cy : 0;
        const int frames = columns * rows;
        int index = im.index;
        // Measuring adds an entry before the index is checked, and drawing raises the counter at
        // the same place, so entry and tag stay matched. The frame drawn is then the one
        // StepAnimation has reached.
        if (im.speed != 0) {
            if (m_mode == 1) {
                m_animations.push_back(CPPHtmlAnimation{index, frames, 0, im.speed});
            } else if (size_t(++m_animCounter) < m_animations.size()) {
                index = m_animations[size_t(m_animCounter)].frame;
            }
        }
        if (index >= 0 && index < frames) {
            int aw, ah;
            advance(pw, ph, aw, ah);
            Place(aw, ah, pw, ph, ah, [&](int x, int y) {
                m_drawManager.PaintStripImage(m_dc, x, y, pw, ph, bitmap, index, cx, cy, im.mask,
                                              im.maskColour, style, shadow, m_shadowDx, m_shadowDy,
                                              m_shadowBlurCx, m_shadowBlurCy, colour);
            });
        }
    }
    // Both branches above end here, so a loaded bitmap is freed in either pass, while one given by
    // handle is left alone.
    if (loaded)
        DeleteObject(bitmap);
}

// Places a resource string at the pen as plain text: tags inside it are not read and it is not
// wrapped. idres is used before iddll.
void CPPHtmlPainter::DrawStringTag(const std::string& params) {
    int idres = 0, iddll = 0;
    size_t p = 0;
    Attribute a;
    while (ReadAttribute(params, p, a)) {
        if (a.name == "idres")
            idres = ParseLength(a.value, 0);
        else if (a.name == "iddll")
            iddll = ParseLength(a.value, 0);
    }
    std::string text;
    if (idres != 0) {
        text = LoadStringResource(UINT(idres));
    } else if (iddll != 0) {
        text = LoadStringFromLibrary(UINT(iddll), nullptr); // the resource module: markup names no file
    }
    if (text.empty())
        return;
    const SIZE size = Extent(m_dc, text);
    if (m_mode == 1)
        m_line.align = m_style.hAlign;
    const int y = TextTop(m_penY, size.cy);
    if (m_mode == 0) {
        AddLink(m_penX, y, m_penX + size.cx, y + size.cy);
        TextOut(m_dc, m_penX, y, text.data(), int(text.size()));
    }
    m_penX += size.cx;
}

// Records a rectangle for whatever is being drawn inside a link. A link spread over several lines
// or pieces has several entries with the same number.
void CPPHtmlPainter::AddLink(int left, int top, int right, int bottom) {
    if (m_mode == 0 && m_style.linkKind != 0)
        m_links.push_back(
            CPPHtmlLink{RECT{left, top, right, bottom}, m_style.linkKind, m_linkCounter, m_style.linkTarget});
}

// Returns an index into m_links, not a link number, or -1. All four edges count as inside, and
// where rectangles touch the earlier entry wins.
int CPPHtmlPainter::FindLink(const POINT& p) const {
    for (size_t i = 0; i < m_links.size(); ++i) {
        const RECT& r = m_links[i].rect;
        if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
            return int(i);
    }
    return -1;
}

void CPPHtmlPainter::NotifyHotLink() {
    if (m_hotWnd != nullptr && m_hotMsg != 0)
        SendMessage(m_hotWnd, m_hotMsg, WPARAM(m_hotLink), m_hotParam);
}

// Follows the pointer and sends a notice just when the hot link number changes, so moving between
// pieces of one link stays quiet. TRUE means the cursor was set here.
BOOL CPPHtmlPainter::OnSetCursor(const POINT* client) {
    const int i = FindLink(*client);
    if (i >= 0) {
        const CPPHtmlLink& link = m_links[size_t(i)];
        if (link.number != m_hotLink) {
            m_hotLink = link.number;
            NotifyHotLink();
        }
        if (!link.target.empty() && m_linkCursor != nullptr) {
            SetCursor(m_linkCursor);
            return TRUE;
        }
    } else if (m_hotLink != -2) {
        // -2 stands for no hot link. It differs from the link numbers, which start at 0, and from
        // the counter's starting value of -1.
        m_hotLink = -2;
        NotifyHotLink();
    }
    return FALSE;
}

void CPPHtmlPainter::OnClick(const POINT* client) {
    const int i = FindLink(*client);
    if (i < 0)
        return;
    // Works on a copy, because the receiver of the message may cause a new measure, which empties
    // m_links while the target is still in use.
    const CPPHtmlLink link = m_links[size_t(i)];
    if (link.target.empty())
        return;
    if (link.kind == 1) {
        OpenLink(link.target);
    } else if (link.kind == 2 && m_linkWnd != nullptr && m_linkMsg != 0) {
        // The target is passed as a pointer into the local copy, so the receiver must copy the
        // text if it needs it after the message returns.
        SendMessage(m_linkWnd, m_linkMsg, reinterpret_cast<WPARAM>(link.target.c_str()), m_linkParam);
    }
}

// Accepts three schemes in either case. Blanks and control characters anywhere in the target
// refuse it, as does a scheme with nothing after it.
bool CPPHtmlPainter::IsOpenableLink(const std::string& target) {
    std::string lower = target;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool scheme =
        lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
    const bool clean = std::none_of(target.begin(), target.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    });
    return scheme && clean && lower != "http://" && lower != "https://" && lower != "mailto:";
}

BOOL CPPHtmlPainter::ShellOpen(const std::string& target) {
    // ShellExecute reports success with a value above 32; smaller values are error codes.
    return reinterpret_cast<intptr_t>(
               ShellExecute(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOW)) > 32;
}

BOOL CPPHtmlPainter::OpenLink(const std::string& target) {
    SetLinkCursor(nullptr);
    if (!IsOpenableLink(target)) {
        OutputDebugString(
            "QV-TRACE CPPHtmlPainter refused to open a link that is not http, https or mailto\n");
        return FALSE;
    }
    return ShellOpen(target);
}

// Advances the animations by one tick and returns TRUE if a frame changed. With a speed of 3, the
// frame moves on at every third call.
BOOL CPPHtmlPainter::StepAnimation() {
    BOOL changed = FALSE;
    for (CPPHtmlAnimation& a : m_animations) {
        // An animation without frames is skipped, which also keeps the remainder below from
        // dividing by zero.
        if (a.frames <= 0)
            continue;
        if (++a.tick >= a.speed) {
            a.tick = 0;
            // Wraps to the first frame after the last: with 4 frames, 3 is followed by 0.
            a.frame = (a.frame + 1) % a.frames;
            changed = TRUE;
        }
    }
    return changed;
}
