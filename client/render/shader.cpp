// Shader programs: compile, bind the fixed attribute locations, link, find the uniforms; and the setters.
#include "client/render/shader.h"

#include <cstdio>
#include <cstring>

#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "embedded/shader.h"

// Builds the GL programs in a fixed pool and sets their uniforms. shaderInit empties the pool and
// refills it through shaderNew, which compiles both stages, links them and caches the uniform
// locations that the setters use later. The named pointers point into the pool, so a copy kept
// across shaderFreeAll goes stale. Setters write to whichever program is in use, so shaderBind for
// the same shader has to come first.
shader shaderList[SHADER_MAX];
int shaderCount = 0;

shader *sMesh, *sShadow, *sBlockMesh, *sParticle, *sRain, *sTextMesh, *sCloud;

// Serves both kinds of object: IsShader decides which pair of queries applies. Any non-empty log
// is printed, so warnings show up as well as errors.
static void shaderPrintLog(uint32_t object, const char *title, const char *source) {
	const bool isShader = gl.IsShader(object);
	GLint len           = 0;
	if (isShader) gl.GetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
	else gl.GetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
	if (len <= 0) return;
	static char log[16384];
	GLsizei got = 0;
	if (isShader) gl.GetShaderInfoLog(object, sizeof(log), &got, log);
	else gl.GetProgramInfoLog(object, sizeof(log), &got, log);
	if (got <= 0 || !log[0]) return;
	// Ends the text at the reported length, or at the last byte of the buffer if that length would
	// reach past it.
	log[got < (GLsizei)sizeof(log) ? got : (GLsizei)sizeof(log) - 1] = 0;
	printf("------------------\n%s\n\n%s\n\nSrc:\n%s\n\n------------------", title, log, source);
}

static uint32_t shaderCompile(GLenum type, const char *src, const char *title) {
	static char buf[16384];
	// GLSL wants the version line ahead of the code, so it is put in front here. Source that does
	// not fit in the 16384 bytes is cut off. The buffer can be reused for the next stage because
	// ShaderSource copies the text.
	snprintf(buf, sizeof(buf), "#version 130\n\n%s", src);
	const uint32_t obj = gl.CreateShader(type);
	const char *text   = buf;
	gl.ShaderSource(obj, 1, &text, nullptr);
	gl.CompileShader(obj);
	shaderPrintLog(obj, title, buf);
	return obj;
}

static void compileVertexShader(shader *s) {
	s->vs = shaderCompile(GL_VERTEX_SHADER, s->vsSrc, "Vertex Shader");
	gl.AttachShader(s->program, s->vs);
}

static void compileFragmentShader(shader *s) {
	s->fs = shaderCompile(GL_FRAGMENT_SHADER, s->fsSrc, "Fragment Shader");
	gl.AttachShader(s->program, s->fs);
}

shader *shaderNew(const char *vsSrc, const char *fsSrc, uint32_t attrMask) {
	if (shaderCount >= SHADER_MAX) {
		fprintf(stderr, "shaderList Overflow!\n");
		return nullptr;
	}
	// The slot is taken before anything compiles, so a program that fails to build still occupies
	// it.
	shader *s = &shaderList[shaderCount++];
	*s        = shader{};
	s->vsSrc    = vsSrc;
	s->fsSrc    = fsSrc;
	s->attrMask = attrMask;
	s->program  = gl.CreateProgram();
	compileVertexShader(s);
	compileFragmentShader(s);

	// Attribute bindings count only from the next link, so all of them must precede LinkProgram.
	// Binding a name that the program lacks does no harm.
	if (attrMask & SHADER_ATTR_POS) gl.BindAttribLocation(s->program, 0, "pos");
	if (attrMask & SHADER_ATTR_TEX) gl.BindAttribLocation(s->program, 1, "tex");
	if (attrMask & SHADER_ATTR_COLOR) gl.BindAttribLocation(s->program, 2, "color");
	if (attrMask & SHADER_ATTR_SIZE) gl.BindAttribLocation(s->program, 3, "size");
	// The mesh, shadow and block programs read their third input from location 2, where the mesh and chunk
	// vertex layouts put it; left to the linker it could land anywhere.
	gl.BindAttribLocation(s->program, 2, "lval");
	gl.BindAttribLocation(s->program, 2, "flag");

	gl.LinkProgram(s->program);
	shaderPrintLog(s->program, "Program", "");

	// Locations exist only after linking, and a uniform the linker dropped as unused also gives
	// -1.
	s->lMVP        = gl.GetUniformLocation(s->program, "matMVP");
	s->lAlpha      = gl.GetUniformLocation(s->program, "colorAlpha");
	s->lBrightness = gl.GetUniformLocation(s->program, "colorBrightness");
	s->lSideTint   = gl.GetUniformLocation(s->program, "sideTint");
	s->lTransPos   = gl.GetUniformLocation(s->program, "transPos");
	s->lSizeMul    = gl.GetUniformLocation(s->program, "sizeMul");
	return s;
}

void shaderInit() {
	// Seven of the eight slots get used, so a second call without this would overflow the pool at
	// its second program.
	shaderFreeAll();
	// The sources are later formatted as C strings, so each embedded array must end in a zero
	// byte.
	const auto src = [](const unsigned char *data) { return reinterpret_cast<const char *>(data); };
	// The last argument adds up SHADER_ATTR bits: 3 is pos and tex, 5 is pos and color, 7 is all
	// three, 1 is pos alone.
	sMesh      = shaderNew(src(shader_mesh_vert_data), src(shader_mesh_frag_data), 3);
	sShadow    = shaderNew(src(shader_shadow_vert_data), src(shader_shadow_frag_data), 3);
	sBlockMesh = shaderNew(src(shader_block_vert_data), src(shader_block_frag_data), 3);
	sParticle  = shaderNew(src(shader_particle_vert_data), src(shader_particle_frag_data), 5);
	sRain      = shaderNew(src(shader_rain_vert_data), src(shader_rain_frag_data), 1);
	sTextMesh  = shaderNew(src(shader_text_vert_data), src(shader_text_frag_data), 7);
	sCloud     = shaderNew(src(shader_cloud_vert_data), src(shader_cloud_frag_data), 5);
}

void shaderBind(shader *s) {
	// A null or freed shader leaves the previously bound program in use.
	if (!s || !s->program) return;
	gl.UseProgram(s->program);
}

void shaderMatrix(shader *s) {
	if (!s || s->lMVP == -1) return;
	gl.UniformMatrix4fv(s->lMVP, 1, GL_FALSE, matMVP);
}

void shaderAlpha(shader *s, float a) {
	if (!s || s->lAlpha == -1) return;
	gl.Uniform1f(s->lAlpha, a);
}

void shaderBrightness(shader *s, float b) {
	if (!s || s->lBrightness == -1) return;
	gl.Uniform1f(s->lBrightness, b);
}

void shaderSizeMul(shader *s, float m) {
	if (!s || s->lSizeMul == -1) return;
	gl.Uniform1f(s->lSizeMul, m);
}

void shaderTransform(shader *s, float x, float y, float z) {
	if (!s || s->lTransPos == -1) return;
	gl.Uniform3f(s->lTransPos, x, y, z);
}

void shaderSideTint(shader *s, const float tints[18]) {
	if (!s || s->lSideTint == -1) return;
	gl.Uniform3fv(s->lSideTint, 6, tints);
}

static void shaderFree(shader *s) {
	if (!s) return;
	if (s->program) gl.DeleteProgram(s->program);
	if (s->vs) gl.DeleteShader(s->vs);
	if (s->fs) gl.DeleteShader(s->fs);
	// Zeroed names make a repeated free do nothing and let shaderBind recognise the dead program.
	s->program = s->vs = s->fs = 0;
}

void shaderFreeAll() {
	for (int i = 0; i < shaderCount; i++) shaderFree(&shaderList[i]);
	shaderCount = 0;
	sMesh = sShadow = sBlockMesh = sParticle = sRain = sTextMesh = sCloud = nullptr;
}
