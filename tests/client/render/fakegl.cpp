// Recording fakes for every entry point of the GL table.
#include "tests/client/render/fakegl.h"

#include <cstring>
#include <type_traits>

#include "client/render/mesh.h"
#include "client/render/shader.h"

// Stands in for the GL driver by filling a glTable with functions that append a record to one
// shared log instead of drawing. A generic template covers the whole RENDER_GL_FUNCS list, and
// handwritten fakes replace it where a caller needs a result back or a test needs the bytes behind
// a pointer. Tests install the table, run rendering code, then query the log by entry point, draw
// count or the matrix in force at a draw. Since the log is global, a test clears it to look at one
// step alone.
std::vector<fakeGLCall> fakeGLCalls;
std::map<std::string, int> fakeGLUniforms;
std::vector<std::string> fakeGLMissing;
int fakeGLMajorVersion = 4;
// Not reset by fakeGLInstall, so names stay nonzero and keep rising from test to test; expect
// distinct names, not particular values.
static uint32_t fakeGLNextName = 1;

enum fakeGLId {
#define FAKE_ID(type, field, name) FAKE_##field,
	RENDER_GL_FUNCS(FAKE_ID)
#undef FAKE_ID
};
// Expanded from the same list as fakeGLId, so an id indexes its own name.
static const char *const fakeGLNames[] = {
#define FAKE_NAME(type, field, name) #field,
	RENDER_GL_FUNCS(FAKE_NAME)
#undef FAKE_NAME
};

// A pointer is logged as its numeric address, so a buffer offset passed as a pointer, such as 6,
// reads back as 6.
template <typename T> static double fakeArg(T v) {
	if constexpr (std::is_pointer_v<T>) return (double)(uintptr_t)v;
	else return (double)v;
}

template <typename F> struct fakeFn;
template <typename R, typename... A> struct fakeFn<R (*)(A...)> {
	// A plain function pointer carries no state, so the id is a template argument: each entry
	// point gets its own function that knows its name. Results are zero or null, and output
	// parameters stay unwritten.
	template <int id> static R call(A... a) {
		fakeGLCalls.push_back({fakeGLNames[id], {fakeArg(a)...}, {}});
		if constexpr (!std::is_void_v<R>) return R();
	}
};

static void fakeGen(GLsizei n, GLuint *out, const char *fn) {
	fakeGLCalls.push_back({fn, {(double)n}, {}});
	for (GLsizei i = 0; i < n; i++) out[i] = fakeGLNextName++;
}
static void APIENTRY fakeGenBuffers(GLsizei n, GLuint *out) { fakeGen(n, out, "GenBuffers"); }
static void APIENTRY fakeGenVertexArrays(GLsizei n, GLuint *out) { fakeGen(n, out, "GenVertexArrays"); }
static void APIENTRY fakeGenTextures(GLsizei n, GLuint *out) { fakeGen(n, out, "GenTextures"); }
static GLuint APIENTRY fakeCreateProgram() {
	fakeGLCalls.push_back({"CreateProgram", {}, {}});
	return fakeGLNextName++;
}
static GLuint APIENTRY fakeCreateShader(GLenum type) {
	fakeGLCalls.push_back({"CreateShader", {(double)type}, {}});
	return fakeGLNextName++;
}
static GLint APIENTRY fakeGetUniformLocation(GLuint program, const GLchar *name) {
	fakeGLCalls.push_back({"GetUniformLocation", {(double)program}, {}});
	// find leaves the map unchanged, where indexing would insert an absent name at location 0.
	const auto it = fakeGLUniforms.find(name);
	return it == fakeGLUniforms.end() ? -1 : it->second;
}
static void APIENTRY fakeBindAttribLocation(GLuint program, GLuint index, const GLchar *name) {
	fakeGLCall c{"BindAttribLocation", {(double)program, (double)index}, {}};
	c.data.assign(name, name + strlen(name));
	fakeGLCalls.push_back(c);
}
static void APIENTRY fakeGetIntegerv(GLenum pname, GLint *out) {
	fakeGLCalls.push_back({"GetIntegerv", {(double)pname}, {}});
	*out = pname == GL_MAJOR_VERSION ? fakeGLMajorVersion : 0;
}
static void APIENTRY fakeBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage) {
	fakeGLCall c{"BufferData", {(double)target, (double)size, (double)(uintptr_t)data, (double)usage}, {}};
	// Copies the bytes, since the caller may reuse its memory after the call. A null pointer
	// leaves data empty, while args still hold the size.
	if (data) c.data.assign((const uint8_t *)data, (const uint8_t *)data + size);
	fakeGLCalls.push_back(c);
}
static void APIENTRY fakeBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
	fakeGLCall c{"BufferSubData", {(double)target, (double)offset, (double)size}, {}};
	if (data) c.data.assign((const uint8_t *)data, (const uint8_t *)data + size);
	fakeGLCalls.push_back(c);
}
// The matrices themselves, so a test can read where a draw was placed.
static void APIENTRY fakeUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value) {
	fakeGLCall c{"UniformMatrix4fv", {(double)location, (double)count, (double)transpose}, {}};
	// The pointer steps in floats, so one matrix records 64 bytes.
	if (value && count > 0) c.data.assign((const uint8_t *)value, (const uint8_t *)(value + 16 * count));
	fakeGLCalls.push_back(c);
}

static glTable fakeGLTable() {
	glTable t{};
#define FAKE_SET(type, field, name) t.field = &fakeFn<type>::template call<FAKE_##field>;
	RENDER_GL_FUNCS(FAKE_SET)
#undef FAKE_SET
	t.GenBuffers         = fakeGenBuffers;
	t.GenVertexArrays    = fakeGenVertexArrays;
	t.GenTextures        = fakeGenTextures;
	t.CreateProgram      = fakeCreateProgram;
	t.CreateShader       = fakeCreateShader;
	t.GetUniformLocation = fakeGetUniformLocation;
	t.BindAttribLocation = fakeBindAttribLocation;
	t.GetIntegerv        = fakeGetIntegerv;
	t.BufferData         = fakeBufferData;
	t.BufferSubData      = fakeBufferSubData;
	t.UniformMatrix4fv   = fakeUniformMatrix4fv;
	return t;
}

void fakeGLInstall() {
	gl = fakeGLTable();
	fakeGLCalls.clear();
	fakeGLMissing.clear();
	// Locations must therefore be set after installing, not before.
	fakeGLUniforms.clear();
	fakeGLMajorVersion = 4;
}

void *fakeGLResolve(const char *name) {
	for (const std::string &m : fakeGLMissing)
		if (m == name) return nullptr;
	static const glTable t = fakeGLTable();
// Lookup compares the list's third column, whereas the log uses the field name.
#define FAKE_RESOLVE(type, field, gname) \
	if (strcmp(name, #gname) == 0) return reinterpret_cast<void *>(t.field);
	RENDER_GL_FUNCS(FAKE_RESOLVE)
#undef FAKE_RESOLVE
	return nullptr;
}

std::vector<fakeGLCall> fakeGLCallsOf(const std::string &fn) {
	std::vector<fakeGLCall> r;
	for (const fakeGLCall &c : fakeGLCalls)
		if (c.fn == fn) r.push_back(c);
	return r;
}

std::vector<int> fakeGLDrawnCounts() {
	std::vector<int> r;
	for (const fakeGLCall &c : fakeGLCalls)
		if (c.fn == "DrawArrays") r.push_back((int)c.args[2]);
	return r;
}

std::vector<float> fakeGLMatrixOfDraw(size_t n) {
	std::vector<float> m;
	size_t draws = 0;
	for (const fakeGLCall &c : fakeGLCalls) {
		// Keeps the latest upload whatever its location, and only its first matrix.
		if (c.fn == "UniformMatrix4fv") m.assign((const float *)c.data.data(), (const float *)c.data.data() + 16);
		// n counts from 0. A draw made before any matrix upload also gives an empty result.
		if (c.fn == "DrawArrays" && draws++ == n) return m;
	}
	return {};
}

void fakeGLMeshStart() {
	fakeGLInstall();
	fakeGLUniforms = {{"matMVP", 1}, {"colorAlpha", 2}, {"colorBrightness", 3}};
	shaderInit();
	meshReset();
	meshDefineID = nullptr;
}

mesh *fakeGLModel(int count) {
	// Static, so the vertices outlive every mesh built from them; a count above 64 would run past
	// their end.
	static const std::vector<meshVertex> verts(64, meshVertex{0, 0, 0, 0, 0, 1});
	mesh *m = meshNewRO("test", verts.data(), (uint32_t)count);
	meshFinish(m, GL_STATIC_DRAW);
	return m;
}
