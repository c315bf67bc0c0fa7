/*
 * Gathers several small settings dialogs. The two serial dialogs are driven by tables: each row
 * ties a combo box to its codes, and the same rows fill the boxes on opening and read them back on
 * OK. The record-schedule wizard lists camera slots, keeps the choice per slot in m_bChosen and
 * enables its Next button only while something is chosen. The serial dialogs leave their result in
 * members for the caller and store nothing themselves.
 */
#include "config/system/small_dlgs.h"

#include "config/system/dialog_kit.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "ui/skinscroll.h"

#include <cstring>

namespace {

// The member pointer lets one loop in OnInitDialog and one in OnOK serve every setting, so a new
// setting needs only a new row in kBoxes. The count must not exceed the length of the code table.
struct SerialBox {
    int id;
    const int* codes;
    int count;
    LONG CDlgCfgSmsCom::*value;
};
const SerialBox kBoxes[] = {{CDlgCfgSmsCom::IDC_BAUD, kSerialBaudRates, 12, &CDlgCfgSmsCom::m_nBaudRate},
                            {CDlgCfgSmsCom::IDC_PARITY, kSerialParityCodes, 3, &CDlgCfgSmsCom::m_nParity},
                            {CDlgCfgSmsCom::IDC_STOP, kSerialStopCodes, 3, &CDlgCfgSmsCom::m_nStopBits},
                            {CDlgCfgSmsCom::IDC_DATA, kSerialDataBits, 4, &CDlgCfgSmsCom::m_nDataBits}};

// Parity and stop bits are worded by their position in the table, not by their code: the three
// stop entries read 1, 1.5 and 2, and parity uses texts 8120 to 8122. Other boxes show the code
// itself, so port code 2 reads "COM2". The keyboard dialog's boxes come through here too, so its
// parity and stop ids must equal those of CDlgCfgSmsCom to get these texts.
CString EntryText(int id, int index, int code) {
    if (id == CDlgCfgSmsCom::IDC_PARITY)
        return SystemText(8120 + index);
    if (id == CDlgCfgSmsCom::IDC_STOP)
        return index == 0 ? "1" : index == 1 ? "1.5" : "2";
    CString text;
    if (id == CDlgCfgKeyBoard::IDC_PORT)
        text.Format("COM%d", code);
    else
        text.Format("%d", code);
    return text;
}

// Fills a serial box with its entries, each carrying its code, and selects the entry of `value`
// (none when no entry has it).
void FillSerialBox(CWnd* dialog, int id, const int* codes, int count, int value) {
    for (int i = 0; i < count; ++i) {
        const CString text = EntryText(id, i, codes[i]);
        const LRESULT at =
            dialog->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
        // The code is attached at the position the box reported, which need not be the loop index
        // if the box sorts its entries.
        dialog->SendDlgItemMessage(id, CB_SETITEMDATA, static_cast<WPARAM>(at), codes[i]);
    }
    // The selection is set by table position and SelectedSerialCode reads it back the same way, so
    // the box has to keep the order of the table.
    dialog->SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(SerialEntryOf(codes, count, value)));
}

// The code of the box's selected entry; -1 without a selection.
int SelectedSerialCode(CWnd* dialog, int id, const int* codes, int count) {
    return SerialCodeAt(codes, count, static_cast<int>(dialog->SendDlgItemMessage(id, CB_GETCURSEL)));
}

const int kKeyboardPorts[] = {0, 1, 2, 3};

// Image 0 marks a chosen camera, image 1 one that is not.
void SetMark(CListCtrl& list, int row, LONG chosen) {
    LVITEM item{};
    // Only the image is marked as valid, so the row's text and its slot number stay untouched.
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = chosen ? 0 : 1;
    list.SetItem(&item);
}

} // namespace

// ---- serial settings ----

BEGIN_MESSAGE_MAP(CDlgCfgSmsCom, CDlgUI)
END_MESSAGE_MAP()

CDlgCfgSmsCom::CDlgCfgSmsCom(CWnd* parent) : CDlgUI(IDD, parent) {}

BOOL CDlgCfgSmsCom::OnInitDialog() {
    CDlgUI::OnInitDialog();
    if (m_btnOk.SubclassDlgItem(IDOK, this))
        SkinDialogButton(m_btnOk);
    if (m_btnCancel.SubclassDlgItem(IDCANCEL, this))
        SkinDialogButton(m_btnCancel);
    for (const SerialBox& box : kBoxes)
        FillSerialBox(this, box.id, box.codes, box.count, this->*box.value);
    return TRUE;
}

// Each box's code goes back into the member it was filled from, where the caller can read it after
// DoModal.
void CDlgCfgSmsCom::OnOK() {
    for (const SerialBox& box : kBoxes)
        this->*box.value = SelectedSerialCode(this, box.id, box.codes, box.count);
    EndDialog(IDOK);
}

BOOL CDlgCfgSmsCom::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- record-schedule wizard ----

BEGIN_MESSAGE_MAP(CDlgAddRecSched, CDlgUI)
ON_BN_CLICKED(CDlgAddRecSched::IDC_ALL, OnSelectAll)
ON_BN_CLICKED(CDlgAddRecSched::IDC_NONE, OnSelectNone)
ON_NOTIFY(NM_CLICK, CDlgAddRecSched::IDC_LIST, OnListClick)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgAddRecSched::CDlgAddRecSched(CWnd* parent) : CDlgUI(IDD, parent) {}

void CDlgAddRecSched::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_LIST, m_list);
    DDX_Control(dx, IDC_ALL, m_btnAll);
    DDX_Control(dx, IDC_NONE, m_btnNone);
    DDX_Control(dx, IDOK, m_btnNext);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgAddRecSched::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (CButtonST* button : {&m_btnAll, &m_btnNone, &m_btnNext, &m_btnCancel})
        SkinDialogButton(*button);
    if (m_marks.Create(IDB_MARKS, 16, 1, RGB(255, 255, 255)))
        m_list.SetImageList(&m_marks, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    CRect client;
    m_list.GetClientRect(&client);
    m_list.InsertColumn(0, "", LVCFMT_LEFT, client.Width());
    SkinWndScrol(&m_list, nullptr);
    // Slots that the wizard does not list are skipped, so row and slot numbers drift apart. If
    // slots 0, 3 and 5 are listed, they become rows 0, 1 and 2, and the item data carries the
    // slot.
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord d = ConfigOwner().Device(slot);
        if (!WizardListsSlot(d))
            continue;
        // The extra zeroed byte ends the text even when the camera name fills its whole field.
        char name[sizeof d.Camera.CameraName + 1]{};
        std::memcpy(name, d.Camera.CameraName, sizeof name - 1);
        const int row = m_list.InsertItem(m_list.GetItemCount(), name, 1);
        m_list.SetItemData(row, static_cast<DWORD_PTR>(slot));
    }
    // The rows are inserted with the mark for "not chosen", so Next starts disabled and waits for
    // UpdateNext.
    m_btnNext.EnableWindow(FALSE);
    const BOOL any = m_list.GetItemCount() > 0;
    m_btnAll.EnableWindow(any);
    m_btnNone.EnableWindow(any);
    return TRUE;
}

void CDlgAddRecSched::MarkAll(LONG chosen) {
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        // The choice is stored under the slot, not the row; the modulo keeps the index below
        // MAX_DEV_SLOTS.
        m_bChosen[m_list.GetItemData(row) % MAX_DEV_SLOTS] = chosen;
        SetMark(m_list, row, chosen);
    }
    UpdateNext();
}

void CDlgAddRecSched::OnSelectAll() {
    MarkAll(1);
}

void CDlgAddRecSched::OnSelectNone() {
    MarkAll(0);
}

// Flips the choice of one row and then updates its mark and the Next button, so that all three
// agree. Rows outside the list are ignored.
void CDlgAddRecSched::ToggleRow(int row) {
    if (row < 0 || row >= m_list.GetItemCount())
        return;
    LONG& chosen = m_bChosen[m_list.GetItemData(row) % MAX_DEV_SLOTS];
    chosen = chosen ? 0 : 1;
    SetMark(m_list, row, chosen);
    UpdateNext();
}

void CDlgAddRecSched::OnListClick(NMHDR*, LRESULT* result) {
    // With no row selected this gives -1, which ToggleRow ignores; a click on empty space
    // therefore changes nothing once the selection is gone.
    ToggleRow(m_list.GetNextItem(-1, LVNI_SELECTED));
    *result = 0;
}

// Looks at the choices themselves rather than at the list's images, so it must run after m_bChosen
// has changed.
void CDlgAddRecSched::UpdateNext() {
    BOOL any = FALSE;
    for (LONG chosen : m_bChosen)
        any = any || chosen != 0;
    m_btnNext.EnableWindow(any);
}

void CDlgAddRecSched::OnDestroy() {
    // The skin has to come off before the base class finishes with the window.
    UnSkinWndScrol(&m_list);
    CDlgUI::OnDestroy();
}

BOOL CDlgAddRecSched::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- keyboard serial settings ----

namespace {
// This table has no member pointer because the fields of KeyboardPortParam differ in type;
// KeyboardValue and SetKeyboardValue pick the field by box id instead.
struct KeyboardBox {
    int id;
    const int* codes;
    int count;
};
const KeyboardBox kKeyboardBoxes[] = {{CDlgCfgKeyBoard::IDC_PORT, kKeyboardPorts, 4},
                                      {CDlgCfgKeyBoard::IDC_BAUD, kSerialBaudRates, 12},
                                      {CDlgCfgKeyBoard::IDC_PARITY, kSerialParityCodes, 3},
                                      {CDlgCfgKeyBoard::IDC_STOP, kSerialStopCodes, 3},
                                      {CDlgCfgKeyBoard::IDC_DATA, kSerialDataBits, 4}};

// Any id not named here counts as data bits, so a further box needs its own case both here and in
// SetKeyboardValue.
int KeyboardValue(const KeyboardPortParam& p, int id) {
    switch (id) {
    case CDlgCfgKeyBoard::IDC_PORT:
        return p.port;
    case CDlgCfgKeyBoard::IDC_BAUD:
        return static_cast<int>(p.baudRate);
    case CDlgCfgKeyBoard::IDC_PARITY:
        return p.parity;
    case CDlgCfgKeyBoard::IDC_STOP:
        return p.stopBits;
    default:
        return p.dataBits;
    }
}

// The casts would turn a negative code into a large number, so the caller has to filter those out.
void SetKeyboardValue(KeyboardPortParam& p, int id, int code) {
    switch (id) {
    case CDlgCfgKeyBoard::IDC_PORT:
        p.port = static_cast<BYTE>(code);
        break;
    case CDlgCfgKeyBoard::IDC_BAUD:
        p.baudRate = static_cast<DWORD>(code);
        break;
    case CDlgCfgKeyBoard::IDC_PARITY:
        p.parity = static_cast<BYTE>(code);
        break;
    case CDlgCfgKeyBoard::IDC_STOP:
        p.stopBits = static_cast<BYTE>(code);
        break;
    default:
        p.dataBits = static_cast<BYTE>(code);
    }
}
} // namespace

BEGIN_MESSAGE_MAP(CDlgCfgKeyBoard, CDlgUI)
END_MESSAGE_MAP()

CDlgCfgKeyBoard::CDlgCfgKeyBoard(CWnd* parent) : CDlgUI(IDD, parent) {}

BOOL CDlgCfgKeyBoard::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (const KeyboardBox& box : kKeyboardBoxes)
        FillSerialBox(this, box.id, box.codes, box.count, KeyboardValue(m_param, box.id));
    return TRUE;
}

void CDlgCfgKeyBoard::OnOK() {
    for (const KeyboardBox& box : kKeyboardBoxes) {
        const int code = SelectedSerialCode(this, box.id, box.codes, box.count);
        // Without a selection the code is -1, which would become 255 in a BYTE field. The
        // parameter keeps its former value instead, so a port setting missing from the tables
        // survives an OK.
        if (code >= 0)
            SetKeyboardValue(m_param, box.id, code);
    }
    EndDialog(IDOK);
}

// ---- TV-wall settings page ----

BEGIN_MESSAGE_MAP(CDlgCfgTVWall, CDialog)
END_MESSAGE_MAP()

CDlgCfgTVWall::CDlgCfgTVWall(CWnd* parent) : CDialog(IDD, parent) {}

void CDlgCfgTVWall::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TITLE, m_title);
}

BOOL CDlgCfgTVWall::PreTranslateMessage(MSG* msg) {
    // The shared input filter sees each message first; what it handles does not reach the normal
    // dialog processing.
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- forms that nothing fills ----

CDlgDDNSCfg::CDlgDDNSCfg(CWnd* parent) : CDlgUI(IDD, parent) {}
CDlgAddMonitor::CDlgAddMonitor(CWnd* parent) : CDlgUI(IDD, parent) {}
CDlgAutoRebootCfg::CDlgAutoRebootCfg(CWnd* parent) : CDlgUI(IDD, parent) {}
