// The configuration import (CDlgRefreshConfig, template 1206): the backups "*.ini" of the backup
// folder with their export times, one of which the operator chooses; the opener marks it for the
// restore at the next start. The restart countdown (CDlgReboot, template 1195) warns before the
// timed restart of the computer and ends with OK by itself after nine ticks of its one-second timer.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"

class CDlgRefreshConfig : public CDlgUI {
public:
    enum { IDD = 1206, IDC_LIST = 1730 };
    explicit CDlgRefreshConfig(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    CString m_strFolder;   // the backup folder, ending with a backslash; set by the opener
    CString m_strFileName; // the chosen backup's file name, set by OK
    CListCtrlEx m_list;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnOk, m_btnCancel;
};

class CDlgReboot : public CDlgUI {
public:
    enum { IDD = 1195, IDC_TEXT = 1723, TIMER_COUNT = 1, IDS_COUNTDOWN = 3514 };
    explicit CDlgReboot(CWnd* parent = nullptr);
    int m_nCount = 9;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()
};
