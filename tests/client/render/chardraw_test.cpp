// Character drawing and the first-person held item: the hand poses of every animation in both views, which
// meshes a character draws (body, item, shades, glider) and where, the name-tag anchor, the shadow, the
// construction highlight, and what first person draws.
#include "client/render/chardraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "client/game/player.h"
#include "client/game/world.h"
#include "client/render/fpsitem.h"
#include "client/render/frame.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "tests/client/render/fakegl.h"

namespace {

void expectPose(const itemPose &got, const itemPose &want, const char *what) {
	EXPECT_NEAR(got.dx, want.dx, 1e-5) << what;
	EXPECT_NEAR(got.dy, want.dy, 1e-5) << what;
	EXPECT_NEAR(got.dz, want.dz, 1e-5) << what;
	EXPECT_NEAR(got.a, want.a, 1e-4) << what;
	EXPECT_NEAR(got.b, want.b, 1e-4) << what;
	EXPECT_NEAR(got.scale, want.scale, 1e-5) << what;
}

TEST(CharacterItemPose, EveryAnimationInTheThirdPersonHand) {
	const itemPose idle = {0, 0, -0.3f, 0, 0, 1};
	struct {
		const char *what;
		u32 index;
		i32 left, max;
		itemPose want;
	} cases[] = {
		{"no animation", 0, 0, 0, idle},
		{"finished", 2, 0, 100, idle},
		{"hit at its extreme (r 0.7)", 0, 70, 100, {-0.2f, 1 / 3.f - 1 / 8.f, -0.8f, 5, -20, 1}},
		{"hit at its start", 0, 100, 100, idle},
		{"an unknown index swings as a hit", 9, 35, 100, {-0.1f, 0.5f / 3 - 0.5f / 8, -0.55f, 2.5f, -10, 1}},
		{"hook at r 0.5", 1, 50, 100, {0, 0, 0, 10, 45, 1}},
		{"reload on its plateau", 2, 60, 100, {-0.5f, -0.625f, -0.5f, 15, -55, 1}},
		{"reload rising", 2, 25, 100, {-0.25f, -0.3125f, -0.4f, 7.5f, -27.5f, 1}},
		{"animation 3 at r 0.5", 3, 50, 100, {0, 0, -0.2f, 3, 9, 1}},
		{"animation 4 at its start", 4, 100, 100, idle},
		{"animation 4 shrinking (t 0.5)", 4, 50, 100, {-0.4f, -0.1f, -0.5f, 50, 100, 0.5f}},
		{"animation 4 back from its pulled-back pose (t 0.7)", 4, 30, 100, {-0.36f, 0, 0.06f, 18, 36, 1}},
		{"item switch at its start", 5, 100, 100, {-0.5f, -0.625f, -0.5f, 30, -70, 1}},
		{"item switch without a length", 5, 50, 0, idle},
		{"item switch with a negative length", 5, 50, -10, idle},
	};
	for (const auto &c : cases) expectPose(characterItemPose(c.index, c.left, c.max), c.want, c.what);
	// Animation 4 shrinks the item to nothing as its middle phase ends.
	EXPECT_LT(characterItemPose(4, 34, 100).scale, 0.03f);
}

TEST(FpsItemPose, EveryAnimationInFrontOfTheCamera) {
	character c{};
	c.flags = CHAR_F_AIRBORNE;   // no breathing sway: X0 = 1.5, Y0 = -1.2
	struct {
		const char *what;
		u32 index;
		i32 left, max;
		fpsItemPose want;
	} cases[] = {
		{"rest", 0, 0, 100, {1.5f, -1.2f, -1.5f, 0, 0, 1}},
		{"hit at its extreme", 0, 70, 100, {0.3f, -1.2f + 1 / 3.f - 1 / 8.f, -2.6f, 10, -35, 1}},
		{"hook at p 0.5", 1, 50, 100, {1.5f, -1.2f, -0.5f, 10, 45, 1}},
		{"hook at its start", 1, 100, 100, {1.5f, -1.2f, -1.5f, 0, 0, 1}},
		{"reload on its plateau", 2, 60, 100, {1.f, -1.925f, -1.9f, 15, -55, 1}},
		{"animation 3 at p 0.25", 3, 25, 100, {1.5f, -1.2f, -1.45f, 1.5f, 4.5f, 1}},
		{"animation 4 at half size (s 1.5)", 4, 50, 100, {0.1f, -1.3f, -1.2f, 50, 100, 0.5f}},
		{"animation 4 rising (s 2.4)", 4, 20, 100, {1.5f, -2.4f, -1.5f, 1.8f, 5.4f, 1}},
		{"item switch at its start", 5, 100, 100, {1.f, -2.8f, -1.9f, 30, -70, 1}},
		{"item switch without a length", 5, 50, 0, {1.5f, -1.2f, -1.5f, 0, 0, 1}},
	};
	for (const auto &k : cases) {
		c.animationIndex = k.index, c.animationTicksLeft = k.left, c.animationTicksMax = k.max;
		const fpsItemPose p = fpsItemPoseOf(&c);
		const itemPose got = {p.tx, p.ty, p.tz, p.a, p.b, p.scale}, want = {k.want.tx, k.want.ty, k.want.tz, k.want.a, k.want.b, k.want.scale};
		expectPose(got, want, k.what);
	}
	// Throw aim at full blend moves the base; standing adds the breathing sway; yoff lifts everything.
	c             = character{};
	c.flags       = CHAR_F_AIRBORNE | CHAR_F_AIMING | CHAR_F_THROW_AIM;
	c.aimFade     = 1.f;
	fpsItemPose p = fpsItemPoseOf(&c);
	EXPECT_NEAR(p.tx, 0.45f, 1e-6);
	EXPECT_NEAR(p.ty, -0.7f, 1e-6);
	c           = character{};
	c.breathing = 900;   // sin((900 - 96) / 512) = 0.99998
	c.yoff      = 0.25f;
	p           = fpsItemPoseOf(&c);
	EXPECT_NEAR(p.ty, -1.2f + 0.05f * sinf(804.f / 512.f) + 0.25f, 1e-6);
}

constexpr int BODY = 3, SHADES = 6, GLIDER = 9, BUNNY = 12, CUBE = 15, PICKAXE = 18;

// The meshes of a character, told apart by their vertex counts in the draw calls.
struct CharDrawTest : testing::Test {
	mesh *body = nullptr;
	mesh *saved[5]{};
	vec (*savedLOS)(const character *, int) = nullptr;
	character *me = nullptr;
	vec los       = {-1, -1, -1};
	static CharDrawTest *self;

	static mesh *model(int count) { return fakeGLModel(count); }
	void SetUp() override {
		fakeGLMeshStart();
		worldInit();
		world[1][0][1] = chungusNew(1, 0, 1);
		characterListReset();
		characterDrawReset();
		fpsItemReset();
		meshShadow = meshNew();
		saved[0] = meshSunglasses, saved[1] = meshGlider, saved[2] = meshBunny, saved[3] = itemMeshInvalid;
		saved[4]       = blocks[BLOCK_STONE].mesh;
		body           = model(BODY);
		meshSunglasses = model(SHADES);
		meshGlider     = model(GLIDER);
		meshBunny = itemMeshInvalid = model(BUNNY);
		blocks[BLOCK_STONE].mesh    = model(CUBE);
		blocks[BLOCK_MARBLE_BLOCK].mesh = blocks[BLOCK_STONE].mesh;
		itemTypes[3].mesh           = model(PICKAXE);
		matIdentity(matView);
		matIdentity(matProjection);
		worldBrightness   = 0.6f;
		optionThirdPerson = 0;
		me                = add({500.5f, 41.f, 500.5f});
		player            = me;
		self              = this;
		savedLOS              = characterDrawLOSBlock;
		characterDrawLOSBlock = [](const character *, int mode) {
			return mode == 1 ? self->los : vecNew(self->los.x, self->los.y - 1, self->los.z);
		};
		fakeGLCalls.clear();
	}
	void TearDown() override {
		meshSunglasses = saved[0], meshGlider = saved[1], meshBunny = saved[2], itemMeshInvalid = saved[3];
		blocks[BLOCK_STONE].mesh = saved[4];
		blocks[BLOCK_MARBLE_BLOCK].mesh = nullptr;
		itemTypes[3].mesh               = nullptr;
		characterDrawLOSBlock           = savedLOS;
		meshDefineID                    = nullptr;
		player                          = nullptr;
		optionThirdPerson               = 0;
		meshShadow                      = nullptr;
		characterListReset();
		shaderFreeAll();
	}
	character *add(vec pos) {
		character *c = &characterList[characterCount++];
		*c           = character{};
		c->mesh      = body;
		c->pos       = pos;
		c->zoom      = 1.f;
		return c;
	}
	static std::vector<int> drawn() { return fakeGLDrawnCounts(); }
	static std::vector<float> matrixOfDraw(size_t n) { return fakeGLMatrixOfDraw(n); }
};
CharDrawTest *CharDrawTest::self = nullptr;

TEST_F(CharDrawTest, WhatEachCharacterDraws) {
	character *other = add({510.5f, 41.f, 500.5f});
	struct {
		const char *what;
		item held;
		float gliderFade;
		std::vector<int> want;
	} cases[] = {
		{"a block in hand", {BLOCK_STONE, 3}, 0, {BODY, CUBE, SHADES}},
		{"an item type in hand", {ITEM_ID_FIRST + 3, 1}, 0, {BODY, PICKAXE, SHADES}},
		{"an id above 511: the fallback mesh", {700, 1}, 0, {BODY, BUNNY, SHADES}},
		{"an empty stack", {BLOCK_STONE, 0}, 0, {BODY, SHADES}},
		{"no id", {0, 4}, 0, {BODY, SHADES}},
		{"the glider barely open", {}, 0.005f, {BODY, SHADES}},
		{"the glider open", {}, 1.f, {BODY, SHADES, GLIDER}},
	};
	for (const auto &c : cases) {
		other->inventory[other->activeItem] = c.held;
		other->gliderFade                  = c.gliderFade;
		fakeGLCalls.clear();
		characterDrawAll();
		EXPECT_EQ(drawn(), c.want) << c.what;
	}
	// A record whose last bytes are not zero is not drawn.
	other->reserved[11] = 1;
	fakeGLCalls.clear();
	characterDrawAll();
	EXPECT_TRUE(drawn().empty());
}

TEST_F(CharDrawTest, TheOwnBodyOnlyInThirdPerson) {
	me->inventory[0] = {BLOCK_STONE, 1};
	me->gliderFade   = 1.f;
	characterDrawAll();
	EXPECT_TRUE(drawn().empty());
	EXPECT_EQ(meshShadow->dataCount, 0u) << "no shadow in first person";
	worldSetB(500, 40, 500, BLOCK_STONE);
	optionThirdPerson = 1;
	characterDrawAll();
	EXPECT_EQ(drawn(), (std::vector<int>{BODY, CUBE, SHADES, GLIDER}));
	EXPECT_EQ(meshShadow->dataCount, 6u);
	EXPECT_NEAR(meshBuffer[1].x - meshBuffer[0].x, 0.9f, 1e-5) << "1.2 x 0.75 wide, on the ground";
	// The body at full world light, then every part lit by the world's brightness.
	const auto light = fakeGLCallsOf("Uniform1f");
	ASSERT_FALSE(light.empty());
	for (const auto &l : light) EXPECT_FLOAT_EQ((float)l.args[1], 0.6f);
}

TEST_F(CharDrawTest, BodyHandAndNameTagAnchor) {
	optionThirdPerson = 1;
	me->pos  = {10.f, 20.f, 30.f};
	me->yoff = 0.25f;
	me->rot  = {0, 4, 0};   // with breathing 0 the hand's pitch 4 cos 0 - pitch is 0
	me->inventory[0] = {BLOCK_STONE, 1};
	characterDrawAll();
	EXPECT_NEAR(me->drawPoint.x, 10.f, 1e-5);
	EXPECT_NEAR(me->drawPoint.z, 30.f + 0.5f * sinf(-4.f / 6.f * matDegToRad), 1e-5);
	EXPECT_NEAR(me->drawPoint.y, 20.25f + 0.5f * cosf(4.f / 6.f * matDegToRad), 1e-5);

	// The idle hand: T(x, y + yoff, z) T(0.4, yoff - 0.2, -0.3) S(0.5), yoff counted twice.
	std::vector<float> m = matrixOfDraw(1);
	ASSERT_EQ(m.size(), 16u);
	EXPECT_NEAR(m[12], 10.4f, 1e-5);
	EXPECT_NEAR(m[13], 20.3f, 1e-5);
	EXPECT_NEAR(m[14], 29.7f, 1e-5);
	EXPECT_NEAR(m[0], 0.5f, 1e-6);

	// The hook at its extreme turns the hand by (10, 45); animation 4's middle halves it once more.
	me->animationIndex = 1, me->animationTicksLeft = 50, me->animationTicksMax = 100;
	fakeGLCalls.clear();
	characterDrawAll();
	m = matrixOfDraw(1);
	EXPECT_NEAR(m[14], 30.f, 1e-5);
	EXPECT_NEAR(m[0], 0.5f * cosf(10 * matDegToRad), 1e-5);
	EXPECT_NEAR(m[2], -0.5f * sinf(10 * matDegToRad), 1e-5);
	me->animationIndex = 4;
	fakeGLCalls.clear();
	characterDrawAll();
	m = matrixOfDraw(1);
	EXPECT_NEAR(sqrtf(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 0.25f, 1e-5);

	// Letting the rope out turns the hand by 15 degrees and draws it 0.05 closer.
	me->animationTicksLeft = 0;
	me->flags |= CHAR_F_DESCEND;
	fakeGLCalls.clear();
	characterDrawAll();
	m = matrixOfDraw(1);
	EXPECT_NEAR(m[0], 0.5f * cosf(15 * matDegToRad), 1e-5);
	EXPECT_NEAR(m[12], 10.f + 0.35f * cosf(15 * matDegToRad) - 0.3f * sinf(15 * matDegToRad), 1e-5);
}

TEST_F(CharDrawTest, ConstructionHighlight) {
	// Nothing in reach: no ghost.
	me->inventory[0] = {BLOCK_STONE, 5};
	characterDrawConsHighlight();
	EXPECT_TRUE(drawn().empty());

	// A held block: a translucent ghost in the empty cell, without polygon offset.
	los = {7, 8, 9};
	characterDrawConsHighlight();
	EXPECT_EQ(drawn(), std::vector<int>{CUBE});
	std::vector<float> m = matrixOfDraw(0);
	EXPECT_EQ(m[12], 7.5f);
	EXPECT_EQ(m[13], 8.5f);
	EXPECT_EQ(m[14], 9.5f);
	auto alpha = fakeGLCallsOf("Uniform1f");
	EXPECT_NEAR(alpha[alpha.size() - 2].args[1], 0.7 + 0.15 * cos(2 * M_PI / 128), 1e-6);
	EXPECT_EQ(alpha.back().args[1], 1.0) << "opaque again after the ghost";
	EXPECT_TRUE(fakeGLCallsOf("PolygonOffset").empty());

	// Another item: only in construction mode, a marble cube over the targeted block, pulled forward.
	me->inventory[0] = {ITEM_ID_FIRST + 3, 1};
	fakeGLCalls.clear();
	characterDrawConsHighlight();
	EXPECT_TRUE(drawn().empty());
	me->flags |= CHAR_F_CONS_MODE;
	characterDrawConsHighlight();
	EXPECT_EQ(drawn(), std::vector<int>{CUBE});
	EXPECT_EQ(matrixOfDraw(0)[13], 7.5f) << "the solid block, one below the empty cell here";
	const auto offsets = fakeGLCallsOf("PolygonOffset");
	ASSERT_EQ(offsets.size(), 2u);
	EXPECT_EQ(offsets[0].args, (std::vector<double>{-4, -4}));
	EXPECT_EQ(offsets[1].args, (std::vector<double>{0, 0}));

	// An empty slot: nothing.
	me->inventory[0] = {};
	fakeGLCalls.clear();
	characterDrawConsHighlight();
	EXPECT_TRUE(drawn().empty());
}

TEST_F(CharDrawTest, FirstPersonItemAndGlider) {
	me->flags        = CHAR_F_AIRBORNE;
	me->inventory[0] = {BLOCK_STONE, 1};
	fpsItemDraw();
	EXPECT_EQ(drawn(), std::vector<int>{CUBE});
	// Camera space: the projection times the model, no view.
	matView[12] = 99.f;
	fakeGLCalls.clear();
	fpsItemDraw();
	std::vector<float> m = matrixOfDraw(0);
	EXPECT_EQ(m[12], 1.5f);
	EXPECT_EQ(m[13], -1.2f);
	EXPECT_EQ(m[14], -1.5f);

	// An empty stack with the glider open draws the glider alone, scaled by its blend.
	me->inventory[0].amount = 0;
	me->gliderFade          = 0.5f;
	fakeGLCalls.clear();
	fpsItemDraw();
	EXPECT_EQ(drawn(), std::vector<int>{GLIDER});
	m = matrixOfDraw(0);
	EXPECT_NEAR(m[13], 0.9f, 1e-6);
	EXPECT_NEAR(m[14], -0.65f, 1e-6);
	EXPECT_NEAR(sqrtf(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 0.5f, 1e-6);

	// Third person: neither.
	me->inventory[0].amount = 1;
	optionThirdPerson       = 1;
	fakeGLCalls.clear();
	fpsItemDraw();
	EXPECT_TRUE(drawn().empty());
}

}   // namespace
