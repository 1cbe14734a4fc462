// The subscription pass over a real chungus: subscribed within 256 blocks of the centre (a zero or NaN
// distance included), unsubscribed beyond 2048 or without a character, unchanged in between, and slots
// that do not play left alone.
#include "common/game/being.h"
#include "common/game/character.h"
#include "server/sim/character.h"
#include "server/net/client.h"
#include "server/app/subscribe.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/sim/worldstartup.h"
#include "server/world/worldgen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Subscribe, DistancesAndStates) {
	worldStartup(optionWorldSeed, false);
	characterServerReset();
	serverReset();

	chungus *g = chungusNew(128, 1, 128);
	ASSERT_NE(g, nullptr);
	world.chungi[128][1][128] = g;
	chunk *ch                 = chungusChunkForWrite(g, 3, 4, 5);
	ASSERT_NE(ch, nullptr);
	const float cx = 128 * 256 + 128, cy = 256 + 128, cz = 128 * 256 + 128;

	struct Row {
		const char *what;
		bool playing, withCharacter;
		vec pos;
		bool subscribedBefore;
		bool subscribedAfter;
	} rows[] = {
		{"at the centre", true, true, {cx, cy, cz}, false, true},
		{"255 blocks away", true, true, {cx + 255, cy, cz}, false, true},
		{"not a number", true, true, {NAN, cy, cz}, false, true},
		{"1000 blocks away, subscribed", true, true, {cx, cy, cz + 1000}, true, true},
		{"1000 blocks away, not subscribed", true, true, {cx, cy, cz + 1000}, false, false},
		{"2049 blocks away", true, true, {cx + 2049, cy, cz}, true, false},
		{"without a character", true, false, {cx, cy, cz}, true, false},
		{"not playing", false, true, {cx, cy, cz}, true, true},
	};
	const u32 n = sizeof rows / sizeof rows[0];
	g->clientsSubscribed = 1ull << 63;   // the creation mark
	g->clientsUpdated    = 0;
	ch->clientsUpdated   = 0;
	for (u32 i = 0; i < n; i++) {
		client *c = &clients[i];
		c->state  = rows[i].playing ? CS_PLAYING : CS_INTRO;
		if (rows[i].withCharacter) {
			c->character      = characterTake();
			c->character->pos = rows[i].pos;
		}
		if (rows[i].subscribedBefore) g->clientsSubscribed |= 1ull << i;
		g->clientsUpdated |= 1ull << i;
		ch->clientsUpdated |= 1u << i;
	}
	clientCount = n;

	chungusUnsubFarChungi();

	EXPECT_EQ(g->clientsSubscribed >> 32, 0u);   // the creation mark is dropped
	for (u32 i = 0; i < n; i++) {
		const Row &r = rows[i];
		SCOPED_TRACE(r.what);
		EXPECT_EQ((g->clientsSubscribed >> i & 1) != 0, r.subscribedAfter);
		// A new subscription and an unsubscription both make the slot's copy of every chunk stale.
		const bool changed = r.subscribedBefore != r.subscribedAfter;
		EXPECT_EQ((ch->clientsUpdated >> i & 1) != 0, !changed);
		const bool unsubscribed = r.subscribedBefore && !r.subscribedAfter;
		EXPECT_EQ((g->clientsUpdated >> i & 1) != 0, !unsubscribed);
	}
	serverReset();
	characterServerReset();
}

} // namespace
