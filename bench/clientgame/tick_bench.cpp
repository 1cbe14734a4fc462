// CPU time of one client simulation tick with the own player walking over loaded ground, alone and
// with other players and resting entities around it.
#include "client/game/character.h"
#include "client/game/player.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "common/game/entity.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

int fakeMesh;
u64 fakeNow = 1000000;
u64 fakeClock() { return fakeNow; }

// 3 x 3 loaded chunguses around (32768, 8192, 32768) with rolling ground 16 to 24 blocks deep.
constexpr int BASE_X = 32768 - 256, BASE_Y = 8192, BASE_Z = 32768 - 256;

void buildWorld() {
	static bool built = false;
	if (built) return;
	built = true;
	beingListEntryInit();
	worldInit();
	for (int cx = 0; cx < 3; cx++)
		for (int cz = 0; cz < 3; cz++) {
			const int x = (BASE_X >> 8) + cx, y = BASE_Y >> 8, z = (BASE_Z >> 8) + cz;
			world[x][y][z] = chungusNew((u8)x, (u8)y, (u8)z);
		}
	for (int x = 0; x < 768; x++)
		for (int z = 0; z < 768; z++) {
			const int h = 20 + (int)(4.f * sinf((float)x * 0.05f) * cosf((float)z * 0.07f));
			for (int y = 0; y < h; y++) worldSetB(BASE_X + x, BASE_Y + y, BASE_Z + z, (u8)(1 + (y > h - 3)));
		}
}

void setUp(int others, int entities) {
	buildWorld();
	characterReset();
	playerListReset();
	entityReset();
	tickReset();
	tickClock     = fakeClock;
	characterMesh = (struct mesh *)&fakeMesh;
	const float cx = 32768.5f, cy = BASE_Y + 30.f, cz = 32768.5f;
	player         = characterNew();
	player->flags  = 0;
	player->pos    = {cx, cy, cz};
	for (int i = 0; i < others; i++) {
		character *c = characterNew();
		c->pos       = {cx + 8.f * cosf((float)i), cy, cz + 8.f * sinf((float)i)};
		c->gvel      = {0.05f * sinf((float)i), 0, 0.05f * cosf((float)i)};
	}
	for (int i = 0; i < entities; i++) {
		entity *e = entityNew({cx + (float)(i % 32) - 16.f, cy, cz + (float)(i / 32) - 16.f}, {0, 0, 0});
		e->vel    = {0.01f, 0, 0.01f};
	}
	playerChunkActive = 1;
	for (int i = 0; i < 2000; i++) worldTick();   // everything settles on the ground
}

// The player walks a wide circle: the goal turns a little every tick.
void BM_ClientTick(benchmark::State &state) {
	setUp((int)state.range(0), (int)state.range(1));
	float yaw = 0.f;
	for (auto _ : state) {
		yaw += 0.05f;
		player->gvel = {0.05f * cosf(yaw * 0.0174533f), 0, 0.05f * sinf(yaw * 0.0174533f)};
		fakeNow += 4;
		worldTick();
	}
	benchmark::DoNotOptimize(player->pos);
}
// Arguments: other players, entities. Times are per tick.
BENCHMARK(BM_ClientTick)->Args({0, 0})->Args({31, 0})->Args({31, 1024})->Unit(benchmark::kMicrosecond);

}   // namespace
