// SDL start and end, the end of the process, and the signals that ask for that end.
#include "platform/system.h"

#include <SDL2/SDL.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/audio.h"
#include "platform/display.h"

namespace cv::plat {

void ShutdownDisplay();  // display.cpp

namespace {
std::function<void(int)> g_end_handler;
bool g_started = false;
std::string g_no_display;

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Written by the handler, read by the frame loop: the only things a handler may safely touch.
volatile std::sig_atomic_t g_stop_signalled = 0;
volatile std::sig_atomic_t g_interrupts = 0;

void OnStopSignal(int signal_number) {
  // Desktops send these in bursts (a logout's SIGTERM and SIGHUP at once, a closed terminal's two
  // hang-ups): a later one only repeats the request, and the save under way goes on. The person
  // at the terminal pressing Ctrl+C again is the one who means "now".
  if (signal_number == SIGINT) {
    if (g_interrupts != 0) {
      std::signal(signal_number, SIG_DFL);
      std::raise(signal_number);
      return;
    }
    g_interrupts = 1;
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
  g_no_display.clear();
  const std::string asked = EnvironmentValue("SDL_VIDEODRIVER");
  const std::string x11 = EnvironmentValue("DISPLAY"), wayland = EnvironmentValue("WAYLAND_DISPLAY");
  Uint32 systems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK;
  if (asked.empty()) {
    // Only the displays the session names: SDL would otherwise end up on a driver that shows
    // nothing (a shell over ssh, a display whose server is gone), and the program would sit there
    // unseen. X11 first, as SDL itself prefers it. SDL tries only the drivers it is given, so its
    // offscreen and dummy drivers come only where SDL_VIDEODRIVER names them (the tests).
    std::string drivers = x11.empty() ? "" : "x11";
    if (!wayland.empty()) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) {
      g_no_display = "neither DISPLAY nor WAYLAND_DISPLAY is set";
      systems &= ~static_cast<Uint32>(SDL_INIT_VIDEO);
    } else {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
  }
  if (SDL_Init(systems) != 0) {
    if (!asked.empty()) {
      g_no_display = SDL_GetError();
    } else if (g_no_display.empty()) {
      g_no_display = (x11.empty() ? "" : "the X display " + x11) + (x11.empty() || wayland.empty() ? "" : " nor ") +
                     (wayland.empty() ? "" : "the Wayland display " + wayland) + " could not be reached";
    }
    // Without video nothing can be drawn, but the layer still answers; events may still work.
    SDL_Init(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
  }
  g_started = true;
  return true;
}

std::string NoDisplayReason() { return g_no_display; }

void Shutdown() {
  ShutdownAudio();
  const bool lost = DisplayLost();
  ShutdownDisplay();
  // SDL's own ending would close a connection whose display is gone: the process ends without.
  if (g_started && !lost) SDL_Quit();
  g_started = false;
}

void SetEndProcessHandler(std::function<void(int)> handler) { g_end_handler = std::move(handler); }

void EndProcess(int code) {
  if (g_end_handler) g_end_handler(code);
  Shutdown();
  std::exit(code);
}

}  // namespace cv::plat
