// The OpenGL 3.3 core functions the drawing layer uses, loaded through SDL at context creation.
#pragma once

// The 1.x entry points have no pointer typedefs of their own; their prototypes give the types.
#include <SDL2/SDL_opengl.h>

namespace cv::plat::gl {

// One list of OpenGL functions is expanded by whatever macro is passed as X: here into extern
// declarations, in gl_api.cpp into the null-initialised pointers and into the lookups of Load.
// Adding a row therefore declares, defines and loads a function in one step, and makes Load return
// false wherever that function can't be found. The pointers are shared by the whole program and
// stay null until Load has run with a context current, so a call made earlier goes through a null
// pointer. Load carries on after a miss, so later rows are still looked up although its result
// stays false.
#define KU_GL_FUNCTIONS(X)                                                                   \
  X(decltype(&::glViewport), Viewport)                                                              \
  X(decltype(&::glClearColor), ClearColor)                                                          \
  X(decltype(&::glClear), Clear)                                                                    \
  X(decltype(&::glEnable), Enable)                                                                  \
  X(decltype(&::glDisable), Disable)                                                                \
  X(decltype(&::glBlendFunc), BlendFunc)                                                            \
  X(decltype(&::glGenTextures), GenTextures)                                                        \
  X(decltype(&::glDeleteTextures), DeleteTextures)                                                  \
  X(decltype(&::glBindTexture), BindTexture)                                                        \
  X(decltype(&::glTexImage2D), TexImage2D)                                                          \
  X(decltype(&::glTexSubImage2D), TexSubImage2D)                                                    \
  X(decltype(&::glTexParameteri), TexParameteri)                                                    \
  X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                  \
  X(decltype(&::glPixelStorei), PixelStorei)                                                        \
  X(decltype(&::glReadPixels), ReadPixels)                                                          \
  X(decltype(&::glReadBuffer), ReadBuffer)                                                          \
  X(PFNGLCREATESHADERPROC, CreateShader)                                                      \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                      \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                                    \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                        \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                              \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                                      \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                    \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                                      \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                          \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                        \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                      \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                                          \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                          \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                                            \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                                            \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                                          \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                                          \
  X(PFNGLBUFFERDATAPROC, BufferData)                                                          \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                    \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                        \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                \
  X(decltype(&::glDrawElements), DrawElements)                                                      \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                    \
  X(decltype(&::glGetString), GetString)                                                            \
  X(decltype(&::glFinish), Finish)                                                         \
  X(decltype(&::glFlush), Flush)                                                            \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                        \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                            \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                                        \
  X(PFNGLFENCESYNCPROC, FenceSync)                                                            \
  X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                  \
  X(PFNGLDELETESYNCPROC, DeleteSync)

// The name in a row leaves out the gl prefix because Load puts it back by joining "gl" to the
// stringized name: Viewport is looked up as "glViewport", so the spelling and case after the
// prefix must match OpenGL's exactly. A misspelt name would still compile here and show up only as
// a null pointer and a false result from Load. The decltype rows only take the type of a prototype
// and never use the function itself, so they need no GL library at link time.
#define KU_GL_DECLARE(type, name) extern type name;
// The row for FenceSync becomes "extern PFNGLFENCESYNCPROC FenceSync;", so gl::FenceSync(...)
// reads like a plain function call but goes through the pointer. The extern matters: this header
// is included by several sources, and without it each would define its own copy and the link would
// fail on duplicates. The semicolon comes from the macro, which is why none follows here. The
// expansion has to stay inside the namespace, where gl_api.cpp defines the same names.
KU_GL_FUNCTIONS(KU_GL_DECLARE)
#undef KU_GL_DECLARE

// Loads every function of the current context; false when one is missing.
bool Load();

}  // namespace cv::plat::gl
