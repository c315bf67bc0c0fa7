// The recorders (CRecordNode, one per recording camera) and the record-trigger table CPulseFilter
// that owns them: record causes, their precedence, pre-record and post-record.
#pragma once

#include "core/lock.h"
#include "engine/disk_class.h"
#include "engine/prerecorder.h"
#include "engine/stream_pace.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Record types: the byte stored with every recorded packet.
enum : LONG {
    RecordSchedule = 1,
    RecordMotion = 2,
    RecordManual = 4,
    RecordAlarm = 8,
    RecordNone = 240,
};

class CPulseFilter;

// The open of one recorder's write session, run on a thread of its own: a camera whose record file
// takes seconds to open holds neither the thread that started its recording nor any other camera.
// Shared by the recorder and the thread; its fields under `lock`.
struct SessionOpening {
    std::mutex lock;
    LONG entry = -1; // the recorder's entry in the record-trigger table
    WORD camera = 0;
    BYTE header[40]{};
    DWORD length = 0;
    bool wanted = false; // the recorder waits for the session
    // The thread runs; one at a time, so that one camera's opens and closes keep their order.
    bool running = false;
};

class CRecordNode {
public:
    CRecordNode(CPulseFilter* owner, LONG device, LONG channel, CDiskClass* store, DWORD preRecordSize);
    ~CRecordNode();
    CRecordNode(const CRecordNode&) = delete;
    CRecordNode& operator=(const CRecordNode&) = delete;

    void InputData(const BYTE* data, DWORD length, LONG kind, DWORD time);
    int SetRecord(BOOL on, LONG type, LONG pre, LONG post, const BYTE* meta, DWORD metaLength);
    void Tick();
    void SetEnable(BOOL on);
    int Close();
    // The gap between frames the camera is set to, in seconds (0: a frame a second or more).
    void SetFrameInterval(LONG seconds) { m_pace.SetInterval(seconds); }
    // The recorder's entry in the record-trigger table, where its session's open finds it.
    void SetEntry(LONG index) { m_opening->entry = index; }

    LONG RecordType() const { return m_recordType; }
    LONG IsRecordingFlag() const { return m_recording; }
    LONG ManualWithoutEnd() const { return m_manualNoEnd; }
    LONG SessionOpen() const { return m_sessionOpen; }
    LONG Closing() const { return m_closing; }
    // Whether the session's open is under way.
    bool Opening() const;
    // The end of the open the recorder asked for (under the channel and entry locks): true when the
    // recorder took the result (the session is open, or refused), false when it no longer wants it.
    bool OpenDone(const std::shared_ptr<SessionOpening>& opening, int result);

    // What the store made of this recorder's writes so far: writes taken (key frames among them),
    // writes refused (a failing or full disk) and the result of the last refused one.
    struct WriteTally {
        LONG taken = 0;
        LONG keyFrames = 0;
        LONG refused = 0;
        int lastRefusal = 0;
    };
    WriteTally Writes() const {
        return {m_writesTaken.load(), m_keyFramesTaken.load(), m_writesRefused.load(), m_lastRefusal.load()};
    }

private:
    WORD Camera() const { return static_cast<WORD>(m_device & 0xFFFF); }
    bool OpenSession();
    void CloseSession();
    // The session is no longer wanted: an open under way closes what it opens.
    void DropOpening();
    void StopRecording();
    // Whether a cause of `type` takes the recording's type over from the current one.
    bool Outranks(LONG type) const;
    // After a cause ended: the type of the highest cause still active, or the recording stops.
    void FollowActiveCauses();
    static void DeliverPreRecord(CPreRecorder* self, const BYTE* data, DWORD length, LONG kind,
                                 void* recorder);
    // Marks the recording that starts now to write the kept stream from `pre` seconds before.
    void FlushFromNow(LONG pre);
    // Counts a write's result; `time` is the packet's time in seconds.
    void CountWrite(int result, LONG kind, DWORD time);
    static int DataType(LONG kind) {
        return kind == 0 ? StoreDataHeader : kind == 1 ? StoreDataKeyFrame : StoreDataFrame;
    }

    LONG m_enabled = 1;
    LONG m_device;
    LONG m_channel;
    CDiskClass* m_store;
    CPreRecorder m_preRecorder;
    BYTE m_preRecordReady = 0;
    LONG m_sessionOpen = 0;
    LONG m_recording = 0;
    LONG m_manual = 0;
    LONG m_motion = 0;
    LONG m_manualNoEnd = 0;
    LONG m_schedule = 0;
    LONG m_alarm = 0;
    LONG m_alarmCountdown = -1;
    LONG m_manualCountdown = -1;
    LONG m_motionCountdown = -1;
    // A recording that starts writes the kept stream from the last key frame at or before
    // m_flushFrom first (its pre-record seconds before its start), once its session is open.
    LONG m_flushPending = 0;
    DWORD m_flushFrom = 0;
    LONG m_alarmRefs = 0;
    LONG m_recordType = RecordNone;
    // Seconds of taken writes after which a camera whose writes were refused counts as recording again.
    static constexpr DWORD kSettleSeconds = 3;
    LONG m_refusedLately = 0; // a write was refused and writes have not been taken for kSettleSeconds since
    // Ticks (seconds) with an open session and no stream data after which the session ends: a stream
    // that delivers nothing is not recording, and the gap starts a new recording at the next key frame.
    // A slow camera's stream has that long, or three of its gaps between frames (m_pace).
    static constexpr LONG kSilentTicks = 10;
    LONG m_silentTicks = 0; // ticks since the last stream data or the session's opening, under the entry lock
    StreamPace m_pace;      // the stream's gaps between video data, under the entry lock
    DWORD m_takenSince = 0; // time of the first write taken after the last refusal (0: none yet)
    DWORD m_lastInputTime = 0;
    LiveLock m_lock;
    std::atomic<LONG> m_closing{0};
    std::atomic<LONG> m_writesTaken{0};
    std::atomic<LONG> m_keyFramesTaken{0};
    std::atomic<LONG> m_writesRefused{0};
    std::atomic<int> m_lastRefusal{0};
    CPulseFilter* m_owner;
    std::shared_ptr<SessionOpening> m_opening;
    std::vector<BYTE> m_pendingMeta; // an alarm's meta record given while its session opens
};

class CPulseFilter {
public:
    enum { Entries = 64 };
    enum : DWORD { MaxPosText = 32768 };

    // Where a recorder gets its camera's kept main-stream header (up to 40 bytes); 0 and the
    // length on success.
    typedef int (*HeaderSource)(LONG device, LONG channel, BYTE* buffer, LONG* length);
    // Told when a manual recording's countdown ran out (the live view's message 0x630).
    typedef void (*ManualEndHook)(LONG device, LONG channel);

    CPulseFilter();
    ~CPulseFilter();
    CPulseFilter(const CPulseFilter&) = delete;
    CPulseFilter& operator=(const CPulseFilter&) = delete;

    // Starts the tick thread; the tick interval is 1000 ms (INFINITE: only TickAll ticks).
    int Start(DWORD tickMs = 1000);
    // Waits up to `ms` until no session open is under way; true when none is.
    bool WaitOpens(DWORD ms);
    int Stop();
    int OpenStore(const void* params);
    int CloseStore();
    CDiskClass& Store() { return m_store; }
    LONG StoreOpen() const { return m_storeFlag; }

    int CompoundAlarm(LONG device, LONG channel);
    int RemoveNode(LONG index);
    static void OnStreamData(LONG device, LONG channel, LONG skip, const BYTE* data, DWORD length, LONG kind,
                             DWORD timeLow, DWORD timeHigh, LONG row);
    void InputStream(LONG device, LONG channel, LONG skip, const BYTE* data, DWORD length, LONG kind,
                     DWORD timeLow);
    int TriggerRecord(LONG index, BOOL on, LONG type, LONG pre, LONG post, const BYTE* meta,
                      DWORD metaLength);
    void SetSchedState(LONG index, LONG value);
    void SetEnable(LONG index, BOOL on);
    LONG IsManualRecording(LONG index);
    LONG GetRecordType(LONG index);
    // The write tally of the entry's recorder (all 0 without one).
    CRecordNode::WriteTally GetWriteTally(LONG index);
    int GetRecentData(LONG index, BYTE* buffer, LONG* length);
    void PosRecord(LONG source, const char* text, LONG length);
    void TickAll();

    void SetHeaderSource(HeaderSource source) { m_headerSource = source; }
    HeaderSource GetHeaderSource() const { return m_headerSource; }
    void SetManualEndHook(ManualEndHook hook) { m_manualEndHook = hook; }
    ManualEndHook GetManualEndHook() const { return m_manualEndHook; }
    LONG EntrySchedValue(LONG index) const { return m_entries[index].schedValue; }
    CRecordNode* Node(LONG index) { return index >= 0 && index < Entries ? m_entries[index].node : nullptr; }

    // Post-record seconds of a POS text: whole screens of the overlay area times the source's
    // display seconds (60 when it has none); at least one line fits a screen.
    static LONG PosPostRecordSeconds(const char* text, LONG length, LONG areaHeight, LONG displaySeconds);

private:
    struct Entry {
        // Read without the entry lock to find the camera's channel lock, which comes first.
        std::atomic<LONG> device{-1};
        std::atomic<LONG> channel{-1};
        CRecordNode* node = nullptr;
        LiveLock lock;
        LONG schedValue = -1;
        LONG schedRecording = 0;
    };
    static DWORD WINAPI TickThread(LPVOID parameter);
    friend class CRecordNode;
    // Starts the thread that opens a recorder's session (its opening marked running).
    bool StartOpening(const std::shared_ptr<SessionOpening>& opening);
    static DWORD WINAPI OpeningThread(LPVOID parameter);
    void RunOpening(const std::shared_ptr<SessionOpening>& opening);
    CRITICAL_SECTION* ChanLock(LONG index);

    Entry m_entries[Entries];
    CDiskClass m_store;
    HANDLE m_thread = nullptr;
    HANDLE m_exitEvent = nullptr;
    std::atomic<LONG> m_storeFlag{0};
    std::atomic<LONG> m_running{0};
    DWORD m_tickMs = 1000;
    HeaderSource m_headerSource = nullptr;
    ManualEndHook m_manualEndHook = nullptr;
    // Opening threads running, for WaitOpens.
    std::mutex m_opensLock;
    std::condition_variable m_opensDone;
    LONG m_opens = 0;
};

// The table the stream callbacks reach; set by the engine's construction.
extern CPulseFilter* g_PulseFilter;
