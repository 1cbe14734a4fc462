// Client-side parse throughput of the chunk stream as the server sends it: chunkData messages packed into
// LZ4 containers, split, decompressed and read into chunk records.
#include "common/game/messages.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

// A chunk of plausible terrain: stone below, dirt, a grass top, air above, scattered ore.
msgChunkData terrainChunk(uint32_t seed, uint16_t x, uint16_t z) {
	msgChunkData c{};
	c.x = x;
	c.y = 256;
	c.z = z;
	for (int lx = 0; lx < 16; lx++)
		for (int lz = 0; lz < 16; lz++) {
			// One generator step per column: the same seed gives the same chunk on every run. The
			// height drawn from it is 6 to 10, so there is air above the grass in every column.
			seed             = seed * 1103515245u + 12345u;
			const int height = 6 + static_cast<int>((seed >> 16) % 5);
			for (int ly = 0; ly < 16; ly++) {
				uint8_t b = 0;
				if (ly < height - 3) b = ((seed >> (ly + 3)) & 63) == 0 ? 4 : 3;
				else if (ly < height) b = 1;
				else if (ly == height) b = 2;
				// Blocks are stored with z fastest, then y, then x: lx 1, ly 2, lz 3 goes to (16 +
				// 2) * 16 + 3 = 291.
				c.blocks[(lx * 16 + ly) * 16 + lz] = b;
			}
		}
	return c;
}

struct Stream {
	std::vector<uint8_t> bytes;
	size_t uncompressed = 0;
};

Stream chunkStream(int chunksPerContainer, int containers) {
	Stream s;
	std::vector<uint8_t> content;
	std::vector<uint8_t> one(NET_PACKET_BUFFER);
	int n = 0;
	for (int k = 0; k < containers; k++) {
		content.clear();
		for (int i = 0; i < chunksPerContainer; i++, n++) {
			// n runs on across containers, so each chunk has its own seed and place: n = 17 gives
			// x 16, z 16. The scratch buffer is reused, and only its first len bytes belong to
			// this message.
			const size_t len = msgBuild(one, terrainChunk(n, static_cast<uint16_t>(n % 16 * 16), static_cast<uint16_t>(n / 16 * 16)));
			content.insert(content.end(), one.begin(), one.begin() + len);
		}
		std::vector<uint8_t> box(packetContainerBound(content.size()));
		// The box starts at the worst-case size and is then cut to the bytes written, because the
		// containers are joined end to end without gaps.
		box.resize(packetContainerBuild(content, box));
		s.bytes.insert(s.bytes.end(), box.begin(), box.end());
		s.uncompressed += content.size();
	}
	return s;
}

struct Sink {
	msgChunkData chunk;
	uint64_t chunks = 0;
};

bool storeChunk(void *ctx, const packet &p) {
	auto *s = static_cast<Sink *>(ctx);
	if (p.type == MSG_CHUNK_DATA && msgRead(p, &s->chunk)) s->chunks++;
	return true;
}

void BM_ClientParseChunkContainers(benchmark::State &state) {
	const int perContainer = static_cast<int>(state.range(0));
	// Each argument gives 1,024 chunks in all, from 64 containers of 16 to 4 of 256, so the runs
	// differ only in the grouping.
	const Stream s         = chunkStream(perContainer, 1024 / perContainer);
	Sink sink;
	const packetReceiver r{PACKET_TO_CLIENT, -1, NET_CLIENT_RECV_BUF, 4096, storeChunk, &sink, nullptr};
	for (auto _ : state) {
		size_t off = 0;
		while (off < s.bytes.size()) {
			const packetSplitResult res = packetSplit(r, s.bytes.data() + off, s.bytes.size() - off);
			if (res.fatal || res.consumed == 0) state.SkipWithError("stream did not parse");
			off += res.consumed;
		}
		benchmark::DoNotOptimize(sink.chunk.blocks[0]);
	}
	// Counts bytes before compression, while the wire counter below counts the compressed stream.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.uncompressed));
	state.counters["wire_bytes_per_second"] =
	    benchmark::Counter(static_cast<double>(state.iterations() * s.bytes.size()), benchmark::Counter::kIsRate,
	                       benchmark::Counter::kIs1024);
	state.counters["ratio"] = static_cast<double>(s.uncompressed) / static_cast<double>(s.bytes.size());
}
BENCHMARK(BM_ClientParseChunkContainers)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
