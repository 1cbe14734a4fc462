// 4x4 single-precision matrices in column-major order (element k is row k % 4 of column k / 4), the in-place
// products every drawing pass uses, and the camera matrices the frame computes once.
#pragma once

// Degrees to radians, in single precision as the matrices are.
constexpr float matDegToRad = 0.017453294f;

extern float matProjection[16];
extern float matSkyProjection[16];
extern float matView[16];
extern float matSubBlockView[16];
// The camera position truncated toward zero; passes that use matSubBlockView draw relative to it.
extern float subBlockViewOffset[3];
extern float matMVP[16];
extern float matOrthoProj[16];

void matIdentity(float m[16]);
// dst = b * a: a applies first to a vector. dst may be a or b.
void matMul(float dst[16], const float a[16], const float b[16]);
// m = m * Rx(angleX) * Ry(angleY), angles in degrees.
void matMulRotXY(float m[16], float angleY, float angleX);
// m = m * Ry(angleY) * Rx(angleX), angles in degrees.
void matMulRotYX(float m[16], float angleY, float angleX);
// matMVP = matMVP * T(x, y, z).
void matMulTrans(float x, float y, float z);
// matMVP = matMVP * S(s), a uniform scale.
void matMulScale(float s);
// m = the perspective projection for the tangent t of half the vertical field of view, aspect r (w / h) and
// the near and far planes n and f.
void matPerspective(float m[16], float t, float r, float n, float f);
