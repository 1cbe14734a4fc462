// The view distance and its derived values, set in one place so they always agree.
#include "client/render/distance.h"

float renderDistance = 384.f;
float renderDistanceSquare;
float fadeoutDistance;
float fadeoutStartDistance;
float cloudFadeD;
float cloudMinD;
float cloudMaxD;

void setRenderDistance(float distance) {
	renderDistance       = distance < 512.f ? distance : 512.f;
	fadeoutDistance      = renderDistance * 0.125f;
	fadeoutStartDistance = renderDistance - fadeoutDistance;
	renderDistanceSquare = renderDistance * renderDistance;
	cloudFadeD           = renderDistanceSquare * 0.25f;
	cloudMinD            = 3.f * cloudFadeD;
	cloudMaxD            = cloudFadeD + cloudMinD;
}
