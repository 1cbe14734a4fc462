// Shader programs and GL start-up against the recording GL table.
#include "client/render/shader.h"

#include <gtest/gtest.h>

#include <string>

#include "client/render/distance.h"
#include "client/render/gfx.h"
#include "client/render/matrix.h"
#include "tests/client/render/fakegl.h"

// Runs shader creation and GL start-up against a fake GL table that records each call, so the
// tests judge the calls and their order, not pixels. Every test installs the fake first and sets
// the uniforms, missing functions or version it should report before calling the code under test.
// Attribute names are read back from the recorded bytes of a call. Shaders live in one shared
// pool, so the tests that create them free them at the end.
static std::string callName(const fakeGLCall &c) { return std::string(c.data.begin(), c.data.end()); }

TEST(Shader, AttributeLocationsIncludeThirdInputs) {
	fakeGLInstall();
	shaderInit();
	ASSERT_EQ(shaderCount, 7);
	struct Want {
		shader *s;
		std::vector<std::pair<std::string, int>> attrs;
	};
	const Want wants[] = {
		{sMesh, {{"pos", 0}, {"tex", 1}, {"lval", 2}}},
		{sShadow, {{"pos", 0}, {"tex", 1}, {"lval", 2}}},
		{sBlockMesh, {{"pos", 0}, {"tex", 1}, {"flag", 2}}},
		{sParticle, {{"pos", 0}, {"color", 2}}},
		{sRain, {{"pos", 0}}},
		{sTextMesh, {{"pos", 0}, {"tex", 1}, {"color", 2}}},
		{sCloud, {{"pos", 0}, {"color", 2}}},
	};
	for (const Want &w : wants) {
		ASSERT_NE(w.s, nullptr);
		for (const auto &[name, loc] : w.attrs) {
			bool found = false;
			for (const fakeGLCall &c : fakeGLCallsOf("BindAttribLocation")) {
				// Programs share attribute names, so the program id must match as well as name and
				// location.
				if (c.args[0] == w.s->program && callName(c) == name && c.args[1] == loc) found = true;
			}
			EXPECT_TRUE(found) << name << " of program " << w.s->program;
		}
	}
	// Every binding of a program comes before its link.
	for (const Want &w : wants) {
		// The calls are scanned in recorded order, because GL applies an attribute binding only at
		// the next link; one made later would leave the location to the driver.
		bool linked = false;
		for (const fakeGLCall &c : fakeGLCalls) {
			if (c.fn == "LinkProgram" && c.args[0] == w.s->program) linked = true;
			if (c.fn == "BindAttribLocation" && c.args[0] == w.s->program) {
				EXPECT_FALSE(linked);
			}
		}
		// Without this, a program that was never linked would pass the loop above.
		EXPECT_TRUE(linked);
	}
	shaderFreeAll();
}

TEST(Shader, SettersSkipMissingUniforms) {
	fakeGLInstall();
	fakeGLUniforms = {{"matMVP", 3}, {"colorBrightness", 5}};
	shader *s = shaderNew("void main(){}", "void main(){}", 3);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->lMVP, 3);
	EXPECT_EQ(s->lBrightness, 5);
	EXPECT_EQ(s->lAlpha, -1);
	// Drops the calls made while creating the shader, so the counts below come from the setters
	// alone.
	fakeGLCalls.clear();
	const float tints[18] = {};
	shaderBind(s);
	shaderMatrix(s);
	shaderBrightness(s, 0.5f);
	shaderAlpha(s, 0.5f);
	shaderSizeMul(s, 2.f);
	shaderTransform(s, 1, 2, 3);
	shaderSideTint(s, tints);
	ASSERT_EQ(fakeGLCallsOf("UniformMatrix4fv").size(), 1u);
	EXPECT_EQ(fakeGLCallsOf("UniformMatrix4fv")[0].args[2], GL_FALSE);
	// Three setters take a single float, but only brightness has a location; the other two must
	// send nothing.
	ASSERT_EQ(fakeGLCallsOf("Uniform1f").size(), 1u);
	EXPECT_EQ(fakeGLCallsOf("Uniform1f")[0].args[0], 5);
	EXPECT_TRUE(fakeGLCallsOf("Uniform3f").empty());
	EXPECT_TRUE(fakeGLCallsOf("Uniform3fv").empty());
	EXPECT_EQ(fakeGLCallsOf("UseProgram").size(), 1u);

	shader none{};
	fakeGLCalls.clear();
	shaderBind(&none);  // program 0 is never made current
	EXPECT_TRUE(fakeGLCalls.empty());
	shaderFreeAll();
}

TEST(Shader, PoolHoldsEight) {
	fakeGLInstall();
	shaderFreeAll();
	for (int i = 0; i < SHADER_MAX; i++) EXPECT_NE(shaderNew("", "", 1), nullptr);
	// Capturing starts once the pool is full, so the text must come from the one extra request.
	testing::internal::CaptureStderr();
	EXPECT_EQ(shaderNew("", "", 1), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "shaderList Overflow!\n");
	shaderFreeAll();
	EXPECT_EQ(shaderCount, 0);
}

TEST(Gfx, StartUpFailsWithCodeThree) {
	struct Case {
		const char *missing;
		int major;
	};
	const Case cases[] = {{"glGetIntegerv", 4}, {"glBindTexture", 4}, {nullptr, 2}, {nullptr, 1}};
	for (const Case &c : cases) {
		fakeGLInstall();
		if (c.missing) fakeGLMissing = {c.missing};
		fakeGLMajorVersion = c.major;
		EXPECT_EQ(gfxInit(fakeGLResolve), 3) << (c.missing ? c.missing : "old version");
	}
	// Also relies on the install clearing the names missing in earlier cases.
	fakeGLInstall();
	fakeGLMajorVersion = 3;
	EXPECT_EQ(gfxInit(fakeGLResolve), 0);
}

TEST(Gfx, StartUpAppliesTheViewDistance) {
	fakeGLInstall();
	renderDistance = 900.f;
	ASSERT_EQ(gfxInit(fakeGLResolve), 0);
	// 900 is cut to 512; the fade then starts at 512 - 64 = 448, and the cloud limits are squared
	// distances: 512 * 512 = 262144, less 65536 gives 196608.
	EXPECT_EQ(renderDistance, 512.f);
	EXPECT_EQ(fadeoutDistance, 64.f);
	EXPECT_EQ(fadeoutStartDistance, 448.f);
	EXPECT_EQ(renderDistanceSquare, 262144.f);
	EXPECT_EQ(cloudFadeD, 65536.f);
	EXPECT_EQ(cloudMinD, 196608.f);
	EXPECT_EQ(cloudMaxD, 262144.f);
	// The distances are globals that outlive this test.
	setRenderDistance(384.f);
}
