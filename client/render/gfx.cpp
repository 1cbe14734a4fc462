// OpenGL start-up: resolve the entry points, check the version and set the default state.
#include "client/render/gfx.h"

#include <SDL.h>
#include <cstdlib>

#include "client/game/world.h"
#include "client/render/chunkmesh.h"
#include "client/render/distance.h"
#include "client/render/gl.h"
#include "common/platform/exitcode.h"

int screenWidth      = 800;
int screenHeight     = 600;
bool optionWireframe = false;
bool gfxInitComplete = false;
bool gfxUseSubData   = false;

int gfxInit(void *(*resolve)(const char *name)) {
	if (!glLoad(resolve, nullptr)) return EXITCODE_NO_GL;
	// A context older than 3.0 does not know GL_MAJOR_VERSION and leaves the value alone.
	GLint major = 0, minor = 0;
	gl.GetIntegerv(GL_MAJOR_VERSION, &major);
	gl.GetIntegerv(GL_MINOR_VERSION, &minor);
	if (major <= 2) return EXITCODE_NO_GL;

	setRenderDistance(renderDistance);
	// Chunk meshes are GL objects of this context; the world store releases them through its hook.
	chunkFreeGLBuffers = chunkMeshFreeGL;

	gl.ClearColor(0.32f, 0.63f, 0.96f, 1.f);
	gl.Viewport(0, 0, screenWidth, screenHeight);
	gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	gl.Enable(GL_BLEND);
	gl.CullFace(GL_BACK);
	gl.FrontFace(GL_CCW);
	gl.Enable(GL_CULL_FACE);
	gl.DepthFunc(GL_LEQUAL);
	gl.Enable(GL_DEPTH_TEST);
	gl.Scissor(0, 0, screenWidth, screenHeight);
	gl.Enable(GL_SCISSOR_TEST);
	gfxInitComplete = true;
	gl.Enable(GL_PROGRAM_POINT_SIZE);
	gl.PolygonMode(GL_FRONT_AND_BACK, optionWireframe ? GL_LINE : GL_FILL);
	return 0;
}

static void *gfxSdlResolve(const char *name) { return SDL_GL_GetProcAddress(name); }

void initGL() {
	const int err = gfxInit(gfxSdlResolve);
	if (err) exit(err);
}
