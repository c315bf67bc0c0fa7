// Configuration blocks, picture capture, PTZ, upgrade and reboot.
#include "internal.h"
#include "platform/win32/paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace ombra_sdk {

namespace {

// Turns calls on a login into device requests for configuration blocks, pictures, PTZ, channel
// names, IP channels, upgrade and reboot. The usual path is to check the initialisation, find the
// login, check the arguments and send the request through Exchange or ShortCommand; answers that
// carry data are checked for size before they are copied out. The upgrade differs: OMBRA_Upgrade
// registers a handle and starts a thread that sends the file over a connection of its own, while
// the caller polls the state by handle.
void UpgradeThread(std::shared_ptr<Upgrade> up) {
    std::ifstream in(up->file, std::ios::binary);
    // The file is read whole first, because the request announces its total size before any data
    // is sent.
    std::vector<BYTE> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Login& l = *up->login;
    Socket s;
    std::uint32_t err = OpenHeld(
        l, [&](DWORD uid, DWORD ip) { return BuildRequest(cmd::ExtUpgrade, ip, uid, {DWORD(data.size())}); },
        s);
    if (err) {
        // Only failures to reach the device or to get its answer in time count as a broken
        // network; the rest, such as a refusal, count as a failed upgrade.
        up->state = (err == OMBRA_CONNECT_FAILED || err == OMBRA_SEND_FAILED || err == OMBRA_TIMEOUT)
                        ? OMBRA_UPGRADE_NETWORK_BROKE
                        : OMBRA_UPGRADE_FAILED;
        return;
    }
    BYTE ans[16];
    std::size_t pos = 0;
    while (pos < data.size()) {
        if (up->stopper.Stopped())
            return;
        // The 8 bytes held back are for the data head, so that head and data together stay within
        // kMaxDataFrame.
        std::size_t d = std::min(data.size() - pos, kMaxDataFrame - 8);
        auto head = EncodeDataHead(d);
        if (!ombra_net::SendAll(s.Fd(), head.data(), head.size()) ||
            !ombra_net::SendAll(s.Fd(), data.data() + pos, d)) {
            up->state = OMBRA_UPGRADE_NETWORK_BROKE;
            return;
        }
        pos += d;
    }
    auto end = EncodeMark(frame::TransferEnd);
    // The device may take a while to apply the file.
    if (!ombra_net::SendAll(s.Fd(), end.data(), end.size()) ||
        ombra_net::RecvExact(s.Fd(), ans, 16, 120000) != 16) {
        up->state = OMBRA_UPGRADE_NETWORK_BROKE;
        return;
    }
    // The status is the third word of the 16-byte answer, at offset 8.
    switch (GetBE32(ans + 8)) {
    case status::Ok:
        up->state = OMBRA_UPGRADE_OK;
        break;
    case status::UpgradeLanguage:
        up->state = OMBRA_UPGRADE_LANGUAGE_MISMATCH;
        break;
    default:
        up->state = OMBRA_UPGRADE_FAILED;
        break;
    }
}

} // namespace

void StopUpgrade(const std::shared_ptr<Upgrade>& up) {
    // Set before waiting for the thread, which looks at the flag between two data frames and then
    // gives up the rest of the file.
    up->stopper.Set();
    JoinOrDetach(up->thread);
}

namespace {

// Common part of both capture calls. It fills `picture` only on success, so the callers touch
// their file or buffer only once a whole picture is there.
int Capture(int32_t login, int32_t channel, OMBRA_JPEG_PARAM* param, std::vector<BYTE>& picture) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!param || param->quality > 2)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> answer;
    DWORD wire = l->WireChannel(channel);
    // The request is built in a lambda because Exchange supplies the session's uid and address.
    DWORD st = Exchange(
        *l,
        [&](DWORD uid, DWORD ip) {
            return EncodeCaptureRequest(ip, uid, wire, param->pictureSize, param->quality);
        },
        answer, 16 + kMaxPicture);
    if (st != status::Ok)
        return 0;
    // The picture is what follows the 16-byte answer head.
    picture.assign(answer.begin() + 16, answer.end());
    t_lastError = 0;
    return 1;
}

// Common part of the PTZ calls that name a login: the request carries the converted channel, then
// two words whose meaning depends on the command.
int PtzRequest(int32_t login, DWORD command, DWORD channel, DWORD word9, DWORD word10) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    DWORD wire = l->WireChannel(int(channel));
    return ShortCommand(*l, command, {wire, word9, word10}) ? 1 : 0;
}

} // namespace

} // namespace ombra_sdk

using namespace ombra_sdk;

extern "C" {

int OMBRA_GetDVRConfig(int32_t login, uint32_t command, int32_t channel, void* buffer, uint32_t size,
                       uint32_t* returned) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!buffer || size == 0 || size > kMaxConfigBlock)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> answer;
    // The channel goes out as given, without the WireChannel conversion used for capture and PTZ;
    // -1 is sent as 0xFFFFFFFF.
    DWORD st = Exchange(
        *l, [&](DWORD uid, DWORD ip) { return EncodeGetConfig(ip, uid, DWORD(channel), command, size); },
        answer, 16 + size);
    if (st != status::Ok)
        return 0;
    // The stated length has to match what arrived and fit the caller's buffer: an answer of 116
    // bytes must state 100, and `size` must be at least 100. Otherwise nothing is copied.
    DWORD n = GetBE32(answer.data() + 12);
    if (n != answer.size() - 16 || n > size)
        return SetError(OMBRA_BAD_DATA);
    std::memcpy(buffer, answer.data() + 16, n);
    if (returned)
        *returned = n;
    t_lastError = 0;
    return 1;
}

int OMBRA_SetDVRConfig(int32_t login, uint32_t command, int32_t channel, void* buffer, uint32_t size) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!buffer || size == 0 || size > kMaxConfigBlock)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> answer;
    DWORD st = Exchange(
        *l,
        [&](DWORD uid, DWORD ip) {
            return EncodeSetConfig(ip, uid, DWORD(channel), command, static_cast<const BYTE*>(buffer), size);
        },
        answer, 16);
    if (st != status::Ok)
        return 0;
    t_lastError = 0;
    return 1;
}

int OMBRA_CaptureJPEGPicture(int32_t login, int32_t channel, OMBRA_JPEG_PARAM* param, const char* fileName) {
    // Checked before the capture, so that a call without a file name costs the device no picture.
    if (!fileName)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> picture;
    if (!Capture(login, channel, param, picture))
        return 0;
    // The caller's path is a Windows one (drive letters, backslashes, GBK names).
    std::FILE* f = std::fopen(win32::NativePath(fileName).c_str(), "wb");
    if (!f)
        return SetError(OMBRA_FILE_ERROR);
    bool ok = std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
    // The file is closed even after a short write, and the result of fclose counts because
    // buffered bytes may reach the disk only then.
    ok = (std::fclose(f) == 0) && ok;
    return ok ? 1 : SetError(OMBRA_FILE_ERROR);
}

int OMBRA_CaptureJPEGPicture_NEW(int32_t login, int32_t channel, OMBRA_JPEG_PARAM* param, char* buffer,
                                 uint32_t size, uint32_t* returned) {
    if (!buffer)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> picture;
    if (!Capture(login, channel, param, picture))
        return 0;
    // A picture that does not fit is refused whole, with the buffer and `returned` left untouched.
    if (picture.size() > size)
        return SetError(OMBRA_BAD_DATA);
    std::memcpy(buffer, picture.data(), picture.size());
    if (returned)
        *returned = uint32_t(picture.size());
    return 1;
}

int OMBRA_PTZControlWithSpeed_Other(int32_t login, int32_t channel, uint32_t command, uint32_t stop,
                                    uint32_t speed) {
    // The stop flag is merged into the command word, which leaves the last word free for the
    // speed.
    return PtzRequest(login, cmd::PtzEx, DWORD(channel), PtzCommandWord(command, stop != 0), speed);
}

int OMBRA_PTZPreset_Other(int32_t login, int32_t channel, uint32_t command, uint32_t preset) {
    return PtzRequest(login, cmd::Ptz, DWORD(channel), command, preset);
}

int OMBRA_PTZCruise_Other(int32_t login, int32_t channel, uint32_t command, uint8_t route, uint8_t point,
                          uint16_t value) {
    // The request has one parameter word, so route, point and value are packed into it.
    return PtzRequest(login, cmd::Ptz, DWORD(channel), command, CruiseParameter(route, point, value));
}

int OMBRA_PTZTrack_Other(int32_t login, int32_t channel, uint32_t command) {
    return PtzRequest(login, cmd::Ptz, DWORD(channel), command, 0);
}

int OMBRA_PTZTrackNum_Other(int32_t login, int32_t channel, uint32_t command, uint32_t track) {
    return PtzRequest(login, cmd::Ptz, DWORD(channel), command, track);
}

int OMBRA_PTZSelZoomIn(int32_t realHandle, const int32_t* block5) {
    // This call takes a live stream's handle instead of a login's; login and channel come from the
    // stream, and the channel is sent as stored there.
    auto rp = FindPlay(realHandle);
    if (!rp)
        return 0;
    if (!block5)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<DWORD> words{rp->channel};
    for (int i = 0; i < 5; ++i)
        words.push_back(DWORD(block5[i]));
    return ShortCommand(*rp->login, cmd::PtzSelZoom, words) ? 1 : 0;
}

int32_t OMBRA_Upgrade(int32_t login, const char* fileName) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    // SetError yields 0 here, and 0 lies in the range of upgrade handles, so 1 is taken off to
    // return -1.
    if (!fileName)
        return SetError(OMBRA_PARAMETER_ERROR) - 1;
    // The caller names the file as the station does (drive letters, backslashes).
    const std::string path = win32::NativePath(fileName);
    // Opened only to report a missing file to the caller now; the thread would read it as an empty
    // one.
    std::ifstream probe(path, std::ios::binary);
    if (path.empty() || !probe)
        return SetError(OMBRA_FILE_ERROR) - 1;
    auto up = std::make_shared<Upgrade>();
    up->login = l;
    up->file = path;
    Register(t.upgrades, g.nextUpgrade, 0, 1000000, up);
    up->thread = std::thread(UpgradeThread, up);
    t_lastError = 0;
    return up->handle;
}

int32_t OMBRA_GetUpgradeState(int32_t handle) {
    std::lock_guard lk(t.m);
    auto it = t.upgrades.find(handle);
    if (it == t.upgrades.end())
        return SetError(OMBRA_INVALID_HANDLE) - 1;
    // The upgrade thread writes the state without holding t.m; the lock here protects the table
    // lookup, and the state is read with an atomic load.
    return it->second->state.load();
}

int OMBRA_CloseUpgradeHandle(int32_t handle) {
    // Taking the handle out of the table first means a second close no longer finds it.
    auto up = Take(t.upgrades, handle);
    if (!up)
        return 0;
    StopUpgrade(up);
    return 1;
}

int OMBRA_RebootDVR(int32_t login) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    return ShortCommand(*l, cmd::ExtReboot, {}) ? 1 : 0;
}

} // extern "C"

int OMBRA_GetChannelName(int32_t login, int32_t channel, char* name, uint32_t size) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!name || size == 0)
        return SetError(OMBRA_PARAMETER_ERROR);
    constexpr std::size_t kAnswer = 1984; // head, status, then the channel block from byte 20
    std::vector<BYTE> answer;
    const DWORD wire = l->WireChannel(channel);
    DWORD st = Exchange(
        *l, [&](DWORD uid, DWORD ip) { return BuildRequest(0x110010, ip, uid, {wire}); }, answer, kAnswer);
    if (st != status::Ok)
        return 0;
    // The name field ends at byte 52: it starts at 20 and is 32 bytes wide.
    if (answer.size() < 52)
        return SetError(OMBRA_BAD_DATA);
    const std::string text = FieldText(answer.data() + 20, 32);
    // One byte is kept for the NUL: with a size of 8, a name of 10 bytes is cut to 7.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(name, text.data(), n);
    name[n] = '\0';
    t_lastError = 0;
    return 1;
}

namespace {

// Cuts the text to fit and always ends it with a NUL. `width` must be at least 1, since width - 1
// would wrap around at 0.
void CopyText(char* out, std::size_t width, const std::string& text) {
    const std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

int OMBRA_GetIPParaConfig(int32_t login, OMBRA_IPPARACFG* config) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!config)
        return SetError(OMBRA_PARAMETER_ERROR);
    // The block is a size word, 32 device entries of 112 bytes, the analog bits in 4 bytes, then
    // 32 channel entries of 36 bytes: 4 + 3584 = 3588, + 4 = 3592, + 1152 = 4744.
    constexpr std::size_t kBlock = 4744, kDevice = 4, kAnalog = 3588, kChannel = 3592;
    std::vector<BYTE> answer;
    DWORD st = Exchange(
        *l, [&](DWORD uid, DWORD ip) { return BuildRequest(0x110150, ip, uid); }, answer, 16 + kBlock);
    if (st != status::Ok)
        return 0;
    if (answer.size() != 16 + kBlock || GetBE32(answer.data() + 16) != kBlock)
        return SetError(OMBRA_BAD_DATA);
    const BYTE* block = answer.data() + 16;
    *config = OMBRA_IPPARACFG{};
    for (int i = 0; i < 32; ++i) {
        // One bit for each channel, lowest bit first: channel 10 is bit 2 of the second byte.
        config->analogEnabled[i] = (block[kAnalog + i / 8] >> (i % 8)) & 1;
        const BYTE* device = block + kDevice + i * 112;
        const BYTE* channel = block + kChannel + i * 36;
        OMBRA_IPCHANNEL& out = config->digital[i];
        // A slot counts as occupied only when both its device entry and its channel entry say so;
        // otherwise it stays all zero from the reset above.
        if (GetBE32(device) != 1 || channel[0] != 1)
            continue;
        out.enabled = 1;
        // A channel number of 0 is reported as 1, because the field is 1-based.
        out.channel = channel[2] ? channel[2] : 1;
        out.port = GetBE16(device + 76);
        // The address's octets travel in reverse order of the dotted form.
        std::snprintf(out.address, sizeof out.address, "%u.%u.%u.%u", device[55], device[54], device[53],
                      device[52]);
        CopyText(out.user, sizeof out.user, FieldText(device + 4, 32));
    }
    t_lastError = 0;
    return 1;
}

int OMBRA_SetIPChannel(int32_t login, int32_t slot, const OMBRA_IPCHANNEL* camera) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (slot < 0 || slot >= 32)
        return SetError(OMBRA_CHANNEL_ERROR);
    NetIpChannelSet set;
    set.slot = DWORD(slot);
    // For a null or disabled camera only the slot number is filled in, and the other fields keep
    // their initial values.
    if (camera && camera->enabled) {
        set.enabled = 1;
        set.port = camera->port;
        set.channel = camera->channel;
        set.address = FieldText(reinterpret_cast<const BYTE*>(camera->address), sizeof camera->address);
        set.user = FieldText(reinterpret_cast<const BYTE*>(camera->user), sizeof camera->user);
        set.password = FieldText(reinterpret_cast<const BYTE*>(camera->password), sizeof camera->password);
    }
    std::vector<BYTE> answer;
    DWORD st = Exchange(
        *l, [&](DWORD uid, DWORD ip) { return EncodeIpChannelSet(ip, uid, set); }, answer, 16);
    if (st != status::Ok)
        return 0;
    t_lastError = 0;
    return 1;
}

int OMBRA_GetIPCProtocolList(int32_t login, char (*names)[16], uint32_t* numbers, uint32_t max,
                             uint32_t* count) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    // With `max` 0 both arrays may be null, so a caller can ask for the count alone first.
    if (!count || (max && (!names || !numbers)))
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> answer;
    DWORD st = Exchange(
        *l, [&](DWORD uid, DWORD ip) { return BuildRequest(cmd::ExtIpcProtocols, ip, uid); }, answer);
    if (st != status::Ok)
        return 0;
    if (answer.size() < 20)
        return SetError(OMBRA_BAD_DATA);
    const DWORD n = GetBE32(answer.data() + 16);
    // Compares against the number of whole entries received instead of multiplying n, which could
    // overflow for a huge count. The size check above keeps the subtraction from wrapping.
    if (n > (answer.size() - 20) / kIpcProtocolEntry)
        return SetError(OMBRA_BAD_DATA);
    // Stops at the caller's capacity, while `count` still gets the full number: 12 protocols with
    // a `max` of 8 fill 8 entries and report 12.
    for (DWORD i = 0; i < n && i < max; ++i) {
        const BYTE* entry = answer.data() + 20 + i * kIpcProtocolEntry;
        numbers[i] = GetBE32(entry);
        CopyText(names[i], 16, FieldText(entry + 4, 16));
    }
    *count = n;
    t_lastError = 0;
    return 1;
}
