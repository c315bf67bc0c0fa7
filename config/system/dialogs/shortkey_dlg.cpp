/*
 * Shows the shortcut keys with a tick for each and stores the choice. A row number is at once the
 * index of the key name, of the function text and of the flag, so the list must keep its order.
 * IsShortKeyActive applies the same flags when it decides whether a key may act.
 */
#include "config/system/shortkey_dlg.h"

#include "db/database.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "ui/skinscroll.h"

#include <algorithm>
#include <iterator>

static const char* const kKeyNames[SK_ROW_COUNT] = {
    "ESC",      "F1",       "F2",       "F3",       "F4",       "F5",       "Ctrl + D", "Ctrl + L",
    "Ctrl + B", "Ctrl + P", "Ctrl + 0", "Ctrl + 1", "Ctrl + 2", "Ctrl + 3", "Ctrl + 4"};

const char* ShortKeyName(int row) {
    return row >= 0 && row < SK_ROW_COUNT ? kKeyNames[row] : nullptr;
}

// The function texts have consecutive ids in row order: row 2 gives 3342.
UINT ShortKeyFunctionText(int row) {
    return 3340 + static_cast<UINT>(row);
}

// Only a flag of exactly 1 enables a key, so the -1 that OnOK puts into spare entries does not.
// While the system is locked, just the two full-screen rows remain usable.
BOOL IsShortKeyActive(const LONG flags[16], int row, BOOL started, BOOL locked) {
    if (!started || row < 0 || row >= SK_ROW_COUNT || flags[row] != 1)
        return FALSE;
    if (locked && row != SK_PREVIEW_FULL_SCREEN && row != SK_PLAYBACK_FULL_SCREEN)
        return FALSE;
    return TRUE;
}

BEGIN_MESSAGE_MAP(CDlgShortKey, CDlgUI)
ON_BN_CLICKED(CDlgShortKey::IDC_ALL, OnSelectAll)
ON_BN_CLICKED(CDlgShortKey::IDC_NONE, OnSelectNone)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgShortKey::CDlgShortKey(CWnd* parent) : CDlgUI(IDD, parent) {}

void CDlgShortKey::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_LIST, m_list);
    DDX_Control(dx, IDC_ALL, m_btnAll);
    DDX_Control(dx, IDC_NONE, m_btnNone);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgShortKey::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (CButtonST* button : {&m_btnAll, &m_btnNone, &m_btnOk, &m_btnCancel})
        SkinDialogButton(*button);
    m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    if (m_images.Create(IDB_KEYS, 16, 1, RGB(255, 255, 255)))
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    SkinWndScrol(&m_list, nullptr);
    m_list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    m_list.InsertColumn(0, SystemText(3338), LVCFMT_LEFT, 100);
    m_list.InsertColumn(1, SystemText(3339), LVCFMT_LEFT, 350);
    for (int row = 0; row < SK_ROW_COUNT; ++row) {
        m_list.InsertItem(row, ShortKeyName(row), 0);
        m_list.SetItemText(row, 1, SystemText(ShortKeyFunctionText(row)));
    }
    // The rows have to exist before their ticks can be set, hence the second loop.
    for (int i = 0; i < SK_ROW_COUNT; ++i)
        m_list.SetCheck(i, theApp.m_ShortKey[i] != 0);
    return TRUE;
}

void CDlgShortKey::TickAll(BOOL tick) {
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetCheck(i, tick);
}

void CDlgShortKey::OnSelectAll() {
    TickAll(TRUE);
}

void CDlgShortKey::OnSelectNone() {
    TickAll(FALSE);
}

void CDlgShortKey::OnOK() {
    // The table has 16 entries; those beyond the listed rows are stored as -1.
    LONG keys[16];
    for (int i = 0; i < 16; ++i)
        keys[i] = i < SK_ROW_COUNT ? (m_list.GetCheck(i) ? 1 : 0) : -1;
    // The table first: the keys in use change only once they are stored.
    if (ConfigOwner().SetShortKeys(keys) != ConfigStatus::Ok) {
        InfoBox(9302);
        return;
    }
    // The change is logged only once it is stored; a failed save returns above and leaves the
    // dialog open with its ticks.
    QueueOperationLog(625);
    EndDialog(IDOK);
}

void CDlgShortKey::OnDestroy() {
    // The scroll skin is taken off while the list window still exists, before the base class
    // handles the destruction.
    UnSkinWndScrol(&m_list);
    CDlgUI::OnDestroy();
}

BOOL CDlgShortKey::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
