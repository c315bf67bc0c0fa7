// Wave capture on a thread of its own: the input device reports filled buffers to the thread's
// message loop, which hands each one to the data callback and queues it again.
#pragma once

#include "platform/mfc/app.h"
#include "platform/mm/mmsystem.h"

#include <atomic>
#include <utility>
#include <vector>

typedef void (*SOUNDIN_CALLBACK)(char* data, int size, DWORD_PTR user);

class CSoundIn : public CWinThread {
    DECLARE_DYNCREATE(CSoundIn)
public:
    // Starts the capture thread at once and waits until its message queue is up.
    CSoundIn();
    // Stops capture, ends the thread's message loop and waits for the thread.
    ~CSoundIn() override;

    BOOL InitInstance() override;
    void SetCallBack(SOUNDIN_CALLBACK callback, DWORD_PTR user);
    // Gives back TRUE when the handler of a filled buffer finished (or none ran) within the
    // bound; after a timeout the buffers stay allocated, as the thread may still use one.
    virtual BOOL Stop();
    // format null keeps the format of an earlier Start.
    virtual BOOL Start(const WAVEFORMATEX* format, int count, int size);
    void AddInputBufferToQueue(WAVEHDR* header);

    BOOL IsRecording() const { return m_recording.load(); }
    int GetQueuedCount() const { return m_queued.load(); }

    // Bound of the wait in Stop for a buffer being handled.
    static constexpr DWORD kStopWaitMs = 5000;

protected:
    void OnWIM_DATA(WPARAM wParam, LPARAM lParam);
    void OnDrain(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // Waits until the thread has handled every message posted before (filled buffers that a reset
    // gave back); false on timeout or when called on the thread itself.
    bool Drain();
    void FreeHeaders(WAVEHDR* headers, int count);

    WAVEHDR* m_headers = nullptr;
    // Buffers of stopped sessions that messages still in the queue may name; freed once drained.
    std::vector<std::pair<WAVEHDR*, int>> m_retired;
    HANDLE m_drained = nullptr;
    DWORD_PTR m_user = 0;
    int m_count = 0;
    int m_size = 0;
    HANDLE m_idle = nullptr;
    HANDLE m_ready = nullptr;
    SOUNDIN_CALLBACK m_callback = nullptr;
    std::atomic<BOOL> m_recording{FALSE};
    HWAVEIN m_device = nullptr;
    std::atomic<int> m_queued{0};
    DWORD m_threadId = 0;
    WAVEFORMATEX m_format{};
};
