// CFarconfUI: the main configuration window of a session: a column of seven page buttons and the
// page area. It opens the protocol session when it initialises and closes it, wiping the cache,
// when it is destroyed; a page's edits are sent when the user leaves it (for another page or by
// closing the window) and agrees to save.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/skindialog.h"
#include "farconf/pages/cfgpage.h"
#include "ui/buttonst.h"

#include <memory>

namespace farconf {

enum { FARCONF_PAGES = 7 };

struct PageButtonInfo {
    CButtonST* button = nullptr;
    UINT selectedBitmap = 0;
    UINT normalBitmap = 0;
};

class CFarconfUI : public CSkinDialog {
public:
    explicit CFarconfUI(CFarconfApp& app, DWORD port = 65535);
    ~CFarconfUI() override;

    // The page at `index` (null where this build has none); the page shown.
    CCfgPage* Page(int index) const { return index >= 0 && index < FARCONF_PAGES ? m_pages[index] : nullptr; }
    int CurrentPage() const { return m_nCurPage; }
    void SelectPage(int index);
    // Shows page `index` from the records the caller put into its copy and the cache, without a
    // fetch (pictures of the window).
    void ShowPageAsLoaded(int index);

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    void CreatePages();
    void SetupPageButtons();
    void ActivatePage(int index);
    void HighlightButton(int index);
    void DestroyPages();
    // Asks the shown page to save; false when the user must stay on it.
    bool LeaveCurrentPage();

    CFarconfApp& m_app;
    DWORD m_port;
    std::unique_ptr<CCfgPageDialog> m_owned[FARCONF_PAGES];
    CCfgPage* m_pages[FARCONF_PAGES]{};
    CBrush m_brBkgnd;
    CButtonST m_btnPage[FARCONF_PAGES];
    PageButtonInfo m_pageBtnInfo[FARCONF_PAGES];
    int m_nCurPage = 0;
    int m_nNewPage = 0;
    bool m_bShown = false;
    bool m_bPageLoaded = false; // the shown page's fetch succeeded
};

// Runs the window modally for a session (the window hook of Farconf_Show): the library's resources
// in the session's language, then the window.
void RunFarconfWindow(CFarconfApp& app);
// The library's resource module for a language (English when `english`); registered on first use.
HINSTANCE FarconfResourceModule(bool english);
// The port of the configuration protocol the window opens (the protocol's 65535 unless a host names
// another).
void SetFarconfPort(DWORD port);

} // namespace farconf
