// The web server's memory: one pool of size-classed blocks (`balloc`), handle lists (growable
// arrays of pointers addressed by index) and byte rings (`ringq`). Only the server's thread uses
// them; there are no locks.
#pragma once

#include <cstdint>

namespace webs {

// ---- pool ----

enum : int {
    B_USE_MALLOC = 0x1, // take a block from the system heap when the arena cannot serve it
    B_USER_BUF = 0x2,   // the arena belongs to the caller and is not freed at close
};
constexpr uint32_t B_INTEGRITY = 0x8124000;
constexpr uint32_t B_INTEGRITY_MASK = 0xFFFF000;
constexpr uint32_t B_MALLOCED = 0x80000000;
constexpr uint32_t B_FILL_WORD = 0x77777777;
constexpr int B_MAX_CLASS = 13;      // size classes 0..12: 16 to 65,536 bytes
constexpr int B_DEFAULT_MEM = 65536; // the arena of an open without a size
constexpr int B_SERVER_MEM = 61440;  // the arena the server opens with

// Opens are counted; only the first acts (an arena given by the caller is used, else one of
// `size` bytes, 0 meaning 65,536, comes from the system heap). 0, or -1 when no arena can be had.
int bopen(void* arena, int size, int flags);
// Only the last close acts: it frees the arena unless the caller gave it.
void bclose();
// A block of at least `size` bytes (usable size 16 × 2^class), or null. Opens the pool with a
// 65,536-byte arena and no heap use when it is not open.
void* balloc(int size);
// Puts a block back: an arena block on its class's free list, a heap block to the heap. A block
// that fails the integrity check (freed already, or not from the pool) is left alone.
void bfree(void* block);
void bfreeSafe(void* block); // null is allowed
// A copy of the text in a block; null gives an empty text. Null when the pool is exhausted.
char* bstrdup(const char* text);
// The block itself when it is large enough, else a new one with the old contents; null on failure
// (the old block then stays valid), and null for a block that fails the integrity check.
void* brealloc(void* block, int size);
// The usable size of a block from the pool, -1 for one that fails the integrity check.
int bsize(const void* block);

struct BallocStats {
    int opens = 0;
    int arenaSize = 0;
    int arenaLeft = 0; // bytes of the arena not yet cut
    int inUse = 0;     // blocks handed out and not freed
    int heapInUse = 0; // of them, from the system heap
    int freeBlocks[B_MAX_CLASS] = {};
    int failures = 0; // allocations that found no memory
};
BallocStats bstats();

// Integrity and consistency checks of the pool, the lists and the rings that failed (their text,
// as "(bp->flags & B_INTEGRITY_MASK) == B_INTEGRITY"), and "B: malloc failed\n". The server keeps
// only the count; a test may watch them.
using MemoryCheckHook = void (*)(const char* what);
void SetMemoryCheckHook(MemoryCheckHook hook);
int MemoryCheckFailures();
void ReportMemoryCheck(const char* what); // counts a failed check and passes it to the hook

// ---- handle lists ----

// The list is `void** list`; two ints (`H_LEN` slots, `H_USED` in use) lie before its first slot.
constexpr int H_LEN = 0;
constexpr int H_USED = 1;
constexpr int H_OFFSET = 2;
constexpr int H_INCR = 16;

// The index of a slot taken for the caller (the list is made or grown as needed), -1 when out of
// memory.
int hAlloc(void*** list);
// Empties slot `handle`; the new high-water count (highest slot in use + 1), 0 when the list became
// empty and was freed (the owner's pointer is then null). -1 for a slot that is not in use.
int hFree(void*** list, int handle);
// Takes a slot for an entry the caller made and puts it there; `*max` becomes the high-water count.
// -1 when out of memory.
int hAddEntry(void*** list, int* max, void* entry);
// Takes a slot and puts a new zero-filled record of `size` bytes into it; `*max` becomes the
// high-water count. -1 when out of memory.
int hAllocEntry(void*** list, int* max, int size);
// The number of slots and of slots in use of a list (0 for none).
int hLength(void** list);
int hUsed(void** list);

// ---- rings ----

struct ringq_t {
    unsigned char* buf = nullptr;    // start of the buffer
    unsigned char* servp = nullptr;  // read position
    unsigned char* endp = nullptr;   // write position
    unsigned char* endbuf = nullptr; // end of the buffer
    int buflen = 0;                  // endbuf - buf
    int maxsize = -1;                // size limit, -1 for none
    int increment = 0;               // growth step
};

// Opens a ring of the smallest power of two greater than `initSize` (at least 16); 0 or -1.
int ringqOpen(ringq_t* rq, int initSize, int maxsize);
void ringqClose(ringq_t* rq);
int ringqLen(const ringq_t* rq);
// A byte, -1 when empty. Inline: the interpreter reads its script one byte at a time.
inline int ringqGetc(ringq_t* rq) {
    if (rq->servp == rq->endp)
        return -1;
    const int c = *rq->servp++;
    if (rq->servp >= rq->endbuf)
        rq->servp = rq->buf;
    return c;
}
int ringqPutc(ringq_t* rq, char c);
int ringqInsertc(ringq_t* rq, char c);          // puts a byte back at the read end
int ringqPutStr(ringq_t* rq, const char* text); // bytes stored; a zero follows, not counted
void ringqAddNull(ringq_t* rq);
int ringqPutBlk(ringq_t* rq, const unsigned char* data, int size); // bytes stored
int ringqGetBlk(ringq_t* rq, unsigned char* out, int size);        // bytes taken
int ringqPutBlkMax(const ringq_t* rq);                             // contiguous free space
int ringqGetBlkMax(const ringq_t* rq);                             // contiguous readable run
void ringqPutBlkAdj(ringq_t* rq, int size);
void ringqGetBlkAdj(ringq_t* rq, int size);
void ringqFlush(ringq_t* rq);
bool ringqGrow(ringq_t* rq);

} // namespace webs
