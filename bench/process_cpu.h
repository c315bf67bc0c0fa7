// CPU seconds of the whole process (all threads, user and system), for the benchmarks' counters.
#pragma once

#include <sys/resource.h>

inline double ProcessCpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
