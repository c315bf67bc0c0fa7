/*
 * Holds one device login and translates between two channel numberings. Host numbers are dense:
 * analog channels first, then occupied IP slots, then zero channels. Device numbers put analog
 * channels at 0 and up and IP slot s at 32 + s. Login fills the counts, ipMap and the name tables,
 * and the lookups afterwards only read them, so they depend on a completed Login.
 */
#include "controls/shared/session.h"

#include "controls/shared/common.h"

#include "platform/win32/win32.h"

#include <cstdio>

namespace ctl {

namespace {

// The text of the next child of that name, or "" when there is none (the cursor stays).
std::string ChildText(MarkupDocument& doc, const char* name) {
    return doc.FindChildElement(name) ? doc.ChildElementText() : std::string();
}

std::string Numbered(const char* format, int n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

} // namespace

// The address, port and account are left as they were; only the login handle and the counts are
// reset.
void DeviceSession::Clear() {
    userId = -1;
    analog = ipChannels = total = zero = disk = startChannel = alarmOut = 0;
}

// Packs the occupied slots to the front of map and returns their number: with cameras in slots 0,
// 2 and 5, map begins 0, 2, 5 and the result is 3. A missing element gives -1, possibly after some
// entries were written.
int DeviceSession::ReadIpMap(MarkupDocument& doc, const std::string& text, int slots, int map[32]) {
    doc.Load(text.c_str());
    if (!doc.FindElement("IPCCFG") || !doc.EnterElement())
        return -1;
    int count = 0;
    for (int s = 0; s < slots && s < 32; ++s) {
        if (!doc.FindElement("DIGITCHAN") || !doc.EnterElement() || !doc.FindElement("DeviceID"))
            return -1;
        if (ToInt(doc.ElementText()) != 0)
            map[count++] = s;
        // Back to the slot's own level, so that the next search finds the following DIGITCHAN.
        if (!doc.LeaveElement())
            return -1;
    }
    return doc.LeaveElement() ? count : -1;
}

int DeviceSession::Login(CVidmesh23& vm, MarkupDocument& doc, const std::string& addr, int p,
                         const std::string& u, const std::string& pw) {
    address = addr;
    port = p;
    user = u;
    password = pw;
    userId = vm.Login(address, port, user, password);
    if (userId < 0) {
        OutputDebugString(("GetLastError = " + std::to_string(vm.GetLastError())).c_str());
        return -1;
    }
    doc.Load(vm.GetDeviceInfo().c_str());
    doc.FindElement();
    // These reads follow the element order of the device information, because each search
    // continues from the child found before.
    analog = ToInt(ChildText(doc, "ChannelNumber"));
    deviceType = ToInt(ChildText(doc, "DVRType"));
    if (m_rules.readExtras) {
        disk = ToInt(ChildText(doc, "DiskNumber"));
        alarmOut = ToInt(ChildText(doc, "AlarmOutPortNum"));
        startChannel = ToInt(ChildText(doc, "StartChannel"));
    }
    const bool ipCapable = m_rules.ipTypes.count(deviceType) != 0;
    if (ipCapable)
        ipSlots = ToInt(ChildText(doc, "MaxDigitChannelNum"));
    if (m_rules.readExtras)
        zero = ToInt(ChildText(doc, "ZeroChanNum"));
    // Counts that index the name tables stay in their range, whatever the device says.
    analog = analog < 0 ? 0 : (analog > 32 ? 32 : analog);
    ipSlots = ipSlots < 0 ? 0 : (ipSlots > 32 ? 32 : ipSlots);
    zero = zero < 0 ? 0 : (zero > 4 ? 4 : zero);
    if (ipCapable) {
        if (!vm.FetchIPParaConfig())
            return -1;
        // ReadIpMap writes only the entries it counts, so the rest must already hold -1.
        for (int& m : ipMap)
            m = -1;
        const int count = ReadIpMap(doc, vm.GetIPParaConfig(), ipSlots, ipMap);
        if (count < 0) {
            // An unreadable configuration is a failed login, not a count of -1.
            ipChannels = 0;
            total = analog + zero;
            return -1;
        }
        ipChannels = count;
    }
    total = analog + ipChannels + zero;
    serverName = vm.GetServerName();
    for (int i = 0; i < analog; ++i) {
        names[i] = vm.GetChannelName(i);
        if (names[i].empty() && m_rules.defaultNames)
            names[i] = Numbered("Camera %02d", i + 1);
    }
    if (ipCapable) {
        for (int s = 0; s < ipSlots; ++s) {
            // Names are stored by device channel, so empty slots have an entry too.
            names[32 + s] = vm.GetChannelName(32 + s);
            if (names[32 + s].empty() && m_rules.defaultNames)
                names[32 + s] = Numbered("IPCamera %02d", s + 1);
        }
    }
    for (int k = 0; k < zero; ++k)
        zeroNames[k] = Numbered("Zero channel %02d", k + 1);
    return userId;
}

bool DeviceSession::Logout(CVidmesh23& vm) {
    if (!LoggedIn())
        return true;
    // A refused logout keeps the session state, so the call can be repeated.
    if (!vm.Logout())
        return false;
    Clear();
    return true;
}

// With analog = 4 and ipMap starting 0, 2, host 5 reads ipMap[1] and gives device channel 34. Zero
// channels have no device channel here and give -1.
int DeviceSession::DeviceChannel(int host) const {
    if (!LoggedIn() || host < 0 || host >= analog + ipChannels)
        return -1;
    if (host < analog)
        return host;
    const int slot = ipMap[host - analog];
    return slot < 0 ? -1 : 32 + slot;
}

int DeviceSession::HostChannel(int device, bool isZero) const {
    if (device < 0)
        return -1;
    if (isZero)
        return analog + ipChannels + device;
    if (device < 32)
        return device;
    for (int k = 0; k < ipSlots && k < 32; ++k) {
        // An unused entry of -1 yields 31, which cannot match because device is at least 32 here.
        if (ipMap[k] + 32 == device)
            return analog + k;
    }
    return device;
}

std::string DeviceSession::ChannelName(int host) const {
    const int device = DeviceChannel(host);
    return device < 0 ? std::string() : names[device];
}

} // namespace ctl
