// Live streams and voice talk: each keeps its connection and a worker thread that reconnects.
#include "internal.h"
#include "sdk/ombra/ombra_pace.h"
#include "stall_watch.h"

#include "platform/net/socket.h"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace ombra_sdk {

namespace {

// A UDP socket connected to the server's data port, announced to it by a first datagram.
Socket OpenUdpData(const std::string& address, DWORD port) {
    std::uint32_t ip = 0;
    // The range test comes before the cast to 16 bits below, where 65616 would turn into port 80.
    // An empty Socket is the one failure sign here, and OpenLive reports it as a failed connect.
    if (!ombra_net::ParseIPv4(address, ip) || port == 0 || port > 65535)
        return {};
    Socket u(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!u.Valid())
        return {};
    int size = 4 << 20; // a burst of datagrams must not overflow the receive queue
    ::setsockopt(u.Fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(ip);
    // Connecting a UDP socket sends nothing. It fixes the peer, so the kernel drops datagrams from
    // other addresses and the calls after it need no address.
    if (::connect(u.Fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return {};
    const char hello = 0;
    for (int i = 0; i < 3; ++i) // one may be lost before the server listens for it: each may fail
        (void)net::SendDatagram(u.Fd(), &hello, 1);
    return u;
}

// Opens the stream connection (and for UDP the data socket); 0 or an SDK error.
std::uint32_t OpenLive(RealPlay& rp, Socket& out, BYTE* header) {
    Login& l = *rp.login;
    BYTE buf[kLiveAnswerSize];
    Socket s;
    // Open leaves the first 16 bytes of the reply in buf: the length word at offset 0 and the
    // status at offset 8 are read from there before the rest is fetched.
    std::uint32_t err = Open(
        l, [&](DWORD uid, DWORD ip) { return EncodeLiveRequest(rp.udp, ip, uid, rp.channel, rp.sub); }, s,
        buf);
    if (err)
        return err;
    DWORD st = GetBE32(buf + 8);
    // The rest may only be awaited when the length word announces a full answer; after a refusal
    // the read below would run into its timeout. A status of Ok with another length contradicts
    // itself and counts as bad data.
    if (GetBE32(buf) != kLiveAnswerSize) // a short refusal
        return st == status::Ok ? OMBRA_BAD_DATA : ErrorForStatus(st);
    if (ombra_net::RecvExact(s.Fd(), buf + 16, kLiveAnswerSize - 16, kAnswerWaitMs) != kLiveAnswerSize - 16)
        return OMBRA_TIMEOUT;
    auto answer = DecodeLiveAnswer(buf, sizeof buf);
    if (!answer)
        return OMBRA_BAD_DATA;
    if (answer->status != status::Ok)
        return ErrorForStatus(answer->status);
    // The answer's header may be shorter than kStreamHeaderSize, so the tail is zeroed and no
    // bytes of an earlier connection remain in it.
    std::memset(header, 0, kStreamHeaderSize);
    std::memcpy(header, answer->header, answer->headerLength);
    if (rp.udp) {
        // This has to wait for the answer, because the data port depends on the offset the device
        // returns. udpSock is set without a lock: OpenLive runs either before the workers start or
        // on the receiving thread itself.
        rp.udpSock = OpenUdpData(l.address, UdpDataPort(l.port, rp.channel, answer->udpPortOffset));
        if (!rp.udpSock.Valid())
            return OMBRA_CONNECT_FAILED;
    }
    // The caller's socket is set only on full success; each error return above leaves it
    // untouched.
    out = std::move(s);
    return 0;
}

// Sends a keep-alive every kLiveKeepAliveMs until the stopper ends the sleep. The thread holds its
// own shared_ptr, so the RealPlay outlives its table slot while the thread still runs.
void KeepAliveThread(std::shared_ptr<RealPlay> rp) {
    pthread_setname_np(pthread_self(), "ombra-keep");
    while (rp->stopper.Sleep(kLiveKeepAliveMs)) {
        BYTE ka[kHeaderSize] = {};
        NetServerHeader h;
        h.word[0] = kHeaderSize;
        h.word[3] = cmd::LiveKeepAlive;
        h.word[4] = rp->login->ClientIp();
        h.word[5] = rp->login->UserId();
        EncodeHeader(h, ka);
        // Held through the send, so the receiving thread cannot close or replace the socket while
        // its descriptor is in use. Between connections the socket is invalid and the round passes
        // without sending.
        std::lock_guard lk(rp->sockMutex);
        // A connection that takes no keep-alive is broken: shut down, the receiving thread finds it so
        // and connects again.
        if (rp->sock.Valid() &&
            net::SendAll(rp->sock.Fd(), ka, sizeof ka, net::Total(kLiveKeepAliveMs)) != net::Status::Ok)
            rp->sock.Shutdown();
    }
}

// Works as a two-state loop: with fd below 0 it waits and reconnects, otherwise it receives and
// delivers. It starts on the socket that OMBRA_RealPlay_V30 has already opened and raises one
// exception for a loss and another for the recovery.
void RealPlayThread(std::shared_ptr<RealPlay> rp) {
    pthread_setname_np(pthread_self(), "ombra-live"); // tools tell the stream receivers' CPU apart by it
    t_backgroundConnect = true;
    std::vector<BYTE> buf(kMainBlockLimit * 2);
    StallWatch watch(NowMs());
    // A local copy lets the loop receive without holding sockMutex. That works because only this
    // thread closes or replaces rp->sock once it runs; the others merely shut it down.
    int fd;
    {
        std::lock_guard lk(rp->sockMutex);
        fd = rp->sock.Fd();
    }
    while (!rp->stopper.Stopped()) {
        if (fd < 0) {
            // With reconnecting switched off the thread ends here, and the closed socket makes
            // OMBRA_GetRealPlayState report 0. A sleep cut short means the stream is being
            // stopped.
            if (!ReconnectEnabled() || !rp->stopper.Sleep(ReconnectMs())) {
                if (!ReconnectEnabled())
                    return;
                break;
            }
            Socket s;
            BYTE header[kStreamHeaderSize];
            // A failed attempt goes back to the top and waits ReconnectMs again, without raising
            // another exception.
            if (OpenLive(*rp, s, header) != 0)
                continue;
            {
                // The new header is stored and marked pending before the new socket is used, so no
                // data of this connection can be delivered ahead of that mark.
                // OMBRA_SetRealDataCallBack changes the same flag under this lock.
                std::lock_guard cl(rp->cbMutex);
                std::memcpy(rp->header, header, sizeof header);
                rp->headerPending = true;
            }
            {
                std::lock_guard lk(rp->sockMutex);
                rp->sock = std::move(s);
                fd = rp->sock.Fd();
            }
            // Started afresh so that the time spent offline does not count as silence of the new
            // connection.
            watch = StallWatch(NowMs());
            RaiseException(OMBRA_EXCEPTION_PREVIEW_RECONNECT, rp->login->id, rp->login->alarmHandle.load());
            continue;
        }
        bool broken = false;
        // UDP: data comes as datagrams; the request connection only carries keep-alives.
        const int dataFd = rp->udpSock.Valid() ? rp->udpSock.Fd() : fd;
        std::size_t n = 0;
        // The wait ends after 100 ms without data, so a stop, a pending header and the silence
        // limit are looked at about ten times a second even on a quiet stream.
        const net::Status got = net::RecvSome(dataFd, buf.data(), buf.size(), &n, net::Idle(100));
        // Read again each round because OMBRA_SetRealPlayFrameInterval may change it from another
        // thread.
        watch.SetInterval(rp->frameInterval.load());
        if (got == net::Status::Ok) {
            watch.Data(NowMs());
            rp->Deliver(OMBRA_DATA_STREAM, buf.data(), n);
            // The silence that counts is the device's: the time the callback took is the caller's.
            watch.HandedOn(NowMs());
        } else if (got != net::Status::TimedOut) {
            broken = true;
        } else {
            rp->Deliver(OMBRA_DATA_STREAM, nullptr, 0); // a header waiting for a newly set callback
            broken = watch.Broken(NowMs());
        }
        if (broken) {
            {
                // The lock keeps the descriptor from being closed under a keep-alive being sent.
                // udpSock needs none, as only this thread uses it once running.
                std::lock_guard lk(rp->sockMutex);
                rp->sock.Close();
            }
            rp->udpSock.Close();
            fd = -1;
            // A stop shuts the socket down and so looks like a loss; it must not be reported as
            // one.
            if (rp->stopper.Stopped())
                break;
            RaiseException(OMBRA_EXCEPTION_PREVIEW, rp->login->id, rp->login->alarmHandle.load());
        }
    }
}

// The caller codes the audio: each data frame of the device goes to its callback.
void VoiceCallbackLoop(const std::shared_ptr<VoiceTalk>& vt) {
    int fd = vt->sock.Fd();
    while (!vt->stopper.Stopped()) {
        int r = ombra_net::WaitReadable(fd, 20);
        if (r < 0)
            break;
        if (r == 0)
            continue;
        BYTE head[8];
        // Once a frame has begun, its head and its data get 2 seconds each. A partial frame ends
        // the talk, since the start of the next one could no longer be found.
        if (ombra_net::RecvExact(fd, head, sizeof head, 2000) != sizeof head)
            break;
        const std::uint32_t length = GetBE32(head);
        // The length includes its own 8-byte head: 168 means 160 bytes of audio. Without the lower
        // bound, a length of 5 would wrap to a huge size in the subtraction below.
        if (length < 8 || length > 8 + 4096)
            break;
        std::vector<BYTE> data(length - 8);
        if (!data.empty() && ombra_net::RecvExact(fd, data.data(), data.size(), 2000) != data.size())
            break;
        // Frames of other kinds are dropped only after being read whole, which keeps the next read
        // at the start of a head.
        if (GetBE32(head + 4) == frame::Data && !data.empty())
            vt->callback(vt->handle, reinterpret_cast<const char*>(data.data()),
                         static_cast<uint32_t>(data.size()), 1, vt->user);
    }
}

// Runs one of two loops, depending on whether a callback was given. Voice is not connected again:
// a break ends the thread, with an exception unless OMBRA_StopVoiceCom caused it.
void VoiceThread(std::shared_ptr<VoiceTalk> vt) {
    if (vt->callback) {
        VoiceCallbackLoop(vt);
        if (!vt->stopper.Stopped())
            RaiseException(OMBRA_EXCEPTION_VOICE, vt->login->id, vt->login->alarmHandle.load());
        return;
    }
    // Without an audio device the talk sends silence every 40 ms and drops what arrives.
    int fd = vt->sock.Fd();
    BYTE out[kVoiceClientFrame] = {};
    auto next = Clock::now();
    while (!vt->stopper.Stopped()) {
        if (Clock::now() >= next) {
            // OMBRA_VoiceComSendData writes to the same socket from the caller's thread; the
            // shared lock keeps two frames from mixing. It is released before the receive below.
            std::lock_guard lk(vt->sendMutex);
            if (!ombra_net::SendAll(fd, out, sizeof out))
                break;
            // Counted from the planned time, not from now, so the rate stays at 25 frames a
            // second. If the loop is 100 ms late, the missed frames follow in the next rounds.
            next += std::chrono::milliseconds(40);
        }
        BYTE in[256];
        std::size_t n = 0;
        const net::Status got = net::RecvSome(fd, in, sizeof in, &n, net::Idle(20));
        if (got != net::Status::Ok && got != net::Status::TimedOut)
            break;
    }
    if (!vt->stopper.Stopped())
        RaiseException(OMBRA_EXCEPTION_VOICE, vt->login->id, vt->login->alarmHandle.load());
}

} // namespace

// The stopper must be set before the shutdown: the receiver woken by it then sees a stop and
// neither raises an exception nor reconnects. The socket is shut down, not closed, because the
// workers may still be using its descriptor.
void StopPlay(const std::shared_ptr<RealPlay>& rp) {
    rp->stopper.Set();
    {
        std::lock_guard lk(rp->sockMutex);
        rp->sock.Shutdown();
    }
    JoinOrDetach(rp->thread);
    JoinOrDetach(rp->keepAlive);
}

void StopVoice(const std::shared_ptr<VoiceTalk>& vt) {
    vt->stopper.Set();
    vt->sock.Shutdown();
    JoinOrDetach(vt->thread);
}

} // namespace ombra_sdk

using namespace ombra_sdk;

extern "C" {

int32_t OMBRA_RealPlay_V30(int32_t login, OMBRA_CLIENT_INFO* info, OMBRA_RealDataCallback callback,
                           void* user, int) {
    if (!Initialised())
        return -1;
    // SetError yields 0, the failure value of the calls that return 1 on success; subtracting 1
    // gives the -1 that handle-returning calls use.
    if (!info)
        return SetError(OMBRA_PARAMETER_ERROR) - 1;
    if (info->playWindow)
        return SetError(OMBRA_NO_WINDOW_PLAY) - 1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    auto rp = std::make_shared<RealPlay>();
    rp->login = l;
    rp->channel = l->WireChannel(info->channel);
    rp->sub = (info->linkMode & OMBRA_LINK_SUB_STREAM) != 0;
    rp->udp = (info->linkMode & OMBRA_LINK_UDP) != 0;
    rp->cb = callback;
    rp->user = user;
    {
        // The slot is claimed before connecting, so a full table is refused without network
        // traffic, and the table lock is not held while the device answers.
        std::lock_guard lk(t.m);
        for (int h = 0; h < kRealPlayHandles; ++h)
            if (!t.plays[h]) {
                rp->handle = h;
                t.plays[h] = rp;
                break;
            }
    }
    if (rp->handle < 0)
        return SetError(OMBRA_NO_RESOURCE) - 1;
    Socket s;
    std::uint32_t err = OpenLive(*rp, s, rp->header);
    // The claimed slot has to be given back, or each failed start would use up one handle.
    if (err != 0) {
        std::lock_guard lk(t.m);
        t.plays[rp->handle].reset();
        SetError(err);
        return -1;
    }
    // The socket and the pending header must be in place before the thread starts: it copies the
    // descriptor on entry and would take an invalid one for a lost connection.
    rp->sock = std::move(s);
    rp->headerPending = true;
    rp->thread = std::thread(RealPlayThread, rp);
    rp->keepAlive = std::thread(KeepAliveThread, rp);
    t_lastError = 0;
    return rp->handle;
}

int OMBRA_SetRealDataCallBack(int32_t handle, OMBRA_RealDataCallback callback, void* user) {
    auto rp = FindPlay(handle);
    if (!rp)
        return 0;
    std::lock_guard lk(rp->cbMutex);
    // A different callback has not seen the stream header yet, so it is queued again. Setting the
    // same callback, or null, does not queue it.
    if (callback && callback != rp->cb)
        rp->headerPending = true;
    rp->cb = callback;
    rp->user = user;
    return 1;
}

int OMBRA_StopRealPlay(int32_t handle) {
    std::shared_ptr<RealPlay> rp;
    {
        std::lock_guard lk(t.m);
        if (handle < 0 || handle >= kRealPlayHandles || !t.plays[handle])
            return SetError(OMBRA_INVALID_HANDLE);
        // Emptying the slot under the lock makes a second stop of this handle fail. The join comes
        // after the lock is released, so other handles stay usable meanwhile.
        rp = std::move(t.plays[handle]);
    }
    StopPlay(rp);
    t_lastError = 0;
    return 1;
}

int OMBRA_GetRealPlayState(int32_t handle) {
    auto rp = FindPlay(handle);
    if (!rp)
        return -1;
    std::lock_guard lk(rp->sockMutex);
    // Gives 0 from the moment the receiver closes a broken connection until a reconnect succeeds.
    return rp->sock.Valid() ? 1 : 0;
}

int OMBRA_SetRealPlayFrameInterval(int32_t handle, uint32_t seconds) {
    auto rp = FindPlay(handle);
    if (!rp)
        return 0;
    rp->frameInterval = LONG(std::min<uint32_t>(seconds, 3600)); // three gaps stay within range
    t_lastError = 0;
    return 1;
}

// Nothing is drawn by this library, so this and the following window and DirectDraw calls fail
// with the same error whatever their arguments.
int OMBRA_RigisterDrawFun(int32_t, OMBRA_DrawCallback, uint32_t) {
    return SetError(OMBRA_NO_WINDOW_PLAY);
}

int32_t OMBRA_GetRealPlayerIndex(int32_t) {
    return SetError(OMBRA_NO_WINDOW_PLAY) - 1;
}

int OMBRA_SetDDrawDevice(int32_t, uint32_t) {
    return SetError(OMBRA_NO_WINDOW_PLAY);
}

int OMBRA_InitDDrawDevice(void) {
    return SetError(OMBRA_NO_WINDOW_PLAY);
}

int OMBRA_ReleaseDDrawDevice(void) {
    return SetError(OMBRA_NO_WINDOW_PLAY);
}

int OMBRA_ClientGetVideoEffect(int32_t handle, uint32_t* b, uint32_t* c, uint32_t* s, uint32_t* h) {
    auto rp = FindPlay(handle);
    if (!rp)
        return 0;
    // One load gives four values that belong together, one per byte from b at the top to h at the
    // bottom: 0x0A010503 reads as 10, 1, 5, 3. Null outputs are skipped.
    std::uint32_t v = rp->effect.load();
    if (b)
        *b = v >> 24;
    if (c)
        *c = (v >> 16) & 255;
    if (s)
        *s = (v >> 8) & 255;
    if (h)
        *h = v & 255;
    return 1;
}

int OMBRA_ClientSetVideoEffect(int32_t handle, uint32_t b, uint32_t c, uint32_t s, uint32_t h) {
    auto rp = FindPlay(handle);
    if (!rp)
        return 0;
    // All four are checked before the store, so a bad value leaves the old setting whole. The call
    // sends nothing to the device.
    for (uint32_t v : {b, c, s, h})
        if (v < 1 || v > 10)
            return SetError(OMBRA_PARAMETER_ERROR);
    rp->effect = b << 24 | c << 16 | s << 8 | h;
    return 1;
}

int OMBRA_MakeKeyFrame(int32_t login, int32_t channel) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    return ShortCommand(*l, cmd::MakeKeyFrame, {l->WireChannel(channel)}) ? 1 : 0;
}

int OMBRA_MakeKeyFrameSub(int32_t login, int32_t channel) {
    return OMBRA_MakeKeyFrame(login, channel);
}

int32_t OMBRA_StartVoiceCom(int32_t login, OMBRA_VoiceDataCallback callback, uint32_t user) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    auto vt = std::make_shared<VoiceTalk>();
    vt->login = l;
    vt->callback = callback;
    vt->user = user;
    std::uint32_t err = OpenHeld(
        *l, [](DWORD uid, DWORD ip) { return BuildRequest(cmd::VoiceTalk, ip, uid, {0}); }, vt->sock);
    if (err)
        return SetError(err) - 1;
    // Registration comes before the thread starts, because the callback is passed vt->handle and
    // may run at once.
    Register(t.voices, g.nextVoice, kVoiceHandleBase, kVoiceHandleBase + 1000000, vt);
    vt->thread = std::thread(VoiceThread, vt);
    t_lastError = 0;
    return vt->handle;
}

int OMBRA_VoiceComSendData(int32_t handle, const char* data, uint32_t size) {
    // Only whole frames are taken; the exact size also keeps the copy below within the fixed
    // buffer.
    if (!data || size != kVoicePayload)
        return SetError(OMBRA_PARAMETER_ERROR);
    auto vt = Lookup(t.voices, handle);
    if (!vt)
        return 0;
    BYTE out[kVoiceClientFrame];
    PutBE32(out, size);
    std::memcpy(out + 4, data, size);
    std::lock_guard lk(vt->sendMutex);
    if (!ombra_net::SendAll(vt->sock.Fd(), out, sizeof out))
        return SetError(OMBRA_SEND_FAILED);
    t_lastError = 0;
    return 1;
}

int OMBRA_StopVoiceCom(int32_t handle) {
    // Taking the entry out first makes a second stop of the same handle fail instead of joining
    // the thread twice.
    auto vt = Take(t.voices, handle);
    if (!vt)
        return 0;
    StopVoice(vt);
    return 1;
}

} // extern "C"
