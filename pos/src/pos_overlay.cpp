/*
 * Turns received POS text into timed pages and lays them out on a picture. CPosTextPager takes a
 * whole text, finds its line ends and, driven by repeated Tick calls, publishes one page after
 * another until the text has run out; its lock lets receiver and painter work on different
 * threads. The free functions scale the display region and font to the real picture size and split
 * a page into lines in which unprintable bytes are made visible.
 */
#include "pos/pos_overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CPosTextPager::CPosTextPager() {
    InitPosDataBuf(&m_text);
}

// A new text replaces the one being shown at once. The tick count goes back to 0, so the very next
// Tick brings up the first page.
void CPosTextPager::SetText(const BYTE* text, LONG length) {
    if (!text || length < 0)
        return;
    length = std::min<LONG>(length, POS_TEXT_MAX);
    AutoLock lock(m_lock.get());
    InitPosDataBuf(&m_text);
    m_lineCount = 0;
    m_firstLine = 0;
    m_lineEnds.clear();
    m_lastPageShown = false;
    m_page.clear();
    for (LONG i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            m_lineEnds.push_back(i);
            ++m_lineCount;
        }
    }
    if (m_lineCount == 0) {
        // A text without a line feed is one line that ends with the text, so that it is shown too.
        m_lineEnds.push_back(length - 1);
        m_lineCount = 1;
    } else if (m_lineEnds.back() + 1 < length && text[m_lineEnds.back() + 1] != 0) {
        // Text after the last line feed is a line of its own, unless it begins with a zero: "A\nB"
        // has its line ends at 1 and 2 and counts as two lines, "A\n" as one.
        m_lineEnds.push_back(length - 1);
        ++m_lineCount;
    }
    memcpy(m_text.Text, text, static_cast<size_t>(length));
    m_text.Length = length;
    m_tick = 0;
}

// False means that nothing is on show. A tick count of -1 marks the idle state, which lasts until
// SetText.
bool CPosTextPager::Tick(LONG pageSeconds, LONG linesPerPage) {
    AutoLock lock(m_lock.get());
    if (m_tick < 0)
        return false;
    // Two calls count as one second. With 3 seconds a page the period is 6, so pages change at
    // ticks 0, 6 and 12.
    const LONG period = 2 * std::max<LONG>(pageSeconds, 1);
    if (m_tick % period == 0 && m_text.Length > 0) {
        // The last page has had its full period, so the text is dropped and the pager goes idle.
        if (m_lastPageShown) {
            m_page.clear();
            InitPosDataBuf(&m_text);
            m_lastPageShown = false;
            m_tick = -1;
            return false;
        }
        m_page.clear();
        if (linesPerPage > 0) {
            LONG last = m_firstLine + linesPerPage - 1;
            if (last >= m_lineCount) {
                last = m_lineCount - 1;
                m_lastPageShown = true;
            }
            const LONG from = m_firstLine == 0 ? 0 : m_lineEnds[static_cast<size_t>(m_firstLine - 1)] + 1;
            const LONG to = m_lineEnds[static_cast<size_t>(last)];
            // When the lines fill their pages exactly, one more page follows with nothing left for
            // it: from is then one past to, and the page stays empty.
            if (to >= from)
                m_page.assign(reinterpret_cast<const char*>(m_text.Text) + from,
                              static_cast<size_t>(to - from + 1));
            m_firstLine = last + 1;
        }
    }
    ++m_tick;
    return true;
}

void CPosTextPager::Clear() {
    AutoLock lock(m_lock.get());
    InitPosDataBuf(&m_text);
    m_lineCount = 0;
    m_firstLine = 0;
    m_lineEnds.clear();
    m_lastPageShown = false;
    m_page.clear();
    m_tick = -1;
}

std::string CPosTextPager::Page() {
    AutoLock lock(m_lock.get());
    return m_page;
}

LONG CPosTextPager::LineCount() {
    AutoLock lock(m_lock.get());
    return m_lineCount;
}

PosOverlayLayout PosScaleOverlay(const POS_DISPLAY& d, LONG width, LONG height, bool wholeWhenEmpty,
                                 bool charWidthFromClient) {
    RECT r{d.RegionLeft, d.RegionTop, d.RegionRight, d.RegionBottom};
    if (wholeWhenEmpty && (r.right - r.left == 0 || r.bottom - r.top == 0))
        r = RECT{0, 0, 352, 288}; // the whole picture
    PosOverlayLayout out{};
    out.region.left = width * r.left / 352;
    // The width is scaled by itself and added to the left edge, so rounding does not make it
    // depend on the position. On a picture 704 wide, a region from 88 to 264 becomes 176 to 528.
    out.region.right = out.region.left + width * (r.right - r.left) / 352;
    out.region.top = height * r.top / 288;
    out.region.bottom = out.region.top + height * (r.bottom - r.top) / 288;
    out.fontHeight = height * 16 / 288;
    out.fontWidth = (charWidthFromClient ? width : out.region.right - out.region.left) * 8 / 352;
    out.fontWeight = d.Bold ? 700 : 400;
    return out;
}

std::vector<std::string> PosPageLines(const std::string& page) {
    std::vector<std::string> lines;
    auto add = [&](size_t from, size_t count) {
        lines.push_back(
            PosSafeText(reinterpret_cast<const BYTE*>(page.data() + from), static_cast<LONG>(count), true));
    };
    size_t from = 0;
    for (size_t lf; (lf = page.find('\n', from)) != std::string::npos; from = lf + 1)
        add(from, lf - from);
    // A page that ends in a line feed gets no extra empty line, while two line feeds in a row do
    // give one.
    if (from < page.size())
        add(from, page.size() - from);
    return lines;
}

// With keepLineBreaks carriage returns vanish and line feeds stay. Without it a run of breaks
// becomes one space: "A\r\nB" gives "A B".
std::string PosSafeText(const BYTE* bytes, LONG length, bool keepLineBreaks) {
    std::string text;
    for (LONG i = 0; bytes && i < length; ++i) {
        const BYTE b = bytes[i];
        if (b == '\r' || b == '\n') {
            if (b == '\n' && keepLineBreaks)
                text += '\n';
            else if (!keepLineBreaks && (text.empty() || text.back() != ' '))
                text += ' ';
        } else if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
        } else if (b >= 0x81 && b <= 0xFE && i + 1 < length && bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0xFE &&
                   bytes[i + 1] != 0x7F) {
            // A lead byte with a valid trail byte is a double-byte character and passes whole; a
            // lead byte at the very end is written as an escape, such as <B0>.
            text += static_cast<char>(b);
            text += static_cast<char>(bytes[++i]);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "<%02X>", b);
            text += escape;
        }
    }
    return text;
}
