// Edit controls, single and multi-line. Text is GBK; positions are byte offsets that always fall on
// character boundaries, so a double-byte character is never split by the caret, a selection or a limit.
#include "control.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gui::controls {
namespace {

// Implements the window procedure of an edit control that keeps its own text, selection and scroll
// state in an Edit per window. Messages reach EditProc, which either changes the view directly or
// passes text changes through ReplaceSelection. Layout turns the text into line ranges, and hit
// testing, caret placement, scrolling and painting index those ranges without checking for an
// empty list, so Layout has to run after a text change and before them. Refresh bundles that
// order: layout, scroll, scroll bar, caret, repaint. Pixel positions come from Width, so measuring
// and drawing agree on tabs and password characters.
struct Line {
    size_t start;
    size_t end; // excludes the line break
};

// Per-window state. The selection runs between anchor, the fixed end, and caret, the moving end,
// in either order; equal values mean no selection. Code that needs ordered ends uses SelStart and
// SelEnd.
struct Edit : ControlState {
    std::string text;
    size_t anchor = 0;
    size_t caret = 0;
    // Counted in bytes, not characters, so a double-byte character uses two. ReplaceSelection
    // enforces it; WM_SETTEXT does not consult it.
    size_t limit = 30000;
    // Horizontal scroll in pixels, whereas firstLine counts entries of lines.
    int scrollX = 0;
    int firstLine = 0;
    bool modified = false;
    bool canUndo = false;
    // A single undo level holding the whole text with its selection. It means something only while
    // canUndo is set.
    std::string undoText;
    size_t undoAnchor = 0;
    size_t undoCaret = 0;
    // Zero shows the text itself; any other value is drawn and measured in place of each character
    // and blocks copying.
    char password = 0;
    bool focused = false;
    // True while a mouse drag that began in this control is extending the selection.
    bool tracking = false;
    // The first byte of a double-byte character whose second byte has not arrived yet, or -1 when
    // none is waiting.
    int pendingLead = -1;
    // The font's margins, as EC_USEFONTINFO gives them for the dialog fonts.
    int marginLeft = 2;
    int marginRight = 2;
    // Derived from text, width, font and style by Layout, and stale after any of these changes
    // until Layout runs again.
    std::vector<Line> lines;
    size_t SelStart() const { return std::min(anchor, caret); }
    size_t SelEnd() const { return std::max(anchor, caret); }
};

DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}
bool Multi(HWND hwnd) {
    return (StyleOf(hwnd) & ES_MULTILINE) != 0;
}

// A DC with the control's font selected, released on scope exit.
struct FontDC {
    HWND hwnd;
    HDC dc;
    HGDIOBJ old;
    explicit FontDC(HWND h) : hwnd(h), dc(GetDC(h)), old(SelectObject(dc, FontOf(h))) {}
    ~FontDC() {
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
};

// The client area less the side margins. Top and bottom are left untouched, and a window narrower
// than its margins gives right below left, which Layout guards against with a minimum width of 1.
RECT FormatRect(HWND hwnd, const Edit* e) {
    RECT r;
    GetClientRect(hwnd, &r);
    r.left += e->marginLeft;
    r.right -= e->marginRight;
    return r;
}

// Width of text[from, to) as shown (password characters replace each character).
int Width(HDC dc, const Edit* e, size_t from, size_t to) {
    if (to <= from) {
        return 0;
    }
    if (e->password != 0) {
        size_t count = 0;
        for (size_t i = from; i < to; i += CharLength(e->text, i)) {
            ++count;
        }
        // The cost depends on the number of characters, not bytes: one single-byte and one
        // double-byte character measure as two password characters.
        return int(count) * TextWidth(dc, &e->password, 1);
    }
    int width = 0;
    // Text between tabs is measured as whole runs. For "ab" tab "c", the tab at 2 adds the width
    // of "ab" plus eight times "x" and moves runStart to 3, and the return adds "c".
    size_t runStart = from;
    // Tabs expand to eight average characters.
    for (size_t i = from; i < to; i += CharLength(e->text, i)) {
        if (e->text[i] == '\t') {
            width += TextWidth(dc, e->text.data() + runStart, int(i - runStart));
            width += 8 * TextWidth(dc, "x", 1);
            runStart = i + 1;
        }
    }
    return width + TextWidth(dc, e->text.data() + runStart, int(to - runStart));
}

// The ends of the characters of text[from, to).
std::vector<size_t> Boundaries(const std::string& text, size_t from, size_t to) {
    // For a one-byte, a two-byte and a one-byte character from 0 the result is 1, 3, 4. The start
    // itself is not listed, so callers read index 0 from FirstBeyond as "nothing before it" and
    // use index - 1 for the last accepted end.
    std::vector<size_t> ends;
    for (size_t i = from; i < to; i += CharLength(text, i)) {
        ends.push_back(std::min(to, i + CharLength(text, i)));
    }
    return ends;
}

// Index of the first element for which beyond() holds, for a predicate that once true stays true.
template <class Beyond> size_t FirstBeyond(const std::vector<size_t>& ends, Beyond beyond) {
    // Elements before low fail the predicate and those from high on satisfy it. With widths 10,
    // 20, 30 and a limit of 25, mid 1 fails and low becomes 2, then mid 2 holds and high becomes
    // 2, so 2 is returned. If none satisfies it, the result is ends.size().
    size_t low = 0;
    size_t high = ends.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (beyond(ends[mid])) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

// Rebuilds lines from scratch and leaves at least one entry, even for empty text. In a multi-line
// control "a\r\nb" gives [0,1) and [3,4), and a text ending in a line break gets an empty last
// line on which the caret can stand.
void Layout(HWND hwnd, Edit* e, HDC dc) {
    e->lines.clear();
    if (!Multi(hwnd)) {
        e->lines.push_back(Line{0, e->text.size()});
        return;
    }
    // ES_AUTOHSCROLL on a multi-line control means long lines scroll sideways, so only its absence
    // turns wrapping on.
    const bool wrap = !(StyleOf(hwnd) & ES_AUTOHSCROLL);
    const RECT fr = FormatRect(hwnd, e);
    const int width = std::max<int>(1, fr.right - fr.left);
    size_t start = 0;
    while (true) {
        // A byte search is enough here: GBK trail bytes start at 0x40, so neither '\n' nor '\r'
        // can be the second half of a character.
        size_t lineEnd = e->text.find('\n', start);
        size_t hardEnd = lineEnd == std::string::npos ? e->text.size() : lineEnd;
        if (hardEnd > start && e->text[hardEnd - 1] == '\r') {
            --hardEnd;
        }
        size_t from = start;
        if (wrap) {
            // Break at the last space that fits, or at the last character that fits. The widths grow
            // with the length, so the fitting end is found by halving (long lines stay cheap).
            while (Width(dc, e, from, hardEnd) > width) {
                const std::vector<size_t> ends = Boundaries(e->text, from, hardEnd);
                const size_t fitIndex =
                    FirstBeyond(ends, [&](size_t end) { return Width(dc, e, from, end) > width; });
                // The end of the longest prefix that fits, or from when not even the first
                // character does.
                const size_t fit = fitIndex == 0 ? from : ends[fitIndex - 1];
                size_t space = std::string::npos;
                // The break goes after the space, so the space stays on the upper line. With
                // "hello world" and room for 8 characters, fit is 8 and space is 6, giving [0,6)
                // and [6,11).
                for (size_t i = from; i < fit; i += CharLength(e->text, i)) {
                    if (e->text[i] == ' ') {
                        space = i + 1;
                    }
                }
                size_t cut = space != std::string::npos ? space : fit;
                // Takes at least one character per line even when it is wider than the control;
                // otherwise from would not advance and the loop would not end.
                if (cut <= from) {
                    cut = from + CharLength(e->text, from);
                }
                e->lines.push_back(Line{from, cut});
                from = cut;
            }
        }
        e->lines.push_back(Line{from, hardEnd});
        if (lineEnd == std::string::npos) {
            break;
        }
        start = lineEnd + 1;
    }
}

// Searches backwards for the last line that starts at or before pos. A position inside a line
// break therefore belongs to the line it ends, and a position at a wrap point, which is both one
// line's end and the next one's start, belongs to the later line.
int LineOf(const Edit* e, size_t pos) {
    for (size_t i = e->lines.size(); i-- > 0;) {
        if (pos >= e->lines[i].start) {
            return int(i);
        }
    }
    return 0;
}

// Multi-line text starts at the top edge; a single line is centred vertically, and pinned to the
// top if the font is taller than the control.
int TextTop(HWND hwnd, HDC dc) {
    if (Multi(hwnd)) {
        return 0;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max<int>(0, (client.bottom - LineHeight(dc)) / 2);
}

// Client coordinates of the left edge of the character at pos, at the top of its row. They may lie
// outside the window when the position is scrolled out of view.
POINT PosToPoint(HWND hwnd, const Edit* e, HDC dc, size_t pos) {
    const int line = LineOf(e, pos);
    const RECT fr = FormatRect(hwnd, e);
    const int x = fr.left - e->scrollX + Width(dc, e, e->lines[size_t(line)].start, pos);
    const int y = TextTop(hwnd, dc) + (line - e->firstLine) * LineHeight(dc);
    return POINT{x, y};
}

size_t PointToPos(HWND hwnd, const Edit* e, HDC dc, POINT p) {
    const int height = LineHeight(dc);
    int line = e->firstLine + (p.y - TextTop(hwnd, dc)) / height;
    // Integer division rounds toward zero, so a point 5 pixels above a 16-pixel row would still
    // count as row 0. This test sends it to the line before firstLine, which lets a drag above the
    // text scroll backwards.
    if (p.y < TextTop(hwnd, dc)) {
        line = e->firstLine - 1;
    }
    line = std::clamp(line, 0, int(e->lines.size()) - 1);
    const Line& l = e->lines[size_t(line)];
    const RECT fr = FormatRect(hwnd, e);
    const int x = p.x - fr.left + e->scrollX;
    // The first character whose middle lies right of x; found by halving, as widths grow.
    const std::vector<size_t> ends = Boundaries(e->text, l.start, l.end);
    // Each character is split at its middle. If it spans 10 to 20, x = 14 lands before it and x =
    // 16 after it. A point beyond the last middle gives the end of the line.
    const size_t index = FirstBeyond(ends, [&](size_t end) {
        const size_t begin = PrevChar(e->text, end) < l.start ? l.start : PrevChar(e->text, end);
        return x < (Width(dc, e, l.start, begin) + Width(dc, e, l.start, end)) / 2;
    });
    return index == 0 ? l.start : ends[index - 1];
}

// Counts whole rows only, and reports at least 1 so that paging and scrolling work in a very low
// control.
int VisibleLines(HWND hwnd, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, int(client.bottom / LineHeight(dc)));
}

void UpdateScrollBars(HWND hwnd, Edit* e, HDC dc) {
    // The range is inclusive, hence the line count less one. SIF_DISABLENOSCROLL greys the bar out
    // instead of removing it when everything fits, so the client width, and with it the wrapping,
    // does not change.
    if (Multi(hwnd) && (StyleOf(hwnd) & WS_VSCROLL)) {
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                      0,
                      int(e->lines.size()) - 1,
                      UINT(VisibleLines(hwnd, dc)),
                      e->firstLine,
                      0};
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
}

void PlaceCaret(HWND hwnd, Edit* e, HDC dc) {
    // The system has one caret per message queue, so moving it without the focus would disturb the
    // caret of another window.
    if (!e->focused) {
        return;
    }
    const POINT p = PosToPoint(hwnd, e, dc, e->caret);
    SetCaretPos(p.x, p.y);
}

// Scrolls so that the caret is visible.
void ScrollToCaret(HWND hwnd, Edit* e, HDC dc) {
    const RECT fr = FormatRect(hwnd, e);
    const int width = fr.right - fr.left;
    const int line = LineOf(e, e->caret);
    if (Multi(hwnd)) {
        const int visible = VisibleLines(hwnd, dc);
        if (line < e->firstLine) {
            e->firstLine = line;
        } else if (line >= e->firstLine + visible) {
            e->firstLine = line - visible + 1;
        }
        e->firstLine = std::clamp(e->firstLine, 0, std::max(0, int(e->lines.size()) - 1));
    }
    const int x = Width(dc, e, e->lines[size_t(line)].start, e->caret);
    // Overshoots so that typing does not scroll at every character. With width 200 and scrollX
    // 180, a caret at x = 100 gives scrollX 50. With scrollX 0, a caret at x = 250 and ten zeros
    // at least 50 wide, it gives 250 - 200 + 50 + 1 = 101.
    if (x < e->scrollX) {
        e->scrollX = std::max(0, x - width / 4);
    } else if (x > e->scrollX + width - 1) {
        e->scrollX = x - width + std::min(width / 4, TextWidth(dc, "0000000000", 10)) + 1;
    }
    // Drops scrolling that is no longer needed, so that after a deletion the start of a line that
    // now fits does not stay hidden on the left.
    if (!(StyleOf(hwnd) & ES_AUTOHSCROLL) ||
        Width(dc, e, e->lines[size_t(line)].start, e->lines[size_t(line)].end) < width) {
        e->scrollX = std::min(e->scrollX, std::max(0, x - width + 1));
        if (!(StyleOf(hwnd) & ES_AUTOHSCROLL) || x < width) {
            e->scrollX = 0;
        }
    }
}

// After the text, selection or size changed: layout, scrolling, caret and a repaint.
void Refresh(HWND hwnd, Edit* e) {
    FontDC f(hwnd);
    Layout(hwnd, e, f.dc);
    ScrollToCaret(hwnd, e, f.dc);
    UpdateScrollBars(hwnd, e, f.dc);
    PlaceCaret(hwnd, e, f.dc);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void SyncWindowText(HWND hwnd, const Edit* e) {
    // Hands the text to the system's own copy of the window text. Calling DefWindowProc directly,
    // not SendMessage, avoids EditProc's WM_SETTEXT case, which would reset the caret, the
    // modified flag and undo.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e->text.c_str()));
}

void SetSelection(HWND hwnd, Edit* e, size_t anchor, size_t caret) {
    // Both ends are rounded to a character boundary because callers such as EM_SETSEL pass offsets
    // chosen by other code. The caller must keep them within the text.
    e->anchor = FloorChar(e->text, anchor);
    e->caret = FloorChar(e->text, caret);
    Refresh(hwnd, e);
}

// Replaces the selection, honouring the limit and the single-line rule. Returns false when nothing
// could be inserted.
bool ReplaceSelection(HWND hwnd, Edit* e, std::string insert, bool undoable) {
    // A single-line control keeps what precedes the first line break and drops the rest of the
    // insertion.
    if (!Multi(hwnd)) {
        const size_t br = insert.find_first_of("\r\n");
        if (br != std::string::npos) {
            insert.resize(br);
        }
    }
    const size_t start = e->SelStart();
    const size_t end = e->SelEnd();
    // Bytes that survive the replacement. Replaced text frees room: with limit 10, 10 bytes of
    // text and 3 selected, kept is 7 and 3 bytes may be inserted.
    const size_t kept = e->text.size() - (end - start);
    bool truncated = false;
    if (kept + insert.size() > e->limit) {
        // The test avoids unsigned wraparound when the limit was lowered below the length of the
        // existing text. FloorChar then keeps the cut from splitting a character: with room for 1
        // byte, a double-byte character is left out entirely.
        const size_t room = e->limit > kept ? e->limit - kept : 0;
        insert.resize(FloorChar(insert, room));
        truncated = true;
    }
    // With a selection the call goes on even if nothing fits: the selected text is removed, and
    // EN_MAXTEXT follows at the end.
    if (truncated && insert.empty() && start == end) {
        NotifyCommand(hwnd, EN_MAXTEXT);
        return false;
    }
    std::string next = e->text;
    next.replace(start, end - start, insert);
    // Without ES_AUTOHSCROLL a single-line edit takes only what fits in its width.
    if (!Multi(hwnd) && !(StyleOf(hwnd) & ES_AUTOHSCROLL) && !insert.empty()) {
        FontDC f(hwnd);
        // Width reads only text and password from the Edit it is given, so a temporary one
        // measures the candidate text without touching the real state. An insertion that does not
        // fit is refused as a whole, and the selection stays.
        Edit probe;
        probe.text = next;
        probe.password = e->password;
        const RECT fr = FormatRect(hwnd, e);
        if (Width(f.dc, &probe, 0, next.size()) > fr.right - fr.left) {
            NotifyCommand(hwnd, EN_MAXTEXT);
            return false;
        }
    }
    // Saved before text, anchor and caret are overwritten, and after the checks that can refuse
    // the insertion, so a refused one leaves the earlier undo state in place.
    if (undoable) {
        e->undoText = e->text;
        e->undoAnchor = e->anchor;
        e->undoCaret = e->caret;
        e->canUndo = true;
    }
    e->text = std::move(next);
    e->anchor = e->caret = start + insert.size();
    e->modified = true;
    SyncWindowText(hwnd, e);
    {
        // Lines and scroll position are brought up to date before EN_UPDATE, so a parent that
        // queries the control from its handler sees values that match the new text. The block
        // releases the DC before the notification.
        FontDC f(hwnd);
        Layout(hwnd, e, f.dc);
        ScrollToCaret(hwnd, e, f.dc);
        UpdateScrollBars(hwnd, e, f.dc);
    }
    NotifyCommand(hwnd, EN_UPDATE);
    Refresh(hwnd, e);
    NotifyCommand(hwnd, EN_CHANGE);
    if (truncated) {
        NotifyCommand(hwnd, EN_MAXTEXT);
    }
    return true;
}

bool ReadOnly(HWND hwnd) {
    return (StyleOf(hwnd) & ES_READONLY) != 0;
}

void Copy(HWND hwnd, Edit* e) {
    // Password text does not reach the clipboard, and an empty selection leaves the clipboard as
    // it was.
    if (e->password == 0 && e->SelEnd() > e->SelStart()) {
        SetClipboardText(e->text.substr(e->SelStart(), e->SelEnd() - e->SelStart()));
    }
    (void)hwnd;
}

void TypeChar(HWND hwnd, Edit* e, std::string ch) {
    const DWORD style = StyleOf(hwnd);
    if (ReadOnly(hwnd)) {
        MessageBeep(0);
        return;
    }
    // The size test also turns away double-byte characters and the two-byte line break.
    if ((style & ES_NUMBER) && !(ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9')) {
        MessageBeep(0);
        return;
    }
    // Case is changed for single-byte ASCII letters only, by the fixed distance of 32: 'a' is 97
    // and 'A' is 65.
    if (ch.size() == 1 && (style & ES_UPPERCASE) && ch[0] >= 'a' && ch[0] <= 'z') {
        ch[0] = char(ch[0] - 32);
    } else if (ch.size() == 1 && (style & ES_LOWERCASE) && ch[0] >= 'A' && ch[0] <= 'Z') {
        ch[0] = char(ch[0] + 32);
    }
    ReplaceSelection(hwnd, e, ch, true);
}

void DeleteRange(HWND hwnd, Edit* e, size_t from, size_t to) {
    // Selects the range without a Refresh, since ReplaceSelection collapses the selection and
    // refreshes itself. The undo state therefore records this range as the selection, and undoing
    // selects the restored text.
    e->anchor = from;
    e->caret = to;
    ReplaceSelection(hwnd, e, std::string(), true);
}

void OnChar(HWND hwnd, Edit* e, unsigned char ch) {
    // A double-byte character arrives as two WM_CHAR messages. The lead byte is held, and a valid
    // trail byte completes it: 0xB0 then 0xA1 is typed as one two-byte string. After 0xB0 then
    // '1', the lead is forgotten and '1' goes on to be handled as an ordinary character.
    if (e->pendingLead >= 0) {
        const int lead = e->pendingLead;
        e->pendingLead = -1;
        if (ch >= 0x40 && ch != 0x7F && ch != 0xFF) {
            TypeChar(hwnd, e, std::string{char(lead), char(ch)});
            return;
        }
        // A lead byte without a trail byte is dropped.
    }
    if (ch >= 0x81 && ch <= 0xFE) {
        e->pendingLead = ch;
        return;
    }
    switch (ch) {
    case 0x08: // backspace
        if (ReadOnly(hwnd)) {
            return;
        }
        if (e->SelEnd() > e->SelStart()) {
            ReplaceSelection(hwnd, e, std::string(), true);
        } else if (e->caret > 0) {
            // The erased range is found with PrevChar, so a double-byte character goes with one
            // key press.
            size_t from = PrevChar(e->text, e->caret);
            if (from > 0 && e->text[from] == '\n' && e->text[from - 1] == '\r') {
                --from; // a line break goes as a whole
            }
            DeleteRange(hwnd, e, from, e->caret);
        }
        return;
    case 0x03: // Ctrl+C
        Copy(hwnd, e);
        return;
    case 0x16: // Ctrl+V
        SendMessage(hwnd, WM_PASTE, 0, 0);
        return;
    case 0x18: // Ctrl+X
        SendMessage(hwnd, WM_CUT, 0, 0);
        return;
    case 0x1A: // Ctrl+Z
        SendMessage(hwnd, WM_UNDO, 0, 0);
        return;
    case '\r':
        if (Multi(hwnd)) {
            TypeChar(hwnd, e, "\r\n");
        }
        return;
    case '\t':
        if (Multi(hwnd)) {
            TypeChar(hwnd, e, "\t");
        }
        return;
    default:
        if (ch >= 0x20 && ch != 0x7F) {
            TypeChar(hwnd, e, std::string(1, char(ch)));
        }
        return;
    }
}

size_t LineStart(const Edit* e, size_t pos) {
    return e->lines[size_t(LineOf(e, pos))].start;
}
size_t LineEnd(const Edit* e, size_t pos) {
    return e->lines[size_t(LineOf(e, pos))].end;
}

void OnKeyDown(HWND hwnd, Edit* e, UINT vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    size_t target = e->caret;
    FontDC f(hwnd);
    // Keeps the pixel column rather than the byte column. Half a row is added to aim at the middle
    // of the target row: from y = 32 with 16-pixel rows, one line down gives 32 + 16 + 8 = 56,
    // which is row 3.
    auto vertical = [&](int lines) {
        const int line = LineOf(e, e->caret);
        const int to = std::clamp(line + lines, 0, int(e->lines.size()) - 1);
        const POINT p = PosToPoint(hwnd, e, f.dc, e->caret);
        const int height = LineHeight(f.dc);
        return PointToPos(hwnd, e, f.dc, POINT{p.x, p.y + (to - line) * height + height / 2});
    };
    switch (vk) {
    case VK_LEFT:
        // Without Shift, an arrow key first collapses the selection to the end on its side instead
        // of moving one character.
        if (!shift && e->SelEnd() > e->SelStart()) {
            target = e->SelStart();
        } else if (e->caret > 0) {
            target = PrevChar(e->text, e->caret);
            if (target > 0 && e->text[target] == '\n' && e->text[target - 1] == '\r') {
                --target;
            }
        }
        break;
    case VK_RIGHT:
        if (!shift && e->SelEnd() > e->SelStart()) {
            target = e->SelEnd();
        } else if (e->caret < e->text.size()) {
            // A CR LF pair is stepped over as one unit, so the caret does not stop between its two
            // bytes.
            target =
                e->caret + (e->text.compare(e->caret, 2, "\r\n") == 0 ? 2 : CharLength(e->text, e->caret));
        }
        break;
    case VK_HOME:
        target = control ? 0 : LineStart(e, e->caret);
        break;
    case VK_END:
        target = control ? e->text.size() : LineEnd(e, e->caret);
        break;
    case VK_UP:
    case VK_DOWN:
        if (!Multi(hwnd)) {
            return;
        }
        target = vertical(vk == VK_UP ? -1 : 1);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        if (!Multi(hwnd)) {
            return;
        }
        target = vertical((vk == VK_PRIOR ? -1 : 1) * VisibleLines(hwnd, f.dc));
        break;
    case VK_DELETE:
        if (ReadOnly(hwnd)) {
            return;
        }
        if (shift) {
            SendMessage(hwnd, WM_CUT, 0, 0);
        } else if (e->SelEnd() > e->SelStart()) {
            ReplaceSelection(hwnd, e, std::string(), true);
        } else if (e->caret < e->text.size()) {
            const size_t len = e->text.compare(e->caret, 2, "\r\n") == 0 ? 2 : CharLength(e->text, e->caret);
            DeleteRange(hwnd, e, e->caret, e->caret + len);
        }
        return;
    case VK_INSERT:
        if (control) {
            Copy(hwnd, e);
        } else if (shift) {
            SendMessage(hwnd, WM_PASTE, 0, 0);
        }
        return;
    default:
        return;
    }
    // Shift keeps the anchor and so extends the selection; without it both ends move to the
    // target. The editing keys have returned before this point.
    SetSelection(hwnd, e, shift ? e->anchor : target, target);
}

void Paint(HWND hwnd, Edit* e, HDC dc) {
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // Read-only and disabled controls ask for the static colours, so a parent can colour them
    // apart from editable ones.
    HBRUSH brush =
        ControlColors(hwnd, (ReadOnly(hwnd) || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    if (!enabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    // Read after the disabled colour is applied, so that restoring it behind a selected part
    // brings back the right colour for the following lines.
    const COLORREF textColor = GetTextColor(dc);
    // The background must stay transparent, or the text drawn over the selection rectangle would
    // cover the highlight with its own background.
    SetBkMode(dc, TRANSPARENT);
    const RECT fr = FormatRect(hwnd, e);
    IntersectClipRect(dc, fr.left, client.top, fr.right, client.bottom);
    const int height = LineHeight(dc);
    const bool showSel = e->focused || (StyleOf(hwnd) & ES_NOHIDESEL);
    const size_t selStart = e->SelStart();
    const size_t selEnd = e->SelEnd();
    const int top = TextTop(hwnd, dc);
    const int align = StyleOf(hwnd) & (ES_CENTER | ES_RIGHT);
    for (int i = e->firstLine; i < int(e->lines.size()); ++i) {
        const int y = top + (i - e->firstLine) * height;
        if (y >= client.bottom) {
            break;
        }
        const Line& l = e->lines[size_t(i)];
        int x = fr.left - e->scrollX;
        const int lineWidth = Width(dc, e, l.start, l.end);
        if (align == ES_RIGHT) {
            x = fr.right - lineWidth;
        } else if (align == ES_CENTER) {
            x = fr.left + (fr.right - fr.left - lineWidth) / 2;
        }
        // Draw runs between tabs so that tab stops line up with the measured widths.
        auto drawRun = [&](size_t from, size_t to) {
            size_t runStart = from;
            // The loop also visits p == to, where no character is read, to flush the last run, and
            // then steps to to + 1 to end.
            for (size_t p = from; p <= to; p = p < to ? p + CharLength(e->text, p) : to + 1) {
                if (p == to || e->text[p] == '\t') {
                    // Measured from the start of the line rather than of the run, so preceding
                    // tabs count and a redrawn selection falls exactly on the text beneath.
                    const int rx = x + Width(dc, e, l.start, runStart);
                    if (e->password != 0) {
                        size_t count = 0;
                        for (size_t q = runStart; q < p; q += CharLength(e->text, q)) {
                            ++count;
                        }
                        const std::string stars(count, e->password);
                        TextOut(dc, rx, y, stars.data(), int(stars.size()));
                    } else {
                        TextOut(dc, rx, y, e->text.data() + runStart, int(p - runStart));
                    }
                    runStart = p + 1;
                }
            }
        };
        drawRun(l.start, l.end);
        if (showSel && selEnd > selStart && selStart <= l.end && selEnd >= l.start) {
            const size_t a = std::max(selStart, l.start);
            const size_t b = std::min(selEnd, l.end);
            RECT sel{x + Width(dc, e, l.start, a), y, x + Width(dc, e, l.start, b), y + height};
            if (selEnd > l.end && i + 1 < int(e->lines.size())) {
                sel.right += 4; // the selected line break
            }
            FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            drawRun(a, b);
            SetTextColor(dc, textColor);
        }
    }
    SelectObject(dc, oldFont);
}

} // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Edit* e = nullptr;
    LRESULT result = 0;
    if (ControlPrologue(hwnd, message, wParam, lParam, e, &result, Prologue{.fonts = false})) {
        return result;
    }
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // Set before Refresh, because the measured widths depend on the password character.
        if (cs->style & ES_PASSWORD) {
            e->password = '*';
        }
        // The name may be a resource ordinal instead of a pointer, which must not be read as a
        // string.
        if (cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName)) {
            e->text = cs->lpszName;
        }
        Refresh(hwnd, e);
        return 0;
    }
    // A new font changes the measured widths, so wrapping, scrolling and the caret position are
    // worked out again.
    case WM_SETFONT:
        e->font = reinterpret_cast<HFONT>(wParam);
        Refresh(hwnd, e);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(e->font);
    case WM_SIZE:
        Refresh(hwnd, e);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // Asks the dialog manager to deliver Enter to the control instead of pressing the default
        // button, and only for that key press.
        if (Multi(hwnd) && (StyleOf(hwnd) & ES_WANTRETURN) && msg != nullptr && msg->message == WM_KEYDOWN &&
            msg->wParam == VK_RETURN) {
            code |= DLGC_WANTMESSAGE;
        }
        if (HWND parent = GetParent(hwnd); parent != nullptr && IsClass(parent, WC_COMBOBOX)) {
            code |= SendMessage(parent, WM_GETDLGCODE, wParam, lParam);
        }
        return code;
    }
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only cause flicker.
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) {
            // The system draws the caret by inverting pixels, so painting over a visible one could
            // leave traces. HideCaret calls add up, and each needs its ShowCaret.
            HideCaret(hwnd);
            Paint(hwnd, e, dc);
            ShowCaret(hwnd);
        });
    case WM_SETTEXT: {
        e->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
        // find_first_of returns npos, the largest size_t, when there is no break, so the minimum
        // then leaves the length unchanged.
        if (!Multi(hwnd)) {
            // What a single-line edit keeps of a text with line breaks.
            e->text.resize(std::min(e->text.size(), e->text.find_first_of("\r\n")));
        }
        // Positions into the old text are cleared before the new layout, since they may lie beyond
        // the end of the new text. Undo is discarded as well.
        e->anchor = e->caret = 0;
        e->scrollX = 0;
        e->firstLine = 0;
        e->modified = false;
        e->canUndo = false;
        e->pendingLead = -1;
        SyncWindowText(hwnd, e);
        {
            FontDC f(hwnd);
            Layout(hwnd, e, f.dc);
        }
        NotifyCommand(hwnd, EN_UPDATE);
        Refresh(hwnd, e);
        NotifyCommand(hwnd, EN_CHANGE);
        return TRUE;
    }
    case WM_SETFOCUS: {
        // Must be set before PlaceCaret, which does nothing without it. A new caret starts hidden,
        // hence the ShowCaret after it is placed.
        e->focused = true;
        FontDC f(hwnd);
        CreateCaret(hwnd, nullptr, 1, LineHeight(f.dc));
        PlaceCaret(hwnd, e, f.dc);
        ShowCaret(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyCommand(hwnd, EN_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS:
        e->focused = false;
        // A lead byte left waiting must not join a byte typed after the focus returns.
        e->pendingLead = -1;
        DestroyCaret();
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyCommand(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_CHAR:
        OnChar(hwnd, e, static_cast<unsigned char>(wParam));
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // The edit of a combo box leaves the list keys to the box.
        if (HWND parent = GetParent(hwnd); parent != nullptr && IsClass(parent, WC_COMBOBOX) &&
                                           ComboWantsKey(parent, UINT(wParam), message == WM_SYSKEYDOWN)) {
            return SendMessage(parent, message, wParam, lParam);
        }
        if (message == WM_SYSKEYDOWN) {
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        OnKeyDown(hwnd, e, UINT(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != hwnd) {
            SetFocus(hwnd);
        }
        FontDC f(hwnd);
        const size_t pos = PointToPos(hwnd, e, f.dc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (message == WM_LBUTTONDBLCLK) {
            // A double click selects the word under the mouse.
            size_t a = pos;
            size_t b = pos;
            // Only blanks, tabs and line breaks separate words, so punctuation and double-byte
            // characters belong to them. In "ab, cd" a double click on "a" selects "ab,".
            auto isWord = [&](size_t i) {
                return e->text[i] != ' ' && e->text[i] != '\t' && e->text[i] != '\r' && e->text[i] != '\n';
            };
            while (a > 0 && isWord(PrevChar(e->text, a))) {
                a = PrevChar(e->text, a);
            }
            while (b < e->text.size() && isWord(b)) {
                b += CharLength(e->text, b);
            }
            SetSelection(hwnd, e, a, b);
            return 0;
        }
        // Shift with a click extends from the existing anchor. Capture keeps mouse moves coming
        // while the button is held outside the window.
        SetSelection(hwnd, e, (wParam & MK_SHIFT) ? e->anchor : pos, pos);
        SetCapture(hwnd);
        e->tracking = true;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (e->tracking) {
            FontDC f(hwnd);
            const size_t pos = PointToPos(hwnd, e, f.dc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // Skips the layout and repaint while the mouse stays over the same position. When it
            // changes, SetSelection scrolls the caret into view, so dragging past an edge scrolls.
            if (pos != e->caret) {
                SetSelection(hwnd, e, e->anchor, pos);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (e->tracking) {
            // Cleared first because ReleaseCapture itself sends WM_CAPTURECHANGED. That message
            // also ends the drag when another window takes the capture.
            e->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        e->tracking = false;
        return 0;
    case WM_VSCROLL:
        if (Multi(hwnd)) {
            FontDC f(hwnd);
            const int page = VisibleLines(hwnd, f.dc);
            int line = 0;
            if (!ScrolledLine(hwnd, SB_VERT, wParam, e->firstLine, page, int(e->lines.size()), &line)) {
                return 0;
            }
            // Stops with the last page full: 20 lines and a page of 8 allow firstLine up to 12.
            // The caret position in the text does not change, only its place on screen.
            e->firstLine = std::clamp(line, 0, std::max(0, int(e->lines.size()) - page));
            UpdateScrollBars(hwnd, e, f.dc);
            PlaceCaret(hwnd, e, f.dc);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_MOUSEWHEEL:
        if (Multi(hwnd)) {
            // A notch away from the user is 120, which gives -3, three lines toward the start of
            // the text.
            const int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
            SendMessage(hwnd, EM_LINESCROLL, 0, lines);
        }
        return 0;
    case WM_CUT:
        // The password test is repeated here because Copy would silently do nothing, and the text
        // would then be deleted without reaching the clipboard.
        if (!ReadOnly(hwnd) && e->password == 0 && e->SelEnd() > e->SelStart()) {
            Copy(hwnd, e);
            ReplaceSelection(hwnd, e, std::string(), true);
        }
        return 0;
    case WM_COPY:
        Copy(hwnd, e);
        return 0;
    case WM_PASTE:
        if (std::string text = ClipboardText(); !ReadOnly(hwnd) && !text.empty()) {
            // A numeric control refuses the whole paste if it holds anything but digits, rather
            // than filtering it; "12 3" inserts nothing.
            if (StyleOf(hwnd) & ES_NUMBER) {
                if (text.find_first_not_of("0123456789") != std::string::npos) {
                    MessageBeep(0);
                    return 0;
                }
            }
            ReplaceSelection(hwnd, e, text, true);
        }
        return 0;
    case WM_CLEAR:
        if (!ReadOnly(hwnd) && e->SelEnd() > e->SelStart()) {
            ReplaceSelection(hwnd, e, std::string(), true);
        }
        return 0;
    case WM_UNDO:
    case EM_UNDO: {
        if (!e->canUndo) {
            return FALSE;
        }
        // Swapping instead of copying leaves the undone state in the undo fields, so a second undo
        // acts as redo. canUndo stays set for that reason.
        std::swap(e->text, e->undoText);
        std::swap(e->anchor, e->undoAnchor);
        std::swap(e->caret, e->undoCaret);
        e->modified = true;
        SyncWindowText(hwnd, e);
        NotifyCommand(hwnd, EN_UPDATE);
        Refresh(hwnd, e);
        NotifyCommand(hwnd, EN_CHANGE);
        return TRUE;
    }
    case EM_CANUNDO:
        return e->canUndo;
    case EM_EMPTYUNDOBUFFER:
        e->canUndo = false;
        return 0;
    case EM_GETSEL:
        if (wParam != 0) {
            *reinterpret_cast<DWORD*>(wParam) = DWORD(e->SelStart());
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = DWORD(e->SelEnd());
        }
        // Each half of the result holds 16 bits, so larger positions are reported as 0xFFFF; the
        // DWORD pointers receive the full values.
        return MAKELONG(std::min<size_t>(e->SelStart(), 0xFFFF), std::min<size_t>(e->SelEnd(), 0xFFFF));
    case EM_SETSEL: {
        // -1 as the start removes the selection; -1 as the end (or a start of 0 and end -1) selects all.
        const int start = int(wParam);
        const int end = int(lParam);
        if (start == -1) {
            SetSelection(hwnd, e, e->caret, e->caret);
            return 0;
        }
        // A negative start other than -1 turns into a huge size_t and is therefore clamped to the
        // end of the text.
        const size_t a = size_t(start) > e->text.size() ? e->text.size() : size_t(start);
        const size_t b = end < 0 || size_t(end) > e->text.size() ? e->text.size() : size_t(end);
        SetSelection(hwnd, e, a, b);
        return 0;
    }
    case EM_REPLACESEL:
        ReplaceSelection(hwnd, e, lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "", wParam != 0);
        return 0;
    case EM_LIMITTEXT:
        // Zero asks for the largest limit. Existing text longer than a new limit is kept; only
        // later insertions are held to it.
        e->limit = wParam == 0 ? 0x7FFFFFFE : size_t(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return LRESULT(e->limit);
    case EM_GETMODIFY:
        return e->modified;
    case EM_SETMODIFY:
        e->modified = wParam != 0;
        return 0;
    case EM_SETREADONLY: {
        const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
        // The flag lives in the window style, where ReadOnly looks it up at each use. The repaint
        // is needed because the background colours depend on it.
        SetWindowLongPtr(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~LONG_PTR(ES_READONLY)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        e->password = char(wParam);
        Refresh(hwnd, e);
        return 0;
    case EM_GETPASSWORDCHAR:
        return static_cast<unsigned char>(e->password);
    case EM_SETMARGINS:
        // The flags in wParam choose which margins change: the low word of lParam is the left one,
        // the high word the right one. Refresh follows because the margins alter the wrapping
        // width.
        if (wParam & EC_LEFTMARGIN) {
            e->marginLeft = LOWORD(lParam);
        }
        if (wParam & EC_RIGHTMARGIN) {
            e->marginRight = HIWORD(lParam);
        }
        Refresh(hwnd, e);
        return 0;
    case EM_GETMARGINS:
        return MAKELONG(e->marginLeft, e->marginRight);
    case EM_GETLINECOUNT:
        return LRESULT(e->lines.size());
    case EM_GETFIRSTVISIBLELINE:
        return Multi(hwnd) ? e->firstLine : 0;
    case EM_LINEINDEX: {
        // -1 stands for the line holding the caret. A line number out of range returns -1, which
        // cannot be confused with the start offset 0.
        const int line = int(wParam) == -1 ? LineOf(e, e->caret) : int(wParam);
        return line >= 0 && line < int(e->lines.size()) ? LRESULT(e->lines[size_t(line)].start) : -1;
    }
    case EM_LINEFROMCHAR: {
        const size_t pos = int(wParam) == -1 ? e->caret : std::min(size_t(wParam), e->text.size());
        return LineOf(e, pos);
    }
    case EM_LINELENGTH: {
        // The argument is a character position, not a line number, and is clamped to the text; -1
        // uses the caret.
        const size_t pos = int(wParam) == -1 ? e->caret : std::min(size_t(wParam), e->text.size());
        const Line& l = e->lines[size_t(LineOf(e, pos))];
        return LRESULT(l.end - l.start);
    }
    case EM_GETLINE: {
        // The first WORD of the buffer holds its size; the line is not terminated.
        if (int(wParam) < 0 || size_t(wParam) >= e->lines.size() || lParam == 0) {
            return 0;
        }
        auto* buffer = reinterpret_cast<char*>(lParam);
        WORD size;
        // Copied out bytewise since a char buffer need not be aligned for a WORD. It has to be
        // read before the text is written, which overwrites the same bytes.
        std::memcpy(&size, buffer, sizeof size);
        const Line& l = e->lines[wParam];
        const size_t n = std::min<size_t>(size, l.end - l.start);
        std::memcpy(buffer, e->text.data() + l.start, n);
        return LRESULT(n);
    }
    case EM_LINESCROLL: {
        FontDC f(hwnd);
        if (Multi(hwnd)) {
            // Allows scrolling until the last line stands at the top. The caret does not follow,
            // so it may end up outside the view.
            e->firstLine = std::clamp(e->firstLine + int(lParam), 0, std::max(0, int(e->lines.size()) - 1));
        }
        e->scrollX = std::max(0, e->scrollX + int(wParam) * TextWidth(f.dc, "x", 1));
        UpdateScrollBars(hwnd, e, f.dc);
        PlaceCaret(hwnd, e, f.dc);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SCROLLCARET:
        Refresh(hwnd, e);
        return TRUE;
    case EM_GETRECT:
        if (lParam != 0) {
            *reinterpret_cast<RECT*>(lParam) = FormatRect(hwnd, e);
        }
        return 0;
    case EM_POSFROMCHAR: {
        FontDC f(hwnd);
        const POINT p = PosToPoint(hwnd, e, f.dc, std::min(size_t(wParam), e->text.size()));
        return MAKELONG(p.x, p.y);
    }
    case EM_CHARFROMPOS: {
        FontDC f(hwnd);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const size_t pos = PointToPos(hwnd, e, f.dc, p);
        // The low word is the byte offset and the high word the line index, each cut to 16 bits.
        return MAKELONG(pos, LineOf(e, pos));
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
