// The POS text overlay without its windows: a transaction's text paged over video every
// page-seconds, and the text region and font scaled from the 352 x 288 reference picture.
#pragma once

#include "core/lock.h"
#include "pos/pos_records.h"

#include <string>
#include <vector>

// One overlay's text and paging state. Text arrives on a source's thread, ticks come every 500 ms
// from the window's timer, drawing takes the page: each under the pager's lock.
class CPosTextPager {
public:
    CPosTextPager();
    CPosTextPager(const CPosTextPager&) = delete;
    CPosTextPager& operator=(const CPosTextPager&) = delete;

    // A new text replaces the one being paged and is paged from its first line at the next tick.
    void SetText(const BYTE* text, LONG length);
    // One 500 ms tick: every 2 x pageSeconds ticks the next page (linesPerPage lines) is taken, or
    // the text ends after its last page. False when paging has stopped (the timer may go).
    bool Tick(LONG pageSeconds, LONG linesPerPage);
    // Drops the text and the page: paging has stopped.
    void Clear();
    // The page on show (empty when none).
    std::string Page();
    LONG LineCount();

private:
    LiveLock m_lock;
    POS_DATA_BUF m_text;
    LONG m_lineCount = 0;
    std::vector<LONG> m_lineEnds;
    LONG m_firstLine = 0;
    LONG m_tick = -1;
    bool m_lastPageShown = false;
    std::string m_page;
};

// Lines of a page for a region height in reference pixels (16 pixels a line).
inline LONG PosLinesPerPage(const POS_DISPLAY& display) {
    return (display.RegionBottom - display.RegionTop) / 16;
}

struct PosOverlayLayout {
    RECT region;     // the text region in window pixels
    LONG fontHeight; // pixels
    LONG fontWidth;  // average character width, pixels
    LONG fontWeight; // 700 bold, 400 normal
};

// Scales the display's region into a client area of width x height. When the region has no width
// or height and wholeWhenEmpty is set, the whole client area is the region. The character width
// follows the whole width (charWidthFromClient, the test view) or the scaled region's width.
PosOverlayLayout PosScaleOverlay(const POS_DISPLAY& display, LONG width, LONG height, bool wholeWhenEmpty,
                                 bool charWidthFromClient);

// Splits a page at its line feeds into the lines that are drawn (the rest after the last one too),
// each made safe to draw by PosSafeText.
std::vector<std::string> PosPageLines(const std::string& page);

// Till text as it may be shown: printable ASCII and whole GBK characters stay, carriage returns go,
// line feeds stay (keepLineBreaks) or become one blank, every other byte becomes an escape such as
// <1B>, so no control byte of a till reaches a window.
std::string PosSafeText(const BYTE* bytes, LONG length, bool keepLineBreaks);
