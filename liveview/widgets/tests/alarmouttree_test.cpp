// The alarm-output tree: its rows, the root that switches every output, a switch-off that fails
// leaving the row ticked and on, the engine's reports, and an empty tree without a box.
#include "liveview/widgets/alarmouttree.h"
#include "liveview/widgets/liveapp.h"

#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class FakeOutputs : public CAlarmOutSource {
public:
    std::map<int, CString> outputs;
    std::set<int> on;
    BOOL Output(int index, CString* name) override {
        auto it = outputs.find(index);
        if (it == outputs.end())
            return FALSE;
        *name = it->second;
        return TRUE;
    }
    BOOL IsOn(int index) override { return on.count(index) ? TRUE : FALSE; }
};

class FakeEngine : public CLiveServices {
public:
    std::vector<std::pair<int, BOOL>> switched;
    std::map<int, int> offResult; // default 1
    int SetAlarmOut(int index, BOOL on) override {
        switched.emplace_back(index, on);
        auto it = offResult.find(index);
        return on || it == offResult.end() ? 1 : it->second;
    }
};

class OutTree : public ::testing::Test {
protected:
    CWnd host;
    CAlarmOutTree tree;
    FakeOutputs outputs;
    FakeEngine engine;
    void SetUp() override {
        LiveApp().m_pServices = &engine;
        outputs.outputs = {{0, "Siren"}, {5, "Door lock"}, {40, "Light"}};
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300, nullptr, nullptr));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES | TVS_HASLINES | TVS_LINESATROOT,
                                CRect(0, 0, 220, 280), &host, IDC_ALARMOUT_TREE));
        tree.Init(&outputs);
    }
    void TearDown() override {
        host.DestroyWindow();
        LiveApp().m_pServices = nullptr;
    }
    // Ticks or unticks a row as a click does (children follow), then tells the tree.
    void Tick(HTREEITEM item, int data, BOOL on) {
        tree.SetItemStateEx(item, INDEXTOSTATEIMAGEMASK(on ? TREE_CHECKED : TREE_UNCHECKED),
                            TVIS_STATEIMAGEMASK, TRUE);
        tree.OnSetAlarmOut(data);
    }
    int Image(HTREEITEM item) {
        int image = -1, selected = -1;
        tree.GetItemImage(item, image, selected);
        return image;
    }
};

TEST_F(OutTree, RootSwitchesEveryOutputAndAFailedSwitchOffStaysOn) {
    ASSERT_NE(tree.FindOutput(5), nullptr);
    EXPECT_EQ(tree.GetItemText(tree.FindOutput(5)), "Door lock");
    EXPECT_EQ(tree.FindOutput(1), nullptr);
    Tick(tree.m_hRoot, -1, TRUE);
    EXPECT_EQ(engine.switched, (std::vector<std::pair<int, BOOL>>{{0, TRUE}, {5, TRUE}, {40, TRUE}}));
    for (int i : {0, 5, 40}) {
        EXPECT_EQ(tree.GetCheckValue(tree.FindOutput(i)), TREE_CHECKED);
        EXPECT_EQ(Image(tree.FindOutput(i)), ALARMOUT_IMG_ON);
    }
    engine.switched.clear();
    engine.offResult[5] = 0; // a device not logged in
    Tick(tree.m_hRoot, -1, FALSE);
    EXPECT_EQ(engine.switched, (std::vector<std::pair<int, BOOL>>{{0, FALSE}, {5, FALSE}, {40, FALSE}}));
    EXPECT_EQ(tree.GetCheckValue(tree.FindOutput(0)), TREE_UNCHECKED);
    EXPECT_EQ(Image(tree.FindOutput(0)), ALARMOUT_IMG_OFF);
    EXPECT_EQ(tree.GetCheckValue(tree.FindOutput(5)), TREE_CHECKED);
    EXPECT_EQ(Image(tree.FindOutput(5)), ALARMOUT_IMG_ON);
    // One row alone.
    engine.switched.clear();
    Tick(tree.FindOutput(40), 40, TRUE);
    EXPECT_EQ(engine.switched, (std::vector<std::pair<int, BOOL>>{{40, TRUE}}));
}

TEST_F(OutTree, EngineReportsFollowAndAnEmptyTreeHasNoBox) {
    tree.OnAlarmOutState(40, 3);
    EXPECT_EQ(tree.GetCheckValue(tree.FindOutput(40)), TREE_CHECKED);
    tree.OnAlarmOutState(40, 1);
    EXPECT_EQ(tree.GetCheckValue(tree.FindOutput(40)), TREE_UNCHECKED);
    EXPECT_EQ(Image(tree.FindOutput(40)), ALARMOUT_IMG_OFF);
    tree.OnAlarmOutState(40, 2); // other values change nothing
    tree.OnAlarmOutState(77, 3); // no such row
    EXPECT_EQ(tree.GetCheckValue(tree.FindOutput(40)), TREE_UNCHECKED);
    outputs.outputs.clear();
    tree.BuildAlarmOutTree();
    EXPECT_EQ(tree.GetCount(), 1u);
    EXPECT_EQ(tree.GetCheckValue(tree.m_hRoot), TREE_NO_BOX);
}

// An output that keeps the default name it was added with is named in the interface's language; a
// name the operator gave, or one that only looks alike, stays as stored.
// A tree built while outputs are on (the page opened, the outputs reconfigured) shows them ticked and
// on; the others unticked and off.
TEST_F(OutTree, RowsOfOutputsThatAreOnAreTickedWhenBuilt) {
    outputs.on = {5, 40};
    tree.BuildAlarmOutTree();
    for (int i : {0, 5, 40}) {
        const bool on = i != 0;
        EXPECT_EQ(tree.GetCheckValue(tree.FindOutput(i)), on ? TREE_CHECKED : TREE_UNCHECKED) << i;
        EXPECT_EQ(Image(tree.FindOutput(i)), on ? ALARMOUT_IMG_ON : ALARMOUT_IMG_OFF) << i;
    }
    EXPECT_TRUE(engine.switched.empty()); // showing switches nothing
}

TEST(AlarmOutputName, DefaultNamesFollowTheLanguage) {
    const CString stored(win32::Utf8ToGbk("[127.0.0.2]报警输出03"));
    EXPECT_EQ(AlarmOutputShownName(stored), stored);
    HMODULE english = LoadLibrary("Tavo-2000ENU.DLL");
    ASSERT_NE(english, nullptr);
    AfxSetResourceHandle(english);
    const std::pair<std::string, std::string> cases[] = {
        {"[127.0.0.2]报警输出03", "[127.0.0.2]Alarm output 03"},
        {"[]报警输出12", "[]Alarm output 12"},
        {"[127.0.0.2]报警输出", "[127.0.0.2]报警输出"},
        {"[127.0.0.2]报警输出3a", "[127.0.0.2]报警输出3a"},
        {"Door lock", "Door lock"},
        {"", ""}};
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(AlarmOutputShownName(CString(win32::Utf8ToGbk(name))), CString(win32::Utf8ToGbk(shown)))
            << name;
    AfxSetResourceHandle(nullptr);
    FreeLibrary(english);
}

} // namespace
