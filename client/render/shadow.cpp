// Shadow decals: one textured quad per caster on the surface below it.
#include "client/render/shadow.h"

#include <cmath>

#include "client/game/world.h"
#include "client/render/asset.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/texture.h"

// Finds the ground beneath each caster and appends a quad there to the shared mesh, which
// shadowDraw later draws over the scene and empties. Until shadowInit has made the mesh, adding
// and drawing do nothing.
mesh *meshShadow = nullptr;

void shadowInit() {
	if (!meshShadow) meshShadow = meshNew();
	if (!meshShadow) return;
	const auto png   = assetFind("client/gfx/shadow.png");
	meshShadow->tex  = textureNew(png.data(), png.size(), "client/gfx/shadow.png");
	meshEmpty(meshShadow);
}

void shadowAdd(const vec *pos, float size) {
	if (!meshShadow || !pos) return;
	const float e = floorf(pos->y);
	const int x = (int)pos->x, z = (int)pos->z;
	float s       = 0.f;
	bool found    = false;
	// Searches downward from the block below the feet and stops at the first hit, whose top face
	// is y + 1.
	for (int k = 1; k <= 8 && !found; k++) {
		const int y = (int)(e - (float)k);
		if (worldGetB(x, y, z)) {
			s     = e - (float)k + 1.f;
			found = true;
		}
	}
	if (!found) return;
	// For pos->y = 10.5 and a block at y = 7, s is 8 and h is 2.5, giving opacity 0.77 and width
	// 1.825 * size. The search depth keeps h below 8, so opacity stays above 0.27.
	const float h = pos->y - s;
	const float a = h <= 11.f ? 1.f - h / 11.f : 0.f;
	const float w = (0.25f * h + 1.2f) * size;
	const float x0 = pos->x - subBlockViewOffset[0] - w / 2.f, z0 = pos->z - subBlockViewOffset[2] - w / 2.f;
	const float x1 = x0 + w, z1 = z0 + w, y = s - subBlockViewOffset[1];
	meshAddVertC(meshShadow, x0, y, z0, 0, 0, a);
	meshAddVertC(meshShadow, x1, y, z1, 1, 1, a);
	meshAddVertC(meshShadow, x1, y, z0, 1, 0, a);
	meshAddVertC(meshShadow, x1, y, z1, 1, 1, a);
	meshAddVertC(meshShadow, x0, y, z0, 0, 0, a);
	meshAddVertC(meshShadow, x0, y, z1, 0, 1, a);
}

void shadowDraw() {
	if (!meshShadow || meshShadow->dataCount == 0) return;
	gl.DepthFunc(GL_LEQUAL);
	meshFinish(meshShadow, GL_DYNAMIC_DRAW);
	shaderBind(sShadow);
	matMul(matMVP, matSubBlockView, matProjection);
	shaderMatrix(sShadow);
	// Pulled toward the camera so that the decal never fights with the face it lies on.
	gl.PolygonOffset(-16.f, -16.f);
	gl.Enable(GL_POLYGON_OFFSET_FILL);
	meshDraw(meshShadow);
	gl.PolygonOffset(0.f, 0.f);
	gl.Disable(GL_POLYGON_OFFSET_FILL);
	// Without this the next frame would draw these shadows again along with its own.
	meshEmpty(meshShadow);
}
