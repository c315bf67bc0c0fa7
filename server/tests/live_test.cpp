#include "server_harness.h"

#include "media/streamgen/writer.h"
#include "sdk/muxora/muxora.h"
#include "sdk/vantsdk/vantsdk.h"

#include <algorithm>
#include <atomic>
#include <functional>

using namespace harness;

namespace {

class LiveTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        theApp.m_Dev[0].IsUsed = 1;
        theApp.m_Dev[0].Camera.MainConnRow = 100; // a stream connection the engine does not know
        mag_ = GetNetLiveBufferMag();
        ASSERT_EQ(mag_->SetChannelClass(0, 1), 1);
        channel_ = mag_->GetLiveChannel(0);
        for (int i = 0; i < 40; ++i)
            header_[i] = static_cast<BYTE>(0xA0 + i);
        channel_->SetStreamHead(0, header_, 40);
        uid_ = LoginAdmin();
    }
    void TearDown() override {
        ServerTest::TearDown();
        mag_->ClearLiveChannel(0);
        theApp.m_Dev[0].Record() = NvrDevRecord();
    }
    // Opens a live stream; the answer's status (and port offset for UDP).
    DWORD Open(Conn& c, bool udp, DWORD* offset = nullptr, DWORD channel = 1) {
        c.Open(port_);
        c.Send(EncodeLiveRequest(udp, 0x7F000001, uid_, channel, false));
        auto a = c.Recv(kLiveAnswerSize);
        if (a.size() < 16)
            return 0;
        if (a.size() != kLiveAnswerSize)
            return GetBE32(a.data() + 8);
        auto answer = DecodeLiveAnswer(a.data(), a.size());
        EXPECT_TRUE(answer);
        EXPECT_TRUE(ChecksumValid(a.data(), a.size()));
        if (answer && answer->status == status::Ok) {
            EXPECT_EQ(answer->headerLength, 40u);
            EXPECT_EQ(std::memcmp(answer->header, header_, 40), 0);
        }
        if (offset && answer)
            *offset = answer->udpPortOffset;
        return answer ? answer->status : 0;
    }
    // Generous: a stalled client's sender first waits out its send time-out, slowly under sanitizers.
    bool WaitReaders(int n) {
        for (int i = 0; i < 2400; ++i) {
            if (channel_->Buffer(0)->ReaderCount() == n)
                return true;
            Sleep(25);
        }
        return false;
    }
    // What the engine's stream callback does with a packet.
    void Feed(const std::vector<BYTE>& data) {
        if (channel_->m_active)
            channel_->Buffer(0)->InputData(data.data(), static_cast<DWORD>(data.size()), 2);
    }
    // The keep-alive a client sends on its live connection.
    static std::vector<BYTE> KeepAlive() {
        NetServerHeader h;
        h.word[0] = kHeaderSize;
        h.word[3] = cmd::LiveKeepAlive;
        std::vector<BYTE> bytes(kHeaderSize);
        EncodeHeader(h, bytes.data());
        return bytes;
    }
    static std::vector<BYTE> Packet(size_t n, int seed) {
        std::vector<BYTE> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = static_cast<BYTE>(seed * 31 + i);
        return v;
    }

    CNetLiveBufferMag* mag_ = nullptr;
    CNetLiveChannel* channel_ = nullptr;
    BYTE header_[40];
    DWORD uid_ = 0;
};

} // namespace

TEST_F(LiveTest, TcpClientsGetTheStreamAndTheSeventhIsRefused) {
    Conn clients[7];
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Open(clients[i], false), status::Ok) << i;
    EXPECT_EQ(Open(clients[6], false), status::TooManyClients);
    ASSERT_TRUE(WaitReaders(6));
    EXPECT_EQ(server_->GetLinkCount(), 6);
    std::list<NetClientInfo> list;
    server_->GetClientList(&list);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list.front().addr, 0x7F000001u);

    std::vector<BYTE> sent;
    for (int p = 0; p < 40; ++p) {
        auto packet = Packet(3000 + p * 500, p);
        Feed(packet);
        sent.insert(sent.end(), packet.begin(), packet.end());
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(clients[i].Recv(sent.size()), sent) << i;

    // Leaving frees the slot: a new client is admitted again.
    clients[0].Close();
    ASSERT_TRUE(WaitReaders(5));
    Conn again;
    EXPECT_EQ(Open(again, false), status::Ok);
}

// Every refusal is the 64-byte live answer, the channel checked before the session, and the
// connection is closed at once (the handler asks for no drain).
TEST_F(LiveTest, RefusalsForChannelSessionAndRight) {
    const DWORD viewer = Login(port_, "viewer", "pw").userId;
    ASSERT_TRUE(CNetServer::SessionNumberShape(viewer));
    const DWORD nobody = kFirstUserId + 100;
    struct {
        const char* what;
        DWORD channel;
        DWORD userId;
        void (*prepare)();
        DWORD status;
    } cases[] = {
        {"channel 0", 0, 0, [] {}, status::BadChannel},
        {"channel 65", 65, 0, [] {}, status::BadChannel},
        {"channel 0 without a session", 0, nobody, [] {}, status::BadChannel},
        {"disabled camera", 1, 0, [] { theApp.m_Dev[0].IsDisabled = 1; }, status::BadChannel},
        {"no stream", 1, 0, [] { theApp.m_Dev[0].Camera.MainConnRow = -1; }, status::BadChannel},
        {"no session", 1, nobody, [] {}, status::NotLoggedIn},
        {"no right", 1, viewer, [] {}, status::NoRight},
    };
    for (const auto& c : cases) {
        theApp.m_Dev[0].IsDisabled = 0;
        theApp.m_Dev[0].Camera.MainConnRow = 100;
        c.prepare();
        // A connected pair: the server's end goes to the handler, the test reads the other.
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        int size = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
        Conn client(ntohs(a.sin_port));
        sockaddr_in peer{};
        size = sizeof peer;
        SOCKET mine = accept(listener, reinterpret_cast<sockaddr*>(&peer), &size);
        closesocket(listener);
        const auto bytes = EncodeLiveRequest(false, 0x7F000001, c.userId ? c.userId : uid_, c.channel, false);
        NetRequest request; // as the dispatcher reads it
        std::copy(bytes.begin(), bytes.end(), request.bytes.begin());
        request.length = DWORD(bytes.size());
        EXPECT_EQ(server_->HandleRequest(mine, request, peer), 0) << c.what;
        closesocket(mine);
        const auto answer = client.Recv(kLiveAnswerSize + 1);
        ASSERT_EQ(answer.size(), kLiveAnswerSize) << c.what;
        EXPECT_TRUE(ChecksumValid(answer.data(), answer.size())) << c.what;
        EXPECT_EQ(GetBE32(answer.data() + 8), c.status) << c.what;
    }
}

// A running stream follows its session: a rights change, a logout and the session sweep end it.
TEST_F(LiveTest, AStreamEndsWithItsSessionOrRight) {
    struct {
        const char* what;
        std::function<void(DWORD uid)> end;
    } cases[] = {
        {"logout", [this](DWORD uid) { Ask(port_, Request(cmd::Logout, uid)); }},
        {"sweep",
         [this](DWORD) {
             server_->SweepSessions();
             server_->SweepSessions();
         }},
        {"right taken",
         [this](DWORD) {
             std::vector<NvrUserRecord> list;
             users_.GetUserList(list);
             list[1].NVRRight[0][0] = 0; // the viewer loses the preview of every channel
             users_.SetUserList(list);
         }},
        {"account locked",
         [this](DWORD) {
             std::vector<NvrUserRecord> list;
             users_.GetUserList(list);
             list[1].UserLock = 1;
             users_.SetUserList(list);
         }},
    };
    for (const auto& c : cases) {
        NvrUserRecord viewer = Account(1, "viewer", "pw");
        viewer.NVRRight[0][0] = 0xFFFFFFFFu;
        std::vector<NvrUserRecord> list;
        users_.GetUserList(list);
        list[1] = viewer;
        users_.SetUserList(list);
        uid_ = Login(port_, "viewer", "pw").userId;
        ASSERT_TRUE(CNetServer::SessionNumberShape(uid_)) << c.what;
        Conn stream;
        ASSERT_EQ(Open(stream, false), status::Ok) << c.what;
        ASSERT_TRUE(WaitReaders(1)) << c.what;
        c.end(uid_);
        EXPECT_TRUE(WaitReaders(0)) << c.what;
        EXPECT_TRUE(stream.ClosedSilently()) << c.what;
    }
}

TEST_F(LiveTest, KeepAlivesAndTheLiveConnectionsPtzFrames) {
    Conn c;
    ASSERT_EQ(Open(c, false), status::Ok);
    ASSERT_TRUE(WaitReaders(1));
    EXPECT_TRUE(c.Send(KeepAlive()));
    // A PTZ frame for its own channel is accepted (three words at most)...
    std::vector<BYTE> ptz = BuildRequest(cmd::Ptz, 0x7F000001, uid_, {1, 5, 0});
    EXPECT_TRUE(c.Send(ptz));
    auto packet = Packet(1000, 1);
    Feed(packet);
    EXPECT_EQ(c.Recv(1000), packet);
    // ...a longer one ends the stream.
    std::vector<BYTE> big = BuildRequest(cmd::Ptz, 0x7F000001, uid_, {1, 5, 0, 0, 0, 0});
    EXPECT_TRUE(c.Send(big));
    EXPECT_TRUE(WaitReaders(0));
    EXPECT_TRUE(c.Recv(1, 15000).empty());
}

TEST_F(LiveTest, UdpClientAnnouncesItsPortFromTheTcpPeerOnly) {
    Conn c;
    DWORD offset = 0;
    ASSERT_EQ(Open(c, true, &offset), status::Ok);
    EXPECT_GE(offset, 1u);
    const int port = static_cast<int>(UdpDataPort(static_cast<DWORD>(port_), 1, offset));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<USHORT>(port));
    server.sin_addr.s_addr = inet_addr("127.0.0.1");
    auto udpFrom = [](const char* address) {
        SOCKET u = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr(address);
        bind(u, reinterpret_cast<sockaddr*>(&local), sizeof local);
        return u;
    };
    SOCKET stranger = udpFrom("127.0.0.2");
    SOCKET mine = udpFrom("127.0.0.1");
    sendto(stranger, "x", 1, 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
    Sleep(100);
    sendto(mine, "x", 1, 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
    ASSERT_TRUE(WaitReaders(1));
    Sleep(200); // the sender connects its socket to the announcing port
    auto packet = Packet(6000, 7);
    Feed(packet);
    auto readDatagram = [](SOCKET u, int ms) {
        fd_set set;
        set.fd_count = 1;
        set.fd_array[0] = u;
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        std::vector<BYTE> out;
        if (select(0, &set, nullptr, nullptr, &tv) == 1) {
            char buf[9000];
            const int n = recv(u, buf, sizeof buf, 0);
            if (n > 0)
                out.assign(buf, buf + n);
        }
        return out;
    };
    EXPECT_EQ(readDatagram(mine, 10000), packet);
    EXPECT_TRUE(readDatagram(stranger, 300).empty());
    closesocket(stranger);
    closesocket(mine);
}

TEST_F(LiveTest, AClientThatStopsReadingIsDroppedWithoutSlowingTheOthers) {
    Conn stalled, reader;
    ASSERT_EQ(Open(stalled, false), status::Ok);
    ASSERT_EQ(Open(reader, false), status::Ok);
    ASSERT_TRUE(WaitReaders(2));
    // Both clients send keep-alives, as real clients do, so that on a slow machine neither stream
    // ends for the want of them: only the stalled client's unread data ends its stream.
    const std::vector<BYTE> keepAlive = KeepAlive();
    auto lastKeepAlive = std::chrono::steady_clock::now();
    // About 40 MB in packets, fed no faster than the reading client takes them (half a pool ahead at
    // most), so that only the stalled client falls behind.
    std::vector<BYTE> sent;
    std::atomic<size_t> received{0};
    std::atomic<bool> fed{false}, reading{true};
    std::thread feeder([&] {
        for (int p = 0; p < 5000 && reading; ++p) {
            auto packet = Packet(8000, p);
            while (reading && sent.size() > received + 400000)
                Sleep(1);
            Feed(packet);
            sent.insert(sent.end(), packet.begin(), packet.end());
        }
        fed = true;
    });
    std::vector<BYTE> got;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < until) {
        if (std::chrono::steady_clock::now() - lastKeepAlive > std::chrono::seconds(2)) {
            lastKeepAlive = std::chrono::steady_clock::now();
            reader.Send(keepAlive);
            stalled.Send(keepAlive);
        }
        auto part = reader.Recv(65536, 200);
        got.insert(got.end(), part.begin(), part.end());
        received = got.size();
        if (part.empty() && fed && got.size() >= 5000u * 8000u)
            break;
    }
    reading = false;
    feeder.join();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    // The stalled client's sender gave up: only one reader is left.
    EXPECT_TRUE(WaitReaders(1));
}

namespace {

// The program stream the transform makes of a stream (its frame records, in order).
void Append(MUXORA_OUTPUT* output, void* user) {
    if (output->dwKind != MUXORA_OUTPUT_HEADER)
        static_cast<std::vector<BYTE>*>(user)->insert(static_cast<std::vector<BYTE>*>(user)->end(),
                                                      output->pData, output->pData + output->dwLength);
}
std::vector<BYTE> Transformed(const std::vector<BYTE>& stream) {
    std::vector<BYTE> out;
    MUXORA_PARAM param{const_cast<BYTE*>(stream.data()), 40, MUXORA_TARGET_PROGRAM_STREAM, 0x1800};
    MUXORA_HANDLE h = nullptr;
    EXPECT_EQ(MUXORA_Create(&h, &param), MUXORA_OK);
    MUXORA_Start(h, 0, 0);
    MUXORA_RegisterOutputDataCallBack(h, Append, &out);
    MUXORA_InputData(h, MUXORA_INPUT_STREAM, stream.data() + 40, DWORD(stream.size() - 40));
    MUXORA_Release(h);
    return out;
}

} // namespace

// A capture-card channel of a repackaging type: a session that asked for it at login gets the program
// stream the transform makes, announced in the answer's header; any other session gets the stream as
// it is.
TEST_F(LiveTest, CaptureChannelsRepackageForSessionsThatAskForIt) {
    vantsdk::Inventory card;
    card.captures = 1;
    card.captureType = 23;
    vantsdk::Configure(card);
    SysLoadCardChannels();
    ASSERT_EQ(theApp.m_LocalChanCount, 1);
    streamgen::GenOptions o;
    o.clip.frames = 20;
    o.clip.gop = 10;
    o.stream.framing = 1;
    std::vector<BYTE> stream;
    streamgen::Manifest manifest;
    std::string error;
    ASSERT_TRUE(streamgen::GenerateStream(o, &stream, &manifest, &error)) << error;
    std::memcpy(header_, stream.data(), 40);
    channel_->SetStreamHead(0, header_, 40);

    Conn plain, repackaged;
    ASSERT_EQ(Open(plain, false), status::Ok);
    // Only the plain login (of older clients, when allowed) carries the flag.
    server_->SetPlainLoginAllowed(true);
    uid_ = Login(port_, "admin", "80613", 0x03001000, nullptr, kLoginMarker, nullptr, 1).userId;
    repackaged.Open(port_);
    repackaged.Send(EncodeLiveRequest(false, 0x7F000001, uid_, 1, false));
    const auto a = repackaged.Recv(kLiveAnswerSize);
    const auto answer = DecodeLiveAnswer(a.data(), a.size());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, status::Ok);
    BYTE expectedHeader[40];
    std::memcpy(expectedHeader, header_, 40);
    expectedHeader[8] = 0x02;
    expectedHeader[9] = 0x00;
    EXPECT_EQ(std::memcmp(answer->header, expectedHeader, 40), 0);
    ASSERT_TRUE(WaitReaders(2));

    for (size_t at = 40; at < stream.size(); at += 4000)
        Feed(std::vector<BYTE>(stream.begin() + long(at),
                               stream.begin() + long(std::min(at + 4000, stream.size()))));
    const std::vector<BYTE> raw(stream.begin() + 40, stream.end());
    EXPECT_EQ(plain.Recv(raw.size()), raw);
    const std::vector<BYTE> expected = Transformed(stream);
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(repackaged.Recv(expected.size()), expected);

    plain.Close();
    repackaged.Close();
    ASSERT_TRUE(WaitReaders(0));
    vantsdk::Configure({});
    SysLoadCardChannels();
    EXPECT_EQ(theApp.m_LocalChanCount, 0);
}
