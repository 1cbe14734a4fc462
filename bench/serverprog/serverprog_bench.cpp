// The server program from the outside: time from start to the banner for a new and for a saved world, the
// processor time an idle server uses (it must sleep, not spin), and with 32 players that do not stream, its
// processor time and how fast it answers a ping; and how fast one player gets the chunguses around the spawn.
#include "common/platform/clock.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int BANNER_TIMEOUT_MS = 60000;

double secondsSince(std::chrono::steady_clock::time_point t) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::vector<std::string> serverArgs(int port) {
	return {"-worldSeed=4242", "-savegame=bench", "-port=" + std::to_string(port)};
}

// Starts a server, waits for the banner and returns the seconds it took; stops it with SIGTERM.
double startToBanner(benchmark::State &state, const std::string &dir) {
	serverProc s;
	const auto t0 = std::chrono::steady_clock::now();
	if (!serverProcStart(&s, dir, serverArgs(serverProcFreePort())) || !serverProcWaitOut(&s, "Seed[", BANNER_TIMEOUT_MS)) {
		state.SkipWithError("no banner");
		return 0;
	}
	const double t = secondsSince(t0);
	serverProcSignal(&s, SIGTERM);
	if (serverProcWaitExit(&s, 30000) != 0) state.SkipWithError("no clean exit");
	return t;
}

void BM_StartupNewWorld(benchmark::State &state) {
	for (auto _ : state) {
		tempDir dir;
		state.SetIterationTime(startToBanner(state, dir.path));
	}
}
BENCHMARK(BM_StartupNewWorld)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StartupSavedWorld(benchmark::State &state) {
	tempDir dir;
	startToBanner(state, dir.path);   // writes the world once
	for (auto _ : state) state.SetIterationTime(startToBanner(state, dir.path));
}
BENCHMARK(BM_StartupSavedWorld)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Processor seconds of a process: the scheduler's own count in nanoseconds (/proc/<pid>/schedstat), else user
// + system time from /proc/<pid>/stat, which counts whole clock ticks and reads an idle server as 0 or 0.1 %.
double cpuSeconds(pid_t pid) {
	std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
	unsigned long long ns = 0;
	if (sched >> ns) return double(ns) * 1e-9;
	std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
	std::string line;
	std::getline(f, line);
	std::istringstream in(line.substr(line.rfind(')') + 2));
	std::string field;
	unsigned long long utime = 0, stime = 0;
	for (int i = 3; i <= 15 && in >> field; i++) {
		if (i == 14) utime = std::stoull(field);
		if (i == 15) stime = std::stoull(field);
	}
	return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void BM_IdleCpuPercent(benchmark::State &state) {
	for (auto _ : state) {
		tempDir dir;
		serverProc s;
		if (!serverProcStart(&s, dir.path, serverArgs(serverProcFreePort())) || !serverProcWaitOut(&s, "Seed[", BANNER_TIMEOUT_MS)) {
			state.SkipWithError("no banner");
			break;
		}
		std::this_thread::sleep_for(std::chrono::seconds(2));   // past the first autosave
		const double c0 = cpuSeconds(s.pid);
		const auto t0   = std::chrono::steady_clock::now();
		std::this_thread::sleep_for(std::chrono::seconds(10));
		const double cpu = cpuSeconds(s.pid) - c0;
		const double wall = secondsSince(t0);
		state.SetIterationTime(wall);
		state.counters["cpu_percent"] = 100.0 * cpu / wall;
		serverProcSignal(&s, SIGTERM);
		serverProcWaitExit(&s, 30000);
	}
}
BENCHMARK(BM_IdleCpuPercent)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

constexpr int PLAYERS    = 32;
constexpr int PINGS      = 2000;
constexpr int JOIN_MS    = 30000;
constexpr int CPU_WINDOW = 3;   // seconds

// Reads whatever the players were sent and forgets it (keep-alives, the others' joins).
void drainPlayers(std::unique_ptr<testClient> *players) {
	for (int i = 0; i < PLAYERS; i++) {
		testClientPoll(players[i].get(), 0);
		players[i]->inbox.clear();
	}
}

// 32 players joined and standing still: the server's processor use over a few seconds, then the round
// trip of pings sent by the players in turn (send to answer, as the player sees it).
void BM_Idle32PlayersCpuAndPing(benchmark::State &state) {
	for (auto _ : state) {
		tempDir dir;
		serverProc s;
		const int port = serverProcFreePort();
		if (!serverProcStart(&s, dir.path, serverArgs(port)) || !serverProcWaitOut(&s, "Seed[", BANNER_TIMEOUT_MS)) {
			state.SkipWithError("no banner");
			break;
		}
		std::unique_ptr<testClient> players[PLAYERS];
		bool joined = true;
		for (int i = 0; i < PLAYERS && joined; i++) {
			players[i]             = std::make_unique<testClient>();
			players[i]->answerPing = false;   // a ping of ours must meet the server's answer, nothing else
			joined = testClientConnect(players[i].get(), (uint16_t)port, ("Idle" + std::to_string(i)).c_str());
		}
		// The admission ends with the server's own ping.
		testClientMsg m;
		for (int i = 0; i < PLAYERS && joined; i++) joined = testClientWaitFor(players[i].get(), MSG_PING_PONG, &m, JOIN_MS);
		if (!joined) {
			state.SkipWithError("players did not join");
			break;
		}
		std::this_thread::sleep_for(std::chrono::seconds(2));   // past the first autosave and the joins' saves
		drainPlayers(players);

		const double c0 = cpuSeconds(s.pid);
		const auto t0   = std::chrono::steady_clock::now();
		while (secondsSince(t0) < CPU_WINDOW) {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			drainPlayers(players);
		}
		const double cpu  = cpuSeconds(s.pid) - c0;
		const double wall = secondsSince(t0);

		std::vector<double> rttUs;
		rttUs.reserve(PINGS);
		for (int i = 0; i < PINGS; i++) {
			testClient *c     = players[i % PLAYERS].get();
			const uint64_t ns = platformMonoNs();
			if (!testClientSend(c, msgPingPong{}) || !testClientWaitFor(c, MSG_PING_PONG, &m, 5000)) {
				state.SkipWithError("a ping went unanswered");
				break;
			}
			rttUs.push_back((double)(platformMonoNs() - ns) / 1000.0);
			c->inbox.clear();
		}
		state.SetIterationTime(wall);
		state.counters["cpu_percent"] = 100.0 * cpu / wall;
		if (!rttUs.empty()) {
			std::sort(rttUs.begin(), rttUs.end());
			state.counters["ping_p50_us"] = rttUs[rttUs.size() / 2];
			state.counters["ping_p99_us"] = rttUs[rttUs.size() * 99 / 100];
			state.counters["ping_max_us"] = rttUs.back();
		}
		for (auto &p : players) testClientClose(p.get());
		serverProcSignal(&s, SIGTERM);
		serverProcWaitExit(&s, 30000);
	}
}
BENCHMARK(BM_Idle32PlayersCpuAndPing)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// One player asks for the 5 x 4 x 5 chunguses around the spawn and pings 60 times a second, as a client's
// frames do: seconds until every one of them is loaded, and the chunks that came.
void BM_StreamSpawnArea(benchmark::State &state) {
	for (auto _ : state) {
		tempDir dir;
		serverProc s;
		const int port = serverProcFreePort();
		if (!serverProcStart(&s, dir.path, serverArgs(port)) || !serverProcWaitOut(&s, "Seed[", BANNER_TIMEOUT_MS)) {
			state.SkipWithError("no banner");
			break;
		}
		testClient c;
		c.answerPing = false;
		msgPlayerPos pos;
		if (!testClientConnect(&c, (uint16_t)port, "Streamer") || !testClientWaitMsg(&c, MSG_PLAYER_POS, &pos, JOIN_MS)) {
			state.SkipWithError("no join");
			break;
		}
		const int cx = (int)std::floor(pos.pos.x) >> 8, cz = (int)std::floor(pos.pos.z) >> 8;
		int wanted = 0;
		for (int dx = -2; dx <= 2; dx++)
			for (int dz = -2; dz <= 2; dz++)
				for (int y = 0; y < 4; y++, wanted++)
					testClientSend(&c, msgRequestChungus{{(uint8_t)(cx + dx), (uint8_t)y, (uint8_t)(cz + dz)}});
		int loaded = 0, chunks = 0;
		const uint64_t t0 = platformMonoNs();
		uint64_t lastPing = 0;
		while (loaded < wanted && platformMonoNs() - t0 < 60000000000ull && !c.closed) {
			if (platformMonoNs() - lastPing >= 16666667) {
				lastPing = platformMonoNs();
				testClientSend(&c, msgPingPong{});
			}
			testClientPoll(&c, 2);
			for (const testClientMsg &m : c.inbox) {
				loaded += m.type == MSG_SET_CHUNGUS_LOADED;
				chunks += m.type == MSG_CHUNK_DATA;
			}
			c.inbox.clear();
		}
		const double secs = (double)(platformMonoNs() - t0) * 1e-9;
		if (loaded < wanted) state.SkipWithError("not every chungus arrived");
		state.SetIterationTime(secs);
		state.counters["chunguses"] = loaded;
		state.counters["chunks"]    = chunks;
		testClientClose(&c);
		serverProcSignal(&s, SIGTERM);
		serverProcWaitExit(&s, 30000);
	}
}
BENCHMARK(BM_StreamSpawnArea)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
