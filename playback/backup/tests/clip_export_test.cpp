// Clip export over a store the stream generator filled: an A-B export of two cameras read back by
// Parsimo and decoded by ffmpeg, covering the span to within a GOP; hostile camera names; clips of an
// earlier export replaced; the percentages; and the export dialog's checks.
#include "playback/backup/clip_export.h"

#include "tests/support/store_fixture.h"
#include "media/parsimo/Parsimo.h"
#include "tests/support/app_resources.h"
#include "tests/support/pump.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr int kCameras = 2;

store_fixture::Store& Recorded() {
    static store_fixture::Store store([] {
        store_fixture::Options o;
        o.cameras = kCameras;
        o.offset = 0;
        o.midnight = false;
        return o;
    }());
    return store;
}

// Messages the worker posts, kept by a window of the test thread.
class Owner {
public:
    Owner() {
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "ClipTestOwner";
            return RegisterClass(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        hwnd = CreateWindowEx(0, "ClipTestOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr);
    }
    ~Owner() { DestroyWindow(hwnd); }
    bool PumpUntilEnd() {
        return tavo::test::WaitFor(
            [&] {
                MSG msg;
                while (PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE)) {
                    if (msg.message == WM_CLIP_PROGRESS)
                        percents.push_back(int(msg.lParam));
                    else if (msg.message == WM_CLIP_DONE)
                        done = true;
                    else if (msg.message == WM_CLIP_ENDED)
                        ended = int(msg.wParam) + 1;
                }
                return done || ended != 0;
            },
            std::chrono::seconds(120));
    }
    HWND hwnd = nullptr;
    std::vector<int> percents;
    bool done = false;
    int ended = 0; // text id + 1
};

struct Frame {
    int type;
    time_t at;
};

// The clip's packets through Parsimo; the video goes to `h264` as an elementary stream.
std::vector<Frame> ReadBack(const std::string& clip, const std::string& h264) {
    std::vector<Frame> frames;
    PARSIMO_HANDLE h = PARSIMO_CreateHandle();
    StreamFileInfo info{};
    EXPECT_EQ(PARSIMO_AnalyzeFile(h, clip.c_str(), &info), PARSIVA_OK) << clip;
    std::ofstream out(h264, std::ios::binary);
    StreamPacket p{};
    while (PARSIMO_GetPacket(h, &p) == PARSIVA_OK) {
        if (p.type != PACKET_TYPE_I_FRAME && p.type != PACKET_TYPE_P_FRAME && p.type != PACKET_TYPE_B_FRAME)
            continue;
        std::tm tm{};
        tm.tm_year = p.year - 1900;
        tm.tm_mon = p.month - 1;
        tm.tm_mday = p.day;
        tm.tm_hour = p.hour;
        tm.tm_min = p.minute;
        tm.tm_sec = p.second;
        tm.tm_isdst = -1;
        frames.push_back({p.type, mktime(&tm)});
        out.write(reinterpret_cast<const char*>(p.data), p.length);
    }
    PARSIMO_DestroyHandle(h);
    return frames;
}

std::string Shell(const std::string& command, int* rc) {
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    char buf[512];
    size_t n;
    while (p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *rc = p != nullptr ? ::pclose(p) : -1;
    return out;
}

std::vector<fs::path> Files(const fs::path& folder) {
    std::vector<fs::path> out;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

class ClipExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Recorded().ready);
        drive = Recorded().home.MapFolder('D', "capacity=2000 alloc=sparse");
        // The drive's folder outlives each case: clips an earlier case exported are not this one's.
        std::error_code ec;
        fs::remove_all(fs::path(drive) / "Clips", ec);
    }
    ClipJob Job(time_t a, time_t b, std::vector<std::string> names) {
        ClipJob job;
        for (size_t c = 0; c < names.size(); ++c)
            job.channels.push_back({LONG(c), names[c]});
        job.start = a;
        job.end = b;
        job.folder = "D:\\Clips";
        return job;
    }
    void RunExport(const ClipJob& job, Owner& owner) {
        CClipExport worker;
        ASSERT_TRUE(worker.Init(&Recorded().disk, owner.hwnd));
        worker.Request(job);
        ASSERT_TRUE(owner.PumpUntilEnd());
        worker.Uninit();
    }
    std::string drive;
};

TEST_F(ClipExport, AnABClipCoversTheSpanAndDecodes) {
    const time_t a = store_fixture::T0() + 12, b = store_fixture::T0() + 27;
    Owner owner;
    RunExport(Job(a, b, {"Door", "Yard"}), owner);
    ASSERT_TRUE(owner.done) << owner.ended;
    ASSERT_FALSE(owner.percents.empty());
    EXPECT_TRUE(std::is_sorted(owner.percents.begin(), owner.percents.end()));
    EXPECT_LE(owner.percents.back(), 100);
    const bool haveFfmpeg = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
    for (const char* camera : {"Door", "Yard"}) {
        SCOPED_TRACE(camera);
        const auto clips = Files(fs::path(drive) / "Clips" / camera);
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(clips[0].filename().string(), std::string(camera) + "_" + backupfiles::TimeText(a) + "-" +
                                                    backupfiles::TimeText(b) + ".mp4");
        const std::string h264 = clips[0].string() + ".h264";
        const auto frames = ReadBack(clips[0].string(), h264);
        ASSERT_FALSE(frames.empty());
        // Starts at the key frame before A, and reaches B: within one GOP (1 s) of the request.
        EXPECT_EQ(frames.front().type, PACKET_TYPE_I_FRAME);
        EXPECT_GE(frames.front().at, a - 1);
        EXPECT_LE(frames.front().at, a);
        EXPECT_GE(frames.back().at, b);
        EXPECT_LE(frames.back().at, b + 1);
        if (!haveFfmpeg)
            continue;
        int rc = 0;
        const std::string errors = Shell("ffmpeg -v error -f h264 -i '" + h264 + "' -f null - 2>&1", &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(errors, "");
        const std::string count =
            Shell("ffprobe -v error -f h264 -count_frames -select_streams v -show_entries "
                  "stream=nb_read_frames -of csv=p=0 '" +
                      h264 + "'",
                  &rc);
        EXPECT_EQ(std::atoi(count.c_str()), int(frames.size()));
    }
    // The player files go once into the chosen folder, not into the cameras' folders.
    EXPECT_FALSE(fs::exists(fs::path(drive) / "Clips" / "Door" / "Player.exe"));
}

TEST_F(ClipExport, HostileCameraNamesStayBelowTheFolderAndOldClipsAreReplaced) {
    const time_t a = store_fixture::T0() + 5, b = store_fixture::T0() + 8;
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {{"..", "__"}, {"../../x:y", ".._.._x_y"}, {"a\\..\\..\\b", "a_.._.._b"}, {"", "_"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fs::path(drive) / "Clips");
        Owner owner;
        RunExport(Job(a, b, {c.name}), owner);
        ASSERT_TRUE(owner.done);
        const auto top = Files(fs::path(drive) / "Clips");
        ASSERT_EQ(top.size(), 1u); // the camera's folder, nothing beside or above it
        EXPECT_EQ(top[0].filename().string(), c.folder);
        EXPECT_EQ(Files(top[0]).size(), 1u);
        EXPECT_TRUE(Files(fs::path(drive)).size() == 1u);
    }
    // A longer clip of the same name from before keeps no tail behind the new data.
    const auto clip = Files(fs::path(drive) / "Clips" / "_")[0];
    const auto size = fs::file_size(clip);
    {
        std::ofstream grow(clip, std::ios::binary | std::ios::app);
        grow << std::string(100000, 'x');
    }
    Owner owner;
    RunExport(Job(a, b, {""}), owner);
    ASSERT_TRUE(owner.done);
    EXPECT_EQ(fs::file_size(clip), size);
}

TEST_F(ClipExport, RefusesAFullDriveAndEndsWithoutData) {
    Owner owner;
    ClipJob job = Job(store_fixture::T0() + 5, store_fixture::T0() + 30, {"Door"});
    job.folder = "Q:\\Clips"; // no such drive: 0 MB free
    RunExport(job, owner);
    EXPECT_FALSE(owner.done);
    EXPECT_EQ(owner.ended, int(TextClipNoSpace) + 1);
    ULONGLONG bytes = 0;
    LONG files = 0;
    EXPECT_TRUE(CClipExport::ComputeSize(&Recorded().disk,
                                         Job(store_fixture::T0() - 100, store_fixture::T0() - 50, {"Door"}),
                                         &bytes, &files));
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(files, 0);
    CDiskClass closed;
    EXPECT_FALSE(CClipExport::ComputeSize(&closed, job, &bytes, &files));
}

// The first failed create or write ends the export with "剪辑失败！", and the cut clip is removed.
TEST_F(ClipExport, AFailedCreateOrWriteEndsTheExportAsFailed) {
    const time_t a = store_fixture::T0() + 5, b = store_fixture::T0() + 20;
    const fs::path folder = fs::path(drive) / "Clips" / "Door";
    const std::string clip = "Door_" + backupfiles::TimeText(a) + "-" + backupfiles::TimeText(b) + ".mp4";
    for (int failCreate : {0, 1}) {
        SCOPED_TRACE(failCreate ? "the clip cannot be created" : "writes beyond 16 KiB fail");
        fs::remove_all(fs::path(drive) / "Clips");
        if (failCreate)
            fs::create_directories(folder / clip / "in-the-way");
        Owner owner;
        {
            std::unique_ptr<win32::testing::FileSizeLimit> limit;
            if (!failCreate)
                limit = std::make_unique<win32::testing::FileSizeLimit>(16 << 10);
            RunExport(Job(a, b, {"Door"}), owner);
        }
        EXPECT_FALSE(owner.done);
        EXPECT_EQ(owner.ended, int(TextClipFailed) + 1);
        EXPECT_EQ(fs::is_regular_file(folder / clip), false);
    }
}

std::vector<std::string> g_boxes;
int RecordBox(HWND, LPCSTR text, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

// The dialog: the span it takes, the channels it offers, and the checks of its start button.
TEST_F(ClipExport, TheDialogOffersThePlayingChannelsAndChecksBeforeItStarts) {
    ASSERT_TRUE(tavo::test::kAppResources);
    PbHost() = PlaybackWidgetHost();
    PbHost().m_pDiskClass = &Recorded().disk;
    PbHost().m_pfnMessageBox = &RecordBox;
    for (int slot : {0, 1, 3}) {
        PbHost().m_bSlotUsed[slot] = TRUE;
        PbHost().m_PlaybackRights[slot] = slot != 1;
        PbHost().m_strCameraName[slot].Format("Camera %d", slot);
    }
    g_boxes.clear();
    CDlgPlaybackBackupSet dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    // Any span of the store's unsigned times with start before end.
    EXPECT_FALSE(dialog.SetTimeRange(store_fixture::T0(), store_fixture::T0()));
    EXPECT_FALSE(dialog.SetTimeRange(kPbNoTime - 1, store_fixture::T0()));
    EXPECT_TRUE(dialog.SetTimeRange(2000000000u, 0xFFFFFFFFu));
    EXPECT_TRUE(dialog.SetTimeRange(PbTime(store_fixture::T0() - 100), PbTime(store_fixture::T0() - 50)));
    // Windows show slots 0 to 3; slot 2 is not in use, slot 1 not one the user may play back.
    dialog.FillChannelList(0b1111);
    ASSERT_EQ(dialog.m_list.GetItemCount(), 2);
    EXPECT_EQ(dialog.m_list.GetItemData(1), 3u);
    dialog.OnStart();
    dialog.m_list.SetCheck(0);
    dialog.OnStart(); // nothing recorded in the span
    EXPECT_EQ(g_boxes, (std::vector<std::string>{std::string(PbLoadStr(TextClipNoChannel)),
                                                 std::string(PbLoadStr(TextClipNoData))}));
    EXPECT_FALSE(dialog.m_export.IsRunning());
    // A span of a few seconds, less than a megabyte, is exported.
    g_boxes.clear();
    ASSERT_EQ(dialog.SetFolder("D:\\Clips"), 0u);
    ASSERT_TRUE(dialog.SetTimeRange(PbTime(store_fixture::T0() + 5), PbTime(store_fixture::T0() + 6)));
    ULONGLONG bytes = 0;
    LONG files = 0;
    ClipJob job = Job(store_fixture::T0() + 5, store_fixture::T0() + 6, {"Camera 0"});
    ASSERT_TRUE(CClipExport::ComputeSize(&Recorded().disk, job, &bytes, &files));
    ASSERT_GT(bytes, 0u);
    ASSERT_LT(bytes, 1048576u);
    // Opened from the window of slot 0, that channel comes ticked with its size in kilobytes.
    dialog.FillChannelList(0b1101, 0);
    ASSERT_EQ(dialog.m_list.GetItemCount(), 2);
    EXPECT_TRUE(dialog.m_list.GetCheck(0));
    EXPECT_FALSE(dialog.m_list.GetCheck(1));
    CString size;
    dialog.GetDlgItemText(IDC_CLIP_SIZE, size);
    EXPECT_EQ(std::string(size), std::to_string((bytes + 1023) / 1024) + " K");
    dialog.OnStart();
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(dialog.m_export.IsRunning());
    dialog.m_export.Cancel();
    dialog.DestroyWindow(); // waits for the worker
    PbHost() = PlaybackWidgetHost();
}

TEST(ClipSizeText, KilobytesUnderAMegabyteAndMegabytesRoundedUp) {
    const struct {
        ULONGLONG bytes;
        const char* text;
    } cases[] = {{0, "0 M"},          {1, "1 K"},       {675 * 1024, "675 K"}, {675 * 1024 + 1, "676 K"},
                 {1048575, "1024 K"}, {1048576, "1 M"}, {1048577, "2 M"},      {5ull << 30, "5120 M"}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(ClipSizeText(c.bytes)), c.text) << c.bytes;
}

TEST(ClipPercent, GuardsEmptySpansAndStaysWithinRange) {
    EXPECT_EQ(ClipPercent(0, 1, 100, 100, 100), 100); // start and end at one offset
    EXPECT_EQ(ClipPercent(1, 4, 0, 1000, 500), 37);
    EXPECT_EQ(ClipPercent(0, 2, 400, 800, 600), 25);
    EXPECT_EQ(ClipPercent(3, 3, 0, 10, 10), 100);
    EXPECT_EQ(ClipPercent(0, 0, 0, 0, 0), 100);
}

TEST(BackupFolder, RefusesOpticalDrivesLongPathsAndCharacters) {
    win32::testing::TempProgramFolder home;
    home.MapFolder('G', "type=cdrom");
    home.MapFolder('D');
    const struct {
        std::string path;
        UINT text;
    } cases[] = {
        {"D:\\Record", 0},
        {"G:\\", 1653},
        {"A:\\", 1653},
        {"D:\\" + std::string(117, 'a'), 0},
        {"D:\\" + std::string(118, 'a'), 1601},
        {"D:\\it's", 1771},
        {"D:\\a#b", 1771},
        {"D:\\a\xA3\xBB"
         "b",
         1771},                      // full-width semicolon
        {"D:\\\xB1\xB8\xB7\xDD", 0}, // a Chinese name
    };
    for (const auto& c : cases)
        EXPECT_EQ(backupfiles::CheckFolder(c.path.c_str()), c.text) << c.path;
}

} // namespace
