// The order of a frame: meshing budget, field of view, projection, camera shake and view, sky and sun, the
// world passes or the menu background, the buffer swap, the screenshot and the frame statistics.
#pragma once

#include "common/game/util.h"

struct character;
struct mesh;
struct texture;
struct SDL_Window;

extern float gfxCurFOV;         // vertical field of view in degrees
extern float camShake[3];       // yaw and pitch offsets, third component 0
extern float worldBrightness;   // 0.3..1, chunks and beings
extern float skyBrightness;     // 0..1, sky and clouds
extern float sunAngle;          // degrees
extern mesh *sunMesh;
extern texture *tSun;
extern u8 queueScreenshot;      // write "screenshot.tga" after the next swap
extern u8 optionThirdPerson;    // third-person camera (an option the options script sets)
extern int screenRefreshRate;  // the desktop mode's refresh rate in Hz; 0 when SDL could not tell
extern float curFPS;
extern u32 worstFrame;          // ms
extern u32 frameCountSinceLast;
extern u64 frameTimeLast, lastFrame;
// The window whose buffers the frame swaps; the client's start-up sets it (null: no swap).
extern SDL_Window *renderWindow;
// The interface pass, drawn last before the swap; the interface's start-up sets it (null: no interface).
extern void (*frameRenderUI)();

struct skyColour {
	float skyBrightness, worldBrightness, sunAngle;
	u8 r, g, b;   // the clear colour is (r, g, b) / 256
};

// The frame's meshing budget in ms: a quarter of a refresh interval; a rate of 0 (unknown) counts as 60 Hz.
u32 frameMeshingBudget(int refreshRate);
// Light, sun and sky colour at a tick count and cloud density threshold.
skyColour skyAt(u32 time, u8 densityMin);
// The menu background's colour at background counter t (before it advances).
skyColour menuBackgroundAt(u64 t, float skyBright);

void calcFOV(const character *c);
void calcProjection(const character *c);
void calcShake(const character *c);
void calcView(const character *c);
void fpsTick(u64 now);

// The sun's mesh and texture ("client/gfx/sun.png"); start-up.
void initSky();
// Back to the start-up values: field of view 90, shake and background counters and frame statistics at 0.
void frameReset();
// One complete frame, main thread only.
void renderFrame();
