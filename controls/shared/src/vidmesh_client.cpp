// The real Vidmesh: a client of the station's device protocol through the device SDK. Device
// information and the IP channel configuration are answered as the markup texts the controls read.
#include "controls/markup.h"
#include "controls/vidmesh.h"

#include "ombra/ombra_sdk.h"

#include "win32/win32.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace ctl {

namespace {

std::once_flag g_init;

std::string Element(const char* name, int value) {
    return std::string("<") + name + ">" + std::to_string(value) + "</" + name + ">";
}

class VidmeshClient : public IVidmesh {
public:
    VidmeshClient() {
        std::call_once(g_init, [] { OMBRA_Init(); });
    }
    ~VidmeshClient() override { StopRealPlay(); }

    int Login(const std::string& ip, int port, const std::string& user,
              const std::string& password) override {
        if (port <= 0 || port > 65535)
            return Fail(OMBRA_PARAMETER_ERROR);
        OMBRA_DEVICE_INFO info{};
        const int32_t login =
            OMBRA_Login(ip.c_str(), static_cast<uint16_t>(port), user.c_str(), password.c_str(), &info);
        if (login < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError()));
        m_login = login;
        m_info = info;
        m_owner = true;
        return login;
    }
    bool Logout() override {
        if (m_login < 0)
            return Fail(OMBRA_INVALID_HANDLE), false;
        StopRealPlay();
        const bool ok = !m_owner || OMBRA_Logout(m_login);
        if (!ok)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        m_login = -1;
        return true;
    }
    bool Cleanup() override {
        StopRealPlay();
        return true;
    }
    std::string GetDeviceInfo() override {
        if (m_login < 0)
            return {};
        return "<DeviceInfo>" + Element("ChannelNumber", m_info.channelCount) +
               Element("DVRType", m_info.deviceType) + Element("DiskNumber", 0) +
               Element("AlarmOutPortNum", m_info.alarmOutputs) +
               Element("StartChannel", m_info.firstChannel) + Element("MaxDigitChannelNum", 0) +
               Element("ZeroChanNum", 0) + "</DeviceInfo>";
    }
    std::string GetServerName() override {
        if (m_login < 0)
            return {};
        return std::string(reinterpret_cast<const char*>(m_info.serial),
                           strnlen(reinterpret_cast<const char*>(m_info.serial), sizeof m_info.serial));
    }
    // The station has no IP channels of its own: an empty configuration.
    bool FetchIPParaConfig() override { return m_login >= 0; }
    std::string GetIPParaConfig() override { return m_login >= 0 ? "<IPCCFG></IPCCFG>" : std::string(); }
    std::string GetChannelName(int channel) override {
        if (m_login < 0 || channel < 0 || channel >= 32)
            return {};
        char name[64] = {};
        if (!OMBRA_GetChannelName(m_login, m_info.firstChannel + channel, name, sizeof name))
            return Fail(static_cast<int>(OMBRA_GetLastError())), std::string();
        return name;
    }
    int GetLastError() override { return m_lastError; }
    bool ShareLogin(const std::string& document) override {
        MarkupDocument doc;
        doc.Load(document.c_str());
        if (!doc.FindElement("SERVERLOGININFO") || !doc.FindChildElement("UserID"))
            return false;
        const int login = std::atoi(doc.ChildElementText().c_str());
        if (login < 0)
            return false;
        m_login = login;
        m_owner = false;
        const char* const names[] = {"ServerIP", "UserName", "UserPsw", "Port", "ChannelNumber"};
        for (const char* n : names) {
            if (!doc.FindChildElement(n))
                return false;
        }
        m_info.channelCount = static_cast<uint8_t>(std::atoi(doc.ChildElementText().c_str()));
        if (doc.FindChildElement("DiskNumber") && doc.FindChildElement("AlarmOutPortNum"))
            m_info.alarmOutputs = static_cast<uint8_t>(std::atoi(doc.ChildElementText().c_str()));
        if (doc.FindChildElement("StartChannel"))
            m_info.firstChannel = static_cast<uint8_t>(std::atoi(doc.ChildElementText().c_str()));
        return true;
    }
    bool StartRealPlay(int channel, int protocol, int stream) override {
        StopRealPlay();
        if (m_login < 0 || channel < 0 || channel >= 32)
            return Fail(OMBRA_CHANNEL_ERROR), false;
        OMBRA_CLIENT_INFO client{};
        client.channel = m_info.firstChannel + channel;
        client.linkMode = (stream ? OMBRA_LINK_SUB_STREAM : 0u) | (protocol == 1 ? OMBRA_LINK_UDP : 0u);
        const int32_t handle = OMBRA_RealPlay_V30(m_login, &client, nullptr, nullptr, 0);
        if (handle < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        m_play = handle;
        return true;
    }
    bool StopRealPlay() override {
        if (m_play < 0)
            return true;
        OMBRA_StopRealPlay(m_play);
        m_play = -1;
        return true;
    }
    int GetRealPlayHandle() override { return m_play; }
    bool SetDisplayBuffer(int) override { return true; }
    bool SetPlayOption(int) override { return true; }
    // Record and log search, playback and download ride on commands the SDK does not carry yet.
    std::string FindRecordFiles(int, int, const std::string&, const std::string&, bool, bool,
                                const std::string&) override {
        return Fail(OMBRA_NOT_SUPPORTED), std::string();
    }
    std::string FindLogs(int, int, int, const std::string&, const std::string&, bool) override {
        return Fail(OMBRA_NOT_SUPPORTED), std::string();
    }
    bool DownloadByFile(const std::string&, const std::string&) override {
        return Fail(OMBRA_NOT_SUPPORTED), false;
    }

private:
    int Fail(int error) {
        m_lastError = error;
        return -1;
    }

    int32_t m_login = -1;
    bool m_owner = false;
    OMBRA_DEVICE_INFO m_info{};
    int32_t m_play = -1;
    int m_lastError = 0;
};

} // namespace

std::unique_ptr<IVidmesh> MakeVidmeshClient() {
    return std::make_unique<VidmeshClient>();
}

} // namespace ctl
