/*
 * Builds the plain-text part of a mail message: a header with type, charset and transfer encoding,
 * then the body with long lines folded. AppendPart joins both and adds them to the caller's
 * string. The header is built from the unwrapped content, and null or empty content yields a
 * header alone.
 */
#include "netsvc/mime_text.h"

#include <cstring>

namespace {

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool HasEightBit(const char* text) {
    for (const char* p = text; p && *p; ++p) {
        // Without the cast a signed char would hold 0xB0 as a negative number and the test would
        // miss it.
        if (static_cast<unsigned char>(*p) >= 0x80)
            return true;
    }
    return false;
}

bool HasCharset(const char* parameters) {
    if (!parameters)
        return false;
    std::string lower(parameters);
    // Lower-cased first, so that "Charset=" is found as well.
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower.find("charset") != std::string::npos;
}

} // namespace

std::string CTextPlainAgent::WrapText(const char* content, UINT wrapPosition) {
    if (!content || !*content)
        return {};
    std::string text(content);
    size_t lastBlank = 0;
    UINT count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ')
            lastBlank = i;
        // An existing line break restarts the count, so that only long stretches between breaks
        // are folded.
        if (text.compare(i, 2, "\r\n") == 0)
            count = 0;
        if (count > wrapPosition) {
            std::string left = text.substr(0, lastBlank);
            std::string right = text.substr(lastBlank);
            // White space on both sides of the break goes, so "aaa bbb" becomes "aaa", CRLF,
            // "bbb".
            while (!left.empty() && IsWhite(left.back()))
                left.pop_back();
            size_t skip = 0;
            while (skip < right.size() && IsWhite(right[skip]))
                ++skip;
            text = left + "\r\n" + right.substr(skip);
            count = 0;
        } else {
            ++count;
        }
    }
    return text;
}

std::string CTextPlainAgent::BuildSubHeader(const char* content, const char* parameters, int, BOOL) {
    // GBK text has 8-bit bytes: it says so and names its charset, so that readers decode it.
    const bool eightBit = HasEightBit(content);
    // The parameters are appended verbatim and must bring their own leading "; ".
    std::string header = "Content-Type: " + GetContentTypeString() + (parameters ? parameters : "");
    if (eightBit && !HasCharset(parameters))
        header += "; charset=\"GBK\"";
    header += "\r\nContent-Transfer-Encoding: ";
    header += eightBit ? "8bit" : "7bit";
    header += "\r\n\r\n";
    return header;
}

BOOL CTextPlainAgent::AppendPart(const char* content, const char* parameters, int encoding, BOOL path,
                                 std::string& destination) {
    const std::string header = BuildSubHeader(content, parameters, encoding, path);
    destination += header + WrapText(content, m_nWrapPos);
    return TRUE;
}
