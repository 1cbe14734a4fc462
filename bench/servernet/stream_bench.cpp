// Chunk streaming to local clients over socket pairs: each client requests the 9 generated surface
// chunguses around the world's centre and the server streams them through its send buffers and compression, the clients draining
// their sockets. Reports chunks per second, megabytes per second on the wire and the compression ratio.
#include "common/game/being.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "server/sim/character.h"
#include "server/net/client.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"
#include "server/app/session.h"
#include "server/sim/worldstartup.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Plays server and clients in one thread, so no call on either end of a socket pair may block.
// worldOnce prepares the world and routes the server's socket calls through the bench functions.
// streamChunks then connects the clients, fills their request queues directly and alternates
// serverHandleEvents with draining the client ends until requests, chunk queues and send buffers
// are empty. Wire bytes are measured at the client ends, while the chunk total is computed from
// spawnChunks.
ssize_t benchSend(int fd, const void *d, size_t n) {
	const ssize_t r = send(fd, d, n, MSG_NOSIGNAL | MSG_DONTWAIT);
	if (r >= 0) return r;
	return errno == EAGAIN ? SERVER_IO_AGAIN : SERVER_IO_ERROR;
}
ssize_t benchRecv(int fd, void *b, size_t n) {
	const ssize_t r = recv(fd, b, n, MSG_DONTWAIT);
	if (r > 0) return r;
	if (r == 0) return SERVER_IO_CLOSED;
	return errno == EAGAIN ? SERVER_IO_AGAIN : SERVER_IO_ERROR;
}
void benchClose(int fd) { close(fd); }
int benchErr() { return errno; }

// Non-null chunks in the nine requested chunguses, counted once; streamChunks multiplies it by the
// number of clients instead of parsing what arrives.
u32 spawnChunks = 0;

void worldOnce() {
	static bool done = false;
	if (done) return;
	done = true;
	worldStartup(0x2A);
	for (int x = 127; x <= 129; x++)
		for (int y = 17; y <= 17; y++)
			for (int z = 127; z <= 129; z++) {
				const chungus *g = bigchungusGetChungus(x, y, z);
				// Walks the nested chunk array as one flat run of 4096 pointers; null entries are
				// not counted.
				for (const chunk *const *p = &g->chunks[0][0][0]; p < &g->chunks[0][0][0] + 4096; p++) spawnChunks += *p != nullptr;
			}
	lInit();
	clRoot     = lispCommonRoot();
	serverIO   = {benchSend, benchRecv, benchClose, benchErr};
	serverSave = {};
	sessionInstall();
}

void streamChunks(benchmark::State &state) {
	worldOnce();
	sessionReset();
	const int n = static_cast<int>(state.range(0));
	std::vector<int> ends;
	for (int i = 0; i < n; i++) {
		int sv[2];
		socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
		fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
		fcntl(sv[1], F_SETFL, fcntl(sv[1], F_GETFL) | O_NONBLOCK);
		serverAcceptSocket(sv[0]);
		const std::string intro = "NATIVE\r\n\r\nb" + std::to_string(i) + "\n";
		send(sv[1], intro.data(), intro.size(), 0);
		ends.push_back(sv[1]);
	}
	static u8 sink[1 << 20];
	auto drain = [&] {
		u64 got = 0;
		for (int fd : ends) {
			for (;;) {
				// Zero, an error and an empty socket all end this client's turn, so the drain
				// cannot hang.
				const ssize_t r = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
				if (r <= 0) break;
				got += static_cast<u64>(r);
			}
		}
		return got;
	};
	// These passes take in the intro lines before timing starts, and the drain after them keeps
	// the joining traffic out of the wire count.
	for (int i = 0; i < 4; i++) serverHandleEvents();
	drain();
	for (int i = 0; i < n; i++) {
		// The middle of the central requested chungus: 128 * 256 + 128 = 32896 in x and z, 17 *
		// 256 + 128 = 4480 in y.
		if (clients[i].character) clients[i].character->pos = vec{128 * 256 + 128, 17 * 256 + 128, 128 * 256 + 128};
	}
	u64 wire = 0, chunks = 0;
	for (auto _ : state) {
		for (int i = 0; i < n; i++) {
			client *c = &clients[i];
			c->chungusRequestCount = 0;
			for (int x = 127; x <= 129; x++)
				for (int y = 17; y <= 17; y++)
					for (int z = 127; z <= 129; z++)
						c->chungusRequests[c->chungusRequestCount++] = {static_cast<u8>(x), static_cast<u8>(y), static_cast<u8>(z), 0};
		}
		// The state is tested before the pass, so the round that finds everything empty still runs
		// one last pass and drain.
		for (bool busy = true; busy;) {
			busy = false;
			for (int i = 0; i < n; i++) {
				client *c = &clients[i];
				c->flags |= CLIENT_F_UPDATED;   // as the client's own update every frame would
				busy |= c->chungusRequestCount || c->chunkQueueLen || c->sendBufLen;
			}
			serverHandleEvents();
			wire += drain();
		}
		chunks += static_cast<u64>(spawnChunks) * static_cast<u64>(n);
	}
	state.counters["chunks/s"] = benchmark::Counter(static_cast<double>(chunks), benchmark::Counter::kIsRate);
	state.counters["wireMB/s"] = benchmark::Counter(static_cast<double>(wire) / 1e6, benchmark::Counter::kIsRate);
	// Counts 4108 bytes per chunk against the bytes received, so a higher ratio means less
	// traffic; the fallback of 1 avoids dividing by zero.
	state.counters["ratio"]    = static_cast<double>(chunks * 4108) / static_cast<double>(wire ? wire : 1);
	for (int i = 0; i < n; i++) serverCloseSocket(static_cast<u32>(i));
	sessionReset();
}

} // namespace

BENCHMARK(streamChunks)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);
