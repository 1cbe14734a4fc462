// Cube meshes of the block types, one textured unit cube per named block.
#include "client/render/blockmesh.h"

#include "client/render/gl.h"
#include "client/render/mesh.h"
#include "client/render/texture.h"

// The corners of each face seen from outside: top-left, top-right, bottom-right, bottom-left. Faces in the
// block table's order: +z, -z, top, bottom, +x, -x.
static constexpr float blockFaceCorners[6][4][3] = {
	{{-.5f, .5f, .5f}, {.5f, .5f, .5f}, {.5f, -.5f, .5f}, {-.5f, -.5f, .5f}},
	{{.5f, .5f, -.5f}, {-.5f, .5f, -.5f}, {-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}},
	{{-.5f, .5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}, {-.5f, .5f, .5f}},
	{{-.5f, -.5f, .5f}, {.5f, -.5f, .5f}, {.5f, -.5f, -.5f}, {-.5f, -.5f, -.5f}},
	{{.5f, .5f, .5f}, {.5f, .5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, -.5f, .5f}},
	{{-.5f, .5f, -.5f}, {-.5f, .5f, .5f}, {-.5f, -.5f, .5f}, {-.5f, -.5f, -.5f}},
};
static constexpr float blockFaceLight[6] = {0.75f, 0.75f, 1.f, 0.5f, 0.75f, 0.75f};
// Two counter-clockwise triangles: top-left, bottom-left, bottom-right, then bottom-right, top-right, top-left.
static constexpr int blockFaceOrder[6] = {0, 3, 2, 2, 1, 0};

void blockTypeGenMeshes(std::span<const blockTiles> rows, std::span<mesh *> meshes) {
	for (size_t i = 0; i < rows.size() && i < meshes.size(); i++) {
		meshes[i] = nullptr;
		if (!rows[i].name) continue;
		mesh *m = meshNew();
		if (!m) continue;
		m->tex = tBlocks;
		for (int f = 0; f < 6; f++) {
			const int t    = rows[i].tex[f];
			const float u0 = (t % 16) / 16.f, u1 = (t % 16 + 1) / 16.f;
			const float v0 = (t / 16) / 16.f, v1 = (t / 16 + 1) / 16.f;
			const float us[4] = {u0, u1, u1, u0};
			const float vs[4] = {v0, v0, v1, v1};
			for (int c : blockFaceOrder) {
				const float *p = blockFaceCorners[f][c];
				meshAddVertC(m, p[0], p[1], p[2], us[c], vs[c], blockFaceLight[f]);
			}
		}
		meshFinish(m, GL_STATIC_DRAW);
		meshes[i] = m;
	}
}
