// POSIX TCP sockets: blocking connect, a non-blocking listener and accept, and non-blocking send and
// receive that never raise SIGPIPE.
#include "common/platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Wraps the system's socket calls so that a failure comes back as a return value, with its errno
// copied into this one variable, shared by the whole process. A listener is opened, made
// non-blocking, bound and set listening before it accepts; a client socket is opened and connected
// to a resolved address. Send and receive retry interruptions themselves and report a would-block
// result separately, which the poll waits can then sit out. Addresses are in network byte order
// and ports in host order, except in the private bind helper, which takes both in host order.
static int lastError = 0;

static int fail() {
	lastError = errno;
	return SOCKET_NONE;
}

int socketLastError() { return lastError; }

void socketIgnoreSigpipe() {
	static bool done = false;
	if (done) return;
	struct sigaction sa;
	memset(&sa, 0, sizeof sa);
	sa.sa_handler = SIG_IGN;
	sigemptyset(&sa.sa_mask);
	sigaction(SIGPIPE, &sa, nullptr);
	done = true;
}

int socketOpenTCP() {
	socketIgnoreSigpipe();
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	return fd < 0 ? fail() : fd;
}

bool socketResolveIPv4(const char *host, uint32_t *addr) {
	if (!host || !*host) return false;
	in_addr a;
	if (inet_pton(AF_INET, host, &a) == 1) {
		*addr = a.s_addr;
		return true;
	}
	addrinfo hints;
	memset(&hints, 0, sizeof hints);
	// Restricting the lookup to AF_INET is what makes the cast of the first result to sockaddr_in
	// valid.
	hints.ai_family   = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo *res     = nullptr;
	if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
	*addr = reinterpret_cast<const sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
	freeaddrinfo(res);
	return true;
}

bool socketSetNoDelay(int fd) {
	const int one = 1;
	if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0) return true;
	lastError = errno;
	return false;
}

bool socketSetNonBlocking(int fd) {
	// The current flags are read first so that setting O_NONBLOCK keeps the others.
	const int fl = fcntl(fd, F_GETFL, 0);
	if (fl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0) return true;
	lastError = errno;
	return false;
}

int socketConnect(int fd, uint32_t addr, uint16_t port) {
	sockaddr_in sa;
	memset(&sa, 0, sizeof sa);
	sa.sin_family      = AF_INET;
	sa.sin_port        = htons(port);
	sa.sin_addr.s_addr = addr;
	if (connect(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0) return 0;
	if (errno != EINTR) return lastError = errno;
	// An interrupted connect goes on in the background; wait for its outcome as a blocking one would.
	for (;;) {
		pollfd p{fd, POLLOUT, 0};
		const int r = poll(&p, 1, -1);
		if (r < 0 && errno == EINTR) continue;
		if (r < 0) return lastError = errno;
		// Writable only means the attempt has finished; SO_ERROR tells how, with 0 for a made
		// connection.
		int err       = 0;
		socklen_t len = sizeof err;
		if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return lastError = errno;
		if (err) lastError = err;
		return err;
	}
}

bool socketSetReuseAddr(int fd) {
	const int one = 1;
	if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0) return true;
	lastError = errno;
	return false;
}

static bool socketBindTo(int fd, uint32_t hostAddr, uint16_t port) {
	sockaddr_in sa;
	memset(&sa, 0, sizeof sa);
	sa.sin_family      = AF_INET;
	sa.sin_port        = htons(port);
	// The INADDR_ constants are in host order (loopback is 0x7f000001), so they are swapped here,
	// unlike the address socketConnect takes.
	sa.sin_addr.s_addr = htonl(hostAddr);
	if (bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0) return true;
	lastError = errno;
	return false;
}

bool socketBindAny(int fd, uint16_t port) { return socketBindTo(fd, INADDR_ANY, port); }

bool socketBindLoopback(int fd, uint16_t port) { return socketBindTo(fd, INADDR_LOOPBACK, port); }

// Binding to port 0 makes the kernel choose a port, which socketLocalPort then reads back.
uint16_t socketFreeLoopbackPort() {
	int fd = socketOpenTCP();
	if (fd < 0) return 0;
	// Bound and never connected: closing it leaves no TIME_WAIT that could keep the port from its new owner.
	const uint16_t port = socketBindLoopback(fd, 0) ? socketLocalPort(fd) : 0;
	const int e         = lastError;
	socketClose(&fd);
	lastError = e;
	return port;
}

bool socketListenOn(int fd, int backlog) {
	if (listen(fd, backlog) == 0) return true;
	lastError = errno;
	return false;
}

int socketListen(uint16_t port, int backlog) {
	int fd = socketOpenTCP();
	if (fd < 0) return SOCKET_NONE;
	// The order matters: SO_REUSEADDR has to be set before the bind it should affect. The first
	// step to fail stops the chain, so lastError holds its errno.
	if (!socketSetNonBlocking(fd) || !socketSetReuseAddr(fd) || !socketBindAny(fd, port) || !socketListenOn(fd, backlog)) {
		const int e = lastError;
		socketClose(&fd);
		lastError = e;
		return SOCKET_NONE;
	}
	return fd;
}

int socketAccept(int listenFd, uint32_t *peerAddr) {
	sockaddr_in sa;
	for (;;) {
		// accept4 overwrites len with the size of the peer's address, so each try sets it afresh.
		socklen_t len = sizeof sa;
		const int fd  = accept4(listenFd, reinterpret_cast<sockaddr *>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (fd >= 0) {
			socketSetNoDelay(fd);
			if (peerAddr) *peerAddr = sa.sin_addr.s_addr;
			// Also clears what a failed socketSetNoDelay may have left: the connection is kept
			// without that option.
			lastError = 0;
			return fd;
		}
		if (errno == EINTR) continue;
		lastError = errno == EWOULDBLOCK ? EAGAIN : errno;
		return SOCKET_NONE;
	}
}

uint16_t socketLocalPort(int fd) {
	sockaddr_in sa;
	socklen_t len = sizeof sa;
	if (getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
		lastError = errno;
		return 0;
	}
	return ntohs(sa.sin_port);
}

static bool tryAgain(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS; }

ssize_t socketSend(int fd, const void *data, size_t len) {
	if (fd < 0) return SOCKET_ERROR;
	socketIgnoreSigpipe();
	for (;;) {
		const ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
		// The count may be less than len; the caller has to send the rest.
		if (n >= 0) return n;
		if (errno == EINTR) continue;
		lastError = errno;
		return tryAgain(errno) ? SOCKET_AGAIN : SOCKET_ERROR;
	}
}

ssize_t socketRecv(int fd, void *buf, size_t cap) {
	// With a cap of 0, recv could return 0, which would be mistaken below for a closed peer.
	if (fd < 0 || cap == 0) return SOCKET_ERROR;
	for (;;) {
		const ssize_t n = recv(fd, buf, cap, 0);
		if (n > 0) return n;
		if (n == 0) return SOCKET_CLOSED;
		if (errno == EINTR) continue;
		lastError = errno;
		return tryAgain(errno) ? SOCKET_AGAIN : SOCKET_ERROR;
	}
}

static bool waitFor(int fd, short events, int timeoutMs) {
	if (fd < 0) return false;
	pollfd p{fd, events, 0};
	for (;;) {
		const int r = poll(&p, 1, timeoutMs);
		if (r < 0 && errno == EINTR) continue;
		// poll reports errors and hang-ups even when not asked for, so they count as ready too.
		return r > 0;
	}
}

bool socketWaitWritable(int fd, int timeoutMs) { return waitFor(fd, POLLOUT, timeoutMs); }
bool socketWaitReadable(int fd, int timeoutMs) { return waitFor(fd, POLLIN, timeoutMs); }

// Descriptor 0 is valid, hence the test for >= 0. The reset keeps a second call from closing a
// number since given to another file.
void socketClose(int *fd) {
	if (*fd >= 0) close(*fd);
	*fd = SOCKET_NONE;
}
