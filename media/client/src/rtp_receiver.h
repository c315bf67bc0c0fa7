// The media receiver of a session: one media socket (UDP on the client port, or a second TCP
// connection from the client port to the server's media port), the display port, and a receive
// thread that passes every block unchanged to the display and to the caller's data callback.
#pragma once

#include "media/client/StreamClient.h"
#include "reelix_port.h"
#include "timings.h"
#include "platform/win32/win32.h"
#include "platform/win32/winsock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <memory>

namespace client {

enum TransportKind { TRANSPORT_UDP = 0, TRANSPORT_TCP = 1, TRANSPORT_NULL = 2 };

struct TransportBlock {
    int kind = TRANSPORT_UDP;
    WORD serverPort = 0;
    WORD clientPort = 0;
    ULONG serverAddress = 0; // IPv4, network byte order
};

class CNetSocket {
public:
    virtual ~CNetSocket() = default;
    virtual int Send(const BYTE* bytes, int length) = 0;
    virtual int Recv(BYTE* buffer, int size) = 0;
    virtual int Kind() const = 0;
    virtual SOCKET GetSocket() const = 0;
    virtual int Connect() = 0;
    virtual int Accept() = 0;
    // Where Send and Connect go; set once the server has named its media port.
    void SetRemote(WORD port, ULONG address) {
        remotePort_ = port;
        remoteAddress_ = address;
    }

protected:
    sockaddr_in Remote() const;
    WORD localPort_ = 0;
    WORD remotePort_ = 0;
    ULONG remoteAddress_ = 0;
};

class CUdpSocket : public CNetSocket {
public:
    ~CUdpSocket() override;
    // Binds the local port on any local address.
    bool Create(WORD localPort);
    int Send(const BYTE* bytes, int length) override;
    int Recv(BYTE* buffer, int size) override;
    int Kind() const override { return TRANSPORT_UDP; }
    SOCKET GetSocket() const override { return socket_; }
    // Connects the socket to the server's media port, so that datagrams of other senders are dropped.
    int Connect() override;
    int Accept() override { return 0; }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

class CTcpSocket : public CNetSocket {
public:
    ~CTcpSocket() override;
    bool Create(WORD localPort);
    int Send(const BYTE* bytes, int length) override;
    int Recv(BYTE* buffer, int size) override;
    int Kind() const override { return TRANSPORT_TCP; }
    SOCKET GetSocket() const override { return socket_; }
    int Connect() override;
    int Accept() override;

private:
    SOCKET socket_ = INVALID_SOCKET;
    SOCKET accepted_ = INVALID_SOCKET;
};

class CNullSocket : public CNetSocket {
public:
    int Send(const BYTE*, int) override { return 0; }
    int Recv(BYTE*, int) override { return 0; }
    int Kind() const override { return TRANSPORT_NULL; }
    SOCKET GetSocket() const override { return 0; }
    int Connect() override { return 0; }
    int Accept() override { return 0; }
};

class CRtpTransport {
public:
    explicit CRtpTransport(int kind) : kind_(kind) {}
    virtual ~CRtpTransport() = default;
    virtual CNetSocket* CreateUdpSocket(WORD localPort, int, WORD remotePort, ULONG remoteAddress);
    virtual CNetSocket* CreateTcpSocket(WORD localPort, int, WORD remotePort, ULONG remoteAddress);
    virtual CNetSocket* CreateNullSocket(WORD localPort, int, WORD remotePort, ULONG remoteAddress);
    bool Open(WORD localPort, WORD remotePort, ULONG remoteAddress);
    CNetSocket* Socket() const { return socket_.get(); }

private:
    int kind_;
    std::unique_ptr<CNetSocket> socket_;
};

// Replies that arrive on a control connection which also carries the media (interleaved frames): the
// receive thread hands them over here, and the connection reads them from here while the thread runs.
struct ReplyInbox {
    std::mutex lock;
    std::condition_variable cv;
    std::string bytes;
    bool closed = false; // the receive thread has ended: the connection reads its socket again
    void Close() {
        std::lock_guard<std::mutex> g(lock);
        closed = true;
        cv.notify_all();
    }
};

class CRtpReceiver {
public:
    virtual ~CRtpReceiver();

    // Opens the media socket on the client port before the port is announced; false when the port
    // cannot be bound.
    bool Bind(int kind, WORD clientPort);
    // Connects the media socket to the server's media port and starts the receive thread.
    int Open(int index, DWORD user, HWND window, StreamDataCallBack dataCallBack,
             const TransportBlock& block);
    // Receives the media interleaved on the control connection: the frames go to the display and the
    // data callback whole ("$", channel, length, packet), the replies to the inbox.
    int OpenInterleaved(int index, DWORD user, HWND window, StreamDataCallBack dataCallBack, SOCKET control,
                        std::shared_ptr<ReplyInbox> inbox);
    // Ends the receive thread (which frees the receiver); the caller must not use it afterwards. A
    // receiver without a thread is freed here.
    void Stop();
    int ResetWnd(HWND window, int index, const BYTE* header, int headerLength, int openMode);
    void SetDataCallBack(StreamDataCallBack callback) { dataCallBack_ = callback; }
    CReelixPort* Display() { return display_.get(); }
    bool Running() const { return thread_ != nullptr; }

private:
    static DWORD WINAPI RecvThread(LPVOID self);
    void Receive();
    void ReceiveInterleaved();
    void Deliver(BYTE* block, int count);
    void CloseParts();

    TransportBlock block_;
    std::atomic<bool> stop_{false};
    int index_ = -1;
    DWORD user_ = DWORD(-1);
    std::unique_ptr<CReelixPort> display_;
    std::unique_ptr<CRtpTransport> transport_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<StreamDataCallBack> dataCallBack_{nullptr};
    HANDLE thread_ = nullptr;
    SOCKET control_ = INVALID_SOCKET;
    std::shared_ptr<ReplyInbox> inbox_;
};

} // namespace client
