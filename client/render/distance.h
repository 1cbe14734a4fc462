// The view distance and the distances derived from it (fading, cloud ranges).
#pragma once

extern float renderDistance;       // blocks, at most 512
extern float renderDistanceSquare;
extern float fadeoutDistance;      // the last eighth of the view distance, over which chunks fade out
extern float fadeoutStartDistance;
extern float cloudFadeD;
extern float cloudMinD;
extern float cloudMaxD;

void setRenderDistance(float distance);
