// The station's configuration server in the test's process: a temporary database with the
// administrator "admin" (password "80613"), the server on a free loopback port, and the login record
// of that account.
#pragma once

#include "tests/support/ports.h"
#include "tests/support/temp_db.h"
#include "config/system/user_manager.h"
#include "engine/app_object.h"
#include "farconf/farconf_app.h"
#include "server/remotecfg/remote_cfg_server.h"

#include <cstring>
#include <functional>

struct QuietHost : IRemoteCfgHost {
    void PostMainMessage(UINT, DWORD) override {}
    void PushChanConfig(int, LONG, const void*, DWORD) override {}
    void AddLog(const SysLogRecord&) override {}
};

class StationFixture {
public:
    // `configure` changes the station's configuration before the server starts.
    explicit StationFixture(const std::function<void()>& configure = {}) : server_(&host_) {
        if (!db_.Ready())
            return;
        theApp.ResetConfig();
        NvrUserRecord admin;
        admin.UserType = 0;
        std::strcpy(admin.cUserName, "admin");
        std::strcpy(admin.cPassword, "80613");
        admin.NVRRight[4][0] = 0xFFFFFFFFu;
        users_.SetStore(tavo::test::DatabaseUserStore());
        users_.SetUserList({admin});
        if (configure)
            configure();
        server_.SetListenAddress("127.0.0.1");
        port_ = tavo::test::FreePort();
        started_ = port_ > 0 && server_.Start(port_);
        std::strcpy(login_.szServerIP, "127.0.0.1");
        std::strcpy(login_.szUserName, "admin");
        std::strcpy(login_.szPassword, "80613");
    }
    ~StationFixture() {
        server_.Stop();
        theApp.ResetConfig();
    }
    bool Ready() const { return started_; }
    int Port() const { return port_; }
    const CfgLoginInfo& Login() const { return login_; }

private:
    tavo::test::TempDatabase db_;
    CUserManager users_; // the server reads the accounts through it
    QuietHost host_;
    CRemoteCfgServer server_;
    int port_ = 0;
    bool started_ = false;
    CfgLoginInfo login_;
};
