// The board behind the watchdog calls, and the state of the board used without a device.
#pragma once

#include <memory>

namespace kennelo {

class Board {
public:
    virtual ~Board() = default;
    virtual bool Open(int seconds) = 0;
    virtual int Status() = 0;
    virtual bool Heartbeat(int code) = 0;
};

// The state kept by the board used when no device is named.
struct BoardState {
    int status = 1; // WATCHDOG_NOT_OPEN
    int timeoutSeconds = 0;
    int opens = 0;
    long long feeds = 0;
    int lastCode = -1;
};
BoardState State();

// Replaces the board the calls use. Null drops the replacement and the default board: the next call
// makes the board from the setting again. A board put in place must stay alive while it is in place.
void SetBoard(Board* board);

} // namespace kennelo
