// What the POS windows decide without a window: the source form's checks, the camera masks and
// their names, the rules' summaries and item texts, the import checks and the till text made safe
// to show.
#pragma once

#include "core/settings_records.h"
#include "pos/pos_records.h"

#include <string>

namespace posui {

ULONGLONG CameraMask(const POS_BASIC& pos);
void SetCameraMask(POS_BASIC* pos, ULONGLONG mask);
// Camera names of the mask's set bits in slot order, joined by the separator.
std::string LinkedChannelNames(ULONGLONG mask, const char* separator);
// The COM number of a port name: COM3 -> 3, COM12 -> 12, anything else 0.
LONG ComNumberOfName(const char* name);

// The source form as typed.
struct PosForm {
    std::string name;
    LONG connection = 1; // 0 serial, 1 network
    LONG comPort = -1;   // COM number of the selected port, -1 none
    LONG line[5] = {9600, 8, 0, 0, 0};
    LONG serverType = 0;
    std::string address; // dotted IPv4
    std::string portText;
    LONG ruleId = -1; // -1 none selected
    ULONGLONG cameras = 0;
    bool showData = true;
    LONG delay = 1; // seconds a page, 1..10
};

// Checks the form against the other used sources (all of them in add mode, all but ownId when
// modifying); 0 and the record filled, or the string id of the refusal. Serial sources compare
// their COM number only with serial sources, network sources their address and TCP port only with
// network sources.
UINT CheckPosForm(const PosForm& form, bool testMode, bool skipRuleAndChannels, bool modify, LONG ownId,
                  const POS_BASIC sources[16], POS_BASIC* out);

// The kind name's string id of a rule item type (line break, ignore, replace, start, end).
UINT ItemKindString(LONG type);
// The background an item's search text gets in the raw view, by kind (0 for no kind).
COLORREF ItemColour(LONG type);
// A view position (characters, a line break one) as a byte offset into the text the view shows,
// and back.
LONG ViewToTextOffset(const std::string& text, LONG position);
LONG TextToViewPosition(const std::string& text, LONG offset);
// "start, ignore, end": the kind names of the items joined by ", ".
std::string RuleSummary(const PosRuleItemList& items);
// Column 1 of an item row: the display form of the search text, for a replace item with an arrow
// to the display form of its replacement.
std::string ItemContent(const POS_RULE_ITEM& item);

// Till text for one line of a list or an overlay: printable ASCII and whole GBK characters as they
// are, line ends as blanks (lineBreaks false) or kept, every other byte as an escape such as <1B>.
std::string SafePosText(const BYTE* bytes, LONG length, bool keepLineBreaks);

} // namespace posui
