// The IP camera pass-throughs of the real device client: the cameras that answer discovery, and a
// camera's new address by its MAC, through the finder library against simulated cameras.
#include "fixture.h"

#include "controls/shared/markup.h"
#include "controls/shared/vidmesh.h"
#include "tests/support/ports.h"
#include "tools/devsim/discovery.h"

#include <cstdlib>

namespace ctl::testing {
namespace {

scoutra::DeviceIdentity Camera(const std::string& address, const std::string& name,
                               const std::string& serial) {
    scoutra::DeviceIdentity d;
    d.name = name;
    d.serial = serial;
    d.mac = devsim::DiscoveryResponder::MacFor(address);
    d.address = address;
    d.mask = "255.0.0.0";
    d.type = 41;
    d.port = 8000;
    d.channels = 1;
    d.version = "V2.0";
    return d;
}

class DiscoveryTest : public ControlsTest {
protected:
    // The base fixture must be set up first, as it registers the modules that Real needs. The last
    // argument 1 of setenv overwrites the value an earlier test left, so a later test searches on
    // its own free port.
    void SetUp() override {
        ControlsTest::SetUp();
        const int port = tavo::test::FreePort();
        ASSERT_GT(port, 0);
        setenv("TAVO_SCOUTRA_PORT", std::to_string(port).c_str(), 1);
        setenv("TAVO_SCOUTRA_BROADCAST", "127.255.255.255", 1);
        setenv("TAVO_SCOUTRA_INTERVAL_MS", "100", 1);
    }
    // Only the client factory of the site is replaced. Unlike Create, this neither connects the
    // event sink nor attaches a window, since the camera methods are called without either.
    HostedControl Real(bool trusted = true) {
        HostSite site = Site(trusted);
        site.makeVidmesh = [] { return MakeVidmeshClient(); };
        return CreateControlByProgId(registry, "LIVARA.LivaraCtrl.1", site);
    }
};

// Two cameras answer, one with markup characters in its name; the page gets each once, readable.
TEST_F(DiscoveryTest, ListsTheCamerasThatAnswerDiscovery) {
    devsim::DiscoveryResponder a(Camera("127.0.0.71", "Gate <1> & yard", "SER-A"), "secret", nullptr);
    devsim::DiscoveryResponder b(Camera("127.0.0.72", "Hall", "SER-B"), "secret", nullptr);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    auto c = Real();
    ASSERT_TRUE(c);
    const std::string text = Call(*c, "GetIPCInfoByBrix").s; // no login needed
    MarkupDocument doc;
    ASSERT_TRUE(doc.Load(text.c_str())) << text;
    ASSERT_TRUE(doc.FindElement("IPCInfo") && doc.EnterElement());
    // Keyed by MAC, so the order in which the cameras answer doesn't matter. A camera listed twice
    // would merge into one entry here; the IPCCount check below guards against that.
    std::map<std::string, std::string> names;
    while (doc.FindElement("IPC")) {
        ASSERT_TRUE(doc.FindChildElement("Name"));
        const std::string name = doc.ChildElementText();
        ASSERT_TRUE(doc.FindChildElement("MAC"));
        names[doc.ChildElementText()] = name;
        // The finds run from left to right, so the text read next is that of Port.
        ASSERT_TRUE(doc.FindChildElement("IP") && doc.FindChildElement("Mask") &&
                    doc.FindChildElement("Port"));
        EXPECT_EQ(doc.ChildElementText(), "8000");
    }
    EXPECT_EQ(names, (std::map<std::string, std::string>{
                         {devsim::DiscoveryResponder::MacFor("127.0.0.71"), "Gate <1> & yard"},
                         {devsim::DiscoveryResponder::MacFor("127.0.0.72"), "Hall"}}));
    ASSERT_TRUE(doc.FindElement("IPCCount"));
    EXPECT_EQ(doc.ElementText(), "2");
}

// The camera of an IPC element takes the new address and port with its password only; a page of
// another origin may neither list nor change cameras.
TEST_F(DiscoveryTest, GivesTheNamedCameraANewAddressWithItsPassword) {
    std::string applied;
    devsim::DiscoveryResponder a(Camera("127.0.0.81", "Gate", "SER-A"), "secret",
                                 [&](const std::string& address, const std::string& mask, int port) {
                                     applied = address + "/" + mask + ":" + std::to_string(port);
                                     return true;
                                 });
    ASSERT_TRUE(a.Start());
    auto c = Real();
    const std::string camera = "<IPC><MAC>" + devsim::DiscoveryResponder::MacFor("127.0.0.81") +
                               "</MAC><Mask>255.255.0.0</Mask></IPC>";
    // The address, password and port are arguments of their own; the element gives only the MAC
    // and the mask. With the wrong password the responder counts no change.
    EXPECT_FALSE(Call(*c, "SetIPCameraInfo", {T("127.0.0.82"), T("wrong"), I(8100), T(camera)}).i);
    EXPECT_EQ(a.ChangesTaken(), 0);
    EXPECT_FALSE(Call(*c, "SetIPCameraInfo", {T("127.0.0.82"), T("secret"), I(8100), T("<IPC/>")}).i);
    EXPECT_EQ(Call(*c, "GetError").i, 17); // no MAC: a parameter error
    EXPECT_TRUE(Call(*c, "SetIPCameraInfo", {T("127.0.0.82"), T("secret"), I(8100), T(camera)}).i);
    EXPECT_EQ(applied, "127.0.0.82/255.255.0.0:8100");
    EXPECT_EQ(a.Identity().address, "127.0.0.82");

    auto foreign = Real(false);
    Variant out;
    for (const char* name : {"GetIPCInfoByBrix", "SetIPCameraInfo"}) {
        const std::vector<Variant> args =
            std::string(name) == "GetIPCInfoByBrix"
                ? std::vector<Variant>{}
                : std::vector<Variant>{T("127.0.0.83"), T("secret"), I(8200), T(camera)};
        // Invoke is used directly because Call expects Ok. The arguments have the form that worked
        // above, so the refusal comes from the origin.
        EXPECT_EQ(foreign->Invoke(foreign->IdOfName(name), args, out), InvokeResult::Refused) << name;
    }
    EXPECT_EQ(a.ChangesTaken(), 1);
}

} // namespace
} // namespace ctl::testing
