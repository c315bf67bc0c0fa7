// The recorders (CRecordNode, one per recording camera) and the record-trigger table CPulseFilter
// that owns them: record causes, their precedence, pre-record and post-record.
#pragma once

#include "core/lock.h"
#include "engine/disk_class.h"
#include "engine/prerecorder.h"
#include "platform/win32/win32.h"

#include <atomic>

// Record types: the byte stored with every recorded packet.
enum : LONG {
    RecordSchedule = 1,
    RecordMotion = 2,
    RecordManual = 4,
    RecordAlarm = 8,
    RecordNone = 240,
};

class CPulseFilter;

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

    LONG RecordType() const { return m_recordType; }
    LONG IsRecordingFlag() const { return m_recording; }
    LONG ManualWithoutEnd() const { return m_manualNoEnd; }
    LONG SessionOpen() const { return m_sessionOpen; }
    LONG Closing() const { return m_closing; }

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
    void StopRecording();
    // Whether a cause of `type` takes the recording's type over from the current one.
    bool Outranks(LONG type) const;
    // After a cause ended: the type of the highest cause still active, or the recording stops.
    void FollowActiveCauses();
    static void DeliverPreRecord(CPreRecorder* self, const BYTE* data, DWORD length, LONG kind,
                                 void* recorder);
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
    LONG m_pendingPreRecord = -1;
    LONG m_alarmRefs = 0;
    LONG m_recordType = RecordNone;
    // Seconds of taken writes after which a camera whose writes were refused counts as recording again.
    static constexpr DWORD kSettleSeconds = 3;
    LONG m_refusedLately = 0; // a write was refused and writes have not been taken for kSettleSeconds since
    // Ticks (seconds) with an open session and no stream data after which the session ends: a stream
    // that delivers nothing is not recording, and the gap starts a new recording at the next key frame.
    static constexpr LONG kSilentTicks = 10;
    LONG m_silentTicks = 0; // ticks since the last stream data or the session's opening, under the entry lock
    DWORD m_takenSince = 0; // time of the first write taken after the last refusal (0: none yet)
    DWORD m_lastInputTime = 0;
    LiveLock m_lock;
    std::atomic<LONG> m_closing{0};
    std::atomic<LONG> m_writesTaken{0};
    std::atomic<LONG> m_keyFramesTaken{0};
    std::atomic<LONG> m_writesRefused{0};
    std::atomic<int> m_lastRefusal{0};
    CPulseFilter* m_owner;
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
};

// The table the stream callbacks reach; set by the engine's construction.
extern CPulseFilter* g_PulseFilter;
