// Call-recording player: the ports' state machine and results without decoding. Pictures and file
// ends come from the test (reelctl/fake.h); callbacks then run on the calling thread.
#include "sdk/reelctl/fake.h"

#include "platform/gui/picture.h"
#include "media/streamformat/demux.h"
#include "media/streamformat/stream_file.h"
#include "media/streamformat/stream_header.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {

using namespace streamformat;

// What a port has open, and the gate for the stream and file calls. A port leaves None through
// Reelix_OpenStream or Reelix_OpenFile and returns to it through CloseFake or when its slot is
// reset, so it can't go from one open mode straight to the other.
enum class Mode { None, Stream, File };

// One port slot. A default-built FakePort is the free state, so freeing, handing out and resetting
// a port all just assign FakePort{}; a new field needs a default that suits a fresh port.
struct FakePort {
    bool held = false;
    DWORD lastError = 0;
    Mode mode = Mode::None;
    // Bytes, used in stream mode. Reelix_InputData keeps buffered at or below capacity.
    size_t capacity = 0, buffered = 0;
    DWORD frames = 0;
    // Timestamps of the first and last video frame met while Reelix_OpenFile walks the file;
    // Reelix_GetFileTime works from their difference.
    uint64_t firstMs = 0, lastMs = 0;
    bool playing = false, paused = false;
    // Steps from -4 to 4, where 0 is the speed that Reelix_Play sets.
    int speed = 0;
    HWND window = nullptr;
    // A width of 0 means that no picture has been shown since opening; the size and snapshot calls
    // test for it.
    LONG width = 0, height = 0;
    DWORD special = 0;
    // Index of the picture last shown, -1 before the first. ShowPicture raises it before use, so
    // the first picture is number 0.
    int64_t unit = -1;
    LONG color[4] = {64, 64, 64, 64};
    HWND encWindow = nullptr;
    UINT encMessage = 0;
    REELIX_FILE_CB refCb = nullptr, endCb = nullptr;
    void *refUser = nullptr, *endUser = nullptr;
    REELIX_DEC_CB decCb = nullptr;
    void* decUser = nullptr;
    DWORD decStream = REELIX_DECCB_BOTH;
    REELIX_DISPLAY_CB displayCb = nullptr;
    REELIX_DRAW_CB drawCb = nullptr;
    void* drawUser = nullptr;
    REELIX_ENC_CHANGE_CB encCb = nullptr;
    void* encUser = nullptr;
    WORD volume = 0xFFFF;

    // Returns FALSE so that a refusal fits in one expression, r.Done(p->Fail(error)). A later
    // successful call does not clear lastError.
    BOOL Fail(DWORD error) {
        lastError = error;
        return FALSE;
    }
};

// Guards the ports, the call list, the pending failures and the sound port. It is recursive
// because ShowPicture and EndFile run callbacks while holding it, and a callback may call the
// player again on the same thread.
std::recursive_mutex g_lock;
FakePort g_ports[REELIX_MAX_PORT];
std::vector<reelctl_fake::Call> g_calls;
// One pending failure for each function name, removed by the first recorded call that meets it.
std::map<std::string, DWORD> g_failNext;
LONG g_soundPort = -1;

// Records the call with its result; a failure asked for by the test wins over the fake's result.
struct Record {
    reelctl_fake::Call call;
    // Locked before the constructor's body runs and released when the Record leaves its scope, so
    // the checks, state changes and recording of a call form one step for other threads.
    std::unique_lock<std::recursive_mutex> lk{g_lock};
    Record(const char* function, LONG port, std::initializer_list<long long> args) {
        call.function = function;
        call.port = port;
        call.args = args;
    }
    // Looks the port up by the recorded number; null for a number out of range or a port not held.
    // The range test must come first, as it protects the array access.
    FakePort* Port() {
        if (call.port < 0 || call.port >= REELIX_MAX_PORT || !g_ports[call.port].held)
            return nullptr;
        return &g_ports[call.port];
    }
    // Every way out of a recorded call should pass through here exactly once: this is where the
    // call enters the list and where a pending failure is used up. The test's error code replaces
    // one that Fail has just stored. On a call without a held port the failure still turns the
    // result to FALSE, but there is no place to keep the code.
    BOOL Done(BOOL result) {
        auto it = g_failNext.find(call.function);
        if (it != g_failNext.end()) {
            if (FakePort* p = Port())
                p->lastError = it->second;
            g_failNext.erase(it);
            result = FALSE;
        }
        call.result = result;
        g_calls.push_back(call);
        return result;
    }
};

// Turns a pointer into a number for Call::args. Just the address is kept, so a test can compare
// pointers but can't read back a file name or data from the list.
long long P(const void* p) {
    return static_cast<long long>(reinterpret_cast<intptr_t>(p));
}

// Both the checks and the result of a call on a port: a port not held gives FALSE.
#define ON_PORT(function, port, ...)                                                                         \
    Record r(function, port, {__VA_ARGS__});                                                                 \
    FakePort* p = r.Port();                                                                                  \
    if (p == nullptr)                                                                                        \
        return r.Done(FALSE);

// Ends a call whose last condition is that the port plays. It calls Done itself, so the caller
// returns its value directly.
BOOL Playing(Record& r, FakePort* p) {
    return r.Done(p->playing ? TRUE : p->Fail(REELIX_ORDER_ERROR));
}

} // namespace

namespace reelctl_fake {

// Returns a copy made under the lock, which the test can walk while further calls are recorded.
std::vector<Call> Calls() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_calls;
}

std::vector<Call> CallsOf(const std::string& function) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    std::vector<Call> out;
    for (const Call& c : g_calls)
        if (c.function == function)
            out.push_back(c);
    return out;
}

void ClearCalls() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_calls.clear();
}

// Callbacks are dropped with the ports and none is run.
void Reset() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    for (FakePort& p : g_ports)
        p = FakePort{};
    g_calls.clear();
    g_failNext.clear();
    g_soundPort = -1;
}

void FailNext(const std::string& function, DWORD error) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // Asking twice for the same function before it is called keeps the later error, not two
    // failures. Functions that take the lock without a Record, such as Reelix_GetFileTime, never
    // look here.
    g_failNext[function] = error;
}

// Updates the port first and then runs the callbacks in a fixed order: size change, draw, decode,
// display. A callback that asks for the size, time or frame number therefore already gets the new
// picture's values.
bool ShowPicture(LONG port, LONG width, LONG height, DWORD special) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (port < 0 || port >= REELIX_MAX_PORT || width <= 0 || height <= 0)
        return false;
    FakePort& p = g_ports[port];
    if (!p.held || !p.playing)
        return false;
    // The stored size is 0 x 0 after opening, so the first picture always counts as a change. A
    // second one of the same size does not.
    const bool changed = width != p.width || height != p.height;
    p.width = width;
    p.height = height;
    p.special = special;
    ++p.unit;
    if (changed) {
        // Posted rather than sent, so the window's handler is not waited for while g_lock is held.
        if (p.encWindow != nullptr && p.encMessage != 0)
            PostMessage(p.encWindow, p.encMessage, WPARAM(port), 0);
        if (p.encCb != nullptr)
            p.encCb(port, p.encUser);
    }
    if (p.window != nullptr && p.drawCb != nullptr) {
        HDC dc = GetDC(p.window);
        p.drawCb(port, dc, p.drawUser);
        ReleaseDC(p.window, dc);
    }
    // Three bytes for every two pixels: the Y plane and the two quarter-size planes. 352 x 288
    // gives 152064 bytes. The value 0x80 in all planes is mid-grey without colour.
    std::vector<char> grey(size_t(width) * height * 3 / 2, char(0x80));
    // decStream works as a bit mask: 1 and 3 contain the video bit, while 2 (audio) leaves the
    // decode callback out. The display callback does not depend on it.
    if (p.decCb != nullptr && (p.decStream & REELIX_DECCB_VIDEO)) {
        REELIX_FRAME_INFO info{width, height, 0, REELIX_T_YV12, 25, DWORD(p.unit)};
        p.decCb(port, grey.data(), LONG(grey.size()), &info, p.decUser, 0);
    }
    if (p.displayCb != nullptr)
        p.displayCb(port, grey.data(), LONG(grey.size()), width, height, 0, REELIX_T_YV12, 0);
    return true;
}

bool Drain(LONG port, DWORD bytes) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (port < 0 || port >= REELIX_MAX_PORT || !g_ports[port].held || g_ports[port].mode != Mode::Stream)
        return false;
    FakePort& p = g_ports[port];
    // Limited to what is there, because the unsigned count would wrap below zero. With 1000 bytes
    // buffered, draining 4096 leaves 0.
    p.buffered -= std::min<decltype(p.buffered)>(p.buffered, bytes);
    return true;
}

// Changes no state: the port stays open and keeps its play state after the callback. The result is
// true even when no end callback is set.
bool EndFile(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (port < 0 || port >= REELIX_MAX_PORT || !g_ports[port].held || g_ports[port].mode != Mode::File)
        return false;
    if (g_ports[port].endCb != nullptr)
        g_ports[port].endCb(port, g_ports[port].endUser);
    return true;
}

LONG SoundPort() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_soundPort;
}

WORD Volume(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return port >= 0 && port < REELIX_MAX_PORT ? g_ports[port].volume : 0;
}

int Speed(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return port >= 0 && port < REELIX_MAX_PORT ? g_ports[port].speed : 0;
}

bool Paused(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return port >= 0 && port < REELIX_MAX_PORT && g_ports[port].paused;
}

// The window given to the last successful Reelix_Play. Stopping or closing keeps it; freeing the
// port clears it.
HWND Window(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return port >= 0 && port < REELIX_MAX_PORT ? g_ports[port].window : nullptr;
}

} // namespace reelctl_fake

REELIX_API BOOL Reelix_GetPort(LONG* port) {
    Record r("Reelix_GetPort", -1, {P(port)});
    if (port == nullptr)
        return r.Done(FALSE);
    // The lowest free number is handed out, so with ports 0 and 1 held, freeing 0 makes the next
    // call return 0 again.
    for (LONG i = 0; i < REELIX_MAX_PORT; ++i) {
        if (!g_ports[i].held) {
            g_ports[i] = FakePort{};
            g_ports[i].held = true;
            *port = i;
            // The call began without a port; from here the list shows the number that was given
            // out.
            r.call.port = i;
            return r.Done(TRUE);
        }
    }
    return r.Done(FALSE);
}

REELIX_API BOOL Reelix_FreePort(LONG port) {
    ON_PORT("Reelix_FreePort", port);
    *p = FakePort{};
    // Without this the freed number would still count as the sound port, also for its next holder.
    if (g_soundPort == port)
        g_soundPort = -1;
    return r.Done(TRUE);
}

REELIX_API DWORD Reelix_GetLastError(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // A port that is not held has no stored error, so the answer is a fixed code. The query itself
    // is not recorded.
    if (port < 0 || port >= REELIX_MAX_PORT || !g_ports[port].held)
        return REELIX_PARA_OVER;
    return g_ports[port].lastError;
}

REELIX_API BOOL Reelix_SetTimerType(LONG port, DWORD timerType, DWORD reserved) {
    ON_PORT("Reelix_SetTimerType", port, timerType, reserved);
    // Fail runs just when the range test is false, so an accepted value leaves lastError alone.
    // The value is kept nowhere but in the call list.
    return r.Done(timerType >= 1 && timerType <= 2 ? TRUE : p->Fail(REELIX_PARA_OVER));
}

REELIX_API BOOL Reelix_SetDisplayBuf(LONG port, DWORD frames) {
    ON_PORT("Reelix_SetDisplayBuf", port, frames);
    return r.Done(frames >= 1 && frames <= 50 ? TRUE : p->Fail(REELIX_PARA_OVER));
}

REELIX_API BOOL Reelix_SetStreamOpenMode(LONG port, DWORD mode) {
    ON_PORT("Reelix_SetStreamOpenMode", port, mode);
    if (mode > REELIX_STREAME_FILE)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    // Valid only before opening; a bad mode number is reported first, whatever the port's state.
    return r.Done(p->mode == Mode::None ? TRUE : p->Fail(REELIX_ORDER_ERROR));
}

REELIX_API BOOL Reelix_OpenStream(LONG port, const BYTE* header, DWORD headerSize, DWORD bufferSize) {
    ON_PORT("Reelix_OpenStream", port, P(header), headerSize, bufferSize);
    if (p->mode != Mode::None)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    // Has to come before the header is looked at: it rules out a null pointer and any length other
    // than 40 bytes.
    if (header == nullptr || headerSize != REELIX_STREAM_HEADER_SIZE || bufferSize > REELIX_MAX_SOURCE_BUFFER)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    StreamHeaderInfo info;
    const auto* current = reinterpret_cast<const StreamFileHeader*>(header);
    const bool rtp =
        std::memcmp(current->magic, "IMVY", 4) == 0 && current->systemFormat == REELIX_SYSTEM_RTP;
    // An RTP header is accepted on its magic and system word alone; others must pass
    // ParseStreamHeader. The parsed info serves only as this check.
    if (!rtp && !ParseStreamHeader(header, headerSize, &info))
        return r.Done(p->Fail(REELIX_NOT_SUPPORT));
    p->mode = Mode::Stream;
    // Small sizes are raised to the minimum: 0 becomes 4096, while 100000 stays as it is.
    p->capacity = std::max<DWORD>(bufferSize, REELIX_MIN_SOURCE_BUFFER);
    p->buffered = 0;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_InputData(LONG port, const BYTE* data, DWORD size) {
    ON_PORT("Reelix_InputData", port, P(data), size);
    if (p->mode != Mode::Stream)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    if (data == nullptr && size > 0)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    // A block is taken whole or not at all. With a capacity of 4096 and 4000 bytes waiting, 96
    // more fit and 97 are refused. The test applies to a playing port too, and bytes queued before
    // Reelix_Play keep counting until they are drained or reset.
    if (p->buffered + size > p->capacity)
        return r.Done(p->Fail(REELIX_BUF_OVER));
    // A playing, running port takes the data at once; otherwise it waits in the source buffer.
    if (!p->playing || p->paused)
        p->buffered += size;
    return r.Done(TRUE);
}

namespace {
// Clears what belongs to the opened stream or file. Callbacks, colours, volume, window and last
// error belong to the port and survive, so a port can be reopened without setting them again.
void CloseFake(FakePort* p) {
    p->mode = Mode::None;
    p->playing = p->paused = false;
    p->speed = 0;
    p->buffered = 0;
    p->frames = 0;
    p->width = p->height = 0;
    p->special = 0;
    // Back to "no picture", so numbering starts at 0 after the next opening.
    p->unit = -1;
}
} // namespace

REELIX_API BOOL Reelix_CloseStream(LONG port) {
    ON_PORT("Reelix_CloseStream", port);
    if (p->mode != Mode::Stream)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    CloseFake(p);
    return r.Done(TRUE);
}

REELIX_API DWORD Reelix_GetSourceBufferRemain(LONG port) {
    Record r("Reelix_GetSourceBufferRemain", port, {});
    FakePort* p = r.Port();
    // A port that is not held or not in stream mode reports 0. The recorded result is TRUE in
    // these cases too; the byte count does not appear in the list.
    const DWORD remain = p != nullptr && p->mode == Mode::Stream ? DWORD(p->buffered) : 0;
    r.Done(TRUE);
    return remain;
}

REELIX_API BOOL Reelix_ResetSourceBuffer(LONG port) {
    ON_PORT("Reelix_ResetSourceBuffer", port);
    if (p->mode != Mode::Stream)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    p->buffered = 0;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_ResetBuffer(LONG port, DWORD kind) {
    ON_PORT("Reelix_ResetBuffer", port, kind);
    if (kind < REELIX_BUF_VIDEO_SRC || kind > REELIX_BUF_AUDIO_RENDER)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    // The two source kinds share the single byte count, so either one empties it. The render kinds
    // are accepted and change nothing.
    if (kind <= REELIX_BUF_AUDIO_SRC)
        p->buffered = 0;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_OpenFile(LONG port, const char* fileName) {
    // Copied out of the port under the lock, so that the callback can run after the block below
    // has released it.
    REELIX_FILE_CB ref = nullptr;
    void* refUser = nullptr;
    {
        // The inner block ends the Record's life before the ref callback runs. The open call is
        // then already in the list, ahead of any calls the callback makes.
        ON_PORT("Reelix_OpenFile", port, P(fileName));
        if (p->mode != Mode::None)
            return r.Done(p->Fail(REELIX_ORDER_ERROR));
        if (fileName == nullptr || *fileName == 0)
            return r.Done(p->Fail(REELIX_PARA_OVER));
        // The fake counts the file's pictures with the stream walker, so that frame counts and the
        // file's length are real.
        StreamFile file;
        BYTE header[kStreamHeaderSize];
        StreamHeaderInfo info;
        if (!file.Open(fileName) || file.Read(header, sizeof header) != sizeof header)
            return r.Done(p->Fail(REELIX_OPEN_FILE_ERROR));
        if (!ParseStreamHeader(header, sizeof header, &info))
            return r.Done(p->Fail(REELIX_NOT_SUPPORT));
        std::vector<BYTE> all(size_t(file.Size()));
        // Back to the start, since reading the header has moved the file position; the buffer then
        // holds the whole file, header included.
        file.Seek(0);
        // Cuts the buffer to the bytes really read, so that a short read does not leave zero bytes
        // to be walked as data.
        all.resize(file.Read(all.data(), all.size()));
        DemuxOptions options;
        options.capacity = all.size() + 1;
        DWORD frames = 0;
        for (const StreamFrame& f :
             WalkAll(info.systemFormat, header, all.data(), all.size(), true, options)) {
            if (!IsVideoKind(f.kind))
                continue;
            // The first video frame sets firstMs, and each one overwrites lastMs, so the last in
            // file order stays.
            if (frames++ == 0)
                p->firstMs = f.timestampMs;
            p->lastMs = f.timestampMs;
        }
        // A file without video is refused. The mode is set only after this test, so a failed
        // opening leaves the port closed and free for another try.
        if (frames == 0)
            return r.Done(p->Fail(REELIX_NOT_SUPPORT));
        p->frames = frames;
        p->mode = Mode::File;
        ref = p->refCb;
        refUser = p->refUser;
        r.Done(TRUE);
    }
    if (ref != nullptr)
        ref(port, refUser);
    return TRUE;
}

REELIX_API BOOL Reelix_CloseFile(LONG port) {
    ON_PORT("Reelix_CloseFile", port);
    if (p->mode != Mode::File)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    CloseFake(p);
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetFileRefCallBack(LONG port, REELIX_FILE_CB callback, void* user) {
    ON_PORT("Reelix_SetFileRefCallBack", port, P(reinterpret_cast<void*>(callback)), P(user));
    p->refCb = callback;
    p->refUser = user;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetFileEndCallback(LONG port, REELIX_FILE_CB callback, void* user) {
    ON_PORT("Reelix_SetFileEndCallback", port, P(reinterpret_cast<void*>(callback)), P(user));
    p->endCb = callback;
    p->endUser = user;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetPlayPos(LONG port, float position) {
    // Arguments are whole numbers, so the position is recorded in thousandths: 0.25 appears as
    // 250.
    ON_PORT("Reelix_SetPlayPos", port, static_cast<long long>(position * 1000));
    if (!(position >= 0.0f && position <= 1.0f))
        return r.Done(p->Fail(REELIX_PARA_OVER));
    return r.Done(p->mode == Mode::File ? TRUE : p->Fail(REELIX_ORDER_ERROR));
}

REELIX_API float Reelix_GetPlayPos(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return 0.0f;
}

REELIX_API DWORD Reelix_GetFileTime(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (port < 0 || port >= REELIX_MAX_PORT || g_ports[port].mode != Mode::File)
        return 0;
    // Rounds up to whole seconds. From 1000 to 3001 ms is 2001 ms, and (2001 + 999) / 1000 gives
    // 3; exactly 2000 ms gives 2.
    return DWORD((g_ports[port].lastMs - g_ports[port].firstMs + 999) / 1000);
}

REELIX_API DWORD Reelix_GetFileTotalFrames(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return port >= 0 && port < REELIX_MAX_PORT && g_ports[port].mode == Mode::File ? g_ports[port].frames : 0;
}

REELIX_API DWORD Reelix_GetPlayedTimeEx(LONG port) {
    return 0;
}

REELIX_API BOOL Reelix_SetPlayedTimeEx(LONG port, DWORD ms) {
    ON_PORT("Reelix_SetPlayedTimeEx", port, ms);
    return r.Done(p->mode == Mode::File ? TRUE : p->Fail(REELIX_ORDER_ERROR));
}

REELIX_API DWORD Reelix_GetCurrentFrameNum(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // Before the first picture the answer is 0, the same as while picture 0 is shown.
    return port >= 0 && port < REELIX_MAX_PORT && g_ports[port].unit >= 0 ? DWORD(g_ports[port].unit) : 0;
}

REELIX_API BOOL Reelix_SetCurrentFrameNum(LONG port, DWORD frame) {
    ON_PORT("Reelix_SetCurrentFrameNum", port, frame);
    if (p->mode != Mode::File)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    // Frames count from 0, so a file of 100 accepts 0 to 99. An accepted number does not move the
    // port: Reelix_GetCurrentFrameNum still follows the pictures shown.
    return r.Done(frame < p->frames ? TRUE : p->Fail(REELIX_PARA_OVER));
}

REELIX_API BOOL Reelix_Play(LONG port, HWND window) {
    ON_PORT("Reelix_Play", port, P(window));
    if (p->mode == Mode::None)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    // Null is allowed and means playing without a window; any other handle must be a live window.
    if (window != nullptr && !IsWindow(window))
        return r.Done(p->Fail(REELIX_PARA_OVER));
    p->window = window;
    // Playing again on a port that already plays is allowed: it ends a pause, resets the speed and
    // takes the new window.
    p->paused = false;
    p->speed = 0;
    p->playing = true;
    return r.Done(TRUE);
}

// Leaves the stream or file open, so Reelix_Play can follow. The last picture's size stays too,
// and snapshots still work after stopping.
REELIX_API BOOL Reelix_Stop(LONG port) {
    ON_PORT("Reelix_Stop", port);
    if (!p->playing)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    p->playing = p->paused = false;
    p->speed = 0;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_Pause(LONG port, DWORD pause) {
    ON_PORT("Reelix_Pause", port, pause);
    // Set only on a playing port, so a refused call leaves no pause behind.
    if (p->playing)
        p->paused = pause != 0;
    return Playing(r, p);
}

REELIX_API BOOL Reelix_Fast(LONG port) {
    ON_PORT("Reelix_Fast", port);
    if (!p->playing)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    // From speed 0 four calls succeed and the fifth is refused. After two calls of Reelix_Slow,
    // one call here goes from -2 to -1.
    if (p->speed >= 4)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    ++p->speed;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_Slow(LONG port) {
    ON_PORT("Reelix_Slow", port);
    if (!p->playing)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    if (p->speed <= -4)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    --p->speed;
    return r.Done(TRUE);
}

// Shows no picture by itself: the frame number moves when the test calls ShowPicture.
REELIX_API BOOL Reelix_OneByOne(LONG port) {
    ON_PORT("Reelix_OneByOne", port);
    return Playing(r, p);
}

REELIX_API BOOL Reelix_OneByOneBack(LONG port) {
    ON_PORT("Reelix_OneByOneBack", port);
    // Needs a file and a picture before the current one, so it fails on picture 0 and before any
    // picture. From picture 3 it steps to 2 without running callbacks.
    if (!p->playing || p->mode != Mode::File || p->unit <= 0)
        return r.Done(p->Fail(REELIX_ORDER_ERROR));
    --p->unit;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_RefreshPlay(LONG port) {
    ON_PORT("Reelix_RefreshPlay", port);
    return Playing(r, p);
}

REELIX_API BOOL Reelix_ThrowBFrameNum(LONG port, DWORD number) {
    ON_PORT("Reelix_ThrowBFrameNum", port, number);
    return r.Done(number <= 2 ? TRUE : p->Fail(REELIX_PARA_OVER));
}

REELIX_API DWORD Reelix_GetSpecialData(LONG port) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return port >= 0 && port < REELIX_MAX_PORT && g_ports[port].held ? g_ports[port].special : 0;
}

REELIX_API BOOL Reelix_GetPictureSize(LONG port, LONG* width, LONG* height) {
    ON_PORT("Reelix_GetPictureSize", port, P(width), P(height));
    if (width == nullptr || height == nullptr)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    // Testing the width is enough, because ShowPicture refuses sizes of 0 or less.
    if (p->width == 0)
        return r.Done(p->Fail(REELIX_NO_PICTURE));
    *width = p->width;
    *height = p->height;
    return r.Done(TRUE);
}

namespace {
// Shared by the BMP and JPEG calls; the function name passed in is the one recorded and matched
// against pending failures. *written is 0 when there is no picture.
BOOL FakeSnapshot(const char* function, LONG port, bool bmp, BYTE* buffer, DWORD size, DWORD* written) {
    ON_PORT(function, port, P(buffer), size, P(written));
    if (buffer == nullptr || written == nullptr)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    *written = 0;
    if (p->width == 0)
        return r.Done(p->Fail(REELIX_NO_PICTURE));
    gui::Picture grey;
    grey.width = p->width;
    grey.height = p->height;
    grey.pixels.assign(size_t(p->width) * p->height, 0xFF808080u);
    std::vector<uint8_t> bytes;
    if (bmp) {
        // 54 header bytes and 4 per pixel: a 2 x 2 picture takes 70 bytes. Beyond the two
        // signature letters the content is zero.
        bytes.assign(54 + size_t(p->width) * p->height * 4, 0);
        bytes[0] = 'B';
        bytes[1] = 'M';
    } else {
        gui::EncodePicture(grey, gui::PictureFormat::Jpeg, 90, &bytes);
    }
    *written = DWORD(bytes.size());
    // The needed length is already in *written, so a caller can ask with a small buffer, allocate
    // and call again. Nothing is copied when it does not fit.
    if (bytes.size() > size)
        return r.Done(p->Fail(REELIX_BUF_TOO_SMALL));
    std::memcpy(buffer, bytes.data(), bytes.size());
    return r.Done(TRUE);
}
} // namespace

REELIX_API BOOL Reelix_GetBMP(LONG port, BYTE* buffer, DWORD size, DWORD* written) {
    return FakeSnapshot("Reelix_GetBMP", port, true, buffer, size, written);
}

REELIX_API BOOL Reelix_GetJPEG(LONG port, BYTE* buffer, DWORD size, DWORD* written) {
    return FakeSnapshot("Reelix_GetJPEG", port, false, buffer, size, written);
}

namespace {

BOOL FakeConvert(const char* function, const char* buffer, LONG size, LONG width, LONG height, LONG type,
                 const char* fileName, gui::PictureFormat format) {
    // These calls have no port, so there is no last error to read: every refusal is just FALSE.
    Record r(function, -1, {P(buffer), size, width, height, type, P(fileName)});
    // The frame must hold at least width x height x 3 / 2 bytes, 152064 for 352 x 288. The
    // buffer's content is not read; the file is written in plain grey.
    if (buffer == nullptr || fileName == nullptr || type != REELIX_T_YV12 || width <= 0 || height <= 0 ||
        width > 8192 || height > 8192 || int64_t(size) < int64_t(width) * height * 3 / 2)
        return r.Done(FALSE);
    gui::Picture grey;
    grey.width = width;
    grey.height = height;
    grey.pixels.assign(size_t(width) * height, 0xFF808080u);
    return r.Done(gui::SavePicture(grey, fileName, format, 90) ? TRUE : FALSE);
}

} // namespace

REELIX_API BOOL Reelix_ConvertToJpegFile(const char* buffer, LONG size, LONG width, LONG height, LONG type,
                                         const char* fileName) {
    return FakeConvert("Reelix_ConvertToJpegFile", buffer, size, width, height, type, fileName,
                       gui::PictureFormat::Jpeg);
}

REELIX_API BOOL Reelix_ConvertToBmpFile(const char* buffer, LONG size, LONG width, LONG height, LONG type,
                                        const char* fileName) {
    return FakeConvert("Reelix_ConvertToBmpFile", buffer, size, width, height, type, fileName,
                       gui::PictureFormat::Bmp);
}

REELIX_API BOOL Reelix_SetColor(LONG port, DWORD region, LONG brightness, LONG contrast, LONG saturation,
                                LONG hue) {
    ON_PORT("Reelix_SetColor", port, region, brightness, contrast, saturation, hue);
    const LONG values[4] = {brightness, contrast, saturation, hue};
    // All four values are checked before any is stored, so one bad value leaves the earlier
    // colours whole.
    if (region != 0 || std::any_of(values, values + 4, [](LONG v) { return v < 0 || v > 128; }))
        return r.Done(p->Fail(REELIX_PARA_OVER));
    std::copy(values, values + 4, p->color);
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_GetColor(LONG port, DWORD region, LONG* brightness, LONG* contrast, LONG* saturation,
                                LONG* hue) {
    ON_PORT("Reelix_GetColor", port, region);
    if (region != 0 || !brightness || !contrast || !saturation || !hue)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    *brightness = p->color[0];
    *contrast = p->color[1];
    *saturation = p->color[2];
    *hue = p->color[3];
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetDisplayRegion(LONG port, DWORD region, const RECT* source, HWND window,
                                        BOOL enable) {
    // A null rectangle is recorded as four times -1, which keeps the argument positions the same
    // for every call.
    ON_PORT("Reelix_SetDisplayRegion", port, region, source ? source->left : -1, source ? source->top : -1,
            source ? source->right : -1, source ? source->bottom : -1, P(window), enable);
    if (region != 0)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    // The rectangle is checked only when the region is enabled, and must have a positive width and
    // height. The region is not kept in the port.
    if (source != nullptr && enable &&
        (source->left < 0 || source->top < 0 || source->right <= source->left ||
         source->bottom <= source->top))
        return r.Done(p->Fail(REELIX_PARA_OVER));
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetDDrawDevice(LONG port, DWORD device) {
    ON_PORT("Reelix_SetDDrawDevice", port, device);
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_InitDDrawDevice() {
    Record r("Reelix_InitDDrawDevice", -1, {});
    return r.Done(TRUE);
}

REELIX_API void Reelix_ReleaseDDrawDevice() {
    Record r("Reelix_ReleaseDDrawDevice", -1, {});
    r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetEncChangeMsg(LONG port, HWND window, UINT message) {
    ON_PORT("Reelix_SetEncChangeMsg", port, P(window), message);
    // ShowPicture posts only when both are set, so a null window or message 0 turns the message
    // off.
    p->encWindow = window;
    p->encMessage = message;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetEncTypeChangeCallBack(LONG port, REELIX_ENC_CHANGE_CB callback, void* user) {
    ON_PORT("Reelix_SetEncTypeChangeCallBack", port, P(reinterpret_cast<void*>(callback)), P(user));
    p->encCb = callback;
    p->encUser = user;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetDecCallBackEx(LONG port, REELIX_DEC_CB callback, void* user, LONG reserved) {
    ON_PORT("Reelix_SetDecCallBackEx", port, P(reinterpret_cast<void*>(callback)), P(user), reserved);
    // Uses the same slot as Reelix_SetDecCallBackMend, so whichever was called last decides. A
    // null callback also drops the user pointer.
    p->decCb = callback;
    p->decUser = callback != nullptr ? user : nullptr;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetDecCallBackMend(LONG port, REELIX_DEC_CB callback, void* user) {
    ON_PORT("Reelix_SetDecCallBackMend", port, P(reinterpret_cast<void*>(callback)), P(user));
    p->decCb = callback;
    p->decUser = callback != nullptr ? user : nullptr;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetDecCBStream(LONG port, DWORD stream) {
    ON_PORT("Reelix_SetDecCBStream", port, stream);
    // The range 1 to 3 covers video, audio and both, so the stored mask is never 0.
    if (stream < REELIX_DECCB_VIDEO || stream > REELIX_DECCB_BOTH)
        return r.Done(p->Fail(REELIX_PARA_OVER));
    p->decStream = stream;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetDisplayCallBack(LONG port, REELIX_DISPLAY_CB callback) {
    ON_PORT("Reelix_SetDisplayCallBack", port, P(reinterpret_cast<void*>(callback)));
    p->displayCb = callback;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_RegisterDrawFun(LONG port, REELIX_DRAW_CB callback, void* user) {
    ON_PORT("Reelix_RegisterDrawFun", port, P(reinterpret_cast<void*>(callback)), P(user));
    p->drawCb = callback;
    p->drawUser = callback != nullptr ? user : nullptr;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_PlaySound(LONG port) {
    ON_PORT("Reelix_PlaySound", port);
    // A single number is kept, so starting sound on one port takes it from the one before.
    g_soundPort = port;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_StopSound() {
    Record r("Reelix_StopSound", -1, {});
    g_soundPort = -1;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_PlaySoundShare(LONG port) {
    ON_PORT("Reelix_PlaySoundShare", port);
    // Uses the same number as Reelix_PlaySound: SoundPort() names the port that last started its
    // sound through either call.
    g_soundPort = port;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_StopSoundShare(LONG port) {
    ON_PORT("Reelix_StopSoundShare", port);
    // Stopping a port that is not the current sound port changes nothing.
    if (g_soundPort == port)
        g_soundPort = -1;
    return r.Done(TRUE);
}

REELIX_API BOOL Reelix_SetVolume(LONG port, WORD volume) {
    ON_PORT("Reelix_SetVolume", port, volume);
    // Any WORD is accepted, and Volume() gives it back unchanged.
    p->volume = volume;
    return r.Done(TRUE);
}
