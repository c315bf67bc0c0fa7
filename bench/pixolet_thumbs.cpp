// Thumbnails of 1,000 snapshots of 704 x 576 in the picture viewer: the time from the folder's
// selection to the first screen of tiles and to all of them, beside libvips' own command-line tool
// (vipsthumbnail) making the same 100 x 90 thumbnails of the same files in the same run.
// usage: pixolet_thumbs [count]
#include "pixolet/pixolet.h"

#include "platform/gui/resource.h"
#include "platform/gui/user.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" const gui::ResourceTable* PixoletResources();

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path dir = fs::temp_directory_path() / ("pixolet_thumbs_" + std::to_string(::getpid()));
    fs::create_directories(dir / "pictures");
    fs::create_directories(dir / "vips");
    // Snapshots as the program writes them: 704 x 576 JPEGs of a moving test picture.
    const std::string make = "ffmpeg -loglevel error -f lavfi -i testsrc2=size=704x576:rate=25 -frames:v " +
                             std::to_string(count) + " -q:v 3 '" + (dir / "pictures").string() +
                             "/snap_%04d.jpg'";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "pixolet_thumbs: ffmpeg could not write the pictures\n");
        return 1;
    }
    AfxWinInit();
    gui::RegisterResources(nullptr, PixoletResources());
    CPixolet viewer;
    viewer.m_commandLine = "-" + (dir / "pictures").string();
    std::vector<std::pair<int, Clock::time_point>> growth; // item count and when it was reached
    const auto start = Clock::now();
    if (!viewer.Create(IDD_PIXOLET, nullptr))
        return 1;
    viewer.ShowWindow(SW_SHOW);
    int last = 0;
    while (!(viewer.m_list.GetItemCount() == count && !viewer.LoaderBusy())) {
        MSG msg;
        if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        const int n = viewer.m_list.GetItemCount();
        if (n != last) {
            growth.emplace_back(n, Clock::now());
            last = n;
        }
        if (Seconds(start, Clock::now()) > 600)
            return 1;
    }
    const auto all = Clock::now();
    // The first screen: the tiles that lie in the list's client area.
    CRect client;
    viewer.m_list.GetClientRect(&client);
    int screen = 0;
    for (int i = 0; i < count; ++i) {
        CRect r;
        viewer.m_list.GetItemRect(i, &r, LVIR_BOUNDS);
        CRect both;
        if (both.IntersectRect(&r, &client))
            ++screen;
    }
    Clock::time_point first = all;
    for (const auto& [n, t] : growth) {
        if (n >= screen) {
            first = t;
            break;
        }
    }
    viewer.DestroyWindow();
    const std::string peer = "cd '" + (dir / "pictures").string() + "' && vipsthumbnail -s 100x90 -o '" +
                             (dir / "vips").string() + "/%s.jpg' snap_*.jpg";
    const auto p0 = Clock::now();
    const int peerStatus = std::system(peer.c_str());
    const auto p1 = Clock::now();
    std::printf("pixolet_thumbs: %d pictures of 704x576\n", count);
    std::printf("  Pixolet: first screen (%d tiles) %.2f s, all %d tiles %.2f s (%.1f ms per picture)\n",
                screen, Seconds(start, first), count, Seconds(start, all),
                Seconds(start, all) * 1000.0 / count);
    std::printf("  vipsthumbnail -s 100x90, same files: %.2f s (%.1f ms per picture)%s\n", Seconds(p0, p1),
                Seconds(p0, p1) * 1000.0 / count, peerStatus == 0 ? "" : " [failed]");
    fs::remove_all(dir);
    return 0;
}
