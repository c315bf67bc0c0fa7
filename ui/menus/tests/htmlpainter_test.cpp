// The markup painter: its tag, entity, length and colour tables, the layout sizes of small texts and
// tables, the bounds that hostile markup meets, and links.
#include "ui/menus/htmlpainter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A memory DC with a bitmap, the painter drawing on it.
struct Surface {
    HDC dc;
    HBITMAP bitmap;
    // The bitmap the DC held at first, put back before ours is deleted.
    HGDIOBJ old;
    explicit Surface(int cx = 400, int cy = 300) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // The bitmap is made from the screen DC because a new memory DC holds a monochrome one,
        // and a bitmap compatible with that would lose the colours.
        bitmap = CreateCompatibleBitmap(screen, cx, cy);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, cx, cy};
        // The white ground lets the justify test count every pixel that is not white as ink.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface() {
        // GDI does not delete a bitmap while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Text extent in the body font (10 pt Verdana, as the default style sheet lower-cases it).
    SIZE Extent(const std::string& text, int weight = 400) const {
        LOGFONT lf{};
        // A positive height asks for a cell height, not a character height: at 96 dpi it is 10 *
        // 96 / 72 = 13 pixels.
        lf.lfHeight = 10 * GetDeviceCaps(dc, LOGPIXELSY) / 72;
        lf.lfWeight = weight;
        lf.lfCharSet = DEFAULT_CHARSET;
        strcpy(lf.lfFaceName, "verdana");
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ previous = SelectObject(dc, font);
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        if (text.empty())
            size.cy = tm.tmHeight;
        SelectObject(dc, previous);
        DeleteObject(font);
        return size;
    }
};

// Replaces the step that would open a link, so clicks start no program and the test can see which
// targets got that far.
class RecordingPainter : public CPPHtmlPainter {
public:
    std::vector<std::string> opened;

protected:
    BOOL ShellOpen(const std::string& target) override {
        opened.push_back(target);
        // Reports success, as if the target had been opened.
        return TRUE;
    }
};

} // namespace

TEST(HtmlPainterTables, TagLookup) {
    CPPHtmlPainter p;
    // Lookup is case-sensitive, so "B" is unknown. A closing tag gives the same id and style as
    // its opening form, with only the flag set. Names without an id here, such as "table" and "p",
    // give 0 and an empty style.
    const struct {
        const char* name;
        int id;
        const char* style;
        BOOL closing;
    } cases[] = {
        {"b", CPPHtmlPainter::TAG_BOLD, "bold", FALSE},
        {"/b", CPPHtmlPainter::TAG_BOLD, "bold", TRUE},
        {"B", 0, "", FALSE},
        {"em", CPPHtmlPainter::TAG_ITALIC, "italic", FALSE},
        {"strike", CPPHtmlPainter::TAG_STRIKEOUT, "strikeout", FALSE},
        {"font", CPPHtmlPainter::TAG_FONT, "font", FALSE},
        {"hr", CPPHtmlPainter::TAG_HLINE, "", FALSE},
        {"br", CPPHtmlPainter::TAG_NEWLINE, "", FALSE},
        {"t", CPPHtmlPainter::TAG_TABULATION, "", FALSE},
        {"justify", CPPHtmlPainter::TAG_JUSTIFY, "justify", FALSE},
        {"middle", CPPHtmlPainter::TAG_VCENTER, "vcenter", FALSE},
        {"/bottom", CPPHtmlPainter::TAG_BOTTOM, "vcenter", TRUE},
        {"ilst", CPPHtmlPainter::TAG_IMAGELIST, "", FALSE},
        {"h3", CPPHtmlPainter::TAG_NEWSTYLE, "h3", FALSE},
        {"sup", CPPHtmlPainter::TAG_NEWSTYLE, "sup", FALSE},
        {"span", CPPHtmlPainter::TAG_SPAN, "span", FALSE},
        {"a", CPPHtmlPainter::TAG_HYPERLINK, "link", FALSE},
        {"table", 0, "", FALSE},
        {"p", 0, "", FALSE},
    };
    for (const auto& c : cases) {
        // Both outputs start with values that no case expects, so a lookup that leaves one
        // unwritten fails, also for unknown tags.
        std::string style = "x";
        BOOL closing = 2;
        EXPECT_EQ(p.GetTagId(c.name, &style, &closing), c.id) << c.name;
        EXPECT_EQ(style, c.style) << c.name;
        EXPECT_EQ(closing, c.closing) << c.name;
    }
}

TEST(HtmlPainterTables, EntitiesAndTextPreparation) {
    CPPHtmlPainter p;
    // A decoded "<" comes out doubled, which is the escaped form, so an entity cannot open a tag.
    // "&amp;lt;" ends as "<<" too, because the "&lt;" that its first step yields is decoded in
    // turn. Unknown names and a lone "&" stay as they are, and a CR LF pair makes one break.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a &lt; b", "a << b"},
        {"&amp;lt;", "<<"},
        {"x&gt;y", "x>y"},
        {"&nbsp;&quot;", " \""},
        {"&unknown; &", "&unknown; &"},
        {"one\r\ntwo\tthree", "one<br>two<t>three"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.PrepareText(c.in), c.out) << c.in;
    p.SetBreakOnNewLine(FALSE);
    // With breaks off, line ends and tabs vanish without leaving a blank, so the words run
    // together.
    EXPECT_EQ(p.PrepareText("one\r\ntwo\tthree"), "onetwothree");
    // Symbols stay whole characters of the program's code page.
    EXPECT_EQ(p.PrepareText("&bull;"), "\xa1\xa4");
    // Only "<" needs doubling; ">" passes through unchanged.
    EXPECT_EQ(CPPHtmlPainter::EscapeText("<b>cam<1>"), "<<b>cam<<1>");
}

TEST(HtmlPainterTables, LengthsAndColours) {
    CPPHtmlPainter p;
    // ParseLength is given no DC, so the expected physical units are worked out from the screen's
    // resolution. At 96 dpi 10pt is 13 pixels, 1in is 96 and 2cm is 75, each cut to a whole
    // number.
    const int dpi = [] {
        HDC dc = GetDC(nullptr);
        const int v = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        return v;
    }();
    // An empty value keeps the current length and a percentage is taken of it: 50% of 16 is 8. A
    // bare "3" is 3 pixels, but with the html flag it is a size step that gives 12. The sign is
    // dropped, 0x and a leading 0 select hexadecimal and octal, and huge values stop at 65536.
    const struct {
        const char* value;
        int current;
        BOOL html;
        int expected;
    } lengths[] = {
        {"", 7, FALSE, 7},
        {"3", 16, TRUE, 12},
        {"3", 16, FALSE, 3},
        {"3px", 16, TRUE, 3},
        {"50%", 16, TRUE, 8},
        {"-3px", 16, FALSE, 3},
        {"0x10", 0, FALSE, 16},
        {"010", 0, FALSE, 8},
        {"10pt", 0, FALSE, 10 * dpi / 72},
        {"1in", 0, FALSE, dpi},
        {"2cm", 0, FALSE, int(2.0 * dpi / 2.54)},
        {"99999999999px", 0, FALSE, 1 << 16},
    };
    for (const auto& c : lengths)
        EXPECT_EQ(p.ParseLength(c.value, c.current, c.html), c.expected) << c.value;
    // The fallback 0x123456 shows which values were not understood: three-digit hex, a capitalised
    // name and bad digits. The "#" form puts red first, while "0x0000FF" is taken as a COLORREF as
    // it stands, whose low byte is red.
    const struct {
        const char* value;
        COLORREF expected;
    } colours[] = {
        {"", 0x123456},
        {"#ff9900", RGB(0xFF, 0x99, 0x00)},
        {"#f90", 0x123456},
        {"red", RGB(255, 0, 0)},
        {"Red", 0x123456},
        {"lightgrey", RGB(0xD3, 0xD3, 0xD3)},
        {"gray", RGB(0x80, 0x80, 0x80)},
        {"0x0000FF", 0xFF},
        {"buttonface", GetSysColor(COLOR_BTNFACE)},
        {"#gg0000", 0x123456},
    };
    for (const auto& c : colours)
        EXPECT_EQ(p.ParseColor(c.value, 0x123456), c.expected) << c.value;
}

TEST(HtmlPainterTables, PropertiesAndStyleSheet) {
    CPPHtmlPainter p;
    CPPHtmlStyle st;
    p.ApplyProperties(
        "color: Red; font-weight:bold; text-decoration: underline overline; border-style:dashed", st);
    // Unlike ParseColor called directly, the property list accepts "Red" with its capital.
    EXPECT_EQ(st.text, RGB(255, 0, 0));
    EXPECT_EQ(st.fontWeight, 700);
    EXPECT_TRUE(st.underline && st.overline);
    EXPECT_EQ(st.borderStyle, 2);
    // A border style given without a width still gets a width of 1.
    EXPECT_EQ(st.borderWidth, 1);
    // The same style object is used again, so this call changes only what it names and
    // understands.
    p.ApplyProperties("color:blue ;border-width:0; background-color:#102030", st);
    EXPECT_EQ(st.text, RGB(255, 0, 0)); // the value holds the blank
    // A border width of 0 also clears the style that the first call had set to 2.
    EXPECT_EQ(st.borderStyle, 0);
    EXPECT_EQ(st.backgroundMode, OPAQUE);
    EXPECT_EQ(st.background, RGB(0x10, 0x20, 0x30));
    ASSERT_NE(p.GetStyleClass("H2"), nullptr);
    EXPECT_EQ(*p.GetStyleClass("a:hover"), "text-decoration:underline; color:blue");
    // A new sheet replaces the old one as a whole, so "body" is gone. A class with empty braces
    // gets no entry, and the tail without braces does not spoil the entry for x.
    p.SetStyleSheet("x {color:red} y {} z color:blue");
    EXPECT_NE(p.GetStyleClass("x"), nullptr);
    EXPECT_EQ(p.GetStyleClass("y"), nullptr);
    EXPECT_EQ(p.GetStyleClass("body"), nullptr);
}

TEST(HtmlPainterLayout, SmallTextSizes) {
    Surface s;
    CPPHtmlPainter p;
    SIZE size;
    p.Measure(s.dc, "", &size);
    // Empty text is the only input here that measures zero. Markup without visible text still
    // gives 1 x 1, the same extra pixel that the other sizes below add to their text extent.
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    p.Measure(s.dc, "<b></b>", &size);
    EXPECT_EQ(size.cx, 1);
    EXPECT_EQ(size.cy, 1);
    const SIZE w = s.Extent("W");
    p.Measure(s.dc, "W", &size);
    EXPECT_EQ(size.cx, w.cx + 1);
    EXPECT_EQ(size.cy, w.cy + 1);

    // "<br=3>" moves three line heights down but records one line.
    p.Measure(s.dc, "W<br>W", &size);
    // The count is saved now because the next Measure replaces the line records.
    const size_t twoLines = p.Lines().size();
    p.Measure(s.dc, "W<br=3>W", &size);
    // Three heights for the break and one for the last line: with a line height of 16 this is 4 *
    // 16 + 1 = 65.
    EXPECT_EQ(size.cy, 4 * w.cy + 1);
    EXPECT_EQ(p.Lines().size(), twoLines);
    // Without the equals sign the number is not read, so this is a single break.
    p.Measure(s.dc, "W<br 3>W", &size);
    EXPECT_EQ(size.cy, 2 * w.cy + 1);

    // Tabs: to the next multiple of the step, then whole steps.
    p.Measure(s.dc, "<t>", &size);
    // The default tab step is 32 pixels.
    EXPECT_EQ(size.cx, 32 + 1);
    p.SetTabSize(40);
    p.Measure(s.dc, "<t=2>", &size);
    // From position 0 two steps of 40 end at 80, plus the extra pixel.
    EXPECT_EQ(size.cx, 80 + 1);

    // Bold opened inside bold: 400, 800, 900; the line grows with the bold text.
    p.Measure(s.dc, "<b><b>W</b></b>", &size);
    EXPECT_EQ(size.cx, s.Extent("W", 900).cx + 1);
}

TEST(HtmlPainterLayout, OneCellTableAndSpans) {
    Surface s;
    CPPHtmlPainter p;
    SIZE size;
    const SIZE w = s.Extent("W");
    p.Measure(s.dc, "<table><tr><td>W</td></tr></table>", &size);
    ASSERT_EQ(p.Tables().size(), 1u);
    // The 4 pixels are the default padding, 2 on each side of the text.
    EXPECT_EQ(p.Tables()[0].widths[0], w.cx + 4);
    EXPECT_EQ(size.cx, w.cx + 4 + 1);
    EXPECT_EQ(size.cy, w.cy + 4 + 1);

    // A cell spanning two empty columns and needing 101 pixels: 50 and 51; two rows: 51 and 50.
    p.Measure(s.dc,
              "<table><tr><td colspan=2 width=97></td></tr><tr><td></td><td></td></tr></table>"
              "<table><tr><td rowspan=2 height=97></td><td></td></tr><tr><td></td></tr></table>",
              &size);
    ASSERT_EQ(p.Tables().size(), 2u);
    const CPPHtmlTable& cols = p.Tables()[0];
    // The requested 97 plus 4 pixels of padding make 101. The odd pixel goes to the last column,
    // but for rows, checked below, it goes to the first.
    EXPECT_EQ(cols.widths[0] + cols.widths[1], 101);
    EXPECT_EQ(cols.widths[1] - cols.widths[0], 1);
    const CPPHtmlTable& rows = p.Tables()[1];
    EXPECT_EQ(rows.heights[0] + rows.heights[1], 101);
    EXPECT_EQ(rows.heights[0] - rows.heights[1], 1);

    // A double border counts 6 pixels each way; the cell inherits a 1-pixel border.
    p.Measure(s.dc, "<table borderstyle=double border=1><tr><td width=10></td></tr></table>", &size);
    // The sum is 6 for the table border, 10 for the cell, 2 pixels of padding and 1 of border on
    // each side, and the extra pixel: 6 + 10 + 6 + 1 = 23.
    EXPECT_EQ(size.cx, 6 + 10 + 2 * (2 + 1) + 1);
}

TEST(HtmlPainterLayout, HostileMarkupIsBounded) {
    Surface s;
    CPPHtmlPainter p;
    SIZE size;
    // The texts cover unclosed and stray tags, spans far larger than their table, ten nested
    // tables, and repeat counts, sizes and speeds near or past the integer limits.
    const char* cases[] = {
        "<table><tr><td>open table",
        "<table><tr><tr><tr><td>x</td></table>",
        "<table><tr><td colspan=999>a</td><td "
        "rowspan=999>b</td><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td>"
        "<td>g</td></tr></table>",
        "<table><tr><td><table><tr><td><table><tr><td><table><tr><td><table><tr><td><table><tr><td><table><"
        "tr>"
        "<td><table><tr><td><table><tr><td><table><tr><td>deep</td></tr></table></td></tr></table></td></tr>"
        "</table></td></tr></table></td></tr></table></td></tr></table></td></tr></table></td></tr></table>"
        "</td></tr></table></td></tr></table>",
        "<br=2147483647>x<t=2147483647>y<font size=99999999>z</font><hr size=999999 width=99999999>",
        "<bmp idres=1 width=100000 height=100000><ilst idres=1 cx=0 cy=-5 speed=99999999>",
        "</table></tr></td><td>x",
        "<<table><tr><td>escaped</td></tr></table>",
    };
    for (const char* text : cases) {
        p.Measure(s.dc, text, &size);
        // The bound is 131072, twice the largest length that ParseLength returns.
        EXPECT_LE(size.cx, 1 << 17) << text;
        RECT r{0, 0, size.cx, size.cy};
        // Drawing is run as well as measuring, since both have to get through the damaged markup.
        // Whatever falls outside the 400 x 300 bitmap is clipped by GDI.
        p.Draw(s.dc, &r);
    }
    // Every nested table within the depth bound has its record.
    p.Measure(s.dc, cases[3], &size);
    // Index 3 is the text with ten nested tables; a case inserted before it would shift this
    // index.
    EXPECT_EQ(p.Tables().size(), size_t(CPPHtmlPainter::kMaxTableDepth));
}

TEST(HtmlPainterLayout, DrawNarrowerThanMeasuredStopsAtTheLastLine) {
    Surface s;
    CPPHtmlPainter p;
    p.SetMaxWidth(200);
    SIZE size;
    p.Measure(s.dc, "one two three four five six seven eight nine ten", &size);
    const size_t lines = p.Lines().size();
    // Measured for at most 200 pixels but drawn into 30, the text would wrap into more lines than
    // were recorded. Draw must neither run past the records nor add to them.
    RECT narrow{0, 0, 30, 300};
    p.Draw(s.dc, &narrow);
    EXPECT_EQ(p.Lines().size(), lines);
}

TEST(HtmlPainterLayout, JustifiedLinesReachTheRightEdgeExceptTheLast) {
    const std::string text = "one two three four five six seven eight nine ten eleven twelve thirteen";
    // Draws the markup at a width of 200 and stores, for each line with ink, the largest x of a
    // pixel that is not white.
    auto rightmostInk = [&](const std::string& markup, std::vector<int>* ends) {
        // A new surface for each run keeps ink from the other text out of the scan.
        Surface s;
        CPPHtmlPainter p;
        p.SetMaxWidth(200);
        SIZE size;
        p.Measure(s.dc, markup.c_str(), &size);
        RECT area{0, 0, 200, 300};
        p.Draw(s.dc, &area);
        // A line's position is found by adding up the heights of the lines before it.
        int top = 0;
        for (const CPPHtmlLine& line : p.Lines()) {
            // Stays at -1 for a line without ink.
            int right = -1;
            for (int y = top; y < top + line.height; ++y)
                for (int x = 0; x < 200; ++x)
                    if (GetPixel(s.dc, x, y) != RGB(255, 255, 255))
                        right = std::max(right, x);
            if (right >= 0) // lines with text only
                ends->push_back(right);
            // Blank lines are left out of the result, but their height still counts, or the lines
            // after them would be scanned at the wrong place.
            top += line.height;
        }
    };
    std::vector<int> plain, justified;
    rightmostInk(text, &plain);
    rightmostInk("<justify>" + text + "</justify>", &justified);
    // At least three lines leave two or more wrapped ones for the loop below, which skips the
    // last.
    ASSERT_GE(justified.size(), 3u);
    // Justifying may widen the gaps but not move a word to another line; only then can the two
    // lists be compared index by index.
    ASSERT_EQ(plain.size(), justified.size());
    for (size_t i = 0; i + 1 < justified.size(); ++i) {
        // The limit is 190 and not 199, because a glyph's ink may end a little before its advance
        // width.
        EXPECT_GE(justified[i], 190) << "line " << i; // wrapped: spread to the edge
        EXPECT_GE(justified[i], plain[i]);
    }
    EXPECT_EQ(justified.back(), plain.back()); // the last line keeps its natural spacing
}

TEST(HtmlPainterResources, StringsFromALibraryFileOrTheResourceModule) {
    CPPHtmlPainter p;
    EXPECT_EQ(p.LoadStringFromLibrary(3301, nullptr), ""); // no resource module yet
    // A library that cannot be loaded gives an empty string, the same result as having no module.
    EXPECT_EQ(p.LoadStringFromLibrary(3301, "no-such-library.so"), "");
    const std::string english = p.LoadStringFromLibrary(3301, ENGLISH_LIBRARY); // loaded for the call
    EXPECT_EQ(english, "Console");
    // A null name is refused, and the painter still has no module when the next call loads one.
    EXPECT_FALSE(p.LoadResourceLibrary(nullptr));
    ASSERT_TRUE(p.LoadResourceLibrary(ENGLISH_LIBRARY));
    EXPECT_EQ(p.LoadStringFromLibrary(3301, nullptr), english);
    Surface s;
    SIZE size;
    p.Measure(s.dc, "<string iddll=3301>", &size); // markup takes the module's string
    // Taking off the extra pixel leaves the plain text width, so the tag was replaced by the
    // string and nothing else.
    EXPECT_EQ(size.cx - 1, s.Extent(english).cx);
    p.SetResourceModule(nullptr); // the owned library is freed
    EXPECT_EQ(p.LoadStringFromLibrary(3301, nullptr), "");
    const LOGFONT* status = CPPHtmlPainter::GetSystemStatusFont();
    ASSERT_NE(status, nullptr);
    // In a LOGFONT a negative height means character height, not cell height.
    EXPECT_LT(status->lfHeight, 0);
    EXPECT_STRNE(status->lfFaceName, "");
}

TEST(HtmlPainterLayout, EscapedDataShowsAsText) {
    Surface s;
    CPPHtmlPainter p;
    SIZE escaped, plain;
    p.Measure(s.dc, CPPHtmlPainter::EscapeText("<b>cam</b>").c_str(), &escaped);
    // All ten characters of the escaped text are drawn, so the width is that of the literal string
    // plus the extra pixel.
    EXPECT_EQ(escaped.cx, s.Extent("<b>cam</b>").cx + 1);
    p.Measure(s.dc, "<b>cam</b>", &plain);
    // Unescaped, the tags take no room and only the bold word "cam" is left, which is narrower.
    EXPECT_LT(plain.cx, escaped.cx);
}

TEST(HtmlPainterLinks, OpensOnlyWebAndMailAddresses) {
    const struct {
        const char* target;
        bool opened;
    } cases[] = {
        {"http://example.invalid/x", true},
        {"HTTPS://example.invalid", true},
        {"mailto:ops@example.invalid", true},
        {"file:///etc/passwd", false},
        {"calc.exe", false},
        {"http://a b", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"-http://x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPPHtmlPainter::IsOpenableLink(c.target), c.opened) << c.target;

    Surface s;
    RecordingPainter p;
    SIZE size;
    p.Measure(s.dc, "<a href=\"http://example.invalid/\">web</a> <a href=\"cmd /c del\">bad</a>", &size);
    RECT r{0, 0, size.cx, size.cy};
    p.Draw(s.dc, &r);
    // Both anchors get a record, the refused one too; the decision whether to open is made on the
    // click.
    ASSERT_EQ(p.Links().size(), 2u);
    for (const CPPHtmlLink& link : p.Links()) {
        // Clicking the middle of each recorded rectangle hits its link whatever the font's size.
        POINT at{(link.rect.left + link.rect.right) / 2, (link.rect.top + link.rect.bottom) / 2};
        p.OnClick(&at);
    }
    // Both links were clicked, but only the web address reached ShellOpen.
    EXPECT_EQ(p.opened, std::vector<std::string>{"http://example.invalid/"});
}

TEST(HtmlPainterLinks, HoverNotifiesAndMessageLinksSend) {
    Surface s;
    CPPHtmlPainter p;
    // Static, because the window procedure below has to be a plain function pointer, and a lambda
    // that captures locals does not convert to one.
    static std::vector<std::pair<UINT, WPARAM>> seen;
    static std::string clicked;
    // Static data outlives the test body, so a repeated run would otherwise start with the old
    // notices.
    seen.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 101)
            seen.push_back({m, w});
        if (m == WM_USER + 7)
            clicked = reinterpret_cast<const char*>(w);
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "PainterLinkSink";
    RegisterClass(&wc);
    HWND sink =
        CreateWindow("PainterLinkSink", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Hover notices and clicks use different message numbers, so the window procedure can tell
    // them apart.
    p.SetHotLinkNotify(sink, WM_USER + 101, 0);
    p.SetLinkMessage(sink, WM_USER + 7, 0);
    SIZE size;
    p.Measure(s.dc, "plain <a msg=\"camera 3\">link</a>", &size);
    RECT r{0, 0, size.cx, size.cy};
    p.Draw(s.dc, &r);
    ASSERT_EQ(p.Links().size(), 1u);
    const RECT lr = p.Links()[0].rect;
    // The point 0,0 lies on the word "plain", outside the link.
    POINT over{lr.left + 1, lr.top + 1}, away{0, 0};
    p.OnSetCursor(&over);
    // Staying on the same link must not notify again: three calls give two notices, one on
    // entering and one on leaving.
    p.OnSetCursor(&over);
    p.OnSetCursor(&away);
    ASSERT_EQ(seen.size(), 2u);
    // On entering, wParam is the link's index, 0 for the first; on leaving it is -2. No messages
    // are pumped here, so the notices must be sent directly and not posted.
    EXPECT_EQ(seen[0].second, 0u);
    EXPECT_EQ(WPARAM(-2), seen[1].second);
    p.OnClick(&over);
    EXPECT_EQ(clicked, "camera 3");
    DestroyWindow(sink);
}
