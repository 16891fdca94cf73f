// The screen as the X server has it now. SDL reads the desktop's mode once, at its start, and
// reports no later change of it (another program's mode, xrandr, a monitor plugged in): the mode
// the window's monitor shows is asked of the X server itself. Without a window manager nothing
// fits a full-screen window to a monitor whose mode changed, so the window is moved over it here.
// Xlib and Xrandr are SDL's, loaded by it: only their already loaded symbols are looked up, so
// nothing here adds a library to the program.
// Ours first: Xlib's headers, which SDL_syswm.h brings in, define macros named as our functions.
#include "platform/display_native.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>

#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/extensions/Xrandr.h>
#endif

namespace cv::plat {

#ifdef SDL_VIDEO_DRIVER_X11
namespace {

struct XCalls {
  bool looked = false;
  Status (*get_geometry)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) = nullptr;
  Bool (*translate)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
  int (*move_resize)(Display*, Window, int, int, unsigned, unsigned) = nullptr;
  int (*flush)(Display*) = nullptr;
  XRRScreenResources* (*resources)(Display*, Window) = nullptr;
  void (*free_resources)(XRRScreenResources*) = nullptr;
  XRRCrtcInfo* (*crtc_info)(Display*, XRRScreenResources*, RRCrtc) = nullptr;
  void (*free_crtc_info)(XRRCrtcInfo*) = nullptr;
};

template <typename F>
void Find(void* library, const char* name, F& function) {
  if (library != nullptr) function = reinterpret_cast<F>(dlsym(library, name));
}

const XCalls& Calls() {
  static XCalls x;
  if (x.looked) return x;
  x.looked = true;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* xrandr = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_NOLOAD);
  Find(xlib, "XGetGeometry", x.get_geometry);
  Find(xlib, "XTranslateCoordinates", x.translate);
  Find(xlib, "XMoveResizeWindow", x.move_resize);
  Find(xlib, "XFlush", x.flush);
  Find(xrandr, "XRRGetScreenResourcesCurrent", x.resources);
  Find(xrandr, "XRRFreeScreenResources", x.free_resources);
  Find(xrandr, "XRRGetCrtcInfo", x.crtc_info);
  Find(xrandr, "XRRFreeCrtcInfo", x.free_crtc_info);
  return x;
}

bool X11Window(SDL_Window* window, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return display != nullptr;
}

// The size of the root window: the whole screen, all its monitors together.
bool RootSize(const XCalls& x, Display* display, Window root, unsigned& width, unsigned& height) {
  Window parent = 0;
  int rx = 0, ry = 0;
  unsigned border = 0, depth = 0;
  return x.get_geometry(display, root, &parent, &rx, &ry, &width, &height, &border, &depth) != 0;
}

// The monitor (a CRTC showing a mode) that holds the point, or the first one that shows any.
bool MonitorAt(const XCalls& x, Display* display, Window root, int px, int py, MonitorArea& area) {
  if (x.resources == nullptr || x.free_resources == nullptr || x.crtc_info == nullptr || x.free_crtc_info == nullptr) {
    return false;
  }
  XRRScreenResources* resources = x.resources(display, root);
  if (resources == nullptr) return false;
  bool found = false, holds = false;
  for (int i = 0; i < resources->ncrtc && !holds; ++i) {
    XRRCrtcInfo* crtc = x.crtc_info(display, resources, resources->crtcs[i]);
    if (crtc == nullptr) continue;
    if (crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
      holds = px >= crtc->x && py >= crtc->y && px < crtc->x + static_cast<int>(crtc->width) &&
              py < crtc->y + static_cast<int>(crtc->height);
      if (holds || !found) {
        area = {crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
        found = true;
      }
    }
    x.free_crtc_info(crtc);
  }
  x.free_resources(resources);
  return found;
}

}  // namespace

bool WindowMonitor(SDL_Window* window, MonitorArea& area, MonitorArea* window_area) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Window(window, display, xwindow)) return false;
  const XCalls& x = Calls();
  if (x.get_geometry == nullptr || x.translate == nullptr) return false;
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned ww = 0, wh = 0, border = 0, depth = 0;
  if (x.get_geometry(display, xwindow, &root, &wx, &wy, &ww, &wh, &border, &depth) == 0) return false;
  x.translate(display, xwindow, root, 0, 0, &wx, &wy, &child);
  if (window_area != nullptr) *window_area = {wx, wy, static_cast<int>(ww), static_cast<int>(wh)};
  unsigned rw = 0, rh = 0;
  if (!RootSize(x, display, root, rw, rh)) return false;
  // The window's middle, kept on the screen: a window larger than a screen that shrank under it
  // still belongs to the monitor under its top-left part.
  const int px = std::min(wx + static_cast<int>(ww) / 2, static_cast<int>(rw) - 1);
  const int py = std::min(wy + static_cast<int>(wh) / 2, static_cast<int>(rh) - 1);
  if (MonitorAt(x, display, root, std::max(px, 0), std::max(py, 0), area)) return true;
  area = {0, 0, static_cast<int>(rw), static_cast<int>(rh)};
  return true;
}

bool ScreenSize(SDL_Window* window, int& width, int& height) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Window(window, display, xwindow)) return false;
  const XCalls& x = Calls();
  if (x.get_geometry == nullptr) return false;
  unsigned rw = 0, rh = 0;
  if (!RootSize(x, display, DefaultRootWindow(display), rw, rh)) return false;
  width = static_cast<int>(rw);
  height = static_cast<int>(rh);
  return true;
}

void CoverArea(SDL_Window* window, const MonitorArea& area) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (area.width <= 0 || area.height <= 0 || !X11Window(window, display, xwindow)) return;
  const XCalls& x = Calls();
  if (x.move_resize == nullptr) return;
  x.move_resize(display, xwindow, area.x, area.y, static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
  if (x.flush != nullptr) x.flush(display);
}

#else

bool WindowMonitor(SDL_Window*, MonitorArea&, MonitorArea*) { return false; }
bool ScreenSize(SDL_Window*, int&, int&) { return false; }
void CoverArea(SDL_Window*, const MonitorArea&) {}

#endif

}  // namespace cv::plat
