// What the dialog tests share: a fresh program folder with its database, the program's resources,
// a user manager, a clean login session and a window that runs scripted steps while a modal
// dialog runs.
#pragma once

#include "db/database.h"
#include "engine/app_object.h"
#include "system/session.h"
#include "system/user_manager.h"
#include "ui/toolkit.h"

#include "gui/resource.h"
#include "mfc/mfc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" const gui::ResourceTable* TavoAppResources();

// Runs one step a timer tick, so that steps reach a modal dialog while it runs.
class CStepWnd : public CWnd {
public:
    std::vector<std::function<void()>> steps;
    void Start() { SetTimer(1, 10); }

protected:
    afx_msg void OnTimer(UINT_PTR id) {
        if (steps.empty()) {
            KillTimer(id);
            return;
        }
        auto step = steps.front();
        steps.erase(steps.begin());
        step();
    }
    DECLARE_MESSAGE_MAP()
};

// An application whose message boxes are recorded, not shown.
class CBoxApp : public CWinApp {
public:
    std::vector<std::string> boxes;
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override {
        boxes.push_back(prompt);
        return IDOK;
    }
};

inline NvrUserRecord TestUser(WORD id, const char* name, const char* password, LONG lock = 0) {
    NvrUserRecord u;
    u.UserID = id;
    std::strcpy(u.cUserName, name);
    std::strcpy(u.cPassword, password);
    u.UserLock = lock;
    return u;
}

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs a modal dialog with the steps one a tick; the dialog's result.
    INT_PTR Run(CDialog& dialog, std::vector<std::function<void()>> steps);
    // The users in the database and in the manager.
    void SetUsers(const std::vector<NvrUserRecord>& users);
    std::string ReadFile(const std::string& name) const;
    long LogRows(long subType);

    std::filesystem::path home;
    CUserManager manager;
    CStepWnd owner;
    static CBoxApp* app;
};
