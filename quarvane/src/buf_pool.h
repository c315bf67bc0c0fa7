// A pool of at most a fixed number of buffers of one kind: a free list and a first-in, first-out
// list of used buffers, under one lock. A buffer is made when one is asked for and none is free, so
// the pool holds only as many as were ever in use at once. The log service and the index-update
// queue use it.
#pragma once

#include "layout.h"

#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace quarvane {

template <typename T> class CDataBufManage {
public:
    // Refused when already initialised.
    bool Initialize(size_t count) {
        CAutoLock guard(lock_);
        if (init_) {
            return false;
        }
        capacity_ = count;
        all_.reserve(count);
        init_ = true;
        return true;
    }
    // Null when every buffer is in use (or a new one cannot be made).
    T* GetFreeBuf() {
        {
            CAutoLock guard(lock_);
            if (init_ && free_.empty() && all_.size() < capacity_) {
                std::unique_ptr<T> made(new (std::nothrow) T());
                if (!made) {
                    return nullptr;
                }
                all_.push_back(std::move(made));
                return all_.back().get();
            }
        }
        return Take(free_);
    }
    T* GetUsedBuf() { return Take(used_); }
    void PutFreeBuf(T* b) { Put(free_, b); }
    void PutUsedBuf(T* b) { Put(used_, b); }
    // Free buffers, counting those not made yet.
    size_t GetFreeBufNum() {
        CAutoLock guard(lock_);
        return free_.size() + (capacity_ - all_.size());
    }
    size_t GetUsedBufNum() {
        CAutoLock guard(lock_);
        return used_.size();
    }
    bool Initialised() {
        CAutoLock guard(lock_);
        return init_;
    }
    void Release() {
        CAutoLock guard(lock_);
        free_.clear();
        used_.clear();
        all_.clear();
        capacity_ = 0;
        init_ = false;
    }
    // Calls f on the queued buffers until it answers true; true when it did.
    template <typename F> bool FindUsed(F f) {
        CAutoLock guard(lock_);
        for (T* b : used_) {
            if (f(*b)) {
                return true;
            }
        }
        return false;
    }

private:
    T* Take(std::deque<T*>& list) {
        CAutoLock guard(lock_);
        if (!init_ || list.empty()) {
            return nullptr;
        }
        T* b = list.front();
        list.pop_front();
        return b;
    }
    void Put(std::deque<T*>& list, T* b) {
        CAutoLock guard(lock_);
        if (init_) {
            list.push_back(b);
        }
    }

    CLock lock_;
    bool init_ = false;
    size_t capacity_ = 0;
    std::vector<std::unique_ptr<T>> all_;
    std::deque<T*> free_;
    std::deque<T*> used_;
};

} // namespace quarvane
