// The display extras of a play window on the player fake: the POS text paged with the play time and
// drawn over the picture, digital zoom with its return after a data restart, and the display mode.
#include "playback/widgets/display_extras.h"
#include "tests/support/playback_env.h"

#include "liveview/panes/zoom_prev.h"
#include "pos/pos_records.h"
#include "pos/pos_search.h"
#include "sdk/reelctl/fake.h"

#include <string>

namespace {

using namespace pbtest;

std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// A POS text pages as the play time moves: 10 lines through an overlay of 5 lines, one page per
// interval of play time, nothing after the last page; a short text is shown whole at once as the
// only page, and goes after one interval too.
TEST(PlaybackPosText, PagesWithThePlayTime) {
    CPlaybackPosText pos;
    const std::string ten = Lines(1, 10);
    const LONG shown = 80 / 16;
    const time_t t0 = 1773140000;
    EXPECT_TRUE(pos.Load(ten.c_str(), ten.size(), shown, t0));
    EXPECT_EQ(pos.Lines(), 10);
    EXPECT_EQ(pos.Shown(), "");
    struct Step {
        time_t at;
        std::string shown;
    } steps[] = {{t0, Lines(1, 5)},      {t0 + 4, Lines(1, 5)}, {t0 + 5, Lines(6, 10)},
                 {t0 + 9, Lines(6, 10)}, {t0 + 10, ""},         {t0 + 30, ""}};
    for (const Step& s : steps) {
        pos.Page(s.at, 5);
        EXPECT_EQ(pos.Shown(), s.shown) << s.at - t0;
    }
    EXPECT_FALSE(pos.Scrolling()); // paging has ended

    const std::string four = Lines(1, 4);
    EXPECT_TRUE(pos.Load(four.c_str(), four.size(), shown, t0 + 40));
    EXPECT_EQ(pos.Shown(), four);
    for (const Step& s : {Step{t0 + 40, four}, Step{t0 + 44, four}, Step{t0 + 45, ""}}) {
        pos.Page(s.at, 5);
        EXPECT_EQ(pos.Shown(), s.shown) << s.at - t0;
    }
    EXPECT_FALSE(pos.Scrolling());
    EXPECT_TRUE(pos.Load("TOTAL 4.30", 10, shown, t0)); // no line feed: one line
    EXPECT_EQ(pos.Lines(), 1);
    EXPECT_EQ(pos.Shown(), "TOTAL 4.30");
    const std::string tail = "a\nb"; // the rest after the last line feed is a line too
    (void)pos.Load(tail.c_str(), tail.size(), shown, t0);
    EXPECT_EQ(pos.Lines(), 2);
    EXPECT_FALSE(pos.Load(ten.c_str(), ten.size(), 0, t0)); // no overlay lines: nothing shown
    EXPECT_EQ(pos.Shown(), "");
    const std::string huge(40000, 'x');
    (void)pos.Load(huge.c_str(), huge.size(), shown, t0);
    EXPECT_EQ(pos.Shown().size(), size_t(kPosTextMax));
}

// The POS text follows the play time: the chosen record's text once the time reaches it, later the
// list's records at their own times; an index outside the list follows the list by time.
TEST(PlaybackPosText, FollowsThePlayList) {
    const time_t t0 = 1773140000;
    CPosPlayList list;
    const std::pair<time_t, std::string> records[] = {{t0 + 10, "SALE 1\n"}, {t0 + 20, Lines(1, 10)}};
    for (const auto& r : records) {
        POS_PLAY_NODE node{};
        node.Time = static_cast<DWORD>(r.first);
        std::strncpy(node.Text, r.second.c_str(), sizeof node.Text - 1);
        list.AddNode(node);
    }
    CPlaybackPosText pos;
    pos.PlayRecord(1);
    EXPECT_FALSE(pos.FollowPlayTime(t0 + 10, list, 5)); // the chosen record is not reached yet
    EXPECT_EQ(pos.Shown(), "");
    EXPECT_TRUE(pos.FollowPlayTime(t0 + 20, list, 5)); // ten lines: paging
    pos.Page(t0 + 20, 5);
    EXPECT_EQ(pos.Shown(), Lines(1, 5));
    EXPECT_FALSE(pos.FollowPlayTime(t0 + 20, list, 5)); // the same second again: nothing
    EXPECT_EQ(pos.Shown(), Lines(1, 5));
    EXPECT_TRUE(pos.FollowPlayTime(t0 + 10, list, 5)); // back by a seek: the list by time
    EXPECT_EQ(pos.Shown(), "SALE 1\n");
    pos.PlayRecord(7); // outside the list
    EXPECT_FALSE(pos.FollowPlayTime(t0 + 12, list, 5));
    EXPECT_EQ(pos.Shown(), "SALE 1\n");
    pos.Stop();
    EXPECT_EQ(pos.Shown(), "");
    EXPECT_TRUE(pos.FollowPlayTime(t0 + 20, list, 5));
}

// The bounding box of the pixels of one colour.
CRect Painted(CDC& dc, const CRect& area, COLORREF colour) {
    CRect box(area.right, area.bottom, area.left, area.top);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (dc.GetPixel(x, y) == colour) {
                box.left = std::min<int>(box.left, x);
                box.top = std::min<int>(box.top, y);
                box.right = std::max<int>(box.right, x + 1);
                box.bottom = std::max<int>(box.bottom, y + 1);
            }
    return box;
}

// The region of a 352 x 288 picture scales to the client; an empty region is the whole picture.
TEST(PlaybackPosOverlay, DrawsTheLinesInTheScaledRegion) {
    const CRect client(0, 0, 704, 576);
    struct Case {
        RECT region;
        CRect within;
    } cases[] = {{{0, 0, 0, 0}, {0, 0, 704, 120}}, {{176, 144, 352, 288}, {352, 288, 704, 420}}};
    for (const Case& c : cases) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
        CBitmap* old = dc.SelectObject(&bitmap);
        CBrush black(RGB(0, 0, 0));
        dc.FillRect(&client, &black);
        POS_DISPLAY display;
        std::strcpy(display.Font, "Arial");
        display.FontColor = 15; // white
        display.RegionLeft = c.region.left;
        display.RegionTop = c.region.top;
        display.RegionRight = c.region.right;
        display.RegionBottom = c.region.bottom;
        DrawPlaybackPosOverlay(&dc, client, display, "SALE 12\nTOTAL 4.30\n");
        const CRect box = Painted(dc, client, g_PosColors[15]);
        EXPECT_FALSE(box.IsRectEmpty()) << c.region.left;
        EXPECT_GE(box.left, c.within.left);
        EXPECT_GE(box.top, c.within.top);
        EXPECT_LE(box.bottom, c.within.bottom);
        EXPECT_GT(box.Height(), 32) << "two lines, each 32 pixels high at this size";
        dc.SelectObject(old);
    }
}

// A play window of the page's view with a real zoom window.
class FakePlayWnd : public IPlayWndDisplay {
public:
    CDlgZoomPrev* ZoomWnd() override { return &zoom; }
    HWND PictureSurface() override { return surface.m_hWnd; }
    void SetZoomFlag(BOOL on) override { zoomFlag = on; }
    LONG PlayPort() const override { return port; }
    CDlgZoomPrev zoom;
    CRecorderWnd surface;
    BOOL zoomFlag = FALSE;
    LONG port = -1;
};

FakePlayWnd* g_wnd = nullptr;
IPlayWndDisplay* PlayWndOf(int index) {
    return index == 2 ? g_wnd : nullptr;
}

class DisplayExtrasTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.CreateTop());
        ResetHost(&page, &manager);
        reelctl_fake::Reset();
        ASSERT_TRUE(wnd.surface.CreateTop(704, 576));
        ASSERT_TRUE(wnd.zoom.Create(CDlgZoomPrev::IDD, &wnd.surface));
        g_wnd = &wnd;
        PbHost().m_pfnPlayWnd = &PlayWndOf;
        static const BYTE header[40] = {'I', 'M', 'V', 'Y', 0, 0, 0, 0, 1, 0, 1, 0};
        ASSERT_TRUE(Reelix_GetPort(&wnd.port));
        ASSERT_TRUE(Reelix_OpenStream(wnd.port, header, 40, 1 << 20));
        ASSERT_TRUE(Reelix_Play(wnd.port, wnd.surface.m_hWnd));
        ASSERT_TRUE(reelctl_fake::ShowPicture(wnd.port, 704, 576, 0));
        reelctl_fake::ClearCalls();
    }
    void TearDown() override {
        Reelix_SetDecCallBackEx(wnd.port, nullptr, nullptr, 0);
        Reelix_RegisterDrawFun(wnd.port, nullptr, nullptr);
        wnd.zoom.DestroyWindow();
        wnd.surface.DestroyWindow();
        page.DestroyWindow();
        PbHost() = PlaybackWidgetHost();
        g_wnd = nullptr;
        reelctl_fake::Reset();
    }
    static long long Callback(const reelctl_fake::Call& c) { return c.args.empty() ? 0 : c.args[0]; }

    CRecorderWnd page;
    FakeManager manager;
    FakePlayWnd wnd;
    CPlaybackDisplayExtras extras{2};
};

TEST_F(DisplayExtrasTest, ZoomShowsAQuarterAndComesBackAfterARestart) {
    EXPECT_FALSE(extras.ToggleZoom());
    EXPECT_TRUE(extras.Zoomed());
    EXPECT_TRUE(wnd.zoomFlag);
    EXPECT_TRUE(wnd.zoom.IsWindowVisible());
    EXPECT_EQ(wnd.zoom.m_hOwner, page.m_hWnd);
    EXPECT_EQ(wnd.zoom.m_nNotifyMsg, int(WM_PLAYBACK_ZOOM_NOTIFY));
    const auto regions = reelctl_fake::CallsOf("Reelix_SetDisplayRegion");
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(std::vector<long long>(regions[0].args.begin(), regions[0].args.begin() + 5),
              (std::vector<long long>{0, 0, 0, 352, 288}));
    auto decode = reelctl_fake::CallsOf("Reelix_SetDecCallBackEx");
    ASSERT_EQ(decode.size(), 2u);
    EXPECT_EQ(Callback(decode[0]), 0);
    EXPECT_EQ(Callback(decode[1]), reinterpret_cast<long long>(&PlaybackZoomDecodeCallback));

    // The data stops and starts again: the zoom window closes, then comes back bound to the port.
    extras.OnDataStopped();
    Pump();
    EXPECT_FALSE(wnd.zoom.IsWindowVisible());
    EXPECT_FALSE(wnd.zoomFlag);
    ASSERT_EQ(page.Of(WM_PLAYBACK_ZOOM_NOTIFY).size(), 1u);
    EXPECT_EQ(page.Of(WM_PLAYBACK_ZOOM_NOTIFY)[0].wParam, 1u);
    EXPECT_EQ(page.Of(WM_PLAYBACK_ZOOM_NOTIFY)[0].lParam, 2);
    extras.OnStreamOpened();
    EXPECT_TRUE(wnd.zoom.IsWindowVisible());
    EXPECT_TRUE(wnd.zoomFlag);
    EXPECT_EQ(wnd.zoom.Port(), wnd.port);

    // The closing zoom window asks for the whole picture again.
    reelctl_fake::ClearCalls();
    EXPECT_TRUE(extras.CloseZoom());
    extras.SetZoomRegion(TRUE);
    const auto whole = reelctl_fake::CallsOf("Reelix_SetDisplayRegion");
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(std::vector<long long>(whole[0].args.begin(), whole[0].args.begin() + 5),
              (std::vector<long long>{0, 0, 0, 704, 576}));
    EXPECT_FALSE(extras.CloseZoom());
    EXPECT_FALSE(wnd.zoom.IsWindowVisible());
}

TEST_F(DisplayExtrasTest, DisplayModeTellsThePlayWindowThePictureSize) {
    extras.SetDisplayMode(1);
    extras.SetDisplayMode(0);
    extras.OnStreamOpened();
    Pump();
    const auto sizes = wnd.surface.Of(WM_PLAYWND_PICTURE_SIZE);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0].wParam, 704u);
    EXPECT_EQ(sizes[0].lParam, 576);
    EXPECT_EQ(sizes[1].wParam, 0u);
    EXPECT_EQ(sizes[2].wParam, 0u); // opened while the panel fills the windows
}

// The overlay is registered only while a POS playback plays in POS search with its text shown, and
// draws the page of text over the picture; the window's play ends it, and a later stream of the
// window (another playback) gets none.
TEST_F(DisplayExtrasTest, ThePosOverlayDrawsOverThePicture) {
    CPlaybackPosText pos;
    POS_DISPLAY display;
    std::strcpy(display.Font, "Arial");
    display.FontColor = 10; // green
    PbHost().m_pPosText = &pos;
    PbHost().m_pPosDisplay = &display;
    extras.OnStreamOpened();
    EXPECT_TRUE(reelctl_fake::CallsOf("Reelix_RegisterDrawFun").empty());
    PbHost().m_nTypePanelMode = kPbTypePanelPosSearch;
    pos.SetDisplay(TRUE);
    extras.OnStreamOpened();
    EXPECT_TRUE(reelctl_fake::CallsOf("Reelix_RegisterDrawFun").empty()) << "no POS playback yet";
    pos.PlayRecord(0);
    extras.OnStreamOpened();
    ASSERT_EQ(reelctl_fake::CallsOf("Reelix_RegisterDrawFun").size(), 1u);
    EXPECT_NE(Callback(reelctl_fake::CallsOf("Reelix_RegisterDrawFun")[0]), 0);
    (void)pos.Load("MILK 3.20\nBREAD 1.10\n", 21, 18, 1773140000);
    wnd.surface.RedrawWindow();
    ASSERT_TRUE(reelctl_fake::ShowPicture(wnd.port, 704, 576, 0));
    {
        CClientDC dc(&wnd.surface);
        const CRect box = Painted(dc, CRect(0, 0, 300, 120), g_PosColors[10]);
        EXPECT_FALSE(box.IsRectEmpty());
        EXPECT_LT(box.top, 10);
    }

    // The play ends: the port's draw function goes, and the next stream of the window has none.
    reelctl_fake::ClearCalls();
    extras.EndPosOverlay();
    pos.Stop();
    auto draws = reelctl_fake::CallsOf("Reelix_RegisterDrawFun");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Callback(draws[0]), 0);
    extras.OnStreamOpened();
    draws = reelctl_fake::CallsOf("Reelix_RegisterDrawFun");
    EXPECT_TRUE(draws.size() == 1u) << "no new registration";
    EXPECT_EQ(pos.Shown(), "");
}

} // namespace
