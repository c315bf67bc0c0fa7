// The share rule of a pool that the sessions of several accounts draw from (alarm-channel places,
// the live places of a channel, the transfers that hold the store's read sessions): one operator's
// account, and one of its login sessions, takes less than the whole, and operators' accounts leave
// room for administrators, whom only the whole bounds.
#pragma once

#include "platform/win32/win32.h"

namespace netsrv {

struct PoolShare {
    int total;      // places of the pool
    int perAccount; // places one operator's account holds at most
    int perSession; // places one operator's login session holds at most
    int adminRoom;  // places that only administrators take
};

// Who holds a place: the account, its login session (user id) and whether it is an administrator.
struct PoolHolder {
    LONG account = -1;
    DWORD session = 0;
    bool administrator = false;
};

// Whether `who` may take one more place, given the holders of the places taken (a range of
// PoolHolder).
template <class Holders>
bool MayTakePlace(const PoolShare& share, const Holders& holders, const PoolHolder& who) {
    int all = 0, operators = 0, account = 0, session = 0;
    for (const PoolHolder& h : holders) {
        ++all;
        operators += h.administrator ? 0 : 1;
        account += h.account == who.account ? 1 : 0;
        session += h.session == who.session ? 1 : 0;
    }
    if (all >= share.total)
        return false;
    return who.administrator || (account < share.perAccount && session < share.perSession &&
                                 operators < share.total - share.adminRoom);
}

} // namespace netsrv
