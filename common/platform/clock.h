// Time for both programs: a monotonic clock for every interval and timer, wall-clock time only for seeds
// and dates. Milliseconds are 64-bit so no wrap ever stops a loop.
#pragma once
#include <cstdint>

uint64_t platformMonoMs();       // monotonic milliseconds since an arbitrary start
uint64_t platformMonoNs();       // monotonic nanoseconds, for the profilers
int64_t platformWallSeconds();   // calendar time in seconds, for seeds and dates
void platformSleepUs(uint32_t us);
