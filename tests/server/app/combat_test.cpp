// Fights on the real server, with native clients sending what the game client sends: a melee hit on another
// player reaches the victim alone as damage to apply and every player as a hit to show, with the attacker as
// the culprit whatever the message names; and a bunny beaten until its health is gone dies for everybody,
// frees its slot and leaves its loot behind as item drops.
#include "common/game/animal.h"
#include "common/game/being.h"
#include "common/game/character.h"
#include "server/sim/animal.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr int MSG_MS = 20000;

struct player {
	testClient tc;
	uint32_t slot = 0;
	msgPlayerPos pos{};
};

bool join(player *p, int port, const char *name) {
	msgCharacterSetData d;
	return testClientConnect(&p->tc, (uint16_t)port, name) &&
	       testClientWaitMsg(&p->tc, MSG_PLAYER_POS, &p->pos, MSG_MS) &&
	       testClientWaitMsg(&p->tc, MSG_CHARACTER_SET_DATA, &d, MSG_MS) && (p->slot = d.slot, true);
}

// A round trip through the remote console: the server handles a connection's messages in order and sends
// in order, so once the answer is back, everything the server sent this client before it is in the inbox.
bool roundTrip(player *p) {
	msgLispSExpr m{};
	m.id = 7;
	strcpy(m.text, "(+ 1 2)");
	msgLispSExpr reply;
	return testClientSend(&p->tc, m) && testClientWaitMsg(&p->tc, MSG_LISP_SEXPR, &reply, MSG_MS) &&
	       strcmp(reply.text, "3") == 0;
}

// Takes every message of the type out of the inbox, read into Ms.
template <class M> std::vector<M> takeAll(player *p, uint8_t type) {
	std::vector<M> out;
	for (auto it = p->tc.inbox.begin(); it != p->tc.inbox.end();) {
		if (it->type != type) {
			++it;
			continue;
		}
		const packet pk{it->type, (uint32_t)it->payload.size(), it->payload.data(), PACKET_TO_CLIENT};
		M m;
		if (msgRead(pk, &m)) out.push_back(m);
		it = p->tc.inbox.erase(it);
	}
	return out;
}

// The player's own state, standing where it was put: the server runs a connection's synchronisation
// pass (other players, animals) after each state it sends.
bool standStill(player *p) {
	msgCharacterUpdateToServer m{};
	m.pos             = p->pos.pos;
	m.hp              = 20;
	m.miningTarget[0] = m.miningTarget[1] = m.miningTarget[2] = 65535;
	return testClientSend(&p->tc, m);
}

// Reads messages of the type as they arrive (others are dropped) until pred holds for one; false after
// MSG_MS or when the connection closes.
template <class M> bool waitUntil(player *p, uint8_t type, const std::function<bool(const M &)> &pred) {
	const uint64_t end = nowMs() + MSG_MS;
	while (nowMs() < end) {
		if (!standStill(p)) return false;
		for (const M &m : takeAll<M>(p, type)) {
			if (pred(m)) return true;
		}
		p->tc.inbox.clear();
		if (testClientPoll(&p->tc, 100) < 0) return false;
	}
	return false;
}

// The hits on target among the messages (animals fight each other and the players too).
std::vector<msgBeingGotHit> hitsOn(std::vector<msgBeingGotHit> all, being target) {
	std::erase_if(all, [&](const msgBeingGotHit &h) { return h.target != target; });
	return all;
}

std::vector<msgFxAnimalDied> deathsOf(std::vector<msgFxAnimalDied> all, being b) {
	std::erase_if(all, [&](const msgFxAnimalDied &d) { return d.being != b; });
	return all;
}

msgBeingDamage meleeHit(uint32_t attacker, uint32_t victim, int16_t damage, netVec at) {
	msgBeingDamage m{};
	m.damage    = damage;
	m.cause     = CAUSE_CLUBBED;
	m.knockback = 16;
	m.target    = beingNew(BEING_CHARACTER, victim);
	m.culprit   = beingNew(BEING_CHARACTER, attacker);
	m.pos       = at;
	return m;
}

TEST(Combat, AMeleeHitDamagesTheVictimOnlyAndEveryPlayerSeesIt) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(serverProcStartServing(&s, dir.path, {"-port=" + std::to_string(port), "-worldSeed=4242"})) << s.err;
	player attacker, victim, bystander;
	ASSERT_TRUE(join(&attacker, port, "Attacker")) << attacker.tc.error;
	ASSERT_TRUE(join(&victim, port, "Victim")) << victim.tc.error;
	ASSERT_TRUE(join(&bystander, port, "Bystander")) << bystander.tc.error;
	player *all[] = {&attacker, &victim, &bystander};

	const netVec at = {victim.pos.pos.x + 0.5f, victim.pos.pos.y + 1.f, victim.pos.pos.z};
	const struct {
		const char *name;
		uint32_t culpritNamed;
	} rows[] = {
		{"as the game client sends it", beingNew(BEING_CHARACTER, attacker.slot)},
		// A forged culprit would put the death line and the victim's anger on somebody else.
		{"naming the bystander as the culprit", beingNew(BEING_CHARACTER, bystander.slot)},
		{"naming an animal as the culprit", beingNew(BEING_ANIMAL, 3)},
	};
	int16_t damage = 3;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		for (player *p : all) p->tc.inbox.clear();
		msgBeingDamage hit = meleeHit(attacker.slot, victim.slot, damage, at);
		hit.culprit        = r.culpritNamed;
		ASSERT_TRUE(testClientSend(&attacker.tc, hit));
		ASSERT_TRUE(roundTrip(&attacker));   // the hit is handled
		for (player *p : all) {
			SCOPED_TRACE(p->slot);
			ASSERT_TRUE(p == &attacker || roundTrip(p));   // everything the hit sent is here
			const std::vector<msgBeingGotHit> seen = takeAll<msgBeingGotHit>(p, MSG_BEING_GOT_HIT);
			ASSERT_EQ(seen.size(), 1u);
			EXPECT_EQ(seen[0].damage, damage);
			EXPECT_EQ(seen[0].cause, CAUSE_CLUBBED);
			EXPECT_EQ(seen[0].knockback, 16);
			EXPECT_EQ(seen[0].target, beingNew(BEING_CHARACTER, victim.slot));
			EXPECT_EQ(seen[0].culprit, beingNew(BEING_CHARACTER, attacker.slot));
			const std::vector<msgBeingDamage> applied = takeAll<msgBeingDamage>(p, MSG_BEING_DAMAGE);
			if (p != &victim) {
				EXPECT_TRUE(applied.empty());
				continue;
			}
			ASSERT_EQ(applied.size(), 1u);
			msgBeingDamage expect = hit;
			expect.culprit        = beingNew(BEING_CHARACTER, attacker.slot);
			EXPECT_EQ(applied[0], expect);
		}
		damage++;
	}
	EXPECT_EQ(serverProcStop(&s), 0) << s.err;
}


// The first bunny at full health that the server shows this player, or false after MSG_MS.
bool findBunny(player *p, msgAnimalSync *bunny) {
	return waitUntil<msgAnimalSync>(p, MSG_ANIMAL_SYNC, [&](const msgAnimalSync &m) {
		if (m.type != ANIMAL_BUNNY || m.health != animalGetMaxHealth(ANIMAL_BUNNY)) return false;
		*bunny = m;
		return true;
	});
}

TEST(Combat, ABunnyBeatenUntilItsHealthIsGoneDiesForEveryPlayerLeavesItsLootAndFreesItsSlot) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	// A world whose spawn chungus holds bunnies: the players are subscribed to it and shown them.
	ASSERT_TRUE(serverProcStartServing(&s, dir.path, {"-port=" + std::to_string(port), "-worldSeed=4242"})) << s.err;
	player hunter, watcher;
	ASSERT_TRUE(join(&hunter, port, "Hunter")) << hunter.tc.error;
	ASSERT_TRUE(join(&watcher, port, "Watcher")) << watcher.tc.error;
	msgAnimalSync bunny{};
	ASSERT_TRUE(findBunny(&hunter, &bunny)) << s.err;
	const being it = beingNew(BEING_ANIMAL, bunny.index);

	// All the health but one: hit, not dead.
	hunter.tc.inbox.clear();
	watcher.tc.inbox.clear();
	msgBeingDamage hit = meleeHit(hunter.slot, 0, int16_t(bunny.health - 1), bunny.pos);
	hit.target         = it;
	ASSERT_TRUE(testClientSend(&hunter.tc, hit));
	for (player *p : {&hunter, &watcher}) {
		ASSERT_TRUE(roundTrip(p));
		const std::vector<msgBeingGotHit> seen = hitsOn(takeAll<msgBeingGotHit>(p, MSG_BEING_GOT_HIT), it);
		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].culprit, beingNew(BEING_CHARACTER, hunter.slot));
		EXPECT_TRUE(deathsOf(takeAll<msgFxAnimalDied>(p, MSG_FX_ANIMAL_DIED), it).empty());
	}

	// The last point: it dies for everybody, once.
	hit.damage = 1;
	ASSERT_TRUE(testClientSend(&hunter.tc, hit));
	for (player *p : {&hunter, &watcher}) {
		ASSERT_TRUE(roundTrip(p));
		EXPECT_EQ(hitsOn(takeAll<msgBeingGotHit>(p, MSG_BEING_GOT_HIT), it).size(), 1u);
		const std::vector<msgFxAnimalDied> died = deathsOf(takeAll<msgFxAnimalDied>(p, MSG_FX_ANIMAL_DIED), it);
		ASSERT_EQ(died.size(), 1u);
		EXPECT_EQ(died[0].being, it);
		EXPECT_EQ(died[0].type, ANIMAL_BUNNY);
		EXPECT_LT(std::hypot(died[0].pos.x - bunny.pos.x, died[0].pos.z - bunny.pos.z), 8.f);
		p->tc.inbox.clear();   // syncs from before the death
	}

	// Its loot lies where it died, as item drops every player is told of: meat and fur.
	for (player *p : {&hunter, &watcher}) {
		bool meat = false, fur = false;
		EXPECT_TRUE(waitUntil<msgItemDropUpdate>(p, MSG_ITEM_DROP_UPDATE, [&](const msgItemDropUpdate &m) {
			if (m.itm.amount > 0 && std::hypot(m.pos.x - bunny.pos.x, m.pos.z - bunny.pos.z) < 8.f) {
				meat = meat || m.itm.ID == ANIMAL_ITEM_MEAT;
				fur  = fur || m.itm.ID == ANIMAL_ITEM_FUR;
			}
			return meat && fur;
		}));
	}

	// Its slot goes out empty from then on; further hits on it are nobody's.
	for (player *p : {&hunter, &watcher}) {
		msgAnimalSync later{};
		ASSERT_TRUE(waitUntil<msgAnimalSync>(p, MSG_ANIMAL_SYNC, [&](const msgAnimalSync &m) {
			if (m.index != bunny.index) return false;
			later = m;
			return true;
		}));
		EXPECT_EQ(later.type, 0);
	}
	ASSERT_TRUE(testClientSend(&hunter.tc, hit));
	ASSERT_TRUE(roundTrip(&hunter));
	EXPECT_TRUE(hitsOn(takeAll<msgBeingGotHit>(&hunter, MSG_BEING_GOT_HIT), it).empty());
	EXPECT_TRUE(deathsOf(takeAll<msgFxAnimalDied>(&hunter, MSG_FX_ANIMAL_DIED), it).empty());
	EXPECT_EQ(serverProcStop(&s), 0) << s.err;
}

} // namespace
