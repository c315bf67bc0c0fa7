// What the dialog tests share: a fresh program folder with its database (DbFixture), the program's
// resources, a user manager, a clean login session and a window that runs scripted steps while a
// modal dialog runs.
#pragma once

#include "tests/support/box_app.h"
#include "tests/support/db_fixture.h"
#include "tests/support/script_wnd.h"

#include "engine/app_object.h"
#include "config/system/session.h"
#include "config/system/user_manager.h"

#include "platform/gui/resource.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" const gui::ResourceTable* TavoAppResources();

using tavo::test::CBoxApp;

inline NvrUserRecord TestUser(WORD id, const char* name, const char* password, LONG lock = 0) {
    NvrUserRecord u;
    u.UserID = id;
    u.UserType = id == 0 ? 0 : 1; // the built-in administrator
    std::strcpy(u.cUserName, name);
    std::strcpy(u.cPassword, password);
    u.UserLock = lock;
    return u;
}

class DialogFixture : public DbFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs a modal dialog with the steps one a tick; the dialog's result.
    INT_PTR Run(CDialog& dialog, std::vector<std::function<void()>> steps);
    // The users in the database and in the manager.
    void SetUsers(const std::vector<NvrUserRecord>& users);
    std::string ReadFile(const std::string& name) const;

    CUserManager manager;
    CScriptWnd owner;
    static CBoxApp* app;
};
