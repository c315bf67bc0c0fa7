// Test fixture of the controls: a program folder with drive C: (roomy) and D: (less than 501 MiB
// free), a configuration folder, the registry file with the five modules, and a scripted device.
#pragma once

#include "controls/shared/dispatch.h"
#include "controls/shared/fake_vidmesh.h"
#include "controls/shared/registry.h"

#include "platform/mfc/mfc.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ctl::testing {

inline const char* const kModules[] = {"Livara", "Replayo", "Timora", "Logsift", "Calendar"};

struct EventLog : IEventSink {
    std::vector<std::pair<int, std::vector<Variant>>> events;
    void OnEvent(int dispid, const std::vector<Variant>& args) override { events.emplace_back(dispid, args); }
    std::vector<std::vector<Variant>> Of(int dispid) const {
        std::vector<std::vector<Variant>> out;
        for (const auto& e : events)
            if (e.first == dispid)
                out.push_back(e.second);
        return out;
    }
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        roomy = home.MapFolder('C', "capacity=8192 alloc=sparse");
        tight = home.MapFolder('D', "capacity=400 alloc=sparse");
        config = home.Path() + "/config";
        std::filesystem::create_directories(config);
        registry = home.Path() + "/controls.reg";
        for (const char* m : kModules)
            ASSERT_TRUE(RegisterControlModule(registry, Library(m))) << m;
    }
    static std::string Library(const char* name) { return std::string(CONTROLS_BIN) + "/lib" + name + ".so"; }

    HostSite Site(bool trusted = true) {
        HostSite site;
        site.configFolder = config;
        site.moduleFolder = CONTROLS_BIN;
        site.trustedOrigin = trusted;
        site.roots = {"C:\\", "D:\\"};
        site.makeVidmesh = [this] { return device.MakeInstance(); };
        site.messageBox = [this](const std::string& caption, const std::string& text) {
            messages.push_back(caption + ": " + text);
        };
        site.askFileName = [this](const std::string&) { return saveAs; };
        site.savedTo = [this](const std::string& path) { savedTo.push_back(path); };
        site.parentWindow = parentWindow;
        return site;
    }
    void* parentWindow = nullptr; // the host window the controls' windows go into
    CWnd host;
    // A page window of the given size that the controls made next go into.
    void OpenHost(int width, int height) {
        AfxWinInit();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr));
        parentWindow = host.m_hWnd;
    }
    void TearDown() override {
        if (host.m_hWnd)
            host.DestroyWindow();
    }
    HostedControl Create(const char* progid, bool trusted = true) {
        auto c = CreateControlByProgId(registry, progid, Site(trusted));
        if (c) {
            c->Advise(&sink);
            c->AttachWindow();
        }
        return c;
    }
    Variant Call(Control& c, const char* name, std::vector<Variant> args = {}) {
        Variant out;
        const int id = c.IdOfName(name);
        EXPECT_GE(id, -552) << name;
        EXPECT_EQ(c.Invoke(id, args, out), InvokeResult::Ok) << name;
        return out;
    }
    // The device of the type-90 example: 4 analog channels, 8 IP slots of which the 2nd and 5th are
    // used, one zero channel.
    void Type90() {
        device.deviceInfo =
            "<DeviceInfo><ChannelNumber>4</ChannelNumber><DVRType>90</DVRType>"
            "<DiskNumber>1</DiskNumber><AlarmOutPortNum>2</AlarmOutPortNum><StartChannel>1"
            "</StartChannel><MaxDigitChannelNum>8</MaxDigitChannelNum><ZeroChanNum>1</ZeroChanNum>"
            "</DeviceInfo>";
        std::string ip = "<IPCCFG>";
        for (int s = 0; s < 8; ++s)
            ip += "<DIGITCHAN><DeviceID>" + std::string(s == 1 || s == 4 ? "7" : "0") +
                  "</DeviceID></DIGITCHAN>";
        device.ipConfig = ip + "</IPCCFG>";
        device.channelNames = {{0, "Door"}, {33, "Lobby"}};
    }
    static Variant I(int v) { return Variant::Int(v); }
    static Variant B(bool v) { return Variant::Bool(v); }
    static Variant T(std::string v) { return Variant::Text(std::move(v)); }

    win32::testing::TempProgramFolder home;
    std::string roomy, tight, config, registry, saveAs;
    FakeDevice device;
    EventLog sink;
    std::vector<std::string> messages;
    std::vector<std::string> savedTo; // where the controls said their files go
};

} // namespace ctl::testing
