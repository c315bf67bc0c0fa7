/*
 * Decides when each camera is recorded and brings its stream to the store. CPulseFilter keeps a
 * table of entries, each with one CRecordNode, and passes it stream data, triggers and timer
 * ticks. A node weighs manual, alarm, motion and schedule causes, keeps recent stream in a
 * pre-recorder while no session is open, and writes directly to the store once one is. Sessions
 * are opened on a separate thread, which reports back through OpenDone. Locks are taken in the
 * order channel, entry, node, then the opening's lock.
 */
#include "engine/record_trigger.h"

#include "engine/app_object.h"
#include "engine/engine_log.h"
#include "engine/thread_stop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

// Set by the filter's constructor and cleared by its destructor; OnStreamData, a static callback
// without an object, reaches the filter through it.
CPulseFilter* g_PulseFilter = nullptr;

// ---- CRecordNode ----

CRecordNode::CRecordNode(CPulseFilter* owner, LONG device, LONG channel, CDiskClass* store,
                         DWORD preRecordSize)
    : m_device(device), m_channel(channel), m_store(store), m_owner(owner),
      m_opening(std::make_shared<SessionOpening>()) {
    // If the buffer cannot be allocated the node still records, but without the stream from before
    // the trigger.
    m_preRecordReady = m_preRecorder.Alloc(preRecordSize) ? 1 : 0;
    m_opening->camera = Camera();
}

CRecordNode::~CRecordNode() {
    if (!m_closing)
        Close();
}

// True means that the cause may count, not that a session is open: the open runs on its own thread
// and ends in OpenDone. False means that there is no store or that the stream has no header yet.
// Called with m_lock held.
bool CRecordNode::OpenSession() {
    if (!m_store || !m_owner->GetHeaderSource())
        return false;
    BYTE header[64]{};
    LONG length = 0;
    if (m_owner->GetHeaderSource()(m_device, m_channel, header, &length) != 0 || length <= 0)
        return false;
    if (!m_enabled)
        return true; // header found: the cause counts, the session opens on SetEnable(on)
    std::lock_guard<std::mutex> guard(m_opening->lock);
    // The header is cut to 40 bytes, the size of the buffer RunOpening copies it into: a length of
    // 52 becomes 40.
    m_opening->length = static_cast<DWORD>(std::min<LONG>(length, 40));
    std::memcpy(m_opening->header, header, m_opening->length);
    m_opening->wanted = true;
    // An open under way gives the session, or after closing what nobody wanted, opens again.
    if (!m_opening->running) {
        // At most one thread works on a node's opening at a time; `running` is changed under the
        // opening's lock, so two causes cannot both start one.
        m_opening->running = true;
        // When no thread can be started the request is withdrawn, yet the method still returns
        // true. A cause that counts as recording tries again at the next key frame (InputData).
        if (!m_owner->StartOpening(m_opening)) {
            m_opening->running = m_opening->wanted = false;
            m_flushPending = 0;
        }
    }
    return true;
}

bool CRecordNode::Opening() const {
    std::lock_guard<std::mutex> guard(m_opening->lock);
    return m_opening->wanted;
}

// Called by RunOpening with the entry locked. True means the result has been dealt with, a failed
// open included; false tells the caller that nobody took the session and that it has to close it.
bool CRecordNode::OpenDone(const std::shared_ptr<SessionOpening>& opening, int result) {
    AutoLock lock(m_lock.get());
    std::lock_guard<std::mutex> guard(opening->lock);
    // The entry may meanwhile hold another node with an opening of its own, so the pointers are
    // compared before the result is accepted.
    if (opening != m_opening || !opening->wanted || m_closing)
        return false;
    opening->wanted = opening->running = false;
    // Emptied here for both outcomes: after a failed open the kept text is discarded and does not
    // end up in a later session.
    std::vector<BYTE> meta;
    meta.swap(m_pendingMeta);
    if (result != 1) {
        // What the stream brings next waits for its next key frame, where the open is tried again.
        m_flushPending = 0;
        return true;
    }
    m_sessionOpen = 1;
    if (!meta.empty())
        m_store->WriteMetaData(Camera(), meta.data(), static_cast<DWORD>(meta.size()), 0x1004, 0x1001);
    if (m_flushPending) {
        // The kept stream first, from its key frame: the recording starts with a picture.
        if (m_preRecordReady)
            m_preRecorder.Flush(&CRecordNode::DeliverPreRecord, m_flushFrom, this);
        m_flushPending = 0;
    }
    m_silentTicks = 0;
    // A camera whose writes the store refused lately counts again only once writes are taken
    // again for a while (CountWrite).
    if (m_device >= 0 && m_device < MAX_DEV_SLOTS && !m_refusedLately)
        theApp.m_Dev[m_device].Camera.IsRecording = 1;
    return true;
}

// Withdraws the request but does not stop the thread. `running` stays set until RunOpening
// notices, closes the session nobody wants and ends.
void CRecordNode::DropOpening() {
    m_pendingMeta.clear();
    std::lock_guard<std::mutex> guard(m_opening->lock);
    m_opening->wanted = false;
}

// Marks where the kept stream is to start once the session opens. With the last input at 1000 and
// pre 3 that is 997; with the last input at 2 and pre 5 it is 0 instead of wrapping round; a
// negative pre counts as 0.
void CRecordNode::FlushFromNow(LONG pre) {
    m_flushPending = 1;
    const DWORD back = static_cast<DWORD>(std::max<LONG>(pre, 0));
    m_flushFrom = m_lastInputTime > back ? m_lastInputTime - back : 0;
}

// m_sessionOpen stays set if the store does not confirm the close, so that a later call tries
// again. The camera leaves the recording count either way.
void CRecordNode::CloseSession() {
    DropOpening();
    if (m_store && m_store->CloseWriteSession(Camera()))
        m_sessionOpen = 0;
    if (m_device >= 0 && m_device < MAX_DEV_SLOTS)
        theApp.m_Dev[m_device].Camera.IsRecording = 0;
}

namespace {

// Record types by precedence: manual over alarm over motion over schedule.
constexpr LONG kByPrecedence[] = {RecordManual, RecordAlarm, RecordMotion, RecordSchedule};

// Manual gives 4, alarm 3, motion 2 and schedule 1; a type outside the table gives 0.
int Precedence(LONG type) {
    for (int i = 0; i < 4; ++i)
        if (kByPrecedence[i] == type)
            return 4 - i;
    return 0;
}

} // namespace

// Equal rank passes too, so new motion can renew a motion recording. Motion (2) takes over from
// schedule (1) but not from alarm (3).
bool CRecordNode::Outranks(LONG type) const {
    return Precedence(type) >= Precedence(m_recordType);
}

// Used when a cause ends during a recording. The flags stand in the same order as kByPrecedence,
// so the first one set names the new type: when manual ends with alarm and schedule still set, the
// recording goes on as alarm in the same session. With none set it stops.
void CRecordNode::FollowActiveCauses() {
    const LONG active[] = {m_manual || m_manualNoEnd, m_alarm, m_motion, m_schedule};
    for (int i = 0; i < 4; ++i) {
        if (active[i]) {
            m_recordType = kByPrecedence[i];
            return;
        }
    }
    StopRecording();
}

// DropOpening is needed besides CloseSession because the open may still be under way, with
// m_sessionOpen not yet set. The flags of the causes are left to the caller.
void CRecordNode::StopRecording() {
    m_recording = 0;
    m_recordType = RecordNone;
    DropOpening();
    if (m_sessionOpen)
        CloseSession();
}

// Starts or ends one cause. The return value is 0 only for a closing node; 1 does not say that a
// recording has started. The countdowns set here are run down by Tick, and -1 means that none is
// running. Only an alarm uses `meta`.
int CRecordNode::SetRecord(BOOL on, LONG type, LONG pre, LONG post, const BYTE* meta, DWORD metaLength) {
    if (m_closing)
        return 0;
    AutoLock lock(m_lock.get());
    // Asked again because Close may have set the flag while this call waited for the lock.
    if (m_closing)
        return 0;
    switch (type) {
    case RecordSchedule:
        if (on) {
            if (!m_recording) {
                // The record plan sets the schedule once: a camera whose stream has not yet brought
                // its header (just logged in, or moved) keeps the cause, and its session opens with
                // the stream's first key frame (InputData).
                if (!m_sessionOpen) {
                    // The flush mark has to be set before OpenSession, which clears it again if no
                    // thread can be started.
                    FlushFromNow(0);
                    OpenSession();
                    m_recording = 1;
                    m_recordType = RecordSchedule;
                    m_schedule = 1;
                }
            } else {
                // Under a running recording the schedule is just noted, whatever its type;
                // FollowActiveCauses falls back to it when the other causes end.
                m_schedule = 1;
            }
        } else {
            // The recording stops only if the schedule is what it currently runs for. Under
            // motion, alarm or manual the flag alone is dropped and the session continues.
            if (m_recording && m_recordType == RecordSchedule)
                StopRecording();
            m_schedule = 0;
        }
        break;
    case RecordMotion:
        if (on) {
            if (!m_recording) {
                if (!m_sessionOpen) {
                    FlushFromNow(pre);
                    if (OpenSession()) {
                        m_recording = 1;
                        m_recordType = RecordMotion;
                        m_motionCountdown = post;
                        m_motion = 1;
                    }
                }
            } else if (Outranks(RecordMotion)) {
                // Motion during an alarm or manual recording is not noted at all, so it cannot
                // carry the recording on after them.
                m_recordType = RecordMotion;
                m_motionCountdown = post;
                m_motion = 1;
            }
        } else {
            // The end of motion starts its post-record time. Tick ends the cause when the count
            // falls below zero, so post 5 lasts six ticks and post 0 ends at the next one.
            m_motionCountdown = post;
        }
        break;
    case RecordManual:
        if (on) {
            if (!m_recording) {
                FlushFromNow(pre);
                if (OpenSession()) {
                    m_recording = 1;
                    m_recordType = RecordManual;
                    // A negative post means manual recording without an end, which lasts until it
                    // is switched off; otherwise Tick counts it down.
                    if (post >= 0) {
                        m_manualCountdown = post;
                        m_manual = 1;
                    } else {
                        m_manualNoEnd = 1;
                    }
                }
            } else {
                if (post < 0) {
                    m_manualNoEnd = 1;
                } else {
                    m_manualCountdown = post;
                    m_manual = 1;
                }
                m_recordType = RecordManual;
            }
        } else {
            // Switching off clears only the recording without an end. If a timed manual cause is
            // also set, FollowActiveCauses finds it and the type stays manual until its countdown
            // ends.
            m_manualNoEnd = 0;
            if (m_recording)
                FollowActiveCauses();
        }
        break;
    case RecordAlarm:
        if (on) {
            // Overlapping alarms are counted: after two starts, the first end leaves one reference
            // and the recording runs on, and the second starts the post-record time.
            ++m_alarmRefs;
            if (!m_recording) {
                FlushFromNow(pre);
                // OpenSession also returns true for a disabled node or when no thread could be
                // started. An alarm is taken up only if a session is open or really on its way.
                if (OpenSession() && (m_sessionOpen || Opening())) {
                    m_recordType = RecordAlarm;
                    m_recording = 1;
                    m_alarmCountdown = -1;
                    m_alarm = 1;
                }
            } else {
                m_alarm = 1;
                // Under a manual recording the type and a running alarm countdown are kept, but
                // the flag is set, so the alarm can take over when manual ends.
                if (Outranks(RecordAlarm)) {
                    m_recordType = RecordAlarm;
                    m_alarmCountdown = -1;
                }
            }
            if (meta && metaLength > 0) {
                if (m_sessionOpen)
                    m_store->WriteMetaData(Camera(), meta, metaLength, 0x1004, 0x1001);
                else if (Opening())
                    m_pendingMeta.assign(meta, meta + metaLength); // written once the session opens
                // A start that brings text is its own end, so its reference is given back at once.
                if (--m_alarmRefs <= 0) {
                    m_alarmRefs = 0;
                    // Taking the larger value keeps a longer wait. Under a manual recording with
                    // 20 ticks of alarm left, a text with post 8 leaves 20; a countdown of -1
                    // becomes 8.
                    if (m_recording)
                        m_alarmCountdown = std::max(m_alarmCountdown, post);
                }
            }
        } else {
            // Held at zero so that an end without a start cannot use up the reference of a later
            // alarm.
            if (--m_alarmRefs <= 0) {
                m_alarmRefs = 0;
                if (m_recording)
                    m_alarmCountdown = post;
            }
        }
        break;
    default:
        break;
    }
    return 1;
}

void CRecordNode::CountWrite(int result, LONG kind, DWORD time) {
    // The camera counts as recording while the store takes its writes: a failing or full disk that
    // refuses them takes it out of the count at once (its channel lock is held). The store takes the
    // writes of a session that resumes after a failure before it knows whether they reach the disk, and
    // refuses them again when they do not: the camera counts again only once its writes have been
    // taken for kSettleSeconds with none refused.
    const bool slot = m_device >= 0 && m_device < MAX_DEV_SLOTS;
    // Only a result of 1 counts as taken. Any other value is kept as the last refusal and restarts
    // the settling time.
    if (result != 1) {
        m_lastRefusal = result;
        ++m_writesRefused;
        m_refusedLately = 1;
        m_takenSince = 0;
        if (slot)
            theApp.m_Dev[m_device].Camera.IsRecording = 0;
        return;
    }
    ++m_writesTaken;
    if (DataType(kind) == StoreDataKeyFrame)
        ++m_keyFramesTaken;
    if (DataType(kind) == StoreDataHeader)
        return; // a header the store already has writes nothing
    if (m_refusedLately) {
        // Zero stands for a settling time not yet begun, so a first write at time 0 is noted as 1.
        // With the first write at 100, the camera counts again with the first write at 100 +
        // kSettleSeconds or later.
        if (m_takenSince == 0)
            m_takenSince = time ? time : 1;
        else if (time - m_takenSince >= kSettleSeconds)
            m_refusedLately = 0;
    }
    if (slot && !m_refusedLately)
        theApp.m_Dev[m_device].Camera.IsRecording = 1;
}

// Receives the kept stream piece by piece from the flush in OpenDone, with the node as `recorder`.
// The pieces are written with the current record type and all counted at the time of the last
// input, so a long flush does not shorten the settling time.
void CRecordNode::DeliverPreRecord(CPreRecorder*, const BYTE* data, DWORD length, LONG kind, void* recorder) {
    CRecordNode* self = static_cast<CRecordNode*>(recorder);
    if (self->m_closing || !self->m_sessionOpen || !self->m_store)
        return;
    self->CountWrite(self->m_store->WriteMediaData(self->Camera(), data, length, DataType(kind),
                                                   static_cast<BYTE>(self->m_recordType)),
                     kind, self->m_lastInputTime);
}

// Data goes to one of two places: to the store while a session is open for a cause, otherwise to
// the pre-recorder. A frame written directly is not kept as well, so a later flush cannot write it
// a second time.
void CRecordNode::InputData(const BYTE* data, DWORD length, LONG kind, DWORD time) {
    if (m_closing)
        return;
    if (time)
        m_lastInputTime = time; // the stream header comes without a time
    if (kind != 0) {
        m_silentTicks = 0; // video, not a header alone
        m_pace.Data();
    }
    if (m_recording && m_recordType != RecordNone) {
        // A cause without a session (the store refused the open, or the stream had no header yet)
        // tries again at the next key frame, where a recording can start.
        if (!m_sessionOpen && m_enabled && kind == 1) {
            AutoLock lock(m_lock.get());
            if (!m_closing && m_recording && !m_sessionOpen && m_enabled) {
                // The recording starts with this key frame, kept until the session is open.
                if (!m_flushPending)
                    FlushFromNow(0);
                // The session is not open yet when this returns, so the key frame goes on to the
                // pre-recorder below and is written by the flush in OpenDone.
                OpenSession();
            }
        }
        if (m_sessionOpen) {
            CountWrite(m_store->WriteMediaData(Camera(), data, length, DataType(kind),
                                               static_cast<BYTE>(m_recordType)),
                       kind, m_lastInputTime);
            return;
        }
    }
    if (m_preRecordReady)
        m_preRecorder.Input(data, length, kind, time);
}

// Countdowns are measured in calls of this method, one for each round of the filter's timer
// thread.
void CRecordNode::Tick() {
    if (m_closing)
        return;
    AutoLock lock(m_lock.get());
    if (m_closing)
        return;
    // A session whose stream stopped delivering (a device gone silent, or moved to a host that sends
    // nothing) ends: the camera is not recording. Its causes stay, and the stream's next key frame
    // opens a new session (InputData), so that the gap separates two recordings.
    m_pace.Tick();
    if (m_sessionOpen && ++m_silentTicks >= m_pace.SilenceLimit(kSilentTicks))
        CloseSession();
    // The highest cause with a countdown decides when to look for a successor, and lower ones run
    // down beside it. With manual at 1, alarm at 3 and a schedule set, the second tick ends manual
    // and the type becomes alarm, and the fourth ends alarm and leaves the schedule.
    if (m_manualCountdown >= 0) {
        --m_manualCountdown;
        if (m_alarmCountdown >= 0 && --m_alarmCountdown < 0)
            m_alarm = 0;
        if (m_motionCountdown >= 0 && --m_motionCountdown < 0)
            m_motion = 0;
        if (m_manualCountdown < 0) {
            m_manual = 0;
            if (m_owner->GetManualEndHook())
                m_owner->GetManualEndHook()(m_device, m_channel);
            // A manual recording without an end outlasts a timed one, so nothing is switched while
            // it is set.
            if (!m_manualNoEnd && m_recording)
                FollowActiveCauses();
        }
    } else if (m_alarmCountdown >= 0) {
        --m_alarmCountdown;
        if (m_motionCountdown >= 0 && --m_motionCountdown < 0)
            m_motion = 0;
        if (m_alarmCountdown < 0) {
            m_alarm = 0;
            if (!m_manualNoEnd && m_recording)
                FollowActiveCauses();
        }
    } else if (m_motionCountdown >= 0) {
        --m_motionCountdown;
        if (m_motionCountdown < 0) {
            m_motion = 0;
            if (!m_manualNoEnd && m_recording)
                FollowActiveCauses();
        }
    }
}

// Switching off closes the session but leaves m_recording and the causes as they are, so switching
// on again can open a new session for them. Meanwhile InputData feeds the pre-recorder.
void CRecordNode::SetEnable(BOOL on) {
    AutoLock lock(m_lock.get());
    if (!on) {
        if (m_enabled) {
            m_enabled = 0;
            DropOpening();
            if (m_sessionOpen)
                CloseSession();
        }
    } else if (!m_enabled) {
        m_enabled = 1;
        if (m_recording && !m_sessionOpen)
            OpenSession();
    }
}

// Final for the node, since m_closing is not cleared again. Setting it under m_lock means that no
// SetRecord or Tick is halfway through. An open still under way is turned away by OpenDone and
// closed by its thread, which holds its own share of the SessionOpening and does not need the
// node.
int CRecordNode::Close() {
    {
        AutoLock lock(m_lock.get());
        m_closing = 1;
        DropOpening();
        if (m_recording) {
            m_recording = 0;
            if (m_sessionOpen)
                CloseSession();
        }
        m_preRecorder.Free();
        m_preRecordReady = 0;
    }
    return 1;
}

// ---- CPulseFilter ----

CPulseFilter::CPulseFilter() {
    // A manual-reset event: once set it stays set, so Start has to reset it before it creates a
    // new thread.
    m_exitEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    g_PulseFilter = this;
}

CPulseFilter::~CPulseFilter() {
    Stop();
    for (Entry& e : m_entries) {
        delete e.node;
        e.node = nullptr;
    }
    if (m_exitEvent)
        CloseHandle(m_exitEvent);
    // Another filter may have registered itself since, and its pointer must stay.
    if (g_PulseFilter == this)
        g_PulseFilter = nullptr;
}

// Gives the channel lock of the device an entry belongs to, or null for an entry without one. It
// is taken before the entry lock.
CRITICAL_SECTION* CPulseFilter::ChanLock(LONG index) {
    const LONG device = m_entries[index].device;
    return device >= 0 && device < MAX_DEV_SLOTS ? theApp.m_Dev[device].ChanLock.get() : nullptr;
}

// Calling it on a running filter returns 1 and keeps the current tick length.
int CPulseFilter::Start(DWORD tickMs) {
    if (m_running)
        return 1;
    m_tickMs = tickMs;
    ResetEvent(m_exitEvent);
    m_thread = CreateThread(nullptr, 0, &CPulseFilter::TickThread, this, 0, nullptr);
    m_running = m_thread ? 1 : 0;
    return m_running;
}

// The thread gets its own share of the opening, so the node may be deleted while the store is
// still searching. On false no thread runs, and OpenSession withdraws its request.
bool CPulseFilter::StartOpening(const std::shared_ptr<SessionOpening>& opening) {
    auto* parameter =
        new (std::nothrow) std::pair<CPulseFilter*, std::shared_ptr<SessionOpening>>(this, opening);
    if (!parameter)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_opensLock);
        // Counted before the thread exists, so WaitOpens cannot see zero while one is about to
        // start; a failed start takes it back.
        ++m_opens;
    }
    if (HANDLE thread = CreateThread(nullptr, 0, &CPulseFilter::OpeningThread, parameter, 0, nullptr)) {
        CloseHandle(thread); // it ends by itself
        return true;
    }
    delete parameter;
    std::lock_guard<std::mutex> guard(m_opensLock);
    --m_opens;
    m_opensDone.notify_all();
    OutputDebugStringA("QV-TRACE CPulseFilter::StartOpening CreateThread Failed !");
    return false;
}

DWORD WINAPI CPulseFilter::OpeningThread(LPVOID parameter) {
    auto* job = static_cast<std::pair<CPulseFilter*, std::shared_ptr<SessionOpening>>*>(parameter);
    CPulseFilter* self = job->first;
    self->RunOpening(job->second);
    delete job;
    // Notified under the lock, so WaitOpens cannot return, and the filter cannot go on with its
    // shutdown, before notify_all has finished.
    std::lock_guard<std::mutex> guard(self->m_opensLock);
    if (--self->m_opens == 0)
        self->m_opensDone.notify_all();
    return 0;
}

void CPulseFilter::RunOpening(const std::shared_ptr<SessionOpening>& opening) {
    for (;;) {
        BYTE header[40];
        DWORD length;
        WORD camera;
        LONG index;
        {
            // The request is copied under the lock, since OpenSession may write a new header while
            // the store works on this one.
            std::lock_guard<std::mutex> guard(opening->lock);
            if (!opening->wanted) {
                // Cleared under the same lock that `wanted` was read under: a new request is
                // either seen here or finds `running` false and starts a thread.
                opening->running = false;
                return;
            }
            length = opening->length;
            std::memcpy(header, opening->header, length);
            camera = opening->camera;
            index = opening->entry;
        }
        // No engine lock is held while the store looks for the camera's file.
        const int result = m_store.OpenWriteSession(camera, header, length);
        bool taken = false;
        if (index >= 0 && index < Entries) {
            // The node is looked up again through its entry, under the locks RemoveNode takes,
            // because it may have been deleted during the open.
            AutoLock chan(ChanLock(index));
            Entry& e = m_entries[index];
            AutoLock lock(e.lock.get());
            taken = e.node && e.node->OpenDone(opening, result);
        }
        if (taken)
            return;
        // Nobody waits for the session any more (the cause ended, the camera went): closed again, and
        // opened anew when it is wanted again meanwhile.
        if (result == 1)
            m_store.CloseWriteSession(camera);
    }
}

// Returns false if openings are still running after `ms` milliseconds.
bool CPulseFilter::WaitOpens(DWORD ms) {
    std::unique_lock<std::mutex> guard(m_opensLock);
    return m_opensDone.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_opens == 0; });
}

// The order matters: clearing m_running turns away new stream data and nodes, the tick thread
// ends, the nodes close their sessions while the store is still there, and the store is released
// last. Returns 0 if the filter was not running.
int CPulseFilter::Stop() {
    if (!m_running)
        return 0;
    m_running = 0;
    SetEvent(m_exitEvent);
    JoinStoppedThread(m_thread, 1500, "the record-trigger tick thread");
    for (LONG i = 0; i < Entries; ++i)
        RemoveNode(i);
    // An open still looking for its file after the grace keeps the store (CDiskClass::Release).
    if (!WaitOpens(CDiskClass::kOpenGraceMs))
        EngineLog().Printf("the recorders end while a record file is still being opened");
    CloseStore();
    return 1;
}

// A store already open is closed first, and if it cannot be released nothing new is opened. The
// result of Init is passed on; only 1 lets TriggerRecord work.
int CPulseFilter::OpenStore(const void* params) {
    if (m_storeFlag && !CloseStore())
        return 0;
    const int result = m_store.Init(params);
    m_storeFlag = result == 1;
    return result;
}

// Returns 1 when no store is open afterwards, also if there was none before, and 0 when the store
// refused its release.
int CPulseFilter::CloseStore() {
    if (m_storeFlag && m_store.Release())
        m_storeFlag = 0;
    return m_storeFlag ? 0 : 1;
}

DWORD WINAPI CPulseFilter::TickThread(LPVOID parameter) {
    CPulseFilter* self = static_cast<CPulseFilter*>(parameter);
    // The wait serves as the timer and as the exit signal, so Stop does not have to sit out a
    // whole tick.
    while (WaitForSingleObject(self->m_exitEvent, self->m_tickMs) == WAIT_TIMEOUT) {
        if (self->m_running)
            self->TickAll();
    }
    return 0;
}

void CPulseFilter::TickAll() {
    for (Entry& e : m_entries) {
        AutoLock lock(e.lock.get());
        if (e.node)
            e.node->Tick();
    }
}

// Returns the index of the device's entry, an existing one if its slot names one, or -1 when the
// filter is stopped, the numbers are out of range, or no entry or memory is left. The slot's
// RecordNode is not set here.
int CPulseFilter::CompoundAlarm(LONG device, LONG channel) {
    if (device >= 0 && device < MAX_DEV_SLOTS && theApp.m_Dev[device].Camera.RecordNode >= 0)
        return theApp.m_Dev[device].Camera.RecordNode;
    if (!m_running || device < 0 || channel < 0 || device >= MAX_DEV_SLOTS)
        return -1;
    for (LONG i = 0; i < Entries; ++i) {
        Entry& e = m_entries[i];
        AutoLock lock(e.lock.get());
        if (e.node)
            continue;
        const DWORD size =
            theApp.m_Dev[device].IsLargeBufferModel ? CPreRecorder::LargeSize : CPreRecorder::SmallSize;
        CRecordNode* node = new (std::nothrow) CRecordNode(this, device, channel, &m_store, size);
        if (!node) {
            OutputDebugStringA("QV-TRACE CPulseFilter::CompoundAlarm() pCpAlarmNode Failed !");
            return -1;
        }
        // Set before the node is published, because RunOpening finds the node again by this index.
        node->SetEntry(i);
        node->SetFrameInterval(
            FrameRateCodeInterval(theApp.m_Dev[device].Camera.Param.Compress.Main.VideoFrameRate));
        // Published whole under the entry lock, with the device's channel lock held by the caller:
        // a reader that finds the node under either lock finds its device too.
        e.device = device;
        e.channel = channel;
        // No plan value yet: motion is turned down in TriggerRecord until SetSchedState brings a
        // 2.
        e.schedValue = -1;
        e.schedRecording = 0;
        e.node = node;
        return i;
    }
    return -1;
}

// Also accepts an entry that is already free and returns 0 for it. The node is closed and deleted
// under the entry lock, so no stream data or tick is inside it.
int CPulseFilter::RemoveNode(LONG index) {
    if (index < 0 || index >= Entries)
        return -1;
    AutoLock chan(ChanLock(index));
    Entry& e = m_entries[index];
    AutoLock lock(e.lock.get());
    if (e.node) {
        e.node->Close();
        delete e.node;
        e.node = nullptr;
    }
    e.device = e.channel = -1;
    e.schedValue = -1;
    e.schedRecording = 0;
    return 0;
}

void CPulseFilter::OnStreamData(LONG device, LONG channel, LONG skip, const BYTE* data, DWORD length,
                                LONG kind, DWORD timeLow, DWORD, LONG) {
    if (g_PulseFilter)
        g_PulseFilter->InputStream(device, channel, skip, data, length, kind, timeLow);
}

// The node is found through the device slot's RecordNode, read under the channel lock. Data is
// dropped when `skip` is set, the filter is stopped or the slot has no node.
void CPulseFilter::InputStream(LONG device, LONG channel, LONG skip, const BYTE* data, DWORD length,
                               LONG kind, DWORD timeLow) {
    if (!m_running || skip || device < 0 || device >= MAX_DEV_SLOTS)
        return;
    NvrDevSlot& slot = theApp.m_Dev[device];
    AutoLock chan(slot.ChanLock.get());
    const LONG index = slot.Camera.RecordNode;
    if (index < 0 || index >= Entries)
        return;
    (void)channel;
    Entry& e = m_entries[index];
    AutoLock lock(e.lock.get());
    if (e.node)
        e.node->InputData(data, length, kind, timeLow);
}

// Returns -1 for a bad index or when no store is open. A 0 does not confirm a recording: it is
// also returned for an empty entry and for motion that was turned down.
int CPulseFilter::TriggerRecord(LONG index, BOOL on, LONG type, LONG pre, LONG post, const BYTE* meta,
                                DWORD metaLength) {
    if (index < 0 || index >= Entries || !m_storeFlag)
        return -1;
    AutoLock chan(ChanLock(index));
    Entry& e = m_entries[index];
    AutoLock lock(e.lock.get());
    if (!e.node)
        return 0;
    // Motion may start a recording only while the plan value is 2. Its end passes with any value,
    // so a running motion recording still gets its countdown.
    if (type == RecordMotion && on && e.schedValue != 2)
        return 0;
    e.node->SetRecord(on, type, pre, post, meta, metaLength);
    return 0;
}

// Value 1 records by schedule, 2 leaves recording to motion, and others end both. Schedule starts
// and stops go to the node once per change, as schedRecording remembers what it was last told.
void CPulseFilter::SetSchedState(LONG index, LONG value) {
    if (index < 0 || index >= Entries)
        return;
    AutoLock chan(ChanLock(index));
    Entry& e = m_entries[index];
    AutoLock lock(e.lock.get());
    if (!e.node)
        return;
    e.schedValue = value;
    if (value == 1) {
        if (!e.schedRecording && e.node->SetRecord(TRUE, RecordSchedule, -1, -1, nullptr, 0))
            e.schedRecording = 1;
    } else if (value == 2) {
        if (e.schedRecording && e.node->SetRecord(FALSE, RecordSchedule, -1, -1, nullptr, 0))
            e.schedRecording = 0;
    } else {
        if (e.schedRecording && e.node->SetRecord(FALSE, RecordSchedule, -1, -1, nullptr, 0))
            e.schedRecording = 0;
        // A post of 0 ends the motion cause at the next Tick.
        e.node->SetRecord(FALSE, RecordMotion, -1, 0, nullptr, 0);
    }
}

void CPulseFilter::SetEnable(LONG index, BOOL on) {
    if (index < 0 || index >= Entries)
        return;
    AutoLock chan(ChanLock(index));
    Entry& e = m_entries[index];
    AutoLock lock(e.lock.get());
    if (e.node)
        e.node->SetEnable(on);
}

LONG CPulseFilter::IsManualRecording(LONG index) {
    if (index < 0 || index >= Entries)
        return 0;
    AutoLock chan(ChanLock(index));
    Entry& e = m_entries[index];
    AutoLock lock(e.lock.get());
    CRecordNode* node = e.node;
    return node && !node->Closing() && node->SessionOpen() ? node->ManualWithoutEnd() : 0;
}

// The slot must count as recording too, so a camera whose writes the store refuses gives
// RecordNone even while its cause is running.
LONG CPulseFilter::GetRecordType(LONG index) {
    if (index < 0 || index >= Entries)
        return RecordNone;
    AutoLock chan(ChanLock(index));
    Entry& e = m_entries[index];
    AutoLock lock(e.lock.get());
    if (!e.node || e.device < 0)
        return RecordNone;
    if (theApp.m_Dev[e.device].Camera.IsRecording && e.node->IsRecordingFlag())
        return e.node->RecordType();
    return RecordNone;
}

CRecordNode::WriteTally CPulseFilter::GetWriteTally(LONG index) {
    if (index < 0 || index >= Entries)
        return {};
    Entry& e = m_entries[index];
    AutoLock lock(e.lock.get());
    return e.node ? e.node->Writes() : CRecordNode::WriteTally{};
}

int CPulseFilter::GetRecentData(LONG, BYTE*, LONG* length) {
    if (length)
        *length = 0;
    return 0;
}

// Estimates how long the text stays on the display. With a height of 64, four lines of 16 fit; ten
// lines need (10 + 3) / 4 = 3 screens, and at 5 seconds each that is 15. Without a display time
// the answer is 60.
LONG CPulseFilter::PosPostRecordSeconds(const char* text, LONG length, LONG areaHeight, LONG displaySeconds) {
    LONG lines = 0;
    LONG last = -1;
    for (LONG i = 0; i < length; ++i) {
        if (text[i] == 0x0A) {
            ++lines;
            last = i;
        }
    }
    // Text after the last line feed is a line of its own unless it starts with a zero byte: "A",
    // line feed, "B" makes two lines.
    const LONG probe = last >= 0 ? last + 1 : 1;
    if (probe < length && text[probe] != 0)
        ++lines;
    // At least one line per screen, so a height below 16 does not lead to a division by zero.
    const LONG perScreen = std::max<LONG>(1, areaHeight / 16);
    const LONG screens = (lines + perScreen - 1) / perScreen;
    return displaySeconds > 0 ? screens * displaySeconds : 60;
}

// Records the cameras tied to one POS source as an alarm and stores the text with the first of
// them that has a node.
void CPulseFilter::PosRecord(LONG source, const char* text, LONG length) {
    if (source < 0 || source >= 16 || !text || length <= 0)
        return;
    // The meta record holds at most 32,768 text bytes; longer text is cut there.
    const DWORD textLength = std::min<DWORD>(static_cast<DWORD>(length), MaxPosText);
    // The POS thread reads the source's and the display's settings as copies taken under the
    // configuration lock.
    POS_BASIC pos;
    POS_DISPLAY display;
    {
        CheckedAutoLock lock(ConfigOwner().Lock());
        pos = theApp.m_PosBasic[source];
        display = theApp.m_PosDisplay;
    }
    const LONG post = PosPostRecordSeconds(text, static_cast<LONG>(textLength),
                                           display.RegionBottom - display.RegionTop, pos.POSDataDisplay);
    // Layout: source at byte 0, time at 4, camera mask at 12, text length at 20, text from 24.
    // Bytes 1 to 3 stay zero.
    std::vector<BYTE> meta(24 + textLength, 0);
    meta[0] = static_cast<BYTE>(source);
    const LONGLONG now = static_cast<LONGLONG>(std::time(nullptr));
    // Bit n stands for camera n, with the second word holding cameras 32 to 63: its lowest bit is
    // camera 32.
    const ULONGLONG mask = (static_cast<ULONGLONG>(pos.ConnectCamera2) << 32) | pos.ConnectCamera1;
    std::memcpy(&meta[4], &now, 8);
    std::memcpy(&meta[12], &mask, 8);
    std::memcpy(&meta[20], &textLength, 4);
    std::memcpy(&meta[24], text, textLength);
    bool first = true;
    for (int camera = 0; camera < 64; ++camera) {
        if (!(mask >> camera & 1))
            continue;
        const LONG node = theApp.m_Dev[camera].Camera.RecordNode;
        if (node < 0)
            continue;
        if (first) {
            // The text is stored once; its start counts as its own end (post seconds after it).
            TriggerRecord(node, TRUE, RecordAlarm, 3, post, meta.data(), static_cast<DWORD>(meta.size()));
            first = false;
        } else {
            // The other cameras record the same transaction without the text: started and ended
            // alike, so that each stops post seconds after the last text too.
            TriggerRecord(node, TRUE, RecordAlarm, 3, post, nullptr, 0);
            TriggerRecord(node, FALSE, RecordAlarm, 3, post, nullptr, 0);
        }
    }
}
