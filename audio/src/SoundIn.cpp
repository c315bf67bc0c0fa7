#include "audio/SoundIn.h"

#include "platform/gui/user.h"
#include "platform/win32/sync.h"

#include <cstring>
#include <new>

IMPLEMENT_DYNCREATE(CSoundIn, CWinThread)
BEGIN_MESSAGE_MAP(CSoundIn, CWinThread)
ON_THREAD_MESSAGE(MM_WIM_DATA, OnWIM_DATA)
ON_THREAD_MESSAGE(WM_APP + 0x51, OnDrain)
END_MESSAGE_MAP()

namespace {

// Device error texts are fetched and go no further.
void DropErrorText(MMRESULT result) {
    char text[100];
    waveInGetErrorText(result, text, sizeof text);
}

} // namespace

CSoundIn::CSoundIn() {
    m_bAutoDelete = FALSE;
    m_idle = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    m_ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_drained = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (CreateThread())
        WaitForSingleObject(m_ready, 10000);
}

CSoundIn::~CSoundIn() {
    if (m_recording.load())
        Stop();
    if (m_hThread != nullptr) {
        ::PostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
        // The loop ends after the message in hand; the thread uses this object until then.
        WaitForSingleObject(m_hThread, INFINITE);
    }
    for (const auto& retired : m_retired)
        FreeHeaders(retired.first, retired.second);
    CloseHandle(m_drained);
    CloseHandle(m_idle);
    CloseHandle(m_ready);
}

BOOL CSoundIn::InitInstance() {
    m_threadId = GetCurrentThreadId();
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); // creates the thread's queue
    SetEvent(m_ready);
    return TRUE;
}

void CSoundIn::SetCallBack(SOUNDIN_CALLBACK callback, DWORD_PTR user) {
    m_callback = callback;
    m_user = user;
}

BOOL CSoundIn::Start(const WAVEFORMATEX* format, int count, int size) {
    if (m_recording.load() || m_callback == nullptr)
        return FALSE;
    if (count <= 0 || size <= 0)
        return FALSE;
    m_size = size;
    m_count = count;
    if (format != nullptr)
        std::memcpy(&m_format, format, sizeof m_format);
    MMRESULT r = waveInOpen(&m_device, WAVE_MAPPER, &m_format, m_nThreadID, 0, CALLBACK_THREAD);
    if (r != MMSYSERR_NOERROR) {
        DropErrorText(r); // "in Start()"
        m_device = nullptr;
        return FALSE;
    }
    m_headers = new (std::nothrow) WAVEHDR[size_t(count)];
    if (m_headers == nullptr) {
        waveInClose(m_device);
        m_device = nullptr;
        return FALSE;
    }
    for (int i = 0; i < count; ++i) {
        std::memset(&m_headers[i], 0, sizeof(WAVEHDR));
        m_headers[i].lpData = new (std::nothrow) char[size_t(size)]();
        m_headers[i].dwBufferLength = DWORD(size);
        if (m_headers[i].lpData != nullptr)
            AddInputBufferToQueue(&m_headers[i]);
    }
    r = waveInStart(m_device);
    if (r != MMSYSERR_NOERROR) {
        DropErrorText(r);
        m_recording = TRUE;
        Stop(); // releases the device and the buffers
        return FALSE;
    }
    m_recording = TRUE;
    return TRUE;
}

void CSoundIn::AddInputBufferToQueue(WAVEHDR* header) {
    MMRESULT r = waveInPrepareHeader(m_device, header, sizeof(WAVEHDR));
    if (r == MMSYSERR_NOERROR)
        r = waveInAddBuffer(m_device, header, sizeof(WAVEHDR));
    if (r != MMSYSERR_NOERROR) {
        DropErrorText(r); // "in AddInputBufferToQueue()"
        return;
    }
    ++m_queued;
}

void CSoundIn::OnWIM_DATA(WPARAM, LPARAM lParam) {
    // Idle is cleared before the flag is read, so that Stop (which clears the flag first and then
    // waits for idle) never frees a buffer this handler is using.
    ResetEvent(m_idle);
    if (!m_recording.load()) {
        SetEvent(m_idle);
        return;
    }
    auto* header = reinterpret_cast<WAVEHDR*>(lParam);
    MMRESULT r = waveInUnprepareHeader(m_device, header, sizeof(WAVEHDR));
    if (r != MMSYSERR_NOERROR) {
        DropErrorText(r); // "in OnWIM_DATA()"
        SetEvent(m_idle);
        return;
    }
    if (m_recording.load()) {
        m_callback(header->lpData, int(header->dwBufferLength), m_user);
        // A Stop that gave up waiting for this call has closed the device meanwhile: touch it no more.
        if (!m_recording.load()) {
            SetEvent(m_idle);
            return;
        }
        r = waveInPrepareHeader(m_device, header, sizeof(WAVEHDR));
        if (r == MMSYSERR_NOERROR)
            r = waveInAddBuffer(m_device, header, sizeof(WAVEHDR));
        if (r == MMSYSERR_NOERROR) {
            SetEvent(m_idle);
            return;
        }
        DropErrorText(r);
    }
    --m_queued;
    SetEvent(m_idle);
}

void CSoundIn::OnDrain(WPARAM, LPARAM) {
    SetEvent(m_drained);
}

bool CSoundIn::Drain() {
    if (m_hThread == nullptr || GetCurrentThreadId() == m_threadId)
        return false;
    ResetEvent(m_drained);
    if (!::PostThreadMessage(m_nThreadID, WM_APP + 0x51, 0, 0))
        return false;
    return WaitForSingleObject(m_drained, kStopWaitMs) == WAIT_OBJECT_0;
}

void CSoundIn::FreeHeaders(WAVEHDR* headers, int count) {
    for (int i = 0; i < count; ++i)
        delete[] headers[i].lpData;
    delete[] headers;
}

BOOL CSoundIn::Stop() {
    if (!m_recording.exchange(FALSE))
        return TRUE;
    const bool idle = WaitForSingleObject(m_idle, kStopWaitMs) == WAIT_OBJECT_0;
    waveInReset(m_device);
    for (int i = 0; i < m_count; ++i)
        waveInUnprepareHeader(m_device, &m_headers[i], sizeof(WAVEHDR));
    // The reset gives the queued buffers back as messages to the thread, which may still be in
    // its queue (and a later Start sets the flag again): free them only once the thread has
    // handled everything posted so far. Until then (a timeout, or a stop from the thread's own
    // callback) they stay allocated until a later drain or the end of the thread.
    m_retired.emplace_back(m_headers, m_count);
    if (idle && Drain()) {
        for (const auto& retired : m_retired)
            FreeHeaders(retired.first, retired.second);
        m_retired.clear();
    }
    m_headers = nullptr;
    m_queued = 0;
    MMRESULT r = waveInClose(m_device);
    if (r != MMSYSERR_NOERROR)
        DropErrorText(r); // "in Stop()"
    m_device = nullptr;
    return idle ? TRUE : FALSE;
}
