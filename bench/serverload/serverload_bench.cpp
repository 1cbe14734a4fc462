// The real server with players streaming the world over loopback, as the game's client does: each walks in
// a direction of its own, sends its character 20 times a second, asks for every chungus whose centre lies
// within the view distance (farthest first, again after 3 s without an answer) and gives up the ones it
// left behind. Beside them a light player sends nothing but a ping every 50 ms. Reported: the round trips
// of the light player's pings and of one streaming player's (whose answer may wait behind its own queued
// chunks) as p50, p99, p99.9 and maximum, the chunks per second all players received together, and the
// chunguses still outstanding at the end, and how long the first load of every player's view took with
// the chunks per second during it (the server's streaming capacity: it is busy all that time).
//
// The server has 32 slots: 31 streaming players and the light one fill them. The players are driven by a
// few threads of this process so that reading 32 streams never delays the light player's clock; the
// server itself is the unchanged program.
#include "common/platform/clock.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cmath>
#include <csignal>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int JOIN_MS            = 30000;
constexpr int WINDOW_S           = 15;
constexpr uint64_t PING_NS       = 50000000;    // the light player's ping period
constexpr uint64_t UPDATE_NS     = 50000000;    // 20 character updates a second
constexpr uint64_t WANT_NS       = 250000000;   // how often a player looks for chunguses to ask for
constexpr uint64_t REQUEST_AGAIN_NS = 3000000000ull;
constexpr float VIEW             = 384.f + 256.f;   // the default view distance plus a chungus, as the client asks
constexpr float WALK_PER_S       = 10.f;
constexpr int STREAM_THREADS     = 3;

struct cell {
	uint64_t requestedNs;
	bool loaded;
};

struct benchPlayer {
	testClient c;
	bool streams = false;   // walks, sends its state and asks for the world
	bool pings   = false;   // sends a ping every PING_NS and times the answer
	float x = 0, y = 0, z = 0, dirX = 0, dirZ = 0;
	std::map<uint32_t, cell> cells;
	uint64_t lastUpdateNs = 0, lastWantNs = 0, pingSentNs = 0, nextPingNs = 0;
	std::vector<double> rttUs;
	uint64_t chunks = 0;
	uint64_t loadedAllNs = 0;   // when it first held every chungus in view
};

// Chunks received by all players in each tenth of a second of the window.
constexpr int BINS = WINDOW_S * 10 + 10;
std::atomic<uint64_t> chunkBins[BINS];
uint64_t windowStartNs;

void countChunk(uint64_t now) {
	const uint64_t bin = (now - windowStartNs) / 100000000ull;
	chunkBins[bin < BINS ? bin : BINS - 1].fetch_add(1, std::memory_order_relaxed);
}

uint32_t cellKey(int x, int y, int z) { return (uint32_t)x | (uint32_t)y << 8 | (uint32_t)z << 16; }

void sendState(benchPlayer *p) {
	msgCharacterUpdateToServer m{};
	m.pos          = {p->x, p->y, p->z};
	m.rot[0]       = std::atan2(p->dirZ, p->dirX) * 57.29578f;
	m.vel          = {p->dirX * WALK_PER_S / 250.f, 0.f, p->dirZ * WALK_PER_S / 250.f};
	m.hp           = 20;
	m.miningTarget[0] = m.miningTarget[1] = m.miningTarget[2] = 65535;
	testClientSend(&p->c, m);
}

// Asks for the chunguses in view that are neither held nor recently asked for, farthest first, and gives
// up the ones out of view.
void wantChunguses(benchPlayer *p, uint64_t now) {
	const int cx = (int)p->x >> 8, cy = (int)p->y >> 8, cz = (int)p->z >> 8;
	const int n  = (int)std::ceil(VIEW / 256.f) + 1;
	std::vector<std::pair<float, uint32_t>> asks;
	for (int X = std::max(cx - n, 0); X < std::min(cx + n, 256); X++) {
		for (int Y = std::max(cy - n, 0); Y < std::min(cy + n, 128); Y++) {
			for (int Z = std::max(cz - n, 0); Z < std::min(cz + n, 256); Z++) {
				const float dx = X * 256.f + 128.f - p->x, dy = Y * 256.f + 128.f - p->y, dz = Z * 256.f + 128.f - p->z;
				const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
				if (!(d < VIEW)) continue;
				const uint32_t k = cellKey(X, Y, Z);
				auto it          = p->cells.find(k);
				if (it == p->cells.end()) {
					p->cells[k] = {now, false};
					asks.push_back({d, k});
				} else if (!it->second.loaded && it->second.requestedNs + REQUEST_AGAIN_NS < now) {
					it->second.requestedNs = now;
					asks.push_back({d, k});
				}
			}
		}
	}
	std::sort(asks.begin(), asks.end(), [](auto &a, auto &b) { return a.first > b.first; });
	for (auto &[d, k] : asks) testClientSend(&p->c, msgRequestChungus{{(uint8_t)k, (uint8_t)(k >> 8), (uint8_t)(k >> 16)}});
	for (auto it = p->cells.begin(); it != p->cells.end();) {
		const int X = it->first & 255, Y = it->first >> 8 & 255, Z = it->first >> 16 & 255;
		const float dx = X * 256.f + 128.f - p->x, dy = Y * 256.f + 128.f - p->y, dz = Z * 256.f + 128.f - p->z;
		if (dx * dx + dy * dy + dz * dz <= VIEW * VIEW) {
			++it;
			continue;
		}
		testClientSend(&p->c, msgChungusUnsubPlayer{{(uint8_t)X, (uint8_t)Y, (uint8_t)Z}});
		it = p->cells.erase(it);
	}
}

void takeInbox(benchPlayer *p, uint64_t now) {
	for (const testClientMsg &m : p->c.inbox) {
		if (m.type == MSG_CHUNK_DATA) {
			p->chunks++;
			countChunk(now);
		} else if (m.type == MSG_SET_CHUNGUS_LOADED && m.payload.size() >= 3) {
			auto it = p->cells.find(cellKey(m.payload[0], m.payload[1], m.payload[2]));
			if (it != p->cells.end()) it->second.loaded = true;
			if (!p->loadedAllNs && std::all_of(p->cells.begin(), p->cells.end(), [](auto &c) { return c.second.loaded; }))
				p->loadedAllNs = now;
		} else if (m.type == MSG_PING_PONG && p->pings && p->pingSentNs) {
			p->rttUs.push_back((double)(now - p->pingSentNs) / 1000.0);
			p->pingSentNs = 0;
		}
	}
	p->c.inbox.clear();
}

void timers(benchPlayer *p, uint64_t now) {
	if (p->pings && p->pingSentNs == 0 && now >= p->nextPingNs) {
		p->pingSentNs = now;
		p->nextPingNs = now + PING_NS;
		testClientSend(&p->c, msgPingPong{});
	}
	if (!p->streams) return;
	if (now - p->lastUpdateNs >= UPDATE_NS) {
		const float dt  = p->lastUpdateNs ? (float)(now - p->lastUpdateNs) * 1e-9f : 0.f;
		p->lastUpdateNs = now;
		p->x += p->dirX * WALK_PER_S * dt;
		p->z += p->dirZ * WALK_PER_S * dt;
		sendState(p);
	}
	if (now - p->lastWantNs >= WANT_NS) {
		p->lastWantNs = now;
		wantChunguses(p, now);
	}
}

void drive(std::vector<benchPlayer *> players, const std::atomic<bool> *stop) {
	std::vector<pollfd> fds(players.size());
	while (!stop->load(std::memory_order_relaxed)) {
		for (size_t i = 0; i < players.size(); i++) fds[i] = {players[i]->c.fd, POLLIN, 0};
		poll(fds.data(), fds.size(), 1);
		for (size_t i = 0; i < players.size(); i++) {
			benchPlayer *p = players[i];
			if (fds[i].revents) {
				for (int k = 0; k < 64 && testClientPoll(&p->c, 0) > 0; k++) {}
			}
			const uint64_t now = platformMonoNs();
			takeInbox(p, now);
			timers(p, now);
		}
	}
}

// The server's profiler report, asked for by the light player after the window; the average and worst
// case of a named entry in ms (0 when missing).
std::string serverProfile(testClient *c) {
	msgLispSExpr e{};
	e.id = 7;
	snprintf(e.text, sizeof e.text, "(prof)");
	msgLispSExpr reply{};
	if (!testClientSend(c, e) || !testClientWaitMsg(c, MSG_LISP_SEXPR, &reply, 10000)) return {};
	return reply.text;
}

std::pair<double, double> profileEntry(const std::string &report, const std::string &name) {
	const size_t at = report.find(" " + name + " ");
	if (at == std::string::npos) return {0, 0};
	double avg = 0, worst = 0;
	const size_t a = report.find("Avg.:", at), w = report.find("WorstCase:", at);
	if (a != std::string::npos) avg = std::atof(report.c_str() + a + 5);
	if (w != std::string::npos) worst = std::atof(report.c_str() + w + 10);
	return {avg, worst};
}

struct percentiles {
	double p50 = 0, p99 = 0, p999 = 0, max = 0;
};

percentiles percentilesOf(std::vector<double> v) {
	percentiles r;
	if (v.empty()) return r;
	std::sort(v.begin(), v.end());
	auto at = [&](double q) { return v[std::min(v.size() - 1, (size_t)(q * (double)v.size()))]; };
	r.p50 = at(0.5), r.p99 = at(0.99), r.p999 = at(0.999), r.max = v.back();
	return r;
}

void BM_ServerUnderStreamingLoad(benchmark::State &state) {
	const int streamers = (int)state.range(0);
	for (auto _ : state) {
		tempDir dir;
		serverProc s;
		const int port = serverProcFreePort();
		if (!serverProcStartServing(&s, dir.path, {"-worldSeed=4242", "-savegame=load", "-port=" + std::to_string(port)})) {
			state.SkipWithError("no banner");
			break;
		}
		std::vector<std::unique_ptr<benchPlayer>> players;
		bool joined = true;
		for (int i = 0; i <= streamers && joined; i++) {
			auto p     = std::make_unique<benchPlayer>();
			p->streams = i < streamers;
			// The first streamer and the light player time pings of their own, so they leave the server's
			// pings unanswered; the others keep the ping bouncing as the game's client does.
			p->pings        = i == 0 || i == streamers;
			p->c.answerPing = !p->pings;
			joined          = testClientConnect(&p->c, (uint16_t)port, ("Load" + std::to_string(i)).c_str());
			p->c.containerBuf.resize(NET_CONTAINER_BUF);
			players.push_back(std::move(p));
		}
		for (int i = 0; i <= streamers && joined; i++) {
			benchPlayer *p = players[i].get();
			msgPlayerPos pos;
			joined = testClientWaitMsg(&p->c, MSG_PLAYER_POS, &pos, JOIN_MS);
			p->x = pos.pos.x, p->y = pos.pos.y, p->z = pos.pos.z;
			const float a = 6.2831853f * (float)i / (float)std::max(streamers, 1);
			p->dirX = std::cos(a), p->dirZ = std::sin(a);
		}
		if (!joined) {
			state.SkipWithError("players did not join");
			break;
		}
		for (auto &p : players) {
			testClientPoll(&p->c, 0);
			p->c.inbox.clear();
		}

		std::atomic<bool> stop{false};
		std::vector<std::thread> threads;
		threads.emplace_back(drive, std::vector<benchPlayer *>{players[streamers].get()}, &stop);   // light
		threads.emplace_back(drive, std::vector<benchPlayer *>{players[0].get()}, &stop);           // timed streamer
		std::vector<benchPlayer *> groups[STREAM_THREADS];
		for (int i = 1; i < streamers; i++) groups[i % STREAM_THREADS].push_back(players[i].get());
		for (auto &g : groups) {
			if (!g.empty()) threads.emplace_back(drive, g, &stop);
		}
		for (auto &b : chunkBins) b = 0;
		const uint64_t t0 = windowStartNs = platformMonoNs();
		std::this_thread::sleep_for(std::chrono::seconds(WINDOW_S));
		stop = true;
		for (auto &t : threads) t.join();
		const double secs = (double)(platformMonoNs() - t0) * 1e-9;

		uint64_t chunks = 0, outstanding = 0, loadedAllNs = t0;
		bool dropped    = false;
		for (auto &p : players) {
			if (p->streams) loadedAllNs = std::max(loadedAllNs, p->loadedAllNs ? p->loadedAllNs : platformMonoNs());
			chunks += p->chunks;
			dropped |= p->c.closed;
			for (auto &[k, c] : p->cells) outstanding += !c.loaded;
		}
		if (dropped) state.SkipWithError("the server closed a player");
		const percentiles light = percentilesOf(players[streamers]->rttUs);
		const percentiles heavy = percentilesOf(players[0]->rttUs);
		state.SetIterationTime(secs);
		state.counters["light_p50_ms"]   = light.p50 / 1000;
		state.counters["light_p99_ms"]   = light.p99 / 1000;
		state.counters["light_p999_ms"]  = light.p999 / 1000;
		state.counters["light_max_ms"]   = light.max / 1000;
		state.counters["light_pings"]    = (double)players[streamers]->rttUs.size();
		state.counters["stream_p50_ms"]  = heavy.p50 / 1000;
		state.counters["stream_p99_ms"]  = heavy.p99 / 1000;
		state.counters["stream_p999_ms"] = heavy.p999 / 1000;
		state.counters["stream_max_ms"]  = heavy.max / 1000;
		state.counters["chunks_per_s"]   = (double)chunks / secs;
		state.counters["outstanding"]    = (double)outstanding;
		// The first load of the view around the spawn keeps the server busy: its chunks over its duration.
		uint64_t burst       = 0;
		const uint64_t bins  = std::min<uint64_t>((loadedAllNs - t0 + 99999999) / 100000000ull, BINS);
		for (uint64_t b = 0; b < bins; b++) burst += chunkBins[b];
		state.counters["first_load_s"]        = (double)bins / 10;
		state.counters["first_load_chunks_per_s"] = bins ? (double)burst / ((double)bins / 10) : 0;
		const std::string report = serverProfile(&players[streamers]->c);
		fprintf(stderr, "%s", report.c_str());
		const auto events = profileEntry(report, "serverHandleEvents"), world = profileEntry(report, "updateWorld");
		state.counters["events_avg_ms"]   = events.first;
		state.counters["events_worst_ms"] = events.second;
		state.counters["world_avg_ms"]    = world.first;
		state.counters["world_worst_ms"]  = world.second;
		for (auto &p : players) testClientClose(&p->c);
		serverProcStop(&s);
	}
}
BENCHMARK(BM_ServerUnderStreamingLoad)->Arg(31)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
