/*
 * Lets the operator pick one settings file to import, and runs a countdown that closes itself. The
 * import dialog lists the .ini files of m_strFolder with their times, and OnOK leaves the checked
 * name in m_strFileName for the caller. The folder must therefore be set before the dialog opens.
 * The countdown dialog works from m_nCount alone, one timer tick at a time.
 */
#include "config/system/import_dlg.h"

#include "config/system/dialog_kit.h"
#include "config/system/maint_rules.h"
#include "ui/skinscroll.h"

// ---- import ----

BEGIN_MESSAGE_MAP(CDlgRefreshConfig, CDlgUI)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgRefreshConfig::CDlgRefreshConfig(CWnd* parent) : CDlgUI(IDD, parent) {}

void CDlgRefreshConfig::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_LIST, m_list);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgRefreshConfig::OnInitDialog() {
    CDlgUI::OnInitDialog();
    SkinDialogButton(m_btnOk);
    SkinDialogButton(m_btnCancel);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    SkinWndScrol(&m_list, nullptr);
    CRect client;
    m_list.GetClientRect(&client);
    m_list.InsertColumn(0, SystemText(1377), LVCFMT_LEFT, client.Width() / 2);
    m_list.InsertColumn(1, SystemText(1378), LVCFMT_LEFT, client.Width() / 2);
    WIN32_FIND_DATA found{};
    // The pattern is joined without a separator, so m_strFolder has to end in one.
    const CString pattern = m_strFolder + "*.ini";
    HANDLE search = FindFirstFile(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // In a do-while loop, continue jumps to the FindNextFile condition, so the search
            // moves on past a folder.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            FILETIME local{};
            SYSTEMTIME time{};
            // The file system reports the write time in UTC; the list shows it in local time.
            FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
            FileTimeToSystemTime(&local, &time);
            const int row = m_list.InsertItem(m_list.GetItemCount(), found.cFileName);
            m_list.SetItemText(row, 1, BackupTimeText(time).c_str());
        } while (FindNextFile(search, &found));
        FindClose(search);
    }
    if (m_list.GetItemCount() == 0)
        m_btnOk.EnableWindow(FALSE);
    else
        m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetFocus();
    // FALSE tells the dialog manager to leave the focus on the list, where it was just set.
    return FALSE;
}

void CDlgRefreshConfig::OnOK() {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    // Exactly one row must be selected: the second search starts after the first hit and has to
    // find nothing.
    if (row < 0 || m_list.GetNextItem(row, LVNI_SELECTED) >= 0) {
        InfoBox(1767);
        return;
    }
    // The row's text becomes a file name in the backup folder: no path, no climbing out of it.
    const CString name = m_list.GetItemText(row, 0);
    // Zero means the name is accepted; another value is the id of the text that explains the
    // refusal.
    if (const UINT refusal = CheckImportName(name.GetString())) {
        InfoBox(refusal);
        return;
    }
    m_strFileName = name;
    EndDialog(IDOK);
}

void CDlgRefreshConfig::OnDestroy() {
    UnSkinWndScrol(&m_list);
    CDlgUI::OnDestroy();
}

BOOL CDlgRefreshConfig::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- restart countdown ----

BEGIN_MESSAGE_MAP(CDlgReboot, CDlgUI)
ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgReboot::CDlgReboot(CWnd* parent) : CDlgUI(IDD, parent) {}

BOOL CDlgReboot::OnInitDialog() {
    CDlgUI::OnInitDialog();
    SetTimer(TIMER_COUNT, 1000, nullptr);
    return TRUE;
}

void CDlgReboot::OnTimer(UINT_PTR id) {
    if (id != TIMER_COUNT) {
        CDlgUI::OnTimer(id);
        return;
    }
    CString text;
    text.Format(SystemText(IDS_COUNTDOWN), m_nCount);
    SetDlgItemText(IDC_TEXT, text);
    // The count is shown first and lowered afterwards. Starting from 3, the ticks show 3, 2 and 1,
    // and the third tick also closes the dialog with IDOK. A start of zero or less closes it on
    // the first tick.
    if (--m_nCount <= 0) {
        KillTimer(TIMER_COUNT);
        EndDialog(IDOK);
    }
}
