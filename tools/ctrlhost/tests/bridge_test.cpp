// The control host's request loop against a control that moves a window, opens a modal box or
// takes long over a call, and against a peer that sends its request slowly.
#include "bridge.h"

#include "controls/shared/dispatch.h"

#include "platform/gui/dialog.h"
#include "platform/gui/picture.h"
#include "platform/gui/user.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kClsid = "{6A0C2F4E-1B7D-4E55-9C31-0D2B6E8F4A17}";
constexpr const char* kProgId = "PROBE.ProbeCtrl.1";
constexpr const char* kOrigin = "http://127.0.0.1:8080";
// How long a test waits for something the host must do; passing it is a failure, not a pace.
constexpr auto kPatience = 30s;

enum { kPing = 1, kCaption, kBox, kSlow, kTell, kSave, kPopup, kName };

const ctl::ControlTable& ProbeTable() {
    static const ctl::ControlTable table{
        "Probe",
        kClsid,
        kProgId,
        "{00000000-0000-0000-0000-000000000001}",
        "{00000000-0000-0000-0000-000000000002}",
        "PROBE.ProbePropPage.1",
        {
            {kPing, "Ping", false, ctl::VT::Int, {}},
            {kCaption, "Caption", false, ctl::VT::Bool, {}},
            {kBox, "Box", false, ctl::VT::Int, {}},
            {kSlow, "Slow", false, ctl::VT::Int, {}},
            {kTell, "Tell", false, ctl::VT::Empty, {}},
            {kSave, "Save", false, ctl::VT::Text, {}},
            {kPopup, "Popup", false, ctl::VT::Bool, {}},
            {kName, "Name", false, ctl::VT::Text, {ctl::VT::Text}},
            {ctl::kDispAboutBox, "AboutBox", false, ctl::VT::Empty, {}},
        },
        {},
    };
    return table;
}

// What the probe control's windows went through, seen from the test's thread.
struct Seen {
    std::atomic<bool> moving{false}, moved{false}, boxOpen{false}, slowEntered{false}, aboutOpen{false};
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::string named; // the text the last "Name" call was given
};
Seen* g_seen = nullptr;

LRESULT CALLBACK CaptionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERSIZEMOVE)
        g_seen->moving = true;
    if (message == WM_EXITSIZEMOVE)
        g_seen->moved = true;
    return ::DefWindowProc(hwnd, message, wParam, lParam);
}

// A control whose members do what the real ones sometimes do inside a call or a click: a captioned
// window of its own over its panel (a click on the caption moves it), a message box, a long wait.
class ProbeControl : public ctl::Control {
public:
    explicit ProbeControl(const ctl::HostSite& site) : Control(ProbeTable(), site) {}
    void AboutBox() override {
        g_seen->aboutOpen = true;
        ::MessageBox(static_cast<HWND>(Site().parentWindow), "About Probe", "Probe", MB_OK);
    }
    void Destroy() override {
        if (m_caption && ::IsWindow(m_caption))
            ::DestroyWindow(m_caption);
        if (m_popup && ::IsWindow(m_popup))
            ::DestroyWindow(m_popup);
    }

protected:
    ctl::Variant Call(int dispid, const std::vector<ctl::Variant>& args) override {
        const HWND panel = static_cast<HWND>(Site().parentWindow);
        switch (dispid) {
        case kPing:
            return ctl::Variant::Int(7);
        case kCaption: {
            WNDCLASS wc{};
            wc.lpfnWndProc = CaptionProc;
            wc.lpszClassName = "ProbeCaption";
            ::RegisterClass(&wc);
            m_caption = ::CreateWindowEx(WS_EX_TOPMOST, "ProbeCaption", "warnings",
                                         WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 120, panel, nullptr,
                                         nullptr, nullptr);
            return ctl::Variant::Bool(m_caption != nullptr);
        }
        case kBox:
            g_seen->boxOpen = true;
            return ctl::Variant::Int(::MessageBox(panel, "text", "caption", MB_OK));
        case kSlow: {
            g_seen->slowEntered = true;
            std::unique_lock lock(g_seen->mutex);
            g_seen->released.wait(lock, [] { return g_seen->release; });
            return ctl::Variant::Int(1);
        }
        case kTell: // a message box and a warning-list line, in the controls' GBK, and a capture's folder
            Message("\xBE\xAF\xB8\xE6", "\xD7\xA5\xCD\xBC\xCA\xA7\xB0\xDC");
            Warning("\xBE\xAF\xB8\xE6", "12:00:01 camera 2");
            SavedTo("C:\\OCXPlaybackPicFiles");
            return {};
        case kName: { // takes a channel name and answers with the stored one, both in GBK
            std::lock_guard lock(g_seen->mutex);
            g_seen->named = args[0].s;
            return ctl::Variant::Text("\xC7\xB0\xE9\x54 Caf\xA8\xA6");
        }
        case kSave: // the file a clip would be saved as
            return ctl::Variant::Text(Site().askFileName("clip.mp4"));
        case kPopup: { // a red pop-up owned by a child of the control's window, as a volume slider
            WNDCLASS wc{};
            wc.lpfnWndProc = ::DefWindowProc;
            wc.hbrBackground = ::CreateSolidBrush(RGB(255, 0, 0));
            wc.lpszClassName = "ProbePopup";
            ::RegisterClass(&wc);
            const HWND child = ::CreateWindowEx(0, "static", "", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, panel,
                                                nullptr, nullptr, nullptr);
            m_popup = ::CreateWindowEx(0, "ProbePopup", "", WS_POPUP | WS_VISIBLE, 100, 100, 20, 92, child,
                                       nullptr, nullptr, nullptr);
            return ctl::Variant::Bool(child && m_popup);
        }
        default:
            return {};
        }
    }

private:
    HWND m_caption = nullptr;
    HWND m_popup = nullptr;
};

struct Answer {
    int status = 0; // 0: no answer
    std::string body;
};

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Answer ReadAnswer(int fd) {
    timeval limit{std::chrono::duration_cast<std::chrono::seconds>(kPatience).count(), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string data;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        data.append(buffer, static_cast<std::size_t>(n));
    Answer a;
    const auto end = data.find("\r\n\r\n");
    if (data.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos)
        return a;
    a.status = std::atoi(data.c_str() + 9);
    a.body = data.substr(end + 4);
    return a;
}

// A POST with the body, or a GET of `path` (with its query) when `method` says so.
Answer Ask(int port, const std::string& path, const std::string& body, const char* method = "POST") {
    const int fd = Connect(port);
    if (fd < 0)
        return {};
    const std::string request = std::string(method) + " " + path + " HTTP/1.1\r\nOrigin: " + kOrigin +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    Answer a;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        a = ReadAnswer(fd);
    ::close(fd);
    return a;
}

template <class F> bool WaitFor(F done) {
    for (const auto end = Clock::now() + kPatience; Clock::now() < end; std::this_thread::sleep_for(5ms))
        if (done())
            return true;
    return done();
}

// A control host serving on a thread of its own, with the probe control registered.
class ControlHost : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = &m_seen;
        m_folder = std::filesystem::temp_directory_path() / ("ctrlhost-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "reg.ini") << "[" << kClsid << "]\nProgID=" << kProgId << "\n";
        m_options.registry = (m_folder / "reg.ini").string();
        m_options.port = 0;
        m_options.allow = kOrigin;
        m_options.configFolder = m_folder.string();
        m_options.moduleFolder = m_folder.string();
        m_options.idleSeconds = 60;
        m_options.makeControl = [](const std::string& progid, const ctl::HostSite& site) {
            return ctl::HostedControl(progid == kProgId ? new ProbeControl(site) : nullptr);
        };
    }
    void TearDown() override {
        ctlhost::StopServing();
        Release();
        if (m_host.valid()) {
            EXPECT_EQ(m_host.wait_for(kPatience), std::future_status::ready);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        g_seen = nullptr;
    }

    // Starts the host and creates one probe control: its id.
    std::string Start() {
        std::promise<int> port;
        m_options.listening = [&port](int p) { port.set_value(p); };
        m_host = std::async(std::launch::async, [this] { return ctlhost::Serve(m_options); });
        auto got = port.get_future();
        if (got.wait_for(kPatience) != std::future_status::ready)
            return {};
        m_port = got.get();
        const Answer created = Ask(m_port, "/create", std::string(kClsid) + "\n320\n240");
        if (created.status != 200)
            return {};
        const std::string id = created.body.substr(0, created.body.find('\n'));
        return Ask(m_port, "/attach", id).status == 200 ? id : std::string();
    }
    Answer Call(const std::string& id, const std::string& member) {
        return Ask(m_port, "/call", id + "\ncall\n" + member);
    }
    void Release() {
        std::lock_guard lock(m_seen.mutex);
        m_seen.release = true;
        m_seen.released.notify_all();
    }

    Seen m_seen;
    std::filesystem::path m_folder;
    ctlhost::BridgeOptions m_options;
    std::future<int> m_host;
    int m_port = 0;
};

TEST_F(ControlHost, MovingAWindowOrAModalBoxKeepsTheHostAnsweringAndSigtermEndsIt) {
    const std::string id = Start();
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(Call(id, "Caption").body, "b:1");
    // A press on the caption starts moving the window; its release comes through the host.
    ASSERT_EQ(Ask(m_port, "/input", id + "\ndown\n60\n8").status, 200);
    ASSERT_TRUE(WaitFor([&] { return m_seen.moving.load(); }));
    EXPECT_EQ(Call(id, "Ping").body, "i:7");
    ASSERT_EQ(Ask(m_port, "/input", id + "\nup\n70\n8").status, 200);
    EXPECT_TRUE(WaitFor([&] { return m_seen.moved.load(); }));

    // A message box keeps its call waiting; the page's other requests are answered meanwhile.
    auto box = std::async(std::launch::async, [&] { return Call(id, "Box"); });
    ASSERT_TRUE(WaitFor([&] { return m_seen.boxOpen.load(); }));
    EXPECT_EQ(Call(id, "Ping").body, "i:7");
    EXPECT_EQ(Ask(m_port, "/input", id + "\nmove\n5\n5").status, 200);

    // SIGTERM ends the host with the box still open.
    std::raise(SIGTERM);
    ASSERT_EQ(m_host.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(m_host.get(), 0);
    ASSERT_EQ(box.wait_for(kPatience), std::future_status::ready);
    EXPECT_NE(box.get().status, 0);
}

// The About box, asked for by the page's script, is answered before it shows: the page goes on
// while the box stands over the control.
TEST_F(ControlHost, TheAboutBoxIsAnsweredAtOnceAndShowsAfterwards) {
    const std::string id = Start();
    ASSERT_FALSE(id.empty());
    const Answer about = Call(id, "AboutBox");
    EXPECT_EQ(about.status, 200) << about.body;
    EXPECT_EQ(about.body, "e:");
    ASSERT_TRUE(WaitFor([&] { return m_seen.aboutOpen.load(); }));
    EXPECT_EQ(Call(id, "Ping").body, "i:7");
    EXPECT_EQ(Ask(m_port, "/input", id + "\nmove\n5\n5").status, 200);
}

TEST_F(ControlHost, APeerSendingSlowlyHoldsOnlyItsOwnConnection) {
    m_options.readSeconds = 1;
    const std::string id = Start();
    ASSERT_FALSE(id.empty());
    // The peer sends a header line piece by piece, as long as it is not answered.
    const int slow = Connect(m_port);
    ASSERT_GE(slow, 0);
    std::atomic<bool> stop{false};
    auto trickle = std::async(std::launch::async, [&] {
        const std::string start = "POST /call HTTP/1.1\r\nOrigin: ";
        ::send(slow, start.data(), start.size(), MSG_NOSIGNAL);
        for (pollfd p{slow, POLLIN, 0}; !stop; p.revents = 0) {
            if (::poll(&p, 1, 100) > 0)
                return ReadAnswer(slow);
            ::send(slow, "x", 1, MSG_NOSIGNAL);
        }
        return Answer{};
    });
    EXPECT_EQ(Call(id, "Ping").body, "i:7");
    // Its request, never finished, is refused once its time is up.
    const auto refused = trickle.wait_for(kPatience) == std::future_status::ready;
    stop = true;
    ASSERT_TRUE(refused);
    EXPECT_EQ(trickle.get().status, 400);
    ::close(slow);
}

TEST_F(ControlHost, ASlowCallEndsInAnErrorAndTheControlLivesOn) {
    m_options.answerSeconds = 0.5;
    m_options.idleSeconds = 1;
    const std::string id = Start();
    ASSERT_FALSE(id.empty());
    // A second control of the same page, which the page does not ask for while it waits.
    const Answer created = Ask(m_port, "/create", std::string(kClsid) + "\n320\n240");
    ASSERT_EQ(created.status, 200);
    const std::string sibling = created.body.substr(0, created.body.find('\n'));
    const auto asked = Clock::now();
    const Answer slow = Call(id, "Slow");
    EXPECT_EQ(slow.status, 503);
    EXPECT_NE(slow.body.find("busy"), std::string::npos) << slow.body;
    ASSERT_TRUE(m_seen.slowEntered);
    // The call outlasts the time after which a control whose page is silent goes.
    std::this_thread::sleep_until(asked + 1500ms);
    Release();
    EXPECT_EQ(Call(id, "Ping").body, "i:7");
    EXPECT_EQ(Call(sibling, "Ping").body, "i:7");
}

// A page whose script waits for its answer asks for a shorter wait than the host's own.
TEST_F(ControlHost, APageWaitsNoLongerThanItAsked) {
    m_options.answerSeconds = 600;
    const std::string id = Start();
    ASSERT_FALSE(id.empty());
    auto slow =
        std::async(std::launch::async, [&] { return Ask(m_port, "/call?wait=0.5", id + "\ncall\nSlow"); });
    const bool answered = slow.wait_for(kPatience) == std::future_status::ready;
    Release();
    ASSERT_TRUE(answered);
    const Answer a = slow.get();
    EXPECT_EQ(a.status, 503);
    EXPECT_NE(a.body.find("busy"), std::string::npos) << a.body;
}

// What a control tells the user reaches its page with the events, in UTF-8, not on the host's
// output only, and so does where a file it saves goes (a clip it asks a name for, a capture or a
// download into a folder of its own).
TEST_F(ControlHost, WhatAControlTellsTheUserReachesItsPageInUtf8) {
    win32::testing::TempProgramFolder home;
    const std::string drive = home.MapFolder('C');
    const std::string id = Start();
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(Call(id, "Tell").status, 200);
    const Answer events = Ask(m_port, "/events?id=" + id, "", "GET");
    ASSERT_EQ(events.status, 200);
    EXPECT_EQ(events.body, "!message\ts:%E8%AD%A6%E5%91%8A\ts:%E6%8A%93%E5%9B%BE%E5%A4%B1%E8%B4%A5\n"
                           "!warning\ts:%E8%AD%A6%E5%91%8A\ts:12%3A00%3A01%20camera%202\n"
                           "!saved\ts:C%3A%5COCXPlaybackPicFiles\ts:" +
                               ctlhost::PercentEncode(drive + "/OCXPlaybackPicFiles") + "\n");
    // Where a file the control saves goes: its path and the file on this computer.
    const Answer saved = Call(id, "Save");
    ASSERT_EQ(saved.status, 200);
    ASSERT_EQ(saved.body.rfind("s:C%3A%5COCXDownloadFiles%5Cclip-", 0), 0u) << saved.body;
    const std::string told = Ask(m_port, "/events?id=" + id, "", "GET").body;
    EXPECT_EQ(told.rfind("!saved\t" + saved.body + "\ts:", 0), 0u) << told;
    EXPECT_NE(told.find(ctlhost::PercentEncode(drive + "/OCXDownloadFiles/clip-")), std::string::npos)
        << told;
}

// A name with Chinese and accented letters crosses between the page (UTF-8) and the control (GBK)
// both ways unchanged.
TEST_F(ControlHost, NamesReachTheControlInGbkAndThePageInUtf8) {
    const std::string id = Start();
    ASSERT_FALSE(id.empty());
    const std::string page = "s:%E5%89%8D%E9%96%80%20Caf%C3%A9"; // "前門 Café" as webctl.js sends it
    const Answer named = Call(id, "Name\n" + page);
    ASSERT_EQ(named.status, 200);
    EXPECT_EQ(named.body, page);
    std::lock_guard lock(m_seen.mutex);
    EXPECT_EQ(m_seen.named, "\xC7\xB0\xE9\x54 Caf\xA8\xA6");
}

// The page's picture of a control shows the windows the control's windows own (a volume pop-up),
// which lie on the host's desktop over the control, not in its window.
TEST_F(ControlHost, TheControlsPictureShowsItsPopUps) {
    const std::string id = Start();
    ASSERT_FALSE(id.empty());
    auto pixel = [&](int x, int y) {
        const Answer frame = Ask(m_port, "/frame?id=" + id, "", "GET");
        gui::Picture picture;
        if (frame.status != 200 || !gui::DecodePicture(frame.body.data(), frame.body.size(), &picture) ||
            picture.width != 320 || picture.height != 240)
            return ~0u;
        return picture.Row(y)[x] & 0xFFFFFFu;
    };
    EXPECT_NE(pixel(110, 150), 0xFF0000u);
    ASSERT_EQ(Call(id, "Popup").body, "b:1");
    EXPECT_TRUE(WaitFor([&] { return pixel(110, 150) == 0xFF0000u; })) << std::hex << pixel(110, 150);
    EXPECT_NE(pixel(200, 200), 0xFF0000u);
}

} // namespace
