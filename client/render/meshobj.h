// The prebuilt item and creature models: their vertex files, textures and the globals the drawing code uses.
#pragma once

#include <cstddef>
#include <cstdint>

struct mesh;
struct texture;

constexpr int MESH_MODEL_COUNT = 39;
// The model names in creation order; model n is "client/gfx/" + name + ".png" with its vertex file.
extern const char *const meshModelNames[MESH_MODEL_COUNT];

extern mesh *meshAssaultblaster;
extern mesh *meshBeamguardian;
extern mesh *meshBlaster;
extern mesh *meshBomb;
extern mesh *meshBunny;
extern mesh *meshBurntmeat;
extern mesh *meshCherry;
extern mesh *meshCookedmeat;
extern mesh *meshCrystalaxe;
extern mesh *meshCrystalbar;
extern mesh *meshCrystalbullet;
extern mesh *meshCrystaldust;
extern mesh *meshCrystalpickaxe;
extern mesh *meshCrystalspear;
extern mesh *meshFlamebullet;
extern mesh *meshFlamethrower;
extern mesh *meshFlintandsteel;
extern mesh *meshFur;
extern mesh *meshGlider;
extern mesh *meshGrenade;
extern mesh *meshHook;
extern mesh *meshIronaxe;
extern mesh *meshIronbar;
extern mesh *meshIrondust;
extern mesh *meshIronpickaxe;
extern mesh *meshIronspear;
extern mesh *meshMasterblaster;
extern mesh *meshMeat;
extern mesh *meshPear;
extern mesh *meshPlantmatter;
extern mesh *meshPoop;
extern mesh *meshShotgunblaster;
extern mesh *meshStoneaxe;
extern mesh *meshStonepickaxe;
extern mesh *meshStonespear;
extern mesh *meshStraw;
extern mesh *meshSunglasses;
extern mesh *meshWaterthrower;
extern mesh *meshWerebunny;

// A prebuilt mesh from a model file (little-endian 24-byte vertices: x, y, z, u, v, lightness as f32) and
// its texture, uploaded for static use. nullptr, with a message, when the file is not whole vertices.
mesh *meshNewModel(const char *name, const uint8_t *data, size_t len, texture *tex);
// Creates the 39 models from the embedded files (assetSetFiles).
void initMeshobjs();
