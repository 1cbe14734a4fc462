// A recording stand-in for the GL entry-point table: every call is logged with its arguments; object names
// count up from 1; uniforms and attributes are found at the locations a test sets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/render/gl.h"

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
