/*
 * Lets an operator build a rule on captured POS text. Raw bytes are appended to m_RawData by the
 * receiving callback; m_FilterData starts as a copy and is changed by the rule items in their list
 * order, each working on what the previous one left. Because the items destroy text, the filtered
 * sample is rebuilt from the raw one when a marker is exchanged. Selections arrive in display
 * form, where control bytes are escapes, and are converted back to bytes before they become items.
 * m_captureLock guards the samples and the notification, which is called outside it.
 */
#include "pos/pos_rule_sample.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CPosRuleSample::CPosRuleSample() {
    InitPosDataBuf(&m_RawData);
    InitPosDataBuf(&m_FilterData);
    memset(&m_StartItem, 0, sizeof m_StartItem);
    memset(&m_EndItem, 0, sizeof m_EndItem);
}

// Converts in place and makes the text longer, so the buffer must hold POS_TEXT_SIZE bytes however
// small *length is. "A", 0x0D, 0x0A becomes "A<0D><0A>" followed by a real line feed.
void CPosRuleSample::ToDisplayText(char* buffer, LONG* length) {
    if (!buffer || !length || *length <= 0)
        return;
    const LONG len = std::min<LONG>(*length, POS_TEXT_SIZE);
    const std::string in(buffer, static_cast<size_t>(len));
    std::string out;
    LONG i = 0;
    while (i < len) {
        const BYTE b = static_cast<BYTE>(in[static_cast<size_t>(i)]);
        // A double-byte character is copied whole, so that its second byte is not mistaken for a
        // character of its own. Which bytes lead depends on the system's ANSI code page.
        if (IsDBCSLeadByte(b) && i + 1 < len) {
            out.append(in, static_cast<size_t>(i), 2);
            i += 2;
            continue;
        }
        if (b >= 0x20 && b <= 0x7E) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        char escape[16];
        // High bytes are widened with their sign, so 0x80 is written as <FFFFFF80>. HexValue keeps
        // only the low eight bits and so gets 0x80 back.
        if (b < 0x20 || b == 0x7F)
            snprintf(escape, sizeof escape, "<%02X>", b);
        else
            snprintf(escape, sizeof escape, "<%02X>",
                     static_cast<unsigned>(static_cast<int>(static_cast<signed char>(b))));
        std::string piece = escape;
        // The escape alone would run the lines together, so a line feed, or a carriage return
        // followed by something else, also breaks the display line. In a CR LF pair only the LF
        // does so.
        if (b == '\n' || (b == '\r' && i + 1 < len && in[static_cast<size_t>(i) + 1] != '\n'))
            piece.push_back('\n');
        // The total after this insertion: converted part, the escape and the bytes still raw.
        if (out.size() + piece.size() + static_cast<size_t>(len - i - 1) >= POS_TEXT_SIZE)
            break;
        out += piece;
        ++i;
    }
    // Whatever did not fit in escaped form is appended raw. The check in the loop has kept the
    // total within the buffer.
    out.append(in, static_cast<size_t>(i), std::string::npos);
    memcpy(buffer, out.data(), out.size());
    if (out.size() < POS_TEXT_SIZE)
        buffer[out.size()] = 0;
    *length = static_cast<LONG>(out.size());
}

std::string CPosRuleSample::ToDisplayText(const BYTE* bytes, LONG length) {
    // Full size from the start, since the in-place conversion may grow the text up to it.
    std::string buffer(POS_TEXT_SIZE, '\0');
    LONG n = std::min<LONG>(std::max<LONG>(length, 0), POS_TEXT_SIZE);
    if (n > 0)
        memcpy(buffer.data(), bytes, static_cast<size_t>(n));
    ToDisplayText(buffer.data(), &n);
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

// Keeps the low byte of the number: "0D" gives 0 * 16 + 13 = 13, and longer digit strings lose
// their upper part. No digits, as in "<>", give 0.
BYTE CPosRuleSample::HexValue(const char* digits, int count) {
    if (!digits || count < 1)
        return 0;
    unsigned value = 0;
    for (int k = 0; k < count; ++k) {
        const char c = digits[k];
        const unsigned d = c >= 'a' && c <= 'f'   ? unsigned(c - 'a' + 10)
                           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                  : unsigned(c - 0x30);
        value = value * 16 + d;
    }
    return static_cast<BYTE>(value);
}

// The reverse of ToDisplayText, also in place. The result is never longer than the input, and the
// rest of the input's length is zeroed: the 11 characters "AB<0D><0A>" with a line feed become 4
// bytes and 7 zeros.
BOOL CPosRuleSample::FromDisplayText(char* text, LONG* length) {
    if (!text || !length)
        return FALSE;
    // Real line breaks in display text were only put there for reading; the breaks that count are
    // present as escapes, so these are dropped.
    std::string in;
    for (LONG i = 0; i < *length; ++i)
        if (text[i] != '\r' && text[i] != '\n')
            in.push_back(text[i]);
    std::string out;
    for (size_t i = 0; i < in.size();) {
        const size_t close = in[i] == '<' ? in.find('>', i + 1) : std::string::npos;
        if (close == std::string::npos) {
            // A "<" without a closing ">" is taken as it stands.
            out.push_back(in[i++]);
            continue;
        }
        out.push_back(static_cast<char>(HexValue(in.data() + i + 1, static_cast<int>(close - i - 1))));
        i = close + 1;
    }
    memcpy(text, out.data(), out.size());
    if (static_cast<LONG>(out.size()) < *length)
        memset(text + out.size(), 0, static_cast<size_t>(*length) - out.size());
    *length = static_cast<LONG>(out.size());
    return TRUE;
}

// Widens a selection so that no escape is cut in half. In "A<0D>B" a selection from 2 to 3 covers
// only the "0" and grows to 1 to 5, the whole "<0D>". An empty selection is only clamped to the
// text.
void CPosRuleSample::SnapSelection(const std::string& text, LONG* start, LONG* end) {
    const LONG L = static_cast<LONG>(text.size());
    LONG s = std::clamp<LONG>(*start, 0, L), e = std::clamp<LONG>(*end, 0, L);
    // The limit is applied before the widening, so the result can be a few characters longer than
    // 96.
    if (e - s >= 96)
        e = s + 96;
    if (e > s) {
        // Looks left for the nearest bracket. A ">" means that the start lies outside an escape, a
        // "<" that it lies inside one.
        for (LONG p = s; p > 0; --p) {
            const char c = text[static_cast<size_t>(p - 1)];
            if (c == '>')
                break;
            if (c == '<') {
                s = p - 1;
                break;
            }
        }
        for (LONG p = e; p < L; ++p) {
            const char c = text[static_cast<size_t>(p)];
            if (c == '<')
                break;
            if (c == '>') {
                e = p + 1;
                break;
            }
        }
    }
    *start = s;
    *end = e;
}

// The length test comes first, so bytes beyond the filtered text are never compared.
bool CPosRuleSample::Matches(LONG i, const BYTE* bytes, LONG n) const {
    return i + n <= m_FilterData.Length && memcmp(m_FilterData.Text + i, bytes, static_cast<size_t>(n)) == 0;
}

// Overwrites the marker in place and leaves the length as it was. A marker of 4 bytes becomes CR,
// LF and two spaces; a marker of a single byte has room only for LF.
BOOL CPosRuleSample::ApplyLineBreak(const BYTE* bytes, LONG n) {
    if (!bytes || n <= 0 || n > POS_ITEM_DATA)
        return FALSE;
    for (LONG i = 0; i < m_FilterData.Length; ++i) {
        if (!Matches(i, bytes, n))
            continue;
        memset(m_FilterData.Text + i, ' ', static_cast<size_t>(n));
        if (n >= 2) {
            m_FilterData.Text[i] = '\r';
            m_FilterData.Text[i + 1] = '\n';
        } else {
            m_FilterData.Text[i] = '\n';
        }
    }
    return TRUE;
}

// Ignored text is blanked, not removed, so the text around it keeps its column.
BOOL CPosRuleSample::ApplyIgnore(const BYTE* bytes, LONG n) {
    if (!bytes || n <= 0 || n > POS_ITEM_DATA)
        return FALSE;
    for (LONG i = 0; i < m_FilterData.Length; ++i)
        if (Matches(i, bytes, n))
            memset(m_FilterData.Text + i, ' ', static_cast<size_t>(n));
    return TRUE;
}

// A shorter replacement is padded with spaces and the length stays; a longer one pushes the rest
// of the text back. Replacing "1" by "123" in "A1B" moves "B" by two places and gives "A123B".
BOOL CPosRuleSample::ApplyReplace(const BYTE* bytes, LONG n, const BYTE* replacement, LONG m) {
    if (!bytes || !replacement || n <= 0 || m <= 0 || n > POS_ITEM_DATA || m > POS_ITEM_DATA)
        return FALSE;
    POS_DATA_BUF& f = m_FilterData;
    for (LONG i = 0; i < f.Length;) {
        if (!Matches(i, bytes, n)) {
            ++i;
            continue;
        }
        if (m <= n) {
            if (m < n)
                memset(f.Text + i, ' ', static_cast<size_t>(n));
            memcpy(f.Text + i, replacement, static_cast<size_t>(m));
            // Continues behind the inserted bytes. Searching them again would make a replacement
            // of "A" by "AA" match its own result until the buffer was full.
            i += m;
        } else if (f.Length + (m - n) < POS_TEXT_SIZE) {
            // The ranges overlap, hence memmove, and f.Length must still be the old length here.
            memmove(f.Text + i + m, f.Text + i + n, static_cast<size_t>(f.Length - i - n));
            memcpy(f.Text + i, replacement, static_cast<size_t>(m));
            f.Length += m - n;
            i += m;
        } else {
            i += n; // no room to grow: this occurrence stays
        }
    }
    return TRUE;
}

LONG CPosRuleSample::FindFirst(const BYTE* marker, LONG n) const {
    if (!marker || n <= 0)
        return -1;
    for (LONG i = 0; i < m_FilterData.Length; ++i)
        if (Matches(i, marker, n))
            return i;
    return -1;
}

// The marker itself stays as the beginning of the text: with "ST" in "xxSTab" two bytes go and
// "STab" remains. Without a match the text is left alone.
BOOL CPosRuleSample::CutBeforeStart(const BYTE* marker, LONG n) {
    const LONG i = FindFirst(marker, n);
    if (i < 0)
        return FALSE;
    POS_DATA_BUF& f = m_FilterData;
    memmove(f.Text, f.Text + i, static_cast<size_t>(f.Length - i));
    // Clears the bytes freed at the end, so that no remains of the old text stand behind the new
    // length.
    memset(f.Text + f.Length - i, 0, static_cast<size_t>(i));
    f.Length -= i;
    return TRUE;
}

// The first occurrence counts, and the marker stays as the end of the text. If an earlier item
// changed the marker's bytes, it is not found here.
BOOL CPosRuleSample::CutAfterEnd(const BYTE* marker, LONG n) {
    const LONG i = FindFirst(marker, n);
    if (i < 0)
        return FALSE;
    memset(m_FilterData.Text + i + n, 0, static_cast<size_t>(POS_TEXT_SIZE - i - n));
    m_FilterData.Length = i + n;
    return TRUE;
}

// Compares whole items, including the bytes behind the used lengths, so two items match only if
// their unused bytes agree too.
PosRuleItemList::iterator CPosRuleSample::FindMarkerItem(const POS_RULE_ITEM& item) {
    for (auto it = m_RuleItems.begin(); it != m_RuleItems.end(); ++it)
        if (memcmp(&*it, &item, sizeof item) == 0)
            return it;
    return m_RuleItems.end();
}

// Data2 holds the bytes to look for and Data1 the replacement. Start and end markers are
// remembered even when apply is false, because MarkItem needs them to find the item to exchange.
// Callers hold m_captureLock.
void CPosRuleSample::ProcessRuleItem(const POS_RULE_ITEM& item, bool apply) {
    if (item.Len1 < 0 || item.Len1 > POS_ITEM_DATA || item.Len2 < 0 || item.Len2 > POS_ITEM_DATA)
        return;
    switch (item.Type) {
    case POS_ITEM_LINEBREAK:
        if (apply)
            ApplyLineBreak(item.Data2, item.Len2);
        break;
    case POS_ITEM_IGNORE:
        if (apply)
            ApplyIgnore(item.Data2, item.Len2);
        break;
    case POS_ITEM_REPLACE:
        if (apply)
            ApplyReplace(item.Data2, item.Len2, item.Data1, item.Len1);
        break;
    case POS_ITEM_START:
        m_StartItem = item;
        if (apply)
            CutBeforeStart(item.Data2, item.Len2);
        break;
    case POS_ITEM_END:
        m_EndItem = item;
        if (apply)
            CutAfterEnd(item.Data2, item.Len2);
        break;
    default:
        break;
    }
}

void CPosRuleSample::RefilterSample() {
    AutoLock lock(m_captureLock.get());
    // Always from the raw text: running the items over an already filtered one would apply them
    // twice.
    m_FilterData = m_RawData;
    for (const POS_RULE_ITEM& item : m_RuleItems)
        ProcessRuleItem(item, true);
}

bool CPosRuleSample::MarkItem(LONG type, const std::string& selection, const std::string& replacement) {
    if (selection.empty())
        return false;
    char work[POS_ITEM_DATA] = {};
    LONG n = static_cast<LONG>(std::min<size_t>(selection.size(), sizeof work));
    // The selection is cut to the size of work while still in display form, and only then turned
    // into bytes, so an escape counts with all its characters.
    memcpy(work, selection.data(), static_cast<size_t>(n));
    FromDisplayText(work, &n);
    const LONG m = static_cast<LONG>(std::min<size_t>(replacement.size(), 32));
    // The replacement is taken as typed, up to 32 characters, without decoding escapes. Other item
    // types store no replacement length.
    const POS_RULE_ITEM item =
        PosRuleItem(type, work, n, replacement.data(), type == POS_ITEM_REPLACE ? m : 0);
    AutoLock lock(m_captureLock.get());
    if (type == POS_ITEM_START || type == POS_ITEM_END) {
        POS_RULE_ITEM& current = type == POS_ITEM_START ? m_StartItem : m_EndItem;
        // A rule built here keeps one start and one end marker: marking again exchanges the item
        // already in the list. Before the first marking, current is all zeros and the new item is
        // appended.
        auto it = FindMarkerItem(current);
        if (it == m_RuleItems.end()) {
            m_RuleItems.push_back(item);
        } else {
            // The marker keeps its place in the order; the sample is recomputed without the old one.
            *it = item;
            m_FilterData = m_RawData;
            for (const POS_RULE_ITEM& each : m_RuleItems)
                ProcessRuleItem(each, true);
        }
        current = item;
        ProcessRuleItem(item, true);
    } else {
        m_RuleItems.push_back(item);
        ProcessRuleItem(item, true);
    }
    m_bModified = true;
    return true;
}

// Returns how many bytes were taken, which is fewer than offered when the sample is nearly full
// and 0 when it is full.
LONG CPosRuleSample::AppendRaw(const BYTE* bytes, LONG length) {
    if (!bytes || length < 1)
        return 0;
    void (*notify)(void*) = nullptr;
    void* context = nullptr;
    LONG take = 0;
    {
        AutoLock lock(m_captureLock.get());
        take = std::min<LONG>(length, POS_TEXT_MAX - m_RawData.Length);
        if (take > 0) {
            memcpy(m_RawData.Text + m_RawData.Length, bytes, static_cast<size_t>(take));
            m_RawData.Length += take;
        }
        // New text undoes the filtering on show; the rule items stay in their list and take effect
        // again with RefilterSample.
        m_FilterData = m_RawData;
        m_bModified = true;
        notify = m_notify;
        context = m_notifyContext;
    }
    // Called after the lock is released, so the receiver may call Snapshot from here. The pair was
    // copied earlier, so a call can still arrive just after SetNotify has changed it, and the old
    // context must outlive that call.
    if (notify)
        notify(context);
    return take;
}

// The user pointer given with this callback must be the CPosRuleSample itself. The full length is
// reported back even when the sample had no room for all of it.
int CPosRuleSample::OnRawPosData(LONG, const BYTE* bytes, LONG length, void* user) {
    if (!bytes || length < 1 || !user)
        return 0;
    static_cast<CPosRuleSample*>(user)->AppendRaw(bytes, length);
    return length;
}

void CPosRuleSample::SetNotify(void (*notify)(void*), void* context) {
    AutoLock lock(m_captureLock.get());
    m_notify = notify;
    m_notifyContext = context;
}

// Only the text goes; the rule items, both markers and the modified flag stay.
void CPosRuleSample::ClearSamples() {
    AutoLock lock(m_captureLock.get());
    InitPosDataBuf(&m_RawData);
    InitPosDataBuf(&m_FilterData);
}

bool CPosRuleSample::Modified() {
    AutoLock lock(m_captureLock.get());
    return m_bModified;
}

// Both samples are copied under one lock, so they belong together. Either pointer may be null.
void CPosRuleSample::Snapshot(POS_DATA_BUF* raw, POS_DATA_BUF* filtered) {
    AutoLock lock(m_captureLock.get());
    if (raw)
        *raw = m_RawData;
    if (filtered)
        *filtered = m_FilterData;
}
