// The real Vidmesh: a client of the station's device protocol through the device SDK. Device
// information and the IP channel configuration are answered as the markup texts the controls read.
#include "controls/shared/common.h"
#include "controls/shared/markup.h"
#include "controls/shared/vidmesh.h"

#include "sdk/ombra/ombra_sdk.h"

#include "platform/win32/win32.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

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
    std::string FindRecordFiles(int channel, int type, const std::string& start, const std::string& end, bool,
                                bool, const std::string&) override {
        OMBRA_TIME from{}, to{};
        const int code = WireFileType(type);
        if (m_login < 0 || channel < 0 || channel >= 32 || code < 0 || !Time(start, from) || !Time(end, to))
            return Fail(OMBRA_PARAMETER_ERROR), std::string();
        const int32_t find =
            OMBRA_FindFile(m_login, m_info.firstChannel + channel, static_cast<uint32_t>(code), &from, &to);
        if (find < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError())), std::string();
        std::vector<OMBRA_FIND_DATA> files;
        OMBRA_FIND_DATA f{};
        while (OMBRA_FindNextFile(find, &f) == OMBRA_FILE_SUCCESS)
            files.push_back(f);
        OMBRA_FindClose(find);
        const int32_t n = static_cast<int32_t>(files.size());
        if (n == 0)
            return "null";
        MarkupDocument doc;
        doc.Load("<?xml version=\"1.0\"?>\r\n");
        doc.AppendElement("SearchRemoteRecordFile", "");
        for (int32_t i = 0; i < n; ++i) {
            const OMBRA_FIND_DATA& file = files[static_cast<std::size_t>(i)];
            const std::string name(file.fileName, strnlen(file.fileName, sizeof file.fileName));
            doc.AppendChildElement("File", "");
            doc.EnterElement();
            doc.AppendChildElement("Index", std::to_string(i + 1).c_str());
            doc.AppendChildElement("FileType", std::to_string(type ? type : ControlFileType(name)).c_str());
            doc.AppendChildElement("FileName", name.c_str());
            doc.AppendChildElement("StartTime", TimeText(file.startTime).c_str());
            doc.AppendChildElement("StopTime", TimeText(file.stopTime).c_str());
            doc.AppendChildElement("FileSize", std::to_string(file.fileSize).c_str());
            doc.LeaveElement();
        }
        doc.AppendChildElement("FileAmount", std::to_string(n).c_str());
        return doc.Text();
    }
    std::string FindLogs(int, int major, int minor, const std::string& start, const std::string& end,
                         bool) override {
        OMBRA_TIME from{}, to{};
        if (m_login < 0 || !Time(start, from) || !Time(end, to))
            return Fail(OMBRA_PARAMETER_ERROR), std::string();
        std::vector<OMBRA_LOG> logs(2000);
        const int32_t n = OMBRA_FindLogList(m_login, major, minor, &from, &to, logs.data(),
                                            static_cast<uint32_t>(logs.size()));
        if (n <= 0)
            return Fail(n < 0 ? static_cast<int>(OMBRA_GetLastError()) : 0), std::string();
        MarkupDocument doc;
        doc.Load("<?xml version=\"1.0\"?>\r\n");
        doc.AppendElement("SearchLog", "");
        for (int32_t i = 0; i < n; ++i) {
            const OMBRA_LOG& l = logs[static_cast<std::size_t>(i)];
            const std::string address = l.clientAddress
                                            ? std::to_string(l.clientAddress >> 24) + "." +
                                                  std::to_string(l.clientAddress >> 16 & 255) + "." +
                                                  std::to_string(l.clientAddress >> 8 & 255) + "." +
                                                  std::to_string(l.clientAddress & 255)
                                            : std::string();
            const std::pair<const char*, std::string> items[] = {
                {"Index", std::to_string(i + 1)},
                {"LogTime", FormatWallSeconds(l.time)},
                {"AlarmInPort", std::to_string(l.alarmInput)},
                {"AlarmOutPort", "0"},
                {"HardDiskNumber", "0"},
                {"ChannelNumber", std::to_string(l.channel)},
                {"MajorType", std::to_string(l.majorType)},
                {"MinorType", std::to_string(l.minorType)},
                {"NetUser", std::string(l.operatorA, strnlen(l.operatorA, sizeof l.operatorA))},
                {"NetUserIP", address},
                {"LocalUser", std::string(l.operatorB, strnlen(l.operatorB, sizeof l.operatorB))},
                {"LogInfomation", ""},
            };
            doc.AppendChildElement("LogInfo", "");
            doc.EnterElement();
            for (const auto& [name, text] : items)
                doc.AppendChildElement(name, text.c_str());
            doc.LeaveElement();
        }
        return doc.Text();
    }
    bool DownloadByFile(const std::string& file, const std::string& folder) override {
        StopDownload();
        if (m_login < 0 || folder.empty() || file.empty() || file.find_first_of("\\/:") != std::string::npos)
            return Fail(OMBRA_PARAMETER_ERROR), false;
        CreateFolderTree(folder);
        // The SDK takes the program's (Windows) path and maps it itself.
        const std::string path = folder + (folder.back() == '\\' ? "" : "\\") + file + ".mp4";
        m_download = OMBRA_GetFileByName(m_login, file.c_str(), path.c_str());
        if (m_download < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        return true;
    }
    int GetDownloadPos() override { return m_download < 0 ? -1 : OMBRA_GetDownloadPos(m_download); }
    bool StopDownload() override {
        if (m_download >= 0)
            OMBRA_StopGetFile(m_download);
        m_download = -1;
        return true;
    }

private:
    // The control's record types 1 schedule, 2 motion, 3 alarm, 4 manual (0 all) and the wire's codes.
    static int WireFileType(int type) {
        static const int kCodes[] = {255, 0, 1, 2, 6};
        return type >= 0 && type <= 4 ? kCodes[type] : -1;
    }
    static int ControlFileType(const std::string& name) {
        const std::size_t t = name.rfind('t');
        const int code = t == std::string::npos ? 0 : std::atoi(name.c_str() + t + 1);
        return code == 1 ? 2 : code == 2 ? 3 : code == 6 ? 4 : 1;
    }
    static bool Time(const std::string& text, OMBRA_TIME& out) {
        int f[6];
        if (!ParseTimeText(text, f))
            return false;
        for (int v : f)
            if (v < 0)
                return false;
        out = {uint32_t(f[0]), uint32_t(f[1]), uint32_t(f[2]),
               uint32_t(f[3]), uint32_t(f[4]), uint32_t(f[5])};
        return true;
    }
    static std::string TimeText(const OMBRA_TIME& t) {
        char text[64];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        return text;
    }
    int Fail(int error) {
        m_lastError = error;
        return -1;
    }

    int32_t m_login = -1;
    bool m_owner = false;
    OMBRA_DEVICE_INFO m_info{};
    int32_t m_play = -1;
    int32_t m_download = -1;
    int m_lastError = 0;
};

} // namespace

std::unique_ptr<IVidmesh> MakeVidmeshClient() {
    return std::make_unique<VidmeshClient>();
}

} // namespace ctl
