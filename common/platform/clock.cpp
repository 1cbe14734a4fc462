// Monotonic and wall-clock time over POSIX clocks.
#include "common/platform/clock.h"

#include <cerrno>
#include <ctime>

// Reads monotonic and calendar time, and sleeps for the full interval even when signals interrupt
// it.
uint64_t platformMonoNs() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint64_t platformMonoMs() { return platformMonoNs() / 1000000ull; }

int64_t platformWallSeconds() { return (int64_t)time(nullptr); }

void platformSleepUs(uint32_t us) {
	timespec req = {(time_t)(us / 1000000u), (long)(us % 1000000u) * 1000L};
	// Receives the unslept time on a signal, so the retry does not restart the whole wait.
	timespec rem;
	while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}
