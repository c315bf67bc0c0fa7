// POS window pages over made-up tills, cameras and a captured receipt.
#include "pos_pages.h"
#include "toolkit_pages.h"

#include "engine/app_object.h"
#include "pos/pos_rule_table.h"
#include "pos/ui/pos_form.h"
#include "pos/ui/pos_windows.h"
#include "res/app_resources.h"

#include "platform/gui/resource.h"

#include <cstring>

namespace {

// Raw bytes as a till sends them: 0x02 in front, 0x03 at the end and CR LF after each line. A hex
// escape swallows every hex digit that follows, so the text after \x02 must not begin with 0-9 or
// A-F; the S of SHOP ends it. Users pass sizeof - 1 to leave out the terminating zero.
const char kReceipt[] = "\x02SHOP 12  TILL 3\r\nMILK 1L        1.20\r\nBREAD          2.10\r\n"
                        "TOTAL          3.30\r\nCASH           5.00\r\n\x03";

// Fills the global state that the POS windows read: four cameras, two rules, two tills, the
// display settings and the host. It changes shared objects, so each page that calls it must end
// with Teardown, after its windows are destroyed.
void Setup() {
    const char* cameras[4] = {"Till 1", "Till 2", "Door", "Store room"};
    for (int c = 0; c < 4; ++c) {
        theApp.m_Dev[c].IsUsed = 1;
        std::strcpy(theApp.m_Dev[c].Camera.CameraName, cameras[c]);
    }
    g_PosRuleTable.Reset();
    const char* rules[2] = {"shop", "market"};
    for (LONG id = 0; id < 2; ++id) {
        RULE_PARAM rule;
        rule.RuleID = id;
        rule.Used = 1;
        std::strcpy(rule.RuleName, rules[id]);
        g_PosRuleTable.SetRuleRecord(rule);
    }
    // Till 0 is the serial one and till 1 the network one; SnapSource picks them by this index.
    // Port holds the serial port number for the first and the network port for the second. Each
    // record is reset first, so fields not named here keep their defaults.
    POS_BASIC& a = theApp.m_PosBasic[0];
    a = POS_BASIC();
    a.POSID = 0;
    a.Used = 1;
    std::strcpy(a.POSName, "Front till");
    a.Connection.ConnectType = 0;
    a.Connection.Port = 3;
    a.Connection.Baudrate = 9600;
    a.Connection.Databit = 8;
    a.ConnectCamera1 = 0x1;
    a.POSDataDisplay = 3;
    POS_BASIC& b = theApp.m_PosBasic[1];
    b = POS_BASIC();
    b.POSID = 1;
    b.Used = 1;
    std::strcpy(b.POSName, "Back till");
    b.Connection.ConnectType = 1;
    std::strcpy(b.Connection.IOServerIP, "192.168.1.40");
    b.Connection.Port = 4001;
    b.ConnectCamera1 = 0x6;
    b.RuleID = 1;
    theApp.m_PosDisplay = POS_DISPLAY();
    std::strcpy(theApp.m_PosDisplay.Font, "Arial");
    theApp.m_PosDisplay.FontColor = 11;
    theApp.m_PosDisplay.Used = 1;
    theApp.m_PosDisplay.RegionTop = 146;
    theApp.m_PosDisplay.RegionRight = 300;
    theApp.m_PosDisplay.RegionBottom = 280;
    PosHost() = PosUiHost();
    // Answers OK to each question without showing anything, so no prompt can hold up the run. It
    // has to follow the reset of PosHost(), which would wipe it.
    PosHost().ask = [](const CString&, UINT) { return IDOK; };
}

// Puts back defaults for the four cameras, all till records, the rule table and the host, which
// also removes the automatic OK answer.
void Teardown() {
    for (int c = 0; c < 4; ++c)
        theApp.m_Dev[c].Record() = NvrDevRecord();
    for (POS_BASIC& p : theApp.m_PosBasic)
        p = POS_BASIC();
    g_PosRuleTable.Reset();
    PosHost() = PosUiHost();
}

bool SnapHub(const char* path, int page) {
    CLanguage language;
    Setup();
    CDlgPOSApp hub;
    hub.Create(IDD_POS_APP, nullptr);
    hub.ShowWindow(SW_SHOW);
    hub.ShowPage(page);
    // Only the rules page is touched, and only if it has a row to write to. The last number of
    // each item below is the byte length of its text: 1 for 0x02, 2 for CR LF, 1 for 0x03.
    if (page == 1 && hub.m_rules.m_list.GetItemCount() > 0) {
        // The rules have no files here: the first row shows the summary a start, line-break, end rule has.
        const PosRuleItemList items = {PosRuleItem(POS_ITEM_START, "\x02", 1),
                                       PosRuleItem(POS_ITEM_LINEBREAK, "\r\n", 2),
                                       PosRuleItem(POS_ITEM_END, "\x03", 1)};
        hub.m_rules.m_list.SetItemText(0, 1, posui::RuleSummary(items).c_str());
    }
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    hub.DestroyWindow();
    Teardown();
    return saved;
}
// The page table calls its functions with a path only, so these wrappers fix the page number of
// the hub.
bool SnapSources(const char* path) {
    return SnapHub(path, 0);
}
bool SnapRules(const char* path) {
    return SnapHub(path, 1);
}
bool SnapDisplay(const char* path) {
    return SnapHub(path, 2);
}

bool SnapSource(const char* path, int id) {
    CLanguage language;
    Setup();
    CDlgPOSSet dialog;
    // Mode and record are set before Create, because a dialog gets WM_INITDIALOG before Create
    // returns and can fill its controls only from what is there by then. The record is a copy of
    // the till, and `id` must be 0 or 1, the two that Setup fills.
    dialog.m_nMode = 1;
    dialog.m_record = theApp.m_PosBasic[id];
    dialog.Create(IDD_POS_SET, nullptr);
    dialog.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    Teardown();
    return saved;
}
bool SnapSourceSerial(const char* path) {
    return SnapSource(path, 0);
}
bool SnapSourceNetwork(const char* path) {
    return SnapSource(path, 1);
}

// A source under test: the inputs locked, a receipt's first page in the test view (no camera here).
bool SnapSourceTest(const char* path) {
    CLanguage language;
    Setup();
    CDlgPOSSet dialog;
    dialog.m_nMode = 1;
    dialog.m_record = theApp.m_PosBasic[0];
    dialog.Create(IDD_POS_SET, nullptr);
    dialog.EnableInputs(false);
    dialog.SetDlgItemText(1364, PosStr(1240));
    const char receipt[] = "SHOP 12  TILL 3\nMILK 1L   1.20\nBREAD     2.10\nTOTAL     3.30\n";
    // Feeds the text in through the dialog's static callback, with the dialog passed as its
    // context, so no till connection is needed. The length leaves out the terminating zero.
    CDlgPOSSet::OnTestText(-1, reinterpret_cast<const BYTE*>(receipt), sizeof receipt - 1, &dialog);
    // Sends the preview its timer message directly, so the picture need not wait for a real timer
    // to fire.
    dialog.m_preview.SendMessage(WM_TIMER, 1, 0);
    dialog.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    Teardown();
    return saved;
}

bool SnapSerialSettings(const char* path) {
    CLanguage language;
    CDlgPOSCOMSet dialog;
    // The dialog gets its five values before Create. The copy needs m_line to have room for all
    // five LONGs. The dialog takes nothing from Setup, so there is no Teardown either.
    const LONG line[5] = {19200, 8, 0, 2, 0};
    std::memcpy(dialog.m_line, line, sizeof line);
    dialog.Create(IDD_POS_COM_SET, nullptr);
    dialog.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    return saved;
}

bool SnapRuleEditor(const char* path) {
    CLanguage language;
    Setup();
    CDlgPOSRule editor;
    editor.m_bAllPos = 1;
    editor.Create(IDD_POS_RULE, nullptr);
    editor.ShowWindow(SW_SHOW);
    editor.SetDlgItemText(1061, "shop");
    // The raw sample goes in first, as the marks refer to text in it, and RefreshViews comes after
    // the last mark. Marks write control bytes as hex in angle brackets: "<02>" is the receipt's
    // first byte and "<0D><0A>" its CR LF pair.
    editor.m_sample.AppendRaw(reinterpret_cast<const BYTE*>(kReceipt), sizeof kReceipt - 1);
    editor.m_sample.MarkItem(POS_ITEM_START, "<02>");
    editor.m_sample.MarkItem(POS_ITEM_END, "<03>");
    editor.m_sample.MarkItem(POS_ITEM_LINEBREAK, "<0D><0A>");
    editor.m_sample.MarkItem(POS_ITEM_REPLACE, "CASH", "PAID");
    editor.RefreshViews();
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    editor.DestroyWindow();
    Teardown();
    return saved;
}

bool SnapReplace(const char* path) {
    CLanguage language;
    CDlgPOSReplace prompt;
    prompt.m_strReplace = "<0D><0A>";
    prompt.Create(IDD_POS_REPLACE, nullptr);
    prompt.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    prompt.DestroyWindow();
    return saved;
}

bool SnapSearch(const char* path) {
    CLanguage language;
    Setup();
    CWnd page;
    page.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 240, 660, nullptr, nullptr);
    CDLgPosPLay panel;
    panel.Create(&page);
    panel.MoveWindow(10, 10, 220, 640);
    panel.ShowWindow(SW_SHOW);
    panel.SetTimeRange(time_t(CTime(2026, 3, 10, 0, 0, 0).GetTime()),
                       time_t(CTime(2026, 3, 10, 23, 59, 59).GetTime()));
    const char* rows[][2] = {{"2026-03-10 09:12:40", "SHOP 12 TILL 3 MILK 1L 1.20 TOTAL 1.20"},
                             {"2026-03-10 09:30:02", "SHOP 12 TILL 3 BREAD 2.10 TOTAL 2.10"},
                             {"2026-03-10 11:05:51", "SHOP 12 TILL 3 COFFEE<1B> 3.80 TOTAL 3.80"}};
    // The rows are written straight into the list, so no search runs. InsertItem returns the row's
    // index, which is then used to set the second column.
    for (int i = 0; i < 3; ++i) {
        const int row = panel.m_list.InsertItem(i, rows[i][0]);
        panel.m_list.SetItemText(row, 1, rows[i][1]);
    }
    panel.m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    panel.DestroyWindow();
    page.DestroyWindow();
    Teardown();
    return saved;
}

} // namespace

int SnapPosPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    // Pictures show the whole desktop, so its size is changed for these pages. The old size is
    // read beforehand and put back after the last page, so that pages drawn later keep theirs.
    gui::SetDesktopSize(980, 700);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"pos-sources", SnapSources},
                                                      {"pos-rules", SnapRules},
                                                      {"pos-display", SnapDisplay},
                                                      {"pos-source-serial", SnapSourceSerial},
                                                      {"pos-source-network", SnapSourceNetwork},
                                                      {"pos-serial-settings", SnapSerialSettings},
                                                      {"pos-rule-editor", SnapRuleEditor},
                                                      {"pos-replace", SnapReplace},
                                                      {"pos-search", SnapSearch},
                                                      {"pos-source-test", SnapSourceTest},
                                                  });
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
