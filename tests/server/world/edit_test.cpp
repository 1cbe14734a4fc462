// Box fills, box and sphere mining.
#include "world_fixture.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using EditTest = WorldTest;

// Solid cells of a chungus inside [lo, hi) on every axis.
static std::vector<std::array<int, 3>> solidCells(const chungus *c, int lo, int hi) {
	std::vector<std::array<int, 3>> cells;
	for (int x = lo; x < hi; x++) {
		for (int y = lo; y < hi; y++) {
			for (int z = lo; z < hi; z++) {
				if (chungusGetB(c, x, y, z) != 0) cells.push_back({x, y, z});
			}
		}
	}
	return cells;
}

TEST_F(EditTest, BoxWithNegativeExtentsFillsTheMirroredBox) {
	struct Case {
		int x, y, z, w, h, d;
		int x0, x1, y0, y1, z0, z1; // expected filled range, inclusive
	};
	const Case cases[] = {
	    {10, 20, 30, -3, 1, 1, 7, 9, 20, 20, 30, 30},
	    {10, 20, 30, 2, -2, 1, 10, 11, 18, 19, 30, 30},
	    {10, 20, 30, 1, 2, -4, 10, 10, 20, 21, 26, 29},
	    {10, 20, 30, -1, -1, -1, 9, 9, 19, 19, 29, 29},
	    {2, 3, 4, -5, 2, 1, 0, 1, 3, 4, 4, 4},          // the part below 0 is skipped
	    {250, 0, 0, 10, 1, 1, 250, 255, 0, 0, 0, 0},     // so is the part beyond 255
	    {10, 10, 10, 0, 5, 5, 1, 0, 1, 0, 1, 0},         // empty
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(std::to_string(k.x) + "+" + std::to_string(k.w) + "," + std::to_string(k.y) + "+" +
		             std::to_string(k.h) + "," + std::to_string(k.z) + "+" + std::to_string(k.d));
		chungus *c        = chungusNew(128, 1, 128);
		c->clientsUpdated = ~0ULL;
		chungusBox(c, k.x, k.y, k.z, k.w, k.h, k.d, 3);
		size_t n = 0;
		for (const auto &p : solidCells(c, 0, 40)) {
			EXPECT_TRUE(p[0] >= k.x0 && p[0] <= k.x1 && p[1] >= k.y0 && p[1] <= k.y1 && p[2] >= k.z0 && p[2] <= k.z1)
			    << p[0] << "," << p[1] << "," << p[2];
			n++;
		}
		for (int x = 240; x < 256; x++) n += chungusGetB(c, x, 0, 0) != 0;
		const size_t want = size_t(std::max(0, k.x1 - k.x0 + 1)) * std::max(0, k.y1 - k.y0 + 1) *
		                    std::max(0, k.z1 - k.z0 + 1);
		EXPECT_EQ(n, want);
		EXPECT_EQ(c->clientsUpdated, 0u);
	}
}

TEST_F(EditTest, FastBoxFillsExactlyItsCellsAndNeverReachesTheLastRow) {
	chungus *c        = chungusNew(128, 1, 128);
	c->clientsUpdated = ~0ULL;
	chungusBoxF(c, 14, 30, 250, 5, 3, 5, 4); // spans two chunks along x and y, ends at z 254
	const auto cells = solidCells(c, 0, 256);
	EXPECT_EQ(cells.size(), 5u * 3 * 5);
	for (const auto &p : cells) {
		EXPECT_TRUE(p[0] >= 14 && p[0] < 19 && p[1] >= 30 && p[1] < 33 && p[2] >= 250 && p[2] < 255);
	}
	EXPECT_EQ(chungusChunkCount(c), 4);
	EXPECT_FALSE(c->chunks[0][1][15]->pristine);
	EXPECT_EQ(c->chunks[1][2][15]->clientsUpdated, 0u);
	EXPECT_EQ(c->clientsUpdated, ~0ULL); // generation marks the chungus itself

	// A box that would touch 256 on any axis, or start outside, does nothing at all.
	const int refused[][6] = {{250, 0, 0, 6, 1, 1}, {0, 255, 0, 1, 1, 1}, {0, 0, 200, 1, 1, 56}, {-1, 0, 0, 2, 1, 1}};
	chungus *d             = chungusNew(128, 2, 128);
	for (const auto &b : refused) chungusBoxF(d, b[0], b[1], b[2], b[3], b[4], b[5], 4);
	EXPECT_EQ(chungusChunkCount(d), 0);
}

TEST_F(EditTest, SphereMiningRemovesCellsCloserThanTheRadius) {
	struct Case {
		int r;
		size_t mined;
	};
	// Squared distances below r²: r 2 is the 3 × 3 × 3 cube, not the six cells at distance 2.
	const Case cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 27}, {3, 93}};
	for (const Case &k : cases) {
		SCOPED_TRACE("r " + std::to_string(k.r));
		SetUp();
		chungus *c = bigchungusGetChungus(128, 1, 128);
		chungusBoxF(c, 20, 20, 20, 20, 20, 20, 3);
		bigchungusBoxMineSphere(128 * 256 + 30, 256 + 30, 128 * 256 + 30, k.r);
		size_t air = 0;
		for (int x = 20; x < 40; x++) {
			for (int y = 20; y < 40; y++) {
				for (int z = 20; z < 40; z++) {
					if (chungusGetB(c, x, y, z) != 0) continue;
					air++;
					const int dx = x - 30, dy = y - 30, dz = z - 30;
					EXPECT_LT(dx * dx + dy * dy + dz * dz, k.r * k.r);
				}
			}
		}
		EXPECT_EQ(air, k.mined);
	}
}

TEST_F(EditTest, SphereAtTheWorldEdgeMinesOnlyInside) {
	chungus *c = bigchungusGetChungus(0, 0, 0);
	chungusBoxF(c, 0, 0, 0, 4, 4, 4, 3);
	bigchungusBoxMineSphere(0, 0, 0, 2);
	// Of the 27 cells within distance² 3 only the octant x, y, z >= 0 exists: 1 + 3 + 3 + 1.
	EXPECT_EQ(64 - solidCells(c, 0, 4).size(), 8u);
	EXPECT_EQ(chungusCount, 1u);
}

TEST_F(EditTest, BoxMiningRemovesEveryBlockOfTheBoxAcrossChunguses) {
	chungus *a = bigchungusGetChungus(128, 1, 128);
	chungus *b = bigchungusGetChungus(129, 1, 128);
	chungusBoxF(a, 250, 10, 10, 5, 5, 5, 3);
	chungusSetB(a, 255, 12, 12, 3);
	chungusBoxF(b, 0, 10, 10, 5, 5, 5, 3);
	a->clientsUpdated = b->clientsUpdated = ~0ULL;

	worldBoxMine(128 * 256 + 252, 256 + 11, 128 * 256 + 11, 6, 2, 2); // x 252..257
	EXPECT_EQ(chungusGetB(a, 255, 12, 12), 0);
	for (int x = 250; x < 255; x++) {
		for (int y = 10; y < 15; y++) {
			for (int z = 10; z < 15; z++) {
				const bool mined = x >= 252 && y >= 11 && y < 13 && z >= 11 && z < 13;
				EXPECT_EQ(chungusGetB(a, x, y, z) == 0, mined) << x << "," << y << "," << z;
			}
		}
	}
	EXPECT_EQ(chungusGetB(b, 1, 11, 11), 0);
	EXPECT_EQ(chungusGetB(b, 2, 11, 11), 3);
	EXPECT_EQ(a->clientsUpdated, 0u);
	EXPECT_EQ(b->clientsUpdated, 0u);

	// Non-positive extents mine nothing; a box hanging off the world mines its part inside.
	worldBoxMine(128 * 256 + 250, 256 + 10, 128 * 256 + 10, 0, 5, 5);
	worldBoxMine(128 * 256 + 250, 256 + 10, 128 * 256 + 10, 5, -1, 5);
	EXPECT_EQ(chungusGetB(a, 250, 10, 10), 3);
	chungus *o = bigchungusGetChungus(0, 0, 0);
	chungusBoxF(o, 0, 0, 0, 3, 3, 3, 3);
	worldBoxMine(-5, -5, -5, 7, 7, 7);
	EXPECT_EQ(solidCells(o, 0, 3).size(), 27u - 8u);
}

} // namespace
