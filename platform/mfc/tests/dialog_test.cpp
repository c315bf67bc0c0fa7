// Dialogs from templates: modal loops ended by Enter and Esc, data exchange, checks, the
// PreTranslateMessage chain and translated texts from the language library.
#include "platform/mfc/frame.h"
#include "platform/mfc/mfc.h"
#include "tests/support/script_wnd.h"

#include "platform/gui/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Drives a settings dialog and a set of control wrappers with scripted input, then compares
// control contents, stored members and window state with expected values. The dialog tests share a
// fixture that registers the resource table returned by this function and creates an owner window.
// Its Run helper loads steps into the owner, starts them and enters DoModal, so the steps run
// inside the modal loop, where they edit controls, inject keys and copy out what they see.
// Assertions on the result follow once the loop has ended. The last two tests stand outside the
// fixture and do their own setup and teardown.
extern "C" const gui::ResourceTable* MfcTestResources();

namespace {

// The values must match the control ids in the dialog template. IDC_MAIN (104) and IDC_SUB (105)
// have to stay adjacent and in this order, because CheckRadioButton treats them as a range and
// m_stream counts from the first.
enum : UINT {
    IDD_SETTINGS = 5001,
    IDC_NAME = 101,
    IDC_PORT,
    IDC_ENABLE,
    IDC_MAIN,
    IDC_SUB,
    IDC_KIND,
    IDC_LEVEL,
    IDC_ADDRESS,
    IDC_DATE
};

// Sends the press and the release together, so no key stays down when the next step runs.
void Key(UINT vk) {
    gui::InjectKey(vk, true);
    gui::InjectKey(vk, false);
}

CString ItemText(HWND dialog, int id) {
    // Text longer than 127 bytes is cut to fit. The zeroed buffer makes a failed read come back as
    // an empty string.
    char text[128] = {};
    ::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// The name field, subclassed so that it tells which characters reach it.
class CLoggingEdit : public CEdit {
public:
    // Not owned, and null turns logging off. Pointing it at the dialog's own key list puts both
    // observers' entries into one sequence, which is what makes their order testable.
    std::vector<std::string>* log = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CHAR && log)
            log->push_back("edit " + std::string(1, static_cast<char>(wParam)));
        // Logged characters still go on to the base class, otherwise nothing would be typed into
        // the field.
        return CEdit::WindowProc(message, wParam, lParam);
    }
};

// The members hold the values between runs: they fill the controls when the dialog opens and take
// the controls' contents when it is accepted. One object can therefore be run several times, each
// run starting from what the last one left.
class CSettingsDlg : public CDialog {
public:
    CLoggingEdit m_nameEdit;
    CSettingsDlg() : CDialog(IDD_SETTINGS) {}
    CString m_name = "\xC7\xB0\xC3\xC5"; // GBK text
    int m_port = 37777;
    int m_enable = BST_CHECKED;
    // Zero-based position in the radio group: 0 is IDC_MAIN, 1 is IDC_SUB.
    int m_stream = 1;
    // Index into the strings added in OnInitDialog, so 2 selects "720P".
    int m_kind = 2;
    int m_level = 30;
    DWORD m_address = MAKEIPADDRESS(192, 168, 1, 20);
    COleDateTime m_date{2026, 3, 14, 0, 0, 0};
    // Upper bound for the port check, kept as a member so that a test can lower it and make a
    // valid-looking number fail.
    int m_maxPort = 65535;
    std::vector<std::string> keys; // what PreTranslateMessage saw, in order
    // Zero, the default, matches no printable character, so nothing typed is held back unless a
    // test sets it.
    UINT swallow = 0;              // a character PreTranslateMessage keeps from the dialog

    BOOL PreTranslateMessage(MSG* msg) override {
        // Key releases are not recorded, so one call to Key adds a single "down" entry with the
        // numeric key code, such as "down 9" for Tab.
        if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
            keys.push_back(msg->message == WM_KEYDOWN
                               ? "down " + std::to_string(msg->wParam)
                               : "pre " + std::string(1, static_cast<char>(msg->wParam)));
            // TRUE marks the message as handled, so it is not dispatched to the edit control. The
            // entry was added above, which is why a swallowed character still shows up as "pre x".
            if (msg->message == WM_CHAR && msg->wParam == swallow)
                return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }

protected:
    BOOL OnInitDialog() override {
        // The strings and the slider range have to be in place before the base OnInitDialog, which
        // performs the first data exchange. Selecting index 2 in a combo box that is still empty
        // would fail.
        for (const char* kind : {"D1", "CIF", "720P", "1080P"})
            SendDlgItemMessage(IDC_KIND, CB_ADDSTRING, 0, (LPARAM)kind);
        // The low word is the minimum and the high word the maximum. The positions used in the
        // tests, 30 and 75, lie inside 0 to 100 and so are not clamped.
        SendDlgItemMessage(IDC_LEVEL, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        return CDialog::OnInitDialog();
    }
    // The same list of calls serves both directions: the exchange object decides whether members
    // go to the controls or controls to the members.
    void DoDataExchange(CDataExchange* dx) override {
        // Binds m_nameEdit to the template's control on the first exchange, so its WindowProc is
        // in place before any key arrives. Later exchanges find it already attached.
        DDX_Control(dx, IDC_NAME, m_nameEdit);
        DDX_Text(dx, IDC_NAME, m_name);
        DDV_MaxChars(dx, m_name, 16);
        DDX_Text(dx, IDC_PORT, m_port);
        // A check must come straight after the DDX call for its field, because that call notes the
        // control that gets the focus when the check fails.
        DDV_MinMaxInt(dx, m_port, 1, m_maxPort);
        DDX_Check(dx, IDC_ENABLE, m_enable);
        // Takes the first button of the group and exchanges an index, not a control id.
        DDX_Radio(dx, IDC_MAIN, m_stream);
        DDX_CBIndex(dx, IDC_KIND, m_kind);
        DDX_Slider(dx, IDC_LEVEL, m_level);
        DDX_IPAddress(dx, IDC_ADDRESS, m_address);
        DDX_DateTimeCtrl(dx, IDC_DATE, m_date);
    }
};

// An application object that records message boxes instead of showing them.
class CTestApp : public CWinApp {
public:
    std::vector<std::string> boxes;
    // Answers at once instead of opening a box, which would hold up the scripted steps in a second
    // modal loop until someone closed it.
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override {
        boxes.push_back(prompt);
        return IDOK;
    }
};

class CDialogTest : public ::testing::Test {
protected:
    CScriptWnd owner;
    void SetUp() override {
        AfxWinInit();
        gui::RegisterResources(nullptr, MfcTestResources());
        // A fatal failure in SetUp makes the framework skip the test body, so no dialog is run
        // without its owner.
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 20, 20, 300, 200, nullptr, nullptr));
    }
    void TearDown() override {
        // Puts the program's own resources back even if a test returned early after switching
        // them, so the language cannot carry over to the next test.
        AfxSetResourceHandle(nullptr);
        owner.DestroyWindow();
        gui::UnregisterResources(nullptr);
    }
    // Runs the dialog modally while the script's steps run one per timer tick.
    INT_PTR Run(CDialog& dialog, std::vector<std::function<void()>> steps) {
        // The last step has to close the dialog. If none does, DoModal does not return and the
        // test hangs.
        owner.script = std::move(steps);
        // Must come before DoModal, which blocks until the dialog ends. The timer ticks are then
        // delivered by the modal loop.
        owner.Start();
        // The dialog's constructor names no parent, so it is set here. DoModal disables this
        // window while the dialog is up.
        dialog.m_pParentWnd = &owner;
        return dialog.DoModal();
    }
};

TEST_F(CDialogTest, EnterSavesTheFieldsAndEscLeavesThemAlone) {
    CSettingsDlg dlg;
    std::vector<std::string> shown;
    bool ownerDisabled = false;
    // Copies everything into strings and flags while the controls exist, since the window handle
    // is gone by the time the assertions run. The handle is read inside the lambda because there
    // is none before DoModal.
    auto look = [&] {
        const HWND h = dlg.m_hWnd;
        ownerDisabled = !owner.IsWindowEnabled();
        DWORD address = 0;
        ::SendDlgItemMessage(h, IDC_ADDRESS, IPM_GETADDRESS, 0, (LPARAM)&address);
        SYSTEMTIME st{};
        ::SendDlgItemMessage(h, IDC_DATE, DTM_GETSYSTEMTIME, 0, (LPARAM)&st);
        // Later checks use these positions: 0 name, 1 port, 2 enable box, 3 second radio button, 4
        // combo index, 5 slider, 6 whether the address matches, 7 date.
        shown = {ItemText(h, IDC_NAME).GetString(),
                 ItemText(h, IDC_PORT).GetString(),
                 std::to_string(::IsDlgButtonChecked(h, IDC_ENABLE)),
                 std::to_string(::IsDlgButtonChecked(h, IDC_SUB)),
                 std::to_string(::SendDlgItemMessage(h, IDC_KIND, CB_GETCURSEL, 0, 0)),
                 std::to_string(::SendDlgItemMessage(h, IDC_LEVEL, TBM_GETPOS, 0, 0)),
                 std::to_string(address == MAKEIPADDRESS(192, 168, 1, 20)),
                 std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" + std::to_string(st.wDay)};
    };
    // Gives every exchanged control a value different from the member's. The blanks around 8000
    // also check that reading a number tolerates them.
    auto edit = [&] {
        const HWND h = dlg.m_hWnd;
        ::SetDlgItemText(h, IDC_NAME, "Gate 2");
        ::SetDlgItemText(h, IDC_PORT, " 8000 ");
        ::CheckDlgButton(h, IDC_ENABLE, BST_UNCHECKED);
        ::CheckRadioButton(h, IDC_MAIN, IDC_SUB, IDC_MAIN);
        ::SendDlgItemMessage(h, IDC_KIND, CB_SETCURSEL, 3, 0);
        ::SendDlgItemMessage(h, IDC_LEVEL, TBM_SETPOS, TRUE, 75);
        ::SendDlgItemMessage(h, IDC_ADDRESS, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 7));
        // The third value is the day of the week, so this is 31 December 2025.
        SYSTEMTIME st{2025, 12, 0, 31, 0, 0, 0, 0};
        ::SendDlgItemMessage(h, IDC_DATE, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st);
    };

    // Esc: IDCANCEL and the members as they were.
    EXPECT_EQ(Run(dlg, {look, edit, [] { Key(VK_ESCAPE); }}), IDCANCEL);
    // Captured during the modal loop, while the next line looks after it: the owner must be
    // disabled for the dialog's lifetime and enabled again afterwards.
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"\xC7\xB0\xC3\xC5", "37777", "1", "1", "2", "30", "1", "2026-3-14"}));
    EXPECT_EQ(dlg.m_port, 37777);

    // Enter: IDOK and every field read back.
    EXPECT_EQ(Run(dlg, {edit, [] { Key(VK_RETURN); }}), IDOK);
    EXPECT_EQ(dlg.m_name, "Gate 2");
    EXPECT_EQ(dlg.m_port, 8000);
    EXPECT_EQ(dlg.m_enable, BST_UNCHECKED);
    EXPECT_EQ(dlg.m_stream, 0);
    EXPECT_EQ(dlg.m_kind, 3);
    EXPECT_EQ(dlg.m_level, 75);
    EXPECT_EQ(dlg.m_address, MAKEIPADDRESS(10, 0, 0, 7));
    EXPECT_EQ(dlg.m_date.GetYear(), 2025);
    EXPECT_EQ(dlg.m_date.GetDay(), 31);

    // And the saved values come back into the controls next time.
    EXPECT_EQ(Run(dlg, {look, [] { Key(VK_ESCAPE); }}), IDCANCEL);
    EXPECT_EQ(shown[0], "Gate 2");
    EXPECT_EQ(shown[1], "8000");
    // Position 3 is the second radio button. It was "1" in the first run and is now "0", because
    // m_stream was saved as 0.
    EXPECT_EQ(shown[3], "0");
    EXPECT_EQ(shown[4], "3");
}

TEST_F(CDialogTest, AFailedCheckKeepsTheDialogOpenOnTheControl) {
    // Constructing the object is enough to route message boxes to it, and nothing below passes it
    // on. It has to outlive the dialog run.
    CTestApp app;
    CSettingsDlg dlg;
    dlg.m_maxPort = 9999;
    HWND focus = nullptr;
    HWND port = nullptr;
    // Enter is pressed three times: 12345 is above 9999, "80x" is not an integer, and 443 passes.
    // The first two leave the dialog open and add one prompt each, so only the third ends the loop
    // with IDOK.
    const INT_PTR result =
        Run(dlg, {[&] { ::SetDlgItemText(dlg.m_hWnd, IDC_PORT, "12345"); }, [] { Key(VK_RETURN); },
                  [&] {
                      // Read in the step after the failed Enter, before another key or the closing
                      // dialog can move the focus.
                      focus = ::GetFocus();
                      port = ::GetDlgItem(dlg.m_hWnd, IDC_PORT);
                      ::SetDlgItemText(dlg.m_hWnd, IDC_PORT, "80x");
                  },
                  [] { Key(VK_RETURN); }, [&] { ::SetDlgItemText(dlg.m_hWnd, IDC_PORT, "443"); },
                  [] { Key(VK_RETURN); }});
    EXPECT_EQ(result, IDOK);
    // The prompts speak the program's language (Chinese until a language library is switched in).
    EXPECT_EQ(app.boxes, (std::vector<std::string>{win32::Utf8ToGbk("请输入 1 和 9999 之间的整数。"),
                                                   win32::Utf8ToGbk("请输入整数。")}));
    // Without this, two null handles would compare equal below and the focus check would prove
    // nothing.
    EXPECT_NE(port, nullptr);
    EXPECT_EQ(focus, port);
    EXPECT_EQ(dlg.m_port, 443);
}

// Keys reach the dialog's PreTranslateMessage before the focused edit control, which never sees
// what it swallows; Tab and Esc work through the dialog's keyboard handling.
TEST_F(CDialogTest, PreTranslateMessageSeesKeysFirstAndCanSwallowThem) {
    CSettingsDlg dlg;
    // Starts the field empty, so its text afterwards is exactly what got through.
    dlg.m_name = "";
    dlg.swallow = 'x';
    dlg.m_nameEdit.log = &dlg.keys;
    CString typed;
    int focusAfterTab = 0;
    const INT_PTR result =
        Run(dlg, {[&] { ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_NAME)); }, [] { gui::InjectText("axb"); },
                  [&] { typed = ItemText(dlg.m_hWnd, IDC_NAME); }, [] { Key(VK_TAB); },
                  [&] { focusAfterTab = ::GetDlgCtrlID(::GetFocus()); }, [] { Key(VK_ESCAPE); }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(typed, "ab");
    EXPECT_EQ(focusAfterTab, int(IDC_PORT));
    // Each accepted character appears twice, first "pre" and then "edit", while x has only its
    // "pre" entry. Tab and Esc have no "edit" entry because the edit control logs WM_CHAR alone.
    EXPECT_EQ(dlg.keys, (std::vector<std::string>{"pre a", "edit a", "pre x", "pre b", "edit b",
                                                  "down " + std::to_string(VK_TAB),
                                                  "down " + std::to_string(VK_ESCAPE)}));
    EXPECT_EQ(dlg.m_nameEdit.m_hWnd, nullptr); // detached when the dialog went
}

TEST_F(CDialogTest, TheLanguageLibrarySwitchesTheDialogsTexts) {
    HMODULE english = LoadLibrary("mfc_testENU.dll");
    ASSERT_NE(english, nullptr);
    CSettingsDlg dlg;
    std::vector<CString> texts;
    auto read = [&] {
        CString caption;
        dlg.GetWindowText(caption);
        texts = {caption, ItemText(dlg.m_hWnd, IDC_ENABLE), ItemText(dlg.m_hWnd, IDOK),
                 ItemText(dlg.m_hWnd, IDCANCEL)};
    };
    // The library is loaded but not yet selected, so this run shows that loading alone changes no
    // text.
    EXPECT_EQ(Run(dlg, {read, [] { Key(VK_ESCAPE); }}), IDCANCEL);
    EXPECT_EQ(texts, (std::vector<CString>{"\xC2\xBC\xCF\xF1\xC9\xE8\xD6\xC3", "\xC6\xF4\xD3\xC3",
                                           "\xC8\xB7\xB6\xA8", "\xC8\xA1\xCF\xFB"}));
    EXPECT_EQ(CString(gui::BuiltInText(gui::BuiltIn::Ok)), "\xC8\xB7\xB6\xA8");
    // The language library switches the window layer's own texts with the program's.
    AfxSetResourceHandle(english);
    EXPECT_EQ(Run(dlg, {read, [] { Key(VK_ESCAPE); }}), IDCANCEL);
    EXPECT_EQ(texts, (std::vector<CString>{"Recording settings", "Enabled", "OK", "Cancel"}));
    EXPECT_EQ(gui::TextLanguage(), gui::Language::English);
    EXPECT_EQ(CString(gui::BuiltInText(gui::BuiltIn::Ok)), "OK");
    // Done before FreeLibrary so that the resource handle never refers to an unloaded module. Null
    // selects the program's own resources, and the language follows.
    AfxSetResourceHandle(nullptr);
    EXPECT_EQ(gui::TextLanguage(), gui::Language::Chinese);
    FreeLibrary(english);
}

// The controls' frames are painted when DoModal shows the dialog, not only on the modeless path.
TEST_F(CDialogTest, AModalDialogsEditsHaveTheirFrames) {
    CSettingsDlg dlg;
    std::vector<COLORREF> corners;
    auto look = [&] {
        // The edits' borders, and the sunken edges the IP address and date pickers draw themselves.
        for (int id : {IDC_NAME, IDC_PORT, IDC_ADDRESS, IDC_DATE}) {
            HWND edit = ::GetDlgItem(dlg.m_hWnd, id);
            // A window DC covers the frame as well as the client area, so x = 0 is the left
            // border. A client DC would start inside it.
            HDC dc = ::GetWindowDC(edit);
            RECT r;
            ::GetWindowRect(edit, &r);
            // The rectangle is in screen coordinates but the DC starts at the window's own corner,
            // so only the height is used: top 100 and bottom 120 give y = 10.
            corners.push_back(::GetPixel(dc, 0, (r.bottom - r.top) / 2));
            ::ReleaseDC(edit, dc);
        }
    };
    EXPECT_EQ(Run(dlg, {look, [] { Key(VK_ESCAPE); }}), IDCANCEL);
    // Guards the loop below, which would pass without checking anything if the step had collected
    // no pixels.
    ASSERT_EQ(corners.size(), 4u);
    for (COLORREF c : corners) {
        // An unpainted frame would show the dialog's face colour or the field's background, so the
        // pixel must be neither.
        EXPECT_NE(c, ::GetSysColor(COLOR_3DFACE));
        EXPECT_NE(c, ::GetSysColor(COLOR_WINDOW));
    }
}

// A modeless dialog lives until destroyed; EndDialog only hides it.
TEST_F(CDialogTest, ModelessDialogFromTheTemplate) {
    CSettingsDlg dlg;
    // Create returns with the window alive and no modal loop running, so the controls can be
    // examined directly without a script.
    ASSERT_TRUE(dlg.Create(IDD_SETTINGS, &owner));
    // Looks only at permanent handle bindings, which shows that the window belongs to dlg itself
    // and not to a temporary wrapper.
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
    EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_PORT), "37777");
    EXPECT_NE(dlg.GetDlgItem(IDC_KIND), nullptr);
    EXPECT_TRUE(owner.IsWindowEnabled());
    dlg.ShowWindow(SW_SHOW);
    // The same command that a Cancel button sends. The window must still exist afterwards, hence
    // the explicit DestroyWindow below.
    dlg.SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

} // namespace

namespace {

// The wrappers speak to real controls: what one member sets, another reads back.
TEST(ControlWrappers, MembersReachTheControls) {
    AfxWinInit();
    CWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    // All controls share one rectangle. Their overlap does not matter, since they are tested
    // through their members and not by their looks.
    const CRect r(0, 0, 200, 100);

    CListCtrl list;
    // Report view is needed for the columns and for the subitem text set below.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, r, &parent, 1));
    list.InsertColumn(0, "Channel", LVCFMT_LEFT, 80);
    list.InsertColumn(1, "State", LVCFMT_LEFT, 80);
    EXPECT_EQ(list.InsertItem(0, "CH1"), 0);
    EXPECT_EQ(list.InsertItem(1, "CH2"), 1);
    list.SetItemText(1, 1, "Recording");
    list.SetItemData(1, 77);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetItemText(1, 1), "Recording");
    EXPECT_EQ(list.GetItemData(1), 77u);
    // The position works as a cursor: GetNextSelectedItem returns the current row and moves it on,
    // leaving null after the only selected one.
    POSITION pos = list.GetFirstSelectedItemPosition();
    EXPECT_EQ(list.GetNextSelectedItem(pos), 1);
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);

    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, r, &parent, 2));
    HTREEITEM root = tree.InsertItem("Devices");
    HTREEITEM child = tree.InsertItem("Gate", root);
    tree.SetItemData(child, 5);
    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetChildItem(root), child);
    EXPECT_EQ(tree.GetParentItem(child), root);
    EXPECT_EQ(tree.GetItemText(child), "Gate");
    EXPECT_EQ(tree.GetItemData(child), 5u);
    EXPECT_TRUE(tree.SelectItem(child));
    EXPECT_EQ(tree.GetSelectedItem(), child);
    // The children flag counts as children: a folder not yet filled shows that it has some.
    EXPECT_TRUE(tree.ItemHasChildren(root));
    EXPECT_FALSE(tree.ItemHasChildren(child));
    TVITEM flag{};
    flag.mask = TVIF_CHILDREN | TVIF_HANDLE;
    flag.hItem = child;
    flag.cChildren = 1;
    // Nothing is inserted below "Gate", so ItemHasChildren turns true while GetChildItem still
    // finds no child.
    ASSERT_TRUE(tree.SetItem(&flag));
    EXPECT_TRUE(tree.ItemHasChildren(child));
    EXPECT_EQ(tree.GetChildItem(child), nullptr);

    CComboBox combo;
    // Without the sort style the strings keep the order in which they are added, so index 1 is
    // "Two".
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, r, &parent, 3));
    combo.AddString("One");
    combo.AddString("Two");
    combo.SetCurSel(1);
    CString text;
    combo.GetLBText(combo.GetCurSel(), text);
    EXPECT_EQ(text, "Two");

    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE, r, &parent, 4));
    slider.SetRange(0, 50);
    // Beyond the range on purpose: 70 is clamped to the maximum of 50.
    slider.SetPos(70);
    EXPECT_EQ(slider.GetPos(), 50);

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, r, &parent, 5));
    progress.SetRange32(0, 200);
    progress.SetPos(120);
    // Starting from -1 makes sure that the 200 checked below was really written by GetRange.
    int lo = -1, hi = -1;
    progress.GetRange(lo, hi);
    EXPECT_EQ(progress.GetPos(), 120);
    EXPECT_EQ(hi, 200);

    CIPAddressCtrl ip;
    ASSERT_TRUE(ip.Create(WS_CHILD | WS_VISIBLE, r, &parent, 6));
    ip.SetAddress(10, 1, 2, 3);
    BYTE a, b, c, d;
    // The result counts the fields that are filled in, so 4 means a complete address.
    EXPECT_EQ(ip.GetAddress(a, b, c, d), 4);
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{10, 1, 2, 3}));

    CDateTimeCtrl date;
    ASSERT_TRUE(date.Create(WS_CHILD | WS_VISIBLE, r, &parent, 7));
    EXPECT_TRUE(date.SetTime(COleDateTime(2026, 1, 2, 3, 4, 5)));
    COleDateTime read;
    EXPECT_TRUE(date.GetTime(read));
    EXPECT_EQ(read.GetMonth(), 1);
    EXPECT_EQ(read.GetMinute(), 4);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, r, &parent, 8));
    tabs.InsertItem(0, "Live");
    tabs.InsertItem(1, "Playback");
    tabs.SetCurSel(1);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    EXPECT_EQ(tabs.GetCurSel(), 1);

    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, r, &parent, 9));
    edit.SetWindowText("abcdef");
    // The end position is exclusive: 2 to 4 selects "cd", and replacing it turns "abcdef" into
    // "abXYef".
    edit.SetSel(2, 4);
    edit.ReplaceSel("XY");
    CString edited;
    edit.GetWindowText(edited);
    EXPECT_EQ(edited, "abXYef");

    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&parent));
    EXPECT_TRUE(tip.AddTool(&edit, "Type here"));
    EXPECT_EQ(tip.GetToolCount(), 1);

    // Taken down while the parent and the edit control it refers to still exist. Destroying the
    // parent then removes the child controls.
    tip.DestroyWindow();
    parent.DestroyWindow();
}

} // namespace

// A tool bar resource and its 16-colour strip: buttons from the resource, images in the current button
// colours.
TEST(ToolBarResource, ButtonsComeFromTheResourceAndStandardGreysTakeTheButtonColours) {
    AfxWinInit();
    gui::RegisterResources(nullptr, MfcTestResources());
    AFX_TOOLBAR_RESOURCE resource;
    ASSERT_TRUE(AfxReadToolBarResource(nullptr, MAKEINTRESOURCE(300), &resource));
    EXPECT_EQ(resource.cx, 16);
    EXPECT_EQ(resource.cy, 16);
    // The 0 between the two commands is a separator.
    EXPECT_EQ(resource.ids, (std::vector<UINT>{1001, 0, 1002}));
    EXPECT_FALSE(AfxReadToolBarResource(nullptr, MAKEINTRESOURCE(301), &resource));

    CScriptWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 20, 20, 300, 200, nullptr, nullptr));
    CToolBar bar;
    ASSERT_TRUE(bar.Create(&owner));
    ASSERT_TRUE(bar.LoadToolBar(300));
    // The separator counts as an item, so command 1002 sits at index 2.
    EXPECT_EQ(bar.GetCount(), 3);
    EXPECT_EQ(bar.GetItemID(2), 1002u);
    EXPECT_EQ(bar.m_sizeImage, CSize(16, 16));

    HINSTANCE program = AfxGetResourceHandle();
    HRSRC found = ::FindResource(program, MAKEINTRESOURCE(300), RT_BITMAP);
    // The returned bitmap belongs to the caller, who deletes it at the end.
    HBITMAP mapped = AfxLoadSysColorBitmap(program, found);
    ASSERT_NE(mapped, nullptr);
    HDC dc = ::CreateCompatibleDC(nullptr);
    // The previous bitmap is kept so that it can be selected back, because a bitmap should not be
    // deleted while a DC still holds it.
    HGDIOBJ old = ::SelectObject(dc, mapped);
    // These four samples fall into the four 8 by 8 quarters of the first 16 by 16 image, one for
    // each mapped colour. The red sample at x = 20 lies in the second image.
    EXPECT_EQ(::GetPixel(dc, 1, 1), ::GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(::GetPixel(dc, 9, 1), ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(::GetPixel(dc, 1, 9), ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(::GetPixel(dc, 9, 9), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(::GetPixel(dc, 20, 4), RGB(255, 0, 0)); // other colours stay
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(mapped);
    // The bar goes before its owner, and the resource table is unregistered only after both
    // windows are gone.
    bar.DestroyWindow();
    owner.DestroyWindow();
    gui::UnregisterResources(nullptr);
}
