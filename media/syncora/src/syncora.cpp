/*
 * Pairs main and sub data by time stamp and passes the pairs, or main data alone, to a callback.
 * Both sides have a queue of reusable nodes that move between a free and a filled list. An input
 * call works on the queues under the handle's lock and collects its results in a batch. It takes a
 * ticket before leaving the lock, then makes the callbacks in ticket order and gives the lent
 * nodes back. Queues must be configured before data is accepted, and configuring one again
 * discards what it held.
 */
#include "media/syncora/Syncora.h"

#include "platform/win32/win32.h"

#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace syncora {

namespace {

constexpr BYTE kMark = 0xAA;
// The buffers are allocated with this alignment, so operator delete must be given the same value.
constexpr std::align_val_t kAlign{32};

// Owns one buffer through a raw pointer, so nodes are passed by pointer and must not be copied. A
// node is in one place at a time: a free list, a filled list, an emission or handedOut.
struct Node {
    FrameSyncKey key{};
    BYTE* data = nullptr;
    DWORD length = 0;
    DWORD capacity = 0;
    uint64_t generation = 0; // the queue it belongs to
    ~Node() { Free(); }
    void Free() {
        if (data != nullptr)
            ::operator delete(data, kAlign);
        data = nullptr;
        capacity = 0;
    }
    // Makes the capacity equal to size, not merely large enough: a node of 1000 bytes asked for
    // 600 is allocated anew. Old contents are lost. After a failure the node is empty with
    // capacity 0, so a later call can try again.
    bool Reserve(DWORD size) {
        if (size == capacity)
            return true;
        Free();
        data = static_cast<BYTE*>(::operator new(size, kAlign, std::nothrow));
        if (data == nullptr)
            return false;
        capacity = size;
        return true;
    }
};

// Deletes only the nodes in its two lists. A node lent out survives its queue and is deleted later
// by GiveBack.
struct Queue {
    uint64_t generation = 0;
    std::list<Node*> filled, free;
    ~Queue() {
        for (Node* n : filled)
            delete n;
        for (Node* n : free)
            delete n;
    }
};

// One callback to make once the handle's lock is released. A node is lent to it (in neither list)
// until the callback returns; data without a node is the caller's own buffer.
struct Emission {
    Node* mainNode = nullptr;
    const BYTE* mainData = nullptr;
    DWORD mainLength = 0;
    Node* subNode = nullptr;
    const BYTE* subData = nullptr;
    DWORD subLength = 0;
    FrameSyncKey key{};
    std::vector<BYTE> mainCopy; // when the node had to be freed at once to make room
};

// Subtracts the smaller from the larger, because unsigned subtraction would wrap: 5 and 8 give 3,
// not 4294967293.
DWORD Distance(DWORD a, DWORD b) {
    return a >= b ? a - b : b - a;
}

} // namespace

struct Handle {
    BYTE mark = kMark;
    SYNCORA_CALLBACK callback = nullptr;
    std::unique_ptr<Queue> main, sub;
    void* user = nullptr;
    CRITICAL_SECTION lock;
    // One counter serves both queues, so no two queues have the same generation. It starts at 1,
    // which leaves 0 for nodes that belong to no queue yet.
    uint64_t nextGeneration = 1;
    Node* handedOut = nullptr; // from GetUnmatchedMainData, valid until the next call

    // Callbacks run outside the lock, one batch at a time in the order the batches were made.
    std::mutex deliveryLock;
    std::condition_variable deliveryTurn;
    // nextTicket is the next number to give out, and serving is the number whose batch may run
    // now. They are equal when nothing is pending.
    uint64_t nextTicket = 0, serving = 0;
    // The thread now making callbacks, or the empty id. It lets a call from inside a callback be
    // recognised.
    std::thread::id deliverer;

    Handle() { InitializeCriticalSection(&lock); }
    ~Handle() {
        // A handed-out node is in neither list, so the queues would not delete it.
        delete handedOut;
        DeleteCriticalSection(&lock);
        mark = 0;
    }

    // ---- under the lock ----

    void GiveBack(Node* n) {
        // The generation decides where the node goes, not the side it was used on. If its queue
        // was replaced or removed while the node was lent, neither test holds and the node is
        // deleted.
        if (main && main->generation == n->generation)
            main->free.push_back(n);
        else if (sub && sub->generation == n->generation)
            sub->free.push_back(n);
        else
            delete n; // its queue was configured again meanwhile
    }

    void ReturnHandedOut() {
        if (handedOut != nullptr)
            GiveBack(handedOut);
        handedOut = nullptr;
    }

    // Copies the datum into the first free node and appends it to the filled list. The node leaves
    // the free list only after Reserve succeeds, so a failed allocation does not lose it.
    LONG Store(Queue& q, const FrameSyncKey& key, const BYTE* data, DWORD length) {
        if (q.free.empty())
            return SYNCORA_E_QUEUE;
        Node* n = q.free.front();
        if (!n->Reserve(length))
            return SYNCORA_E_MEMORY;
        q.free.pop_front();
        n->key = key;
        std::memcpy(n->data, data, length);
        n->length = length;
        q.filled.push_back(n);
        return SYNCORA_OK;
    }

    // Finds the entry nearest to the key, provided it is closer than half the key's interval. With
    // stamps 100, 140, 180 and a key of 145 with interval 40, entry 100 fails because 140 is
    // nearer; 140 is at distance 5, its successor at 35, and 5 is below 20, so 140 matches.
    // Returns end() when nothing fits.
    std::list<Node*>::iterator Match(Queue& q, const FrameSyncKey& key) {
        // Larger than any DWORD distance, so the first entry always passes the comparison with its
        // predecessor.
        uint64_t previous = UINT64_MAX;
        for (auto it = q.filled.begin(); it != q.filled.end(); ++it) {
            auto next = std::next(it);
            // Whether an entry is the nearest is known only once its successor is there, so a
            // queue needs at least two entries to give a match.
            if (next == q.filled.end())
                break; // the newest entry never matches
            const DWORD d = Distance(key.timeStamp, (*it)->key.timeStamp);
            const DWORD dn = Distance(key.timeStamp, (*next)->key.timeStamp);
            if (d < previous && d <= dn) {
                // The limit itself is excluded: with interval 40 a distance of 20 fails. An
                // interval of 0 or 1 gives a limit of 0 and matches nothing, not even an equal
                // stamp.
                if (d < key.interval / 2)
                    return it;
                if (it != q.filled.begin())
                    return q.filled.end();
            }
            previous = d;
        }
        return q.filled.end();
    }

    // Frees the entries ahead of the given one, which itself stays. Passing end() empties the
    // list. The iterator must belong to this queue, or the loop would run past its last entry.
    void DropOlder(Queue& q, std::list<Node*>::iterator entry) {
        while (q.filled.begin() != entry) {
            q.free.push_back(q.filled.front());
            q.filled.pop_front();
        }
    }

    // Queues an emission; without a callback the nodes go straight back and the datum is lost.
    LONG Emit(std::vector<Emission>& out, Emission e) {
        if (callback == nullptr) {
            if (e.mainNode)
                GiveBack(e.mainNode);
            if (e.subNode)
                GiveBack(e.subNode);
            return SYNCORA_E_QUEUE;
        }
        // Callers leave the data pointers null when they pass a node; they are filled in here. A
        // caller's own buffer passes through unchanged.
        if (e.mainNode) {
            e.mainData = e.mainNode->data;
            e.mainLength = e.mainNode->length;
        }
        if (e.subNode) {
            e.subData = e.subNode->data;
            e.subLength = e.subNode->length;
        }
        out.push_back(e);
        return SYNCORA_OK;
    }

    LONG EmitOldestMainAlone(std::vector<Emission>& out, bool toMakeRoom = false) {
        if (main->filled.empty())
            return SYNCORA_OK;
        Node* n = main->filled.front();
        main->filled.pop_front();
        // Without a callback Emit gives the node back at once, which already makes the room, so no
        // copy is needed.
        if (!toMakeRoom || callback == nullptr)
            return Emit(out, {n, nullptr, 0, nullptr, nullptr, 0, n->key, {}});
        // The new datum needs this buffer now: the callback gets a copy.
        Emission e{nullptr, nullptr, 0, nullptr, nullptr, 0, n->key, {}};
        e.mainCopy.assign(n->data, n->data + n->length);
        GiveBack(n);
        out.push_back(std::move(e));
        // The pointer is taken after the move into the batch. If the batch grows later, the vector
        // inside is moved and keeps its buffer, so the pointer stays valid.
        out.back().mainData = out.back().mainCopy.data();
        out.back().mainLength = DWORD(out.back().mainCopy.size());
        return SYNCORA_OK;
    }

    // ---- outside the lock ----

    void Deliver(std::vector<Emission>& batch, uint64_t ticket) {
        // An empty batch has no ticket, so it must neither wait for a turn nor advance serving.
        if (batch.empty())
            return;
        std::unique_lock<std::mutex> l(deliveryLock);
        const bool nested = deliverer == std::this_thread::get_id(); // a callback called us back
        if (!nested) {
            // A nested call skips this wait. Its thread already holds the turn, and serving moves
            // on only after the outer callback returns, so waiting would deadlock.
            deliveryTurn.wait(l, [&] { return serving == ticket; });
            deliverer = std::this_thread::get_id();
        }
        // The mutex must be free during the callbacks: a callback that calls back in locks it
        // again in TakeTicket and Deliver, and other threads need it to take tickets.
        l.unlock();
        for (auto& e : batch) {
            SyncDataRecord r{const_cast<BYTE*>(e.mainData), e.mainLength, const_cast<BYTE*>(e.subData),
                             e.subLength, e.key};
            callback(&r, user);
        }
        // The lists are shared with input calls, so the nodes go back under the handle's lock, and
        // only after the whole batch has been delivered.
        EnterCriticalSection(&lock);
        for (auto& e : batch) {
            if (e.mainNode)
                GiveBack(e.mainNode);
            if (e.subNode)
                GiveBack(e.subNode);
        }
        LeaveCriticalSection(&lock);
        if (!nested) {
            l.lock();
            deliverer = {};
            ++serving;
            // Each waiter waits for its own ticket, so all are woken; waking a single one could
            // pick a thread whose turn has not come.
            deliveryTurn.notify_all();
        }
    }

    // Takes the batch's place in the delivery order; called under the lock.
    uint64_t TakeTicket(const std::vector<Emission>& batch) {
        if (batch.empty())
            return 0;
        std::lock_guard<std::mutex> l(deliveryLock);
        // A nested call gets 0 and uses up no number. Deliver does not advance serving for it, so
        // a number taken here would block all later batches.
        return deliverer != std::this_thread::get_id() ? nextTicket++ : 0;
    }
};

// Runs `body` under the handle's lock, then delivers its emissions in order.
template <class Body> LONG Run(Handle* h, Body body) {
    std::vector<Emission> batch;
    EnterCriticalSection(&h->lock);
    // Every call that passes through here ends the validity of the buffer handed out before.
    h->ReturnHandedOut();
    const LONG rc = body(batch);
    // Taken before the lock is released, so delivery order equals the order in which calls changed
    // the queues.
    const uint64_t ticket = h->TakeTicket(batch);
    LeaveCriticalSection(&h->lock);
    h->Deliver(batch, ticket);
    return rc;
}

Handle* Valid(SYNCORA_HANDLE p) {
    auto* h = static_cast<Handle*>(p);
    return h != nullptr && h->mark == kMark ? h : nullptr;
}

LONG Configure(Handle* h, std::unique_ptr<Queue>& queue, DWORD count, DWORD size) {
    EnterCriticalSection(&h->lock);
    h->ReturnHandedOut();
    // The old queue goes first, so its memory is released before the new buffers are allocated. If
    // allocation then fails, the side stays unconfigured.
    queue.reset();
    auto q = std::make_unique<Queue>();
    q->generation = h->nextGeneration++;
    LONG rc = SYNCORA_OK;
    for (DWORD i = 0; i < count; ++i) {
        auto* n = new (std::nothrow) Node();
        // With size 0 the nodes start without buffers, and Store allocates them on first use.
        if (n == nullptr || (size > 0 && !n->Reserve(size))) {
            delete n;
            rc = SYNCORA_E_OUTOFMEMORY;
            break;
        }
        n->generation = q->generation;
        q->free.push_back(n);
    }
    if (rc == SYNCORA_OK)
        queue = std::move(q);
    LeaveCriticalSection(&h->lock);
    return rc;
}

} // namespace syncora

using namespace syncora;

SYNCORA_API LONG SYNCORA_Create(SYNCORA_HANDLE* out) {
    if (out == nullptr)
        return SYNCORA_E_ARGUMENT;
    // The caller's variable must be initialised: a value other than null is treated as an existing
    // handle and released.
    if (*out != nullptr)
        SYNCORA_Release(*out);
    *out = nullptr;
    auto* h = new (std::nothrow) Handle();
    if (h == nullptr)
        return SYNCORA_E_MEMORY;
    *out = h;
    return SYNCORA_OK;
}

SYNCORA_API LONG SYNCORA_ConfigMainDataBuf(SYNCORA_HANDLE handle, DWORD count, DWORD size) {
    Handle* h = Valid(handle);
    return h == nullptr ? SYNCORA_E_HANDLE : Configure(h, h->main, count, size);
}

SYNCORA_API LONG SYNCORA_ConfigSubDataBuf(SYNCORA_HANDLE handle, DWORD count, DWORD size) {
    Handle* h = Valid(handle);
    return h == nullptr ? SYNCORA_E_HANDLE : Configure(h, h->sub, count, size);
}

SYNCORA_API LONG SYNCORA_RegisterSyncDataCallBack(SYNCORA_HANDLE handle, SYNCORA_CALLBACK callback,
                                                  void* user) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return SYNCORA_E_HANDLE;
    EnterCriticalSection(&h->lock);
    h->callback = callback;
    h->user = user;
    LeaveCriticalSection(&h->lock);
    return SYNCORA_OK;
}

SYNCORA_API LONG SYNCORA_InputMainData(SYNCORA_HANDLE handle, const FrameSyncKey* key, const BYTE* data,
                                       DWORD length) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return SYNCORA_E_HANDLE;
    if (key == nullptr || data == nullptr || length == 0)
        return SYNCORA_E_ARGUMENT;
    return Run(h, [&](std::vector<Emission>& out) -> LONG {
        if (!h->main)
            return SYNCORA_E_QUEUE;
        Queue& main = *h->main;
        // Stores the datum. If no node is free, it sends the oldest main datum out alone and tries
        // once more: with three buffers holding 100, 140 and 180, a new 220 pushes out 100 and
        // takes over its buffer.
        auto storeOrMakeRoom = [&]() {
            LONG rc = h->Store(main, *key, data, length);
            if (rc == SYNCORA_E_QUEUE) {
                Sleep(1);
                h->EmitOldestMainAlone(out, true);
                rc = h->Store(main, *key, data, length);
            }
            return rc;
        };
        // With no sub queue there is nothing to pair with, so main data only collects here.
        if (!h->sub)
            return storeOrMakeRoom();
        Queue& sub = *h->sub;
        LONG result = SYNCORA_OK;
        // The oldest waiting datum gets another try first, because the sub entry nearest to it may
        // have gained a successor since it was stored.
        if (!main.filled.empty()) {
            Node* oldest = main.filled.front();
            auto m = h->Match(sub, oldest->key);
            if (m != sub.filled.end()) {
                h->DropOlder(sub, m);
                // The node is read before erase, which invalidates the iterator.
                Node* s = *m;
                sub.filled.erase(m);
                main.filled.pop_front();
                result = h->Emit(out, {oldest, nullptr, 0, s, nullptr, 0, oldest->key, {}});
            }
        }
        auto m = h->Match(sub, *key);
        if (m == sub.filled.end()) {
            const LONG rc = storeOrMakeRoom();
            return rc == SYNCORA_E_MEMORY ? rc : SYNCORA_OK;
        }
        // The new datum has a partner, so main data still waiting goes out alone first; this keeps
        // main data in input order for the callback.
        while (!main.filled.empty())
            h->EmitOldestMainAlone(out);
        h->DropOlder(sub, m);
        Node* s = *m;
        sub.filled.erase(m);
        // The new datum is passed in the caller's buffer without a copy, which works because Run
        // delivers the batch before the input call returns.
        const LONG rc = h->Emit(out, {nullptr, data, length, s, nullptr, 0, *key, {}});
        return rc != SYNCORA_OK ? rc : result;
    });
}

SYNCORA_API LONG SYNCORA_InputSubData(SYNCORA_HANDLE handle, const FrameSyncKey* key, const BYTE* data,
                                      DWORD length) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return SYNCORA_E_HANDLE;
    if (key == nullptr || data == nullptr || length == 0)
        return SYNCORA_E_ARGUMENT;
    return Run(h, [&](std::vector<Emission>& out) -> LONG {
        if (!h->sub)
            return SYNCORA_E_QUEUE;
        Queue& sub = *h->sub;
        if (!h->main) {
            LONG rc = h->Store(sub, *key, data, length);
            // Without a main queue the sub side keeps the newest data: the oldest entry is
            // overwritten when no node is free.
            if (rc == SYNCORA_E_QUEUE && !sub.filled.empty()) {
                Sleep(1);
                sub.free.push_back(sub.filled.front());
                sub.filled.pop_front();
                rc = h->Store(sub, *key, data, length);
            }
            return rc;
        }
        Queue& main = *h->main;
        // Here the sub key and its interval decide. With main data at 100, 140 and 180 and a sub
        // stamp of 141 with interval 40, 100 goes out alone, 140 is paired and 180 keeps waiting.
        auto m = h->Match(main, *key);
        if (m != main.filled.end()) {
            while (main.filled.begin() != m)
                h->EmitOldestMainAlone(out);
            Node* n = *m;
            main.filled.erase(m);
            // The record carries the sub datum's key here, while pairs made by main input carry
            // the main key.
            return h->Emit(out, {n, nullptr, 0, nullptr, data, length, *key, {}});
        }
        if (!sub.free.empty())
            return h->Store(sub, *key, data, length);
        if (!main.filled.empty()) {
            // Nothing waiting can match any more: the waiting sub data and the new datum are dropped.
            h->DropOlder(sub, sub.filled.end());
            return SYNCORA_OK;
        }
        // No main data is waiting, so sub data may still find a partner later; only the oldest
        // entry gives way.
        if (!sub.filled.empty()) {
            sub.free.push_back(sub.filled.front());
            sub.filled.pop_front();
        }
        h->Store(sub, *key, data, length);
        return SYNCORA_OK;
    });
}

SYNCORA_API LONG SYNCORA_GetUnmatchedMainDataCount(SYNCORA_HANDLE handle, DWORD* count) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return SYNCORA_E_HANDLE;
    if (count == nullptr)
        return SYNCORA_E_ARGUMENT;
    return Run(h, [&](std::vector<Emission>&) -> LONG {
        if (!h->main)
            return SYNCORA_E_QUEUE;
        *count = DWORD(h->main->filled.size());
        return SYNCORA_OK;
    });
}

SYNCORA_API LONG SYNCORA_GetUnmatchedMainData(SYNCORA_HANDLE handle, BYTE** data, DWORD* length) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return SYNCORA_E_HANDLE;
    if (data == nullptr || length == nullptr)
        return SYNCORA_E_ARGUMENT;
    return Run(h, [&](std::vector<Emission>&) -> LONG {
        *data = nullptr;
        *length = 0;
        if (!h->main)
            return SYNCORA_E_QUEUE;
        // An empty queue is a success with null data and length 0, so a caller can fetch until it
        // gets null.
        if (h->main->filled.empty())
            return SYNCORA_OK;
        // The node stays out of both lists until the next call, so the buffer cannot be reused.
        h->handedOut = h->main->filled.front();
        h->main->filled.pop_front();
        *data = h->handedOut->data;
        *length = h->handedOut->length;
        return SYNCORA_OK;
    });
}

SYNCORA_API LONG SYNCORA_Reset(SYNCORA_HANDLE handle) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return SYNCORA_E_HANDLE;
    // Waiting data is dropped without callbacks. Nodes return to the free lists with their
    // buffers, and the configuration and the callback stay.
    return Run(h, [&](std::vector<Emission>&) -> LONG {
        if (h->main)
            h->DropOlder(*h->main, h->main->filled.end());
        if (h->sub)
            h->DropOlder(*h->sub, h->sub->filled.end());
        return SYNCORA_OK;
    });
}

SYNCORA_API LONG SYNCORA_Release(SYNCORA_HANDLE handle) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return SYNCORA_E_HANDLE;
    EnterCriticalSection(&h->lock); // waits for a call in progress
    // The section must be left before the delete, because the destructor deletes it. Data still
    // waiting is freed without being delivered.
    LeaveCriticalSection(&h->lock);
    delete h;
    return SYNCORA_OK;
}
