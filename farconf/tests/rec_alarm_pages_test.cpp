// The record and alarm pages: the schedule and linkage conversions, and what the pages and the
// linkage editor send and keep when the server accepts or refuses.
#include "cfg_session.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/alarmpage.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pages/linkage.h"
#include "farconf/pages/mailpage.h"
#include "farconf/pages/ptzlink.h"
#include "farconf/pages/recpage.h"
#include "farconf/pages/syspage.h"
#include "farconf/pages/userpage.h"
#include "farconf/stream_tables.h"
#include "platform/win32/win32.h"
#include "tests/support/script_wnd.h"
#include "tests/support/pump.h"
#include "tests/support/scroll_frame.h"
#include "platform/gui/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace farconf;

namespace {

using Station = FakeSession;

CfgSchedSegment Seg(BYTE sh, BYTE sm, BYTE eh, BYTE em, BYTE type) {
    CfgSchedSegment s;
    s.StartHour = sh, s.StartMin = sm, s.StopHour = eh, s.StopMin = em, s.Rectype = type;
    return s;
}

} // namespace

TEST(FarconfSchedules, RecordScheduleAndGridConvertBothWays) {
    CfgSchedSegment week[7][8]{};
    week[0][0] = Seg(8, 30, 9, 59, 1);
    week[3][7] = Seg(22, 0, 23, 59, 2);
    week[6][2] = Seg(1, 0, 2, 0, 0); // type 0: a free slot whatever its times
    week[0][0].Reserved[1] = 0x5A;   // bytes 5..7 are the record's, not the grid's
    SCHEDULE_SEGMENT block[WEEK_SLOTS];
    RecSchedToGrid(week, block);
    const struct {
        int index;
        SCHEDULE_SEGMENT want;
    } cases[] = {
        {0, {8, 30, 9, 59, 1}}, {3 * 8 + 7, {22, 0, 23, 59, 2}}, {6 * 8 + 2, {1, 0, 2, 0, 0}}, {1, {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::memcmp(&block[c.index], &c.want, sizeof c.want), 0) << c.index;
    }
    CfgSchedSegment back[7][8]{};
    back[0][0].Reserved[1] = 0x5A;
    GridToRecSched(block, back);
    EXPECT_EQ(back[0][0].StopMin, 59);
    EXPECT_EQ(back[0][0].Reserved[1], 0x5A);
    EXPECT_EQ(back[3][7].Rectype, 2);
    // The free slot writes five zero bytes.
    EXPECT_EQ(back[6][2].StartHour, 0);
    EXPECT_EQ(back[6][2].StopHour, 0);
}

TEST(FarconfSchedules, WholeDayAndDayCopies) {
    CfgSchedSegment week[7][8]{};
    week[1][0] = Seg(8, 0, 12, 0, 1);
    week[1][1] = Seg(13, 0, 18, 0, 2);
    week[4][3] = Seg(2, 0, 3, 0, 1);
    WholeDay(week, 4, 2);
    const CfgSchedSegment whole = Seg(0, 0, 23, 59, 2);
    EXPECT_EQ(std::memcmp(&week[4][0], &whole, 5), 0);
    EXPECT_EQ(week[4][3].Rectype, 0);
    CfgSchedSegment copy[7][8];
    std::memcpy(copy, week, sizeof copy);
    CopyDay(copy, 1, 2); // Monday onto Monday: nothing changes
    EXPECT_EQ(std::memcmp(copy, week, sizeof copy), 0);
    CopyDay(copy, 1, 4); // onto Wednesday (position 4 = day 3)
    EXPECT_EQ(std::memcmp(copy[3], week[1], sizeof copy[3]), 0);
    EXPECT_EQ(std::memcmp(copy[4], week[4], sizeof copy[4]), 0);
    CopyDay(copy, 1, 0); // whole week
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(std::memcmp(copy[d], week[1], sizeof copy[d]), 0) << d;
    CopyDay(copy, 9, 0); // a day outside the week is refused
}

TEST(FarconfSchedules, GuardScheduleAndGrid) {
    BYTE guard[7][8][4]{};
    GuardWholeDay(guard, 2);
    guard[5][1][0] = 6, guard[5][1][2] = 7, guard[5][1][3] = 30;
    SCHEDULE_SEGMENT block[WEEK_SLOTS];
    GuardToGrid(guard, block);
    EXPECT_EQ(block[2 * 8].RecType, SEG_GUARD);
    EXPECT_EQ(block[2 * 8].EndHour, 23);
    EXPECT_EQ(block[5 * 8 + 1].RecType, SEG_GUARD);
    EXPECT_EQ(block[0].RecType, 0); // four zero bytes: no period
    BYTE back[7][8][4];
    std::memset(back, 0xEE, sizeof back);
    GridToGuard(block, back);
    EXPECT_EQ(std::memcmp(back, guard, sizeof back), 0);
}

TEST(FarconfSchedules, CopyLinkageTakesTheAskedPartsAndRecomputesEnableHandle) {
    CfgAlarmLinkage src, dst;
    src.HandleType = LINK_RECORD | LINK_RELAY | LINK_SOUND;
    src.RecordChannel[0] = 0x6;
    src.PreRecordTime = 9;
    src.RelayOut[1] = 4;
    src.RelayOutTime = 60;
    src.AudioIndex = 2;
    src.AlarmTime[3][0][2] = 11;
    dst.HandleType = LINK_MAIL;
    dst.EnableHandle = 0;
    const struct {
        DWORD mask;
        bool guard;
        DWORD handle;
        DWORD records;
        WORD relayTime;
        BYTE guardByte;
    } cases[] = {
        {LINK_RECORD, false, LINK_MAIL | LINK_RECORD, 0x6, 0, 23},
        {LINK_RELAY | LINK_MAIL, true, LINK_RELAY, 0, 60, 11}, // the mail bit follows the source: off
    };
    for (const auto& c : cases) {
        CfgAlarmLinkage d = dst;
        d.AlarmTime[3][0][2] = 23;
        CopyLinkage(d, src, c.mask, c.guard);
        EXPECT_EQ(d.HandleType, c.handle);
        EXPECT_EQ(d.RecordChannel[0], c.records);
        EXPECT_EQ(d.RelayOutTime, c.relayTime);
        EXPECT_EQ(d.AlarmTime[3][0][2], c.guardByte);
        EXPECT_EQ(d.EnableHandle, 1u);
        EXPECT_EQ(d.AudioIndex, 0xFF); // not asked for
    }
    CfgAlarmLinkage d = dst;
    d.EnableHandle = 1;
    CopyLinkage(d, CfgAlarmLinkage(), LINK_MAIL, false);
    EXPECT_EQ(d.HandleType, 0u);
    EXPECT_EQ(d.EnableHandle, 0u);
}

TEST(FarconfRecordPage, ChangesCompareTheMotionPercentToo) {
    CfgCameraRecord cached;
    CamRecordItem item{};
    item.recSched = cached.Record;
    item.Sensitivity = cached.Motion.Sensitivity;
    item.MovePercent = cached.Motion.MovePercent;
    std::memcpy(item.area, cached.Motion.Area, sizeof item.area);
    item.compress = cached.Compress;
    EXPECT_EQ(RecordChanges(item, cached), 0u);
    item.MovePercent = 40;
    EXPECT_EQ(RecordChanges(item, cached), unsigned(REC_SEND_MOTION));
    item.recSched.PreRecordTime = 7;
    item.compress.Main.Resolution = 3;
    EXPECT_EQ(RecordChanges(item, cached), unsigned(REC_SEND_SCHED | REC_SEND_MOTION | REC_SEND_COMPRESS));
}

TEST(FarconfRecordPage, DeleteKeepsTheRowsTheServerRefused) {
    Station s;
    for (int n : {1, 4, 6}) {
        s.Camera(n, n == 4 ? "Door" : "Yard");
        s.app.m_camCfg[n].Record.IsRecord = 1;
    }
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgRecord page(s.app);
    ASSERT_TRUE(page.CreatePage(&script));
    ItemsFromCache(s.app, page.m_items);
    page.RefreshPage();
    ASSERT_EQ(page.m_list.GetItemCount(), 3);
    // The arrow keys: a row they reach enables Modify and Delete; none past the end.
    page.m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    for (const auto& [key, enabled] : {std::pair{VK_UP, false}, {VK_DOWN, true}}) {
        page.GetDlgItem(1084)->EnableWindow(FALSE);
        page.GetDlgItem(1083)->EnableWindow(FALSE);
        page.m_list.SendMessage(WM_KEYDOWN, key, 0);
        EXPECT_EQ(page.GetDlgItem(1084)->IsWindowEnabled() != 0, enabled) << key;
        EXPECT_EQ(page.GetDlgItem(1083)->IsWindowEnabled() != 0, enabled) << key;
    }
    page.m_list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // 5: a camera error, 9: a failure; both keep the row, the item and the cache, and are named.
    for (DWORD answer : {5u, 9u}) {
        g_shown.clear();
        page.m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        s.peer.Answer(CfgReply(answer, 16));
        page.DeleteSelected();
        EXPECT_EQ(page.m_list.GetItemCount(), 3) << answer;
        EXPECT_EQ(page.m_items[4].recSched.IsRecord, 1u);
        EXPECT_EQ(s.app.m_camCfg[4].Record.IsRecord, 1u);
        ASSERT_EQ(g_shown.size(), 2u); // the question, then the report
        EXPECT_EQ(g_shown[1], std::string("Door ") + FcString(answer == 5 ? 1327 : 5701).GetString());
    }
    // 2: no right: the loop stops at the first camera it tries (the last selected row).
    g_shown.clear();
    for (int row : {0, 2})
        page.m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    s.peer.Answer(CfgReply(2, 16));
    const int before = s.peer.Requests();
    page.DeleteSelected();
    EXPECT_EQ(s.peer.Requests() - before, 1);
    EXPECT_EQ(page.m_list.GetItemCount(), 3);
    // Accepted: the rows go and the station's record was sent with IsRecord 0.
    s.peer.Answer(CfgReply(1, 16));
    for (int row = 0; row < 3; ++row)
        page.m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    page.DeleteSelected();
    EXPECT_EQ(page.m_list.GetItemCount(), 0);
    for (int n : {1, 4, 6})
        EXPECT_EQ(s.app.m_camCfg[n].Record.IsRecord, 0u) << n;
    page.DestroyPage();
}

TEST(FarconfRecordPage, ScheduleDialogEditsACopyAndCopiesOnlyToCameras) {
    Station s;
    s.Camera(0, "A");
    s.Camera(2, "B");
    s.app.m_camCfg[0].Record.IsRecord = 1;
    s.app.m_camCfg[0].Record.PreRecordTime = 3;
    s.app.m_camCfg[2].Record.PreRecordTime = 3;
    CamRecordItem items[FARCONF_CAMERAS];
    ItemsFromCache(s.app, items);
    CfgRecTemplate templates[REC_TEMPLATES];
    {
        CDlgCfgRecSchedule dialog(s.app, items, templates);
        dialog.m_nCurCam = 0;
        dialog.m_work[0].recSched.PreRecordTime = 12;
        // A camera number out of the table is passed over; an existing camera takes the copy.
        dialog.CopyToCameras({2, 64, 200, -1});
        EXPECT_EQ(dialog.m_work[2].recSched.PreRecordTime, 12u);
    }
    // Cancelled: the page's items are as they were.
    EXPECT_EQ(items[0].recSched.PreRecordTime, 3u);
    EXPECT_EQ(items[2].recSched.PreRecordTime, 3u);
}

TEST(FarconfRecordPage, RenameGivesTheCurrentTemplateTheName) {
    Station s;
    const char* names[REC_TEMPLATES] = {"Day", "Day2", "Night", "T3", "T4", "T5", "T6", "T7", "T8", "T9"};
    for (int t = 0; t < REC_TEMPLATES; ++t)
        std::strcpy(s.app.m_recTemplates[t].TemplateName, names[t]);
    CDlgRecTemplate editor(s.app);
    editor.m_nFirstTemplate = 0;
    ASSERT_TRUE(editor.Create(1062, nullptr));
    editor.RenameCurrent("Morning");
    ASSERT_TRUE(editor.StoreTemplate());
    EXPECT_STREQ(editor.m_tplEdit[0].TemplateName, "Morning");
    EXPECT_STREQ(editor.m_tplEdit[1].TemplateName, "Day2");
    editor.DestroyWindow();
}

TEST(FarconfAlarmPage, DeleteRestoresRefusedSourcesAndSendsOnlyTheirOwnRecord) {
    Station s;
    s.Camera(3, "Lobby");
    s.app.m_camCfg[3].Motion.Enable = 1;
    s.app.m_camCfg[3].Motion.Linkage.HandleType = LINK_RECORD;
    s.app.m_alarmInCfg[7].Valid = 1;
    s.app.m_alarmInCfg[7].Enable = 1;
    std::strcpy(s.app.m_alarmInCfg[7].SensorName, "Fence");
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgAlarm page(s.app);
    ASSERT_TRUE(page.CreatePage(&script));
    page.RefreshPage();
    // Root, the input group, the input, the camera group, the camera, its motion, the exceptions.
    ASSERT_EQ(page.m_list.GetItemCount(), 7);
    s.peer.Answer(CfgReply(5, 16));
    page.m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED); // the camera group
    const int before = s.peer.Requests();
    page.DeleteSelected();
    EXPECT_EQ(s.peer.Requests() - before, 1); // the motion record alone
    EXPECT_EQ(page.m_list.GetItemCount(), 7);
    EXPECT_EQ(s.app.m_camCfg[3].Motion.Enable, 1u);
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_NE(g_shown[1].find(FcString(5802).GetString()), std::string::npos);
    s.peer.Answer(CfgReply(1, 16));
    page.m_list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED); // the input
    page.DeleteSelected();
    EXPECT_EQ(s.app.m_alarmInCfg[7].Enable, 0);
    EXPECT_EQ(page.m_list.GetItemCount(), 6);
    // A disabled camera's rows are grey and refuse Delete (and Modify): nothing is sent.
    s.app.m_camCfg[3].Base.StateBit7 = 1;
    page.RefreshPage();
    ASSERT_EQ(page.m_list.GetItemCount(), 6);
    g_shown.clear();
    const int sent = s.peer.Requests();
    for (int row : {3, 4}) {
        page.m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        page.DeleteSelected();
    }
    EXPECT_EQ(s.peer.Requests(), sent);
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(s.app.m_camCfg[3].Motion.Enable, 1u);
    page.DestroyPage();
}

TEST(FarconfLinkage, AddModeStartsAnOffSourceFromTheDefaults) {
    Station s;
    s.Camera(5, "Gate");
    // What a station keeps for a detection that is off: zeros.
    std::memset(static_cast<void*>(&s.app.m_camCfg[5].Motion.Linkage), 0, sizeof(CfgAlarmLinkage));
    CDlgTrigger editor(s.app);
    editor.m_nMode = 0;
    editor.m_bySelCamera[5 * 3 + 1] = 1;
    ASSERT_TRUE(editor.BuildEntries());
    const LinkageEntry* e = editor.Entry(SRC_MOTION, 5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->dwEnable, 1u);
    EXPECT_EQ(e->linkage.PreRecordTime, 3);
    EXPECT_EQ(e->linkage.PostRecordTime, 5);
    const BYTE pop[4] = {0xFF, 0xFF, 0xFF, 5};
    EXPECT_EQ(std::memcmp(e->linkage.PopChan, pop, 4), 0);
    EXPECT_EQ(e->linkage.HandleType, DWORD(LINK_RECORD | LINK_POPUP_VIDEO | LINK_POPUP_MAP));
    EXPECT_TRUE(MaskBit(e->linkage.RecordChannel, 5));
    EXPECT_EQ(e->linkage.EnableHandle, 1u);
    // Sent: the camera's motion record; a refusal with 5 names the camera and keeps the cache.
    s.peer.Answer(CfgReply(5, 16));
    EXPECT_FALSE(editor.SaveToServer());
    EXPECT_EQ(s.app.m_camCfg[5].Motion.Enable, 0u);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], std::string("Gate ") + FcString(1367).GetString());
    s.peer.Answer(CfgReply(1, 16));
    EXPECT_TRUE(editor.SaveToServer());
    EXPECT_EQ(s.app.m_camCfg[5].Motion.Enable, 1u);
    const int before = s.peer.Requests();
    EXPECT_TRUE(editor.SaveToServer()); // nothing differs any more: nothing sent
    EXPECT_EQ(s.peer.Requests(), before);
}

TEST(FarconfLinkage, ModifyRefusesASourceItHasNoEntryForAndCopiesRecomputeEnableHandle) {
    Station s;
    s.Camera(1, "A");
    s.Camera(2, "B");
    s.Camera(3, "C");
    s.app.m_camCfg[3].Base.StateBit7 = 1; // disabled: not listed
    for (int c : {1, 2, 3})
        s.app.m_camCfg[c].VideoLoss.Enable = 1;
    s.app.m_camCfg[2].VideoLoss.Linkage.HandleType = 0;
    s.app.m_camCfg[2].VideoLoss.Linkage.EnableHandle = 0;
    CDlgTrigger refused(s.app);
    refused.m_nMode = 1;
    refused.m_nSourceKind = SRC_VIDEOLOSS;
    refused.m_nSourceIndex = 3;
    EXPECT_FALSE(refused.BuildEntries());

    CDlgTrigger editor(s.app);
    editor.m_nMode = 1;
    editor.m_nSourceKind = SRC_VIDEOLOSS;
    editor.m_nSourceIndex = 1;
    ASSERT_TRUE(editor.BuildEntries());
    editor.m_nCurType = 1;
    editor.m_nCurSubKind = SRC_VIDEOLOSS;
    editor.m_nCurIndex = 1;
    editor.Entry(SRC_VIDEOLOSS, 1)->linkage.HandleType = LINK_SOUND;
    editor.Entry(SRC_VIDEOLOSS, 1)->linkage.AudioIndex = 4;
    editor.CopyToEntries({2}, LINK_SOUND, false);
    const LinkageEntry* target = editor.Entry(SRC_VIDEOLOSS, 2);
    EXPECT_EQ(target->linkage.AudioIndex, 4);
    EXPECT_EQ(target->linkage.EnableHandle, 1u);
}

namespace {

// A control among the window's descendants (the editor's controls live on its tab pages).
HWND Descendant(HWND window, UINT id) {
    struct Search {
        UINT id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (static_cast<UINT>(GetDlgCtrlID(child)) != s->id)
                return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void ClickRow(CWnd& dialog, UINT listId, int row) {
    HWND list = Descendant(dialog.m_hWnd, listId);
    ASSERT_NE(list, nullptr);
    LVITEM item{};
    item.stateMask = LVIS_SELECTED;
    SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    SendMessage(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    NMHDR click{list, listId, static_cast<UINT>(NM_CLICK)};
    SendMessage(GetParent(list), WM_NOTIFY, listId, reinterpret_cast<LPARAM>(&click));
}

// The list's tick pictures, drawn over a colour, are bitmap `id`'s two 16 x 16 pictures with white
// transparent; the rows show picture 0 when ticked, 1 when not, before their plain name.
void ExpectTicksOfBitmap(CWnd& dialog, UINT listId, UINT id, const std::vector<bool>& ticked) {
    auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(Descendant(dialog.m_hWnd, listId)));
    ASSERT_EQ(list->GetItemCount(), static_cast<int>(ticked.size()));
    for (int row = 0; row < list->GetItemCount(); ++row) {
        LVITEM item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        ASSERT_TRUE(list->GetItem(&item));
        EXPECT_EQ(item.iImage, ticked[row] ? 0 : 1) << row;
        EXPECT_NE(list->GetItemText(row, 0).Left(1), CString("[")) << row;
    }
    CImageList* images = list->GetImageList(LVSIL_SMALL);
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->GetImageCount(), 2);
    CDC source, drawn;
    source.CreateCompatibleDC(nullptr);
    drawn.CreateCompatibleDC(nullptr);
    CBitmap ticks, canvas;
    ASSERT_TRUE(ticks.LoadBitmap(id));
    CClientDC screen(nullptr);
    canvas.CreateCompatibleBitmap(&screen, 16, 16);
    CBitmap* oldSource = source.SelectObject(&ticks);
    CBitmap* oldDrawn = drawn.SelectObject(&canvas);
    const COLORREF back = RGB(0x12, 0x34, 0x56);
    for (int image : {0, 1}) {
        CBrush brush(back);
        drawn.FillRect(CRect(0, 0, 16, 16), &brush);
        images->Draw(&drawn, image, CPoint(0, 0), ILD_NORMAL);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const COLORREF want = source.GetPixel(image * 16 + x, y);
                ASSERT_EQ(drawn.GetPixel(x, y), want == RGB(0xFF, 0xFF, 0xFF) ? back : want)
                    << image << " " << x << "," << y;
            }
    }
    source.SelectObject(oldSource);
    drawn.SelectObject(oldDrawn);
}

void SetText(CWnd& dialog, UINT id, const char* text) {
    SetWindowText(Descendant(dialog.m_hWnd, id), text);
}

} // namespace

// A pre-record time above 30 is refused with the message of the step: choosing another template
// says 1211 and keeps the current one, OK says 1213.
TEST(FarconfRecordPage, APreRecordTimeAbove30IsRefusedByItsStepsMessage) {
    Station s;
    const char* names[REC_TEMPLATES] = {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9"};
    for (int t = 0; t < REC_TEMPLATES; ++t)
        std::strcpy(s.app.m_recTemplates[t].TemplateName, names[t]);
    CDlgRecTemplate editor(s.app);
    editor.m_nFirstTemplate = 0;
    ASSERT_TRUE(editor.Create(1062, nullptr));
    SetText(editor, 1430, "31");
    g_shown.clear();
    HWND list = Descendant(editor.m_hWnd, 1092);
    ASSERT_NE(list, nullptr);
    ::SendMessage(list, CB_SETCURSEL, 1, 0);
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(1092, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(g_shown, std::vector<std::string>{FcString(1211).GetString()});
    EXPECT_EQ(editor.m_nCurTemplate, 0);
    g_shown.clear();
    editor.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(g_shown, std::vector<std::string>{FcString(1213).GetString()});
    editor.DestroyWindow();
}

TEST(FarconfLinkage, CopyDialogOffersTheSourcesOfTheKindAndOnlyTheirParts) {
    Station s;
    for (int n : {0, 130, 159})
        s.app.m_alarmInCfg[n].Valid = 1;
    CDlgTrigCopy inputs(s.app);
    inputs.m_nSourceKind = SRC_ALARMIN;
    ASSERT_TRUE(inputs.Create(1344, nullptr));
    ClickRow(inputs, 1330, 1);
    ClickRow(inputs, 1330, 2);
    ExpectTicksOfBitmap(inputs, 1330, 1143, {false, true, true});
    inputs.CheckDlgButton(1461, BST_CHECKED);
    inputs.CheckDlgButton(1462, BST_CHECKED);
    inputs.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(inputs.m_byTarget[0], 0);
    EXPECT_EQ(inputs.m_byTarget[130], 1);
    EXPECT_EQ(inputs.m_byTarget[159], 1);
    EXPECT_TRUE(inputs.m_bCopyGuard);
    EXPECT_EQ(inputs.m_dwCopyMask, DWORD(LINK_RECORD));
    inputs.DestroyWindow();
    // An exception's record, output and guard parts cannot be copied.
    CDlgTrigCopy exceptions(s.app);
    exceptions.m_nSourceKind = SRC_EXCEPTION;
    ASSERT_TRUE(exceptions.Create(1344, nullptr));
    for (UINT id : {1461u, 1462u, 1465u, 1467u})
        exceptions.CheckDlgButton(id, BST_CHECKED);
    exceptions.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(exceptions.m_bCopyGuard);
    EXPECT_EQ(exceptions.m_dwCopyMask, DWORD(LINK_SOUND));
    exceptions.DestroyWindow();
}

TEST(FarconfLinkage, PtzActionsStoreCleanAndRefuse) {
    CfgAlarmLinkage l;
    const struct {
        int camera, action, number, back;
        long dwell;
        UINT refused;
    } cases[] = {
        {5, PTZ_PRESET, 3, 0xFF, 0, 1332},                                   // the motion source's own camera
        {6, PTZ_CRUISE, -1, 0xFF, 0, 1333},                                  // no number chosen
        {6, PTZ_CRUISE, 2, 7, 64801, 1334},                                  // more than 18 hours
        {6, PTZ_CRUISE, 2, 7, 0, 1335},                                      // a return without a dwell
        {6, PTZ_CRUISE, 2, 7, 64800, 0},    {7, PTZ_TRACK, 15, 0xFF, 99, 0}, // no return: no dwell kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(StorePtz(l, c.camera, c.action, c.number, c.back, c.dwell, 5), c.refused) << c.camera;
    EXPECT_EQ(PtzAction(l, 5), PTZ_NONE);
    EXPECT_EQ(PtzAction(l, 6), PTZ_CRUISE);
    EXPECT_EQ(l.PresetRemainTime[6], 64800);
    EXPECT_EQ(l.BackToPreset[6], 7);
    EXPECT_EQ(PtzAction(l, 7), PTZ_TRACK);
    EXPECT_EQ(l.PresetRemainTime[7], 0);
    // A camera with two bits lists its preset; storing clears the other bit.
    SetMaskBit(l.EnablePreset, 7, true);
    EXPECT_EQ(PtzAction(l, 7), PTZ_PRESET);
    StorePtz(l, 7, PTZ_PRESET, 1, 0xFF, 0, -1);
    EXPECT_FALSE(MaskBit(l.EnableTrack, 7));
    // Numbers out of range are cleaned away.
    SetMaskBit(l.EnableCruise, 9, true);
    l.Preset[9] = 16;
    EXPECT_FALSE(CleanPtz(l, 9));
    EXPECT_FALSE(MaskBit(l.EnableCruise, 9));
    EXPECT_EQ(l.Preset[9], 0xFF);
    const struct {
        long seconds, value;
        int unit;
    } dwells[] = {{7200, 2, 2}, {5400, 90, 1}, {0, 0, 2}, {61, 61, 0}};
    for (const auto& d : dwells) {
        long value = -1;
        int unit = -1;
        DwellUnits(d.seconds, value, unit);
        EXPECT_EQ(value, d.value) << d.seconds;
        EXPECT_EQ(unit, d.unit) << d.seconds;
    }
}

namespace {

// The camera the PTZ action dialog shows while it tells a refusal.
HWND g_ptzDialog = nullptr;
std::vector<std::string> g_cameraWhileTold;

int RecordShownCamera(LPCSTR text, UINT) {
    g_shown.push_back(text);
    char camera[64] = "";
    GetDlgItemText(g_ptzDialog, 1452, camera, sizeof camera);
    g_cameraWhileTold.push_back(camera);
    return IDOK;
}

} // namespace

// A refused move to another camera keeps the dialog on the camera whose input it refuses, also
// while it says why; the input then typed is that camera's.
TEST(FarconfLinkage, PtzDialogStaysOnTheCameraWhoseInputItRefuses) {
    Station s;
    for (int c : {0, 1, 2})
        s.Camera(c, c == 0 ? "A" : c == 1 ? "B" : "C");
    SetFcMessageHook(&RecordShownCamera);
    g_cameraWhileTold.clear();
    CDlgTrigPtzSub dialog(s.app);
    dialog.m_nMode = 0;
    ASSERT_TRUE(dialog.Create(1070, nullptr));
    g_ptzDialog = dialog.m_hWnd;
    auto choose = [&](UINT id, int item) {
        dialog.SendDlgItemMessage(id, CB_SETCURSEL, item, 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
    };
    auto shown = [&] {
        CString camera;
        dialog.GetDlgItemText(1452, camera);
        return std::string(camera.GetString());
    };
    choose(1220, PTZ_PRESET); // camera A: a preset, but none chosen
    choose(1452, 2);          // on to C: refused
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], FcString(1333).GetString());
    EXPECT_EQ(g_cameraWhileTold, std::vector<std::string>{"A"});
    EXPECT_EQ(shown(), "A");
    choose(1449, 4);
    choose(1452, 2); // now A is stored and C shown
    EXPECT_EQ(shown(), "C");
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(PtzAction(dialog.m_link, 0), PTZ_PRESET);
    EXPECT_EQ(dialog.m_link.Preset[0], 4);
    EXPECT_EQ(PtzAction(dialog.m_link, 2), PTZ_NONE);
    EXPECT_EQ(g_shown.size(), 1u);
    dialog.DestroyWindow();
}

TEST(FarconfLinkage, EveryTabStoresItsOwnFieldsIntoTheShownEntry) {
    Station s;
    for (int c : {0, 1, 2}) {
        s.Camera(c, c == 0 ? "A" : c == 1 ? "B" : "C");
        s.app.m_camCfg[c].Motion.Enable = 1;
    }
    CfgAlarmLinkage& cached = s.app.m_camCfg[0].Motion.Linkage;
    StorePtz(cached, 2, PTZ_PRESET, 4, 0xFF, 0, 0);
    cached.HandleType = LINK_PTZ | LINK_SOUND;
    // A sound the server names (one it does not name would switch the sound action off).
    std::strcpy(s.app.m_devCfg.SoundNames[0], "bell");
    cached.AudioIndex = 0;
    CDlgTrigger editor(s.app);
    editor.m_nMode = 1;
    editor.m_nSourceKind = SRC_MOTION;
    editor.m_nSourceIndex = 0;
    ASSERT_TRUE(editor.Create(1011, nullptr));
    // The record tab: recording on, camera B ticked, times changed.
    SendMessage(Descendant(editor.m_hWnd, 1601), BM_SETCHECK, BST_CHECKED, 0);
    ClickRow(editor, 1602, 1);
    SetText(editor, 1603, "9");
    SetText(editor, 1604, "20");
    ASSERT_TRUE(editor.StoreCurrentEntry());
    const CfgAlarmLinkage& l = editor.Entry(SRC_MOTION, 0)->linkage;
    EXPECT_EQ(l.HandleType, DWORD(LINK_RECORD | LINK_PTZ | LINK_SOUND));
    EXPECT_TRUE(MaskBit(l.RecordChannel, 1));
    EXPECT_EQ(l.PreRecordTime, 9);
    EXPECT_EQ(l.PostRecordTime, 20);
    EXPECT_EQ(PtzAction(l, 2), PTZ_PRESET);
    EXPECT_EQ(l.Preset[2], 4);
    EXPECT_EQ(l.EnableHandle, 1u);
    // Pre-record above 30 seconds is refused and keeps the entry.
    SetText(editor, 1603, "31");
    EXPECT_FALSE(editor.StoreCurrentEntry());
    EXPECT_EQ(editor.Entry(SRC_MOTION, 0)->linkage.PreRecordTime, 9);
    editor.DestroyWindow();
}

TEST(FarconfAlarmPage, AddSourceTreeOffersSourcesThatAreOffAndCollectsTheChecked) {
    Station s;
    s.Camera(0, "A");
    s.Camera(1, "B");
    s.Camera(2, "C");
    s.app.m_camCfg[1].Motion.Enable = 1;  // already a source: not offered
    s.app.m_camCfg[2].Base.StateBit7 = 1; // disabled: never offered
    CDlgAddTrig dialog(s.app);
    ASSERT_TRUE(dialog.Create(1166, nullptr));
    // Every item shows the picture of its kind: the groups, camera A and its three detections.
    const auto image = [&dialog](HTREEITEM item) {
        int normal = -1, selected = -1;
        dialog.m_tree.GetItemImage(item, normal, selected);
        EXPECT_EQ(normal, selected);
        return normal;
    };
    HTREEITEM all = dialog.m_tree.GetRootItem();
    EXPECT_EQ(image(all), 0);
    std::vector<int> pictures;
    for (HTREEITEM group = dialog.m_tree.GetChildItem(all); group;
         group = dialog.m_tree.GetNextSiblingItem(group))
        pictures.push_back(image(group));
    EXPECT_EQ(pictures, (std::vector<int>{1, 2, 3}));
    HTREEITEM cameraA =
        dialog.m_tree.GetChildItem(dialog.m_tree.GetNextSiblingItem(dialog.m_tree.GetChildItem(all)));
    EXPECT_EQ(image(cameraA), 4);
    pictures.clear();
    for (HTREEITEM kind = dialog.m_tree.GetChildItem(cameraA); kind;
         kind = dialog.m_tree.GetNextSiblingItem(kind))
        pictures.push_back(image(kind));
    EXPECT_EQ(pictures, (std::vector<int>{6, 7, 8}));
    // Nothing checked: the dialog asks and stays.
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], FcString(1237).GetString());
    // Motion detection only: the group holds camera A; checking the group checks it.
    dialog.SendDlgItemMessage(1644, CB_SETCURSEL, 4, 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1644, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(dialog.GetDlgItem(1644)->m_hWnd));
    HTREEITEM group = dialog.m_tree.GetRootItem();
    ASSERT_NE(group, nullptr);
    HTREEITEM camera = dialog.m_tree.GetChildItem(group);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(dialog.m_tree.GetItemText(camera), CString("A"));
    EXPECT_EQ(dialog.m_tree.GetNextSiblingItem(camera), nullptr);
    dialog.m_tree.SetItemStateEx(group, INDEXTOSTATEIMAGEMASK(3), TVIS_STATEIMAGEMASK, TRUE);
    EXPECT_TRUE(dialog.CollectChecked());
    for (int i = 0; i < FARCONF_CAMERAS * 3; ++i)
        EXPECT_EQ(dialog.m_bySelCamera[i], i == 0 * 3 + 1 ? 1 : 0) << i;
    dialog.DestroyWindow();
}

namespace {

// Runs `open` (which enters a modal dialog) while `inside` acts on the dialog it opened.
void WhileOpen(const std::function<void()>& open, std::function<void(HWND)> inside) {
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    HWND dialog = nullptr;
    script.script = {[&dialog, inside] {
                         dialog = GetActiveWindow();
                         inside(dialog);
                     },
                     // Still running a tick later: it refused to close; fail instead of hanging.
                     [&dialog] {
                         ADD_FAILURE() << "the dialog stayed open";
                         SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
                     }};
    script.Start();
    open();
    EXPECT_NE(dialog, nullptr);
    EXPECT_EQ(script.script.size(), 1u);
}

void Click(HWND dialog, UINT id) {
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

bool SameArea(const CfgRect& a, const CfgRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

} // namespace

// The schedule dialog's area and stream buttons edit the camera's item: Cancel keeps it, OK takes
// the edits (an untouched percentage of 0 stays 0), and the next apply sends them.
TEST(FarconfRecordPage, MotionAreasAndRecordParametersGoIntoTheItemAndApplySendsThem) {
    Station s;
    s.Camera(1, "A");
    CfgCameraRecord& cached = s.app.m_camCfg[1];
    cached.Base.StateBit15 = 1;
    cached.Record.IsRecord = 1;
    cached.Record.UseTemplete = 0;
    cached.Compress.Main.Resolution = 1;
    cached.Compress.Main.VideoBitrate = streamq::EncodeNetworkBitrate(512);
    cached.Motion.Sensitivity = 2;
    cached.Motion.MovePercent = 0;
    cached.Motion.Area[3] = CfgRect{64, 64, 128, 128};
    CamRecordItem items[FARCONF_CAMERAS];
    ItemsFromCache(s.app, items);
    CfgRecTemplate templates[REC_TEMPLATES];
    CDlgCfgRecSchedule dialog(s.app, items, templates);
    dialog.m_nCurCam = 1;
    ASSERT_TRUE(dialog.Create(1012, nullptr));
    const auto motion = [&] { Click(dialog.m_hWnd, 1387); };
    const auto stream = [&] { Click(dialog.m_hWnd, 1388); };
    for (UINT end : {IDCANCEL, IDOK}) {
        WhileOpen(motion, [end](HWND editor) {
            Click(editor, 1354); // whole area
            SendMessage(editor, WM_COMMAND, end, 0);
        });
        WhileOpen(stream, [end](HWND editor) {
            SendDlgItemMessage(editor, 1252, CB_SETCURSEL, 3, 0);
            SendMessage(editor, WM_COMMAND, MAKEWPARAM(1252, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(GetDlgItem(editor, 1252)));
            SendMessage(editor, WM_COMMAND, end, 0);
        });
        const CamRecordItem& item = dialog.m_work[1];
        if (end == IDCANCEL) {
            EXPECT_EQ(std::memcmp(&item, &items[1], sizeof item), 0);
            continue;
        }
        EXPECT_TRUE(SameArea(item.area[0], CfgRect{0, 0, 704, 576}));
        EXPECT_TRUE(SameArea(item.area[3], CfgRect{}));
        EXPECT_EQ(item.Sensitivity, 2);
        EXPECT_EQ(item.MovePercent, 0);
        EXPECT_EQ(item.compress.Main.Resolution, 3u);
    }
    // Nothing went to the station yet; the apply sends the motion and the stream record.
    EXPECT_TRUE(SameArea(cached.Motion.Area[3], CfgRect{64, 64, 128, 128}));
    s.peer.Answer(CfgReply(1, 16));
    const int before = s.peer.Requests();
    ASSERT_TRUE(dialog.ApplySchedules());
    EXPECT_EQ(s.peer.Requests() - before, 2);
    EXPECT_TRUE(SameArea(cached.Motion.Area[0], CfgRect{0, 0, 704, 576}));
    EXPECT_EQ(cached.Compress.Main.Resolution, 3u);
    dialog.DestroyWindow();
}

// The linkage editor's area button: shown for motion and tamper only; it edits the shown camera's
// motion areas and sensitivity, or its tamper area and level, and OK sends what changed.
TEST(FarconfLinkage, AreaButtonEditsTheDetectionAreasThatOkSends) {
    Station s;
    s.Camera(1, "A");
    CfgCameraRecord& cached = s.app.m_camCfg[1];
    cached.VideoLoss.Enable = 1;
    cached.Motion.Enable = 1;
    cached.Motion.Sensitivity = 5;
    cached.Tamper.EnableHideAlarm = 2;
    cached.Tamper.HideAlarmAreaTopLeftX = 32;
    cached.Tamper.HideAlarmAreaTopLeftY = 64;
    cached.Tamper.HideAlarmAreaWidth = 96;
    cached.Tamper.HideAlarmAreaHeight = 32;
    CDlgTrigger editor(s.app);
    editor.m_nMode = 1;
    editor.m_nSourceKind = SRC_MOTION;
    editor.m_nSourceIndex = 1;
    ASSERT_TRUE(editor.Create(1011, nullptr));
    const auto areaButtonShown = [&] { return (editor.GetDlgItem(1101)->GetStyle() & WS_VISIBLE) != 0; };
    EXPECT_TRUE(areaButtonShown());
    const TamperAreaItem& tamper = editor.m_tamperAreas[1];
    EXPECT_EQ(tamper.right, 128);
    EXPECT_EQ(tamper.bottom, 96);
    const auto open = [&] { Click(editor.m_hWnd, 1101); };
    WhileOpen(open, [](HWND area) {
        Click(area, 1354);
        SendMessage(area, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(SameArea(editor.m_motionAreas[1].areas[0], CfgRect{}));
    WhileOpen(open, [](HWND area) {
        Click(area, 1354);
        SendMessage(area, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(SameArea(editor.m_motionAreas[1].areas[0], CfgRect{0, 0, 704, 576}));
    EXPECT_EQ(editor.m_motionAreas[1].bySensitivity, 5);
    // The tamper detection of the same camera.
    DlgCombo detections{&editor, 1098};
    ASSERT_TRUE(detections.SelectData(SRC_TAMPER));
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(1098, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(editor.GetDlgItem(1098)->m_hWnd));
    ASSERT_EQ(editor.CurrentKind(), SRC_TAMPER);
    EXPECT_TRUE(areaButtonShown());
    WhileOpen(open, [](HWND area) {
        Click(area, 1354);
        SendMessage(area, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(tamper.left, 0);
    EXPECT_EQ(tamper.right, 704);
    EXPECT_EQ(editor.Entry(SRC_TAMPER, 1)->dwEnable, 2u);
    ASSERT_TRUE(detections.SelectData(SRC_VIDEOLOSS));
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(1098, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(editor.GetDlgItem(1098)->m_hWnd));
    EXPECT_FALSE(areaButtonShown());
    // Motion and tamper are sent; the unchanged video loss is not.
    s.peer.Answer(CfgReply(1, 16));
    const int before = s.peer.Requests();
    ASSERT_TRUE(editor.SaveToServer());
    EXPECT_EQ(s.peer.Requests() - before, 2);
    EXPECT_TRUE(SameArea(cached.Motion.Area[0], CfgRect{0, 0, 704, 576}));
    EXPECT_EQ(cached.Tamper.HideAlarmAreaWidth, 704);
    EXPECT_EQ(cached.Tamper.HideAlarmAreaHeight, 576);
    EXPECT_EQ(cached.Tamper.EnableHideAlarm, 2u);
    EXPECT_TRUE(editor.SaveToServer()); // all equal now: nothing more is sent
    EXPECT_EQ(s.peer.Requests() - before, 2);
    editor.DestroyWindow();
}

// The pop-up video of the other-actions tab: the selection offers the usable cameras only, a click
// ticks one, OK hands back every tick and Cancel none; the record keeps the first four in camera
// order, and a pop-up without a usable camera loads and saves as off.
TEST(FarconfLinkage, PopupCamerasAreChosenInTheirDialogAndTheRecordKeepsTheFirstFour) {
    Station s;
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (int c = 0; c < 8; ++c)
        s.Camera(c, names[c]);
    s.app.m_camCfg[6].Base.StateBit7 = 1; // disabled on the server
    s.app.m_camCfg[0].Motion.Enable = 1;
    CfgAlarmLinkage& cached = s.app.m_camCfg[0].Motion.Linkage;
    cached.HandleType = LINK_POPUP_VIDEO;
    const BYTE stored[4] = {5, 6, 0xFF, 2}; // camera 6 is disabled: dropped
    std::memcpy(cached.PopChan, stored, 4);
    // The editor on camera 0's motion detection, as Modify opens it.
    const auto open = [](CDlgTrigger& editor) {
        editor.m_nMode = 1;
        editor.m_nSourceKind = SRC_MOTION;
        editor.m_nSourceIndex = 0;
        return editor.Create(1011, nullptr) != FALSE;
    };
    CDlgTrigger editor(s.app);
    ASSERT_TRUE(open(editor));
    HWND page = GetParent(Descendant(editor.m_hWnd, 1627));
    ASSERT_NE(page, nullptr);
    auto* other = dynamic_cast<CDlgTrigOther*>(CWnd::FromHandle(page));
    ASSERT_NE(other, nullptr);
    const auto shownNames = [&] {
        char text[128] = "";
        GetWindowText(Descendant(editor.m_hWnd, 1647), text, sizeof text);
        return std::string(text);
    };
    // The names in stored order.
    EXPECT_EQ(shownNames(), "F;C;");
    EXPECT_TRUE(IsWindowEnabled(Descendant(editor.m_hWnd, 1545)));

    // The dialog lists the seven usable cameras with C and F ticked; Cancel changes nothing.
    const auto choose = [&] { other->OnChoosePopupCameras(); };
    WhileOpen(choose, [](HWND dialog) {
        HWND list = Descendant(dialog, 1330);
        EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 7);
        ClickRow(*CWnd::FromHandle(dialog), 1330, 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1732, BN_CLICKED), 0);
    });
    EXPECT_EQ(shownNames(), "F;C;");
    // Six ticked (A, B, D, H added; F taken off then on again): the first four show and are kept.
    WhileOpen(choose, [](HWND dialog) {
        CWnd& d = *CWnd::FromHandle(dialog);
        for (int row : {0, 1, 3, 6, 5, 5}) // rows: A B C D E F H
            ClickRow(d, 1330, row);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1033, BN_CLICKED), 0);
    });
    const BYTE ticked[8] = {1, 1, 1, 1, 0, 1, 0, 1};
    EXPECT_EQ(std::memcmp(other->m_byPopupSel, ticked, 8), 0);
    EXPECT_EQ(shownNames(), "A;B;C;D;");
    ASSERT_TRUE(editor.StoreCurrentEntry());
    const BYTE firstFour[4] = {0, 1, 2, 3};
    const CfgAlarmLinkage& l = editor.Entry(SRC_MOTION, 0)->linkage;
    EXPECT_EQ(std::memcmp(l.PopChan, firstFour, 4), 0);
    EXPECT_TRUE(l.HandleType & LINK_POPUP_VIDEO);

    // Nothing ticked: the pop-up saves as off with empty slots.
    WhileOpen(choose, [](HWND dialog) {
        CWnd& d = *CWnd::FromHandle(dialog);
        for (int row : {0, 1, 2, 3, 5, 6})
            ClickRow(d, 1330, row);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1033, BN_CLICKED), 0);
    });
    EXPECT_EQ(shownNames(), "");
    ASSERT_TRUE(editor.StoreCurrentEntry());
    const CfgAlarmLinkage& off = editor.Entry(SRC_MOTION, 0)->linkage;
    EXPECT_FALSE(off.HandleType & LINK_POPUP_VIDEO);
    EXPECT_EQ(std::memcmp(off.PopChan, "\xFF\xFF\xFF\xFF", 4), 0);
    editor.DestroyWindow();

    // A stored pop-up whose slots name no usable camera loads with its box cleared.
    const BYTE unusable[4] = {0xFF, 6, 64, 0xFF};
    std::memcpy(cached.PopChan, unusable, 4);
    CDlgTrigger again(s.app);
    ASSERT_TRUE(open(again));
    EXPECT_EQ(SendMessage(Descendant(again.m_hWnd, 1627), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(Descendant(again.m_hWnd, 1545)));
    ASSERT_TRUE(again.StoreCurrentEntry());
    EXPECT_FALSE(again.Entry(SRC_MOTION, 0)->linkage.HandleType & LINK_POPUP_VIDEO);
    again.DestroyWindow();
}

namespace {

// The editor on camera 0's motion detection (or the first exception) and one of its pages.
template <class Page> Page* OpenPage(CDlgTrigger& editor, int kind, UINT controlOnPage) {
    editor.m_nMode = 1;
    editor.m_nSourceKind = kind;
    editor.m_nSourceIndex = 0;
    if (!editor.Create(1011, nullptr))
        return nullptr;
    return dynamic_cast<Page*>(CWnd::FromHandle(GetParent(Descendant(editor.m_hWnd, controlOnPage))));
}

bool Enabled(CWnd& page, UINT id) {
    return IsWindowEnabled(Descendant(page.m_hWnd, id)) != FALSE;
}

void Tick(CWnd& page, UINT id, bool on) {
    SendMessage(Descendant(page.m_hWnd, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

void Choose(CWnd& page, UINT id, int entry) {
    SendMessage(Descendant(page.m_hWnd, id), CB_SETCURSEL, entry, 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
}

int Chosen(CWnd& page, UINT id) {
    return static_cast<int>(SendMessage(Descendant(page.m_hWnd, id), CB_GETCURSEL, 0, 0));
}

std::string Text(CWnd& page, UINT id) {
    char text[128] = "";
    GetWindowText(Descendant(page.m_hWnd, id), text, sizeof text);
    return text;
}

} // namespace

TEST(FarconfLinkage, RecordPageFollowsItsBoxAndChecksPreRecordOnlyWhenOn) {
    Station s;
    for (int c : {0, 1, 2})
        s.Camera(c, c == 0 ? "A" : c == 1 ? "B" : "C");
    s.app.m_camCfg[2].Base.StateBit7 = 1; // disabled: no row, its bit dropped
    s.app.m_camCfg[0].Motion.Enable = 1;
    CfgAlarmLinkage& cached = s.app.m_camCfg[0].Motion.Linkage;
    cached.RecordChannel[0] = 0x5;
    CDlgTrigger editor(s.app);
    auto* page = OpenPage<CDlgTrigRec>(editor, SRC_MOTION, 1602);
    ASSERT_NE(page, nullptr);
    const UINT controls[] = {1602, 1603, 1604, 1299, 1300, 1440, 1441};
    for (UINT id : controls)
        EXPECT_FALSE(Enabled(*page, id)) << id;
    Tick(*page, 1601, true);
    for (UINT id : controls)
        EXPECT_TRUE(Enabled(*page, id)) << id;
    LinkageEntry entry = *editor.Entry(SRC_MOTION, 0);
    // On with no camera: recording off, the times stored; the disabled camera's bit is gone.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1441, BN_CLICKED), 0);
    SetText(*page, 1603, "0");
    ASSERT_TRUE(page->SaveToEntry(entry));
    EXPECT_EQ(entry.linkage.HandleType & LINK_RECORD, 0u);
    EXPECT_EQ(entry.linkage.RecordChannel[0], 0u);
    EXPECT_EQ(entry.linkage.PreRecordTime, 0);
    // All: the listed cameras, recording on.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1440, BN_CLICKED), 0);
    ASSERT_TRUE(page->SaveToEntry(entry));
    EXPECT_EQ(entry.linkage.RecordChannel[0], 0x3u);
    EXPECT_TRUE(entry.linkage.HandleType & LINK_RECORD);
    // 31 s is refused while on (message 1213), stored while off.
    SetText(*page, 1603, "31");
    g_shown.clear();
    EXPECT_FALSE(page->SaveToEntry(entry));
    EXPECT_EQ(g_shown, std::vector<std::string>{FcString(1213).GetString()});
    Tick(*page, 1601, false);
    ASSERT_TRUE(page->SaveToEntry(entry));
    EXPECT_EQ(entry.linkage.PreRecordTime, 31);
    EXPECT_EQ(entry.linkage.HandleType & LINK_RECORD, 0u);
    // The spins wrap: one step down from 0 in the post-record spin gives 999.
    Tick(*page, 1601, true);
    SetText(*page, 1604, "0");
    HWND spin = Descendant(page->m_hWnd, 1300);
    RECT r;
    GetClientRect(spin, &r);
    SendMessage(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, r.bottom - 2));
    SendMessage(spin, WM_LBUTTONUP, 0, MAKELPARAM(1, r.bottom - 2));
    EXPECT_EQ(Text(*page, 1604), "999");
    editor.DestroyWindow();
}

TEST(FarconfLinkage, OutputPageShowsAndStoresTheDelayInItsUnit) {
    Station s;
    s.Camera(0, "A");
    s.app.m_camCfg[0].Motion.Enable = 1;
    for (int o : {0, 1, 40}) {
        s.app.m_alarmOutCfg[o].Valid = 1;
        std::snprintf(s.app.m_alarmOutCfg[o].RelayName, 32, "out%d", o);
    }
    CDlgTrigger editor(s.app);
    auto* page = OpenPage<CDlgTrigRelayOut>(editor, SRC_MOTION, 1612);
    ASSERT_NE(page, nullptr);
    LinkageEntry entry = *editor.Entry(SRC_MOTION, 0);
    // Shown: type, number and unit of a stored hold time (-1: unit left as it was).
    const struct {
        WORD hold;
        int type;
        const char* number;
        int unit;
    } shows[] = {{7200, 1, "2", 2}, {90, 1, "90", 0}, {120, 1, "2", 1}, {0xFFFF, 0, "0", 1}, {0, 0, "30", 1}};
    for (const auto& c : shows) {
        entry.linkage.HandleType = LINK_RELAY;
        entry.linkage.RelayOutTime = c.hold;
        page->LoadFromEntry(entry);
        EXPECT_EQ(Chosen(*page, 1492), c.type) << c.hold;
        EXPECT_EQ(Text(*page, 1613), c.number) << c.hold;
        EXPECT_EQ(Chosen(*page, 1496), c.unit) << c.hold;
        EXPECT_EQ(Enabled(*page, 1613), c.type == 1) << c.hold;
        EXPECT_TRUE(Enabled(*page, 1612));
    }
    // Stored: a delay in 1..64800 s, else message 1233 and the entry kept.
    const struct {
        bool on;
        int type;
        const char* number;
        int unit;
        bool saved;
        WORD hold;
    } saves[] = {{true, 1, "18", 2, true, 64800},    {true, 1, "1080", 1, true, 64800},
                 {true, 1, "64800", 0, true, 64800}, {true, 0, "5", 0, true, 0xFFFF},
                 {true, 1, "19", 2, false, 77},      {true, 1, "0", 0, false, 77},
                 {false, 1, "19", 2, true, 77}};
    for (const auto& c : saves) {
        entry.linkage.HandleType = c.on ? DWORD(LINK_RELAY) : 0u;
        entry.linkage.RelayOutTime = 77;
        entry.linkage.RelayOut[0] = 0x5; // output 2 is not present: dropped
        entry.linkage.RelayOut[1] = 0x100;
        entry.linkage.RelayOutClose[0] = 0x3;
        page->LoadFromEntry(entry);
        Choose(*page, 1492, c.type);
        SetText(*page, 1613, c.number);
        Choose(*page, 1496, c.unit);
        EXPECT_EQ(Text(*page, 1613), c.number); // a new unit keeps the number
        g_shown.clear();
        EXPECT_EQ(page->SaveToEntry(entry), c.saved) << c.number;
        EXPECT_EQ(entry.linkage.RelayOutTime, c.hold) << c.number;
        if (!c.saved) {
            EXPECT_EQ(g_shown, std::vector<std::string>{FcString(1233).GetString()});
            continue;
        }
        EXPECT_EQ(entry.linkage.RelayOut[0], 0x1u);
        EXPECT_EQ(entry.linkage.RelayOut[1], 0x100u);
        EXPECT_EQ(entry.linkage.RelayOutClose[0], 0u);
        EXPECT_EQ((entry.linkage.HandleType & LINK_RELAY) != 0, c.on);
    }
    // None ticked: the outputs are off even with the box on.
    entry.linkage.HandleType = LINK_RELAY;
    page->LoadFromEntry(entry);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1441, BN_CLICKED), 0);
    ASSERT_TRUE(page->SaveToEntry(entry));
    EXPECT_EQ(entry.linkage.HandleType & LINK_RELAY, 0u);
    editor.DestroyWindow();
}

int g_mailDialogs = 0;

TEST(FarconfLinkage, OtherPageCleansSoundAndSnapshotAndNeedsAMailServer) {
    g_mailDialogs = 0; // this run's mail dialogs only
    Station s;
    for (int c : {0, 1, 2})
        s.Camera(c, c == 0 ? "A" : c == 1 ? "B" : "C");
    s.app.m_camCfg[2].Base.StateBit7 = 1;
    s.app.m_camCfg[0].Motion.Enable = 1;
    std::strcpy(s.app.m_devCfg.SoundNames[0], "bell");
    std::strcpy(s.app.m_devCfg.SoundNames[3], "horn");
    CfgAlarmLinkage& cached = s.app.m_camCfg[0].Motion.Linkage;
    cached.HandleType = LINK_SOUND | LINK_MAIL;
    cached.AudioIndex = 2;     // no such sound: the sound action is off
    cached.AttachImageIdx = 2; // a disabled camera: no snapshot
    CDlgTrigOther::s_pfnRunMail = [](CFarconfApp&) -> INT_PTR {
        ++g_mailDialogs;
        return IDCANCEL;
    };
    CDlgTrigger editor(s.app);
    auto* page = OpenPage<CDlgTrigOther>(editor, SRC_MOTION, 1627);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Enabled(*page, 1625));
    EXPECT_EQ(SendMessage(Descendant(page->m_hWnd, 1621), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(Enabled(*page, 1622));
    EXPECT_EQ(SendMessage(Descendant(page->m_hWnd, 1623), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(Enabled(*page, 1221));
    EXPECT_EQ(Chosen(*page, 1221), 0);
    EXPECT_EQ(SendMessage(Descendant(page->m_hWnd, 1221), CB_GETCOUNT, 0, 0), 3); // none, A, B
    // The mail "set" button opens the mail dialog whatever the box says.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1544, BN_CLICKED), 0);
    EXPECT_EQ(g_mailDialogs, 1);
    // Without a mail server the save stops after the map, upload and SMS bits.
    LinkageEntry entry = *editor.Entry(SRC_MOTION, 0);
    Tick(*page, 1626, true);
    g_shown.clear();
    EXPECT_FALSE(page->SaveToEntry(entry));
    EXPECT_EQ(g_shown, std::vector<std::string>{FcString(1346).GetString()});
    EXPECT_TRUE(entry.linkage.HandleType & LINK_SMS);
    EXPECT_EQ(entry.linkage.AttachImageIdx, 2);
    std::strcpy(s.app.m_mailCfg.SMTPAdr, "127.0.0.1");
    ASSERT_TRUE(page->SaveToEntry(entry));
    EXPECT_EQ(entry.linkage.HandleType, DWORD(LINK_MAIL | LINK_SMS));
    EXPECT_EQ(entry.linkage.AttachImageIdx, 0xFF);
    // Sound 3 and snapshot camera B chosen.
    Tick(*page, 1621, true);
    EXPECT_TRUE(Enabled(*page, 1622));
    Choose(*page, 1622, 1);
    Choose(*page, 1221, 2);
    ASSERT_TRUE(page->SaveToEntry(entry));
    EXPECT_EQ(entry.linkage.AudioIndex, 3);
    EXPECT_EQ(entry.linkage.AttachImageIdx, 1);
    EXPECT_TRUE(entry.linkage.HandleType & LINK_SOUND);
    editor.DestroyWindow();

    // An exception source: the map box is disabled and its bit goes back as it was.
    s.app.m_excptCfg[0].Enable = 1;
    s.app.m_excptCfg[0].HandleType = LINK_POPUP_MAP;
    CDlgTrigger exception(s.app);
    auto* other = OpenPage<CDlgTrigOther>(exception, SRC_EXCEPTION, 1627);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(Enabled(*other, 1625));
    LinkageEntry e = *exception.Entry(SRC_EXCEPTION, 0);
    ASSERT_TRUE(other->SaveToEntry(e));
    EXPECT_TRUE(e.linkage.HandleType & LINK_POPUP_MAP);
    exception.DestroyWindow();
}

TEST(FarconfMail, AlarmMailDialogChecksSendsAndKeepsTheCacheOnAFailure) {
    Station s;
    std::strcpy(s.app.m_mailCfg.Mailto, "old@example.com");
    CDlgAddMail dialog(s.app);
    ASSERT_TRUE(dialog.Create(1014, nullptr));
    EXPECT_EQ(Text(dialog, 1258), "old@example.com");
    const auto ok = [&](const char* to) {
        SetText(dialog, 1258, to);
        g_shown.clear();
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
    };
    // No mail server yet; then a blank recipient; then the server refuses.
    ok("guard@example.com");
    EXPECT_EQ(g_shown, std::vector<std::string>{FcString(1342).GetString()});
    std::strcpy(s.app.m_mailCfg.SMTPAdr, "127.0.0.1");
    std::strcpy(s.app.m_mailCfg.Mailfrom, "station@example.com");
    ok("   ");
    EXPECT_EQ(g_shown, std::vector<std::string>{FcString(1337).GetString()});
    s.peer.Answer(CfgReply(2, 16));
    ok("guard@example.com");
    EXPECT_EQ(g_shown, std::vector<std::string>{FcString(1343).GetString()});
    EXPECT_STREQ(s.app.m_mailCfg.Mailto, "old@example.com");
    // Accepted: the cache takes the texts.
    s.peer.Answer(CfgReply(1, 16));
    ok("guard@example.com");
    EXPECT_TRUE(g_shown.empty());
    EXPECT_STREQ(s.app.m_mailCfg.Mailto, "guard@example.com");
    dialog.DestroyWindow();
}

namespace {

// A click at (x, y) of a control, button down and up.
void ClickAt(HWND control, int x, int y) {
    SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// A click on the label of `day` of a week grid.
void ClickDayLabel(HWND grid, int day) {
    RECT client;
    GetClientRect(grid, &client);
    const int height = client.bottom - client.top, row = height / 8;
    ClickAt(grid, 2, height - 7 * row + day * row + row / 2);
}

} // namespace

namespace {

// The record schedule dialog on camera "A" and the template editor, open while the object lives.
struct RecordTimeDialogs {
    Station s;
    CamRecordItem items[FARCONF_CAMERAS];
    CfgRecTemplate templates[REC_TEMPLATES];
    std::unique_ptr<CDlgCfgRecSchedule> schedule;
    CDlgRecTemplate editor{s.app};
    bool Open() {
        s.Camera(0, "A");
        ItemsFromCache(s.app, items);
        schedule = std::make_unique<CDlgCfgRecSchedule>(s.app, items, templates);
        schedule->m_nCurCam = 0;
        return schedule->Create(1012, nullptr) && editor.Create(1062, nullptr);
    }
    ~RecordTimeDialogs() {
        if (editor.m_hWnd)
            editor.DestroyWindow();
        if (schedule && schedule->m_hWnd)
            schedule->DestroyWindow();
    }
};

} // namespace

// The schedule dialog and the template editor: their times step with their spins, within 0..30 and
// 0..999, and past the end round to the start.
TEST(FarconfRecordPage, TimeSpinsStepTheirEditsInTheirRanges) {
    RecordTimeDialogs dialogs;
    ASSERT_TRUE(dialogs.Open());
    CDlgCfgRecSchedule& schedule = *dialogs.schedule;
    CDlgRecTemplate& editor = dialogs.editor;
    struct Step {
        CWnd& dialog;
        UINT edit, spin;
        const char* before;
        const char* after;
    } steps[] = {{schedule, 1243, 1071, "29", "30"},   {schedule, 1243, 1071, "30", "0"},
                 {schedule, 1079, 1072, "998", "999"}, {schedule, 1079, 1072, "999", "0"},
                 {editor, 1430, 1299, "7", "8"},       {editor, 1430, 1299, "30", "0"},
                 {editor, 1431, 1300, "999", "0"},     {editor, 1431, 1300, "40", "41"}};
    for (const Step& step : steps) {
        SetText(step.dialog, step.edit, step.before);
        HWND spin = Descendant(step.dialog.m_hWnd, step.spin);
        ASSERT_NE(spin, nullptr) << step.spin;
        ClickAt(spin, 2, 1); // the upper half
        EXPECT_EQ(Text(step.dialog, step.edit), step.after) << step.spin << " from " << step.before;
    }
}

// The record times are typed in full: each time edit beside its spin keeps room for its digits (the
// schedule dialog, the template editor and the alarm linkage's record page).
TEST(FarconfRecordPage, TimeEditsTakeEveryTypedDigit) {
    RecordTimeDialogs dialogs;
    ASSERT_TRUE(dialogs.Open());
    CDlgCfgRecSchedule& schedule = *dialogs.schedule;
    CDlgRecTemplate& editor = dialogs.editor;
    dialogs.s.app.m_camCfg[0].Motion.Enable = 1;
    CDlgTrigger trigger(dialogs.s.app);
    auto* page = OpenPage<CDlgTrigRec>(trigger, SRC_MOTION, 1602);
    ASSERT_NE(page, nullptr);
    Tick(*page, 1601, true);
    struct Typed {
        CWnd& dialog;
        UINT edit;
        const char* text;
    } cases[] = {{schedule, 1243, "30"}, {schedule, 1079, "999"}, {editor, 1430, "25"},
                 {editor, 1431, "120"},  {*page, 1603, "30"},     {*page, 1604, "999"}};
    for (const Typed& c : cases) {
        const HWND edit = Descendant(c.dialog.m_hWnd, c.edit);
        ASSERT_NE(edit, nullptr) << c.edit;
        SetWindowText(edit, "");
        for (const char* k = c.text; *k; ++k)
            SendMessage(edit, WM_CHAR, static_cast<WPARAM>(*k), 0);
        EXPECT_EQ(Text(c.dialog, c.edit), c.text) << c.edit;
    }
    trigger.DestroyWindow();
}

// The guard page: a click on a day's label makes that day whole and the day to copy from; the copy
// fills one day or the whole week, and the source keeps the result.
TEST(FarconfLinkage, GuardPageCopiesADayOntoADayOrTheWholeWeek) {
    Station s;
    s.Camera(0, "A");
    s.app.m_camCfg[0].Motion.Enable = 1;
    CfgAlarmLinkage& cached = s.app.m_camCfg[0].Motion.Linkage;
    std::memset(cached.AlarmTime, 0, sizeof cached.AlarmTime);
    cached.AlarmTime[1][0][0] = 8; // Monday 08:00-09:29, as the grid writes a period to 09:30
    cached.AlarmTime[1][0][2] = 9;
    cached.AlarmTime[1][0][3] = 29;
    struct Case {
        int to;                   // the copy list's entry: 0 the whole week, d + 1 day d
        std::vector<int> mondays; // the days that then hold Monday's period
    } cases[] = {{4, {1, 3}}, {0, {0, 1, 2, 3, 4, 5, 6}}, {2, {1}}};
    for (const Case& c : cases) {
        CDlgTrigger editor(s.app);
        editor.m_nMode = 1;
        editor.m_nSourceKind = SRC_MOTION;
        editor.m_nSourceIndex = 0;
        ASSERT_TRUE(editor.Create(1011, nullptr));
        HWND grid = Descendant(editor.m_hWnd, 1115), from = Descendant(editor.m_hWnd, 1239),
             to = Descendant(editor.m_hWnd, 1238), copy = Descendant(editor.m_hWnd, 1377);
        ASSERT_TRUE(grid && from && to && copy);
        const auto* table = dynamic_cast<CScheduleTableCtrl*>(CWnd::FromHandlePermanent(grid));
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(table->GetTitle().IsEmpty());
        EXPECT_EQ(table->GetTitle(), FcString(1418));
        ClickDayLabel(grid, 5); // Friday: whole, and the day to copy from
        EXPECT_EQ(SendMessage(from, CB_GETCURSEL, 0, 0), 5);
        SendMessage(from, CB_SETCURSEL, 1, 0);
        SendMessage(to, CB_SETCURSEL, c.to, 0);
        SendMessage(GetParent(copy), WM_COMMAND, MAKEWPARAM(1377, BN_CLICKED),
                    reinterpret_cast<LPARAM>(copy));
        ASSERT_TRUE(editor.StoreCurrentEntry());
        const CfgAlarmLinkage& l = editor.Entry(SRC_MOTION, 0)->linkage;
        for (int day = 0; day < 7; ++day) {
            const bool monday = std::find(c.mondays.begin(), c.mondays.end(), day) != c.mondays.end();
            const BYTE mondayPeriod[4] = {8, 0, 9, 29}, wholeDay[4] = {0, 0, 23, 59}, none[4] = {};
            const BYTE* want = monday ? mondayPeriod : day == 5 ? wholeDay : none;
            EXPECT_EQ(std::memcmp(l.AlarmTime[day][0], want, 4), 0) << "to " << c.to << " day " << day;
        }
        editor.DestroyWindow();
    }
}

// The width a header text needs in a skinned or a plain list, as the page's columns measure it.
template <class List> void ExpectColumnsShowTheirHeaders(List& list, int (*measure)(List&, LPCSTR)) {
    const int columns = list.GetHeaderCtrl()->GetItemCount();
    ASSERT_GT(columns, 0);
    for (int column = 0; column < columns; ++column) {
        const CString text = ColumnText(list, column);
        EXPECT_GT(list.GetColumnWidth(column), measure(list, text)) << text.GetString();
    }
}

TEST(FarconfPages, ListColumnsAreWideEnoughForTheirHeadersInBothLanguages) {
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        Station s;
        AfxSetResourceHandle(FarconfResourceModule(english));
        CScriptWnd script;
        ASSERT_TRUE(script.CreateHidden());
        CDlgCfgAlarm alarms(s.app);
        ASSERT_TRUE(alarms.CreatePage(&script));
        ExpectColumnsShowTheirHeaders<CListCtrlEx>(
            alarms.m_list, [](CListCtrlEx& list, LPCSTR text) { return list.HeaderTextWidth(text); });
        alarms.DestroyPage();
        CDlgCfgUser users(s.app);
        ASSERT_TRUE(users.CreatePage(&script));
        ExpectColumnsShowTheirHeaders<CListCtrl>(
            *static_cast<CListCtrl*>(tavo::test::WrappedItem(users, 1046)), [](CListCtrl& list, LPCSTR text) {
                CClientDC dc(list.GetHeaderCtrl());
                CFont* font = list.GetHeaderCtrl()->GetFont();
                if (font)
                    dc.SelectObject(font);
                return static_cast<int>(dc.GetTextExtent(text, static_cast<int>(std::strlen(text))).cx);
            });
        users.DestroyPage();
        AfxSetResourceHandle(FarconfResourceModule(false));
    }
}

// Farconf's skinned lists draw their header with Farconf's own pictures (1003 the band, 1004 the
// first item's edge, 1005 the right edges), each caption 2 pixels inside its column.
TEST(FarconfPages, ListHeadersDrawFarconfsOwnPictures) {
    Station s;
    AfxSetResourceHandle(FarconfResourceModule(false));
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgAlarm alarms(s.app);
    ASSERT_TRUE(alarms.CreatePage(&script));
    script.SetWindowPos(nullptr, 0, 0, 900, 700, SWP_NOZORDER | SWP_SHOWWINDOW); // pixels are read back
    alarms.ShowWindow(SW_SHOW);
    CListHeaderCtrl& header = alarms.m_list.SkinHeader();
    EXPECT_EQ(header.BandPicture(), 1003u);
    EXPECT_EQ(header.CaptionMargin(), 2);
    auto pixel = [](UINT id, int x, int y) {
        CBitmap picture;
        EXPECT_TRUE(picture.LoadBitmap(id)) << id;
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&picture);
        const COLORREF c = dc.GetPixel(x, y);
        dc.SelectObject(old);
        return c;
    };
    header.Invalidate();
    header.UpdateWindow();
    CClientDC dc(&header);
    CRect second;
    header.GetItemRect(1, &second);
    EXPECT_EQ(dc.GetPixel(0, 10), pixel(1004, 0, 10));                      // the first item's edge
    EXPECT_EQ(dc.GetPixel(second.right - 2, 10), pixel(1005, 0, 10));       // a right edge
    EXPECT_EQ(dc.GetPixel(second.CenterPoint().x, 20), pixel(1003, 0, 20)); // the band, below the caption
    alarms.DestroyPage();
}

// Forty cameras with motion alarms and PTZ linkage, sixteen users and sixteen sounds are more rows
// than the alarm page, the PTZ linkage tab, the user page and the sound list show: each scrolls with
// skinned bars of Farconf's own sheet, in both languages (pictures: farconf_scroll_<window>_<language>.png).
TEST(FarconfPages, ListsScrollWithSkinnedBars) {
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        Station s;
        AfxSetResourceHandle(FarconfResourceModule(english));
        LinkageEntry ptz;
        for (int c = 0; c < 40; ++c) {
            s.Camera(c, ("Cam " + std::to_string(c)).c_str());
            s.app.m_camCfg[c].Motion.Enable = 1;
            StorePtz(ptz.linkage, c, PTZ_PRESET, 1, 0xFF, 0, -1);
        }
        CScriptWnd script;
        ASSERT_TRUE(script.CreateHidden());
        script.SetWindowPos(nullptr, 0, 0, 900, 600, SWP_NOZORDER | SWP_SHOWWINDOW);
        CDlgCfgAlarm alarms(s.app);
        ASSERT_TRUE(alarms.CreatePage(&script));
        CDlgTrigPTZ link(s.app);
        ASSERT_TRUE(link.CreatePage(&script));
        link.LoadFromEntry(ptz);
        CDlgCfgUser users(s.app);
        ASSERT_TRUE(users.CreatePage(&script));
        for (int i = 0; i < FARCONF_USERS; ++i) {
            users.m_users[i].UserID = static_cast<WORD>(i);
            std::snprintf(users.m_users[i].cUserName, sizeof users.m_users[i].cUserName, "user%d", i);
        }
        users.RefreshPage();
        CDlgChildAudio sounds;
        ASSERT_TRUE(sounds.Create(1348, &script));
        CfgDeviceRecord device;
        for (int n = 0; n < 16; ++n)
            std::snprintf(device.SoundNames[n], sizeof device.SoundNames[0], "Sound %d", n);
        sounds.Fill(device);
        const struct {
            const char* name;
            CWnd* window;
            int list;
        } windows[] = {
            {"alarm", &alarms, 1048}, {"ptz", &link, 0}, {"user", &users, 1046}, {"sound", &sounds, 1548}};
        for (const auto& w : windows) {
            SCOPED_TRACE(w.name);
            for (const auto& other : windows)
                other.window->ShowWindow(other.window == w.window ? SW_SHOW : SW_HIDE);
            if (w.list == 1048 || w.list == 1046)
                w.window->MoveWindow(0, 0, 600, 300); // a page: its list fills it
            tavo::test::Pump();
            CWnd* list = w.list ? tavo::test::WrappedItem(*w.window, w.list) : &link.m_list;
            ASSERT_NE(list, nullptr);
            CSkinScrollWnd* frame = SkinScrollFrameOf(list->m_hWnd);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->m_hBmpScroll, ScrollSkinBitmap(1006));
            EXPECT_TRUE(tavo::test::ScrollsWithSkinnedBar(*frame));
            gui::SaveDesktopPng(
                (::testing::TempDir() + "farconf_scroll_" + w.name + "_" + (english ? "enu" : "chs") + ".png")
                    .c_str());
        }
        sounds.DestroyWindow();
        users.DestroyPage();
        link.DestroyWindow();
        alarms.DestroyPage();
        AfxSetResourceHandle(FarconfResourceModule(false));
    }
}

// The record, alarm and user pages give their list what the page has left below the buttons.
TEST(FarconfPages, ListsFillTheirPage) {
    Station s;
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgRecord record(s.app);
    CDlgCfgAlarm alarms(s.app);
    CDlgCfgUser users(s.app);
    const struct {
        const char* name;
        CCfgPageDialog* page;
        int list;
    } pages[] = {{"record", &record, 1043}, {"alarm", &alarms, 1048}, {"user", &users, 1046}};
    for (const auto& [name, page, id] : pages) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(page->CreatePage(&script));
        for (const CSize size : {CSize(760, 520), CSize(900, 640)}) {
            page->MoveWindow(0, 0, size.cx, size.cy);
            CRect client, list;
            page->GetClientRect(&client);
            page->GetDlgItem(id)->GetWindowRect(&list);
            page->ScreenToClient(&list);
            EXPECT_EQ(list.right, client.right - 10) << size.cx;
            EXPECT_EQ(list.bottom, client.bottom - 10) << size.cy;
        }
        page->DestroyPage();
    }
}

// Each row of the alarm grid shows the picture of its kind at the depth of its tree level.
TEST(FarconfAlarmPage, RowsShowThePictureOfTheirKind) {
    Station s;
    s.Camera(3, "Lobby");
    s.app.m_camCfg[3].VideoLoss.Enable = 1;
    s.app.m_camCfg[3].Motion.Enable = 1;
    s.app.m_camCfg[3].Tamper.EnableHideAlarm = 1;
    s.app.m_alarmInCfg[7].Valid = 1;
    s.app.m_alarmInCfg[7].Enable = 1;
    s.app.m_excptCfg[2].Enable = 1;
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgAlarm page(s.app);
    ASSERT_TRUE(page.CreatePage(&script));
    page.RefreshPage();
    EXPECT_EQ(page.m_images.GetImageCount(), 16);
    const struct {
        int image, indent;
    } rows[] = {{0, 0}, {1, 1}, {5, 2}, {2, 1}, {4, 2}, {6, 3}, {7, 3}, {8, 3}, {9, 1}, {12, 2}};
    ASSERT_EQ(page.m_list.GetItemCount(), int(std::size(rows)));
    for (int row = 0; row < int(std::size(rows)); ++row) {
        LVITEM item{};
        item.mask = LVIF_IMAGE | LVIF_INDENT;
        item.iItem = row;
        ASSERT_TRUE(page.m_list.GetItem(&item));
        EXPECT_EQ(item.iImage, rows[row].image) << row;
        EXPECT_EQ(item.iIndent, rows[row].indent) << row;
    }
    page.DestroyPage();
}

// The names the station gives its exceptions and its alarm inputs and outputs by default are in its
// own language (Simplified): the window shows them in its language, Traditional or English, in the
// alarm page's rows too; names an operator gave, and look-alikes, show as they are.
TEST(FarconfAlarmPage, StationDefaultSourceNamesShowInTheWindowsLanguage) {
    const HINSTANCE before = AfxGetResourceHandle();
    const auto gbk = [](const char* utf8) { return CString(win32::Utf8ToGbk(utf8).c_str()); };
    const struct {
        const char* stored;
        const char* traditional;
        const char* english;
    } cases[] = {
        {"硬盘满  ", "硬碟滿", "Disk full"},
        {"硬盘读写错误", "硬碟讀寫錯誤", "Disk read/write error"},
        {"网络非法访问", "網路非法存取", "Illegal network access"},
        {"对讲异常", "對講異常", "Talk exception"},
        {"预览异常", "預覽異常", "Preview exception"},
        {"[10.0.0.2]报警输入01", "[10.0.0.2]警報輸入01", "[10.0.0.2]Alarm input 01"},
        {"[]报警输出12", "[]警報輸出12", "[]Alarm output 12"},
        {"门口报警输入01", "门口报警输入01", "门口报警输入01"},
        {"[10.0.0.2]报警输入1a", "[10.0.0.2]报警输入1a", "[10.0.0.2]报警输入1a"},
        {"Back door", "Back door", "Back door"},
    };
    for (bool english : {false, true}) {
        AfxSetResourceHandle(FarconfResourceModule(english));
        for (const auto& c : cases)
            EXPECT_EQ(ShownSourceName(gbk(c.stored)), gbk(english ? c.english : c.traditional)) << c.stored;
    }
    Station s;
    AfxSetResourceHandle(FarconfResourceModule(false));
    s.app.m_alarmInCfg[7].Valid = 1;
    s.app.m_alarmInCfg[7].Enable = 1;
    SetFieldText(s.app.m_alarmInCfg[7].SensorName, gbk("[10.0.0.2]报警输入08"));
    s.app.m_excptCfg[0].Enable = 1;
    SetFieldText(s.app.m_excptCfg[0].ExceptionName, gbk("硬盘满  "));
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgAlarm page(s.app);
    ASSERT_TRUE(page.CreatePage(&script));
    page.RefreshPage();
    std::vector<CString> rows;
    for (int row = 0; row < page.m_list.GetItemCount(); ++row)
        rows.push_back(page.m_list.GetItemText(row, 0));
    EXPECT_NE(std::find(rows.begin(), rows.end(), gbk("[10.0.0.2]警報輸入08")), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), gbk("硬碟滿")), rows.end());
    page.DestroyPage();
    AfxSetResourceHandle(before);
}
