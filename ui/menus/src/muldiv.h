// a * b / c rounded to the nearest integer (halves away from zero), without overflow, kept within a
// quarter of the int range; -1 when c is 0.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>

inline int MulDivI(long long a, long long b, long long c) {
    if (c == 0)
        return -1;
    const long long p = a * b;
    const long long half = std::llabs(c) / 2;
    const long long r =
        ((p < 0) != (c < 0)) ? (p - (p < 0 ? half : -half)) / c : (p + (p < 0 ? -half : half)) / c;
    return int(std::clamp<long long>(r, INT_MIN / 4, INT_MAX / 4));
}
