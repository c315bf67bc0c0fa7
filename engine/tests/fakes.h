// Test doubles of the engine's neighbours: the record store manager, preview players, forwarding
// buffers, the main window and the alarm services.
#pragma once

#include "engine/alarm.h"
#include "engine/app_object.h"
#include "tests/support/pump.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <mutex>
#include <thread>
#include <vector>

using tavo::test::WaitFor;

struct StoreWrite {
    WORD camera;
    int dataType;
    BYTE recordType;
    std::vector<BYTE> data;
};

class FakeStore : public IStoreManager {
public:
    int initResult = 1;
    int releaseCalls = 0;
    std::vector<StoreWrite> writes;
    std::vector<std::vector<BYTE>> metas;
    // Cameras open their sessions from their own threads at once: counted atomically.
    std::atomic<int> opens{0}, closes{0};
    std::atomic<bool> sessionOpen{false};
    // Called first by every OpenWriteSession, on the caller's thread (a store that takes its time).
    std::function<void(WORD camera)> onOpen;

    void ResetWrites() {
        writes.clear();
        metas.clear();
        opens = 0;
        closes = 0;
        refuseOpens = 0;
        sessionOpen = false;
    }

    int Initialize(const void*) override { return initResult; }
    int Release() override {
        ++releaseCalls;
        std::lock_guard lk(readLock);
        openAtRelease = sessions.size();
        return 1;
    }
    int refuseOpens = 0; // opens still to refuse, as a store without a free record file does
    int OpenWriteSession(WORD camera, const BYTE*, DWORD length) override {
        if (onOpen)
            onOpen(camera);
        ++opens;
        if (refuseOpens > 0) {
            --refuseOpens;
            return -28;
        }
        sessionOpen = length == 40;
        return sessionOpen ? 1 : -29;
    }
    // Writes come from the stream threads while a test may look: counted under a lock.
    std::mutex writeLock;
    size_t WriteCount(int dataType = 0) {
        std::lock_guard<std::mutex> guard(writeLock);
        return dataType ? std::count_if(writes.begin(), writes.end(),
                                        [&](const StoreWrite& w) { return w.dataType == dataType; })
                        : writes.size();
    }

    int WriteMediaData(WORD camera, const BYTE* data, DWORD length, int dataType, BYTE recordType) override {
        std::lock_guard<std::mutex> guard(writeLock);
        writes.push_back({camera, dataType, recordType, std::vector<BYTE>(data, data + length)});
        return writeResult;
    }
    std::atomic<int> writeResult{1}; // what WriteMediaData answers (a failing disk: a refusal)
    int WriteMetaData(WORD, const BYTE* data, DWORD length, DWORD, DWORD) override {
        metas.emplace_back(data, data + length);
        return 1;
    }
    int FlushData(WORD) override { return 1; }
    int CloseWriteSession(WORD) override {
        ++closes;
        sessionOpen = false;
        return 1;
    }

    // Read side: segments added by the test, each with its data bytes.
    std::mutex readLock;
    std::map<DWORD, std::vector<BYTE>> segmentData;
    std::deque<StoreSegment> segments;
    std::map<DWORD, std::deque<StoreSegment>> sessions;
    DWORD nextSession = 1;
    int readSessionsOpened = 0, readSessionsClosed = 0;
    size_t openAtRelease = 0; // read sessions still open when the manager was released
    bool failReads = false;
    int busyReads = 0;
    DWORD newHeaderSegment = 0; // answers -3 once at the start of this segment

    // A headed segment starts with the stream header that a kind 0 read gives, as a record file's
    // first segment does.
    void AddSegment(DWORD id, LONGLONG start, LONGLONG end, DWORD bytes, DWORD type = 1,
                    bool headed = false) {
        std::vector<BYTE> data(bytes);
        for (DWORD i = 0; i < bytes; ++i)
            data[i] = static_cast<BYTE>(id * 16 + (i / 4096) % 16);
        if (headed)
            std::memset(data.data(), 0x40 + static_cast<int>(id), 40);
        segmentData[id] = data;
        segments.push_back({id, type, bytes, 0, start, end, nullptr});
    }
    DWORD OpenReadSession(WORD, BYTE, LONGLONG start, LONGLONG end) override {
        std::lock_guard lk(readLock);
        std::deque<StoreSegment> list;
        for (const StoreSegment& s : segments)
            if (s.end >= start && s.start <= end)
                list.push_back(s);
        if (list.empty())
            return 0;
        for (size_t i = 0; i + 1 < list.size(); ++i)
            list[i].next = &list[i + 1];
        ++readSessionsOpened;
        const DWORD id = nextSession++;
        sessions[id] = std::move(list);
        for (size_t i = 0; i + 1 < sessions[id].size(); ++i)
            sessions[id][i].next = &sessions[id][i + 1];
        return id;
    }
    int GetSegmentList(DWORD session, StoreSegment** list, LONGLONG* first, LONGLONG* last) override {
        std::lock_guard lk(readLock);
        auto& l = sessions[session];
        if (l.empty())
            return 0;
        *list = &l.front();
        *first = l.front().start;
        *last = l.back().end;
        return static_cast<int>(l.size());
    }
    int ReadVideoData(DWORD, DWORD segment, int kind, DWORD position, BYTE* buffer, DWORD size) override {
        std::lock_guard lk(readLock);
        if (failReads)
            return -1;
        if (busyReads > 0) {
            --busyReads;
            return -2;
        }
        if (kind == 0) {
            std::memset(buffer, 0x40 + static_cast<int>(segment), 40);
            return 40;
        }
        if (segment == newHeaderSegment && position == 0) {
            newHeaderSegment = 0;
            std::memset(buffer, 0x70, 40);
            return -3;
        }
        const auto& data = segmentData[segment];
        if (position >= data.size())
            return 0;
        const DWORD n = std::min<DWORD>(size, static_cast<DWORD>(data.size()) - position);
        std::memcpy(buffer, data.data() + position, n);
        return static_cast<int>(n);
    }
    int SeekVideoByTime(DWORD session, LONGLONG time, StoreSegment** entry, DWORD* position) override {
        std::lock_guard lk(readLock);
        for (StoreSegment& s : sessions[session]) {
            if (s.start <= time && time <= s.end) {
                *entry = &s;
                *position = 0;
                return 1;
            }
        }
        return 0;
    }
    int CloseReadSession(DWORD session) override {
        std::lock_guard lk(readLock);
        ++readSessionsClosed;
        return sessions.erase(session) ? 1 : 0;
    }
};

// The store library of the tests: hands out FakeStore::current and counts what it destroys.
struct FakeStoreLibrary {
    static inline FakeStore* current = nullptr;
    static inline int created = 0, deleted = 0;
    static int New(IStoreManager** manager) {
        *manager = current;
        ++created;
        return current ? 1 : 0;
    }
    static int Del(IStoreManager** manager) {
        ++deleted;
        *manager = nullptr;
        return 1;
    }
    static StoreLibrary Library() {
        StoreLibrary lib;
        lib.NewDiskClass = &New;
        lib.DelDiskClass = &Del;
        return lib;
    }
};

class FakePlayer : public IStreamSink {
public:
    std::atomic<int> packets{0};
    BOOL InputData(const BYTE*, DWORD, DWORD) override {
        ++packets;
        return TRUE;
    }
    BOOL Capture(const char*, BOOL) override { return FALSE; }
};

class FakeNetBuffer : public CNetBuffer {
public:
    std::atomic<int> packets{0};
    void InputData(const BYTE*, DWORD, DWORD) override { ++packets; }
};

class FakeNetBufferMag : public CNetBufferMag {
public:
    CNetChannel channels[64];
    FakeNetBuffer buffers[64][2];
    std::atomic<int> streamType[64]{};
    FakeNetBufferMag() {
        for (int i = 0; i < 64; ++i) {
            channels[i].m_buffer[0] = &buffers[i][0];
            channels[i].m_buffer[1] = &buffers[i][1];
            channels[i].m_active = 1;
        }
    }
    CNetChannel* GetChannel(int slot) override { return slot >= 0 && slot < 64 ? &channels[slot] : nullptr; }
    void Init(const LONG*) override {}
    void SetStreamType(int slot, int type) override { streamType[slot] = type; }
    void ClearChannel(int) override {}
};

class FakeMainWnd : public IMainWndSink {
public:
    std::mutex m;
    std::vector<MainWndMsg> posted;
    std::atomic<bool> alive{true};
    BOOL IsWindowAlive() override { return alive; }
    void Post(DWORD message, DWORD wParam, LONG lParam) override {
        std::lock_guard lk(m);
        posted.push_back({message, wParam, lParam});
    }
    size_t Count(DWORD message) {
        std::lock_guard lk(m);
        size_t n = 0;
        for (auto& p : posted)
            n += p.message == message;
        return n;
    }
};

// Starts the engine's main-window queue for a test, posting to `sink`. The queue is the engine's, shared
// by every test of the program: it is emptied first of what earlier tests posted while it was not
// running, which the test's sink would otherwise receive.
inline void StartMainWndQueue(MainWndMsgQueue& queue, IMainWndSink* sink) {
    queue.Alloc(MainWndMsgQueue::DefaultCapacity);
    queue.SetSink(sink);
    queue.Start();
}

// Records what the alarm handling hands to the services; one thread at a time uses it.
class FakeServices : public IAlarmServices {
public:
    std::vector<AlarmMailItem> mails;
    std::vector<std::pair<std::string, std::string>> sms;
    std::vector<LONG> emap;
    std::vector<AlarmCentreEvent> uploads;
    bool smsReady = true;
    void PostMail(const AlarmMailItem& item) override { mails.push_back(item); }
    int SendTestMail(const MailInfoRecord&) override { return 0; }
    bool SmsReady() override { return smsReady; }
    void QueueSms(const char* phone, const char* text) override { sms.emplace_back(phone, text); }
    void EmapAlarm(LONG kind, LONG, LONG, const StoredOleTime&) override { emap.push_back(kind); }
    void UploadAlarm(const AlarmCentreEvent& e) override { uploads.push_back(e); }
    void StartAlarmUpload(DWORD, DWORD) override {}
    void StopAlarmUpload() override {}
    bool StartSms(const SysEquipRecord&) override { return true; }
    void StopSms() override {}
};
