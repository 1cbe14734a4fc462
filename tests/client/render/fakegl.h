// A recording stand-in for the GL entry-point table: every call is logged with its arguments; object names
// count up from 1; uniforms and attributes are found at the locations a test sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/render/gl.h"

struct mesh;

struct fakeGLCall {
	std::string fn;             // entry point without the "gl" prefix, "BindTexture"
	std::vector<double> args;   // numbers as given; pointers as their address
	std::vector<uint8_t> data;  // bytes uploaded by BufferData / BufferSubData
};

extern std::vector<fakeGLCall> fakeGLCalls;
// Uniform name -> location returned by GetUniformLocation (absent names give -1).
extern std::map<std::string, int> fakeGLUniforms;
extern int fakeGLMajorVersion;

// Puts the fakes into `gl` and clears the log.
void fakeGLInstall();
// A resolver over the fakes, for gfxInit; names in `fakeGLMissing` resolve to nothing.
void *fakeGLResolve(const char *name);
extern std::vector<std::string> fakeGLMissing;
// The calls of one entry point, in order.
std::vector<fakeGLCall> fakeGLCallsOf(const std::string &fn);
// The vertex counts of the draw calls, in order: tells meshes of distinct sizes apart.
std::vector<int> fakeGLDrawnCounts();
// The matrix uploaded last before the n-th draw call; empty when there is no such draw.
std::vector<float> fakeGLMatrixOfDraw(size_t n);
// The fakes, the shader programs on them with matMVP, colorAlpha and colorBrightness at 1, 2 and 3, and an
// empty mesh pool that defines no script constants.
void fakeGLMeshStart();
// A prebuilt mesh of `count` (at most 64) blank vertices, uploaded: draw calls tell it by its count.
mesh *fakeGLModel(int count);
