// The records every part of the POS text layer shares: rule items, text buffers, the free-id ring,
// the text callback, the colour table, the POS meta record and the meta search request.
#pragma once

#include "core/settings_records.h"
#include "platform/win32/win32.h"

#include <cstddef>
#include <vector>

enum : LONG {
    POS_MAX_SOURCES = 16,
    POS_MAX_RULES = 16,
    POS_ITEM_DATA = 512,     // bytes of Data1 and Data2
    POS_LINEBREAK_MAX = 256, // longest search text of a line-break item
    POS_TEXT_SIZE = 32768,   // text bytes of a POS_DATA_BUF
    POS_TEXT_MAX = 32767,    // longest text: one zero byte always follows
    POS_CHUNK = 1024,        // bytes a source takes in one read
};

// Kinds of rule items.
enum : LONG {
    POS_ITEM_LINEBREAK = 0,
    POS_ITEM_IGNORE = 1,
    POS_ITEM_REPLACE = 2,
    POS_ITEM_START = 3,
    POS_ITEM_END = 4,
};

// One item of a filter rule (1036 bytes). Texts are raw bytes, compared byte for byte.
struct POS_RULE_ITEM {
    BYTE Data1[POS_ITEM_DATA]; // replacement text (replace items)
    LONG Len1;
    BYTE Data2[POS_ITEM_DATA]; // search text or marker
    LONG Len2;
    LONG Type;
};
static_assert(sizeof(POS_RULE_ITEM) == 1036);

inline POS_RULE_ITEM PosRuleItem(LONG type, const void* search, LONG searchLength,
                                 const void* replace = nullptr, LONG replaceLength = 0) {
    POS_RULE_ITEM item{};
    item.Type = type;
    item.Len2 = searchLength;
    if (searchLength > 0)
        memcpy(item.Data2, search, static_cast<size_t>(searchLength));
    item.Len1 = replaceLength;
    if (replaceLength > 0)
        memcpy(item.Data1, replace, static_cast<size_t>(replaceLength));
    return item;
}

typedef std::vector<POS_RULE_ITEM> PosRuleItemList;

// A text buffer (32772 bytes): the bytes after the used length are zero.
struct POS_DATA_BUF {
    LONG Length;
    BYTE Text[POS_TEXT_SIZE];
};
static_assert(sizeof(POS_DATA_BUF) == 32772);

inline void InitPosDataBuf(POS_DATA_BUF* buffer) {
    if (buffer)
        memset(buffer, 0, sizeof *buffer);
}

// A ring of free ids; a queue of capacity n holds n values and hands them out first in, first out.
class cyclequeue {
public:
    explicit cyclequeue(int capacity);
    ~cyclequeue();
    cyclequeue(const cyclequeue&) = delete;
    cyclequeue& operator=(const cyclequeue&) = delete;

    bool IsEmpty() const { return head == tail; }
    bool IsFull() const;
    bool Push(int value);
    bool Pop();
    const int* Front() const { return m_pcyqueue ? &m_pcyqueue[head] : nullptr; }

private:
    int head = 0;
    int tail = 0;
    int* m_pcyqueue = nullptr;
    int capacity;
};

// Receives POS text: (POS id, bytes, length, user value). The bytes are valid only during the call.
typedef int (*POS_TEXT_CALLBACK)(LONG posId, const BYTE* text, LONG length, void* user);

// Callback slots of a source.
enum : int { POS_SLOT_RAW = 0, POS_SLOT_RECORD = 1, POS_SLOT_DISPLAY = 2, POS_SLOTS = 3 };

// The 16 overlay colours (COLORREF values).
extern const DWORD g_PosColors[16];

// The meta record a completed transaction is stored as (24-byte header, then n text bytes).
enum : DWORD { POS_META_MAJOR = 0x1004, POS_META_MINOR = 0x1001, POS_META_HEADER = 24 };
#pragma pack(push, 4)
struct POS_META_RECORD {
    BYTE PosId;
    BYTE Zero[3];
    LONGLONG Time; // seconds since 1970, UTC
    DWORD ConnectCamera1;
    DWORD ConnectCamera2;
    POS_DATA_BUF Data; // Length = n
};

// The 28-byte meta search request.
struct POS_META_QUERY {
    WORD MajorType;
    WORD MinorType;
    LONGLONG Start;
    LONGLONG End;
    DWORD Count;
    BYTE PosId;
    BYTE Zero[3];
};
#pragma pack(pop)
static_assert(sizeof(POS_META_RECORD) == 32792 && offsetof(POS_META_RECORD, Data) == 20);
static_assert(sizeof(POS_META_QUERY) == 28 && offsetof(POS_META_QUERY, Start) == 4);
static_assert(offsetof(POS_META_QUERY, Count) == 20 && offsetof(POS_META_QUERY, PosId) == 24);

inline void PosMetaRecordInit(POS_META_RECORD* record) {
    if (record)
        memset(record, 0, sizeof *record);
}

// Parses a stored meta record (at most 32792 bytes are taken; a longer text is cut). False when the
// record is shorter than its header.
bool PosMetaRecordFromBytes(const BYTE* data, DWORD length, POS_META_RECORD* record);

// Messages the POS layer shows the user: a string id of the program's table (0 for texts it has no
// id for) and the text itself. The application routes them to the main window; by default they go
// to the debugger output.
typedef void (*POS_MESSAGE_HANDLER)(int stringId, const char* text);
void SetPosMessageHandler(POS_MESSAGE_HANDLER handler);
void PosMessage(int stringId, const char* text);
