// Small settings dialogs: the GSM modem's serial settings (CDlgCfgSmsCom, opened from the
// peripheral page's text-message section), the first step of the record-schedule wizard
// (CDlgAddRecSched, the cameras that get a new schedule, opened from the record-schedule page), a
// control keyboard's serial settings (CDlgCfgKeyBoard), the TV-wall settings page (CDlgCfgTVWall),
// a DDNS form (CDlgDDNSCfg) and two placeholders that only close (CDlgAddMonitor,
// CDlgAutoRebootCfg).
#pragma once

#include "config/system/maint_rules.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/statuswnds.h"

class CDlgCfgSmsCom : public CDlgUI {
public:
    enum { IDD = 1290, IDC_BAUD = 1070, IDC_PARITY = 1071, IDC_STOP = 1072, IDC_DATA = 1073 };
    explicit CDlgCfgSmsCom(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    // The opener's values in, the chosen codes out after OK (-1 for a box without a selection).
    LONG m_nBaudRate = 9600;
    LONG m_nParity = 0;
    LONG m_nStopBits = 0;
    LONG m_nDataBits = 8;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnOk, m_btnCancel;
};

class CDlgAddRecSched : public CDlgUI {
public:
    enum { IDD = 1291, IDC_LIST = 1330, IDC_ALL = 1440, IDC_NONE = 1441, IDB_MARKS = 197 };
    explicit CDlgAddRecSched(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    // 1 for each chosen device slot; the opener copies all 64 after OK.
    LONG m_bChosen[MAX_DEV_SLOTS]{};
    CListCtrlEx m_list;
    // Toggles the camera of a list row (what a click on it does).
    void ToggleRow(int row);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void MarkAll(LONG chosen);
    void UpdateNext();
    CImageList m_marks;
    CButtonST m_btnAll, m_btnNone, m_btnNext, m_btnCancel;
};

class CDlgCfgKeyBoard : public CDlgUI {
public:
    enum { IDD = 719, IDC_PORT = 1454, IDC_BAUD = 1070, IDC_PARITY = 1071, IDC_STOP = 1072, IDC_DATA = 1073 };
    explicit CDlgCfgKeyBoard(CWnd* parent = nullptr);

    // The keyboard's port settings: shown on opening, the chosen ones after OK. A box left
    // without a selection keeps its value.
    KeyboardPortParam m_param;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()
};

// The TV-wall settings page: a caption and a picture, no behaviour.
class CDlgCfgTVWall : public CDialog {
public:
    enum { IDD = 693, IDC_TITLE = 1001, IDC_PICTURE = 1002 };
    explicit CDlgCfgTVWall(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    DECLARE_MESSAGE_MAP()

private:
    CPanelTitle m_title;
};

// A DDNS form whose fields are bound to nothing: OK closes.
class CDlgDDNSCfg : public CDlgUI {
public:
    enum {
        IDD = 1098,
        IDC_ENABLE = 1080,
        IDC_PROTOCOL = 1081,
        IDC_SERVER = 1082,
        IDC_PORT = 1083,
        IDC_USER = 1084,
        IDC_PASSWORD = 1085,
        IDC_DOMAIN = 1086
    };
    explicit CDlgDDNSCfg(CWnd* parent = nullptr);
};

class CDlgAddMonitor : public CDlgUI {
public:
    enum { IDD = 696 };
    explicit CDlgAddMonitor(CWnd* parent = nullptr);
};

class CDlgAutoRebootCfg : public CDlgUI {
public:
    enum { IDD = 1099 };
    explicit CDlgAutoRebootCfg(CWnd* parent = nullptr);
};
