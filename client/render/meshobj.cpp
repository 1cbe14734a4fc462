// The prebuilt models: decoding their vertex files, their textures and their globals.
#include "client/render/meshobj.h"

#include <cstdio>
#include <cstring>

#include "client/render/asset.h"
#include "client/render/gl.h"
#include "client/render/mesh.h"
#include "client/render/texture.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"

// Decodes the prebuilt models at start-up and stores each one in its own global. initMeshobjs
// walks the name table, fetches the vertex and image files, makes the texture, and passes both to
// meshNewModel, which decodes into a shared array, registers a mesh over that range and uploads
// it. The mesh pool, GL table and asset files must be ready before that. Drawing code and scripts
// can use the models only after it has run.
mesh *meshAssaultblaster;
mesh *meshBeamguardian;
mesh *meshBlaster;
mesh *meshBomb;
mesh *meshBunny;
mesh *meshBurntmeat;
mesh *meshCherry;
mesh *meshCookedmeat;
mesh *meshCrystalaxe;
mesh *meshCrystalbar;
mesh *meshCrystalbullet;
mesh *meshCrystaldust;
mesh *meshCrystalpickaxe;
mesh *meshCrystalspear;
mesh *meshFlamebullet;
mesh *meshFlamethrower;
mesh *meshFlintandsteel;
mesh *meshFur;
mesh *meshGlider;
mesh *meshGrenade;
mesh *meshHook;
mesh *meshIronaxe;
mesh *meshIronbar;
mesh *meshIrondust;
mesh *meshIronpickaxe;
mesh *meshIronspear;
mesh *meshMasterblaster;
mesh *meshMeat;
mesh *meshPear;
mesh *meshPlantmatter;
mesh *meshPoop;
mesh *meshShotgunblaster;
mesh *meshStoneaxe;
mesh *meshStonepickaxe;
mesh *meshStonespear;
mesh *meshStraw;
mesh *meshSunglasses;
mesh *meshWaterthrower;
mesh *meshWerebunny;

// The order matters twice: entry n must match entry n of meshModelGlobals, and each model created
// takes the next pool slot, so moving a name changes the indices that scripts receive.
const char *const meshModelNames[MESH_MODEL_COUNT] = {
	"assaultblaster",
	"beamguardian",
	"blaster",
	"bomb",
	"bunny",
	"burntmeat",
	"cherry",
	"cookedmeat",
	"crystalaxe",
	"crystalbar",
	"crystalbullet",
	"crystaldust",
	"crystalpickaxe",
	"crystalspear",
	"flamebullet",
	"flamethrower",
	"flintandsteel",
	"fur",
	"glider",
	"grenade",
	"hook",
	"ironaxe",
	"ironbar",
	"irondust",
	"ironpickaxe",
	"ironspear",
	"masterblaster",
	"meat",
	"pear",
	"plantmatter",
	"poop",
	"shotgunblaster",
	"stoneaxe",
	"stonepickaxe",
	"stonespear",
	"straw",
	"sunglasses",
	"waterthrower",
	"werebunny",
};

// Runs parallel to meshModelNames: entry 4 is "bunny" there and &meshBunny here. A new model needs
// a line at the same position in both, and a larger MESH_MODEL_COUNT.
static mesh **const meshModelGlobals[MESH_MODEL_COUNT] = {
	&meshAssaultblaster,
	&meshBeamguardian,
	&meshBlaster,
	&meshBomb,
	&meshBunny,
	&meshBurntmeat,
	&meshCherry,
	&meshCookedmeat,
	&meshCrystalaxe,
	&meshCrystalbar,
	&meshCrystalbullet,
	&meshCrystaldust,
	&meshCrystalpickaxe,
	&meshCrystalspear,
	&meshFlamebullet,
	&meshFlamethrower,
	&meshFlintandsteel,
	&meshFur,
	&meshGlider,
	&meshGrenade,
	&meshHook,
	&meshIronaxe,
	&meshIronbar,
	&meshIrondust,
	&meshIronpickaxe,
	&meshIronspear,
	&meshMasterblaster,
	&meshMeat,
	&meshPear,
	&meshPlantmatter,
	&meshPoop,
	&meshShotgunblaster,
	&meshStoneaxe,
	&meshStonepickaxe,
	&meshStonespear,
	&meshStraw,
	&meshSunglasses,
	&meshWaterthrower,
	&meshWerebunny,
};

// Decoded model vertices live here for the program's lifetime; the meshes point into it.
constexpr uint32_t MESH_MODEL_VERTEX_MAX = 65536;
static meshVertex meshModelVertices[MESH_MODEL_VERTEX_MAX];
static uint32_t meshModelVertexCount = 0;

// Builds the value byte by byte, so it doesn't depend on the host's byte order or on p being
// aligned: 00 00 80 3F becomes 0x3F800000, which is 1.0. The cast on p[3] keeps the shift by 24
// out of the sign bit of an int.
static float meshReadF32(const uint8_t *p) {
	const uint32_t bits = p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

mesh *meshNewModel(const char *name, const uint8_t *data, size_t len, texture *tex) {
	if (!data || len == 0 || len % 24 != 0) {
		fprintf(stderr, "Error decoding model %s\n", name);
		return nullptr;
	}
	const size_t count = len / 24;
	// Comparing with the space left avoids a sum that could wrap. With 65000 vertices stored, a
	// model of 536 still fits and one of 537 is refused.
	if (count > MESH_MODEL_VERTEX_MAX - meshModelVertexCount) {
		fprintf(stderr, "meshModelVertices Overflow!\n");
		return nullptr;
	}
	meshVertex *v = &meshModelVertices[meshModelVertexCount];
	for (size_t i = 0; i < count; i++) {
		const uint8_t *p = data + i * 24;
		v[i] = meshVertex{meshReadF32(p), meshReadF32(p + 4), meshReadF32(p + 8), meshReadF32(p + 12), meshReadF32(p + 16),
		                  meshReadF32(p + 20)};
	}
	mesh *m = meshNewRO(name, v, (uint32_t)count);
	if (!m) return nullptr;
	// Advanced only once the mesh exists, so when the pool is full the decoded range is free for
	// the next model.
	meshModelVertexCount += (uint32_t)count;
	m->tex = tex;
	meshFinish(m, GL_STATIC_DRAW);
	return m;
}

void initMeshobjs() {
	// Item types point at the models by their pool index (it-mesh).
	gameNativeServices.meshAt    = meshAt;
	// Set before the loop, so the lookups are in place by the time any model exists.
	gameNativeServices.meshIndex = meshIndex;
	meshModelVertexCount         = 0;
	for (int i = 0; i < MESH_MODEL_COUNT; i++) {
		char path[64];
		// Assets are found by file name: the vertices are client/gfx/models/<name>.mesh.
		snprintf(path, sizeof(path), "client/gfx/%s.mesh", meshModelNames[i]);
		const auto model = assetFind(path);
		snprintf(path, sizeof(path), "client/gfx/%s.png", meshModelNames[i]);
		const auto png = assetFind(path);
		// The texture is made first because meshNewModel stores it in the mesh. If decoding fails,
		// the model's global becomes nullptr, which meshDraw ignores, and the loop goes on with
		// the next name.
		texture *tex   = textureNew(png.data(), png.size(), meshModelNames[i]);
		*meshModelGlobals[i] = meshNewModel(meshModelNames[i], model.data(), model.size(), tex);
	}
	// Has to follow the loop, which is what assigns meshBunny.
	itemMeshInvalid = meshBunny;   // what an invalid item id shows
}
