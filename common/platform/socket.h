// TCP sockets for both programs over POSIX: the client's connect, the server's listening socket and
// accept, and non-blocking send and receive whose results tell "try again later", "peer closed" and
// "failed" apart. A socket is a plain descriptor; SOCKET_NONE (-1) is "no socket", never 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

constexpr int SOCKET_NONE = -1;

// Results of socketSend and socketRecv below 0 (a positive result is the count of bytes moved).
constexpr ssize_t SOCKET_AGAIN  = -1;   // would block or still in progress: try again later
constexpr ssize_t SOCKET_CLOSED = -2;   // recv: the peer closed the connection
constexpr ssize_t SOCKET_ERROR  = -3;   // any other failure; socketLastError() holds its errno

// The errno of the last failed call of this layer (0 after a success that set nothing).
int socketLastError();

// Ignores SIGPIPE for the whole process, once; every socket function calls it, and sends carry
// MSG_NOSIGNAL as well, so writing to a closed peer is an error result and never a signal.
void socketIgnoreSigpipe();

// A new TCP socket (blocking), or SOCKET_NONE.
int socketOpenTCP();
// The first IPv4 address of a host name or dotted address, in network byte order; false when unknown.
bool socketResolveIPv4(const char *host, uint32_t *addr);
// TCP_NODELAY on; false on failure.
bool socketSetNoDelay(int fd);
// O_NONBLOCK on; false on failure.
bool socketSetNonBlocking(int fd);
// Connects (blocking unless the socket is non-blocking) to addr (network order) and port. Returns 0, or
// the errno of the failure (EINPROGRESS on a non-blocking socket means it goes on in the background).
// EINTR is retried.
int socketConnect(int fd, uint32_t addr, uint16_t port);

// The server's listening socket: IPv4 INADDR_ANY, SO_REUSEADDR, non-blocking, the given backlog. Port 0
// takes a free port (socketLocalPort tells which). SOCKET_NONE on failure (socketLastError holds why).
int socketListen(uint16_t port, int backlog);
// The steps of socketListen, for a caller that reports each failure in its own words; false on failure.
bool socketSetReuseAddr(int fd);
bool socketBindAny(int fd, uint16_t port);        // IPv4 INADDR_ANY
bool socketBindLoopback(int fd, uint16_t port);   // 127.0.0.1 only: unreachable from other machines
// A TCP port on 127.0.0.1 that the kernel handed out a moment ago and that is free again (the socket that
// held it is closed); 0 when none could be had. Nothing keeps another program from taking it meanwhile.
uint16_t socketFreeLoopbackPort();
bool socketListenOn(int fd, int backlog);
// Takes one waiting connection: non-blocking with TCP_NODELAY. SOCKET_NONE when none is waiting
// (socketLastError() is then EAGAIN) or on failure. EINTR is retried. peerAddr may be null.
int socketAccept(int listenFd, uint32_t *peerAddr);
// The local port a socket is bound to (host order), 0 on failure.
uint16_t socketLocalPort(int fd);

// Sends up to len bytes (MSG_NOSIGNAL, EINTR retried): the count sent, SOCKET_AGAIN or SOCKET_ERROR.
ssize_t socketSend(int fd, const void *data, size_t len);
// Receives up to cap bytes (cap > 0; EINTR retried): the count, SOCKET_AGAIN, SOCKET_CLOSED or SOCKET_ERROR.
ssize_t socketRecv(int fd, void *buf, size_t cap);
// Waits up to timeoutMs for the socket to become writable; true when it is (or has an error to report).
bool socketWaitWritable(int fd, int timeoutMs);
// Waits up to timeoutMs for bytes (or a close) to read; true when there are.
bool socketWaitReadable(int fd, int timeoutMs);

// Closes *fd if it is a socket and sets it to SOCKET_NONE.
void socketClose(int *fd);

// Owns a descriptor for a scope (tests, the server's accept path); release() gives it up.
struct socketOwner {
	int fd = SOCKET_NONE;
	socketOwner() = default;
	explicit socketOwner(int f) : fd(f) {}
	socketOwner(const socketOwner &)            = delete;
	socketOwner &operator=(const socketOwner &) = delete;
	~socketOwner() { socketClose(&fd); }
	int release() {
		const int f = fd;
		fd          = SOCKET_NONE;
		return f;
	}
};
