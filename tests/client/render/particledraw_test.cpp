// The particle pass: what it uploads and draws for each pool, the buffer sizes and the sub-data rule, the
// size multiplier of zooming, and the depth writes it turns off and back on.
#include "client/render/particledraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/game/particle.h"
#include "client/game/player.h"
#include "client/render/gfx.h"
#include "client/render/matrix.h"
#include "client/render/shader.h"
#include "common/game/character.h"
#include "tests/client/render/fakegl.h"

namespace {

// Runs the particle pass against a fake OpenGL layer that records the calls it receives, so the
// tests can check uploads, draws and state changes without a context. SetUp installs the fake
// before anything makes GL objects, fills in uniform locations for the shaders and empties the
// pools. Tests then add particles, call particleDraw and read fakeGLCalls by function name. The
// recording, the pools, the player pointer and gfxUseSubData are globals, so TearDown puts them
// back for the next test.
struct ParticleDrawTest : testing::Test {
	character me{};
	void SetUp() override {
		fakeGLInstall();
		fakeGLUniforms = {{"matMVP", 1}, {"sizeMul", 2}};
		shaderInit();
		particleReset();
		particleInit();
		me      = character{};
		me.zoom = 1.f;
		player  = &me;
		matIdentity(matView);
		matIdentity(matProjection);
		// Drops the calls made by start-up itself, so a test sees only what it triggers.
		// EmptyPoolsDrawNothing depends on this.
		fakeGLCalls.clear();
	}
	void TearDown() override {
		player        = nullptr;
		gfxUseSubData = false;
		particleReset();
		shaderFreeAll();
	}
	static std::vector<std::string> names() {
		std::vector<std::string> n;
		for (const fakeGLCall &c : fakeGLCalls) n.push_back(c.fn);
		return n;
	}
};

TEST_F(ParticleDrawTest, StartUpMakesTwoBufferPairsWithPositionAndColourInputs) {
	// SetUp has already run particleInit and cleared its calls, so start-up is repeated here to be
	// counted.
	fakeGLInstall();
	particleInit();
	EXPECT_EQ(fakeGLCallsOf("GenBuffers").size(), 2u);
	EXPECT_EQ(fakeGLCallsOf("GenVertexArrays").size(), 2u);
	const auto enabled = fakeGLCallsOf("EnableVertexAttribArray");
	ASSERT_EQ(enabled.size(), 4u);
	// Each vertex array enables input 0 and then input 2, which gives the sequence 0, 2, 0, 2.
	for (u32 i = 0; i < 4; i++) EXPECT_EQ(enabled[i].args[0], i % 2 ? 2 : 0);
	EXPECT_EQ(particleVBOSize, 0u);
	EXPECT_EQ(sparticleVBOSize, 0u);
}

TEST_F(ParticleDrawTest, EmptyPoolsDrawNothing) {
	particleDraw();
	EXPECT_TRUE(fakeGLCalls.empty());
}

TEST_F(ParticleDrawTest, BothPoolsGoUpAsTheyLieAndDrawAsPointsWithoutDepthWrites) {
	// Each particle gets its own position and colour, so an upload in the wrong order fails the
	// byte comparisons below.
	for (u32 i = 0; i < 3; i++) newParticleV(vecNew((float)i, 2, 3), 10.f, 1.f, 0xFF000000 | i, 100);
	for (u32 i = 0; i < 2; i++) newSparticleV(vecNew(4, 5, (float)i), vecZero(), 1.f, 0.f, 0x80000000 | i, 100);
	me.aimFade = 1.f, me.zoom = 2.f;
	particleDraw();

	const auto sizeMul = fakeGLCallsOf("Uniform1f");
	ASSERT_EQ(sizeMul.size(), 1u);
	EXPECT_EQ(sizeMul[0].args[1], 3.0);
	const auto uploads = fakeGLCallsOf("BufferData");
	// Two uploads for each pool: positions with sizes first, then colours, with the smoke pool
	// after the other one.
	ASSERT_EQ(uploads.size(), 4u);
	// Four floats per particle make 16 bytes, so three take 48; their packed colours take 4 bytes
	// each, 12 in all.
	ASSERT_EQ(uploads[0].data.size(), 3u * 16u);
	EXPECT_EQ(memcmp(uploads[0].data.data(), glParticles, 48), 0);
	ASSERT_EQ(uploads[1].data.size(), 3u * 4u);
	EXPECT_EQ(memcmp(uploads[1].data.data(), particleRGBA, 12), 0);
	ASSERT_EQ(uploads[2].data.size(), 2u * 16u);
	EXPECT_EQ(memcmp(uploads[2].data.data(), glSparticles, 32), 0);
	EXPECT_EQ(memcmp(uploads[3].data.data(), sparticleRGBA, 8), 0);
	for (const auto &u : uploads) EXPECT_EQ(u.args[3], GL_DYNAMIC_DRAW);

	const auto attrs = fakeGLCallsOf("VertexAttribPointer");
	ASSERT_EQ(attrs.size(), 4u);
	EXPECT_EQ(attrs[0].args, (std::vector<double>{0, 4, GL_FLOAT, GL_FALSE, 0, 0}));
	// Colour bytes are normalised, so the shader reads 0..255 as 0..1.
	EXPECT_EQ(attrs[1].args, (std::vector<double>{2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, 0}));
	const auto draws = fakeGLCallsOf("DrawArrays");
	ASSERT_EQ(draws.size(), 2u);
	EXPECT_EQ(draws[0].args, (std::vector<double>{GL_POINTS, 0, 3}));
	EXPECT_EQ(draws[1].args, (std::vector<double>{GL_POINTS, 0, 2}));
	EXPECT_EQ(particleVBOSize, 3u);
	EXPECT_EQ(sparticleVBOSize, 2u);

	// Depth writes off before the first draw and on again after the last.
	const auto n     = names();
	const auto first = [&](const char *fn) { return std::find(n.begin(), n.end(), fn) - n.begin(); };
	// Turns a reverse search into a forward index: with ten calls and a match in the final one, 10
	// - 0 - 1 = 9.
	const auto last  = [&](const char *fn) { return n.rend() - std::find(n.rbegin(), n.rend(), fn) - 1; };
	const auto masks = fakeGLCallsOf("DepthMask");
	ASSERT_EQ(masks.size(), 2u);
	EXPECT_EQ(masks[0].args[0], GL_FALSE);
	EXPECT_EQ(masks[1].args[0], GL_TRUE);
	EXPECT_LT(first("DepthMask"), first("DrawArrays"));
	EXPECT_GT(last("DepthMask"), last("DrawArrays"));
}

TEST_F(ParticleDrawTest, BuffersGrowOnDemandAndSubDataReplacesWhatFits) {
	// The rows run in order and build on each other: the second fits only because the first left
	// room for five particles.
	const struct {
		bool subData;
		u32 count;
		bool replaced;
		u32 sizeAfter;
	} frames[] = {
		{true, 5, false, 5},    // nothing allocated yet
		{true, 3, true, 5},     // fits: replaced in place, the size stays
		{true, 8, false, 8},    // grows
		{false, 2, false, 2},   // without sub-data every upload allocates anew
	};
	for (const auto &f : frames) {
		// Empties the pool but has to leave particleVBOSize alone, as the size belongs to the GL
		// buffer and not to its contents.
		particleReset();
		for (u32 i = 0; i < f.count; i++) newParticleV(vecZero(), 1.f, 0.f, 0xFFFFFFFF, 100);
		gfxUseSubData = f.subData;
		fakeGLCalls.clear();
		particleDraw();
		// Positions and colours lie in separate buffers, so one pool accounts for two calls of
		// either kind.
		EXPECT_EQ(fakeGLCallsOf("BufferSubData").size(), f.replaced ? 2u : 0u) << f.count;
		EXPECT_EQ(fakeGLCallsOf("BufferData").size(), f.replaced ? 0u : 2u) << f.count;
		EXPECT_EQ(particleVBOSize, f.sizeAfter) << f.count;
		EXPECT_EQ(sparticleVBOSize, 0u) << "the empty smoke pool is left alone";
	}
}

}   // namespace
