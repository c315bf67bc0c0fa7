// Pane switch time of the live view: from the drop of a camera on a pane (the panel's show-camera
// message, as the camera tree's double click and drag send it) until the pane's player has shown the
// camera's first picture. Two live 704x576 H.264 cameras at 25 fps (key frame every 25 pictures) are
// fed by a thread as the engine's fan-out does; a key-frame request makes a camera send a key frame
// next, as the devices do. Side by side in the same run, the same switch with the bare player
// (get a port, open the stream, play, feed from the next key frame) shows the panes' own share.
// usage: pane_switch_bench [switches] (default 200).
#include "bench_clip.h"
#include "engine/app_object.h"
#include "liveview/panes/prw_panel.h"
#include "res/app_resources.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"

#include "platform/gui/resource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One live camera: its stream header, its groups of pictures and the players attached to it.
struct Camera {
    std::vector<BYTE> header;
    std::vector<std::vector<BYTE>> groups;
    std::mutex lock;
    std::vector<IStreamSink*> sinks;
    size_t next = 0;
    std::atomic<bool> keyWanted{false};
};
Camera g_cameras[2];

class BenchEngine : public ILiveEngine {
public:
    int GetStreamHead(LONG row, LONG, BYTE* buffer, LONG* length) override {
        if (row < 0 || row > 1)
            return -1;
        std::memcpy(buffer, g_cameras[row].header.data(), 40);
        *length = 40;
        return 0;
    }
    int AddPreviewPort(LONG row, IStreamSink* sink, LONG) override {
        if (row < 0 || row > 1)
            return -1;
        std::lock_guard<std::mutex> g(g_cameras[row].lock);
        g_cameras[row].sinks.push_back(sink);
        return static_cast<int>(g_cameras[row].sinks.size() - 1);
    }
    int RemovePreviewPort(LONG row, LONG) override {
        if (row < 0 || row > 1)
            return 0;
        std::lock_guard<std::mutex> g(g_cameras[row].lock);
        g_cameras[row].sinks.clear();
        return 1;
    }
    void SetConnPortSlot(LONG, LONG, LONG) override {}
    int MakeKeyFrame(LONG row) override {
        if (row >= 0 && row <= 1)
            g_cameras[row].keyWanted = true;
        return 0;
    }
    int SetConnRecord(LONG, LONG, BOOL) override { return 0; }
    void PTZControl(LONG, LONG, LONG, LONG) override {}
    LONG GetRecordType(LONG) override { return 240; }
    LONG IsManualRecording(LONG) override { return 0; }
    void AddLog(LONG, LONG, LONG) override {}
};

// A bare player port fed like the pane's, for the peer figure.
struct BareSink : IStreamSink {
    std::atomic<LONG> port{-1};
    BOOL InputData(const BYTE* data, DWORD size, DWORD) override {
        const LONG p = port.load();
        return p >= 0 ? Reelix_InputData(p, data, size) : 0;
    }
    BOOL Capture(const char*, BOOL) override { return 0; }
};

void Feed(std::atomic<bool>& stop) {
    auto due = Clock::now();
    while (!stop) {
        for (Camera& c : g_cameras) {
            std::lock_guard<std::mutex> g(c.lock);
            if (c.keyWanted.exchange(false))
                c.next = 0;
            const std::vector<BYTE>& group = c.groups[c.next];
            for (IStreamSink* s : c.sinks)
                s->InputData(group.data(), static_cast<DWORD>(group.size()), 2);
            c.next = (c.next + 1) % c.groups.size();
        }
        due += std::chrono::milliseconds(40);
        std::this_thread::sleep_until(due);
    }
}

void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

bool HasPicture(LONG port) {
    LONG w = 0, h = 0;
    return port >= 0 && Reelix_GetPictureSize(port, &w, &h) && w > 0;
}

// Milliseconds until `done` holds, pumping messages; -1 after 5 s.
template <typename F> double WaitMs(Clock::time_point start, F done) {
    while (Clock::now() - start < std::chrono::seconds(5)) {
        Pump();
        if (done())
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const size_t failed = static_cast<size_t>(std::count(ms.begin(), ms.end(), -1.0));
    ms.erase(ms.begin(), ms.begin() + static_cast<long>(failed));
    if (ms.empty()) {
        std::printf("%-22s no picture in any switch\n", what);
        return;
    }
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("%-22s median %7.1f ms   p99 %7.1f ms   max %7.1f ms   (%zu switches, %zu without picture)\n",
                what, median, p99, ms.back(), ms.size(), failed);
}

} // namespace

int main(int argc, char** argv) {
    const int switches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    gui::RegisterResources(nullptr, TavoAppResources());
    InitCommonControls();
    for (Camera& c : g_cameras) {
        const streamgen::EncodedClip clip = EncodeBenchClip("pane_switch_bench", 25, 25, 2000000);
        streamgen::StreamOptions so;
        so.framing = 1;
        streamgen::StreamWriter writer(clip, so);
        writer.AppendHeader(c.header);
        for (size_t g = 0; g < writer.GroupCount(); ++g) {
            c.groups.emplace_back();
            writer.AppendGroup(g, c.groups.back());
        }
    }
    BenchEngine engine;
    SetLiveEngine(&engine);
    for (int d = 0; d < 2; ++d) {
        NvrDevSlot& s = theApp.m_Dev[d];
        s.IsUsed = 1;
        s.Camera.MainConnRow = d;
        s.Camera.Connected = 1;
        LiveApp().m_LiveRight[d] = 1;
    }
    std::atomic<bool> stop{false};
    std::thread feeder(Feed, std::ref(stop));

    CWnd host;
    host.CreateEx(0, nullptr, "live", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
    std::vector<double> paneMs, bareMs;
    {
        CDlgPrwPanel panel;
        panel.CreatePanel(&host);
        panel.MoveWindow(0, 0, 800, 600);
        panel.ShowWindow(SW_SHOW);
        panel.SendMessage(WM_PANEL_LAYOUT, 0, 1);
        CDlgPrwPane& pane = panel.Pane(0);
        for (int i = 0; i < switches; ++i) {
            const LONG camera = i % 2;
            const auto start = Clock::now();
            panel.SendMessage(WM_PANEL_CAMERA, 0, MakeCameraItem(ITEM_CAMERA, 0, camera, 0));
            paneMs.push_back(
                WaitMs(start, [&] { return pane.Player() && HasPicture(pane.Player()->GetPort()); }));
        }
        panel.StopAllPreview();

        // The bare player: the same feed, the same window.
        BareSink bare;
        HWND video = pane.Video().m_hWnd;
        for (int i = 0; i < switches; ++i) {
            Camera& c = g_cameras[i % 2];
            const auto start = Clock::now();
            LONG port = -1;
            Reelix_GetPort(&port);
            Reelix_SetTimerType(port, 2, 0);
            Reelix_SetDisplayBuf(port, 2);
            Reelix_OpenStream(port, c.header.data(), 40, 819200);
            Reelix_Play(port, video);
            bare.port = port;
            c.keyWanted = true;
            {
                std::lock_guard<std::mutex> g(c.lock);
                c.sinks.push_back(&bare);
            }
            bareMs.push_back(WaitMs(start, [&] { return HasPicture(port); }));
            {
                std::lock_guard<std::mutex> g(c.lock);
                c.sinks.clear();
            }
            bare.port = -1;
            Reelix_Stop(port);
            Reelix_CloseStream(port);
            Reelix_FreePort(port);
        }
    }
    stop = true;
    feeder.join();
    SetLiveEngine(nullptr);
    std::printf("pane switch, 704x576 H.264 at 25 fps, key frame on request:\n");
    Report("pane (drop to picture)", paneMs);
    Report("bare player", bareMs);
    return 0;
}
