// Live stream clients: admission of a live request to a channel slot and a live-client entry, the
// answer with the stream header, and per client a watch thread (keep-alives on the request
// connection) and a sender thread (blocks of the channel's buffer over TCP or UDP). Also the small
// channel commands: key frame, channel check and work status. A capture-card channel of a repackaging
// type goes out through the stream transform for sessions that asked for it at login.
#include "server/net_server.h"

#include "net_internal.h"
#include "platform/net/winsock_peer.h"

#include "engine/app_object.h"
#include "engine/engine_log.h"
#include "sdk/muxora/muxora.h"
#include "server/net_buffer.h"
#include "config/system/user_manager.h"

#include <cstring>
#include <new>
#include <vector>

using namespace netproto;

namespace {

struct LiveThreadArgs {
    CNetServer* server;
    NetLiveClient* client;
    BYTE header[kStreamHeaderSize]; // the stream's header as stored (the sender's transform reads it)
};

using netsrv::CloseHard;
using netsrv::SendAll;

// A live client that cannot take a block within this time is dropped.
constexpr DWORD kStalledSendMs = 5000;
// Capture-card channel types: the first two always send the main stream, the others are repackaged
// for sessions that ask for it.
bool MainStreamOnly(LONG type) {
    return type == 18 || type == 19;
}
bool RepackagedType(LONG type) {
    return type == 23 || type == 24 || type == 25;
}
// The stream-type word of a repackaged stream's header: the program stream.
constexpr BYTE kRepackagedType[2] = {0x02, 0x00};
// The transform's settings: the program stream, PES payloads of at most 6 KiB.
constexpr DWORD kTransformTarget = MUXORA_TARGET_PROGRAM_STREAM;
constexpr DWORD kTransformPayload = 0x1800;

// What the transform hands out goes to the client as it comes, in datagrams of at most one block
// for UDP; the stream header (kind 1) reached it with the answer.
void SendTransformOutput(MUXORA_OUTPUT* output, void* user) {
    auto* client = static_cast<NetLiveClient*>(user);
    if (!output || output->dwKind == MUXORA_OUTPUT_HEADER || client->sendFailed)
        return;
    bool sent = true;
    if (client->transport == 1) {
        for (DWORD at = 0; sent && at < output->dwLength; at += NET_BLOCK_MAX) {
            const int n = static_cast<int>(std::min<DWORD>(NET_BLOCK_MAX, output->dwLength - at));
            sent = net::SendDatagram(int(client->dataSocket), output->pData + at, std::size_t(n)) ==
                   net::Status::Ok;
        }
    } else {
        sent = netsrv::SendAll(client->requestSocket, output->pData, output->dwLength, kStalledSendMs);
    }
    if (!sent)
        client->sendFailed = 1;
}

int SendLiveAnswer(SOCKET s, DWORD status, const BYTE* header = nullptr, DWORD offset = 0) {
    NetLiveAnswer a;
    a.status = status;
    if (status == status::Ok) {
        a.headerLength = kStreamHeaderSize; // always 40: a shorter stored header is padded with zeros
        if (header)
            std::memcpy(a.header, header, kStreamHeaderSize);
        a.udpPortOffset = offset;
    }
    const auto bytes = EncodeLiveAnswer(a);
    return netsrv::SendAll(s, bytes) ? static_cast<int>(bytes.size()) : -1;
}

// A refused live request: the live answer with the status, and the connection closes at once.
int Refuse(SOCKET s, DWORD status) {
    SendLiveAnswer(s, status);
    return 0;
}

} // namespace

bool CNetServer::ChannelValid(int index) const {
    if (index < 0 || index >= m_channelCount)
        return false;
    const NvrDevSlot& dev = theApp.m_Dev[index];
    return dev.IsUsed && !dev.IsDisabled && dev.Camera.MainConnRow >= 0;
}

int CNetServer::TakeChannelSlot(int channel, DWORD peer, const NetRequest& request,
                                const netsrv::PoolHolder& holder) {
    NetChannelState& st = m_channels[channel];
    AutoLock lock(st.lock.get());
    if (st.slots == 0x3F || st.count >= NET_CHANNEL_SLOTS)
        return -1;
    std::vector<netsrv::PoolHolder> holders;
    for (int i = 0; i < NET_CHANNEL_SLOTS; ++i)
        if (st.slots & (1u << i))
            holders.push_back(st.holder[i]);
    if (!netsrv::MayTakePlace(kLiveShare, holders, holder))
        return -1;
    for (int i = 0; i < NET_CHANNEL_SLOTS; ++i) {
        if (st.slots & (1u << i))
            continue;
        st.peer[i] = peer;
        st.holder[i] = holder;
        st.stated[i] = request.Address();
        std::memcpy(st.extra[i], request.bytes.data() + 24, 6);
        st.slots = static_cast<BYTE>(st.slots | (1u << i));
        ++st.count;
        return i;
    }
    return -1;
}

void CNetServer::GiveChannelSlot(int channel, int slot) {
    NetChannelState& st = m_channels[channel];
    AutoLock lock(st.lock.get());
    if (slot < 0 || slot >= NET_CHANNEL_SLOTS || !(st.slots & (1u << slot)))
        return;
    --st.count;
    st.peer[slot] = st.stated[slot] = 0;
    st.holder[slot] = {};
    std::memset(st.extra[slot], 0, 6);
    st.slots = static_cast<BYTE>(st.slots & ~(1u << slot));
    if (st.count == 0)
        if (CNetLiveBufferMag* mag = GetNetLiveBufferMag())
            if (CNetLiveChannel* c = mag->GetLiveChannel(channel))
                c->m_active = 0;
}

NetLiveClient* CNetServer::TakeLiveClient(int channel, int slot, DWORD peer) {
    AutoLock lock(m_liveClientLock.get());
    for (int i = 0; i < m_liveCount; ++i) {
        NetLiveClient& c = m_pNetConnects[i];
        if (c.dataSocket != INVALID_SOCKET)
            continue;
        c.dataSocket = 0;
        c.slot = static_cast<BYTE>(slot);
        c.channel = channel;
        c.clientAddr = ntohl(peer);
        c.requestSocket = INVALID_SOCKET;
        c.stop = 0;
        c.udpClosed = 0;
        c.sendFailed = 0;
        c.repackage = 0;
        return &c;
    }
    return nullptr;
}

void CNetServer::FreeLiveClient(NetLiveClient* client) {
    AutoLock lock(m_liveClientLock.get());
    client->slot = 255;
    client->channel = -1;
    client->requestSocket = INVALID_SOCKET;
    client->dataSocket = INVALID_SOCKET;
}

int CNetServer::OnLiveRequest(SOCKET s, const NetRequest& request, const sockaddr_in& peer, int transport) {
    const int index = ChannelIndex(request);
    bool mainStream = request.Word(9) == 0;
    if (!ChannelValid(index))
        return Refuse(s, status::BadChannel);
    const LONG row = theApp.m_Dev[index].Camera.MainConnRow;
    LONG cardType = -1;
    if (index < theApp.m_LocalChanCount) {
        SysGetCardChanType(index, &cardType);
        if (MainStreamOnly(cardType))
            mainStream = true;
    }
    if (!mainStream && !theApp.m_sys.SysConnectSubStream(row))
        return Refuse(s, status::BadChannel);
    CUserManager* users = GetUserManager();
    const LONG account = RequestAccount(request.UserId(), peer.sin_addr.s_addr);
    if (account < 0)
        return Refuse(s, status::NotLoggedIn);
    if (!users || !users->CheckUserRightByID(account, RT_PREVIEW, index))
        return Refuse(s, status::NoRight);
    const bool repackage =
        RepackagedType(cardType) && SessionRepackages(request.UserId(), peer.sin_addr.s_addr);

    const int slot = TakeChannelSlot(index, peer.sin_addr.s_addr, request,
                                     SessionHolder(request.UserId(), peer.sin_addr.s_addr));
    if (slot < 0)
        return Refuse(s, status::TooManyClients);
    NetLiveClient* client = TakeLiveClient(index, slot, peer.sin_addr.s_addr);
    if (!client) {
        GiveChannelSlot(index, slot);
        return Refuse(s, status::TooManyClients);
    }
    CNetLiveBufferMag* mag = GetNetLiveBufferMag();
    CNetLiveChannel* channel = mag ? mag->GetLiveChannel(index) : nullptr;
    if (!channel || channel->AcquireSender(1000) != WAIT_OBJECT_0) {
        FreeLiveClient(client);
        GiveChannelSlot(index, slot);
        return Refuse(s, status::BadChannel);
    }
    auto giveBack = [&](DWORD status) {
        FreeLiveClient(client);
        GiveChannelSlot(index, slot);
        channel->ReleaseSender();
        return Refuse(s, status);
    };

    // The stream header: the one the buffers keep, else the engine's copy; a sub stream connected just
    // now gets a moment for its header to arrive.
    const int stream = mainStream ? 0 : 1;
    BYTE header[NET_HEADER_MAX] = {};
    LONG headerLength = 0;
    for (int tries = 0; headerLength <= 0 && tries < 60; ++tries) {
        if (tries)
            Sleep(50);
        headerLength = channel->GetHeaderLength(stream);
        if (headerLength > 0) {
            std::memcpy(header, channel->GetHeader(stream), std::min<LONG>(headerLength, NET_HEADER_MAX));
        } else {
            headerLength =
                mainStream ? theApp.m_sys.m_DevMainHeadLen[index] : theApp.m_sys.m_DevSubHeadLen[index];
            if (headerLength > 0)
                std::memcpy(header,
                            mainStream ? theApp.m_sys.m_DevMainHead[index] : theApp.m_sys.m_DevSubHead[index],
                            std::min<LONG>(headerLength, STREAM_HEAD_MAX));
        }
    }
    if (headerLength <= 0)
        return giveBack(status::BadChannel);

    SOCKET udp = INVALID_SOCKET;
    int offset = 0;
    if (transport == 1) {
        udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (udp == INVALID_SOCKET)
            return giveBack(status::BadChannel);
        LONG count;
        {
            AutoLock lock(m_channels[index].lock.get());
            count = m_channels[index].count;
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr =
            m_listenAddress.empty() ? htonl(INADDR_ANY) : inet_addr(m_listenAddress.c_str());
        int port = m_port + 200 + 6 * (index + 1) + count;
        for (; port <= 65000; ++port) {
            local.sin_port = htons(static_cast<USHORT>(port));
            if (bind(udp, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
                break;
        }
        if (port > 65000) {
            closesocket(udp);
            return giveBack(status::TooManyClients);
        }
        offset = UdpPortOffset(port, index + 1);
    }

    // The transform reads the header as stored; the client learns from the answer's copy that a
    // program stream comes.
    BYTE stored[kStreamHeaderSize];
    std::memcpy(stored, header, sizeof stored);
    if (repackage)
        std::memcpy(header + 8, kRepackagedType, sizeof kRepackagedType);
    linger off{0, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof off);
    SendLiveAnswer(s, status::Ok, header, static_cast<DWORD>(offset));

    client->requestSocket = s;
    client->userId = request.UserId();
    client->sessionPeer = peer.sin_addr.s_addr;
    client->transport = transport;
    client->mainStream = mainStream ? 1 : 0;
    client->sendFailed = 0;
    client->repackage = repackage ? 1 : 0;
    {
        AutoLock lock(m_liveClientLock.get()); // the slot search reads it
        client->dataSocket = transport == 1 ? udp : 0;
    }
    LiveThreadArgs* args = new (std::nothrow) LiveThreadArgs{this, client, {}};
    if (args)
        std::memcpy(args->header, stored, sizeof stored);
    ThreadStarted();
    HANDLE sender = args ? CreateThread(nullptr, 256 * 1024, LiveSendThread, args, 0, nullptr) : nullptr;
    if (!sender) {
        ThreadEnded();
        delete args;
        if (udp != INVALID_SOCKET)
            closesocket(udp);
        giveBack(status::TooManyClients);
        return 0;
    }
    CloseHandle(sender);
    return kHandedOver;
}

DWORD WINAPI CNetServer::LiveWatchThread(LPVOID parameter) {
    LiveThreadArgs args = *static_cast<LiveThreadArgs*>(parameter);
    delete static_cast<LiveThreadArgs*>(parameter);
    args.server->LiveWatch(args.client);
    return 0;
}

// Keep-alives on the request connection: the stream ends after 10 s without one, on any other
// command, when the client leaves or is blacklisted.
void CNetServer::LiveWatch(NetLiveClient* client) {
    const SOCKET s = client->requestSocket;
    sockaddr_in peer{};
    int size = sizeof peer;
    getpeername(s, reinterpret_cast<sockaddr*>(&peer), &size);
    BYTE head[kHeaderSize];
    while (!client->stop) {
        if (RecvTimed(s, reinterpret_cast<char*>(head), sizeof head, 10) != static_cast<int>(sizeof head))
            break;
        if (IsBlackListed(peer.sin_addr.s_addr) || m_refuseAll)
            break;
        const NetServerHeader h = DecodeHeader(head);
        if (h.Command() == cmd::LiveKeepAlive)
            continue;
        if (h.Command() != cmd::Ptz || h.Length() < kHeaderSize || h.Length() > kHeaderSize + 12)
            break; // a PTZ frame carries three words at most
        BYTE rest[12] = {};
        const int want = static_cast<int>(h.Length() - kHeaderSize);
        if (want > 0 && RecvTimed(s, reinterpret_cast<char*>(rest), want, 10) != want)
            break;
        if (static_cast<LONG>(GetBE32(rest) - 1u) != client->channel)
            break;
    }
    client->stop = 1;
    if (client->transport == 1 && client->dataSocket != 0 && client->dataSocket != INVALID_SOCKET)
        shutdown(client->dataSocket, SD_BOTH); // wakes the sender; it closes the socket
}

DWORD WINAPI CNetServer::LiveSendThread(LPVOID parameter) {
    LiveThreadArgs args = *static_cast<LiveThreadArgs*>(parameter);
    delete static_cast<LiveThreadArgs*>(parameter);
    args.server->LiveSend(args.client, args.header);
    args.server->ThreadEnded();
    return 0;
}

void CNetServer::LiveSend(NetLiveClient* client, const BYTE* header) {
    const int index = client->channel;
    const SOCKET s = client->requestSocket;
    const SOCKET udp = client->transport == 1 ? client->dataSocket : INVALID_SOCKET;
    CNetLiveBufferMag* mag = GetNetLiveBufferMag();
    CNetLiveChannel* channel = mag->GetLiveChannel(index); // held by this sender's permit
    CNetBlockBuffer* buffer = channel->Buffer(client->mainStream ? 0 : 1);

    // The watch thread shares the request socket; it ends before the socket is closed.
    LiveThreadArgs* watchArgs = new (std::nothrow) LiveThreadArgs{this, client, {}};
    HANDLE watch =
        watchArgs ? CreateThread(nullptr, 128 * 1024, LiveWatchThread, watchArgs, 0, nullptr) : nullptr;
    if (!watch) {
        delete watchArgs;
        client->stop = 1;
    }

    // A repackaged stream passes through the transform, which sends what it makes (on this thread).
    MUXORA_HANDLE transform = nullptr;
    BYTE transformHeader[kStreamHeaderSize];
    if (client->repackage && !client->stop) {
        std::memcpy(transformHeader, header, sizeof transformHeader);
        MUXORA_PARAM parameters{transformHeader, kStreamHeaderSize, kTransformTarget, kTransformPayload};
        if (MUXORA_Create(&transform, &parameters) != MUXORA_OK || !transform) {
            transform = nullptr;
            EngineLog().Printf("blackberry muxora_create failed ");
            client->stop = 1;
        } else {
            MUXORA_Start(transform, 0, 0);
            MUXORA_RegisterOutputDataCallBack(transform, SendTransformOutput, client);
            OutputDebugStringA("MUXORA_RegisterOutputDataCallBack start");
        }
    }

    // TCP clients get what is queued in one send (up to 8 blocks); UDP clients one datagram a block.
    const DWORD room = udp != INVALID_SOCKET ? DWORD(buffer->BlockSize()) : 8 * NET_BLOCK_MAX;
    BYTE* data = client->stop ? nullptr : new (std::nothrow) BYTE[8 * NET_BLOCK_MAX];
    if (!data && !client->stop)
        EngineLog().Printf("malloc %d preview data buf failed ", index);
    int reader = -1;
    if (data && !client->stop) {
        theApp.m_sys.SysMakeKeyFrame(theApp.m_Dev[index].Camera.MainConnRow);
        channel->m_active = 1;
        reader = buffer->AddReader();
    }
    bool ok = reader >= 0;
    if (ok && udp != INVALID_SOCKET) {
        // The client announces its port with a datagram from the address of its TCP connection;
        // datagrams from anywhere else are ignored.
        sockaddr_in tcpPeer{};
        int size = sizeof tcpPeer;
        getpeername(s, reinterpret_cast<sockaddr*>(&tcpPeer), &size);
        ok = false;
        const ULONGLONG until = GetTickCount64() + 10000;
        while (!client->stop && GetTickCount64() < until) {
            char probe[100];
            std::size_t got = 0;
            net::Endpoint sender;
            const net::Status received =
                net::ReceiveDatagram(int(udp), probe, sizeof probe, &got, &sender, net::Idle(200));
            if (received == net::Status::TimedOut)
                continue;
            if (received != net::Status::Ok)
                break;
            sockaddr_in from = net::ToSockaddr(sender);
            if (from.sin_addr.s_addr != tcpPeer.sin_addr.s_addr)
                continue;
            ok = connect(udp, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
            break;
        }
    } else if (ok) {
        // A client that stops reading is dropped once a block cannot be sent for 5 s.
        const DWORD timeout = kStalledSendMs;
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
    if (ok) {
        // The data event alone is waited for: a stop sets it too.
        HANDLE dataEvent = buffer->GetReaderDataEvent(reader);
        // 10 s without a block to send ends the stream, however often the event wakes the sender.
        DWORD lastData = GetTickCount();
        // A logout, the session sweep, a changed right or a locked or deleted account ends the stream
        // within a second.
        DWORD lastCheck = GetTickCount();
        while (!client->stop && m_running) {
            if (GetTickCount() - lastCheck >= 500) {
                lastCheck = GetTickCount();
                if (!LiveStillAllowed(client))
                    break;
            }
            const DWORD w = WaitForSingleObject(dataEvent, 200);
            if (buffer->ReaderStopped(reader))
                break;
            if (w != WAIT_TIMEOUT && w != WAIT_OBJECT_0)
                break;
            // Send while blocks are queued; wait again once the queue is empty (the next block then
            // sets the event).
            bool failed = false;
            for (int sends = 0; !failed && !client->stop; ++sends) {
                DWORD length = 0;
                if (buffer->ReadBlocks(reader, data, room, &length) == 0)
                    break;
                lastData = GetTickCount();
                if (transform)
                    failed = client->sendFailed ||
                             MUXORA_InputData(transform, MUXORA_INPUT_STREAM, data, length) != MUXORA_OK ||
                             client->sendFailed;
                else if (udp != INVALID_SOCKET)
                    failed = net::SendDatagram(int(udp), data, length) != net::Status::Ok;
                else
                    failed = !SendAll(s, data, length, kStalledSendMs);
                if (buffer->ReaderStopped(reader))
                    failed = true; // told to stop while data kept coming
            }
            if (failed || GetTickCount() - lastData >= 10000)
                break;
        }
    }

    // Clean-up: the reader, the watch thread, both sockets, the channel slot, the entry, the permit.
    if (reader >= 0)
        buffer->RemoveReader(reader);
    client->stop = 1;
    shutdown(s, SD_BOTH);
    if (watch) {
        WaitForSingleObject(watch, INFINITE);
        CloseHandle(watch);
    }
    TrackSocket(s, false);
    CloseHard(s);
    if (udp != INVALID_SOCKET)
        closesocket(udp);
    if (transform) {
        MUXORA_Stop(transform);
        MUXORA_Release(transform);
    }
    client->repackage = 0;
    client->sendFailed = 0;
    GiveChannelSlot(index, client->slot);
    FreeLiveClient(client);
    channel->ReleaseSender();
    delete[] data;
}

bool CNetServer::LiveStillAllowed(const NetLiveClient* client) {
    return StillAllowed(client->userId, client->sessionPeer, RT_PREVIEW, client->channel);
}

// ---- key frame, channel check, work status ----

int CNetServer::OnMakeKeyFrame(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    const int index = ChannelIndex(request);
    if (index < 0 || index >= m_channelCount || !theApp.m_Dev[index].IsUsed || theApp.m_Dev[index].IsDisabled)
        return SendShortAnswer(s, status::BadChannel);
    theApp.m_sys.SysMakeKeyFrame(theApp.m_Dev[index].Camera.MainConnRow);
    return SendShortAnswer(s, status::Ok);
}

int CNetServer::OnCheckChannel(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    const int index = ChannelIndex(request);
    const bool ok =
        index >= 0 && index < m_channelCount && theApp.m_Dev[index].IsUsed && !theApp.m_Dev[index].IsDisabled;
    return SendShortAnswer(s, ok ? status::Ok : status::BadChannel);
}

int CNetServer::OnWorkStatus(SOCKET s, const NetRequest&, const sockaddr_in&, int size) {
    std::vector<BYTE> answer(static_cast<size_t>(size), 0);
    PutBE32(answer.data() + 8, status::Ok);
    SealFrame(answer.data(), answer.size());
    return SendAll(s, answer.data(), static_cast<DWORD>(answer.size())) ? 1 : 0;
}
