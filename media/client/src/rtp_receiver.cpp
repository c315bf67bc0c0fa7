/*
 * Receives the media of one stream on a thread of its own and passes each block to the player port
 * and then to the caller's data callback. The data comes either over a separate UDP or TCP socket,
 * bound by Bind and connected by Open, or mixed with RTSP replies on the control connection after
 * OpenInterleaved. In the second case the thread is the reader of that connection and puts the
 * replies into the shared inbox. Once the thread runs it owns the receiver: Stop raises a flag,
 * and the thread closes the parts and deletes the object.
 */
#include "rtp_receiver.h"

#include "rtsp_message.h"
#include "platform/net/socket.h"
#include "trace.h"

#include <algorithm>

#include <cstring>
#include <exception>
#include <vector>

namespace client {

// One shared set of waits for the library; callers get a reference, so a changed value applies
// from the next wait that reads it.
ClientTimings& Timings() {
    static ClientTimings timings;
    return timings;
}

namespace {

constexpr int kRecvBufferSize = 5120;
constexpr int kRecvOffset = 12;
constexpr size_t kMaxInterleavedReply = 64 * 1024;

sockaddr_in AnyAddress(WORD port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    return a;
}

} // namespace

sockaddr_in CNetSocket::Remote() const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(remotePort_);
    // The address is already in network byte order and is copied as it is, while the port is kept
    // in host order and converted.
    a.sin_addr.s_addr = remoteAddress_;
    return a;
}

CUdpSocket::~CUdpSocket() {
    if (socket_ != INVALID_SOCKET)
        closesocket(socket_);
}

bool CUdpSocket::Create(WORD localPort) {
    localPort_ = localPort;
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket_ == INVALID_SOCKET)
        return false;
    const sockaddr_in local = AnyAddress(localPort);
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // The handle is reset with the close so that the destructor does not close it a second
        // time.
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
        return false;
    }
    return true;
}

// The size sent or received, 0 for a closed connection, -1 on a failure.
namespace {
int Count(net::Status status, std::size_t size) {
    return status == net::Status::Ok ? int(size) : status == net::Status::Closed ? 0 : -1;
}
} // namespace

int CUdpSocket::Send(const BYTE* bytes, int length) {
    const net::Endpoint to{remoteAddress_, htons(remotePort_)};
    return Count(net::SendDatagram(int(socket_), bytes, std::size_t(std::max(length, 0)), &to),
                 std::size_t(length));
}

// Every failure, a closed status included, gives -1 here; a 0 can only come with an Ok status.
int CUdpSocket::Recv(BYTE* buffer, int size) {
    std::size_t got = 0;
    const net::Status received =
        net::ReceiveDatagram(int(socket_), buffer, std::size_t(std::max(size, 0)), &got);
    return received == net::Status::Ok ? int(got) : -1;
}

int CUdpSocket::Connect() {
    if (remotePort_ == 0)
        return 0; // the server named no media port: nothing to hold the sender to
    const sockaddr_in to = Remote();
    // Connecting a UDP socket sends nothing; it fixes the peer, and the system then discards
    // datagrams from other senders.
    return connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 ? 0 : -1;
}

CTcpSocket::~CTcpSocket() {
    if (accepted_ != INVALID_SOCKET)
        closesocket(accepted_);
    if (socket_ != INVALID_SOCKET)
        closesocket(socket_);
}

// A failure after the socket is made leaves it in socket_ for the destructor to close.
bool CTcpSocket::Create(WORD localPort) {
    localPort_ = localPort;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET)
        return false;
    // Lets the port be bound again while an earlier connection on it is still in TIME_WAIT.
    const BOOL reuse = TRUE;
    if (setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse) !=
        0)
        return false;
    // Closing with unsent data may wait up to 5 seconds for it to go out.
    linger lg{1, 5};
    setsockopt(socket_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg);
    const sockaddr_in local = AnyAddress(localPort);
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return false; // the announced port must be the one the connection comes from
    // Set before connecting, because TCP settles its window scaling during the handshake. A
    // refusal is ignored and leaves the system's own size.
    const DWORD size = 65536;
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    return true;
}

int CTcpSocket::Send(const BYTE* bytes, int length) {
    if (accepted_ == INVALID_SOCKET)
        return -1;
    return Count(net::SendAll(int(accepted_), bytes, std::size_t(std::max(length, 0))), std::size_t(length));
}

int CTcpSocket::Recv(BYTE* buffer, int size) {
    if (socket_ == INVALID_SOCKET)
        return -1;
    std::size_t got = 0;
    const net::Status received = net::RecvSome(int(socket_), buffer, std::size_t(std::max(size, 0)), &got);
    return Count(received, got);
}

int CTcpSocket::Connect() {
    const net::Endpoint to{remoteAddress_, htons(remotePort_)};
    return net::Connect(int(socket_), to, net::Idle(int(Timings().connectWait))) == net::Status::Ok ? 0 : -1;
}

int CTcpSocket::Accept() {
    if (listen(socket_, 1) != 0)
        return -1;
    net::Socket accepted;
    if (net::Accept(int(socket_), net::Limits{}, &accepted) != net::Status::Ok)
        return -1;
    // Release hands the handle over, so the local wrapper does not close it on return.
    accepted_ = SOCKET(accepted.Release());
    return 0;
}

CNetSocket* CRtpTransport::CreateUdpSocket(WORD localPort, int, WORD remotePort, ULONG remoteAddress) {
    // The smart pointer frees the socket object if Create fails; on success release() passes it to
    // the caller, and Open stores it in socket_.
    auto s = std::make_unique<CUdpSocket>();
    if (!s->Create(localPort))
        return nullptr;
    s->SetRemote(remotePort, remoteAddress);
    return s.release();
}

CNetSocket* CRtpTransport::CreateTcpSocket(WORD localPort, int, WORD remotePort, ULONG remoteAddress) {
    auto s = std::make_unique<CTcpSocket>();
    if (!s->Create(localPort))
        return nullptr;
    s->SetRemote(remotePort, remoteAddress);
    return s.release();
}

CNetSocket* CRtpTransport::CreateNullSocket(WORD, int, WORD, ULONG) {
    return new CNullSocket;
}

// A kind other than UDP or TCP gets a null socket and counts as success. A failed open also drops
// the socket held before.
bool CRtpTransport::Open(WORD localPort, WORD remotePort, ULONG remoteAddress) {
    CNetSocket* s = kind_ == TRANSPORT_UDP   ? CreateUdpSocket(localPort, 0, remotePort, remoteAddress)
                    : kind_ == TRANSPORT_TCP ? CreateTcpSocket(localPort, 0, remotePort, remoteAddress)
                                             : CreateNullSocket(localPort, 0, remotePort, remoteAddress);
    socket_.reset(s);
    return s != nullptr;
}

CRtpReceiver::~CRtpReceiver() = default;

// Takes the local port before the server's side is known, hence the zero remote port and address;
// Open fills them in later. The new transport is stored only once it is bound, so a failure keeps
// the earlier one.
bool CRtpReceiver::Bind(int kind, WORD clientPort) {
    auto transport = std::make_unique<CRtpTransport>(kind);
    if (!transport->Open(clientPort, 0, 0))
        return false;
    transport_ = std::move(transport);
    block_.kind = kind;
    block_.clientPort = clientPort;
    return true;
}

int CRtpReceiver::Open(int index, DWORD user, HWND window, StreamDataCallBack dataCallBack,
                       const TransportBlock& block) {
    // Everything the receive thread reads has to be in place before CreateThread below. If Open
    // fails, the object itself remains and Stop frees it, as there is no thread to do so.
    block_ = block;
    window_ = window;
    dataCallBack_ = dataCallBack;
    index_ = index;
    user_ = user;
    if (index < 0)
        return -1;
    display_ = std::make_unique<CReelixPort>();
    // A transport bound earlier is kept, with its port; otherwise the port named in the block is
    // bound now.
    if (transport_ == nullptr && !Bind(block.kind, block.clientPort)) {
        Trace("RTP Open failed!");
        CloseParts();
        return -1;
    }
    transport_->Socket()->SetRemote(block.serverPort, block.serverAddress);
    if (transport_->Socket()->Connect() != 0) {
        Trace(block.kind == TRANSPORT_TCP ? "TCP RTP Connect failed!" : "RTP Open failed!");
        CloseParts();
        return -1;
    }
    thread_ = CreateThread(nullptr, 0, RecvThread, this, 0, nullptr);
    if (thread_ == nullptr) {
        CloseParts();
        return -1;
    }
    return 0;
}

int CRtpReceiver::OpenInterleaved(int index, DWORD user, HWND window, StreamDataCallBack dataCallBack,
                                  SOCKET control, std::shared_ptr<ReplyInbox> inbox) {
    window_ = window;
    dataCallBack_ = dataCallBack;
    index_ = index;
    user_ = user;
    if (index < 0 || inbox == nullptr)
        return -1;
    display_ = std::make_unique<CReelixPort>();
    transport_.reset(); // the socket bound for a media connection of its own is not needed
    // The control socket is borrowed: the thread reads from it, but nothing here closes it.
    control_ = control;
    inbox_ = std::move(inbox);
    thread_ = CreateThread(nullptr, 0, RecvThread, this, 0, nullptr);
    if (thread_ == nullptr) {
        // No thread will fill the inbox now, so it is closed here as the receive loop does at its
        // end.
        inbox_->Close();
        CloseParts();
        return -1;
    }
    return 0;
}

void CRtpReceiver::CloseParts() {
    if (display_ != nullptr) {
        display_->Stop();
        display_.reset();
    }
    transport_.reset();
}

// Ends the receiver in either case, so it must have been created with new and the caller's pointer
// is dead afterwards. Called from the data callback, it would wait for its own thread until the
// time runs out.
void CRtpReceiver::Stop() {
    if (thread_ == nullptr) {
        delete this;
        return;
    }
    // The thread frees the receiver once the flag is up: nothing of it is touched after that. A wait
    // that times out leaves the thread to finish on its own.
    HANDLE thread = thread_;
    stop_ = true;
    if (WaitForSingleObject(thread, Timings().threadStopWait) == WAIT_TIMEOUT)
        Trace("receive thread did not stop in time");
    CloseHandle(thread);
}

int CRtpReceiver::ResetWnd(HWND window, int index, const BYTE* header, int headerLength, int openMode) {
    if (display_ == nullptr)
        return -1;
    const int result = display_->ResetWnd(window, index, header, headerLength, openMode);
    // Set after the display has switched, so that going from no window to a window opens the
    // stream before blocks are fed to it.
    window_ = window;
    return result;
}

DWORD WINAPI CRtpReceiver::RecvThread(LPVOID self) {
    static_cast<CRtpReceiver*>(self)->Receive();
    return 0;
}

void CRtpReceiver::Deliver(BYTE* block, int count) {
    if (window_ != nullptr)
        display_->InputData(block, count);
    // The pointer is read once, so the one tested is the one called. An exception from the
    // callback is caught here because leaving the thread function with it would end the process.
    if (StreamDataCallBack callback = dataCallBack_) {
        try {
            callback(index_, user_, STREAM_DATA_STREAM, block, count);
        } catch (...) {
            Trace("data callback exception!");
        }
    }
}

void CRtpReceiver::ReceiveInterleaved() {
    // A frame is "$", a channel byte and a 16-bit length, then the packet: at most 4 + 65535 bytes.
    constexpr size_t kMaxHeld = 4 + 65535 + kMaxInterleavedReply;
    std::vector<BYTE> held;
    std::vector<BYTE> chunk(kRecvBufferSize);
    while (!stop_) {
        std::size_t count = 0;
        const net::Status got = net::RecvSome(int(control_), chunk.data(), chunk.size(), &count,
                                              net::Idle(int(Timings().receivePoll)));
        if (got != net::Status::Ok) {
            // A timeout has already waited; other failures, such as a closed connection, can
            // return at once, and the sleep keeps the loop from spinning. The thread stays until
            // Stop raises the flag.
            if (got != net::Status::TimedOut)
                Sleep(20);
            continue;
        }
        held.insert(held.end(), chunk.begin(), chunk.begin() + long(count));
        size_t at = 0;
        // Takes whole frames and replies from the front of the held bytes in the order they came.
        // An unfinished one stays for the next read to complete.
        for (;;) {
            const size_t left = held.size() - at;
            if (left == 0)
                break;
            if (held[at] == '$') {
                if (left < 4)
                    break;
                // The length is big-endian and excludes the 4 leading bytes: 0x05 and 0x78 give
                // 1400, so the frame takes 1404 bytes. It is delivered with those 4 bytes still in
                // front.
                const size_t frame = 4 + (size_t(held[at + 2]) << 8 | held[at + 3]);
                if (left < frame)
                    break;
                Deliver(held.data() + at, int(frame));
                at += frame;
                continue;
            }
            // Goes in as the number of bytes on offer and comes back as the number the reply took
            // up. The loop depends on the parser consuming at least one byte per reply.
            int used = int(std::min<size_t>(left, kMaxInterleavedReply));
            if (CRtspParser::Parse(held.data() + at, &used) == nullptr) {
                if (left >= kMaxInterleavedReply)
                    at = held.size(); // neither a frame nor a reply that can end: dropped
                break;
            }
            {
                std::lock_guard<std::mutex> g(inbox_->lock);
                inbox_->bytes.append(reinterpret_cast<const char*>(held.data() + at), size_t(used));
            }
            inbox_->cv.notify_all();
            at += size_t(used);
        }
        // Moves the unfinished tail to the front, at most 65538 bytes, one short of the largest
        // frame.
        held.erase(held.begin(), held.begin() + long(at));
        if (held.size() > kMaxHeld)
            held.clear();
    }
    inbox_->Close();
}

void CRtpReceiver::Receive() {
    // An inbox is present only after OpenInterleaved, so it selects the mode. Both modes end by
    // closing the parts and deleting the receiver on this thread, after its last use of them.
    if (inbox_ != nullptr) {
        ReceiveInterleaved();
        CloseParts();
        delete this;
        return;
    }
    std::vector<BYTE> buffer(kRecvBufferSize);
    // Leaves 12 bytes free in front of the data, so one read takes up to 5120 - 12 = 5108 bytes.
    BYTE* block = buffer.data() + kRecvOffset;
    // Fetched once for the whole loop, so the transport must not be replaced while the thread
    // runs.
    CNetSocket* s = transport_->Socket();
    while (!stop_) {
        // A bounded wait keeps an idle session off the processor and lets the stop flag end it.
        const net::Status ready =
            net::WaitReadable(int(s->GetSocket()), net::Idle(int(Timings().receivePoll)));
        if (ready != net::Status::Ok) {
            if (ready != net::Status::TimedOut)
                Sleep(20);
            continue;
        }
        const int count = s->Recv(block, kRecvBufferSize - kRecvOffset);
        // A closed TCP connection stays readable and gives 0 each time; the sleep keeps that from
        // becoming a busy loop.
        if (count <= 0) {
            Sleep(20);
            continue;
        }
        if (window_ != nullptr)
            display_->InputData(block, count);
        if (StreamDataCallBack callback = dataCallBack_) {
            try {
                callback(index_, user_, STREAM_DATA_STREAM, block, count);
            } catch (...) {
                Trace("data callback exception!");
            }
        }
    }
    CloseParts();
    delete this;
}

} // namespace client
