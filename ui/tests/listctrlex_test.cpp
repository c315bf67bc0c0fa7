// The editable list: its rule tables, option texts and tip-id codec, then on the headless desktop
// with synthetic input: cells edited in place (text, drop-down, password) posting their messages,
// sorting by column, the name-commit mode and the two kinds of cell tips.
#include "ui/listctrlex.h"

#include "oledrag_helpers.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using tavo::test::mfc::Pump;

// Time stamp for injected input, shared by all tests in the file. It only moves forward, so input
// from one test cannot appear older than input from the test before.
DWORD g_clock = 100000;

void MoveTo(CPoint screen) {
    gui::InjectMouseMove(screen.x, screen.y, g_clock += 10);
    Pump();
}

void Click(CPoint screen) {
    g_clock += 2000; // never part of a double click
    MoveTo(screen);
    gui::InjectMouseButton(gui::MouseButton::Left, true, g_clock += 10);
    gui::InjectMouseButton(gui::MouseButton::Left, false, g_clock += 10);
    Pump();
}

void DoubleClick(CPoint screen) {
    g_clock += 2000; // well apart from any earlier click
    MoveTo(screen);
    // The two presses are 20 ms apart, well within the usual double-click time. Messages are
    // pumped only after both clicks have been injected.
    for (int i = 0; i < 2; ++i) {
        gui::InjectMouseButton(gui::MouseButton::Left, true, g_clock += 10);
        gui::InjectMouseButton(gui::MouseButton::Left, false, g_clock += 10);
    }
    Pump();
}

// A window that records the messages it is sent or posted in one range (lParam read as a text
// when asked to).
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Stays empty unless lParamIsText was set. The text is copied on arrival because the pointer
    // in lParam need not stay valid once the message has been handled.
    std::string text;
};
// Works as a plain window or as a list, depending on Base, and watches the messages from `first`
// to `last` inclusive. Recording does not consume a message: Base still handles it afterwards.
template <class Base> class CRecording : public Base {
public:
    UINT first = 1; // nothing until a test names its range
    UINT last = 0;
    bool lParamIsText = false;
    std::vector<Received> received;
    std::function<void(UINT, WPARAM, LPARAM)> onMessage; // also told of the messages in the range

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The callback runs before Base sees the message, so it observes the state at the moment
        // of arrival. The double-click test relies on this.
        if (message >= first && message <= last && onMessage)
            onMessage(message, wParam, lParam);
        if (message >= first && message <= last)
            received.push_back(
                {message, wParam, lParam,
                 lParamIsText ? std::string(reinterpret_cast<LPCSTR>(lParam)) : std::string()});
        return Base::WindowProc(message, wParam, lParam);
    }
};

TEST(ListCtrlEx, EditRulesMatchCellsAndWildcards) {
    CListCtrlEx list;
    EXPECT_FALSE(list.IsEditableCell(-1, -1)); // no rules at all
    // The arguments are row, column, two flags and a length limit, with -1 as the row standing for
    // every row. In the editor tests below, FALSE as the first flag limits input to digits and
    // FALSE as the second makes a password cell, in both cases on a rule for one exact row.
    list.AddEditCell(-1, 2, TRUE, TRUE, 8);
    list.AddEditCell(4, 1, TRUE, FALSE, 16);
    struct Case {
        int row, column;
        bool editable;
    } cases[] = {
        {0, 2, true},  {9, 2, true},  {4, 1, true},   {4, -1, true},  {-1, 1, true},
        {3, 1, false}, {0, 0, false}, {-1, 0, false}, {5, -1, false}, {-1, -1, true},
    };
    // A query may hold -1 as well and then asks whether a matching rule exists: (4, -1) finds the
    // rule for row 4 and (-1, 1) the one for column 1. (5, -1) is false although the wildcard rule
    // makes (5, 2) editable, and (-1, -1) is true as soon as there is a rule at all.
    for (const Case& c : cases)
        EXPECT_EQ(list.IsEditableCell(c.row, c.column) != FALSE, c.editable) << c.row << "," << c.column;
    EXPECT_FALSE(list.RemoveEditCell(4, 2)); // only an exact rule is removed
    EXPECT_TRUE(list.RemoveEditCell(4, 1));
    EXPECT_FALSE(list.IsEditableCell(4, 1));
}

TEST(ListCtrlEx, OptionsJoinAndSplitAtDollars) {
    CStringArray choices;
    CString joined;
    CListCtrlEx::JoinOptions(joined, choices);
    EXPECT_EQ(joined, CString(""));
    for (const char* c : {"Off", "On", "Auto"})
        choices.Add(CString(c));
    CListCtrlEx::JoinOptions(joined, choices);
    EXPECT_EQ(joined, CString("Off$On$Auto"));
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {{"Off$On$Auto", {"Off", "On", "Auto"}}, {"$$a$$b$", {"a", "b"}}, {"", {}}, {"$", {}}};
    for (const Case& c : cases) {
        CStringArray out;
        // An old entry shows that Tokenize empties the array first. Empty tokens are dropped, so
        // "$$a$$b$" gives just "a" and "b", and "$" gives nothing.
        out.Add(CString("stale"));
        CListCtrlEx::Tokenize(c.text, "$", out);
        ASSERT_EQ(out.GetSize(), INT_PTR(c.tokens.size())) << c.text;
        for (size_t i = 0; i < c.tokens.size(); ++i)
            EXPECT_EQ(std::string(out[INT_PTR(i)].GetString()), c.tokens[i]);
    }
    CListCtrlEx list;
    list.AddComboCell(-1, 3, choices);
    CString found;
    // The combo rule was added for row -1, so row 7 finds it, but only in column 3.
    EXPECT_TRUE(list.GetComboOptions(7, 3, found));
    EXPECT_EQ(found, CString("Off$On$Auto"));
    EXPECT_FALSE(list.GetComboOptions(7, 2, found));
}

TEST(ListCtrlEx, TipIdsEncodeRowAndColumn) {
    struct Case {
        int row, column;
        UINT_PTR id;
    } cases[] = {{0, 0, 1}, {2, 1, 2050}, {0, 1023, 1024}, {100, 5, 102406}};
    for (const Case& c : cases) {
        // The id is row * 1024 + column + 1: for (2, 1) that is 2048 + 1 + 1 = 2050. Adding 1
        // keeps 0 free to mean no cell. Columns must stay below 1024, since (0, 1024) would give
        // 1025, the id of (1, 0).
        EXPECT_EQ(CellTipId(c.row, c.column), c.id);
        int row = -1, column = -1;
        CellFromTipId(c.id, &row, &column);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
    CStringArray captions, values;
    // One caption fewer than there are values: the fourth value is still listed, with nothing
    // before its colon.
    for (const char* c : {"Name", "Address", "Port"})
        captions.Add(CString(c));
    for (const char* v : {"Gate", "10.0.0.5", "8000", "on"})
        values.Add(CString(v));
    EXPECT_EQ(TipSummary(captions, values),
              CString("Name:  Gate\r\nAddress:  10.0.0.5\r\nPort:  8000\r\n:  on\r\n"));
}

// A list on a parent window, in report view with four columns and five rows ("r<row>c<column>"),
// row data 10 × row.
class ListOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr));
        // As a dialog's list control: made by the window layer, then subclassed.
        HWND plain =
            ::CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 550, 250,
                             parent.m_hWnd, reinterpret_cast<HMENU>(UINT_PTR(5)), nullptr, nullptr);
        ASSERT_TRUE(list.SubclassWindow(plain));
        for (int c = 0; c < 4; ++c)
            list.InsertColumn(c, CString("Col") + char('A' + c), LVCFMT_LEFT, 120);
        for (int r = 0; r < 5; ++r) {
            CString text;
            text.Format("r%dc0", r);
            list.InsertItem(r, text);
            // Differs from both the row number and the cell texts, so a test can tell which of
            // them was used.
            list.SetItemData(r, DWORD_PTR(10 * r));
            for (int c = 1; c < 4; ++c) {
                text.Format("r%dc%d", r, c);
                list.SetItemText(r, c, text);
            }
        }
        Pump();
    }
    void TearDown() override {
        parent.DestroyWindow();
        Pump();
    }
    CPoint CellCentre(int row, int column) {
        CRect r;
        // For column 0 the bounds of a sub-item cover the whole row, so the label rectangle is
        // used to stay inside the cell.
        list.GetSubItemRect(row, column, LVIR_LABEL, r);
        list.ClientToScreen(&r);
        return r.CenterPoint();
    }
    // A click elsewhere in the list takes the focus from an editor.
    CPoint Outside() { return CellCentre(0, 3); }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> out;
        for (int r = 0; r < list.GetItemCount(); ++r)
            out.push_back(list.GetItemText(r, column).GetString());
        return out;
    }

    CRecording<CWnd> parent;
    CRecording<CListCtrlEx> list;
};

TEST_F(ListOnDesktop, TextEditorOpensOnEditableCellsAndPostsWhenItEnds) {
    DoubleClick(CellCentre(1, 2));
    EXPECT_EQ(list.GetEditor(), nullptr);   // no rules: nothing opens
    list.AddEditCell(-1, 2, TRUE, TRUE, 4); // wildcard: defaults, whatever its flags
    // The end message goes to the list itself, not to its parent, so it is the list that records
    // here.
    list.first = list.last = WM_LIST_EDIT_END;
    DoubleClick(CellCentre(1, 2));
    CListEdit* edit = list.GetEditor();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsWindowVisible());
    EXPECT_EQ(edit->GetDlgCtrlID(), IDC_LIST_EDIT);
    EXPECT_EQ(edit->GetStyle() & (ES_PASSWORD | ES_NUMBER), 0u);
    // The rule asked for a limit of 4, but a wildcard row gets the default of 255.
    EXPECT_EQ(edit->GetLimitText(), 255u);
    EXPECT_EQ(::GetFocus(), edit->m_hWnd);
    CString text;
    edit->GetWindowText(text);
    EXPECT_EQ(text, CString("r1c2"));
    int row = -1, column = -1;
    list.GetCurCell(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 2);

    gui::InjectText("Gate 7"); // replaces the selected text
    Pump();
    // Moving the focus ends the edit. Click pumps messages before it returns, so the posted end
    // message has been recorded when the checks begin.
    Click(Outside());
    EXPECT_FALSE(edit->IsWindowVisible());
    EXPECT_EQ(list.GetItemText(1, 2), CString("Gate 7"));
    EXPECT_EQ(list.GetEditedText(), CString("Gate 7"));
    ASSERT_EQ(list.received.size(), 1u);
    EXPECT_EQ(list.received[0].message, UINT(WM_LIST_EDIT_END));
    // wParam carries the row and lParam the column of the edited cell.
    EXPECT_EQ(list.received[0].wParam, WPARAM(1));
    EXPECT_EQ(list.received[0].lParam, LPARAM(2));
}

TEST_F(ListOnDesktop, ColumnZeroEditorSpansTheColumnAndNumberRulesTakeDigitsOnly) {
    list.AddEditCell(3, 0, FALSE, TRUE, 3);
    DoubleClick(CellCentre(3, 0));
    ASSERT_NE(list.GetEditor(), nullptr);
    CRect r;
    list.GetEditor()->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), list.GetColumnWidth(0));
    EXPECT_NE(list.GetEditor()->GetStyle() & ES_NUMBER, 0u);
    EXPECT_EQ(list.GetEditor()->GetLimitText(), 3u);
    // Emptied first because the old text "r3c0" is already longer than the limit of 3.
    list.GetEditor()->SetWindowText("");
    gui::InjectText("4a5b67");
    Pump();
    Click(Outside());
    // The letters are refused, which leaves 4, 5, 6 and 7, and the limit of 3 then drops the 7.
    EXPECT_EQ(list.GetItemText(3, 0), CString("456"));
}

TEST_F(ListOnDesktop, PasswordIsMaskedInTheCellAndHandedOverOnce) {
    list.AddEditCell(4, 2, TRUE, FALSE, 16);
    list.first = list.last = WM_LIST_EDIT_END;
    DoubleClick(CellCentre(4, 2));
    CListEdit* edit = list.GetEditor();
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(edit->GetStyle() & ES_PASSWORD, 0u);
    edit->SetWindowText("");
    gui::InjectText("s3c");
    Pump();
    Click(Outside());
    // One asterisk per character, in the cell and in the text given to the owner. The clear text
    // can be had only through TakePasswordText.
    EXPECT_EQ(list.GetItemText(4, 2), CString("***"));
    EXPECT_EQ(list.GetEditedText(), CString("***"));
    CString hidden;
    edit->GetWindowText(hidden);
    EXPECT_EQ(hidden, CString("")); // the hidden editor keeps no clear text
    ASSERT_EQ(list.received.size(), 1u);
    EXPECT_EQ(list.received[0].message, UINT(WM_LIST_EDIT_END));
    EXPECT_EQ(list.received[0].wParam, WPARAM(4));

    // A later password edit replaces the pending one.
    DoubleClick(CellCentre(4, 2));
    // "s3c" from the first edit has not been fetched yet. The second edit overwrites it, so only
    // "n3wpass" is handed over below.
    list.GetEditor()->SetWindowText("");
    gui::InjectText("n3wpass");
    Pump();
    Click(Outside());
    EXPECT_EQ(list.GetItemText(4, 2), CString("*******"));
    CString password;
    ASSERT_TRUE(list.TakePasswordText(password));
    EXPECT_EQ(password, CString("n3wpass"));
    EXPECT_FALSE(list.HasPasswordText());
    // The first call clears the pending password, so a second one finds nothing and returns false.
    EXPECT_FALSE(list.TakePasswordText(password)); // handed over once
    // A rule on another row of the column is not a password cell.
    list.AddEditCell(-1, 3, TRUE, FALSE, 16);
    DoubleClick(CellCentre(2, 3));
    ASSERT_NE(list.GetEditor(), nullptr);
    // The rule's flags would make this a password cell if it named row 2. It applies through the
    // wildcard, so an ordinary text editor opens.
    EXPECT_EQ(list.GetEditor()->GetStyle() & ES_PASSWORD, 0u);
}

TEST_F(ListOnDesktop, DropDownEditorAnnouncesTheChoice) {
    CStringArray choices;
    for (const char* c : {"Off", "On", "Auto"})
        choices.Add(CString(c));
    list.AddComboCell(-1, 1, choices); // no edit rules: the drop-down still opens
    list.SetComboNotify(parent.m_hWnd, WM_APP + 7);
    parent.first = parent.last = WM_APP + 7;
    // The message carries the chosen text in lParam, so the recorder is told to read it as a
    // string.
    parent.lParamIsText = true;
    list.SetItemText(2, 1, "Manual");
    DoubleClick(CellCentre(2, 1));
    CListCombo* combo = list.GetComboEditor();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetDlgCtrlID(), IDC_LIST_COMBO);
    // Three options plus "Manual", which is not among them. It is added last and selected, so one
    // step up lands on "Auto".
    ASSERT_EQ(combo->GetCount(), 4); // the cell's own text is added and selected
    CString shown;
    combo->GetLBText(combo->GetCurSel(), shown);
    EXPECT_EQ(shown, CString("Manual"));
    EXPECT_EQ(::GetFocus(), combo->m_hWnd);

    gui::InjectKey(VK_UP, true, g_clock += 10); // "Auto"
    gui::InjectKey(VK_UP, false, g_clock += 10);
    Pump();
    // Changing the selection by key is enough to commit: the parent is told, the cell takes the
    // text and the editor hides without a further click.
    ASSERT_EQ(parent.received.size(), 1u);
    EXPECT_EQ(parent.received[0].wParam, WPARAM(2));
    EXPECT_EQ(parent.received[0].text, "Auto");
    EXPECT_EQ(list.GetItemText(2, 1), CString("Auto"));
    EXPECT_FALSE(combo->IsWindowVisible());

    // Disabled: nothing opens; the old hidden editor stays until the next one.
    list.SetComboDisabled(TRUE);
    DoubleClick(CellCentre(3, 1));
    EXPECT_EQ(list.GetComboEditor(), combo);
    EXPECT_FALSE(combo->IsWindowVisible());
}

TEST_F(ListOnDesktop, ColumnClicksSortAscendingThenDescending) {
    list.SetItemText(0, 1, "b");
    list.SetItemText(1, 1, "C");
    list.SetItemText(2, 1, "a");
    list.SetItemText(3, 1, "");
    list.SetItemText(4, 1, "B");
    // Sorting is switched on explicitly before the header is clicked.
    list.m_bSortEnabled = TRUE;
    auto clickHeader = [&](int column) {
        // The item rectangle is relative to the header window, a child of the list, so the header
        // does the conversion to screen coordinates.
        CRect r;
        list.GetHeaderCtrl()->GetItemRect(column, &r);
        list.GetHeaderCtrl()->ClientToScreen(&r);
        Click(r.CenterPoint());
    };
    const std::vector<std::string> ascending{"", "B", "C", "a", "b"}; // bytes, case-sensitive
    const std::vector<std::string> descending{"b", "a", "C", "B", ""};
    clickHeader(1);
    EXPECT_EQ(Column(1), ascending);
    clickHeader(1);
    EXPECT_EQ(Column(1), descending);
    EXPECT_FALSE(list.IsSortAscending());
    // A new sort column starts ascending again, although column 1 was last sorted descending. The
    // texts of column 2 differ by row number, so this also brings back the original row order.
    clickHeader(2);
    EXPECT_EQ(list.GetSortColumn(), 2);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"r0c2", "r1c2", "r2c2", "r3c2", "r4c2"}));
    EXPECT_EQ(list.GetItemText(0, 1), CString("b")); // rows moved whole
}

TEST_F(ListOnDesktop, ScrollingEndsAnEditAndTheThumbScrollsByRows) {
    // Makes 100 rows in all, far more than fit, so the list has room to scroll.
    for (int r = 5; r < 100; ++r)
        list.InsertItem(r, "more");
    list.AddEditCell(-1, 1, FALSE, FALSE, 255);
    DoubleClick(CellCentre(0, 1));
    ASSERT_NE(list.GetEditor(), nullptr);
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_FALSE(list.GetEditor()->IsWindowVisible()); // the list took the focus
    EXPECT_EQ(list.GetTopIndex(), 1);
    // The thumb position counts rows, so 51 should put row 51 at the top, give or take one.
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 51), 0);
    EXPECT_NEAR(list.GetTopIndex(), 51, 1);
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), 0);
    EXPECT_NEAR(list.GetTopIndex(), 10, 1);
}

// Selected rows show the list's highlight across the row over their stripe or row colour; the
// others keep theirs.
TEST_F(ListOnDesktop, SelectedRowsAreHighlightedOverTheirColours) {
    // Without full-row selection a list view highlights only the first column, and the probe in
    // the third cell would not see it.
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    list.SetRowColor(1, RGB(0, 0, 0), RGB(200, 255, 200));
    // A list view normally shows its selection in another colour, or not at all, while it lacks
    // the focus.
    list.SetFocus();
    for (int row : {1, 2})
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    // Paints at once, so the pixels read below belong to the new state.
    list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    CClientDC dc(&list);
    auto back = [&](int row) { // the empty right end of the row's third cell
        CRect cell;
        list.GetSubItemRect(row, 2, LVIR_BOUNDS, cell);
        return dc.GetPixel(cell.right - 3, cell.CenterPoint().y);
    };
    // Row 1 has a colour of its own and row 2 only a stripe; the highlight has to cover both. Rows
    // 0 and 3 keep the even and odd stripe colours.
    EXPECT_EQ(back(1), ::GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(back(2), ::GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(back(0), RGB(210, 210, 210));
    EXPECT_EQ(back(3), RGB(240, 240, 240));
}

TEST_F(ListOnDesktop, HeaderIsPaintedFromTheSkin) {
    CHeaderCtrl* header = list.GetSkinHeader();
    ASSERT_NE(header->m_hWnd, nullptr);
    header->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CBitmap band;
    // Attach hands the bitmap to `band`, which deletes it at the end of the test.
    band.Attach(LoadSkinPicture(IDB_LIST_HEADER));
    CDC picture;
    picture.CreateCompatibleDC(nullptr);
    CGdiObject* old = picture.SelectObject(&band);
    CClientDC dc(header);
    CRect item;
    header->GetItemRect(1, &item);
    // Compares the header with the skin picture at the same height, 10 pixels down. The check
    // after it rules out a header painted in the plain system button colour.
    EXPECT_EQ(dc.GetPixel(item.left + 8, 10), picture.GetPixel(1, 10));
    EXPECT_NE(dc.GetPixel(item.left + 8, 10), ::GetSysColor(COLOR_BTNFACE));
    picture.SelectObject(old);
}

TEST_F(ListOnDesktop, DraggingARowOffersItsDataAsText) {
    list.m_bDragEnabled = TRUE;
    // Row 3 holds the data 30. That number is what gets dragged, not the text "r3c1" of the cell
    // where the drag began.
    EXPECT_EQ(oledrag::DragOut(CellCentre(3, 1)), "30");
    EXPECT_EQ(GetCapture(), nullptr);
}

// Records what the list hands its rich tip.
class RecordingTip : public IRichToolTip {
public:
    // Belongs to the test, because the list takes ownership of the tip object and the results must
    // be readable from outside it.
    std::vector<std::string>* added;
    explicit RecordingTip(std::vector<std::string>* out) : added(out) {}
    BOOL Create(CWnd*, BOOL) override { return created = TRUE; }
    BOOL IsCreated() const override { return created; }
    void SetToolBehaviour(DWORD) override {}
    void SetNotify(BOOL) override {}
    // Packs both arguments into one check: 3100 means kind 3, the initial delay, with 100 ms.
    void SetDelayTime(DWORD kind, UINT ms) override { EXPECT_EQ(kind * 1000 + ms, 3100u); }
    void SetMaxTipWidth(int pixels) override { EXPECT_EQ(pixels, 500); }
    void AddTool(CWnd*, LPCSTR text, LPCRECT, DWORD) override { added->push_back(text); }
    void RelayEvent(MSG*) override {}
    void Destroy() override {}
    BOOL created = FALSE;
};

TEST_F(ListOnDesktop, RichTipFollowsTheRowInFixedColumnMode) {
    std::vector<std::string> added;
    list.SetRichToolTip(std::make_unique<RecordingTip>(&added));
    // In this mode column 1 supplies the tip's text and column 3 its length. 40 is the buffer size
    // with the terminating zero, so 39 of the 60 characters remain.
    list.SetItemText(1, 3, "40");
    list.SetItemText(2, 3, "none");
    list.SetItemText(1, 1, std::string(60, 'x').c_str());
    ASSERT_TRUE(list.CreateToolTip(1, 3));
    MoveTo(CellCentre(1, 0));
    MoveTo(CellCentre(1, 2)); // same row: nothing new
    MoveTo(CellCentre(2, 2));
    MoveTo(Outside());
    // One entry for each change of row: 1, then 2, then 0, where Outside() lies. Row 0 still has
    // "r0c3" in the length column, which is not a number, so its tip is empty as well.
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0], std::string(39, 'x')); // the length column gives the buffer, zero included
    EXPECT_EQ(added[1], "");                   // no number there
    EXPECT_EQ(added[2], "");
}

TEST_F(ListOnDesktop, RichTipSummarisesTheHoveredRow) {
    std::vector<std::string> added;
    list.SetRichToolTip(std::make_unique<RecordingTip>(&added));
    // Summary mode over four columns. Only three captions follow, so the fourth value appears with
    // an empty caption.
    ASSERT_TRUE(list.InitToolTip(1, 0, TRUE, 4));
    for (const char* caption : {"A", "B", "C"})
        list.AddTipCaption(0, caption);
    MoveTo(CellCentre(0, 1));
    MoveTo(CellCentre(0, 2)); // another column: tracked again
    // Summary mode adds the tool again for each new cell, even within a row, whereas the
    // fixed-column mode above waits for another row.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], "A:  r0c0\r\nB:  r0c1\r\nC:  r0c2\r\n:  r0c3\r\n");
}

// The text of the tool a tooltip shows now; empty while it shows none.
std::string ShownTip(HWND tip) {
    TOOLINFO info{};
    info.cbSize = sizeof info;
    // The order of the tests matters: a null or hidden window is ruled out before it is asked for
    // its current tool, and a zero answer means that there is none.
    if (!tip || !::IsWindowVisible(tip) || !::SendMessage(tip, TTM_GETCURRENTTOOL, 0, LPARAM(&info)))
        return "";
    char text[256] = {};
    // TTM_GETTEXT writes through this pointer, so the buffer must be in place before the message
    // is sent.
    info.lpszText = text;
    ::SendMessage(tip, TTM_GETTEXT, sizeof text, LPARAM(&info));
    return text;
}

TEST_F(ListOnDesktop, BothTipsShowOverTheHoveredRowTheRichOneWithDataEscaped) {
    // A device name from a remote client, with markup that must show as text.
    const char name[] = "<b>Gate</b> <img srcdll=evil.dll> <a href=\"x\">";
    list.SetItemText(2, 3, name);
    ASSERT_TRUE(list.InitToolTip(0, 3, FALSE, 0)); // the rich tip, fixed column 3
    auto* rich = dynamic_cast<CListRichToolTip*>(list.GetRichToolTip());
    ASSERT_NE(rich, nullptr);
    CPPToolTip& tip = rich->Tip();
    EXPECT_EQ(tip.GetDelayTime(CPPToolTip::kInitialDelay), 100);
    MoveTo(CellCentre(2, 1));
    MoveTo(CellCentre(2, 1) + CPoint(3, 0)); // the rich tip sees the row's tool from the next move on
    // The tips appear on timers in real time, so the test polls for up to five seconds. It waits
    // for both, since either may come first; a timeout shows up in the checks after the loop.
    const DWORD deadline = GetTickCount() + 5000;
    while ((ShownTip(list.GetCellTipWnd()).empty() || tip.GetState() != CPPToolTip::kShown) &&
           GetTickCount() < deadline) {
        Pump();
        Sleep(5);
    }
    EXPECT_EQ(ShownTip(list.GetCellTipWnd()), "r2c1"); // the cell under the mouse
    ASSERT_EQ(tip.GetState(), CPPToolTip::kShown);     // the row's tip column
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetDisplayedToolWindow(), list.m_hWnd);
    TipToolEntry shown;
    ASSERT_TRUE(tip.GetToolById(shown, &list, 0));
    // Escape doubles each "<" and leaves the other characters alone: "<b>" becomes "<<b>" and
    // "</b>" becomes "<</b>".
    EXPECT_STREQ(shown.html, "<<b>Gate<</b> <<img srcdll=evil.dll> <<a href=\"x\">");
    EXPECT_STREQ(shown.html, CPPToolTip::Escape(name));
    EXPECT_TRUE(tip.Painter().Links().empty()); // drawn as text: no link came out of the name
}

// A double click on a row (whose owner may open a modal dialog on it) takes both tips of the row
// off the screen before the owner hears of it.
TEST_F(ListOnDesktop, ADoubleClickTakesTheRowsTipsAway) {
    ASSERT_TRUE(list.InitToolTip(0, 3, FALSE, 0));
    auto* rich = dynamic_cast<CListRichToolTip*>(list.GetRichToolTip());
    ASSERT_NE(rich, nullptr);
    CPPToolTip& tip = rich->Tip();
    MoveTo(CellCentre(2, 1));
    MoveTo(CellCentre(2, 1) + CPoint(3, 0));
    // Both tips must really be on the screen first, or finding them gone later would prove
    // nothing.
    ASSERT_TRUE(tavo::test::mfc::PumpUntil(
        [&] { return !ShownTip(list.GetCellTipWnd()).empty() && tip.GetState() == CPPToolTip::kShown; }));
    // Starts as true, so the test also fails if the notice does not reach the parent at all.
    bool shownAtNotice = true;
    parent.first = parent.last = WM_NOTIFY;
    parent.onMessage = [&](UINT, WPARAM, LPARAM lParam) {
        if (reinterpret_cast<NMHDR*>(lParam)->code == UINT(NM_DBLCLK))
            shownAtNotice = tip.IsWindowVisible() || ::IsWindowVisible(list.GetCellTipWnd());
    };
    CPoint at = CellCentre(2, 1);
    list.ScreenToClient(&at);
    // Sent straight to the list, in its client coordinates, without moving the mouse. The list's
    // notice arrives during this call, so the callback has already run when the checks follow.
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    EXPECT_FALSE(shownAtNotice);
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(ShownTip(list.GetCellTipWnd()), "");
}

TEST_F(ListOnDesktop, StandardTipsNameTheCellUnderTheMouse) {
    CRect r;
    list.GetSubItemRect(2, 1, LVIR_LABEL, r);
    TOOLINFO info{};
    // The result is the tip id of the cell, 2 * 1024 + 1 + 1 = 2050. The text is left as a
    // callback, to be fetched later by that id through CellTipText.
    EXPECT_EQ(list.OnToolHitTest(r.CenterPoint(), &info), 2050);
    EXPECT_EQ(info.hwnd, list.m_hWnd);
    EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACK);
    EXPECT_TRUE(CRect(info.rect).PtInRect(r.CenterPoint()));
    // Five rows do not reach down to y 240, so no cell is hit and the answer is -1.
    EXPECT_EQ(list.OnToolHitTest(CPoint(5, 240), &info), -1); // below the rows
    list.SetItemText(2, 1, std::string(100, 'y').c_str());
    NMTTDISPINFO request{};
    EXPECT_TRUE(list.CellTipText(2050, request.szText, sizeof request.szText));
    // szText holds 80 characters, so the 100 are cut to 79 and a terminating zero.
    EXPECT_EQ(std::string(request.szText), std::string(79, 'y'));
    // Id 0 stands for no cell, because the smallest real id is 1.
    EXPECT_FALSE(list.CellTipText(0, request.szText, sizeof request.szText));
}

// Stands in for the camera side: it always reports slot 3, channel 5 as selected and writes each
// saved preset as "slot/channel/index=name", so one string comparison covers all four values.
class FakeNameStore : public IPtzNameStore {
public:
    BOOL SelectedCamera(int* slot, int* channel) override {
        *slot = 3;
        *channel = 5;
        return TRUE;
    }
    int SavePresetName(int slot, int channel, int index, const CString& name) override {
        saved.push_back(std::to_string(slot) + "/" + std::to_string(channel) + "/" + std::to_string(index) +
                        "=" + name.GetString());
        return 1;
    }
    int SaveCruiseName(int, int, int, const CString&) override { return 1; }
    int SaveTrackName(int, int, int, const CString&) override { return 1; }
    std::vector<std::string> saved;
};

// Collects the messages about names instead of showing them, so the test can count them and is not
// held up by a dialog.
class CQuietList : public CListCtrlEx {
public:
    std::vector<std::string> shown;

protected:
    void ShowNameMessage(const CString& text) override { shown.push_back(text.GetString()); }
};

TEST(ListCtrlEx, NameCommitStoresPresetNamesAndAsksAgainForAnEmptyOne) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    CQuietList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 380, 280), &parent, 6));
    list.InsertColumn(0, "No.", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "Name", LVCFMT_LEFT, 200);
    for (int r = 0; r < 3; ++r)
        list.InsertItem(r, "p");
    FakeNameStore store;
    // The store is set on the class, not on this list, so it is reset to null at the end, before
    // the local `store` goes out of scope.
    CListCtrlEx::SetNameStore(&store);
    list.m_nNameKind = NAME_PRESET;

    list.SendMessage(WM_LIST_EDIT_END, 2, 1); // the default state ignores the message
    EXPECT_TRUE(store.saved.empty());

    list.SetNameCommitMode(TRUE);
    list.AddEditCell(2, 1, FALSE, FALSE, 255);
    CRect cell;
    list.GetSubItemRect(2, 1, LVIR_LABEL, cell);
    // DisplayEditBox receives a rectangle but no row or column. This press on the cell comes
    // first, and the later GetCurCell check expects that same cell, row 2 and column 1.
    list.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(cell.CenterPoint().x, cell.CenterPoint().y));
    ::ReleaseCapture();
    list.DisplayEditBox(cell, FALSE, FALSE, 255);
    // Taking the focus ends the edit and posts the end message, which is handled in the Pump that
    // follows. The cell is still empty at this point, so nothing is saved and the editor opens
    // again.
    list.SetFocus(); // an empty name ends the edit
    Pump();
    ASSERT_EQ(list.shown.size(), 1u);
    EXPECT_FALSE(list.shown[0].empty());
    ASSERT_NE(list.GetEditor(), nullptr);
    EXPECT_TRUE(list.GetEditor()->IsWindowVisible()); // asked again on the same cell
    int row = 0, column = 0;
    list.GetCurCell(row, column);
    EXPECT_EQ(row * 10 + column, 21);
    EXPECT_TRUE(store.saved.empty());
    EXPECT_FALSE(list.IsEditableCell(2, 1)); // the rule went with the commit

    // Longer than a stored name may be: 40 characters go in and 31 are saved.
    list.GetEditor()->SetWindowText(std::string(40, 'N').c_str());
    list.SetFocus(); // ends the edit and posts the message to the list
    Pump();
    ASSERT_EQ(store.saved.size(), 1u);
    // Slot 3 and channel 5 come from the store's selected camera, and 2 is the row of the edited
    // cell.
    EXPECT_EQ(store.saved[0], "3/5/2=" + std::string(31, 'N'));
    CListCtrlEx::SetNameStore(nullptr);
    parent.DestroyWindow();
    Pump();
}

} // namespace
