// The shared entity step and being positions driven by each program's world probes, over a small fake
// world: the client's rule (outside 0..65535 is empty, nothing is generated) and the server's (the
// truncated cell is read, a missing chungus is generated on the spot).
#include "common/game/animal.h"
#include "common/game/being.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>

// This program's chungus record: where it sits in the table and whether generation gave it ground (every
// cell below local y 8).
struct chungus {
	int x, y, z;
	bool ground;
};

namespace {

using cell = std::array<int, 3>;

struct FakeWorld {
	std::map<cell, chungus> chungi;   // loaded, by chungus coordinates
	std::set<cell> blocks;            // solid cells placed by a test
	int probes = 0;                   // solid probes asked, by either rule

	chungus *load(int cx, int cy, int cz, bool ground) {
		return &chungi.insert({{cx, cy, cz}, chungus{cx, cy, cz, ground}}).first->second;
	}
	chungus *find(int x, int y, int z) {
		auto it = chungi.find({x >> 8, y >> 8, z >> 8});
		return it == chungi.end() ? nullptr : &it->second;
	}
	bool solidCell(int x, int y, int z) {
		const chungus *c = find(x, y, z);
		if (!c) return false;
		return blocks.count({x, y, z}) || (c->ground && (y & 255) < 8);
	}
};

FakeWorld fw;

// The client's rule: the range test comes first, on the floats; a chungus that is not loaded is empty.
bool clientSolid(float x, float y, float z) {
	fw.probes++;
	if (!(x >= 0.f && x < 65536.f && y >= 0.f && y < 32768.f && z >= 0.f && z < 65536.f)) return false;
	return fw.solidCell((int)x, (int)y, (int)z);
}

// The server's rule: any point whose truncated cell is inside the world is read, and reading a missing
// chungus generates it.
bool serverSolid(float x, float y, float z) {
	fw.probes++;
	if (!(x > -1.f && x < 65536.f && y > -1.f && y < 32768.f && z > -1.f && z < 65536.f)) return false;
	const int ix = (int)x, iy = (int)y, iz = (int)z;
	if (!fw.find(ix, iy, iz)) fw.load(ix >> 8, iy >> 8, iz >> 8, true);
	return fw.solidCell(ix, iy, iz);
}

// Both programs take the table entry at the truncated position and never create one.
chungus *tableAt(vec p) {
	if (!(p.x >= 0.f && p.x < 65536.f && p.y >= 0.f && p.y < 32768.f && p.z >= 0.f && p.z < 65536.f)) return nullptr;
	return fw.find((int)p.x, (int)p.y, (int)p.z);
}

character slotChars[2];
const character *characterAt(u32 slot) { return slot < 2 ? &slotChars[slot] : nullptr; }

const entity *hooks[2];
const entity *hookAt(u32 i) { return i < 2 ? hooks[i] : nullptr; }

const entityProbes clientLike = {clientSolid, tableAt, characterAt, hookAt};
const entityProbes serverLike = {serverSolid, tableAt, characterAt, nullptr};

struct Program {
	const char *name;
	const entityProbes *probes;
} programs[] = {{"client", &clientLike}, {"server", &serverLike}};

void expectVec(vec got, vec want) {
	EXPECT_FLOAT_EQ(got.x, want.x);
	EXPECT_FLOAT_EQ(got.y, want.y);
	EXPECT_FLOAT_EQ(got.z, want.z);
}

struct EntityStep : testing::Test {
	void SetUp() override {
		fw = FakeWorld{};
		entityReset();
	}
	void TearDown() override { entityReset(); }
};

TEST_F(EntityStep, EachProgramsProbeRuleAtTheWorldsEdges) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Row {
		vec p;
		u32 client, server;
		const char *what;
	} rows[] = {
		// The -x probe reaches x -0.5 and the one below reaches z's cell at x -0.2: the server reads cell 0.
		{{-0.2f, 10.5f, 100.5f}, 0x200, 0xF0F, "x -0.5 and -0.2"},
		// The probe below reaches y -0.5: empty on the client, cell 0 on the server.
		{{100.5f, 0.f, 100.5f}, 0xFF0, 0xFFF, "y -0.5"},
		// The +x probe reaches 65536.5: outside for both; the -x probe is in the last cell.
		{{65536.2f, 10.5f, 100.5f}, 0x100, 0x100, "x 65536.5"},
		{{nan, 10.5f, 100.5f}, 0, 0, "not a number"},
		// Inside a chungus that is not loaded: the client sees air, the server generates the ground there.
		{{300.5f, 5.5f, 300.5f}, 0, 0xFFF, "missing chungus"},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		for (const Program &pr : programs) {
			SCOPED_TRACE(pr.name);
			fw = FakeWorld{};
			fw.load(0, 0, 0, false);
			fw.load(255, 0, 0, false);
			fw.blocks = {{0, 10, 100}, {65535, 10, 100}, {100, 0, 100}};
			const u32 want = pr.probes == &clientLike ? r.client : r.server;
			EXPECT_EQ(entityCollisionWith(r.p, pr.probes), want);
			EXPECT_EQ(fw.probes, 6);
		}
	}
	// The server's probe leaves the generated chungus behind; the client's loads nothing.
	for (const Program &pr : programs) {
		fw = FakeWorld{};
		entityCollisionWith({300.5f, 5.5f, 300.5f}, pr.probes);
		EXPECT_EQ(fw.find(300, 5, 300) != nullptr, pr.probes == &serverLike) << pr.name;
	}
}

TEST_F(EntityStep, FallingIntoAChungusNotInMemory) {
	// The same fall: the server generates the chungus under the entity and lands on its ground, the client
	// has nothing there yet and the body keeps falling, in no chungus.
	for (const Program &pr : programs) {
		SCOPED_TRACE(pr.name);
		fw        = FakeWorld{};
		entity *e = entityNew({300.5f, 8.45f, 300.5f}, {0, 0, 0});
		e->vel    = {0.1f, -0.05f, 0};
		entityUpdateWith(e, pr.probes);
		if (pr.probes == &serverLike) {
			const chungus *c = fw.find(300, 8, 300);
			ASSERT_NE(c, nullptr);
			EXPECT_TRUE(c->ground);
			EXPECT_EQ(e->curChungus, c);
			EXPECT_EQ(e->flags & (ENTITY_F_AIRBORNE | ENTITY_F_COLLIDED), ENTITY_F_COLLIDED);
			EXPECT_FLOAT_EQ(e->vel.y, 0.001f);
			EXPECT_FLOAT_EQ(e->vel.x, 0.1f * 0.93f);
		} else {
			EXPECT_TRUE(fw.chungi.empty());
			EXPECT_EQ(e->curChungus, nullptr);
			EXPECT_EQ(e->flags & (ENTITY_F_AIRBORNE | ENTITY_F_COLLIDED), ENTITY_F_AIRBORNE);
			EXPECT_FLOAT_EQ(e->vel.y, -0.0505f);
		}
		entityFree(e);
	}
}

TEST_F(EntityStep, StepsThatEndEarlyLeaveEverythingElseAndProbeNothing) {
	const float inf = std::numeric_limits<float>::infinity();
	const float big = std::numeric_limits<float>::max();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	chungus kept{1, 1, 1, false};   // the entity's chungus before the step
	struct Row {
		vec pos, vel;
		u32 flags;
		bool moves;   // leaves the world box (moves, nothing else) rather than being refused
		const char *what;
	} rows[] = {
		{{20.5f, 12.f, 20.5f}, {nan, 0, 0}, ENTITY_F_AIRBORNE, false, "NaN velocity"},
		{{20.5f, 12.f, 20.5f}, {0, inf, 0}, ENTITY_F_AIRBORNE, false, "infinite velocity"},
		{{20.5f, 12.f, 20.5f}, {0, 0, -inf}, ENTITY_F_NO_PHYSICS, false, "frozen, infinite velocity"},
		{{big, 12.f, 20.5f}, {big, 0, 0}, ENTITY_F_AIRBORNE, false, "finite, but the move overflows"},
		{{10.f, 0.05f, 10.f}, {0.01f, -0.1f, 0}, ENTITY_F_AIRBORNE, true, "below the world"},
		{{10.f, 5.f, 65535.9f}, {0, 0, 0.2f}, 0, true, "beyond z 65536"},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		for (const Program &pr : programs) {
			SCOPED_TRACE(pr.name);
			fw            = FakeWorld{};
			entity *e     = entityNew(r.pos, {0, 0, 0});
			e->vel        = r.vel;
			e->flags      = r.flags;
			e->yoff       = 0.5f;
			e->curChungus = &kept;
			entityUpdateWith(e, pr.probes);
			expectVec(e->pos, r.moves ? vecAdd(r.pos, r.vel) : r.pos);
			expectVec(e->vel, r.moves ? r.vel : vecZero());
			EXPECT_EQ(e->flags, r.flags);
			EXPECT_EQ(e->yoff, 0.5f);
			EXPECT_EQ(e->curChungus, &kept);
			EXPECT_EQ(fw.probes, 0);   // and so the server generated nothing
			EXPECT_TRUE(fw.chungi.empty());
			entityFree(e);
		}
	}
}

TEST_F(EntityStep, BeingPositionsThroughEachProgramsTable) {
	animalListReset();
	grenadeListReset();
	itemDropListReset();
	fireListReset();
	slotChars[0]      = character{};
	slotChars[1]      = character{};
	slotChars[1].pos  = {1, 2, 3};
	slotChars[1].yoff = -0.5f;
	entity *he        = entityNew({8, 9, 10}, {0, 0, 0});
	hooks[0]          = nullptr;
	hooks[1]          = he;
	animalCount       = 1;
	animalList[0].pos = {4, 5, 6};
	grenadeCount       = 1;
	grenadeList[0].ent = entityNew({11, 12, 13}, {0, 0, 0});
	fireCount          = 1;
	fireList[0]        = fire{100, 200, 300, 5, 0, 0, nullptr};

	const vec none = {-1, -1, -1};
	struct Row {
		being b;
		vec client, server;
		const char *what;
	} rows[] = {
		{beingNew(BEING_CHARACTER, 1), {1, 2 - 0.5f + 0.2f, 3}, {1, 2 - 0.5f + 0.2f, 3}, "character slot"},
		{beingNew(BEING_CHARACTER, 2), none, none, "slot without a character"},
		{beingNew(BEING_HOOK, 1), {8, 9, 10}, none, "hook: the server keeps none"},
		{beingNew(BEING_HOOK, 0), none, none, "hook without an entity"},
		{beingNew(BEING_ANIMAL, 0), {4, 5, 6}, {4, 5, 6}, "animal"},
		{beingNew(BEING_GRENADE, 0), {11, 12, 13}, {11, 12, 13}, "grenade"},
		{beingNew(BEING_ITEMDROP, 0), none, none, "item drop at count"},
		{beingNew(BEING_FIRE, 0), {100, 200, 300}, {100, 200, 300}, "fire cell"},
		{beingNew(BEING_PROJECTILE, 0), none, none, "projectile"},
		{beingNew(8, 0), none, none, "unknown kind"},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		for (const Program &pr : programs) {
			SCOPED_TRACE(pr.name);
			expectVec(beingGetPosWith(r.b, pr.probes), pr.probes == &clientLike ? r.client : r.server);
		}
	}
	grenadeListReset();
	fireListReset();
	animalListReset();
}

}   // namespace
