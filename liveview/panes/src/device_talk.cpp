#include "liveview/panes/device_talk.h"

#include "sdk/ombra/ombra_sdk.h"

#include <map>
#include <mutex>

namespace {

// The SDK's callback carries a 32-bit value: talks are found by their key under this lock, which
// Stop also takes, so that no device frame reaches a talk that is gone.
std::mutex g_talksLock;
std::map<uint32_t, CDeviceTalk*> g_talks;
uint32_t g_nextId = 1;

} // namespace

CDeviceTalk::CDeviceTalk() {
    std::lock_guard<std::mutex> g(g_talksLock);
    m_id = g_nextId++;
}

CDeviceTalk::~CDeviceTalk() {
    Stop();
}

LONG CDeviceTalk::Start(LONG login) {
    if (m_handle.load() >= 0)
        return m_handle.load();
    m_audio.SetDataCallBack(&CDeviceTalk::OnCaptured, this);
    if (!m_audio.InitCodec() || !m_audio.StartPlay(0xFFFFFFFF)) {
        m_audio.Stop();
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(g_talksLock);
        g_talks[m_id] = this;
    }
    const int32_t handle = OMBRA_StartVoiceCom(login, &CDeviceTalk::OnDeviceVoice, m_id);
    if (handle < 0) {
        Stop();
        return -1;
    }
    m_handle = handle;
    if (!m_audio.StartCapture()) {
        Stop();
        return -1;
    }
    return handle;
}

void CDeviceTalk::Stop() {
    const LONG handle = m_handle.exchange(-1);
    if (handle >= 0)
        OMBRA_StopVoiceCom(handle); // joins the talk's thread: no device frame after this
    {
        std::lock_guard<std::mutex> g(g_talksLock);
        g_talks.erase(m_id);
    }
    m_audio.Stop(); // the capture thread has stopped when it returns
}

void CDeviceTalk::OnCaptured(const BYTE* pcm, DWORD size, void* user) {
    auto* self = static_cast<CDeviceTalk*>(user);
    const LONG handle = self->m_handle.load();
    if (handle < 0)
        return;
    BYTE coded[CVykAudioTalk::CodedBlockBytes];
    const int n = self->m_audio.Encode(pcm, static_cast<int>(size), coded, sizeof coded);
    // The device takes one 40 ms frame (two codec frames) at a time.
    if (n == static_cast<int>(sizeof coded))
        OMBRA_VoiceComSendData(handle, reinterpret_cast<const char*>(coded), sizeof coded);
}

void CDeviceTalk::OnDeviceVoice(int32_t, const char* data, uint32_t size, uint8_t flag, uint32_t user) {
    if (flag != 1 || !data)
        return;
    std::lock_guard<std::mutex> g(g_talksLock);
    auto it = g_talks.find(user);
    if (it == g_talks.end())
        return;
    BYTE pcm[CVykAudioTalk::BlockBytes];
    if (it->second->m_audio.Decode(reinterpret_cast<const BYTE*>(data), static_cast<int>(size), pcm,
                                   sizeof pcm) == static_cast<int>(sizeof pcm))
        it->second->m_audio.Play(pcm);
}
