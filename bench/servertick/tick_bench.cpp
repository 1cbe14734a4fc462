// CPU time of one server tick against the 4 ms a tick may take: over the generated spawn area alone, and
// with 32 players connected and moving (each sending its character every main-loop pass, which earns it
// a synchronisation pass). The mean comes from the framework, the median and 99th percentile per tick
// as counters (µs); with players also those of the two network passes around the tick.
#include "common/game/being.h"
#include "common/game/animal.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/messages.h"
#include "common/game/network.h"
#include "common/game/weather.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "server/sim/animal.h"
#include "server/sim/character.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "common/platform/clock.h"
#include "server/sim/being.h"
#include "server/sim/tick.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"
#include "server/sim/worldstartup.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

void spawnWorld() {
	static bool made = false;
	if (made) return;
	made = true;
	worldStartup(0x1234);
	bigchungusGenSpawn();
}

void reportPercentiles(benchmark::State &state, std::vector<double> &us) {
	if (us.empty()) return;
	std::sort(us.begin(), us.end());
	state.counters["p50_us"]    = us[us.size() / 2];
	state.counters["p99_us"]    = us[std::min(us.size() - 1, us.size() * 99 / 100)];
	state.counters["budget_us"] = 4000;
}

void BM_WorldTick(benchmark::State &state) {
	spawnWorld();
	tickReset();
	std::vector<double> us;
	us.reserve(1 << 16);
	for (auto _ : state) {
		const u64 t0 = platformMonoNs();
		worldTick();
		us.push_back(double(platformMonoNs() - t0) / 1000.0);
		// Whether it rains follows the shared generator, which any change to its other users moves: kept
		// dry, the figure compares the tick itself from one build to the next.
		rainIntensity = 0;
	}
	reportPercentiles(state, us);
}
BENCHMARK(BM_WorldTick)->Unit(benchmark::kMicrosecond);



u64 benchNow = 1000000;
u64 benchClock() { return benchNow; }

ssize_t pairSend(int fd, const void *d, size_t n) {
	const ssize_t r = send(fd, d, n, MSG_NOSIGNAL | MSG_DONTWAIT);
	if (r >= 0) return r;
	return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? SERVER_IO_AGAIN : SERVER_IO_ERROR;
}
ssize_t pairRecv(int fd, void *b, size_t n) {
	const ssize_t r = recv(fd, b, n, MSG_DONTWAIT);
	if (r > 0) return r;
	if (r == 0) return SERVER_IO_CLOSED;
	return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? SERVER_IO_AGAIN : SERVER_IO_ERROR;
}
void pairClose(int fd) { close(fd); }
int pairError() { return errno; }

struct players {
	int fd[32];
	u32 n = 0;
};

// Reads and drops what the server sent a player.
void drain(int fd) {
	static u8 buf[1 << 16];
	while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
	}
}

bool connectPlayers(players *p, u32 n) {
	serverIO    = {pairSend, pairRecv, pairClose, pairError};
	serverNowMs = benchClock;
	serverReset();
	for (u32 i = 0; i < n; i++) {
		int sv[2];
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
		fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
		int big = 1 << 22;
		setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
		setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
		if (serverAcceptSocket(sv[0]) < 0) return false;
		p->fd[i] = sv[1];
		char line[64];
		const size_t len = networkNameLine(line, sizeof line, ("p" + std::to_string(i)).c_str());
		send(sv[1], networkNativePreamble, networkNativePreambleLen, MSG_NOSIGNAL);
		send(sv[1], line, len, MSG_NOSIGNAL);
	}
	for (int k = 0; k < 8; k++) {
		serverHandleEvents();
		for (u32 i = 0; i < n; i++) drain(p->fd[i]);
	}
	p->n = n;
	for (u32 i = 0; i < n; i++)
		if (clients[i].state != CS_PLAYING) return false;
	return true;
}

void sendMoves(const players &p, u32 step) {
	u8 buf[NET_PACKET_BUFFER];
	for (u32 i = 0; i < p.n; i++) {
		msgCharacterUpdateToServer m{};
		const float a = float(step % 3600) * 0.01f + float(i);
		m.pos         = {float(world.spawn[0]) + 20.f * cosf(a), float(world.spawn[1]) + 2.f, float(world.spawn[2]) + 20.f * sinf(a)};
		m.vel         = {0.05f, 0, 0.05f};
		m.hp          = 20;
		m.miningTarget[0] = m.miningTarget[1] = m.miningTarget[2] = 65535;
		const size_t len  = msgBuild(buf, m);
		send(p.fd[i], buf, len, MSG_NOSIGNAL);
		clients[i].lastPing = i64(benchNow);   // fresh pings: the largest budgets
	}
}

void fillPools() {
	const vec s = {float(world.spawn[0]), float(world.spawn[1]) + 1.f, float(world.spawn[2])};
	for (int i = 0; i < 1000; i++) animalNew(vec{s.x + float(i % 40), s.y, s.z + float(i / 40)}, ANIMAL_BUNNY, -1);
	for (u32 i = 0; i < 1000; i++) {
		itemDropList[i].ent = entityNew(vec{s.x + float(i % 40), s.y, s.z - float(i / 40)}, vecZero());
		itemDropList[i].itm = {1, 1};
	}
	itemDropCount = 1000;
}

void BM_TickWith32Players(benchmark::State &state) {
	spawnWorld();
	static players p;
	static bool joined = false;
	if (!joined) {
		lInit();
		clRoot = lispCommonRoot();
		characterServerReset();
		animalListReset();
		entityReset();
		itemDropListReset();
		joined = connectPlayers(&p, 32);
		fillPools();
	}
	if (!joined) {
		state.SkipWithError("players could not join");
		return;
	}
	tickReset();
	updateWorldClock = benchClock;
	std::vector<double> tickUs, passUs;
	u32 step = 0;
	for (auto _ : state) {
		sendMoves(p, step++);
		benchNow += 4;   // one tick due per pass, as in a server that keeps up
		const u64 t0 = platformMonoNs();
		serverHandleEvents();
		const u64 t1 = platformMonoNs();
		updateWorld();
		const u64 t2 = platformMonoNs();
		serverHandleEvents();
		const u64 t3 = platformMonoNs();
		tickUs.push_back(double(t2 - t1) / 1000.0);
		passUs.push_back(double((t1 - t0) + (t3 - t2)) / 1000.0);
		state.PauseTiming();
		for (u32 i = 0; i < p.n; i++) drain(p.fd[i]);
		state.ResumeTiming();
	}
	reportPercentiles(state, tickUs);
	std::sort(passUs.begin(), passUs.end());
	if (!passUs.empty()) {
		state.counters["net_p50_us"] = passUs[passUs.size() / 2];
		state.counters["net_p99_us"] = passUs[std::min(passUs.size() - 1, passUs.size() * 99 / 100)];
	}
}
BENCHMARK(BM_TickWith32Players)->Unit(benchmark::kMicrosecond)->Iterations(4000);

}   // namespace
