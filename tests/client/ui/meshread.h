// Reading a text mesh back as what a person would see: its primitives (six vertices each) with their
// rectangles, atlas cells and colours, and the text its glyphs spell, line by line.
#pragma once
#include "client/render/textmesh.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace meshread {

enum kind { GLYPH, BOX, GRADIENT, OTHER };

struct prim {
	kind k;
	int x, y, w, h;   // rectangle in window pixels
	int u, v;         // texture corner of the top-left, in 1/128 of the atlas
	int uw, vh;       // texture extent
	u32 colour;       // of the first vertex, 0xAABBGGRR
	int c;            // the character of a font cell (glyphs), else -1
	int size;         // text size of a glyph (1 for 8-pixel cells, else width / 8)
};

inline u32 colourOf(const textMeshVertex &v) { return v.r | v.g << 8 | v.b << 16 | (u32)v.a << 24; }

inline std::vector<prim> prims(const textMesh *m) {
	std::vector<prim> r;
	for (u32 i = 0; i + 6 <= m->dataCount; i += 6) {
		const textMeshVertex *q = m->dataBuffer + i;
		prim p{OTHER, 0, 0, 0, 0, 0, 0, 0, 0, colourOf(q[0]), -1, 0};
		if (q[0].x < q[1].x && q[0].y < q[1].y) {   // glyph order: top-left, bottom-right, ...
			p.k = GLYPH;
			p.x = q[0].x, p.y = q[0].y, p.w = q[1].x - q[0].x, p.h = q[1].y - q[0].y;
			p.u = q[0].u, p.v = q[0].v, p.uw = q[1].u - q[0].u, p.vh = q[1].v - q[0].v;
			const int col = (p.u % 32);
			if (p.uw == 1) {   // 8-pixel font
				p.size = 1;
				p.c    = ((111 - p.v) << 4) | col;
			} else {
				p.size = p.w / 8;
				p.c    = ((63 - p.v / 2) << 4) | (col / 2);
			}
		} else if (q[0].y > q[1].y) {   // box order: bottom-left, top-right, top-left, ...
			p.k = BOX;
			p.x = q[2].x, p.y = q[2].y, p.w = q[1].x - q[2].x, p.h = q[0].y - q[2].y;
			p.u = q[2].u, p.v = q[2].v, p.uw = q[1].u - q[2].u, p.vh = q[0].v - q[2].v;
		} else if (q[0].x == q[1].x) {   // gradient order: top-left, bottom-left, bottom-right, ...
			p.k = GRADIENT;
			p.x = q[0].x, p.y = q[0].y, p.w = q[2].x - q[0].x, p.h = q[1].y - q[0].y;
		}
		r.push_back(p);
	}
	return r;
}

// Glyphs grouped into lines by their top edge, each line left to right.
inline std::vector<std::string> lines(const textMesh *m) {
	std::map<int, std::vector<prim>> byY;
	for (const prim &p : prims(m))
		if (p.k == GLYPH && p.c > 0) byY[p.y].push_back(p);
	std::vector<std::string> r;
	for (auto &[y, g] : byY) {
		std::sort(g.begin(), g.end(), [](const prim &a, const prim &b) { return a.x < b.x; });
		std::string s;
		int end = g.front().x;
		for (const prim &p : g) {
			if (p.x > end) s += ' ';   // a gap of at least a glyph reads as a space
			s += (char)p.c;
			end = p.x + p.w;
		}
		r.push_back(s);
	}
	return r;
}

inline bool shows(const textMesh *m, const std::string &text) {
	for (const std::string &l : lines(m))
		if (l.find(text) != std::string::npos) return true;
	return false;
}

// The glyphs of one text as laid out (first glyph of the first match), or null.
inline const prim *glyphAt(const std::vector<prim> &ps, int x, int y) {
	for (const prim &p : ps)
		if (p.k == GLYPH && p.x == x && p.y == y) return &p;
	return nullptr;
}

}   // namespace meshread
