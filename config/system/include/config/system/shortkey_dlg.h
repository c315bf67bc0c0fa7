// The shortcut keys: the fixed table of fifteen keys, the rule that says whether one acts, and the
// dialog CDlgShortKey (template 940) that switches them on and off. The flags are theApp.m_ShortKey
// (table ShortKey); a shortcut acts only while its flag is exactly 1.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"

enum ShortKeyRow {
    SK_EXIT, // Esc
    SK_HELP, // F1
    SK_OPEN_ALL_VIEWS,
    SK_CLOSE_ALL_VIEWS,
    SK_PREVIEW_FULL_SCREEN,  // F4
    SK_PLAYBACK_FULL_SCREEN, // F5
    SK_DISK_MANAGE,          // Ctrl+D
    SK_LOG_MANAGE,
    SK_BACKUP,
    SK_PICTURE_VIEWER,
    SK_MAIN_CONSOLE, // Ctrl+0
    SK_SECOND_PREVIEW,
    SK_PLAYBACK,
    SK_CONFIGURATION,
    SK_EMAP, // Ctrl+4
    SK_ROW_COUNT
};

// The key text of a row ("ESC", "F1" ... "Ctrl + 4"); null outside the table.
const char* ShortKeyName(int row);
// The string id of a row's function text (3340 + row).
UINT ShortKeyFunctionText(int row);
// Whether the shortcut of a row acts now: start-up has finished, its flag is exactly 1, and, while
// the station is locked, only the two full-screen keys act.
BOOL IsShortKeyActive(const LONG flags[16], int row, BOOL started, BOOL locked);

class CDlgShortKey : public CDlgUI {
public:
    enum { IDD = 940, IDC_LIST = 1376, IDC_ALL = 1377, IDC_NONE = 1332, IDB_KEYS = 197 };
    explicit CDlgShortKey(CWnd* parent = nullptr);

    BOOL PreTranslateMessage(MSG* msg) override;
    CListCtrlEx m_list;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void TickAll(BOOL tick);
    CImageList m_images;
    CButtonST m_btnAll;
    CButtonST m_btnNone;
    CButtonST m_btnOk;
    CButtonST m_btnCancel;
};
