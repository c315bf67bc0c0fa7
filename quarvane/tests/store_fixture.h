// Shared test helpers: prepared disks in temporary folders, an opened store and the error callback.
#pragma once

#include "tests/support/pump.h"
#include "layout.h"
#include "runtime_helper.h"
#include "media/streamformat/mux.h"
#include "quarvane/quarvane.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarvane::testing {

struct RaisedError {
    int code;
    int flag;
    std::string text;
};

inline std::mutex g_errorsLock;
inline std::vector<RaisedError> g_errors;
// Called with each error as it is raised, on the raising thread: what the store shows a receiver of
// the error at that moment. Under g_errorsLock; cleared when the test's store is released.
inline std::function<void(IVykStore*, const RaisedError&)> g_onError;

inline void CollectError(IVykStore* store, DWORD, int flag, int code, const char* text) {
    std::function<void(IVykStore*, const RaisedError&)> told;
    {
        std::lock_guard<std::mutex> guard(g_errorsLock);
        g_errors.push_back({code, flag, text ? text : ""});
        told = g_onError;
    }
    if (told) {
        told(store, {code, flag, text ? text : ""});
    }
}

inline int CountErrors(int code, const std::string& text = "") {
    std::lock_guard<std::mutex> guard(g_errorsLock);
    int n = 0;
    for (const auto& e : g_errors) {
        n += e.code == code && (text.empty() || e.text == text);
    }
    return n;
}

// Polls a condition for up to the given time; never asserts on durations.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
    return tavo::test::WaitFor(done, std::chrono::seconds(seconds));
}

// A minute passes every quarter second until the condition holds: a disk check still running when
// the clock moves dates its minute from the moved clock, so one step alone may not bring the next.
inline bool MinutesUntil(const std::function<bool()>& done) {
    int polls = 0;
    return WaitFor([&] {
        if (polls++ % 25 == 0) {
            win32::testing::AdvanceTicks(61000);
        }
        return done();
    });
}

constexpr time_t kT0 = 1700000000; // a fixed wall clock for the recordings

inline void SetClock(time_t t) {
    win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(t)));
}

// The header of a private system stream, whose frames crash recovery can walk (a StreamHeader is no
// stream); the frame rate is each frame group's own.
inline std::vector<BYTE> FramedHeader() {
    const auto legacy =
        streamformat::MakeLegacyHeader(false, 0, streamformat::kStandardPal, 1, 16, 8000, 0, 0);
    std::vector<BYTE> h(sizeof legacy);
    std::memcpy(h.data(), &legacy, sizeof legacy);
    return h;
}

inline std::vector<BYTE> StreamHeader(BYTE tag) {
    std::vector<BYTE> h(STOR_STREAM_HEADER_LEN);
    for (size_t i = 0; i < h.size(); ++i) {
        h[i] = BYTE(tag + i);
    }
    return h;
}

inline std::vector<BYTE> Payload(size_t len, BYTE seed) {
    std::vector<BYTE> d(len);
    for (size_t i = 0; i < len; ++i) {
        d[i] = BYTE(seed * 31 + i * 7 + (i >> 9));
    }
    return d;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> guard(g_errorsLock);
            g_errors.clear();
        }
        SetClock(kT0);
    }
    void TearDown() override {
        if (store_) {
            store_->Release();
            DelDiskClass(&store_);
        }
        std::lock_guard<std::mutex> guard(g_errorsLock);
        g_onError = nullptr;
    }

    // Maps the letter to a folder of the given capacity (once: a letter mapped already keeps its
    // line) and prepares it; returns the folder.
    std::string Prepare(char letter, unsigned capacityMb = 1025) {
        const auto mapped = win32::FindDrive(letter);
        std::string folder =
            mapped ? mapped->target
                   : home_.MapFolder(letter, "capacity=" + std::to_string(capacityMb) + " alloc=sparse");
        EXPECT_EQ(FormatDisk(letter, 0), 1);
        EXPECT_TRUE(WaitFor([&] { return GetFormatProgress(letter) == 100; }));
        return folder;
    }

    // A thin drive (record files take only what is written into them), prepared; returns the folder.
    std::string ThinDisk(char letter) {
        home_.MapFolder(letter, "capacity=1025 alloc=thin");
        return Prepare(letter);
    }

    // The indexes of the disks, for the file search alone (four cameras may record at once).
    static bool LoadIndexes(CVykStoreRuntimeHelper& helper, const std::string& letters) {
        SERVICE_PARAM p{};
        p.diskNum = BYTE(letters.size());
        letters.copy(p.diskLetters, letters.size());
        p.maxRecordTasks = 4;
        p.maxPlaybackTasks = 1;
        return helper.SetServiceParam(&p) && helper.GetAllPackageDir() && helper.OpenIdxFile() &&
               helper.ReadIdxInfo();
    }

    int Open(const std::string& letters, DWORD maxRecord = 8, DWORD maxPlay = 8, DWORD fullAlarm = 0) {
        if (!store_) {
            EXPECT_EQ(NewDiskClass(&store_), 1);
        }
        SERVICE_PARAM p{};
        p.diskNum = BYTE(letters.size());
        std::memcpy(p.diskLetters, letters.data(), letters.size());
        p.maxRecordTasks = maxRecord;
        p.maxPlaybackTasks = maxPlay;
        p.diskFullAlarm = fullAlarm;
        p.userData = 7;
        p.pErrorCb = CollectError;
        return store_->Initialize(&p);
    }

    // Camera cid records count key frames, two seconds apart from kT0, in a session of its own.
    void RecordKeyFrames(WORD cid, int count) {
        const auto h = StreamHeader(BYTE(cid));
        ASSERT_EQ(store_->OpenWriteSession(cid, h.data(), 40), 1);
        for (int k = 0; k < count; ++k) {
            SetClock(kT0 + 2 * k);
            auto d = Payload(4096, BYTE(k));
            ASSERT_EQ(store_->WriteMediaData(cid, d.data(), DWORD(d.size()), 1, 1), 1);
        }
        ASSERT_TRUE(store_->CloseWriteSession(cid));
    }
    // Cameras 101 to 100 + n each take a record file and hold it in an open session: the next
    // camera to record takes file n.
    void HoldFiles(int n) {
        for (WORD cid = 101; cid <= 100 + n; ++cid) {
            const auto h = StreamHeader(BYTE(cid));
            ASSERT_EQ(store_->OpenWriteSession(cid, h.data(), 40), 1);
            auto d = Payload(512, BYTE(cid));
            ASSERT_EQ(store_->WriteMediaData(cid, d.data(), DWORD(d.size()), 1, 1), 1);
            ASSERT_TRUE(store_->FlushData(cid));
        }
    }
    // Segments the read path finds for the camera around kT0 (-1 when no session opens).
    int SegmentsOf(WORD cid) {
        HREADSESSION s = store_->OpenReadSession(cid, 0xFF, kT0 - 10, kT0 + 100);
        if (s == 0) {
            return -1;
        }
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        const int n = store_->GetSegmentList(s, &list, &a, &b);
        store_->CloseReadSession(s);
        return n;
    }

    static std::vector<BYTE> ReadFileBytes(const std::string& native, UINT64 pos, size_t len) {
        std::ifstream in(native, std::ios::binary);
        in.seekg(std::streamoff(pos));
        std::vector<BYTE> out(len);
        in.read(reinterpret_cast<char*>(out.data()), std::streamsize(len));
        return out;
    }
    static void WriteFileBytes(const std::string& native, UINT64 pos, const void* data, size_t len) {
        std::fstream io(native, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(std::streamoff(pos));
        io.write(static_cast<const char*>(data), std::streamsize(len));
    }
    template <typename T> static T ReadRecord(const std::string& native, UINT64 pos) {
        T r{};
        auto b = ReadFileBytes(native, pos, sizeof(T));
        std::memcpy(&r, b.data(), sizeof(T));
        return r;
    }

    win32::testing::TempProgramFolder home_;
    win32::testing::ScopedClockReset clocks_;
    IVykStore* store_ = nullptr;
};

} // namespace quarvane::testing
