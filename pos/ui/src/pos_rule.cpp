// The rule editor with its marking buttons, the replace prompt and the rule list page.
#include "pos_internal.h"

#include "engine/app_object.h"
#include "pos/pos_app.h"
#include "pos/pos_rule_table.h"
#include "pos/pos_sources.h"
#include "pos/ui/pos_form.h"
#include "platform/gui/richedit.h"
#include "ui/skinscroll.h"
#include "ui/small.h"
#include "ui/toolkit.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Set by the page's constructor and cleared by its destructor, so it is null while no page exists.
CDlgPOSRuleManage* g_pDlgPOSRuleManage = nullptr;

namespace {
// Column 2 of an item row shows the delete mark, image 5 of the item list's images.
constexpr int kDeleteMark = 5;
// The item list's pictures in image order: the five item kinds by Type, the delete mark, the mark lit.
const UINT kItemBitmaps[7] = {1146, 1147, 1148, 1149, 1145, 1192, 1190};

// The two arrays go by the same index: MarkSelection finds a button in the first and takes its
// item kind from the second.
const UINT kRuleButtons[5] = {1030, 1031, 1027, 1028, 1029};
const LONG kButtonType[5] = {POS_ITEM_START, POS_ITEM_END, POS_ITEM_LINEBREAK, POS_ITEM_IGNORE,
                             POS_ITEM_REPLACE};

// The stored name may fill its 32 bytes without a terminator, hence the bounded copy.
CString RuleNameText(const RULE_PARAM& rule) {
    return CString(std::string(rule.RuleName, strnlen(rule.RuleName, 32)).c_str());
}
} // namespace

// ---- replace prompt ----

BEGIN_MESSAGE_MAP(CDlgPOSReplace, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgPOSReplace::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(0xBBB9B9);
    if (CWnd* keyboard = GetDlgItem(1771))
        keyboard->ShowWindow(SW_HIDE);
    PosSkinButton(m_ok, this, IDOK);
    PosSkinButton(m_cancel, this, IDCANCEL);
    CRect c;
    // Cancel's place in the template is read before anything moves, then both buttons are set from
    // it, OK 78 pixels to the left.
    m_cancel.GetWindowRect(&c);
    ScreenToClient(&c);
    m_cancel.MoveWindow(c.left - 5, c.top - 3, 76, 24);
    m_ok.MoveWindow(c.left - 5 - 78, c.top - 3, 76, 24);
    SendDlgItemMessage(1713, EM_LIMITTEXT, 32, 0);
    CenterWindow();
    // Puts the text that the caller placed in m_strReplace into the edit field.
    UpdateData(FALSE);
    return TRUE;
}

void CDlgPOSReplace::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // Works in both directions: the base class's OnOK reads the field back through here, so the
    // caller finds the typed text in m_strReplace after IDOK.
    DDX_Text(dx, 1713, m_strReplace);
}

BOOL CDlgPOSReplace::PreTranslateMessage(MSG* msg) {
    return PosSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

HBRUSH CDlgPOSReplace::OnCtlColor(CDC* dc, CWnd*, UINT) {
    return PosCtlBrush(dc, m_brush);
}

// ---- rule editor ----

BEGIN_MESSAGE_MAP(CDlgPOSRule, CDlgUI)
ON_MESSAGE(WM_POS_RAW_DATA, OnPosDataArrived)
ON_NOTIFY(NM_CLICK, 1033, OnItemsClick)
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgPOSRule::CDlgPOSRule() : CDlgUI(IDD_POS_RULE) {
    m_brush.CreateSolidBrush(0xBBB9B9);
}

CDlgPOSRule::~CDlgPOSRule() {
    // Covers an editor that goes away without its window's normal end. A repeated call finds
    // nothing left to stop.
    EndCapture();
}

BOOL CDlgPOSRule::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_raw.SubclassDlgItem(1036, this);
    m_filtered.SubclassDlgItem(1026, this);
    m_posList.SubclassDlgItem(1708, this);
    m_items.SubclassDlgItem(1033, this);
    for (int i = 0; i < 5; ++i)
        PosSkinButton(m_buttons[i], this, kRuleButtons[i]);
    PosSkinButton(m_capture, this, 1034);
    PosSkinButton(m_ok, this, IDOK);
    PosSkinButton(m_cancel, this, IDCANCEL);
    // The marking buttons stay off until SelectRaw has a non-empty selection to mark.
    EnableRuleButtons(false);
    if (CWnd* keyboard = GetDlgItem(1771))
        keyboard->ShowWindow(SW_HIDE);

    // The POS list: configured sources, the caller's unsaved or renamed one under its typed name.
    const std::array<POS_BASIC, 16> sources = ConfigOwner().PosSources();
    for (LONG id = 0; id < 16; ++id) {
        const POS_BASIC& pos = sources[id];
        if (!pos.Used)
            continue;
        // With m_bAllPos at 1 the used sources are listed whatever the index is; otherwise the
        // caller's index must name a stored source.
        if (m_bAllPos == 1 || (m_nPosIndex >= 0 && m_nPosIndex < 16)) {
            const CString name = (m_bAllPos == 0 && id == m_nPosIndex)
                                     ? m_strPosName
                                     : CString(std::string(pos.POSName, strnlen(pos.POSName, 32)).c_str());
            m_posList.SetItemData(m_posList.AddString(name), static_cast<DWORD_PTR>(pos.POSID));
        }
    }
    // A source that is not stored yet has an index of 16 or more. That index becomes its item
    // data, and Capture then uses the caller's line settings instead of stored ones.
    if (m_nPosIndex >= 16)
        m_posList.SetItemData(m_posList.AddString(m_strPosName), static_cast<DWORD_PTR>(m_nPosIndex));
    if (m_bAllPos == 0) {
        // FindString matches the beginning of an entry and starts after entry 0, wrapping round to
        // it last. If nothing matches, the first entry is taken.
        const int found = m_posList.FindString(0, m_strPosName);
        m_posList.SetCurSel(found >= 0 ? found : 0);
    } else {
        m_posList.SetCurSel(0);
    }
    // Without a source there is nothing to capture from; the sample can then come only from a
    // loaded rule.
    if (m_posList.GetCount() == 0) {
        m_posList.EnableWindow(FALSE);
        m_capture.EnableWindow(FALSE);
    }
    // One character less than the 32-byte rule name, which leaves room for the terminator.
    SendDlgItemMessage(1061, EM_LIMITTEXT, 31, 0);

    // Images 0 to 4 mark the item kinds, 5 is the delete mark and 6 the mark under the mouse.
    m_items.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    if (m_itemImages.Create(16, 16, ILC_COLOR16 | ILC_MASK, 2, 1)) {
        int added = 0;
        for (UINT id : kItemBitmaps) {
            CBitmap bitmap;
            // Add returns the index of the new picture, which equals the count so far while the
            // order holds. A picture that fails to load leaves the count short of 7.
            if (bitmap.LoadBitmap(id) && m_itemImages.Add(&bitmap, RGB(255, 255, 255)) == added)
                ++added;
        }
        // A picture missing would shift every later index: the rows then show none rather than wrong ones.
        if (added == 7)
            m_items.SetImageList(&m_itemImages, LVSIL_SMALL);
    }
    m_items.SetItemBkColors(0xD2D2D2, 0xF0F0F0);
    CRect c;
    m_items.GetClientRect(&c);
    m_items.InsertColumn(0, PosStr(7024), LVCFMT_LEFT, 120);
    // The text column takes what the list's width leaves: in a list 500 wide it gets 300, the
    // other two take 140 and 60 stay free.
    m_items.InsertColumn(1, PosStr(7025), LVCFMT_LEFT, c.Width() - 200);
    m_items.InsertColumn(2, "", LVCFMT_LEFT, 20);

    // Mode 1 modifies a rule, mode 2 shows one without letting it change, and any other value
    // makes a new one.
    SetWindowText(PosStr(m_nMode == 1 ? 7026 : m_nMode == 2 ? 7028 : 7027));
    if (m_nMode == 1 || m_nMode == 2) {
        m_strRuleName = RuleNameText(m_RuleParam);
        PosRuleItemList items;
        // Loads the items and the raw and filtered sample together. The items are then run through
        // the sample in their stored order; if loading fails the editor opens with the name alone.
        if (g_PosRuleTable.LoadRule(m_RuleParam.RuleID, &items, &m_sample.m_RawData,
                                    &m_sample.m_FilterData)) {
            m_RuleItems = items;
            for (const POS_RULE_ITEM& item : m_RuleItems)
                m_sample.ProcessRuleItem(item, false);
        }
        SetDlgItemText(1061, m_strRuleName);
    }
    if (m_nMode == 2) {
        // In view mode the name, the POS list, capture and OK (id 1) are switched off, so what
        // remains is to look and cancel.
        for (UINT id : {1061u, 1708u, 1034u, 1u})
            if (CWnd* w = GetDlgItem(id))
                w->EnableWindow(FALSE);
    }
    // Kept for Save, which compares the items with this copy to see whether a rule in use was
    // changed.
    m_OrigRuleItems = m_RuleItems;
    RefreshViews();
    return TRUE;
}

void CDlgPOSRule::EnableRuleButtons(bool on) {
    // View mode overrides the request, so no caller can switch marking on there.
    for (CButtonST& b : m_buttons)
        if (b.m_hWnd)
            b.EnableWindow(on && m_nMode != 2);
}

void CDlgPOSRule::AddItemRow(const POS_RULE_ITEM& item) {
    // The type is also the row's image index, so a value outside the five kinds must not get
    // through. The check relies on line break being the lowest and end the highest.
    if (item.Type < POS_ITEM_LINEBREAK || item.Type > POS_ITEM_END)
        return;
    const int row = m_items.InsertItem(LVIF_TEXT | LVIF_IMAGE, m_items.GetItemCount(),
                                       PosStr(posui::ItemKindString(item.Type)), 0, 0, item.Type, 0);
    m_items.SetItemText(row, 1, posui::ItemContent(item).c_str());
    m_items.SetCellImage(row, 2, kDeleteMark);
}

// Rebuilds the two text views and the item list from the sample and the items. Whatever changes
// either of them calls this afterwards, since the views hold no data of their own.
void CDlgPOSRule::RefreshViews() {
    POS_DATA_BUF raw, filtered;
    // Works on copies, because a running capture may still be adding to the sample.
    m_sample.Snapshot(&raw, &filtered);
    // Both views show the display form: till bytes are escaped, never interpreted. Setting the text
    // takes every highlight away; each item's search text is then coloured by its kind again.
    m_rawText = CPosRuleSample::ToDisplayText(raw.Text, raw.Length);
    m_raw.SetWindowText(m_rawText.c_str());
    for (const POS_RULE_ITEM& item : m_RuleItems) {
        // A stored length outside the data array is pulled back into it before the bytes are read.
        const LONG n = std::clamp<LONG>(item.Len2, 0, POS_ITEM_DATA);
        HighlightText(CPosRuleSample::ToDisplayText(item.Data2, n), m_raw, posui::ItemColour(item.Type));
    }
    // Colouring moves the selection from match to match; this leaves the view with none, at its
    // start.
    m_raw.SetSel(0, 0);
    m_filtered.SetWindowText(posui::SafePosText(filtered.Text, filtered.Length, true).c_str());
    m_items.DeleteAllItems();
    // Rows follow the order of m_RuleItems because DeleteItem uses the row number as an index into
    // that list.
    for (const POS_RULE_ITEM& item : m_RuleItems)
        AddItemRow(item);
}

// Colours the matches one after another, from the start of the view to its end (-1). For "AB" in
// "ABxAB" it colours 0 to 2, searches again from 2, colours 3 to 5 and then finds no more.
void CDlgPOSRule::HighlightText(const std::string& text, CWnd& view, COLORREF colour) {
    if (text.empty())
        return;
    FINDTEXTEX find{};
    find.chrg = {0, -1};
    find.lpstrText = text.c_str();
    while (view.SendMessage(EM_FINDTEXTEX, FR_DOWN | FR_MATCHCASE, reinterpret_cast<LPARAM>(&find)) >= 0) {
        SetTextBackColor(view, find.chrgText, colour);
        // A match with no length would be found at the same place for ever, so the loop ends
        // there.
        if (find.chrgText.cpMax <= find.chrgText.cpMin)
            break;
        // The search goes on behind the match, so overlapping ones are not coloured: "AA" in "AAA"
        // is marked once.
        find.chrg.cpMin = find.chrgText.cpMax;
    }
}

void CDlgPOSRule::SetTextBackColor(CWnd& view, const CHARRANGE& range, COLORREF colour) {
    CHARRANGE selection = range;
    // The format below applies to the selection, so the range has to be selected first. This
    // replaces the operator's selection.
    view.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    CHARFORMAT2 format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_BACKCOLOR;
    format.dwEffects = 0; // not the automatic background
    format.crBackColor = colour;
    view.SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void CDlgPOSRule::SelectRaw(LONG start, LONG end) {
    // The view counts characters (a line break one); the display form it shows counts bytes.
    const std::string& all = m_rawText;
    if (all.empty() || m_nMode == 2)
        return;
    // The two ends may come in either order. They are turned into byte offsets first, because
    // snapping works on the bytes of the display form.
    LONG from = posui::ViewToTextOffset(all, std::min(start, end));
    LONG to = posui::ViewToTextOffset(all, std::max(start, end));
    CPosRuleSample::SnapSelection(all, &from, &to);
    // The snapped range is turned back into view positions and shown, so the operator sees what
    // will be marked.
    m_raw.SetSel(posui::TextToViewPosition(all, from), posui::TextToViewPosition(all, to));
    m_strSelText = all.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)).c_str();
    // An empty selection does not switch the buttons off; MarkSelection then finds no text and
    // returns.
    if (to != from)
        EnableRuleButtons(true);
}

void CDlgPOSRule::MarkSelection(UINT button) {
    if (m_strSelText.IsEmpty() || m_nMode == 2)
        return;
    // The loop ends at 5 when the id is not one of the marking buttons.
    int kind = 0;
    while (kind < 5 && kRuleButtons[kind] != button)
        ++kind;
    if (kind == 5)
        return;
    std::string replacement;
    if (kButtonType[kind] == POS_ITEM_REPLACE) {
        CDlgPOSReplace prompt;
        // The prompt opens with the selected text, ready to be edited. Cancel drops the selection
        // text too, so a new selection is needed before the next mark.
        prompt.m_strReplace = m_strSelText;
        if (PosRunModal(prompt, this) != IDOK) {
            m_strSelText.Empty();
            return;
        }
        replacement = static_cast<const char*>(prompt.m_strReplace);
    }
    m_sample.MarkItem(kButtonType[kind], static_cast<const char*>(m_strSelText), replacement);
    std::printf("CDlgPOSRule item %d: %s\n", static_cast<int>(kButtonType[kind]),
                static_cast<const char*>(m_strSelText));
    std::fflush(stdout);
    // The selection is used up: RefreshViews sets the text anew and removes it from the view, so
    // the stored text and the buttons must go with it.
    m_strSelText.Empty();
    EnableRuleButtons(false);
    RefreshViews();
}

// Returns true when the item is gone. False covers view mode, a row out of range and an operator
// who said no, and leaves the rule as it was.
bool CDlgPOSRule::DeleteItem(int row) {
    if (m_nMode == 2 || row < 0 || row >= static_cast<int>(m_RuleItems.size()))
        return false;
    if (PosAsk(7031, MB_YESNO | MB_ICONQUESTION | MB_RIGHT) != IDYES)
        return false;
    // A copy, because the element no longer exists after the erase while the comparisons below
    // still need it.
    const POS_RULE_ITEM removed = m_RuleItems[static_cast<size_t>(row)];
    m_RuleItems.erase(m_RuleItems.begin() + row);
    // The sample holds its start and end items separately. They are cleared when they equal the
    // removed item byte for byte, so another start or end item stays in force.
    if (removed.Type == POS_ITEM_START && memcmp(&removed, &m_sample.m_StartItem, sizeof removed) == 0)
        m_sample.m_StartItem = POS_RULE_ITEM{};
    if (removed.Type == POS_ITEM_END && memcmp(&removed, &m_sample.m_EndItem, sizeof removed) == 0)
        m_sample.m_EndItem = POS_RULE_ITEM{};
    // Comes after the list and the start and end items are up to date, so the filtered text is
    // made without the removed item.
    m_sample.RefilterSample();
    RefreshViews();
    return true;
}

void CDlgPOSRule::OnItemsClick(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const auto* item = reinterpret_cast<NMITEMACTIVATE*>(nm);
    CRect mark;
    // A click counts when it hits the delete mark's icon in column 2; elsewhere in the row it just
    // selects.
    if (m_nMode == 2 || item->iItem < 0 || !m_items.GetSubItemRect(item->iItem, 2, LVIR_ICON, mark) ||
        !mark.PtInRect(item->ptAction))
        return;
    if (!DeleteItem(item->iItem)) {
        // Kept: its mark goes dark again and the row loses the selection the click gave it.
        m_items.SetCellImage(item->iItem, 2, kDeleteMark);
        m_items.SetItemState(item->iItem, 0, LVIS_SELECTED);
    }
}

// Posts instead of calling the dialog, so the views are updated on the window's own thread and not
// on the one that delivers the data. The exchange returns the old value: the first arrival posts,
// later ones are quiet until the handler clears the flag.
void CDlgPOSRule::Notify(void* self) {
    auto* dialog = static_cast<CDlgPOSRule*>(self);
    // One message in flight is enough: the handler shows whatever has arrived by then.
    if (!dialog->m_posted.exchange(true))
        ::PostMessage(dialog->m_hWnd, WM_POS_RAW_DATA, 0, 0);
}

LRESULT CDlgPOSRule::OnPosDataArrived(WPARAM, LPARAM) {
    // Cleared before the sample is read. Data that arrives during the refresh then posts a new
    // message; cleared afterwards, it could stay unseen.
    m_posted = false;
    // The first data ends the wait that Capture began, so another capture may be started while
    // this one goes on.
    m_capture.EnableWindow(TRUE);
    m_posList.EnableWindow(TRUE);
    m_sample.RefilterSample();
    RefreshViews();
    return 0;
}

// Ends a capture and puts things back as they were. OK, Cancel, the window's end and the
// destructor all call it, and Capture does before changing to another source; each part checks its
// own state, so repeated calls do nothing.
void CDlgPOSRule::EndCapture() {
    if (m_pParsePosData) {
        // The source is stopped before its callback is removed and it is closed, because the
        // callback writes into m_sample.
        m_pParsePosData->Stop();
        m_pParsePosData->EnableCallback(POS_SLOT_RAW, FALSE);
        m_pParsePosData->SetCallback(POS_SLOT_RAW, nullptr, nullptr);
        m_pParsePosData->Close();
        m_pParsePosData.reset();
    }
    m_sample.SetNotify(nullptr, nullptr);
    // The live source this editor stopped for its capture runs again.
    if (m_nStoppedPosId >= 0) {
        // Comes after the capture's source is closed, since both may need the same serial port or
        // server connection.
        g_PosManagement.StartPOS(m_nStoppedPosId);
        m_nStoppedPosId = -1;
    }
}

// Starts a capture of raw data from the POS selected in the list. On success both controls stay
// off until the first data arrives; every early return switches them on again.
bool CDlgPOSRule::Capture() {
    PosAsk(7030);
    m_capture.EnableWindow(FALSE);
    m_posList.EnableWindow(FALSE);
    const int sel = m_posList.GetCurSel();
    const LONG id = sel >= 0 ? static_cast<LONG>(m_posList.GetItemData(sel)) : -1;
    // A new capture from another POS first gives the previous POS its live source back.
    if (m_pParsePosData || (m_nStoppedPosId >= 0 && m_nStoppedPosId != id))
        EndCapture();
    // The old sample is cleared after an earlier capture from another source has been ended.
    m_sample.ClearSamples();
    if (id < 0) {
        m_capture.EnableWindow(TRUE);
        m_posList.EnableWindow(TRUE);
        return false;
    }
    // Starts from the line settings the caller passed in, which hold what the operator typed. They
    // are kept for an unsaved source and for the one being edited; any other source uses its
    // stored connection. With m_bAllPos 0 and index 3, id 3 uses the passed settings and id 5 the
    // stored ones.
    POS_SERIAL_PARAM line = m_PosSerialParam;
    if (id < 16) {
        if (!(m_bAllPos == 0 && id == m_nPosIndex))
            line = ConfigOwner().PosSource(id).Connection;
        // The live source gives up its line for the capture. Its id is remembered even if the
        // steps below fail, so that EndCapture starts it again when the editor closes.
        if (m_nStoppedPosId != id && g_PosManagement.Object(id)) {
            g_PosManagement.StopPOS(id);
            m_nStoppedPosId = id;
        }
    }
    // Opened with rule id -1, as the capture is to supply the data a rule is made from. A failure
    // has already been shown to the operator.
    std::unique_ptr<CParsePosData> source = PosOpenSource(line, -1);
    if (!source) {
        m_capture.EnableWindow(TRUE);
        m_posList.EnableWindow(TRUE);
        return false;
    }
    // The notification and the callback are in place before Start, so the first bytes are not
    // missed.
    m_sample.SetNotify(&CDlgPOSRule::Notify, this);
    source->SetCallback(POS_SLOT_RAW, &CPosRuleSample::OnRawPosData, &m_sample);
    source->EnableCallback(POS_SLOT_RAW, TRUE);
    if (!source->Start()) {
        m_capture.EnableWindow(TRUE);
        m_posList.EnableWindow(TRUE);
        return false;
    }
    // Kept after a successful start; from here on EndCapture is responsible for it.
    m_pParsePosData = std::move(source);
    RefreshViews();
    return true;
}

// An unused slot may still hold an old rule id, so the Used flag is checked along with the id.
bool CDlgPOSRule::RuleInUse() const {
    for (const POS_BASIC& pos : ConfigOwner().PosSources())
        if (pos.Used && pos.RuleID == m_RuleParam.RuleID)
            return true;
    return false;
}

void CDlgPOSRule::OnOK() {
    // A refused save leaves the dialog open and the capture running, so the operator can correct
    // and try again.
    if (!Save())
        return;
    EndCapture();
    CDlgUI::OnOK();
}

// Stores the rule from the name field, the items and the current sample. It returns false in view
// mode and when the rule is in use, the table is full or the table refuses; the operator's input
// stays as it is.
bool CDlgPOSRule::Save() {
    if (m_nMode == 2)
        return false;
    GetDlgItemText(1061, m_strRuleName);
    RULE_PARAM rule;
    rule.Used = 1;
    std::strncpy(rule.RuleName, m_strRuleName, sizeof rule.RuleName - 1);
    POS_DATA_BUF raw, filtered;
    // OnOK saves before it ends the capture, so the sample is copied here while data may still
    // arrive.
    m_sample.Snapshot(&raw, &filtered);
    PosRuleArgs args;
    // The arguments point to local variables and are valid just for the calls below.
    args.rule = &rule;
    args.items = m_RuleItems;
    args.raw = &raw;
    args.filtered = &filtered;
    if (m_nMode == 1) {
        // A rule in use may be stored again as it was; a changed name, item or sample is refused.
        const bool sameItems = m_RuleItems.size() == m_OrigRuleItems.size() &&
                               std::equal(m_RuleItems.begin(), m_RuleItems.end(), m_OrigRuleItems.begin(),
                                          [](const POS_RULE_ITEM& a, const POS_RULE_ITEM& b) {
                                              return std::memcmp(&a, &b, sizeof a) == 0;
                                          });
        // The name is compared with the one the editor was opened with, the items with the copy
        // made at the start.
        const bool changed = m_sample.Modified() || !sameItems || m_strRuleName != RuleNameText(m_RuleParam);
        if (changed && RuleInUse()) {
            PosAsk(7073);
            return false;
        }
        // The id is kept, so POS sources that refer to the rule go on pointing to it after a
        // rename.
        rule.RuleID = m_RuleParam.RuleID;
        // A refusal was told to the operator by the rule table; the dialog stays open.
        if (g_PosRuleTable.ModifyRule(args) != ConfigStatus::Ok)
            return false;
    } else {
        // GetFreeID reserves the id it returns. If the rule cannot be added the id is given back
        // below, otherwise the slot would stay blocked.
        const int id = g_PosRuleTable.GetFreeID();
        if (id < 0) {
            PosAsk(7029);
            return false;
        }
        rule.RuleID = id;
        if (g_PosRuleTable.AddRule(args) != ConfigStatus::Ok) {
            g_PosRuleTable.PutFreeID(id);
            return false;
        }
    }
    // Handed to the caller: the rule page reads the id and name from here for its row after the
    // dialog has closed.
    m_RuleParam = rule;
    return true;
}

void CDlgPOSRule::OnCancel() {
    EndCapture();
    CDlgUI::OnCancel();
}

void CDlgPOSRule::OnDestroy() {
    // Covers a window destroyed without OK or Cancel, while its handle still exists for the
    // messages that Notify posts.
    EndCapture();
    CDlgUI::OnDestroy();
}

BOOL CDlgPOSRule::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (id == 1034) {
            Capture();
            return TRUE;
        }
        // A click on one of the five marking buttons goes to MarkSelection, which looks up the
        // kind; other commands go to the base class.
        for (UINT button : kRuleButtons)
            if (id == button) {
                MarkSelection(id);
                return TRUE;
            }
    }
    return CDlgUI::OnCommand(wParam, lParam);
}

BOOL CDlgPOSRule::PreTranslateMessage(MSG* msg) {
    // With false, Enter and Esc reach the normal dialog handling here; Alt+F4 and input on a
    // locked screen are still dropped.
    if (PosSwallowInput(msg, false))
        return TRUE;
    // A selection made in the raw view snaps to whole escapes when it is complete: at the release of
    // the mouse button, or of the shift key that extended it.
    if ((msg->message == WM_LBUTTONUP ||
         (msg->message == WM_KEYUP &&
          (msg->wParam == VK_SHIFT || msg->wParam == VK_LSHIFT || msg->wParam == VK_RSHIFT))) &&
        msg->hwnd == m_raw.m_hWnd) {
        // The message goes through the base class first and its answer is returned unchanged, so
        // the snapping does not keep the release from the view.
        const BOOL handled = CDlgUI::PreTranslateMessage(msg);
        int start = 0, end = 0;
        m_raw.GetSel(start, end);
        SelectRaw(start, end);
        return handled;
    }
    return CDlgUI::PreTranslateMessage(msg);
}

HBRUSH CDlgPOSRule::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // Edit fields keep the base class's colours; the rest gets the dialog's own ground.
    if (ctlColor == CTLCOLOR_EDIT)
        return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    return PosCtlBrush(dc, m_brush);
}

// ---- rule list page ----

BEGIN_MESSAGE_MAP(CDlgPOSRuleManage, CDialog)
ON_NOTIFY(NM_CLICK, 1707, OnListClick)
ON_NOTIFY(NM_DBLCLK, 1707, OnListDblClk)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgPOSRuleManage::CDlgPOSRuleManage() : CDialog(IDD_POS_RULE_MANAGE) {
    m_brush.CreateSolidBrush(0xC9C7C7);
    g_pDlgPOSRuleManage = this;
}

CDlgPOSRuleManage::~CDlgPOSRuleManage() {
    // Cleared only if it still points to this page, so a page created later keeps its entry.
    if (g_pDlgPOSRuleManage == this)
        g_pDlgPOSRuleManage = nullptr;
}

BOOL CDlgPOSRuleManage::OnInitDialog() {
    CDialog::OnInitDialog();
    // The order matters for the indexes used below and in EnableButtons: add, modify, delete,
    // import, export.
    const UINT ids[5] = {1702, 1703, 1704, 1705, 1706};
    for (int i = 0; i < 5; ++i)
        PosSkinButton(m_buttons[i], this, ids[i]);
    CRect r;
    m_buttons[0].GetWindowRect(&r);
    ScreenToClient(&r);
    // Add, modify and delete run from the first button's old left edge in steps of 78, 76 wide
    // each.
    for (int i = 0; i < 3; ++i)
        m_buttons[i].MoveWindow(r.left + i * 78, r.top + 2, 76, 24);
    // Export is the anchor on the right; its old place is read once and import is set 78 pixels to
    // its left.
    m_buttons[4].GetWindowRect(&r);
    ScreenToClient(&r);
    m_buttons[4].MoveWindow(r.right - 76, r.top + 2, 76, 24);
    m_buttons[3].MoveWindow(r.right - 76 - 78, r.top + 2, 76, 24);
    m_list.SubclassDlgItem(1707, this);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.SetItemBkColors(0xD2D2D2, 0xF0F0F0);
    CRect c;
    m_list.GetClientRect(&c);
    m_list.InsertColumn(0, PosStr(7041), LVCFMT_LEFT, 120);
    m_list.InsertColumn(1, PosStr(7042), LVCFMT_LEFT, c.Width() - 120);
    SkinWndScrol(&m_list, ScrollSkinBitmap());
    for (LONG id = 0; id < POS_MAX_RULES; ++id) {
        const RULE_PARAM rule = g_PosRuleTable.GetRule(id);
        if (!rule.Used)
            continue;
        PosRuleItemList items;
        // Null for the two samples: the row needs the items alone for its summary.
        g_PosRuleTable.LoadRule(id, &items, nullptr, nullptr);
        AddRuleRow(rule, false, m_list.GetItemCount(), items);
    }
    Select(m_list.GetItemCount() > 0 ? 0 : -1);
    return TRUE;
}

// Modify, delete and export need a selected rule; add and import are left on.
void CDlgPOSRuleManage::EnableButtons(bool on) {
    for (int i : {1, 2, 4})
        m_buttons[i].EnableWindow(on);
}

// Keeps the row and the rule id in step. The id comes from the row's item data, because row
// numbers shift when a rule is deleted. A row of -1 means no selection and switches off the
// buttons that need one.
void CDlgPOSRuleManage::Select(int row) {
    m_nSelRow = row;
    m_nSelRuleId = row >= 0 ? static_cast<LONG>(m_list.GetItemData(row)) : -1;
    if (row >= 0)
        m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnableButtons(row >= 0);
}

void CDlgPOSRuleManage::AddRuleRow(const RULE_PARAM& rule, bool update, int row,
                                   const PosRuleItemList& items) {
    if (!rule.Used || !m_list.m_hWnd)
        return;
    // An update writes into the given row. An insert goes on with the row number the list returns,
    // so the summary and id land in the row that was really made.
    if (update)
        m_list.SetItemText(row, 0, RuleNameText(rule));
    else
        row = m_list.InsertItem(row, RuleNameText(rule));
    m_list.SetItemText(row, 1, posui::RuleSummary(items).c_str());
    m_list.SetItemData(row, static_cast<DWORD_PTR>(rule.RuleID));
}

void CDlgPOSRuleManage::OnAdd() {
    CDlgPOSRule editor;
    editor.m_nMode = 0;
    editor.m_bAllPos = 1;
    // On OK the editor has already stored the rule, so just the list is brought up to date. The
    // editor object outlives its window, which is why its rule and items can still be read.
    if (PosRunModal(editor, this) != IDOK)
        return;
    const int row = m_list.GetItemCount();
    AddRuleRow(editor.m_RuleParam, false, row, editor.m_RuleItems);
    Select(row);
}

void CDlgPOSRuleManage::OnModify() {
    if (m_nSelRow < 0)
        return;
    CDlgPOSRule editor;
    editor.m_nMode = 1;
    editor.m_bAllPos = 1;
    // The id is enough for the editor to load items and sample. The name is passed as well because
    // the editor fills its field from it and later compares with it to detect a rename.
    editor.m_RuleParam.RuleID = m_nSelRuleId;
    editor.m_RuleParam.Used = 1;
    std::strncpy(editor.m_RuleParam.RuleName, m_list.GetItemText(m_nSelRow, 0), 31);
    if (PosRunModal(editor, this) != IDOK)
        return;
    AddRuleRow(editor.m_RuleParam, true, m_nSelRow, editor.m_RuleItems);
}

void CDlgPOSRuleManage::OnDelete() {
    if (m_nSelRow < 0)
        return;
    // A rule that a used source refers to is refused before the question is asked, since that
    // source would be left without its rule.
    for (const POS_BASIC& pos : ConfigOwner().PosSources())
        if (pos.Used && pos.RuleID == m_nSelRuleId) {
            PosAsk(7043);
            return;
        }
    if (PosAsk(7044, MB_YESNO | MB_ICONQUESTION | MB_RIGHT) != IDYES)
        return;
    // A refusal was told to the operator by the rule table: the rule stays, in the list too.
    if (g_PosRuleTable.DeleteRule(m_nSelRuleId) != ConfigStatus::Ok)
        return;
    m_list.DeleteItem(m_nSelRow);
    // The rows below have moved up, so the old number would now name another rule; the selection
    // is dropped instead.
    Select(-1);
}

namespace {
// The rule slots of the rule table, as the import's file dialog checks a chosen file's name.
class RuleTablePool : public IPosRulePool {
public:
    // The comparison is exact, upper and lower case included, and skips unused slots, which may
    // still hold an old name.
    bool IsRuleNameInUse(const CString& name) const override {
        for (LONG id = 0; id < POS_MAX_RULES; ++id) {
            const RULE_PARAM rule = g_PosRuleTable.GetRule(id);
            if (rule.Used && std::string(rule.RuleName, strnlen(rule.RuleName, 32)) == name.GetString())
                return true;
        }
        return false;
    }
    // The id is reserved from this moment: OnImport must either pass it to Import or give it back.
    int TakeFreeRuleSlot() override { return g_PosRuleTable.GetFreeID(); }
};
} // namespace

void CDlgPOSRuleManage::OnImport() {
    // The dialog refuses a name that is too long or taken, or a full table, and stays open; a file it
    // accepts comes with a reserved rule id.
    CExtendFileDialog dialog(TRUE, "pos", "*.pos", 0x1006, "POS rule(*.pos)|*.pos||");
    RuleTablePool pool;
    dialog.m_pRulePool = &pool;
    // Over the POS window, which comes back on top when the file dialog closes.
    if (PosRunModal(dialog, CWnd::FromHandle(::GetActiveWindow())) == IDOK)
        Import(std::string(dialog.GetPathName()), dialog.m_nRuleIndex);
    else if (dialog.m_nRuleIndex >= 0)
        (void)g_PosRuleTable.PutFreeID(dialog.m_nRuleIndex);
}

// Returns the new rule's id, or -1 with the list unchanged. On success the rule is read back from
// the table, appended as the last row and selected.
LONG CDlgPOSRuleManage::Import(const std::string& path, LONG reservedId) {
    // The rule table checks the file's layout before it copies it in and registers the rule.
    const LONG id = g_PosRuleTable.ImportRule(path.c_str(), reservedId);
    std::printf("CDlgPOSRuleManage import %s: %d\n", path.c_str(), static_cast<int>(id));
    std::fflush(stdout);
    if (id < 0)
        return -1;
    PosRuleItemList items;
    g_PosRuleTable.LoadRule(id, &items, nullptr, nullptr);
    const int row = m_list.GetItemCount();
    AddRuleRow(g_PosRuleTable.GetRule(id), false, row, items);
    Select(row);
    return id;
}

// Copies the rule's own file, found by the name in the list, and overwrites an existing target
// (FALSE in CopyFile). Without a selected row or a path nothing is copied.
bool CDlgPOSRuleManage::Export(const std::string& path) {
    if (m_nSelRow < 0 || path.empty())
        return false;
    const std::string from = CPosRuleTable::RuleFilePath(m_list.GetItemText(m_nSelRow, 0));
    const bool copied = CopyFile(from.c_str(), path.c_str(), FALSE) != 0;
    std::printf("CDlgPOSRuleManage export %s: %s\n", path.c_str(), copied ? "done" : "failed");
    std::fflush(stdout);
    return copied;
}

BOOL CDlgPOSRuleManage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case 1702:
            OnAdd();
            return TRUE;
        case 1703:
            OnModify();
            return TRUE;
        case 1704:
            OnDelete();
            return TRUE;
        case 1705:
            OnImport();
            return TRUE;
        case 1706:
            // The file is chosen through the host's hook; with no hook or no selected rule the
            // click has no effect. An empty path means that no file was chosen.
            if (PosHost().chooseExportFile && m_nSelRow >= 0) {
                const std::string path =
                    PosHost().chooseExportFile(std::string(m_list.GetItemText(m_nSelRow, 0)) + ".pos");
                if (!path.empty())
                    Export(path);
            }
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgPOSRuleManage::OnListClick(NMHDR* nm, LRESULT* result) {
    *result = 0;
    // A click on empty space has an item of -1, which clears the selection and switches off the
    // buttons that need a rule.
    Select(reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem);
}

void CDlgPOSRuleManage::OnListDblClk(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const int row = reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem;
    if (row < 0) {
        m_nSelRow = -1;
        return;
    }
    // Selected first, because OnModify works on the selected row and its rule id.
    Select(row);
    OnModify();
}

BOOL CDlgPOSRuleManage::PreTranslateMessage(MSG* msg) {
    return PosSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

HBRUSH CDlgPOSRuleManage::OnCtlColor(CDC* dc, CWnd*, UINT) {
    return PosCtlBrush(dc, m_brush);
}
