// Shader programs: compiling and linking with fixed attribute locations, the optional uniforms and their
// setters, and the seven programs of the renderer.
#pragma once

#include <cstdint>

// Vertex inputs that get fixed locations: "pos" 0, "tex" 1, "color" 2, "size" 3.
enum : uint32_t { SHADER_ATTR_POS = 1, SHADER_ATTR_TEX = 2, SHADER_ATTR_COLOR = 4, SHADER_ATTR_SIZE = 8 };

struct shader {
	uint32_t program;
	uint32_t vs, fs;
	const char *vsSrc, *fsSrc;  // embedded sources, without the version line
	uint32_t attrMask;
	// Uniform locations; -1 = the program has no such uniform and every setter skips it.
	int32_t lMVP, lAlpha, lTransPos, lBrightness, lSideTint, lSizeMul;
};

constexpr int SHADER_MAX = 8;
extern shader shaderList[SHADER_MAX];
extern int shaderCount;

extern shader *sMesh, *sShadow, *sBlockMesh, *sParticle, *sRain, *sTextMesh, *sCloud;

// Creates the seven programs, after freeing any left from an earlier call.
void shaderInit();
// Compiles and links one program. Compile and link errors are printed and the program is used as it is;
// returns nullptr only when the pool is full.
shader *shaderNew(const char *vsSrc, const char *fsSrc, uint32_t attrMask);
void shaderBind(shader *s);
// Uploads the global matMVP.
void shaderMatrix(shader *s);
void shaderAlpha(shader *s, float a);
void shaderBrightness(shader *s, float b);
void shaderSizeMul(shader *s, float m);
void shaderTransform(shader *s, float x, float y, float z);
// Six RGB tints, one per chunk side.
void shaderSideTint(shader *s, const float tints[18]);
// Frees every program of the pool and empties it.
void shaderFreeAll();
