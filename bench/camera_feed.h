// Simulated cameras for the engine benchmarks: each camera a thread that paces the device
// simulator's framed pictures in real time through the stream analyser into the record callback, as
// the engine's stream callback does. The CPU spent making the pictures is counted apart.
#pragma once

#include "tools/devsim/frame_source.h"
#include "engine/app_object.h"
#include "engine/quarvane_store.h"
#include "process_cpu.h"
#include "quarvane/quarvane.h"
#include "platform/win32/test_drives.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

struct CameraFeed {
    double elapsed = 0;   // seconds the run took
    double engineCpu = 0; // process CPU seconds less the picture making
    unsigned long long bytes = 0;
    long late = 0; // pictures more than 200 ms late
};

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Feeds `cameras` cameras (device slots 0..cameras-1) of width x height at fps for `seconds`;
// `header` is the stream's 40-byte header. `extraCpu` (seconds) is added by the caller's own helper
// threads and subtracted too.
inline CameraFeed FeedCameras(int cameras, int width, int height, int fps, int seconds, const BYTE* header,
                              const std::atomic<long long>* extraCpuNs = nullptr) {
    CameraFeed out;
    std::atomic<unsigned long long> bytes{0};
    std::atomic<long> late{0};
    std::atomic<long long> makeNs{0};
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (LONG cam = 0; cam < cameras; ++cam) {
        threads.emplace_back([&, cam] {
            auto source = devsim::MakeVideoSource(width, height, fps, fps);
            StreamAnalyserApi api;
            VYKANA_HANDLE analyser = api.CreateStreamEx(0x180000, header);
            api.InputData(analyser, header, 40);
            std::vector<BYTE> frame;
            double making = 0;
            for (int f = 0; f < seconds * fps; ++f) {
                const auto due = t0 + std::chrono::microseconds(1000000LL * f / fps);
                if (std::chrono::steady_clock::now() > due + std::chrono::milliseconds(200))
                    late++;
                std::this_thread::sleep_until(due);
                const double m0 = ThreadCpuSeconds();
                frame.clear();
                devsim::FrameRequest request;
                request.frameNumber = DWORD(f);
                request.timestamp64 = DWORD(f * 64 / fps);
                request.wallClock = std::time(nullptr);
                source->NextFrame(request, frame);
                making += ThreadCpuSeconds() - m0;
                const DWORD now = DWORD(std::time(nullptr));
                if (!api.InputData(analyser, frame.data(), DWORD(frame.size())))
                    continue;
                VYKANA_PACKET_INFO packet{};
                while (api.GetOnePacketEx(analyser, &packet) == 0) {
                    CPulseFilter::OnStreamData(cam, 0, 0, packet.pPacketBuffer, packet.dwPacketSize,
                                               packet.nPacketType, now, 0, 0);
                    bytes += packet.dwPacketSize;
                }
            }
            api.Destroy(analyser);
            makeNs += static_cast<long long>(making * 1e9);
        });
    }
    for (auto& t : threads)
        t.join();
    out.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    out.engineCpu = ProcessCpuSeconds() - cpu0 - double(makeNs.load()) / 1e9 -
                    (extraCpuNs ? double(extraCpuNs->load()) / 1e9 : 0.0);
    out.bytes = bytes.load();
    out.late = late.load();
    return out;
}

// The header of the simulated cameras' stream, kept for the recorders.
inline BYTE g_feedHeader[40];

// A prepared sparse drive E: of the program folder, the record store open on it and `cameras`
// recorders recording by hand. Empty on success, else what failed.
inline std::string StartRecording(win32::testing::TempProgramFolder& home, int cameras, int width, int height,
                                  int fps) {
    home.MapFolder('E', "capacity=40000 alloc=sparse");
    if (FormatDisk('E', 0) != 1)
        return "FormatDisk failed";
    while (GetFormatProgress('E') != 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string error;
    if (!devsim::PrepareVideo(width, height, fps, fps, &error))
        return error;
    CPulseFilter& pf = theApp.m_sys.m_PulseFilter;
    theApp.ResetConfig();
    pf.Store().SetLibrary(QuarvaneStoreLibrary());
    SERVICE_PARAM params{};
    params.diskNum = 1;
    params.diskLetters[0] = 'E';
    params.maxRecordTasks = DWORD(cameras);
    params.maxPlaybackTasks = 4;
    if (pf.OpenStore(&params) != 1)
        return "the store did not open";
    pf.Start(INFINITE);
    const auto header = devsim::MakeVideoSource(width, height, fps, fps)->Header();
    std::memcpy(g_feedHeader, header.data(), sizeof g_feedHeader);
    pf.SetHeaderSource([](LONG, LONG, BYTE* b, LONG* l) {
        std::memcpy(b, g_feedHeader, 40);
        *l = 40;
        return 0;
    });
    for (LONG cam = 0; cam < cameras; ++cam) {
        theApp.m_Dev[cam].IsUsed = 1;
        theApp.m_Dev[cam].Camera.RecordNode = pf.CompoundAlarm(cam, 0);
        pf.TriggerRecord(theApp.m_Dev[cam].Camera.RecordNode, TRUE, RecordManual, 0, -1, nullptr, 0);
    }
    pf.WaitOpens(60000); // the sessions open on threads of their own
    return std::string();
}
