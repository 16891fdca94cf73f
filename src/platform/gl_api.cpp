// Loading of the OpenGL functions through SDL, so no GL loader library is needed.
#include "platform/gl_api.h"

#include <SDL2/SDL.h>

namespace cv::plat::gl {

#define KU_GL_DEFINE(type, name) type name = nullptr;
KU_GL_FUNCTIONS(KU_GL_DEFINE)
#undef KU_GL_DEFINE

bool Load() {
  bool ok = true;
#define KU_GL_LOAD(type, name)                                              \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));        \
  ok = ok && name != nullptr;
  KU_GL_FUNCTIONS(KU_GL_LOAD)
#undef KU_GL_LOAD
  return ok;
}

}  // namespace cv::plat::gl
