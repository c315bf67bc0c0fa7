/*
 * Gives each dialog test a fresh starting state: logged out, system locked, message boxes
 * forgotten and an owner window open. Run then plays scripted steps against a modal dialog, and
 * SetUsers loads the same accounts into database and manager.
 */
#include "dialog_fixture.h"

#include "tests/support/temp_db.h"

#include <fstream>

CBoxApp* DialogFixture::app = nullptr;

void DialogFixture::SetUp() {
    DbFixture::SetUp();
    // Created once and shared by later tests, so its boxes and answer are reset on each SetUp.
    if (!app)
        app = new CBoxApp;
    app->boxes.clear();
    app->answer = IDOK;
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    LoginSession& s = Session();
    s.m_bLoggedIn = 0;
    s.m_bLoginDlgShown = 0;
    s.m_nCurUserType = -1;
    s.m_pfnEnableFrames = nullptr;
    theApp.m_CurUserId = -1;
    std::memset(theApp.m_CurUserName, 0, sizeof theApp.m_CurUserName);
    SetSystemLocked(TRUE);
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
}

void DialogFixture::TearDown() {
    owner.DestroyWindow();
    gui::UnregisterResources(nullptr);
    DbFixture::TearDown();
}

INT_PTR DialogFixture::Run(CDialog& dialog, std::vector<std::function<void()>> steps) {
    // The script must be ready before DoModal, which returns only once a step has closed the
    // dialog.
    owner.script = std::move(steps);
    owner.Start();
    dialog.m_pParentWnd = &owner;
    return dialog.DoModal();
}

void DialogFixture::SetUsers(const std::vector<NvrUserRecord>& users) {
    ASSERT_EQ(g_NvrDatabase.SetNVRUserInfo(users), 1);
    manager.SetStore(tavo::test::DatabaseUserStore());
    manager.SetUserList(users);
}

std::string DialogFixture::ReadFile(const std::string& name) const {
    std::ifstream in(home / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
