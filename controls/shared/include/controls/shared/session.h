// The device session that Livara, Replayo and Logsift keep through their first Vidmesh instance:
// login, the device's analog, IP and zero channels, the IP map and the channel names.
#pragma once

#include "controls/shared/markup.h"
#include "controls/shared/vidmesh.h"

#include <set>
#include <string>

namespace ctl {

struct SessionRules {
    std::set<int> ipTypes;     // device types that carry IP channel slots
    bool readExtras = false;   // DiskNumber, AlarmOutPortNum, StartChannel, ZeroChanNum
    bool defaultNames = false; // "Camera %02d", "IPCamera %02d" for unnamed channels
};

class DeviceSession {
public:
    explicit DeviceSession(SessionRules rules) : m_rules(std::move(rules)) {
        for (int& m : ipMap)
            m = -1;
    }

    // Logs in on `vm` and reads the device's channels. Returns the user id, or -1: refused login, or
    // an IP-capable device whose IP configuration cannot be fetched or read (the session then stays
    // open, so that Logout closes it).
    int Login(CVidmesh23& vm, MarkupDocument& doc, const std::string& address, int port,
              const std::string& user, const std::string& password);
    // Logout on `vm`; the counts are cleared on success.
    bool Logout(CVidmesh23& vm);
    void Clear();

    // The IP map from an IP configuration text: the used slots in order; -1 when it cannot be read.
    static int ReadIpMap(MarkupDocument& doc, const std::string& text, int slots, int map[32]);

    bool LoggedIn() const { return userId >= 0; }
    // Host channel -> device channel (analog as is, IP 32 + slot); -1 outside the analog and IP
    // channels or when logged out.
    int DeviceChannel(int host) const;
    // Device channel (and zero flag) -> host channel, for reports; -1 for -1.
    int HostChannel(int device, bool zero) const;
    // Name of a host channel (analog or IP); "" otherwise.
    std::string ChannelName(int host) const;

    int userId = -1;
    std::string address, user, password;
    int port = -1;
    int deviceType = -1;
    int analog = 0;
    int ipSlots = 0;
    int ipChannels = 0;
    int zero = 0;
    int total = 0; // analog + IP + zero channels
    int disk = 0, startChannel = 0, alarmOut = 0;
    int ipMap[32];
    std::string names[64];
    std::string zeroNames[4];
    std::string serverName;

private:
    SessionRules m_rules;
};

} // namespace ctl
