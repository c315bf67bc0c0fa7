#include "tests/support/box_app.h"
#include "tests/support/pump.h"
#include "tests/support/scroll_frame.h"
#include "tests/support/script_wnd.h"
#include "emap/emap_files.h"
#include "emap/ui/emap_dialog.h"
#include "emap/ui/emap_edit.h"
#include "emap/ui/emap_frame.h"
#include "emap/ui/emap_strings.h"
#include "ui/skinscroll.h"
#include "engine/app_object.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/picture.h"
#include "platform/gui/resource.h"
#include "platform/win32/test_drives.h"
#include "core/path_helpers.h"
#include "res/app_resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

const bool kRegistered = (gui::RegisterResources(nullptr, TavoAppResources()), InitCommonControls(), true);

using tavo::test::Pump;

class CTop : public CWnd {
public:
    BOOL Open() {
        return CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 900, 600, nullptr,
                        nullptr);
    }
    std::vector<std::pair<UINT, LPARAM>> got;
    DWORD handledOn = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == EMAP_WM_ALARM) {
            got.emplace_back(message, lParam);
            handledOn = GetCurrentThreadId();
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A map over a drawn plan with a camera on slot 5 and an alarm input on slot 3, port 2.
struct EmapWindows : ::testing::Test {
    EmapMemoryStore store;
    std::string plan;
    CTop top;
    CEmapNew dialog;

    void SetUp() override {
        ASSERT_TRUE(kRegistered);
        InstallEmapStrings();
        plan = (std::filesystem::temp_directory_path() / ("emap_ui_" + std::to_string(getpid()) + ".png"))
                   .string();
        gui::Picture p;
        p.width = 400;
        p.height = 300;
        p.pixels.assign(size_t(p.width) * p.height, 0xFFE0E0E0u);
        ASSERT_TRUE(gui::SavePicture(p, plan.c_str(), gui::PictureFormat::Png));
        EMAP_INFO m;
        m.Highlsh = 0;
        std::strcpy(m.MapName, "floor");
        std::strcpy(m.SavePath, plan.c_str());
        store.AddMap(&m);
        for (auto [name, type, link, temp] : {std::tuple{"cam", 593, 5, 0}, std::tuple{"input", 597, 3, 2}}) {
            EMAP_ELEMENT_INFO e;
            e.MapBelongLsh = m.Maplsh;
            std::strcpy(e.ElementName, name);
            e.ElementType = type;
            e.LinkObjectLsh = link;
            e.LinkObjectTemp = temp;
            e.xPos = 300;
            e.yPos = 600;
            store.AddElement(&e);
        }
        MoreRecords();
        EmapData().SetStore(&store);
        ASSERT_TRUE(top.Open());
        ASSERT_TRUE(dialog.Create(&top));
        dialog.MoveWindow(0, 0, 900, 600);
        dialog.ShowAll(TRUE);
        Pump();
    }
    void TearDown() override {
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        if (top.m_hWnd)
            top.DestroyWindow();
        EmapData().SetStore(nullptr);
        std::filesystem::remove(plan);
    }
    CEMapElement* Element(const char* name) { return dialog.Canvas().Element(name); }
    virtual void MoreRecords() {}
};

TEST_F(EmapWindows, AlarmBlinksOnBeginAndStopsWhenCleared) {
    ASSERT_TRUE(dialog.Canvas().IsMapLoaded());
    ASSERT_FALSE(dialog.IsEditMode()); // a system with maps opens outside edit mode
    ASSERT_NE(Element("cam"), nullptr);
    EMAP_ALARM_INFO info;
    info.kind = 3;
    info.source = 5;
    info.channel = 0;
    dialog.SetAlarmState(TRUE, EMAP_KIND_CAMERA, 5, 0, &info);
    EXPECT_TRUE(Element("cam")->IsAlarming());
    EXPECT_TRUE(Element("cam")->IsRed());
    EXPECT_NE(Element("cam")->AlarmText().Find(EmapLoadStr(1218)), -1);
    EXPECT_FALSE(Element("input")->IsAlarming());

    // An alarm for an object no element stands for is not kept.
    dialog.SetAlarmState(TRUE, EMAP_KIND_CAMERA, 9, 0, nullptr);
    EXPECT_EQ(dialog.Keys().Keys().size(), 1u);

    // Edit mode shows no alarm; leaving it shows the held alarm again.
    dialog.ToggleEditMode();
    EXPECT_FALSE(Element("cam")->IsAlarming());
    dialog.ToggleEditMode();
    EXPECT_TRUE(Element("cam")->IsAlarming());

    dialog.SetAlarmState(FALSE, EMAP_KIND_CAMERA, 5, 0, nullptr);
    EXPECT_FALSE(Element("cam")->IsAlarming());
    EXPECT_FALSE(dialog.HasAlarms());

    dialog.SetAlarmState(TRUE, EMAP_KIND_ALARM, 3, 2, nullptr);
    EXPECT_TRUE(Element("input")->IsAlarming());
    dialog.ClearAllAlarms();
    EXPECT_FALSE(Element("input")->IsAlarming());
}

CRect CanvasRect(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    w->GetParent()->ScreenToClient(&r);
    return r;
}

// The delete question is the program's own skinned box, not a plain desktop one; No keeps the map.
TEST_F(EmapWindows, TheDeleteQuestionIsTheProgramsBox) {
    struct Boxes : tavo::test::CBoxApp {
        std::vector<UINT> types;
        int DoMessageBox(LPCSTR prompt, UINT type, UINT help) override {
            types.push_back(type);
            return CBoxApp::DoMessageBox(prompt, type, help);
        }
    } app;
    app.answer = IDNO;
    const LONG open = g_CurMapLsh;
    ASSERT_GT(open, 0);
    std::vector<HWND> plain; // desktop boxes captioned with the e-map's title, closed with No
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    script.script = {[&] { dialog.DeleteCurMap(); },
                     [&] {
                         ::EnumWindows(
                             [](HWND w, LPARAM found) {
                                 char text[64] = "";
                                 ::GetWindowText(w, text, sizeof text);
                                 if (::IsWindowVisible(w) && EmapLoadStr(3304) == text)
                                     reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
                                 return TRUE;
                             },
                             reinterpret_cast<LPARAM>(&plain));
                         for (HWND w : plain)
                             ::PostMessage(w, WM_COMMAND, IDNO, 0);
                     },
                     [] {}};
    ASSERT_TRUE(script.RunScript());
    script.DestroyWindow();
    EXPECT_TRUE(plain.empty());
    ASSERT_EQ(app.boxes.size(), 1u);
    EXPECT_EQ(app.boxes[0], std::string(EmapLoadStr(2322)));
    EXPECT_EQ(app.types[0] & (0x80000 | MB_YESNO | MB_RIGHT), UINT(0x80000 | MB_YESNO | MB_RIGHT));
    EXPECT_EQ(g_CurMapLsh, open);
}

TEST_F(EmapWindows, ElementWidensOnHoverAndAlarmAndShowsTheAlarmInItsBalloon) {
    CEMapElement* input = Element("input");
    ASSERT_NE(input, nullptr);
    const CRect rest = CanvasRect(input);
    const CRect wide(rest.left - 2, rest.top, rest.right + 2, rest.bottom);

    EMAP_ALARM_INFO info;
    info.kind = 1;
    info.source = 3;
    dialog.SetAlarmState(TRUE, EMAP_KIND_ALARM, 3, 2, &info);
    EXPECT_EQ(CanvasRect(input), wide);
    CString tip;
    input->Tip().GetText(tip, input, 1);
    EXPECT_EQ(tip, input->AlarmText());
    EXPECT_NE(tip.Find(EmapLoadStr(1216)), -1);
    dialog.SetAlarmState(TRUE, EMAP_KIND_ALARM, 3, 2, &info); // already running: no second widening
    EXPECT_EQ(CanvasRect(input), wide);
    dialog.SetAlarmState(FALSE, EMAP_KIND_ALARM, 3, 2, nullptr);
    EXPECT_EQ(CanvasRect(input), rest);
    input->Tip().GetText(tip, input, 1);
    EXPECT_TRUE(tip.IsEmpty());

    // Hovering widens once; outside edit mode the widening stays when the pointer leaves.
    input->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    input->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
    EXPECT_EQ(CanvasRect(input), wide);
    input->SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(CanvasRect(input), wide);
    // In edit mode leaving narrows it again.
    dialog.ToggleEditMode();
    CEMapElement* cam = Element("cam");
    const CRect camRest = CanvasRect(cam);
    cam->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(CanvasRect(cam).Width(), camRest.Width() + 4);
    cam->SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(CanvasRect(cam), camRest);
}

TEST_F(EmapWindows, OverviewSlidesInToItsStripAndOutAgain) {
    CEmapZoom& overview = dialog.Canvas().Overview();
    CRect c;
    dialog.Canvas().GetClientRect(&c);
    const auto slide = [&] {
        int steps = 0;
        while (overview.SlideStep() && steps < 100)
            ++steps;
        return steps;
    };
    EXPECT_EQ(CanvasRect(&overview).left, c.right - overview.m_full.Width());
    overview.ToggleCollapse();
    EXPECT_GT(slide(), 1); // slides in steps
    EXPECT_TRUE(overview.IsCollapsed());
    EXPECT_EQ(CanvasRect(&overview).left, c.right - 13);
    dialog.Canvas().PlaceCompanions(); // a re-layout keeps it collapsed
    EXPECT_EQ(CanvasRect(&overview).left, c.right - 13);
    overview.ToggleCollapse();
    slide();
    EXPECT_EQ(CanvasRect(&overview).left, c.right - overview.m_full.Width());
}

TEST_F(EmapWindows, WheelZoomsOnlyAfterThePointerRestsOnTheCanvas) {
    CEMapCtrl30& canvas = dialog.Canvas();
    const auto wheel = [&] {
        canvas.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(300, 300));
    };
    wheel();
    EXPECT_EQ(canvas.ZoomLevel(), 10);
    ::SetActiveWindow(top.m_hWnd);
    canvas.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(50, 50));
    EXPECT_TRUE(canvas.IsHovered());
    wheel();
    EXPECT_EQ(canvas.ZoomLevel(), 11);
    canvas.SendMessage(WM_MOUSELEAVE, 0, 0);
    wheel();
    EXPECT_EQ(canvas.ZoomLevel(), 11);
}

TEST_F(EmapWindows, DraggedPositionIsStoredWhenEditModeEnds) {
    dialog.ToggleEditMode();
    CEMapElement* cam = Element("cam");
    ASSERT_NE(cam, nullptr);
    CRect r;
    cam->GetWindowRect(&r);
    dialog.Canvas().ScreenToClient(&r);
    cam->MoveWindow(r.left + 40, r.top + 30, r.Width(), r.Height());
    dialog.Canvas().PostMessage(EMAP_WM_ELEMENT_MOVED, reinterpret_cast<WPARAM>(new CString("cam")),
                                reinterpret_cast<LPARAM>(new POINT{r.left + 40, r.top + 30}));
    Pump();
    dialog.ToggleEditMode();
    EMAP_ELEMENT_INFO stored;
    ASSERT_TRUE(EmapData().GetElementInfoByLsh(1, 1, &stored));
    EXPECT_EQ(stored.xPos, 300 + 40 * 1000 / 400);
    EXPECT_EQ(stored.yPos, 600 + 30 * 1000 / 300);
    EXPECT_EQ(store.elements[0].xPos, stored.xPos);
}

// Whether a button shows the program's picture of that id, pixel for pixel.
bool ShowsPicture(HBITMAP shown, UINT id) {
    CBitmap expected;
    if (!shown || !expected.LoadBitmap(id))
        return false;
    BITMAP a{}, b{};
    ::GetObject(shown, sizeof a, &a);
    expected.GetBitmap(&b);
    if (a.bmWidth != b.bmWidth || a.bmHeight != b.bmHeight)
        return false;
    std::vector<BYTE> pa(size_t(a.bmWidthBytes) * a.bmHeight), pb(size_t(b.bmWidthBytes) * b.bmHeight);
    ::GetBitmapBits(shown, LONG(pa.size()), pa.data());
    expected.GetBitmapBits(DWORD(pb.size()), pb.data());
    return pa == pb;
}

// The edit tools show the pictures of their state: disabled outside edit mode (but properties and
// exit), their own pictures once editing a map, and the lit one under the pointer and pressed.
TEST_F(EmapWindows, EditToolsShowThePicturesOfTheirState) {
    struct Tool {
        UINT id, normal, lit, disabled;
        bool enabledOutside, enabledEditing;
    } tools[] = {{1388, 610, 611, 609, false, true}, {1389, 612, 613, 614, false, true},
                 {1390, 616, 617, 615, false, true}, {1391, 620, 621, 619, false, true},
                 {1392, 623, 624, 622, false, true}, {1393, 626, 627, 625, false, true},
                 {1394, 616, 617, 615, false, true}, {1396, 616, 617, 615, false, false},
                 {1395, 629, 630, 628, true, true},  {1589, 880, 879, 0, true, true}};
    for (bool editing : {false, true}) {
        if (editing)
            dialog.ToggleEditMode();
        for (const auto& t : tools) {
            SCOPED_TRACE(testing::Message() << t.id << (editing ? " editing" : " outside"));
            CHoverButton& b = dialog.Panel().Button(t.id);
            const bool enabled = editing ? t.enabledEditing : t.enabledOutside;
            EXPECT_EQ(b.IsWindowEnabled() != FALSE, enabled);
            EXPECT_TRUE(ShowsPicture(b.ImageFor(FALSE), enabled ? t.normal : t.disabled));
            if (enabled)
                EXPECT_TRUE(ShowsPicture(b.ImageFor(TRUE), t.lit));
            else
                EXPECT_TRUE(ShowsPicture(b.ImageFor(TRUE), t.disabled)); // no pressed picture
            CRect r;
            b.GetClientRect(&r);
            EXPECT_EQ(r.Size(), t.id == 1589 ? CSize(28, 20) : CSize(74, 50));
        }
    }
    dialog.ToggleEditMode();
}

// The corner buttons are 32 x 32 pictures: the edit button's face lights while editing, and the key
// colour around the discs lets the dialog show through.
TEST_F(EmapWindows, EditAndClearButtonsArePictures) {
    auto picturePixel = [](UINT id, int x, int y) {
        CBitmap picture;
        EXPECT_TRUE(picture.LoadBitmap(id));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&picture);
        const COLORREF c = dc.GetPixel(x, y);
        dc.SelectObject(old);
        return c;
    };
    CWnd* edit = dialog.GetDlgItem(IDC_EMAP_EDIT);
    CWnd* clear = dialog.GetDlgItem(IDC_EMAP_CLEAR);
    ASSERT_TRUE(edit && clear);
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "outside");
        if (editing)
            dialog.ToggleEditMode();
        Pump();
        for (auto [button, left] : {std::pair{edit, 10}, std::pair{clear, 47}}) {
            CRect r;
            button->GetWindowRect(&r);
            dialog.ScreenToClient(&r);
            EXPECT_EQ(r, CRect(left, 5, left + 32, 37));
        }
        edit->UpdateWindow();
        CClientDC dc(edit);
        EXPECT_EQ(dc.GetPixel(16, 3), picturePixel(editing ? 646 : 645, 16, 3));
        EXPECT_EQ(dc.GetPixel(0, 0), RGB(36, 37, 39)); // the dialog's background round the disc
    }
    EXPECT_NE(picturePixel(645, 16, 3), picturePixel(646, 16, 3));
    dialog.ToggleEditMode();
}

// The clear button shows its dimmed bell (666) and takes no clicks while no alarm is held; with an
// alarm it shows the bell (664), lit under the pointer (665), and clearing dims it again.
TEST_F(EmapWindows, ClearButtonShowsItsBellWhileAlarmsAreHeld) {
    const CPoint bell(16, 15);
    auto picturePixel = [&](UINT id) {
        CBitmap picture;
        EXPECT_TRUE(picture.LoadBitmap(id)) << id;
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&picture);
        const COLORREF c = dc.GetPixel(bell);
        dc.SelectObject(old);
        return c;
    };
    CWnd* clear = dialog.GetDlgItem(IDC_EMAP_CLEAR);
    ASSERT_NE(clear, nullptr);
    auto shown = [&] {
        Pump();
        clear->UpdateWindow();
        CClientDC dc(clear);
        return dc.GetPixel(bell);
    };
    const COLORREF dimmed = picturePixel(666), ready = picturePixel(664), lit = picturePixel(665);
    ASSERT_NE(dimmed, ready);
    ASSERT_NE(ready, lit);
    EXPECT_FALSE(clear->IsWindowEnabled());
    EXPECT_EQ(shown(), dimmed);

    dialog.SetAlarmState(TRUE, EMAP_KIND_CAMERA, 5, 0, nullptr);
    EXPECT_TRUE(clear->IsWindowEnabled());
    EXPECT_EQ(shown(), ready);
    CRect r;
    clear->GetWindowRect(&r);
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y, 100);
    EXPECT_EQ(shown(), lit);
    gui::InjectMouseMove(r.right + 200, r.bottom + 200, 200);
    EXPECT_EQ(shown(), ready);

    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EMAP_CLEAR, BN_CLICKED), LPARAM(clear->m_hWnd));
    EXPECT_FALSE(dialog.HasAlarms());
    EXPECT_FALSE(clear->IsWindowEnabled());
    EXPECT_EQ(shown(), dimmed);
}

// The map tree shows each item's picture: a map's bitmap, the camera and alarm points' icons.
TEST_F(EmapWindows, TreeItemsShowTheirKindsPicture) {
    CTreeCtrl& tree = dialog.TreeWnd().Tree();
    CImageList* images = tree.GetImageList(TVSIL_NORMAL);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), 4);
    CBitmap map;
    ASSERT_TRUE(map.LoadBitmap(1089));
    CDC mapDc;
    mapDc.CreateCompatibleDC(nullptr);
    CBitmap* old = mapDc.SelectObject(&map);
    const COLORREF mapPixel = mapDc.GetPixel(3, 8);
    mapDc.SelectObject(old);
    // A pixel of the picture left of each item's label: the map's sheet, the icons' discs.
    const std::pair<const char*, std::pair<CPoint, COLORREF>> items[] = {
        {"floor", {CPoint(3, 8), mapPixel}},
        {"cam", {CPoint(8, 2), RGB(0x28, 0x78, 0xDC)}},
        {"input", {CPoint(8, 2), RGB(0xE6, 0x78, 0x14)}}};
    tree.UpdateWindow();
    CClientDC dc(&tree);
    for (const auto& [name, at] : items) {
        SCOPED_TRACE(name);
        HTREEITEM item = nullptr;
        for (HTREEITEM i = tree.GetRootItem(); i && !item; i = tree.GetChildItem(i))
            for (HTREEITEM j = i; j && !item; j = tree.GetNextSiblingItem(j))
                if (tree.GetItemText(j) == name)
                    item = j;
        ASSERT_NE(item, nullptr);
        CRect label;
        ASSERT_TRUE(tree.GetItemRect(item, &label, TRUE));
        const CPoint picture(label.left - 18, label.CenterPoint().y - 8);
        EXPECT_EQ(dc.GetPixel(picture + at.first), at.second);
    }
}

// With more maps than the tree shows, its skinned scroll bar stands at the tree's right edge.
struct EmapManyMaps : EmapWindows {
    void MoreRecords() override {
        for (int i = 0; i < 60; ++i) {
            EMAP_INFO m;
            m.Highlsh = 0;
            std::snprintf(m.MapName, sizeof m.MapName, "map %d", i);
            std::strcpy(m.SavePath, plan.c_str());
            store.AddMap(&m);
        }
    }
};

TEST_F(EmapManyMaps, TheTreeScrollsWithTheSkinnedBar) {
    CEmapTreeWnd& pane = dialog.TreeWnd();
    CSkinScrollWnd* frame = SkinScrollFrameOf(pane.Tree().m_hWnd);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame, pane.ScrollFrame());
    Pump();
    CRect client, framed, bar;
    pane.GetClientRect(&client);
    pane.ClientToScreen(&client);
    frame->GetWindowRect(&framed);
    EXPECT_EQ(framed, client); // the frame fills the tree's pane
    EXPECT_TRUE(tavo::test::ShowsSkinnedVerticalBar(*frame));
    // The bar is drawn from the skin: its arrow is not the plain bar's face.
    frame->m_sbVert.GetWindowRect(&bar);
    frame->m_sbVert.UpdateWindow();
    CClientDC dc(&frame->m_sbVert);
    EXPECT_NE(dc.GetPixel(bar.Width() / 2, 2), ::GetSysColor(COLOR_BTNFACE));
    gui::SaveDesktopPng((::testing::TempDir() + "emap_tree_scroll.png").c_str());
    dialog.DestroyWindow();
    EXPECT_EQ(SkinScrollFrameOf(pane.Tree().m_hWnd), nullptr);
}

// Elements show the icon resource of their type (24 x 24, centred at the top, the name below); a
// type without an icon shows the name alone, and a new type brings its own icon.
TEST_F(EmapWindows, ElementsShowTheIconOfTheirType) {
    CEMapElement* cam = Element("cam");
    ASSERT_NE(cam, nullptr);
    // Each style has its own disc colour (its icon's pixel at the disc's top).
    const std::pair<LONG, COLORREF> styles[] = {{593, RGB(0x28, 0x78, 0xDC)},
                                                {594, RGB(0x1E, 0x9A, 0xA8)},
                                                {598, RGB(0xD0, 0x28, 0x28)},
                                                {603, RGB(0x2E, 0x8A, 0xC8)}};
    for (auto [type, disc] : styles) {
        SCOPED_TRACE(type);
        cam->SetIcon(type);
        ASSERT_NE(cam->Icon(), nullptr);
        Pump();
        cam->UpdateWindow();
        CRect c;
        cam->GetClientRect(&c);
        CClientDC dc(cam);
        EXPECT_EQ(dc.GetPixel((c.Width() - 24) / 2 + 12, 3), disc);
    }
    CRect withIcon;
    cam->GetClientRect(&withIcon);
    cam->SetIcon(9999);
    EXPECT_EQ(cam->Icon(), nullptr);
    CRect without;
    cam->GetClientRect(&without);
    EXPECT_EQ(without.Height(), withIcon.Height() - 24);
    cam->SetIcon(593);
}

// The floor (1) holds a link "door" to its child map "hall" (2); "annex" (3) is a second top-level map.
struct EmapNavigation : EmapWindows {
    void MoreRecords() override {
        for (auto [name, parent] : {std::pair{"hall", 1}, std::pair{"annex", 0}}) {
            EMAP_INFO m;
            m.Highlsh = parent;
            std::strcpy(m.MapName, name);
            std::strcpy(m.SavePath, plan.c_str());
            store.AddMap(&m);
        }
        EMAP_ELEMENT_INFO link;
        link.MapBelongLsh = 1;
        std::strcpy(link.ElementName, "door");
        link.ElementType = 602;
        link.LinkObjectLsh = 2;
        store.AddElement(&link);
    }
    void Click(UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(UINT id) { return dialog.HiddenButton(id)->IsWindowEnabled(); }
    std::vector<LONG> ListRows() {
        std::vector<LONG> rows;
        for (int i = 0; i < dialog.MapList().GetCount(); ++i)
            rows.push_back(static_cast<LONG>(dialog.MapList().GetItemData(i)));
        return rows;
    }
    LONG ListSelected() {
        return static_cast<LONG>(dialog.MapList().GetItemData(dialog.MapList().GetCurSel()));
    }
};

TEST_F(EmapNavigation, HistoryBackForwardParentAndTheMapList) {
    ASSERT_EQ(g_CurMapLsh, 1);
    EXPECT_EQ(ListRows(), (std::vector<LONG>{1, 2, 3})); // depth first: the child after its parent
    EXPECT_FALSE(Enabled(IDC_EMAP_HISTORY_BACK));
    EXPECT_FALSE(Enabled(IDC_EMAP_HISTORY_FORWARD));
    EXPECT_FALSE(Enabled(IDC_EMAP_PARENT));

    // Choosing a row of the map list opens that map with a history entry.
    dialog.MapList().SetCurSel(2);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EMAP_MAPLIST, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(dialog.MapList().m_hWnd));
    EXPECT_EQ(g_CurMapLsh, 3);
    EXPECT_TRUE(Enabled(IDC_EMAP_HISTORY_BACK));

    Click(IDC_EMAP_HISTORY_BACK);
    EXPECT_EQ(g_CurMapLsh, 1);
    EXPECT_EQ(ListSelected(), 1);
    EXPECT_FALSE(Enabled(IDC_EMAP_HISTORY_BACK));
    EXPECT_TRUE(Enabled(IDC_EMAP_HISTORY_FORWARD));
    Click(IDC_EMAP_HISTORY_FORWARD);
    EXPECT_EQ(g_CurMapLsh, 3);
    EXPECT_FALSE(Enabled(IDC_EMAP_HISTORY_FORWARD));
    Click(IDC_EMAP_HISTORY_BACK);

    // A link opens its map; the parent button goes back up with a new entry.
    EXPECT_TRUE(dialog.OpenLinkedMap("door", -1));
    EXPECT_EQ(g_CurMapLsh, 2);
    EXPECT_EQ(ListSelected(), 2);
    EXPECT_TRUE(Enabled(IDC_EMAP_PARENT));
    Click(IDC_EMAP_PARENT);
    EXPECT_EQ(g_CurMapLsh, 1);
    EXPECT_EQ(dialog.History(), (std::vector<LONG>{1, 3, 2, 1}));

    // Following the link again after stepping back reuses the history's last entry.
    EXPECT_TRUE(dialog.OpenLinkedMap("door", -1));
    Click(IDC_EMAP_HISTORY_BACK);
    EXPECT_EQ(g_CurMapLsh, 1);
    EXPECT_TRUE(dialog.OpenLinkedMap("door", -1));
    EXPECT_EQ(dialog.History(), (std::vector<LONG>{1, 3, 2, 1, 2}));
    EXPECT_EQ(dialog.HistoryPos(), 4);

    // Deleting the open map takes its entries out of the history and its row out of the list.
    dialog.m_autoAnswer = IDYES;
    dialog.DeleteCurMap();
    EXPECT_EQ(g_CurMapLsh, 1);
    EXPECT_EQ(dialog.History(), (std::vector<LONG>{1, 3, 1, 1}));
    EXPECT_EQ(dialog.HistoryPos(), 3);
    EXPECT_EQ(ListRows(), (std::vector<LONG>{1, 3}));

    // The history keeps the newest 201 entries.
    for (int i = 0; i < 202; ++i)
        dialog.OpenMap(i % 2 ? 1 : 3, TRUE);
    EXPECT_EQ(dialog.History().size(), 201u);
    EXPECT_EQ(dialog.HistoryPos(), 200);
}

TEST_F(EmapNavigation, ListTabHidesTheTreeAndZoomCommands) {
    CRect canvas;
    dialog.Canvas().GetWindowRect(&canvas);
    dialog.ScreenToClient(&canvas);
    EXPECT_EQ(canvas.left, 238);
    // The tab's picture points where the next click moves the tree's edge: left to hide, right to
    // show (the arrow's tip in the glyph colour).
    auto tipAt = [&](int x) {
        dialog.ListTab().Invalidate();
        dialog.ListTab().UpdateWindow();
        CClientDC dc(&dialog.ListTab());
        return dc.GetPixel(x, 25) == RGB(0xC8, 0xC4, 0xBC);
    };
    EXPECT_TRUE(dialog.ListTab().GetStyle() & BS_OWNERDRAW);
    EXPECT_TRUE(tipAt(4));
    EXPECT_FALSE(tipAt(8));
    Click(IDC_EMAP_LIST_TAB);
    EXPECT_TRUE(dialog.IsTreeHidden());
    EXPECT_FALSE(dialog.TreeWnd().IsWindowVisible());
    dialog.Canvas().GetWindowRect(&canvas);
    dialog.ScreenToClient(&canvas);
    EXPECT_EQ(canvas.left, 13);
    EXPECT_TRUE(tipAt(8));
    EXPECT_FALSE(tipAt(4));
    Click(IDC_EMAP_LIST_TAB);
    EXPECT_TRUE(dialog.TreeWnd().IsWindowVisible());
    EXPECT_TRUE(tipAt(4));

    dialog.ZoomMenuCommand(ID_EMAP_MENU_FIT);
    EXPECT_EQ(dialog.Canvas().ZoomLevel(), -1);
    dialog.ZoomMenuCommand(ID_EMAP_MENU_ACTUAL);
    EXPECT_EQ(dialog.Canvas().ZoomLevel(), 10);
    Click(IDC_EMAP_DLG_ZOOM_IN);
    EXPECT_EQ(dialog.Canvas().ZoomLevel(), 11);
    Click(IDC_EMAP_DLG_ZOOM_OUT);
    Click(IDC_EMAP_DLG_ZOOM_OUT);
    EXPECT_EQ(dialog.Canvas().ZoomLevel(), 9);
}

// The text a tooltip of the desktop gives the control; empty when no tooltip knows the control.
std::string TipOf(CWnd* control) {
    struct Search {
        HWND control;
        std::string text;
    } search{control ? control->GetSafeHwnd() : nullptr, {}};
    if (!search.control)
        return {};
    EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            char cls[64] = "";
            GetClassName(wnd, cls, sizeof cls);
            if (std::strcmp(cls, TOOLTIPS_CLASS) != 0)
                return TRUE;
            char buffer[256] = "";
            TOOLINFO info{};
            info.cbSize = sizeof info;
            info.uFlags = TTF_IDISHWND;
            info.hwnd = ::GetParent(s->control);
            info.uId = reinterpret_cast<UINT_PTR>(s->control);
            info.lpszText = buffer;
            ::SendMessage(wnd, TTM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(&info));
            s->text = buffer;
            return s->text.empty();
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}

TEST_F(EmapNavigation, ButtonsTipTheirTexts) {
    CEmapEditDlg mapDialog(EMAP_KIND_MAP, 0, -1, -1, TRUE, nullptr);
    ASSERT_TRUE(mapDialog.CreateModeless(nullptr));
    auto* mapPage = dynamic_cast<CEmapNew_Map*>(mapDialog.Page());
    ASSERT_NE(mapPage, nullptr);
    CDlgEmapZoomCtrl& zoom = dialog.Canvas().ZoomCtrl();
    const struct {
        CWnd* control;
        UINT text;
    } cases[] = {
        {zoom.GetDlgItem(IDC_EMAP_PAN_UP), 2201},
        {zoom.GetDlgItem(IDC_EMAP_PAN_DOWN), 2202},
        {zoom.GetDlgItem(IDC_EMAP_PAN_LEFT), 2203},
        {zoom.GetDlgItem(IDC_EMAP_PAN_RIGHT), 2204},
        {zoom.GetDlgItem(IDC_EMAP_ACTUAL), 2205},
        {zoom.GetDlgItem(IDC_EMAP_ZOOM_IN), 4709},
        {zoom.GetDlgItem(IDC_EMAP_ZOOM_OUT), 4710},
        {dialog.Canvas().Overview().GetDlgItem(IDC_EMAP_COLLAPSE), 2206},
        {dialog.GetDlgItem(IDC_EMAP_EDIT), 2212},
        {dialog.GetDlgItem(IDC_EMAP_CLEAR), 2213},
        {&dialog.ListTab(), 2215},
        {&dialog.Panel().Button(1589), 2216},
        {mapPage->GetDlgItem(1181), 1167},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(c.control, nullptr);
        EXPECT_FALSE(EmapLoadStr(c.text).IsEmpty());
        EXPECT_EQ(TipOf(c.control), static_cast<LPCSTR>(EmapLoadStr(c.text)));
    }
    mapDialog.DestroyWindow();

    // The list tab's tip says what the next click does.
    Click(IDC_EMAP_LIST_TAB);
    EXPECT_EQ(TipOf(&dialog.ListTab()), static_cast<LPCSTR>(EmapLoadStr(2217)));
    Click(IDC_EMAP_LIST_TAB);
    EXPECT_EQ(TipOf(&dialog.ListTab()), static_cast<LPCSTR>(EmapLoadStr(2215)));
}

// Cameras 0 to 2 and alarm inputs 0 and 1 (both port 2); camera 1 and input 0 are linked on the
// first map, input 1 on a second map.
struct EmapElementPages : ::testing::Test {
    EmapMemoryStore store;
    LONG floor = 0, cellar = 0, cameraPoint = 0, inputPoint = 0;

    void SetUp() override {
        ASSERT_TRUE(kRegistered);
        InstallEmapStrings();
        const char* cams[3] = {"Lobby", "Gate", "Gate 2"};
        for (int i = 0; i < 3; ++i) {
            theApp.m_Dev[i].IsUsed = 1;
            std::strcpy(theApp.m_Dev[i].Camera.CameraName, cams[i]);
        }
        for (int i = 0; i < 2; ++i) {
            theApp.m_Sensor[i].IsUsed = 1;
            theApp.m_Sensor[i].byIndex = 2;
            std::strcpy(theApp.m_Sensor[i].SensorName, i ? "Window" : "Door");
        }
        floor = Map("floor");
        cellar = Map("cellar");
        cameraPoint = Element(floor, "gate cam", 593, 1, 0);
        inputPoint = Element(floor, "door", 597, 0, 2);
        Element(cellar, "window", 597, 1, 2);
        EmapData().SetStore(&store);
        EmapData().InitData();
        g_CurMapLsh = floor;
    }
    void TearDown() override {
        g_CurMapLsh = -1;
        EmapData().SetStore(nullptr);
        for (int i = 0; i < 3; ++i)
            theApp.m_Dev[i].Record() = NvrDevRecord();
        for (int i = 0; i < 2; ++i)
            theApp.m_Sensor[i] = SensorDeviceRecord();
    }
    LONG Map(const char* name) {
        EMAP_INFO m;
        m.Highlsh = 0;
        std::strcpy(m.MapName, name);
        store.AddMap(&m);
        return m.Maplsh;
    }
    LONG Element(LONG map, const char* name, LONG type, LONG link, LONG temp) {
        EMAP_ELEMENT_INFO e;
        e.MapBelongLsh = map;
        std::strcpy(e.ElementName, name);
        e.ElementType = type;
        e.LinkObjectLsh = link;
        e.LinkObjectTemp = temp;
        store.AddElement(&e);
        return e.ElementLsh;
    }
    static std::vector<bool> Greyed(CEmapElementPage* page) {
        std::vector<bool> rows;
        for (int i = 0; i < page->RowCount(); ++i)
            rows.push_back(page->RowGreyed(i));
        return rows;
    }
    static int RowOf(CEmapElementPage* page, LONG data) {
        for (int i = 0; i < page->RowCount(); ++i)
            if (static_cast<LONG>(page->List().GetItemData(i)) == data)
                return i;
        return -1;
    }
    static CString Text(CEmapElementPage* page, UINT id) {
        CString text;
        page->GetDlgItemText(id, text);
        return text;
    }
};

TEST_F(EmapElementPages, RowsLinkedElsewhereAreGreyedAndRefused) {
    struct Case {
        LONG kind, id;
        std::vector<bool> greyed;
        LONG ticked, refused, taken;
    };
    const Case cases[] = {
        // A new camera point: camera 1 belongs to another point.
        {EMAP_KIND_CAMERA, -1, {false, true, false}, -1, 1, 2},
        // The point of camera 1 itself: its own camera stays usable.
        {EMAP_KIND_CAMERA, cameraPoint, {false, false, false}, 1, -1, 0},
        // The door's point: the window (same port, on another map) is greyed.
        {EMAP_KIND_ALARM, inputPoint, {false, true}, 2, 102, -1},
        // A new alarm point: both inputs are taken.
        {EMAP_KIND_ALARM, -1, {true, true}, -1, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 1000 + c.id);
        CEmapEditDlg dialog(c.kind, floor, -1, c.id, c.id < 0, nullptr);
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        auto* page = dynamic_cast<CEmapElementPage*>(dialog.Page());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Greyed(page), c.greyed);
        EXPECT_EQ(page->m_selected, c.ticked);
        if (c.refused >= 0) {
            EXPECT_FALSE(page->TickRow(c.refused));
            EXPECT_EQ(page->m_selected, c.ticked);
            EXPECT_TRUE(page->RowGreyed(RowOf(page, c.refused)));
        }
        if (c.taken >= 0) {
            EXPECT_TRUE(page->TickRow(c.taken));
            EXPECT_EQ(page->m_selected, c.taken);
        }
        dialog.DestroyWindow();
    }
}

// Thirty cameras, maps and alarm inputs are more than any element page's list shows: each list
// scrolls with the program's skinned bar (pictures: emap_element_scroll_<kind>.png).
TEST_F(EmapElementPages, ElementListsScrollWithTheSkinnedBar) {
    for (int i = 0; i < 30; ++i) {
        theApp.m_Dev[i].IsUsed = 1;
        std::snprintf(theApp.m_Dev[i].Camera.CameraName, sizeof theApp.m_Dev[i].Camera.CameraName, "Cam %d",
                      i);
        theApp.m_Sensor[i].IsUsed = 1;
        theApp.m_Sensor[i].byIndex = 1;
        std::snprintf(theApp.m_Sensor[i].SensorName, sizeof theApp.m_Sensor[i].SensorName, "Input %d", i);
        Map(("map " + std::to_string(i)).c_str());
    }
    EmapData().InitData();
    for (LONG kind : {EMAP_KIND_CAMERA, EMAP_KIND_LINK, EMAP_KIND_ALARM}) {
        SCOPED_TRACE(kind);
        CEmapEditDlg dialog(kind, floor, -1, -1, TRUE, nullptr);
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        dialog.ShowWindow(SW_SHOW);
        Pump();
        auto* page = dynamic_cast<CEmapElementPage*>(dialog.Page());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->ScrollFrame(), nullptr);
        EXPECT_EQ(SkinScrollFrameOf(page->List().m_hWnd), page->ScrollFrame());
        EXPECT_TRUE(tavo::test::ScrollsWithSkinnedBar(*page->ScrollFrame()));
        // The columns fill the list beside a plain bar; the skinned one, wider, needs no bar across.
        EXPECT_FALSE(page->ScrollFrame()->m_sbHorz.IsWindowVisible());
        gui::SaveDesktopPng(
            (::testing::TempDir() + "emap_element_scroll_" + std::to_string(kind) + ".png").c_str());
        dialog.DestroyWindow();
    }
    // The fixture's tear-down clears its own three cameras and two inputs; the rest set here go too.
    for (int i = 3; i < 30; ++i)
        theApp.m_Dev[i].Record() = NvrDevRecord();
    for (int i = 2; i < 30; ++i)
        theApp.m_Sensor[i] = SensorDeviceRecord();
}

TEST_F(EmapElementPages, HiddenSearchTicksTheFirstMatchingCamera) {
    CEmapEditDlg dialog(EMAP_KIND_CAMERA, floor, -1, -1, TRUE, nullptr);
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    auto* page = dynamic_cast<CEmapElementPage*>(dialog.Page());
    ASSERT_NE(page, nullptr);
    CWnd* search = page->GetDlgItem(1189);
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->IsWindowVisible());
    const CString name = Text(page, 1187);

    // Typing into the search edit ticks the first row that begins with the text (case counts),
    // and leaves the name alone; a camera linked elsewhere is not ticked.
    page->SetDlgItemText(1189, "lob");
    EXPECT_EQ(page->m_selected, -1);
    page->SetDlgItemText(1189, "Lob");
    EXPECT_EQ(page->m_selected, 0);
    EXPECT_EQ(Text(page, 1187), name);
    page->SetDlgItemText(1189, "Gate");
    EXPECT_EQ(page->m_selected, 0);

    // A click writes the camera's name into the name and the search text without searching again
    // (which would tick the first "Gate").
    EXPECT_TRUE(page->TickRow(2));
    EXPECT_EQ(Text(page, 1187), "Gate 2");
    EXPECT_EQ(Text(page, 1189), "Gate 2");
    EXPECT_EQ(page->m_selected, 2);

    // Read-only: the search ticks nothing.
    page->SetEditable(FALSE);
    page->SetDlgItemText(1189, "Lob");
    EXPECT_EQ(page->m_selected, 2);
    dialog.DestroyWindow();
}

// A map's picture is stored relative to the program folder: the copy is found again after the
// folder moves, and a replaced copy is deleted there.
TEST(EmapMapPage, PicturesAreStoredRelativeToTheProgramFolder) {
    ASSERT_TRUE(kRegistered);
    InstallEmapStrings();
    EmapMemoryStore store;
    EmapData().SetStore(&store);
    EmapData().InitData(); // no maps of other tests in the cache
    // Checked before the page takes it, so that a bad picture fails here and not in a message box.
    auto picture = [](const std::string& path) {
        gui::Picture p;
        p.width = 40;
        p.height = 30;
        p.pixels.assign(size_t(p.width) * p.height, 0xFF3080C0u);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(gui::SavePicture(p, path.c_str(), gui::PictureFormat::Png));
        EXPECT_EQ(CheckEmapPicture(path), 0u) << path;
        return path;
    };
    win32::testing::TempProgramFolder root;
    const std::string before = root.Path() + "/before", after = root.Path() + "/after";
    std::filesystem::create_directories(before);
    setenv("TAVO_HOME", before.c_str(), 1);
    SetAppProgramPath(nullptr);
    CEmapNew_Map page;
    page.InitForAdd(0, 0);
    page.m_name = "floor";
    ASSERT_TRUE(page.ChoosePicture(picture(root.Path() + "/plans/floor.v2.png").c_str()));
    const LONG map = page.Save();
    ASSERT_GT(map, 0);
    ASSERT_EQ(store.maps.size(), 1u);
    const std::string stored = store.maps[0].SavePath;
    EXPECT_EQ(stored.rfind("Emap\\floor_", 0), 0u) << stored;
    EXPECT_EQ(stored.substr(stored.size() - 4), ".png") << stored;

    // The program folder moves: the map's picture is the moved copy, and keeping it copies nothing.
    std::filesystem::rename(before, after);
    setenv("TAVO_HOME", after.c_str(), 1);
    SetAppProgramPath(nullptr);
    CEmapNew_Map again;
    ASSERT_EQ(again.LoadForEdit(0, map), 0);
    const std::string shown = static_cast<LPCSTR>(again.m_path);
    EXPECT_EQ(shown, EmapPicturePath(stored));
    ASSERT_EQ(CheckEmapPicture(shown), 0u) << shown;
    EXPECT_EQ(again.Save(), map);
    EXPECT_EQ(std::string(store.maps[0].SavePath), stored);
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(after + "/Emap"))
            names.push_back("Emap\\" + entry.path().filename().string());
        return names;
    };
    EXPECT_EQ(files(), std::vector<std::string>{stored});

    // Another picture replaces it: the new copy is stored relative, the old one is deleted.
    ASSERT_TRUE(again.ChoosePicture(picture(root.Path() + "/plans/hall.png").c_str()));
    EXPECT_EQ(again.Save(), map);
    const std::string replaced = store.maps[0].SavePath;
    EXPECT_EQ(replaced.rfind("Emap\\hall_", 0), 0u) << replaced;
    EXPECT_EQ(CheckEmapPicture(EmapPicturePath(replaced)), 0u);
    EXPECT_EQ(files(), std::vector<std::string>{replaced});

    SetAppProgramPath(nullptr);
    EmapData().SetStore(nullptr);
}

// Restoring or maximising the e-map frame shows its live pop-ups again.
class CEmapFrameProbe : public CEmapFrame {
public:
    std::vector<int> modes;
    void ShowPreviewWnds(int mode) override {
        modes.push_back(mode);
        CEmapFrame::ShowPreviewWnds(mode);
    }
};

TEST(EmapFrame, RestoreAndMaximiseShowThePopUpsAgain) {
    ASSERT_TRUE(kRegistered);
    auto* frame = new CEmapFrameProbe; // freed when its window is destroyed
    ASSERT_TRUE(frame->LoadFrame(128, WS_OVERLAPPEDWINDOW, nullptr));
    frame->ShowWindow(SW_SHOW);
    Pump();
    for (UINT command : {UINT(SC_MAXIMIZE), UINT(SC_RESTORE)}) {
        frame->modes.clear();
        frame->SendMessage(WM_SYSCOMMAND, command);
        Pump();
        EXPECT_NE(std::find(frame->modes.begin(), frame->modes.end(), 2), frame->modes.end()) << command;
    }
    frame->DestroyWindow();
}

TEST(EmapForward, MarksFromAnotherThreadArriveOnTheWindowsThread) {
    ASSERT_TRUE(kRegistered);
    CTop top;
    ASSERT_TRUE(top.Open());
    CEmapAlarmForward forward;
    forward.EmapAlarm(3, 5, 0, StoredOleTime()); // no window yet: dropped
    forward.SetFrameWindow(top.m_hWnd);
    std::thread engine([&] { forward.EmapAlarm(3, 5, 0, StoredOleTime()); });
    engine.join();
    Pump();
    ASSERT_EQ(top.got.size(), 1u);
    EXPECT_EQ(top.handledOn, GetCurrentThreadId());
    std::unique_ptr<EMAP_ALARM_INFO> info(reinterpret_cast<EMAP_ALARM_INFO*>(top.got[0].second));
    EXPECT_EQ(info->kind, 3);
    EXPECT_EQ(info->source, 5);
    EXPECT_FALSE(forward.SmsReady());
    EXPECT_EQ(forward.SendTestMail(MailInfoRecord()), -1);
    top.DestroyWindow();
}

} // namespace
