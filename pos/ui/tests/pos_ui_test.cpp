// The POS windows headless: the source form's checks, the till text as it is shown, the rule
// editor capturing from two configured sources and marking items, the source test over its test
// view, the rule list's import and export, the source list's add and the display page's stored region.
#include "tests/support/address_field.h"
#include "tests/support/box_app.h"
#include "tests/support/mfc_pump.h"
#include "tests/support/pump.h"
#include "tests/support/scroll_frame.h"
#include "tests/support/pos_fixture.h"
#include "tests/support/temp_db.h"
#include "tests/support/text_room.h"

#include "engine/app_object.h"
#include "engine/quarvane_store.h"
#include "pos/pos_app.h"
#include "pos/pos_search.h"
#include "quarvane/quarvane.h"
#include "pos/ui/pos_form.h"
#include "pos/ui/pos_windows.h"
#include "res/app_resources.h"
#include "ui/small.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"
#include "platform/gui/richedit.h"
#include "platform/gui/user.h"
#include "platform/win32/codepage.h"
#include "platform/win32/test_clock.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

const bool kRegistered = (gui::RegisterResources(nullptr, TavoAppResources()), InitCommonControls(), true);

// A view's text with each line break as "\n": one position, as the view counts it.
std::string ViewText(CWnd& view) {
    CString text;
    view.GetWindowText(text);
    std::string out;
    for (const char* c = text; *c; ++c)
        if (!(c[0] == '\r' && c[1] == '\n'))
            out.push_back(*c);
    return out;
}

// The background of the view's characters [from, to): their colour, or -1 when it is the automatic
// one or not the same for all.
long Background(CWnd& view, LONG from, LONG to) {
    CHARRANGE range{from, to};
    view.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2 format{};
    format.cbSize = sizeof format;
    view.SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    if (!(format.dwMask & CFM_BACKCOLOR) || (format.dwEffects & CFE_AUTOBACKCOLOR))
        return -1;
    return static_cast<long>(format.crBackColor);
}

POS_BASIC Serial(LONG id, const char* name, LONG com) {
    POS_BASIC p;
    p.POSID = id;
    p.Used = 1;
    std::strcpy(p.POSName, name);
    p.Connection.ConnectType = 0;
    p.Connection.Port = com;
    return p;
}

POS_BASIC Network(LONG id, const char* name, const char* address, LONG port) {
    POS_BASIC p;
    p.POSID = id;
    p.Used = 1;
    std::strcpy(p.POSName, name);
    p.Connection.ConnectType = 1;
    std::strcpy(p.Connection.IOServerIP, address);
    p.Connection.Port = port;
    return p;
}

TEST(PosFormTest, ChecksEachFieldAndComparesLikeWithLike) {
    POS_BASIC sources[16];
    sources[0] = Serial(0, "till1", 3);
    sources[1] = Network(1, "till2", "10.0.0.5", 4001);
    auto form = [] {
        posui::PosForm f;
        f.name = "new";
        f.connection = 1;
        f.address = "10.0.0.6";
        f.portText = "4001";
        f.ruleId = 2;
        f.cameras = 1;
        return f;
    };
    struct Case {
        const char* what;
        std::function<void(posui::PosForm&)> change;
        UINT refusal;
    } cases[] = {
        {"valid network", [](posui::PosForm&) {}, 0},
        {"blank name", [](posui::PosForm& f) { f.name = "   "; }, 7049},
        {"quote in name", [](posui::PosForm& f) { f.name = "a'b"; }, 7048},
        {"per-cent in name", [](posui::PosForm& f) { f.name = "a%b"; }, 7048},
        {"duplicate name", [](posui::PosForm& f) { f.name = "till2"; }, 7050},
        {"address 0.0.0.0", [](posui::PosForm& f) { f.address = "0.0.0.0"; }, 7052},
        {"no port", [](posui::PosForm& f) { f.portText = " "; }, 7053},
        {"port 70000", [](posui::PosForm& f) { f.portText = "70000"; }, 7054},
        {"port 0", [](posui::PosForm& f) { f.portText = "0"; }, 7054},
        {"port 00000", [](posui::PosForm& f) { f.portText = "00000"; }, 7054},
        {"same server", [](posui::PosForm& f) { f.address = "10.0.0.5"; }, 7055},
        {"same COM", [](posui::PosForm& f) { f.connection = 0, f.comPort = 3; }, 7051},
        // A COM number equal to the TCP port of a network source is another kind of port.
        {"COM equal to a TCP port", [](posui::PosForm& f) { f.connection = 0, f.comPort = 4001; }, 0},
        {"no rule", [](posui::PosForm& f) { f.ruleId = -1; }, 7056},
        {"no channel", [](posui::PosForm& f) { f.cameras = 0; }, 7057},
    };
    for (const Case& c : cases) {
        posui::PosForm f = form();
        c.change(f);
        POS_BASIC out;
        EXPECT_EQ(posui::CheckPosForm(f, false, false, false, -1, sources, &out), c.refusal) << c.what;
    }
    // A TCP port equal to a COM number is accepted too.
    posui::PosForm f = form();
    f.portText = "3";
    POS_BASIC out;
    EXPECT_EQ(posui::CheckPosForm(f, false, false, false, -1, sources, &out), 0u);
    EXPECT_EQ(out.Connection.Port, 3);
    // Modifying a source keeps its own name and server acceptable.
    f = form();
    f.name = "till2";
    f.address = "10.0.0.5";
    out.POSID = 1;
    EXPECT_EQ(posui::CheckPosForm(f, false, false, true, 1, sources, &out), 0u);
    EXPECT_EQ(out.POSID, 1);
    // The new rule button needs neither rule nor channel; leading blanks are kept; the delay.
    f = form();
    f.name = "  lead";
    f.ruleId = -1;
    f.cameras = 0;
    f.delay = 3;
    EXPECT_EQ(posui::CheckPosForm(f, false, true, false, -1, sources, &out), 0u);
    EXPECT_STREQ(out.POSName, "  lead");
    EXPECT_EQ(out.POSDataDisplay, 3);
    f.showData = false;
    f.cameras = (1ull << 40) | 1;
    f.ruleId = 0;
    EXPECT_EQ(posui::CheckPosForm(f, false, false, false, -1, sources, &out), 0u);
    EXPECT_EQ(out.POSDataDisplay, 0);
    EXPECT_EQ(out.ConnectCamera1, 1u);
    EXPECT_EQ(out.ConnectCamera2, 1u << 8);
}

TEST(PosFormTest, TillTextIsShownEscapedNeverInterpreted) {
    const std::string till = "A\x1b[2J\r\nB\t\xd6\xd0\xff\x81";
    EXPECT_EQ(
        posui::SafePosText(reinterpret_cast<const BYTE*>(till.data()), static_cast<LONG>(till.size()), false),
        "A<1B>[2J B<09>\xd6\xd0<FF><81>");
    EXPECT_EQ(
        posui::SafePosText(reinterpret_cast<const BYTE*>(till.data()), static_cast<LONG>(till.size()), true),
        "A<1B>[2J\nB<09>\xd6\xd0<FF><81>");
    EXPECT_EQ(posui::ComNumberOfName("COM3"), 3);
    EXPECT_EQ(posui::ComNumberOfName("COM12"), 12);
    EXPECT_EQ(posui::ComNumberOfName("/dev/ttyS0"), 0);
}

TEST(PosFormTest, ReplaceItemShowsItsReplacement) {
    const POS_RULE_ITEM replace = Item(POS_ITEM_REPLACE, "\r", "|");
    EXPECT_EQ(posui::ItemContent(replace), "<0D>------>|");
}

// The program folder, database, rule table and configured sources of one test.
class PosWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.ready);
        PosRouteCoreMessages();
        for (POS_BASIC& p : theApp.m_PosBasic)
            p = POS_BASIC();
        theApp.m_PosDisplay = POS_DISPLAY();             // as the fresh database: no display row stored yet
        CHoverList::Hover() = CHoverList::HoverRecord(); // no mark lit by an earlier case's list
        PosHost() = PosUiHost();
        PosHost().ask = [this](const CString& text, UINT) {
            boxes.emplace_back(static_cast<const char*>(text));
            return answer;
        };
        g_PosRuleTable.InitFromDB(); // false while the table is empty
        while (g_PosManagement.GetFreeID() >= 0) {
        }
        for (int id = 0; id < 16; ++id)
            g_PosManagement.PutFreeID(id);
    }
    void TearDown() override {
        for (int id = 0; id < 16; ++id)
            if (g_PosManagement.Object(id))
                g_PosManagement.DeletePOSObject(id);
        for (POS_BASIC& p : theApp.m_PosBasic)
            p = POS_BASIC();
        theApp.m_PosDisplay = POS_DISPLAY();
        PosHost() = PosUiHost();
        if (host.m_hWnd)
            host.DestroyWindow();
    }
    // A configured network source of the manager, running against its own peer.
    void Configure(LONG id, SerialServerPeer& peer) {
        const int got = g_PosManagement.GetFreeID();
        ASSERT_EQ(got, id);
        theApp.m_PosBasic[id] = Network(id, id ? "till-b" : "till-a", "127.0.0.1", peer.port);
        theApp.m_PosBasic[id].RuleID = -1;
        ASSERT_TRUE(g_PosManagement.CreatePOSObject(theApp.m_PosBasic[id]));
        ASSERT_TRUE(g_PosManagement.StartPOS(id));
        ASSERT_TRUE(peer.Accept());
    }
    static void PumpUntil(const std::function<bool()>& done) { tavo::test::PumpUntil(done); }
    // A stored rule with a start and an end marker; its id.
    static LONG AddMarkerRule(const char* name) {
        RULE_PARAM rule;
        rule.RuleID = g_PosRuleTable.GetFreeID();
        rule.Used = 1;
        std::strcpy(rule.RuleName, name);
        PosRuleArgs args;
        args.rule = &rule;
        args.items = {Item(POS_ITEM_START, "S"), Item(POS_ITEM_END, "E")};
        EXPECT_EQ(g_PosRuleTable.AddRule(args), ConfigStatus::Ok);
        return rule.RuleID;
    }
    // The source dialog, when it is run, is filled as a network source on camera 1 and closed with OK.
    static void AnswerSourceDialog(const char* name, LONG port) {
        const std::string shown = name;
        PosHost().runModal = [shown, port](CDialog& dialog) {
            auto& set = static_cast<CDlgPOSSet&>(dialog);
            EXPECT_TRUE(set.Create(IDD_POS_SET, nullptr));
            set.m_name.SetWindowText(shown.c_str());
            set.m_address.SetAddress(127, 0, 0, 1);
            set.m_port.SetWindowText(std::to_string(port).c_str());
            set.m_channels.SetCheck(0, TRUE);
            const bool ok = set.CheckInput(&set.m_record, false, false);
            set.DestroyWindow();
            return static_cast<INT_PTR>(ok ? IDOK : IDCANCEL);
        };
    }

    // The parent of the child pages.
    CWnd* Host() {
        if (!host.m_hWnd)
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
        return &host;
    }

    PosHome home;
    CWnd host;
    std::vector<std::string> boxes;
    int answer = IDYES;
};

// A rule that a configured POS uses can be stored again unchanged; a new name or a deleted item is
// refused with the in-use message and nothing is stored.
TEST_F(PosWindowTest, ARuleInUseIsRefusedOnlyWhenChanged) {
    const LONG id = AddMarkerRule("kept");
    theApp.m_PosBasic[0] = Network(0, "till-a", "127.0.0.1", 4001);
    theApp.m_PosBasic[0].RuleID = id;
    auto open = [&](CDlgPOSRule& editor) {
        editor.m_nMode = 1;
        editor.m_bAllPos = 1;
        editor.m_RuleParam = g_PosRuleTable.GetRule(id);
        ASSERT_TRUE(editor.Create(IDD_POS_RULE, nullptr));
    };
    {
        CDlgPOSRule editor;
        open(editor);
        boxes.clear();
        EXPECT_TRUE(editor.Save());
        EXPECT_TRUE(boxes.empty());
        editor.SetDlgItemText(1061, "renamed");
        EXPECT_FALSE(editor.Save());
        EXPECT_EQ(boxes.size(), 1u);
        editor.DestroyWindow();
    }
    {
        CDlgPOSRule editor;
        open(editor);
        answer = IDYES;
        editor.DeleteItem(0);
        boxes.clear();
        EXPECT_FALSE(editor.Save());
        EXPECT_EQ(boxes.size(), 1u);
        editor.DestroyWindow();
    }
    EXPECT_EQ(std::string(g_PosRuleTable.GetRule(id).RuleName), "kept");
}

// With all 16 rules taken, the editor's OK says that no more rules can be added and stays open.
TEST_F(PosWindowTest, AnAddBeyondSixteenRulesIsRefusedWithTheEditorsMessage) {
    for (int i = 0; i < POS_MAX_RULES; ++i)
        AddMarkerRule(("rule" + std::to_string(i)).c_str());
    CDlgPOSRule editor;
    editor.m_bAllPos = 1;
    ASSERT_TRUE(editor.Create(IDD_POS_RULE, nullptr));
    editor.SetDlgItemText(1061, "one more");
    boxes.clear();
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(boxes, std::vector<std::string>{std::string(PosStr(7029))});
    editor.DestroyWindow();
}

TEST_F(PosWindowTest, CaptureStopsOneSourceAtATimeAndMarksItems) {
    SerialServerPeer a, b;
    Configure(0, a);
    Configure(1, b);
    CDlgPOSRule editor;
    editor.m_bAllPos = 1;
    ASSERT_TRUE(editor.Create(IDD_POS_RULE, nullptr));
    ASSERT_EQ(editor.m_posList.GetCount(), 2);

    // A capture from till-a stops its live source.
    editor.m_posList.SetCurSel(0);
    ASSERT_TRUE(editor.Capture());
    EXPECT_TRUE(g_PosManagement.Object(0)->IsStopped());
    ASSERT_TRUE(a.Accept());
    // A second capture, from till-b, gives till-a its live source back and stops till-b's.
    editor.m_posList.SetCurSel(1);
    ASSERT_TRUE(editor.Capture());
    EXPECT_FALSE(g_PosManagement.Object(0)->IsStopped());
    EXPECT_TRUE(g_PosManagement.Object(1)->IsStopped());
    ASSERT_TRUE(b.Accept());

    b.Send("junk\x02SALE\r\nMILK 1.20\r\nTOTAL 1.20\x03tail");
    PumpUntil([&] { return ViewText(editor.m_raw).find("tail") != std::string::npos; });
    // Shown escaped, with a line break after each <0A>.
    ASSERT_EQ(ViewText(editor.m_raw), "junk<02>SALE<0D><0A>\nMILK 1.20<0D><0A>\nTOTAL 1.20<03>tail");

    // Dragging over "2>S" snaps to the whole escape "<02>S"; the start marker is the escape only.
    const std::string text = ViewText(editor.m_raw);
    editor.SelectRaw(static_cast<LONG>(text.find("<02>")), static_cast<LONG>(text.find("<02>") + 4));
    EXPECT_EQ(std::string(editor.m_strSelText), "<02>");
    editor.MarkSelection(1030);
    editor.SelectRaw(static_cast<LONG>(text.find("<03>") + 1), static_cast<LONG>(text.find("<03>") + 2));
    EXPECT_EQ(std::string(editor.m_strSelText), "<03>");
    editor.MarkSelection(1031);
    const LONG crlf = static_cast<LONG>(text.find("<0D><0A>"));
    editor.SelectRaw(crlf, crlf + 8);
    editor.MarkSelection(1027);
    const LONG milk = static_cast<LONG>(text.find("MILK"));
    editor.SelectRaw(milk, milk + 4);
    PosHost().runModal = [](CDialog& dialog) {
        static_cast<CDlgPOSReplace&>(dialog).m_strReplace = "BREAD";
        return static_cast<INT_PTR>(IDOK);
    };
    editor.MarkSelection(1029);
    ASSERT_EQ(editor.m_RuleItems.size(), 4u);
    EXPECT_EQ(ViewText(editor.m_filtered), "<02>SALE\nBREAD 1.20\nTOTAL 1.20<03>");
    EXPECT_EQ(editor.m_items.GetItemCount(), 4);
    // Rows of different kinds show different pictures, and the delete mark lit differs from the mark dark.
    {
        CImageList* images = editor.m_items.GetImageList(LVSIL_SMALL);
        ASSERT_NE(images, nullptr);
        ASSERT_EQ(images->GetImageCount(), 7);
        CDC mem;
        CBitmap target;
        ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(target.CreateBitmap(16, 16, 1, 32, nullptr));
        CBitmap* old = mem.SelectObject(&target);
        const auto pixels = [&](int image) {
            mem.FillSolidRect(0, 0, 16, 16, RGB(0, 255, 0));
            EXPECT_TRUE(images->Draw(&mem, image, CPoint(0, 0), ILD_TRANSPARENT));
            std::vector<COLORREF> out;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    out.push_back(mem.GetPixel(x, y));
            return out;
        };
        const auto rowImage = [&](int row) {
            LVITEM item{};
            item.mask = LVIF_IMAGE;
            item.iItem = row;
            EXPECT_TRUE(editor.m_items.GetItem(&item));
            return item.iImage;
        };
        EXPECT_EQ(rowImage(0), POS_ITEM_START);
        EXPECT_EQ(rowImage(1), POS_ITEM_END);
        EXPECT_NE(pixels(rowImage(0)), pixels(rowImage(1)));
        EXPECT_NE(pixels(rowImage(2)), pixels(rowImage(3)));
        EXPECT_NE(pixels(5), pixels(6));
        EXPECT_NE(pixels(4), pixels(5));
        mem.SelectObject(old);
    }
    // Each item's search text is coloured in the raw view by its kind, at every place it stands.
    const struct {
        const char* text;
        size_t from; // where in the view to look for it
        long colour;
    } coloured[] = {
        {"<02>", 0, 0xE5E3C5}, {"<03>", 0, 0xABC7D5}, {"<0D><0A>", 0, 0xB1DEBB}, {"<0D><0A>", 20, 0xB1DEBB},
        {"MILK", 0, 0xAD8882}, {"SALE", 0, -1},       {"junk", 0, -1},           {"TOTAL 1.20", 0, -1},
    };
    for (const auto& c : coloured) {
        const size_t at = text.find(c.text, c.from);
        ASSERT_NE(at, std::string::npos) << c.text;
        EXPECT_EQ(Background(editor.m_raw, LONG(at), LONG(at + std::strlen(c.text))), c.colour)
            << c.text << " at " << at;
    }
    // The delete mark of a row lights under the mouse; a click on it asks, and No keeps the item with
    // its mark dark and the row unselected. A click on the row's text asks nothing.
    CRect mark, label;
    ASSERT_TRUE(editor.m_items.GetSubItemRect(3, 2, LVIR_ICON, mark));
    ASSERT_TRUE(editor.m_items.GetSubItemRect(3, 1, LVIR_LABEL, label));
    const auto click = [&](CPoint at) {
        editor.m_items.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        editor.m_items.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        editor.m_items.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    };
    const CPoint onMark(mark.left + 4, mark.CenterPoint().y);
    editor.m_items.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(onMark.x, onMark.y));
    EXPECT_EQ(editor.m_items.CellImage(3, 2), 6);
    boxes.clear();
    answer = IDNO;
    click(onMark);
    EXPECT_EQ(boxes, std::vector<std::string>{std::string(PosStr(7031))});
    EXPECT_EQ(editor.m_RuleItems.size(), 4u);
    EXPECT_EQ(editor.m_items.CellImage(3, 2), 5);
    EXPECT_EQ(editor.m_items.GetItemState(3, LVIS_SELECTED), 0u);
    answer = IDYES;
    click(CPoint(label.left + 4, label.CenterPoint().y));
    EXPECT_EQ(editor.m_RuleItems.size(), 4u);
    // An item deleted takes its colour with it.
    click(onMark); // the replace item
    ASSERT_EQ(editor.m_RuleItems.size(), 3u);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Background(editor.m_raw, LONG(milk), LONG(milk + 4)), -1);
    EXPECT_EQ(Background(editor.m_raw, LONG(text.find("<02>")), LONG(text.find("<02>") + 4)), 0xE5E3C5);
    editor.SelectRaw(milk, milk + 4); // and marked again
    editor.MarkSelection(1029);
    ASSERT_EQ(editor.m_RuleItems.size(), 4u);
    EXPECT_EQ(Background(editor.m_raw, LONG(milk), LONG(milk + 4)), 0xAD8882);

    editor.SetDlgItemText(1061, "shop");
    {
        // A save the database refuses tells the operator once and leaves no rule and no file; its id
        // is free again.
        tavo::test::RefusedWrites refused({"RuleParam"});
        ASSERT_TRUE(refused.Active());
        boxes.clear();
        EXPECT_FALSE(editor.Save());
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_FALSE(g_PosRuleTable.GetRule(0).Used);
        EXPECT_FALSE(std::filesystem::exists(home.RuleFile("shop")));
    }
    ASSERT_TRUE(editor.Save());
    EXPECT_TRUE(g_PosRuleTable.GetRule(editor.m_RuleParam.RuleID).Used);
    EXPECT_TRUE(std::filesystem::exists(home.RuleFile("shop")));
    editor.DestroyWindow();
    // The editor's end starts the source it stopped.
    EXPECT_FALSE(g_PosManagement.Object(1)->IsStopped());
    ASSERT_TRUE(b.Accept());

    // The rule list: the saved rule, exported and imported under another name; a damaged file and a
    // duplicate name are refused.
    CDlgPOSRuleManage rules;
    ASSERT_TRUE(rules.Create(Host()));
    ASSERT_EQ(rules.m_list.GetItemCount(), 1);
    EXPECT_EQ(std::string(rules.m_list.GetItemText(0, 1)),
              std::string(PosStr(7039) + ", " + PosStr(7040) + ", " + PosStr(7036) + ", " + PosStr(7038)));
    const std::string exported = (home.home / "exported.pos").string();
    ASSERT_TRUE(rules.Export(exported));
    const std::string copy = (home.home / "shop2.pos").string();
    std::filesystem::copy_file(exported, copy);
    // The import's file dialog: the operator confirms one file after another; a refused name keeps the
    // dialog open with its message, an accepted one closes it with a rule id reserved.
    static tavo::test::CBoxApp app; // the file dialog's messages
    std::vector<std::string> tried;
    PosHost().runModal = [&](CDialog& dialog) -> INT_PTR {
        auto& files = dynamic_cast<CExtendFileDialog&>(dialog);
        for (const std::string& path : tried) {
            std::strcpy(files.m_ofn.lpstrFile, path.c_str());
            if (!files.OnFileNameOK())
                return IDOK;
        }
        return IDCANCEL;
    };
    const auto import = [&](std::vector<std::string> files) {
        tried = std::move(files);
        app.boxes.clear();
        boxes.clear();
        rules.SendMessage(WM_COMMAND, MAKEWPARAM(1705, BN_CLICKED), 0);
    };
    import({(home.home / "shop.pos").string(), (home.home / (std::string(32, 'x') + ".pos")).string(), copy});
    EXPECT_EQ(app.boxes, (std::vector<std::string>{std::string(PosStr(7071)), std::string(PosStr(7070))}));
    EXPECT_EQ(rules.m_list.GetItemCount(), 2);
    EXPECT_TRUE(std::filesystem::exists(home.RuleFile("shop2")));
    // A damaged file passes the dialog but not the rule table: its reserved id is free again.
    std::ofstream((home.home / "broken.pos").string(), std::ios::binary) << "\x05\x00\x00\x00garbage";
    import({(home.home / "broken.pos").string()});
    EXPECT_TRUE(app.boxes.empty());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(rules.m_list.GetItemCount(), 2);
    std::vector<int> freeIds;
    for (int id; (id = g_PosRuleTable.GetFreeID()) >= 0;)
        freeIds.push_back(id);
    EXPECT_EQ(freeIds.size(), 14u);
    // With every rule slot taken the dialog says so and stays open.
    import({(home.home / "shop3.pos").string()});
    EXPECT_EQ(app.boxes, std::vector<std::string>{std::string(PosStr(7072))});
    EXPECT_EQ(rules.m_list.GetItemCount(), 2);
    for (int id : freeIds)
        EXPECT_TRUE(g_PosRuleTable.PutFreeID(id));
    rules.DestroyWindow();
}

TEST_F(PosWindowTest, TheServerAddressRefusesPasteAndNeedsEveryNumber) {
    theApp.m_Dev[0].IsUsed = 1;
    const LONG rule = AddMarkerRule("r");
    CDlgPOSSet set;
    ASSERT_TRUE(set.Create(IDD_POS_SET, nullptr));
    set.ShowWindow(SW_SHOW);
    set.m_connection.SetCurSel(1);
    set.ShowConnectionControls(1);
    tavo::test::PressPasteInAddress(set.m_address.m_hWnd, "123");
    tavo::test::mfc::Pump();
    EXPECT_TRUE(set.m_address.IsBlank());
    set.m_name.SetWindowText("till");
    set.m_port.SetWindowText("4001");
    set.m_channels.SetCheck(0, TRUE);
    for (int i = 0; i < set.m_rule.GetCount(); ++i)
        if (static_cast<LONG>(set.m_rule.GetItemData(i)) == rule)
            set.m_rule.SetCurSel(i);
    set.m_address.SetAddress(10, 0, 0, 9);
    POS_BASIC out;
    ASSERT_TRUE(set.CheckInput(&out, false, false));
    EXPECT_STREQ(out.Connection.IOServerIP, "10.0.0.9");
    tavo::test::BlankAddressNumber(set.m_address.m_hWnd, 2);
    boxes.clear();
    EXPECT_FALSE(set.CheckInput(&out, false, false));
    EXPECT_EQ(boxes, std::vector<std::string>{std::string(PosStr(7052))});

    // A serial source's rows close up over the hidden address row, 35 pixels apart below the
    // connection row; a network source has them back under the address row.
    const auto top = [&](UINT id) {
        CRect r;
        set.GetDlgItem(id)->GetWindowRect(&r);
        return static_cast<int>(r.top);
    };
    const UINT moved[] = {1449, 1699, 1700, 1719};
    std::vector<int> network;
    for (UINT id : moved)
        network.push_back(top(id));
    EXPECT_GT(network[0], top(1132));
    set.ShowConnectionControls(0);
    EXPECT_EQ(top(1449) - top(1689), 35);
    EXPECT_EQ(top(1699) - top(1689), 35); // New rule
    EXPECT_EQ(top(1719) - top(1689), 70); // the delay
    set.ShowConnectionControls(1);
    for (size_t k = 0; k < network.size(); ++k)
        EXPECT_EQ(top(moved[k]), network[k]) << moved[k];
    set.DestroyWindow();
}

// The POS search panel's "Keyword" box and its four time fields show their texts whole, in either
// language.
TEST_F(PosWindowTest, TheSearchPanelsKeywordAndTimesShowWhole) {
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    HMODULE english = LoadLibrary(library.c_str());
    ASSERT_NE(english, nullptr);
    for (HMODULE resources : {HMODULE(nullptr), english}) {
        AfxSetResourceHandle(resources);
        const char* language = resources ? "English" : "Chinese";
        CDLgPosPLay panel;
        ASSERT_TRUE(panel.Create(Host())) << language;
        panel.SetTimeRange(time_t(CTime(2026, 12, 28, 0, 0, 0).GetTime()),
                           time_t(CTime(2026, 12, 28, 23, 59, 59).GetTime()));
        EXPECT_TRUE(tavo::test::CheckBoxShowsWhole(panel.GetDlgItem(1461)->GetSafeHwnd())) << language;
        for (int picker : {1399, 1405, 1400, 1627})
            EXPECT_TRUE(tavo::test::PickerShowsWhole(panel.GetDlgItem(picker)->GetSafeHwnd()))
                << language << " " << picker << " "
                << tavo::test::WindowTextOf(panel.GetDlgItem(picker)->GetSafeHwnd());
        panel.DestroyWindow();
    }
    AfxSetResourceHandle(nullptr);
    FreeLibrary(english);
}

TEST_F(PosWindowTest, SourceListAddsAndDisplayStoresRegion) {
    theApp.m_Dev[0].IsUsed = 1;
    std::strcpy(theApp.m_Dev[0].Camera.CameraName, "Till cam");
    AddMarkerRule("r");

    SerialServerPeer peer;
    CDlgPOSManage page;
    AnswerSourceDialog("front till", peer.port);
    ASSERT_TRUE(page.Create(Host()));
    EXPECT_EQ(page.m_list.GetItemCount(), 0);
    page.OnAdd();
    ASSERT_EQ(page.m_list.GetItemCount(), 1);
    EXPECT_EQ(std::string(page.m_list.GetItemText(0, 3)), "Till cam");
    EXPECT_EQ(page.m_nSelPosId, 0);
    EXPECT_TRUE(peer.Accept());
    EXPECT_STREQ(theApp.m_PosBasic[0].POSName, "front till");
    page.DestroyWindow();
    theApp.m_Dev[0].Record() = NvrDevRecord();

    CDlgPOSDisplay display;
    display.m_settings = POS_DISPLAY();
    ASSERT_TRUE(display.Create(Host()));
    // The Chinese faces are listed in the program's code page, so they read as themselves.
    for (const char* face : {"宋体", "黑体"})
        EXPECT_GE(display.m_font.FindStringExact(-1, win32::Utf8ToGbk(face).c_str()), 0) << face;
    // The region window lies over the frame that marks its place: the live picture is drawn where
    // nothing covers it.
    CRect placed;
    display.m_region.GetWindowRect(&placed);
    display.ScreenToClient(&placed);
    EXPECT_EQ(display.ChildWindowFromPoint(placed.CenterPoint()), &display.m_region);
    CRect frame;
    display.GetDlgItem(1710)->GetWindowRect(&frame);
    display.ScreenToClient(&frame);
    EXPECT_EQ(frame, placed);
    display.m_region.m_region = CRect(20, 30, 200, 120);
    display.m_region.MoveRegion(-50, 0); // stops at the left edge with its width
    EXPECT_EQ(display.m_region.m_region, CRect(0, 30, 180, 120));
    display.m_region.ResizeRegion(6, -500, 0); // the right handle stops 16 pixels right of the left
    EXPECT_EQ(display.m_region.m_region.right, 16);
    {
        // A refused save leaves the settings in memory as they were and tells the operator.
        const POS_DISPLAY before = theApp.m_PosDisplay;
        tavo::test::RefusedWrites refused({"POSDisplay"});
        ASSERT_TRUE(refused.Active());
        boxes.clear();
        display.OnSave();
        EXPECT_EQ(theApp.m_PosDisplay.RegionRight, before.RegionRight);
        EXPECT_EQ(theApp.m_PosDisplay.Used, before.Used);
        EXPECT_EQ(boxes.size(), 1u);
    }
    display.OnSave();
    EXPECT_EQ(theApp.m_PosDisplay.RegionRight, 16);
    display.DestroyWindow();
}

// The lists of the POS list, the rule list and the source dialog scroll with the program's skinned
// bar when their rows are more than they show: sixteen sources, sixteen rules, forty cameras in
// lists cut to 120 pixels (pictures: pos_scroll_<window>.png).
TEST_F(PosWindowTest, ListsScrollWithTheSkinnedBar) {
    for (LONG id = 0; id < 16; ++id) {
        theApp.m_PosBasic[id] = Network(id, ("till " + std::to_string(id)).c_str(), "10.0.0.5", 4001 + id);
        AddMarkerRule(("rule " + std::to_string(id)).c_str());
    }
    for (int d = 0; d < 40; ++d) {
        theApp.m_Dev[d].IsUsed = 1;
        std::snprintf(theApp.m_Dev[d].Camera.CameraName, sizeof theApp.m_Dev[d].Camera.CameraName, "Cam %d",
                      d);
    }
    CDlgPOSManage sources;
    ASSERT_TRUE(sources.Create(Host()));
    CDlgPOSRuleManage rules;
    ASSERT_TRUE(rules.Create(Host()));
    CDlgPOSSet source;
    ASSERT_TRUE(source.Create(IDD_POS_SET, nullptr));
    const struct {
        CWnd* window;
        CListCtrl* list;
        const char* name;
    } windows[] = {{&sources, &sources.m_list, "sources"},
                   {&rules, &rules.m_list, "rules"},
                   {&source, &source.m_channels, "source"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        for (const auto& other : windows)
            other.window->ShowWindow(other.window == w.window ? SW_SHOW : SW_HIDE);
        tavo::test::Pump();
        CSkinScrollWnd* frame = SkinScrollFrameOf(w.list->m_hWnd);
        ASSERT_NE(frame, nullptr);
        CRect place;
        frame->GetWindowRect(&place);
        frame->SetWindowPos(nullptr, 0, 0, place.Width(), 120, SWP_NOMOVE | SWP_NOZORDER);
        tavo::test::Pump();
        EXPECT_TRUE(tavo::test::ScrollsWithSkinnedBar(*frame));
        gui::SaveDesktopPng((::testing::TempDir() + "pos_scroll_" + w.name + ".png").c_str());
    }
    source.DestroyWindow();
    rules.DestroyWindow();
    sources.DestroyWindow();
    for (int d = 0; d < 40; ++d)
        theApp.m_Dev[d].Record() = NvrDevRecord();
}

// The display page's hidden background colour and opacity: the opacity shown in whole per cent, and
// a change of either reaching the settings only with Save.
TEST_F(PosWindowTest, DisplayPageCarriesBackgroundAndOpacityThroughSave) {
    struct Case {
        BYTE transparence;
        const char* shown;
    } cases[] = {{128, "50%"}, {255, "100%"}, {1, "0%"}};
    for (const Case& c : cases) {
        CDlgPOSDisplay display;
        display.m_settings = theApp.m_PosDisplay;
        display.m_settings.Used = 1;
        display.m_settings.Transparence = c.transparence;
        ASSERT_TRUE(display.Create(Host()));
        CString text;
        display.GetDlgItemText(1713, text);
        EXPECT_EQ(std::string(text), c.shown) << int(c.transparence);
        EXPECT_FALSE(display.GetDlgItem(1221)->IsWindowVisible());
        display.DestroyWindow();
    }
    CDlgPOSDisplay display;
    display.m_settings = theApp.m_PosDisplay;
    display.m_settings.Used = 1;
    display.m_settings.BKColor = 15;
    display.m_settings.Transparence = 255;
    ASSERT_TRUE(display.Create(Host()));
    const POS_DISPLAY before = theApp.m_PosDisplay;
    display.m_background.SetCurSel(4);
    display.m_opacity.SetPos(64);
    EXPECT_EQ(theApp.m_PosDisplay.BKColor, before.BKColor);
    EXPECT_EQ(theApp.m_PosDisplay.Transparence, before.Transparence);
    display.OnSave();
    EXPECT_EQ(theApp.m_PosDisplay.BKColor, 4);
    EXPECT_EQ(theApp.m_PosDisplay.Transparence, 64);
    display.DestroyWindow();
}

// A source added, changed or deleted in the list is stored first: when the database refuses it, the
// stored source, the running one and the list stay as they were and the operator is told.
TEST_F(PosWindowTest, SourceListChangesRefusedByTheDatabaseChangeNothing) {
    theApp.m_Dev[0].IsUsed = 1;
    AddMarkerRule("r");
    SerialServerPeer peer;
    CDlgPOSManage page;
    ASSERT_TRUE(page.Create(Host()));
    const std::string saveFailed(PosStr(7075));
    const auto refusedWith = [&](const std::function<void()>& change) {
        tavo::test::RefusedWrites refused({"POSBasic"});
        ASSERT_TRUE(refused.Active());
        boxes.clear();
        change();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), saveFailed);
    };

    AnswerSourceDialog("front till", peer.port);
    refusedWith([&] { page.OnAdd(); });
    EXPECT_EQ(page.m_list.GetItemCount(), 0);
    EXPECT_EQ(ConfigOwner().PosSource(0).Used, 0);
    EXPECT_EQ(g_PosManagement.Object(0), nullptr);
    page.OnAdd(); // the refused id went back to the free ids
    ASSERT_EQ(page.m_list.GetItemCount(), 1);
    const LONG id = page.m_nSelPosId;
    ASSERT_TRUE(id >= 0 && id < 16);
    ASSERT_TRUE(peer.Accept());

    AnswerSourceDialog("back till", peer.port);
    refusedWith([&] { page.OnModify(); });
    EXPECT_STREQ(ConfigOwner().PosSource(id).POSName, "front till");
    EXPECT_EQ(std::string(page.m_list.GetItemText(0, 0)), "front till");
    ASSERT_TRUE(g_PosManagement.Object(id));
    EXPECT_FALSE(g_PosManagement.Object(id)->IsStopped()) << "the stored source keeps running";

    refusedWith([&] { page.OnDelete(); });
    EXPECT_EQ(page.m_list.GetItemCount(), 1);
    EXPECT_EQ(ConfigOwner().PosSource(id).Used, 1);
    EXPECT_TRUE(g_PosManagement.Object(id));

    page.OnModify();
    EXPECT_STREQ(ConfigOwner().PosSource(id).POSName, "back till");
    EXPECT_TRUE(peer.Accept()) << "the changed source runs again";
    page.OnDelete();
    EXPECT_EQ(page.m_list.GetItemCount(), 0);
    EXPECT_EQ(ConfigOwner().PosSource(id).Used, 0);
    EXPECT_EQ(g_PosManagement.Object(id), nullptr);
    page.DestroyWindow();
    theApp.m_Dev[0].Record() = NvrDevRecord();
}

TEST_F(PosWindowTest, SourceTestPagesOneLineTransactionsAndRestartsTheEditedSource) {
    RULE_PARAM rule;
    rule.RuleID = g_PosRuleTable.GetFreeID();
    rule.Used = 1;
    std::strcpy(rule.RuleName, "t");
    PosRuleArgs args;
    args.rule = &rule;
    args.items = {Item(POS_ITEM_START, "BEGIN"), Item(POS_ITEM_END, "END")};
    ASSERT_EQ(g_PosRuleTable.AddRule(args), ConfigStatus::Ok);
    SerialServerPeer peer;
    Configure(0, peer);
    theApp.m_PosBasic[0].RuleID = rule.RuleID;

    CDlgPOSSet set;
    set.m_nMode = 1;
    set.m_record = theApp.m_PosBasic[0];
    ASSERT_TRUE(set.Create(IDD_POS_SET, nullptr));
    ASSERT_TRUE(set.m_preview.m_hWnd);
    // The test source replaces the edited one on the same serial server; only the channel list,
    // Test and Cancel stay usable.
    ASSERT_TRUE(set.OnTest());
    EXPECT_TRUE(g_PosManagement.Object(0)->IsStopped());
    ASSERT_TRUE(peer.Accept());
    EXPECT_FALSE(set.m_name.IsWindowEnabled());
    EXPECT_FALSE(set.GetDlgItem(IDOK)->IsWindowEnabled());
    EXPECT_TRUE(set.GetDlgItem(1364)->IsWindowEnabled());
    EXPECT_TRUE(set.m_channels.IsWindowEnabled());

    // A transaction of one line is shown as one page, then leaves after its page time.
    EXPECT_EQ(CDlgPOSSet::OnTestText(-1, reinterpret_cast<const BYTE*>(""), 0, &set), 0);
    peer.Send("BEGINSALE 42END");
    PumpUntil([&] { return set.m_preview.m_pager.LineCount() == 1; });
    ASSERT_EQ(set.m_preview.m_pager.LineCount(), 1);
    set.m_preview.m_nPageSeconds = 1;
    set.m_preview.SendMessage(WM_TIMER, 1, 0);
    EXPECT_NE(set.m_preview.m_pager.Page().find("SALE 42"), std::string::npos);
    for (int tick = 1; tick <= 2; ++tick)
        set.m_preview.SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(set.m_preview.m_pager.Page(), "");

    // The second Test ends it: the edited source runs again and the inputs come back.
    EXPECT_FALSE(set.OnTest());
    EXPECT_FALSE(set.IsTesting());
    EXPECT_FALSE(g_PosManagement.Object(0)->IsStopped());
    ASSERT_TRUE(peer.Accept());
    EXPECT_TRUE(set.m_name.IsWindowEnabled());
    EXPECT_TRUE(set.GetDlgItem(1700)->IsWindowEnabled());

    // Closing the dialog during a test restarts the edited source too.
    ASSERT_TRUE(set.OnTest());
    ASSERT_TRUE(peer.Accept());
    set.DestroyWindow();
    EXPECT_FALSE(g_PosManagement.Object(0)->IsStopped());
    EXPECT_TRUE(peer.Accept());

    // Without a rule nothing is tested.
    CDlgPOSSet bare;
    ASSERT_TRUE(bare.Create(IDD_POS_SET, nullptr));
    bare.m_rule.SetCurSel(-1);
    boxes.clear();
    EXPECT_FALSE(bare.OnTest());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(bare.IsTesting());
    bare.DestroyWindow();
}

// The search panel over a store holding three transactions of POS 2: the found list's context menu
// plays the row it was opened on, beside the rows no menu opens; the linked-channel field's tip holds
// the names cut to 79 bytes, never inside a double-byte character.
TEST_F(PosWindowTest, SearchPanelPlaysAFoundRowFromItsMenuAndTipsTheChannels) {
    home.folder.MapFolder('E', "capacity=1025 alloc=sparse");
    ASSERT_EQ(FormatDisk('E', 0), 1);
    ASSERT_TRUE(tavo::test::WaitFor([] { return GetFormatProgress('E') == 100; }, std::chrono::seconds(120)));
    win32::testing::ScopedClockReset clocks;
    constexpr time_t kT0 = 1700000000;
    constexpr WORD kCamera = 5;
    CDiskClass store;
    store.SetLibrary(QuarvaneStoreLibrary());
    SERVICE_PARAM params{};
    params.diskNum = 1;
    params.diskLetters[0] = 'E';
    params.maxRecordTasks = 8;
    params.maxPlaybackTasks = 8;
    ASSERT_EQ(store.Init(&params), 1);
    theApp.m_Dev[kCamera].IsUsed = 1;
    std::vector<BYTE> header(40, 0x48);
    win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0)));
    ASSERT_EQ(store.OpenWriteSession(kCamera, header.data(), 40), 1);
    for (int i = 0; i <= 3; ++i) {
        const time_t at = kT0 + i;
        win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(at)));
        const std::string text = "sale " + std::to_string(i);
        std::vector<BYTE> r(POS_META_HEADER + text.size(), 0);
        r[0] = i < 3 ? 2 : 3; // the last one, of another POS, closes the file
        std::memcpy(&r[4], &at, sizeof(LONGLONG));
        const LONG n = static_cast<LONG>(text.size());
        std::memcpy(&r[20], &n, 4);
        std::memcpy(&r[24], text.data(), text.size());
        ASSERT_EQ(store.WriteMetaData(kCamera, r.data(), DWORD(r.size()), POS_META_MAJOR, POS_META_MINOR), 1);
    }

    // POS 2 is linked to eight cameras of 13-byte names (six double-byte characters and a digit).
    theApp.m_PosBasic[2] = Network(2, "till", "127.0.0.1", 4001);
    const std::string name = win32::Utf8ToGbk("收银台摄像机");
    for (int c = 0; c < 8; ++c) {
        theApp.m_Dev[c].IsUsed = 1;
        std::snprintf(theApp.m_Dev[c].Camera.CameraName, 32, "%s%d", name.c_str(), c);
        theApp.m_PosBasic[2].ConnectCamera1 |= 1u << c;
    }
    PosHost().store = &store;
    struct Played {
        int row = -1, count = 0;
        LONG pos = -1;
    } played;
    PosHost().play = [&](CPosPlayList& list, int row, LONG posId, bool) {
        played = {row, list.Count(), posId};
    };
    std::vector<std::string> menus;
    UINT choice = CDLgPosPLay::ID_PLAY_ROW;
    PosHost().runMenu = [&](CMenu& menu, CPoint, CWnd*) {
        CString text;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            menu.GetMenuString(i, text, MF_BYPOSITION);
            menus.emplace_back(static_cast<const char*>(text));
        }
        return choice;
    };
    CDLgPosPLay panel;
    ASSERT_TRUE(panel.Create(Host()));
    // A header bar names the POS choice right above it.
    HDITEM column{};
    char title[64] = {};
    column.mask = HDI_TEXT;
    column.pszText = title;
    column.cchTextMax = sizeof title;
    ASSERT_TRUE(panel.m_header.GetHeaderCtrl() && panel.m_header.GetHeaderCtrl()->GetItem(0, &column));
    EXPECT_EQ(std::string(title), std::string(PosStr(7081)));
    CRect bar, posChoice;
    panel.m_header.GetWindowRect(&bar);
    panel.GetDlgItem(1681)->GetWindowRect(&posChoice);
    EXPECT_LE(bar.bottom, posChoice.top);
    panel.SetTimeRange(kT0 - 10, kT0 + 10);
    ASSERT_EQ(panel.Search(), 3);

    CString tip;
    panel.m_tip.GetText(tip, &panel.m_channels);
    const std::string tipped = static_cast<const char*>(tip);
    EXPECT_EQ(tipped.size(), 78u); // five names, their commas and four characters of the sixth
    CString field;
    panel.m_channels.GetWindowText(field);
    EXPECT_EQ(std::string(field).substr(0, tipped.size()), tipped);

    const auto rightClick = [&](int row) {
        NMITEMACTIVATE click{};
        click.hdr = {panel.m_list.m_hWnd, 1376, static_cast<UINT>(NM_RCLICK)};
        click.iItem = row;
        panel.SendMessage(WM_NOTIFY, 1376, reinterpret_cast<LPARAM>(&click));
    };
    rightClick(-1);
    EXPECT_TRUE(menus.empty());
    choice = 0; // the menu dismissed
    rightClick(1);
    EXPECT_EQ(menus, std::vector<std::string>{std::string(PosStr(5601))});
    EXPECT_EQ(played.row, -1);
    choice = CDLgPosPLay::ID_PLAY_ROW;
    rightClick(2);
    EXPECT_EQ(played.row, 2);
    EXPECT_EQ(played.count, 3);
    EXPECT_EQ(played.pos, 2);
    panel.DestroyWindow();
    PosHost() = PosUiHost();
    store.Release();
    for (int c = 0; c < 8; ++c)
        theApp.m_Dev[c].Record() = NvrDevRecord();
    theApp.m_Dev[kCamera].Record() = NvrDevRecord();
}

} // namespace
