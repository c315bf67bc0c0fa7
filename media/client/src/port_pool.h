// The client ports of the media sockets: even numbers handed out first in, first out.
#pragma once

#include "platform/win32/types.h"

#include <deque>
#include <mutex>

namespace client {

class CPortPool {
public:
    // The even ports from `first` up to, not including, `end`.
    void Init(WORD first, WORD end);
    WORD Take(); // 0 when the pool is empty
    void Give(WORD port);
    size_t Size() const;

private:
    WORD first_ = 0, end_ = 0;
    std::deque<WORD> ports_;
    mutable std::mutex lock_;
};

// The one pool of the library (both transports take from it).
CPortPool& ClientPorts();

} // namespace client
