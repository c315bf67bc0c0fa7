// E-mail messages and the MIME writer: the header block and a multipart/mixed body whose text part
// comes first and whose files are attached base64-encoded, 54 file bytes (72 characters) a line.
// Texts are GBK; header texts with 8-bit bytes are written as RFC 2047 encoded words.
#pragma once

#include "netsvc/mime_text.h"
#include "platform/win32/time.h"
#include "platform/win32/types.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Standard base64 coder (RFC 2045 alphabet) of the attachments and the SMTP login.
class CBase64Part {
public:
    // No input gives an empty text; the output has no line breaks.
    std::string Encode(const void* data, std::size_t size);
    // Lenient decoding: '=' is skipped wherever it stands; a character outside the alphabet gives
    // 0. The output must hold text length + 1 bytes. Returns the bytes written.
    int Decode(const char* text, BYTE* output);
};

// The attachment part ("application/octet-stream"). The station's writer always quotes the file
// name in the part header; the remote configuration client's build (quoteName false) writes it bare
// where RFC 2045 allows a token and quoted otherwise. A name holding CR, LF or NUL is refused.
class CMimeAttachmentAgent : public CMimeContentAgent {
public:
    explicit CMimeAttachmentAgent(int contentType = 1, bool quoteName = true)
        : CMimeContentAgent(contentType), m_bQuoteName(quoteName) {}

    // content: the file path. FALSE (nothing written) without a path, when the file cannot be opened
    // or when its name holds a line break.
    BOOL AppendPart(const char* content, const char* parameters, int encoding, BOOL path,
                    std::string& destination) override;
    std::string GetContentTypeString() override { return "application/octet-stream"; }
    // Empty when the file name holds a line break.
    virtual std::string BuildPartHeader(const char* path, const char* parameters, int encoding,
                                        BOOL pathFlag);
    // The name as the header's name and filename parameter: a quoted string escapes '"' and backslash.
    std::string NameParameter(const std::string& name) const;
    // The base64 lines of the open file, then one more empty line.
    virtual void AttachFile(HANDLE file, int encoding, std::string& destination);

private:
    bool m_bQuoteName;
};

// The process-wide agents by content type number.
class CMimeAgentRegistry {
public:
    static CMimeAgentRegistry& Instance();
    void Register(std::unique_ptr<CMimeContentAgent> agent);
    CMimeContentAgent* FindAgent(int contentType);

private:
    CMimeAgentRegistry();
    std::mutex m_lock;
    std::vector<std::unique_ptr<CMimeContentAgent>> m_agents;
};

struct MailRecipient {
    std::string address;
    std::string name;
};

class CMailMessage {
public:
    enum { TO = 0, CC = 1, BCC = 2 };

    CMailMessage();
    virtual ~CMailMessage() = default;

    // FALSE (and nothing added) when the address or the name holds CR, LF or NUL: they would
    // split a header line or an SMTP command.
    BOOL PutRecipient(const char* address, const char* name, int list = TO);
    // "Name <address>;address2;...": pieces split at ';' (an empty piece adds an empty recipient).
    // FALSE at the first malformed piece; earlier pieces stay added.
    BOOL AddMultipleRecipients(const char* recipients, int list = TO);
    BOOL RecipientAt(int index, std::string& address, std::string& name, int list = TO) const;
    int RecipientCount(int list = TO) const;

    void Compose();
    virtual void WriteHeader();
    virtual void WriteBody();
    virtual void EndHeader();
    virtual void BeginHeader();
    virtual void AppendHeaderLine(const std::string& line);

    // The "Date: " line's value: "%a, %d %b %y %H:%M:%S" and the zone " +hhmm" from the bias in
    // minutes (UTC = local + bias); no zone text when the zone is not known.
    static std::string FormatDate(const SYSTEMTIME& local, LONG biasMinutes, bool zoneKnown);
    // The text as it stands when it is printable ASCII, else RFC 2047 encoded words (GBK, base64)
    // that never split a double-byte character; CR and LF can then never reach the header.
    static std::string EncodeHeaderText(const std::string& text);
    // CR, LF or NUL in a text bound for a header line or an SMTP command.
    static bool HasLineBreak(const std::string& text);

    std::string m_sFrom;
    std::string m_sSubject;
    std::string m_sMailerName = "VYK Mail";
    std::string m_sHeader;
    std::string m_sBody;
    std::string m_sUserName;
    std::string m_sPassword;
    UINT m_nCharsPerLine = 76;

protected:
    std::string RecipientLine(const std::vector<MailRecipient>& list) const;
    std::vector<MailRecipient> m_lists[3];
};

struct MimePartEntry {
    int encoding = 0;
    int contentType = 0;
    std::string parameters;
    BOOL path = FALSE;
    std::string content;
};

class CMIMEMessage : public CMailMessage {
public:
    CMIMEMessage();

    BOOL AddPart(const char* content, int contentType, const char* parameters, int encoding, BOOL path);
    void WriteHeader() override;
    void WriteBody() override;
    virtual void AppendParts();
    void AppendBoundary(std::string& text) const;
    void AppendClosingBoundary(std::string& text) const;

    std::string m_sPreamble = "This is a multi-part message in MIME format.";
    std::string m_sBoundary = "VYK_MAIL_PaRt_BoUnDaRy_05151998";
    std::string m_sContentType = "multipart/mixed";

private:
    std::list<MimePartEntry> m_parts;
};
