// Joysticks by port over SDL's joystick module. A port is bound to one device by SDL's instance id
// when the sticks are counted (and when a test attaches one), not to SDL's device index: the
// indexes shift when a device leaves, the ports must not, so an unplugged pad reads as released and
// the others keep answering to their own bindings. Every device is opened once and kept open, and
// readings are scaled to the engine's ranges (axes -1..+1, the hat as a fraction of a clockwise
// turn). SDL virtual joysticks stand in for real ones in tests.
#include "platform/joystick.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cv::plat {

namespace {

struct JoystickState {
  // Set when a virtual stick changed: SDL shows its new values only after the next update.
  bool stale = true;
  uint64_t last_update_tick = ~uint64_t{0};
  // The instance id of the device on each port.
  std::vector<SDL_JoystickID> ports;
};

JoystickState j;

bool Started() { return SDL_WasInit(SDL_INIT_JOYSTICK) != 0; }

// Every query reads fresh values, but the control polling asks hundreds of times a frame; one
// update a millisecond (and one after each virtual change) keeps that cheap.
void Refresh() {
  const uint64_t tick = SDL_GetTicks64();
  if (!j.stale && tick == j.last_update_tick) return;
  j.stale = false;
  j.last_update_tick = tick;
  SDL_JoystickUpdate();
}

SDL_Joystick* OpenedOrOpen(int device_index) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (id < 0) return nullptr;
  if (SDL_Joystick* open = SDL_JoystickFromInstanceID(id)) return open;
  SDL_Joystick* opened = SDL_JoystickOpen(device_index);
  // A stick opened just now reads its values only after an update.
  if (opened != nullptr) j.stale = true;
  return opened;
}

// SDL's device index of an instance, -1 once the device has gone.
int DeviceIndexOf(SDL_JoystickID id) {
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    if (SDL_JoystickGetDeviceInstanceID(index) == id) return index;
  }
  return -1;
}

// The ports bound anew to the devices there now, in SDL's order.
void BindPorts() {
  j.ports.clear();
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    if (id >= 0) j.ports.push_back(id);
  }
}

// The device index on a port, -1 for a port that has none (any more).
int DeviceOfPort(int port) {
  if (port < 0 || port >= static_cast<int>(j.ports.size())) return -1;
  return DeviceIndexOf(j.ports[static_cast<size_t>(port)]);
}

// The stick on a port with fresh values, or nullptr for a port that has none.
SDL_Joystick* StickOfPort(int port) {
  if (!Started()) return nullptr;
  Refresh();
  const int device = DeviceOfPort(port);
  if (device < 0) return nullptr;
  SDL_Joystick* stick = OpenedOrOpen(device);
  if (stick == nullptr || SDL_JoystickGetAttached(stick) != SDL_TRUE) return nullptr;
  Refresh();
  return stick;
}

float Axis(int port, int axis) {
  SDL_Joystick* stick = StickOfPort(port);
  if (stick == nullptr || axis >= SDL_JoystickNumAxes(stick)) return 0.0f;
  const float value = static_cast<float>(SDL_JoystickGetAxis(stick, axis)) / 32767.0f;
  return std::clamp(value, -1.0f, 1.0f);
}

// The hat as a fraction of a clockwise turn from up. Opposite directions pressed together cancel
// out, so no combination SDL can report reads as a wrong direction.
float HatTurn(Uint8 hat) {
  const int dx = ((hat & SDL_HAT_RIGHT) ? 1 : 0) - ((hat & SDL_HAT_LEFT) ? 1 : 0);
  const int dy = ((hat & SDL_HAT_DOWN) ? 1 : 0) - ((hat & SDL_HAT_UP) ? 1 : 0);
  // Indexed by (dy + 1) * 3 + (dx + 1).
  constexpr std::array<float, 9> kTurn = {0.875f, 0.0f,  0.125f,   // up-left, up, up-right
                                          0.75f,  -1.0f, 0.25f,    // left, centred, right
                                          0.625f, 0.5f,  0.375f};  // down-left, down, down-right
  return kTurn[static_cast<size_t>((dy + 1) * 3 + (dx + 1))];
}

// Only virtual sticks take set values; SDL refuses the others.
SDL_Joystick* VirtualStickOfPort(int port) {
  if (!Started()) return nullptr;
  const int device = DeviceOfPort(port);
  if (device < 0 || SDL_JoystickIsVirtual(device) != SDL_TRUE) return nullptr;
  return OpenedOrOpen(device);
}

}  // namespace

int JoyCount() {
  if (!Started()) return 0;
  Refresh();
  BindPorts();
  return static_cast<int>(j.ports.size());
}

bool JoyPresent(int port) { return StickOfPort(port) != nullptr; }

std::string JoyName(int port) {
  SDL_Joystick* stick = StickOfPort(port);
  if (stick == nullptr) return "";
  const char* name = SDL_JoystickName(stick);
  return name != nullptr ? name : "";
}

int JoyButtonCaps(int port) {
  SDL_Joystick* stick = StickOfPort(port);
  if (stick == nullptr) return 0;
  // Bit 31 would be the sign of the mask, so buttons from 31 on are not listed.
  const int buttons = std::min(SDL_JoystickNumButtons(stick), 31);
  int mask = 0;
  for (int k = 0; k < buttons; ++k) mask |= 1 << k;
  return mask;
}

float JoyX(int port) { return Axis(port, 0); }
float JoyY(int port) { return Axis(port, 1); }
float JoyZ(int port) { return Axis(port, 2); }
float JoyU(int port) { return Axis(port, 3); }
float JoyV(int port) { return Axis(port, 4); }
float JoyR(int port) { return Axis(port, 5); }

float JoyHat(int port) {
  SDL_Joystick* stick = StickOfPort(port);
  if (stick == nullptr || SDL_JoystickNumHats(stick) < 1) return -1.0f;
  return HatTurn(SDL_JoystickGetHat(stick, 0));
}

bool JoyDown(int button, int port) {
  SDL_Joystick* stick = StickOfPort(port);
  if (stick == nullptr || button < 0 || button >= SDL_JoystickNumButtons(stick)) return false;
  return SDL_JoystickGetButton(stick, button) != 0;
}

int AttachVirtualJoystick(int axes, int buttons, int hats) {
  if (!Started() || axes < 0 || buttons < 0 || hats < 0) return -1;
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
  if (device < 0) return -1;
  OpenedOrOpen(device);
  j.stale = true;
  j.ports.push_back(SDL_JoystickGetDeviceInstanceID(device));
  return static_cast<int>(j.ports.size()) - 1;
}

void DetachVirtualJoystick(int port) {
  if (!Started()) return;
  const int device = DeviceOfPort(port);
  if (device < 0 || SDL_JoystickIsVirtual(device) != SDL_TRUE) return;
  // Closed as the input layer closes a device that left: the port stays bound to it.
  CloseJoystickInstance(SDL_JoystickGetDeviceInstanceID(device));
  SDL_JoystickDetachVirtual(device);
  j.stale = true;
}

void SetVirtualJoystickAxis(int port, int axis, float value) {
  SDL_Joystick* stick = VirtualStickOfPort(port);
  if (stick == nullptr) return;
  if (std::isnan(value)) value = 0.0f;
  const auto raw = static_cast<Sint16>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
  if (SDL_JoystickSetVirtualAxis(stick, axis, raw) == 0) j.stale = true;
}

void SetVirtualJoystickButton(int port, int button, bool down) {
  SDL_Joystick* stick = VirtualStickOfPort(port);
  if (stick == nullptr) return;
  if (SDL_JoystickSetVirtualButton(stick, button, down ? SDL_PRESSED : SDL_RELEASED) == 0) {
    j.stale = true;
  }
}

void SetVirtualJoystickHat(int port, int hat_sdl) {
  SDL_Joystick* stick = VirtualStickOfPort(port);
  if (stick == nullptr) return;
  if (SDL_JoystickSetVirtualHat(stick, 0, static_cast<Uint8>(hat_sdl & 0x0F)) == 0) j.stale = true;
}

void DetachAllVirtualJoysticks() {
  if (!Started()) return;
  // From the last port down, so the ports still to visit keep their numbers.
  for (int port = SDL_NumJoysticks() - 1; port >= 0; --port) {
    if (SDL_JoystickIsVirtual(port) != SDL_TRUE) continue;
    CloseJoystickInstance(SDL_JoystickGetDeviceInstanceID(port));
    SDL_JoystickDetachVirtual(port);
  }
  BindPorts();
  j.stale = true;
}

void OpenJoystickDevice(int device_index) {
  if (!Started() || device_index < 0 || device_index >= SDL_NumJoysticks()) return;
  OpenedOrOpen(device_index);
}

void CloseJoystickInstance(int instance_id) {
  if (!Started() || instance_id < 0) return;
  if (SDL_Joystick* stick = SDL_JoystickFromInstanceID(instance_id)) SDL_JoystickClose(stick);
}

}  // namespace cv::plat
