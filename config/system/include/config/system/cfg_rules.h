// The value tables and input rules of the configuration centre's pages, as plain functions so that
// they are tested without windows.
#pragma once

#include "platform/win32/win32.h"

#include <string>
#include <vector>

// A drop list whose entries store values: entry i stores values[i].
struct CfgValueList {
    const int* values;
    int count;
};

// The system page's lists.
extern const CfgValueList kLogSaveDaysList;   // 7, 14, 30, 60, 90, 120 days ("15" shows 14)
extern const CfgValueList kChannelChangeList; // 3, 5, 10, 15, 30 s and 1 min
extern const CfgValueList kLockScreenList;    // off, 1, 5, 10, 30, 60 minutes
extern const CfgValueList kUrgentRecTimeList; // 15, 30, 45 s, 1, 1.5, 2, 3 min

// The entry that stores the value; 0 (the first entry) when no entry does.
int CfgIndexOfValue(const CfgValueList& list, int value);
// The value stored by the entry; the fallback with no (or an unknown) selection.
int CfgValueAtIndex(const CfgValueList& list, int index, int fallback);

// Checks a folder chosen for snapshots: 0 when it may be used, else the string id of the refusal:
// 1653 on an optical drive or the floppy roots "A:\" and "B:\", 1601 longer than 120 bytes, 1771
// with one of the characters ' # % ; (half and full width) or the curly quotes.
// driveType is what GetDriveType answers for the folder's root.
UINT CfgCheckSnapshotFolder(const std::string& folder, UINT driveType);

// The network page's ports: the station's servers need one each. The client port (remote access)
// and the HTTP port (web server) may be neither equal nor one of `otherPorts`, the ports the
// station's other servers listen on (configuration, IP server); else one of them would not start.
// The port refused: the client port when the two are equal or it is taken, else the HTTP port.
enum class CfgPortClash { None, ClientPort, HttpPort };
CfgPortClash CfgNetPortClash(long clientPort, long httpPort, const std::vector<long>& otherPorts);

// The longest prefix of a GBK text that fits a field of fieldBytes bytes with its NUL, never
// splitting a double-byte character.
std::string CfgFitText(const std::string& text, size_t fieldBytes);

struct NvrUserRecord;

// The users page: at most 16 accounts, UserID 0..15; the lowest id no account holds, -1 when all 16
// are taken (ids outside 0..15 take no slot).
int CfgLowestFreeUserSlot(const std::vector<NvrUserRecord>& users);
// A bound MAC as the dialog takes it: empty or "00-00-00-00-00-00" (after trimming) is all zero;
// otherwise exactly 17 characters with hexadecimal pairs at 0, 3, 6, 9, 12 and 15 and any separator
// between them. FALSE when the text is neither.
BOOL CfgParseMac(std::string text, BYTE mac[6]);
// "%02x-%02x-…" in lower case.
std::string CfgMacText(const BYTE mac[6]);
// "%u.%u.%u.%u" from the most significant byte down.
std::string CfgIpText(DWORD ip);
// A right of the rights list: row data a of right type t is bit (a mod 32) of word a / 32 (words 0
// and 1 only, so channels 64..127 are never touched).
BOOL CfgUserRight(const NvrUserRecord& user, int type, int data);
void CfgSetUserRight(NvrUserRecord& user, int type, int data, BOOL on);
