// player-e2e ADDRESS PORT FILE OUTDIR: the player on a headless desktop. A simulated camera (started
// here on ADDRESS:PORT) plays live in one pane, is paused and resumed with a key-frame request; the
// recording FILE (taken from the record store) plays in file mode in a second pane at x1, x4 and
// x1/4, steps a frame forward and back, seeks and plays to its end; snapshots are written as BMP and
// JPEG and read back. OUTDIR receives the snapshots and the desktop as PNG pictures.
#include "tests/support/pump.h"
#include "tools/devsim/simulator.h"
#include "platform/gui/picture.h"
#include "sdk/ombra/ombra_sdk.h"
#include "sdk/reelctl/reelctl.h"
#include "media/streamformat/demux.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int g_failures = 0;

void Check(bool ok, const char* what) {
    std::printf("player-e2e: %s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++g_failures;
}

using tavo::test::WaitFor;

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The live side: the device stream into a player port, as the preview player hands it over.
struct Live {
    LONG port = -1;
    HWND pane = nullptr;
    std::atomic<bool> paused{false};
    std::atomic<int> pictures{0};
    std::mutex lock;
    std::unique_ptr<streamformat::StreamDemuxer> walker;
    std::vector<BYTE> header;
    int framesSinceResume = -1; // counts frames after a resume until the first key frame
    int keyAfterResume = -1;
};

void OnLiveData(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, void* user) {
    auto* live = static_cast<Live*>(user);
    std::lock_guard<std::mutex> g(live->lock);
    if (type == OMBRA_DATA_HEADER) {
        live->header.assign(buffer, buffer + size);
        live->walker = streamformat::StreamDemuxer::Create(streamformat::SYSTEM_PRIVATE, live->header.data());
        if (Reelix_OpenStream(live->port, buffer, size, 819200))
            Reelix_Play(live->port, live->pane);
        return;
    }
    if (live->paused)
        return; // a paused preview drops the live data
    if (live->walker && live->walker->Input(buffer, size)) {
        streamformat::StreamFrame f;
        while (live->walker->Next(&f)) {
            if (!streamformat::IsVideoKind(f.kind) || live->framesSinceResume < 0)
                continue;
            if (f.keyFrame && live->keyAfterResume < 0)
                live->keyAfterResume = live->framesSinceResume;
            ++live->framesSinceResume;
        }
    }
    Reelix_InputData(live->port, buffer, size);
}

void CALLBACK OnLivePicture(LONG, char*, LONG, REELIX_FRAME_INFO* info, void* user) {
    if (info->nType == REELIX_T_YV12)
        ++static_cast<Live*>(user)->pictures;
}

void CALLBACK OnDecode(LONG port, char* buffer, LONG size, REELIX_FRAME_INFO* info, void* user, LONG) {
    OnLivePicture(port, buffer, size, info, user);
}

std::atomic<int> g_fileEnds{0};
void CALLBACK OnFileEnd(LONG, void*) {
    ++g_fileEnds;
}

bool Snapshot(LONG port, bool bmp, const std::string& path, LONG width, LONG height) {
    std::vector<BYTE> buffer(size_t(width) * height * 4 + 54);
    DWORD written = 0;
    const BOOL ok = bmp ? Reelix_GetBMP(port, buffer.data(), DWORD(buffer.size()), &written)
                        : Reelix_GetJPEG(port, buffer.data(), DWORD(buffer.size()), &written);
    if (!ok)
        return false;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(buffer.data(), 1, written, f);
        std::fclose(f);
    }
    gui::Picture picture;
    return gui::LoadPicture(path.c_str(), &picture) && picture.width == width && picture.height == height;
}

// Played time over clock time while the file plays for a while at the current speed.
double Pace(LONG port) {
    const DWORD from = Reelix_GetPlayedTimeEx(port);
    const auto start = Clock::now();
    std::this_thread::sleep_for(1500ms);
    const double clock = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return double(Reelix_GetPlayedTimeEx(port) - from) / clock;
}

void PlayFile(const std::string& path, HWND pane, const std::string& out) {
    LONG port = -1;
    Check(Reelix_GetPort(&port), "a port for the file");
    Reelix_SetFileEndCallback(port, OnFileEnd, nullptr);
    Check(Reelix_OpenFile(port, path.c_str()), "the recording opens in file mode");
    const DWORD frames = Reelix_GetFileTotalFrames(port);
    std::printf("player-e2e: %u pictures, %u s\n", frames, Reelix_GetFileTime(port));
    Check(Reelix_Play(port, pane), "file plays into its pane");
    Check(WaitFor([&] { return Reelix_GetPlayedTimeEx(port) > 0; }), "file pictures shown");
    const double normal = Pace(port);
    Check(normal > 0.5 && normal < 1.6, ("x1 plays at the clock (" + std::to_string(normal) + ")").c_str());
    Reelix_Fast(port);
    Reelix_Fast(port);
    const double fast = Pace(port);
    // x4 must outpace x1 measured in the same run; how far depends on how much CPU the machine spares.
    Check(fast > 1.1 * normal && fast < 6.0,
          ("x4 plays faster than x1 (" + std::to_string(fast) + ")").c_str());
    Reelix_Play(port, pane);
    Reelix_Slow(port);
    Reelix_Slow(port);
    const double slow = Pace(port);
    Check(slow < 0.45, ("x1/4 plays a quarter as fast (" + std::to_string(slow) + ")").c_str());

    Reelix_OneByOne(port);
    WaitFor([&] { return false; }, 0s);
    std::this_thread::sleep_for(200ms);
    const DWORD at = Reelix_GetCurrentFrameNum(port);
    Reelix_OneByOne(port);
    Check(WaitFor([&] { return Reelix_GetCurrentFrameNum(port) == at + 1; }), "one picture forward");
    Reelix_OneByOneBack(port);
    Check(WaitFor([&] { return Reelix_GetCurrentFrameNum(port) == at; }), "one picture back");
    LONG w = 0, h = 0;
    Reelix_GetPictureSize(port, &w, &h);
    Check(Snapshot(port, true, out + "/file-snapshot.bmp", w, h), "BMP snapshot of the file read back");
    Check(Snapshot(port, false, out + "/file-snapshot.jpg", w, h), "JPEG snapshot of the file read back");

    Reelix_Play(port, pane); // out of single steps, normal speed
    Check(Reelix_SetPlayPos(port, 0.5f), "seek to the middle");
    Check(WaitFor([&] {
              const DWORD n = Reelix_GetCurrentFrameNum(port);
              return n + 60 > frames / 2 && n < frames / 2 + 60;
          }),
          "the middle is shown");
    for (int i = 0; i < 4; ++i)
        Reelix_Fast(port);
    Check(WaitFor([&] { return g_fileEnds.load() == 1; }, 60s), "the end callback at the end of the file");
    Reelix_Stop(port);
    Reelix_CloseFile(port);
    Reelix_FreePort(port);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: player-e2e ADDRESS PORT FILE OUTDIR\n");
        return 2;
    }
    const std::string address = argv[1], file = argv[3], out = argv[4];
    gui::SetDesktopSize(1920, 1080);
    WNDCLASS wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "PlayerPane";
    RegisterClass(&wc);
    HWND top = CreateWindowEx(0, "PlayerPane", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1920, 1080,
                              nullptr, nullptr, nullptr, nullptr);
    HWND livePane = CreateWindowEx(0, "PlayerPane", "", WS_CHILD | WS_VISIBLE, 0, 0, 960, 540, top, nullptr,
                                   nullptr, nullptr);
    HWND filePane = CreateWindowEx(0, "PlayerPane", "", WS_CHILD | WS_VISIBLE, 960, 0, 960, 540, top, nullptr,
                                   nullptr, nullptr);

    devsim::SimConfig cfg;
    cfg.address = address;
    cfg.port = std::uint16_t(std::atoi(argv[2]));
    cfg.channels = 1;
    devsim::Simulator sim(cfg);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "player-e2e: the simulator does not start: %s\n", error.c_str());
        return 1;
    }
    OMBRA_Init();
    OMBRA_SetConnectTime(5000, 1);
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(address.c_str(), sim.Port(), "admin", "12345", &info);
    Check(login >= 0, "login to the simulated camera");

    Live live;
    live.pane = livePane;
    Check(Reelix_GetPort(&live.port), "a port for the live camera");
    Reelix_SetDecCallBackEx(live.port, OnDecode, &live, 0);
    OMBRA_CLIENT_INFO ci{};
    ci.channel = 1;
    const int32_t play = OMBRA_RealPlay_V30(login, &ci, nullptr, nullptr, 1);
    OMBRA_SetRealDataCallBack(play, OnLiveData, &live);
    Check(WaitFor([&] { return live.pictures.load() >= 50; }), "the camera plays live in its pane");
    LONG w = 0, h = 0;
    Check(Reelix_GetPictureSize(live.port, &w, &h) && w == 704 && h == 576, "live pictures of 704x576");
    Check(Snapshot(live.port, false, out + "/live-snapshot.jpg", w, h), "JPEG snapshot of the live camera");

    live.paused = true;
    Reelix_Pause(live.port, 1);
    std::this_thread::sleep_for(500ms);
    const int held = live.pictures.load();
    std::this_thread::sleep_for(300ms);
    Check(live.pictures.load() == held, "paused: no new pictures");
    {
        std::lock_guard<std::mutex> g(live.lock);
        live.walker->Reset(0);
        live.framesSinceResume = 0;
    }
    Reelix_Pause(live.port, 0);
    live.paused = false;
    OMBRA_MakeKeyFrame(login, 1); // the picture comes back at once
    Check(WaitFor([&] { return live.pictures.load() > held + 10; }), "resumed: pictures again");
    {
        std::lock_guard<std::mutex> g(live.lock);
        Check(live.keyAfterResume >= 0 && live.keyAfterResume < 12,
              ("a key frame right after resuming (after " + std::to_string(live.keyAfterResume) + " frames)")
                  .c_str());
    }

    PlayFile(file, filePane, out);

    gui::SaveDesktopPng((out + "/desktop.png").c_str());
    OMBRA_SetRealDataCallBack(play, nullptr, nullptr);
    OMBRA_StopRealPlay(play);
    Reelix_Stop(live.port);
    Reelix_CloseStream(live.port);
    Reelix_FreePort(live.port);
    OMBRA_Logout(login);
    OMBRA_Cleanup();
    sim.Stop();
    DestroyWindow(top);
    std::printf("player-e2e: %s\n", g_failures == 0 ? "all checks passed" : "some checks failed");
    return g_failures == 0 ? 0 : 1;
}
