// The host's side: registration of the five modules, creation by ProgID, the dispatch contract and
// the origin allow-list.
#include "fixture.h"

#include "controls/shared/vidmesh.h"

#include "platform/win32/win32.h"

namespace ctl::testing {
namespace {

// The registry is an ini-style file, so the test reads it back with the profile functions: a
// section for a class id, plus the sections ProgID and Component Categories.
TEST_F(ControlsTest, RegistersCreatesAndUnregistersTheFiveControls) {
    const char* const progids[] = {"LIVARA.LivaraCtrl.1", "REPLAYO.ReplayoCtrl.1", "TIMORA.TimoraCtrl.1",
                                   "LOGSIFT.LogsiftCtrl.1", "CALENDAR.CalendarCtrl.1"};
    // progids and kModules are in the same order, so index i means the same control in both.
    for (int i = 0; i < 5; ++i) {
        auto c = Create(progids[i]);
        ASSERT_TRUE(c) << progids[i];
        EXPECT_STREQ(c->Table().name, kModules[i]);
        EXPECT_EQ(c->IdOfName("AboutBox"), kDispAboutBox);
        char safe[8] = {};
        GetPrivateProfileString(c->Table().clsid, "SafeForScripting", "", safe, sizeof safe,
                                registry.c_str());
        EXPECT_STREQ(safe, "1");
    }
    // A missing section or key gives the default, the empty string, so an empty answer means that
    // the entry is not there.
    auto entry = [this](const char* section, const char* key) {
        char value[128] = {};
        GetPrivateProfileString(section, key, "", value, sizeof value, registry.c_str());
        return std::string(value);
    };
    const char* const livara = "{5A418331-514E-4C54-B526-6AC3C135FFD2}";
    const char* const livaraPage = "{562FB267-ED98-48E0-B379-C2F49E7BBDFF}";
    const std::string scriptable = "Controls that are safely scriptable",
                      initializable = "Controls safely initializable from persistent data";
    EXPECT_EQ(entry("ProgID", "LIVARA.LivaraCtrl.1"), livara);
    // The property page is a class of its own, found by its ProgID; the categories are described.
    EXPECT_EQ(entry("ProgID", "LIVARA.LivaraPropPage.1"), livaraPage);
    EXPECT_EQ(entry(livaraPage, "ProgID"), "LIVARA.LivaraPropPage.1");
    EXPECT_EQ(entry(livara, "PropPage"), livaraPage);
    EXPECT_FALSE(Create("LIVARA.LivaraPropPage.1")); // a page is no control
    EXPECT_EQ(entry("Component Categories", kCategorySafeForScripting), scriptable);
    EXPECT_EQ(entry("Component Categories", kCategorySafeForInitializing), initializable);

    // Unregistering removes both classes and their ProgIDs, and leaves the categories described.
    ASSERT_TRUE(UnregisterControlModule(registry, Library("Livara")));
    EXPECT_FALSE(Create("LIVARA.LivaraCtrl.1"));
    // The control's library entry, the page's own section and the page's ProgID must all go, or a
    // later lookup would still find a class whose module is unregistered.
    for (const auto& [section, key] : {std::pair{livara, "Library"}, std::pair{livaraPage, "ProgID"},
                                       std::pair{"ProgID", "LIVARA.LivaraPropPage.1"}})
        EXPECT_EQ(entry(section, key), "") << section << " " << key;
    EXPECT_EQ(entry("Component Categories", kCategorySafeForScripting), scriptable);
    EXPECT_EQ(entry("Component Categories", kCategorySafeForInitializing), initializable);
    // The other modules share this registry file and must stay usable.
    EXPECT_TRUE(Create("REPLAYO.ReplayoCtrl.1"));
    EXPECT_FALSE(RegisterControlModule(registry, Library("NoSuchControl")));
}

TEST_F(ControlsTest, DispatchChecksMembersArgumentsAndOrigin) {
    auto c = Create("LIVARA.LivaraCtrl.1");
    ASSERT_TRUE(c);
    Variant out;
    EXPECT_EQ(c->Invoke(999, {}, out), InvokeResult::UnknownMember);
    // A text where a channel number belongs and a call without the argument both end as
    // BadArguments, with no conversion and no default value.
    EXPECT_EQ(c->Invoke(c->IdOfName("GetChannelName"), {T("x")}, out), InvokeResult::BadArguments);
    EXPECT_EQ(c->Invoke(c->IdOfName("GetChannelName"), {}, out), InvokeResult::BadArguments);
    EXPECT_EQ(c->Invoke(1, {}, out), InvokeResult::UnknownMember); // a property is not a method
    // Property 1 gives back the text that was put; property 2 is read without a put and gives its
    // starting value 1.
    EXPECT_EQ(c->PutProperty(1, T("http://station/")), InvokeResult::Ok);
    EXPECT_EQ(c->GetProperty(1, out), InvokeResult::Ok);
    EXPECT_EQ(out.s, "http://station/");
    EXPECT_EQ(c->GetProperty(2, out), InvokeResult::Ok);
    EXPECT_EQ(out.i, 1);

    // A page of another origin may not log in, set paths or write files.
    auto foreign = Create("LIVARA.LivaraCtrl.1", false);
    // The arguments have the right number and types, so the refusal comes from the origin; the
    // empty list of Login calls below shows that the device was not reached.
    EXPECT_EQ(foreign->Invoke(foreign->IdOfName("Login"), {T("127.0.0.1"), I(8000), T("a"), T("b")}, out),
              InvokeResult::Refused);
    EXPECT_EQ(foreign->Invoke(foreign->IdOfName("SetRecordPath"), {T("C:\\x")}, out), InvokeResult::Refused);
    EXPECT_TRUE(device.Calls("Login").empty());
    auto logsift = Create("LOGSIFT.LogsiftCtrl.1", false);
    EXPECT_EQ(logsift->Invoke(logsift->IdOfName("SaveLogFile"), {}, out), InvokeResult::Refused);
}

TEST(Origins, AllowListMatchesSchemeHostAndPortOnly) {
    const std::string list = "http://192.168.1.10, https://station.local:8443";
    EXPECT_TRUE(OriginAllowed("http://192.168.1.10/index.asp", list));
    // Scheme and host compare without regard to case; path and query play no part.
    EXPECT_TRUE(OriginAllowed("HTTPS://Station.Local:8443/a?b", list));
    // A list entry without a port does not open the other ports of its host, so 8080 is refused.
    EXPECT_FALSE(OriginAllowed("http://192.168.1.10:8080/index.asp", list));
    // The host must match as a whole: a name that merely begins with the allowed address is
    // another host.
    EXPECT_FALSE(OriginAllowed("http://192.168.1.10.evil.example/", list));
    // A user name before the host is refused even though the host itself is listed.
    EXPECT_FALSE(OriginAllowed("http://user@192.168.1.10/", list));
    EXPECT_FALSE(OriginAllowed("file:///C:/page.htm", list));
    EXPECT_FALSE(OriginAllowed("", list));
}

} // namespace
} // namespace ctl::testing

namespace ctl::testing {
namespace {

// The device client's SetServerIP answers the address of the host a page's URL names.
TEST(DeviceClient, SetServerIPAnswersTheAddressOfTheURLsHost) {
    auto client = MakeVidmeshClient();
    // Scheme, user name, port and path are left aside and the host alone is resolved:
    // localhost:8000 gives 127.0.0.1. Input without a host gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/live.htm", "127.0.0.1"},
        {"127.1.2.3", "127.1.2.3"},
        {"http://admin@10.0.0.7/", "10.0.0.7"},
        {"localhost:8000", "127.0.0.1"},
        {"", ""},
        {"http:///path", ""},
    };
    for (const auto& [url, address] : cases)
        EXPECT_EQ(client->SetServerIP(url), address) << url;
    EXPECT_NE(client->GetLastError(), 0); // the last one had no host
}

} // namespace
} // namespace ctl::testing
