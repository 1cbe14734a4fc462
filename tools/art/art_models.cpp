// The prebuilt item and creature models, described as small voxel grids, and their mesh files.
// Models face -z (the way a being looks at yaw 0) with +y up; tools stand with the handle along y.
#include <cstdio>

#include "tools/art/voxel.h"

namespace {

// Palette of the whole art set, so models, sprites and blocks share one look.
const Rgba steelDark = hexc(0x3a3f4a), steel = hexc(0x6b7280), steelLight = hexc(0xa9b0bc), ink = hexc(0x1c1a22);
const Rgba wood = hexc(0x7a4e24), woodLight = hexc(0xa26d36), stoneGrey = hexc(0x8a8a8e), iron = hexc(0xc4c8cf);
const Rgba crystal = hexc(0xd6325f), crystalGlow = hexc(0xff8fb8), flame = hexc(0xff8a24), flameHot = hexc(0xffd85a);
// Also stands in for every colour of a tool or bullet drawn as a mask, so mask layers start from
// 0xf2 grey rather than full 255.
const Rgba water = hexc(0x3a8ae0), waterLight = hexc(0x8fd0ff), brass = hexc(0xd8a842), white = hexc(0xf2f2f2);

// Guns lie along z with the muzzle at z = 0 (toward -z once centred) and the grip hanging down.
struct GunStyle {
	// Counted in cells. The other z positions in gun() derive from length, while height only
	// stretches the receiver, which covers height + 1 rows.
	int length, height;
	// A darkened body colour (0.6) serves the grip and stock. The glow colour also paints the
	// tank, so a thrower's tank shows its fuel or water colour.
	Rgba body, trim, glow;
	int barrels;   // 1, or 2 side by side
	bool tank;     // a fuel or water tank below the barrel
	bool magazine; // a box magazine in front of the grip
	bool stock;
	bool coil;     // glowing rings around the barrel
};

// Builds each gun from one layout, adding the optional parts the style asks for. Parts that share
// cells are laid down from the large one to the detail, so keep the order when adding boxes.
// Lengths below 10 break the layout, as the side strips show.
Vox gun(const GunStyle &g) {
	const int nx = 7, ny = g.height + 8, nz = g.length + 2;
	Vox v(nx, ny, nz);
	const int body = v.material(g.body), trim = v.material(g.trim, 0.05f), glow = v.material(g.glow, 0.03f);
	const int grip = v.material(shade(g.body, 0.6f)), dark = v.material(ink, 0.03f), metal = v.material(steel, 0.05f);
	// Since ny is height + 8, base is 6 for any height, and the parts below the receiver keep
	// their rows. Height 4 gives ny 12, top 10 and base 6; the rail at top + 1 then takes the last
	// row, 11.
	const int top = ny - 2, base = ny - 2 - g.height;  // receiver spans base..top
	// The barrel takes the first third of the length and the receiver the rest: length 10 gives
	// front 3 and rear 9.
	const int rear = g.length - 1, front = g.length / 3;
	v.box(1, base, front, 5, top, rear, body);
	v.box(2, top + 1, front + 1, 4, top + 1, rear - 2, trim);            // top rail
	v.box(1, base + 1, front + 2, 5, base + 1, rear - 1, trim);           // trim line
	for (int b = 0; b < g.barrels; b++) {
		// A single barrel is three cells wide, x 2..4. Two barrels are two cells wide each, x 1..2
		// and 4..5, which leaves column 3 open between them.
		int bx = g.barrels == 1 ? 2 : 1 + b * 3;
		v.box(bx, top - 2, 0, bx + (g.barrels == 1 ? 2 : 1), top - 1, front, metal);
		// Covers the same cells as the barrel's first layer, so it has to follow the barrel box.
		v.box(bx, top - 2, 0, bx + (g.barrels == 1 ? 2 : 1), top - 1, 0, dark);  // muzzle
	}
	v.box(2, base + 2, rear - 4, 4, base + 2, rear - 2, glow);           // power cell window
	// Side strips in columns 0 and 6, one cell outside the receiver's 1..5. At length 10 they run
	// from front + 3 = 6 to rear - 3 = 6, a single cell; a shorter gun would turn the range round.
	v.box(0, top - 1, front + 3, 0, top - 1, rear - 3, glow);
	v.box(6, top - 1, front + 3, 6, top - 1, rear - 3, glow);
	// The grip hangs three cells in from the rear end, and the trigger guard is placed from it, so
	// the two move together when the length changes.
	int gz = rear - 3;
	v.box(2, base - 5, gz - 1, 4, base - 1, gz + 1, grip);                  // grip
	v.box(2, base - 2, gz - 4, 4, base - 2, gz - 2, trim);                  // trigger guard
	if (g.magazine) v.box(2, base - 4, front + 2, 4, base - 1, front + 4, trim);
	if (g.tank) {
		// The centre 3.5 is half of the grid width 7: round shapes take positions measured from
		// the grid's edge, while boxes take cell indices, whose middle is 3.
		v.cylinderZ(3.5f, base - 1.5f, front - 1, rear - 5, 2.2f, glow);
		v.box(3, base - 4, front - 1, 3, base - 4, rear - 5, trim);
	}
	// Runs to the last layer of the grid, length + 1. The two extra layers in nz exist for this
	// part; guns without a stock leave them empty.
	if (g.stock) v.box(2, base - 1, rear, 4, top - 1, nz - 1, grip);
	// Starts at z 1 to keep the dark muzzle layer visible. Length 18 has front 6, which puts rings
	// at z 1 and 4. Each ring is a solid slab over the barrel, so it must come after it.
	if (g.coil)
		for (int z = 1; z < front; z += 3) v.box(1, top - 3, z, 5, top, z, glow);
	return v;
}

// Tools: handle along y, the head at the top pointing toward -z.
enum class Tool { axe, pick, spear };
// Bits that tool() tests one by one; partAll is 1 + 2 + 4. A sprite layer asks for a single bit, a
// finished model for the whole set.
enum Part { partAll = 7, partHandle = 1, partHead = 2, partShine = 4 };

// Draws the chosen parts of one tool. The grid size and the cell positions do not depend on parts,
// which is what lets separately drawn layers fall on each other. With mask set, headColour is
// ignored and each material becomes white, leaving the colour to the game's tint.
Vox tool(Tool t, Rgba headColour, int parts, bool mask) {
	Vox v(3, 20, 14);
	const int handle = v.material(mask ? white : wood, mask ? 0.1f : 0.08f);
	const int head = v.material(mask ? white : headColour, 0.06f);
	const int shine = v.material(mask ? white : mix(headColour, white, 0.6f), 0.02f);
	const int binding = v.material(mask ? white : hexc(0x5a3a18));
	// Column and first layer of the handle, which is two cells deep (z 9..10). The head boxes are
	// written relative to hz, so moving the handle moves the head with it.
	const int hx = 1, hz = 9;
	if (parts & partHandle) {
		// The spear's handle ends at row 14 because its head starts at 15. The axe and pick
		// handles go on to row 16, inside the eye of the head, which takes over those cells when
		// both parts are drawn.
		v.box(hx, 0, hz, hx, t == Tool::spear ? 14 : 16, hz + 1, handle);
		v.box(hx, 0, hz, hx, 0, hz + 1, binding);
		if (t != Tool::spear) v.box(hx, 13, hz, hx, 13, hz + 1, binding);
	}
	// H and S drop their box when the part is not wanted, so the shapes below are written once for
	// the full tool and for each layer.
	auto H = [&](int x0, int y0, int z0, int x1, int y1, int z1) {
		if (parts & partHead) v.box(x0, y0, z0, x1, y1, z1, head);
	};
	auto S = [&](int x0, int y0, int z0, int x1, int y1, int z1) {
		if (parts & partShine) v.box(x0, y0, z0, x1, y1, z1, shine);
	};
	// Within a case the S boxes follow the H boxes, because most of them recolour cells of the
	// head. Swapped round, the head would cover its own highlights.
	switch (t) {
		case Tool::axe:
			H(0, 14, hz - 1, 2, 17, hz + 2);       // eye around the handle
			H(0, 13, hz - 5, 2, 18, hz - 2);       // blade
			H(0, 12, hz - 6, 2, 19, hz - 6);
			// The three highlights lie on the blade's front layer, z 3: the bottom edge, the top
			// edge and the x 0 side between them.
			S(0, 12, hz - 6, 2, 12, hz - 6);
			S(0, 19, hz - 6, 2, 19, hz - 6);
			S(0, 13, hz - 6, 0, 18, hz - 6);
			break;
		case Tool::pick:
			H(0, 15, hz - 1, 2, 17, hz + 2);
			H(1, 16, hz - 7, 1, 17, hz - 2);
			H(1, 15, hz - 8, 1, 15, hz - 7);
			H(1, 16, hz + 3, 1, 17, hz + 4);
			H(1, 15, hz + 5, 1, 15, hz + 5);
			S(1, 17, hz - 6, 1, 17, hz - 3);
			// Unlike the highlight above it, this cell lies below the head's own cells, so it
			// lengthens the point by one instead of recolouring it.
			S(1, 14, hz - 8, 1, 14, hz - 8);
			break;
		case Tool::spear:
			H(0, 15, hz - 1, 2, 16, hz + 2);
			H(1, 17, hz, 1, 19, hz + 1);
			H(0, 17, hz, 2, 17, hz + 1);
			S(1, 19, hz, 1, 19, hz);
			S(1, 16, hz - 1, 1, 17, hz - 1);
			break;
	}
	return v;
}

// One body serves both creatures: were swaps the colours and adds teeth, claws and hackles. The
// grid is 12 wide, so left and right cells must add up to 11, as in paws 3..4 and 7..8, while the
// ellipsoids are centred on 6.
Vox bunny(bool were) {
	Vox v(12, 16, 18);
	const int fur = v.material(were ? hexc(0x4a3a44) : hexc(0xe6dccf), 0.07f);
	const int belly = v.material(were ? hexc(0x6a5660) : hexc(0xfff8ee), 0.04f);
	const int ear = v.material(were ? hexc(0xa0304a) : hexc(0xf2a6b4), 0.04f);
	const int eye = v.material(were ? hexc(0xff3020) : ink, 0.02f);
	const int nose = v.material(were ? hexc(0xe8e0d0) : hexc(0xe86a8a), 0.02f);
	// The body is centred at z 10.5, the head at 5 and the tail at 15.5, which makes the creature
	// look toward -z. Eyes and nose come later so that the fur does not cover them.
	v.ellipsoid(6, 5, 10.5f, 4.2f, 4.0f, 5.2f, fur);       // body
	v.ellipsoid(6, 4, 8, 3.0f, 2.6f, 3.0f, belly);
	v.ellipsoid(6, 8.5f, 5.0f, 3.2f, 3.0f, 3.0f, fur);     // head
	v.ellipsoid(6, 5.5f, 15.5f, 1.8f, 1.8f, 1.8f, belly);  // tail
	v.box(3, 0, 6, 4, 1, 8, fur);                          // front paws
	v.box(7, 0, 6, 8, 1, 8, fur);
	v.box(2, 0, 11, 4, 2, 14, fur);                        // hind legs
	v.box(7, 0, 11, 9, 2, 14, fur);
	int earH = were ? 15 : 15;
	v.box(4, 11, 5, 4, earH, 6, fur);
	v.box(7, 11, 5, 7, earH, 6, fur);
	v.box(4, 12, 5, 4, earH - 1, 5, ear);
	v.box(7, 12, 5, 7, earH - 1, 5, ear);
	v.box(4, 9, 2, 4, 9, 2, eye);
	v.box(7, 9, 2, 7, 9, 2, eye);
	v.box(5, 7, 1, 6, 7, 1, nose);
	if (were) {
		const int tooth = v.material(white, 0.02f);
		v.box(5, 6, 1, 5, 6, 2, tooth);
		v.box(6, 6, 1, 6, 6, 2, tooth);
		v.box(2, 1, 5, 2, 1, 5, tooth);  // claws
		v.box(9, 1, 5, 9, 1, 5, tooth);
		v.box(5, 9, 8, 6, 12, 13, fur);  // hackles
	}
	return v;
}

// A round shell with its eye built as layers stepping toward -z: plate at z 2, dark rim at 1, eye
// at 0. Each layer is smaller than the one behind, so a border of it stays visible. Mirrored cells
// add up to 13.
Vox guardian() {
	Vox v(14, 14, 14);
	const int shell = v.material(hexc(0x5a6a78), 0.06f), plate = v.material(hexc(0x8898a8), 0.05f);
	const int eye = v.material(hexc(0xfff0a0), 0.02f), iris = v.material(hexc(0xff6a20), 0.02f);
	const int fin = v.material(hexc(0x2f8f9a), 0.05f), dark = v.material(ink, 0.02f);
	v.ellipsoid(7, 7, 7, 5.5f, 5.5f, 5.5f, shell);
	v.box(3, 3, 2, 10, 10, 2, plate);
	v.box(4, 4, 1, 9, 9, 1, dark);
	v.box(5, 5, 0, 8, 8, 0, eye);
	// Shares layer 0 with the eye and replaces its middle four cells, so it must come second.
	v.box(6, 6, 0, 7, 7, 0, iris);
	// The side fins sit in the outermost columns, 0 and 13, beyond the shell's radius of 5.5
	// around 7.
	for (int s = 0; s < 2; s++) {
		int x = s ? 13 : 0;
		v.box(x, 5, 4, x, 9, 10, fin);
	}
	v.box(5, 13, 4, 8, 13, 10, fin);
	v.box(6, 0, 5, 7, 1, 9, fin);
	return v;
}

// The cluster version differs only in its body colour and the band round its middle.
Vox bombModel(bool cluster) {
	Vox v(14, 16, 14);
	const int body = v.material(cluster ? hexc(0x3a2a4a) : hexc(0x2a2c34), 0.06f);
	const int shine = v.material(hexc(0x6a7080), 0.04f), cap = v.material(steel, 0.04f);
	const int fuse = v.material(hexc(0xc8b080), 0.05f), spark = v.material(flameHot, 0.02f);
	v.ellipsoid(7, 6.5f, 7, 6.2f, 6.2f, 6.2f, body);
	v.box(4, 9, 3, 5, 10, 3, shine);
	v.box(5, 12, 5, 8, 13, 8, cap);
	v.box(6, 14, 6, 7, 14, 7, fuse);
	v.box(7, 15, 7, 7, 15, 7, spark);
	if (cluster) {
		const int band = v.material(hexc(0xe04040), 0.04f);
		// Repaints only cells already filled, so the band follows the round body instead of
		// filling the whole 14 × 14 layer. It therefore needs the body in place first.
		for (int z = 0; z < 14; z++)
			for (int x = 0; x < 14; x++)
				if (v.get(x, 6, z)) v.put(x, 6, z, band);
	}
	return v;
}

Vox grenadeModel() {
	Vox v(10, 14, 10);
	const int body = v.material(hexc(0x4a6a2a), 0.08f), ridge = v.material(hexc(0x2f4a1a), 0.05f);
	const int lever = v.material(steelLight, 0.04f), ring = v.material(brass, 0.04f);
	v.ellipsoid(5, 5, 5, 4.3f, 5.2f, 4.3f, body);
	// Marks rows 2, 5 and 8. A filled cell counts as surface when one of its four horizontal
	// neighbours is empty. Repainting never empties a cell, so the order of the scan does not
	// affect the result.
	for (int y = 2; y < 10; y += 3)
		for (int z = 0; z < 10; z++)
			for (int x = 0; x < 10; x++)
				if (v.get(x, y, z) && (!v.get(x + 1, y, z) || !v.get(x - 1, y, z) || !v.get(x, y, z + 1) || !v.get(x, y, z - 1)))
					v.put(x, y, z, ridge);
	// The lever follows the ridge pass, which would otherwise repaint it where it crosses rows 5
	// and 8.
	v.box(4, 10, 4, 5, 11, 5, lever);
	v.box(4, 11, 2, 5, 11, 3, lever);
	v.box(4, 4, 1, 5, 10, 1, lever);
	v.box(6, 11, 6, 8, 11, 6, ring);
	v.box(8, 12, 6, 8, 12, 6, ring);
	return v;
}

Vox pear() {
	Vox v(14, 16, 14);
	const int skin = v.material(hexc(0xb8cc3a), 0.07f), blush = v.material(hexc(0xd8b040), 0.05f);
	const int stem = v.material(hexc(0x5a3a18), 0.05f), leaf = v.material(hexc(0x4a9a2a), 0.06f);
	v.ellipsoid(7, 4.8f, 7, 6.0f, 5.0f, 6.0f, skin);
	v.ellipsoid(7, 9.5f, 7, 3.8f, 4.2f, 3.8f, skin);
	v.ellipsoid(7, 4.5f, 7, 5.6f, 2.0f, 5.6f, skin);
	// Tints the lower part of the +x side only. A filled cell turns when the two low bits of its
	// hash are zero, about one in four, which gives speckles instead of a solid patch.
	for (int z = 0; z < 14; z++)
		for (int y = 1; y < 6; y++)
			for (int x = 9; x < 14; x++)
				if (v.get(x, y, z) && (hash3(x, y, z) & 3) == 0) v.put(x, y, z, blush);
	v.box(7, 13, 7, 7, 15, 7, stem);
	v.box(8, 14, 7, 10, 14, 8, leaf);
	v.box(9, 15, 8, 10, 15, 8, leaf);
	return v;
}

Vox cherry() {
	Vox v(14, 16, 8);
	const int red = v.material(hexc(0xc81a2a), 0.07f), shine = v.material(hexc(0xff7080), 0.03f);
	const int stem = v.material(hexc(0x4a7a2a), 0.05f), leaf = v.material(hexc(0x3a8a2a), 0.06f);
	v.ellipsoid(3.5f, 3.5f, 4, 3.3f, 3.3f, 3.3f, red);
	v.ellipsoid(10.5f, 4.5f, 4, 3.3f, 3.3f, 3.3f, red);
	v.box(2, 5, 1, 2, 5, 1, shine);
	v.box(9, 6, 1, 9, 6, 1, shine);
	// The stems lean toward each other by one cell every three rows. The left one goes from x 3 to
	// 5 at row 13, the right one from 10 to 8, and the box at row 14 bridges 6..7.
	for (int y = 6; y < 14; y++) {
		v.put(3 + (y - 6) / 3, y, 4, stem);
		// At y 6 the division -1 / 3 truncates to 0, so the stem still starts at x 10.
		v.put(10 - (y - 7) / 3, y, 4, stem);
	}
	v.box(6, 14, 4, 7, 14, 4, stem);
	v.box(7, 15, 3, 10, 15, 5, leaf);
	return v;
}

Vox meatModel(Rgba flesh, Rgba crust, bool burnt) {
	Vox v(16, 10, 10);
	const int m = v.material(flesh, 0.08f), c = v.material(crust, 0.06f), bone = v.material(burnt ? hexc(0x5a5248) : hexc(0xf0e8d8), 0.04f);
	v.ellipsoid(6, 5, 5, 5.8f, 4.6f, 4.6f, c);
	v.ellipsoid(5.6f, 5.4f, 5, 4.6f, 3.6f, 3.6f, m);
	v.ellipsoid(6, 5, 5, 5.8f, 4.6f, 4.6f, c);  // crust over the flesh, flesh shows at the cut
	// Slices off the first two x layers to leave a flat cut. The next box puts a patch of flesh
	// back into layer 1, so it has to come after the clearing.
	v.clear(0, 0, 0, 1, 9, 9);
	v.box(1, 3, 3, 1, 7, 7, m);
	v.box(11, 4, 4, 15, 5, 5, bone);
	v.box(14, 3, 3, 15, 6, 6, bone);
	v.clear(15, 3, 3, 15, 3, 3);
	v.clear(15, 6, 6, 15, 6, 6);
	return v;
}

// Bit 1 of parts is the stepped metal block, bit 2 its highlights. The highlights lie on cells of
// the block, so drawing both gives the same outline as the metal alone.
Vox bar(Rgba c, Rgba hi, int parts = 3) {
	Vox v(10, 4, 6);
	const int m = v.material(c, 0.05f), h = v.material(hi, 0.02f);
	if (parts & 1) {
		v.box(0, 0, 0, 9, 1, 5, m);
		v.box(1, 2, 1, 8, 2, 4, m);
		v.box(2, 3, 2, 7, 3, 3, m);
	}
	if (parts & 2) {
		v.box(3, 3, 2, 5, 3, 2, h);
		v.box(1, 2, 1, 1, 2, 3, h);
		v.box(0, 1, 0, 4, 1, 0, h);
	}
	return v;
}

// Bit 1 of parts is the casing (rows 0..6), bit 2 the tip (rows 7..11). They share no cells, so
// the two can be drawn and tinted separately and still meet without a gap.
Vox bullet(Rgba tip, int parts, bool mask) {
	Vox v(4, 12, 4);
	const int casing = v.material(mask ? white : brass, 0.05f), rim = v.material(mask ? white : shade(brass, 0.75f));
	const int t = v.material(mask ? white : tip, 0.05f), glint = v.material(mask ? white : mix(tip, white, 0.6f), 0.02f);
	if (parts & 1) {
		v.box(0, 0, 0, 3, 6, 3, casing);
		v.box(0, 0, 0, 3, 0, 3, rim);
	}
	if (parts & 2) {
		v.box(0, 7, 0, 3, 8, 3, t);
		v.box(1, 9, 1, 2, 11, 2, t);
		// Sits at z 0, one layer in front of the nose at 1..2, so it stands out as a small ridge.
		v.box(1, 9, 0, 1, 10, 0, glint);
	}
	return v;
}

// Makes either scattered stalks or a rounded heap with lighter specks; the stalks return early and
// skip the heap.
Vox pile(Rgba c, Rgba hi, bool stalks) {
	Vox v(12, 5, 12);
	const int m = v.material(c, 0.1f), h = v.material(hi, 0.05f);
	if (stalks) {
		// Multiplying by 5 modulo 8 spreads the stalks in depth: i = 0..6 starts them at z 2, 7,
		// 4, 9, 6, 3, 8, with no start used twice.
		for (int i = 0; i < 7; i++) v.box(1 + i * 3 / 2, 0, 2 + (i * 5) % 8, 10 - i, 1, 3 + (i * 5) % 8, i & 1 ? h : m);
		return v;
	}
	// Centred on the floor of the grid, so only the upper half of the ellipsoid exists and the
	// heap gets a flat underside.
	v.ellipsoid(6, 0, 6, 5.5f, 4.2f, 5.5f, m);
	// The specks land in rows 1..2 and are not tested against the heap, so some may lie beside it.
	for (int k = 0; k < 9; k++) v.put((int)(hash3(k, 1, 2) % 10) + 1, 1 + (int)(hash3(k, 2, 3) % 2), (int)(hash3(k, 3, 4) % 10) + 1, h);
	return v;
}

// The flint ends at z 5 and the striker begins at z 8, so the model consists of two separate
// pieces.
Vox flintSteel() {
	Vox v(4, 10, 14);
	const int st = v.material(steelLight, 0.05f), fl = v.material(hexc(0x4a4a58), 0.08f), grip = v.material(woodLight, 0.06f);
	v.box(1, 0, 8, 2, 1, 13, st);   // C-shaped striker
	v.box(1, 0, 8, 2, 5, 9, st);
	v.box(1, 4, 8, 2, 5, 13, st);
	v.box(1, 2, 12, 2, 3, 13, grip);
	v.box(0, 3, 0, 3, 9, 5, fl);    // flint
	v.clear(0, 9, 0, 0, 9, 1);
	v.clear(3, 3, 4, 3, 4, 5);
	return v;
}

Vox flamestick() {
	Vox v(4, 18, 4);
	const int stick = v.material(wood, 0.06f), f = v.material(flame, 0.05f), hot = v.material(flameHot, 0.03f);
	v.box(1, 0, 1, 2, 12, 2, stick);
	v.box(0, 12, 0, 3, 14, 3, f);
	v.box(1, 15, 1, 2, 17, 2, f);
	// In rows 13..14 the wider flame encloses these cells; the hot colour reaches the outside at
	// row 15, where the flame is only two cells wide.
	v.box(1, 13, 1, 2, 15, 2, hot);
	return v;
}

Vox furModel() {
	Vox v(16, 4, 12);
	const int f = v.material(hexc(0xcfc0a8), 0.1f), d = v.material(hexc(0x9a8a72), 0.06f);
	v.ellipsoid(8, 0, 6, 7.5f, 2.2f, 5.5f, f);
	// The mound is only about two cells high, so tufts placed at y 2 roughen its top. Odd k takes
	// the fur colour, even k the darker one.
	for (int k = 0; k < 14; k++) v.put((int)(hash3(k, 5, 1) % 14) + 1, 2, (int)(hash3(k, 6, 1) % 10) + 1, k & 1 ? f : d);
	v.box(0, 0, 5, 1, 0, 6, d);
	v.box(14, 0, 5, 15, 0, 6, d);
	return v;
}

Vox glider() {
	Vox v(26, 6, 16);
	const int cloth = v.material(hexc(0xe84a3a), 0.05f), stripe = v.material(hexc(0xf8d048), 0.04f);
	const int frame = v.material(steelDark, 0.04f);
	for (int z = 0; z < 14; z++) {
		// Integer steps from half width 2 at z 0 to 13 at z 13, so the wing covers x 11..14 at the
		// nose and all 26 columns at the back.
		int half = 2 + z * 11 / 13;  // a delta wing, widest at the back
		// The value abs(x * 2 - 25) is twice the distance from the centre line at 12.5, which
		// avoids fractions. Below 6, at x 10..15, the cloth is raised by one row; every further 6
		// switches between stripe and cloth, making bands three cells wide.
		for (int x = 13 - half; x < 13 + half; x++) v.put(x, 4 + (abs(x * 2 - 25) < 6 ? 1 : 0), z, (abs(x * 2 - 25) / 6) % 2 ? stripe : cloth);
	}
	v.box(12, 4, 0, 13, 5, 14, frame);   // keel
	v.box(2, 3, 12, 23, 3, 12, frame);   // cross bar
	v.box(12, 0, 6, 13, 3, 6, frame);    // uprights to the control bar
	v.box(8, 0, 6, 17, 0, 6, frame);
	return v;
}

Vox hookModel() {
	// A grappling hook: a shaft with an eye at the back and three barbed prongs curving back from the tip.
	Vox v(13, 13, 14);
	const int st = v.material(steel, 0.06f), hi = v.material(steelLight, 0.04f), ring = v.material(brass, 0.04f);
	v.box(6, 6, 2, 6, 6, 13, st);
	v.box(5, 5, 2, 7, 7, 4, st);
	v.box(5, 5, 11, 7, 7, 11, ring);
	v.box(6, 4, 12, 6, 8, 13, ring);
	v.box(6, 6, 0, 6, 6, 1, hi);
	for (int k = 0; k < 3; k++) {
		// Three directions 120 degrees apart, the first pointing straight up (+y).
		float a = k * 2.0943951f + 1.5708f, c = cosf(a), sn = sinf(a);
		for (int s2 = 1; s2 <= 5; s2++) {
			// Rounding keeps the prongs even round the shaft at x 6, y 6. For k 1 and s2 1 the x
			// offset is -0.87: it rounds to -1, while a plain cast would give 0 and leave the step
			// on the shaft's column. A reach of 5 stays inside the 13-cell grid.
			int x = 6 + (int)lroundf(c * s2), y = 6 + (int)lroundf(sn * s2);
			v.put(x, y, 3, st);
			v.put(x, y, 2, s2 < 5 ? st : hi);
		}
		int x = 6 + (int)lroundf(c * 5), y = 6 + (int)lroundf(sn * 5);
		v.box(x, y, 3, x, y, 6, st);  // the curve back
		v.put(x, y, 7, hi);           // barb
		// The second barb cell lies at radius 4, so the point turns inward toward the shaft.
		int xi = 6 + (int)lroundf(c * 4), yi = 6 + (int)lroundf(sn * 4);
		v.put(xi, yi, 7, hi);
	}
	return v;
}

Vox poop() {
	Vox v(12, 11, 12);
	const int p = v.material(hexc(0x6a4222), 0.08f), hi = v.material(hexc(0x8a5a32), 0.04f);
	v.ellipsoid(6, 1.5f, 6, 5.8f, 2.2f, 5.8f, p);
	v.ellipsoid(6, 4.5f, 6, 4.4f, 2.0f, 4.4f, p);
	v.ellipsoid(6, 7.2f, 6, 3.0f, 1.8f, 3.0f, p);
	v.box(6, 9, 6, 6, 10, 6, p);
	v.box(4, 5, 2, 5, 5, 2, hi);
	v.box(4, 2, 1, 6, 2, 1, hi);
	return v;
}

Vox sunglasses() {
	Vox v(16, 5, 9);
	const int frame = v.material(ink, 0.03f), lens = v.material(hexc(0x24305a), 0.03f), glint = v.material(hexc(0x9ab0ff), 0.02f);
	// Starts as one solid strip. The lenses then replace rows 1..3, leaving row 4 and columns 0,
	// 7, 8 and 15 as the frame.
	v.box(0, 1, 0, 15, 4, 0, frame);
	v.box(1, 1, 0, 6, 3, 0, lens);
	v.box(9, 1, 0, 14, 3, 0, lens);
	v.box(2, 3, 0, 2, 3, 0, glint);
	v.box(10, 3, 0, 10, 3, 0, glint);
	v.box(7, 0, 0, 8, 0, 0, frame);
	v.clear(0, 1, 0, 0, 1, 0);
	v.clear(15, 1, 0, 15, 1, 0);
	v.box(0, 3, 1, 0, 3, 8, frame);  // arms back toward +z
	v.box(15, 3, 1, 15, 3, 8, frame);
	return v;
}

Vox jetpack() {
	Vox v(12, 14, 8);
	const int tank = v.material(steelLight, 0.05f), strap = v.material(hexc(0x3a3a3a), 0.05f), f = v.material(flame, 0.04f);
	const int red = v.material(hexc(0xd83a2a), 0.05f);
	// With radius 2.8 around x 3 and x 9 the tanks end at 5.8 and start at 6.2, so they do not
	// touch; the strap across x 5..7 joins them.
	v.cylinderY(3, 4, 2, 12, 2.8f, tank);
	v.cylinderY(9, 4, 2, 12, 2.8f, tank);
	v.box(2, 13, 3, 4, 13, 5, red);
	v.box(8, 13, 3, 10, 13, 5, red);
	v.box(5, 4, 5, 7, 10, 7, strap);
	v.box(2, 0, 3, 4, 1, 5, f);
	v.box(8, 0, 3, 10, 1, 5, f);
	return v;
}

// The values are matched to the GunStyle fields by position, so a new field in the middle needs a
// change in each row. Any name not listed gets the water thrower.
GunStyle styleOf(const std::string &n) {
	if (n == "blaster") return {10, 4, hexc(0x4a5a8a), steelLight, crystalGlow, 1, false, false, false, false};
	if (n == "masterblaster") return {18, 5, hexc(0x6a3a8a), brass, crystalGlow, 1, false, true, true, true};
	if (n == "assaultblaster") return {17, 4, hexc(0x3a4a3a), steel, flame, 1, false, true, true, false};
	if (n == "shotgunblaster") return {16, 4, hexc(0x8a4a2a), steelLight, flame, 2, false, false, true, false};
	if (n == "flamethrower") return {16, 4, steelDark, steel, hexc(0xe0502a), 1, true, false, false, false};
	return {16, 4, steelDark, steel, water, 1, true, false, false, false};  // waterthrower
}

// Maps a model name to its grid. A name that matches nothing here is passed on to the guns and
// ends as a water thrower, without an error, so a new model needs its own line above the last one.
Vox modelVox(const std::string &n) {
	if (n == "bunny") return bunny(false);
	if (n == "werebunny") return bunny(true);
	if (n == "beamguardian") return guardian();
	if (n == "bomb") return bombModel(false);
	if (n == "grenade") return grenadeModel();
	if (n == "pear") return pear();
	if (n == "cherry") return cherry();
	if (n == "meat") return meatModel(hexc(0xd85a5a), hexc(0xe87a7a), false);
	if (n == "cookedmeat") return meatModel(hexc(0xc8804a), hexc(0x8a4a1e), false);
	if (n == "burntmeat") return meatModel(hexc(0x4a2a1a), hexc(0x241814), true);
	if (n == "ironbar") return bar(iron, white);
	if (n == "crystalbar") return bar(crystal, crystalGlow);
	if (n == "crystalbullet") return bullet(crystal, 3, false);
	if (n == "flamebullet") return bullet(flame, 3, false);
	if (n == "irondust") return pile(hexc(0x8f3e3e), hexc(0xc06a5a), false);
	if (n == "crystaldust") return pile(hexc(0xea4d79), hexc(0xffa0c0), false);
	if (n == "plantmatter") return pile(hexc(0x3a8a1a), hexc(0x6ab83a), true);
	if (n == "straw") return pile(hexc(0xd3a748), hexc(0xf0d070), true);
	if (n == "flintandsteel") return flintSteel();
	if (n == "fur") return furModel();
	if (n == "glider") return glider();
	if (n == "hook") return hookModel();
	if (n == "poop") return poop();
	if (n == "sunglasses") return sunglasses();
	if (n == "stoneaxe") return tool(Tool::axe, stoneGrey, partAll, false);
	if (n == "ironaxe") return tool(Tool::axe, iron, partAll, false);
	if (n == "crystalaxe") return tool(Tool::axe, crystal, partAll, false);
	if (n == "stonepickaxe") return tool(Tool::pick, stoneGrey, partAll, false);
	if (n == "ironpickaxe") return tool(Tool::pick, iron, partAll, false);
	if (n == "crystalpickaxe") return tool(Tool::pick, crystal, partAll, false);
	if (n == "stonespear") return tool(Tool::spear, stoneGrey, partAll, false);
	if (n == "ironspear") return tool(Tool::spear, iron, partAll, false);
	if (n == "crystalspear") return tool(Tool::spear, crystal, partAll, false);
	return gun(styleOf(n));
}

// Larger models: creatures a little under one unit, the glider wider than the pear it hangs over.
float sizeOf(const std::string &n) {
	if (n == "glider") return 1.6f;
	if (n == "bunny" || n == "werebunny") return 0.9f;
	if (n == "ironbar" || n == "crystalbar" || n == "irondust" || n == "crystaldust" || n == "plantmatter" || n == "straw") return 0.8f;
	if (n == "crystalbullet" || n == "flamebullet") return 0.6f;
	return 1.0f;
}

}  // namespace

// Keeps the order of modelNames. Creatures go through voxMeshStanding and the rest through
// voxMesh. The names matter beyond this function: artGui finds its icons by them, and artModels
// builds file names from them.
std::vector<Model> buildModels() {
	std::vector<Model> out;
	for (const char *n : modelNames) {
		const std::string name = n;
		const bool creature    = name == "bunny" || name == "werebunny" || name == "beamguardian";
		out.push_back(creature ? voxMeshStanding(n, modelVox(n), sizeOf(n)) : voxMesh(n, modelVox(n), sizeOf(n)));
	}
	return out;
}

// Builds the shapes that artGui needs for sprites: whole items, single layers and the frames those
// layers are fitted to. An unknown name ends as the plant pile.
Model buildSpriteModel(const std::string &w) {
	if (w == "jetpack") return voxMesh(w, jetpack());
	if (w == "clusterbomb") return voxMesh(w, bombModel(true));
	if (w == "flamestick") return voxMesh(w, flamestick());
	// Layers of one sprite share the grid of their item so that they line up.
	Tool t = w.rfind("axe", 0) == 0 ? Tool::axe : w.rfind("pick", 0) == 0 ? Tool::pick : Tool::spear;
	// The whole tool serves as the frame for its layers. Prefix matching has already chosen t, so
	// "axe", "axehead" and "axeshine" lead to the same grid.
	if (w == "axe" || w == "pick" || w == "spear") return voxMesh(w, tool(t, white, partAll, true), 1, true);
	// The handle is drawn from the axe, whose grip is two rows longer than the spear's.
	if (w == "handle") return voxMesh(w, tool(Tool::axe, white, partHandle, true), 1, true);
	if (w == "axehead" || w == "pickhead" || w == "spearhead") return voxMesh(w, tool(t, white, partHead, true), 1, true);
	if (w == "axeshine" || w == "pickshine" || w == "spearshine") return voxMesh(w, tool(t, white, partShine, true), 1, true);
	if (w == "bar") return voxMesh(w, bar(hexc(0xd8d8d8), white, 1), 1, true);
	if (w == "barshine") return voxMesh(w, bar(white, white, 2), 1, true);
	if (w == "barframe") return voxMesh(w, bar(white, white, 3), 1, true);
	// Passes false for mask, so the casing keeps its brass colours, while the tip is white and
	// left to the tint.
	if (w == "casing") return voxMesh(w, bullet(white, 1, false), 1, true);
	if (w == "tip") return voxMesh(w, bullet(white, 2, true), 1, true);
	if (w == "bulletframe") return voxMesh(w, bullet(white, 3, true), 1, true);
	if (w == "dust") return voxMesh(w, pile(hexc(0xe0e0e0), white, false));
	return voxMesh(w, pile(hexc(0xd8d8d8), white, true));  // plant
}

// Writes a mesh and a texture for each model and stops at the first failure, leaving the files
// already written. The models directory must exist, because fopen does not create it.
bool artModels(const std::string &gfx) {
	for (const Model &m : buildModels()) {
		// The file holds vertices only, with no header or count, so a reader has to work out their
		// number from the file size.
		std::vector<unsigned char> bytes(m.verts.size() * modelVertexBytes);
		for (size_t i = 0; i < m.verts.size(); i++) modelWriteVertex(&bytes[i * modelVertexBytes], m.verts[i]);
		const std::string path = gfx + "/models/" + m.name + ".mesh";
		FILE *f                = fopen(path.c_str(), "wb");
		// The result of fclose counts as well, since buffered data may reach the disk only then
		// and a full disk can show up that late.
		if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f)) {
			fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
			return false;
		}
		if (!savePng(m.texture, gfx + "/" + m.name + ".png")) return false;
	}
	return true;
}
