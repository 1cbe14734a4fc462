// One main-loop pass of the real server (started in this process) while 8 local clients have the chunguses
// around the spawn streamed to them: the time of a pass, and the chunks that went out.
#include "common/platform/clock.h"
#include "server/net/client.h"
#include "server/app/mainloop.h"
#include "server/app/startup.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int CLIENTS = 8;

void BM_MainLoopPass8ClientsStreaming(benchmark::State &state) {
	static tempDir dir;   // the server changes into it; it stays for the process
	setenv("SKYVARA_DIR", dir.path.c_str(), 1);
	const int port          = serverProcFreePort();
	std::string a0 = "bench", a1 = "-worldSeed=4242", a2 = "-savegame=passbench", a3 = "-port=" + std::to_string(port);
	char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
	int code     = 0;
	if (!serverStartup(4, argv, &code)) {
		state.SkipWithError("start-up failed");
		return;
	}
	mainLoopState loop;
	const mainLoopSteps steps = serverLoopSteps();

	std::unique_ptr<testClient> clientsIn[CLIENTS];
	for (int i = 0; i < CLIENTS; i++) {
		clientsIn[i] = std::make_unique<testClient>();
		testClientConnect(clientsIn[i].get(), (uint16_t)port, ("Bench" + std::to_string(i)).c_str());
	}
	bool requested[CLIENTS] = {};
	size_t chunks           = 0;
	auto serviceClients     = [&] {
		for (int i = 0; i < CLIENTS; i++) {
			testClient *c = clientsIn[i].get();
			testClientPoll(c, 0);
			while (!c->inbox.empty()) {
				testClientMsg m = std::move(c->inbox.front());
				c->inbox.pop_front();
				if (m.type == MSG_CHUNK_DATA) chunks++;
				if (m.type != MSG_PLAYER_POS || requested[i]) continue;
				requested[i] = true;
				msgPlayerPos pos;
				const packet p{m.type, (uint32_t)m.payload.size(), m.payload.data(), PACKET_TO_CLIENT};
				if (!msgRead(p, &pos)) continue;
				const int cx = (int)std::floor(pos.pos.x) >> 8, cz = (int)std::floor(pos.pos.z) >> 8;
				// Everyone asks for the same 5 x 4 x 5 chunguses around the spawn (at most 128 requests queue).
				for (int dx = -2; dx <= 2; dx++)
					for (int dz = -2; dz <= 2; dz++)
						for (int y = 0; y < 4; y++)
							testClientSend(c, msgRequestChungus{{(uint8_t)(cx + dx), (uint8_t)y, (uint8_t)(cz + dz)}});
			}
		}
	};
	for (auto _ : state) {
		const uint64_t t0 = platformMonoNs();
		mainLoopPass(&loop, steps, platformMonoMs());
		state.SetIterationTime((double)(platformMonoNs() - t0) * 1e-9);
		state.PauseTiming();
		serviceClients();
		state.ResumeTiming();
	}
	state.counters["chunks"]         = (double)chunks;
	state.counters["chunks_per_pass"] = benchmark::Counter((double)chunks / (double)state.iterations());
	state.counters["clients"]        = (double)clientCount;
	for (auto &c : clientsIn) testClientClose(c.get());
	for (int i = 0; i < 20; i++) mainLoopPass(&loop, steps, platformMonoMs());
	serverShutdown();
}
BENCHMARK(BM_MainLoopPass8ClientsStreaming)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace
