// The alarm sound player: a queue of file paths, a dispatcher that hands each to an idle worker, and
// workers that play their sound under an alias of their own, so that sounds never stop each other.
#include "engine/alarm.h"

#include "engine/engine_log.h"
#include "engine/thread_stop.h"
#include "platform/mm/mci.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// PlayNow uses this alias as it stands; workers append their number, NOWMUSIC1 onwards, so the two
// kinds do not collide.
const char kNowAlias[] = "NOWMUSIC";

// Compares the two strings whole, folding A to Z in `end`; `lower` must already be lower case.
// "WAV" matches "wav", "wa" does not, because both must end together.
bool EndsWith(const char* end, const char* lower) {
    for (; *end && *lower; ++end, ++lower)
        if ((*end >= 'A' && *end <= 'Z' ? *end - 'A' + 'a' : *end) != *lower)
            return false;
    return !*end && !*lower;
}

// -1 means the command failed, which the worker takes as the end of the sound.
LONG StatusValue(const char* alias, const char* item) {
    char command[64], reply[80] = {};
    std::snprintf(command, sizeof command, "status %s %s", alias, item);
    if (mciSendString(command, reply, sizeof reply, nullptr) != 0)
        return -1;
    return std::atol(reply);
}

bool Send(const char* verb, const char* alias) {
    char command[64];
    std::snprintf(command, sizeof command, "%s %s", verb, alias);
    return mciSendString(command, nullptr, 0, nullptr) == 0;
}

} // namespace

AlarmSoundPlayer::AlarmSoundPlayer(int workers)
    : m_count(workers < 1            ? 1
              : workers > MaxWorkers ? MaxWorkers
                                     : workers) {
    for (int i = 0; i < m_count; ++i) {
        m_workers[i].owner = this;
        m_workers[i].index = i;
        std::snprintf(m_workers[i].alias, sizeof m_workers[i].alias, "%s%d", kNowAlias, i + 1);
    }
}

// Looks at the last three characters of the path. A null or shorter path compares as empty and
// gets the default type.
const char* AlarmSoundPlayer::DeviceType(const char* path) {
    const size_t n = path ? std::strlen(path) : 0;
    const char* end = n >= 3 ? path + n - 3 : "";
    if (EndsWith(end, "wav"))
        return "waveaudio";
    if (EndsWith(end, "avi"))
        return "avivideo";
    if (EndsWith(end, "mdi") || EndsWith(end, "rmi") || EndsWith(end, "idi"))
        return "sequencer";
    return "mpegvideo";
}

// A path is quoted in the command: one that carries a quote (or a control character) could end the
// quoted word early, so it is never put into a command.
bool AlarmSoundPlayer::SafePath(const char* path) {
    // The length limit also keeps the command whole: 22 fixed characters, 259 of path, 9 of type
    // and at most 23 of alias make 313, within the 400-byte buffers.
    if (!path || !*path || std::strlen(path) >= 260)
        return false;
    for (const char* p = path; *p; ++p)
        if (*p == '"' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
}

int AlarmSoundPlayer::Open(const char* alias, const char* path) {
    if (!SafePath(path))
        return 0;
    char command[400];
    std::snprintf(command, sizeof command, "open \"%s\" type \"%s\" alias %s", path, DeviceType(path), alias);
    if (mciSendString(command, nullptr, 0, nullptr) != 0)
        return 0;
    // Without "wait" the play command returns at once, so 1 means started, not finished. After a
    // failure the alias is closed, or it would stay in use and block the next open.
    if (!Send("play", alias)) {
        Send("close", alias);
        return 0;
    }
    return 1;
}

// Tests the file by opening it under its device type, without playing it.
BOOL AlarmSoundPlayer::CanOpen(const char* path) {
    if (!SafePath(path))
        return FALSE;
    // Each probe has an alias of its own, so that probes from several threads never meet.
    static std::atomic<unsigned> probes{0};
    char alias[24], command[400];
    std::snprintf(alias, sizeof alias, "PROBESOUND%u", probes.fetch_add(1));
    std::snprintf(command, sizeof command, "open \"%s\" type \"%s\" alias %s", path, DeviceType(path), alias);
    if (mciSendString(command, nullptr, 0, nullptr) != 0)
        return FALSE;
    Send("close", alias);
    return TRUE;
}

// On an alias that is not open the stop fails and nothing more is sent, so a worker may call this
// before its first sound.
void AlarmSoundPlayer::Close(const char* alias) {
    if (Send("stop", alias))
        Send("close", alias);
}

BOOL AlarmSoundPlayer::Start(DWORD dispatchMs) {
    if (m_dispatcher)
        return TRUE;
    m_dispatchMs = dispatchMs;
    for (int i = 0; i < m_count; ++i) {
        Worker& w = m_workers[i];
        w.exitEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        w.playEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        w.stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        // Set before the thread exists, because the worker reads it to choose its first waiting
        // time.
        w.idle = 1;
        w.thread = CreateThread(nullptr, 0, &AlarmSoundPlayer::WorkerThread, &w, 0, nullptr);
        if (!w.thread) {
            // Stop also clears up a partial start: it passes over null handles and closes those
            // already made.
            Stop();
            return FALSE;
        }
    }
    // The dispatcher starts last, when every worker is there to be given a path.
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_dispatcher = CreateThread(nullptr, 0, &AlarmSoundPlayer::DispatcherThread, this, 0, nullptr);
    if (!m_dispatcher) {
        Stop();
        return FALSE;
    }
    return TRUE;
}

// The dispatcher ends first, so that no worker is handed a new path while it is being stopped.
// Events are closed after their worker has been joined, since it waits on them.
void AlarmSoundPlayer::Stop() {
    if (m_stopEvent)
        SetEvent(m_stopEvent);
    JoinStoppedThread(m_dispatcher, 3000, "the alarm sound dispatcher");
    for (int i = 0; i < m_count; ++i) {
        Worker& w = m_workers[i];
        if (w.thread) {
            SetEvent(w.exitEvent);
            JoinStoppedThread(w.thread, 3000, "an alarm sound worker");
        }
        for (HANDLE* h : {&w.exitEvent, &w.playEvent, &w.stopEvent})
            if (*h) {
                CloseHandle(*h);
                *h = nullptr;
            }
    }
    if (m_stopEvent) {
        CloseHandle(m_stopEvent);
        m_stopEvent = nullptr;
    }
    AutoLock lock(m_namesLock.get());
    m_names.clear();
}

// TRUE means the path was queued; whether it plays is known later, in the worker, which logs it.
BOOL AlarmSoundPlayer::Play(const char* path) {
    if (!SafePath(path))
        return FALSE;
    AutoLock lock(m_namesLock.get());
    m_names.emplace_back(path);
    return TRUE;
}

// Stops the sounds now playing but leaves the queue, so waiting paths still follow.
void AlarmSoundPlayer::StopAll() {
    for (int i = 0; i < m_count; ++i)
        if (!m_workers[i].idle && m_workers[i].stopEvent)
            SetEvent(m_workers[i].stopEvent);
}

int AlarmSoundPlayer::PlayNow(const char* path) {
    // The result is ignored: it is 0 when nothing was playing.
    StopNow();
    return Open(kNowAlias, path);
}

int AlarmSoundPlayer::StopNow() {
    return Send("stop", kNowAlias) && Send("close", kNowAlias) ? 1 : 0;
}

size_t AlarmSoundPlayer::Waiting() {
    AutoLock lock(m_namesLock.get());
    return m_names.size();
}

int AlarmSoundPlayer::Playing() {
    int n = 0;
    for (int i = 0; i < m_count; ++i)
        n += m_workers[i].idle ? 0 : 1;
    return n;
}

// Hands out at most one path per call. With no idle worker the path stays at the front for a later
// call.
void AlarmSoundPlayer::Dispatch() {
    AutoLock lock(m_namesLock.get());
    if (m_names.empty())
        return;
    for (int i = 0; i < m_count; ++i) {
        Worker& w = m_workers[i];
        if (!w.idle)
            continue;
        w.path = m_names.front();
        // Cleared here rather than by the worker, so the next Dispatch cannot pick the same worker
        // before it wakes.
        w.idle = 0;
        m_names.pop_front();
        SetEvent(w.playEvent);
        return;
    }
}

DWORD WINAPI AlarmSoundPlayer::DispatcherThread(LPVOID parameter) {
    AlarmSoundPlayer* self = static_cast<AlarmSoundPlayer*>(parameter);
    while (WaitForSingleObject(self->m_stopEvent, self->m_dispatchMs) == WAIT_TIMEOUT)
        self->Dispatch();
    return 0;
}

// Opens, polls and closes its alias on this one thread; others reach the sound through the
// worker's events.
DWORD WINAPI AlarmSoundPlayer::WorkerThread(LPVOID parameter) {
    Worker* w = static_cast<Worker*>(parameter);
    // The lowest signalled index wins, so a path handed over just before a stop is opened first
    // and closed on the next round.
    const HANDLE events[3] = {w->playEvent, w->exitEvent, w->stopEvent};
    for (;;) {
        // While a sound plays its end is polled; an idle worker only waits for the next one.
        const DWORD r = WaitForMultipleObjects(3, events, FALSE, w->idle ? INFINITE : 100);
        if (r == WAIT_OBJECT_0) {
            std::string path;
            {
                AutoLock lock(w->owner->m_namesLock.get());
                // Taken under the lock Dispatch holds while it writes the path.
                path = w->path;
                w->path.clear();
            }
            Close(w->alias);
            if (!Open(w->alias, path.c_str())) {
                EngineLog().Printf("alarm sound: %s did not play", path.c_str());
                // Idle again at once, so that an unplayable file does not take the worker out of
                // use.
                w->idle = 1;
                continue;
            }
            EngineLog().Printf("alarm sound: playing %s", path.c_str());
        } else if (r == WAIT_OBJECT_0 + 1 || r == WAIT_FAILED) {
            Close(w->alias);
            w->idle = 1;
            return 0;
        } else if (r == WAIT_OBJECT_0 + 2) {
            Close(w->alias);
            w->idle = 1;
        }
        if (!w->idle) {
            const LONG position = StatusValue(w->alias, "position");
            const LONG length = StatusValue(w->alias, "length");
            // Position 0 is not an end, as the sound may not have started moving yet. With length
            // 5000 the sound is over at position 5000, or as soon as its position cannot be read.
            if (position < 0 || (position > 0 && position >= length)) {
                Close(w->alias);
                w->idle = 1;
            }
        }
    }
}
