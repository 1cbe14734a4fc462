// The frame: camera and sky computed once, then the passes in their fixed order, swap, screenshot, statistics.
#include "client/render/frame.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>

#include "client/game/player.h"
#include "client/render/animaldraw.h"
#include "client/render/asset.h"
#include "client/render/chardraw.h"
#include "client/render/cloud.h"
#include "client/render/chunkmesh.h"
#include "client/render/distance.h"
#include "client/render/entitydraw.h"
#include "client/render/firedraw.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "common/game/weather.h"
#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "client/render/hsv.h"
#include "client/render/matrix.h"
#include "client/render/miningdraw.h"
#include "client/render/ropedraw.h"
#include "client/render/mesh.h"
#include "client/render/projectiledraw.h"
#include "client/render/particledraw.h"
#include "client/render/raindraw.h"
#include "client/render/screenshot.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "client/render/textmesh.h"
#include "client/render/texture.h"
#include "client/render/worlddraw.h"
#include "common/game/character.h"

float gfxCurFOV       = 90.f;
u8 optionThirdPerson   = 0;
int screenRefreshRate = 0;
float camShake[3]     = {0, 0, 0};
float worldBrightness = 1.f;
float skyBrightness   = 1.f;
float sunAngle        = 0.f;
mesh *sunMesh         = nullptr;
texture *tSun         = nullptr;
u8 queueScreenshot    = 0;
float curFPS          = 0.f;
u32 worstFrame        = 0;
u32 frameCountSinceLast = 0;
u64 frameTimeLast = 0, lastFrame = 0;
SDL_Window *renderWindow = nullptr;
void (*frameRenderUI)()   = nullptr;

static u64 shakeCounter      = 0;
static u64 backgroundCounter = 0;
static constexpr float PI    = 3.14159265358979f;

// Integer division rounds twice: 60 Hz gives 16 / 4 = 4 ms, 144 Hz gives 6 / 4 = 1 ms, and rates
// above 250 Hz give 0.
u32 frameMeshingBudget(int refreshRate) {
	// Mesa under Xvfb, among others, reports 0; dividing by it would crash.
	const int rate = refreshRate > 0 ? refreshRate : 60;
	return (u32)(1000 / rate) / 4;
}

// For sb from 0.5 to 0.6 this is a triangle that leaves hue 160 and comes back to it, so it joins
// the normal sky hue at both ends. The u8 cast wraps on purpose of the range: -96 becomes 160, sb
// = 0.525 gives -26 or 230, and the middle at 0.55 reaches 44.
static u8 dawnHue(float sb) { return (u8)((int)((1.f - fabsf((sb - 0.5f) * 20.f - 1.f)) * 140.f) - 96); }

static void hsvInto(skyColour &s, u8 v, u8 sat, u8 h) {
	const u32 rgb = hsvToRGB(v, sat, h);
	s.r           = (u8)(rgb >> 24);
	s.g           = (u8)(rgb >> 16);
	s.b           = (u8)(rgb >> 8);
}

// The masked time makes a day of 2^20 ticks, over which the cosine runs only two thirds of a
// cycle. It begins at b = -1.62 and ends near -0.21; both clamp to sky 0 and world 0.3, so the
// jump at the wrap is invisible. Full brightness lasts from about 35 to 85 percent of the day. The
// sun angle starts at 180, below the viewer, and is 360, straight overhead, at half a day.
skyColour skyAt(u32 time, u8 densityMin) {
	const u32 t   = time & 0xFFFFF;
	const float b = 2.f * cosf(2.f * PI * ((float)t * (2.f / 3.f) / 1048576.f + 0.6f));
	skyColour s{};
	s.skyBrightness   = b < 0.f ? 0.f : b > 1.f ? 1.f : b;
	s.worldBrightness = b < 0.3f ? 0.3f : b > 1.f ? 1.f : b;
	s.sunAngle        = (float)t * 360.f / 1048576.f + 180.f;
	u8 hue            = 160;
	if (s.skyBrightness > 0.5f && s.skyBrightness < 0.6f) hue = dawnHue(s.skyBrightness);
	hsvInto(s, (u8)(int)(s.skyBrightness * 231.f + 24.f), (u8)(densityMin - 32), hue);
	return s;
}

// Hue drifts between 144 and 176 and value between 100 and 156, at different speeds. Only the
// colour and skyBrightness are filled in; the other fields stay 0.
skyColour menuBackgroundAt(u64 t, float skyBright) {
	skyColour s{};
	u8 hue        = (u8)(int)(sin((double)(t + 1) * 0.0002) * 16.0 + 160.0);
	const u8 val  = (u8)(int)(cos((double)(t + 2) * 0.0009) * 28.0 + 128.0);
	if (skyBright > 0.5f && skyBright < 0.6f) hue = dawnHue(skyBright);
	hsvInto(s, val, 128, hue);
	s.skyBrightness = skyBright;
	return s;
}

void calcFOV(const character *c) {
	const float s2     = vecDot(c->vel, c->vel);
	// The threshold is 0.025 squared, where the second formula also gives 90, so the target has no
	// step. A speed of 0.525 gives 110 degrees.
	const float target = (s2 <= 0.f || s2 < 0.000625f) ? 90.f : 90.f + (sqrtf(s2) - 0.025f) * 40.f;
	// Each call closes an eighth of the gap, so the view widens and narrows gradually. The snap
	// below ends the slow approach to 90; it also means that from 90 a target under about 90.8 has
	// no effect, as its first step stays below 90.1.
	if (gfxCurFOV != target) gfxCurFOV += (target - gfxCurFOV) / 8.f;
	if (gfxCurFOV < 90.1f) gfxCurFOV = 90.f;
	if (gfxCurFOV > 170.1f) gfxCurFOV = 170.f;
}

void calcProjection(const character *c) {
	// Zoom narrows the angle as the aim fades in: at 90 degrees, aimFade 1 and zoom 2 give 90 / 3
	// = 30.
	const float fov = gfxCurFOV / (c->aimFade * c->zoom + 1.f);
	const float t   = tanf(fov / 2.f * matDegToRad);
	const float r   = (float)screenWidth / (float)(screenHeight ? screenHeight : 1);
	matPerspective(matProjection, t, r, 0.165f, renderDistance + 32.f);
	// The sun's quad lies 2048 units away, far behind the world's far plane of at most 544, so the
	// sky needs its own projection.
	matPerspective(matSkyProjection, t, r, 1.f, 4096.f);
}

// Must run before calcView and renderSky, which add these offsets to the view angles. The two
// frequencies differ, so the camera wanders instead of swinging along one line, by at most half of
// c->shake per axis.
void calcShake(const character *c) {
	if (c->shake < 0.001f) {
		camShake[0] = camShake[1] = camShake[2] = 0.f;
		return;
	}
	shakeCounter++;
	const float a = (float)shakeCounter * 0.4f;
	camShake[0]   = sinf(a * 1.3f) * c->shake * 0.5f;
	camShake[1]   = cosf(a * 2.1f) * c->shake * 0.5f;
	camShake[2]   = 0.f;
}

// Applies the translation to a point before m does. The output is also an operand, so matMul has
// to accept that.
static void matTranslateRight(float m[16], float x, float y, float z) {
	float t[16];
	matIdentity(t);
	t[12] = x;
	t[13] = y;
	t[14] = z;
	matMul(m, t, m);
}

// Builds two views with the same rotation. matView takes world coordinates; matSubBlockView takes
// coordinates relative to subBlockViewOffset and translates only by the camera's fraction of a
// block, which keeps the numbers small. For cam.x = 100.25 the offset is 100 and the translation
// -0.25; for -3.75 they are -3 and 0.75.
void calcView(const character *c) {
	const float yaw = c->rot.x + camShake[0], pitch = c->rot.y + camShake[1];
	matIdentity(matView);
	matIdentity(matSubBlockView);
	matMulRotXY(matView, yaw, pitch);
	matMulRotXY(matSubBlockView, yaw, pitch);
	vec cam;
	if (!optionThirdPerson) cam = vecNew(c->pos.x, c->pos.y + c->yoff + 0.5f, c->pos.z);
	else cam = vecSub(vecNew(c->pos.x, c->pos.y + 0.5f, c->pos.z), vecDegToVec(yaw, pitch));
	matTranslateRight(matView, -cam.x, -cam.y, -cam.z);
	subBlockViewOffset[0] = truncf(cam.x);
	subBlockViewOffset[1] = truncf(cam.y);
	subBlockViewOffset[2] = truncf(cam.z);
	matTranslateRight(matSubBlockView, subBlockViewOffset[0] - cam.x, subBlockViewOffset[1] - cam.y,
	                  subBlockViewOffset[2] - cam.z);
}

void fpsTick(u64 now) {
	// The first call has no previous frame and counts as 0 ms, otherwise the whole clock value
	// would become worstFrame.
	const u64 delta = lastFrame ? now - lastFrame : 0;
	if (delta > worstFrame) worstFrame = (u32)delta;
	lastFrame = now;
	frameCountSinceLast++;
	if (now > frameTimeLast + 1000) {
		// Averages over the time that really passed: 61 frames in 1016 ms give about 60.
		// worstFrame is not cleared here.
		curFPS              = 1000.f / (float)(now - frameTimeLast) * (float)frameCountSinceLast;
		frameCountSinceLast = 0;
		frameTimeLast       = now;
	}
}

void frameReset() {
	gfxCurFOV         = 90.f;
	camShake[0] = camShake[1] = camShake[2] = 0.f;
	shakeCounter      = 0;
	backgroundCounter = 0;
	curFPS            = 0.f;
	worstFrame        = 0;
	frameCountSinceLast = 0;
	frameTimeLast = lastFrame = 0;
}

// A repeated call reuses the mesh and texture and refills the vertices. The triangles are wound to
// face down towards the origin; the other order would be removed by the back-face culling gfxInit
// enables.
void initSky() {
	if (!sunMesh) sunMesh = meshNew();
	if (!sunMesh) return;
	if (!tSun) {
		const std::span<const u8> png = assetFind("client/gfx/sun.png");
		tSun                          = textureNew(png.data(), png.size(), "client/gfx/sun.png");
	}
	sunMesh->tex = tSun;
	meshEmpty(sunMesh);
	meshAddVertC(sunMesh, -128, 2048, -128, 0, 0, 1);
	meshAddVertC(sunMesh, 128, 2048, -128, 1, 0, 1);
	meshAddVertC(sunMesh, 128, 2048, 128, 1, 1, 1);
	meshAddVertC(sunMesh, 128, 2048, 128, 1, 1, 1);
	meshAddVertC(sunMesh, -128, 2048, 128, 0, 1, 1);
	meshAddVertC(sunMesh, -128, 2048, -128, 0, 0, 1);
	meshFinish(sunMesh, GL_STATIC_DRAW);
}

static void clearTo(const skyColour &s) {
	gl.ClearColor(s.r / 256.f, s.g / 256.f, s.b / 256.f, 1.f);
	gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Publishes the brightness and sun angle that later passes read, so it comes before them. The
// sun's matrix has the camera's rotation but no translation, so walking never brings the sun
// closer.
static void renderSky(const character *c) {
	const skyColour s = skyAt(gameTime, cloudDensityMin);
	skyBrightness     = s.skyBrightness;
	worldBrightness   = s.worldBrightness;
	sunAngle          = s.sunAngle;
	clearTo(s);

	shaderBind(sMesh);
	shaderBrightness(sMesh, 1.f);
	shaderAlpha(sMesh, 1.f);
	matIdentity(matMVP);
	matMulRotXY(matMVP, c->rot.x + camShake[0], c->rot.y + camShake[1]);
	matMulRotXY(matMVP, 0.f, sunAngle);
	matMul(matMVP, matMVP, matSkyProjection);
	shaderMatrix(sMesh);
	// Without depth writes the sun cannot hide anything drawn later. The mask must be restored,
	// because it also governs the world passes and glClear on the depth buffer.
	gl.DepthMask(GL_FALSE);
	meshDraw(sunMesh);
	gl.DepthMask(GL_TRUE);
}

static void renderMenuBackground() {
	clearTo(menuBackgroundAt(backgroundCounter, skyBrightness));
	backgroundCounter += 2;
	if (!logoMesh) return;
	textMeshEmpty(logoMesh);
	logoMesh->size = 1;
	logoMesh->sx = logoMesh->sy = 0;
	logoMesh->mx = logoMesh->my = -1;
	// The logo's half-size is a quarter of the shorter side, centred 128 pixels left of the
	// middle: 800 x 600 gives x 122 to 422 and y 150 to 450.
	const int s = (screenWidth < screenHeight ? screenWidth : screenHeight) / 4;
	const int cx = screenWidth / 2 - 128, cy = screenHeight / 2;
	const u32 colour = 0xFFFFFFFE;
	textMeshAddVert(logoMesh, cx - s, cy - s, 0, 0, colour);
	textMeshAddVert(logoMesh, cx + s, cy + s, 128, 128, colour);
	textMeshAddVert(logoMesh, cx + s, cy - s, 128, 0, colour);
	textMeshAddVert(logoMesh, cx + s, cy + s, 128, 128, colour);
	textMeshAddVert(logoMesh, cx - s, cy - s, 0, 0, colour);
	textMeshAddVert(logoMesh, cx - s, cy + s, 0, 128, colour);
	shaderBind(sTextMesh);
	for (int i = 0; i < 16; i++) matMVP[i] = matOrthoProj[i];
	shaderMatrix(sTextMesh);
	textMeshDraw(logoMesh);
}

void renderFrame() {
	chunksGeneratedThisFrame = 0;
	frameRelaxedDeadline     = renderClockMs() + frameMeshingBudget(screenRefreshRate);
	static character nobody{};
	// Without a player the value-initialised character lets the camera steps run without null
	// checks.
	const character *c = player ? player : &nobody;
	calcFOV(c);
	calcProjection(c);
	calcShake(c);
	calcView(c);
	cloudsCalcColors();

	if (gameRunning) {
		renderSky(c);
		worldDraw(player);
		blockMiningDraw();
		animalDrawAll();
		entityDrawAll();
		characterDrawAll();
		characterDrawConsHighlight();
		cloudsRender();
		rainFakeDrops(c->pos);
		rainDrawAll();
		shadowDraw();
		projectileDrawAll();
		fireDrawAll();
		particleDraw();
		ropeDrawAll();
		gl.Clear(GL_DEPTH_BUFFER_BIT);   // the interface is never hidden by the scene
	} else {
		renderMenuBackground();
	}
	if (frameRenderUI) frameRenderUI();

	// The back buffer is undefined after the swap, so the picture is taken before it and written after.
	const bool shot = queueScreenshot;
	if (shot) screenshotRead(screenWidth, screenHeight);
	if (renderWindow) SDL_GL_SwapWindow(renderWindow);
	if (shot) {
		// The request is read after the interface pass, so one made there is served in the same
		// frame. Writing the file here keeps it from delaying the swap.
		screenshotWrite("screenshot.tga");
		queueScreenshot = 0;
	}
	// Measured after the swap, so the frame time includes any wait inside it and the screenshot's
	// writing.
	fpsTick(renderClockMs());
}
