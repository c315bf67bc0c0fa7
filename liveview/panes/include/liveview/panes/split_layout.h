// CSplitLayout: the 45 split-screen layouts and the geometry that turns one into window rectangles.
// A layout divides a rectangle into a grid of equal cells; each window covers a rectangle of cells.
// The last column and row take the remainder of the divisions, so no gap is left at the edges.
#pragma once

#include "platform/win32/types.h"

class CSplitLayout {
public:
    enum { kLayouts = 45 };
    struct SplitEntry {
        LONG columns = 0;
        LONG rows = 0;
        const LONG* cells = nullptr; // columns x rows window numbers, row by row from the top
        LONG windows = 0;
    };

    CSplitLayout();
    virtual ~CSplitLayout() = default;

    LONG SetClientRect(LONG left, LONG top, LONG right, LONG bottom);
    // Makes the layout current (0..44), leaves full size; the layout's window count (0 for a bad index).
    LONG SelectLayout(LONG index);
    // 0 and the rectangle, or -1 when the window does not exist.
    LONG GetWindowRect(LONG window, RECT* out) const;
    LONG ToggleState();

    LONG CurrentLayout() const { return m_nLayout; }
    BOOL IsFullSize() const { return m_bFull; }
    const SplitEntry& Entry(LONG index) const { return m_entries[index]; }
    static LONG CountWindows(const SplitEntry& entry);

private:
    void BuildLayouts();

    BOOL m_bRectSet = FALSE;
    BOOL m_bFull = FALSE;
    LONG m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    LONG m_nLayout = 0;
    SplitEntry m_entries[kLayouts];
};
