/*
 * Runs the modal configuration window: a set of picture buttons and the page dialogs they switch
 * between, one shown at a time. RunFarconfWindow sets the resource module and text language around
 * the dialog and puts both back afterwards. Initialising the window opens the session and creates
 * the pages hidden, and the first show loads page 0. Switching and closing both go through
 * LeaveCurrentPage, which offers to save; a switch then fetches the new page's data from the
 * server.
 */
#include "farconf/pages/farconfui.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/alarmpage.h"
#include "farconf/pages/campage.h"
#include "farconf/pages/mailpage.h"
#include "farconf/pages/netpage.h"
#include "farconf/pages/recpage.h"
#include "farconf/pages/syspage.h"
#include "farconf/pages/userpage.h"
#include "platform/gui/resource.h"
#include "platform/gui/texts.h"

extern "C" const gui::ResourceTable* FarconfResources();

namespace farconf {

namespace {

enum { kTemplate = 1000, kFirstButton = 1186, kPageArea = 1261 };
const COLORREF kBackground = 0xA8A8A8;
const COLORREF kSelectedText = 0xA08060;
const COLORREF kNormalText = 0x2E2B2A;
const COLORREF kMagenta = RGB(255, 0, 255);
const UINT kSelectedBitmaps[FARCONF_PAGES] = {1131, 1133, 1135, 1137, 1129, 1352, 1354};
const UINT kNormalBitmaps[FARCONF_PAGES] = {1130, 1132, 1134, 1136, 1138, 1351, 1353};
// Read when RunFarconfWindow builds the window, so a later SetFarconfPort does not reach a window
// already open.
DWORD g_port = 65535;

// One module tag per language: the Chinese tables alone, or the English language library's table
// before them.
char g_chineseTag, g_englishTag;

} // namespace

// The address of a static char serves as the module handle, which gives each language its own key
// for the resource tables. The static initialisers register the tables once, on the first call for
// that language.
HINSTANCE FarconfResourceModule(bool english) {
    static const HINSTANCE chinese = [] {
        HINSTANCE module = reinterpret_cast<HINSTANCE>(&g_chineseTag);
        gui::RegisterResources(module, FarconfResources());
        return module;
    }();
    if (!english)
        return chinese;
    static const HINSTANCE englishModule = [] {
        HINSTANCE module = reinterpret_cast<HINSTANCE>(&g_englishTag);
        // Without the library or its export, only the Chinese tables are registered under the
        // English handle, so the window can still find its resources. The library stays loaded
        // because the registered table comes from it.
        if (HMODULE library = LoadLibrary("FarconfENU.DLL")) {
            auto table =
                reinterpret_cast<gui::ResourceTableFunction>(GetProcAddress(library, TAVO_RESOURCE_EXPORT));
            if (table)
                gui::RegisterResources(module, table());
        }
        gui::RegisterResources(module, FarconfResources());
        return module;
    }();
    return englishModule;
}

void SetFarconfPort(DWORD port) {
    g_port = port;
}

// The resource handle and the text language belong to the whole caller, not to this window, so
// both are saved first and restored last. The inner block destroys the window before that, while
// Farconf's resources are still in force.
void RunFarconfWindow(CFarconfApp& app) {
    const HINSTANCE before = AfxGetResourceHandle();
    const gui::Language language = gui::TextLanguage();
    AfxSetResourceHandle(FarconfResourceModule(app.m_bEnglish != 0));
    gui::SetTextLanguage(app.m_bEnglish ? gui::Language::English : gui::Language::Chinese);
    {
        CFarconfUI window(app, g_port);
        window.DoModal();
    }
    AfxSetResourceHandle(before);
    gui::SetTextLanguage(language);
}

// The library's window: installed as the window of Farconf_Show.
static const bool g_windowInstalled = (SetFarconfWindow(&RunFarconfWindow), true);

BEGIN_MESSAGE_MAP(CFarconfUI, CSkinDialog)
ON_WM_SHOWWINDOW()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFarconfUI::CFarconfUI(CFarconfApp& app, DWORD port)
    : CSkinDialog(kTemplate, nullptr), m_app(app), m_port(port) {
    m_brBkgnd.CreateSolidBrush(kBackground);
}

CFarconfUI::~CFarconfUI() = default;

BOOL CFarconfUI::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    CRect window;
    GetWindowRect(&window);
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - window.Width()) / 2;
    int y = (::GetSystemMetrics(SM_CYSCREEN) - window.Height()) / 2;
    // A window taller than the screen would start above it with its caption out of reach: a height
    // of 768 on a 600 line screen gives -84, which becomes 0.
    if (y < 1)
        y = 0;
    MoveWindow(x, y, window.Width(), window.Height(), TRUE);
    // The close is posted rather than done at once, so that the dialog finishes initialising
    // first. No pages or preview manager are made on this path.
    if (!m_app.OpenSession(m_port)) {
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    // Made after OpenSession because it takes the login of the session; OnDestroy deletes it.
    m_app.m_pPreviewMgr = new CCfgPreviewMgr(m_app.m_lLoginID, m_app.m_byStartChan);
    for (int i = 0; i < FARCONF_PAGES; ++i)
        m_btnPage[i].SubclassDlgItem(kFirstButton + i, this);
    CRect button, client;
    m_btnPage[0].GetWindowRect(&button);
    ScreenToClient(&button);
    GetClientRect(&client);
    // The area takes what is left to the right of the first button. CreatePages reads its
    // rectangle back from this control, so the move has to come first.
    if (CWnd* area = GetDlgItem(kPageArea))
        area->MoveWindow(CRect(button.right + 5, client.top, client.right - 3, client.bottom), TRUE);
    CreatePages();
    SetupPageButtons();
    HighlightButton(0);
    return TRUE;
}

// m_owned keeps the page objects alive, while m_pages holds the plain pointers the rest of the
// class uses and tests for null. The pages stay hidden until ActivatePage or ShowPageAsLoaded
// picks one.
void CFarconfUI::CreatePages() {
    CRect area;
    if (CWnd* frame = GetDlgItem(kPageArea)) {
        frame->GetWindowRect(&area);
        ScreenToClient(&area);
    }
    m_owned[0] = std::make_unique<CDlgCfgSys>(m_app);
    m_owned[1] = std::make_unique<CDlgCfgNetwork>(m_app);
    m_owned[2] = std::make_unique<CDlgCfgCamera>(m_app);
    m_owned[3] = std::make_unique<CDlgCfgRecord>(m_app);
    m_owned[4] = std::make_unique<CDlgCfgAlarm>(m_app);
    m_owned[5] = std::make_unique<CDlgCfgUser>(m_app);
    m_owned[6] = std::make_unique<CDlgCfgOther>(m_app);
    for (int i = 0; i < FARCONF_PAGES; ++i) {
        m_pages[i] = m_owned[i].get();
        if (!m_pages[i])
            continue;
        // MovePage and ShowPage do nothing without a window, so creation comes first.
        m_pages[i]->CreatePage(this);
        m_pages[i]->MovePage(area, true);
        m_pages[i]->ShowPage(SW_HIDE);
    }
}

// Needs m_pages filled, since a button without a page is disabled here. It also fills
// m_pageBtnInfo, from which HighlightButton takes its pictures, so it runs before the first
// highlight.
void CFarconfUI::SetupPageButtons() {
    for (int i = 0; i < FARCONF_PAGES; ++i) {
        PageButtonInfo& info = m_pageBtnInfo[i];
        info.button = &m_btnPage[i];
        info.selectedBitmap = kSelectedBitmaps[i];
        info.normalBitmap = kNormalBitmaps[i];
        CButtonST& b = m_btnPage[i];
        b.SetStateColor(CButtonST::BTNST_COLOR_BK_IN, kBackground);
        b.SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, kBackground);
        b.SetStateColor(CButtonST::BTNST_COLOR_BK_FOCUS, kBackground);
        b.SetDrawBorder(FALSE);
        b.SetBitmapIds(info.normalBitmap, kMagenta, info.normalBitmap, kMagenta, info.selectedBitmap,
                       kMagenta);
        b.SetImageAlign(0);
        b.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, kSelectedText);
        b.SetStateColor(CButtonST::BTNST_COLOR_FG_IN, kSelectedText);
        b.SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, kSelectedText);
        // The pages this build does not carry stay off.
        b.EnableWindow(m_pages[i] != nullptr);
    }
}

// The chosen button gets its selected picture in all the picture slots, so pointing at it or
// focusing it changes nothing. The other buttons only have their OUT text colour changed; their IN
// and FOCUS colours keep what SetupPageButtons set.
void CFarconfUI::HighlightButton(int index) {
    for (int i = 0; i < FARCONF_PAGES; ++i) {
        CButtonST& b = m_btnPage[i];
        if (!b.m_hWnd)
            continue;
        const PageButtonInfo& info = m_pageBtnInfo[i];
        if (i == index) {
            b.SetBitmapIds(info.selectedBitmap, kMagenta, info.selectedBitmap, kMagenta, info.selectedBitmap,
                           kMagenta);
            b.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, kSelectedText);
            b.SetStateColor(CButtonST::BTNST_COLOR_FG_IN, kSelectedText);
            b.SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, kSelectedText);
        } else {
            b.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, kNormalText);
            b.SetBitmapIds(info.normalBitmap, kMagenta, info.normalBitmap, kMagenta, info.normalBitmap,
                           kMagenta);
        }
    }
}

void CFarconfUI::ActivatePage(int index) {
    for (int i = 0; i < FARCONF_PAGES; ++i)
        if (m_pages[i])
            m_pages[i]->ShowPage(i == index ? SW_SHOW : SW_HIDE);
    CCfgPage* page = Page(index);
    if (!page)
        return;
    // A failed fetch leaves the page visible but disabled and not refreshed. The flag also tells
    // LeaveCurrentPage not to ask about saving it.
    m_bPageLoaded = page->LoadFromServer();
    page->EnableCtrls(m_bPageLoaded);
    if (m_bPageLoaded)
        page->RefreshPage();
}

// False means stay: the user chose to save but the input did not pass validation. Any answer other
// than 1 from AskSaveChanges lets the page go without saving.
bool CFarconfUI::LeaveCurrentPage() {
    // A page whose fetch failed holds nothing of the server's to save.
    CCfgPage* current = Page(m_nCurPage);
    if (!current || !m_bPageLoaded || current->AskSaveChanges() != 1)
        return true;
    if (!current->ValidateInput())
        return false;
    current->SaveToServer();
    return true;
}

void CFarconfUI::SelectPage(int index) {
    if (index == m_nNewPage || !Page(index))
        return;
    // Set before the save question, so that a second request for the same page returns at the test
    // above while the question is open. A refused leave has to put it back: going from page 0 to 2
    // with bad input returns it to 0, or the next click on 2 would be ignored.
    m_nNewPage = index;
    if (!LeaveCurrentPage()) {
        m_nNewPage = m_nCurPage;
        HighlightButton(m_nCurPage);
        return;
    }
    m_nCurPage = m_nNewPage;
    ActivatePage(index);
    HighlightButton(index);
}

// Like ActivatePage but without the fetch and without asking the page being left. The page counts
// as loaded, so leaving it later does offer to save.
void CFarconfUI::ShowPageAsLoaded(int index) {
    CCfgPage* page = Page(index);
    if (!page)
        return;
    for (int i = 0; i < FARCONF_PAGES; ++i)
        if (m_pages[i])
            m_pages[i]->ShowPage(i == index ? SW_SHOW : SW_HIDE);
    m_nCurPage = m_nNewPage = index;
    m_bPageLoaded = true;
    page->EnableCtrls(true);
    page->RefreshPage();
    HighlightButton(index);
}

BOOL CFarconfUI::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= kFirstButton && id < kFirstButton + FARCONF_PAGES) {
        // The button ids follow one another in page order: 1188 - 1186 selects page 2.
        SelectPage(static_cast<int>(id - kFirstButton));
        return TRUE;
    }
    return CSkinDialog::OnCommand(wParam, lParam);
}

// Closing asks the shown page as leaving it for another page does.
void CFarconfUI::OnCancel() {
    if (!LeaveCurrentPage())
        return;
    CSkinDialog::OnCancel();
}

// Page 0 on the first show only; later shows keep the page and its edits.
void CFarconfUI::OnShowWindow(BOOL show, UINT status) {
    CSkinDialog::OnShowWindow(show, status);
    if (!show || m_bShown || !m_app.m_pPulickFun)
        return;
    m_bShown = true;
    m_nCurPage = m_nNewPage = 0;
    ActivatePage(0);
    HighlightButton(0);
}

BOOL CFarconfUI::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillRect(r, &m_brBkgnd);
    return TRUE;
}

// The session ends with the window: the client goes and the secrets of the cache are wiped.
void CFarconfUI::OnDestroy() {
    // The preview manager goes while the session it logged in with is still open. The page windows
    // still exist here because Windows sends WM_DESTROY to the parent before its children, and the
    // cache is cleared last, after the pages that work on it.
    CSkinDialog::OnDestroy();
    // Every preview stops with the manager.
    delete m_app.m_pPreviewMgr;
    m_app.m_pPreviewMgr = nullptr;
    m_app.CloseSession();
    DestroyPages();
    m_app.ClearCache();
}

// Only the windows go here; the page objects live on in m_owned until the dialog itself is
// destroyed.
void CFarconfUI::DestroyPages() {
    for (CCfgPage* page : m_pages)
        if (page)
            page->DestroyPage();
}

} // namespace farconf
