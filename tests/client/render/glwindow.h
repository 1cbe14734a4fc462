// A window with an OpenGL 3.2 core context, for the tests that draw on a real context under Xvfb.
#pragma once

#include <SDL.h>

struct glWindow {
	SDL_Window *window    = nullptr;
	SDL_GLContext context = nullptr;
};

// SDL's video, a double-buffered w x h window and its context; null members (and SDL's error) on failure.
inline glWindow glWindowOpen(const char *title, int w, int h) {
	glWindow g;
	if (SDL_Init(SDL_INIT_VIDEO) != 0) return g;
	for (const auto &[attr, value] : {std::pair{SDL_GL_CONTEXT_MAJOR_VERSION, 3}, std::pair{SDL_GL_CONTEXT_MINOR_VERSION, 2},
	                                 std::pair{SDL_GL_CONTEXT_PROFILE_MASK, (int)SDL_GL_CONTEXT_PROFILE_CORE},
	                                 std::pair{SDL_GL_DOUBLEBUFFER, 1}})
		SDL_GL_SetAttribute(attr, value);
	g.window = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL);
	if (g.window) g.context = SDL_GL_CreateContext(g.window);
	return g;
}

inline void glWindowClose(glWindow &g) {
	if (g.context) SDL_GL_DeleteContext(g.context);
	if (g.window) SDL_DestroyWindow(g.window);
	g = glWindow{};
	SDL_Quit();
}
