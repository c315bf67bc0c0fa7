// What every implementation of the player must do, call by call: the player itself and the
// call-recording stand-in both pass this suite. Pictures are not needed for any of it.
#include "tests/support/recorded_clip.h"
#include "platform/gui/picture.h"
#include "sdk/reelctl/reelctl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace {

// Each test takes its ports through Port() or StreamPort(), which note them in ports_, so that
// TearDown gives them back even when an ASSERT ends the test early.
class PlayerContract : public ::testing::Test {
protected:
    // Results are ignored on purpose: a test may have freed a listed port itself. Streams a test
    // leaves open are not closed first, only their ports are freed.
    void TearDown() override {
        for (LONG p : ports_)
            Reelix_FreePort(p);
    }
    // EXPECT is used because gtest's ASSERT macros need a function returning void. On failure the
    // caller gets the -1 set here.
    LONG Port() {
        LONG port = -1;
        EXPECT_TRUE(Reelix_GetPort(&port));
        ports_.push_back(port);
        return port;
    }
    // The header comes from SmallClip, which is encoded once, on first use, and then shared by the
    // whole test program. The port is open but not playing.
    LONG StreamPort(DWORD buffer = 1024000) {
        const LONG port = Port();
        EXPECT_TRUE(Reelix_OpenStream(port, SmallClip().header.data(), 40, buffer));
        return port;
    }
    std::vector<LONG> ports_;
};

} // namespace

// Eight ports are held at once, so the set catches a number given out twice. The check for the
// lowest free number relies on the other seven still being held when one is freed.
TEST_F(PlayerContract, PortsAreNumberedFromZeroAndGivenBack) {
    std::set<LONG> seen;
    for (int i = 0; i < 8; ++i) {
        const LONG p = Port();
        EXPECT_GE(p, 0);
        EXPECT_LT(p, REELIX_MAX_PORT);
        EXPECT_TRUE(seen.insert(p).second) << "a port held twice";
    }
    const LONG freed = ports_[3];
    EXPECT_TRUE(Reelix_FreePort(freed));
    EXPECT_FALSE(Reelix_FreePort(freed));
    // The error can still be read for a port that is no longer held, and it is a parameter error,
    // not an order error.
    EXPECT_FALSE(Reelix_Play(freed, nullptr)) << "a port not held refuses every call";
    EXPECT_EQ(Reelix_GetLastError(freed), DWORD(REELIX_PARA_OVER));
    // This port is not added to ports_: it should equal freed, which is still listed there, so
    // TearDown gives it back.
    LONG again = -1;
    ASSERT_TRUE(Reelix_GetPort(&again));
    EXPECT_EQ(again, freed) << "the lowest free number comes back";
    EXPECT_FALSE(Reelix_GetPort(nullptr));
    // The two values lie just outside the valid range of 0 to REELIX_MAX_PORT - 1. The header and
    // sizes are good, so only the port can be the cause.
    for (LONG bad : {LONG(-1), LONG(REELIX_MAX_PORT)})
        EXPECT_FALSE(Reelix_OpenStream(bad, SmallClip().header.data(), 40, 819200));
}

// The header is the 40-byte stream header and nothing longer; the copy is bounded.
TEST_F(PlayerContract, OpenStreamTakesExactlyTheStreamHeader) {
    const LONG port = Port();
    std::vector<BYTE> big(SmallClip().header);
    // Padding to 64 bytes lets the rows below claim up to 64 without pointing past the data. The
    // first 40 bytes stay a valid header, so each of those rows is wrong in its size or its buffer
    // alone.
    big.resize(64, 0);
    struct {
        const BYTE* header;
        DWORD size, buffer, error;
    } refused[] = {
        {nullptr, 40, 819200, REELIX_PARA_OVER},
        {big.data(), 64, 819200, REELIX_PARA_OVER},
        {big.data(), 41, 819200, REELIX_PARA_OVER},
        {big.data(), 39, 819200, REELIX_PARA_OVER},
        {big.data(), 40, REELIX_MAX_SOURCE_BUFFER + 1, REELIX_PARA_OVER},
    };
    // All rows use the same port, and it still opens further down, so a refused open must leave no
    // trace on it.
    for (const auto& c : refused) {
        EXPECT_FALSE(Reelix_OpenStream(port, c.header, c.size, c.buffer)) << c.size;
        EXPECT_EQ(Reelix_GetLastError(port), c.error) << c.size;
    }
    // The length is right here and only the content is unknown, which is why the error is
    // REELIX_NOT_SUPPORT and not REELIX_PARA_OVER.
    BYTE unknown[40]{'X', 'X', 'X', 'X'};
    EXPECT_FALSE(Reelix_OpenStream(port, unknown, 40, 819200));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_NOT_SUPPORT));

    EXPECT_TRUE(Reelix_SetStreamOpenMode(port, REELIX_STREAME_FILE));
    EXPECT_TRUE(Reelix_OpenStream(port, big.data(), 40, 819200));
    // The same arguments were accepted one call earlier; what is refused now is the order of
    // calls, hence the different error.
    EXPECT_FALSE(Reelix_OpenStream(port, big.data(), 40, 819200));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_ORDER_ERROR));
    EXPECT_FALSE(Reelix_SetStreamOpenMode(port, REELIX_STREAME_REALTIME)) << "only before opening";
    EXPECT_FALSE(Reelix_OpenFile(port, SmallClip().path.c_str())) << "one source at a time";
    EXPECT_TRUE(Reelix_CloseStream(port));
    EXPECT_FALSE(Reelix_CloseStream(port));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_ORDER_ERROR));
}

// A full source buffer refuses data with error 11 until it has room again.
TEST_F(PlayerContract, FullSourceBufferRefusesInputWithError11) {
    // The numbers below need a minimum buffer that takes 4000 bytes but not 5000. The port is
    // never set playing, so the counts can be compared exactly.
    const LONG port = StreamPort(REELIX_MIN_SOURCE_BUFFER);
    std::vector<BYTE> chunk(1000, 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Reelix_InputData(port, chunk.data(), DWORD(chunk.size()))) << i;
    // The value is the number of bytes waiting, not the free space: 4000 after four blocks of
    // 1000, and 0 after a reset.
    EXPECT_EQ(Reelix_GetSourceBufferRemain(port), 4000u);
    EXPECT_FALSE(Reelix_InputData(port, chunk.data(), DWORD(chunk.size())));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_BUF_OVER));
    EXPECT_EQ(Reelix_GetSourceBufferRemain(port), 4000u) << "a refused input adds nothing";
    EXPECT_TRUE(Reelix_ResetSourceBuffer(port));
    EXPECT_EQ(Reelix_GetSourceBufferRemain(port), 0u);
    EXPECT_TRUE(Reelix_InputData(port, chunk.data(), DWORD(chunk.size())));
    // The general reset, given the source buffer's kind, must empty it just as
    // Reelix_ResetSourceBuffer did above.
    EXPECT_TRUE(Reelix_ResetBuffer(port, REELIX_BUF_VIDEO_SRC));
    EXPECT_EQ(Reelix_GetSourceBufferRemain(port), 0u);
    EXPECT_FALSE(Reelix_InputData(port, nullptr, 10));
    for (DWORD kind : {0u, 5u}) {
        EXPECT_FALSE(Reelix_ResetBuffer(port, kind));
        EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_PARA_OVER));
    }
    // A port that is held but has no stream open gives an order error, unlike a port that is not
    // held at all.
    const LONG closed = Port();
    EXPECT_FALSE(Reelix_InputData(closed, chunk.data(), 10));
    EXPECT_EQ(Reelix_GetLastError(closed), DWORD(REELIX_ORDER_ERROR));
}

// Play, pause, speeds and steps follow the port's state; Play again returns to normal speed.
TEST_F(PlayerContract, PlayingCallsFollowThePortState) {
    const LONG port = Port();
    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // its own type and the braced list could not be deduced.
    for (auto call :
         {+[](LONG p) { return Reelix_Play(p, nullptr); }, +[](LONG p) { return Reelix_Pause(p, 1); },
          +[](LONG p) { return Reelix_Fast(p); }, +[](LONG p) { return Reelix_Slow(p); },
          +[](LONG p) { return Reelix_OneByOne(p); }, +[](LONG p) { return Reelix_Stop(p); },
          +[](LONG p) { return Reelix_RefreshPlay(p); }}) {
        EXPECT_FALSE(call(port));
        EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_ORDER_ERROR));
    }
    ASSERT_TRUE(Reelix_OpenStream(port, SmallClip().header.data(), 40, 819200));
    EXPECT_FALSE(Reelix_Pause(port, 1)) << "not playing yet";
    ASSERT_TRUE(Reelix_Play(port, nullptr)) << "a null window decodes without showing";
    EXPECT_TRUE(Reelix_Pause(port, 1));
    EXPECT_TRUE(Reelix_Pause(port, 0));
    // Four steps lead from normal speed to x16, a doubling each time: 2, 4, 8, 16. The fifth is
    // refused as out of range, not as out of order.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Reelix_Fast(port)) << i;
    EXPECT_FALSE(Reelix_Fast(port)) << "x16 is the fastest";
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_PARA_OVER));
    // Play on a port that already plays succeeds and sets the speed back. If it did not, the first
    // Fast of the next loop would fail.
    EXPECT_TRUE(Reelix_Play(port, nullptr));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Reelix_Fast(port)) << "normal speed again: " << i;
    // Needed before slowing down: from x16, four Slow calls would only get back to x1, and the
    // fifth would be accepted.
    EXPECT_TRUE(Reelix_Play(port, nullptr));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Reelix_Slow(port)) << i;
    EXPECT_FALSE(Reelix_Slow(port)) << "x1/16 is the slowest";
    EXPECT_TRUE(Reelix_OneByOne(port));
    EXPECT_FALSE(Reelix_OneByOneBack(port)) << "stepping back is for files";
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_ORDER_ERROR));
    // The setting takes 2 and refuses 3, which fixes the upper end of its range.
    EXPECT_TRUE(Reelix_ThrowBFrameNum(port, 2));
    EXPECT_FALSE(Reelix_ThrowBFrameNum(port, 3));
    EXPECT_TRUE(Reelix_Stop(port));
    EXPECT_FALSE(Reelix_Stop(port));
    EXPECT_TRUE(Reelix_Play(port, nullptr)) << "a stopped stream plays again";
    // The stream is closed while it plays, without a Stop; the Pause that follows shows that
    // closing ended the playing too.
    EXPECT_TRUE(Reelix_CloseStream(port));
    EXPECT_FALSE(Reelix_Pause(port, 1)) << "closing stops";
}

namespace {
// Atomics keep the count and the pointer sound whichever thread runs the callback. They are shared
// by the program, so a test sets the count to zero before using it.
std::atomic<int> g_refCalls{0};
std::atomic<void*> g_refUser{nullptr};
void CALLBACK OnRef(LONG, void* user) {
    ++g_refCalls;
    g_refUser = user;
}
} // namespace

// File mode: what cannot be opened says why; an opened file knows its pictures and length and
// tells that its index is there.
TEST_F(PlayerContract, OpenFileIndexesTheFile) {
    // The same port goes through three refused opens, each with its own error, and must then still
    // open the good file.
    const LONG port = Port();
    EXPECT_FALSE(Reelix_OpenFile(port, "/nonexistent/file.mp4"));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_OPEN_FILE_ERROR));
    EXPECT_FALSE(Reelix_OpenFile(port, nullptr));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_PARA_OVER));
    // The process id in the name keeps test programs running side by side from touching each
    // other's file.
    const std::string junk = "/tmp/reelctl-junk-" + std::to_string(getpid());
    {
        FILE* f = std::fopen(junk.c_str(), "wb");
        // The text is longer than the 40-byte header, so the file is refused for its content and
        // not for being too short.
        std::fputs("this is not a recorded stream, only some text of more than forty bytes", f);
        std::fclose(f);
    }
    EXPECT_FALSE(Reelix_OpenFile(port, junk.c_str()));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_NOT_SUPPORT));
    std::remove(junk.c_str());

    g_refCalls = 0;
    int marker = 0;
    // Set before the open, because the one call is expected to have happened by the time
    // Reelix_OpenFile returns.
    ASSERT_TRUE(Reelix_SetFileRefCallBack(port, OnRef, &marker));
    ASSERT_TRUE(Reelix_OpenFile(port, SmallClip().path.c_str()));
    EXPECT_EQ(g_refCalls.load(), 1);
    EXPECT_EQ(g_refUser.load(), &marker);
    // SmallClip is one pass of 50 pictures. With a length of 2 that makes 25 pictures a second.
    EXPECT_EQ(Reelix_GetFileTotalFrames(port), 50u);
    EXPECT_EQ(Reelix_GetFileTime(port), 2u);
    // A position is a fraction of the file, so 1.5 lies past the end while 0.0 is the start.
    EXPECT_FALSE(Reelix_SetPlayPos(port, 1.5f));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_PARA_OVER));
    EXPECT_TRUE(Reelix_SetPlayPos(port, 0.0f));
    // Frame numbers count from zero: the last of 50 pictures is 49, and 50 is the first number
    // refused.
    EXPECT_FALSE(Reelix_SetCurrentFrameNum(port, 50));
    EXPECT_TRUE(Reelix_CloseFile(port));
    EXPECT_FALSE(Reelix_CloseFile(port));
    // The query has no way to fail, so a closed file reports zero frames.
    EXPECT_EQ(Reelix_GetFileTotalFrames(port), 0u);

    const LONG stream = StreamPort();
    // 0.5 would be a good position in a file; the order error shows that the kind of source is
    // what counts.
    EXPECT_FALSE(Reelix_SetPlayPos(stream, 0.5f)) << "positions are for files";
    EXPECT_EQ(Reelix_GetLastError(stream), DWORD(REELIX_ORDER_ERROR));
}

// A header announcing RTP packets opens a stream port; datagrams and "$" frames are both taken.
TEST_F(PlayerContract, RtpStreamsOpen) {
    const LONG port = Port();
    const auto rtp = streamformat::MakeCurrentHeader(REELIX_SYSTEM_RTP, 0x100, 0, 0, 0, 0, 0);
    // Differs from the RTP header in its first argument only, so the refusal comes down to that
    // system format.
    const auto other = streamformat::MakeCurrentHeader(5, 0x100, 0, 0, 0, 0, 0);
    EXPECT_FALSE(Reelix_OpenStream(port, reinterpret_cast<const BYTE*>(&other), 40, 65536));
    ASSERT_TRUE(Reelix_OpenStream(port, reinterpret_cast<const BYTE*>(&rtp), 40, 65536));
    // 0x80 is RTP version 2 and 0xE0 sets the marker bit with payload type 96. The other bytes are
    // zero: the rest of the 12-byte header and 4 bytes of payload.
    const BYTE datagram[16] = {0x80, 0xE0};
    // The same packet behind a frame head: channel 0 and length 16, so 4 + 16 = 20 bytes.
    // FrameRtpBlock would make exactly these bytes out of the datagram.
    const BYTE frame[20] = {'$', 0, 0, 16, 0x80, 0xE0};
    EXPECT_TRUE(Reelix_InputData(port, datagram, sizeof datagram));
    EXPECT_TRUE(Reelix_InputData(port, frame, sizeof frame));
    EXPECT_TRUE(Reelix_CloseStream(port));
}

// Before a picture there is nothing to give; a caller's buffer or pointers that are missing are
// refused.
TEST_F(PlayerContract, PictureQueriesWithoutAPicture) {
    const LONG port = StreamPort();
    LONG w = 0, h = 0;
    EXPECT_FALSE(Reelix_GetPictureSize(port, &w, &h));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_NO_PICTURE));
    // There is still no picture, yet the error is now about the parameter: missing pointers are
    // checked before the picture is.
    EXPECT_FALSE(Reelix_GetPictureSize(port, nullptr, &h));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_PARA_OVER));
    // A megabyte is far more than needed, so the refusal cannot be blamed on a small buffer.
    std::vector<BYTE> buffer(1 << 20);
    DWORD written = 7;
    EXPECT_FALSE(Reelix_GetBMP(port, buffer.data(), DWORD(buffer.size()), &written));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_NO_PICTURE));
    EXPECT_FALSE(Reelix_GetJPEG(port, buffer.data(), DWORD(buffer.size()), nullptr));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_PARA_OVER));
    EXPECT_EQ(Reelix_GetSpecialData(port), 0u);
}

TEST_F(PlayerContract, SettingsCheckTheirRanges) {
    const LONG port = Port();
    LONG v[4] = {};
    ASSERT_TRUE(Reelix_GetColor(port, 0, &v[0], &v[1], &v[2], &v[3]));
    // All four values start at 64. Setting four different ones afterwards shows up any that get
    // swapped.
    EXPECT_EQ(std::vector<LONG>(v, v + 4), std::vector<LONG>(4, 64)) << "64 is the reset setting";
    EXPECT_TRUE(Reelix_SetColor(port, 0, 10, 20, 30, 128));
    ASSERT_TRUE(Reelix_GetColor(port, 0, &v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(std::vector<LONG>(v, v + 4), (std::vector<LONG>{10, 20, 30, 128}));
    // 128 was accepted above, so 129 is the first value past the top. The next call has good
    // values and fails for its region number, 1.
    EXPECT_FALSE(Reelix_SetColor(port, 0, 129, 64, 64, 64));
    EXPECT_FALSE(Reelix_SetColor(port, 1, 64, 64, 64, 64));
    EXPECT_FALSE(Reelix_GetColor(port, 0, nullptr, &v[1], &v[2], &v[3]));

    // The order is left, top, right, bottom: the second rectangle has no width, as left and right
    // are both 10, and the third starts left of the picture.
    const RECT part{10, 10, 100, 80}, empty{10, 10, 10, 80}, negative{-1, 0, 10, 10};
    EXPECT_TRUE(Reelix_SetDisplayRegion(port, 0, &part, nullptr, TRUE));
    EXPECT_TRUE(Reelix_SetDisplayRegion(port, 0, nullptr, nullptr, TRUE)) << "the whole picture again";
    EXPECT_FALSE(Reelix_SetDisplayRegion(port, 0, &empty, nullptr, TRUE));
    EXPECT_FALSE(Reelix_SetDisplayRegion(port, 0, &negative, nullptr, TRUE));
    EXPECT_FALSE(Reelix_SetDisplayRegion(port, 1, &part, nullptr, TRUE));

    EXPECT_TRUE(Reelix_SetTimerType(port, 2, 0));
    EXPECT_FALSE(Reelix_SetTimerType(port, 3, 0));
    EXPECT_TRUE(Reelix_SetDisplayBuf(port, 1));
    EXPECT_TRUE(Reelix_SetDisplayBuf(port, 2));
    EXPECT_FALSE(Reelix_SetDisplayBuf(port, 0));
    // The port is not open, when modes may still be set, so it is the value 2 that is refused.
    EXPECT_FALSE(Reelix_SetStreamOpenMode(port, 2));
    EXPECT_TRUE(Reelix_SetDDrawDevice(port, 0));
    EXPECT_FALSE(Reelix_SetDecCBStream(port, 0));
    EXPECT_FALSE(Reelix_SetDecCBStream(port, 4));
    EXPECT_TRUE(Reelix_SetDecCBStream(port, REELIX_DECCB_VIDEO));
}

namespace {
// These only supply addresses of the right types. They do nothing, so it does not matter which
// user pointer is registered with them.
void CALLBACK NoDraw(LONG, HDC, void*) {}
void CALLBACK NoDecode(LONG, char*, LONG, REELIX_FRAME_INFO*, void*, LONG) {}
void CALLBACK NoDisplay(LONG, char*, LONG, LONG, LONG, LONG, LONG, LONG) {}
void CALLBACK NoChange(LONG, void*) {}
} // namespace

// The port is open but never plays: the test is about registering and clearing, where a null
// callback is a valid way to clear.
TEST_F(PlayerContract, CallbacksAndSoundAreSetAndCleared) {
    const LONG port = StreamPort();
    EXPECT_TRUE(Reelix_RegisterDrawFun(port, NoDraw, this));
    EXPECT_TRUE(Reelix_RegisterDrawFun(port, nullptr, nullptr));
    EXPECT_TRUE(Reelix_SetDecCallBackEx(port, NoDecode, nullptr, 0));
    EXPECT_TRUE(Reelix_SetDecCallBackEx(port, nullptr, nullptr, 0));
    EXPECT_TRUE(Reelix_SetDecCallBackMend(port, NoDecode, this));
    EXPECT_TRUE(Reelix_SetDisplayCallBack(port, NoDisplay));
    EXPECT_TRUE(Reelix_SetDisplayCallBack(port, nullptr));
    EXPECT_TRUE(Reelix_SetEncTypeChangeCallBack(port, NoChange, this));
    EXPECT_TRUE(Reelix_SetEncChangeMsg(port, nullptr, 1683));
    EXPECT_TRUE(Reelix_SetFileEndCallback(port, NoChange, this));

    EXPECT_TRUE(Reelix_PlaySound(port));
    EXPECT_TRUE(Reelix_SetVolume(port, 0x8000));
    // Stopping the sound names no port, while the shared variant below has to be told which port
    // to stop.
    EXPECT_TRUE(Reelix_StopSound());
    EXPECT_TRUE(Reelix_StopSound()) << "stopping twice is harmless";
    EXPECT_FALSE(Reelix_PlaySound(-1));
    EXPECT_TRUE(Reelix_PlaySoundShare(port));
    EXPECT_TRUE(Reelix_StopSoundShare(port));
    EXPECT_FALSE(Reelix_PlaySoundShare(-1));
    EXPECT_FALSE(Reelix_RegisterDrawFun(REELIX_MAX_PORT, NoDraw, nullptr));
}

// A decoded frame of the decode callback becomes a JPEG file only when the buffer holds the whole
// frame.
TEST_F(PlayerContract, ConvertToJpegFileChecksTheFrame) {
    const int w = 64, h = 48;
    // A YV12 picture has a full luma plane and two quarter-size chroma planes: 64 * 48 * 3 / 2 =
    // 4608 bytes.
    std::vector<char> yv12(w * h * 3 / 2, char(0x60));
    const std::string path = "/tmp/reelctl-convert-" + std::to_string(getpid()) + ".jpg";
    // One byte short, 4607, is enough to be refused. The two calls after it have the full size and
    // fail for an audio type and a negative width.
    EXPECT_FALSE(
        Reelix_ConvertToJpegFile(yv12.data(), LONG(yv12.size() - 1), w, h, REELIX_T_YV12, path.c_str()));
    EXPECT_FALSE(
        Reelix_ConvertToJpegFile(yv12.data(), LONG(yv12.size()), w, h, REELIX_T_AUDIO16, path.c_str()));
    EXPECT_FALSE(
        Reelix_ConvertToJpegFile(yv12.data(), LONG(yv12.size()), -w, h, REELIX_T_YV12, path.c_str()));
    ASSERT_TRUE(Reelix_ConvertToJpegFile(yv12.data(), LONG(yv12.size()), w, h, REELIX_T_YV12, path.c_str()));
    gui::Picture picture;
    // Reading the file back proves that it is a real picture of the right size, not merely that
    // the call returned true.
    ASSERT_TRUE(gui::LoadPicture(path.c_str(), &picture));
    EXPECT_EQ(picture.width, w);
    EXPECT_EQ(picture.height, h);
    std::remove(path.c_str());

    const std::string bmp = "/tmp/reelctl-convert-" + std::to_string(getpid()) + ".bmp";
    EXPECT_FALSE(
        Reelix_ConvertToBmpFile(yv12.data(), LONG(yv12.size() - 1), w, h, REELIX_T_YV12, bmp.c_str()));
    ASSERT_TRUE(Reelix_ConvertToBmpFile(yv12.data(), LONG(yv12.size()), w, h, REELIX_T_YV12, bmp.c_str()));
    ASSERT_TRUE(gui::LoadPicture(bmp.c_str(), &picture));
    EXPECT_EQ(picture.width, w);
    std::remove(bmp.c_str());
}
