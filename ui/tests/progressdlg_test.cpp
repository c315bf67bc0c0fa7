// The percent bar's text, fill and repaint rules, and the progress dialog's cancel protocol with a
// real worker thread: the cancel button (clicked with synthetic input) stops it, the close box
// signals without counting as a cancel, the keys that close dialogs do nothing, and a worker that
// moves the bar never waits for a user-interface thread that is waiting for it.
#include "ui/progressdlg.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using tavo::test::mfc::Pump;

class CCountingBar : public CPercentProgressCtrl {
public:
    int paints = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT)
            ++paints;
        return CPercentProgressCtrl::WindowProc(message, wParam, lParam);
    }
};

class BarOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 240, 40, nullptr, nullptr));
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 20), &host, 1090));
        bar.SetBarColor(RGB(0, 0, 200));
        bar.SetBkColour(RGB(255, 255, 255));
        bar.SetShowText(FALSE);
        Pump();
    }
    void TearDown() override {
        host.DestroyWindow();
        Pump();
    }
    COLORREF At(int x) {
        CClientDC dc(&bar);
        return dc.GetPixel(x, 10);
    }
    CWnd host;
    CCountingBar bar;
};

TEST(PercentText, PercentOfTheRangeOrTheCaption) {
    struct {
        int pos, lower, upper;
        const char* caption;
        const char* shown;
    } cases[] = {
        {37, 0, 100, "", "37%"},   {37, 0, 200, "", "18%"},    {0, 0, 100, "", "0%"},
        {100, 0, 100, "", "100%"}, {150, 100, 200, "", "50%"}, {37, 0, 100, "Copying", "Copying"},
        {5, 10, 10, "", "0%"}, // an empty range shows 0 rather than dividing by zero
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CPercentProgressCtrl::ShownText(c.pos, c.lower, c.upper, c.caption), c.shown)
            << c.pos << " of " << c.lower << ".." << c.upper;
}

TEST_F(BarOnDesktop, FillsTheBarPartAndRepaintsOnlyWhenItMovesAWholePixel) {
    EXPECT_EQ(CPercentProgressCtrl().SetPos(5), -1); // no window
    bar.SetRange(0, 1000);
    bar.SetPos(0);
    const int before = bar.paints;
    EXPECT_EQ(bar.SetPos(4), 0); // 200 × 4 / 1000 is still 0 pixels
    EXPECT_EQ(bar.paints, before);
    EXPECT_EQ(bar.SetPos(500), 4);
    EXPECT_EQ(bar.paints, before + 1);
    EXPECT_EQ(bar.GetBarWidth(), 100);
    EXPECT_EQ(At(99), RGB(0, 0, 200));
    EXPECT_EQ(At(100), RGB(255, 255, 255));
    bar.SetRange(5, 5); // empty: nothing drawn, no division by zero
    EXPECT_EQ(bar.SetPos(7), 500);
    EXPECT_EQ(bar.GetBarWidth(), 0);
}

TEST_F(BarOnDesktop, TheCaptionReplacesThePercentageAndReadsBackTerminated) {
    bar.SetWindowText("Copying files");
    char buffer[8];
    EXPECT_EQ(bar.SendMessage(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 7);
    EXPECT_STREQ(buffer, "Copying");
    bar.SetWindowText(nullptr);
    EXPECT_EQ(bar.SendMessage(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_STREQ(buffer, "");
}

class DialogOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog.Create(IDD_PROGRESS, nullptr));
        dialog.ShowWindow(SW_SHOW);
        Pump();
        ASSERT_EQ(WaitForSingleObject(dialog.m_hCancelEvent, 0), DWORD(WAIT_TIMEOUT));
    }
    void TearDown() override {
        if (worker.joinable())
            worker.join();
        dialog.DestroyWindow();
        Pump();
    }
    // The owner's worker: polls the event between steps and moves the bar.
    void StartWorker() {
        ResetEvent(dialog.m_hCancelEvent);
        worker = std::thread([this] {
            for (int step = 0; step < 1000000; ++step) {
                if (WaitForSingleObject(dialog.m_hCancelEvent, 1) == WAIT_OBJECT_0) {
                    stopped = true;
                    return;
                }
                dialog.SetPos(step % 101);
                ++steps;
            }
        });
    }
    void Click(CWnd& control) {
        CRect r;
        control.GetWindowRect(&r);
        gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
    }
    // Pumps until the worker has stopped (bounded generously for a loaded machine).
    bool PumpUntilStopped() {
        return tavo::test::PumpUntil([&] { return bool(stopped); });
    }
    CProgressDlg dialog;
    std::thread worker;
    std::atomic<bool> stopped{false};
    std::atomic<int> steps{0};
};

TEST_F(DialogOnDesktop, TheCancelButtonStopsTheWorkerAndCountsAsCancelled) {
    StartWorker();
    while (steps < 3) {
        Pump();
        Sleep(1);
    }
    Click(dialog.m_btnCancel);
    ASSERT_TRUE(PumpUntilStopped());
    EXPECT_EQ(dialog.m_nCancelled, 1);
    EXPECT_EQ(WaitForSingleObject(dialog.m_hCancelEvent, 0), DWORD(WAIT_OBJECT_0)); // stays signalled
    EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST_F(DialogOnDesktop, TheCloseBoxSignalsWithoutCountingAsCancelled) {
    StartWorker();
    dialog.SendMessage(WM_CLOSE);
    ASSERT_TRUE(PumpUntilStopped());
    EXPECT_EQ(dialog.m_nCancelled, 0);
}

TEST_F(DialogOnDesktop, EnterEscapeAndAltF4DoNotCloseIt) {
    dialog.SetFocus();
    for (UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
        gui::InjectKey(key, true);
        gui::InjectKey(key, false);
    }
    gui::InjectKey(VK_MENU, true);
    gui::InjectKey(VK_F4, true);
    gui::InjectKey(VK_F4, false);
    gui::InjectKey(VK_MENU, false);
    Pump();
    dialog.PumpMessages();
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(WaitForSingleObject(dialog.m_hCancelEvent, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(dialog.m_nCancelled, 0);
}

// The owner stops its worker and waits for it without pumping messages: the worker's bar moves
// must not wait for this thread.
TEST_F(DialogOnDesktop, AWorkerMovingTheBarNeverWaitsForTheWaitingUiThread) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    worker = std::thread([&] {
        for (int i = 0; i <= 100; ++i)
            dialog.SetPos(i);
        done.set_value();
    });
    const bool inTime = finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!inTime)
        while (finished.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            Pump(); // free the worker so that the test can end
    EXPECT_TRUE(inTime);
    worker.join();
    Pump();
    EXPECT_EQ(dialog.m_progress.GetPos(), 100);
    CRect client;
    dialog.m_progress.GetClientRect(&client);
    EXPECT_EQ(dialog.m_progress.GetBarWidth(), client.Width());
    CClientDC dc(&dialog.m_progress);
    EXPECT_EQ(dc.GetPixel(client.right - 1, client.bottom / 2), GetSysColor(COLOR_HIGHLIGHT)); // painted
}

} // namespace
