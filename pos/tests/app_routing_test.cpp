// Where a completed transaction goes in the application: every pane showing a camera of the
// source, with a timer request per pane, and nothing once a pane is gone.
#include "engine/app_object.h"
#include "pos/pos_app.h"
#include "tests/support/pos_fixture.h"

namespace {

std::vector<std::pair<int, LONG>> g_requests;

TEST(PosAppRouting, TextReachesEveryPaneOfTheSourcesCameras) {
    theApp.ResetConfig();
    theApp.m_PosBasic[2].Used = 1;
    theApp.m_PosBasic[2].ConnectCamera2 = (1u << 8) | (1u << 1); // cameras 40 and 33
    theApp.m_PosBasic[5].Used = 1;
    theApp.m_PosBasic[5].ConnectCamera2 = 1u << 1;
    EXPECT_EQ(FindPosByCamera(33), 2);
    EXPECT_EQ(FindPosByCamera(40), 2);
    EXPECT_EQ(FindPosByCamera(1), -1);
    EXPECT_EQ(FindPosByCamera(64), -1);

    PosPaneOverlay first, second, other;
    first.camera = 40;  // a pane on the first monitor
    second.camera = 40; // the same camera in a pane of the second monitor
    other.camera = 7;
    PosSetPaneOverlay(3, &first);
    PosSetPaneOverlay(70, &second);
    PosSetPaneOverlay(4, &other);
    g_requests.clear();
    PosSetTimerRequest([](int pane, LONG posId) { g_requests.push_back({pane, posId}); });

    const std::string text = "SALE\nTOTAL 1.00";
    EXPECT_EQ(PosDisplayCallback(2, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), nullptr),
              LONG(text.size()));
    EXPECT_EQ(g_requests, (std::vector<std::pair<int, LONG>>{{3, 2}, {70, 2}}));
    for (PosPaneOverlay* pane : {&first, &second, &other})
        pane->pager.Tick(1, 9);
    EXPECT_EQ(first.pager.Page(), text);
    EXPECT_EQ(second.pager.Page(), text);
    EXPECT_EQ(other.pager.Page(), "");
    EXPECT_EQ(first.pager.LineCount(), 2);

    // A removed pane is never touched again; bad arguments deliver nothing.
    PosSetPaneOverlay(70, nullptr);
    g_requests.clear();
    EXPECT_EQ(PosDisplayCallback(2, reinterpret_cast<const BYTE*>("X"), 1, nullptr), 1);
    EXPECT_EQ(g_requests, (std::vector<std::pair<int, LONG>>{{3, 2}}));
    EXPECT_EQ(PosDisplayCallback(16, reinterpret_cast<const BYTE*>("X"), 1, nullptr), 0);
    EXPECT_EQ(PosDisplayCallback(2, nullptr, 1, nullptr), 0);

    PosSetPaneOverlay(3, nullptr);
    PosSetPaneOverlay(4, nullptr);
    PosSetTimerRequest(nullptr);
    theApp.ResetConfig();
}

} // namespace
