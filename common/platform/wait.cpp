// Waiting for descriptors with ppoll, which takes its time-out in nanoseconds: a millisecond poll would
// wake up to a millisecond late, which a 4 ms tick notices.
#include "common/platform/wait.h"

#include <cerrno>
#include <ctime>
#include <poll.h>

int platformWait(platformWaitFd *fds, uint32_t count, uint64_t timeoutUs) {
	if (count > PLATFORM_WAIT_MAX) return -1;
	pollfd p[PLATFORM_WAIT_MAX];
	for (uint32_t i = 0; i < count; i++) {
		p[i].fd      = fds[i].fd;
		p[i].events  = (short)(((fds[i].want & PLATFORM_WAIT_READ) ? POLLIN : 0) | ((fds[i].want & PLATFORM_WAIT_WRITE) ? POLLOUT : 0));
		p[i].revents = 0;
		fds[i].ready = 0;
	}
	constexpr uint64_t maxSeconds = 86400;   // far beyond any timer; keeps tv_sec in range everywhere
	const uint64_t sec = timeoutUs / 1000000u < maxSeconds ? timeoutUs / 1000000u : maxSeconds;
	const timespec ts  = {(time_t)sec, (long)(timeoutUs % 1000000u) * 1000L};
	const int n        = ppoll(p, count, &ts, nullptr);
	if (n < 0) return errno == EINTR ? 0 : -1;
	for (uint32_t i = 0; i < count; i++) {
		const short r = p[i].revents;
		uint8_t ready = 0;
		if (r & POLLIN) ready |= PLATFORM_WAIT_READ;
		if (r & POLLOUT) ready |= PLATFORM_WAIT_WRITE;
		// A failed or hung-up descriptor is reported to whoever waits for it, so that its next read or
		// send finds out why.
		if (r & (POLLERR | POLLHUP | POLLNVAL)) ready |= fds[i].want;
		fds[i].ready = ready;
	}
	return n;
}
