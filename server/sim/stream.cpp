// Chunk streaming and being-list sync.
#include "server/sim/stream.h"

#include "common/game/messages.h"
#include "common/game/packet.h"
#include "common/game/packetWire.h"
#include "common/game/profiler.h"
#include "server/sim/animalsync.h"
#include "server/sim/character.h"
#include "server/sim/fire.h"
#include "server/sim/itemdropsync.h"
#include "server/sim/projectilesync.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

static vec playerPos(const client *c) {
	if (c->character) return c->character->pos;
	return vec{static_cast<float>(world.spawn[0]), static_cast<float>(world.spawn[1]), static_cast<float>(world.spawn[2])};
}

static constexpr u32 CHUNK_DATA_BYTES = 4108;   // one chunkData message, header included

// Chunks packed into containers of their own, shared by every native connection that is sent the chunk:
// players near each other ask for the same chunks, and compressing each once saves most of the work. A
// copy is used only while the chunk's position and blocks, all that the message holds, equal the ones it
// was made of, so a write to the chunk drops it for good. Direct-mapped by the chunk's position; a
// collision replaces the older copy. Pages of the table that no chunk used cost no memory.
constexpr u32 PACKED_CHUNK_SLOTS = 4096;
constexpr u32 PACKED_CHUNK_MAX   = 4160;   // at least packetContainerBound(CHUNK_DATA_BYTES)
struct packedChunk {
	u16 x, y, z;
	u16 used;
	u32 len;
	u8 blocks[4096];
	u8 packed[PACKED_CHUNK_MAX];
};
static packedChunk packedChunks[PACKED_CHUNK_SLOTS];

static packedChunk *packedChunkFor(const chunk *ch, const u8 *message) {
	const u32 h    = ((u32)(ch->x >> 4) * 73856093u) ^ ((u32)(ch->y >> 4) * 19349663u) ^ ((u32)(ch->z >> 4) * 83492791u);
	packedChunk *p = &packedChunks[h % PACKED_CHUNK_SLOTS];
	if (p->used && p->x == ch->x && p->y == ch->y && p->z == ch->z && memcmp(p->blocks, ch->data, 4096) == 0) return p;
	const size_t n = packetContainerBuild(std::span<const u8>(message, CHUNK_DATA_BYTES), p->packed);
	p->used        = n != 0 && n < CHUNK_DATA_BYTES;
	if (!p->used) return nullptr;
	p->x = ch->x, p->y = ch->y, p->z = ch->z;
	p->len = static_cast<u32>(n);
	memcpy(p->blocks, ch->data, 4096);
	return p;
}

static void sendChunk(u32 slot, chunk *ch) {
	u8 *d = packetBuffer;
	wirePutU32(d, packetHeader(MSG_CHUNK_DATA, CHUNK_DATA_BYTES - 4));
	memcpy(d + 4, &ch->data[0][0][0], 4096);
	wirePutU16(d + 4100, ch->x);
	wirePutU16(d + 4102, ch->y);
	wirePutU16(d + 4104, ch->z);
	wirePutU16(d + 4106, 0);
	const packedChunk *p = (clients[slot].flags & CLIENT_F_WEBSOCKET) ? nullptr : packedChunkFor(ch, d);
	if (p != nullptr) sendToClientPacked(slot, d, CHUNK_DATA_BYTES, p->packed, p->len);
	else sendToClient(slot, d, CHUNK_DATA_BYTES);
	ch->clientsUpdated |= 1u << slot;
}

static void chunkQueuePush(client *c, chunkQueueEntry e) {
	if (c->chunkQueueLen >= CLIENT_CHUNK_QUEUE) {
		fprintf(stderr, "Chunk Request Queue full!\n");
		return;
	}
	c->chunkQueue[c->chunkQueueLen++] = e;
}

// Whether the slot may still be handed queued chunks in the current call.
static bool streamSliceLeft(const client *c) {
	return !serverStreamLimits.on || (c->streamSent < serverStreamLimits.sliceBytes && !serverStreamSpent());
}

// A request whose chungus is not in memory costs a generation or a file read: a call allows only a few,
// and the request waits for the next call when they are spent. Under the limits that cost is one slice of
// the generation (the pending one first, whichever chungus it is for), so no call holds the other clients'
// messages long; the request keeps its place until its chungus is complete.
static constexpr u64 STREAM_GEN_SLICE_NS = 1500000;
static bool streamMayLoad(const chungusRequest &q) {
	if (!serverStreamLimits.on || world.chungi == nullptr || world.chungi[q.x][q.y & 127][q.z] != nullptr) return true;
	if (serverStreamLimits.loadsLeft == 0) return false;
	serverStreamLimits.loadsLeft--;
	return true;
}

// Takes the newest request and queues its chunks.
static void serveRequest(u32 slot) {
	client *c = &clients[slot];
	if (!streamMayLoad(c->chungusRequests[c->chungusRequestCount - 1])) return;
	const chungusRequest q = c->chungusRequests[c->chungusRequestCount - 1];
	// Generating or reading a chungus is the longest single step of streaming: its own profiler entry.
	static const u32 pi = profGetIndex("chungusLoad");
	const bool load     = world.chungi != nullptr && world.chungi[q.x][q.y & 127][q.z] == nullptr;
	if (load) profStart(pi);
	bool pending = false;
	chungus *g   = load && serverStreamLimits.on
	                   ? bigchungusGetChungusSliced(q.x, q.y & 127, q.z, STREAM_GEN_SLICE_NS, &pending)
	                   : bigchungusGetChungus(q.x, q.y & 127, q.z);
	if (load) profStop(pi);
	if (pending) return;
	c->chungusRequestCount--;
	if (g == nullptr) return;
	const vec p    = playerPos(c);
	const float dx = q.x * 256.f + 128.f - p.x;
	const float dy = (q.y & 127) * 256.f + 128.f - p.y;
	const float dz = q.z * 256.f + 128.f - p.z;
	if (dx * dx + dy * dy + dz * dz > 16777218.f) {
		fprintf(stderr, "Requested Chungus too far away Chungus(%u, %u, %u) Player(%f, %f, %f))\n", q.x * 256,
		        q.y * 256, q.z * 256, p.x, p.y, p.z);
		return;
	}
	chunkQueuePush(c, {g->x, g->y, g->z, CHUNK_QUEUE_MARKER});
	if (c->state == CS_PLAYING) {
		for (int cx = 15; cx >= 0; cx--) {
			for (int cy = 15; cy >= 0; cy--) {
				for (int cz = 15; cz >= 0; cz--) {
					const chunk *ch = g->chunks[cx][cy][cz];
					if (ch != nullptr) chunkQueuePush(c, {ch->x, ch->y, ch->z, 0});
				}
			}
		}
	}
	g->clientsUpdated |= 1ull << slot;
}

void addQueuedChunks(u32 slot) {
	client *c = &clients[slot];
	while (c->sendBufLen <= SEND_CHUNK_LIMIT && c->state == CS_PLAYING && !(c->flags & CLIENT_F_DROP)) {
		if (c->chunkQueueLen > 0) {
			if (!streamSliceLeft(c)) return;
			const chunkQueueEntry e = c->chunkQueue[--c->chunkQueueLen];
			if (e.kind == CHUNK_QUEUE_MARKER) {
				msgSetChungusLoaded m{};
				m.x = static_cast<u8>(e.x), m.y = static_cast<u8>(e.y), m.z = static_cast<u8>(e.z);
				serverSendMsg(static_cast<int>(slot), m);
				continue;
			}
			if (e.y >= 32768) continue;
			chungus *g = bigchungusGetChungus(e.x >> 8, e.y >> 8, e.z >> 8);
			if (g == nullptr) continue;
			chunk *ch = g->chunks[(e.x >> 4) & 15][(e.y >> 4) & 15][(e.z >> 4) & 15];
			if (ch == nullptr) continue;
			sendChunk(slot, ch);
			c->streamSent += CHUNK_DATA_BYTES;
			serverStreamLimits.bytesLeft -= std::min(serverStreamLimits.bytesLeft, CHUNK_DATA_BYTES);
			continue;
		}
		if (c->chungusRequestCount == 0 || slot >= clientCount) return;
		serveRequest(slot);
		return;
	}
}

static void chungusUpdateOne(chungus *g, u32 slot) {
	client *c = &clients[slot];
	if (c->state != CS_PLAYING) return;
	if (!(g->clientsSubscribed & (1ull << slot)) || (g->clientsUpdated & (1ull << slot))) return;
	if (c->flushCount % 4 != 0) return;
	const vec p     = playerPos(c);
	bool incomplete = false;
	chunk *const *q = &g->chunks[0][0][0];
	for (u32 k = 0; k < 4096; k++) {
		chunk *ch = q[k];
		if (ch == nullptr) continue;
		const float dx = ch->x - p.x, dy = ch->y - p.y, dz = ch->z - p.z;
		if (c->flushCount % 4096 == 0 || dx * dx + dy * dy + dz * dz <= 1024.0001f) {
			sendChunk(slot, ch);
		} else {
			incomplete = true;
		}
	}
	if (!incomplete) g->clientsUpdated |= 1ull << slot;
}

void chungusUpdateClient(chungus *g, int slot) {
	if (g == nullptr) return;
	if (slot >= 0) {
		if (static_cast<u32>(slot) < clientCount) chungusUpdateOne(g, static_cast<u32>(slot));
		return;
	}
	for (u32 i = 0; i < clientCount; i++) chungusUpdateOne(g, i);
}

void bigchungusUpdateClient(u32 slot) {
	client *c = &clients[slot];
	c->flushCount++;
	if (world.chungi == nullptr) return;
	const vec p = playerPos(c);
	// A client may report any finite position; clamping first keeps the conversion inside int's range
	// without changing which chunguses a position near the world names.
	auto coord   = [](float v) { return static_cast<int>(std::clamp(v, -1e6f, 1e6f)) / 256; };
	const int cx = coord(p.x), cy = coord(p.y), cz = coord(p.z);
	if (p.x >= 0 && p.y >= 0 && p.z >= 0 && cx < 256 && cy < 128 && cz < 256 && world.chungi[cx][cy][cz])
		chungusUpdateOne(world.chungi[cx][cy][cz], slot);
	static constexpr int order[11] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
	for (int ox : order) {
		const int x = cx + ox;
		if (x < 1 || x > 255) continue;
		for (int oy : order) {
			const int y = cy + oy;
			if (y < 1 || y > 127) continue;
			for (int oz : order) {
				const int z = cz + oz;
				if (z < 1 || z > 255) continue;
				chungus *g = world.chungi[x][y][z];
				if (g != nullptr) chungusUpdateOne(g, slot);
			}
		}
	}
}

void beingListSync(u32 slot, const beingList *bl) {
	if (bl == nullptr) return;
	for (const beingListEntry *e = bl->first; e != nullptr; e = e->next) {
		for (u32 k = 0; k < BEING_LIST_ENTRY_IDS && e->ID[k] != 0; k++) {
			const being b = e->ID[k];
			const u32 id  = beingID(b);
			switch (beingType(b)) {
			case BEING_ITEMDROP: itemDropSendUpdate(static_cast<int>(slot), id); break;
			case BEING_ANIMAL: animalSync(slot, id); break;
			case BEING_PROJECTILE: projectileSendUpdate(static_cast<int>(slot), id); break;
			case BEING_FIRE: fireSendUpdateTo(static_cast<int>(slot), id); break;
			default: break;
			}
		}
	}
}
