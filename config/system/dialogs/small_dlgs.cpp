#include "config/system/small_dlgs.h"

#include "config/system/dialog_kit.h"
#include "engine/app_object.h"
#include "ui/skinscroll.h"

#include <cstring>

namespace {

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

CString EntryText(int id, int index, int code) {
    if (id == CDlgCfgSmsCom::IDC_PARITY)
        return SystemText(8120 + index);
    if (id == CDlgCfgSmsCom::IDC_STOP)
        return index == 0 ? "1" : index == 1 ? "1.5" : "2";
    CString text;
    text.Format("%d", code);
    return text;
}

// Image 0 marks a chosen camera, image 1 one that is not.
void SetMark(CListCtrl& list, int row, LONG chosen) {
    LVITEM item{};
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
    for (const SerialBox& box : kBoxes) {
        for (int i = 0; i < box.count; ++i) {
            const CString text = EntryText(box.id, i, box.codes[i]);
            const LRESULT at =
                SendDlgItemMessage(box.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
            SendDlgItemMessage(box.id, CB_SETITEMDATA, static_cast<WPARAM>(at), box.codes[i]);
        }
        SendDlgItemMessage(box.id, CB_SETCURSEL,
                           static_cast<WPARAM>(SerialEntryOf(box.codes, box.count, this->*box.value)));
    }
    return TRUE;
}

void CDlgCfgSmsCom::OnOK() {
    for (const SerialBox& box : kBoxes) {
        const int index = static_cast<int>(SendDlgItemMessage(box.id, CB_GETCURSEL));
        this->*box.value = SerialCodeAt(box.codes, box.count, index);
    }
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
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord& d = theApp.m_Dev[slot];
        if (!WizardListsSlot(d))
            continue;
        char name[sizeof d.Camera.CameraName + 1]{};
        std::memcpy(name, d.Camera.CameraName, sizeof name - 1);
        const int row = m_list.InsertItem(m_list.GetItemCount(), name, 1);
        m_list.SetItemData(row, static_cast<DWORD_PTR>(slot));
    }
    m_btnNext.EnableWindow(FALSE);
    const BOOL any = m_list.GetItemCount() > 0;
    m_btnAll.EnableWindow(any);
    m_btnNone.EnableWindow(any);
    return TRUE;
}

void CDlgAddRecSched::MarkAll(LONG chosen) {
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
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

void CDlgAddRecSched::ToggleRow(int row) {
    if (row < 0 || row >= m_list.GetItemCount())
        return;
    LONG& chosen = m_bChosen[m_list.GetItemData(row) % MAX_DEV_SLOTS];
    chosen = chosen ? 0 : 1;
    SetMark(m_list, row, chosen);
    UpdateNext();
}

void CDlgAddRecSched::OnListClick(NMHDR*, LRESULT* result) {
    ToggleRow(m_list.GetNextItem(-1, LVNI_SELECTED));
    *result = 0;
}

void CDlgAddRecSched::UpdateNext() {
    BOOL any = FALSE;
    for (LONG chosen : m_bChosen)
        any = any || chosen != 0;
    m_btnNext.EnableWindow(any);
}

void CDlgAddRecSched::OnDestroy() {
    UnSkinWndScrol(&m_list);
    CDlgUI::OnDestroy();
}

BOOL CDlgAddRecSched::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
