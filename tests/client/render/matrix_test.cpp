// Matrix products, rotations and translation in column-major order.
#include "client/render/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// Checks the column-major matrix routines against a slow reference product and against elements
// worked out by hand. matMul(dst, a, b) yields b * a while refProduct(out, l, r) yields l * r, so
// the expected values are built with the arguments swapped. expectNear compares element by element
// and carries on after a mismatch, so one run lists each wrong index. The translation test works
// on the global matMVP, which it sets to identity before each use.
static void expectNear(const float *got, const float *want, float eps = 1e-5f) {
	for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], want[i], eps) << "element " << i;
}

// Plain row-by-column product of two matrices given column-major: (l * r).
static void refProduct(float out[16], const float l[16], const float r[16]) {
	for (int row = 0; row < 4; row++)
		for (int col = 0; col < 4; col++) {
			float s = 0;
			// l[4 * k + row] steps along a row of l and r[4 * col + k] down a column of r. For row
			// 0, column 3 this sums l[0]*r[12] + l[4]*r[13] + l[8]*r[14] + l[12]*r[15] into
			// out[12].
			for (int k = 0; k < 4; k++) s += l[4 * k + row] * r[4 * col + k];
			out[4 * col + row] = s;
		}
}

TEST(Matrix, MulIsSecondTimesFirstAndSafeInPlace) {
	float a[16], b[16];
	for (int i = 0; i < 16; i++) {
		a[i] = (float)(i + 1);
		// An irregular pattern (-3, 4, 0, 7, ...) keeps the two product orders apart: element 0 of
		// b * a is 13, that of a * b is 108.
		b[i] = (float)((i * 7) % 11) - 3.f;
	}
	float want[16], got[16];
	refProduct(want, b, a);
	matMul(got, a, b);
	expectNear(got, want);

	float m[16];
	memcpy(m, a, sizeof(m));
	matMul(m, m, b);  // dst aliases a
	expectNear(m, want);
	memcpy(m, b, sizeof(m));
	matMul(m, a, m);  // dst aliases b
	expectNear(m, want);

	float sq[16];
	refProduct(want, a, a);
	memcpy(sq, a, sizeof(sq));
	matMul(sq, sq, sq);
	expectNear(sq, want);
}

TEST(Matrix, RotationsHaveTheirElements) {
	struct Case {
		bool xy;
		float yaw, pitch;
		std::vector<std::pair<int, float>> elems;
	};
	const float s = sinf(30.f * matDegToRad), c = cosf(30.f * matDegToRad);
	const Case cases[] = {
		{true, 90, 0, {{0, 0.f}, {2, -1.f}, {8, 1.f}, {10, 0.f}, {5, 1.f}}},          // Ry(90)
		{false, 90, 0, {{0, 0.f}, {2, -1.f}, {8, 1.f}, {10, 0.f}, {5, 1.f}}},
		{true, 0, 30, {{5, c}, {6, s}, {9, -s}, {10, c}, {0, 1.f}}},                  // Rx(30)
		{false, 0, 30, {{5, c}, {6, s}, {9, -s}, {10, c}, {0, 1.f}}},
	};
	// With one of the two angles at zero the order of rotation cannot matter, so both functions
	// must give the same elements.
	for (const Case &k : cases) {
		float m[16];
		matIdentity(m);
		if (k.xy) matMulRotXY(m, k.yaw, k.pitch);
		else matMulRotYX(m, k.yaw, k.pitch);
		for (auto [i, v] : k.elems) EXPECT_NEAR(m[i], v, 1e-6f) << "element " << i << (k.xy ? " XY" : " YX");
	}
}

TEST(Matrix, RotationOrderDiffers) {
	// m * Rx * Ry against m * Ry * Rx, built from single rotations.
	float rx[16], ry[16], xy[16], yx[16], want[16];
	matIdentity(rx);
	matMulRotXY(rx, 0, 40);
	matIdentity(ry);
	matMulRotXY(ry, 25, 0);
	matIdentity(xy);
	matMulRotXY(xy, 25, 40);
	// With both angles set, the XY form equals Rx * Ry: a column vector is yawed first and pitched
	// second. The YX form below is the reverse.
	refProduct(want, rx, ry);
	expectNear(xy, want);
	matIdentity(yx);
	matMulRotYX(yx, 25, 40);
	refProduct(want, ry, rx);
	expectNear(yx, want);
}

TEST(Matrix, TranslateAppliesToMatMVP) {
	matIdentity(matMVP);
	matMulTrans(1, 2, 3);
	EXPECT_EQ(matMVP[12], 1.f);
	EXPECT_EQ(matMVP[13], 2.f);
	EXPECT_EQ(matMVP[14], 3.f);
	EXPECT_EQ(matMVP[15], 1.f);
	// The translation is applied before the rotation already in matMVP: under a 90 degree yaw, +x becomes -z.
	matIdentity(matMVP);
	matMulRotXY(matMVP, 90, 0);
	matMulTrans(1, 0, 0);
	EXPECT_NEAR(matMVP[12], 0.f, 1e-6f);
	EXPECT_NEAR(matMVP[14], -1.f, 1e-6f);
}

TEST(Matrix, PerspectiveElements) {
	float m[16];
	matPerspective(m, 1.f, 2.f, 1.f, 4096.f);
	EXPECT_FLOAT_EQ(m[0], 0.5f);
	EXPECT_FLOAT_EQ(m[5], 1.f);
	// With near 1 and far 4096 this is -(4096 + 1) / (4096 - 1), and element 14 is -2 * 4096 /
	// 4095.
	EXPECT_NEAR(m[10], -1.0004884f, 1e-6f);
	EXPECT_NEAR(m[14], -2.0004885f, 1e-5f);
	EXPECT_EQ(m[11], -1.f);
	EXPECT_EQ(m[15], 0.f);
}
