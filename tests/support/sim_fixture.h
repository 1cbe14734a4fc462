// A small loaded world for the simulation tests: one chungus around (1000, 8, 1000) with a stone floor
// whose top is y 9, fresh pools and an injected clock; services record what the simulation asked for.
#pragma once
#include "client/game/character.h"
#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/hook.h"
#include "client/game/player.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "common/game/entity.h"
#include "common/game/rope.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace simfix {

inline u64 now = 1000000;   // ms
inline u64 clock() { return now; }

inline std::vector<u32> played;              // effects played once
inline std::vector<std::pair<u32, float>> loops;
inline std::vector<int> damage;
inline std::vector<std::string> deaths;

constexpr int FLOOR_Y = 9;                   // top solid layer
constexpr int X0 = 768, Z0 = 768;            // chungus (3, 0, 3): blocks 768..1023

inline int fakeMesh;                         // any non-null mesh marks a slot in use

struct SimWorld : testing::Test {
	chungus *chng = nullptr;
	void SetUp() override {
		beingListEntryInit();
		worldInit();
		entityReset();
		hookListReset();
		ropeListReset();
		playerListReset();
		characterReset();
		focusReset();
		controlsReset();
		tickReset();
		now       = 1000000;
		tickClock = clock;
		characterMesh = (struct mesh *)&fakeMesh;
		played.clear();
		loops.clear();
		damage.clear();
		deaths.clear();
		characterServices.sfxPlay      = [](u32 e) { played.push_back(e); };
		characterServices.sfxLoop      = [](u32 e, float v) { loops.push_back({e, v}); };
		characterServices.updateDamage = [](character *, int p) { damage.push_back(p); };
		characterServices.die = [](character *c, const char *t) {
			deaths.push_back(t ? t : "");
			characterInit(c);
		};
		chng            = chungusNew(3, 0, 3);
		world[3][0][3]  = chng;
		for (int x = 990; x < 1010; x++)
			for (int z = 990; z < 1010; z++) worldSetB(x, FLOOR_Y, z, 3);
	}
	// The own player standing on the floor at (x, z), spawned.
	static character *standingPlayer(float x = 1000.5f, float z = 1000.5f) {
		character *c = characterNew();
		player       = c;
		characterInit(c);
		c->flags = 0;
		c->pos   = {x, FLOOR_Y + 1.99f, z};
		return c;
	}
};

}   // namespace simfix
