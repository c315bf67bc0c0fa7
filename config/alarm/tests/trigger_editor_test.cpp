// The linkage editor on a running station's records: an unchanged OK leaves the running alarm and
// the rows alone, a real edit ends the alarm and stores, a refused write keeps the dialog open.
#include "config/alarm/alarm_dialogs.h"
#include "config/alarm/trig_rules.h"
#include "config/system/dialog_kit.h"
#include "both_languages.h"
#include "shared_box_app.h"
#include "tests/support/box_app.h"
#include "tests/support/db_fixture.h"
#include "tests/support/script_wnd.h"
#include "tests/support/scroll_frame.h"

#include "engine/app_object.h"
#include "ui/skinscroll.h"
#include "platform/gui/resource.h"
#include "platform/gui/user.h"
#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" const gui::ResourceTable* TavoAppResources();

namespace {

using tavo::test::CBoxApp;

std::vector<DevMsg> g_reports;
void Collect(void*, DevMsg msg) {
    g_reports.push_back(msg);
}

class TriggerEditor : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        box = SharedBoxApp();
        box->boxes.clear();
        AfxWinInit();
        gui::RegisterResources(nullptr, TavoAppResources());
        theApp.ResetConfig();
        for (LONG slot : {0, 1}) {
            theApp.m_Dev[slot].IsUsed = 1;
            std::snprintf(theApp.m_Dev[slot].Camera.CameraName, 32, "cam%ld", static_cast<long>(slot + 1));
        }
        theApp.m_Relay[0].IsUsed = 1;
        std::strcpy(theApp.m_Relay[0].RelayName, "siren");
        // Motion on camera 2 records cameras 1 and 2, pops camera 2 up, relay 1 held 10 s.
        TrigParam t;
        t.HandleType = TrigRecord | TrigPopup | TrigRelay;
        t.RecordChannel[0] = 0x3;
        t.RelayOut[0] = 0x1;
        t.RelayOutTime = 10;
        const LONG own = 1;
        TrigSetPopupSlots(t, &own, 1);
        ASSERT_EQ(StoreAlarmSource(motion, 1, t), 1);
        // As an older station stored it: a guard period the week grid shows snapped to half hours,
        // switch-off words and a sound index without the sound action.
        TrigParam& live = theApp.m_Dev[1].Camera.Param.MoveDetect.Trig;
        live.GuardTime[1][1] = GuardPeriod{8, 10, 17, 45};
        live.RelayOutClose[0] = 1;
        live.AudioIndex = 2;
        theApp.m_sys.m_AlarmFilter.SetCallback(Collect, nullptr);
        ASSERT_TRUE(theApp.m_sys.m_AlarmFilter.Start(INFINITE));
        g_reports.clear();
        DevMsg msg;
        msg.id = 300100;
        msg.kind = AlarmKindMotion;
        msg.begin = 1;
        theApp.m_sys.m_AlarmFilter.AlarmBegin(300100, msg);
        ASSERT_EQ(g_reports.size(), 1u);
        g_reports.clear();
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
    }
    // Chooses a row of a combo box as the user does: the selection, then its change notice.
    static void Choose(HWND w, int id, int row) {
        ::SendDlgItemMessage(w, id, CB_SETCURSEL, row, 0);
        ::SendMessage(w, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(::GetDlgItem(w, id)));
    }
    // Shows the PTZ tab of the running editor, enables it and presses its Add; `tab` is its page.
    static void PressPtzAdd(CDlgTrigger& dlg, HWND& tab) {
        for (HWND c = ::GetWindow(dlg.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            if (::GetDlgItem(c, CDlgTrigPTZ::IDC_LIST))
                tab = c;
        ASSERT_NE(tab, nullptr);
        dlg.SendMessage(WM_COMMAND, CDlgTrigger::IDC_TAB_PTZ);
        ::CheckDlgButton(tab, CDlgTrigPTZ::IDC_ENABLE, BST_CHECKED);
        ::PostMessage(tab, WM_COMMAND, CDlgTrigPTZ::IDC_ADD, 0);
    }
    void TearDown() override {
        owner.DestroyWindow();
        theApp.m_sys.m_AlarmFilter.Pause();
        theApp.m_sys.m_AlarmFilter.StopAll();
        theApp.m_sys.m_AlarmFilter.SetCallback(nullptr, nullptr);
        theApp.ResetConfig();
        gui::UnregisterResources(nullptr);
        DbFixture::TearDown();
    }
    INT_PTR Run(CDialog& dialog, std::vector<std::function<void()>> steps) {
        owner.script = std::move(steps);
        owner.Start();
        dialog.m_pParentWnd = &owner;
        return dialog.DoModal();
    }
    bool Ended() {
        for (const DevMsg& m : g_reports)
            if (m.end && static_cast<DWORD>(m.id) == 300100)
                return true;
        return false;
    }
    // Types into the record tab's delay edit.
    static void SetDelay(CDlgTrigger& dlg, const char* text) {
        for (HWND child = ::GetWindow(dlg.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            if (::GetDlgItem(child, CDlgTrigRec::IDC_DELAY))
                ::SetDlgItemText(child, CDlgTrigRec::IDC_DELAY, text);
    }

    const AlarmSource motion{AlarmKindMotion, 1};
    CBoxApp* box = nullptr;
    CScriptWnd owner;
};

// Sources added by the wizard: a camera alarm pops its own camera up and marks the map (a motion
// records its camera too); an alarm input and an exception ("Disk full") switch on with their
// stored linkage, nothing ticked for them.
TEST_F(TriggerEditor, AddedSourcesTakeThePopUpsOnlyForCameraAlarms) {
    theApp.m_Sensor[2].IsUsed = 1;
    std::strcpy(theApp.m_Sensor[2].SensorName, "door");
    theApp.m_Excpt[0].type = AlarmKindDiskFull;
    std::strcpy(theApp.m_Excpt[0].ExceptionName, "Disk full");
    CDlgTrigger dlg;
    dlg.m_added = {
        {AlarmKindMotion, 0}, {AlarmKindVideoLoss, 0}, {AlarmKindInput, 2}, {AlarmKindDiskFull, 0}};
    ASSERT_TRUE(dlg.Create(CDlgTrigger::IDD, &owner));
    const struct {
        AlarmSource source;
        DWORD actions;
    } expected[] = {{{AlarmKindMotion, 0}, TrigPopup | TrigMap | TrigRecord},
                    {{AlarmKindVideoLoss, 0}, TrigPopup | TrigMap},
                    {{AlarmKindInput, 2}, 0},
                    {{AlarmKindDiskFull, 0}, 0}};
    ASSERT_EQ(dlg.m_items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_TRUE(dlg.m_items[i].source == expected[i].source) << i;
        EXPECT_EQ(dlg.m_items[i].trig.HandleType, expected[i].actions) << i;
        EXPECT_EQ(dlg.m_items[i].enable, 1) << i;
    }
    dlg.DestroyWindow();
}

TEST_F(TriggerEditor, UnchangedOkEndsNothing) {
    const TrigParam before = AlarmSourceTrig(motion);
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    // Every tab is looked at, then OK.
    EXPECT_EQ(Run(dlg, {[&] { dlg.SendMessage(WM_COMMAND, CDlgTrigger::IDC_TAB_GUARD); },
                        [&] { dlg.SendMessage(WM_COMMAND, CDlgTrigger::IDC_TAB_REC); },
                        [&] { dlg.SendMessage(WM_COMMAND, CDlgTrigger::IDC_TAB_RELAY); },
                        [&] { dlg.SendMessage(WM_COMMAND, CDlgTrigger::IDC_TAB_OTHER); },
                        [&] { dlg.SendMessage(WM_COMMAND, IDOK); }}),
              IDOK);
    EXPECT_FALSE(Ended());
    EXPECT_FALSE(TrigChanged(before, AlarmSourceTrig(motion)));
    // The relay hold of 10 s is shown as 10 seconds and stored back as 10.
    EXPECT_EQ(AlarmSourceTrig(motion).RelayOutTime, 10);
    EXPECT_TRUE(box->boxes.empty());
}

// Motion on camera 2 records, pops up, snapshots and turns camera 1 while camera 1 is switched
// off: the page ticks the pop-up by the stored linkage and the editor shows the same; an unchanged
// OK keeps the whole linkage, so the tick stays after a refresh and when the camera is switched on.
TEST_F(TriggerEditor, ASwitchedOffCameraKeepsItsLinkageAndTickThroughAnUnchangedOk) {
    std::strcpy(theApp.m_Mail.SMTPAdr, "127.0.0.1");
    ChanParam& p = theApp.m_Dev[0].Camera.Param;
    p.Preset[0].PstID = 3;
    p.Preset[0].IsUsed = 1;
    std::snprintf(p.Preset[0].PstName, 32, "gate");
    TrigParam t = AlarmSourceTrig(motion);
    const LONG first = 0;
    ASSERT_TRUE(TrigSetPopupSlots(t, &first, 1));
    ASSERT_EQ(t.RecordChannel[0], 0x3u);
    t.HandleType |= TrigMail | TrigPtz;
    t.AttachImageIdx = 0;
    TrigSetPtz(t, 0, TrigPtzPreset, 3, 0xFF, 0);
    ASSERT_EQ(StoreAlarmSource(motion, 1, t), 1);
    const TrigParam before = AlarmSourceTrig(motion);
    theApp.m_Dev[0].IsDisabled = 1;
    int popColumn = -1;
    for (int c = 0; c < 9; ++c)
        if (kTrigActionColumns[c].bit == TrigPopup)
            popColumn = c;
    ASSERT_GE(popColumn, 0);
    // The pop-up tick of camera 2's motion row on a freshly opened page.
    auto pageTick = [&] {
        CDlgCfgAlarm page;
        EXPECT_TRUE(page.Create(&owner));
        int image = -2;
        for (int row = 0; row < page.m_gridAlarm.GetItemCount(); ++row)
            if (page.RowKind(row) == CDlgCfgAlarm::ROW_KIND)
                page.m_gridAlarm.GetNodeAt(row)->m_lpNodeInfo->GetSubItem(popColumn, image);
        page.DestroyWindow();
        return image == CDlgCfgAlarm::IMG_TICK;
    };
    EXPECT_TRUE(pageTick());
    for (const UINT end : {UINT(IDCANCEL), UINT(IDOK)}) {
        CDlgTrigger dlg;
        dlg.m_bModify = TRUE;
        dlg.m_modify = motion;
        bool ticked = false;
        EXPECT_EQ(
            Run(dlg, {[&] { dlg.SendMessage(WM_COMMAND, CDlgTrigger::IDC_TAB_OTHER); },
                      [&] {
                          for (HWND c = ::GetWindow(dlg.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
                              if (::GetDlgItem(c, CDlgTrigOther::IDC_POPUP))
                                  ticked = ::IsDlgButtonChecked(c, CDlgTrigOther::IDC_POPUP) == BST_CHECKED;
                      },
                      [&] { dlg.SendMessage(WM_COMMAND, end); }}),
            static_cast<INT_PTR>(end));
        EXPECT_TRUE(ticked) << end;
        const TrigParam after = AlarmSourceTrig(motion);
        EXPECT_FALSE(TrigChanged(before, after)) << end;
        EXPECT_EQ(after.RecordChannel[0], 0x3u) << end;
        EXPECT_EQ(after.AttachImageIdx, 0) << end;
        EXPECT_EQ(TrigPtzKind(after, 0), TrigPtzPreset) << end;
        EXPECT_EQ(after.HandleType & (TrigRecord | TrigMail | TrigPtz),
                  DWORD(TrigRecord | TrigMail | TrigPtz))
            << end;
        EXPECT_TRUE(pageTick()) << end;
    }
    theApp.m_Dev[0].IsDisabled = 0;
    EXPECT_TRUE(pageTick());
    LONG stored[4];
    ASSERT_EQ(TrigPopupSlots(AlarmSourceTrig(motion), stored), 1);
    EXPECT_EQ(stored[0], 0);
}

// The alarm page's action columns show their whole header text, in English as in Chinese.
TEST_F(TriggerEditor, TheAlarmPageColumnsShowTheirWholeHeaders) {
    InBothLanguages([this](bool) {
        CDlgCfgAlarm page;
        ASSERT_TRUE(page.Create(&owner));
        CListCtrl& grid = page.m_gridAlarm;
        const int columns = grid.GetHeaderCtrl()->GetItemCount();
        EXPECT_EQ(columns, 10);
        for (int column = 0; column < columns; ++column) {
            const CString text = ListColumnText(grid, column);
            EXPECT_GT(grid.GetColumnWidth(column), SkinHeaderTextWidth(grid, text)) << text.GetString();
        }
        page.DestroyWindow();
    });
}

// Sixteen cameras with motion linkage are more rows than the alarm page shows: its grid scrolls with
// the program's skinned bar, whose frame follows the page as it is resized, in both languages
// (pictures: alarm_page_scroll_<language>.png).
TEST_F(TriggerEditor, TheAlarmPageGridScrollsWithTheSkinnedBar) {
    TrigParam t;
    t.HandleType = TrigRecord;
    for (LONG slot = 2; slot < 16; ++slot) {
        theApp.m_Dev[slot].IsUsed = 1;
        std::snprintf(theApp.m_Dev[slot].Camera.CameraName, 32, "cam%ld", static_cast<long>(slot + 1));
        ASSERT_EQ(StoreAlarmSource(AlarmSource{AlarmKindMotion, slot}, 1, t), 1);
    }
    owner.MoveWindow(0, 0, 800, 460);
    InBothLanguages([this](bool english) {
        CDlgCfgAlarm page;
        ASSERT_TRUE(page.Create(&owner));
        page.MoveWindow(0, 0, 760, 420);
        page.ShowWindow(SW_SHOW);
        tavo::test::Pump();
        ASSERT_NE(page.m_pScrollWnd, nullptr);
        EXPECT_EQ(SkinScrollFrameOf(page.m_gridAlarm.m_hWnd), page.m_pScrollWnd);
        CRect framed;
        page.m_pScrollWnd->GetWindowRect(&framed);
        page.ScreenToClient(&framed);
        EXPECT_EQ(framed.right, 750);
        EXPECT_TRUE(tavo::test::ScrollsWithSkinnedBar(*page.m_pScrollWnd));
        EXPECT_TRUE(page.m_pScrollWnd->m_sbHorz.IsWindowVisible()); // the grid is wider than the page
        gui::SaveWindowPng(
            page.m_hWnd,
            (::testing::TempDir() + "alarm_page_scroll_" + (english ? "enu" : "chs") + ".png").c_str());
        page.DestroyWindow();
    });
}

// The alarm page's grid: 16 icons, each row's icon by its kind, the tick icon (no text) in the
// action cells of the source's linkage; the hidden mail and sound buttons open their dialogs; the
// page shows its picture.
TEST_F(TriggerEditor, TheAlarmPageShowsItsIconsTicksAndHiddenButtons) {
    CDlgCfgAlarm page;
    ASSERT_TRUE(page.Create(&owner));
    EXPECT_EQ(page.m_imgList.GetImageCount(), 16);
    CSuperGridCtrl& grid = page.m_gridAlarm;
    EXPECT_EQ(grid.GetRootNode()->m_lpNodeInfo->GetImage(), 0);
    struct Expected {
        int rowKind;
        int image;
    } const kinds[] = {{CDlgCfgAlarm::ROW_INPUTS, 1},
                       {CDlgCfgAlarm::ROW_CAMERAS, 2},
                       {CDlgCfgAlarm::ROW_CAMERA, 4},
                       {CDlgCfgAlarm::ROW_KIND, 7},
                       {CDlgCfgAlarm::ROW_EXCEPTIONS, 9}};
    int checked = 0;
    for (int row = 0; row < grid.GetItemCount(); ++row) {
        CItemInfo* info = grid.GetNodeAt(row)->m_lpNodeInfo;
        for (const Expected& e : kinds)
            if (page.RowKind(row) == e.rowKind) {
                EXPECT_EQ(info->GetImage(), e.image) << info->GetItemText().GetString();
                ++checked;
            }
        if (page.RowKind(row) != CDlgCfgAlarm::ROW_KIND)
            continue;
        const DWORD linked = TrigRecord | TrigPopup | TrigRelay; // motion on camera 2
        for (int c = 0; c < 9; ++c) {
            int image = -2;
            EXPECT_STREQ(info->GetSubItem(c, image), "");
            EXPECT_EQ(image, (linked & kTrigActionColumns[c].bit) ? CDlgCfgAlarm::IMG_TICK : -1) << c;
        }
    }
    EXPECT_EQ(checked, 5);
    // The hidden buttons.
    int mail = 0, sound = 0;
    auto* const runMail = CDlgTrigOther::s_pfnRunMailText;
    auto* const runSound = CDlgTrigOther::s_pfnRunSoundList;
    static int* s_mail;
    static int* s_sound;
    s_mail = &mail;
    s_sound = &sound;
    CDlgTrigOther::s_pfnRunMailText = [](CWnd*) -> INT_PTR { return ++*s_mail, IDCANCEL; };
    CDlgTrigOther::s_pfnRunSoundList = [](CWnd*) -> INT_PTR { return ++*s_sound, IDCANCEL; };
    for (UINT id : {CDlgCfgAlarm::IDC_MAIL, CDlgCfgAlarm::IDC_SOUND}) {
        CWnd* button = page.GetDlgItem(static_cast<int>(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->GetStyle() & WS_VISIBLE) << id;
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    }
    CDlgTrigOther::s_pfnRunMailText = runMail;
    CDlgTrigOther::s_pfnRunSoundList = runSound;
    EXPECT_EQ(mail, 1);
    EXPECT_EQ(sound, 1);
    // The page's picture.
    bool picture = false;
    for (CWnd* child = page.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        if ((child->GetStyle() & SS_TYPEMASK) == SS_BITMAP &&
            child->SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0))
            picture = true;
    EXPECT_TRUE(picture);
    page.DestroyWindow();
}

// The alarm page's list: a double click below its rows or on its scroll arrow opens no editor
// (not even the chosen row's), and quick clicks on a row open that row's editor once, never a
// second one over it.
TEST_F(TriggerEditor, OnlyADoubleClickOnARowOpensItsEditorAndOneAtATime) {
    owner.MoveWindow(0, 0, 900, 400);
    CDlgCfgAlarm page;
    ASSERT_TRUE(page.Create(&owner));
    page.MoveWindow(0, 0, 880, 300);
    page.ShowWindow(SW_SHOW);
    tavo::test::Pump();
    CSuperGridCtrl& grid = page.m_gridAlarm;
    std::vector<HWND> editors;
    // Closes every editor open now (the last one first, as modal loops end).
    auto look = [&] {
        std::vector<HWND> open;
        ::EnumWindows(
            [](HWND w, LPARAM found) {
                if (::IsWindowVisible(w) && ::GetDlgItem(w, CDlgTrigger::IDC_SRCTYPE))
                    reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&open));
        for (HWND w : open) {
            if (std::find(editors.begin(), editors.end(), w) == editors.end())
                editors.push_back(w);
            ::PostMessage(w, WM_COMMAND, IDCANCEL, 0);
        }
    };
    DWORD time = 1000;
    // Clicks at a point of the list (client coordinates; a point outside it for its frame) with a
    // source row chosen, then looks for editors while any opened runs.
    auto clicksAt = [&](CPoint at, int count) {
        editors.clear();
        grid.ClientToScreen(&at);
        owner.script = {[&, at, count] {
                            int chosen = 0;
                            while (chosen < grid.GetItemCount() && page.RowSource(chosen).kind == 0)
                                ++chosen;
                            ASSERT_LT(chosen, grid.GetItemCount());
                            grid.SetItemState(chosen, LVIS_SELECTED | LVIS_FOCUSED,
                                              LVIS_SELECTED | LVIS_FOCUSED);
                            gui::InjectMouseMove(at.x, at.y, time);
                            for (int i = 0; i < count; ++i, time += 20) {
                                gui::InjectMouseButton(gui::MouseButton::Left, true, time);
                                gui::InjectMouseButton(gui::MouseButton::Left, false, time + 10);
                            }
                            time += 2000;
                        },
                        look, look, look, look};
        ASSERT_TRUE(owner.RunScript());
    };
    CRect client, last;
    grid.GetClientRect(&client);
    ASSERT_TRUE(grid.GetItemRect(grid.GetItemCount() - 1, &last, LVIR_BOUNDS));
    ASSERT_LT(last.bottom + 10, client.bottom);
    clicksAt(CPoint(100, last.bottom + 5), 2);
    EXPECT_TRUE(editors.empty()) << "a double click below the rows opened an editor";

    for (int i = 0; i < 24; ++i) {
        theApp.m_Sensor[i].IsUsed = 1;
        theApp.m_Sensor[i].Enable = 1;
        std::snprintf(theApp.m_Sensor[i].SensorName, 32, "door%d", i + 1);
    }
    page.InitList();
    tavo::test::Pump();
    ASSERT_TRUE(grid.GetStyle() & WS_VSCROLL);
    CRect list;
    grid.GetWindowRect(&list);
    grid.ScreenToClient(&list);
    const int below = (grid.GetStyle() & WS_HSCROLL) ? ::GetSystemMetrics(SM_CYHSCROLL) : 0;
    const int arrow = ::GetSystemMetrics(SM_CXVSCROLL); // square arrows
    clicksAt(CPoint(list.right - arrow / 2, list.bottom - below - arrow / 2), 2);
    EXPECT_TRUE(editors.empty()) << "a double click on the scroll arrow opened an editor";
    EXPECT_GT(grid.GetTopIndex(), 0); // the arrow scrolled the list

    CRect row;
    const int third = grid.GetTopIndex() + 3;
    ASSERT_NE(page.RowSource(third).kind, 0);
    ASSERT_TRUE(grid.GetItemRect(third, &row, LVIR_BOUNDS));
    clicksAt(row.CenterPoint(), 4);
    EXPECT_EQ(editors.size(), 1u);
    page.DestroyWindow();
}

// The PTZ action editor and the pop-up camera chooser wear the program's skinned caption, as the
// linkage editor does, in both languages (pictures: trigger_captions_<language>.png).
TEST_F(TriggerEditor, TheSmallEditorsHaveTheSkinnedCaption) {
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        HMODULE module = english ? LoadLibrary(library.c_str()) : nullptr;
        ASSERT_EQ(module != nullptr, english);
        AfxSetResourceHandle(module);
        owner.MoveWindow(0, 0, 1000, 700);
        CDlgTrigger linkage;
        linkage.m_bModify = TRUE;
        linkage.m_modify = motion;
        CDlgTrigPtzSub ptz;
        CDlgTrigOtherPopChan chooser;
        ASSERT_TRUE(linkage.Create(CDlgTrigger::IDD, &owner));
        ASSERT_TRUE(ptz.Create(CDlgTrigPtzSub::IDD, &owner));
        ASSERT_TRUE(chooser.Create(CDlgTrigOtherPopChan::IDD, &owner));
        ptz.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        chooser.SetWindowPos(nullptr, 500, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        linkage.SetWindowPos(nullptr, 0, 260, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // A point of the caption strip between the title and the buttons, in screen coordinates.
        auto captionPixel = [](CWnd& w) {
            w.ShowWindow(SW_SHOWNOACTIVATE);
            w.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
            CRect r;
            w.GetWindowRect(&r);
            CWindowDC dc(&w);
            return dc.GetPixel(r.Width() * 3 / 5, 4);
        };
        const COLORREF skinned = captionPixel(linkage);
        EXPECT_EQ(captionPixel(ptz), skinned);
        EXPECT_EQ(captionPixel(chooser), skinned);
        tavo::test::Pump();
        gui::SaveDesktopPng(
            (::testing::TempDir() + "trigger_captions_" + (english ? "enu" : "chs") + ".png").c_str());
        chooser.DestroyWindow();
        ptz.DestroyWindow();
        linkage.DestroyWindow();
        AfxSetResourceHandle(nullptr);
        if (module)
            FreeLibrary(module);
    }
}

// The add wizard: its size, the source types with their icons and indents, the tree's icons and the
// grey frames drawn around the hidden areas.
TEST_F(TriggerEditor, TheAddWizardShowsIconsIndentsAndFrames) {
    CDlgAddTrig wizard;
    ASSERT_TRUE(wizard.Create(CDlgAddTrig::IDD, &owner));
    wizard.ShowWindow(SW_SHOW);
    CRect client, units(0, 0, 524, 365);
    wizard.GetClientRect(&client);
    wizard.MapDialogRect(&units);
    EXPECT_EQ(client.Size(), units.Size());
    EXPECT_EQ(wizard.m_imgList.GetImageCount(), 15);
    const int icons[7] = {0, 1, 2, 6, 7, 8, 9}, indents[7] = {0, 1, 1, 2, 2, 2, 1};
    for (int i = 0; i < 7; ++i) {
        COMBOBOXEXITEM item{};
        item.mask = CBEIF_IMAGE | CBEIF_INDENT | CBEIF_LPARAM;
        item.iItem = i;
        ASSERT_TRUE(wizard.m_cmbSrcType.GetItem(&item)) << i;
        EXPECT_EQ(item.iImage, icons[i]) << i;
        EXPECT_EQ(item.iIndent, indents[i]) << i;
        EXPECT_EQ(item.lParam, i) << i;
    }
    // Under "all alarms": the root, the three groups, camera 1 with its kinds and the exceptions.
    CNotifyTreeCtrl& tree = wizard.m_tree;
    auto image = [&](HTREEITEM item) {
        int normal = -1, selected = -1;
        tree.GetItemImage(item, normal, selected);
        return normal;
    };
    HTREEITEM root = tree.GetRootItem();
    EXPECT_EQ(image(root), 0);
    HTREEITEM inputs = tree.GetChildItem(root);
    HTREEITEM channels = tree.GetNextSiblingItem(inputs);
    HTREEITEM exceptions = tree.GetNextSiblingItem(channels);
    EXPECT_EQ(image(inputs), 1);
    EXPECT_EQ(image(channels), 2);
    EXPECT_EQ(image(exceptions), 3);
    HTREEITEM camera = tree.GetChildItem(channels);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(image(camera), 4);
    EXPECT_EQ(image(tree.GetChildItem(camera)), 6); // video loss
    // The frames: the rings around the hidden areas, inside the dialog's grey.
    wizard.UpdateWindow();
    CClientDC dc(&wizard);
    for (UINT id : {CDlgAddTrig::IDC_TYPE_FRAME, CDlgAddTrig::IDC_TREE_FRAME}) {
        CWnd* area = wizard.GetDlgItem(static_cast<int>(id));
        ASSERT_NE(area, nullptr);
        EXPECT_FALSE(area->IsWindowVisible());
        CRect r;
        area->GetWindowRect(&r);
        wizard.ScreenToClient(&r);
        const int y = r.CenterPoint().y;
        EXPECT_EQ(dc.GetPixel(r.left - 2, y), RGB(0x5F, 0x5F, 0x5F)) << id; // the dark ring
        EXPECT_EQ(dc.GetPixel(r.left - 4, y), RGB(0xBC, 0xBC, 0xBC)) << id; // the outer ring
    }
    wizard.DestroyWindow();
}

// The copy button's note stands right over it, from its left edge, inside the window and over no
// other control; the button row stays where it was.
TEST_F(TriggerEditor, TheCopyButtonHasItsNoteOverIt) {
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    CString text;
    CRect note, copy, client;
    std::vector<CRect> others;
    EXPECT_EQ(Run(dlg, {[&] {
                            CWnd* shown = dlg.GetDlgItem(1508);
                            ASSERT_NE(shown, nullptr);
                            ASSERT_TRUE(shown->IsWindowVisible());
                            shown->GetWindowText(text);
                            shown->GetWindowRect(&note);
                            dlg.GetDlgItem(CDlgTrigger::IDC_COPYTO)->GetWindowRect(&copy);
                            dlg.GetClientRect(&client);
                            dlg.ClientToScreen(&client);
                            for (HWND c = ::GetWindow(dlg.m_hWnd, GW_CHILD); c;
                                 c = ::GetWindow(c, GW_HWNDNEXT))
                                if (c != shown->m_hWnd && ::IsWindowVisible(c)) {
                                    CRect r;
                                    ::GetWindowRect(c, &r);
                                    others.push_back(r);
                                }
                        },
                        [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL); }}),
              IDCANCEL);
    EXPECT_EQ(std::string(text), win32::Utf8ToGbk("将该报警源的布防联动复制到其他报警源"));
    EXPECT_EQ(note.left, copy.left);
    EXPECT_LE(note.bottom, copy.top);
    EXPECT_LT(copy.top - note.bottom, copy.Height()); // right over the button
    CRect inside;
    EXPECT_TRUE(inside.IntersectRect(&note, &client) && inside == note);
    for (const CRect& r : others) {
        CRect both;
        EXPECT_FALSE(both.IntersectRect(&note, &r)) << r.left << "," << r.top;
    }
}

// The template's tab control 1103 is the owner-drawn tab control; choosing one of its tabs changes
// neither the shown page nor the source.
TEST_F(TriggerEditor, TheTabControlIsOwnerDrawnAndItsSelectionChangesNothing) {
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    bool ownerDrawn = false, sameSource = false;
    std::vector<bool> before, after;
    auto shown = [&] {
        std::vector<bool> v;
        for (HWND c = ::GetWindow(dlg.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            v.push_back(::IsWindowVisible(c) != 0);
        return v;
    };
    EXPECT_EQ(Run(dlg, {[&] {
                            HWND tab = ::GetDlgItem(dlg.m_hWnd, CDlgTrigger::IDC_TAB);
                            ownerDrawn =
                                dynamic_cast<COwnerDrawTabCtrl*>(CWnd::FromHandlePermanent(tab)) != nullptr;
                            before = shown();
                            const int current = dlg.m_nCur;
                            dlg.m_tab.InsertItem(0, "a");
                            dlg.m_tab.InsertItem(1, "b");
                            dlg.m_tab.SetCurSel(1);
                            NMHDR nm{tab, static_cast<UINT_PTR>(CDlgTrigger::IDC_TAB), TCN_SELCHANGE};
                            dlg.SendMessage(WM_NOTIFY, CDlgTrigger::IDC_TAB, reinterpret_cast<LPARAM>(&nm));
                            after = shown();
                            sameSource = dlg.m_nCur == current;
                        },
                        [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL); }}),
              IDCANCEL);
    EXPECT_TRUE(ownerDrawn);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(sameSource);
}

TEST_F(TriggerEditor, AnEditEndsTheRunningAlarmAndStores) {
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    auto setDelay = [&] { SetDelay(dlg, "30"); };
    EXPECT_EQ(Run(dlg, {setDelay, [&] { dlg.SendMessage(WM_COMMAND, IDOK); }}), IDOK);
    EXPECT_TRUE(Ended());
    TrigParam stored;
    ASSERT_EQ(db.GetNVRAlarmAction(AlarmKindMotion, 1, 0, stored), 1);
    EXPECT_EQ(stored.RecordTime[1], 30);
    EXPECT_EQ(AlarmSourceTrig(motion).RecordTime[1], 30);
}

TEST_F(TriggerEditor, ARefusedWriteKeepsTheDialogOpen) {
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    auto setDelay = [&] { SetDelay(dlg, "40"); };
    INT_PTR result = 0;
    {
        tavo::test::RefusedWrites refused({"MoveDetect", "Actions", "GuardTime"});
        ASSERT_TRUE(refused.Active());
        result = Run(dlg, {setDelay, [&] { dlg.SendMessage(WM_COMMAND, IDOK); },
                           [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL); }});
    }
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(box->boxes.size(), 1u);
    EXPECT_EQ(dlg.m_nFailed, 1);
    EXPECT_EQ(AlarmSourceTrig(motion).RecordTime[1], 5);
}

} // namespace

namespace {

TEST_F(TriggerEditor, CopyToAnotherCameraSwitchesItOnWithAnActiveLinkage) {
    const AlarmSource target{AlarmKindMotion, 0};
    ASSERT_FALSE(AlarmSourceEnabled(target));
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    auto copyDialog = [] { return ::GetActiveWindow(); };
    EXPECT_EQ(Run(dlg, {[&] { dlg.PostMessage(WM_COMMAND, CDlgTrigger::IDC_COPYTO); },
                        [&] {
                            HWND copy = copyDialog();
                            ASSERT_NE(copy, dlg.m_hWnd);
                            ::CheckDlgButton(copy, 1462, BST_CHECKED); // record
                            ::CheckDlgButton(copy, 1465, BST_CHECKED); // alarm output
                            ::SendMessage(copy, WM_COMMAND, CDlgTrigCopy::IDC_ALL, 0);
                            ::PostMessage(copy, WM_COMMAND, IDOK, 0);
                        },
                        [&] { dlg.SendMessage(WM_COMMAND, IDOK); }}),
              IDOK);
    EXPECT_TRUE(AlarmSourceEnabled(target));
    const TrigParam copied = AlarmSourceTrig(target);
    EXPECT_EQ(copied.HandleType, TrigRecord | TrigRelay);
    EXPECT_EQ(copied.EnableHandle, 1u);
    EXPECT_EQ(copied.RecordChannel[0], 0x3u);
    EXPECT_EQ(copied.RelayOut[0], 0x1u);
    EXPECT_EQ(static_cast<DWORD>(copied.PopChan), 0xFFFFFFFFu); // the pop-up was not copied
    TrigParam stored;
    ASSERT_EQ(db.GetNVRAlarmAction(AlarmKindMotion, 0, 0, stored), 1);
    EXPECT_EQ(stored.EnableHandle, 1u);
}

} // namespace

namespace {

// The three source combos: modify mode offers the switched-on sources of the modified one's group;
// a source whose tabs refuse stays current, an accepted one keeps its edits when another is shown.
TEST_F(TriggerEditor, SourceCombosOfferTheGroupAndKeepARefusedSourceCurrent) {
    const AlarmSource lost{AlarmKindVideoLoss, 0};
    ASSERT_EQ(StoreAlarmSource(lost, 1, TrigParam()), 1);
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    auto count = [&](UINT id) { return dlg.SendDlgItemMessage(id, CB_GETCOUNT, 0, 0); };
    auto choose = [&](UINT id, int row) {
        dlg.SendDlgItemMessage(id, CB_SETCURSEL, row, 0);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->m_hWnd));
    };
    auto current = [&] { return dlg.m_items[dlg.m_nCur].source; };
    EXPECT_EQ(Run(dlg, {[&] {
                            EXPECT_EQ(count(CDlgTrigger::IDC_SRCTYPE), 1);
                            EXPECT_EQ(count(CDlgTrigger::IDC_CHANNEL), 2); // cam1, cam2
                            EXPECT_EQ(count(CDlgTrigger::IDC_SUBTYPE), 1); // cam2: motion
                            EXPECT_TRUE(current() == motion);
                            SetDelay(dlg, "5000");
                            choose(CDlgTrigger::IDC_CHANNEL, 0);
                            EXPECT_TRUE(current() == motion); // refused: stays
                            EXPECT_EQ(box->boxes.size(), 1u);
                            SetDelay(dlg, "20");
                            choose(CDlgTrigger::IDC_CHANNEL, 0);
                            EXPECT_TRUE(current() == lost);
                            EXPECT_EQ(dlg.SendDlgItemMessage(CDlgTrigger::IDC_SUBTYPE, CB_GETCURSEL, 0, 0),
                                      0);
                        },
                        [&] { dlg.SendMessage(WM_COMMAND, IDOK); }}),
              IDOK);
    EXPECT_EQ(AlarmSourceTrig(motion).RecordTime[1], 20);
    EXPECT_TRUE(AlarmSourceEnabled(lost));
}

} // namespace

namespace {

// A motion source's own camera listed first: the editor starts on another camera, refuses the own
// camera as soon as a kind is chosen for it, and moving on to another camera is never refused.
TEST_F(TriggerEditor, PtzEditorStartsOnAMovableCameraAndRefusesTheOwnAtOnce) {
    ChanParam& p = theApp.m_Dev[1].Camera.Param;
    p.Preset[0].PstID = 7;
    p.Preset[0].IsUsed = 1;
    std::snprintf(p.Preset[0].PstName, 32, "gate");
    CDlgTrigPtzSub editor;
    editor.m_TrigParam = TrigParam{};
    editor.m_nForbidSlot = 0;
    auto slotShown = [&] {
        const LRESULT row = editor.SendDlgItemMessage(CDlgTrigPtzSub::IDC_CAMERA, CB_GETCURSEL, 0, 0);
        return static_cast<int>(
            editor.SendDlgItemMessage(CDlgTrigPtzSub::IDC_CAMERA, CB_GETITEMDATA, WPARAM(row), 0));
    };
    auto kindShown = [&] {
        return static_cast<int>(editor.SendDlgItemMessage(CDlgTrigPtzSub::IDC_KIND, CB_GETCURSEL, 0, 0));
    };
    EXPECT_EQ(Run(editor, {[&] {
                      HWND w = editor.m_hWnd;
                      EXPECT_EQ(slotShown(), 1);
                      Choose(w, CDlgTrigPtzSub::IDC_CAMERA, 0); // the source's own camera
                      Choose(w, CDlgTrigPtzSub::IDC_KIND, TrigPtzPreset);
                      ASSERT_EQ(box->boxes.size(), 1u);
                      EXPECT_EQ(kindShown(), TrigPtzNone);
                      Choose(w, CDlgTrigPtzSub::IDC_CAMERA, 1);
                      EXPECT_EQ(box->boxes.size(), 1u);
                      EXPECT_EQ(slotShown(), 1);
                      Choose(w, CDlgTrigPtzSub::IDC_KIND, TrigPtzPreset);
                      Choose(w, CDlgTrigPtzSub::IDC_NUMBER, 0);
                      ::PostMessage(w, WM_COMMAND, IDOK, 0);
                  }}),
              IDOK);
    EXPECT_EQ(box->boxes.size(), 1u);
    EXPECT_EQ(TrigPtzKind(editor.m_TrigParam, 0), TrigPtzNone);
    EXPECT_EQ(TrigPtzKind(editor.m_TrigParam, 1), TrigPtzPreset);
    EXPECT_EQ(editor.m_TrigParam.Preset[1], 7);
}

// "Preset" chosen before the camera, on a camera without presets: moving on to a camera with
// presets is not refused, the kind goes with the choice and the first camera keeps no action.
TEST_F(TriggerEditor, PtzEditorTakesAKindChosenBeforeTheCamera) {
    ChanParam& p = theApp.m_Dev[1].Camera.Param;
    p.Preset[0].PstID = 7;
    p.Preset[0].IsUsed = 1;
    std::snprintf(p.Preset[0].PstName, 32, "gate");
    CDlgTrigPtzSub editor;
    editor.m_TrigParam = TrigParam{};
    auto count = [&](int id) { return editor.SendDlgItemMessage(id, CB_GETCOUNT, 0, 0); };
    auto shown = [&](int id) { return editor.SendDlgItemMessage(id, CB_GETCURSEL, 0, 0); };
    EXPECT_EQ(Run(editor, {[&] {
                      HWND w = editor.m_hWnd;
                      ASSERT_EQ(shown(CDlgTrigPtzSub::IDC_CAMERA), 0); // cam1, no presets
                      Choose(w, CDlgTrigPtzSub::IDC_KIND, TrigPtzPreset);
                      EXPECT_EQ(count(CDlgTrigPtzSub::IDC_NUMBER), 0);
                      Choose(w, CDlgTrigPtzSub::IDC_CAMERA, 1);
                      EXPECT_TRUE(box->boxes.empty());
                      EXPECT_EQ(shown(CDlgTrigPtzSub::IDC_CAMERA), 1);
                      EXPECT_EQ(shown(CDlgTrigPtzSub::IDC_KIND), TrigPtzPreset);
                      EXPECT_EQ(count(CDlgTrigPtzSub::IDC_NUMBER), 1);
                      Choose(w, CDlgTrigPtzSub::IDC_NUMBER, 0);
                      ::PostMessage(w, WM_COMMAND, IDOK, 0);
                  }}),
              IDOK);
    EXPECT_TRUE(box->boxes.empty());
    EXPECT_EQ(TrigPtzKind(editor.m_TrigParam, 0), TrigPtzNone);
    EXPECT_EQ(TrigPtzKind(editor.m_TrigParam, 1), TrigPtzPreset);
    EXPECT_EQ(editor.m_TrigParam.Preset[1], 7);
}

// The PTZ tab's Add opens the action editor; a motion source's own camera is refused, another
// camera's preset with a return after 2 minutes is taken into the source's linkage.
TEST_F(TriggerEditor, PtzEditorAddsAPresetWithItsReturn) {
    for (LONG slot : {0, 1}) {
        ChanParam& p = theApp.m_Dev[slot].Camera.Param;
        for (int i = 0; i < 2; ++i) {
            p.Preset[i].PstID = 3 + i;
            p.Preset[i].IsUsed = 1;
            std::snprintf(p.Preset[i].PstName, 32, "pst%d", 3 + i);
        }
    }
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    HWND tab = nullptr;
    auto editor = [] { return ::GetActiveWindow(); };
    EXPECT_EQ(
        Run(dlg, {[&] { PressPtzAdd(dlg, tab); },
                  [&] {
                      HWND w = editor();
                      ASSERT_NE(w, dlg.m_hWnd);
                      ASSERT_EQ(::SendDlgItemMessage(w, CDlgTrigPtzSub::IDC_CAMERA, CB_GETCOUNT, 0, 0), 2);
                      Choose(w, CDlgTrigPtzSub::IDC_CAMERA, 1); // cam2: the source's own camera
                      Choose(w, CDlgTrigPtzSub::IDC_KIND, TrigPtzPreset);
                      EXPECT_EQ(box->boxes.size(), 1u); // refused at once, the kind back to none
                      EXPECT_EQ(::SendDlgItemMessage(w, CDlgTrigPtzSub::IDC_KIND, CB_GETCURSEL, 0, 0),
                                TrigPtzNone);
                      Choose(w, CDlgTrigPtzSub::IDC_CAMERA, 0);
                      Choose(w, CDlgTrigPtzSub::IDC_KIND, TrigPtzPreset);
                      Choose(w, CDlgTrigPtzSub::IDC_NUMBER, 1); // pst4
                      Choose(w, CDlgTrigPtzSub::IDC_BACK, 1);   // back to pst3
                      ::SetDlgItemText(w, CDlgTrigPtzSub::IDC_WAITTIME, "2");
                      ::SendDlgItemMessage(w, CDlgTrigPtzSub::IDC_UNIT, CB_SETCURSEL, 1, 0); // minutes
                      ::PostMessage(w, WM_COMMAND, IDOK, 0);
                  },
                  [] {}, // the editor ends
                  [&] {
                      EXPECT_EQ(::GetActiveWindow(), dlg.m_hWnd);
                      // The list sits in its skinned scroll frame, which took its id.
                      HWND listWnd = ::GetDlgItem(tab, CDlgTrigPTZ::IDC_LIST);
                      if (auto* frame = dynamic_cast<CSkinScrollWnd*>(CWnd::FromHandlePermanent(listWnd)))
                          listWnd = frame->m_hWrapped;
                      auto* list = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(listWnd));
                      ASSERT_NE(list, nullptr);
                      EXPECT_EQ(list->GetItemCount(), 1);
                      EXPECT_EQ(std::string(list->GetItemText(0, 3)), "pst4");
                      dlg.SendMessage(WM_COMMAND, IDOK);
                  }}),
        IDOK);
    const TrigParam t = AlarmSourceTrig(motion);
    EXPECT_EQ(TrigPtzKind(t, 0), TrigPtzPreset);
    EXPECT_EQ(t.Preset[0], 4);
    EXPECT_EQ(t.BackToPreset[0], 3);
    EXPECT_EQ(t.PresetRemainTime[0], 120);
    EXPECT_EQ(TrigPtzKind(t, 1), TrigPtzNone);
    EXPECT_TRUE(t.HandleType & TrigPtz);
}

// The PTZ tab's list: a double click beside the rows opens no editor, not even the chosen row's;
// one on a row opens that row's editor.
TEST_F(TriggerEditor, PtzTabOpensTheEditorOnlyForTheRowDoubleClicked) {
    ChanParam& p = theApp.m_Dev[0].Camera.Param;
    p.Preset[0].PstID = 3;
    p.Preset[0].IsUsed = 1;
    std::snprintf(p.Preset[0].PstName, 32, "gate");
    TrigParam t = AlarmSourceTrig(motion);
    TrigSetPtz(t, 0, TrigPtzPreset, 3, 0xFF, 0);
    t.HandleType |= TrigPtz;
    ASSERT_EQ(StoreAlarmSource(motion, 1, t), 1);
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    HWND tab = nullptr;
    CListCtrl* list = nullptr;
    std::vector<int> opened; // the camera slot of each editor that opened
    auto doubleClick = [&](int row) {
        NMITEMACTIVATE nm{};
        nm.hdr.hwndFrom = list->m_hWnd;
        nm.hdr.idFrom = CDlgTrigPTZ::IDC_LIST;
        nm.hdr.code = UINT(NM_DBLCLK);
        nm.iItem = row;
        ::SendMessage(tab, WM_NOTIFY, CDlgTrigPTZ::IDC_LIST, reinterpret_cast<LPARAM>(&nm));
    };
    auto closeEditor = [&] {
        const HWND w = ::GetActiveWindow();
        if (w && w != dlg.m_hWnd) {
            auto* editor = dynamic_cast<CDlgTrigPtzSub*>(CWnd::FromHandlePermanent(w));
            opened.push_back(editor ? editor->m_nModifySlot : -1);
            ::PostMessage(w, WM_COMMAND, IDCANCEL, 0);
        }
    };
    EXPECT_EQ(
        Run(dlg, {[&] {
                      for (HWND c = ::GetWindow(dlg.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
                          if (::GetDlgItem(c, CDlgTrigPTZ::IDC_LIST))
                              tab = c;
                      ASSERT_NE(tab, nullptr);
                      dlg.SendMessage(WM_COMMAND, CDlgTrigger::IDC_TAB_PTZ);
                      HWND listWnd = ::GetDlgItem(tab, CDlgTrigPTZ::IDC_LIST);
                      if (auto* frame = dynamic_cast<CSkinScrollWnd*>(CWnd::FromHandlePermanent(listWnd)))
                          listWnd = frame->m_hWrapped;
                      list = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(listWnd));
                      ASSERT_NE(list, nullptr);
                      ASSERT_EQ(list->GetItemCount(), 1);
                      list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                      doubleClick(-1);
                  },
                  closeEditor, [&] { doubleClick(0); }, closeEditor, [] {},
                  [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL); }}),
        IDCANCEL);
    EXPECT_EQ(opened, std::vector<int>{0});
}

// Adding on cameras with nothing defined to call: OK without an action, or with a kind that offers
// nothing, says what is missing instead of closing, and the linkage is left unchanged.
TEST_F(TriggerEditor, PtzEditorWithNothingToCallSaysSo) {
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = motion;
    HWND tab = nullptr;
    EXPECT_EQ(Run(dlg, {[&] { PressPtzAdd(dlg, tab); },
                        [&] {
                            HWND w = ::GetActiveWindow();
                            ASSERT_NE(w, dlg.m_hWnd);
                            for (int kind : {TrigPtzNone, TrigPtzPreset, TrigPtzCruise, TrigPtzTrack}) {
                                box->boxes.clear();
                                Choose(w, CDlgTrigPtzSub::IDC_KIND, kind);
                                EXPECT_EQ(
                                    ::SendDlgItemMessage(w, CDlgTrigPtzSub::IDC_NUMBER, CB_GETCOUNT, 0, 0),
                                    0);
                                ::SendMessage(w, WM_COMMAND, IDOK, 0);
                                ASSERT_EQ(box->boxes.size(), 1u) << kind;
                                EXPECT_EQ(box->boxes[0], std::string(SystemText(1710))) << kind;
                                EXPECT_EQ(::GetActiveWindow(), w) << kind; // still open
                            }
                            ::PostMessage(w, WM_COMMAND, IDCANCEL, 0);
                        },
                        [] {}, // the editor ends
                        [&] { dlg.SendMessage(WM_COMMAND, IDOK); }}),
              IDOK);
    const TrigParam t = AlarmSourceTrig(motion);
    EXPECT_EQ(TrigPtzKind(t, 0), TrigPtzNone);
    EXPECT_FALSE(t.HandleType & TrigPtz);
}

} // namespace

namespace {

// The area button edits the current camera's motion or tamper settings; OK stores what changed in
// the record and the database (the camera is logged out: nothing is pushed), Cancel of the area
// dialog changes nothing.
TEST_F(TriggerEditor, TheAreaButtonEditsAndStoresTheCamerasDetectionArea) {
    theApp.m_Dev[1].Camera.Param.ShelterDetect.EnableHideAlarm = 3;
    ASSERT_EQ(db.SetNVRShelterDetect(1, 0, theApp.m_Dev[1].Camera.Param.ShelterDetect), 1);
    static INT_PTR answer;
    CDlgTrigger::s_pfnEditMotion = [](CWnd*, LONG slot, MoveDetectCfg& m) -> INT_PTR {
        EXPECT_EQ(slot, 1);
        if (answer == IDOK) {
            m.Sensitivity = 5;
            m.Area[0] = DetectRect{32, 64, 128, 192};
        }
        return answer;
    };
    CDlgTrigger::s_pfnEditTamper = [](CWnd*, LONG, ShelterDetectCfg& t) -> INT_PTR {
        if (answer == IDOK) {
            t.EnableHideAlarm = 2;
            t.HideAlarmAreaTopLeftX = 96;
            t.HideAlarmAreaWidth = 64;
            t.HideAlarmAreaHeight = 32;
        }
        return answer;
    };
    struct Case {
        AlarmSource source;
        INT_PTR answer;
        BYTE sensitivity;  // motion sensitivity stored afterwards
        WORD areaRight;    // right edge of motion area 0
        DWORD tamperLevel; // tamper level stored afterwards
        WORD tamperWidth;
    } cases[] = {
        {{AlarmKindMotion, 1}, IDCANCEL, 0, 0, 3, 0},
        {{AlarmKindMotion, 1}, IDOK, 5, 128, 3, 0},
        {{AlarmKindTamper, 1}, IDOK, 5, 128, 2, 64},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        CDlgTrigger dlg;
        dlg.m_bModify = TRUE;
        dlg.m_modify = c.source;
        bool shown = false;
        EXPECT_EQ(Run(dlg, {[&] { shown = dlg.GetDlgItem(CDlgTrigger::IDC_AREA)->IsWindowVisible(); },
                            [&] { dlg.SendMessage(WM_COMMAND, CDlgTrigger::IDC_AREA); },
                            [&] { dlg.SendMessage(WM_COMMAND, IDOK); }}),
                  IDOK);
        EXPECT_TRUE(shown);
        MoveDetectCfg motion;
        ShelterDetectCfg tamper;
        ASSERT_EQ(db.GetNVRMoveDetect(1, 0, motion), 1);
        ASSERT_EQ(db.GetNVRShelterDetect(1, 0, tamper), 1);
        const ChanParam& live = theApp.m_Dev[1].Camera.Param;
        for (const MoveDetectCfg* m : {&live.MoveDetect, const_cast<const MoveDetectCfg*>(&motion)}) {
            EXPECT_EQ(m->Sensitivity, c.sensitivity) << c.source.kind;
            EXPECT_EQ(m->Area[0].Right, c.areaRight) << c.source.kind;
        }
        for (const ShelterDetectCfg* t :
             {&live.ShelterDetect, const_cast<const ShelterDetectCfg*>(&tamper)}) {
            EXPECT_EQ(t->EnableHideAlarm, c.tamperLevel) << c.source.kind;
            EXPECT_EQ(t->HideAlarmAreaWidth, c.tamperWidth) << c.source.kind;
        }
    }
    EXPECT_TRUE(box->boxes.empty());
    // The area button is hidden for a source without an area.
    CDlgTrigger dlg;
    dlg.m_bModify = TRUE;
    dlg.m_modify = AlarmSource{AlarmKindVideoLoss, 1};
    theApp.m_Dev[1].Camera.Param.VLDetect.Enable = 1;
    bool shown = true;
    EXPECT_EQ(Run(dlg, {[&] { shown = dlg.GetDlgItem(CDlgTrigger::IDC_AREA)->IsWindowVisible(); },
                        [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL); }}),
              IDCANCEL);
    EXPECT_FALSE(shown);
    CDlgTrigger::s_pfnEditMotion = nullptr;
    CDlgTrigger::s_pfnEditTamper = nullptr;
}

// Switching a tamper source on again with a new linkage keeps the level its area dialog set.
TEST_F(TriggerEditor, ATamperLinkageEditKeepsItsLevel) {
    const AlarmSource tamper{AlarmKindTamper, 0};
    theApp.m_Dev[0].Camera.Param.ShelterDetect.EnableHideAlarm = 3;
    TrigParam t = AlarmSourceTrig(tamper);
    t.HandleType = TrigPopup;
    ASSERT_EQ(StoreAlarmSource(tamper, 1, t), 1);
    EXPECT_EQ(theApp.m_Dev[0].Camera.Param.ShelterDetect.EnableHideAlarm, 3u);
    ASSERT_EQ(StoreAlarmSource(tamper, 0, t), 1);
    ASSERT_EQ(StoreAlarmSource(tamper, 1, t), 1);
    EXPECT_EQ(theApp.m_Dev[0].Camera.Param.ShelterDetect.EnableHideAlarm, 1u);
}

} // namespace
