// The linkage editor's record, alarm output and other actions tabs on their own: what each shows for
// a stored linkage, which controls its check boxes enable, and what a save writes or refuses.
#include "config/alarm/alarm_dialogs.h"
#include "config/alarm/trig_rules.h"
#include "config/system/dialog_kit.h"
#include "both_languages.h"
#include "shared_box_app.h"
#include "tests/support/box_app.h"
#include "tests/support/pump.h"

#include "engine/app_object.h"
#include "platform/gui/resource.h"
#include "platform/gui/user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" const gui::ResourceTable* TavoAppResources();

namespace {

using tavo::test::CBoxApp;

// Cameras in slots 0 to 5 (slot 3 disabled), outputs 0, 1 and 40, sounds with ids 0, 1 and 2.
class LinkageTabs : public ::testing::Test {
protected:
    void SetUp() override {
        box = SharedBoxApp();
        box->boxes.clear();
        AfxWinInit();
        gui::RegisterResources(nullptr, TavoAppResources());
        theApp.ResetConfig();
        for (LONG slot = 0; slot < 6; ++slot) {
            theApp.m_Dev[slot].IsUsed = 1;
            std::snprintf(theApp.m_Dev[slot].Camera.CameraName, 32, "cam%ld", static_cast<long>(slot + 1));
        }
        theApp.m_Dev[3].IsDisabled = 1;
        for (int out : {0, 1, 40}) {
            theApp.m_Relay[out].IsUsed = 1;
            std::snprintf(theApp.m_Relay[out].RelayName, 32, "out%d", out + 1);
        }
        SetSounds({0, 1, 2});
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "editor", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr));
    }
    void TearDown() override {
        parent.DestroyWindow();
        SetSounds({});
        theApp.ResetConfig();
        gui::UnregisterResources(nullptr);
    }
    // The application's sound list in memory (the list dialog's store is not under test).
    static void SetSounds(const std::vector<LONG>& ids) {
        AutoLock lock(&theApp.m_AudioLock);
        theApp.m_AudioToolist.RemoveAll();
        for (LONG id : ids) {
            auto* r = static_cast<AudioFileRecord*>(std::calloc(1, sizeof(AudioFileRecord)));
            r->FileID = id;
            std::snprintf(r->FileName, sizeof r->FileName, "sound%ld", static_cast<long>(id));
            ASSERT_EQ(theApp.m_AudioToolist.AddNode(nullptr, 0, 0, 0, 0, 0, r, nullptr), 0);
        }
    }
    static void Click(CWnd& tab, int id) {
        tab.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(tab.GetDlgItem(id)->m_hWnd));
    }
    static void Toggle(CWnd& tab, int id) {
        tab.CheckDlgButton(id, tab.IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        Click(tab, id);
    }
    static void Choose(CWnd& tab, int id, int row) {
        tab.SendDlgItemMessage(id, CB_SETCURSEL, WPARAM(row), 0);
        tab.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(tab.GetDlgItem(id)->m_hWnd));
    }
    static bool Enabled(CWnd& tab, int id) { return tab.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static std::string Text(CWnd& tab, int id) {
        CString text;
        tab.GetDlgItemText(id, text);
        return std::string(text);
    }
    static LONG ComboData(CWnd& tab, int id) {
        const LRESULT sel = tab.SendDlgItemMessage(id, CB_GETCURSEL, 0, 0);
        return sel < 0 ? -1 : LONG(tab.SendDlgItemMessage(id, CB_GETITEMDATA, WPARAM(sel), 0));
    }
    // The rows' data and ticks of a check list.
    static std::vector<std::pair<LONG, bool>> Rows(CListCtrl& list) {
        std::vector<std::pair<LONG, bool>> rows;
        for (int i = 0; i < list.GetItemCount(); ++i)
            rows.push_back({static_cast<LONG>(list.GetItemData(i)), CheckRow(list, i)});
        return rows;
    }
    // One step of a spin: up presses its upper half, down its lower half.
    static void Spin(CWnd& tab, int id, bool up) {
        CWnd* spin = tab.GetDlgItem(id);
        CRect r;
        spin->GetClientRect(&r);
        const LPARAM at = MAKELPARAM(1, up ? 1 : r.bottom - 2);
        spin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        spin->SendMessage(WM_LBUTTONUP, 0, at);
    }

    CBoxApp* box = nullptr;
    CWnd parent;
};

TEST_F(LinkageTabs, RecordTabShowsEnablesAndSaves) {
    CDlgTrigRec tab;
    ASSERT_TRUE(tab.Create(&parent));
    const int controls[] = {CDlgTrigRec::IDC_LIST,  CDlgTrigRec::IDC_PRE,        CDlgTrigRec::IDC_PRE_SPIN,
                            CDlgTrigRec::IDC_DELAY, CDlgTrigRec::IDC_DELAY_SPIN, CDlgTrigRec::IDC_ALL,
                            CDlgTrigRec::IDC_NONE};
    // A new source: off, 3 and 5 s, no camera ticked, everything but the box disabled; the listed
    // cameras are those in use and not disabled.
    TrigParam fresh;
    tab.ShowParameter(fresh);
    EXPECT_EQ(tab.IsDlgButtonChecked(CDlgTrigRec::IDC_ENABLE), BST_UNCHECKED);
    EXPECT_EQ(Text(tab, CDlgTrigRec::IDC_PRE), "3");
    EXPECT_EQ(Text(tab, CDlgTrigRec::IDC_DELAY), "5");
    EXPECT_EQ(Rows(tab.m_list), (std::vector<std::pair<LONG, bool>>{
                                    {0, false}, {1, false}, {2, false}, {4, false}, {5, false}}));
    for (int id : controls)
        EXPECT_FALSE(Enabled(tab, id)) << id;
    Toggle(tab, CDlgTrigRec::IDC_ENABLE);
    for (int id : controls)
        EXPECT_TRUE(Enabled(tab, id)) << id;

    // The spins wrap: up from 30 gives 0, down from 0 gives 999.
    tab.SetDlgItemText(CDlgTrigRec::IDC_PRE, "30");
    Spin(tab, CDlgTrigRec::IDC_PRE_SPIN, true);
    EXPECT_EQ(Text(tab, CDlgTrigRec::IDC_PRE), "0");
    tab.SetDlgItemText(CDlgTrigRec::IDC_DELAY, "0");
    Spin(tab, CDlgTrigRec::IDC_DELAY_SPIN, false);
    EXPECT_EQ(Text(tab, CDlgTrigRec::IDC_DELAY), "999");

    struct Case {
        const char* what;
        bool enable;
        const char* pre;
        DWORD storedMask; // RecordChannel[0] before the show (slot 3 is disabled, 7 unused)
        bool all;         // "select all" pressed before the save
        BOOL saved;
        const char* box; // message shown, "" none
        DWORD handle;    // TrigRecord after the save
        DWORD mask;      // RecordChannel[0] after the save
        WORD pre_stored;
    };
    const std::string refusedPre = std::string(SystemText(1652));
    const Case cases[] = {
        {"on without a camera keeps the times", true, "7", 0, false, TRUE, "", 0, 0, 7},
        {"on with cameras", true, "7", 0x3, false, TRUE, "", TrigRecord, 0x3, 7},
        {"off stores 45 without a word", false, "45", 0x3, false, TRUE, "", 0, 0x3, 45},
        {"on refuses 45", true, "45", 0x3, false, FALSE, refusedPre.c_str(), TrigRecord, 0xAAAA, 9},
        {"gone cameras lose their bits", true, "0", 0x80 | 0x2, false, TRUE, "", TrigRecord, 0x2, 0},
        {"a switched-off camera stays linked", true, "0", 0x88 | 0x2, false, TRUE, "", TrigRecord, 0xA, 0},
        {"a switched-off camera alone keeps recording on", true, "0", 0x8, false, TRUE, "", TrigRecord, 0x8,
         0},
        {"select all keeps the switched-off camera", true, "3", 0x8, true, TRUE, "", TrigRecord, 0x3F, 3},
        {"select all ticks the listed", true, "3", 0, true, TRUE, "", TrigRecord, 0x37, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->boxes.clear();
        TrigParam trig;
        trig.HandleType = c.enable ? DWORD(TrigRecord) : 0u;
        trig.RecordChannel[0] = c.storedMask;
        tab.ShowParameter(trig);
        EXPECT_EQ(Enabled(tab, CDlgTrigRec::IDC_LIST), c.enable);
        tab.SetDlgItemText(CDlgTrigRec::IDC_PRE, c.pre);
        tab.SetDlgItemText(CDlgTrigRec::IDC_DELAY, "12");
        if (c.all)
            Click(tab, CDlgTrigRec::IDC_ALL);
        // A refused save writes nothing: the item keeps what it held.
        TrigParam out;
        out.HandleType = TrigRecord | TrigSound;
        out.RecordChannel[0] = 0xAAAA;
        out.RecordTime[0] = 9;
        EXPECT_EQ(tab.SaveParameter(out), c.saved);
        EXPECT_EQ(box->boxes, c.box[0] ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(out.HandleType & TrigRecord, c.handle);
        EXPECT_TRUE(out.HandleType & TrigSound); // other bits are never touched
        EXPECT_EQ(out.RecordChannel[0], c.mask);
        EXPECT_EQ(out.RecordTime[0], c.pre_stored);
        if (c.saved) {
            EXPECT_EQ(out.RecordTime[1], 12);
        }
    }
    // With 64 cameras, select all stores both masks full; select none clears them.
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        theApp.m_Dev[slot].IsUsed = 1;
        theApp.m_Dev[slot].IsDisabled = 0;
    }
    TrigParam on;
    on.HandleType = TrigRecord;
    tab.ShowParameter(on);
    Click(tab, CDlgTrigRec::IDC_ALL);
    TrigParam out;
    ASSERT_TRUE(tab.SaveParameter(out));
    EXPECT_EQ(out.RecordChannel[0], 0xFFFFFFFFu);
    EXPECT_EQ(out.RecordChannel[1], 0xFFFFFFFFu);
    Click(tab, CDlgTrigRec::IDC_NONE);
    ASSERT_TRUE(tab.SaveParameter(out));
    EXPECT_EQ(out.RecordChannel[0] | out.RecordChannel[1], 0u);
    EXPECT_EQ(out.HandleType & TrigRecord, 0u);
    tab.DestroyWindow();
}

TEST(TrigRules, RelayDelayShownAndStored) {
    // The stored hold time as type, number and unit (-1: the unit shown stays).
    const struct {
        WORD hold;
        TrigRelayDelay shown;
    } shows[] = {
        {0xFFFF, {0, 0, -1}}, {0, {0, 30, -1}}, {7200, {1, 2, 2}}, {5400, {1, 90, 1}},
        {61, {1, 61, 0}},     {120, {1, 2, 1}}, {90, {1, 90, 0}},  {64800, {1, 18, 2}},
    };
    for (const auto& s : shows) {
        const TrigRelayDelay d = TrigRelayDelayOf(s.hold);
        EXPECT_EQ(d.type, s.shown.type) << s.hold;
        EXPECT_EQ(d.value, s.shown.value) << s.hold;
        EXPECT_EQ(d.unit, s.shown.unit) << s.hold;
    }
    // Type, number and unit to the stored hold time; -1 refused.
    const struct {
        int type, value, unit, hold;
    } stores[] = {
        {0, 0, 0, 0xFFFF},    {0, 99, 2, 0xFFFF}, {1, 90, 1, 5400}, {1, 18, 2, 64800}, {1, 1080, 1, 64800},
        {1, 64800, 0, 64800}, {1, 19, 2, -1},     {1, 0, 0, -1},    {1, 1081, 1, -1},  {1, 1, 0, 1},
    };
    for (const auto& s : stores)
        EXPECT_EQ(TrigRelayHoldTime(s.type, s.value, s.unit), s.hold)
            << s.type << " " << s.value << " " << s.unit;
}

TEST_F(LinkageTabs, RelayTabShowsTheDelayAndSavesTheOutputs) {
    CDlgTrigRelayOut tab;
    ASSERT_TRUE(tab.Create(&parent));
    // Nothing is shown of the advanced button; it follows the box like the others.
    EXPECT_FALSE(tab.GetDlgItem(CDlgTrigRelayOut::IDC_ADVANCED)->IsWindowVisible());
    TrigParam fresh;
    tab.ShowParameter(fresh);
    // A new source: off, "stay on" with 30, every control disabled.
    EXPECT_EQ(tab.SendDlgItemMessage(CDlgTrigRelayOut::IDC_DELAY_TYPE, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Text(tab, CDlgTrigRelayOut::IDC_DELAY), "30");
    const int all[] = {CDlgTrigRelayOut::IDC_DELAY_TYPE, CDlgTrigRelayOut::IDC_DELAY,
                       CDlgTrigRelayOut::IDC_UNIT,       CDlgTrigRelayOut::IDC_LIST,
                       CDlgTrigRelayOut::IDC_ALL,        CDlgTrigRelayOut::IDC_NONE,
                       CDlgTrigRelayOut::IDC_ADVANCED};
    for (int id : all)
        EXPECT_FALSE(Enabled(tab, id)) << id;
    // The box enables them but the number and unit, which follow the delay type.
    Toggle(tab, CDlgTrigRelayOut::IDC_ENABLE);
    for (int id : all) {
        const bool delayPart = id == CDlgTrigRelayOut::IDC_DELAY || id == CDlgTrigRelayOut::IDC_UNIT;
        EXPECT_EQ(Enabled(tab, id), !delayPart) << id;
    }
    Choose(tab, CDlgTrigRelayOut::IDC_DELAY_TYPE, 1);
    EXPECT_TRUE(Enabled(tab, CDlgTrigRelayOut::IDC_DELAY));
    EXPECT_TRUE(Enabled(tab, CDlgTrigRelayOut::IDC_UNIT));
    // A new unit keeps the number as it stands.
    tab.SetDlgItemText(CDlgTrigRelayOut::IDC_DELAY, "90");
    Choose(tab, CDlgTrigRelayOut::IDC_UNIT, 1);
    EXPECT_EQ(Text(tab, CDlgTrigRelayOut::IDC_DELAY), "90");
    Toggle(tab, CDlgTrigRelayOut::IDC_ENABLE);
    for (int id : all)
        EXPECT_FALSE(Enabled(tab, id)) << id;

    struct Case {
        const char* what;
        bool enable;
        WORD hold;         // stored before the show
        DWORD out0, out1;  // RelayOut[0], [1] before the show (output 2 and 64 are not in use)
        int type;          // chosen before the save, -1 as shown
        const char* value; // typed, null as shown
        int unit;          // chosen, -1 as shown
        bool allOutputs;   // "select all" pressed
        BOOL saved;
        WORD holdSaved;
        DWORD handle, saved0, saved1;
    };
    const Case cases[] = {
        {"a new source on stays on", true, 0, 0x1, 0, -1, nullptr, -1, false, TRUE, 0xFFFF, TrigRelay, 0x1,
         0},
        {"90 minutes", true, 10, 0x1, 0, 1, "90", 1, false, TRUE, 5400, TrigRelay, 0x1, 0},
        {"shown again as stored", true, 5400, 0x1, 0, -1, nullptr, -1, false, TRUE, 5400, TrigRelay, 0x1, 0},
        {"18 hours", true, 10, 0x1, 0, 1, "18", 2, false, TRUE, 64800, TrigRelay, 0x1, 0},
        {"19 hours refused", true, 10, 0x1, 0, 1, "19", 2, false, FALSE, 77, TrigRelay, 0x5, 0x7},
        {"0 s refused", true, 10, 0x1, 0, 1, "0", 0, false, FALSE, 77, TrigRelay, 0x5, 0x7},
        {"off keeps the time and the ticks", false, 10, 0x3, 0x100, -1, "19", 2, false, TRUE, 77, 0, 0x3,
         0x100},
        {"on without an output", true, 60, 0, 0, -1, nullptr, -1, false, TRUE, 60, 0, 0, 0},
        {"vanished outputs dropped", true, 60, 0x5, 0x1, -1, nullptr, -1, false, TRUE, 60, TrigRelay, 0x1, 0},
        {"select all", true, 60, 0, 0, -1, nullptr, -1, true, TRUE, 60, TrigRelay, 0x3, 0x100},
    };
    const std::string refused = std::string(SystemText(1713));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->boxes.clear();
        TrigParam trig;
        trig.HandleType = c.enable ? DWORD(TrigRelay) : 0u;
        trig.RelayOutTime = c.hold;
        trig.RelayOut[0] = c.out0;
        trig.RelayOut[1] = c.out1;
        tab.ShowParameter(trig);
        if (c.type >= 0)
            Choose(tab, CDlgTrigRelayOut::IDC_DELAY_TYPE, c.type);
        if (c.value)
            tab.SetDlgItemText(CDlgTrigRelayOut::IDC_DELAY, c.value);
        if (c.unit >= 0)
            Choose(tab, CDlgTrigRelayOut::IDC_UNIT, c.unit);
        if (c.allOutputs)
            Click(tab, CDlgTrigRelayOut::IDC_ALL);
        TrigParam out;
        out.HandleType = TrigRelay | TrigMap;
        out.RelayOutTime = 77;
        out.RelayOut[0] = 0x5;
        out.RelayOut[1] = 0x7;
        out.RelayOutClose[0] = 0x9;
        EXPECT_EQ(tab.SaveParameter(out), c.saved);
        EXPECT_EQ(box->boxes, c.saved ? std::vector<std::string>{} : std::vector<std::string>{refused});
        EXPECT_EQ(out.RelayOutTime, c.holdSaved);
        EXPECT_EQ(out.HandleType & TrigRelay, c.handle);
        EXPECT_TRUE(out.HandleType & TrigMap);
        EXPECT_EQ(out.RelayOut[0], c.saved0);
        EXPECT_EQ(out.RelayOut[1], c.saved1);
        EXPECT_EQ(out.RelayOut[3], 0u);
        if (c.saved) {
            EXPECT_EQ(out.RelayOutClose[0], 0u);
        }
    }
    // Stored as 2 hours, the unit shown is hours; stay on leaves the unit as it was.
    TrigParam two;
    two.HandleType = TrigRelay;
    two.RelayOutTime = 7200;
    tab.ShowParameter(two);
    EXPECT_EQ(Text(tab, CDlgTrigRelayOut::IDC_DELAY), "2");
    EXPECT_EQ(tab.SendDlgItemMessage(CDlgTrigRelayOut::IDC_UNIT, CB_GETCURSEL, 0, 0), 2);
    two.RelayOutTime = 0xFFFF;
    tab.ShowParameter(two);
    EXPECT_EQ(tab.SendDlgItemMessage(CDlgTrigRelayOut::IDC_UNIT, CB_GETCURSEL, 0, 0), 2);
    EXPECT_FALSE(Enabled(tab, CDlgTrigRelayOut::IDC_DELAY));
    tab.DestroyWindow();
}

// The chooser stands in for the dialog: it ticks the given slots.
std::vector<LONG> g_choose;
int g_chooserRuns = 0;
INT_PTR FakeChooser(CWnd*, BYTE select[MAX_DEV_SLOTS]) {
    ++g_chooserRuns;
    if (g_choose.empty())
        return IDCANCEL;
    std::memset(select, 0, MAX_DEV_SLOTS);
    for (LONG slot : g_choose)
        select[slot] = 1;
    return IDOK;
}
int g_mailRuns = 0;
INT_PTR FakeMail(CWnd*) {
    ++g_mailRuns;
    return IDCANCEL;
}
// The relay tab and its labels stand on its grey (0xC9C7C7); the delay edit keeps its white, in both
// languages (pictures: relay_tab_<language>.png).
TEST_F(LinkageTabs, RelayTabDrawsItsControlsOnItsGrey) {
    const COLORREF grey = RGB(0xC7, 0xC7, 0xC9);
    InBothLanguages([&](bool english) {
        CDlgTrigRelayOut tab;
        ASSERT_TRUE(tab.Create(&parent));
        TrigParam relay;
        relay.HandleType = TrigRelay;
        relay.RelayOutTime = 90; // a delay: the edit is enabled
        tab.ShowParameter(relay);
        tab.ShowWindow(SW_SHOW);
        tavo::test::Pump();
        CRect r;
        tab.GetClientRect(&r);
        CClientDC back(&tab);
        EXPECT_EQ(back.GetPixel(2, r.bottom - 2), grey);
        CWnd* label = tab.GetDlgItem(2204); // right-aligned: its left end is bare
        ASSERT_NE(label, nullptr);
        CClientDC text(label);
        EXPECT_EQ(text.GetPixel(1, 1), grey);
        CWnd* edit = tab.GetDlgItem(CDlgTrigRelayOut::IDC_DELAY);
        ASSERT_TRUE(edit->IsWindowEnabled());
        edit->GetClientRect(&r);
        CClientDC field(edit);
        EXPECT_EQ(field.GetPixel(r.right - 2, r.bottom - 2), ::GetSysColor(COLOR_WINDOW));
        gui::SaveWindowPng(
            tab.m_hWnd, (::testing::TempDir() + "relay_tab_" + (english ? "enu" : "chs") + ".png").c_str());
        tab.DestroyWindow();
    });
}

TEST_F(LinkageTabs, OtherTabShowsCleansAndSaves) {
    g_mailRuns = 0; // this run's mail texts only
    CDlgTrigOther::s_pfnRunPopChooser = FakeChooser;
    CDlgTrigOther::s_pfnRunMailText = FakeMail;
    std::strcpy(theApp.m_Mail.SMTPAdr, "127.0.0.1");
    CDlgTrigOther tab;
    ASSERT_TRUE(tab.Create(&parent));
    // The snapshot camera offers "none" and the listed cameras.
    EXPECT_EQ(tab.SendDlgItemMessage(CDlgTrigOther::IDC_MAIL_CAMERA, CB_GETCOUNT, 0, 0), 6);
    EXPECT_TRUE(Enabled(tab, CDlgTrigOther::IDC_MAP));

    // A new item: every box off, the combos at their first entry and disabled, no pop-up text;
    // saved unchanged: no snapshot, no pop-up, the first sound's id.
    TrigParam fresh;
    tab.ShowParameter(fresh);
    for (int id : {CDlgTrigOther::IDC_SOUND_FILE, CDlgTrigOther::IDC_MAIL_CAMERA,
                   CDlgTrigOther::IDC_POPUP_NAMES, CDlgTrigOther::IDC_POPUP_SET})
        EXPECT_FALSE(Enabled(tab, id)) << id;
    EXPECT_EQ(Text(tab, CDlgTrigOther::IDC_POPUP_NAMES), "");
    TrigParam out;
    ASSERT_TRUE(tab.SaveParameter(out));
    EXPECT_EQ(out.HandleType, 0u);
    EXPECT_EQ(out.AttachImageIdx, 0xFF);
    EXPECT_EQ(static_cast<DWORD>(out.PopChan), 0xFFFFFFFFu);
    EXPECT_EQ(out.AudioIndex, 0);

    // Each box enables its combo.
    Toggle(tab, CDlgTrigOther::IDC_SOUND);
    EXPECT_TRUE(Enabled(tab, CDlgTrigOther::IDC_SOUND_FILE));
    Toggle(tab, CDlgTrigOther::IDC_MAIL);
    EXPECT_TRUE(Enabled(tab, CDlgTrigOther::IDC_MAIL_CAMERA));
    Toggle(tab, CDlgTrigOther::IDC_MAIL);
    EXPECT_FALSE(Enabled(tab, CDlgTrigOther::IDC_MAIL_CAMERA));

    // Ticking the pop-up opens the chooser at once; six cameras chosen show and store the first four.
    g_choose = {1, 4, 5, 0, 2, 40};
    theApp.m_Dev[40].IsUsed = 1;
    g_chooserRuns = 0;
    Toggle(tab, CDlgTrigOther::IDC_POPUP);
    EXPECT_EQ(g_chooserRuns, 1);
    EXPECT_TRUE(Enabled(tab, CDlgTrigOther::IDC_POPUP_SET));
    EXPECT_EQ(Text(tab, CDlgTrigOther::IDC_POPUP_NAMES), "cam1;cam2;cam3;cam5;");
    ASSERT_TRUE(tab.SaveParameter(out));
    LONG slots[4];
    ASSERT_EQ(TrigPopupSlots(out, slots), 4);
    EXPECT_EQ(std::vector<LONG>(slots, slots + 4), (std::vector<LONG>{0, 1, 2, 4}));
    EXPECT_TRUE(out.HandleType & TrigPopup);
    // Cancel in the chooser keeps the choice.
    g_choose.clear();
    Click(tab, CDlgTrigOther::IDC_POPUP_SET);
    EXPECT_EQ(Text(tab, CDlgTrigOther::IDC_POPUP_NAMES), "cam1;cam2;cam3;cam5;");
    // The mail button opens the mail text whatever the box says.
    Click(tab, CDlgTrigOther::IDC_MAIL_SET);
    EXPECT_EQ(g_mailRuns, 1);

    struct Case {
        const char* what;
        DWORD handle;
        WORD image, audio;
        BYTE pop[4];
        DWORD shownBoxes;  // boxes ticked after the show (TrigSound, TrigMail, TrigPopup)
        const char* names; // pop-up text
        LONG camera;       // snapshot combo's data
        DWORD savedHandle; // HandleType after an unchanged save
        WORD savedImage;
    };
    const Case cases[] = {
        {"stored actions",
         TrigSound | TrigMail | TrigPopup | TrigMap,
         2,
         2,
         {4, 0xFF, 0xFF, 0xFF},
         TrigSound | TrigMail | TrigPopup,
         "cam5;",
         2,
         TrigSound | TrigMail | TrigPopup | TrigMap,
         2},
        {"a gone pop-up camera is skipped",
         TrigPopup,
         0xFF,
         0xFF,
         {7, 0xFF, 5, 0xFF},
         TrigPopup,
         "cam6;",
         0xFF,
         TrigPopup,
         0xFF},
        {"a switched-off pop-up camera stays linked",
         TrigPopup,
         0xFF,
         0xFF,
         {3, 0xFF, 0xFF, 0xFF},
         TrigPopup,
         "cam4;",
         0xFF,
         TrigPopup,
         0xFF},
        {"no pop-up camera left",
         TrigPopup | TrigSms,
         0xFF,
         0xFF,
         {7, 0xFF, 0xFF, 0xFF},
         0,
         "",
         0xFF,
         TrigSms,
         0xFF},
        {"a deleted sound unticks",
         TrigSound | TrigUpload,
         0xFF,
         9,
         {0xFF, 0xFF, 0xFF, 0xFF},
         0,
         "",
         0xFF,
         TrigUpload,
         0xFF},
        {"a switched-off snapshot camera stays linked",
         TrigMail,
         3,
         0xFF,
         {0xFF, 0xFF, 0xFF, 0xFF},
         TrigMail,
         "",
         3,
         TrigMail,
         3},
        {"a gone snapshot camera",
         TrigMail,
         7,
         0xFF,
         {0xFF, 0xFF, 0xFF, 0xFF},
         TrigMail,
         "",
         0xFF,
         TrigMail,
         0xFF},
        {"no snapshot without mail", 0, 1, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF}, 0, "", 0xFF, 0, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrigParam trig;
        trig.HandleType = c.handle;
        trig.AttachImageIdx = c.image;
        trig.AudioIndex = c.audio;
        std::memcpy(&trig.PopChan, c.pop, 4);
        tab.ShowParameter(trig);
        DWORD ticked = 0;
        for (auto [id, bit] : {std::pair{int(CDlgTrigOther::IDC_SOUND), TrigSound},
                               {int(CDlgTrigOther::IDC_MAIL), TrigMail},
                               {int(CDlgTrigOther::IDC_POPUP), TrigPopup}})
            if (tab.IsDlgButtonChecked(id) == BST_CHECKED)
                ticked |= bit;
        EXPECT_EQ(ticked, c.shownBoxes);
        EXPECT_EQ(Text(tab, CDlgTrigOther::IDC_POPUP_NAMES), c.names);
        EXPECT_EQ(ComboData(tab, CDlgTrigOther::IDC_MAIL_CAMERA), c.camera);
        EXPECT_EQ(Enabled(tab, CDlgTrigOther::IDC_SOUND_FILE), (c.shownBoxes & TrigSound) != 0);
        EXPECT_EQ(Enabled(tab, CDlgTrigOther::IDC_POPUP_SET), (c.shownBoxes & TrigPopup) != 0);
        TrigParam saved = trig;
        ASSERT_TRUE(tab.SaveParameter(saved));
        EXPECT_EQ(saved.HandleType, c.savedHandle);
        EXPECT_EQ(saved.AttachImageIdx, c.savedImage);
    }
    // The switched-off camera is offered only while it is the linked one: "none" and the six
    // switched-on cameras (slot 40 came in use above).
    EXPECT_EQ(tab.SendDlgItemMessage(CDlgTrigOther::IDC_MAIL_CAMERA, CB_GETCOUNT, 0, 0), 7);

    // A mail without a mailbox is refused after the map, upload and SMS bits were taken.
    theApp.m_Mail.SMTPAdr[0] = 0;
    TrigParam mail;
    mail.HandleType = TrigMail;
    tab.ShowParameter(mail);
    tab.CheckDlgButton(CDlgTrigOther::IDC_SMS, BST_CHECKED);
    box->boxes.clear();
    TrigParam refused;
    refused.AttachImageIdx = 7;
    EXPECT_FALSE(tab.SaveParameter(refused));
    EXPECT_EQ(box->boxes, std::vector<std::string>{std::string(SystemText(1764))});
    EXPECT_EQ(refused.HandleType, TrigSms);
    EXPECT_EQ(refused.AttachImageIdx, 7);
    tab.DestroyWindow();
    CDlgTrigOther::s_pfnRunPopChooser = nullptr;
}

TEST_F(LinkageTabs, OtherTabSoundListReloadsAndExceptionsLoseMapAndUpload) {
    int runs = 0;
    static int* s_runs = &runs;
    CDlgTrigOther::s_pfnRunSoundList = [](CWnd*) -> INT_PTR {
        ++*s_runs;
        // The list dialog deleted sound 1 and added sound 7.
        LinkageTabs::SetSounds({0, 2, 7});
        return IDOK;
    };
    CDlgTrigOther tab;
    tab.m_bExceptionAtCreate = TRUE;
    ASSERT_TRUE(tab.Create(&parent));
    EXPECT_FALSE(Enabled(tab, CDlgTrigOther::IDC_MAP));
    EXPECT_FALSE(Enabled(tab, CDlgTrigOther::IDC_UPLOAD));
    TrigParam trig;
    trig.HandleType = TrigSound | TrigMap;
    trig.AudioIndex = 2;
    tab.ShowParameter(trig);
    // Shown again for another source, the boxes stay as the tab was made; the bits go back as they were.
    EXPECT_FALSE(Enabled(tab, CDlgTrigOther::IDC_MAP));
    EXPECT_EQ(ComboData(tab, CDlgTrigOther::IDC_SOUND_FILE), 2);
    Click(tab, CDlgTrigOther::IDC_SOUND_SET);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(tab.SendDlgItemMessage(CDlgTrigOther::IDC_SOUND_FILE, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ComboData(tab, CDlgTrigOther::IDC_SOUND_FILE), 2);
    tab.SendDlgItemMessage(CDlgTrigOther::IDC_SOUND_FILE, CB_SETCURSEL, 2, 0);
    TrigParam out;
    ASSERT_TRUE(tab.SaveParameter(out));
    EXPECT_EQ(out.AudioIndex, 7);
    EXPECT_EQ(out.HandleType, TrigSound | TrigMap);
    tab.DestroyWindow();
}

// The copy dialog offers every part but the PTZ linkage; an exception offers no guard time, recording
// or alarm outputs, and OK copies only what can be ticked.
TEST_F(LinkageTabs, CopyDialogOffersThePartsTheSourceKindHas) {
    for (int kind : {1, 3, 5}) {
        CDlgTrigCopy copy;
        copy.m_nSourceKind = kind;
        ASSERT_TRUE(copy.Create(CDlgTrigCopy::IDD, &parent));
        std::string offered;
        for (auto [id, bit] : CDlgTrigCopy::kOptions) {
            offered += copy.GetDlgItem(id)->IsWindowEnabled() ? "1" : "0";
            copy.CheckDlgButton(id, BST_CHECKED);
        }
        offered += copy.GetDlgItem(CDlgTrigCopy::IDC_GUARD)->IsWindowEnabled() ? "1" : "0";
        copy.CheckDlgButton(CDlgTrigCopy::IDC_GUARD, BST_CHECKED);
        copy.SendMessage(WM_COMMAND, IDOK);
        // record, PTZ, sound, mail, outputs, pop-up, map, upload, SMS; guard time
        const bool exception = kind == 5;
        EXPECT_EQ(offered, exception ? "0011011110" : "1011111111") << kind;
        const DWORD all =
            TrigRecord | TrigSound | TrigMail | TrigRelay | TrigPopup | TrigMap | TrigUpload | TrigSms;
        EXPECT_EQ(copy.m_dwCopyFlags, exception ? all & ~(TrigRecord | TrigRelay) : all) << kind;
        EXPECT_EQ(copy.m_bCopyGuard, !exception) << kind;
        if (copy.m_hWnd)
            copy.DestroyWindow();
    }
}

// The lists of cameras and outputs tick with the pictures of bitmap 314: an unticked row shows its
// empty box (the bitmap's second picture), a ticked row its ticked box (the first), white transparent.
TEST_F(LinkageTabs, CheckListsShowTheTickPicturesOfTheirBitmap) {
    CDC source, drawn;
    source.CreateCompatibleDC(nullptr);
    drawn.CreateCompatibleDC(nullptr);
    CBitmap ticks, canvas;
    ASSERT_TRUE(ticks.LoadBitmap(314));
    CClientDC screen(nullptr);
    canvas.CreateCompatibleBitmap(&screen, 16, 16);
    CBitmap* oldSource = source.SelectObject(&ticks);
    CBitmap* oldDrawn = drawn.SelectObject(&canvas);
    const auto expectTicks = [&](CListCtrl& list, const char* which) {
        CImageList* images = list.GetImageList(LVSIL_STATE);
        ASSERT_NE(images, nullptr) << which;
        const COLORREF back = RGB(0x12, 0x34, 0x56);
        for (bool ticked : {false, true}) {
            CBrush brush(back);
            drawn.FillRect(CRect(0, 0, 16, 16), &brush);
            // State picture 1 is the unticked row's, 2 the ticked row's.
            images->Draw(&drawn, ticked ? 1 : 0, CPoint(0, 0), ILD_NORMAL);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const COLORREF want = source.GetPixel((ticked ? 0 : 16) + x, y);
                    ASSERT_EQ(drawn.GetPixel(x, y), want == RGB(0xFF, 0xFF, 0xFF) ? back : want)
                        << which << " " << ticked << " " << x << "," << y;
                }
        }
    };
    CDlgTrigRec rec;
    ASSERT_TRUE(rec.Create(&parent));
    expectTicks(rec.m_list, "record");
    CDlgTrigRelayOut relay;
    ASSERT_TRUE(relay.Create(&parent));
    expectTicks(relay.m_list, "relay");
    CDlgTrigCopy copy;
    ASSERT_TRUE(copy.Create(CDlgTrigCopy::IDD, &parent));
    expectTicks(copy.m_list, "copy");
    CDlgTrigOtherPopChan chooser(&parent);
    ASSERT_TRUE(chooser.Create(CDlgTrigOtherPopChan::IDD, &parent));
    expectTicks(chooser.m_list, "pop-up");
    for (CWnd* w : {static_cast<CWnd*>(&chooser), static_cast<CWnd*>(&copy), static_cast<CWnd*>(&relay),
                    static_cast<CWnd*>(&rec)})
        w->DestroyWindow();
    source.SelectObject(oldSource);
    drawn.SelectObject(oldDrawn);
}

TEST_F(LinkageTabs, PopupChooserTicksAnyNumberAndCancelKeepsNothing) {
    CDlgTrigOtherPopChan chooser(&parent);
    chooser.m_bySelect[1] = 1;
    chooser.m_bySelect[3] = 1; // disabled: not listed, passed through
    ASSERT_TRUE(chooser.Create(CDlgTrigOtherPopChan::IDD, &parent));
    EXPECT_EQ(Rows(chooser.m_list), (std::vector<std::pair<LONG, bool>>{
                                        {0, false}, {1, true}, {2, false}, {4, false}, {5, false}}));
    for (int row : {0, 2, 3, 4})
        SetCheckRow(chooser.m_list, row, true);
    chooser.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgTrigOtherPopChan::IDC_OK, BN_CLICKED), 0);
    EXPECT_EQ(std::vector<BYTE>(chooser.m_bySelect, chooser.m_bySelect + 6),
              (std::vector<BYTE>{1, 1, 1, 1, 1, 1}));
    chooser.DestroyWindow();
}

} // namespace
