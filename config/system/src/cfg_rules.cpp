/*
 * Checks and converts configuration values: list positions, snapshot folders, text cut to a field,
 * MAC and IP text, rights bits and port clashes. The functions share no changing state and don't
 * depend on an order of calls. Input that doesn't fit is answered through the result, as a
 * fallback, a code or FALSE, or leaves the record as it was.
 */
#include "config/system/cfg_rules.h"

#include "core/settings_records.h"
#include "platform/win32/codepage.h"
#include "platform/win32/drives.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
const int kLogSaveDays[] = {7, 14, 30, 60, 90, 120};
const int kChannelChange[] = {3, 5, 10, 15, 30, 60};
const int kLockScreen[] = {0, 1, 5, 10, 30, 60};
const int kUrgentRecTime[] = {15, 30, 45, 60, 90, 120, 180};
} // namespace

// The counts are written by hand and must match the arrays, because both lookups use them as their
// bound.
const CfgValueList kLogSaveDaysList{kLogSaveDays, 6};
const CfgValueList kChannelChangeList{kChannelChange, 6};
const CfgValueList kLockScreenList{kLockScreen, 6};
const CfgValueList kUrgentRecTimeList{kUrgentRecTime, 7};

int CfgIndexOfValue(const CfgValueList& list, int value) {
    for (int i = 0; i < list.count; ++i)
        if (list.values[i] == value)
            return i;
    // A value not in the list selects the first entry: 45 log days gives index 0, which reads back
    // as 7.
    return 0;
}

int CfgValueAtIndex(const CfgValueList& list, int index, int fallback) {
    // Index -1, a combo box's answer for no selection, lands on the fallback.
    return index >= 0 && index < list.count ? list.values[index] : fallback;
}

// Returns 0 for an accepted folder, else the code of the first rule broken: drive, then length in
// bytes (120 passes, 121 doesn't), then characters.
UINT CfgCheckSnapshotFolder(const std::string& folder, UINT driveType) {
    if (driveType == DRIVE_CDROM || folder == "A:\\" || folder == "B:\\" || folder == "a:\\" ||
        folder == "b:\\")
        return 1653;
    if (folder.size() > 120)
        return 1601;
    // The half-width characters, then the GBK forms of the full-width semicolon and the curly quotes.
    static const char* const kRefused[] = {"'",        "#",        "%",        ";",       "\xA3\xBB",
                                           "\xA1\xB0", "\xA1\xB1", "\xA1\xAE", "\xA1\xAF"};
    for (size_t i = 0; i < folder.size();) {
        // Steps by whole characters, so the second byte of one and the first byte of the next
        // can't together look like a refused pair.
        const bool wide = IsDBCSLeadByte(BYTE(folder[i])) && i + 1 < folder.size();
        const std::string ch = folder.substr(i, wide ? 2 : 1);
        for (const char* refused : kRefused)
            if (ch == refused)
                return 1771;
        i += wide ? 2 : 1;
    }
    return 0;
}

std::string CfgFitText(const std::string& text, size_t fieldBytes) {
    if (fieldBytes == 0)
        return {};
    const size_t limit = fieldBytes - 1;
    size_t end = 0;
    while (end < text.size()) {
        // A two-byte character is kept whole or dropped. With a 5-byte field the limit is 4, so
        // three letters and one such character give just the three letters.
        const size_t step = IsDBCSLeadByte(BYTE(text[end])) && end + 1 < text.size() ? 2 : 1;
        if (end + step > limit)
            break;
        end += step;
    }
    return text.substr(0, end);
}

int CfgLowestFreeUserSlot(const std::vector<NvrUserRecord>& users) {
    bool taken[16] = {};
    // Ids of 16 and up hold no slot here. With ids 0, 1 and 3 the result is 2; with all 16 taken
    // it is -1.
    for (const NvrUserRecord& u : users)
        if (u.UserID < 16)
            taken[u.UserID] = true;
    for (int slot = 0; slot < 16; ++slot)
        if (!taken[slot])
            return slot;
    return -1;
}

BOOL CfgParseMac(std::string text, BYTE mac[6]) {
    const size_t first = text.find_first_not_of(" \t");
    text = first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    BYTE out[6] = {};
    // Blank text and the all-zero address both succeed and give six zero bytes.
    if (!text.empty() && text != "00-00-00-00-00-00") {
        if (text.size() != 17)
            return FALSE;
        auto digit = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        for (int i = 0; i < 6; ++i) {
            // Byte i has its digits at i * 3 and i * 3 + 1, the separator following: "1f" gives 1
            // * 16 + 15 = 31. Failure returns before mac is written.
            const int hi = digit(text[size_t(i) * 3]), lo = digit(text[size_t(i) * 3 + 1]);
            if (hi < 0 || lo < 0)
                return FALSE;
            out[i] = static_cast<BYTE>(hi * 16 + lo);
        }
    }
    std::memcpy(mac, out, sizeof out);
    return TRUE;
}

std::string CfgMacText(const BYTE mac[6]) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

std::string CfgIpText(DWORD ip) {
    char text[16];
    // The first octet is the most significant byte: 0xC0A80001 gives 192.168.0.1. The longest text
    // is 15 characters, so 16 bytes hold it with its NUL.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
                  ip & 0xFF);
    return text;
}

BOOL CfgUserRight(const NvrUserRecord& user, int type, int data) {
    if (type < 0 || type > 4 || data < 0 || data > 63)
        return FALSE;
    // Each word holds 32 rights: number 40 is bit 8 of word 1.
    return (user.NVRRight[type][data / 32] >> (data % 32)) & 1u;
}

void CfgSetUserRight(NvrUserRecord& user, int type, int data, BOOL on) {
    if (type < 0 || type > 4 || data < 0 || data > 63)
        return;
    const DWORD bit = 1u << (data % 32);
    DWORD& word = user.NVRRight[type][data / 32];
    word = on ? (word | bit) : (word & ~bit);
}

CfgPortClash CfgNetPortClash(long clientPort, long httpPort, const std::vector<long>& otherPorts) {
    const auto taken = [&](long port) {
        return std::find(otherPorts.begin(), otherPorts.end(), port) != otherPorts.end();
    };
    // The client port is judged first, so two equal ports are reported as a clash of the client
    // port.
    if (clientPort == httpPort || taken(clientPort))
        return CfgPortClash::ClientPort;
    if (taken(httpPort))
        return CfgPortClash::HttpPort;
    return CfgPortClash::None;
}
