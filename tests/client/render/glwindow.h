// A window with an OpenGL 3.2 core context, for the tests that draw on a real context under Xvfb.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

struct glWindow {
	SDL_Window *window    = nullptr;
	SDL_GLContext context = nullptr;
};

// SDL's video, a double-buffered w x h window (with SDL's window flags besides OpenGL) and its context; null
// members (and SDL's error) on failure.
inline glWindow glWindowOpen(const char *title, int w, int h, uint32_t flags = 0) {
	glWindow g;
	if (SDL_Init(SDL_INIT_VIDEO) != 0) return g;
	for (const auto &[attr, value] : {std::pair{SDL_GL_CONTEXT_MAJOR_VERSION, 3}, std::pair{SDL_GL_CONTEXT_MINOR_VERSION, 2},
	                                 std::pair{SDL_GL_CONTEXT_PROFILE_MASK, (int)SDL_GL_CONTEXT_PROFILE_CORE},
	                                 std::pair{SDL_GL_DOUBLEBUFFER, 1}})
		SDL_GL_SetAttribute(attr, value);
	g.window = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL | flags);
	if (g.window) g.context = SDL_GL_CreateContext(g.window);
	return g;
}

inline void glWindowClose(glWindow &g) {
	if (g.context) SDL_GL_DeleteContext(g.context);
	if (g.window) SDL_DestroyWindow(g.window);
	g = glWindow{};
	SDL_Quit();
}

// A test suite sharing one W x H window and context: opening a context is the slow part under Xvfb.
template <int W, int H, uint32_t Flags = 0> class glWindowTest : public testing::Test {
  protected:
	static inline glWindow gw;

	static void SetUpTestSuite() {
		gw = glWindowOpen("skyvara test", W, H, Flags);
		ASSERT_NE(gw.context, nullptr) << SDL_GetError();
	}
	static void TearDownTestSuite() { glWindowClose(gw); }
};
