// A stream server of the client's dialect for the tests: one control connection at a time with
// scripted replies (late, cut into pieces, oversized or none), the SETUP body carrying the 40-byte
// stream header, and a media side over UDP or over a second TCP connection.
#pragma once

#include "platform/win32/types.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct StubRequest {
    std::string method, uri, text;
    int cseq = 0;
    // The value of a header, "<none>" without it.
    std::string Header(const std::string& name) const;
};

struct StubReply {
    std::string text; // the whole reply; empty: no reply at all
    int delayMs = 0;  // before the first byte
    int cutAt = -1;   // send the first cutAt bytes, pause, then the rest
    int cutPauseMs = 100;
};

class DialectStub {
public:
    using Script = std::function<StubReply(const StubRequest&, DialectStub&)>;

    explicit DialectStub(bool tcpMedia = false);
    ~DialectStub();

    unsigned short Port() const { return port_; }
    unsigned short MediaPort() const { return mediaPort_; }
    std::string Url(const std::string& path = "/av_stream") const {
        return "rtsp://127.0.0.1:" + std::to_string(port_) + path;
    }
    void SetScript(Script s);
    // The default reply of the dialect to a request.
    StubReply Default(const StubRequest& r);
    std::vector<StubRequest> Requests();
    std::vector<std::string> Methods();
    // The last request of a method.
    StubRequest Last(const std::string& method);
    // Waits (generously) until `n` requests have arrived.
    bool WaitRequests(size_t n, int seconds = 20);
    // The client port announced in the SETUP request.
    int ClientPort();
    // Sends one block of media to the client (UDP from the media port; TCP on the client's second
    // connection, accepted on first use).
    bool SendMedia(const std::vector<BYTE>& bytes);
    // A datagram to the client port from a socket other than the media port.
    bool SendStray(const std::vector<BYTE>& bytes);

    std::vector<BYTE> header;

private:
    void Serve();
    void Converse(int c);
    void Reply(int c, const StubReply& reply);

    bool tcpMedia_;
    int control_ = -1, media_ = -1, mediaConn_ = -1;
    std::vector<int> conns_;
    std::vector<std::thread> sessions_;
    unsigned short port_ = 0, mediaPort_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<StubRequest> requests_;
    Script script_;
    std::thread thread_;
};

// Holds a UDP port as another program would; returns the socket for UnblockPort.
int BlockUdpPort(unsigned short port);
void UnblockPort(int s);
