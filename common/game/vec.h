// Three-float vectors, passed by value, and the view-direction conversion. Angles in degrees: yaw 0
// looks toward -z and 90 toward +x; positive pitch looks down.
#pragma once
#include <cmath>

struct vec {
	float x, y, z;
};

inline vec vecNew(float x, float y, float z) { return {x, y, z}; }
inline vec vecNewS(float s) { return {s, s, s}; }
inline vec vecZero() { return {0.f, 0.f, 0.f}; }
inline vec vecAdd(vec a, vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec vecAddS(vec a, float s) { return {a.x + s, a.y + s, a.z + s}; }
inline vec vecSub(vec a, vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec vecSubS(vec a, float s) { return {a.x - s, a.y - s, a.z - s}; }
inline vec vecMul(vec a, vec b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline vec vecMulS(vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline vec vecDiv(vec a, vec b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
inline vec vecDivS(vec a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline vec vecInvert(vec a) { return {-a.x, -a.y, -a.z}; }
inline vec vecAbs(vec a) { return {fabsf(a.x), fabsf(a.y), fabsf(a.z)}; }
inline vec vecFloor(vec a) { return {floorf(a.x), floorf(a.y), floorf(a.z)}; }
inline float vecDot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float vecMag(vec a) { return sqrtf(vecDot(a, a)); }
inline float vecDist2(vec a, vec b) { return vecDot(vecSub(a, b), vecSub(a, b)); }   // squared distance
inline float vecSum(vec a) { return a.x + a.y + a.z; }
inline vec vecCross(vec a, vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// v / |v| through the fast reciprocal square root with one Newton step; a zero vector stays zero.
vec vecNorm(vec v);
// The unit view direction of a yaw and pitch in degrees.
vec vecDegToVec(float yaw, float pitch);
// Three draws of the shared generator mapped to -1..1 (x first).
vec vecRng();
