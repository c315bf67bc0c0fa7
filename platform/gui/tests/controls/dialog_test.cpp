// The dialog manager: templates, Tab and group navigation, Enter/Esc and the default button, modal
// loops, dialog items and the message box.
#include "fixture.h"
#include "tests/support/bmp_file.h"

using namespace ctltest;

namespace {

// Tests of the dialog manager that build dialogs from in-memory templates, drive them with keys
// and clicks, and check focus, button states, return values and logged commands. RecordingProc
// writes the initial focus and button clicks into the log that the fixture publishes through
// g_dialogLog, and the tests compare that log with what they expect. Modeless tests open a dialog
// through Open or CreateDialogIndirectParam and act on it directly. Modal calls block, so those
// tests first arm a timer on the parent; its callback runs inside the modal loop, injects the keys
// and leaves results in static variables.
enum : WORD { kEdit = 10, kRadio1 = 11, kRadio2 = 12, kRadio3 = 13, kCheck = 14, kDisabled = 15 };

// Item order is also Tab order, and WS_GROUP starts a new group: the one on kRadio1 opens the
// radio group and the one on kCheck closes it after kRadio3. Of the radios only kRadio1 is a tab
// stop, so Tab treats the three as one stop. kDisabled carries WS_TABSTOP and WS_DISABLED together
// to show that a disabled stop is skipped. Positions and sizes are in dialog units.
const DIALOGITEMTEMPLATE kItems[] = {
    {WC_STATIC, "Name:", SS_LEFT | WS_VISIBLE, 0, 7, 7, 40, 8, 0xFFFF},
    {WC_EDIT, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 0, 50, 5, 100, 12, kEdit},
    {WC_BUTTON, "One", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 0, 7, 24, 60, 10, kRadio1},
    {WC_BUTTON, "Two", BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 7, 36, 60, 10, kRadio2},
    {WC_BUTTON, "Three", BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 7, 48, 60, 10, kRadio3},
    {WC_BUTTON, "Check", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 0, 80, 24, 60, 10, kCheck},
    {WC_BUTTON, "Off", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED | WS_VISIBLE, 0, 80, 40, 40, 14, kDisabled},
    {WC_BUTTON, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 0, 60, 70, 40, 14, IDOK},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 110, 70, 40, 14, IDCANCEL},
};

// The argument replaces WS_VISIBLE rather than adding to it: Template(0) gives a dialog that is
// created hidden and left for the modal call to show. The result points at kItems, which has
// static storage, so copies of it stay valid.
DLGTEMPLATE Template(DWORD extraStyle = WS_VISIBLE) {
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | extraStyle;
    t.cx = 160;
    t.cy = 90;
    t.caption = "Test";
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 8;
    t.items = kItems;
    t.itemCount = WORD(std::size(kItems));
    return t;
}

// Borrowed pointer to the running test's log, null between tests; RecordingProc therefore checks
// it before writing.
std::vector<std::string>* g_dialogLog = nullptr;

// The creation parameter selects the behaviour: 1 makes OK and Cancel end a modal dialog with
// their id, while 0 only records the click and leaves the dialog open.
INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (g_dialogLog != nullptr) {
            // At WM_INITDIALOG, wParam is the control that is about to get the default focus.
            g_dialogLog->push_back("init " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wParam))));
        }
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        // TRUE asks the dialog manager to set that default focus itself.
        return TRUE;
    case WM_COMMAND:
        // The filter keeps other notifications, such as those an edit sends when its text changes,
        // out of the log.
        if (g_dialogLog != nullptr && (HIWORD(wParam) == BN_CLICKED)) {
            g_dialogLog->push_back(CommandName(LOWORD(wParam), HIWORD(wParam)));
        }
        if (GetWindowLongPtr(dialog, DWLP_USER) == 1 &&
            (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            EndDialog(dialog, LOWORD(wParam));
        }
        return TRUE;
    default:
        return FALSE;
    }
}

class DialogTest : public ControlsTest {
protected:
    HWND dialog = nullptr;
    void SetUp() override {
        ControlsTest::SetUp();
        // Has to be set before a dialog is created, because WM_INITDIALOG arrives during the
        // creation call.
        g_dialogLog = &log;
    }
    void TearDown() override {
        // Covers tests that opened no dialog and those that destroyed theirs already.
        if (IsWindow(dialog)) {
            DestroyWindow(dialog);
        }
        // Cleared only after the dialog is gone, since RecordingProc can still be called while the
        // window is being destroyed.
        g_dialogLog = nullptr;
        ControlsTest::TearDown();
    }
    // Creates a modeless dialog with parameter 0, so a test can press OK or Cancel and still
    // inspect the dialog afterwards.
    void Open(const DLGTEMPLATE& t = Template()) {
        dialog = CreateDialogIndirectParam(nullptr, &t, parent, RecordingProc, 0);
        ASSERT_NE(dialog, nullptr);
        g_dialog = dialog;
        Pump();
    }
    // Gives the id of the window that really has the focus, which may be an inner edit and not the
    // dialog's own control; -1 means no focus.
    int FocusId() { return GetFocus() != nullptr ? GetDlgCtrlID(GetFocus()) : -1; }
};

TEST_F(DialogTest, CreatesControlsInDialogUnitsAndFocusesTheFirstTabStop) {
    Open();
    // The static comes first in the template but is no tab stop, so the edit is the first
    // candidate.
    EXPECT_EQ(log.front(), "init " + std::to_string(kEdit));
    EXPECT_EQ(FocusId(), kEdit);
    // The edit's template rectangle as corners: x 50 plus width 100 is 150, y 5 plus height 12 is
    // 17.
    RECT r{50, 5, 150, 17};
    ASSERT_TRUE(MapDialogRect(dialog, &r));
    RECT edit;
    GetWindowRect(GetDlgItem(dialog, kEdit), &edit);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    // GetWindowRect gives screen coordinates, so the client origin is subtracted to compare with
    // the mapped rectangle.
    EXPECT_EQ(edit.left - origin.x, r.left);
    EXPECT_EQ(edit.top - origin.y, r.top);
    EXPECT_EQ(edit.right - edit.left, r.right - r.left);
    RECT client;
    GetClientRect(dialog, &client);
    // The template's size describes the client area; caption and frame come on top of it.
    RECT size{0, 0, 160, 90};
    MapDialogRect(dialog, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    EXPECT_GT(size.right, 160); // a 8-point font makes dialog units larger than pixels / 2
}

TEST_F(DialogTest, TabAndShiftTabFollowTabStopsSkippingDisabledOnes) {
    Open();
    std::vector<int> forward;
    for (int i = 0; i < 5; ++i) {
        Key(VK_TAB);
        forward.push_back(FocusId());
    }
    // Starting at kEdit, Tab passes over kRadio2 and kRadio3, which are no tab stops, and over
    // kDisabled; the fifth press wraps to the start.
    EXPECT_EQ(forward, (std::vector<int>{kRadio1, kCheck, IDOK, IDCANCEL, kEdit}));
    Key(VK_TAB, true);
    EXPECT_EQ(FocusId(), IDCANCEL);
    // While a push button holds the focus it is the default one.
    EXPECT_TRUE(SendDlgItemMessage(dialog, IDCANCEL, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    EXPECT_FALSE(SendDlgItemMessage(dialog, IDOK, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    // Two steps back from Cancel: OK, then kCheck, again passing kDisabled. A check box is not a
    // push button, so the default returns to OK.
    Key(VK_TAB, true);
    Key(VK_TAB, true);
    EXPECT_EQ(FocusId(), kCheck);
    EXPECT_TRUE(SendDlgItemMessage(dialog, IDOK, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
}

// A settings page: the group box comes first and lies above its own check box and radios; an IP
// address, an editable combo box and a ComboBoxEx keep the focus in inner edits.
enum : WORD { kGroup = 20, kInCheck = 21, kInRadio = 22, kIp = 23, kCombo = 24, kComboEx = 25 };
// The ids from kInRadio to kComboEx are consecutive and follow Tab order, which the Shift+Tab
// check relies on. The height of 60 given to the combo boxes includes their drop-down lists.
const DIALOGITEMTEMPLATE kSettingsItems[] = {
    {WC_BUTTON, "Group", BS_GROUPBOX | WS_VISIBLE, 0, 5, 5, 150, 40, kGroup},
    {WC_BUTTON, "Check", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 0, 12, 16, 60, 10, kInCheck},
    {WC_BUTTON, "Radio", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 0, 12, 30, 60, 10,
     kInRadio},
    {WC_IPADDRESS, "", WS_TABSTOP | WS_GROUP | WS_VISIBLE, 0, 5, 50, 90, 12, kIp},
    {WC_COMBOBOX, "", CBS_DROPDOWN | WS_TABSTOP | WS_VISIBLE, 0, 5, 66, 90, 60, kCombo},
    {WC_COMBOBOXEX, "", CBS_DROPDOWN | WS_TABSTOP | WS_VISIBLE, 0, 5, 82, 90, 60, kComboEx},
    {WC_BUTTON, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 0, 110, 82, 40, 14, IDOK},
};

// The taller client area is needed because the OK button ends at 82 + 14 = 96 units, below the
// usual 90.
DLGTEMPLATE SettingsTemplate() {
    DLGTEMPLATE t = Template();
    t.cy = 100;
    t.items = kSettingsItems;
    t.itemCount = WORD(std::size(kSettingsItems));
    return t;
}

TEST_F(DialogTest, ClicksReachCheckBoxesAndRadiosInsideAGroupBox) {
    Open(SettingsTemplate());
    for (int id : {kInCheck, kInRadio}) {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, id), &r);
        // The click is aimed at the dialog, not at the control, so it checks the button only if it
        // gets past the group box covering the same area.
        POINT p{r.left + 5, (r.top + r.bottom) / 2};
        ScreenToClient(dialog, &p);
        Click(dialog, p.x, p.y);
        EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_CHECKED) << id;
    }
    // The group box's own frame still hands clicks to the dialog.
    log.clear();
    RECT group;
    GetWindowRect(GetDlgItem(dialog, kGroup), &group);
    POINT p{group.right - 3, group.bottom - 3};
    ScreenToClient(dialog, &p);
    Click(dialog, p.x, p.y);
    // A click that reached the check box would have toggled it back to unchecked.
    EXPECT_EQ(IsDlgButtonChecked(dialog, kInCheck), BST_CHECKED);
}

TEST_F(DialogTest, TabMovesOnFromControlsWithInnerEdits) {
    Open(SettingsTemplate());
    ASSERT_EQ(FocusId(), kInCheck);
    std::vector<int> forward;
    // The page has six tab stops, so six presses make a full round back to kInCheck.
    for (int i = 0; i < 6; ++i) {
        Key(VK_TAB);
        // The focus may be in an inner edit: name the dialog's control that holds it.
        HWND focus = GetFocus();
        while (focus != nullptr && GetParent(focus) != dialog) {
            focus = GetParent(focus);
        }
        forward.push_back(focus != nullptr ? GetDlgCtrlID(focus) : -1);
    }
    EXPECT_EQ(forward, (std::vector<int>{kInRadio, kIp, kCombo, kComboEx, IDOK, kInCheck}));
    for (int id : {kIp, kCombo, kComboEx}) {
        // Focusing the outer control should pass the focus to its inner edit, the state from which
        // Shift+Tab has to leave the whole control.
        SetFocus(GetDlgItem(dialog, id));
        Pump();
        ASSERT_NE(GetFocus(), GetDlgItem(dialog, id)) << "the focus is meant to be in an inner edit";
        Key(VK_TAB, true);
        HWND focus = GetFocus();
        while (focus != nullptr && GetParent(focus) != dialog) {
            focus = GetParent(focus);
        }
        // With consecutive ids, the previous stop is id - 1: from kComboEx, 25, back to kCombo,
        // 24.
        EXPECT_EQ(GetDlgCtrlID(focus), id == kIp ? kInRadio : id - 1) << id;
    }
}

TEST_F(DialogTest, ArrowsMoveAndCheckWithinTheRadioGroup) {
    Open();
    CheckRadioButton(dialog, kRadio1, kRadio3, kRadio1);
    Key(VK_TAB);
    ASSERT_EQ(FocusId(), kRadio1);
    // Drops earlier entries so that the count below covers only the arrow keys.
    log.clear();
    Key(VK_DOWN);
    EXPECT_EQ(FocusId(), kRadio2);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio2), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio1), UINT(BST_UNCHECKED));
    Key(VK_DOWN);
    Key(VK_DOWN); // wraps inside the group
    EXPECT_EQ(FocusId(), kRadio1);
    Key(VK_UP);
    EXPECT_EQ(FocusId(), kRadio3);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio3), UINT(BST_CHECKED));
    // The moves go 2, 3, 1, 3, so the second radio is reached once and must report exactly one
    // click.
    EXPECT_EQ(std::count(log.begin(), log.end(), CommandName(kRadio2, BN_CLICKED)), 1);
    // Tab leaves the group from the checked button; Shift+Tab comes back to it.
    Key(VK_TAB);
    EXPECT_EQ(FocusId(), kCheck);
    Key(VK_TAB, true);
    EXPECT_EQ(FocusId(), kRadio3);
}

TEST_F(DialogTest, EnterAndEscapeCommands) {
    struct Case {
        int focus; // control focused before the key
        UINT key;
        int defId;    // DM_SETDEFID before, 0 for none
        int expected; // command id
    };
    const Case cases[] = {
        {kEdit, VK_RETURN, 0, IDOK},
        {kEdit, VK_ESCAPE, 0, IDCANCEL},
        {IDCANCEL, VK_RETURN, 0, IDCANCEL}, // a focused push button is pressed
        {kCheck, VK_RETURN, IDCANCEL, IDCANCEL},
    };
    for (const Case& c : cases) {
        // A new dialog for each case keeps the focus and default id of one case from leaking into
        // the next.
        Open();
        if (c.defId != 0) {
            SendMessage(dialog, DM_SETDEFID, WPARAM(c.defId), 0);
            // The id is in the low word of the result; the high word holds a flag.
            EXPECT_EQ(LOWORD(SendMessage(dialog, DM_GETDEFID, 0, 0)), c.defId);
        }
        // With TRUE as lParam, wParam is a window handle. Unlike plain SetFocus, this message also
        // lets the dialog update its default button.
        SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, c.focus)), TRUE);
        log.clear();
        Key(c.key);
        // Comparing the whole log also catches a second, unwanted click.
        EXPECT_EQ(log, std::vector<std::string>{CommandName(UINT(c.expected), BN_CLICKED)})
            << c.focus << " " << c.key;
        DestroyWindow(dialog);
    }
}

TEST_F(DialogTest, ModalDialogReturnsWhatEndDialogGivesAndReenablesTheOwner) {
    // Static because a lambda used as a timer callback cannot capture locals.
    static UINT key;
    for (UINT k : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
        key = k;
        const DLGTEMPLATE t = Template(0);
        // The keys are typed once the modal loop runs.
        SetTimer(parent, 1, 1, [](HWND owner, UINT, UINT_PTR id, DWORD) {
            KillTimer(owner, id);
            EXPECT_FALSE(IsWindowEnabled(owner));
            gui::InjectText("ok");
            gui::InjectKey(key, true);
            gui::InjectKey(key, false);
        });
        const INT_PTR result = DialogBoxIndirectParam(nullptr, &t, parent, RecordingProc, 1);
        EXPECT_EQ(result, k == VK_RETURN ? IDOK : IDCANCEL);
        EXPECT_TRUE(IsWindowEnabled(parent));
    }
}

// A modal dialog shown with ShowWindow paints its controls' frames: the edit's sunken edge is there
// once the dialog has painted.
TEST_F(DialogTest, AModalDialogsEditHasItsFrame) {
    // Filled in by the timer callback while the dialog exists, and compared after the modal call
    // has returned.
    static COLORREF edge;
    static COLORREF face;
    SetTimer(parent, 1, 1, [](HWND owner, UINT, UINT_PTR id, DWORD) {
        KillTimer(owner, id);
        // The modal call does not hand out the dialog's handle, so the callback finds it as the
        // active window.
        HWND dialog = GetActiveWindow();
        HWND edit = GetDlgItem(dialog, kEdit);
        HDC dc = GetWindowDC(edit);
        // A window DC includes the non-client area, so x 0 is the outermost column of the left
        // border; y 3 keeps clear of the corner.
        edge = GetPixel(dc, 0, 3);
        ReleaseDC(edit, dc);
        dc = GetDC(dialog);
        // A client DC this time; (2, 2) lies before the first control and shows bare background.
        face = GetPixel(dc, 2, 2);
        ReleaseDC(dialog, dc);
        gui::InjectKey(VK_ESCAPE, true);
        gui::InjectKey(VK_ESCAPE, false);
    });
    const DLGTEMPLATE t = Template(0);
    DialogBoxIndirectParam(nullptr, &t, parent, RecordingProc, 1);
    EXPECT_EQ(face, GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(edge, GetSysColor(COLOR_3DSHADOW)); // the outer top-left of a sunken edge
}

TEST_F(DialogTest, DialogItemHelpers) {
    Open();
    struct Case {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL ok;
    };
    // A failed conversion gives 0 with ok FALSE. 4294967295 is the largest 32-bit value and still
    // passes, one more overflows; surrounding blanks are accepted, trailing letters are not.
    const Case cases[] = {
        {"42", FALSE, 42, TRUE},         {"-7", TRUE, UINT(-7), TRUE},
        {"-7", FALSE, 0, FALSE},         {" 12 ", FALSE, 12, TRUE},
        {"1x", FALSE, 0, FALSE},         {"4294967295", FALSE, 4294967295u, TRUE},
        {"4294967296", FALSE, 0, FALSE}, {"", FALSE, 0, FALSE},
    };
    for (const Case& c : cases) {
        SetDlgItemText(dialog, kEdit, c.text);
        // Neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the check.
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(dialog, kEdit, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    SetDlgItemInt(dialog, kEdit, UINT(-15), TRUE);
    char text[16];
    GetDlgItemText(dialog, kEdit, text, sizeof text);
    EXPECT_STREQ(text, "-15");
    CheckDlgButton(dialog, kCheck, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), UINT(BST_CHECKED));
    CheckRadioButton(dialog, kRadio1, kRadio3, kRadio2);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio1), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio2), 1u);
}

TEST_F(DialogTest, MessageBoxButtonsAndKeys) {
    struct Case {
        UINT type;
        std::vector<UINT> keys;
        int expected;
    };
    static std::vector<UINT> keys;
    // Enter presses the default button: the first, or No with MB_DEFBUTTON2. In the last case Tab
    // moves from Retry to Cancel before Enter. A box with only OK returns IDOK for Esc too.
    const Case cases[] = {
        {MB_OK | MB_ICONINFORMATION, {VK_RETURN}, IDOK},
        {MB_OK, {VK_ESCAPE}, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, {VK_ESCAPE}, IDCANCEL},
        {MB_YESNO | MB_ICONWARNING, {VK_ESCAPE, VK_RETURN}, IDYES}, // no Cancel: Esc does nothing
        {MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONERROR, {VK_RETURN}, IDNO},
        {MB_RETRYCANCEL, {VK_TAB, VK_RETURN}, IDCANCEL},
    };
    for (const Case& c : cases) {
        keys = c.keys;
        SetTimer(parent, 2, 1, [](HWND owner, UINT, UINT_PTR id, DWORD) {
            KillTimer(owner, id);
            for (UINT k : keys) {
                gui::InjectKey(k, true);
                gui::InjectKey(k, false);
            }
        });
        EXPECT_EQ(MessageBox(parent, "Delete the selected record?", "Tavo", c.type), c.expected) << c.type;
    }
}

// The message box's buttons come from the table of the program's language: Chinese by default.
TEST_F(DialogTest, MessageBoxButtonsSpeakTheProgramsLanguage) {
    static std::vector<std::string> texts;
    // Reads the captions while the box is open, then closes it with Esc, which works because this
    // box has a Cancel button.
    auto read = [](HWND owner, UINT, UINT_PTR id, DWORD) {
        KillTimer(owner, id);
        HWND box = GetActiveWindow();
        texts.clear();
        for (int button : {IDYES, IDNO, IDCANCEL}) {
            texts.push_back(Text(GetDlgItem(box, button)));
        }
        gui::InjectKey(VK_ESCAPE, true);
        gui::InjectKey(VK_ESCAPE, false);
    };
    // The test switches the language and puts Chinese back, so it first makes sure that Chinese
    // was the starting state.
    ASSERT_EQ(gui::TextLanguage(), gui::Language::Chinese);
    SetTimer(parent, 2, 1, read);
    MessageBox(parent, "?", "Tavo", MB_YESNOCANCEL);
    EXPECT_EQ(texts, (std::vector<std::string>{win32::Utf8ToGbk("是(&Y)"), win32::Utf8ToGbk("否(&N)"),
                                               win32::Utf8ToGbk("取消")}));
    gui::SetTextLanguage(gui::Language::English);
    SetTimer(parent, 2, 1, read);
    MessageBox(parent, "?", "Tavo", MB_YESNOCANCEL);
    gui::SetTextLanguage(gui::Language::Chinese);
    EXPECT_EQ(texts, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
}

TEST_F(DialogTest, DialogBoxFromTheProgramsResources) {
    static DLGTEMPLATE dialog = Template(0);
    // The table holds a pointer to this template, and DialogBoxParam finds it by this id.
    dialog.id = 4101;
    static const gui::ResourceTable table{
        TAVO_RESOURCE_TABLE_VERSION, nullptr, 0, nullptr, 0, &dialog, 1, nullptr, 0};
    gui::RegisterResources(nullptr, &table);
    SetTimer(parent, 3, 1, [](HWND owner, UINT, UINT_PTR id, DWORD) {
        KillTimer(owner, id);
        gui::InjectKey(VK_ESCAPE, true);
        gui::InjectKey(VK_ESCAPE, false);
    });
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4101), parent, RecordingProc, 1), IDCANCEL);
    // No dialog has the id 4102, so the call fails with -1 without entering a modal loop and needs
    // no timer to close it.
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4102), parent, RecordingProc, 1), -1);
    gui::UnregisterResources(nullptr);
}

// A bitmap static of a template names its picture "#<id>": the dialog's module gives it, the
// control takes its size and shows it; an unknown id leaves the static empty.
TEST_F(DialogTest, ABitmapStaticShowsThePictureItsTextNames) {
    // Much smaller than the 40 by 30 units of the template, so the size checks show that the
    // control adopted the picture's size in pixels.
    const int w = 6, h = 5;
    const std::vector<unsigned char> file =
        tavo::test::SolidBmp(w, h, RGB(90, 160, 30)); // blue 30, green 160, red 90
    const gui::ResourceData data[] = {
        {2, nullptr, 4120, nullptr, file.data(), static_cast<DWORD>(file.size())}};
    const gui::ResourceTable table{TAVO_RESOURCE_TABLE_VERSION, nullptr, 0, nullptr, 0, nullptr, 0, data, 1};
    // Its address serves as a distinct module handle, which keeps this table apart from one
    // registered for the null module.
    static int moduleTag;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(&moduleTag);
    gui::RegisterResources(module, &table);
    const DIALOGITEMTEMPLATE items[] = {
        {WC_STATIC, "#4120", SS_BITMAP | WS_VISIBLE, 0, 10, 10, 40, 30, 21},
        {WC_STATIC, "#4121", SS_BITMAP | WS_VISIBLE, 0, 60, 10, 40, 30, 22},
    };
    DLGTEMPLATE t = Template();
    t.items = items;
    t.itemCount = WORD(std::size(items));
    // Created directly because Open passes a null module, and the picture has to be looked up in
    // this one.
    dialog = CreateDialogIndirectParam(module, &t, parent, RecordingProc, 0);
    ASSERT_NE(dialog, nullptr);
    Pump();
    HWND picture = GetDlgItem(dialog, 21);
    RECT r{};
    GetClientRect(picture, &r);
    EXPECT_EQ(r.right, w);
    EXPECT_EQ(r.bottom, h);
    EXPECT_NE(SendMessage(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    // Paints any pending area now, so that the pixel is read from the finished picture.
    UpdateWindow(picture);
    HDC dc = GetDC(picture);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(90, 160, 30));
    ReleaseDC(picture, dc);
    EXPECT_EQ(SendMessage(GetDlgItem(dialog, 22), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    // Destroyed here and not in TearDown, while the module is still registered and the local
    // picture data still exists.
    DestroyWindow(dialog);
    dialog = nullptr;
    gui::UnregisterResources(module);
}

} // namespace
