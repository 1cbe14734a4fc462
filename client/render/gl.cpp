// The table of OpenGL entry points and its loader.
#include "client/render/gl.h"

// Holds the single function-pointer table and fills it in list order. A name that fails to resolve
// doesn't stop the run: its field stays null and the rows after it are still tried.
glTable gl;

bool glLoad(void *(*resolve)(const char *name), const char **missing) {
	bool ok = true;
	if (missing) *missing = nullptr;
// For the row Clear this expands to gl.Clear = resolve("glClear"); `ok` drops at the first null,
// so later misses leave *missing alone.
#define RENDER_GL_RESOLVE(type, field, name)                                   \
	gl.field = reinterpret_cast<type>(resolve(#name));                       \
	if (!gl.field && ok) {                                                     \
		ok = false;                                                            \
		if (missing) *missing = #name;                                         \
	}
	RENDER_GL_FUNCS(RENDER_GL_RESOLVE)
#undef RENDER_GL_RESOLVE
	return ok;
}
