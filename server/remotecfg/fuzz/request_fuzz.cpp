// The configuration server's request decoding: any bytes as one request of a logged-in account
// with every right, against an empty configuration (no database: the saves fail quietly).
#include "engine/app_object.h"
#include "server/remotecfg/remote_cfg_server.h"
#include "farconf/wire/cfg_link.h"
#include "config/system/user_manager.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
class QuietHost : public IRemoteCfgHost {
public:
    void PostMainMessage(UINT, DWORD) override {}
    void PushChanConfig(int, LONG, const void*, DWORD) override {}
    void ArmAlarmIn(int) override {}
    void AddLog(const SysLogRecord&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CUserManager users;
    static QuietHost host;
    static CRemoteCfgServer server(&host);
    if (size > cfglink::kMaxRequest)
        return 0;
    // Every input starts from the same state: a set of the previous one (a user list without the
    // right, a disabled camera) must not decide what this one reaches.
    NvrUserRecord admin;
    admin.UserID = 0;
    admin.UserType = 0;
    std::strcpy(admin.cUserName, "admin");
    admin.NVRRight[4][0] = 0xFFFFFFFFu;
    users.SetUserList({admin});
    for (int slot : {1, 2}) {
        theApp.m_Dev[slot].IsUsed = 1;
        theApp.m_Dev[slot].IsLocal = slot == 2;
        theApp.m_Dev[slot].IsDisabled = 0;
    }
    theApp.m_Sensor[2].IsUsed = 1;
    theApp.m_Relay[3].IsUsed = 1;
    std::vector<BYTE> request(data, data + size);
    static std::vector<BYTE> reply(cfglink::kMaxReply);
    int replyLength = 0;
    CfgCaller caller{"admin", 0, 0x0100007F};
    server.OnRemoteCfgRequest(caller, request.data(), static_cast<int>(request.size()), reply.data(),
                              &replyLength);
    if (replyLength < 0 || replyLength > static_cast<int>(reply.size()))
        __builtin_trap();
    return 0;
}
