// The scripted server and the fixture of the network client's tests.
#include "tests/client/app/fakeserver.h"

#include "client/game/character.h"
#include "client/app/handler.h"
#include "client/app/sender.h"
#include "client/game/action.h"
#include "client/game/hook.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/packet.h"
#include "common/game/rope.h"
#include "common/platform/clock.h"
#include "common/platform/socket.h"

#include <cstring>

// Plays the server's side of a connection to the client under test, over real loopback sockets and
// in the same thread. Bytes from the client gather in the server's buffer, from which readBytes
// takes the unframed greeting and readMessages the framed messages after it. In the other
// direction a test sends bytes through the socket, or puts them straight into the client's receive
// buffer with feed. Hooks installed by SetUp record joins, menu openings, errors and console
// replies in these globals. SetUp must have opened the listening socket before connectClient can
// be used.
u64 fakeNowMs;
int fakeJoins;
int fakeMenus;
std::string fakeMenuError;
std::vector<std::pair<std::string, std::string>> fakeReplies;

void fakeSleepMs(int ms) { platformSleepUs(static_cast<uint32_t>(ms) * 1000u); }
// Deadlines use this real clock, because fakeNowMs stands still until a test moves it and a wait
// measured by it would not end.
u64 fakeRealMs() { return platformMonoMs(); }

bool fakeServer::listen() {
	// Port 0 lets the system choose a free one, which is then read back, so test runs side by side
	// do not collide. A failed listen leaves port at 0 and returns false.
	listenFd = socketListen(0, 8);
	port     = listenFd >= 0 ? socketLocalPort(listenFd) : 0;
	return port != 0;
}

bool fakeServer::accept(int timeoutMs) {
	// Waiting first turns a client that never connects into a false result instead of a hang.
	// Bytes left from an earlier connection are dropped so they cannot mix with the new one.
	if (!socketWaitReadable(listenFd, timeoutMs)) return false;
	in.clear();
	fd = socketAccept(listenFd, nullptr);
	return fd >= 0;
}

// Only the accepted connection goes; the listening socket stays open, so the client can connect
// again.
void fakeServer::close() { socketClose(&fd); }

fakeServer::~fakeServer() {
	socketClose(&fd);
	socketClose(&listenFd);
}

// Makes at most one receive. A timeout, a closed peer and an error all simply add nothing, and the
// callers loop until their deadline.
static void readSome(fakeServer *s, int timeoutMs) {
	if (s->fd < 0 || !socketWaitReadable(s->fd, timeoutMs)) return;
	uint8_t buf[65536];
	const ssize_t n = socketRecv(s->fd, buf, sizeof buf);
	if (n > 0) s->in.insert(s->in.end(), buf, buf + n);
}

std::string fakeServer::readBytes(size_t n, int timeoutMs) {
	const u64 end = fakeRealMs() + static_cast<u64>(timeoutMs);
	while (in.size() < n && fakeRealMs() < end) readSome(this, 10);
	// After a timeout this returns what there is: with 6 bytes buffered and 10 wanted, it gives 6.
	// Surplus bytes stay in the buffer for the next read.
	const size_t take = in.size() < n ? in.size() : n;
	std::string s(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
	in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
	return s;
}

static bool collect(void *ctx, const packet &p) {
	// The payload is copied, because the bytes it points to are erased from the buffer after the
	// split.
	static_cast<std::vector<fakeMsg> *>(ctx)->push_back({p.type, std::vector<uint8_t>(p.data, p.data + p.len)});
	return true;
}

std::vector<fakeMsg> fakeServer::readMessages(int timeoutMs) {
	// Keeps reading for the whole time even when a message is already there, since it cannot know
	// whether more will follow. A call therefore costs its full timeout.
	const u64 end = fakeRealMs() + static_cast<u64>(timeoutMs);
	while (fakeRealMs() < end) readSome(this, 5);
	std::vector<fakeMsg> out;
	const packetReceiver r{PACKET_TO_SERVER, 0, NET_SERVER_RECV_BUF, 0, collect, &out, nullptr};
	const packetSplitResult res = packetSplit(r, in.data(), in.size());
	// Only complete messages are removed; the start of an unfinished one waits for the next call.
	in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(res.consumed));
	return out;
}

std::vector<fakeMsg> fakeSendBufMessages() {
	std::vector<fakeMsg> out;
	const packetReceiver r{PACKET_TO_SERVER, 0, NET_SERVER_RECV_BUF, 0, collect, &out, nullptr};
	// Starts behind the part already written: with 100 bytes queued and 40 sent, the remaining 60
	// are split. The send buffer's positions are left as they are, so looking does not affect what
	// is sent.
	packetSplit(r, sendBuf + sendBufSent, sendBufLen - sendBufSent);
	return out;
}

bool fakeServer::sendRaw(const void *data, size_t len) {
	const auto *p = static_cast<const uint8_t *>(data);
	while (len) {
		const ssize_t n = socketSend(fd, p, len);
		// A full socket buffer is not a failure, so it is tested before the general check. A send
		// may also take only part of the data, hence the advancing pointer.
		if (n == SOCKET_AGAIN) {
			socketWaitWritable(fd, 100);
			continue;
		}
		if (n <= 0) return false;
		p += n;
		len -= static_cast<size_t>(n);
	}
	return true;
}

std::vector<uint8_t> fakeFrame(uint8_t type, const std::vector<uint8_t> &payload) {
	const uint32_t len = static_cast<uint32_t>(payload.size());
	// The stride covers header, payload and padding, and the zero fill provides the padding bytes.
	std::vector<uint8_t> b(packetStride(PACKET_TO_CLIENT, len), 0);
	const uint32_t h = packetHeader(type, len);
	// Writes the header lowest byte first whatever the machine's byte order: 0x01020304 becomes 04
	// 03 02 01.
	for (int i = 0; i < 4; i++) b[i] = static_cast<uint8_t>(h >> (8 * i));
	memcpy(b.data() + 4, payload.data(), payload.size());
	return b;
}

std::vector<uint8_t> fakeContainer(const std::vector<uint8_t> &in) {
	std::vector<uint8_t> out(packetContainerBound(in.size()));
	// The buffer is first sized for the worst case, then cut to the length actually built.
	out.resize(packetContainerBuild(in, out));
	return out;
}

static void onJoin() { fakeJoins++; }
static void onMenu() { fakeMenus++; }
static void onError(const char *t) { fakeMenuError = t; }
static void onReply(const char *name, const char *text) { fakeReplies.emplace_back(name, text); }

void ClientNet::SetUp() {
	beingListEntryInit();
	worldInit();
	characterListReset();
	playerListReset();
	hookListReset();
	entityReset();
	ropeListReset();
	networkCountersReset();
	clientNetworkReset();
	handlerReset();
	senderReset();
	actionReset();
	senderInstall();
	player         = &characterList[0];
	characterCount = 1;
	characterInit(player);
	fakeNowMs = 1000000;
	fakeJoins = fakeMenus = 0;
	fakeMenuError.clear();
	fakeReplies.clear();
	// The variable is read at each call, so a test moves the client's time just by changing
	// fakeNowMs.
	clientClockMs      = [] { return fakeNowMs; };
	clientOnJoin       = onJoin;
	clientOpenMainMenu = onMenu;
	clientMenuSetError = onError;
	clientConsoleReply = onReply;
	// Must come before the next line, since the port is known only once the socket listens.
	ASSERT_TRUE(srv.listen());
	clientServerPort = srv.port;
	strcpy(serverName, "127.0.0.1");
}

void ClientNet::TearDown() {
	clientNetworkReset();
	srv.close();
}

void ClientNet::connectClient(const char *name) {
	// The name is set before clientInit because the greeting carries it.
	snprintf(playerName, sizeof playerName, "%s", name);
	clientInit();
	ASSERT_NE(serverSocket, SOCKET_NONE);
	// The client connects before anyone accepts; the system holds the finished connection in the
	// listening socket's queue, so one thread is enough.
	ASSERT_TRUE(srv.accept());
	char line[64];
	const size_t n = networkNameLine(line, sizeof line, name);
	// Besides checking the greeting, this takes it out of the buffer, so a later readMessages
	// begins at a message header.
	ASSERT_EQ(srv.readBytes(networkNativePreambleLen + n), std::string(networkNativePreamble) + std::string(line, n));
}

void ClientNet::feed(const std::vector<uint8_t> &bytes) {
	// Bytes are appended to what the parser has not consumed yet, so a test can feed a message in
	// pieces. The check keeps the copy inside the receive buffer.
	ASSERT_LE(recvBufLen + bytes.size(), NET_CLIENT_RECV_BUF);
	memcpy(recvBuf + recvBufLen, bytes.data(), bytes.size());
	recvBufLen += static_cast<u32>(bytes.size());
	clientParse();
}
