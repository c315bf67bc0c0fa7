// In-process drag and drop: a drag from one window delivers its CF_TEXT to the drop target under the
// cursor; Esc cancels; a target that refuses gets no drop.
#include "platform/mfc/mfc.h"
#include "tests/support/script_wnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Logs each callback as a string, so a test can compare the order and the coordinates of a whole
// drag in one check. The list grows across drags until the test clears it.
class CRecordingTarget : public COleDropTarget {
public:
    std::vector<std::string> events;
    std::string dropped;
    // Returned for a move over the window, and on entry when text is on offer. Setting it to
    // DROPEFFECT_NONE turns this into a refusing target.
    DROPEFFECT answer = DROPEFFECT_COPY;

    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint p) override {
        events.push_back("enter " + std::to_string(p.x) + "," + std::to_string(p.y));
        return data->IsDataAvailable(CF_TEXT) ? answer : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD keys, CPoint) override {
        events.push_back(keys & MK_LBUTTON ? "over" : "over without button");
        return answer;
    }
    void OnDragLeave(CWnd*) override { events.push_back("leave"); }
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint p) override {
        events.push_back("drop " + std::to_string(effect) + " at " + std::to_string(p.x) + "," +
                         std::to_string(p.y));
        // The handle is treated as this method's own: the text is copied out under the lock, and
        // only then is the block freed.
        HGLOBAL text = data->GetGlobalData(CF_TEXT);
        if (!text)
            return FALSE;
        dropped = static_cast<const char*>(GlobalLock(text));
        GlobalUnlock(text);
        GlobalFree(text);
        return wnd->m_hWnd == m_hWnd;
    }
};

// Copies the text with its terminating zero into a moveable block, the kind CF_TEXT data is passed
// in. The caller gets the handle and has to pass it on or free it.
HGLOBAL TextBlock(const char* text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    GlobalUnlock(block);
    return block;
}

class DragDropTest : public ::testing::Test {
protected:
    CScriptWnd driver;
    CWnd source;
    CWnd targetWnd;
    CRecordingTarget target;

    void SetUp() override {
        ASSERT_TRUE(driver.CreateHidden());
        ASSERT_TRUE(
            source.CreateEx(0, nullptr, "source", WS_POPUP | WS_VISIBLE, 20, 20, 100, 100, nullptr, nullptr));
        ASSERT_TRUE(targetWnd.CreateEx(0, nullptr, "target", WS_POPUP | WS_VISIBLE, 200, 20, 100, 100,
                                       nullptr, nullptr));
        ASSERT_TRUE(target.Register(&targetWnd));
        EXPECT_FALSE(CRecordingTarget().Register(&targetWnd)); // one target per window
    }
    void TearDown() override {
        // The registration refers to the window, so it is withdrawn while that window still
        // exists.
        target.Revoke();
        targetWnd.DestroyWindow();
        source.DestroyWindow();
        driver.DestroyWindow();
    }
    // Presses the button over the source, starts the drag and plays the moves that follow.
    DROPEFFECT Drag(std::vector<std::function<void()>> moves) {
        // Starts as neither effect the tests expect, so a drag that never returned cannot pass as
        // one.
        DROPEFFECT result = 0xFFFF;
        COleDataSource data;
        data.CacheGlobalData(CF_TEXT, TextBlock("CH-07 \xC3\xC5\xBF\xDA"));
        driver.script = {[] {
                             gui::InjectMouseMove(50, 50);
                             gui::InjectMouseButton(gui::MouseButton::Left, true);
                         },
                         [&] { result = data.DoDragDrop(DROPEFFECT_COPY); }};
        // DoDragDrop returns only when the drag has ended, so these later steps have to run while
        // the step that called it is still active.
        driver.script.insert(driver.script.end(), moves.begin(), moves.end());
        EXPECT_TRUE(driver.RunScript());
        EXPECT_EQ(GetCapture(), nullptr);
        return result;
    }
};

auto Move(int x, int y) {
    return [x, y] { gui::InjectMouseMove(x, y); };
}
auto Release() {
    return [] { gui::InjectMouseButton(gui::MouseButton::Left, false); };
}

TEST_F(DragDropTest, ADropDeliversTheText) {
    EXPECT_EQ(Drag({Move(60, 60), Move(250, 70), Move(255, 75), Release()}), DROPEFFECT_COPY);
    EXPECT_EQ(target.dropped, "CH-07 \xC3\xC5\xBF\xDA");
    // The target window starts at (200,20), so the screen point (250,70) is 50,50 in it and the
    // release at (255,75) is 55,55. The 1 is DROPEFFECT_COPY.
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter 50,50", "over", "drop 1 at 55,55"}));
}

// The four drags share one target. The events are cleared between them but the dropped text is
// not, so the last check covers all four.
TEST_F(DragDropTest, EscLeavingAndRefusalDropNothing) {
    // Esc over the target: it sees the drag leave.
    EXPECT_EQ(Drag({Move(250, 70), [] { gui::InjectKey(VK_ESCAPE, true); }, Release()}), DROPEFFECT_NONE);
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter 50,50", "leave"}));
    // In and out again, released outside.
    target.events.clear();
    // x = 150 lies in the gap between the source, which ends at 120, and the target, which starts
    // at 200.
    EXPECT_EQ(Drag({Move(250, 70), Move(150, 70), Release()}), DROPEFFECT_NONE);
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter 50,50", "leave"}));
    // A target that refuses the data gets no drop.
    target.events.clear();
    target.answer = DROPEFFECT_NONE;
    EXPECT_EQ(Drag({Move(250, 70), Release()}), DROPEFFECT_NONE);
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter 50,50", "leave"}));
    // Released before the cursor left the start area: no drag at all.
    target.events.clear();
    EXPECT_EQ(Drag({Move(51, 51), Release()}), DROPEFFECT_NONE);
    EXPECT_TRUE(target.events.empty());
    EXPECT_TRUE(target.dropped.empty());
}

} // namespace
