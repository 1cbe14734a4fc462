// The mining overlay: one textured cube per mined block, pulled toward the camera so that it covers the
// block's own faces, all in one dynamic mesh and one draw call.
#include "client/render/miningdraw.h"

#include <cmath>
#include <cstdio>

#include "client/game/fx.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/texture.h"
#include "common/game/block.h"

blockMining blockMiningList[BLOCK_MINING_MAX];
u32 blockMiningCount                             = 0;
mesh *blockMiningProgressMesh                    = nullptr;
void (*blockMiningDust)(int x, int y, int z, u8 block) = fxBlockMine;

static constexpr u32 CUBE_VERTICES = 36;

void blockMiningInit() {
	if (!blockMiningProgressMesh) blockMiningProgressMesh = meshNew();
	if (blockMiningProgressMesh) blockMiningProgressMesh->tex = tBlockMining;
}

void blockMiningFrame(u8 block, i32 damage, float *u0, float *u1) {
	const i32 health = block ? blocks[block].health : 0;
	if (health == 0) {
		*u0 = 0.f, *u1 = 0.125f;
		return;
	}
	// Kept in floating point: a huge damage from the server would overflow an integer frame.
	const float f = floorf((float)damage / (float)health * 8.f);
	*u0           = f / 8.f;
	*u1           = (f + 1.f) / 8.f;
}

// The unit cube at (x, y, z): per face two triangles, u across it from u0 to u1 and v from 0 to 1.
static void blockMiningUpdateMesh(mesh *m, float x, float y, float z, float u0, float u1) {
	// The four corners of each face as offsets, in the order (u0, 0) (u1, 0) (u1, 1) (u0, 1).
	static constexpr float face[6][4][3] = {
		{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},   // +z
		{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}},   // -z
		{{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}},   // +y
		{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},   // -y
		{{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}},   // +x
		{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},   // -x
	};
	static constexpr int corner[6] = {0, 1, 2, 2, 3, 0};
	const float u[4] = {u0, u1, u1, u0}, v[4] = {0, 0, 1, 1};
	for (const auto &f : face)
		for (int k : corner) meshAddVertC(m, x + f[k][0], y + f[k][1], z + f[k][2], u[k], v[k], 1.f);
}

void blockMiningDraw() {
	mesh *m = blockMiningProgressMesh;
	if (blockMiningCount == 0 || !m) return;
	shaderBind(sMesh);
	matMul(matMVP, matView, matProjection);
	shaderMatrix(sMesh);
	meshEmpty(m);
	const u32 n   = blockMiningCount < BLOCK_MINING_MAX ? blockMiningCount : BLOCK_MINING_MAX;
	bool overflow = false;
	for (u32 i = 0; i < n; i++) {
		blockMining &e = blockMiningList[i];
		// Whole cubes only, and one message a frame: a server's list can hold more blocks than fit.
		if (m->dataCount + CUBE_VERTICES <= MESH_BUFFER_MAX) {
			float u0, u1;
			blockMiningFrame(e.block, e.damage, &u0, &u1);
			blockMiningUpdateMesh(m, e.x, e.y, e.z, u0, u1);
		} else if (!overflow) {
			overflow = true;
			fprintf(stderr, "meshBuffer Overflow!\n");
		}
		if (e.damage > e.lastDamage && blockMiningDust) blockMiningDust(e.x, e.y, e.z, e.block);
		e.lastDamage = e.damage;
	}
	if (!m->dataCount) return;
	meshFinish(m, GL_DYNAMIC_DRAW);
	gl.PolygonOffset(-8.f, -8.f);
	gl.Enable(GL_POLYGON_OFFSET_FILL);
	meshDraw(m);
	gl.PolygonOffset(0.f, 0.f);
	gl.Disable(GL_POLYGON_OFFSET_FILL);
}
