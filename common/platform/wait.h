// Waiting for several descriptors at once: one poll over a small set with read and write interest and a
// time-out, so a loop with nothing to do sleeps in the kernel until a descriptor or its next timer needs it.
#pragma once
#include <cstdint>

constexpr uint8_t PLATFORM_WAIT_READ  = 1;   // bytes, a connection to accept, or a close to read
constexpr uint8_t PLATFORM_WAIT_WRITE = 2;   // room to send
constexpr uint32_t PLATFORM_WAIT_MAX  = 64;  // descriptors one wait takes

struct platformWaitFd {
	int fd;          // a negative descriptor is left out
	uint8_t want;    // PLATFORM_WAIT_READ and/or PLATFORM_WAIT_WRITE
	uint8_t ready;   // set by the wait: what the descriptor is ready for (an error or hang-up: all it wants)
};

// Waits until a descriptor is ready for what it wants or timeoutUs passed (0: look and return at once).
// A signal ends the wait early, as a time-out does. Returns the number of ready descriptors, 0 after a
// time-out or a signal, -1 when count exceeds PLATFORM_WAIT_MAX or the wait failed.
int platformWait(platformWaitFd *fds, uint32_t count, uint64_t timeoutUs);
