// SDL start and end, the end of the process, and the signals that ask for that end.
#include "platform/system.h"

#include <SDL2/SDL.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>

#include "platform/audio.h"
#include "platform/display.h"

namespace cv::plat {

void ShutdownDisplay();  // display.cpp

namespace {
std::function<void(int)> g_end_handler;
bool g_started = false;
// Written by the handler, read by the frame loop: the only thing a handler may safely touch.
volatile std::sig_atomic_t g_stop_signalled = 0;

void OnStopSignal(int signal_number) {
  if (g_stop_signalled != 0) {
    // The player asked twice: whatever the first request is still doing, the process ends now,
    // with the status that signal gives by default.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  g_stop_signalled = 1;
}
}  // namespace

void InstallStopSignals() {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction old{};
    if (sigaction(signal_number, nullptr, &old) != 0) continue;
    // Only over the default: an ignored signal was ignored on purpose by whoever started us.
    if (old.sa_handler != SIG_DFL) continue;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so that a read or write under way when the signal comes is not cut short.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

bool StopSignalled() { return g_stop_signalled != 0; }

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
