// SDL start and end, and the end of the process.
#include "platform/system.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/audio.h"
#include "platform/display.h"

namespace cv::plat {

void ShutdownDisplay();  // display.cpp

namespace {
std::function<void(int)> g_end_handler;
bool g_started = false;
}  // namespace

bool Init() {
  if (g_started) return true;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) {
    // Without video nothing can be drawn, but the layer still answers; events may still work.
    SDL_Init(SDL_INIT_EVENTS);
  }
  g_started = true;
  return true;
}

void Shutdown() {
  ShutdownAudio();
  ShutdownDisplay();
  if (g_started) SDL_Quit();
  g_started = false;
}

void SetEndProcessHandler(std::function<void(int)> handler) { g_end_handler = std::move(handler); }

void EndProcess(int code) {
  if (g_end_handler) g_end_handler(code);
  Shutdown();
  std::exit(code);
}

}  // namespace cv::plat
