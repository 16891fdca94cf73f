// The display: SDL's mode list, the one window and its OpenGL 3.3 core context for the whole run,
// window and full-screen switching, and presenting frames.
#include "platform/display.h"

#include <SDL2/SDL.h>

#include "platform/display_native.h"
#include "platform/frames_in_flight.h"
#include "platform/input.h"
#include "platform/render_internal.h"
#include "platform/system.h"

namespace cv::plat {

namespace {

struct Display {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool open = false;
  bool fullscreen = false;
  int width = 0, height = 0;
  int swap_interval = -2;  // not yet set
  std::string title;
  std::vector<DisplayMode> test_modes;
  std::function<void()> present_hook;
  std::function<void()> presented_hook;
  std::function<void(int, int)> resized_handler;
  std::function<void(int, int)> desktop_mode_handler;
  bool size_changed = false;  // a size event came since the drawable size was last taken
  // Full screen at the desktop's own mode, switching none (SDL_WINDOW_FULLSCREEN_DESKTOP).
  bool at_desktop_mode = false;
  // The desktop's mode as last seen: SDL's at the start, then whatever the desktop changed to
  // (its refresh rate then unknown, 0). Width 0 until first asked.
  int desktop_w = 0, desktop_h = 0, desktop_refresh = 0;
  // The monitor the window is on and the whole screen, as last seen, and when to look again.
  MonitorArea monitor;
  int screen_w = 0, screen_h = 0;
  Uint64 next_monitor_look = 0;
  long presents = 0;
  long swaps = 0;
};

Display d;

std::vector<DisplayMode> RealModes() {
  std::vector<DisplayMode> modes;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    modes.push_back({mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate});
  }
  return modes;
}

const std::vector<DisplayMode>& Modes() {
  static std::vector<DisplayMode> real;
  if (!d.test_modes.empty()) return d.test_modes;
  real = RealModes();
  return real;
}

bool CreateWindow(int width, int height) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The 2D layer never tests depth or stencil: without the buffers nothing is kept or cleared.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  d.window = SDL_CreateWindow(d.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (d.window == nullptr) return false;
  WatchForDisplayLoss(d.window);
  d.context = SDL_GL_CreateContext(d.window);
  if (d.context == nullptr || !gl::Load() || !render::Init()) {
    if (d.context != nullptr) SDL_GL_DeleteContext(d.context);
    SDL_DestroyWindow(d.window);
    d.window = nullptr;
    d.context = nullptr;
    return false;
  }
  return true;
}

void SetSwapInterval(int interval) {
  if (d.swap_interval == interval) return;
  d.swap_interval = interval;
  SDL_GL_SetSwapInterval(interval);
}

void TakeDesktopMode() {
  if (d.desktop_w > 0) return;
  SDL_DisplayMode mode{};
  const int index = d.window != nullptr ? SDL_GetWindowDisplayIndex(d.window) : 0;
  if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) != 0) return;
  d.desktop_w = mode.w;
  d.desktop_h = mode.h;
  d.desktop_refresh = mode.refresh_rate;
}

// The desktop is at another mode than the one last seen, of its own choice (xrandr, its display
// settings, another program, a monitor plugged in): that mode is the desktop's from now on. SDL
// still holds the one it saw at its start and puts that back whenever a window that switched the
// mode minimises at a focus loss, which would undo the desktop's choice at the first Alt+Tab: such
// a window stays up at a focus loss from now on, and the desktop keeps its mode.
void NoteDesktopMode(int w, int h) {
  if (w <= 0 || h <= 0 || (w == d.desktop_w && h == d.desktop_h)) return;
  d.desktop_w = w;
  d.desktop_h = h;
  d.desktop_refresh = 0;
  if (d.fullscreen && !d.at_desktop_mode) SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (d.desktop_mode_handler) d.desktop_mode_handler(w, h);
}

// A window changes size under the program as well (a full-screen window when the desktop's mode
// changes, a monitor plugged in): the canvas is stretched over whatever the window now holds, from
// the next frame on. A full-screen window is fitted to its monitor by the window manager, so its
// new size is the desktop's new mode.
void FollowDrawableSize() {
  if (!d.size_changed || !DisplayOpen()) return;
  d.size_changed = false;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(d.window, &w, &h);
  if (w <= 0 || h <= 0 || (w == render::DrawableWidth() && h == render::DrawableHeight())) return;
  if (d.fullscreen) NoteDesktopMode(w, h);
  render::SetDrawableSize(w, h);
  if (d.resized_handler) d.resized_handler(w, h);
}

// What the window's monitor shows when nothing but the program changed it: the mode switched to,
// or the desktop's own.
bool MonitorAsOpened(const MonitorArea& monitor) {
  if (d.fullscreen && !d.at_desktop_mode) return monitor.width == d.width && monitor.height == d.height;
  return monitor.width == d.desktop_w && monitor.height == d.desktop_h;
}

// Without a window manager no size event comes when the screen changes (a kiosk's bare X
// session): the screen is looked at a few times a second, and when its size changed, a
// full-screen window is laid over its monitor if that monitor's mode changed.
void FollowTheMonitor() {
  const Uint64 now = SDL_GetTicks64();
  if (now < d.next_monitor_look || !DisplayOpen()) return;
  d.next_monitor_look = now + 250;
  int screen_w = 0, screen_h = 0;
  if (!ScreenSize(d.window, screen_w, screen_h) || (screen_w == d.screen_w && screen_h == d.screen_h)) return;
  d.screen_w = screen_w;
  d.screen_h = screen_h;
  MonitorArea monitor, window;
  if (!WindowMonitor(d.window, monitor, &window)) return;
  const bool changed = monitor.width != d.monitor.width || monitor.height != d.monitor.height;
  d.monitor = monitor;
  if (!changed || MonitorAsOpened(monitor)) return;
  NoteDesktopMode(monitor.width, monitor.height);
  if (d.fullscreen && (window.x != monitor.x || window.y != monitor.y || window.width != monitor.width ||
                       window.height != monitor.height)) {
    CoverArea(d.window, monitor);
  }
}

}  // namespace

void ShutdownDisplay() {
  StopWatchingForDisplayLoss();
  if (DisplayLost()) {
    // The connection is gone: the window and its context went with it, and asking to free them
    // would only talk to a display that is no longer there.
    d.context = nullptr;
    d.window = nullptr;
    d.open = false;
    return;
  }
  render::ForgetFramesInFlight();
  render::Shutdown();
  if (d.context != nullptr) SDL_GL_DeleteContext(d.context);
  if (d.window != nullptr) SDL_DestroyWindow(d.window);
  d.context = nullptr;
  d.window = nullptr;
  d.open = false;
}

SDL_Window* NativeWindow() { return d.window; }

void NoteWindowSizeChanged() { d.size_changed = true; }

int CountDisplayModes() { return static_cast<int>(Modes().size()); }

DisplayMode GetDisplayMode(int index) {
  const auto& modes = Modes();
  if (index < 0 || index >= static_cast<int>(modes.size())) return {};
  return modes[static_cast<size_t>(index)];
}

bool FullscreenModeExists(int width, int height, int depth) {
  for (const DisplayMode& mode : Modes()) {
    if (mode.width == width && mode.height == height && mode.depth == depth) return true;
  }
  return false;
}

void SetDisplayModesForTesting(std::vector<DisplayMode> modes) { d.test_modes = std::move(modes); }

void SetAppTitle(const std::string& title) {
  d.title = title;
  if (d.window != nullptr) SDL_SetWindowTitle(d.window, title.c_str());
}

bool OpenDisplay(int width, int height, int depth, int refresh) {
  Init();
  if (width <= 0 || height <= 0 || DisplayLost() || !NoDisplayReason().empty()) return false;
  if (d.window == nullptr && !CreateWindow(width, height)) return false;

  SDL_SetWindowFullscreen(d.window, 0);
  SDL_SetWindowSize(d.window, width, height);
  SDL_ResetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS);
  TakeDesktopMode();
  bool fullscreen = false;
  bool at_desktop_mode = false;
  if (depth > 0) {
    SDL_DisplayMode mode{};
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    wanted.refresh_rate = refresh;
    const bool listed = SDL_GetClosestDisplayMode(0, &wanted, &mode) != nullptr && mode.w == width && mode.h == height;
    if (listed && width == d.desktop_w && height == d.desktop_h &&
        (d.desktop_refresh == 0 || d.desktop_refresh == mode.refresh_rate) &&
        SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
      // The desktop shows this mode already: nothing is switched, so nothing is switched back
      // either, neither at a focus loss nor at the end, whatever mode the desktop chooses since.
      fullscreen = true;
      at_desktop_mode = true;
    } else if (listed && SDL_SetWindowDisplayMode(d.window, &mode) == 0 &&
               SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN) == 0) {
      fullscreen = true;
    } else if (SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
      // The display offered the size but would not switch to it: fill the desktop instead, the
      // canvas is stretched over whatever the window gets.
      fullscreen = true;
      at_desktop_mode = true;
    }
  } else {
    SDL_SetWindowPosition(d.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  SDL_ShowWindow(d.window);
  SDL_GL_MakeCurrent(d.window, d.context);
  d.fullscreen = fullscreen;
  d.at_desktop_mode = at_desktop_mode;
  d.width = width;
  d.height = height;
  // Full screen at the desktop's mode after the desktop changed it: SDL sizes the window by the
  // mode it saw at its start, and without a window manager nothing puts it right.
  MonitorArea monitor, window;
  ScreenSize(d.window, d.screen_w, d.screen_h);
  if (WindowMonitor(d.window, monitor, &window)) {
    d.monitor = monitor;
    if (at_desktop_mode && (window.width != monitor.width || window.height != monitor.height)) {
      CoverArea(d.window, monitor);
    }
  }
  d.next_monitor_look = SDL_GetTicks64() + 250;

  int drawable_w = width, drawable_h = height;
  SDL_GL_GetDrawableSize(d.window, &drawable_w, &drawable_h);
  render::SetDrawableSize(drawable_w, drawable_h);
  d.open = true;
  PollSystem();
  return true;
}

void CloseDisplay() {
  if (!DisplayOpen()) return;
  render::Flush();
  SDL_SetWindowFullscreen(d.window, 0);
  d.open = false;
}

bool DisplayOpen() { return d.open && !DisplayLost(); }
int DisplayWidth() { return DisplayOpen() ? d.width : 0; }
int DisplayHeight() { return DisplayOpen() ? d.height : 0; }
bool DisplayFullscreen() { return DisplayOpen() && d.fullscreen; }

void Present(bool wait_for_vblank) {
  if (!DisplayOpen()) return;
  // A frame that repeats the picture on screen stays unshaded and the screen keeps its picture;
  // a hook that reads the frame's pixels has it drawn, and then it is swapped in as usual.
  const bool repeat = !wait_for_vblank && render::FrameRepeats();
  if (!repeat) render::Flush();
  if (d.present_hook) d.present_hook();
  const bool swap = !repeat || render::FrameSent();
  if (swap) {
    SetSwapInterval(wait_for_vblank ? 1 : 0);
    SDL_GL_SwapWindow(d.window);
    ++d.swaps;
    render::LimitFramesInFlight();
  }
  render::EndFrame(swap);
  ++d.presents;
  FollowTheMonitor();
  FollowDrawableSize();
  if (d.presented_hook) d.presented_hook();
}

void ShowPointer() {
  if (!DisplayLost()) SDL_ShowCursor(SDL_ENABLE);
}
void HidePointer() {
  if (!DisplayLost()) SDL_ShowCursor(SDL_DISABLE);
}

void SetDisplayResizedHandler(std::function<void(int, int)> handler) { d.resized_handler = std::move(handler); }
void SetDesktopModeChangedHandler(std::function<void(int, int)> handler) {
  d.desktop_mode_handler = std::move(handler);
}

int FrameWidth() { return render::DrawableWidth(); }
int FrameHeight() { return render::DrawableHeight(); }

void SetPresentHook(std::function<void()> hook) { d.present_hook = std::move(hook); }
void SetPresentedHook(std::function<void()> hook) { d.presented_hook = std::move(hook); }

long PresentCount() { return d.presents; }
long SwapCount() { return d.swaps; }

}  // namespace cv::plat
