/*
 * Hands out memory blocks from one pool and builds two containers on it: handle lists, which are
 * growing tables of pointers, and rings, which are growing circular byte buffers. A request for
 * memory takes a block of its size class from a free list, else cuts a new one from the arena,
 * else goes to the heap if the pool's flags allow it. Handle lists and rings take their storage
 * through balloc and give it back through bfree, so all of them share g_pool, which has no lock.
 * The first balloc opens the pool by itself when nobody called bopen. Failed checks are counted
 * and passed to the hook, and the call then returns without doing its work.
 */
#include "webs_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace webs {

namespace {

// The 8 bytes in front of every block. While a block of the arena waits on a free list its flags
// word holds the fill value and the link to the next free block lies in its first bytes.
struct BlockHeader {
    uint32_t size;
    uint32_t flags;
};
static_assert(sizeof(BlockHeader) == 8);

struct Pool {
    int opens = 0;
    int flags = 0;
    unsigned char* arena = nullptr;
    int arenaSize = 0;
    unsigned char* next = nullptr; // where the next block is cut
    int left = 0;
    void* freeList[B_MAX_CLASS] = {};
    int freeCount[B_MAX_CLASS] = {};
    int inUse = 0;
    int heapInUse = 0;
    int failures = 0;
};
Pool g_pool;
MemoryCheckHook g_hook = nullptr;
int g_checkFailures = 0;

void Report(const char* what) {
    ReportMemoryCheck(what);
}

BlockHeader* HeaderOf(const void* block) {
    return reinterpret_cast<BlockHeader*>(
        const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) - sizeof(BlockHeader));
}

bool Intact(const BlockHeader* bp) {
    return (bp->flags & B_INTEGRITY_MASK) == B_INTEGRITY;
}

constexpr const char* kIntegrityCheck = "(bp->flags & B_INTEGRITY_MASK) == B_INTEGRITY";

// Class q serves 16 × 2^q bytes: q is the number of bits of (size - 1) / 16.
int ClassOf(int size) {
    const unsigned n = size > 0 ? unsigned(size - 1) >> 4 : 0;
    return n ? 32 - __builtin_clz(n) : 0;
}

// Arena, free-list and heap blocks all pass through here, so inUse counts each of them until bfree
// takes it back. The caller gets the address just behind the header, where HeaderOf steps back
// from.
void* Ready(unsigned char* raw, uint32_t usable, uint32_t flags) {
    auto* bp = reinterpret_cast<BlockHeader*>(raw);
    bp->size = usable;
    bp->flags = flags;
    ++g_pool.inUse;
    return raw + sizeof(BlockHeader);
}

void* FromHeap(uint64_t usable) {
    // Refuses more than 1 GiB, which also keeps the size within the header's 32 bits and within
    // the int that bsize returns.
    if (usable > 0x40000000u)
        return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(size_t(usable) + sizeof(BlockHeader)));
    if (!raw)
        return nullptr;
    ++g_pool.heapInUse;
    return Ready(raw, uint32_t(usable), B_INTEGRITY | B_MALLOCED);
}

void* Failed() {
    ++g_pool.failures;
    Report("B: malloc failed\n");
    return nullptr;
}

} // namespace

// The failure is counted even when no hook is set. This count is separate from the pool's own
// failures and is not reset by bopen.
void ReportMemoryCheck(const char* what) {
    ++g_checkFailures;
    if (g_hook)
        g_hook(what);
}

void SetMemoryCheckHook(MemoryCheckHook hook) {
    g_hook = hook;
}

int MemoryCheckFailures() {
    return g_checkFailures;
}

// Openings nest: only the first sets up the arena, later ones just raise the count and ignore
// their arguments. A caller's own arena must hold at least `size` bytes, or B_DEFAULT_MEM when
// `size` is zero or negative.
int bopen(void* arena, int size, int flags) {
    if (g_pool.opens++ > 0)
        return 0;
    const int bytes = size > 0 ? size : B_DEFAULT_MEM;
    Pool fresh;
    fresh.opens = 1;
    fresh.flags = flags;
    if (arena) {
        fresh.flags |= B_USER_BUF;
        fresh.arena = static_cast<unsigned char*>(arena);
    } else {
        fresh.flags &= ~B_USER_BUF;
        fresh.arena = static_cast<unsigned char*>(std::malloc(size_t(bytes)));
        if (!fresh.arena) {
            // Takes back the count raised at the top, so that a later bopen or balloc tries to set
            // up the arena again.
            --g_pool.opens;
            return -1;
        }
    }
    fresh.arenaSize = fresh.left = bytes;
    fresh.next = fresh.arena;
    fresh.inUse = g_pool.inUse; // blocks of an earlier opening may still be out on the heap
    fresh.heapInUse = g_pool.heapInUse;
    g_pool = fresh;
    return 0;
}

// Only the call that matches the first bopen releases anything. Arena blocks must not be used
// after it, while heap blocks stay valid and can still go to bfree. The free lists are emptied
// because their links point into the arena.
void bclose() {
    if (g_pool.opens <= 0 || --g_pool.opens > 0)
        return;
    if (!(g_pool.flags & B_USER_BUF))
        std::free(g_pool.arena);
    g_pool.arena = g_pool.next = nullptr;
    g_pool.arenaSize = g_pool.left = 0;
    std::fill(std::begin(g_pool.freeList), std::end(g_pool.freeList), nullptr);
    std::fill(std::begin(g_pool.freeCount), std::end(g_pool.freeCount), 0);
}

void* balloc(int size) {
    if (size < 0)
        return nullptr;
    // Opening on demand passes no flags, so such a pool has no heap to fall back on.
    if (g_pool.opens == 0 && bopen(nullptr, B_DEFAULT_MEM, 0) < 0)
        return Failed();
    const int q = ClassOf(size);
    // 64 bits are needed because the largest int sizes round up to 2^31, which does not fit an
    // int.
    const uint64_t usable = uint64_t(16) << q;
    if (q < B_MAX_CLASS) {
        if (void* block = g_pool.freeList[q]) {
            // Unlinks the block: its first bytes hold the next free block, which becomes the head
            // of the list. Even the smallest class, 16 bytes, has room for that pointer.
            std::memcpy(&g_pool.freeList[q], block, sizeof(void*));
            --g_pool.freeCount[q];
            return Ready(static_cast<unsigned char*>(block) - sizeof(BlockHeader), uint32_t(usable),
                         B_INTEGRITY);
        }
        const int need = int(usable) + int(sizeof(BlockHeader));
        // An exact fit is refused, so at least one byte of the arena is left uncut. Cut space is
        // not returned to the arena, only to the free list of its class.
        if (need < g_pool.left) {
            unsigned char* raw = g_pool.next;
            g_pool.next += need;
            g_pool.left -= need;
            return Ready(raw, uint32_t(usable), B_INTEGRITY);
        }
    }
    if (g_pool.flags & B_USE_MALLOC)
        if (void* block = FromHeap(usable))
            return block;
    return Failed();
}

void bfree(void* block) {
    if (!block)
        return;
    BlockHeader* bp = HeaderOf(block);
    // A damaged block is reported and left alone, because neither its size nor its origin can be
    // read from the header.
    if (!Intact(bp)) {
        Report(kIntegrityCheck);
        return;
    }
    --g_pool.inUse;
    if (bp->flags & B_MALLOCED) {
        --g_pool.heapInUse;
        bp->flags = B_FILL_WORD;
        std::free(bp);
        return;
    }
    const int q = ClassOf(int(bp->size));
    bp->flags = B_FILL_WORD;
    // Pushes the block on the front of its list, so the block freed last is reused first. The link
    // overwrites the start of the old contents.
    std::memcpy(block, &g_pool.freeList[q], sizeof(void*));
    g_pool.freeList[q] = block;
    ++g_pool.freeCount[q];
}

void bfreeSafe(void* block) {
    if (block)
        bfree(block);
}

// Null is copied as the empty text. The caller owns the copy and releases it with bfree; null
// comes back when no memory is left.
char* bstrdup(const char* text) {
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    if (length >= 0x40000000u)
        return nullptr;
    char* copy = static_cast<char*>(balloc(int(length) + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

int bsize(const void* block) {
    if (!block)
        return -1;
    const BlockHeader* bp = HeaderOf(block);
    if (!Intact(bp)) {
        Report(kIntegrityCheck);
        return -1;
    }
    return int(bp->size);
}

// Never shrinks: the same block comes back while its rounded size suffices, so a block asked for
// with 100 bytes stays in place up to 128. When no larger block is available, null is returned and
// the old block remains valid and owned by the caller. Bytes beyond the old size are not cleared.
void* brealloc(void* block, int size) {
    if (!block)
        return balloc(size);
    const int usable = bsize(block);
    if (usable < 0)
        return nullptr; // a damaged header says nothing trustworthy about the block's size
    if (usable >= size)
        return block;
    void* bigger = balloc(size);
    if (!bigger)
        return nullptr;
    std::memcpy(bigger, block, size_t(usable));
    bfree(block);
    return bigger;
}

BallocStats bstats() {
    BallocStats s;
    s.opens = g_pool.opens;
    s.arenaSize = g_pool.arenaSize;
    s.arenaLeft = g_pool.left;
    s.inUse = g_pool.inUse;
    s.heapInUse = g_pool.heapInUse;
    std::copy(std::begin(g_pool.freeCount), std::end(g_pool.freeCount), s.freeBlocks);
    s.failures = g_pool.failures;
    return s;
}

// ---- handle lists ----

namespace {

// Callers hold a pointer to the first slot; the length and the used count lie H_OFFSET ints in
// front of it.
int* Header(void** list) {
    return reinterpret_cast<int*>(list) - H_OFFSET;
}

void** Slots(int* header) {
    return reinterpret_cast<void**>(header + H_OFFSET);
}

// Clearing the block matters, since a null slot is what marks a handle as free.
int* Make(int slots) {
    const int bytes = int(H_OFFSET * sizeof(int) + size_t(slots) * sizeof(void*));
    int* header = static_cast<int*>(balloc(bytes));
    if (!header)
        return nullptr;
    std::memset(header, 0, size_t(bytes));
    header[H_LEN] = slots;
    return header;
}

} // namespace

static_assert(H_OFFSET * sizeof(int) % alignof(void*) == 0);

int hLength(void** list) {
    return list ? Header(list)[H_LEN] : 0;
}

int hUsed(void** list) {
    return list ? Header(list)[H_USED] : 0;
}

// Returns the lowest free handle, creating the list when it is null and adding H_INCR slots when
// it is full. The list may move, so the caller must use `*list` afresh. The slot stays null until
// the caller stores an entry; another hAlloc before that would return the same handle and count it
// twice.
int hAlloc(void*** list) {
    int* header = *list ? Header(*list) : Make(H_INCR);
    if (!header)
        return -1;
    *list = Slots(header);
    void** slots = *list;
    int index = -1;
    if (header[H_USED] < header[H_LEN]) {
        for (int i = 0; i < header[H_LEN]; ++i)
            if (!slots[i]) {
                index = i;
                break;
            }
    }
    if (index < 0) {
        const int length = header[H_LEN];
        int* grown = static_cast<int*>(
            brealloc(header, int(H_OFFSET * sizeof(int) + size_t(length + H_INCR) * sizeof(void*))));
        if (!grown)
            return -1;
        // brealloc leaves the added slots with old contents, which would look like handles in use.
        std::memset(Slots(grown) + length, 0, H_INCR * sizeof(void*));
        grown[H_LEN] = length + H_INCR;
        header = grown;
        *list = Slots(header);
        index = length;
    }
    ++header[H_USED];
    return index;
}

// Returns one more than the highest slot still in use, which the caller takes as its new maximum:
// with 0, 1 and 4 in use, freeing 4 gives 2. The entry itself is not released. When the last
// handle goes, the list is freed and set to null.
int hFree(void*** list, int handle) {
    if (!*list)
        return -1;
    int* header = Header(*list);
    void** slots = *list;
    if (header[H_LEN] < H_INCR) {
        Report("mp[H_LEN] >= H_INCR");
        return -1;
    }
    if (handle < 0 || handle >= header[H_LEN] || !slots[handle]) {
        Report("mp[handle + H_OFFSET]");
        return -1;
    }
    if (header[H_USED] <= 0) {
        Report("mp[H_USED]");
        return -1;
    }
    slots[handle] = nullptr;
    if (--header[H_USED] == 0) {
        bfree(header);
        *list = nullptr;
        return 0;
    }
    int high = header[H_LEN];
    while (high > 0 && !slots[high - 1])
        --high;
    return high;
}

// `max` is only ever raised here; lowering it is up to the caller, with hFree's result. A null
// entry would leave its slot looking free.
int hAddEntry(void*** list, int* max, void* entry) {
    const int handle = hAlloc(list);
    if (handle < 0)
        return -1;
    (*list)[handle] = entry;
    if (handle >= *max)
        *max = handle + 1;
    return handle;
}

int hAllocEntry(void*** list, int* max, int size) {
    void* record = balloc(size);
    if (!record)
        return -1;
    std::memset(record, 0, size_t(std::max(size, 0)));
    const int handle = hAddEntry(list, max, record);
    // Without a handle nobody else could reach the record, so it is released here.
    if (handle < 0)
        bfree(record);
    return handle;
}

// ---- rings ----

namespace {

// The smallest power of two greater than n, at least 16; 0 past the largest a ring may have.
int PowerAbove(int n) {
    int size = 16;
    while (size <= n) {
        if (size >= (1 << 29))
            return 0;
        size <<= 1;
    }
    return size;
}

bool Consistent(const ringq_t* rq) {
    if (rq->buflen != rq->endbuf - rq->buf) {
        Report("rq->buflen == (rq->endbuf - rq->buf)");
        return false;
    }
    if (!rq->servp) {
        Report("rq->servp");
        return false;
    }
    return true;
}

} // namespace

// Overwrites the structure without releasing a buffer it may hold, so the ring must be new or
// closed. After a failure the ring has no buffer, and the other ring calls then do nothing or
// report zero or failure.
int ringqOpen(ringq_t* rq, int initSize, int maxsize) {
    if (initSize < 0) {
        Report("initSize >= 0");
        return -1;
    }
    const int size = PowerAbove(initSize);
    *rq = ringq_t{};
    rq->buf = size ? static_cast<unsigned char*>(balloc(size)) : nullptr;
    if (!rq->buf)
        return -1;
    rq->buflen = size;
    rq->endbuf = rq->buf + size;
    rq->servp = rq->endp = rq->buf;
    *rq->servp = 0;
    rq->maxsize = maxsize;
    rq->increment = size;
    return 0;
}

void ringqClose(ringq_t* rq) {
    bfreeSafe(rq->buf);
    *rq = ringq_t{};
}

int ringqLen(const ringq_t* rq) {
    if (!rq->buf)
        return 0;
    if (rq->endp >= rq->servp)
        return int(rq->endp - rq->servp);
    // The data wraps: in a 16-byte buffer with the read position at 12 and the write position at
    // 4, the length is 16 - 8 = 8.
    return rq->buflen - int(rq->servp - rq->endp);
}

// The bytes that can be written in one piece, not the whole free space. With 16 bytes, reading at
// 4 and writing at 12, 7 bytes are free but only 4 lie before the buffer's end. As the write
// position is kept below that end, 0 means the ring is full.
int ringqPutBlkMax(const ringq_t* rq) {
    if (!rq->buf)
        return 0;
    const int space = rq->buflen - ringqLen(rq) - 1;
    return std::min(int(rq->endbuf - rq->endp), space);
}

int ringqGetBlkMax(const ringq_t* rq) {
    if (!rq->buf)
        return 0;
    return std::min(int(rq->endbuf - rq->servp), ringqLen(rq));
}

// Replaces the buffer with a larger one, so pointers into the old one become invalid; on failure
// the ring is unchanged. Opened for 100 bytes, a ring has 128, then 256, 768 and 2,816, as the
// increment goes 128, 512, 2,048.
bool ringqGrow(ringq_t* rq) {
    if (!rq->buf || !Consistent(rq))
        return false;
    // The limit is tested before growing, so the new size may exceed it: with a maxsize of 200, a
    // ring of 128 still grows to 256 and then stops. A negative maxsize sets no such limit.
    if (rq->maxsize >= 0 && rq->buflen >= rq->maxsize)
        return false;
    if (rq->increment > (1 << 29) - rq->buflen)
        return false;
    const int length = ringqLen(rq);
    auto* grown = static_cast<unsigned char*>(balloc(rq->buflen + rq->increment));
    if (!grown)
        return false;
    // The data moves to the start of the new buffer in at most two pieces.
    const int first = std::min(int(rq->endbuf - rq->servp), length);
    std::memcpy(grown, rq->servp, size_t(first));
    std::memcpy(grown + first, rq->buf, size_t(length - first));
    bfree(rq->buf);
    rq->buf = grown;
    rq->buflen += rq->increment;
    rq->endbuf = rq->buf + rq->buflen;
    rq->servp = rq->buf;
    rq->endp = rq->buf + length;
    *rq->endp = 0;
    rq->increment = PowerAbove(rq->increment * 2);
    if (rq->increment == 0)
        rq->increment = 1 << 29;
    return true;
}

int ringqPutc(ringq_t* rq, char c) {
    if (!rq->buf || !Consistent(rq))
        return -1;
    // Full when the write position is one byte behind the read position (across the wrap).
    unsigned char* next = rq->endp + 1 == rq->endbuf ? rq->buf : rq->endp + 1;
    if (next == rq->servp) {
        if (!ringqGrow(rq))
            return -1;
        next = rq->endp + 1; // the data now starts at the buffer's start, with room behind it
    }
    *rq->endp = static_cast<unsigned char>(c);
    rq->endp = next;
    return 0;
}

// Puts the character in front of the unread data, so it is the next one read. The read position
// steps back first, from the buffer's start to its last byte.
int ringqInsertc(ringq_t* rq, char c) {
    if (!rq->buf || !Consistent(rq))
        return -1;
    if (ringqLen(rq) >= rq->buflen - 1 && !ringqGrow(rq))
        return -1;
    rq->servp = rq->servp <= rq->buf ? rq->endbuf - 1 : rq->servp - 1;
    *rq->servp = static_cast<unsigned char>(c);
    return 0;
}

void ringqAddNull(ringq_t* rq) {
    if (rq->buf && Consistent(rq))
        *rq->endp = 0; // the one byte a ring always keeps free
}

// Returns how many bytes were stored, which is less than `size` when the ring cannot grow further;
// those bytes stay in the ring. Each pass fills one unbroken run, so data that wraps takes two.
int ringqPutBlk(ringq_t* rq, const unsigned char* data, int size) {
    if (!rq->buf || !Consistent(rq))
        return 0;
    if (size < 0) {
        Report("0 <= size");
        return 0;
    }
    int stored = 0;
    while (stored < size) {
        int room = ringqPutBlkMax(rq);
        if (room == 0) {
            if (!ringqGrow(rq))
                break;
            continue;
        }
        room = std::min(room, size - stored);
        std::memcpy(rq->endp, data + stored, size_t(room));
        stored += room;
        rq->endp += room;
        if (rq->endp >= rq->endbuf)
            rq->endp = rq->buf;
    }
    return stored;
}

int ringqPutStr(ringq_t* rq, const char* text) {
    const int stored =
        text ? ringqPutBlk(rq, reinterpret_cast<const unsigned char*>(text), int(std::strlen(text))) : 0;
    // The terminator is written even when only part of the text fitted. It is not counted in the
    // length, and the next write replaces it.
    ringqAddNull(rq);
    return stored;
}

int ringqGetBlk(ringq_t* rq, unsigned char* out, int size) {
    if (!rq->buf || !Consistent(rq))
        return 0;
    if (size < 0) {
        Report("0 <= size");
        return 0;
    }
    int taken = 0;
    while (taken < size) {
        const int run = std::min(ringqGetBlkMax(rq), size - taken);
        if (run <= 0)
            break;
        std::memcpy(out + taken, rq->servp, size_t(run));
        taken += run;
        rq->servp += run;
        if (rq->servp >= rq->endbuf)
            rq->servp = rq->buf;
    }
    return taken;
}

namespace {

// Moves the write or the read position on by `size`, wrapping at the end of the buffer.
void Advance(ringq_t* rq, unsigned char*& position, int size, int least, const char* sizeCheck,
             const char* badPointer) {
    if (!rq->buf || !Consistent(rq))
        return;
    if (size < least || size >= rq->buflen) {
        Report(sizeCheck);
        return;
    }
    position += size;
    if (position >= rq->endbuf)
        position -= rq->buflen;
    if (position < rq->buf || position >= rq->endbuf) {
        Report(badPointer);
        ringqFlush(rq);
    }
}

} // namespace

void ringqPutBlkAdj(ringq_t* rq, int size) {
    Advance(rq, rq->endp, size, 0, "0 <= size && size < rq->buflen", "Bad end pointer");
}

void ringqGetBlkAdj(ringq_t* rq, int size) {
    Advance(rq, rq->servp, size, 1, "0 < size && size < rq->buflen", "Bad serv pointer");
}

// Drops the unread data but keeps the buffer at the size it has grown to.
void ringqFlush(ringq_t* rq) {
    if (!rq->buf)
        return;
    rq->servp = rq->endp = rq->buf;
    *rq->servp = 0;
}

} // namespace webs
