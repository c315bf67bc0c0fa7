// A fake serial port that records line settings, bytes and times, and a clock the test drives.
#pragma once

#include "panturo/panturo.h"
#include "sdk/pcomm/pcomm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace panturo_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string item;
    while (in >> item)
        out.push_back(uint8_t(std::stoul(item, nullptr, 16)));
    return out;
}

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline std::string ToHex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

// Virtual milliseconds. Pauses advance the time; timed waits on an event advance it too, but a
// repeat thread's wait only times out while the test has granted rounds, so the test decides
// how many frames a thread sends.
struct FakeClock {
    std::atomic<DWORD> now{1000};
    std::atomic<int> rounds{0};
    PanturoClock clock{this, &Tick, &Sleep, &Wait};

    static DWORD Tick(void* c) { return static_cast<FakeClock*>(c)->now.load(); }
    static void Sleep(void* c, DWORD ms) { static_cast<FakeClock*>(c)->now += ms; }
    static DWORD Wait(void* c, HANDLE event, DWORD ms) {
        auto* self = static_cast<FakeClock*>(c);
        for (;;) {
            if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0)
                return WAIT_OBJECT_0;
            int r = self->rounds.load();
            if (r > 0 && self->rounds.compare_exchange_weak(r, r - 1)) {
                self->now += ms;
                return WAIT_TIMEOUT;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

struct Write {
    int port;
    int baud;
    int mode;
    Bytes bytes;
    DWORD time;
};

struct FakePort {
    FakeClock* clock = nullptr;
    std::mutex lock;
    std::vector<Write> writes;
    std::vector<int> opened, closed;
    int baud = -1, mode = -1;
    std::atomic<int> inStep{0}, overlaps{0};
    int shortBy = 0; // bytes the next writes leave out
    bool refuseClose = false;
    PcommBackend backend{this, &Open, &Close, &Ioctl, &WriteBytes};

    static FakePort* Self(void* c) { return static_cast<FakePort*>(c); }
    static int Open(void* c, int port) {
        std::lock_guard g(Self(c)->lock);
        Self(c)->opened.push_back(port);
        return 0;
    }
    static int Close(void* c, int port) {
        std::lock_guard g(Self(c)->lock);
        Self(c)->closed.push_back(port);
        return Self(c)->refuseClose ? -1 : 0;
    }
    // A line setting starts a step on the port; the write ends it. Two steps inside each other
    // would mean that frames of two channels interleave.
    static int Ioctl(void* c, int, int baud, int mode) {
        if (Self(c)->inStep.exchange(1) != 0)
            ++Self(c)->overlaps;
        std::this_thread::yield();
        std::lock_guard g(Self(c)->lock);
        Self(c)->baud = baud;
        Self(c)->mode = mode;
        return 0;
    }
    static int WriteBytes(void* c, int port, const char* bytes, int length) {
        FakePort* self = Self(c);
        int written;
        {
            std::lock_guard g(self->lock);
            written = length - std::min(self->shortBy, length);
            self->writes.push_back(
                Write{port, self->baud, self->mode, Bytes(bytes, bytes + written), self->clock->now.load()});
        }
        self->inStep.store(0);
        return written;
    }

    std::vector<Bytes> Frames() {
        std::lock_guard g(lock);
        std::vector<Bytes> out;
        for (const Write& w : writes)
            out.push_back(w.bytes);
        return out;
    }
    std::vector<Write> Writes() {
        std::lock_guard g(lock);
        return writes;
    }
    size_t Count() {
        std::lock_guard g(lock);
        return writes.size();
    }
    void Clear() {
        std::lock_guard g(lock);
        writes.clear();
    }
    // Waits (generously) until the recorded writes satisfy the condition.
    template <typename Condition> bool WaitUntil(Condition condition) {
        for (int i = 0; i < 20000; ++i) {
            if (condition(Writes()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool WaitFor(size_t n) {
        return WaitUntil([n](const std::vector<Write>& w) { return w.size() >= n; });
    }
};

// The library keeps its protocols' line settings and its channel table for the life of the
// process: a case that changes them puts the settings back and leaves no channel loaded, so that
// the next case starts as the library does.
class PanturoState : public ::testing::Test {
protected:
    static constexpr int kSlots = 100; // protocol slots of the line settings table
    DecoderParam saved[kSlots]{};

    void SetUp() override {
        for (int p = 0; p < kSlots; ++p)
            GetDecoderParam(p, &saved[p]);
    }
    void TearDown() override {
        for (int p = 0; p < kSlots; ++p)
            SetDecoderParam(p, saved[p].baudIndex, saved[p].parityIndex, saved[p].dataBitsIndex,
                            saved[p].stopBitsIndex, saved[p].flowIndex);
        ModuleRelease();
        LoadPTZParam(nullptr, 0, 0); // no channel stays enabled
    }
};

class PanturoTest : public PanturoState {
protected:
    FakeClock clock;
    FakePort port;

    void SetUp() override {
        PanturoState::SetUp();
        port.clock = &clock;
        pcomm_set_backend(&port.backend);
        Panturo_SetClock(&clock.clock);
        ASSERT_EQ(ModuleInitiate(), 0);
        ASSERT_EQ(OpenComPort(1), 1);
    }
    void TearDown() override {
        port.refuseClose = false;
        ModuleRelease();
        Panturo_SetClock(nullptr);
        pcomm_set_backend(nullptr);
        PanturoState::TearDown();
    }

    static void Load(int channel, int protocol, int address, int baudIndex = -1) {
        PTZChanParam p{1, channel, address, protocol, 0, 0, 3, 0, 0};
        DecoderParam d{};
        GetDecoderParam(protocol, &d);
        p.baudIndex = baudIndex >= 0 ? baudIndex : d.baudIndex;
        ASSERT_EQ(LoadSinglePTZParam(&p), 1);
    }
    // One command on a fresh moment (no repeat of the previous one).
    int Command(int channel, int command, int param1 = 0, int param2 = 0, int stop = 0, int route = 0,
                int point = 0, int value = 0) {
        clock.now += 1000;
        return PTZCommand(channel, command, param1, param2, stop, route, point, value, 0, 0, 0, 0);
    }
    int CommandAt(DWORD time, int channel, int command, int param2 = 0, int stop = 0) {
        clock.now = time;
        return PTZCommand(channel, command, 0, param2, stop, 0, 0, 0, 0, 0, 0, 0);
    }
};

} // namespace panturo_test
