// The play view and its windows, the main window's layout and split commands, and the page's pure
// rules (layouts by window count, day ranges), all headless.
#include "tests/support/playback_page_env.h"

namespace {

using namespace pagetest;

class PlayViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(top.CreateTop()); }
    void TearDown() override { top.DestroyWindow(); }
    CTopWnd top;
};

TEST_F(PlayViewTest, CellCountsLayoutsAndTheMaximiseToggle) {
    {
        CPlaybackView few, many;
        ASSERT_TRUE(few.Create(CRect(0, 0, 400, 300), &top, IDC_PLAYVIEW, 0));
        ASSERT_TRUE(many.Create(CRect(0, 0, 400, 300), &top, IDC_PLAYVIEW, 100));
        EXPECT_EQ(few.Count(), 1u);
        EXPECT_EQ(many.Count(), 49u);
        EXPECT_EQ(few.GetPlayWnd(1), nullptr);
        few.DestroyWindow();
        many.DestroyWindow();
    }
    CPlaybackView view;
    ASSERT_TRUE(view.Create(CRect(0, 0, 100, 100), &top, IDC_PLAYVIEW, 16));
    view.MoveWindow(0, 0, 800, 600);
    int mode = -1;
    ASSERT_TRUE(view.GetLayoutMode(&mode));
    EXPECT_EQ(mode, 1) << "resized before any layout: 2 x 2";
    EXPECT_EQ(view.Shown(), 4u);
    EXPECT_TRUE(view.GetPlayWnd(3)->IsWindowVisible());
    EXPECT_FALSE(view.GetPlayWnd(4)->IsWindowVisible());

    // 36: one large cell over three quarters of the width and three small ones down the right.
    view.SetLayoutMode(36);
    EXPECT_EQ(view.Shown(), 4u);
    CRect r = ClientRectOf(view.GetPlayWnd(0), &view);
    EXPECT_EQ(r, CRect(2, 2, 598, 598));
    EXPECT_FALSE(view.GetPlayWnd(4)->IsWindowVisible());

    // Double click maximises the cell and hides the rest; a resize keeps it maximised; again restores.
    view.SetLayoutMode(4);
    CPlayWnd* cell = view.GetPlayWnd(5);
    view.SendMessage(WM_PLAYVIEW_DBLCLK, 0, reinterpret_cast<LPARAM>(cell));
    EXPECT_TRUE(view.IsMaximised());
    EXPECT_EQ(view.GetCurrentWnd(), cell);
    EXPECT_EQ(ClientRectOf(cell, &view), CRect(2, 2, 798, 598));
    EXPECT_FALSE(view.GetPlayWnd(0)->IsWindowVisible());
    view.MoveWindow(0, 0, 1000, 700);
    EXPECT_TRUE(view.IsMaximised());
    EXPECT_EQ(ClientRectOf(cell, &view), CRect(2, 2, 998, 698));
    EXPECT_FALSE(view.GetPlayWnd(0)->IsWindowVisible());
    view.SendMessage(WM_PLAYVIEW_DBLCLK, 0, reinterpret_cast<LPARAM>(cell));
    EXPECT_FALSE(view.IsMaximised());
    EXPECT_TRUE(view.GetPlayWnd(0)->IsWindowVisible());
    EXPECT_EQ(ClientRectOf(cell, &view), CRect(252, 177, 498, 348));

    // After a layout and ClearMaximised the next double click maximises again.
    view.SendMessage(WM_PLAYVIEW_DBLCLK, 0, reinterpret_cast<LPARAM>(cell));
    view.SetLayoutMode(4);
    view.ClearMaximised();
    view.SendMessage(WM_PLAYVIEW_DBLCLK, 0, reinterpret_cast<LPARAM>(cell));
    EXPECT_TRUE(view.IsMaximised());

    // Selection past the count leaves no cell current, so no cell shows its bar.
    view.SendMessage(WM_PLAYVIEW_DBLCLK, 0, reinterpret_cast<LPARAM>(cell));
    view.SelectWnd(2);
    view.RedrawWindow();
    EXPECT_TRUE(view.GetPlayWnd(2)->CtrlBar()->IsWindowVisible());
    EXPECT_FALSE(view.GetPlayWnd(1)->CtrlBar()->IsWindowVisible());
    view.SelectWnd(16);
    EXPECT_EQ(view.GetCurrentWnd(), nullptr);
    view.DestroyWindow();
}

TEST_F(PlayViewTest, ACellsContentTitleStateAndClicks) {
    PbHost().m_hPageWnd = top.m_hWnd;
    CPlaybackView view;
    ASSERT_TRUE(view.Create(CRect(0, 0, 800, 600), &top, IDC_PLAYVIEW, 16));
    view.MoveWindow(0, 0, 800, 600);
    CPlayWnd* cell = view.GetPlayWnd(1);
    ASSERT_EQ(cell->m_nType, PLAYWND_TYPE_PLAYBACK);
    CPlayWnd_Real* real = cell->GetVideoWnd();
    ASSERT_NE(real, nullptr);
    // The surface lies under the 16-pixel bar.
    CRect cr;
    cell->GetClientRect(&cr);
    EXPECT_EQ(ClientRectOf(real, cell->m_pWnd_Playback), CRect(0, 16, cr.right, cr.bottom));
    EXPECT_EQ(ClientRectOf(cell->CtrlBar(), cell->m_pWnd_Playback), CRect(0, 0, cr.right, 16));

    // Titles: the colour of their index (out of range: white), replaced by the next one.
    auto title = [&](LPCSTR text, int duration, int colour) {
        auto* info = new PLAYWND_DISPLAYINFO;
        std::snprintf(info->szText, sizeof info->szText, "%s", text);
        info->nDuration = duration;
        info->nColor = colour;
        cell->SendMessage(WM_PLAYWND_NOTIFY, PLAYWND_NOTIFY_TITLE, reinterpret_cast<LPARAM>(info));
    };
    CPlayWnd_Playback_Info_Text* text = cell->CtrlBar()->m_pTitle;
    title("Door", 0, 2);
    EXPECT_EQ(text->GetText(), "Door");
    EXPECT_EQ(text->TextColor(), RGB(255, 0, 0));
    EXPECT_EQ(cell->m_pWnd_Playback->m_nTitleTimer, 0u) << "duration 0 stays";
    title("Gate", 3000, 7);
    EXPECT_EQ(text->TextColor(), RGB(255, 255, 255));
    EXPECT_NE(cell->m_pWnd_Playback->m_nTitleTimer, 0u);
    cell->m_pWnd_Playback->SendMessage(WM_TIMER, 1, 0);
    EXPECT_TRUE(text->GetText().IsEmpty());

    // The state reaches the strip only while the state display is enabled.
    CPrepareDataWarnWnd* strip = cell->CtrlBar()->m_pState;
    cell->SendMessage(WM_PLAYWND_NOTIFY, PLAYWND_NOTIFY_STATE, 5);
    EXPECT_EQ(strip->GetState(), 0);
    cell->SetStateEnabled(TRUE);
    cell->SendMessage(WM_PLAYWND_NOTIFY, PLAYWND_NOTIFY_STATE, 5);
    EXPECT_EQ(strip->GetState(), 5);
    cell->ResetDisplay();
    EXPECT_EQ(strip->GetState(), 0);
    cell->SendMessage(WM_PLAYWND_NOTIFY, PLAYWND_NOTIFY_STATE, 1);
    EXPECT_EQ(strip->GetState(), 0);

    // A click on the video surface reaches the cell: the view makes it current, the page is told.
    top.got.clear();
    real->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_EQ(view.GetCurrentWnd(), cell);
    ASSERT_EQ(top.Of(WM_PLAYWND_CLICKED).size(), 1u);
    EXPECT_EQ(top.Of(WM_PLAYWND_CLICKED)[0].lParam, reinterpret_cast<LPARAM>(cell));
    view.DestroyWindow();
    PbHost() = PlaybackWidgetHost();
}

TEST(PlayWndReal, FittingAPicturesProportions) {
    struct Case {
        RECT bounds;
        float aspect;
        BOOL fits;
        RECT out;
    } cases[] = {
        {{0, 16, 400, 316}, 704.0f / 576.0f, TRUE, {17, 16, 383, 316}}, // h 327 too tall: width 366
        {{0, 0, 400, 300}, 16.0f / 9.0f, TRUE, {0, 37, 400, 262}},      // h 225 centred
        {{0, 0, 400, 300}, 4.0f / 3.0f, FALSE, {}},                     // already fits
        {{0, 0, 400, 300}, 0.0f, FALSE, {}},
        {{0, 0, 400, 300}, -1.0f, FALSE, {}},
    };
    for (const Case& c : cases) {
        RECT out{};
        EXPECT_EQ(CPlayWnd_Real::FitAspect(c.bounds, c.aspect, &out), c.fits) << c.aspect;
        if (c.fits)
            EXPECT_EQ(CRect(out), CRect(c.out)) << c.aspect;
    }
}

TEST(PlaybackPageRules, LayoutsByWindowCountAndDayRanges) {
    const struct {
        int windows, normal, wide, plain;
    } layouts[] = {{0, 0, 0, 0},  {1, 0, 0, 0},  {2, 1, 36, 1},  {4, 1, 36, 1},
                   {5, 2, 38, 2}, {9, 2, 38, 2}, {10, 4, 41, 4}, {16, 4, 41, 4}};
    for (const auto& l : layouts) {
        int plain = -1;
        EXPECT_EQ(PlaybackLayoutOf(l.windows, FALSE, &plain), l.normal) << l.windows;
        EXPECT_EQ(plain, l.plain);
        EXPECT_EQ(PlaybackLayoutOf(l.windows, TRUE), l.wide) << l.windows;
    }
    time_t a = 0, b = 0;
    const time_t day = playback::Midnight({2024, 3, 5});
    PlaybackDayRange(day + 10 * 3600, day + 86400 + 9 * 3600, &a, &b);
    EXPECT_EQ(a, day);
    EXPECT_EQ(b, playback::Midnight({2024, 3, 7}) - 1);
    // A one-day search gives a one-day range, which the time bar takes.
    PlaybackDayRange(day + 10 * 3600, day + 11 * 3600, &a, &b);
    EXPECT_EQ(b, playback::Midnight({2024, 3, 6}) - 1);
    // Times past 2038 (the store keeps unsigned 32-bit seconds) are days like any other.
    const time_t late = playback::Midnight({2090, 1, 2});
    PlaybackDayRange(late + 5, late + 50, &a, &b);
    EXPECT_EQ(a, late);
    EXPECT_EQ(b, playback::Midnight({2090, 1, 3}) - 1);
}

TEST_F(PlayViewTest, TheMainWindowLaysOutItsViewAndAppliesSplitCommands) {
    CPlaybackMag mag;
    CPlaybackMainWnd main;
    main.m_pMag = &mag;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "PlaybackMainWnd", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 743),
                              &top, IDC_PLAYBACK_MAIN));
    CRect client;
    main.GetClientRect(&client);
    main.MoveWindow(0, 0, 1000, 743);
    main.GetClientRect(&client);
    CPlaybackView* view = main.View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ClientRectOf(view, &main), CRect(0, 0, client.right, client.bottom - 43));
    main.SetWideScreen(TRUE);
    main.SendMessage(WM_PB_COMMAND, PBCMD_SPLIT_9, 0);
    int mode = -1;
    ASSERT_TRUE(main.GetSplitMode(&mode));
    EXPECT_EQ(mode, 38);
    main.SetWideScreen(FALSE);
    main.SendMessage(WM_PB_COMMAND, PBCMD_SPLIT_16, 0);
    ASSERT_TRUE(main.GetSplitMode(&mode));
    EXPECT_EQ(mode, 4);
    ASSERT_NE(main.GetCtrlWnd(), nullptr);
    EXPECT_EQ(ClientRectOf(main.GetCtrlWnd()->Wnd(), &main),
              CRect(0, client.bottom - 43, client.right, client.bottom));
    // Playback commands go on to the page.
    top.got.clear();
    main.SendMessage(WM_PB_COMMAND, PBCMD_PAUSE, 0);
    main.SendMessage(WM_PB_COMMAND, 0x2300, 0);
    Pump();
    ASSERT_EQ(top.Of(WM_PB_COMMAND).size(), 1u);
    EXPECT_EQ(top.Of(WM_PB_COMMAND)[0].wParam, WPARAM(PBCMD_PAUSE));
    main.DestroyWindow();
}

} // namespace

namespace {

using namespace pagetest;

// The page without a record store: the current-time poll, A-B repeat through the time bar, the frame.
class PageAloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(top.CreateTop());
        page = std::make_unique<CPlaybackDlg>(&mag, &sources);
        ASSERT_TRUE(page->Create(&top));
        page->MoveWindow(0, 0, 1280, 800);
        page->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        page->DestroyWindow();
        page.reset();
        top.DestroyWindow();
        PbHost() = PlaybackWidgetHost();
    }
    time_t Common() {
        time_t t = 0;
        mag.GetCommonTime(&t);
        return t;
    }
    CTopWnd top;
    CPlaybackMag mag;
    CPlaybackDataMag sources;
    std::unique_ptr<CPlaybackDlg> page;
};

TEST_F(PageAloneTest, TheCurrentTimeAndABRepeat) {
    // Times after 2038 are times of the store like any other; before 1983-06-18 there is none.
    const time_t late = playback::Midnight({2090, 5, 1}) + 3600;
    page->HandleCommonTime(late);
    EXPECT_EQ(page->m_nCurTime.load(), late);
    page->HandleCommonTime(424799999);
    EXPECT_EQ(page->m_nCurTime.load(), late);

    // A = 10:00:00, B = 10:05:00 marked by the time bar, then repeat on while playing.
    const time_t a = playback::Midnight({2024, 3, 5}) + 10 * 3600, b = a + 300;
    page->SendMessage(WM_PB_REPEAT_POINTS, static_cast<WPARAM>(a), static_cast<LPARAM>(b));
    page->SendMessage(WM_PB_REPEAT_ON, 0, 0);
    // Playing a search that ends after B, as the page's search sets it: the page's one-second tick
    // (here once at once, however slowly the test runs) must not end it.
    page->m_nPlayState = 1;
    page->m_nPlayEnd = b + 3600;
    ASSERT_TRUE(mag.Seek(a + 100));
    page->HandleCommonTime(a + 100);
    page->SendMessage(WM_TIMER, 1001, 0);
    page->HandleCommonTime(a - 3); // within the four seconds before A: no jump
    Pump();
    EXPECT_EQ(Common(), a + 100);
    page->HandleCommonTime(b);
    ASSERT_TRUE(PumpUntil([&] { return Common() == a; })) << Common() - a;
    ASSERT_TRUE(mag.Seek(a - 10));
    page->HandleCommonTime(a - 10);
    ASSERT_TRUE(PumpUntil([&] { return Common() == a; }));
    // Repeat off (the control panel's reset): no more jumps.
    page->SendMessage(WM_PB_REPEAT_OFF, 0, 0);
    ASSERT_TRUE(mag.Seek(b + 10));
    page->HandleCommonTime(b + 10);
    Pump();
    EXPECT_EQ(Common(), b + 10);
}

TEST_F(PageAloneTest, FullScreenAndTheLayoutOfThePage) {
    CRect main = ClientRectOf(&page->m_mainWnd, page.get());
    CRect bar = ClientRectOf(&page->m_playBar, page.get());
    EXPECT_TRUE(page->m_playBar.IsWindowVisible());
    EXPECT_EQ(main, CRect(kPlaybackModePanelWidth, 0, 1280, 800 - kPlaybackTimeBarHeight));
    EXPECT_EQ(bar, CRect(kPlaybackModePanelWidth, 800 - kPlaybackTimeBarHeight, 1280, 800));
    page->SendMessage(WM_PB_FULLSCREEN, 0, 0);
    Pump();
    EXPECT_EQ(ClientRectOf(&page->m_mainWnd, page.get()), CRect(0, 0, 1280, 800));
    EXPECT_FALSE(page->m_playBar.IsWindowVisible());
    page->SendMessage(WM_PB_FULLSCREEN, 0, 0);
    Pump();
    EXPECT_EQ(ClientRectOf(&page->m_mainWnd, page.get()), main);
    EXPECT_TRUE(page->m_playBar.IsWindowVisible());
}

} // namespace

namespace {

using namespace pagetest;

TEST(PlayFrame, ThePageFillsTheFrameAndClosingOnlyHidesIt) {
    UiApp().m_bSysLock = FALSE;
    auto* frame = new CPlayFrame;
    ASSERT_TRUE(frame->LoadFrame(128, WS_OVERLAPPEDWINDOW, nullptr));
    CPlaybackDlg& page = frame->m_PlaybackDlg;
    ASSERT_NE(page.m_hWnd, nullptr);
    EXPECT_EQ(frame->m_bOpened, 0);
    frame->ShowWindow(SW_SHOW);
    EXPECT_EQ(frame->m_bOpened, 1);
    frame->MoveWindow(10, 10, 1100, 760);
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(ClientRectOf(&page, frame), client);
    EXPECT_TRUE(page.IsWindowVisible());
    // Closing hides the frame and leaves the page for the next opening.
    frame->SendMessage(WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(frame->m_bOpened, 0);
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_TRUE(::IsWindow(page.m_hWnd));
    frame->ShowWindow(SW_SHOW);
    EXPECT_EQ(frame->m_bOpened, 1);
    EXPECT_TRUE(page.IsWindowVisible());
    frame->DestroyWindow();
    PbHost() = PlaybackWidgetHost();
}

} // namespace
