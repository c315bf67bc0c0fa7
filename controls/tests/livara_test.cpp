/*
 * Drives the live-view control both as a page does, by method names through the dispatch
 * interface, and directly through the CLivaraCtrl object behind it. The LivaraTest cases run
 * without a host window against the scripted device, whose recorded calls show what reached it;
 * the panel cases open a host window first and press buttons by message. Two cases use the real
 * device client and a simulated station instead, and have to pump until its news arrives. The
 * device must be scripted before Login, and the size, protocol and buffer settings count only
 * after the next GetRegeditInfo.
 */
#include "fixture.h"

#include "controls/livara/livara.h"
#include "controls/shared/ui/volume_popup.h"

#include "platform/gui/user.h"
#include "platform/mfc/mfc.h"
#include "platform/win32/win32.h"
#include "tests/support/pump.h"
#include "tools/devsim/simulator.h"

#include <unistd.h>

#include <fstream>

namespace ctl::testing {
namespace {

class LivaraTest : public ControlsTest {
protected:
    // Type90 only scripts the device, so it may run before the control exists, but it has to run
    // before Login, which reads that configuration. The control stays logged out here, so a test
    // can check the state before a login.
    void SetUp() override {
        ControlsTest::SetUp();
        Type90();
        c = Create("LIVARA.LivaraCtrl.1");
        ASSERT_TRUE(c);
        live = static_cast<CLivaraCtrl*>(c.get());
    }
    int Login() { return Call(*c, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i; }
    HostedControl c;
    // Points into the object that c owns and is valid only as long as c is.
    CLivaraCtrl* live = nullptr;
};

// Builds the exact text of a state document: the XML declaration, then one element a line, each
// line closed by CR LF. The documents are compared as whole strings, so order and line ends count.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string out = "<?xml version=\"1.0\"?>\r\n";
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

// The expected numbers follow whole-pixel steps: with five windows in a row a step is 638 / 5 =
// 127, so the fifth starts at 1 + 4 * 127 = 509. The last column runs on to 639, not 635, and so
// takes up the pixels left over by the division.
TEST(LivaraPanel, SquareLayoutsFillThePanelBetweenTheBars) {
    const struct {
        // Cells count from 0 row by row: index 4 of 9 is row 1, column 1, the middle one.
        int count, index;
        CLivaraCtrl::Cell cell;
    } cases[] = {
        {1, 0, {1, 31, 639, 445}},    {4, 0, {1, 31, 319, 237}},      {4, 3, {320, 238, 639, 445}},
        {9, 4, {213, 168, 424, 304}}, {16, 15, {478, 340, 639, 445}}, {25, 24, {509, 359, 639, 445}},
    };
    for (const auto& c : cases) {
        const auto cells = CLivaraCtrl::Arrange(640, 480, c.count);
        // The size is asserted before the index is used, as a short list would be read past its
        // end.
        ASSERT_EQ(cells.size(), size_t(c.count));
        const CLivaraCtrl::Cell& got = cells[size_t(c.index)];
        EXPECT_EQ(std::vector<int>({got.left, got.top, got.right, got.bottom}),
                  std::vector<int>({c.cell.left, c.cell.top, c.cell.right, c.cell.bottom}))
            << c.count << " " << c.index;
    }
}

// With a host window the panel shows the layout's play windows; a click selects one and moves the
// green frame to it.
TEST_F(ControlsTest, LivaraPanelShowsTheLayoutAndSelectsOnClick) {
    // The host has to be open before the control is made: Site copies parentWindow into the
    // control's site, so a window opened later would not be used.
    OpenHost(640, 480);
    auto c = Create("LIVARA.LivaraCtrl.1");
    auto* live = static_cast<CLivaraCtrl*>(c.get());
    ASSERT_TRUE(live->PanelWindow());
    // Counts over all play windows, not just those of the layout, so that a window left visible
    // from another layout would show up.
    auto shown = [&] {
        int n = 0;
        for (int w = 0; w < CLivaraCtrl::kWindows; ++w)
            n += ::IsWindowVisible(static_cast<HWND>(live->PlayWindow(w))) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shown(), 1);
    // The 9-window layout button.
    ::SendMessage(static_cast<HWND>(live->PanelWindow()), WM_COMMAND, MAKEWPARAM(212, BN_CLICKED), 0);
    EXPECT_EQ(live->WindowCount(), 9);
    EXPECT_EQ(shown(), 9);
    const HWND w4 = static_cast<HWND>(live->PlayWindow(4));
    CRect r;
    ::GetWindowRect(w4, &r);
    const auto cell = CLivaraCtrl::Arrange(640, 480, 9)[4];
    // The play window lies one pixel inside its cell. Cell 4 goes from 213 to 424, so the window
    // starts at 214 and is 424 - 213 - 2 = 209 wide; the free pixel around it carries the frame.
    EXPECT_EQ(r.left, cell.left + 1);
    EXPECT_EQ(r.Width(), cell.right - cell.left - 2);
    // Drops the events of creation and layout, so the single selection event counted below belongs
    // to the click.
    sink.events.clear();
    // Injected input passes through the message queue, unlike the sent messages elsewhere, so its
    // effect has to be pumped for.
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return live->SelectedWindow() == 4; }));
    EXPECT_EQ(sink.Of(CLivaraCtrl::kSelectWndInfo).size(), 1u);
    tavo::test::Pump();
    ::UpdateWindow(static_cast<HWND>(live->PanelWindow()));
    // r is in screen coordinates and the panel's DC in its own. The two agree because the host is
    // a borderless window at 0,0. The pixel left of the window is the one the frame uses.
    CClientDC dc(CWnd::FromHandle(static_cast<HWND>(live->PanelWindow())));
    EXPECT_EQ(dc.GetPixel(r.left - 1, r.CenterPoint().y), RGB(0, 255, 0));
    // The tool bar: sound on the selected window, then on another one (one window sounds at a time),
    // then stop every preview.
    const HWND panel = static_cast<HWND>(live->PanelWindow());
    // SendMessage returns after the button's handler has run, so the checks can follow at once
    // without pumping.
    auto press = [&](int id) { ::SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    // This test uses the plain fixture, which scripts no device, so it has to be done here before
    // the login.
    Type90();
    ASSERT_EQ(Call(*c, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i, 0);
    // The first argument is the channel, the second the window: channel 0 goes to window 4.
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(0), I(4)}).i);
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(1), I(5)}).i);
    live->Select(4);
    press(220);
    EXPECT_TRUE(live->WindowSounds(4));
    live->Select(5);
    // Sound moves from window 4 to window 5: two opens in all, and one close for the window that
    // fell silent.
    press(220);
    EXPECT_FALSE(live->WindowSounds(4));
    EXPECT_TRUE(live->WindowSounds(5));
    EXPECT_EQ(device.Calls("OpenSound").size(), 2u);
    EXPECT_EQ(device.Calls("CloseSound").size(), 1u);
    // A channel that does not start: a line in the warning list, which shows itself.
    const HWND warnings = static_cast<HWND>(live->WarningWindow());
    ASSERT_TRUE(warnings);
    // The warning window is there from the start but hidden; the first line makes it appear.
    EXPECT_FALSE(::IsWindowVisible(warnings));
    device.refusedChannels = {2};
    Call(*c, "StartRealPlayAll"); // nine windows, channel 2 refused
    EXPECT_TRUE(::IsWindowVisible(warnings));
    CListCtrl* lines = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(warnings, 227)));
    // The list control and Warnings() hold the same lines in the same order; row 0 is compared by
    // its text in column 1.
    ASSERT_EQ(lines->GetItemCount(), int(live->Warnings().size()));
    ASSERT_GE(lines->GetItemCount(), 1);
    EXPECT_EQ(std::string(lines->GetItemText(0, 1)), live->Warnings()[0]);
    tavo::test::Pump();
    // The saved pictures are for looking at; no check reads them.
    gui::SaveWindowPng(warnings, (::testing::TempDir() + "livara_warnings.png").c_str());
    ::SendMessage(warnings, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(warnings));
    // Closing hides the window and empties the list but keeps both alive: the same list pointer is
    // filled again further down.
    EXPECT_EQ(lines->GetItemCount(), 0);
    // Full screen: the list gets the lines but does not pop up over it.
    press(209);
    Call(*c, "StartRealPlayAll");
    // In this state the visibility is the only difference: the line is still added to the list.
    EXPECT_GE(lines->GetItemCount(), 1);
    EXPECT_FALSE(::IsWindowVisible(warnings));
    // The same button that switched full screen on switches it off again; the next one stops all
    // previews.
    press(209);
    press(213);
    EXPECT_FALSE(live->WindowPlays(4));
    EXPECT_FALSE(live->WindowPlays(5));
    // Stopping a preview ends its sound too, without a press of the sound button.
    EXPECT_FALSE(live->WindowSounds(5));
    tavo::test::Pump();
    gui::SaveWindowPng(host.m_hWnd, (::testing::TempDir() + "livara_panel.png").c_str());
    c->Destroy();
    // Destroying the control must take its play windows with it, as the next control goes into the
    // same host window.
    EXPECT_FALSE(::IsWindow(w4));
    // Create would attach the window at once. Here the language property is put first, so that the
    // panel is built in that language.
    auto chinese = CreateControlByProgId(registry, "LIVARA.LivaraCtrl.1", Site());
    ASSERT_EQ(chinese->PutProperty(chinese->IdOfName("lLanguageType"), I(0)), InvokeResult::Ok);
    chinese->AttachWindow();
    tavo::test::Pump();
    gui::SaveWindowPng(host.m_hWnd, (::testing::TempDir() + "livara_panel_chinese.png").c_str());
    chinese->Destroy();
}

// The panel's buttons show their pictures by the state: the current layout's button pressed, the
// volume button enabled while the selected window sounds; its pop-up sets that window's level.
// A host that shows warning lines itself (the web page) gets each line; the panel's own list keeps
// them without popping up on the host's desktop.
TEST_F(ControlsTest, LivaraWarningsGoToAHostThatShowsThem) {
    OpenHost(640, 480);
    Type90();
    // Declared before the control, so it outlives the callback that holds a reference to it.
    std::vector<std::string> told;
    HostSite site = Site();
    site.warning = [&told](const std::string& caption, const std::string& line) {
        told.push_back(caption + ": " + line);
    };
    auto c = CreateControlByProgId(registry, "LIVARA.LivaraCtrl.1", site);
    ASSERT_TRUE(c);
    c->AttachWindow();
    auto* live = static_cast<CLivaraCtrl*>(c.get());
    ASSERT_EQ(Call(*c, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i, 0);
    // Layout 2 is two by two. Its four windows take channels 0 to 3, so the refused channel 2
    // gives exactly one warning.
    live->SetLayout(2);
    device.refusedChannels = {2};
    Call(*c, "StartRealPlayAll");
    ASSERT_EQ(live->Warnings().size(), 1u);
    EXPECT_EQ(told, std::vector<std::string>{"Warning: " + live->Warnings()[0]});
    const HWND warnings = static_cast<HWND>(live->WarningWindow());
    EXPECT_FALSE(::IsWindowVisible(warnings));
    // The line is kept in the panel's own list although the host has shown it already.
    EXPECT_EQ(ListView_GetItemCount(::GetDlgItem(warnings, 227)), 1);
    c->Destroy();
}

// The station goes away under a live page (the real device client against the simulator): every
// window that played stops and shows, in the window and in the warning list, that its preview
// broke off; the page learns that nothing plays. A window started again shows its picture only.
TEST_F(ControlsTest, LivaraWindowsShowTheirLostStreamWhenTheStationGoes) {
    devsim::SimConfig config;
    // The third number comes from the process id, so that test processes running side by side tend
    // to get different stations: id 1234 gives 40 + 34 = 74. The result stays within 40 to 139, a
    // valid part of a loopback address.
    config.address = "127.0." + std::to_string(40 + getpid() % 100) + ".61";
    // Port 0 lets the station take a free port; the login asks Port() for the one it got.
    config.port = 0;
    config.channels = 4;
    config.frameRate = 10;
    auto station = std::make_unique<devsim::Simulator>(config);
    ASSERT_TRUE(station->Start());
    OpenHost(640, 480);
    // Both languages run against the same station. Each round stops it and starts it again, so the
    // second round finds it up.
    for (int language : {1, 0}) {
        HostSite site = Site();
        site.makeVidmesh = [] { return MakeVidmeshClient(); };
        auto c = CreateControlByProgId(registry, "LIVARA.LivaraCtrl.1", site);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->PutProperty(c->IdOfName("lLanguageType"), I(language)), InvokeResult::Ok);
        c->Advise(&sink);
        c->AttachWindow();
        auto* live = static_cast<CLivaraCtrl*>(c.get());
        live->SetLayout(2);
        ASSERT_GE(Call(*c, "Login", {T(config.address), I(station->Port()), T("admin"), T("12345")}).i, 0);
        Call(*c, "StartRealPlayAll");
        for (int w = 0; w < 4; ++w)
            ASSERT_TRUE(live->WindowPlays(w)) << w;
        // What is in the sink from here on was caused by the loss of the station.
        sink.events.clear();
        station->Stop();
        // The wait pumps the control as well as the message queue. It ends only when all four
        // windows have their notice, since the streams need not break at the same moment.
        ASSERT_TRUE(tavo::test::PumpUntil([&] {
            c->Pump();
            for (int w = 0; w < 4; ++w)
                if (live->WindowNotice(w).empty())
                    return false;
            return true;
        }));
        // The source holds UTF-8 while the control's Chinese texts are GBK, so the expected format
        // is converted before the channel name is filled in.
        const std::string format = language ? "Preview of %s broke off" : win32::Utf8ToGbk("%s预览中断");
        for (int w = 0; w < 4; ++w) {
            EXPECT_FALSE(live->WindowPlays(w)) << w;
            EXPECT_EQ(live->WindowNotice(w), ExpandFormat(format, {Call(*c, "GetChannelName", {I(w)}).s}))
                << w;
        }
        EXPECT_EQ(live->Warnings().size(), 4u);
        const auto all = sink.Of(CLivaraCtrl::kAllWndInfo);
        ASSERT_FALSE(all.empty());
        // Only the last document is checked: one sent while the windows were still breaking one
        // after the other may rightly show some of them playing.
        EXPECT_EQ(all.back()[0].s.find("<RealPlaying>1</RealPlaying>"), std::string::npos);
        // The notice is drawn in the middle of the black window.
        tavo::test::Pump();
        const HWND pane = static_cast<HWND>(live->PlayWindow(3));
        ::UpdateWindow(pane);
        CRect r;
        ::GetClientRect(pane, &r);
        CClientDC dc(CWnd::FromHandle(pane));
        // Counts the pixels on the middle line that are not black. A picture would light them too,
        // but nothing plays any more, so they come from the notice. More than zero is enough, as
        // the exact number depends on the font.
        int lit = 0;
        for (int x = 0; x < r.Width(); ++x)
            lit += dc.GetPixel(x, r.Height() / 2) != RGB(0, 0, 0);
        EXPECT_GT(lit, 0);
        gui::SaveWindowPng(
            host.m_hWnd, (::testing::TempDir() + "livara_lost_" + std::to_string(language) + ".png").c_str());
        // The station is back: a window started again drops its notice.
        ASSERT_TRUE(station->Start());
        // The first attempts may come before the client has its connection back, so the start is
        // repeated until it succeeds.
        ASSERT_TRUE(tavo::test::PumpUntil([&] { return Call(*c, "StartRealPlay", {I(0), I(0)}).i != 0; }));
        EXPECT_TRUE(live->WindowNotice(0).empty());
        // Only the window that was started drops its notice; the others keep theirs until they
        // play again.
        EXPECT_FALSE(live->WindowNotice(1).empty());
        c->Destroy();
    }
}

// The station forgets the session and now refuses the account (it was deleted): the control's next
// call finds the session gone, the SDK's one re-login is refused, and the control says so in the
// selected window and the warning list and ends the session, so that nothing logs in with the
// account again. A client destroyed while logged in ends its login at the station.
TEST_F(ControlsTest, LivaraEndsTheSessionOfAnAccountTheStationRefuses) {
    devsim::SimConfig config;
    config.address = "127.0." + std::to_string(40 + getpid() % 100) + ".62";
    config.port = 0;
    config.channels = 4;
    config.frameRate = 10;
    auto station = std::make_unique<devsim::Simulator>(config);
    ASSERT_TRUE(station->Start());
    {
        // The client is reset while logged in, with no call to Logout. The station sees the end of
        // the session a little later, hence the wait for its count to fall from 1 to 0.
        std::unique_ptr<CVidmesh23> client = MakeVidmeshClient();
        ASSERT_GE(client->Login(config.address, station->Port(), "admin", "12345"), 0);
        ASSERT_EQ(station->Sessions(), 1);
        client.reset();
        EXPECT_TRUE(tavo::test::WaitFor([&] { return station->Sessions() == 0; })) << "still logged in";
    }
    OpenHost(640, 480);
    HostSite site = Site();
    site.makeVidmesh = [] { return MakeVidmeshClient(); };
    auto c = CreateControlByProgId(registry, "LIVARA.LivaraCtrl.1", site);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->PutProperty(c->IdOfName("lLanguageType"), I(1)), InvokeResult::Ok);
    c->Advise(&sink);
    c->AttachWindow();
    auto* live = static_cast<CLivaraCtrl*>(c.get());
    ASSERT_GE(Call(*c, "Login", {T(config.address), I(station->Port()), T("admin"), T("12345")}).i, 0);
    // The new station must listen where the client is logged in. With port 0 it would take another
    // free port, and the client would meet a dead connection instead of a refusal.
    config.port = station->Port();
    station->Stop();
    station = std::make_unique<devsim::Simulator>(config);
    // Set before Start, so that no login can succeed in between. The new simulator knows nothing
    // of the old session, which is what makes the client log in again.
    station->SetAccountGone(true);
    ASSERT_TRUE(station->Start());
    EXPECT_EQ(Call(*c, "StartRealPlay", {I(0), I(0)}).i, 0);
    const std::string refused =
        "The station refused the account (deleted or its password changed): log in again";
    ASSERT_TRUE(tavo::test::PumpUntil([&] {
        c->Pump();
        return !live->Warnings().empty();
    }));
    const std::string& warning = live->Warnings().front(); // the newest, after its time
    // The line begins with its time, so only its end is compared. The min keeps the start at 0 for
    // a warning shorter than the text; a plain subtraction would wrap around and substr would
    // throw.
    EXPECT_EQ(warning.substr(warning.size() - std::min(warning.size(), refused.size())), refused);
    // The window's notice carries no time and must be equal as a whole.
    EXPECT_EQ(live->WindowNotice(0), refused);
    EXPECT_EQ(station->LoginsRefused(), 1);
    // A second start must fail without another login: the station's count of refused logins stays
    // at 1 even after a further Pump.
    EXPECT_EQ(Call(*c, "StartRealPlay", {I(0), I(0)}).i, 0);
    // The second start never reaches a device session, yet the page still gets a code that tells
    // the reason.
    EXPECT_EQ(Call(*c, "GetError").i, 39) << "the page would not say why";
    c->Pump();
    EXPECT_EQ(station->LoginsRefused(), 1) << "the refused account was tried again";
    c->Destroy();
}

TEST_F(ControlsTest, LivaraPanelButtonsShowTheStateInTheirPictures) {
    OpenHost(640, 480);
    Type90();
    auto c = Create("LIVARA.LivaraCtrl.1");
    auto* live = static_cast<CLivaraCtrl*>(c.get());
    const HWND panel = static_cast<HWND>(live->PanelWindow());
    ASSERT_TRUE(panel);
    auto press = [&](int id) { ::SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    // A button's face colour a few pixels inside its left edge, halfway down.
    auto face = [&](int id) {
        // UpdateWindow paints what is pending first, since the colour is read from the window
        // itself.
        const HWND button = ::GetDlgItem(panel, id);
        ::UpdateWindow(button);
        CClientDC dc(CWnd::FromHandle(button));
        return dc.GetPixel(3, 6);
    };
    const COLORREF pressed = RGB(0x4A, 0x7A, 0xB0), normal = RGB(0x5A, 0x5E, 0x66);
    tavo::test::Pump();
    // The control starts with one window, so 210 is the pressed one. The layout buttons exclude
    // each other: pressing 211 has to release 210.
    EXPECT_EQ(face(210), pressed);
    EXPECT_EQ(face(211), normal);
    press(211);
    tavo::test::Pump();
    EXPECT_EQ(face(210), normal);
    EXPECT_EQ(face(211), pressed);
    for (int id : {213, 234, 215, 216, 217, 218, 220})
        EXPECT_EQ(face(id), normal) << id;
    // The hand cursor over a button.
    const HWND capture = ::GetDlgItem(panel, 234);
    ::SendMessage(capture, WM_SETCURSOR, reinterpret_cast<WPARAM>(capture),
                  MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // WM_SETCURSOR is sent directly with the hit code of the client area, as the system does on a
    // mouse move, so the cursor is set without moving the pointer.
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_HAND));
    // Its tooltip when the pointer rests on it.
    CRect r;
    ::GetWindowRect(capture, &r);
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
    HWND tip = nullptr;
    ASSERT_TRUE(tavo::test::PumpUntil([&] {
        // Goes through the top-level tooltip windows, as there may be several, and takes the
        // visible one whose current tool is the capture button. The tool's id is the button's
        // window handle.
        for (HWND w = ::FindWindowEx(nullptr, nullptr, TOOLTIPS_CLASS, nullptr); w && !tip;
             w = ::FindWindowEx(nullptr, w, TOOLTIPS_CLASS, nullptr)) {
            TTTOOLINFO shown{};
            shown.cbSize = sizeof shown;
            if (::IsWindowVisible(w) &&
                ::SendMessage(w, TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&shown)) &&
                shown.uId == reinterpret_cast<UINT_PTR>(capture))
                tip = w;
        }
        return tip != nullptr;
    }));
    char text[260] = {};
    // The tooltip finds a tool by its owner window and id together, so both must be filled in. The
    // text is copied into the buffer given in lpszText.
    TTTOOLINFO tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = panel;
    tool.uId = reinterpret_cast<UINT_PTR>(capture);
    tool.lpszText = text;
    ::SendMessage(tip, TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(text, "Capture a picture");
    gui::InjectMouseMove(0, 0);

    const HWND volume = ::GetDlgItem(panel, 221);
    ASSERT_TRUE(volume);
    // Nothing sounds yet, so there is no level to set.
    EXPECT_FALSE(::IsWindowEnabled(volume));
    ASSERT_EQ(Call(*c, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i, 0);
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(0), I(0)}).i);
    live->Select(0);
    press(220);
    ASSERT_TRUE(live->WindowSounds(0));
    EXPECT_TRUE(::IsWindowEnabled(volume));
    EXPECT_EQ(live->WindowVolume(0), 9);
    // The pop-up opens at the level (9: the top); a release at level 3 sets it.
    press(221);
    const HWND popup = static_cast<HWND>(live->VolumeWindow());
    ASSERT_TRUE(popup);
    const HWND slider = ::GetDlgItem(popup, CDlgVolumeSlider::kSliderId);
    // A vertical slider has its minimum at the top, so the position is 9 minus the level: level 9
    // is position 0, and level 3 is position 6, sent below as 9 - 3.
    EXPECT_EQ(::SendMessage(slider, TBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(::SendMessage(slider, TBM_GETRANGEMAX, 0, 0), 9);
    ::SendMessage(slider, TBM_SETPOS, TRUE, 9 - 3);
    ::SendMessage(popup, WM_VSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(live->WindowVolume(0), 3);
    // The release also closes the pop-up, and it makes one SetVolume call in all.
    EXPECT_FALSE(live->VolumeWindow());
    EXPECT_EQ(device.Calls("SetVolume").size(), 1u);
    // Sound off: the volume button is disabled again.
    press(220);
    EXPECT_FALSE(live->WindowSounds(0));
    EXPECT_FALSE(::IsWindowEnabled(volume));
    c->Destroy();
}

TEST_F(LivaraTest, Type90DeviceMapsHostChannelsToItsSlots) {
    EXPECT_EQ(Login(), 0);
    // The login itself and 24 shares of it make 25, the number of play windows.
    EXPECT_EQ(device.Calls("ShareLogin").size(), 24u);
    // Four analog channels, two used IP slots and the zero channel make 7. The layouts of 1, 4 and
    // 9 windows are offered, nine being the first that holds them all.
    EXPECT_EQ(live->LayoutButtonsShown(), 3); // 7 channels
    EXPECT_EQ(Call(*c, "GetChannelName", {I(0)}).s, "Door");
    EXPECT_EQ(Call(*c, "GetChannelName", {I(1)}).s, "Camera 02");
    // The page counts only channels in use, the device counts slots. IP slot s, from 0, is device
    // channel 32 + s: page channel 4 is slot 1, device channel 33, and page channel 5 is slot 4,
    // device channel 36. A channel without a name is called by its number from 1, so slot 4
    // becomes 05.
    EXPECT_EQ(Call(*c, "GetChannelName", {I(4)}).s, "Lobby");
    EXPECT_EQ(Call(*c, "GetChannelName", {I(5)}).s, "IPCamera 05");
    EXPECT_EQ(Call(*c, "GetChannelName", {I(6)}).s, ""); // the zero channel
    EXPECT_TRUE(Call(*c, "StartRealPlay", {I(4), I(1)}).i);
    EXPECT_TRUE(Call(*c, "StartRealPlay", {I(5), I(2)}).i);
    EXPECT_TRUE(Call(*c, "StartRealPlay", {I(6), I(3)}).i);
    EXPECT_EQ(device.Calls("StartRealPlay"),
              (std::vector<std::string>{"StartRealPlay(33,0,0)", "StartRealPlay(36,0,0)"}));
    // Page channel 6 goes through a call of its own, with number 0 among the zero channels.
    EXPECT_EQ(device.Calls("StartZeroChannelPlay"),
              (std::vector<std::string>{"StartZeroChannelPlay(0,0,0)"}));
    // The window remembers the device's number, not the page's 5.
    EXPECT_EQ(live->WindowChannel(2), 36);
}

TEST_F(LivaraTest, LoginFailures) {
    device.loginResult = -1;
    device.lastError = 1;
    EXPECT_EQ(Login(), -1);
    device.loginResult = 3;
    // The device info promises 8 slots, so a list of one cannot be read as complete.
    device.ipConfig = "<IPCCFG><DIGITCHAN><DeviceID>1</DeviceID></DIGITCHAN></IPCCFG>"; // fewer than 8 slots
    EXPECT_EQ(Login(), -1); // an unreadable IP configuration is a failed login, not 3 + (-1) channels
    EXPECT_EQ(Call(*c, "GetChannelName", {I(3)}).s, "");
    // The device had accepted the login before the configuration failed, so Logout must still
    // reach it. The second Logout also answers true but finds nothing open and makes no device
    // call.
    EXPECT_TRUE(Call(*c, "Logout").i); // the session was open
    EXPECT_EQ(device.Calls("Logout").size(), 1u);
    EXPECT_TRUE(Call(*c, "Logout").i);
    EXPECT_EQ(device.Calls("Logout").size(), 1u);
}

TEST_F(LivaraTest, GoldenStateDocuments) {
    ASSERT_EQ(Login(), 0);
    sink.events.clear();
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(5), I(0)}).i);
    const auto selected = sink.Of(CLivaraCtrl::kSelectWndInfo);
    ASSERT_EQ(selected.size(), 1u);
    // ChannelNumber is the page's number 5, while the device was asked for 36. The handle is the
    // one the scripted device gave out for the stream.
    EXPECT_EQ(selected[0][0].s,
              Lines({"<RealPlayInfo>", "<SelectWnd>0</SelectWnd>", "<ChannelNumber>5</ChannelNumber>",
                     "<RealPlaying>1</RealPlaying>", "<Recording>0</Recording>",
                     "<RealPlayHandle>100</RealPlayHandle>", "<VideoEffect>", "<Bright>6</Bright>",
                     "<Contrast>7</Contrast>", "<Saturation>8</Saturation>", "<Hue>9</Hue>",
                     "<ZeroChannelType>0</ZeroChannelType>", "</VideoEffect>", "</RealPlayInfo>"}));

    // StartRecord takes a channel, not a window; it finds window 0 because that one shows channel
    // 5. A single recording is checked every 1000 ms, record all every 200 ms.
    ASSERT_TRUE(Call(*c, "StartRecord", {I(5)}).i);
    EXPECT_EQ(live->RecordTimerPeriod(), 1000);
    std::string all = "<?xml version=\"1.0\"?>\r\n<RealPlayAllInfo>\r\n";
    std::string records = "<?xml version=\"1.0\"?>\r\n<AllRecordState>\r\n";
    // Both documents list all 25 windows whatever the layout. A window without a stream has -1 as
    // channel and handle and 0 for its states.
    for (int w = 0; w < 25; ++w) {
        const bool on = w == 0;
        all += "<PlayWndInfo>\r\n<PlayWndIndex>" + std::to_string(w) + "</PlayWndIndex>\r\n<ChannelNumber>" +
               (on ? "5" : "-1") + "</ChannelNumber>\r\n<RealPlaying>" + (on ? "1" : "0") +
               "</RealPlaying>\r\n<Recording>" + (on ? "1" : "0") + "</Recording>\r\n<RealPlayHandle>" +
               (on ? "100" : "-1") + "</RealPlayHandle>\r\n</PlayWndInfo>\r\n";
        records += "<RecordStateInfo>\r\n<PlayWndIndex>" + std::to_string(w) +
                   "</PlayWndIndex>\r\n<ChannelNumber>" + (on ? "5" : "-1") +
                   "</ChannelNumber>\r\n<Recording>" + (on ? "1" : "0") +
                   "</Recording>\r\n</RecordStateInfo>\r\n";
    }
    // The picture settings come once, after the last window, not with every window.
    all += "<VideoEffect>\r\n<Bright>6</Bright>\r\n<Contrast>7</Contrast>\r\n<Saturation>8</Saturation>\r\n"
           "<Hue>9</Hue>\r\n<ZeroChannelType>0</ZeroChannelType>\r\n</VideoEffect>\r\n</RealPlayAllInfo>\r\n";
    records += "</AllRecordState>\r\n";
    EXPECT_EQ(live->AllWndDocument(), all);
    EXPECT_EQ(live->RecordStateDocument(), records);

    EXPECT_EQ(Call(*c, "GetRegeditInfo").s,
              Lines({"<RegeditInfo>", "<SaveRecPath>C:\\Program Data\\Web\\RecordFiles</SaveRecPath>",
                     "<SavePicPath>C:\\Program Data\\Web\\BMPCaptureFiles</SavePicPath>",
                     "<SavePlaybackPicPath>C:\\Program Data\\Web\\PlaybackPicFiles</SavePlaybackPicPath>",
                     "<SaveDownloadPath>C:\\Program Data\\Web\\DownloadFiles</SaveDownloadPath>",
                     "<SaveProtocolType>0</SaveProtocolType>", "<SaveBuffNumberType>2</SaveBuffNumberType>",
                     "<SaveSizeType>1</SaveSizeType>", "<SaveStreamType>0</SaveStreamType>",
                     "<PlayWndType>0</PlayWndType>", "</RegeditInfo>"}));
    // Reading the settings for the first time also creates the default folder, here on the roomy
    // drive C:.
    EXPECT_TRUE(std::filesystem::is_directory(roomy + "/Program Data/Web/RecordFiles"));
}

TEST_F(LivaraTest, WindowNumbersAndMissingWindowsAreRefused) {
    // Refused by the control before any device call, each with the device's code for the reason (the
    // client's own error says nothing of them): not logged in, then a window or channel not there.
    struct Refusal {
        const char* method;
        std::vector<Variant> args;
        int error;
    };
    // Reads the error straight after the refused call, as the next call may change it. The
    // arguments must not be empty, because the message prints the first one.
    const auto refused = [&](const Refusal& r) {
        EXPECT_FALSE(Call(*c, r.method, r.args).i) << r.method;
        EXPECT_EQ(Call(*c, "GetError").i, r.error) << r.method << " " << r.args[0].i;
    };
    for (const Refusal& r : {Refusal{"StartRealPlay", {I(0), I(0)}, 12}, Refusal{"StopRealPlay", {I(0)}, 12}})
        refused(r);
    ASSERT_EQ(Login(), 0);
    // The limits are tested one step outside: windows go from 0 to 24 and channels from 0 to 6. A
    // wrong window is a parameter error (17), a channel the device doesn't have gives 3.
    for (const Refusal& r :
         {Refusal{"StartRealPlay", {I(0), I(25)}, 17}, Refusal{"StartRealPlay", {I(0), I(-1)}, 17},
          Refusal{"StartRealPlay", {I(7), I(0)}, 3}, Refusal{"StopRealPlay", {I(7)}, 3}})
        refused(r);
    EXPECT_TRUE(device.Calls("StartRealPlay").empty());
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(1), I(3)}).i);
    const std::size_t stops = device.Calls("Stop").size();
    // The successful start has cleared the error of the refusals before it.
    EXPECT_EQ(Call(*c, "GetError").i, 0);
    // No window shows channel 2: nothing is stopped or recorded in the window used last.
    EXPECT_FALSE(Call(*c, "StopRealPlay", {I(2)}).i);
    // Channel 2 does exist, so the code is 17 for the missing window and not 3.
    EXPECT_EQ(Call(*c, "GetError").i, 17);
    EXPECT_FALSE(Call(*c, "StartRecord", {I(2)}).i);
    EXPECT_FALSE(Call(*c, "StopRecord", {I(2)}).i);
    EXPECT_EQ(device.Calls("Stop").size(), stops);
    EXPECT_TRUE(live->WindowPlays(3));
    // The channel leads to the window that shows it: channel 1 stops window 3.
    EXPECT_TRUE(Call(*c, "StopRealPlay", {I(1)}).i);
    EXPECT_FALSE(live->WindowPlays(3));
}

TEST_F(LivaraTest, SettingsWriteBackAndTakeEffectAtTheNextRead) {
    // The first read writes the defaults into the file, which is why the size type can be found
    // there without having been set.
    EXPECT_FALSE(Call(*c, "GetRegeditInfo").s.empty());
    char value[64] = {};
    const std::string ini = config + "/controls.ini";
    GetPrivateProfileString("Software\\RegSaveSizeType", "SaveSizeType", "", value, sizeof value,
                            ini.c_str());
    EXPECT_STREQ(value, "1");
    // The limit doubles with each type: 0 is 0x8000000 bytes (128 MiB), 1 is 256 MiB and 2 is 512
    // MiB.
    EXPECT_EQ(live->RecordSizeLimit(), 0x10000000);
    Call(*c, "SetSaveFileSizeType", {T("2")});
    // The setter only writes the file; the running control keeps its limit until GetRegeditInfo
    // reads it back.
    EXPECT_EQ(live->RecordSizeLimit(), 0x10000000);
    Call(*c, "GetRegeditInfo");
    EXPECT_EQ(live->RecordSizeLimit(), 0x20000000);
    // There is no size for type 5. It is stored and shown as given, but the limit of the last
    // known type stays in force.
    Call(*c, "SetSaveFileSizeType", {T("5")});
    EXPECT_NE(Call(*c, "GetRegeditInfo").s.find("<SaveSizeType>5</SaveSizeType>"), std::string::npos);
    EXPECT_EQ(live->RecordSizeLimit(), 0x20000000);
    Call(*c, "SetProtocolType", {T("1")});
    EXPECT_EQ(live->Protocol(), 0);
    Call(*c, "SetBuffNumberType", {T("3")});
    Call(*c, "GetRegeditInfo");
    EXPECT_EQ(live->Protocol(), 1);
    EXPECT_EQ(live->DisplayBuffer(), 36);

    // Paths from the page: only under the configured roots.
    Call(*c, "SetRecordPath", {T("D:\\rec")});
    // The two steps up would leave drive C:, and E: below is not among the roots at all. Both
    // calls still return normally, and the stored folders stay as they were.
    Call(*c, "SetCapturePath", {T("C:\\Pics\\..\\..\\etc")});
    Call(*c, "SetPlaybackDownloadPath", {T("E:\\elsewhere")});
    GetPrivateProfileString("Software\\RegRecSavePath", "SaveRecPath", "", value, sizeof value, ini.c_str());
    // D: is accepted although it is short of space; the space is checked when a recording starts,
    // not when the path is set.
    EXPECT_STREQ(value, "D:\\rec");
    GetPrivateProfileString("Software\\RegPicSavePath", "SavePicPath", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "C:\\Program Data\\Web\\BMPCaptureFiles");
    GetPrivateProfileString("Software\\RegDownloadFilePath", "SaveDownloadPath", "", value, sizeof value,
                            ini.c_str());
    EXPECT_STREQ(value, "C:\\Program Data\\Web\\DownloadFiles");
}

TEST_F(LivaraTest, SettingsThatCannotBeKeptGiveNoDocument) {
    HostSite site = Site();
    // The settings file cannot be written in a folder that doesn't exist. The page then gets an
    // empty text instead of defaults that would be lost.
    site.configFolder = home.Path() + "/no/such/folder";
    auto other = CreateControlByProgId(registry, "LIVARA.LivaraCtrl.1", site);
    ASSERT_TRUE(other);
    EXPECT_EQ(Call(*other, "GetRegeditInfo").s, "");
}

TEST_F(LivaraTest, PagesThroughSevenChannelsInFourWindows) {
    ASSERT_EQ(Login(), 0);
    live->SetLayout(2);
    EXPECT_EQ(Call(*c, "GetCurrentWndNumber").i, 4);
    // Seven channels in four windows need two pages. Pages count from 1, and 0 means that none is
    // being shown.
    EXPECT_EQ(live->PageCount(), 2);
    EXPECT_EQ(live->CurrentPage(), 0);
    live->NextPage();
    EXPECT_EQ(live->CurrentPage(), 1);
    EXPECT_EQ(live->WindowChannel(0), 0);
    EXPECT_EQ(live->WindowChannel(3), 3);
    live->NextPage();
    EXPECT_EQ(live->CurrentPage(), 2);
    // The second page holds page channels 4 to 6, so three windows play and the last stays empty.
    EXPECT_EQ(live->WindowChannel(0), 33);
    EXPECT_EQ(live->WindowChannel(1), 36);
    EXPECT_TRUE(live->WindowPlays(2)); // the zero channel
    EXPECT_FALSE(live->WindowPlays(3));
    live->NextPage();
    // Past the last page comes the first one again.
    EXPECT_EQ(live->CurrentPage(), 1);
    live->StopAllPreview();
    EXPECT_EQ(live->CurrentPage(), 0);
    live->PreviousPage();
    // From 0, a step back goes to the last page, as a step forward goes to the first.
    EXPECT_EQ(live->CurrentPage(), 2);

    // A refused start is reported in the warning list and the window is marked free.
    device.refusedChannels = {0};
    device.lastError = 91;
    // From page 2 this wraps to page 1, where the refused channel 0 belongs to window 0. The other
    // windows of the page must start all the same.
    live->NextPage();
    ASSERT_FALSE(live->Warnings().empty());
    EXPECT_NE(live->Warnings()[0].find("Station: Door refused by the device"), std::string::npos);
    EXPECT_FALSE(live->WindowPlays(0));
    EXPECT_TRUE(live->WindowPlays(1));

    live->SetLayout(1);
    EXPECT_EQ(live->PageCount(), 7);
    // A new layout divides the channels anew, seven pages of one window here, and leaves the
    // paging.
    EXPECT_EQ(live->CurrentPage(), 0);
}

TEST_F(LivaraTest, StartRealPlayAllFillsTheLayoutOnly) {
    ASSERT_EQ(Login(), 0);
    live->SetLayout(2);
    sink.events.clear();
    Call(*c, "StartRealPlayAll");
    EXPECT_EQ(device.Calls("StartRealPlay(").size(), 4u);
    for (int w = 0; w < 4; ++w)
        EXPECT_TRUE(live->WindowPlays(w));
    EXPECT_FALSE(live->WindowPlays(4));
    // The page gets one document for the whole start, not one for each window.
    EXPECT_EQ(sink.Of(CLivaraCtrl::kAllWndInfo).size(), 1u);
    // The selected window's line follows: it plays.
    const auto selected = sink.Of(CLivaraCtrl::kSelectWndInfo);
    ASSERT_FALSE(selected.empty());
    EXPECT_NE(selected.back()[0].s.find("<RealPlaying>1</RealPlaying>"), std::string::npos)
        << selected.back()[0].s;
}

// The selected window's line follows what changes it without a click: record all started and
// stopped, and its preview that broke.
TEST_F(LivaraTest, TheSelectedWindowsLineFollowsRecordAllAndABrokenPreview) {
    ASSERT_EQ(Login(), 0);
    Call(*c, "GetRegeditInfo");
    Call(*c, "SetRecordPath", {T("C:\\rec")});
    auto line = [&] {
        const auto selected = sink.Of(CLivaraCtrl::kSelectWndInfo);
        return selected.empty() ? std::string() : selected.back()[0].s;
    };
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(0), I(0)}).i);
    // The second start replaces the first in window 0, so the handle has to be read from the
    // newest line.
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(1), I(0)}).i);
    const std::string shown = line();
    const std::size_t at = shown.find("<RealPlayHandle>");
    ASSERT_NE(at, std::string::npos) << shown;
    // 16 is the length of the opening tag, so the number starts right behind it, and atoi stops at
    // the closing tag.
    const int handle = std::atoi(shown.c_str() + at + 16); // the selected window's stream
    const struct {
        const char* what;
        // The steps run in this order: the second needs the recording of the first, and the last
        // calls the handler for a broken stream directly with the window's handle.
        std::function<void()> act;
        const char* shows;
    } steps[] = {
        {"record all", [&] { live->RecordAll(); }, "<Recording>1</Recording>"},
        {"record all stopped", [&] { live->StopRecordAll(); }, "<Recording>0</Recording>"},
        {"window 0's preview broke", [&] { live->OnVidmeshException(3, handle); },
         "<SelectWnd>0</SelectWnd>"},
    };
    for (const auto& step : steps) {
        // Without clearing, an older event could satisfy the search; after it, a step that sends
        // nothing leaves an empty line and fails.
        sink.events.clear();
        step.act();
        EXPECT_NE(line().find(step.shows), std::string::npos) << step.what << ": " << line();
    }
}

TEST_F(LivaraTest, FreeSpaceIsCheckedOnTheTargetFolder) {
    ASSERT_EQ(Login(), 0);
    Call(*c, "GetRegeditInfo");
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(0), I(0)}).i);
    // Unlike the size type, a new path counts at once, with no read of the settings in between.
    Call(*c, "SetRecordPath", {T("D:\\rec")});
    Call(*c, "SetCapturePath", {T("D:\\pics")});
    EXPECT_FALSE(Call(*c, "StartRecord", {I(0)}).i);
    live->RecordAll();
    EXPECT_FALSE(live->WindowRecords(0));
    EXPECT_FALSE(live->Capture());
    // StartRecord, RecordAll and Capture each told the user once. RecordAll returns nothing, so
    // its refusal shows in the window's state.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Warning: Not enough free disk space");
    EXPECT_TRUE(device.Calls("StartRecord").empty());
    EXPECT_TRUE(device.Calls("CapturePicture").empty());
    EXPECT_TRUE(savedTo.empty());
    // A capture that is taken tells the user where it goes.
    Call(*c, "SetCapturePath", {T("C:\\pics")});
    EXPECT_TRUE(live->Capture());
    EXPECT_EQ(savedTo, (std::vector<std::string>{"C:\\pics"}));

    Call(*c, "SetRecordPath", {T("C:\\rec")});
    live->RecordAll();
    EXPECT_TRUE(live->WindowRecords(0));
    EXPECT_EQ(savedTo, (std::vector<std::string>{"C:\\pics", "C:\\rec"})); // so does a recording
    EXPECT_EQ(live->RecordTimerPeriod(), 200);
    // Space runs out while recording: the next tick stops every recording.
    Call(*c, "SetRecordPath", {T("D:\\rec")});
    // The tick is called by hand, so the test need not wait for the timer. It checks the folder
    // set now, on the tight drive D:, not the one the recording began in.
    live->RecordTimerTick();
    EXPECT_FALSE(live->WindowRecords(0));
    EXPECT_FALSE(live->RecordTimerRunning());
    EXPECT_EQ(device.Calls("StopRecord"), (std::vector<std::string>{"StopRecord(1)"}));
}

TEST_F(LivaraTest, RecordFileAtTheLimitIsSplit) {
    ASSERT_EQ(Login(), 0);
    Call(*c, "SetSaveFileSizeType", {T("0")});
    Call(*c, "GetRegeditInfo");
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(4), I(0)}).i);
    ASSERT_TRUE(Call(*c, "StartRecord", {I(4)}).i);
    const std::string file = roomy + "/rec.mp4";
    std::ofstream(file).close();
    // The limit for type 0 is 0x8000000 bytes. Resizing sets the length without writing the data,
    // first to one byte below the limit and later exactly to it.
    std::filesystem::resize_file(file, 0x8000000 - 1);
    // The scripted device writes no file, so the window is pointed at the prepared one; C: is the
    // folder in roomy.
    live->SetRecordFile(0, "C:\\rec.mp4");
    live->RecordTimerTick();
    EXPECT_TRUE(device.Calls("StopRecord").empty());
    std::filesystem::resize_file(file, 0x8000000);
    live->RecordTimerTick();
    EXPECT_EQ(device.Calls("StopRecord"), (std::vector<std::string>{"StopRecord(0)"}));
    // One start from the page and one from the split: the old recording is stopped and a new one
    // begun, and the window goes on recording.
    EXPECT_EQ(device.Calls("StartRecord").size(), 2u);
    EXPECT_TRUE(live->WindowRecords(0));
}

TEST_F(LivaraTest, SelectedWindowMethodsAndPresets) {
    ASSERT_EQ(Login(), 0);
    EXPECT_TRUE(Call(*c, "PTZCtrlGotoPreset", {I(0)}).i); // nothing plays in the selected window
    ASSERT_TRUE(Call(*c, "StartRealPlay", {I(0), I(0)}).i);
    // Presets go from 1 to 256, so 0 and 257 fail just outside the range. Neither they nor the
    // first call without a preview reach the device, which sees 256 only.
    EXPECT_FALSE(Call(*c, "PTZCtrlGotoPreset", {I(0)}).i);
    EXPECT_FALSE(Call(*c, "PTZCtrlGotoPreset", {I(257)}).i);
    EXPECT_TRUE(Call(*c, "PTZCtrlGotoPreset", {I(256)}).i);
    EXPECT_EQ(device.Calls("PTZGotoPreset"), (std::vector<std::string>{"PTZGotoPreset(256)"}));
}

} // namespace
} // namespace ctl::testing
