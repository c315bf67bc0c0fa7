// The checks of the name prompts and the new-preset and cruise prompts, on camera records held in
// theApp, and the prompts' windows as they open.
#include "engine/app_object.h"
#include "liveview/ptz/floatpanel.h"
#include "liveview/ptz/inputname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Starts each test from a reset configuration with three named devices. Device 0 has all 64
// presets used, with number = index + 1, so a test needing a free slot must clear one or build its
// own ChanParam.
class PromptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.ResetConfig();
        for (int d = 0; d < 3; ++d) {
            theApp.m_Dev[d].IsUsed = 1;
            std::snprintf(theApp.m_Dev[d].Camera.CameraName, 32, "Cam%d", d);
        }
        ChanParam& p = Param();
        for (int i = 0; i < 64; ++i) {
            p.Preset[i].IsUsed = 1;
            p.Preset[i].PstID = i + 1;
            std::snprintf(p.Preset[i].PstName, 32, "Preset%d", i + 1);
        }
        // Track slot 3 and cruise slot 2 hold the names that the duplicate checks look for.
        p.Track[3].IsUsed = 1;
        p.Track[3].TrackID = 3;
        std::strcpy(p.Track[3].TrackName, "Fence");
        p.Cruise[2].IsUsed = 1;
        std::strcpy(p.Cruise[2].CruName, "Round");
    }
    static ChanParam& Param() { return theApp.m_Dev[0].Camera.Param; }
};

TEST_F(PromptsTest, NamesAreCheckedInOrder) {
    CDlgForInputName track;
    track.m_nMode = CDlgForInputName::ModeTrack;
    track.m_nDevice = 0;
    track.m_nChannel = 0;
    // Slot 5 is not the one named Fence, so Fence counts as a duplicate until the index is set to
    // 3 further down.
    track.m_nIndex = 5;
    CDlgForInputName channel;
    channel.m_nMode = CDlgForInputName::ModeChannel;
    // Device 1 is itself Cam1, so that name is accepted while Cam2, held by device 2, is refused.
    channel.m_nDevice = 1;
    CDlgForInputName templates;
    templates.m_nMode = CDlgForInputName::ModeTemplate;
    templates.m_templateNames = {"Day", "Night"};
    // Index 1 is Night, the template being renamed, so only Day is a duplicate.
    templates.m_nCurTemplate = 1;
    CDlgForInputName file;
    struct Case {
        const CDlgForInputName& prompt;
        const char* name;
        UINT expected;
    } cases[] = {
        {track, "   ", 4404},    {track, "a%b", 4406},    {track, "a'b", 4406}, {track, " Fence ", 4423},
        {track, "Gate", 0},      {channel, "Cam2", 1772}, {channel, "Cam1", 0}, {templates, "Day", 1703},
        {templates, "Night", 0}, {file, "", 1606},        {file, "a:b", 1761},  {file, "backup", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.prompt.Check(c.name), c.expected) << c.name;
    track.m_nIndex = 3;
    EXPECT_EQ(track.Check("Fence"), 0u) << "its own name";
}

TEST_F(PromptsTest, ARenamedPresetIsComparedWithAllSixtyFourNames) {
    CDlgInputName rename;
    rename.m_nKind = CDlgInputName::KindPreset;
    rename.m_bNumberReadOnly = TRUE;
    rename.m_nDevice = 0;
    rename.m_nChannel = 0;
    rename.m_nIndex = 0;
    // Preset40 sits at index 39, so a search that stopped early would miss it.
    EXPECT_EQ(rename.Check("Preset40", 1), 4422u) << "a duplicate past the first sixteen";
    EXPECT_EQ(rename.Check("Preset1", 1), 0u) << "its own name";
    EXPECT_EQ(rename.Check("  ", 1), 4403u);
    EXPECT_EQ(rename.Check("a/b", 1), 4405u);

    CDlgInputName add;
    add.m_nKind = CDlgInputName::KindPreset;
    add.m_nDevice = 0;
    add.m_nChannel = 0;
    // The fixture uses all 64 presets, so there is no room for another. Clearing index 63 frees
    // both a slot and number 64, and the same call then passes.
    EXPECT_EQ(add.Check("New", 64), 1768u);
    Param().Preset[63].IsUsed = 0;
    EXPECT_EQ(add.Check("New", 64), 0u);

    CDlgInputName channel;
    channel.m_nKind = CDlgInputName::KindChannel;
    channel.m_nDevice = 2;
    EXPECT_EQ(channel.Check("Cam0", 1), 1772u);
    EXPECT_EQ(channel.Check("Cam2", 1), 0u);
}

TEST_F(PromptsTest, NewPresetNumbersAndNames) {
    // A local record, because the fixture's table has no free slot. The loop gives numbers 1, 2
    // and 5, leaving 254 - 3 = 251, with 3, 4 and 6 first.
    ChanParam p;
    for (int i : {0, 1, 2}) {
        p.Preset[i].IsUsed = 1;
        p.Preset[i].PstID = i == 2 ? 5 : i + 1;
    }
    const std::vector<LONG> free = FreePresetNumbers(p);
    ASSERT_EQ(free.size(), 251u);
    EXPECT_EQ(free[0], 3);
    EXPECT_EQ(free[1], 4);
    EXPECT_EQ(free[2], 6);
    EXPECT_EQ(free.back(), 254);
    std::strcpy(p.Preset[0].PstName, "Gate");
    EXPECT_EQ(CheckNewPresetName(p, ""), 4403u);
    EXPECT_EQ(CheckNewPresetName(p, "50%"), 4405u);
    EXPECT_EQ(CheckNewPresetName(p, "Gate"), 4422u);
    EXPECT_EQ(CheckNewPresetName(p, "Door"), 0u);
}

TEST_F(PromptsTest, CruiseNames) {
    // The second argument is the slot being edited. PTZ_CRUISES is one past the last slot, so no
    // cruise is exempt and Round in slot 2 is a duplicate; passing 2 exempts it.
    EXPECT_EQ(CheckCruiseName(Param(), PTZ_CRUISES, "Round"), 4428u);
    EXPECT_EQ(CheckCruiseName(Param(), 2, "Round"), 0u) << "the edited cruise keeps its name";
    EXPECT_EQ(CheckCruiseName(Param(), PTZ_CRUISES, ""), 4402u);
    EXPECT_EQ(CheckCruiseName(Param(), PTZ_CRUISES, "a|b"), 4401u);
}

TEST_F(PromptsTest, CodesMirrorsAndLogTypes) {
    // Written as plain numbers, so renumbering the PTZ constants fails here. Both directions of
    // each pair are checked.
    const LONG pairs[][2] = {{21, 22}, {23, 24}, {25, 28}, {26, 27}};
    for (const auto& pr : pairs) {
        EXPECT_EQ(PtzMirror(pr[0]), pr[1]);
        EXPECT_EQ(PtzMirror(pr[1]), pr[0]);
    }
    EXPECT_EQ(PtzMirror(11), 11);
    EXPECT_EQ(PtzButtonCode(IDC_PTZ_UP, true), 22);
    EXPECT_EQ(PtzButtonCode(IDC_PTZ_ZOOM_IN, true), 11);
    EXPECT_EQ(PtzButtonCode(IDC_PTZ_AUTO, false), 0);
    // Takes in both ends of each group and the gap at 383, where a wrong offset or range limit
    // would show.
    const LONG types[][2] = {{11, 381}, {12, 382}, {13, 384}, {14, 385},
                             {15, 386}, {16, 387}, {21, 391}, {28, 398}};
    for (const auto& t : types)
        EXPECT_EQ(PtzMoveLogType(t[0]), t[1]) << t[0];
}

TEST_F(PromptsTest, PromptsOpenAboveTheCursor) {
    // The prompt goes 50 to the right of the cursor and ends 50 above it: 300 + 50 = 350, and 400
    // - 50 - 100 = 250.
    EXPECT_EQ(PromptOrigin(CPoint(300, 400), CSize(200, 100)), CPoint(350, 250));
    // The one-name prompt as it opens in track mode: its label and its place.
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
    CDlgForInputName prompt(&owner);
    prompt.m_nMode = CDlgForInputName::ModeTrack;
    prompt.m_pt = CPoint(300, 400);
    // Created modeless, so the test can inspect the window without a modal loop holding it up.
    ASSERT_TRUE(prompt.Create(IDD_FOR_INPUT_NAME, &owner));
    CString label;
    prompt.GetDlgItemText(IDC_INPUT_NAME_LABEL, label);
    EXPECT_EQ(label, PtzText(4010));
    CRect r;
    prompt.GetWindowRect(&r);
    EXPECT_EQ(r.left, 350);
    // The bottom edge is 400 - 50 whatever the dialog's real height, so the template's size
    // doesn't matter here.
    EXPECT_EQ(r.bottom, 350);
    prompt.DestroyWindow();
    owner.DestroyWindow();
}

} // namespace

namespace {

// The prompts' windows, opened modeless over an owner; the operator's messages are kept.
class PromptWindowsTest : public PromptsTest {
protected:
    void SetUp() override {
        PromptsTest::SetUp();
        // Stands in for the message box and keeps the text. The lambda holds this fixture's
        // address, so TearDown has to remove it before the fixture goes away.
        LiveApp().ask = [this](const CString& text, UINT) {
            messages.push_back(std::string(text));
            return IDOK;
        };
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
    }
    void TearDown() override {
        LiveApp().ask = nullptr;
        owner.DestroyWindow();
    }
    std::vector<std::string> messages;
    CWnd owner;
};

// The pages' state column is wide enough for every text it shows, in the program's own language and
// in English (whose texts are longer); the name column gives up the difference.
TEST_F(PromptWindowsTest, TheStateColumnFitsItsTextsInBothLanguages) {
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "own resources");
        HMODULE library = nullptr;
        if (english) {
            // Beside the test program: an earlier case may have moved the program folder.
            const std::string path =
                (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
            library = LoadLibrary(path.c_str());
            ASSERT_NE(library, nullptr);
            // Set before the panel is created, so its windows and the PtzText calls below take
            // their texts from the same library.
            AfxSetResourceHandle(library);
        }
        std::unique_ptr<CDlgFloatPanel> panel{NewPtzPanel(&owner)};
        ASSERT_NE(panel, nullptr);
        const std::pair<CListCtrl*, std::vector<UINT>> pages[] = {
            {&panel->m_pagePreset.List(), {4008, 1254, 1334}},
            {&panel->m_pageCruise.List(), {4008, 4012}},
            {&panel->m_pageTrack.List(), {4008, 4012, 4013}}};
        for (const auto& [list, texts] : pages) {
            const int state = list->GetColumnWidth(2);
            EXPECT_GE(state, 40);
            // The 12 added to the text width is the spare room each text must have in the column.
            for (UINT id : texts)
                EXPECT_GE(state, list->GetStringWidth(PtzText(id)) + 12) << id;
            EXPECT_EQ(list->GetColumnWidth(1) + state, 190);
        }
        // The panel goes first, then the resource handle, then the library, so nothing looks up
        // resources in an unloaded module.
        panel.reset();
        if (library) {
            AfxSetResourceHandle(nullptr);
            FreeLibrary(library);
        }
    }
}

TEST_F(PromptWindowsTest, TheNewPresetPromptOffersTheFreeNumbers) {
    ChanParam& p = Param();
    // The fixture's presets are all in use; they are emptied so that only numbers 1, 2 and 5 are
    // taken.
    for (int i = 0; i < 64; ++i)
        p.Preset[i] = PtzPreset();
    for (int i : {0, 1, 2}) {
        p.Preset[i].IsUsed = 1;
        p.Preset[i].PstID = i == 2 ? 5 : i + 1;
        std::snprintf(p.Preset[i].PstName, 32, "P%d", i);
    }
    CDlgInputPtz prompt(&owner);
    prompt.m_nDevice = 0;
    prompt.m_nChannel = 0;
    ASSERT_TRUE(prompt.Create(IDD_INPUT_PTZ, &owner));
    CString first;
    prompt.GetDlgItemText(IDC_INPUT_NUMBER_BOX, first);
    EXPECT_EQ(first, "3");
    // Trimmed, this is P1, the name of the second preset, so the prompt must refuse it with the
    // duplicate text.
    prompt.m_strName = "  P1 ";
    EXPECT_FALSE(prompt.Validate());
    EXPECT_EQ(messages, std::vector<std::string>{std::string(PtzText(4422))});
    prompt.m_strName = "Door";
    EXPECT_TRUE(prompt.Validate());
    // The number preselected on opening, the lowest free one, is what the prompt returns.
    EXPECT_EQ(prompt.m_nNumber, 3);
    prompt.DestroyWindow();
}

TEST_F(PromptWindowsTest, TheCruiseEditorChecksItsPoints) {
    CDlgCruiseSet editor(&owner);
    editor.m_nDevice = 0;
    editor.m_nChannel = 0;
    editor.m_cruise = Param().Cruise[2];
    editor.m_cruise.Points[0] = {7, 15};  // preset 7, slot 6
    editor.m_cruise.Points[1] = {250, 5}; // no such preset: dropped
    editor.m_nSlot = 2;
    editor.m_strName = "Round";
    ASSERT_TRUE(editor.Create(IDD_CRUISE_SET, &owner));
    ASSERT_EQ(editor.Points().GetItemCount(), 1);
    // The number is shown with two digits, and the point for preset 250 has no row.
    EXPECT_EQ(editor.Points().GetItemText(0, 0), "07");

    // Dwell times of 0 and 3601 are both refused with text 1689. The 20 is accepted, but preset 7
    // is already in the list, which gives text 4416.
    editor.SetDlgItemText(IDC_CRUISE_DWELL, "0");
    editor.OnAddPoint();
    editor.SetDlgItemText(IDC_CRUISE_DWELL, "3601");
    editor.OnAddPoint();
    editor.SetDlgItemText(IDC_CRUISE_DWELL, "20");
    editor.Presets().SetCurSel(6); // preset 7 again
    editor.OnAddPoint();
    EXPECT_EQ(messages, (std::vector<std::string>{std::string(PtzText(1689)), std::string(PtzText(1689)),
                                                  std::string(PtzText(4416))}));
    messages.clear();
    // Adds 31 points to the one already there, filling all 32. Index 6 is preset 7, already
    // listed, so index 40 (preset 41) takes its place.
    for (int slot = 0; slot < 31; ++slot) {
        editor.Presets().SetCurSel(slot == 6 ? 40 : slot);
        editor.OnAddPoint();
    }
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(editor.Points().GetItemCount(), 32);
    // A preset not yet in the list, so the refusal can only come from the full table.
    editor.Presets().SetCurSel(50);
    editor.OnAddPoint();
    EXPECT_EQ(messages, std::vector<std::string>{std::string(PtzText(4415))});

    // OK rebuilds the points in list order from the presets' numbers.
    ASSERT_TRUE(editor.UpdateData(TRUE));
    ASSERT_TRUE(editor.Validate());
    EXPECT_EQ(editor.m_cruise.Points[0].PresetNum, 7);
    EXPECT_EQ(editor.m_cruise.Points[0].DwellTime, 15);
    // Point 0 is the original one, so loop index n lands in point n + 1: index 0 gives preset 1
    // here, index 6 gives preset 41 in point 7, and index 30 gives preset 31 in point 31. The
    // dwell of 20 is the last value typed.
    EXPECT_EQ(editor.m_cruise.Points[1].PresetNum, 1);
    EXPECT_EQ(editor.m_cruise.Points[1].DwellTime, 20);
    EXPECT_EQ(editor.m_cruise.Points[7].PresetNum, 41);
    EXPECT_EQ(editor.m_cruise.Points[31].PresetNum, 31);
    editor.DestroyWindow();
}

} // namespace
