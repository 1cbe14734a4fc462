// The mesh pool, the shared dynamic vertex buffer, upload and drawing.
#include "client/render/mesh.h"

#include <cstdio>

#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "client/render/texture.h"
#include "common/script/root.h"

// Hands out mesh records from a fixed array, then moves their vertices into GL buffers and draws
// them. A dynamic mesh passes through meshEmpty, meshAddVert and meshFinish before meshDraw;
// dataCount serves as the write position in meshBuffer while filling and as the draw count
// afterwards. Freed records are chained through nextFree and reused by meshNew before the array
// grows.
mesh meshList[MESH_MAX];
int meshCount         = 1;
mesh *meshFirstFree   = nullptr;
meshVertex meshBuffer[MESH_BUFFER_MAX];
uint64_t drawCallCount = 0;
uint64_t vboTrisCount  = 0;
// Scripts name the prebuilt models "m-" + name; the root is made before the models, so it is there to bind in.
static void meshDefineScriptID(const char *name, int index) { lispDefineID("m-", name, index); }
void (*meshDefineID)(const char *name, int index) = meshDefineScriptID;

void meshReset() {
	// Clearing a record forgets its GL names, so after this nothing here can delete those objects.
	for (mesh &m : meshList) m = mesh{};
	meshCount     = 1;
	meshFirstFree = nullptr;
}

static mesh *meshTakeNext() {
	if (meshCount >= MESH_MAX) {
		fprintf(stderr, "meshList Overflow!\n");
		return nullptr;
	}
	mesh *m = &meshList[meshCount++];
	*m      = mesh{};
	return m;
}

mesh *meshNew() {
	if (meshFirstFree) {
		mesh *m       = meshFirstFree;
		meshFirstFree = m->nextFree;
		*m            = mesh{};
		return m;
	}
	return meshTakeNext();
}

// Takes a fresh slot and never a freed one, so prebuilt meshes get rising indices in creation
// order. The vertex array must outlive the mesh, since meshFinish reads from it through roData.
mesh *meshNewRO(const char *name, const meshVertex *vertices, uint32_t count) {
	mesh *m = meshTakeNext();
	if (!m) return nullptr;
	m->roData    = vertices;
	m->dataCount = count;
	// Scripts name meshes by identifier once meshDefineID is set; until then a mesh has no script name.
	if (meshDefineID) meshDefineID(name, meshIndex(m));
	return m;
}

void meshAddVertC(mesh *m, float x, float y, float z, float u, float v, float lval) {
	if (!m) return;
	if (m->dataCount >= MESH_BUFFER_MAX) {
		fprintf(stderr, "meshBuffer Overflow!\n");
		return;
	}
	meshBuffer[m->dataCount++] = meshVertex{x, y, z, u, v, lval};
}

void meshAddVert(mesh *m, float x, float y, float z, float u, float v) { meshAddVertC(m, x, y, z, u, v, 1.f); }

void meshEmpty(mesh *m) {
	if (m) m->dataCount = 0;
}

void meshFinish(mesh *m, uint32_t usage) {
	if (!m || m->dataCount == 0) return;
	if (!m->vao) {
		gl.GenVertexArrays(1, &m->vao);
		gl.BindVertexArray(m->vao);
		// The enabled attributes are stored in the vertex array object, so they are set only when
		// it is created.
		gl.EnableVertexAttribArray(0);
		gl.EnableVertexAttribArray(1);
		gl.EnableVertexAttribArray(2);
	} else {
		gl.BindVertexArray(m->vao);
	}
	if (!m->vbo) gl.GenBuffers(1, &m->vbo);
	gl.BindBuffer(GL_ARRAY_BUFFER, m->vbo);

	const meshVertex *src = m->roData ? m->roData : meshBuffer;
	const GLsizeiptr size = (GLsizeiptr)m->dataCount * sizeof(meshVertex);
	// bufferSize counts vertices, not bytes. With a buffer sized for 600, a mesh of 450 is
	// overwritten in place, while one of 900 gets new storage and raises bufferSize to 900.
	if (gfxUseSubData && m->bufferSize >= m->dataCount) {
		gl.BufferSubData(GL_ARRAY_BUFFER, 0, size, src);
	} else {
		gl.BufferData(GL_ARRAY_BUFFER, size, src, usage);
		m->bufferSize = m->dataCount;
	}
	// The offsets 12 and 20 follow meshVertex: three position floats, two texture floats, then
	// lval. Each call also records the buffer bound at that moment, so m->vbo has to be bound
	// first.
	gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(meshVertex), (void *)0);
	gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(meshVertex), (void *)12);
	gl.VertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(meshVertex), (void *)20);
}

void meshDraw(mesh *m) {
	if (!m || m->dataCount == 0) return;
	textureBind(m->tex);
	if (!m->vao) return;
	gl.BindVertexArray(m->vao);
	gl.BindBuffer(GL_ARRAY_BUFFER, m->vbo);
	gl.DrawArrays(GL_TRIANGLES, 0, m->dataCount);
	vboTrisCount += m->dataCount / 3;
	drawCallCount += 1;
}

// Null and slot 0 are ignored. The GL names are zeroed so that a later meshFinish creates new
// objects.
void meshFree(mesh *m) {
	if (!m || m == &meshList[0]) return;
	// A second free would link the record into the list twice and hand it out to two owners.
	for (const mesh *f = meshFirstFree; f; f = f->nextFree)
		if (f == m) return;
	if (m->vbo) gl.DeleteBuffers(1, &m->vbo);
	if (m->vao) gl.DeleteVertexArrays(1, &m->vao);
	m->vbo = m->vao = 0;
	m->bufferSize   = 0;
	m->nextFree     = meshFirstFree;
	meshFirstFree   = m;
}

// Slots already on the free list are passed over by meshFree's own check.
void meshFreeAll() {
	for (int i = 1; i < meshCount; i++) meshFree(&meshList[i]);
}

int meshIndex(const mesh *m) { return m ? (int)(m - meshList) : 0; }

// The bound is the pool size, not meshCount, so a slot not yet handed out is returned too; its
// dataCount is 0 and meshDraw skips it.
mesh *meshAt(int index) { return index >= 1 && index < MESH_MAX ? &meshList[index] : nullptr; }
