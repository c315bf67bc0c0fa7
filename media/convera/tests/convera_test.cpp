#include "media/convera/Convera.h"
#include "media/streamgen/writer.h"
#include "platform/win32/test_drives.h"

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

std::vector<BYTE> Stream(int framing, VideoCodec codec, bool audio, int frames = 50, int bFrames = 0) {
    GenOptions o;
    o.clip.codec = codec;
    o.clip.bFrames = bFrames;
    o.clip.audio = audio;
    o.clip.frames = frames;
    o.clip.gop = 25;
    o.stream.framing = framing;
    std::vector<BYTE> data;
    Manifest m;
    std::string error;
    EXPECT_TRUE(GenerateStream(o, &data, &m, &error)) << error;
    return data;
}

std::string Generate(const TempDir& dir, const std::string& name, int framing, VideoCodec codec, bool audio,
                     int frames = 50, int bFrames = 0) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteFileBytes(path, Stream(framing, codec, audio, frames, bFrames)));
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
    std::string type, codec;
    int width = 0, height = 0, sampleRate = 0, packets = 0;
    double seconds = 0;
};

// The key=value fields of one ffprobe line ("codec_name=h264|width=176|...").
std::string Field(const std::string& line, const std::string& key) {
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find('|', at);
        if (end == std::string::npos)
            end = line.size();
        const std::string item = line.substr(at, end - at);
        if (item.compare(0, key.size() + 1, key + "=") == 0)
            return item.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

// Video first, then audio, whatever order the container keeps them in.
std::vector<StreamFacts> Streams(const std::string& file) {
    std::vector<StreamFacts> out;
    std::istringstream in(
        Probe("-count_packets -show_entries "
              "stream=codec_type,codec_name,width,height,sample_rate,nb_read_packets,duration "
              "-of compact=p=0 '" +
              file + "'"));
    std::string line;
    while (std::getline(in, line)) {
        StreamFacts f;
        f.type = Field(line, "codec_type");
        f.codec = Field(line, "codec_name");
        f.width = std::atoi(Field(line, "width").c_str());
        f.height = std::atoi(Field(line, "height").c_str());
        f.sampleRate = std::atoi(Field(line, "sample_rate").c_str());
        f.packets = std::atoi(Field(line, "nb_read_packets").c_str());
        f.seconds = std::atof(Field(line, "duration").c_str());
        if (Field(line, "duration") == "N/A") {
            // AVI keeps no duration for PCM: the end of the last packet.
            std::istringstream packets(Probe("-select_streams " + f.type.substr(0, 1) +
                                             " -show_entries packet=pts_time,duration_time -of csv=p=0 '" +
                                             file + "'"));
            std::string p;
            while (std::getline(packets, p)) {
                double pts = 0, duration = 0;
                if (std::sscanf(p.c_str(), "%lf,%lf", &pts, &duration) == 2)
                    f.seconds = pts + duration;
            }
        }
        if (!f.type.empty())
            out.insert(f.type == "video" ? out.begin() : out.end(), f);
    }
    return out;
}

double Duration(const std::string& file) {
    return std::atof(Probe("-show_entries format=duration -of csv=p=0 '" + file + "'").c_str());
}

// What a conversion answered: the start, the percentage when it stopped asking, and the stop.
struct Outcome {
    LONG start = 0, progress = 0, stop = 0, perc = 0;
};

// Runs a conversion to the end: start, wait for the reading to reach 100 % (or fail), stop.
Outcome Convert(const std::string& source, const std::string& destination, const ConvertPara& para) {
    Outcome out;
    CONVERA_HANDLE h = nullptr;
    EXPECT_EQ(CONVERA_Create(&h), CONVERA_OK);
    EXPECT_EQ(CONVERA_Initial(h, source.c_str(), destination.c_str()), CONVERA_OK);
    EXPECT_EQ(CONVERA_SetPara(h, &para), CONVERA_OK);
    out.start = CONVERA_Start(h);
    if (out.start == CONVERA_OK) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((out.progress = CONVERA_GetConvertPerc(h, &out.perc)) == CONVERA_OK && out.perc < 100 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        out.stop = CONVERA_Stop(h);
    }
    EXPECT_EQ(CONVERA_Release(h), CONVERA_OK);
    return out;
}

// Feeds a whole stream as the caller of a conversion without source file does (video only), in
// pieces; returns what the stop answers.
LONG Feed(const std::vector<BYTE>& data, const std::string& destination) {
    CONVERA_HANDLE h = nullptr;
    EXPECT_EQ(CONVERA_Create(&h), CONVERA_OK);
    EXPECT_EQ(CONVERA_Initial(h, nullptr, destination.c_str()), CONVERA_OK);
    const ConvertPara para = Para(176, 144, 25, 0, 3);
    EXPECT_EQ(CONVERA_SetPara(h, &para), CONVERA_OK);
    EXPECT_EQ(CONVERA_Start(h), 220);
    EXPECT_EQ(CONVERA_InputData(h, data.data(), 40, CONVERA_INPUT_HEADER), CONVERA_OK);
    for (size_t at = 40; at < data.size(); at += 4000)
        EXPECT_EQ(CONVERA_InputData(h, data.data() + at, DWORD(std::min<size_t>(4000, data.size() - at)),
                                    CONVERA_INPUT_STREAM),
                  CONVERA_OK);
    const LONG rc = CONVERA_Stop(h);
    EXPECT_EQ(CONVERA_Release(h), CONVERA_OK);
    return rc;
}

// A conversion that ran through: every call answered 100 and the reading reached 100 %.
void ExpectConverted(const Outcome& o) {
    EXPECT_EQ(o.start, CONVERA_OK);
    EXPECT_EQ(o.progress, CONVERA_OK);
    EXPECT_EQ(o.perc, 100);
    EXPECT_EQ(o.stop, CONVERA_OK);
}

bool HaveFfprobe() {
    return std::system("command -v ffprobe >/dev/null 2>&1") == 0;
}

} // namespace

// Every recorded frame reaches the output: the held last frame of a program stream, the frames a
// B-frame decoder holds back, and the last frame of an MP4 (which shows only with a duration).
TEST(Convera, ConvertsEveryFrameWithTheRequestedSizeRateAndCodecs) {
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe not installed";
    TempDir dir;
    struct Case {
        const char* name;
        int framing;
        VideoCodec codec;
        int bFrames;
        ConvertPara para;
        const char* video;
        const char* audio; // null: no audio stream
        int sampleRate;
        int frames;
        double audioSlack; // the codec's fixed frame size may pad the end of the audio
    };
    const double mp2Frame = 1152.0 / 16000;
    const Case cases[] = {
        // H.264 + AAC into MP4, scaled up; the program stream holds back its last frame.
        {"out.mp4", 2, VideoCodec::H264, 0, Para(352, 288, 25, 2, 1), "h264", "aac", 8000, 50, 0},
        // MPEG-4 + PCM into AVI at 10 of the recording's 25 frames per second.
        {"out.avi", 1, VideoCodec::MPEG4, 0, Para(176, 144, 10, 0, 1, 0, 2), "mpeg4", "pcm_s16le", 8000, 20,
         0},
        // Video only: no audio stream although the source and the container have audio.
        {"video.mp4", 1, VideoCodec::H264, 0, Para(176, 144, 30, 0, 3, 2, 0), "h264", nullptr, 0, 50, 0},
        // B frames in both framings: the decoder is drained at the end of the source.
        {"b2.mp4", 2, VideoCodec::H264, 2, Para(176, 144, 25, 2, 1), "h264", "aac", 8000, 50, 0},
        {"b2.avi", 1, VideoCodec::MPEG4, 2, Para(176, 144, 25, 0, 3, 0, 0), "mpeg4", nullptr, 0, 50, 0},
        // MPEG-1 Layer II takes no 8 kHz: the recording's audio is resampled to 16 kHz.
        {"mp2.avi", 1, VideoCodec::MPEG4, 0, Para(176, 144, 25, 0, 1, 0, 1), "mpeg4", "mp2", 16000, 50,
         mp2Frame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src =
            Generate(dir, std::string(c.name) + ".vy", c.framing, c.codec, true, 50, c.bFrames);
        const std::string dst = dir.File(c.name);
        ExpectConverted(Convert(src, dst, c.para));
        const auto streams = Streams(dst);
        ASSERT_EQ(streams.size(), c.audio ? 2u : 1u);
        EXPECT_EQ(streams[0].codec, c.video);
        EXPECT_EQ(streams[0].width, c.para.width);
        EXPECT_EQ(streams[0].height, c.para.height);
        EXPECT_EQ(streams[0].packets, c.frames);
        EXPECT_DOUBLE_EQ(streams[0].seconds, 2.0);
        if (c.audio) {
            EXPECT_EQ(streams[1].codec, c.audio);
            EXPECT_EQ(streams[1].sampleRate, c.sampleRate);
            EXPECT_GE(streams[1].seconds, 2.0);
            EXPECT_LE(streams[1].seconds, 2.0 + c.audioSlack);
        }
        if (c.audioSlack == 0) {
            EXPECT_DOUBLE_EQ(Duration(dst), 2.0);
        }
    }
}

// A conversion that fails after its start says so: the percentage and the stop answer with the
// failure code instead of 100, and no output is left that looks complete.
TEST(Convera, FailuresAfterTheStartAreReported) {
    TempDir dir;
    // A header naming MPEG-4 over H.264 data: the analyser does not decode, so the start succeeds.
    std::vector<BYTE> mismatched = Stream(2, VideoCodec::H264, false, 25);
    mismatched[10] = 3; // videoFormat
    const std::string mismatch = dir.File("mismatch.vy");
    ASSERT_TRUE(WriteFileBytes(mismatch, mismatched));
    const std::string good = Generate(dir, "good.vy", 1, VideoCodec::MPEG4, false, 25);
    struct Case {
        const char* name;
        std::string source, destination;
        LONG code;
    };
    const Case cases[] = {
        {"codec disagrees with the payload", mismatch, dir.File("mismatch.avi"), 209},
        {"output folder missing", good, dir.File("missing/out.avi"), 122},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Convert(c.source, c.destination, Para(176, 144, 25, 0, 3));
        EXPECT_EQ(o.start, CONVERA_OK);
        EXPECT_EQ(o.progress, c.code);
        EXPECT_EQ(o.stop, c.code);
        EXPECT_FALSE(std::filesystem::exists(c.destination));
    }

    // Fed by the caller: the stop reports what the end of the stream found.
    EXPECT_EQ(Feed(mismatched, dir.File("fed.avi")), 209);
    EXPECT_FALSE(std::filesystem::exists(dir.File("fed.avi")));
}

// Source and destination are program paths: drive letters reach the folders the drive table maps.
TEST(Convera, ConvertsBetweenDriveLetterPaths) {
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe not installed";
    win32::testing::TempProgramFolder home;
    const std::string drive = home.MapFolder('E');
    std::filesystem::create_directories(drive + "/backup");
    ASSERT_TRUE(WriteFileBytes(drive + "/backup/x.vy", Stream(2, VideoCodec::H264, true)));
    ExpectConverted(Convert("E:\\backup\\x.vy", "E:\\backup\\x.mp4", Para(176, 144, 25, 2, 1)));
    const auto streams = Streams(drive + "/backup/x.mp4");
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].packets, 50);
    EXPECT_DOUBLE_EQ(Duration(drive + "/backup/x.mp4"), 2.0);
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
        EXPECT_EQ(Convert(c.source, dir.File("x.avi"), Para(176, 144, 25, 0, c.content)).start, c.rc);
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
    ExpectConverted(Convert(src, dir.File("ro.avi"), Para(176, 144, 25, 0, 3)));
    const auto streams = Streams(dir.File("ro.avi"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].packets, 20);
}

// Without a source path the caller feeds the header and the stream.
TEST(Convera, FedStreamConverts) {
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe not installed";
    TempDir dir;
    EXPECT_EQ(Feed(Stream(2, VideoCodec::MPEG4, false, 25), dir.File("fed.avi")), CONVERA_OK);
    const auto streams = Streams(dir.File("fed.avi"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, "mpeg4");
    EXPECT_EQ(streams[0].packets, 25);
}
