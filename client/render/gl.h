// The OpenGL entry points the renderer calls, resolved by name into one table of function pointers. Every GL
// call of the renderer goes through `gl`, so a test can put recording fakes in its place.
#pragma once

#include <GL/glcorearb.h>

// type, table field, GL name. Only the functions the renderer calls are listed.
#define RENDER_GL_FUNCS(X)                                                     \
	X(PFNGLGETINTEGERVPROC, GetIntegerv, glGetIntegerv)                         \
	X(PFNGLCLEARCOLORPROC, ClearColor, glClearColor)                            \
	X(PFNGLVIEWPORTPROC, Viewport, glViewport)                                  \
	X(PFNGLSCISSORPROC, Scissor, glScissor)                                     \
	X(PFNGLENABLEPROC, Enable, glEnable)                                        \
	X(PFNGLDISABLEPROC, Disable, glDisable)                                     \
	X(PFNGLPOLYGONOFFSETPROC, PolygonOffset, glPolygonOffset)                   \
	X(PFNGLBLENDFUNCPROC, BlendFunc, glBlendFunc)                               \
	X(PFNGLCULLFACEPROC, CullFace, glCullFace)                                  \
	X(PFNGLFRONTFACEPROC, FrontFace, glFrontFace)                               \
	X(PFNGLDEPTHFUNCPROC, DepthFunc, glDepthFunc)                               \
	X(PFNGLPOLYGONMODEPROC, PolygonMode, glPolygonMode)                         \
	X(PFNGLCREATEPROGRAMPROC, CreateProgram, glCreateProgram)                   \
	X(PFNGLCREATESHADERPROC, CreateShader, glCreateShader)                      \
	X(PFNGLSHADERSOURCEPROC, ShaderSource, glShaderSource)                      \
	X(PFNGLCOMPILESHADERPROC, CompileShader, glCompileShader)                   \
	X(PFNGLATTACHSHADERPROC, AttachShader, glAttachShader)                      \
	X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, glBindAttribLocation)    \
	X(PFNGLLINKPROGRAMPROC, LinkProgram, glLinkProgram)                         \
	X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, glGetUniformLocation)    \
	X(PFNGLISSHADERPROC, IsShader, glIsShader)                                  \
	X(PFNGLGETSHADERIVPROC, GetShaderiv, glGetShaderiv)                         \
	X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, glGetShaderInfoLog)          \
	X(PFNGLGETPROGRAMIVPROC, GetProgramiv, glGetProgramiv)                      \
	X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, glGetProgramInfoLog)       \
	X(PFNGLUSEPROGRAMPROC, UseProgram, glUseProgram)                            \
	X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, glUniformMatrix4fv)          \
	X(PFNGLUNIFORM1FPROC, Uniform1f, glUniform1f)                               \
	X(PFNGLUNIFORM3FPROC, Uniform3f, glUniform3f)                               \
	X(PFNGLUNIFORM3FVPROC, Uniform3fv, glUniform3fv)                            \
	X(PFNGLDELETEPROGRAMPROC, DeleteProgram, glDeleteProgram)                   \
	X(PFNGLDELETESHADERPROC, DeleteShader, glDeleteShader)                      \
	X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, glGenVertexArrays)             \
	X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, glBindVertexArray)             \
	X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, glDeleteVertexArrays)    \
	X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, glEnableVertexAttribArray) \
	X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, glVertexAttribPointer) \
	X(PFNGLGENBUFFERSPROC, GenBuffers, glGenBuffers)                            \
	X(PFNGLBINDBUFFERPROC, BindBuffer, glBindBuffer)                            \
	X(PFNGLBUFFERDATAPROC, BufferData, glBufferData)                            \
	X(PFNGLBUFFERSUBDATAPROC, BufferSubData, glBufferSubData)                   \
	X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, glDeleteBuffers)                   \
	X(PFNGLDRAWARRAYSPROC, DrawArrays, glDrawArrays)                            \
	X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer, glVertexAttribIPointer) \
	X(PFNGLMULTIDRAWARRAYSPROC, MultiDrawArrays, glMultiDrawArrays)             \
	X(PFNGLREADPIXELSPROC, ReadPixels, glReadPixels)                            \
	X(PFNGLPIXELSTOREIPROC, PixelStorei, glPixelStorei)                         \
	X(PFNGLCLEARPROC, Clear, glClear)                                           \
	X(PFNGLDEPTHMASKPROC, DepthMask, glDepthMask)                               \
	X(PFNGLGENTEXTURESPROC, GenTextures, glGenTextures)                         \
	X(PFNGLBINDTEXTUREPROC, BindTexture, glBindTexture)                         \
	X(PFNGLTEXPARAMETERIPROC, TexParameteri, glTexParameteri)                   \
	X(PFNGLTEXIMAGE2DPROC, TexImage2D, glTexImage2D)                            \
	X(PFNGLTEXIMAGE3DPROC, TexImage3D, glTexImage3D)                            \
	X(PFNGLDELETETEXTURESPROC, DeleteTextures, glDeleteTextures)

// Turns the list above into a struct with one typed function pointer per row, so the row for
// glClear becomes the field `PFNGLCLEARPROC Clear`. The loader expands the same list, which keeps
// fields and lookups in step: a new row adds both, and a call to a function without a row fails to
// compile. Control runs from glLoad, which must succeed first, to calls of the form gl.Clear(...).
// Each row is also a start-up requirement, because one null result makes glLoad return false.
struct glTable {
// Only `type` and `field` are used here; `name` is accepted because the list passes three
// arguments to whatever macro it is given. The typedef carries the full signature and the
// platform's calling convention, so a fake stored in a field has to match both.
#define RENDER_GL_FIELD(type, field, name) type field;
	// Fields are laid out in the order of the rows, and glLoad resolves in that order too, so the
	// name it reports is the topmost row that failed. If glClearColor and glClear were both
	// absent, it would report glClearColor. A function added here should exist in the lowest
	// OpenGL version the program accepts, or start-up will fail on drivers that lack it.
	RENDER_GL_FUNCS(RENDER_GL_FIELD)
#undef RENDER_GL_FIELD
};

// Being a global without an initializer, the table starts with null in every field, so a GL call
// made before glLoad goes through a null pointer. The fields are plain and writable: a test can
// replace a single one, but must do so after any glLoad, which overwrites them all.
extern glTable gl;

// Resolves every entry of `gl` by name through `resolve`. Returns false when one is missing; *missing (when
// given) then names the first one. The table is filled anew on every call.
bool glLoad(void *(*resolve)(const char *name), const char **missing);
