// The plain-text part of the MIME mails: its header and the body wrapped to a line width.
#pragma once

#include "platform/win32/types.h"

#include <string>

// Base of the MIME content agents: keeps the content type number the agent serves.
class CMimeContentAgent {
public:
    explicit CMimeContentAgent(int contentType) : m_nContentType(contentType) {}
    virtual ~CMimeContentAgent() = default;
    BOOL QueryType(int contentType) const { return contentType == m_nContentType ? TRUE : FALSE; }
    virtual BOOL AppendPart(const char* content, const char* parameters, int encoding, BOOL path,
                            std::string& destination) = 0;
    virtual std::string GetContentTypeString() = 0;

protected:
    int m_nContentType;
};

class CTextPlainAgent : public CMimeContentAgent {
public:
    CTextPlainAgent(int contentType, UINT wrapPosition)
        : CMimeContentAgent(contentType), m_nWrapPos(wrapPosition) {}

    BOOL AppendPart(const char* content, const char* parameters, int encoding, BOOL path,
                    std::string& destination) override;
    std::string GetContentTypeString() override { return "text/plain"; }
    // "Content-Type: text/plain<parameters>" with the charset, the transfer encoding that the text
    // needs ("7bit" for ASCII, "8bit" for GBK text), and the empty line.
    virtual std::string BuildSubHeader(const char* content, const char* parameters, int encoding, BOOL path);

    // Wraps the text: a line is cut at its last blank once it holds more than wrapPosition
    // characters; existing CR LF line ends restart the count.
    static std::string WrapText(const char* content, UINT wrapPosition);

private:
    UINT m_nWrapPos;
};
