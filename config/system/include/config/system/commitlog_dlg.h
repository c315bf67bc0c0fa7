// The work log dialogs: CDlgCommitLog (template 946) appends the current user's entry to the day
// file under "CommitLog"; its query button opens CDlgCommitLogQuery (template 947), which shows the
// entries of a range of days. The file format is in system/login_files.h.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"

// "%02d-%02d-%02d %02d:%02d:%02d" of the time's year, month, day, hour, minute and second.
CString WorkLogTimeText(const SYSTEMTIME& time);

class CDlgCommitLog : public CDlgUI {
public:
    enum {
        IDD = 946,
        IDC_RECORDER = 1059,
        IDC_TEXT = 1612,
        IDC_QUERY = 1175,
        IDC_LOGIN_TIME = 1611,
        IDC_RECORD_TIME = 1525,
        IDC_KEYBOARD = 1771
    };
    explicit CDlgCommitLog(CWnd* parent = nullptr);

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnQuery();
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnQuery;
    CButtonST m_btnSubmit;
    CButtonST m_btnCancel;
};

class CDlgCommitLogQuery : public CDlgUI {
public:
    enum { IDD = 947, IDC_START = 1613, IDC_END = 1614, IDC_QUERY = 1175, IDC_TEXT = 1612 };
    CDlgCommitLogQuery();

    BOOL PreTranslateMessage(MSG* msg) override;
    // Runs the query over the pickers' days (the query button).
    void Query();

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnQuery;
};
