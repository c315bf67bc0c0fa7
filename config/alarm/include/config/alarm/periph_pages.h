// The peripherals windows: the page of the configuration centre with the SMS modem and the tree of
// alarm devices (CDlgCfgDevice), the add-alarm-device dialog (CDlgAddIOMain) and its two pages, the
// serial alarm box (CDlgAddLocalIODev) and the alarm inputs and outputs of network devices
// (CDlgAddNetIODev). The pages edit the peripherals page's working copies; only its save stores them.
#pragma once

#include "config/alarm/periph_rules.h"
#include "config/system/cfg_page.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/statuswnds.h"
#include "ui/supergrid.h"
#include "ui/tipedit.h"

#include <atomic>

// The name edit of a port list: its text becomes the name of the row it was filled from when the
// edit is left or the page is saved, and is checked then rather than at every keystroke.
struct PortNameEdit {
    int row = -1;          // the row the edit shows, -1: none
    bool refusing = false; // a refusal's box is open (it takes the focus from the edit)
};

class CDlgCfgDevice;
class CDlgAddLocalIODev;
class CDlgAddNetIODev;
extern CDlgCfgDevice* g_pDlgCfgDevice;
// The test pages while they exist: the engine's test hooks post to them.
extern std::atomic<CDlgAddLocalIODev*> g_pDlgAddLocalIODev;
extern std::atomic<CDlgAddNetIODev*> g_pDlgAddNetIODev;

class CDlgCfgDevice : public CDialog, public CCfgLeavePage {
public:
    enum {
        IDD = 1120,
        IDC_TITLE = 1671,
        IDC_SAVE = 1711,
        IDC_CANCEL = 1158,
        IDC_SMS_COM = 1680,
        IDC_SMS_SET = 1674,
        IDC_SMS_CENTRE = 1675,
        IDC_PHONE1 = 1676,
        IDC_PHONE2 = 1677,
        IDC_PHONE3 = 1678,
        IDC_TEST = 1364,
        IDC_PTZ_LABEL = 1766,
        IDC_PTZ_USE = 1767,
        IDC_PTZ_COM = 1070,
        IDC_PTZ_LINE = 1769,
        IDC_DEVICES_LABEL = 1768,
        IDC_ADD_NET = 1051,
        IDC_ADD_BOX = 1053,
        IDC_MODIFY = 1093,
        IDC_DELETE = 1704,
        IDC_TREE = 1376
    };
    CDlgCfgDevice();
    ~CDlgCfgDevice() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    int HasChanges() override { return CheckParameter(); }
    int SavePage() override { return SaveParameter(); }
    void DiscardPage() override { ApplyParameter(); }

    void GetParameter();
    void ShowParameter();
    void FillDeviceTree();
    PeriphForm ControlsForm();
    // Reads the controls into the copies: the refusal shown and FALSE when one is refused.
    BOOL TakeControls();
    BOOL SaveParameter();
    BOOL CheckParameter();
    BOOL ApplyParameter();
    // The tree row selected (its code; -1 none).
    LONG SelectedCode();
    void SelectCode(DWORD code);
    // Runs the add-alarm-device dialog in a mode; the tree is rebuilt afterwards.
    void RunDeviceDialog(int mode);

    void OnBtnSave();
    void OnBtnCancel();
    void OnBtnTest();
    void OnBtnAddNetDevice();
    void OnBtnAddAlarmBox();
    void OnBtnModify();
    void OnBtnDelete();
    void OnBtnSmsSet();
    BOOL PreTranslateMessage(MSG* msg) override;

    PeriphCopies m_copies;
    BOOL m_bSmsTested = FALSE;
    CComboBox m_cmbSmsCom, m_cmbPtzCom;
    CSuperGridCtrl m_listDevice;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDblclkDeviceList(NMHDR* nm, LRESULT* result);
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()

public:
    CToolTipEdit m_editPhone[3]; // tip: the number a receiver takes

private:
    CBrush m_brGrey{RGB(0xC0, 0xC0, 0xC0)}; // the page's background
    CPanelTitle m_panelTitle;
    CImageList m_images;
    CButtonST m_buttons[8];
    BOOL m_bInited = FALSE;
};

class CDlgAddLocalIODev : public CDialog {
public:
    enum {
        IDD = 1172,
        IDC_MODEL = 1213,
        IDC_TYPE = 1212,
        IDC_ADDRESS = 1314,
        IDC_COM = 1220,
        IDC_BAUD = 1219,
        IDC_PARITY = 1224,
        IDC_DATABIT = 1227,
        IDC_STOPBIT = 1229,
        IDC_FLOW = 1233,
        IDC_LIST = 1690,
        IDC_NAME = 1507,
        IDC_TEST = 1364,
        IDC_OUT_FIRST = 1291,
        WM_INPUT_FIRED = WM_APP + 0x115
    };
    static const UINT kInputIds[16];
    CDlgAddLocalIODev();
    ~CDlgAddLocalIODev() override;

    // The form as the controls hold it; FALSE when the address edit is empty.
    BOOL ReadForm(LocalBoxForm* form);
    int SaveParam();
    void OnBnClickedBtnTest();
    void ChangeParamToRestoreBtn();
    void OnBtnRelayOut(UINT id);
    static void AlarmInTestHook(int input, DWORD box);
    BOOL PreTranslateMessage(MSG* msg) override;

    int m_nMode = 1;
    int m_nInNum = 4, m_nOutNum = 4;
    BYTE m_byOutState[16]{};
    BOOL m_bTesting = FALSE;
    BOOL m_bTested = FALSE;
    CListCtrlEx m_listPort;
    CButtonST m_btnTest;
    CButtonST m_btnIn[16], m_btnOut[16];
    CToolTipEdit m_editAddress; // tip: the address range
    PortNameEdit m_name;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnClickPortList(NMHDR* nm, LRESULT* result);
    afx_msg void OnNameLeft();
    afx_msg void OnLineChanged();
    afx_msg LRESULT OnInputFired(WPARAM input, LPARAM);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void InitList();
    void ShowIndicators();
    std::atomic<bool> m_bHooked{false};
};

class CDlgAddNetIODev : public CDialog {
public:
    enum {
        IDD = 1162,
        IDC_LIST = 1690,
        IDC_TEST = 1364,
        IDC_NAME = 1507,
        IDC_STATE = 1703,
        IDC_OUT_TEST = 1702,
        WM_INPUT_FIRED = WM_APP + 0x116
    };
    CDlgAddNetIODev();
    ~CDlgAddNetIODev() override;
    int SaveParam();
    void OnBnClickedBtnTest();
    void OnBtnOutTest();
    // The engine's hook of network alarm inputs during a test (any thread).
    static void AlarmInTestHook(LONG kind, const char* address, LONG input, LONG value);
    BOOL PreTranslateMessage(MSG* msg) override;

    int m_nMode = 0;
    BYTE m_byOutState[PERIPH_ENTRIES]{};
    BOOL m_bTesting = FALSE;
    CListCtrlEx m_listPort;
    CButtonST m_btnTest, m_btnOutTest;
    PortNameEdit m_name;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnClickPortList(NMHDR* nm, LRESULT* result);
    afx_msg void OnNameLeft();
    afx_msg void OnSelchangeState();
    // A fired input (its device's address as a number, the input number) lights its row.
    afx_msg LRESULT OnInputFired(WPARAM address, LPARAM input);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int NameColumn() const { return m_nMode == 0 ? 2 : 1; }
    int StateColumn() const { return m_nMode == 0 ? 3 : 2; }
    int IconColumn() const { return m_nMode == 0 ? 1 : 0; }
    CImageList m_images;
};

class CDlgAddIOMain : public CDlgUI {
public:
    enum { IDD = 1163, IDC_PLACE = 1425, IDC_KEYBOARD = 1771 };
    explicit CDlgAddIOMain(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}
    void RestorPreComState();
    BOOL PreTranslateMessage(MSG* msg) override;

    int m_nMode = 0;
    CDlgAddLocalIODev m_dlgLocalIO;
    CDlgAddNetIODev m_dlgNetIO;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnOk, m_btnCancel;
};
