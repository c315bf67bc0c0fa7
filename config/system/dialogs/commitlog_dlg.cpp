/*
 * Two dialogs work on a work log kept in day files. The first takes a typed text and appends it
 * with the recorder's name and the current time, and the second, opened modally from it, reads the
 * entries of a span of days back into a text field. WorkLogTimeText formats times for show, while
 * WorkLogDayNumber turns a time into the day that picks the file. Writing and querying each queue
 * an operation log entry, a write only after it succeeded.
 */
#include "config/system/commitlog_dlg.h"

#include "engine/app_object.h"
#include "config/system/dialog_kit.h"
#include "config/system/login_files.h"
#include "config/system/session.h"

#include <cstring>

// %02d sets a least width, so the year keeps its four digits: 5 March 2024, 7:08:09 gives
// 2024-03-05 07:08:09.
CString WorkLogTimeText(const SYSTEMTIME& t) {
    CString text;
    text.Format("%02d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

BEGIN_MESSAGE_MAP(CDlgCommitLog, CDlgUI)
ON_BN_CLICKED(CDlgCommitLog::IDC_QUERY, OnQuery)
END_MESSAGE_MAP()

CDlgCommitLog::CDlgCommitLog(CWnd* parent) : CDlgUI(IDD, parent) {}

BOOL CDlgCommitLog::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (auto [button, id] :
         {std::pair{&m_btnQuery, int(IDC_QUERY)}, {&m_btnSubmit, IDOK}, {&m_btnCancel, IDCANCEL}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    m_btnSubmit.EnableWindow(FALSE);
    if (CWnd* keyboard = GetDlgItem(IDC_KEYBOARD))
        keyboard->ShowWindow(SW_HIDE);
    // strnlen stops at 32, so a name without a terminator in its first 32 characters is cut there
    // instead of being read further.
    SetDlgItemText(IDC_RECORDER,
                   CString(theApp.m_CurUserName, static_cast<int>(strnlen(theApp.m_CurUserName, 32))));
    SetDlgItemText(IDC_LOGIN_TIME, WorkLogTimeText(OleDateToSystemTime(Session().m_LoginTime.GetDate())));
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    SetDlgItemText(IDC_RECORD_TIME, WorkLogTimeText(now));
    return TRUE;
}

BOOL CDlgCommitLog::PreTranslateMessage(MSG* msg) {
    // Every message that passes re-evaluates the submit button.
    if (m_btnSubmit.m_hWnd) {
        // The button is touched on a difference only, because this runs for each message. The
        // window check above covers messages that arrive before OnInitDialog has attached the
        // button.
        const BOOL hasText = GetDlgItem(IDC_TEXT)->GetWindowTextLength() > 0;
        if (m_btnSubmit.IsWindowEnabled() != hasText)
            m_btnSubmit.EnableWindow(hasText);
    }
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

void CDlgCommitLog::OnOK() {
    CString text;
    GetDlgItemText(IDC_TEXT, text);
    // An empty text is refused here as well, as the button's state is only as fresh as the last
    // message that passed.
    if (text.IsEmpty())
        return;
    CString recorder;
    GetDlgItemText(IDC_RECORDER, recorder);
    // The entry carries the time of submitting, not the one shown since the dialog opened. The
    // same value names the day file if writing fails.
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    if (!AppendWorkLog(SystemText(3336), recorder, now, std::string(text))) {
        // The day file cannot be written: say so and keep the text for another try.
        CString message;
        message.Format(SystemText(36001), WorkLogDayFile(WorkLogDayNumber(now)).c_str());
        AfxMessageBox(message, MB_OK | MB_ICONWARNING | 0x80000);
        return;
    }
    QueueOperationLog(612);
    EndDialog(IDOK);
}

void CDlgCommitLog::OnQuery() {
    CDlgCommitLogQuery query;
    // The constructor passes no parent, so it is set here, before DoModal makes the window.
    query.m_pParentWnd = this;
    query.DoModal();
}

BEGIN_MESSAGE_MAP(CDlgCommitLogQuery, CDlgUI)
ON_BN_CLICKED(CDlgCommitLogQuery::IDC_QUERY, Query)
END_MESSAGE_MAP()

CDlgCommitLogQuery::CDlgCommitLogQuery() : CDlgUI(IDD, nullptr) {}

BOOL CDlgCommitLogQuery::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_btnQuery.SubclassDlgItem(IDC_QUERY, this);
    SkinDialogButton(m_btnQuery);
    // The third SYSTEMTIME field is the weekday and the fourth the day, so this runs from 1
    // January 1983 to 31 December 2037, 23:59:59.
    SYSTEMTIME range[2] = {{1983, 1, 0, 1, 0, 0, 0, 0}, {2037, 12, 0, 31, 23, 59, 59, 0}};
    SYSTEMTIME today{};
    ::GetLocalTime(&today);
    // Both pickers start at today's midnight, so an untouched query covers today alone.
    today.wHour = today.wMinute = today.wSecond = today.wMilliseconds = 0;
    for (int id : {IDC_START, IDC_END}) {
        SendDlgItemMessage(id, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
        SendDlgItemMessage(id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&today));
    }
    return TRUE;
}

BOOL CDlgCommitLogQuery::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

void CDlgCommitLogQuery::Query() {
    SYSTEMTIME start{}, end{};
    SendDlgItemMessage(IDC_START, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&start));
    SendDlgItemMessage(IDC_END, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&end));
    // Whole days are compared, so the time of day plays no part and the same day in both pickers
    // is a valid span.
    const LONG first = WorkLogDayNumber(start);
    const LONG last = WorkLogDayNumber(end);
    if (last < first) {
        InfoBox(2901);
        return;
    }
    SetDlgItemText(IDC_TEXT, "");
    SetDlgItemText(IDC_TEXT, ReadWorkLog(first, last).c_str());
    QueueOperationLog(611);
}
