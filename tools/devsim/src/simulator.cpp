/*
 * Plays the recorder's side of the device protocol. AcceptLoop gives each connection a thread, in
 * which Serve reads one request and Dispatch picks the handler that answers it or keeps the
 * connection for live video, alarms or voice. The setters and Command change state in Impl that
 * these threads read, under the mutex m or in atomics. TimerLoop pushes alarm reports to the
 * connections OnAlarmChannel has marked, and RegisterLoop announces the device. Locks nest in the
 * order timerMutex, m, sendMutex. Start opens the port and starts the threads; Stop ends and joins
 * them.
 */
#include "tools/devsim/simulator.h"

#include <jpeglib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "tools/devsim/frame_source.h"
#include "sdk/ipsolo/registration.h"
#include "sdk/ombra/net_io.h"
#include "server/protocol/digest.h"
#include "server/protocol/net_protocol.h"

using namespace netproto;
using ombra_net::Socket;
using Clock = std::chrono::steady_clock;

namespace devsim {

// Each item is split at its first colon, so a password may be empty or contain colons but not
// commas: "admin:12345,op:a:b" gives op the password a:b. The list is filled as parsing goes on,
// so after a false return it can hold the items before the bad one. Empty text yields no item and
// returns false.
bool ParseAccounts(const std::string& text, std::vector<Account>& out) {
    out.clear();
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        auto colon = item.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        out.push_back({item.substr(0, colon), item.substr(colon + 1)});
    }
    return !out.empty();
}

namespace {

constexpr int kRequestWaitMs = 5000;
// A live client that sends nothing for this long is dropped; each message accepted in Stream
// starts the count again.
constexpr int kLiveSilenceMs = 10000;
// Main and sub streams of a channel share this limit: with six open, a seventh is refused
// whichever it asks for.
constexpr int kClientsPerChannel = 6;

// Configuration blocks hold their numbers little-endian, unlike the frames built with PutBE32
// further down. Nothing is checked: the caller must keep at + 4 within the block.
void PutLe(std::vector<BYTE>& b, std::size_t at, DWORD v) {
    PutLE32(b.data() + at, v);
}
void PutLe16(std::vector<BYTE>& b, std::size_t at, std::uint16_t v) {
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}

// A block's first four bytes carry its own size, so one of 892 bytes starts with 7C 03 00 00.
// OnConfig and SetConfigBlock write this field again after each change.
std::vector<BYTE> Block(std::size_t size) {
    std::vector<BYTE> b(size, 0);
    PutLe(b, 0, DWORD(size));
    return b;
}

// Configuration blocks as a device holds them after a reset: the values the station writes for a
// device it cannot reach.
std::vector<BYTE> DefaultPicture(int channel0) {
    // The enable bytes and upload bits that SourceEnabled looks at, from byte 52 on, stay zero, so
    // a device with these defaults reports no channel alarm until they are switched on.
    auto b = Block(892);
    std::string name = "Camera " + std::to_string(channel0 + 1);
    // The name has bytes 4 to 35 to itself. With at most 16 channels the longest, "Camera 16",
    // takes 9 of them, and the block's zeros end it.
    std::memcpy(b.data() + 4, name.data(), name.size());
    // The video standard the pictures are made in: 2, the 576-line standard (the sizes of
    // ResolutionSize), so a station names the sizes the device really sends.
    PutLe(b, 36, 2);
    b[40] = b[41] = b[42] = b[43] = 128;
    PutLe(b, 44, 1);
    PutLe16(b, 48, 0);
    PutLe16(b, 50, 32);
    PutLe(b, 844, 1);
    PutLe(b, 880, 1);
    b[890] = 2;
    return b;
}

std::vector<BYTE> DefaultCompression() {
    // Byte 5 picks the main picture size for StreamShape and OnCapture. The values at 16 and 32
    // are the key-frame intervals of the main and sub stream in pictures: at 25 a second, 30 means
    // a key frame every 1.2 s and 4 one every 0.16 s.
    auto b = Block(36);
    b[4] = 1, b[5] = 3, b[6] = 1, b[7] = 2;
    PutLe(b, 8, 0x80100000);
    PutLe(b, 12, 0);
    PutLe16(b, 16, 30);
    b[18] = 2;
    b[20] = 0, b[21] = 0, b[22] = 1, b[23] = 3;
    PutLe(b, 24, 0x80008000);
    PutLe(b, 28, 7);
    PutLe16(b, 32, 4);
    b[34] = 2;
    return b;
}

std::vector<BYTE> DefaultEventCompression() {
    // Held for a station to read and write; the streams take their settings from block 204
    // instead.
    auto b = Block(28);
    b[4] = 1, b[5] = 3, b[6] = 1, b[7] = 2;
    PutLe(b, 8, 0x80100000);
    return b;
}

// Draws a diagonal grey ramp that repeats every 32 pixels: the pixel at x, y is shade + ((x + y) &
// 31), so shade 12 gives values from 12 to 43. OnCapture derives the shade from the channel, which
// makes captures of different channels differ.
std::vector<BYTE> EncodeJpeg(int width, int height, BYTE shade, int quality) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The library's standard handler ends the process on a fatal error, so there is no failure
    // path below.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With mem null the library allocates the output and enlarges it as needed. The buffer belongs
    // to the caller, hence the free at the end, and its pointer and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<BYTE> row(std::size_t(width), 0);
    // jpeg_write_scanlines advances next_scanline, which is both the loop counter and the y of the
    // row being drawn.
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x)
            row[std::size_t(x)] = BYTE(shade + ((x + int(c.next_scanline)) & 31));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<BYTE> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

} // namespace

// The threads hold plain pointers to this object, so it may be destroyed only after Stop has
// joined them, which the destructor of Simulator sees to.
struct Simulator::Impl {
    // Shared by the list conns, the connection's own thread and, while it sends, the timer thread;
    // the last holder frees it.
    struct Conn {
        Socket sock;
        std::mutex sendMutex;
        std::thread thread;
        std::atomic<bool> done{false};
        bool alarmClient = false;
    };

    SimConfig cfg;
    mutable std::mutex m; // guards everything below but the atomics
    Socket listener;
    std::thread acceptThread, timerThread, registerThread;
    // 0 until the first attempt has ended, then 1 after an accepted registration and 2 after a
    // failed one.
    std::atomic<int> registrationStatus{0};
    std::atomic<bool> running{false};
    std::list<std::shared_ptr<Conn>> conns;
    // True means logged in. The position gives the user id: kFirstUserId plus the index.
    bool sessions[kSessionSlots] = {};
    std::map<std::pair<DWORD, int>, std::vector<BYTE>> blocks; // (get command, index)
    std::set<DWORD> unsupportedBlocks;                         // get commands answered as unknown
    std::set<std::pair<int, int>> activeAlarms;                // (type, index)
    std::uint32_t relays = 0;
    std::map<int, std::string> lastPtz;
    std::map<int, std::vector<std::string>> ptzLog; // every PTZ request of a channel, oldest first
    int liveClients[64] = {};
    std::atomic<int> liveKeepAlives{0};
    std::atomic<bool> keyRequest[64];
    std::atomic<bool> stall{false}, refuseLogin{false}, accountGone{false}, voiceBusy{false},
        refuseConfigReads{false};
    std::atomic<int> loginsRefused{0};
    std::atomic<bool> holdLive{false};
    int heldLive = 0;                          // live requests held unanswered, under m
    std::vector<std::vector<BYTE>> voiceHeard; // the payloads of the talk frames heard, under m
    Clock::time_point downUntil{};
    UpgradeOutcome upgradeOutcome = UpgradeOutcome::Ok;
    int upgradeDelayMs = 0;
    Simulator::UpgradeProgress upgrade;
    // Seconds to add to the host clock for the device's own time; a set of the clock stores it and
    // Stream adds it to the wall clock of each frame.
    std::atomic<long> clockOffset{0};
    std::mutex timerMutex;
    std::condition_variable timerCv;
    bool pulseNow = false; // under timerMutex: report the active alarms at once
    unsigned challengeCounter = 0;

    explicit Impl(SimConfig c) : cfg(std::move(c)) {
        // Values out of range are pulled in: 0 channels become 1. With at most 16, a channel that
        // passes ChannelValid also fits the arrays of 64 entries.
        cfg.channels = std::clamp(cfg.channels, 1, 16);
        cfg.alarmInputs = std::clamp(cfg.alarmInputs, 0, 96);
        cfg.alarmOutputs = std::clamp(cfg.alarmOutputs, 0, 96);
        if (cfg.serial.empty())
            cfg.serial = "SIM-" + cfg.address;
        // The array of atomics has no initialiser of its own, so it gets its values here, before a
        // stream thread can read it.
        for (auto& k : keyRequest)
            k = false;
        // The second part of the key counts from 1 for channels, but from 0 for alarm inputs and
        // outputs. Blocks are created only in this constructor and keep their size afterwards, so
        // fixed offsets into an existing block stay valid.
        for (int ch = 0; ch < cfg.channels; ++ch) {
            blocks[{200, ch + 1}] = DefaultPicture(ch);
            blocks[{204, ch + 1}] = DefaultCompression();
            blocks[{132, ch + 1}] = DefaultEventCompression();
            auto ptz = Block(400);
            PutLe(ptz, 4, 9600);
            ptz[8] = 3;
            blocks[{110, ch + 1}] = ptz;
        }
        for (int i = 0; i < cfg.alarmInputs; ++i)
            blocks[{114, i}] = Block(272);
        for (int i = 0; i < cfg.alarmOutputs; ++i)
            blocks[{116, i}] = Block(152);
        auto net = Block(376);
        // A dotted address has at most 15 characters, so it ends by byte 18, and byte 19 stays
        // zero ahead of the mask at 20.
        std::memcpy(net.data() + 4, cfg.address.data(), std::min<std::size_t>(cfg.address.size(), 15));
        std::memcpy(net.data() + 20, "255.0.0.0", 9);
        blocks[{102, 0}] = net;
    }

    // ---- plumbing ----
    static bool Send(Conn& c, const void* data, std::size_t size) {
        // The lock covers the whole message, so an answer and a report from the timer thread
        // cannot mix their bytes. Some handlers answer while they hold m, so m must not be locked
        // by code that holds sendMutex.
        std::lock_guard lk(c.sendMutex);
        return ombra_net::SendAll(c.sock.Fd(), data, size);
    }
    template <std::size_t N> static bool Send(Conn& c, const std::array<BYTE, N>& a) {
        return Send(c, a.data(), a.size());
    }
    static bool SendShort(Conn& c, DWORD st) { return Send(c, EncodeShortAnswer(st)); }

    bool SessionActive(DWORD uid) {
        std::lock_guard lk(m);
        // The id is checked before it becomes a subscript; one that is not valid counts as not
        // logged in.
        return UserIdValid(uid) && sessions[uid - kFirstUserId];
    }
    bool ChannelValid(DWORD ch1) const { return ch1 >= 1 && ch1 <= DWORD(cfg.channels); }

    std::vector<BYTE> GetBlock(DWORD cmd, int index) {
        // Returns a copy, so the caller can work on it while another thread changes the block; an
        // empty one means there is no such block. It locks m itself and must not be called with m
        // held.
        std::lock_guard lk(m);
        auto it = blocks.find({cmd, index});
        return it == blocks.end() ? std::vector<BYTE>{} : it->second;
    }

    // ---- accept loop and dispatcher ----
    void AcceptLoop() {
        // The 100 ms wait in Accept also paces the cleanup: each pass joins and removes the
        // finished connections, whether or not a client came, and tests running again.
        while (running) {
            Socket s = ombra_net::Accept(listener, 100);
            {
                std::lock_guard lk(m);
                for (auto it = conns.begin(); it != conns.end();) {
                    if ((*it)->done) {
                        (*it)->thread.join();
                        it = conns.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            if (!s.Valid())
                continue;
            {
                std::lock_guard lk(m);
                if (Clock::now() < downUntil)
                    continue; // rebooting: the connection is closed at once
            }
            // A peer that stops reading for 10 s is dropped rather than holding a sender up.
            timeval tv{10, 0};
            setsockopt(s.Fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            auto c = std::make_shared<Conn>();
            c->sock = std::move(s);
            std::lock_guard lk(m);
            conns.push_back(c);
            c->thread = std::thread([this, c] {
                Serve(*c);
                c->sock.Shutdown();
                // Has to stay the thread's last step. AcceptLoop joins a connection marked done
                // while holding m, and would wait for ever if the thread still needed m.
                c->done = true;
            });
        }
    }

    // Handles one request per connection. The first four bytes are the big-endian length of the
    // whole request, themselves included: 36 means that 32 more follow. The length is checked
    // before the second read because it decides how much goes into raw.
    void Serve(Conn& c) {
        int fd = c.sock.Fd();
        BYTE raw[kMaxRequest] = {};
        if (ombra_net::RecvExact(fd, raw, 4, kRequestWaitMs) != 4)
            return;
        DWORD length = GetBE32(raw);
        if (!RequestLengthValid(length))
            return; // dropped without an answer
        std::size_t got = 4 + ombra_net::RecvExact(fd, raw + 4, length - 4, kRequestWaitMs);
        NetRequest req;
        // A short second read is not tested separately; got tells ParseRequest how many bytes
        // really came.
        if (ParseRequest(raw, got, req) != RequestCheck::Ok)
            return;
        bool hold = Dispatch(c, req);
        if (hold)
            ombra_net::WaitReadable(fd, 5000); // the client closes after reading the answer
    }

    // Returns true when the answer was sent and the connection should wait for the client to close.
    bool Dispatch(Conn& c, const NetRequest& r) {
        DWORD uid = r.UserId();
        // This check and needChannel send the refusal themselves. A case that gets false from them
        // just returns true, which leaves the client time to read it.
        auto needSession = [&] {
            if (SessionActive(uid))
                return true;
            SendShort(c, status::NotLoggedIn);
            return false;
        };
        auto needChannel = [&] {
            if (ChannelValid(r.Channel()))
                return true;
            SendShort(c, status::BadChannel);
            return false;
        };
        switch (r.Command()) {
        case cmd::Login:
            return OnLogin(c, r);
        case cmd::Logout:
        case cmd::KeepAlive: {
            std::lock_guard lk(m);
            bool active = sessions[uid - kFirstUserId];
            // active was read before the slot is cleared, so the first logout of a session is
            // answered with Ok and a repeated one with NotLoggedIn.
            if (r.Command() == cmd::Logout)
                sessions[uid - kFirstUserId] = false;
            return SendShort(c, active ? status::Ok : status::NotLoggedIn);
        }
        case cmd::LiveTcp: {
            // Live refusals come in the live answer's own form, then the connection closes.
            NetLiveAnswer refusal;
            // The channel is judged before the session, so a request that fails on both gets
            // BadChannel.
            refusal.status = !ChannelValid(r.Channel()) ? status::BadChannel
                             : !SessionActive(uid)      ? status::NotLoggedIn
                                                        : status::Ok;
            if (refusal.status != status::Ok) {
                Send(c, EncodeLiveAnswer(refusal));
                return false;
            }
            OnLive(c, r);
            return false;
        }
        case cmd::MakeKeyFrame:
        case cmd::CheckChannel:
            if (!needChannel())
                return true;
            // Only raises a flag; a stream of the channel takes it up when its next frame is due.
            if (r.Command() == cmd::MakeKeyFrame)
                keyRequest[r.Channel() - 1] = true;
            return SendShort(c, status::Ok);
        case cmd::Capture:
            return OnCapture(c, r);
        case cmd::Ptz:
        case cmd::PtzEx:
        case cmd::PtzSelZoom: {
            if (!needChannel() || !needSession())
                return true;
            std::ostringstream text;
            // Both forms become text for LastPtz and PtzLog: "zoom" with five signed words, or the
            // decoded command with word 10, such as "start 21 4".
            if (r.Command() == cmd::PtzSelZoom) {
                text << "zoom";
                for (int w = 9; w <= 13; ++w)
                    text << ' ' << LONG(r.Word(w));
            } else {
                PtzCommand p = DecodePtzCommandWord(r.Word(9));
                text << (p.stop ? "stop " : "start ") << p.command << ' ' << r.Word(10);
            }
            std::lock_guard lk(m);
            lastPtz[int(r.Channel()) - 1] = text.str();
            auto& log = ptzLog[int(r.Channel()) - 1];
            // The oldest entry goes before the new one is added, so the log never holds more than
            // kPtzLogLength.
            if (log.size() >= kPtzLogLength)
                log.erase(log.begin());
            log.push_back(text.str());
            return SendShort(c, status::Ok);
        }
        case cmd::SetAlarmOut: {
            DWORD out = r.Word(8);
            if (out > 95)
                return SendShort(c, status::OutputOutOfRange);
            std::lock_guard lk(m);
            // Outputs 32 to 95 are answered with Ok but leave no trace, since relays has 32 bits
            // and a longer shift would be undefined. For output 1 the mask is 2: a value of 1 sets
            // that bit, another value clears it.
            if (out < 32)
                relays = r.Word(9) == 1 ? (relays | 1u << out) : (relays & ~(1u << out));
            return SendShort(c, status::Ok);
        }
        case cmd::GetAlarmOut: {
            std::array<BYTE, 20> a{};
            PutBE32(a.data() + 8, status::Ok);
            {
                std::lock_guard lk(m);
                PutBE32(a.data() + 16, relays);
            }
            SealFrame(a.data(), a.size());
            return Send(c, a);
        }
        case cmd::AlarmChannel:
        case cmd::AlarmChannelEx:
            if (!needSession())
                return true;
            OnAlarmChannel(c);
            return false;
        case cmd::VoiceTalk:
            OnVoice(c);
            return true;
        case cmd::FileSearch:
        case cmd::FileSearchEx: {
            // No recordings are kept: an empty list.
            SendShort(c, status::Ok);
            // The flag is in word 10 of FileSearch and word 11 of FileSearchEx. If it is zero, a
            // begin mark precedes the end mark; otherwise the end mark comes alone.
            DWORD listFlag = r.Word(r.Command() == cmd::FileSearch ? 10 : 11);
            if (!listFlag)
                Send(c, EncodeMark(frame::ListBegin));
            return Send(c, EncodeMark(frame::ListEnd));
        }
        case cmd::WorkStatus: {
            if (!needSession())
                return true;
            std::vector<BYTE> a(812, 0);
            PutBE32(a.data() + 8, status::Ok);
            SealFrame(a.data(), a.size());
            return Send(c, a.data(), a.size());
        }
        case cmd::ExtGetConfig:
        case cmd::ExtSetConfig:
            return OnConfig(c, r);
        case cmd::ExtReboot:
            if (!needSession())
                return true;
            // The answer has to go first: DoReboot shuts down every connection, this one included.
            SendShort(c, status::Ok);
            DoReboot(3000);
            return false;
        case cmd::ExtUpgrade:
            if (!needSession())
                return true;
            return OnUpgrade(c, r);
        default:
            return SendShort(c, status::UnknownCommand);
        }
    }

    // ---- login ----
    int NewSession() {
        // Takes the lowest free slot and turns it into a user id; SessionActive goes the other
        // way. With all slots taken it returns -1, which OnLogin answers with a refusal.
        std::lock_guard lk(m);
        for (int i = 0; i < kSessionSlots; ++i)
            if (!sessions[i]) {
                sessions[i] = true;
                return int(kFirstUserId) + i;
            }
        return -1;
    }

    // The plain form is decided on this one request. The challenge form sends a challenge, reads a
    // second request from the same connection and checks the credentials in it against that
    // challenge. The refusal switches are tested after both, so a refused challenge login still
    // runs through the whole exchange.
    bool OnLogin(Conn& c, const NetRequest& r) {
        NetLoginRequest req = DecodeLoginRequest(r);
        NetLoginAnswer a;
        a.version = 0;
        if (!req.markerOk) {
            a.status = status::LoginMalformed;
            return Send(c, EncodeLoginAnswer(a));
        }
        bool challenge = IsChallengeVersion(req.version);
        const Account* who = nullptr;
        if (challenge) {
            a.version = NetProtocolVersion;
            std::string seed;
            {
                std::lock_guard lk(m);
                // The counter makes the seeds of two logins differ even if the clock gives the
                // same time for both; m guards it.
                seed = std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "/" +
                       std::to_string(++challengeCounter) + "/" + std::to_string(req.clientIp);
            }
            std::string ch = MakeChallenge(seed);
            if (!Send(c, EncodeChallengeMessage(ch)))
                return false;
            BYTE buf[1024] = {};
            std::size_t n = 0;
            if (net::RecvSome(c.sock.Fd(), buf, sizeof buf, &n, net::Idle(10000)) != net::Status::Ok)
                return false;
            NetRequest second;
            std::memcpy(second.bytes.data(), buf, n);
            NetLoginRequest answer = DecodeLoginRequest(second);
            // The first matching account wins; entries with an empty user name are passed over in
            // this form.
            for (auto& acc : cfg.accounts)
                if (!acc.user.empty() && ChallengeCredentialsMatch(answer, ch, acc.user, acc.password)) {
                    who = &acc;
                    break;
                }
        } else {
            a.version = req.version;
            for (auto& acc : cfg.accounts)
                if (PlainCredentialsMatch(req, acc.user, acc.password)) {
                    who = &acc;
                    break;
                }
        }
        DWORD refused = challenge ? status::ChallengeRefused : status::PlainRefused;
        // Unknown credentials and both switches end here and are counted. accountGone decides the
        // status before anything else; otherwise the form of login does. A plain refusal carries
        // version 0, while a challenge refusal keeps NetProtocolVersion.
        if (!who || refuseLogin || accountGone) {
            ++loginsRefused;
            a.status = accountGone ? status::AccountGone : refused;
            if (!challenge)
                a.version = 0;
            return Send(c, EncodeLoginAnswer(a));
        }
        // Credentials are accepted by now. A full session table is answered with PlainRefused in
        // either form and does not count in loginsRefused.
        int uid = NewSession();
        if (uid < 0) {
            a.status = status::PlainRefused;
            return Send(c, EncodeLoginAnswer(a));
        }
        a.status = status::Ok;
        a.userId = DWORD(uid);
        LoginDeviceInfo info{};
        std::memcpy(info.serial, cfg.serial.data(), std::min<std::size_t>(cfg.serial.size(), 47));
        info.alarmInputs = BYTE(cfg.alarmInputs);
        info.alarmOutputs = BYTE(cfg.alarmOutputs);
        info.reserved = 1;
        info.deviceType = BYTE(cfg.deviceType);
        info.channelCount = BYTE(cfg.channels);
        info.firstChannel = 1;
        AnswerPropsFromDeviceInfo(info, a);
        a.props[6] = 15;
        a.props[7] = 1;
        a.props[8] = 32;
        return Send(c, EncodeLoginAnswer(a));
    }

    // ---- live ----
    // False when the client gave up (closed) or the device stopped while the request was held.
    bool HoldLive(Conn& c) {
        {
            // Returns at once unless holdLive is set. Otherwise the request is counted for
            // HeldLiveRequests and waits in steps of 10 ms without holding m, so that setters and
            // other connections go on; clearing holdLive releases it with true.
            std::lock_guard lk(m);
            if (!holdLive)
                return true;
            ++heldLive;
        }
        bool waiting = true;
        while (waiting && holdLive && running)
            waiting = ombra_net::WaitReadable(c.sock.Fd(), 10) == 0; // readable: closed or spoke
        std::lock_guard lk(m);
        --heldLive;
        return waiting && running;
    }

    // A place on the channel is taken under m before the source is made, so two clients cannot
    // both get the last one. Once liveClients is raised, each path must reach the decrement at the
    // end; the refusal for too many clients returns before raising it.
    void OnLive(Conn& c, const NetRequest& r) {
        if (!HoldLive(c))
            return;
        int ch0 = int(r.Channel()) - 1;
        bool sub = r.Word(9) != 0;
        {
            std::lock_guard lk(m);
            if (liveClients[ch0] >= kClientsPerChannel) {
                NetLiveAnswer a;
                a.status = status::TooManyClients;
                Send(c, EncodeLiveAnswer(a));
                return;
            }
            ++liveClients[ch0];
        }
        int width, height, interval;
        StreamShape(ch0 + 1, sub, width, height, interval);
        auto source = MakeVideoSource(width, height, cfg.frameRate, interval);
        NetLiveAnswer a;
        if (!source) {
            a.status = status::BadChannel; // no sender for this picture size
            Send(c, EncodeLiveAnswer(a));
        } else {
            a.status = status::Ok;
            // The stream header travels inside the answer, so frames follow only if that send
            // succeeded.
            a.headerLength = kStreamHeaderSize;
            auto h = source->Header();
            std::memcpy(a.header, h.data(), h.size());
            if (Send(c, EncodeLiveAnswer(a)))
                Stream(c, ch0, sub, interval, *source);
        }
        std::lock_guard lk(m);
        --liveClients[ch0];
    }

    // Picture size and key-frame interval of a channel's main or sub stream (sub: CIF), from its
    // compression block.
    void StreamShape(int ch1, bool sub, int& width, int& height, int& interval) {
        // The resize turns a missing block into 36 zero bytes, so the subscripts are valid either
        // way. The interval is little-endian: bytes 2C 01 make 44 + 256 = 300. A stored 0 becomes
        // 1, which makes each picture a key frame.
        auto comp = GetBlock(204, ch1);
        comp.resize(36);
        ResolutionSize(sub ? 1 : comp[5], width, height);
        interval = std::max<int>(1, sub ? (comp[32] | comp[33] << 8) : (comp[16] | comp[17] << 8));
    }

    // Frame n is due at start + n * period, 40 ms apart at 25 a second, so one late frame does not
    // delay the rest: those overdue follow without a wait. The time between frames is spent
    // listening to the client. Interval and picture size were read once by OnLive, so a change of
    // the compression block shows in the next live request.
    void Stream(Conn& c, int ch0, bool sub, int interval, FrameSource& source) {
        int fd = c.sock.Fd();
        const std::size_t blockLimit = sub ? kSubBlockLimit : kMainBlockLimit;
        const auto period = std::chrono::microseconds(1000000 / std::max(1, cfg.frameRate));
        auto start = Clock::now();
        auto lastKeepAlive = start;
        std::uint32_t frame = 0;
        bool forceKey = true; // a new client starts at a key frame
        int sinceKey = 0;     // pictures sent since the last key frame
        std::vector<BYTE> buf;
        while (running) {
            auto due = start + period * frame;
            auto now = Clock::now();
            if (now < due) {
                // Cut to whole milliseconds and raised by one: 39.4 ms waits 40, and a remainder
                // below 1 ms does not spin with zero waits.
                int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
                int rd = ombra_net::WaitReadable(fd, wait);
                if (rd < 0)
                    return;
                if (rd == 1) {
                    BYTE h[kHeaderSize];
                    if (ombra_net::RecvExact(fd, h, kHeaderSize, 2000) != kHeaderSize)
                        return;
                    NetServerHeader hh = DecodeHeader(h);
                    if (hh.Command() == cmd::Ptz) {
                        // A PTZ request for this channel is read and ignored; anything else ends the stream.
                        BYTE rest[64];
                        // The body must hold at least the channel word and fit into rest, so both
                        // limits are tested before its length is used for the read.
                        if (hh.Length() < kHeaderSize + 4 || hh.Length() > kHeaderSize + sizeof rest)
                            return;
                        std::size_t n = hh.Length() - kHeaderSize;
                        if (ombra_net::RecvExact(fd, rest, n, 2000) != n || GetBE32(rest) != DWORD(ch0 + 1))
                            return;
                    } else if (hh.Command() != cmd::LiveKeepAlive) {
                        return;
                    } else {
                        ++liveKeepAlives;
                    }
                    lastKeepAlive = Clock::now();
                }
                continue;
            }
            // Comes ahead of the stall branch, so a silent client is dropped even while no video
            // is sent.
            if (now - lastKeepAlive > std::chrono::milliseconds(kLiveSilenceMs))
                return;
            // exchange reads and clears in one step, so a request that arrives in between is not
            // lost. forceKey then keeps it through a stall, until a frame is made.
            if (keyRequest[ch0].exchange(false))
                forceKey = true;
            if (stall) {
                // The frame count runs on, so the schedule keeps to real time; after the stall the
                // client sees a gap in the frame numbers.
                ++frame;
                continue;
            }
            FrameRequest fr;
            // sinceKey counts the key frame itself: with interval 4 it reaches 4 after frames 0 to
            // 3, and frame 4 is the next key frame.
            fr.key = forceKey || sinceKey >= interval;
            if (fr.key)
                sinceKey = 0;
            ++sinceKey;
            fr.frameNumber = frame;
            // Time since the start in units of 1/64 s, rounded down: at 25 frames a second frame 1
            // is due at 40 ms and gets 2, frame 25 at 1000 ms gets 64. It comes from the due time,
            // so delays in sending do not show.
            fr.timestamp64 = std::uint32_t(
                std::chrono::duration_cast<std::chrono::milliseconds>(due - start).count() * 64 / 1000);
            fr.wallClock = std::time(nullptr) + clockOffset;
            buf.clear();
            source.NextFrame(fr, buf);
            forceKey = false;
            for (std::size_t at = 0; at < buf.size(); at += blockLimit)
                if (!Send(c, buf.data() + at, std::min(blockLimit, buf.size() - at)))
                    return;
            ++frame;
        }
    }

    // ---- capture ----
    bool OnCapture(Conn& c, const NetRequest& r) {
        if (!SessionActive(r.UserId()))
            return SendShort(c, status::NotLoggedIn);
        if (!ChannelValid(r.Channel()))
            return SendShort(c, status::BadChannel);
        // A big-endian 16-bit value: 0, 1 and 2 select JPEG quality 90, 75 and 50, and larger ones
        // are refused.
        std::uint16_t quality = GetBE16(r.bytes.data() + 38);
        if (r.length > 40 || quality > 2)
            return SendShort(c, status::BadSize);
        auto comp = GetBlock(204, int(r.Channel()));
        int w, h;
        ResolutionSize(comp[5], w, h);
        // Channels 1 to 16 give shades 12 to 192. With up to 31 added by the ramp the brightest
        // pixel is 223, so the byte does not wrap.
        std::vector<BYTE> jpeg = EncodeJpeg(w, h, BYTE(r.Channel() * 12),
                                            quality == 0   ? 90
                                            : quality == 1 ? 75
                                                           : 50);
        auto head = EncodeCaptureHead(status::Ok, jpeg.size());
        return Send(c, head) && Send(c, jpeg.data(), jpeg.size());
    }

    // ---- configuration ----
    bool OnConfig(Conn& c, const NetRequest& r) {
        if (!SessionActive(r.UserId()))
            return SendShort(c, status::NotLoggedIn);
        int index = int(LONG(r.Word(8)));
        DWORD command = r.Word(9), size = r.Word(10);
        std::size_t expected = ConfigBlockSize(command);
        bool get = r.Command() == cmd::ExtGetConfig;
        // Get commands are even and the matching set is one higher: 204 reads what 205 writes. 119
        // stands apart: it sets the clock, and has neither a get form nor a stored block. The size
        // in the request must equal the one ConfigBlockSize gives, and 0 from there refuses the
        // command.
        if (expected == 0 || size != expected || (get && command == 119) ||
            (get && command % 2 == 1 && command != 119) || (!get && command % 2 == 0 && command != 119))
            return SendShort(c, status::BadSize);
        // The body starts at byte 44, so the request must reach 44 + size before anything is
        // copied from it.
        if (!get && 44 + size > r.length)
            return SendShort(c, status::BadSize);
        if (get && refuseConfigReads)
            return SendShort(c, status::BadChannel);
        if (command == 119) {
            const BYTE* p = r.bytes.data() + 44;
            std::tm tm{};
            // std::tm counts years from 1900 and months from 0: 2024 and 3 become 124 and 2. With
            // tm_isdst at -1, mktime works out summer time itself, taking the values as the host's
            // local time.
            tm.tm_year = LONG(GetLE32(p)) - 1900;
            tm.tm_mon = LONG(GetLE32(p + 4)) - 1;
            tm.tm_mday = LONG(GetLE32(p + 8));
            tm.tm_hour = LONG(GetLE32(p + 12));
            tm.tm_min = LONG(GetLE32(p + 16));
            tm.tm_sec = LONG(GetLE32(p + 20));
            tm.tm_isdst = -1;
            std::time_t t = std::mktime(&tm);
            if (t == std::time_t(-1))
                return SendShort(c, status::BadSize);
            std::lock_guard lk(m);
            // Kept as a difference, so the device's clock runs on with the host's: a time one hour
            // ahead stores 3600.
            clockOffset = long(t - std::time(nullptr));
            return SendShort(c, status::Ok);
        }
        // Blocks are filed under their get command, so marking one as unsupported covers reading
        // and writing alike.
        DWORD getCommand = get ? command : command - 1;
        std::lock_guard lk(m);
        if (unsupportedBlocks.count(getCommand))
            return SendShort(c, status::UnknownCommand);
        auto it = blocks.find({getCommand, index});
        // An index without a block, such as channel 5 of 4, is answered as a bad channel.
        if (it == blocks.end()) {
            auto a = EncodeShortAnswer(status::BadChannel);
            return ombra_net::SendAll(c.sock.Fd(), a.data(), a.size());
        }
        if (get) {
            auto a = EncodeConfigAnswer(status::Ok, it->second.data(), it->second.size());
            return ombra_net::SendAll(c.sock.Fd(), a.data(), a.size());
        }
        std::memcpy(it->second.data(), r.bytes.data() + 44, size);
        // The size field stays the device's own: whatever the client sent in the first four bytes
        // is replaced.
        PutLE32(it->second.data(), size);
        auto a = EncodeShortAnswer(status::Ok);
        return ombra_net::SendAll(c.sock.Fd(), a.data(), a.size());
    }

    // ---- upgrade ----
    bool OnUpgrade(Conn& c, const NetRequest& r) {
        // The request announces the total size and is answered at once; data frames follow until
        // TransferEnd, and a second answer gives the result. The outcome is copied at the start,
        // so a change during a transfer counts for the next one. The bytes received are published
        // after each frame for GetUpgradeProgress.
        DWORD total = r.Word(8);
        SendShort(c, status::Ok);
        UpgradeOutcome outcome;
        {
            std::lock_guard lk(m);
            outcome = upgradeOutcome;
            upgrade.received = 0;
            upgrade.total = total;
        }
        int fd = c.sock.Fd();
        DWORD received = 0;
        std::vector<BYTE> data(kMaxDataFrame);
        for (;;) {
            BYTE head[8];
            if (ombra_net::RecvExact(fd, head, 8, 10000) != 8)
                return false;
            ReplyFrame f;
            if (ParseReplyFrame(head, 8, 0, f) != FrameResult::Ok)
                return false;
            if (f.kind == frame::TransferEnd)
                break;
            if (f.kind != frame::Data)
                return false;
            std::size_t n = f.length - 8;
            if (ombra_net::RecvExact(fd, data.data(), n, 10000) != n)
                return false;
            received += DWORD(n);
            {
                std::lock_guard lk(m);
                upgrade.received = received;
            }
            // The break comes once half the file is in: with a total of 1000 bytes, at the frame
            // that brings received to 500 or more. No result is sent.
            if (outcome == UpgradeOutcome::ConnectionBreak && received * 2 >= total)
                return false;
        }
        // Applying the file takes the set time (read as it runs; cut short when the simulator stops).
        for (int waited = 0; running; waited += 50) {
            {
                std::lock_guard lk(m);
                // Steps of 50 ms round the delay up: 120 ms ends after three sleeps, at 150.
                if (waited >= upgradeDelayMs)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A transfer of the wrong size fails whatever outcome was chosen; Ok needs the complete
        // file as well as the Ok setting.
        DWORD st = received != total                             ? status::ChallengeRefused
                   : outcome == UpgradeOutcome::Ok               ? status::Ok
                   : outcome == UpgradeOutcome::LanguageMismatch ? status::UpgradeLanguage
                                                                 : status::ChallengeRefused;
        if (st == status::Ok) {
            std::lock_guard lk(m);
            ++upgrade.applied;
        }
        return SendShort(c, st);
    }

    // ---- alarms ----
    void OnAlarmChannel(Conn& c) {
        // The answer goes out before alarmClient is set. The timer thread writes only to marked
        // connections, so no report can get ahead of it.
        if (!SendShort(c, status::Ok))
            return;
        {
            std::lock_guard lk(m);
            c.alarmClient = true;
        }
        // The connection stays open until the client leaves; the timer thread writes to it.
        BYTE sink[64];
        while (running) {
            // What the client sends is thrown away; the read is there to notice that it has left.
            // A timeout after 500 ms only brings the loop back to test running.
            std::size_t n = 0;
            const net::Status rd = net::RecvSome(c.sock.Fd(), sink, sizeof sink, &n, net::Idle(500));
            if (rd != net::Status::Ok && rd != net::Status::TimedOut)
                break;
        }
        std::lock_guard lk(m);
        c.alarmClient = false;
    }

    // A report needs the source's enable byte and the bit of value 4 in its handling word: 5
    // passes, 3 does not. Blocks count inputs from 0 but channels from 1, hence index + 1. A
    // missing block or an unknown type counts as off. GetBlock locks m, so the caller must not
    // hold it.
    bool SourceEnabled(int type, int index) {
        auto upload = [](const std::vector<BYTE>& b, std::size_t at) {
            return (GetLE32(b.data() + at) & 4) != 0;
        };
        if (type == 0) {
            auto b = GetBlock(114, index);
            return !b.empty() && b[37] != 0 && upload(b, 40);
        }
        auto p = GetBlock(200, index + 1);
        if (p.empty())
            return false;
        switch (type) {
        case 2:
            return p[52] != 0 && upload(p, 56);
        case 3:
            return p[573] != 0 && upload(p, 576);
        case 6:
            return p[712] != 0 && upload(p, 724);
        default:
            return false;
        }
    }

    // ---- IP-server registration ----
    // The device registers from its own address: the IP server takes the sender's.
    bool RegisterOnce() {
        // One attempt on a connection of its own: send the registration, then read a 4-byte length
        // and a body that must say accepted. A step that fails returns false, s closes the socket,
        // and RegisterLoop tries again at the next interval.
        ipsolo::Registration r;
        std::uint32_t server = 0;
        if (!ombra_net::ParseIPv4(cfg.address, r.address) || !ombra_net::ParseIPv4(cfg.ipServer, server))
            return false;
        Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // The port stays 0, which lets the system choose one for the outgoing connection.
        local.sin_addr.s_addr = htonl(r.address);
        if (!s.Valid() || ::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            net::Connect(s.Fd(), net::Endpoint{htonl(server), htons(cfg.ipServerPort)}, net::Idle(5000)) !=
                net::Status::Ok)
            return false;
        r.name = "devsim";
        r.identity = cfg.serial.substr(0, ipsolo::kMaxIdentity);
        r.mac = {0x02,           0x00, BYTE(r.address >> 24), BYTE(r.address >> 16), BYTE(r.address >> 8),
                 BYTE(r.address)};
        r.port = cfg.port;
        auto msg = ipsolo::EncodeRegistration(r);
        if (!ombra_net::SendAll(s.Fd(), msg.data(), msg.size()))
            return false;
        BYTE length[4], body[64];
        if (ombra_net::RecvExact(s.Fd(), length, 4, 10000) != 4)
            return false;
        std::size_t n = ipsolo::ReplyBodyLength(length);
        return n > 0 && ombra_net::RecvExact(s.Fd(), body, n, 10000) == n && ipsolo::ReplyAccepted(body, n);
    }

    // The attempt runs without timerMutex, so a slow server does not hold up the alarm reports. A
    // wake-up meant for TimerLoop finds next still ahead and waits on, and the slices of 500 ms
    // let the thread notice Stop long before the interval is over.
    void RegisterLoop() {
        while (running) {
            registrationStatus = RegisterOnce() ? 1 : 2;
            auto next = Clock::now() + std::chrono::milliseconds(cfg.registerIntervalMs);
            std::unique_lock lk(timerMutex);
            while (running && Clock::now() < next)
                timerCv.wait_for(lk, std::chrono::milliseconds(500));
        }
    }

    // Passes once a second, or at once when PulseAlarms asks. timerMutex is released only inside
    // the wait, so a pulse requested while reports are being sent waits and counts for the
    // following pass.
    void TimerLoop() {
        int tick = 0;
        std::unique_lock lk(timerMutex);
        while (running) {
            timerCv.wait_for(lk, std::chrono::seconds(1), [&] { return pulseNow || !running; });
            pulseNow = false;
            if (!running)
                break;
            ++tick;
            std::set<std::pair<int, int>> active;
            std::vector<std::shared_ptr<Conn>> clients;
            {
                // Alarms and clients are copied so that m is free afterwards: SourceEnabled locks
                // it again, and a slow client would otherwise hold up the handlers. The shared
                // pointers keep a connection alive until its reports are sent.
                std::lock_guard g(m);
                active = activeAlarms;
                for (auto& c : conns)
                    if (c->alarmClient && !c->done)
                        clients.push_back(c);
            }
            std::vector<std::array<BYTE, kAlarmMessageSize>> messages;
            // Active channels of one type share a single event and message, whereas each active
            // input gets a message of its own.
            std::map<int, NetAlarmEvent> channelEvents;
            for (auto [type, index] : active) {
                if (!SourceEnabled(type, index))
                    continue;
                if (type == 0) {
                    NetAlarmEvent e;
                    e.SetType(0);
                    e.SetInput(index);
                    messages.push_back(EncodeAlarmMessage(e));
                } else {
                    NetAlarmEvent& e = channelEvents[type];
                    e.SetType(DWORD(type));
                    e.SetChannel(index);
                }
            }
            for (auto& [type, e] : channelEvents)
                messages.push_back(EncodeAlarmMessage(e));
            for (auto& c : clients) {
                // A pulse counts as a tick too, so the keep-alive goes out on every fourth pass,
                // which is every 4 s when nobody pulses.
                if (tick % 4 == 0)
                    Send(*c, EncodeMark(frame::AlarmKeepAlive));
                for (auto& msg : messages)
                    Send(*c, msg);
            }
        }
    }

    // ---- voice ----
    void OnVoice(Conn& c) {
        // One talk at a time: exchange tests and claims in one step, so of two simultaneous
        // requests only one gets through. After that, leave the loop with break and not with
        // return, because voiceBusy is released at the end.
        if (voiceBusy.exchange(true)) {
            SendShort(c, status::MediaFailed);
            return;
        }
        SendShort(c, status::Ok);
        int fd = c.sock.Fd();
        auto lastHeard = Clock::now();
        auto next = Clock::now();
        BYTE out[8 + kVoicePayload] = {};
        // Built once and sent again and again: the payload stays zero, which is the silence the
        // client hears.
        PutBE32(out, 8 + kVoicePayload);
        PutBE32(out + 4, frame::Data);
        BYTE in[kVoiceClientFrame];
        bool stopped = false;
        while (running) {
            if (Clock::now() - lastHeard > std::chrono::seconds(10))
                break;
            if (Clock::now() >= next) {
                if (!Send(c, out, sizeof out)) {
                    stopped = true;
                    break;
                }
                // Moved on by a fixed 40 ms rather than set from the current time, so small delays
                // do not lower the rate of 25 frames a second.
                next += std::chrono::milliseconds(40);
            }
            int rd = ombra_net::WaitReadable(fd, 20);
            if (rd < 0)
                break;
            if (rd == 1) {
                if (ombra_net::RecvExact(fd, in, sizeof in, 2000) != sizeof in) {
                    stopped = true;
                    break;
                }
                lastHeard = Clock::now();
                // The device plays what it hears and its microphone picks it up: the frame comes back.
                {
                    std::lock_guard lk(m);
                    voiceHeard.emplace_back(in + 4, in + sizeof in);
                }
                BYTE echo[8 + kVoicePayload];
                PutBE32(echo, 8 + kVoicePayload);
                PutBE32(echo + 4, frame::Data);
                // The payload follows 4 bytes of head in a client's frame but 8 in the device's.
                std::memcpy(echo + 8, in + 4, kVoicePayload);
                if (!Send(c, echo, sizeof echo)) {
                    stopped = true;
                    break;
                }
            }
        }
        // After a failed send or a frame cut short no closing status is sent.
        if (!stopped)
            SendShort(c, running ? status::Ok : status::MediaFailed);
        voiceBusy = false;
    }

    // The downtime is set before the connections are cut, so a client that reconnects at once is
    // already turned away. Sessions are lost; configuration blocks, relays and active alarms stay.
    void DoReboot(int downMs) {
        {
            std::lock_guard lk(m);
            downUntil = Clock::now() + std::chrono::milliseconds(downMs);
            std::fill(std::begin(sessions), std::end(sessions), false);
        }
        CloseAll();
    }

    // Shuts the sockets down without closing them, since their threads still use the descriptors.
    // Those threads see their reads or writes fail and finish, and AcceptLoop or Stop joins them.
    void CloseAll() {
        std::lock_guard lk(m);
        for (auto& c : conns)
            c->sock.Shutdown();
    }
};

Simulator::Simulator(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
Simulator::~Simulator() {
    Stop();
}

// The steps that can fail come before any thread starts, so a false return leaves nothing running
// and Start can be called again.
bool Simulator::Start(std::string* error) {
    if (impl_->running)
        return true;
    // Encode the video loops of the picture sizes in use now, so that the first live stream of
    // each size starts at once.
    for (int ch = 1; ch <= impl_->cfg.channels; ++ch) {
        for (bool sub : {false, true}) {
            int width, height, interval;
            impl_->StreamShape(ch, sub, width, height, interval);
            std::string why;
            if (!PrepareVideo(width, height, impl_->cfg.frameRate, interval, &why)) {
                if (error)
                    *error = "video encoder: " + why;
                return false;
            }
        }
    }
    std::uint16_t bound = 0;
    impl_->listener = ombra_net::Listen(impl_->cfg.address, impl_->cfg.port, bound);
    if (!impl_->listener.Valid()) {
        if (error)
            *error = "cannot listen on " + impl_->cfg.address + ":" + std::to_string(impl_->cfg.port);
        return false;
    }
    // With port 0 this is the port the system picked. Port and the registration report it, and a
    // Start after Stop asks for the same one.
    impl_->cfg.port = bound;
    {
        std::lock_guard lk(impl_->m);
        std::fill(std::begin(impl_->sessions), std::end(impl_->sessions), false);
        std::fill(std::begin(impl_->liveClients), std::end(impl_->liveClients), 0);
    }
    // Set before the threads start: their loops test it and would end at once.
    impl_->running = true;
    impl_->acceptThread = std::thread([this] { impl_->AcceptLoop(); });
    impl_->timerThread = std::thread([this] { impl_->TimerLoop(); });
    if (!impl_->cfg.ipServer.empty())
        impl_->registerThread = std::thread([this] { impl_->RegisterLoop(); });
    return true;
}

void Simulator::Stop() {
    // exchange lets only one call do the work; a second one, such as that from the destructor,
    // returns here.
    if (!impl_->running.exchange(false))
        return;
    impl_->timerCv.notify_all();
    impl_->listener.Shutdown();
    if (impl_->acceptThread.joinable())
        impl_->acceptThread.join();
    if (impl_->timerThread.joinable())
        impl_->timerThread.join();
    if (impl_->registerThread.joinable())
        impl_->registerThread.join();
    impl_->listener.Close();
    // The accept thread has been joined by now, so no connection can be added behind this sweep.
    impl_->CloseAll();
    // The list is emptied under m but joined without it, since handlers still finishing, such as
    // OnLive, need m for their last steps.
    std::list<std::shared_ptr<Impl::Conn>> conns;
    {
        std::lock_guard lk(impl_->m);
        conns.swap(impl_->conns);
    }
    for (auto& c : conns)
        if (c->thread.joinable())
            c->thread.join();
}

std::uint16_t Simulator::Port() const {
    return impl_->cfg.port;
}
const SimConfig& Simulator::Config() const {
    return impl_->cfg;
}

// index counts from 0. The set holds a source once, so repeating a call changes nothing; the next
// pass of TimerLoop reports it if its settings allow.
void Simulator::SetAlarm(int type, int index, bool active) {
    std::lock_guard lk(impl_->m);
    if (active)
        impl_->activeAlarms.insert({type, index});
    else
        impl_->activeAlarms.erase({type, index});
}

void Simulator::DropConnections() {
    impl_->CloseAll();
}
void Simulator::SetStall(bool stalled) {
    impl_->stall = stalled;
}
void Simulator::SetHoldLive(bool hold) {
    impl_->holdLive = hold;
}
int Simulator::HeldLiveRequests() const {
    std::lock_guard lk(impl_->m);
    return impl_->heldLive;
}
void Simulator::SetRefuseLogin(bool refuse) {
    impl_->refuseLogin = refuse;
}

void Simulator::SetAccountGone(bool gone) {
    impl_->accountGone = gone;
}

void Simulator::SetRefuseConfigReads(bool refuse) {
    impl_->refuseConfigReads = refuse;
}

std::vector<std::uint8_t> Simulator::ConfigBlock(std::uint32_t getCommand, int index) const {
    std::lock_guard lk(impl_->m);
    auto it = impl_->blocks.find({getCommand, index});
    return it == impl_->blocks.end() ? std::vector<std::uint8_t>() : it->second;
}

// Replaces an existing block only, and only with one of the same size, because blocks are read at
// fixed offsets. The size field is written anew, so the caller's first four bytes do not matter.
bool Simulator::SetConfigBlock(std::uint32_t getCommand, int index, const std::vector<std::uint8_t>& block) {
    std::lock_guard lk(impl_->m);
    auto it = impl_->blocks.find({getCommand, index});
    if (it == impl_->blocks.end() || block.size() != it->second.size())
        return false;
    it->second = block;
    PutLE32(it->second.data(), DWORD(block.size()));
    return true;
}

void Simulator::SetConfigUnsupported(std::uint32_t getCommand, bool unsupported) {
    std::lock_guard lk(impl_->m);
    if (unsupported)
        impl_->unsupportedBlocks.insert(getCommand);
    else
        impl_->unsupportedBlocks.erase(getCommand);
}

void Simulator::Reboot(int downMs) {
    impl_->DoReboot(downMs);
}

void Simulator::SetUpgradeOutcome(UpgradeOutcome outcome) {
    std::lock_guard lk(impl_->m);
    impl_->upgradeOutcome = outcome;
}

void Simulator::SetUpgradeDelay(int milliseconds) {
    std::lock_guard lk(impl_->m);
    impl_->upgradeDelayMs = std::max(0, milliseconds);
}

Simulator::UpgradeProgress Simulator::GetUpgradeProgress() const {
    std::lock_guard lk(impl_->m);
    return impl_->upgrade;
}

int Simulator::RegistrationStatus() const {
    return impl_->registrationStatus;
}

// The flag is set under timerMutex so that it cannot slip in between TimerLoop's test and its
// going to sleep, which would delay the report to the next second.
void Simulator::PulseAlarms() {
    {
        std::lock_guard lk(impl_->timerMutex);
        impl_->pulseNow = true;
    }
    impl_->timerCv.notify_all();
}

// An index outside 0..31 is ignored without a report, whereas the protocol's SetAlarmOut answers
// Ok up to 95.
void Simulator::SetAlarmOutput(int index, bool on) {
    if (index < 0 || index > 31)
        return;
    std::lock_guard lk(impl_->m);
    impl_->relays = on ? (impl_->relays | 1u << index) : (impl_->relays & ~(1u << index));
}

std::uint32_t Simulator::AlarmOutputBits() const {
    std::lock_guard lk(impl_->m);
    return impl_->relays;
}

int Simulator::AlarmClients() const {
    std::lock_guard lk(impl_->m);
    int n = 0;
    for (const auto& c : impl_->conns)
        n += c->alarmClient && !c->done ? 1 : 0;
    return n;
}

int Simulator::LiveClients() const {
    std::lock_guard lk(impl_->m);
    int n = 0;
    for (int c : impl_->liveClients)
        n += c;
    return n;
}

int Simulator::LoginsRefused() const {
    return impl_->loginsRefused.load();
}

int Simulator::LiveKeepAlives() const {
    return impl_->liveKeepAlives;
}

int Simulator::Sessions() const {
    std::lock_guard lk(impl_->m);
    return int(std::count(std::begin(impl_->sessions), std::end(impl_->sessions), true));
}

std::vector<std::string> Simulator::PtzLog(int channel0) const {
    std::lock_guard lk(impl_->m);
    auto it = impl_->ptzLog.find(channel0);
    return it == impl_->ptzLog.end() ? std::vector<std::string>() : it->second;
}

void Simulator::ClearPtzLog() {
    std::lock_guard lk(impl_->m);
    impl_->ptzLog.clear();
}

std::string Simulator::LastPtz(int channel0) const {
    std::lock_guard lk(impl_->m);
    auto it = impl_->lastPtz.find(channel0);
    return it == impl_->lastPtz.end() ? std::string() : it->second;
}

std::vector<std::vector<std::uint8_t>> Simulator::VoiceHeard() const {
    std::lock_guard lk(impl_->m);
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& frame : impl_->voiceHeard)
        out.emplace_back(frame.begin(), frame.end());
    return out;
}

// Up to three words are read ahead and missing ones stay empty, so each command checks its own.
// The reply is one line without its newline: ok, an error, or the data asked for by block and
// status.
std::string Simulator::Command(const std::string& line) {
    std::istringstream in(line);
    std::string word, arg1, arg2;
    in >> word >> arg1 >> arg2;
    // Other text leaves v alone and returns false, so "stall" without on or off falls through to
    // the error at the end.
    auto onOff = [](const std::string& s, bool& v) {
        if (s == "on")
            v = true;
        else if (s == "off")
            v = false;
        else
            return false;
        return true;
    };
    bool flag = false;
    if (word == "alarm") {
        static const std::map<std::string, int> types{
            {"input", 0}, {"videoloss", 2}, {"motion", 3}, {"tamper", 6}};
        std::string number, state;
        in >> std::ws;
        // The number is already in arg2, so only the state is still to be read: "alarm motion 3
        // on" becomes type 3 and number 3, and SetAlarm gets index 2.
        number = arg2;
        in >> state;
        auto t = types.find(arg1);
        int n = std::atoi(number.c_str());
        // Inputs and channels have their own upper limits; text that is no number reads as 0 and
        // fails the lower one.
        int limit = arg1 == "input" ? impl_->cfg.alarmInputs : impl_->cfg.channels;
        if (t == types.end() || n < 1 || n > limit || !onOff(state, flag))
            return "error: alarm <input|videoloss|motion|tamper> <number> <on|off>";
        SetAlarm(t->second, n - 1, flag);
        return "ok";
    }
    if (word == "drop") {
        DropConnections();
        return "ok";
    }
    if (word == "stall" && onOff(arg1, flag)) {
        SetStall(flag);
        return "ok";
    }
    if (word == "refuse-login" && onOff(arg1, flag)) {
        SetRefuseLogin(flag);
        return "ok";
    }
    if (word == "reboot") {
        // Without a number the downtime is 3 s, as for a reboot asked for over the protocol. The
        // limit of an hour keeps s * 1000 well within an int.
        int s = arg1.empty() ? 3 : std::atoi(arg1.c_str());
        if (s < 0 || s > 3600)
            return "error: reboot <seconds>";
        Reboot(s * 1000);
        return "ok";
    }
    if (word == "upgrade") {
        static const std::map<std::string, UpgradeOutcome> outcomes{
            {"ok", UpgradeOutcome::Ok},
            {"rejected", UpgradeOutcome::Rejected},
            {"language", UpgradeOutcome::LanguageMismatch},
            {"break", UpgradeOutcome::ConnectionBreak}};
        auto it = outcomes.find(arg1);
        if (it == outcomes.end())
            return "error: upgrade <ok|rejected|language|break>";
        SetUpgradeOutcome(it->second);
        return "ok";
    }
    if (word == "upgrade-delay") {
        // atoi reads an empty argument as 0, which is a valid delay, so emptiness is tested
        // separately.
        const int ms = std::atoi(arg1.c_str());
        if (arg1.empty() || ms < 0 || ms > 600000)
            return "error: upgrade-delay <milliseconds>";
        SetUpgradeDelay(ms);
        return "ok";
    }
    if (word == "block" || word == "block-set") {
        // block <get command> <index> prints the block in hex; block-set ... <hex> replaces it.
        const auto command = std::uint32_t(std::strtoul(arg1.c_str(), nullptr, 10));
        const int index = std::atoi(arg2.c_str());
        if (word == "block") {
            const auto block = ConfigBlock(command, index);
            if (block.empty())
                return "error: no block " + arg1 + " " + arg2;
            std::ostringstream s;
            s << std::hex << std::setfill('0');
            // The cast prints a number instead of a character, and setw holds for one output only,
            // so it is repeated: 10 comes out as 0a.
            for (std::uint8_t b : block)
                s << std::setw(2) << int(b);
            return s.str();
        }
        std::string hex;
        in >> hex;
        std::vector<std::uint8_t> block;
        // Two digits make a byte: 0a1f gives 0A and 1F. An odd digit at the end is left out here,
        // and the test below then refuses the text before SetConfigBlock is called.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            block.push_back(std::uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        if (hex.size() % 2 || !SetConfigBlock(command, index, block))
            return "error: block-set <get command> <index> <hex of the whole block>";
        return "ok";
    }
    if (word == "unsupported" && onOff(arg2, flag)) {
        SetConfigUnsupported(std::uint32_t(std::strtoul(arg1.c_str(), nullptr, 10)), flag);
        return "ok";
    }
    if (word == "pulse") {
        PulseAlarms();
        return "ok";
    }
    if (word == "status") {
        std::ostringstream s;
        // hex stays in force on a stream, so dec is restored for the upgrade counts that follow.
        s << "address " << impl_->cfg.address << " port " << Port() << " channels " << impl_->cfg.channels
          << " live " << LiveClients() << " alarm " << AlarmClients() << " relays 0x" << std::hex
          << AlarmOutputBits() << std::dec;
        const UpgradeProgress up = GetUpgradeProgress();
        s << " upgrade " << up.received << "/" << up.total << " applied " << up.applied;
        if (!impl_->cfg.ipServer.empty())
            s << " ip-server " << RegistrationStatus();
        return s.str();
    }
    return "error: unknown command (alarm, drop, stall, refuse-login, reboot, upgrade, upgrade-delay, "
           "block, block-set, unsupported, status)";
}

} // namespace devsim
