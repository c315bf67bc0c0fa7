/*
 * Passes queued device messages to a handler on one worker thread. Start creates the thread and
 * allocates the queue; Stop lets the queue drain before it signals the exit event and joins.
 */
#include "engine/dev_msg.h"

#include "engine/thread_stop.h"

DevMsgQueue::~DevMsgQueue() {
    if (m_thread)
        Stop();
    m_queue.Destroy();
}

BOOL DevMsgQueue::Start() {
    if (!m_thread) {
        // The exit event stays set after a Stop: a restarted queue clears it first.
        ResetEvent(m_queue.GetExitEvent());
        m_thread = CreateThread(nullptr, 0, &DevMsgQueue::MsgProThread, this, CREATE_SUSPENDED, nullptr);
        if (m_thread)
            ResumeThread(m_thread);
    }
    return m_queue.Alloc(1024);
}

void DevMsgQueue::Stop() {
    // Up to 31 waits of 100 ms, about 3.1 seconds, for queued messages to be taken.
    for (int i = 0; i < 31 && !m_queue.IsEmpty(); ++i)
        Sleep(100);
    m_queue.SetExitEvent();
    JoinStoppedThread(m_thread, 3000, "the device message thread");
}

DWORD WINAPI DevMsgQueue::MsgProThread(LPVOID parameter) {
    DevMsgQueue* self = static_cast<DevMsgQueue*>(parameter);
    const HANDLE events[2] = {self->m_queue.GetExitEvent(), self->m_queue.GetDataEvent()};
    for (;;) {
        // With both events set the lower index wins, so exit goes before messages still queued.
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
            return 0;
        DevMsg msg;
        if (self->m_queue.Pop(msg) && self->m_handler)
            self->m_handler(self->m_context, msg);
    }
}
