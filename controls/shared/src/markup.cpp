/*
 * Parses markup text into a flat index of element records that hold offsets into m_text, and edits
 * text and index together. Load runs Parse, which takes tokens from NextToken and links the
 * elements by index number; malformed input still yields an index, with the problem kept as flags
 * and a message. A cursor of parent, current and child position is moved by the Find, Enter and
 * Leave methods and tells the Append methods where to insert. Position 0 is the document itself,
 * so 0 also means "none" in links and cursor fields.
 */
#include "controls/shared/markup.h"

#include "platform/win32/win32.h"

#include <cstdio>
#include <cstring>

namespace ctl {

namespace {

// The low 16 bits of flagsLevel hold the depth of the element, so flags start at bit 16.
constexpr std::uint32_t kFirstChild = 1u << 16;
constexpr std::uint32_t kNotEnded = 1u << 17;
constexpr std::uint32_t kErrorInside = 1u << 18;
constexpr std::uint32_t kIllFormed = 1u << 19;
// tagLengths packs both tag lengths into 32 bits: the end tag has the top 10 bits (up to 1023),
// the start tag the low 22 (up to 0x3FFFFF).
constexpr std::uint32_t kMaxEndTag = 1023;
constexpr std::uint32_t kMaxStartTag = 0x3FFFFF;

// Only start tags get an index record. Text and CDATA are scanned again when TextOf needs them.
enum NodeKind {
    kEndTag = 0,
    kStartTag = 1,
    kTextNode = 2,
    kWhitespace = 4,
    kCData = 8,
    kProcessing = 16,
    kComment = 32,
    kDeclaration = 64,
    kErrorNode = -1,
    kEndOfDocument = -2,
};

bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Range of the first byte of a two-byte GBK character. The second byte can equal an ASCII
// character such as a backslash, so scanners step over both bytes at once.
bool IsLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Fills a message with one "%s" (a name of any length) and one "%d" (an offset).
std::string Format(const char* format, const std::string& name, std::size_t offset) {
    std::string out;
    for (const char* f = format; *f; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            // The name is appended without being scanned, so a "%" inside it is not taken for a
            // placeholder.
            out += name;
            ++f;
        } else if (f[0] == '%' && f[1] == 'd') {
            out += std::to_string(offset);
            ++f;
        } else {
            out += *f;
        }
    }
    return out;
}

} // namespace

// Quotes stay as they are, so the result suits element content but not attribute values.
std::string EscapeMarkupText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 10 + 7);
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". Numeric references come out
// as GBK bytes: "&#20013;" is 0x4E2D and gives D6 D0. What cannot be decoded stays in the text
// unchanged.
std::string UnescapeMarkupText(const char* text, std::size_t size) {
    static const struct {
        const char* entity;
        char c;
    } kNamed[] = {{"&lt;", '<'}, {"&amp;", '&'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string out;
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto& n : kNamed) {
            const std::size_t len = std::strlen(n.entity);
            if (size - i >= len && std::memcmp(text + i, n.entity, len) == 0) {
                out += n.c;
                i += len;
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (size - i >= 3 && text[i + 1] == '#') {
            const bool hex = text[i + 2] == 'x';
            const std::size_t from = i + (hex ? 3 : 2);
            std::size_t semi = from;
            // At most 7 digits are accepted. Seven hex digits reach 0xFFFFFFF, so `value` cannot
            // overflow 32 bits.
            while (semi < size && semi - from <= 7 && text[semi] != ';')
                ++semi;
            if (semi < size && text[semi] == ';' && semi - from <= 7) {
                unsigned long value = 0;
                std::size_t k = from;
                for (; k < semi; ++k) {
                    const char c = text[k];
                    int digit = -1;
                    if (c >= '0' && c <= '9')
                        digit = c - '0';
                    else if (hex && c >= 'a' && c <= 'f')
                        digit = c - 'a' + 10;
                    else if (hex && c >= 'A' && c <= 'F')
                        digit = c - 'A' + 10;
                    if (digit < 0)
                        break;
                    value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
                }
                // A digit loop that stopped early leaves a value that is still used, provided at
                // least one digit was read. Zero and values that do not fit one WCHAR are left as
                // text.
                if (k > from && value != 0 && value <= 0xFFFF) {
                    const WCHAR wide = static_cast<WCHAR>(value);
                    char converted[8] = {};
                    BOOL defaulted = FALSE;
                    const int n = WideCharToMultiByte(CP_GBK, 0, &wide, 1, converted, sizeof converted,
                                                      nullptr, &defaulted);
                    // `defaulted` is set when GBK has no such character. The reference is then
                    // kept instead of turning into a replacement character.
                    if (n > 0 && !defaulted) {
                        out.append(converted, static_cast<std::size_t>(n));
                        i = semi + 1;
                        continue;
                    }
                }
            }
        }
        // Copies just the "&"; the rest of the undecoded reference follows as ordinary characters.
        out += text[i++];
    }
    return out;
}

// Offsets count from the start of m_text, not from the token. The default type makes an untouched
// token mean the end of the input.
struct MarkupDocument::Token {
    int type = kEndOfDocument;
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t nameStart = 0;
    std::size_t nameLength = 0;
    bool empty = false;
    std::string error;
};

// Loading nothing creates record 0, which the other methods index without checking.
MarkupDocument::MarkupDocument() {
    Load(nullptr);
}

// Reads one token from `p` without looking at what came before, which lets TextOf run it over the
// inside of a single element. Callers continue at start + length.
MarkupDocument::Token MarkupDocument::NextToken(std::size_t p, std::size_t end) const {
    const char* t = m_text.data();
    Token k;
    k.start = p;
    if (p >= end)
        return k;
    // Gives 0 from `end` on, so looking a few bytes ahead needs no bounds test and matches no
    // markup character.
    auto at = [&](std::size_t i) -> unsigned char { return i < end ? static_cast<unsigned char>(t[i]) : 0; };
    auto unterminated = [&](const char* what) {
        k.type = kErrorNode;
        k.length = end - p;
        k.error = Format("%s at offset %d unterminated", what, p);
        return k;
    };
    // An error node ends just before the next "<" or just after the next ">".
    auto incorrect = [&](const char* what) {
        k.type = kErrorNode;
        std::size_t q = p + 1;
        while (q < end && t[q] != '<' && t[q] != '>')
            q += IsLead(at(q)) ? 2 : 1;
        if (q < end && t[q] == '>')
            ++q;
        k.length = (q > end ? end : q) - p;
        k.error = Format("Incorrect %s at offset %d", what, p);
        return k;
    };
    // Finds a ">" whose preceding bytes (from `from` on) close the node with `terminator`.
    auto closedBy = [&](std::size_t from, const char* terminator) -> std::size_t {
        const std::size_t len = std::strlen(terminator);
        for (std::size_t q = from; q < end; ++q) {
            if (t[q] == '>' && q + 1 >= from + len && std::memcmp(t + q + 1 - len, terminator, len) == 0)
                return q + 1;
        }
        return std::string::npos;
    };

    if (t[p] != '<') {
        bool blank = true;
        std::size_t q = p;
        // Text ends before a "<" or just after a ">", so "a>b<" gives the tokens "a>" and "b". A
        // ">" makes the token text even when the rest is blank.
        while (q < end && t[q] != '<') {
            if (t[q] == '>') {
                ++q;
                blank = false;
                break;
            }
            if (!IsSpace(at(q)))
                blank = false;
            q += IsLead(at(q)) ? 2 : 1;
        }
        // A two-byte step on a lead byte in last place overshoots by one.
        if (q > end)
            q = end;
        k.type = blank ? kWhitespace : kTextNode;
        k.length = q - p;
        return k;
    }
    const unsigned char c = at(p + 1);
    auto nameEnd = [&](std::size_t q) {
        while (q < end && !IsSpace(at(q)) && t[q] != '/' && t[q] != '>')
            q += IsLead(at(q)) ? 2 : 1;
        return q > end ? end : q;
    };
    if (c == '/') {
        k.type = kEndTag;
        k.nameStart = p + 2;
        k.nameLength = nameEnd(p + 2) - k.nameStart;
        // The search covers the whole text, so a hit at or after `end` has to be rejected as well.
        const std::size_t q = m_text.find('>', p + 2);
        if (q == std::string::npos || q >= end)
            return unterminated("Element end tag");
        k.length = q + 1 - p;
        return k;
    }
    // The test from 0x61 up takes in lower-case letters and also the high bytes that start a GBK
    // name.
    if ((c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x61) {
        k.type = kStartTag;
        k.nameStart = p + 1;
        const std::size_t ne = nameEnd(p + 1);
        k.nameLength = ne - k.nameStart;
        char quote = 0;
        std::size_t q = ne;
        // A ">" inside a quoted attribute value does not end the tag. A quote that is never closed
        // runs to the end and makes the tag unterminated.
        for (; q < end; ++q) {
            const char d = t[q];
            if (quote) {
                if (d == quote)
                    quote = 0;
            } else if (d == '"' || d == '\'') {
                quote = d;
            } else if (d == '>') {
                break;
            }
        }
        if (q >= end)
            return unterminated("Element tag");
        k.length = q + 1 - p;
        if (q > p + 1 && t[q - 1] == '/') {
            const std::size_t slash = q - 1;
            const unsigned char before = at(slash - 1);
            // The slash closes the element only if it follows the name, a space or a quote. In "<a
            // b=c/>" it belongs to the unquoted value, so the element stays open.
            k.empty = slash == ne || IsSpace(before) || before == '\'' || before == '"';
        }
        return k;
    }
    if (c == '?') {
        k.type = kProcessing;
        const std::size_t q = closedBy(p + 2, "?>");
        if (q == std::string::npos)
            return unterminated("Processing instruction");
        k.length = q - p;
        return k;
    }
    if (c == '!') {
        const unsigned char d = at(p + 2);
        if (d == '-') {
            if (at(p + 3) != '-')
                return incorrect("comment tag");
            k.type = kComment;
            // Searching from p + 4 keeps the opening dashes from serving as closing ones: "<!-->"
            // is not a complete comment.
            const std::size_t q = closedBy(p + 4, "-->");
            if (q == std::string::npos)
                return unterminated("Comment");
            k.length = q - p;
            return k;
        }
        if (d == '[') {
            if (at(p + 3) != 'C')
                return incorrect("tag");
            k.type = kCData;
            const std::size_t q = closedBy(p + 3, "]]>");
            if (q == std::string::npos)
                return unterminated("CDATA Section");
            k.length = q - p;
            return k;
        }
        if (d == 'D') {
            k.type = kDeclaration;
            // Inside the "[...]" subset a ">" does not end the doctype. In "<!DOCTYPE a [<!ELEMENT
            // b ANY>]>" the inner declaration is skipped whole, "]" ends the subset and the last
            // ">" ends the token.
            bool subset = false;
            std::size_t q = p + 2;
            while (true) {
                if (q >= end)
                    return unterminated("Doctype");
                const char e = t[q];
                if (e == '[') {
                    subset = true;
                } else if (e == ']') {
                    subset = false;
                } else if (e == '>' && !subset) {
                    break;
                } else if (e == '<' && subset) {
                    std::size_t r;
                    if (at(q + 1) == '!' && at(q + 2) == '-' && at(q + 3) == '-')
                        r = closedBy(q + 4, "-->");
                    else if (at(q + 1) == '?')
                        r = closedBy(q + 2, "?>");
                    else
                        r = closedBy(q + 1, ">");
                    if (r == std::string::npos)
                        return unterminated("Doctype");
                    // closedBy returns the position after the ">", so the scan goes on from there
                    // without the increment below.
                    q = r;
                    continue;
                }
                ++q;
            }
            k.length = q + 1 - p;
            return k;
        }
        if (d == 'E' || d == 'A' || d == 'N') {
            k.type = kDeclaration;
            const std::size_t q = closedBy(p + 2, ">");
            if (q == std::string::npos)
                return unterminated("tag");
            k.length = q - p;
            return k;
        }
        return incorrect("! tag");
    }
    return incorrect("tag name character");
}

// Keeps the first message of a parse, as later ones are often a result of it. The flag on record 0
// makes IsWellFormed false.
void MarkupDocument::Problem(const std::string& text) {
    m_index[0].flagsLevel |= kIllFormed;
    if (m_error.empty())
        m_error = text;
}

// Appends a record as the last child of `parent`. The `prev` of a first child points to the last
// child instead of a sibling, so appending needs no walk along the list. An only child points to
// itself.
std::uint32_t MarkupDocument::NewRecord(std::uint32_t parent) {
    const auto pos = static_cast<std::uint32_t>(m_index.size());
    m_index.emplace_back();
    // References are taken after emplace_back, because growth can move the records.
    Record& r = m_index.back();
    Record& p = m_index[parent];
    r.parent = parent;
    // Children of the document have level 0, and each step down adds one.
    r.flagsLevel = parent == 0 ? 0 : (p.flagsLevel & 0xFFFF) + 1;
    if (!p.firstChild) {
        p.firstChild = pos;
        r.prev = pos;
        r.flagsLevel |= kFirstChild;
    } else {
        Record& first = m_index[p.firstChild];
        const std::uint32_t last = first.prev;
        m_index[last].next = pos;
        r.prev = last;
        first.prev = pos;
    }
    return pos;
}

// The element keeps only its start tag; its children follow it as siblings in their order.
void MarkupDocument::CloseNotEnded(std::uint32_t pos) {
    Record& r = m_index[pos];
    r.length = r.StartTag();
    r.flagsLevel |= kNotEnded;
    const std::uint32_t parent = r.parent;
    // The element ends up without content, so the mark for an error inside moves to its parent.
    // The document record does not take it.
    if (r.flagsLevel & kErrorInside) {
        r.flagsLevel &= ~kErrorInside;
        if (parent)
            m_index[parent].flagsLevel |= kErrorInside;
    }
    const std::uint32_t first = r.firstChild;
    if (!first)
        return;
    const std::uint32_t last = m_index[first].prev;
    // In "<a><b><c/></a>" b is never ended: it keeps its 3 bytes, and c moves from level 2 to
    // level 1 as the sibling after b. None of the moved children can be a first child, since b
    // stands before them.
    for (std::uint32_t c = first; c; c = m_index[c].next) {
        m_index[c].parent = parent;
        m_index[c].flagsLevel =
            (m_index[c].flagsLevel & ~(kFirstChild | 0xFFFFu)) | ((m_index[c].flagsLevel & 0xFFFF) - 1);
    }
    r.firstChild = 0;
    // Splice the children in after `pos` (which is the last child of its parent while it was open).
    const std::uint32_t after = r.next;
    r.next = first;
    m_index[first].prev = pos;
    m_index[last].next = after;
    // Whichever element follows must point back to the last moved child. If none does, that child
    // is the new last one, which the first child's `prev` has to record.
    Record& p = m_index[parent];
    if (after)
        m_index[after].prev = last;
    else
        m_index[p.firstChild].prev = last;
}

// Names are not stored but read from the text, starting behind the "<". The record must therefore
// have its start and start tag length set.
std::string MarkupDocument::NameOf(std::uint32_t pos) const {
    const Record& r = m_index[pos];
    std::size_t q = r.start + 1;
    const std::size_t end = r.start + r.StartTag();
    while (q < end) {
        const auto c = static_cast<unsigned char>(m_text[q]);
        if (IsSpace(c) || c == '<' || c == '>' || c == '=' || c == '\\' || c == '/' || c == '?' || c == '!')
            break;
        q += IsLead(c) ? 2 : 1;
    }
    if (q > end)
        q = end;
    return m_text.substr(r.start + 1, q - r.start - 1);
}

// `open` holds the elements whose end tag is still awaited, innermost last. Text, comments, CDATA
// and declarations only move `p` forward.
void MarkupDocument::Parse() {
    std::vector<std::uint32_t> open;
    open.reserve(6);
    std::size_t p = 0;
    const std::size_t end = m_text.size();
    while (true) {
        Token k = NextToken(p, end);
        if (k.type == kEndOfDocument)
            break;
        p = k.start + k.length;
        const std::uint32_t parent = open.empty() ? 0 : open.back();
        if (k.type == kStartTag) {
            if (k.length > kMaxStartTag) {
                m_index[parent].flagsLevel |= kErrorInside;
                Problem(Format("Element tag at offset %d too long", "", k.start));
                continue;
            }
            const std::uint32_t pos = NewRecord(parent);
            Record& r = m_index[pos];
            r.start = static_cast<std::uint32_t>(k.start);
            r.tagLengths = static_cast<std::uint32_t>(k.length);
            // An empty element is complete at once and has end tag length 0. Others get their
            // length when they are closed.
            if (k.empty)
                r.length = static_cast<std::uint32_t>(k.length);
            else
                open.push_back(pos);
        } else if (k.type == kEndTag) {
            const std::string name = m_text.substr(k.nameStart, k.nameLength);
            if (k.length > kMaxEndTag) {
                // The index keeps end-tag lengths in 10 bits.
                m_index[parent].flagsLevel |= kErrorInside;
                Problem(Format("End tag '%s' at offset %d too long", name, k.start));
                continue;
            }
            std::size_t match = open.size();
            // Searches from the innermost element outwards, so nested elements of the same name
            // close in the right order.
            for (std::size_t i = open.size(); i-- > 0;) {
                if (NameMatches(open[i], name.c_str(), name.size())) {
                    match = i;
                    break;
                }
            }
            // An end tag without a partner is reported and skipped, and the open elements stay
            // open.
            if (match == open.size()) {
                m_index[parent].flagsLevel |= kErrorInside;
                Problem(Format("No start tag for end tag '%s' at offset %d", name, k.start));
                continue;
            }
            // For "<a><b></a>" the match is a, at depth 0 of 2. Elements inside it are closed as
            // not ended, innermost first, so that each one hands its children to the element
            // around it; then a is closed as usual.
            if (match + 1 != open.size()) {
                const std::uint32_t inner = open.back();
                std::string text = Format("End tag '%s' at offset %d", name, k.start + 1);
                text += Format(" does not match start tag '%s' at offset %d", NameOf(inner),
                               m_index[inner].start);
                Problem(text);
                while (open.size() > match + 1) {
                    CloseNotEnded(open.back());
                    open.pop_back();
                }
            }
            Record& r = m_index[open.back()];
            r.length = static_cast<std::uint32_t>(k.start + k.length - r.start);
            r.tagLengths |= static_cast<std::uint32_t>(k.length) << 22;
            open.pop_back();
        } else if (k.type == kErrorNode) {
            m_index[parent].flagsLevel |= kErrorInside;
            Problem(k.error);
        }
    }
    // Elements left open at the end of the text are closed from the inside out for the same
    // reason.
    while (!open.empty()) {
        const std::uint32_t pos = open.back();
        Problem(Format("Element '%s' at offset %d not ended", NameOf(pos), m_index[pos].start));
        CloseNotEnded(pos);
        open.pop_back();
    }
}

// Replaces text, index, cursor and message. Positions held from before are meaningless afterwards.
// A null pointer counts as an empty text.
bool MarkupDocument::Load(const char* text) {
    m_error.clear();
    m_text = text ? text : "";
    ResetCursor();
    m_index.clear();
    m_index.reserve(m_text.size() / 64 + 8);
    // Record 0 must exist before Parse, which uses it as the parent of top-level elements.
    m_index.emplace_back();
    if (m_text.empty()) {
        m_index[0].flagsLevel |= kIllFormed;
        m_error = "Empty document";
        return false;
    }
    Parse();
    m_index[0].length = static_cast<std::uint32_t>(m_text.size());
    // These two messages replace one from Parse. For "<a><b/>" the unended a hands b up to the
    // document, so the final message is about the root's sibling.
    const std::uint32_t root = m_index[0].firstChild;
    if (!root) {
        m_index[0].flagsLevel |= kIllFormed;
        m_error = "No root element";
    } else if (m_index[root].next) {
        m_index[0].flagsLevel |= kIllFormed;
        m_error = "Root element has sibling";
    }
    return IsWellFormed();
}

// Looks at the links as well as the flag, so appending a second top-level element also makes the
// document ill-formed.
bool MarkupDocument::IsWellFormed() const {
    if (m_index.empty() || (m_index[0].flagsLevel & kIllFormed))
        return false;
    const std::uint32_t root = m_index[0].firstChild;
    return root && !m_index[root].next;
}

// A null or empty name matches every element. The name may go on after the tag name with a path or
// index character: "item[2]" and "item/x" both match the tag "item", while "items" does not.
bool MarkupDocument::NameMatches(std::uint32_t pos, const char* name, std::size_t nameLen) const {
    if (!name || !*name)
        return true;
    const std::string tag = NameOf(pos);
    if (nameLen < tag.size() || std::memcmp(name, tag.data(), tag.size()) != 0)
        return false;
    if (nameLen == tag.size())
        return true;
    const char c = name[tag.size()];
    return c == ' ' || c == '=' || c == '/' || c == '[' || c == ']';
}

// Searches the siblings behind `after`, or all children of `parent` when `after` is 0. Returns 0
// if nothing matches.
std::uint32_t MarkupDocument::FindAfter(std::uint32_t parent, std::uint32_t after, const char* name) const {
    const std::size_t len = name ? std::strlen(name) : 0;
    for (std::uint32_t c = after ? m_index[after].next : m_index[parent].firstChild; c; c = m_index[c].next) {
        if (NameMatches(c, name, len))
            return c;
    }
    return 0;
}

// Moves forward among the siblings, so repeated calls visit successive matches. A failed search
// leaves the cursor in place. The child position belonged to the old element and is cleared.
bool MarkupDocument::FindElement(const char* name) {
    const std::uint32_t found = FindAfter(m_parent, m_current, name);
    if (!found)
        return false;
    m_current = found;
    m_child = 0;
    m_nodeType = 1;
    return true;
}

// With no current element, the first one found at this level becomes current and stays so even if
// the child search then fails.
bool MarkupDocument::FindChildElement(const char* name) {
    if (!m_current && !FindElement(nullptr))
        return false;
    const std::uint32_t found = FindAfter(m_current, m_child, name);
    if (!found)
        return false;
    m_child = found;
    return true;
}

// Makes the current element the parent and the found child the current one. Without a found child
// there is no current element, and the next FindElement starts at the first child. This succeeds
// for childless elements too.
bool MarkupDocument::EnterElement() {
    if (!m_current)
        return false;
    m_parent = m_current;
    m_current = m_child;
    m_child = 0;
    m_nodeType = m_current ? 1 : 0;
    return true;
}

// The element being left becomes the child position, so a following FindChildElement goes on
// behind it. Fails at the top level.
bool MarkupDocument::LeaveElement() {
    if (!m_parent)
        return false;
    m_child = m_current;
    m_current = m_parent;
    m_parent = m_index[m_parent].parent;
    m_nodeType = 1;
    return true;
}

void MarkupDocument::ResetCursor() {
    m_parent = m_current = m_child = 0;
    m_nodeType = 0;
}

// Gives text only for elements that were properly ended and have no child elements; others give an
// empty string.
std::string MarkupDocument::TextOf(std::uint32_t pos) const {
    if (!pos || pos >= m_index.size())
        return {};
    const Record& r = m_index[pos];
    if (r.firstChild || (r.flagsLevel & kNotEnded) || r.EndTag() == 0)
        return {};
    const std::size_t from = r.start + r.StartTag();
    const std::size_t to = r.start + r.length - r.EndTag();
    if (to <= from)
        return {};
    // With no markup inside, the content is decoded in one piece and white space is kept. The
    // token loop below drops comments and pieces that are wholly blank.
    if (m_text.find('<', from) >= to)
        return UnescapeMarkupText(m_text.data() + from, to - from);
    std::string out;
    for (std::size_t p = from; p < to;) {
        const Token k = NextToken(p, to);
        if (k.type == kEndOfDocument || k.length == 0)
            break;
        if (k.type == kTextNode)
            out += UnescapeMarkupText(m_text.data() + k.start, k.length);
        else if (k.type == kCData && k.length >= 12)
            out.append(m_text, k.start + 9, k.length - 12);
        p = k.start + k.length;
    }
    return out;
}

std::string MarkupDocument::ElementText() const {
    return TextOf(m_current);
}

std::string MarkupDocument::ChildElementText() const {
    return TextOf(m_child);
}

// Writes a new element into m_text and adds its record. Returns the new position or 0; refusals
// come before the first change, so a failed call leaves the document as it was.
std::uint32_t MarkupDocument::Insert(std::uint32_t parent, std::uint32_t after, const char* name,
                                     const char* text) {
    if (!name || !*name)
        return 0;
    // This pointer is good only until emplace_back below, which can move the records.
    Record* pr = &m_index[parent];
    // Without a given predecessor the element goes behind the last child.
    if (!after && pr->firstChild)
        after = m_index[pr->firstChild].prev;
    const std::string content = text && *text ? EscapeMarkupText(text) : std::string();
    const std::size_t nameLen = std::strlen(name);
    std::string element;
    std::uint32_t startTag, endTag;
    if (content.empty()) {
        element = "<" + std::string(name) + "/>";
        startTag = static_cast<std::uint32_t>(element.size());
        endTag = 0;
    } else {
        // For name "Port" and text "80" this is "<Port>80</Port>": start tag 6, end tag 7, whole
        // element 15 bytes.
        element = "<" + std::string(name) + ">" + content + "</" + name + ">";
        startTag = static_cast<std::uint32_t>(nameLen + 2);
        endTag = static_cast<std::uint32_t>(nameLen + 3);
    }
    // Tag lengths must fit their bit fields, and the grown text must keep offsets within 32 bits.
    if (endTag > kMaxEndTag || startTag > kMaxStartTag ||
        m_text.size() + element.size() + nameLen + 8 > 0xFFFFFFF0u)
        return 0;
    // Taken before the line break is added, because the break belongs to the surrounding text and
    // not to the element.
    const std::uint32_t elementLength = static_cast<std::uint32_t>(element.size());
    element += "\r\n";

    std::size_t point;
    std::size_t remove = 0;
    std::size_t lead = 0; // bytes in front of the element
    bool openParent = false;
    if (after) {
        const Record& a = m_index[after];
        point = a.start + a.length;
        // White space behind the predecessor is skipped if markup or the end of the text follows,
        // which puts the new element on its own line. Before other text it goes directly behind
        // the predecessor.
        std::size_t q = point;
        while (q < m_text.size() && IsSpace(static_cast<unsigned char>(m_text[q])))
            ++q;
        if (q >= m_text.size() || m_text[q] == '<')
            point = q;
    } else if (parent == 0) {
        point = m_text.size();
    } else if (pr->flagsLevel & kNotEnded) {
        point = pr->start + pr->length;
    } else if (pr->EndTag() == 0) {
        // "<P/>" becomes "<P>", the element's line, "</P>".
        point = pr->start + pr->StartTag() - 2;
        remove = 1;
        const std::string parentName = NameOf(parent);
        element = ">\r\n" + element + "</" + parentName;
        lead = 3;
        openParent = true;
    } else {
        point = pr->start + pr->length - pr->EndTag();
        // A parent with nothing between its tags gets a line break first, so that the child starts
        // on a new line.
        if (point == pr->start + pr->StartTag()) {
            element = "\r\n" + element;
            lead = 2;
        }
    }
    m_text.replace(point, remove, element);
    // In the "<P/>" example 12 bytes replace 1, so delta is 11 and the parent grows from 4 to 15
    // bytes.
    const std::uint32_t delta = static_cast<std::uint32_t>(element.size() - remove);
    // Elements from the insertion point on move, and those that span it grow. One that ends
    // exactly there is left alone. This must run before the new record is added, whose start is
    // already final.
    for (std::size_t i = 1; i < m_index.size(); ++i) {
        Record& r = m_index[i];
        if (r.start >= point)
            r.start += delta;
        else if (r.start + r.length > point)
            r.length += delta;
    }
    m_index[0].length = static_cast<std::uint32_t>(m_text.size());
    if (openParent) {
        Record& p = m_index[parent];
        const auto parentNameLen = static_cast<std::uint32_t>(NameOf(parent).size());
        p.tagLengths = (parentNameLen + 2) | ((parentNameLen + 3) << 22);
    }

    const auto pos = static_cast<std::uint32_t>(m_index.size());
    m_index.emplace_back();
    Record& r = m_index.back();
    r.start = static_cast<std::uint32_t>(point + lead);
    r.length = elementLength;
    r.tagLengths = startTag | (endTag << 22);
    r.parent = parent;
    r.flagsLevel = parent == 0 ? 0 : (m_index[parent].flagsLevel & 0xFFFF) + 1;
    Record& p = m_index[parent];
    // Links the record in behind `after`. If it becomes the last child, the first child's `prev`
    // has to point to it. Without `after` the parent had no children, so the new record is the
    // first and the last.
    if (after) {
        Record& a = m_index[after];
        r.prev = after;
        r.next = a.next;
        a.next = pos;
        if (r.next)
            m_index[r.next].prev = pos;
        else
            m_index[p.firstChild].prev = pos;
    } else {
        p.firstChild = pos;
        r.prev = pos;
        r.flagsLevel |= kFirstChild;
    }
    return pos;
}

// Inserts behind the current element, or at the end of the level if there is none, and makes the
// new element current. Repeated calls therefore produce siblings in call order.
bool MarkupDocument::AppendElement(const char* name, const char* text) {
    const std::uint32_t pos = Insert(m_parent, m_current, name, text);
    if (!pos)
        return false;
    m_current = pos;
    m_child = 0;
    m_nodeType = 1;
    return true;
}

// Inserts behind the child position, or behind the last child if none is set. The current element
// stays, so further calls add more children to it; EnterElement then goes to the one added last.
bool MarkupDocument::AppendChildElement(const char* name, const char* text) {
    if (!m_current)
        return false;
    const std::uint32_t pos = Insert(m_current, m_child, name, text);
    if (!pos)
        return false;
    m_child = pos;
    return true;
}

} // namespace ctl
