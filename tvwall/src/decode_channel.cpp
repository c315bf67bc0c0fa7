/*
 * Wraps one decoder of the card behind a handle and two flags, initialised and playing. The usual
 * path is Init with the windows, Open with a decoder index, StartPlay with the stream header, then
 * InputData for each block until Stop. Stop also closes the card's channel, so Open is needed
 * before the next StartPlay. Most methods hand back the SDK's code, 0 for success, or one of the
 * class's own codes. The playing flag links the threads: InputData tests it on each round while
 * another thread may clear it through Stop.
 */
#include "tvwall/decode_channel.h"

#include "platform/mm/mmsystem.h"
#include "platform/win32/win32.h"

#include <cstdio>
#include <new>
#include <vector>

// SDK codes have the top bit set and arrive as negative ints, hence the cast to DWORD before
// comparing. A code without a table entry is shown in hex: 0xC100000E gives "IsFunctionSuccesful
// iRet = c100000e". text may be null when only the verdict is wanted.
BOOL IsFunctionSuccesful(int code, std::string* text) {
    struct Name {
        DWORD code;
        const char* text;
    };
    static const Name names[] = {
        {100, "ERROR_UNINITAL"},
        {101, "ERROR_NOT_STARTPLAY"},
        {102, "ERROR_MALLOC_MEMORY"},
        {0xC1000001, "HWERR_ALLOCATE_MEMORY"},
        {0xC1000002, "HWERR_INVALID_HANDLE"},
        {0xC1000003, " HWERR_DDRAW_CREATE_FAILED"},
        {0xC1000004, "DHWERR_DDRAW_CAPS_FAULT"},
        {0xC1000005, "HWERR_SET_COOPERATIVELEVEL_FAILED "},
        {0xC1000006, "HWERR_PRIMARY_SURFACE_CREATE_FAILED "},
        {0xC1000007, "HWERR_OVERLAY_CREATE_FAILED "},
        {0xC1000008, "HWERR_GET_OVERLAY_ADDRESS_FAILED "},
        {0xC1000009, "HWERR_OVERLAY_UPDATE_FAILED "},
        {0xC100000A, "HWERR_SURFACE_NULL "},
        {0xC100000B, "HWERR_FILEHEADER_UNKNOWN "},
        {0xC100000C, "HWERR_CREATE_FILE_FAILED "},
        {0xC100000D, "HWERR_FILE_SIZE_ZERO "},
        {0xC100000F, "HWERR_CREATE_OBJ_FAILED "},
        {0xC1000010, "HWERR_CHANNELMAGIC_MISMATCH "},
        {0xC1000011, "HWERR_PARA_OVER "},
        {0xC1000012, "HWERR_ORDER "},
        {0xC1000013, "HWERR_COMMAND "},
        {0xC1000014, "HWERR_UNSUPPORTED "},
        {0xC1000015, "HWERR_DSPOPEN "},
        {0xC1000016, "HWERR_DSPLOAD "},
        {0xC1000017, "HWERR_ALLOCATE_DSPMEMORY "},
        {0xC1000018, "HWERR_DSPCHECHER "},
        {0xC1000019, "HWERR_IMGFILE_UNKNOWN "},
        {0xC100001A, "HWERR_INVALID_FILE "},
    };
    std::string result;
    if (code != 0) {
        for (const Name& name : names)
            if (DWORD(code) == name.code)
                result = name.text;
        if (result.empty()) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "IsFunctionSuccesful iRet = %x", unsigned(code));
            result = buffer;
        }
    }
    if (text)
        *text = result;
    return code == 0;
}

// The first call fixes the two windows. Later calls return 0 and change nothing until Close has
// cleared the flag.
int CDecodeChannel::Init(HWND parent, HWND display) {
    if (!initialised) {
        hParent = parent;
        hDisplay = display;
        initialised = TRUE;
    }
    return 0;
}

// Once this has succeeded, further calls return 0 without reaching the card, even for another
// window. A failed call leaves the flag down, so it can be tried again.
int CDecodeChannel::InitDirectDraw(HWND window) {
    if (directDrawReady)
        return 0;
    const int result = HW_InitDirectDraw(window, 0xFF00);
    if (result == 0)
        directDrawReady = TRUE;
    return result;
}

int CDecodeChannel::ReleaseDirectDraw() {
    if (!directDrawReady)
        return 0;
    directDrawReady = FALSE;
    return HW_ReleaseDirectDraw();
}

// NoDecoder is refused because it marks an object without a decoder; ChannelClose and the TV
// output methods test for it.
int CDecodeChannel::Open(int index) {
    if (!initialised)
        return ErrUninitialised;
    if (index == NoDecoder)
        return -1;
    decoderIndex = index;
    return HW_ChannelOpen(index, &hChannel);
}

int CDecodeChannel::ChannelClose() {
    if (!initialised)
        return ErrUninitialised;
    if (decoderIndex == NoDecoder)
        return 0;
    const int result = HW_ChannelClose(hChannel);
    if (result != 0)
        return result;
    // The notify runs on the calling thread, and only after the card has closed the channel. A
    // failed close returns its code above without a notify.
    if (closeNotify)
        closeNotify(this, decoderIndex);
    return 0;
}

int CDecodeChannel::Close() {
    if (playing)
        Stop();
    ChannelClose();
    initialised = FALSE;
    hParent = hDisplay = nullptr;
    return 0;
}

// Places the picture over the display window, in client coordinates of the parent. A display
// window at screen 300,200 to 652,488 in a parent whose client area starts at 100,100 gives
// position 200,100 and size 352 by 288. A hidden window gets size 0 by 0. While nothing plays the
// card is not told.
int CDecodeChannel::UpdateDisplay() {
    if (!initialised)
        return ErrUninitialised;
    if (!hDisplay || !hParent)
        return -1;
    RECT rect{};
    GetWindowRect(hDisplay, &rect);
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ScreenToClient(hParent, &corners[0]);
    ScreenToClient(hParent, &corners[1]);
    const bool visible = IsWindowVisible(hDisplay) != FALSE;
    DISPLAY_PARA para{1,
                      0,
                      corners[0].x,
                      corners[0].y,
                      visible ? corners[1].x - corners[0].x : 0,
                      visible ? corners[1].y - corners[0].y : 0,
                      0};
    if (!playing)
        return 0;
    return HW_SetDisplayPara(hChannel, &para);
}

int CDecodeChannel::StartPlay(const BYTE* header, DWORD length, ULONG mode) {
    if (!initialised)
        return ErrUninitialised;
    // A call while playing works as a stop: the new header is not opened, and playing it takes
    // Open and another StartPlay.
    if (playing)
        return Stop();
    int result = SetStreamOpenMode(mode);
    if (result == 0)
        result = HW_OpenStream(hChannel, header, length);
    if (result == 0)
        result = HW_Play(hChannel);
    if (result != 0) {
        // A failure in any of the three steps closes the channel too, so the caller has to Open
        // again before a new attempt.
        playing = FALSE;
        ChannelClose();
        return result;
    }
    // Set before UpdateDisplay, which sends the position to the card only while playing.
    playing = TRUE;
    UpdateDisplay();
    return 0;
}

BOOL CDecodeChannel::InputData(const BYTE* data, DWORD length) {
    if (!initialised)
        return FALSE;
    DWORD taken = 0;
    while (taken < length && playing) {
        const int result = HW_InputData(hChannel, data + taken, length - taken);
        // An error (negative) or a count beyond what was offered ends the feed: the read position
        // never leaves the block.
        if (result < 0 || DWORD(result) > length - taken)
            return FALSE;
        // The card may take part of a block: if it takes 1000 of 4096 bytes, the next round offers
        // 3096 from offset 1000. A count of 0 is no error; the same bytes are offered again after
        // the pause.
        taken += DWORD(result);
        Sleep(5);
    }
    return TRUE;
}

// The flag falls only after both steps have succeeded. When one fails, its code is returned and
// the object still counts as playing.
int CDecodeChannel::Stop() {
    if (!playing)
        return 0;
    int result = HW_Stop(hChannel);
    if (result != 0)
        return result;
    result = ChannelClose();
    if (result != 0)
        return result;
    playing = FALSE;
    return 0;
}

int CDecodeChannel::StartSound() {
    SetDecoderAudioOutput(UINT(decoderIndex), 1, 1);
    return HW_PlaySound(hChannel);
}

int CDecodeChannel::StopSound() {
    SetDecoderAudioOutput(UINT(decoderIndex), 0, 1);
    HW_StopSound(hChannel);
    return 0;
}

int CDecodeChannel::Pause(BOOL pause) {
    return playing ? HW_Pause(hChannel, pause ? 1 : 0) : 0;
}

int CDecodeChannel::SetSpeed(LONG speed) {
    return HW_SetSpeed(hChannel, speed);
}

int CDecodeChannel::GetSpeed(LONG* speed) {
    return HW_GetSpeed(hChannel, speed);
}

// speed starts at 0, so a read that fills in nothing still leads to the set. The pause is lifted
// last, which has no effect while nothing plays.
int CDecodeChannel::ResumeNormal() {
    LONG speed = 0;
    GetSpeed(&speed);
    if (speed != -4)
        SetSpeed(-4);
    Pause(FALSE);
    return 0;
}

int CDecodeChannel::SetVolume(DWORD volume) {
    // The master output volume of the PC's sound device.
    waveOutSetVolume(nullptr, volume);
    return 0;
}

int CDecodeChannel::SetStreamOpenMode(ULONG mode) {
    return HW_SetStreamOpenMode(hChannel, mode);
}

int CDecodeChannel::SnapshotToBmp(const char* fileName) {
    ULONG width = 0, height = 0;
    int result = GetPictureSize(&width, &height);
    if (result != 0)
        return result;
    // YV12 holds a full brightness plane and two colour planes of a quarter size each, 3/2 bytes
    // per pixel: 704 by 576 needs 608256 bytes.
    const ULONG size = width * height * 3 / 2;
    std::vector<BYTE> buffer;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return ErrNoMemory;
    }
    result = HW_GetYV12Image(hChannel, buffer.data(), size);
    if (result != 0)
        return result;
    return HW_ConvertToBmpFile(buffer.data(), size, width, height, fileName, 0);
}

int CDecodeChannel::GetPictureSize(ULONG* width, ULONG* height) {
    return HW_GetPictureSize(hChannel, width, height);
}

int CDecodeChannel::RegisterDrawFun(DRAWFUN callback, LONG user) {
    return HW_RegisterDrawFun(ULONG(decoderIndex), callback, user);
}

int CDecodeChannel::StopRegisterDrawFun() {
    HW_StopRegisterDrawFun(ULONG(decoderIndex));
    return 0;
}

int CDecodeChannel::GetCurrentAbsoluteTime(DWORD* time) {
    return HW_GetCurrentAbsoluteTime(hChannel, time);
}

int CDecodeChannel::SetCloseNotify(CloseNotify notify) {
    closeNotify = std::move(notify);
    return 0;
}

int CDecodeChannel::StartCapFile(const char* fileName) {
    return HW_StartCapFile(hChannel, fileName);
}

int CDecodeChannel::StopCapFile() {
    return HW_StopCapFile(hChannel);
}

// Returns 1 when the output was switched and 0 without a decoder, unlike the methods here that
// return 0 for success. Standard 1 sets a region 488 lines high and 2 one of 576; with any other
// value the region of output 0 stays as it was.
int CDecodeChannel::ShowOnTVOut(int standard) {
    if (decoderIndex == NoDecoder)
        return 0;
    REGION_PARAM region{0, 0, 704, 0, 0x004000, 0};
    if (standard == 1 || standard == 2) {
        region.height = standard == 1 ? 488 : 576;
        SetDisplayRegion(0, 1, &region, 0);
    }
    SetDecoderVideoExtOutput(UINT(decoderIndex), 0, 1, 0, 0, 0);
    return 1;
}

int CDecodeChannel::HideFromTVOut() {
    if (decoderIndex != NoDecoder) {
        SetDecoderVideoExtOutput(UINT(decoderIndex), 0, 0, 0, 0, 0);
        ClearDisplayRegion(0, ULONG(-1));
    }
    return 1;
}
