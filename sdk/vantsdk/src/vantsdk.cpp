// The simulated card: one state behind one mutex. Decoding runs under the mutex too; a channel is
// fed by one thread at a time in practice and a picture decodes in well under a frame time.
#include "sdk/vantsdk/vantsdk.h"

#include "sdk/decodra/decodra.h"
#include "platform/win32/paths.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <sstream>

namespace {

// Everything remembered about one decode channel. The flags form steps: HW_ChannelOpen sets
// channelOpen, HW_OpenStream sets streamOpen, and HW_Play, which needs an open stream, sets
// playing. The decoder handle and the capture file are raw resources owned by this struct without
// a destructor, so CloseStreamLocked must run before a channel is overwritten.
struct DecodeChannel {
    bool channelOpen = false;
    bool streamOpen = false;
    bool playing = false;
    bool paused = false;
    bool sound = false;
    std::vector<BYTE> header;
    unsigned long long bytesTaken = 0;
    // Counts the video pictures received since the last HW_OpenStream. Several can arrive from one
    // HW_InputData call, although only the last of them stays in picture.
    int framesDecoded = 0;
    VY_STD_HANDLE decoder = nullptr;
    // Holds width * height * 3 / 2 bytes, or is empty until the first picture of a stream.
    // Emptiness is the test for "nothing to show" in RenderDisplay, HW_GetPictureSize and
    // HW_GetYV12Image.
    std::vector<BYTE> picture; // latest decoded picture, planar Y, V, U
    int width = 0;
    int height = 0;
    LONG speed = 0;
    ULONG openMode = 0;
    DISPLAY_PARA display{};
    // Open while HW_StartCapFile is in effect, otherwise null. Stream bytes taken by HW_InputData
    // are copied here.
    FILE* capture = nullptr;
    // Time of the last accepted input, in seconds as std::time gives them, and 0 before any input.
    DWORD lastInput = 0;
    DRAWFUN draw = nullptr;
    LONG drawUser = 0;
};

// One TV output. The region list is replaced as a whole by SetDisplayRegion, while the window
// belongs to MonitorWindow and survives a reset of the card.
struct Display {
    std::vector<vantsdk::RegionInfo> regions;
    HWND window = nullptr;
};

// The whole shared state. The mutex is not recursive, so code that holds it must not call a
// function that takes it again, such as RenderDisplay or CurrentInventory.
struct Card {
    std::mutex lock;
    // Set by ResetLocked. While it is false, the first call loads the inventory from the
    // environment; an earlier Configure sets it and so prevents that load from replacing its
    // values.
    bool configured = false;
    vantsdk::Inventory inventory;
    bool deviceReady = false;
    bool directDraw = false;
    DecodeChannel decoders[vantsdk::MaxDecoders];
    Display displays[vantsdk::MaxDisplays];
    // Result code to return per API function, keyed by the exact name given to Call, for example
    // "HW_Play".
    std::map<std::string, DWORD> faults;
    // Upper limit on the bytes HW_InputData accepts at once; 0 means no limit.
    DWORD inputChunk = 0;
    std::vector<std::string> log;
};

Card& TheCard() {
    static Card* card = new Card; // lives to the end of the process: callers may run at exit
    return *card;
}

// Releases the decoder and the capture file and nulls both, so a second call finds nothing to
// release. The header, the counters and the last picture stay, which means a region routed to this
// channel keeps showing that picture until the next HW_OpenStream or a reset. The caller holds the
// card's lock.
void CloseStreamLocked(DecodeChannel& c) {
    if (c.decoder)
        VY_STD_DestroyHandle(c.decoder);
    c.decoder = nullptr;
    c.streamOpen = false;
    c.playing = false;
    c.paused = false;
    if (c.capture)
        std::fclose(c.capture);
    c.capture = nullptr;
}

// Puts the card into a fresh state with the given inventory. Handles given out earlier stop
// working, because their channels are no longer marked open. The caller holds the lock and passes
// counts that are already within the array limits.
void ResetLocked(Card& card, const vantsdk::Inventory& inventory) {
    for (DecodeChannel& c : card.decoders) {
        // Must come before the assignment below, which would otherwise drop the decoder handle and
        // the open file without releasing them.
        CloseStreamLocked(c);
        c = DecodeChannel{};
    }
    // Clears the regions and leaves the window handle, so a monitor window that is already on
    // screen is found again by MonitorWindow.
    for (Display& d : card.displays)
        d.regions.clear();
    card.inventory = inventory;
    card.deviceReady = false;
    card.directDraw = false;
    card.faults.clear();
    card.inputChunk = 0;
    card.log.clear();
    card.configured = true;
}

// Takes the card's lock, configures the card from the environment on first use, and logs the call.
class Call {
public:
    // The members are initialised in the order of their declaration, so the lock is held before
    // the constructor body looks at configured. It stays held until the Call object is destroyed
    // at the end of the API function, which makes the check, the work and the log entry one step
    // for other threads.
    Call(const char* name) : card_(TheCard()), guard_(card_.lock), name_(name) {
        if (!card_.configured) {
            ResetLocked(card_, vantsdk::LoadInventory());
            // Starting the writer here does not deadlock: StartSnapshots takes no lock itself, and
            // its thread simply waits in CurrentInventory until this call has ended.
            if (const char* folder = std::getenv("VANTSDK_SNAPSHOTS"))
                vantsdk::StartSnapshots(folder);
        }
    }
    Card* operator->() { return &card_; }
    Card& card() { return card_; }
    // The injected fault of this call, 0 when none.
    DWORD Fault() const {
        auto it = card_.faults.find(name_);
        return it == card_.faults.end() ? 0 : it->second;
    }
    // Passes an empty argument text through the formatting overload, so the log line reads like
    // "GetBoardCount()=1".
    int Result(int result) { return Result(result, "%s", ""); }
    // Writes the log line and hands the result back, so that a function can return and log in one
    // statement. The attribute counts the hidden this as argument 1, which makes the format number
    // 3. Overlong text is cut to the buffer sizes instead of overflowing them.
    int Result(int result, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char arguments[160] = "";
        va_list list;
        va_start(list, format);
        std::vsnprintf(arguments, sizeof arguments, format, list);
        va_end(list);
        char line[256];
        std::snprintf(line, sizeof line, "%s(%s)=%d", name_, arguments, result);
        card_.log.emplace_back(line);
        return result;
    }

private:
    Card& card_;
    std::lock_guard<std::mutex> guard_;
    const char* name_;
};

int Code(DWORD code) {
    return static_cast<int>(code);
}

// Turns a handle back into its channel. With 4 decoders the accepted values are 0x5601 to 0x5604,
// giving indexes 0 to 3. A null, foreign or out-of-range handle yields null, and so does a handle
// whose channel has been closed. The range test has to precede the array access.
DecodeChannel* FromHandle(Card& card, HANDLE channel, int* index) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(channel);
    if (value < 0x5601 || value > 0x5600u + unsigned(card.inventory.decoders))
        return nullptr;
    *index = int(value - 0x5601);
    DecodeChannel& c = card.decoders[*index];
    return c.channelOpen ? &c : nullptr;
}

// Handles are plain numbers starting at 0x5601, so index 0 never becomes a null handle. FromHandle
// must use the same base.
HANDLE ToHandle(int index) {
    return reinterpret_cast<HANDLE>(uintptr_t(0x5601 + index));
}

// Reads a decimal count and limits it to 0..high, since the counts later bound array accesses.
// Text without a number gives 0, "-3" gives 0, and a number above the limit gives the limit.
int ParseCount(const std::string& text, int high) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return int(std::clamp<long>(value, 0, high));
}

// Applies one setting, from the configuration file or from an environment variable. Keys must
// match exactly, including case and spaces, and an unknown key is ignored.
void SetKey(vantsdk::Inventory& inventory, const std::string& key, const std::string& value) {
    if (key == "displays")
        inventory.displays = ParseCount(value, vantsdk::MaxDisplays);
    else if (key == "decoders")
        inventory.decoders = ParseCount(value, vantsdk::MaxDecoders);
    else if (key == "captures")
        inventory.captures = ParseCount(value, vantsdk::MaxCaptures);
    else if (key == "capturetype")
        inventory.captureType = DWORD(std::strtoul(value.c_str(), nullptr, 10));
    else if (key == "boards") {
        // A new list replaces the previous one instead of adding to it. Empty items are skipped,
        // so "7,,9" gives two boards and an empty value gives none.
        inventory.boardTypes.clear();
        std::stringstream list(value);
        std::string item;
        while (std::getline(list, item, ','))
            if (!item.empty())
                inventory.boardTypes.push_back(DWORD(std::strtoul(item.c_str(), nullptr, 10)));
    }
}

// Colour value (red in the low byte) to a 0xAARRGGBB pixel.
uint32_t Pixel(COLORREF color) {
    // Red moves up 16 bits, green stays in place, blue moves down 16 bits, and alpha is set to
    // opaque. For example 0x000080FF becomes 0xFFFF8000.
    return 0xFF000000u | (color & 0xFFu) << 16 | (color & 0xFF00u) | (color >> 16 & 0xFFu);
}

uint8_t Clip(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// Scales a planar Y, V, U picture into the rectangle of the output picture.
void DrawPicture(gui::Picture& out, const REGION_PARAM& r, const DecodeChannel& c) {
    const int w = c.width, h = c.height;
    const BYTE* yPlane = c.picture.data();
    // The V plane comes before the U plane, each a quarter of the luma size. For 352x288 the luma
    // takes 101376 bytes and each chroma plane 25344.
    const BYTE* vPlane = yPlane + size_t(w) * h;
    const BYTE* uPlane = vPlane + size_t(w / 2) * (h / 2);
    // The loops stop at the bottom and right edges, so a region reaching past the output is
    // cropped. A region of zero height or width never enters the loop, which also keeps the
    // divisions below from dividing by zero.
    for (UINT y = 0; y < r.height && int(r.top + y) < out.height; ++y) {
        const int sy = int(y * unsigned(h) / r.height);
        uint32_t* row = out.Row(int(r.top + y));
        for (UINT x = 0; x < r.width && int(r.left + x) < out.width; ++x) {
            // With a source 352 wide and a region 704 wide, x = 703 gives 703 * 352 / 704 = 351,
            // the last source column.
            const int sx = int(x * unsigned(w) / r.width);
            const int luma = yPlane[size_t(sy) * w + sx] - 16;
            // One chroma sample serves a block of 2x2 luma samples, hence the halved row, column
            // and line width.
            const size_t chroma = size_t(sy / 2) * (w / 2) + sx / 2;
            const int cb = uPlane[chroma] - 128, cr = vPlane[chroma] - 128;
            // Integer form of the BT.601 conversion for video-range luma, scaled by 256, with 128
            // added for rounding. Neutral chroma with luma 235 gives (298 * 219 + 128) >> 8 = 255,
            // and luma 16 gives 0. Strong colours can leave 0..255, so Clip is needed.
            const uint8_t red = Clip((298 * luma + 409 * cr + 128) >> 8);
            const uint8_t green = Clip((298 * luma - 100 * cb - 208 * cr + 128) >> 8);
            const uint8_t blue = Clip((298 * luma + 516 * cb + 128) >> 8);
            row[r.left + x] = 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
        }
    }
}

// The picture a capture channel generates: eight vertical bars, shifted by the channel number.
void DrawCapture(gui::Picture& out, const REGION_PARAM& r, int channel) {
    static const uint32_t bars[8] = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000,
                                     0xFFC000C0, 0xFFC00000, 0xFF0000C0, 0xFF101010};
    for (UINT y = 0; y < r.height && int(r.top + y) < out.height; ++y) {
        uint32_t* row = out.Row(int(r.top + y));
        // In a region 704 wide each bar is 88 pixels, so x = 88 falls into bar 1, and on channel 1
        // that shows colour 2. The pattern repeats after eight channels, so channel 8 looks like
        // channel 0.
        for (UINT x = 0; x < r.width && int(r.left + x) < out.width; ++x)
            row[r.left + x] = bars[(x * 8 / std::max(1u, r.width) + unsigned(channel)) % 8];
    }
}

// Paints a monitor window with the current content of its display, stretched to the client area.
// It takes the card's lock through RenderDisplay, so nobody may trigger a synchronous paint while
// holding that lock.
LRESULT CALLBACK MonitorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT)
        return DefWindowProc(hwnd, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    // MonitorWindow stores the display number after the window exists; a paint that arrives
    // earlier reads 0 and is corrected by the repaint that follows.
    const int display = int(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    const gui::Picture picture = vantsdk::RenderDisplay(display);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (picture.width > 0) {
        HBITMAP bitmap = gui::PictureToBitmap(picture);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, bitmap);
        StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, picture.width, picture.height,
                   SRCCOPY);
        // The bitmap has to be selected out of the memory context before it can be deleted.
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
    } else {
        // RenderDisplay returns an empty picture for a display the inventory does not have, and
        // the window then goes black.
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(hwnd, &paint);
    return 0;
}

} // namespace

// ---- card and counts ----

int GetBoardCount() {
    // The count functions log their call but look up no fault, because their return value is the
    // count itself.
    Call call("GetBoardCount");
    return call.Result(int(call->inventory.boardTypes.size()));
}

int GetBoardDetail(UINT board, DS_BOARD_DETAIL* detail) {
    Call call("GetBoardDetail");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault), "%u", board);
    if (!detail || board >= call->inventory.boardTypes.size())
        return call.Result(Code(HWERR_PARA_OVER), "%u", board);
    *detail = DS_BOARD_DETAIL{};
    detail->type = call->inventory.boardTypes[board];
    // The serial number is built from the board index, so it is the same on every run; board 3
    // gets "VANT00000003".
    std::snprintf(reinterpret_cast<char*>(detail->sn), sizeof detail->sn, "VANT%08u", board);
    detail->dspCount = 1;
    return call.Result(0, "%u", board);
}

int GetDisplayChannelCount() {
    Call call("GetDisplayChannelCount");
    return call.Result(call->inventory.displays);
}

int GetDecodeChannelCount() {
    Call call("GetDecodeChannelCount");
    return call.Result(call->inventory.decoders);
}

int GetEncodeChannelCount() {
    Call call("GetEncodeChannelCount");
    return call.Result(call->inventory.captures);
}

int GetEncodeChannelType(UINT index, DWORD* type) {
    Call call("GetEncodeChannelType");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault));
    if (!type || index >= UINT(call->inventory.captures))
        return call.Result(Code(HWERR_PARA_OVER));
    *type = call->inventory.captureType;
    return call.Result(0);
}

int HW_InitDecDevice(LONG* count) {
    Call call("HW_InitDecDevice");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault));
    if (!count)
        return call.Result(Code(HWERR_PARA_OVER));
    *count = call->inventory.decoders;
    call->deviceReady = true;
    return call.Result(0);
}

int HW_ReleaseDecDevice() {
    Call call("HW_ReleaseDecDevice");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault));
    call->deviceReady = false;
    return call.Result(0);
}

// ---- decode channels ----

int HW_ChannelOpen(LONG index, HANDLE* channel) {
    Call call("HW_ChannelOpen");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault), "%ld", long(index));
    if (!channel || index < 0 || index >= call->inventory.decoders)
        return call.Result(Code(HWERR_PARA_OVER), "%ld", long(index));
    // Opening a channel that is already open succeeds again, returns the same handle and leaves
    // its stream alone.
    call->decoders[index].channelOpen = true;
    *channel = ToHandle(index);
    return call.Result(0, "%ld", long(index));
}

// Common start of the functions that take a channel handle. It declares call, index and c in the
// function using it, and returns early on a bad handle or an injected fault. The handle is checked
// first, so a fault shows only on an open channel. The last statement has no semicolon; the one
// after the macro call ends it.
#define CHANNEL_CALL(name)                                                                                   \
    Call call(name);                                                                                         \
    int index = -1;                                                                                          \
    DecodeChannel* c = FromHandle(call.card(), channel, &index);                                             \
    if (!c)                                                                                                  \
        return call.Result(Code(HWERR_INVALID_HANDLE), "bad handle");                                        \
    if (DWORD fault = call.Fault())                                                                          \
    return call.Result(Code(fault), "%d", index)

int HW_ChannelClose(HANDLE channel) {
    CHANNEL_CALL("HW_ChannelClose");
    // Closing the channel also ends its stream and any running capture. Speed, open mode and the
    // draw callback stay set for the next HW_ChannelOpen.
    CloseStreamLocked(*c);
    c->channelOpen = false;
    return call.Result(0, "%d", index);
}

int HW_OpenStream(HANDLE channel, const BYTE* header, DWORD length) {
    CHANNEL_CALL("HW_OpenStream");
    if (!header || length != vantsdk::HeaderLength)
        return call.Result(Code(HWERR_FILEHEADER_UNKNOWN), "%d,%u", index, unsigned(length));
    // A second open without HW_CloseStream is refused; accepting it would overwrite the decoder
    // handle without destroying it.
    if (c->streamOpen)
        return call.Result(Code(HWERR_ORDER), "%d,%u", index, unsigned(length));
    // Kept for HW_StartCapFile, which writes it at the start of a capture file.
    c->header.assign(header, header + length);
    c->bytesTaken = 0;
    c->framesDecoded = 0;
    // Removes the picture of the previous stream, so routed regions show their own colour until
    // the new stream delivers one.
    c->picture.clear();
    c->width = c->height = 0;
    // A header the decoder does not know still opens the stream; its pictures then stay unknown and
    // the region keeps its colour.
    if (VY_STD_CreateHandle(header, length, 0x100000, &c->decoder) != 1)
        c->decoder = nullptr;
    c->streamOpen = true;
    return call.Result(0, "%d,%u", index, unsigned(length));
}

int HW_Play(HANDLE channel) {
    CHANNEL_CALL("HW_Play");
    if (!c->streamOpen)
        return call.Result(Code(HWERR_ORDER), "%d", index);
    c->playing = true;
    c->paused = false;
    return call.Result(0, "%d", index);
}

int HW_Stop(HANDLE channel) {
    CHANNEL_CALL("HW_Stop");
    // Stops taking input but keeps the stream, decoder and last picture, so HW_Play can follow
    // without opening the stream again.
    c->playing = false;
    c->paused = false;
    return call.Result(0, "%d", index);
}

int HW_CloseStream(HANDLE channel) {
    CHANNEL_CALL("HW_CloseStream");
    CloseStreamLocked(*c);
    return call.Result(0, "%d", index);
}

// Returns the number of bytes accepted, not 0, on success. With inputChunk at 4096 and a length of
// 5000 it returns 4096, and the caller has to offer the remaining 904 bytes again.
int HW_InputData(HANDLE channel, const BYTE* data, DWORD length) {
    CHANNEL_CALL("HW_InputData");
    if (!c->playing || !data)
        return call.Result(Code(HWERR_ORDER), "%d,%u", index, unsigned(length));
    DWORD taken = length;
    if (call->inputChunk > 0)
        taken = std::min(taken, call->inputChunk);
    c->bytesTaken += taken;
    c->lastInput = DWORD(std::time(nullptr));
    // The capture gets exactly the accepted bytes, whether or not a decoder exists, so bytes
    // offered again after a partial call are not written twice.
    if (c->capture)
        std::fwrite(data, 1, taken, c->capture);
    if (c->decoder && taken > 0 && VY_STD_InputData(c->decoder, data, taken)) {
        DecodedFrameInfo frame{};
        // Fetches everything the decoder has ready after this input. Frames of another kind or
        // without a size are skipped, and each video picture replaces the one before it.
        while (VY_STD_GetOneFrame(c->decoder, &frame) == 1) {
            if (frame.kind != VY_STD_FRAME_VIDEO || frame.width <= 0 || frame.height <= 0)
                continue;
            c->width = int(frame.width);
            c->height = int(frame.height);
            // Copies the data out of the frame, since the picture is read long after this call.
            // For 352x288 that is 152064 bytes.
            c->picture.assign(frame.data, frame.data + size_t(c->width) * c->height * 3 / 2);
            ++c->framesDecoded;
        }
    }
    return call.Result(int(taken), "%d,%u", index, unsigned(length));
}

int HW_Pause(HANDLE channel, ULONG pause) {
    CHANNEL_CALL("HW_Pause");
    // Only the flag is stored; HW_InputData tests playing and not paused, so data is still taken
    // and decoded during a pause.
    c->paused = pause != 0;
    return call.Result(0, "%d,%u", index, pause);
}

int HW_SetSpeed(HANDLE channel, LONG speed) {
    CHANNEL_CALL("HW_SetSpeed");
    c->speed = speed;
    return call.Result(0, "%d,%ld", index, long(speed));
}

int HW_GetSpeed(HANDLE channel, LONG* speed) {
    CHANNEL_CALL("HW_GetSpeed");
    if (!speed)
        return call.Result(Code(HWERR_PARA_OVER), "%d", index);
    *speed = c->speed;
    return call.Result(0, "%d", index);
}

int HW_SetStreamOpenMode(HANDLE channel, ULONG mode) {
    CHANNEL_CALL("HW_SetStreamOpenMode");
    c->openMode = mode;
    return call.Result(0, "%d,%u", index, mode);
}

int SetDecoderAudioOutput(UINT index, BOOL open, UINT outputChannel) {
    Call call("SetDecoderAudioOutput");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault), "%u,%d,%u", index, open, outputChannel);
    // This function addresses the decoder by index instead of by handle, so the channel need not
    // be open.
    if (index >= UINT(call->inventory.decoders))
        return call.Result(Code(HWERR_PARA_OVER), "%u,%d,%u", index, open, outputChannel);
    call->decoders[index].sound = open != 0;
    return call.Result(0, "%u,%d,%u", index, open, outputChannel);
}

int HW_PlaySound(HANDLE channel) {
    CHANNEL_CALL("HW_PlaySound");
    return call.Result(0, "%d", index);
}

int HW_StopSound(HANDLE channel) {
    CHANNEL_CALL("HW_StopSound");
    return call.Result(0, "%d", index);
}

int HW_InitDirectDraw(HWND window, COLORREF colorKey) {
    Call call("HW_InitDirectDraw");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault), "%06X", unsigned(colorKey));
    if (!window)
        return call.Result(Code(HWERR_DDRAW_CREATE_FAILED), "%06X", unsigned(colorKey));
    call->directDraw = true;
    return call.Result(0, "%06X", unsigned(colorKey));
}

int HW_ReleaseDirectDraw() {
    Call call("HW_ReleaseDirectDraw");
    call->directDraw = false;
    return call.Result(0);
}

int HW_SetDisplayPara(HANDLE channel, const DISPLAY_PARA* para) {
    CHANNEL_CALL("HW_SetDisplayPara");
    if (!para)
        return call.Result(Code(HWERR_PARA_OVER), "%d", index);
    c->display = *para;
    return call.Result(0, "%d,%ld,%ld,%ld,%ld,%ld,%ld", index, long(para->bToScreen), long(para->bToVideoOut),
                       long(para->nLeft), long(para->nTop), long(para->nWidth), long(para->nHeight));
}

int HW_GetPictureSize(HANDLE channel, ULONG* width, ULONG* height) {
    CHANNEL_CALL("HW_GetPictureSize");
    if (!width || !height)
        return call.Result(Code(HWERR_PARA_OVER), "%d", index);
    // The size is known once a picture has been decoded, not from the header, so a call before
    // that gets HWERR_ORDER.
    if (c->picture.empty())
        return call.Result(Code(HWERR_ORDER), "%d", index);
    *width = ULONG(c->width);
    *height = ULONG(c->height);
    return call.Result(0, "%d", index);
}

int HW_GetYV12Image(HANDLE channel, BYTE* buffer, ULONG size) {
    CHANNEL_CALL("HW_GetYV12Image");
    if (c->picture.empty())
        return call.Result(Code(HWERR_ORDER), "%d,%u", index, size);
    // The buffer must hold the whole picture; nothing is copied when it is too small. A larger
    // buffer is accepted and its tail left untouched.
    if (!buffer || size < c->picture.size())
        return call.Result(Code(HWERR_PARA_OVER), "%d,%u", index, size);
    std::memcpy(buffer, c->picture.data(), c->picture.size());
    return call.Result(0, "%d,%u", index, size);
}

int HW_ConvertToBmpFile(const BYTE* image, ULONG size, ULONG width, ULONG height, const char* fileName,
                        ULONG reserved) {
    Call call("HW_ConvertToBmpFile");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault), "%u,%u", width, height);
    if (!image || !fileName || width == 0 || height == 0 || size < width * height * 3 / 2)
        return call.Result(Code(HWERR_PARA_OVER), "%u,%u", width, height);
    // Borrows DrawPicture for the colour conversion by wrapping the image in a temporary channel
    // and drawing it into a region of the same size, so the scaling is 1:1. This channel owns no
    // decoder or file and needs no closing.
    DecodeChannel source;
    source.width = int(width);
    source.height = int(height);
    source.picture.assign(image, image + width * height * 3 / 2);
    gui::Picture picture;
    picture.width = int(width);
    picture.height = int(height);
    picture.pixels.assign(size_t(width) * height, 0xFF000000u);
    DrawPicture(picture, REGION_PARAM{0, 0, UINT(width), UINT(height), 0, 0}, source);
    const bool saved = gui::SavePicture(picture, fileName, gui::PictureFormat::Bmp);
    return call.Result(saved ? 0 : Code(HWERR_CREATE_FILE_FAILED), "%u,%u", width, height);
}

int HW_StartCapFile(HANDLE channel, const char* fileName) {
    CHANNEL_CALL("HW_StartCapFile");
    if (!fileName)
        return call.Result(Code(HWERR_PARA_OVER), "%d", index);
    // Starting a capture while one is running closes the old file and continues in the new one. If
    // the new file cannot be opened, no capture runs afterwards.
    if (c->capture)
        std::fclose(c->capture);
    c->capture = std::fopen(win32::NativePath(fileName).c_str(), "wb");
    if (!c->capture)
        return call.Result(Code(HWERR_CREATE_FILE_FAILED), "%d", index);
    // The stream header goes first, followed by the data from later HW_InputData calls, so the
    // file has the same order as the stream itself.
    if (!c->header.empty())
        std::fwrite(c->header.data(), 1, c->header.size(), c->capture);
    return call.Result(0, "%d", index);
}

int HW_StopCapFile(HANDLE channel) {
    CHANNEL_CALL("HW_StopCapFile");
    if (c->capture)
        std::fclose(c->capture);
    c->capture = nullptr;
    return call.Result(0, "%d", index);
}

int HW_RegisterDrawFun(ULONG index, DRAWFUN callback, LONG user) {
    Call call("HW_RegisterDrawFun");
    if (index >= ULONG(call->inventory.decoders))
        return call.Result(Code(HWERR_PARA_OVER), "%u", index);
    call->decoders[index].draw = callback;
    call->decoders[index].drawUser = user;
    return call.Result(0, "%u", index);
}

int HW_StopRegisterDrawFun(ULONG index) {
    Call call("HW_StopRegisterDrawFun");
    if (index >= ULONG(call->inventory.decoders))
        return call.Result(Code(HWERR_PARA_OVER), "%u", index);
    call->decoders[index].draw = nullptr;
    return call.Result(0, "%u", index);
}

int HW_GetCurrentAbsoluteTime(HANDLE channel, DWORD* time) {
    CHANNEL_CALL("HW_GetCurrentAbsoluteTime");
    if (!time)
        return call.Result(Code(HWERR_PARA_OVER), "%d", index);
    *time = c->lastInput;
    return call.Result(0, "%d", index);
}

// ---- TV outputs ----

int SetDisplayRegion(UINT display, UINT count, const REGION_PARAM* regions, UINT reserved) {
    Call call("SetDisplayRegion");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault), "%u,%u", display, count);
    if (display >= UINT(call->inventory.displays) || count < 1 || count > 16 || !regions)
        return call.Result(Code(HWERR_PARA_OVER), "%u,%u", display, count);
    std::vector<vantsdk::RegionInfo>& list = call->displays[display].regions;
    // All earlier regions of this display go away together with their sources. Routing calls
    // therefore have to come after this one, and must be repeated when the layout changes.
    list.assign(count, vantsdk::RegionInfo{});
    for (UINT i = 0; i < count; ++i)
        list[i].rect = regions[i];
    return call.Result(0, "%u,%u", display, count);
}

// Has two effects depending on the mask. The value -1 removes the regions themselves, so routing
// fails until SetDisplayRegion runs again. Other masks only detach the sources: mask 5 clears
// regions 0 and 2, which then show their colour.
int ClearDisplayRegion(UINT display, ULONG regionMask) {
    Call call("ClearDisplayRegion");
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault), "%u,%ld", display, long(regionMask));
    if (display >= UINT(call->inventory.displays))
        return call.Result(Code(HWERR_PARA_OVER), "%u,%ld", display, long(regionMask));
    std::vector<vantsdk::RegionInfo>& list = call->displays[display].regions;
    if (LONG(regionMask) == -1)
        list.clear();
    else
        for (size_t i = 0; i < list.size() && i < 32; ++i)
            if (regionMask >> i & 1)
                list[i].source = vantsdk::RegionSource{};
    return call.Result(0, "%u,%ld", display, long(regionMask));
}

namespace {

// Shared by the decoder and capture outputs. It works on the caller's Call, so the lock is already
// held and the log shows the public function's name.
int RouteRegion(Call& call, vantsdk::RegionSource::Kind kind, UINT channel, UINT limit, BOOL open,
                UINT display, UINT region) {
    if (DWORD fault = call.Fault())
        return call.Result(Code(fault), "%u,%d,%u,%u", channel, open, display, region);
    if (channel >= limit || display >= UINT(call->inventory.displays))
        return call.Result(Code(HWERR_PARA_OVER), "%u,%d,%u,%u", channel, open, display, region);
    std::vector<vantsdk::RegionInfo>& list = call->displays[display].regions;
    // A region exists only after SetDisplayRegion has created it, so routing to a display without
    // a layout is refused.
    if (region >= list.size())
        return call.Result(Code(HWERR_PARA_OVER), "%u,%d,%u,%u", channel, open, display, region);
    vantsdk::RegionSource& source = list[region].source;
    if (open)
        source = vantsdk::RegionSource{kind, int(channel)};
    else if (source.kind == kind && source.channel == int(channel))
        source = vantsdk::RegionSource{};
    return call.Result(0, "%u,%d,%u,%u", channel, open, display, region);
}

} // namespace

int SetDecoderVideoExtOutput(UINT decoder, UINT port, BOOL open, UINT display, UINT region, UINT reserved) {
    Call call("SetDecoderVideoExtOutput");
    return RouteRegion(call, vantsdk::RegionSource::Decoder, decoder, UINT(call->inventory.decoders), open,
                       display, region);
}

int SetEncoderVideoExtOutput(UINT capture, UINT port, BOOL open, UINT display, UINT region, UINT reserved) {
    Call call("SetEncoderVideoExtOutput");
    return RouteRegion(call, vantsdk::RegionSource::Encoder, capture, UINT(call->inventory.captures), open,
                       display, region);
}

// ---- configuration and introspection ----

namespace vantsdk {

// Builds the inventory from the file named by VANTSDK_CONFIG and then from single variables, so a
// variable overrides the file. It is called with the card's lock held and must not take it.
Inventory LoadInventory() {
    Inventory inventory;
    if (const char* path = std::getenv("VANTSDK_CONFIG")) {
        std::ifstream file(path);
        std::string line;
        while (std::getline(file, line)) {
            const size_t equals = line.find('=');
            // Comments, blank lines and lines without an equals sign are skipped. Spaces are not
            // trimmed, so "displays =4" matches no key.
            if (line.empty() || line[0] == '#' || equals == std::string::npos)
                continue;
            SetKey(inventory, line.substr(0, equals), line.substr(equals + 1));
        }
    }
    static const char* const keys[][2] = {{"VANTSDK_BOARDS", "boards"},
                                          {"VANTSDK_DISPLAYS", "displays"},
                                          {"VANTSDK_DECODERS", "decoders"},
                                          {"VANTSDK_CAPTURES", "captures"},
                                          {"VANTSDK_CAPTURE_TYPE", "capturetype"}};
    for (const auto& key : keys)
        if (const char* value = std::getenv(key[0]))
            SetKey(inventory, key[1], value);
    // Channels need a board to sit on, so one of type 7 is added when channels are configured but
    // no board is named. With no channels either, the card stays empty.
    if (inventory.boardTypes.empty() && (inventory.displays || inventory.decoders || inventory.captures))
        inventory.boardTypes.push_back(7);
    return inventory;
}

void Configure(const Inventory& inventory) {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    // The counts bound accesses to the fixed decoder and display arrays, so a caller's values are
    // limited here just as SetKey limits those read from text.
    Inventory clamped = inventory;
    clamped.displays = std::clamp(clamped.displays, 0, int(MaxDisplays));
    clamped.decoders = std::clamp(clamped.decoders, 0, int(MaxDecoders));
    clamped.captures = std::clamp(clamped.captures, 0, int(MaxCaptures));
    ResetLocked(card, clamped);
}

Inventory CurrentInventory() {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    // The same first-use rule as in Call, so asking for the inventory first gives the configured
    // values and not an empty one.
    if (!card.configured)
        ResetLocked(card, LoadInventory());
    return card.inventory;
}

void SetFault(const std::string& call, DWORD code) {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    // Code 0 means no fault and removes the entry. Other codes stay in force for every later call
    // of that function until they are cleared.
    if (code == 0)
        card.faults.erase(call);
    else
        card.faults[call] = code;
}

void ClearFaults() {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    card.faults.clear();
}

void SetInputChunk(DWORD bytes) {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    card.inputChunk = bytes;
}

std::vector<RegionInfo> DisplayRegions(int display) {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    // Checked against the array size and not the configured count, so an unconfigured display
    // returns an empty list. The result is a copy and may be used after the lock is released.
    if (display < 0 || display >= MaxDisplays)
        return {};
    return card.displays[display].regions;
}

DecoderInfo Decoder(int index) {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    DecoderInfo info;
    if (index < 0 || index >= MaxDecoders)
        return info;
    const DecodeChannel& c = card.decoders[index];
    info.channelOpen = c.channelOpen;
    info.streamOpen = c.streamOpen;
    info.playing = c.playing;
    info.paused = c.paused;
    info.header = c.header;
    info.bytesTaken = c.bytesTaken;
    info.framesDecoded = c.framesDecoded;
    info.width = c.width;
    info.height = c.height;
    info.speed = c.speed;
    info.openMode = c.openMode;
    return info;
}

std::vector<std::string> CallLog() {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    return card.log;
}

void ClearCallLog() {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    card.log.clear();
}

// Composes the output as the TV would show it, under the lock so that no picture changes halfway.
// Regions are drawn in list order, so a later one covers an earlier one. An unknown display
// returns an empty picture, which the callers recognise by its width.
gui::Picture RenderDisplay(int display) {
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    gui::Picture out;
    if (display < 0 || display >= card.inventory.displays)
        return out;
    const std::vector<RegionInfo>& regions = card.displays[display].regions;
    UINT bottom = 0;
    for (const RegionInfo& r : regions)
        bottom = std::max(bottom, r.rect.top + r.rect.height);
    out.width = 704;
    // The height follows the lowest region edge. Regions ending at 480 or above give a 480-line
    // picture, ones ending at 576 give 576, and so does a display without regions.
    out.height = bottom > 0 && bottom <= 480 ? 480 : 576;
    out.pixels.assign(size_t(out.width) * out.height, 0xFF000000u);
    for (const RegionInfo& r : regions) {
        const RegionSource& s = r.source;
        // A decoder that has not produced a picture yet falls through to the last branch and shows
        // the region's colour.
        if (s.kind == RegionSource::Decoder && !card.decoders[s.channel].picture.empty()) {
            DrawPicture(out, r.rect, card.decoders[s.channel]);
        } else if (s.kind == RegionSource::Encoder) {
            DrawCapture(out, r.rect, s.channel);
        } else {
            const uint32_t fill = Pixel(r.rect.color);
            for (UINT y = 0; y < r.rect.height && int(r.rect.top + y) < out.height; ++y)
                for (UINT x = 0; x < r.rect.width && int(r.rect.left + x) < out.width; ++x)
                    out.Row(int(r.rect.top + y))[r.rect.left + x] = fill;
        }
    }
    return out;
}

bool SaveDisplayPng(int display, const char* path) {
    const gui::Picture picture = RenderDisplay(display);
    return picture.width > 0 && gui::SavePicture(picture, path, gui::PictureFormat::Png);
}

// Starts one background writer per process. It returns false for a missing or empty folder and
// when the writer already runs.
bool StartSnapshots(const char* folder, DWORD periodMs) {
    static std::atomic<bool> started{false};
    // The exchange comes last so that a call without a folder does not use up the single start.
    if (!folder || !*folder || started.exchange(true))
        return false;
    const std::string dir = folder;
    // The card lives to the end of the process, so the writer may run until then.
    std::thread([dir, periodMs] {
        for (;;) {
            // Read again in every round, so a later Configure changes how many files are written.
            const int displays = CurrentInventory().displays;
            for (int d = 0; d < displays; ++d) {
                const std::string path = dir + "/tv-out" + std::to_string(d + 1) + ".png";
                // The picture is written under a temporary name and renamed when complete, so a
                // reader of the .png name does not pick up a half-written file.
                const std::string partial = path + ".part";
                if (SaveDisplayPng(d, partial.c_str()))
                    std::rename(partial.c_str(), path.c_str());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
        }
    }).detach();
    return true;
}

// Shows a display in a window of its own. If one exists already, it is repainted and returned, and
// x and y are not used.
HWND MonitorWindow(int display, int x, int y) {
    if (display < 0 || display >= MaxDisplays)
        return nullptr;
    HWND existing;
    {
        // The lock covers just the read of the handle. UpdateWindow sends WM_PAINT straight to
        // MonitorProc, which takes the same lock, so holding it further would deadlock.
        Card& card = TheCard();
        std::lock_guard<std::mutex> guard(card.lock);
        existing = card.displays[display].window;
    }
    if (existing && IsWindow(existing)) {
        InvalidateRect(existing, nullptr, FALSE);
        UpdateWindow(existing);
        return existing;
    }
    static const char* const className = "VantsdkTVMonitor";
    WNDCLASS wc{};
    // The window class is registered by the first monitor and found again by the following ones.
    if (!GetClassInfo(nullptr, className, &wc)) {
        wc.lpfnWndProc = MonitorProc;
        wc.lpszClassName = className;
        RegisterClass(&wc);
    }
    char title[32];
    std::snprintf(title, sizeof title, "TV monitor %d", display + 1);
    const gui::Picture picture = RenderDisplay(display);
    const int height = picture.height > 0 ? picture.height : 576;
    // A popup window has no frame, so its client area equals the 704-wide rendered picture and is
    // painted without scaling.
    HWND hwnd = CreateWindowEx(0, className, title, WS_POPUP | WS_VISIBLE, x, y, 704, height, nullptr,
                               nullptr, nullptr, nullptr);
    if (!hwnd)
        return nullptr;
    // MonitorProc reads the display number from here, so it has to be stored before the repaint is
    // forced.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, display);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    Card& card = TheCard();
    std::lock_guard<std::mutex> guard(card.lock);
    card.displays[display].window = hwnd;
    return hwnd;
}

} // namespace vantsdk
