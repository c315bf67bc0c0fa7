// The playback sources: records of "PlaybackCfg.dat" as a text-mode read sees them, the configured
// cameras after them, and the id walk of the full list.
#include "engine/app_object.h"
#include "playback/core/pb_sources.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Record(int id, int type, const std::string& path, const std::string& end = "\r\r\n") {
    return "^S\r\n" + std::to_string(id) + "\r\n" + "type~" + std::to_string(type) + end + "name~Clip" + end +
           "cid~C" + end + "dev~-1" + end + "chan~0" + end + "path~" + path + end + "extra~x" + end;
}

void ConfigureCamera(int slot, const char* name) {
    theApp.ResetConfig();
    theApp.m_Dev[slot].IsUsed = 1;
    theApp.m_Dev[slot].CameraNum = 1;
    std::strcpy(theApp.m_Dev[slot].Camera.CameraName, name);
}

TEST(PlaybackSources, RecordsIdsAndConfiguredCameras) {
    ConfigureCamera(3, "Gate");
    win32::testing::TempProgramFolder home;
    const std::string folder = home.MapFolder('P');
    FILE* f = std::fopen((folder + "/PlaybackCfg.dat").c_str(), "wb");
    const std::string text = "junk\r\n" + Record(1, 2, "C:\\clips\\a.mp4") + Record(2, 2, "b", "\r\n") +
                             Record(2, 1, "dup") + Record(5, 2, "e");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    CPlaybackDataMag mag;
    mag.RefreshFrom("P:");
    PbCameraInfo info;
    ASSERT_TRUE(mag.GetCamera(1, &info));
    EXPECT_STREQ(info.filePath, "C:\\clips\\a.mp4");
    EXPECT_EQ(info.sourceType, 2);
    EXPECT_EQ(info.device, -1);
    EXPECT_STREQ(info.cameraName, "Clip");
    ASSERT_TRUE(mag.GetCamera(2, &info));
    // Plain CR LF line ends lose each value's last character; the later record of id 2 is skipped.
    EXPECT_STREQ(info.filePath, "");
    EXPECT_STREQ(info.cameraName, "Cli");
    EXPECT_EQ(info.sourceType, 0);
    ASSERT_TRUE(mag.GetCamera(6, &info)) << "the configured cameras follow the largest id";
    EXPECT_EQ(info.device, 3);
    EXPECT_STREQ(info.cameraName, "Gate");
    EXPECT_EQ(mag.NextId(), 7);

    PbCameraInfo* all = nullptr;
    ASSERT_TRUE(mag.PbDataMag_GetAllCamera(&all));
    int count = 0;
    for (PbCameraInfo* p = all; p; p = p->next)
        ++count;
    EXPECT_EQ(count, 2) << "the walk stops at the first missing id";
    PbFreeList(all);
    theApp.ResetConfig();
}

// Short lines, lines without "~", a record cut short and over-long lines give bounded, empty or
// shortened values and never read outside a line.
TEST(PlaybackSources, MalformedLinesGiveEmptyOrBoundedValues) {
    const std::string longPath(400, 'p');
    const struct {
        const char* what;
        std::string text;
        bool added;
        size_t pathLength;
    } cases[] = {
        {"one-character field lines", "^S\n7\n1\n\n~\nx\n\n\n\n\n", true, 0},
        {"no tilde", "^S\n7\ntype 2\nname\ncid\ndev\nchan\npath C:\\a\nextra\n", true, 0},
        {"cut short", "^S\n7\ntype~2\r\nname~a\r\n", false, 0},
        {"no record start", "7\ntype~2\r\n", false, 0},
        // A 400-character line comes in pieces: the record's path is the first piece's value.
        {"long path line",
         "^S\n7\ntype~2\r\nname~a\r\ncid~b\r\ndev~1\r\nchan~0\r\npath~" + longPath + "\r\r\nx~y\r\r\n", true,
         255 - 5 - 2},
    };
    for (const auto& c : cases) {
        CPlaybackDataMag mag;
        mag.ReadConfigText(c.text);
        PbCameraInfo info;
        ASSERT_EQ(mag.GetCamera(7, &info), c.added) << c.what;
        if (c.added) {
            EXPECT_EQ(std::strlen(info.filePath), c.pathLength) << c.what;
        }
    }
}

TEST(PlaybackSources, RefreshReadsTheFileAndAddsCamerasAfterIt) {
    ConfigureCamera(2, "Door");
    CPlaybackDataMag mag;
    mag.RefreshFrom("Z:\\no such folder");
    PbCameraInfo info;
    ASSERT_TRUE(mag.GetCamera(1, &info)) << "a missing file lists the cameras from id 1";
    EXPECT_EQ(info.device, 2);
    EXPECT_EQ(info.channel, 0);
    EXPECT_EQ(info.sourceType, 1);
    EXPECT_STREQ(info.cameraName, "Door");
    theApp.ResetConfig();
}

} // namespace
