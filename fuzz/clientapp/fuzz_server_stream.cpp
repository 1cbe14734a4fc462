// Random server streams through the network client: its framing and every handler, with a connected
// socket (a local socket pair) so that answers, drops and the clean-up of the client world run too.
#include "client/game/character.h"
#include "client/app/handler.h"
#include "client/app/network.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/character.h"
#include "common/game/packet.h"
#include "common/game/rope.h"
#include "common/platform/socket.h"

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <vector>

namespace {

int peer = SOCKET_NONE; // the far end of serverSocket; what the client sends is read and thrown away
u64 fakeNow = 1000;

u64 fakeClock() { return fakeNow; }
void onJoin() {}
void onReply(const char *, const char *) {}

void drainPeer() {
	static uint8_t sink[65536];
	while (peer != SOCKET_NONE && socketRecv(peer, sink, sizeof sink) > 0) {}
}

void reconnect() {
	socketClose(&peer);
	int fds[2];
	if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
	socketSetNonBlocking(fds[0]);
	socketSetNonBlocking(fds[1]);
	serverSocket    = fds[0];
	peer            = fds[1];
	connectionState = 1;
	lastPing        = fakeNow;
}

// Chunguses the renderer would have asked for, so that chunk data has somewhere to land.
void holdChunguses() {
	static const u8 at[][3] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {255, 127, 255}, {128, 64, 128}};
	for (const auto &a : at) {
		if (world[a[0]][a[1]][a[2]]) continue;
		chungus *c = chungusNew(a[0], a[1], a[2]);
		if (!c) continue;
		c->requestTime           = 1;
		world[a[0]][a[1]][a[2]] = c;
	}
}

// Hands the bytes to the client the way receives do: in slices, framing after each one.
void feed(const uint8_t *data, size_t size, size_t slice) {
	size_t off = 0;
	while (off < size) {
		if (recvBufLen == NET_CLIENT_RECV_BUF) break;
		size_t n = size - off < slice ? size - off : slice;
		if (n > NET_CLIENT_RECV_BUF - recvBufLen) n = NET_CLIENT_RECV_BUF - recvBufLen;
		memcpy(recvBuf + recvBufLen, data + off, n);
		recvBufLen += static_cast<u32>(n);
		off += n;
		clientParse();
		drainPeer();
		if (serverSocket == SOCKET_NONE) { // dropped: the rest goes to a new connection, as a reconnect would
			reconnect();
			holdChunguses();
		}
	}
	clientParse(); // what the 4096-message limit left over
	fakeNow += 100;
	clientTranceive();
	drainPeer();
}

// The bytes travel through the socket and the exchange itself receives them; the server may hang up
// right after sending them.
void sendThroughSocket(const uint8_t *data, size_t size, bool hangUp) {
	size_t off = 0;
	for (int round = 0; round < 64 && serverSocket != SOCKET_NONE; round++) {
		while (off < size) {
			const ssize_t n = socketSend(peer, data + off, size - off);
			if (n <= 0) break;
			off += static_cast<size_t>(n);
		}
		if (off == size && hangUp) socketClose(&peer);
		clientTranceive();
		drainPeer();
		if (off == size && (hangUp || recvBufLen == 0)) break;
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// The client's diagnostics would flood the log; the fuzzer and the sanitizers keep their own handle.
	if (FILE *null = fopen("/dev/null", "w")) stderr = null;
	beingListEntryInit();
	worldInit();
	clientClockMs      = fakeClock;
	clientSendWaitMs   = 0;
	clientOnJoin       = onJoin;
	clientConsoleReply = onReply;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	characterListReset();
	playerListReset();
	ropeListReset();
	handlerReset();
	player         = &characterList[0];
	characterCount = 1;
	characterInit(player);
	reconnect();
	holdChunguses();

	// The first byte chooses the road: straight into the receive buffer in slices of some size, or through
	// the socket, with or without the server hanging up afterwards.
	const uint8_t mode = size ? data[0] & 3 : 0;
	if (mode == 3 && size <= 65536) {
		sendThroughSocket(data, size, data[0] & 4);
	} else {
		const size_t slice = size ? 1 + static_cast<size_t>(data[0] >> 2) * 37 : 1;
		feed(data, size, slice);
	}

	// The same bytes as the content of a container, so that the walk inside containers sees them whole.
	if (size > 0 && size <= 65536 && serverSocket != SOCKET_NONE) {
		std::vector<uint8_t> box(packetContainerBound(size));
		box.resize(packetContainerBuild({data, size}, box));
		if (!box.empty()) feed(box.data(), box.size(), box.size());
	}
	clientFree();
	socketClose(&peer);
	return 0;
}
