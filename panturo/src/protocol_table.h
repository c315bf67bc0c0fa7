// The protocol table: one record per decoder protocol, indexed by protocol id.
#pragma once

#include "platform/win32/win32.h"

#include <cstddef>

namespace panturo {

constexpr int kTableSlots = 100;
constexpr int kProtocols = 88;
constexpr int kTemplates = 44;
constexpr int kTemplateBytes = 18;
constexpr LONG kUnknown = -1; // a field whose value the protocol description does not fix

// Checksum kinds.
enum : LONG {
    kSumNone = 0,
    kSumXor = 1,
    kSumMod255 = 2,
    kSumMod127 = 4,
    kSumNeg = 8,
    kSumMod256 = 16,
    kSumComplement = 32,
    kSum32Minus = 64,
    kSumLow7 = 128,
};

// Address position flags.
constexpr LONG kAddrBase = 0x80;   // the address is added to the template byte at L
constexpr LONG kAddrDigits = 0x40; // the address is written as two digit characters

struct ProtocolRecord {
    char name[20];
    LONG stopMethod;
    LONG checksumKind;
    LONG stopValue;
    LONG stopPos1;
    LONG stopPos2;
    LONG addressPos;
    LONG speedPos;
    LONG presetPos;
    LONG checksumFrom;
    LONG checksumTo;
    LONG checksumPos;
    LONG frameLength;
    BYTE commands[kTemplates][kTemplateBytes];
    LONG baudCode;
    LONG parityCode;
    LONG dataBitsCode;
    LONG stopBitsCode;
    LONG flowCode;
};
static_assert(sizeof(ProtocolRecord) == 880);
static_assert(offsetof(ProtocolRecord, stopMethod) == 20);
static_assert(offsetof(ProtocolRecord, commands) == 68);
static_assert(offsetof(ProtocolRecord, baudCode) == 860);

// What the library knows of a record beyond its fields: the name GetPTZType reports and which
// command templates are known (the template bytes from L on are known for none).
struct ProtocolInfo {
    const char* listName;
    unsigned long long knownTemplates; // bit n: template n is known
};

const ProtocolRecord& Record(int protocol); // 0..99; slots 88..99 are all zero
const ProtocolInfo& Info(int protocol);

inline bool TemplateKnown(int protocol, int index) {
    return index >= 0 && index < kTemplates && (Info(protocol).knownTemplates >> index & 1u);
}

} // namespace panturo
