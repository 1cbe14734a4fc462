// Meshes: textured triangle lists in GL vertex buffers. Prebuilt meshes keep their own vertex arrays; dynamic
// ones are filled through one shared scratch buffer and uploaded before drawing.
#pragma once

#include <cstddef>
#include <cstdint>

struct texture;

struct meshVertex {
	float x, y, z;
	float u, v;    // texture coordinates, 0..1
	float lval;    // lightness; in the shadow pass the decal's opacity
};
static_assert(sizeof(meshVertex) == 24);

struct mesh {
	texture *tex;
	const meshVertex *roData;  // prebuilt vertices; nullptr = dynamic, the vertices are in meshBuffer
	uint32_t dataCount;        // vertices, 3 per triangle
	uint32_t bufferSize;       // vertices the GL buffer was last sized for
	uint32_t vbo, vao;         // GL names, 0 = none yet
	mesh *nextFree;
};

constexpr int MESH_MAX            = 1024;
constexpr uint32_t MESH_BUFFER_MAX = 65536;
// Slot 0 is never handed out: a script's mesh index 0 means "no mesh".
extern mesh meshList[MESH_MAX];
extern int meshCount;
extern mesh *meshFirstFree;
// Shared by all dynamic meshes: only one may be filled between its meshEmpty and its meshFinish.
extern meshVertex meshBuffer[MESH_BUFFER_MAX];
extern uint64_t drawCallCount;
extern uint64_t vboTrisCount;

// Defines the script constant "m-" + name bound to a prebuilt mesh's index. It starts out binding it in the
// root closure (lispDefineID with the prefix "m-"; nothing while there is no root); null defines nothing.
extern void (*meshDefineID)(const char *name, int index);

// Empties the pool (for start-up and tests; GL objects are not deleted).
void meshReset();
// A dynamic mesh with all fields cleared; nullptr with "meshList Overflow!" when the pool is full.
mesh *meshNew();
// A prebuilt mesh over `count` vertices that stay owned by the caller; defines its "m-" constant.
mesh *meshNewRO(const char *name, const meshVertex *vertices, uint32_t count);
void meshAddVert(mesh *m, float x, float y, float z, float u, float v);
void meshAddVertC(mesh *m, float x, float y, float z, float u, float v, float lval);
void meshEmpty(mesh *m);
// Uploads the vertices with the GL buffer usage (GL_STATIC_DRAW, GL_DYNAMIC_DRAW); nothing without vertices.
void meshFinish(mesh *m, uint32_t usage);
// The caller binds the program and sets its uniforms first.
void meshDraw(mesh *m);
void meshFree(mesh *m);
void meshFreeAll();
// Index of m in meshList, the value scripts use for it.
int meshIndex(const mesh *m);
// The entry scripts name by index: nullptr for 0 ("no mesh") and for indices outside the pool.
mesh *meshAt(int index);
