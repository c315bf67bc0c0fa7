/*
 * Checks what the operator typed for a POS source and turns it into a POS_BASIC record, and turns
 * rule items into text and colours for the windows. CheckPosForm either fills the record and
 * returns 0 or returns the string id of the message for the first thing wrong. The other functions
 * convert between stored and shown forms: camera bits and names, item kinds and captions, view
 * positions and byte offsets. None of them keeps state between calls.
 */
#include "pos/ui/pos_form.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "platform/mfc/mfc.h"
#include "pos/pos_overlay.h"
#include "pos/pos_rule_sample.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace posui {

// Camera n is bit n of the mask. The cast comes before the shift, since shifting a 32-bit DWORD by
// 32 is undefined.
ULONGLONG CameraMask(const POS_BASIC& pos) {
    return static_cast<ULONGLONG>(pos.ConnectCamera2) << 32 | pos.ConnectCamera1;
}

// Inverse of CameraMask: camera 35 ends up as bit 3 of ConnectCamera2.
void SetCameraMask(POS_BASIC* pos, ULONGLONG mask) {
    pos->ConnectCamera1 = static_cast<DWORD>(mask & 0xFFFFFFFFu);
    pos->ConnectCamera2 = static_cast<DWORD>(mask >> 32);
}

std::string LinkedChannelNames(ULONGLONG mask, const char* separator) {
    std::string names;
    for (int c = 0; c < 64; ++c) {
        if (!(mask >> c & 1))
            continue;
        if (!names.empty())
            names += separator;
        const NvrCamRecord camera = ConfigOwner().Device(c).Camera;
        // The length is bounded because a name may fill all 32 bytes with no terminator.
        names += std::string(camera.CameraName, strnlen(camera.CameraName, 32));
    }
    return names;
}

// Accepts COM and one or two digits, so COM7 gives 7 and COM12 gives 12. A null pointer or any
// other form gives 0, which callers must read as no port.
LONG ComNumberOfName(const char* name) {
    const size_t n = name ? std::strlen(name) : 0;
    if ((n != 4 && n != 5) || std::strncmp(name, "COM", 3) != 0)
        return 0;
    for (size_t i = 3; i < n; ++i)
        if (name[i] < '0' || name[i] > '9')
            return 0;
    return std::atoi(name + 3);
}

namespace {
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

// The record is left untouched until the checks have passed, so a refused form changes nothing.
// Test mode drops the checks of the name and the cameras; skip drops those of the rule and the
// cameras.
UINT CheckPosForm(const PosForm& form, bool testMode, bool skip, bool modify, LONG ownId,
                  const POS_BASIC sources[16], POS_BASIC* out) {
    if (!testMode) {
        if (Trimmed(form.name).empty())
            return 7049;
        if (form.name.find_first_of("'%") != std::string::npos)
            return 7048;
    }
    // When a source is modified its own slot is left out, otherwise it would clash with its own
    // stored name or port.
    auto isOther = [&](int id) { return sources[id].Used && !(modify && id == ownId); };
    if (!testMode)
        for (int id = 0; id < 16; ++id)
            if (isOther(id) &&
                form.name == std::string(sources[id].POSName, strnlen(sources[id].POSName, 32)))
                return 7050;
    POS_SERIAL_PARAM connection{};
    connection.ConnectType = form.connection == 0 ? 0 : 1;
    if (connection.ConnectType == 0) {
        connection.Port = form.comPort;
        // Two sources cannot share one serial port, so a port held by another used source is
        // refused.
        for (int id = 0; id < 16; ++id)
            if (isOther(id) && sources[id].Connection.ConnectType == 0 &&
                sources[id].Connection.Port == form.comPort)
                return 7051;
        connection.Baudrate = form.line[0];
        connection.Databit = form.line[1];
        connection.Stopbit = form.line[2];
        connection.Parity = form.line[3];
        connection.Folwctrl = form.line[4];
    } else {
        connection.IOServerType = form.serverType;
        unsigned a[4];
        char tail = 0;
        // The extra %c catches text after the address: it makes the count 5 instead of 4, and a
        // missing part makes it 3. An address of all zeros is refused too.
        if (std::sscanf(form.address.c_str(), "%u.%u.%u.%u%c", &a[0], &a[1], &a[2], &a[3], &tail) != 4 ||
            a[0] > 255 || a[1] > 255 || a[2] > 255 || a[3] > 255 || (a[0] | a[1] | a[2] | a[3]) == 0)
            return 7052;
        // Writing the address from its numbers gives one spelling, so a part typed as 007 becomes
        // 7 and the text comparison below finds the duplicate.
        std::snprintf(connection.IOServerIP, sizeof connection.IOServerIP, "%u.%u.%u.%u", a[0], a[1], a[2],
                      a[3]);
        const std::string port = Trimmed(form.portText);
        if (port.empty())
            return 7053;
        // Port 0 names no port a serial server listens on: the source could never connect.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::atol(port.c_str()) > 65535 || std::atol(port.c_str()) == 0)
            return 7054;
        // At most five digits got here, so the conversion cannot overflow; 65535 passes and 65536
        // was refused.
        connection.Port = std::atol(port.c_str());
        // A server may serve several sources, but the pair of address and port must be unique.
        for (int id = 0; id < 16; ++id)
            if (isOther(id) && sources[id].Connection.ConnectType != 0 &&
                sources[id].Connection.Port == connection.Port &&
                std::strncmp(sources[id].Connection.IOServerIP, connection.IOServerIP, 16) == 0)
                return 7055;
    }
    if (!skip && form.ruleId < 0)
        return 7056;
    if (!testMode && !skip && form.cameras == 0)
        return 7057;
    // The id belongs to the caller and is carried over the reset of the record.
    const LONG posId = out->POSID;
    *out = POS_BASIC();
    out->POSID = posId;
    // The last byte stays zero from the reset, so a long name is cut but still terminated.
    std::strncpy(out->POSName, form.name.c_str(), sizeof out->POSName - 1);
    out->Connection = connection;
    out->Used = 1;
    out->RuleID = form.ruleId;
    SetCameraMask(out, form.cameras);
    // A delay of 0 is how hidden data is stored; there is no separate flag.
    out->POSDataDisplay = form.showData ? form.delay : 0;
    return 0;
}

UINT ItemKindString(LONG type) {
    switch (type) {
    case POS_ITEM_LINEBREAK:
        return 7036;
    case POS_ITEM_IGNORE:
        return 7037;
    case POS_ITEM_START:
        return 7039;
    case POS_ITEM_END:
        return 7040;
    // Replace items take this branch, as does an unknown type.
    default:
        return 7038;
    }
}

std::string RuleSummary(const PosRuleItemList& items) {
    std::string summary;
    for (const POS_RULE_ITEM& item : items) {
        if (!summary.empty())
            summary += ", ";
        CString name;
        name.LoadString(ItemKindString(item.Type));
        summary += static_cast<const char*>(name);
    }
    return summary;
}

// Values are COLORREF, with blue in the high byte: 0xB1DEBB is red BB, green DE, blue B1.
COLORREF ItemColour(LONG type) {
    switch (type) {
    case POS_ITEM_LINEBREAK:
        return 0xB1DEBB;
    case POS_ITEM_IGNORE:
        return 0x5595AA;
    case POS_ITEM_REPLACE:
        return 0xAD8882;
    case POS_ITEM_START:
        return 0xE5E3C5;
    case POS_ITEM_END:
        return 0xABC7D5;
    default:
        return 0;
    }
}

namespace {
// The bytes of the character at offset i: a double-byte character two, "\r\n" (one line break) two.
size_t CharBytes(const std::string& text, size_t i) {
    // A lead byte or "\r" at the very end counts as one byte, so the callers' offsets do not pass
    // the end of the text.
    if (i + 1 < text.size() &&
        (IsDBCSLeadByte(static_cast<BYTE>(text[i])) || (text[i] == '\r' && text[i + 1] == '\n')))
        return 2;
    return 1;
}
} // namespace

// Walks from the start because characters differ in size. In "a\r\nb" view position 2 is byte
// offset 3; a position past the end gives the text's length.
LONG ViewToTextOffset(const std::string& text, LONG position) {
    size_t i = 0;
    for (LONG p = 0; p < position && i < text.size(); ++p)
        i += CharBytes(text, i);
    return static_cast<LONG>(i);
}

// The way back: an offset inside a character counts that character as passed, so offsets 2 and 3
// in "a\r\nb" both give 2. A negative offset gives 0.
LONG TextToViewPosition(const std::string& text, LONG offset) {
    LONG p = 0;
    for (size_t i = 0; i < text.size() && i < static_cast<size_t>(std::max<LONG>(offset, 0)); ++p)
        i += CharBytes(text, i);
    return p;
}

// The stored lengths are clamped to the size of the data arrays before they are used. Data2 is the
// text searched for; a replace item also shows Data1, the text put in its place, after the arrow.
std::string ItemContent(const POS_RULE_ITEM& item) {
    const LONG n2 = item.Len2 < 0 ? 0 : (item.Len2 > POS_ITEM_DATA ? POS_ITEM_DATA : item.Len2);
    std::string text = CPosRuleSample::ToDisplayText(item.Data2, n2);
    if (item.Type == POS_ITEM_REPLACE) {
        const LONG n1 = item.Len1 < 0 ? 0 : (item.Len1 > POS_ITEM_DATA ? POS_ITEM_DATA : item.Len1);
        text += "------>" + CPosRuleSample::ToDisplayText(item.Data1, n1);
    }
    return text;
}

std::string SafePosText(const BYTE* bytes, LONG length, bool keepLineBreaks) {
    return PosSafeText(bytes, length, keepLineBreaks);
}

} // namespace posui
