// GL entry points that do nothing, so a benchmark measures the renderer's own work.
#pragma once

#include <type_traits>

#include "client/render/gl.h"

template <typename F> struct noopGL;
template <typename R, typename... A> struct noopGL<R (*)(A...)> {
	static R call(A...) {
		if constexpr (!std::is_void_v<R>) return R();
	}
};

inline void installNoopGL() {
#define NOOP_SET(type, field, name) gl.field = &noopGL<type>::call;
	RENDER_GL_FUNCS(NOOP_SET)
#undef NOOP_SET
}
