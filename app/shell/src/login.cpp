/*
 * Checks a name and password through the user manager and completes the login for an id of zero or
 * above; a missing manager counts as an unknown user.
 */
#include "app/shell/login.h"

#include "config/system/login_files.h"
#include "config/system/session.h"
#include "config/system/user_manager.h"

int ShellCheckLogin(const char* name, const char* password) {
    int type = 0;
    CUserManager* users = GetUserManager();
    const int id = users ? users->CheckLogin(name, password, &type) : LOGIN_NO_USER;
    if (id >= 0)
        CompleteLogin(id, type, name);
    return id;
}

bool ShellAutoLoginWanted() {
    RecentLoginRecord record;
    InitRecentLogin(&record);
    LoadRecentLogin(&record);
    return record.AutoLogin != 0;
}
