// A remote configuration session against a fake server, with the library's resources selected and
// every message box recorded in `g_shown` instead of shown.
#pragma once

#include "fake_peer.h"

#include "farconf/farconf_app.h"
#include "farconf/kit/msgboxex.h"
#include "farconf/pages/farconfui.h"

#include <cstring>
#include <string>
#include <vector>

inline std::vector<std::string> g_shown;

struct FakeSession {
    FakeCfgPeer peer;
    HINSTANCE before = AfxGetResourceHandle();
    CFarconfApp app;

    FakeSession() {
        CfgLoginInfo login;
        std::strcpy(login.szServerIP, "127.0.0.1");
        std::strcpy(login.szUserName, "admin");
        app.BeginSession(login);
        app.OpenSession(static_cast<DWORD>(peer.Port()));
        AfxSetResourceHandle(farconf::FarconfResourceModule(false));
        farconf::SetFcMessageHook(&Record);
        g_shown.clear();
    }
    ~FakeSession() {
        farconf::SetFcMessageHook(nullptr);
        AfxSetResourceHandle(before);
    }
    // A camera of the station in the cache.
    void Camera(int n, const char* name) {
        app.m_camCfg[n].Channel = static_cast<DWORD>(n);
        app.m_camCfg[n].Base.IsUsed = 1;
        std::strcpy(app.m_camCfg[n].Base.CameraName, name);
    }

private:
    static int Record(LPCSTR text, UINT) {
        g_shown.push_back(text);
        return IDOK;
    }
};
