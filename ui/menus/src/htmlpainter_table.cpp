// The painter's tables: scans, attributes, the two-pass layout and the cell backgrounds and borders.
#include "ui/menus/htmlpainter.h"

#include <cstdlib>

namespace {

// Upper bounds of the grid. They cap the counted rows and columns as well as single rowspans and
// colspans, so one table holds at most 256 * 256 = 65536 cells whatever the text asks for.
constexpr int kMaxRows = 256;
constexpr int kMaxCols = 256;

// The parameter text of the tag that starts at pos, and the position after its ">".
std::string TagParams(const std::string& text, size_t pos, size_t* after) {
    const size_t close = text.find('>', pos);
    // A tag without ">" runs to the end of the text, and the position after it is then
    // text.size().
    const size_t end = close == std::string::npos ? text.size() : close;
    *after = close == std::string::npos ? text.size() : close + 1;
    std::string tag = text.substr(pos + 1, end - pos - 1);
    // Cuts off the tag name: "<td  width=5>" gives "width=5". A tag with neither a space nor "="
    // after its name has no parameters.
    const size_t cut = tag.find_first_of(" =");
    if (cut == std::string::npos)
        return {};
    size_t p = cut;
    while (p < tag.size() && tag[p] == ' ')
        ++p;
    return tag.substr(p);
}

} // namespace

// Sizes the grid before any cell is measured: rows are the "tr" tags found, columns the largest
// sum of colspans in one row. DrawHtmlTable allocates its cells from these counts and then walks
// the rows with the same scan, so the two loops must stay in step. A table without rows gives 0
// and 0.
void CPPHtmlPainter::CountTableCells(const std::string& text, int* rows, int* cols) {
    *rows = *cols = 0;
    size_t pos = 1; // past the table's own "<"
    for (size_t tr; *rows < kMaxRows && (tr = FindTag(text, "tr", pos)) < text.size();) {
        const size_t end = FindRowEnd(text, tr);
        const std::string row = text.substr(tr, end - tr);
        int sum = 0;
        for (size_t p = 0, td; (td = FindTag(row, "td", p)) < row.size();) {
            size_t after;
            // Parsing writes into the style it is given, so the count works on a copy and leaves
            // m_style alone; just the colspan is kept.
            CPPHtmlStyle scratch = m_style;
            sum += ParseTableAttributes(TagParams(row, td, &after), scratch, FALSE).first;
            // Resuming behind the cell's end keeps the tags inside the cell out of this row's sum.
            p = FindCellEnd(row, td) + 1;
        }
        *cols = std::min(std::max(*cols, sum), kMaxCols);
        ++*rows;
        pos = end + 1;
    }
}

// Applies the attributes to st in the order they appear and returns {colspan, rowspan}, both 1
// when absent. What a tag doesn't mention keeps the value already in st, which is how settings
// pass from table to row to cell. Lengths are clamped so that later sums of sizes stay small.
std::pair<int, int> CPPHtmlPainter::ParseTableAttributes(const std::string& params, CPPHtmlStyle& st,
                                                         BOOL isTable) {
    int colSpan = 1, rowSpan = 1;
    size_t p = 0;
    Attribute a;
    bool any = false;
    const int maxW = CPPDrawManager::MaxWidth(), maxH = CPPDrawManager::MaxHeight();
    while (ReadAttribute(params, p, a)) {
        any = true;
        const std::string& v = a.value;
        // Cell padding is kept in st.margin and cell spacing in st.padding. Both are read on the
        // table tag alone; DrawTableRow and DrawTableCell pick them up again from the style.
        if (isTable && a.name == "cellpadding") {
            st.margin = std::clamp(ParseLength(v, st.margin), 0, maxW);
        } else if (isTable && a.name == "cellspacing") {
            st.padding = std::clamp(ParseLength(v, st.padding), 0, maxW);
        } else if (isTable && a.name == "background") {
            st.backgroundImage = v;
        } else if (a.name == "rowspan") {
            rowSpan = std::clamp(ParseLength(v, 1), 1, kMaxRows);
        } else if (a.name == "colspan") {
            colSpan = std::clamp(ParseLength(v, 1), 1, kMaxCols);
        } else if (a.name == "border") {
            st.borderWidth = std::clamp(ParseLength(v, st.borderWidth), 0, CPPDrawManager::kMaxBlur);
            // Width and style move together: width 0 clears the style, and a width without a style
            // gets style 1, since the check after the loop would otherwise reset the width to 0.
            if (st.borderWidth == 0)
                st.borderStyle = 0;
            else if (st.borderStyle == 0)
                st.borderStyle = 1;
        } else if (a.name == "borderstyle") {
            ApplyProperties("border-style:" + v, st);
        } else if (a.name == "bordercolor") {
            st.borderLight = st.borderDark = Shown(ParseColor(v, st.borderLight));
        } else if (a.name == "bordercolorlight") {
            st.borderLight = Shown(ParseColor(v, st.borderLight));
        } else if (a.name == "bordercolordark") {
            st.borderDark = Shown(ParseColor(v, st.borderDark));
        } else if (a.name == "bgcolor") {
            if (m_colorsOn) {
                st.background = ParseColor(v, st.background);
                // Callers fill a background just for effects of 0 and up, so a colour alone has to
                // lift -1 (transparent) to 0 (solid). An effect chosen earlier in the tag is kept,
                // unless it was transparent.
                if (st.backgroundEffect == -1)
                    st.backgroundEffect = 0;
            }
        } else if (a.name == "bgmidcolor") {
            if (m_colorsOn)
                st.backgroundMid = ParseColor(v, st.backgroundMid);
        } else if (a.name == "bgendcolor") {
            if (m_colorsOn)
                st.backgroundEnd = ParseColor(v, st.backgroundEnd);
        } else if (a.name == "bgeffect") {
            if (m_colorsOn) {
                static const char* const kEffects[] = {"transparent", "solid",      "hgradient",
                                                       "vgradient",   "hcgradient", "vcgradient",
                                                       "3hgradient",  "3vgradient"};
                // -2 means that no name matched, as -1 is already a valid effect. Names map to
                // their index minus one: "transparent" is -1, "hgradient" 1, "3vgradient" 6. Other
                // values are read as a number and clamped to that range.
                int effect = -2;
                for (int i = 0; i < 8; ++i)
                    if (v == kEffects[i])
                        effect = i - 1;
                st.backgroundEffect =
                    effect != -2 ? effect : std::clamp(ParseLength(v, st.backgroundEffect), -1, 6);
            }
        } else if (a.name == "align") {
            if (v == "left")
                st.hAlign = 0;
            else if (v == "center")
                st.hAlign = 1;
            else if (v == "right")
                st.hAlign = 2;
        } else if (a.name == "valign") {
            ApplyProperties("vertical-align:" + v, st);
        } else if (a.name == "width") {
            st.width = std::clamp(ParseLength(v, st.width), 0, maxW);
        } else if (a.name == "height") {
            st.height = std::clamp(ParseLength(v, st.height), 0, maxH);
        }
    }
    // Brings the border into a consistent state: if style or width is 0, both become 0. Widths
    // above 1 survive just for style 1 on a table, so border=3 stays 3 on a table tag but becomes
    // 1 on a cell. A tag without attributes leaves the border as it was.
    if (any) {
        if (st.borderStyle == 0 || st.borderWidth == 0) {
            st.borderStyle = 0;
            st.borderWidth = 0;
        } else if (st.borderStyle != 1 || !isTable) {
            st.borderWidth = 1;
        }
    }
    return {colSpan, rowSpan};
}

// Tiles a bitmap resource over the given area. Anything that can't be resolved to a bitmap draws
// nothing.
void CPPHtmlPainter::DrawBackgroundImage(HDC dc, int x, int y, int cx, int cy, const std::string& image) {
    if (!m_colorsOn || image.size() <= 5)
        return;
    // "idres:N" or "iddll:N"; image files are not read.
    const size_t colon = image.find(':');
    if (colon == std::string::npos)
        return;
    std::string name = image.substr(0, colon);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    // With nothing but spaces after the colon, the start falls back to image.size(), which gives
    // an empty string; substr would throw on npos. For "idres: 12" the number is read from index
    // 7.
    const int id = ParseLength(image.substr(image.find_first_not_of(' ', colon + 1) == std::string::npos
                                                ? image.size()
                                                : image.find_first_not_of(' ', colon + 1)),
                               0);
    HINSTANCE module = name == "idres"   ? AfxGetResourceHandle()
                       : name == "iddll" ? m_resourceModule
                                         : nullptr;
    // An unknown prefix also arrives here with a null module. It must not reach LoadImage, which
    // takes a null instance as a request for a predefined system bitmap.
    if (id <= 0 || (name != "idres" && module == nullptr))
        return;
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImage(module, MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, 0));
    if (bitmap == nullptr)
        return;
    SIZE size;
    m_drawManager.MeasureBitmap(bitmap, &size);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    m_drawManager.TileBlit(dc, x, y, cx, cy, memory, 0, 0, size.cx, size.cy);
    // The bitmap has to leave the memory DC before it is deleted, because GDI doesn't delete a
    // selected one. It was loaded without LR_SHARED, so it is owned here.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// Runs once per pass. Mode 1 appends a table to m_tables and fills in its column widths and row
// heights from the measured cells; mode 0 takes that entry, stretches the columns to the area and
// paints. The passes are matched by m_tableCounter alone, so both must meet the tables in the same
// order, with the counter at -1 before the first.
SIZE CPPHtmlPainter::DrawHtmlTable(const std::string& text, RECT rect, int depth) {
    if (m_mode == 1) {
        CPPHtmlTable t;
        CountTableCells(text, &t.rows, &t.cols);
        t.cells.resize(size_t(t.rows) * size_t(t.cols));
        t.widths.assign(size_t(t.cols), 0);
        t.heights.assign(size_t(t.rows), 0);
        t.fixedCols.assign(size_t(t.cols), FALSE);
        m_tables.push_back(std::move(t));
    }
    const size_t index = size_t(++m_tableCounter);
    // Returns before StoreStyle(FALSE), so the store and restore calls stay paired.
    if (index >= m_tables.size())
        return SIZE{0, 0};
    // A copy, not a reference: a table nested in a cell would append to m_tables while the rows
    // are being laid out, and that can move the elements. The result is put back at the end.
    CPPHtmlTable table = m_tables[index];

    size_t after;
    m_style.name = "table";
    StoreStyle(FALSE);
    ApplyStyleClass("table", m_style);
    ParseTableAttributes(TagParams(text, 0, &after), m_style, TRUE);
    SelectStyleFont();
    const CPPHtmlStyle ts = m_style;
    const int spacing = ts.padding;
    const int border = ts.borderStyle == 6 ? 3 : ts.borderWidth;
    // Outer size for a list of widths or heights: borders, spacing around the cells and one extra
    // pixel between neighbours. Widths 50, 60, 70 with spacing 2 and border 1 give 2 + 2 + 2 + 186
    // = 192. DrawTableRow must place cells with the same gaps.
    auto natural = [&](const std::vector<int>& sizes) {
        long long n = spacing + (long long)(sizes.empty() ? 0 : sizes.size() - 1) + 2LL * border;
        for (int s : sizes)
            n += s + spacing;
        return int(std::min<long long>(n, CPPDrawManager::MaxWidth() * 4LL));
    };

    RECT tr{rect.left, rect.top, rect.left + natural(table.widths), rect.top + natural(table.heights)};
    if (m_mode == 0) {
        const int area = rect.right - rect.left;
        int diff = area - (tr.right - tr.left);
        if (diff > 0) {
            int free = int(std::count(table.fixedCols.begin(), table.fixedCols.end(), FALSE));
            for (int c = 0; c < table.cols && free > 0; ++c) {
                if (table.fixedCols[size_t(c)])
                    continue;
                // Dividing by the columns still left hands out the remainder too: 10 pixels over 3
                // columns become 3, 3 and 4.
                const int share = diff / free--;
                table.widths[size_t(c)] += share;
                diff -= share;
            }
            tr.right = rect.left + natural(table.widths);
            // Space is left over just when no column was free to grow, so alignment matters only
            // for tables whose columns are all fixed.
            if (diff > 0) {
                if (ts.hAlign == 1)
                    OffsetRect(&tr, diff / 2, 0);
                else if (ts.hAlign == 2)
                    OffsetRect(&tr, rect.right - tr.right, 0);
            }
        }
        if (ts.backgroundEffect >= 0)
            m_drawManager.FillBackground(m_dc, ts.backgroundEffect, &tr, ts.background, ts.backgroundMid,
                                         ts.backgroundEnd);
        else if (!ts.backgroundImage.empty())
            DrawBackgroundImage(m_dc, tr.left, tr.top, tr.right - tr.left, tr.bottom - tr.top,
                                ts.backgroundImage);
        if (ts.borderWidth > 0)
            m_drawManager.PaintBorder(m_dc, &tr, Shown(ts.borderLight), Shown(ts.borderDark), ts.borderStyle,
                                      ts.borderWidth);
    }
    RECT inner = tr;
    InflateRect(&inner, -border, -border);

    size_t pos = 1;
    for (int r = 0; r < table.rows && !m_outOfLines; ++r) {
        const size_t start = FindTag(text, "tr", pos);
        if (start >= text.size())
            break;
        const size_t end = FindRowEnd(text, start);
        DrawTableRow(text.substr(start, end - start), inner, table, r, depth);
        pos = end + 1;
    }

    if (m_mode == 1) {
        // Goes from narrow to wide spans, so a spanning cell adds only what its columns still
        // lack. Covered cells carry -1 and never match.
        for (int s = 1; s <= table.cols; ++s) {
            for (int r = 0; r < table.rows; ++r) {
                for (int c = 0; c < table.cols; ++c) {
                    const CPPHtmlCell& cell = table.Cell(r, c);
                    if (cell.colSpan != s)
                        continue;
                    if (s == 1) {
                        table.widths[size_t(c)] = std::max(table.widths[size_t(c)], cell.neededCx);
                        if (cell.fixed)
                            table.fixedCols[size_t(c)] = TRUE;
                        continue;
                    }
                    int sum = 0;
                    for (int k = c; k < c + s; ++k) {
                        sum += table.widths[size_t(k)];
                        if (cell.fixed)
                            table.fixedCols[size_t(k)] = TRUE;
                    }
                    if (sum < cell.neededCx) {
                        // Columns of 40 and 50 under a cell needing 101 lack 11: both get 5 and
                        // the last one the odd pixel, giving 45 and 56.
                        const int extra = cell.neededCx - sum;
                        for (int k = c; k < c + s; ++k)
                            table.widths[size_t(k)] += extra / s;
                        table.widths[size_t(c + s - 1)] += extra % s;
                    }
                }
            }
        }
        // Same scheme for heights, except that the remainder goes to the first row of the span.
        for (int s = 1; s <= table.rows; ++s) {
            for (int r = 0; r < table.rows; ++r) {
                for (int c = 0; c < table.cols; ++c) {
                    const CPPHtmlCell& cell = table.Cell(r, c);
                    if (cell.rowSpan != s)
                        continue;
                    if (s == 1) {
                        table.heights[size_t(r)] = std::max(table.heights[size_t(r)], cell.neededCy);
                        continue;
                    }
                    int sum = 0;
                    for (int k = r; k < r + s; ++k)
                        sum += table.heights[size_t(k)];
                    if (sum < cell.neededCy) {
                        const int extra = cell.neededCy - sum;
                        for (int k = r; k < r + s; ++k)
                            table.heights[size_t(k)] += extra / s;
                        table.heights[size_t(r)] += extra % s;
                    }
                }
            }
        }
    }
    const SIZE size = m_mode == 1 ? SIZE{natural(table.widths), natural(table.heights)}
                                  : SIZE{tr.right - tr.left, tr.bottom - tr.top};
    m_tables[index] = std::move(table);
    m_style.name = "table";
    if (StoreStyle(TRUE))
        SelectStyleFont();
    return size;
}

// Assigns the row's cells to grid columns. When measuring, it also marks the places covered by
// spans; those marks stay in the table, so the drawing pass assigns the same columns.
void CPPHtmlPainter::DrawTableRow(const std::string& text, const RECT& inner, CPPHtmlTable& table, int row,
                                  int depth) {
    size_t after;
    m_style.name = "tr";
    StoreStyle(FALSE);
    ApplyStyleClass("tr", m_style);
    ParseTableAttributes(TagParams(text, 0, &after), m_style, FALSE);
    SelectStyleFont();
    const int spacing = m_style.padding;

    int c = 0;
    size_t pos = after;
    for (size_t td; !m_outOfLines && (td = FindTag(text, "td", pos)) < text.size();) {
        while (c < table.cols && table.Cell(row, c).colSpan == -1)
            ++c;
        if (c >= table.cols)
            break; // a cell past the counted columns has no place in the table
        CPPHtmlCell& cell = table.Cell(row, c);
        const size_t end = FindCellEnd(text, td);
        RECT rect{0, 0, 0, 0};
        if (m_mode == 0) {
            const int cs = std::clamp(cell.colSpan, 1, table.cols - c);
            const int rs = std::clamp(cell.rowSpan, 1, table.rows - row);
            rect.left = inner.left + spacing;
            for (int k = 0; k < c; ++k)
                rect.left += table.widths[size_t(k)] + spacing + 1;
            // A spanning cell also takes the gaps it crosses. With widths 50, 60, 70 and spacing
            // 2, a colspan of 2 from the second column is 3 + 130 = 133 wide.
            rect.right = rect.left + (cs - 1) * (spacing + 1);
            for (int k = c; k < c + cs; ++k)
                rect.right += table.widths[size_t(k)];
            rect.top = inner.top + spacing;
            for (int k = 0; k < row; ++k)
                rect.top += table.heights[size_t(k)] + spacing + 1;
            rect.bottom = rect.top + (rs - 1) * (spacing + 1);
            for (int k = row; k < row + rs; ++k)
                rect.bottom += table.heights[size_t(k)];
        }
        DrawTableCell(text.substr(td, end - td), rect, cell, depth);
        if (m_mode == 1) {
            // DrawTableCell has just stored the raw spans. Cutting them to the grid here keeps the
            // marking below and the span loops in DrawHtmlTable within bounds.
            cell.colSpan = std::clamp(cell.colSpan, 1, table.cols - c);
            cell.rowSpan = std::clamp(cell.rowSpan, 1, table.rows - row);
            for (int r = row; r < row + cell.rowSpan; ++r)
                for (int k = c; k < c + cell.colSpan; ++k)
                    if (r != row || k != c)
                        table.Cell(r, k).colSpan = table.Cell(r, k).rowSpan = -1;
        }
        c += std::max(cell.colSpan, 1);
        pos = end + 1;
    }
    m_style.name = "tr";
    if (StoreStyle(TRUE))
        SelectStyleFont();
}

// Measures the cell into cell.neededCx and neededCy, or paints background, border and content, in
// that order, inside rect.
void CPPHtmlPainter::DrawTableCell(const std::string& text, RECT rect, CPPHtmlCell& cell, int depth) {
    if (m_mode == 1)
        cell.contentCx = cell.contentCy = 0;
    size_t after;
    m_style.name = "td";
    StoreStyle(FALSE);
    ApplyStyleClass("td", m_style);
    // Clears sizes inherited from the row or table or set by the class; otherwise they would count
    // as the cell's own width and make its column fixed.
    m_style.width = m_style.height = 0;
    const auto spans = ParseTableAttributes(TagParams(text, 0, &after), m_style, FALSE);
    SelectStyleFont();
    const CPPHtmlStyle cs = m_style;
    const int inset = cs.margin + cs.borderWidth;
    RECT content;
    if (m_mode == 1) {
        cell.colSpan = spans.first;
        cell.rowSpan = spans.second;
        cell.contentCx = cs.width;
        cell.fixed = cs.width > 0;
        content = RECT{0, 0, cs.width, 0};
    } else {
        content = rect;
        if (cs.backgroundEffect >= 0)
            m_drawManager.FillBackground(m_dc, cs.backgroundEffect, &rect, cs.background, cs.backgroundMid,
                                         cs.backgroundEnd);
        // The two colours are swapped compared with the table's border.
        m_drawManager.PaintBorder(m_dc, &rect, Shown(cs.borderDark), Shown(cs.borderLight), cs.borderStyle,
                                  1);
        InflateRect(&content, -inset, -inset);
        // Relies on the content height from the measuring pass: 20 high content centred in 60
        // starts 20 lower.
        if (cs.vAlign == 1)
            content.top += (content.bottom - content.top - cell.contentCy) / 2;
        else if (cs.vAlign == 2)
            content.top = content.bottom - cell.contentCy;
    }
    const SIZE size = LayoutBlocks(text, after, text.size(), content, depth, false);
    if (m_mode == 1) {
        cell.contentCx = std::max<int>(cell.contentCx, size.cx);
        cell.contentCy = size.cy;
        // The width attribute excludes padding and border: width 100, margin 2 and border 1 need
        // 106, even if the content is just 80 wide.
        cell.neededCx = 2 * inset + std::max(cell.contentCx, cs.width);
        cell.neededCy = 2 * inset + std::max(cell.contentCy, cs.height);
    }
    m_style.name = "td";
    if (StoreStyle(TRUE))
        SelectStyleFont();
}
