// Rope drawing: three ribbons per rope, each with both windings so that it shows from either side.
#include "client/render/ropedraw.h"

#include "client/game/rope.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/texture.h"
#include "common/game/rope.h"

mesh *ropeMesh = nullptr;

void ropeInit() {
	if (!ropeMesh) ropeMesh = meshNew();
	if (ropeMesh) ropeMesh->tex = tRope;
	ropeListReset();
}

// One quad from b to a, widened by ±d, with both windings. v runs from v0 at b to v1 at a.
static void ropeRibbon(vec a, vec b, vec d, float u0, float u1, float v0, float v1) {
	const vec bm = vecSub(b, d), bp = vecAdd(b, d), am = vecSub(a, d), ap = vecAdd(a, d);
	const struct {
		vec p;
		float u, v;
	} q[6] = {{bm, u0, v0}, {bp, u1, v0}, {ap, u1, v1}, {ap, u1, v1}, {am, u0, v1}, {bm, u0, v0}};
	for (int i = 0; i < 6; i++) meshAddVertC(ropeMesh, q[i].p.x, q[i].p.y, q[i].p.z, q[i].u, q[i].v, 1.f);
	for (int i = 5; i >= 0; i--) meshAddVertC(ropeMesh, q[i].p.x, q[i].p.y, q[i].p.z, q[i].u, q[i].v, 1.f);
}

void ropeDrawSegment(u8 style, vec a, vec b) {
	// The texture repeats 8 times per block along the rope.
	const float len = 8.f * vecMag(vecSub(a, b));
	const float u0 = style == 1 ? 0.5f : 0.f, u1 = u0 + 0.5f;
	ropeRibbon(a, b, vecNew(0.05f, 0.f, 0.f), u0, u1, 0.5f, len + 0.5f);
	ropeRibbon(a, b, vecNew(0.f, 0.05f, 0.f), u0, u1, 0.f, len);
	ropeRibbon(a, b, vecNew(0.f, 0.f, 0.05f), u0, u1, 0.f, len);
}

void ropeDrawAll() {
	if (!ropeMesh) return;
	meshEmpty(ropeMesh);
	const vec off = vecNew(subBlockViewOffset[0], subBlockViewOffset[1], subBlockViewOffset[2]);
	for (u32 i = 0; i < ROPE_MAX; i++) {
		const rope &r = ropeList[i];
		if (r.a == 0 || r.b == 0) continue;
		// Ends that no longer exist come back as (-1, -1, -1).
		const vec pa = ropeEndPos(i, r.a), pb = ropeEndPos(i, r.b);
		if (pa.y < 0.f || pb.y < 0.f) continue;
		ropeDrawSegment((u8)(r.flags & 0xFF), vecSub(pa, off), vecSub(pb, off));
	}
	if (!ropeMesh->dataCount) return;
	shaderBind(sMesh);
	matMul(matMVP, matSubBlockView, matProjection);
	shaderMatrix(sMesh);
	meshFinish(ropeMesh, GL_DYNAMIC_DRAW);
	meshDraw(ropeMesh);
}
