// How world cells reach a client: the per-connection chungus request queue turned into chunkData and
// setChungusLoaded while the send buffer has room, the re-sending of changed chunks near the player, and
// the objects of a being list sent when a client subscribes to its chungus.
#pragma once
#include "common/game/being.h"
#include "common/game/util.h"

struct chungus;

// Serves the queue of the slot: chunks (last queued first) while the send buffer holds at most
// SEND_CHUNK_LIMIT bytes and the call's slice (serverStreamLimits) lasts, and at most one new chungus
// request per call, which waits while the call's chungus loads are spent.
void addQueuedChunks(u32 slot);
// Re-sends the stale chunks of one chungus (every 4th flush the ones within 32 blocks of the player,
// every 4096th all); a negative slot does it for every connection.
void chungusUpdateClient(chungus *c, int slot);
// Before a flush: counts it and runs chungusUpdateClient over the 11³ chunguses around the player.
void bigchungusUpdateClient(u32 slot);
// Every object of a being list chain to the slot.
void beingListSync(u32 slot, const beingList *bl);
