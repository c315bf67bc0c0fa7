#include "dialog_fixture.h"

#include <fstream>

BEGIN_MESSAGE_MAP(CStepWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

CBoxApp* DialogFixture::app = nullptr;

void DialogFixture::SetUp() {
    if (!app)
        app = new CBoxApp;
    app->boxes.clear();
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    home = std::filesystem::temp_directory_path() /
           ("sysdlg_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("TAVO_HOME", home.c_str(), 1);
    std::string error;
    ASSERT_TRUE(CreateDatabase((home / "sys.mdb").string(), DbPassword(), &error)) << error;
    ASSERT_EQ(DbPool::Open(), 1) << DbPool::LastError();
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
    DbPool::Shutdown();
    gui::UnregisterResources(nullptr);
    std::filesystem::remove_all(home);
}

INT_PTR DialogFixture::Run(CDialog& dialog, std::vector<std::function<void()>> steps) {
    owner.steps = std::move(steps);
    owner.Start();
    dialog.m_pParentWnd = &owner;
    return dialog.DoModal();
}

void DialogFixture::SetUsers(const std::vector<NvrUserRecord>& users) {
    ASSERT_EQ(g_NvrDatabase.SetNVRUserInfo(users), 1);
    manager.SetUserList(users);
}

std::string DialogFixture::ReadFile(const std::string& name) const {
    std::ifstream in(home / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long DialogFixture::LogRows(long subType) {
    ado::Connection c;
    c.Open(DbPool::DatabasePath(), DbPassword());
    auto rs = c.Execute("select count(*) from SystemLog where SubLogType = " + std::to_string(subType));
    return rs->GetCollect(0).AsLong();
}
