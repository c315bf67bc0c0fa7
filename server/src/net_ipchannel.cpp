// The IP-channel table's writing side (one digital slot a request) and the list of camera protocols
// the station can add. Cameras are added and removed through the engine, as the operator's camera
// page does; the table itself is read by OnGetIpChannels.
#include "server/net_server.h"

#include "net_internal.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"

#include <cstring>
#include <optional>

using namespace netproto;

namespace {

constexpr LONG kFirstIpSlot = 32;

int Answer(SOCKET s, DWORD st) {
    return CNetServer::SendShortAnswer(s, st) > 0 ? 1 : 0;
}

bool SameCamera(const NvrDevSlot& dev, const NetIpChannelSet& set) {
    return set.address == dev.DevIP && LONG(set.port) == dev.ServPort &&
           set.user == std::string(dev.cUserName, strnlen(dev.cUserName, sizeof dev.cUserName)) &&
           dev.Camera.CameraIndex == LONG(set.channel) - 1 &&
           (set.password.empty() ||
            set.password == std::string(dev.cPassword, strnlen(dev.cPassword, sizeof dev.cPassword)));
}

} // namespace

int CNetServer::OnSetIpChannel(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    std::optional<NetIpChannelSet> set = DecodeIpChannelSet(request);
    if (!set)
        return Answer(s, status::BadSize);
    const LONG slot = kFirstIpSlot + LONG(set->slot);
    if (set->slot >= 32 || slot < theApp.m_FirstNetSlot || theApp.m_Dev[slot].IsLocal)
        return Answer(s, status::BadChannel);
    // The slot is read and emptied under the configuration lock; the camera is added with no lock
    // held, as the camera page does, so that a host slow to answer the login keeps no configuration
    // reader waiting. The add takes the slot only if it is still free.
    CConfigOwner& owner = ConfigOwner();
    std::string password = set->password;
    // The answer when the request ends here; none when the camera is to be added.
    const std::optional<DWORD> answered = [&]() -> std::optional<DWORD> {
        CheckedAutoLock change(owner.Lock());
        const NvrDevSlot& dev = theApp.m_Dev[slot];
        DWORD address = 0;
        char text[16] = {};
        std::strncpy(text, set->address.c_str(), sizeof text - 1);
        if (set->enabled && (set->port == 0 || set->port > 65535 || set->channel == 0 || set->channel > 64 ||
                             set->user.empty() || !ConvertIPAddress(text, &address, 1) || address == 0 ||
                             address == 0xFFFFFFFFu))
            return status::BadSize;
        if (dev.IsUsed && set->enabled && SameCamera(dev, *set))
            return status::Ok;
        // The stored password goes only where the camera already is: a change of its address or
        // port needs the password again (else a client points the slot at its own host and receives
        // the device password's digest). Other changes keep it (the table never tells the client
        // what it is).
        if (password.empty() && dev.IsUsed && set->enabled) {
            if (set->address != dev.DevIP || LONG(set->port) != dev.ServPort)
                return status::BadSize;
            password.assign(dev.cPassword, strnlen(dev.cPassword, sizeof dev.cPassword));
        }
        if (dev.IsUsed && owner.DeleteDevice(slot) != ConfigStatus::Ok)
            return status::SaveFailed;
        if (!set->enabled)
            return status::Ok;
        return std::nullopt;
    }();
    if (answered)
        return Answer(s, *answered);
    AddCameraRequest add;
    std::strncpy(add.CameraName, set->address.c_str(), sizeof add.CameraName - 1);
    std::strncpy(add.Address, set->address.c_str(), sizeof add.Address - 1);
    std::strncpy(add.User, set->user.c_str(), sizeof add.User - 1);
    std::strncpy(add.Password, password.c_str(), sizeof add.Password - 1);
    add.Port = LONG(set->port);
    add.Channel = LONG(set->channel) - 1;
    add.Slot = slot;
    // A camera that does not answer yet is added all the same (the engine logs in to it later); a
    // refusal leaves the slot free.
    return Answer(s, owner.AddCamera(add) == ConfigStatus::Ok ? status::Ok : status::SaveFailed);
}

int CNetServer::OnGetIpcProtocols(SOCKET s, const NetRequest&, const sockaddr_in&) {
    // The station adds cameras that speak its own device protocol only.
    static const char* const kProtocols[] = {"Ombra"};
    std::vector<BYTE> block(4 + kIpcProtocolEntry * std::size(kProtocols), 0);
    PutBE32(block.data(), DWORD(std::size(kProtocols)));
    for (std::size_t i = 0; i < std::size(kProtocols); ++i) {
        BYTE* entry = block.data() + 4 + i * kIpcProtocolEntry;
        PutBE32(entry, DWORD(i));
        std::strncpy(reinterpret_cast<char*>(entry + 4), kProtocols[i], 15);
    }
    return netsrv::SendBlockAnswer(s, status::Ok, block.data(), block.size()) ? 1 : 0;
}
