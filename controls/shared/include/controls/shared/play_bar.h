// A recorded section on a row of the time bar: the row's id, start and stop (seconds since 1970) and
// the record type that colours it.
#pragma once

#include <cstdint>

namespace ctl {

struct PlayBarSection {
    int row = -1;
    std::int32_t start = 0;
    std::int32_t stop = 0;
    int type = -1;
};

} // namespace ctl
