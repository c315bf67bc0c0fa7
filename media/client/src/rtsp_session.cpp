/*
 * Runs one streaming session over a control connection to the media server. Prepare creates the
 * receiver and starts the keep-alive thread; Open connects, binds a client port and sends SETUP,
 * whose reply opens the media and triggers the connect callbacks. Play, pause, seek and similar
 * calls each send one request and wait for its reply, which CRtspConnection::Handle applies to the
 * display. lock_ lets one exchange run at a time, because the keep-alive thread uses the same
 * connection. Stop or Destroy ends that thread, which deletes connection and session, so neither
 * may be used afterwards.
 */
#include "rtsp_session.h"

#include "platform/net/socket.h"
#include "port_pool.h"
#include "trace.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace client {

bool CRtspUrl::Parse(const std::string& text) {
    whole = text;
    std::string rest = text;
    kind = NONE;
    scheme.clear();
    const size_t sep = rest.find("://");
    if (sep != std::string::npos) {
        scheme = rest.substr(0, sep);
        kind = scheme == "http" ? HTTP : scheme == "rtsp" ? RTSP : scheme == "file" ? FILE : NONE;
        rest = rest.substr(sep + 3);
    }
    const size_t slash = rest.find('/');
    path = slash == std::string::npos ? std::string() : rest.substr(slash);
    rest = rest.substr(0, slash);
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = WORD(std::strtoul(rest.substr(colon + 1).c_str(), nullptr, 10));
    } else {
        host = rest;
        port = kind == HTTP ? 80 : kind == RTSP ? 554 : 0;
    }
    valid = kind != NONE;
    return valid;
}

// Compares the first ten characters of the last path segment, slash included, so "/x/av_stream2"
// matches while "/av_stream/x" does not.
bool IsLiveText(const std::string& text) {
    const size_t slash = text.rfind('/');
    return slash != std::string::npos && text.substr(slash, 10) == "/av_stream";
}

// Takes over the socket, which the destructor closes. The session is only pointed to and must
// outlive the connection. The receive buffer starts at kSendBufferSize and grows in
// RecvRtspResponse.
CRtspConnection::CRtspConnection(SOCKET s, CRtspSession* session, const std::string& uri)
    : uri_(uri), recv_(kSendBufferSize), socket_(s), session_(session) {}

CRtspConnection::~CRtspConnection() {
    if (socket_ != INVALID_SOCKET)
        closesocket(socket_);
}

void CRtspConnection::PictureSettings(int* b, int* c, int* s, int* h) const {
    *b = picture_[0];
    *c = picture_[1];
    *s = picture_[2];
    *h = picture_[3];
}

int CRtspConnection::SendRequest(int kind, int length) {
    if (length < 0)
        return -1; // the request did not fit its buffer: nothing is sent
    // The number is used up even when sending fails, so a late reply to this request cannot be
    // taken for the answer to a later one.
    const DWORD cseq = cseq_++;
    kind_ = kind;
    if (kind == RTSP_REQ_KEEPALIVE)
        ++unanswered_;
    // Each keep-alive raises the count and an answered one clears it in Handle, so a sixth sent
    // after five unanswered ones makes 6 > 5 and reports the disconnection. The request itself is
    // still sent, and a further report needs six more.
    if (unanswered_ > 5) {
        Trace("try to disconnect!");
        session_->OnDisconnect();
        unanswered_ = 0;
    }
    if (socket_ == INVALID_SOCKET)
        return -1;
    if (net::SendAll(int(socket_), send_, std::size_t(length), net::Idle(int(Timings().sendWait))) !=
        net::Status::Ok)
        return -1;
    try {
        return RecvRtspResponse(kind, cseq);
    } catch (...) {
        Trace("RecvRtspResponse exception!");
        return -1;
    }
}

// Runs the given bytes through the same path as a received reply: an inbox that is already closed
// serves them without waiting, and once it is empty ReadSome turns to the socket. A CSeq in the
// bytes must equal the number taken here.
int CRtspConnection::FeedReply(int kind, const std::string& bytes) {
    auto inbox = std::make_shared<ReplyInbox>();
    inbox->bytes = bytes;
    inbox->closed = true;
    inbox_ = inbox;
    kind_ = kind;
    try {
        return RecvRtspResponse(kind, cseq_++);
    } catch (...) {
        return -1;
    }
}

int CRtspConnection::RecvRtspResponse(int kind, DWORD cseq) {
    held_ = 0;
    // Fixes one time budget for the whole reply: each read waits only for what is left of
    // replyWait, so dropped replies and small pieces do not extend it. The unsigned difference
    // stays right when the tick count wraps.
    const DWORD start = GetTickCount();
    for (;;) {
        // Parse what is held first: a stale reply may be followed by the one awaited.
        while (held_ > 0) {
            // Media frames still interleaved after the receiver has gone are passed over.
            if (interleaved_ && recv_[0] == '$') {
                // A frame is "$", a channel byte, a two-byte length with the high byte first, and
                // the packet: length bytes 5 and 120 give 1400, so the frame takes 1404. With
                // fewer than four bytes held the length is unknown, and INT32_MAX forces another
                // read.
                const int frame = held_ >= 4 ? 4 + (recv_[2] << 8 | recv_[3]) : INT32_MAX;
                if (frame > held_)
                    break;
                std::memmove(recv_.data(), recv_.data() + frame, size_t(held_ - frame));
                held_ -= frame;
                continue;
            }
            int used = held_;
            std::unique_ptr<CRtspMessage> reply = CRtspParser::Parse(recv_.data(), &used);
            if (reply == nullptr)
                break;
            std::memmove(recv_.data(), recv_.data() + used, size_t(held_ - used));
            held_ -= used;
            // A reply to an earlier request (one that timed out) answers nothing now.
            if (reply->FindHeader("CSeq") != nullptr && DWORD(reply->cseq) != cseq) {
                Trace("RecvRtspResponse stale reply dropped");
                continue;
            }
            held_ = 0;
            return Handle(kind, *reply);
        }
        if (held_ == int(recv_.size())) {
            if (recv_.size() >= size_t(kMaxReplySize)) {
                Trace("RecvRtspResponse reply too large!");
                held_ = 0;
                if (kind == RTSP_REQ_SETUP)
                    session_->OnConnectFail();
                return -1;
            }
            recv_.resize(std::min<size_t>(recv_.size() * 2, kMaxReplySize));
        }
        const DWORD elapsed = GetTickCount() - start;
        const DWORD wait = elapsed >= Timings().replyWait ? 0 : Timings().replyWait - elapsed;
        const int count = wait == 0 ? 0 : ReadSome(recv_.data() + held_, int(recv_.size()) - held_, wait);
        if (count == 0)
            Trace("RecvRtspResponse nothing has been received 1!");
        else if (count < 0)
            Trace("RecvRtspResponse nothing has been received 3!");
        if (count <= 0) {
            held_ = 0;
            if (kind == RTSP_REQ_SETUP)
                session_->OnConnectFail();
            return -1;
        }
        held_ += count;
    }
}

// While the receive thread reads the control socket, replies come from the inbox, since two
// readers on one socket would split the byte stream between them. A positive result is a byte
// count; 0 or less makes RecvRtspResponse give up.
int CRtspConnection::ReadSome(BYTE* into, int size, DWORD waitMs) {
    // The local pointer keeps the inbox alive past inbox_.reset() below; otherwise its mutex could
    // be destroyed while g still holds it.
    if (std::shared_ptr<ReplyInbox> inbox = inbox_) {
        std::unique_lock<std::mutex> g(inbox->lock);
        inbox->cv.wait_for(g, std::chrono::milliseconds(waitMs),
                           [&] { return !inbox->bytes.empty() || inbox->closed; });
        // Bytes are drained before closed is looked at, so a reply handed over just before the
        // thread ended is not lost.
        if (!inbox->bytes.empty()) {
            const int n = std::min(size, int(inbox->bytes.size()));
            std::memcpy(into, inbox->bytes.data(), size_t(n));
            inbox->bytes.erase(0, size_t(n));
            return n;
        }
        if (!inbox->closed)
            return 0;
        inbox_.reset(); // the receive thread has ended: the socket is this connection's again
    }
    if (socket_ == INVALID_SOCKET)
        return -1;
    std::size_t count = 0;
    const int ready =
        net::ReadyCode(net::RecvSome(int(socket_), into, std::size_t(size), &count, net::Idle(int(waitMs))));
    return ready > 0 ? int(count) : ready;
}

int CRtspConnection::Handle(int kind, CRtspMessage& message) {
    const CRtspResponse* reply = message.AsResponse();
    if (reply == nullptr) { // a request where the reply belongs
        Trace("RecvRtspResponse not a reply!");
        status_ = -1;
        if (kind == RTSP_REQ_SETUP)
            session_->OnConnectFail();
        return -1;
    }
    const int status = reply->status;
    // Stored before the switch because OnSetup reads it back through Status().
    status_ = status;
    if (status == kStatusOk && kind == RTSP_REQ_SETUP) {
        std::string text;
        if (sessionText_.empty() && message.HeaderText("Session", &text))
            sessionText_ = text.substr(0, text.find(';')); // the id, without the server's time-out
        serverPort_ = 0;
        if (const CRtspHeader* t = message.FindHeader("Transport"); t != nullptr && !t->values.empty()) {
            for (const CRtspParam& p : t->values[0]->params) {
                // strtol stops at the dash, so server_port=5000-5001 stores 5000.
                if (p.name == "server_port")
                    serverPort_ = WORD(std::strtol(p.value.c_str(), nullptr, 10));
                else if (p.name == "interleaved")
                    interleaved_ = true;
            }
        }
    }
    // status is a table row, not a code: rows 10 to 44 are "400" to "551", so "454" arrives here
    // as 29.
    if (status >= 10) {
        Trace("RecvRtspResponse receive error report!");
        if (kind == RTSP_REQ_SETUP)
            session_->OnConnectFail();
        return -1;
    }
    if (status != kStatusOk)
        return 0;
    // The receiver may already be gone, as in Teardown, which frees it before sending its request;
    // hence the null tests below.
    CRtpReceiver* receiver = session_->Receiver();
    CReelixPort* display = receiver != nullptr ? receiver->Display() : nullptr;
    long number = 0;
    switch (kind) {
    case RTSP_REQ_SETUP:
        // The presence of a timestamp is remembered because the scale steps below are followed
        // only then. Without one, the start time passed on is -1.
        if (message.HeaderNumber("timestamp", &number)) {
            timestamp_ = true;
            session_->OnSetup(*this, message.body.data(), int(message.body.size()), number);
        } else {
            timestamp_ = false;
            session_->OnSetup(*this, message.body.data(), int(message.body.size()), -1);
        }
        break;
    case RTSP_REQ_PLAY:
        if (display != nullptr)
            display->OnBegin();
        break;
    case RTSP_REQ_SEEK:
        if (display != nullptr)
            display->ResetBuffer();
        break;
    case RTSP_REQ_PAUSE:
        if (display != nullptr)
            display->Pause();
        break;
    case RTSP_REQ_KEEPALIVE:
        unanswered_ = 0;
        break;
    case RTSP_REQ_SCALE:
        if (timestamp_ && message.HeaderNumber("Scale", &number)) {
            // Moves one step per reply towards the scale the server reports and keeps scalePos_
            // between 0 and 6. A scale equal to the current step changes nothing.
            const int current = kScaleSteps[scalePos_];
            if (current > number && scalePos_ > 0) {
                if (display != nullptr)
                    display->ChangeRate(-1);
                --scalePos_;
            } else if (current < number && scalePos_ < 6) {
                if (display != nullptr)
                    display->ChangeRate(1);
                ++scalePos_;
            }
        }
        break;
    case RTSP_REQ_GET_VIDEO: {
        long values[4];
        const char* names[4] = {"bri", "con", "sat", "hue"};
        // All four are read before any is stored, so a missing header leaves the earlier settings
        // complete.
        for (int i = 0; i < 4; ++i) {
            if (!message.HeaderNumber(names[i], &values[i]))
                return -1;
        }
        for (int i = 0; i < 4; ++i)
            picture_[i] = int(values[i]);
        break;
    }
    case RTSP_REQ_PTZ:
        Trace("get command control back!");
        break;
    default:
        break;
    }
    return 0;
}

int CRtspSession::Prepare(int index, DWORD user, HWND window, IStreamSink* sink, StreamDataCallBack data,
                          StreamMsgCallBack msg, BOOL useUdp) {
    if ((sink == nullptr && msg == nullptr) || index < 0)
        return -1;
    receiver_ = new CRtpReceiver;
    index_ = index;
    user_ = user;
    window_ = window;
    transport_ = useUdp ? TRANSPORT_UDP : TRANSPORT_TCP;
    sink_ = sink;
    data_ = data;
    msg_ = msg;
    // The session has no connection yet: the first keep-alive is due one interval after the start.
    lastKeepAlive_ = GetTickCount();
    // Started after the fields are set because the thread reads them at once. From here on the
    // thread owns the session's end: KeepAlive deletes the session when its loop stops.
    thread_ = CreateThread(nullptr, 0, KeepAliveThread, this, 0, nullptr);
    if (thread_ == nullptr) {
        FreeReceiver();
        return -1;
    }
    return 0;
}

// The first address is kept; a later call does not parse again. Setup takes lock_ itself and a
// std::mutex cannot be locked twice by one thread, so the lock here is taken only after that
// branch.
int CRtspSession::Open(const char* address) {
    if (!urlParsed_) {
        url_.Parse(address != nullptr ? address : "");
        urlParsed_ = true;
    }
    if (url_.valid && receiver_ != nullptr)
        return Setup();
    std::lock_guard<std::mutex> g(lock_);
    FreeReceiver();
    return -1;
}

int CRtspSession::InitNetworks() {
    const ULONG address = inet_addr(url_.host.c_str());
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        Trace("InitNetworks create socket failed!");
        return -1;
    }
    const BOOL reuse = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse) != 0) {
        Trace("InitNetworks setsockopt failed!");
        closesocket(s);
        return -1;
    }
    // With linger on, closesocket allows unsent data, such as the last request, up to 5 seconds to
    // go out.
    linger lg{1, 5};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg);
    const net::Endpoint to{address, htons(url_.port)};
    if (address == INADDR_NONE ||
        net::Connect(int(s), to, net::Idle(int(Timings().connectWait))) != net::Status::Ok) {
        closesocket(s);
        return -1;
    }
    serverAddress_ = address;
    connection_ = new CRtspConnection(s, this, url_.whole);
    return 0;
}

// Holds lock_ until the reply is handled, so OnSetup and the callbacks run inside it. A callback
// must not call a method that takes lock_, such as Play, on the same thread, or that thread blocks
// itself.
int CRtspSession::Setup() {
    std::lock_guard<std::mutex> g(lock_);
    if (InitNetworks() != 0) {
        Trace("Setup init network failed!");
        FreeReceiver();
        OnConnectFail();
        return -1;
    }
    // The media socket is bound before its port is announced; a port held by another program is
    // skipped (it goes back to the pool's end).
    CPortPool& pool = ClientPorts();
    WORD port = 0;
    // The pool's size limits the tries: with three ports, all held elsewhere, three are taken and
    // given back and port ends as 0. An empty pool, where Take gives 0, ends the loop at once.
    for (size_t tries = pool.Size(); tries > 0; --tries) {
        port = pool.Take();
        if (port == 0 || receiver_->Bind(transport_, port))
            break;
        pool.Give(port);
        port = 0;
    }
    if (port == 0) {
        Trace("Setup no client port could be bound!");
        FreeReceiver();
        OnConnectFail();
        return -1;
    }
    // Set only after a successful bind. GivePortBack clears it, so that the port does not enter
    // the pool twice, where two sessions could then take it.
    portTaken_ = true;
    clientPort_ = port;
    TraceNumber(port);
    Trace("");
    const int result = connection_->SendRequest(
        RTSP_REQ_SETUP, FormatSetup(connection_->Text(), transport_ == TRANSPORT_TCP, port));
    if (result == -1)
        FreeReceiver();
    return result;
}

// Called from Handle when SETUP succeeds. It has no result: the outcome goes out through the
// callbacks as connect 1 or 0.
void CRtspSession::OnSetup(CRtspConnection& from, const BYTE* body, int length, long timestamp) {
    if (from.Status() != kStatusOk) {
        Trace("OnSetup status seems not correct!");
        return;
    }
    // After a failed open the receiver is freed at once; after a display failure it is left for
    // Teardown or Destroy.
    auto fail = [&](bool freeReceiver) {
        if (freeReceiver)
            FreeReceiver();
        if (sink_ != nullptr)
            sink_->OnConnect(0);
        if (msg_ != nullptr)
            msg_(index_, STREAM_MSG_CONNECT, 0, 0);
    };
    TransportBlock block;
    block.kind = transport_;
    block.serverPort = from.ServerPort();
    block.clientPort = clientPort_;
    block.serverAddress = serverAddress_;
    // A server that interleaves the media on the control connection (standard RTSP servers answer a
    // TCP transport so) is read there; otherwise the media comes on a connection or datagrams of its own.
    int opened = -1;
    if (receiver_ != nullptr && from.Interleaved()) {
        // The inbox is set before the receive thread starts, so that this connection has stopped
        // reading the socket by the time the thread reads it.
        auto inbox = std::make_shared<ReplyInbox>();
        from.SetInbox(inbox);
        opened = receiver_->OpenInterleaved(index_, user_, window_, data_, from.Socket(), inbox);
    } else if (receiver_ != nullptr) {
        opened = receiver_->Open(index_, user_, window_, data_, block);
    }
    if (opened != 0) {
        fail(true);
        return;
    }
    // The stream header comes with this reply, so its first kKeptHeaderSize bytes are kept for
    // ResetWnd and GetHeader.
    keptLength_ = std::min(length, kKeptHeaderSize);
    if (keptLength_ > 0)
        std::memcpy(kept_, body, size_t(keptLength_));
    if (window_ != nullptr) {
        CReelixPort* display = receiver_->Display();
        if (display->Init(index_, window_, OpenMode()) != 0) {
            fail(false);
            return;
        }
        if (display->OnHeader(body, length) != 0) {
            Trace("OnSetup parse head failed!");
            fail(false);
            return;
        }
    }
    if (StreamDataCallBack data = data_) {
        // The zero put behind the header takes one byte, so a length equal to kKeptHeaderSize is
        // already refused here, though kept_ holds it whole.
        if (length >= kKeptHeaderSize) {
            Trace("OnSetup the head is to long to be reserved");
        } else {
            if (length > 0)
                std::memcpy(callbackHeader_, body, size_t(length));
            callbackHeader_[length] = 0;
            data(index_, user_, STREAM_DATA_HEADER, callbackHeader_, length);
        }
    }
    if (sink_ != nullptr) {
        sink_->OnStartTime(LONG(timestamp));
        sink_->OnConnect(1);
    }
    if (msg_ != nullptr) {
        msg_(index_, STREAM_MSG_STARTTIME, LONG(timestamp), 0);
        msg_(index_, STREAM_MSG_CONNECT, 1, 0);
    }
}

void CRtspSession::OnConnectFail() {
    if (sink_ != nullptr)
        sink_->OnConnect(0);
    if (msg_ != nullptr)
        msg_(index_, STREAM_MSG_CONNECT, 0, 0);
}

void CRtspSession::OnDisconnect() {
    if (sink_ != nullptr)
        sink_->OnDisconnect();
    if (msg_ != nullptr)
        msg_(index_, STREAM_MSG_DISCONNECT, 0, 0);
}

// format is called only once the lock is held and the connection is known to exist, so the lambdas
// below may use connection_ without a test, and no keep-alive can come between formatting and
// sending.
template <typename Format> int CRtspSession::Request(int kind, Format format) {
    std::lock_guard<std::mutex> g(lock_);
    if (connection_ == nullptr)
        return -1;
    return connection_->SendRequest(kind, format(connection_->Text()));
}

int CRtspSession::Play() {
    return Request(RTSP_REQ_PLAY, [&](const RequestText& r) {
        return FormatPlayFrom(r, connection_->SessionText().c_str(), 0);
    });
}

// Sends the same form of text as Play but under another kind, so the reply resets the display's
// buffer and does not call OnBegin.
int CRtspSession::RandomPlay(DWORD second) {
    return Request(RTSP_REQ_SEEK, [&](const RequestText& r) {
        return FormatPlayFrom(r, connection_->SessionText().c_str(), second);
    });
}

int CRtspSession::Pause() {
    return Request(RTSP_REQ_PAUSE, FormatPause);
}

int CRtspSession::Resume() {
    return Request(RTSP_REQ_PLAY, FormatResume);
}

int CRtspSession::ChangeRate(int scale) {
    return Request(RTSP_REQ_SCALE, [&](const RequestText& r) {
        return FormatPlayScale(r, connection_->SessionText().c_str(), scale);
    });
}

namespace {
// Picture settings and PTZ commands travel as headers of an OPTIONS request. unsignedValues picks
// the AddHeader form: PTZ parameters are DWORD and must not print as negative, while picture
// settings are int.
int BuildOptions(const RequestText& r, std::initializer_list<std::pair<const char*, long long>> headers,
                 bool unsignedValues) {
    CRtspRequest request;
    request.method = RTSP_METHOD_OPTIONS;
    request.uri = r.uri;
    request.AddHeader("CSeq", int(r.cseq));
    for (const auto& [name, value] : headers) {
        if (unsignedValues)
            request.AddHeader(name, DWORD(value));
        else
            request.AddHeader(name, int(value));
    }
    // One byte is kept back for the terminating zero, which ToBuffer does not write.
    const int n = request.ToBuffer(r.buffer, r.capacity - 1);
    if (n >= 0)
        r.buffer[n] = 0;
    return n;
}
} // namespace

// Does not use Request, because the settings must be read under the same lock as the exchange that
// filled them.
int CRtspSession::GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue) {
    std::lock_guard<std::mutex> g(lock_);
    if (connection_ == nullptr)
        return -1;
    if (connection_->SendRequest(RTSP_REQ_GET_VIDEO, BuildOptions(connection_->Text(), {}, false)) != 0)
        return -1;
    connection_->PictureSettings(brightness, contrast, saturation, hue);
    return 0;
}

int CRtspSession::SetVideoParams(int brightness, int contrast, int saturation, int hue) {
    return Request(RTSP_REQ_SET_VIDEO, [&](const RequestText& r) {
        return BuildOptions(r, {{"bri", brightness}, {"con", contrast}, {"sat", saturation}, {"hue", hue}},
                            false);
    });
}

int CRtspSession::PTZ(DWORD command, DWORD p1, DWORD p2, DWORD p3, DWORD p4) {
    return Request(RTSP_REQ_PTZ, [&](const RequestText& r) {
        return BuildOptions(
            r, {{"command", command}, {"param1", p1}, {"param2", p2}, {"param3", p3}, {"param4", p4}}, true);
    });
}

// Declares display in the calling function and returns -1 from it when there is none, so it must
// stand at function level, not as the body of an if.
#define DISPLAY_OR_FAIL()                                                                                    \
    if (receiver_ == nullptr || receiver_->Display() == nullptr)                                             \
        return -1;                                                                                           \
    CReelixPort* display = receiver_->Display()

int CRtspSession::SetVolume(WORD volume) {
    DISPLAY_OR_FAIL();
    return display->SetVolume(volume);
}

int CRtspSession::ThrowBFrameNum(DWORD count) {
    DISPLAY_OR_FAIL();
    return display->ThrowBFrameNum(count);
}

int CRtspSession::OpenSound(DWORD flag) {
    DISPLAY_OR_FAIL();
    return display->OpenSound(flag);
}

int CRtspSession::CloseSound() {
    DISPLAY_OR_FAIL();
    return display->CloseSound();
}

int CRtspSession::RefreshPlay() {
    DISPLAY_OR_FAIL();
    return display->RefreshPlay();
}

int CRtspSession::GetCurTime(DWORD* time) {
    DISPLAY_OR_FAIL();
    return display->GetPlayedTime(time);
}

// data_ is changed along with the receiver because OnSetup hands data_ over when it opens the
// receiver.
int CRtspSession::ResetDataCallBack(StreamDataCallBack callback) {
    data_ = callback;
    if (receiver_ == nullptr)
        return -1;
    receiver_->SetDataCallBack(callback);
    return 0;
}

int CRtspSession::ResetWnd(HWND window) {
    window_ = window;
    if (receiver_ == nullptr)
        return -1;
    return receiver_->ResetWnd(window, index_, kept_, keptLength_, OpenMode());
}

int CRtspSession::GetHeader(BYTE* buffer, int size) {
    // Copies the whole kept header or nothing; a smaller buffer gets no partial copy.
    if (keptLength_ <= 0 || buffer == nullptr || size < keptLength_)
        return -1;
    std::memcpy(buffer, kept_, size_t(keptLength_));
    return keptLength_;
}

// Stop sees to the freeing of the receiver, so there is no delete here and the pointer is cleared
// at once. A second call does nothing.
void CRtspSession::FreeReceiver() {
    if (receiver_ != nullptr) {
        receiver_->Stop();
        receiver_ = nullptr;
    }
}

void CRtspSession::GivePortBack() {
    if (portTaken_) {
        ClientPorts().Give(clientPort_);
        portTaken_ = false;
    }
}

// The receiver goes first, so that an interleaved receive thread stops reading and the connection
// can take the TEARDOWN reply itself; media frames still on the way are passed over in
// RecvRtspResponse.
void CRtspSession::Teardown() {
    std::lock_guard<std::mutex> g(lock_);
    FreeReceiver();
    if (connection_ != nullptr)
        connection_->SendRequest(RTSP_REQ_TEARDOWN, FormatTeardown(connection_->Text()));
    GivePortBack();
}

// Must be called without lock_: the thread may need it to finish, and it destroys the mutex with
// the session. A time-out only ends the wait; the thread runs on and frees the session later.
void CRtspSession::EndThread() {
    // The keep-alive thread frees the session once the flag is up: nothing of it is touched after.
    HANDLE thread = thread_;
    stop_ = true;
    if (WaitForSingleObject(thread, Timings().threadStopWait) == WAIT_TIMEOUT)
        Trace("keep-alive thread did not stop in time");
    CloseHandle(thread);
}

int CRtspSession::Stop() {
    Teardown();
    EndThread();
    return 0;
}

// Ends the session without telling the server, while Stop sends TEARDOWN first. The inner block
// releases lock_ before EndThread.
int CRtspSession::Destroy() {
    {
        std::lock_guard<std::mutex> g(lock_);
        GivePortBack();
        FreeReceiver();
    }
    EndThread();
    return 0;
}

DWORD WINAPI CRtspSession::KeepAliveThread(LPVOID self) {
    static_cast<CRtspSession*>(self)->KeepAlive();
    return 0;
}

void CRtspSession::KeepAlive() {
    while (!stop_) {
        if (GetTickCount() - lastKeepAlive_ > Timings().keepAliveInterval) {
            {
                std::lock_guard<std::mutex> g(lock_);
                // stop_ is tested again because it may have been raised while this thread waited
                // for the lock.
                if (connection_ != nullptr && !stop_)
                    connection_->SendRequest(RTSP_REQ_KEEPALIVE, FormatKeepAlive(connection_->Text()));
            }
            // Taken after the exchange, so the interval counts from its end and a slow reply does
            // not bring requests back to back.
            lastKeepAlive_ = GetTickCount();
        }
        Sleep(Timings().keepAliveSleep);
    }
    // The connection goes first since it points back to the session; its destructor closes the
    // control socket. The session must have been made with new, and nothing of it may be touched
    // after delete this.
    delete connection_;
    connection_ = nullptr;
    delete this;
}

} // namespace client
