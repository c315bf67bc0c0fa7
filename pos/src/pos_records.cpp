/*
 * Holds the small shared pieces of the POS code: a colour table, a fixed ring queue of integers,
 * the reading of a stored text record from raw bytes, and the route by which messages reach the
 * operator. A message goes to the registered handler, or to the debug output while none is set.
 */
#include "pos/pos_records.h"

#include <atomic>
#include <new>
#include <string>

const DWORD g_PosColors[16] = {RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
                               RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(128, 128, 128),
                               RGB(192, 192, 192), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
                               RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

cyclequeue::cyclequeue(int n) : capacity(n) {
    // One cell more than the capacity, because a full ring must differ from an empty one. With a
    // capacity of 3 there are 4 cells: after three pushes head is 0, tail is 3, and (3 + 1) % 4
    // equals head, so the ring is full.
    m_pcyqueue = new (std::nothrow) int[static_cast<size_t>(n) + 1]();
    if (!m_pcyqueue)
        OutputDebugStringA("QV-TRACE cyclequeue new m_pcyqueue Failed !");
}

cyclequeue::~cyclequeue() {
    delete[] m_pcyqueue;
}

bool cyclequeue::IsFull() const {
    return head == (tail + 1) % (capacity + 1);
}

// Refuses when full rather than overwriting the oldest value. Values are not compared, so a value
// pushed twice also comes out twice.
bool cyclequeue::Push(int value) {
    if (!m_pcyqueue || IsFull())
        return false;
    m_pcyqueue[tail] = value;
    tail = (tail + 1) % (capacity + 1);
    return true;
}

bool cyclequeue::Pop() {
    if (IsEmpty())
        return false;
    head = (head + 1) % (capacity + 1);
    return true;
}

bool PosMetaRecordFromBytes(const BYTE* data, DWORD length, POS_META_RECORD* record) {
    if (!data || !record || length < POS_META_HEADER)
        return false;
    // The record is initialised first, because a short input fills only its beginning.
    PosMetaRecordInit(record);
    const DWORD take = length < sizeof *record ? length : static_cast<DWORD>(sizeof *record);
    memcpy(record, data, take);
    // The length field must not claim more text than was read, nor leave no terminating zero.
    LONG n = record->Data.Length;
    const LONG present = static_cast<LONG>(take - POS_META_HEADER);
    if (n < 0)
        n = 0;
    // A record claiming 500 bytes of which 10 were read is cut to 10.
    if (n > present)
        n = present;
    if (n > POS_TEXT_MAX)
        n = POS_TEXT_MAX;
    record->Data.Length = n;
    memset(record->Data.Text + n, 0, POS_TEXT_SIZE - static_cast<size_t>(n));
    return true;
}

namespace {
std::atomic<POS_MESSAGE_HANDLER> g_messageHandler{nullptr};
}

void SetPosMessageHandler(POS_MESSAGE_HANDLER handler) {
    g_messageHandler = handler;
}

// The handler runs on the calling thread. The text may belong to a temporary of the caller, so a
// handler that needs it later must copy it.
void PosMessage(int stringId, const char* text) {
    if (POS_MESSAGE_HANDLER handler = g_messageHandler.load()) {
        handler(stringId, text ? text : "");
        return;
    }
    std::string line = "POS message " + std::to_string(stringId) + ": " + (text ? text : "");
    OutputDebugStringA(line.c_str());
}
