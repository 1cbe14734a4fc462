// OpenGL start-up: entry points, version check and the default GL state every drawing pass assumes.
#pragma once

// The window's size in pixels; the application keeps them current.
extern int screenWidth;
extern int screenHeight;
extern bool optionWireframe;  // draw every polygon as lines
extern bool gfxInitComplete;  // set once the GL state exists
extern bool gfxUseSubData;    // re-uploads overwrite a large-enough buffer in place

// Resolves the entry points through `resolve`, checks for OpenGL 3 or later, applies the view distance and
// sets the default state. Returns 0, or 3 when an entry point or the version is missing.
int gfxInit(void *(*resolve)(const char *name));
// gfxInit through SDL's resolver; a failure ends the program with exit code 3. Needs a current context; run it
// again after every window resize.
void initGL();
