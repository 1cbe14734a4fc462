// The committed model files: client/gfx/models/<name>.mesh holds one model as a bare array of vertices,
// 24 bytes each, little-endian: f32 x, y, z (units; +y up, the model faces -z), f32 u, v (into
// client/gfx/<name>.png, v = 0 at the image's top row), f32 lval (lightness). Three vertices per triangle,
// counter-clockwise seen from outside. The vertex count is the file size / 24; there is no header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct ModelVertex {
	float x, y, z, u, v, lval;
};

constexpr size_t modelVertexBytes = 24;

// The prebuilt models in the order the client creates them; the script constant is "m-" + name (cut to
// 15 characters), the texture "client/gfx/" + name + ".png", the vertices "client/gfx/models/" + name + ".mesh".
constexpr const char *modelNames[] = {
    "assaultblaster", "beamguardian", "blaster",      "bomb",        "bunny",       "burntmeat",     "cherry",
    "cookedmeat",     "crystalaxe",   "crystalbar",   "crystalbullet", "crystaldust", "crystalpickaxe", "crystalspear",
    "flamebullet",    "flamethrower", "flintandsteel", "fur",        "glider",      "grenade",       "hook",
    "ironaxe",        "ironbar",      "irondust",     "ironpickaxe", "ironspear",   "masterblaster", "meat",
    "pear",           "plantmatter",  "poop",         "shotgunblaster", "stoneaxe", "stonepickaxe",  "stonespear",
    "straw",          "sunglasses",   "waterthrower", "werebunny"};
constexpr int modelCount = (int)(sizeof modelNames / sizeof modelNames[0]);

// Vertices in a model file of `len` bytes, or -1 when the length is not a whole number of vertices.
inline long modelVertexCount(size_t len) { return len % modelVertexBytes ? -1 : (long)(len / modelVertexBytes); }

// Reads vertex i of a model file; the caller checks i against modelVertexCount first.
inline ModelVertex modelReadVertex(const unsigned char *data, size_t i) {
	float f[6];
	for (int k = 0; k < 6; k++) {
		const unsigned char *p = data + i * modelVertexBytes + (size_t)k * 4;
		uint32_t w = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
		memcpy(&f[k], &w, 4);
	}
	return {f[0], f[1], f[2], f[3], f[4], f[5]};
}

// Writes vertex v into 24 bytes at out, little-endian.
inline void modelWriteVertex(unsigned char *out, const ModelVertex &v) {
	const float f[6] = {v.x, v.y, v.z, v.u, v.v, v.lval};
	for (int k = 0; k < 6; k++) {
		uint32_t w;
		memcpy(&w, &f[k], 4);
		for (int b = 0; b < 4; b++) out[k * 4 + b] = (unsigned char)(w >> (8 * b));
	}
}
