// Column-major 4x4 matrix products and the camera matrices shared by the drawing passes.
#include "client/render/matrix.h"

#include <cmath>
#include <cstring>

float matProjection[16];
float matSkyProjection[16];
float matView[16];
float matSubBlockView[16];
float subBlockViewOffset[3];
float matMVP[16];
float matOrthoProj[16];

void matIdentity(float m[16]) {
	memset(m, 0, sizeof(float) * 16);
	m[0] = m[5] = m[10] = m[15] = 1.f;
}

void matMul(float dst[16], const float a[16], const float b[16]) {
	// All columns go to a scratch first so that dst may alias a or b.
	float r[16];
	for (int j = 0; j < 4; j++) {
		for (int row = 0; row < 4; row++) {
			float s = 0.f;
			for (int k = 0; k < 4; k++) s += a[4 * j + k] * b[4 * k + row];
			r[4 * j + row] = s;
		}
	}
	memcpy(dst, r, sizeof(r));
}

// Right-multiplying m by R is matMul(m, R, m), since matMul's second operand is the left factor.
static void matRotX(float r[16], float deg) {
	const float a = deg * matDegToRad;
	matIdentity(r);
	r[5]  = cosf(a);
	r[6]  = sinf(a);
	r[9]  = -sinf(a);
	r[10] = cosf(a);
}

static void matRotY(float r[16], float deg) {
	const float a = deg * matDegToRad;
	matIdentity(r);
	r[0]  = cosf(a);
	r[2]  = -sinf(a);
	r[8]  = sinf(a);
	r[10] = cosf(a);
}

void matMulRotXY(float m[16], float angleY, float angleX) {
	float r[16];
	matRotX(r, angleX);
	matMul(m, r, m);
	matRotY(r, angleY);
	matMul(m, r, m);
}

void matMulRotYX(float m[16], float angleY, float angleX) {
	float r[16];
	matRotY(r, angleY);
	matMul(m, r, m);
	matRotX(r, angleX);
	matMul(m, r, m);
}

void matMulTrans(float x, float y, float z) {
	float t[16];
	matIdentity(t);
	t[12] = x;
	t[13] = y;
	t[14] = z;
	matMul(matMVP, t, matMVP);
}

void matMulScale(float s) {
	for (int i = 0; i < 12; i++) matMVP[i] *= s;
}

void matPerspective(float m[16], float t, float r, float n, float f) {
	memset(m, 0, sizeof(float) * 16);
	m[0]  = 1.f / (r * t);
	m[5]  = 1.f / t;
	m[10] = -(f + n) / (f - n);
	m[11] = -1.f;
	m[14] = -2.f * f * n / (f - n);
}
