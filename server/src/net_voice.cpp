// Voice talk: the client's G.722.1 audio is played on the station's speakers while the station's
// microphone goes back to the client, one talk at a time for the whole server.
#include "server/net_server.h"

#include "config/system/user_manager.h"
#include "server/audio_talk.h"
#include "net_internal.h"

#include <cstring>

using namespace netproto;

void CNetServer::OnVoiceTalkCapture(const BYTE* pcm, DWORD size, void* user) {
    CNetServer* self = static_cast<CNetServer*>(user);
    const SOCKET s = self->m_talkSocket.load();
    if (s == INVALID_SOCKET || !self->m_talk->CodecReady())
        return;
    BYTE frame[8 + CVykAudioTalk::CodedBlockBytes];
    const int n =
        self->m_talk->Encode(pcm, static_cast<int>(size), frame + 8, CVykAudioTalk::CodedBlockBytes);
    if (n <= 0)
        return;
    const auto head = EncodeDataHead(static_cast<std::size_t>(n));
    std::memcpy(frame, head.data(), head.size());
    netsrv::SendAll(s, frame, static_cast<std::size_t>(8 + n), 1000); // bounded: Stop waits for it
}

int CNetServer::OnVoiceTalk(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    SOCKET idle = INVALID_SOCKET;
    if (!m_talkSocket.compare_exchange_strong(idle, s))
        return SendShortAnswer(s, status::MediaFailed) > 0 ? 1 : 0;
    m_talk->SetDataCallBack(&CNetServer::OnVoiceTalkCapture, this);
    if (!m_talk->InitCodec() || !m_talk->StartCapture() || !m_talk->StartPlay(0xFFFFFFFF)) {
        OutputDebugString("CNetServer::OnVoiceTalk: no audio device could be opened; voice talk refused");
        m_talk->Stop();
        m_talkSocket = INVALID_SOCKET;
        return SendShortAnswer(s, status::MediaFailed) > 0 ? 1 : 0;
    }
    const std::string user = SessionName(request, peer);
    if (SendShortAnswer(s, status::Ok) <= 0) { // the client is gone before the talk began
        m_talk->Stop();
        m_talkSocket = INVALID_SOCKET;
        return 0;
    }
    LogRemote(3, 124, user.c_str(), peer.sin_addr.s_addr);
    bool stopped = false;
    // Frames are a 4-byte word and one coded block, back to back with nothing to find the next by:
    // a frame that stops short (the client went silent within it) ends the talk, as silence does.
    const int idleMs = static_cast<int>(m_talkIdleMs.load());
    auto receive = [&](BYTE* into, std::size_t count) {
        return net::RecvExact(int(s), into, count, net::Idle(idleMs)) == net::Status::Ok;
    };
    // A logout, the session sweep, a withdrawn right or a locked or deleted account ends the talk
    // within a second or so, as it ends a live stream.
    DWORD lastCheck = GetTickCount();
    for (;;) {
        if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) {
            stopped = true;
            break;
        }
        if (GetTickCount() - lastCheck >= kSessionCheckMs) {
            lastCheck = GetTickCount();
            if (!StillAllowed(request.UserId(), peer.sin_addr.s_addr, RT_OTHER, RF_CONFIGURE))
                break;
        }
        BYTE frame[4 + CVykAudioTalk::CodedBlockBytes];
        if (!receive(frame, sizeof frame))
            break;
        const BYTE* coded = frame + 4;
        BYTE pcm[CVykAudioTalk::BlockBytes];
        if (m_talk->Decode(coded, CVykAudioTalk::CodedBlockBytes, pcm, sizeof pcm) ==
            static_cast<int>(sizeof pcm))
            m_talk->Play(pcm);
    }
    // A talk that ends because the server stops (its socket shut down) counts as stopped.
    stopped = stopped || WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0;
    if (!stopped)
        LogRemote(3, 125, user.c_str(), peer.sin_addr.s_addr);
    m_talk->Stop();
    m_talkSocket = INVALID_SOCKET;
    return SendShortAnswer(s, stopped ? status::MediaFailed : status::Ok) > 0 ? 1 : 0;
}
