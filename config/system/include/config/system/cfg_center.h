// The configuration centre: the frame of the configuration tab (CSetupFrame), its dialog with nine
// page buttons (CDlgConfig) and the system page (CDlgCfgLocal). The centre edits nothing itself: it
// shows one page at a time and, before a page with unsaved changes is left, asks whether to save.
#pragma once

#include "config/alarm/alarm_dialogs.h"
#include "config/alarm/periph_pages.h"
#include "core/settings_records.h"
#include "config/system/cfg_group.h"
#include "config/system/cfg_net.h"
#include "config/system/cfg_other.h"
#include "config/system/cfg_page.h"
#include "config/system/cfg_user.h"
#include "ui/buttonst.h"
#include "ui/frameui.h"
#include "ui/statuswnds.h"

#include <memory>
#include <string>

// The system page: snapshot format and folder, log keeping, buzzer, automatic lock, channel cycle
// interval and the weekly timed restart (template 215). It edits a copy of theApp's system record;
// a save writes the record to theApp, the database and the idle monitor.
class CDlgCfgLocal : public CDialog, public CCfgLeavePage {
public:
    enum {
        IDD = 215,
        IDC_FORMAT = 1657,
        IDC_PICPATH = 1310,
        IDC_BROWSE = 1658,
        IDC_LOGDAYS = 1071,
        IDC_CYCLE = 1452,
        IDC_BEEP = 1073,
        IDC_LOCK = 1451,
        IDC_REBOOT = 1076,
        IDC_OSUSER = 1665,
        IDC_OSPASSWORD = 1666,
        IDC_REBOOTDAY = 1667,
        IDC_REBOOTTIME = 1668,
        IDC_CUTPATH = 1311,
        IDC_CUTBROWSE = 1659,
        IDC_URGENT = 1070,
        IDC_SAVE = 1121,
        IDC_CANCEL = 1117,
        IDC_TITLE = 1039
    };
    // Message posted when theApp's system record was changed elsewhere (remote configuration).
    enum { WM_SYSTEM_CHANGED = 3024 };

    CDlgCfgLocal() : CDialog(IDD) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    // Puts the record into the controls. The stored Windows password is never put into its edit:
    // an empty password edit means "keep the stored one".
    void ShowSystemParam(SystemParamRecord record);
    int SaveSystemParam();
    int IsSystemParamChanged();

    int HasChanges() override { return IsSystemParamChanged(); }
    int SavePage() override { return SaveSystemParam(); }
    void DiscardPage() override { Load(); }

    // The idle monitor's SetLockTime (minutes), installed by the program; null: none.
    static void (*s_pfnSetLockTime)(int minutes);
    // The folder picker; the program's default shows the system's. Tests replace it.
    static std::string (*s_pfnPickFolder)(CWnd* owner);

    BOOL PreTranslateMessage(MSG* msg) override;
    SystemParamRecord m_record{};
    BOOL m_bInitialised = FALSE;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSave();
    afx_msg void OnCancelEdits();
    afx_msg void OnBrowse();
    afx_msg void OnRebootChanged();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnSystemChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void Load();
    void EnableReboot(BOOL on);
    // Reads the lists and folders of the controls into the record (the save's common part).
    BOOL ReadLists(SystemParamRecord& r);

    CPanelTitle m_title;
    CButtonST m_btnSave;
    CButtonST m_btnCancel;
    CButtonST m_btnBrowse;
};

// A page of the centre whose settings are edited elsewhere for now: its title panel only.
class CCfgPlainPage : public CDialog {
public:
    CCfgPlainPage(UINT templateId, UINT titleId)
        : CDialog(templateId), m_templateId(templateId), m_titleId(titleId) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(m_templateId, parent); }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    UINT m_templateId;
    UINT m_titleId;
    CPanelTitle m_title;
};

class CDlgConfig : public CDialog {
public:
    enum { IDD = 222, IDC_PAGE_AREA = 1038, PAGE_COUNT = 9 };
    // The buttons top to bottom; the pages in the same order.
    static const UINT kButtonIds[PAGE_COUNT];
    static const UINT kButtonTexts[PAGE_COUNT];
    // The leave index of each page (-1: leaving never asks).
    static const int kLeaveIndex[PAGE_COUNT];
    enum { PAGE_SYSTEM = 0, PAGE_NETWORK = 1, PAGE_CHANNEL = 2, PAGE_RECORD = 4, PAGE_USER = 7 };

    CDlgConfig();
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    // The leave index of the visible page among system (0), network (1), device (6), other (8); -1.
    int GetCurrentPage();
    // Non-zero when the visible page may be left (after the save question where it has changes).
    int ConfirmLeavePage(int leaveIndex);
    void ResetPageButtons();
    // Presses a page button (as a click does).
    void SelectPage(int page);
    int VisiblePage();
    // Enables the eight pages that need the configure right (the users page stays); without it a
    // visible one of them gives way to the users page.
    void EnablePages(BOOL configureRight);
    CWnd* Page(int page) { return m_pages[page]; }

    // Pages built by libraries above the centre's: the program registers a maker per page index
    // before the centre is created (the maker creates the page's window); a page without one keeps
    // its placeholder.
    typedef CDialog* (*PageMaker)(CWnd* parent);
    static PageMaker s_pageMakers[PAGE_COUNT];

    CDlgCfgLocal m_dlgLocal;
    CDlgCfgUser m_dlgUser;
    CDlgCfgEmail m_dlgEmail;
    CDlgCfgNet m_dlgNet;
    CDlgCfgOther m_dlgOther;
    LONG m_bChannelPage = 0;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    CCfgLeavePage* LeavePage(int leaveIndex);
    void LookSelected(int page, BOOL selected);

    CCfgPlainPage m_dlgCamera{216, 1039};
    CCfgPlainPage m_dlgRecord{217, 1041};
    CDlgCfgAlarm m_dlgAlarm;
    CDlgCfgDevice m_dlgDevice;
    CWnd* m_pages[PAGE_COUNT]{};
    std::unique_ptr<CDialog> m_madePages[PAGE_COUNT];
    CButtonST m_buttons[PAGE_COUNT];
    CBrush m_brush;
};

// The configuration tab's frame: the centre fills it; closing hides it (the frame lives for the
// whole run). m_bDocked is its docked flag, which the main frame's view commands keep.
class CSetupFrame : public CFrameUI {
public:
    CDlgConfig m_dlgConfig;
    LONG m_bDocked = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
