// The device-protocol server and the remote configuration server change one camera's settings at
// the same time while a thread reads them (run under ThreadSanitizer by scripts/test): both go
// through the configuration owner, so the reader sees whole records and memory ends as the database.
#include "server_harness.h"

#include "db/database.h"
#include "farconf/wire/cfg_link.h"
#include "farconf/wire/cfg_records.h"
#include "server/remotecfg/remote_cfg_server.h"
#include "tests/support/temp_db.h"

#include <atomic>
#include <thread>

using namespace harness;
using tavo::test::TempDatabase;

namespace {

class TwoServersTest : public ServerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Ready());
        // theApp is shared by the whole process, so settings left by an earlier test are cleared
        // before either server starts.
        theApp.ResetConfig();
        ServerTest::SetUp();
        theApp.m_Dev[0].IsUsed = 1;
        std::strcpy(theApp.m_Dev[0].DevIP, "10.1.2.3");
        // Asked for while the first server already holds port_, so the two ports differ.
        cfgPort_ = FreePort();
        cfg_ = std::make_unique<CRemoteCfgServer>(&host_);
        cfg_->SetListenAddress("127.0.0.1");
        cfg_->SetChannelCount(16);
        ASSERT_TRUE(cfg_->Start(cfgPort_));
    }
    void TearDown() override {
        // Both servers are stopped before ResetConfig, so neither is still serving while the
        // configuration is cleared.
        cfg_->Stop();
        cfg_.reset();
        ServerTest::TearDown();
        theApp.ResetConfig();
    }
    // The remote configuration's compression of slot 0: main stream resolution 7, sub stream 3.
    DWORD RemoteCompression() {
        CfgCamCompress c;
        c.Main.Resolution = 7;
        c.Sub.Resolution = 3;
        // Has to follow the last field set: the record's bytes are copied into the request as they
        // stand after this.
        c.ToNetwork();
        std::vector<BYTE> r(kCfgIndexPrefix);
        PutCfgHeader(r.data(), CFG_SET_CAM_COMPRESS, "admin", 0, nullptr);
        PutBE32(r.data() + 56, 0);
        const BYTE* p = reinterpret_cast<const BYTE*>(&c);
        r.insert(r.end(), p, p + sizeof c);
        SOCKET s = cfglink::ConnectTimed("127.0.0.1", cfgPort_, 5000);
        DWORD result = 0;
        // Each step runs only if the one before it succeeded; a failure leaves result at 0 and
        // still reaches the close below.
        if (s != INVALID_SOCKET && cfglink::ClientLogin(s, "admin", "80613", 0, nullptr, 15000) == 1 &&
            cfglink::SendFrame(s, r.data(), r.size())) {
            std::vector<BYTE> reply(cfglink::kMaxReply);
            if (cfglink::RecvFrame(s, reply.data(), reply.size(), cfglink::kMaxReply, 15000) >= 16)
                result = GetBE32(reply.data() + 8);
        }
        if (s != INVALID_SOCKET)
            closesocket(s);
        return result;
    }
    // The device protocol's compression of channel 1 (slot 0): main stream resolution 19, sub 1.
    DWORD DeviceCompression(DWORD uid) {
        // The request is 36 + 116 = 152 bytes long, so the 116-byte block written below starts at
        // offset 36 and ends with it.
        std::vector<BYTE> request = BuildRequest(0x110041, 0x7F000001, uid, {1}, 36 + 116);
        BYTE* block = request.data() + 36;
        PutBE32(block, 116);
        block[4] = 1;
        block[5] = 19;
        block[88] = 1;
        block[89] = 1;
        return Ask(port_, request);
    }

    TempDatabase db_;
    IRemoteCfgHost host_;
    int cfgPort_ = 0;
    std::unique_ptr<CRemoteCfgServer> cfg_;
};

TEST_F(TwoServersTest, ConcurrentWritersKeepMemoryWholeAndAsTheDatabaseHasIt) {
    const DWORD uid = LoginAdmin();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            NvrDevSlot& d = theApp.m_Dev[0];
            // Both fields are read under the channel's lock, so the pair comes from one moment.
            // 0/0 is the state before the first write, 19/1 the device protocol's record and 7/3
            // the remote one's; 19/3 or 7/1 would be a half-written mix.
            AutoLock lock(d.ChanLock.get());
            const CompressInfo& c = d.Camera.Param.Compress;
            const std::pair<int, int> seen{c.Main.Resolution, c.Sub.Resolution};
            EXPECT_TRUE(seen == std::make_pair(0, 0) || seen == std::make_pair(19, 1) ||
                        seen == std::make_pair(7, 3))
                << seen.first << "/" << seen.second;
        }
    });
    std::thread device([&] {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(DeviceCompression(uid), status::Ok);
    });
    std::thread remote([&] {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(RemoteCompression(), static_cast<DWORD>(CFG_OK));
    });
    // The writers end first, so the reader keeps checking until all 20 changes have been answered.
    device.join();
    remote.join();
    stop = true;
    reader.join();

    CompressInfo saved;
    ASSERT_GE(g_NvrDatabase.GetNVRCompress(0, 0, saved), 0);
    // Either writer may come last, so the end is 19/1 or 7/3; the test compares memory with the
    // database instead of a fixed pair.
    const CompressInfo& memory = theApp.m_Dev[0].Camera.Param.Compress;
    EXPECT_EQ(memory.Main.Resolution, saved.Main.Resolution);
    EXPECT_EQ(memory.Sub.Resolution, saved.Sub.Resolution);
}

} // namespace
