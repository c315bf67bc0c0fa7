// The sources against real peers: a socat pty pair plays a till on a COM port, a TCP listener in
// the test plays a network serial server.
#include "pos/pos_management.h"
#include "tests/support/pos_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>

// Checks the POS manager's id queue and start and stop results without a device, then passes
// receipts through live connections. Bytes written by a peer go through a source and the rule held
// in the global rule table, and the cut-out text lands in a Sink through the display and record
// callbacks. The live test depends on its order: peer, POS object, callbacks, start. Receipts
// arrive in their own time, so a log is waited on before it is compared.
extern char** environ;

namespace {

// A socat pty pair: the source opens one end as COM<n>, the test writes into the other.
class SocatLine {
public:
    SocatLine(const std::filesystem::path& folder, int com) {
        a = (folder / ("com" + std::to_string(com))).string();
        b = (folder / ("till" + std::to_string(com))).string();
        const std::string left = "pty,raw,echo=0,link=" + a, right = "pty,raw,echo=0,link=" + b;
        const char* argv[] = {"socat", left.c_str(), right.c_str(), nullptr};
        // A failed spawn leaves pid unspecified, so it is reset for ok() and the destructor to
        // rely on.
        if (posix_spawnp(&pid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        // socat creates the links some time after the spawn returns. The wait ends after about 10
        // s (500 x 20 ms); without the link the open below fails and ok() reports it.
        for (int i = 0; i < 500 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        setenv(("TAVO_COM" + std::to_string(com)).c_str(), a.c_str(), 1);
        till = open(b.c_str(), O_RDWR | O_NOCTTY);
    }
    ~SocatLine() {
        if (till >= 0)
            close(till);
        // The guard matters: kill with pid -1 would signal every process the user may signal.
        // waitpid then reaps the child so that no zombie stays behind.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    bool ok() const { return pid > 0 && till >= 0; }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(till, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Line settings belong to the terminal, not to a descriptor, so a second open of the source's
    // end reads what the source has set. If the open fails, the zeroed result matches no real
    // speed.
    termios SourceSettings() const {
        termios t{};
        int fd = open(a.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            tcgetattr(fd, &t);
            close(fd);
        }
        return t;
    }

    std::string a, b;
    pid_t pid = -1;
    int till = -1;
};

struct Sink {
    TextLog display, record;
    // The user pointer carries the Sink, since a plain function pointer has no object. The POS id
    // is replaced by 0, so each POS needs its own Sink.
    static int Display(LONG, const BYTE* t, LONG n, void* user) {
        return TextLog::Callback(0, t, n, &static_cast<Sink*>(user)->display);
    }
    static int Record(LONG, const BYTE* t, LONG n, void* user) {
        return TextLog::Callback(0, t, n, &static_cast<Sink*>(user)->record);
    }
};

POS_BASIC Serial(LONG id, LONG com, LONG rule, LONG baud = 9600, LONG bits = 8) {
    POS_BASIC p;
    p.POSID = id;
    p.Used = 1;
    p.Connection.ConnectType = 0;
    p.Connection.Port = com;
    p.Connection.Baudrate = baud;
    p.Connection.Databit = bits;
    p.RuleID = rule;
    return p;
}

POS_BASIC Network(LONG id, const char* address, LONG port, LONG rule) {
    POS_BASIC p;
    p.POSID = id;
    p.Used = 1;
    p.Connection.ConnectType = 1;
    strncpy(p.Connection.IOServerIP, address, sizeof p.Connection.IOServerIP);
    p.Connection.Port = port;
    p.RuleID = rule;
    return p;
}

// Called before StartPOS so that the first receipt already finds both slots set and enabled.
void Hook(CPosManagement& m, int id, Sink& sink) {
    m.SetCallback(id, POS_SLOT_DISPLAY, &Sink::Display, &sink);
    m.EnableCallback(id, POS_SLOT_DISPLAY, TRUE);
    m.SetCallback(id, POS_SLOT_RECORD, &Sink::Record, &sink);
    m.EnableCallback(id, POS_SLOT_RECORD, TRUE);
}

TEST(PosManager, FreeIdsInOrder) {
    CPosManagement m;
    for (int id = 0; id < 16; ++id)
        m.PutFreeID(id);
    EXPECT_FALSE(m.PutFreeID(16));
    for (int id = 0; id < 16; ++id)
        EXPECT_EQ(m.GetFreeID(), id);
    EXPECT_EQ(m.GetFreeID(), -1);

    // Ids 0..4 in use, 5..15 free: a deleted id comes out after those already waiting.
    for (int id = 0; id < 5; ++id)
        ASSERT_TRUE(m.CreatePOSObject(Serial(id, 0, -1)));
    for (int id = 5; id < 16; ++id)
        m.PutFreeID(id);
    EXPECT_FALSE(m.CreatePOSObject(Serial(2, 0, -1))); // slot taken
    EXPECT_FALSE(m.CreatePOSObject(Serial(16, 0, -1)));
    ASSERT_TRUE(m.DeletePOSObject(3));
    std::vector<int> order;
    for (int id; (id = m.GetFreeID()) >= 0;)
        order.push_back(id);
    EXPECT_EQ(order, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 3}));
    // The queue is empty here, so each delete must put back exactly one 3. Twenty rounds exceed
    // the 16 slots and would expose ids left behind or queued twice.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(m.CreatePOSObject(Serial(3, 0, -1)));
        ASSERT_TRUE(m.DeletePOSObject(3));
        EXPECT_EQ(m.GetFreeID(), 3);
    }
    EXPECT_EQ(m.ObjectCount(), 4);
    EXPECT_FALSE(m.StopPOS(0));  // not running
    EXPECT_FALSE(m.StartPOS(9)); // empty slot
}

TEST(PosSources, ParametersAndThreadControl) {
    CNCIOServer net;
    EXPECT_FALSE(net.SetParam(1, -1, "123.123.123.1234x", 10001)); // 17 characters
    EXPECT_FALSE(net.SetParam(1, -1, "127.0.0.1", 65536));
    // The id is kept even though both calls refused the address or port.
    EXPECT_EQ(net.PosId(), 1);
    EXPECT_FALSE(net.Stop()); // never started
    CSerialPort serial(9600, 8, 0, 0, 0);
    EXPECT_TRUE(serial.SetParam(2, -1, nullptr, 0)); // COM0: nothing opened
    EXPECT_FALSE(serial.SetParam(2, -1, nullptr, 65536));
    // Unlike the network source above, a serial source that never ran reports success.
    EXPECT_TRUE(serial.Stop()); // never started
    EXPECT_TRUE(serial.Start());
    EXPECT_FALSE(serial.Start());
    EXPECT_TRUE(serial.Stop());
    // A server that is not there: connection attempts keep going without spinning, and stop at once.
    ASSERT_TRUE(net.SetParam(1, -1, "not an address", 1));
    EXPECT_TRUE(net.Start());
    EXPECT_FALSE(net.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(net.Stop());
    EXPECT_LE(net.Attempts(), 1); // the next attempt waits 2 s
    EXPECT_EQ(net.Connections(), 0);
}

class PosSourcesWithPeers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.ready);
        g_PosRuleTable.InitFromDB();
        RULE_PARAM rule;
        rule.RuleID = g_PosRuleTable.GetFreeID();
        strcpy(rule.RuleName, "till");
        rule.Used = 1;
        // The kinds are 3 start, 4 end, 0 line break and 1 ignore.
        ASSERT_EQ(g_PosRuleTable.AddRule(
                      PosRuleArgs{&rule,
                                  {Item(3, "SALE"), Item(4, "TOTAL"), Item(0, "|"), Item(1, "\x1b@")},
                                  nullptr,
                                  nullptr}),
                  ConfigStatus::Ok);
        ruleId = rule.RuleID;
    }
    PosHome home;
    LONG ruleId = -1;
};

TEST_F(PosSourcesWithPeers, ReceiptsFromATillAndASerialServer) {
    SocatLine line(home.home, 7);
    ASSERT_TRUE(line.ok()) << "socat";
    SerialServerPeer server;
    CPosManagement m;
    Sink tillSink, netSink;
    // The COM number must match the SocatLine's, and 4800 differs from the helper's default of
    // 9600, so the speed check proves that the record was applied.
    ASSERT_TRUE(m.CreatePOSObject(Serial(0, 7, ruleId, 4800, 7)));
    ASSERT_TRUE(m.CreatePOSObject(Network(1, "127.0.0.1", server.port, ruleId)));
    // The port was opened with the record's line speed (a pty keeps its character size of 8 bits).
    const termios t = line.SourceSettings();
    EXPECT_EQ(cfgetispeed(&t), B4800);
    Hook(m, 0, tillSink);
    Hook(m, 1, netSink);
    ASSERT_TRUE(m.StartPOS(0));
    ASSERT_TRUE(m.StartPOS(1));
    EXPECT_FALSE(m.StartPOS(1));

    // The end mark is split over two writes, so the source must join them. "noise" before the
    // first SALE and " 2.00" with the line end after TOTAL lie outside a receipt and are dropped.
    line.Send("\x1b@noise SALE 1|apple 2.00|TO");
    line.Send("TAL 2.00\r\nSALE 2|pear|TOTAL 1.00");
    ASSERT_TRUE(tillSink.display.WaitFor(2));
    EXPECT_EQ(tillSink.display.Copy(),
              (std::vector<std::string>{"SALE 1\napple 2.00\nTOTAL", "SALE 2\npear\nTOTAL"}));
    ASSERT_TRUE(tillSink.record.WaitFor(2));
    EXPECT_EQ(tillSink.record.Copy(), tillSink.display.Copy());

    ASSERT_TRUE(server.Accept());
    server.Send("SALE 3|\x1b@milk TOTAL");
    ASSERT_TRUE(netSink.display.WaitFor(1));
    // The ignored escape is two bytes and leaves two blanks, hence the gap before "milk".
    EXPECT_EQ(netSink.display.Copy()[0], "SALE 3\n  milk TOTAL");

    // The server goes away and comes back on the same port: the source connects again.
    const int port = server.port;
    server.Shut();
    server.Listen(port);
    ASSERT_TRUE(server.Accept());
    server.Send("SALE 4 TOTAL");
    // The log keeps the earlier receipt, so the wait is for two entries and the new one is at
    // index 1.
    ASSERT_TRUE(netSink.display.WaitFor(2));
    EXPECT_EQ(netSink.display.Copy()[1], "SALE 4 TOTAL");
    EXPECT_GE(static_cast<CNCIOServer*>(m.Object(1)->Source())->Connections(), 2);

    // The sinks are declared after the manager and destroyed before it, so the sources are stopped
    // while the callbacks' targets still exist.
    ASSERT_TRUE(m.StopPOS(0));
    ASSERT_TRUE(m.StopPOS(1));
    EXPECT_FALSE(m.StopPOS(1));
    ASSERT_TRUE(m.DeletePOSObject(0));
    ASSERT_TRUE(m.DeletePOSObject(1));
}

} // namespace
