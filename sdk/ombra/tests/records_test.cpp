// Record search, log search and download by name against a scripted peer of the device protocol.
#include "sdk/ombra/net_io.h"
#include "sdk/ombra/ombra_sdk.h"
#include "server/protocol/net_protocol.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace netproto;

namespace {

// Answers a login, one record search, one log search and one download, each on its own connection.
class Peer {
public:
    // Port 0 lets the system choose a free port. Listen fills port_ before the thread starts, so
    // Port() needs no lock.
    Peer() {
        listener_ = ombra_net::Listen("127.0.0.1", 0, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    // The join can take longer than the 100 ms accept wait: a connection being served first runs
    // out its own waits of up to 2 s.
    ~Peer() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t Port() const { return port_; }
    // Plain members without a lock: the peer's thread fills each one before it sends the answer,
    // and the test reads it only once the client has that answer.
    std::vector<DWORD> searchWords, logWords;
    std::string downloadName;
    BYTE header[40] = {'I', 'M', 'V', 'Y'};
    std::atomic<bool> headerInData{false};

private:
    // Serves one connection at a time. A short, oversized or unexpected message only ends that
    // connection's turn, and the loop goes on to the next client.
    void Serve() {
        while (!stop_) {
            ombra_net::Socket s = ombra_net::Accept(listener_, 100);
            if (!s.Valid())
                continue;
            BYTE buf[2048] = {};
            if (ombra_net::RecvExact(s.Fd(), buf, 4, 2000) != 4)
                continue;
            const DWORD length = GetBE32(buf);
            // The length counts its own four bytes. The range is checked first, so length - 4 can
            // neither wrap below zero nor run past buf.
            if (length < 32 || length > sizeof buf ||
                ombra_net::RecvExact(s.Fd(), buf + 4, length - 4, 2000) != length - 4)
                continue;
            const DWORD command = GetBE32(buf + 12);
            // Counts in 32-bit big-endian words from the start of the message: words(8, 20) reads
            // bytes 32 to 111. As buf starts zeroed, words past the end of a shorter request read
            // as 0.
            auto words = [&](int from, int count) {
                std::vector<DWORD> w;
                for (int i = 0; i < count; ++i)
                    w.push_back(GetBE32(buf + 4 * (from + i)));
                return w;
            };
            auto send = [&](const auto& bytes) { ombra_net::SendAll(s.Fd(), bytes.data(), bytes.size()); };
            // The challenge is needed here: DoLogin takes a success without one only when the
            // password is empty, and the test logs in with "12345".
            if (command == cmd::Login) {
                // The challenge form: the digests are taken unchecked.
                send(EncodeChallengeMessage(MakeChallenge("records")));
                if (ombra_net::RecvExact(s.Fd(), buf, kLoginRequestSize, 2000) != kLoginRequestSize)
                    continue;
                NetLoginAnswer a;
                a.status = status::Ok;
                a.version = NetProtocolVersion;
                // The lowest number DoLogin accepts; a smaller one would fail the login as bad
                // data.
                a.userId = kFirstUserId;
                LoginDeviceInfo info{};
                info.deviceType = 253;
                info.channelCount = 4;
                info.firstChannel = 1;
                AnswerPropsFromDeviceInfo(info, a);
                send(EncodeLoginAnswer(a));
            } else if (command == cmd::FileSearch) {
                searchWords = words(8, 20);
                send(EncodeShortAnswer(status::Ok));
                send(EncodeMark(frame::ListBegin));
                send(EncodeBatchHead(2, kSearchEntrySize));
                for (int i = 0; i < 2; ++i) {
                    FileSearchEntry e;
                    std::strcpy(e.name, RecordFileName(1, 1000 + i, 2000 + i, 0).c_str());
                    e.localStart = 1000 + i;
                    e.localEnd = 2000 + i;
                    e.size = 4096;
                    send(EncodeSearchEntry(e));
                }
                send(EncodeMark(frame::ListEnd));
            } else if (command == cmd::LogSearch) {
                logWords = words(8, 14);
                send(EncodeShortAnswer(status::Ok));
                // Unlike the file search, the log list has no ListBegin mark before its batch
                // head.
                send(EncodeBatchHead(1, 68));
                BYTE e[68] = {};
                PutBE32(e, 1234);
                PutBE32(e + 4, 3);
                PutBE32(e + 8, 80);
                std::strcpy(reinterpret_cast<char*>(e + 12), "admin");
                // The address goes out lowest byte first, unlike the big-endian words around it:
                // 9, 0, 0, 10 must come back as 0x0A000009.
                e[44] = 9, e[45] = 0, e[46] = 0, e[47] = 10; // 10.0.0.9
                PutBE32(e + 52, 2);
                ombra_net::SendAll(s.Fd(), e, sizeof e);
                send(EncodeMark(frame::ListEnd));
            } else if (command == cmd::PlayByName) {
                downloadName = FieldText(buf + 32, 32);
                send(EncodePlaybackHeader(6, header));
                BYTE control[kTransferControlSize];
                // Data flows only after the client's start message; anything else ends the
                // transfer after the reply header.
                if (ombra_net::RecvExact(s.Fd(), control, sizeof control, 2000) != sizeof control ||
                    GetBE32(control + 12) != cmd::TransferStart)
                    continue;
                // A record file's start: its data begins with the header of the reply, in pieces.
                if (headerInData) {
                    // The 40 bytes go as blocks of 25 and 15, so the client has to recognise a
                    // header that is split across two data blocks.
                    for (size_t at = 0; at < sizeof header; at += 25) {
                        const size_t n = std::min<size_t>(25, sizeof header - at);
                        send(EncodeDataHead(DWORD(n)));
                        ombra_net::SendAll(s.Fd(), header + at, n);
                    }
                }
                for (const char* piece : {"abc", "def"}) {
                    send(EncodeDataHead(3));
                    ombra_net::SendAll(s.Fd(), piece, 3);
                }
                send(EncodeMark(frame::TransferEnd));
            } else {
                send(EncodeShortAnswer(status::UnknownCommand));
            }
            // Holds the socket for up to a second so that the client can finish reading before
            // this side lets go of it.
            ombra_net::WaitReadable(s.Fd(), 1000); // the client closes
        }
    }

    ombra_net::Socket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(OmbraRecords, SearchesFilesAndLogsAndDownloadsByName) {
    // Declared first and so destroyed last: the peer still listens while the logout below connects
    // to it.
    Peer peer;
    ASSERT_TRUE(OMBRA_Init());
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login("127.0.0.1", peer.Port(), "admin", "12345", &info);
    ASSERT_GE(login, 0);
    const OMBRA_TIME from{2009, 2, 28, 0, 0, 0}, to{2009, 3, 1, 23, 59, 59};

    const int32_t find = OMBRA_FindFile(login, 3, 255, &from, &to);
    ASSERT_GE(find, 0);
    OMBRA_FIND_DATA f{};
    ASSERT_EQ(OMBRA_FindNextFile(find, &f), OMBRA_FILE_SUCCESS);
    EXPECT_STREQ(f.fileName, "c01s1000e2000t00");
    EXPECT_EQ(f.stopTime.minute, 33u); // local second 2000: 00:33:20
    EXPECT_EQ(f.stopTime.second, 20u);
    EXPECT_EQ(f.fileSize, 4096u);
    EXPECT_EQ(OMBRA_FindNextFile(find, &f), OMBRA_FILE_SUCCESS);
    EXPECT_EQ(OMBRA_FindNextFile(find, &f), OMBRA_NOMOREFILE);
    EXPECT_TRUE(OMBRA_FindClose(find));
    // Channel and type as passed, six zero words, then both times as six words each from year to
    // second: 2 + 6 + 12 = 20.
    EXPECT_EQ(peer.searchWords,
              (std::vector<DWORD>{3, 255, 0, 0, 0, 0, 0, 0, 2009, 2, 28, 0, 0, 0, 2009, 3, 1, 23, 59, 59}));

    OMBRA_LOG logs[4];
    ASSERT_EQ(OMBRA_FindLogList(login, 255, 255, &from, &to, logs, 4), 1);
    EXPECT_EQ(logs[0].time, 1234u);
    EXPECT_EQ(logs[0].minorType, 80u);
    EXPECT_STREQ(logs[0].operatorA, "admin");
    EXPECT_EQ(logs[0].clientAddress, 0x0A000009u);
    EXPECT_EQ(logs[0].channel, 2u);
    EXPECT_EQ(peer.logWords[0], 255u);

    const std::string file = ::testing::TempDir() + "ombra_download.bin";
    // Without and with the header at the start of the data (a record file's start): the file holds
    // the header once, then the data.
    for (const bool headerInData : {false, true}) {
        SCOPED_TRACE(headerInData);
        // Set before the request goes out, as the peer reads it in its own thread while serving
        // the download.
        peer.headerInData = headerInData;
        const int32_t h = OMBRA_GetFileByName(login, "c01s1000e2000t00", file.c_str());
        ASSERT_GE(h, 0);
        EXPECT_TRUE(tavo::test::WaitFor([&] { return OMBRA_GetDownloadPos(h) >= 100; }));
        // The wait also ends on a value above 100, so the exact end position is checked
        // separately.
        EXPECT_EQ(OMBRA_GetDownloadPos(h), 100);
        EXPECT_TRUE(OMBRA_StopGetFile(h));
        // Stopping gives up the handle, so its position is now an error. The file is read only
        // after this.
        EXPECT_EQ(OMBRA_GetDownloadPos(h), -1);
        EXPECT_EQ(peer.downloadName, "c01s1000e2000t00");
        std::ifstream in(file, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), {});
        // 40 header bytes and 6 of data. In the second pass a header kept twice would give 86, and
        // as both passes use one path, appending to the old file would show too.
        ASSERT_EQ(got.size(), 46u);
        EXPECT_EQ(got.substr(0, 4), "IMVY");
        EXPECT_EQ(got.substr(40), "abcdef");
    }
    // 32 characters would fill the whole 32-byte name field and leave no room for a closing zero,
    // so the call must fail.
    EXPECT_EQ(OMBRA_GetFileByName(login, std::string(32, 'x').c_str(), file.c_str()), -1);
    // Also stops and joins the login's keeper thread. What the peer answers to the logout request
    // does not matter, as OMBRA_Logout ignores it.
    OMBRA_Logout(login);
    OMBRA_Cleanup();
}

} // namespace
