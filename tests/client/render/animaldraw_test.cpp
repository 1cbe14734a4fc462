// Animal and entity drawing: which animals and entities are drawn with which mesh, their scale by age and
// night, their matrices, the overlay anchor, and the shadows they leave for the shadow pass.
#include "client/render/animaldraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/game/player.h"
#include "client/game/world.h"
#include "client/render/entitydraw.h"
#include "client/render/frame.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "client/render/worlddraw.h"
#include "common/game/animal.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/weather.h"
#include "tests/client/render/fakegl.h"

namespace {

constexpr u32 NOON = 524288, MIDNIGHT = 0;
constexpr int BUNNY = 3, GUARDIAN = 6, WEREBUNNY = 9, DROP = 12;

TEST(AnimalDrawScale, AgeAndTheWerebunnysNight) {
	struct {
		const char *what;
		u8 type;
		i8 age;
		u32 time;
		float want;
	} cases[] = {
		{"newborn", ANIMAL_BUNNY, 0, NOON, 0.5f},
		{"ten ticks old", ANIMAL_BUNNY, 10, NOON, 0.75f},
		{"grown at 20", ANIMAL_BUNNY, 20, NOON, 1.f},
		{"older", ANIMAL_GUARDIAN, 100, NOON, 1.f},
		{"a negative age is younger than newborn", ANIMAL_BUNNY, -10, NOON, 0.25f},
		{"a bunny keeps its size at night", ANIMAL_BUNNY, 100, MIDNIGHT, 1.f},
		{"a werebunny by day", ANIMAL_WEREBUNNY, 100, NOON, 1.f},
		{"a werebunny at night doubles", ANIMAL_WEREBUNNY, 100, MIDNIGHT, 2.f},
		{"a young werebunny at night", ANIMAL_WEREBUNNY, 10, MIDNIGHT, 1.5f},
		{"the day counter wraps", ANIMAL_WEREBUNNY, 100, 0x100000 + NOON, 1.f},
	};
	for (const auto &c : cases) {
		animal a{};
		a.type = c.type, a.age = c.age;
		EXPECT_NEAR(animalDrawScale(&a, c.time), c.want, 1e-5) << c.what;
	}
	// At dusk the light is between 0.3 and 0.5: the werebunny is part-grown.
	animal a{};
	a.type = ANIMAL_WEREBUNNY, a.age = 100;
	u32 dusk = NOON;
	while (skyAt(dusk, 0).worldBrightness > 0.4f) dusk += 1024;
	const float c = skyAt(dusk, 0).worldBrightness;
	EXPECT_NEAR(animalDrawScale(&a, dusk), 1.f + (0.5f - c) * 5.f, 1e-5);
}

struct BeastDrawTest : testing::Test {
	mesh *saved[3]{};
	character *me = nullptr;
	float savedFrustum[6][4]{};

	static mesh *model(int count) { return fakeGLModel(count); }
	void SetUp() override {
		fakeGLMeshStart();
		worldInit();
		world[1][0][1] = chungusNew(1, 0, 1);
		for (int x = 290; x < 330; x++)
			for (int z = 290; z < 330; z++) worldSetB(x, 40, z, BLOCK_STONE);
		subBlockViewOffset[0] = subBlockViewOffset[1] = subBlockViewOffset[2] = 0;
		meshShadow = meshNew();
		saved[0] = meshBunny, saved[1] = meshBeamguardian, saved[2] = meshWerebunny;
		meshBunny        = model(BUNNY);
		meshBeamguardian = model(GUARDIAN);
		meshWerebunny    = model(WEREBUNNY);
		matIdentity(matView);
		matIdentity(matProjection);
		memcpy(savedFrustum, frustum, sizeof frustum);
		for (auto &p : frustum) p[0] = p[1] = p[2] = 0, p[3] = 1;   // everything in view
		worldBrightness = 0.6f;
		gameTime        = NOON;
		characterListReset();
		me      = &characterList[characterCount++];
		me->pos = {300.5f, 41.f, 300.5f};
		player  = me;
		animalListReset();
		entityReset();
		fakeGLCalls.clear();
	}
	void TearDown() override {
		meshBunny = saved[0], meshBeamguardian = saved[1], meshWerebunny = saved[2];
		memcpy(frustum, savedFrustum, sizeof frustum);
		meshDefineID = nullptr;
		player       = nullptr;
		meshShadow   = nullptr;
		animalListReset();
		entityReset();
		characterListReset();
		shaderFreeAll();
	}
	animal *addAnimal(u8 type, vec pos, i8 age = 100) {
		animal *a = &animalList[animalCount++];
		*a        = animal{};
		a->type = type, a->pos = pos, a->age = age;
		return a;
	}
	static std::vector<int> drawn() { return fakeGLDrawnCounts(); }
	static std::vector<float> matrixOfDraw(size_t n) { return fakeGLMatrixOfDraw(n); }
	static float columnLength(const std::vector<float> &m, int c) {
		return sqrtf(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
	}
	// Width of the n-th shadow decal (6 vertices each) in the shadow mesh.
	static float shadowWidth(int n) { return meshBuffer[6 * n + 1].x - meshBuffer[6 * n].x; }
};

TEST_F(BeastDrawTest, EachTypeItsMeshFreeAndFarSlotsSkipped) {
	addAnimal(ANIMAL_BUNNY, {301.5f, 41.f, 300.5f});
	addAnimal(0, {302.5f, 41.f, 300.5f})->drawPoint = {7, 7, 7};
	addAnimal(ANIMAL_GUARDIAN, {303.5f, 41.f, 300.5f});
	animal *far = addAnimal(ANIMAL_BUNNY, {600.5f, 41.f, 300.5f});   // 300 blocks away
	animal *edge = addAnimal(ANIMAL_BUNNY, {300.5f, 41.f, 556.5f});  // exactly 256 blocks away
	addAnimal(ANIMAL_WEREBUNNY, {304.5f, 41.f, 300.5f});
	addAnimal(9, {305.5f, 41.f, 300.5f});   // a type this client does not know looks like a bunny
	animalDrawAll();
	EXPECT_EQ(drawn(), (std::vector<int>{BUNNY, GUARDIAN, BUNNY, WEREBUNNY, BUNNY}));
	EXPECT_EQ(far->drawPoint.x, -1.f);
	EXPECT_EQ(far->drawPoint.y, -1.f);
	EXPECT_EQ(far->drawPoint.z, -1.f);
	EXPECT_NE(edge->drawPoint.x, -1.f);
	EXPECT_EQ(animalList[1].drawPoint.x, 7.f) << "a free slot is left alone";
	// Four on the stone leave a shadow each; the one at 256 blocks stands over nothing.
	EXPECT_EQ(meshShadow->dataCount, 6u * 4);
	// Lit by the world's brightness, fully opaque.
	const auto u = fakeGLCallsOf("Uniform1f");
	ASSERT_EQ(u.size(), 2u);
	EXPECT_FLOAT_EQ((float)u[0].args[1], 0.6f);
	EXPECT_EQ(u[1].args[1], 1.0);
	// Without a player nothing is drawn.
	player = nullptr;
	fakeGLCalls.clear();
	animalDrawAll();
	EXPECT_TRUE(drawn().empty());
}

TEST_F(BeastDrawTest, MatrixWobbleScaleAnchorAndShadow) {
	// Chilling with breathing 0 the head wobbles by 4 degrees: a pitch of 4 stands it level.
	animal *a = addAnimal(ANIMAL_BUNNY, {310.5f, 41.f, 305.5f}, 0);
	a->rot    = {0, 4, 0};
	animalDrawAll();
	std::vector<float> m = matrixOfDraw(0);
	ASSERT_EQ(m.size(), 16u);
	EXPECT_NEAR(m[12], 310.5f, 1e-4);
	EXPECT_NEAR(m[13], 41.f, 1e-4);
	EXPECT_NEAR(m[14], 305.5f, 1e-4);
	EXPECT_NEAR(m[0], 0.5f, 1e-6) << "newborn: half size, no turn";
	EXPECT_NEAR(m[5], 0.5f, 1e-6);
	EXPECT_NEAR(a->drawPoint.x, 310.5f, 1e-4);
	EXPECT_NEAR(a->drawPoint.y, 41.f + 0.25f * 0.5f, 1e-4) << "the model point (0, s / 2, 0)";
	EXPECT_NEAR(a->drawPoint.z, 305.5f, 1e-4);
	ASSERT_EQ(meshShadow->dataCount, 6u);
	EXPECT_NEAR(shadowWidth(0), 1.2f * 1.5f * 0.5f, 1e-5);

	// Any other state wobbles by 6 cos(breathing / 256); the yaw turns the model about y.
	a->state     = ANIMAL_S_FLEE;
	a->breathing = 804;
	a->age       = 10;
	a->rot       = {90, 0, 0};
	const float w = 6.f * cosf(804.f / 256.f);   // about -6 degrees
	meshEmpty(meshShadow);
	fakeGLCalls.clear();
	animalDrawAll();
	m = matrixOfDraw(0);
	EXPECT_NEAR(columnLength(m, 0), 0.75f, 1e-5);
	EXPECT_NEAR(m[0], 0.f, 1e-5) << "x turned onto -z";
	EXPECT_NEAR(m[2], -0.75f, 1e-5);
	EXPECT_NEAR(m[4], 0.75f * sinf(-w * matDegToRad), 1e-5) << "the head pitched by -w, then turned";
	EXPECT_NEAR(m[5], 0.75f * cosf(-w * matDegToRad), 1e-5);

	// A werebunny at night is twice its size, and so is its shadow: 3 x its scale wide.
	a->type = ANIMAL_WEREBUNNY, a->age = 100, a->rot = {0, 0, 0}, a->state = ANIMAL_S_CHILL, a->breathing = 0;
	gameTime = MIDNIGHT;
	meshEmpty(meshShadow);
	fakeGLCalls.clear();
	animalDrawAll();
	EXPECT_NEAR(columnLength(matrixOfDraw(0), 0), 2.f, 1e-5);
	EXPECT_NEAR(shadowWidth(0), 1.2f * 3.f, 1e-5);
}

TEST_F(BeastDrawTest, EntitiesInUseWithAMeshNearAndInView) {
	mesh *drop = model(DROP);
	entity *e  = entityNew({305.5f, 41.2f, 302.5f}, {90, 0, 45});
	e->mesh    = drop;
	e->yoff    = 3.f;
	entity *freed = entityNew({306.5f, 41.2f, 302.5f}, {0, 0, 0});
	freed->mesh   = drop;
	entityFree(freed);
	entityNew({307.5f, 41.2f, 302.5f}, {0, 0, 0});   // no mesh
	entityNew({600.5f, 41.2f, 302.5f}, {0, 0, 0})->mesh = drop;   // 300 blocks away
	entity *hidden = entityNew({320.5f, 41.2f, 302.5f}, {0, 0, 0});
	hidden->mesh   = drop;
	frustum[0][0] = -1, frustum[0][3] = 315;   // only x below 315 is in view
	entityDrawAll();
	EXPECT_EQ(drawn(), std::vector<int>{DROP});
	const std::vector<float> m = matrixOfDraw(0);
	EXPECT_NEAR(m[12], 305.5f, 1e-4);
	EXPECT_NEAR(m[13], 41.2f, 1e-4) << "yoff plays no part";
	EXPECT_NEAR(m[14], 302.5f, 1e-4);
	EXPECT_NEAR(m[0], 0.f, 1e-5) << "turned by the yaw, not rolled";
	EXPECT_NEAR(m[2], -0.4f, 1e-5);
	EXPECT_NEAR(m[5], 0.4f, 1e-5);
	ASSERT_EQ(meshShadow->dataCount, 6u);
	EXPECT_NEAR(shadowWidth(0), 1.2f * 0.5f + 0.25f * 0.2f * 0.5f, 1e-4);
	const auto u = fakeGLCallsOf("Uniform1f");
	ASSERT_EQ(u.size(), 1u) << "the brightness only";
	EXPECT_FLOAT_EQ((float)u[0].args[1], 0.6f);

	// An entity whose cube only reaches into the view is drawn.
	frustum[0][3] = 320.1f;
	fakeGLCalls.clear();
	entityDrawAll();
	EXPECT_EQ(drawn(), (std::vector<int>{DROP, DROP}));
}

}   // namespace
