// The live view panel (four windows, the selected one with its sound on and the volume button
// enabled) and the playback panel (playing, with its sound on), each on a scripted device, in
// the language of the page.
#include "webpanels_pages.h"
#include "toolkit_pages.h"

#include "controls/livara/livara.h"
#include "controls/replayo/replayo.h"
#include "controls/shared/fake_vidmesh.h"

#include "platform/gui/user.h"

#include <filesystem>

// The control modules carry their own copy of the window layer, which the gallery's exported copy
// interposes so that all share one desktop: the same globals are met once per module, which the
// sanitizer's one-definition check would take for a fault.
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=0";
}

namespace {

constexpr int kWidth = 640, kHeight = 480;

ctl::HostSite Site(ctl::FakeDevice& device, CWnd& page, const std::string& config) {
    ctl::HostSite site;
    site.configFolder = config;
    site.moduleFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    site.trustedOrigin = true;
    site.parentWindow = page.m_hWnd;
    site.makeVidmesh = [&device] { return device.MakeInstance(); };
    site.messageBox = [](const std::string&, const std::string&) {};
    site.askFileName = [](const std::string&) { return std::string(); };
    return site;
}

ctl::Variant Call(ctl::Control& c, const char* name, std::vector<ctl::Variant> args = {}) {
    ctl::Variant out;
    c.Invoke(c.IdOfName(name), args, out);
    return out;
}

void Press(HWND panel, int id) {
    ::SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Runs `show` with a control of type T in a page window, then saves the desktop.
template <class T, class Show> bool SnapControl(const char* path, Show show) {
    CWnd page;
    if (!page.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth, kHeight,
                       nullptr, nullptr))
        return false;
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "gallery-webpanels";
    std::filesystem::create_directories(config);
    ctl::FakeDevice device;
    device.deviceInfo = "<DeviceInfo><ChannelNumber>8</ChannelNumber><DVRType>253</DVRType><DiskNumber>1"
                        "</DiskNumber><AlarmOutPortNum>2</AlarmOutPortNum><StartChannel>1</StartChannel>"
                        "<MaxDigitChannelNum>0</MaxDigitChannelNum><ZeroChanNum>0</ZeroChanNum></DeviceInfo>";
    bool saved = false;
    {
        T control(Site(device, page, config.string()));
        control.PutProperty(control.IdOfName("lLanguageType"), ctl::Variant::Int(g_chs ? 0 : 1));
        control.AttachWindow();
        Call(control, "Login",
             {ctl::Variant::Text("10.0.0.7"), ctl::Variant::Int(8000), ctl::Variant::Text("admin"),
              ctl::Variant::Text("12345")});
        show(control, device);
        Pump();
        saved = gui::SaveDesktopPng(path);
        control.Destroy();
    }
    page.DestroyWindow();
    Pump();
    return saved;
}

bool SnapLive(const char* path) {
    return SnapControl<ctl::CLivaraCtrl>(path, [](ctl::CLivaraCtrl& live, ctl::FakeDevice&) {
        const HWND panel = static_cast<HWND>(live.PanelWindow());
        Press(panel, 211); // four windows
        for (int w = 0; w < 4; ++w)
            Call(live, "StartRealPlay", {ctl::Variant::Int(w), ctl::Variant::Int(w)});
        live.Select(1);
        Press(panel, 220); // its sound on: the volume button is enabled
    });
}

bool SnapPlayback(const char* path) {
    return SnapControl<ctl::CReplayoCtrl>(path, [](ctl::CReplayoCtrl& replay, ctl::FakeDevice& device) {
        device.recordAnswers[2] =
            "<?xml version=\"1.0\"?>\r\n<SearchRemoteRecordFile>\r\n<File>\r\n<Index>1</Index>\r\n<FileType>2"
            "</FileType>\r\n<FileName>ch01_1</FileName>\r\n<StartTime>2026-12-13 08:00:00</StartTime>\r\n"
            "<StopTime>2026-12-13 09:00:00</StopTime>\r\n<FileSize>1024</FileSize>\r\n</File>\r\n"
            "<FileAmount>1</FileAmount>\r\n</SearchRemoteRecordFile>\r\n";
        Call(replay, "SearchRecordFile",
             {ctl::Variant::Int(0), ctl::Variant::Text("2026-12-13 00:00:00"),
              ctl::Variant::Text("2026-12-14 00:00:00"), ctl::Variant::Bool(false), ctl::Variant::Bool(false),
              ctl::Variant::Text("")});
        Call(replay, "SetPlayBackTime",
             {ctl::Variant::Text("2026-12-13 08:00:00"), ctl::Variant::Text("2026-12-13 09:00:00")});
        const HWND panel = ::GetParent(static_cast<HWND>(replay.PlayWindow()));
        Press(panel, 215); // play
        Press(panel, 222); // sound on: the volume button is enabled
    });
}

} // namespace

int SnapWebPanelsPages(const char* folder, int first) {
    RECT desktop;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    gui::SetDesktopSize(kWidth, kHeight);
    const int failures = SnapPagesInBothLanguages(
        folder, first, {{"webpanels-live", SnapLive}, {"webpanels-playback", SnapPlayback}});
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    return failures;
}
