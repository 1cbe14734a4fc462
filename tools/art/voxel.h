// Voxel models for the art generator: a grid of palette indices, meshed into textured triangles,
// and a small software rasteriser that draws triangle meshes for item sprites and the contact sheet.
#pragma once
#include <string>
#include <vector>

#include "tools/art/art.h"
#include "tools/art/model_format.h"

struct Vox {
	int nx, ny, nz;
	std::vector<uint8_t> cell;   // palette index + 1 per voxel, 0 = empty
	std::vector<Rgba> palette;   // colours of the model's texture, at most 256
	Vox(int x, int y, int z) : nx(x), ny(y), nz(z), cell((size_t)x * y * z, 0) {}
	uint8_t &at(int x, int y, int z) { return cell[((size_t)z * ny + y) * nx + x]; }
	uint8_t get(int x, int y, int z) const {
		if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz) return 0;
		return cell[((size_t)z * ny + y) * nx + x];
	}
	// A material is a few shades of one colour; voxels pick a shade from their position, for texture.
	int material(Rgba c, float spread = 0.08f);
	void put(int x, int y, int z, int mat);
	void box(int x0, int y0, int z0, int x1, int y1, int z1, int mat);  // inclusive corners
	void ellipsoid(float cx, float cy, float cz, float rx, float ry, float rz, int mat);
	void cylinderZ(float cx, float cy, int z0, int z1, float r, int mat);
	void cylinderY(float cx, float cz, int y0, int y1, float r, int mat);
	void clear(int x0, int y0, int z0, int x1, int y1, int z1);
	std::vector<int> shadesOf;   // first palette index of each material
	std::vector<int> shadeCount;
};

struct Model {
	std::string name;
	std::vector<ModelVertex> verts;
	Image texture;
};

// Meshes the grid: faces between filled and empty voxels, merged into rectangles of one colour, wound
// counter-clockwise seen from outside, centred on the origin with the largest side `size` units long.
// With gridFrame the whole grid, not just its filled voxels, is centred and scaled (sprite layers).
Model voxMesh(const std::string &name, const Vox &v, float size = 1.0f, bool gridFrame = false);
// A creature: like voxMesh, but standing on its feet one unit below the origin, where the game keeps an
// animal's position (a block above the ground it walks on); x and z stay centred.
Model voxMeshStanding(const std::string &name, const Vox &v, float size);

// Draws a mesh into img with a depth buffer: orthographic, turned by yaw (about y), pitch (about x) and
// roll (in the picture's plane) degrees, `scale` pixels per unit, centred at (cx, cy). Back faces are culled as the game does.
void rasterModel(Image &img, const std::vector<ModelVertex> &verts, const Image &tex, float yaw, float pitch, float scale,
                 float cx, float cy, float roll = 0);

// An icon of a model: rendered four times larger, filtered down and given a dark outline.
// With a frame model the picture is fitted to that model instead, so layers of one item line up.
Image modelIcon(const Model &m, int size, float yaw, float pitch, float fill = 0.9f, bool outline = true,
                const Model *frame = nullptr, float roll = 0);

// Every prebuilt model, in the order of modelNames.
std::vector<Model> buildModels();
// Models that only the sprites use: parts of the tools (as light masks the game tints) and the items
// that have a sprite of their own but no model of their own ("jetpack", "clusterbomb", "flamestick",
// "handle", "axehead", "axeshine", "pickhead", "pickshine", "spearhead", "spearshine", "bar", "barshine",
// "casing", "tip", "dust", "plant").
Model buildSpriteModel(const std::string &which);
