// Test doubles of the engine's neighbours: the record store manager, preview players, forwarding
// buffers and the main window.
#pragma once

#include "engine/app_object.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

template <class F>
bool WaitFor(F f, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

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
    int opens = 0, closes = 0;
    bool sessionOpen = false;

    int Initialize(const void*) override { return initResult; }
    int Release() override {
        ++releaseCalls;
        return 1;
    }
    int OpenWriteSession(WORD, const BYTE*, DWORD length) override {
        ++opens;
        sessionOpen = length == 40;
        return sessionOpen ? 1 : -29;
    }
    int WriteMediaData(WORD camera, const BYTE* data, DWORD length, int dataType, BYTE recordType) override {
        writes.push_back({camera, dataType, recordType, std::vector<BYTE>(data, data + length)});
        return 1;
    }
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

class FakePlayer : public CPreviewPlay {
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
        for (auto& p : posted) n += p.message == message;
        return n;
    }
};
