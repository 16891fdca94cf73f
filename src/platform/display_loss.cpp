// The display going away under the program: an X server that ends (an X11 logout, a closed remote
// desktop, a crashed compositor's Xwayland) or a Wayland compositor that goes. Xlib's own answer is
// to end the process at once, and SDL's Wayland driver sends a quit that looks like the window's
// close button; either way the session would be lost. Here both become one report to the program,
// which saves without drawing. Xlib and the Wayland client library are SDL's, loaded by it: only
// their already loaded symbols are looked up, so nothing here adds a library to the program.
// Ours first: Xlib's headers, which SDL_syswm.h brings in, define macros named as our functions.
#include "platform/display.h"
#include "platform/display_native.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace cv::plat {

namespace {

std::function<void()> g_handler;
std::atomic<bool> g_lost{false};
bool g_reported = false;
std::thread::id g_main_thread = std::this_thread::get_id();

// The Wayland connection, when the window is on one, and the library's own test of it.
struct wl_display* g_wayland = nullptr;
int (*g_wayland_error)(struct wl_display*) = nullptr;

void* LoadedLibrary(const char* name) { return dlopen(name, RTLD_LAZY | RTLD_NOLOAD); }

// Tells the program once, on its own thread: a loss found on another thread waits for the main
// thread's next look at the system (PollSystem).
void Report() {
  if (g_reported || std::this_thread::get_id() != g_main_thread) return;
  g_reported = true;
  if (g_handler) g_handler();
}

void Lost() {
  g_lost = true;
  Report();
}

// Tells whoever started the game from a terminal why it closes, then reports the loss.
void LostConnection(const char* kind, const char* name) {
  std::fprintf(stderr, "%s connection to %s broken: saving the settings and the scores, and closing\n", kind, name);
  Lost();
}

#ifdef SDL_VIDEO_DRIVER_X11
// Called by Xlib once a connection broke, in place of its own handler, which says so and ends the
// process. The program's way out runs inside it and ends the process there.
int OnXConnectionLost(Display* display) {
  LostConnection("X", DisplayString(display));
  return 0;
}

// Called by Xlib after that handler returns, which it does only where the loss came while the way
// out was saving already: instead of ending the process, Xlib marks the connection broken and every
// later call on it returns at once, so the save goes on to its end.
void KeepGoing(Display*, void*) {}

void WatchX11(Display* display) {
  using SetHandler = int (*(*)(int (*)(Display*)))(Display*);
  using SetExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);
  void* xlib = LoadedLibrary("libX11.so.6");
  if (xlib == nullptr) return;
  if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(OnXConnectionLost);
  // Xlib 1.7 and later; an older one ends the process where the handler returns.
  if (auto set = reinterpret_cast<SetExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler"))) {
    set(display, KeepGoing, nullptr);
  }
}
#endif

}  // namespace

void WatchForDisplayLoss(SDL_Window* window) {
  g_main_thread = std::this_thread::get_id();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return;
#ifdef SDL_VIDEO_DRIVER_X11
  if (info.subsystem == SDL_SYSWM_X11) WatchX11(info.info.x11.display);
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    void* client = LoadedLibrary("libwayland-client.so.0");
    if (client != nullptr) {
      g_wayland = info.info.wl.display;
      g_wayland_error = reinterpret_cast<int (*)(struct wl_display*)>(dlsym(client, "wl_display_get_error"));
    }
  }
#endif
}

bool QuitMeansDisplayLost() {
  // SDL's Wayland driver sends its quit once the compositor's connection failed for good.
  if (g_wayland == nullptr || g_wayland_error == nullptr || g_wayland_error(g_wayland) == 0) return false;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  LostConnection("Wayland", name != nullptr && *name != '\0' ? name : "wayland-0");
  return true;
}

void LookForDisplayLoss() {
  if (g_lost) Report();
}

void StopWatchingForDisplayLoss() {
  g_handler = nullptr;
  g_wayland = nullptr;
}

void SetDisplayLostHandler(std::function<void()> handler) { g_handler = std::move(handler); }

bool DisplayLost() { return g_lost; }

void SetDisplayLostForTesting(bool lost) {
  g_reported = false;
  if (lost) {
    Lost();
  } else {
    g_lost = false;
  }
}

}  // namespace cv::plat
