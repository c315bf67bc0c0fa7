// Control commands: picture capture, PTZ, selection zoom, manual recording, alarm outputs and the
// exit request.
#include "server/net_server.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "net_internal.h"
#include "sdk/ombra/ombra_sdk.h"
#include "config/system/user_manager.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <new>

using namespace netproto;
using netsrv::SendAll;

namespace {

// In bytes. It is both the allocation and the limit passed to the SDK, so the two cannot disagree.
constexpr DWORD kPictureBufferSize = 3840000;

// The picture size code for a channel recording at a resolution; -1 keeps the request's.
int PictureSizeOfResolution(BYTE resolution) {
    // For example, resolution 3 gives size code 2 whatever the client asked for. Only resolution 0
    // leaves the choice to the request, and values without a case give code 0.
    switch (resolution) {
    case 0:
        return -1;
    case 2:
        return 1;
    case 3:
        return 2;
    case 16:
        return 6;
    case 17:
        return 3;
    case 18:
        return 4;
    case 19:
        return 5;
    case 20:
        return 7;
    case 21:
        return 8;
    default:
        return 0;
    }
}

int Answer(SOCKET s, DWORD st) {
    return CNetServer::SendShortAnswer(s, st) > 0 ? 1 : 0;
}

} // namespace

// Every part has to hold: a session for this user id from this peer address, a number that is not
// negative, a user manager, and the right itself. The number is a channel for the per-channel
// rights and an RF_ value for RT_OTHER.
bool CNetServer::HasRight(const NetRequest& request, const sockaddr_in& peer, int type, int number) {
    const LONG account = SessionAccount(request.UserId(), peer.sin_addr.s_addr);
    CUserManager* users = GetUserManager();
    return account >= 0 && number >= 0 && users && users->CheckUserRightByID(account, type, number);
}

std::string CNetServer::SessionName(const NetRequest& request, const sockaddr_in& peer) {
    LONG account = -1;
    // Zeroed beforehand, so a lookup that writes nothing yields an empty name for the log.
    char name[64] = {};
    SessionUser(request.UserId(), peer.sin_addr.s_addr, &account, name);
    return name;
}

int CNetServer::OnCapturePicture(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    const int channel = ChannelIndex(request);
    if (!SlotValid(channel))
        return Answer(s, status::BadChannel);
    const WORD sizeCode = GetBE16(request.bytes.data() + 36);
    const WORD quality = GetBE16(request.bytes.data() + 38);
    // The request ends with the two 16-bit values at bytes 36 and 38, so a length above 40 is
    // refused, as is a quality outside 0..2.
    if (request.Word(0) > 40 || quality > 2)
        return Answer(s, status::BadSize);
    const NvrDevSlot& dev = theApp.m_Dev[channel];
    // The simulated capture card delivers no capture-channel pictures.
    if (dev.IsLocal)
        return Answer(s, status::MediaFailed);
    // The nothrow form turns a failed allocation into a status the client can read instead of an
    // exception, and the smart pointer frees the buffer on every return.
    std::unique_ptr<char[]> picture(new (std::nothrow) char[kPictureBufferSize]);
    if (!picture)
        return Answer(s, status::MediaFailed);
    const int fromResolution = PictureSizeOfResolution(dev.Camera.Param.Compress.Main.Resolution);
    OMBRA_JPEG_PARAM param{static_cast<uint16_t>(fromResolution < 0 ? sizeCode : fromResolution), quality};
    uint32_t size = 0;
    if (!OMBRA_CaptureJPEGPicture_NEW(dev.LoginHandle, dev.StartCamera + dev.Camera.CameraIndex, &param,
                                      picture.get(), kPictureBufferSize, &size))
        return Answer(s, status::MediaFailed);
    // The head announces the picture's size and the raw bytes follow. Once the head is out no
    // error status can be sent any more, so a broken send only returns 0.
    if (!SendAll(s, EncodeCaptureHead(status::Ok, size)) || !SendAll(s, picture.get(), size))
        return 0;
    return 1;
}

// The PTZ panel of the live view performs the posted commands; without one (a station without
// windows) the same actions go to the channel's device here.
void CNetServer::PtzToPanel(UINT message, DWORD wparam, DWORD lparam) {
    // Loaded once into a local, so the pointer that was tested is also the one called, even if the
    // panel changes it meanwhile.
    if (PtzPanelSink sink = m_ptzPanel.load()) {
        sink(message, wparam, lparam);
        return;
    }
    // Message 1133 packs the channel in the high half and the command in the low half; the others
    // do the opposite. Channel 2 with word 33 arrives as 0x00020021. OnPtzControl packs them the
    // same way, so both places must change together.
    const bool byChannelLow = message != 1133;
    const int channel = byChannelLow ? static_cast<int>(wparam & 0xFFFF) : static_cast<int>(wparam >> 16);
    const LONG command = byChannelLow ? static_cast<LONG>(wparam >> 16) : static_cast<LONG>(wparam & 0xFFFF);
    if (channel < 0 || channel >= MAX_DEV_SLOTS)
        return;
    const LONG row = theApp.m_Dev[channel].Camera.MainConnRow;
    CSysCore& core = theApp.m_sys;
    switch (message) {
    case 1131:
        // The low half carries the parameter less one, as OnPtzControl packs it, so a parameter of
        // 4 travels as 3 and is restored here. Message 1132 carries its parameter unchanged.
        core.SysPTZControl(row, command, static_cast<LONG>(lparam >> 16),
                           static_cast<LONG>(lparam & 0xFFFF) + 1);
        break;
    case 1132:
        core.SysPTZControl(row, command, static_cast<LONG>(lparam >> 16), static_cast<LONG>(lparam & 0xFFFF));
        break;
    default: // presets, cruises and tracks: the parameter as it came
        // Splits the parameter into 8, 8 and 16 bits: 0x01020003 gives 1, 2 and 3.
        core.SysPTZCruise(row, command, static_cast<LONG>(lparam >> 24),
                          static_cast<LONG>((lparam >> 16) & 0xFF), static_cast<LONG>(lparam & 0xFFFF));
        break;
    }
}

int CNetServer::OnPtzControl(SOCKET s, const NetRequest& request, const sockaddr_in& peer, bool newer) {
    const int channel = ChannelIndex(request);
    if (!SlotValid(channel))
        return Answer(s, status::BadChannel);
    if (!HasRight(request, peer, RT_PTZ, channel))
        return Answer(s, status::NoRight);
    const DWORD word = request.Word(9);
    const DWORD parameter = request.Word(10);
    const PtzCommand c = DecodePtzCommandWord(word);
    const DWORD stop = c.stop ? 1 : 0;
    const DWORD ch = static_cast<DWORD>(channel);
    if (newer) {
        // The newer form logs the start of a movement only, so a start and stop pair leaves one
        // entry.
        if (!c.stop)
            LogRemote(3, 129, SessionName(request, peer).c_str(), peer.sin_addr.s_addr);
        // The parameter is cut to 16 bits because the stop flag occupies the high half.
        PtzToPanel(1132, c.command << 16 | ch, stop << 16 | (parameter & 0xFFFF));
    } else if (word >= 30 && word <= 38) {
        // Words 30 to 38 go on as they came, not as the decoded command, and keep all 32 bits of
        // the parameter for PtzToPanel to split.
        PtzToPanel(1133, ch << 16 | word, parameter);
    } else {
        if (word == 39 || word == 9 || word == 8 || word == 29 || word == 2 || word == 3)
            LogRemote(3, 129, SessionName(request, peer).c_str(), peer.sin_addr.s_addr);
        PtzToPanel(1131, c.command << 16 | ch, stop << 16 | ((parameter - 1) & 0xFFFF));
    }
    // Ok means the command was passed on; PtzToPanel reports nothing back about the device.
    return Answer(s, status::Ok);
}

int CNetServer::OnPtzSelZoom(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    const int channel = ChannelIndex(request);
    if (!SlotValid(channel))
        return Answer(s, status::BadChannel);
    if (!HasRight(request, peer, RT_OTHER, RF_CONFIGURE))
        return Answer(s, status::NoRight);
    const NvrDevSlot& dev = theApp.m_Dev[channel];
    const LONG row = dev.Camera.MainConnRow;
    // A capture-card channel or one without a connection skips the zoom but still gets Ok.
    if (!dev.IsLocal && row >= 0 && row < MAX_CONN_ROWS) {
        int32_t block[5];
        for (int i = 0; i < 5; ++i)
            block[i] = static_cast<int32_t>(request.Word(9 + i));
        LONG handle;
        {
            AutoLock lock(theApp.m_sys.m_Conn[row].lock.get());
            // Only the copy is made under the lock; the device call below runs without it.
            handle = theApp.m_sys.m_Conn[row].mainHandle;
        }
        if (handle >= 0)
            OMBRA_PTZSelZoomIn(handle, block);
    }
    return Answer(s, status::Ok);
}

int CNetServer::OnManualRecord(SOCKET s, const NetRequest& request, const sockaddr_in& peer, bool start) {
    const int channel = ChannelIndex(request);
    if (!SlotValid(channel))
        return Answer(s, status::BadChannel);
    if (!HasRight(request, peer, RT_MANUAL_RECORD, channel))
        return Answer(s, status::NoRight);
    // Logged after the rights check, so refused requests leave no entry here.
    LogRemote(3, start ? 114 : 115, SessionName(request, peer).c_str(), peer.sin_addr.s_addr, channel, 0);
    theApp.m_sys.SysSetConnRecord(theApp.m_Dev[channel].Camera.MainConnRow, 4, start ? TRUE : FALSE, -1, -1);
    return Answer(s, status::Ok);
}

int CNetServer::OnSetAlarmOut(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    const DWORD output = request.Word(8);
    // The value is unsigned, so a client's -1 arrives as a huge number and this one test catches
    // it too.
    if (output >= MAX_ALARM_OUTPUTS)
        return Answer(s, status::OutputOutOfRange);
    // An output not in use, or one its device did not switch, is a failure the client must see.
    if (!theApp.m_sys.SysSetAlarmOut(static_cast<LONG>(output), request.Word(9) == 1))
        return Answer(s, status::MediaFailed);
    return Answer(s, status::Ok);
}

int CNetServer::OnGetAlarmOut(SOCKET s, const NetRequest&, const sockaddr_in&) {
    // One state query a device, shared by its outputs.
    std::map<LONG, std::array<uint8_t, 4>> states;
    DWORD bits = 0;
    // The outputs' logins as the relay threads see them: the owner's published copy.
    const std::shared_ptr<const AlarmConfigSnapshot> config = ConfigOwner().AlarmConfig();
    // The shared pointer keeps this copy of the configuration alive for the whole loop, even if a
    // newer one is published meanwhile.
    for (int i = 0; i < 32; ++i) {
        const AlarmOutputConfig& out = config->outputs[i];
        auto it = states.find(out.Handle);
        if (it == states.end()) {
            std::array<uint8_t, 4> st{};
            // A missing login or a failed query counts as all outputs off. The zeros are kept in
            // the map as well, so an unreachable device is asked once and not again for each of
            // its outputs.
            if (out.Handle < 0 || !OMBRA_GetAlarmOut(out.Handle, st.data()))
                st = {};
            it = states.emplace(out.Handle, st).first;
        }
        // The index is tested before use because a device's state has only four entries. Output i
        // sets bit i, so output 5 adds 0x20.
        if (out.byIndex < 4 && it->second[out.byIndex])
            bits |= 1u << i;
    }
    BYTE answer[20] = {};
    PutBE32(answer + 8, status::Ok);
    PutBE32(answer + 16, bits);
    SealFrame(answer, sizeof answer);
    return SendAll(s, answer, sizeof answer) ? 1 : 0;
}

int CNetServer::OnExitRequest(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    // Only reports whether the account may end the program; nothing is shut down by this handler
    // itself.
    return Answer(s, HasRight(request, peer, RT_OTHER, RF_EXIT_SYSTEM) ? status::Ok : status::NoRight);
}
