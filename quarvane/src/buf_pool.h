// A fixed pool of buffers of one kind, allocated at once: a free list and a first-in, first-out
// list of used buffers, under one lock. The log service and the index-update queue use it.
#pragma once

#include "layout.h"

#include <deque>
#include <memory>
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
        for (size_t i = 0; i < count; ++i) {
            all_.push_back(std::make_unique<T>());
            free_.push_back(all_.back().get());
        }
        init_ = true;
        return true;
    }
    T* GetFreeBuf() { return Take(free_); }
    T* GetUsedBuf() { return Take(used_); }
    void PutFreeBuf(T* b) { Put(free_, b); }
    void PutUsedBuf(T* b) { Put(used_, b); }
    size_t GetFreeBufNum() {
        CAutoLock guard(lock_);
        return free_.size();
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
    std::vector<std::unique_ptr<T>> all_;
    std::deque<T*> free_;
    std::deque<T*> used_;
};

} // namespace quarvane
