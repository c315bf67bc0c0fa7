// The text layer of the control connection: the request texts, a small message model with headers
// that are looked up by name, and the parser of received replies.
#pragma once

#include "platform/win32/types.h"

#include <memory>
#include <string>
#include <vector>

namespace client {

enum RtspMethod : int {
    RTSP_METHOD_SETUP = 0,
    RTSP_METHOD_TEARDOWN,
    RTSP_METHOD_PLAY,
    RTSP_METHOD_PAUSE,
    RTSP_METHOD_RECORD,
    RTSP_METHOD_DESCRIBE,
    RTSP_METHOD_ANNOUNCE,
    RTSP_METHOD_OPTIONS,
    RTSP_METHOD_SET_PARAMETER,
    RTSP_METHOD_GET_PARAMETER,
    RTSP_METHOD_RESPONSE,
    RTSP_METHOD_UNKNOWN,
};
constexpr int kMethodCount = 12;
const char* MethodName(int index); // null outside the table
int FindMethod(const std::string& name);

constexpr int kStatusCount = 45;
constexpr int kStatusOk = 1; // "200"
const char* StatusCode(int index);
const char* StatusReason(int index);
int FindStatus(const std::string& code);

struct CRtspParam {
    std::string name, value;
    std::string ToString() const { return value.empty() ? name : name + "=" + value; }
};

class CRtspHeaderValue {
public:
    virtual ~CRtspHeaderValue() = default;
    virtual std::string ToString() const;
    std::vector<CRtspParam> params;
};

// A Range value: times in milliseconds, -1 for an open side.
class CRtspRangeValue : public CRtspHeaderValue {
public:
    enum Kind { SMPTE = 0, NPT = 2 };
    CRtspRangeValue(Kind kind, long long startMs, long long endMs);
    std::string ToString() const override;
    Kind kind;
    long long startMs, endMs;
};

// Times of a Range header, in milliseconds; -1 when the text holds none.
long long ParseNptTime(const std::string& text);
long long ParseSmpteTime(const std::string& text);
std::string FormatNptTime(long long ms);
std::string FormatSmpteTime(long long ms);

class CRtspHeader {
public:
    virtual ~CRtspHeader() = default;
    virtual std::string ToString() const; // the values joined by ",", then CR LF
    std::string name;
    std::vector<std::unique_ptr<CRtspHeaderValue>> values;
};

class CRtspResponse;

// A parsed or built message. Whether it is a reply is its class's (AsResponse), never a field that
// received text can set.
class CRtspMessage {
public:
    virtual ~CRtspMessage() = default;
    virtual const CRtspResponse* AsResponse() const { return nullptr; }
    virtual void ToString(std::string* text) const {}
    // The text and the body; -1 (nothing usable) when they do not fit the capacity.
    virtual int ToBuffer(char* bytes, int capacity) const { return -1; }

    void AddHeader(const char* name, int number);
    void AddHeader(const char* name, DWORD number);
    void AddHeader(std::unique_ptr<CRtspHeader> header) { headers.push_back(std::move(header)); }
    const CRtspHeader* FindHeader(const char* name) const;
    // The text of the header's first value; false for a missing header or one without values.
    bool HeaderText(const char* name, std::string* text) const;
    bool HeaderNumber(const char* name, long* number) const;

    std::vector<std::unique_ptr<CRtspHeader>> headers;
    int major = 1, minor = 0;
    int cseq = 0;
    int method = -1; // of a request; RTSP_METHOD_RESPONSE for a reply
    std::vector<BYTE> body;

protected:
    void AppendHeaders(std::string* text) const;
    int CopyOut(const std::string& text, char* bytes, int capacity) const;
};

class CRtspRequest : public CRtspMessage {
public:
    void ToString(std::string* text) const override;
    int ToBuffer(char* bytes, int capacity) const override;
    std::string uri;
};

class CRtspResponse : public CRtspMessage {
public:
    CRtspResponse() { method = RTSP_METHOD_RESPONSE; }
    const CRtspResponse* AsResponse() const override { return this; }
    void ToString(std::string* text) const override;
    int ToBuffer(char* bytes, int capacity) const override;
    int status = -1;
};

class CRtspParser {
public:
    // Parses the held bytes. Returns the message and sets *length to the bytes it used, or null with
    // *length 0 while the reply is not whole yet (header block without its empty line, or a body
    // shorter than its Content-Length).
    static std::unique_ptr<CRtspMessage> Parse(const BYTE* bytes, int* length);
};

// The request texts of the control connection, formatted into a buffer of `capacity` bytes. Each
// returns the text length, or -1 when the text does not fit (nothing is sent then).
struct RequestText {
    char* buffer;
    int capacity;
    const char* uri;
    DWORD cseq;
    const char* userAgent;
};
int FormatSetup(const RequestText& r, bool tcp, unsigned clientPort);
int FormatPlayFrom(const RequestText& r, const char* session, DWORD second);
int FormatPlayScale(const RequestText& r, const char* session, int scale);
int FormatKeepAlive(const RequestText& r);
int FormatPause(const RequestText& r);
int FormatResume(const RequestText& r);
int FormatTeardown(const RequestText& r);

} // namespace client
