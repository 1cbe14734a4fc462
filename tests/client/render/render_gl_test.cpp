// The renderer on a real OpenGL context (Xvfb with Mesa's software rasteriser): programs compile and link,
// the start-up state, and an offscreen frame (block cubes, a model, a chunk face, a rain drop) read back by pixel.
#include <SDL.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/render/asset.h"
#include "client/render/blockmesh.h"
#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/shader.h"
#include "client/render/texture.h"
#include "tests/client/render/glwindow.h"

// Queries and the offscreen target are the test's own business, resolved beside the renderer's table.
struct testGL {
	PFNGLISENABLEDPROC IsEnabled;
	PFNGLGETFLOATVPROC GetFloatv;
	PFNGLGETATTRIBLOCATIONPROC GetAttribLocation;
	PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
	PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
	PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
	PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
	PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
	PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
	PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
	PFNGLCLEARPROC Clear;
	PFNGLREADPIXELSPROC ReadPixels;
	PFNGLVERTEXATTRIBIPOINTERPROC VertexAttribIPointer;
	PFNGLGETERRORPROC GetError;
};
// All null until SetUpTestSuite fills it, so it can be used only from tests of this suite.
static testGL tgl;

// T comes from the member passed in, and nothing ties it to the string: a name paired with the
// wrong member would still compile.
template <typename T> static void resolve(T &f, const char *name) { f = reinterpret_cast<T>(SDL_GL_GetProcAddress(name)); }


class GLTest : public glWindowTest<64, 64, SDL_WINDOW_HIDDEN> {
  protected:
	static void SetUpTestSuite() {
		// This function hides the base class's one of the same name, and the test framework calls
		// only this one. The window setup therefore has to be called by hand, and before any GL
		// function is looked up.
		glWindowTest::SetUpTestSuite();
		resolve(tgl.IsEnabled, "glIsEnabled");
		resolve(tgl.GetFloatv, "glGetFloatv");
		resolve(tgl.GetAttribLocation, "glGetAttribLocation");
		resolve(tgl.GenFramebuffers, "glGenFramebuffers");
		resolve(tgl.BindFramebuffer, "glBindFramebuffer");
		resolve(tgl.GenRenderbuffers, "glGenRenderbuffers");
		resolve(tgl.BindRenderbuffer, "glBindRenderbuffer");
		resolve(tgl.RenderbufferStorage, "glRenderbufferStorage");
		resolve(tgl.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
		resolve(tgl.CheckFramebufferStatus, "glCheckFramebufferStatus");
		resolve(tgl.Clear, "glClear");
		resolve(tgl.ReadPixels, "glReadPixels");
		resolve(tgl.VertexAttribIPointer, "glVertexAttribIPointer");
		resolve(tgl.GetError, "glGetError");
	}
	void SetUp() override {
		ASSERT_NE(gw.context, nullptr);
		screenWidth     = 64;
		screenHeight    = 64;
		optionWireframe = false;
		// Runs before every test because the context is shared by the suite. Without it, the
		// wireframe mode and the small viewport of the resize test would carry over into the next
		// one.
		initGL();
	}
};

TEST_F(GLTest, EveryProgramCompilesAndLinks) {
	shaderInit();
	// An exact count, so adding a program makes this test fail until its inputs and uniforms are
	// considered here.
	ASSERT_EQ(shaderCount, 7);
	for (int i = 0; i < shaderCount; i++) {
		const shader &s = shaderList[i];
		GLint ok        = 0;
		gl.GetShaderiv(s.vs, GL_COMPILE_STATUS, &ok);
		EXPECT_EQ(ok, GL_TRUE) << "vertex shader " << i;
		gl.GetShaderiv(s.fs, GL_COMPILE_STATUS, &ok);
		EXPECT_EQ(ok, GL_TRUE) << "fragment shader " << i;
		gl.GetProgramiv(s.program, GL_LINK_STATUS, &ok);
		EXPECT_EQ(ok, GL_TRUE) << "program " << i;
		// Position is input 0 in every program, which lets the drawing code set up vertex arrays
		// without asking a program for locations.
		EXPECT_EQ(tgl.GetAttribLocation(s.program, "pos"), 0) << "program " << i;
		// GL answers -1 for a uniform that the linked program does not use, so this also catches
		// one that is declared but has no effect.
		EXPECT_NE(s.lMVP, -1) << "program " << i;
	}
	struct Want {
		shader *s;
		const char *attr;
		int loc;
	};
	// The vertex setup uses these numbers as constants. If a shader moved an input, drawing would
	// raise no error but would read the wrong data.
	const Want wants[] = {
		{sMesh, "tex", 1},      {sMesh, "lval", 2},      {sShadow, "tex", 1},    {sShadow, "lval", 2},
		{sBlockMesh, "tex", 1}, {sBlockMesh, "flag", 2}, {sParticle, "color", 2}, {sTextMesh, "tex", 1},
		{sTextMesh, "color", 2}, {sCloud, "color", 2},
	};
	for (const Want &w : wants) EXPECT_EQ(tgl.GetAttribLocation(w.s->program, w.attr), w.loc) << w.attr;
	// Uniforms each program has, and one it lacks.
	EXPECT_NE(sMesh->lBrightness, -1);
	EXPECT_NE(sMesh->lAlpha, -1);
	EXPECT_EQ(sShadow->lAlpha, -1);
	EXPECT_NE(sBlockMesh->lSideTint, -1);
	EXPECT_NE(sBlockMesh->lTransPos, -1);
	EXPECT_NE(sParticle->lSizeMul, -1);
	EXPECT_NE(sCloud->lSizeMul, -1);
	EXPECT_NE(sRain->lSizeMul, -1);
	// Uniform calls act on the program in use, so it is bound before its alpha is set.
	shaderBind(sShadow);
	shaderAlpha(sShadow, 0.5f);  // no such uniform: nothing is set, no GL error
	EXPECT_EQ(tgl.GetError(), (GLenum)GL_NO_ERROR);
	shaderFreeAll();
}

TEST_F(GLTest, StartUpStateAndResize) {
	float clear[4];
	tgl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
	EXPECT_FLOAT_EQ(clear[0], 0.32f);
	EXPECT_FLOAT_EQ(clear[1], 0.63f);
	EXPECT_FLOAT_EQ(clear[2], 0.96f);
	EXPECT_FLOAT_EQ(clear[3], 1.f);
	for (GLenum cap : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_PROGRAM_POINT_SIZE})
		EXPECT_TRUE(tgl.IsEnabled(cap)) << std::hex << cap;
	struct Want {
		GLenum what;
		GLint value;
	};
	const Want wants[] = {
		{GL_BLEND_SRC_RGB, GL_SRC_ALPHA},   {GL_BLEND_DST_RGB, GL_ONE_MINUS_SRC_ALPHA}, {GL_BLEND_SRC_ALPHA, GL_SRC_ALPHA},
		{GL_BLEND_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_CULL_FACE_MODE, GL_BACK}, {GL_FRONT_FACE, GL_CCW},
		{GL_DEPTH_FUNC, GL_LEQUAL},         {GL_POLYGON_MODE, GL_FILL},
	};
	for (const Want &w : wants) {
		// GL_POLYGON_MODE can return two values, for front and back faces, so the query gets more
		// room than the single value compared.
		GLint v[4] = {};
		gl.GetIntegerv(w.what, v);
		EXPECT_EQ(v[0], w.value) << std::hex << w.what;
	}
	EXPECT_TRUE(gfxInitComplete);

	// A resize runs initGL again: the viewport and scissor box follow, wireframe turns polygons into lines.
	screenWidth     = 50;
	screenHeight    = 30;
	optionWireframe = true;
	initGL();
	for (GLenum box : {GL_VIEWPORT, GL_SCISSOR_BOX}) {
		// Both boxes come back as x, y, width, height, so the new size shows in the last two.
		GLint v[4] = {};
		gl.GetIntegerv(box, v);
		EXPECT_EQ(v[0], 0);
		EXPECT_EQ(v[1], 0);
		EXPECT_EQ(v[2], 50);
		EXPECT_EQ(v[3], 30);
	}
	GLint mode[2] = {};
	gl.GetIntegerv(GL_POLYGON_MODE, mode);
	EXPECT_EQ(mode[0], GL_LINE);
	EXPECT_EQ(tgl.GetError(), (GLenum)GL_NO_ERROR);
}

// Tile t of the test sheet is one flat colour.
static uint32_t tileColour(uint32_t t) { return 0xFF000000u | ((t * 37 + 20) & 0xFF) | (((t * 91 + 60) & 0xFF) << 8) | (((255 - t * 13) & 0xFF) << 16); }

// Encodes RGBA pixels to PNG bytes, so the test art takes the same decoding path as real image
// files. The encoder allocates its output with malloc, so it is copied into a vector and released
// here.
static std::vector<uint8_t> png(const std::vector<uint8_t> &rgba, unsigned w, unsigned h) {
	unsigned char *out = nullptr;
	size_t size        = 0;
	EXPECT_EQ(lodepng_encode32(&out, &size, rgba.data(), w, h), 0u);
	std::vector<uint8_t> r(out, out + size);
	free(out);
	return r;
}

static std::vector<uint8_t> solid(unsigned w, unsigned h, uint32_t c) {
	std::vector<uint8_t> v((size_t)w * h * 4);
	// Writes the colour's lowest byte first, which is red: 0xFF2080E0 becomes E0, 80, 20, FF.
	for (size_t i = 0; i < v.size(); i++) v[i] = (uint8_t)(c >> (8 * (i % 4)));
	return v;
}

// Compares one pixel with a colour after scaling each channel. Rows count from the bottom, as GL
// reads them. The tolerance of 1.5 absorbs rounding in the shader and the 8-bit target, and alpha
// is not compared.
static void expectPixel(int x, int y, uint32_t colour, float scale[3], const char *what) {
	uint8_t p[4] = {};
	tgl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
	for (int c = 0; c < 3; c++) {
		const float want = ((colour >> (8 * c)) & 0xFF) * scale[c];
		EXPECT_NEAR(p[c], want, 1.5) << what << " channel " << c << " at " << x << "," << y;
	}
}

// Orthographic view of the square -2..2: +z toward the viewer, depth following -z.
static void orthoAt(float x, float y) {
	memset(matMVP, 0, sizeof(matMVP));
	// Half scale takes -2..2 to the clip range -1..1. With orthoAt(-1, 1) an object's origin lands
	// at clip (-0.5, 0.5), which is pixel (16, 48).
	matMVP[0] = matMVP[5] = 0.5f;
	// Clip z is -0.25 times z, so a point at z = -2 gets 0.5, the value the rain drop's size is
	// divided by.
	matMVP[10]            = -0.25f;
	matMVP[15]            = 1.f;
	matMulTrans(x, y, 0);
}

TEST_F(GLTest, OffscreenFrameShowsTheExpectedColours) {
	// The frame goes to renderbuffers because the window is hidden, and GL does not promise the
	// contents of pixels that a window does not show.
	GLuint fbo = 0, rb[2] = {};
	tgl.GenFramebuffers(1, &fbo);
	tgl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
	tgl.GenRenderbuffers(2, rb);
	tgl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
	tgl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
	tgl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
	tgl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
	tgl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 64, 64);
	tgl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
	ASSERT_EQ(tgl.CheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);

	// Test-made art: a sheet of flat tiles, small flat images for the rest.
	std::vector<uint8_t> sheet(512 * 512 * 4);
	for (uint32_t y = 0; y < 512; y++)
		for (uint32_t x = 0; x < 512; x++) {
			// The sheet has 16 tiles of 32 pixels to a row: pixel (40, 33) lies in row 1, column
			// 1, so it belongs to tile 17.
			const uint32_t c = tileColour((y / 32) * 16 + x / 32);
			memcpy(&sheet[(y * 512 + x) * 4], &c, 4);  // little-endian RGBA
		}
	const std::vector<uint8_t> sheetPng = png(sheet, 512, 512);
	const std::vector<uint8_t> guiPng   = png(solid(1024, 256, 0), 1024, 256);
	const std::vector<uint8_t> tiny     = png(solid(2, 2, 0xFFFFFFFF), 2, 2);
	// The entries point into the vectors above, which therefore have to outlive every use of the
	// asset table. The cleanup detaches the table before they are destroyed.
	const EmbeddedFile files[]          = {
        {"blocks.png", sheetPng.data(), (unsigned)sheetPng.size()}, {"gui.png", guiPng.data(), (unsigned)guiPng.size()},
        {"cursor.png", tiny.data(), (unsigned)tiny.size()},         {"crosshair.png", tiny.data(), (unsigned)tiny.size()},
        {"rope.png", tiny.data(), (unsigned)tiny.size()},           {"mining.png", tiny.data(), (unsigned)tiny.size()},
        {"skyvara.png", tiny.data(), (unsigned)tiny.size()},
    };
	assetSetFiles(files, 7);
	textureFreeAll();
	textureInit();
	shaderInit();
	meshReset();

	std::array<blockTiles, 3> rows{};
	// The grass tiles differ between sides, so a mix-up in their order shows as a wrong colour at
	// the front face.
	rows[1] = {"Grass", {16, 16, 0, 1, 16, 16}};
	rows[2] = {"Stone", {2, 2, 2, 2, 2, 2}};
	std::array<mesh *, 3> cubes{};
	blockTypeGenMeshes(rows, cubes);
	ASSERT_NE(cubes[1], nullptr);

	// A model: one square facing the viewer, lightness 0.5, with its own flat texture.
	const uint32_t modelColour          = 0xFF2080E0;
	const std::vector<uint8_t> modelPng = png(solid(4, 4, modelColour), 4, 4);
	// Six floats per vertex: position, texture coordinates, lightness. Both triangles run
	// counter-clockwise as seen from +z; in the other direction back-face culling would remove
	// them.
	const float quad[6][6] = {{-.5f, -.5f, 0, 0, 0, .5f}, {.5f, -.5f, 0, 1, 0, .5f}, {.5f, .5f, 0, 1, 1, .5f},
	                          {.5f, .5f, 0, 1, 1, .5f},   {-.5f, .5f, 0, 0, 1, .5f}, {-.5f, -.5f, 0, 0, 0, .5f}};
	std::vector<uint8_t> modelBytes(sizeof(quad));
	memcpy(modelBytes.data(), quad, sizeof(quad));  // little-endian f32, the file layout
	texture *modelTex = textureNew(modelPng.data(), modelPng.size(), "model.png");
	mesh *model       = meshNewModel("pear", modelBytes.data(), modelBytes.size(), modelTex);
	ASSERT_NE(model, nullptr);

	// A chunk face: one +x quad of a block showing array layer 17, tinted by side 5.
	struct blockVertex {
		int8_t x, y, z;
		uint8_t u, v, layer, side;
	};
	// The attribute offsets 3 and 6 and the stride of 7 below are written as numbers, so padding
	// in this struct would make them wrong.
	static_assert(sizeof(blockVertex) == 7);
	const blockVertex face[6] = {{0, 0, 0, 0, 1, 17, 5}, {1, 0, 0, 1, 1, 17, 5}, {1, 1, 0, 1, 0, 17, 5},
	                             {1, 1, 0, 1, 0, 17, 5}, {0, 1, 0, 0, 0, 17, 5}, {0, 0, 0, 0, 1, 17, 5}};
	GLuint vao = 0, vbo = 0;
	gl.GenVertexArrays(1, &vao);
	gl.BindVertexArray(vao);
	for (int a = 0; a < 3; a++) gl.EnableVertexAttribArray(a);
	gl.GenBuffers(1, &vbo);
	gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
	gl.BufferData(GL_ARRAY_BUFFER, sizeof(face), face, GL_STATIC_DRAW);
	gl.VertexAttribPointer(0, 3, GL_BYTE, GL_FALSE, 7, (void *)0);
	gl.VertexAttribPointer(1, 3, GL_UNSIGNED_BYTE, GL_FALSE, 7, (void *)3);
	// The integer variant hands the side number to the shader unconverted; VertexAttribPointer
	// would turn it into a float.
	tgl.VertexAttribIPointer(2, 1, GL_UNSIGNED_BYTE, 7, (void *)6);

	tgl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	shaderBind(sMesh);
	shaderBrightness(sMesh, 1.f);
	shaderAlpha(sMesh, 1.f);
	orthoAt(-1, 1);  // the grass cube from the front: its side tile at side lightness
	// matMVP is shared by all the draws, and the program keeps the copy it was last given, so each
	// change needs another upload before drawing.
	shaderMatrix(sMesh);
	meshDraw(cubes[1]);
	orthoAt(1, 1);  // the stone cube turned to show its top
	matMulRotXY(matMVP, 0, 90);
	shaderMatrix(sMesh);
	meshDraw(cubes[2]);
	orthoAt(-1, -1);
	shaderMatrix(sMesh);
	meshDraw(model);

	shaderBind(sBlockMesh);
	orthoAt(0, 0);
	shaderMatrix(sBlockMesh);
	float tints[18] = {};
	// Three floats for each of six sides, so side 5 starts at 5 * 3 = 15. The other sides stay
	// black, and a wrong side index would be plain to see.
	tints[15] = 1.f, tints[16] = 0.5f, tints[17] = 0.25f;
	shaderSideTint(sBlockMesh, tints);
	shaderAlpha(sBlockMesh, 1.f);
	// The offset puts the quad's centre at (1, -1), which is pixel (48, 16), the spot checked
	// below.
	shaderTransform(sBlockMesh, 0.5f, -1.5f, 0.f);  // the quad covers 0.5..1.5 x -1.5..-0.5
	textureUnbind(GL_TEXTURE_2D);
	textureBind(tBlocksArr);
	gl.BindVertexArray(vao);
	gl.DrawArrays(GL_TRIANGLES, 0, 6);

	// A rain drop given a red vertex colour still shows the rain's own blue.
	const float drop[8] = {0, 0, -2, 4, 1, 0, 0, 1};  // xyz, size; then the ignored colour
	GLuint rainVao = 0, rainVbo = 0;
	gl.GenVertexArrays(1, &rainVao);
	gl.BindVertexArray(rainVao);
	gl.EnableVertexAttribArray(0);
	gl.EnableVertexAttribArray(2);
	gl.GenBuffers(1, &rainVbo);
	gl.BindBuffer(GL_ARRAY_BUFFER, rainVbo);
	gl.BufferData(GL_ARRAY_BUFFER, sizeof(drop), drop, GL_STATIC_DRAW);
	gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, (void *)0);
	// With a single vertex, zero stride does no harm: the colour is read from byte 16, right after
	// the four floats of position and size.
	gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0, (void *)16);
	shaderBind(sRain);
	orthoAt(0, 0);
	shaderMatrix(sRain);
	shaderSizeMul(sRain, 1.f);  // 4 / clip z 0.5: an 8-pixel point
	gl.DrawArrays(GL_POINTS, 0, 1);
	EXPECT_EQ(tgl.GetError(), (GLenum)GL_NO_ERROR);

	// 64 pixels over 4 units: unit (x, y) is pixel 16 (x + 2).
	float side[3] = {0.75f, 0.75f, 0.75f}, full[3] = {1, 1, 1}, half[3] = {.5f, .5f, .5f}, tint[3] = {1, .5f, .25f};
	float none[3] = {1, 1, 1};
	// Tile 16 is (100, 236, 47), and three quarters of that is about (75, 177, 35).
	expectPixel(16, 48, tileColour(16), side, "grass side");
	expectPixel(48, 48, tileColour(2), full, "stone top");
	expectPixel(16, 16, modelColour, half, "model");
	// Tile 17 is (137, 71, 34), which the tint for side 5 turns into about (137, 35.5, 8.5).
	expectPixel(48, 16, tileColour(17), tint, "chunk face, layer 17");
	expectPixel(2, 2, 0xFFF5A152, none, "clear colour");  // (0.32, 0.63, 0.96) in bytes
	float rain[3] = {0.1f, 0.3f, 0.9f};
	// White scaled by the rain's colour gives about (25, 76, 230). Had the vertex colour been
	// used, red would dominate.
	expectPixel(32, 32, 0xFFFFFFFF, rain, "rain drop");
	// The 8-pixel point is centred on 32 and covers 28 to 35, so pixel 27 is the first one outside
	// and must still show the clear colour.
	expectPixel(27, 32, 0xFFF5A152, none, "beside the rain drop");

	for (GLuint b : {vbo, rainVbo}) gl.DeleteBuffers(1, &b);
	for (GLuint a : {vao, rainVao}) gl.DeleteVertexArrays(1, &a);
	meshFreeAll();
	textureFreeAll();
	shaderFreeAll();
	// Detaches the asset table from the local PNG buffers, which are destroyed when the test
	// returns.
	assetSetFiles(nullptr, 0);
	// Goes back to the window's own framebuffer, because the context lives on and a later test
	// would otherwise draw into this one.
	tgl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}
