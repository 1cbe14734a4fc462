// The server program from the outside: time from start to the banner for a new and for a saved world, and
// the processor time an idle server uses (it must sleep, not spin).
#include "tests/support/serverproc.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

// Processor seconds (user + system) of a process from /proc/<pid>/stat.
double cpuSeconds(pid_t pid) {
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

} // namespace
