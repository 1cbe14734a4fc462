// Voxel grids to meshes, and the software rasteriser used for item sprites and the contact sheet.
#include "tools/art/voxel.h"

#include <algorithm>
#include <array>
#include <cmath>

// Appends the base, a darker and a lighter shade, by default at factors 1, 0.92 and 1.056. The
// result is a material number for put(), not a palette index: the second material is 1 while its
// shades start at palette entry 3.
int Vox::material(Rgba c, float spread) {
	shadesOf.push_back((int)palette.size());
	const float f[3] = {1.0f, 1.0f - spread, 1.0f + spread * 0.7f};
	for (float k : f) palette.push_back(shade(c, k));
	shadeCount.push_back(3);
	return (int)shadesOf.size() - 1;
}

// Voxels outside the grid are dropped, so the shape methods may reach past the edges; at() itself
// does no range check. A negative material erases the voxel.
void Vox::put(int x, int y, int z, int mat) {
	if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz) return;
	if (mat < 0) {
		at(x, y, z) = 0;
		return;
	}
	// Mostly the base shade, sometimes a darker or lighter one, picked by position.
	uint32_t h = hash3(x, y, z * 7 + mat) % 16;
	// Of the 16 hash values, 12 choose the base shade, 3 the darker and 1 the lighter, in the
	// order material() stored them.
	int s      = h < 12 ? 0 : h < 15 ? 1 : 2;
	// The + 1 keeps 0 free for empty: shade 1 of material 2 is stored as 6 + 1 + 1 = 8. A byte
	// therefore has room for 255 palette entries, or 85 materials.
	at(x, y, z) = (uint8_t)(shadesOf[mat] + s + 1);
}

// The corners may come in either order on each axis.
void Vox::box(int x0, int y0, int z0, int x1, int y1, int z1, int mat) {
	for (int z = std::min(z0, z1); z <= std::max(z0, z1); z++)
		for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++)
			for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++) put(x, y, z, mat);
}

void Vox::clear(int x0, int y0, int z0, int x1, int y1, int z1) { box(x0, y0, z0, x1, y1, z1, -1); }

void Vox::ellipsoid(float cx, float cy, float cz, float rx, float ry, float rz, int mat) {
	for (int z = 0; z < nz; z++)
		for (int y = 0; y < ny; y++)
			for (int x = 0; x < nx; x++) {
				// Distances are measured from voxel centres, so cx = 4 with rx = 4 covers voxels 0
				// to 7 evenly, at dx from -0.875 to 0.875. The radii are divisors and must not be
				// zero.
				float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry, dz = (z + 0.5f - cz) / rz;
				if (dx * dx + dy * dy + dz * dz <= 1.0f) put(x, y, z, mat);
			}
}

// Both end layers are included, but unlike box() the ends are not swapped: z0 > z1 draws nothing.
void Vox::cylinderZ(float cx, float cy, int z0, int z1, float r, int mat) {
	for (int z = z0; z <= z1; z++)
		for (int y = 0; y < ny; y++)
			for (int x = 0; x < nx; x++) {
				float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
				if (dx * dx + dy * dy <= r * r) put(x, y, z, mat);
			}
}

// As in cylinderZ, y0 must not exceed y1.
void Vox::cylinderY(float cx, float cz, int y0, int y1, float r, int mat) {
	for (int y = y0; y <= y1; y++)
		for (int z = 0; z < nz; z++)
			for (int x = 0; x < nx; x++) {
				float dx = x + 0.5f - cx, dz = z + 0.5f - cz;
				if (dx * dx + dz * dz <= r * r) put(x, y, z, mat);
			}
}

static Model voxMeshAt(const std::string &name, const Vox &v, float size, bool gridFrame, bool standing);

Model voxMesh(const std::string &name, const Vox &v, float size, bool gridFrame) {
	return voxMeshAt(name, v, size, gridFrame, false);
}

Model voxMeshStanding(const std::string &name, const Vox &v, float size) { return voxMeshAt(name, v, size, false, true); }

static Model voxMeshAt(const std::string &name, const Vox &v, float size, bool gridFrame, bool standing) {
	Model m;
	m.name    = name;
	m.texture = Image(16, 16, rgb(255, 0, 255));
	// Palette entry i becomes one texel, entry 17 at (1, 1); unused texels stay magenta, so a
	// wrong coordinate stands out.
	for (size_t i = 0; i < v.palette.size() && i < 256; i++) m.texture.at((int)i % 16, (int)i / 16) = v.palette[i];

	// hi is exclusive, one past the last filled voxel. It stays at -1 if the grid is empty, and
	// the early return then gives a model without vertices before anything is divided by the
	// extent.
	int lo[3] = {1 << 20, 1 << 20, 1 << 20}, hi[3] = {-1, -1, -1};
	for (int z = 0; z < v.nz; z++)
		for (int y = 0; y < v.ny; y++)
			for (int x = 0; x < v.nx; x++)
				if (v.get(x, y, z)) {
					const int p[3] = {x, y, z};
					for (int k = 0; k < 3; k++) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k] + 1);
				}
	if (hi[0] < 0) return m;
	if (gridFrame) lo[0] = lo[1] = lo[2] = 0, hi[0] = v.nx, hi[1] = v.ny, hi[2] = v.nz;
	float centre[3], extent = 0;
	for (int k = 0; k < 3; k++) centre[k] = (lo[k] + hi[k]) * 0.5f, extent = std::max(extent, (float)(hi[k] - lo[k]));
	// For a standing model with lo = 0 and s = 0.1 the centre is moved to y = 10, so the lowest
	// bottom face lands at (0 - 10) * 0.1 = -1.
	const float s = size / extent;
	// Standing: the lowest voxel's bottom at y = -1.
	if (standing) centre[1] = (float)lo[1] + 1.f / s;

	const int dims[3] = {v.nx, v.ny, v.nz};
	// Lightness per face direction: light from above and a little from the front (-z).
	const float light[3][2] = {{0.72f, 0.8f}, {0.5f, 1.0f}, {0.9f, 0.68f}};  // [axis][positive side]
	for (int d = 0; d < 3; d++) {
		// Taking the axes cyclically keeps u, w and d right-handed, which the winding of the
		// triangles below relies on.
		const int u = (d + 1) % 3, w = (d + 2) % 3;
		for (int sign = 0; sign < 2; sign++) {
			std::vector<int> mask((size_t)dims[u] * dims[w]);
			for (int sl = 0; sl < dims[d]; sl++) {
				for (int b = 0; b < dims[w]; b++)
					for (int a = 0; a < dims[u]; a++) {
						int p[3], q[3];
						p[d] = sl, p[u] = a, p[w] = b;
						// At the border this neighbour lies outside the grid, where get() returns
						// 0, so the outer faces are kept.
						q[d] = sl + (sign ? 1 : -1), q[u] = a, q[w] = b;
						int c = v.get(p[0], p[1], p[2]);
						mask[(size_t)b * dims[u] + a] = (c && !v.get(q[0], q[1], q[2])) ? c : 0;
					}
				// Greedy rectangles of one colour.
				for (int b = 0; b < dims[w]; b++)
					for (int a = 0; a < dims[u];) {
						int c = mask[(size_t)b * dims[u] + a];
						if (!c) {
							a++;
							continue;
						}
						int wa = 1;
						while (a + wa < dims[u] && mask[(size_t)b * dims[u] + a + wa] == c) wa++;
						int hb = 1;
						// The rectangle grows by whole rows, and only while all wa cells below
						// have the same colour. With rows 5 5 0 and 5 5 5, the first rectangle is
						// 2 x 2 and the last 5 becomes its own.
						for (bool ok = true; ok && b + hb < dims[w]; hb += ok) {
							for (int k = 0; k < wa; k++)
								if (mask[(size_t)(b + hb) * dims[u] + a + k] != c) ok = false;
							if (!ok) break;
						}
						// Clearing the covered cells keeps later rows from emitting the same faces
						// again.
						for (int bb = 0; bb < hb; bb++)
							for (int k = 0; k < wa; k++) mask[(size_t)(b + bb) * dims[u] + a + k] = 0;
						const int idx = c - 1;
						// All corners share the centre of one texel, so the colour is constant
						// across the face: c = 18 gives index 17 and 1.5 / 16 for both
						// coordinates.
						const float tu = (idx % 16 + 0.5f) / 16, tv = (idx / 16 + 0.5f) / 16;
						auto corner = [&](int ua, int wb) {
							float p[3];
							// Adding sign puts the face on the far side of the voxel for the
							// positive direction and on the near side otherwise.
							p[d] = (float)(sl + sign), p[u] = (float)ua, p[w] = (float)wb;
							return ModelVertex{(p[0] - centre[0]) * s, (p[1] - centre[1]) * s, (p[2] - centre[2]) * s, tu, tv,
							                   light[d][sign]};
						};
						ModelVertex c0 = corner(a, b), c1 = corner(a + wa, b), c2 = corner(a + wa, b + hb), c3 = corner(a, b + hb);
						// e_u × e_w = e_d, so (c0, c1, c2) faces +d.
						if (sign) m.verts.insert(m.verts.end(), {c0, c1, c2, c0, c2, c3});
						else m.verts.insert(m.verts.end(), {c0, c2, c1, c0, c3, c2});
						a += wa;
					}
			}
		}
	}
	return m;
}

// Turns by yaw, then pitch, then roll; 0.01745329 converts degrees to radians. A larger out[2] is
// nearer to the viewer, so yaw 180 brings the -z side to the front and a positive pitch shows the
// top.
static void project(const ModelVertex &v, float yaw, float pitch, float roll, float out[3]) {
	const float cy = cosf(yaw * 0.01745329f), sy = sinf(yaw * 0.01745329f);
	const float cp = cosf(pitch * 0.01745329f), sp = sinf(pitch * 0.01745329f);
	float x = v.x * cy + v.z * sy, z = -v.x * sy + v.z * cy, y = v.y;
	const float y2 = y * cp - z * sp, cr = cosf(roll * 0.01745329f), sr = sinf(roll * 0.01745329f);
	out[0] = x * cr - y2 * sr;
	out[1] = x * sr + y2 * cr;
	out[2] = y * sp + z * cp;
}

void rasterModel(Image &img, const std::vector<ModelVertex> &verts, const Image &tex, float yaw, float pitch, float scale,
                 float cx, float cy, float roll) {
	// The depth buffer lives for one call: meshes drawn by separate calls do not hide each other
	// by depth, the later one simply paints over.
	std::vector<float> depth((size_t)img.w * img.h, -1e30f);
	for (size_t t = 0; t + 2 < verts.size(); t += 3) {
		float p[3][3];
		for (int k = 0; k < 3; k++) project(verts[t + k], yaw, pitch, roll, p[k]);
		// Taken while y still points up, so a positive area means counter-clockwise, seen from the
		// front. After the flip below the sign would be reversed.
		const float area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
		if (area <= 0) continue;
		float sx[3], sy[3];
		for (int k = 0; k < 3; k++) sx[k] = cx + p[k][0] * scale, sy[k] = cy - p[k][1] * scale;
		int x0 = std::max(0, (int)floorf(std::min({sx[0], sx[1], sx[2]}))), x1 = std::min(img.w - 1, (int)ceilf(std::max({sx[0], sx[1], sx[2]})));
		int y0 = std::max(0, (int)floorf(std::min({sy[0], sy[1], sy[2]}))), y1 = std::min(img.h - 1, (int)ceilf(std::max({sy[0], sy[1], sy[2]})));
		// den is negative for the triangles that get here, because y was flipped; dividing by the
		// signed value still makes the weights positive inside.
		const float den = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
		if (fabsf(den) < 1e-9f) continue;
		for (int y = y0; y <= y1; y++)
			for (int x = x0; x <= x1; x++) {
				const float px = x + 0.5f, py = y + 0.5f;
				float b1 = ((px - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (py - sy[0])) / den;
				float b2 = ((sx[1] - sx[0]) * (py - sy[0]) - (px - sx[0]) * (sy[1] - sy[0])) / den;
				float b0 = 1 - b1 - b2;
				// The small tolerance keeps rounding from opening gaps along edges shared by two
				// triangles.
				if (b0 < -1e-4f || b1 < -1e-4f || b2 < -1e-4f) continue;
				float z = b0 * p[0][2] + b1 * p[1][2] + b2 * p[2][2];
				float &dz = depth[(size_t)y * img.w + x];
				// At equal depth the triangle drawn first wins.
				if (z <= dz) continue;
				dz        = z;
				float u   = b0 * verts[t].u + b1 * verts[t + 1].u + b2 * verts[t + 2].u;
				float vv  = b0 * verts[t].v + b1 * verts[t + 1].v + b2 * verts[t + 2].v;
				float l   = b0 * verts[t].lval + b1 * verts[t + 1].lval + b2 * verts[t + 2].lval;
				int tx = std::clamp((int)(u * tex.w), 0, tex.w - 1), ty = std::clamp((int)(vv * tex.h), 0, tex.h - 1);
				Rgba c = shade(tex.get(tx, ty), l);
				// Every covered pixel comes out opaque, whatever alpha its texel has.
				c.a    = 255;
				img.at(x, y) = c;
			}
	}
}

Image modelIcon(const Model &m, int size, float yaw, float pitch, float fill, bool outline, const Model *frame, float roll) {
	const int k = 4, big = size * k;
	float mn[2] = {1e9f, 1e9f}, mx[2] = {-1e9f, -1e9f};
	// The bounds are those of the projected vertices, so the picture is fitted after turning, not
	// before.
	for (const ModelVertex &v : (frame ? frame : &m)->verts) {
		float p[3];
		project(v, yaw, pitch, roll, p);
		for (int a = 0; a < 2; a++) mn[a] = std::min(mn[a], p[a]), mx[a] = std::max(mx[a], p[a]);
	}
	const float ext   = std::max(mx[0] - mn[0], mx[1] - mn[1]);
	// Leaves 2 * k large pixels, one icon pixel per side, before fill applies: size 32 at 0.9
	// spans (128 - 8) * 0.9 = 108, or 27 icon pixels. A model without extent gets scale 1 instead
	// of a division by zero.
	const float scale = ext > 0 ? (big - 2 * k) * fill / ext : 1;
	Image hi(big, big);
	rasterModel(hi, m.verts, m.texture, yaw, pitch, scale, big / 2.f - (mn[0] + mx[0]) / 2 * scale,
	            big / 2.f + (mn[1] + mx[1]) / 2 * scale, roll);
	Image out(size, size);
	for (int y = 0; y < size; y++)
		for (int x = 0; x < size; x++) {
			float r = 0, g = 0, b = 0, a = 0;
			for (int j = 0; j < k; j++)
				for (int i = 0; i < k; i++) {
					Rgba c = hi.get(x * k + i, y * k + j);
					// Colours are weighted by alpha so that empty samples do not darken the edges:
					// 8 of 16 samples covered keep their full colour and give alpha 127.
					r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
				}
			out.at(x, y) = a > 0 ? rgb((int)(r / a), (int)(g / a), (int)(b / a), (int)(a / (k * k))) : Rgba{};
		}
	if (outline) {
		// Neighbours are read from out while the line goes into o; otherwise each new outline
		// pixel would count as solid and the outline would spread.
		Image o = out;
		for (int y = 0; y < size; y++)
			for (int x = 0; x < size; x++) {
				if (out.get(x, y).a > 96) continue;
				int n = 0;
				const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
				for (auto &q : d)
					if (out.in(x + q[0], y + q[1]) && out.get(x + q[0], y + q[1]).a > 96) n++;
				if (n) {
					Rgba under = out.get(x, y);
					Rgba line  = rgb(24, 18, 28, 230);
					// A faint edge pixel has alpha 96 at most, so the mix factor stays below 0.19.
					o.at(x, y) = under.a ? mix(line, under, under.a / 255.f * 0.5f) : line;
				}
			}
		out = o;
	}
	return out;
}
