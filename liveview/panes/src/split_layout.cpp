/*
 * Turns a layout number and a client rectangle into the pixel rectangle of each window. A layout
 * is a grid of cells holding window numbers, and cells that share a number form one larger window.
 * The constructor links the static tables into m_entries and counts their windows; then
 * SetClientRect supplies the area, SelectLayout picks the table, and GetWindowRect derives the
 * edges from a window's first and last cell. A separate full state, switched by ToggleState and
 * cleared by SelectLayout, gives the whole area to window 0.
 */
#include "liveview/panes/split_layout.h"

#include <set>

namespace {

// Window number of every cell, row by row from the top.
const LONG kCells0[] = {0};
const LONG kCells1[] = {0, 1, 2, 3};
const LONG kCells2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// In this three-by-three grid window 0 covers the two-by-two block at the top left and windows 1
// to 5 take one cell each, which makes 6 windows.
const LONG kCells3[] = {0, 0, 1, 0, 0, 2, 3, 4, 5};
const LONG kCells4[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const LONG kCells5[] = {0, 0, 1, 2, 0, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const LONG kCells6[] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const LONG kCells7[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6, 7};
// Window 5 is the two-by-two block in the middle: numbers follow the first cell met in reading
// order, so a large window need not be number 0.
const LONG kCells8[] = {0, 1, 2, 3, 4, 5, 5, 6, 7, 5, 5, 8, 9, 10, 11, 12};
const LONG kCells9[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                        13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
const LONG kCells10[] = {0,  0,  1,  2,  3,  0,  0,  4,  5,  6,  7,  8, 9,
                         10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
const LONG kCells11[] = {0, 0, 0, 1, 2, 0, 0, 0, 3, 4, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const LONG kCells12[] = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const LONG kCells13[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 5, 6, 7, 8, 9};
const LONG kCells14[] = {0, 0, 1, 1, 2, 0, 0, 1, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
const LONG kCells15[] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 7, 8, 6, 6, 6, 9, 10, 6, 6, 6, 11, 12, 13, 14, 15, 16};
const LONG kCells16[] = {0, 0, 1, 1, 2, 0, 0, 1, 1, 3, 4, 4, 5, 5, 6, 4, 4, 5, 5, 7, 8, 9, 10, 11, 12};
const LONG kCells17[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                         18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
const LONG kCells18[] = {0,  0,  0,  1,  2,  3,  0,  0,  0,  4,  5,  6,  0,  0,  0,  7,  8,  9,
                         10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
const LONG kCells19[] = {0, 0, 0, 1, 1, 1, 0, 0, 0,  1,  1,  1,  0,  0,  0,  1,  1,  1,
                         2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
const LONG kCells20[] = {0, 0, 0, 0, 1, 2, 0, 0,  0,  0,  3,  4,  0,  0,  0,  0,  5,  6,
                         0, 0, 0, 0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const LONG kCells21[] = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1,  1,  0,  0,  0,  0,  2,  3,
                         0, 0, 0, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const LONG kCells22[] = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0,  0,  0,  2,  2,
                         0, 0, 0, 0, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
const LONG kCells23[] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0,  3,
                         0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11};
const LONG kCells24[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                         34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48};
const LONG kCells25[] = {0,  0,  0,  1,  2,  3,  4,  0,  0,  0,  5,  6,  7,  8,  0,  0,  0,
                         9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                         26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
const LONG kCells26[] = {0,  0,  0,  1,  1,  1,  2,  0,  0,  0,  1,  1,  1,  3,  0,  0,  0,
                         1,  1,  1,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                         18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const LONG kCells27[] = {0,  0,  0,  0,  1,  2,  3,  0,  0,  0,  0,  4,  5,  6,  0,  0,  0,
                         0,  7,  8,  9,  0,  0,  0,  0,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
const LONG kCells28[] = {0,  0,  0,  0,  1,  1,  1,  0,  0,  0,  0,  1,  1,  1,  0, 0, 0,
                         0,  1,  1,  1,  0,  0,  0,  0,  2,  3,  4,  5,  6,  7,  8, 9, 10,
                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
const LONG kCells29[] = {0,  0,  0,  0,  0,  1,  2,  0,  0,  0,  0,  0,  3,  4,  0, 0, 0,
                         0,  0,  5,  6,  0,  0,  0,  0,  0,  7,  8,  0,  0,  0,  0, 0, 9,
                         10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
const LONG kCells30[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                         32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                         48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
const LONG kCells31[] = {0,  0,  0,  0,  1,  2,  3,  4,  0,  0,  0,  0,  5,  6,  7,  8,
                         0,  0,  0,  0,  9,  10, 11, 12, 0,  0,  0,  0,  13, 14, 15, 16,
                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                         33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48};
const LONG kCells32[] = {0,  0,  0,  0,  1,  1,  1,  1,  0,  0,  0,  0,  1,  1,  1,  1,
                         0,  0,  0,  0,  1,  1,  1,  1,  0,  0,  0,  0,  1,  1,  1,  1,
                         2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                         18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
const LONG kCells33[] = {0,  0,  0,  0,  0,  1,  2,  3,  0,  0,  0,  0,  0,  4,  5,  6,
                         0,  0,  0,  0,  0,  7,  8,  9,  0,  0,  0,  0,  0,  10, 11, 12,
                         0,  0,  0,  0,  0,  13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                         24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
const LONG kCells34[] = {0,  0,  0,  0,  0,  1,  1,  1,  0,  0,  0,  0,  0,  1,  1,  1,
                         0,  0,  0,  0,  0,  1,  1,  1,  0,  0,  0,  0,  0,  2,  3,  4,
                         0,  0,  0,  0,  0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
const LONG kCells35[] = {0, 0, 0,  0,  0,  0,  1,  2,  0,  0,  0,  0,  0,  0,  3,  4,  0,  0,  0,  0, 0, 0,
                         5, 6, 0,  0,  0,  0,  0,  0,  7,  8,  0,  0,  0,  0,  0,  0,  9,  10, 0,  0, 0, 0,
                         0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
// This grid is wider than it is high, four columns by three rows, so it has 12 entries.
const LONG kCells36[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
const LONG kCells37[] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 3, 4, 5};
const LONG kCells38[] = {0, 0, 1, 2, 0, 0, 3, 4, 5, 6, 7, 8};
const LONG kCells39[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Eight columns by six rows. Window 5 takes the last two columns of rows 2 and 3, counted from 0,
// and so reaches across the line between the upper and lower large windows.
const LONG kCells40[] = {0, 0, 0, 1, 1, 1, 4, 4, 0, 0, 0, 1, 1, 1, 4, 4, 0, 0, 0, 1, 1, 1, 5, 5,
                         2, 2, 2, 3, 3, 3, 5, 5, 2, 2, 2, 3, 3, 3, 6, 6, 2, 2, 2, 3, 3, 3, 6, 6};
const LONG kCells41[] = {0, 0, 0, 1, 1, 1, 2,  3,  0, 0, 0, 1, 1, 1, 4,  5,  0, 0, 0, 1, 1, 1, 6,  7,
                         8, 8, 8, 9, 9, 9, 10, 11, 8, 8, 8, 9, 9, 9, 12, 13, 8, 8, 8, 9, 9, 9, 14, 15};
const LONG kCells42[] = {0, 0, 1,  1,  2,  2,  3,  3,  0,  0,  1,  1,  2,  2,  3,  3,
                         4, 4, 5,  5,  6,  6,  7,  7,  4,  4,  5,  5,  6,  6,  7,  7,
                         8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
const LONG kCells43[] = {0,  0,  1,  1,  2,  2,  3,  3,  0,  0,  1,  1,  2,  2,  3,  3,
                         4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                         20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
const LONG kCells44[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                         32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};

// The array's length is not kept, so cells must point to at least columns times rows numbers.
struct Shape {
    LONG columns, rows;
    const LONG* cells;
};
// The position in this table is the layout number that the panel saves and groups store, so
// inserting an entry in the middle would change what those numbers mean. The sizes must match the
// array: {4, 3, kCells36} reads its 12 cells as three rows of four.
const Shape kShapes[CSplitLayout::kLayouts] = {
    {1, 1, kCells0},  {2, 2, kCells1},  {3, 3, kCells2},  {3, 3, kCells3},  {4, 4, kCells4},
    {4, 4, kCells5},  {4, 4, kCells6},  {4, 4, kCells7},  {4, 4, kCells8},  {5, 5, kCells9},
    {5, 5, kCells10}, {5, 5, kCells11}, {5, 5, kCells12}, {5, 5, kCells13}, {5, 5, kCells14},
    {5, 5, kCells15}, {5, 5, kCells16}, {6, 6, kCells17}, {6, 6, kCells18}, {6, 6, kCells19},
    {6, 6, kCells20}, {6, 6, kCells21}, {6, 6, kCells22}, {6, 6, kCells23}, {7, 7, kCells24},
    {7, 7, kCells25}, {7, 7, kCells26}, {7, 7, kCells27}, {7, 7, kCells28}, {7, 7, kCells29},
    {8, 8, kCells30}, {8, 8, kCells31}, {8, 8, kCells32}, {8, 8, kCells33}, {8, 8, kCells34},
    {8, 8, kCells35}, {4, 3, kCells36}, {4, 3, kCells37}, {4, 3, kCells38}, {4, 3, kCells39},
    {8, 6, kCells40}, {8, 6, kCells41}, {8, 6, kCells42}, {8, 6, kCells43}, {8, 6, kCells44},
};

} // namespace

CSplitLayout::CSplitLayout() {
    BuildLayouts();
}

// Copying the pointer is enough, because the cell tables are static and constant. Columns, rows
// and cells must be set before CountWindows, which reads all three.
void CSplitLayout::BuildLayouts() {
    for (LONG i = 0; i < kLayouts; ++i) {
        m_entries[i].columns = kShapes[i].columns;
        m_entries[i].rows = kShapes[i].rows;
        m_entries[i].cells = kShapes[i].cells;
        m_entries[i].windows = CountWindows(m_entries[i]);
    }
}

// The set drops repeated cells, then the count runs up from 0 to the first missing number. kCells3
// holds 0 to 5 and gives 6. A table with only 0, 1 and 3 would give 2 and window 3 could not be
// reached, so the numbering must have no gaps.
LONG CSplitLayout::CountWindows(const SplitEntry& entry) {
    std::set<LONG> present(entry.cells, entry.cells + entry.columns * entry.rows);
    LONG n = 0;
    while (present.count(n))
        ++n;
    return n;
}

// The rectangle is stored as given and read by later GetWindowRect calls, so it has to be set
// again after each resize.
LONG CSplitLayout::SetClientRect(LONG left, LONG top, LONG right, LONG bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_bRectSet = TRUE;
    return 0;
}

// An index out of range returns 0 and leaves the layout and the full state alone. A valid one also
// ends the full state, so a caller with its own full flag must clear that too.
LONG CSplitLayout::SelectLayout(LONG index) {
    if (index < 0 || index >= kLayouts)
        return 0;
    m_nLayout = index;
    m_bFull = FALSE;
    return m_entries[index].windows;
}

// Returns the new state. The selected layout is kept, so a second call brings back the split.
LONG CSplitLayout::ToggleState() {
    m_bFull = !m_bFull;
    return m_bFull;
}

// Returns 0 with the rectangle filled in, or -1 with it untouched for a null pointer or a window
// the current state does not have. Callers can therefore ask for 0, 1, 2 and so on until it fails,
// as PlacePanes does.
LONG CSplitLayout::GetWindowRect(LONG window, RECT* out) const {
    if (window < 0 || out == nullptr)
        return -1;
    if (m_bFull) {
        if (window != 0)
            return -1;
        *out = RECT{m_left, m_top, m_right, m_bottom};
        return 0;
    }
    const SplitEntry& e = m_entries[m_nLayout];
    // Past this check the window owns at least one cell, because CountWindows found each number
    // below e.windows, so the scan is sure to set all four indices.
    if (window >= e.windows)
        return -1;
    LONG firstRow = -1, firstCol = -1, lastRow = -1, lastCol = -1;
    // The scan goes row by row, so for a window that fills a rectangle the first match is its top
    // left cell and the last match its bottom right. The tables must therefore hold rectangular
    // windows only.
    for (LONG r = 0; r < e.rows; ++r) {
        for (LONG c = 0; c < e.columns; ++c) {
            if (e.cells[r * e.columns + c] != window)
                continue;
            if (firstRow < 0) {
                firstRow = r;
                firstCol = c;
            }
            lastRow = r;
            lastCol = c;
        }
    }
    const LONG cellW = (m_right - m_left) / e.columns;
    const LONG cellH = (m_bottom - m_top) / e.rows;
    out->left = m_left + firstCol * cellW;
    out->top = m_top + firstRow * cellH;
    // The division above drops the remainder, so a window touching the last column or row takes
    // the outer edge itself and leaves no strip uncovered. With kCells3 and an area from 0 to 899,
    // cells are 299 wide: window 0 spans 0 to 598, and window 1 spans 598 to 899 instead of
    // stopping at 897.
    out->right = lastCol == e.columns - 1 ? m_right : out->left + (lastCol - firstCol + 1) * cellW;
    out->bottom = lastRow == e.rows - 1 ? m_bottom : out->top + (lastRow - firstRow + 1) * cellH;
    return 0;
}
