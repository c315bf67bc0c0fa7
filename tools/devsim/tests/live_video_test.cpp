// Live video from the simulator, taken through the SDK as the engine takes it, checked with the
// stream walker, the stream analyser and the decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/decodra/decodra.h"
#include "tools/devsim/simulator.h"
#include "sdk/ombra/ombra_sdk.h"
#include "sdk/parsevo/parsevo.h"
#include "media/streamformat/codes.h"
#include "media/streamformat/demux.h"
#include "media/streamformat/stream_header.h"

namespace {

using namespace std::chrono_literals;
using namespace streamformat;

struct Capture {
    std::mutex m;
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> data;
    std::vector<std::vector<std::uint8_t>> calls; // every callback's bytes, header included
};

void OnData(int32_t, uint32_t type, uint8_t* buf, uint32_t size, void* user) {
    auto* c = static_cast<Capture*>(user);
    std::lock_guard lk(c->m);
    c->calls.emplace_back(buf, buf + size);
    if (type == OMBRA_DATA_HEADER)
        c->header.assign(buf, buf + size);
    else
        c->data.insert(c->data.end(), buf, buf + size);
}

std::string TestAddress() {
    unsigned pid = unsigned(getpid());
    return "127.11." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
}

} // namespace

// A few seconds of the main and the sub stream of one channel: valid H.264 in the private system
// stream, starting at a key frame, with more key frames at the I-frame interval and on request,
// running frame numbers, rising time stamps and the wall clock; the analyser splits it as the walker
// does, and the decoder shows pictures of the stream's size.
TEST(DevsimLiveVideo, StreamsAreValidH264InTheRecordedFraming) {
    devsim::SimConfig cfg;
    cfg.address = TestAddress();
    cfg.port = 0;
    cfg.channels = 2;
    devsim::Simulator sim(cfg);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_TRUE(OMBRA_Init());
    OMBRA_SetConnectTime(5000, 1);
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(cfg.address.c_str(), sim.Port(), "admin", "12345", &info);
    ASSERT_GE(login, 0) << OMBRA_GetLastError();
    // The picture block states the standard the pictures below are made in (576 lines: not 1).
    std::vector<uint8_t> picture(892);
    uint32_t got = 0;
    ASSERT_TRUE(OMBRA_GetDVRConfig(login, 200, 2, picture.data(), uint32_t(picture.size()), &got));
    EXPECT_NE(picture[36], 1) << "a 480-line standard stated for 576-line pictures";

    struct {
        bool sub;
        int width, height;
        std::size_t frames;
        int keyInterval; // of the default compression settings
    } cases[] = {{false, 704, 576, 80, 30}, {true, 352, 288, 30, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub ? "sub" : "main");
        Capture cap;
        OMBRA_CLIENT_INFO ci{};
        ci.channel = 2;
        ci.linkMode = c.sub ? OMBRA_LINK_SUB_STREAM : 0;
        // The callback comes with the request: bytes that arrive before a callback is set are
        // dropped, and the stream would be seen from some later byte.
        const int32_t play = OMBRA_RealPlay_V30(login, &ci, OnData, &cap, 1);
        ASSERT_GE(play, 0) << OMBRA_GetLastError();
        auto walked = [&] {
            std::lock_guard lk(cap.m);
            if (cap.header.size() != kStreamHeaderSize)
                return std::vector<StreamFrame>{};
            return WalkAll(SYSTEM_PRIVATE, cap.header.data(), cap.data.data(), cap.data.size(), false);
        };
        bool askedKey = false;
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (walked().size() < c.frames && std::chrono::steady_clock::now() < limit) {
            if (!askedKey && walked().size() > 40) {
                askedKey = true;
                EXPECT_TRUE(c.sub ? OMBRA_MakeKeyFrameSub(login, 2) : OMBRA_MakeKeyFrame(login, 2));
            }
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(OMBRA_SetRealDataCallBack(play, nullptr, nullptr));
        EXPECT_TRUE(OMBRA_StopRealPlay(play));

        std::lock_guard lk(cap.m);
        StreamHeaderInfo hi;
        ASSERT_TRUE(ParseStreamHeader(cap.header.data(), cap.header.size(), &hi));
        EXPECT_EQ(hi.systemFormat, SYSTEM_PRIVATE);
        EXPECT_EQ(hi.videoFormat, DWORD(VIDEO_H264));
        ASSERT_FALSE(cap.calls.empty());
        EXPECT_EQ(cap.calls.front(), cap.header) << "the header comes first";

        DemuxOptions all;
        all.waitForKeyGroup = false; // the stream itself must start at a key frame
        const auto frames =
            WalkAll(SYSTEM_PRIVATE, cap.header.data(), cap.data.data(), cap.data.size(), false, all);
        ASSERT_GE(frames.size(), c.frames);
        EXPECT_EQ(frames.front().offset, 0u) << "no bytes before the first group";
        EXPECT_TRUE(frames.front().keyFrame);
        std::size_t keys = 0;
        std::size_t lastKey = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& f = frames[i];
            ASSERT_TRUE(f.kind == PACKET_I_FRAME || f.kind == PACKET_P_FRAME);
            EXPECT_EQ(f.keyFrame, f.kind == PACKET_I_FRAME);
            EXPECT_EQ(f.width, c.width);
            EXPECT_EQ(f.height, c.height);
            EXPECT_GE(f.wallClock.year, 2024);
            if (f.keyFrame) {
                EXPECT_LE(i - lastKey, std::size_t(c.keyInterval));
                lastKey = i;
                ++keys;
            }
            std::vector<BYTE> es;
            ElementaryPayload(SYSTEM_PRIVATE, f, &es);
            ASSERT_GE(es.size(), 5u);
            EXPECT_EQ(std::memcmp(es.data(), "\0\0\0\1", 4), 0) << "Annex B start code";
            if (f.keyFrame) {
                EXPECT_EQ(es[4] & 0x1F, 7) << "a key frame opens with its sequence parameters";
            }
            if (i > 0) {
                // A live source leaves pictures out when it falls behind: a picture's number counts
                // the frame periods since the start, so numbers and time stamps (in 1/64 s) advance
                // together.
                const auto& prev = frames[i - 1];
                EXPECT_GT(f.frameNumber, prev.frameNumber);
                EXPECT_GT(f.timestampMs, prev.timestampMs);
                EXPECT_NEAR(double(f.timestampMs - prev.timestampMs),
                            (f.frameNumber - prev.frameNumber) * 1000.0 / cfg.frameRate, 1000.0 / 64);
                EXPECT_EQ(f.offset, prev.offset + prev.size);
            }
        }
        // At start, at the I-frame interval and on request.
        EXPECT_GE(keys, c.frames / std::size_t(c.keyInterval));

        // The engine's analyser path: the header, then every callback's bytes as they came.
        VYKANA_HANDLE a = VYKANA_CreateStreamEx(0x180000, cap.header.data());
        ASSERT_NE(a, nullptr);
        std::size_t packets = 0;
        for (const auto& call : cap.calls) {
            ASSERT_TRUE(VYKANA_InputData(a, call.data(), DWORD(call.size())));
            VYKANA_PACKET_INFO pkt;
            while (VYKANA_GetOnePacketEx(a, &pkt) == 0) {
                ASSERT_LT(packets, frames.size());
                EXPECT_EQ(pkt.nPacketType, frames[packets].kind);
                EXPECT_EQ(pkt.dwPacketSize, frames[packets].size);
                ++packets;
            }
        }
        VYKANA_Destroy(a);
        EXPECT_EQ(packets, frames.size());

        VY_STD_HANDLE d = nullptr;
        ASSERT_EQ(VY_STD_CreateHandle(cap.header.data(), 40, 1 << 21, &d), 1);
        ASSERT_EQ(VY_STD_InputData(d, cap.data.data(), DWORD(cap.data.size())), 1);
        DecodedFrameInfo pic;
        int pictures = 0;
        while (VY_STD_GetOneFrame(d, &pic) == 1) {
            ASSERT_EQ(pic.kind, VY_STD_FRAME_VIDEO);
            EXPECT_EQ(pic.width, c.width);
            EXPECT_EQ(pic.height, c.height);
            ++pictures;
        }
        VY_STD_DestroyHandle(d);
        EXPECT_GE(pictures, int(c.frames) - 5);
    }
    EXPECT_TRUE(OMBRA_Logout(login));
    OMBRA_Cleanup();
    sim.Stop();
}
