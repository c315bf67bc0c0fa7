#include "convera/Convera.h"
#include "streamgen/writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace streamgen;

namespace {

class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("convera_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string Generate(const TempDir& dir, const std::string& name, int framing, VideoCodec codec, bool audio,
                     int frames = 50) {
    GenOptions o;
    o.clip.codec = codec;
    o.clip.audio = audio;
    o.clip.frames = frames;
    o.clip.gop = 25;
    o.stream.framing = framing;
    std::vector<BYTE> data;
    Manifest m;
    std::string error;
    EXPECT_TRUE(GenerateStream(o, &data, &m, &error)) << error;
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteFileBytes(path, data));
    return path;
}

ConvertPara Para(int w, int h, int rate, int selector, int content, int video = 0, int audio = 0) {
    ConvertPara p{};
    p.width = w;
    p.height = h;
    p.frameRate = rate;
    p.videoBitRate = 400000;
    p.audioBitRate = 32000;
    p.formatSelector = selector;
    p.contentKind = content;
    p.videoCodec = video;
    p.audioCodec = audio;
    return p;
}

std::string Probe(const std::string& args) {
    std::string out;
    std::FILE* p = ::popen(("ffprobe -v error " + args + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

struct StreamFacts {
    std::string codec;
    int width = 0, height = 0, packets = 0;
};

std::vector<StreamFacts> Streams(const std::string& file) {
    std::vector<StreamFacts> out;
    std::istringstream in(
        Probe("-count_packets -show_entries stream=codec_name,width,height,nb_read_packets -of csv=p=0 '" +
              file + "'"));
    std::string line;
    while (std::getline(in, line)) {
        StreamFacts f;
        char codec[64] = {};
        if (std::sscanf(line.c_str(), "%63[^,],%d,%d,%d", codec, &f.width, &f.height, &f.packets) == 4) {
        } else if (std::sscanf(line.c_str(), "%63[^,],%d", codec, &f.packets) != 2) {
            continue;
        }
        f.codec = codec;
        out.push_back(f);
    }
    return out;
}

double Duration(const std::string& file) {
    return std::atof(Probe("-show_entries format=duration -of csv=p=0 '" + file + "'").c_str());
}

// Runs a conversion to the end: start, wait for the reading to reach 100 %, stop.
LONG Convert(const std::string& source, const std::string& destination, const ConvertPara& para,
             LONG* lastPerc) {
    CONVERA_HANDLE h = nullptr;
    EXPECT_EQ(CONVERA_Create(&h), CONVERA_OK);
    EXPECT_EQ(CONVERA_Initial(h, source.c_str(), destination.c_str()), CONVERA_OK);
    EXPECT_EQ(CONVERA_SetPara(h, &para), CONVERA_OK);
    const LONG rc = CONVERA_Start(h);
    if (rc == CONVERA_OK) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        LONG perc = 0;
        while (CONVERA_GetConvertPerc(h, &perc) == CONVERA_OK && perc < 100 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        *lastPerc = perc;
        EXPECT_EQ(CONVERA_Stop(h), CONVERA_OK);
    }
    EXPECT_EQ(CONVERA_Release(h), CONVERA_OK);
    return rc;
}

bool HaveFfprobe() {
    return std::system("command -v ffprobe >/dev/null 2>&1") == 0;
}

} // namespace

TEST(Convera, ConvertsToMp4AndAviWithTheRequestedSizeRateAndCodecs) {
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe not installed";
    TempDir dir;
    struct Case {
        const char* name;
        int framing;
        VideoCodec codec;
        ConvertPara para;
        const char* video;
        const char* audio; // null: no audio stream
        int frames;
        double seconds;
    };
    const Case cases[] = {
        // H.264 + AAC into MP4, scaled up; the program stream holds back its last frame.
        {"out.mp4", 2, VideoCodec::H264, Para(352, 288, 25, 2, 1), "h264", "aac", 49, 2.0},
        // MPEG-4 + PCM into AVI at 10 of the recording's 25 frames per second.
        {"out.avi", 1, VideoCodec::MPEG4, Para(176, 144, 10, 0, 1, 0, 2), "mpeg4", "pcm_s16le", 20, 2.0},
        // Video only: no audio stream although the source and the container have audio.
        {"video.mp4", 1, VideoCodec::H264, Para(176, 144, 30, 0, 3, 2, 0), "h264", nullptr, 50, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = Generate(dir, std::string(c.name) + ".vy", c.framing, c.codec, true);
        const std::string dst = dir.File(c.name);
        LONG perc = 0;
        ASSERT_EQ(Convert(src, dst, c.para, &perc), CONVERA_OK);
        EXPECT_EQ(perc, 100);
        const auto streams = Streams(dst);
        ASSERT_EQ(streams.size(), c.audio ? 2u : 1u);
        EXPECT_EQ(streams[0].codec, c.video);
        EXPECT_EQ(streams[0].width, c.para.width);
        EXPECT_EQ(streams[0].height, c.para.height);
        EXPECT_NEAR(streams[0].packets, c.frames, 1);
        if (c.audio) {
            EXPECT_EQ(streams[1].codec, c.audio);
        }
        EXPECT_NEAR(Duration(dst), c.seconds, 0.25);
    }
}

TEST(Convera, StopInTheMiddleLeavesAPlayableFile) {
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe not installed";
    TempDir dir;
    const std::string src = Generate(dir, "long.vy", 2, VideoCodec::H264, false, 250);
    const std::string dst = dir.File("part.mp4");
    CONVERA_HANDLE h = nullptr;
    ASSERT_EQ(CONVERA_Create(&h), CONVERA_OK);
    ASSERT_EQ(CONVERA_Initial(h, src.c_str(), dst.c_str()), CONVERA_OK);
    const ConvertPara para = Para(176, 144, 25, 2, 3);
    ASSERT_EQ(CONVERA_SetPara(h, &para), CONVERA_OK);
    ASSERT_EQ(CONVERA_Start(h), CONVERA_OK);
    LONG perc = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CONVERA_GetConvertPerc(h, &perc) == CONVERA_OK && perc < 10 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CONVERA_Stop(h), CONVERA_OK);
    EXPECT_EQ(CONVERA_Release(h), CONVERA_OK);
    const auto streams = Streams(dst);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, "h264");
    EXPECT_GE(streams[0].packets, 1);
    EXPECT_LE(streams[0].packets, 250);
}

TEST(Convera, SourceAndArgumentErrors) {
    TempDir dir;
    const std::string video = Generate(dir, "video.vy", 2, VideoCodec::MPEG4, false, 10);
    const std::string both = Generate(dir, "both.vy", 1, VideoCodec::MPEG4, true, 10);
    struct Case {
        std::string source;
        int content;
        LONG rc;
    };
    const Case cases[] = {
        {video, 1, 211}, // audio and video asked, the file has no audio
        {video, 2, 211}, // audio only asked from a video-only file
        {dir.File("missing.vy"), 3, (LONG)0x80000003},
        {both, 3, CONVERA_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + std::to_string(c.content));
        LONG perc = 0;
        EXPECT_EQ(Convert(c.source, dir.File("x.avi"), Para(176, 144, 25, 0, c.content), &perc), c.rc);
    }

    CONVERA_HANDLE h = nullptr;
    ASSERT_EQ(CONVERA_Create(&h), CONVERA_OK);
    EXPECT_EQ(CONVERA_Initial(h, video.c_str(), ""), 205);
    EXPECT_EQ(CONVERA_Initial(h, video.c_str(), nullptr), 205);
    EXPECT_EQ(CONVERA_Initial(h, video.c_str(), std::string(256, 'a').c_str()), 205);
    LONG perc = 0;
    EXPECT_EQ(CONVERA_GetConvertPerc(h, &perc), 201);
    EXPECT_EQ(CONVERA_GetConvertPerc(h, nullptr), -1);
    ConvertPara bad = Para(176, 144, 0, 0, 1);
    ASSERT_EQ(CONVERA_Initial(h, nullptr, dir.File("fed.avi").c_str()), CONVERA_OK);
    EXPECT_EQ(CONVERA_SetPara(h, &bad), 203);
    bad = Para(176, 144, 25, 0, 1, 0, 3); // FLAC is not offered
    EXPECT_EQ(CONVERA_SetPara(h, &bad), 203);
    EXPECT_EQ(CONVERA_InputData(h, nullptr, 5, 2), 201);
    EXPECT_EQ(CONVERA_Start(h), 220); // no source path: the caller feeds the data
    EXPECT_EQ(CONVERA_GetConvertPerc(h, &perc), 201);
    int key = 0;
    EXPECT_EQ(CONVERA_SetSecretKey(h, 1, &key, 2), CONVERA_OK);
    EXPECT_EQ(CONVERA_Release(h), CONVERA_OK);
    EXPECT_EQ(CONVERA_Start(nullptr), -1);
    EXPECT_EQ(CONVERA_Release(nullptr), -1);
}

// A read-only recording converts like any other: the source is opened for reading only.
TEST(Convera, ReadOnlySourceConverts) {
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe not installed";
    TempDir dir;
    const std::string src = Generate(dir, "ro.vy", 1, VideoCodec::MPEG4, false, 20);
    std::filesystem::permissions(src, std::filesystem::perms::owner_read);
    LONG perc = 0;
    ASSERT_EQ(Convert(src, dir.File("ro.avi"), Para(176, 144, 25, 0, 3), &perc), CONVERA_OK);
    EXPECT_EQ(perc, 100);
    const auto streams = Streams(dir.File("ro.avi"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NEAR(streams[0].packets, 20, 1);
}

// Without a source path the caller feeds the header and the stream.
TEST(Convera, FedStreamConverts) {
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe not installed";
    TempDir dir;
    GenOptions o;
    o.clip.codec = VideoCodec::MPEG4;
    o.clip.frames = 25;
    o.stream.framing = 2;
    std::vector<BYTE> data;
    Manifest m;
    std::string error;
    ASSERT_TRUE(GenerateStream(o, &data, &m, &error)) << error;
    CONVERA_HANDLE h = nullptr;
    ASSERT_EQ(CONVERA_Create(&h), CONVERA_OK);
    ASSERT_EQ(CONVERA_Initial(h, nullptr, dir.File("fed.avi").c_str()), CONVERA_OK);
    const ConvertPara para = Para(176, 144, 25, 0, 3);
    ASSERT_EQ(CONVERA_SetPara(h, &para), CONVERA_OK);
    ASSERT_EQ(CONVERA_Start(h), 220);
    ASSERT_EQ(CONVERA_InputData(h, data.data(), 40, CONVERA_INPUT_HEADER), CONVERA_OK);
    for (size_t at = 40; at < data.size(); at += 4000)
        ASSERT_EQ(CONVERA_InputData(h, data.data() + at, DWORD(std::min<size_t>(4000, data.size() - at)),
                                    CONVERA_INPUT_STREAM),
                  CONVERA_OK);
    EXPECT_EQ(CONVERA_Release(h), CONVERA_OK);
    const auto streams = Streams(dir.File("fed.avi"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, "mpeg4");
    EXPECT_NEAR(streams[0].packets, 25, 1);
}
